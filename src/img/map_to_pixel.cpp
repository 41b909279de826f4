#include "img/map_to_pixel.h"

int32_t CoordMapaAPixel(double pixel[2], const double mapa[2], const FINESTRA_RASTER *finestra)
{
    // Stored before they are tested, so that the test sees the doubles the caller gets.
    pixel[0] = (mapa[0] - finestra->MinX) / finestra->CostatX;
    pixel[1] = finestra->files - (mapa[1] - finestra->MinY) / finestra->CostatY;
    // A NaN fails every comparison and counts as outside.
    if (pixel[0] >= 0 && pixel[0] < finestra->columnes && pixel[1] >= 0 && pixel[1] < finestra->files)
        return 0;
    return 1;
}
