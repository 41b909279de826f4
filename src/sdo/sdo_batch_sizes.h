// Rows fetched at a time and geometries per key range of the Oracle Spatial imports. Tests lower
// them to reach batch and range boundaries with a few rows; ReiniciaMidesLotSDO puts back the
// sizes of the suite.
#pragma once

#include <cstdint>

#define FILES_LOT_VERTEXS_SDO 5000u
#define FILES_LOT_ATRIBUTS_SDO 1667u
#define FILES_LOT_ELEMENTS_SDO 150000u
#define GEOMETRIES_RANG_SDO 50000u

struct MIDES_LOT_SDO
{
    uint32_t vertexs;
    uint32_t atributs;
    uint32_t elements;
    uint32_t rang;
};

const MIDES_LOT_SDO &DonaMidesLotSDO();
// Sizes of 0 are taken as 1.
void FixaMidesLotSDO(const MIDES_LOT_SDO &mides);
void ReiniciaMidesLotSDO();
