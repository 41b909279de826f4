/*
 * Turns closed rings into one new polygon of an existing layer: each ring becomes one arc, and the
 * ".pol" is rewritten with the sides of those arcs, one more record and its arc list. The rings
 * and the ".pol" are checked first; then come the arcs, the body of the ".pol", its header, the
 * attribute records and the cycle marking. The index links the stages: adding arcs raises its arc
 * count, and its polygon part follows once the file body is written. New arcs and the new polygon
 * are numbered from the counts held before.
 */
#include "edit/polygon_from_rings.h"

#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/element_records.h"
#include "edit/index_writers.h"
#include "edit/layer_records.h"
#include "edit/layout_plan.h"
#include "edit/line_insertion.h"
#include "edit/polygon_support.h"
#include "general/areas.h"
#include "general/little_endian.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "odbc/table_handle.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/refsys_types.h"
#include "refsys/refsys_units.h"
#include "refsys/transformations.h"
#include "rel/arc_cycles.h"
#include "vector/record_bytes.h"
#include "vector/topology_index.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// First and last points of a closed ring agree within this on both axes.
constexpr double TOLERANCIA_TANCAMENT = 1e-5;

// Rounds up to a multiple of 8, as arc lists are padded: 3 entries of 5 bytes take 16 bytes, not
// 15.
uint64_t Arrodoneix8(uint64_t n)
{
    return (n + 7) / 8 * 8;
}

// The heights that ring r takes from the common array.
uint64_t AlturesAnell(int32_t codi, uint32_t n)
{
    // A positive code means that many heights per vertex, a negative one that many for the whole
    // ring: code 2 with 5 vertices takes 10, code -3 takes 3. Widening before the negation keeps
    // the lowest int32_t from overflowing.
    return codi > 0 ? uint64_t(codi) * n : codi < 0 ? uint64_t(-int64_t(codi)) : 0;
}

void AmpliaEnvolupant(ENVOLUPANT &e, const ENVOLUPANT &a)
{
    e.MinX = std::min(e.MinX, a.MinX);
    e.MaxX = std::max(e.MaxX, a.MaxX);
    e.MinY = std::min(e.MinY, a.MinY);
    e.MaxY = std::max(e.MaxY, a.MaxY);
}
// The ".pol" agrees with the index and has room for the new polygon of `R` rings: 0, or 1 after
// the message.
int ComprovaPolAbansAnells(const char *cami_pol, const INDEX_TOPOLOGIC *index, uint32_t R)
{
    if (!ComprovaExtensioEdicio(cami_pol, "pol")) return 1;
    FITXER_EDICIO f(cami_pol, "rb");
    if (!f) return 1;
    CAPCALERA_VECTOR cap{};
    if (!LlegeixCapcaleraEdicio(f, "pol", cami_pol, &cap)) return 1;
    uint64_t mida = 0;
    if (!DonaMidaEdicio(f, cami_pol, &mida)) return 1;
    // The smallest possible file has a 48-byte header, 8 bytes of sides per arc and 64 bytes per
    // polygon record; a shorter one cannot belong to this index.
    if (cap.n_elements != index->n_poligons || (index->n_poligons && !index->poligons) ||
        mida < 48 + 8ull * index->n_arcs + 64ull * index->n_poligons)
    {
        MostraErrorIndexNoCoincideix(cami_pol);
        return 1;
    }
    // Growth to come: 8 bytes of sides per ring, one record and the padded list. Three rings need
    // 24 + 64 + 16 = 104 bytes.
    if (!CapDinsLimitEdicio(mida, 8ull * R + 64 + Arrodoneix8(5ull * R))) return 1;
    return 0;
}

