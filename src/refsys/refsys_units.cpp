/*
 * Answers questions about a reference system's units and projection properties by reading single
 * table fields, without building the whole system. The system's identifier leads to its row in the
 * "geodes" table, whose ID_PRJ leads to the row in the "prj" table, and the units fall back along
 * that path. Text goes to the caller's buffer or to one of two static buffers that later calls
 * overwrite. The ellipsoidal-measures setting is read on first demand and kept until it is read
 * again or reset.
 */
#include "refsys/refsys_units.h"

#include "general/ini.h"
#include "general/library_state.h"
#include "general/strings.h"
#include "refsys/refsys_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Holds 1 until the setting is read, so code that looks at it directly before then sees the
// default.
uint8_t CAMPS_MESURES_ELLIPSOIDALS = 1;

namespace
{
const size_t MIDA_CAMP = 255;
const char SIST_REF_METRICA_DEFECTE[] = "UTM-31N-ETRS89";
const char UNITATS_METRICA_DEFECTE[] = "m";

bool g_mesures_ellipsoidals_llegides = false;
char g_unitats_sist_ref[MIDA_UNITATS_METRICA];
char g_unitats_projeccio[MIDA_UNITATS_METRICA];
LECTOR_CADENA_CORPORATIVA g_lector_corporatiu = nullptr;

// A field of the projection of a system ("prj.dbf"), or null.
const char *CampProjeccio(const char *id, const char *camp, char *desti)
{
    char id_prj[MIDA_CAMP + 1];
    ObreTaulaSistRef(TAULA_SR_GEODES);
    if (!LlegeixCampSistRef(id_prj, MIDA_CAMP, "ID_PRJ", id, OCURRENCIA_SR_UNICA, TAULA_SR_GEODES, nullptr,
                            nullptr, CERCA_SR_ID_GEODES) ||
        EsCadenaEnBlanc(id_prj))
        return nullptr;
    // Only the master file is asked for the projection, whereas the system's row above may also
    // come from the user file.
    ObreTaulaSistRef(TAULA_SR_PRJ);
    return LlegeixCampSistRef(desti, MIDA_CAMP, camp, id_prj, OCURRENCIA_SR_UNICA, TAULA_SR_PRJ, nullptr,
                              nullptr, CERCA_SR_MESTRE);
}
} // namespace

char *DonaUnitatsSistRef(char *desti, size_t mida, const char *id, const char *rel)
{
    if (!desti || mida == 0) return desti;
    ObreTaulaSistRef(TAULA_SR_GEODES);
    const TAULA_SIST_REF &geodes = TAULES_SIST_REF[TAULA_SR_GEODES];
    // With neither file located, a ".rel" is still enough to go on, because its embedded
    // definitions can answer the lookup.
    if (!geodes.CamiMestre && !geodes.CamiUsuari && !(rel && *rel))
    {
        MostraSenseTaulaSistRef(TAULA_SR_GEODES);
        *desti = '\0';
        return desti;
    }
    char unitats[MIDA_CAMP + 1];
    // A blank UNITATS counts as missing and a null identifier skips the lookup; both cases go on
    // to the projection's units and finally to "?".
    if (!id ||
        !LlegeixCampSistRef(unitats, MIDA_CAMP, "UNITATS", id, OCURRENCIA_SR_UNICA, TAULA_SR_GEODES, nullptr,
                            rel, CERCA_SR_ID_GEODES) ||
        EsCadenaEnBlanc(unitats))
    {
        // This fallback can overwrite the static buffer of DonaUnitatsProjeccio, and with it the
        // text behind a pointer obtained earlier.
        const char *de_projeccio = DonaUnitatsProjeccio(id);
        CopiaCadenaLimitada(unitats, de_projeccio ? de_projeccio : "?", sizeof unitats);
    }
    return CopiaCadenaLimitada(desti, unitats, mida);
}

const char *DonaUnitatsSistRefEstatic(const char *id, const char *rel)
{
    return DonaUnitatsSistRef(g_unitats_sist_ref, sizeof g_unitats_sist_ref, id, rel);
}

