#include "kxz/merge.h"

#include "kxz/binary_io.h"
#include "kxz/directory.h"
#include "kxz/engine.h"
#include "kxz/files_kxz.h"
#include "kxz/messages_kxz.h"

#include "general/file_operations.h"
#include "general/folders.h"
#include "general/file_system.h"
#include "general/sorting.h"

#include <cstdlib>
#include <cstring>

using namespace kxz;

namespace
{
const uint32_t kEntradesInicials = 25;
const uint32_t kEntradesMarge = 15;

bool JaHiEs(const DIRECTORI_KXZ *d, const char *nom)
{
    for (uint32_t i = 0; i < d->nEntrades; ++i)
        if (d->Entrada[i].NomDesat && nom && ComparaInsensible(d->Entrada[i].NomDesat, nom) == 0) return true;
    return false;
}

bool Reserva(DIRECTORI_KXZ *d, uint32_t necessaries)
{
    if (necessaries <= d->nEntradesReservades) return true;
    const uint32_t nou = necessaries + kEntradesMarge;
    void *p = realloc(d->Entrada, nou * sizeof(ENTRADA_DIRECTORI_KXZ));
    if (!p) return false;
    d->Entrada = static_cast<ENTRADA_DIRECTORI_KXZ *>(p);
    memset(d->Entrada + d->nEntradesReservades, 0, (nou - d->nEntradesReservades) * sizeof(ENTRADA_DIRECTORI_KXZ));
    d->nEntradesReservades = nou;
    return true;
}

// Copies the members of one input; false when the merge must stop (after a message).
bool CopiaEntrades(DIRECTORI_KXZ *d, const DIRECTORI_KXZ *entrada, FILE *f_entrada, FILE *f_sortida)
{
    for (uint32_t i = 0; i < entrada->nEntrades; ++i)
    {
        const ENTRADA_DIRECTORI_KXZ &e = entrada->Entrada[i];
        if (JaHiEs(d, e.NomDesat)) continue;
        ENTRADA_DIRECTORI_KXZ &copia = d->Entrada[d->nEntrades];
        if (CopiaEntradaKXZ(&copia, &e) != 0) return false;
        d->nEntrades++;
        if (!Posiciona(f_entrada, e.OffsetDades))
        {
            MostraErrorKXZText(20, e.NomDesat);
            return false;
        }
        const int64_t p = Posicio(f_sortida);
        if (p < 0 || static_cast<uint64_t>(p) + e.MidaComprimida > OFFSET_NUL_KXZ)
        {
            MostraErrorKXZ(90);
            return false;
        }
        copia.OffsetDades = static_cast<uint32_t>(p);
        int64_t n = CopiaMembreAmbCRC(f_entrada, f_sortida, e.MidaComprimida, nullptr, nullptr);
        // Nothing copied, or a member cut short, would leave the output broken.
        if (n <= 0 || static_cast<uint64_t>(n) != e.MidaComprimida)
        {
            if (!g_MotorKXZ.error_escriptura) MostraErrorKXZText(20, e.NomDesat);
            return false;
        }
    }
    return true;
}
} // namespace

int FusionaPaquetsKXZ(const char *sortida, const char *const *entrades, uint32_t n_entrades)
{
    DIRECTORI_KXZ *d = static_cast<DIRECTORI_KXZ *>(calloc(1, sizeof(DIRECTORI_KXZ)));
    if (d) d->Entrada = static_cast<ENTRADA_DIRECTORI_KXZ *>(calloc(kEntradesInicials, sizeof(ENTRADA_DIRECTORI_KXZ)));
    if (!d || !d->Entrada)
    {
        free(d);
        MostraErrorKXZ(264);
        return 1;
    }
    d->VersioMajor = 4;
    d->VersioMinor = 0;
    d->nEntradesReservades = kEntradesInicials;
    IniciaCompressor();
    char *provisional = NomProvisionalKXZ(sortida);
    FILE *f = provisional ? ObreFitxer(provisional, "wb") : nullptr;
    auto Falla = [&]() {
        if (f) fclose(f);
        if (provisional) EsborraFitxer(provisional);
        free(provisional);
        AlliberaDirectoriKXZ(d);
        FinalitzaCompressor();
        return 1;
    };
    if (!f)
    {
        MostraErrorKXZText(51, sortida);
        return Falla();
    }
    if (!Posiciona(f, MIDA_CAPCALERA_KXZ_4))
    {
        MostraErrorKXZText(40, sortida);
        return Falla();
    }
    for (uint32_t k = 0; k < n_entrades; ++k)
    {
        FILE *g = ObreFitxer(entrades[k], "rb");
        if (!g)
        {
            MostraErrorKXZText(3, entrades[k]);
            continue;
        }
        DIRECTORI_KXZ *entrada = LlegeixDirectoriKXZ(g);
        if (!entrada)
        {
            fclose(g);
            continue;
        }
        d->Reservat |= entrada->Reservat;
        bool ok = Reserva(d, d->nEntrades + entrada->nEntrades);
        if (!ok) MostraErrorKXZ(264);
        ok = ok && CopiaEntrades(d, entrada, g, f);
        fclose(g);
        AlliberaDirectoriKXZ(entrada);
        if (!ok) return Falla();
    }
    if (EscriuCapcaleraIDirectoriKXZ(f, d) != 0) return Falla();
    const bool tancat = fclose(f) == 0;
    f = nullptr;
    if (!tancat)
    {
        MostraErrorKXZText(40, sortida);
        return Falla();
    }
    if (!SubstitueixFitxerKXZ(provisional, sortida))
    {
        MostraErrorKXZText(51, sortida);
        return Falla();
    }
    free(provisional);
    AlliberaDirectoriKXZ(d);
    FinalitzaCompressor();
    return 0;
}
