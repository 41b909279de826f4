// Transformations between reference systems built from the tables: the chains and their steps,
// the worked example of the direct plane steps, points, vertices and envelopes, lengths, round
// trips, and agreement with PROJ for datum shifts and whole chains.
#include "messages/general.h"
#include "proj_support.h"
#include "refsys/geocentric.h"
#include "refsys/lat_long.h"
#include "refsys/projection_formulas.h"
#include "refsys/transformations.h"
#include "refsys/transverse_mercator.h"
#include "general/units.h"
#include "refsys_fixture.h"

#include "win32/global_memory.h"

#include <cmath>

using namespace kxsr;

namespace
{
const double PI = 3.14159265358979323846;
const double G = PI / 180;

// Frees a chain with AlliberaTransformacioSistRef when its unique_ptr leaves scope, so it is
// released even if a failed ASSERT returns from the test early.
struct TransfDeleter
{
    void operator()(TRANSFORMACIO_SR *t) const { AlliberaTransformacioSistRef(t); }
};
using TR = std::unique_ptr<TRANSFORMACIO_SR, TransfDeleter>;

// By default both chains are built; a caller that passes TRANSF_SR_DIRECTA alone gets n_inversa 0.
// The result keeps the raw pointers of a and b (later tests compare its sr and desti fields with
// them), so the systems must outlive it. Declaring them before the TR ensures this, as locals are
// destroyed in reverse order.
TR Transf(const SR &a, const SR &b, uint32_t flags = TRANSF_SR_DIRECTA | TRANSF_SR_INVERSA)
{
    return TR(CreaTransformacioSistRef(a.get(), b.get(), flags));
}

// Reduces a chain to its function pointers, so that one comparison checks the number, kind and
// order of the steps. An empty chain has a null array, which is never touched because the loop
// runs zero times.
std::vector<FUNCIO_PAS_SIST_REF> Passos(const PAS_TRANSFORMACIO *c, uint32_t n)
{
    std::vector<FUNCIO_PAS_SIST_REF> r;
    for (uint32_t i = 0; i < n; i++)
        r.push_back(c[i].pas);
    return r;
}

// Runs the direct chain with TRANSF_PUNT_DIRECTA and the inverse chain with flags 0. The point
// comes by value and the result goes to another variable, so the caller's coordinates survive for
// later comparison. The return code is dropped unless codi is given.
PUNT_3D Aplica(const TRANSFORMACIO_SR *t, PUNT_3D p, uint32_t flags, uint32_t *codi = nullptr)
{
    PUNT_3D o;
    uint32_t c = TransformaPuntSistRef(t, &o, &p, flags);
    if (codi) *codi = c;
    return o;
}
} // namespace

TEST_F(SistRefTest, MateixIdentificadorSensePassos)
{
    // Two separate objects whose identifiers differ only in case: the systems count as equal by
    // identifier, not by address.
    SR a = Crea("UTM-31N-ETRS89"), b = Crea("utm-31n-etrs89");
    TR t = Transf(a, b);
    ASSERT_NE(nullptr, t.get());
    EXPECT_EQ(0u, t->n_directa);
    EXPECT_EQ(0u, t->n_inversa);
    EXPECT_EQ(nullptr, t->directa);
    PUNT_3D p = {1, 2, 3}, o = {0, 0, 0};
    EXPECT_EQ(0u, TransformaPuntSistRef(t.get(), &o, &p, TRANSF_PUNT_DIRECTA));
    EXPECT_EQ(1, o.x);
    EXPECT_EQ(2, o.y);
    EXPECT_EQ(3, o.z);
    // A null output transforms the input point in place. The flags select the inverse chain, which
    // is empty as well, so the point stays as it was.
    EXPECT_EQ(0u, TransformaPuntSistRef(t.get(), nullptr, &p, 0));
    EXPECT_EQ(1, p.x);
    // Without a target the source is the target.
    TR sol(CreaTransformacioSistRef(a.get(), nullptr, TRANSF_SR_DIRECTA));
    EXPECT_EQ(a.get(), sol->desti);
    EXPECT_EQ(0u, sol->n_directa);
}

