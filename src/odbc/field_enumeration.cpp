/*
 * Tells which fields of a table are visible or can be symbolized, and numbers the fields of a tree
 * of associated tables in one flat order. RecorreCampsPla does the numbering: it walks the tree
 * depth first and hands each passing field to a function, with the steps that lead to it. The
 * functions that turn a position into a path, or a path into a position, all count with that walk,
 * so their numbers agree only under the same filters and flags. The rest moves among the visible
 * fields of one table and finds the widest field of a tree. Path steps lie on the C heap, and a
 * path that is returned belongs to the caller.
 */
#include "odbc/field_enumeration.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "odbc/band_set_operations.h"
#include "odbc/table_kind_wrappers.h"
#include "odbc/odbc_catalog.h"
#include "odbc/table_handle.h"
#include "odbc/table_handle_internal.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The value 3 is the one on which RecorreCampsPla goes down into associated tables. A field with
// it does not count as visible itself, though its tables are still walked.
bool VisibleNiOcultNiAmbTaules(uint8_t visible)
{
    return visible != 0 && visible != 3;
}

// Null for a field outside the table, so callers test the pointer instead of the range.
const CAMP_BD_XP *CampDBF(const TAULA_BD *taula, uint32_t camp)
{
    const auto *bd = static_cast<const BASE_DADES_XP *>(taula->taula);
    return bd->Camp && camp < bd->ncamps ? &bd->Camp[camp] : nullptr;
}

// Also null when the table has no description for query 0.
const CAMP_ODBC *CampODBC(const TAULA_BD *taula, uint32_t camp)
{
    const TAULA_ODBC *t = TaulaConsultaBD(taula, 0);
    return t && t->Camp && camp < t->ncamps ? &t->Camp[camp] : nullptr;
}

bool PassaFiltreTipus(const TAULA_BD *taula, uint32_t camp, uint8_t filtre)
{
    // Indexed by the filter, so filter 2 lets only fields of type 'C' pass. A filter beyond the
    // array passes no field and is turned away before the array is read.
    static const char lletres[] = {0, 'N', 'C', 'L', 'D'};
    if (filtre == FILTRE_TIPUS_TOTS || filtre >= sizeof lletres) return filtre == FILTRE_TIPUS_TOTS;
    return DonaTipusCampBD(taula, 0, camp) == lletres[filtre];
}

// An unknown filter lets no field through, so a walk with it finds nothing.
bool PassaFiltreVisible(const TAULA_BD *taula, uint32_t camp, uint8_t filtre)
{
    switch (filtre)
    {
    case FILTRE_CAMPS_TOTS:
        return true;
    case FILTRE_CAMPS_VISIBLES:
        return EsCampVisibleBD(taula, camp) == 1;
    case FILTRE_CAMPS_SIMBOLITZABLES:
        return EsCampSimbolitzableBD(taula, camp) == 1;
    case FILTRE_CAMPS_SENSE_GEOTOPO:
        return EsCampTipusGeoTopoBD(nullptr, taula, camp) == 0;
    default:
        return false;
    }
}

// The key of an associated table is not counted with ENUMERA_SENSE_CLAUS_ASSOCIADES. Only the
// tables below the root have a key in this sense: the root's relational field (field 0 of an
// ODBC result description that nobody set) is a field of the joined table like any other.
bool EsClauExclosa(const TAULA_BD *taula, uint32_t camp, uint8_t flags, size_t profunditat)
{
    // The depth is the number of steps above the field, 0 for fields of the root table.
    if (!(flags & ENUMERA_SENSE_CLAUS_ASSOCIADES) || profunditat == 0) return false;
    // A key that is also the graphic identifier stays in the numbering.
    return camp == DonaCampRelacionalBD(taula) && camp != DonaCampIdGraficBD(taula);
}