// The rings' ellipsoidal perimeter and area, on a copy transformed to geographic coordinates; the
// plane area where the projection keeps areas. 0, or 1 after the message.
int MesuraAnellsEllipsoidals(const TRANSFORMACIO_SR *transformacio, const PUNT_2D *punts,
                             const uint32_t *n_punts, uint32_t R, const std::vector<uint64_t> &inici,
                             const std::vector<uint8_t> &exterior, double area, double *perimetre_e,
                             double *area_e)
{
    const uint64_t n_total = inici[R];
    // Must precede the measures below, which are not handed an ellipsoid.
    FixaEllipsoideMesures(transformacio->origen);
    std::vector<PUNT_2D> copia;
    try
    {
        // The transformation works in place, and the caller's plane coordinates are still needed
        // for the arcs.
        copia.assign(punts, punts + n_total);
    }
    catch (...)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, uint64_t(n_total * sizeof(PUNT_2D)));
        return 1;
    }
    TransformaPuntsSistRef(transformacio, &copia[0].x, n_punts, R);
    // Relies on PUNT_GEO_MESURES having the same layout as PUNT_2D.
    auto *g = reinterpret_cast<PUNT_GEO_MESURES *>(copia.data());
    *perimetre_e = CalculaPerimetreEllipsoidal(g, n_punts, R);
    const int eq = DonaPropietatProjeccio(transformacio->origen->ID_GEODES, PROPIETAT_PRJ_EQUIVALENT);
    if (eq >= 0 && eq <= 2)
        for (uint32_t r = 0; r < R; r++)
        {
            // The absolute value makes the result independent of the direction each ring was drawn
            // in; holes are subtracted. The sum goes onto *area_e, which must therefore come in as
            // 0.
            const double a = std::fabs(CalculaAreaEllipsoidal(g + inici[r], &n_punts[r], 1));
            *area_e += exterior[r] ? a : -a;
        }
    else
        *area_e = area;
    return 0;
}
} // namespace

