// Making a text unique in a field of a DBF table: a text that some stored value begins with
// (without regard to case) gets a digit appended or is replaced by random digits and capital
// letters. The random characters come from a seeded generator whose seed tests can fix.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

// Mode bits of FesUnicValorCamp.
#define VALOR_UNIC_EIXAMPLA 0x1 // the field may grow by one character to take the digit
#define VALOR_UNIC_DIGIT 0x2    // try appending a digit

// Results of FesUnicValorCamp.
#define VALOR_UNIC_FALLIT 0
#define VALOR_UNIC_JA_ERA 1
#define VALOR_UNIC_AMB_DIGIT 2
#define VALOR_UNIC_ATZAR 3

// `valor` points to a heap text, which may be reallocated.
uint32_t FesUnicValorCamp(BASE_DADES_XP *bd, uint32_t camp, char **valor, uint32_t mode);

// Fixes the seed of the random characters (restarting their sequence); 0 goes back to a seed
// taken once from the clock and the process.
void FixaLlavorValorUnic(int32_t llavor);
// Forgets the seed and the sequence (tests).
void ReiniciaValorUnic();
