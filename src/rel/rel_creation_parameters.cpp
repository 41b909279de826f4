/*
 * Reads the creation layout and the default organisation from the parameter file once, at the
 * first call of either getter, and keeps them in static state. A later call gets the remembered
 * values whatever file it names, until ReiniciaParametresCreacioREL clears them. The organisation
 * is handed out through a second record, so the role a caller asks for does not change the stored
 * one.
 */
#include "rel/rel_creation_parameters.h"

#include "docrel/responsible_parties_rel.h"
#include "general/ini.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "relformat/rel_versions.h"
#include "settings/corporate_settings.h"
#include "settings/responsible_parties.h"
#include "win32/codepages.h"

#include <cstdlib>

namespace
{
bool g_llegits = false;
int g_versio_crear = VERSIO_CREAR_REL_4;
RESPONSABLE g_organisme{};
RESPONSABLE g_copia_organisme{};
bool g_alliberament_registrat = false;

void AlliberaOrganismes()
{
    AlliberaResponsable(&g_organisme);
    AlliberaResponsable(&g_copia_organisme);
    // Releasing is followed by initialising because the records are used again after a reset.
    InicialitzaResponsable(&g_organisme);
    InicialitzaResponsable(&g_copia_organisme);
}

// The default organisation: the party of the parameter file's [ORGANISME]; when it cannot be
// read or is empty, the unknown role and nothing else. Either way an empty organisation name is
// the current user's organisation.
void LlegeixOrganisme(const char *fitxer)
{
    AlliberaResponsable(&g_organisme);
    InicialitzaResponsable(&g_organisme);
    if (!fitxer ||
        LlegeixResponsableREL(&g_organisme, "ORGANISME", fitxer, ROL_RESPONSABLE_DESCONEGUT, nullptr, 0,
                              false, nullptr, 0, nullptr) != 0 ||
        !ResponsableTeContingut(&g_organisme))
    {
        AlliberaResponsable(&g_organisme);
        InicialitzaResponsable(&g_organisme);
    }
    if (!g_organisme.OrganisationName[0] && ORGANITZACIO_USUARI)
        CopiaCadenaLimitada(g_organisme.OrganisationName, ORGANITZACIO_USUARI,
                            sizeof g_organisme.OrganisationName);
}

void LlegeixParametresCreacio(const char *fitxer)
{
    if (g_llegits) return;
    g_llegits = true;
    // Kept apart from g_llegits because a reset clears that flag, while the exit handler is to be
    // registered only once.
    if (!g_alliberament_registrat)
    {
        atexit(AlliberaOrganismes);
        g_alliberament_registrat = true;
    }
    if (!fitxer) fitxer = FITXER_PARAMETRES;
    char valor[64] = "4";
    if (fitxer) LlegeixCadenaCorporativaINI("KSA", "VersioEnCrearREL", "4", valor, sizeof valor, fitxer, false);
    // Tested before the number, since strtol would stop at the plus sign and take "4+doc" for
    // plain 4. A text that does not start with a number gives 0 and is reported.
    if (KxIgualsSenseCas1252(valor, "4+doc"))
        g_versio_crear = VERSIO_CREAR_REL_4_I_DOC;
    else
    {
        long v = strtol(valor, nullptr, 10);
        if (v == VERSIO_CREAR_REL_4 || v == VERSIO_CREAR_REL_DOC)
            g_versio_crear = static_cast<int>(v);
        else
        {
            MostraErrorMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, valor,
                                "VersioEnCrearREL", "KSA", fitxer ? fitxer : "");
            g_versio_crear = VERSIO_CREAR_REL_4;
        }
    }
    LlegeixOrganisme(fitxer);
}
} // namespace

int DonaVersioEnCrearREL()
{
    LlegeixParametresCreacio(nullptr);
    return g_versio_crear;
}

const RESPONSABLE *DonaOrganismePerDefecte(const char *fitxer_parametres, uint8_t rol)
{
    LlegeixParametresCreacio(fitxer_parametres);
    AlliberaResponsable(&g_copia_organisme);
    InicialitzaResponsable(&g_copia_organisme);
    // A copy that fails is emptied, so the caller gets an initialised record with just the role,
    // not half an organisation.
    if (CopiaResponsable(&g_organisme, &g_copia_organisme) != 0)
    {
        AlliberaResponsable(&g_copia_organisme);
        InicialitzaResponsable(&g_copia_organisme);
    }
    g_copia_organisme.rol = rol;
    return &g_copia_organisme;
}

void ReiniciaParametresCreacioREL()
{
    g_llegits = false;
    g_versio_crear = VERSIO_CREAR_REL_4;
    AlliberaOrganismes();
}
