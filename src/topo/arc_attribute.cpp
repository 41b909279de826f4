// The arcs that take part in a run: in the rebuild kinds the arcs between two source polygons
// whose values (a field, or their whole records) are equal are dropped, so that the cycling
// merges the two polygons; kinds 7 and 8 keep the arcs between two valid source polygons.
#include "topo/polygon_building.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "odbc/join_values.h"
#include "win32/file_mapping.h"
#include "win32/memory_advice.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
const uint32_t CAP = static_cast<uint32_t>(-1);

bool SenseCamp(uint32_t c)
{
    return c == CAP || c == static_cast<uint32_t>(-4);
}

// The link field and the fields of a topological kind are not attributes.
bool EsCampAtribut(const BASE_DADES_XP *t, uint32_t c)
{
    return c != t->IdGrafic && t->Camp[c].TipusCampGeoTopo == 0;
}

bool TeValor(const char *v, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        if (v[i] != ' ') return true;
    return false;
}

// The table file whole, in memory or mapped. A mapping's reads are noted, so that its pages go back
// once they add up to LLINDAR_MAPA_ANELLS bytes: the comparisons read records a few rows of the
// layer apart, and the table is then not held whole beside the run's tables.
struct IMATGE_TAULA
{
    const char *dades = nullptr;
    size_t mida = 0;
    std::vector<char> copia;
    void *mapa = nullptr;
    KX_LECTURA_MAPA lectura{};

    IMATGE_TAULA() = default;
    IMATGE_TAULA(const IMATGE_TAULA &) = delete;
    IMATGE_TAULA &operator=(const IMATGE_TAULA &) = delete;
    ~IMATGE_TAULA()
    {
        KxDesfesMapaFitxer(mapa, mida);
    }
    // Mapped, or else read whole; false when neither can be done.
    bool Obre(FILE *f)
    {
        if (!f || fseeko(f, 0, SEEK_END) != 0) return false;
        const off_t n = ftello(f);
        if (n > 0) mapa = KxMapaFitxerLectura(f, static_cast<size_t>(n));
        if (mapa)
        {
            dades = static_cast<const char *>(mapa);
            mida = static_cast<size_t>(n);
            return true;
        }
        if (!LlegeixImatgeTaulaCiclat(f, &copia)) return false;
        dades = copia.data();
        mida = copia.size();
        return true;
    }
    // After each comparison: the mapping's pages read go back once they are many.
    void Pas()
    {
        if (mapa) KxAlliberaLecturaMapa(mapa, mida, &lectura, LLINDAR_MAPA_ANELLS);
    }
    // False once a page of the mapping was found missing from the file (it was shortened).
    bool Sencera() const
    {
        return !KxMapaFitxerTallat(mapa);
    }
};

// The n records of one polygon from offset `offset` of the table file, or of its image when one
// was taken. False on a failed read.
bool LlegeixRegistres(BASE_DADES_XP *t, FILE *f, IMATGE_TAULA *imatge, const INDEX_REGISTRES_ELEMENT &ix,
                      LLISTA_REGISTRES_CICLAT *l)
{
    if (ix.n == 0) return true;
    if (ix.n > l->n) return false;
    if (imatge)
    {
        const uint64_t mida = t->BytesPerRegistre;
        if (static_cast<uint64_t>(ix.offset) + ix.n * mida > imatge->mida) return false;
        const char *o = imatge->dades + ix.offset;
        if (imatge->mapa && mida)
        {
            KxNotaLecturaMapa(&imatge->lectura, o);
            KxNotaLecturaMapa(&imatge->lectura, o + ix.n * mida - 1);
        }
        for (uint32_t k = 0; k < ix.n; k++, o += mida)
            memcpy(l->buffers[k], o, mida);
        return true;
    }
    if (!f) return false;
    if (fseeko(f, static_cast<off_t>(ix.offset), SEEK_SET) != 0) return false;
    for (uint32_t k = 0; k < ix.n; k++)
        if (fread(l->buffers[k], 1, t->BytesPerRegistre, f) != t->BytesPerRegistre) return false;
    return true;
}

