// Elimination of polygons (kind 7): the source polygons that meet the chosen criteria lose one
// arc towards the neighbour that absorbs them, and the islands inside them go with them, so that
// the cycling traces the merged polygon. The pairs (eliminated, absorbing) feed the new table.
#include "topo/polygon_building.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "general/file_system.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/join_values.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Walks the source polygons, tests each against the active criteria and, for those that qualify,
// picks a neighbour, drops one arc towards it and records the pair. EliminaPoligonsCiclat drives
// the run: it loads the arcs open to merging, empties the pair list, loops over the polygons and
// finishes with a pass that drops arcs left inside merged groups. Island handling is recursive and
// leans on the shared pair list in the context, which doubles as the set of polygons already gone.
// That list must stay sorted by eliminated polygon, and a polygon must be recorded before its
// neighbours are visited.
const uint32_t CAP = static_cast<uint32_t>(-1);

struct ENTRADA
{
    uint32_t arc;
    uint32_t vei; // the source polygon on the other side
};

// Binary search for the first pair whose eliminated polygon is not below p, so it depends on the
// order AfegeixEliminat keeps. With no pairs the loop and the final access are both skipped, so a
// null list is acceptable while the count is 0.
bool EsEliminatCiclat(const CONTEXT_CICLAT *ctx, uint32_t p)
{
    uint32_t lo = 0, hi = ctx->n_eliminats;
    while (lo < hi)
    {
        uint32_t m = (lo + hi) / 2;
        if (ctx->eliminats[m][0] < p)
            lo = m + 1;
        else
            hi = m;
    }
    return lo < ctx->n_eliminats && ctx->eliminats[lo][0] == p;
}

// The arc list of source polygon p with the neighbour of each entry: the outer ring's entries
// (exterior) or those after it (the boundaries of its islands). False after a message.
bool LlegeixEntrades(CONTEXT_CICLAT *ctx, uint32_t p, bool exterior, std::vector<ENTRADA> *v)
{
    v->clear();
    if (p >= ctx->n_poligons_origen) return true;
    const REGISTRE_POLIGON &r = ctx->poligons_origen[p];
    // n_parts is used as the number of leading entries that form the outer ring, and CAP means
    // that all the entries belong to it. With n_parts 3 and n_arcs 8, the exterior call reads
    // entries 0 to 2 and the other call entries 3 to 7. The min keeps n_arcs - n_ext from wrapping
    // below zero.
    uint32_t n_ext = r.n_parts == CAP ? r.n_arcs : std::min(r.n_parts, r.n_arcs);
    if (p == 0) n_ext = 0; // the universal polygon has no outer ring
    uint32_t primer = exterior ? 0 : n_ext, n = exterior ? n_ext : r.n_arcs - n_ext;
    if (n == 0) return true;
    std::vector<uint8_t> b(static_cast<size_t>(n) * MIDA_ENTRADA_LLISTA_ARCS);
    FILE *f = ctx->f_poligons_origen;
    if (!f ||
        fseeko(f, static_cast<off_t>(r.offset_arcs) + static_cast<off_t>(primer) * MIDA_ENTRADA_LLISTA_ARCS,
               SEEK_SET) != 0 ||
        fread(b.data(), 1, b.size(), f) != b.size())
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput,
                            std::string(ctx->nom_poligons_origen ? ctx->nom_poligons_origen : "") + ".pol");
        return false;
    }
    for (uint32_t i = 0; i < n; i++)
    {
        // The arc number starts one byte into the entry. It is checked against n_arcs before it
        // indexes the side table, so a corrupt file ends in a message and not in a read out of
        // bounds.
        uint32_t a = kxle::TreuU32(&b[static_cast<size_t>(i) * MIDA_ENTRADA_LLISTA_ARCS + 1]);
        if (a >= ctx->n_arcs)
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput,
                                std::string(ctx->nom_poligons_origen ? ctx->nom_poligons_origen : "") +
                                    ".pol");
            return false;
        }
        const uint32_t *c = ctx->poligons_arc_origen[a];
        // An arc with p on both sides separates p from nobody, so there is no neighbour to report
        // and the read stops with an error.
        if (c[0] == p && c[1] == p)
        {
            MostraErrorFormat(
                "%s%s", DonaTextMissatge(msg_general::Costat_arc_ja_en_poligon).c_str(),
                FormataMissatge(msg_general::Arc_I32u_poligons_I32u_I32u, a, c[0], c[1]).c_str());
            return false;
        }
        v->push_back({a, c[0] == p ? c[1] : c[0]});
    }
    return true;
}

