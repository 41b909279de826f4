// Attribute tables of generated topologies, described by the generation tools themselves rather
// than through the table engine: the standard field lists of the arc, polygon and point or node
// tables (two parallel arrays, one DESCRIPTOR_CAMP_DBF and one DESCRIPCIO_CAMP per field), the
// writer of a classic DBF header from such a list, the normalisation of its names into classic
// DBF names, and a table handle made from the list for the metadata writers.
//
// Writing a table directly: fill the lists, ObreFitxerNouOSurt, EscriuCapcaleraDBFFitxer, the
// records, EscriuNRegistresDBFFitxer (direct_records.h), TancaFitxerOSurt (batch_files.h).
#pragma once

#include "vector/layer_tables.h"
#include "vector/topology_records.h"

#include <cstdint>
#include <cstdio>

struct TAULA_BD;

// The 32-byte field descriptor of a classic DBF header: the same bytes in memory and in the file.
struct DESCRIPTOR_CAMP_DBF
{
    char nom[11]; // at most 10 characters, the rest zero bytes
    char tipus;   // 'N' or 'C'
    uint8_t reservat1[4];
    uint8_t amplada;
    uint8_t decimals;
    uint8_t reservat2[14];
};
static_assert(sizeof(DESCRIPTOR_CAMP_DBF) == 32);

// What the header does not hold of a field: its description (a heap text in the current language,
// or null), whether it is shown, and where it starts in a record (the first field at 1, after the
// deletion flag).
struct DESCRIPCIO_CAMP
{
    char *descripcio;
    uint8_t visible;
    uint16_t offset;
};

// One per polygon beside the polygon records: vertex count, ellipsoidal perimeter and area.
using COMPLEMENT_POLIGON = MESURES_POLIGON;

// Field counts the callers size their arrays for.
#define MAX_CAMPS_TAULA_ARCS 6
#define MAX_CAMPS_TAULA_POLIGONS 8

// ID_GRAFIC, N_VERTEXS, LONG_ARC, [LONG_ARCE], NODE_INI, NODE_FI: 5 fields, 6 with ellipsoidal
// lengths (one per arc, or null). Ellipsoid choice 1 shows LONG_ARCE instead of LONG_ARC.
// `decimals` are those wanted for LONG_ARC. A description that cannot be copied ends the process
// (message 264).
uint32_t PreparaCampsTaulaArcs(DESCRIPTOR_CAMP_DBF *camps, DESCRIPCIO_CAMP *descripcions,
                               const REGISTRE_ARC *arcs, const double *longituds_ellipsoidals,
                               uint32_t n_arcs, uint32_t n_nodes, int ellipsoide, uint8_t decimals);
// ID_GRAFIC, N_VERTEXS, PERIMETRE, [PERIMETREE], AREA, [AREAE], N_ARCS, N_POLIG: ellipsoid choice
// 0, 1 or 2 adds the ellipsoidal fields (8), 0 and 1 show them instead of the planimetric ones;
// any other choice gives 6 fields. `decimals` apply to PERIMETRE and AREA. A description that
// cannot be copied stays null.
uint32_t PreparaCampsTaulaPoligons(DESCRIPTOR_CAMP_DBF *camps, DESCRIPCIO_CAMP *descripcions,
                                   const REGISTRE_POLIGON *poligons, const COMPLEMENT_POLIGON *complements,
                                   uint32_t n_poligons, int ellipsoide, uint8_t decimals);
// The table of points or nodes: ID_GRAFIC alone. 1.
uint32_t PreparaCampsTaulaIdGrafic(DESCRIPTOR_CAMP_DBF *camps, DESCRIPCIO_CAMP *descripcions,
                                   uint32_t n_elements);

// Frees the descriptions and the array (null ignored).
void AlliberaDescripcionsCamps(DESCRIPCIO_CAMP *descripcions, uint32_t n_camps);

// Normalises the names (in place) and writes at the current position (the start of a new file)
// the 32-byte header of a classic table without memo dated today, with no records yet and the
// language byte of the default DBF character set, the descriptors and the 0x0D terminator. Write
// errors show when the file is closed with TancaFitxerOSurt.
void EscriuCapcaleraDBFFitxer(FILE *f, DESCRIPTOR_CAMP_DBF *camps, uint32_t n_camps);
// Classic DBF names in place: ASCII letters and digits in upper case, '_' and blank kept, every
// other byte '_' (those of 0x80 and above too), at most 10 characters, "BLANK" for an empty name,
// '0' for a leading '_', a number added to a name equal (without case) to an earlier one; the
// reserved bytes of each descriptor cleared.
void NormalitzaNomsCampsDBF(DESCRIPTOR_CAMP_DBF *camps, uint32_t n_camps);

// A new table handle (kind 1) holding a table with these fields, described for its ".rel" (with a
// units text, the topological fields get their units); no file is made. Null when the table cannot
// be made (the services called report it). Released with AlliberaTaulaBD, then freed.
TAULA_BD *CreaTaulaBDDeCamps(const DESCRIPTOR_CAMP_DBF *camps, const DESCRIPCIO_CAMP *descripcions,
                             uint32_t n_camps, const char *unitats);
