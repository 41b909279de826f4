// The tables of polygon rebuilds: the records of the source polygons carried over to the new
// polygons that cover them, with the topological fields recomputed. Kinds 3, 4, 5 and 9 lay the
// fixed fields before the source fields; kinds 7 and 8 keep the source table's layout.
#include "topo/polygon_building.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel_description.h"
#include "dbf/dbf_settings.h"
#include "dbf/dbf_stream_blocks.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/refsys_units.h"
#include "rel/selected_graphic_ids.h"
#include "rel/metadata_record.h"
#include "win32/codepages.h"
#include "win32/memory_advice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// All bits set stands for "none": a source polygon not yet placed in a new one, or a field index
// that points at no column. As the largest uint32_t it fails the "< n" and "< ncamps" tests and
// sorts after the real numbers.
const uint32_t CAP = static_cast<uint32_t>(-1);

// Two values count as no field, 4294967295 (CAP) and 4294967292, so a test against CAP alone does
// not cover both.
bool SenseCamp(uint32_t c)
{
    return c == CAP || c == static_cast<uint32_t>(-4);
}

// True for the fields that are recomputed for the new polygon. They are left out when source
// fields are carried over and when a record is tested for content.
bool EsCampTopologic(const BASE_DADES_XP *t, uint32_t c)
{
    return c == t->IdGrafic || t->Camp[c].TipusCampGeoTopo != 0;
}

// A number right-aligned in the field; a value that does not fit leaves the field blank rather
// than cut digits off it.
void PosaNumero(char *registre, const CAMP_BD_XP &c, double v, bool enter)
{
    // The copy below takes the full width of the field whatever n is, so it counts on the
    // formatter padding the text to BytesPerCamp. Whole numbers are formatted with 0 decimals even
    // when the field declares some.
    char t[512];
    int n = FormataCampNumericDecimals(t, sizeof t, static_cast<int>(c.BytesPerCamp),
                                       enter ? 0 : static_cast<int>(c.decimals), v);
    char *d = registre + c.BytesAcumulats;
    if (n < 0 || static_cast<uint32_t>(n) > c.BytesPerCamp)
        memset(d, ' ', c.BytesPerCamp);
    else
        memcpy(d, t, c.BytesPerCamp);
}

// The field's bytes, maxim of them at the most, without the blanks at both ends. The trimming
// works on the characters in place and leaves the string's size as it was, so the result is built
// again from c_str() and ends at the first null.
std::string TextCamp(const char *registre, const CAMP_BD_XP &c, size_t maxim = SIZE_MAX)
{
    std::string s(registre + c.BytesAcumulats, std::min<size_t>(c.BytesPerCamp, maxim));
    TreuBlancsExtrems(s.data());
    return std::string(s.c_str());
}

// At least n buffers; a count set beforehand without buffers gets its buffers now.
bool Creix(LLISTA_REGISTRES_CICLAT *l, uint32_t n, size_t mida)
{
    // First call: the larger of the request and the preset count is allocated, and at least one
    // buffer. With l->n preset to 5 and a request of 3, the list gets 5 buffers.
    if (!l->buffers)
    {
        n = std::max<uint32_t>(std::max(n, l->n), 1);
        l->buffers = CreaLlistaBuffers(n, mida, LLISTA_BUFFERS_BLANCS);
        if (!l->buffers) return false;
        l->n = n;
        return true;
    }
    // The list never shrinks here. l->n changes only once the enlargement has succeeded, so after
    // a failure it still tells the buffers there are.
    if (n <= l->n) return true;
    if (AmpliaLlistaBuffers(&l->buffers, l->n, n, mida, LLISTA_BUFFERS_BLANCS)) return false;
    l->n = n;
    return true;
}

// The records of source polygon S into the list, from the file, through the block reader when
// there is one. False after message 20.
bool LlegeixRegistresOrigen(CONTEXT_CICLAT *ctx, FILE *f, LECTOR_BLOCS_STREAM *lector, uint32_t s,
                            LLISTA_REGISTRES_CICLAT *l, uint32_t *n)
{
    // The index gives, for each source polygon, the offset of its first record and how many follow
    // it without gaps. The records go to the first *n buffers of the list; any buffers beyond them
    // may still hold records of an earlier polygon.
    const BASE_DADES_XP *t = ctx->taula_origen;
    const INDEX_REGISTRES_ELEMENT &ix = ctx->index_registres_origen[s];
    *n = ix.n;
    // Not an error: the caller sees *n at 0 and must not look at the buffers, which were not
    // touched.
    if (ix.n == 0) return true;
    if (!Creix(l, ix.n, t->BytesPerRegistre + 1)) return false;
    if (lector)
    {
        // Record k starts k record lengths after the offset: with offset 1000 and records of 50
        // bytes, record 2 is read at 1100. The product is made in 64 bits so that it can't wrap.
        for (uint32_t k = 0; k < ix.n; k++)
            if (!lector->Llegeix(static_cast<uint64_t>(ix.offset) + static_cast<uint64_t>(k) * t->BytesPerRegistre,
                                 l->buffers[k], t->BytesPerRegistre))
                goto error;
        return true;
    }
    // No seek (a system call each) where the stream already stands; asking where it stands is free.
    if (ftello(f) != static_cast<off_t>(ix.offset) && fseeko(f, static_cast<off_t>(ix.offset), SEEK_SET) != 0)
        goto error;
    // Sequential reads leave the stream just after the last record, so a next polygon whose
    // records follow directly needs no seek.
    for (uint32_t k = 0; k < ix.n; k++)
        if (fread(l->buffers[k], 1, t->BytesPerRegistre, f) != t->BytesPerRegistre) goto error;
    return true;
error:
    MostraErrorMissatge(msg_general::Error_lectura_s_Corromput,
                        std::string(ctx->nom_poligons_origen ? ctx->nom_poligons_origen : "") + "P.dbf");
    return false;
}

