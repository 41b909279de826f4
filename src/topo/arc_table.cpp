// The table of the arc layer a run is built from, and the arc attributes of kinds 2 and 6 read
// through it.
#include "topo/polygon_building.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel1.h"
#include "general/block_release.h"
#include "general/ini.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "odbc/distinct_values.h"
#include "odbc/table_handle.h"
#include "odbc/condition_sets.h"
#include "odbc/join_values.h"
#include "general/strings.h"
#include "rel/selected_graphic_ids.h"
#include "rel/rel_table_open.h"
#include "relformat/rel_versions.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace
{
// Two unsigned values stand for "no link": 4294967295 (-1) and 4294967292 (-4). The functions
// below turn either of them into the main table's own marker, MAX_TIPUS_NUMERADOR_CAMP_DBF.
bool SenseCamp(uint32_t c)
{
    return c == static_cast<uint32_t>(-1) || c == static_cast<uint32_t>(-4);
}
// Opens the arcs' table (unless it is open: `f_propi` false) and its linked part when the field
// is linked. False after message No_puc_obrir_s, with nothing left open by this call.
bool ObreTaulaArcsEnllac(BASE_DADES_XP *t, bool associada, uint32_t link, bool f_propi)
{
    if (f_propi && ObreFitxerBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, t->NomFitxer);
        return false;
    }
    if (associada && ObreFitxerBDXP(t, link) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, t->NomFitxer);
        // The main part is closed again just where this call opened it; a file the caller already
        // had open stays open.
        if (f_propi) TancaFitxerBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        return false;
    }
    return true;
}
// Closes what ObreTaulaArcsEnllac opened.
void TancaTaulaArcsEnllac(BASE_DADES_XP *t, bool associada, uint32_t link, bool f_propi)
{
    // The linked part goes first, the reverse of the opening. `associada`, `link` and `f_propi`
    // must be the values given to ObreTaulaArcsEnllac, or a file stays open or one that belongs to
    // somebody else is closed.
    if (associada) TancaFitxerBDXP(t, link);
    if (f_propi) TancaFitxerBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF);
}
} // namespace

// Tries the newer layout first (a REL4 beside the arcs) and otherwise opens the DBF with its older
// REL. Both ways end with `taula_arcs` set, but ownership differs: in the first the handle
// `taula_bd_arcs` holds the table and `taula_arcs` is an alias of it; in the second the handle
// stays empty and `taula_arcs` holds the table itself. Returns 0, or 1 on failure.
uint32_t ObreTaulaArcsCiclat(CONTEXT_CICLAT *ctx)
{
    std::string nom = std::string(ctx->nom_arcs ? ctx->nom_arcs : "") + "A.rel";
    if (nom.size() >= MIDA_CAMI)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    char rel[MIDA_CAMI];
    DonaCamiAbsolut(rel, nom.c_str());
    if (EsREL4(rel))
    {
        if (ObreTaulaDeREL(rel, &ctx->taula_bd_arcs, nullptr, 0) < 0) return 1;
        // The check must come before the cast below: `taula` is read as a BASE_DADES_XP, which
        // holds just for a table of DBF type.
        if (ctx->taula_bd_arcs.tipus != TAULA_BD_DBF)
        {
            MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
            TancaTaulaArcsCiclat(ctx);
            return 1;
        }
        ctx->taula_arcs = static_cast<BASE_DADES_XP *>(ctx->taula_bd_arcs.taula);
    }
    else
    {
        // An older layout: the table beside its ".rel", described by it.
        std::string dbf = std::string(ctx->nom_arcs) + "A.dbf";
        // `taula_bd_arcs.taula` stays null on this way, and the functions that follow a field path
        // test exactly that to refuse the older layout.
        ctx->taula_arcs = ObreDBFAmbREL(dbf.c_str());
        if (!ctx->taula_arcs) return 1; // the opening's own message
        if (ObreTaulesAssociadesBDXP(ctx->taula_arcs) != 0)
        {
            TancaTaulaArcsCiclat(ctx);
            return 1;
        }
    }
    // An IdGrafic outside the field list means the table has no graphic identifier. It is refused
    // here because IndexaTaulaArcsCiclat later uses Camp[IdGrafic] with no test of its own.
    if (ctx->taula_arcs->IdGrafic >= ctx->taula_arcs->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        TancaTaulaArcsCiclat(ctx);
        return 1;
    }
    return 0;
}

