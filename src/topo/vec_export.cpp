// Index: the label source (none, a field of an older table, a field path of a REL 4 table); the
// labels of a polygon; ExportaPoligonsAVec.
#include "topo/vec_export.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel1.h"
#include "docrel/doc_from_metadata.h"
#include "docrel/vector_doc.h"
#include "general/charsets.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/field_path.h"
#include "odbc/join_values.h"
#include "dbf/table_handle_types.h"
#include "odbc/table_handle.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/polygon_arc_source.h"
#include "rel/rel_table_open.h"
#include "relformat/rel_versions.h"
#include "vector/graphic_element_records.h"
#include "vector/height_section.h"
#include "vector/polygon_rings.h"
#include "vector/tolerance_geometry.h"
#include "vector/topology_records.h"
#include "vector/vec_ascii.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"
#include "win32/gcc_diagnostics.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Kinds of labels, by the code their class is compared with.
enum TIPUS_ETIQUETA
{
    // The numeric values matter: they index NOMS when the ".dvc" is written, and an empty value's
    // fixed label may lower the kind from a higher value to a lower one.
    ETIQUETA_TEXT = 0,
    ETIQUETA_ENTER = 2,
    ETIQUETA_REAL = 3
};

// Silences the boxes of an export that shows no messages.
struct SILENCI
{
    // The earlier state is kept rather than assumed to be 0, so a caller that had already silenced
    // messages stays silent after the export.
    uint8_t abans;
    explicit SILENCI(bool silenci) : abans(SENSE_MISSATGES)
    {
        if (silenci) SENSE_MISSATGES = 1;
    }
    ~SILENCI() { SENSE_MISSATGES = abans; }
};

// A field counts as numeric just for type 'N'; dates, logicals and characters are all written as
// text. An 'N' field with 2 decimals gives ETIQUETA_REAL, one with 0 decimals ETIQUETA_ENTER.
TIPUS_ETIQUETA TipusDeCamp(char tipus, int decimals)
{
    if (tipus != 'N') return ETIQUETA_TEXT;
    return decimals > 0 ? ETIQUETA_REAL : ETIQUETA_ENTER;
}

// Where the labels come from, and what the export holds open.
struct FONT_ETIQUETES
{
    // At most one of the two layouts is opened in an export: bd with index for the older one, or
    // taula, acces, parelles and index_parelles for REL 4.
    BASE_DADES_XP *bd = nullptr; // older layout
    uint32_t enllac = 0, camp = 0;
    INDEX_REGISTRES_ELEMENT *index = nullptr;
    TAULA_BD taula{}; // REL 4 layout
    // Set only after ObreTaulaDeREL succeeds, so the destructor does not release a table that was
    // not opened.
    bool amb_taula4 = false;
    ACCES_A_CAMP_BD4 acces{};
    PARELLES_VALORS *parelles = nullptr;
    INDEX_IDENTIFICADOR_PARELLES *index_parelles = nullptr;
    // Upper bound, at most 256, for the width of a value in parelles; Valors reads at most amplada
    // - 1 characters of it.
    uint32_t amplada = 0;
    std::vector<char> valor;

    // Runs on each early return of the export too, so it must cope with a source opened halfway.
    // The field access is released before the table it was resolved against.
    ~FONT_ETIQUETES()
    {
        free(index);
        if (bd) TancaIAlliberaBDXP(bd, nullptr, 0);
        AlliberaParellesValors(&parelles);
        free(index_parelles);
        AlliberaAccesACampBD4(&acces);
        if (amb_taula4) AlliberaTaulaBD(&taula);
    }

    // False means that no table is in use and each polygon takes the fixed label. It also decides
    // whether the text needs the character set conversion.
    bool Activa() const { return bd || parelles; }

