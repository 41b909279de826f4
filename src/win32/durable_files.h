// What makes a change of files outlive the process that makes it and the power: a file's
// contents and a folder's names made durable (fsync), a lock that a process holds for as long as
// it lives, and who a process is, so that a later one can tell a dead writer's leftovers from a
// live one's. Paths here are POSIX paths, as KxPreparaRuta gives them.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// The contents of a file, or the names of a folder, reach the disk. False with errno set.
bool KxSincronitzaFitxerPosix(const std::string &fitxer);
bool KxSincronitzaCarpetaPosix(const std::string &carpeta);

// The folder of an absolute POSIX path ("/" for "/x"); a path ending in '/' is a folder itself.
std::string KxCarpetaDePosix(const std::string &cami);
// The last component of a POSIX path.
std::string KxNomDePosix(const std::string &cami);

// A lock held for as long as the descriptor returned stays open, and let go when the process
// ends however it ends: -1 with errno EWOULDBLOCK when another open of the file holds it, or
// another errno when the file cannot be opened (created when `crea`).
int KxPrenBloqueigPosix(const std::string &fitxer, bool crea);
void KxDeixaBloqueigPosix(int fd);
// Whether nobody holds the lock of an existing file (taken and let go at once). False when it is
// held or the file cannot be opened.
bool KxBloqueigLliurePosix(const std::string &fitxer);
// The lock of a folder, waited for: the folder's own descriptor, or -1 (errno set). The folder is
// the one at its name when the lock is taken: one removed meanwhile gives -1 with ENOENT.
int KxBloquejaCarpetaPosix(const std::string &carpeta);

// The file of this user's locks between processes ("$HOME/.keraxon/locks"), open for this
// process: opened on first use, and again in a child made by fork, which holds none of its
// parent's locks (the parent's open is left as it is). The folder is made only in a home of this
// user. -1 (errno set) when it cannot be had: HOME unset or not a folder of this user, the folder
// or the file not this user's own (a link, a folder others may write in, no regular file); the
// first time in a process a notice on standard error says why.
int KxDescriptorBloquejosUsuari();
// One byte of that file, locked by the open that took it and let go when that open closes or the
// process ends however it ends; shared locks exclude only exclusive ones. Taken without waiting:
// 1 taken (this open's lock on the byte becomes the kind asked), 0 another open holds it in a way
// that excludes this one, -1 the file system keeps no such locks (errno set; on the file of this
// user's locks, said once as above).
int KxPrenOctetFd(int fd, uint64_t posicio, bool exclusiu);
void KxDeixaOctetFd(int fd, uint64_t posicio);
// A folder's device and inode, links followed. False when it cannot be seen.
bool KxIdentitatCarpetaPosix(const std::string &carpeta, uint64_t &dispositiu, uint64_t &inode);

// The names in a folder ("." and ".." left out). False when it cannot be read.
bool KxLlistaCarpetaPosix(const std::string &carpeta, std::vector<std::string> &noms);

// A new file made with `contingut` and made durable (its name is not: its folder's sync does
// that). False (nothing left) when it exists or cannot be written.
bool KxCreaFitxerDurablePosix(const std::string &fitxer, const std::string &contingut);
// `text` added at the end of an existing file, made durable when `durable`. False on failure.
bool KxAfegeixAFitxerPosix(const std::string &fitxer, const std::string &text, bool durable);
// Replaces the layer's own file `posix` (the registry, WIN.INI) by `contingut`: written under the
// temporary name "NAME.tmp<pid>" beside it (created with `mode`), flushed to the disk and renamed
// over it, so that the file is always the old one or the whole new one. What such a rewrite by a
// process that died before its rename left beside the file goes first. False, with the file as it
// was, on failure.
bool KxReescriuFitxerPosix(const std::string &posix, const std::string &contingut, mode_t mode);

// This process, as a later one can recognise it: its number and when it started (clock ticks
// since the machine started).
struct KX_IDENTITAT_PROCES
{
    uint32_t pid = 0;
    uint64_t inici = 0;
};
KX_IDENTITAT_PROCES KxIdentitatProces();
// Whether a process with that number runs now and, when `inici` is given (not 0), started then.
// One that ended and waits to be reaped by its parent does not.
bool KxProcesViu(uint32_t pid, uint64_t inici);
// What tells this start of the machine from any other (its boot id), or empty when it cannot be
// read: a process number and start time recorded under another are not this start's processes.
const std::string &KxArrencadaSistema();

// Folders and names by their POSIX paths, for the library's own bookkeeping beside a user's
// files. KxCreaCarpetaPosix: 1 made, 0 already there, -1 failed (errno set).
int KxCreaCarpetaPosix(const std::string &carpeta);
bool KxEsborraCarpetaPosix(const std::string &carpeta);
bool KxEsborraFitxerPosix(const std::string &fitxer);
bool KxReanomenaPosix(const std::string &origen, const std::string &desti);
// Whether anything is at a name (a link not followed). Allocates nothing.
bool KxExisteixPosix(const char *cami);
// Whether something is at a name (a link not followed) that is not this user's alone: another
// user owns it, or others can write it. Allocates nothing.
bool KxEsFitxerCompartitPosix(const char *cami);
// Whether `cami` is a folder itself (a link to one is not).
bool KxEsCarpetaPosix(const std::string &cami);

// What tells one state of a file from another: a write, a truncation, a change of attributes or
// a rename over it changes it.
struct KX_VERSIO_FITXER
{
    uint64_t dispositiu = 0, inode = 0, mida = 0;
    int64_t canvi_s = 0, canvi_ns = 0;
    bool operator==(const KX_VERSIO_FITXER &) const = default;
};
bool KxVersioFitxerPosix(const std::string &fitxer, KX_VERSIO_FITXER &versio);
bool KxVersioFitxerPosix(const char *fitxer, KX_VERSIO_FITXER &versio);
