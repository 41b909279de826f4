// The descriptor of an SDE layer (CAPA_SDE) with its connection record (CONNEXIO_SDE) and the
// process-wide pool of server connections: the records, the pool entries and use counts, the
// layer lists, and the descriptor's initial state, closing, comparison and duplication. Talking
// to the server goes through the SDE client library, whose handles are opaque here.
#pragma once

#include "general/paths.h"
#include "refsys/envelope.h"
#include "win32/types.h"

#include <cstdint>

struct BASE_DADES_XP;
struct BANDA_COLUMNA_SDE;
struct TIPUS_DADA_RASTER;
struct COLUMNA_RASTER_SDE; // the raster column of a raster layer, kept by the SDE raster reader

// Opaque handles of the SDE client library.
typedef void *SE_CONNECTION;
typedef void *SE_COORDREF;
typedef void *SE_LAYERINFO;

#define MIDA_TAULA_SDE 227
#define MIDA_NOM_CAPA_LLISTA_SDE 226
#define MIDA_COLUMNA_ESPACIAL_SDE 33
#define MIDA_COLUMNA_SDE 129

// One entry of a server's layer list.
struct CAPA_LLISTA_SDE
{
    char *NomCapa; // its own MIDA_NOM_CAPA_LLISTA_SDE-byte buffer
    uint8_t Tipus; // 0 other, 1 points, 2 lines, 3 polygons, 4 raster column
};

struct CONNEXIO_SDE
{
    char NomFitxerSDS[MIDA_CAMI];
    char Servidor[80];
    char Instancia[12];
    char Database[60];
    char Usuari[40];
    char Contrasenya[40]; // in clear text in memory only
    uint8_t DesarContrasenya;
    SE_CONNECTION Connexio; // null when not connected
    int32_t NCapes;
    CAPA_LLISTA_SDE *Capes;
};

struct CAPA_SDE
{
    CONNEXIO_SDE Connexio; // first, so that the descriptor serves where a connection is expected
    HWND hDlgEstat;
    uint32_t IdCtrlEstat;
    char Taula[MIDA_TAULA_SDE];
    char ColumnaEspacial[MIDA_COLUMNA_ESPACIAL_SDE];
    char NomFitxer[MIDA_CAMI]; // the link ".rel"
    uint8_t FitxerTemporal;
    char NomFitxerSortida[MIDA_CAMI];
    int32_t SRID; // -1 not read
    SE_COORDREF CoordRef;
    int32_t IdCapa; // -1 not read
    SE_LAYERINFO InfoCapa;
    ENVOLUPANT AmbitReserva;
    ENVOLUPANT AmbitCapa;
    ENVOLUPANT AmbitRel;
    char AssociatRel[MIDA_COLUMNA_SDE];
    BASE_DADES_XP *TaulaAtributs; // owned
    uint8_t ReservaEspaiPol;
    uint8_t ReservaEspaiArc;
    uint8_t AvisMemoriaDonat;
    uint8_t TipusCapa; // 0 not determined, 1 raster column, 2 vector layer
    COLUMNA_RASTER_SDE *InfoColumnaRaster;
};

// Zero-filled; IdCapa and SRID -1; the extents empty.
void InicialitzaCapaSDE(CAPA_SDE *capa);
// Frees the layer list, the layer information, the coordinate reference, the attribute table and
// the raster column; the connection and the pool are left alone.
void TancaCapaSDE(CAPA_SDE *capa);
// 0 equal, 1 different.
int ComparaCapaSDE(const CAPA_SDE *a, const CAPA_SDE *b);
// Closes the destination and copies the source; with `mou` the connection handle, the layer
// information and the coordinate reference move to the destination, without it the destination
// holds none of them (each handle has one owner that frees it). The duty to delete temporary
// files always moves.
// 0 done, 1 out of memory (message 264).
int DuplicaCapaSDE(CAPA_SDE *desti, CAPA_SDE *font, uint8_t mou);

inline int CopiaCapaSDE(CAPA_SDE *desti, CAPA_SDE *font, uint8_t mou)
{
    return DuplicaCapaSDE(desti, font, mou);
}

// The client library's layer information and the raster column are released, copied and
// compared by the SDE readers (sde), a floor above; they register these operations here when
// they are part of the program. Until then every pointer is null and the descriptor holds none.
struct OPERACIONS_CAPA_SDE
{
    void (*AlliberaInfoCapa)(SE_LAYERINFO info);
    // Releases the column's handles and frees the record.
    void (*AlliberaColumnaRaster)(COLUMNA_RASTER_SDE *columna);
    // A new record in *desti copied from `font` (handles moved with `mou`). 0 done, 1 failure.
    int (*CopiaColumnaRaster)(COLUMNA_RASTER_SDE **desti, COLUMNA_RASTER_SDE *font, uint8_t mou);
    int (*ComparaColumnaRaster)(const COLUMNA_RASTER_SDE *a, const COLUMNA_RASTER_SDE *b);
    void (*AlliberaCoordRef)(SE_COORDREF coordref);
    // The raster column's facts that the readers above need.
    int32_t (*NBandesColumna)(const COLUMNA_RASTER_SDE *columna);
    int (*BandaColumna)(const COLUMNA_RASTER_SDE *columna, int32_t i, BANDA_COLUMNA_SDE *banda);
    int32_t (*IdRasterColumna)(const COLUMNA_RASTER_SDE *columna);
};
void RegistraOperacionsCapaSDE(const OPERACIONS_CAPA_SDE &operacions);

