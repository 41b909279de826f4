#include "general/file_replacement.h"

#include "general/charsets.h"
#include "general/file_protection.h"
#include "general/file_system.h"
#include "general/message_hooks.h"
#include "general/paths.h"
#include "general/strings.h"
#include "win32/codepages.h"
#include "win32/durable_files.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "win32/system_info.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace
{
std::atomic<unsigned> g_comptador{0};

std::mutex g_mutex_provisionals;
std::vector<std::string> g_bases_provisionals;

// Both separators alike and upper case, so that a base and a name built from it compare however
// each was spelt.
unsigned char ClauCaracter(char c)
{
    return c == '/' ? '\\' : KxMajuscula1252(static_cast<unsigned char>(c));
}

std::string ClauNom(const char *nom)
{
    std::string k(nom ? nom : "");
    for (char &c : k)
        c = static_cast<char>(ClauCaracter(c));
    return k;
}

// Whether `nom` begins with the key `base`; nothing is allocated, so that the cleanup of a
// replacement never fails for want of memory.
size_t LongitudSiComencaAmb(const char *nom, const std::string &base)
{
    size_t i = 0;
    for (; i < base.size(); i++)
        if (!nom[i] || ClauCaracter(nom[i]) != static_cast<unsigned char>(base[i])) return 0;
    return i;
}

// The contents written so far reach the disk before the rename makes them the target's.
bool BolcaADisc(const NomAPI &api)
{
    HANDLE h = CreateFile(api.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = FlushFileBuffers(h) != FALSE;
    CloseHandle(h);
    return ok;
}

// Removes a temporary file that will not take its target's place; one that cannot be removed now
// goes at the end of the operation, or with the next use of the temporary folder.
void EsborraTemporal(const NomAPI &a)
{
    if (DeleteFile(a.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return;
    const DWORD error = GetLastError();
    try
    {
        std::string posix;
        if (KxPreparaRuta(a.c_str(), posix)) AnotaRestaTemporalDiaris(posix);
    }
    catch (const std::bad_alloc &)
    {
    }
    SetLastError(error);
}

// The POSIX path of a file.
bool RutaPosix(const NomAPI &api, std::string &posix)
try
{
    return KxPreparaRuta(api.c_str(), posix);
}
catch (const std::bad_alloc &)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
}

// Its folder, whose sync makes a rename into it durable.
bool CarpetaDePosix(const std::string &posix, std::string &carpeta)
try
{
    carpeta = KxCarpetaDePosix(posix);
    return true;
}
catch (const std::bad_alloc &)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
}

// Tries fresh names beside `desti` until `crea` makes a new file under one (true, the file named in
// this process's journals), fails for another reason than the name being taken (false, `pres` left
// false), or the names run out; the name made, or "". The names end in ".tmp" or in `terminacio`.
//
// The usual name, "~kx" + process + "_" + counter + ".tmp", carries the whole process number, so
// that a later run can tell the leftover of a dead process from the file of a live one. Where it
// would make the path too long (a deep folder) a shorter name of the room left is taken,
// "~" + hexadecimal digits (+ `terminacio` when it is not ".tmp"): a file whose own name fits is
// never refused for its temporary name.
template <typename CREA> std::string CreaGerma(const char *desti, CREA crea, const char *terminacio = ".tmp")
{
    if (!desti || !*desti) return std::string();
    size_t carpeta = 0;
    for (size_t i = 0; desti[i]; i++)
        if (desti[i] == '\\' || desti[i] == '/' || desti[i] == ':') carpeta = i + 1;
    if (carpeta + 1 >= MIDA_CAMI) return std::string();
    const size_t lloc = MIDA_CAMI - 1 - carpeta;
    const bool tmp = strcmp(terminacio, ".tmp") == 0;
    const unsigned proces = static_cast<unsigned>(GetCurrentProcessId());
    AnotaCarpetaGermansDiaris(desti);
    for (int intent = 0; intent < 1000; ++intent)
    {
        const unsigned comptador = g_comptador++;
        // The process and a counter keep writers of several processes and threads apart.
        char nom[48];
        snprintf(nom, sizeof nom, "~kx%x_%x%s", proces, comptador & 0xFFFFF, terminacio);
        if (strlen(nom) > lloc)
        {
            const size_t fixos = 1 + (tmp ? 0 : strlen(terminacio));
            if (fixos >= lloc + 1) return std::string();
            const size_t digits = std::min<size_t>(lloc - fixos, 8);
            // Room for "~" alone: one name to try.
            if (digits == 0 && intent > 0) return std::string();
            const unsigned valor = (proces * 0x9E3779B1u + comptador) &
                                   (digits >= 8 ? 0xFFFFFFFFu : (1u << (4 * digits)) - 1);
            if (digits == 0)
                snprintf(nom, sizeof nom, "~%s", tmp ? "" : terminacio);
            else
                snprintf(nom, sizeof nom, "~%0*x%s", static_cast<int>(digits), valor, tmp ? "" : terminacio);
        }
        std::string cami(desti, carpeta);
        cami += nom;
        bool pres = false;
        if (crea(cami, pres)) return cami;
        if (!pres) return std::string();
    }
    return std::string();
}
} // namespace

std::string CreaFitxerTemporalGerma(const char *desti)
{
    return CreaFitxerTemporalGermaAmbTerminacio(desti, ".tmp");
}

std::string CreaFitxerTemporalGermaAmbTerminacio(const char *desti, const char *terminacio)
{
    return CreaGerma(desti,
                     [](const std::string &cami, bool &pres)
                     {
                         NomAPI api(cami.c_str());
                         HANDLE h = CreateFile(api.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                               FILE_ATTRIBUTE_NORMAL, nullptr);
                         if (h != INVALID_HANDLE_VALUE)
                         {
                             // Named in this process's journals before any other call: if the
                             // process dies, the next use deletes it.
                             AnotaTemporalDiaris(cami.c_str());
                             CloseHandle(h);
                             return true;
                         }
                         pres = GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS;
                         if (!pres) InformaSiSenseMemoriaWindows();
                         return false;
                     },
                     terminacio ? terminacio : "");
}

void DeclaraBaseProvisional(const char *base)
{
    if (!base || !*base) return;
    std::lock_guard<std::mutex> bloqueig(g_mutex_provisionals);
    g_bases_provisionals.push_back(ClauNom(base));
}

void RetiraBaseProvisional(const char *base)
{
    if (!base || !*base) return;
    std::lock_guard<std::mutex> bloqueig(g_mutex_provisionals);
    auto &v = g_bases_provisionals;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it->size() == strlen(base) && LongitudSiComencaAmb(base, *it) == it->size())
        {
            v.erase(it);
            return;
        }
}

