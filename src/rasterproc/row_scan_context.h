// The row scan lays the objects of one vector layer over a raster grid and visits the grid one
// row at a time, north to south, either burning a value per object into the cells it covers or
// reading the raster's cells under each object. Everything a scan needs lives in one record,
// CONTEXT_TIRAFILA: the request, the layer and grid, the objects, the installed operations, the
// row buffers and the counters.
//
// Calling protocol, the same for every caller:
//   1. InicialitzaTiraFila (the six "none" field numbers at -1).
//   2. The value request (value mode, constants, fields...); the opening leaves it alone.
//   3. ObreVectorTiraFila or a grid-taking variant (row_scan_open.h), or the layer and grid
//      fields filled by hand.
//   4. What the opening resets, where its default does not fit: operation kind, flags, angle and
//      margin, point half-size, raster name.
//   5. Reading scans: the current row allocated (columns doubles) and the raster opened.
//   6. ExecutaTiraFila (row_scan_setup.h): 0, or 1 after a message (then only step 8).
//   7. For every row 0 .. rows - 1: the current row filled (a burning scan with the no-value, a
//      reading scan with the raster's row), then PreparaFilaTiraFila (row_scan_rows.h).
//   8. AlliberaTiraFila, then TancaVectorTiraFila when the layer was opened with step 3.
#pragma once

#include "docrel/raster_doc.h"
#include "docrel/vector_doc.h"
#include "img/interpolation_kernels.h"
#include "vector/height_section.h"
#include "vector/multilevel_envelopes.h"
#include "vector/topology_records.h"

#include <cstdint>
#include <cstdio>

struct METADADES_CAPA;
struct CONDICIONS_SELECCIO;
struct CONTEXT_TIRAFILA;
struct OBJECTE_TIRAFILA;

// Operation kinds.
#define TIRAFILA_POLIGONS_I_CONTORNS 0
#define TIRAFILA_POLIGONS 1
#define TIRAFILA_LINIES 2
#define TIRAFILA_VERTEXS 3
#define TIRAFILA_ANELLS 4
#define TIRAFILA_VERTEXS_5 5
#define TIRAFILA_VERTEXS_SENSE_TANCAMENT 6
#define TIRAFILA_MOSTRES_PUNTS 7
#define TIRAFILA_MOSTRES_VERTEXS 8
#define TIRAFILA_MALLA_GIRADA 9
#define TIRAFILA_ZONAL_POLIGONS 10
#define TIRAFILA_ZONAL_LINIES 11
#define TIRAFILA_TRIANGLES 12
#define TIRAFILA_N_OPERACIONS 13

// Object kinds.
#define OBJ_TIRAFILA_POL 0
#define OBJ_TIRAFILA_ARC 1
#define OBJ_TIRAFILA_NOD 2
#define OBJ_TIRAFILA_PNT 3
#define OBJ_TIRAFILA_VEC_POLIGONS 4
#define OBJ_TIRAFILA_VEC_LINIES 5
#define OBJ_TIRAFILA_VEC_PUNTS 6

// Flag word.
#define TF_SOBREESCRIU 0x1u
#define TF_RETALLA_A_TIPUS 0x2u
#define TF_REBUTJA_FORA_TIPUS 0x4u
#define TF_DESCARTA_COMPARACIO 0x8u
#define TF_REESCALA 0x10u
#define TF_ALCADES 0x20u
#define TF_VALOR_CONSTANT 0x40u
#define TF_VALOR2_CONSTANT 0x80u
#define TF_MANTE_CARREGATS 0x100u
#define TF_POLIGON0_NO_USABLE 0x200u
#define TF_LLISTES_VALORS 0x400u
#define TF_10000 0x10000u   // nearest cell / centre-of-cell walker / snapping of line ends
#define TF_20000 0x20000u   // bilinear (3 rows) / half-cell walker
#define TF_40000 0x40000u   // 4 x 4 (5 rows) / every touched cell of a line
#define TF_80000 0x80000u   // method -1 (3 rows) / half-cell then centre walker
#define TF_100000 0x100000u // reading scans: refused

