// Equality of two metadata records and of each of their sub-records, as tools that merge or
// rewrite records test it. Each answers 0 when the two are equal and 1 when they differ, changes
// neither and shows nothing. Two null pointers (records, texts, arrays) are equal, a null and a
// non-null one differ; lists must have the same count and are compared element by element;
// doubles are equal within 25 x DBL_EPSILON relative.
#pragma once

#include "rel/metadata_record.h"

#include <cstdint>

// Options of the comparisons. 0x1 leaves out the origin bytes of distributors and constraints,
// the loaded keyword-type table of the identification and all of a horizontal reference system
// but its definition, identifier, units and factor; 0x2 leaves out the reference-system objects.
#define COMPARA_MD_SENSE_ORIGEN 0x1
#define COMPARA_MD_SENSE_SIST_REF 0x2

// Two whole records, stopping at the first difference. The parent records and FitxerRELPropi are
// not compared.
int ComparaMetaDades(const METADADES_CAPA *a, const METADADES_CAPA *b, uint32_t opcions);

int ComparaIdentificacioMD(const IDENTIFICACIO_MD *a, const IDENTIFICACIO_MD *b, uint32_t opcions);
int ComparaDescripcioGeneralMD(const DESCRIPCIO_GENERAL_MD *a, const DESCRIPCIO_GENERAL_MD *b);
int ComparaAspectesTecnicsMD(const ASPECTES_TECNICS_MD *a, const ASPECTES_TECNICS_MD *b);
int ComparaMantenimentContingut(const MANTENIMENT_CONTINGUT *a, const MANTENIMENT_CONTINGUT *b);
int ComparaSistRefHoritzontalMD(const SIST_REF_HORITZONTAL *a, const SIST_REF_HORITZONTAL *b,
                                uint32_t opcions);
int ComparaMetaMetaDadesMD(const METAMETADADES_MD *a, const METAMETADADES_MD *b);
// Without COMPARA_MD_SENSE_ORIGEN every slot's code and name and the four slot indices; with it
// only that no slot holds two different non-blank codes, unless both records use that slot as
// their alternative language.
int ComparaIdiomesMD(const IDIOMES_MD *a, const IDIOMES_MD *b, uint32_t opcions);
int ComparaCapaBDMD(const CAPA_BD_MD *a, const CAPA_BD_MD *b);
int ComparaDonantMD(const DONANT_MD *a, const DONANT_MD *b);
int ComparaCadenaMultiidiomaOpcional(const CADENA_MULTIIDIOMA *a, const CADENA_MULTIIDIOMA *b);

// The origin byte (unless COMPARA_MD_SENSE_ORIGEN), the use limitations, the kind and, for legal
// constraints, the access and use flags and the other constraints.
int ComparaRestriccioMD(const RESTRICCIO_MD *a, const RESTRICCIO_MD *b, uint32_t opcions);
// The party (inherited marker included), the order processes, the transfer options with their
// online resources and media, the formats and, unless COMPARA_MD_SENSE_ORIGEN, the origin byte.
int ComparaDistribuidorMD(const DISTRIBUIDOR_MD *a, const DISTRIBUIDOR_MD *b, uint32_t opcions);
// The counts, then each distributor in order.
int ComparaDistribuidorsMD(const DISTRIBUIDOR_MD *a, uint32_t na, const DISTRIBUIDOR_MD *b, uint32_t nb,
                           uint32_t opcions);
// The units, their origin byte, the quality trees and the origin byte of the tree.
int ComparaSistRefVerticalMD(const SIST_REF_VERTICAL *a, const SIST_REF_VERTICAL *b);

// 1 when band i of record a and band j of record b have the same georeference (note the sense):
// the same columns and rows, extents within 25 single-precision epsilons, the same horizontal
// definition, the same identifier and units regardless of case, the same distortion factor and,
// when asked, cell widths within the same tolerance. 0 otherwise, and for a missing band.
int ComparaGeoreferenciaBandes(const METADADES_CAPA *a, uint32_t i, const METADADES_CAPA *b, uint32_t j,
                               bool compara_cella);