    // 0, or 1 after a message.
    uint32_t ObreAntiga(const std::string &base, uint32_t n_poligons, TIPUS_ETIQUETA *tipus)
    {
        // Opens the polygon table with its links, then the data files of the main table and, if
        // the field lives there, of the linked one. The fields enllac and camp must be set before
        // the call.
        std::string dbf = base + "P.dbf";
        bd = ObreDBFAmbREL(dbf.c_str());
        if (!bd) return 1;
        ObreTaulesAssociadesBDXP(bd);
        // IdGrafic outside the field range means that the table has no graphic identifier, and
        // without it records cannot be matched to polygons.
        if (bd->IdGrafic >= bd->ncamps)
        {
            MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
            return 1;
        }
        // CAP_ENLLAC has to be let through first: as an unsigned number it is 4294967295 and would
        // fail the range test. Another negative link, such as -2, does end here as an internal
        // error.
        if (enllac != CAP_ENLLAC && enllac >= bd->ncamps)
        {
            ErrorIntern(__LINE__, "vecpol");
            return 1;
        }
        if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0) return 1;
        if (enllac != CAP_ENLLAC && ObreFitxerBDXP(bd, enllac) != 0) return 1;
        const CAMP_BD_XP &id = bd->Camp[bd->IdGrafic];
        // One entry per polygon, with the offset and the number of its records, so Valors finds
        // the records of a polygon without scanning the table.
        index = IndexaRegistresPerIdGrafic(bd->pf, n_poligons, bd->nregistres, bd->OffsetPrimerRegistre,
                                           bd->BytesPerRegistre, id.BytesAcumulats, id.BytesPerCamp);
        if (!index) return 1;
        *tipus = TipusDeCamp(DonaTipusCampBDXP(bd, enllac, camp), DonaDecimalsCampBDXP(bd, enllac, camp));
        valor.assign(65536 + 1, '\0');
        return 0;
    }

    // 0, or 1 after a message.
    uint32_t ObreREL4(const std::string &rel, const char *cami, uint32_t n_poligons, TIPUS_ETIQUETA *tipus,
                      bool mostra)
    {
        if (ObreTaulaDeREL(rel.c_str(), &taula, nullptr, 0) != 0) return 1;
        amb_taula4 = true;
        // The main table must be a DBF because its handle is cast to BASE_DADES_XP just below; for
        // another kind of table the cast would read foreign memory.
        if (taula.tipus != TAULA_BD_DBF || !taula.taula)
        {
            MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
            return 1;
        }
        const auto *t = static_cast<const BASE_DADES_XP *>(taula.taula);
        if (t->IdGrafic >= t->ncamps)
        {
            MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
            return 1;
        }
        if (!Cadena_a_AccesACampBD4(&taula, &acces, cami, 7, mostra)) return 1;
        // Each pair holds a graphic identifier and, as its second member, the text of the field at
        // the end of the path.
        parelles = DonaParellesValorsCamps(&taula, &acces, 1, SENSE_DIFERENTS_ODBC, 0, 1, 0);
        if (!parelles) return 1;
        *tipus = TipusDeCamp(DonaTipusCampAccesBD4(&taula, &acces), DonaDecimalsCampAccesBD4(&taula, &acces));
        amplada = parelles->AmpladaSegon < 256 ? parelles->AmpladaSegon : 256;
        index_parelles = IndexaIdentificadorsLlista(parelles, n_poligons);
        // A missing index is an error only when there are polygons to look up.
        return index_parelles || n_poligons == 0 ? 0 : 1;
    }

    // The values of polygon p (none: not written). False after a message.
    bool Valors(uint32_t p, std::vector<std::string> *v)
    {
        v->clear();
        if (bd)
        {
            // A polygon without records (n = 0) leaves the list empty and is not written; one with
            // three records gives three values, and its rings are written three times.
            const INDEX_REGISTRES_ELEMENT &e = index[p];
            for (uint32_t k = 0; k < e.n; k++)
            {
                if (!LlegeixCellaDUnIdGrafic_DBF(valor.data(), bd, enllac, camp, static_cast<int32_t>(k),
                                                 -static_cast<int64_t>(e.offset), e.n))
                {
                    MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, bd->NomFitxer);
                    return false;
                }
                // A character cell comes padded to its width; the pairs of a field path do not.
                std::string t = valor.data();
                // For a cell that is all blanks find_last_not_of returns npos, and npos + 1 wraps
                // to 0, so the whole text is erased. For "ab  " it returns 1 and the erase starts
                // at 2.
                t.erase(t.find_last_not_of(' ') + 1);
                v->push_back(t);
            }
            return true;
        }
        if (!index_parelles) return true;
        const INDEX_IDENTIFICADOR_PARELLES &e = index_parelles[p];
        // A negative first pair marks a polygon with no pair, which leaves the list empty like a
        // polygon without records.
        if (e.PrimeraParella < 0) return true;
        for (uint32_t k = 0; k < e.NParelles; k++)
        {
            // The pairs of one identifier stand together in the list, so the first position and a
            // count are enough. An empty value is kept as "" so that the caller's policy for empty
            // values decides about it.
            const PARELLA_VALORS &pv = parelles->parella[static_cast<uint32_t>(e.PrimeraParella) + k];
            if (pv.SegonBuit || !pv.segon)
                v->push_back("");
            else
                v->push_back(std::string(pv.segon, strnlen(pv.segon, amplada ? amplada - 1 : 0)));
        }
        return true;
    }

    // The link number -1, the main table, as it looks after the conversion to unsigned.
    static constexpr uint32_t CAP_ENLLAC = static_cast<uint32_t>(-1);
};

