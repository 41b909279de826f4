// A point as one line of text naming its reference system: degrees, minutes and seconds of
// longitude and latitude for a geographic system ("long:   2° 30'  0'' lat:  41° 15'  0''
// (lat/long-WGS84)", the degree sign being the Windows-1252 byte 0xB0), X and Y otherwise
// ("X: 1000.5 Y: 2000 (UTM-31N-ETRS89)"); and the line read back.
#pragma once

#include <cstddef>

// Writes the line of the point (note the order: Y or latitude first) into `text` (`mida`
// bytes). The system is written by its official identifier when the reference-system tables
// know the name. 0 written; 1 for a missing argument or a line that does not fit (`text` is
// then empty when given).
int EscriuCoordenadesPuntText(char *text, size_t mida, const double *y, const double *x,
                              const char *sist_ref);
// Reads a line of either form: X or longitude, Y or latitude, and the reference system (cut to
// `mida` bytes). 1 for a missing argument or a text of neither form (the numbers may then hold
// the no-value number or only one of them be read).
int LlegeixCoordenadesPuntText(const char *text, double *x, double *y, char *sist_ref, size_t mida);