template <typename LLEGEIX>
uint32_t ComparaRegistres(BASE_DADES_XP *t, const INDEX_REGISTRES_ELEMENT *index, const uint32_t parella[2],
                          LLISTA_REGISTRES_CICLAT *registres_q, LLISTA_REGISTRES_CICLAT *registres_p,
                          LLEGEIX llegeix)
{
    const INDEX_REGISTRES_ELEMENT &ip = index[parella[0]], &iq = index[parella[1]];
    if (!llegeix(ip, registres_p) || !llegeix(iq, registres_q)) return 3;
    auto cap_de_p = [&](uint32_t k, int (*compara)(const BASE_DADES_XP *, const char *, const char *))
    {
        for (uint32_t j = 0; j < ip.n; j++)
            if (compara(t, registres_q->buffers[k], registres_p->buffers[j])) return false;
        return true;
    };
    for (uint32_t k = 0; k < iq.n; k++)
        if (cap_de_p(k, RegistresCompatibles)) return 2;
    if (ip.n != iq.n) return 1;
    for (uint32_t k = 0; k < iq.n; k++)
        if (cap_de_p(k, RegistresIguals)) return 1;
    return 0;
}

void DeixaArc(CONTEXT_CICLAT *ctx, uint32_t a, bool sense_origen)
{
    DeixaArcCiclat(ctx, a);
    if (sense_origen && ctx->n_arcs_amb_costats) ctx->n_arcs_amb_costats--;
}

bool PoligonOrigenValid(const CONTEXT_CICLAT *ctx, uint32_t p)
{
    return p != CAP && p < ctx->n_poligons_origen;
}
} // namespace

bool LlegeixImatgeTaulaCiclat(FILE *f, std::vector<char> *imatge)
{
    if (!f || fseeko(f, 0, SEEK_END) != 0) return false;
    off_t mida = ftello(f);
    if (mida <= 0 || fseeko(f, 0, SEEK_SET) != 0) return false;
    try
    {
        // The block is advised before it is filled: large pages spare most of its page faults.
        imatge->reserve(static_cast<size_t>(mida));
        KxAconsellaBlocGran(imatge->data(), static_cast<size_t>(mida));
        imatge->resize(static_cast<size_t>(mida));
    }
    catch (const std::bad_alloc &)
    {
        return false;
    }
    if (fread(imatge->data(), 1, imatge->size(), f) == imatge->size()) return true;
    std::vector<char>().swap(*imatge);
    return false;
}

void DeixaArcCiclat(CONTEXT_CICLAT *ctx, uint32_t a)
{
    if (ctx->costats[2 * a] != COSTAT_FORA)
    {
        ctx->costats[2 * a] = ctx->costats[2 * a + 1] = COSTAT_FORA;
        ctx->n_arcs_actius--;
    }
}

int RegistresCompatibles(const BASE_DADES_XP *t, const char *a, const char *b)
{
    for (uint32_t c = 0; c < t->ncamps; c++)
    {
        if (!EsCampAtribut(t, c)) continue;
        const CAMP_BD_XP &f = t->Camp[c];
        const char *va = a + f.BytesAcumulats, *vb = b + f.BytesAcumulats;
        if (TeValor(va, f.BytesPerCamp) && TeValor(vb, f.BytesPerCamp) && memcmp(va, vb, f.BytesPerCamp) != 0)
            return 0;
    }
    return 1;
}

int RegistresIguals(const BASE_DADES_XP *t, const char *a, const char *b)
{
    for (uint32_t c = 0; c < t->ncamps; c++)
    {
        if (!EsCampAtribut(t, c)) continue;
        const CAMP_BD_XP &f = t->Camp[c];
        if (memcmp(a + f.BytesAcumulats, b + f.BytesAcumulats, f.BytesPerCamp) != 0) return 0;
    }
    return 1;
}

uint32_t MateixosRegistres(BASE_DADES_XP *t, FILE *f, const INDEX_REGISTRES_ELEMENT *index,
                           const uint32_t parella[2], LLISTA_REGISTRES_CICLAT *registres_q,
                           LLISTA_REGISTRES_CICLAT *registres_p)
{
    return ComparaRegistres(t, index, parella, registres_q, registres_p,
                            [&](const INDEX_REGISTRES_ELEMENT &ix, LLISTA_REGISTRES_CICLAT *l)
                            { return LlegeixRegistres(t, f, nullptr, ix, l); });
}

