/*
 * Lays out, writes and describes the DBF tables that accompany the point, arc, node and polygon
 * files of a vector layer. The creators fill the fields of a table already allocated, taking
 * widths either from the largest values or from a fixed width when no values are given, and then
 * have DescriuCampsTopologics attach topological types and units by field name. The arc and node
 * writers run creator, ComencaTaula, EscriuRegistresPerBlocs and AcabaTaula in that order, sharing
 * one ESCRIPTOR_TAULA whose destructor cleans up after an early return. A record copier at the end
 * moves attribute values between tables of different layout.
 */
#include "vector/layer_tables.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel_description.h"
#include "dbf/dbf_settings.h"
#include "dbf/dbf_stream_blocks.h"
#include "general/charsets.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_state.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/metadata_versions.h"
#include "rel/rel_table_open.h"
#include "rel/table_rel1.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "TopDBF";

// Rows of the topological field table used by the creators.
enum : int
{
    // These values index TAULA_CAMPS_TOPOLOGICS directly, so they must change together with the
    // order of its rows. The creators add no field for rows 1 to 3, but DescriuCampsTopologics
    // still looks for them.
    FILA_ID_GRAFIC = 0,
    FILA_N_VERTEXS = 4,
    FILA_LONG_ARC = 5,
    FILA_LONG_ARCE = 6,
    FILA_NODE_INI = 7,
    FILA_NODE_FI = 8,
    FILA_ARCS_A_NOD = 9,
    FILA_TIPUS_NODE = 10,
    FILA_PERIMETRE = 11,
    FILA_PERIMETREE = 12,
    FILA_AREA = 13,
    FILA_AREAE = 14,
    FILA_N_ARCS = 15,
    FILA_N_POLIG = 16,
};

// The row is not checked against the table's size, so callers pass only the FILA_ constants.
const char *NomFila(int fila)
{
    return TAULA_CAMPS_TOPOLOGICS[fila].nom_defecte;
}

bool EsEllipsoidal(uint8_t codi)
{
    return codi == GEOTOPO_LONGITUD_ARC_EL || codi == GEOTOPO_PERIMETRE_EL || codi == GEOTOPO_AREA_EL;
}

std::string Descripcio(uint32_t missatge, int variant)
{
    return DescripcioCampTopologic(static_cast<uint16_t>(missatge), variant);
}

// Every field a creator makes is numeric. The index is not checked here: each creator first
// compares ncamps with the number of fields it is about to set.
void PosaCamp(BASE_DADES_XP *bd, uint32_t i, int fila, const std::string &descripcio, uint32_t amplada,
              uint8_t decimals, bool visible)
{
    AssignaCampBDXP(&bd->Camp[i], NomFila(fila), descripcio.c_str(), 'N', amplada, decimals,
                    visible ? CAMP_DBF_VISIBLE : CAMP_DBF_OCULT);
}

// The digit count of N_ARCS as the truncation of log10(largest) + 1.
uint32_t XifresLog10(uint32_t maxim)
{
    // The logarithm of zero is minus infinity, which cannot be converted to an unsigned integer,
    // so zero is given its one digit here.
    if (maxim == 0) return 1;
    // For 999 the sum is about 3.9996 and truncates to 3 digits; for 1000 it is 4.
    return static_cast<uint32_t>(log10(static_cast<double>(maxim)) + 1.0);
}

// Writes a value's text into its field: right-aligned by the format, clipped to the field's width.
void EscriuTextCamp(char *registre, const CAMP_BD_XP &camp, const char *text)
{
    // With a field of 5 bytes at offset 10, the text "42" has n = 2: bytes 10 to 14 are blanked
    // and the digits land at 10 + 5 - 2 = 13. A text of 7 characters is cut to its first 5, so the
    // neighbouring fields are never overwritten.
    size_t n = strlen(text);
    if (n > camp.BytesPerCamp) n = camp.BytesPerCamp;
    memset(registre + camp.BytesAcumulats, ' ', camp.BytesPerCamp);
    memcpy(registre + camp.BytesAcumulats + camp.BytesPerCamp - n, text, n);
}

void EscriuEnter(char *registre, const CAMP_BD_XP &camp, uint64_t valor)
{
    char text[32];
    FormataCampEnterSenseSigne(text, sizeof text, static_cast<int>(camp.BytesPerCamp), valor);
    EscriuTextCamp(registre, camp, text);
}

void EscriuReal(char *registre, const CAMP_BD_XP &camp, double valor)
{
    // The largest double has 309 digits before the point, so the buffer leaves room for decimals
    // too; EscriuTextCamp then cuts whatever exceeds the field.
    char text[400];
    FormataCampNumericDecimals(text, sizeof text, static_cast<int>(camp.BytesPerCamp),
                               static_cast<int>(camp.decimals), valor);
    EscriuTextCamp(registre, camp, text);
}

