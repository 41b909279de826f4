/*
 * Forwards error reports, message lookups and language queries through the function table
 * OPERACIONS; a null member in a registration falls back to its default, so the forwarders call it
 * without a check. A second part keeps, per thread, what is known of a path just refused with a
 * box. REFUS_CAMI marks the look at a folder, MostraRefusCami leaves out a repeated refusal during
 * it, and ConsumeixRefusCami leaves out one later error box.
 */
#include "general/message_hooks.h"

#include "general/languages.h"
#include "messages/general.h"

#include <cstdio>

namespace
{
int MostraErrorNoRegistrada(const char *text)
{
    fprintf(stderr, "%s\n", text ? text : "");
    return 0;
}

int MostraErrorMissatgeNoRegistrada(uint16_t numero)
{
    fprintf(stderr, "message %u\n", static_cast<unsigned>(numero));
    return 0;
}

std::string DonaTextMissatgeNoRegistrada(uint16_t)
{
    return std::string();
}

int DonaIdiomaNoRegistrada()
{
    return IDIOMA_CAP;
}

void MostraSenseMemoriaNoRegistrada() noexcept
{
    MostraErrorMissatgeNoRegistrada(msg_general::No_mem);
}

const OPERACIONS_INFORMES NO_REGISTRADES = {MostraErrorNoRegistrada, MostraErrorMissatgeNoRegistrada,
                                            DonaTextMissatgeNoRegistrada, DonaIdiomaNoRegistrada,
                                            MostraSenseMemoriaNoRegistrada};
OPERACIONS_INFORMES OPERACIONS = NO_REGISTRADES;
} // namespace

void RegistraOperacionsInformes(const OPERACIONS_INFORMES &operacions)
{
    OPERACIONS.MostraError = operacions.MostraError ? operacions.MostraError : NO_REGISTRADES.MostraError;
    OPERACIONS.MostraErrorMissatge =
        operacions.MostraErrorMissatge ? operacions.MostraErrorMissatge : NO_REGISTRADES.MostraErrorMissatge;
    OPERACIONS.DonaTextMissatge =
        operacions.DonaTextMissatge ? operacions.DonaTextMissatge : NO_REGISTRADES.DonaTextMissatge;
    OPERACIONS.DonaIdioma = operacions.DonaIdioma ? operacions.DonaIdioma : NO_REGISTRADES.DonaIdioma;
    OPERACIONS.MostraSenseMemoria =
        operacions.MostraSenseMemoria ? operacions.MostraSenseMemoria : NO_REGISTRADES.MostraSenseMemoria;
}

int InformaError(const char *text)
{
    return OPERACIONS.MostraError(text);
}

int InformaErrorMissatge(uint16_t numero)
{
    return OPERACIONS.MostraErrorMissatge(numero);
}

void InformaSenseMemoria() noexcept
{
    OPERACIONS.MostraSenseMemoria();
}

std::string DonaTextMissatgeInforme(uint16_t numero)
{
    return OPERACIONS.DonaTextMissatge(numero);
}

int DonaIdiomaInforme()
{
    return OPERACIONS.DonaIdioma();
}

void ReiniciaOperacionsInformes()
{
    OPERACIONS = NO_REGISTRADES;
}

namespace
{
struct ESTAT_REFUS
{
    bool dins_mirada = false; // the look at a folder runs
    bool actiu = false;       // the last path was refused, its box shown
    bool mostrant = false;    // a box of the journal's is being shown
    std::string clau;         // the refusal box shown last
    std::string nova;         // shown during the look that runs
};
thread_local ESTAT_REFUS t_refus;
} // namespace

REFUS_CAMI::REFUS_CAMI()
{
    t_refus.dins_mirada = true;
    t_refus.nova.clear();
}

void REFUS_CAMI::Acaba(bool refusat) noexcept
{
    // The first call decides. The destructor calls this again with false, which must not undo a
    // refusal already recorded.
    if (acabat_) return;
    acabat_ = true;
    t_refus.dins_mirada = false;
    if (!refusat)
    {
        t_refus.actiu = false;
        return;
    }
    t_refus.actiu = true;
    // A repeat that was left out noted nothing in nova, so clau then keeps the earlier key.
    // Swapping allocates nothing, which suits noexcept.
    if (!t_refus.nova.empty()) t_refus.clau.swap(t_refus.nova);
}

REFUS_CAMI::~REFUS_CAMI()
{
    Acaba(false);
}

bool MostraRefusCami(const std::string &clau)
{
    if (!t_refus.dins_mirada) return true;
    if (t_refus.actiu && clau == t_refus.clau) return false;
    // Goes to nova, not clau: only Acaba(true) makes it the key that later looks are compared
    // with.
    t_refus.nova = clau;
    return true;
}

bool ConsumeixRefusCami() noexcept
{
    // A refusal pays for one box: it is cleared below, so the next error box is shown again.
    if (!t_refus.actiu || t_refus.mostrant || t_refus.dins_mirada) return false;
    t_refus.actiu = false;
    return true;
}

// The former value is kept so that these objects can nest: an inner one puts back true, and only
// the outermost puts back false.
MOSTRANT_REFUS::MOSTRANT_REFUS() : abans_(t_refus.mostrant)
{
    t_refus.mostrant = true;
}

MOSTRANT_REFUS::~MOSTRANT_REFUS()
{
    t_refus.mostrant = abans_;
}

void AnotaRefusMostrat() noexcept
{
    // During a look the outcome is left to Acaba.
    if (!t_refus.dins_mirada) t_refus.actiu = true;
}

void OblidaRefusCami() noexcept
{
    t_refus.actiu = false;
}
