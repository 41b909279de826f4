// The extent of a layer or of a region: minimum and maximum x, minimum and maximum y. An empty
// extent holds the no-value number in the minima and its negative in the maxima.
#pragma once

#define VALOR_ENVOLUPANT_BUIT 2.9e+301

struct ENVOLUPANT
{
    double MinX;
    double MaxX;
    double MinY;
    double MaxY;
};

inline void BuidaEnvolupant(ENVOLUPANT *env)
{
    env->MinX = VALOR_ENVOLUPANT_BUIT;
    env->MaxX = -VALOR_ENVOLUPANT_BUIT;
    env->MinY = VALOR_ENVOLUPANT_BUIT;
    env->MaxY = -VALOR_ENVOLUPANT_BUIT;
}