// Releases the table through whichever pointer owns it, never through both: when the handle is
// filled, `taula_arcs` points to the same table and releasing it as well would free it twice. Both
// pointers end null, so a second call finds nothing to do.
void TancaTaulaArcsCiclat(CONTEXT_CICLAT *ctx)
{
    if (ctx->taula_bd_arcs.taula)
    {
        BASE_DADES_XP *t = static_cast<BASE_DADES_XP *>(ctx->taula_bd_arcs.taula);
        // A null `pf` means the file is closed already, so just an open one is closed before the
        // structure goes.
        if (ctx->taula_bd_arcs.tipus == TAULA_BD_DBF && t->pf)
            TancaFitxerBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        AlliberaTaulaBD(&ctx->taula_bd_arcs);
        ctx->taula_bd_arcs = TAULA_BD{};
    }
    else if (ctx->taula_arcs)
    {
        if (ctx->taula_arcs->pf) TancaFitxerBDXP(ctx->taula_arcs, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        AlliberaBDXPAmbAssociades(ctx->taula_arcs);
    }
    ctx->taula_arcs = nullptr;
}

namespace
{
// Trims blanks and tabs at both ends, not just at the end: " \t12 " gives "12", and a text of
// blanks alone gives the empty string, which callers take as "no value".
std::string SenseBlancsFinals(const char *t)
{
    std::string s(t);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t i = s.find_first_not_of(" \t");
    return i == std::string::npos ? std::string() : s.substr(i);
}

// The distinct values of the arc field read back, found among the distinct ones: its position,
// or -1.
// A text that reads whole as a number (blanks around it allowed): never 0 for a text that is no
// number, as atof would give.
bool NumeroSencer(const std::string &v, double *x)
{
    char *fi = nullptr;
    *x = strtod(v.c_str(), &fi);
    // strtod leaves `fi` at the start when it could convert nothing, so an empty or wordy text is
    // refused instead of counting as 0.
    if (!fi || fi == v.c_str()) return false;
    // After the number nothing but blanks may follow: "12 " is accepted as 12, "12a" is refused.
    while (*fi == ' ')
        fi++;
    return *fi == '\0';
}

// Binary search, so the list must be ascending: by value in `numeros`, by strcmp in `textos`. With
// a null `numeros` the texts are searched. The match must be exact: in {1.5, 3, 7} the text "3"
// gives 1, while "4" stops at 7, differs from it and gives -1.
int64_t PosicioValor(const std::string &v, char **textos, const double *numeros, uint32_t n)
{
    if (numeros)
    {
        // A text that is no number was left out of the distinct numbers: it is none of them.
        double x;
        if (!NumeroSencer(v, &x)) return -1;
        const double *p = std::lower_bound(numeros, numeros + n, x);
        return p < numeros + n && *p == x ? p - numeros : -1;
    }
    char **p = std::lower_bound(textos, textos + n, v,
                                [](const char *a, const std::string &b) { return strcmp(a, b.c_str()) < 0; });
    return p < textos + n && v == *p ? p - textos : -1;
}

// Kind 6: the distinct values, their ranks (the order of "ORDRE_GRUP" first) and {arc, rank} for
// every non-blank value of every arc.
uint32_t PreparaGrupsArcs(CONTEXT_CICLAT *ctx)
{
    BASE_DADES_XP *t = ctx->taula_arcs;
    // From here on `link` is what the reading calls expect: the linking field's number, or the
    // marker that means the main table itself.
    bool associada = !SenseCamp(ctx->camp_enllac_arcs);
    uint32_t link = associada ? ctx->camp_enllac_arcs : MAX_TIPUS_NUMERADOR_CAMP_DBF;
    char **textos = nullptr;
    double *numeros = nullptr;
    uint32_t n = 0, no_numeros = 0, amplada = 0;
    char tipus = 0;
    uint8_t decimals = 0;
    // The two lists exist when PreparaAtributArcsCiclat came through a field path; otherwise the
    // values are read by field number through `index_valors_arcs`.
    bool per_cami = ctx->valors_arcs && ctx->index_parelles_arcs;
    ACCES_A_CAMP_BD4 acces{};
    const CAMP_BD_XP *camp_cami = nullptr;
    if (per_cami)
    {
        // The field the path reaches, in whichever table of the handle holds it.
        uint32_t c = 0;
        if (!Cadena_a_AccesACampBD4(&ctx->taula_bd_arcs, &acces, ctx->cami_arcs, ESTIL_ACCES_ALIES, 1)) return 1;
        TAULA_BD *final = ResolAccesACampBD4(&ctx->taula_bd_arcs, &acces, &c);
        if (final && final->tipus == TAULA_BD_DBF && c < static_cast<BASE_DADES_XP *>(final->taula)->ncamps)
            camp_cami = &static_cast<BASE_DADES_XP *>(final->taula)->Camp[c];
        uint32_t r = camp_cami ? DonaValorsDiferentsCampBD(&textos, &numeros, &n, &no_numeros, &amplada, &decimals,
                                                           &ctx->taula_bd_arcs, &acces)
                               : VALORS_DIFERENTS_CAP;
        // Released before either test below, so that both error returns leave nothing of the path
        // behind.
        AlliberaAccesACampBD4(&acces);
        // Tested before `r`: a field that was not found also sets `r` to VALORS_DIFERENTS_CAP, but
        // that case has had no message yet.
        if (!camp_cami) return ErrorIntern(__LINE__, "arc_table");
        if (r == VALORS_DIFERENTS_CAP) return 1; // reported
    }
    else if (DonaValorsDiferentsCampDBF(&textos, &numeros, &n, &no_numeros, &amplada, &tipus, &decimals, nullptr,
                                        nullptr, nullptr, t,
                                        associada ? static_cast<int32_t>(ctx->camp_enllac_arcs) : -1,
                                        ctx->camp_arcs) == VALORS_DIFERENTS_CAP)
        return 1; // reported
    // Frees the two lists at whichever return comes next. It keeps the addresses of the variables,
    // so it acts on what they hold at that moment.
    struct Allibera
    {
        char ***t;
        double **n;
        ~Allibera() { AlliberaSeleccio(t, n); }
    } allibera{&textos, &numeros};
    if (CreaLlistaCadenesValors(&ctx->textos_valors, &ctx->n_valors, textos, numeros, n, amplada, decimals, 1))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // The field's definition must come from the table that really holds the values: the one the
    // path reached, the linked table, or the arc table.
    const CAMP_BD_XP &camp = per_cami    ? *camp_cami
                             : associada ? t->Camp[link].TaulaAssociadaREL1.Camp[ctx->camp_arcs]
                                         : t->Camp[ctx->camp_arcs];
    if (CopiaCampBDXP(&ctx->camp_grup, &camp))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }

    // The number each value gets from "ORDRE_GRUP": the key "Atribut<k>" that names it.
    std::vector<uint32_t> numero(n, 0);
    // `n` must not be 0 inside, since the search below takes positions modulo `n`.
    if (ctx->fitxer_ordre_grup && n)
    {
        size_t darrer = 0;
        for (uint32_t k = 1;; k++)
        {
            char clau[32], valor[512];
            snprintf(clau, sizeof clau, "Atribut%" PRIu32, k);
            LlegeixCadenaINI("ORDRE_GRUP", clau, "", valor, sizeof valor, ctx->fitxer_ordre_grup);
            std::string v = SenseBlancsFinals(valor);
            // The first empty key ends the list, so the keys must be numbered without gaps: with
            // Atribut1 and Atribut3 alone, Atribut3 is not read.
            if (v.empty()) break;
            for (size_t j = 0; j < n; j++)
            {
                // The search starts at the last match and wraps round, which is short when the
                // file lists the values in nearly the same order: with `darrer` 4 and `n` 6 it
                // visits 4, 5, 0, 1, 2, 3.
                size_t i = (darrer + j) % n;
                double x = 0;
                // Numbers are compared by value, so "3.0" finds 3. Texts are compared over
                // `amplada` characters, and the length test keeps a longer text from matching by
                // its beginning: with width 4, "ROADS" does not match "ROAD".
                bool igual = numeros ? NumeroSencer(v, &x) && numeros[i] == x
                                     : strncmp(textos[i], v.c_str(), amplada) == 0 && v.size() <= amplada;
                if (igual)
                {
                    // A value named twice keeps the later number, as this overwrites the earlier
                    // one. A value the file does not name stays at 0.
                    numero[i] = k;
                    darrer = i;
                    break;
                }
            }
        }
    }
    std::vector<uint32_t> ordre(n);
    std::iota(ordre.begin(), ordre.end(), 0u);
    // The stable sort keeps the ascending order among equal numbers, and values not named in the
    // file, with 0, sort ahead of the named ones. For A, B, C, D with Atribut1=C and Atribut2=A,
    // `numero` is {2, 0, 1, 0} and `ordre` becomes {1, 3, 2, 0}: B, D, C, A.
    std::stable_sort(ordre.begin(), ordre.end(), [&](uint32_t a, uint32_t b) { return numero[a] < numero[b]; });
    std::vector<uint32_t> rang(n);
    // At least one entry is asked for, because malloc of 0 bytes may return null and would pass
    // for lack of memory.
    ctx->ordre_valors = static_cast<uint32_t(*)[2]>(malloc(std::max<size_t>(n, 1) * sizeof(uint32_t[2])));
    if (!ctx->ordre_valors)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    for (uint32_t r = 0; r < n; r++)
    {
        // `rang` is the inverse of `ordre`: from a value's position to its rank. With `ordre` {1,
        // 3, 2, 0} it is {3, 0, 2, 1}. `ordre_valors` keeps the other direction, {rank, position}.
        rang[ordre[r]] = r;
        ctx->ordre_valors[r][0] = r;
        ctx->ordre_valors[r][1] = ordre[r];
    }

    // The ranks of the arcs' values.
    std::vector<std::array<uint32_t, 2>> parells;
    if (per_cami)
    {
        const PARELLES_VALORS *l = ctx->valors_arcs;
        // The width counts one place more than the text may fill; strnlen below stops there, so a
        // text that fills its cell without a terminator is not read past its end.
        size_t w = l->AmpladaSegon ? l->AmpladaSegon - 1 : 0;
        for (uint32_t a = 0; a < ctx->n_arcs; a++)
        {
            const INDEX_IDENTIFICADOR_PARELLES &e = ctx->index_parelles_arcs[a];
            // A negative first pair marks an arc with no values, whatever its count says.
            uint32_t m = e.PrimeraParella < 0 ? 0 : e.NParelles;
            for (uint32_t k = 0; k < m; k++)
            {
                const PARELLA_VALORS &p = l->parella[static_cast<uint32_t>(e.PrimeraParella) + k];
                if (p.SegonBuit || !p.segon) continue;
                std::string v = SenseBlancsFinals(std::string(p.segon, strnlen(p.segon, w)).c_str());
                size_t inici = v.find_first_not_of(' ');
                if (inici == std::string::npos) continue;
                if (numeros) v = v.substr(inici);
                int64_t i = PosicioValor(v, textos, numeros, n);
                if (i < 0) return ErrorIntern(__LINE__, "arc_table");
                // An arc with several values enters once for each of them, so it may belong to
                // several groups. Repeated values are not merged here.
                parells.push_back({a, rang[i]});
            }
        }
    }
    else
    {
        bool f_propi = !t->pf;
        if (!ObreTaulaArcsEnllac(t, associada, link, f_propi)) return 1;
        std::string buffer(DonaAmpladaCampBDXP(t, link, ctx->camp_arcs) + 1, '\0');
        uint32_t resultat = 0;
        // Errors are kept in `resultat` instead of returning at once, so that the table is closed
        // below on failure too.
        for (uint32_t a = 0; a < ctx->n_arcs && resultat == 0; a++)
        {
            const INDEX_REGISTRES_ELEMENT &ix = ctx->index_valors_arcs[a];
            for (uint32_t k = 0; k < ix.n && resultat == 0; k++)
            {
                if (!LlegeixCellaDUnIdGrafic_DBF(buffer.data(), t, link, ctx->camp_arcs,
                                                 static_cast<int32_t>(k), -static_cast<int64_t>(ix.offset),
                                                 ix.n))
                {
                    resultat = ErrorIntern(__LINE__, "arc_table");
                    break;
                }
                std::string v = SenseBlancsFinals(buffer.c_str());
                // A blank cell puts the arc in no group.
                if (v.empty()) continue;
                int64_t i = PosicioValor(v, textos, numeros, n);
                if (i < 0)
                    resultat = ErrorIntern(__LINE__, "arc_table");
                else
                    parells.push_back({a, rang[i]});
            }
        }
        TancaTaulaArcsEnllac(t, associada, link, f_propi);
        if (resultat) return 1;
    }
    // By rank and then by arc, so that the arcs of one value lie together: {5,1}, {2,0}, {3,1}
    // become {2,0}, {3,1}, {5,1}.
    std::sort(parells.begin(), parells.end(),
              [](const std::array<uint32_t, 2> &x, const std::array<uint32_t, 2> &y)
              { return x[1] != y[1] ? x[1] < y[1] : x[0] < y[0]; });
    ctx->arcs_grup = static_cast<uint32_t(*)[2]>(malloc(std::max<size_t>(parells.size(), 1) * sizeof(uint32_t[2])));
    if (!ctx->arcs_grup)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    for (size_t i = 0; i < parells.size(); i++)
    {
        ctx->arcs_grup[i][0] = parells[i][0];
        ctx->arcs_grup[i][1] = parells[i][1];
    }
    ctx->n_arcs_grup = static_cast<uint32_t>(parells.size());
    return 0;
}

// Whether some condition of the set names its field by a path text.
bool CondicionsPerCami(const CONDICIONS_SELECCIO *condicions)
{
    const uint16_t n = DonaNCondicions(condicions, 0);
    for (uint16_t i = 0; i < n; i++)
        if (condicions->Condicio[i].NomCamp) return true;
    return false;
}

// The conditions that name a field path, resolved over the arc table's handle; their records
// selected through it. The paths made here are released again: the set stays the caller's.
uint32_t SeleccionaRegistresPerCami(CONTEXT_CICLAT *ctx, uint32_t *n, uint32_t **registres)
{
    if (!ctx->taula_bd_arcs.taula)
    {
        // A field path needs the table description of the newer layout.
        MostraErrorMissatge(msg_general::Operacio_no_possible_REL1_s,
                            std::string(ctx->nom_arcs ? ctx->nom_arcs : "") + ".arc");
        return 1;
    }
    CONDICIONS_SELECCIO *c = ctx->condicions_arcs;
    const uint16_t nc = DonaNCondicions(c, 0);
    // A condition on a field of the arc table given by its number takes that field's name for the
    // while, so that one set may hold both.
    std::vector<uint16_t> per_numero;
    const BASE_DADES_XP *t = ctx->taula_arcs;
    uint32_t r = 0;
    for (uint16_t i = 0; i < nc && r == 0; i++)
    {
        CONDICIO_SELECCIO &k = c->Condicio[i];
        // Just a plain field number of the arc table itself is turned into a name; conditions that
        // already have a name or a path, or that look at another table, stay as they came.
        if (k.NomCamp || k.Acces.n_passos > 0 || k.Taula != TAULA_CONDICIO_PROPIA || k.Camp < 0 ||
            static_cast<uint32_t>(k.Camp) >= t->ncamps)
            continue;
        // A copy and not the table's own name, because it is freed below while the table goes on
        // using its own.
        k.NomCamp = strdup(t->Camp[k.Camp].NomCamp);
        if (!k.NomCamp)
        {
            MostraErrorMissatge(msg_general::No_mem);
            r = 1;
        }
        else
            per_numero.push_back(i);
    }
    // The names must be resolved before the records are selected; the `||` skips the selection
    // when resolving fails.
    if (r == 0 && (ResolNomsCampsCondicions(c, &ctx->taula_bd_arcs) != 0 ||
                   SeleccionaRegistresCondicio(nullptr, &ctx->taula_bd_arcs, c, nullptr, n, registres) != 0))
        r = 1;
    // This loop must run before the next one: it knows the conditions to release by their name,
    // and the next loop clears the borrowed names.
    for (uint16_t i = 0; i < nc; i++)
        if (c->Condicio[i].NomCamp) AlliberaAccesACampBD4(&c->Condicio[i].Acces);
    // Takes back exactly the names lent above, also after a failure part way, so those conditions
    // are again given by number.
    for (uint16_t i : per_numero)
    {
        free(c->Condicio[i].NomCamp);
        c->Condicio[i].NomCamp = nullptr;
    }
    return r;
}

// Kind 2 by conditions: the graphic identifiers of the arc records they select.
uint32_t SeleccionaArcs(CONTEXT_CICLAT *ctx)
{
    BASE_DADES_XP *t = ctx->taula_arcs;
    uint32_t n = 0, *registres = nullptr;
    if (CondicionsPerCami(ctx->condicions_arcs)
            ? SeleccionaRegistresPerCami(ctx, &n, &registres)
            : SeleccionaRegistresCondicio(t, nullptr, ctx->condicions_arcs, nullptr, &n, &registres))
    {
        free(registres);
        return 1;
    }
    int r = 0;
    // `n_arcs - 1` is the highest arc identifier accepted. With no arcs the subtraction would wrap
    // to 4294967295, hence the test on `n_arcs`.
    if (n && ctx->n_arcs)
        r = DonaIdGraficsDeRegistres(&ctx->n_arcs_seleccionats, &ctx->arcs_seleccionats, t, ctx->n_arcs - 1, n,
                                     registres);
    free(registres);
    if (r) return 1;
    // An empty selection counts as a failure, so a return of 0 means there is at least one arc to
    // work on.
    if (ctx->n_arcs_seleccionats == 0)
    {
        MostraErrorMissatge(msg_general::Cap_arc_per_ciclar);
        return 1;
    }
    return 0;
}
} // namespace

