/*
 * Puts attribute records into a layer's DBF table for new elements and rewrites those of existing
 * nodes. An append first makes the fields wide enough or the buffers long enough, then opens the
 * data, builds the record in a local vector, converts its text fields and writes it after the last
 * one. The record count is stored and the data closed once the records are in. Widening comes
 * before building because it can change the record length, and the local copy keeps the code page
 * conversion out of the caller's buffers.
 */
#include "edit/element_records.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "edit/edit_support.h"
#include "edit/topological_fields.h"
#include "general/message_boxes.h"
#include "vector/graphic_element_records.h"
#include "vector/topology_records.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// No 32-bit field count exceeds this value, so the bounds tests of PosaText, PosaEnter and
// PosaReal turn a write to such a field into nothing.
const uint32_t SENSE_CAMP = 0xFFFFFFFFu;

// Every topological field of the table, SENSE_CAMP when missing.
struct CAMPS_ELEMENT
{
    uint32_t nv = SENSE_CAMP, ni = SENSE_CAMP, nf = SENSE_CAMP, la = SENSE_CAMP, lae = SENSE_CAMP;
    uint32_t pnv = SENSE_CAMP, per = SENSE_CAMP, pere = SENSE_CAMP, area = SENSE_CAMP, areae = SENSE_CAMP,
             narcs = SENSE_CAMP, npolig = SENSE_CAMP;
};

// Copies without padding or terminator: a text shorter than the field leaves the field's remaining
// bytes as they were, and a longer one loses its tail.
void PosaText(const BASE_DADES_XP *bd, uint32_t camp, char *registre, const std::string &text)
{
    if (camp >= bd->ncamps || !registre) return;
    const CAMP_BD_XP &c = bd->Camp[camp];
    memcpy(registre + c.BytesAcumulats, text.data(), std::min<size_t>(text.size(), c.BytesPerCamp));
}

// The text of "%*" PRIu64 in the field's width, cut to the width as PosaText cuts it: digits
// placed straight (renumbering a table writes a cell or more in each of its rows).
void PosaEnter(const BASE_DADES_XP *bd, uint32_t camp, char *registre, uint64_t valor)
{
    if (camp >= bd->ncamps || !registre) return;
    const CAMP_BD_XP &c = bd->Camp[camp];
    // The largest 64-bit value, 18446744073709551615, has 20 digits.
    char xifres[20];
    const uint32_t n = XifresDesDeLaDarrera(valor, xifres);
    char *p = registre + c.BytesAcumulats;
    const uint32_t w = c.BytesPerCamp;
    // The digits come last first, so they are laid from the right edge: 305 in a width of 5
    // arrives as 5, 0, 3 and ends as two blanks and 305.
    if (n <= w)
    {
        memset(p, ' ', w - n);
        for (uint32_t k = 0; k < n; k++)
            p[w - 1 - k] = xifres[k];
    }
    else
        for (uint32_t k = 0; k < w; k++)
            p[k] = xifres[n - 1 - k];
}

void PosaReal(const BASE_DADES_XP *bd, uint32_t camp, char *registre, double valor)
{
    // Tested here as well as in PosaText because Camp[camp] is read to format the number.
    if (camp >= bd->ncamps) return;
    PosaText(bd, camp, registre, TextRealCampEdicio(bd->Camp[camp], valor));
}

// Character fields to the table's code page, then the record at the end of the table.
bool EscriuAlFinal(BASE_DADES_XP *bd, std::vector<char> &registre)
{
    const int pagina = DonaPaginaCodisBDXP(bd);
    // The conversion works in place, so `registre` has to be a private copy, as Registre makes it.
    for (uint32_t c = 0; c < bd->ncamps; c++)
        if (bd->Camp[c].TipusCamp == 'C')
            ConverteixValorInternADBF(registre.data() + bd->Camp[c].BytesAcumulats, bd->Camp[c].BytesPerCamp,
                                      pagina);
    if (EscriuRegistreDBF(bd, bd->nregistres, registre.data()) != 1) return false;
    // Raised only after a successful write, as the count is also the position of the next record.
    // Storing it in the file is left to the caller.
    bd->nregistres++;
    return true;
}

