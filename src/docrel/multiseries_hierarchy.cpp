/*
 * Loads a multiseries layer into memory and picks its members by scale, extent or both.
 * ConstrueixJerarquiaMultiserie reads sheets first, then series, then members, because each member
 * looks up its scale limits among the sorted series and, when its own ".rel" has no usable extent,
 * takes that of its sheet. The three lists share one table loader, which gives each record to a
 * filling function that may leave it out. The hierarchy owns the resulting global blocks until
 * BuidaJerarquiaMultiserie frees them. SeleccionaCapesMultiserie then only reads the hierarchy and
 * returns indexes into its member array.
 */
#include "docrel/multiseries_hierarchy.h"

#include "rel/metadata_aggregations.h"

#include "docrel/layer_table_lookups.h"
#include "docrel/multiseries_tables.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/memory_blocks.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/profile_values.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/platform_instrument.h"
#include "rel/spatial_reference_sections.h"
#include "rel/rel_names.h"
#include "win32/codepages.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char MODUL[] = "mdjerarq";
const char SECCIO_AMBIT[] = "EXTENT";

// A zero-filled locked global block of `n` elements; null for none or out of memory.
template <typename T> T *AssignaBlocGlobal(uint32_t n)
{
    if (n == 0) return nullptr;
    // GHND asks for zeroed movable memory, which has no address until it is locked. Fields that a
    // filling function does not set therefore start as zeros.
    HGLOBAL h = GlobalAlloc(GHND, static_cast<SIZE_T>(n) * sizeof(T));
    if (!h) return nullptr;
    void *p = GlobalLock(h);
    if (!p) GlobalFree(h);
    return static_cast<T *>(p);
}

// Shrinks the block to `n` elements (freeing it for none). False when it cannot be resized: the
// block is then freed too.
template <typename T> bool EncongeixBlocGlobal(T *&p, uint32_t n)
{
    if (!p) return true;
    if (n == 0)
    {
        AlliberaBlocGlobal(p);
        return true;
    }
    // The handle is taken while p still leads to it, because the failure branch frees the block by
    // handle and not by address.
    HGLOBAL h = GlobalHandle(p);
    void *nou = ReassignaGlobal(p, static_cast<size_t>(n) * sizeof(T), GMEM_MOVEABLE);
    if (!nou)
    {
        if (h) GlobalFree(h);
        p = nullptr;
        return false;
    }
    p = static_cast<T *>(nou);
    return true;
}

// The sort order, the binary searches and the date and cut tests all go through this one
// comparison. A different rule in one of them could make a search miss entries that the sort had
// placed together.
int ComparaSenseCas(const char *a, const char *b)
{
    return KxComparaNomsWindows(a, b);
}

// `nom` trimmed and made absolute against the folder of `taula`, into `desti` (MIDA_CAMI).
// False when it is blank.
bool CamiDeTaula(char *desti, const char *nom, const char *taula)
{
    char cami[MIDA_CAMI];
    CopiaCadenaLimitada(cami, nom, sizeof cami);
    TreuBlancsExtrems(cami);
    if (EsCadenaEnBlanc(cami)) return false;
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, taula);
    // When the path cannot be resolved, the trimmed name is kept as the table gives it.
    const char *r = ResolCamiRelatiu(carpeta, cami, true);
    CopiaCadenaLimitada(desti, r ? r : cami, MIDA_CAMI);
    TreuBlancsExtrems(desti);
    return !EsCadenaEnBlanc(desti);
}

