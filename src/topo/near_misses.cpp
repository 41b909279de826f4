/*
 * Compares the stored segments pair by pair, writes each approach strictly inside the band as a
 * two-vertex line, then tabulates the counts by logarithmic class. The class bounds come first,
 * since a band that yields none ends the run before a file is opened. Envelopes widened by the
 * band's upper end discard lines, runs and single segments before the exact distance is computed.
 * The text is closed and checked before the table is opened, so a failure with the table leaves
 * the finished text on disk.
 */
#include "topo/near_misses.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "rel/metadata_writer.h"
#include "topo/segment_approach.h"
#include "vector/tolerance_geometry.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <cmath>
#include <string>

std::vector<double> LimitsClassesProximitats(double minim, double maxim, uint32_t classes_decada, double precisio,
                                             double *superior)
{
    std::vector<double> limits;
    if (!(minim > 0) || !(maxim > minim) || classes_decada == 0) return limits;
    // From 0.5 to 20 with two classes per decade, r is about 3.162: v starts at 0.1, climbs past
    // 0.316 to 1, and the classes begin at 1, 3.162 and 10, with 31.62 in *superior.
    const double r = std::pow(10.0, 1.0 / classes_decada);
    double v = std::pow(10.0, std::floor(std::log10(minim)));
    while (v < minim)
        v *= r;
    // A valid band can still give no class: from 2 to 5 with one class per decade, v goes from 1
    // straight to 10.
    while (v < maxim - precisio)
    {
        limits.push_back(v);
        v *= r;
    }
    if (superior) *superior = v;
    return limits;
}

namespace
{
// Two segments nearer than `marge` have envelopes less than `marge` apart on both axes, so a false
// answer rules the pair out.
bool Solapen(const ENVOLUPANT &a, const ENVOLUPANT &b, double marge)
{
    return a.MinX < b.MaxX + marge && b.MinX < a.MaxX + marge && a.MinY < b.MaxY + marge &&
           b.MinY < a.MaxY + marge;
}

// The two points of an approach, the same whichever segment came first.
std::array<double, 4> ClauApropament(const APROPAMENT_SEGMENTS &ap)
{
    std::array<double, 4> k{ap.a.x, ap.a.y, ap.b.x, ap.b.y};
    if (std::make_pair(ap.b.x, ap.b.y) < std::make_pair(ap.a.x, ap.a.y)) k = {ap.b.x, ap.b.y, ap.a.x, ap.a.y};
    return k;
}

ENVOLUPANT EnvolupantSegment(const PUNT_2D &p, const PUNT_2D &q)
{
    return ENVOLUPANT{std::min(p.x, q.x), std::max(p.x, q.x), std::min(p.y, q.y), std::max(p.y, q.y)};
}
} // namespace