// What the arc and node writers share: the table, its file, the record buffer. The table is
// written under a temporary name beside its own and takes the place of an older one only once
// complete, so that a failed writer leaves the older table as it was.
struct ESCRIPTOR_TAULA
{
    // Set by the writer before ComencaTaula and owned by this structure from then on.
    BASE_DADES_XP *bd = nullptr;
    // One buffer reused for all records, allocated by ComencaTaula once the record size is known.
    char *registre = nullptr;
    // The final name of the table, which messages give even while the data still goes to the
    // temporary file.
    std::string nom;
    // Not empty as long as there is a temporary file for the destructor to discard.
    std::string temporal;
    std::string rel;
    std::vector<char> pendents; // records not yet written, written in large blocks

    // Runs on every return of a writer, so the failing steps need no cleanup of their own. The
    // table is closed before its temporary file is discarded, because Windows does not normally
    // delete a file that is still open.
    ~ESCRIPTOR_TAULA()
    {
        free(registre);
        if (bd) TancaIAlliberaBDXP(bd, nullptr, 0);
        if (!temporal.empty()) DescartaFitxerTemporal(temporal.c_str());
    }
};

// Steps 2 to 4 of the writers: the DBF file created with its header, opened for the records and
// a record buffer allocated. False after a reported failure.
bool ComencaTaula(ESCRIPTOR_TAULA &e, const char *base, const char *sufix)
{
    // A base of "rius" with suffix "A" gives "riusA.dbf" and "riusA.rel". The suffixes are the
    // letters that DonaNomTaulaCapa returns for the same kind of layer.
    e.nom = std::string(base) + sufix + ".dbf";
    e.rel = std::string(base) + sufix + ".rel";
    e.temporal = CreaFitxerTemporalGerma(e.nom.c_str());
    if (e.temporal.empty())
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, e.nom.c_str());
        return false;
    }
    // The file is created with "wb" and then reopened with "r+b", which allows writing without
    // truncating; keeping "wb" for the second opening would lose the header just written.
    CopiaCadenaLimitada(e.bd->ModeLectura, "wb", sizeof e.bd->ModeLectura);
    if (!CreaNouFitxerDBF(e.bd, e.temporal.c_str(), g_ModeInteraccio == 1)) return false;
    CopiaCadenaLimitada(e.bd->ModeLectura, "r+b", sizeof e.bd->ModeLectura);
    e.bd->ModeAcces = 0;
    if (ObreFitxerBDXP(e.bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0) return false;
    // Records start right after the header, so the position must be set before the first block
    // goes out.
    if (fseek(e.bd->pf, static_cast<long>(e.bd->OffsetPrimerRegistre), SEEK_SET) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, e.nom.c_str());
        return false;
    }
    e.registre = static_cast<char *>(malloc(static_cast<size_t>(e.bd->BytesPerRegistre) + 1));
    if (!e.registre)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    return true;
}

// The record is only queued here and may still be in memory on return. AcabaTaula passes the same
// queue on to be completed, so a table is not finished until that call succeeds.
bool EscriuRegistre(ESCRIPTOR_TAULA &e)
{
    return AfegeixRegistrePendent(e.bd->pf, e.pendents, e.registre, e.bd->BytesPerRegistre, e.nom.c_str());
}

// Step 5 for writers that do not hold their records: asked for a block at a time, each written by
// `omple` (its number and record) over a blank record. False after a reported failure.
template <typename R, typename F>
bool EscriuRegistresPerBlocs(ESCRIPTOR_TAULA &e, uint32_t n,
                             const std::function<bool(uint32_t, uint32_t, R *)> &registres, F omple)
{
    constexpr uint32_t PER_BLOC = 1024;
    // Memory stays bounded by one block whatever the size of the layer. With n = 2500 the blocks
    // hold 1024, 1024 and 452 records; with n = 0 the vector is empty and the callback is not
    // called at all.
    std::vector<R> bloc(std::min(n, PER_BLOC));
    for (uint32_t primer = 0; primer < n; primer += PER_BLOC)
    {
        const uint32_t m = std::min(n - primer, PER_BLOC);
        if (!registres(primer, m, bloc.data())) return false;
        for (uint32_t j = 0; j < m; j++)
        {
            // The buffer still holds the previous record, so it is blanked first. The blank also
            // fills the first byte of a DBF record, its deletion mark, where a space means that
            // the record is not deleted.
            memset(e.registre, ' ', e.bd->BytesPerRegistre);
            // The number passed is the position in the whole table, not in the block: record 3 of
            // the second block is 1024 + 3 = 1027.
            omple(primer + j, bloc[j]);
            if (!EscriuRegistre(e)) return false;
        }
    }
    return true;
}

