// Texts that name a message by its descriptor ("STB#" and the descriptor), and the messages of
// other programs of the suite.
#pragma once

#include "win32/windows.h"

#include <cstdint>

// A new text: the message named by a "STB#" text (the descriptor itself when unknown), or a copy
// of any other text; the shared empty text for null or when no copy can be made (message 264).
// Release it with AlliberaTextSTB.
char *DonaTextSTB(const char *text);
void AlliberaTextSTB(char *text);
// Replaces the "STB#" texts of every item of the menu and its submenus. 0 success, 1 failure.
int TradueixMenuSTB(HMENU menu);
// Lets the dialog manager show the "STB#" texts of dialog templates as their messages (the
// library's start-up call makes it).
void RegistraTraduccioTextsDialeg();
// 1 when the in-memory table of the number's set (default slot) holds it, or is not in memory.
int ExisteixMissatgeStb(uint16_t numero);
// Message `numero` of the program at `programa` (its ".dst" and ".stb" beside it) into result
// slot 0 or 1. Flags bit 0: silent, and the empty text for a message that does not exist.
char *stbDeProgramaExtern(int slot, uint16_t numero, const char *programa, int flags);
