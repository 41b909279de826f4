// The name rule that ties a topology file to its attribute table: base.pnt, base.arc, base.pol
// and base.nod have the tables baseT.dbf, baseA.dbf, baseP.dbf and baseN.dbf.
#pragma once

// New MIDA_CAMI-byte paths (freed by the caller), given only when that file exists; null
// otherwise.
char *DonaNomTaulaDeFitxerTopologia(const char *cami);
char *DonaNomFitxerTopologiaDeTaula(const char *cami);