TEST_F(SistRefTest, PassosDirectesEntreUBICCIETRS89)
{
    // This pair has its own plane-to-plane steps, so the chain is a single function each way
    // instead of a route through geodesic and geocentric coordinates.
    SR icc = Crea("UTM-31N-UB/ICC"), etrs = Crea("UTM-31N-ETRS89");
    TR t = Transf(icc, etrs);
    ASSERT_NE(nullptr, t.get());
    EXPECT_EQ(std::vector<FUNCIO_PAS_SIST_REF>{PasED50ICCaETRS89}, Passos(t->directa, t->n_directa));
    EXPECT_EQ(std::vector<FUNCIO_PAS_SIST_REF>{PasETRS89aED50ICC}, Passos(t->inversa, t->n_inversa));
    // The expected shift is about 94.03 m west and 204.09 m south: 400000 - 399905.9738 = 94.0262
    // and 4600000 - 4599795.9117 = 204.0883. The tolerance of 5e-5 is half a unit of the last
    // decimal given. The height passes through unchanged.
    PUNT_3D p = Aplica(t.get(), {400000, 4600000, 12}, TRANSF_PUNT_DIRECTA);
    EXPECT_NEAR(399905.9738, p.x, 5e-5);
    EXPECT_NEAR(4599795.9117, p.y, 5e-5);
    EXPECT_EQ(12, p.z);
    PUNT_3D r = Aplica(t.get(), p, 0);
    EXPECT_NEAR(400000, r.x, 1e-3);
    EXPECT_NEAR(4600000, r.y, 1e-3);
    // Over the whole zone the pair stays inverse within a millimetre.
    for (double x = 260000; x <= 540000; x += 40000)
        for (double y = 4480000; y <= 4760000; y += 40000)
        {
            // Goes out along the direct chain and back along the inverse one at 8 x 8 = 64 points,
            // since the single point above says nothing about how the pair behaves elsewhere in
            // the zone.
            PUNT_3D q = Aplica(t.get(), Aplica(t.get(), {x, y, 0}, TRANSF_PUNT_DIRECTA), 0);
            EXPECT_NEAR(x, q.x, 1e-3);
            EXPECT_NEAR(y, q.y, 1e-3);
        }
    // The direct steps also hold when only geographic coordinates are asked for.
    TR g = Transf(icc, etrs, TRANSF_SR_DIRECTA | TRANSF_SR_NOMES_GEOGRAFIQUES);
    // For other pairs TRANSF_SR_NOMES_GEOGRAFIQUES cuts the chain after the inverse projection.
    // Here it changes nothing: the one step still gives plane coordinates of the target.
    EXPECT_EQ(std::vector<FUNCIO_PAS_SIST_REF>{PasED50ICCaETRS89}, Passos(g->directa, g->n_directa));
}

