// Links of HTML pages: a small tag scanner, not an HTML parser, that looks at five tags and one
// attribute of each ("a" href, "link" href, "script" src, "img" src, "body" background). Gathering
// a page lists every local file its links name; copying a page rewrites each local link through
// the reference callback and keeps everything else, comments included, as it was.
#pragma once

#include "kxz/dependencies.h"
#include "kxz/document_rewrite.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// A page held in memory as the scanner reads it: each line ends in one blank that stands for
// the line end (a blank the line already ended with takes that role), so that tags and comments
// run on across lines.
struct PAGINA_HTML
{
    std::vector<char> Caracters;
    // Per character: 0 as read, 1 the blank of a line end, 2 the end of a last line that had no
    // line break (written as nothing).
    std::vector<uint8_t> Marques;
};

// Reads the page; false when it cannot be opened or read.
bool LlegeixPaginaHTML(const char *cami, PAGINA_HTML *pagina);

// The value of the attribute (null: none is looked for) of the tag the cursor stands in, copied
// to `sortida` (MIDA_REFERENCIA_KXZ bytes, cut if longer); null when the tag has no such
// attribute. The cursor is left on the tag's ">" (or the end of the page).
char *LlegeixAtributEtiquetaHTML(const PAGINA_HTML *pagina, size_t *cursor, const char *atribut,
                                 char *sortida);
// Copies the rest of the tag to `sortida`, with the attribute rewritten through the callback
// (links left alone are copied as they are). 0 done (cursor on the ">"), 1 write failure.
int ReescriuAtributEtiquetaHTML(const PAGINA_HTML *pagina, FILE *sortida, size_t *cursor, const char *atribut,
                                const char *document, const void *carpeta_o_taula,
                                EXTENSIO_DIRECTORI_KXZ *variables, void *argument_interactiu,
                                FUNCIO_INTERACTIVA_KXZ interactiu, FUNCIO_REUBICA_REFERENCIA reubica);
// Writes the character under the cursor; the blank of a line end as CR LF. 0, or 1 on a write
// failure.
int EscriuCaracterHTML(FILE *sortida, const PAGINA_HTML *pagina, size_t cursor);

// The gatherer of HTML pages: the page and every existing local file its links name (kind 16).
int AfegeixHTMLIDependencies(LLISTA_DEPENDENCIES *llista, const char *pagina, int32_t pare, uint32_t tipus);
// Writes the rewritten copy of page `font` to the open stream. 0, or 1 after a message.
int CopiaPaginaHTMLReescrita(FILE *sortida, const char *font, const char *document,
                             const void *carpeta_o_taula, EXTENSIO_DIRECTORI_KXZ *variables,
                             void *argument_interactiu, FUNCIO_INTERACTIVA_KXZ interactiu,
                             FUNCIO_REUBICA_REFERENCIA reubica);
