// Small conversions between the forms that metadata texts take in ".rel" files, HTML pages and
// XML documents: HTML character entities, the line-break marker of ".rel" values, HTML and XML
// fragments as plain text, the title of an HTML page, attribute text of a tag, CSS colour names
// and "#RRGGBB" colours, and the canonical spelling of the file extensions the suite knows.
#pragma once

#include <cstddef>
#include <cstdint>

// Line-break marker of one-line ".rel" values.
#define SALT_LINIA_REL " <br REL>"

// Flags of ConverteixHTMLATextPla.
#define HTML_TEXT_ATRIBUTS 1       // tags rewritten as attribute lines instead of removed
#define HTML_TEXT_SALT_TANCAMENT 2 // a closing tag becomes a line break
#define HTML_TEXT_SALT_ATRIBUT 4   // with HTML_TEXT_ATRIBUTS: a line break after each attribute

// Code of an entity name ("#65" read as a number); codes 161-255 come out as -95 ... -1. -1
// for an unknown name.
int CodiEntitatHTML(const char *nom);
// In place: blanks as "&nbsp;", bytes 161-255 as their entities; a character whose entity does
// not fit in `mida` is removed. Returns the number removed.
int PosaEntitatsHTML(char *text, size_t mida);
// The title of an HTML file into `sortida` (`mida` bytes), entities replaced. 0 done; 1 when
// the file cannot be read (`sortida` gets the default) or has no title (`sortida` unchanged).
int DonaTitolHTML(const char *fitxer, char *sortida, const char *defecte, size_t mida);
// In place: every SALT_LINIA_REL (any case) as LF and every \" as ".
char *ConverteixBrRELASaltLinia(char *text);
// In place: every LF as SALT_LINIA_REL, never beyond `mida` bytes (what does not fit is cut).
char *ConverteixSaltLiniaABrREL(char *text, size_t mida);
// A text that is not an HTML page is escaped for XML; a page loses its <html> and <pre> frame.
int DesembolcallaHTML(char *text, size_t mida);
// In place: HTML or XML as plain text (line breaks for <br>, <p> and, with the flag, closing
// tags; other tags removed).
char *ConverteixHTMLATextPla(char *text, int flags);
// In place: the text between the tag and the '>' that closes it (">>" stands for '>').
char *ExtreuAtributsEtiqueta(char *text, const char *etiqueta);
bool ConteEtiqueta(const char *text, const char *etiqueta);
// Two hexadecimal digits as 0-255, or -1.
int ValorParellHex(const char *dos_caracters);
// A colour name or a "#RRGGBB" text as a colour (red in the low byte). 0 done; 1 (colour 0).
int ConverteixColorCSS(uint32_t *color, const char *text);
// "#RRGGBB" into `sortida` (8 bytes).
char *FormataColorHTML(char *sortida, uint32_t color);
// The canonical spelling of a known extension or kind suffix, or the empty text.
const char *DonaExtensioCanonica(const char *text);
