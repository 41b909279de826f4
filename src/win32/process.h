// Processes: the program's command line, child programs started with posix_spawn and an
// argument vector (never through a shell), waiting for them, ending them, and the shell's
// "open this document" through the registry's associations.
#pragma once

#include "win32/handles.h"
#include "win32/registry.h"
#include "win32/types.h"
#include "win32/windows.h"

#include <string>
#include <vector>

// ---- the command line ----

// Records the program's arguments (from main) and builds the Windows command line from them:
// arguments in UTF-8 become Windows-1252; an argument with blanks or quotes, or an empty one, is
// quoted as Windows does it; the value of a "/DT=" switch that is a POSIX path ("/DT=/home/x")
// becomes its Windows form ("Z:\home\x"), since a single '/' would end it for the switch parser;
// so does the program itself (argument 0) given by its POSIX path.
void KxFixaArguments(int argc, char **argv);
// The command line of the process; built from /proc/self/cmdline when KxFixaArguments was not
// called.
LPSTR GetCommandLine();
// Quotes one argument for a Windows command line (nothing to do for plain words).
std::string KxCometesArgumentWindows(const std::string &argument);
// Splits a Windows command line into its arguments as the C runtime of Windows does
// (quotes, backslashes before quotes).
std::vector<std::string> KxSeparaLiniaOrdresWindows(const std::string &linia);
// Forgets the recorded command line (tests).
void KxReiniciaLiniaOrdres();

// ---- child processes ----

struct _SECURITY_ATTRIBUTES;

typedef struct _STARTUPINFOA
{
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE *lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFO, STARTUPINFOA, *LPSTARTUPINFO;

typedef struct _PROCESS_INFORMATION
{
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

typedef struct _SHELLEXECUTEINFOA
{
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCSTR lpVerb;
    LPCSTR lpFile;
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void *lpIDList;
    LPCSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
} SHELLEXECUTEINFO, SHELLEXECUTEINFOA, *LPSHELLEXECUTEINFO;

#define STARTF_USESHOWWINDOW 0x00000001u
#define CREATE_NEW_CONSOLE 0x00000010u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 0x00000103u
#define SYNCHRONIZE 0x00100000u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31
#ifndef ERROR_NO_ASSOCIATION
#define ERROR_NO_ASSOCIATION 1155L
#endif
#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif

// Kernel objects that can be waited for (processes, events); other units' objects may derive
// from it too.
class KxObjecteEsperable : public KxObjecteHandle
{
  public:
    // WAIT_OBJECT_0 when signalled within `ms` (INFINITE: no limit), else WAIT_TIMEOUT.
    virtual DWORD Espera(DWORD ms) = 0;
};

// Starts the program (or the first word of the command line when `application` is null) with the
// arguments of the command line split as the C runtime of Windows splits them. A program named
// without a folder is looked for beside this program, in the current folder and along PATH.
// Texts are Windows-1252 and go to the child in UTF-8; paths are Windows paths.
BOOL CreateProcess(LPCSTR application, LPSTR command_line,
                   const struct _SECURITY_ATTRIBUTES *process_security,
                   const struct _SECURITY_ATTRIBUTES *thread_security, BOOL inherit, DWORD flags,
                   void *environment, LPCSTR current_directory, LPSTARTUPINFO startup,
                   LPPROCESS_INFORMATION information);
DWORD WaitForSingleObject(HANDLE object, DWORD ms);
// The exit code, or STILL_ACTIVE while the process runs. A process ended by a signal other
// than TerminateProcess reports 128 plus the signal's number.
BOOL GetExitCodeProcess(HANDLE process, DWORD *code);
// A handle to a running process of this computer, child or not, by its identification: null
// with ERROR_INVALID_PARAMETER when no such process runs, with ERROR_ACCESS_DENIED when it is
// another user's. GetExitCodeProcess tells STILL_ACTIVE while it runs, and 0 once it has
// ended when it is not a child of this process (its code is not ours to know); waiting works.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD process_id);
BOOL TerminateProcess(HANDLE process, UINT code);
// Ends this process with the code, after the C runtime's buffered files are written out.
[[noreturn]] void ExitProcess(UINT code);
// Processes here share no message queue with this one: WAIT_FAILED, as Windows answers for a
// process without one.
DWORD WaitForInputIdle(HANDLE process, DWORD ms);
// Events. A named event is known to every process of the user while a handle to it is open
// (CreateEvent then sets ERROR_ALREADY_EXISTS); signalling works within the process.
HANDLE CreateEvent(const struct _SECURITY_ATTRIBUTES *security, BOOL manual_reset, BOOL initial_state,
                   LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
void Sleep(DWORD ms);
// Opens a file as the shell does: a program is started with the parameters; a document with the
// command of its class's verb (lpVerb, else the class's default verb, else "open") under
// HKEY_CLASSES_ROOT, "%1" standing for the document and "%*" for the parameters. On failure
// hInstApp holds an SE_ERR_ code.
BOOL ShellExecuteEx(LPSHELLEXECUTEINFO info);

// The C runtime's spawn of a program with a whole command line as its one argument (the child
// gets the line split into its arguments). Mode 0 waits and gives the exit status, mode 1 gives
// the process's identification. On failure -1, with `error_runtime` (when given) holding the
// runtime's error number (win32/errors.h: KX_RTL_ENOENT, KX_RTL_ENOMEM, KX_RTL_EINVAL,
// KX_RTL_E2BIG, KX_RTL_ENOEXEC...).
#define _P_WAIT 0
#define _P_NOWAIT 1
intptr_t KxSpawnLiniaOrdres(int mode, const char *program, const char *command_line, int *error_runtime);
// A variable of the process's environment as Windows-1252 text (the environment holds UTF-8):
// its length when it fits `mida` bytes with its terminator, else the size that would hold it
// (terminator included), the buffer then left alone; 0, with ERROR_ENVVAR_NOT_FOUND, when the
// variable is not set.
#ifndef ERROR_ENVVAR_NOT_FOUND
#define ERROR_ENVVAR_NOT_FOUND 203L
#endif
DWORD GetEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size);

// Forgets the named events of this process (tests).
void KxReiniciaProcessos();