// The four EXTENT values of a ".rel"; a missing value reads as the no-value of its side.
void LlegeixAmbitREL(const char *rel, ENVOLUPANT *env)
{
    // Minimums default to the large positive no-value and maximums to the negative one, so a
    // missing side never widens the union made by AmpliaAmbit.
    env->MinX = LlegeixDoubleINI(rel, SECCIO_AMBIT, "MinX", VALOR_ENVOLUPANT_BUIT, 15);
    env->MaxX = LlegeixDoubleINI(rel, SECCIO_AMBIT, "MaxX", -VALOR_ENVOLUPANT_BUIT, 15);
    env->MinY = LlegeixDoubleINI(rel, SECCIO_AMBIT, "MinY", VALOR_ENVOLUPANT_BUIT, 15);
    env->MaxY = LlegeixDoubleINI(rel, SECCIO_AMBIT, "MaxY", -VALOR_ENVOLUPANT_BUIT, 15);
}

// One unusable side rejects the whole envelope, which sends the caller to its fallback extent.
bool EsAmbitUsable(const ENVOLUPANT &env)
{
    return EsValorAmbitUsable(env.MinX) && EsValorAmbitUsable(env.MaxX) && EsValorAmbitUsable(env.MinY) &&
           EsValorAmbitUsable(env.MaxY);
}

// A scale limit of the series ".rel": its value unless absent ("*") or not a number.
void LlegeixEscalaSerie(const char *rel, const char *clau, double *escala)
{
    char valor[64];
    // The "*" default marks an absent key. In that case, and when the text does not parse, *escala
    // is left alone, so the caller must have set its default beforehand.
    LlegeixCadenaINI("COLOR_TEXT", clau, "*", valor, sizeof valor, rel);
    if (valor[0] == '*') return;
    double v;
    if (sscanf(CompletaXifresSignificatives(valor), "%lf", &v) == 1) *escala = v;
}

// Opens a table of the multiseries for the hierarchy. False on failure, after message 486 for
// the extended variant.
bool ObreTaulaJerarquia(TAULA_MULTISERIE *taula, const char *nom, const char *const *camps, uint32_t n_camps)
{
    RESULTAT_TAULA_MULTISERIE r = ObreTaulaMultiserie(taula, nom, camps, n_camps, true);
    if (r == TAULA_MULTISERIE_ESTESA) ErrorIntern(__LINE__, MODUL);
    return r == TAULA_MULTISERIE_OK;
}

// The list of a table of the multiseries: `omple` fills the next entry from record r (false
// leaves the record out); the block is shrunk to the entries kept. False after the message.
template <typename T, typename OMPLE>
bool ConstrueixDeTaula(const char *taula_nom, const char *const *camps, uint32_t n_camps, T *&llista,
                       uint32_t &n_llista, OMPLE omple)
{
    char nom[MIDA_CAMI];
    // The table's path is kept for the whole loop, since the file names in its records are
    // resolved against its folder.
    CopiaCadenaLimitada(nom, taula_nom, sizeof nom);
    TAULA_MULTISERIE taula;
    if (!ObreTaulaJerarquia(&taula, nom, camps, n_camps)) return false;
    if (taula.n_registres > 0)
    {
        // Room is reserved for every record, the most that can be kept; an empty table leaves the
        // list null.
        llista = AssignaBlocGlobal<T>(taula.n_registres);
        if (!llista)
        {
            MostraErrorMissatge(msg_general::No_mem);
            TancaTaulaMultiserie(&taula);
            return false;
        }
    }
    uint32_t n = 0;
    // A rejected record does not advance n, so the next one reuses its slot. With five records of
    // which two have a blank FITXER, n ends at 3 and the kept entries stay contiguous in table
    // order.
    for (uint32_t r = 0; r < taula.n_registres; r++)
        if (omple(&llista[n], &taula, r, nom)) n++;
    TancaTaulaMultiserie(&taula);
    // Slot n may still hold what a rejected record had begun to write.
    if (n < taula.n_registres && llista) memset(&llista[n], 0, sizeof(T));
    if (!EncongeixBlocGlobal(llista, n))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    // The count is published only once the block has its final size. Until then it keeps its
    // earlier value, while the block already belongs to the hierarchy and is freed with it if a
    // later step fails.
    n_llista = n;
    return true;
}

