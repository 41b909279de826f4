/*
 * Turns the lines held in a store into arc geometry and offers a whole-file conversion on top of
 * that. The store is the only state the steps share: each edits its lines in place, and a non-zero
 * result stops the run. ConverteixLiniesEnArcs expects loaded lines and an opened output; it
 * generalizes, snaps, intersects, trims, clips and joins in that order, then drops auxiliary lines
 * and writes. ConverteixFitxerArcs prepares a one-layer store, loads it, calls that sequence,
 * writes arcs and nodes, and releases everything whatever the outcome.
 */
#include "topo/lines_to_arcs_run.h"

#include "topo/clipping_outline.h"

#include "general/areas.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "rel/spatial_reference_sections.h"
#include "topo/input_checks.h"
#include "topo/line_loading.h"
#include "messages/general.h"
#include "topo/cleaning_steps.h"
#include "topo/end_snapping.h"
#include "topo/input_geometry.h"
#include "topo/pairwise_intersection.h"
#include "topo/result_writer.h"
#include "topo/sweep_intersection.h"
#include "vector/layer_replacement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <cstring>

namespace
{
// Starting value handed to the sweep; an abscissa still equal to it, or to its negative, counts as
// none.
constexpr double SENSE_ABSCISSA = 2.9e+301;

// The tolerance scales with the larger magnitude: near 2.9e301 it is about 1.6e287, while two
// zeros pass because the comparison includes equality.
bool IgualRelatiu(double a, double b)
{
    return fabs(a - b) <= 25.0 * 2.220446e-16 * std::max(fabs(a), fabs(b));
}

// A snap-back abscissa the sweep really set.
bool AbscissaReal(double x)
{
    // The finite test has to stay: a NaN fails both comparisons and would otherwise count as a
    // real abscissa.
    return std::isfinite(x) && !IgualRelatiu(x, SENSE_ABSCISSA) && !IgualRelatiu(x, -SENSE_ABSCISSA);
}

// The output file is closed and its temporary files discarded.
void DescartaSortida(MAGATZEM_LINIES *m)
{
    // The file is closed before its temporary files are discarded, and both pointers are nulled so
    // that a later call finds nothing left to do.
    if (m->fitxer_sortida) fclose(m->fitxer_sortida);
    m->fitxer_sortida = nullptr;
    if (m->nom_temporal) DescartaCapaTemporal(m->nom_temporal);
    free(m->nom_temporal);
    m->nom_temporal = nullptr;
}

// The intersection steps of an arc run on the started vertex index. 0, or 1 after a message.
uint32_t CalculaInterseccions(MAGATZEM_LINIES *m)
{
    uint8_t trobat = 0;
    if (m->opcions & OPCIO_LINIES_PARELLES)
    {
        if (CalculaInterseccionsParelles(m, nullptr)) return 1;
    }
    else
    {
        double abscissa = SENSE_ABSCISSA;
        uint32_t r = CalculaInterseccionsEscombrat(m, &abscissa);
        if (m->opcions & OPCIO_LINIES_AUTOMATIC)
        {
            // The automatic choice is replaced by the method that worked, so the duplicate test
            // below sees a settled option.
            m->opcions &= ~OPCIO_LINIES_AUTOMATIC;
            m->opcions |= r == ESCOMBRAT_FET ? OPCIO_LINIES_ESCOMBRAT : OPCIO_LINIES_PARELLES;
        }
        // A point snapped back, or moved after the sweep, may leave a contact the sweep did not see;
        // stretches the sweep left out still have to meet the other lines.
        const bool revisa =
            AbscissaReal(abscissa) || DonaPuntsRecolocatsEscombrat() > 0 || DonaTramsLliuratsEscombrat() > 0;
        if ((r != ESCOMBRAT_FET || revisa) && CalculaInterseccionsParelles(m, &trobat)) return 1;
    }
    // Snapping ends can create new contacts, so a reported change calls for another pairwise pass.
    uint32_t a = AjustaExtremsITrams(m);
    if (a == AJUST_EXTREMS_ERROR) return 1;
    if (a == AJUST_EXTREMS_CANVIS && CalculaInterseccionsParelles(m, &trobat)) return 1;
    // Duplicates are skipped only for a sweep run whose pairwise passes, if any, left trobat at 0;
    // a pairwise run lacks the sweep bit and so normally gets here.
    if ((!(m->opcions & OPCIO_LINIES_ESCOMBRAT) || trobat) && EliminaSegmentsDuplicats(m)) return 1;
    return 0;
}

// A copy of the lines as they were loaded, from before the first geometric step until the
// intersection steps are done: those steps measure every node they make against it.
class GEOMETRIA_CONVERSIO
{
  public:
    GEOMETRIA_CONVERSIO(MAGATZEM_LINIES *m, bool cal) : m_(m), cal_(cal)
    {
        if (cal) m->geometria_entrada = CreaGeometriaEntrada(m);
    }
    // Covers the early error returns; after an explicit Allibera it merely passes null.
    ~GEOMETRIA_CONVERSIO() { Allibera(); }
    bool Feta() const { return !cal_ || m_->geometria_entrada != nullptr; }
    void Allibera()
    {
        AlliberaGeometriaEntrada(m_->geometria_entrada);
        m_->geometria_entrada = nullptr;
    }

