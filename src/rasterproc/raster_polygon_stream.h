// The polygons of a raster built from what the tracing learns as it goes, instead of from the arc
// layer afterwards: the regions of the cells, the connected sets of boundaries and the rings of
// every region, gathered line by line into work files (raster_polygon_trace.cpp); then the
// numbering that the polygon building and the final rebuild would give (raster_polygon_numbers.cpp)
// and the polygon file, its table and ".rel" written from the work files
// (raster_polygon_write.cpp). Only the recent part of the band is held while tracing, and a few
// numbers a region afterwards.
#pragma once

#include "dbf/dbf_descriptors.h"
#include "rasterproc/raster_to_vector.h"
#include "rasterproc/raster_work_files.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The root of x among labels joined through `pares`, the path halved on the way.
inline uint32_t ArrelEtiquetaRV(std::vector<uint32_t> &pares, uint32_t x)
{
    while (pares[x] != x)
        x = pares[x] = pares[pares[x]];
    return x;
}

// An entry of the rings being linked: an arc side, the next side of its ring and, at each end of
// a run of linked sides, the other end of the run.
struct ENTRADA_ANELL_RV
{
    uint32_t costat;
    uint32_t seguent;
    uint32_t altre;
    uint32_t etiqueta; // the region on the side's right
    uint32_t component;
};

// An arc whose nodes have not both taken its ends yet: what its sides carry into the rings.
struct ARC_PENDENT_RV
{
    uint32_t etiquetes[2]; // regions on its left (side 2a) and right (side 2a+1)
    uint32_t component;
    uint32_t entrades[2]; // ring entries of its sides, once made
    uint8_t pendents;     // ends not yet linked
};
// One that left the window, with the two sides' band values.
struct ARC_DESBORDAT_RV
{
    ARC_PENDENT_RV arc;
    std::vector<double> valors;
};

struct POLIGONS_TRACAT_RV
{
    uint32_t n_bandes = 0;
    // Regions: one label a new cell of no known region, labels joined as they turn out one
    // region; label 0 is the frame, outside the raster.
    std::vector<uint32_t> pares;
    std::vector<uint32_t> etiquetes_a, etiquetes_b;
    uint32_t *etiquetes_anterior = nullptr, *etiquetes_actual = nullptr;
    // Connected sets of boundaries: joined as they meet; each with its start, the arc of the
    // highest top and of the lowest number among those of that top.
    std::vector<uint32_t> pares_components;
    std::vector<double> cims_components;
    std::vector<uint32_t> arcs_components;
    // The band values' extremes over the cells beside the arcs.
    std::vector<double> minims, maxims;
    // Arcs waiting for their nodes: a window by arc number, with their sides' values beside it,
    // and a table of those that wait long.
    std::unique_ptr<ARC_PENDENT_RV[]> arcs;
    std::unique_ptr<double[]> valors_arcs;
    uint32_t mida_finestra = 0; // slots of the window (a power of two)
    uint32_t base_arcs = 0;
    std::unordered_map<uint32_t, ARC_DESBORDAT_RV> arcs_desbordats;
    // The rings' entries, free ones chained through `seguent`, with their regions' values beside.
    std::vector<ENTRADA_ANELL_RV> entrades;
    std::vector<double> valors_entrades;
    uint32_t entrada_lliure;
    // Work files: per arc its regions and set; per ring its entries; pairs of regions of one
    // polygon.
    FITXER_TREBALL_RV costats;
    FITXER_TREBALL_RV anells;
    FITXER_TREBALL_RV parelles;
    uint64_t n_anells = 0;
    bool sense_memoria = false; // a set could not be made
};

// A ring in the order of the polygon file: by polygon, by the source polygon it came from (the
// number the polygon building gives) and, within that, the outer ring first and then the holes in
// the order the building finds them.
struct DESCRIPTOR_ANELL_RV
{
    uint32_t poligon;
    uint32_t origen;
    uint32_t rang;     // 0 the outer ring, else 1 + the rank of the set of boundaries it bounds
    uint32_t inici;    // the side the building starts it from
    uint32_t n;        // its sides
    uint32_t exterior; // 1 for an outer ring
    uint64_t posicio;  // its record in the rings' work file
};
struct MENOR_DESCRIPTOR_RV
{
    bool operator()(const DESCRIPTOR_ANELL_RV &a, const DESCRIPTOR_ANELL_RV &b) const
    {
        if (a.poligon != b.poligon) return a.poligon < b.poligon;
        if (a.origen != b.origen) return a.origen < b.origen;
        return a.rang < b.rang;
    }
};

// The polygons' numbers (raster_polygon_numbers.cpp): the rings in their order, and for every arc
// the polygons on its sides.
struct NUMERACIO_RV
{
    uint32_t n_poligons = 0; // polygons of the layer, polygon 0 the outside
    uint32_t n_cares = 0;    // regions, the outside included
    uint32_t n_arcs = 0;
    // Per arc: the regions on its left and right and its set (the tracing's labels resolved).
    FITXER_TREBALL_RV costats;
    // The polygon of each region.
    std::vector<uint32_t> poligon_cara;
    ORDENACIO_EXTERNA_RV<DESCRIPTOR_ANELL_RV, MENOR_DESCRIPTOR_RV> anells{size_t{32} << 20};
};
// Numbers the regions gathered while tracing as the polygon building and the final rebuild would
// (the arc and node files in place under the output name) and sorts the rings. 0, or 1 after a
// message.
int NumeraPoligonsTracats(CONTEXT_RASTER_A_VECTOR *ctx, NUMERACIO_RV *n);

// Whether the conversion's polygons can be gathered while tracing: single-valued integer bands
// without join tables, no outline, no smoothing and no caller's options (the rest is built from
// the arc layer).
bool PoligonsEnTracatRaster(const CONTEXT_RASTER_A_VECTOR *ctx);
// For tests, which compare the two: the polygons always built from the arc layer (false: as the
// conversion chooses, the default).
void ForcaPoligonsDesDArcsRaster(bool forca);
// Shared with the polygons built from the arc layer (raster_polygons.cpp): the field of band k for
// values from `minim` to `maxim` (none when minim > maxim), named apart from `anteriors`; the text
// of a value in its field (blank without data; `buffer` reused from value to value); the band
// fields described in the polygon layer's ".rel" (0, or 1 after a message).
void OmpleCampBandaRaster(const CONTEXT_RASTER_A_VECTOR *ctx, uint32_t k,
                          const std::vector<CAMP_BD_XP> &anteriors, double minim, double maxim,
                          CAMP_BD_XP *camp);
void EscriuTextValorRaster(const CAMP_BD_XP &camp, double v, char *desti, std::vector<char> &buffer);
int DescriuCampsBandesRaster(const CONTEXT_RASTER_A_VECTOR *ctx, const std::string &rel,
                             const std::vector<CAMP_BD_XP> &camps);

// Before IniciaTracat: the gathering and its work files beside the output. 0, or 1 after a
// message.
int CreaPoligonsTracat(CONTEXT_RASTER_A_VECTOR *ctx);
void AlliberaPoligonsTracat(CONTEXT_RASTER_A_VECTOR *ctx);
// After AcabaTracat: every ring closed, the work files ready to read. 0, or 1 after a message.
int AcabaPoligonsTracat(CONTEXT_RASTER_A_VECTOR *ctx);
// Once the arc and node files are in place: the polygon layer, as CreaPoligonsRaster and the
// final rebuild make it. 0, or 1 after a message.
int EscriuPoligonsTracats(CONTEXT_RASTER_A_VECTOR *ctx);
