/*
 * Turns the code numbers found in metadata files into table rows, and rows back into codes, over a
 * set of constant tables. Three general searches (by code, by row, by name) work on whichever
 * table they are handed, and the list-specific functions at the end call the first two with table,
 * count and default row already fixed. Reading goes from code to row and writing from row to code,
 * so a value that matches nothing on reading is written back as the code of the default row. The
 * tables are never modified, so the calls need no set-up and no order.
 */
#include "docrel/iso_code_lists.h"

#include "messages/general.h"
#include "win32/codepages.h"

using namespace msg_general;

// The extern declarations in the header give these const tables external linkage; without that
// include each would be private to this source. Each array's length comes from its N_ constant, so
// a new row needs the constant raised as well. A constant set too high would leave zero-filled
// rows at the end, with code 0 and an empty name, which the searches would treat as real entries.
const ENTRADA_CODI_ISO FUNCIO_EN_LINIA_ISO[N_FUNCIO_EN_LINIA_ISO] = {
    {T_Desconegut, 0, "unknown"},
    {FuncEnLinia_download, 1, "download"},
    {FuncEnLinia_information, 2, "information"},
    {FuncEnLinia_offlineAccess, 3, "offlineAccess"},
    {FuncEnLinia_order, 4, "order"},
    {FuncEnLinia_search, 5, "search"},
};

// Row and code are equal here, with the unknown entry at row 0, so the default row 0 used by
// DonaIndexFormaPresentacio means unknown.
const ENTRADA_CODI_ISO FORMA_PRESENTACIO_ISO[N_FORMA_PRESENTACIO_ISO] = {
    {T_Desconegut, 0, "unknown"},
    {FormaPres_documentDigital, 1, "documentDigital"},
    {FormaPres_documentHardcopy, 2, "documentHardcopy"},
    {FormaPres_imageDigital, 3, "imageDigital"},
    {FormaPres_imageHardcopy, 4, "imageHardcopy"},
    {FormaPres_mapDigital, 5, "mapDigital"},
    {FormaPres_mapHardcopy, 6, "mapHardcopy"},
    {FormaPres_modelDigital, 7, "modelDigital"},
    {FormaPres_modelHardcopy, 8, "modelHardcopy"},
    {FormaPres_profileDigital, 9, "profileDigital"},
    {FormaPres_profileHardcopy, 10, "profileHardcopy"},
    {FormaPres_tableDigital, 11, "tableDigital"},
    {FormaPres_tableHardcopy, 12, "tableHardcopy"},
    {FormaPres_videoDigital, 13, "videoDigital"},
    {FormaPres_videoHardcopy, 14, "videoHardcopy"},
};

// The unknown role is the last row; 91 and 92 are the suite's own codes.
const ENTRADA_CODI_ISO ROL_ISO[N_ROL_ISO] = {
    {Rol_coordinator, 91, "coordinator"},
    {Rol_originator, 6, "originator"},
    {Rol_publisher, 10, "publisher"},
    {Rol_distributor, 5, "distributor"},
    {Rol_author, 11, "author"},
    {Rol_owner, 3, "owner"},
    {Rol_processor, 9, "processor"},
    {Rol_user, 4, "user"},
    {Rol_pointOfContact, 7, "pointOfContact"},
    {Rol_principalInvestigator, 8, "principalInvestigator"},
    {Rol_custodian, 2, "custodian"},
    {Rol_resourceProvider, 1, "resourceProvider"},
    {Rol_funder, 92, "funder"},
    {T_Desconegut, 0, "desconegut"},
};

// Default row 0 is the unknown entry, so an unmatched code read from a file is written back as 0.
const ENTRADA_CODI_ISO METODE_AVALUACIO_ISO[N_METODE_AVALUACIO_ISO] = {
    {T_Desconegut, 0, "unknown"},
    {MetAval_directInternal, 1, "directInternal"},
    {MetAval_directExternal, 2, "directExternal"},
    {MetAval_indirect, 3, "indirect"},
};