// A copy of a caller's buffer of the table's record length, or blanks. False after message 264.
bool Registre(const BASE_DADES_XP *bd, const char *font, std::vector<char> &r)
{
    try
    {
        // The vector is reused from record to record; assigning blanks first clears what the
        // previous one left.
        r.assign(bd->BytesPerRegistre, ' ');
    }
    catch (...)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    // `font` must hold at least BytesPerRegistre bytes, counted after any widening.
    if (font) memcpy(r.data(), font, bd->BytesPerRegistre);
    return true;
}
} // namespace

void PosaEnterRegistre(const BASE_DADES_XP *bd, uint32_t camp, char *registre, uint64_t valor)
{
    PosaEnter(bd, camp, registre, valor);
}

// `camp` must be below the field count and `registre` not null; unlike the writing functions, this
// one tests neither.
uint32_t LlegeixEnterRegistre(const BASE_DADES_XP *bd, uint32_t camp, const char *registre)
{
    const CAMP_BD_XP &c = bd->Camp[camp];
    const char *p = registre + c.BytesAcumulats, *fi = p + c.BytesPerCamp;
    while (p < fi && *p == ' ')
        p++;
    if (p < fi && *p >= '0' && *p <= '9')
    {
        uint64_t v = 0;
        // Stops as soon as the value passes 32 bits, so the 64-bit sum cannot overflow. 4294967295
        // is returned directly; 4294967296 leaves the loop too large and goes on to strtoul.
        for (; p < fi && *p >= '0' && *p <= '9' && v <= 0xFFFFFFFFull; p++)
            v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v <= 0xFFFFFFFFull) return static_cast<uint32_t>(v);
    }
    // A field has no terminator and the next one follows at once, so its bytes are copied to keep
    // strtoul inside it. A blank field gives 0.
    std::string s(registre + c.BytesAcumulats, c.BytesPerCamp);
    return static_cast<uint32_t>(strtoul(s.c_str(), nullptr, 10));
}

void PosaRealRegistre(const BASE_DADES_XP *bd, uint32_t camp, char *registre, double valor)
{
    PosaReal(bd, camp, registre, valor);
}

int AjustaMidaRegistres(const BASE_DADES_XP *bd, uint32_t n, char **registres)
{
    if (!bd || !registres || n == 0) return 1;
    // Turns the callee's 0 for success into 1; callers must compare with 1, not with 0 as for the
    // appending functions.
    return RedimensionaLlistaBuffers(registres, n, bd->BytesPerRegistre) == 0 ? 1 : 0;
}

