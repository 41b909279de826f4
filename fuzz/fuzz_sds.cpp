// ".sds" SDE connection files as a user hands them over: the check, the whole read (with a
// legacy stored password), the layer list, and the file written again from the record and read
// back. Besides the sanitizers: every text of the record ends inside its buffer, a stored
// password never outgrows its field, the rewritten file holds no password and reads back as the
// record that wrote it.
#include "fuzz_support.h"

#include "general/ini_cache.h"
#include "sde/sde_connection_file.h"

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
    const std::string carpeta = kxfuzz::CarpetaNeta("sds");
    const std::string cami = carpeta + "/connexio.sds";
    if (!kxfuzz::EscriuFitxer(cami, dades, mida)) return 0;

    CONNEXIO_SDE c{};
    snprintf(c.NomFitxerSDS, sizeof c.NomFitxerSDS, "%s", kxfuzz::Windows(cami).c_str());
    const int valid = LlegeixFitxerSDS(&c, true);
    KX_FUZZ_COMPROVA(LlegeixFitxerSDS(&c, false) == valid);
    KX_FUZZ_COMPROVA(Acabat(c.Servidor) && Acabat(c.Instancia) && Acabat(c.Usuari) && Acabat(c.Database));
    KX_FUZZ_COMPROVA(Acabat(c.Contrasenya));
    KX_FUZZ_COMPROVA(c.DesarContrasenya <= 1);
    if (LlegeixCapesFitxerSDS(&c) == 0)
        for (int32_t i = 0; i < c.NCapes; i++)
        {
            KX_FUZZ_COMPROVA(c.Capes[i].NomCapa && memchr(c.Capes[i].NomCapa, '\0', MIDA_NOM_CAPA_LLISTA_SDE));
            KX_FUZZ_COMPROVA(c.Capes[i].Tipus <= 4);
        }
    if (!valid)
    {
        AlliberaLlistaCapesSDE(&c);
        return 0;
    }

    const std::string copia = carpeta + "/copia.sds";
    const std::string nom_copia = kxfuzz::Windows(copia);
    if (DesaFitxerSDS(nom_copia.c_str(), &c, false) == 1)
    {
        const std::string escrit = kxfuzz::LlegeixFitxer(copia);
        KX_FUZZ_COMPROVA(escrit.find("\nContrasenya=") == std::string::npos);
        CONNEXIO_SDE l{};
        snprintf(l.NomFitxerSDS, sizeof l.NomFitxerSDS, "%s", nom_copia.c_str());
        KX_FUZZ_COMPROVA(LlegeixFitxerSDS(&l, false) == 1);
        // Texts read back trimmed, as they were read the first time.
        KX_FUZZ_COMPROVA(ComparaConnexioSDE(&l, &c) == 0);
        KX_FUZZ_COMPROVA(l.Contrasenya[0] == 0 && l.DesarContrasenya == 0);
        KX_FUZZ_COMPROVA(LlegeixCapesFitxerSDS(&l) == 0 && l.NCapes == c.NCapes);
        AlliberaLlistaCapesSDE(&l);
    }
    EsborraSecret(c.Contrasenya, sizeof c.Contrasenya);
    AlliberaLlistaCapesSDE(&c);
    return 0;
}
