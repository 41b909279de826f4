/*
 * Joins two DBF tables into a new one by matching key fields. The keys of the second table go into
 * an in-memory index sorted by key; the main table is then read record by record, its key is
 * looked up there, and an output record is written per match, or one with blanks when unmatched
 * records are kept. Sort and search share the key layout in g_claus, which must be set before
 * comparing and allows one join at a time. The output is built in a temporary file that takes the
 * final name once complete and closed.
 */
#include "dbf/dbf_join.h"

#include "dbf/dbf_call_table.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "general/byte_moves.h"
#include "general/charsets.h"
#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/memory_file.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "tesaurus";

// How a key is stored in an index entry: text as the field's bytes plus a closing zero, numbers as
// a double, so that "5" and "5.0" in differently formatted fields compare equal.
enum TIPUS_SLOT : uint8_t
{
    SLOT_TEXT,
    SLOT_DOUBLE
};

// Key layout of the running join, read by the comparison while sorting and searching.
struct ESTAT_CLAUS_JOIN
{
    uint32_t n_claus;
    const uint32_t *offsets;    // n_claus + 1 running sums; the last is where the record number goes
    const uint8_t *comparadors; // TIPUS_SLOT per key
};
// Points into the arrays owned by the running JOIN. It is global because the comparison function
// has no parameter through which to receive the layout.
ESTAT_CLAUS_JOIN g_claus = {0, nullptr, nullptr};

// A field's text read as a number; blanks, other texts and "nan" are no number.
bool LlegeixNumero(const char *valor, uint32_t amplada, std::string *text, double *x)
{
    // Field values carry no terminating zero, so strtod needs a bounded copy. The caller supplies
    // the string to reuse its storage from one record to the next.
    text->assign(valor, amplada);
    char *fi = nullptr;
    *x = strtod(text->c_str(), &fi);
    // A numeric beginning is enough: "12 x" reads as 12. NaN is refused because it compares
    // neither less nor greater than anything and would count as equal to every key.
    return fi != text->c_str() && !std::isnan(*x);
}

// Conversion of the second table's texts to the main table's character set.
typedef void (*CONVERSIO_TEXT)(char *text, uint32_t n);

void ConverteixANSIaOEM(char *text, uint32_t n)
{
    ConverteixTextANSIaOEMN(text, n);
}

void ConverteixOEMaANSI(char *text, uint32_t n)
{
    ConverteixOEMaANSIN(text, n);
}

// Code page used to choose the conversion. A zero driver byte takes the configured default; a byte
// that is neither OEM nor ANSI gives 0, which later means no conversion.
int PaginaCodisJoin(uint8_t driver)
{
    if (EsDriverIdiomaOEM(driver)) return PAGINA_CODIS_OEM;
    if (EsDriverIdiomaANSI(driver)) return PAGINA_CODIS_ANSI;
    if (driver == 0) return DonaPaginaCodisDBFPerDefecte();
    return 0;
}

// Returns null when texts can be copied unchanged: same driver byte, same code page, or a page
// that is not known on one side. Otherwise the direction is from the second table to the main one,
// whose character set the output takes.
CONVERSIO_TEXT TriaConversio(const BASE_DADES_XP *p, const BASE_DADES_XP *s)
{
    if (p->JocCaracters == s->JocCaracters) return nullptr;
    int pp = PaginaCodisJoin(p->JocCaracters), ps = PaginaCodisJoin(s->JocCaracters);
    if (pp == PAGINA_CODIS_OEM && ps == PAGINA_CODIS_ANSI) return ConverteixANSIaOEM;
    if (pp == PAGINA_CODIS_ANSI && ps == PAGINA_CODIS_OEM) return ConverteixOEMaANSI;
    return nullptr;
}

// Everything the join holds, released in one place.
struct JOIN
{
    BASE_DADES_XP *p = nullptr;
    BASE_DADES_XP *s = nullptr;
    BASE_DADES_XP *o = nullptr;
    // n_claus + 1 offsets, allocated with comparadors by PreparaClaus. g_claus refers to both, so
    // they must outlive any comparison.
    uint32_t *offsets = nullptr;
    uint8_t *comparadors = nullptr;
    // n_index entries of mida_entrada bytes each, in key order. Stays null when the second table
    // has no records.
    uint8_t *index = nullptr;
    size_t n_index = 0;
    size_t mida_entrada = 0;
    CONVERSIO_TEXT conversio = nullptr;
    char nom_sortida[MIDA_CAMI] = "";
    std::string nom_temporal; // the new table beside the output, which it replaces when complete

    // On failure: everything released, the unfinished output removed.
    uint32_t Falla()
    {
        // The tables are closed before the temporary file is discarded, since some platforms
        // refuse to delete an open file. Pointers are cleared so that a second call releases
        // nothing twice, and the result 0 lets callers write "return j.Falla()".
        AlliberaRecursosJoin(p, s, o, offsets, comparadors);
        p = s = o = nullptr;
        offsets = nullptr;
        comparadors = nullptr;
        free(index);
        index = nullptr;
        DescartaFitxerTemporal(nom_temporal.c_str());
        nom_temporal.clear();
        return 0;
    }
};

// The name as the table opener completes it: extension replaced by ".dbf".
void NomTaula(char *desti, const char *nom)
{
    // The four bytes held back from the limit leave room for the ".dbf" appended next.
    CopiaCamiSenseExtensio(desti, MIDA_CAMI - 4, nom);
    strcat(desti, ".dbf");
}

