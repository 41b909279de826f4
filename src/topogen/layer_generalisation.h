// Generalisation of whole arc and polygon layers: every arc smoothed and simplified with the line
// operations of line_generalisation.h without changing the topology (arc ends stay, the order of
// the arcs around each node stays, no arc crosses itself or a neighbour; an arc that would is
// generalised in pieces of 8 segments, and pieces that still cross keep their vertices), then
// vertex counts, lengths, heights, envelopes, table fields and polygon measures brought up to date.
//
// The layer is never changed half-way: the run works on copies in a work folder beside the layer
// and puts the arc file, the arc table, the polygon file and the polygon table in place together
// at the end. A failure leaves every file of the layer as it was.
#pragma once

#include "topogen/line_generalisation.h"

#include <cstdint>

// Bits of PARAMETRES_GENERALITZACIO::Opcions read at layer level (the smoothing of each arc runs
// with the options cleared).
#define GENERALITZA_CAPA_MANTE_CONTORN 0x02    // polygon layer: the arcs of the outer boundary stay
#define GENERALITZA_CAPA_SENSE_ORDRE_NODE 0x04 // the order of the arcs at the nodes is not protected

// Kinds of GeneralitzaFitxersVector.
#define GENERALITZA_SEGONS_ENTRADA 0 // decided from the input's extension
#define GENERALITZA_ARCS_COPIA 1     // arc layer copied to the output and generalised
#define GENERALITZA_ARCS_LLOC 2      // arc layer generalised in place
#define GENERALITZA_POLIGONS_COPIA 3 // polygon layer copied with its arcs and nodes and generalised
#define GENERALITZA_POLIGONS_LLOC 4  // polygon layer generalised in place

// The tolerance of the crossing tests of a generalised arc.
#define TOLERANCIA_CREUAMENT_GENERALITZACIO 1e-5

// The layer preset: window of the layer weights, displacement and simplification tolerance d,
// the caller's options. The layer is generalised in place (kind 4, or 2 for an arc layer).
int GeneralitzaCapa(const char *capa, double d, uint32_t opcions);
// 0 success, 1 failure or refusal (after its message; a declined overwrite without one).
int GeneralitzaFitxersVector(const char *entrada, const char *sortida, PARAMETRES_GENERALITZACIO *parametres,
                             uint32_t tipus, uint8_t pregunta_sobreescriure);
// Polygon mode with a ".pol" (its arcs and nodes those its metadata names), arc mode with only a
// ".arc". 0 success, 1 failure after its message (the layer as it was). Pesos and NPesos of the
// record may be replaced by the chosen weight table.
int GeneralitzaArcsIPoligons(const char *poligons, const char *arcs, PARAMETRES_GENERALITZACIO *parametres);

// The name raster processing smooths a traced topology by: the dispatcher deciding from the input.
inline int SuavitzaLiniesCapa(const char *entrada, const char *sortida, PARAMETRES_GENERALITZACIO *parametres,
                              uint8_t pregunta_sobreescriure)
{
    return GeneralitzaFitxersVector(entrada, sortida, parametres, GENERALITZA_SEGONS_ENTRADA,
                                    pregunta_sobreescriure);
}
