// Windows files, folders and attributes on a POSIX file system.
//
// Names are Windows paths (see win32/paths.h). Attributes: read-only is a file without the
// owner's write permission (a folder keeps it as a stored attribute); hidden is a name that
// begins with '.' or a stored attribute; system and archive are stored attributes. Stored
// attributes and a creation time that was set live in extended attributes of the file; where the
// file system has no extended attributes, setting them fails with ERROR_NOT_SUPPORTED (the
// creation time then is the file system's own, or the last-write time). Symbolic links are
// reported as reparse points and are never followed when deleting or moving. The layer enforces
// what Windows enforces and POSIX does not: a read-only file cannot be opened for writing,
// deleted or replaced, and a file opened with CreateFile without FILE_SHARE_DELETE cannot be
// deleted or moved while the handle is open (within this process).
#pragma once

#include "win32/errors.h"
#include "win32/time.h"
#include "win32/types.h"

#include <string>
#include <sys/stat.h>
#include <utime.h>

struct _SECURITY_ATTRIBUTES;
struct _OVERLAPPED;

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

// Files.
HANDLE CreateFile(LPCSTR name, DWORD access, DWORD share, const struct _SECURITY_ATTRIBUTES *security,
                  DWORD disposition, DWORD flags_attributes, HANDLE template_file);
BOOL ReadFile(HANDLE file, void *buffer, DWORD to_read, DWORD *read, struct _OVERLAPPED *overlapped);
BOOL WriteFile(HANDLE file, const void *buffer, DWORD to_write, DWORD *written,
               struct _OVERLAPPED *overlapped);
BOOL FlushFileBuffers(HANDLE file);
DWORD GetFileSize(HANDLE file, DWORD *size_high);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG *distance_high, DWORD method);
BOOL SetEndOfFile(HANDLE file);
// A null time, or a zero one when setting, is left out.
BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME last_access, LPFILETIME last_write);
BOOL SetFileTime(HANDLE file, const FILETIME *creation, const FILETIME *last_access,
                 const FILETIME *last_write);

// Attributes.
DWORD GetFileAttributes(LPCSTR name);
BOOL SetFileAttributes(LPCSTR name, DWORD attributes);
// SetFileAttributes on a regular file that this process has just created, by the POSIX path its
// name was resolved to (KxObreFitxerWindowsRuta): such a file is writable and holds no stored
// attributes, so only what the attributes change is done, and no name is resolved again.
BOOL KxAtributsFitxerNou(const std::string &posix, DWORD attributes);
// The same on a regular file that this process has just created and holds open at `fd` (the
// name it has is never looked at).
BOOL KxAtributsDescriptorNou(int fd, DWORD attributes);

// Whole files and folders.
BOOL DeleteFile(LPCSTR name);
// A plain file's deletion made ready while memory is at hand: its name resolved into `posix`, so
// that KxEsborraPreparat needs no memory. FALSE, with the last error, when it cannot be deleted.
BOOL KxPreparaEsborrat(LPCSTR name, std::string &posix);
BOOL KxEsborraPreparat(const std::string &posix);
// The POSIX path a name stands for, whether or not the file exists yet (FALSE, with the last
// error, when the name cannot be mapped): what a protected file is put back under, or deleted by
// KxEsborraPreparat whatever its attributes then.
BOOL KxPreparaRuta(LPCSTR name, std::string &posix);
// A rename between two paths made ready by KxPreparaRuta, needing no memory: a file kept beside
// a user's file is put back over it whatever the file now is (read-only or locked included, as
// the original it stands for was neither when it was set aside). FALSE with the last error.
BOOL KxReanomenaPreparat(const std::string &existing, const std::string &new_name);
BOOL CopyFile(LPCSTR existing, LPCSTR new_name, BOOL fail_if_exists);
// Windows runs a file by its name; here a copy of a program must carry the execute permission of
// its original, or it could not be started from where it was copied. Adds the source's execute
// bits to the target; FALSE when either cannot be reached.
BOOL KxCopiaPermisExecucio(LPCSTR origen, LPCSTR desti);
BOOL MoveFile(LPCSTR existing, LPCSTR new_name);
// Copies `existing` as CopyFile does (its last-write time and attributes kept) into a new file
// `nom` of the folder held by `carpeta_fd`, made exclusively and never through a link, and makes
// the copy durable. FALSE with the last error, and nothing of the copy left.
BOOL KxCopiaFitxerADescriptor(LPCSTR existing, int carpeta_fd, const char *nom);
// Moves `existing` as MoveFileEx does (a file another handle holds without sharing its deletion
// stays) to the entry `nom` of the folder held by `carpeta_fd` (on the same file system), never
// through a link. FALSE with the last error.
BOOL KxMouFitxerADescriptor(LPCSTR existing, int carpeta_fd, const char *nom);
// MOVEFILE_DELAY_UNTIL_REBOOT records the operation as Windows records it, in the registry value
// PendingFileRenameOperations (REG_MULTI_SZ) of the key
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager:
// "\??\" and the full source, then "" to delete it or "\??\" and the full destination
// ("!\??\" and the destination with MOVEFILE_REPLACE_EXISTING).
BOOL MoveFileEx(LPCSTR existing, LPCSTR new_name, DWORD flags);
BOOL CreateDirectory(LPCSTR name, const struct _SECURITY_ATTRIBUTES *security);
// Removes an empty folder, or a symbolic link to a folder (the link only). Drive roots and UNC
// shares are refused.
BOOL RemoveDirectory(LPCSTR name);

