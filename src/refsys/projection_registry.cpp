#include "refsys/projection_registry.h"

#include "general/message_boxes.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/projection_formulas.h"
#include "refsys/projections_azimuthal.h"
#include "refsys/projections_conic.h"
#include "refsys/projections_cylindrical.h"
#include "refsys/projections_geostationary.h"
#include "refsys/projections_oblique_mercator.h"
#include "refsys/projections_pseudocylindrical.h"
#include "refsys/refsys_tables.h"
#include "refsys/transverse_mercator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char NOM_PARPRJ[] = "parprj.dbf";
const size_t MIDA_CAMP = 255;

// Parameters of each projection, by position, with their code defaults.
const PARAMETRE_REGISTRE_PROJECCIO PAR_SINUSOIDAL[] = {{"lambda_0", 0}};
const PARAMETRE_REGISTRE_PROJECCIO PAR_AZIMUTAL[] = {
    {"lambda_0", 0}, {"fi_1", 90}, {"fals_est", 0}, {"fals_nord", 0}};
const PARAMETRE_REGISTRE_PROJECCIO PAR_CONICA_33_45[] = {{"lambda_0", 0}, {"fi_0", 0},     {"fi_1", 33},
                                                         {"fi_2", 45},    {"fals_est", 0}, {"fals_nord", 0}};
const PARAMETRE_REGISTRE_PROJECCIO PAR_UTM[] = {{"c_tissot", 0.9996}, {"zone", 31}, {"hemisphere", 0}};
const PARAMETRE_REGISTRE_PROJECCIO PAR_CILINDRICA_EQUIDISTANT[] = {{"lambda_0", 0}, {"fi_1", 90}};
const PARAMETRE_REGISTRE_PROJECCIO PAR_CILINDRICA[] = {
    {"lambda_0", 0}, {"fi_1", 0}, {"fals_est", 0}, {"fals_nord", 0}};
const PARAMETRE_REGISTRE_PROJECCIO PAR_GOODE[] = {{"interrup", 1}};
const PARAMETRE_REGISTRE_PROJECCIO PAR_TM[] = {
    {"lambda_0", 0}, {"fi_0", 0}, {"c_tissot", 1}, {"fals_est", 0}, {"fals_nord", 0}};
const PARAMETRE_REGISTRE_PROJECCIO PAR_ALBERS[] = {{"lambda_0", 0}, {"fi_0", 0},     {"fi_1", 0},
                                                   {"fi_2", 0},     {"fals_est", 0}, {"fals_nord", 0}};
const PARAMETRE_REGISTRE_PROJECCIO PAR_OBLIQUA[] = {{"fi_0", 0}, {"lambda_c", 0}, {"azimuth_c", 0},
                                                    {"k_0", 0},  {"fals_est", 0}, {"fals_nord", 0}};
const PARAMETRE_REGISTRE_PROJECCIO PAR_GEOESTACIONARIA[] = {{"lambda_0", 0}};

template <const PARAMETRE_REGISTRE_PROJECCIO *P, uint32_t N> uint32_t DonaNParametres()
{
    return N;
}

template <const PARAMETRE_REGISTRE_PROJECCIO *P, uint32_t N>
const char *DonaNomParametre(double *defecte, uint32_t i)
{
    if (i >= N) return nullptr;
    *defecte = P[i].defecte;
    return P[i].nom;
}

uint32_t DonaNParametresSense()
{
    return 0;
}

const char *DonaNomParametreSense(double *, uint32_t)
{
    return nullptr;
}

#define KX_PARAMETRES_PRJ(P)                                                                                 \
    DonaNParametres<P, sizeof P / sizeof P[0]>, DonaNomParametre<P, sizeof P / sizeof P[0]>

bool EsUTM(const PROJECCIO_SR *prj, const PARAMETRE_PROJECCIO *parametre, const char *nom)
{
    return ComparaInsensible(prj->ID_PRJ, "UTM") == 0 && ComparaInsensible(parametre->ID_PARPRJ, nom) == 0;
}
} // namespace

