/*
 * Finds a layer's DBF table and its topological fields, and writes numbers into cells as text of
 * the exact field width. CercaCamps reports a missing field as index ncamps, which the cell
 * writers accept and skip, so callers need no test of their own. An element's records are found by
 * binary search on the graphic identifier, so they must be stored in that order and adjacent.
 * TAULA_EDICIO ties this together: it obtains the table, opens its data when needed and closes
 * only what it opened.
 */
#include "edit/topological_fields.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_field_values.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "edit/edit_support.h"
#include "general/byte_moves.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/sorted_record_search.h"
#include "general/sorting.h"
#include "odbc/table_kind_wrappers.h"
#include "odbc/table_handle.h"
#include "rel/rel_names.h"
#include "rel/rel_table_open.h"
#include "vector/graphic_element_records.h"
#include "vector/topology_records.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

// A table passed in is only wrapped in `taula`. Otherwise the main table named by the layer's REL
// file is opened into `taula`, which the caller must release after a non-null result; a table of
// another kind is released here.
BASE_DADES_XP *DonaTaulaDBFCapa(const char *cami, BASE_DADES_XP *bd, TAULA_BD *taula)
{
    if (!taula) return nullptr;
    if (bd)
    {
        InicialitzaTaulaBD(taula, TAULA_BD_DBF, bd, RELACIO_1_1);
        return bd;
    }
    InicialitzaTaulaBD(taula, TAULA_BD_BUIDA, nullptr, RELACIO_1_1);
    const char *rel = DonaNomFitxerRel(cami, nullptr, true);
    if (!rel || !*rel) return nullptr;
    char absolut[MIDA_CAMI];
    DonaCamiAbsolut(absolut, rel);
    if (ObreTaulaDeREL(absolut, taula, nullptr, 0) != 0) return nullptr;
    if (taula->tipus != TAULA_BD_DBF || !taula->taula)
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        AlliberaTaulaBD(taula);
        return nullptr;
    }
    return static_cast<BASE_DADES_XP *>(taula->taula);
}

namespace
{
struct CAMP_CERCAT
{
    uint32_t *index;
    uint8_t tipus;
    const char *nom;
};

// Looks for each field by its topological type first and by name only if that fails. A field found
// neither way gets index ncamps and is not an error; only a missing graphic identifier field
// returns 1. Null outputs are skipped.
int CercaCamps(const TAULA_BD *taula, const CAMP_CERCAT *camps, size_t n)
{
    const BASE_DADES_XP *bd =
        taula && taula->tipus == TAULA_BD_DBF ? static_cast<const BASE_DADES_XP *>(taula->taula) : nullptr;
    if (!bd || bd->IdGrafic >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return 1;
    }
    for (size_t i = 0; i < n; i++)
    {
        if (!camps[i].index) continue;
        int32_t f = CercaCampPerTipusGeoTopo(camps[i].tipus, bd, taula);
        if (f < 0 || static_cast<uint32_t>(f) >= bd->ncamps)
        {
            uint32_t g = DonaIndexCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, camps[i].nom);
            *camps[i].index = g < bd->ncamps ? g : bd->ncamps;
        }
        else
            *camps[i].index = static_cast<uint32_t>(f);
    }
    return 0;
}
} // namespace

int DonaCampsTopologicsArc(const TAULA_BD *taula, uint32_t *n_vertexs, uint32_t *node_ini, uint32_t *node_fi,
                           uint32_t *long_arc, uint32_t *long_arce)
{
    const CAMP_CERCAT c[] = {{n_vertexs, GEOTOPO_N_VERTEXS, "N_VERTEXS"},
                             {node_ini, GEOTOPO_NODE_INI, "NODE_INI"},
                             {node_fi, GEOTOPO_NODE_FI, "NODE_FI"},
                             {long_arc, GEOTOPO_LONG_ARC, "LONG_ARC"},
                             {long_arce, GEOTOPO_LONG_ARCE, "LONG_ARCE"}};
    return CercaCamps(taula, c, sizeof c / sizeof c[0]);
}