// "lagerWorkCitation" is the name as the files have always held it.
const ENTRADA_CODI_ISO TIPUS_ASSOCIACIO_ISO[N_TIPUS_ASSOCIACIO_ISO] = {
    {T_Desconegut, 0, "unknown"},
    {TipusAssoc_crossReference, 1, "crossReference"},
    {TipusAssoc_largerWorkCitation, 2, "lagerWorkCitation"},
    {TipusAssoc_partOfSeamlessDatabase, 3, "partOfSeamlessDatabase"},
    {TipusAssoc_source, 4, "source"},
    {TipusAssoc_stereoMate, 5, "stereoMate"},
};

// Codes run 0 to 15 in row order. The names are what CercaIndexNomISO compares against, so a
// change to a spelling here changes which texts are recognised.
const ENTRADA_CODI_ISO TIPUS_INICIATIVA_ISO[N_TIPUS_INICIATIVA_ISO] = {
    {T_Desconegut, 0, "unknown"},
    {TipusInic_campaign, 1, "campaign"},
    {TipusInic_collection, 2, "collection"},
    {TipusInic_exercise, 3, "excercise"},
    {TipusInic_experiment, 4, "experiment"},
    {TipusInic_investigation, 5, "investigation"},
    {TipusInic_mission, 6, "mission"},
    {TipusInic_sensor, 7, "sensor"},
    {TipusInic_operation, 8, "operation"},
    {TipusInic_platform, 9, "platform"},
    {TipusInic_process, 10, "process"},
    {TipusInic_program, 11, "program"},
    {TipusInic_project, 12, "projecte"},
    {TipusInic_study, 13, "study"},
    {TipusInic_task, 14, "task"},
    {TipusInic_trial, 15, "trial"},
};

// No unknown row; "restricted" shares its text with the restriction list.
const ENTRADA_CODI_ISO CLASSIFICACIO_ISO[N_CLASSIFICACIO_ISO] = {
    {Classif_unclassified, 1, "unclassified"}, {Restriccio_restricted, 2, "restricted"},
    {Classif_confidential, 3, "confidential"}, {Classif_secret, 4, "secret"},
    {Classif_topsecret, 5, "topsecret"},
};

// The suite's content kinds: the code is its own number (not in row order), the name the ISO
// MD_CoverageContentTypeCode value the kind belongs to, so names repeat.
const ENTRADA_CODI_ISO TIPUS_CONTINGUT_ISO[N_TIPUS_CONTINGUT_ISO] = {
    {TipusCont_ImatgeSenseGradacio, 0, "image"},
    {TipusCont_ImatgeAmbGradacio, 5, "image"},
    {TipusCont_ImatgeRadiometrica, 3, "physicalMeasurement"},
    {TipusCont_ModelDigitalTerreny, 2, "physicalMeasurement"},
    {TipusCont_ClassificacioOrdinal, 4, "thematicClassification"},
    {TipusCont_ClassificacioCategorica, 1, "thematicClassification"},
    {TipusCont_RasterAnys, 6, "thematicClassification"},
    {TipusCont_RasterMesos, 7, "thematicClassification"},
    {TipusCont_RasterDies, 8, "thematicClassification"},
};

// Unknown is row 0 with code 0, and row and code stay equal down to surface, 6.
const ENTRADA_CODI_ISO TIPUS_OBJECTE_GEOMETRIC_ISO[N_TIPUS_OBJECTE_GEOMETRIC_ISO] = {
    {T_Desconegut, 0, "unknown"},          {TipusGeom_complex, 1, "complex"},
    {TipusGeom_composite, 2, "composite"}, {TipusGeom_curve, 3, "curve"},
    {TipusGeom_point, 4, "point"},         {TipusGeom_solid, 5, "solid"},
    {TipusGeom_surface, 6, "surface"},
};

// Unknown sits at row 0 but its code is 12, so 0 is not a code of this list. Rows 1 to 5 have a
// code equal to their row.
const ENTRADA_CODI_ISO TIPUS_PARAULA_CLAU_ISO[N_TIPUS_PARAULA_CLAU_ISO] = {
    {T_Desconegut, 12, "unknown"},          {TipusParClau_discipline, 1, "discipline"},
    {TipusParClau_place, 2, "place"},       {TipusParClau_stratum, 3, "stratum"},
    {TipusParClau_temporal, 4, "temporal"}, {TipusParClau_theme, 5, "theme"},
};