int AfegeixRegistresElement(const char *cami, TAULA_BD *taula, uint32_t n, char **registres, bool ellipsoidal,
                            uint32_t element, const REGISTRE_ARC *arc, const REGISTRE_POLIGON *poligon,
                            double long_e, double area_e, uint32_t n_vertexs_poligon,
                            CAMPS_AMPLIATS *ampliats, int mode)
{
    TAULA_EDICIO t(cami, nullptr, taula);
    BASE_DADES_XP *bd = t.bd();
    if (!bd) return 1;
    if (bd->IdGrafic >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return 1;
    }
    // With no `ampliats` a zeroed local takes its place and needs no null tests later; in mode 0
    // no flag is then set, so nothing is widened.
    CAMPS_AMPLIATS cap{};
    CAMPS_AMPLIATS *a = ampliats ? ampliats : &cap;
    CAMPS_ELEMENT c;
    bool camps_arc, camps_pol;
    if (mode == 0)
    {
        // Widening looks the topological fields up only when a flag asks for one; otherwise their
        // indexes stay SENSE_CAMP and the loop below skips them.
        camps_arc = a->node_ini || a->node_fi || a->n_vertexs_arc;
        camps_pol = a->n_vertexs_poligon || a->n_arcs || a->n_polig;
    }
    else
    {
        camps_arc = arc != nullptr;
        // An arc takes precedence when both records are given.
        camps_pol = !arc && poligon != nullptr;
    }
    // Without `ellipsoidal` the index of the ellipsoidal field is not requested and stays
    // SENSE_CAMP, so the later PosaReal for it writes nothing.
    if (camps_arc &&
        DonaCampsTopologicsArc(t.handle(), &c.nv, &c.ni, &c.nf, &c.la, ellipsoidal ? &c.lae : nullptr) != 0)
        return 1;
    if (camps_pol &&
        DonaCampsTopologicsPoligon(t.handle(), &c.pnv, &c.per, ellipsoidal ? &c.pere : nullptr, &c.area,
                                   ellipsoidal ? &c.areae : nullptr, &c.narcs, &c.npolig) != 0)
        return 1;

    // The values each field takes. The fields are widened before the data file is opened: a
    // widening rewrites the table.
    const uint64_t id = element ? element - 1ull : 0;
    struct VALOR
    {
        uint32_t camp;
        uint64_t valor;
        // In mode 0 the flag is both request and answer; when appending, it serves only to
        // recognise the graphic id by its address.
        uint32_t *flag;
    };
    std::vector<VALOR> valors;
    if (mode == 0)
    {
        // Widening only: the flagged fields, with the values of the element given.
        valors.push_back({bd->IdGrafic, id, &a->id_grafic});
        if (arc)
        {
            valors.push_back({c.ni, arc->node_ini, &a->node_ini});
            valors.push_back({c.nf, arc->node_fi, &a->node_fi});
            valors.push_back({c.nv, arc->n_vertexs, &a->n_vertexs_arc});
        }
        if (poligon)
        {
            valors.push_back({c.pnv, n_vertexs_poligon, &a->n_vertexs_poligon});
            valors.push_back({c.narcs, poligon->n_arcs, &a->n_arcs});
            valors.push_back({c.npolig, poligon->n_anells_exteriors, &a->n_polig});
        }
        for (const VALOR &v : valors)
        {
            if (!*v.flag) continue;
            bool eixamplat = false;
            // The buffers go along with the widening so that they keep to the table's record
            // length. A failure returns at once, with the later flags still as requests.
            if (!AsseguraAmpladaCamp(bd, v.camp, v.valor, n, registres, &eixamplat, 0)) return 1;
            *v.flag = eixamplat ? 1 : 0;
        }
        return 0;
    }
    // Fills the flag slot of fields whose widening is not reported; the loop below compares the
    // pointer without reading through it.
    uint32_t nul = 0;
    valors.push_back({bd->IdGrafic, id, &a->id_grafic});
    if (arc)
    {
        valors.push_back({c.ni, arc->node_ini, &nul});
        valors.push_back({c.nf, arc->node_fi, &nul});
        valors.push_back({c.nv, arc->n_vertexs, &nul});
    }
    else if (poligon)
    {
        valors.push_back({c.pnv, n_vertexs_poligon, &nul});
        valors.push_back({c.narcs, poligon->n_arcs, &nul});
        valors.push_back({c.npolig, poligon->n_anells_exteriors, &nul});
    }
    const uint32_t n_buffers = registres ? n : 0;
    for (const VALOR &v : valors)
    {
        bool eixamplat = false;
        if (!AsseguraAmpladaCamp(bd, v.camp, v.valor, n_buffers, registres, &eixamplat, 1)) return 1;
        if (v.flag == &a->id_grafic) a->id_grafic = eixamplat ? 1 : 0;
    }
    if (!t.ObreDades()) return 1;

    // The records, at the end.
    std::vector<char> r;
    // Without buffers `n` is ignored and one record is made.
    for (uint32_t k = 0; k < (registres ? n : 1); k++)
    {
        if (!Registre(bd, registres ? registres[k] : nullptr, r)) return 1;
        // Buffers given by the caller must already carry the id and the topological counts; here
        // they get just the measures.
        if (!registres)
            for (const VALOR &v : valors)
                PosaEnter(bd, v.camp, r.data(), v.valor);
        if (arc)
        {
            PosaReal(bd, c.la, r.data(), arc->longitud);
            PosaReal(bd, c.lae, r.data(), long_e);
        }
        else if (poligon)
        {
            PosaReal(bd, c.per, r.data(), poligon->perimetre);
            PosaReal(bd, c.pere, r.data(), long_e);
            PosaReal(bd, c.area, r.data(), poligon->area);
            PosaReal(bd, c.areae, r.data(), area_e);
        }
        if (!EscriuAlFinal(bd, r)) return 1;
    }
    // Stored once, after the last record; a return from inside the loop does not reach this call.
    if (EscriuNRegistresDBF(bd) != 1) return 1;
    // Closed explicitly so that a failing close reaches the result.
    return t.TancaDades() == 0 ? 0 : 1;
}

