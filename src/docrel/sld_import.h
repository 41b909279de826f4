// Import of a style file in the OGC Styled Layer Descriptor form into the symbolisation of a
// new vector layer: the named layer whose name is the shapefile's is found, its rules are read
// and turned into keys of the [COLOR_TEXT] section of the layer's ".rel" file and, where the
// rules classify the objects by an attribute, into small DBF tables beside the layer.
#pragma once

#include "docrel/shapefile_conversion.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>

// 0 when the document was read (also when no named layer matches and nothing is written), 1
// after a failure message.
int ImportaEstilSLD(const CONVERSIO_SHP *conversio);

// The readers of each kind of layer: `regles` are the rule elements of the named layer, `prefix`
// the element prefix with its colon (or empty), `rel` the layer's ".rel" path. 0 when they end
// normally, 1 after a failure. The keys they write stay in the settings cache: the entry writes
// them back.
int ImportaSimbolitzacioPuntsSLD(xmlNodePtr capa, xmlNodeSetPtr regles, int n_regles, const char *rel,
                                 const char *prefix, const char *fitxer_sld, const char *cami_capa);
int ImportaSimbolitzacioLiniesSLD(xmlNodeSetPtr regles, int n_regles, const char *rel, const char *prefix,
                                  const char *cami_capa);
int ImportaSimbolitzacioPoligonsSLD(xmlNodeSetPtr regles, int n_regles, const char *rel, const char *prefix,
                                    const char *cami_capa);

// Releases and nulls the first n entries of both arrays of a rule's stored conditions.
void AlliberaCondicionsFiltre(char **propietats, char **literals, int n);