// Steps 6 to 8: the record count, the table in its place, the ".rel" through a table handle, the
// settings cache flushed.
bool AcabaTaula(ESCRIPTOR_TAULA &e, uint32_t n, bool versio)
{
    // Nothing of the older table has been touched up to this point, so a failure here leaves it in
    // place and only the temporary file is dropped.
    if (!AcabaTaulaRegistresDBF(e.bd, e.pendents, n, e.nom.c_str())) return false;
    free(e.registre);
    // Cleared so that the destructor does not free the buffer a second time.
    e.registre = nullptr;
    // An older table waits beside its place until the new one is described too, and comes back
    // by a rename when it is not; so does its description as it was.
    PROTECCIO_FITXERS proteccio;
    // Both must be protected before the new table takes the name, since a later failure has to
    // bring back table and description as a pair.
    if (!proteccio.Aparta(e.nom) || !proteccio.Protegeix(e.rel)) return false;
    bool ok = SubstitueixFitxerPerTemporal(e.temporal.c_str(), e.nom.c_str());
    // Emptied before the result is looked at, so the destructor does not act on this name after
    // the replacement has been tried.
    e.temporal.clear();
    if (!ok)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, e.nom.c_str());
        proteccio.Restaura();
        return false;
    }
    // The handle carries the table's own name and final state.
    CopiaCadenaLimitada(e.bd->NomFitxer, e.nom.c_str(), sizeof e.bd->NomFitxer);
    // The state is read through the name just stored and after the rename, so that it belongs to
    // the final file and not to the temporary one.
    DonaEstatFitxer(e.bd->NomFitxer, &e.bd->EstatFitxer, 1);
    // Freed on every way out, memory running out in the writing included.
    TAULA_BD_PROPIA taula{CreaTaulaBDDeDBF(e.bd, "")};
    if (!taula.t) return false;
    // Only -1 counts as a failure of the description; any other result is accepted.
    ok = CreaRELDeTaula(e.rel.c_str(), taula.t, 0) != -1;
    // The node writer asks for the metadata version, the arc writer does not. A failure here does
    // not return at once, because the cached settings of this file must still be flushed and
    // forgotten below.
    if (ok && versio && !EscriuVersMetaDades(e.rel.c_str())) ok = false;
    // Written back whole, or the table fails: a model left cached would later be written over
    // the file.
    if (DesaEscripturesIOblidaFitxerINI(e.rel.c_str()) != 0) ok = false;
    if (!ok)
    {
        // The new table already holds the final name at this point, so returning without this step
        // would leave it there with a description that failed.
        proteccio.Restaura();
        return false;
    }
    // The table and its description made durable before the journal goes, or put back.
    return proteccio.Confirma();
}

// Only 'N' qualifies: in CopiaRegistreEntreTaules a field of any other type than 'N' or 'C' is
// copied byte by byte, and only between equal widths.
bool EsNumeric(char tipus)
{
    return tipus == 'N';
}

bool EsCaracter(char tipus)
{
    return tipus == 'C';
}

// The field's text in the record without its leading blanks.
std::string TextCamp(const char *registre, const CAMP_BD_XP &camp)
{
    // The record has no terminator between fields, so the length bounds the scan. A field full of
    // blanks gives an empty string; trailing blanks are kept.
    const char *p = registre + camp.BytesAcumulats;
    size_t n = camp.BytesPerCamp;
    while (n > 0 && *p == ' ')
    {
        p++;
        n--;
    }
    return std::string(p, n);
}

// Takes a length, so the text may point straight into a record without a terminator. Text longer
// than the field is cut on the right.
void PosaEsquerra(char *registre, const CAMP_BD_XP &camp, const char *text, size_t n)
{
    if (n > camp.BytesPerCamp) n = camp.BytesPerCamp;
    memset(registre + camp.BytesAcumulats, ' ', camp.BytesPerCamp);
    memcpy(registre + camp.BytesAcumulats, text, n);
}

// Right-aligned; a text wider than the field keeps its first characters.
void PosaDreta(char *registre, const CAMP_BD_XP &camp, const std::string &text)
{
    if (text.size() >= camp.BytesPerCamp)
        PosaEsquerra(registre, camp, text.data(), text.size());
    else
        EscriuTextCamp(registre, camp, text.c_str());
}
} // namespace

// The destination must have room for MIDA_UNITATS_CAMP_DBF bytes. Kinds of units other than linear
// and areal clear the text, so a field without units does not keep an earlier one.
int AssignaUnitatsCampTopologic(char *unitats_camp, uint8_t tipus_unitats, const char *unitats)
{
    if (!unitats_camp) return 0;
    if (tipus_unitats != UNITATS_GEOTOPO_LINEALS && tipus_unitats != UNITATS_GEOTOPO_AREALS)
    {
        unitats_camp[0] = '\0';
        return 0;
    }
    CopiaCadenaLimitada(unitats_camp, unitats ? unitats : "", MIDA_UNITATS_CAMP_DBF);
    if (tipus_unitats == UNITATS_GEOTOPO_AREALS)
    {
        // 0xB2 is the superscript two of Windows-1252. It is converted in place to the internal
        // character set when a converter is installed, and only the first resulting byte is used,
        // so "m" becomes "m" followed by that sign.
        char quadrat[2] = {'\xB2', '\0'};
        if (TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text)
            TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text(quadrat);
        size_t n = strlen(unitats_camp);
        // Needs room for the sign and the terminator; units that already fill the buffer are left
        // without the sign.
        if (n + 1 < MIDA_UNITATS_CAMP_DBF)
        {
            unitats_camp[n] = quadrat[0];
            unitats_camp[n + 1] = '\0';
        }
    }
    return 0;
}

