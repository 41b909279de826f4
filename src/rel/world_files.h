// World files: the six-line text beside a georeferenced image (cell width, two rotation terms,
// minus the cell height, the centre of the upper-left cell), named after the image with an
// extension of its own, and its conversion to and from the extent of the cell edges.
#pragma once

#include <cstdint>
#include <string>

// Reads the world file of the image; every output may be null. The outputs start as the image's
// own pixel frame (0 to columns, 0 to rows, cells of 1, not geographic) and receive the world
// file's values only when it was read whole. The name of the file read in a static buffer (valid
// until the next call), or null when there is none or it is not a valid world file.
const char *LlegeixFitxerMon(const char *imatge, int32_t columnes, int32_t files, double *min_x,
                             double *max_x, double *min_y, double *max_y, double *cella_x, double *cella_y,
                             uint8_t *sembla_geografic);
// Writes the world file of the image: with the given extension (appended as is when it begins
// with a point, after a point otherwise) or the one of the image's kind. The previous file stays
// until the new one is complete. The name written in a static buffer, or null when the image has
// no world file (GIF included) or the file cannot be written.
const char *EscriuFitxerMon(const char *imatge, const char *extensio, double min_x, double max_y,
                            double cella_x, double cella_y);
// The name EscriuFitxerMon gives the world file of the image; empty when it has none.
std::string DonaNomFitxerMon(const char *imatge, const char *extensio);