// Removes blanks and tabs at both ends; a text made only of them becomes "", which the export uses
// as its test for an empty value.
std::string Retalla(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Gives the numeric class of a text, on the scale that is compared with TIPUS_ETIQUETA; the second
// result of the classification is discarded.
int Classe(const std::string &s)
{
    std::vector<char> t(s.begin(), s.end());
    t.push_back('\0');
    int d = 0;
    return ClassificaTextNumeric(t.data(), &d);
}

// Opens a topology file (its type such as ".pol") and reads its header; false after message
// No_puc_obrir_s. The file, when opened, is the caller's to close.
bool ObreFitxerTopologia(FILE **f, const char *nom, const char *tipus, CAPCALERA_VECTOR *cap)
{
    *f = ObreFitxer(nom, "rb");
    // When the header cannot be read *f stays set, and the destructor of EXPORTACIO closes it.
    if (*f && LlegeixCapcaleraVector(*f, tipus, cap) == 0) return true;
    MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
    return false;
}

// The whole export after the checks of its arguments.
struct EXPORTACIO
{
    // Everything starts as null so that the destructor can run at whatever point the export gives
    // up.
    FILE *f_pol = nullptr, *f_arc = nullptr;
    REGISTRE_POLIGON *poligons = nullptr;
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_3D *arcs_3d = nullptr;
    METADADES_CAPA *md = nullptr;
    DOC_VECTOR *doc = nullptr;
    // The vertex, ring and height buffers are reused from one polygon to the next; the two
    // capacities tell the reader how much room they already have.
    PUNT_2D *vertexs = nullptr;
    uint32_t *n_vertexs_anell = nullptr;
    uint32_t n_anells = 0;
    // Stays null when heights are not exported, and the vertex lines then carry x and y only.
    double *z = nullptr;
    uint32_t capacitat_vertexs = 0, capacitat_anells = 0;

    ~EXPORTACIO()
    {
        AlliberaVertexsElement(&vertexs, &n_vertexs_anell, &n_anells, &z, nullptr, nullptr, &capacitat_vertexs,
                               &capacitat_anells);
        if (f_pol) fclose(f_pol);
        if (f_arc) fclose(f_arc);
        free(poligons);
        free(arcs);
        free(arcs_3d);
        if (md) AlliberaMetaDades(md);
        if (doc) AlliberaDocVector(doc);
    }
};
} // namespace

