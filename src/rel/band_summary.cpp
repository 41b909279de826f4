#include "rel/band_summary.h"

#include "docrel/band_description.h"
#include "docrel/quality_trees.h"
#include "general/dates.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "refsys/envelope.h"
#include "rel/metadata_record.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
bool DoublesIguals(double a, double b)
{
    return std::fabs(a - b) <= 25 * 2.220446e-16 * std::fmax(std::fabs(a), std::fabs(b));
}

// Two missing texts are equal; a missing one differs from any present one.
bool TextsIguals(const char *a, const char *b)
{
    if (!a || !b) return !a && !b;
    return strcmp(a, b) == 0;
}

// The one rule of every selector: the value that most of the n elements share, ties keeping the
// earlier element. `compta(i)` says whether element i takes part (filters), `igual(i, j)` whether
// two elements hold the same value, `vegades(i)` how many elements from i on (i itself and the
// later ones that take part) hold the value of i. The index of the winner; 0 when none takes part.
template <typename COMPTA, typename IGUAL, typename VEGADES>
uint32_t IndexMesFrequentAmb(uint32_t n, COMPTA compta, IGUAL igual, VEGADES vegades_de)
{
    if (n < 2) return 0;
    bool hi_ha = false;
    uint32_t guanyador = 0, millor = 0, ultim = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        if (compta(i) && !(hi_ha && igual(i, guanyador)))
        {
            const uint32_t vegades = vegades_de(i);
            ultim = vegades;
            if (vegades > millor)
            {
                guanyador = i;
                millor = vegades;
                hi_ha = true;
            }
        }
        // No later element can be shared by more.
        if (static_cast<uint64_t>(i) + 1 + ultim >= n) break;
    }
    return guanyador;
}

// The rule counting by comparing pairs, for values without a byte form (quality trees, lists).
template <typename COMPTA, typename IGUAL> uint32_t IndexMesFrequent(uint32_t n, COMPTA compta, IGUAL igual)
{
    return IndexMesFrequentAmb(n, compta, igual,
                               [&](uint32_t i)
                               {
                                   uint32_t vegades = 1;
                                   for (uint32_t j = i + 1; j < n; j++)
                                       if (compta(j) && igual(i, j)) vegades++;
                                   return vegades;
                               });
}

// The elements that take part, grouped by the bytes of their values: the members of a group hold
// one value, so a single comparison tells how they compare among themselves or with another group.
struct GRUPS_VALORS
{
    std::vector<uint32_t> grup;                 // of each element; UINT32_MAX when it takes no part
    std::vector<std::vector<uint32_t>> membres; // of each group, in ascending order
};

template <typename COMPTA, typename CLAU> GRUPS_VALORS AgrupaValors(uint32_t n, COMPTA compta, CLAU clau)
{
    GRUPS_VALORS g;
    g.grup.assign(n, UINT32_MAX);
    std::unordered_map<std::string, uint32_t> index;
    for (uint32_t i = 0; i < n; i++)
    {
        if (!compta(i)) continue;
        const auto [it, nou] = index.emplace(clau(i), static_cast<uint32_t>(g.membres.size()));
        if (nou) g.membres.emplace_back();
        g.grup[i] = it->second;
        g.membres[it->second].push_back(i);
    }
    return g;
}

using VEINS_GRUPS = std::vector<std::vector<uint32_t>>;

// Values whose bytes differ are different values: no group has neighbours.
struct SenseVeins
{
    VEINS_GRUPS operator()(const GRUPS_VALORS &g) const { return VEINS_GRUPS(g.membres.size()); }
};

