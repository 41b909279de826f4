/*
 * Gives the program a Windows-style command line and Windows calls for processes and events on top
 * of POSIX. Arguments in UTF-8 become Windows-1252 text, joined by the quoting function and cut
 * again by the splitting function, which must stay exact inverses. CreateProcess, ShellExecuteEx
 * and KxSpawnLiniaOrdres split a command line, then share one launcher that finds the file,
 * converts the arguments back to UTF-8 and calls posix_spawn. Children and events become waitable
 * handle objects whose timed waits are polling loops. The command line is cached under g_mutex,
 * and named events are found through a map with a mutex of its own.
 */
#include "win32/process.h"

#include "win32/codepages.h"
#include "win32/errors.h"
#include "win32/paths.h"
#include "win32/system_calls.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// Guards g_linia and g_linia_feta. ConstrueixLinia takes no lock itself, so its callers must hold
// this one.
std::recursive_mutex g_mutex;
// Tells a line already built from one not built yet; an empty g_linia cannot, since a build from
// no arguments is empty too.
bool g_linia_feta = false;
std::string g_linia;


// One argument of the program as the library sees it.
std::string ArgumentWindows(const std::string &arg, bool programa)
{
    // An argument that is not well-formed UTF-8 is taken to be Windows-1252 already and is kept
    // byte for byte.
    std::string a = KxEsUtf8(arg) ? KxUtf8AAnsi(arg) : arg;
    // The program itself started by its POSIX path ("/opt/x/prog"): its Windows form, as the
    // command line of a Windows program names it; taken as it stands it would be a rooted path
    // on whichever drive is current.
    if (programa && a.size() > 1 && a[0] == '/' && a[1] != '/')
        return KxRutaAWindows(KxEsUtf8(arg) ? arg : KxAnsiAUtf8(a));
    // "/DT=/posix/path": the folder in Windows form.
    if (a.size() > 5 && KxIgualsSenseCas1252(a.substr(0, 4), "/DT=") && a[4] == '/' && a[5] != '/')
        a = a.substr(0, 4) + KxRutaAWindows(KxEsUtf8(arg) ? arg.substr(4) : KxAnsiAUtf8(a.substr(4)));
    // After a "/DT=" match, offset 4 cuts both the converted text and the original at the same
    // place, because the four characters before it are ASCII and take one byte in either encoding.
    return a;
}

// Joins the arguments with single blanks, each quoted where needed, so that
// KxSeparaLiniaOrdresWindows gives back the same list. Only the argument at index 0 is treated as
// the program's own path.
void ConstrueixLinia(const std::vector<std::string> &args)
{
    g_linia.clear();
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (i) g_linia += ' ';
        g_linia += KxCometesArgumentWindows(ArgumentWindows(args[i], i == 0));
    }
    g_linia_feta = true;
}
} // namespace

// Quotes one argument so that the splitter returns it unchanged. Backslashes are held back in a
// count, because how they are written depends on what follows: before a quote they are doubled and
// one more is added to escape it, before another character they stay as they are. The text a\"b c
// becomes "a\\\"b c": one backslash gives 1*2+1=3 before the quote.
std::string KxCometesArgumentWindows(const std::string &a)
{
    // An empty argument must go on to be written as "", or it would vanish between two blanks when
    // the line is split.
    if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) return a;
    std::string r = "\"";
    size_t barres = 0;
    for (char c : a)
    {
        if (c == '\\')
        {
            ++barres;
            continue;
        }
        if (c == '"')
        {
            r.append(barres * 2 + 1, '\\');
            r += '"';
        }
        else
        {
            r.append(barres, '\\');
            r += c;
        }
        barres = 0;
    }
    r.append(barres * 2, '\\'); // before the closing quote
    r += '"';
    return r;
}

