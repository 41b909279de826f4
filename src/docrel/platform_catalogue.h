// The constant tables of the platform and instrument of an image: the kinds of scene, the
// admissible sources of the orientation values, and the catalogue of platforms (aircraft and
// satellites) with the instruments each carries, from which image importers fill the record.
#pragma once

#include "rel/platform_instrument.h"

#include <cstddef>
#include <cstdint>

#define N_TIPUS_ESCENA 11
#define N_PLATAFORMES 51
#define N_INSTRUMENTS 194
#define N_INSTRUMENTS_PLATAFORMA 22
#define SENSE_INSTRUMENT 0xFF

// A kind of scene: its message and its one-character code (empty: the unknown scene).
struct TIPUS_ESCENA
{
    uint16_t missatge;
    char codi[2];
};
extern const TIPUS_ESCENA TaulaTipusEscena[N_TIPUS_ESCENA];

// The messages a source field may name, in the order offered.
struct FONTS_ADMISSIBLES
{
    const uint16_t *missatges;
    size_t n;
};
extern const FONTS_ADMISSIBLES FontsInstrumentPosition;
extern const FONTS_ADMISSIBLES FontsInstrumentAttitude;
extern const FONTS_ADMISSIBLES FontsFocalLength;
extern const FONTS_ADMISSIBLES FontsLocalPrincipalPoint;
// 1 when the message is one of the list's.
int EsFontAdmissible(const FONTS_ADMISSIBLES *fonts, uint16_t missatge);

// A platform: full name, short name ("STB#" names are message descriptors) and the rows of
// TaulaInstruments it offers, SENSE_INSTRUMENT in the unused places.
struct PLATAFORMA_CATALEG
{
    const char *nom;
    char nom_curt[20];
    uint8_t instruments[N_INSTRUMENTS_PLATAFORMA];
};
struct INSTRUMENT_CATALEG
{
    const char *nom;
    char nom_curt[20];
};
extern const PLATAFORMA_CATALEG TaulaPlataformes[N_PLATAFORMES];
extern const INSTRUMENT_CATALEG TaulaInstruments[N_INSTRUMENTS];

// What an importer that recognises a row writes: the short name unchanged, the full name as
// its text. 0 done, 1 for a null record or a row outside the table.
int AssignaPlataformaCatalegMD(PLATAFORMA_INSTRUMENT *plataforma, uint32_t fila);
int AssignaInstrumentCatalegMD(PLATAFORMA_INSTRUMENT *plataforma, uint32_t fila);