// The same rule without comparing every pair: `clau(i)` gives the bytes of the value of i, and
// `veins` the other groups whose values each group's value equals (reals within the tolerance
// have different bytes). When memory is short the pairs are compared instead.
template <typename COMPTA, typename IGUAL, typename CLAU, typename VEINS>
uint32_t IndexMesFrequentPerGrups(uint32_t n, COMPTA compta, IGUAL igual, CLAU clau, VEINS veins)
{
    if (n < 2) return 0;
    // Values that most elements share end the pairwise count in a few passes: it is tried first,
    // within a number of comparisons linear in n, and needs no memory.
    uint64_t pressupost = 16 * static_cast<uint64_t>(n) + 256;
    bool esgotat = false;
    const uint32_t i_pars = IndexMesFrequentAmb(n, compta, igual,
                                                [&](uint32_t i)
                                                {
                                                    uint32_t vegades = 1;
                                                    for (uint32_t j = i + 1; j < n && !esgotat; j++)
                                                    {
                                                        esgotat = pressupost-- == 0;
                                                        if (compta(j) && igual(i, j)) vegades++;
                                                    }
                                                    return vegades;
                                                });
    if (!esgotat) return i_pars;
    try
    {
        const GRUPS_VALORS g = AgrupaValors(n, compta, clau);
        const VEINS_GRUPS v = veins(g);
        auto posteriors = [&](uint32_t h, uint32_t i)
        {
            const std::vector<uint32_t> &m = g.membres[h];
            return static_cast<uint32_t>(m.end() - std::upper_bound(m.begin(), m.end(), i));
        };
        return IndexMesFrequentAmb(n, compta, igual,
                                   [&](uint32_t i)
                                   {
                                       const uint32_t gi = g.grup[i];
                                       // A value that is not equal to itself (not a number).
                                       uint32_t vegades = 1 + (igual(i, i) ? posteriors(gi, i) : 0);
                                       for (uint32_t h : v[gi])
                                           vegades += posteriors(h, i);
                                       return vegades;
                                   });
    }
    catch (const std::bad_alloc &)
    {
        return IndexMesFrequent(n, compta, igual);
    }
}

// One compared field of a value as a real: reals compare within the tolerance, whole numbers
// exactly.
struct CAMP_COMPARAT
{
    std::function<double(uint32_t)> valor;
    bool tolerant;
};

// The other groups equal to each group, for values made of reals and whole numbers. The values
// within the tolerance of a finite real lie side by side once sorted, an infinite real equals
// every finite one and the opposite infinity, and not a number equals nothing; so each group's
// candidates are those of its field with the fewest, each confirmed by `igual` on the groups'
// first members.
template <typename IGUAL> struct VeinsPerCamps
{
    const std::vector<CAMP_COMPARAT> &camps;
    IGUAL igual;

    VEINS_GRUPS operator()(const GRUPS_VALORS &g) const
    {
        const size_t n_grups = g.membres.size();
        struct ORDRE
        {
            std::vector<std::pair<double, uint32_t>> finits; // (value, group) in value order
            std::vector<uint32_t> mes_infinit, menys_infinit;
        };
        std::vector<ORDRE> ordres(camps.size());
        for (size_t f = 0; f < camps.size(); f++)
        {
            ORDRE &o = ordres[f];
            for (uint32_t h = 0; h < n_grups; h++)
            {
                const double x = camps[f].valor(g.membres[h][0]);
                if (std::isfinite(x))
                    o.finits.emplace_back(x, h);
                else if (std::isinf(x))
                    (x > 0 ? o.mes_infinit : o.menys_infinit).push_back(h);
            }
            std::sort(o.finits.begin(), o.finits.end());
        }
        VEINS_GRUPS veins(n_grups);
        struct CANDIDATS
        {
            size_t inici = 0, fi = 0;
            const std::vector<uint32_t> *altres[2] = {nullptr, nullptr};
            size_t mida() const
            {
                return fi - inici + (altres[0] ? altres[0]->size() : 0) + (altres[1] ? altres[1]->size() : 0);
            }
        };
        for (uint32_t h = 0; h < n_grups; h++)
        {
            const uint32_t r = g.membres[h][0];
            bool cap = false;
            CANDIDATS millor;
            size_t camp_millor = SIZE_MAX, mida_millor = SIZE_MAX;
            for (size_t f = 0; f < camps.size() && !cap; f++)
            {
                const ORDRE &o = ordres[f];
                const double a = camps[f].valor(r);
                CANDIDATS c;
                if (std::isnan(a))
                    cap = true;
                else if (std::isinf(a))
                {
                    c.fi = o.finits.size();
                    c.altres[0] = a > 0 ? &o.menys_infinit : &o.mes_infinit;
                }
                else if (!camps[f].tolerant)
                {
                    auto menor = [](const std::pair<double, uint32_t> &e, double x) { return e.first < x; };
                    auto major = [](double x, const std::pair<double, uint32_t> &e) { return x < e.first; };
                    c.inici = std::lower_bound(o.finits.begin(), o.finits.end(), a, menor) - o.finits.begin();
                    c.fi = std::upper_bound(o.finits.begin(), o.finits.end(), a, major) - o.finits.begin();
                }
                else
                {
                    c.inici = std::partition_point(o.finits.begin(), o.finits.end(),
                                                   [&](const std::pair<double, uint32_t> &e)
                                                   { return e.first < a && !DoublesIguals(a, e.first); }) -
                              o.finits.begin();
                    c.fi = std::partition_point(o.finits.begin(), o.finits.end(),
                                                [&](const std::pair<double, uint32_t> &e)
                                                { return e.first <= a || DoublesIguals(a, e.first); }) -
                           o.finits.begin();
                    c.altres[0] = &o.mes_infinit;
                    c.altres[1] = &o.menys_infinit;
                }
                if (!cap && c.mida() < mida_millor)
                {
                    millor = c;
                    camp_millor = f;
                    mida_millor = c.mida();
                }
            }
            if (cap || camp_millor == SIZE_MAX) continue;
            auto prova = [&](uint32_t k)
            {
                if (k != h && igual(r, g.membres[k][0])) veins[h].push_back(k);
            };
            const ORDRE &o = ordres[camp_millor];
            for (size_t m = millor.inici; m < millor.fi; m++)
                prova(o.finits[m].second);
            for (const std::vector<uint32_t> *altres : millor.altres)
                for (size_t m = 0; altres && m < altres->size(); m++)
                    prova((*altres)[m]);
        }
        return veins;
    }
};

