// The line store of a lines-to-arcs run: every line of the run in memory, from the loading of the
// input layers until the arcs are written, and the context of the run (tolerances, options, input
// layers, result metadata and table, reference system, sorted vertex index), so that every step
// receives one pointer.
//
// The geometry of all lines lives in three shared growable arrays (vertices, heights, origins)
// and three shared pools of envelopes; a line record only refers to its stretch of each. Editing
// a line removes its entries from the middle of a shared array (closing the gap and lowering the
// references of the lines behind it) and appends the new entries at the end.
//
// The references of a line into the shared arrays and pools are indices, not addresses: growing
// an array moves nothing the lines hold, so there is nothing to rebase then, and a level of fewer
// than two envelopes is simply the line's own envelope. Everything a caller can observe (counts,
// capacities, growth steps, the order of the entries, the consistency check) is as with the
// addresses of the 32-bit records.
#pragma once

#include "topo/vertex_index.h"
#include "refsys/envelope.h"
#include "vector/multilevel_envelopes.h"
#include "vector/topology_index.h"
#include "vector/topology_records.h"

#include <cstdint>
#include <cstdio>

struct CONDICIONS_SELECCIO;
struct BASE_DADES_XP;
struct METADADES_CAPA;
struct SISTEMA_REFERENCIA;
struct TRANSFORMACIO_SR;
struct REGISTRE_3D;
struct GEOMETRIA_ENTRADA;

// ---- The option word of a run

typedef uint32_t OPCIONS_LINIES;
#define OPCIO_LINIES_ARCS 0x1u                // arc result: arcs, nodes and "A.dbf"
#define OPCIO_LINIES_PUNTS 0x2u               // point run: no vertex array, no sweep
#define OPCIO_LINIES_ARCS_SENSE_RETALL 0x4u   // arc result; clipping layers' lines not loaded
#define OPCIO_LINIES_VORA_UNIVERSAL 0x8u      // polygon inputs: only arcs of the universal polygon
#define OPCIO_LINIES_TOTS_ARCS_POL 0x10u      // polygon inputs: every arc, opposite side flags
#define OPCIO_LINIES_PUNT_PER_VERTEX 0x20u    // a point (and a record) per vertex of every line
#define OPCIO_LINIES_SENSE_INTERSECCIO 0x40u  // ends snapped to the index only; result not clean
#define OPCIO_LINIES_VERTEXS_ESCRITS 0x100u   // vertex data written to the output first
#define OPCIO_LINIES_ESCRIPTOR_DIRECTE 0x200u // set by the direct arc writer
#define OPCIO_LINIES_AMB_Z 0x400u             // some input has heights
#define OPCIO_LINIES_NETEJA_SI_BRUT 0x800u    // an input not clean (or a shapefile) sets 0x40
#define OPCIO_LINIES_MANTE_CONTORN 0x1000u    // the clipping outline outlives the conversion
#define OPCIO_LINIES_SENSE_ARCS 0x2000u       // no arc records, no vertices written
#define OPCIO_LINIES_EXIGEIX_NETS 0x4000u     // every arc input must be clean (header 0x01)
#define OPCIO_LINIES_PARELLES 0x8000u         // pairwise intersection only
#define OPCIO_LINIES_ESCOMBRAT 0x10000u       // sweep only
#define OPCIO_LINIES_AUTOMATIC 0x20000u       // sweep with sampling, then 0x10000 or 0x8000
#define OPCIO_LINIES_SENSE_PSEUDOGEN 0x40000u
#define OPCIO_LINIES_SENSE_PSEUDONODES 0x80000u
#define OPCIO_LINIES_REFENT_CONTORN 0x100000u // identifier 0 is never the same origin

// ---- Tolerances

// Bits of TOLERANCIES_LINIES::indicadors.
#define TOLERANCIES_UN_AJUST 0x1u    // one snapping tolerance, given in the arc snap slot
#define TOLERANCIES_AVISA_ORDRE 0x2u // report tolerances given in an inconsistent order