// Opens the table and then prepares one source of values: the selected arcs for kind 2 with
// conditions, the {arc, value} pairs for a field path, or the index of records for a field number.
// Kind 6 goes on to build its groups from the last two. After a failure the parts already made
// stay in the context for AlliberaAtributArcsCiclat.
uint32_t PreparaAtributArcsCiclat(CONTEXT_CICLAT *ctx)
{
    if (ctx->tipus_ciclat != CICLAT_ATRIBUT_ARCS && ctx->tipus_ciclat != CICLAT_GRUPS)
    {
        ErrorIntern(__LINE__, "arc_table");
        return 1;
    }
    if (ObreTaulaArcsCiclat(ctx)) return 1;
    // Conditions take precedence over a field or path, and they are looked at for kind 2 alone.
    if (ctx->tipus_ciclat == CICLAT_ATRIBUT_ARCS && ctx->condicions_arcs) return SeleccionaArcs(ctx);
    if (ctx->cami_arcs && ctx->cami_arcs[0])
    {
        if (ParellesArcsCamiCiclat(ctx, ctx->cami_arcs, &ctx->valors_arcs, &ctx->index_parelles_arcs)) return 1;
        return ctx->tipus_ciclat == CICLAT_GRUPS ? PreparaGrupsArcs(ctx) : 0;
    }
    ctx->index_valors_arcs = IndexaTaulaArcsCiclat(ctx, ctx->camp_enllac_arcs, ctx->camp_arcs);
    if (!ctx->index_valors_arcs) return 1;
    return ctx->tipus_ciclat == CICLAT_GRUPS ? PreparaGrupsArcs(ctx) : 0;
}


