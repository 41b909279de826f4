// The text of a rollback journal (general/file_protection.h), read as outside input: a journal is
// acted on only when every line of it is one this library writes.
//
//   KeraXon journal 2          the header: the version
//   P <pid> <start> [<boot>]   the process that wrote it (decimal), once, first; the start of the
//                              machine it ran in (its boot id), when it could be read
//   L <layer>                  the layer a box names (its Windows path, control characters as '?')
//   N <name>                   a file the operation makes
//   K <name>                   a file the operation keeps (its copy, if any, in the folder "<id>")
//   T <dev> <inode> <name>     a temporary file, as it was when made
//   G <folder>                 a folder where files beside their targets ("~kx<pid>_...") are made
//   S <folder>                 the same, with every folder below it
//
// Every name is a bare name of the journal's own folder: no separator, no drive, not "." or "..".
// Only the journal of the user's own temporary folder names temporary files elsewhere and "G" and
// "S" folders, by absolute POSIX paths. A last line without its end was being written when the
// process stopped (its operation had not acted on it) and is dropped, as is a tail of zero bytes
// that a power cut may leave after an append not yet made durable.
//
// A journal of the earlier version ("KeraXon journal 1", the same lines) is read under the same
// rules, but for its temporary files, which it named by absolute paths: those of its own folder
// are taken by their bare names, the others left alone (and its folder sweeps, outside the
// temporary folder's journal).
//
// The writer writes only lines its reader accepts: it checks each name and path as the reader
// does, and a journal never grows past the bound the reader holds it to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern const char CAPCALERA_DIARI[];
// A journal is at most this long (a name is at most 255 bytes: some 60,000 files a journal), and a
// line at most this.
constexpr size_t MAXIM_DIARI = 16u << 20;
constexpr size_t MAXIM_LINIA_DIARI = 8192;

struct CONTINGUT_DIARI
{
    int versio = 2;
    uint32_t pid = 0;
    uint64_t inici = 0;
    std::string arrencada; // the machine's start it ran in, when known
    std::string capa;
    std::vector<std::string> nous, guardats;
    // The temporary files, with the device and inode they had when made: a name since taken by
    // another file is not the operation's.
    struct TEMPORAL
    {
        std::string cami; // a bare name, or (the temporary folder's journal) an absolute path
        uint64_t dispositiu = 0, inode = 0;
    };
    std::vector<TEMPORAL> temporals;
    std::vector<std::string> carpetes_germans, arbres_germans;
};

enum LECTURA_TEXT_DIARI
{
    TEXT_DIARI_BE,
    TEXT_DIARI_ESQUINCAT,   // shorter than its header: cut short while it was first written
    TEXT_DIARI_ALTRA_VERSIO, // another version's header
    TEXT_DIARI_MALFORMAT     // a line this library does not write
};

// Reads the journal `text`. `absoluts`: the journal of the user's own temporary folder, whose
// temporary files and folders are absolute paths. `carpeta`: the folder it keeps (POSIX), for the
// temporary files of an earlier version's journal.
LECTURA_TEXT_DIARI LlegeixTextDiari(const std::string &text, bool absoluts, CONTINGUT_DIARI &c,
                                    const std::string &carpeta = std::string());

// Whether `nom` is a bare name of a folder, as a journal may name one.
bool EsNomNuDiari(const std::string &nom);
// Whether `nom` is the name of a journals' folder ("~kxjournal" or "~kxjournal.<uid>", in any
// case): a name the library keeps for itself in every folder.
bool EsNomCarpetaDiaris(const std::string &nom);
// Whether `nom` is the name of a file the library writes beside its target ("~kx" + a process in
// hexadecimal + "_" ...), in any case.
bool EsNomGermaDiari(const std::string &nom);
// Whether `cami` is an absolute POSIX path without "." or ".." components, doubled separators or
// a final one, as the temporary folder's journal may name one.
bool EsCamiAbsolutDiari(const std::string &cami);
// Whether `id` is a journal's id: "<process>-<counter>", both in lowercase hexadecimal.
bool EsIdDiari(const std::string &id);
// The process number of a journal's id.
uint32_t ProcesIdDiari(const std::string &id);

// The lines as written. A name or path the reader would not accept gives no line (empty).
std::string LiniaNomDiari(char tipus, const std::string &nom);
std::string LiniaTemporalDiari(uint64_t dispositiu, uint64_t inode, const std::string &cami);
// The "L" line: the layer's name with its control characters as '?', cut to a line's bound.
std::string LiniaCapaDiari(const std::string &capa);
// A "G" or "S" line, or empty when the reader would not take the folder.
std::string LiniaCarpetaDiari(char tipus, const std::string &carpeta);
std::string CapcaleraDiari(uint32_t pid, uint64_t inici, const std::string &arrencada);
