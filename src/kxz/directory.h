// "KXZ 1.0" packages: the file layout and the in-memory package directory.
//
// A package is a header, the members' data one after another (raw deflate or stored) and a chain
// of directory entries at the end. Version 1.0 puts member data from byte 16; versions 4.0 and
// 4.1 from byte 40, after the offsets of three optional sections. All integers are little-endian;
// 64-bit offsets and sizes carry a zero high word.
#pragma once

#include <cstdint>
#include <cstdio>

#define OFFSET_NUL_KXZ 0xFFFFFFFFu
#define MIDA_CAPCALERA_KXZ_1 16
#define MIDA_CAPCALERA_KXZ_4 40
#define MIDA_FIXA_ENTRADA_KXZ 60

// Methods of a member.
#define METODE_KXZ_EMMAGATZEMAT 0
#define METODE_KXZ_DEFLATE 8

// Attribute bits kept for a member.
#define ATRIBUTS_KXZ_MASCARA (1 | 2 | 4 | 32)

struct ENTRADA_DIRECTORI_KXZ
{
    uint32_t OffsetSeguent;
    uint32_t OffsetDades;
    int32_t Data; // yyyymmdd, 0 when the file's date could not be read
    uint8_t Hora;
    uint8_t Minut;
    uint8_t SegonsMeitat;
    uint8_t Atributs; // 1 read-only, 2 hidden, 4 system, 32 archive
    uint8_t Metode;   // 0 stored, 8 deflated
    uint8_t DocumentPrincipal;
    uint8_t ModeCami;
    uint32_t CRC;
    uint32_t MidaComprimida;
    uint32_t MidaDescomprimida;
    uint32_t MidaBloc;
    char *CamiExtret; // the member's file on disk; right after reading, the storage of NomDesat
    char *NomDesat;   // stored name, internal character set
    char *Text2;      // or null
    uint8_t *Bloc;    // MidaBloc bytes, or null
    uint8_t Extret;   // 1 when the member is to be, or was, written to CamiExtret
    // 1 when unpacking found the member itself at fault, not the disk: its data unreadable, of
    // an unknown method, of the wrong length or CRC, or its stored name outside the target.
    uint8_t Malmes;
};

// A path variable of section B: a name for a shared folder of the documents' files.
struct VARIABLE_PATH_KXZ
{
    uint32_t OffsetSeguent;
    char *Nom;
    char *DirectoriTrobat; // filled when the variable is resolved; null after reading
    char *DirectoriProva;  // 260-byte working buffer
    char *Descripcio;
    uint32_t nCandidats;
    char **Candidats;
};

struct PARELL_TEXTOS_KXZ
{
    char *Primer;
    char *Segon;
};

// Sections of a version 4 package, kept and written back.
struct EXTENSIO_DIRECTORI_KXZ
{
    uint32_t OffsetSeccioA;
    char *TextA;
    uint32_t OffsetSeccioB;
    uint32_t nVariablesPath;
    VARIABLE_PATH_KXZ *VariablesPath;
    uint32_t OffsetSeccioC;
    uint32_t DataC;
    uint32_t ValorC1;
    uint32_t ValorC2;
    uint32_t nParellsC;
    PARELL_TEXTOS_KXZ *ParellsC;
};

struct DIRECTORI_KXZ
{
    uint8_t VersioMajor;
    uint8_t VersioMinor;
    uint8_t Reservat;
    uint32_t OffsetDirectori; // OFFSET_NUL_KXZ when there are no entries
    uint32_t nEntrades;
    uint32_t nEntradesReservades;
    ENTRADA_DIRECTORI_KXZ *Entrada; // null when there are no entries
    EXTENSIO_DIRECTORI_KXZ *Seccions;
    // Members whose unpacking failed (not those refused by the overwrite callback): the unpacking
    // of a package succeeded as a whole only when this is 0.
    uint32_t nEntradesFallides;
};

// Reading. The stream is opened by the caller in binary mode and stays open.
DIRECTORI_KXZ *LlegeixCapcaleraKXZ(FILE *f);
DIRECTORI_KXZ *LlegeixNomesCapcaleraKXZ(FILE *f);
int32_t ComptaEntradesKXZ(FILE *f);
DIRECTORI_KXZ *LlegeixDirectoriKXZ(FILE *f);
EXTENSIO_DIRECTORI_KXZ *LlegeixSeccionsKXZ(FILE *f, DIRECTORI_KXZ *directori);
int32_t ComptaVariablesPathKXZ(FILE *f);

// Ownership.
void AlliberaEntradaKXZ(ENTRADA_DIRECTORI_KXZ *entrada);
int CopiaEntradaKXZ(ENTRADA_DIRECTORI_KXZ *desti, const ENTRADA_DIRECTORI_KXZ *origen);
void AlliberaVariablePathKXZ(VARIABLE_PATH_KXZ *variable);
void AlliberaParellTextosKXZ(PARELL_TEXTOS_KXZ *parell);
void AlliberaSeccionsKXZ(EXTENSIO_DIRECTORI_KXZ *seccions);
void AlliberaDirectoriKXZ(DIRECTORI_KXZ *directori);

// Writes the header, the directory and (version 4) the sections; the stream stands after the
// last member's data. 0, or 1 after message 90.
int EscriuCapcaleraIDirectoriKXZ(FILE *f, DIRECTORI_KXZ *directori);

// Removes entry i: releases its texts, moves the later ones down and clears the freed slot.
void EliminaEntradaDirectoriKXZ(DIRECTORI_KXZ *directori, uint32_t i);