// A stream over the source table that closes itself only if it was opened here. One borrowed from
// the table stays open for its owner.
struct FITXER_ORIGEN
{
    FILE *f = nullptr;
    bool propi = false;
    ~FITXER_ORIGEN()
    {
        if (propi && f) fclose(f);
    }
};

// Uses the stream the table already has, or opens the file for reading when it has none. With a
// borrowed stream the reads move the position that the table's other users see.
bool ObreOrigen(const CONTEXT_CICLAT *ctx, FITXER_ORIGEN *o)
{
    BASE_DADES_XP *t = ctx->taula_origen;
    o->f = t->pf;
    if (!o->f)
    {
        o->f = ObreFitxer(t->NomFitxer, "rb");
        o->propi = true;
    }
    if (!o->f) MostraErrorMissatge(msg_general::No_puc_obrir_s, t->NomFitxer);
    return o->f != nullptr;
}

// Bisection for the first pair whose first number is not below s, so the pairs must be sorted by
// that number. With first numbers 2, 5, 9 and s = 5, hi goes from 3 to 1, lo from 0 to 1, and pair
// 1 matches. An empty list gives false.
bool EsEliminat(const CONTEXT_CICLAT *ctx, uint32_t s)
{
    uint32_t lo = 0, hi = ctx->n_eliminats;
    while (lo < hi)
    {
        uint32_t m = (lo + hi) / 2;
        if (ctx->eliminats[m][0] < s)
            lo = m + 1;
        else
            hi = m;
    }
    return lo < ctx->n_eliminats && ctx->eliminats[lo][0] == s;
}

} // namespace

// Creates the table's file and leaves it open at the first record, ready for EscriuRegistre to
// write one record after another without seeking. The fields of bd must be defined before the
// call.
bool CreaFitxerTaulaCiclat(BASE_DADES_XP *bd, const std::string &nom)
{
    PreparaEstructuraDBF(bd);
    CopiaCadenaLimitada(bd->ModeLectura, "w+b", sizeof bd->ModeLectura);
    if (!CreaNouFitxerDBF(bd, nom.c_str(), g_ModeInteraccio == 1)) return false;
    // Opening with "w+b" empties a file, so the mode must be "r+b" before ObreFitxerBDXP opens the
    // one just created.
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    bd->ModeAcces = 0;
    if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0) return false;
    // The records are written from the stream's current position; without this seek they would not
    // be sure to start where the header says.
    if (fseeko(bd->pf, static_cast<off_t>(bd->OffsetPrimerRegistre), SEEK_SET) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom.c_str());
        return false;
    }
    return true;
}

// Writes exactly one record length at the current position. Buffers may be a byte longer than
// that; the extra byte is not written. A partial write counts as a failure.
bool EscriuRegistre(BASE_DADES_XP *bd, const char *registre, const std::string &nom)
{
    if (fwrite(registre, 1, bd->BytesPerRegistre, bd->pf) == bd->BytesPerRegistre) return true;
    MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom.c_str());
    return false;
}

// To be called once, after the last record. n must be the number of records really written, as it
// becomes the table's record count.
bool AcabaTaulaCiclat(BASE_DADES_XP *bd, uint32_t n, const std::string &nom)
{
    // The flush comes before the count is stored: a full disk may show only when the buffered
    // records go out, and the header must not then announce them.
    if (fflush(bd->pf) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom.c_str());
        return false;
    }
    bd->nregistres = n;
    return EscriuNRegistresDBF(bd) != 0;
}