// Groups the records of the arc table by graphic identifier, one entry per arc. `enllac` and
// `camp` are just checked here; the link is followed when cells are read. The caller owns the
// index and frees it with free; null means failure.
INDEX_REGISTRES_ELEMENT *IndexaTaulaArcsCiclat(CONTEXT_CICLAT *ctx, uint32_t enllac, uint32_t camp)
{
    BASE_DADES_XP *t = ctx->taula_arcs;
    // Both "no link" values are passed on as -1, so the check has a single form to deal with.
    if (uint16_t error =
            ComprovaCampTaulaCiclat(t, SenseCamp(enllac) ? static_cast<uint32_t>(-1) : enllac, camp))
    {
        MostraErrorMissatge(error);
        return nullptr;
    }
    // The file is left as it was found: it is closed at the end just when it was opened here.
    bool obert = t->pf != nullptr;
    if (!obert && ObreFitxerBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, t->NomFitxer);
        return nullptr;
    }
    const CAMP_BD_XP &id = t->Camp[t->IdGrafic];
    INDEX_REGISTRES_ELEMENT *index = IndexaRegistresPerIdGrafic(
        t->pf, ctx->n_arcs, t->nregistres, t->OffsetPrimerRegistre, t->BytesPerRegistre, id.BytesAcumulats,
        id.BytesPerCamp); // null after the indexer's message
    if (!obert) TancaFitxerBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    return index;
}

