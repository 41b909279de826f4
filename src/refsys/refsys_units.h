// Questions about a reference system that need no whole object: its units, the properties of
// its projection, and the suite's measuring settings (the reference system and units of the
// metric, whether vector fields hold ellipsoidal measures).
#pragma once

#include <cstddef>
#include <cstdint>

#define MIDA_SIST_REF_METRICA 80
#define MIDA_UNITATS_METRICA 66

// Properties of DonaPropietatProjeccio.
#define PROPIETAT_PRJ_CONFORME 1
#define PROPIETAT_PRJ_EQUIVALENT 2
#define PROPIETAT_PRJ_EQUIDISTANT 3
#define PROPIETAT_PRJ_DESCONEGUDA 99

// Whether vector fields hold ellipsoidal measures, once read.
extern uint8_t CAMPS_MESURES_ELLIPSOIDALS;

// The system's units, else its projection's, else "?"; empty (after message 3) when there is no
// "geodes.dbf" and no ".rel".
char *DonaUnitatsSistRef(char *desti, size_t mida, const char *id, const char *rel);
// The same in a buffer of this unit, valid until the next call.
const char *DonaUnitatsSistRefEstatic(const char *id, const char *rel);
// The units of the system's projection (buffer of this unit), or null.
const char *DonaUnitatsProjeccio(const char *id);
// CONFORME (1), EQUIVALENT (2) or EQUIDISTAN (3) of the system's projection; 99 when unknown.
int DonaPropietatProjeccio(const char *id, int propietat);

// The metric reference system (79 characters) and units (65) of the parameter file, for lists.
void DonaSistRefMetricaPerDefecte(char *sist_ref, char *unitats);

// The settings read the ellipsoidal-measures key through the corporate configuration; they stand
// beside this unit and register their reader at library start (KxRegistraOperacionsBiblioteca).
// Without one the key is read from the parameter file alone.
using LECTOR_CADENA_CORPORATIVA = size_t (*)(const char *seccio, const char *clau, const char *defecte,
                                             char *buffer, size_t mida, const char *fitxer_comu, bool mostra);
void RegistraLectorCorporatiuSistRef(LECTOR_CADENA_CORPORATIVA lector);

void LlegeixCampsAmbMesuresEllipsoidals();
bool EsCampsAmbMesuresEllipsoidals();
// Whether the setting has been read (readers that take it as it stands count it off before).
bool SonLlegidesMesuresEllipsoidals();

// Forgets the ellipsoidal-measures setting (tests).
void ReiniciaUnitatsSistRef();
