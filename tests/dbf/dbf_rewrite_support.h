// Common ground of the tests of operations that rewrite a table: the table opened in a given
// access mode, dbfread's view of its fields and raw records, and write failures injected by
// capping the size of the files this process writes.
#pragma once

#include "dbf_fixture.h"

#include "kx_test_full_disk.h"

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
} // namespace kxdbf