namespace
{
// The separators of the Windows C runtime: blanks and tabs only (a line end is part of an
// argument, so that quoting and splitting give every argument back).
bool EsSeparadorLiniaOrdres(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

// Splits a line by the backslash and quote rules of the Windows C runtime. Backslashes count as
// escapes only in front of a quote; an unclosed quote runs to the end of the line. An empty or
// blank line gives no arguments.
std::vector<std::string> KxSeparaLiniaOrdresWindows(const std::string &linia)
{
    std::vector<std::string> args;
    size_t i = 0, n = linia.size();
    for (;;)
    {
        while (i < n && EsSeparadorLiniaOrdres(linia[i]))
            ++i;
        if (i >= n) break;
        std::string a;
        bool cometes = false;
        // A separator ends the argument only outside quotes. Each turn takes a run of backslashes
        // and then at most one further character or quote, so the index moves on every turn.
        while (i < n && (cometes || !EsSeparadorLiniaOrdres(linia[i])))
        {
            size_t barres = 0;
            while (i < n && linia[i] == '\\')
            {
                ++barres;
                ++i;
            }
            if (i < n && linia[i] == '"')
            {
                // Each pair before a quote stands for one backslash, and an odd one left over
                // makes the quote literal: three backslashes and a quote give one backslash and a
                // quote, while two and a quote give one backslash and open or close the quoting.
                a.append(barres / 2, '\\');
                if (barres % 2)
                    a += '"';
                else if (cometes && i + 1 < n && linia[i + 1] == '"')
                {
                    a += '"'; // a doubled quote inside quotes stands for one
                    ++i;
                }
                else
                    cometes = !cometes;
                ++i;
            }
            else
            {
                a.append(barres, '\\');
                // The run of backslashes may have ended at a separator or at the end of the line,
                // so the character is tested again before it is taken.
                if (i < n && (cometes || !EsSeparadorLiniaOrdres(linia[i]))) a += linia[i++];
            }
        }
        // Added even when empty, which is how "" yields an empty argument.
        args.push_back(a);
    }
    return args;
}

// Builds the line from the arguments of main, replacing one built before. Until it is called,
// GetCommandLine reads them from /proc.
void KxFixaArguments(int argc, char **argv)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::vector<std::string> args;
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        args.push_back(argv[i]);
    ConstrueixLinia(args);
}

// Builds the line at first use and returns the cached buffer. The pointer belongs to this unit and
// holds good until KxFixaArguments or KxReiniciaLiniaOrdres changes the line.
LPSTR GetCommandLine()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_linia_feta)
    {
        std::vector<std::string> args;
        if (std::string tot; KxLlegeixFitxerPosix("/proc/self/cmdline", tot))
        {
            size_t ini = 0;
            while (ini < tot.size())
            {
                // Each argument in /proc/self/cmdline ends in a NUL, so two in a row mark an empty
                // argument, which is kept: "p", NUL, NUL gives "p" and "".
                size_t fi = tot.find('\0', ini);
                if (fi == std::string::npos) fi = tot.size();
                args.push_back(tot.substr(ini, fi - ini));
                ini = fi + 1;
            }
        }
        ConstrueixLinia(args);
    }
    return g_linia.data();
}

// Drops the cached line, so that the next GetCommandLine builds it again from /proc.
void KxReiniciaLiniaOrdres()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_linia_feta = false;
    g_linia.clear();
}

// ================= child processes =================

extern char **environ;