// Settles the label source, loads the polygon and arc records, writes the text to a replacement
// file and ends with the ".dvc". Each failure is a plain return 1, because the destructors of
// font, e and silenci release what was opened.
uint32_t ExportaPoligonsAVec(const char *sortida, const char *poligons, int32_t enllac, int32_t camp,
                             const char *cami_camp, const char *etiqueta, uint8_t politica, int32_t decimals,
                             uint8_t recalcula_ambit, uint8_t mostra, uint32_t opcions)
{
    char ext[8];
    DonaExtensio(ext, 7, poligons ? poligons : "");
    if (!poligons || !sortida || !KxIgualsSenseCas1252(ext, "pol")) return 1;
    // Declared before the objects that own files and tables, so it is destroyed after them and
    // their release is still silent.
    SILENCI silenci(!mostra);
    EXPORTACIO e;
    CAPCALERA_VECTOR cap_pol;
    if (!ObreFitxerTopologia(&e.f_pol, poligons, ".pol", &cap_pol)) return 1;
    const uint32_t n_pol = cap_pol.n_elements;
    const std::string base = DonaCamiSenseExtensio(poligons);
    const std::string fixa = etiqueta ? etiqueta : "";

    // The label source.
    TIPUS_ETIQUETA tipus = ETIQUETA_TEXT;
    FONT_ETIQUETES font;
    // Both arguments must name something: link -1 with field 3 is field 3 of the main table, while
    // link -4 or field -1 means that no field was asked for.
    const bool amb_camp = enllac != -4 && camp != -1;
    const bool amb_cami = cami_camp && *cami_camp;
    if (amb_camp || amb_cami)
    {
        std::string rel = base + "P.rel";
        const bool rel4 = EsREL4(rel.c_str()) != 0;
        // Each way of naming the field fits one layout of the table description; a mismatch stops
        // the export before the output is touched.
        if (amb_cami && !rel4)
        {
            MostraErrorMissatge(msg_general::Cami_camp_versio_descripcio_taula, 4, rel, 1);
            return 1;
        }
        if (amb_camp && rel4)
        {
            MostraErrorMissatge(msg_general::Cami_camp_versio_descripcio_taula, 1, rel, 4);
            return 1;
        }
        // After the two checks above, REL 4 here implies that cami_camp was given, and the older
        // layout implies that enllac and camp were.
        if (rel4)
        {
            if (font.ObreREL4(rel, cami_camp, n_pol, &tipus, mostra)) return 1;
        }
        else
        {
            font.enllac = static_cast<uint32_t>(enllac);
            font.camp = static_cast<uint32_t>(camp);
            if (font.ObreAntiga(base, n_pol, &tipus)) return 1;
        }
    }

    // The layer's metadata, its documentation record and the arc file.
    uint32_t r = LlegeixMetaDades(poligons, &e.md, nullptr, 0);
    if ((r & MD_LLEGIDA_NO_USABLE) || !e.md) return 1;
    e.doc = CreaDocVectorDesDeMD(e.md, poligons);
    if (!e.doc) return 1;
    char nom_arcs[MIDA_CAMI];
    // An empty name is how the lookup of the arc file reports failure.
    if (!*DonaFitxerArcsDePoligons(nom_arcs, poligons)) return 1;
    CAPCALERA_VECTOR cap_arc;
    if (!ObreFitxerTopologia(&e.f_arc, nom_arcs, ".arc", &cap_arc)) return 1;
    const uint32_t n_arcs = cap_arc.n_elements;
    // Heights need two things: that the caller did not refuse them and that the arc file has a 3D
    // section.
    const bool alcades = !(opcions & EXPORTA_VEC_SENSE_Z) && (cap_arc.indicadors & INDICADOR_SECCIO_3D);
    // With both height options set the greatest value wins, since it is tested first.
    const uint8_t mode_z = (opcions & EXPORTA_VEC_Z_MAXIMA)   ? MODE_Z_MAXIMA
                           : (opcions & EXPORTA_VEC_Z_MINIMA) ? MODE_Z_MINIMA
                                                              : 0;
    // The polygon records come after the header and a block of 8 bytes per arc: with 100 arcs they
    // start 800 bytes past the header. The arc count therefore has to be known before this point.
    if (fseeko(e.f_pol, static_cast<off_t>(MIDA_CAPCALERA_VECTOR + 8ull * n_arcs), SEEK_SET) != 0) return 1;
    e.poligons = LlegeixRegistresPoligons(e.f_pol, n_pol, n_arcs, poligons, true);
    e.arcs = LlegeixRegistresArcs(e.f_arc, n_arcs, nom_arcs, true);
    // A null array is legitimate for a count of 0, so only a null with elements expected is a
    // failure.
    if ((n_pol && !e.poligons) || (n_arcs && !e.arcs)) return 1;
    if (alcades)
    {
        e.arcs_3d = LlegeixRegistres3DArcs(e.f_arc, e.arcs, n_arcs, nullptr, nullptr);
        if (!e.arcs_3d) return 1;
    }

    // The text goes beside the output and takes its place only when complete.
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, sortida, "wt");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_escriure_a_s, sortida);
        return 1;
    }
    // The limits start inverted, so the first vertex written replaces all four of them. Without
    // recalcula_ambit the extent from the metadata goes unchanged into the ".dvc".
    if (n_pol && recalcula_ambit)
    {
        e.doc->min_X = e.doc->min_Y = 2.9e+301;
        e.doc->max_X = e.doc->max_Y = -2.9e+301;
    }
    std::vector<std::string> valors;
    // Starts at 1: polygon 0 is not written, even if the table has a record for it.
    for (uint32_t p = 1; p < n_pol; p++)
    {
        if (font.Activa())
        {
            if (!font.Valors(p, &valors)) return 1;
        }
        else
            valors.assign(1, fixa);
        // Tested before the geometry is read, so polygons without a record cost no access to the
        // arc file.
        if (valors.empty()) continue;
        if (LlegeixVertexsElement(&e.vertexs, &e.n_vertexs_anell, &e.n_anells, nullptr, alcades ? &e.z : nullptr,
                                  nullptr, nullptr, &e.capacitat_vertexs, &e.capacitat_anells, e.f_pol, e.f_arc,
                                  e.arcs, n_arcs, e.arcs_3d, e.poligons, p, false, mode_z, poligons))
            return 1;
        for (const std::string &v : valors)
        {
            std::vector<char> t(v.begin(), v.end());
            t.push_back('\0');
            // Only values from a table are converted to the character set of the text file; the
            // fixed label is written as the caller gave it.
            if (font.Activa()) TaulaConversioJocCaracters[CONV_JC_INTERN_A_TXT].text(t.data());
            std::string text = t.data();
            std::string label;
            // Blanks are ignored only for this test; a text value that is not empty is written
            // with its blanks as they stand.
            if (Retalla(text).empty())
            {
                if (politica == EXPORTA_VEC_BUIT_ETIQUETA_FIXA)
                {
                    label = fixa;
                    int c = Classe(fixa);
                    // A fixed label of a lower class than the current kind lowers the kind from
                    // here on, to text if it is not a number. Both the values that follow and the
                    // id_type of the ".dvc" use the lowered kind.
                    if (c < static_cast<int>(tipus)) tipus = c == TEXT_NO_NUMERIC ? ETIQUETA_TEXT : ETIQUETA_ENTER;
                }
                else if (politica == EXPORTA_VEC_BUIT_IDENTIFICADOR)
                {
                    char b[64];
                    // The identifier takes the form of the column, so that it stays readable as
                    // the declared kind. For polygon 7 it is "_Id_7_" in a text column, "7.00" in
                    // a real one with decimals = 2, and "7" in an integer one.
                    if (tipus == ETIQUETA_TEXT)
                        snprintf(b, sizeof b, "_Id_%" PRIu32 "_", p);
                    else if (tipus == ETIQUETA_REAL)
                        snprintf(b, sizeof b, "%.*f", decimals < 0 ? 0 : decimals, static_cast<double>(p));
                    else
                        snprintf(b, sizeof b, "%" PRIu32, p);
                    label = b;
                }
                else
                    break;
            }
            else if (tipus != ETIQUETA_TEXT)
            {
                // A number loses its padding and gets exactly one leading blank: "   12.5" becomes
                // " 12.5". The reader in vec_layers.cpp drops leading blanks again.
                KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
                label = " " + Retalla(text);
                KX_FI_SENSE_AVIS_RESTRICT
            }
            else
                label = text;
            // The pointers go back to the first ring for each value, because the whole polygon is
            // repeated under each label.
            const PUNT_2D *pv = e.vertexs;
            const double *pz = e.z;
            for (uint32_t a = 0; a < e.n_anells; a++)
            {
                uint32_t n = e.n_vertexs_anell[a];
                if (fprintf(f, "%s %d\n", label.c_str(), static_cast<int>(n)) < 0)
                {
                    MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
                    return 1;
                }
                // The vertices are written from last to first, which reverses the direction of the
                // ring. The test i-- > 0 suits an unsigned index: n = 4 visits 3, 2, 1, 0 and n =
                // 0 visits nothing.
                for (uint32_t i = n; i-- > 0;)
                {
                    if (EscriuLiniaVertexVec(f, pv[i].x, pv[i].y, pz ? &pz[i] : nullptr, decimals, "\n") < 0)
                    {
                        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
                        return 1;
                    }
                    if (recalcula_ambit)
                    {
                        e.doc->min_X = std::min(e.doc->min_X, pv[i].x);
                        e.doc->max_X = std::max(e.doc->max_X, pv[i].x);
                        e.doc->min_Y = std::min(e.doc->min_Y, pv[i].y);
                        e.doc->max_Y = std::max(e.doc->max_Y, pv[i].y);
                    }
                }
                // The rings are stored one after another in a single array, so the next one starts
                // n vertices further on; the heights move in step.
                pv += n;
                if (pz) pz += n;
            }
        }
    }
    // A header with 0 vertices ends the text; it is where the reader in vec_layers.cpp stops. Only
    // after it is written does the replacement take the name of the output.
    if (fputs("0 0", f) < 0 || !ConfirmaSubstitucioFitxer(&s))
    {
        MostraErrorMissatge(msg_general::No_puc_escriure_a_s, sortida);
        return 1;
    }
    // Indexed by TIPUS_ETIQUETA; position 1 is empty because no kind has that value.
    static const char *const NOMS[] = {"string", "", "long", "real"};
    CopiaCadenaLimitada(e.doc->id_type, NOMS[tipus], sizeof e.doc->id_type);
    // These codes differ from the enumeration for reals, 4 instead of 3. CreaCampAtribut in
    // vec_layers.cpp reads them back: 0 is text, 2 an integer, and the rest take decimals.
    e.doc->id_type_code = tipus == ETIQUETA_TEXT ? 0 : tipus == ETIQUETA_ENTER ? 2 : 4;
    e.doc->file_type = 2;
    // The ".vec" is already in place here, so a failure returns 1 but leaves the new text without
    // its matching ".dvc".
    if (EscriuDocVector(e.doc, sortida, ".dvc") != 0)
    {
        // Messages are restored early because this one is shown even in a silent export.
        SENSE_MISSATGES = silenci.abans;
        MostraErrorMissatge(msg_general::No_puc_crear_s, std::string(sortida) + ".dvc");
        return 1;
    }
    return 0;
}