TEST_F(SistRefTest, CadenesSegonsDatumsIEllipsoides)
{
    UsaTaulesProves();
    SR utm = Crea("UTM-31N-ETRS89"), geo = Crea("lat/long-ETRS89"), km = Crea("UTM-31N-ETRS89-km");
    SR ed50km = Crea("UTM-31N-ED50-km"), ed50 = Crea("UTM-31N-ED50"), ps = Crea("UTM-30N-PS");
    SR wgs = Crea("lat/long-WGS84");
    // Same datum group and ellipsoid: projections and units only.
    TR t1 = Transf(utm, geo);
    EXPECT_EQ((std::vector<FUNCIO_PAS_SIST_REF>{ProjeccioInversaUTM, ProjeccioDirectaLatLong}),
              Passos(t1->directa, t1->n_directa));
    // The unit step lies outside the projection: kilometres become metres before the inverse UTM,
    // and on the way back metres become kilometres after the direct UTM. The inverse chain is the
    // direct one reversed, with each function replaced by its opposite.
    TR t2 = Transf(km, geo);
    EXPECT_EQ((std::vector<FUNCIO_PAS_SIST_REF>{PasUnitatsMultiplica, ProjeccioInversaUTM,
                                                ProjeccioDirectaLatLong}),
              Passos(t2->directa, t2->n_directa));
    EXPECT_EQ(
        (std::vector<FUNCIO_PAS_SIST_REF>{ProjeccioInversaLatLong, ProjeccioDirectaUTM, PasUnitatsDivideix}),
        Passos(t2->inversa, t2->n_inversa));
    // Different datums, neither the hub, both with unit steps: all eight steps.
    TR t3 = Transf(km, ed50km);
    EXPECT_EQ((std::vector<FUNCIO_PAS_SIST_REF>{PasUnitatsMultiplica, ProjeccioInversaUTM,
                                                GeodesiquesAGeocentriques, PasTranslacioAlHub,
                                                PasTranslacioDesDelHub, GeocentriquesAGeodesiques,
                                                ProjeccioDirectaUTM, PasUnitatsDivideix}),
              Passos(t3->directa, t3->n_directa));
    // Each step carries the system whose parameters it uses. Step 3, the shift to the hub, belongs
    // to the source; step 4, the shift from the hub, and step 5, the return to geodesic
    // coordinates, belong to the target. A wrong pointer here would leave the list of functions
    // right and the coordinates wrong.
    EXPECT_EQ(km.get(), t3->directa[3].sr);
    EXPECT_EQ(ed50km.get(), t3->directa[4].sr);
    EXPECT_EQ(ed50km.get(), t3->directa[5].sr);
    // To the hub: its identity shift is left out.
    TR t4 = Transf(ps, wgs);
    EXPECT_EQ(
        (std::vector<FUNCIO_PAS_SIST_REF>{ProjeccioInversaUTM, GeodesiquesAGeocentriques, PasHelmertAlHub,
                                          GeocentriquesAGeodesiques, ProjeccioDirectaLatLong}),
        Passos(t4->directa, t4->n_directa));
    // Two realisations of one group: equal datums unless told to compare realisations.
    TR t5 = Transf(ed50, ps, TRANSF_SR_DIRECTA);
    EXPECT_EQ(2u, t5->n_directa);
    TR t6 = Transf(ed50, ps, TRANSF_SR_DIRECTA | TRANSF_SR_DATUM_PER_ID_DATUM);
    EXPECT_EQ((std::vector<FUNCIO_PAS_SIST_REF>{ProjeccioInversaUTM, GeodesiquesAGeocentriques,
                                                PasTranslacioAlHub, PasHelmertDesDelHub,
                                                GeocentriquesAGeodesiques, ProjeccioDirectaUTM}),
              Passos(t6->directa, t6->n_directa));
    // No inverse was requested, so its count is zero rather than a chain built and left unused.
    EXPECT_EQ(0u, t6->n_inversa);
    // Same datum, other ellipsoid: through geocentric coordinates, no shift.
    SR grs = Crea("TM-3E-WGS84-GRS80");
    // The two geocentric steps do not cancel out, because the first works on the source's
    // ellipsoid and the second on the target's. Dropping them as a redundant pair would lose the
    // change of ellipsoid.
    TR t7 = Transf(wgs, grs, TRANSF_SR_DIRECTA);
    EXPECT_EQ(
        (std::vector<FUNCIO_PAS_SIST_REF>{ProjeccioInversaLatLong, GeodesiquesAGeocentriques,
                                          GeocentriquesAGeodesiques, ProjeccioDirectaTransversaMercator}),
        Passos(t7->directa, t7->n_directa));
}

TEST_F(SistRefTest, NomesCoordenadesGeografiques)
{
    SR km = Crea("UTM-31N-ETRS89-km"), wgs = Crea("UTM-31N-WGS84");
    // With this flag the target plays no part: the direct chain takes the source to geographic
    // coordinates and the inverse chain brings them back to the source, hence km in the first
    // inverse step.
    TR t = Transf(km, wgs, TRANSF_SR_DIRECTA | TRANSF_SR_INVERSA | TRANSF_SR_NOMES_GEOGRAFIQUES);
    EXPECT_EQ((std::vector<FUNCIO_PAS_SIST_REF>{PasUnitatsMultiplica, ProjeccioInversaUTM}),
              Passos(t->directa, t->n_directa));
    EXPECT_EQ((std::vector<FUNCIO_PAS_SIST_REF>{ProjeccioDirectaUTM, PasUnitatsDivideix}),
              Passos(t->inversa, t->n_inversa));
    EXPECT_EQ(km.get(), t->inversa[0].sr);
    // The intermediate point g is in radians, as it comes straight out of the inverse projection.
    // The input is in kilometres, so the tolerance of 1e-5 is one centimetre.
    PUNT_3D g = Aplica(t.get(), {400, 4600, 0}, TRANSF_PUNT_DIRECTA);
    PUNT_3D p = Aplica(t.get(), g, 0);
    EXPECT_NEAR(400, p.x, 1e-5);
    EXPECT_NEAR(4600, p.y, 1e-5);
    // Even between a system and itself.
    TR propi = Transf(km, km, TRANSF_SR_DIRECTA | TRANSF_SR_NOMES_GEOGRAFIQUES);
    // The shortcut for equal identifiers must not apply here, or kilometres would be returned as
    // if they were geographic coordinates. The two steps are the unit conversion and the inverse
    // UTM.
    EXPECT_EQ(2u, propi->n_directa);
}

