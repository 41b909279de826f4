/*
 * Joins the tables along a field path in memory, pairing the key of a record in the first table
 * with the values the path leads to, and also loads tables or single fields as text. Each table of
 * the path becomes a NIVELL, and the values of one level are looked up among the sorted keys of
 * the next. The resulting PARELLES_VALORS holds its own copy of the texts; distinct values,
 * numeric range and identifier index are then computed from such a list. The plain loads go
 * through CarregaCamps instead and do no joining.
 */
#include "odbc/join_values.h"

#include "dbf/dbf_bulk_read.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "general/arrays.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_types.h"
#include "odbc/select_values.h"
#include "odbc/table_handle.h"
#include "odbc/table_handle_internal.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
// Start value for the search of a minimum and, negated, of a maximum; left in place, it gives a
// minimum above the maximum, which marks an empty range.
const double kNoValor = 2.9e+301;

// The rows of one table of a path: the key and the field's value of every record.
struct NIVELL
{
    // A row is key, NUL, value, NUL, so Clau and Valor return C strings that point into it and die
    // with the level.
    char **files = nullptr; // owned AssignaMatriu2D rows
    uint32_t n = 0;
    // Both widths leave out the terminator; the lists built from them add 1.
    uint32_t AmpladaClau = 0;
    uint32_t AmpladaValor = 0;
    uint32_t DesplacamentValor = 0; // of the value in a row; the key is at 0
    char TipusClau = 'C';
    char TipusValor = 'C';
    std::vector<uint32_t> ordre; // rows sorted by key (levels after the first)
    // Set by OrdenaNivell. While it is false after sorting, a looked-up value matches one row at
    // most.
    bool ClausRepetides = false;

    NIVELL() = default;
    // The destructor frees the rows, so a copy would free them twice.
    NIVELL(const NIVELL &) = delete;
    NIVELL &operator=(const NIVELL &) = delete;
    const char *Clau(uint32_t r) const { return files[r]; }
    const char *Valor(uint32_t r) const { return files[r] + DesplacamentValor; }
    ~NIVELL() { AlliberaMatriu2D(files); }
};

bool EsBuit(const char *text)
{
    return !text || EsCadenaEnBlanc(text);
}