// Fields are recognised by name alone, ignoring case, so the creators must have set the names
// before calling. Names that match no row are left untouched.
int DescriuCampsTopologics(BASE_DADES_XP *bd, const char *unitats)
{
    if (!bd || !bd->Camp) return 0;
    const CAMP_TOPOLOGIC &id = TAULA_CAMPS_TOPOLOGICS[FILA_ID_GRAFIC];
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        CAMP_BD_XP &c = bd->Camp[i];
        if (!KxIgualsSenseCas1252(c.NomCamp, id.nom_defecte)) continue;
        // The identifier is handled apart from the other rows: it is recorded as an index in the
        // table instead of receiving a topological type, and only the first field of that name is
        // taken.
        bd->IdGrafic = i;
        c.TractamentVariable = id.tractament;
        AssignaUnitatsCampTopologic(c.unitats, id.unitats, unitats);
        c.MostrarUnitats = id.MostrarUnitats;
        break;
    }
    for (int fila = 1; fila < N_CAMPS_GEOTOPO; fila++)
    {
        const CAMP_TOPOLOGIC &t = TAULA_CAMPS_TOPOLOGICS[fila];
        // Ellipsoidal measures are in metres whatever the units of the projection: with units
        // "km", a planar length is labelled "km" and the ellipsoidal one "m".
        const char *u = EsEllipsoidal(t.tipus) ? "m" : unitats;
        for (uint32_t i = 0; i < bd->ncamps; i++)
        {
            CAMP_BD_XP &c = bd->Camp[i];
            if (!KxIgualsSenseCas1252(c.NomCamp, t.nom_defecte)) continue;
            // Stops at the first type that cannot be assigned; the fields described before it keep
            // what they were given.
            if (AssignaTipusGeoTopoCamp(bd, static_cast<int32_t>(i), t.tipus, TAULA_BD_DBF) != 1) return 1;
            c.TractamentVariable = t.tractament;
            AssignaUnitatsCampTopologic(c.unitats, t.unitats, u);
            c.MostrarUnitats = t.MostrarUnitats;
        }
    }
    return 0;
}

// Variant 1 marks a measure taken on the projection and variant 2 one on the ellipsoid, which
// tells the two fields apart when a table carries both. Any other variant leaves the plain text.
std::string DescripcioCampTopologic(uint16_t missatge, int variant)
{
    std::string text = DonaTextMissatge(missatge);
    if (variant == 1) text += " (" + DonaTextMissatge(msg_general::T_projeccio) + ")";
    if (variant == 2) text += " (" + DonaTextMissatge(msg_general::T_ellipsoide) + ")";
    return text;
}

// Like the other creators, returns the number of fields set, and 0 when the table is null or has
// too few fields.
uint32_t CreaCampsTaulaPunts(BASE_DADES_XP *bd, uint32_t n_punts, uint8_t sense_valors)
{
    if (!bd || bd->ncamps < 1) return 0;
    uint32_t amplada = sense_valors ? AMPLADA_CAMP_TOPOLOGIC_SENSE_VALORS : DonaNXifres(n_punts);
    PosaCamp(bd, 0, FILA_ID_GRAFIC, DonaTextMissatge(msg_general::T_Identificador_grafic_intern), amplada, 0, false);
    bd->IdGrafic = 0;
    DescriuCampsTopologics(bd, "");
    return 1;
}

uint32_t CreaCampsTaulaArcs(BASE_DADES_XP *bd, const REGISTRE_ARC *arcs, const double *longituds_ellipsoidals,
                            uint32_t n_arcs, uint32_t n_nodes, bool ellipsoidal, bool mostra_ellipsoidal,
                            uint8_t decimals, const char *unitats)
{
    MAXIMS_ARCS maxims;
    // Widths can be measured only when both arrays are present; with either missing, the null
    // maxima make every field take the fixed width.
    const bool amb_valors = arcs && longituds_ellipsoidals;
    if (amb_valors) maxims = MaximsArcs(arcs, longituds_ellipsoidals, n_arcs);
    return CreaCampsTaulaArcsMaxims(bd, amb_valors ? &maxims : nullptr, n_arcs, n_nodes, ellipsoidal,
                                    mostra_ellipsoidal, decimals, unitats);
}

// Both arrays must hold n_arcs elements, and neither is checked for null here.
MAXIMS_ARCS MaximsArcs(const REGISTRE_ARC *arcs, const double *longituds_ellipsoidals, uint32_t n_arcs)
{
    MAXIMS_ARCS m;
    for (uint32_t i = 0; i < n_arcs; i++)
    {
        if (arcs[i].n_vertexs > m.n_vertexs) m.n_vertexs = arcs[i].n_vertexs;
        if (arcs[i].longitud > m.longitud) m.longitud = arcs[i].longitud;
        if (longituds_ellipsoidals[i] > m.longitud_ellipsoidal) m.longitud_ellipsoidal = longituds_ellipsoidals[i];
    }
    return m;
}

