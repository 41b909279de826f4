// The band model of a raster layer: one record per band (its file and channel, size, data type,
// NODATA value, units, extent, value range, quality and spectral description) and the band set
// that holds them with the values common to all bands. A layer's set is the table of its table
// handle (kind 2), so that table operations see bands as the fields of a table. Creation with
// the defaults, deep copy, release, and the linear maps between an extent and a reference
// envelope.
#pragma once

#include "docrel/quality_trees.h"
#include "general/multilingual_text.h"
#include "general/statistics.h"
#include "img/extent.h"
#include "img/raster_data_types.h"

#include <cstdint>

struct TAULA_BD;
struct DESCRIPCIO_BANDA;

#define MIDA_DESCRIPTOR_BANDA 256
#define MIDA_UNITATS_BANDA 66

// visible
#define BANDA_OCULTA 0
#define BANDA_VISIBLE 1
#define BANDA_AMB_TAULES_JOIN 3
#define BANDA_VISIBLE_2 4 // the ".rel" value 2

// TractamentVariable
#define TRACTAMENT_CATEGORIC 1
#define TRACTAMENT_ORDINAL 2
#define TRACTAMENT_QUANTITATIU_CONTINU 3

struct BANDA_RASTER
{
    char *index;   // identifier in the set's list; unique in the set
    char *NomCamp; // name; its section is "ATTRIBUTE_DATA:" + name; unique in the set
    char *NomFitxer;
    uint32_t canal; // from 0 (the ".rel" counts from 1)
    char descriptor[N_IDIOMES_CADENA_MULTIIDIOMA][MIDA_DESCRIPTOR_BANDA];
    char *UbicacioAlternativa;
    char *BaseAlternativa;
    int32_t columns;
    int32_t rows;
    double CellX;
    double CellY;
    double ResolucioEscanneig_DPI;
    double ResolucioEscanneig_Y_DPI;
    const TIPUS_DADA_RASTER *TipusCompressio;
    uint32_t BytesFila;
    CADENA_MULTIIDIOMA Separa;
    uint8_t visible;
    // Owned while visible is BANDA_AMB_TAULES_JOIN, and only then.
    uint32_t NJoinTaules;
    TAULA_BD *JoinTaules;
    // 1: the join tables are temporary files of the metadata code, deleted with this band
    // (never with a copy of it).
    uint8_t JoinTaulesTemporals;
    uint8_t TractamentVariable;
    char unitats[MIDA_UNITATS_BANDA];
    uint8_t MostrarUnitats;
    uint8_t TeNODATA;
    char *TextNODATA;
    double ValorNODATA;
    char NODATADef[MIDA_UNITATS_BANDA];
    double resolution;
    double ResolutionY;
    char ResolutionUnits[MIDA_UNITATS_BANDA];
    int32_t EquivalentScaleDenominator;
    ARBRE_QUALITAT QualitatHoritzontal; // "HORIZONTAL:QUALITY"
    AMBIT ambit;
    ESTADISTIQUES_BASIQUES estadistiques; // minimum and maximum are the keys "min" and "max"
    ARBRE_QUALITAT Qualitat;              // "QUALITY"
    double IluminationElevationAngle;     // -90 to 90
    double IluminationAzimuthAngle;       // 0 to 360
    DESCRIPCIO_BANDA *DescripcioBanda;    // section "BAND"
};

// The values common to all bands, which are also their defaults.
struct CONJUNT_BANDES
{
    uint32_t n_bandes;
    BANDA_RASTER *bandes;
    char *NomFitxer;
    const TIPUS_DADA_RASTER *TipusCompressio;
    uint32_t BytesFila;
    uint8_t TractamentVariable;
    char unitats[MIDA_UNITATS_BANDA];
    uint8_t MostrarUnitats;
    uint8_t TeNODATA;
    char *TextNODATA;
    double ValorNODATA;
    char NODATADef[MIDA_UNITATS_BANDA];
    double IluminationElevationAngle;
    double IluminationAzimuthAngle;
    // Defaults of every band's spectral description.
    char unitatsWavelength[MIDA_UNITATS_BANDA];
    uint8_t BitsPerValue;
    int32_t ToneGradation; // -1 absent
    uint8_t CalibRadiom;   // 0 to 3
    char unitatsL[MIDA_UNITATS_BANDA];
};

// A new set with the defaults and no band; null after message 264.
CONJUNT_BANDES *CreaConjuntBandes();
// Makes the handle a band set (kind 2, first flag byte 2) with a new set and returns the set;
// null with the handle untouched.
CONJUNT_BANDES *CreaTaulaBDBandes(TAULA_BD *taula);
// Sets the defaults of a zeroed band.
void InicialitzaBanda(BANDA_RASTER *banda);
// A new array of n bands with their defaults; null after message 264.
BANDA_RASTER *CreaBandes(uint32_t n);

// Deep copies into a destination that owns nothing. 0 done; 1 on failure (message 264 where
// memory ran out), the destination then owning nothing and sharing nothing with the source:
// a band is left released, a set without bands or texts.
int CopiaConjuntBandes(CONJUNT_BANDES *desti, const CONJUNT_BANDES *font);
int CopiaBanda(BANDA_RASTER *desti, const BANDA_RASTER *font);

// Releases the set's texts, its bands, the band array and the set itself; null is ignored.
void AlliberaConjuntBandes(CONJUNT_BANDES *conjunt);
// Releases what the band owns (deleting the files of temporary join tables); the record stays
// and may be released again.
void AlliberaBanda(BANDA_RASTER *banda);
// Releases the band's join tables whatever its visible code says, leaving it without any. With
// JoinTaulesTemporals set, the files the tables were made of are deleted once the tables are
// released: the data source of each (a DBF file, or an ODBC source's file data source or
// database) and the ".rel" it names.
void AlliberaTaulesJoinBanda(BANDA_RASTER *banda);
