// The general keys of [METADADES] of a ".rel", which describe the metadata itself: its
// languages, the HTML and XML documents it is published into (template and output file per
// language), its date stamp, its character set and the organisations responsible for it (in
// [METADADES:ORGANISME_<k>] sections).
#pragma once

#include "rel/metadata_record.h"

#include <cstdint>
#include <ctime>
#include <string>

// Flag of EscriuMetaMetaDadesREL: the date stamp is written as the record holds it and no
// default organisation is added.
#define ESCRIU_METAMETADADES_SENSE_DATA 0x0080

// The standard templates of the suite: the marker a ".rel" holds for each and its file in the
// templates folder ([KeraXon] "PlantillaDir" of the suite's settings).
struct PLANTILLA_ESTANDARD_MD
{
    const char *marca;
    const char *fitxer;
    bool xml;
};
extern const PLANTILLA_ESTANDARD_MD PLANTILLES_ESTANDARD_MD[5];
// The templates folder, resolved against the program's folder.
std::string DonaDirectoriPlantillesMD();

// Languages, documents, date stamp, the check of the declared character set (messages only) and
// the contact organisations, sorted. `flags` carries SUFIX_IDIOMA_MD_PRIMER. 0 done, 1 out of
// memory (message 264; what was read stays in the record).
int LlegeixConfiguracioMD(const char *rel, METADADES_CAPA *md, uint32_t flags);

// Writes those keys (deleting those at their default and the organisation sections beyond the
// ones written); unless ESCRIU_METAMETADADES_SENSE_DATA the date stamp becomes the date of the
// file's previous version (now for a new file) and the suite's organisation is added as the
// processor. 0 done, 1 when a key could not be written or memory ran out.
int EscriuMetaMetaDadesREL(const char *rel, METADADES_CAPA *md, uint32_t flags);
// "MDIdiom": the codes of the used slots joined by ",". 0 done, 1 write failure.
int EscriuMDIdiom(const char *rel, const METADADES_CAPA *md);
// The codes of the entries of origin 0 joined by ",", in a static buffer; null when there is
// none or when there are 128 or more entries (message 486).
const char *DonaLlistaIdiomesMD(uint32_t n, const IDIOMA_MD *llista);

// A path as a ".rel" keeps it: relative to the ".rel" file's folder when it can be.
std::string DonaCamiRelatiuMD(const char *rel, const char *cami);

// The clock of the date stamp of a new ".rel": null for the system's (tests fix it).
void FixaRellotgeDataMetaDades(time_t (*rellotge)());
