// The list of the files that a document depends on, with typed dependency pairs, the table of
// known file locations, and the gathering entry that lists a file and hands it, by its
// extension, to the gatherer of its kind.
#pragma once

#include "kxz/directory.h"

#include <cstdint>

// Kinds of dependency: the relationship types of the package parts.
#define TIPUS_DEP_ALTRES 0
#define TIPUS_DEP_MAPA 1
#define TIPUS_DEP_VECTOR 2
#define TIPUS_DEP_ARC_DE_POLIGON 3
#define TIPUS_DEP_NODE_D_ARC 4
#define TIPUS_DEP_RASTER 5
#define TIPUS_DEP_TAULA_PRINCIPAL 6
#define TIPUS_DEP_TAULA_ASSOCIADA 7
#define TIPUS_DEP_TAULA_SIMBOLITZACIO 8
#define TIPUS_DEP_REL_METADADES_SIMBOLITZACIO 9
#define TIPUS_DEP_REL_MULTIBANDA 10
#define TIPUS_DEP_REL_DISTRIBUIT 11
#define TIPUS_DEP_DOCUMENTACIO 12
#define TIPUS_DEP_METADADES 13
#define TIPUS_DEP_LLINATGE 14
#define TIPUS_DEP_HIPERTEXT 15
#define TIPUS_DEP_HIPERVINCLE 16
#define TIPUS_DEP_ATRIBUT 17
#define TIPUS_DEP_WORLD_FILE 18
#define TIPUS_DEP_FITXER_INDEX 19
#define TIPUS_DEP_FITXER_PROJECCIO 20
#define TIPUS_DEP_APLICACIO 21
#define TIPUS_DEP_MISSATGES 22
#define TIPUS_DEP_AJUDA 23
#define TIPUS_DEP_LLISTA 24
#define TIPUS_DEP_CERTIFICACIO 25
#define N_TIPUS_DEPENDENCIA 26
// Given to AfegeixFitxerIDependencies: no pair when the file is listed already, else kind 0.
#define TIPUS_DEP_NOMES_SI_NOU 999

// Name of each kind, as written in the relationship types.
extern const char *const NomTipusDependencia[N_TIPUS_DEPENDENCIA];

// Options of a list.
#define OPCIO_EXPORTA_BASES_DADES 0x0004u
#define OPCIO_AMB_DEPENDENCIES 0x0100u
#define OPCIO_LLINATGE_COMPLET 0x0200u
#define OPCIO_NOMES_CAPES 0x0400u
#define OPCIO_SENSE_CAMPS_TAULA 0x0800u
#define OPCIO_REL_SUPERFICIAL 0x1000u
#define OPCIO_SENSE_RASTER_1 0x2000u
#define OPCIO_PARTS_OPC 0x4000u

// Known file locations: keys sorted ascending without regard to case; value i is where the file
// named by key i really lies.
struct TAULA_UBICACIONS
{
    char **Claus;
    char **Valors;
    uint32_t n;
};

// The parent needs the child (an index into the list) in the role of the kind.
struct PARELL_DEPENDENCIA
{
    uint32_t Fill;
    uint32_t Tipus;
};

// Filled with zeros by its owner before first use; every array belongs to the list.
struct LLISTA_DEPENDENCIES
{
    char **Noms;      // listed files, in the order listed
    uint32_t nNoms;
    uint32_t nNomsReservats;
    TAULA_UBICACIONS *Ubicacions;          // borrowed, or null
    EXTENSIO_DIRECTORI_KXZ *VariablesPath; // borrowed, or null
    uint32_t Opcions;
    char **Copies;                 // per file: a rewritten temporary copy to pack instead, or null
    uint32_t *nDependenciesFitxer; // per file: pairs whose parent it is
    PARELL_DEPENDENCIA *Dependencies; // those of file 0, then file 1...
    uint32_t nDependencies;
    uint32_t nDependenciesReservades;
};

int32_t AfegeixFitxerLlistaDependencies(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus);
int32_t CercaFitxerLlistaDependencies(const LLISTA_DEPENDENCIES *llista, const char *cami);
int AfegeixDependencia(LLISTA_DEPENDENCIES *llista, int32_t pare, int32_t fill, uint32_t tipus);
int AfegeixFitxerIDependencies(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus);
int ComprovaExisteixFitxerLlista(const LLISTA_DEPENDENCIES *llista, const char *cami);
void AvisaNoPucObrir(const char *cami);
// Turns "/" into "\" in place (not in URLs) and gives the location the table holds for the path,
// else the path itself.
char *DonaUbicacioFitxer(char *cami, const TAULA_UBICACIONS *ubicacions);
char *CercaUbicacioFitxer(char *cami, const TAULA_UBICACIONS *ubicacions);
void AlliberaLlistaDependencies(LLISTA_DEPENDENCIES *llista);
void AlliberaTaulaUbicacions(TAULA_UBICACIONS *taula);

// Gatherers by file kind. Each lists the file it is given (through the location table) with the
// kind of the dispatch table and its companions; 0, or 1 on failure.
typedef int (*FUNCIO_RECULL_DEPENDENCIES)(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare,
                                          uint32_t tipus);
enum GESTOR_DEPENDENCIES
{
    GESTOR_DEP_IMG,
    GESTOR_DEP_JPEG,
    GESTOR_DEP_BMP,
    GESTOR_DEP_TIFF,
    GESTOR_DEP_VEC,
    GESTOR_DEP_PNT,
    GESTOR_DEP_ARC,
    GESTOR_DEP_NOD,
    GESTOR_DEP_POL,
    GESTOR_DEP_SHP,
    GESTOR_DEP_DBF,
    GESTOR_DEP_REL,
    GESTOR_DEP_HTML,
    GESTOR_DEP_GML,
    GESTOR_DEP_KXM,
    N_GESTORS_DEPENDENCIES
};
// Installs the gatherer of a kind of file. Every kind has the library's own from the start; one
// installed as null leaves files of that kind to the generic step, listed with the kind of the
// dispatch table, without their companions. The library's own are in kxz/own_gatherers.h.
void EstableixGestorDependencies(GESTOR_DEPENDENCIES gestor, FUNCIO_RECULL_DEPENDENCIES funcio);
// The gatherer and kind that the extension of the path selects; false for any other extension.
bool DonaGestorDependencies(const char *cami, GESTOR_DEPENDENCIES *gestor, uint32_t *tipus);