// A sheet without its own extent takes that of its aggregated sheet polygons; a failure only
// leaves it without one.
void AmbitDeFullsAgregats(FULL_MULTISERIE *full)
{
    uint32_t n_agregacions = 0;
    AGREGACIO_MD *agregacions = nullptr;
    if (LlegeixAgregacionsMD(&n_agregacions, &agregacions, full->fitxer, NIVELL_JERARQUIC_SERIE,
                             NOM_NIVELL_FULL, false, true) == 0)
        OmpleDesDeFullsAgregats(n_agregacions, agregacions, FULLS_AGREGATS_AMBIT, &full->env, nullptr);
    // Freed whether or not the reading succeeded; the pointer starts null, so free has nothing to
    // do when no list was given.
    free(agregacions);
}

// Loads the sheets, taking each extent from the sheet's ".rel" and, if a side is unusable there,
// from its aggregated sheets. The numbers passed when reading values are positions in `camps`, so
// the two must change together. The final sort is what allows AssignaFullCapa to use a binary
// search.
bool ConstrueixFulls(JERARQUIA_MULTISERIE *j)
{
    static const char *const camps[] = {"FITXER", "ID_FULL", "ID_TALL"};
    if (!ConstrueixDeTaula(DonaTaulaJoinIdFull(j->cami, 1, nullptr, 0), camps, 3, j->fulls, j->n_fulls,
                           [](FULL_MULTISERIE *full, TAULA_MULTISERIE *taula, uint32_t r, const char *nom)
                           {
                               if (!CamiDeTaula(full->fitxer, DonaValorTaulaMultiserie(taula, r, 0), nom))
                                   return false;
                               CopiaValorTaulaMultiserie(full->ID_FULL, sizeof full->ID_FULL, taula, r, 1);
                               CopiaValorTaulaMultiserie(full->ID_TALL, sizeof full->ID_TALL, taula, r, 2);
                               LlegeixAmbitREL(full->fitxer, &full->env);
                               if (!EsAmbitUsable(full->env)) AmbitDeFullsAgregats(full);
                               return true;
                           }))
        return false;
    if (j->n_fulls > 1) qsort(j->fulls, j->n_fulls, sizeof(FULL_MULTISERIE), ComparaFullPerIdFull);
    return true;
}

// Loads the series with their scale limits. Sorting is by theme alone, so the dates of one theme
// form a run in no set order, which AssignaSerieCapa has to scan.
bool ConstrueixSeries(JERARQUIA_MULTISERIE *j)
{
    static const char *const camps[] = {"FITXER", "ID_TEMA", "ID_DATA"};
    if (!ConstrueixDeTaula(DonaTaulaJoinIdTema(j->cami, 1), camps, 3, j->series, j->n_series,
                           [](SERIE_MULTISERIE *serie, TAULA_MULTISERIE *taula, uint32_t r, const char *nom)
                           {
                               if (!CamiDeTaula(serie->fitxer, DonaValorTaulaMultiserie(taula, r, 0), nom))
                                   return false;
                               CopiaValorTaulaMultiserie(serie->ID_TEMA, sizeof serie->ID_TEMA, taula, r, 1);
                               CopiaValorTaulaMultiserie(serie->ID_DATA, sizeof serie->ID_DATA, taula, r, 2);
                               // The defaults go in first because LlegeixEscalaSerie writes only
                               // when it finds a number. A series giving just one limit keeps the
                               // default for the other.
                               serie->EscalaMinima = ESCALA_MINIMA_MULTISERIE_DEFECTE;
                               serie->EscalaMaxima = ESCALA_MAXIMA_MULTISERIE_DEFECTE;
                               LlegeixEscalaSerie(serie->fitxer, "EscalaMinima", &serie->EscalaMinima);
                               LlegeixEscalaSerie(serie->fitxer, "EscalaMaxima", &serie->EscalaMaxima);
                               return true;
                           }))
        return false;
    if (j->n_series > 1) qsort(j->series, j->n_series, sizeof(SERIE_MULTISERIE), ComparaSeriePerTema);
    return true;
}

