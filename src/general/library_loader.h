// Outside libraries loaded at run time (decoders, database clients): the library folder they are
// loaded from, only by absolute path and never from a folder or file that other users can change,
// and the verified download of a missing one from the suite's download server. A downloaded file
// is written under a temporary name and takes its own only when its SHA-256 digest equals the one
// the program carries for it; without a server, or without a digest for the file, nothing is
// fetched and the user is told what to install.
#pragma once

#include "win32/library_loading.h"

#include <string>
#include <utility>
#include <vector>

// The folder of outside libraries: the one set, else the program folder.
void EstableixCarpetaBibliotequesExternes(const char *carpeta);
std::string DonaCarpetaBibliotequesExternes();

// The download server of outside libraries ("https://host[:port]"); none by default.
void EstableixServidorBibliotequesExternes(const char *servidor);
const char *DonaServidorBibliotequesExternes();

// The SHA-256 digest (64 lowercase hexadecimal digits) the program carries for the file offered
// under the Windows name `nom_dll`, null when it carries none.
const char *DonaResumBibliotecaExterna(const char *nom_dll);

// The path of the file that LoadLibrary opens for `nom_dll` in `carpeta`.
std::string DonaCamiBibliotecaExterna(const char *carpeta, const char *nom_dll);

// Result of CarregaBibliotecaExterna when nothing was loaded.
#define BIBLIOTECA_ABSENT 1  // no such file in the folder
#define BIBLIOTECA_ERRONIA 2 // the file is there but does not load (the system's text in `motiu`)
// The folder or the file can be changed by other users, or the system's loader could take another
// file than the one checked (the reason in `motiu`).
#define BIBLIOTECA_INSEGURA 3

// Loads `nom_dll` by its absolute path in `carpeta` into `*modul`: 0, or one of the codes above
// with the reason in `motiu` (no message shown; the last error is set).
int CarregaBibliotecaExterna(const char *carpeta, const char *nom_dll, HMODULE *modul, std::string *motiu);

// Message 3 about `nom_dll` followed by "\n" and `motiu` (when not empty).
void MostraBibliotecaNoCarregada(const char *nom_dll, const std::string &motiu);

// Fetches `nom_dll` from `cami_servidor` (a path on the download server ending in '/') into
// `carpeta` under the name LoadLibrary opens, asking the user first. `pagina` is the path of the
// page on the same server that the failure messages name. 0 when the verified file is in place,
// 1 after the user has been told why not.
int DescarregaBibliotecaExterna(const char *carpeta, const char *nom_dll, const char *cami_servidor,
                                const char *pagina);

// Loads `nom_dll` from `carpeta` into `*modul`. When it is missing or does not load, `descarrega`
// are fetched from `cami_servidor` into the folder (created when needed) and the load is tried again;
// when that fails too and `companya` is not null, that file is fetched and the load tried once more.
// Nothing is fetched into a folder or over a file that other users can change. 0, or 1 after the
// failure shown.
int CarregaODescarregaBibliotecaExterna(const std::string &carpeta, const char *nom_dll,
                                        const std::vector<const char *> &descarrega, const char *companya,
                                        const char *cami_servidor, HMODULE *modul);

// The address of `nom` in `modul`, or null after the message naming the function.
FARPROC BuscaFuncioBibliotecaExterna(HMODULE modul, const char *nom);

// The same into a pointer of the function's own type: false after the message.
template <class F> bool BuscaFuncioBibliotecaExterna(HMODULE modul, const char *nom, F &adreca)
{
    adreca = reinterpret_cast<F>(BuscaFuncioBibliotecaExterna(modul, nom));
    return adreca != nullptr;
}

// The path on the download server of the page that tells how to fetch the files of
// `cami_servidor` by hand, in the language of the message tables: `cami_servidor` followed by
// "cat", "spa" or "eng" and "/index.htm".
std::string DonaPaginaBibliotequesExternes(const char *cami_servidor);

// Tests: the digests carried (Windows name, digest) become these, the server and the folder are
// forgotten.
void KxReiniciaBibliotequesExternes(const std::vector<std::pair<std::string, std::string>> &resums = {});