// ---- Joining two line elements of a ".vec"

namespace
{
// The height is VALOR_NODATA_Z where the file gives none.
struct VERTEX_VEC
{
    double x, y, z;
};

// One element read from its header line at `offset`: the label (line end removed), its vertices,
// and the offset after its last vertex line. False after message 20.
bool LlegeixElementVec(FILE *f, uint32_t offset, bool alcades, const char *nom, std::string *etiqueta,
                       std::vector<VERTEX_VEC> *v, uint64_t *final)
{
    uint32_t n = 0;
    kxvec::LINIA linia;
    // The count is checked against what the file could hold before the vertices are allocated, so
    // a corrupt header cannot ask for an enormous array.
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0 || !kxvec::LlegeixCapcaleraSencera(f, *etiqueta, &n) ||
        n == 0 || n > kxvec::VertexsPossibles(f))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
        return false;
    }
    // The label comes back in the text file's character set, as it stood.
    std::vector<char> t(etiqueta->begin(), etiqueta->end());
    t.push_back('\0');
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_TXT].text(t.data());
    *etiqueta = t.data();
    v->assign(n, VERTEX_VEC{0, 0, 0});
    for (uint32_t i = 0; i < n; i++)
    {
        VERTEX_VEC &p = (*v)[i];
        // Set before the line is read, because without heights the reader gets a null pointer and
        // leaves z alone.
        p.z = VALOR_NODATA_Z;
        if (!linia.Llegeix(f) || !LlegeixLiniaPuntVec(linia.text, &p.x, &p.y, alcades ? &p.z : nullptr))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
            return false;
        }
    }
    // The position after the last vertex line closes the range [offset, final), which is what the
    // join cuts out of the file.
    off_t o = ftello(f);
    if (o < 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
        return false;
    }
    *final = static_cast<uint64_t>(o);
    return true;
}