template <typename IGUAL> VeinsPerCamps<IGUAL> Veins(const std::vector<CAMP_COMPARAT> &camps, IGUAL igual)
{
    return VeinsPerCamps<IGUAL>{camps, igual};
}

// The bytes of a value as a key.
template <typename T> std::string Octets(const T &valor)
{
    return std::string(reinterpret_cast<const char *>(&valor), sizeof valor);
}

template <typename T> const T &Camp(const void *primer, size_t pas, uint32_t i)
{
    return *reinterpret_cast<const T *>(static_cast<const char *>(primer) + pas * i);
}

bool Tots(uint32_t)
{
    return true;
}

// The winner among the values at a stride, with an optional filter byte at the same stride;
// `clau` gives the bytes of a value, `veins` the groups of equal values with other bytes.
template <typename T, typename IGUAL, typename CLAU, typename VEINS>
const T *MesFrequentAmbPas(const T *primer, const uint8_t *filtre, uint8_t valor, size_t pas, uint32_t n,
                           IGUAL igual, CLAU clau, VEINS veins)
{
    if (!primer) return nullptr;
    auto compta = [&](uint32_t i) { return !filtre || Camp<uint8_t>(filtre, pas, i) == valor; };
    return &Camp<T>(primer, pas,
                    IndexMesFrequentPerGrups(
                        n, compta,
                        [&](uint32_t i, uint32_t j)
                        { return igual(Camp<T>(primer, pas, i), Camp<T>(primer, pas, j)); },
                        [&](uint32_t i) { return clau(Camp<T>(primer, pas, i)); }, veins));
}

// Values compared by their bytes alone.
template <typename T>
const T *MesFrequentExacte(const T *primer, const uint8_t *filtre, uint8_t valor, size_t pas, uint32_t n)
{
    return MesFrequentAmbPas(
        primer, filtre, valor, pas, n, [](const T &a, const T &b) { return a == b; },
        [](const T &a) { return Octets(a); }, SenseVeins{});
}

const double *MesFrequentReal(const double *primer, const uint8_t *filtre, uint8_t valor, size_t pas,
                              uint32_t n)
{
    if (!primer) return nullptr;
    const std::vector<CAMP_COMPARAT> camps{{[&](uint32_t i) { return Camp<double>(primer, pas, i); }, true}};
    return MesFrequentAmbPas(
        primer, filtre, valor, pas, n, DoublesIguals, Octets<double>,
        Veins(camps, [&](uint32_t i, uint32_t j)
              { return DoublesIguals(Camp<double>(primer, pas, i), Camp<double>(primer, pas, j)); }));
}