// Walks the fields of a tree in flat order. `f` is called, with the steps that lead to it (the
// last with alias -1), for every field that passes; true from `f` stops the walk. The filter 3
// becomes 0 inside associated tables. True when stopped.
template <typename F>
bool RecorreCampsPla(const TAULA_BD *taula, uint8_t filtre_visible, uint8_t filtre_tipus, uint8_t flags,
                     std::vector<PAS_ACCES_A_CAMP_BD4> &pila, F &f)
{
    // A field comes before the fields of its associated tables. With root fields A, B and C, and B
    // leading to a table with X and Y, the order is A, B, X, Y, C, numbered 0 to 4 when all pass.
    uint32_t n = DonaNCampsBD(taula);
    for (uint32_t i = 0; i < n; i++)
    {
        if (PassaFiltreVisible(taula, i, filtre_visible) && PassaFiltreTipus(taula, i, filtre_tipus) &&
            !EsClauExclosa(taula, i, flags, pila.size()))
        {
            // The step is there only during the call, so `f` must copy the steps if it wants to
            // keep them. Each push is undone before any return, which leaves the stack as it was
            // found.
            pila.push_back({i, ALIES_DARRER_PAS_BD4});
            bool atura = f(static_cast<const std::vector<PAS_ACCES_A_CAMP_BD4> &>(pila));
            pila.pop_back();
            if (atura) return true;
        }
        // This is tested whatever the filters said above: a field that does not pass itself can
        // still lead to fields that do.
        if (DonaVisibleCampBD(taula, i) != 3) continue;
        uint32_t nt = DonaNTaulesAssociadesCampBD(taula, i);
        uint8_t filtre_fill =
            filtre_visible == FILTRE_CAMPS_SENSE_GEOTOPO ? FILTRE_CAMPS_TOTS : filtre_visible;
        // The alias of a step is a signed 16-bit number, so tables numbered above 32767 could not
        // be named in a path and are not walked.
        for (uint32_t k = 0; k < nt && k <= static_cast<uint32_t>(INT16_MAX); k++)
        {
            const TAULA_BD *a = DonaTaulaAssociadaCampBD(taula, i, k);
            if (!a) continue;
            pila.push_back({i, static_cast<int16_t>(k)});
            bool atura = RecorreCampsPla(a, filtre_fill, filtre_tipus, flags, pila, f);
            pila.pop_back();
            if (atura) return true;
        }
    }
    return false;
}

// The steps must agree in number, field and alias, so the path searched for has to end with the
// alias the walk gives to last steps.
bool PilaIgualAcces(const std::vector<PAS_ACCES_A_CAMP_BD4> &pila, const ACCES_A_CAMP_BD4 *acces)
{
    if (pila.size() != acces->n_passos) return false;
    for (size_t i = 0; i < pila.size(); i++)
        if (pila[i].camp != acces->passos[i].camp || pila[i].i_alies != acces->passos[i].i_alies)
            return false;
    return true;
}

// The path's steps into its array (reused or grown). False after message 264, the path empty.
bool OmpleAcces(ACCES_A_CAMP_BD4 *acces, const std::vector<PAS_ACCES_A_CAMP_BD4> &pila)
{
    // realloc acts as malloc on the null array of a new path. The size is never 0, because the
    // walk pushes a step before it calls back. On failure the old array is still alive and is
    // released with the path's contents.
    void *nou = realloc(acces->passos, pila.size() * sizeof(PAS_ACCES_A_CAMP_BD4));
    if (!nou)
    {
        AlliberaAccesACampBD4(acces);
        MostraSenseMemoria();
        return false;
    }
    acces->passos = static_cast<PAS_ACCES_A_CAMP_BD4 *>(nou);
    memcpy(acces->passos, pila.data(), pila.size() * sizeof(PAS_ACCES_A_CAMP_BD4));
    acces->n_passos = static_cast<uint16_t>(pila.size());
    return true;
}

