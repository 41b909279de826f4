// The conversions of a spatial database's layer that packages make before listing it
// (kxz/database_layer_conversion.h): the SDE and Oracle Spatial operations that the library's
// start registers there.
#pragma once

#include "kxz/database_layer_conversion.h"

OPERACIONS_CAPA_BASE_DADES DonaOperacionsCapaSDEPaquet();
OPERACIONS_CAPA_BASE_DADES DonaOperacionsCapaSDOPaquet();
