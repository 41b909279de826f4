/*
 * Opens a table's data file in the modes a call asks for and closes it again, whether it is
 * reached through a memory file or a stream. The modes are stored in the descriptor before
 * opening; the closing functions follow its handles.
 */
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

// Overwrites both modes without saving the old ones, so a caller that needs them must keep them.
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
    // One failed close does not skip the other; either failure makes the result false.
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
    if (bd->ModeAcces == 1 && bd->FitxerMemoria)
    {
        ok = TancaFitxerMemoria(bd->FitxerMemoria) == 0;
        // Cleared even after a failed close, so the TancaFitxerBDXP below cannot close it twice.
        bd->FitxerMemoria = nullptr;
    }
    if (!ok)
    {
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return false;
    }
    // What the stream still held of the update is lost with a close that fails.
    return TancaTaulaEscritaBDXP(bd) == 1;
}
