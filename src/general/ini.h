// Reading and writing INI files (settings, the parameter file, package lists, ".rel" metadata)
// through the cached models of ini_cache.h, with the conventions of the private-profile
// functions: a missing value gives the caller's default, lists of names are NUL-separated and
// end with an empty name, a result that does not fit is cut. Writes reach the disk when the file
// is written back (EscriuCadenaINI with a null section, eviction, end of process).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Default that tells a missing key from an empty value.
#define VALOR_CLAU_ABSENT_INI "@#&%$|``|$%&#@"

// Reads a value (section and key), the key names of a section (key null) or the section names
// (section null) into the buffer. Returns the length; `necessari` (or null) receives the size
// that would hold the whole result, or 0 when the default was given.
size_t LlegeixCadenaINI(const char *seccio, const char *clau, const char *defecte, char *buffer, size_t mida,
                        const char *fitxer);
size_t LlegeixCadenaINIMida(const char *seccio, const char *clau, const char *defecte, char *buffer,
                            size_t mida, const char *fitxer, size_t *necessari);
// As LlegeixCadenaINI; when the result does not fit, the whole of it is read into a heap text
// returned in `*heap` (the caller frees it; null otherwise).
size_t GPPS_QL(const char *seccio, const char *clau, const char *defecte, char *buffer, size_t mida,
               const char *fitxer, char **heap);

// The whole value of a key however long it is (through GPPS_QL), or the default.
std::string LlegeixValorSencerINI(const char *seccio, const char *clau, const char *defecte, const char *fitxer);

// Sets a value (1 done, 0 failure); a null value deletes the key, a null key the section (1);
// a null section writes the file back and forgets it (0; 1 at once when nothing is cached and
// key and value are null too), also when it could not be written back: a writer whose changes
// must reach the disk writes back through DesaEscripturesIOblidaFitxerINI, which says so; this
// form stays only where nothing depends on the write-back (a flush before a read, a cache drop).
// A section, key or value holding CR or LF is refused (0, after the message naming the file): it
// would read back as further keys.
int EscriuCadenaINI(const char *seccio, const char *clau, const char *valor, const char *fitxer);

// The section's keys as "name=value" entries, NUL-separated, ended by an empty entry.
size_t LlegeixSeccioINI(const char *seccio, char *buffer, size_t mida, const char *fitxer, size_t *necessari);
// Replaces or adds a section from such entries. 1 done, 0 failure (an entry holding CR or LF too).
int EscriuSeccioINI(const char *seccio, const char *text, const char *fitxer);

bool ExisteixSeccioINI(const char *seccio, const char *fitxer);
bool ExisteixClauINI(const char *seccio, const char *clau, const char *fitxer);
// Wraps a text that begins and ends with '"' in one more pair, so that it is stored as it is
// (the buffer has room for 2 more characters).
char *ProtegeixCometesINI(char *text);

// The three argument buffers (section, key, value or default): copies trimmed, the value
// without one pair of enclosing quotes, converted to the character set of text files. Null
// arguments stay null. 0 done, 1 out of memory (shown). The buffers are the process's: a caller
// holds the cache's lock (BLOQUEIG_CACHE_INI) for as long as it uses them.
int PreparaArgumentsINI(const char *seccio, const char *clau, const char *valor, char **seccio_arg,
                        char **clau_arg, char **valor_arg);
// Frees the argument buffers (end of process, tests).
void AlliberaArgumentsINI();

// Every failure of the INI layer is counted: out of memory (message 264, shown through
// AvisaSenseMemoriaINI) and a file that exists but cannot be read (its message shown where it
// failed, then ComptaFalladaINI). A read that failed gives its default as a missing value does,
// so a caller that must tell the two apart compares the count before and after, or reads through
// LlegeixValorINI; a writer that relies on reads does the same to know that what it wrote may be
// incomplete. The count goes back to 0 with ReiniciaCacheINI.
void AvisaSenseMemoriaINI();
void ComptaFalladaINI();
uint64_t DonaFalladesINI();

// What a read found: the value, nothing (the file, the section or the key is missing), or a
// failure, already reported.
enum LECTURA_INI
{
    LECTURA_INI_TROBADA,
    LECTURA_INI_ABSENT,
    LECTURA_INI_FALLIDA
};
// The whole value of a key, however long, into `*valor` (null: only whether it is there).
LECTURA_INI LlegeixValorINI(const char *seccio, const char *clau, std::string *valor, const char *fitxer);