// Current folders, full paths and the temporary folder. Buffer results: the length copied
// without NUL, or the size needed with the NUL when the buffer is too small, or 0 on failure.
DWORD GetCurrentDirectory(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectory(LPCSTR name);
DWORD GetFullPathName(LPCSTR name, DWORD size, LPSTR buffer, LPSTR *file_part);
// A private folder of the user below $TMPDIR (else /tmp), "keraxon-<uid>", mode 0700, created
// when missing and refused when it is a link or belongs to someone else; ends with '\'.
DWORD GetTempPath(DWORD size, LPSTR buffer);
// The folder that GetTempPath gives (Windows form, without final separator), also when it does
// not exist or may not be used: what a message about it names.
std::string KxCarpetaTemporalPrevista();
// The file system keeps no 8.3 aliases: the short name of an existing path is the path itself.
DWORD GetShortPathName(LPCSTR long_path, LPSTR short_path, DWORD size);
DWORD GetLongPathName(LPCSTR short_path, LPSTR long_path, DWORD size);

// Layer helpers for the library's own runtime functions.
// The Windows C runtime's _access: mode 0 exists, 2 writable (not read-only), 4 readable, 6
// both. 0 allowed, -1 not (errno set).
int KxAccesFitxer(const char *name, int mode);
// Attributes of a POSIX path from its lstat record and its name in Windows-1252.
DWORD KxAtributsPosix(const std::string &posix, const struct stat &info, const std::string &nom);
// Times of a POSIX path, without following a final link: creation (stored, else the file
// system's birth time, else last write), last access, last write. False with errno set.
bool KxTempsPosix(const std::string &posix, FILETIME *creation, FILETIME *last_access, FILETIME *last_write);
// ERROR_FILE_NOT_FOUND when the folder of a missing POSIX path exists, else ERROR_PATH_NOT_FOUND.
DWORD KxErrorInexistent(const std::string &posix);
// The runtime's stat and utime on a Windows path (errno set on failure); utime refuses a
// read-only file (EACCES), as on Windows.
int KxEstatFitxer(const char *name, struct stat *info);
int KxCanviaHoresFitxer(const char *name, const struct utimbuf *times);
// Leaves a file readable and writable by its owner only (files holding connection details).
BOOL KxFitxerNomesPropietari(LPCSTR name);
// True when a step on the way to the path can be written by a user other than its owner (group or
// others), belongs to a user other than root and the one running the program, or cannot be looked
// at: code loaded from there could be replaced. See below.
bool KxEscrivibleAltresUsuaris(LPCSTR name);
// The first such step, along the whole way to the file the name finally stands for: each symbolic link and
// the folder holding it, then the real file and its folder, and above each such folder every folder (as
// written and as it really lies) that others can write without the sticky bit or that belongs to another
// user, since they could put another folder in its place. A missing name is judged by the nearest folder that
// exists on its way: it is safe when no one else can put it there. Empty when no step can be changed by
// others; else the first such path (in Windows form), `carpeta` telling a folder from a file, `salt` the
// number of links followed before it and `superior` (when given) a folder above the one that holds the name.
std::string KxCamiEscrivibleAltresUsuaris(LPCSTR name, bool *carpeta, int *salt, bool *superior = nullptr);
// True when both names exist and denote one file of the file system (links, other drives).
bool KxMateixFitxerFisic(const char *a, const char *b);
// True while a handle of this process keeps the file from being deleted or moved.
bool KxFitxerBloquejat(const std::string &posix);
