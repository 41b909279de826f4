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

// A path the look at its folder refused with a box (a journal that cannot be played back, a layer
// another program is changing): the error box the caller shows next on the same thread, about the
// path it could not use, tells the user nothing new and is left out, and so is the same refusal
// shown again for another path of the same call. A path used meanwhile ends it.
class REFUS_CAMI
{
  public:
    // While the look at a folder runs: the boxes shown are its refusals.
    REFUS_CAMI();
    REFUS_CAMI(const REFUS_CAMI &) = delete;
    REFUS_CAMI &operator=(const REFUS_CAMI &) = delete;
    // `refusat`: the path was refused (its box shown); else it was used.
    void Acaba(bool refusat) noexcept;
    ~REFUS_CAMI();

  private:
    bool acabat_ = false;
};
// For a refusal box about to be shown (`clau`: its message and arguments): false when it was the
// last one shown on this thread and nothing was used since (left out); otherwise it is noted.
bool MostraRefusCami(const std::string &clau);
// For an error box about to be shown: true when it follows a path's refusal on this thread with
// nothing used since (left out, and the refusal forgotten). Boxes shown under a MOSTRANT_REFUS are
// never left out.
bool ConsumeixRefusCami() noexcept;
class MOSTRANT_REFUS
{
  public:
    MOSTRANT_REFUS();
    MOSTRANT_REFUS(const MOSTRANT_REFUS &) = delete;
    MOSTRANT_REFUS &operator=(const MOSTRANT_REFUS &) = delete;
    ~MOSTRANT_REFUS();

  private:
    bool abans_;
};
// A change refused with its box outside a look (another program is changing the file, its journal
// cannot be played back): what the caller then fails at is not told again, as after a path's
// refusal.
void AnotaRefusMostrat() noexcept;
// Forgets a refusal (tests; a new call).
void OblidaRefusCami() noexcept;
