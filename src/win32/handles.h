// Kernel object handles: every object that CloseHandle closes (files, find searches, and the
// objects of other units) derives from KxObjecteHandle and is registered here, so that a stale
// or foreign handle is refused with ERROR_INVALID_HANDLE instead of being used.
#pragma once

#include "win32/types.h"

class KxObjecteHandle
{
  public:
    virtual ~KxObjecteHandle() = default;
    // Releases what the object holds; false when the release itself failed (the object is
    // destroyed anyway).
    virtual bool Tanca() { return true; }
};

// Registers a new object and returns its handle (ownership passes to the table).
HANDLE KxRegistraHandle(KxObjecteHandle *objecte);
// The object of a registered handle, or null (INVALID_HANDLE_VALUE, null or unknown handles).
KxObjecteHandle *KxObjecteDeHandle(HANDLE handle);
template <class T> T *KxObjecteDeHandleTipus(HANDLE handle)
{
    return dynamic_cast<T *>(KxObjecteDeHandle(handle));
}
// Takes the object out of the table without closing it (the caller deletes it).
KxObjecteHandle *KxTreuHandle(HANDLE handle);

// Closes a registered handle of any kind: FALSE with ERROR_INVALID_HANDLE for unknown ones.
BOOL CloseHandle(HANDLE handle);

// The call by which a program asked for more file handles, on what limits them here: the process's
// limit of open files is raised to at least `n` as far as the system allows. How many files the
// process may now have open (UINT_MAX without a limit); 0 when the limit cannot be read.
UINT SetHandleCount(UINT n);