const ENTRADA_REGISTRE_PROJECCIO REGISTRE_PROJECCIONS[N_PROJECCIONS_REGISTRE] = {
    {"lat/long", DonaNParametresSense, DonaNomParametreSense, PreparaLatLong, EscriuParametresLatLong},
    {"Sinusoidal", KX_PARAMETRES_PRJ(PAR_SINUSOIDAL), PreparaSinusoidal, EscriuParametresSinusoidal},
    {"Azimuthal_Equidistant", KX_PARAMETRES_PRJ(PAR_AZIMUTAL), PreparaAzimutalEquidistant,
     EscriuParametresAzimutal},
    {"Lambert_Azimuthal_Equal_Area", KX_PARAMETRES_PRJ(PAR_AZIMUTAL), PreparaLambertAzimutal,
     EscriuParametresAzimutal},
    {"Lambert_Conformal_Conic", KX_PARAMETRES_PRJ(PAR_CONICA_33_45), PreparaLambertConica,
     EscriuParametresLambertConica},
    {"UTM", KX_PARAMETRES_PRJ(PAR_UTM), PreparaUTM, EscriuParametresUTM},
    {"Cylindrical_Equidistant", KX_PARAMETRES_PRJ(PAR_CILINDRICA_EQUIDISTANT), PreparaCilindricaEquidistant,
     EscriuParametresCilindricaEquidistant},
    {"Cylindrical_Equal_Area", KX_PARAMETRES_PRJ(PAR_CILINDRICA), PreparaCilindricaEquivalent,
     EscriuParametresCilindricaEquivalent},
    {"Goode_Homolosine", KX_PARAMETRES_PRJ(PAR_GOODE), PreparaGoode, EscriuParametresGoode},
    {"Mercator", KX_PARAMETRES_PRJ(PAR_CILINDRICA), PreparaMercator, EscriuParametresMercator},
    {"Transverse_Mercator", KX_PARAMETRES_PRJ(PAR_TM), PreparaTransversaMercator,
     EscriuParametresTransversaMercator},
    {"Albers_Equal_Area_Conic", KX_PARAMETRES_PRJ(PAR_ALBERS), PreparaAlbers, EscriuParametresAlbers},
    {"Oblique_Mercator", KX_PARAMETRES_PRJ(PAR_OBLIQUA), PreparaMercatorObliqua,
     EscriuParametresMercatorObliqua},
    {"Geostationary", KX_PARAMETRES_PRJ(PAR_GEOESTACIONARIA), PreparaGeoestacionaria,
     EscriuParametresGeoestacionaria},
    {"Conic_Equidistant", KX_PARAMETRES_PRJ(PAR_CONICA_33_45), PreparaConicaEquidistant,
     EscriuParametresConicaEquidistant},
};

const ENTRADA_REGISTRE_PROJECCIO *CercaProjeccioRegistre(const char *nom)
{
    if (!nom) return nullptr;
    for (const ENTRADA_REGISTRE_PROJECCIO &e : REGISTRE_PROJECCIONS)
        if (ComparaInsensible(e.nom, nom) == 0) return &e;
    return nullptr;
}

int AssignaFuncionsProjeccio(PROJECCIO_SR *prj, FUNCIO_N_PARAMETRES_PROJECCIO *dona_n,
                             FUNCIO_NOM_PARAMETRE_PROJECCIO *dona_nom)
{
    const ENTRADA_REGISTRE_PROJECCIO *e = CercaProjeccioRegistre(prj->ID_PRJ);
    if (!e || !e->PreparaProjeccio) return 1;
    prj->PreparaProjeccio = e->PreparaProjeccio;
    prj->EscriuParametresProjeccio = e->EscriuParametresProjeccio;
    if (dona_n) *dona_n = e->DonaNParametresProjeccio;
    if (dona_nom) *dona_nom = e->DonaNomParametreProjeccio;
    return 0;
}

int LlegeixValorParametreProjeccio(double *valor, const char *text, const PROJECCIO_SR *prj,
                                   const PARAMETRE_PROJECCIO *parametre)
{
    if (EsUTM(prj, parametre, "hemisphere"))
    {
        if (ComparaInsensible(text, "N") == 0)
            *valor = 0.0;
        else if (ComparaInsensible(text, "S") == 0)
            *valor = 1.0;
        else if (ComparaInsensible(text, "auto") == 0)
            *valor = -HUGE_VAL;
        else
        {
            MostraErrorMissatge(msg_general::Parametre_s_incorrecte, "hemisphere");
            return 1;
        }
        return 0;
    }
    if (EsUTM(prj, parametre, "zone"))
    {
        double v;
        if (ComparaInsensible(text, "auto") == 0)
            *valor = -HUGE_VAL;
        else if (sscanf(text, "%lf", &v) == 1 && v > 0.0 && v <= 60.0)
            *valor = v;
        else
        {
            MostraErrorMissatge(msg_general::Parametre_s_incorrecte, "zone");
            return 1;
        }
        return 0;
    }
    double v;
    if (sscanf(text, "%lf", &v) != 1) return 1;
    *valor = v;
    return 0;
}