// Unknown is row 0 with code 12. A 0 read from a file matches no row, falls to default row 0 and
// is therefore written back as 12.
const ENTRADA_CODI_ISO FREQUENCIA_MANTENIMENT_ISO[N_FREQUENCIA_MANTENIMENT_ISO] = {
    {T_Desconegut, 12, "unknown"},
    {FreqMant_continual, 1, "continual"},
    {FreqMant_daily, 2, "daily"},
    {FreqMant_weekly, 3, "weekly"},
    {FreqMant_fortnightly, 4, "forthnightly"},
    {FreqMant_monthly, 5, "monthly"},
    {FreqMant_quarterly, 6, "quarterly"},
    {FreqMant_biannually, 7, "biannually"},
    {FreqMant_annually, 8, "annually"},
    {FreqMant_asNeeded, 9, "asNeeded"},
    {FreqMant_irregular, 10, "irregular"},
    {FreqMant_notPlanned, 11, "notPlanned"},
};

// Codes jump from 2 to 14, so row and code differ from row 3 on: code 14 is read as row 3, and row
// 3 is written as 14. Storing a code where a row is expected would give another entry or the
// default.
const ENTRADA_CODI_ISO NOM_SUPORT_ISO[N_NOM_SUPORT_ISO] = {
    {T_Desconegut, 0, "unknown"},
    {NomSuport_cdRom, 1, "cdRom"},
    {NomSuport_dvd, 2, "dvd"},
    {NomSuport_digitalLinearTape, 14, "digitalLinearTape"},
    {NomSuport_onLine, 15, "onLine"},
    {NomSuport_satellite, 16, "satellite"},
    {NomSuport_telephoneLink, 17, "telephoneLink"},
    {NomSuport_hardcopy, 18, "hardcopy"},
};

// There is no unknown row: row 0 is completed, with code 1, and each code is its row plus one. A
// search that falls back to row 0 would thus report completed, so a caller that must tell the
// cases apart needs another default.
const ENTRADA_CODI_ISO PROGRES_ISO[N_PROGRES_ISO] = {
    {Progres_completed, 1, "completed"},
    {Progres_historical, 2, "historical"},
    {Progres_obsolete, 3, "obsolete"},
    {Progres_onGoing, 4, "onGoing"},
    {Progres_planned, 5, "planned"},
    {Progres_required, 6, "required"},
    {Progres_underDevelopment, 7, "underdevelopment"},
};

// The restricted entry has code 7 here but code 2 in CLASSIFICACIO_ISO, although message and name
// are the same. A code or a row has a meaning only together with its table.
const ENTRADA_CODI_ISO RESTRICCIO_ISO[N_RESTRICCIO_ISO] = {
    {T_Desconegut, 0, "unknown"},
    {Restriccio_copyright, 1, "copyright"},
    {Restriccio_patent, 2, "patent"},
    {Restriccio_patentPending, 3, "patentPending"},
    {Restriccio_trademark, 4, "trademark"},
    {Restriccio_license, 5, "license"},
    {Restriccio_intellectualPropertyRights, 6, "intellectualPropertyRights"},
    {Restriccio_restricted, 7, "restricted"},
    {Restriccio_otherRestrictions, 8, "otherRestriccions"},
};

// Row 0 is dataset, code 5, and there is no unknown row. As the wrappers default to row 0, an
// unmatched code such as 9 is read as dataset and written back as 5.
const ENTRADA_CODI_ISO NIVELL_JERARQUIC_ISO[N_NIVELL_JERARQUIC_ISO] = {
    {T_Capa, 5, "dataset"},
    {T_Serie, 6, "series"},
};

// "picture" carries the list's own title as its text.
const ENTRADA_CODI_ISO TIPUS_REPRESENTACIO_ESPACIAL_ISO[N_TIPUS_REPRESENTACIO_ESPACIAL_ISO] = {
    {T_Desconegut, 0, "unknown"},    {TipusRepEsp_vector, 1, "vector"},
    {TipusRepEsp_grid, 2, "grid"},   {TipusRepEsp_textTable, 3, "textTable"},
    {TipusRepEsp_tin, 4, "tin"},     {TipusRepEsp_stereoModel, 5, "stereoModel"},
    {TipusRepEsp_video, 6, "video"}, {T_TipusRepresentacioEspacial, 7, "picture"},
};

