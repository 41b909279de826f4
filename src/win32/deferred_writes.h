// A write stream whose bytes reach another stream from a worker thread, so that the caller's
// next work (decoding the next rows) overlaps the copy into the file. Bytes reach the
// destination in the order written. A failed write of the destination shows on this stream: a
// later write, fflush or fclose fails. ftello gives the bytes written so far; no other seek.
#pragma once

#include <cstdio>

// The stream, unbuffered (each fwrite goes to the worker's queue as a whole), or null when no
// thread or memory can be had: the caller then writes to `desti` itself.
FILE *ObreEscripturaDiferida(FILE *desti);
// fclose() of that stream waits until every byte has been handed to `desti` and gives EOF when
// any write failed; `desti` itself stays open and is not flushed.
