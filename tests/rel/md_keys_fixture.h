// Common ground of the tests of the general keys of a record (reference systems, languages,
// documents, organisations, platform): the metadata fixture with the installed reference-system
// and language tables of data/ in the program folder, a parameter file of the test's own, a new
// record, and the sections of a written ".rel" as Python's configparser reads them.
#pragma once

#include "helpers/rel_fixture.h"

#include "helpers/configparser.h"

#include "settings/corporate_settings.h"
#include "general/ini.h"
#include "settings/language_tables.h"
#include "general/strings.h"
#include "general/library_state.h"
#include "refsys/refsys_tables.h"
#include "refsys/refsys_units.h"
#include "rel/metadata_record.h"
#include "rel/metadata_settings.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace kxrel
{
class MDClausTest : public RelTest
{
  protected:
    METADADES_CAPA *md = nullptr;

    void SetUp() override
    {
        RelTest::SetUp();
        Reinicia();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
        free(FITXER_PARAMETRES);
        FITXER_PARAMETRES = strdup(Nom("KeraXon.par").c_str());
        md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
    }

    void TearDown() override
    {
        AlliberaMetaDades(md);
        Reinicia();
        RelTest::TearDown();
    }

    static void Reinicia()
    {
        TancaTaulesSistRef();
        ReiniciaUnitatsSistRef();
        TancaTaulesIdioma();
        ReiniciaConfiguracioCorporativa();
        FixaRellotgeDataMetaDades(nullptr);
    }

    // A ".rel" in the test's folder; its Windows path.
    std::string Rel(const std::string &nom, const std::string &text) const
    {
        Escriu(nom, text);
        return Nom(nom);
    }

    // Writes the cached file to disk.
    static void Desa(const std::string &rel) { EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str()); }

    // Every key of the file as configparser reads it: "[section]key" -> value.
    std::map<std::string, std::string> Claus(const std::string &fitxer) const
    {
        int codi = -1;
        std::map<std::string, std::string> claus = kxsuport::ClausConfigparser(dir, dir / fitxer, &codi);
        EXPECT_EQ(0, codi);
        return claus;
    }

    // The keys of one section (prefix "[section]").
    static std::map<std::string, std::string> DeSeccio(const std::map<std::string, std::string> &claus,
                                                       const std::string &seccio)
    {
        std::map<std::string, std::string> r;
        const std::string prefix = "[" + seccio + "]";
        for (const auto &kv : claus)
            if (kv.first.compare(0, prefix.size(), prefix) == 0)
                r[kv.first.substr(prefix.size())] = kv.second;
        return r;
    }

    static std::string Literal(const std::string &s) { return kxsuport::LiteralPython(s); }
};
} // namespace kxrel