// The name of code 4 has 32 characters and, with its terminating null, exactly fills the 33 bytes
// of the name field. A longer name would not compile until MIDA_NOM_CODI_ISO is raised.
const ENTRADA_CODI_ISO CATEGORIA_TEMATICA_ISO[N_CATEGORIA_TEMATICA_ISO] = {
    {T_Desconegut, 0, "unknown"},
    {CatTem_farming, 1, "farming"},
    {CatTem_biota, 2, "biota"},
    {CatTem_boundaries, 3, "boundaries"},
    {CatTem_climatologyMeteorologyAtmosphere, 4, "climatologyMeteorologyAtmosphere"},
    {CatTem_economy, 5, "economy"},
    {CatTem_elevation, 6, "elevation"},
    {CatTem_environment, 7, "environment"},
    {CatTem_geoscientificInformation, 8, "geoscientificInformation"},
    {CatTem_health, 9, "health"},
    {CatTem_imageryBaseMapsEarthCover, 10, "imageryBaseMapsEarthCover"},
    {CatTem_intelligenceMilitary, 11, "intelligenceMilitary"},
    {CatTem_inlandWaters, 12, "inlandWaters"},
    {CatTem_location, 13, "location"},
    {CatTem_oceans, 14, "oceans"},
    {CatTem_planningCadastre, 15, "planningCadastre"},
    {CatTem_society, 16, "society"},
    {CatTem_structure, 17, "structure"},
    {CatTem_transportation, 18, "transportation"},
    {CatTem_utilitiesCommunication, 19, "utilitiesCommunication"},
};

// No unknown row here either: rows 0 to 8 hold codes 1 to 9, so a code of 0 falls to whatever
// default the caller passes.
const ENTRADA_CODI_ISO NIVELL_TOPOLOGIA_ISO[N_NIVELL_TOPOLOGIA_ISO] = {
    {NivTopo_geometryOnly, 1, "geometryOnly"}, {NivTopo_topology1D, 2, "topology1D"},
    {NivTopo_planarGraph, 3, "planarGraph"},   {NivTopo_fullPlanarGraph, 4, "fullPlanarGraph"},
    {NivTopo_surfaceGraph, 5, "surfaceGraph"}, {NivTopo_fullSurfaceGraph, 6, "fullSurfaceGraph"},
    {NivTopo_topology3D, 7, "topology3D"},     {NivTopo_fullTopology3D, 8, "fullTopology3D"},
    {NivTopo_abstract, 9, "abstract"},
};

// Linear search, because several lists are not in code order; for example, code 6 in ROL_ISO is
// found at row 1. Codes are unique within each table of this file, so a row that is turned into
// its code and searched again comes back as the same row.
uint8_t CercaIndexCodiISO(uint32_t codi, const ENTRADA_CODI_ISO *taula, uint32_t n_files, uint8_t per_defecte)
{
    // The comparison is made on the full 32 bits. Narrowing the code to a byte first would make
    // 261 match code 5. The row does fit a byte, since the longest table has 20 rows. A null table
    // ends the loop at once and gives the default.
    for (uint32_t i = 0; taula && i < n_files; i++)
        if (taula[i].codi == codi) return static_cast<uint8_t>(i);
    // The default is returned as given, without a check against the count, so a caller may pass a
    // number past the last row to recognise that nothing matched.
    return per_defecte;
}

// Direct indexing, the reverse of CercaIndexCodiISO, with both the row and the default row checked
// before use.
uint8_t DonaCodiISODeIndex(uint32_t fila, const ENTRADA_CODI_ISO *taula, uint32_t n_files,
                           uint8_t per_defecte)
{
    // With no table or no rows there is not even a default row to read, so the result is 0, which
    // in some lists is also a real code.
    if (!taula || n_files == 0) return 0;
    // A row is valid from 0 to the count minus one; a negative number converted to unsigned is
    // huge and goes to the default below.
    if (fila < n_files) return taula[fila].codi;
    // A default row outside the table is replaced by row 0, which exists because the count is not
    // 0 here. With ROL_ISO, row 20 is past the 14 rows, so default row 13 is used and the code is
    // 0.
    return taula[per_defecte < n_files ? per_defecte : 0].codi;
}