struct TOLERANCIES_LINIES
{
    float precisio;
    float pseudogen;
    float arc_snap;
    float undershoot;
    float node_snap;
    float dangle;
    uint8_t indicadors;
};

// ---- Input layers

// The kinds of an input layer; identity of the pointer tells the kind.
extern const char TIPUS_CAPA_VEC[];
extern const char TIPUS_CAPA_ARC[];
extern const char TIPUS_CAPA_PNT[];
extern const char TIPUS_CAPA_NOD[];
extern const char TIPUS_CAPA_POL[];
extern const char TIPUS_CAPA_SHP[];

// Geometry kinds (CAPA_ENTRADA_LINIES::geometria).
#define GEOMETRIA_LINIES 1
#define GEOMETRIA_PUNTS 2
#define GEOMETRIA_POLIGONS 3

#define SENSE_CAMP_ALCADA 0xFFFFu
#define CAMP_NO_TRANSFERIT 0xFFFFFFFFu

struct CAPA_ENTRADA_LINIES
{
    char *nom;              // path without extension (of the arc layer, for a polygon layer)
    char *nom_poligons;     // a polygon layer's own path without extension, else null
    const char *tipus;      // TIPUS_CAPA_*
    FILE *fitxer;           // the data file while it is read (or the table while records are read)
    uint8_t retall;         // 1: the layer gives the clipping outline
    uint8_t principal;      // 1: its lines and attributes belong to the result
    uint8_t geometria;      // GEOMETRIA_*
    CONDICIONS_SELECCIO *condicions; // chooses the polygons of a clipping polygon layer (not owned)
    uint32_t n_arcs_seleccionats;
    uint32_t *arcs_seleccionats; // sorted; an element not listed in a non-empty list is not loaded
    uint16_t camp_alcada;        // field whose value becomes a height, or SENSE_CAMP_ALCADA
    BASE_DADES_XP *taula;        // a copy of the layer's table description
    uint32_t *mapa_camps;        // per field of `taula`: result field, or CAMP_NO_TRANSFERIT
    char *registre;              // one record of `taula`
    uint8_t te_alcades;
};

// Where an element of a line came from: the position of its describing record (the byte offset
// of the record in the layer's table file, or of the element's header line in a ".vec" text) and
// its layer.
struct ORIGEN_LINIA
{
    uint32_t posicio;
    CAPA_ENTRADA_LINIES *capa;
};

// ---- Lines

#define NIVELLS_ENVOLUPANTS 3
// A level index of a level that is the line's own envelope.
#define NIVELL_PROPI 0xFFFFFFFFu

// Bits of LINIA_MAGATZEM::indicadors set by the loader for the arcs of polygon inputs.
#define LINIA_COSTAT_1 0x1u
#define LINIA_COSTAT_2 0x2u

struct LINIA_MAGATZEM
{
    uint32_t n_vertexs;    // 0 for a line emptied in place (or a point)
    uint32_t vertexs;      // first vertex in the store's vertex array (meaningless without vertices)
    uint32_t num_carrega;  // the line's index when it was loaded; never renumbered
    ENVOLUPANT envolupant; // of the whole line
    uint32_t nivells[NIVELLS_ENVOLUPANTS];   // first envelope of each level in its pool
    uint32_t n_nivells[NIVELLS_ENVOLUPANTS]; // envelopes of each level (below 2: the own one)
    double longitud;
    uint32_t n_origens;
    uint32_t origens;            // first origin in the store's origin array
    uint32_t alcades_per_vertex; // 0: no heights
    uint32_t alcades;            // first height in the store's height array
    uint8_t indicadors;
};

// ---- Envelope pools