// The zeroed path has no steps and a null array, the state OmpleAcces can start from.
ACCES_A_CAMP_BD4 *NouAcces()
{
    auto *a = static_cast<ACCES_A_CAMP_BD4 *>(calloc(1, sizeof(ACCES_A_CAMP_BD4)));
    if (!a) MostraSenseMemoria();
    return a;
}

// The steps and the path are two heap blocks, and the path goes last because it holds the pointer
// to the steps.
void AlliberaNouAcces(ACCES_A_CAMP_BD4 *a)
{
    AlliberaAccesACampBD4(a);
    free(a);
}

// The strict description of slot 0 is the same in both places; message 486 otherwise.
bool MateixaDescripcio(const TAULA_BD *arbre, const ACCES_A_CAMP_BD4 *acces_arbre, const TAULA_BD *unida,
                       const ACCES_A_CAMP_BD4 *acces_unida)
{
    // A flat position says nothing about the field behind it. Comparing descriptions catches a
    // joined table whose fields do not follow the order of the walk.
    std::string a = DonaDescripcioEstrictaCampAccesBD4(arbre, acces_arbre, true, 0);
    std::string b = DonaDescripcioEstrictaCampAccesBD4(unida, acces_unida, true, 0);
    if (a == b) return true;
    InformaTipusTaulaBDNoServit(__LINE__);
    return false;
}
} // namespace

// ---------------------------------------------------------------- one field

int EsCampVisibleBD(const TAULA_BD *taula, uint32_t camp)
{
    // For a DBF table a name that begins with '_' also hides the field, a rule the other kinds do
    // not have. Kinds not listed count every field as visible, without checking its number.
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
    {
        const CAMP_BD_XP *c = CampDBF(taula, camp);
        return c && EsTipusCampDBFConegut(c->TipusCamp) && VisibleNiOcultNiAmbTaules(c->visible) &&
                       c->NomCamp[0] != '_'
                   ? 1
                   : 0;
    }
    case TAULA_BD_BANDES:
    {
        const OPERACIONS_CONJUNT_BANDES &op = DonaOperacionsConjuntBandes();
        VISTA_CAMP_BANDA b;
        BANDA_RASTER *banda = op.Banda(static_cast<const CONJUNT_BANDES *>(taula->taula), camp);
        return banda && op.VistaCamp(banda, &b) && VisibleNiOcultNiAmbTaules(*b.visible) ? 1 : 0;
    }
    case TAULA_BD_ODBC:
    {
        const CAMP_ODBC *c = CampODBC(taula, camp);
        return c && EsTipusCampODBCConegut(TaulaConsultaBD(taula, 0), camp) &&
                       VisibleNiOcultNiAmbTaules(c->visible)
                   ? 1
                   : 0;
    }
    default:
        return 1;
    }
}

int EsCampSimbolitzableBD(const TAULA_BD *taula, uint32_t camp)
{
    // The visibility of the field plays no part here, so a hidden field can still be symbolizable.
    // Band sets fall under the default and give 1.
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
    {
        const CAMP_BD_XP *c = CampDBF(taula, camp);
        return c && EsTipusCampDBFConegut(c->TipusCamp) && c->NomCamp[0] != '_' && c->simbolitzable ? 1 : 0;
    }
    case TAULA_BD_ODBC:
    {
        const CAMP_ODBC *c = CampODBC(taula, camp);
        return c && EsTipusCampODBCConegut(TaulaConsultaBD(taula, 0), camp) && c->simbolitzable ? 1 : 0;
    }
    default:
        return 1;
    }
}

// ---------------------------------------------------------------- moving among visible fields

int PrimerCampVisibleBD(const TAULA_BD *taula, uint32_t *camp)
{
    // Without a visible field `camp` becomes 0, which is also a valid field number, so the caller
    // has to look at the result.
    uint32_t n = DonaNCampsBD(taula);
    for (uint32_t i = 0; i < n; i++)
        if (EsCampVisibleBD(taula, i))
        {
            *camp = i;
            return 1;
        }
    *camp = 0;
    return 0;
}