// Reports its own error. A result of 0 from the comparison means different files and 2 means lack
// of memory; other values are taken as the same file.
bool NomsDiferents(const char *a, const char *nom_a, const char *b, const char *nom_b)
{
    uint8_t r = EsMateixFitxer(a, b, false, nullptr);
    if (r == 0) return true;
    if (r == 2)
        MostraErrorMissatge(msg_general::No_mem);
    else
        MostraErrorMissatge(msg_general::Taules_no_poden_ser_iguals, nom_a, nom_b);
    return false;
}

// Step 1: three different files, compared by the names that will be opened and written.
bool ComprovaNoms(JOIN *j, const char *principal, const char *secundaria, const char *sortida)
{
    // Runs before anything is opened. An output equal to an input would replace that input at the
    // end of the join, so all three pairs are compared, stopping at the first clash.
    char np[MIDA_CAMI], ns[MIDA_CAMI];
    NomTaula(np, principal);
    NomTaula(ns, secundaria);
    CopiaCadenaLimitada(j->nom_sortida, sortida, MIDA_CAMI - 4);
    AfegeixExtensioSiCal(j->nom_sortida, "dbf");
    return NomsDiferents(np, principal, ns, secundaria) &&
           NomsDiferents(np, principal, j->nom_sortida, sortida) &&
           NomsDiferents(ns, secundaria, j->nom_sortida, sortida);
}

// A field index whose bytes lie inside the table's records (a damaged header may say otherwise).
bool CampDinsRegistre(const BASE_DADES_XP *bd, uint32_t camp)
{
    if (camp >= bd->ncamps) return false;
    const CAMP_BD_XP &c = bd->Camp[camp];
    // Added in 64 bits so that huge values from a header cannot wrap round and pass the test.
    return static_cast<uint64_t>(c.BytesAcumulats) + c.BytesPerCamp <= bd->BytesPerRegistre;
}

bool EsTipusClau(char t)
{
    return t == 'C' || t == 'D' || t == 'L' || t == 'N';
}

