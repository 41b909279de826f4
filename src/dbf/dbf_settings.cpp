/*
 * Holds the two settings at their starting values and derives the default language driver from the
 * default code page, so both follow JOC_CARAC_DBF_ANSI together.
 */
#include "dbf/dbf_settings.h"

#include "general/charsets.h"
#include "general/library_state.h"

uint32_t g_ModeInteraccio = 1;
uint32_t PaginaCodisConversions = PAGINA_CODIS_OEM;

int DonaPaginaCodisDBFPerDefecte()
{
    return JOC_CARAC_DBF_ANSI ? PAGINA_CODIS_ANSI : PAGINA_CODIS_OEM;
}

uint8_t DonaDriverIdiomaDBFPerDefecte()
{
    return DonaDriverIdiomaDBF(DonaPaginaCodisDBFPerDefecte());
}

void ReiniciaConfiguracioDBF()
{
    g_ModeInteraccio = 1;
    PaginaCodisConversions = PAGINA_CODIS_OEM;
}