// Compares x and y only, with a tolerance of 1e-5; two ends that differ just in height still count
// as meeting.
bool Proxims(const VERTEX_VEC &a, const VERTEX_VEC &b)
{
    const double pa[2] = {a.x, a.y}, pb[2] = {b.x, b.y}, tol = 1e-5;
    return EsDistanciaMenorTolPunts(pa, pb, &tol) != 0;
}

// Copies the bytes [inici, fi) of `f` to `desti`. False on a failed read or write.
bool CopiaTros(FILE *f, FILE *desti, uint64_t inici, uint64_t fi)
{
    // An empty range is a success: it occurs when the two elements are adjacent, or when the first
    // one starts at byte 0.
    if (fi <= inici) return true;
    if (fseeko(f, static_cast<off_t>(inici), SEEK_SET) != 0) return false;
    std::vector<char> b(1 << 16);
    uint64_t queden = fi - inici;
    while (queden)
    {
        size_t n = static_cast<size_t>(std::min<uint64_t>(queden, b.size()));
        // A short read counts as a failure, since the range was computed from the size and offsets
        // of this same file.
        if (fread(b.data(), 1, n, f) != n || fwrite(b.data(), 1, n, desti) != n) return false;
        queden -= n;
    }
    return true;
}
} // namespace

// The arguments a and b are the byte offsets of the two header lines. The joined line takes the
// place and the label of a, and b disappears. Returns 0 when joined, 1 when no ends meet (the file
// is left as it was) and UNEIX_VEC_ERROR on failure. Offsets of later elements held by the caller
// no longer apply after a success.
uint32_t UneixElementsVec(const char *vec, uint32_t a, uint32_t b, int32_t xifres_x, int32_t xifres_y,
                          int32_t xifres_z, int32_t decimals, const char *fi_linia, LINIA_UNIDA_VEC *resultat)
{
    // Cleared first, so that each failing return leaves the caller with no vertices and no
    // pointer.
    if (resultat) *resultat = LINIA_UNIDA_VEC{0, nullptr};
    if (a == b) return UNEIX_VEC_ERROR;
    char ext[8];
    DonaExtensio(ext, 7, vec ? vec : "");
    if (!vec || !KxIgualsSenseCas1252(ext, "vec"))
    {
        MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, vec ? vec : "");
        return UNEIX_VEC_ERROR;
    }
    const bool alcades = EsVector3D(vec, false) != 0;
    // The file is read and written in binary to keep the offsets exact, so the line ends of the
    // new element have to be spelled out.
    const char *fl = fi_linia ? fi_linia : "\r\n";
    FILE *f = ObreFitxer(vec, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, vec);
        return UNEIX_VEC_ERROR;
    }
    struct TANCA
    {
        FILE *f;
        ~TANCA() { fclose(f); }
    } tanca{f};
    std::string etiqueta, etiqueta_b;
    std::vector<VERTEX_VEC> va, vb;
    uint64_t final_a = 0, final_b = 0;
    if (!LlegeixElementVec(f, b, alcades, vec, &etiqueta_b, &vb, &final_b) ||
        !LlegeixElementVec(f, a, alcades, vec, &etiqueta, &va, &final_a))
        return UNEIX_VEC_ERROR;
    // The two elements must not overlap.
    if ((a < b && final_a > b) || (b < a && final_b > a))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, vec);
        return UNEIX_VEC_ERROR;
    }
    // A ends where B begins.
    if (Proxims(va.front(), vb.front()))
        std::reverse(va.begin(), va.end());
    else if (Proxims(va.front(), vb.back()))
    {
        // A starts where B ends, so both are turned: A 1-2 and B 3-1 become 2-1 and 1-3, which
        // meet at 1.
        std::reverse(va.begin(), va.end());
        std::reverse(vb.begin(), vb.end());
    }
    else if (Proxims(va.back(), vb.back()))
        std::reverse(vb.begin(), vb.end());
    else if (!Proxims(va.back(), vb.front()))
        return 1;
    // The first vertex of B is the shared point and is left out, so the coordinates and height of
    // A stand there. Lines of 3 and 4 vertices give one of 6.
    va.insert(va.end(), vb.begin() + 1, vb.end());

    std::string text = etiqueta + " " + std::to_string(va.size()) + fl;
    char buffer[256];
    for (const VERTEX_VEC &p : va)
    {
        std::string x, y;
        // A non-negative decimals applies to the three coordinates alike; otherwise each axis is
        // formatted with its own digit count.
        if (decimals >= 0)
        {
            snprintf(buffer, sizeof buffer, "%.*f", decimals, p.x);
            x = buffer;
            snprintf(buffer, sizeof buffer, "%.*f", decimals, p.y);
            y = buffer;
        }
        else
        {
            x = kxvec::FormataCoordenada(p.x, xifres_x);
            y = kxvec::FormataCoordenada(p.y, xifres_y);
        }
        text += x + " " + y;
        if (alcades)
        {
            // A vertex without height is written back as the word, not as the internal number.
            if (p.z == VALOR_NODATA_Z)
                text += " NODATA";
            else if (decimals >= 0)
            {
                snprintf(buffer, sizeof buffer, " %.*f", decimals, p.z);
                text += buffer;
            }
            else
                text += " " + kxvec::FormataCoordenada(p.z, xifres_z);
        }
        text += fl;
    }
    if (resultat)
    {
        // On success this array belongs to the caller, who must release it with free.
        resultat->vertexs = static_cast<PUNT_2D *>(malloc(va.size() * sizeof(PUNT_2D)));
        if (!resultat->vertexs)
        {
            MostraErrorMissatge(msg_general::No_mem_I64u_bytes, static_cast<uint64_t>(va.size() * sizeof(PUNT_2D)));
            return UNEIX_VEC_ERROR;
        }
        for (size_t i = 0; i < va.size(); i++)
            resultat->vertexs[i] = PUNT_2D{va[i].x, va[i].y};
        resultat->n_vertexs = static_cast<uint32_t>(va.size());
    }

    // The joined text through a replacement: every other byte copied as it stands.
    if (fseeko(f, 0, SEEK_END) != 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, vec);
        return UNEIX_VEC_ERROR;
    }
    const uint64_t mida = static_cast<uint64_t>(ftello(f));
    SUBSTITUCIO_FITXER s;
    FILE *d = ObreSubstitucioFitxer(&s, vec, "wb");
    bool ok = d != nullptr;
    // The pieces are copied in file order. With a = 100 to 180 and b = 250 to 300, the result is
    // bytes 0 to 100, the new text, bytes 180 to 250 and then from 300 to the end. The other
    // branch does the same with b first.
    if (ok && a < b)
        ok = CopiaTros(f, d, 0, a) && fwrite(text.data(), 1, text.size(), d) == text.size() &&
             CopiaTros(f, d, final_a, b) && CopiaTros(f, d, final_b, mida);
    else if (ok)
        ok = CopiaTros(f, d, 0, b) && CopiaTros(f, d, final_b, a) &&
             fwrite(text.data(), 1, text.size(), d) == text.size() && CopiaTros(f, d, final_a, mida);
    // The original is replaced only if each piece was copied in full.
    if (!ok || !ConfirmaSubstitucioFitxer(&s))
    {
        // The vertices are withdrawn, so the caller does not end up with a joined line that the
        // file does not contain.
        if (resultat)
        {
            free(resultat->vertexs);
            *resultat = LINIA_UNIDA_VEC{0, nullptr};
        }
        MostraErrorMissatge(msg_general::No_puc_escriure_a_s, vec);
        return UNEIX_VEC_ERROR;
    }
    return 0;
}