TEST_F(SistRefTest, PuntsSobreSiMateixosIVertexs)
{
    SR geo = Crea("lat/long-ETRS89"), utm = Crea("UTM-31N-ETRS89");
    // A geographic system still needs one step, since its own coordinates are in degrees and the
    // result is in radians: 2 degrees become 0.0349 and 41 degrees become 0.7156.
    TR una = Transf(geo, geo, TRANSF_SR_DIRECTA | TRANSF_SR_NOMES_GEOGRAFIQUES);
    ASSERT_EQ(1u, una->n_directa);
    PUNT_3D p = {2, 41, 7};
    EXPECT_EQ(0u, TransformaPuntSistRef(una.get(), nullptr, &p, TRANSF_PUNT_DIRECTA));
    EXPECT_DOUBLE_EQ(2 * G, p.x);
    EXPECT_DOUBLE_EQ(41 * G, p.y);
    EXPECT_EQ(7, p.z);
    PUNT_3D fora = {200, 41, 0};
    EXPECT_EQ(1u, TransformaPuntSistRef(una.get(), nullptr, &fora, TRANSF_PUNT_DIRECTA)) << "the step's code";

    TR t = Transf(geo, utm);
    // The vertices are packed as x, y pairs without heights, and the parts follow one another in
    // the same array: 3 + 2 vertices take 10 doubles. They are transformed in place, so a copy is
    // kept to feed the same points one by one.
    double v[10] = {1.5, 41, 2, 41.5, 2.5, 42, 3, 40, 3.5, 40.5};
    double original[10];
    memcpy(original, v, sizeof v);
    uint32_t parts[2] = {3, 2};
    TransformaPuntsSistRef(t.get(), v, parts, 2);
    for (int i = 0; i < 5; i++)
    {
        // The height is set to 0 to stand for the one the vertices lack. Equality is exact because
        // both routes must run the same arithmetic.
        PUNT_3D q = Aplica(t.get(), {original[2 * i], original[2 * i + 1], 0}, TRANSF_PUNT_DIRECTA);
        EXPECT_EQ(q.x, v[2 * i]) << i;
        EXPECT_EQ(q.y, v[2 * i + 1]) << i;
    }
    // Codes add up along a chain; the values are still computed.
    uint32_t codi;
    // Longitude 181 and latitude 91 are both out of range. The test asks for a code of at least 1
    // and not for a given sum, and for a finite x, so a nonzero code does not mean that the output
    // was left unset.
    PUNT_3D c = Aplica(t.get(), {181, 91, 0}, TRANSF_PUNT_DIRECTA, &codi);
    EXPECT_GE(codi, 1u);
    EXPECT_TRUE(std::isfinite(c.x));
}