uint32_t CreaCampsTaulaArcsMaxims(BASE_DADES_XP *bd, const MAXIMS_ARCS *maxims, uint32_t n_arcs, uint32_t n_nodes,
                                  bool ellipsoidal, bool mostra_ellipsoidal, uint8_t decimals, const char *unitats)
{
    // The ellipsoidal length is the one optional field.
    uint32_t n_camps = ellipsoidal ? 6 : 5;
    if (!bd || bd->ncamps < n_camps) return 0;
    const uint32_t s = AMPLADA_CAMP_TOPOLOGIC_SENSE_VALORS;
    uint32_t a_id = s, a_vertexs = s, a_long = s, a_longe = s, a_node = s;
    uint8_t d_long = decimals, d_longe = 3;
    if (maxims)
    {
        a_id = DonaNXifres(n_arcs);
        a_vertexs = DonaNXifres64(maxims->n_vertexs);
        // The decimals go by address, so the width calculation can change them; it has to run
        // before PosaCamp uses them. The minimum is 0 because a length is not negative.
        a_long = CalculaAmpladaCampNumeric(0, maxims->longitud, &d_long);
        a_longe = CalculaAmpladaCampNumeric(0, maxims->longitud_ellipsoidal, &d_longe);
        a_node = DonaNXifres(n_nodes);
    }
    int variant = ellipsoidal ? 1 : 0;
    // The order of these fields is a contract with EscriuTaulaArcsPerBlocs, which writes its
    // values by position: identifier, vertices, length, optional ellipsoidal length, initial node,
    // final node. A change here needs the same change there.
    uint32_t i = 0;
    PosaCamp(bd, i++, FILA_ID_GRAFIC, DonaTextMissatge(msg_general::T_Identificador_grafic_intern), a_id, 0, false);
    PosaCamp(bd, i++, FILA_N_VERTEXS, DonaTextMissatge(msg_general::T_Nombre_vertexs), a_vertexs, 0, false);
    // Exactly one of the two lengths is visible when both exist, as the flag is negated here and
    // used directly for the ellipsoidal one.
    PosaCamp(bd, i++, FILA_LONG_ARC, Descripcio(msg_general::T_Longitud_arc, variant), a_long, d_long,
             !mostra_ellipsoidal);
    if (ellipsoidal)
        PosaCamp(bd, i++, FILA_LONG_ARCE, Descripcio(msg_general::T_Longitud_arc, 2), a_longe, d_longe,
                 mostra_ellipsoidal);
    PosaCamp(bd, i++, FILA_NODE_INI, DonaTextMissatge(msg_general::T_Node_inicial), a_node, 0, false);
    PosaCamp(bd, i++, FILA_NODE_FI, DonaTextMissatge(msg_general::T_Node_final), a_node, 0, false);
    bd->IdGrafic = 0;
    DescriuCampsTopologics(bd, unitats);
    return i;
}

uint32_t CreaCampsTaulaNodes(BASE_DADES_XP *bd, const REGISTRE_NODE *nodes, uint32_t n_nodes)
{
    uint16_t max_arcs = 0;
    for (uint32_t i = 0; nodes && i < n_nodes; i++)
        if (nodes[i].n_arcs > max_arcs) max_arcs = nodes[i].n_arcs;
    // A null pointer means that widths are not to be measured, which differs from a maximum of 0,
    // the value for a layer whose nodes have no arcs.
    return CreaCampsTaulaNodesMaxim(bd, nodes ? &max_arcs : nullptr, n_nodes);
}

uint32_t CreaCampsTaulaNodesMaxim(BASE_DADES_XP *bd, const uint16_t *max_arcs, uint32_t n_nodes)
{
    if (!bd || bd->ncamps < 3) return 0;
    const uint32_t s = AMPLADA_CAMP_TOPOLOGIC_SENSE_VALORS;
    uint32_t a_id = s, a_arcs = s, a_tipus = s;
    if (max_arcs)
    {
        a_id = DonaNXifres(n_nodes);
        a_arcs = DonaNXifres(*max_arcs);
        // The node type is given a single digit, so its codes must stay below 10; EscriuTextCamp
        // would cut a longer one.
        a_tipus = 1;
    }
    PosaCamp(bd, 0, FILA_ID_GRAFIC, DonaTextMissatge(msg_general::T_Identificador_grafic_intern), a_id, 0, false);
    PosaCamp(bd, 1, FILA_ARCS_A_NOD, DonaTextMissatge(msg_general::T_Nombre_arcs_a_node), a_arcs, 0, true);
    PosaCamp(bd, 2, FILA_TIPUS_NODE, DonaTextMissatge(msg_general::T_Tipus_node), a_tipus, 0, true);
    bd->IdGrafic = 0;
    DescriuCampsTopologics(bd, "");
    return 3;
}

