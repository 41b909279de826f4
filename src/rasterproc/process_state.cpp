#include "rasterproc/process_state.h"

#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/strings.h"

#include <cstdlib>
#include <cstring>

namespace
{
const char SECCIO_ESTAT_PROCES[] = "ESTAT_PROCES";
char *FitxerEstatProces = nullptr;
uint8_t EstatProcesActiu = 1;
} // namespace

void FixaFitxerEstatProces(const char *fitxer)
{
    free(FitxerEstatProces);
    FitxerEstatProces = fitxer ? strdup(fitxer) : nullptr;
}

const char *DonaFitxerEstatProces()
{
    return FitxerEstatProces;
}

void FixaEstatProcesActiu(uint8_t actiu)
{
    EstatProcesActiu = actiu;
}

int EscriuEstatProces(const char *clau, const char *valor)
{
    if (!FitxerEstatProces || !EstatProcesActiu) return 0;
    EscriuCadenaINI(SECCIO_ESTAT_PROCES, clau, valor, FitxerEstatProces);
    // A note of progress for another process: a run does not fail for one that is lost.
    EscriuCadenaINI(nullptr, nullptr, nullptr, FitxerEstatProces);
    return 0;
}

int LlegeixEstatProces(const char *clau, char *buffer, size_t mida)
{
    if (mida == 0) return 1;
    buffer[0] = 0;
    if (FitxerEstatProces)
    {
        LlegeixCadenaINI(SECCIO_ESTAT_PROCES, clau, "", buffer, mida, FitxerEstatProces);
        // The next read looks at the file again: another process may have changed it.
        DesaEscripturesIOblidaFitxerINI(FitxerEstatProces);
    }
    return EsCadenaEnBlanc(buffer) ? 1 : 0;
}

int FinalitzaEstatProces()
{
    if (!FitxerEstatProces) return 0;
    EscriuEstatProces(CLAU_ESTAT_PROCES_ACABAT, "1");
    FixaFitxerEstatProces(nullptr);
    return 0;
}
