// Message boxes, the two silent flags, the accumulation buffer and the message log.
#pragma once

#include "general/message_format.h"
#include "messages/general.h"
#include "win32/types.h"

#include <cstdarg>
#include <cstdint>
#include <string>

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

// Every error shown with message 264 ("Out of memory") is counted, as the INI layer counts its
// own: a writer made of steps that each report their failures and go on compares the count before
// and after to know that memory ran out on the way. The reset is for tests.
void ComptaFalladaMemoria(uint16_t numero);
uint64_t DonaFalladesMemoria();
void ReiniciaFalladesMemoria();

// The one way to show a numbered message: the text of message `numero` in the current language,
// its directives filled from the arguments (see general/message_format.h), shown as an error
// (with its beep) or as information. Returns what the box returns.
template <typename... A> int MostraErrorMissatge(uint16_t numero, const A &...a)
{
    ComptaFalladaMemoria(numero);
    return MostraError(FormataMissatge(numero, a...).c_str());
}
template <typename... A> int MostraInformacioMissatge(uint16_t numero, const A &...a)
{
    return MostraInformacio(FormataMissatge(numero, a...).c_str());
}
// The same for a text whose form is written in the code, checked by the compiler.
__attribute__((format(printf, 1, 2))) int MostraErrorFormat(const char *format, ...);
__attribute__((format(printf, 1, 2))) int MostraInformacioFormat(const char *format, ...);
// Shows `text` as an error, followed after a blank line by `afegit` when that is not empty.
int MostraErrorAmbAfegit(const std::string &text, const std::string &afegit);

// The messages that units all over the library show, each in one place.
// 264: out of memory. Never throws, so that a handler of std::bad_alloc may call it.
void MostraSenseMemoria() noexcept;
// 398: a wrong value of a key ("Wrong value %s in key %s in section [%s] in file %s."), the four
// texts of any text type (a null one shows as empty); a text in `afegit` follows the message after
// a blank line.
template <typename V, typename C, typename S, typename F>
int MostraErrorValorClau(const V &valor, const C &clau, const S &seccio, const F &fitxer,
                         const std::string &afegit = std::string())
{
    return MostraErrorAmbAfegit(
        FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, valor, clau, seccio, fitxer),
        afegit);
}
// A read error of the file `nom`: message 20 with its name; without one (null) message 19, or 101
// ("File corrupted?") when `corromput`.
void MostraErrorLectura(const char *nom, bool corromput = false);
// A write error of the file `nom`: message 40 with its name, 24 without one (null).
void MostraErrorEscriptura(const char *nom);
// The system's text of an error code (as GetLastError gives it), in the internal character set;
// "Error <code>" when the system has no text for it.
void MostraErrorSistema(DWORD codi);

// The text of a format written in the code, of whatever length it needs.
__attribute__((format(printf, 1, 0))) std::string FormataTextLlista(const char *format, va_list arguments);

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
