// The registered entry points of the image adapters.
#include "img/image_adapters.h"

#include "general/paths.h"
#include "win32/codepages.h"

namespace
{
// Null entry points until registration, so earlier calls answer ADAPTADOR_IMATGE_ABSENT. No lock
// protects these tables.
ADAPTADORS_IMATGE Adaptadors{};
ADAPTADOR_FILES_IMATGE AdaptadorsFiles[N_TIPUS_IMATGE_FILES]{};
// Kept apart from the table because a registered adapter may have null members of its own.
bool HiHaAdaptadorFiles[N_TIPUS_IMATGE_FILES]{};
} // namespace

void RegistraAdaptadorFilesImatge(TIPUS_IMATGE_FILES tipus, const ADAPTADOR_FILES_IMATGE *adaptador)
{
    if (tipus >= N_TIPUS_IMATGE_FILES) return;
    AdaptadorsFiles[tipus] = adaptador ? *adaptador : ADAPTADOR_FILES_IMATGE{};
    HiHaAdaptadorFiles[tipus] = adaptador != nullptr;
}

const ADAPTADOR_FILES_IMATGE *DonaAdaptadorFilesImatge(TIPUS_IMATGE_FILES tipus)
{
    // The range test comes first, so the N_TIPUS_IMATGE_FILES given for an unknown extension
    // yields null. The pointer leads into the static table: registering that kind again changes
    // what its holders see.
    return tipus < N_TIPUS_IMATGE_FILES && HiHaAdaptadorFiles[tipus] ? &AdaptadorsFiles[tipus] : nullptr;
}

TIPUS_IMATGE_FILES TipusImatgeFilesDeNom(const char *nom)
{
    // Room for "jpeg", the longest extension compared, and its terminator.
    char ext[8];
    if (!nom || !DonaExtensio(ext, sizeof ext, nom)) return N_TIPUS_IMATGE_FILES;
    if (KxIgualsSenseCas1252(ext, "jpg") || KxIgualsSenseCas1252(ext, "jpeg")) return IMATGE_FILES_JPEG;
    if (KxIgualsSenseCas1252(ext, "png")) return IMATGE_FILES_PNG;
    if (KxIgualsSenseCas1252(ext, "gif")) return IMATGE_FILES_GIF;
    return N_TIPUS_IMATGE_FILES;
}

void RegistraAdaptadorsImatge(const ADAPTADORS_IMATGE *adaptadors)
{
    // The whole set is replaced, not merged: a member left null in the new one becomes absent.
    Adaptadors = adaptadors ? *adaptadors : ADAPTADORS_IMATGE{};
}

int DonaMidaImatgeAdaptador(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes,
                            double *dpi_x, double *dpi_y, double *envolupant)
{
    // Each entry point is tested on its own, so a partly filled set works. The out parameters stay
    // untouched when it is absent.
    if (!Adaptadors.DonaMidaImatge) return ADAPTADOR_IMATGE_ABSENT;
    return Adaptadors.DonaMidaImatge(cami, columnes, files, bandes, dpi_x, dpi_y, envolupant);
}

int DonaTipusDadesImatgeAdaptador(const char *cami, uint32_t banda, int8_t *codi)
{
    if (!Adaptadors.DonaTipusDadesImatge) return ADAPTADOR_IMATGE_ABSENT;
    return Adaptadors.DonaTipusDadesImatge(cami, banda, codi);
}

int LlegeixMDImatgeAdaptador(const char *cami, METADADES_CAPA **md)
{
    if (!Adaptadors.LlegeixMDImatge) return ADAPTADOR_IMATGE_ABSENT;
    return Adaptadors.LlegeixMDImatge(cami, md);
}