// What the metadata reader, the table reader and writer and the raster band reader ask of an SDE
// layer; the SDE readers (sde) register these as they are part of the program, and until then
// every pointer is null and such a layer is refused.
struct BANDA_COLUMNA_SDE
{
    int32_t NumeroBanda;
    int32_t Columnes, Files;
    int32_t CodiPixel;
    uint8_t TeEstadistiques;
    double Minim, Maxim;
};
struct OPERACIONS_LECTOR_CAPA_SDE
{
    // 0 opened, 1 failure (shown).
    int (*ObreCapaSDE)(const char *rel, HWND dialeg_estat, uint32_t id_estat, CAPA_SDE *capa);
    const char *(*DonaExtensioCapaSDE)(CAPA_SDE *capa);
    void (*DonaAmbitCapaSDE)(CAPA_SDE *capa, ENVOLUPANT *ambit);
    // 0 done, 1 no such band (the extent empty).
    int (*DonaAmbitBandaRasterSDE)(const CAPA_SDE *capa, int32_t banda, ENVOLUPANT *ambit);
    // 0 done (80 bytes), else failure.
    int (*DonaSistRefCapaSDE)(CAPA_SDE *capa, char *sist_ref);
    // 41 bytes.
    char *(*DonaSistRefRasterSDE)(CAPA_SDE *capa, char *sist_ref);
    // 0 done (a new description in *taula), 1 failure (shown).
    int (*ObreTaulaCapaSDE)(CAPA_SDE *capa, BASE_DADES_XP **taula);
    // 0 and the suite's type of an SDE pixel type, else none.
    int (*DonaTipusDadaBandaSDE)(const TIPUS_DADA_RASTER **tipus, int32_t tipus_pixel);
};
void RegistraOperacionsLectorCapaSDE(const OPERACIONS_LECTOR_CAPA_SDE &operacions);
const OPERACIONS_LECTOR_CAPA_SDE &DonaOperacionsLectorCapaSDE();
// The raster column's bands as the raster library reads them: their count (0 for a layer without
// a loaded raster column), and band `i` (0 done, 1 none).
int32_t DonaNBandesColumnaSDE(const CAPA_SDE *capa);
int DonaBandaColumnaSDE(const CAPA_SDE *capa, int32_t i, BANDA_COLUMNA_SDE *banda);
// The raster's id within its column, -1 for a layer without a raster column.
int32_t DonaIdRasterCapaSDE(const CAPA_SDE *capa);

// Connection records and their layer lists.
int ComparaConnexioSDE(const CONNEXIO_SDE *a, const CONNEXIO_SDE *b);
// 0 done, 1 out of memory (message 264) while copying the list.
int CopiaConnexioSDE(CONNEXIO_SDE *desti, const CONNEXIO_SDE *font, bool amb_capes);
// n entries with zeroed name buffers (none for 0). 0 done, 1 out of memory (message 264).
int CreaLlistaCapesSDE(CONNEXIO_SDE *connexio, int32_t n);
void AlliberaLlistaCapesSDE(CONNEXIO_SDE *connexio);
int CopiaLlistaCapesSDE(CONNEXIO_SDE *desti, const CONNEXIO_SDE *font);

// The pool. An entry serves a request with the same server, instance, database, user and
// password: another password authenticates on its own.
// Index of the new entry, -1 for a null record or out of memory (message 264).
int32_t AfegeixConnexioPoolSDE(const CONNEXIO_SDE *connexio);
// Index of the first entry that serves the record, -1 when none does.
int32_t CercaConnexioPoolSDE(const CONNEXIO_SDE *connexio);
// One use less on the first entry that serves the record; nothing when none does.
void AlliberaConnexioPoolSDE(const CONNEXIO_SDE *connexio);
inline void AlliberaConnexioSDE(const CONNEXIO_SDE *connexio)
{
    AlliberaConnexioPoolSDE(connexio);
}
// Entries, use counts and server handles (tests and the connection code).
uint32_t DonaNConnexionsPoolSDE();
uint32_t DonaNUsosConnexioPoolSDE(uint32_t index);
void IncrementaUsosConnexioPoolSDE(uint32_t index);
void PosaUsosConnexioPoolSDE(uint32_t index, uint32_t usos);
SE_CONNECTION DonaHandleConnexioPoolSDE(uint32_t index);
// Empties the pool, its passwords wiped, without touching the server (the connection code frees
// the handles first; tests).
void ReiniciaPoolConnexionsSDE();
// Wipes a record's password.
void EsborraContrasenyaSDE(CONNEXIO_SDE *connexio);