// Names may repeat within a table and the first one wins: in TIPUS_CONTINGUT_ISO, "image" gives
// row 0 and "physicalMeasurement" row 2, so rows 1 and 3 cannot be reached by name.
uint8_t CercaIndexNomISO(const char *nom, const ENTRADA_CODI_ISO *taula, uint32_t n_files,
                         uint8_t per_defecte)
{
    // The null checks are part of the loop condition, so a null name or table skips the comparison
    // altogether.
    for (uint32_t i = 0; nom && taula && i < n_files; i++)
        if (KxIgualsSenseCas1252(nom, taula[i].nom)) return static_cast<uint8_t>(i);
    return per_defecte;
}

// Defines a pair of functions for one list, code to row and row to code. Both take the same table,
// count and default from a single line, so the two directions cannot drift apart. The names must
// match the prototypes in the header.
#define WRAPPERS_LLISTA_ISO(index, codi, taula, n, defecte)                                                  \
    uint8_t index(uint32_t c)                                                                                \
    {                                                                                                        \
        return CercaIndexCodiISO(c, taula, n, defecte);                                                      \
    }                                                                                                        \
    uint8_t codi(uint32_t fila)                                                                              \
    {                                                                                                        \
        return DonaCodiISODeIndex(fila, taula, n, defecte);                                                  \
    }

// The last argument is the default row, not a code. Roles use row 13, where their unknown entry
// stands; the other lists use row 0, which is unknown in most of them but dataset in
// NIVELL_JERARQUIC_ISO and the kind with code 0 in TIPUS_CONTINGUT_ISO. Moving rows in a table
// means checking this argument too.
WRAPPERS_LLISTA_ISO(DonaIndexFuncioEnLinia, DonaCodiFuncioEnLinia, FUNCIO_EN_LINIA_ISO, N_FUNCIO_EN_LINIA_ISO,
                    0)
WRAPPERS_LLISTA_ISO(DonaIndexRol, DonaCodiRol, ROL_ISO, N_ROL_ISO, ROL_ISO_PER_DEFECTE)
WRAPPERS_LLISTA_ISO(DonaIndexNomSuport, DonaCodiNomSuport, NOM_SUPORT_ISO, N_NOM_SUPORT_ISO, 0)
WRAPPERS_LLISTA_ISO(DonaIndexTipusAssociacio, DonaCodiTipusAssociacio, TIPUS_ASSOCIACIO_ISO,
                    N_TIPUS_ASSOCIACIO_ISO, 0)
WRAPPERS_LLISTA_ISO(DonaIndexTipusIniciativa, DonaCodiTipusIniciativa, TIPUS_INICIATIVA_ISO,
                    N_TIPUS_INICIATIVA_ISO, 0)
WRAPPERS_LLISTA_ISO(DonaIndexNivellJerarquic, DonaCodiNivellJerarquic, NIVELL_JERARQUIC_ISO,
                    N_NIVELL_JERARQUIC_ISO, 0)
WRAPPERS_LLISTA_ISO(DonaIndexTipusContingut, DonaCodiTipusContingut, TIPUS_CONTINGUT_ISO,
                    N_TIPUS_CONTINGUT_ISO, 0)
WRAPPERS_LLISTA_ISO(DonaIndexFrequenciaManteniment, DonaCodiFrequenciaManteniment, FREQUENCIA_MANTENIMENT_ISO,
                    N_FREQUENCIA_MANTENIMENT_ISO, 0)
WRAPPERS_LLISTA_ISO(DonaIndexMetodeAvaluacio, DonaCodiMetodeAvaluacio, METODE_AVALUACIO_ISO,
                    N_METODE_AVALUACIO_ISO, 0)

uint8_t DonaIndexFormaPresentacio(uint32_t codi)
{
    // Written out by hand because the macro would also define a row-to-code function, and the
    // header declares none for this list. Code 5 gives row 5; 15 or above gives row 0, unknown.
    return CercaIndexCodiISO(codi, FORMA_PRESENTACIO_ISO, N_FORMA_PRESENTACIO_ISO, 0);
}
