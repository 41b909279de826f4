// The files around an Oracle Spatial conversion: the link ".rel" of a layer known by data source
// and table, the temporary link of a conversion that had none, the output name of a conversion
// without one (a new "ODBCSDO" folder of the temporary folder) and the deletion of a converted
// layer with its folder.
#pragma once

#include "rel/layer_descriptor_sdo.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Writes the link ".rel" of the table (a name, owner.name or a SELECT statement) of the data
// source `dsn`. With `pregunta`, an existing file is replaced only when the user agrees. The file
// is written beside its place and renamed over it, so that a failure leaves the old file (or no
// file). 0 written; 1 refused, or a write failure (message 40).
int DesaRELCapaSDO(const char *rel, const char *dsn, const char *taula, uint8_t pregunta);
// Deletes the temporary link of the layer and empties NomRel.
void EsborraRELTemporalSDO(CAPA_SDO *capa);
// NomFitxerSortida for the extension (".pnt", ".arc" or ".pol"): blank, "punts.pnt", "arcs.arc"
// or "poligons.pol" in a new "ODBCSDO" folder; else the extension appended when missing.
// 1 done, 0 failure (reported).
uint8_t PreparaNomSortidaSDO(CAPA_SDO *capa, const char *extensio);
// The name a converted layer of the extension (".pnt", ".arc" or ".pol", case aside) takes in a
// folder of its own: "punts.pnt", "arcs.arc" or "poligons.pol"; null for any other extension.
const char *DonaNomCapaCarpetaPropia(const char *extensio);
// A new folder of the temporary folder named from `prefix`, and the path of `nom` in it into
// `desti` (of `mida` bytes). 1 done; 0 the folder could not be made (shown); -1 the path does not
// fit: the folder removed again, nothing shown, the path in `complet`.
int CreaCarpetaTemporalAmbFitxer(const char *prefix, const char *nom, char *desti, size_t mida,
                                 std::string &complet);
// Deletes every file of a folder that CreaCarpetaTemporalAmbFitxer made (`carpeta` with or without
// its final separator), then the folder; the settings cache forgets the files first.
void EsborraCarpetaTemporalPropia(const char *carpeta);
// Deletes the layer NomFitxerSortida names, then its folder when it is left empty. 0 the folder
// was removed, -1 not.
int EsborraFitxersCapaSDO(CAPA_SDO *capa);
// Deletes the layer files of `nom` by its extension ("pnt", "arc", "pol"). 0 done (or nothing to
// delete), 1 not a layer extension.
int EsborraCapaPerExtensioSDO(const char *nom, const char *extensio);