// Step 3. Indices that would reach outside a record or leave an output position unnamed are
// refused whatever the flags; the rest only when asked.
bool ComprovaArguments(const JOIN &j, uint32_t n_claus, const uint32_t *cp, const uint32_t *cs, uint32_t np,
                       uint32_t ns, const uint32_t *parells, bool comprova)
{
    const BASE_DADES_XP *p = j.p, *s = j.s;
    if (comprova && (p->nregistres == 0 || s->nregistres == 0))
    {
        MostraErrorMissatge(msg_general::No_hi_ha_registres);
        return false;
    }
    if (n_claus > 0 && (!cp || !cs))
    {
        MostraErrorFormat("%s (%s).", DonaTextMissatge(msg_general::Punter_invalid).c_str(),
                          "JoinFisicDBFIRP");
        return false;
    }
    // Done even without the checks asked for, because key building later copies bytes at these
    // field positions without testing them again.
    for (uint32_t k = 0; k < n_claus; k++)
        if (!CampDinsRegistre(p, cp[k]) || !CampDinsRegistre(s, cs[k]))
        {
            MostraErrorMissatge(msg_general::Camp_clau_erroni);
            return false;
        }
    if (comprova)
    {
        // With the checks on, both fields of a key must agree in type, width and decimals. With
        // them off they may differ, and ConstrueixClau adapts the main value to the second table's
        // slot.
        for (uint32_t k = 0; k < n_claus; k++)
        {
            char t = p->Camp[cp[k]].TipusCamp;
            if (!EsTipusClau(t))
            {
                MostraErrorMissatge(msg_general::Tipus_camp_no_suportat, t);
                return false;
            }
        }
        for (uint32_t k = 0; k < n_claus; k++)
        {
            const CAMP_BD_XP &a = p->Camp[cp[k]], &b = s->Camp[cs[k]];
            if (a.TipusCamp != b.TipusCamp || a.BytesPerCamp != b.BytesPerCamp || a.decimals != b.decimals)
            {
                MostraErrorMissatge(msg_general::Camps_clau_join_diferents);
                return false;
            }
        }
        // Different versions are only announced; the join goes on and the output takes the main
        // table's version.
        if (p->versio != s->versio) MostraInformacioMissatge(msg_general::Versio_dBase_diferent);
    }
    // Summed in 64 bits, and bounded before the 32-bit sums made later from the same two counts.
    const uint64_t total = static_cast<uint64_t>(np) + ns;
    if (total > MAX_CAMPS_JOIN_DBF)
    {
        MostraErrorMissatge(msg_general::Massa_camps_join);
        return false;
    }
    if (comprova && total == 0)
    {
        MostraErrorMissatge(msg_general::No_camps_join);
        return false;
    }
    if (total > 0 && !parells)
    {
        MostraErrorFormat("%s (%s).", DonaTextMissatge(msg_general::Punter_invalid).c_str(),
                          "JoinFisicDBFIRP");
        return false;
    }
    // One mark per output position. As there are exactly total pairs, each with a destination
    // below total and none repeated, every position ends up filled once.
    std::vector<bool> ocupat;
    try
    {
        ocupat.assign(total, false);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    for (uint64_t i = 0; i < total; i++)
    {
        const BASE_DADES_XP *font = i < np ? p : s;
        // Pairs are (source field, output position), the main table's first. With np = 1, ns = 1
        // and parells {2,0, 0,1}, output field 0 is the main table's field 2 and output field 1 is
        // the second table's field 0.
        uint32_t origen = parells[2 * i], desti = parells[2 * i + 1];
        if (!CampDinsRegistre(font, origen) || desti >= total || ocupat[desti])
        {
            MostraErrorMissatge(msg_general::Camp_join_erroni);
            return false;
        }
        ocupat[desti] = true;
    }
    return true;
}

bool ObreLectura(BASE_DADES_XP *bd)
{
    return ObreFitxerBDXPPerCrida(bd, "rb", g_ModeInteraccio == 1) == 0;
}

// Key layout: one slot per key, typed by the second table's field.
bool PreparaClaus(JOIN *j, uint32_t n_claus, const uint32_t *cs)
{
    // Zeroed memory gives offsets[0] = 0, and the extra element keeps both allocations non-empty
    // when there are no keys.
    j->offsets = static_cast<uint32_t *>(calloc(n_claus + 1, sizeof(uint32_t)));
    j->comparadors = static_cast<uint8_t *>(calloc(n_claus + 1, 1));
    if (!j->offsets || !j->comparadors)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    uint64_t suma = 0;
    for (uint32_t k = 0; k < n_claus; k++)
    {
        const CAMP_BD_XP &c = j->s->Camp[cs[k]];
        j->comparadors[k] = c.TipusCamp == 'N' ? SLOT_DOUBLE : SLOT_TEXT;
        // Text slots take one byte more than the field for the closing zero. A text key of width
        // 10 followed by a numeric one gives offsets 0, 11, 19, and entries of 19 + 4 = 23 bytes.
        suma += j->comparadors[k] == SLOT_DOUBLE ? sizeof(double) : static_cast<uint64_t>(c.BytesPerCamp) + 1;
        // Keeps the running sum, plus the record number that follows the keys, within 32 bits.
        if (suma > UINT32_MAX - sizeof(uint32_t))
        {
            MostraErrorMissatge(msg_general::No_mem);
            return false;
        }
        j->offsets[k + 1] = static_cast<uint32_t>(suma);
    }
    j->mida_entrada = static_cast<size_t>(suma) + sizeof(uint32_t);
    // From here on ComparaEntradesIndexJoin can be used; ConstrueixIndex and CercaCoincidencies
    // depend on it.
    g_claus = {n_claus, j->offsets, j->comparadors};
    return true;
}

// Step 5: every record of the second table in one block, sorted by key; equal keys keep the
// order of their records.
bool ConstrueixIndex(JOIN *j, uint32_t n_claus, const uint32_t *cs)
{
    BASE_DADES_XP *s = j->s;
    const size_t n = s->nregistres, m = j->mida_entrada;
    // An empty second table is no failure: n_index stays 0 and every lookup reports no match.
    if (n == 0) return true;
    // calloc checks the product n * m for overflow, and a null result is handled together with the
    // vectors' failure below.
    uint8_t *entrades = static_cast<uint8_t *>(calloc(n, m));
    std::vector<char> registre;
    std::vector<uint32_t> ordre;
    try
    {
        registre.resize(static_cast<size_t>(s->BytesPerRegistre) + 1);
        ordre.resize(n);
    }
    catch (const std::bad_alloc &)
    {
        free(entrades);
        entrades = nullptr;
    }
    if (!entrades)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    std::string text;
    // One positioning is enough, as the records are then read in sequence. The deletion mark is
    // not looked at, so records marked as deleted are indexed too.
    bool ok = PosicionaFitxerBDXP(s, s->OffsetPrimerRegistre);
    for (size_t r = 0; ok && r < n; r++)
    {
        if (!LlegeixFitxerBDXP(s, registre.data(), s->BytesPerRegistre))
        {
            ok = false;
            break;
        }
        uint8_t *e = entrades + r * m;
        for (uint32_t k = 0; k < n_claus; k++)
        {
            const CAMP_BD_XP &c = s->Camp[cs[k]];
            const char *valor = registre.data() + c.BytesAcumulats;
            uint8_t *slot = e + j->offsets[k];
            if (j->comparadors[k] == SLOT_DOUBLE)
            {
                double x;
                // A value that is no number still needs an orderable slot, so it gets a fixed
                // substitute. The main side never looks up such a value, because ConstrueixClau
                // gives up on it.
                if (!LlegeixNumero(valor, c.BytesPerCamp, &text, &x)) x = CLAU_JOIN_NO_NUMERICA;
                memcpy(slot, &x, sizeof x);
            }
            else
            {
                memcpy(slot, valor, c.BytesPerCamp);
                // Converted before sorting, so that the index is ordered by the same bytes the
                // main table's keys are made of.
                if (j->conversio) j->conversio(reinterpret_cast<char *>(slot), c.BytesPerCamp);
                slot[c.BytesPerCamp] = 0;
            }
        }
        uint32_t numero = static_cast<uint32_t>(r);
        // The record number sits after the last key, outside what the comparison reads. memcpy is
        // used because that offset need not be aligned.
        memcpy(e + j->offsets[n_claus], &numero, sizeof numero);
    }
    if (!ok)
    {
        free(entrades);
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return false;
    }
    // Sorts record numbers instead of moving whole entries. The tie on a < b gives equal keys
    // ascending record numbers, which makes the "first match" the lowest-numbered record.
    std::iota(ordre.begin(), ordre.end(), 0u);
    std::sort(ordre.begin(), ordre.end(),
              [&](uint32_t a, uint32_t b)
              {
                  int c = ComparaEntradesIndexJoin(entrades + a * m, entrades + b * m);
                  return c != 0 ? c < 0 : a < b;
              });
    // The same product was already allocated by calloc, so it cannot overflow here. Both blocks
    // exist at once until the copy in sorted order is done, so the peak is twice the index size.
    j->index = static_cast<uint8_t *>(malloc(n * m));
    if (!j->index)
    {
        free(entrades);
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    for (size_t i = 0; i < n; i++)
        memcpy(j->index + i * m, entrades + static_cast<size_t>(ordre[i]) * m, m);
    free(entrades);
    j->n_index = n;
    return true;
}

// Step 6: the new table's descriptor, its header written and the table opened for update.
bool CreaSortida(JOIN *j, uint32_t np, uint32_t ns, const uint32_t *parells)
{
    const uint32_t total = np + ns;
    BASE_DADES_XP *o = CreaBDXPBuida(total);
    if (!o) return false;
    bool ok = true;
    for (uint32_t i = 0; ok && i < total; i++)
    {
        const BASE_DADES_XP *font = i < np ? j->p : j->s;
        CAMP_BD_XP *desti = &o->Camp[parells[2 * i + 1]];
        ok = CopiaCampBDXP(desti, &font->Camp[parells[2 * i]]) == 0 && desti->TipusCamp != 0;
        // Puts the failed field back to its initial state before the whole descriptor is released.
        if (!ok) InicialitzaCampBDXP(desti);
    }
    if (!ok)
    {
        AlliberaBDXP(o);
        MostraErrorMissatge(msg_general::Capcalera_taula_no_construida, j->nom_sortida);
        return false;
    }
    // Both tables may contribute the same field name, so each pair is compared without regard to
    // case. The field at the later output position is the one renamed.
    for (uint32_t a = 0; a < total; a++)
        for (uint32_t b = a + 1; b < total; b++)
            if (ComparaInsensible(o->Camp[a].NomCamp, o->Camp[b].NomCamp) == 0)
            {
                if (FesUnicNomCamp(&o->Camp[b], o, 0, 0) == 2)
                {
                    AlliberaBDXP(o);
                    return false;
                }
                // The short name of the header is made again from the new one.
                o->Camp[b].NomCampClassic[0] = '\0';
            }
    o->versio = j->p->versio;
    o->JocCaracters = j->p->JocCaracters;
    o->any = j->p->any;
    o->mes = j->p->mes;
    o->dia = j->p->dia;
    o->nregistres = 0;
    // 32 bytes of header, 32 per field and one terminator: with 3 fields the first record starts
    // at byte 129.
    o->OffsetPrimerRegistre = 32 * total + 33;
    // Starts at 1 because the deletion mark is byte 0 of a record. Widths 10, 5 and 3 give offsets
    // 1, 11 and 16 and a record of 19 bytes. The 64-bit sum lets the overflow be seen after the
    // loop.
    uint64_t desplacament = 1;
    for (uint32_t i = 0; i < total; i++)
    {
        o->Camp[i].BytesAcumulats = static_cast<uint32_t>(desplacament);
        desplacament += o->Camp[i].BytesPerCamp;
    }
    if (desplacament > UINT32_MAX)
    {
        AlliberaBDXP(o);
        MostraErrorMissatge(msg_general::Capcalera_taula_no_construida, j->nom_sortida);
        return false;
    }
    o->BytesPerRegistre = static_cast<uint32_t>(desplacament);
    o->CampQueTeFitxerObert = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    o->IdEntitat = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    // total is one past the last field index, so neither of these two designates a field of the
    // table.
    o->IdGrafic = total;
    o->CampRelacional = total;
    // A file already standing under the output's name stays untouched while the join runs; if the
    // join fails, just the temporary one goes.
    j->nom_temporal = CreaFitxerTemporalGerma(j->nom_sortida);
    if (j->nom_temporal.empty())
    {
        AlliberaBDXP(o);
        MostraErrorMissatge(msg_general::Capcalera_taula_no_construida, j->nom_sortida);
        return false;
    }
    CopiaCadenaLimitada(o->NomFitxer, j->nom_temporal.c_str(), sizeof o->NomFitxer);
    CopiaCadenaLimitada(o->ModeLectura, "wb", sizeof o->ModeLectura);
    o->ModeAcces = 0;
    // The file just made for it is empty: the header is written as for a new table.
    ok = EscriuCapcaleraDBF(o, CAPCALERA_DBF_CREA, g_ModeInteraccio == 1) == 1;
    AlliberaBDXP(o);
    if (!ok) return false;
    // Read back from its file, as every later step sees it.
    j->o = ObreDBFDeFitxer(j->nom_temporal.c_str());
    if (!j->o) return false;
    return ObreFitxerBDXPPerCrida(j->o, "r+b", g_ModeInteraccio == 1) == 0;
}

// Step 7: the search key of a main record; false when the record cannot match.
bool ConstrueixClau(const JOIN &j, uint32_t n_claus, const uint32_t *cp, const uint32_t *cs,
                    const char *registre, uint8_t *clau, std::string *text)
{
    for (uint32_t k = 0; k < n_claus; k++)
    {
        const CAMP_BD_XP &a = j.p->Camp[cp[k]];
        const char *valor = registre + a.BytesAcumulats;
        uint8_t *slot = clau + j.offsets[k];
        if (j.comparadors[k] == SLOT_DOUBLE)
        {
            double x;
            // No number, no match: the record is then treated as unmatched, without searching.
            if (!LlegeixNumero(valor, a.BytesPerCamp, text, &x)) return false;
            memcpy(slot, &x, sizeof x);
            continue;
        }
        const uint32_t w1 = a.BytesPerCamp, w2 = j.s->Camp[cs[k]].BytesPerCamp;
        // Slots have the second table's width. A wider main value fits only if its surplus is
        // blank: with widths 4 and 2, "AB  " is looked up as "AB" while "ABC " cannot match. A
        // narrower one is padded with blanks, as the stored field would be.
        if (w1 >= w2)
        {
            for (uint32_t i = w2; i < w1; i++)
                if (!EsBlanc(valor[i])) return false;
            memcpy(slot, valor, w2);
        }
        else
        {
            memcpy(slot, valor, w1);
            memset(slot + w1, ' ', w2 - w1);
        }
        slot[w2] = 0;
    }
    return true;
}

// Step 8: the run of index entries equal to the key, [*primer, *darrer]; false without a match.
bool CercaCoincidencies(const JOIN &j, const uint8_t *clau, size_t *pista, bool totes, size_t *primer,
                        size_t *darrer)
{
    const size_t m = j.mida_entrada;
    if (j.n_index == 0) return false;
    // The search starts from where the previous one ended, which helps when neighbouring main
    // records have near keys. The entry found may be any of a run of equals, and equality is
    // checked again below.
    size_t i = CercaBinariaDesDePista(clau, j.index, j.n_index, m, ComparaEntradesIndexJoin, *pista);
    if (i == KX_INDEX_NO_TROBAT)
    {
        *pista = 0;
        return false;
    }
    *pista = i;
    if (ComparaEntradesIndexJoin(clau, j.index + i * m) != 0) return false;
    // The first equal entry by halving, so that long runs cost no more than a search.
    size_t lo = 0, hi = i;
    // Keeps the first equal entry within [lo, hi]. For keys A B B B C, key B and i = 2: mig = 1 is
    // not less, so hi = 1; mig = 0 is less, so lo = 1, the first B.
    while (lo < hi)
    {
        size_t mig = lo + (hi - lo) / 2;
        if (ComparaEntradesIndexJoin(j.index + mig * m, clau) < 0)
            lo = mig + 1;
        else
            hi = mig;
    }
    *primer = lo;
    *darrer = lo;
    // When all matches are wanted the run is extended forward from i, since everything between the
    // first equal entry and i is equal already. In the example above it ends at 3. Otherwise the
    // run is the first entry alone.
    if (totes)
    {
        *darrer = i;
        while (*darrer + 1 < j.n_index && ComparaEntradesIndexJoin(clau, j.index + (*darrer + 1) * m) == 0)
            ++*darrer;
    }
    return true;
}

// Steps 9 and 10: output records.
struct ESCRIPTOR_JOIN
{
    JOIN *j;
    const uint32_t *parells;
    uint32_t np, ns;
    // Record buffers, sized by JoinFisicDBFIRP once the record lengths are known; Escriu needs
    // them ready.
    std::vector<char> sortida;
    std::vector<char> segon;
    // Number of the record held in segon. The initial value lies outside the 32-bit range, so it
    // equals no record number.
    uint64_t darrer_segon = UINT64_MAX;
    uint32_t n_sortida = 0;

    // Appends one record built from a main record and a second-table record given by number. A
    // null number stands for no match and leaves the second table's fields blank. False on a
    // failed read or write, or when the count is full.
    bool Escriu(const char *principal, const uint32_t *registre_segon)
    {
        BASE_DADES_XP *p = j->p, *s = j->s, *o = j->o;
        // The header holds the record count in 32 bits, so one more record would wrap it to zero.
        if (n_sortida == UINT32_MAX) return false;
        char *r = sortida.data();
        // The deletion mark comes from the main record; that of the second table's record is not
        // carried over.
        r[0] = principal[0];
        for (uint32_t i = 0; i < np; i++)
        {
            const CAMP_BD_XP &d = o->Camp[parells[2 * i + 1]];
            memcpy(r + d.BytesAcumulats, principal + p->Camp[parells[2 * i]].BytesAcumulats, d.BytesPerCamp);
        }
        // Successive main records with the same key often need the same second record, which is
        // then not read again. Nothing is read when no field of the second table goes to the
        // output.
        if (registre_segon && ns > 0 && *registre_segon != darrer_segon)
        {
            if (!PosicionaFitxerBDXP(s, s->OffsetPrimerRegistre +
                                            static_cast<uint64_t>(*registre_segon) * s->BytesPerRegistre) ||
                !LlegeixFitxerBDXP(s, segon.data(), s->BytesPerRegistre))
                return false;
            // Noted only after a complete read, so that segon is never taken for a record that did
            // not arrive.
            darrer_segon = *registre_segon;
        }
        for (uint32_t i = np; i < np + ns; i++)
        {
            const CAMP_BD_XP &d = o->Camp[parells[2 * i + 1]];
            char *v = r + d.BytesAcumulats;
            if (!registre_segon)
                memset(v, ' ', d.BytesPerCamp);
            else
            {
                memcpy(v, segon.data() + s->Camp[parells[2 * i]].BytesAcumulats, d.BytesPerCamp);
                // Only character fields are converted on output; the other types are copied byte
                // for byte.
                if (d.TipusCamp == 'C' && j->conversio) j->conversio(v, d.BytesPerCamp);
            }
        }
        // The place is computed from the count: with a header of 129 bytes and records of 19, the
        // third record (n_sortida = 2) goes to 129 + 38 = 167.
        if (!PosicionaFitxerBDXP(o, o->OffsetPrimerRegistre +
                                        static_cast<uint64_t>(n_sortida) * o->BytesPerRegistre) ||
            !EscriuFitxerBDXP(o, r, o->BytesPerRegistre))
            return false;
        n_sortida++;
        return true;
    }
};

// The caller's list rewritten with one entry per output record.
void ActualitzaLlista(LLISTA_REGISTRES *llista, const std::vector<uint32_t> &entrades)
{
    // A failed enlargement has already emptied the list and shown the error, so nothing is left to
    // do here.
    if (entrades.size() > llista->capacitat &&
        AmpliaLlistaRegistres(llista, static_cast<uint32_t>(entrades.size() - llista->capacitat)) == 0)
        return;
    if (!entrades.empty()) memcpy(llista->registres, entrades.data(), entrades.size() * sizeof(uint32_t));
    llista->n = static_cast<uint32_t>(entrades.size());
}

// Sets the file's end just after the last record. The limits follow the width of each resize call:
// 32 bits unsigned for a memory-buffered file, 31 bits for a stream, which is flushed first so
// that no buffered bytes are written after the cut.
bool TallaSortida(BASE_DADES_XP *o, uint64_t mida)
{
    if (o->ModeAcces == 1 && o->FitxerMemoria)
        return mida <= UINT32_MAX &&
               CanviaMidaFitxerMemoria(o->FitxerMemoria, static_cast<uint32_t>(mida)) == 0;
    return o->pf && fflush(o->pf) == 0 && mida <= INT32_MAX &&
           CanviaMidaFitxerObert(o->pf, static_cast<int32_t>(mida)) == 0;
}

// Closes the output's data file, telling whether everything reached the file.
bool TancaSortida(BASE_DADES_XP *o)
{
    bool ok = true;
    if (o->FitxerMemoria)
    {
        // Buffered data may reach the disk only on closing, so the result counts as part of the
        // writing. The pointers are cleared so that the later release of the table does not close
        // them again.
        ok = TancaFitxerMemoria(o->FitxerMemoria) == 0;
        o->FitxerMemoria = nullptr;
    }
    if (o->pf)
    {
        OblidaLecturaStreamBDXP(o);
        // fclose stands before "&& ok" so that the stream is closed even after an earlier failure.
        ok = fclose(o->pf) == 0 && ok;
        o->pf = nullptr;
    }
    return ok;
}
} // namespace

// Compares two entries, or a key and an entry, by the layout in g_claus, key by key until one
// differs. The record number is left out, so duplicates compare equal.
int ComparaEntradesIndexJoin(const void *a, const void *b)
{
    const uint8_t *x = static_cast<const uint8_t *>(a), *y = static_cast<const uint8_t *>(b);
    for (uint32_t k = 0; k < g_claus.n_claus; k++)
    {
        const uint32_t off = g_claus.offsets[k];
        int c;
        if (g_claus.comparadors[k] == SLOT_DOUBLE)
        {
            double u, v;
            memcpy(&u, x + off, sizeof u);
            memcpy(&v, y + off, sizeof v);
            c = u < v ? -1 : (u > v ? 1 : 0);
        }
        else
            c = strncmp(reinterpret_cast<const char *>(x + off), reinterpret_cast<const char *>(y + off),
                        g_claus.offsets[k + 1] - off);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    // Without keys every pair is equal, so each main record matches the whole second table, or its
    // first record when one match is asked for.
    return 0;
}

void ReiniciaEstatJoin()
{
    g_claus = {0, nullptr, nullptr};
}

// Closes and releases whatever is not null, so it serves a join stopped at any step.
void AlliberaRecursosJoin(BASE_DADES_XP *principal, BASE_DADES_XP *secundaria, BASE_DADES_XP *sortida,
                          void *offsets, void *comparadors)
{
    if (principal) TancaIAlliberaBDXP(principal, nullptr, 0);
    if (secundaria) TancaIAlliberaBDXP(secundaria, nullptr, 0);
    if (sortida) TancaIAlliberaBDXP(sortida, nullptr, 0);
    // The global layout is dropped before its arrays are freed, and only if it belongs to this
    // join, so that it never points to released memory.
    if (offsets && g_claus.offsets == offsets) ReiniciaEstatJoin();
    free(offsets);
    free(comparadors);
}

// Fills the list with 0 to n - 1, with n set by the caller beforehand: n = 3 gives 0, 1, 2.
// registres must be null or a heap block, as it is freed first. Returns 0 on failure, with the
// list empty.
uint32_t InicialitzaLlistaRegistres(LLISTA_REGISTRES *llista)
{
    if (!llista) return 0;
    free(llista->registres);
    // At least one element is requested, because malloc(0) may return null and would look like
    // lack of memory.
    llista->registres = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * (llista->n ? llista->n : 1)));
    if (!llista->registres)
    {
        llista->capacitat = llista->n = 0;
        MostraErrorMissatge(msg_general::No_mem);
        return 0;
    }
    llista->capacitat = llista->n;
    for (uint32_t i = 0; i < llista->n; i++)
        llista->registres[i] = i;
    return 1;
}