// Only the first character counts; null and empty text are false.
bool EsVerdader(const char *v)
{
    return v && *v && NormalitzaValorLogic(*v, 'F') != 'F';
}

// Folds the two special link values into MAX_TIPUS_NUMERADOR_CAMP_DBF, which the rest of the code
// takes to mean that the logical field is a column of taula_origen itself and not of a linked
// table.
uint32_t EnllacLogic(const CONTEXT_CICLAT *ctx)
{
    return ctx->camp_enllac_logic == CAP || ctx->camp_enllac_logic == static_cast<uint32_t>(-4)
               ? MAX_TIPUS_NUMERADOR_CAMP_DBF
               : ctx->camp_enllac_logic;
}

// The polygon's first logical value reads as true.
bool CampLogicVerdader(CONTEXT_CICLAT *ctx, uint32_t p)
{
    if (LogicPerCami(ctx))
    {
        const INDEX_IDENTIFICADOR_PARELLES &e = ctx->index_valors_origen[p];
        if (e.PrimeraParella < 0 || e.NParelles == 0) return false;
        const PARELLA_VALORS &v = ctx->valors_dissolucio->parella[e.PrimeraParella];
        if (v.SegonBuit || !v.segon) return false;
        // strnlen bounds the copy by the column width, since a value may fill it with no
        // terminator.
        std::string t(v.segon, strnlen(v.segon, ctx->valors_dissolucio->AmpladaSegon));
        TreuBlancsExtrems(t.data());
        // The trimming works on the raw buffer and leaves the string's size as it was, so the text
        // is read again through c_str().
        return EsVerdader(t.c_str());
    }
    const INDEX_REGISTRES_ELEMENT &ix = ctx->index_registres_origen[p];
    if (ix.n == 0) return false;
    std::vector<char> v(65536);
    return EsVerdader(LlegeixCellaDUnIdGrafic_DBF(v.data(), ctx->taula_origen, EnllacLogic(ctx),
                                                  ctx->camp_logic, 0, -static_cast<int64_t>(ix.offset),
                                                  ix.n));
}

// The record whose measures stand for source polygon p: its own, or its zone's when the run
// judges zones.
const REGISTRE_POLIGON &MesuresOrigen(const CONTEXT_CICLAT *ctx, uint32_t p)
{
    return ctx->zona_origen ? ctx->zones[ctx->zona_origen[p]] : ctx->poligons_origen[p];
}

// Polygon 0, or one that counts as it.
bool EsUniversal(const CONTEXT_CICLAT *ctx, uint32_t p)
{
    return p == 0 || (ctx->zona_origen && p < ctx->n_poligons_origen && ctx->zona_origen[p] == 0);
}

// Both thresholds are strict: a polygon exactly at the limit stays. The ratio needs a positive
// perimeter, which avoids a division by zero; area 50 with perimeter 100 gives 0.5 and meets a
// threshold of 0.6. The default case is the logical field.
bool CompleixCriteri(CONTEXT_CICLAT *ctx, uint32_t p, uint8_t criteri)
{
    const double area = MesuresOrigen(ctx, p).area, perimetre = MesuresOrigen(ctx, p).perimetre;
    switch (criteri)
    {
    case ELIMINA_PER_AREA:
        return area < ctx->llindar_area;
    case ELIMINA_PER_AREA_PERIMETRE:
        return perimetre > 0 && area / perimetre < ctx->llindar_area_perimetre;
    case ELIMINA_SENSE_DADES:
        return PoligonSenseDades(ctx, p) == 1;
    default:
        return CampLogicVerdader(ctx, p);
    }
}