// Value modes.
#define MODE_TIRAFILA_IGUAL 0
#define MODE_TIRAFILA_DIFERENT 1
#define MODE_TIRAFILA_PRESENCIA 'q'
#define MODE_TIRAFILA_CONDICIONS 'r'
#define MODE_TIRAFILA_CATEGORIES 'p'
#define MODE_TIRAFILA_CLASSE 'c'
#define MODE_TIRAFILA_NUMERIC 'o'

// Object reference of an object left out of the scan for good.
#define OBJECTE_TIRAFILA_EXCLOS 0x7fffffff
// The value without value of the second value and of the running minimum height.
#define VALOR_SENSE_VALOR_TIRAFILA 2.9e+301
// A vertex without height.
#define ALCADA_SENSE_VALOR_TIRAFILA (-1e300)

typedef int (*OPERACIO_FILA_TIRAFILA)(CONTEXT_TIRAFILA *ctx, int32_t fila);
// Stores one value into one cell (or into an object's value list): 1 stored, 0 not.
typedef int (*ESCRIPTOR_CELLA_TIRAFILA)(double *cella, double valor);
// Counts one raster value into an object's class list of `n_classes` classes in use.
typedef void (*COMPTADOR_CLASSE_TIRAFILA)(void *classes, uint32_t *n_classes, double valor);
// Visits the cells of a row between crossings.
typedef int (*RECORREGUT_TRAMS_TIRAFILA)(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, int32_t paritat,
                                         ESCRIPTOR_CELLA_TIRAFILA cella);
// Visits the cells of a row between crossings, counting their raster values into classes.
typedef int (*RECORREGUT_CLASSES_TIRAFILA)(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, int32_t paritat,
                                           COMPTADOR_CLASSE_TIRAFILA compta);
typedef int32_t (*AJUSTADOR_VALOR_TIRAFILA)(double *valor, int32_t codi);

// One object of a scan. The value that the reading kinds keep per object (vertex slots, class
// counts, value lists) has its own member, never the value field.
struct OBJECTE_TIRAFILA
{
    ENVOLUPANTS_MULTINIVELL envolupants; // total: the envelope (points: the square around them)
    int64_t referencia;                  // object number, or the offset of the header line of a text layer
    double valor;
    double valor2;
    double *vertexs;          // (x, y) of all parts, one after another; null while not loaded
    double *alcades;          // one per vertex, when heights are loaded
    uint32_t *n_vertexs_part; // vertices of each part
    uint32_t n_parts;
    uint32_t n_celles;  // cells written or values gathered
    uint32_t n_contorn; // outline cells (operation kind 0)
    void *acumulador;   // kinds 10 and 11: class list or value list
    uint32_t capacitat_acumulador;
    uint32_t primer_slot; // kind 8: index of its first slot in the context's slot array
    uint8_t carregat;     // its geometry has been loaded and not yet freed
    // The scan's shared block that holds its vertices, heights and part counts, one after another
    // (null: each array is a heap block of its own).
    void *bloc_geometria;
};

