/*
 * Converts points, vertex arrays and envelopes from one reference system to another by running a
 * chain of small steps. ConstrueixCadenaPassos chooses the steps for one direction,
 * CreaTransformacioSistRef keeps up to two such chains, and AplicaCadena runs one of them on a
 * point. The full route goes through projection units, geographic coordinates, geocentric
 * coordinates and the hub datum, then back down to the target's units, leaving out what the two
 * systems make unnecessary. Chains store pointers to the systems without owning them, so both
 * systems must outlive the transformation.
 */
#include "refsys/transformations.h"

#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "general/units.h"
#include "messages/general.h"
#include "refsys/refsys_object.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
const char SR_UB_ICC[] = "UTM-31N-UB/ICC";
const char SR_ETRS89_31N[] = "UTM-31N-ETRS89";
const double SEGONS_A_RADIANS = 1.0 / 3600.0 / 180.0 * 3.14159265358979323846;

uint32_t Translacio(const PARAMETRES_DATUM &p, PUNT_3D *desti, const PUNT_3D *origen)
{
    desti->x = origen->x + p.DELTA_X;
    desti->y = origen->y + p.DELTA_Y;
    desti->z = origen->z + p.DELTA_Z;
    return 0;
}

// Seven-parameter shift with the rotation matrix in its small-angle form, where each angle enters
// directly as a radian value instead of through sines and cosines. ESCALAT multiplies the rotated
// point, so it has to be the whole factor, close to 1, and not just the deviation from 1.
uint32_t Helmert(const PARAMETRES_DATUM &p, PUNT_3D *desti, const PUNT_3D *origen)
{
    double x = origen->x, y = origen->y, z = origen->z, s = p.ESCALAT;
    desti->x = s * (x + p.KAPPA * y - p.FI * z) + p.DELTA_X;
    desti->y = s * (-p.KAPPA * x + y + p.OMEGA * z) + p.DELTA_Y;
    desti->z = s * (p.FI * x - p.OMEGA * y + z) + p.DELTA_Z;
    return 0;
}

// Sine and cosine of the rotation of a direct plane step, times its scale.
struct ROTACIO_PLANA
{
    double s_cos;
    double s_sin;
};

// The angle comes in seconds of arc: -1.56504 becomes about -7.5875e-6 radians, which moves a
// point with y = 4600000 by some 34.9 units in x.
ROTACIO_PLANA Rotacio(double segons, double escala)
{
    double a = segons * SEGONS_A_RADIANS;
    return {escala * std::cos(a), escala * std::sin(a)};
}

// The order matters: the pair matches only in the given direction, and the opposite direction
// needs a second call with the identifiers swapped.
bool EsParell(const SISTEMA_REFERENCIA *de, const SISTEMA_REFERENCIA *a, const char *id_de, const char *id_a)
{
    return ComparaInsensible(de->ID_GEODES, id_de) == 0 && ComparaInsensible(a->ID_GEODES, id_a) == 0;
}

// There is no bounds check. The longest chain has eight steps (units, inverse projection, to
// geocentric, to hub, from hub, to geodetic, direct projection, units), so
// N_MAX_PASSOS_TRANSFORMACIO must not be less, and a new kind of step must be counted in.
void Afegeix(PAS_TRANSFORMACIO *cadena, uint32_t *n, const SISTEMA_REFERENCIA *sr, FUNCIO_PAS_SIST_REF pas)
{
    cadena[*n].sr = sr;
    cadena[*n].pas = pas;
    (*n)++;
}

