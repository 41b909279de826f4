#include "relformat/rel_versions.h"

#include "docrel/responsible_parties_rel.h"
#include "general/ini.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "messages/general.h"
#include "settings/corporate_settings.h"
#include "settings/responsible_parties.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char SECCIO_VERSIO[] = "VERSIO";

bool g_llegits = false;
int g_versio_crear = VERSIO_CREAR_REL_4;
RESPONSABLE g_organisme{};
RESPONSABLE g_copia_organisme{};
bool g_alliberament_registrat = false;

// "Vers" or "SubVers"; false when absent (a value beginning with '*' counts as absent).
bool LlegeixVersio(const char *rel, const char *clau, std::string &valor)
{
    char text[64];
    LlegeixCadenaINI(SECCIO_VERSIO, clau, "*", text, sizeof text, rel);
    if (text[0] == '*') return false;
    valor = text;
    return true;
}

void AlliberaOrganismes()
{
    AlliberaResponsable(&g_organisme);
    AlliberaResponsable(&g_copia_organisme);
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
    if (!g_alliberament_registrat)
    {
        atexit(AlliberaOrganismes);
        g_alliberament_registrat = true;
    }
    if (!fitxer) fitxer = FITXER_PARAMETRES;
    char valor[64] = "4";
    if (fitxer) LlegeixCadenaCorporativaINI("KSA", "VersioEnCrearREL", "4", valor, sizeof valor, fitxer, false);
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

int EsREL4(const char *rel)
{
    std::string valor;
    if (!rel || !LlegeixVersio(rel, "Vers", valor)) return 0;
    return strtol(valor.c_str(), nullptr, 10) > 3 ? 1 : 0;
}

uint32_t LlegeixVersREL(const char *rel)
{
    std::string valor;
    if (!rel || !LlegeixVersio(rel, "Vers", valor)) return 1;
    unsigned v;
    return sscanf(valor.c_str(), "%u", &v) == 1 ? v : 0;
}

uint32_t LlegeixSubVersREL(const char *rel)
{
    std::string valor;
    if (!rel || !LlegeixVersio(rel, "SubVers", valor)) return 0;
    unsigned v;
    return sscanf(valor.c_str(), "%u", &v) == 1 ? v : 0;
}

int LlegeixVersSubVersVariant(const char *rel, const char *seccio, const char *prefix, VERSIO_REL *versio)
{
    if (!rel || !seccio || !versio) return 0;
    std::string p = prefix ? prefix : "";
    versio->versio = static_cast<uint8_t>(LlegeixLongINI(rel, seccio, (p + "Vers").c_str(), versio->versio));
    versio->subversio =
        static_cast<uint8_t>(LlegeixLongINI(rel, seccio, (p + "SubVers").c_str(), versio->subversio));
    char defecte[2] = {versio->variant, '\0'};
    char variant[2];
    int n = static_cast<int>(
        LlegeixCadenaINI(seccio, (p + "variant").c_str(), defecte, variant, sizeof variant, rel));
    versio->variant = variant[0];
    return n;
}

int EscriuVersSubVersVariant(const char *rel, const char *seccio, const char *prefix,
                             const VERSIO_REL *versio)
{
    if (!rel || !seccio || !versio) return 0;
    std::string p = prefix ? prefix : "";
    char text[16];
    snprintf(text, sizeof text, "%d", versio->versio);
    if (!EscriuCadenaINI(seccio, (p + "Vers").c_str(), text, rel)) return 0;
    snprintf(text, sizeof text, "%d", versio->subversio);
    if (!EscriuCadenaINI(seccio, (p + "SubVers").c_str(), text, rel)) return 0;
    if (versio->variant)
    {
        snprintf(text, sizeof text, "%c", versio->variant);
        if (!EscriuCadenaINI(seccio, (p + "variant").c_str(), text, rel)) return 0;
    }
    return 1;
}

int ComparaVersSubVersVariant(const VERSIO_REL *a, const VERSIO_REL *b)
{
    if (a->versio != b->versio) return a->versio < b->versio ? -1 : 1;
    if (a->subversio != b->subversio) return a->subversio < b->subversio ? -1 : 1;
    auto va = static_cast<signed char>(a->variant), vb = static_cast<signed char>(b->variant);
    if (va != vb) return va < vb ? -1 : 1;
    return 0;
}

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
