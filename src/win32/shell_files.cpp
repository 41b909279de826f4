/*
 * Deletes and copies files as the shell does, records change notifications and tests names against
 * masks. SHFileOperation sends a copy to CopiaUnFitxerShell. A deletion takes two passes: the
 * first expands each name of the list into elements, the second, after the question to the user,
 * gives each element to APaperera or, when that declines, to EsborraPosix. Notifications gather in
 * one list, read and written under g_mutex, until KxBuidaNotificacionsShell empties it.
 * PathMatchSpec splits its masks and leaves each to CoincideixMascara.
 */
#include "win32/shell_files.h"

#include "win32/codepages.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/find.h"
#include "win32/library_loading.h"
#include "win32/paths.h"
#include "win32/system_info.h"
#include "win32/time.h"
#include "win32/ui.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::mutex g_mutex;
std::vector<KX_NOTIFICACIO_SHELL> g_notificacions;

// Deletes a POSIX path without following links: a folder with its content.
DWORD EsborraPosix(const std::string &posix)
{
    // lstat describes a link itself, so a link to a folder fails S_ISDIR below and is unlinked.
    // With stat the recursion would empty the folder it points to.
    struct stat st;
    if (lstat(posix.c_str(), &st) != 0) return KxErrorWindowsDeErrno(errno);
    if (KxFitxerBloquejat(posix)) return ERROR_SHARING_VIOLATION;
    if (!S_ISDIR(st.st_mode))
    {
        if (unlink(posix.c_str()) != 0) return KxErrorWindowsDeErrno(errno);
        return ERROR_SUCCESS;
    }
    if (KxEsArrelPosix(posix)) return ERROR_ACCESS_DENIED;
    // The names are gathered and the directory closed before anything in it is removed, so readdir
    // never runs over a folder that is changing and a deep tree does not hold one open handle per
    // level.
    std::vector<std::string> noms;
    {
        std::unique_ptr<DIR, int (*)(DIR *)> d(opendir(posix.c_str()), closedir);
        if (!d) return KxErrorWindowsDeErrno(errno);
        while (struct dirent *e = readdir(d.get()))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) noms.push_back(e->d_name);
    }
    for (const std::string &n : noms)
    {
        DWORD r = EsborraPosix(posix + "/" + n);
        if (r != ERROR_SUCCESS) return r;
    }
    if (rmdir(posix.c_str()) != 0) return KxErrorWindowsDeErrno(errno);
    return ERROR_SUCCESS;
}

// Moves the item into the recycle bin of its drive; false when it has none or the move fails.
bool APaperera(const std::string &complet, const std::string &posix)
{
    // Needs a full drive path such as "C:\a.txt"; a UNC name has '\' in second place and is turned
    // away. On false the caller deletes the item instead.
    if (complet.size() < 3 || complet[1] != ':') return false;
    char lletra = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(complet[0])));
    if (lletra == 'Z') return false;
    std::string arrel = KxCarpetaUnitat(lletra);
    if (arrel.empty() || arrel == "/") return false;
    std::string paperera = arrel + "/$Recycle.Bin";
    if (posix.compare(0, paperera.size(), paperera) == 0) return false;
    mkdir(paperera.c_str(), 0700);
    static unsigned comptador = 0;
    // Each item gets a folder of its own, so two files of the same name do not collide in the bin.
    // Time 1700000000, process 42 and counter 1 give "1700000000-42-1", and "a.txt" keeps its name
    // inside it.
    std::string lloc = paperera + "/" + std::to_string(static_cast<long long>(KxTempsActual())) + "-" +
                       std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++comptador);
    if (mkdir(lloc.c_str(), 0700) != 0) return false;
    size_t b = posix.find_last_of('/');
    if (rename(posix.c_str(), (lloc + "/" + posix.substr(b + 1)).c_str()) != 0)
    {
        rmdir(lloc.c_str());
        return false;
    }
    return true;
}

// Tests one mask, which ends at ';' or at the NUL. A '*' tries the rest of the mask at each
// remaining position, the end of the name included: for "a.txt" and "*.txt;*.doc" it fails at
// "a.txt", then succeeds at ".txt" and stops at the ';'.
bool CoincideixMascara(const char *nom, const char *m)
{
    while (*nom && *m && *m != ';')
    {
        if (*m == '*')
        {
            for (const char *n = nom;; ++n)
            {
                if (CoincideixMascara(n, m + 1)) return true;
                if (!*n) return false;
            }
        }
        if (*m != '?' && KxMajuscula1252(static_cast<unsigned char>(*m)) !=
                             KxMajuscula1252(static_cast<unsigned char>(*nom)))
            return false;
        ++nom;
        ++m;
    }
    if (*nom) return false;
    while (*m == '*')
        ++m;
    return !*m || *m == ';';
}

BOOL PathMatchSpecA(LPCSTR name, LPCSTR spec)
{
    return PathMatchSpec(name, spec);
}
} // namespace

// FO_COPY of one file onto one target name: the target is overwritten without a question and no
// progress is shown, as FOF_NOCONFIRMATION | FOF_SILENT ask; without them a box could be due, which
// this layer does not offer, so the request is refused.
static int CopiaUnFitxerShell(LPSHFILEOPSTRUCT op)
{
    const FILEOP_FLAGS cal = FOF_NOCONFIRMATION | FOF_SILENT;
    // The tests run left to right: the byte after the first NUL is read only once the name is
    // known not to be empty. It must be a second NUL, which limits the list to one name.
    if (!op->pTo || !*op->pFrom || !*op->pTo || (op->fFlags & cal) != cal ||
        op->pFrom[strlen(op->pFrom) + 1] != '\0' || op->pTo[strlen(op->pTo) + 1] != '\0')
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return ERROR_NOT_SUPPORTED;
    }
    if (CopyFile(op->pFrom, op->pTo, FALSE)) return 0;
    DWORD e = GetLastError();
    // A failure must not come back as 0, which means success, so a missing error code becomes
    // ERROR_WRITE_FAULT.
    return e ? static_cast<int>(e) : static_cast<int>(ERROR_WRITE_FAULT);
}