// Runs the steps in order and returns the sum of the problems they report; a problem does not stop
// the chain. With a null desti the result replaces punt. Because each step needs distinct input
// and output points, the intermediate results alternate between the local s and the output point.
uint32_t AplicaCadena(const PAS_TRANSFORMACIO *cadena, uint32_t n, PUNT_3D *desti, PUNT_3D *punt)
{
    PUNT_3D *o = desti ? desti : punt;
    if (n == 0)
    {
        // An empty chain stands for two equal systems, so the point is just copied.
        if (o != punt) *o = *punt;
        return 0;
    }
    PUNT_3D s;
    uint32_t codi;
    if (n == 1)
    {
        if (o != punt) return cadena[0].pas(cadena[0].sr, o, punt);
        // Working in place, the single step writes to s first so that it does not overwrite its
        // own input.
        codi = cadena[0].pas(cadena[0].sr, &s, punt);
        *o = s;
        return codi;
    }
    codi = cadena[0].pas(cadena[0].sr, &s, punt);
    PUNT_3D *darrer = &s;
    for (uint32_t i = 1; i + 1 < n; i++)
    {
        // With four steps the point goes punt to s, s to o, o to s, and the last step below takes
        // s to o.
        PUNT_3D *seguent = darrer == &s ? o : &s;
        codi += cadena[i].pas(cadena[i].sr, seguent, darrer);
        darrer = seguent;
    }
    // After an odd number of middle steps the latest result is in o, which the last step must
    // write. With three steps it goes punt to s, s to o, and is copied back to s here.
    if (darrer == o) s = *o;
    codi += cadena[n - 1].pas(cadena[n - 1].sr, o, &s);
    return codi;
}

double ConverteixLongitud(const SISTEMA_REFERENCIA *de, const SISTEMA_REFERENCIA *a, double longitud)
{
    const char *u_de = de->projeccio.UnitatsSistema, *u_a = a->projeccio.UnitatsSistema;
    if (SonUnitatsEquivalents(u_de, u_a)) return longitud;
    double factor;
    // Without a known factor between the two units the length is returned unchanged, so callers
    // cannot tell this case from equal units.
    if (!DonaFactorUnitatsLongitud(u_de, &factor, u_a)) return longitud;
    return longitud * factor;
}
} // namespace

// Its address also serves as a marker: ConstrueixCadenaPassos compares step pointers with it to
// leave out steps that do nothing. A different function with the same effect would be added to the
// chain.
uint32_t PasIdentitat(const SISTEMA_REFERENCIA *, PUNT_3D *desti, PUNT_3D *origen)
{
    *desti = *origen;
    return 0;
}

// The height is scaled by the same factor as x and y.
static uint32_t Escala(PUNT_3D *desti, const PUNT_3D *origen, double f)
{
    desti->x = origen->x * f;
    desti->y = origen->y * f;
    desti->z = origen->z * f;
    return 0;
}

uint32_t PasUnitatsMultiplica(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    return Escala(desti, origen, sr->projeccio.FACTOR_UNITATS);
}

// Multiplies by the stored inverse, so INV_FACTOR_UNITATS has to be kept as the reciprocal of
// FACTOR_UNITATS for the two unit steps to undo each other.
uint32_t PasUnitatsDivideix(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    return Escala(desti, origen, sr->projeccio.INV_FACTOR_UNITATS);
}

uint32_t PasTranslacioAlHub(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    return Translacio(sr->datum.AlHub, desti, origen);
}

// Uses the datum's separate set of parameters for the way back; the signs are not reversed here,
// so DesDelHub must already hold the values to add.
uint32_t PasTranslacioDesDelHub(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    return Translacio(sr->datum.DesDelHub, desti, origen);
}

uint32_t PasHelmertAlHub(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    return Helmert(sr->datum.AlHub, desti, origen);
}

uint32_t PasHelmertDesDelHub(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    return Helmert(sr->datum.DesDelHub, desti, origen);
}

// Direct plane step between the two named UTM systems: rotate and scale, then translate. For x =
// 400000 and y = 4600000 it gives about 399905.97 and 4599795.91.
uint32_t PasED50ICCaETRS89(const SISTEMA_REFERENCIA *, PUNT_3D *desti, PUNT_3D *origen)
{
    static const ROTACIO_PLANA r = Rotacio(-1.56504, 1.0 + 1.5504e-06);
    double x = origen->x, y = origen->y;
    desti->x = r.s_cos * x - r.s_sin * y - 129.549;
    desti->y = r.s_cos * y + r.s_sin * x - 208.185;
    desti->z = origen->z;
    return 0;
}

