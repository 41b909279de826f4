// Shared by the units of the envelope files: the result arrays of their operations.
#pragma once

#include "refsys/envelope.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kxenv
{
// The envelope array and the names array (one block of slots of `amplada` bytes) of a result;
// null after message 264.
ENVOLUPANT *CreaResultats(const std::vector<ENVOLUPANT> &envs, const std::vector<std::string> &noms,
                          size_t amplada, char ***sortida_noms, uint32_t *n);
void CopiaCadenaLimitadaSlot(char *slot, const std::string &nom, size_t amplada);
} // namespace kxenv