// Fills two lists that belong together: the pairs and, for each arc, where its pairs start and how
// many there are. If the index fails, `*valors` stays filled and the caller must still release it.
uint32_t ParellesArcsCamiCiclat(CONTEXT_CICLAT *ctx, const char *cami, PARELLES_VALORS **valors,
                                INDEX_IDENTIFICADOR_PARELLES **index)
{
    if (!ctx->taula_bd_arcs.taula)
    {
        // A field path needs the table description of the newer layout.
        MostraErrorMissatge(msg_general::Operacio_no_possible_REL1_s,
                            std::string(ctx->nom_arcs ? ctx->nom_arcs : "") + ".arc");
        return 1;
    }
    ACCES_A_CAMP_BD4 acces{};
    if (!Cadena_a_AccesACampBD4(&ctx->taula_bd_arcs, &acces, cami, ESTIL_ACCES_ALIES, 1)) return 1;
    *valors = DonaParellesValorsCamps(&ctx->taula_bd_arcs, &acces, 1, SENSE_DIFERENTS_ODBC, 0, 0, 0);
    AlliberaAccesACampBD4(&acces);
    if (!*valors) return 1;
    *index = IndexaIdentificadorsLlista(*valors, ctx->n_arcs);
    return *index ? 0 : 1;
}