int EscriuPoligonDesDeAnells(const char *cami_pol, const char *cami_arc, const PUNT_2D *punts,
                             const uint32_t *n_punts, uint32_t n_anells, const uint8_t *exteriors,
                             const double *z, const int32_t *codis_nz, BASE_DADES_XP *taula_pol,
                             uint32_t n_registres_pol, char **registres_pol, BASE_DADES_XP *taula_arcs,
                             const uint32_t *n_registres_arcs, char ***registres_arcs,
                             const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                             uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    if (!index || !cami_pol || !cami_arc || n_anells == 0 || !punts || !n_punts)
    {
        ErrorIntern(__LINE__, MODUL_POLIGONS);
        return 1;
    }
    // Count before any arc is added: ring r will be arc A + r.
    const uint32_t A = index->n_arcs, R = n_anells;

    // Orientation, area, envelope; every ring must be closed to become one closed arc.
    std::vector<uint8_t> exterior(R), invertit(R);
    // Running start of each ring in the common point array, with the total at the end: rings of 5
    // and 4 points give 0, 5, 9.
    std::vector<uint64_t> inici(R + 1, 0);
    double area = 0;
    ENVOLUPANT env{punts[0].x, punts[0].x, punts[0].y, punts[0].y};
    uint32_t n_exteriors = 0;
    for (uint32_t r = 0; r < R; r++)
    {
        const uint32_t n = n_punts[r];
        const PUNT_2D *p = punts + inici[r];
        inici[r + 1] = inici[r] + n;
        // The closing point repeats the first one, so a triangle already has 4 points.
        if (n < 4 || std::fabs(p[0].x - p[n - 1].x) > TOLERANCIA_TANCAMENT ||
            std::fabs(p[0].y - p[n - 1].y) > TOLERANCIA_TANCAMENT)
        {
            ErrorIntern(__LINE__, MODUL_POLIGONS);
            return 1;
        }
        // Without flags from the caller, the first ring is the outer one and the others are holes.
        exterior[r] = exteriors ? (exteriors[r] != 0) : (r == 0);
        n_exteriors += exterior[r];
        const double a = CalculaAreaAnells(&p[0].x, &n, 1);
        // Outer rings run clockwise (positive area), holes the other way.
        invertit[r] = exterior[r] ? a < 0 : a > 0;
        area += exterior[r] ? std::fabs(a) : -std::fabs(a);
        for (uint32_t i = 0; i < n; i++)
            AmpliaEnvolupant(env, ENVOLUPANT{p[i].x, p[i].x, p[i].y, p[i].y});
    }
    const uint64_t n_total = inici[R];

    // The ".pol" is checked before the first arc is added.
    if (ComprovaPolAbansAnells(cami_pol, index, R)) return 1;

    // Ellipsoidal measures on a transformed copy.
    double perimetre_e = 0, area_e = 0;
    // Done before the first arc is written, so a failure here leaves the files as they were.
    // Without a transformation both measures stay 0.
    if (transformacio && transformacio->origen &&
        MesuraAnellsEllipsoidals(transformacio, punts, n_punts, R, inici, exterior, area, &perimetre_e,
                                 &area_e))
        return 1;

    // One arc per ring.
    CAMPS_TOPO_ACTUALITZAR camps{};
    const double *zr = z;
    for (uint32_t r = 0; r < R; r++)
    {
        const int32_t codi = codis_nz ? codis_nz[r] : 0;
        if (AfegeixLiniaArcs(nullptr, cami_arc, punts + inici[r], n_punts[r], z ? zr : nullptr, codi,
                             taula_pol, taula_arcs, n_registres_arcs ? n_registres_arcs[r] : 0,
                             registres_arcs ? registres_arcs[r] : nullptr, transformacio, resums,
                             n_arcs_sortida, index, opcions, 0, nullptr, &camps, nullptr, nullptr) != 0)
            return 1;
        // The heights of the rings lie one after another, so the pointer advances by exactly what
        // this ring used.
        if (z) zr += AlturesAnell(codi, n_punts[r]);
    }
    // Anything but one new arc per ring would list the wrong arcs: the ".pol" is left alone.
    if (index->n_arcs != A + R)
    {
        ErrorIntern(__LINE__, MODUL_POLIGONS);
        return 1;
    }
    const uint32_t N = index->n_arcs, P = index->n_poligons;

    FITXERS_CANVIATS canviats;
    FITXER_EDICIO f(cami_pol, "r+b");
    if (!f) return canviats.Falla();
    CAPCALERA_VECTOR cap{};
    uint64_t mida = 0;
    if (!LlegeixCapcaleraEdicio(f, "pol", cami_pol, &cap) || !DonaMidaPolEdicio(f, cami_pol, &mida))
        return canviats.Falla();

    // The records with their lists moved, the new record and its list after the last list.
    std::vector<REGISTRE_POLIGON> regs(index->poligons, index->poligons + P);
    // End of the last list, taken from the last record: offset 1000 with 3 arcs gives 1016. With
    // no polygons it is where the records would begin. The file still has sides for A arcs,
    // although the index already counts N.
    const uint64_t fi_llistes =
        P ? regs[P - 1].offset_arcs + Arrodoneix8(5ull * regs[P - 1].n_arcs) : 48 + 8ull * A + 64ull * P;
    if (fi_llistes > mida || fi_llistes < 48 + 8ull * A + 64ull * P)
    {
        MostraErrorIndexNoCoincideix(cami_pol);
        return canviats.Falla();
    }
    // Distance the existing lists move, since the sides and the records before them grow: 80 bytes
    // for 2 rings.
    const uint32_t creix = 8 * R + 64;
    for (REGISTRE_POLIGON &p : regs)
        p.offset_arcs += creix;
    double perimetre = 0;
    for (uint32_t r = 0; r < R; r++)
        perimetre += index->arcs[A + r].longitud;
    REGISTRE_POLIGON nou;
    OmpleRegistrePoligon(&nou, &env, R, exteriors ? n_exteriors : 1, exteriors ? n_exteriors : 1,
                         static_cast<uint32_t>(fi_llistes + creix), perimetre, area);
    regs.push_back(nou);

    // Outer rings first, each ring's entry closing it.
    std::vector<ENTRADA_LLISTA_ARCS> llista;
    // The arcs keep their ring numbers and only the list is reordered: outer, hole, outer gives A,
    // A + 2, A + 1.
    for (int passada = 0; passada < 2; passada++)
        for (uint32_t r = 0; r < R; r++)
            if ((exterior[r] != 0) == (passada == 0))
                llista.push_back(
                    {static_cast<uint8_t>((exterior[r] ? 0x03 : 0x02) | (invertit[r] ? 0x04 : 0)), A + r});

    AmpliaEnvolupant(cap.envolupant, env);
    // Record 0 carries the envelope of the whole layer, so it has to widen together with the
    // header.
    if (P) regs[0].envolupant = cap.envolupant;
    cap.n_elements = P + 1;
    cap.indicadors = static_cast<uint8_t>((cap.indicadors & ~0x01u) | (R > 1 ? 0x08u : 0));

    // The pieces are declared in file order. With A = 10, P = 3 and R = 2, the sides go from 80 to
    // 96 bytes and the records from 192 to 256, so the lists move from 320 to 400, which matches
    // creix.
    PLA_FITXER pla;
    pla.Conserva(0, 48);
    auto &costats = pla.Substitueix(48, 8ull * A, 8ull * N);
    auto &registres = pla.Substitueix(48 + 8ull * A, 64ull * P, 64ull * (P + 1));
    if (fi_llistes > 48 + 8ull * A + 64ull * P)
        pla.Conserva(48 + 8ull * A + 64ull * P, fi_llistes - (48 + 8ull * A + 64ull * P));
    auto &entrades = pla.Substitueix(fi_llistes, 0, Arrodoneix8(5ull * R));
    if (mida > fi_llistes) pla.Conserva(fi_llistes, mida - fi_llistes);
    // The old sides are read back into the piece that replaces them.
    if (A && !LlegeixAEdicio(f, cami_pol, 48, costats.data(), 8ull * A)) return canviats.Falla();
    for (uint32_t r = 0; r < R; r++)
    {
        // A ring in its expected direction has the new polygon, number P, on its right, the second
        // value; a reversed ring has it on its left, the first. The other side gets 0.
        kxle::PosaU32(&costats[8ull * (A + r)], invertit[r] ? P : 0);
        kxle::PosaU32(&costats[8ull * (A + r) + 4], invertit[r] ? 0 : P);
    }
    for (uint32_t k = 0; k <= P; k++)
        PosaRegistrePoligon(&registres[64ull * k], regs[k]);
    for (uint32_t r = 0; r < R; r++)
    {
        entrades[5ull * r] = llista[r].indicadors;
        kxle::PosaU32(&entrades[5ull * r + 1], llista[r].arc);
    }
    pla.Calcula();
    // Grown before the file is touched, so that a lack of memory cannot leave the ".pol" ahead of
    // the index. The new pointer is stored at once because realloc may have released the old
    // block.
    auto *nous =
        static_cast<REGISTRE_POLIGON *>(realloc(index->poligons, sizeof(REGISTRE_POLIGON) * (P + 1ull)));
    if (!nous)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, uint64_t(sizeof(REGISTRE_POLIGON) * (P + 1ull)));
        return canviats.Falla();
    }
    index->poligons = nous;
    if (!canviats.Afegeix(cami_pol) || !pla.Executa(f, cami_pol)) return canviats.Falla();
    std::copy(regs.begin(), regs.end(), index->poligons);
    index->n_poligons = P + 1;
    // The plan kept the old 48 header bytes; the new count, envelope and flags go in only after
    // the body is written.
    if (EscriuCapcaleraVector(f, &cap) != 0)
    {
        MostraErrorEscriptura(cami_pol);
        return canviats.Falla();
    }
    // Closed and checked here because buffered writes can still fail on closing, and the steps
    // below take the file by its path.
    if (f.Tanca() != 0) return canviats.Falla();

    TAULA_BD taula{};
    if (taula_pol) InicialitzaTaulaBD(&taula, TAULA_BD_DBF, taula_pol, RELACIO_1_1);
    if (AfegeixRegistresElement(cami_pol, taula_pol ? &taula : nullptr, n_registres_pol, registres_pol,
                                transformacio != nullptr, P + 1, nullptr, &nou, perimetre_e, area_e,
                                static_cast<uint32_t>(n_total), nullptr, 1) != 0)
        return canviats.Falla();
    // Comes last, as it works from both files and needs the new arcs and the polygon in place.
    if (EstableixCiclatArcs(cami_arc, cami_pol) != 0) return canviats.Falla();
    return 0;
}
