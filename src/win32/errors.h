// Error numbers: Windows error codes from POSIX errno, the text of a Windows error code, and
// the runtime error numbers of the suite's C library.
#pragma once

#include "win32/types.h"

#include <cerrno>
#include <cstdarg>

#ifndef ERROR_INVALID_FUNCTION
#define ERROR_INVALID_FUNCTION 1L
#endif
#ifndef ERROR_TOO_MANY_OPEN_FILES
#define ERROR_TOO_MANY_OPEN_FILES 4L
#endif
#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13L
#endif
#ifndef ERROR_OUTOFMEMORY
#define ERROR_OUTOFMEMORY 14L
#endif
#ifndef ERROR_INVALID_DRIVE
#define ERROR_INVALID_DRIVE 15L
#endif
#ifndef ERROR_CURRENT_DIRECTORY
#define ERROR_CURRENT_DIRECTORY 16L
#endif
#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
#endif
#ifndef ERROR_WRITE_PROTECT
#define ERROR_WRITE_PROTECT 19L
#endif
#ifndef ERROR_SEEK
#define ERROR_SEEK 25L
#endif
#ifndef ERROR_WRITE_FAULT
#define ERROR_WRITE_FAULT 29L
#endif
#ifndef ERROR_READ_FAULT
#define ERROR_READ_FAULT 30L
#endif
#ifndef ERROR_SHARING_VIOLATION
#define ERROR_SHARING_VIOLATION 32L
#endif
#ifndef ERROR_HANDLE_EOF
#define ERROR_HANDLE_EOF 38L
#endif
#ifndef ERROR_NOT_SUPPORTED
#define ERROR_NOT_SUPPORTED 50L
#endif
#ifndef ERROR_BAD_NETPATH
#define ERROR_BAD_NETPATH 53L
#endif
#ifndef ERROR_BAD_NET_NAME
#define ERROR_BAD_NET_NAME 67L
#endif
#ifndef ERROR_ALREADY_ASSIGNED
#define ERROR_ALREADY_ASSIGNED 85L
#endif
#ifndef ERROR_FILE_EXISTS
#define ERROR_FILE_EXISTS 80L
#endif
#ifndef ERROR_INVALID_PASSWORD
#define ERROR_INVALID_PASSWORD 86L
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_BROKEN_PIPE
#define ERROR_BROKEN_PIPE 109L
#endif
#ifndef ERROR_DISK_FULL
#define ERROR_DISK_FULL 112L
#endif
#ifndef ERROR_INVALID_NAME
#define ERROR_INVALID_NAME 123L
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_DIR_NOT_EMPTY
#define ERROR_DIR_NOT_EMPTY 145L
#endif
#ifndef ERROR_BUSY
#define ERROR_BUSY 170L
#endif
#ifndef ERROR_BAD_PATHNAME
#define ERROR_BAD_PATHNAME 161L
#endif
#ifndef ERROR_FILENAME_EXCED_RANGE
#define ERROR_FILENAME_EXCED_RANGE 206L
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif
#ifndef ERROR_MR_MID_NOT_FOUND
#define ERROR_MR_MID_NOT_FOUND 317L
#endif
#ifndef ERROR_IO_DEVICE
#define ERROR_IO_DEVICE 1117L
#endif
#ifndef ERROR_BAD_DEVICE
#define ERROR_BAD_DEVICE 1200L
#endif
#ifndef ERROR_CONNECTION_UNAVAIL
#define ERROR_CONNECTION_UNAVAIL 1201L
#endif
#ifndef ERROR_NOT_CONNECTED
#define ERROR_NOT_CONNECTED 2250L
#endif
#ifndef ERROR_EXTENDED_ERROR
#define ERROR_EXTENDED_ERROR 1208L
#endif
#ifndef ERROR_NO_NET_OR_BAD_PATH
#define ERROR_NO_NET_OR_BAD_PATH 1203L
#endif
#ifndef ERROR_NO_NETWORK
#define ERROR_NO_NETWORK 1222L
#endif
#ifndef ERROR_CANCELLED
#define ERROR_CANCELLED 1223L
#endif
#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111L
#endif
#ifndef ERROR_NONE_MAPPED
#define ERROR_NONE_MAPPED 1332L
#endif
#ifndef ERROR_CANT_RESOLVE_FILENAME
#define ERROR_CANT_RESOLVE_FILENAME 1921L
#endif

// Windows error code for a POSIX errno value.
DWORD KxErrorWindowsDeErrno(int error_posix);
// SetLastError of the code for the current errno; returns it.
DWORD KxFixaErrorDesDErrno();

// A call that memory ran out under fails as the system's own calls do, with the last error
// ERROR_NOT_ENOUGH_MEMORY and errno ENOMEM: its handler of std::bad_alloc returns this with the
// call's failure value, so that no exception leaves a call of the layer.
template <typename T> T KxFallaSenseMemoria(T fallada) noexcept
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    errno = ENOMEM;
    return fallada;
}

// Runtime error numbers of the suite's C library, which differ from POSIX for most values.
#define KX_RTL_ENOENT 2
#define KX_RTL_ENOPATH 3
#define KX_RTL_EMFILE 4
#define KX_RTL_EACCES 5
#define KX_RTL_EBADF 6
#define KX_RTL_ENOMEM 8
#define KX_RTL_ENODEV 15
#define KX_RTL_EXDEV 17
#define KX_RTL_ENMFILE 18
#define KX_RTL_EINVAL 19
#define KX_RTL_E2BIG 20
#define KX_RTL_ENOEXEC 21
#define KX_RTL_ENFILE 23
#define KX_RTL_ECHILD 24
#define KX_RTL_ENOTTY 25
#define KX_RTL_ETXTBSY 26
#define KX_RTL_EFBIG 27
#define KX_RTL_ENOSPC 28
#define KX_RTL_ESPIPE 29
#define KX_RTL_EROFS 30
#define KX_RTL_EMLINK 31
#define KX_RTL_EPIPE 32
#define KX_RTL_EDOM 33
#define KX_RTL_ERANGE 34
#define KX_RTL_EEXIST 35
#define KX_RTL_EDEADLOCK 36
#define KX_RTL_EPERM 37
#define KX_RTL_ESRCH 38
#define KX_RTL_EINTR 39
#define KX_RTL_EIO 40
#define KX_RTL_ENXIO 41
#define KX_RTL_EAGAIN 42

// The suite's runtime number for a POSIX errno value (0 stays 0; values without a counterpart
// give KX_RTL_EIO).
int KxNumeroErrorRuntime(int error_posix);

// FormatMessage, for the system's own texts (FORMAT_MESSAGE_FROM_SYSTEM) into the caller's
// buffer; each text ends in CR LF as on Windows. Returns the length written without the NUL, or 0
// for an unknown code (ERROR_MR_MID_NOT_FOUND), a buffer too small (ERROR_INSUFFICIENT_BUFFER) or
// another source (ERROR_INVALID_PARAMETER).
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFu
DWORD FormatMessage(DWORD flags, const void *source, DWORD message_id, DWORD language_id, LPSTR buffer,
                    DWORD size, va_list *arguments);
