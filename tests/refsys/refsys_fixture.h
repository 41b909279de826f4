// Common ground of the reference-system tests: the shared ground of helpers/message_fixture.h (the
// real general message tables in English, the box recorder, a private working folder where user
// tables and ".rel" files go), the reference-system tables of a chosen folder as the program's
// folder, and every process-wide value of the subsystem reset.
#pragma once

#include "helpers/message_fixture.h"

#include "general/charsets.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_tables.h"
#include "refsys/refsys_units.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace kxsr
{
namespace fs = std::filesystem;

inline std::string Windows(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

inline fs::path Fixtures()
{
    return fs::path(KX_TEST_DATA) / "refsys";
}

// Writes a text file with CR LF line ends.
inline void EscriuText(const fs::path &p, const std::string &contingut)
{
    std::ofstream(p, std::ios::binary) << kxsuport::AmbCRLF(contingut);
}

class SistRefTest : public kxsuport::ProvaAmbMissatges
{
  protected:
    SistRefTest() : ProvaAmbMissatges({.prefix = "kx_sr_", .temporal = false}) {}
    void ReiniciaEstatProva() override
    {
        TancaTaulesSistRef();
        ReiniciaUnitatsSistRef();
        ReiniciaEstatBiblioteca();
    }

    void SetUp() override
    {
        ProvaAmbMissatges::SetUp();
        if (HasFatalFailure()) return;
        UsaTaules(KX_DATA_DIR);
        DIRECTORI_TREBALL = strdup(Windows(dir).c_str());
        KxGravadoraBuida();
    }

    void TearDown() override
    {
        TancaTaulesSistRef();
        ReiniciaUnitatsSistRef();
        ProvaAmbMissatges::TearDown();
    }

    // The folder whose "m_" tables serve as the installed ones.
    void UsaTaules(const fs::path &carpeta)
    {
        TancaTaulesSistRef();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(Windows(carpeta).c_str());
    }

    // The fixture master set with faults and extra systems.
    void UsaTaulesProves() { UsaTaules(Fixtures() / "proves"); }

    // Copies the user tables into the working folder.
    void PosaTaulesUsuari()
    {
        TancaTaulesSistRef();
        for (const fs::directory_entry &e : fs::directory_iterator(Fixtures() / "usuari"))
            fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
    }

    // A version-4 ".rel" whose horizontal reference-system section holds the given lines.
    std::string EscriuRel(const std::string &nom, const std::string &linies, int versio = 4)
    {
        fs::path p = dir / nom;
        EscriuText(p, "[VERSIO]\nVers=" + std::to_string(versio) + "\nSubVers=3\n\n[" +
                          SECCIO_REL_SIST_REF_HORITZONTAL + "]\n" + linies);
        return Windows(p);
    }

    static std::vector<std::string> TextsCaixes()
    {
        return KxTextsCaixesProva();
    }

    static std::string Text(uint16_t numero) { return DonaTextMissatge(numero); }

    // The text of a message filled with its arguments, as the code shows it.
    template <typename... A> static std::string Format(uint16_t numero, A... args)
    {
        return FormataMissatge(numero, args...);
    }
};

struct SistRefDeleter
{
    void operator()(SISTEMA_REFERENCIA *sr) const { AlliberaSistemaReferencia(sr); }
};
using SR = std::unique_ptr<SISTEMA_REFERENCIA, SistRefDeleter>;

inline SR Crea(const char *id, uint32_t flags = 0, const char *rel = nullptr, const ENVOLUPANT *env = nullptr)
{
    return SR(CreaSistemaReferencia(id, env, rel, flags));
}

inline double Parametre(const SISTEMA_REFERENCIA *sr, const char *nom)
{
    for (uint32_t i = 0; i < sr->projeccio.N_PARAMETRES; i++)
        if (strcmp(sr->projeccio.PARAMETRES[i].ID_PARPRJ, nom) == 0) return sr->projeccio.PARAMETRES[i].valor;
    ADD_FAILURE() << "no parameter " << nom;
    return NAN;
}
} // namespace kxsr
