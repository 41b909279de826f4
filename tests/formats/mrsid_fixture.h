// Tests of the MrSID and JPEG 2000 adapter: the image-adapter fixture, a library folder of the
// test's own holding copies of the stand-in decoding library built beside the tests, the
// stand-in's control functions opened from the very file the loader opens, and described images
// written into the test folder.
#pragma once

#include "formats_fixture.h"

#include "formats/mrsid_images.h"
#include "formats/mrsid_library.h"
#include "general/library_loader.h"
#include "mrsid_standin.h"

#include <dlfcn.h>

namespace kxformats
{
class MrSIDTest : public FormatsTest
{
  protected:
    fs::path biblioteques;

    void SetUp() override
    {
        FormatsTest::SetUp();
        AlliberaDLLMrSID();
        KxReiniciaBibliotequesExternes();
    }

    void TearDown() override
    {
        AlliberaDLLMrSID();
        KxReiniciaBibliotequesExternes();
        if (control_) dlclose(control_);
        control_ = nullptr;
        FormatsTest::TearDown();
    }

    // A folder of the stand-in's files that only the owner may write. `variant`: a subfolder of
    // the build holding another "liblti_dsdk_cdll.so"; `treu`: a file left out.
    fs::path CarpetaStandin(const std::string &nom, const char *variant = nullptr, const char *treu = nullptr)
    {
        const fs::path origen = KX_MRSID_STANDIN_DIR;
        fs::path c = dir / nom;
        fs::create_directories(c);
        for (const char *f : {"liblti_dsdk_cdll.so", "liblti_dsdk_dll.so"})
        {
            if (treu && strcmp(f, treu) == 0) continue;
            const fs::path de = variant && strcmp(f, "liblti_dsdk_cdll.so") == 0 ? origen / variant / f : origen / f;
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

    void UsaStandin()
    {
        biblioteques = CarpetaStandin("lib");
        EstableixCarpetaBibliotequesExternes(W(biblioteques).c_str());
        ASSERT_EQ(0, CarregaDLLMrSID()) << ::testing::PrintToString(Caixes());
        if (control_) dlclose(control_);
        control_ = dlopen((biblioteques / "liblti_dsdk_cdll.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(control_, nullptr) << dlerror();
        Funcio<PFN_mrsidstub_reset>("mrsidstub_reset")();
    }

    template <typename F> F Funcio(const char *nom)
    {
        void *f = control_ ? dlsym(control_, nom) : nullptr;
        EXPECT_NE(f, nullptr) << nom;
        return reinterpret_cast<F>(f);
    }

    int64_t Decodes() { return Funcio<PFN_mrsidstub_decodes>("mrsidstub_decodes")(); }
    std::vector<double> DarrerDecode()
    {
        std::vector<double> a(5);
        Funcio<PFN_mrsidstub_last_decode>("mrsidstub_last_decode")(a.data());
        return a;
    }

    // A described image: the keys of the stand-in's description, one a line.
    std::string Descrita(const std::string &fitxer, const std::string &claus)
    {
        kxsuport::ProvaAmbMissatges::Escriu(dir / fitxer, "KX-ECW-STANDIN\n" + claus);
        return Nom(fitxer);
    }

  private:
    void *control_ = nullptr;
};
} // namespace kxformats
