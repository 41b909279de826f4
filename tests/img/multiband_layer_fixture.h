// Multiband raster layers on disk for the tests of separating their files: IMG data files of 4 by
// 2 byte cells with a current ".rel" that lists them, the layer read back through the library,
// and what every ".rel" of a folder describes as Python's configparser reads it.
#pragma once

#include "alloc_failures.h"
#include "img_fixture.h"

#include "helpers/configparser.h"

#include "general/library_state.h"
#include "img/band_file_groups.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"

#include <map>
#include <string>
#include <vector>

namespace kximg
{
class CapaMultibandaTest : public ImgTest
{
  protected:
    METADADES_CAPA *md = nullptr;

    void SetUp() override
    {
        ImgTest::SetUp();
        VersioCrear("4");
        // The reference-system tables of the layers are those of the program folder.
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup((W(KX_DATA_DIR) + "\\").c_str());
    }

    // A program folder of the test's own with the reference-system tables.
    std::string CarpetaPrograma(const std::string &nom)
    {
        fs::create_directories(dir / nom);
        for (const auto &e : fs::directory_iterator(KX_DATA_DIR))
            if (e.path().filename().string().rfind("m_", 0) == 0) fs::copy_file(e.path(), dir / nom / e.path().filename());
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup((W(dir / nom) + "\\").c_str());
        return W(dir / nom);
    }
    void TearDown() override
    {
        KxAcabaComptaAssignacions();
        AlliberaMetaDades(md);
        md = nullptr;
        ImgTest::TearDown();
    }

    // The REL version of new files, as the parameter file gives it ("1", "4" or "4+doc").
    void VersioCrear(const char *versio)
    {
        Escriu("parametres.ini", std::string("[KSA]\nVersioEnCrearREL=") + versio + "\n");
        ReiniciaParametresCreacioREL();
        DonaOrganismePerDefecte(Nom("parametres.ini").c_str(), 0);
    }

    // The layer `rel` (a path in the test folder) over the data files named, which lie beside it,
    // one band each named after its file.
    void Capa(const std::string &rel, const std::vector<std::string> &fitxers)
    {
        const fs::path carpeta = fs::path(rel).parent_path();
        std::string llista, noms, seccions;
        for (size_t i = 0; i < fitxers.size(); i++)
        {
            const std::string titol = fs::path(fitxers[i]).stem().string();
            const std::string n = std::to_string(i + 1);
            llista += (i ? "," : "") + n;
            noms += "NomCamp_" + n + "=" + titol + "\n";
            seccions += "[ATTRIBUTE_DATA:" + titol + "]\nNomFitxer=" + fitxers[i] + "\n";
            Escriu((carpeta / fitxers[i]).string(), std::string(8, '\0'));
        }
        Escriu(rel, "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]\nFileIdentifier=capa_00001\n"
                    "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=4\nrows=2\n"
                    "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n"
                    "[EXTENT]\nMinX=0\nMaxX=4\nMinY=0\nMaxY=2\n"
                    "[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=" +
                        llista + "\n" + noms + seccions);
    }

    // Reads the layer into `md`.
    void LlegeixCapa(const std::string &rel)
    {
        AlliberaMetaDades(md);
        md = nullptr;
        ReiniciaCacheINI();
        const uint32_t r = LlegeixMetaDades(Nom(rel).c_str(), &md, nullptr, LLEGEIX_MD_CREA_SIST_REF);
        ASSERT_EQ(0u, r & MD_LLEGIDA_NO_USABLE) << rel << " " << r << ::testing::PrintToString(Caixes());
        ASSERT_NE(nullptr, md);
    }

    static const CONJUNT_BANDES *Conj(const METADADES_CAPA *m)
    {
        return m ? static_cast<const CONJUNT_BANDES *>(m->TaulaBD.taula) : nullptr;
    }

    // The data files of the record's bands, without folders.
    static std::string FitxersRegistre(const METADADES_CAPA *m)
    {
        std::string s;
        const CONJUNT_BANDES *c = Conj(m);
        for (uint32_t i = 0; c && i < c->n_bandes; i++)
        {
            const std::string f = c->bandes[i].NomFitxer ? c->bandes[i].NomFitxer : "-";
            s += (i ? " " : "") + f.substr(f.find_last_of("\\/") + 1);
        }
        return s;
    }

