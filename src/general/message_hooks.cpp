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
