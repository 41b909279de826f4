// Tests of an adapter over a decoding library loaded at run time: the image-adapter fixture, a
// library folder of the test's own holding copies of a stand-in library built beside the tests,
// the stand-in's control functions opened from the very file the loader opens, described images
// written into the test folder, and the loader's state put back after each test.
#pragma once

#include "formats_fixture.h"

#include "general/internet_client.h"
#include "general/library_loader.h"
#include "general/library_state.h"
#include "helpers/local_servers.h"
#include "win32/ui.h"

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace kxformats
{
class BibliotecaStandinTest : public FormatsTest
{
  protected:
    fs::path biblioteques;

    // `origen`: the build folder of the stand-in; `fitxers`: its files, the first the one the
    // loader opens; `reinicia`: the stand-in's reset function; `carrega` and `allibera`: the
    // adapter's load and unload.
    BibliotecaStandinTest(const char *origen, std::vector<const char *> fitxers, const char *reinicia,
                          int (*carrega)(), void (*allibera)())
        : origen_(origen), fitxers_(std::move(fitxers)), reinicia_(reinicia), carrega_(carrega),
          allibera_(allibera)
    {
    }

    void SetUp() override
    {
        FormatsTest::SetUp();
        allibera_();
        KxReiniciaBibliotequesExternes();
    }

    void TearDown() override
    {
        allibera_();
        KxReiniciaBibliotequesExternes();
        if (control_)
        {
            Funcio<void (*)()>(reinicia_)();
            dlclose(control_);
        }
        control_ = nullptr;
        FormatsTest::TearDown();
    }

    // A folder of the stand-in's files, only the owner may write. `variant`: a subfolder of the
    // build holding another file the loader opens; `treu`: a file left out.
    fs::path CarpetaStandin(const std::string &nom, const char *variant = nullptr, const char *treu = nullptr)
    {
        const fs::path origen = origen_;
        fs::path c = dir / nom;
        fs::create_directories(c);
        for (const char *f : fitxers_)
        {
            if (treu && strcmp(f, treu) == 0) continue;
            const fs::path de = variant && strcmp(f, fitxers_[0]) == 0 ? origen / variant / f : origen / f;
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
        ASSERT_EQ(0, carrega_()) << ::testing::PrintToString(Caixes());
        Control(biblioteques);
    }

    void Control(const fs::path &carpeta)
    {
        if (control_) dlclose(control_);
        control_ = dlopen((carpeta / fitxers_[0]).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(control_, nullptr) << dlerror();
        Funcio<void (*)()>(reinicia_)();
    }

    template <typename F> F Funcio(const char *nom)
    {
        void *f = control_ ? dlsym(control_, nom) : nullptr;
        EXPECT_NE(f, nullptr) << nom;
        return reinterpret_cast<F>(f);
    }

    // A described image: the keys of the stand-in's description, one a line.
    std::string Descrita(const std::string &fitxer, const std::string &claus)
    {
        EscriuFitxer(dir / fitxer, "KX-ECW-STANDIN\n" + claus);
        return Nom(fitxer);
    }
    static void EscriuFitxer(const fs::path &p, const std::string &text)
    {
        kxsuport::ProvaAmbMissatges::Escriu(p, text);
    }

  private:
    const char *origen_;
    std::vector<const char *> fitxers_;
    const char *reinicia_;
    int (*carrega_)();
    void (*allibera_)();
    void *control_ = nullptr;
};

// Loading of the stand-in: a program folder of the test's own, and a loopback HTTPS server of the
// test that offers files for the verified download.
template <class Base> class CarregaStandinTest : public Base
{
  protected:
    kxsuport::ServidorLocal https;
    fs::path arrel, registre, programa;

    void SetUp() override
    {
        Base::SetUp();
        programa = this->dir / "prog";
        fs::create_directories(programa);
        Base::NomesPropietari(programa);
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup((Base::W(programa) + "\\").c_str());
    }

    void TearDown() override
    {
        https.Atura();
        kxsuport::ReiniciaInternetLocal();
        KxReiniciaClientInternet();
        Base::TearDown();
    }

    // The folder the server offers the files from, made empty.
    fs::path CarpetaServidor()
    {
        arrel = this->dir / "servidor";
        registre = this->dir / "peticions.log";
        const fs::path dlls = arrel / "kxupdate" / "v8" / "win32" / "dlls";
        fs::create_directories(dlls);
        return dlls;
    }

    // The server started, trusted through a certificate of its own.
    void EngegaServidor()
    {
        const fs::path cert = this->dir / "cert.pem", clau = this->dir / "key.pem";
        this->Eina({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", clau.string(), "-out", cert.string(),
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        kxsuport::PreparaInternetLocal();
        KxFixaCertificatsConfiatsInternet(Base::W(cert).c_str());
        ASSERT_TRUE(https.Inicia(this->dir / "servidor.py", kxsuport::kServidorHttp,
                                 {arrel.string(), registre.string(), cert.string(), clau.string()}));
    }

    std::string Resum(const fs::path &p)
    {
        return this->Eina({"/usr/bin/sha256sum", p.string()}).substr(0, 64);
    }

    // The paths the server was asked for, in order.
    std::vector<std::string> Peticions() const
    {
        std::vector<std::string> camins;
        std::ifstream f(registre);
        std::string linia;
        while (std::getline(f, linia))
        {
            const size_t p = linia.find("\"path\": \"");
            if (p != std::string::npos) camins.push_back(linia.substr(p + 9, linia.find('"', p + 9) - p - 9));
        }
        return camins;
    }

    static std::string Demanat(const char *nom)
    {
        return std::string("/files/kxupdate/v8/win32/dlls/") + nom;
    }

    static void Consent(int n)
    {
        for (int i = 0; i < n; i++)
            KxGravadoraResposta(IDYES);
    }
};
} // namespace kxformats
