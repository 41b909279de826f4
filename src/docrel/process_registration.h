// A tool that creates or changes a layer records its own run as a process of the layer's lineage
// just before it writes the layer's record back. Without arguments the run describes itself: the
// default organisation as processor, its command line as history (passwords masked), its
// description as purpose and now as date. One run does not pile up identical processes: after
// its first registration an identical call only refreshes the date of the last process.
#pragma once

#include "docrel/lineage.h"
#include "general/dates.h"
#include "settings/responsible_parties.h"

#include <cstdint>

struct METADADES_CAPA;

// Registration switch: 0 makes every registration a no-op that succeeds. Nothing in the library
// turns it off; RegistraProcesAFitxersCapa forces it on for its own duration.
extern uint32_t RegistreLlinatgeActiu;

// Tolerance names of a topology run, in the order they are stored.
#define NOM_TOLERANCIA_PRECISIO "Precision"
#define NOM_TOLERANCIA_PSEUDONODE "Pseudogen"
#define NOM_TOLERANCIA_ARC_SNAP "Arc snap"
#define NOM_TOLERANCIA_UNDERSHOOT "Undershoot"
#define NOM_TOLERANCIA_NODE_SNAP "Node snap"
#define NOM_TOLERANCIA_DANGLE "Dangle"

// Layers of a topology that RegistraProcesAFitxersCapa registers in, in this order, when
// REGISTRA_FITXER_DONAT is not set.
#define REGISTRA_FITXER_DONAT 0x01u
#define REGISTRA_FITXER_POL 0x02u
#define REGISTRA_FITXER_ARC 0x04u
#define REGISTRA_FITXER_NOD 0x08u
#define REGISTRA_FITXER_PNT 0x10u

// Registers the run with an organisation name (processor) or null/blank for the default one.
// 0 recorded or nothing to do, 1 failure. The texts are copied. Memory running out for the run's
// own texts (its command line, description and parameters) throws std::bad_alloc.
int RegistraProcesAlLlinatge(LLINATGE *llinatge, const char *organisme, const char *history,
                             const char *purpose, const INTERVAL_DATES *data, const char *fitxer_capa);
// The same with a whole party (or null for the default organisation as processor).
int RegistraProcesResponsableAlLlinatge(LLINATGE *llinatge, const RESPONSABLE *responsable,
                                        const char *history, const char *purpose,
                                        const INTERVAL_DATES *data, const char *fitxer_capa);
// Appends a process as given (no defaults; ignores the switch and the run flag), filled with the
// run's program, parameters and inputs. 0 appended, 1 failure (the lineage as it was).
int AfegeixProcesLlinatge(LLINATGE *llinatge, const RESPONSABLE *responsable, const char *history,
                          const char *purpose, const INTERVAL_DATES *data, const char *fitxer_capa);
// Tolerances of the last process of the top level (nothing without processes). 0, or 1 out of
// memory (message 264; the process is left without tolerances).
int DesaPrecisioLlinatge(LLINATGE *llinatge, double precisio);
int DesaToleranciesTopologiques(LLINATGE *llinatge, double precisio, double pseudonode, double arc_snap,
                                double undershoot, double node_snap, double dangle);
// Registers the run in the lineage of the layer `cami` (REGISTRA_FITXER_DONAT: `md` or, when null,
// the record read from `cami`) or of the topology files named by the other flags, each read,
// registered, written back and released. 0 done, 1 null path or a record that could not be read.
int RegistraProcesAFitxersCapa(const char *cami, METADADES_CAPA *md, uint32_t flags);
// A new copy of the program's command line; null out of memory.
char *DuplicaLiniaOrdres();

// Tests: the date a registration takes by default (null: now), and the initial state of the
// switch, the run flag and the clock.
void FixaRellotgeRegistreProces(int (*rellotge)(DATA_HORA *ara));
void ReiniciaRegistreProces();