namespace
{
// A child started by this process. Its end can be collected from the system only once, so acabat_
// and codi_ remember it for later questions.
class Proces : public KxObjecteEsperable
{
  public:
    explicit Proces(pid_t pid) : pid_(pid) {}
    pid_t Pid() const { return pid_; }
    // Collects the child's end when it has come (or waits for it).
    void Recull(bool bloqueja)
    {
        // Once collected, the pid may be given to another process, so it must not be waited for
        // again.
        if (acabat_) return;
        int st;
        pid_t r;
        do
            r = waitpid(pid_, &st, bloqueja ? 0 : WNOHANG);
        while (r < 0 && errno == EINTR);
        // With WNOHANG, waitpid gives 0 while the child still runs; neither branch is taken then
        // and the state stays as it was.
        if (r == pid_)
        {
            acabat_ = true;
            if (WIFEXITED(st))
                codi_ = static_cast<DWORD>(WEXITSTATUS(st));
            else if (WIFSIGNALED(st))
                codi_ = static_cast<DWORD>(128 + WTERMSIG(st));
        }
        else if (r < 0)
            acabat_ = true; // nothing left to wait for
    }
    DWORD Espera(DWORD ms) override
    {
        if (ms == INFINITE)
        {
            Recull(true);
            return WAIT_OBJECT_0;
        }
        // A timed wait looks, then sleeps at most 5 ms or what is left of the time. The look comes
        // before the clock, so a wait of 0 ms still notices a child that has ended.
        auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;)
        {
            Recull(false);
            if (acabat_) return WAIT_OBJECT_0;
            auto ara = std::chrono::steady_clock::now();
            if (ara >= limit) return WAIT_TIMEOUT;
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(limit - ara, std::chrono::milliseconds(5)));
        }
    }
    bool Acabat()
    {
        Recull(false);
        return acabat_;
    }
    DWORD Codi() const { return codi_; }
    // Kills the child and waits for its end. The code is set after collecting, because Recull
    // would leave 137 there for SIGKILL. The caller must first make sure that the child has not
    // been collected, as TerminateProcess does through Acabat.
    void Acaba(DWORD codi)
    {
        kill(pid_, SIGKILL);
        Recull(true);
        codi_ = codi;
    }
    bool Tanca() override
    {
        Recull(false); // a child still running goes on; its end is collected if it has come
        return true;
    }

  private:
    pid_t pid_;
    bool acabat_ = false;
    // Reported until the child's end is collected.
    DWORD codi_ = STILL_ACTIVE;
};

// Holds no state; it lets CreateProcess fill hThread with a handle that can be closed. It is not a
// waitable object.
class FilPrincipal : public KxObjecteHandle
{
};

// Whether the process runs: it exists and has not ended (an ended process that its parent has
// not collected yet is no longer running).
bool ProcesEnMarxa(pid_t pid)
{
    // Zero and negative numbers would make kill address process groups or many processes instead
    // of one.
    if (pid <= 0) return false;
    int r;
    do
        r = kill(pid, 0);
    while (r != 0 && errno == EINTR);
    // EPERM means that the process exists but belongs to someone else, so it counts as running.
    if (r != 0 && errno != EPERM) return false;
    char cami[64];
    snprintf(cami, sizeof cami, "/proc/%d/stat", static_cast<int>(pid));
    FILE *f = fopen(cami, "re");
    // Without a readable entry in /proc, the answer of kill stands.
    if (!f) return true;
    char linia[512] = "";
    const bool llegit = fgets(linia, sizeof linia, f) != nullptr;
    fclose(f);
    // "pid (name) state ...": the name may hold blanks and parentheses, the state follows the last ')'.
    const char *tancament = llegit ? strrchr(linia, ')') : nullptr;
    // Z is an ended process not yet collected and X a dead one; kill still succeeds on the first.
    return !(tancament && tancament[1] == ' ' && (tancament[2] == 'Z' || tancament[2] == 'X'));
}

