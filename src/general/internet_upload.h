// Posting a body to an HTTP or HTTPS server and storing its answer, uploading files into a folder
// of an FTP server, and the splitting of a URL into its parts. Each transfer opens and closes an
// internet handle of its own and shows every failure.
#pragma once

#include "general/internet.h"
#include "general/internet_download.h"

#include <cstddef>
#include <cstdint>

// The pieces of a split URL; the texts are owned by the record (AlliberaPartsURL frees them).
struct PARTS_URL
{
    uint32_t mida; // size of the record, set when it is filled
    char *esquema; // not asked for when splitting: null
    uint32_t longitud_esquema;
    int32_t numero_esquema; // INTERNET_SCHEME_*
    char *host;
    uint32_t longitud_host;
    uint16_t port; // the scheme's default when the URL has none
    char *usuari;
    uint32_t longitud_usuari;
    char *contrasenya;
    uint32_t longitud_contrasenya;
    char *cami;
    uint32_t longitud_cami;
    char *extra; // from "?" or "#" on
    uint32_t longitud_extra;
};

// 0 done, 4 the connection, the request, the sending or the HTTP status failed, 5 or 6 from the
// loader, 6 other failures. `cos` is the body text with INTERNET_OPCIO_COS_TEXT, else the name of
// the file that holds it; null sends no body. INTERNET_FLAG_RELOAD and
// INTERNET_FLAG_KEEP_CONNECTION are added to `flags_peticio`. Options: INTERNET_OPCIO_MANTE_COPIA_LOCAL
// and INTERNET_OPCIO_COS_TEXT (the silent bit is not honoured).
int EnviaPostHTTP(const char *fitxer, char **capcaleres_sortida, const char *host, unsigned port,
                  const char *objecte, const char *usuari, const char *contrasenya, const char *capcaleres,
                  const char *cos, DWORD flags_peticio, ESPERA_DESCARREGA *espera, int opcions);
int EnviaPostURL(const char *fitxer, char **capcaleres_sortida, const char *url, const char *capcaleres,
                 const char *cos, DWORD flags_peticio, ESPERA_DESCARREGA *espera, int opcions);

// 0 every file was put, 4 a put failed (the later files are not sent), 5 or 6 from the loader, 6
// every other failure and when `nombre` is 0. Each file goes by its path relative to
// `carpeta_base` (when on the same drive or share), with '/' separators.
int PujaFitxersFTP(const char *host, const char *usuari, const char *contrasenya, const char *carpeta_remota,
                   const char *const *fitxers, size_t nombre, const char *carpeta_base);

// 0 done, 6 after the failure's box (the loader's code when it fails).
int DescomposaURL(PARTS_URL *parts, const char *url);
// 0 done, 6 out of memory (after message 264; the parts already copied stay owned by `parts`).
int CopiaPartsURL(PARTS_URL *parts, const URL_COMPONENTSA *components);
void AlliberaComponentsURL(URL_COMPONENTSA *components);
void AlliberaPartsURL(PARTS_URL *parts);
// The path followed by the extra part, bounded by `mida`.
char *DonaObjecteURL(char *desti, size_t mida, const PARTS_URL *parts);
