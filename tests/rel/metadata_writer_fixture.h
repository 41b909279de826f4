// Common ground of the tests of the ".rel" writer: the reader's fixture (so that a written file
// can be read back), a fixed clock for the date stamp, the creation version chosen through the
// parameter file, raster records of separate band files, and the written file as bytes with the
// random part of its file identifier masked.
#pragma once

#include "rel/metadata_reader_fixture.h"
#include "helpers/fixed_clock.h"

#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "rel/metadata_writer.h"

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace kxrel
{
// The keys of a new record that every current layer ".rel" holds after [VERSIO].
inline const char *const METADADES_NOVES = "[METADADES]\n"
                                           "language=eng\n"
                                           "MDIdiom=eng\n"
                                           "dateStamp=20240305 14070000\n"
                                           "characterSet=006\n";

inline uint32_t NBandesProva(const METADADES_CAPA *r)
{
    return r->TaulaBD.tipus == TAULA_BD_BANDES ? static_cast<const CONJUNT_BANDES *>(r->TaulaBD.taula)->n_bandes : 0;
}

class EscriptorMDTest : public LectorMDTest
{
  protected:
    void SetUp() override
    {
        LectorMDTest::SetUp();
        FixaRellotgeDataMetaDades(kxsuport::RellotgeProva);
    }

    // The creation version of new ".rel" files, as the parameter file states it.
    void VersioCreacio(const char *valor)
    {
        ReiniciaParametresCreacioREL();
        Escriu("KeraXon.par", std::string("[KSA]\nVersioEnCrearREL=") + valor + "\n");
    }

    // A raster record whose bands are the given files of the folder, one band each.
    METADADES_CAPA *Raster(const std::vector<std::string> &fitxers, int32_t columnes = 4, int32_t files = 3)
    {
        METADADES_CAPA *r = CreaMDImatge(SIST_REF_CARTOGRAFIC, "UTM-31N-ETRS89", "m",
                                         static_cast<uint32_t>(fitxers.size()), nullptr, columnes, files, 1, 1, nullptr);
        EXPECT_NE(nullptr, r);
        if (!r) return nullptr;
        CONJUNT_BANDES *c = static_cast<CONJUNT_BANDES *>(r->TaulaBD.taula);
        for (size_t i = 0; i < fitxers.size(); i++)
        {
            free(c->bandes[i].NomFitxer);
            c->bandes[i].NomFitxer = strdup(Nom(fitxers[i]).c_str());
        }
        return r;
    }

    // The file's bytes with "FileIdentifier=<name>_<five digits>" given as "FileIdentifier=<name>_#".
    std::string Bytes(const std::string &fitxer) const
    {
        static const std::regex id("(FileIdentifier=[^\\r]*_)[0-9]{5}\\r");
        return std::regex_replace(RelTest::Llegeix(fitxer), id, "$1#\r");
    }

    // A text with LF line ends as the file holds it (CR LF).
    static std::string CRLF(const std::string &text)
    {
        std::string s;
        for (char c : text)
        {
            if (c == '\n') s += '\r';
            s += c;
        }
        return s;
    }

    // Python's configparser reads the file strictly (no duplicate section or key); the number of
    // sections.
    int SeccionsPython(const std::string &fitxer) const
    {
        int codi = -1;
        const std::string sortida = kxsuport::SeccionsConfigparser(dir, dir / fitxer, &codi);
        EXPECT_EQ(0, codi) << fitxer << ": " << sortida;
        return atoi(sortida.c_str());
    }
};
} // namespace kxrel
