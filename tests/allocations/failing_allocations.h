// Fails one allocation of the calling thread on request, so that a test can walk an operation's
// allocations one at a time and check what each failure leaves behind. Only this folder's program
// links it: malloc, calloc, realloc, reallocarray, strdup, strndup, posix_memalign, aligned_alloc
// and every operator new are replaced there (operator delete frees through free()). Shapelib's,
// minizip's and libxml2's own allocations, and zlib's made for minizip, are neither failed nor
// counted: shapelib and libxml2 read or write through what they return unchecked and minizip
// leaves its caller's stream open or its own buffer allocated, which no caller can mend.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// From now on counts the calling thread's allocations; the one numbered `n` (0: the next one)
// fails, the others succeed. With n < 0 nothing fails and nothing is counted. By hand,
// KX_PILA_FALLIDA=1 prints where the failed allocation was made (sanitizer builds).
void KxFallaAssignacio(int64_t n);
// Allocations the calling thread made since the last KxFallaAssignacio (the failed one included).
int64_t KxAssignacionsComptades();
// Whether the allocation to fail was reached, and so failed.
bool KxAssignacioFallida();

// The allocations `operacio` makes on the calling thread, failing none.
int64_t KxCompteAssignacions(const std::function<void()> &operacio);
