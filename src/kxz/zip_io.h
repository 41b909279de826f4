// File functions through which minizip reads and writes packages on Windows paths.
#pragma once

#include <ioapi.h>

// Fills the table with functions that open names through the library's file opening.
void OmpleFuncionsFitxerZipKXZ(zlib_filefunc64_def *funcions);