uint32_t PasETRS89aED50ICC(const SISTEMA_REFERENCIA *, PUNT_3D *desti, PUNT_3D *origen)
{
    // The opposite step takes the translation off first and then turns by the opposite angle. Its
    // scale is 1 - 1.5504e-06 and not the exact reciprocal; the product of both scales differs
    // from 1 by about 2.4e-12.
    static const ROTACIO_PLANA r = Rotacio(1.56504, 1.0 - 1.5504e-06);
    double x = origen->x + 129.549, y = origen->y + 208.185;
    desti->x = r.s_cos * x - r.s_sin * y;
    desti->y = r.s_cos * y + r.s_sin * x;
    desti->z = origen->z;
    return 0;
}

// Builds the steps that lead from one system to the other. On success the caller owns the new
// array, which is null with a count of 0 when both identifiers are equal; on failure both outputs
// also stay null and 0. With TRANSF_SR_NOMES_GEOGRAFIQUES the chain stops at geographic
// coordinates or, together with TRANSF_SR_INVERSA, starts from them.
int ConstrueixCadenaPassos(PAS_TRANSFORMACIO **cadena, uint32_t *n, const SISTEMA_REFERENCIA *de,
                           const SISTEMA_REFERENCIA *a, uint32_t flags)
{
    *cadena = nullptr;
    *n = 0;
    const bool geografiques = (flags & TRANSF_SR_NOMES_GEOGRAFIQUES) != 0;
    // The shortcut does not apply to geographic chains, where both systems may be the same one and
    // the projection still has to be undone or applied.
    if (!geografiques && ComparaInsensible(de->ID_GEODES, a->ID_GEODES) == 0) return CADENA_SR_FETA;
    PAS_TRANSFORMACIO *c =
        static_cast<PAS_TRANSFORMACIO *>(calloc(N_MAX_PASSOS_TRANSFORMACIO, sizeof(PAS_TRANSFORMACIO)));
    if (!c)
    {
        MostraSenseMemoria();
        return CADENA_SR_SENSE_MEMORIA;
    }
    uint32_t k = 0;
    bool acabada = false;
    // A geographic inverse chain already starts from longitude and latitude, so the half that
    // undoes the source projection is skipped.
    if (!(geografiques && (flags & TRANSF_SR_INVERSA)))
    {
        if (de->projeccio.PasUnitatsEntrada != PasIdentitat)
            Afegeix(c, &k, de, de->projeccio.PasUnitatsEntrada);
        if (EsParell(de, a, SR_UB_ICC, SR_ETRS89_31N))
        {
            // The plane step leads straight to the target's projected coordinates, so the chain
            // ends here without passing through geographic ones.
            Afegeix(c, &k, de, PasED50ICCaETRS89);
            acabada = true;
        }
        else if (EsParell(de, a, SR_ETRS89_31N, SR_UB_ICC))
        {
            Afegeix(c, &k, de, PasETRS89aED50ICC);
            acabada = true;
        }
        else
        {
            Afegeix(c, &k, de, de->projeccio.ProjeccioInversa);
            if (geografiques)
                acabada = true;
            else
            {
                // By default two datums of the same group count as equal and no shift is applied
                // between them; the flag asks for a comparison by the datum's own identifier.
                const bool datums = (flags & TRANSF_SR_DATUM_PER_ID_DATUM)
                                        ? ComparaInsensible(de->datum.ID_DATUM, a->datum.ID_DATUM) != 0
                                        : ComparaInsensible(de->datum.ID_GRUP, a->datum.ID_GRUP) != 0;
                const bool ellipsoides =
                    ComparaInsensible(de->ellipsoide.ID_ELLIP, a->ellipsoide.ID_ELLIP) != 0;
                // A different ellipsoid alone still requires the passage through geocentric
                // coordinates, though without hub shifts. When datum and ellipsoid both agree, the
                // geographic coordinates go directly from the inverse projection to the direct
                // one.
                if (datums || ellipsoides)
                {
                    Afegeix(c, &k, de, de->datum.PasGeodesiquesAGeocentriques);
                    if (datums)
                    {
                        // A datum whose shift is the identity adds no step, so a system already on
                        // the hub datum costs nothing here.
                        if (de->datum.PasAlHub != PasIdentitat) Afegeix(c, &k, de, de->datum.PasAlHub);
                        if (a->datum.PasDesDelHub != PasIdentitat) Afegeix(c, &k, a, a->datum.PasDesDelHub);
                    }
                    Afegeix(c, &k, a, a->datum.PasGeocentriquesAGeodesiques);
                }
            }
        }
    }
    if (!acabada)
    {
        Afegeix(c, &k, a, a->projeccio.ProjeccioDirecta);
        if (a->projeccio.PasUnitatsSortida != PasIdentitat) Afegeix(c, &k, a, a->projeccio.PasUnitatsSortida);
    }
    // A system whose projection was not prepared has no steps to run.
    for (uint32_t i = 0; i < k; i++)
        if (!c[i].pas)
        {
            MostraErrorMissatge(msg_general::Sist_ref_s_sense_projeccio, c[i].sr->ID_GEODES);
            free(c);
            return CADENA_SR_PAS_ABSENT;
        }
    *cadena = c;
    *n = k;
    return CADENA_SR_FETA;
}

