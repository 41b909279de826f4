/*
 * Builds at compile time the flat table of known parameter, indicator and measure triples from
 * groups that share lists of measures, and maps pairs of parameter and indicator onto data-quality
 * element numbers and their class names. The groups are expanded in order, so the order of groups
 * and lists is the search order for code that walks the table up to the row of class 0. The
 * element mapping is a list apart, which also covers pairs that have no row in the table. All the
 * data is constant, so no call has to come first.
 */
#include "docrel/quality_table.h"

#include "messages/general.h"

using namespace msg_general;

namespace
{
// Measures shared by the rows of one indicator, in row order.
constexpr uint16_t MESURES_HORITZONTALS[] = {T_RMS,
                                         T_RMS_X,
                                         T_RMS_Y,
                                         MitjanaErrorsPC,
                                         T_RMS_Test,
                                         T_RMS_X_Test,
                                         T_RMS_Y_Test,
                                         MitjanaErrorsPC_Test,
                                         T_RMS_AjustPC,
                                         T_RMS_X_AjustPC,
                                         T_RMS_Y_AjustPC,
                                         MitjanaErrorsPC_AjustPC,
                                         T_RMS_escala,
                                         T_RMS_priori,
                                         ErrorMaxim90Punts,
                                         ErrorMaxim95Punts,
                                         ErrorMaximAbsolutPunts,
                                         Exactitud90PuntsFotogramTeoric};
// The horizontal list without its six X and Y entries: 12 measures against 18.
constexpr uint16_t MESURES_VERTICALS[] = {T_RMS,
                                      MitjanaErrorsPC,
                                      T_RMS_Test,
                                      MitjanaErrorsPC_Test,
                                      T_RMS_AjustPC,
                                      MitjanaErrorsPC_AjustPC,
                                      T_RMS_escala,
                                      T_RMS_priori,
                                      ErrorMaxim90Punts,
                                      ErrorMaxim95Punts,
                                      ErrorMaximAbsolutPunts,
                                      Exactitud90PuntsFotogramTeoric};
constexpr uint16_t MESURES_TEMPORALS[] = {
    T_RMS,        ErrorMaxim90Casos, ErrorMaxim95Casos, ErrorMaximAbsolutCasos, T_R2,
    T_R2_Mitjana, ExactitudTemporal, DominiDelValor,    ErrorCronologic};
constexpr uint16_t MESURES_QUANTITATIVES[] = {T_RMS,
                                          ErrorMaxim90Casos,
                                          ErrorMaxim95Casos,
                                          ErrorMaximAbsolutCasos,
                                          Error_MDE_origen,
                                          T_R2,
                                          T_R2_Mitjana,
                                          Exactitud90PuntsFotogramTeoric};
constexpr uint16_t MESURES_CLASSIFICACIO[] = {PercentatgeEntitatsCorrClassif,
                                          EncertGlobal,
                                          EncertGlobalClassif,
                                          EncertGlobalSupfAvaluar,
                                          EncertGlobalSupfAvaluarClassif,
                                          EncertGlobalSupfVeritat,
                                          EncertGlobalSupfVeritatClassif};
// A single measure is still kept as an array, because GRUP counts the elements with sizeof.
constexpr uint16_t MESURES_OMISSIO[] = {ErrorOmissio};
constexpr uint16_t MESURES_COMISSIO[] = {ErrorComissio};

// One pair of parameter and indicator with the list of measures it expands to. The list is only
// pointed at, so two groups can share it, and n has to travel with it because the pointer carries
// no length.
struct GRUP_QUALITAT
{
    uint32_t classe;
    uint16_t parametre;
    uint16_t indicador;
    const uint16_t *mesures;
    size_t n;
};

// m must be the name of an array, since sizeof on a pointer would give a wrong count.
// MESURES_TEMPORALS takes 18 bytes in elements of 2, so n is 9.
#define GRUP(c, p, i, m)                                                                                     \
    {                                                                                                        \
        c, p, i, m, sizeof m / sizeof m[0]                                                                   \
    }
// The rows add up to 2*18 + 2*12 + 2*9 + 2*8 + 7 + 1 + 1 = 103. One more measure in a list used by
// two groups adds two rows, and N_FILES_QUALITAT_PREDEFINIDA must follow.
constexpr GRUP_QUALITAT GRUPS[] = {
    GRUP(1, ExactitudPosicional, ExactitudHoritzontalRelativa, MESURES_HORITZONTALS),
    GRUP(1, ExactitudPosicional, ExactitudHoritzontalAbsoluta, MESURES_HORITZONTALS),
    GRUP(4, ExactitudPosicional, ExactitudVerticalRelativa, MESURES_VERTICALS),
    GRUP(4, ExactitudPosicional, ExactitudVerticalAbsoluta, MESURES_VERTICALS),
    GRUP(5, ExactitudTemporal, ExactitudTemporalRelativa, MESURES_TEMPORALS),
    GRUP(5, ExactitudTemporal, ExactitudTemporalAbsoluta, MESURES_TEMPORALS),
    GRUP(2, Exactitud, ExactitudRelativa, MESURES_QUANTITATIVES),
    GRUP(2, Exactitud, ExactitudAbsoluta, MESURES_QUANTITATIVES),
    GRUP(3, ExactitudSemantica, ExactitudClassificacio, MESURES_CLASSIFICACIO),
    GRUP(3, Completesa, T_Omissio, MESURES_OMISSIO),
    GRUP(3, Completesa, T_Comissio, MESURES_COMISSIO),
};
#undef GRUP

// Wraps the array so that a constexpr constructor can fill it with loops. The extra element holds
// the closing row.
struct TAULA_QUALITAT
{
    FILA_QUALITAT_PREDEFINIDA files[N_FILES_QUALITAT_PREDEFINIDA + 1];
    constexpr TAULA_QUALITAT() : files()
    {
        // k runs on across the groups: the first fills rows 0 to 17, the second 18 to 35, and the
        // temporal ones start at row 60.
        size_t k = 0;
        for (const GRUP_QUALITAT &g : GRUPS)
            for (size_t j = 0; j < g.n; j++)
                files[k++] = {g.classe, g.parametre, g.indicador, g.mesures[j]};
        // Searches stop at class 0, so this row must come right after the last real one.
        files[k] = {0, 0, 0, 0};
    }
};
constexpr TAULA_QUALITAT TAULA;
// With 102 rows the closing row would land on index 102 and the second test would fail. With 104
// it would be written outside the array, which a constant evaluation rejects.
static_assert(TAULA.files[N_FILES_QUALITAT_PREDEFINIDA].classe == 0 &&
                  TAULA.files[N_FILES_QUALITAT_PREDEFINIDA - 1].classe != 0,
              "the predefined quality table has 103 rows");

// Links a pair of message numbers to an element number, which is also the index into
// NOMS_ELEMENTS_DQ.
struct ELEMENT_DQ
{
    uint16_t parametre;
    uint16_t indicador; // 0: any indicator
    int element;
};
// Several pairs may share an element, as the three of element 9 do. A parameter that has a row
// with indicator 0 has no other row, so the first match is the only one.
const ELEMENT_DQ ELEMENTS_DQ[] = {
    {ExactitudPosicional, ExactitudPosicionalAbsoluta, 1},
    {ExactitudPosicional, ExactitudHoritzontalAbsoluta, 1},
    {ExactitudPosicional, ExactitudVerticalAbsoluta, 1},
    {ExactitudPosicional, ExactitudPosicionalRelativa, 2},
    {ExactitudPosicional, ExactitudHoritzontalRelativa, 2},
    {ExactitudPosicional, ExactitudVerticalRelativa, 2},
    {ExactitudPosicional, ExactitudPosicionalDadesRaster, 3},
    {ExactitudSemantica, 0, 4},
    {ExactitudTematica, ExactitudClassificacio, 4},
    {ExactitudTematica, ExactitudAtributsNoQuantitatius, 5},
    {Exactitud, 0, 6},
    {ExactitudTematica, ExactitudAtributsQuantitatius, 6},
    {Completesa, T_Comissio, 7},
    {Completesa, T_Omissio, 8},
    {ExactitudTemporal, ExactitudTemporalRelativa, 9},
    {ExactitudTemporal, ExactitudTemporalAbsoluta, 9},
    {ExactitudTemporal, ExactitudMesuraTemps, 9},
    {ExactitudTemporal, ConsistenciaTemporal, 10},
    {ExactitudTemporal, ValidesaTemporal, 11},
    {ConsistenciaLogica, ConsistenciaConceptual, 12},
    {ConsistenciaLogica, ConsistenciaDomini, 13},
    {ConsistenciaLogica, ConsistenciaFormat, 14},
    {ConsistenciaLogica, ConsitenciaTopologica, 15},
};

// The empty text in slot 0 lets the element number be used directly as the index. A new element
// needs its name at the same position.
const char *const NOMS_ELEMENTS_DQ[] = {"",
                                        "DQ_AbsoluteExternalPositionalAccuracy",
                                        "DQ_RelativeInternalPositionalAccuracy",
                                        "DQ_GriddedDataPositionalAccuracy",
                                        "DQ_ThematicClassificationCorrectness",
                                        "DQ_NonQuantitativeAttributeAccuracy",
                                        "DQ_QuantitativeAttributeAccuracy",
                                        "DQ_CompletenessCommission",
                                        "DQ_CompletenessOmmission",
                                        "DQ_AccuracyOfATimeMeasurement",
                                        "DQ_TemporalConsistency",
                                        "DQ_TemporalValidity",
                                        "DQ_ConceptualConsistency",
                                        "DQ_DomainConsistency",
                                        "DQ_FormatConsistency",
                                        "DQ_TopologicalConsistency"};
} // namespace

// External linkage comes from the extern declaration in the header, as a const at this level would
// otherwise be local to this source. The pointer is a constant address, so static initialisers
// elsewhere can use it.
const FILA_QUALITAT_PREDEFINIDA *const TAULA_QUALITAT_PREDEFINIDA = TAULA.files;

int DonaIndexElementDQDeMissatges(uint16_t parametre, uint16_t indicador)
{
    // An indicator of 0 in the row accepts whatever indicator is passed, even 0. Callers that want
    // unknown indicators refused must test for that first.
    for (const ELEMENT_DQ &e : ELEMENTS_DQ)
        if (e.parametre == parametre && (e.indicador == 0 || e.indicador == indicador)) return e.element;
    return 0;
}

const char *DonaNomElementDQDeIndex(int element)
{
    // Valid numbers are 1 to 15, one less than the 16 slots. The result is a constant text in both
    // cases, never null and not to be freed.
    if (element < 1 || element >= static_cast<int>(sizeof NOMS_ELEMENTS_DQ / sizeof NOMS_ELEMENTS_DQ[0]))
        return "";
    return NOMS_ELEMENTS_DQ[element];
}
