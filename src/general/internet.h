// The internet layer: the internet client libraries ("WinInet.dll" and "urlmon.dll") loaded at
// run time into one table of functions, the layer's result codes and options, the guard of the
// shared internet handle, the text of an internet failure and the small connection operations.
#pragma once

#include "general/internet_client.h"
#include "win32/library_loading.h"
#include "win32/types.h"

#include <cstddef>

// Results of the internet operations.
#define INTERNET_FET 0
#define INTERNET_RES_TRANSFERIT 1 // nothing transferred, or the user declined
#define INTERNET_ERROR_SERVIDOR 4 // the server or the request failed
#define INTERNET_SENSE_BIBLIOTECA 5
#define INTERNET_ERROR_ALTRE 6

// Options of the transfers.
#define INTERNET_OPCIO_MANTE_COPIA_LOCAL 0x04 // keep a local copy that is not older than the server's
#define INTERNET_OPCIO_MANTE_NUL_XML 0x10     // keep the trailing NUL of a downloaded XML file
#define INTERNET_OPCIO_COS_TEXT 0x20          // POST: the body is a text, not a file name
#define INTERNET_OPCIO_SILENCI 0x40           // failures are not shown (their text is still built)

// Size of the layer's message buffers and of the texts the transfers compose.
#define MIDA_MISSATGE_INTERNET 512

// The table of loaded functions: written by the loader only, read by every internet operation.
struct FUNCIONS_INTERNET
{
    HMODULE wininet;
    HMODULE urlmon;
    PFN_InternetGoOnlineA InternetGoOnlineA;
    PFN_InternetGetConnectedState InternetGetConnectedState;
    PFN_InternetAttemptConnect InternetAttemptConnect;
    PFN_InternetOpenA InternetOpenA;
    PFN_InternetOpenUrlA InternetOpenUrlA;
    PFN_InternetSetStatusCallbackA InternetSetStatusCallbackA;
    PFN_InternetConnectA InternetConnectA;
    PFN_HttpOpenRequestA HttpOpenRequestA;
    PFN_HttpSendRequestA HttpSendRequestA;
    PFN_HttpQueryInfoA HttpQueryInfoA;
    PFN_HttpAddRequestHeadersA HttpAddRequestHeadersA;
    PFN_InternetReadFile InternetReadFile;
    PFN_InternetReadFileExA InternetReadFileExA;
    PFN_InternetCloseHandle InternetCloseHandle;
    PFN_InternetGetLastResponseInfoA InternetGetLastResponseInfoA;
    PFN_FtpPutFileA FtpPutFileA;
    PFN_FtpCreateDirectoryA FtpCreateDirectoryA;
    PFN_FtpSetCurrentDirectoryA FtpSetCurrentDirectoryA;
    PFN_InternetTimeFromSystemTimeA InternetTimeFromSystemTimeA;
    PFN_InternetCrackUrlA InternetCrackUrlA;
    PFN_InternetQueryOptionA InternetQueryOptionA;
    PFN_InternetSetOptionA InternetSetOptionA;
    PFN_URLDownloadToFileA URLDownloadToFileA;
    PFN_URLDownloadToCacheFileA URLDownloadToCacheFileA;
};
extern FUNCIONS_INTERNET FuncionsInternet;

// 0 when the table is ready, 5 a library cannot be loaded, 6 a function is missing (each after
// its box, shown whatever the silent flags of the caller).
int CarregaBibliotequesInternet();
void AlliberaBibliotequesInternet();

// The guard of the shared internet handle (nothing is done while the layer is not loaded).
void EntraGuardaInternet();
void SurtGuardaInternet();

// Text of the last internet failure of this thread into `text` (`mida` bytes), `treball` being
// scratch of the same size. `operacio` names the failed call (null: "Internet comunication
// error"); `url` may be null. The user and password of the URL are left out.
char *DonaTextErrorInternet(const char *operacio, const char *url, char *text, char *treball, size_t mida);
// 0 done, 1 after the failure's box (unless `opcions` has the silent bit); the loader's code.
int FixaMaxConnexionsServidor(DWORD nombre, int opcions);
// 1 when the machine is connected, 0 otherwise or when the libraries cannot be loaded.
int HiHaConnexioInternet();
// The layer's two message buffers (MIDA_MISSATGE_INTERNET bytes each).
char *DonaTextMissatgeInternet();
char *DonaSegonTextMissatgeInternet();

// A URL without its user and password ("ftp://u:p@host/x" gives "ftp://host/x"), into `desti`.
char *TreuCredencialsURL(char *desti, size_t mida, const char *url);

// Thin wrappers over the table.
HRESULT CridaURLDownloadToFile(const char *url, const char *fitxer);
HRESULT CridaURLDownloadToCacheFile(const char *url, char *buffer, DWORD mida);
int NoPucAnarEnLinia(const char *url);
BOOL CridaInternetCrackUrl(const char *url, DWORD longitud, DWORD flags, URL_COMPONENTSA *components);
BOOL CridaInternetGetLastResponseInfo(DWORD *codi, char *buffer, DWORD *longitud);
HINTERNET CridaInternetOpenUrl(HINTERNET handle, const char *url, const char *capcaleres, DWORD longitud,
                               DWORD flags, DWORD_PTR context);
HINTERNET CridaInternetConnect(HINTERNET handle, const char *servidor, unsigned port, const char *usuari,
                               const char *contrasenya, DWORD servei, DWORD flags, DWORD_PTR context);
HINTERNET ObrePeticioPost(HINTERNET connexio, const char *objecte, DWORD flags);
BOOL CridaFtpSetCurrentDirectory(HINTERNET connexio, const char *carpeta);
BOOL CridaFtpPutFile(HINTERNET connexio, const char *local, const char *remot, DWORD flags,
                     DWORD_PTR context);
// 1 when the time cannot be formatted, 0 done (`buffer` holds 30 bytes).
int NoPucFormatarDataHTTP(const SYSTEMTIME *temps, char *buffer);

// Test switch: the library ("WinInet.dll", "urlmon.dll") or the function ("InternetGoOnlineA"...)
// that the next loads find missing; null for none.
void FixaAbsenciaBibliotequesInternet(const char *nom);
// Releases the libraries and puts the layer back to its initial state (tests).
void ReiniciaInternet();
