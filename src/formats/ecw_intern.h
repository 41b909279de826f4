// What the units of the ECW adapter share among themselves.
#pragma once

#include "formats/ecw_api.h"

#include <string>

// The file name without folder and extension.
std::string TitolFitxerECW(const char *cami);
// "Error %d = %s\n" with the code and the library's text for it.
std::string TextErrorECW(ECW_ERROR codi);
// Opens a view of a file (by the layer's own path of it) or of an "ecwp://" address. 0, or 1
// with the library's code in *error (-1 when the path cannot be named to it).
int ObreVistaECW(const char *cami, ECW_VIEW **vista, ECW_ERROR *error);
// Message 251 with the path and the cell type's suffix for the types that are not read; true then.
bool RefusaTipusCellaECW(int32_t tipus, const char *cami);
// A file that can be read, or any "ecwp://" address; paths of 260 characters or more are refused.
// False after message 3 (with the long-path note).
bool ComprovaCamiECW(const char *cami);
void MostraCamiNoLlegibleECW(const char *cami);
