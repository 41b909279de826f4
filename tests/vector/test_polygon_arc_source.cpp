// The arc file a polygon file was built on, from its "P.rel" or from an older ".dvp".
#include "rel/polygon_arc_source.h"

#include "vector_fixture.h"

using namespace kxvect;

namespace
{
// Each test writes a "P.rel" or ".dvp" into directory d, asks for the arc file through Dona, and
// compares both the path returned and the messages recorded by Caixes.
class FontArcsTest : public VectorTest
{
  protected:
    void SetUp() override
    {
        VectorTest::SetUp();
        fs::create_directories(dir / "d");
    }
    std::string Dona(const std::string &poligons)
    {
        char desti[MIDA_CAMI];
        // Non-zero filler keeps the buffer from starting out as an empty string, which is the
        // answer expected on failure.
        memset(desti, 'x', sizeof desti);
        return DonaFitxerArcsDePoligons(desti, poligons.c_str());
    }
    void Rel(const std::string &versio, const std::string &font)
    {
        // The version is a whole "key=value" line, so a caller can leave the key out by passing
        // another one, such as "Altre=1".
        Escriu(dir / "d" / "parcelsP.rel",
               "[VERSIO]\r\n" + versio + "\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=" + font + "\r\n");
    }
};
} // namespace

TEST_F(FontArcsTest, DelRelDeVersio4)
{
    std::string pol = W(dir / "d" / "parcels.pol");
    struct
    {
        const char *versio, *font;
        std::string esperat;
    } casos[] = {
        {"VersMetaDades=4", "..\\a\\parcels.arc", W(dir / "a" / "parcels.arc")},
        {"VersMetaDades=5", "parcels", W(dir / "d" / "parcels.arc")},
        {"VersMetaDades=12", "  ..\\a\\arcs.ARC  ", W(dir / "a" / "arcs.arc")},
        {"VersMetaDades=4.3", ".arc", W(dir / "d" / ".arc.arc")}, // only longer names lose ".arc"
    };
    for (auto &c : casos)
    {
        Rel(c.versio, c.font);
        EscriuCadenaINI(nullptr, nullptr, nullptr, nullptr);
        // Every pass rewrites the same "parcelsP.rel", so values cached from the previous case
        // must be dropped before the lookup.
        ReiniciaCacheINI();
        EXPECT_EQ(c.esperat, Dona(pol)) << c.font;
    }
    EXPECT_TRUE(Caixes().empty());
    // Without an extension the answer has none either.
    Rel("VersMetaDades=4", "..\\a\\parcels.arc");
    ReiniciaCacheINI();
    EXPECT_EQ(W(dir / "a" / "parcels"), Dona(W(dir / "d" / "parcels")));
}

TEST_F(FontArcsTest, ValorEnBlancAlRel)
{
    Rel("VersMetaDades=4", "   ");
    std::string rel = W(dir / "d" / "parcelsP.rel");
    EXPECT_EQ("", Dona(W(dir / "d" / "parcels.pol")));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, "",
                                           "ArcSource", "OVERVIEW:ASPECTES_TECNICS", rel)},
              Caixes());
}

TEST_F(FontArcsTest, DocumentacioAntiga)
{
    std::string pol = W(dir / "d" / "parcels.pol");
    std::string dvp = W(dir / "d" / "parcels.dvp");
    // Version 3 metadata, or none at all: the ".dvp" says it.
    for (const char *versio : {"VersMetaDades=3", "Altre=1"})
    {
        // This source would resolve to d\no\aquest.arc, so getting a\vell.arc below shows that the
        // ".rel" value was passed over.
        Rel(versio, "no\\aquest");
        ReiniciaCacheINI();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before Dona reads it.
        std::ofstream(dir / "d" / "parcels.dvp", std::ios::binary)
            << "file title  : parcels\r\nARC source  : ..\\a\\vell\r\nobject type : polygon\r\n";
        EXPECT_EQ(W(dir / "a" / "vell.arc"), Dona(pol)) << versio;
    }
    EXPECT_TRUE(Caixes().empty());

    // A key after a short line is not reached; a missing key and a missing file are reported.
    Escriu(dir / "d" / "parcels.dvp", "file title  : parcels\r\n\r\nARC source  : ..\\a\\vell\r\n");
    // The ".rel" still holds "Altre=1" from the last pass, so the lookup goes to the ".dvp" again.
    EXPECT_EQ("", Dona(pol));
    EXPECT_EQ(Msg(msg_general::Error_format_d_fitxer_documentacio_s, 0, dvp) +
                  Msg(msg_general::No_trobo_parametre_ARC_source),
              Caixes().back());
    fs::remove(dir / "d" / "parcels.dvp");
    // Drops the format error recorded above, since the last check compares the whole list of
    // messages.
    KxGravadoraBuida();
    EXPECT_EQ("", Dona(pol));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_puc_obrir_s, dvp)}, Caixes());
}
