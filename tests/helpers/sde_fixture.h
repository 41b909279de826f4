// Tests of the SDE layers: the private folder and message tables of the common fixture, the
// client library reached through the tests' stand-in (built beside the tests), its control API
// opened from the very file the loader opened, and the library's state put back after each test.
#pragma once

#include "helpers/message_fixture.h"
#include "general/library_state.h"
#include "rel/layer_descriptor_sde.h"
#include "sde/sde_connection.h"
#include "sde/sde_library.h"
#include "sde/standin/sde_standin.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

class ProvaSDE : public kxsuport::ProvaAmbMissatges
{
  protected:
    ProvaSDE() : ProvaAmbMissatges({"kx_sde_"}) {}

    void ReiniciaEstatProva() override
    {
        // The pooled connections go back to the library that made them.
        TancaPoolConnexionsSDE();
        ReiniciaDLLSDE();
        if (control_) Funcio<PFN_sdestub_reset>("sdestub_reset")();
    }

    void TearDown() override
    {
        ProvaAmbMissatges::TearDown();
        if (control_) dlclose(control_);
        control_ = nullptr;
    }

    // The library folder is `carpeta` (by default the stand-in's build folder); the test reaches
    // the stand-in that lies there.
    void UsaStandin(const std::string &carpeta = KX_SDE_STANDIN_DIR)
    {
        // The loader refuses what others may change; a build made under a shared umask would be.
        namespace fs = std::filesystem;
        const fs::perms altres = fs::perms::group_write | fs::perms::others_write;
        fs::permissions(carpeta, altres, fs::perm_options::remove);
        for (const fs::directory_entry &e : fs::directory_iterator(carpeta))
            if (e.is_regular_file()) fs::permissions(e.path(), altres, fs::perm_options::remove);
        EstableixCarpetaBibliotequesSDE(carpeta.c_str());
        if (control_) dlclose(control_);
        control_ = dlopen((carpeta + "/libsde.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(control_, nullptr) << dlerror();
        Funcio<PFN_sdestub_reset>("sdestub_reset")();
    }

    // The synthetic server of the layer tests: the stand-in answering as gis.example.org, instance
    // 5151, database "cartography", taking the connection file's user without a password; the
    // suite's reference-system tables as the program's own; the connection file "con.sds" in the
    // test's folder.
    void PreparaServidorCapes()
    {
        UsaStandin();
        Funcio<PFN_sdestub_set_credentials>("sdestub_set_credentials")("gis.example.org", "5151",
                                                                       "cartography", "gisuser", "");
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
        EscriuTextWindows(dir / "con.sds",
                          "[SDE]\nServidor=gis.example.org\nInstancia=5151\nDatabase=cartography\n"
                          "Usuari=gisuser\nDesarContrasenya=0\n");
    }

    template <typename F> F Funcio(const char *nom)
    {
        void *f = control_ ? dlsym(control_, nom) : nullptr;
        EXPECT_NE(f, nullptr) << nom;
        return reinterpret_cast<F>(f);
    }

    int32_t Crides(const char *funcio) { return Funcio<PFN_sdestub_calls>("sdestub_calls")(funcio); }
    int32_t Creats(int32_t tipus) { return Funcio<PFN_sdestub_created>("sdestub_created")(tipus); }
    int32_t Alliberats(int32_t tipus) { return Funcio<PFN_sdestub_freed>("sdestub_freed")(tipus); }
    std::string LogStandin() { return Funcio<PFN_sdestub_log>("sdestub_log")(); }
    int32_t CridesSenseResposta() { return Funcio<PFN_sdestub_unused_calls>("sdestub_unused_calls")(); }

  private:
    void *control_ = nullptr;
};
