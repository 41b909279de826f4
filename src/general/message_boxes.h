// Message boxes, the two silent flags, the accumulation buffer and the message log.
#pragma once

#include "win32/types.h"

#include <cstdarg>
#include <cstdint>

extern uint8_t SENSE_MISSATGES;
extern uint8_t SENSE_MISSATGES_SAC;
extern HWND FINESTRA_PROPIETARIA;
extern const char *TITOL_PROGRAMA;
extern uint8_t ACUMULA_MISSATGES;
extern char *MISSATGES_ACUMULATS;
extern char *NOM_FITXER_LOG;
extern uint32_t ERROR_LOG_MOSTRAT;

int CaixaMissatge(HWND propietari, const char *text, const char *titol, UINT estil, int resultat_defecte);
int MostraError(const char *text);
int MostraErrorAmbTitol(const char *text, const char *titol);
int MostraInformacio(const char *text);
int MostraInformacioAmbTitol(const char *text, const char *titol);
void FesSoMissatge(UINT tipus);

int AfegeixCadenaDinamica(char **cadena, const char *text, bool salt_linia);
void AlliberaCadenaDinamica(char **cadena);
void ActivaAcumulaMissatges(uint8_t flags);
void DesactivaAcumulaMissatges();
char *DonaMissatgesAcumulats();
void BuidaMissatgesAcumulats();

int ObreFitxerLog(const char *cami_programa, const char *nom_log);
void TancaFitxerLog();
int EscriuTextLog(const char *nom_fitxer, const char *text, bool salt_linia);
int EscriuFormatLogV(const char *nom_fitxer, const char *format, va_list args, bool salt_linia);
int EscriuFormatLog(const char *nom_fitxer, const char *format, ...);
int EscriuLiniaLog(const char *nom_fitxer, int numero, const char *text, const char *text2);
int EscriuLiniaLogAmbHora(const char *nom_fitxer, int numero, const char *text, const char *text2);

// Puts every value of this unit back to its initial state (tests).
void ReiniciaCaixesMissatge();
