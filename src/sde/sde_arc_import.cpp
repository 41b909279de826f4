/*
 * Reads the line or area features of an SDE layer and writes them as a topological layer: an arc
 * file, for areas also a polygon file, a node file, a joined table and metadata.
 * ImportaArcsPoligonsSDE runs the steps of one ARCS_SDE object in a fixed order: sizes, arrays,
 * files, tables, reading, closing. The steps share its counters and offsets, while files, tables
 * and handles sit in IMPORTACIO_ARCS, whose destructor releases them on a failure. Each subpart
 * with vertices becomes an arc, and an area feature's arcs make one polygon. The layer is built
 * under temporary names and replaces the old one only at the end.
 */
#include "sde/sde_arc_import.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "general/file_state.h"
#include "general/file_system.h"
#include "general/areas.h"
#include "general/folders.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/envelope.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_units.h"
#include "refsys/transformations.h"
#include "rel/metadata_record.h"
#include "rel/metadata_setters.h"
#include "rel/metadata_writer.h"
#include "sde/sde_columns.h"
#include "sde/sde_connection.h"
#include "sde/sde_import_estimate.h"
#include "sde/sde_layer_metadata.h"
#include "sde/sde_library.h"
#include "sde/sde_queries.h"
#include "sde/sde_shape_buffers.h"
#include "sde/sde_vector_import.h"
#include "vector/height_section.h"
#include "vector/layer_replacement.h"
#include "vector/layer_tables.h"
#include "vector/node_files.h"
#include "vector/plane_geometry.h"
#include "vector/topology_index.h"
#include "vector/topology_writing.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
const char *const MODUL = "SDETop";

// Steps by which the shape buffers grow.
const int32_t PAS_PARTS = 5, PAS_SUBPARTS = 100, PAS_PUNTS = 3000;

// Everything the import holds, released on every way out.
struct IMPORTACIO_ARCS : RECURSOS_IMPORTACIO_SDE
{
    bool neteja_estat = false;
    // Only the structure of the topological fields, never opened as a file here: the row formats
    // take their widths and decimals from it, and its record count is kept equal to that of the
    // joined table.
    BASE_DADES_XP *Topo = nullptr;
    FILE *f_arc = nullptr, *f_pol = nullptr;
    SISTEMA_REFERENCIA *sr = nullptr;
    TRANSFORMACIO_SR *tr = nullptr;
    METADADES_CAPA *md = nullptr;

    IMPORTACIO_ARCS() { avisa_stream = true; }
    ~IMPORTACIO_ARCS()
    {
        AlliberaBDXP(Topo);
        if (f_arc) fclose(f_arc);
        if (f_pol) fclose(f_pol);
        if (md) AlliberaMetaDades(md);
        AlliberaTransformacioSistRef(tr);
        AlliberaSistemaReferencia(sr);
        if (neteja_estat && capa && capa->hDlgEstat) MostraEstatSDE(capa->hDlgEstat, capa->IdCtrlEstat, "");
    }
};

// The joined table's rows, formatted in a block and appended a whole block at a time. Every
// write is checked.
struct BLOC_FILES
{
    BASE_DADES_XP *T = nullptr, *Topo = nullptr;
    std::string nom;
    uint32_t per_bloc = 1, llargada = 0, plens = 0;
    std::vector<char> bloc;

    // Row i goes to slot i modulo per_bloc: with 100 rows a block, row 205 takes slot 5. The slot
    // is used again after each write, so Acaba must follow every formatted row, or the next block
    // would overwrite rows not yet written.
    char *Registre(uint32_t i) { return bloc.data() + static_cast<size_t>(i % per_bloc) * llargada; }
    // Writes the `n` first records of the block. 0 done, 1 failure (message 24).
    int Escriu(uint32_t n)
    {
        // Happens, for example, when the row count is an exact multiple of the block, as the
        // reading pass ends by flushing what is left: 205 rows with 100 a block leave 5, 200 leave
        // none.
        if (n == 0) return 0;
        const size_t bytes = static_cast<size_t>(n) * llargada;
        if (fwrite(bloc.data(), 1, bytes, T->pf) != bytes)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return 1;
        }
        T->nregistres += n;
        Topo->nregistres += n;
        return 0;
    }
    // After record i (from 0) was formatted: a full block goes to the file.
    int Acaba(uint32_t i) { return (i + 1) % per_bloc == 0 ? Escriu(per_bloc) : 0; }
};

int W(const BASE_DADES_XP *T, uint32_t i)
{
    return static_cast<int>(T->Camp[i].BytesPerCamp);
}

// The topological part of a row, the kept identifier, blanks to the attributes, the attributes.
void OmpleFila(char *fila, const BASE_DADES_XP *T, const char *topo, uint32_t offset_atributs, bool mante,
               uint32_t numero, const char *registre_a)
{
    // The topological text already starts with the blank that a DBF record has as its deletion
    // mark, so offset_atributs counts that byte too. Text longer than the topological part is cut
    // so that it cannot run into the attributes.
    const size_t n = std::min<size_t>(strlen(topo), offset_atributs);
    memcpy(fila, topo, n);
    memset(fila + n, ' ', offset_atributs - n);
    uint32_t resta = T->BytesPerRegistre - offset_atributs;
    if (mante)
    {
        const CAMP_BD_XP &c = T->Camp[T->ncamps - 1];
        char t[32];
        snprintf(t, sizeof t, "%*" PRIu32, static_cast<int>(c.BytesPerCamp), numero);
        memcpy(fila + c.BytesAcumulats, t, std::min<size_t>(strlen(t), c.BytesPerCamp));
        // The kept identifier is the last field of the row, so its width comes off the bytes to
        // copy; otherwise the attribute copy below would write over the number and read past the
        // attribute fields.
        resta -= c.BytesPerCamp;
    }
    memcpy(fila + offset_atributs, registre_a + 1, resta);
}

