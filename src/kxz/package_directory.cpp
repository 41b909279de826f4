/*
 * Opens a package and reads its directory; the file stays open, for the caller to close, just when
 * both steps succeed.
 */
#include "kxz/package_directory.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "messages/general.h"

DIRECTORI_KXZ *ObreDirectoriPaquetKXZ(const char *paquet, FILE **f)
{
    *f = ObreFitxer(paquet, "rb");
    if (!*f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, paquet);
        return nullptr;
    }
    DIRECTORI_KXZ *d = LlegeixDirectoriKXZ(*f);
    if (!d)
    {
        fclose(*f);
        *f = nullptr;
    }
    return d;
}
