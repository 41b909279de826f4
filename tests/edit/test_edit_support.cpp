// The sorted set of u32 numbers and the widening of a table's numeric field before a number that
// does not fit is written.
#include "edit_fixture.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "edit/edit_support.h"
#include "edit/layout_plan.h"
#include "vector/graphic_element_records.h"

#include <cstring>

using namespace kxedit;

TEST(ConjuntOrdenat, KeepsOrderSkipsRepeatsAndGrowsByFive)
{
    CONJUNT_ORDENAT_U32 c{};
    for (uint32_t v : {7u, 3u, 9u, 3u, 0xFFFFFFFEu, 1u, 7u})
        ASSERT_EQ(0, AfegeixConjuntOrdenat(&c, v));
    ASSERT_EQ(5u, c.n);
    EXPECT_EQ(5u, c.capacitat);
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 7, 9, 0xFFFFFFFE}),
              std::vector<uint32_t>(c.valors, c.valors + c.n));
    ASSERT_EQ(0, AfegeixConjuntOrdenat(&c, 4));
    EXPECT_EQ(10u, c.capacitat);
    EXPECT_EQ(4u, c.valors[2]);
    EXPECT_EQ(0, AfegeixConjuntOrdenat(nullptr, 4));
    AlliberaConjuntOrdenat(&c);
    EXPECT_EQ(nullptr, c.valors);
}

TEST_F(EditTest, FieldWidenedInTableAndBuffersWithValueCopied)
{
    GeneraCapa("bucle", "b");
    std::string taula = Nom("capa/bA.dbf");
    BASE_DADES_XP *bd = ObreDBF(taula.c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    char **regs = CreaLlistaBuffers(2, bd->BytesPerRegistre, 0);
    ASSERT_NE(nullptr, regs);
    ASSERT_EQ(1, LlegeixRegistreDBFObrintFitxer(bd, 0, regs[0]));
    ASSERT_EQ(1, LlegeixRegistreDBFObrintFitxer(bd, 1, regs[1]));
    uint32_t llarg = bd->BytesPerRegistre;

    bool eixamplat = true;
    // 9 fits a field of one digit: nothing changes.
    EXPECT_EQ(1, AsseguraAmpladaCamp(bd, 0, 9, 2, regs, &eixamplat, 0));
    EXPECT_FALSE(eixamplat);
    EXPECT_EQ(llarg, bd->BytesPerRegistre);

    EXPECT_EQ(1, AsseguraAmpladaCamp(bd, 0, 123, 2, regs, &eixamplat, 1));
    EXPECT_TRUE(eixamplat);
    EXPECT_EQ(llarg + 2, bd->BytesPerRegistre);
    EXPECT_EQ(3u, bd->Camp[0].BytesPerCamp);
    // The buffers: the value written, the later fields shifted along.
    EXPECT_EQ("123", std::string(regs[1] + 1, 3));
    EXPECT_EQ("  4", std::string(regs[1] + 4, 3)); // N_VERTEXS of arc 1, moved along
    // A field beyond the table's fields changes nothing.
    EXPECT_EQ(1, AsseguraAmpladaCamp(bd, bd->ncamps, 1u << 30, 2, regs, &eixamplat, 1));
    EXPECT_FALSE(eixamplat);
    uint32_t n = 2;
    AlliberaLlistaBuffers(&n, &regs);
    AlliberaBDXP(bd);

    std::string out = Python("from dbfread import DBF\n"
                             "t = DBF(r'" +
                             (dir / "capa" / "bA.dbf").string() +
                             "')\n"
                             "print(t.fields[0].length, [ (r['ID_GRAFIC'], r['NOM']) for r in t])\n");
    EXPECT_EQ("3 [(0, 'arc0_0'), (1, 'arc1_0')]\n", out);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EditTest, FilePlanPlacesKeptRunsAndInsertionsGivenInAnyOrder)
{
    // The same plan given in file order (the kept runs joined into one piece) and with the
    // insertion given late (every run placed on its own again, pieces at one offset in the order
    // given).
    for (bool en_ordre : {true, false})
    {
        Escriu(dir / "pla.bin", "ABCDEFGHIJ");
        PLA_FITXER pla;
        uint64_t o[3] = {};
        pla.Conserva(0, 4, &o[0]);
        if (en_ordre) pla.Substitueix(4, 0, 2) = {'x', 'y'};
        pla.Conserva(4, 3, &o[1]);
        if (!en_ordre) pla.Substitueix(0, 0, 2) = {'x', 'y'};
        pla.Conserva(7, 3, &o[2]);
        EXPECT_EQ(12u, pla.Calcula());
        FILE *f = ObreFitxer(Nom("pla.bin").c_str(), "r+b");
        ASSERT_NE(nullptr, f);
        EXPECT_TRUE(pla.Executa(f, "pla.bin"));
        fclose(f);
        EXPECT_EQ("ABCDxyEFGHIJ", Llegeix(dir / "pla.bin")) << en_ordre;
        EXPECT_EQ((std::vector<uint64_t>{0, 6, 9}), std::vector<uint64_t>(o, o + 3)) << en_ordre;
    }
}