// The scale limits of the member's series: the first of the run with its theme whose date is
// the member's.
void AssignaSerieCapa(const JERARQUIA_MULTISERIE *j, CAPA_MULTISERIE *capa)
{
    if (j->n_series == 0) return;
    SERIE_MULTISERIE clau;
    // Only ID_TEMA is filled in the key, as the comparison function reads no other field.
    CopiaCadenaLimitada(clau.ID_TEMA, capa->ID_TEMA, sizeof clau.ID_TEMA);
    size_t n_iguals = 0;
    size_t i = CercaBinariaIguals(&clau, j->series, j->n_series, sizeof(SERIE_MULTISERIE),
                                  ComparaSeriePerTema, KX_INDEX_NO_TROBAT, &n_iguals);
    if (i == KX_INDEX_NO_TROBAT) return;
    // With themes A, B, B, C and a member of theme B, the run starts at 1 and has 2 entries, so k
    // takes 1 and 2. If no date matches, the member keeps the default limits set by
    // ConstrueixCapes.
    for (size_t k = i; k < i + n_iguals; k++)
    {
        if (ComparaSenseCas(j->series[k].ID_DATA, capa->ID_DATA) != 0) continue;
        capa->EscalaMinima = j->series[k].EscalaMinima;
        capa->EscalaMaxima = j->series[k].EscalaMaxima;
        return;
    }
}

// The extent of the member's sheet and cut, for a member whose ".rel" gives none.
void AssignaFullCapa(const JERARQUIA_MULTISERIE *j, CAPA_MULTISERIE *capa)
{
    if (j->n_fulls == 0) return;
    FULL_MULTISERIE clau;
    CopiaCadenaLimitada(clau.ID_FULL, capa->ID_FULL, sizeof clau.ID_FULL);
    size_t n_iguals = 0;
    size_t i = CercaBinariaIguals(&clau, j->fulls, j->n_fulls, sizeof(FULL_MULTISERIE), ComparaFullPerIdFull,
                                  KX_INDEX_NO_TROBAT, &n_iguals);
    if (i == KX_INDEX_NO_TROBAT) return;
    // Several cuts can share a sheet identifier, so the run is scanned for the member's ID_TALL.
    // With no match the envelope read from the member's ".rel" stays as it was.
    for (size_t k = i; k < i + n_iguals; k++)
    {
        if (ComparaSenseCas(j->fulls[k].ID_TALL, capa->ID_TALL) != 0) continue;
        capa->env = j->fulls[k].env;
        return;
    }
}

// Grows `total` side by side: X from 0 to 10 joined with 5 to 20 gives 0 to 20. An empty envelope
// changes nothing, because its minimums are huge and its maximums hugely negative.
void AmpliaAmbit(ENVOLUPANT *total, const ENVOLUPANT &env)
{
    if (env.MinX < total->MinX) total->MinX = env.MinX;
    if (env.MaxX > total->MaxX) total->MaxX = env.MaxX;
    if (env.MinY < total->MinY) total->MinY = env.MinY;
    if (env.MaxY > total->MaxY) total->MaxY = env.MaxY;
}

