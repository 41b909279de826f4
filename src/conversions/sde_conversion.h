// The conversion of an SDE layer into the suite's vector files: a temporary link for a
// descriptor without one, the raster layers turned away, the structure-only mode, and the
// final-name mode (the import into a work folder, then the final layer built from it by topology
// or copied from it).
#pragma once

#include "refsys/envelope.h"
#include "rel/layer_descriptor_sde.h"
#include "sde/sde_attribute_table.h"

#include <cstdint>

struct CONDICIONS_SELECCIO;
struct CONDICIO_POLIGONS;
struct TAULA_BD;

// Options of ConverteixCapaSDE.
#define CONVERSIO_SDE_NOMES_ESTRUCTURA 0x01u
#define CONVERSIO_SDE_MANTE_AMPLADA 0x02u
#define CONVERSIO_SDE_PREGUNTA 0x04u
#define CONVERSIO_SDE_NOM_FINAL 0x08u
#define CONVERSIO_SDE_SUBSTITUEIX 0x10u // with CONVERSIO_SDE_NOM_FINAL

// 0 converted, 1 failure (shown; the status line cleared), 2 nothing written (the window misses
// the layer, no element, or a replacement declined), 4 a raster layer (nothing written). The
// structure-only mode answers 0 or 1 and uses neither window nor selection. NomFitxerSortida
// then names the written layer. A descriptor without link gets a temporary one (and its ".sds")
// in the private temporary folder for the call only, removed on every way out.
int ConverteixCapaSDE(CAPA_SDE *capa, const ENVOLUPANT *finestra, const char *capa_seleccio,
                      CONDICIONS_SELECCIO *seleccio, TAULA_BD *taula, uint32_t n_camps,
                      const CAMP_LLISTA_SDE *llista, const CONDICIO_POLIGONS *topologia, uint8_t opcions);
// What the package gatherer asks: every field, no topology, structure only when `nomes_estructura`.
int ConverteixCapaSDEPerDefecte(CAPA_SDE *capa, const ENVOLUPANT *finestra, uint32_t nomes_estructura,
                                const char *capa_seleccio, CONDICIONS_SELECCIO *seleccio, TAULA_BD *taula);
// The final layer `final` from the import NomFitxerSortida names: built (result 0) or copied
// (result 2); nothing for any other result. 1 done, 0 failure.
int DesaSortidaFinalSDE(int resultat, CAPA_SDE *capa, const CONDICIO_POLIGONS *topologia, const char *final,
                        const char *extensio);
// The final layer built by topology from the import. 1 done, 0 failure (shown).
int ConstrueixTopologiaSortidaSDE(CAPA_SDE *capa, const CONDICIO_POLIGONS *topologia, const char *final,
                                  const char *extensio);