// Both texts read with "%lf"; see the header.
int ComparaNumeric(const char *a, const char *b)
{
    double x, y;
    // A text without a number sorts before any number, and two such texts compare by bytes, so
    // mixed columns still sort consistently: "9" comes before "10", "7" equals "7.0", and "abc"
    // comes before "5".
    bool nx = sscanf(a, "%lf", &x) == 1, ny = sscanf(b, "%lf", &y) == 1;
    if (nx && ny) return x < y ? -1 : (x > y ? 1 : 0);
    if (!nx && !ny)
    {
        int c = strcmp(a, b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return nx ? 1 : -1;
}

int ComparaText(const char *a, const char *b)
{
    int c = strcmp(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Reads the key and the field of every record of a table. False after a reported error.
bool LlegeixNivell(const TAULA_BD *taula, uint32_t clau, uint32_t camp, bool darrer, uint8_t diferents,
                   int32_t opcio_odbc, NIVELL &nv)
{
    uint32_t ncamps = DonaNCampsBD(taula);
    // Both indexes are checked before the descriptors are consulted, the key too, since it comes
    // from the table's own relational field and not from the path.
    if (clau >= ncamps || camp >= ncamps)
    {
        InformaTipusTaulaBDNoServit(__LINE__);
        return false;
    }
    nv.TipusClau = DonaTipusCampBD(taula, 0, clau);
    nv.TipusValor = DonaTipusCampBD(taula, 0, camp);
    uint32_t camps[2] = {clau, camp};
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
    {
        auto *bd = static_cast<BASE_DADES_XP *>(taula->taula);
        // The widths are set before the test for no records because an empty first table still
        // passes them on to the empty list.
        nv.AmpladaClau = DonaAmpladaValorCarregatDBF(bd, clau);
        nv.AmpladaValor = DonaAmpladaValorCarregatDBF(bd, camp);
        nv.DesplacamentValor = nv.AmpladaClau + 1;
        if (bd->nregistres == 0) return true;
        uint32_t mida = 0;
        if (!CarregaCampsDBFAMemoria(bd, 2, camps, &nv.files,
                                     CARREGA_DBF_TREU_BLANCS_ESQUERRA | CARREGA_DBF_TREU_BLANCS_DRETA |
                                         CARREGA_DBF_TERMINA_VALORS,
                                     &mida))
            return false;
        // Rows are reached through `files`, so without it the count must be 0; the caller then
        // treats the table as empty.
        nv.n = nv.files ? bd->nregistres : 0;
        return true;
    }
    case TAULA_BD_ODBC:
    {
        // Of opcio_odbc just the right-trim bit gets through; its other bits are dropped.
        uint8_t opcions = VALORS_ODBC_ACABA_AMB_NUL | (opcio_odbc & VALORS_ODBC_TREU_BLANCS_DRETA);
        // Distinct rows are asked for in the last table of the path alone, the one whose values
        // become the second half of the pairs.
        if (darrer && diferents != SENSE_DIFERENTS_ODBC) opcions |= VALORS_ODBC_DIFERENTS;
        uint32_t *amplades = nullptr;
        if (!LlegeixValorsCampsODBC(static_cast<BD_ODBC *>(taula->taula), 2, camps, 0, OPERADOR_ODBC_CAP,
                                    nullptr, &nv.files, &nv.n, &amplades, opcions))
            return false;
        // Without widths both stay 0 and the value offset becomes 1.
        if (amplades)
        {
            nv.AmpladaClau = amplades[0];
            nv.AmpladaValor = amplades[1];
        }
        free(amplades);
        nv.DesplacamentValor = nv.AmpladaClau + 1;
        if (!nv.files) nv.n = 0;
        return true;
    }
    default:
        // A band set has no records.
        return true;
    }
}

// Sorts the rows of a level by key and notes whether two keys are equal.
void OrdenaNivell(NIVELL &nv)
{
    // The rows stay where they are and their indexes are sorted, so a row number still means the
    // record's position as read.
    nv.ordre.resize(nv.n);
    for (uint32_t i = 0; i < nv.n; i++)
        nv.ordre[i] = i;
    bool numeric = nv.TipusClau == 'N';
    auto compara = [&](uint32_t a, uint32_t b)
    { return numeric ? ComparaNumeric(nv.Clau(a), nv.Clau(b)) : ComparaText(nv.Clau(a), nv.Clau(b)); };
    // Stability keeps rows with equal keys in reading order, so when a single match is wanted it
    // is the earliest record.
    std::stable_sort(nv.ordre.begin(), nv.ordre.end(),
                     [&](uint32_t a, uint32_t b) { return compara(a, b) < 0; });
    // Equal keys are neighbours once sorted, so comparing adjacent pairs is enough, and the scan
    // stops at the first repeat.
    for (uint32_t i = 1; i < nv.n && !nv.ClausRepetides; i++)
        nv.ClausRepetides = compara(nv.ordre[i - 1], nv.ordre[i]) == 0;
}

// The rows of a sorted level whose key equals the value: [primer, darrer) in sorted order.
void CercaClau(const NIVELL &nv, const char *valor, uint32_t &primer, uint32_t &darrer)
{
    // The comparison must be the one OrdenaNivell sorted with, chosen by this level's key type and
    // not by the type of the value sought; otherwise the binary searches would run over rows that
    // are out of order for them.
    bool numeric = nv.TipusClau == 'N';
    auto compara = [&](uint32_t fila, const char *v)
    { return numeric ? ComparaNumeric(nv.Clau(fila), v) : ComparaText(nv.Clau(fila), v); };
    auto inici = std::lower_bound(nv.ordre.begin(), nv.ordre.end(), valor,
                                  [&](uint32_t fila, const char *v) { return compara(fila, v) < 0; });
    // upper_bound passes the value first and the row second, hence the reversed test. Among sorted
    // keys 3, 5, 5, 8 the value "5" gives [1, 3); "6" gives the empty range [3, 3).
    auto fi = std::upper_bound(nv.ordre.begin(), nv.ordre.end(), valor,
                               [&](const char *v, uint32_t fila) { return compara(fila, v) > 0; });
    primer = static_cast<uint32_t>(inici - nv.ordre.begin());
    darrer = static_cast<uint32_t>(fi - nv.ordre.begin());
}

// A pair while the join runs. The texts are borrowed from the rows of the levels, or are literals,
// so the levels must outlive it until ConstrueixLlista has copied them.
struct PARELLA_TEMPORAL
{
    uint8_t PrimerBuit, SegonBuit;
    const char *primer, *segon;
    uint32_t registre;
};

// A new list of the pairs; null after message 264.
PARELLES_VALORS *ConstrueixLlista(const std::vector<PARELLA_TEMPORAL> &parelles, uint32_t w1, char t1,
                                  uint32_t w2, char t2)
{
    auto *l = static_cast<PARELLES_VALORS *>(calloc(1, sizeof(PARELLES_VALORS)));
    if (!l)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    l->AmpladaPrimer = w1;
    l->TipusPrimer = t1;
    l->AmpladaSegon = w2;
    l->TipusSegon = t2;
    // An empty list is still a real object with its widths and types; null is kept for lack of
    // memory.
    if (parelles.empty()) return l;
    // Both widths include the terminator. One zeroed block holds the texts, first and second side
    // by side: with widths 6 and 11, pair 2 starts at byte 34 and its second text at 40. Neither
    // text may be freed on its own.
    size_t n = parelles.size(), per_parella = static_cast<size_t>(w1) + w2;
    l->parella = static_cast<PARELLA_VALORS *>(malloc(n * sizeof(PARELLA_VALORS)));
    l->text = static_cast<char *>(calloc(n, per_parella));
    if (!l->parella || !l->text)
    {
        free(l->parella);
        free(l->text);
        free(l);
        MostraSenseMemoria();
        return nullptr;
    }
    for (size_t i = 0; i < n; i++)
    {
        const PARELLA_TEMPORAL &p = parelles[i];
        PARELLA_VALORS &d = l->parella[i];
        d.PrimerBuit = p.PrimerBuit;
        d.SegonBuit = p.SegonBuit;
        d.registre = p.registre;
        d.primer = l->text + i * per_parella;
        d.segon = d.primer + w1;
        if (p.primer && w1) CopiaCadenaLimitada(d.primer, p.primer, w1);
        if (p.segon && w2) CopiaCadenaLimitada(d.segon, p.segon, w2);
    }
    l->n = static_cast<uint32_t>(n);
    return l;
}

bool EsZeroEnter(const char *text)
{
    // Just the leading integer is read: "000" is zero, while "12" and a text without a number are
    // not.
    long long v;
    return sscanf(text, "%lld", &v) == 1 && v == 0;
}
} // namespace

// Callback in the form qsort and bsearch use: the arguments point at array elements, which are
// themselves text pointers, hence the double indirection.
int ComparaTextos(const void *a, const void *b)
{
    return ComparaText(*static_cast<const char *const *>(a), *static_cast<const char *const *>(b));
}

int ComparaTextosNumerics(const void *a, const void *b)
{
    return ComparaNumeric(*static_cast<const char *const *>(a), *static_cast<const char *const *>(b));
}

int ComparaU32(const void *a, const void *b)
{
    uint32_t x = *static_cast<const uint32_t *>(a), y = *static_cast<const uint32_t *>(b);
    // Compared rather than subtracted, because an unsigned difference wraps: 0 - 4294967295 would
    // give 1.
    return x > y ? 1 : (x < y ? -1 : 0);
}

// Builds the pairs in three passes: collect the tables of the path, read each as a level, then
// follow every record of the first table through the levels. The key of a pair is the first
// table's relational field; its value is the last step's field. Null means an unusable path or a
// failed read; a join that finds nothing gives an empty list. The caller releases the list with
// AlliberaParellesValors.
PARELLES_VALORS *DonaParellesValorsCamps(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces,
                                         uint8_t multiple, uint8_t diferents, int32_t opcio_odbc,
                                         uint8_t amb_buits, uint8_t claus_no_zero)
{
    if (!acces || acces->n_passos == 0 || !acces->passos) return nullptr;
    // The tables of the path.
    std::vector<const TAULA_BD *> taules;
    const TAULA_BD *actual = taula;
    for (uint16_t j = 0; j < acces->n_passos; j++)
    {
        // Tested at the start of the next step, so an associated table that does not exist stops
        // the call before it is read.
        if (!actual)
        {
            InformaTipusTaulaBDNoServit(__LINE__);
            return nullptr;
        }
        taules.push_back(actual);
        // The last-step mark ends the walk even if the path holds more steps, so k may be smaller
        // than n_passos.
        if (acces->passos[j].i_alies == ALIES_DARRER_PAS_BD4) break;
        actual = DonaTaulaAssociadaCampBD(actual, acces->passos[j].camp,
                                          static_cast<uint16_t>(acces->passos[j].i_alies));
    }
    size_t k = taules.size();
    // Created at its final size: a NIVELL cannot be copied, so the vector must not grow later.
    std::vector<NIVELL> nivells(k);
    for (size_t j = 0; j < k; j++)
    {
        // Each level reads the table's relational key next to the field of its step; that field
        // links to the next level, or is the result in the last one.
        if (!LlegeixNivell(taules[j], DonaCampRelacionalBD(taules[j]), acces->passos[j].camp, j + 1 == k,
                           diferents, opcio_odbc, nivells[j]))
            return nullptr;
        // One empty table leaves nothing to join, so later tables are not read. The list is empty
        // even with amb_buits, which adds pairs just in the loop below.
        if (nivells[j].n == 0)
        {
            // No records: an empty list at once.
            bool dbf = TipusTaulaBD(taules[0]) == TAULA_BD_DBF;
            const NIVELL &n0 = nivells[0];
            if (j == 0 && !dbf) return ConstrueixLlista({}, 0, 0, 0, 0);
            if (j == 0)
                return ConstrueixLlista({}, n0.AmpladaClau + 1, n0.TipusClau, nivells[k - 1].AmpladaValor + 1,
                                        DonaTipusCampBD(taules[k - 1], 0, acces->passos[k - 1].camp));
            return ConstrueixLlista({}, n0.AmpladaClau + 1, n0.TipusClau, 0, 0);
        }
    }
    // Level 0 is walked in record order and never searched, so it needs no sorting.
    for (size_t j = 1; j < k; j++)
        OrdenaNivell(nivells[j]);

    const NIVELL &n0 = nivells[0];
    const NIVELL &nk = nivells[k - 1];
    std::vector<PARELLA_TEMPORAL> parelles;
    std::vector<uint32_t> conjunt, seguent;
    try
    {
        // A first guess of one pair per record; with `multiple` the vector may grow beyond it.
        parelles.reserve(n0.n + 1);
        for (uint32_t r = 0; r < n0.n; r++)
        {
            const char *clau = n0.Clau(r);
            if (EsBuit(clau))
            {
                // A blank key pairs with a blank value without following the path.
                if (amb_buits) parelles.push_back({1, 1, "", "", r});
                continue;
            }
            if (claus_no_zero && EsZeroEnter(clau)) continue;
            // `conjunt` holds the rows of the current level reached from record r. In a path of
            // one table the loop below does not run and the value comes from row r itself.
            conjunt.assign(1, r);
            bool aturat = false;
            for (size_t j = 1; j < k && !aturat; j++)
            {
                seguent.clear();
                for (uint32_t fila : conjunt)
                {
                    const char *valor = nivells[j - 1].Valor(fila);
                    // A blank link is dropped here, so it cannot match blank keys in the next
                    // table.
                    if (EsBuit(valor)) continue;
                    uint32_t primer, darrer;
                    CercaClau(nivells[j], valor, primer, darrer);
                    if (primer == darrer) continue;
                    // Without `multiple` the first match alone goes on. If "A" matches two rows,
                    // `multiple` carries both forward and the record can give two pairs; otherwise
                    // it gives one at most.
                    if (!nivells[j].ClausRepetides || !multiple) darrer = primer + 1;
                    for (uint32_t p = primer; p < darrer; p++)
                        seguent.push_back(nivells[j].ordre[p]);
                }
                conjunt.swap(seguent);
                aturat = conjunt.empty();
            }
            if (aturat)
            {
                // The chain broke before the last table: the key is kept with a blank value, or
                // the record is left out.
                if (amb_buits) parelles.push_back({0, 1, clau, "", r});
                continue;
            }
            for (uint32_t fila : conjunt)
            {
                const char *valor = nk.Valor(fila);
                if (!EsBuit(valor))
                    parelles.push_back({0, 0, clau, valor, r});
                else if (amb_buits)
                    parelles.push_back({0, 1, clau, "", r});
            }
        }
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    // The texts are copied here, before the levels free their rows on return.
    return ConstrueixLlista(parelles, n0.AmpladaClau + 1, n0.TipusClau, nk.AmpladaValor + 1,
                            DonaTipusCampBD(taules[k - 1], 0, acces->passos[k - 1].camp));
}

void AlliberaParellesValors(PARELLES_VALORS **llista)
{
    if (!llista || !*llista) return;
    // Lists with no pairs were built without these two arrays.
    if ((*llista)->n)
    {
        free((*llista)->text);
        free((*llista)->parella);
    }
    free(*llista);
    *llista = nullptr;
}

int DonaValorsDiferentsParelles(const PARELLES_VALORS *llista, char ***valors, uint32_t *n)
{
    *valors = nullptr;
    *n = 0;
    // An empty list counts as success, with null values and a count of 0; 0 is returned just for
    // lack of memory.
    if (!llista || llista->n == 0) return 1;
    std::vector<const char *> v;
    try
    {
        // Blank seconds are collected too, so they show up as one empty value among the results.
        for (uint32_t i = 0; i < llista->n; i++)
            v.push_back(llista->parella[i].segon);
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return 0;
    }
    // Byte order, also for numeric fields: "10" comes before "9". The erase below needs the sort,
    // because unique removes neighbours only.
    std::sort(v.begin(), v.end(), [](const char *a, const char *b) { return strcmp(a, b) < 0; });
    v.erase(std::unique(v.begin(), v.end(), [](const char *a, const char *b) { return strcmp(a, b) == 0; }),
            v.end());
    size_t w = llista->AmpladaSegon ? llista->AmpladaSegon : 1;
    char **r = reinterpret_cast<char **>(AssignaMatriu2DZero(v.size(), w));
    if (!r)
    {
        MostraSenseMemoria();
        return 0;
    }
    for (size_t i = 0; i < v.size(); i++)
        CopiaCadenaLimitada(r[i], v[i], w);
    *valors = r;
    *n = static_cast<uint32_t>(v.size());
    return 1;
}

int DonaRangValorsParelles(const PARELLES_VALORS *llista, uint8_t nomes_amb_clau, double *minim,
                           double *maxim)
{
    *minim = kNoValor;
    *maxim = -kNoValor;
    // Returns 1 for no pairs, 2 when there are pairs but none counts, and 0 when a range was
    // found. In the first two cases the limits keep their start values, minimum above maximum.
    if (!llista || llista->n == 0) return 1;
    bool algun = false;
    for (uint32_t i = 0; i < llista->n; i++)
    {
        const PARELLA_VALORS &p = llista->parella[i];
        // Blank values are skipped rather than read as 0: "3", "" and "-1.5" give the range -1.5
        // to 3.
        if (p.SegonBuit || (nomes_amb_clau && p.PrimerBuit)) continue;
        double v = strtod(p.segon, nullptr);
        if (v < *minim) *minim = v;
        if (v > *maxim) *maxim = v;
        algun = true;
    }
    return algun ? 0 : 2;
}

int DonaRangValorsCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, uint8_t multiple,
                               uint8_t nomes_amb_clau, double *minim, double *maxim, uint8_t claus_no_zero,
                               uint8_t per_joins)
{
    *minim = *maxim = 0;
    // Results 0, 1 and 2 come from DonaRangValorsParelles; 3 means that the path reaches no
    // numeric field and 4 that the pairs could not be built. With 3 and 4 both limits stay 0.
    uint32_t camp = 0;
    const TAULA_BD *lloc = ResolAccesACampBD4(taula, acces, &camp);
    if (!lloc || DonaTipusCampBD(lloc, 0, camp) != 'N') return 3;
    PAS_ACCES_A_CAMP_BD4 pas{camp, ALIES_DARRER_PAS_BD4};
    ACCES_A_CAMP_BD4 un_pas{1, &pas};
    // Unless joins are asked for, a longer path is replaced by a single step on the table it
    // reaches. The range then covers that table's own records, linked from the first table or not,
    // and the key options apply to that table's key.
    bool sol = !per_joins && acces->n_passos >= 2;
    // amb_buits is 0, so records with a blank key or a blank value never enter this list.
    PARELLES_VALORS *l = DonaParellesValorsCamps(sol ? lloc : taula, sol ? &un_pas : acces, multiple,
                                                 SENSE_DIFERENTS_ODBC, 0, 0, claus_no_zero);
    if (!l) return 4;
    int r = DonaRangValorsParelles(l, nomes_amb_clau, minim, maxim);
    AlliberaParellesValors(&l);
    return r;
}

// Gives an array indexed by identifier, from 0 to n - 1, with the first pair of each and their
// count. The join writes the pairs of one record one after another, so the two numbers describe a
// run when no two records share the identifier. The caller owns the array.
INDEX_IDENTIFICADOR_PARELLES *IndexaIdentificadorsLlista(const PARELLES_VALORS *llista, uint32_t n)
{
    auto *index = static_cast<INDEX_IDENTIFICADOR_PARELLES *>(
        malloc((n ? n : 1) * sizeof(INDEX_IDENTIFICADOR_PARELLES)));
    if (!index)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    // -1 with a count of 0 marks an identifier without pairs.
    for (uint32_t i = 0; i < n; i++)
        index[i] = {-1, 0};
    for (uint32_t i = 0; llista && i < llista->n; i++)
    {
        const PARELLA_VALORS &p = llista->parella[i];
        if (p.PrimerBuit) continue;
        // The width includes the terminator, so one less is copied, and at most 511 so that the
        // NUL fits.
        size_t l = llista->AmpladaPrimer ? llista->AmpladaPrimer - 1 : 0;
        if (l > 511) l = 511;
        char text[512];
        memcpy(text, p.primer, l);
        text[l] = '\0';
        TreuBlancsExtrems(text);
        char *fi = nullptr;
        // strtoull accepts a minus sign and wraps the result to a large positive number, so
        // negatives are dropped beforehand.
        if (!text[0] || text[0] == '-') continue;
        unsigned long long id = strtoull(text, &fi, 10);
        // No digits, or an identifier outside the array. With n 4 and firsts "2", "2", "5", entry
        // 2 becomes {0, 2} and the 5 is ignored.
        if (fi == text || id >= n) continue;
        INDEX_IDENTIFICADOR_PARELLES &e = index[id];
        if (e.NParelles == 0) e.PrimeraParella = static_cast<int32_t>(i);
        e.NParelles++;
    }
    return index;
}

// ---------------------------------------------------------------- tables in memory

namespace
{
// The texts of the fields of every record, each value NUL-ended; the count of rows read.
int CarregaCamps(const TAULA_BD *taula, int32_t n, const uint32_t *camps, char ***files, uint8_t retalla,
                 uint32_t **amplades, uint32_t *n_files)
{
    *files = nullptr;
    if (amplades) *amplades = nullptr;
    *n_files = 0;
    uint32_t ncamps = DonaNCampsBD(taula);
    // A negative n asks for every field of the table; `camps` is then not used to choose them.
    uint32_t k = n < 0 ? ncamps : static_cast<uint32_t>(n);
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
    {
        auto *bd = static_cast<BASE_DADES_XP *>(taula->taula);
        std::vector<uint32_t> llista;
        for (uint32_t i = 0; i < k; i++)
            llista.push_back(n < 0 ? i : camps[i]);
        // One width per requested field, in the order requested. The array passes to the caller
        // when `amplades` is given and is freed here otherwise.
        uint32_t *a = static_cast<uint32_t *>(calloc(k ? k : 1, sizeof(uint32_t)));
        if (!a)
        {
            MostraSenseMemoria();
            return 0;
        }
        for (uint32_t i = 0; i < k; i++)
            a[i] = DonaAmpladaValorCarregatDBF(bd, llista[i]);
        uint32_t mida = 0;
        uint8_t opcions = CARREGA_DBF_TERMINA_VALORS | (retalla ? CARREGA_DBF_TREU_BLANCS_DRETA : 0);
        // With no fields nothing is read, and the call succeeds with null rows and a count of 0.
        if (k && !CarregaCampsDBFAMemoria(bd, static_cast<int32_t>(k), llista.data(), files, opcions, &mida))
        {
            free(a);
            return 0;
        }
        *n_files = *files ? bd->nregistres : 0;
        if (amplades)
            *amplades = a;
        else
            free(a);
        return 1;
    }
    case TAULA_BD_ODBC:
    {
        uint32_t *a = nullptr;
        uint8_t opcions = VALORS_ODBC_ACABA_AMB_NUL | (retalla ? VALORS_ODBC_TREU_BLANCS_DRETA : 0);
        if (!LlegeixValorsCampsODBC(static_cast<BD_ODBC *>(taula->taula), n < 0 ? TOTS_ELS_CAMPS_ODBC : k,
                                    camps, 0, OPERADOR_ODBC_CAP, nullptr, files, n_files, &a, opcions))
            return 0;
        // Callers such as CarregaTaulaBDMemoria take missing widths as a failure, so an empty
        // result gets them from the field descriptions.
        if (!a && k)
        {
            // No records: the widths are those of the descriptions.
            a = static_cast<uint32_t *>(calloc(k, sizeof(uint32_t)));
            if (!a)
            {
                MostraSenseMemoria();
                AlliberaMatriu2D(*files);
                *files = nullptr;
                return 0;
            }
            for (uint32_t i = 0; i < k; i++)
                a[i] = DonaAmpladaCampBD(taula, n < 0 ? i : camps[i]);
        }
        if (amplades)
            *amplades = a;
        else
            free(a);
        return 1;
    }
    default:
        InformaTipusTaulaBDNoServit(__LINE__);
        return 0;
    }
}
} // namespace

int CarregaCampsBD(const TAULA_BD *taula, int32_t n, const uint32_t *camps, char ***files, uint8_t retalla,
                   uint32_t **amplades)
{
    // The number of rows read is dropped here; CarregaValorsCampAccesBD4 is the variant that
    // passes it on.
    uint32_t n_files;
    return CarregaCamps(taula, n, camps, files, retalla, amplades, &n_files);
}

int CarregaTaulaBDMemoria(const TAULA_BD *taula, TAULA_BD_MEMORIA *memoria)
{
    // Cleared without freeing, so the structure must own nothing on entry. The zeros also let a
    // load that fails halfway be released as it stands.
    memset(memoria, 0, sizeof *memoria);
    memoria->NRegistres = DonaNRegistresBD(taula);
    uint32_t ncamps = DonaNCampsBD(taula);
    std::vector<uint32_t> coneguts;
    // Fields of an unknown type are left out, so position i in the arrays is field camp[i] of the
    // table, not field i.
    for (uint32_t i = 0; i < ncamps; i++)
        if (EsTipusCampDBFConegut(DonaTipusCampBD(taula, 0, i))) coneguts.push_back(i);
    if (coneguts.empty()) return 0;
    memoria->NCamps = static_cast<uint32_t>(coneguts.size());
    memoria->camp = static_cast<uint32_t *>(malloc(coneguts.size() * sizeof(uint32_t)));
    memoria->desplacament = static_cast<uint32_t *>(calloc(coneguts.size(), sizeof(uint32_t)));
    if (!memoria->camp || !memoria->desplacament)
    {
        MostraSenseMemoria();
        AlliberaTaulaBDMemoria(memoria);
        return 0;
    }
    memcpy(memoria->camp, coneguts.data(), coneguts.size() * sizeof(uint32_t));
    // When no field was left out, the whole table is requested with -1 instead of a list of
    // indexes.
    bool tots = coneguts.size() == ncamps;
    uint32_t llegides = 0;
    if (!CarregaCamps(taula, tots ? -1 : static_cast<int32_t>(memoria->NCamps), memoria->camp, &memoria->fila,
                      1, &memoria->amplada, &llegides) ||
        !memoria->amplada)
    {
        AlliberaTaulaBDMemoria(memoria);
        return 0;
    }
    // The rows describe the records read.
    memoria->NRegistres = llegides;
    uint32_t suma = 0;
    for (uint32_t i = 0; i < memoria->NCamps; i++)
    {
        // A value starts after the previous one and its NUL. Widths 5, 3 and 8 give offsets 0, 6
        // and 10; the sum is 19 and the row length 20.
        memoria->desplacament[i] = i ? memoria->desplacament[i - 1] + memoria->amplada[i - 1] + 1 : 0;
        suma += memoria->amplada[i] + 1;
    }
    memoria->LongitudFila = suma + 1;
    return 1;
}

void AlliberaTaulaBDMemoria(TAULA_BD_MEMORIA *memoria)
{
    if (!memoria) return;
    free(memoria->camp);
    AlliberaMatriu2D(memoria->fila);
    free(memoria->amplada);
    free(memoria->desplacament);
    // Clearing the pointers lets the structure be released again or loaded anew.
    memset(memoria, 0, sizeof *memoria);
}

// Reads the field in the table the path reaches, one row for each record of that table, with
// trailing blanks removed. Nothing is joined, so the rows do not line up with the records of
// `taula`.
int CarregaValorsCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, char ***files,
                              uint32_t *n_registres, uint32_t *amplada)
{
    *files = nullptr;
    *n_registres = 0;
    *amplada = 0;
    uint32_t camp = 0;
    const TAULA_BD *lloc = ResolAccesACampBD4(taula, acces, &camp);
    if (!lloc || camp >= DonaNCampsBD(lloc))
    {
        InformaTipusTaulaBDNoServit(__LINE__);
        return 0;
    }
    uint32_t *a = nullptr;
    if (!CarregaCamps(lloc, 1, &camp, files, 1, &a, n_registres)) return 0;
    *amplada = a ? a[0] : 0;
    free(a);
    return 1;
}