// Combines the active criteria as "any" or "all" and stops at the first one that settles the
// answer: a hit in "any" mode, a miss in "all" mode. The measures come first because they are
// already in memory, while the last two criteria may have to read tables. With no criterion
// active, "all" mode would answer true, which is why EliminaPoligonsCiclat rejects that case
// beforehand.
bool EsEliminable(CONTEXT_CICLAT *ctx, uint32_t p)
{
    bool qualsevol = ctx->criteris_eliminacio & ELIMINA_QUALSEVOL_CRITERI;
    for (uint8_t c :
         {ELIMINA_PER_AREA, ELIMINA_PER_AREA_PERIMETRE, ELIMINA_SENSE_DADES, ELIMINA_PER_CAMP_LOGIC})
    {
        if (!(ctx->criteris_eliminacio & c)) continue;
        bool compleix = CompleixCriteri(ctx, p, c);
        if (qualsevol && compleix) return true;
        if (!qualsevol && !compleix) return false;
    }
    return !qualsevol;
}
} // namespace

// Inserts the pair in order by shifting the tail up one place. With keys 3, 7, 9 and p = 5, i
// falls from 3 to 1, two pairs move and 5 lands at index 1. The search runs from the end because
// the main loop goes through polygons in ascending order, so new keys often belong near the tail.
uint32_t AfegeixEliminat(CONTEXT_CICLAT *ctx, uint32_t p, uint32_t q)
{
    if (!ctx->eliminats || ctx->n_eliminats == ctx->capacitat_eliminats)
    {
        uint32_t c = ctx->eliminats ? ctx->capacitat_eliminats + 200 : 500;
        // The result goes to a separate pointer so that a failed realloc leaves the existing list
        // and its capacity valid.
        auto *nou = static_cast<uint32_t(*)[2]>(
            realloc(ctx->eliminats, static_cast<size_t>(c) * sizeof(uint32_t[2])));
        if (!nou)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        ctx->eliminats = nou;
        ctx->capacitat_eliminats = c;
    }
    uint32_t i = ctx->n_eliminats;
    while (i > 0 && ctx->eliminats[i - 1][0] >= p)
        i--;
    memmove(ctx->eliminats + i + 1, ctx->eliminats + i,
            static_cast<size_t>(ctx->n_eliminats - i) * sizeof(uint32_t[2]));
    ctx->eliminats[i][0] = p;
    ctx->eliminats[i][1] = q;
    ctx->n_eliminats++;
    return 0;
}

