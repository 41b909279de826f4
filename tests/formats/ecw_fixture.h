// Tests of the ECW and JPEG 2000 adapter: the image-adapter fixture, a library folder of the test's
// own holding copies of the stand-in decoding library built beside the tests, the stand-in's
// control functions opened from the very file the loader opens, described images written into
// the test folder, and the loader's state put back after each test.
#pragma once

#include "formats_fixture.h"

#include "ecw_standin.h"
#include "formats/ecw_images.h"
#include "formats/ecw_library.h"
#include "general/library_loader.h"
#include "win32/ui.h"

#include <dlfcn.h>

namespace kxformats
{
class ECWTest : public FormatsTest
{
  protected:
    fs::path biblioteques;

    void SetUp() override
    {
        FormatsTest::SetUp();
        AlliberaDLLsECW();
        KxReiniciaBibliotequesExternes();
    }

    void TearDown() override
    {
        AlliberaDLLsECW();
        KxReiniciaBibliotequesExternes();
        if (control_)
        {
            Funcio<PFN_ecwstub_reset>("ecwstub_reset")();
            dlclose(control_);
        }
        control_ = nullptr;
        FormatsTest::TearDown();
    }

    // A folder of the stand-in's files, only the owner may write. `variant`: a subfolder of the
    // build holding another "libNCSEcw4_RO.so"; `treu`: a file left out.
    fs::path CarpetaStandin(const std::string &nom, const char *variant = nullptr, const char *treu = nullptr)
    {
        const fs::path origen = KX_ECW_STANDIN_DIR;
        fs::path c = dir / nom;
        fs::create_directories(c);
        for (const char *f : {"libNCSEcw4_RO.so", "libNCSUtil4.so", "libmsvcp60.so"})
        {
            if (treu && strcmp(f, treu) == 0) continue;
            const fs::path de = variant && strcmp(f, "libNCSEcw4_RO.so") == 0 ? origen / variant / f : origen / f;
            fs::copy_file(de, c / f, fs::copy_options::overwrite_existing);
        }
        NomesPropietari(c);
        return c;
    }

    static void NomesPropietari(const fs::path &c)
    {
        const fs::perms altres = fs::perms::group_write | fs::perms::others_write;
        fs::permissions(c, altres, fs::perm_options::remove);
        for (const fs::directory_entry &e : fs::directory_iterator(c))
            fs::permissions(e.path(), altres, fs::perm_options::remove);
    }

    // The stand-in in a library folder of the test's own, loaded, with its control functions.
    void UsaStandin()
    {
        biblioteques = CarpetaStandin("lib");
        EstableixCarpetaBibliotequesExternes(W(biblioteques).c_str());
        ASSERT_EQ(0, CarregaDLLsECW()) << ::testing::PrintToString(Caixes());
        Control(biblioteques);
    }

    void Control(const fs::path &carpeta)
    {
        if (control_) dlclose(control_);
        control_ = dlopen((carpeta / "libNCSEcw4_RO.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(control_, nullptr) << dlerror();
        Funcio<PFN_ecwstub_reset>("ecwstub_reset")();
    }

    template <typename F> F Funcio(const char *nom)
    {
        void *f = control_ ? dlsym(control_, nom) : nullptr;
        EXPECT_NE(f, nullptr) << nom;
        return reinterpret_cast<F>(f);
    }

    int64_t Compte(int32_t que) { return Funcio<PFN_ecwstub_count>("ecwstub_count")(que); }

    // A described image: the keys of the stand-in's description, one a line.
    std::string Descrita(const std::string &fitxer, const std::string &claus)
    {
        EscriuFitxer(dir / fitxer, "KX-ECW-STANDIN\n" + claus);
        return Nom(fitxer);
    }
    static void EscriuFitxer(const fs::path &p, const std::string &text) { kxsuport::ProvaAmbMissatges::Escriu(p, text); }

  private:
    void *control_ = nullptr;
};
} // namespace kxformats