bool EsFitxerProvisional(const char *nom)
{
    if (!nom || !*nom) return false;
    std::lock_guard<std::mutex> bloqueig(g_mutex_provisionals);
    for (const std::string &b : g_bases_provisionals)
    {
        const size_t n = LongitudSiComencaAmb(nom, b);
        if (n && nom[n] && !strpbrk(nom + n, "\\/")) return true;
    }
    return false;
}

void ReiniciaBasesProvisionals()
{
    std::lock_guard<std::mutex> bloqueig(g_mutex_provisionals);
    g_bases_provisionals.clear();
}

bool SubstitueixFitxerPerTemporal(const char *temporal, const char *desti, bool *substituit)
{
    if (substituit) *substituit = false;
    if (!temporal || !*temporal || !desti || !*desti) return false;
    NomAPI a(temporal), b(desti);
    bool provisional = EsFitxerProvisional(desti);
    // The folder to sync, found while nothing has changed: afterwards nothing is allocated. A
    // target an operation of this thread keeps or makes under its journal is made durable by
    // that operation's confirmation, and put back by its journal until then.
    std::string carpeta;
    bool preparat = true;
    if (!provisional)
    {
        std::string posix;
        preparat = RutaPosix(b, posix);
        provisional = preparat && DurableAlConfirmarOperacio(posix);
        preparat = preparat && (provisional || CarpetaDePosix(posix, carpeta));
    }
    if (preparat && (provisional || BolcaADisc(a)) &&
        MoveFileEx(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING))
    {
        if (substituit) *substituit = true;
        return provisional || KxSincronitzaCarpetaPosix(carpeta);
    }
    InformaSiSenseMemoriaWindows();
    DWORD error = GetLastError();
    EsborraTemporal(a);
    SetLastError(error);
    return false;
}

void DescartaFitxerTemporal(const char *temporal)
{
    if (!temporal || !*temporal) return;
    NomAPI a(temporal);
    EsborraTemporal(a);
}

SUBSTITUCIO_FITXER::~SUBSTITUCIO_FITXER()
{
    DescartaSubstitucioFitxer(this);
}

FILE *ObreSubstitucioFitxer(SUBSTITUCIO_FITXER *s, const char *desti, const char *mode)
try
{
    if (!s) return nullptr;
    DescartaSubstitucioFitxer(s);
    // The new file is made and opened in one step ("x": only where the name is free).
    const std::string exclusiu = std::string(mode ? mode : "wb") + "x";
    FILE *f = nullptr;
    s->temporal = CreaGerma(desti,
                            [&](const std::string &cami, bool &pres)
                            {
                                f = ObreFitxer(cami.c_str(), exclusiu.c_str());
                                pres = !f && errno == EEXIST;
                                if (f) AnotaTemporalDiaris(cami.c_str());
                                return f != nullptr;
                            });
    if (s->temporal.empty()) return nullptr;
    // Held by `s` before the name is copied, so that `s` discards them when memory runs out.
    s->f = f;
    s->desti = desti;
    return s->f;
}
catch (const std::bad_alloc &)
{
    // As a file the system had no memory to open: said here, the caller names the file.
    DescartaSubstitucioFitxer(s);
    InformaSenseMemoria();
    errno = ENOMEM;
    return nullptr;
}

bool ConfirmaSubstitucioFitxer(SUBSTITUCIO_FITXER *s)
{
    if (!s || !s->f) return false;
    bool ok = !ferror(s->f) && fflush(s->f) == 0;
    if (fclose(s->f) != 0) ok = false;
    s->f = nullptr;
    if (ok && !s->bolca_fitxer_nou)
    {
        // Put in place without flushing while the name is free; a file already there is
        // replaced as always.
        NomAPI a(s->temporal.c_str()), b(s->desti.c_str());
        if (MoveFileEx(a.c_str(), b.c_str(), 0))
        {
            s->temporal.clear();
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
        {
            InformaSiSenseMemoriaWindows();
            DWORD error = GetLastError();
            EsborraTemporal(a);
            SetLastError(error);
            s->temporal.clear();
            return false;
        }
    }
    if (ok) ok = SubstitueixFitxerPerTemporal(s->temporal.c_str(), s->desti.c_str(), &s->substituit);
    else DescartaFitxerTemporal(s->temporal.c_str());
    s->temporal.clear();
    return ok;
}

void DescartaSubstitucioFitxer(SUBSTITUCIO_FITXER *s)
{
    if (!s) return;
    if (s->f)
    {
        fclose(s->f);
        s->f = nullptr;
    }
    if (!s->temporal.empty())
    {
        DescartaFitxerTemporal(s->temporal.c_str());
        s->temporal.clear();
    }
}