int DonaCampsTopologicsPoligon(const TAULA_BD *taula, uint32_t *n_vertexs, uint32_t *perimetre,
                               uint32_t *perimetree, uint32_t *area, uint32_t *areae, uint32_t *n_arcs,
                               uint32_t *n_polig)
{
    const CAMP_CERCAT c[] = {{n_vertexs, GEOTOPO_N_VERTEXS, "N_VERTEXS"},
                             {perimetre, GEOTOPO_PERIMETRE, "PERIMETRE"},
                             {perimetree, GEOTOPO_PERIMETREE, "PERIMETREE"},
                             {area, GEOTOPO_AREA, "AREA"},
                             {areae, GEOTOPO_AREAE, "AREAE"},
                             {n_arcs, GEOTOPO_N_ARCS, "N_ARCS"},
                             {n_polig, GEOTOPO_N_POLIG, "N_POLIG"}};
    return CercaCamps(taula, c, sizeof c / sizeof c[0]);
}

int DonaCampsTopologicsNode(const TAULA_BD *taula, uint32_t *arcs_a_nod, uint32_t *tipus_node)
{
    const CAMP_CERCAT c[] = {{arcs_a_nod, GEOTOPO_ARCS_A_NOD, "ARCS_A_NOD"},
                             {tipus_node, GEOTOPO_TIPUS_NODE, "TIPUS_NODE"}};
    return CercaCamps(taula, c, sizeof c / sizeof c[0]);
}

namespace
{
int EscriuTextCella(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, const std::string &text)
{
    if (text.size() != bd->Camp[camp].BytesPerCamp)
    {
        ErrorIntern(__LINE__, "GiraArc");
        return 1;
    }
    std::string valor = text;
    return EscriuCellaDBF(bd, camp, registre, valor.data(), 1) == 1 ? 0 : 1;
}
} // namespace

int EscriuEnterCellaEdicio(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, uint64_t valor)
{
    if (!bd || camp >= bd->ncamps) return 0;
    int w = static_cast<int>(bd->Camp[camp].BytesPerCamp);
    char text[64];
    int n = snprintf(text, sizeof text, "%*" PRIu64, w, valor);
    // Numbers are right-aligned: 42 in a field of 6 becomes four blanks and 42. When 123 meets a
    // field of 2, a text one character too long is passed on purpose, so that EscriuTextCella
    // reports the mismatch and a cut number is never stored.
    if (n < 0 || n != w)
        return EscriuTextCella(bd, camp, registre, std::string(static_cast<size_t>(w) + 1, ' '));
    return EscriuTextCella(bd, camp, registre, text);
}

std::string TextRealCampEdicio(const CAMP_BD_XP &c, double valor)
{
    int w = static_cast<int>(c.BytesPerCamp);
    // The extra 400 characters leave room for the largest double, which has 309 digits before the
    // decimal point.
    std::string text(static_cast<size_t>(w) + 400, '\0');
    int n = snprintf(text.data(), text.size(), "%*.*f", w, static_cast<int>(c.decimals), valor);
    // A length too wide for the field: fewer decimals, as long as the whole part fits.
    for (int d = c.decimals; n > w && d > 0;)
        n = snprintf(text.data(), text.size(), "%*.*f", w, --d, valor);
    if (n < 0 || n > w) text.assign(static_cast<size_t>(w), '*');
    text.resize(static_cast<size_t>(w));
    return text;
}

int EscriuRealCellaEdicio(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, double valor)
{
    if (!bd || camp >= bd->ncamps) return 0;
    return EscriuTextCella(bd, camp, registre, TextRealCampEdicio(bd->Camp[camp], valor));
}

