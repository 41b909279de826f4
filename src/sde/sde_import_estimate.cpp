/*
 * Works out how many shapes, polygons and arcs an import from SDE will need, before it starts. In
 * counting mode it runs the query and adds up the parts of every shape fetched, while otherwise it
 * derives the counts from an adjustable number of expected shapes. From the counts come the
 * initial capacities and the progress interval. Small helpers hold the process-wide limits, tell
 * real window bounds from empty ones and turn capacities into bytes.
 */
#include "sde/sde_import_estimate.h"

#include "dbf/dbf_fields.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "messages/general.h"
#include "sde/sde_connection.h"
#include "sde/sde_library.h"
#include "sde/sde_queries.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace
{
LIMITS_IMPORTACIO_SDE g_limits{FORMES_ESTIMADES_SDE, LIMIT_MEMORIA_IMPORTACIO_SDE};

// The smallest capacity handed out, and the growth step returned through `pas`.
const uint32_t CAPACITAT_MINIMA = 50, PAS_CREIXEMENT = 100;

// Adds to a count kept in 32 bits; false when it would not fit.
bool Suma(uint32_t *comptador, int64_t n)
{
    // The sum is made in 64 bits and checked before it is stored: 4294967290 plus 10 is refused
    // and the count keeps its old value. A negative amount is refused too.
    const int64_t total = static_cast<int64_t>(*comptador) + n;
    if (n < 0 || total > static_cast<int64_t>(UINT32_MAX)) return false;
    *comptador = static_cast<uint32_t>(total);
    return true;
}
} // namespace

// The reference is to the live limits, so a later change shows through it.
const LIMITS_IMPORTACIO_SDE &DonaLimitsImportacioSDE()
{
    return g_limits;
}

void FixaLimitsImportacioSDE(const LIMITS_IMPORTACIO_SDE &limits)
{
    g_limits = limits;
}

void ReiniciaLimitsImportacioSDE()
{
    g_limits = {FORMES_ESTIMADES_SDE, LIMIT_MEMORIA_IMPORTACIO_SDE};
}

// An empty envelope marks its sides with plus or minus VALOR_ENVOLUPANT_BUIT. The comparison
// allows a margin in proportion to the size of the values, so a marker that picked up rounding
// error is still recognised.
bool EsValorFinestraRealSDE(double v)
{
    if (!std::isfinite(v)) return false;
    const double marge = 25 * DBL_EPSILON * std::max(fabs(v), VALOR_ENVOLUPANT_BUIT);
    return fabs(v - VALOR_ENVOLUPANT_BUIT) > marge && fabs(v + VALOR_ENVOLUPANT_BUIT) > marge;
}

bool PrimeraPassadaPositivaSDE(const ENVOLUPANT *finestra, const SE_FILTER *filtre,
                               const CONDICIONS_SELECCIO *seleccio)
{
    // Without a window the first pass is positive only for a selection with no filter. With a
    // window all four sides must be empty markers; one real side is enough to make the answer
    // false.
    if (!finestra) return seleccio && !filtre;
    return !EsValorFinestraRealSDE(finestra->MinX) && !EsValorFinestraRealSDE(finestra->MinY) &&
           !EsValorFinestraRealSDE(finestra->MaxX) && !EsValorFinestraRealSDE(finestra->MaxY);
}

// With 100 polygons, 200 arcs and Z but no ellipsoidal lengths: 106 * 200 + 88 * 100 + 8 * 200 +
// 24 * 200 = 36400 bytes. The capacities are widened to 64 bits first, so the products cannot
// wrap.
uint64_t EstimaMemoriaImportacioSDE(uint8_t poligons, uint32_t capacitat_poligons, uint32_t capacitat_arcs,
                                    bool amb_z, bool amb_elipsoidals)
{
    const uint64_t p = capacitat_poligons, a = capacitat_arcs;
    uint64_t bytes = (56 + 50) * a;
    if (poligons) bytes += (64 + 24) * p + 8 * a;
    if (amb_z) bytes += 24 * a;
    if (amb_elipsoidals) bytes += 8 * a;
    return bytes;
}