// Searches from the end. `i` runs one above the field number so that the unsigned loop can stop at
// 0. `camp` is written at each step: without a visible field it ends at 0, and in a table without
// fields it is not touched.
int UltimCampVisibleBD(const TAULA_BD *taula, uint32_t *camp)
{
    uint32_t n = DonaNCampsBD(taula);
    for (uint32_t i = n; i > 0; i--)
    {
        *camp = i - 1;
        if (EsCampVisibleBD(taula, i - 1)) return 1;
    }
    return 0;
}

namespace
{
// For other kinds of table the moving functions return 0 and leave `camp` as it is.
bool ServeixMoviment(const TAULA_BD *taula)
{
    uint8_t t = TipusTaulaBD(taula);
    return t == TAULA_BD_DBF || t == TAULA_BD_ODBC;
}
} // namespace

// Looks forwards to the end of the table first and backwards only if nothing was found. From field
// 3, with 1 and 8 visible, the answer is 8 although 1 is nearer.
int CampVisibleMesProperBD(const TAULA_BD *taula, uint32_t *camp)
{
    if (!ServeixMoviment(taula)) return 0;
    uint32_t n = DonaNCampsBD(taula);
    for (uint32_t i = *camp; i < n; i++)
        if (EsCampVisibleBD(taula, i))
        {
            *camp = i;
            return 1;
        }
    // A starting field beyond the table is brought back to its end, so the backward search begins
    // at the last field.
    for (uint32_t i = *camp < n ? *camp : n; i > 0; i--)
        if (EsCampVisibleBD(taula, i - 1))
        {
            *camp = i - 1;
            return 1;
        }
    *camp = 0;
    return 0;
}

// Moves `camp` forwards by k visible fields. With 0, 2 and 5 visible, two steps from 0 lead to 5.
// The result is the new field held at `limit`, while `camp` itself is not held.
uint32_t AvancaCampsVisiblesBD(const TAULA_BD *taula, uint32_t *camp, uint32_t k, uint32_t limit)
{
    if (!ServeixMoviment(taula)) return 0;
    uint32_t n = DonaNCampsBD(taula);
    uint32_t i = *camp;
    for (uint32_t m = 0; m < k; m++)
    {
        do
        {
            // The test for an empty table comes first because n - 1 would wrap. When the fields
            // run out, `camp` stays where the walk ended and the result is `limit`.
            if (n == 0 || i >= n - 1)
            {
                *camp = i;
                return limit;
            }
            i++;
        } while (!EsCampVisibleBD(taula, i));
    }
    *camp = i;
    return i < limit ? i : limit;
}

// The mirror of AvancaCampsVisiblesBD, with a floor in place of the ceiling. With 0, 2 and 5
// visible, one step back from 5 sets `camp` to 2, and a floor of 3 makes the result 3.
uint32_t RetrocedeixCampsVisiblesBD(const TAULA_BD *taula, uint32_t *camp, uint32_t k, uint32_t terra)
{
    if (!ServeixMoviment(taula)) return 0;
    uint32_t i = *camp;
    for (uint32_t m = 0; m < k; m++)
    {
        do
        {
            if (i == 0)
            {
                *camp = 0;
                return terra;
            }
            i--;
        } while (!EsCampVisibleBD(taula, i));
    }
    *camp = i;
    return i > terra ? i : terra;
}

// ---------------------------------------------------------------- flat numbering

