/*
 * Finds a projection by name and fills its parameter record in layers, each overriding the one
 * before. AssignaFuncionsProjeccio copies the set-up and printer from the registry entry and hands
 * out the operations that OmpleParametresProjeccio needs to build the parameter array. That
 * function writes the code defaults and lets the table rows replace them;
 * LlegeixValorsParametresProjeccio then applies a value set to the finished array. Text that
 * cannot be read leaves the value of the previous layer in place.
 */
#include "refsys/projection_registry.h"

#include "general/message_boxes.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/albers_equal_area_conic.h"
#include "refsys/azimuthal_equidistant.h"
#include "refsys/conic_equidistant.h"
#include "refsys/cylindrical_equal_area.h"
#include "refsys/cylindrical_equidistant.h"
#include "refsys/geostationary.h"
#include "refsys/goode_homolosine.h"
#include "refsys/lambert_azimuthal_equal_area.h"
#include "refsys/lambert_conformal_conic.h"
#include "refsys/lat_long.h"
#include "refsys/mercator.h"
#include "refsys/oblique_mercator.h"
#include "refsys/projection_formulas.h"
#include "refsys/projections_azimuthal.h"
#include "refsys/refsys_tables.h"
#include "refsys/sinusoidal.h"
#include "refsys/transverse_mercator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char NOM_PARPRJ[] = "parprj.dbf";
// Longest field text that is read; the buffers are declared one larger for the terminator.
const size_t MIDA_CAMP = 255;
} // namespace

// N_PROJECCIONS_REGISTRE fixes the size, so a new entry needs the count raised with it. A count
// above the number of entries would leave null pointers, which CercaProjeccioRegistre
// dereferences.
const ENTRADA_REGISTRE_PROJECCIO *const REGISTRE_PROJECCIONS[N_PROJECCIONS_REGISTRE] = {
    &PROJECCIO_LAT_LONG,
    &PROJECCIO_SINUSOIDAL,
    &PROJECCIO_AZIMUTAL_EQUIDISTANT,
    &PROJECCIO_LAMBERT_AZIMUTAL,
    &PROJECCIO_LAMBERT_CONICA,
    &PROJECCIO_UTM,
    &PROJECCIO_CILINDRICA_EQUIDISTANT,
    &PROJECCIO_CILINDRICA_EQUIVALENT,
    &PROJECCIO_GOODE,
    &PROJECCIO_MERCATOR,
    &PROJECCIO_TRANSVERSA_MERCATOR,
    &PROJECCIO_ALBERS,
    &PROJECCIO_MERCATOR_OBLIQUA,
    &PROJECCIO_GEOESTACIONARIA,
    &PROJECCIO_CONICA_EQUIDISTANT,
};

const ENTRADA_REGISTRE_PROJECCIO *CercaProjeccioRegistre(const char *nom)
{
    if (!nom) return nullptr;
    for (const ENTRADA_REGISTRE_PROJECCIO *e : REGISTRE_PROJECCIONS)
        if (ComparaInsensible(e->nom, nom) == 0) return e;
    return nullptr;
}

int AssignaFuncionsProjeccio(PROJECCIO_SR *prj, FUNCIO_N_PARAMETRES_PROJECCIO *dona_n,
                             FUNCIO_NOM_PARAMETRE_PROJECCIO *dona_nom)
{
    const ENTRADA_REGISTRE_PROJECCIO *e = CercaProjeccioRegistre(prj->ID_PRJ);
    // An entry without a set-up is refused like an unknown name, before anything in the record or
    // the outputs has changed.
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
    // UTM's zone and hemisphere have text forms of their own.
    if (ComparaInsensible(prj->ID_PRJ, "UTM") == 0)
    {
        // A result of 0 or more means that the parameter was handled there, well or badly; a
        // negative one lets it go on to be read as a plain number.
        int r = LlegeixValorParametreUTM(valor, text, parametre->ID_PARPRJ);
        if (r >= 0) return r;
    }
    double v;
    // Only a leading number is needed: "500000 m" gives 500000, while empty text or text that
    // starts with a word returns 1.
    if (sscanf(text, "%lf", &v) != 1) return 1;
    *valor = v;
    return 0;
}

void LlegeixFilesParametresProjeccio(PROJECCIO_SR *prj, const char *rel, bool valors_defecte)
{
    char nom[MIDA_CAMP + 1], text[MIDA_CAMP + 1];
    for (int32_t ocurrencia = 0;; ocurrencia++)
    {
        // Rows are taken by occurrence number until one has no ID_PARPRJ, so the number of rows
        // need not be known.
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
        // Every call overwrites the shared buffer text, so each field must be used or copied
        // before the next one is read.
        auto llegeix = [&](const char *camp, size_t mida)
        {
            return LlegeixCampSistRef(text, mida, camp, prj->ID_PRJ, ocurrencia, TAULA_SR_PARPRJ, nullptr,
                                      rel, CERCA_SR_MESTRE);
        };
        // Clears the mark set by OmpleParametresProjeccio; the marks still standing after the loop
        // are the parameters without a row.
        p->estat = 0;
        // The record owns this string and N_ISO19115 below. Freeing them first lets the function
        // run again over parameters that are already filled.
        free(p->DESCPARPRJ);
        p->DESCPARPRJ = llegeix("DESCPARPRJ", MIDA_CAMP) ? DonaDescripcioSTB(text, nullptr) : nullptr;
        // A blank or unreadable VALOR_DEF keeps the code default, and with valors_defecte false
        // the present values are not touched.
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
    // Set before the early returns, so that a projection without parameters or a failed allocation
    // leaves an empty list.
    prj->N_PARAMETRES = 0;
    prj->PARAMETRES = nullptr;
    if (n == 0) return 0;
    // The zeroed memory makes the owned strings null, which LlegeixFilesParametresProjeccio relies
    // on when it frees them.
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
        // The code default goes straight into the record, and must do so before the rows are read,
        // as they may replace it.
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
        // A parameter that is absent from the section keeps the default it already has.
        if (LlegeixCampSistRef(text, MIDA_CAMP, p.ID_PARPRJ, seccio, OCURRENCIA_SR_UNICA, TAULA_SR_VALPRJ,
                               nullptr, rel, CERCA_SR_MESTRE_USUARI))
            LlegeixValorParametreProjeccio(&p.valor, text, prj, &p);
    }
}