// Lines and areas are read, empty shapes passed over; any other type stops the import.
int TipusFormaArcs(int32_t tipus)
{
    // The caller reads three answers: 1 passes the shape over, -1 stops the import, 0 reads it.
    // Nil has to be tested first, as it is not in the list of accepted types and would otherwise
    // end the import with the message below.
    if (tipus == SG_NIL_SHAPE) return 1;
    if (tipus != SG_LINE_SHAPE && tipus != SG_SIMPLE_LINE_SHAPE && tipus != SG_AREA_SHAPE &&
        tipus != SG_MULTI_LINE_SHAPE && tipus != SG_MULTI_SIMPLE_LINE_SHAPE && tipus != SG_MULTI_AREA_SHAPE)
    {
        MostraError((DonaTextMissatge(msg_general::Tipus_elements_diferents_mateix_fitxer) + ": " +
                     std::to_string(tipus) + "\n" + DonaTextMissatge(msg_general::Cas_no_previst))
                        .c_str());
        return -1;
    }
    return 0;
}

// 12. The tables: the key field, the topological fields, the joined table and its file, with the
// universal polygon's row. 0 done, else the code to return.
int PreparaTaulesArcsSDE(IMPORTACIO_ARCS &e, bool pol, bool elip, bool mante, const std::string &nom_dbf,
                         BLOC_FILES *bloc, std::vector<char> *registre_a, uint32_t *offset_atributs)
{
    const uint32_t n_atributs = e.A->ncamps;
    // Needs e.capa and the attribute table, so ARCS_SDE::Mides must have run. An index that is not
    // below the number of fields means that the key field was not found.
    if (DonaIndexCampBDXP(e.A, MAX_TIPUS_NUMERADOR_CAMP_DBF, e.capa->AssociatRel) >= n_atributs)
        return ErrorIntern(4239, MODUL);
    // The ellipsoidal measures add two fields to a polygon, perimeter and area (6 + 2 = 8), and
    // one to a line, its length (5 + 1 = 6). The formats in EscriuPoligon and EscriuArc write
    // exactly these fields in this order, so the three must change together.
    const uint32_t n_topo = pol ? (elip ? 8 : 6) : (elip ? 6 : 5);
    if (!(e.Topo = CreaBDXP(n_topo)))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    const uint32_t fets = pol ? CreaCampsTaulaPoligons(e.Topo, nullptr, nullptr, 0, elip ? 0 : 3, 6, "m")
                              : CreaCampsTaulaArcs(e.Topo, nullptr, nullptr, 0, 0, elip, elip, 6, "m");
    if (fets != n_topo) return ErrorIntern(__LINE__, MODUL);
    PreparaEstructuraDBF(e.Topo);
    if (!(e.T = CreaBDXP(n_topo + n_atributs + (mante ? 1 : 0))))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    BASE_DADES_XP *T = e.T;
    for (uint32_t i = 0; i < n_topo; i++)
    {
        AlliberaCampBDXP(&T->Camp[i]);
        if (CopiaCampBDXP(&T->Camp[i], &e.Topo->Camp[i]) != 0) return 1;
    }
    for (uint32_t i = 0; i < n_atributs; i++)
    {
        AlliberaCampBDXP(&T->Camp[n_topo + i]);
        if (CopiaCampBDXP(&T->Camp[n_topo + i], &e.A->Camp[i]) != 0) return 1;
    }
    if (mante)
    {
        // The kept identifier is a copy of the polygon key, with the same type and width, but
        // under a name of its own, visible, and with its topological kind set to 0.
        CAMP_BD_XP &c = T->Camp[T->ncamps - 1];
        AlliberaCampBDXP(&c);
        if (CopiaCampBDXP(&c, &e.Topo->Camp[0]) != 0) return 1;
        FesUnicNomCamp(&c, e.Topo, 0, 0);
        c.visible = 1;
        c.TipusCampGeoTopo = 0;
    }
    T->IdGrafic = 0;
    T->IdEntitat = n_topo;
    // Must come after the last change to the fields and before the next line, which reads their
    // positions. If the last topological field starts at byte 40 and is 10 wide, the attributes
    // start at byte 50.
    PreparaEstructuraDBF(T);
    *offset_atributs = 1 + (T->Camp[n_topo - 1].BytesAcumulats + T->Camp[n_topo - 1].BytesPerCamp - 1);
    if (CreaFitxerTaulaSDE(T, nom_dbf, &e.T_obert)) return 1;
    bloc->T = T;
    bloc->Topo = e.Topo;
    bloc->nom = nom_dbf;
    bloc->llargada = T->BytesPerRegistre;
    bloc->per_bloc = DonaRegistresBlocSDE(T->BytesPerRegistre);
    try
    {
        bloc->bloc.assign(static_cast<size_t>(bloc->per_bloc) * bloc->llargada + 1, ' ');
        registre_a->assign(static_cast<size_t>(e.A->BytesPerRegistre) + 1, ' ');
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // Rows follow the order of the polygon numbers, and number 0 is the universal polygon, so its
    // row must reach the file before the first block. It has only its number; its other fields
    // stay blank.
    if (pol)
    {
        // The universal polygon's row, written at once.
        std::vector<char> fila(T->BytesPerRegistre, ' ');
        char t[64];
        snprintf(t, sizeof t, " %*" PRIu32, W(T, 0), 0u);
        memcpy(fila.data(), t, std::min<size_t>(strlen(t), fila.size()));
        if (fwrite(fila.data(), 1, fila.size(), T->pf) != fila.size())
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return 1;
        }
        T->nregistres++;
        e.Topo->nregistres++;
    }
    return 0;
}
} // namespace

