// The view a map file keeps of its layers.
#pragma once

// MinX, MaxX, MinY and MaxY of a section of a map file ("VISTA", "VISTA_GENERAL"); a missing
// maximum empties its minimum too (VALOR_ENVOLUPANT_BUIT).
void LlegeixVistaMapa(const char *mapa, const char *seccio, double v[4]);
