// Fails the write-side calls of the program on request, as a failing drive or a full disk would,
// so that a test can walk an operation's writes one at a time and check what each failure leaves
// behind. Only this folder's program links it: write, pwrite, fwrite, fputs, fputc, putc,
// fprintf, vfprintf, fflush, fclose, close, fsync, fdatasync, rename and ftruncate are wrapped at
// link time (-Wl,--wrap), so the calls of the library and of the tests are seen, not those the C
// library or other shared libraries make inside themselves. Only calls on handles open for
// writing count (every rename counts); the standard streams and descriptors 0-2 never do.
//
// Two kinds of failure:
//   - transient: the call numbered n fails alone (EIO), having written nothing: a data write
//     writes nothing and sets the stream's error flag; a flush or a close loses what the stream
//     held (the close still closes); fsync, rename and ftruncate do nothing;
//   - full disk: from the call numbered n on, every data write fails (ENOSPC) and so does every
//     flush or close of a stream that still holds bytes; renames, closes of clean handles and
//     deletions go on working, as on a real full disk.
// By hand, KX_PILA_FALLIDA=1 prints where the first failed call was made (sanitizer builds).
#pragma once

#include <cstdint>
#include <functional>

enum MODE_FALLADA_ESCRIPTURA
{
    FALLADA_TRANSITORIA,
    FALLADA_DISC_PLE
};

// From now on counts the write-side calls of every thread; the one numbered `n` (0: the next one)
// fails as `mode` says. With n < 0 nothing fails and nothing is counted.
void KxFallaEscriptura(int64_t n, MODE_FALLADA_ESCRIPTURA mode = FALLADA_TRANSITORIA);
// From now on only the calls on files whose path holds `text` count (a rename counts when either
// name does; streams without a descriptor never do); null or "" counts them all again.
void KxFiltreEscriptures(const char *text);
// Write-side calls counted since the last KxFallaEscriptura (the failed one included).
int64_t KxEscripturesComptades();
// Whether the call to fail was reached, and so failed.
bool KxEscripturaFallida();

// The write-side calls `operacio` makes, failing none.
int64_t KxCompteEscriptures(const std::function<void()> &operacio);
