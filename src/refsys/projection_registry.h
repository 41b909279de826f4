// The registry of the 15 projections: each one's name and the operations that its own unit
// supplies (the count and names of its parameters with their code defaults among them); and how
// the parameters of a projection record get their values: code defaults, then "parprj.dbf",
// then the value set of "valprj.ini" or of a ".rel".
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

#define N_PROJECCIONS_REGISTRE 15

// Each projection unit supplies its entry (PROJECCIO_MERCATOR...); this lists them in order.
extern const ENTRADA_REGISTRE_PROJECCIO *const REGISTRE_PROJECCIONS[N_PROJECCIONS_REGISTRE];

// The entry of a name (compared ignoring case), or null.
const ENTRADA_REGISTRE_PROJECCIO *CercaProjeccioRegistre(const char *nom);

// Stores the set-up and the printer of the record's ID_PRJ in the record and hands out its count
// and name operations. 0 done, 1 the name is not one of the registry's.
int AssignaFuncionsProjeccio(PROJECCIO_SR *prj, FUNCIO_N_PARAMETRES_PROJECCIO *dona_n,
                             FUNCIO_NOM_PARAMETRE_PROJECCIO *dona_nom);

// The value of a parameter from its text (the UTM zone and hemisphere have their own forms).
// 0 set, 1 left unchanged (message 8042 for a bad zone or hemisphere).
int LlegeixValorParametreProjeccio(double *valor, const char *text, const PROJECCIO_SR *prj,
                                   const PARAMETRE_PROJECCIO *parametre);

// Allocates the parameters of the record (count, names and code defaults) and takes the rows of
// "parprj.dbf" (and of the ".rel") for the projection: descriptions, defaults, units, ISO names.
// Reports rows without a parameter and parameters without a row. 0 done, 1 out of memory.
int OmpleParametresProjeccio(PROJECCIO_SR *prj, FUNCIO_N_PARAMETRES_PROJECCIO dona_n,
                             FUNCIO_NOM_PARAMETRE_PROJECCIO dona_nom, const char *rel);
// Takes the rows of "parprj.dbf" for the record's ID_PRJ into parameters already named.
void LlegeixFilesParametresProjeccio(PROJECCIO_SR *prj, const char *rel, bool valors_defecte);
// Values of the parameters from the value-set section (master "valprj.ini", ".rel", user).
void LlegeixValorsParametresProjeccio(PROJECCIO_SR *prj, const char *seccio, const char *rel);