struct RESERVA_ENVOLUPANTS
{
    ENVOLUPANT *nivell[NIVELLS_ENVOLUPANTS];
    uint32_t capacitat[NIVELLS_ENVOLUPANTS];
    uint32_t n[NIVELLS_ENVOLUPANTS];
    uint32_t pas[NIVELLS_ENVOLUPANTS];
};

// Segments covered by one envelope of each level.
#define SEGMENTS_NIVELL_ENVOLUPANT 20u

// ---- The store

#define CAPACITAT_INICIAL_LINIES 5000u
#define PAS_LINIES 10000u
#define CAPACITAT_INICIAL_VERTEXS 20000u
#define PAS_VERTEXS 60000u
#define CAPACITAT_INICIAL_ALCADES 20000u
#define PAS_ALCADES 10000u
#define CAPACITAT_INICIAL_ORIGENS 5000u
#define PAS_ORIGENS 10000u
#define N_RESERVA_ENVOLUPANTS 5000u

// The missing height.
#define ALCADA_ABSENT (-1e300)

// The ellipsoidal-length mode of a run that measures nothing on the ellipsoid.
#define SENSE_LONGITUD_ELLIPSOIDAL 99u

struct MAGATZEM_LINIES
{
    LINIA_MAGATZEM *linies;
    uint32_t n_linies;
    uint32_t capacitat_linies;
    uint32_t linies_eliminades;
    uint32_t capacitat_vertexs;
    uint32_t n_vertexs;
    PUNT_2D *vertexs;
    RESERVA_ENVOLUPANTS reserva;
    TOLERANCIES_LINIES tolerancies;
    uint32_t n_capes;
    CAPA_ENTRADA_LINIES *capes;
    char *nom_sortida;         // the result's path without extension (owned)
    const char *tipus_sortida; // ".arc" or ".pnt" (static texts)
    FILE *fitxer_sortida;      // opened by the driver through ObreFitxerSortidaLinies
    char *nom_temporal;        // the base name under which the result is written until complete
    REGISTRE_ARC *arcs;        // work arrays of the writer
    EXTREM_ARC *extrems;
    double *longituds_ellipsoidals;
    METADADES_CAPA *md_resultat;
    BASE_DADES_XP *taula_resultat;
    char *registre_a; // two records of the result table, to compare two origins
    char *registre_b;
    uint32_t capacitat_origens;
    uint32_t n_origens;
    ORIGEN_LINIA *origens;
    uint32_t capacitat_alcades;
    uint32_t n_alcades;
    double *alcades;
    OPCIONS_LINIES opcions;
    uint8_t substitueix_ambit; // 1: the result's extent always replaces the metadata's
    uint8_t mostra_missatges;
    uint32_t mode_longitud_ellipsoidal; // 0, 1, 2, or SENSE_LONGITUD_ELLIPSOIDAL
    SISTEMA_REFERENCIA *sist_ref;
    TRANSFORMACIO_SR *transformacio;
    PUNT_2D *vertexs_element; // buffers of the element reader while loading
    double *alcades_element;
    uint32_t *n_vertexs_element;
    ENVOLUPANTS_MULTINIVELL envolupants_multinivell;
    uint32_t n_linies_carregades; // loaded lines that do not come from clipping layers
    INDEX_VERTEXS_ORDENATS index_vertexs;
    double precisio2;
    double radi_ajust2;
    uint32_t drecera_interseccio;
    uint8_t vertexs_situats; // the writer put the vertex data behind the records' room already
    // The clipping outline: rings one after another, the vertex count of each, their envelopes.
    PUNT_2D *contorn;
    uint32_t *n_vertexs_contorn;
    uint32_t n_anells_contorn;
    ENVOLUPANTS_MULTINIVELL envolupants_contorn;
    // The lines as the intersection steps received them, while those steps run (not owned): new
    // nodes are measured against them (topo/input_geometry.h).
    GEOMETRIA_ENTRADA *geometria_entrada;
};

// ---- Accessors

