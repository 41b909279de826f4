// A polygon layer started on an existing arc layer: a ".pol" holding only the universal polygon,
// self-contained (header flag 0x20), with "P.dbf" and "P.rel" beside it.
#pragma once

#include <cstdint>

// Options of CreaFitxerPoligonsBuit.
#define POL_BUIT_AMB_PERIMETREE 0x100u    // the table also gets PERIMETREE
#define POL_BUIT_MOSTRA_PERIMETREE 0x200u // PERIMETREE shown instead of PERIMETRE and AREA
#define POL_BUIT_AMB_AREAE 0x400u         // the table also gets AREAE
#define POL_BUIT_MOSTRA_AREAE 0x800u      // AREAE shown

// `cami_pol`: the new ".pol"; `cami_arc`: the arc file it lies on, every arc of which gets the
// universal polygon on both sides. `descripcio` (or null) titles the metadata; `decimals` those of
// the measure fields. 0 done; 1 after the message (51, 24, 3, 62, 167, 264, or the metadata
// writer's). Files made before a failure stay.
int CreaFitxerPoligonsBuit(const char *cami_pol, const char *cami_arc, const char *descripcio,
                           uint8_t decimals, uint32_t opcions);
