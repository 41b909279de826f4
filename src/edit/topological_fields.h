// The attribute tables of an edited layer: opening the table of a layer file, finding its
// topological fields (by their GeoTopo type, else by name without regard to case), writing whole
// numbers and lengths into their cells, and inserting the records of a new arc.
#pragma once

#include "odbc/table_handle.h"

#include <cstdint>
#include <string>

struct BASE_DADES_XP;
struct CAMP_BD_XP;
struct TAULA_BD;
struct REGISTRE_ARC;

// GeoTopo types of the topological fields.
#define GEOTOPO_N_VERTEXS 4
#define GEOTOPO_LONG_ARC 5
#define GEOTOPO_LONG_ARCE 6
#define GEOTOPO_NODE_INI 7
#define GEOTOPO_NODE_FI 8
#define GEOTOPO_ARCS_A_NOD 9
#define GEOTOPO_TIPUS_NODE 10
#define GEOTOPO_PERIMETRE 11
#define GEOTOPO_PERIMETREE 12
#define GEOTOPO_AREA 13
#define GEOTOPO_AREAE 14
#define GEOTOPO_N_ARCS 15
#define GEOTOPO_N_POLIG 16

// With `bd` given, `taula` becomes a DBF handle on it (the caller must not release it) and `bd`
// is returned. Otherwise the table that the ".rel" of `cami` describes is opened into `taula`
// (released by the caller with AlliberaTaulaBD): its DBF table, or null when it cannot be opened
// (reported by the metadata layer) or after message 9074 when it is not a DBF table.
BASE_DADES_XP *DonaTaulaDBFCapa(const char *cami, BASE_DADES_XP *bd, TAULA_BD *taula);

// Each index asked for (the others null) is that of the field, or the field count when the table
// has none. 0 done; 1 after message 359 when the table has no ID_GRAFIC field (nothing filled).
int DonaCampsTopologicsArc(const TAULA_BD *taula, uint32_t *n_vertexs, uint32_t *node_ini, uint32_t *node_fi,
                           uint32_t *long_arc, uint32_t *long_arce);
int DonaCampsTopologicsPoligon(const TAULA_BD *taula, uint32_t *n_vertexs, uint32_t *perimetre,
                               uint32_t *perimetree, uint32_t *area, uint32_t *areae, uint32_t *n_arcs,
                               uint32_t *n_polig);
int DonaCampsTopologicsNode(const TAULA_BD *taula, uint32_t *arcs_a_nod, uint32_t *tipus_node);

// Writes a whole number right-aligned in the field's width, or a length with the field's width and
// decimals, into the cell of record `registre` of the table's open data file. A field index not
// below the field count writes nothing. 0 done; 1 after the DBF layer's message, or after message
// 486 when the text does not fit the field (callers widen the field first).
int EscriuEnterCellaEdicio(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, uint64_t valor);
int EscriuRealCellaEdicio(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, double valor);
// `valor` as the text of field `c`: its width, its decimals or fewer so that the whole part fits,
// all '*' when even that does not.
std::string TextRealCampEdicio(const CAMP_BD_XP &c, double valor);
// The decimal digits of `valor` from the last one, into `xifres`; their count.
uint32_t XifresDesDeLaDarrera(uint64_t valor, char xifres[20]);

// The key of `element` as the table's ID_GRAFIC stores it: right-aligned in the field's width.
// False when the field is missing or too narrow.
bool ClauIdGrafic(const BASE_DADES_XP *bd, uint32_t element, char *clau, uint32_t mida);
// The graphic identifier in a record buffer (its ID_GRAFIC cell as a number).
uint32_t IdGraficRegistre(const BASE_DADES_XP *bd, const uint8_t *registre);
// The first record of `element` and their number (bisection on ID_GRAFIC from a hint of
// min(element, last record)) in the table's open data file. 0 done (0 records when there is none);
// 1 after the message of a read failure.
int CercaRegistresElement(BASE_DADES_XP *bd, uint32_t element, uint32_t *primer, uint32_t *n);

// Inserts the *n records of the buffer list *registres as records *p ... *p + *n - 1 of the open
// table (the records from *p on move along), each with ID_GRAFIC = g and, where the field exists,
// N_VERTEXS, NODE_INI, LONG_ARC of `arc` and LONG_ARCE = `long_e`; *p moves past them. The table's
// record count grows in memory (the caller writes it into the header), the list is released and
// *n set to 0. No count: nothing happens. 0 done; 1 after the message of the failed move or cell
// write (the records already written stay; the list is released all the same).
int InsereixRegistresArc(BASE_DADES_XP *bd, char ***registres, uint32_t *n, uint32_t *p, uint32_t g,
                         const REGISTRE_ARC *arc, uint32_t i_n_vertexs, uint32_t i_node_ini,
                         uint32_t i_long_arc, uint32_t i_long_arce, double long_e);

// The table of an editing step: the caller's table (a DBF handle, or a DBF table), else the one
// that the layer file's ".rel" describes, opened here and released at the end; its data file
// opened for update when needed, and closed at the end when opened here.
class TAULA_EDICIO
{
  public:
    TAULA_EDICIO(const char *cami, BASE_DADES_XP *bd, TAULA_BD *handle);
    ~TAULA_EDICIO();
    TAULA_EDICIO(const TAULA_EDICIO &) = delete;
    TAULA_EDICIO &operator=(const TAULA_EDICIO &) = delete;
    BASE_DADES_XP *bd() const { return bd_; }
    TAULA_BD *handle() const { return handle_; }
    // The data file open "r+b" as a stream. False after the message.
    bool ObreDades();
    // The same for a layer's table, once its graphic identifier field is found (else message
    // Camp_IdGrafic_no_trobat). False without a table or after the message.
    bool ObreDadesAmbIdGrafic();
    // Closes the data file when it was opened here. 0 done, 1 failure.
    int TancaDades();
    // `valor` into field `camp` of every record of `element` (the field widened when needed), the
    // data file opened and closed around. False on failure.
    bool EscriuEnterElement(uint32_t element, uint32_t camp, uint32_t valor);

  private:
    TAULA_BD propia_{};
    TAULA_BD *handle_ = nullptr;
    BASE_DADES_XP *bd_ = nullptr;
    bool propia_oberta_ = false;
    bool obert_ = false;
};
