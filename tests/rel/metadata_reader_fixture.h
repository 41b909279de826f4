// Common ground of the tests of the layer metadata reader: the metadata fixture with the
// installed tables, DBF tables made by shapelib, vector file headers packed by Python's struct,
// the ".rel" corpus checked by Python's configparser, and the reader called on a file of the
// test's folder.
#pragma once

#include "rel/md_keys_fixture.h"

#include "helpers/layer_tables.h"

#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "relformat/table_rel_keys.h"

#include <string>
#include <vector>

namespace kxrel
{
class LectorMDTest : public MDClausTest
{
  protected:
    METADADES_CAPA *llegit = nullptr;

    void SetUp() override
    {
        MDClausTest::SetUp();
        ReiniciaSeccionsRELEnCurs();
    }
    void TearDown() override
    {
        AlliberaMetaDades(llegit);
        ReiniciaSeccionsRELEnCurs();
        MDClausTest::TearDown();
    }

    // Reads a file of the folder (or a name as it is given) into `llegit`; the mask.
    uint32_t Llegeix(const std::string &fitxer, uint32_t flags = 0, void **docs = nullptr)
    {
        AlliberaMetaDades(llegit);
        llegit = nullptr;
        const std::string cami = fitxer.find("://") != std::string::npos ? fitxer : Nom(fitxer);
        return LlegeixMetaDades(cami.c_str(), &llegit, docs, flags);
    }

    // A ".rel" of the corpus; configparser must read it as an INI file without duplicates. The
    // INI cache forgets what an earlier case of the test read.
    void EscriuRel(const std::string &nom, const std::string &text)
    {
        ReiniciaCacheINI();
        Escriu(nom, text);
        int codi = -1;
        const std::string sortida = kxsuport::SeccionsConfigparser(dir, dir / nom, &codi);
        ASSERT_EQ(0, codi) << nom << ": " << sortida;
        ASSERT_NE("0\n", sortida) << nom;
    }

    // A DBF table made by shapelib's dbfcreate and dbfadd.
    void CreaDBF(const std::string &fitxer, const std::vector<std::string> &camps,
                 const std::vector<std::vector<std::string>> &files = {}) const
    {
        kxsuport::CreaTaulaShapelib(dir / fitxer, camps, files);
    }

    // The 48-byte header of a vector file ("PNT", "ARC", "NOD", "POL") packed by Python, cut to
    // `mida` bytes when given.
    void CreaCapcalera(const std::string &fitxer, const char *tipus, const std::string &envolupant,
                       int mida = 48) const
    {
        const std::string py = "import struct\n"
                               "b = struct.pack('<3s4sB4dII', b'" +
                               std::string(tipus) + "', b' 1.1', 0, " + envolupant +
                               ", 3, 0)\n"
                               "open(" +
                               Literal((dir / fitxer).string()) + ", 'wb').write(b[:" + std::to_string(mida) +
                               "])\n";
        int codi = -1;
        Python(py, &codi);
        ASSERT_EQ(0, codi) << fitxer;
    }

    static bool CaixaAmb(const std::string &text)
    {
        for (const std::string &c : Caixes())
            if (c.find(text) != std::string::npos) return true;
        return false;
    }
};

// The keys every current layer ".rel" of the corpus begins with.
inline std::string Versio(const char *vers_md = "5", const char *subvers_md = "0")
{
    return std::string("[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=") + vers_md + "\nSubVersMetaDades=" +
           subvers_md + "\n";
}
} // namespace kxrel
