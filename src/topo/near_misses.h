// The near-miss report of a loaded line store: every pair of segments whose closest approach lies
// strictly inside a distance band becomes a two-vertex line of a ".vec" text labelled by its
// length, and the distances are counted in logarithmic classes written as a CSV table.
#pragma once

#include "topo/line_store.h"

#include <cstdint>
#include <cstdio>
#include <vector>

struct PARAMETRES_PROXIMITATS
{
    const char *nom_sortida; // the ".vec" is this name plus ".vec"
    const char *sufix_csv;   // the CSV: the name without extension plus this suffix
    FILE *fitxer;            // open while writing
    uint32_t classes_decada; // at least 1
    double minim;            // on return, the lowest class bound
    double maxim;            // on return, the bound just above the highest class
};

// The class bounds of a band: 10^e x r^m (e = floor(log10(minimum)), r = 10^(1/k)) from the first
// not below the minimum, each the previous times r, while below maximum - precision; the bound that
// follows the last class in *superior. Empty when the band is not valid.
std::vector<double> LimitsClassesProximitats(double minim, double maxim, uint32_t classes_decada, double precisio,
                                             double *superior);

// 0, or 1 after a message (264, 7000 when the store shows messages and has no lines, 51).
uint32_t EscriuProximitatsLinies(MAGATZEM_LINIES *m, PARAMETRES_PROXIMITATS *p);