// Returns the position within `llista`, not the field index, which is llista->camp[position].
// Names match without regard to case. A miss shows a message as well as returning -1, so this is
// no silent test for a field.
int32_t CercaCampLlistaPerNom(const TAULA_BD *taula, const char *nom, const LLISTA_CAMPS_BD *llista)
{
    uint8_t tipus = TipusTaulaBD(taula);
    if (tipus == TAULA_BD_DBF || tipus == TAULA_BD_ODBC)
        for (uint32_t i = 0; nom && llista && llista->camp && i < llista->n; i++)
            if (KxIgualsSenseCas1252(DonaNomCampBD(taula, llista->camp[i], true), nom))
                return static_cast<int32_t>(i);
    const char *n = nom ? nom : "";
    // The type is read from the handle itself here, so one marked DBF or ODBC but without an open
    // table still gets the message, just without a table name.
    if (taula && taula->tipus == TAULA_BD_DBF)
    {
        if (taula->taula)
            MostraErrorMissatge(msg_general::No_trobo_camp_s_taula_s, n,
                                static_cast<const BASE_DADES_XP *>(taula->taula)->NomFitxer);
        else
            MostraErrorMissatge(msg_general::No_trobo_camp_s, n);
    }
    else if (taula && taula->tipus == TAULA_BD_ODBC)
    {
        const auto *bd = static_cast<const BD_ODBC *>(taula->taula);
        // An ODBC table is named after the source table of its first query, when there is one.
        const TAULA_ODBC *ori =
            bd && bd->ConsultaSQL && bd->NConsultesSQL ? bd->ConsultaSQL[0].taula_odbc_ori : nullptr;
        if (ori && ori->taula)
            MostraErrorMissatge(msg_general::No_trobo_camp_s_taula_s, n, ori->taula);
        else
            MostraErrorMissatge(msg_general::No_trobo_camp_s, n);
    }
    else
        InformaTipusTaulaBDNoServit(__LINE__);
    return -1;
}