struct CONTEXT_TIRAFILA
{
    int32_t operacio;
    int32_t tipus_objecte;
    uint32_t flags;
    uint32_t mode_z;
    AJUSTADOR_VALOR_TIRAFILA ajusta_valor;
    OPERACIO_FILA_TIRAFILA operacio_fila;
    ESCRIPTOR_CELLA_TIRAFILA escriu_cella;
    COMPTADOR_CLASSE_TIRAFILA compta_classe;
    FUNCIO_INTERPOLACIO interpola;
    RECORREGUT_TRAMS_TIRAFILA recorre_trams;
    RECORREGUT_CLASSES_TIRAFILA recorre_trams_classes;
    FILE *f_raster;
    char *nom_raster;
    uint32_t paraula_usuari;
    METADADES_CAPA *md_usuari;
    uint32_t banda_usuari;
    DOC_RASTER *doc_raster;
    double *fila;            // the newest row, one double per column
    double *finestra;        // 3 or 5 rows kept for the kernels (the current row for nearest cell)
    double *inici_finestra;  // first valid row inside the window
    int32_t retard_finestra; // rows between the newest row and the row that is due
    DOC_RASTER *doc_finestra;
    double *slots_vertexs;
    uint32_t n_slots_usats;
    uint32_t n_slots_reservats;
    char *nom_sortida;
    const char *extensio_sortida;
    uint32_t opcio_usuari;
    char *nom_capa; // without extension
    char *nom_arcs; // without extension
    const char *extensio_capa;
    DOC_VECTOR *doc_vector;
    FILE *f_capa;
    FILE *f_arcs;
    uint32_t n_objectes_fitxer;
    uint32_t n_arcs_fitxer;
    REGISTRE_ARC *arcs;
    REGISTRE_3D *registres_3d;
    REGISTRE_NODE *nodes;
    REGISTRE_POLIGON *poligons;
    OBJECTE_TIRAFILA *objectes;
    uint32_t n_objectes;
    double valor_constant;
    int32_t camp_enllac_valor;
    int32_t camp_valor;
    char *cami_camp_valor;
    char tipus_camp_valor;
    double rang_font_min;
    double rang_font_max;
    double rang_desti_min;
    double rang_desti_max;
    double valor2_constant;
    int32_t camp_enllac_valor2;
    int32_t camp_valor2;
    char *cami_camp_valor2;
    int32_t camp_enllac_classe;
    int32_t camp_classe;
    char *cami_camp_classe;
    int16_t selector_registre;
    uint32_t n_sense_valor;
    uint32_t n_sense_valor2;
    uint32_t n_fora;
    uint32_t n_frontera;
    uint32_t n_amb_celles;
    uint32_t n_anells_oberts;
    char mode_valor;
    char *text_comparacio;
    uint16_t hi_ha_condicions;
    CONDICIONS_SELECCIO *condicions;
    uint8_t indicador_usuari;
    void *talls;
    uint32_t n_talls_reservats;
    uint32_t n_talls;
    uint32_t n_talls_esquerra;
    void *talls_girats;
    uint32_t n_talls_girats_reservats;
    uint32_t n_talls_girats;
    double angle;
    double matriu[4];
    double marc_ampliat[10];
    double marc[10];
    double marc_interior[10];
    double desplacament_cantonada;
    int32_t marge;
    double semicostat_punt;
    uint32_t paraula_usuari2;
    double centre_fila;
    // The objects that meet the row band, in array order (null: the row operations visit every
    // entry), and the entries in the order in which the scan meets them going south.
    uint32_t *actius;
    uint32_t n_actius;
    // The minimum y of each entry of `actius`, so that the list is brought up to date without
    // visiting the entries; and whether some entry of it is still without its geometry.
    double *min_y_actius;
    uint8_t carregues_pendents;
    uint32_t *ordre_objectes;
    uint32_t n_ordre;
    uint32_t seguent_ordre;
    int32_t darrera_fila;
    // The layer's files for loading objects, open from the first load to AlliberaTiraFila.
    void *fitxers_carrega;
    // The shared blocks that hold the geometry of the loaded objects, in load order.
    void *magatzem_geometria;
    // A value list of the statistics could not grow during the row (message shown).
    uint8_t sense_memoria;
};

// Clears the whole record and sets the six field numbers that mean none to -1. The record.
CONTEXT_TIRAFILA *InicialitzaTiraFila(CONTEXT_TIRAFILA *ctx);

// The reading kinds (7, 8, 10, 11): the caller loads raster rows, the set-up installs a kernel.
bool EsOperacioLecturaTiraFila(int32_t operacio);
// Rows of the row window that the flags ask for: 1, 3 (0x20000, 0x80000) or 5 (0x40000, 0x100000).
int32_t FilesFinestraTiraFila(uint32_t flags);
// The class lists of kinds 10 and 11 serve these data type codes (without flag 0x400).
bool EsTipusComptatPerClassesTiraFila(int32_t codi);
