/*
 * Fills RefSystem and RefUnits from the Metrica section of an INI file, then passes the same file
 * and structure on to LlegeixParametresMetrica. A null parametres does nothing.
 */
#include "refsys/metric_settings.h"

#include "general/ini.h"
#include "general/library_state.h"
#include "general/parameter_file.h"
#include "general/strings.h"
#include "general/units.h"
#include "refsys/refsys_units.h"

void LlegeixSistRefMetrica(const char *fitxer_parametres, PARAMETRES_GENERALS *parametres)
{
    if (!parametres) return;
    const char *fitxer = fitxer_parametres ? fitxer_parametres : FITXER_PARAMETRES;
    LlegeixCadenaINI("Metrica", "RefSystem", "plane", parametres->RefSystem, MIDA_SIST_REF_PARAMETRES,
                     fitxer);
    char unitats[MIDA_UNITATS_PARAMETRES];
    LlegeixCadenaINI("Metrica", "RefUnits", "", unitats, sizeof unitats, fitxer);
    // RefSystem has to be read before this point, since it supplies the units when none are given;
    // "pixels" covers a system whose units are null or empty.
    if (unitats[0] == '\0')
    {
        const char *del_sistema = DonaUnitatsSistRefEstatic(parametres->RefSystem, nullptr);
        CopiaCadenaLimitada(unitats, del_sistema && *del_sistema ? del_sistema : "pixels", sizeof unitats);
    }
    CopiaCadenaLimitada(parametres->RefUnits, unitats, MIDA_UNITATS_PARAMETRES);
    LlegeixParametresMetrica(fitxer, parametres);
}
