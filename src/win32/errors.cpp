/*
 * Carries failures between three numberings: POSIX errno, Windows error codes and the suite's
 * runtime numbers. Two independent switches start from errno, one giving a Windows code and one a
 * runtime number, so an errno value may be merged with others in one and stand alone in the other.
 * The Windows code can be stored as the last error and later turned into English text by a search
 * of a constant table. The only state touched is errno, which is read, and the last error, which
 * is set.
 */
#include "win32/errors.h"

#include <cerrno>
#include <cstring>

namespace
{
// One row of the table that FormatMessage searches from the top, so rows need no order but a
// second row with the same code would never be reached. The text carries no line ending, as
// FormatMessage adds it.
struct TextError
{
    DWORD codi;
    const char *text;
};

// The system's texts for the codes this layer gives.
const TextError kTextos[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_CURRENT_DIRECTORY, "The directory cannot be removed."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_SEEK, "The drive cannot locate a specific area or track on the disk."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_BAD_NETPATH, "The network path was not found."},
    {ERROR_BAD_NET_NAME, "The network name cannot be found."},
    {ERROR_ALREADY_ASSIGNED, "The local device name is already in use."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PASSWORD, "The specified network password is not correct."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {158, "The segment is already unlocked."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_BAD_DEVICE, "The specified device name is invalid."},
    {ERROR_CONNECTION_UNAVAIL, "The device is not currently connected but it is a remembered connection."},
    {ERROR_NO_NET_OR_BAD_PATH,
     "The network path was either typed incorrectly, does not exist, or the network provider is not "
     "currently available. Please try retyping the path or contact your network administrator."},
    {ERROR_EXTENDED_ERROR, "An extended error has occurred."},
    {ERROR_NO_NETWORK, "The network is not present or not started."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
    {ERROR_NOT_CONNECTED, "This network connection does not exist."},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long."},
    {ERROR_NONE_MAPPED, "No mapping between account names and security IDs was done."},
};
} // namespace

// Several errno values share a code, so the result can't be turned back into errno. Each code
// given here has a row in kTextos; a new one needs a row too, or FormatMessage returns 0 for it.
DWORD KxErrorWindowsDeErrno(int e)
{
    switch (e)
    {
    case 0:
        return ERROR_SUCCESS;
    // POSIX reports ENOENT for a missing parent folder as well as a missing file, so both arrive
    // as ERROR_FILE_NOT_FOUND; only ENOTDIR gives ERROR_PATH_NOT_FOUND.
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    // Windows too answers access denied when a folder is opened as a plain file.
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    // Joined with the full disk here, while the runtime numbers keep the two apart (27 and 28).
    case EFBIG:
        return ERROR_DISK_FULL;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case ESPIPE:
        return ERROR_SEEK;
    // On Linux ENOTSUP has the same value, so this covers it, and a case of its own would not
    // compile.
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    case ENODEV:
    case ENXIO:
        return ERROR_BAD_DEVICE;
    default:
        return ERROR_IO_DEVICE;
    }
}

// Must run before any other call that may change errno, such as a close during cleanup. With errno
// 0 it sets and returns ERROR_SUCCESS.
DWORD KxFixaErrorDesDErrno()
{
    DWORD codi = KxErrorWindowsDeErrno(errno);
    SetLastError(codi);
    return codi;
}

// Takes an errno value, never a number already translated: on Linux ENOMEM (12) gives 8, and 8
// passed in again is ENOEXEC and gives 21.
int KxNumeroErrorRuntime(int e)
{
    switch (e)
    {
    case 0:
        return 0;
    case ENOENT:
    // A name too long or a loop of links counts as not found here, whereas the Windows mapping has
    // a code for each.
    case ENAMETOOLONG:
    case ELOOP:
        return KX_RTL_ENOENT;
    case ENOTDIR:
        return KX_RTL_ENOPATH;
    case EMFILE:
        return KX_RTL_EMFILE;
    case EACCES:
    case EISDIR:
    // EPERM is not in this group, unlike in the Windows mapping: it has its own number, 37.
    case ENOTEMPTY:
        return KX_RTL_EACCES;
    case EBADF:
        return KX_RTL_EBADF;
    case ENOMEM:
        return KX_RTL_ENOMEM;
    case ENODEV:
        return KX_RTL_ENODEV;
    case EXDEV:
        return KX_RTL_EXDEV;
    case EINVAL:
    case EOPNOTSUPP:
        return KX_RTL_EINVAL;
    case E2BIG:
        return KX_RTL_E2BIG;
    case ENOEXEC:
        return KX_RTL_ENOEXEC;
    case ENFILE:
        return KX_RTL_ENFILE;
    case ECHILD:
        return KX_RTL_ECHILD;
    case ENOTTY:
        return KX_RTL_ENOTTY;
    case ETXTBSY:
        return KX_RTL_ETXTBSY;
    case EFBIG:
        return KX_RTL_EFBIG;
    case ENOSPC:
    case EDQUOT:
        return KX_RTL_ENOSPC;
    case ESPIPE:
        return KX_RTL_ESPIPE;
    case EROFS:
        return KX_RTL_EROFS;
    case EMLINK:
        return KX_RTL_EMLINK;
    case EPIPE:
        return KX_RTL_EPIPE;
    case EDOM:
        return KX_RTL_EDOM;
    case ERANGE:
        return KX_RTL_ERANGE;
    case EEXIST:
        return KX_RTL_EEXIST;
    case EDEADLK:
        return KX_RTL_EDEADLOCK;
    case EPERM:
        return KX_RTL_EPERM;
    case ESRCH:
        return KX_RTL_ESRCH;
    case EINTR:
        return KX_RTL_EINTR;
    case EIO:
        return KX_RTL_EIO;
    case ENXIO:
        return KX_RTL_ENXIO;
    // EWOULDBLOCK has the same value on Linux, so a lock held elsewhere also gives this number.
    case EAGAIN:
        return KX_RTL_EAGAIN;
    // EBUSY ends here, though the Windows mapping tells it apart as ERROR_SHARING_VIOLATION.
    default:
        return KX_RTL_EIO;
    }
}

// The source, language and arguments are ignored: the text is English and copied as it stands,
// with no inserts filled in and no wrapping to a width. On success the last error is left alone.
DWORD FormatMessage(DWORD flags, const void *, DWORD message_id, DWORD, LPSTR buffer, DWORD size, va_list *)
{
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (const TextError &t : kTextos)
    {
        if (t.codi != message_id) continue;
        size_t n = strlen(t.text);
        // Room is needed for CR, LF and the NUL: "Access is denied." has 17 characters, so a size
        // of 20 is the least that works and 19 is returned. A smaller buffer is left unwritten,
        // not filled with a cut text.
        if (n + 3 > size)
        {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        memcpy(buffer, t.text, n);
        // The third byte is the literal's own NUL, which ends the string but is not counted in the
        // result.
        memcpy(buffer + n, "\r\n", 3);
        return static_cast<DWORD>(n + 2);
    }
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
}
