/*
 * Starts programs through a spawn call, CreateProcess or the shell, and keeps a queue of temporary
 * folders to delete. UneixArguments and ExecutaArgumentsV join their arguments into a heap line
 * and pass it to ExecutaLiniaOrdres, which frees it. ExecutaProgramaIEsperaFinestra also looks for
 * a window of the program, which it starts itself or through ObreAmbShell. The queue lives in
 * g_cua and stores only what follows the prefix in each folder name. Its folders must be deleted,
 * or listed in the option text, before AlliberaCuaTemporals forgets them.
 */
#include "general/processes.h"

#include "general/charsets.h"
#include "general/file_operations.h"
#include "general/folders.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "win32/errors.h"
#include "win32/codepages.h"
#include "win32/process.h"
#include "messages/general.h"
#include "win32/gcc_diagnostics.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Bytes of one row of the queue: a suffix of at most 19 characters and its null.
const size_t kMidaSufix = 20;
const char *const kPrefixCua = "IMPQC_";

// Rows below nombre are in use; capacitat counts those allocated. The rows are one heap block that
// may move when AfegeixCuaTemporals grows it, so no pointer to a row may be kept across that call.
struct CuaTemporals
{
    int nombre = 0;
    int capacitat = 0;
    char (*sufixos)[kMidaSufix] = nullptr;
};
CuaTemporals g_cua;
HANDLE g_esdeveniment = nullptr; // kept open for the life of the process

void TancaEsdeveniment()
{
    if (g_esdeveniment) CloseHandle(g_esdeveniment);
    g_esdeveniment = nullptr;
}

// Joins arguments: those with a blank, and empty ones, between double quotes.
char *Uneix(const std::vector<const char *> &arguments)
{
    std::string linia;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const char *a = arguments[i] ? arguments[i] : "";
        if (i) linia += ' ';
        // A null argument counts as empty and still takes its place on the line: a, null and "b c"
        // give a "" "b c".
        if (!*a || strchr(a, ' '))
        {
            KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
            linia += "\"" + std::string(a) + "\"";
            KX_FI_SENSE_AVIS_RESTRICT
        }
        else
            linia += a;
    }
    return strdup(linia.c_str());
}

// Passes a text through the file-name hook into a new heap copy.
char *CopiaAmbGanxo(const char *text)
{
    // The hook edits the text in place, so it works on a copy and the caller's text stays as it
    // was. Null gives an empty text; a null result means that memory ran out.
    char *c = strdup(text ? text : "");
    if (c && TaulaConversioJocCaracters[CONV_JC_NOM_INTERN_A_WINDOWS].text)
        TaulaConversioJocCaracters[CONV_JC_NOM_INTERN_A_WINDOWS].text(c);
    return c;
}

// A code without a case shows nothing; the caller's return value is then the only sign of the
// failure.
void InformaErrorSpawn(int error, const char *programa)
{
    switch (error)
    {
    case KX_RTL_ENOENT:
        MostraErrorMissatge(msg_general::No_trobo_el_programa_s_Es_al_path, programa);
        break;
    case KX_RTL_ENOMEM:
        MostraErrorMissatge(msg_general::No_mem);
        break;
    case KX_RTL_EINVAL:
        MostraErrorFormat("%s/n(Invalid argument)",
                          DonaTextMissatge(msg_general::No_puc_fer_una_crida_al_sistema).c_str());
        break;
    case KX_RTL_E2BIG:
        MostraErrorFormat("%s/n%s", DonaTextMissatge(msg_general::No_puc_fer_una_crida_al_sistema).c_str(),
                          FormataMissatge(msg_general::Cadena_massa_llarga_d, -1).c_str());
        break;
    case KX_RTL_ENOEXEC:
        MostraErrorMissatge(msg_general::Executable_s_invalid_o_inexistent, programa);
        break;
    default:
        return;
    }
}

// Looks for a top-level window of the class at once and every 300 ms until the time-out.
HWND CercaFinestra(const char *classe, uint32_t temps_ms)
{
    auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(temps_ms);
    // The look comes before the time check, so a time-out of 0 still looks once. The wait can
    // overrun by one pause: with 1000 ms the looks fall at about 0, 300, 600, 900 and 1200 ms.
    for (;;)
    {
        if (HWND h = FindWindow(classe, nullptr)) return h;
        if (std::chrono::steady_clock::now() >= limit) return nullptr;
        Sleep(300);
    }
}