  private:
    MAGATZEM_LINIES *m_;
    bool cal_;
};
} // namespace

// Keeps a line when at least one origin belongs to a principal layer, or when it has no origins at
// all. A line with one clipping origin and one principal origin therefore stays.
uint32_t EliminaLiniesAuxiliars(MAGATZEM_LINIES *m)
{
    if (!m->n_linies) return 0;
    std::vector<uint8_t> treure(m->n_linies, 0);
    for (uint32_t i = 0; i < m->n_linies; i++)
    {
        const LINIA_MAGATZEM *l = &m->linies[i];
        const ORIGEN_LINIA *o = DonaOrigensLinia(m, l);
        bool queda = l->n_origens == 0;
        for (uint32_t k = 0; k < l->n_origens && !queda; k++)
            queda = o[k].capa && o[k].capa->principal == 1;
        treure[i] = queda ? 0 : 1;
    }
    m->linies_eliminades += EliminaLiniesMarcades(m, treure.data());
    return 0;
}

uint32_t ConverteixLiniesEnArcs(MAGATZEM_LINIES *m)
{
    m->opcions |= OPCIO_LINIES_VERTEXS_ESCRITS;
    if (m->mostra_missatges && !m->n_linies)
    {
        MostraErrorMissatge(msg_general::No_hi_ha_linies);
        DescartaSortida(m);
        return 1;
    }
    m->linies_eliminades = 0;
    // A copy of the options as they were on entry; the intersection step may rewrite the automatic
    // bit in the store, so later tests read m->opcions.
    const OPCIONS_LINIES o = m->opcions;
    if (o & (OPCIO_LINIES_ARCS | OPCIO_LINIES_ARCS_SENSE_RETALL))
    {
        const TOLERANCIES_LINIES &t = m->tolerancies;
        GEOMETRIA_CONVERSIO geometria(m, !(o & OPCIO_LINIES_SENSE_INTERSECCIO));
        if (!geometria.Feta()) return 1;
        if (!(o & (OPCIO_LINIES_SENSE_PSEUDOGEN | OPCIO_LINIES_SENSE_INTERSECCIO)) && t.pseudogen != 0.0f &&
            EliminaVertexsAlineats(m))
            return 1;
        if (!(o & (OPCIO_LINIES_SENSE_INTERSECCIO | OPCIO_LINIES_ESCOMBRAT)) && AjustaExtremsLinies(m)) return 1;
        // The index is started afresh, so entries from before the snapping above do not reach the
        // intersection steps.
        AlliberaIndexVertexs(&m->index_vertexs);
        if (IniciaIndexVertexs(&m->index_vertexs)) return 1;
        if (o & OPCIO_LINIES_SENSE_INTERSECCIO)
        {
            if (AjustaExtremsLiniesIndex(m)) return 1;
        }
        else if (CalculaInterseccions(m))
            return 1;
        geometria.Allibera();
        // Earlier steps may have changed the vertices, so lengths are measured again before short
        // dangles are judged.
        for (uint32_t i = 0; i < m->n_linies; i++)
        {
            LINIA_MAGATZEM *l = &m->linies[i];
            if (l->n_vertexs) CalculaLongitudPolilinia(&DonaVertexsLinia(m, l)->x, l->n_vertexs, &l->longitud);
        }
        if (t.dangle != 0.0f && EliminaPenjantsCurts(m)) return 1;
        RetallaLiniesAlContorn(m);
        if (!(m->opcions & OPCIO_LINIES_SENSE_PSEUDONODES) && JuntaLiniesPseudonodes(m)) return 1;
        AlliberaIndexVertexs(&m->index_vertexs);
    }
    // Noted before the outline can be released: an empty result is a success when there was an
    // outline, and an error otherwise.
    const bool hi_havia_contorn = m->n_anells_contorn != 0;
    if (!(m->opcions & OPCIO_LINIES_MANTE_CONTORN)) AlliberaContornRetall(m);
    // Auxiliary lines go only now, after clipping and joining have run.
    EliminaLiniesAuxiliars(m);
    if (m->n_linies)
    {
        if (m->opcions & OPCIO_LINIES_SENSE_ARCS) return 0;
        return EscriuVertexsIRegistresArcs(m) ? 1 : 0;
    }
    if (hi_havia_contorn)
    {
        DescartaSortida(m);
        return 0;
    }
    if (m->mostra_missatges) MostraErrorMissatge(msg_general::No_hi_ha_linies);
    DescartaSortida(m);
    return 1;
}