uint32_t CreaCampsTaulaPoligons(BASE_DADES_XP *bd, const REGISTRE_POLIGON *poligons,
                                const MESURES_POLIGON *mesures, uint32_t n_poligons, int mode,
                                uint8_t decimals, const char *unitats)
{
    MAXIMS_POLIGONS m;
    if (poligons && mesures)
    {
        // Areas need a minimum as well as a maximum, and both start from the first polygon: a
        // minimum started at 0 would stay at 0 for areas of 50 and 80. With no polygons there is
        // no first element to read, so 0 is used.
        m.min_area = m.max_area = n_poligons ? poligons[0].area : 0;
        m.min_area_ellipsoidal = m.max_area_ellipsoidal = n_poligons ? mesures[0].area_ellipsoidal : 0;
        for (uint32_t i = 0; i < n_poligons; i++)
        {
            const REGISTRE_POLIGON &p = poligons[i];
            const MESURES_POLIGON &q = mesures[i];
            if (q.n_vertexs > m.n_vertexs) m.n_vertexs = q.n_vertexs;
            if (p.n_arcs > m.n_arcs) m.n_arcs = p.n_arcs;
            if (p.n_anells_exteriors > m.n_anells_exteriors) m.n_anells_exteriors = p.n_anells_exteriors;
            if (p.perimetre > m.perimetre) m.perimetre = p.perimetre;
            if (q.perimetre_ellipsoidal > m.perimetre_ellipsoidal)
                m.perimetre_ellipsoidal = q.perimetre_ellipsoidal;
            if (p.area < m.min_area) m.min_area = p.area;
            if (p.area > m.max_area) m.max_area = p.area;
            if (q.area_ellipsoidal < m.min_area_ellipsoidal) m.min_area_ellipsoidal = q.area_ellipsoidal;
            if (q.area_ellipsoidal > m.max_area_ellipsoidal) m.max_area_ellipsoidal = q.area_ellipsoidal;
        }
    }
    return CreaCampsTaulaPoligonsMaxims(bd, poligons && mesures ? &m : nullptr, n_poligons, mode, decimals,
                                        unitats);
}

uint32_t CreaCampsTaulaPoligonsMaxims(BASE_DADES_XP *bd, const MAXIMS_POLIGONS *maxims, uint32_t n_poligons,
                                      int mode, uint8_t decimals, const char *unitats)
{
    // Three modes add the ellipsoidal perimeter and area, but in MODE_POLIGONS_PLANIMETRIC_VISIBLE
    // these are present and hidden while the planar ones are shown.
    bool ellipsoidal = mode == MODE_POLIGONS_ELLIPSOIDAL || mode == MODE_POLIGONS_ELLIPSOIDAL_VISIBLE ||
                       mode == MODE_POLIGONS_PLANIMETRIC_VISIBLE;
    bool mostra_ellipsoidal = mode == MODE_POLIGONS_ELLIPSOIDAL || mode == MODE_POLIGONS_ELLIPSOIDAL_VISIBLE;
    // The ellipsoidal modes add two fields, one perimeter and one area.
    uint32_t n_camps = ellipsoidal ? 8 : 6;
    if (!bd || bd->ncamps < n_camps) return 0;
    const uint32_t s = AMPLADA_CAMP_TOPOLOGIC_SENSE_VALORS;
    uint32_t a_id = s, a_vertexs = s, a_per = s, a_pere = s, a_area = s, a_areae = s, a_arcs = s, a_polig = s;
    uint8_t d_per = decimals, d_pere = 3, d_area = decimals, d_areae = 3;
    if (maxims)
    {
        const MAXIMS_POLIGONS &m = *maxims;
        a_id = DonaNXifres(n_poligons);
        a_vertexs = DonaNXifres64(m.n_vertexs);
        a_per = CalculaAmpladaCampNumeric(0, m.perimetre, &d_per);
        a_pere = CalculaAmpladaCampNumeric(0, m.perimetre_ellipsoidal, &d_pere);
        // The true minimum is passed, unlike for perimeters, so that a negative area is taken into
        // account in the width.
        a_area = CalculaAmpladaCampNumeric(m.min_area, m.max_area, &d_area);
        a_areae = CalculaAmpladaCampNumeric(m.min_area_ellipsoidal, m.max_area_ellipsoidal, &d_areae);
        a_arcs = XifresLog10(m.n_arcs);
        a_polig = DonaNXifres(m.n_anells_exteriors);
    }
    int variant = ellipsoidal ? 1 : 0;
    uint32_t i = 0;
    PosaCamp(bd, i++, FILA_ID_GRAFIC, DonaTextMissatge(msg_general::T_Identificador_grafic_intern), a_id, 0, false);
    PosaCamp(bd, i++, FILA_N_VERTEXS, DonaTextMissatge(msg_general::T_Nombre_vertexs), a_vertexs, 0, false);
    PosaCamp(bd, i++, FILA_PERIMETRE, Descripcio(msg_general::T_Perimetre_poligon, variant), a_per, d_per,
             !mostra_ellipsoidal);
    if (ellipsoidal)
        PosaCamp(bd, i++, FILA_PERIMETREE, Descripcio(msg_general::T_Perimetre_poligon, 2), a_pere, d_pere,
                 mostra_ellipsoidal);
    PosaCamp(bd, i++, FILA_AREA, Descripcio(msg_general::T_Area_poligon, variant), a_area, d_area,
             !mostra_ellipsoidal);
    if (ellipsoidal)
        PosaCamp(bd, i++, FILA_AREAE, Descripcio(msg_general::T_Area_poligon, 2), a_areae, d_areae,
                 mostra_ellipsoidal);
    PosaCamp(bd, i++, FILA_N_ARCS, DonaTextMissatge(msg_general::T_Nombre_arcs), a_arcs, 0, false);
    PosaCamp(bd, i++, FILA_N_POLIG, DonaTextMissatge(msg_general::T_Nombre_poligons_elementals), a_polig, 0, false);
    bd->IdGrafic = 0;
    DescriuCampsTopologics(bd, unitats);
    return i;
}