// Writes one byte per arc, so `cert` needs room for `n_arcs` of them. The first pair of an arc
// decides; an arc with no pair or with an empty value gets 0.
void ArcsLogicsParellesCiclat(const CONTEXT_CICLAT *ctx, const PARELLES_VALORS *valors,
                              const INDEX_IDENTIFICADOR_PARELLES *index, uint8_t *cert)
{
    size_t w = valors->AmpladaSegon ? valors->AmpladaSegon - 1 : 0;
    for (uint32_t a = 0; a < ctx->n_arcs; a++)
    {
        const INDEX_IDENTIFICADOR_PARELLES &e = index[a];
        cert[a] = 0;
        if (e.PrimeraParella < 0 || e.NParelles == 0) continue;
        const PARELLA_VALORS &p = valors->parella[e.PrimeraParella];
        if (p.SegonBuit || !p.segon) continue;
        std::string v(p.segon, strnlen(p.segon, w));
        TreuBlancsExtrems(v.data());
        // The trimming works inside the string's buffer and leaves its size unchanged, so a blank
        // text is recognised by its first character, not by v.empty().
        cert[a] = v.c_str()[0] && NormalitzaValorLogic(v[0], 'F') != 'F';
    }
}

// The same answer as ArcsLogicsParellesCiclat, but read from the cells of a field given by number.
// `index` must come from IndexaTaulaArcsCiclat on this context, with an entry for each of the
// `n_arcs` arcs.
uint32_t LlegeixArcsLogicsCiclat(CONTEXT_CICLAT *ctx, const INDEX_REGISTRES_ELEMENT *index, uint32_t enllac,
                                 uint32_t camp, uint8_t *cert)
{
    BASE_DADES_XP *t = ctx->taula_arcs;
    if (!t || !index)
    {
        ErrorIntern(__LINE__, "arc_table");
        return 1;
    }
    bool associada = !SenseCamp(enllac);
    uint32_t link = associada ? enllac : MAX_TIPUS_NUMERADOR_CAMP_DBF;
    bool f_propi = !t->pf;
    if (!ObreTaulaArcsEnllac(t, associada, link, f_propi)) return 1;
    std::string valor(DonaAmpladaCampBDXP(t, link, camp) + 1, '\0');
    for (uint32_t a = 0; a < ctx->n_arcs; a++)
    {
        const INDEX_REGISTRES_ELEMENT &ix = index[a];
        // The && order matters: the cell is read just when the arc has a record, and `valor` is
        // looked at just after a successful read. The first record (0) decides. A failed read
        // gives 0 for that arc and does not stop the run, unlike in PreparaGrupsArcs.
        cert[a] = ix.n > 0 &&
                  LlegeixCellaDUnIdGrafic_DBF(valor.data(), t, link, camp, 0,
                                              -static_cast<int64_t>(ix.offset), ix.n) &&
                  NormalitzaValorLogic(valor[0], 'F') != 'F';
    }
    TancaTaulaArcsEnllac(t, associada, link, f_propi);
    return 0;
}

