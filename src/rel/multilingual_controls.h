// Multilingual texts of a metadata record in dialog controls: the slot shown (or the first other
// slot that holds a text, labelled with its language), prefixed with the kind of record.
#pragma once

#include "general/multilingual_text.h"
#include "rel/metadata_languages.h"
#include "win32/dialogs.h"

#include <cstddef>

// Kinds: 0 none, 1 sheet, 2 series, 3 multiseries, other own REL (and 4 cut for the table form).
char *DonaTextMultilingueEtiquetat(const CADENA_MULTIIDIOMA *textos, int tipus,
                                   const IDIOMES_MD *idiomes, const char *titol);
void PosaTextMultilingueDlgItem(HWND dialeg, int control, const CADENA_MULTIIDIOMA *textos, int tipus,
                                const IDIOMES_MD *idiomes, const char *titol);
// The same for texts kept in fixed-width slots of one table (slot i at taula + i * amplada).
void PosaTextMultilingueTaulaDlgItem(HWND dialeg, int control, const char *taula, size_t amplada, int tipus,
                                     const IDIOMES_MD *idiomes, const char *titol);
