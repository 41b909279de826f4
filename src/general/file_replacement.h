// Rewriting a user's file: the replacement is written to a new file beside the target, flushed
// to the disk and renamed over the target, so that the target is always either the old file or
// the complete new one. A replacement that fails or is abandoned is removed. Names go through
// the file-name hook of the character sets, as every other file call of the library.
#pragma once

#include <cstdio>
#include <string>

// A new empty file beside `desti`, created exclusively; its name, or "" when none can be made.
std::string CreaFitxerTemporalGerma(const char *desti);
// The same with a name that ends in `terminacio` instead of ".tmp", for writers that tell a
// file's kind from the end of its name (a ".rel" from its kind letter, "I.rel").
std::string CreaFitxerTemporalGermaAmbTerminacio(const char *desti, const char *terminacio);

// Puts the finished file `temporal` in place of `desti`: its contents are flushed to the disk,
// then it is renamed over the target, then the target's folder is flushed (not where an operation
// of this thread keeps or makes the target under its journal, whose confirmation makes it durable
// and which puts the earlier file back until then). False on failure: the
// temporary file removed and the target as it was, unless `*substituit` (when given) says the
// rename was done and only the folder's flush failed: the target is then the new file, which a
// power cut may take back. A caller under a journal puts its files back (Restaura) on any
// failure, never confirms over it.
bool SubstitueixFitxerPerTemporal(const char *temporal, const char *desti, bool *substituit = nullptr);

// Removes a temporary file that will not take the target's place.
void DescartaFitxerTemporal(const char *temporal);

// Scratch bases: the files of a temporary layer take their final names only later, and are
// flushed to the disk then. Until the base is withdrawn, a replacement whose target's name begins
// with it is renamed without waiting for the disk: a crash can then lose only files that nobody
// reads under these names, and each file reaches the disk once instead of at every rewrite.
void DeclaraBaseProvisional(const char *base);
void RetiraBaseProvisional(const char *base);
// True when `nom` begins with a declared scratch base (folders' separators and case aside).
bool EsFitxerProvisional(const char *nom);
// Forgets every scratch base (tests).
void ReiniciaBasesProvisionals();

// The same for a replacement written through a stream:
//
//     SUBSTITUCIO_FITXER s;
//     FILE *f = ObreSubstitucioFitxer(&s, desti, "wb");
//     ... write to f ...
//     if (!ConfirmaSubstitucioFitxer(&s)) ... failed: the target as it was, or not yet durable ...
//
// A replacement neither confirmed nor discarded is discarded when `s` goes.
struct SUBSTITUCIO_FITXER
{
    std::string desti;
    std::string temporal;
    FILE *f = nullptr;
    // False: a replacement that takes the place of no file is renamed without being flushed
    // first, as a copy would leave it (there is no older file for a failure to lose); writers of
    // many new files, such as unpacking a package, then do not wait for the disk at each one.
    bool bolca_fitxer_nou = true;
    // Set by a confirmation that failed only in the flush of the target's folder: the target is
    // the new file all the same (see SubstitueixFitxerPerTemporal).
    bool substituit = false;

    SUBSTITUCIO_FITXER() = default;
    SUBSTITUCIO_FITXER(const SUBSTITUCIO_FITXER &) = delete;
    SUBSTITUCIO_FITXER &operator=(const SUBSTITUCIO_FITXER &) = delete;
    ~SUBSTITUCIO_FITXER();
};

// Opens the replacement of `desti` for writing with `mode` ("wb", or "w"/"wt" for a text file
// with CR LF line ends); null when it cannot be created (errno ENOMEM after message 264 when
// memory ran out).
FILE *ObreSubstitucioFitxer(SUBSTITUCIO_FITXER *s, const char *desti, const char *mode);
// Closes the stream and puts the replacement in place of the target; false (and the
// replacement removed) when a write, the close or the rename failed, or (the target replaced,
// as SubstitueixFitxerPerTemporal says, and `s->substituit` set) the flush of its folder.
bool ConfirmaSubstitucioFitxer(SUBSTITUCIO_FITXER *s);
void DescartaSubstitucioFitxer(SUBSTITUCIO_FITXER *s);