// Gives 1 when the polygon has no records or when its records hold nothing but blanks in the
// columns examined. One other character is enough for 0, so a stored "0" counts as data.
uint32_t PoligonSenseDades(CONTEXT_CICLAT *ctx, uint32_t p)
{
    BASE_DADES_XP *t = ctx->taula_origen;
    const INDEX_REGISTRES_ELEMENT &ix = ctx->index_registres_origen[p];
    if (ix.n == 0) return 1;
    std::vector<char> r(t->BytesPerRegistre);
    FILE *f = t->pf;
    // Reuses the table's handle when it is open; a handle opened here is closed at the end, the
    // other is left alone.
    bool propi = !f;
    if (propi) f = ObreFitxer(t->NomFitxer, "rb");
    uint32_t resultat = 1;
    if (!f || fseeko(f, static_cast<off_t>(ix.offset), SEEK_SET) != 0) goto fi;
    // The polygon's records lie one after another from ix.offset, so a single seek is enough.
    for (uint32_t k = 0; k < ix.n; k++)
    {
        if (fread(r.data(), 1, r.size(), f) != r.size())
        {
            resultat = 1;
            goto fi;
        }
        for (uint32_t c = 0; c < t->ncamps; c++)
        {
            // The graphic identifier and the geometry or topology fields are filled whatever the
            // user's data, so they must not count as data.
            if (c == t->IdGrafic || t->Camp[c].TipusCampGeoTopo != 0) continue;
            // When the logical field is itself a criterion and lives in this table, its value must
            // not count as data, or a polygon flagged for elimination could not also qualify as
            // having none.
            if ((ctx->criteris_eliminacio & ELIMINA_PER_CAMP_LOGIC) && !LogicPerCami(ctx) &&
                EnllacLogic(ctx) == MAX_TIPUS_NUMERADOR_CAMP_DBF && c == ctx->camp_logic)
                continue;
            const char *v = r.data() + t->Camp[c].BytesAcumulats;
            for (uint32_t i = 0; i < t->Camp[c].BytesPerCamp; i++)
                if (v[i] != ' ' && v[i] != '\t' && v[i] != '\0')
                {
                    resultat = 0;
                    goto fi;
                }
        }
    }
fi:
    if (propi && f) fclose(f);
    return resultat;
}

// Chooses the absorbing neighbour by the longest shared stretch or by the largest area, on a
// strict comparison, so a tie keeps the first one met and a measure of 0 is not picked.
uint32_t EliminaPoligon(CONTEXT_CICLAT *ctx, uint32_t p)
{
    if (p == 0 || EsEliminatCiclat(ctx, p)) return 1;
    std::vector<ENTRADA> v;
    if (!LlegeixEntrades(ctx, p, true, &v)) return 1;
    bool frontera = ctx->opcions_fusio & ELIMINA_FUSIO_FRONTERA_LLARGA;
    bool limitat = (ctx->opcions_fusio & ELIMINA_FUSIO_ARCS_LOGICS) && ctx->arcs_fusio;
    double millor = 0, tram = 0;
    uint32_t triat = CAP, absorbent = 0, reserva = CAP, vei_reserva = 0;
    for (size_t i = 0; i < v.size(); i++)
    {
        bool nou_tram = i == 0 || v[i].vei != v[i - 1].vei;
        double mesura;
        if (frontera)
        {
            // Adds up consecutive arcs with the same neighbour. For entries 4 (length 30), 4 (25)
            // and 6 (50) the running values are 30, 55 and 50, so neighbour 4 wins with 55 and its
            // second arc is the one dropped. The sum comes before the filter on allowed arcs, so a
            // barred arc still adds to the length of its stretch.
            tram = nou_tram ? ctx->arcs[v[i].arc].longitud : tram + ctx->arcs[v[i].arc].longitud;
            mesura = tram;
        }
        else
        {
            if (!nou_tram) continue;
            mesura = v[i].vei < ctx->n_poligons_origen ? MesuresOrigen(ctx, v[i].vei).area : 0;
        }
        if (limitat && !ctx->arcs_fusio[v[i].arc]) continue; // no merge across this arc
        if (EsUniversal(ctx, v[i].vei))
        {
            // The outside absorbs only when no other neighbour can.
            if (reserva == CAP)
            {
                reserva = v[i].arc;
                vei_reserva = v[i].vei;
            }
        }
        else if (mesura > millor)
        {
            triat = v[i].arc;
            absorbent = v[i].vei;
            millor = mesura;
        }
    }
    if (triat == CAP)
    {
        if (reserva == CAP) return 1;
        triat = reserva;
        absorbent = vei_reserva;
    }
    // One dropped arc is enough to join the two polygons; the other arcs they share go in
    // DeixaArcsInteriorsCiclat, which works from the pair recorded next.
    DeixaArcCiclat(ctx, triat);
    if (AfegeixEliminat(ctx, p, absorbent)) return 1;
    // Judged by zones, an island is a zone of its own: it stays unless it is small itself.
    if (ctx->zona_origen) return 0;
    return FusionaIllesPoligon(ctx, p, absorbent);
}