TEST_F(SistRefTest, EnvolupantsILongituds)
{
    SR utm = Crea("UTM-31N-ETRS89"), geo = Crea("lat/long-ETRS89"), km = Crea("UTM-31N-ETRS89-km");
    TR t = Transf(utm, geo);
    // The fields are in the order MinX, MaxX, MinY, MaxY, not as two corner points.
    ENVOLUPANT env = {300000, 500000, 4500000, 4700000};
    ENVOLUPANT r = env;
    EXPECT_EQ(0, TransformaEnvolupantSistRef(t.get(), &r, TRANSF_PUNT_DIRECTA));
    double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
    for (int i = 0; i <= 4; i++)
        for (int k = 0; k <= 4; k++)
        {
            // Skips the 9 interior nodes of the 5 x 5 grid and leaves 16 points on the border, 50
            // km apart, or a quarter of each side. The exact comparisons below hold the function
            // to the extremes of these border points; other sampling could change the result.
            if (i != 0 && i != 4 && k != 0 && k != 4) continue;
            PUNT_3D q =
                Aplica(t.get(), {300000 + 50000.0 * i, 4500000 + 50000.0 * k, 0}, TRANSF_PUNT_DIRECTA);
            min_x = std::min(min_x, q.x), max_x = std::max(max_x, q.x);
            min_y = std::min(min_y, q.y), max_y = std::max(max_y, q.y);
        }
    EXPECT_EQ(min_x, r.MinX);
    EXPECT_EQ(max_x, r.MaxX);
    EXPECT_EQ(min_y, r.MinY);
    EXPECT_EQ(max_y, r.MaxY);
    // Back along the inverse chain.
    ENVOLUPANT torna = r;
    // The geographic box encloses the curved image of the plane one, so coming back may give a
    // larger box but not a smaller one. One metre is allowed for the two sides checked.
    TransformaEnvolupantSistRef(t.get(), &torna, 0);
    EXPECT_LE(torna.MinX, env.MinX + 1);
    EXPECT_GE(torna.MaxY, env.MaxY - 1);

    // This conversion gives the images of two corners, south-west and north-east, in radians,
    // instead of the extremes along the border. The exact comparisons fix that difference from
    // TransformaEnvolupantSistRef.
    ENVOLUPANT g = {300, 500, 4500, 4700};
    EXPECT_EQ(0, EnvolupantAGeografiques(km.get(), &g));
    TR pas = Transf(km, geo, TRANSF_SR_DIRECTA | TRANSF_SR_NOMES_GEOGRAFIQUES);
    PUNT_3D sw = Aplica(pas.get(), {300, 4500, 0}, TRANSF_PUNT_DIRECTA);
    PUNT_3D ne = Aplica(pas.get(), {500, 4700, 0}, TRANSF_PUNT_DIRECTA);
    EXPECT_EQ(sw.x, g.MinX);
    EXPECT_EQ(sw.y, g.MinY);
    EXPECT_EQ(ne.x, g.MaxX);
    EXPECT_EQ(ne.y, g.MaxY);

    TR tk = Transf(km, utm);
    // Lengths are scaled only by the ratio of the units: 1.5 km become 1500 m, and the opposite
    // function divides.
    EXPECT_DOUBLE_EQ(1500, ConverteixLongitudOrigenADesti(tk.get(), 1.5));
    EXPECT_DOUBLE_EQ(1.5, ConverteixLongitudDestiAOrigen(tk.get(), 1500));
    double factor = 0;
    // From metres to degrees there is no exact ratio, so the expected value takes the same factor
    // from the units module. DonaFactorUnitatsLongitud returns 1 on success, unlike the functions
    // here that return 0.
    ASSERT_EQ(1, DonaFactorUnitatsLongitud("m", &factor, "deg"));
    EXPECT_DOUBLE_EQ(7 * factor, ConverteixLongitudOrigenADesti(t.get(), 7));
    TR same = Transf(utm, utm);
    EXPECT_EQ(7, ConverteixLongitudOrigenADesti(same.get(), 7));
}

TEST_F(SistRefTest, CapPasAbsentDUnSistemaSenseProjeccio)
{
    SR esfera = Crea("TM-3E-Sphere"), geo = Crea("lat/long-ETRS89");
    ASSERT_NE(nullptr, esfera.get());
    // The system itself is created, but without an inverse projection. Having a system is
    // therefore no proof that a chain can be built from it.
    EXPECT_EQ(nullptr, esfera->projeccio.ProjeccioInversa);
    KxGravadoraBuida();
    EXPECT_EQ(nullptr, Transf(esfera, geo).get());
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Sist_ref_s_sense_projeccio, "TM-3E-Sphere")}, TextsCaixes());
    // Emptied before each attempt, because the comparison expects exactly one message and the
    // previous one would still be in the list.
    KxGravadoraBuida();
    EXPECT_EQ(nullptr, Transf(geo, esfera, TRANSF_SR_DIRECTA).get());
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Sist_ref_s_sense_projeccio, "TM-3E-Sphere")}, TextsCaixes());
    ENVOLUPANT env = {1, 2, 3, 4};
    // Failure is reported as 1 and the envelope keeps its values, so a caller that ignores the
    // code goes on with plane coordinates.
    EXPECT_EQ(1, EnvolupantAGeografiques(esfera.get(), &env));
    EXPECT_EQ(1, env.MinX);
    // The system's own identity chain needs no projection step.
    EXPECT_NE(nullptr, Transf(esfera, esfera).get());
}