// Loads the members in table order. The sheets and series must already be loaded and sorted, since
// the filling function searches both. A record without a usable name is rejected before it reaches
// the union, so it has no effect on the extent of the whole.
bool ConstrueixCapes(JERARQUIA_MULTISERIE *j)
{
    // The union has to start from the empty envelope: from zeros, it would always take in the
    // point 0,0.
    InicialitzaEnvolupantBuit(&j->env);
    static const char *const camps[] = {"FITXER", "ID_TEMA", "ID_DATA", "ID_FULL", "ID_TALL"};
    return ConstrueixDeTaula(DonaTaulaPrincipalREL(j->cami), camps, 5, j->capes, j->n_capes,
                             [j](CAPA_MULTISERIE *capa, TAULA_MULTISERIE *taula, uint32_t r, const char *nom)
                             {
                                 char dades[MIDA_CAMI];
                                 if (!CamiDeTaula(dades, DonaValorTaulaMultiserie(taula, r, 0), nom))
                                     return false;
                                 // FITXER is turned into the name of its ".rel", which is the file
                                 // the member keeps and from which its extent is read.
                                 CopiaCadenaLimitada(capa->fitxer, DonaNomFitxerRel(dades, nullptr, false),
                                                     sizeof capa->fitxer);
                                 if (EsCadenaEnBlanc(capa->fitxer)) return false;
                                 capa->EscalaMinima = ESCALA_MINIMA_MULTISERIE_DEFECTE;
                                 capa->EscalaMaxima = ESCALA_MAXIMA_MULTISERIE_DEFECTE;
                                 InicialitzaEnvolupantBuit(&capa->env);
                                 CopiaValorTaulaMultiserie(capa->ID_TEMA, sizeof capa->ID_TEMA, taula, r, 1);
                                 CopiaValorTaulaMultiserie(capa->ID_DATA, sizeof capa->ID_DATA, taula, r, 2);
                                 // Needs the theme and date copied just above; likewise
                                 // AssignaFullCapa needs the sheet and cut to be in place.
                                 AssignaSerieCapa(j, capa);
                                 CopiaValorTaulaMultiserie(capa->ID_FULL, sizeof capa->ID_FULL, taula, r, 3);
                                 CopiaValorTaulaMultiserie(capa->ID_TALL, sizeof capa->ID_TALL, taula, r, 4);
                                 LlegeixAmbitREL(capa->fitxer, &capa->env);
                                 if (!EsAmbitUsable(capa->env)) AssignaFullCapa(j, capa);
                                 AmpliaAmbit(&j->env, capa->env);
                                 return true;
                             });
}

// One side equal to its no-value makes the envelope count as empty. The comparison is exact,
// without the tolerance of EsValorAmbitUsable.
bool EsValorBuitExacte(const ENVOLUPANT &env)
{
    return env.MinX == VALOR_ENVOLUPANT_BUIT || env.MaxX == -VALOR_ENVOLUPANT_BUIT ||
           env.MinY == VALOR_ENVOLUPANT_BUIT || env.MaxY == -VALOR_ENVOLUPANT_BUIT;
}
} // namespace

bool EsValorAmbitUsable(double valor)
{
    if (!std::isfinite(valor)) return false;
    // Near 2.9e+301 the tolerance is about 1.6e+287, enough to absorb the rounding of a no-value
    // written as text and read back. An ordinary coordinate such as 4500000 lies about 2.9e+301
    // away from both no-values and passes.
    const double tolerancia = 25.0 * DBL_EPSILON * std::fmax(std::fabs(valor), VALOR_ENVOLUPANT_BUIT);
    return std::fabs(valor - VALOR_ENVOLUPANT_BUIT) > tolerancia &&
           std::fabs(valor + VALOR_ENVOLUPANT_BUIT) > tolerancia;
}

bool EsEscalaDinsLimitsMultiserie(const CAPA_MULTISERIE *capa, double escala)
{
    if (!capa) return false;
    const double a = capa->EscalaMinima, b = capa->EscalaMaxima;
    // Limits 1000 and 50000 accept 25000 in either order, as well as 1000 and 50000 themselves.
    return a <= b ? (a <= escala && escala <= b) : (b <= escala && escala <= a);
}

int ComparaFullPerIdFull(const void *a, const void *b)
{
    return ComparaSenseCas(static_cast<const FULL_MULTISERIE *>(a)->ID_FULL,
                           static_cast<const FULL_MULTISERIE *>(b)->ID_FULL);
}

int ComparaSeriePerTema(const void *a, const void *b)
{
    return ComparaSenseCas(static_cast<const SERIE_MULTISERIE *>(a)->ID_TEMA,
                           static_cast<const SERIE_MULTISERIE *>(b)->ID_TEMA);
}

