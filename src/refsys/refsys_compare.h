// Field-by-field comparison of reference-system objects and of their parts: texts exactly,
// numbers within the subsystem's relative tolerance, operations by identity. Each answers 0 when
// equal and 1 when different; two nulls are equal, one null differs.
#pragma once

#include "refsys/refsys_types.h"

int ComparaSistemesReferencia(const SISTEMA_REFERENCIA *a, const SISTEMA_REFERENCIA *b);
int ComparaProjeccionsSR(const PROJECCIO_SR *a, const PROJECCIO_SR *b);
int ComparaParametresProjeccio(const PARAMETRE_PROJECCIO *a, const PARAMETRE_PROJECCIO *b);
int ComparaDatumsSR(const DATUM_SR *a, const DATUM_SR *b);
int ComparaParametresDatum(const PARAMETRES_DATUM *a, const PARAMETRES_DATUM *b);
int ComparaEllipsoidesSR(const ELLIPSOIDE_SR *a, const ELLIPSOIDE_SR *b);