// Enlarges the capacity by at least n_mes, short of the ceiling, and leaves n as it was. On
// failure the whole list is emptied, so callers must not count on its old contents.
uint32_t AmpliaLlistaRegistres(LLISTA_REGISTRES *llista, uint32_t n_mes)
{
    if (!llista) return 0;
    const uint64_t maxim = 4294967294ull;
    const uint64_t cap = llista->capacitat;
    const uint64_t s = cap < 100 ? 50 : (cap < 1000 ? 500 : 5000);
    // Grows in proportion to the request plus a step that depends on the size. With capacity 10
    // and n_mes = 3: 10 * 3 + 50 = 80, so the new capacity is 90. With capacity 0 and n_mes = 200
    // the formula gives 50, and the next step raises it to 200.
    uint64_t creixement = std::min(cap * n_mes + s, maxim);
    // Never less than what was asked for.
    creixement = std::max<uint64_t>(creixement, n_mes);
    const uint64_t nova = std::min(cap + creixement, maxim);
    // At the ceiling no growth is possible and the case is handled as lack of memory. A failed
    // realloc leaves the old block allocated, which BuidaLlistaRegistres then frees.
    uint32_t *p =
        nova > cap ? static_cast<uint32_t *>(realloc(llista->registres, nova * sizeof(uint32_t))) : nullptr;
    if (!p)
    {
        BuidaLlistaRegistres(llista);
        MostraErrorMissatge(msg_general::No_mem);
        return 0;
    }
    llista->registres = p;
    llista->capacitat = static_cast<uint32_t>(nova);
    return 1;
}