int EscriuTaulaArcs(const char *base, const REGISTRE_ARC *arcs, uint32_t n_arcs, uint32_t n_nodes,
                    const double *longituds_ellipsoidals, bool ellipsoidal, const char *unitats, uint8_t sense_valors)
{
    // The second flag makes the ellipsoidal length the visible one whenever it exists, and 6 is
    // the number of decimals asked for the planar length.
    return EscriuTaulaArcsAmbOpcions(base, arcs, n_arcs, n_nodes, longituds_ellipsoidals, ellipsoidal,
                                     ellipsoidal, 6, unitats, sense_valors);
}

int EscriuTaulaArcsAmbOpcions(const char *base, const REGISTRE_ARC *arcs, uint32_t n_arcs, uint32_t n_nodes,
                              const double *longituds_ellipsoidals, bool ellipsoidal, bool mostra_ellipsoidal,
                              uint8_t decimals, const char *unitats, uint8_t sense_valors)
{
    // A null array is accepted for a layer without arcs, which still gets a table with no records.
    if (!base || (!arcs && n_arcs)) return 1;
    MAXIMS_ARCS maxims;
    const bool amb_valors = !sense_valors && arcs && longituds_ellipsoidals;
    if (amb_valors) maxims = MaximsArcs(arcs, longituds_ellipsoidals, n_arcs);
    // The lambda captures the array by reference, which holds because the records are requested
    // before this call returns.
    return EscriuTaulaArcsPerBlocs(base, n_arcs, n_nodes, longituds_ellipsoidals, ellipsoidal, mostra_ellipsoidal,
                                   decimals, unitats, amb_valors ? &maxims : nullptr,
                                   [&](uint32_t primer, uint32_t m, REGISTRE_ARC *bloc)
                                   {
                                       memcpy(bloc, arcs + primer, m * sizeof(REGISTRE_ARC));
                                       return true;
                                   });
}

int EscriuTaulaArcsPerBlocs(const char *base, uint32_t n_arcs, uint32_t n_nodes, const double *longituds_ellipsoidals,
                            bool ellipsoidal, bool mostra_ellipsoidal, uint8_t decimals, const char *unitats,
                            const MAXIMS_ARCS *maxims, const BLOC_ARCS_ESCRIPTURA &registres)
{
    if (!base) return 1;
    // This count comes from the array while the creator's comes from the flag, so the two must
    // agree. With ellipsoidal true and no array, the table has 5 fields, the creator needs 6 and
    // returns 0; with the array but the flag false, it returns 5 instead of 6. Both end in the
    // internal error below.
    uint32_t esperats = longituds_ellipsoidals ? 6 : 5;
    ESCRIPTOR_TAULA e;
    e.bd = CreaBDXP(esperats);
    if (!e.bd)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    uint32_t fets = CreaCampsTaulaArcsMaxims(e.bd, maxims, n_arcs, n_nodes, ellipsoidal, mostra_ellipsoidal,
                                             decimals, unitats);
    if (fets != esperats)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    // The fields must be complete by now, because the header is written from them.
    if (!ComencaTaula(e, base, "A")) return 1;
    const CAMP_BD_XP *c = e.bd->Camp;
    const bool escrits = EscriuRegistresPerBlocs<REGISTRE_ARC>(
        e, n_arcs, registres,
        [&](uint32_t k, const REGISTRE_ARC &a)
        {
            // Advances through the fields in the order CreaCampsTaulaArcsMaxims gave them; the
            // optional length shifts both node fields by one place.
            uint32_t i = 0;
            // The identifier is the record's position, so it runs from 0 to n_arcs - 1.
            EscriuEnter(e.registre, c[i++], k);
            EscriuEnter(e.registre, c[i++], a.n_vertexs);
            EscriuReal(e.registre, c[i++], a.longitud);
            if (longituds_ellipsoidals) EscriuReal(e.registre, c[i++], longituds_ellipsoidals[k]);
            EscriuEnter(e.registre, c[i++], a.node_ini);
            EscriuEnter(e.registre, c[i++], a.node_fi);
        });
    // The table is finished only if all records were written; otherwise the older table stays and
    // the destructor removes the temporary file.
    return escrits && AcabaTaula(e, n_arcs, false) ? 0 : 1;
}

int EscriuTaulaNodes(const char *base, const REGISTRE_NODE *nodes, uint32_t n_nodes, uint8_t sense_valors)
{
    if (!base || (!nodes && n_nodes)) return 1;
    uint16_t max_arcs = 0;
    // The array is not read when values are not wanted, and a null array is possible only with
    // n_nodes equal to 0.
    for (uint32_t i = 0; !sense_valors && i < n_nodes; i++)
        if (nodes[i].n_arcs > max_arcs) max_arcs = nodes[i].n_arcs;
    return EscriuTaulaNodesPerBlocs(base, n_nodes, sense_valors || !nodes ? nullptr : &max_arcs,
                                    [&](uint32_t primer, uint32_t m, REGISTRE_NODE *bloc)
                                    {
                                        memcpy(bloc, nodes + primer, m * sizeof(REGISTRE_NODE));
                                        return true;
                                    });
}

