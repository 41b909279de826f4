// The records the extract of selected objects passes between its steps: the caller's selection
// (SELECCIO_OBJECTES) with its list of entries (OBJECTE_SELECCIONAT), and the context of one
// extract (CONTEXT_SELECCIO) with the small functions that prepare, open, close and free it.
#pragma once

#include "odbc/condition_sets.h"

#include <cstdint>
#include <cstdio>

struct METADADES_CAPA;
struct BASE_DADES_XP;

// One entry of a selection list, 16 bytes.
struct OBJECTE_SELECCIONAT
{
    uint8_t reservat;
    uint8_t marca;   // 0 when the entry is made
    int16_t conjunt; // set of the entry; the save takes the trailing run of the last entry's set
    uint32_t element;
    uint32_t registre; // record number in the layer's attribute table
    uint32_t darrer;
};
static_assert(sizeof(OBJECTE_SELECCIONAT) == 16);

// A selection owned by the caller. The list is a locked global block released by its owner with
// AlliberaGlobal; null when there is none.
struct SELECCIO_OBJECTES
{
    uint32_t n_elements_diferents;
    uint32_t n_objectes;
    uint32_t comptador_3;
    uint32_t comptador_4;
    OBJECTE_SELECCIONAT *llista;
    CONDICIONS_SELECCIO condicions;
};

// Option bits of the extract.
#define SELECCIO_SORTIDA_SENSE_UNIVERSAL 0x01u
#define SELECCIO_SENSE_EFECTE_02 0x02u
#define SELECCIO_ESBORRA_SORTIDA 0x04u
#define SELECCIO_ENTRADA_CONVERTIDA 0x08u
#define SELECCIO_SENSE_EFECTE_80 0x80u
#define SELECCIO_TOPOLOGIA_COMPLETA 0x100u

// The context of one extract: a local of the entry, cleared to zero.
struct CONTEXT_SELECCIO
{
    char *base_entrada;        // malloc'd, set by the entry
    const char *tipus_entrada; // ".pnt", ".arc", ".nod" or ".pol"
    char *base_arcs;           // malloc'd: ".pol" and ".nod" only
    uint32_t n_elements;
    uint32_t n_arcs;      // ".pol" and ".nod"
    FILE *f_principal;    // the ".pol" or ".nod"
    FILE *f_arcs;         // the arc source's ".arc", or the input itself for ".pnt" and ".arc"
    uint8_t indicador_3d; // 0x10 with a height section; 0 for ".nod"
    METADADES_CAPA *md;
    BASE_DADES_XP *taula; // main table of md
    char *base_sortida;   // malloc'd, set by the entry
    const char *tipus_sortida;
    double *vertexs;            // x, y pairs (malloc'd)
    uint32_t capacitat_vertexs; // in vertices
    uint32_t opcions;
};

// 0, or 1 after messages 3, 62, 167 or 264 (metadata or arc source missing: 1 with the reader's
// message); what was filled stays for AlliberaContextSeleccio.
int PreparaContextSeleccio(CONTEXT_SELECCIO *ctx);
// 0, or 1 after message 3 (files opened before it are closed again).
int ObreFitxersContextSeleccio(CONTEXT_SELECCIO *ctx, const char *mode);
// Message 26 for a file that cannot be closed.
void TancaFitxersContextSeleccio(CONTEXT_SELECCIO *ctx);
void AlliberaContextSeleccio(CONTEXT_SELECCIO *ctx);
