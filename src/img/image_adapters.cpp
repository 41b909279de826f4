// The registered entry points of the image adapters.
#include "img/image_adapters.h"

namespace
{
ADAPTADORS_IMATGE Adaptadors{};
} // namespace

void RegistraAdaptadorsImatge(const ADAPTADORS_IMATGE *adaptadors)
{
    Adaptadors = adaptadors ? *adaptadors : ADAPTADORS_IMATGE{};
}

int DonaMidaImatgeAdaptador(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes,
                            double *dpi_x, double *dpi_y)
{
    if (!Adaptadors.DonaMidaImatge) return ADAPTADOR_IMATGE_ABSENT;
    return Adaptadors.DonaMidaImatge(cami, columnes, files, bandes, dpi_x, dpi_y);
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
