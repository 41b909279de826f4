// Removing and renaming fields and changing the width, decimals, type and other attributes of a
// field, with every record rewritten. The new table is written under a temporary name in the
// table's folder and renamed over the old one, so that a failure leaves the user's table as it
// was.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstddef>
#include <cstdint>

// Modes of CanviaMidaCampDBF.
#define MIDA_CAMP_MANTE_DIGITS 0
#define MIDA_CAMP_REFORMATA 1
#define MIDA_CAMP_MANTE_DIGITS_2 2
#define MIDA_CAMP_PREGUNTA 3
#define MIDA_CAMP_DATA_A_TEXT 4

// 0 done, 1 failed (reported). A data file the caller holds open is open again afterwards.
int CanviaMidaCampDBF(BASE_DADES_XP *bd, uint32_t camp, uint32_t amplada, uint8_t decimals, uint8_t comprova,
                      uint8_t mode);
// 1 done, 0 failed or cancelled.
int CanviaMidaCampDBFObrintFitxer(const char *nom, uint32_t camp, uint32_t amplada, uint8_t decimals,
                                  uint8_t comprova, uint8_t pregunta, uint8_t mode);

// The width and decimals of one field.
struct CANVI_MIDA_CAMP
{
    uint32_t camp, amplada;
    uint8_t decimals;
};
// Several fields, each at most once, changed as CanviaMidaCampDBF changes one (its checks and
// messages change by change, in their order), with one rewrite of the table: nothing is written
// when a change is refused. 0 done, 1 failed (reported).
int CanviaMidesCampsDBF(BASE_DADES_XP *bd, const CANVI_MIDA_CAMP *canvis, size_t n, uint8_t comprova,
                        uint8_t mode);
// The same on the table file `nom`, without the checks. 1 done, 0 failed.
int CanviaMidesCampsDBFObrintFitxer(const char *nom, const CANVI_MIDA_CAMP *canvis, size_t n, uint8_t mode);

// Removes the fields primer ... darrer with their values; with `esborra_descripcions` their
// descriptions leave the ".rel" too, first: the table and its ".rel" change together or neither
// does. 0 done, 1 failed (reported).
int EsborraCampsBDXP(BASE_DADES_XP *bd, uint32_t primer, uint32_t darrer, uint8_t comprova,
                     uint8_t esborra_descripcions);
// 1 done, 0 failed.
int EsborraCampsDBF(const char *nom, uint32_t primer, uint32_t darrer, uint8_t comprova,
                    uint8_t esborra_descripcions);
// With `actualitza_rel` the field is renamed in the ".rel" first: the table and its ".rel" change
// together or neither does. 1 done, 0 failed or declined.
int CanviaNomCamp(const char *nom, uint32_t camp, const char *nom_nou, uint8_t comprova,
                  uint8_t actualitza_rel);

// 1 done, 0 failed or cancelled.
int CanviaTipusCampDBFObrintFitxer(const char *nom, uint32_t camp, char tipus, uint8_t decimals,
                                   uint8_t comprova, uint8_t pregunta);
// Name, first description, type, width and decimals of field `camp` made those of `nou`, each
// by its own rewrite in the order that keeps the values, as one change: a failure puts the table
// and its ".rel" back as they were. 1 done (or nothing to do), 0 failed.
int CanviaAtributsCamp(const char *nom, uint32_t camp, const CAMP_BD_XP *nou, uint8_t comprova,
                       uint8_t pregunta, uint8_t actualitza_rel, uint8_t mode);