TEST_F(SistRefTest, AlliberaReprojeccio)
{
    REPROJECCIO_SDE r{};
    // The structure owns its system and its chain, so they are created raw: held in SR or TR, they
    // would be freed a second time at the end of the test.
    r.sr = CreaSistemaReferencia("UTM-31N-ETRS89", nullptr, nullptr, 0);
    r.transformacio = CreaTransformacioSistRef(r.sr, nullptr, TRANSF_SR_DIRECTA);
    // A moveable block is handled through its handle, but the structure keeps the address that
    // GlobalLock returns, so the release has to work from that address.
    r.coordenades = GlobalLock(GlobalAlloc(GMEM_MOVEABLE, 64));
    r.coordenades_reprojectades = GlobalLock(GlobalAlloc(GMEM_MOVEABLE, 64));
    AlliberaReprojeccio(&r);
    EXPECT_EQ(nullptr, r.sr);
    EXPECT_EQ(nullptr, r.transformacio);
    EXPECT_EQ(nullptr, r.coordenades);
    EXPECT_EQ(nullptr, r.coordenades_reprojectades);
    // The pointers were set to null by the first call, so a second call finds nothing to free. A
    // null structure is accepted too.
    AlliberaReprojeccio(&r);
    AlliberaReprojeccio(nullptr);
}

// Metres of error that the UTM series allow for a point `dl` degrees off the zone's meridian,
// forward and inverse.
double ErrorSeriesUTM(double dl)
{
    // The first term is for the forward series and the second for the inverse. At 3 degrees, the
    // edge of a zone, they give 0.146 + 0.009 = 0.155 m; at 1 degree, 0.6 mm. dl must be an
    // absolute distance, since a negative one would make the fifth power negative.
    return 6e-4 * std::pow(dl, 5) + 1.2e-5 * std::pow(dl, 6);
}

TEST_F(SistRefTest, AnadaITornadaEntreParells)
{
    // The order matters at the first place only: srs[0] is the system in which the test points are
    // given. The rest of the loop depends on the text of the identifiers to choose units and
    // tolerances.
    const char *ids[] = {"lat/long-WGS84", "lat/long-ETRS89", "lat/long-ED50", "UTM-30N-WGS84",
                         "UTM-31N-ETRS89", "UTM-30N-PS",      "UTM-31N-ED50",  "UTM-31N-ETRS89-km",
                         "TM-3E-ETRS89",   "UTM-31N-UB/ICC"};
    std::vector<SR> srs;
    for (const char *id : ids)
        srs.emplace_back(Crea(id));
    // Points around Catalonia, between the two zones' central meridians.
    const double punts[][2] = {{-0.5, 40.5}, {0.8, 41.2}, {1.9, 41.6}, {2.8, 42.3}, {3.1, 40.9}};
    for (size_t i = 0; i < srs.size(); i++)
    {
        ASSERT_NE(nullptr, srs[i].get()) << ids[i];
        TR desde_geo = Transf(srs[0], srs[i], TRANSF_SR_DIRECTA);
        for (size_t k = 0; k < srs.size(); k++)
        {
            TR t = Transf(srs[i], srs[k]);
            ASSERT_NE(nullptr, t.get());
            for (auto &g : punts)
            {
                // The points are first carried to the source system, so p is in that system's own
                // units, be they degrees, metres or kilometres.
                PUNT_3D p = Aplica(desde_geo.get(), {g[0], g[1], 0}, TRANSF_PUNT_DIRECTA);
                uint32_t c1, c2;
                PUNT_3D q = Aplica(t.get(), p, TRANSF_PUNT_DIRECTA, &c1);
                PUNT_3D r = Aplica(t.get(), q, 0, &c2);
                EXPECT_EQ(0u, c1 + c2) << ids[i] << " -> " << ids[k];
                // The reverse shifts are the negated parameters, not the exact inverse (millimetres);
                // each UTM system adds what its series allow.
                double metres = 5e-3;
                // Source and target each add their share, and a UTM system paired with itself adds
                // it twice. Index 5 of "UTM-30N" or "UTM-31N" is the second digit of the zone, '0'
                // for the meridian at -3 and '1' for the one at 3. "TM-3E-ETRS89" does not have
                // the prefix and adds nothing.
                for (const char *id : {ids[i], ids[k]})
                    if (strncmp(id, "UTM-3", 5) == 0)
                        metres += ErrorSeriesUTM(std::fabs(g[0] - (id[5] == '0' ? -3 : 3)));
                // The round trip ends in the source system, so the metres are turned into its
                // units. 80000 is slightly less than the metres in a degree of longitude at 42.3
                // north, the highest latitude used; thus 5 mm become 6.25e-8 degrees.
                double tol = strstr(ids[i], "lat/long") ? metres / 80000
                                                        : (strstr(ids[i], "km") ? metres / 1000 : metres);
                EXPECT_NEAR(p.x, r.x, tol) << ids[i] << " -> " << ids[k] << " at " << g[0] << " " << g[1];
                EXPECT_NEAR(p.y, r.y, tol) << ids[i] << " -> " << ids[k] << " at " << g[0] << " " << g[1];
            }
        }
    }
}

