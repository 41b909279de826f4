// Common ground of the image-adapter tests: the metadata fixture (message tables, box recorder,
// reference-system tables and a parameter file of the test's own), and fixtures made at test
// time by GDAL, libtiff's tools, ImageMagick, exiftool and tifffile (tiff_craft.py beside this
// file), with the tools' own reports to compare with.
#pragma once

#include "rel/md_keys_fixture.h"

#include "formats/tiff_reader.h"

#include <array>
#include <map>
#include <regex>
#include <sstream>

namespace kxformats
{
namespace fs = std::filesystem;

class FormatsTest : public kxrel::MDClausTest
{
  protected:
    // Runs a tool on arguments; fails the test when it does not end with 0. Its output.
    std::string Eina(const std::vector<std::string> &args) const
    {
        int codi = -1;
        std::string sortida = KxExecutaOrdreProva(args, &codi);
        EXPECT_EQ(0, codi) << args[0] << ": " << sortida;
        return sortida;
    }
    std::string P(const std::string &fitxer) const { return (dir / fitxer).string(); }

    // The ".rel" of a layer of w x h cells of 10 m from (1000, 500) in UTM 31N over the band files
    // given as (name, type, extra keys of its section); `extra` goes after the metadata section.
    static std::string TextCapaBandes(uint32_t w, uint32_t h,
                                      const std::vector<std::array<std::string, 3>> &bandes,
                                      const std::string &extra = "")
    {
        std::string llista, noms, seccions;
        for (size_t i = 0; i < bandes.size(); i++)
        {
            const std::string n = std::to_string(i + 1);
            const std::string titol = fs::path(bandes[i][0]).stem().string();
            llista += (i ? "," : "") + n;
            noms += "NomCamp_" + n + "=" + titol + "\n";
            seccions += "[ATTRIBUTE_DATA:" + titol + "]\nNomFitxer=" + bandes[i][0] +
                        "\nTipusCompressio=" + bandes[i][1] + "\n" + bandes[i][2];
        }
        return "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
               "[METADADES]\nFileIdentifier=capa_00001\n" +
               extra + "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=" + std::to_string(w) +
               "\nrows=" + std::to_string(h) +
               "\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n"
               "[EXTENT]\nMinX=1000\nMaxX=" +
               std::to_string(1000 + 10 * w) + "\nMinY=500\nMaxY=" + std::to_string(500 + 10 * h) +
               "\n[ATTRIBUTE_DATA]\nIndexsNomsCamps=" + llista + "\n" + noms + seccions;
    }

    // A GeoTIFF made by gdal_create with the options given.
    void GdalCrea(const std::string &fitxer, const std::vector<std::string> &opcions) const
    {
        std::vector<std::string> args = {"gdal_create", "-q", "-of", "GTiff"};
        args.insert(args.end(), opcions.begin(), opcions.end());
        args.push_back(P(fitxer));
        Eina(args);
    }
    // tiff_craft.py with its command and arguments. Commands wait until the next read, tiffdump
    // or Fes(), and then run in one interpreter (starting Python with tifffile is slow).
    void Craft(const std::vector<std::string> &args) const
    {
        std::string linia;
        for (const std::string &a : args)
            linia += (linia.empty() ? "" : "\t") + a;
        pendents += linia + "\n";
    }
    void Fes() const
    {
        if (pendents.empty()) return;
        std::ofstream(dir / "craft.txt", std::ios::binary) << pendents;
        pendents.clear();
        Eina({"/usr/bin/python3", KX_SOURCE_DIR "/tests/formats/tiff_craft.py", "batch", P("craft.txt")});
    }
    void Escriu(const std::string &fitxer, const std::vector<std::string> &opcions) const
    {
        std::vector<std::string> args = {"write", P(fitxer)};
        args.insert(args.end(), opcions.begin(), opcions.end());
        Craft(args);
    }
    void Pedac(const std::string &fitxer, int tag, const std::string &camp, uint64_t valor) const
    {
        Craft({"patch", P(fitxer), std::to_string(tag), camp, std::to_string(valor)});
    }

    // The values tiffdump reports for each tag of the first directory (as texts, quotes of
    // ASCII values left as printed).
    std::map<int, std::vector<std::string>> TiffDump(const std::string &fitxer) const
    {
        Fes();
        std::map<int, std::vector<std::string>> r;
        std::istringstream in(Eina({"tiffdump", P(fitxer)}));
        std::string linia;
        const std::regex re(R"(\((\d+)\) \w+ \(\d+\) (\d+)<(.*)>$)");
        std::smatch m;
        while (std::getline(in, linia))
        {
            if (linia.rfind("Directory 1", 0) == 0) break;
            if (!std::regex_search(linia, m, re)) continue;
            recomptes[std::stoi(m[1].str())] = std::stoull(m[2].str());
            std::istringstream valors(m[3].str());
            std::vector<std::string> v;
            for (std::string s; valors >> s;)
                v.push_back(s);
            r[std::stoi(m[1].str())] = v;
        }
        return r;
    }

    // Reads the file into the fixture's description.
    int16_t Llegeix(const std::string &fitxer)
    {
        Fes();
        KxGravadoraBuida();
        return ReadImageFileHeader(Nom(fitxer).c_str(), &d);
    }

    void TearDown() override
    {
        FreeImageFileHeader(&d);
        MDClausTest::TearDown();
    }

    DESCRIPCIO_TIFF d{};
    mutable std::string pendents;
    // The counts of the entries of the last TiffDump (its lists stop after 24 values and "...").
    mutable std::map<int, uint64_t> recomptes;
};
} // namespace kxformats