// Gives the digits last one first, without a terminator: 305 yields 5, 0, 3 and returns 3. The
// loop runs at least once, so 0 yields one digit, and 20 places hold the largest 64-bit value.
uint32_t XifresDesDeLaDarrera(uint64_t valor, char xifres[20])
{
    uint32_t n = 0;
    do
    {
        xifres[n++] = static_cast<char>('0' + valor % 10);
        valor /= 10;
    } while (valor);
    return n;
}

// Builds the identifier exactly as its cell holds it, padded with blanks on the left, because the
// search compares text. False when the number is wider than the field or the buffer is too small.
bool ClauIdGrafic(const BASE_DADES_XP *bd, uint32_t element, char *clau, uint32_t mida)
{
    if (!bd || bd->IdGrafic >= bd->ncamps) return false;
    uint32_t w = bd->Camp[bd->IdGrafic].BytesPerCamp;
    if (w + 1 > mida) return false;
    int n = snprintf(clau, mida, "%*" PRIu32, static_cast<int>(w), element);
    return n == static_cast<int>(w);
}

uint32_t IdGraficRegistre(const BASE_DADES_XP *bd, const uint8_t *registre)
{
    const CAMP_BD_XP &c = bd->Camp[bd->IdGrafic];
    // The cell has no terminator, so it is copied out first; otherwise strtoul could read on into
    // the next field's digits.
    std::string s(reinterpret_cast<const char *>(registre) + c.BytesAcumulats, c.BytesPerCamp);
    return static_cast<uint32_t>(strtoul(s.c_str(), nullptr, 10));
}

int CercaRegistresElement(BASE_DADES_XP *bd, uint32_t element, uint32_t *primer, uint32_t *n)
{
    *primer = 0;
    *n = 0;
    char clau[64];
    if (bd->nregistres == 0 || !ClauIdGrafic(bd, element, clau, sizeof clau)) return 0;
    const CAMP_BD_XP &c = bd->Camp[bd->IdGrafic];
    // The search starts from the record whose number equals the element's, held within the table:
    // element 500 among 300 records gives 299.
    uint32_t pista = element < bd->nregistres - 1 ? element : bd->nregistres - 1;
    uint32_t iguals = 0;
    OblidaLecturaStreamBDXP(bd);
    int32_t r =
        CercaBinariaFitxer(clau, bd->pf, bd->OffsetPrimerRegistre, bd->nregistres, bd->BytesPerRegistre,
                           c.BytesPerCamp, c.BytesAcumulats, ComparaCadenes, pista, &iguals);
    // Not found is a success with *n left at 0; a negative result with a stream error or a
    // non-zero count is a failure.
    if (r < 0)
    {
        if (iguals == 0 && !ferror(bd->pf)) return 0;
        return 1;
    }
    *primer = static_cast<uint32_t>(r);
    *n = iguals;
    return 0;
}

