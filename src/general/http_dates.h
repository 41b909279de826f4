// The date form of HTTP headers (RFC 1123): written through the internet client's formatter, and
// read into the library's ISO 8601 text through a DATA_HORA.
#pragma once

#include "win32/time.h"

// Size of the static results and of the output of ConverteixDataHTTPaISO.
#define MIDA_DATA_HTTP 30

// `temps` as an RFC 1123 date ("Sun, 06 Nov 1994 08:49:37 GMT") in a static buffer of its own
// (one for each function, so that two dates can be held at once); the empty text when the
// internet libraries cannot be loaded or the time cannot be formatted.
const char *DonaDataHTTP(const SYSTEMTIME *temps);
const char *DonaDataHTTP2(const SYSTEMTIME *temps);
// The last-write time of `fitxer` (null: now) through DonaDataHTTP; empty when it cannot be read.
const char *DonaDataHTTPFitxer(const char *fitxer);

// Reads an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT", also with a named, military or numeric
// zone) into `sortida` (MIDA_DATA_HTTP bytes) as "1994-11-06T08:49:37Z"; parts that cannot be
// read are written as zeros, and a date without a year gives the empty text. `text` is changed:
// the separators found become NULs. Returns 0.
int ConverteixDataHTTPaISO(char *text, char *sortida);
