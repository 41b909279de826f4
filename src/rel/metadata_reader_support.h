// What the ".rel" reader stands on besides the keys: the data extension that a documentation or
// data extension stands for, the identifier of a new record, the words that mean "unknown", the
// kind of the record's horizontal reference system, and the single way out of the reader.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

#define MIDA_IDENTIFICADOR_MD 255

// The data extension, with its point, of an extension given with or without its point (".pnt"
// for "dvt" or "PNT", ".tif" for "tif"); the empty text when none.
const char *DonaExtensioDadesDeExtensio(const char *extensio);
// "<file name without extension, at most 248 characters>_<five random digits>" in a static
// buffer valid until the next call. The generator is seeded from the clock at the first call.
const char *CreaIdentificadorMD(const char *fitxer);
// Forgets that the generator was seeded (tests).
void ReiniciaIdentificadorMD();
// 1 when the text is "unknown", "desconegut", "desconeguda", "desconegudes" or "unspecified"
// without regard to case, else 0.
int EsParaulaDesconegut(const char *text);
// 1 when the record's horizontal reference system is cartographic.
int EsSistRefCartograficMD(const METADADES_CAPA *md);
// Frees the text and releases the record (either may be null); returns the mask unchanged.
uint32_t SurtLlegeixMetaDades(uint32_t mascara, char *text, METADADES_CAPA *md);
