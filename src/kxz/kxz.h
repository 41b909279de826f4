// The package library: KXZ packages (reading, unpacking, writing, merging, update packages),
// zip and ".kxzx" packages with their package parts, the thumbnail asked of the main program,
// the compression engine, the dependency list of a document's files, the rewriting of the file
// references of documents, path variables, the file keys of maps
// and the package that a program carries in its image.
#pragma once

#include "kxz/core_properties.h"
#include "kxz/dependencies.h"
#include "kxz/directory.h"
#include "kxz/document_delete.h"
#include "kxz/document_rewrite.h"
#include "kxz/embedded.h"
#include "kxz/engine.h"
#include "kxz/gather_companions.h"
#include "kxz/gather_maps.h"
#include "kxz/gather_metadata.h"
#include "kxz/html_links.h"
#include "kxz/merge.h"
#include "kxz/opc.h"
#include "kxz/own_gatherers.h"
#include "kxz/package_build.h"
#include "kxz/path_variables.h"
#include "kxz/references.h"
#include "kxz/relocation.h"
#include "kxz/table_scan.h"
#include "kxz/thumbnail.h"
#include "kxz/unpack.h"
#include "kxz/unzip.h"
#include "kxz/update.h"
#include "kxz/writer.h"
#include "rel/map_keys.h"

// Puts every process-wide value of the package library back as at start (tests).
void ReiniciaEstatKXZ();
