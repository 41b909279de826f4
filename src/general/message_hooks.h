// The message tables and boxes as the units they stand on (texts, sorting, numbers, the file
// layer) reach them: those units show their errors, read message texts and ask the current
// language through the functions that the message units register here at library start
// (KxRegistraOperacionsBiblioteca), so that the message loader reads its files through the file
// layer without the two including each other. Every other unit shows its messages through
// general/message_boxes.h. Unregistered, a report is written to the standard error stream, a text
// is empty and the language is none (3).
#pragma once

#include <cstdint>
#include <string>

struct OPERACIONS_INFORMES
{
    // Shows the text as an error.
    int (*MostraError)(const char *text);
    // Shows message `numero` as an error.
    int (*MostraErrorMissatge)(uint16_t numero);
    // The text of message `numero` in the current language.
    std::string (*DonaTextMissatge)(uint16_t numero);
    // The language of the messages shown (IDIOMA_* of general/languages.h).
    int (*DonaIdioma)();
    // Shows message 264 (out of memory); throws nothing, since memory has just run out.
    void (*MostraSenseMemoria)() noexcept;
};
void RegistraOperacionsInformes(const OPERACIONS_INFORMES &operacions);

int InformaError(const char *text);
int InformaErrorMissatge(uint16_t numero);
// Message 264, out of memory; throws nothing.
void InformaSenseMemoria() noexcept;
std::string DonaTextMissatgeInforme(uint16_t numero);
int DonaIdiomaInforme();
// Puts the unregistered functions back (tests).
void ReiniciaOperacionsInformes();
