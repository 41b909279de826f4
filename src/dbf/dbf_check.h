// Checking a DBF table for the damage that other programs commonly leave in DBF files, and
// repairing it in place, a copy kept in the journal of the repair until it is done.
#pragma once

#include <cstdint>

// Bits of the result of ComprovaIReparaDBF, one per kind of finding.
#define DBF_DANY_C_ZERO 0x0001        // a 'C' value holds a zero byte
#define DBF_DANY_C_CONTROL 0x0002     // a 'C' value holds a byte below 32
#define DBF_DANY_N_ZERO 0x0004        // a 'N' value holds a zero byte
#define DBF_DANY_N_CONTROL 0x0008     // a 'N' value holds a byte below 32
#define DBF_DANY_N_COMA 0x0010        // a 'N' value holds a comma
#define DBF_DANY_N_ALINEACIO 0x0020   // a 'N' value is not right-aligned
#define DBF_DANY_N_INVALID 0x0040     // a 'N' value is not a number
#define DBF_DANY_L_DIGIT 0x0080       // a 'L' value '0' or '1'
#define DBF_DANY_L_INVALID 0x0100     // a 'L' value that is no logical letter
#define DBF_DANY_D_INVALID 0x0200     // a 'D' value that is not made of digits
#define DBF_DANY_CAMP_F 0x0400        // a field of type 'F'
#define DBF_DANY_FINAL_FITXER 0x0800  // the file does not end after the last record
#define DBF_DANY_N_MASSA_AMPLE 0x1000 // a 'N' field wider than 21
#define DBF_DANY_MIDA_REGISTRE 0x2000 // record length differs from the sum of the widths + 1
#define DBF_DANY_NO_COMPLETAT 0x4000  // the check could not be completed

// The mask of what was found in the table; with `repara` 1 each finding is also corrected, as one
// change: a repair that cannot be completed (DBF_DANY_NO_COMPLETAT) leaves the table as it was.
uint32_t ComprovaIReparaDBF(const char *nom, uint8_t repara);
