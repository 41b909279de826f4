// Transfer of one resource named by a URL through the internet handle shared by the process, and
// the local copy of any document name (plain path, "file:" URL or internet URL).
#pragma once

#include "general/internet.h"
#include "general/internet_download.h"

#include <cstdio>

// Agent of every internet handle the layer opens.
#define AGENT_INTERNET "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)"
// Time-out of the downloads into local files, milliseconds.
#define TEMPS_ESPERA_INTERNET_DEFECTE 300000u
// Largest piece of a body read at once, and the read buffer when the server gives no length.
#define MIDA_BUFFER_DESCARREGA 1048576u

// Fetches `url` into `fitxer` (null: reads and counts only). `capcaleres_sortida` (or null)
// receives a new heap text with the raw response headers (null when they cannot be read).
// `capcaleres` are extra request header lines (or null); `temps_ms` (0: unchanged) becomes the
// connect, receive and send time-out of the shared handle. Options: INTERNET_OPCIO_*. Result: 0
// something received (or a local copy not older than the server's was kept and is not empty), 1
// nothing received, 6 a failure after bytes were received, or the loader's code. The file is
// written under a temporary name beside it and takes its place only when the body is complete.
// With `fitxer`, `capcaleres_sortida` and `url` null and `flags_obertura` 0 it closes the shared
// handle.
int DescarregaURL(const char *fitxer, char **capcaleres_sortida, const char *url, const char *capcaleres,
                  DWORD flags_obertura, ESPERA_DESCARREGA *espera, DWORD temps_ms, int opcions);

// Cuts the final NUL of an XML file (bit 0 of `flags`): when the file's last byte is NUL and,
// after any leading NUL, LF, CR and TAB bytes, it begins with "<?xml" (any case) followed by more
// than one byte.
void TreuNulFinalXML(FILE *fitxer, int flags);

// A local file for the document `nom`: the name itself when it is a plain name; for a "file:"
// URL, a new heap text with its path; for an internet URL, a new heap text naming a unique file
// of `carpeta_temporal` (built from `nom_base`) into which it was downloaded. Null on failure.
char *DonaCopiaLocalURL(const char *nom, const char *nom_base, const char *carpeta_temporal);
// Releases what DonaCopiaLocalURL returned for `donat`: the downloaded copy is deleted.
void AlliberaCopiaLocalURL(char *retornat, const char *donat);

// The answer of an open request: the raw headers into `capcaleres_sortida` (or null), the status
// (a refusal is shown unless silent: 4), the server's time, the rule of the recent local copy
// (INTERNET_OPCIO_MANTE_COPIA_LOCAL) and the body into `fitxer` (or only counted into `rebuts`),
// written beside it and put in its place when complete, then stamped with the server's time.
// Failures are reported with `url` (unless silent) and give 6. Ways:
#define REP_RESPOSTA_TREU_NUL_XML 1      // the trailing NUL of an XML file is cut
#define REP_RESPOSTA_BUIDA_SUBSTITUEIX 2 // an empty body replaces an existing file too
int RepRespostaInternet(HINTERNET peticio, const char *fitxer, char **capcaleres_sortida, const char *url,
                        int opcions, int maneres, uint32_t *rebuts);

// Closes the shared handle and forgets the online check (tests).
void ReiniciaTransferenciaURL();
