// Filling one field of a range of records of a DBF table in place, a copy of the table kept in the
// journal of the change until it is done: with one value (a character field too narrow for it is
// widened first) or with a numeric series that grows by a fixed step from record to record.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

// Last record of a range: the table's last record.
#define OMPLE_FINS_DARRER_REGISTRE 0xFFFFFFFFu

// Values of the widening status.
#define OMPLE_CAMP_SENSE_CANVI 0
#define OMPLE_CAMP_EIXAMPLAT 1
#define OMPLE_CAMP_EIXAMPLAMENT_FALLIT 2

// Records primer ... darrer (both included) get `valor`, the widening and the values as one
// change: a failure leaves the table (and the descriptor) as they were. 0 written, 1 failure or
// nothing to do (reported). `estat`, when given, receives the widening status (no change when a
// widening was undone).
uint32_t OmpleCampBDXPAmbValor(BASE_DADES_XP *bd, uint32_t camp, const char *valor, uint32_t primer,
                               uint32_t darrer, uint8_t *estat);
// The same on a table named by its file (opened without its ".rel"). 1 written, 0 failure.
uint32_t OmpleCampDBFAmbValor(const char *nom, uint32_t camp, const char *valor, uint32_t primer,
                              uint32_t darrer, uint8_t *estat);
// Record primer gets `inici`, each later record the previous value plus `pas`, in a 'N' field.
// 1 written or nothing to do, 0 failure (reported).
uint32_t OmpleCampDBFAmbSerie(const char *nom, uint32_t camp, double inici, double pas, uint32_t primer,
                              uint32_t darrer);