// Texts compared up to their end.
const char *MesFrequentText(const char *primer, const uint8_t *filtre, uint8_t valor, size_t pas, uint32_t n)
{
    return MesFrequentAmbPas(
        primer, filtre, valor, pas, n, [](const char &a, const char &b) { return strcmp(&a, &b) == 0; },
        [](const char &a) { return std::string(&a); }, SenseVeins{});
}

// A missing text apart from every present one.
std::string ClauText(const char *text)
{
    return text ? std::string(1, '\1') + text : std::string(1, '\0');
}

char *const *MesFrequentTextPunter(char *const *primer, const uint8_t *filtre, uint8_t valor, size_t pas,
                                   uint32_t n)
{
    return MesFrequentAmbPas(
        primer, filtre, valor, pas, n, TextsIguals, [](char *const &text) { return ClauText(text); },
        SenseVeins{});
}

// The winning entry of an array of pointers to values, a null entry being a missing value.
template <typename T, typename IGUAL, typename CLAU>
const T *MesFrequentLlista(const T *const *valors, uint32_t n, IGUAL igual, CLAU clau)
{
    if (!valors || n == 0) return nullptr;
    return valors[IndexMesFrequentPerGrups(
        n, Tots,
        [&](uint32_t i, uint32_t j)
        {
            if (!valors[i] || !valors[j]) return !valors[i] && !valors[j];
            return igual(*valors[i], *valors[j]);
        },
        [&](uint32_t i)
        { return valors[i] ? std::string(1, '\1') + clau(*valors[i]) : std::string(1, '\0'); },
        SenseVeins{})];
}
} // namespace

const double *DonaDoubleMesFrequent(const double *primer, size_t pas, uint32_t n)
{
    return MesFrequentReal(primer, nullptr, 0, pas, n);
}

const double *DonaDoubleMesFrequentFiltre(const double *primer, const uint8_t *filtre, size_t pas, uint32_t n)
{
    return MesFrequentReal(primer, filtre, 1, pas, n);
}

const uint32_t *DonaEnterMesFrequent(const uint32_t *primer, size_t pas, uint32_t n)
{
    return MesFrequentExacte(primer, nullptr, 0, pas, n);
}

const uint8_t *DonaOctetMesFrequent(const uint8_t *primer, size_t pas, uint32_t n)
{
    return MesFrequentExacte(primer, nullptr, 0, pas, n);
}

const uint8_t *DonaOctetMesFrequentFiltre3(const uint8_t *primer, const uint8_t *filtre, size_t pas, uint32_t n)
{
    return MesFrequentExacte(primer, filtre, 3, pas, n);
}

const void *DonaPunterMesFrequent(const void *primer, size_t pas, uint32_t n)
{
    if (!primer) return nullptr;
    auto valor = [&](uint32_t i)
    {
        const void *p;
        memcpy(&p, static_cast<const char *>(primer) + pas * i, sizeof p);
        return p;
    };
    return static_cast<const char *>(primer) +
           pas * IndexMesFrequentPerGrups(
                     n, Tots, [&](uint32_t i, uint32_t j) { return valor(i) == valor(j); },
                     [&](uint32_t i) { return Octets(valor(i)); }, SenseVeins{});
}

const ARBRE_QUALITAT *DonaQualitatMesFrequent(const ARBRE_QUALITAT *primer, size_t pas, uint32_t n)
{
    if (!primer) return nullptr;
    return &Camp<ARBRE_QUALITAT>(primer, pas,
                                 IndexMesFrequent(n, Tots,
                                                  [&](uint32_t i, uint32_t j)
                                                  {
                                                      return SonIgualsQualitats(
                                                                 &Camp<ARBRE_QUALITAT>(primer, pas, i),
                                                                 &Camp<ARBRE_QUALITAT>(primer, pas, j)) != 0;
                                                  }));
}

const char *DonaTextMesFrequent(const char *primer, size_t pas, uint32_t n)
{
    return MesFrequentText(primer, nullptr, 0, pas, n);
}

const char *DonaTextMesFrequentFiltre(const char *primer, const uint8_t *filtre, size_t pas, uint32_t n)
{
    return MesFrequentText(primer, filtre, 1, pas, n);
}

