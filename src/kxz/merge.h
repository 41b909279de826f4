// Joining KXZ packages into one without unpacking them.
#pragma once

#include <cstdint>

// Writes a version 4.0 package with every member of the inputs, copied as stored; a stored name
// that an earlier input already gave (without regard to case) is left out. Inputs that cannot
// be opened or read are reported and left out. The output is written under a provisional name
// and put in place only when complete. 0, or 1 after a message.
int FusionaPaquetsKXZ(const char *sortida, const char *const *entrades, uint32_t n_entrades);
