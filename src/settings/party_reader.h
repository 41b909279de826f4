// The parameter file names the default organisation as a party in the ".rel" form, which the
// metadata documentation reads (docrel/responsible_parties_rel.h); that layer registers its
// reader here at library start (KxRegistraOperacionsBiblioteca).
#pragma once

#include <cstdint>

struct RESPONSABLE;

// Reads the party (empty on entry) from the section of the file, with no language suffix and
// the default role given; true when it was read (a failure has been reported).
using LECTOR_RESPONSABLE_REL = bool (*)(RESPONSABLE *responsable, const char *seccio, const char *fitxer,
                                        uint8_t rol_defecte);
void RegistraLectorResponsableREL(LECTOR_RESPONSABLE_REL lector);
// The registered reader's answer; without one an internal error is reported and nothing read.
bool LlegeixResponsableRegistratREL(RESPONSABLE *responsable, const char *seccio, const char *fitxer,
                                    uint8_t rol_defecte);