struct CercaClasse
{
    const char *classe;
    HWND trobada;
};

// Returning FALSE ends the enumeration at the first match. The class name must match in case too,
// and trobada keeps its initial null when no window does.
BOOL CALLBACK ComparaClasse(HWND h, LPARAM l)
{
    auto *c = reinterpret_cast<CercaClasse *>(l);
    char nom[256];
    if (GetClassName(h, nom, sizeof nom) && strcmp(nom, c->classe) == 0)
    {
        c->trobada = h;
        return FALSE;
    }
    return TRUE;
}

// Name of the folder that holds `cami`.
std::string CarpetaContenidora(const char *cami)
{
    // The first cut drops the file name and the second keeps the last folder:
    // "C:\tmp\IMPQC_12\a.txt" gives "IMPQC_12". A path without separators, or a null one, gives an
    // empty text.
    std::string c(cami ? cami : "");
    size_t fi = c.find_last_of("\\/");
    if (fi == std::string::npos) return std::string();
    c.resize(fi);
    size_t ini = c.find_last_of("\\/");
    return ini == std::string::npos ? c : c.substr(ini + 1);
}
} // namespace

// Takes ownership of linia, which must come from malloc or be null: it is converted in place and
// freed on success and on failure alike.
intptr_t ExecutaLiniaOrdres(int mode, const char *programa, char *linia)
{
    char *prog = CopiaAmbGanxo(programa);
    if (!prog)
    {
        free(linia);
        MostraErrorMissatge(msg_general::No_mem);
        return ERROR_EXECUTA_PROGRAMA;
    }
    if (linia && TaulaConversioJocCaracters[CONV_JC_NOM_INTERN_A_WINDOWS].text)
        TaulaConversioJocCaracters[CONV_JC_NOM_INTERN_A_WINDOWS].text(linia);
    int error = 0;
    intptr_t r = KxSpawnLiniaOrdres(mode, prog, linia, &error);
    // The message gets the name as the caller wrote it, not the copy that went through the hook.
    if (r == -1) InformaErrorSpawn(error, programa ? programa : "");
    free(prog);
    free(linia);
    return r == -1 ? ERROR_EXECUTA_PROGRAMA : r;
}

// The list must end with a null pointer, which stops the reading. programa is not put on the line:
// only the arguments after it are.
intptr_t UneixArguments(int mode, const char *programa, ...)
{
    std::vector<const char *> arguments;
    va_list llista;
    va_start(llista, programa);
    while (const char *a = va_arg(llista, const char *))
        arguments.push_back(a);
    va_end(llista);
    char *linia = Uneix(arguments);
    if (!linia)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return ERROR_EXECUTA_PROGRAMA;
    }
    return ExecutaLiniaOrdres(mode, programa, linia);
}

// Here arguments[0] is both the program to start and the first word of the line.
intptr_t ExecutaArgumentsV(int mode, int nombre, char **arguments)
{
    if (nombre <= 0 || !arguments || !arguments[0])
    {
        InformaErrorSpawn(KX_RTL_EINVAL, "");
        return ERROR_EXECUTA_PROGRAMA;
    }
    std::vector<const char *> llista(arguments, arguments + nombre);
    char *linia = Uneix(llista);
    if (!linia)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return ERROR_EXECUTA_PROGRAMA;
    }
    return ExecutaLiniaOrdres(mode, arguments[0], linia);
}

