// Settings of the library that the table engine reads: the interaction mode of table openings
// and header writes, and the code page of the OEM conversion of the field accessors.
#pragma once

#include <cstdint>

// 1 interactive (messages and questions shown), 2 changed files accepted silently, any other
// value: not interactive, changed files refused.
extern uint32_t g_ModeInteraccio;
// The same setting under the name the metadata and style procedures use.
inline uint32_t &MODE_INTERACCIO = g_ModeInteraccio;
// Code page of the settings block; 850 makes the OEM flag of the field-text accessors convert.
extern uint32_t PaginaCodisConversions;

// The default code page of DBF texts (setting JocCaracDBFPerDefecte): 1252 or 850.
int DonaPaginaCodisDBFPerDefecte();
// The language-driver byte of a new table: 88 for Windows-1252, 20 for code page 850.
uint8_t DonaDriverIdiomaDBFPerDefecte();

// Puts both settings back to their initial values (tests).
void ReiniciaConfiguracioDBF();
