// The reference-system object: built from the reference-system tables (or from the definitions
// a version-4 ".rel" embeds) with its projection prepared, copied into metadata records and
// freed by its owner; and the same operations on its parts.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

// Name of this unit in internal-error messages.
#define MODUL_SIST_REF "projeccions"

// A new object, or null. Flags: CREA_SR_INFORMA (report this function's failures),
// CREA_SR_UTM_COM_TRANSVERSA (a "UTM" system becomes a "Transverse_Mercator" one).
SISTEMA_REFERENCIA *CreaSistemaReferencia(const char *id, const ENVOLUPANT *env_interes, const char *rel,
                                          uint32_t flags);
void AlliberaSistemaReferencia(SISTEMA_REFERENCIA *sr);
// 0 done, 1 out of memory (message 264; the destination holds what was copied so far and no
// pointer into the source).
int CopiaSistemaReferencia(SISTEMA_REFERENCIA *desti, const SISTEMA_REFERENCIA *font);

// Completes an ellipsoid given by two of its numbers.
void CompletaEllipsoide(double *a, double *b, double *inv_f);
// The derived constants of an ellipsoid from its a and 1/f.
void CalculaConstantsEllipsoideSR(ELLIPSOIDE_SR *el);

// Each fills the record given, or a new one (heap) when given null; the record, or null.
PROJECCIO_SR *OmpleProjeccioSR(PROJECCIO_SR *prj, const char *id_prj, const char *seccio, const char *rel,
                               const char *unitats_sistema);
// `ellipsoide_sistema`: the embedded ellipsoid of the system the datum belongs to (null for a
// datum on its own, which then owns its ellipsoid).
DATUM_SR *OmpleDatumSR(DATUM_SR *datum, ELLIPSOIDE_SR *ellipsoide_sistema, const char *id_datum,
                       const char *id_ell_alt, const char *rel);
ELLIPSOIDE_SR *OmpleEllipsoideSR(ELLIPSOIDE_SR *el, const char *id, const char *rel, uint32_t flags);
// The shift step of a direction (0 to the hub, 1 from it); converts the parameters of a
// 7-parameter shift in place to radians and a scale factor.
FUNCIO_PAS_SIST_REF TriaPasCanviDatum(PARAMETRES_DATUM *parametres, const char *id_datum, int direccio);

// Copies: 0 done, 1 out of memory (message 264).
int CopiaProjeccioSR(PROJECCIO_SR *desti, const PROJECCIO_SR *font);
int CopiaParametreProjeccio(PARAMETRE_PROJECCIO *desti, const PARAMETRE_PROJECCIO *font);
// `ellipsoide_sistema`: the embedded ellipsoid of the destination's system.
int CopiaDatumSR(DATUM_SR *desti, const DATUM_SR *font, const ELLIPSOIDE_SR *ellipsoide_font,
                 ELLIPSOIDE_SR *ellipsoide_sistema);
int CopiaEllipsoideSR(ELLIPSOIDE_SR *desti, const ELLIPSOIDE_SR *font);

// Releases what the parts own (not the records themselves). The datum frees its ellipsoid when
// it is not `ellipsoide_sistema`.
void AlliberaProjeccioSR(PROJECCIO_SR *prj);
void AlliberaDatumSR(DATUM_SR *datum, const ELLIPSOIDE_SR *ellipsoide_sistema);
void AlliberaTextosEllipsoideSR(ELLIPSOIDE_SR *el);
void AlliberaTextosParametreProjeccio(PARAMETRE_PROJECCIO *parametre);
