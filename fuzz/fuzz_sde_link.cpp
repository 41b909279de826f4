// Link ".rel" files of SDE layers as a user hands them over, beside a valid connection file: the
// link read into a descriptor and checked. Besides the sanitizers: every text of the descriptor
// ends inside its buffer, the raster id read is a number, the link's extent holds finite values
// only, and a link the check calls valid reads.
#include "fuzz_support.h"

#include "general/ini_cache.h"
#include "rel/layer_descriptor_sde.h"
#include "sde/sde_layer_link.h"
#include "sde/sde_raster_records.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
template <size_t N> bool Acabat(const char (&text)[N])
{
    return memchr(text, '\0', N) != nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    ReiniciaCacheINI();
    const std::string carpeta = kxfuzz::CarpetaNeta("sde_link");
    const std::string rel = carpeta + "/enllac.rel";
    if (!kxfuzz::EscriuFitxer(carpeta + "/con.sds",
                              std::string("[SDE]\r\nServidor=s\r\nInstancia=5151\r\nUsuari=u\r\n")) ||
        !kxfuzz::EscriuFitxer(rel, dades, mida))
        return 0;

    CAPA_SDE capa;
    InicialitzaCapaSDE(&capa);
    snprintf(capa.NomFitxer, sizeof capa.NomFitxer, "%s", kxfuzz::Windows(rel).c_str());
    const int llegit = LlegeixRelCapaSDE(&capa);
    KX_FUZZ_COMPROVA(Acabat(capa.Taula) && Acabat(capa.AssociatRel) && Acabat(capa.Connexio.NomFitxerSDS));
    KX_FUZZ_COMPROVA(Acabat(capa.Connexio.Servidor) && Acabat(capa.Connexio.Usuari));
    if (llegit == 1)
    {
        for (double v : {capa.AmbitRel.MinX, capa.AmbitRel.MaxX, capa.AmbitRel.MinY, capa.AmbitRel.MaxY})
            KX_FUZZ_COMPROVA(std::isfinite(v));
        if (capa.TipusCapa == 1)
            KX_FUZZ_COMPROVA(capa.InfoColumnaRaster && capa.InfoColumnaRaster->Raster.IdRaster >= 0);
    }
    const int comprovat = ComprovaRelCapaSDE(capa.NomFitxer);
    KX_FUZZ_COMPROVA(comprovat >= 0 && comprovat <= 2);
    if (comprovat == 0) KX_FUZZ_COMPROVA(llegit == 1);
    TancaCapaSDE(&capa);
    return 0;
}
