// Fails the write-side calls of the program on request, as a failing drive or a full disk would,
// or ends the program right after one of them, as a kill or a power cut would, so that a test can
// walk an operation's writes one at a time and check what each leaves behind. Only this folder's
// program links it: write, pwrite, fwrite, fputs, fputc, putc, fprintf, vfprintf, fflush, fclose,
// close, fsync, fdatasync, syncfs, rename, renameat, unlink, unlinkat, remove, ftruncate (and, to follow
// what a power cut undoes, open, openat, fopen, mkdir, mkdirat and rmdir) are wrapped at link
// time (-Wl,--wrap), so the calls of the library and of the tests are seen, not those the C
// library or other shared libraries make inside themselves. Only calls on handles open for
// writing count (every rename and deletion counts; a flush counts on any file or folder); the
// standard streams and descriptors 0-2 never do.
//
// The kinds of failure:
//   - transient: the call numbered n fails alone (EIO), having written nothing: a data write
//     writes nothing and sets the stream's error flag; a flush or a close loses what the stream
//     held (the close still closes); fsync, syncfs, rename, a deletion and ftruncate do nothing;
//   - two transient failures: the calls numbered n and n + the distance given;
//   - full disk: from the call numbered n on, every data write fails (ENOSPC) and so does every
//     flush or close of a stream that still holds bytes; renames, closes of clean handles and
//     deletions go on working, as on a real full disk;
//   - killed: the call numbered n is made, then the process is killed (SIGKILL): what its streams
//     held is lost, what it wrote is in the files;
//   - power cut: the call numbered n is made, then the power goes: every change of names (a file
//     made, renamed or deleted, a folder made or removed) that no fsync of its folder made durable
//     since is undone, the latest first; then every file written since its last fsync (of the
//     file, fsync or fdatasync) is put back as that fsync left it: cut back to the length it had
//     then, and the bytes it overwrote within that length put back, whether written in place
//     (write, pwrite, a stream's writes) or dropped by ftruncate; one made or emptied since is
//     left empty. So a name made durable over data never synced stays, its file empty, as ext4
//     may leave it. Then the process is killed. (A rename between two folders is durable once
//     either is synced; a syncfs makes everything durable.) What undoes a deletion or a
//     replacement is kept as hard links in a folder of the test's (KxFixaTall), which must be on
//     the same file system. The bytes a stream holds are taken to reach its file at the write
//     that gave them or at its flush or close (one made inside a seek after an fsync is not
//     seen); nothing writes through a mapping;
//   - power cut keeping the names: the same, but every change of names made before the cut
//     reached the disk, whether or not a flush of its folder made it durable, and only the data
//     does not: what a file system that commits names ahead of delayed data may leave (a name
//     given by a rename over a file whose data no flush wrote stays, the file empty).
// By hand, KX_PILA_FALLIDA=1 prints where the first failed call was made (sanitizer builds).
#pragma once

#include <cstdint>
#include <functional>

enum MODE_FALLADA_ESCRIPTURA
{
    FALLADA_TRANSITORIA,
    FALLADA_DISC_PLE,
    FALLADA_DOBLE,
    FALLADA_MORT,
    FALLADA_TALL,
    FALLADA_TALL_NOMS
};

// Whether the mode cuts the power (either way).
inline bool EsModeTall(MODE_FALLADA_ESCRIPTURA mode)
{
    return mode == FALLADA_TALL || mode == FALLADA_TALL_NOMS;
}

// Whether the mode ends the process (killed, power cut).
inline bool EsModeFinal(MODE_FALLADA_ESCRIPTURA mode)
{
    return mode == FALLADA_MORT || EsModeTall(mode);
}

// From now on counts the write-side calls of every thread; the one numbered `n` (0: the next one)
// fails as `mode` says. With n < 0 nothing fails and nothing is counted.
void KxFallaEscriptura(int64_t n, MODE_FALLADA_ESCRIPTURA mode = FALLADA_TRANSITORIA);
// From now on counts the write-side calls as KxFallaEscriptura does and fails none: before the one
// numbered `n` the process stops (SIGSTOP) until it is let go on (SIGCONT), so that another process
// can act while an operation is caught in the middle.
void KxAturaEscriptura(int64_t n);
// The distance of the second failure of FALLADA_DOBLE (1 by default).
void KxDistanciaSegonaFallada(int64_t d);
// For a power cut: the folder whose files are looked at for what was written and not synced
// (every file the operation writes lies below it), and the folder on the same file system where
// what undoes deletions is kept (outside the first one).
void KxFixaTall(const char *arrel, const char *ombra);
// From now on only the calls on files whose path holds `text` count (a rename counts when either
// name does; streams without a descriptor never do); "text$" only those whose path ends with the
// text (a folder's own flush); null or "" counts them all again.
void KxFiltreEscriptures(const char *text);
// Write-side calls counted since the last KxFallaEscriptura (the failed one included).
int64_t KxEscripturesComptades();
// Whether the call to fail was reached, and so failed.
bool KxEscripturaFallida();

// The flushes a run made, whatever the filter: of files (fsync, fdatasync), of folders, and of
// whole file systems (syncfs).
struct KX_BOLCATS
{
    int64_t fitxers = 0, carpetes = 0, sistemes = 0;
};

// The write-side calls `operacio` makes, failing none, as `mode` counts them; `bolcats`, when
// given, gets the flushes it made.
int64_t KxCompteEscriptures(const std::function<void()> &operacio,
                            MODE_FALLADA_ESCRIPTURA mode = FALLADA_TRANSITORIA,
                            KX_BOLCATS *bolcats = nullptr);
