// Allocation failures on demand for the tests of this folder: the executable is linked with the
// C allocator wrapped (see CMakeLists.txt), so every malloc, calloc, realloc and strdup that the
// library makes is counted and, when asked, the chosen one fails as if memory had run out.
#pragma once

#include <cstdint>

// From now on, count the allocations; the one numbered `falla` (0 the first) fails, none with -1.
void KxIniciaComptaAssignacions(int64_t falla);
// Stops counting and failing; the number of allocations counted since the start.
int64_t KxAcabaComptaAssignacions();
