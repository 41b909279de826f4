// What the writer and the reader of table descriptions in a ".rel" share: the table of
// geotopological fields and the units they take, the texts of the relation kinds and of the
// variable treatments, the multilingual separator keys ("-SEPARA-" plus a language suffix) with
// their encoding. The DBF layer and the raster band code read separators and treatments only
// through these functions.
#pragma once

#include "general/multilingual_text.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Units kinds of a geotopological field.
#define UNITATS_GEOTOPO_CAP 0
#define UNITATS_GEOTOPO_LINEALS 1
#define UNITATS_GEOTOPO_AREALS 2

#define N_CAMPS_GEOTOPO 17

// One row of the table of geotopological fields; the row order is also the order in which
// [GEOMETRIA_I_TOPOLOGIA] is read and written.
struct CAMP_GEOTOPO_REL
{
    uint8_t tipus;           // geotopological kind of the field
    const char *clau;        // key in [GEOMETRIA_I_TOPOLOGIA], null for the IdGrafic row
    const char *nom_defecte; // field name looked for when the key is absent
    uint8_t tractament;      // 1 categorical, 2 ordinal, 3 quantitative continuous
    uint8_t unitats;         // UNITATS_GEOTOPO_*
    uint8_t MostrarUnitats;
};
extern const CAMP_GEOTOPO_REL TaulaCampsGeoTopo[N_CAMPS_GEOTOPO];

// The row of a kind, -1 when absent.
int DonaIndexTipusGeoTopo(uint8_t tipus);
// The units of a field of that kind in a layer whose horizontal units are `unitats_capa` (null:
// none). With `ellipsoidal` 0 the ellipsoidal kinds 6, 12 and 14 leave the buffer unchanged and
// give 0. 0 units set, 1 kind not in the table or no buffer.
int DonaUnitatsCampGeoTopo(uint8_t tipus, const char *unitats_capa, char *unitats, size_t mida,
                           int ellipsoidal);

// The text of a relation kind (byte 0 to 7), null for another byte; the byte of a text (exact
// comparison), -1 for an unknown one.
const char *DonaTextTipusRelacio(uint8_t tipus);
int DonaTipusRelacioDeText(const char *text);

// Variable treatments.
#define TRACTAMENT_CATEGORIC 1
#define TRACTAMENT_ORDINAL 2
#define TRACTAMENT_QUANTITATIU_CONTINU 3

// "Categoric", "Ordinal", and "QuantitatiuContinu" for any other value.
const char *DonaTextTractamentVariable(uint8_t tractament);
// Reads a treatment key (the text of the default when absent). 1 understood; 0 for any other
// text: reported, and *tractament receives the default.
int LlegeixTractamentVariableREL(const char *seccio, const char *clau, const char *rel, uint8_t defecte,
                                 uint8_t *tractament);
// Deletes the key when the treatment equals the default and `forca` is 0; otherwise writes its
// text (an unknown value is reported and written as "Categoric"). 1 done, 0 write failure.
int EscriuTractamentVariableREL(const char *seccio, const char *clau, const char *rel, uint8_t defecte,
                                uint8_t tractament, int forca);

// The five suffixes a multilingual key can carry: "", "_cat", "_spa", "_eng", "_alt".
extern const char *const SUFIXOS_IDIOMA_TAULA_REL[5];

// A separator as written: one trailing CR LF removed, CR LF as LF, then an HTML text gets its
// LF as " <br REL>" and any other its control characters and quotes as C escapes. A new text,
// null for a null text or out of memory (message 264).
char *CodificaSeparadorREL(const char *text);
// A separator value as read back: HTML markers or C escapes undone, LF as CR LF; with
// `afegeix_salt` (or for an empty value) CR LF appended. A new text, null after message 264.
char *DescodificaSeparadorREL(const char *valor, bool afegeix_salt);
// Reads "-SEPARA-" plus the suffix (null as "") decoded as DescodificaSeparadorREL with a line
// break appended; *text null when the key is absent. 0 done, 1 out of memory.
int LlegeixSeparadorClauREL(const char *seccio, const char *rel, const char *sufix, char **text);
// Deletes "-SEPARA-" with each of the five suffixes. 0 done, 1 failure (message 40).
int EsborraSeparadorsREL(const char *seccio, const char *rel);
// Writes the text encoded as CodificaSeparadorREL under "-SEPARA-" plus the suffix. 0 done,
// 1 out of memory or write failure (message 40).
int EscriuSeparadorClauREL(const char *seccio, const char *rel, const char *sufix, const char *text);

// Sections of ".rel" files that a description is being read, written or removed from: a
// description that leads back to one in progress (a ".rel" that names itself, a cycle of
// joins) must be dropped, never followed. EntraSeccioRELEnCurs marks one (false when it is in
// progress already, nothing marked); SurtSeccioRELEnCurs unmarks it.
bool EntraSeccioRELEnCurs(const char *rel, const char *seccio);
void SurtSeccioRELEnCurs(const char *rel, const char *seccio);
// Forgets every mark (tests).
void ReiniciaSeccionsRELEnCurs();

// The key a section in progress is marked by; leaving by it allocates nothing.
std::string ClauSeccioRELEnCurs(const char *rel, const char *seccio);
bool EntraClauSeccioRELEnCurs(const std::string &clau);
void SurtClauSeccioRELEnCurs(const std::string &clau);

// Marks a section for the life of the object; `entrat` false when it was in progress already.
// The key is made once, when the mark is set: a destructor that needed memory could not say so.
struct SECCIO_REL_EN_CURS
{
    std::string clau;
    bool entrat;
    SECCIO_REL_EN_CURS(const char *r, const char *s)
        : clau(ClauSeccioRELEnCurs(r, s)), entrat(EntraClauSeccioRELEnCurs(clau))
    {
    }
    ~SECCIO_REL_EN_CURS()
    {
        if (entrat) SurtClauSeccioRELEnCurs(clau);
    }
    SECCIO_REL_EN_CURS(const SECCIO_REL_EN_CURS &) = delete;
    SECCIO_REL_EN_CURS &operator=(const SECCIO_REL_EN_CURS &) = delete;
};
