// "Cylindrical_Equidistant": distances true along the meridians and along fi_1; sphere only.
// Parameters in projections_cylindrical.h.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

#define N_CONSTANTS_CIL_EQUIDISTANT 1

uint32_t DonaNParametresCilindricaEquidistant();
const char *DonaNomParametreCilindricaEquidistant(double *defecte, uint32_t i);
char *EscriuParametresCilindricaEquidistant(const SISTEMA_REFERENCIA *sr, char *buffer);
int PreparaCilindricaEquidistant(SISTEMA_REFERENCIA *sr);
uint32_t ProjeccioDirectaCilindricaEquidistant(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t ProjeccioInversaCilindricaEquidistant(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