int ComparaLlistesValors(const INDEX_REGISTRES_ELEMENT *index, const uint32_t parella[2],
                         char *const *textos_q, char *const *textos_p)
{
    uint32_t np = index[parella[0]].n, nq = index[parella[1]].n;
    if (np == 0 || nq == 0) return np == nq ? 1 : 0;
    auto conte = [](char *const *llista, uint32_t n, const char *t)
    {
        for (uint32_t i = 0; i < n; i++)
            if (strcmp(llista[i], t) == 0) return true;
        return false;
    };
    for (uint32_t i = 0; i < nq; i++)
        if (!conte(textos_p, np, textos_q[i])) return 0;
    for (uint32_t i = 0; i < np; i++)
        if (!conte(textos_q, nq, textos_p[i])) return 0;
    return 1;
}

int MateixosValorsLlista(const PARELLES_VALORS *llista, const INDEX_IDENTIFICADOR_PARELLES *index,
                         const uint32_t parella[2], LLISTA_REGISTRES_CICLAT *buffers_q,
                         LLISTA_REGISTRES_CICLAT *buffers_p)
{
    // The record-index form that ComparaLlistesValors reads: only the counts matter.
    INDEX_REGISTRES_ELEMENT ix[2] = {};
    uint32_t locals[2] = {0, 1};
    size_t w = llista->AmpladaSegon ? llista->AmpladaSegon - 1 : 0;
    for (int costat = 0; costat < 2; costat++)
    {
        const INDEX_IDENTIFICADOR_PARELLES &e = index[parella[costat]];
        LLISTA_REGISTRES_CICLAT *l = costat == 0 ? buffers_p : buffers_q;
        uint32_t n = e.PrimeraParella < 0 ? 0 : e.NParelles;
        if (n > l->n) return 0; // the buffers were sized by the index: cannot happen
        for (uint32_t k = 0; k < n; k++)
        {
            const PARELLA_VALORS &p = llista->parella[static_cast<uint32_t>(e.PrimeraParella) + k];
            if (p.SegonBuit || !p.segon)
                l->buffers[k][0] = '\0';
            else
            {
                memcpy(l->buffers[k], p.segon, w);
                l->buffers[k][w] = '\0';
            }
        }
        ix[costat].n = n;
    }
    return ComparaLlistesValors(ix, locals, buffers_q->buffers, buffers_p->buffers);
}

int MateixosValorsCamp(BASE_DADES_XP *t, const INDEX_REGISTRES_ELEMENT *index, const uint32_t parella[2],
                       LLISTA_REGISTRES_CICLAT *buffers_q, LLISTA_REGISTRES_CICLAT *buffers_p, uint32_t link,
                       uint32_t camp)
{
    for (int costat = 0; costat < 2; costat++)
    {
        const INDEX_REGISTRES_ELEMENT &ix = index[parella[costat]];
        LLISTA_REGISTRES_CICLAT *l = costat == 0 ? buffers_p : buffers_q;
        if (ix.n > l->n)
        {
            ErrorIntern(__LINE__, "arc_attribute");
            return MATEIXOS_VALORS_ERROR;
        }
        for (uint32_t k = 0; k < ix.n; k++)
            if (!LlegeixCellaDUnIdGrafic_DBF(l->buffers[k], t, link, camp, static_cast<int32_t>(k),
                                             -static_cast<int64_t>(ix.offset), ix.n))
            {
                // An unread value must not merge two polygons.
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, t->NomFitxer);
                return MATEIXOS_VALORS_ERROR;
            }
    }
    return ComparaLlistesValors(index, parella, buffers_q->buffers, buffers_p->buffers);
}

namespace
{
// Kind 2: an arc stays when the value of its first record reads as true; an arc without records,
// with a blank value or whose value cannot be read is dropped.
uint32_t LlegeixAtributLogicArcs(CONTEXT_CICLAT *ctx)
{
    if (ctx->condicions_arcs)
    {
        // By conditions: only the selected arcs stay.
        const uint32_t *inici = ctx->arcs_seleccionats, *fi = inici + ctx->n_arcs_seleccionats;
        for (uint32_t a = 0; a < ctx->n_arcs; a++)
            if (!inici || !std::binary_search(inici, fi, a)) DeixaArcCiclat(ctx, a);
        return 0;
    }
    std::vector<uint8_t> cert(ctx->n_arcs);
    if (ctx->valors_arcs && ctx->index_parelles_arcs)
        ArcsLogicsParellesCiclat(ctx, ctx->valors_arcs, ctx->index_parelles_arcs, cert.data());
    else if (LlegeixArcsLogicsCiclat(ctx, ctx->index_valors_arcs, ctx->camp_enllac_arcs, ctx->camp_arcs,
                                cert.data()))
        return 1;
    for (uint32_t a = 0; a < ctx->n_arcs; a++)
        if (!cert[a]) DeixaArcCiclat(ctx, a);
    return 0;
}
} // namespace

