// Process-wide values that a program sets while it starts and every subsystem reads.
#pragma once

#include "win32/types.h"

#include <cstdint>

extern char *DIRECTORI_PROGRAMA;
extern char *NOM_FITXER_PROGRAMA;
extern HINSTANCE INSTANCIA_PROGRAMA;
extern char *DIRECTORI_TREBALL;
extern char *DIRECTORI_TEMPORAL;
extern char *FITXER_PARAMETRES;
// The organisation of the current user (heap text), null when the settings hold none.
extern char *ORGANITZACIO_USUARI;
extern uint8_t JOC_CARAC_INTERN_OEM;
extern uint8_t JOC_CARAC_TXT_ANSI;
extern uint8_t JOC_CARAC_DBF_ANSI;
extern char TEXT_SUPERINDEX_2[2];

void InicialitzaConversioJocCaracters();
int LlegeixJocsCaracters();
const char *DonaCamiPrograma();

// Puts every value of this unit back to its initial state, freeing the texts (tests). The
// character-set tables are reset by their own unit.
void ReiniciaEstatBiblioteca();
