// A request of the layer process (`PARAMETRES_MOSAIC`): the layers that go in, the file that
// comes out, its extent and the options of the run; with its accepted inputs (`ENTRADA_MOSAIC`)
// and output files (`SORTIDA_MOSAIC`). Also the input lists read from a list file or from a
// layer's envelope file, and the process-wide state of a composite run with its reset.
//
// The topology tools call the compositing driver `CombinaCapesRaster` with a
// `PROCES_CAPES_RASTER`: these are `CreaMosaicRaster` and `PARAMETRES_MOSAIC` under other names.
// What they call "option bit 16" is `Opcions` 0x10000 (the caller keeps `MDSortida`), not 0x10
// (the checkerboard of GIF and PNG composites).
#pragma once

#include "odbc/condition_sets.h"
#include "refsys/envelope.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct METADADES_CAPA;
struct CONJUNT_BANDES;
struct PALETA_COLORS;
struct LECTOR_JPEG_FRANGES;
struct ESCRIPTOR_JPEG_FRANGES;
struct LECTOR_GIF;
struct ESCRIPTOR_GIF;
struct LECTOR_PNG;
struct ESCRIPTOR_PNG;
class PROTECCIO_FITXERS;

// FormatSortida and ENTRADA_MOSAIC::Format
#define FORMAT_MOSAIC_IMG 0
#define FORMAT_MOSAIC_JPEG_GRIS 1
#define FORMAT_MOSAIC_JPEG_RGB 2
#define FORMAT_MOSAIC_GIF 3
#define FORMAT_MOSAIC_PNG 4

// OpcionsBasiques
#define MOSAIC_BASIC_NOMES_AMB_ENTRADES 0x01u // no input in the extent: end well, write nothing
#define MOSAIC_BASIC_ESBORRA_BUIDES 0x02u     // delete an output that received no value
#define MOSAIC_BASIC_ESBORRA_CONSTANTS 0x04u  // delete an output whose values are all equal

// Opcions
#define MOSAIC_PER_BANDES 0x1u
#define MOSAIC_IMATGE_RAPIDA 0x2u
#define MOSAIC_MD_LLEUGERES 0x4u
#define MOSAIC_ENTRADES_DEL_CRIDADOR 0x8u
#define MOSAIC_ESCAC 0x10u
#define MOSAIC_RETORNA_NOMS 0x40u
#define MOSAIC_RANG_DE_LES_ENTRADES 0x80u
#define MOSAIC_VECTOR_SENSE_RASTER 0x400u
#define MOSAIC_NO_PREGUNTIS 0x800u
#define MOSAIC_SENSE_IMATGE 0x1000u
#define MOSAIC_HISTOGRAMA 0x2000u
#define MOSAIC_AJUST_MANTE_CELLES 0x4000u
#define MOSAIC_AJUST_SENSE_ORIGEN 0x8000u
#define MOSAIC_CRIDADOR_MANTE_MD 0x10000u
#define MOSAIC_AVISA_SALTS 0x20000u
#define MOSAIC_PER_CENTRE 0x40000u
#define MOSAIC_FORCA_RLE 0x80000u
#define MOSAIC_VECTOR_OPCIO_1 0x100000u
#define MOSAIC_VECTOR_OPCIO_2 0x200000u
#define MOSAIC_VECTOR_OPCIO_3 0x800000u
#define MOSAIC_SENSE_LLINATGE 0x40000000u

// ENTRADA_MOSAIC::Estat
#define ESTAT_ENTRADA_OBERTA 0x01u
#define ESTAT_ENTRADA_USABLE 0x02u
#define ESTAT_ENTRADA_HA_DONAT 0x04u

// Only this many inputs keep their file open between rows.
#define MAX_ENTRADES_MOSAIC_OBERTES 16u

// The source row's value where no input gave the cell.
#define SENSE_ORIGEN_MOSAIC 2147483647u

struct ENTRADA_MOSAIC
{
    METADADES_CAPA *MD; // null after the input is dropped
    uint32_t Format;
    uint32_t FilaActual;
    double *FilaDoubles;
    uint8_t **Plans; // Plans[0] owns the block of every plane
    const char *NomPaleta;
    PALETA_COLORS *Paleta;
    int32_t PosicioFitxer;
    FILE *FitxerIMG;
    FILE *Fitxer;
    LECTOR_JPEG_FRANGES *LectorJPEG;
    LECTOR_GIF *LectorGIF;
    LECTOR_PNG *LectorPNG;
    const char *Nom; // borrowed from NomsEntrada; also the key of a kept record
    ENVOLUPANT Ambit;
    uint8_t Estat;
};

