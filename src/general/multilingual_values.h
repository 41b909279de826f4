// A named value that follows the user's language: a message number of the suite's tables, the
// descriptor of a message, or a text of its own. Predefined names of the metadata (quality
// parameters, indicators and measures) are kept as messages so that they show in the current
// language, free names as written. In an INI file a message is written "STB#" and its
// descriptor.
#pragma once

#include <cstdint>
#include <string>

#define TEXT_MULTILINGUE_MISSATGE 0 // `numero` holds a message number
#define TEXT_MULTILINGUE_CLAU 1     // `text` holds an owned copy of a message descriptor
#define TEXT_MULTILINGUE_PROPI 2    // `text` holds an owned text

// Longest text these values are read and named through (the 512-byte work texts).
#define MIDA_TEXT_MULTILINGUE 512

struct TEXT_MULTILINGUE
{
    uint8_t tipus;
    union
    {
        uint16_t numero;
        char *text;
    };
};

// The text of the value: the message's text in the current language (kinds 0 and 1), the own
// text (kind 2), the empty text otherwise. A message text lives in result slot 0 of the message
// tables and is valid until their next lookup there.
const char *TextDeValorMultilingue(const TEXT_MULTILINGUE *valor);
// Kind 2 with an own empty text. 0 done, 1 out of memory (message 264).
int InicialitzaTextMultilingue(TEXT_MULTILINGUE *valor);
// Kind and payload; keys and own texts are duplicated. What the destination held is not freed.
// 0 done, 1 out of memory (message 264; the destination is then an own text without text).
int CopiaTextMultilingue(TEXT_MULTILINGUE *desti, const TEXT_MULTILINGUE *font);
// 1 when the texts of the two values differ without regard to case, 0 when equal.
int SonDiferentsTextsMultilingues(const TEXT_MULTILINGUE *a, const TEXT_MULTILINGUE *b);
// Frees the owned text of kinds 1 and 2 and nulls it; the kind stays.
void AlliberaTextMultilingue(TEXT_MULTILINGUE *valor);
// Reads the key (at most 511 characters, default empty) into the value, freeing its previous
// text: "STB#" and a known descriptor gives kind 0, "STB#" alone an own empty text, anything
// else (an unknown descriptor included, reported by the message tables) an own copy of the text
// as read. 0 done, 1 out of memory (message 264).
int LlegeixTextMultilingueINI(const char *fitxer, const char *seccio, const char *clau,
                              TEXT_MULTILINGUE *valor);
// Writes "STB#" and the descriptor (kind 0; the empty text when the message has none), "STB#"
// and the key (kind 1) or the own text (kind 2). 0 done, 1 write failure (message 24).
int EscriuTextMultilingueINI(const char *fitxer, const char *seccio, const char *clau,
                             const TEXT_MULTILINGUE *valor);

// The text of a value as a string of its own, not tied to the result slots of the message tables.
std::string CopiaTextValorMultilingue(const TEXT_MULTILINGUE *valor);