// Builds the chains that the flags ask for, one for each direction. A null desti means the origin
// system itself, which suits geographic chains. A direction that was not asked for keeps an empty
// chain, and applying it returns points unchanged.
TRANSFORMACIO_SR *CreaTransformacioSistRef(const SISTEMA_REFERENCIA *origen, const SISTEMA_REFERENCIA *desti,
                                           uint32_t flags)
{
    TRANSFORMACIO_SR *t = static_cast<TRANSFORMACIO_SR *>(calloc(1, sizeof(TRANSFORMACIO_SR)));
    if (!t)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    t->origen = origen;
    t->desti = desti ? desti : origen;
    // The flag of the other direction is removed because ConstrueixCadenaPassos reads
    // TRANSF_SR_INVERSA as starting from geographic coordinates; with both flags given, the direct
    // chain would otherwise lose its first half.
    if ((flags & TRANSF_SR_DIRECTA) && ConstrueixCadenaPassos(&t->directa, &t->n_directa, t->origen, t->desti,
                                                              flags & ~TRANSF_SR_INVERSA) != 0)
    {
        // The structure was zeroed on creation, so it can be released with either chain still
        // null.
        AlliberaTransformacioSistRef(t);
        return nullptr;
    }
    // The inverse chain is built as a path of its own with the systems swapped, not by reversing
    // the direct one.
    if ((flags & TRANSF_SR_INVERSA) && ConstrueixCadenaPassos(&t->inversa, &t->n_inversa, t->desti, t->origen,
                                                              flags & ~TRANSF_SR_DIRECTA) != 0)
    {
        AlliberaTransformacioSistRef(t);
        return nullptr;
    }
    return t;
}

// Frees the chains and the structure, but not the two systems, which belong to the caller.
void AlliberaTransformacioSistRef(TRANSFORMACIO_SR *t)
{
    if (!t) return;
    free(t->directa);
    free(t->inversa);
    free(t);
}

// Releases what the structure holds but not the structure itself, and sets each pointer to null so
// that no released block stays reachable through it.
void AlliberaReprojeccio(REPROJECCIO_SDE *reprojeccio)
{
    if (!reprojeccio) return;
    AlliberaSistemaReferencia(reprojeccio->sr);
    reprojeccio->sr = nullptr;
    AlliberaTransformacioSistRef(reprojeccio->transformacio);
    reprojeccio->transformacio = nullptr;
    if (reprojeccio->coordenades) AlliberaGlobal(reprojeccio->coordenades);
    reprojeccio->coordenades = nullptr;
    if (reprojeccio->coordenades_reprojectades) AlliberaGlobal(reprojeccio->coordenades_reprojectades);
    reprojeccio->coordenades_reprojectades = nullptr;
}

uint32_t TransformaPuntSistRef(const TRANSFORMACIO_SR *t, PUNT_3D *desti, PUNT_3D *punt, uint32_t flags)
{
    // Without TRANSF_PUNT_DIRECTA the inverse chain is used, so that chain must have been
    // requested at creation.
    if (flags & TRANSF_PUNT_DIRECTA) return AplicaCadena(t->directa, t->n_directa, desti, punt);
    return AplicaCadena(t->inversa, t->n_inversa, desti, punt);
}

