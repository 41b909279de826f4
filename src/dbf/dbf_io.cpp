#include "dbf/dbf_io.h"

#include "dbf/dbf_settings.h"
#include "general/charsets.h"

#include <array>
#include <cstring>
#include <sys/types.h>
#include <vector>

namespace
{
// The hooks take NUL-terminated texts: a value may hold NUL bytes, so each NUL-separated piece
// of a terminated copy is converted on its own.
void ConverteixPerTrossos(char *valor, size_t n, char *(*funcio)(char *, int), int pagina_codis)
{
    std::vector<char> copia(n + 1, '\0');
    memcpy(copia.data(), valor, n);
    for (size_t i = 0; i < n;)
    {
        size_t l = strlen(copia.data() + i);
        if (l) funcio(copia.data() + i, pagina_codis);
        i += l + 1;
    }
    memcpy(valor, copia.data(), n);
}

bool UsaFitxerMemoria(const BASE_DADES_XP *bd)
{
    return bd->ModeAcces == 1 && bd->FitxerMemoria;
}
} // namespace

int DonaPaginaCodisDriverDBF(uint8_t driver)
{
    return DonaPaginaCodisDBF(driver, DonaPaginaCodisDBFPerDefecte());
}

int DonaPaginaCodisBDXP(const BASE_DADES_XP *bd)
{
    return DonaPaginaCodisDriverDBF(bd->JocCaracters);
}

void ConverteixValorDBFAIntern(char *valor, size_t n, int pagina_codis)
{
    auto funcio = TaulaConversioJocCaracters[CONV_JC_DBF_A_INTERN_PAGINA].text_pagina;
    if (!valor || !n || !funcio) return;
    // The library's own hook needs no terminator: the fast road for every cell read.
    if (funcio == ConverteixOEMaANSISiCal)
    {
        if (pagina_codis == PAGINA_CODIS_OEM) ConverteixOEMaANSIN(valor, static_cast<uint32_t>(n));
        return;
    }
    ConverteixPerTrossos(valor, n, funcio, pagina_codis);
}

void ConverteixValorInternADBF(char *valor, size_t n, int pagina_codis)
{
    auto funcio = TaulaConversioJocCaracters[CONV_JC_INTERN_A_DBF_PAGINA].text_pagina;
    if (!valor || !n || !funcio) return;
    if (funcio == ConverteixANSIaOEMSiCal)
    {
        if (pagina_codis == PAGINA_CODIS_OEM) ConverteixTextANSIaOEMN(valor, static_cast<uint32_t>(n));
        return;
    }
    ConverteixPerTrossos(valor, n, funcio, pagina_codis);
}

bool EsFitxerBDXPObert(const BASE_DADES_XP *bd)
{
    return bd && (bd->pf || bd->FitxerMemoria);
}

bool PosicionaStream(FILE *f, uint64_t posicio)
{
    if (!f || posicio > static_cast<uint64_t>(INT64_MAX)) return false;
    return fseeko(f, static_cast<off_t>(posicio), SEEK_SET) == 0;
}

bool DonaMidaStream(FILE *f, uint64_t *mida)
{
    if (!f) return false;
    off_t actual = ftello(f);
    if (actual < 0 || fseeko(f, 0, SEEK_END) != 0) return false;
    off_t final = ftello(f);
    if (fseeko(f, actual, SEEK_SET) != 0 || final < 0) return false;
    *mida = static_cast<uint64_t>(final);
    return true;
}

bool PosicionaFitxerBDXP(BASE_DADES_XP *bd, uint64_t posicio)
{
    if (UsaFitxerMemoria(bd))
        return posicio <= UINT32_MAX &&
               PosicionaFitxerMemoria(bd->FitxerMemoria, static_cast<int64_t>(posicio), 0) == 0;
    return PosicionaStream(bd->pf, posicio);
}

bool LlegeixFitxerBDXP(BASE_DADES_XP *bd, void *buffer, size_t n)
{
    if (n == 0) return true;
    if (UsaFitxerMemoria(bd)) return LlegeixFitxerMemoria(buffer, n, 1, bd->FitxerMemoria) == 1;
    return bd->pf && fread(buffer, n, 1, bd->pf) == 1;
}

bool EscriuFitxerBDXP(BASE_DADES_XP *bd, const void *dades, size_t n)
{
    if (n == 0) return true;
    if (UsaFitxerMemoria(bd)) return EscriuFitxerMemoria(dades, n, 1, bd->FitxerMemoria) == 1;
    return bd->pf && fwrite(dades, n, 1, bd->pf) == 1;
}

bool EscriuBlancsFitxerBDXP(BASE_DADES_XP *bd, uint64_t n)
{
    static const std::array<char, 4096> bloc = []
    {
        std::array<char, 4096> a;
        a.fill(' ');
        return a;
    }();
    while (n > 0)
    {
        size_t tros = n < bloc.size() ? static_cast<size_t>(n) : bloc.size();
        if (!EscriuFitxerBDXP(bd, bloc.data(), tros)) return false;
        n -= tros;
    }
    return true;
}

bool DonaPosicioFitxerBDXP(BASE_DADES_XP *bd, uint64_t *posicio)
{
    if (UsaFitxerMemoria(bd))
    {
        *posicio = static_cast<uint64_t>(bd->FitxerMemoria->posicio - bd->FitxerMemoria->dades);
        return true;
    }
    if (!bd->pf) return false;
    off_t p = ftello(bd->pf);
    if (p < 0) return false;
    *posicio = static_cast<uint64_t>(p);
    return true;
}

bool DonaMidaFitxerBDXP(BASE_DADES_XP *bd, uint64_t *mida)
{
    if (UsaFitxerMemoria(bd))
    {
        *mida = bd->FitxerMemoria->longitud;
        return true;
    }
    return DonaMidaStream(bd->pf, mida);
}