// The divisor is one more than the record length, so a length of 0 gives no division by zero. For
// a record as long as the block the division gives 0, which is raised to 1.
uint32_t DonaRegistresBlocSDE(uint32_t bytes_registre)
{
    // A record that does not fit a block makes a block of its own.
    return std::max<uint32_t>(1, MIDA_BLOC_FILES_SDE / (bytes_registre + 1));
}

namespace
{
// The running sums of the feature being read: its polygon record, envelope and measures.
struct FORMA_ARCS_SDE
{
    REGISTRE_POLIGON rp{};
    ENVOLUPANT env_pol{};
    uint32_t arcs_poligon = 0, vertexs_poligon = 0, anells_exteriors = 0;
    double perimetre = 0, perimetre_e = 0, suma_area = 0, suma_area_e = 0;
    std::string fila_on; // "module (row)" of its internal errors
};

// One import of arcs or polygons: the call's arguments, what the import holds, and the state that
// its steps share. Each step returns 0 to go on, else the code the import returns.
struct ARCS_SDE
{
    // A reference, so the IMPORTACIO_ARCS must outlive this object; the caller declares it first.
    // The members up to mante are set by designated initialisers, which C++ requires in the order
    // of declaration.
    IMPORTACIO_ARCS &e;
    CAPA_SDE *capa;
    uint32_t es_3d;
    uint8_t poligons;
    const char *sist_ref;
    const ENVOLUPANT *finestra;
    uint32_t nomes_estructura;
    uint8_t mante_amplada, pregunta;
    const SE_FILTER *filtre;
    CONDICIONS_SELECCIO *seleccio;
    TAULA_BD *taula;
    bool pol, mante;

    // Steps 1-6.
    int32_t posicio_forma = 0;
    uint32_t maxw = 0;
    const char *ext = nullptr;
    char cami[MIDA_CAMI]{}, base[MIDA_CAMI]{};
    // n_poligons starts at 1 for the universal polygon. An interval of 0 turns the progress
    // display off, and with it the modulo in LlegeixFormes that would divide by zero.
    uint32_t n_columnes = 0, pas = 100, n_poligons = 1, n_arcs = 0, interval = 10, n_formes = 0;
    uint32_t capacitats[2] = {0, 0};
    uint8_t reserva_pol = 0, reserva_arc = 0;
    int32_t mode = MODE_MIDES_SDE_RECOMPTE;
    // 0 is a normal import and 2 an empty layer, which is still created and closed; 1 is a failure
    // and never gets past Mides.
    int resultat = 0;
    bool elip = false, exactes = false;
    // Step 7.
    std::vector<REGISTRE_ARC> arcs{};
    std::vector<EXTREM_ARC> extrems{};
    std::vector<REGISTRE_3D> arcs_3d{};
    std::vector<double> longituds_e{};
    std::vector<uint32_t> costats{};
    std::vector<REGISTRE_POLIGON> pols{};
    std::vector<PUNT_2D> vertexs{};
    std::vector<PUNT_GEO_MESURES> geo{};
    // Steps 8-14.
    uint64_t reservat_pol = 0, reservat_arc = 0;
    std::string nom_arc{}, nom_pol{}, nom_dbf{};
    uint64_t offset_z = 0;
    double z_min = VALOR_ENVOLUPANT_BUIT, z_max = -VALOR_ENVOLUPANT_BUIT;
    ENVOLUPANT env{};
    std::string plantilla_estat{};
    BLOC_FILES bloc{};
    std::vector<char> registre_a{};
    uint32_t offset_atributs = 0, n_atributs = 0;
    BASE_DADES_XP *T = nullptr;
    const char *unitats = nullptr;
    // Step 15.
    uint32_t a = 0, poligon = 1, formes = 0;
    uint64_t offset_vertexs = 0, offset_llistes = 0;
    bool multipart = false;