// A process opened by its identification, not started by this one.
class ProcesObert : public KxObjecteEsperable
{
  public:
    // Such a process may not be a child, so waitpid is of no use: its end is noticed by asking
    // every 5 ms whether it still runs.
    explicit ProcesObert(pid_t pid) : pid_(pid) {}
    bool EnMarxa() const { return ProcesEnMarxa(pid_); }
    DWORD Espera(DWORD ms) override
    {
        auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
        for (;;)
        {
            if (!EnMarxa()) return WAIT_OBJECT_0;
            if (ms != INFINITE && std::chrono::steady_clock::now() >= limit) return WAIT_TIMEOUT;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

  private:
    pid_t pid_;
};

// An event's state, shared by the handles of this process that name it.
struct EstatEsdeveniment
{
    // Atomic because waiting threads poll it without taking the mutex.
    std::atomic<bool> senyal{false};
    bool manual = false;
    int socol = -1; // holds the name for the other processes
    std::string nom;
    ~EstatEsdeveniment()
    {
        // Closing the socket frees the name in the abstract namespace, where no file is left to
        // remove.
        if (socol >= 0) close(socol);
    }
};

std::mutex g_mutex_esdeveniments;
// Weak references: the map finds a state by name but does not keep it alive. The handles own it,
// and an expired entry is replaced by the next CreateEvent of that name.
std::map<std::string, std::weak_ptr<EstatEsdeveniment>> g_esdeveniments;

class Esdeveniment : public KxObjecteEsperable
{
  public:
    explicit Esdeveniment(std::shared_ptr<EstatEsdeveniment> e) : e_(std::move(e)) {}
    DWORD Espera(DWORD ms) override
    {
        auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
        for (;;)
        {
            bool esperat = true;
            // A manual event is only read, so it releases every waiter until it is reset. An
            // automatic one is taken by an atomic exchange, so that one signal releases one
            // waiter. The variable esperat is set anew on each turn because a failed exchange
            // overwrites it.
            if (e_->manual ? e_->senyal.load() : e_->senyal.compare_exchange_strong(esperat, false))
                return WAIT_OBJECT_0;
            if (ms != INFINITE && std::chrono::steady_clock::now() >= limit) return WAIT_TIMEOUT;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    EstatEsdeveniment &Estat() { return *e_; }

  private:
    std::shared_ptr<EstatEsdeveniment> e_;
};

std::string Utf8(const std::string &ansi)
{
    return KxAnsiAUtf8(ansi);
}

bool EsFitxerExecutable(const std::string &posix)
{
    struct stat st;
    // Folders usually carry the execute permission too, hence the test for a regular file.
    return stat(posix.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(posix.c_str(), X_OK) == 0;
}

bool TeCarpeta(const std::string &nom)
{
    // A colon counts as well, so that "C:prog" is mapped as a path and not looked for along PATH.
    return nom.find_first_of("\\/:") != std::string::npos;
}

// The POSIX path of a program; a name without a folder is looked for beside this program, in the
// current folder and along PATH.
bool ResolPrograma(const std::string &programa, bool cerca, std::string &posix)
{
    if (programa.empty()) return false;
    // Success here means that the name could be mapped, not that the file exists; callers check
    // with stat.
    if (!cerca || TeCarpeta(programa)) return KxRutaAPosix(programa.c_str(), posix);
    std::vector<std::string> carpetes;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0)
    {
        // readlink does not end the text with a NUL, and the size passed to it left room for one.
        exe[n] = '\0';
        std::string e(exe);
        carpetes.push_back(e.substr(0, e.find_last_of('/')));
    }
    std::string actual;
    if (KxRutaAPosix(".", actual)) carpetes.push_back(actual);
    if (const char *path = getenv("PATH"))
    {
        std::string p(path);
        size_t ini = 0;
        while (ini <= p.size())
        {
            size_t fi = p.find(':', ini);
            if (fi == std::string::npos) fi = p.size();
            if (fi > ini) carpetes.push_back(p.substr(ini, fi - ini));
            ini = fi + 1;
        }
    }
    std::string nom = Utf8(programa);
    std::string sense_exe = nom;
    // For "eina.exe" each folder is tried with "eina.exe" and then with "eina". A name that is
    // just ".exe" is not shortened, since nothing would be left.
    if (sense_exe.size() > 4 && KxIgualsSenseCas1252(sense_exe.substr(sense_exe.size() - 4), ".exe"))
        sense_exe.resize(sense_exe.size() - 4);
    for (const std::string &c : carpetes)
        for (const std::string &candidat : {c + "/" + nom, c + "/" + sense_exe})
            if (EsFitxerExecutable(candidat))
            {
                posix = candidat;
                return true;
            }
    // Nothing found: the name is mapped as a plain path, and the caller's stat decides.
    return KxRutaAPosix(programa.c_str(), posix);
}

// Starts the program; 0 or the POSIX error.
int Llanca(const std::string &programa, bool cerca, const std::vector<std::string> &arguments,
           const char *carpeta, pid_t &pid)
{
    std::string posix;
    if (!ResolPrograma(programa, cerca, posix)) return ENOENT;
    struct stat st;
    // Checked before the spawn so that a missing file gives ENOENT, and a folder or other
    // non-regular file EACCES.
    if (stat(posix.c_str(), &st) != 0) return ENOENT;
    if (!S_ISREG(st.st_mode)) return EACCES;
    std::vector<std::string> args;
    for (const std::string &a : arguments)
        args.push_back(Utf8(a));
    // A program expects at least its own name in argv[0].
    if (args.empty()) args.push_back(Utf8(programa));
    std::vector<char *> argv;
    // Pointers are taken only once args is complete; adding to it later could move the strings and
    // leave argv pointing at freed memory.
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    std::string carpeta_posix;
    if (carpeta && *carpeta)
    {
        if (!KxRutaAPosix(carpeta, carpeta_posix))
        {
            posix_spawn_file_actions_destroy(&accions);
            return ENOENT;
        }
        // The folder changes in the child only, before the program starts; this process stays
        // where it is.
        posix_spawn_file_actions_addchdir_np(&accions, carpeta_posix.c_str());
    }
    // posix_spawn returns the error number instead of leaving it in errno, so it can be passed on
    // as it is.
    int r = posix_spawn(&pid, posix.c_str(), &accions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&accions);
    return r;
}

// Names the errors of starting a program that callers tell apart and leaves the rest to the
// general table.
DWORD ErrorWindows(int error_posix)
{
    switch (error_posix)
    {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    case EACCES:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return KxErrorWindowsDeErrno(error_posix);
    }
}

// %VAR% replaced by the environment, as for REG_EXPAND_SZ commands.
std::string ExpandeixEntorn(const std::string &s)
{
    std::string r;
    for (size_t i = 0; i < s.size();)
    {
        size_t fi;
        // A name that begins with a digit or '*' is left alone, so that the "%1" and "%*" of a
        // command survive for SubstitueixOrdre; without this, "%1 %" could be read as a variable.
        if (s[i] == '%' && (fi = s.find('%', i + 1)) != std::string::npos && fi > i + 1 &&
            !isdigit(static_cast<unsigned char>(s[i + 1])) && s[i + 1] != '*')
        {
            std::string nom = s.substr(i + 1, fi - i - 1);
            if (const char *v = getenv(nom.c_str()))
            {
                r += KxUtf8AAnsi(v);
                i = fi + 1;
                continue;
            }
        }
        // For an unknown variable only the '%' is copied and the scan goes on behind it, so the
        // closing '%' can still open the next one: if a is not set, "%a%HOME%" gives "%a" and the
        // value of HOME.
        r += s[i++];
    }
    return r;
}

// Reads the default value of a key below HKEY_CLASSES_ROOT. On failure it returns the registry's
// error and leaves valor and tipus untouched.
LONG DefecteClasses(const std::string &clau, std::string &valor, DWORD *tipus = nullptr)
{
    HKEY k;
    LONG r = RegOpenKeyEx(HKEY_CLASSES_ROOT, clau.c_str(), 0, KEY_READ, &k);
    if (r != ERROR_SUCCESS) return r;
    DWORD t = 0, n = 0;
    r = RegQueryValueEx(k, "", nullptr, &t, nullptr, &n);
    // The size is asked first, and the extra zero byte ends the text even when the stored value
    // has no terminator.
    std::vector<BYTE> buf(n + 1, 0);
    if (r == ERROR_SUCCESS) r = RegQueryValueEx(k, "", nullptr, &t, buf.data(), &n);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS) return r;
    valor = reinterpret_cast<const char *>(buf.data());
    if (tipus) *tipus = t;
    return ERROR_SUCCESS;
}

std::string Extensio(const std::string &fitxer)
{
    size_t barra = fitxer.find_last_of("\\/");
    size_t punt = fitxer.find_last_of('.');
    // A dot before the last separator belongs to a folder: "a.b\c" has no extension. Otherwise the
    // result keeps its dot, as the names of the class keys do.
    if (punt == std::string::npos || (barra != std::string::npos && punt < barra)) return std::string();
    return fitxer.substr(punt);
}

// The document's command: "%1" and "%L" the document, "%*" the parameters; without a "%1" the
// document is added at the end.
std::string SubstitueixOrdre(const std::string &ordre, const std::string &document,
                             const std::string &parametres)
{
    std::string r;
    bool posat = false;
    // The document goes in without added quotes, so a command such as view "%1" must bring its
    // own. "%2" to "%9" are dropped, and another '%' is copied as it is.
    for (size_t i = 0; i < ordre.size(); ++i)
    {
        if (ordre[i] == '%' && i + 1 < ordre.size())
        {
            char c = ordre[i + 1];
            if (c == '1' || c == 'L' || c == 'l' || c == '0')
            {
                r += document;
                posat = true;
                ++i;
                continue;
            }
            if (c == '*')
            {
                r += parametres;
                ++i;
                continue;
            }
            if (c >= '2' && c <= '9')
            {
                ++i;
                continue;
            }
        }
        r += ordre[i];
    }
    // Quoted here, since the command gave no place with quotes: edit with C:\a b.txt becomes edit
    // "C:\a b.txt".
    if (!posat) r += " " + KxCometesArgumentWindows(document);
    return r;
}
} // namespace

BOOL CreateProcess(LPCSTR application, LPSTR command_line, const struct _SECURITY_ATTRIBUTES *,
                   const struct _SECURITY_ATTRIBUTES *, BOOL, DWORD, void *, LPCSTR current_directory,
                   LPSTARTUPINFO, LPPROCESS_INFORMATION information)
{
    // The line is split even when application is given, because its first word is still the
    // argv[0] that the child receives.
    std::vector<std::string> args = KxSeparaLiniaOrdresWindows(command_line ? command_line : "");
    std::string programa =
        application && *application ? application : (args.empty() ? std::string() : args[0]);
    if (programa.empty())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pid_t pid;
    int r = Llanca(programa, !application, args, current_directory, pid);
    if (r != 0)
    {
        SetLastError(ErrorWindows(r));
        return FALSE;
    }
    HANDLE proces = KxRegistraHandle(new Proces(pid));
    HANDLE fil = KxRegistraHandle(new FilPrincipal);
    if (information)
    {
        information->hProcess = proces;
        information->hThread = fil;
        information->dwProcessId = static_cast<DWORD>(pid);
        // On Linux the main thread of a process has the same number as the process.
        information->dwThreadId = static_cast<DWORD>(pid);
    }
    else
    {
        // The caller wants no handles, so both are released at once; the child runs on.
        CloseHandle(proces);
        CloseHandle(fil);
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD ms)
{
    // Processes and events share this base, so each type brings its own way of waiting.
    auto *o = KxObjecteDeHandleTipus<KxObjecteEsperable>(object);
    if (!o)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return o->Espera(ms);
}

BOOL GetExitCodeProcess(HANDLE process, DWORD *code)
{
    // A process opened by its number gives no exit status to a process that is not its parent, so
    // its end is reported as 0.
    if (auto *o = KxObjecteDeHandleTipus<ProcesObert>(process); o && code)
    {
        *code = o->EnMarxa() ? STILL_ACTIVE : 0;
        return TRUE;
    }
    auto *p = KxObjecteDeHandleTipus<Proces>(process);
    if (!p || !code)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *code = p->Acabat() ? p->Codi() : STILL_ACTIVE;
    return TRUE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD process_id)
{
    const pid_t pid = static_cast<pid_t>(process_id);
    // The upper bound keeps the number within a positive pid_t; a larger one would turn negative
    // in the conversion.
    if (process_id == 0 || process_id > 0x7FFFFFFFu || !ProcesEnMarxa(pid))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // ProcesEnMarxa counts a process of another user as running; here it is told apart and
    // refused.
    if (kill(pid, 0) != 0 && errno == EPERM)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return KxRegistraHandle(new ProcesObert(pid));
}

BOOL TerminateProcess(HANDLE process, UINT code)
{
    auto *p = KxObjecteDeHandleTipus<Proces>(process);
    if (!p)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // This also collects a child that has just ended, so that the kill cannot reach another
    // process that was given the same number.
    if (p->Acabat())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    p->Acaba(code);
    return TRUE;
}

void ExitProcess(UINT code)
{
    // std::exit runs the atexit handlers and the destructors of static objects before the process
    // ends.
    std::exit(static_cast<int>(code));
}

DWORD WaitForInputIdle(HANDLE process, DWORD)
{
    if (!KxObjecteDeHandleTipus<Proces>(process)) SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

HANDLE CreateEvent(const struct _SECURITY_ATTRIBUTES *, BOOL manual_reset, BOOL initial_state, LPCSTR name)
{
    std::shared_ptr<EstatEsdeveniment> e;
    bool existia = false;
    if (name && *name)
    {
        // Held from the lookup to the insertion, so that two threads creating the same name share
        // one state.
        std::lock_guard<std::mutex> lock(g_mutex_esdeveniments);
        auto it = g_esdeveniments.find(name);
        if (it != g_esdeveniments.end()) e = it->second.lock();
        if (e)
            existia = true;
        else
        {
            e = std::make_shared<EstatEsdeveniment>();
            e->nom = name;
            // The name lives in the abstract socket namespace while a handle holds it: it goes
            // away with the last handle, or with the process, as a kernel object's name does.
            int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // SOCK_CLOEXEC keeps the socket out of the programs started from here, which would
            // otherwise hold the name after this process let it go.
            if (s >= 0)
            {
                sockaddr_un adr{};
                adr.sun_family = AF_UNIX;
                std::string clau = "keraxon.event." + std::to_string(getuid()) + "." + name;
                size_t n = std::min(clau.size(), sizeof adr.sun_path - 1);
                // The byte at sun_path[0] stays zero, which marks an abstract name. Such a name is
                // as long as the length given to bind, so that length counts the zero byte and the
                // n bytes of the key and nothing more.
                memcpy(adr.sun_path + 1, clau.data(), n);
                if (bind(s, reinterpret_cast<sockaddr *>(&adr),
                         static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n)) == 0)
                    e->socol = s;
                else
                {
                    // errno is read before close, which could change it. An address in use means
                    // that the name is already held elsewhere.
                    existia = errno == EADDRINUSE;
                    close(s);
                }
            }
            g_esdeveniments[name] = e;
        }
    }
    else
        e = std::make_shared<EstatEsdeveniment>();
    // An event that already existed keeps its kind and its signal; the arguments given for them
    // are ignored.
    if (!existia)
    {
        e->manual = manual_reset != 0;
        e->senyal = initial_state != 0;
    }
    HANDLE h = KxRegistraHandle(new Esdeveniment(e));
    // Set last and also on success, since callers learn from this value whether the event was new.
    SetLastError(existia ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL SetEvent(HANDLE event)
{
    auto *e = KxObjecteDeHandleTipus<Esdeveniment>(event);
    if (!e)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Setting a signalled event again adds nothing: signals are not counted. Waiters notice it at
    // their next look, about 2 ms later at most.
    e->Estat().senyal = true;
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    auto *e = KxObjecteDeHandleTipus<Esdeveniment>(event);
    if (!e)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e->Estat().senyal = false;
    return TRUE;
}

void Sleep(DWORD ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

BOOL ShellExecuteEx(LPSHELLEXECUTEINFO info)
{
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFO) || !info->lpFile || !*info->lpFile)
    {
        if (info) info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(SE_ERR_FNF));
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Cleared first, so that a failure leaves no old handle in the structure.
    info->hProcess = nullptr;
    // Reports a failure in both places a caller may look, hInstApp and the last error, and gives
    // the FALSE to return.
    auto falla = [&](int codi_shell, DWORD error)
    {
        info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(codi_shell));
        SetLastError(error);
        return FALSE;
    };
    std::string fitxer = info->lpFile;
    // A quoted file name stands for the name within the quotes.
    if (fitxer.size() >= 2 && fitxer.front() == '"' && fitxer.back() == '"')
        fitxer = fitxer.substr(1, fitxer.size() - 2);
    std::string parametres = info->lpParameters ? info->lpParameters : "";
    std::string posix;
    struct stat st;
    if (!ResolPrograma(fitxer, true, posix) || stat(posix.c_str(), &st) != 0)
        return falla(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
    std::string ext = Extensio(fitxer);
    bool programa = false;
    for (const char *e : {".exe", ".com", ".bat", ".cmd", ".pif"})
        if (KxIgualsSenseCas1252(ext, e)) programa = true;
    // Programs here usually have no extension, so a file without one counts as a program when it
    // can be run.
    if (ext.empty() && EsFitxerExecutable(posix)) programa = true;
    std::string nom_programa;
    std::vector<std::string> args;
    if (programa)
    {
        nom_programa = KxRutaAWindows(posix);
        args = KxSeparaLiniaOrdresWindows(parametres);
        // The parameters do not include the program's name, which must come first as argv[0].
        args.insert(args.begin(), nom_programa);
    }
    else
    {
        std::string classe;
        if (ext.empty() || DefecteClasses(ext, classe) != ERROR_SUCCESS)
            return falla(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
        // An extension whose key names no class can hold the commands itself, so its own key
        // serves as the class.
        if (classe.empty()) classe = ext;
        std::string verb = info->lpVerb && *info->lpVerb ? info->lpVerb : std::string();
        // Without a verb from the caller, the default value of the "shell" key names it, and
        // "open" is the last resort.
        if (verb.empty() && (DefecteClasses(classe + "\\shell", verb) != ERROR_SUCCESS || verb.empty()))
            verb = "open";
        std::string ordre;
        DWORD tipus = REG_SZ;
        if (DefecteClasses(classe + "\\shell\\" + verb + "\\command", ordre, &tipus) != ERROR_SUCCESS ||
            ordre.empty())
            return falla(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
        // Expanded before the document goes in, so that a '%' in the document's name is not taken
        // for a variable.
        if (tipus == REG_EXPAND_SZ) ordre = ExpandeixEntorn(ordre);
        std::string document;
        // The full path is needed because the program may start in lpDirectory, where a relative
        // name would lead to another place.
        if (!KxCamiComplet(fitxer.c_str(), document)) document = fitxer;
        args = KxSeparaLiniaOrdresWindows(SubstitueixOrdre(ordre, document, parametres));
        if (args.empty()) return falla(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
        nom_programa = args[0];
    }
    pid_t pid;
    int r = Llanca(nom_programa, true, args, info->lpDirectory, pid);
    if (r != 0)
    {
        int codi = r == ENOENT ? SE_ERR_FNF : r == ENOMEM ? SE_ERR_OOM : SE_ERR_ACCESSDENIED;
        return falla(codi, ErrorWindows(r));
    }
    HANDLE h = KxRegistraHandle(new Proces(pid));
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS)
        info->hProcess = h;
    else
        CloseHandle(h);
    // Windows callers take an hInstApp above 32 as success.
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(42));
    return TRUE;
}

// Waits for the program and returns its exit code, or with _P_NOWAIT returns its pid, which is a
// number and not a handle. On failure it returns -1 with errno set. The program is mapped as a
// path and not looked for along PATH.
intptr_t KxSpawnLiniaOrdres(int mode, const char *program, const char *command_line, int *error_runtime)
{
    auto error = [&](int e)
    {
        if (error_runtime) *error_runtime = KxNumeroErrorRuntime(e);
        errno = e;
        return static_cast<intptr_t>(-1);
    };
    if (!program || !*program || (mode != _P_WAIT && mode != _P_NOWAIT)) return error(EINVAL);
    std::vector<std::string> args = KxSeparaLiniaOrdresWindows(command_line ? command_line : "");
    pid_t pid;
    int r = Llanca(program, false, args, nullptr, pid);
    if (r == EACCES)
    {
        // A file that is there but cannot be run is not a program, as Windows says.
        std::string posix;
        struct stat st;
        if (KxRutaAPosix(program, posix) && stat(posix.c_str(), &st) == 0 && S_ISREG(st.st_mode)) r = ENOEXEC;
    }
    if (r != 0) return error(r);
    if (error_runtime) *error_runtime = 0;
    if (mode == _P_NOWAIT) return static_cast<intptr_t>(pid);
    // A local object, never registered as a handle, is enough to collect the child's end.
    Proces p(pid);
    p.Espera(INFINITE);
    return static_cast<intptr_t>(p.Codi());
}

void KxReiniciaProcessos()
{
    std::lock_guard<std::mutex> lock(g_mutex_esdeveniments);
    // Forgets the names only; a state that open handles share lives on until they are closed.
    g_esdeveniments.clear();
}

DWORD GetEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size)
{
    const char *v = name ? getenv(name) : nullptr;
    if (!v)
    {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    const std::string valor = KxUtf8AAnsi(v);
    // When the buffer is missing or too small, the result counts the final NUL; on success it does
    // not. For "abc" a size of 3 gives 4 and writes nothing, while a size of 4 copies the value
    // and gives 3.
    if (!buffer || valor.size() + 1 > size) return static_cast<DWORD>(valor.size() + 1);
    memcpy(buffer, valor.c_str(), valor.size() + 1);
    return static_cast<DWORD>(valor.size());
}