// Returns the result of the wait, not the exit code of the program: 0 when it ended, WAIT_TIMEOUT
// (258) when it was stopped for taking too long, -1 when it could not be started. A negative time
// waits without limit.
int ExecutaIEsperaProces(const char *linia, int32_t temps_ms)
{
    char *copia = CopiaAmbGanxo(linia);
    if (!copia)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return -1;
    }
    STARTUPINFO si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi{};
    BOOL ok = CreateProcess(nullptr, copia, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    free(copia);
    if (!ok) return -1;
    DWORD r = WaitForSingleObject(pi.hProcess, temps_ms < 0 ? INFINITE : static_cast<DWORD>(temps_ms));
    if (r == WAIT_TIMEOUT && temps_ms >= 0)
    {
        // The process is still running at this point, so the code read is normally STILL_ACTIVE
        // (259), and it is ended with that same code.
        DWORD codi = 0;
        GetExitCodeProcess(pi.hProcess, &codi);
        TerminateProcess(pi.hProcess, codi);
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return static_cast<int>(r);
}

int ObreAmbShell(const char *fitxer, const char *parametres, int mostra)
{
    SHELLEXECUTEINFO sei{};
    sei.cbSize = sizeof sei;
    // With this flag the shell hands over the process handle, which must be closed here. It can be
    // null even on success, when no new process was started.
    sei.fMask = SEE_MASK_NOCLOSEPROCESS;
    sei.hwnd = GetActiveWindow();
    sei.lpFile = fitxer;
    sei.lpParameters = parametres;
    sei.nShow = mostra;
    if (ShellExecuteEx(&sei))
    {
        if (sei.hProcess) CloseHandle(sei.hProcess);
        return 0;
    }
    // On failure the shell leaves its error code in hInstApp. Anything outside 1 to 31 becomes 1,
    // so that a failure never returns the 0 of success.
    intptr_t codi = reinterpret_cast<intptr_t>(sei.hInstApp);
    return codi >= 1 && codi <= 31 ? static_cast<int>(codi) : 1;
}

// Without bit 1 of flags the program is started directly and temps_ms is not used; with it the
// shell opens the file and the window is awaited for temps_ms. Bit 2 counts only together with bit
// 1. Null means no start or no window found.
HWND ExecutaProgramaIEsperaFinestra(const char *linia, const char *classe, uint32_t temps_ms, int flags)
{
    if (!linia || !classe) return nullptr;
    if (!(flags & 1))
    {
        std::string copia(linia);
        STARTUPINFO si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcess(nullptr, copia.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                           nullptr, &si, &pi))
            return nullptr;
        // The main thread creates its windows before it goes idle waiting for input, so the single
        // enumeration below comes after this wait. Only windows of that thread are seen.
        WaitForInputIdle(pi.hProcess, INFINITE);
        CercaClasse c{classe, nullptr};
        EnumThreadWindows(pi.dwThreadId, ComparaClasse, reinterpret_cast<LPARAM>(&c));
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return c.trobada;
    }
    if (flags & 2)
    {
        // The event named after the class marks that the program was already asked for. If the
        // name exists, nothing is started and only the window is awaited. GetLastError must be
        // read before any other call replaces its value.
        HANDLE e = CreateEvent(nullptr, FALSE, FALSE, classe);
        bool existia = e && GetLastError() == ERROR_ALREADY_EXISTS;
        if (e && !g_esdeveniment)
        {
            // The kept handle holds the name alive, so a later call with the same class finds it.
            // Being non-null, it also keeps atexit from being called again.
            g_esdeveniment = e;
            atexit(TancaEsdeveniment);
        }
        else if (e)
            CloseHandle(e);
        if (existia) return CercaFinestra(classe, temps_ms);
    }
    // The file (a quoted one with its quotes) and, from the blank after it, the parameters.
    std::string l(linia);
    std::string fitxer, parametres;
    size_t fi;
    // For "C:\a b\x.exe" -q, with its quotes, the file is the quoted part and the parameters are "
    // -q". A quote that is never closed makes the whole line the file, with no parameters.
    if (l[0] == '"' && (fi = l.find('"', 1)) != std::string::npos)
        fitxer = l.substr(0, fi + 1);
    else
        fitxer = l.substr(0, l[0] == '"' ? std::string::npos : l.find(' '));
    if (fitxer.size() > MIDA_CAMI - 1) fitxer.resize(MIDA_CAMI - 1);
    // The search starts after the file, so blanks inside the quotes are not taken for the
    // separator.
    size_t blanc = l.find(' ', fitxer.size());
    if (l[0] != '"' || fitxer.back() == '"') parametres = blanc == std::string::npos ? "" : l.substr(blanc);
    if (ObreAmbShell(fitxer.c_str(), parametres.c_str(), SW_SHOWDEFAULT) != 0) return nullptr;
    return CercaFinestra(classe, temps_ms);
}

