// The attribute records of a new element (an arc or a polygon) appended at the end of its layer's
// table, the numeric fields widened first when the new numbers do not fit, and the caller's record
// buffers kept at the table's record length.
#pragma once

#include <cstdint>

struct TAULA_BD;
struct REGISTRE_ARC;
struct REGISTRE_POLIGON;
struct BASE_DADES_XP;

// One flag per topological field. Widening only: a set flag asks for its field to be widened when
// needed. Appending: the ID_GRAFIC flag tells that that field had to be widened.
struct CAMPS_AMPLIATS
{
    uint32_t id_grafic;
    uint32_t node_ini;
    uint32_t node_fi;
    uint32_t n_vertexs_arc;
    uint32_t n_vertexs_poligon;
    uint32_t n_arcs;
    uint32_t n_polig;
};

// The table of the layer `cami` (`taula` when given, a DBF handle). `element` is the element's
// number + 1. `arc` or `poligon` (the other null) gives the topological values; `long_e` is the
// ellipsoidal length or perimeter, `area_e` the ellipsoidal area, `n_vertexs_poligon` a polygon's
// vertex count; the ellipsoidal fields are looked for only with `ellipsoidal`. Mode 0 widens only
// the fields flagged in `ampliats`; any other mode widens what the values need and appends the
// records: the n buffers given (copied, then the measures written), or one blank record with every
// value when there are no buffers. Character fields go to the table's code page. 0 done, 1 after
// the message (359 without ID_GRAFIC; records already appended stay).
int AfegeixRegistresElement(const char *cami, TAULA_BD *taula, uint32_t n, char **registres, bool ellipsoidal,
                            uint32_t element, const REGISTRE_ARC *arc, const REGISTRE_POLIGON *poligon,
                            double long_e, double area_e, uint32_t n_vertexs_poligon,
                            CAMPS_AMPLIATS *ampliats, int mode);
// The buffers resized to the table's record length and, with `escriu`, appended as they stand
// (character fields to the table's code page). 0 done (also with no buffers), 1 after the message.
int AfegeixRegistresTaula(const char *cami, TAULA_BD *taula, uint32_t n, char **registres, bool escriu);
// Each buffer given the table's record length. 1 done (or nothing to do), 0 after message 264 (the
// buffers before the failed one resized).
int AjustaMidaRegistres(const BASE_DADES_XP *bd, uint32_t n, char **registres);

// The node table of a layer (its handle, a DBF table): a new record for `node` with ARCS_A_NOD and
// TIPUS_NODE, appended; or every record of `node` given those values. ID_GRAFIC and ARCS_A_NOD are
// widened first when the values need it. 0 done, 1 after the message.
int AfegeixRegistreNodeTaula(TAULA_BD *taula, uint32_t node, uint32_t n_arcs, uint8_t tipus);
int ActualitzaRegistresNodeTaula(TAULA_BD *taula, uint32_t node, uint32_t n_arcs, uint8_t tipus);

// A whole number right-aligned in the field's width, or a real with the field's width and
// decimals (fewer decimals when the whole part needs the room), into a record buffer; a field not
// below the field count writes nothing.
void PosaEnterRegistre(const BASE_DADES_XP *bd, uint32_t camp, char *registre, uint64_t valor);
void PosaRealRegistre(const BASE_DADES_XP *bd, uint32_t camp, char *registre, double valor);
// The whole number of a field of a record buffer as strtoul reads its text (leading blanks, then
// digits; a sign or a value beyond 32 bits through strtoul itself, cut to 32 bits).
uint32_t LlegeixEnterRegistre(const BASE_DADES_XP *bd, uint32_t camp, const char *registre);