void BuidaJerarquiaMultiserie(JERARQUIA_MULTISERIE *j)
{
    if (!j) return;
    AlliberaBlocGlobal(j->capes);
    AlliberaBlocGlobal(j->fulls);
    AlliberaBlocGlobal(j->series);
    // Pointers and counts are cleared together, so the structure can be built again.
    memset(j, 0, sizeof *j);
}

int ConstrueixJerarquiaMultiserie(const char *cami, JERARQUIA_MULTISERIE *j)
{
    // These checks come before anything is written to the hierarchy, which is why these failures
    // leave it untouched.
    if (!cami || !j || ComprovaAccesFitxer(cami, 4) != 0) return 0;
    CopiaCadenaLimitada(j->cami, cami, sizeof j->cami);
    // The order matters: members are resolved against the two lists before them. A failure at any
    // step releases what the earlier ones had loaded.
    if (!ConstrueixFulls(j) || !ConstrueixSeries(j) || !ConstrueixCapes(j))
    {
        BuidaJerarquiaMultiserie(j);
        return 0;
    }
    j->env_actual = j->env;
    SIST_REF_TRIPLET_MD sistema;
    memset(&sistema, 0, sizeof sistema);
    // A reference system that cannot be read does not undo the build; both texts then stay empty,
    // given that the hierarchy came in zero-filled.
    if (LlegeixSistRefHoritzontal(j->cami, SECCIO_SIST_REF_HORITZONTAL, NOM_SIST_REF_CARTOGRAFIC, &sistema,
                                  false) == 0)
    {
        CopiaCadenaLimitada(j->SistemaReferencia, sistema.HorizontalSystemIdentifier,
                            sizeof j->SistemaReferencia);
        CopiaCadenaLimitada(j->unitats, sistema.unitats, sizeof j->unitats);
    }
    return 1;
}

int SeleccionaCapesMultiserie(const JERARQUIA_MULTISERIE *j, uint32_t **index, uint32_t *n_index,
                              double escala, const ENVOLUPANT *ambit, int mode)
{
    if (!j || !index || !n_index) return 1;
    // The previous selection is released before the mode and envelope are checked, so an error
    // there also discards it. *index must therefore be null or a block from an earlier call.
    AlliberaBlocGlobal(*index);
    *n_index = 0;
    if (mode < SELECCIO_MULTISERIE_PER_ESCALA || mode > SELECCIO_MULTISERIE_PER_ESCALA_I_AMBIT)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    // Mode 0 sets only per_escala, mode 1 only per_ambit and mode 2 both, in which case a member
    // has to pass the two tests.
    const bool per_escala = mode != SELECCIO_MULTISERIE_PER_AMBIT;
    const bool per_ambit = mode != SELECCIO_MULTISERIE_PER_ESCALA;
    if (per_ambit && (!ambit || EsValorBuitExacte(*ambit))) return 1;
    // A hierarchy without members is a successful, empty selection.
    if (j->n_capes == 0 || !j->capes) return 0;

    // Sized for the case where every member is selected, then cut down to the n indexes in use.
    uint32_t *seleccio = AssignaBlocGlobal<uint32_t>(j->n_capes);
    if (!seleccio)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < j->n_capes; i++)
    {
        const CAPA_MULTISERIE &capa = j->capes[i];
        // A member without an extent cannot be placed, so it is left out when selecting by extent,
        // yet it can still be chosen by scale alone.
        if (per_ambit && (EsValorBuitExacte(capa.env) || !IntersecaEnvolupants(nullptr, &capa.env, ambit)))
            continue;
        if (per_escala && !EsEscalaDinsLimitsMultiserie(&capa, escala)) continue;
        seleccio[n++] = i;
    }
    if (!EncongeixBlocGlobal(seleccio, n))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    *index = seleccio;
    *n_index = n;
    return 0;
}
