// Files and folders opened beneath a folder through its descriptor.
//
// A folder (the base) is opened once, by its name, its own links followed as the caller named it.
// Every name below it is then opened from the base's descriptor, its components matched as the
// file layer matches them (the exact name first, else the one entry of the folder that matches it
// without regard to case), and a link met on the way is followed only while it stays below the
// base: a link to the base itself or to one of its folders is followed, any ".." or link that
// would leave the base fails with EXDEV. On kernels that have it, the opening is one openat2 with
// RESOLVE_BENEATH; an absolute link that names a place below the base, and processes to which
// openat2 is missing or refused (a system-call filter that does not know it), are served by a walk
// of opens that follow no link, each link's text resolved by the walk under the same rule. Nothing
// is judged apart from the opening itself, so no link that a folder below the base holds, or comes
// to hold while it is used, carries an opening out of it.
//
// Paths below the base are texts of components in Windows-1252, separated by '\' or '/', none of
// them "." or ".." (the caller folds them as the file layer does) and none holding what no POSIX
// name answers to (KxNomSenseFitxerPosix: refused with EINVAL); "" is the base itself.
#pragma once

#include "win32/types.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct KX_CARPETA_SOTA;
struct KX_PENDENTS_SOTA;

struct KX_BASE_SOTA
{
    int fd = -1;      // the base (O_PATH)
    std::string real; // its real POSIX path: an absolute link may name a place below it
    // The folder the last file was made in, kept for the files that follow it there (a package's
    // members come folder by folder): the very folder opened below the base then, whatever a later
    // change of the names on its way makes them name.
    std::shared_ptr<KX_CARPETA_SOTA> darrera;
    // The files waiting to take their names (KxAjornaFitxerSota), and what the files put in place
    // below it changed and has not reached the disk (KxFesDurableSota).
    std::unique_ptr<KX_PENDENTS_SOTA> pendents;
    // A temporary folder: what is put below it does not outlive the operation, and is not made
    // durable (a power cut takes it, as it takes the journal lines that name it).
    bool temporal = false;

    KX_BASE_SOTA();
    KX_BASE_SOTA(const KX_BASE_SOTA &) = delete;
    KX_BASE_SOTA &operator=(const KX_BASE_SOTA &) = delete;
    ~KX_BASE_SOTA();
};

// Opens the folder `carpeta` (a Windows path) as the base; with `crea` the folder and its missing
// parents are made first. False with errno set.
bool KxObreBaseSota(KX_BASE_SOTA *base, const char *carpeta, bool crea);
// The files waiting to take their names take them, and what the files put in place below it
// changed is made durable, first (KxFesDurableSota, its failure unsaid).
void KxTancaBaseSota(KX_BASE_SOTA *base);

// Opens the folder `relatiu` below the base, making those that are missing with `crea`: its
// descriptor (O_PATH, the caller's to close), or -1 with errno set: EXDEV when the way leads out
// of the base, ENOENT when a folder is missing (and not made), ENOTDIR when a file stands on it.
int KxObreCarpetaSota(const KX_BASE_SOTA &base, const std::string &relatiu, bool crea);

// Whether an entry answers to `relatiu` below the base: 1 one does, 0 none (a folder on its way
// missing included), -1 with errno set (EXDEV: the way leads out of the base). With
// `segueix_final` a last component that is a link is followed too (a name to read), and must stay
// below the base; without, the link itself is the entry.
int KxEntradaSota(const KX_BASE_SOTA &base, const std::string &relatiu, bool segueix_final);

// A file written below the base, beside its place under a temporary name ("~kx" + process + "_" +
// counter + ".tmp", as the library's other replacements), which takes its name, by a rename that
// follows no link, only when confirmed: a process that dies while it writes leaves no part of it
// under its name, and an entry that answers to the name (in any case) stays whole until then, and
// is never opened, changed or followed.
struct KX_FITXER_SOTA
{
    FILE *f = nullptr;
    std::shared_ptr<KX_CARPETA_SOTA> carpeta; // its folder
    KX_BASE_SOTA *base = nullptr;
    std::string nom;      // the entry it becomes, in its folder (UTF-8)
    std::string temporal; // the name it is written under
    bool nou = false;     // no entry answered to the name: it takes a free one

