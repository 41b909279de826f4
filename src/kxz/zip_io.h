// File functions through which minizip reads and writes packages on Windows paths.
#pragma once

#include <ioapi.h>

// Fills the table with functions that open the names they are given as Windows names: the
// callers hand minizip names already converted from the internal character set.
void OmpleFuncionsFitxerZipKXZ(zlib_filefunc64_def *funcions);
