// Opening a package to read its members.
#pragma once

#include "kxz/directory.h"

#include <cstdio>

// The directory of the package file `paquet`, the file left open in *f for reading its members;
// null, the file closed, after the message when it cannot be opened or its directory read.
DIRECTORI_KXZ *ObreDirectoriPaquetKXZ(const char *paquet, FILE **f);
