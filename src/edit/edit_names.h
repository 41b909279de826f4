// The names under which the arc, node and point operations know the services of the editing unit.
// Each one is the service itself (an alias, or a thin adapter where only the types of the
// arguments differ), never a second implementation.
//
// The undo types: the stack is ESTAT_DESFER (known here as PILA_DESFER as well), and the record
// handed to DesaEstatDesfer is REGISTRE_DESFER; ESTAT_DESFER never means the record.
#pragma once

#include "edit/arc_append.h"
#include "edit/arc_ends.h"
#include "edit/arc_records.h"
#include "edit/edit_support.h"
#include "edit/element_records.h"
#include "edit/index_writers.h"
#include "edit/insertion_line.h"
#include "edit/number_sets.h"
#include "edit/point_index.h"
#include "edit/segment_cut.h"
#include "edit/topological_fields.h"
#include "edit/undo_records.h"
#include "odbc/table_handle.h"
#include "vector/envelope_checks.h"

#include <cstdint>

using PILA_DESFER = ESTAT_DESFER;
inline constexpr auto &InstallaPilaDesfer = FixaEstatDesferActual;

// The vertex list of a line being inserted, with its "new segment" and "cut here" flags.
using LLISTA_VERTEXS_EDICIO = LINIA_INSERCIO;

inline constexpr auto &AfegeixAConjuntU32 = AfegeixConjuntU32;
inline constexpr auto &TreuDeConjuntU32 = TreuConjuntU32;
// TreuRepetitsConjuntU32 goes by the same name in both places: the one in edit/insertion_line.h.

inline constexpr auto &AfegeixArcAlFinal = AfegeixArcCapa;
inline constexpr auto &AfegeixNode = AfegeixNodeCapa;
inline constexpr auto &TallaArcAmbTram = TallaArcAmbSegment;

inline constexpr auto &CercaCampsTopologicsArc = DonaCampsTopologicsArc;
inline constexpr auto &CercaCampsTopologicsNode = DonaCampsTopologicsNode;
inline constexpr auto &CercaCampsTopologicsPoligon = DonaCampsTopologicsPoligon;

inline constexpr auto &CercaNodeAPunt = DonaNodeExtremEnPunt;
inline constexpr auto &LlegeixVertexExtremArc = ComprovaVertexExtremArc;

using ENTRADA_INDEX_PUNT = PUNT_INDEXAT;
inline constexpr auto &AfegeixPuntIndexPunts = AfegeixPuntIndexat;
inline constexpr auto &TreuPuntIndexPunts = TreuPuntIndexat;

inline constexpr auto &TractaTramsCoincidents = AssignaRegistresRecorregut;

// The attribute records of an element: AfegeixRegistresElement on the layer's table given as a
// DBF (or the one its ".rel" names, for null). A transformation asks for the ellipsoidal fields;
// `afegeix` 0 widens only the fields switched on, any other value appends the element's records.
// The `n_registres` buffers (or none) must have the table's layout as it stands: every widening
// widens them too, so a caller that hands them to each call keeps them in step and can append them
// afterwards; a list of buffers carries no widths, so buffers left at older widths cannot be told.
// `n_vertexs` is a polygon's vertex count. 0 done, 1 after the message.
inline int EscriuRegistreTaulaElement(const char *cami, BASE_DADES_XP *taula, uint32_t n_registres, char **registres,
                                      const TRANSFORMACIO_SR *transformacio, uint32_t element,
                                      const REGISTRE_ARC *arc, const REGISTRE_POLIGON *poligon, double long_e,
                                      double area_e, uint32_t n_vertexs, CAMPS_TOPO_ACTUALITZAR *camps,
                                      uint32_t afegeix)
{
    TAULA_BD handle{};
    if (taula) InicialitzaTaulaBD(&handle, TAULA_BD_DBF, taula, RELACIO_1_1);
    return AfegeixRegistresElement(cami, taula ? &handle : nullptr, n_registres, registres, transformacio != nullptr,
                                   element, arc, poligon, long_e, area_e, n_vertexs, camps, afegeix ? 1 : 0);
}

// The numeric field fitted to a number: AsseguraAmpladaCamp, with the widening flag a u32 that is
// set to 1 when the field grew and never cleared, and the write switch a u32. 1 done, 0 after the
// message.
inline int AjustaCampNumericRegistres(BASE_DADES_XP *bd, uint32_t camp, uint32_t numero, uint32_t n_registres,
                                      char **registres, uint32_t *eixamplat, uint32_t escriu)
{
    bool ha_crescut = false;
    int r = AsseguraAmpladaCamp(bd, camp, numero, n_registres, registres, &ha_crescut, escriu ? 1 : 0);
    if (ha_crescut && eixamplat) *eixamplat = 1;
    return r;
}

// The envelope check of an arc layer and of one arc record. The callers of the editing unit may
// pass no result byte; the check itself always writes one, so it gets a local one then.
inline void VerificaEnvolupantsCapaArcs(const char *cami_pol, const char *cami_arc, const uint8_t *opcions,
                                        uint8_t *estat)
{
    uint8_t propi = 0;
    ComprovaEnvolupantsCapaArcs(cami_pol, cami_arc, opcions, estat ? estat : &propi);
}
inline void VerificaEnvolupantArc(FILE *arc, uint32_t i, INDEX_TOPOLOGIC *index, const uint8_t *opcions,
                                  uint8_t *estat)
{
    uint8_t propi = 0;
    ComprovaEnvolupantArc(arc, i, index, opcions, estat ? estat : &propi);
}