uint32_t ConverteixFitxerArcs(const char *entrada, const char *sortida)
{
    // Zeroed so that the release at the end can run after a failure at any stage.
    MAGATZEM_LINIES m{};
    m.mostra_missatges = 0;
    m.substitueix_ambit = 0;
    m.opcions = OPCIO_LINIES_PARELLES | OPCIO_LINIES_ARCS;
    m.tipus_sortida = TIPUS_CAPA_ARC;
    m.tolerancies.indicadors = TOLERANCIES_UN_AJUST;
    m.capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(1, sizeof(CAPA_ENTRADA_LINIES)));
    m.nom_sortida = strdup(DonaCamiSenseExtensio(sortida)); // a static buffer
    uint32_t r = 1;
    if (!m.capes || !m.nom_sortida)
        MostraErrorMissatge(msg_general::No_mem);
    else
    {
        // Set only once both allocations succeeded, so the count never promises a layer that was
        // not allocated.
        m.n_capes = 1;
        m.capes[0].camp_alcada = SENSE_CAMP_ALCADA;
        if (ObreCapaEntradaLinies(&m.capes[0], entrada, 1) == 0 &&
            ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0) == 0)
        {
            const char *unitats = DonaUnitatsSistRefMD(nullptr, m.md_resultat, nullptr);
            ComprovaToleranciesLinies(&m.tolerancies, unitats);
            // Without an output there is nothing to write the run into: it stops here.
            if (ObreFitxerSortidaLinies(&m) == 0 && CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS) == 0)
            {
                if (!m.n_linies)
                    MostraErrorMissatge(msg_general::No_hi_ha_linies);
                else if (ConverteixLiniesEnArcs(&m) == 0 && EscriuArcsINodesResultat(&m, 0) == 0)
                    r = 0;
            }
        }
    }
    AlliberaMagatzemLinies(&m);
    return r;
}