int SHFileOperation(LPSHFILEOPSTRUCT op)
{
    if (!op || !op->pFrom)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    op->fAnyOperationsAborted = FALSE;
    if (op->wFunc == FO_COPY) return CopiaUnFitxerShell(op);
    if (op->wFunc != FO_DELETE)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return ERROR_NOT_SUPPORTED;
    }
    // Every item first, so that nothing is deleted when one is missing.
    struct Element
    {
        std::string complet, posix;
        bool carpeta;
    };
    std::vector<Element> elements;
    for (const char *p = op->pFrom; *p; p += strlen(p) + 1)
    {
        std::string complet;
        if (!KxCamiComplet(p, complet))
        {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return ERROR_PATH_NOT_FOUND;
        }
        while (complet.size() > 3 && complet.back() == '\\')
            complet.pop_back();
        WIN32_FIND_DATA d;
        HANDLE h = FindFirstFile(complet.c_str(), &d);
        if (h == INVALID_HANDLE_VALUE)
        {
            DWORD e = GetLastError();
            return static_cast<int>(e);
        }
        std::string carpeta = complet.substr(0, complet.find_last_of('\\') + 1);
        do
        {
            // A mask such as "C:\dir\*" may find these two as well, and deleting ".." would take
            // the parent folder. The continue still goes through FindNextFile.
            if (!strcmp(d.cFileName, ".") || !strcmp(d.cFileName, "..")) continue;
            Element el;
            el.complet = carpeta + d.cFileName;
            el.carpeta = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                         !(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
            if (!KxRutaAPosix(el.complet.c_str(), el.posix))
            {
                FindClose(h);
                SetLastError(ERROR_PATH_NOT_FOUND);
                return ERROR_PATH_NOT_FOUND;
            }
            elements.push_back(el);
        } while (FindNextFile(h, &d));
        FindClose(h);
    }
    if (elements.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return ERROR_FILE_NOT_FOUND;
    }
    bool paperera = op->fFlags & FOF_ALLOWUNDO;
    if (!(op->fFlags & FOF_NOCONFIRMATION))
    {
        std::string text, titol;
        const char *accio = paperera ? "move" : "permanently delete";
        const char *desti = paperera ? " to the Recycle Bin" : "";
        if (elements.size() == 1)
        {
            const char *que = elements[0].carpeta ? "folder" : "file";
            text = std::string("Are you sure you want to ") + accio + " this " + que + desti + "?";
            titol = elements[0].carpeta ? "Delete Folder" : "Delete File";
        }
        else
        {
            text = std::string("Are you sure you want to ") + accio + " these " +
                   std::to_string(elements.size()) + " items" + desti + "?";
            titol = "Delete Multiple Items";
        }
        if (MessageBox(op->hwnd, text.c_str(), titol.c_str(), MB_YESNO | MB_ICONWARNING) != IDYES)
        {
            op->fAnyOperationsAborted = TRUE;
            return 0;
        }
    }
    for (const Element &el : elements)
    {
        // A locked item goes past the bin to EsborraPosix, which reports ERROR_SHARING_VIOLATION;
        // POSIX would let rename move it although it is in use.
        if (paperera && !KxFitxerBloquejat(el.posix) && APaperera(el.complet, el.posix)) continue;
        DWORD r = EsborraPosix(el.posix);
        if (r != ERROR_SUCCESS)
        {
            SetLastError(r);
            return static_cast<int>(r);
        }
    }
    return 0;
}

void SHChangeNotify(LONG event, UINT flags, const void *item1, const void *)
{
    KX_NOTIFICACIO_SHELL n;
    n.event = event;
    n.flags = flags;
    // The low byte tells what item1 points to: 0x1001 (SHCNF_PATHA with SHCNF_FLUSH) leaves 1, a
    // text. Item lists and DWORDs must not be read as text.
    UINT tipus = flags & SHCNF_TYPE;
    if (item1 && tipus != SHCNF_IDLIST && tipus != SHCNF_DWORD) n.element1 = static_cast<const char *>(item1);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_notificacions.push_back(n);
}

std::vector<KX_NOTIFICACIO_SHELL> KxNotificacionsShell()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_notificacions;
}

void KxBuidaNotificacionsShell()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_notificacions.clear();
}

BOOL PathMatchSpec(LPCSTR name, LPCSTR spec)
{
    if (!name || !spec) return FALSE;
    // As an ordinary mask "*.*" asks for a dot and would refuse "README". Only the whole spec is
    // treated so: in "*.txt;*.*" the dot is still required.
    if (!strcmp(spec, "*.*")) return TRUE;
    for (const char *m = spec; *m;)
    {
        while (*m == ' ')
            ++m;
        if (CoincideixMascara(name, m)) return TRUE;
        while (*m && *m != ';')
            ++m;
        if (*m == ';') ++m;
    }
    return FALSE;
}

void KxRegistraFuncionsShell()
{
    KxRegistraFuncioSistema("Shlwapi.dll", "PathMatchSpecA",
                            reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(PathMatchSpecA)));
}