void BuidaLlistaRegistres(LLISTA_REGISTRES *llista)
{
    if (!llista) return;
    free(llista->registres);
    llista->registres = nullptr;
    llista->capacitat = llista->n = 0;
}

// Runs the join from checks to final file. Returns 1 on success, including an empty result, and 0
// after an error. parells holds (source, position) pairs. llista may be null; otherwise it is
// rewritten to run parallel to the output records.
uint32_t JoinFisicDBFIRP(const char *principal, const char *secundaria, const char *sortida, uint32_t n_claus,
                         const uint32_t *claus_principal, const uint32_t *claus_secundaria,
                         uint32_t n_camps_principal, uint32_t n_camps_secundaria, const uint32_t *parells,
                         uint8_t mode, uint8_t conserva_sense_parella, uint8_t comprova, uint8_t nomes_llista,
                         LLISTA_REGISTRES *llista, uint8_t conserva_buida)
{
    if (!principal || !secundaria || !sortida)
    {
        MostraErrorFormat("%s (%s).", DonaTextMissatge(msg_general::Punter_invalid).c_str(),
                          "JoinFisicDBFIRP");
        return 0;
    }
    if (mode != JOIN_DBF_TOTES_COINCIDENCIES && mode != JOIN_DBF_PRIMERA_COINCIDENCIA)
    {
        ErrorIntern(__LINE__, MODUL);
        return 0;
    }
    JOIN j;
    // Nothing is held yet at this point, so a plain return is enough; once the main table is open,
    // failures go through Falla.
    if (!ComprovaNoms(&j, principal, secundaria, sortida)) return 0;
    j.p = ObreDBFAmbREL(principal);
    if (!j.p) return 0;
    j.s = ObreDBFAmbREL(secundaria);
    if (!j.s) return j.Falla();
    if (!ComprovaArguments(j, n_claus, claus_principal, claus_secundaria, n_camps_principal,
                           n_camps_secundaria, parells, comprova == 1))
        return j.Falla();
    if (!ObreLectura(j.p) || !ObreLectura(j.s)) return j.Falla();
    j.conversio = TriaConversio(j.p, j.s);
    // The index comes before the output, so that a failure while building it happens before any
    // temporary file exists.
    if (!PreparaClaus(&j, n_claus, claus_secundaria) || !ConstrueixIndex(&j, n_claus, claus_secundaria))
        return j.Falla();
    if (!CreaSortida(&j, n_camps_principal, n_camps_secundaria, parells)) return j.Falla();

    ESCRIPTOR_JOIN e{&j, parells, n_camps_principal, n_camps_secundaria, {}, {}};
    std::vector<char> registre;
    std::vector<uint8_t> clau;
    std::vector<uint32_t> entrades_llista;
    std::vector<uint32_t> llistats;
    try
    {
        registre.resize(static_cast<size_t>(j.p->BytesPerRegistre) + 1);
        clau.resize(j.mida_entrada);
        e.sortida.resize(static_cast<size_t>(j.o->BytesPerRegistre) + 1);
        e.segon.resize(static_cast<size_t>(j.s->BytesPerRegistre) + 1);
        // The records to visit, ascending, each once: the listed ones or all of them.
        if (nomes_llista && llista)
        {
            // The list is expected in ascending order: a number not above the last one kept, or
            // beyond the table, is skipped. {5, 2, 7, 7} visits 5 and 7.
            for (uint32_t i = 0; i < llista->n && llista->registres; i++)
            {
                uint32_t r = llista->registres[i];
                if (r < j.p->nregistres && (llistats.empty() || r > llistats.back())) llistats.push_back(r);
            }
        }
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return j.Falla();
    }
    const bool per_llista = nomes_llista && llista;
    const uint64_t n_visitar = per_llista ? llistats.size() : j.p->nregistres;
    // Turned off if memory runs out for the new list; the join itself still goes on to the end.
    bool segueix_llista = llista != nullptr;
    std::string text;
    size_t pista = 0;
    uint64_t seguent = UINT64_MAX; // record the main file stands before
    for (uint64_t v = 0; v < n_visitar; v++)
    {
        const uint64_t r = per_llista ? llistats[v] : v;
        // Positions the main file only when the wanted record is not the next one. This relies on
        // nothing else in the loop moving that file; the first pass positions because seguent
        // matches no record.
        if ((r != seguent &&
             !PosicionaFitxerBDXP(j.p, j.p->OffsetPrimerRegistre + r * j.p->BytesPerRegistre)) ||
            !LlegeixFitxerBDXP(j.p, registre.data(), j.p->BytesPerRegistre))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return j.Falla();
        }
        seguent = r + 1;
        size_t primer = 0, darrer = 0;
        // The search runs only if the key could be built, and both give false for "no match",
        // which is not an error.
        bool coincideix = ConstrueixClau(j, n_claus, claus_principal, claus_secundaria, registre.data(),
                                         clau.data(), &text) &&
                          CercaCoincidencies(j, clau.data(), &pista, mode == JOIN_DBF_TOTES_COINCIDENCIES,
                                             &primer, &darrer);
        // The difference from this count after writing tells how many output records the main
        // record produced.
        const uint32_t abans = e.n_sortida;
        bool ok = true;
        if (coincideix)
        {
            for (size_t i = primer; ok && i <= darrer; i++)
            {
                uint32_t numero;
                // Entry i gives the number of the matching second record, copied out because its
                // place may be unaligned.
                memcpy(&numero, j.index + i * j.mida_entrada + j.offsets[n_claus], sizeof numero);
                ok = e.Escriu(registre.data(), &numero);
            }
        }
        else if (conserva_sense_parella == 1)
            ok = e.Escriu(registre.data(), nullptr);
        if (!ok)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return j.Falla();
        }
        // The main record's entry, once for each of its output records.
        if (segueix_llista && (per_llista || (llista->registres && r < llista->n)))
        {
            // When the list does not choose the records, it is taken as parallel to the main
            // table: element r belongs to record r, and records beyond its length add nothing.
            const uint32_t entrada = per_llista ? static_cast<uint32_t>(r) : llista->registres[r];
            try
            {
                // Three matches add the value three times; a main record without output adds it
                // zero times and so drops out of the list.
                entrades_llista.insert(entrades_llista.end(), e.n_sortida - abans, entrada);
            }
            catch (const std::bad_alloc &)
            {
                BuidaLlistaRegistres(llista);
                MostraErrorMissatge(msg_general::No_mem);
                segueix_llista = false;
            }
        }
    }

    // Step 11: the final count in the header.
    BASE_DADES_XP *o = j.o;
    // CreaSortida wrote the header with a count of zero; the real one is known only now.
    o->nregistres = e.n_sortida;
    if (EscriuCapcaleraDBF(o, CAPCALERA_DBF_ACTUALITZA, g_ModeInteraccio == 1) != 1) return j.Falla();
    if (e.n_sortida == 0 && conserva_buida != 1)
    {
        MostraInformacioMissatge(msg_general::Taula_sortida_sense_registres, j.nom_sortida);
        // Used here just to release everything and remove the temporary file; its 0 is ignored
        // because an empty result is a success. nom_sortida survives it and is needed below.
        j.Falla();
        // With no output records the collected entries are empty too, so this sets the list's
        // length to 0.
        if (segueix_llista) ActualitzaLlista(llista, entrades_llista);
        // No table is left under the output's name, whatever stood there before.
        if (ComprovaAccesFitxer(j.nom_sortida, 0) == 0 && EsborraFitxer(j.nom_sortida) != 0)
        {
            MostraErrorMissatge(msg_general::Fitxer_no_esborrat, j.nom_sortida);
            return 0;
        }
        return 1;
    }
    if (!TallaSortida(o, o->OffsetPrimerRegistre + static_cast<uint64_t>(e.n_sortida) * o->BytesPerRegistre))
    {
        MostraErrorMissatge(msg_general::Error_fixar_final_fitxer);
        return j.Falla();
    }
    // Closed separately from the other tables because the general release gives no result here,
    // and an incomplete file must not replace the output.
    if (!TancaSortida(o))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return j.Falla();
    }
    // All files must be closed before the replacement, as some platforms refuse to rename an open
    // file.
    AlliberaRecursosJoin(j.p, j.s, j.o, j.offsets, j.comparadors);
    j.p = j.s = j.o = nullptr;
    j.offsets = nullptr;
    j.comparadors = nullptr;
    free(j.index);
    j.index = nullptr;

    // The complete table takes the output's place.
    const std::string temporal = j.nom_temporal;
    j.nom_temporal.clear();
    if (!SubstitueixFitxerPerTemporal(temporal.c_str(), j.nom_sortida))
    {
        MostraErrorMissatge(msg_general::No_puc_canviar_nom, temporal, j.nom_sortida);
        return 0;
    }
    // The caller's list is changed only once the new table is in place, so that a failed
    // replacement leaves it matching the old data.
    if (segueix_llista) ActualitzaLlista(llista, entrades_llista);
    return 1;
}
