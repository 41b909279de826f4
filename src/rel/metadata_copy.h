// Deep copies of a metadata record and of each of its sub-records, the options that decide what a
// copy keeps, and the clearing of every origin byte of a record. A copy shares nothing with its
// source; a failed copy holds only complete parts, so that it can be released normally.
#pragma once

#include "rel/metadata_record.h"

#include <cstdint>

// Options of DuplicaMetaDades.
#define DUPLICA_MD_SENSE_TAULA 0x1               // the copy has an empty table handle
#define DUPLICA_MD_SENSE_PARES 0x400             // the parent records are not copied
#define DUPLICA_MD_MANTE_IDENTIFICADOR 0x1000000 // same FileIdentifier and export documents
#define DUPLICA_MD_INDEPENDENT 0x2000000         // no parents, no donor, every origin byte 0

// A new deep copy of the record, or null (the partial copy released). The source gives up the
// duty to delete the temporary files of its database layer, which moves to the copy.
METADADES_CAPA *DuplicaMetaDades(METADADES_CAPA *md, uint32_t opcions);
// Every origin byte and marker of the record set to 0 and its parent fields emptied.
void NetejaOrigensMetaDades(METADADES_CAPA *md);
// The two bytes that close every measure of a tree set to 0.
void NetejaOrigensQualitat(ARBRE_QUALITAT *arbre);

// Sub-record copies: 0 done, 1 failure (message 264 when memory ran out). The destination owns
// nothing beforehand unless said.
int CopiaIdentificacioMD(IDENTIFICACIO_MD *desti, const IDENTIFICACIO_MD *font);
int CopiaIdentifGeograficsMD(IDENTIFICACIO_MD *desti, const IDENTIFICACIO_MD *font);
// A new copy of a list of geographic identifiers (`n` entries of an array with room for
// `capacitat`): room for as many as the source had, so that entries can be appended up to the
// copied capacity. Null, with both outputs 0, when the list is empty or memory runs out (message
// 264).
PARAULA_CLAU *CopiaLlistaIdentifGeografics(uint32_t *n_desti, uint32_t *capacitat_desti, uint32_t n,
                                           uint32_t capacitat, const PARAULA_CLAU *entrades);
int CopiaAgregacionsMD(AGREGACIO_MD **desti, uint32_t *n_desti, const AGREGACIO_MD *font, uint32_t n);
// Frees the destination's dates and constraints arrays when present.
int CopiaDescripcioGeneralMD(DESCRIPCIO_GENERAL_MD *desti, const DESCRIPCIO_GENERAL_MD *font);
int CopiaAspectesTecnicsMD(ASPECTES_TECNICS_MD *desti, const ASPECTES_TECNICS_MD *font);
int CopiaRestriccioMD(RESTRICCIO_MD *desti, const RESTRICCIO_MD *font);
int CopiaMantenimentContingut(MANTENIMENT_CONTINGUT *desti, const MANTENIMENT_CONTINGUT *font);
// Option 0x1 copies only the definition, identifier, units and factor; 0x2 leaves out the
// reference-system object.
int CopiaSistRefHoritzontalMD(SIST_REF_HORITZONTAL *desti, const SIST_REF_HORITZONTAL *font,
                              uint32_t opcions);
int CopiaSistRefVerticalMD(SIST_REF_VERTICAL *desti, const SIST_REF_VERTICAL *font);
int CopiaDistribuidorsMD(DISTRIBUIDOR_MD **desti, uint32_t *n_desti, const DISTRIBUIDOR_MD *font, uint32_t n);
int CopiaDistribuidorMD(DISTRIBUIDOR_MD *desti, const DISTRIBUIDOR_MD *font);
int CopiaSuportMD(SUPORT_MD *desti, const SUPORT_MD *font);
// Frees the destination's language list when present; the exports only with
// DUPLICA_MD_MANTE_IDENTIFICADOR.
int CopiaMetaMetaDadesMD(METAMETADADES_MD *desti, const METAMETADADES_MD *font, uint32_t opcions);
int CopiaExportacioHTMMD(EXPORTACIO_HTM_MD *desti, const EXPORTACIO_HTM_MD *font);
int CopiaExportacioXMLMD(EXPORTACIO_XML_MD *desti, const EXPORTACIO_XML_MD *font);
// A new donor equal to the source; nothing for a null source; 1 for a null destination pointer.
int CopiaDonantMD(DONANT_MD **desti, const DONANT_MD *font);
// The parent slots of the source, each in use copied with DUPLICA_MD_SENSE_PARES (a slot whose
// copy fails stays empty). Nothing when the source has no parents; 1 when memory ran out.
int CopiaMetaDadesPares(METADADES_CAPA *desti, METADADES_CAPA *font);
