// The platform and instrument of a satellite or airborne image (PLATAFORMA_INSTRUMENT), held by
// the technical aspects of a raster record: its creation with the unknown platform and sensor,
// its copy and release, and the getters of its four names, which may be message descriptors.
#pragma once

#include "general/multilingual_values.h"

#include <cstdint>

// A reference triple, laid out as the first three fields of SIST_REF_HORITZONTAL.
struct SIST_REF_TRIPLET_MD
{
    uint8_t HorizontalSystemDefinition; // 0 Cartographic, 1 Local
    char HorizontalSystemIdentifier[80];
    char unitats[66];
};

struct PLATAFORMA_INSTRUMENT
{
    char MissionName[40];
    char PlatformFullName[60];
    char PlatformShortName[20];
    char PlatformSerialIdentifier[10];
    char InstrumentFullName[75];
    char InstrumentShortName[20];
    char TipusEscena[2];
    char PathNumber[30];
    char RowNumber[30];
    char FinalRowNumber[30];
    uint8_t RowNumberIsApprox;
    double InstrumentPosition[3];
    SIST_REF_TRIPLET_MD InstrumentPosition_SRH;
    TEXT_MULTILINGUE font_InstrumentPosition;
    double InstrumentAttitude_deg[3];
    TEXT_MULTILINGUE font_InstrumentAttitude_deg;
    double FocalLength_mm;
    TEXT_MULTILINGUE font_FocalLength_mm;
    double LocalPrincipalPointOfSymmetry[2];
    SIST_REF_TRIPLET_MD LocalPrincipalPointOfSymmetry_SRH;
    TEXT_MULTILINGUE font_LocalPrincipalPointOfSymmetry;
};

struct METADADES_CAPA;

// A new record with the unknown platform and sensor, no numbers and empty sources; null after
// message 264 (nothing stays allocated).
PLATAFORMA_INSTRUMENT *CreaPlataformaInstrument();
// Releases the four sources, frees the record and nulls the pointer; nothing for a null one.
void AlliberaPlataformaInstrumentMD(PLATAFORMA_INSTRUMENT **plataforma);
// A new record equal to the source with its sources duplicated; nothing when the source pointer
// is null. 0 done, 1 out of memory (message 264; the destination pointer stays null).
int CopiaPlataformaInstrumentMD(PLATAFORMA_INSTRUMENT **desti, PLATAFORMA_INSTRUMENT *const *font);

// The text of a name (a descriptor shows its message) in a static buffer of the field's size,
// valid until the next call of the same getter; empty when the record has no platform.
const char *DonaNomPlataformaMD(const METADADES_CAPA *md);
const char *DonaTipusPlataformaMD(const METADADES_CAPA *md);
const char *DonaNomSensorMD(const METADADES_CAPA *md);
const char *DonaTipusSensorMD(const METADADES_CAPA *md);
