// The values that stand for a cell without data: rows of doubles mark such cells with
// ValorNoDadaRaster whatever the band's NODATA is, and real rasters default to
// ValorNoDadaRasterFloat. Plain constants, so that the record's setters and the type ranges need
// none of the row operations.
#pragma once

// The no-value of raster rows of doubles, and the default NODATA of real rasters.
constexpr double ValorNoDadaRaster = -2.9e+301;
constexpr float ValorNoDadaRasterFloat = -5.3e37f;
