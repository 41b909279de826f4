// The horizontal and vertical reference systems of a metadata record in its ".rel" file
// ([SPATIAL_REFERENCE_SYSTEM:HORIZONTAL] and [SPATIAL_REFERENCE_SYSTEM:VERTICAL], each with a
// quality section): reading, writing, the units and name of a record's system, and the default
// system given to an image that arrives without one.
#pragma once

#include "rel/metadata_record.h"

#include <cstdint>

#define SECCIO_SIST_REF_HORITZONTAL "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL"
#define SECCIO_SIST_REF_VERTICAL "SPATIAL_REFERENCE_SYSTEM:VERTICAL"
#define SECCIO_QUALITAT_SIST_REF_HORITZONTAL "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:QUALITY"
#define SECCIO_QUALITAT_SIST_REF_VERTICAL "SPATIAL_REFERENCE_SYSTEM:VERTICAL:QUALITY"

#define NOM_SIST_REF_CARTOGRAFIC "Cartographic"
#define NOM_SIST_REF_LOCAL "Local"
#define NOM_SIST_REF_GRAFIC "Grafic-KeraXon"
#define NOM_SIST_REF_PLA "plane"

// Flag of LlegeixSistRefMD: build the reference-system object of a cartographic system.
#define LLEGEIX_SIST_REF_MD_CREA_OBJECTE 0x10
// Results of LlegeixSistRefMD (added to the reader's mask).
#define SIST_REF_MD_SENSE_DOC 5         // an old ".rel": its vector documentation cannot be read
#define SIST_REF_MD_SENSE_FITXER 6      // an old ".rel": no data file
#define SIST_REF_MD_OBJECTE_FALLIT 0x20 // the system object could not be built
// Flag of EscriuSistemesReferenciaMD: do not test first that the file can be written.
#define ESCRIU_SIST_REF_MD_SENSE_COMPROVAR 0x1

// The name of a record's system: "Grafic-KeraXon" for a graphic one, "plane" for a local one
// without identifier, its identifier otherwise. Empty for null.
const char *DonaNomSistRefMD(const SIST_REF_HORITZONTAL *sistema);

// Definition, identifier and units of a horizontal system from `seccio`, with `defecte` as the
// definition of a missing key; "Grafic-KeraXon" is refused (an error, read as Local) unless
// `grafic`. 0, or 1 for a missing argument.
int LlegeixSistRefHoritzontal(const char *rel, const char *seccio, const char *defecte,
                              SIST_REF_TRIPLET_MD *sistema, bool grafic);
int LlegeixSistRefHoritzontal(const char *rel, const char *seccio, const char *defecte,
                              SIST_REF_HORITZONTAL *sistema, bool grafic);
// Both blocks of the record from a ".rel" of metadata version 4 or more; for an older one only
// the checks of its vector documentation (results 5 and 6), whose conversion into the block is
// done by the documentation converters. A result mask: 0 done.
uint32_t LlegeixSistRefMD(const char *rel, METADADES_CAPA *md, uint32_t flags);

// The units of the record's system (at most 65 characters) in `buffer` (66 bytes) or, when null,
// in a static buffer that the next call overwrites: "pixels" for a plane without units,
// "unknown" for unknown ones, else the record's units or its system's.
char *DonaUnitatsSistRefMD(char *buffer, const METADADES_CAPA *md, const char *rel);
// Cartographic, with the system and units of the metric settings ([Metrica] of the suite's
// parameter file). Nothing for null.
void AssignaSistRefMetricaMD(METADADES_CAPA *md);
// For an image without a reference system: with `pregunta`, asks whether it is lat/long-WGS84
// (Yes, also when boxes are silenced) or the metric settings' system; without, the latter.
void AssignaSistRefPerDefecteMD(METADADES_CAPA *md, bool pregunta);

// Writes both blocks (the reference system of an old ".rel" into its arcs' vector
// documentation). Keys that hold their default are deleted; a system taken over from a parent
// leaves no definition keys. 0 done, 1 failure.
int EscriuSistemesReferenciaMD(const char *rel, const METADADES_CAPA *md, uint32_t flags);
// The three keys that define a horizontal system; `defecte` (0 to 2) is the definition that
// needs no key. With `esborra_tot` the three keys are deleted. 0 done, 1 on a refused key or a
// missing argument.
int EscriuDefinicioSistRefHoritzontal(const char *rel, const char *seccio, uint8_t defecte,
                                      const SIST_REF_TRIPLET_MD *sistema, bool grafic, bool esborra_tot);
int EscriuDefinicioSistRefHoritzontal(const char *rel, const char *seccio, uint8_t defecte,
                                      const SIST_REF_HORITZONTAL *sistema, bool grafic, bool esborra_tot);

// The error for a definition of section `seccio` that is none of those allowed (the graphic one
// allowed with `grafic`).
void MostraDefinicioSistRefIncorrecta(const char *seccio, bool grafic);
// The suite's parameter file, found beside the program the first time it is needed; null when
// it cannot be named.
const char *AsseguraFitxerParametresMD();