int EstimaMidesImportacioSDE(uint32_t nomes_estructura, SE_STREAM stream, CAPA_SDE *capa, uint8_t poligons,
                             const ENVOLUPANT *finestra, const SE_FILTER *filtre,
                             CONDICIONS_SELECCIO *seleccio, TAULA_BD *taula, const BASE_DADES_XP *bd,
                             uint32_t posicio_forma, uint32_t *n_columnes, uint32_t *pas,
                             uint32_t *n_poligons, uint32_t *n_arcs, uint8_t *reserva_pol,
                             uint8_t *reserva_arc, uint32_t *interval, int32_t *mode, uint32_t *n_formes,
                             uint32_t capacitats[2])
{
    // When only the structure is wanted this whole block is skipped, and the capacities below come
    // from the counts the caller passed in.
    if (!nomes_estructura)
    {
        if (*mode == MODE_MIDES_SDE_RECOMPTE)
        {
            const TAULA_FUNCIONS_SDE &sde = TaulaFuncionsSDE;
            uint8_t executada = 0;
            SE_SHAPE forma = nullptr;
            // Everything taken is given back on every way out; the stream stays the caller's.
            auto falla = [&]
            {
                if (forma) sde.pSE_shape_free(forma);
                if (executada) sde.pSE_stream_close(stream, 1);
                *mode = 0;
                return 1;
            };
            // If the first pass is already the positive one, `segona_feta` starts as true and the
            // end of the rows ends the count.
            const bool positiva = PrimeraPassadaPositivaSDE(finestra, filtre, seleccio);
            int r = PreparaConsultaSDE(capa, bd, posicio_forma, n_columnes, stream, nullptr, filtre, seleccio,
                                       taula, positiva ? 1 : 0, nullptr, &executada);
            // The preparation gives 0 for a failure and 2 when there are no rows to fetch; in the
            // second case no shape is created and the loop is not entered.
            if (r == 0) return falla();
            bool acabat = r == 2, segona_feta = positiva;
            if (!acabat)
                if (int32_t rf = sde.pSE_shape_create(capa->CoordRef, &forma); rf != SE_SUCCESS)
                {
                    // Cleared so that the cleanup does not try to free a shape that was never
                    // created.
                    forma = nullptr;
                    MostraErrorSDE(rf);
                    return falla();
                }
            uint32_t formes = 0;
            while (!acabat)
            {
                int32_t rf = sde.pSE_stream_fetch(stream);
                if (rf != SE_SUCCESS)
                {
                    // Counts cut short by an error would size the import wrongly: only the end of
                    // the rows ends a pass.
                    if (rf != SE_FINISHED)
                    {
                        MostraErrorSDE(rf);
                        return falla();
                    }
                    // With a selection whose first pass was not positive, the end of the rows
                    // starts the query again with the positive flag, and the counts of both passes
                    // add up. The stream is closed and `executada` cleared first, so a failure in
                    // the new query does not close it twice.
                    if (!seleccio || segona_feta) break;
                    if (executada) sde.pSE_stream_close(stream, 1);
                    executada = 0;
                    r = PreparaConsultaSDE(capa, bd, posicio_forma, n_columnes, stream, nullptr, filtre,
                                           seleccio, taula, 1, nullptr, &executada);
                    if (r == 0) return falla();
                    if (r == 2) break;
                    segona_feta = true;
                    continue;
                }
                // A null shape is skipped here as the import skips it.
                rf = sde.pSE_stream_get_shape(stream, static_cast<int16_t>(*n_columnes), forma);
                if (rf == SE_NULL_VALUE) continue;
                int32_t tipus = 0, parts = 0, subparts = 0;
                if (rf != SE_SUCCESS || (rf = sde.pSE_shape_get_type(forma, &tipus)) != SE_SUCCESS)
                {
                    MostraErrorSDE(rf);
                    return falla();
                }
                if (tipus == SG_NIL_SHAPE) continue;
                const bool linia = tipus == SG_LINE_SHAPE || tipus == SG_SIMPLE_LINE_SHAPE ||
                                   tipus == SG_MULTI_LINE_SHAPE || tipus == SG_MULTI_SIMPLE_LINE_SHAPE;
                const bool area = tipus == SG_AREA_SHAPE || tipus == SG_MULTI_AREA_SHAPE;
                if (!linia && !area)
                {
                    MostraError((DonaTextMissatge(msg_general::Tipus_elements_diferents_mateix_fitxer) +
                                 ": " + std::to_string(tipus) + "\n" +
                                 DonaTextMissatge(msg_general::Cas_no_previst))
                                    .c_str());
                    return falla();
                }
                if ((rf = sde.pSE_shape_get_num_parts(forma, &parts, &subparts)) != SE_SUCCESS)
                {
                    MostraErrorSDE(rf);
                    return falla();
                }
                // Subparts count as arcs and, for areas, parts count as polygons: an area of 2
                // parts, one with a hole, has 3 subparts and adds 1 shape, 3 arcs and 2 polygons.
                // The caller's counters are added to and not reset, so their starting values
                // matter.
                if (!Suma(&formes, 1) || !Suma(n_formes, 1) || !Suma(n_arcs, subparts) ||
                    (area && !Suma(n_poligons, parts)))
                {
                    ErrorIntern(__LINE__, "SDETop (" + std::to_string(formes) + ")");
                    return falla();
                }
            }
            if (executada) sde.pSE_stream_close(stream, 1);
            if (forma) sde.pSE_shape_free(forma);
        }
        else
        {
            *n_formes = g_limits.formes_estimades;
            // Polygons get one more than the shapes, and as many arcs: 5000 shapes give 5001 of
            // each. The largest count is kept as it is instead of wrapping to 0.
            if (poligons)
            {
                *n_poligons = *n_formes == UINT32_MAX ? UINT32_MAX : *n_formes + 1;
                *n_arcs = *n_poligons;
            }
            else
            {
                *n_poligons = 0;
                *n_arcs = *n_formes;
            }
        }
        *pas = PAS_CREIXEMENT;
        *reserva_pol = capa->ReservaEspaiPol ? 1 : 0;
        *reserva_arc = capa->ReservaEspaiArc ? 1 : 0;
        if (finestra)
            *interval = 10;
        else if (*mode == MODE_MIDES_SDE_ESTIMACIO)
            *interval = 100;
        else
        {
            // A count of five digits gives an interval of 100, that is, 10 to the power 5 - 3. Up
            // to three digits the power is the number of digits itself, so the interval is above
            // the count.
            const uint32_t d = DonaNXifres(*n_formes);
            uint32_t v = 1;
            for (uint32_t i = 0; i < (d > 3 ? d - 3 : d); i++)
                v *= 10;
            *interval = v;
        }
    }
    // Without polygons the first capacity is left as the caller had it.
    if (poligons) capacitats[0] = std::max(*n_poligons, CAPACITAT_MINIMA);
    capacitats[1] = std::max(*n_arcs, CAPACITAT_MINIMA);
    // Tested on the counts and not on the raised capacities. For polygons a count of 1 still means
    // nothing to import; the result is then 2.
    return (poligons ? *n_poligons <= 1 : *n_arcs == 0) ? 2 : 0;
}