uint32_t LlegeixAtributArcsCiclat(CONTEXT_CICLAT *ctx)
{
    uint32_t tipus = ctx->tipus_ciclat;
    if (tipus == CICLAT_ATRIBUT_ARCS) return LlegeixAtributLogicArcs(ctx);
    if (!EsCiclatRefet(tipus)) return 0; // kind 1 keeps every arc
    bool per_valor = tipus == 3 || tipus == 5 || tipus == 9 || (tipus == 4 && !(ctx->indicadors & 0x01));
    BASE_DADES_XP *t = ctx->taula_origen;
    bool cami = per_valor && DissolPerCami(ctx);
    bool camp = per_valor && !cami && !SenseCamp(ctx->camp_dissolucio);
    bool associada = camp && !SenseCamp(ctx->camp_enllac_dissolucio);
    if (associada && ObreFitxerBDXP(t, ctx->camp_enllac_dissolucio) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, t->NomFitxer);
        return 1;
    }
    // The table's own file, when the caller left it closed.
    bool f_propi = per_valor && !cami && !t->pf && !(t->ModeAcces == 1 && t->FitxerMemoria);
    if (f_propi && ObreFitxerBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, t->NomFitxer);
        if (associada) TancaFitxerBDXP(t, ctx->camp_enllac_dissolucio);
        return 1;
    }
    FILE *f = t ? t->pf : nullptr;
    IMATGE_TAULA imatge;
    const bool en_memoria = per_valor && !cami && !camp && imatge.Obre(f);
    uint32_t resultat = 0;
    for (uint32_t a = 0; a < ctx->n_arcs && resultat == 0; a++)
    {
        const uint32_t *parella = ctx->poligons_arc_origen[a];
        if (!PoligonOrigenValid(ctx, parella[0]) || !PoligonOrigenValid(ctx, parella[1]))
        {
            DeixaArc(ctx, a, true);
            continue;
        }
        if (!per_valor) continue;
        bool iguals;
        if (cami)
            iguals = MateixosValorsLlista(ctx->valors_dissolucio, ctx->index_valors_origen, parella,
                                          &ctx->registres_b, &ctx->registres_a) == 1;
        else if (camp)
        {
            int r = MateixosValorsCamp(
                t, ctx->index_registres_origen, parella, &ctx->registres_b, &ctx->registres_a,
                associada ? ctx->camp_enllac_dissolucio : MAX_TIPUS_NUMERADOR_CAMP_DBF, ctx->camp_dissolucio);
            if (r == MATEIXOS_VALORS_ERROR)
            {
                resultat = 1;
                break;
            }
            iguals = r == 1;
        }
        else
        {
            uint32_t r = ComparaRegistres(t, ctx->index_registres_origen, parella, &ctx->registres_b,
                                          &ctx->registres_a,
                                          [&](const INDEX_REGISTRES_ELEMENT &ix, LLISTA_REGISTRES_CICLAT *l)
                                          { return LlegeixRegistres(t, f, en_memoria ? &imatge : nullptr, ix, l); });
            if (en_memoria) imatge.Pas();
            if (r == 3)
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, t->NomFitxer);
                resultat = 1;
                break;
            }
            iguals = r == 0;
        }
        if (iguals) DeixaArc(ctx, a, false);
    }
    // A table shortened while it was mapped read as zeros past its new end.
    if (resultat == 0 && en_memoria && !imatge.Sencera())
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, t->NomFitxer);
        resultat = 1;
    }
    if (f_propi) TancaFitxerBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    if (associada) TancaFitxerBDXP(t, ctx->camp_enllac_dissolucio);
    if (resultat == 0 && tipus == CICLAT_ELIMINACIO) return EliminaPoligonsCiclat(ctx);
    return resultat;
}
