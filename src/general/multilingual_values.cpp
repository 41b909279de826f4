/*
 * Resolves, copies, compares and frees values that hold a message number, a message descriptor or
 * a text of their own, and keeps them in INI files. The kind in tipus decides which field is
 * meaningful and whether there is a heap text to free, so it must be valid before a value is
 * released or read into. Numbers and descriptors get their text from the message tables; reading
 * turns a known descriptor into its number, and writing turns it back.
 */
#include "general/multilingual_values.h"

#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>

namespace
{
const char PREFIX_STB[] = "STB#";
const size_t LONGITUD_PREFIX_STB = 4;

bool ComencaPerSTB(const char *text)
{
    // The length check comes first because the string below takes four characters without looking
    // for the terminator.
    if (strlen(text) < LONGITUD_PREFIX_STB) return false;
    return KxIgualsSenseCas1252(std::string(text, LONGITUD_PREFIX_STB), PREFIX_STB);
}

// Number of the message a kind 0 or 1 value names; STB_SENSE_NUMERO when none.
uint16_t NumeroDeValor(const TEXT_MULTILINGUE *valor)
{
    if (valor->tipus == TEXT_MULTILINGUE_MISSATGE) return valor->numero;
    if (valor->tipus == TEXT_MULTILINGUE_CLAU && valor->text) return stbDonaIDDeDescriptor(valor->text);
    return STB_SENSE_NUMERO;
}
} // namespace

// The result is borrowed: a literal, the value's own text or result slot 0, which a later lookup
// there can overwrite. Callers must not free it.
const char *TextDeValorMultilingue(const TEXT_MULTILINGUE *valor)
{
    if (!valor) return "";
    switch (valor->tipus)
    {
    case TEXT_MULTILINGUE_MISSATGE:
    case TEXT_MULTILINGUE_CLAU:
    {
        uint16_t n = NumeroDeValor(valor);
        // An unknown key has been reported by the lookup already.
        return n == STB_SENSE_NUMERO ? "" : stb(0, n, 3);
    }
    case TEXT_MULTILINGUE_PROPI:
        return valor->text ? valor->text : "";
    default:
        return "";
    }
}

std::string CopiaTextValorMultilingue(const TEXT_MULTILINGUE *valor)
{
    if (!valor) return std::string();
    if (valor->tipus == TEXT_MULTILINGUE_MISSATGE || valor->tipus == TEXT_MULTILINGUE_CLAU)
    {
        uint16_t n = NumeroDeValor(valor);
        return n == STB_SENSE_NUMERO ? std::string() : DonaTextMissatge(n);
    }
    return TextDeValorMultilingue(valor);
}

// Earlier contents are not freed, so the value must not own a text yet.
int InicialitzaTextMultilingue(TEXT_MULTILINGUE *valor)
{
    if (!valor) return 0;
    valor->tipus = TEXT_MULTILINGUE_PROPI;
    valor->text = strdup("");
    if (!valor->text)
    {
        MostraSenseMemoria();
        return 1;
    }
    return 0;
}

// The destination's old text is overwritten without being freed; release it first if it owns one.
int CopiaTextMultilingue(TEXT_MULTILINGUE *desti, const TEXT_MULTILINGUE *font)
{
    if (!desti || !font) return 0;
    desti->tipus = font->tipus;
    if (font->tipus != TEXT_MULTILINGUE_CLAU && font->tipus != TEXT_MULTILINGUE_PROPI)
    {
        desti->numero = font->numero;
        return 0;
    }
    desti->text = nullptr;
    if (!font->text) return 0;
    desti->text = strdup(font->text);
    if (!desti->text)
    {
        // The failed copy becomes an own text with a null pointer, which reads as empty and can be
        // released normally.
        desti->tipus = TEXT_MULTILINGUE_PROPI;
        MostraSenseMemoria();
        return 1;
    }
    return 0;
}

// Compares the resolved texts ignoring case, so a message equals an own text with the same
// wording, and a null value equals an empty one.
int SonDiferentsTextsMultilingues(const TEXT_MULTILINGUE *a, const TEXT_MULTILINGUE *b)
{
    return KxIgualsSenseCas1252(CopiaTextValorMultilingue(a), CopiaTextValorMultilingue(b)) ? 0 : 1;
}

void AlliberaTextMultilingue(TEXT_MULTILINGUE *valor)
{
    if (!valor) return;
    if (valor->tipus == TEXT_MULTILINGUE_CLAU || valor->tipus == TEXT_MULTILINGUE_PROPI)
    {
        free(valor->text);
        valor->text = nullptr;
    }
}

int LlegeixTextMultilingueINI(const char *fitxer, const char *seccio, const char *clau,
                              TEXT_MULTILINGUE *valor)
{
    if (!valor) return 0;
    char text[MIDA_TEXT_MULTILINGUE];
    LlegeixCadenaINI(seccio, clau, "", text, sizeof text, fitxer);
    // Must run before tipus changes, since the old kind tells whether there is a text to free.
    AlliberaTextMultilingue(valor);
    const char *propi = text;
    if (ComencaPerSTB(text))
    {
        const char *descriptor = text + LONGITUD_PREFIX_STB;
        if (!*descriptor)
            propi = "";
        else
        {
            // For "STB#ABC" this looks up "ABC"; if it is unknown, propi still points at the whole
            // "STB#ABC", which is kept as own text and so survives a later write.
            uint16_t n = stbDonaIDDeDescriptor(descriptor);
            if (n != STB_SENSE_NUMERO)
            {
                valor->tipus = TEXT_MULTILINGUE_MISSATGE;
                valor->numero = n;
                return 0;
            }
        }
    }
    valor->tipus = TEXT_MULTILINGUE_PROPI;
    valor->text = strdup(propi);
    if (!valor->text)
    {
        MostraSenseMemoria();
        return 1;
    }
    return 0;
}

int EscriuTextMultilingueINI(const char *fitxer, const char *seccio, const char *clau,
                             const TEXT_MULTILINGUE *valor)
{
    if (!valor) return 0;
    std::string text;
    switch (valor->tipus)
    {
    case TEXT_MULTILINGUE_MISSATGE:
    {
        std::string descriptor = stbDonaDescriptorDeID(0, valor->numero);
        // A number with a blank descriptor is written as an empty text, without the prefix.
        if (!EsCadenaEnBlanc(descriptor.c_str())) text = PREFIX_STB + descriptor;
        break;
    }
    case TEXT_MULTILINGUE_CLAU:
        text = std::string(PREFIX_STB) + (valor->text ? valor->text : "");
        break;
    case TEXT_MULTILINGUE_PROPI:
        text = valor->text ? valor->text : "";
        break;
    default:
        break;
    }
    if (!EscriuCadenaINI(seccio, clau, text.c_str(), fitxer))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    return 0;
}
