/*
 * Reads from an INI file how lengths and areas are shown, and writes it into the settings record.
 * LlegeixSistRefMetrica settles the reference system first, because missing units are derived from
 * it, and then hands over to LlegeixParametresMetrica for the factors and unit names.
 */
#include "settings/metric_settings.h"

#include "general/ini.h"
#include "general/library_state.h"
#include "general/message_format.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "general/units.h"
#include "messages/general.h"
#include "refsys/refsys_units.h"
#include "settings/parameter_file.h"

namespace
{
// A conversion factor (never negative) and, when it is not 0, the name of its unit.
void LlegeixConversor(const char *fitxer, const char *seccio, const char *clau_factor,
                      const char *clau_unitat, double *factor, char *unitat)
{
    // The factor already in the record is the default, so a missing key keeps it. A negative value
    // such as -2 becomes 0.
    double valor = LlegeixDoubleINI(fitxer, seccio, clau_factor, *factor, 15);
    *factor = valor < 0 ? 0.0 : valor;
    // With a factor of 0 the unit name is not read and the record keeps the one it had.
    if (*factor != 0)
    {
        char defecte[MIDA_NOM_UNITAT_PARAMETRES];
        CopiaCadenaLimitada(defecte, DonaTextMissatge(msg_general::T_unitats_desconegudes).c_str(),
                            sizeof(defecte));
        LlegeixCadenaINI(seccio, clau_unitat, defecte, unitat, MIDA_NOM_UNITAT_PARAMETRES, fitxer);
    }
}
} // namespace

void LlegeixParametresMetrica(const char *fitxer_parametres, PARAMETRES_GENERALS *parametres)
{
    // ConversorLong alone picks the section for all four keys: a [Metrica] that holds just
    // ConversorArea is passed over in favour of [KeraXon].
    const char *seccio =
        ExisteixClauINI("Metrica", "ConversorLong", fitxer_parametres) ? "Metrica" : "KeraXon";
    LlegeixConversor(fitxer_parametres, seccio, "ConversorLong", "UnitLong", &parametres->conversor_longitud,
                     parametres->unitat_longitud);
    LlegeixConversor(fitxer_parametres, seccio, "ConversorArea", "UnitArea", &parametres->conversor_area,
                     parametres->unitat_area);
}

void LlegeixSistRefMetrica(const char *fitxer_parametres, PARAMETRES_GENERALS *parametres)
{
    if (!parametres) return;
    const char *fitxer = fitxer_parametres ? fitxer_parametres : FITXER_PARAMETRES;
    LlegeixCadenaINI("Metrica", "RefSystem", "plane", parametres->RefSystem, MIDA_SIST_REF_PARAMETRES,
                     fitxer);
    char unitats[MIDA_UNITATS_PARAMETRES];
    LlegeixCadenaINI("Metrica", "RefUnits", "", unitats, sizeof unitats, fitxer);
    if (unitats[0] == '\0')
    {
        const char *del_sistema = DonaUnitatsSistRefEstatic(parametres->RefSystem, nullptr);
        CopiaCadenaLimitada(unitats, del_sistema && *del_sistema ? del_sistema : "pixels", sizeof unitats);
    }
    CopiaCadenaLimitada(parametres->RefUnits, unitats, MIDA_UNITATS_PARAMETRES);
    LlegeixParametresMetrica(fitxer, parametres);
}