// Adds nothing to the fixture; it gives the comparisons with PROJ a suite name of their own, by
// which they can be filtered.
class ComparacioPROJCadenes : public SistRefTest
{
};

TEST_F(ComparacioPROJCadenes, SetParametresContraCs2cs)
{
    if (system("command -v cs2cs > /dev/null 2>&1") != 0) GTEST_SKIP() << "PROJ's cs2cs is not installed";
    SR ed50 = Crea("lat/long-ED50"), wgs = Crea("lat/long-WGS84");
    TR t = Transf(ed50, wgs);
    // Five steps, as WGS84 is the hub and needs no shift of its own: inverse projection, to
    // geocentric, shift, back to geodesic and direct projection.
    ASSERT_EQ(5u, t->n_directa);
    // cs2cs's +towgs84 turns by position vectors: the rotations with their signs changed.
    fs::path entrada = dir / "cs2cs_entrada.txt";
    std::vector<Punt> punts;
    {
        // The inner block closes the stream, and so flushes it, before cs2cs opens the file. The
        // 17 digits let each double be read back without change.
        std::ofstream f(entrada);
        f.precision(17);
        for (double lon = -10; lon <= 5; lon += 1.5)
            for (double lat = 35; lat <= 45; lat += 1.25)
                for (double h : {0.0, 850.0})
                {
                    punts.push_back({lon, lat, h});
                    f << lon << ' ' << lat << ' ' << h << '\n';
                }
    }
    std::string ordre =
        "cs2cs -f %.12f +proj=longlat +ellps=intl +towgs84=-89.5,-93.8,-123.1,1.2,-0,-0.156,1.2 "
        "+to +proj=longlat +datum=WGS84 '" +
        entrada.string() + "'";
    FILE *p = popen(ordre.c_str(), "r");
    ASSERT_NE(nullptr, p);
    char linia[256];
    size_t i = 0;
    // Results are matched to the points by position. The check on i keeps the index within punts
    // if there are more lines than points, and the count after the loop catches too few.
    while (fgets(linia, sizeof linia, p) && i < punts.size())
    {
        double lon, lat, h;
        ASSERT_EQ(3, sscanf(linia, "%lf %lf %lf", &lon, &lat, &h)) << linia;
        PUNT_3D q = Aplica(t.get(), {punts[i][0], punts[i][1], punts[i][2]}, TRANSF_PUNT_DIRECTA);
        EXPECT_NEAR(lon, q.x, 1e-9) << punts[i][0] << " " << punts[i][1];
        EXPECT_NEAR(lat, q.y, 1e-9) << punts[i][0] << " " << punts[i][1];
        EXPECT_EQ(punts[i][2], h) << "cs2cs keeps the heights of 2D systems";
        PUNT_3D r = Aplica(t.get(), q, 0);
        // 5e-8 degrees are about 5.5 mm on the ground, fifty times the forward tolerance, because
        // going back is only approximately the inverse of a shift with rotations.
        EXPECT_NEAR(punts[i][0], r.x, 5e-8) << "the reverse parameters are the negated ones";
        i++;
    }
    pclose(p);
    EXPECT_EQ(punts.size(), i);
}