// A capacity of 0 or less is valid: the queue starts empty and AfegeixCuaTemporals allocates rows
// when needed.
int IniciaCuaTemporals(int capacitat)
{
    AlliberaCuaTemporals();
    if (capacitat <= 0) return 0;
    g_cua.sufixos = static_cast<char(*)[kMidaSufix]>(calloc(static_cast<size_t>(capacitat), kMidaSufix));
    if (!g_cua.sufixos)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    g_cua.capacitat = capacitat;
    return 0;
}

// Returns 1 only when memory runs out; a destination that is passed over also gives 0. That
// happens when it is null, is the same file as origen, or does not lie directly in a folder named
// with the prefix and something more.
int AfegeixCuaTemporals(const char *origen, const char *desti)
{
    if (!desti) return 0;
    if (origen && EsMateixFitxer(origen, desti, false, nullptr) == 1) return 0;
    std::string carpeta = CarpetaContenidora(desti);
    size_t n = strlen(kPrefixCua);
    if (carpeta.size() <= n || !KxIgualsSenseCas1252(carpeta.substr(0, n), kPrefixCua)) return 0;
    if (g_cua.nombre >= g_cua.capacitat)
    {
        // Grows by five rows: from 0 to 5, then to 10. g_cua changes only after realloc succeeds,
        // so a failure leaves the queue as it was.
        int nova = g_cua.capacitat + 5;
        auto *sufixos =
            static_cast<char(*)[kMidaSufix]>(realloc(g_cua.sufixos, static_cast<size_t>(nova) * kMidaSufix));
        if (!sufixos)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        // realloc does not clear what it adds, while the rows from calloc start at zero.
        memset(sufixos[g_cua.capacitat], 0, 5 * kMidaSufix);
        g_cua.sufixos = sufixos;
        g_cua.capacitat = nova;
    }
    snprintf(g_cua.sufixos[g_cua.nombre], kMidaSufix, "%s", carpeta.c_str() + n);
    ++g_cua.nombre;
    return 0;
}

// The buffer must hold the whole option, as no size is passed: 17 characters, up to 19 for each
// suffix, the commas and the null. Suffixes 12 and 34 give "/ESBORRA_$IMPQC_=12,34"; an empty
// queue gives an empty text.
char *DonaOpcioEsborraTemporals(char *buffer)
{
    if (!buffer) return nullptr;
    buffer[0] = '\0';
    if (g_cua.nombre == 0) return buffer;
    std::string opcio = "/ESBORRA_$IMPQC_=";
    for (int i = 0; i < g_cua.nombre; ++i)
    {
        if (i) opcio += ',';
        opcio += g_cua.sufixos[i];
    }
    memcpy(buffer, opcio.c_str(), opcio.size() + 1);
    return buffer;
}

int EsborraDirectoriTemporal(const char *sufix)
{
    // The queue keeps no parent folder: the path is rebuilt from the temporary folder configured
    // at this moment, which must still be the one that holds the queued folder.
    char carpeta[MIDA_CAMI];
    DonaDirectoriTemporalConfigurat(carpeta);
    PosaSeparadorFinal(carpeta);
    std::string cami = std::string(carpeta) + kPrefixCua + (sufix ? sufix : "");
    return EsborraFitxerAmbShell(nullptr, cami.c_str(), 8);
}

// Results of the single deletions are not gathered, and the queue stays filled until
// AlliberaCuaTemporals.
void EsborraCuaTemporals()
{
    for (int i = 0; i < g_cua.nombre; ++i)
        EsborraDirectoriTemporal(g_cua.sufixos[i]);
}

// Frees the list only and leaves the folders on disk. The queue can be used again afterwards
// without IniciaCuaTemporals.
void AlliberaCuaTemporals()
{
    if (!g_cua.sufixos && g_cua.capacitat == 0) return;
    free(g_cua.sufixos);
    g_cua = CuaTemporals();
}

// Judges by the name of the containing folder alone and does not consult g_cua, so a file whose
// folder was never queued also gives 1.
int EsFitxerCuaTemporal(const char *cami)
{
    std::string carpeta = CarpetaContenidora(cami);
    size_t n = strlen(kPrefixCua);
    return carpeta.size() > n && KxIgualsSenseCas1252(carpeta.substr(0, n), kPrefixCua) ? 1 : 0;
}