// Merges into q whatever lies within the inner boundaries of p. Skipping repeats of the previous
// neighbour only saves lookups; the pair list is what prevents an island from being handled twice.
uint32_t FusionaIllesPoligon(CONTEXT_CICLAT *ctx, uint32_t p, uint32_t q)
{
    std::vector<ENTRADA> v;
    if (!LlegeixEntrades(ctx, p, false, &v)) return 1;
    uint32_t anterior = CAP;
    for (const ENTRADA &e : v)
    {
        // The universal polygon (cells without data inside) is never absorbed.
        if (e.vei != anterior && e.vei != 0 && !EsEliminatCiclat(ctx, e.vei) &&
            FusionaIllaIVeins(ctx, e.vei, p, q))
            return 1;
        anterior = e.vei;
    }
    return 0;
}

// Spreads from one island to the polygons touching it, because some members of a group may not
// border p at all. If 5 goes to 2 and holds the adjoining islands 8 and 9, the call for 8 records
// (8,2), reaches 9 and records (9,2); back in the caller, 9 is found in the list and skipped.
uint32_t FusionaIllaIVeins(CONTEXT_CICLAT *ctx, uint32_t illa, uint32_t p, uint32_t q)
{
    std::vector<ENTRADA> v;
    if (!LlegeixEntrades(ctx, illa, true, &v)) return 1;
    for (const ENTRADA &e : v)
        DeixaArcCiclat(ctx, e.arc);
    // The island is recorded before any recursion. Two adjoining islands would otherwise call each
    // other without end.
    if (AfegeixEliminat(ctx, illa, q) || FusionaIllesPoligon(ctx, illa, q)) return 1;
    uint32_t anterior = CAP;
    for (const ENTRADA &e : v)
    {
        if (e.vei != anterior && e.vei != p && e.vei != 0 && !EsEliminatCiclat(ctx, e.vei) &&
            FusionaIllaIVeins(ctx, e.vei, p, q))
            return 1;
        anterior = e.vei;
    }
    return 0;
}

namespace
{
// Every arc left between two polygons that end up merged into one goes too: a polygon that
// touches its absorbing neighbour along several stretches, or two polygons absorbed by the same
// one that touch each other, would otherwise leave an arc inside the merged polygon.
void DeixaArcsInteriorsCiclat(CONTEXT_CICLAT *ctx)
{
    if (ctx->n_eliminats == 0) return;
    // Disjoint sets over the source polygons, each starting as its own root. They follow chains:
    // pairs (4,6) and (6,9) put 4, 6 and 9 under root 9, so an arc between 4 and 9 is found to be
    // interior as well.
    std::vector<uint32_t> pare(ctx->n_poligons_origen);
    for (uint32_t p = 0; p < ctx->n_poligons_origen; p++)
        pare[p] = p;
    auto arrel = [&](uint32_t p)
    {
        // Halves the path while climbing, which keeps later lookups short.
        while (pare[p] != p)
            p = pare[p] = pare[pare[p]];
        return p;
    };
    for (uint32_t i = 0; i < ctx->n_eliminats; i++)
    {
        const uint32_t a = ctx->eliminats[i][0], b = ctx->eliminats[i][1];
        if (a < ctx->n_poligons_origen && b < ctx->n_poligons_origen) pare[arrel(a)] = arrel(b);
    }
    for (uint32_t a = 0; a < ctx->n_arcs; a++)
    {
        const uint32_t *c = ctx->poligons_arc_origen[a];
        // Passes over arcs already out, arcs with the same polygon on both sides, and sides beyond
        // the range that pare covers.
        if (ctx->costats[2 * a] == COSTAT_FORA || c[0] == c[1] || c[0] >= ctx->n_poligons_origen ||
            c[1] >= ctx->n_poligons_origen)
            continue;
        if (arrel(c[0]) == arrel(c[1])) DeixaArcCiclat(ctx, a);
    }
}

// The arcs across which a merge is allowed, from the logical field of the arc table; the table
// stays open until the source layer is released.
uint32_t LlegeixArcsFusio(CONTEXT_CICLAT *ctx)
{
    free(ctx->arcs_fusio);
    // Asks for at least one byte, since calloc of zero may return null and would be taken for a
    // lack of memory. Zero means no merge across the arc.
    ctx->arcs_fusio = static_cast<uint8_t *>(calloc(std::max<uint32_t>(ctx->n_arcs, 1), 1));
    if (!ctx->arcs_fusio)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (!ctx->taula_arcs && ObreTaulaArcsCiclat(ctx)) return 1;
    if (ctx->cami_arc_fusio && ctx->cami_arc_fusio[0])
    {
        PARELLES_VALORS *valors = nullptr;
        INDEX_IDENTIFICADOR_PARELLES *ix = nullptr;
        uint32_t r = ParellesArcsCamiCiclat(ctx, ctx->cami_arc_fusio, &valors, &ix);
        if (r == 0) ArcsLogicsParellesCiclat(ctx, valors, ix, ctx->arcs_fusio);
        // Both results are released whether or not the pairs could be read.
        AlliberaParellesValors(&valors);
        free(ix);
        return r;
    }
    INDEX_REGISTRES_ELEMENT *index =
        IndexaTaulaArcsCiclat(ctx, ctx->camp_enllac_arc_fusio, ctx->camp_arc_fusio);
    if (!index) return 1;
    uint32_t r =
        LlegeixArcsLogicsCiclat(ctx, index, ctx->camp_enllac_arc_fusio, ctx->camp_arc_fusio, ctx->arcs_fusio);
    free(index);
    return r;
}
} // namespace

