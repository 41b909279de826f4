// The text of a rollback journal (general/file_protection.h), read as outside input: a journal is
// acted on only when every line of it is one this library writes.
//
//   KeraXon journal 2          the header: the version
//   P <pid> <start>            the process that wrote it (decimal), once, first
//   L <layer>                  the layer a box names (its Windows path)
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
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern const char CAPCALERA_DIARI[];
// A journal is at most this long (a few KB a file it names), and a line at most this.
constexpr size_t MAXIM_DIARI = 4u << 20;
constexpr size_t MAXIM_LINIA_DIARI = 8192;

struct CONTINGUT_DIARI
{
    uint32_t pid = 0;
    uint64_t inici = 0;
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
// temporary files and folders are absolute paths.
LECTURA_TEXT_DIARI LlegeixTextDiari(const std::string &text, bool absoluts, CONTINGUT_DIARI &c);

// Whether `nom` is a bare name of a folder, as a journal may name one.
bool EsNomNuDiari(const std::string &nom);
// Whether `cami` is an absolute POSIX path without "." or ".." components, doubled separators or
// a final one, as the temporary folder's journal may name one.
bool EsCamiAbsolutDiari(const std::string &cami);
// Whether `id` is a journal's id: "<process>-<counter>", both in lowercase hexadecimal.
bool EsIdDiari(const std::string &id);
// The process number of a journal's id.
uint32_t ProcesIdDiari(const std::string &id);

// The lines as written.
std::string LiniaNomDiari(char tipus, const std::string &nom);
std::string LiniaTemporalDiari(uint64_t dispositiu, uint64_t inode, const std::string &cami);
std::string CapcaleraDiari(uint32_t pid, uint64_t inici);