// Closes the table in both cases. After an earlier failure it returns true, as closing adds no
// failure of its own; the caller keeps its own false in ok and must not take this result for the
// whole outcome.
bool TancaTaulaCiclat(BASE_DADES_XP *bd, bool ok, const std::string &nom)
{
    if (!ok)
    {
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        return true;
    }
    return TancaTaulaEscritaBDXP(bd, nom.c_str()) == 1;
}
// Order for qsort or bsearch by the first uint32_t of each element, whatever follows it. The
// values are compared, not subtracted: the difference of 1 and 4294967295 would wrap and give the
// wrong sign.
int ComparaPrimerU32(const void *a, const void *b)
{
    uint32_t x = *static_cast<const uint32_t *>(a), y = *static_cast<const uint32_t *>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// For bsearch: the key is a lone number and comes first, the element is a pair searched by its
// second number. The array has to be in the order of ComparaParellaPerSegon or another that
// ascends by that number.
int ComparaClauSegonU32(const void *clau, const void *parella)
{
    uint32_t x = *static_cast<const uint32_t *>(clau), y = static_cast<const uint32_t *>(parella)[1];
    return x < y ? -1 : x > y ? 1 : 0;
}

// Pairs by second number and, among equals, by first, so that the order is fully determined
// although qsort is not stable: (4,1), (2,3), (7,3).
int ComparaParellaPerSegon(const void *a, const void *b)
{
    const uint32_t *x = static_cast<const uint32_t *>(a), *y = static_cast<const uint32_t *>(b);
    if (x[1] != y[1]) return x[1] < y[1] ? -1 : 1;
    return x[0] < y[0] ? -1 : x[0] > y[0] ? 1 : 0;
}

// The larger value goes first: 12.5 against 3 returns -1. The numbers are read from the text of
// the field, its first 21 bytes at the most.
int ComparaValorAreaPart(const BASE_DADES_XP *bd, uint32_t camp, const char *a, const char *b)
{
    std::string ta = TextCamp(a, bd->Camp[camp], 21), tb = TextCamp(b, bd->Camp[camp], 21);
    if (ta.empty() || tb.empty()) return 0;
    double x = strtod(ta.c_str(), nullptr), y = strtod(tb.c_str(), nullptr);
    return x > y ? -1 : x < y ? 1 : 0;
}

// Returns 1 when every field outside the topological ones holds just spaces, tabs or nulls. The
// topological ones are passed over because they are filled for any polygon and say nothing about
// the record's content.
uint32_t EsRegistreBuit(const CONTEXT_CICLAT *ctx, const char *registre)
{
    const BASE_DADES_XP *t = ctx->taula_origen;
    for (uint32_t c = 0; c < t->ncamps; c++)
    {
        if (EsCampTopologic(t, c)) continue;
        const char *v = registre + t->Camp[c].BytesAcumulats;
        for (uint32_t i = 0; i < t->Camp[c].BytesPerCamp; i++)
            if (v[i] != ' ' && v[i] != '\t' && v[i] != '\0') return 0;
    }
    return 1;
}

// Overwrites in place the fields that depend on the geometry with those of new polygon i and
// leaves the attributes alone. The ellipsoidal fields are written only when propietat_projeccio is
// 2 or less; otherwise they keep what the record holds. The coordinate fields are blanked, as the
// old position no longer applies.
void OmpleCampsTopologicsRegistre(char *registre, const CONTEXT_CICLAT *ctx, uint32_t i)
{
    const BASE_DADES_XP *t = ctx->taula_origen;
    const REGISTRE_POLIGON &p = ctx->poligons[i];
    const MESURES_POLIGON &m = ctx->mesures_poligons[i];
    bool e = ctx->propietat_projeccio <= 2;
    for (uint32_t c = 0; c < t->ncamps; c++)
    {
        const CAMP_BD_XP &camp = t->Camp[c];
        uint8_t g = camp.TipusCampGeoTopo;
        if (c == t->IdGrafic || g == GEOTOPO_ID_GRAFIC)
            PosaNumero(registre, camp, i, true);
        else if (g == GEOTOPO_PERIMETRE)
            PosaNumero(registre, camp, p.perimetre, false);
        else if (g == GEOTOPO_AREA)
            PosaNumero(registre, camp, p.area, false);
        else if (g == GEOTOPO_N_VERTEXS)
            PosaNumero(registre, camp, m.n_vertexs, true);
        else if (g == GEOTOPO_N_ARCS)
            PosaNumero(registre, camp, p.n_arcs, true);
        else if (g == GEOTOPO_N_POLIGONS)
            PosaNumero(registre, camp, p.n_anells_exteriors, true);
        else if (e && g == GEOTOPO_PERIMETRE_EL)
            PosaNumero(registre, camp, m.perimetre_ellipsoidal, false);
        else if (e && g == GEOTOPO_AREA_EL)
            PosaNumero(registre, camp, m.area_ellipsoidal, false);
        else if (g == GEOTOPO_COORD_X || g == GEOTOPO_COORD_Y)
            memset(registre + camp.BytesAcumulats, ' ', camp.BytesPerCamp);
    }
}

// Finds the new polygon of each source polygon in three steps: from the numbering or the sides of
// the new rings, then through the eliminated pairs, and last by locating a vertex. Returns one
// pair per source polygon in a malloc block that the caller frees, or null on failure. Source
// polygons without arcs that no step places keep CAP.
PARELLA_ORIGEN *CorrespondenciaPoligonsOrigen(CONTEXT_CICLAT *ctx)
try
{
    uint32_t n = ctx->n_poligons_origen;
    // Filled whole at once: large pages spare most of its page faults.
    std::vector<uint32_t> nou;
    // Reserved first and filled afterwards, so that the advice reaches the block before assign
    // touches its pages.
    nou.reserve(n);
    KxAconsellaBlocGran(nou.data(), static_cast<size_t>(n) * sizeof(uint32_t));
    nou.assign(n, CAP);
    uint64_t k = 0;
    // The grouping numbered the source polygons themselves: each one with arcs is in the new
    // polygon of its number (see LlistesSegueixenArcsCiclat).
    if (ctx->numero_origen)
        for (uint32_t s = 0; s < n; s++)
            if (ctx->llistes_origen[s][0] > 0) nou[s] = ctx->numero_origen[s];
    // k runs on from one polygon to the next, so the sides must be stored in polygon order, n_arcs
    // of them for each.
    for (uint32_t p = 0; p < ctx->n_poligons && !ctx->numero_origen; p++)
    {
        // Consecutive sides often have the same source polygon; remembering the last one saves
        // storing the same number again.
        uint32_t anterior = CAP;
        for (uint32_t j = 0; j < ctx->poligons[p].n_arcs && k < ctx->n_costats; j++, k++)
        {
            const COSTAT_ARC c = ctx->costats_anell[k];
            if (c.arc >= ctx->n_arcs) continue;
            // Each arc has two source polygons, one per side, and the direction in which the ring
            // runs along it picks the one that lies inside: index 0 when the arc is inverted, 1
            // otherwise. An arc with the pair {8, 3} taken uninverted in ring p gives nou[3] = p.
            uint32_t s = ctx->poligons_arc_origen[c.arc][(c.indicadors & ARC_INVERTIT) ? 0 : 1];
            if (s != anterior && s < n) nou[s] = p;
            anterior = s;
        }
    }
    // In each pair the first polygon was eliminated and the second is the one it goes with, so it
    // inherits the latter's new polygon once that is known. Pairs with themselves or out of range
    // are passed over, as are those that point at salta; CAP excludes no valid one.
    auto aplica_eliminats = [&](uint32_t salta)
    {
        for (uint32_t e = 0; e < ctx->n_eliminats; e++)
        {
            uint32_t x = ctx->eliminats[e][0], q = ctx->eliminats[e][1];
            if (x == q || x >= n || q >= n || q == salta) continue;
            if (nou[q] != CAP) nou[x] = nou[q];
        }
    };
    // Before the search below, so that the eliminated polygons that can be placed this way are
    // spared a search by point.
    aplica_eliminats(CAP);
    VERTEXS_ARCS *l = &ctx->lector_vertexs;
    uint32_t t = ctx->tipus_ciclat;
    // The search in memory needs both the loaded vertexs and the ring lists, and isn't used for
    // kinds 4, 5, 6 and 9; in the other cases the rings are followed through the vertex reader.
    bool memoria = l->bloc && ctx->llistes_anells && t != 4 && t != 5 && t != 6 && t != 9;
    const char *unitats = UnitatsCiclat(ctx);
    for (uint32_t s = 0; s < n; s++)
    {
        const uint32_t n_arcs_s =
            ctx->llistes_origen ? ctx->llistes_origen[s][0] : ctx->poligons_origen[s].n_arcs;
        if (nou[s] != CAP || n_arcs_s == 0) continue;
        // Every arc of this source polygon was dropped: it lies inside one new polygon.
        const uint32_t offset_s =
            ctx->llistes_origen ? ctx->llistes_origen[s][1] : ctx->poligons_origen[s].offset_arcs;
        // The first entry of the polygon's arc list is enough, as any of its arcs lies in the same
        // new polygon. The arc number follows the entry's first byte in little-endian order.
        uint8_t b[MIDA_ENTRADA_LLISTA_ARCS];
        if (!ctx->f_poligons_origen ||
            fseeko(ctx->f_poligons_origen, static_cast<off_t>(offset_s), SEEK_SET) != 0 ||
            fread(b, 1, sizeof b, ctx->f_poligons_origen) != sizeof b)
            return nullptr;
        uint32_t arc = kxle::TreuU32(b + 1);
        if (arc >= ctx->n_arcs) return nullptr;
        PUNT_2D v[2];
        // Up to two vertexs are tried: result 2 for the first passes on to the second, any other
        // result settles the search and a negative one abandons it.
        uint32_t nv = std::min<uint32_t>(2, ctx->arcs[arc].n_vertexs);
        if (nv == 0 || l->situa(l, ctx->arcs[arc].offset_vertexs) || l->llegeix(v, nv, l)) return nullptr;
        uint32_t trobat = 0;
        int r = 0;
        for (uint32_t i = 0; i < nv; i++)
        {
            r = memoria
                    ? CercaPoligonContenidor(&trobat, ctx->llistes_anells, ctx->n_poligons, &v[i], unitats)
                    : CercaPoligonContenidorFitxer(&trobat, l, ctx->costats_anell, ctx->n_arcs, ctx->poligons,
                                                   &v[i], ctx->arcs, unitats);
            if (r < 0) return nullptr;
            if (r != 2) break;
        }
        nou[s] = trobat;
        aplica_eliminats(s);
    }
    // At least one element, because malloc(0) may return null and that would be taken for lack of
    // memory.
    PARELLA_ORIGEN *c =
        static_cast<PARELLA_ORIGEN *>(malloc(std::max<size_t>(n, 1) * sizeof(PARELLA_ORIGEN)));
    if (!c)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    for (uint32_t s = 0; s < n; s++)
        c[s] = PARELLA_ORIGEN{s, nou[s]};
    // Both table writers depend on this order: one walks the pairs once, the other bisects them.
    // New numbers {1, 0, 1, CAP} for sources 0 to 3 give sources 1, 0, 2, 3, with the unplaced one
    // at the end.
    std::sort(c, c + n,
              [](const PARELLA_ORIGEN &a, const PARELLA_ORIGEN &b)
              { return a.nou != b.nou ? a.nou < b.nou : a.origen < b.origen; });
    return c;
}
catch (const std::bad_alloc &)
{
    MostraErrorMissatge(msg_general::No_mem);
    return nullptr;
}

// Adds the records of source polygon s to those already gathered for new polygon i in
// registres_sortida. *recollits is both the count on entry and the updated one on exit, and the
// caller sets it to 0 for each new polygon. Returns 0 on success.
uint32_t AfegeixRegistresPoligonOrigen(CONTEXT_CICLAT *ctx, uint32_t *recollits, uint32_t i, uint32_t s)
{
    FITXER_ORIGEN o;
    if (!ObreOrigen(ctx, &o)) return 1;
    uint32_t n;
    size_t mida = ctx->taula_origen->BytesPerRegistre;
    if (!LlegeixRegistresOrigen(ctx, o.f, nullptr, s, &ctx->registres_b, &n)) return 1;
    // Room for the case in which no record is dropped: with 3 gathered and 2 read, at least 5
    // buffers. The copies below then need no check.
    if (!Creix(&ctx->registres_sortida, *recollits + n, mida + 1)) return 1;
    for (uint32_t k = 0; k < n; k++)
    {
        char *r = ctx->registres_b.buffers[k];
        // Filled before the comparison: two records that differed only in the old perimeter or
        // area become equal and are kept once.
        OmpleCampsTopologicsRegistre(r, ctx, i);
        if (EsRegistreBuit(ctx, r)) continue;
        bool repetit = false;
        // Whole records are compared byte by byte with all those gathered for this polygon, so the
        // cost grows with the square of their number.
        for (uint32_t j = 0; j < *recollits && !repetit; j++)
            repetit = memcmp(ctx->registres_sortida.buffers[j], r, mida) == 0;
        if (!repetit) memcpy(ctx->registres_sortida.buffers[(*recollits)++], r, mida);
    }
    return 0;
}

// Writes the table with the source's own layout: for each new polygon the distinct non-blank
// records of its sources, or one blank record. The eliminated list is used up by a run that
// reaches the end.
uint32_t EscriuTaulaEliminacioCiclat(CONTEXT_CICLAT *ctx, const char *base)
try
{
    if (!ctx->taula_origen || !ctx->index_registres_origen)
    {
        ErrorIntern(__LINE__, "ciclarX");
        return 1;
    }
    PARELLA_ORIGEN *c = CorrespondenciaPoligonsOrigen(ctx);
    if (!c) return 1;
    std::unique_ptr<PARELLA_ORIGEN, decltype(&free)> allibera(c, &free);
    BASE_DADES_XP *bd = CreaBDXPBuida(0);
    if (!bd || CopiaBDXP(bd, ctx->taula_origen))
    {
        // Until it is stored in ctx->taula_poligons the structure belongs to this function and
        // must be freed here; from then on it is reached through the context and the error returns
        // leave it there.
        if (bd) AlliberaBDXP(bd);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // The new table must not write through a stream of the source; CreaFitxerTaulaCiclat opens its
    // own.
    bd->pf = nullptr;
    ctx->taula_poligons = bd;
    std::string nom = std::string(base) + "P.dbf";
    if (!CreaFitxerTaulaCiclat(bd, nom)) return 1;
    // The buffers are sized from the source table and written with the length of the new one, so
    // both layouts must keep the same record length.
    size_t mida = ctx->taula_origen->BytesPerRegistre;
    if (!Creix(&ctx->registres_sortida, std::max<uint32_t>(2 * ctx->registres_sortida.n, 1), mida + 1))
        return 1;
    // j is not reset for each polygon: as pairs and polygons ascend together, one pass serves them
    // all. With new numbers 0, 0, 2, polygon 0 takes two sources, polygon 1 none and so a blank
    // record, and polygon 2 the last.
    uint32_t escrits = 0, j = 0;
    for (uint32_t i = 0; i < ctx->n_poligons; i++)
    {
        uint32_t recollits = 0;
        for (; j < ctx->n_poligons_origen && c[j].nou == i; j++)
        {
            // Bit 0x01 keeps the records of the eliminated polygons; without it only the surviving
            // sources contribute.
            if (!(ctx->opcions_taula & 0x01) && EsEliminat(ctx, c[j].origen)) continue;
            if (AfegeixRegistresPoligonOrigen(ctx, &recollits, i, c[j].origen)) return 1;
        }
        for (uint32_t k = 0; k < recollits; k++, escrits++)
            if (!EscriuRegistre(bd, ctx->registres_sortida.buffers[k], nom)) return 1;
        if (recollits == 0)
        {
            // A new polygon without records of its own gets a blank one, never another's.
            std::string r(mida, ' ');
            OmpleCampsTopologicsRegistre(r.data(), ctx, i);
            if (!EscriuRegistre(bd, r.data(), nom)) return 1;
            escrits++;
        }
    }
    bool ok = AcabaTaulaCiclat(bd, escrits, nom);
    if (!TancaTaulaCiclat(bd, ok, nom)) ok = false;
    // The pairs are released only after the last EsEliminat call. Pointer and count are cleared
    // together so that a later use finds an empty list.
    free(ctx->eliminats);
    ctx->eliminats = nullptr;
    ctx->n_eliminats = 0;
    return ok ? 0 : 1;
}
catch (const std::bad_alloc &)
{
    MostraErrorMissatge(msg_general::No_mem);
    return 1;
}

// Builds in registre one record of the new layout from one source record: fixed measures first,
// then the carried fields, then the part area. mapa gives for each new column the source field to
// copy, or -1. Returns 1 after a message if a fixed value does not fit, where PosaNumero would
// leave it blank.
uint32_t ComposaRegistrePoligonOrigen(CONTEXT_CICLAT *ctx, BASE_DADES_XP *nova, char *registre, uint32_t i,
                                      const char *origen, const int32_t *mapa, uint8_t te_perimetre_e,
                                      uint8_t te_area_e)
{
    const REGISTRE_POLIGON &p = ctx->poligons[i];
    const MESURES_POLIGON &m = ctx->mesures_poligons[i];
    bool e = ctx->propietat_projeccio <= 2;
    // Columns that nothing below writes stay blank instead of keeping data of the previous record,
    // as the caller reuses the buffer.
    memset(registre, ' ', nova->BytesPerRegistre);
    struct VALOR
    {
        double v;
        bool enter, posa;
    };
    // Built for every record: a fixed array, not a heap one.
    VALOR fixos[8];
    // The position in this array is the column number, so the order must match that of the table.
    // With the ellipsoidal measures there are 8 and the number of arcs falls in column 6; without
    // them there are 6 and it falls in column 4.
    uint32_t n_fixos = 0;
    fixos[n_fixos++] = {double(i), true, true};
    fixos[n_fixos++] = {double(m.n_vertexs), true, true};
    fixos[n_fixos++] = {p.perimetre, false, true};
    if (e) fixos[n_fixos++] = {m.perimetre_ellipsoidal, false, te_perimetre_e != 0};
    fixos[n_fixos++] = {p.area, false, true};
    if (e) fixos[n_fixos++] = {m.area_ellipsoidal, false, te_area_e != 0};
    fixos[n_fixos++] = {double(p.n_arcs), true, true};
    fixos[n_fixos++] = {double(p.n_anells_exteriors), true, true};
    // Each fixed value in its own column: a value the source cannot give leaves its column blank.
    for (uint32_t k = 0; k < n_fixos && k < nova->ncamps; k++)
    {
        // The value is left out but its column still counts; dropping the entry would shift the
        // following values one column.
        if (!fixos[k].posa) continue;
        const CAMP_BD_XP &c = nova->Camp[k];
        char t[512];
        int n = FormataCampNumericDecimals(t, sizeof t, static_cast<int>(c.BytesPerCamp),
                                           fixos[k].enter ? 0 : static_cast<int>(c.decimals), fixos[k].v);
        if (n < 0 || static_cast<uint32_t>(n) > c.BytesPerCamp)
        {
            MostraErrorMissatge(msg_general::Mesures_poligon_no_caben_taula);
            return 1;
        }
        memcpy(registre + c.BytesAcumulats, t, c.BytesPerCamp);
    }
    const BASE_DADES_XP *t = ctx->taula_origen;
    // mapa must have an entry for each column of the new table. The narrower of the two widths is
    // copied, so neither record is overrun.
    for (uint32_t k = 0; k < nova->ncamps; k++)
    {
        if (mapa[k] < 0) continue;
        const CAMP_BD_XP &f = t->Camp[mapa[k]];
        memcpy(registre + nova->Camp[k].BytesAcumulats, origen + f.BytesAcumulats,
               std::min(f.BytesPerCamp, nova->Camp[k].BytesPerCamp));
    }
    // The part area is what the source polygon measured before the rebuild. A source field already
    // named as the part area goes first, so a value from an earlier rebuild is kept; if missing or
    // blank, the source's field of the same type as the chosen area field is used.
    if (ctx->i_camp_area_part < nova->ncamps && ctx->i_camp_area < nova->ncamps)
    {
        std::string valor;
        for (uint32_t c = 0; c < t->ncamps && valor.empty(); c++)
            if (ctx->nom_camp_area_part && KxIgualsSenseCas1252(t->Camp[c].NomCamp, ctx->nom_camp_area_part))
                valor = TextCamp(origen, t->Camp[c], 21);
        uint8_t g = nova->Camp[ctx->i_camp_area].TipusCampGeoTopo;
        for (uint32_t c = 0; c < t->ncamps && valor.empty(); c++)
            if (t->Camp[c].TipusCampGeoTopo == g) valor = TextCamp(origen, t->Camp[c], 21);
        if (!valor.empty())
            PosaNumero(registre, nova->Camp[ctx->i_camp_area_part], strtod(valor.c_str(), nullptr), false);
    }
    // Any percentage copied from the source is erased: it refers to the old polygon, and the new
    // one can be worked out only when all the records are written.
    if (ctx->i_camp_percentatge < nova->ncamps)
        memset(registre + nova->Camp[ctx->i_camp_percentatge].BytesAcumulats, ' ',
               nova->Camp[ctx->i_camp_percentatge].BytesPerCamp);
    return 0;
}

// Writes the table with the fixed fields in front. It lays out the columns and their map, creates
// the file, pairs the polygons, composes the records of each new polygon in order and, when both
// added fields exist, fills the percentages at the end.
uint32_t EscriuTaulaRefetaCiclat(CONTEXT_CICLAT *ctx, const char *base)
try
{
    const BASE_DADES_XP *t = ctx->taula_origen;
    if (!t || !ctx->index_registres_origen)
    {
        ErrorIntern(__LINE__, "ciclarX");
        return 1;
    }
    bool e = ctx->propietat_projeccio <= 2;
    // Must agree with the number of values ComposaRegistrePoligonOrigen puts in fixos under the
    // same condition, as the carried fields start at this column.
    uint32_t n_fixos = e ? 8 : 6;
    std::vector<int32_t> mapa(n_fixos, -1);
    for (uint32_t c = 0; c < t->ncamps; c++)
    {
        if (EsCampTopologic(t, c)) continue;
        if (ctx->camp_enllac_dissolucio == CAP && c == ctx->camp_dissolucio) continue;
        mapa.push_back(static_cast<int32_t>(c));
    }
    // Looks only among the carried fields, without regard to case, so that the part area and
    // percentage columns are not added twice when the source already has them.
    auto te_nom = [&](const char *nom)
    {
        for (int32_t j : mapa)
            if (j >= 0 && nom && KxIgualsSenseCas1252(t->Camp[j].NomCamp, nom)) return true;
        return false;
    };
    bool afegeix_part = ctx->nom_camp_area_part && !te_nom(ctx->nom_camp_area_part);
    bool afegeix_percentatge = ctx->nom_camp_percentatge && !te_nom(ctx->nom_camp_percentatge);
    uint32_t n_camps = static_cast<uint32_t>(mapa.size()) + afegeix_part + afegeix_percentatge;
    BASE_DADES_XP *bd = CreaTaulaPoligonsCiclat(ctx, n_camps);
    if (!bd) return 1;
    ctx->taula_poligons = bd;
    // Map entries and columns share the same index, so each carried field keeps its definition in
    // the very column its data will be copied to.
    for (uint32_t k = n_fixos; k < mapa.size(); k++)
        if (CopiaCampBDXP(&bd->Camp[k], &t->Camp[mapa[k]]))
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
    // The area field: the ellipsoidal one when the projection keeps areas and the table has it.
    const char *id = ctx->metadades ? ctx->metadades->SistRefHoritzontal.HorizontalSystemIdentifier : nullptr;
    int equivalent = id ? DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIVALENT) : PROPIETAT_PRJ_DESCONEGUDA;
    bool ellipsoidal = e && (equivalent == 0 || equivalent == 1);
    ctx->i_camp_area = CercaCampTipusGeoTopoBDXP(bd, ellipsoidal ? GEOTOPO_AREA_EL : GEOTOPO_AREA);
    if (ctx->i_camp_area >= bd->ncamps) ctx->i_camp_area = CercaCampTipusGeoTopoBDXP(bd, GEOTOPO_AREA);
    if (ctx->i_camp_area >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_s_no_trobat_PRINCIPAL,
                            DonaTextMissatge(msg_general::T_Area_poligon));
        return 1;
    }
    std::string descripcio =
        DonaTextMissatge(msg_general::Area_part_poligon_origen) + " (" +
        DonaTextMissatge(ellipsoidal ? msg_general::T_ellipsoide : msg_general::T_projeccio) + ")";
    if (descripcio.size() > 360) descripcio.resize(360);
    uint32_t k = static_cast<uint32_t>(mapa.size());
    ctx->i_camp_area_part = ctx->i_camp_percentatge = CAP;
    // Finds the columns that came along from the source under these names. Those still to be added
    // get their index below, and a null name leaves CAP, which turns the related steps off.
    for (uint32_t c = 0; c < bd->ncamps; c++)
    {
        if (ctx->nom_camp_area_part && KxIgualsSenseCas1252(bd->Camp[c].NomCamp, ctx->nom_camp_area_part))
            ctx->i_camp_area_part = c;
        if (ctx->nom_camp_percentatge && KxIgualsSenseCas1252(bd->Camp[c].NomCamp, ctx->nom_camp_percentatge))
            ctx->i_camp_percentatge = c;
    }
    if (afegeix_part)
    {
        // Same type, width and decimals as the area field, so a part is written with the same
        // precision as the whole.
        const CAMP_BD_XP &a = bd->Camp[ctx->i_camp_area];
        AssignaCampBDXP(&bd->Camp[k], ctx->nom_camp_area_part, descripcio.c_str(), a.TipusCamp,
                        a.BytesPerCamp, a.decimals, 1);
        ctx->i_camp_area_part = k++;
    }
    if (afegeix_percentatge)
    {
        // Six characters with two decimals are just enough for 100.00.
        AssignaCampBDXP(&bd->Camp[k], ctx->nom_camp_percentatge, descripcio.c_str(), 'N', 6, 2, 1);
        CopiaCadenaLimitada(bd->Camp[k].unitats, "%", sizeof bd->Camp[k].unitats);
        ctx->i_camp_percentatge = k++;
    }
    // The added columns have no source field. Without these entries ComposaRegistrePoligonOrigen
    // would read past the end of the map.
    mapa.resize(bd->ncamps, -1);
    std::string nom = std::string(base) + "P.dbf";
    if (!CreaFitxerTaulaCiclat(bd, nom)) return 1;
    PARELLA_ORIGEN *c = CorrespondenciaPoligonsOrigen(ctx);
    if (!c) return 1;
    std::unique_ptr<PARELLA_ORIGEN, decltype(&free)> allibera(c, &free);
    FITXER_ORIGEN o;
    if (!ObreOrigen(ctx, &o)) return 1;
    // The new polygons take their sources nearly in the table's order, with small jumps: the
    // records are read out of large blocks of the table.
    LECTOR_BLOCS_STREAM lector(o.f);
    uint8_t te_pe = CercaCampTipusGeoTopoBDXP(t, GEOTOPO_PERIMETRE_EL) < t->ncamps;
    uint8_t te_ae = CercaCampTipusGeoTopoBDXP(t, GEOTOPO_AREA_EL) < t->ncamps;
    // Taken after the file has been created, when the structure of the new table is complete.
    size_t mida = bd->BytesPerRegistre;
    // Without a dissolving field or path, each new polygon takes the records of a single source
    // polygon; otherwise those of all its sources are gathered and repeated ones removed.
    bool registres_sencers = SenseCamp(ctx->camp_dissolucio) && !DissolPerCami(ctx);
    std::vector<std::string> guardats;
    std::string registre(mida + 1, ' ');
    uint32_t escrits = 0, n_origen = ctx->n_poligons_origen;
    auto origens_de = [&](uint32_t i, std::vector<uint32_t> *l)
    {
        l->clear();
        for (uint32_t j = 0; j < n_origen; j++)
            if (c[j].nou == i) l->push_back(c[j].origen);
    };
    // The pairs are sorted by new polygon: each polygon's sources by bisection.
    auto primer_de = [&](uint32_t i)
    {
        return std::lower_bound(c, c + n_origen, i,
                                [](const PARELLA_ORIGEN &p, uint32_t v) { return p.nou < v; });
    };
    // With no part area to sort by and no duplicates to remove, the records need not be held in
    // memory.
    const bool directe = registres_sencers && ctx->i_camp_area_part == CAP;
    std::vector<uint32_t> origens, de_zero;
    // Gathers the sources that share a new polygon with source polygon 0. They stand in for new
    // polygons without any source when dissolving.
    for (uint32_t j = 0; j < n_origen; j++)
        if (c[j].origen == 0)
        {
            origens_de(c[j].nou, &de_zero);
            break;
        }
    for (uint32_t i = 0; i < ctx->n_poligons; i++)
    {
        // First pair of polygon i, or the place where it would be if it has none; the loop then
        // stops at once and origens stays empty.
        PARELLA_ORIGEN *p = primer_de(i);
        origens.clear();
        for (; p < c + n_origen && p->nou == i; p++)
            origens.push_back(p->origen);
        // The pairs are in ascending source order, so the one kept is the lowest number: of 4, 7
        // and 9, only 4.
        if (registres_sencers && origens.size() > 1) origens.erase(origens.begin() + 1, origens.end());
        if (!registres_sencers && origens.empty()) origens = de_zero;
        guardats.clear();
        for (uint32_t s : origens)
        {
            uint32_t n;
            if (!LlegeixRegistresOrigen(ctx, o.f, &lector, s, &ctx->registres_a, &n)) return 1;
            for (uint32_t r = 0; r < n; r++)
            {
                if (ComposaRegistrePoligonOrigen(ctx, bd, registre.data(), i, ctx->registres_a.buffers[r],
                                                 mapa.data(), te_pe, te_ae))
                    return 1;
                if (directe)
                {
                    // Nothing to compare nor to sort: the record goes straight to the table.
                    if (!EscriuRegistre(bd, registre.data(), nom)) return 1;
                    escrits++;
                    continue;
                }
                // The composed record is compared, not the source one: sources that differ only in
                // fields not carried over give a single record.
                std::string nou(registre.data(), mida);
                if (!registres_sencers && std::find(guardats.begin(), guardats.end(), nou) != guardats.end())
                    continue;
                guardats.push_back(std::move(nou));
            }
        }
        // Largest part first. The stable sort keeps equal parts in source order, so the output
        // does not vary between runs.
        if (ctx->i_camp_area_part != CAP && guardats.size() > 1)
            std::stable_sort(
                guardats.begin(), guardats.end(),
                [&](const std::string &a, const std::string &b)
                { return ComparaValorAreaPart(bd, ctx->i_camp_area_part, a.data(), b.data()) < 0; });
        for (const std::string &g : guardats)
        {
            if (!EscriuRegistre(bd, g.data(), nom)) return 1;
            escrits++;
        }
    }
    // The source table's stream is left after the last record read, as reading record by record
    // left it; where it stands changes nothing written here.
    (void)lector.DeixaStreamDespresDarrera();
    bool ok = AcabaTaulaCiclat(bd, escrits, nom);
    // Needs the finished table, with its records flushed and counted, because a percentage relates
    // a part to the records of the same polygon; hence after AcabaTaulaCiclat and before closing.
    if (ok && ctx->i_camp_percentatge != CAP && ctx->i_camp_area_part != CAP)
        ok = CalculaPercentatgesPerIdGrafic(bd, ctx->i_camp_area, ctx->i_camp_area_part,
                                            ctx->i_camp_percentatge, 1) == 0;
    if (!TancaTaulaCiclat(bd, ok, nom)) ok = false;
    return ok ? 0 : 1;
}
catch (const std::bad_alloc &)
{
    MostraErrorMissatge(msg_general::No_mem);
    return 1;
}
