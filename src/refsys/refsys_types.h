// The records of a reference system: the point that every step maps, the projection with its
// parameters and constants, the datum with its shifts to and from the hub datum, the ellipsoid
// with its derived constants, and the shapes of the operations that projections and
// transformation steps supply.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

// Sizes of the text members (terminator included).
#define MIDA_ID_SIST_REF 41
#define MIDA_ID_VALPRJ 83
#define MIDA_UNITATS_SIST_REF 66

// State of a parameter that has no row in "parprj.dbf" yet.
#define PARAMETRE_SENSE_FILA_PARPRJ 65535

// Accuracy of a shift that the tables do not give.
#define PRECISIO_DATUM_ABSENT 2.9e+301

// Property bits of a projection.
#define PROP_PRJ_EQUIVALENT_1 0x1u
#define PROP_PRJ_EQUIVALENT_2 0x2u
#define PROP_PRJ_EQUIDISTANT_1 0x4u
#define PROP_PRJ_EQUIDISTANT_2 0x8u
#define PROP_PRJ_CONFORME_1 0x10u
#define PROP_PRJ_CONFORME_2 0x20u
#define PROP_PRJ_ESFERICA 0x4000u
#define PROP_PRJ_ELLIPSOIDAL 0x8000u

// Flags of CreaSistemaReferencia.
#define CREA_SR_INFORMA 1u
#define CREA_SR_UTM_COM_TRANSVERSA 2u

// Longitude (or x), latitude (or y) and height (or z).
struct PUNT_3D
{
    double x;
    double y;
    double z;
};

struct SISTEMA_REFERENCIA;

// A step of a projection or a transformation: out from in (always two distinct points); 0 when
// the point was mapped exactly, otherwise the number of problems met.
typedef uint32_t (*FUNCIO_PAS_SIST_REF)(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
// 0 ready, 1 failed (after its message).
typedef int (*FUNCIO_PREPARA_PROJECCIO)(SISTEMA_REFERENCIA *sr);
// The projection's own text of its parameter values; returns the buffer.
typedef char *(*FUNCIO_ESCRIU_PARAMETRES_PROJECCIO)(const SISTEMA_REFERENCIA *sr, char *buffer);
typedef uint32_t (*FUNCIO_N_PARAMETRES_PROJECCIO)();
// The parameter's name (a constant text) with its code default, or null past the count.
typedef const char *(*FUNCIO_NOM_PARAMETRE_PROJECCIO)(double *defecte, uint32_t index);

// One projection of the registry: its name and the operations that its own unit supplies.
struct ENTRADA_REGISTRE_PROJECCIO
{
    const char *nom;
    FUNCIO_N_PARAMETRES_PROJECCIO DonaNParametresProjeccio;
    FUNCIO_NOM_PARAMETRE_PROJECCIO DonaNomParametreProjeccio;
    FUNCIO_PREPARA_PROJECCIO PreparaProjeccio;
    FUNCIO_ESCRIU_PARAMETRES_PROJECCIO EscriuParametresProjeccio;
};

struct PARAMETRE_PROJECCIO
{
    char ID_PARPRJ[MIDA_ID_SIST_REF];
    char *DESCPARPRJ;
    uint16_t estat; // PARAMETRE_SENSE_FILA_PARPRJ until its row of "parprj.dbf" was found
    char UNITATS[MIDA_UNITATS_SIST_REF];
    char *N_ISO19115;
    double valor;
};

struct ELLIPSOIDE_SR
{
    char ID_ELLIP[MIDA_ID_SIST_REF];
    char *DESC_ELLIP;
    uint16_t NumDESC_ELLIP; // message of the description, 0 for a literal text
    double a;
    double InvF; // 1/f, 0 for a sphere
    double b;
    double f;
    double e;
    double e2;
    double e4;
    double e6;
    double e8;
    double ep2; // second eccentricity squared
    char *SRC;
};

// The seven parameters of a shift and the accuracies of its three translations.
struct PARAMETRES_DATUM
{
    double DELTA_X;
    double DELTA_Y;
    double DELTA_Z;
    double OMEGA;
    double FI;
    double KAPPA;
    double ESCALAT;
    double S_DELTA_X;
    double S_DELTA_Y;
    double S_DELTA_Z;
};

struct DATUM_SR
{
    char ID_DATUM[MIDA_ID_SIST_REF];
    char ID_GRUP[MIDA_ID_SIST_REF];
    char *DESC_DATUM;
    uint16_t NumDESC_DATUM;
    char *LLOCS;
    uint16_t NumLLOCS;
    PARAMETRES_DATUM AlHub;     // DELTA_X ... ESCALAT, S_DELTA_X ...
    PARAMETRES_DATUM DesDelHub; // R_DELTA_X ... R_ESCALAT, RS_DELTA_X ...
    FUNCIO_PAS_SIST_REF PasAlHub;
    FUNCIO_PAS_SIST_REF PasDesDelHub;
    FUNCIO_PAS_SIST_REF PasGeodesiquesAGeocentriques;
    FUNCIO_PAS_SIST_REF PasGeocentriquesAGeodesiques;
    // The system's own ellipsoid, or one owned by the datum when the projection uses another.
    ELLIPSOIDE_SR *ellipsoide;
    uint32_t N_SAT;
    char *SRC;
};

struct PROJECCIO_SR
{
    char ID_PRJ[MIDA_ID_SIST_REF];
    char *DESC_PRJ;
    uint16_t NumDESC_PRJ;
    char ID_VALPRJ[MIDA_ID_VALPRJ]; // section of "valprj.ini": projection, ':', value set
    char *descriptor;
    uint16_t NumDescriptor;
    char UnitatsSistema[MIDA_UNITATS_SIST_REF];
    char UnitatsProjeccio[MIDA_UNITATS_SIST_REF];
    char *SRC;
    uint32_t propietats;
    uint32_t N_PARAMETRES;
    PARAMETRE_PROJECCIO *PARAMETRES;
    uint32_t N_CONSTANTS;
    double *CONSTANTS;
    ENVOLUPANT ENV_INTERES; // radians; empty when none was given
    FUNCIO_PREPARA_PROJECCIO PreparaProjeccio;
    FUNCIO_PAS_SIST_REF ProjeccioInversa; // null until the set-up succeeds
    FUNCIO_PAS_SIST_REF ProjeccioDirecta;
    FUNCIO_PAS_SIST_REF PasUnitatsEntrada; // system units to projection units
    FUNCIO_PAS_SIST_REF PasUnitatsSortida;
    double FACTOR_UNITATS;
    double INV_FACTOR_UNITATS;
    FUNCIO_ESCRIU_PARAMETRES_PROJECCIO EscriuParametresProjeccio;
};

struct SISTEMA_REFERENCIA
{
    char ID_GEODES[MIDA_ID_SIST_REF];
    char *DESCGEODES;
    uint16_t NumDESCGEODES;
    PROJECCIO_SR projeccio;
    DATUM_SR datum;
    ELLIPSOIDE_SR ellipsoide; // the ellipsoid of the projection
};