    KX_FITXER_SOTA() = default;
    KX_FITXER_SOTA(const KX_FITXER_SOTA &) = delete;
    KX_FITXER_SOTA &operator=(const KX_FITXER_SOTA &) = delete;
    ~KX_FITXER_SOTA();
};

// Opens the file `relatiu` below the base for binary writing, its missing folders made; a file in
// the folder of the base's last one goes into that same folder. A file of the name (in any case)
// that waits to take it (KxAjornaFitxerSota) counts as its entry. Null with errno set: EXDEV when
// its way leads out of the base, EISDIR when a folder (or a link to one) has its name.
FILE *KxCreaFitxerSota(KX_FITXER_SOTA *fitxer, KX_BASE_SOTA &base, const std::string &relatiu);
// The POSIX path of the folder the open file is written in ("" when none): its temporary name and
// the name it takes are in it.
std::string KxCarpetaFitxerSota(const KX_FITXER_SOTA *fitxer);
// Sets the attributes of the file while it is open (read-only, and those kept beside the file),
// as SetFileAttributes would on its name; FALSE with the last error set.
BOOL KxAtributsFitxerSota(KX_FITXER_SOTA *fitxer, DWORD atributs);
// Closes the file and puts it in place now, its data on the disk first (but below a temporary
// base): after a power cut its name holds the earlier entry or the whole file, never a file the
// cut left empty. The flush of its folder is left for KxFesDurableSota. False with errno set, and
// nothing of the file left (but a temporary file that could not be removed: `resta`, as
// KxDescartaFitxerSota gives it).
bool KxConfirmaFitxerSota(KX_FITXER_SOTA *fitxer, std::string *resta = nullptr);
// Closes the file and leaves it under its temporary name, to take its name at the base's next
// KxFesDurableSota, with the others, once its data reached the disk: one wait for all of them,
// with the same guarantee. Below a temporary base it takes its name now, unflushed. `id` is the
// caller's, given back when the file did not take its name. False with errno set, and nothing of
// the file left (`resta` as above).
bool KxAjornaFitxerSota(KX_FITXER_SOTA *fitxer, void *id, std::string *resta = nullptr);
// Leaves nothing of the file: closed, and removed. `resta` (when given) gets the POSIX path of the
// file made when it could not be removed ("" otherwise).
void KxDescartaFitxerSota(KX_FITXER_SOTA *fitxer, std::string *resta = nullptr);

// A file left to take its name (KxAjornaFitxerSota) that did not: nothing of it is left, but
// `resta`, the POSIX path of its temporary file when that could not be removed.
struct KX_FITXER_AJORNAT_FALLIT
{
    void *id = nullptr;
    int error = 0;
    bool nom = false; // its rename failed; else its data could not be made durable (`fallit` says where)
    std::string resta;
};

// Puts the files waiting below the base in place and makes what the files put in place since the
// last call changed reach the disk, waiting only for what they wrote: the waiting files' data
// first, then their renames in the order they came, then every folder whose names changed (a file
// put in, a folder made, the base made with its parents). Each of the two waits is one flush of
// each file or folder, started together, or, where they are many, one flush of each file system
// they lie on (syncfs), which waits for every other program's unwritten data there too. So a power
// cut at any moment leaves each entry as it was or whole, whatever reached the disk first, and
// one after it leaves each file whole under its name. Files whose folders grow too many to keep
// open are put in place the same way without waiting for this call. False with errno set: `fallit`
// the POSIX path of what could not be made durable ("" when only renames failed), and `fallits`,
// when given, gets the waiting files that did not take their names (since the last call).
bool KxFesDurableSota(KX_BASE_SOTA &base, std::string &fallit,
                      std::vector<KX_FITXER_AJORNAT_FALLIT> *fallits = nullptr);

// Whether openat2 with RESOLVE_BENEATH serves the openings here (false: the walk alone does, the
// call being missing from the kernel or refused to the process).
bool KxObreSotaAmbOpenat2();
// Makes the walk serve every opening, as on a kernel without openat2 (tests); false restores.
void KxForcaRecorregutSota(bool forca);
// How many folders a base keeps open for the files waiting to take their names before it puts
// them in place (tests); 0 gives the default, a quarter of the descriptors the process may open.
void KxLimitaCarpetesPendentsSota(size_t carpetes);
