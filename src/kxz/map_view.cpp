/*
 * Reads a map section's extent as two minimum-maximum pairs.
 */
#include "kxz/map_view.h"

#include "general/profile_values.h"
#include "refsys/envelope.h"

void LlegeixVistaMapa(const char *mapa, const char *seccio, double v[4])
{
    const char *claus[4] = {"MinX", "MaxX", "MinY", "MaxY"};
    for (int i = 0; i < 4; i += 2)
    {
        v[i] = LlegeixDoubleINI(mapa, seccio, claus[i], VALOR_ENVOLUPANT_BUIT, 15);
        v[i + 1] = LlegeixDoubleINI(mapa, seccio, claus[i + 1], -VALOR_ENVOLUPANT_BUIT, 15);
        // The negated default marks a maximum that was not found, so its pair is emptied.
        if (v[i + 1] == -VALOR_ENVOLUPANT_BUIT) v[i] = VALOR_ENVOLUPANT_BUIT;
    }
}