inline PUNT_2D *DonaVertexsLinia(const MAGATZEM_LINIES *m, const LINIA_MAGATZEM *l)
{
    return l->n_vertexs && m->vertexs ? m->vertexs + l->vertexs : nullptr;
}
inline ORIGEN_LINIA *DonaOrigensLinia(const MAGATZEM_LINIES *m, const LINIA_MAGATZEM *l)
{
    return l->n_origens ? m->origens + l->origens : nullptr;
}
// The heights of a line: k per vertex, or k for a point (a line without vertices).
inline uint32_t NombreAlcadesLinia(const LINIA_MAGATZEM *l)
{
    return l->alcades_per_vertex * (l->n_vertexs ? l->n_vertexs : 1);
}
inline double *DonaAlcadesLinia(const MAGATZEM_LINIES *m, const LINIA_MAGATZEM *l)
{
    return l->alcades_per_vertex ? m->alcades + l->alcades : nullptr;
}
// Envelope j of level k of a line: a pool entry, or the line's own envelope for a level of
// fewer than two.
const ENVOLUPANT *DonaEnvolupantNivell(const MAGATZEM_LINIES *m, const LINIA_MAGATZEM *l, int k, uint32_t j);

// ---- Envelope pools

// Capacities n x 10, n / 3 + 1, n / 8 + 1; growth steps n x 5, n / 2, n / 4; counts 0. 0, or 1
// after message 264 (nothing kept).
uint32_t IniciaReservaEnvolupants(RESERVA_ENVOLUPANTS *reserva, uint32_t n);
// The first of m free items at the end of pool k, or null after message 264. A full pool grows by
// the larger of m and its step. With `font` (which may lie in the pool itself) m items are copied
// from it and counted; without, the caller counts them (SumaEnvolupantsReservats).
ENVOLUPANT *ReservaEnvolupants(RESERVA_ENVOLUPANTS *reserva, int k, uint32_t m, const ENVOLUPANT *font);
void SumaEnvolupantsReservats(RESERVA_ENVOLUPANTS *reserva, int k, uint32_t m);
// Removes the pool entries of one line, lowering the references of the lines behind them; a level
// of fewer than two removes nothing, and then neither do the higher ones. The line's levels are
// then empty (BuidaNivellsLinia).
void TreuEnvolupantsLinia(RESERVA_ENVOLUPANTS *reserva, LINIA_MAGATZEM *linia, LINIA_MAGATZEM *linies,
                          uint32_t n_linies);
// After line records were moved: every level of fewer than two names the record's own envelope
// again (level 0 below 2: all three; else level 1 below 2: levels 1 and 2; else level 2).
void RefaAutoreferenciesLinies(LINIA_MAGATZEM *linies, uint32_t n_linies);
// 0 when each pool's count is the sum of the level counts of two or more, else 1.
uint32_t ComprovaReservaEnvolupants(const MAGATZEM_LINIES *m);
void AlliberaReservaEnvolupants(RESERVA_ENVOLUPANTS *reserva);
// The whole envelope and the levels of 20, 400 and 8000 segments of a line (entries it held
// before are given back first). 0, or 1 when it has no vertices; 2 after message 264.
uint32_t CalculaEnvolupantsLinia(MAGATZEM_LINIES *m, LINIA_MAGATZEM *linia);

// ---- Shared arrays

