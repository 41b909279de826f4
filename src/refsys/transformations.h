// Transformations between two reference systems: chains of at most eight steps (units,
// inverse projection, geocentric conversion, datum shifts through the hub datum, forward
// projection, units), built once for a pair of systems and applied to points, vertex arrays and
// envelopes; the steps themselves; length conversions between the systems' units.
#pragma once

#include "refsys/envelope.h"
#include "refsys/refsys_types.h"

#include <cstdint>

#define N_MAX_PASSOS_TRANSFORMACIO 8

// Flags of CreaTransformacioSistRef and ConstrueixCadenaPassos.
#define TRANSF_SR_DIRECTA 1u
#define TRANSF_SR_INVERSA 2u
#define TRANSF_SR_NOMES_GEOGRAFIQUES 4u
#define TRANSF_SR_DATUM_PER_ID_DATUM 8u

// Flag of TransformaPuntSistRef and TransformaEnvolupantSistRef: the forward chain.
#define TRANSF_PUNT_DIRECTA 1u

// Results of ConstrueixCadenaPassos.
#define CADENA_SR_FETA 0
#define CADENA_SR_SENSE_MEMORIA 1
#define CADENA_SR_PAS_ABSENT 2

struct PAS_TRANSFORMACIO
{
    const SISTEMA_REFERENCIA *sr;
    FUNCIO_PAS_SIST_REF pas;
};

struct TRANSFORMACIO_SR
{
    const SISTEMA_REFERENCIA *origen;
    const SISTEMA_REFERENCIA *desti;
    PAS_TRANSFORMACIO *directa;
    PAS_TRANSFORMACIO *inversa;
    uint32_t n_directa;
    uint32_t n_inversa;
};

// The reprojection block of a spatial-database layer.
struct REPROJECCIO_SDE
{
    SISTEMA_REFERENCIA *sr;
    TRANSFORMACIO_SR *transformacio;
    void *coordenades; // locked global blocks
    void *coordenades_reprojectades;
};

// Steps.
uint32_t PasIdentitat(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t PasUnitatsMultiplica(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t PasUnitatsDivideix(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t PasTranslacioAlHub(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t PasTranslacioDesDelHub(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t PasHelmertAlHub(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t PasHelmertDesDelHub(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
// Direct plane steps between the two UTM zone 31 systems "UTM-31N-UB/ICC" and "UTM-31N-ETRS89".
uint32_t PasED50ICCaETRS89(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t PasETRS89aED50ICC(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);

// A new transformation (target null: the source), or null (message 264, or a system whose
// projection could not be prepared).
TRANSFORMACIO_SR *CreaTransformacioSistRef(const SISTEMA_REFERENCIA *origen, const SISTEMA_REFERENCIA *desti,
                                           uint32_t flags);
int ConstrueixCadenaPassos(PAS_TRANSFORMACIO **cadena, uint32_t *n, const SISTEMA_REFERENCIA *de,
                           const SISTEMA_REFERENCIA *a, uint32_t flags);
void AlliberaTransformacioSistRef(TRANSFORMACIO_SR *t);
void AlliberaReprojeccio(REPROJECCIO_SDE *reprojeccio);

// Sum of the codes of the steps run; a null `desti` transforms the point in place.
uint32_t TransformaPuntSistRef(const TRANSFORMACIO_SR *t, PUNT_3D *desti, PUNT_3D *punt, uint32_t flags);
// Pairs (x, y) of every part, in place, along the forward chain.
void TransformaPuntsSistRef(const TRANSFORMACIO_SR *t, double *vertexs, const uint32_t *n_vertexs,
                            uint32_t n_parts);
// The bounding box of 16 transformed points of the envelope's boundary. 0.
int TransformaEnvolupantSistRef(const TRANSFORMACIO_SR *t, ENVOLUPANT *env, uint32_t flags);
// The two corners to longitude and latitude in radians. 0 done; 1 when the system has no
// inverse projection (the envelope is left).
int EnvolupantAGeografiques(const SISTEMA_REFERENCIA *sr, ENVOLUPANT *env);

double ConverteixLongitudOrigenADesti(const TRANSFORMACIO_SR *t, double longitud);
double ConverteixLongitudDestiAOrigen(const TRANSFORMACIO_SR *t, double longitud);