int DonaEnessimCampBD(const TAULA_BD *taula, uint32_t *n, uint8_t filtre_visible, uint8_t filtre_tipus,
                      ACCES_A_CAMP_BD4 *acces)
{
    // Positions start at 0, and the walk runs without flags, so the keys of associated tables are
    // counted.
    uint32_t comptador = 0;
    bool trobat = false, memoria = true;
    std::vector<PAS_ACCES_A_CAMP_BD4> pila;
    auto f = [&](const std::vector<PAS_ACCES_A_CAMP_BD4> &passos)
    {
        if (comptador != *n)
        {
            comptador++;
            return false;
        }
        trobat = true;
        memoria = OmpleAcces(acces, passos);
        return true;
    };
    RecorreCampsPla(taula, filtre_visible, filtre_tipus, 0, pila, f);
    if (trobat && memoria) return 1;
    // When the position lies beyond the last field, `n` receives the number of fields that pass,
    // so a very large position serves to count them. After a lack of memory `n` keeps its value.
    if (!trobat)
    {
        *n = comptador;
        AlliberaAccesACampBD4(acces);
    }
    return 0;
}

// Returns 0 when the field is found and 1 when not, the opposite sense of DonaEnessimCampBD. The
// counter grows for each passing field before the one searched for, and `posicio` is written only
// on success.
int DonaIndexCampEnumeratBD(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, uint32_t *posicio,
                            uint8_t filtre_visible, uint8_t flags)
{
    if (!acces || acces->n_passos == 0 || !acces->passos) return 1;
    uint32_t comptador = 0;
    bool trobat = false;
    std::vector<PAS_ACCES_A_CAMP_BD4> pila;
    auto f = [&](const std::vector<PAS_ACCES_A_CAMP_BD4> &passos)
    {
        if (PilaIgualAcces(passos, acces))
        {
            trobat = true;
            return true;
        }
        comptador++;
        return false;
    };
    RecorreCampsPla(taula, filtre_visible, FILTRE_TIPUS_TOTS, flags, pila, f);
    if (!trobat) return 1;
    *posicio = comptador;
    return 0;
}

// The field's position in the walk of the tree is taken as its field number in the joined table.
// In a tree A, B, C where B leads to X, the path to X becomes the single step 2. The flags must be
// those the joined table's order corresponds to.
ACCES_A_CAMP_BD4 *DonaAccesPlaDeAccesArbreBD(const TAULA_BD *unida, const TAULA_BD *arbre,
                                             const ACCES_A_CAMP_BD4 *acces, uint8_t flags)
{
    uint32_t posicio;
    if (DonaIndexCampEnumeratBD(arbre, acces, &posicio, FILTRE_CAMPS_TOTS, flags) != 0) return nullptr;
    ACCES_A_CAMP_BD4 *pla = NouAcces();
    if (!pla) return nullptr;
    pla->passos = static_cast<PAS_ACCES_A_CAMP_BD4 *>(malloc(sizeof(PAS_ACCES_A_CAMP_BD4)));
    if (!pla->passos)
    {
        MostraSenseMemoria();
        free(pla);
        return nullptr;
    }
    pla->n_passos = 1;
    pla->passos[0].camp = posicio;
    pla->passos[0].i_alies = ALIES_DARRER_PAS_BD4;
    if ((flags & ENUMERA_COMPROVA_DESCRIPCIO) && !MateixaDescripcio(arbre, acces, unida, pla))
    {
        AlliberaNouAcces(pla);
        return nullptr;
    }
    return pla;
}