// Undoes PreparaAtributArcsCiclat, also after it failed part way, so pointers that were not filled
// must be null. The pointers are cleared as they are freed.
void AlliberaAtributArcsCiclat(CONTEXT_CICLAT *ctx)
{
    AlliberaIAnulla(free, ctx->index_valors_arcs, ctx->index_parelles_arcs, ctx->arcs_seleccionats);
    AlliberaParellesValors(&ctx->valors_arcs);
    ctx->n_arcs_seleccionats = 0;
    // `tipus_ciclat` must still be what it was during the preparation, or the group lists are left
    // unreleased. `fitxer_ordre_grup` is freed here as well, so it must come from malloc and
    // belong to the context.
    if (ctx->tipus_ciclat == CICLAT_GRUPS)
    {
        // The value texts lie in one block that starts at the first one.
        if (ctx->textos_valors) free(ctx->textos_valors[0]);
        free(ctx->textos_valors);
        ctx->textos_valors = nullptr;
        ctx->n_valors = 0;
        AlliberaCampBDXP(&ctx->camp_grup);
        AlliberaIAnulla(free, ctx->ordre_valors, ctx->poligons_valor, ctx->poligons_grup, ctx->mesures_grup,
                        ctx->arcs_grup, ctx->fitxer_ordre_grup);
        ctx->n_arcs_grup = ctx->n_poligons_grup = 0;
    }
    TancaTaulaArcsCiclat(ctx);
}
