#include "dbf/dbf_call_table.h"

#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "general/memory_file.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdio>

uint32_t ModeAccesConfiguratBDXP()
{
    return DonaGestioMemoriaTaules() == 1 ? 1 : 0;
}

void PreparaModesCridaBDXP(BASE_DADES_XP *bd, const char *mode_lectura)
{
    CopiaCadenaLimitada(bd->ModeLectura, mode_lectura, sizeof bd->ModeLectura);
    bd->ModeAcces = ModeAccesConfiguratBDXP();
}

int ObreFitxerBDXPPerCrida(BASE_DADES_XP *bd, const char *mode_lectura, uint8_t interactiu)
{
    PreparaModesCridaBDXP(bd, mode_lectura);
    return ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, interactiu);
}

bool TancaFitxersPropisBDXP(BASE_DADES_XP *bd)
{
    bool ok = true;
    if (bd->FitxerMemoria)
    {
        if (TancaFitxerMemoria(bd->FitxerMemoria) != 0) ok = false;
        bd->FitxerMemoria = nullptr;
    }
    if (bd->pf)
    {
        OblidaLecturaStreamBDXP(bd);
        if (fclose(bd->pf) != 0) ok = false;
        bd->pf = nullptr;
    }
    return ok;
}

bool TancaActualitzacioBDXP(BASE_DADES_XP *bd)
{
    bool ok = true;
    // The stream is closed, and a failure there reported, by TancaFitxerBDXP.
    if (bd->ModeAcces == 1 && bd->FitxerMemoria)
    {
        ok = TancaFitxerMemoria(bd->FitxerMemoria) == 0;
        bd->FitxerMemoria = nullptr;
    }
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    if (!ok) MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    return ok;
}