int AfegeixRegistresTaula(const char *cami, TAULA_BD *taula, uint32_t n, char **registres, bool escriu)
{
    if (n == 0 || !registres) return 0;
    TAULA_EDICIO t(cami, nullptr, taula);
    BASE_DADES_XP *bd = t.bd();
    if (!bd) return 1;
    // Must precede the copying: Registre reads a full record length from each buffer, and a
    // shorter one would be read past its end.
    if (AjustaMidaRegistres(bd, n, registres) != 1) return 1;
    if (!escriu) return 0;
    if (!t.ObreDades()) return 1;
    std::vector<char> r;
    for (uint32_t k = 0; k < n; k++)
        if (!Registre(bd, registres[k], r) || !EscriuAlFinal(bd, r)) return 1;
    if (EscriuNRegistresDBF(bd) != 1) return 1;
    return t.TancaDades() == 0 ? 0 : 1;
}

namespace
{
// The node table's fields of arc count (`an`) and type (`tn`) found and made wide enough for the
// values (the graphic id too with `amb_id`), then its data opened. False on failure.
bool PreparaCampsNode(TAULA_EDICIO &t, bool amb_id, uint32_t node, uint32_t n_arcs, uint8_t tipus,
                      uint32_t *an, uint32_t *tn)
{
    BASE_DADES_XP *bd = t.bd();
    // The indexes found here go back through `an` and `tn`, for the caller to write with after the
    // widening.
    if (!bd || DonaCampsTopologicsNode(t.handle(), an, tn) != 0) return false;
    // An update passes `amb_id` false because it searches for the id and does not write it. No
    // buffers are handed over, as the record is built later.
    if ((amb_id && !AsseguraAmpladaCamp(bd, bd->IdGrafic, node, 0, nullptr, nullptr, 0)) ||
        !AsseguraAmpladaCamp(bd, *an, n_arcs, 0, nullptr, nullptr, 0) ||
        !AsseguraAmpladaCamp(bd, *tn, tipus, 0, nullptr, nullptr, 0))
        return false;
    return t.ObreDades();
}
} // namespace

int AfegeixRegistreNodeTaula(TAULA_BD *taula, uint32_t node, uint32_t n_arcs, uint8_t tipus)
{
    TAULA_EDICIO t(nullptr, nullptr, taula);
    uint32_t an = 0, tn = 0;
    if (!PreparaCampsNode(t, true, node, n_arcs, tipus, &an, &tn)) return 1;
    BASE_DADES_XP *bd = t.bd();
    std::vector<char> r;
    if (!Registre(bd, nullptr, r)) return 1;
    // `node` is the id itself, not one more than it as `element` is in AfegeixRegistresElement.
    // Fields other than these three stay blank.
    PosaEnter(bd, bd->IdGrafic, r.data(), node);
    PosaEnter(bd, an, r.data(), n_arcs);
    PosaEnter(bd, tn, r.data(), tipus);
    if (!EscriuAlFinal(bd, r) || EscriuNRegistresDBF(bd) != 1) return 1;
    return t.TancaDades() == 0 ? 0 : 1;
}

int ActualitzaRegistresNodeTaula(TAULA_BD *taula, uint32_t node, uint32_t n_arcs, uint8_t tipus)
{
    TAULA_EDICIO t(nullptr, nullptr, taula);
    uint32_t an = 0, tn = 0;
    if (!PreparaCampsNode(t, false, node, n_arcs, tipus, &an, &tn)) return 1;
    BASE_DADES_XP *bd = t.bd();
    uint32_t primer = 0, n = 0;
    // The node's records form one consecutive run: `primer` 12 and `n` 3 mean records 12, 13 and
    // 14. A run of zero writes nothing and still succeeds.
    if (CercaRegistresElement(bd, node, &primer, &n) != 0) return 1;
    // Cells are rewritten in place, so the record count does not change. A failure midway leaves
    // the earlier records updated.
    for (uint32_t k = 0; k < n; k++)
        if (EscriuEnterCellaEdicio(bd, an, primer + k, n_arcs) != 0 ||
            EscriuEnterCellaEdicio(bd, tn, primer + k, tipus) != 0)
            return 1;
    return t.TancaDades() == 0 ? 0 : 1;
}
