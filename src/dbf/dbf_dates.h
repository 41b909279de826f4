// Dates of DBF 'D' fields: the stored form YYYYMMDD (blanks for a missing day, or day and month)
// and the readable form dd-mm-yyyy that users read and type.
#pragma once

#include "dbf/dbf_descriptors.h"
#include "win32/time.h"

#include <cstdint>

// Texts changed in place need room for 11 bytes.
char *FormataDataDBF_a_Normal(char *text);
char *FormataDataDBFSiCal(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp, char *text);
// 1 valid (the text now holds the stored form), 0 invalid (message 356 when asked).
int NormalitzaTextData(char *text, uint8_t informa);
// `desti` holds 9 bytes. 1 composed, 0 out of range (empty output).
int CompostaDataDBF(char *desti, uint16_t dia, uint16_t mes, uint16_t any);
// Null for an empty or blank date.
SYSTEMTIME *DonaSystemTimeDeDataDBF(SYSTEMTIME *temps, const char *text);