const char *DonaTextMesFrequentFiltre3(const char *primer, const uint8_t *filtre, size_t pas, uint32_t n)
{
    return MesFrequentText(primer, filtre, 3, pas, n);
}

char *const *DonaTextPunterMesFrequent(char *const *primer, size_t pas, uint32_t n)
{
    return MesFrequentTextPunter(primer, nullptr, 0, pas, n);
}

char *const *DonaTextPunterMesFrequentFiltre(char *const *primer, const uint8_t *filtre, size_t pas, uint32_t n)
{
    return MesFrequentTextPunter(primer, filtre, 1, pas, n);
}

const char *DonaTextMesFrequentLlista(const char *const *valors, uint32_t n)
{
    return MesFrequentLlista(
        valors, n, [](const char &a, const char &b) { return strcmp(&a, &b) == 0; },
        [](const char &a) { return std::string(&a); });
}

const uint8_t *DonaOctetMesFrequentLlista(const uint8_t *const *valors, uint32_t n)
{
    return MesFrequentLlista(
        valors, n, [](uint8_t a, uint8_t b) { return a == b; }, [](const uint8_t &a) { return Octets(a); });
}

const int32_t *DonaEnterMesFrequentLlista(const int32_t *const *valors, uint32_t n)
{
    return MesFrequentLlista(
        valors, n, [](int32_t a, int32_t b) { return a == b; }, [](const int32_t &a) { return Octets(a); });
}

void DonaExtensioMesFrequent(const ENVOLUPANT *envolupant, const double *cella_x, const double *cella_y,
                             const int32_t *columnes, const int32_t *files, ENVOLUPANT *ambit,
                             ASPECTES_TECNICS_MD *tecnics, size_t pas, uint32_t n)
{
    auto env = [&](uint32_t i) -> const ENVOLUPANT & { return Camp<ENVOLUPANT>(envolupant, pas, i); };
    auto igual = [&](uint32_t i, uint32_t j)
    {
        const ENVOLUPANT &x = env(i), &y = env(j);
        return DoublesIguals(x.MinX, y.MinX) && DoublesIguals(x.MaxX, y.MaxX) &&
               DoublesIguals(x.MinY, y.MinY) && DoublesIguals(x.MaxY, y.MaxY) &&
               DoublesIguals(Camp<double>(cella_x, pas, i), Camp<double>(cella_x, pas, j)) &&
               DoublesIguals(Camp<double>(cella_y, pas, i), Camp<double>(cella_y, pas, j)) &&
               Camp<int32_t>(columnes, pas, i) == Camp<int32_t>(columnes, pas, j) &&
               Camp<int32_t>(files, pas, i) == Camp<int32_t>(files, pas, j);
    };
    const std::vector<CAMP_COMPARAT> camps{
        {[&](uint32_t i) { return env(i).MinX; }, true},
        {[&](uint32_t i) { return env(i).MaxX; }, true},
        {[&](uint32_t i) { return env(i).MinY; }, true},
        {[&](uint32_t i) { return env(i).MaxY; }, true},
        {[&](uint32_t i) { return Camp<double>(cella_x, pas, i); }, true},
        {[&](uint32_t i) { return Camp<double>(cella_y, pas, i); }, true},
        {[&](uint32_t i) { return static_cast<double>(Camp<int32_t>(columnes, pas, i)); }, false},
        {[&](uint32_t i) { return static_cast<double>(Camp<int32_t>(files, pas, i)); }, false}};
    auto clau = [&](uint32_t i)
    {
        const ENVOLUPANT &e = env(i);
        return Octets(e.MinX) + Octets(e.MaxX) + Octets(e.MinY) + Octets(e.MaxY) +
               Octets(Camp<double>(cella_x, pas, i)) + Octets(Camp<double>(cella_y, pas, i)) +
               Octets(Camp<int32_t>(columnes, pas, i)) + Octets(Camp<int32_t>(files, pas, i));
    };
    const uint32_t g = IndexMesFrequentPerGrups(n, Tots, igual, clau, Veins(camps, igual));
    *ambit = env(g);
    tecnics->CellX = Camp<double>(cella_x, pas, g);
    tecnics->CellY = Camp<double>(cella_y, pas, g);
    tecnics->columns = Camp<int32_t>(columnes, pas, g);
    tecnics->rows = Camp<int32_t>(files, pas, g);
}