int EscriuTaulaNodesPerBlocs(const char *base, uint32_t n_nodes, const uint16_t *max_arcs,
                             const BLOC_NODES_ESCRIPTURA &registres)
{
    if (!base) return 1;
    ESCRIPTOR_TAULA e;
    e.bd = CreaBDXP(3);
    if (!e.bd)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (CreaCampsTaulaNodesMaxim(e.bd, max_arcs, n_nodes) != 3)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    if (!ComencaTaula(e, base, "N")) return 1;
    const CAMP_BD_XP *c = e.bd->Camp;
    const bool escrits =
        EscriuRegistresPerBlocs<REGISTRE_NODE>(e, n_nodes, registres,
                                               [&](uint32_t k, const REGISTRE_NODE &n)
                                               {
                                                   // Fixed positions are enough here, as a node table
                                                   // has no optional field.
                                                   EscriuEnter(e.registre, c[0], k);
                                                   EscriuEnter(e.registre, c[1], n.n_arcs);
                                                   EscriuEnter(e.registre, c[2], n.tipus_node);
                                               });
    return escrits && AcabaTaula(e, n_nodes, true) ? 0 : 1;
}

// Accepts the extension with or without its dot and in either case, so ".ARC" and "arc" both give
// "A.dbf". An unknown or null extension gives an empty text. The result is static and must not be
// freed.
const char *DonaNomTaulaCapa(const char *extensio)
{
    if (!extensio) return "";
    // Paired by position with TAULES, so an entry added to one needs its partner in the other.
    static const char *const EXTENSIONS[4] = {"pnt", "arc", "nod", "pol"};
    static const char *const TAULES[4] = {"T.dbf", "A.dbf", "N.dbf", "P.dbf"};
    std::string e = extensio[0] == '.' ? extensio + 1 : extensio;
    if (extensio[0] == '.' && e.empty()) return "";
    for (int i = 0; i < 4; i++)
        if (KxIgualsSenseCas1252(e, EXTENSIONS[i])) return TAULES[i];
    return "";
}

// The result is 1 in every case, null arguments included, so it does not tell whether anything was
// copied.
int CopiaRegistreEntreTaules(const BASE_DADES_XP *desti, char *registre_desti, const BASE_DADES_XP *font,
                             const char *registre_font)
{
    if (!desti || !registre_desti || !font || !registre_font) return 1;
    // Destination fields that receive no value stay blank, among them the topological ones, which
    // are skipped on both sides.
    memset(registre_desti, ' ', desti->BytesPerRegistre);
    for (uint32_t i = 0; i < font->ncamps; i++)
    {
        const CAMP_BD_XP &f = font->Camp[i];
        // Topological values describe the geometry of the source layer, so they are not carried
        // over. The second test skips a field that does not lie within the record, which would
        // otherwise be read out of bounds.
        if (f.TipusCampGeoTopo != 0 || !CampDinsRegistreBDXP(font, i)) continue;
        uint32_t j = 0;
        for (; j < desti->ncamps; j++)
            if (desti->Camp[j].TipusCampGeoTopo == 0 && KxIgualsSenseCas1252(desti->Camp[j].NomCamp, f.NomCamp))
                break;
        // A source field without a namesake in the destination, or whose namesake falls outside
        // the record, is dropped without notice.
        if (j == desti->ncamps || !CampDinsRegistreBDXP(desti, j)) continue;
        const CAMP_BD_XP &d = desti->Camp[j];
        const char *valor = registre_font + f.BytesAcumulats;
        // The pair of types chooses the alignment: numbers go to the right, text to the left.
        // Pairs involving other types are copied as raw bytes, and only when both widths are
        // equal, since their content cannot be cut or padded here.
        if (EsNumeric(f.TipusCamp) && EsNumeric(d.TipusCamp))
        {
            // Right-aligned as it stands; a narrower field takes the text without its blanks.
            if (f.BytesPerCamp <= d.BytesPerCamp)
                EscriuTextCamp(registre_desti, d, std::string(valor, f.BytesPerCamp).c_str());
            else
                PosaDreta(registre_desti, d, TextCamp(registre_font, f));
        }
        else if (EsNumeric(f.TipusCamp) && EsCaracter(d.TipusCamp))
        {
            // Leading blanks are removed because the number was right-aligned and text starts at
            // the left: "   42" becomes "42" followed by blanks.
            std::string text = TextCamp(registre_font, f);
            PosaEsquerra(registre_desti, d, text.data(), text.size());
        }
        else if (EsCaracter(f.TipusCamp) && EsNumeric(d.TipusCamp))
        {
            std::string text = TextCamp(registre_font, f);
            char num[400];
            // The text "12.5" in a field of width 8 with 2 decimals becomes "   12.50". Text that
            // does not begin with a number, an empty field included, is read by atof as 0 and is
            // written as a zero, not left blank.
            snprintf(num, sizeof num, "%*.*f", static_cast<int>(d.BytesPerCamp), static_cast<int>(d.decimals),
                     atof(text.c_str()));
            PosaDreta(registre_desti, d, num);
        }
        else if (EsCaracter(f.TipusCamp) && EsCaracter(d.TipusCamp))
            PosaEsquerra(registre_desti, d, valor, f.BytesPerCamp);
        else if (f.BytesPerCamp == d.BytesPerCamp)
            memcpy(registre_desti + d.BytesAcumulats, valor, d.BytesPerCamp);
    }
    return 1;
}
