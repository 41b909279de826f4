// The splash bitmap: packed DIBs (header, colour table, pixels) loaded from ".bmp" files into
// locked global memory, their palette and their painting into the main window.
#pragma once

#include "win32/windows.h"

#include <cstdint>

// Palette of the splash, with room for 256 entries; its count is 0 until a palette image is
// loaded.
extern LOGPALETTE *PaletaPortada;
// The splash as a packed DIB in a locked global block, or null.
extern uint8_t *DIBPortada;

#define MIDA_PALETA_PORTADA (sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY))

uint32_t MidaCapcaleraDIB(const uint8_t *dib);
uint32_t AmpladaDIB(const uint8_t *dib);
uint32_t AlcadaDIB(const uint8_t *dib);
uint32_t BitsPerPixelDIB(const uint8_t *dib);
uint32_t NColorsDIB(const uint8_t *dib);
uint8_t *BitsDIB(uint8_t *dib);
// Loads a ".bmp" file: the locked block of its DIB, or null.
uint8_t *CarregaDIB(const char *cami);
// Unlocks and frees a DIB of CarregaDIB (null is accepted).
void AlliberaDIB(uint8_t *dib);
// Fills PaletaPortada from the DIB's colour table; without a DIB, a grey ramp (and null).
uint8_t *CreaPaletaDIB(uint8_t *dib);
// WM_PAINT of the main window: the splash at 0,0, unscaled.
LRESULT PintaPortada(HWND finestra);
