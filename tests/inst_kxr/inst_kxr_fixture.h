// In-process tests of the setup program: the real message tables of data/ (the program's own and
// the general ones, in English) with the recorder of boxes and dialogs
// (helpers/message_fixture.h), a private folder that is drive C: and holds the temporary folder
// (helpers/drives.h), and packages made here and recorded as the program's
// embedded package.
#pragma once

#include "inst_kxr_support.h"

#include "helpers/drives.h"
#include "helpers/message_fixture.h"

#include "inst_kxr/installation.h"
#include "inst_kxr/main_window.h"
#include "inst_kxr/splash.h"
#include "inst_kxr/startup.h"

#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "kxz/kxz.h"
#include "win32/dialogs.h"
#include "win32/registry.h"
#include "win32/ui.h"

#include <cstring>
#include <functional>
#include <utility>

namespace insttest
{
class InstKxrTest : public ::testing::Test
{
  protected:
    fs::path dir;
    Bytes imatge; // the embedded package recorded for the test; it must outlive its use
    kxsuport::UnitatsProva unitats;

    void SetUp() override
    {
        dir = CarpetaPrivada();
        unitats.Unitat('C', dir / "c");
        unitats.Registre(dir / "registry.reg");
        unitats.TemporalSistema(dir / "tmp");
        unsetenv("KX_WINDOWS_VERSION");
        unsetenv(ENTORN_DESA_FINESTRA);
        Reinicia();
        kxsuport::IniciaMissatgesProva("inst_kxr.exe", 0);
    }

    void TearDown() override
    {
        FinalitzaStb();
        Reinicia();
        KxGravadoraBuida();
        unitats.Treu({"KX_WINDOWS_VERSION", ENTORN_DESA_FINESTRA});
        if (!HasFailure()) fs::remove_all(dir);
    }

    static void Reinicia()
    {
        KxReiniciaFinestres();
        KxReiniciaDialegs();
        KxReiniciaRegistre();
        KxReiniciaUnitats();
        ReiniciaFinestraInstalador();
        ReiniciaInstalacio();
        ReiniciaEstatInstalador();
        ReiniciaEstatKXZ();
        ReiniciaMissatges();
        ReiniciaCaixesMissatge();
        ReiniciaEstatBiblioteca();
    }

    // The temporary folder that the program uses (POSIX path).
    fs::path Temporal() const { return dir / "tmp" / ("keraxon-" + std::to_string(getuid())); }

    // Packs the files (stored name, contents) and records the package as the embedded one;
    // `altera`, when given, changes the package file before its image is made.
    void PreparaPaquet(const std::vector<std::pair<std::string, std::string>> &membres,
                       const std::function<void(const fs::path &)> &altera = {})
    {
        DIRECTORI_KXZ *d = static_cast<DIRECTORI_KXZ *>(calloc(1, sizeof(DIRECTORI_KXZ)));
        ASSERT_NE(nullptr, d);
        d->VersioMajor = 1;
        d->OffsetDirectori = OFFSET_NUL_KXZ;
        d->Entrada =
            static_cast<ENTRADA_DIRECTORI_KXZ *>(calloc(membres.size(), sizeof(ENTRADA_DIRECTORI_KXZ)));
        d->nEntradesReservades = static_cast<uint32_t>(membres.size());
        for (const auto &[desat, contingut] : membres)
        {
            std::string relatiu = desat;
            std::replace(relatiu.begin(), relatiu.end(), '\\', '/');
            EscriuFitxer(dir / "suite" / relatiu, contingut);
            ENTRADA_DIRECTORI_KXZ &e = d->Entrada[d->nEntrades++];
            e.CamiExtret = strdup(Windows(dir / "suite" / relatiu).c_str());
            e.NomDesat = strdup(desat.c_str());
            e.ModeCami = MODE_CAMI_TAL_QUAL;
        }
        const std::string paquet = Windows(dir / "suite.kxz"), fitxer_imatge = Windows(dir / "suite.img");
        ASSERT_EQ(0, CreaPaquetKXZ(paquet.c_str(), d, 6, nullptr, nullptr));
        AlliberaDirectoriKXZ(d);
        if (altera) altera(dir / "suite.kxz");
        ASSERT_EQ(0, EscriuImatgeArxiuIncrustat(paquet.c_str(), "inst_kxr.kxz", fitxer_imatge.c_str()));
        imatge = LlegeixFitxer(dir / "suite.img");
        ASSERT_EQ(0, EstableixArxiuIncrustat(imatge.data(), imatge.size()));
        KxGravadoraBuida();
    }

    // Texts of the recorded boxes.
    static std::vector<std::string> TextsCaixes()
    {
        std::vector<std::string> r;
        for (const KX_CAIXA_GRAVADA &c : KxGravadoraCaixes())
            r.push_back(c.text);
        return r;
    }

    // The files below a folder, as relative generic paths.
    static std::vector<std::string> Fitxers(const fs::path &carpeta)
    {
        std::vector<std::string> r;
        if (!fs::exists(carpeta)) return r;
        for (const auto &e : fs::recursive_directory_iterator(carpeta))
            r.push_back(fs::relative(e.path(), carpeta).generic_string() + (e.is_directory() ? "/" : ""));
        std::sort(r.begin(), r.end());
        return r;
    }
};
} // namespace insttest
