// Deleting the disk files of one raster layer: its data file and the ".rel" named after it (and,
// for IMG rasters, the old documentation file). The path may be given with or without its
// extension. Missing files are skipped, a read-only ".doc" is kept, and no failure is reported:
// each returns 0.
#pragma once

// base.img, base.doc (only when it may be written), baseI.rel.
int EsborraFitxersIMG(const char *cami);
// base.jp2, base2.rel.
int EsborraFitxersJP2(const char *cami);
// base.j2c, baseC.rel.
int EsborraFitxersJ2C(const char *cami);
// base.sid, baseS.rel.
int EsborraFitxersSID(const char *cami);