TEST_F(ComparacioPROJCadenes, SetParametresAmbAlturesContraCct)
{
    if (!HiHaCct()) GTEST_SKIP() << "PROJ's cct is not installed";
    SR ed50 = Crea("lat/long-ED50"), wgs = Crea("lat/long-WGS84");
    TR t = Transf(ed50, wgs);
    std::vector<Punt> punts;
    for (double lon = -175; lon <= 175; lon += 35)
        for (double lat = -80; lat <= 80; lat += 20)
            for (double h : {-300.0, 0.0, 4000.0})
                punts.push_back({lon, lat, h});
    // The pipeline uses the coordinate frame convention, so the rotations are -1.2 and 0.156 where
    // the cs2cs string has 1.2 and -0.156; both describe the same shift. Going through geocentric
    // coordinates step by step, it also gives heights to compare, which cs2cs does not.
    std::vector<Punt> ref =
        ExecutaCct("+proj=pipeline +step +proj=cart +ellps=intl +step +proj=helmert +x=-89.5 "
                   "+y=-93.8 +z=-123.1 +rx=-1.2 +ry=0 +rz=0.156 +s=1.2 "
                   "+convention=coordinate_frame +step +inv +proj=cart +ellps=WGS84",
                   punts, false, dir);
    // The sizes must agree before the loop indexes both lists with the same i.
    ASSERT_EQ(punts.size(), ref.size());
    for (size_t i = 0; i < punts.size(); i++)
    {
        PUNT_3D q = Aplica(t.get(), {punts[i][0], punts[i][1], punts[i][2]}, TRANSF_PUNT_DIRECTA);
        // One step of Bowring's formula: well under a millimetre on and near the ground.
        EXPECT_NEAR(ref[i][0], q.x, 1e-9) << punts[i][0] << " " << punts[i][1] << " " << punts[i][2];
        EXPECT_NEAR(ref[i][1], q.y, 1e-9) << punts[i][0] << " " << punts[i][1] << " " << punts[i][2];
        EXPECT_NEAR(ref[i][2], q.z, 1e-4) << punts[i][0] << " " << punts[i][1] << " " << punts[i][2];
    }
}

TEST_F(ComparacioPROJCadenes, CadenaUTMAmbCanviDeDatumContraCct)
{
    if (!HiHaCct()) GTEST_SKIP() << "PROJ's cct is not installed";
    SR ps = Crea("UTM-30N-PS"), etrs = Crea("UTM-31N-ETRS89");
    TR t = Transf(ps, etrs);
    // One step more than the pipeline below, which has a single shift: ETRS89 is not the hub, so
    // the chain also holds its own step from the hub. The results agree only if that step moves
    // the points by less than the tolerance.
    ASSERT_EQ(6u, t->n_directa);
    std::vector<Punt> punts;
    // These eastings are 290 to 330 km from the false easting of 500000, so the points lie beyond
    // the eastern edge of zone 30 and inside zone 31.
    for (double x = 790000; x <= 830000; x += 10000)
        for (double y = 4300000; y <= 4750000; y += 50000)
            punts.push_back({x, y, 0});
    std::vector<Punt> ref =
        ExecutaCct("+proj=pipeline +step +inv +proj=utm +zone=30 +ellps=intl +step +proj=cart +ellps=intl "
                   "+step +proj=helmert +x=-89.5 +y=-93.8 +z=-123.1 +rx=-1.2 +ry=0 +rz=0.156 +s=1.2 "
                   "+convention=coordinate_frame +step +inv +proj=cart +ellps=GRS80 +step +proj=utm +zone=31 "
                   "+ellps=GRS80",
                   punts, false, dir);
    ASSERT_EQ(punts.size(), ref.size());
    for (size_t i = 0; i < punts.size(); i++)
    {
        PUNT_3D q = Aplica(t.get(), {punts[i][0], punts[i][1], 0}, TRANSF_PUNT_DIRECTA);
        // About 2.5 degrees off zone 31's meridian and 4 off zone 30's: the UTM series' centimetres
        // (forward 6 cm, inverse 5 cm at most), against a datum shift of a hundred metres.
        EXPECT_NEAR(ref[i][0], q.x, 0.12) << punts[i][0] << " " << punts[i][1];
        EXPECT_NEAR(ref[i][1], q.y, 0.12) << punts[i][0] << " " << punts[i][1];
    }
}
