// Dates as users and other programs read them: the readable day-first form with its time kind
// (15-03-2005 14:30:15.00 (UTC time)), ISO 8601 texts both ways, the build-date text, a file's
// last-write time and the fixed-width time fields of forms.
#pragma once

#include "general/dates.h"

#include <cstddef>

// Readable writers: never more than `mida` bytes (NUL included) are written.
// Length of the text formatted; 1 with the empty text when the year is 0 or 9999.
int DescriuDiaData(const DATA_HORA *data, char *desti, size_t mida);
// Length of the text formatted; 1 with the empty text when there is no time.
int DescriuHoraData(const DATA_HORA *data, char *desti, size_t mida);
// The sum of the lengths of the parts (date, time, kind note).
int DescriuData(const DATA_HORA *data, bool mostra_tipus, char *desti, size_t mida);
// "[ start , end ]" with the kind note in the language given (an idioma argument of stb); the
// sum of the lengths of the parts, 0 for a null interval.
int DescriuIntervalDates(const INTERVAL_DATES *interval, bool mostra_tipus, char *desti, size_t mida,
                         int idioma, bool nota_moda);

// Static results, valid until the next call of the same operation.
const char *DonaDataISO8601(const DATA_HORA *data);
const char *DonaDiaISO8601(const DATA_HORA *data);
// 0 something read, 1 nothing read. The date is emptied first.
int LlegeixDataISO8601(DATA_HORA *data, const char *text);

// "Mmm dd yyyy" and "hh:mm:ss" (as the compiler writes them) into "dd-mm-yyyy hh:mm" in `desti`;
// the empty text when they cannot be read.
char *ConverteixDataCompilacio(const char *data, const char *hora, char *desti);
// Turns a field "hh:mm:ss.cc" (11 characters) in place into the 8 time digits hhmmsscc, 99 for
// what is not known. 1 accepted, 0 refused (message 9085 when asked).
int NormalitzaTextHora(char *text, bool mostra_missatges);
