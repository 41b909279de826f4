// The corporate configuration of the parameter file: an administrator names, in the common
// parameter file, a table of users and their groups; a group file and a user file beside the
// table ("<group>_KeraXon.par", "<user>_KeraXon.par") override the common file's values.
#pragma once

#include "general/paths.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

#define MIDA_NOM_USUARI_CORPORATIU 51
#define MIDA_TEXT_CORPORATIU 512

// Statuses of LlegeixConfiguracioCorporativa.
#define CORPORATIU_NO 0            // no corporate configuration
#define CORPORATIU_GRUP_I_USUARI 1 // the group's and the user's files apply
#define CORPORATIU_CAP 2           // neither applies: the common file alone
#define CORPORATIU_USUARI 3        // only the user's file
#define CORPORATIU_GRUP 4          // only the group's file
#define CORPORATIU_ATURA 5         // stop: an error, or the user may not go on

// The outputs are MIDA_CAMI bytes (paths), MIDA_NOM_USUARI_CORPORATIU (user name) and
// MIDA_TEXT_CORPORATIU (texts); any may be null. Everything shown only with `mostra`.
int LlegeixConfiguracioCorporativa(const char *fitxer_comu, char *fitxer_grup, char *fitxer_usuari,
                                   char *nom_usuari, char *cami_taula, char *text_queixa, char *text_info,
                                   char *cami_log, bool mostra);
// The user's row of the table: 1 a group (in `grup`, MIDA_TEXT_CORPORATIU bytes), 3 the user has
// an empty group, 2 the user is not in the table, 5 the table or its fields cannot be read.
int LlegeixUsuariGrupCorporatiu(const char *cami_taula, const char *nom_usuari, char *grup, bool mostra);

// Readers through the corporate configuration of the common file: its value, replaced by the
// group's and then by the user's when their files apply and hold the key.
size_t LlegeixCadenaCorporativaINI(const char *seccio, const char *clau, const char *defecte, char *buffer,
                                   size_t mida, const char *fitxer_comu, bool mostra);
int32_t LlegeixLongCorporatiuINI(const char *fitxer_comu, const char *seccio, const char *clau, int32_t minim,
                                 int32_t maxim, int32_t defecte, bool mostra);
double LlegeixDoubleCorporatiuINI(const char *fitxer_comu, const char *seccio, const char *clau, double minim,
                                  double maxim, double defecte, bool mostra);
// Writes into the user's file (statuses 1 and 3) or into the common file (status 0); with
// status 4 shows the refusal text; with 2 and 5 writes nothing (0). The INI writer's result.
int EscriuCadenaCorporativaINI(const char *seccio, const char *clau, const char *valor,
                               const char *fitxer_comu, bool mostra);

// `desti` (MIDA_CAMI bytes): `carpeta` joined with `nom` and ".par", or the same name in the
// configured temporary folder when that cannot be written.
char *DonaCamiParametresEscrivible(char *desti, const char *nom, const char *carpeta, bool mostra);

// The configuration the readers use for a common file: worked out on first use (quietly unless
// asked) and kept until the parameter file is read again.
int DonaEstatCorporatiu(const char *fitxer_comu, bool mostra, char *fitxer_grup, char *fitxer_usuari);
// Forgets the configuration kept (the parameter reader calls it before reading again).
void OblidaConfiguracioCorporativa();

// The clock of the refusal log: null for the system's (tests fix it).
void FixaRellotgeConfiguracioCorporativa(time_t (*rellotge)());
// Forgets the configuration kept and goes back to the system's clock (tests).
void ReiniciaConfiguracioCorporativa();