// Each returns where the new entries start, or null after message 264. A full array grows by the
// larger of m and its step (60000 vertices, 10000 heights, 10000 origins). With a source (which
// may lie in the array itself) m entries are copied and counted; without, vertices and heights
// are zero-filled and not counted. Origins without a source (or m = 0) only give the current end.
PUNT_2D *AfegeixVertexsMagatzem(MAGATZEM_LINIES *m, uint32_t n, const PUNT_2D *font);
double *AfegeixAlcadesMagatzem(MAGATZEM_LINIES *m, uint32_t n, const double *font);
ORIGEN_LINIA *AfegeixOrigensMagatzem(MAGATZEM_LINIES *m, uint32_t n, const ORIGEN_LINIA *font);
// Remove n entries from `primer` on, closing the gap and lowering the references of the lines
// behind it. A stretch outside the array is an internal error (message 486): 1, nothing removed.
uint32_t TreuVertexsMagatzem(MAGATZEM_LINIES *m, uint32_t n, uint32_t primer);
// Room for n more vertices without writing any: the array grows as above when it lacks them. False
// after message 264.
bool AmpliaVertexsMagatzem(MAGATZEM_LINIES *m, uint32_t n);
uint32_t TreuAlcadesMagatzem(MAGATZEM_LINIES *m, uint32_t n, uint32_t primer);
uint32_t TreuOrigensMagatzem(MAGATZEM_LINIES *m, uint32_t n, uint32_t primer);

// ---- Line records

// Room for a record at `index` (the array grows by 10000 records when full); the records from
// there move up and the new one is empty. 0, or 1 after message 264.
uint32_t InsereixLiniaMagatzem(MAGATZEM_LINIES *m, uint32_t index);
// Removes the record's origins and, when arcs are being built (0x1 or 0x4), its heights, vertices
// and level envelopes; the records behind it move down.
void EliminaLiniaMagatzem(MAGATZEM_LINIES *m, uint32_t index);
// Removes every record whose flag in `treure` (one per record) is not 0, as EliminaLiniaMagatzem
// on each of them would, but closing the gaps of each shared array and pool in one pass. Returns
// the number of records removed.
uint32_t EliminaLiniesMarcades(MAGATZEM_LINIES *m, const uint8_t *treure);
void BuidaLiniaMagatzem(MAGATZEM_LINIES *m, uint32_t index);
void BuidaVertexsLinia(LINIA_MAGATZEM *linia);
void BuidaOrigensLinia(LINIA_MAGATZEM *linia);
void BuidaAlcadesLinia(LINIA_MAGATZEM *linia);
void BuidaNivellsLinia(LINIA_MAGATZEM *linia);
// Give back a line's entries of the shared arrays (vertices with their level envelopes) and empty
// that part of it.
void TreuVertexsLinia(MAGATZEM_LINIES *m, uint32_t index);
void TreuOrigensLinia(MAGATZEM_LINIES *m, uint32_t index);
void TreuAlcadesLinia(MAGATZEM_LINIES *m, uint32_t index);
// Keeps the first k vertices (and their heights) and rebuilds the envelopes; nothing when k is
// not below the count. 0, or 1 after a message.
uint32_t TallaLiniaAVertex(MAGATZEM_LINIES *m, uint32_t index, uint32_t k);
// Removes vertex i and its heights. 0, or 1 after a message.
uint32_t TreuVertexLinia(MAGATZEM_LINIES *m, uint32_t index, uint32_t i);

// ---- Release

void AlliberaLiniaMagatzem(LINIA_MAGATZEM *linia);
// Frees the names, closes the file, frees the arc list, the table copy, the field map and the
// record buffer; the record can be released again.
void AlliberaCapaEntradaLinies(CAPA_ENTRADA_LINIES *capa);
// Releases everything the store owns (a result written under a temporary name is discarded); a
// null store does nothing, and a second call is harmless.
void AlliberaMagatzemLinies(MAGATZEM_LINIES *m);
// Frees the clipping outline's rings and their envelopes (the store left without an outline).
void BuidaAnellsContornRetall(MAGATZEM_LINIES *m);
// Empties every line's vertices, frees the vertex and record arrays and the two arrays given.
void AlliberaVertexsILinies(MAGATZEM_LINIES *m, void **treball1, void **treball2);

// The height rule of the store: both non-finite, or both finite and equal within 25 x 2^-23
// relative.
bool SonAlcadesIguals(double a, double b);
// +infinity or the missing height.
bool EsAlcadaAbsent(double z);