// The inverse of DonaAccesPlaDeAccesArbreBD: walks the tree until the counter reaches the flat
// field number and copies the steps found there. Only a path of one final step is accepted. Null
// means failure, while a path of 0 steps means that the tree has no such field.
ACCES_A_CAMP_BD4 *DonaAccesArbreDeAccesPlaBD(const TAULA_BD *arbre, const TAULA_BD *unida,
                                             const ACCES_A_CAMP_BD4 *acces, uint8_t flags)
{
    if (!acces || acces->n_passos != 1 || !acces->passos || acces->passos[0].i_alies != ALIES_DARRER_PAS_BD4)
        return nullptr;
    ACCES_A_CAMP_BD4 *resultat = NouAcces();
    if (!resultat) return nullptr;
    uint32_t comptador = 0;
    bool trobat = false, memoria = true;
    std::vector<PAS_ACCES_A_CAMP_BD4> pila;
    auto f = [&](const std::vector<PAS_ACCES_A_CAMP_BD4> &passos)
    {
        if (comptador != acces->passos[0].camp)
        {
            comptador++;
            return false;
        }
        trobat = true;
        memoria = OmpleAcces(resultat, passos);
        return true;
    };
    RecorreCampsPla(arbre, FILTRE_CAMPS_TOTS, FILTRE_TIPUS_TOTS, flags, pila, f);
    if (!trobat) return resultat; // no field there: a path of 0 steps
    // OmpleAcces has already released the steps, so only the path itself is left to free.
    if (!memoria)
    {
        free(resultat);
        return nullptr;
    }
    if ((flags & ENUMERA_COMPROVA_DESCRIPCIO) && !MateixaDescripcio(arbre, resultat, unida, acces))
    {
        AlliberaNouAcces(resultat);
        return nullptr;
    }
    return resultat;
}

// ---------------------------------------------------------------- widths

namespace
{
// Width of a field of a DBF table (through a REL1 link field, or the table's own).
void AmpladaCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp, uint32_t *maxim)
{
    // Date fields count two characters more than their stored width, so a width of 8 counts as 10.
    // `maxim` is only ever raised.
    uint32_t a = DonaAmpladaCampBDXP(bd, link, camp);
    if (DonaTipusCampBDXP(bd, link, camp) == 'D') a += 2;
    if (a > *maxim) *maxim = a;
}
} // namespace

// The mode tells what `taula` points to: a DBF descriptor for 1, a table handle otherwise. `maxim`
// gathers the result over the whole recursion, so the caller must give it a starting value.
void DonaAmpladaMaximaCampsArbre(const void *taula, uint8_t mode, uint32_t *maxim)
{
    if (!taula) return;
    if (mode == 1)
    {
        const auto *bd = static_cast<const BASE_DADES_XP *>(taula);
        for (uint32_t i = 0; bd->Camp && i < bd->ncamps; i++)
        {
            const CAMP_BD_XP &c = bd->Camp[i];
            AmpladaCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, i, maxim);
            // A REL1 field adds the fields of its one associated table directly. A REL4 field has
            // an array of handles, each walked by a call with mode 2.
            if (c.visible == CAMP_DBF_LINK_REL1)
                for (uint32_t j = 0; c.TaulaAssociadaREL1.Camp && j < c.TaulaAssociadaREL1.ncamps; j++)
                    AmpladaCampBDXP(bd, i, j, maxim);
            else if (c.visible == CAMP_DBF_LINK_REL4)
                for (uint32_t k = 0; c.TaulaAssociada && k < c.NTaulesAssociades; k++)
                    DonaAmpladaMaximaCampsArbre(&c.TaulaAssociada[k], 2, maxim);
        }
        return;
    }
    const auto *h = static_cast<const TAULA_BD *>(taula);
    uint32_t n = DonaNCampsBD(h);
    for (uint32_t i = 0; i < n; i++)
    {
        // Dates count a fixed 47 on this road, whatever width their column has.
        uint32_t a = DonaTipusCampBD(h, 0, i) == 'D' ? 47 : DonaAmpladaCampConsultaBD(h, 0, i);
        if (a > *maxim) *maxim = a;
        if (DonaVisibleCampBD(h, i) != 3) continue;
        uint32_t nt = DonaNTaulesAssociadesCampBD(h, i);
        // A position without a table needs no test here, since the function returns at once on
        // null.
        for (uint32_t k = 0; k < nt; k++)
            DonaAmpladaMaximaCampsArbre(DonaTaulaAssociadaCampBD(h, i, k), 2, maxim);
    }
}
