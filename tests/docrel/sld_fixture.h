// Common ground of the style-import tests: the metadata fixture (message tables, box recorder,
// private folder), the style documents of tests/data/sld copied beside the layer, a minimal
// ".rel" for the new layer, and readers of what the import wrote: the [COLOR_TEXT] lines in
// file order, the keys as Python's configparser sees them, and the style tables as dbfdump
// prints them.
#pragma once

#include "helpers/rel_fixture.h"

#include "helpers/configparser.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "docrel/sld_import.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "refsys/refsys_tables.h"

#include <sstream>

namespace kxsld
{
using namespace kxrel;

class SldTest : public RelTest
{
  protected:
    // The point reader reads the layer's metadata: the reference-system tables of data/ serve as
    // the installed ones.
    void SetUp() override
    {
        RelTest::SetUp();
        TancaTaulesSistRef();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
    }
    void TearDown() override
    {
        TancaTaulesSistRef();
        RelTest::TearDown();
    }

    // Copies a style document of tests/data/sld into the folder; its Windows path.
    std::string CopiaSLD(const std::string &nom, const std::string &desti = "")
    {
        std::string d = desti.empty() ? nom : desti;
        fs::create_directories((dir / d).parent_path());
        fs::copy_file(fs::path(KX_TEST_DATA) / "sld" / nom, dir / d, fs::copy_options::overwrite_existing);
        return Nom(d);
    }

    // An SLD document written by the test.
    std::string EscriuSLD(const std::string &nom, const std::string &text)
    {
        std::ofstream(dir / nom, std::ios::binary) << text;
        return Nom(nom);
    }

    // The ".rel" that the shapefile import leaves: a current layer of the kind letter given, whose
    // main table is the ".dbf" of the same name.
    void PreparaREL(const std::string &capa, char lletra)
    {
        Escriu(capa + lletra + ".rel", "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
                                       "[TAULA_PRINCIPAL]\nNomFitxer=" +
                                           capa + lletra + ".dbf\nIdGrafic=ID_GRAFIC\n");
    }

    // Runs the import for a layer `capa` of the folder, made from the shapefile `shapefile`.
    int Importa(const char *extensio, const std::string &capa, const std::string &sld,
                const std::string &shapefile = "")
    {
        std::string cami = Nom(capa), shp = Nom(shapefile.empty() ? capa : shapefile);
        CONVERSIO_SHP c{extensio, shp.c_str(), cami.c_str(), sld.c_str()};
        int r = ImportaEstilSLD(&c);
        ReiniciaCacheINI();
        return r;
    }

    // The lines of the [COLOR_TEXT] section as the file holds them.
    std::vector<std::string> ClausColorText(const std::string &rel) const
    {
        std::vector<std::string> linies;
        std::istringstream in(Llegeix(rel));
        bool dins = false;
        for (std::string l; std::getline(in, l);)
        {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            if (!l.empty() && l[0] == '[')
            {
                dins = l == "[COLOR_TEXT]";
                continue;
            }
            if (dins && !l.empty()) linies.push_back(l);
        }
        return linies;
    }

    // The [COLOR_TEXT] keys read by configparser, "key=value" in file order.
    std::vector<std::string> ClausConfigparser(const std::string &rel)
    {
        std::string sortida = kxsuport::ConsultaConfigparser(dir, dir / rel,
                                                             "if c.has_section('COLOR_TEXT'):\n"
                                                             "    for k, v in c.items('COLOR_TEXT'):\n"
                                                             "        print('%s=%s' % (k, v))\n",
                                                             false);
        std::vector<std::string> r;
        std::istringstream in(sortida);
        for (std::string l; std::getline(in, l);)
            r.push_back(l);
        return r;
    }

    // The records of a table as dbfdump prints them with -m: one "FIELD: value" line per field,
    // trailing blanks dropped, a blank line between records.
    std::vector<std::vector<std::string>> RegistresDbfdump(const std::string &taula) const
    {
        std::string sortida = KxExecutaOrdreProva({"dbfdump", "-m", (dir / taula).string()});
        std::vector<std::vector<std::string>> registres(1);
        std::istringstream in(sortida);
        for (std::string l; std::getline(in, l);)
        {
            while (!l.empty() && (l.back() == ' ' || l.back() == '\r'))
                l.pop_back();
            if (l.empty())
            {
                if (!registres.back().empty()) registres.emplace_back();
                continue;
            }
            if (l.compare(0, 7, "Record:") == 0) continue;
            registres.back().push_back(l);
        }
        if (registres.back().empty()) registres.pop_back();
        return registres;
    }

    // The field descriptions of a table as dbfdump -h prints them (name, type, width).
    std::string CampsDbfdump(const std::string &taula) const
    {
        std::string sortida = KxExecutaOrdreProva({"dbfdump", "-h", (dir / taula).string()});
        size_t fi = sortida.find("\n\n");
        return fi == std::string::npos ? sortida : sortida.substr(0, fi);
    }

    // A layer table with the fields given (text of width 10, the graphic identifier ID_GRAFIC a
    // number) and no records.
    void CreaTaulaCapa(const std::string &nom, const std::vector<std::string> &camps)
    {
        BASE_DADES_XP *bd = CreaBDXP(static_cast<uint32_t>(camps.size()));
        ASSERT_NE(nullptr, bd);
        for (size_t i = 0; i < camps.size(); i++)
            AssignaCampBDXP(&bd->Camp[i], camps[i].c_str(), nullptr, camps[i] == "ID_GRAFIC" ? 'N' : 'C', 10, 0,
                            CAMP_DBF_VISIBLE);
        bd->nregistres = 0;
        ASSERT_EQ(1, CreaNouFitxerDBF(bd, Nom(nom).c_str(), 0));
        AlliberaBDXP(bd);
    }
};
} // namespace kxsld
