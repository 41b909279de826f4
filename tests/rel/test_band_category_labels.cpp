// The category labels of a band read from its joined table: the outcome a caller can tell apart
// (labels, none, or a table that cannot give them), and labels joined without a separator as the
// guided mode of a contraction compares them.
#include "rel/band_table_fixture.h"

#include "rel/band_category_labels.h"

#include <map>

namespace kxrel
{
namespace
{
class EtiquetesBandaTest : public TaulaBandaTest
{
  protected:
    struct Etiquetes
    {
        int resultat = -1;
        bool hi_ha = false;
        int32_t n = -1;
        std::map<int32_t, std::string> textos;
    };
    Etiquetes Llegeix(const char *separador, uint32_t banda = 0)
    {
        Etiquetes e;
        char **etiquetes = reinterpret_cast<char **>(1);
        e.resultat =
            LlegeixEtiquetesCategoriesBanda(&etiquetes, &e.n, nullptr, separador, md, banda, nullptr);
        e.hi_ha = etiquetes != nullptr;
        for (int32_t i = 0; etiquetes && i < e.n; i++)
            if (etiquetes[i]) e.textos[i] = etiquetes[i];
        AlliberaLlistaEtiquetes(etiquetes, e.n);
        return e;
    }
};

TEST_F(EtiquetesBandaTest, FieldsJoinedByTheSeparatorOrWithoutOne)
{
    Prepara({"-n", "VALUE", "5", "0", "-s", "NOM", "20", "-s", "TIPUS", "10"},
            {{"1", "Forest", "A"}, {"3", "Water", "B"}, {"3", "Lake", "C"}}, 0);
    struct
    {
        const char *separador;
        std::map<int32_t, std::string> esperat;
    } casos[] = {
        {"", {{1, "ForestA"}, {3, "WaterBLakeC"}}},
        {nullptr, {{1, "ForestA"}, {3, "WaterBLakeC"}}},
        {" | ", {{1, "Forest | A"}, {3, "Water | B | Lake | C"}}},
    };
    for (const auto &c : casos)
    {
        Etiquetes e = Llegeix(c.separador);
        EXPECT_EQ(0, e.resultat);
        EXPECT_EQ(4, e.n);
        EXPECT_EQ(c.esperat, e.textos) << (c.separador ? c.separador : "null");
    }
    EXPECT_TRUE(Caixes().empty());
}

// None is a success; a table that cannot give labels is a failure after its message.
TEST_F(EtiquetesBandaTest, NoLabelsAreASuccessAndAnUnusableTableAFailure)
{
    Prepara({"-n", "VALUE", "4", "0", "-n", "AREA", "6", "1"}, {{"1", "2.5"}}, 0);
    Camp(1).visible = CAMP_DBF_OCULT;
    Etiquetes e = Llegeix("");
    EXPECT_EQ(1, e.resultat);
    EXPECT_FALSE(e.hi_ha);
    EXPECT_EQ(0, e.n);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find(Msg(msg_general::Taula_sense_camps_descriptius_llegenda)));
    KxGravadoraBuida();

    Camp(1).visible = CAMP_DBF_VISIBLE;
    EXPECT_EQ(0, Llegeix("").resultat);
    Banda().visible = BANDA_VISIBLE;
    e = Llegeix("");
    EXPECT_EQ(0, e.resultat);
    EXPECT_FALSE(e.hi_ha);
    EXPECT_EQ(0, e.n);
    Banda().visible = BANDA_AMB_TAULES_JOIN;
    e = Llegeix("", 1);
    EXPECT_EQ(0, e.resultat);
    EXPECT_FALSE(e.hi_ha);
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
} // namespace kxrel