uint32_t EscriuProximitatsLinies(MAGATZEM_LINIES *m, PARAMETRES_PROXIMITATS *p)
{
    const double precisio = m->tolerancies.precisio;
    double superior = 0;
    std::vector<double> limits = LimitsClassesProximitats(p->minim, p->maxim, p->classes_decada, precisio, &superior);
    if (limits.empty())
    {
        MostraErrorMissatge(msg_general::Opcio_no_disponible);
        return 1;
    }
    std::vector<double> limits2(limits.size());
    for (size_t k = 0; k < limits.size(); k++)
        limits2[k] = limits[k] * limits[k];
    std::vector<uint32_t> comptes(limits.size(), 0);
    // The band keeps the caller's ends; the block returns the class bounds.
    const double minim2 = p->minim * p->minim, maxim = p->maxim, maxim2 = maxim * maxim;
    // These stay changed even if the run fails later: a second call with the same block would take
    // the class bounds as its band.
    p->minim = limits.front();
    p->maxim = superior;
    if (m->mostra_missatges == 1 && m->n_linies == 0)
    {
        MostraErrorMissatge(msg_general::No_hi_ha_linies);
        return 1;
    }
    std::string nom_vec = std::string(p->nom_sortida ? p->nom_sortida : "") + ".vec";
    p->fitxer = ObreFitxer(nom_vec.c_str(), "wt");
    if (!p->fitxer)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_vec);
        return 1;
    }
    FixaTolerancies(precisio, precisio);
    bool ok = true;
    APROPAMENT_SEGMENTS ap;
    std::set<std::array<double, 4>> escrits;
    for (uint32_t i = 0; ok && i < m->n_linies; i++)
    {
        const LINIA_MAGATZEM *li = &m->linies[i];
        if (li->n_vertexs < 2) continue;
        const PUNT_2D *vi = DonaVertexsLinia(m, li);
        // Starting at i also compares a line with itself; there each pair of segments comes up
        // twice, as (a, b) and (b, a), and `escrits` holds back the repeat.
        for (uint32_t j = i; ok && j < m->n_linies; j++)
        {
            const LINIA_MAGATZEM *lj = &m->linies[j];
            if (lj->n_vertexs < 2 || !Solapen(li->envolupant, lj->envolupant, maxim)) continue;
            const PUNT_2D *vj = DonaVertexsLinia(m, lj);
            const uint32_t nb = lj->n_vertexs - 1;
            for (uint32_t a = 0; ok && a + 1 < li->n_vertexs; a++)
            {
                const ENVOLUPANT ea = EnvolupantSegment(vi[a], vi[a + 1]);
                uint32_t b = 0;
                while (ok && b < nb)
                {
                    // Runs of 20, 400 and 8000 segments that stay away are passed over whole.
                    const uint32_t r0 = b / SEGMENTS_NIVELL_ENVOLUPANT;
                    // For b = 25 the run is number 1, segments 20 to 39. When it is away, b goes
                    // to 40 if the run of 400 is near, to 400 if only the run of 8000 is, and
                    // otherwise to 8000; a jump past nb ends the loop.
                    if (!Solapen(*DonaEnvolupantNivell(m, lj, 0, r0), ea, maxim))
                    {
                        const uint32_t pas1 = SEGMENTS_NIVELL_ENVOLUPANT * SEGMENTS_NIVELL_ENVOLUPANT;
                        const uint32_t pas2 = pas1 * SEGMENTS_NIVELL_ENVOLUPANT;
                        if (Solapen(*DonaEnvolupantNivell(m, lj, 1, b / pas1), ea, maxim))
                            b = (r0 + 1) * SEGMENTS_NIVELL_ENVOLUPANT;
                        else if (Solapen(*DonaEnvolupantNivell(m, lj, 2, b / pas2), ea, maxim))
                            b = (b / pas1 + 1) * pas1;
                        else
                            b = (b / pas2 + 1) * pas2;
                        continue;
                    }
                    if (Solapen(EnvolupantSegment(vj[b], vj[b + 1]), ea, maxim))
                    {
                        CalculaApropamentSegments(m, i, j, a, b, &ap);
                        // A vertex shared by two segments of a line is met by both: each
                        // approach is written once.
                        if (ap.valid && ap.distancia2 > minim2 && ap.distancia2 < maxim2 &&
                            escrits.insert(ClauApropament(ap)).second)
                        {
                            ok = fprintf(p->fitxer, "%f 2\n%f %f\n%f %f\n", std::sqrt(ap.distancia2), ap.a.x, ap.a.y,
                                         ap.b.x, ap.b.y) >= 0;
                            // The class is the last one whose squared lower bound does not exceed
                            // the squared distance: with bounds 1, 3.162 and 10, a distance of 5
                            // (25 against 1, 10 and 100) falls in the second. A distance between
                            // the band's minimum and the first bound is written but counted in no
                            // class.
                            auto it = std::upper_bound(limits2.begin(), limits2.end(), ap.distancia2);
                            if (it != limits2.begin()) comptes[static_cast<size_t>(it - limits2.begin()) - 1]++;
                        }
                    }
                    b++;
                }
            }
        }
    }
    ok = ok && fputs("0 0\n", p->fitxer) >= 0;
    // fclose stands first so that the file is closed even after a failed write.
    ok = fclose(p->fitxer) == 0 && ok;
    p->fitxer = nullptr;
    if (!ok)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    if (m->md_resultat) DesaMetaDades(nom_vec.c_str(), m->md_resultat, nullptr, nullptr, 1);

    std::string nom_csv = DonaCamiSenseExtensio(p->nom_sortida ? p->nom_sortida : "") +
                          std::string(p->sufix_csv ? p->sufix_csv : ".csv");
    FILE *f = ObreFitxer(nom_csv.c_str(), "wt");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_csv);
        return 1;
    }
    ok = fprintf(f, "\"%s\";\"%s\"\n", DonaTextMissatge(msg_general::T_Distancia_proximitat).c_str(),
                 DonaTextMissatge(msg_general::T_Nombre_parelles).c_str()) >= 0;
    for (size_t k = 0; ok && k < limits.size(); k++)
        ok = fprintf(f, "%f;%u\n", limits[k], comptes[k]) >= 0;
    ok = fclose(f) == 0 && ok;
    if (!ok)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    return 0;
}
