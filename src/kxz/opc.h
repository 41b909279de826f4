// The Open Packaging Conventions parts of ".kxzx" packages: content types, relationships of the
// package and of its members, core properties, and the reading of the core properties and of the
// root document back.
//
// Parts are written in text mode (CR LF line ends) from texts in the internal character set:
// every text put into a part is XML-escaped and written in UTF-8. Texts read back are converted
// to the internal character set.
#pragma once

#include "kxz/dependencies.h"
#include "kxz/directory.h"

#include <cstdint>

// Names of the parts as stored names of their members.
#define NOM_PART_TIPUS_CONTINGUT "[Content_Types].xml"
#define NOM_PART_RELACIONS_PAQUET "_rels\\.rels"
#define CARPETA_PROPIETATS_OPC "kxzProps"
#define FITXER_PROPIETATS_OPC "core.xml"
#define FITXER_MINIATURA_OPC "thumbnail.jpeg"
#define NOM_PART_PROPIETATS "kxzProps\\core.xml"
#define NOM_PART_MINIATURA "kxzProps\\thumbnail.jpeg"

// Scheme and host of the suite's own relationship types.
#define BASE_ESQUEMA_KXZX "http://www.keraxon.cat"
#define CAMI_TIPUS_RELACIO_KXZX "/schemas/kxzDocument/2013/relationships/"
#define TIPUS_RELACIO_ARREL_KXZX BASE_ESQUEMA_KXZX CAMI_TIPUS_RELACIO_KXZX "rootKeraXon"

// Core properties of a package. The texts belong to the record (AlliberaPropietatsNucli); a
// null text, Revisio 0, an all-zero version and an empty Creat or Modificat are absent.
struct PROPIETATS_NUCLI_OPC
{
    char *Titol;
    char *Tema;
    char *Creador;
    char *ModificatPer;
    char *Idioma;
    uint32_t Revisio;
    uint8_t Versio;
    uint8_t SubVersio;
    char LletraVersio;
    char *Descripcio;
    char *ParaulesClau;
    char *Identificador;
    char Creat[31];
    char Modificat[31];
    char *EstatContingut;
    char *Categoria;
};

// Writers: 0, or 1 after a message (51 the file cannot be created, 40 it cannot be written, 264
// out of memory).
// The content types of the members named by their stored names: one Default per extension, and
// an Override with its part name for each member without an extension (or with one longer than
// five characters), since a Default needs an extension.
int EscriuTipusContingutOPC(const char *fitxer, const char *const *membres, uint32_t n);
int EscriuRelacionsPaquetOPC(const char *fitxer, const char *nom_arrel);
// Entry i is the member made from file i of the list.
int EscriuRelacionsMembreOPC(const char *fitxer, const LLISTA_DEPENDENCIES *llista,
                             const ENTRADA_DIRECTORI_KXZ *entrades, uint32_t i);
int EscriuPropietatsNucliOPC(const char *fitxer, const PROPIETATS_NUCLI_OPC *propietats);

// Releases every text of the record and clears their pointers.
void AlliberaPropietatsNucli(PROPIETATS_NUCLI_OPC *propietats);

// Clears the record (its texts must have been released) and fills it from a core-properties
// file; 1 when the file cannot be read as XML (parse errors are shown).
int LlegeixPropietatsNucliOPC(PROPIETATS_NUCLI_OPC *propietats, const char *fitxer);
// The same from the core-properties member of a ".kxzx" package; a package without one leaves
// the record empty. 0, or 1 after a message.
int LlegeixPropietatsPaquetKXZX(PROPIETATS_NUCLI_OPC *propietats, const char *paquet);

// Marks exactly one entry as the main document: the one the package relationships part names as
// root (0), else the first entry (1). The relationships part, when it was extracted to a
// temporary file, is deleted.
int MarcaDocumentArrelKXZX(DIRECTORI_KXZ *directori);