void DonaDatesMesFrequents(const uint32_t *primer_n, INTERVAL_DATES *const *primer_llista, uint32_t *n_sortida,
                           const INTERVAL_DATES **sortida, size_t pas, uint32_t n)
{
    const uint32_t g = IndexMesFrequent(n, Tots,
                                        [&](uint32_t i, uint32_t j)
                                        {
                                            return ComparaLlistesIntervals(
                                                       Camp<uint32_t>(primer_n, pas, i),
                                                       Camp<INTERVAL_DATES *>(primer_llista, pas, i),
                                                       Camp<uint32_t>(primer_n, pas, j),
                                                       Camp<INTERVAL_DATES *>(primer_llista, pas, j)) != 0;
                                        });
    *n_sortida = Camp<uint32_t>(primer_n, pas, g);
    *sortida = Camp<INTERVAL_DATES *>(primer_llista, pas, g);
}

namespace
{
char *CopiaText(const char *text)
{
    return text ? strdup(text) : nullptr;
}

void Substitueix(char **desti, const char *font)
{
    free(*desti);
    *desti = CopiaText(font);
}

bool ExtensioEs(const char *ext, std::initializer_list<const char *> noms)
{
    for (const char *nom : noms)
        if (KxIgualsSenseCas1252(ext, nom)) return true;
    return false;
}

// Bands whose file names the format give that format's type.
void AssignaTipusPerExtensio(BANDA_RASTER *bandes, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
    {
        BANDA_RASTER &b = bandes[i];
        char ext[MIDA_CAMI];
        if (!b.NomFitxer || !DonaExtensio(ext, sizeof ext, b.NomFitxer) || strlen(ext) > 6) continue;
        int8_t codi = 0;
        if (ExtensioEs(ext, {"jpg", "jpeg"}))
            codi = 11;
        else if (b.TipusCompressio && b.TipusCompressio->nom[strspn(b.TipusCompressio->nom, " \t")])
            continue;
        else if (ExtensioEs(ext, {"jp2", "j2c", "jpc"}))
            codi = 12;
        else if (ExtensioEs(ext, {"sid"}))
            codi = 13;
        else if (ExtensioEs(ext, {"ecw"}))
            codi = 14;
        else if (ExtensioEs(ext, {"tif", "tiff"}))
            codi = 15;
        else
            continue;
        const TIPUS_DADA_RASTER *tipus = nullptr;
        if (DonaTipusDadaDeCodi(&tipus, codi)) b.TipusCompressio = tipus;
    }
}

// The bands of a record's band set, with their stride for the selectors.
struct RESUM
{
    METADADES_CAPA *md;
    CONJUNT_BANDES *c;
    const BANDA_RASTER *b;
    uint32_t n;
    static constexpr size_t pas = sizeof(BANDA_RASTER);
    double Double(double BANDA_RASTER::*camp) const { return *DonaDoubleMesFrequent(&(b->*camp), pas, n); }
};

void ResumeixNODATA(const RESUM &r)
{
    CONJUNT_BANDES *c = r.c;
    const BANDA_RASTER *b = r.b;
    c->TeNODATA = *DonaOctetMesFrequent2(&b->TeNODATA, r.pas, r.n);
    if (c->TeNODATA == 0)
    {
        free(c->TextNODATA);
        c->TextNODATA = nullptr;
        c->ValorNODATA = 0;
        c->NODATADef[0] = '\0';
        return;
    }
    c->ValorNODATA = *DonaDoubleMesFrequentFiltre(&b->ValorNODATA, &b->TeNODATA, r.pas, r.n);
    Substitueix(&c->TextNODATA, *DonaTextPunterMesFrequentFiltre(&b->TextNODATA, &b->TeNODATA, r.pas, r.n));
    CopiaCadenaLimitada(c->NODATADef, DonaTextMesFrequentFiltre(b->NODATADef, &b->TeNODATA, r.pas, r.n),
                        sizeof c->NODATADef);
}

void ResumeixTipus(const RESUM &r)
{
    CONJUNT_BANDES *c = r.c;
    const BANDA_RASTER *b = r.b;
    c->TipusCompressio = *static_cast<const TIPUS_DADA_RASTER *const *>(
        DonaPunterMesFrequent(&b->TipusCompressio, r.pas, r.n));
    c->BytesFila = *DonaEnterMesFrequent(&b->BytesFila, r.pas, r.n);
    c->TractamentVariable = *DonaOctetMesFrequent(&b->TractamentVariable, r.pas, r.n);
    if (c->TractamentVariable != TRACTAMENT_QUANTITATIU_CONTINU) return;
    CopiaCadenaLimitada(c->unitats, DonaTextMesFrequentFiltre3(b->unitats, &b->TractamentVariable, r.pas, r.n),
                        sizeof c->unitats);
    c->MostrarUnitats = *DonaOctetMesFrequentFiltre3(&b->MostrarUnitats, &b->TractamentVariable, r.pas, r.n);
}

void ResumeixResolucio(const RESUM &r)
{
    const BANDA_RASTER *b = r.b;
    SIST_REF_HORITZONTAL &s = r.md->SistRefHoritzontal;
    s.resolution = r.Double(&BANDA_RASTER::resolution);
    s.ResolutionY = r.Double(&BANDA_RASTER::ResolutionY);
    CopiaCadenaLimitada(s.ResolutionUnits, DonaTextMesFrequent(b->ResolutionUnits, r.pas, r.n),
                        sizeof s.ResolutionUnits);
    // The same bits compared as unsigned.
    s.EquivalentScaleDenominator = static_cast<int32_t>(
        *DonaEnterMesFrequent(reinterpret_cast<const uint32_t *>(&b->EquivalentScaleDenominator), r.pas, r.n));
    const ARBRE_QUALITAT *q = DonaQualitatMesFrequent(&b->QualitatHoritzontal, r.pas, r.n);
    AlliberaArbreQualitat(&s.qualitat);
    AfegeixArbreQualitat(&s.qualitat, q, nullptr);
}

void ResumeixTransformacions(const RESUM &r)
{
    const BANDA_RASTER *b = r.b;
    AMBIT &a = r.md->Ambit;
    a.toler_env = *DonaDoubleMesFrequent(&b->ambit.toler_env, r.pas, r.n);
    for (int k = 0; k < N_TRANSFORMACIONS_AMBIT; k++)
        a.transformacio[k] = *DonaDoubleMesFrequent(&b->ambit.transformacio[k], r.pas, r.n);
}

// The defaults of the spectral descriptions; a band without one counts as a missing value. False
// when memory ran out (reported).
bool ResumeixDescripcions(const RESUM &r)
{
    const uint32_t n = r.n;
    auto **textos = static_cast<const char **>(malloc(sizeof(const char *) * n));
    auto **octets = static_cast<const uint8_t **>(malloc(sizeof(const uint8_t *) * n));
    auto **enters = static_cast<const int32_t **>(malloc(sizeof(const int32_t *) * n));
    if (!textos || !octets || !enters)
    {
        free(textos);
        free(octets);
        free(enters);
        MostraSenseMemoria();
        return false;
    }
    auto d = [&](uint32_t i) { return r.b[i].DescripcioBanda; };
    CONJUNT_BANDES *c = r.c;
    for (uint32_t i = 0; i < n; i++)
        textos[i] = d(i) ? d(i)->unitatsWavelength : nullptr;
    const char *t = DonaTextMesFrequentLlista(textos, n);
    CopiaCadenaLimitada(c->unitatsWavelength, t ? t : "", sizeof c->unitatsWavelength);
    for (uint32_t i = 0; i < n; i++)
        octets[i] = d(i) ? &d(i)->BitsPerValue : nullptr;
    const uint8_t *o = DonaOctetMesFrequentLlista(octets, n);
    c->BitsPerValue = o ? *o : 0;
    for (uint32_t i = 0; i < n; i++)
        enters[i] = d(i) ? &d(i)->ToneGradation : nullptr;
    const int32_t *e = DonaEnterMesFrequentLlista(enters, n);
    c->ToneGradation = e ? *e : -1;
    for (uint32_t i = 0; i < n; i++)
        octets[i] = d(i) ? &d(i)->CalibRadiom : nullptr;
    o = DonaOctetMesFrequentLlista(octets, n);
    c->CalibRadiom = o ? *o : 0;
    for (uint32_t i = 0; i < n; i++)
        textos[i] = d(i) ? d(i)->unitatsL : nullptr;
    t = DonaTextMesFrequentLlista(textos, n);
    CopiaCadenaLimitada(c->unitatsL, t ? t : "", sizeof c->unitatsL);
    free(textos);
    free(octets);
    free(enters);
    return true;
}

void ResumeixDates(const RESUM &r)
{
    const BANDA_RASTER *b = r.b;
    AMBIT &a = r.md->Ambit;
    uint32_t n_dates = 0;
    const INTERVAL_DATES *dates = nullptr;
    DonaDatesMesFrequents(&b->ambit.nContentDate, &b->ambit.ContentDate, &n_dates, &dates, r.pas, r.n);
    free(a.ContentDate);
    a.ContentDate = nullptr;
    a.nContentDate = 0;
    INTERVAL_DATES *copia = nullptr;
    size_t n_copia = 0;
    if (n_dates > 0 && CopiaIntervalsDates(&copia, &n_copia, dates, n_dates) == 0)
    {
        a.ContentDate = copia;
        a.nContentDate = static_cast<uint32_t>(n_copia);
    }
    const ARBRE_QUALITAT *q = DonaQualitatMesFrequent(&b->ambit.QualitatTemporal, r.pas, r.n);
    AlliberaArbreQualitat(&a.QualitatTemporal);
    AfegeixArbreQualitat(&a.QualitatTemporal, q, nullptr);
}
} // namespace