// Converts the vertices in place with the direct chain. The x, y pairs of all parts follow one
// another without gaps: parts of 4 and 3 vertices take 14 consecutive doubles. Heights enter as 0
// and are dropped, and the problem counts are not passed on.
void TransformaPuntsSistRef(const TRANSFORMACIO_SR *t, double *vertexs, const uint32_t *n_vertexs,
                            uint32_t n_parts)
{
    double *v = vertexs;
    for (uint32_t p = 0; p < n_parts; p++)
        for (uint32_t i = 0; i < n_vertexs[p]; i++, v += 2)
        {
            PUNT_3D punt = {v[0], v[1], 0.0};
            AplicaCadena(t->directa, t->n_directa, nullptr, &punt);
            v[0] = punt.x;
            v[1] = punt.y;
        }
}

int TransformaEnvolupantSistRef(const TRANSFORMACIO_SR *t, ENVOLUPANT *env, uint32_t flags)
{
    const double x0 = env->MinX, x1 = env->MaxX, y0 = env->MinY, y1 = env->MaxY;
    const double w = x1 - x0, h = y1 - y0;
    // Straight edges generally turn into curves, so three inner points per edge are mapped besides
    // the corners. An edge 400 wide is sampled at 0, 100, 200, 300 and 400.
    const double punts[16][2] = {
        {x0, y0}, {x0, y0 + h / 4},     {x0, y0 + h / 2}, {x0, y0 + 3 * h / 4},
        {x0, y1}, {x0 + w / 4, y1},     {x0 + w / 2, y1}, {x0 + 3 * w / 4, y1},
        {x1, y1}, {x1, y0 + 3 * h / 4}, {x1, y0 + h / 2}, {x1, y0 + h / 4},
        {x1, y0}, {x0 + 3 * w / 4, y0}, {x0 + w / 2, y0}, {x0 + w / 4, y0},
    };
    ENVOLUPANT r{};
    for (int i = 0; i < 16; i++)
    {
        PUNT_3D p = {punts[i][0], punts[i][1], 0.0}, q;
        TransformaPuntSistRef(t, &q, &p, flags);
        // Starting from the first mapped point, and not from zeros, keeps the origin out of the
        // resulting box.
        if (i == 0)
            r = {q.x, q.x, q.y, q.y};
        else
        {
            if (q.x < r.MinX) r.MinX = q.x;
            if (q.x > r.MaxX) r.MaxX = q.x;
            if (q.y < r.MinY) r.MinY = q.y;
            if (q.y > r.MaxY) r.MaxY = q.y;
        }
    }
    *env = r;
    return 0;
}

// Undoes units and projection for the lower-left and upper-right corners only, leaving the
// envelope in radians. Returns 1 with the envelope untouched when the system has no prepared
// projection.
int EnvolupantAGeografiques(const SISTEMA_REFERENCIA *sr, ENVOLUPANT *env)
{
    const PROJECCIO_SR &prj = sr->projeccio;
    if (!prj.ProjeccioInversa || !prj.PasUnitatsEntrada) return 1;
    PUNT_3D cantons[2] = {{env->MinX, env->MinY, 0.0}, {env->MaxX, env->MaxY, 0.0}};
    for (PUNT_3D &c : cantons)
    {
        // Two scratch points are needed because each step must write to a point other than the one
        // it reads.
        PUNT_3D u, g;
        prj.PasUnitatsEntrada(sr, &u, &c);
        prj.ProjeccioInversa(sr, &g, &u);
        c = g;
    }
    env->MinX = cantons[0].x;
    env->MinY = cantons[0].y;
    env->MaxX = cantons[1].x;
    env->MaxY = cantons[1].y;
    return 0;
}

// Converts only between the units of the two systems; the distortion of the projections plays no
// part, and no chain needs to exist.
double ConverteixLongitudOrigenADesti(const TRANSFORMACIO_SR *t, double longitud)
{
    return ConverteixLongitud(t->origen, t->desti, longitud);
}

double ConverteixLongitudDestiAOrigen(const TRANSFORMACIO_SR *t, double longitud)
{
    return ConverteixLongitud(t->desti, t->origen, longitud);
}
