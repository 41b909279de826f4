// The core properties of a package filled from a layer's metadata: the first layer ".rel" among
// a document's files whose metadata reads, read with messages silenced.
#pragma once

#include "kxz/dependencies.h"
#include "kxz/opc.h"

struct METADADES_CAPA;

// The library's current user name (null unless a program sets it): the default last-modified-by
// name of a package's core properties. Owned by the library (ReiniciaNomUsuariActual frees it).
extern char *NOM_USUARI_ACTUAL;
// Frees the current user name and sets it to null (tests, end of a program).
void ReiniciaNomUsuariActual();

// Clears the record and fills it from the metadata of the first layer among the list's files;
// empty when none reads. The silent flags are as before on return. 0.
int OmplePropietatsNucliDocument(PROPIETATS_NUCLI_OPC *propietats, const LLISTA_DEPENDENCIES *llista,
                                 const char *usuari);
// Fills the record (its texts released first) from one layer's metadata. 0, or 1 after message
// 264.
int OmplePropietatsNucliMD(PROPIETATS_NUCLI_OPC *propietats, const METADADES_CAPA *md, const char *usuari);
