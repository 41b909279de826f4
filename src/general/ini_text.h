// The in-memory form of one INI text: sections and keys that keep the comments and other lines
// of the file, in file order (positions) and in sorted arrays (lookup by name, ASCII case
// ignored), and its written form.
#pragma once

#include "win32/durable_files.h"
#include "win32/time.h"

#include <cstddef>
#include <cstdint>

// Names that may repeat: a section, and a key inside a section.
#define NOM_SECCIO_REPETIBLE_INI "ASSOCIAT"
#define NOM_CLAU_REPETIBLE_INI "-SEPARA-"

// Not found, as an array index.
#define INI_NO_TROBAT ((size_t)-1)

struct CLAU_INI
{
    char *nom;
    size_t lon_nom;
    char *valor;
    size_t lon_valor;
    char *text_previ; // the comments and other lines before the key line, or null
    size_t lon_text_previ;
    uint32_t posicio; // place in the section's file order
};

struct SECCIO_INI
{
    char *nom;
    size_t lon_nom;
    char *text_previ; // the text between the previous section's last key and the header, or null
    size_t lon_text_previ;
    // What followed ']' on the header line when it is no key ("[A][B]", "[A][", "[A] ; note"):
    // written back after ']' as it was read, since on a line of its own it could read as another
    // header. Null when the header line ends at ']' (or holds only blanks or a key after it).
    char *resta_capcalera;
    size_t lon_resta_capcalera;
    CLAU_INI *claus; // sorted by name
    size_t n_claus;
    size_t cap_claus;
    uint32_t seguent_clau;
    uint32_t posicio; // place in the file order
};

struct DOCUMENT_XML;
struct FITXER_INI;
struct CANVIS_INI;

// INI text held in a node of an XML document.
struct ORIGEN_XML_INI
{
    DOCUMENT_XML *document; // not owned
    char *xpath;
    char *prefix; // or null
    // Puts the text back into its node: set by the reader that took it from there, so that saving
    // an INI file reaches the XML code only for such a text.
    int (*desa)(FITXER_INI *fitxer);
};

struct FITXER_INI
{
    char *clau; // normalised path: the cache's key
    char *cami; // path as opened
    ORIGEN_XML_INI *origen_xml;
    FILETIME data_escriptura; // local last-write time at load; zero when unknown
    // What the disk held when it was loaded (or last written back): a write-back finds by it
    // whether another program changed the file since.
    bool hi_era;
    KX_VERSIO_FITXER versio;
    bool modificat;
    bool escrit;          // changed by a caller's write, not only by merging repeated sections
    bool marca_utf8;      // the file began with the UTF-8 byte-order mark, written back with it
    SECCIO_INI *seccions; // sorted by name
    size_t n_seccions;
    size_t cap_seccions;
    uint32_t seguent_seccio;
    size_t pista_seccio; // index of the last section found
    char *text_final;    // what follows the last key of the last section, or null
    size_t lon_text_final;
    uint32_t rang; // 0 for the most recently used file
    // The writes since it was loaded (general/ini_changes.h), or null.
    CANVIS_INI *canvis;
};

// Case-insensitive comparison of names (ASCII letters only).
int ComparaNomsINI(const char *a, const char *b);

// Parses a whole text framed with a line feed before and after (modified in place) into the
// file's sections: cut at every line feed followed by '[', sorted, repeated sections merged, the
// trailing text kept. `n_claudators` is the first capacity of the section array (0: counted).
// 0 done, 1 failure after its message.
int InterpretaTextINI(FITXER_INI *fitxer, char *text, size_t n_claudators);

// Trims line feeds, spaces and tabs at both ends of [*inici, *fi).
void RetallaBlancsLiniesINI(const char **inici, const char **fi);

// Lookups; the section search starts from and updates the file's hint.
size_t CercaSeccioINI(FITXER_INI *fitxer, const char *nom);
size_t CercaClauINI(const SECCIO_INI *seccio, const char *nom);
// Indices of the sections and keys in file order (a heap array the caller frees), or null.
size_t *OrdreSeccionsINI(const FITXER_INI *fitxer);
size_t *OrdreClausINI(const SECCIO_INI *seccio);

// Editing; each marks the file modified where it changes something. 0 done, 1 out of memory.
int CanviaValorClauINI(FITXER_INI *fitxer, CLAU_INI *clau, const char *valor);
int AfegeixClauINI(FITXER_INI *fitxer, SECCIO_INI *seccio, const char *nom, const char *valor);
int AfegeixSeccioINI(FITXER_INI *fitxer, const char *nom, const char *clau, const char *valor);
// A deletion that would lose the comment lines of the entry (no memory to hand them on) deletes
// nothing and gives 1.
int EsborraEntradaClauINI(FITXER_INI *fitxer, SECCIO_INI *seccio, size_t index);
int EsborraSeccioINI(FITXER_INI *fitxer, size_t index);
// Parses the text of one section ("\n[name]\n" and key lines) as a new section, or again in
// place of section `index` (its position and leading text stay). 0 done, 1 failure.
int InterpretaSeccioNovaINI(FITXER_INI *fitxer, char *text);
int ReinterpretaSeccioINI(FITXER_INI *fitxer, size_t index, char *text);

// The value is written between double quotes when it needs them to read back the same.
bool ValorNecessitaCometesINI(const char *valor, size_t lon);
// Written form of the whole file (line feeds; text mode makes them CR LF): written into `desti`
// when given, its length into `*lon` either way. 0 done, 1 out of memory (shown). A line of a
// kept text (comments and other lines) that begins with '[' is written after a blank, so that it
// never reads back as a header: the reader trims that blank again.
int FormaEscritaINI(const FITXER_INI *fitxer, char *desti, size_t *lon);

void AlliberaSeccioINI(SECCIO_INI *seccio);
// Frees the sections and trailing text of a file (its cache fields stay).
void AlliberaContingutFitxerINI(FITXER_INI *fitxer);
