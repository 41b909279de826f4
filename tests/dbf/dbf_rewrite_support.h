// Common ground of the tests of operations that rewrite a table: the table opened in a given
// access mode, dbfread's view of its fields and raw records, and write failures injected by
// capping the size of the files this process writes.
#pragma once

#include "dbf_fixture.h"

#include "kx_test_full_disk.h"

#include "general/ini.h"

#include <memory>
#include <string>

namespace kxdbf
{
// Caps the size of files written by this process (writes beyond it fail) until TreuLimit.
inline std::unique_ptr<KxDiscPle> &DiscPleActiu()
{
    static std::unique_ptr<KxDiscPle> disc;
    return disc;
}

inline void LimitaMida(rlim_t mida)
{
    DiscPleActiu().reset();
    DiscPleActiu() = std::make_unique<KxDiscPle>(mida);
    EXPECT_TRUE(DiscPleActiu()->Actiu());
}

inline void TreuLimit()
{
    DiscPleActiu().reset();
}

// The names of the table's fields, in order and separated by commas.
inline std::string NomsCamps(const BASE_DADES_XP *bd)
{
    std::string noms;
    for (uint32_t i = 0; i < bd->ncamps; i++)
        noms += std::string(i ? "," : "") + bd->Camp[i].NomCamp;
    return noms;
}

class DbfReescripturaTest : public DbfTest
{
  protected:
    void TearDown() override
    {
        TreuLimit();
        DbfTest::TearDown();
    }

    // A descriptor of `fitxer` for update in the access mode given; with `obre_dades` its data
    // file is open too.
    BASE_DADES_XP *ObreEnMode(uint32_t mode, const char *fitxer = "t.dbf", bool obre_dades = true)
    {
        BASE_DADES_XP *bd = ObreDBF(Nom(fitxer).c_str(), OBRE_DBF_SENSE_REL);
        if (!bd) return nullptr;
        CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
        bd->ModeAcces = mode;
        if (obre_dades)
        {
            EXPECT_EQ(0, ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0));
        }
        return bd;
    }

    // dbfread's view: field definitions, then every record's raw values joined by '|'.
    // `opcions` are more arguments of DBF(); with `compta_esborrats` the count of deleted
    // records ends it.
    std::string DbfRead(const char *fitxer = "t.dbf", const char *opcions = "", bool compta_esborrats = false)
    {
        return Python(
            "from dbfread import DBF\n"
            "t = DBF('" +
            (dir / fitxer).string() + "', raw=True" + opcions +
            ")\n"
            "print(';'.join('%s%s%d.%d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))\n"
            "for r in t:\n"
            "    print('|'.join(v.decode('latin-1') for v in r.values()))\n" +
            (compta_esborrats ? "print(len(t.deleted))\n" : ""));
    }
};
// "t.dbf" and its ".rel" "t.rel", for the tests of a table's fields and their descriptions.
class DbfTaulaRelTest : public DbfReescripturaTest
{
  protected:
    std::string taula, rel;

    void SetUp() override
    {
        DbfReescripturaTest::SetUp();
        taula = Nom("t.dbf");
        rel = Nom("t.rel");
    }

    // "t.dbf": ID N(3), NOM C(4), COTA N(5,1); two records.
    void Taula()
    {
        BASE_DADES_XP *bd = CreaTaula({{"ID", 'N', 3, 0}, {"NOM", 'C', 4, 0}, {"COTA", 'N', 5, 1}});
        ASSERT_TRUE(EscriuTaula(bd, taula, {"   1abcd  2.5", "   2ef   -1.0"}));
        AlliberaBDXP(bd);
    }
    // "t.dbf" described by a REL 4 "t.rel"; nothing of it cached in this process.
    void TaulaDescrita()
    {
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
        Taula();
        EscriuTextWindows(dir / "t.rel", "[VERSIO]\nVers=4\nSubVers=3\n\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n\n"
                                         "[TAULA_PRINCIPAL:ID]\ndescriptor=Identificador\n\n"
                                         "[TAULA_PRINCIPAL:NOM]\ndescriptor=Nom\n\n"
                                         "[TAULA_PRINCIPAL:COTA]\ndescriptor=Cota\n");
    }
    std::string Valor(const char *seccio, const char *clau) const
    {
        char v[256] = "";
        LlegeixCadenaINI(seccio, clau, VALOR_CLAU_ABSENT_INI, v, sizeof v, rel.c_str());
        return v;
    }
    // A character field of 6 bytes with its description.
    static CAMP_BD_XP CampNou(const char *nom, const char *descripcio)
    {
        CAMP_BD_XP c{};
        CopiaCadenaLimitada(c.NomCamp, nom, sizeof c.NomCamp);
        c.TipusCamp = 'C';
        c.BytesPerCamp = 6;
        CopiaCadenaLimitada(c.descripcio[0], descripcio, sizeof c.descripcio[0]);
        return c;
    }
};
} // namespace kxdbf