struct SORTIDA_MOSAIC
{
    ESCRIPTOR_JPEG_FRANGES *EscriptorJPEG;
    ESCRIPTOR_GIF *EscriptorGIF;
    ESCRIPTOR_PNG *EscriptorPNG;
    uint32_t *OffsetsFiles; // rows + 1 of an RLE IMG output
    double Minim;
    double Maxim;
    FILE *FitxerIMG;
    FILE *Fitxer;
    // The file this slot is writing: the empty and constant checks act on it and on no other.
    char NomFitxer[260];
    int32_t Columnes; // of the open file: the last tile of a row or column takes the remainder
    int32_t Files;
};

// Zero-filled by the caller, then filled; the process writes only the fields marked "out".
struct PARAMETRES_MOSAIC
{
    const char *NomSortida;
    const char *ExtSortida; // a canonical extension text (DonaExtensioCanonica), told apart by address
    const char *PrefixBandes;
    char **NomsBandesSortida; // out (Opcions 0x40)
    char *NomRelSortida;      // out (Opcions 0x40)
    uint32_t NBandesSortida;  // out
    uint32_t NTessellesX;
    uint32_t NTessellesY;
    char **NomsTesselles; // NTessellesX x NTessellesY names, row by row from the north-west, or null
    uint32_t NEntrades;
    char **NomsEntrada;
    char **PaletesEntrada;          // or null
    ENVOLUPANT *EnvolupantsEntrada; // or null
    double NoDataSortida;           // ValorNoDadaRaster: none
    double ToleranciaMalla;
    int32_t AlcadaFranjaDemanada;
    int32_t AlcadaFranja; // out
    int32_t MultipleMalla;
    uint8_t ModeAmbit; // 1 union of the inputs, 2 AmbitDemanat, 3 clipped by CapaRetall
    uint8_t OpcionsBasiques;
    uint32_t OpcionsLecturaMD;
    uint32_t OpcionsDesaMD;
    uint32_t Opcions;
    const char *TitolResultat;
    ENVOLUPANT AmbitDemanat;
    const char *CapaRetall;
    uint16_t HiHaCondicions;
    CONDICIONS_SELECCIO Condicions;
    ENTRADA_MOSAIC *Entrades; // out, unless the caller keeps its own (Opcions 0x8)
    SORTIDA_MOSAIC *Sortides; // out
    uint32_t FormatSortida;   // out
    uint16_t QualitatJPEGDemanada;
    uint32_t NEntradesAcceptades; // out
    uint32_t EntradaReferencia;   // out
    METADADES_CAPA *MDSortida;    // out
    ENVOLUPANT AmbitSortida;      // out
    uint32_t Histograma[256];     // out (Opcions 0x2000)
    uint32_t TotalHistograma;     // out
    const char *NomMapaOrigens;
    // The run's own (null outside it): the journal that keeps every file the run replaces, so
    // that a failure, or a later use after the process died, puts them all back.
    PROTECCIO_FITXERS *Proteccio;
};

// The names the topology tools use.
typedef PARAMETRES_MOSAIC PROCES_CAPES_RASTER;

// 1 when the last input survey found no input in the extent and took the first one anyway.
extern uint8_t EntradaForcadaMosaic;
// Set the first time the skip warning of a composite was shown; never cleared in a run.
extern uint8_t AvisSaltMosaicMostrat;
// Both process-wide bytes back to 0 (tests).
void ReiniciaEstatMosaic();

// An input list: with `envolupants`, the envelopes of the layer `nom` from its envelope file
// (`construeix` 0) or read or built (with p1 to p4), filtered by `finestra` (or null); then 1
// and the names in one block. Otherwise (or when no envelopes come) `nom` read as a list file,
// and 0; an unreadable one shows 128 and leaves the count 0.
int LlegeixLlistaEntradesMosaic(char ***noms, uint32_t *n, const char *nom, ENVOLUPANT **envolupants,
                                const ENVOLUPANT *finestra, int construeix, double p1, double p2, double p3,
                                double p4);
// Frees such a list: `de_fitxer_env` non-zero for the one-block names of an envelope file.
void AlliberaLlistaEntradesMosaic(char **noms, uint32_t n, ENVOLUPANT *envolupants, int de_fitxer_env);

// The band set of a layer's metadata, null when it has none.
CONJUNT_BANDES *DonaConjuntBandesMosaic(const METADADES_CAPA *md);
// False for a value that is not finite or that is the empty envelope's mark (or its negative).
bool EsValorEnvolupantMosaic(double v);
// All four values of `e` valid as above.
bool EsEnvolupantMosaicValid(const ENVOLUPANT &e);
// Replaces *desti (freed) with a heap copy of `font`, or null for a null `font`. False after the
// out-of-memory message.
bool CopiaTextMosaic(char **desti, const char *font);
// The GIF file of an entry: its name with the extension ".gif" in place of its own.
std::string NomGifEntradaMosaic(const ENTRADA_MOSAIC &e);
