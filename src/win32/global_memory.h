// Windows global memory blocks: fixed or moveable, locked to get their address.
//
// A fixed block's handle is its address. A moveable block has a handle of its own; its address
// stays put while it is locked, and GlobalReAlloc may move an unlocked moveable block (the handle
// stays the same). All functions may be called from any thread.
#pragma once

#include "win32/types.h"

#include <cstddef>

typedef HANDLE HGLOBAL;
typedef size_t SIZE_T;

#ifndef GMEM_FIXED
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_MODIFY 0x0080u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#endif

#ifndef NO_ERROR
#define NO_ERROR 0L
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_NOT_LOCKED
#define ERROR_NOT_LOCKED 158L
#endif

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
void *GlobalLock(HGLOBAL block);
// Nonzero while the block stays locked; FALSE when the count reached 0 (last error NO_ERROR) or
// the block was not locked (ERROR_NOT_LOCKED).
BOOL GlobalUnlock(HGLOBAL block);
// The handle of the block whose address (as given by GlobalLock) is `address`; null when none.
HGLOBAL GlobalHandle(const void *address);
// Resizes; GMEM_ZEROINIT zero-fills the added bytes. A locked moveable block or a fixed block only
// moves when GMEM_MOVEABLE is given. Null on failure, the block unchanged.
HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
// Null on success; the handle itself when it is not a block.
HGLOBAL GlobalFree(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);

// The process heap (the C library's), and its compaction: the free memory the heap holds is given
// back to the system, whole pages at a time, wherever it lies in the heap. Returns the free bytes
// the heap keeps; 0 with ERROR_INVALID_HANDLE for another handle.
HANDLE GetProcessHeap();
SIZE_T HeapCompact(HANDLE heap, DWORD flags);

// Test support: the live blocks and their bytes; a limit on the bytes of live blocks (0: none)
// beyond which allocations fail as on a machine out of memory; the reset frees every block and
// lifts the limit.
size_t KxNombreBlocsGlobals();
size_t KxBytesBlocsGlobals();
void KxFixaLimitMemoriaGlobal(size_t bytes);
void KxReiniciaMemoriaGlobal();