void ActualitzaMDDesDeBandes(METADADES_CAPA *md)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return;
    auto *c = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    if (!c->bandes || c->n_bandes == 0) return;
    const RESUM r{md, c, c->bandes, c->n_bandes};
    const BANDA_RASTER *b = r.b;
    ASPECTES_TECNICS_MD &a = md->DescripcioGeneral.AspectesTecnics;

    Substitueix(&a.UbicacioAlternativa, *DonaTextPunterMesFrequent(&b->UbicacioAlternativa, r.pas, r.n));
    Substitueix(&a.BaseAlternativa, *DonaTextPunterMesFrequent(&b->BaseAlternativa, r.pas, r.n));
    DonaExtensioMesFrequent(&b->ambit.EXTENT, &b->CellX, &b->CellY, &b->columns, &b->rows, &md->Ambit.EXTENT, &a,
                            r.pas, r.n);
    a.ResolucioEscanneig_DPI = r.Double(&BANDA_RASTER::ResolucioEscanneig_DPI);
    a.ResolucioEscanneig_Y_DPI = r.Double(&BANDA_RASTER::ResolucioEscanneig_Y_DPI);
    AssignaTipusPerExtensio(c->bandes, c->n_bandes);
    ResumeixTipus(r);
    ResumeixNODATA(r);
    ResumeixResolucio(r);
    ResumeixTransformacions(r);
    ActualitzaEnvolupantTotalMD(md);
    c->IluminationElevationAngle = r.Double(&BANDA_RASTER::IluminationElevationAngle);
    c->IluminationAzimuthAngle = r.Double(&BANDA_RASTER::IluminationAzimuthAngle);
    if (!ResumeixDescripcions(r)) return;
    ResumeixDates(r);
}

void ActualitzaEnvolupantTotalMD(METADADES_CAPA *md)
{
    if (!md) return;
    ENVOLUPANT &total = md->Ambit.AmbitGlobal;
    const auto *c = md->TaulaBD.tipus == TAULA_BD_BANDES
                        ? static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula)
                        : nullptr;
    if (md->DescripcioGeneral.objects != 'I' || !c)
    {
        total = md->Ambit.EXTENT;
        return;
    }
    total.MinX = total.MinY = VALOR_SENSE_MD;
    total.MaxX = total.MaxY = -VALOR_SENSE_MD;
    for (uint32_t i = 0; c->bandes && i < c->n_bandes; i++)
    {
        const ENVOLUPANT &e = c->bandes[i].ambit.EXTENT;
        if (e.MinX < total.MinX) total.MinX = e.MinX;
        if (e.MaxX > total.MaxX) total.MaxX = e.MaxX;
        if (e.MinY < total.MinY) total.MinY = e.MinY;
        if (e.MaxY > total.MaxY) total.MaxY = e.MaxY;
    }
}
