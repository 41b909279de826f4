// The account that runs the process and the machine's name, as Windows gives them.
#pragma once

#include "win32/types.h"

#ifndef UNLEN
#define UNLEN 256
#endif
#ifndef MAX_COMPUTERNAME_LENGTH
#define MAX_COMPUTERNAME_LENGTH 15
#endif

// The name of the effective user's account in the system's account database (never an
// environment value, which the user may set at will). `*size` holds the buffer's size and
// receives the length written with its NUL; a buffer too small fails with
// ERROR_INSUFFICIENT_BUFFER and `*size` the size needed.
BOOL GetUserName(LPSTR buffer, DWORD *size);
// The machine's name; `*size` receives the length without the NUL, or the size needed (NUL
// included) with ERROR_BUFFER_OVERFLOW.
BOOL GetComputerName(LPSTR buffer, DWORD *size);