const char *DonaUnitatsProjeccio(const char *id)
{
    if (!id) return nullptr;
    char unitats[MIDA_CAMP + 1];
    if (!CampProjeccio(id, "UNITATS", unitats) || EsCadenaEnBlanc(unitats)) return nullptr;
    return CopiaCadenaLimitada(g_unitats_projeccio, unitats, sizeof g_unitats_projeccio);
}

int DonaPropietatProjeccio(const char *id, int propietat)
{
    // In the order of the PROPIETAT_PRJ_ constants, which start at 1: property 2 reads CAMPS[1],
    // "EQUIVALENT". DBF field names hold at most ten characters, hence "EQUIDISTAN".
    static const char *const CAMPS[] = {"CONFORME", "EQUIVALENT", "EQUIDISTAN"};
    if (!id || propietat < PROPIETAT_PRJ_CONFORME || propietat > PROPIETAT_PRJ_EQUIDISTANT)
        return PROPIETAT_PRJ_DESCONEGUDA;
    char valor[MIDA_CAMP + 1];
    if (!CampProjeccio(id, CAMPS[propietat - 1], valor)) return PROPIETAT_PRJ_DESCONEGUDA;
    return atoi(valor);
}

void DonaSistRefMetricaPerDefecte(char *sist_ref, char *unitats)
{
    if (!FITXER_PARAMETRES || !*FITXER_PARAMETRES)
    {
        CopiaCadenaLimitada(sist_ref, SIST_REF_METRICA_DEFECTE, MIDA_SIST_REF_METRICA);
        CopiaCadenaLimitada(unitats, UNITATS_METRICA_DEFECTE, MIDA_UNITATS_METRICA);
        return;
    }
    LlegeixCadenaINI("Metrica", "RefSystem", SIST_REF_METRICA_DEFECTE, sist_ref, MIDA_SIST_REF_METRICA,
                     FITXER_PARAMETRES);
    LlegeixCadenaINI("Metrica", "RefUnits", UNITATS_METRICA_DEFECTE, unitats, MIDA_UNITATS_METRICA,
                     FITXER_PARAMETRES);
}

void RegistraLectorCorporatiuSistRef(LECTOR_CADENA_CORPORATIVA lector)
{
    g_lector_corporatiu = lector;
}

void LlegeixCampsAmbMesuresEllipsoidals()
{
    char valor[32] = "1";
    if (FITXER_PARAMETRES && *FITXER_PARAMETRES)
    {
        if (g_lector_corporatiu)
            g_lector_corporatiu("KSA", "CampsAmbMesuresEllipsoidals", "1", valor, sizeof valor,
                                FITXER_PARAMETRES, false);
        else
            LlegeixCadenaINI("KSA", "CampsAmbMesuresEllipsoidals", "1", valor, sizeof valor,
                             FITXER_PARAMETRES);
    }
    // Text that does not start with a number gives 0 and so turns the setting off.
    CAMPS_MESURES_ELLIPSOIDALS = static_cast<uint8_t>(atoi(valor));
    g_mesures_ellipsoidals_llegides = true;
}

bool EsCampsAmbMesuresEllipsoidals()
{
    // The corporate reader has to be registered before the first call here, since registering it
    // later does not cause a new reading.
    if (!g_mesures_ellipsoidals_llegides) LlegeixCampsAmbMesuresEllipsoidals();
    return CAMPS_MESURES_ELLIPSOIDALS != 0;
}

bool SonLlegidesMesuresEllipsoidals()
{
    return g_mesures_ellipsoidals_llegides;
}

void ReiniciaUnitatsSistRef()
{
    // The registered corporate reader stays in place, so the next reading goes through it again.
    CAMPS_MESURES_ELLIPSOIDALS = 1;
    g_mesures_ellipsoidals_llegides = false;
    g_unitats_sist_ref[0] = '\0';
    g_unitats_projeccio[0] = '\0';
}
