// Lists of the reference systems a user may choose among: those of the installed and user
// "geodes" tables, the one a layer's ".rel" names and the one of the metric settings; finding
// entries, keeping the geographic ones, filling list controls, the systems that have an EPSG or
// CRS alias, and a point of a layer's horizontal system as longitude and latitude in degrees.
#pragma once

#include "refsys/refsys_types.h"
#include "win32/windows.h"

#include <cstdint>

struct SIST_REF_HORITZONTAL;

// Origin bits of an entry.
#define ORIGEN_SR_MESTRE 1u
#define ORIGEN_SR_USUARI 2u
#define ORIGEN_SR_REL 4u
#define ORIGEN_SR_METRICA 8u
#define ORIGEN_SR_NOMES_SORTIDA 16u

// Flags of CreaLlistaSistRef and OmpleEntradaSistRef.
#define LLISTA_SR_MESTRE 1u
#define LLISTA_SR_USUARI 2u
#define LLISTA_SR_METRICA 8u
#define LLISTA_SR_NOMES_SORTIDA 16u

#define MIDA_PSIDGEODES 80
// Longest description sent to a list control.
#define MIDA_DESCRIPCIO_CONTROL_SR 256

struct ENTRADA_SIST_REF
{
    char ID_GEODES[MIDA_ID_SIST_REF];
    char *descripcio; // owned
    char unitats[MIDA_UNITATS_SIST_REF];
    uint8_t origen;
};

struct LLISTA_SIST_REF
{
    uint32_t n;
    ENTRADA_SIST_REF *entrades; // owned
};

struct ENTRADA_SIST_REF_EPSG
{
    ENTRADA_SIST_REF entrada;
    char PSIDGEODES[MIDA_PSIDGEODES];
};

// 0 filled, 1 skipped (an output-only system without LLISTA_SR_NOMES_SORTIDA, or no memory for
// the description). Flags: bits 0 and 1 the table files consulted, bit 4 output-only systems.
int OmpleEntradaSistRef(ENTRADA_SIST_REF *entrada, const char *id, const char *rel, uint32_t flags);
void AlliberaEntradaSistRef(ENTRADA_SIST_REF *entrada);

// A new list, or null after telling the user why nothing can be listed. An identifier may come
// more than once (settings, ".rel" and tables).
LLISTA_SIST_REF *CreaLlistaSistRef(uint32_t flags, const char *rel);
void AlliberaLlistaSistRef(LLISTA_SIST_REF *llista);

// Index of the first entry whose identifier equals `id` ignoring case, or -1.
int32_t DonaIndexLlistaSistRef(const LLISTA_SIST_REF *llista, const char *id);
// That entry's description, or the empty text.
const char *DonaDescripcioLlistaSistRef(const LLISTA_SIST_REF *llista, const char *id);
// Keeps, in their order, the entries whose units are "deg"; 1 when none remains, else 0.
int DeixaSistRefGeografics(LLISTA_SIST_REF *llista);
// Sends each description (cut to 256 characters) to the window with `missatge`
// (LB_ADDSTRING, CB_ADDSTRING...).
void OmpleControlLlistaSistRef(HWND finestra, UINT missatge, const LLISTA_SIST_REF *llista);

// The systems with an "EPSG" alias, then those with a "CRS" one, of the master then the user
// "idofic" table. 0, or 1 on failure (the output then empty).
int LlistaSistRefEPSG(ENTRADA_SIST_REF_EPSG **entrades, uint32_t *n);
void AlliberaLlistaSistRefEPSG(ENTRADA_SIST_REF_EPSG **entrades, uint32_t *n);

// The point of a cartographic horizontal system as longitude and latitude in degrees (into
// `desti`, or in place when null). `flags` are those of CreaSistemaReferencia for a block that
// holds no built system. 0, or 1 on failure.
int DonaLatLongSistRefHoritzontal(PUNT_3D *punt, const SIST_REF_HORITZONTAL *sistema, PUNT_3D *desti,
                                  uint32_t flags);
