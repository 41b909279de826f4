// Records shared by the relation computation, the result table design, the record combination and
// the transfer engine of an attribute transfer between a donor layer and a receptor layer.
#pragma once

#include <cstdint>
#include <cstdio>

// One relation between a donor element and a receptor element. Distance and origin code ('E' an
// existing receptor, 'V' a node made at an arc vertex, 'T' a node made on a segment) are set only
// by the proximity search.
struct RELACIO_ELEMENTS
{
    uint32_t donant;
    uint32_t receptor;
    double distancia;
    uint32_t origen;
};

// One entry of the K nearest donors of a receptor element.
#pragma pack(push, 1)
struct VEI_PROPER
{
    uint32_t donant;
    double distancia;
};
#pragma pack(pop)

// Where the values of one result field come from, one entry per result field in field order.
struct CORRESPONDENCIA_CAMPS
{
    int32_t CampDonant;   // field of the donor table, -1 none
    int32_t CampReceptor; // field of the receptor table, -1 none
    uint32_t Conservat;   // 1: the receptor's value stays whatever the donors hold
};

// Flags of a transfer.
#define TRANSFER_VORA_DINS 0x01        // a point or vertex on a polygon's boundary counts as inside
#define TRANSFER_COPIES_SEGURETAT 0x02 // the receptor's replaced table and ".rel" kept as ".bk1"/".bk2"
#define TRANSFER_ID_GRAFIC_DONANT 0x04 // the donor's ID_GRAFIC is transferred like any field
#define TRANSFER_SENSE_COMPLETAR 0x08  // donor points in no polygon get no relation
#define TRANSFER_COPIA_ARCS 0x10       // a point or polygon result gets the receptor's arc layer

// An unfilled entry of a K-nearest list.
#define VEI_BUIT 0xFFFFFFFFu

// The parameter block of one attribute transfer. Callers clear it with zeros, fill it, compute the
// relations (CalculaRelacionsCapes) and run the transfer (ExecutaTransferenciaAtributs); the
// library's heap parts are freed with AlliberaTransferenciaAtributs. Texts belong to the caller
// unless said.
struct TRANSFERENCIA_ATRIBUTS
{
    char *CamiResultat;          // file of the result layer, with its extension
    char *NomResultat;           // working result path without extension (heap; set by the driver)
    char ExtensioResultat[6];    // its extension, without the dot
    char *NomReceptor;           // receptor layer path without extension
    char ExtensioReceptor[6];    // "pnt", "nod", "arc" or "pol"
    char *NomDonant;             // donor layer path without extension
    char ExtensioDonant[6];      // the same, or "shp" for a polygon shapefile
    char *FitxerVincles;         // INI text naming the result fields, null, or "NUL"
    uint32_t NReceptors;         // receptor elements
    uint32_t NDonants;           // donor elements
    RELACIO_ELEMENTS *Relacions; // heap; sorted by receptor, then donor
    uint32_t NRelacions;
    uint32_t Criteri; // 1 topology, 2 polygon neighbourhood, 3 proximity
    uint32_t
        TractamentPrevies;    // receptor elements that already hold attributes: 0 kept, 1 cleared, 2 combined
    uint32_t RegistresDonant; // 1 all records of every related donor, 0 only the leading ones
    uint32_t LletraSufix;     // letter for colliding result field names, 0 none
    FILE *Reportatge;         // labelling report, or null
    uint32_t Indicadors;      // TRANSFER_*
    uint32_t NReceptorsInicial;    // receptor elements before node creation
    uint32_t NRegistresReportatge; // receptor records printed by the report under node creation
    double DistanciaMaxima;
    uint32_t CreacioNodes;
    char *NomReceptorReportatge; // receptor name printed by the report under node creation
    uint32_t CercaDesDeReceptors;
    uint32_t NVeinsPropers;    // K of the K-nearest search, 0 off
    VEI_PROPER **VeinsPropers; // one list of K per receptor element (heap); unfilled entries VEI_BUIT
    uint32_t NLlistesVeins;    // lists allocated in VeinsPropers
    bool VinclesPropis;        // FitxerVincles is the driver's heap copy
};

// Frees what the library put in the block (relation list, K-nearest lists, the driver's copy of
// the linkage path, the result name) and sets those fields null.
void AlliberaTransferenciaAtributs(TRANSFERENCIA_ATRIBUTS *t);
// Frees the K-nearest lists and sets them null.
void AlliberaVeinsPropers(TRANSFERENCIA_ATRIBUTS *t);
