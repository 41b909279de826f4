/*
 * Holds one process-wide pointer to the party reader and forwards requests to it, so registration
 * has to precede the first read; registering again replaces the reader, and null removes it.
 */
#include "settings/party_reader.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"

namespace
{
LECTOR_RESPONSABLE_REL LECTOR = nullptr;
} // namespace

void RegistraLectorResponsableREL(LECTOR_RESPONSABLE_REL lector)
{
    LECTOR = lector;
}

bool LlegeixResponsableRegistratREL(RESPONSABLE *responsable, const char *seccio, const char *fitxer,
                                    uint8_t rol_defecte)
{
    if (!LECTOR)
    {
        ErrorIntern(__LINE__, "LectorResponsable");
        return false;
    }
    return LECTOR(responsable, seccio, fitxer, rol_defecte);
}