    // Every ".rel" of a folder of the test folder as configparser reads it, in name order, with
    // the data files it describes: "aI.rel[a.img] capaI.rel[b.img c.img]". A file that cannot be
    // read shows as "name[ERROR ...]", and any temporary file left behind as "name[LEFT]".
    std::string Descripcions(const std::string &carpeta = "") const
    {
        const std::string py =
            "import configparser, ntpath, os, sys\n"
            "d = " +
            Literal((dir / carpeta).string()) +
            "\n"
            "out = []\n"
            "for n in sorted(os.listdir(d)):\n"
            "    if n.startswith('~'):\n"
            "        out.append(n + '[LEFT]')\n"
            "        continue\n"
            "    if not n.lower().endswith('.rel'):\n"
            "        continue\n"
            "    try:\n"
            "        c = configparser.RawConfigParser(strict=True, interpolation=None)\n"
            "        c.optionxform = str\n"
            "        c.read(os.path.join(d, n), encoding='cp1252')\n"
            "        comu = c.get('ATTRIBUTE_DATA', 'NomFitxer', fallback='')\n"
            "        fitxers = []\n"
            "        for i in c.get('ATTRIBUTE_DATA', 'IndexsNomsCamps').split(','):\n"
            "            nom = c.get('ATTRIBUTE_DATA', 'NomCamp_' + i.strip())\n"
            "            f = c.get('ATTRIBUTE_DATA:' + nom, 'NomFitxer', fallback=comu)\n"
            "            fitxers.append(ntpath.basename(f))\n"
            "        out.append(n + '[' + ' '.join(fitxers) + ']')\n"
            "    except Exception as e:\n"
            "        out.append(n + '[ERROR ' + type(e).__name__ + ']')\n"
            "sys.stdout.write(' '.join(out))\n";
        int codi = -1;
        const std::string sortida = Python(py, &codi);
        EXPECT_EQ(0, codi) << sortida;
        return sortida;
    }

    // The bytes of every file of a folder of the test folder, by name.
    std::map<std::string, std::string> Fitxers(const std::string &carpeta = "") const
    {
        std::map<std::string, std::string> f;
        for (const auto &e : fs::directory_iterator(dir / carpeta))
            if (e.is_regular_file()) f[e.path().filename().string()] = KxLlegeixFitxerProva(e.path());
        return f;
    }

    // The data files a ".rel" text describes, as Descripcions finds them, without Python: the
    // band list of [ATTRIBUTE_DATA] and each band's file. Empty for a text without a band list.
    static std::string FitxersText(const std::string &text)
    {
        std::map<std::string, std::map<std::string, std::string>> ini;
        std::string seccio;
        size_t p = 0;
        while (p < text.size())
        {
            size_t fi = text.find('\n', p);
            if (fi == std::string::npos) fi = text.size();
            std::string linia = text.substr(p, fi - p);
            p = fi + 1;
            if (!linia.empty() && linia.back() == '\r') linia.pop_back();
            if (linia.size() > 1 && linia.front() == '[' && linia.back() == ']')
                seccio = linia.substr(1, linia.size() - 2);
            else if (linia.find('=') != std::string::npos)
                ini[seccio][linia.substr(0, linia.find('='))] = linia.substr(linia.find('=') + 1);
        }
        auto &dades = ini["ATTRIBUTE_DATA"];
        std::string fitxers, llista = dades["IndexsNomsCamps"];
        for (size_t i = 0; !llista.empty() && i != std::string::npos;)
        {
            const size_t coma = llista.find(',', i);
            const std::string id = llista.substr(i, coma == std::string::npos ? std::string::npos : coma - i);
            i = coma == std::string::npos ? coma : coma + 1;
            auto &banda = ini["ATTRIBUTE_DATA:" + dades["NomCamp_" + id]];
            const std::string f = banda.count("NomFitxer") ? banda["NomFitxer"] : dades["NomFitxer"];
            fitxers += (fitxers.empty() ? "" : " ") + f;
        }
        return fitxers;
    }

    static std::string Literal(const std::string &text) { return kxsuport::LiteralPython(text); }
};
} // namespace kximg