int InsereixRegistresArc(BASE_DADES_XP *bd, char ***registres, uint32_t *n, uint32_t *p, uint32_t g,
                         const REGISTRE_ARC *arc, uint32_t i_n_vertexs, uint32_t i_node_ini,
                         uint32_t i_long_arc, uint32_t i_long_arce, double long_e)
{
    if (!n || *n == 0) return 0;
    uint64_t L = bd->BytesPerRegistre, H = bd->OffsetPrimerRegistre;
    int r = 0;
    // The tail from record *p moves down by *n records to make room. With H 100, L 20, *p 3 and *n
    // 2 it goes from byte 160 to byte 200. The size is checked first because the offsets are
    // passed as signed 32-bit values.
    if (H + (static_cast<uint64_t>(bd->nregistres) + *n) * L + 1 > INT32_MAX)
    {
        MostraErrorMissatge(msg_general::Fitxer_tamany_superior_2_gb_no_suportat);
        r = 1;
    }
    else if (MouCuaFitxer(bd->pf, static_cast<int32_t>(H + (*p + static_cast<uint64_t>(*n)) * L),
                          static_cast<int32_t>(H + *p * L), bd->NomFitxer) != 0)
        r = 1;
    else
        bd->nregistres += *n; // the room is there, written or not
    OblidaLecturaStreamBDXP(bd);
    for (uint32_t i = 0; r == 0 && i < *n; i++, (*p)++)
    {
        // The whole record is written first and its own cells afterwards; the other way round the
        // saved copy would overwrite them.
        if (EscriuRegistreDBF(bd, *p, (*registres)[i]) != 1 ||
            EscriuEnterCellaEdicio(bd, bd->IdGrafic, *p, g) != 0 ||
            EscriuEnterCellaEdicio(bd, i_n_vertexs, *p, arc->n_vertexs) != 0 ||
            EscriuEnterCellaEdicio(bd, i_node_ini, *p, arc->node_ini) != 0 ||
            EscriuRealCellaEdicio(bd, i_long_arc, *p, arc->longitud) != 0 ||
            EscriuRealCellaEdicio(bd, i_long_arce, *p, long_e) != 0)
            r = 1;
    }
    // The buffers are released after a failure too, so the caller must not use them again.
    AlliberaLlistaBuffers(n, registres);
    return r;
}

TAULA_EDICIO::TAULA_EDICIO(const char *cami, BASE_DADES_XP *bd, TAULA_BD *handle)
{
    if (handle && handle->tipus == TAULA_BD_DBF && handle->taula)
    {
        handle_ = handle;
        bd_ = static_cast<BASE_DADES_XP *>(handle->taula);
    }
    else
    {
        bd_ = DonaTaulaDBFCapa(cami, bd, &propia_);
        handle_ = &propia_;
        // A table handed in is the caller's, the handle only borrows it.
        propia_oberta_ = bd_ != nullptr && !bd;
    }
}

TAULA_EDICIO::~TAULA_EDICIO()
{
    // The data are closed first because bd_ may belong to propia_, which the next line releases.
    TancaDades();
    if (propia_oberta_) AlliberaTaulaBD(&propia_);
}

bool TAULA_EDICIO::EscriuEnterElement(uint32_t element, uint32_t camp, uint32_t valor)
{
    // The field's width is seen to before the data are opened and searched, as a value too wide
    // would make the cell write fail. An element without records counts as success.
    if (!bd_ || !AsseguraAmpladaCamp(bd_, camp, valor, 0, nullptr, nullptr, 0) || !ObreDades()) return false;
    uint32_t primer = 0, n = 0;
    if (CercaRegistresElement(bd_, element, &primer, &n) != 0) return false;
    for (uint32_t r = primer; r < primer + n; r++)
        if (EscriuEnterCellaEdicio(bd_, camp, r, valor) != 0) return false;
    return TancaDades() == 0;
}

bool TAULA_EDICIO::ObreDadesAmbIdGrafic()
{
    if (!bd_) return false;
    if (bd_->IdGrafic >= bd_->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return false;
    }
    return ObreDades();
}

bool TAULA_EDICIO::ObreDades()
{
    if (!bd_) return false;
    if (EsFitxerBDXPObert(bd_))
    {
        // A stream that is already open is used as it is and obert_ is not set for it, so
        // TancaDades leaves it open for whoever opened it.
        if (bd_->ModeAcces == 0 && bd_->pf) return true;
        // A memory-buffered file cannot have its tail moved: reopened as a stream.
        TancaFitxerBDXP(bd_, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    }
    bd_->ModeAcces = 0;
    return ObrePerActualitzar(bd_, &obert_);
}

int TAULA_EDICIO::TancaDades()
{
    // The mark is cleared before closing, so a second call, such as the destructor's after
    // EscriuEnterElement, does nothing and returns 0.
    if (!obert_ || !bd_) return 0;
    obert_ = false;
    return TancaSiObertAqui(bd_, true) ? 0 : 1;
}