void LlegeixFilesParametresProjeccio(PROJECCIO_SR *prj, const char *rel, bool valors_defecte)
{
    char nom[MIDA_CAMP + 1], text[MIDA_CAMP + 1];
    for (int32_t ocurrencia = 0;; ocurrencia++)
    {
        if (!LlegeixCampSistRef(nom, MIDA_CAMP, "ID_PARPRJ", prj->ID_PRJ, ocurrencia, TAULA_SR_PARPRJ,
                                nullptr, rel, CERCA_SR_MESTRE))
            break;
        PARAMETRE_PROJECCIO *p = nullptr;
        for (uint32_t i = 0; i < prj->N_PARAMETRES && !p; i++)
            if (strcmp(prj->PARAMETRES[i].ID_PARPRJ, nom) == 0) p = &prj->PARAMETRES[i];
        if (!p)
        {
            MostraErrorTaulaSistRef(msg_general::Parametre_s_taula_s_no_projeccio, nom, NOM_PARPRJ);
            continue;
        }
        auto llegeix = [&](const char *camp, size_t mida)
        {
            return LlegeixCampSistRef(text, mida, camp, prj->ID_PRJ, ocurrencia, TAULA_SR_PARPRJ, nullptr,
                                      rel, CERCA_SR_MESTRE);
        };
        p->estat = 0;
        free(p->DESCPARPRJ);
        p->DESCPARPRJ = llegeix("DESCPARPRJ", MIDA_CAMP) ? DonaDescripcioSTB(text, nullptr) : nullptr;
        if (valors_defecte && llegeix("VALOR_DEF", MIDA_CAMP) && !EsCadenaEnBlanc(text))
            LlegeixValorParametreProjeccio(&p->valor, text, prj, p);
        if (llegeix("UNITATS", sizeof p->UNITATS - 1))
            CopiaCadenaLimitada(p->UNITATS, text, sizeof p->UNITATS);
        free(p->N_ISO19115);
        p->N_ISO19115 = llegeix("N_ISO19115", MIDA_CAMP) ? strdup(text) : nullptr;
    }
    for (uint32_t i = 0; i < prj->N_PARAMETRES; i++)
        if (prj->PARAMETRES[i].estat == PARAMETRE_SENSE_FILA_PARPRJ)
            MostraErrorTaulaSistRef(msg_general::s_no_trobat_taula_s, prj->PARAMETRES[i].ID_PARPRJ,
                                    NOM_PARPRJ);
}

int OmpleParametresProjeccio(PROJECCIO_SR *prj, FUNCIO_N_PARAMETRES_PROJECCIO dona_n,
                             FUNCIO_NOM_PARAMETRE_PROJECCIO dona_nom, const char *rel)
{
    uint32_t n = dona_n();
    prj->N_PARAMETRES = 0;
    prj->PARAMETRES = nullptr;
    if (n == 0) return 0;
    prj->PARAMETRES = static_cast<PARAMETRE_PROJECCIO *>(calloc(n, sizeof(PARAMETRE_PROJECCIO)));
    if (!prj->PARAMETRES)
    {
        MostraSenseMemoria();
        return 1;
    }
    prj->N_PARAMETRES = n;
    ObreTaulaSistRef(TAULA_SR_PARPRJ);
    for (uint32_t i = 0; i < n; i++)
    {
        PARAMETRE_PROJECCIO &p = prj->PARAMETRES[i];
        const char *nom = dona_nom(&p.valor, i);
        CopiaCadenaLimitada(p.ID_PARPRJ, nom ? nom : "", sizeof p.ID_PARPRJ);
        p.estat = PARAMETRE_SENSE_FILA_PARPRJ;
    }
    LlegeixFilesParametresProjeccio(prj, rel, true);
    return 0;
}

void LlegeixValorsParametresProjeccio(PROJECCIO_SR *prj, const char *seccio, const char *rel)
{
    char text[MIDA_CAMP + 1];
    for (uint32_t i = 0; i < prj->N_PARAMETRES; i++)
    {
        PARAMETRE_PROJECCIO &p = prj->PARAMETRES[i];
        if (LlegeixCampSistRef(text, MIDA_CAMP, p.ID_PARPRJ, seccio, OCURRENCIA_SR_UNICA, TAULA_SR_VALPRJ,
                               nullptr, rel, CERCA_SR_MESTRE_USUARI))
            LlegeixValorParametreProjeccio(&p.valor, text, prj, &p);
    }
}