uint32_t EliminaPoligonsCiclat(CONTEXT_CICLAT *ctx)
{
    if ((ctx->criteris_eliminacio & 0x0F) == 0)
    {
        MostraErrorMissatge(msg_general::Cap_criteri_eliminacio);
        return 1;
    }
    if ((ctx->opcions_fusio & ELIMINA_FUSIO_ARCS_LOGICS) && LlegeixArcsFusio(ctx)) return 1;
    free(ctx->eliminats);
    ctx->eliminats = static_cast<uint32_t(*)[2]>(malloc(500 * sizeof(uint32_t[2])));
    if (!ctx->eliminats)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    ctx->capacitat_eliminats = 500;
    ctx->n_eliminats = 0;
    // A logical field in a linked table needs that table open for the whole loop, so it is opened
    // once here and closed after the last polygon.
    bool associada = (ctx->criteris_eliminacio & ELIMINA_PER_CAMP_LOGIC) && !LogicPerCami(ctx) &&
                     EnllacLogic(ctx) != MAX_TIPUS_NUMERADOR_CAMP_DBF;
    if (associada && ObreFitxerBDXP(ctx->taula_origen, ctx->camp_enllac_logic) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, ctx->taula_origen->NomFitxer);
        return 1;
    }
    // Criteria use the source measures, which are not updated as merges happen: a polygon that has
    // just absorbed others is still judged by its original size, and may go in its turn. Those
    // already gone as islands are turned away at the start of EliminaPoligon.
    for (uint32_t p = 1; p < ctx->n_poligons_origen; p++)
        if (!EsUniversal(ctx, p) && EsEliminable(ctx, p)) EliminaPoligon(ctx, p);
    if (associada) TancaFitxerBDXP(ctx->taula_origen, ctx->camp_enllac_logic);
    // Runs only once all the pairs are known, because a later elimination can join groups that
    // were separate until then.
    DeixaArcsInteriorsCiclat(ctx);
    // The allowed arcs matter only while neighbours are being chosen; the pair list stays in the
    // context for later use.
    free(ctx->arcs_fusio);
    ctx->arcs_fusio = nullptr;
    return 0;
}