    int Mides(uint32_t n_camps, const CAMP_LLISTA_SDE *llista);
    int MidesEstimades();
    int ReservaTaules();
    int ObreFitxers();
    int PreparaTaulesIMetaDades();
    int LlegeixFormes();
    int EscriuArc(int32_t p, int32_t s, FORMA_ARCS_SDE &f);
    int EscriuPoligon(int32_t n_parts, FORMA_ARCS_SDE &f);
    int TancaCapa();
    void MostraEstat() const;
};

// 1. The attribute table; 2. names; 3. the stream; 4. the counting pass; 5. ellipsoidal measures;
// 6. the memory the counts need.
int ARCS_SDE::Mides(uint32_t n_camps, const CAMP_LLISTA_SDE *llista)
{
    if (int r = PreparaTaulaAtributsSDE(capa, &e.A, taula, n_camps, llista, &posicio_forma, &e.tipus_taula,
                                        &maxw);
        r != 0)
        return r;
    e.capa = capa;

    ext = pol ? ".pol" : ".arc";
    if (DonaNomsSortidaSDE(capa, ext, cami, sizeof cami, base, sizeof base)) return 1;

    if (CreaStreamImportacioSDE(capa, &e.stream)) return 1;
    PreparaEstructuraDBF(e.A);
    resultat = EstimaMidesImportacioSDE(nomes_estructura, e.stream, capa, poligons, finestra, filtre,
                                        seleccio, taula, e.A, static_cast<uint32_t>(posicio_forma),
                                        &n_columnes, &pas, &n_poligons, &n_arcs, &reserva_pol, &reserva_arc,
                                        &interval, &mode, &n_formes, capacitats);
    if (resultat == 1) return 1;

    // A setting that has been read and is on, a system other than "plane".
    if (!nomes_estructura && SonLlegidesMesuresEllipsoidals() && CAMPS_MESURES_ELLIPSOIDALS != 0 &&
        sist_ref && !KxIgualsSenseCas1252(sist_ref, "plane"))
    {
        e.sr = CreaSistemaReferencia(sist_ref, nullptr, nullptr, 1);
        if (e.sr)
            e.tr = CreaTransformacioSistRef(e.sr, nullptr, TRANSF_SR_DIRECTA | TRANSF_SR_NOMES_GEOGRAFIQUES);
        elip = e.sr && e.tr && FixaEllipsoideMesures(e.sr) == 0;
    }

    if (!nomes_estructura)
        if (int r = MidesEstimades(); r != 0) return r;
    // Has to be worked out after MidesEstimades, which may have changed mode: only counts from the
    // full counting pass allow the records to go into the reserved room.
    exactes = mode == MODE_MIDES_SDE_RECOMPTE && !nomes_estructura;
    return 0;
}

// Above the memory limit, the fixed estimate instead of the exact counts.
int ARCS_SDE::MidesEstimades()
{
    const LIMITS_IMPORTACIO_SDE &limits = DonaLimitsImportacioSDE();
    auto estima = [&]
    { return EstimaMemoriaImportacioSDE(poligons, capacitats[0], capacitats[1], es_3d != 0, elip); };
    // The lambda captures by reference, so the second call below sees the capacities that the
    // fixed estimate has written over the counted ones.
    if (estima() <= limits.limit_memoria) return 0;
    if (!capa->AvisMemoriaDonat)
    {
        MostraInformacioMissatge(msg_general::Memoria_importacio_SDE_s, capa->NomFitxer);
        capa->AvisMemoriaDonat = 1;
    }
    mode = MODE_MIDES_SDE_ESTIMACIO;
    n_poligons = 1;
    n_arcs = n_formes = 0;
    resultat = EstimaMidesImportacioSDE(0, e.stream, capa, poligons, finestra, filtre, seleccio, taula, e.A,
                                        static_cast<uint32_t>(posicio_forma), &n_columnes, &pas, &n_poligons,
                                        &n_arcs, &reserva_pol, &reserva_arc, &interval, &mode, &n_formes,
                                        capacitats);
    if (resultat == 1) return ErrorIntern(4031, MODUL);
    if (estima() > limits.limit_memoria) return ErrorIntern(4042, MODUL);
    return 0;
}

// 7. The arrays.
int ARCS_SDE::ReservaTaules()
{
    try
    {
        arcs.reserve(capacitats[1]);
        extrems.reserve(2 * static_cast<size_t>(capacitats[1]));
        if (es_3d) arcs_3d.reserve(capacitats[1]);
        if (elip) longituds_e.reserve(capacitats[1]);
        if (pol)
        {
            costats.reserve(2 * static_cast<size_t>(capacitats[1]));
            pols.reserve(capacitats[0]);
        }
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (pol)
    {
        // Takes index 0, so that polygon k is pols[k]. Its envelope is only known at the end and
        // is filled in by TancaCapa.
        REGISTRE_POLIGON universal{};
        InicialitzaRegistrePoligon(&universal);
        pols.push_back(universal);
    }
    return 0;
}

// 8-9. The new layer under temporary names beside the old one, with its reserved room; 10. the
// layer's envelope; 11. the status template.
int ARCS_SDE::ObreFitxers()
{
    // Asked before any file is created, so a refusal leaves the old layer as it was; the import
    // then returns 2, as it does for an empty layer.
    if (pregunta && ComprovaAccesFitxer(cami, 0) == 0 && !ComprovaSobreescripturaFitxer(cami, 2)) return 2;
    // The room at the head of each file takes what is only known after reading: 64 bytes a polygon
    // and two 4-byte sides an arc here, 56 bytes an arc in the arc file. With 10 polygons and 40
    // arcs that is 640 + 320 = 960 bytes past the header. The sums are 64-bit so that the limit
    // below sees their true size.
    if (reserva_pol) reservat_pol = MIDA_CAPCALERA_VECTOR + 64ull * n_poligons + 8ull * n_arcs;
    if (reserva_arc) reservat_arc = MIDA_CAPCALERA_VECTOR + 56ull * n_arcs;
    // A reserve over INT32_MAX is given up altogether; with 0, TancaCapa does not take the records
    // as already having their place.
    if (reservat_pol > INT32_MAX) reservat_pol = 0;
    if (reservat_arc > INT32_MAX) reservat_arc = 0;
    if (!(e.temporal = CreaCapaTemporal(base, ext))) return 1;
    nom_arc = std::string(e.temporal) + ".arc";
    nom_pol = std::string(e.temporal) + ".pol";
    nom_dbf = std::string(e.temporal) + (pol ? "P.dbf" : "A.dbf");
    if (pol && !ObreNouFitxerTopologic(&e.f_pol, nom_pol.c_str(), static_cast<uint32_t>(reservat_pol)))
        return 1;
    if (!ObreNouFitxerTopologic(&e.f_arc, nom_arc.c_str(), static_cast<uint32_t>(reservat_arc))) return 1;
    // Heights are collected in a temporary file of their own, because the arc file is being filled
    // with vertices at the same time; TancaCapa appends them afterwards.
    if (es_3d && !ObreNouFitxerTopologic3D(&e.fz, &e.nom_z, nullptr, nullptr, nullptr)) return 1;

    InicialitzaEnvolupantBuit(&env);
    if (!nomes_estructura && capa->hDlgEstat)
    {
        plantilla_estat =
            DonaTextMissatge(pol ? msg_general::Poligons_llegits : msg_general::Linies_llegides);
        e.neteja_estat = true;
    }
    return 0;
}

// 12. The tables; 14. the metadata record.
int ARCS_SDE::PreparaTaulesIMetaDades()
{
    if (int r = PreparaTaulesArcsSDE(e, pol, elip, mante, nom_dbf, &bloc, &registre_a, &offset_atributs);
        r != 0)
        return r;
    n_atributs = e.A->ncamps;
    T = e.T;

    if (!(e.md = CreaMetaDades()))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    AssignaSistRefMD(e.md, sist_ref);
    unitats = e.md->SistRefHoritzontal.unitats;
    return 0;
}

void ARCS_SDE::MostraEstat() const
{
    if (plantilla_estat.empty()) return;
    char n[64];
    snprintf(n, sizeof n, "%10" PRIu32, formes);
    std::string t = plantilla_estat + " " + n + " ";
    if (!finestra && mode == MODE_MIDES_SDE_RECOMPTE)
    {
        snprintf(n, sizeof n, "(%10" PRIu32 ")", n_formes);
        t += n;
    }
    MostraEstatSDE(capa->hDlgEstat, capa->IdCtrlEstat, (t + ".").c_str());
}

// 15. The reading pass: every feature's subparts as arcs, a polygon's rings as its arc list.
int ARCS_SDE::LlegeixFormes()
{
    offset_vertexs = reservat_arc;
    offset_llistes = reservat_pol;
    // Returning here leaves a at 0 and poligon at 1, from which TancaCapa closes a layer with no
    // features.
    if (nomes_estructura || resultat == 2) return 0;
    // 13. The value buffers.
    std::vector<char> text;
    std::vector<SE_WCHAR> wide;
    if (ReservaBuffersValorsSDE(e.A, maxw, text, wide)) return 1;
    const bool positiva = PrimeraPassadaPositivaSDE(finestra, filtre, seleccio);
    // limit_subparts keeps node numbers within 32 bits: each arc has nodes 2 * a and 2 * a + 1,
    // and for a = UINT32_MAX / 2 = 2147483647 the second is 4294967295, the largest value.
    LECTURA_FORMES_SDE l{.capa = capa,
                         .A = e.A,
                         .n_columnes_totes = static_cast<uint32_t>(posicio_forma),
                         .n_columnes = &n_columnes,
                         .stream = e.stream,
                         .filtre = filtre,
                         .seleccio = seleccio,
                         .taula = taula,
                         .executada = &e.executada,
                         .segona_feta = positiva,
                         .TipusForma = TipusFormaArcs,
                         .subpart_per_part = true,
                         .limit_subparts = UINT32_MAX / 2,
                         .rotacio = 2,
                         .subparts_buits = true};
    if (ReservaLecturaFormesSDE(l, PAS_PARTS, PAS_SUBPARTS, PAS_PUNTS, &e.off_parts, &e.off_subparts,
                                &e.punts, &e.x, &e.y, &e.z, &e.mesures))
        return 1;
    e.executada = 0;
    int r = PreparaConsultaSDE(capa, e.A, static_cast<uint32_t>(posicio_forma), &n_columnes, e.stream,
                               nullptr, filtre, seleccio, taula, positiva ? 1 : 0, nullptr, &e.executada);
    if (r == 0) return 1;
    const bool acabat = r == 2;
    std::vector<int32_t> tipus;
    if (!acabat && DonaTipusColumnesConsultaSDE(e.stream, n_atributs, tipus)) return 1;
    if (CreaFormaImportacioSDE(capa, &e.forma)) return 1;
    l.forma = e.forma;
    while (!acabat)
    {
        int32_t n_parts = 0, n_subparts = 0, n_punts = 0;
        const int lf = LlegeixFormaSDE(l, a, &n_parts, &n_subparts, &n_punts);
        if (lf == FORMA_SDE_FI) break;
        if (lf == FORMA_SDE_ERROR) return 1;
        if (lf == FORMA_SDE_SEGONA_PASSADA)
        {
            if (tipus.empty() && n_atributs > 0 && DonaTipusColumnesConsultaSDE(e.stream, n_atributs, tipus))
                return 1;
            continue;
        }
        FORMA_ARCS_SDE f;
        f.fila_on = std::string(MODUL) + " (" + std::to_string(l.files) + ")";
        if (lf == FORMA_SDE_FORA_DE_LIMITS) return ErrorIntern(__LINE__, f.fila_on);
        if (n_parts > 1) multipart = true;
        formes++;

        // The feature's attribute record, formatted once.
        if (OmpleRegistreAtributsSDE(e, tipus, registre_a, text, wide)) return 1;

        InicialitzaRegistrePoligon(&f.rp);
        InicialitzaEnvolupantBuit(&f.env_pol);
        // off_parts gives the subparts of each part and off_subparts the vertices of each subpart,
        // both with one closing entry. With off_parts {0, 2, 3}, part 0 has subparts 0 and 1 and
        // part 1 has subpart 2; the numbering of subparts runs on across parts.
        for (int32_t p = 0; p < n_parts; p++)
            for (int32_t s = e.off_parts[p]; s < e.off_parts[p + 1]; s++)
                if (int ra = EscriuArc(p, s, f); ra != 0) return ra;
        if (pol && f.arcs_poligon > 0)
            if (int rp = EscriuPoligon(n_parts, f); rp != 0) return rp;
        if (interval && formes % interval == 0) MostraEstat();
    }
    // The rows left in the block.
    if (bloc.Escriu(pol ? (poligon - 1) % bloc.per_bloc : a % bloc.per_bloc)) return 1;
    e.AlliberaForma();
    return 0;
}

// Subpart s of part p as arc `a`: its vertices, ends, heights and measures; a line layer's row, or
// a polygon's arc-list entry and sums.
int ARCS_SDE::EscriuArc(int32_t p, int32_t s, FORMA_ARCS_SDE &f)
{
    const int32_t v0 = e.off_subparts[s];
    const uint32_t n = static_cast<uint32_t>(e.off_subparts[s + 1] - v0);
    if (n == 0) return 0; // no vertex: no arc
    REGISTRE_ARC ra{};
    InicialitzaRegistreArc(&ra);
    InicialitzaEnvolupantBuit(&ra.envolupant);
    ra.n_vertexs = n;
    try
    {
        vertexs.resize(n);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    for (uint32_t k = 0; k < n; k++)
    {
        vertexs[k] = PUNT_2D{e.x[v0 + k], e.y[v0 + k]};
        AmpliaEnvolupantAmbVertex(&vertexs[k], &ra.envolupant);
    }
    // Checked before writing, because the offset is stored in 32 bits. Each vertex takes 16 bytes,
    // two doubles.
    if (offset_vertexs + 16ull * n > UINT32_MAX) return ErrorIntern(__LINE__, f.fila_on);
    if (!EscriuVertexs(e.f_arc, vertexs.data(), n))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_arc + ".arc");
        return 1;
    }
    double longitud_e = 0;
    if (elip)
    {
        geo.resize(n);
        // The transformation works in place, so it gets a copy; vertexs must keep the map
        // coordinates for the ends, lengths and area below.
        std::vector<PUNT_2D> g(vertexs.begin(), vertexs.begin() + n);
        TransformaPuntsSistRef(e.tr, &g[0].x, &n, 1);
        for (uint32_t k = 0; k < n; k++)
            geo[k] = PUNT_GEO_MESURES{g[k].x, g[k].y};
        longitud_e = CalculaLongitudEllipsoidal(geo.data(), n);
        longituds_e.push_back(longitud_e);
    }
    // A ring the SDE store calls "clockwise" turns counter-clockwise once y grows upwards.
    const bool gira = pol && EsAnellAntihorari(&vertexs[0].x, n, unitats) == 1;
    AmpliaEnvolupantCapaAmbArc(&env, &ra.envolupant);
    EXTREM_ARC x0{}, x1{};
    // The two ends carry opposite marks, and a counter-clockwise ring swaps them; line layers
    // always have 0 at the start and 1 at the end.
    OmpleExtremArc(&x0, vertexs[0].x, vertexs[0].y, gira ? 1 : 0, a, 0xFFFFFFFFu);
    OmpleExtremArc(&x1, vertexs[n - 1].x, vertexs[n - 1].y, gira ? 0 : 1, a, 0xFFFFFFFFu);
    ra.offset_vertexs = static_cast<uint32_t>(offset_vertexs);
    ra.node_ini = 2 * a;
    ra.node_fi = 2 * a + 1;
    offset_vertexs += 16ull * n;
    if (es_3d && EscriuAlcadesElementSDE(e, &e.z[v0], n, &offset_z, &z_min, &z_max, arcs_3d)) return 1;
    for (uint32_t k = 1; k < n; k++)
    {
        AcumulaLongitudIArea(nullptr, &ra, &vertexs[k - 1], &vertexs[k]);
        if (pol && elip) f.suma_area_e += CalculaTermeAreaEllipsoidal(&geo[k - 1], &geo[k]);
    }
    // Twice the ring's signed area, from its least x and y: map coordinates keep the precision of
    // small rings.
    if (pol) f.suma_area += 2 * CalculaAreaAnells(&vertexs[0].x, &n, 1);
    const bool primer = s == e.off_parts[p];
    try
    {
        arcs.push_back(ra);
        extrems.push_back(x0);
        extrems.push_back(x1);
        if (pol)
        {
            // The pair at 2 * a and 2 * a + 1 names the polygons on the two sides. The first ring
            // of a part has the universal polygon, 0, on the first side and its own on the second;
            // the other rings, the holes, have them the other way round. For polygon 5 that is 0,
            // 5 and 5, 0.
            costats.push_back(primer ? 0 : poligon);
            costats.push_back(primer ? poligon : 0);
        }
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (pol)
    {
        // 0x02 is in every entry and 0x01 marks the first ring of a part. 0x04 depends on the
        // direction: a first ring has it when it turns counter-clockwise, a hole when it does not,
        // so a ring's role and direction must both be known here.
        const ENTRADA_LLISTA_ARCS entrada{
            static_cast<uint8_t>(primer ? (gira ? 0x07 : 0x03) : (gira ? 0x02 : 0x06)), a};
        if (!EscriuEntradaLlistaArcsPol(e.f_pol, &entrada, nom_pol.c_str(), "")) return 1;
        if (primer) f.anells_exteriors++;
        AmpliaEnvolupantPolAmbArc(&f.env_pol, &ra.envolupant);
        f.perimetre += ra.longitud;
        f.perimetre_e += longitud_e;
        f.vertexs_poligon += n;
        f.arcs_poligon++;
    }
    else
    {
        // Finite points can still give a length that overflows.
        if (!std::isfinite(ra.longitud) || !std::isfinite(longitud_e))
            return ErrorIntern(__LINE__, f.fila_on);
        // The leading blank of the format is the deletion mark of the record, and every width
        // comes from Topo, so the text falls exactly into the fields as long as no value exceeds
        // its width.
        char t[256];
        const BASE_DADES_XP *P = e.Topo;
        if (elip)
            snprintf(t, sizeof t, " %*" PRIu32 "%*" PRIu32 "%*.*f%*.*f%*" PRIu32 "%*" PRIu32, W(P, 0), a,
                     W(P, 1), n, W(P, 2), P->Camp[2].decimals, ra.longitud, W(P, 3), P->Camp[3].decimals,
                     longitud_e, W(P, 4), ra.node_ini, W(P, 5), ra.node_fi);
        else
            snprintf(t, sizeof t, " %*" PRIu32 "%*" PRIu32 "%*.*f%*" PRIu32 "%*" PRIu32, W(P, 0), a, W(P, 1),
                     n, W(P, 2), P->Camp[2].decimals, ra.longitud, W(P, 3), ra.node_ini, W(P, 4), ra.node_fi);
        OmpleFila(bloc.Registre(a), T, t, offset_atributs, false, 0, registre_a.data());
        if (bloc.Acaba(a)) return 1;
    }
    // Comes last, since node numbers, sides, list entry and row above all use a; an empty subpart
    // returns before it, so arc numbers have no gaps.
    a++;
    return 0;
}

// The feature's polygon: its record, the end of its arc list, its row.
int ARCS_SDE::EscriuPoligon(int32_t n_parts, FORMA_ARCS_SDE &f)
{
    if (offset_llistes > UINT32_MAX) return ErrorIntern(__LINE__, f.fila_on);
    // The sums are twice the areas, with the sign of each ring's direction. An outer ring of 100
    // and a hole of 20 that turns the other way give 200 - 40 = 160, and so 80; fabs makes the
    // result independent of which way the outer ring turns.
    const double area = fabs(0.5 * f.suma_area), area_e = fabs(0.5 * f.suma_area_e);
    for (double mesura : {f.perimetre, f.perimetre_e, area, area_e})
        if (!std::isfinite(mesura)) return ErrorIntern(__LINE__, f.fila_on);
    // The word at +40 and N_POLIG count the outer rings (the first ring of each part).
    OmpleRegistrePoligon(&f.rp, &f.env_pol, f.arcs_poligon, static_cast<uint32_t>(n_parts),
                         f.anells_exteriors, static_cast<uint32_t>(offset_llistes), f.perimetre, area);
    uint32_t mida = 0;
    // The list has been written entry by entry by EscriuArc; this call completes it and gives in
    // mida the bytes by which the next polygon's offset moves on.
    if (!CompletaLlistaArcsPol(e.f_pol, nom_pol.c_str(), "", f.arcs_poligon, &mida)) return 1;
    offset_llistes += mida;
    try
    {
        pols.push_back(f.rp);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    char t[320];
    const BASE_DADES_XP *P = e.Topo;
    if (elip)
        snprintf(t, sizeof t, " %*" PRIu32 "%*" PRIu32 "%*.*f%*.*f%*.*f%*.*f%*" PRIu32 "%*" PRIu32, W(P, 0),
                 poligon, W(P, 1), f.vertexs_poligon, W(P, 2), P->Camp[2].decimals, f.perimetre, W(P, 3),
                 P->Camp[3].decimals, f.perimetre_e, W(P, 4), P->Camp[4].decimals, area, W(P, 5),
                 P->Camp[5].decimals, area_e, W(P, 6), f.arcs_poligon, W(P, 7), f.anells_exteriors);
    else
        snprintf(t, sizeof t, " %*" PRIu32 "%*" PRIu32 "%*.*f%*.*f%*" PRIu32 "%*" PRIu32, W(P, 0), poligon,
                 W(P, 1), f.vertexs_poligon, W(P, 2), P->Camp[2].decimals, f.perimetre, W(P, 3),
                 P->Camp[3].decimals, area, W(P, 4), f.arcs_poligon, W(P, 5), f.anells_exteriors);
    // Polygon 1 takes slot 0, as the row of the universal polygon is already in the file. The kept
    // identifier gets the same number as the key.
    OmpleFila(bloc.Registre(poligon - 1), T, t, offset_atributs, mante, poligon, registre_a.data());
    if (bloc.Acaba(poligon - 1)) return 1;
    poligon++;
    return 0;
}

// 16-28. The stream closed, the table's count, the nodes, the arc and polygon files completed, the
// metadata written and every file in its place. The import's result, or the code of a failure.
int ARCS_SDE::TancaCapa()
{
    if (TancaStreamSDE(&e.stream, &e.executada)) return 1;
    if (!EscriuNRegistresDBF(T)) return 1; // reported by it
    // Cleared before the close, not after: if the close fails, the cleanup must not close the same
    // table again.
    e.T_obert = false;
    // The records and the count are only sure once the table closes well.
    if (TancaTaulaEscritaBDXP(T, nom_dbf.c_str()) != 1) return 1;
    if (DonaEstatFitxer(nom_dbf.c_str(), &T->EstatFitxer, 1) != 1) return 1;
    // 18-21.
    if (a == 0) resultat = 2;
    // A layer with only its structure has read no vertex, so its envelope is the one reserved for
    // it instead of the empty one.
    if (nomes_estructura) env = capa->AmbitReserva;
    {
        const ENVOLUPANT ambit = EsCadenaEnBlanc(capa->NomFitxer) ? capa->AmbitCapa
                                 : EsAmbitUtilSDE(capa->AmbitRel) ? capa->AmbitRel
                                                                  : capa->AmbitCapa;
        e.md->Ambit.EXTENT = ambit;
    }
    // 22. Nodes, each end a node of its own.
    uint32_t n_nodes = 0;
    // The name the arc file will have after the replacement; nodes and metadata written before it
    // have to refer to this name, not to the temporary one.
    const std::string arc_final = std::string(base) + ".arc";
    if (GeneraFitxerNodes(nom_arc.c_str(), arcs.data(), &n_nodes, extrems.data(), a, nullptr, e.md, nullptr,
                          0, false, 1e-5f, 1e-5f, 0, 0, 0, 0, mante_amplada, false, arc_final.c_str()) != 0)
        return 1;
    // 23. The arc file's records, in place when the counts were exact.
    const uint8_t indicadors_arc = es_3d ? 0x10 : 0;
    // The records count as placed only if the reserved room exists and holds them all. A reserve
    // made for 40 arcs with 41 arcs read is 56 bytes short, and the test fails.
    const bool arcs_situats =
        exactes && reserva_arc && 56ull * a + MIDA_CAPCALERA_VECTOR <= reservat_arc && reservat_arc > 0;
    if (!TancaFitxerArcs(e.f_arc, arcs.data(), nom_arc.c_str(), ".arc", static_cast<uint32_t>(reservat_arc),
                         a, indicadors_arc, &env, arcs_situats))
        return 1;
    // 24. Heights.
    if (es_3d && a > 0)
    {
        // Writing the arc records may leave the position at the head of the file, and the heights
        // have to follow everything else. It must be done before the file is closed just below.
        if (fseeko(e.f_arc, 0, SEEK_END) != 0 ||
            EscriuSeccio3D(e.f_arc, e.fz, nom_arc.c_str(), e.nom_z, arcs_3d.data(), -1, a) != 0)
            return 1;
    }
    // 25.
    if (TancaFitxerCapaSDE(&e.f_arc, nom_arc)) return 1;
    // 26. Polygon layers: the arcs' table and metadata, the polygon file.
    if (pol)
    {
        char base_arc[MIDA_CAMI];
        CopiaCamiSenseExtensio(base_arc, sizeof base_arc, nom_arc.c_str());
        if (EscriuTaulaArcs(base_arc, arcs.data(), a, n_nodes, nullptr, false, unitats, mante_amplada) != 0)
            return 1;
        if (nomes_estructura)
            pols[0].envolupant = capa->AmbitReserva;
        else
            pols[0].envolupant = env;
        // 0x20 is in every polygon file, 0x10 marks heights as in the arc file, and 0x08 some
        // feature with more than one part: a 3D multipart layer has 0x38.
        uint8_t indicadors = es_3d ? 0x30 : 0x20;
        if (multipart) indicadors += 0x08;
        const uint32_t n_pols = static_cast<uint32_t>(pols.size());
        const bool pols_situats = exactes && reserva_pol && reservat_pol > 0 &&
                                  8ull * a + 64ull * n_pols + MIDA_CAPCALERA_VECTOR <= reservat_pol;
        if (!TancaFitxerPoligons(e.f_pol, pols.data(), costats.data(), nom_pol.c_str(), ".pol",
                                 static_cast<uint32_t>(reservat_pol), n_pols, a, indicadors, &env, false,
                                 pols_situats))
            return 1;
        if (TancaFitxerCapaSDE(&e.f_pol, nom_pol)) return 1;
    }
    if (es_3d)
    {
        TancaIEsborraFitxerTemporal(e.fz, e.nom_z);
        e.fz = nullptr;
        e.nom_z = nullptr;
    }

    // 28. The layer's metadata under the temporary name, then every file in its place.
    if (!DesaMetaDadesTemporalsSDE(capa, sist_ref, &e.T, pol ? METADADES_SDE_POLIGONS : METADADES_SDE_ARCS,
                                   pol ? arc_final.c_str() : nullptr, pol ? nom_pol : nom_arc))
        return 1;
    // The arcs and the polygons take their places together or not at all.
    const char *const families[] = {".arc", ".pol"};
    // The list starts with .arc because a line layer passes only the first name. The old layer
    // stays in place at least until this call.
    if (SubstitueixCapesPerTemporal(e.temporal, base, families, pol ? 2 : 1) != 0) return 1;
    e.substituida = true;
    // The metadata of a polygon layer's arcs is saved under the final name, so only after the
    // replacement. A result with only the warning bit is masked to 0 and is not a failure.
    if (pol && (DesaMetaDades(arc_final.c_str(), e.md, nullptr, nullptr, DESA_MD_NOMES_REL4) & ~DESA_MD_AVIS))
        return 1;
    if (e.neteja_estat) MostraEstatSDE(capa->hDlgEstat, capa->IdCtrlEstat, "");
    e.neteja_estat = false;
    return resultat;
}
} // namespace

int ImportaArcsPoligonsSDE(CAPA_SDE *capa, uint32_t es_3d, uint8_t poligons, const char *sist_ref,
                           uint8_t mante_identificadors, const ENVOLUPANT *finestra,
                           uint32_t nomes_estructura, uint8_t mante_amplada, uint8_t pregunta,
                           const SE_FILTER *filtre, CONDICIONS_SELECCIO *seleccio, TAULA_BD *taula,
                           uint32_t n_camps, const CAMP_LLISTA_SDE *llista)
{
    if (!capa) return ErrorIntern(__LINE__, MODUL);
    IMPORTACIO_ARCS e;
    const bool pol = poligons != 0;
    ARCS_SDE imp{.e = e,
                 .capa = capa,
                 .es_3d = es_3d,
                 .poligons = poligons,
                 .sist_ref = sist_ref,
                 .finestra = finestra,
                 .nomes_estructura = nomes_estructura,
                 .mante_amplada = mante_amplada,
                 .pregunta = pregunta,
                 .filtre = filtre,
                 .seleccio = seleccio,
                 .taula = taula,
                 .pol = pol,
                 .mante = pol && mante_identificadors != 0};
    // The order is fixed: the sizes decide the arrays and the reserved room, the tables need the
    // temporary names from ObreFitxers, and reading needs them all. A step that returns other than
    // 0, be it a failure or a refusal to overwrite, ends the import with that code.
    if (int r = imp.Mides(n_camps, llista); r != 0) return r;
    if (int r = imp.ReservaTaules(); r != 0) return r;
    if (int r = imp.ObreFitxers(); r != 0) return r;
    if (int r = imp.PreparaTaulesIMetaDades(); r != 0) return r;
    if (int r = imp.LlegeixFormes(); r != 0) return r;
    return imp.TancaCapa();
}
