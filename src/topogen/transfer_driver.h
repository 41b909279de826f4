// The second step of a labelling run: where the result layer goes, the transfer engine, and the
// result's geometry files (or, for a result in place of the receptor, its table and ".rel"
// replacing the receptor's).
#pragma once

#include "topogen/transfer_types.h"

// 0 when the result layer is complete; 1 after a message. The result name is freed on success;
// after a failure it stays in the block (AlliberaTransferenciaAtributs frees it).
int ExecutaTransferenciaAtributs(TRANSFERENCIA_ATRIBUTS *t);
