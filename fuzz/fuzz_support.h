// Common ground of the fuzz targets: one private folder per process that stands for drive C:,
// the registry file and the temporary folder, the real message tables, the box recorder, and
// the way an input reaches the library: as a file in a fresh folder of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kxfuzz
{
// Prepares the process on the first call (later calls only forget the boxes shown so far).
void Inicia();

// The private folder of the process (POSIX path).
const std::string &Carpeta();

// An empty folder of that name below the private folder, emptied first (POSIX path).
std::string CarpetaNeta(const char *nom);

// Windows form of a POSIX path, as the library takes it.
std::string Windows(const std::string &posix);

bool EscriuFitxer(const std::string &posix, const void *dades, size_t n);
bool EscriuFitxer(const std::string &posix, const std::string &dades);
// The whole file; `existeix` (when given) tells whether it could be read.
std::string LlegeixFitxer(const std::string &posix, bool *existeix = nullptr);

// Every regular file and folder below `posix` with the bytes of the files, in sorted order, but
// for what lies below the relative folder `excepte`: what a check compares before and after.
std::string InstantaniaCarpeta(const std::string &posix, const std::string &excepte = "");

// InstantaniaCarpeta with every entry's permissions and every link's text too, the entries named
// by their paths' text (links are neither followed nor resolved): what a target checks where its
// excepted folder holds links, or a change of mode must show.
std::string InstantaniaAmbModes(const std::string &posix, const std::string &excepte = "");

// A fresh target folder `nom` below the private folder, holding links of every kind, and a fresh
// folder `nom` + "_fora" beside it that they lead to: links to a folder inside ("curt", relative;
// "llarg", absolute), to the target itself ("self", "dins/back"), out of it ("fora", relative;
// "absfora", absolute; "X", beside a folder "x" of the same name but for its case;
// "dins/amunt", climbing), a link to a file outside ("enllac.txt"), and a read-only file linked
// from outside ("dur.txt"). The target's POSIX path.
std::string CarpetaAmbEnllacos(const char *nom);

// A progress callback of the unpacking that replaces the target's folder `carpeta` by a link to
// `cap_a` at the end of the first member (the folder kept aside): a folder that becomes a link
// while members are written.
struct CANVI_CARPETA
{
    std::string carpeta, cap_a;
    bool fet = false;
};
int CanviaCarpetaEnAcabarMembre(const char *text, uint32_t, uint32_t, void *canvi);

// Splits the input at its first byte `separador`: the part before and the part after (empty
// when there is no separator).
void Separa(const uint8_t *dades, size_t n, char separador, std::string &primer, std::string &resta);

// The rows of an image that a target reads: every row up to a million pixels, else the first
// rows up to about that many pixels (at least 4), so that any declared size is opened and read
// while each input stays quick.
uint32_t FilesALlegir(uint32_t columnes, uint32_t files);

// Ends the process as a finding: prints what failed and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Falla(const char *condicio, const char *fitxer, int linia);
} // namespace kxfuzz

// An invariant of a target: its failure is a finding.
#define KX_FUZZ_COMPROVA(condicio)                                                                           \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condicio)) kxfuzz::Falla(#condicio, __FILE__, __LINE__);                                       \
    } while (0)
