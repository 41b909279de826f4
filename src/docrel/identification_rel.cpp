#include "docrel/identification_rel.h"

#include "docrel/responsible_parties.h"
#include "docrel/second_level_keys.h"
#include "docrel/sibling_bands.h"
#include "general/dates.h"
#include "general/file_dates.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>

namespace
{
const char *const SECCIO_OVERVIEW = "OVERVIEW";
const char *const CLAU_DATA_CREACIO = "CreationDate";
const uint8_t ORIGEN_BD_DOCUMENTAL_RESPONSABLE = 1;
const uint8_t ROL_AUTOR = 4;
} // namespace

uint32_t LlegeixDataCreacio(const char *rel, METADADES_CAPA *md)
{
    INTERVAL_DATES *data = &md->DescripcioGeneral.CreationDate;
    InicialitzaIntervalDates(data);
    char valor[512];
    LlegeixCadenaINI(SECCIO_OVERVIEW, CLAU_DATA_CREACIO, VALOR_CLAU_ABSENT_INI, valor, sizeof valor, rel);
    if (strcmp(valor, VALOR_CLAU_ABSENT_INI) == 0 || EsCadenaEnBlanc(valor)) return 0;
    size_t n = 0;
    const uint8_t sense_hora_solar = 0; // a solar time is a wrong value here
    if (!LlegeixLlistaIntervalsDates(&n, 1, data, valor, SECCIO_OVERVIEW, CLAU_DATA_CREACIO, rel,
                                     &sense_hora_solar, true) ||
        n == 0)
    {
        InicialitzaIntervalDates(data);
        return NIVELL2_VALOR_ERRONI;
    }
    return 0;
}

int DesaDataCreacio(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    INTERVAL_DATES *data = &md->DescripcioGeneral.CreationDate;
    if (!(flags & NIVELL2_SENSE_CANVIS))
    {
        InicialitzaIntervalDates(data);
        char cami[MIDA_CAMI];
        CopiaCadenaLimitada(cami, rel, sizeof cami);
        char(*fitxers)[MIDA_CAMI] = nullptr;
        uint32_t n = 0;
        CercaFitxersBandesImatge(cami, nullptr, &fitxers, &n, 0);
        if (fitxers && n) CalculaIntervalDatesFitxers(data, n, fitxers, true);
        free(fitxers);
    }
    if (data->inici.any == 0 && data->fi.any == 0)
    {
        if (!ExisteixClauINI(SECCIO_OVERVIEW, CLAU_DATA_CREACIO, rel)) return 0;
        return EscriuClauNivell2(rel, SECCIO_OVERVIEW, CLAU_DATA_CREACIO, nullptr) ? 1 : 0;
    }
    char *text = nullptr;
    if (EscriuLlistaIntervalsDates(&text, 1, data, false)) return 1;
    const bool buit = EsCadenaEnBlanc(text);
    uint32_t r = 0;
    if (!buit || ExisteixClauINI(SECCIO_OVERVIEW, CLAU_DATA_CREACIO, rel))
        r = EscriuClauNivell2(rel, SECCIO_OVERVIEW, CLAU_DATA_CREACIO, buit ? nullptr : text);
    free(text);
    return r ? 1 : 0;
}

uint32_t ComptaOrganismesADesar(const METADADES_CAPA *md)
{
    uint32_t n = 0;
    bool autor_documental = false;
    const DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    for (uint32_t i = 0; dg.Organismes && i < dg.nOrganismes; i++)
    {
        const RESPONSABLE &r = dg.Organismes[i];
        if (r.heretat) continue;
        if (r.rol == ROL_AUTOR && r.origen == ORIGEN_BD_DOCUMENTAL_RESPONSABLE)
        {
            if (autor_documental) continue;
            autor_documental = true;
        }
        n++;
    }
    return n;
}
