// The envelope check of an arc layer under the names the editing operations call it by, on the
// layers of the independent generator: stored envelopes that are right, wrong records and
// headers, metadata extents, the refused extension and a missing result byte.
#include "edit/edit_names.h"
#include "edit_fixture.h"
#include "general/ini_cache.h"
#include "refsys/refsys_tables.h"

#include <cstdio>
#include <cstring>

using namespace kxedit;

namespace
{
// The "deu" layer spans x 0..50, y -5..20.
const double MIN_X = 0, MAX_X = 50, MIN_Y = -5, MAX_Y = 20;

// Every test starts from a layer whose records, headers and metadata extents already agree, so any
// difference reported comes from what the test itself spoilt.
class VerificaEnvolupantsTest : public EditTest
{
  protected:
    std::string arc_, pol_;

    void SetUp() override
    {
        EditTest::SetUp();
        // The reference-system tables of data/ serve as the installed ones for the ".rel" reader.
        TancaTaulesSistRef();
        // The global holds a heap string: the old one is freed and its successor must come from
        // strdup, not from a temporary's c_str(). The tables are closed first so that they are
        // opened again from the new directory.
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
        arc_ = GeneraCapa("deu", "rius", "2");
        pol_ = Nom(fs::path("capa") / "rius.pol");
        PosaAmbit("riusA.rel", MAX_X);
        PosaAmbit("riusN.rel", MAX_X);
    }

    void TearDown() override
    {
        TancaTaulesSistRef();
        EditTest::TearDown();
    }

    // Replaces the extent section by cutting from "[EXTENT]" up to the next "[" and appending a
    // new one at the end. When no section follows, the second find gives npos and erase stops at
    // the end of the text. The reference system is added once, since later calls find it there.
    void PosaAmbit(const std::string &rel, double max_x)
    {
        char ambit[200];
        // Seventeen significant digits bring a double back exactly from text; with fewer, the
        // extent that differs from 50 by a few units in the last place could be rounded to 50.
        snprintf(ambit, sizeof ambit, "[EXTENT]\r\nMinX=%.17g\r\nMaxX=%.17g\r\nMinY=%.17g\r\nMaxY=%.17g\r\n", MIN_X,
                 max_x, MIN_Y, MAX_Y);
        std::string text = Llegeix(Capa(rel));
        size_t p = text.find("[EXTENT]");
        if (p != std::string::npos) text.erase(p, text.find("[", p + 1) - p);
        if (text.find("[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]") == std::string::npos)
            text += "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=UTM-31N-ETRS89\r\n";
        Escriu(Capa(rel), text + ambit);
        // The reader keeps ".rel" files it has read; this one changed under it.
        OblidaFitxerINI(Nom(fs::path("capa") / rel).c_str());
    }

    // The f64 at `offset` of a file of the layer.
    double Double(const std::string &fitxer, size_t offset) const
    {
        std::string b = Llegeix(Capa(fitxer));
        double v;
        memcpy(&v, b.data() + offset, 8);
        return v;
    }
    // Changes eight bytes in memory and writes the whole file back, so its length stays the same;
    // the offset must leave eight bytes before the end.
    void PosaDouble(const std::string &fitxer, size_t offset, double v)
    {
        std::string b = Llegeix(Capa(fitxer));
        memcpy(b.data() + offset, &v, 8);
        Escriu(Capa(fitxer), b);
    }
    // MaxX of the header of the ".arc" or ".nod", and of the record of arc i.
    static constexpr size_t MAX_X_CAPCALERA = 16;
    // Records of 56 bytes follow a 48-byte header, and MaxX is the second double of a record: for
    // arc 7, 48 + 392 + 8 = 448.
    static size_t MaxXArc(uint32_t i) { return 48 + 56 * i + 8; }

    // The returned byte still carries the 0xF0 it was given, so callers mask it before comparing.
    // The options go in as a local copy.
    uint8_t Verifica(uint8_t opcions, const char *pol = nullptr)
    {
        uint8_t estat = 0xF0; // the caller's own bits stay
        VerificaEnvolupantsCapaArcs(pol, arc_.c_str(), &opcions, &estat);
        EXPECT_EQ(0xF0, estat & 0xF0);
        return estat;
    }
};

TEST_F(VerificaEnvolupantsTest, ALayerWhoseEnvelopesAreRightIsLeftAsItIs)
{
    auto abans = Fotografia();
    for (uint8_t opcions : {0, 1, 2, 3})
    {
        // Odd option values also pass the polygon file, so the check runs both with and without
        // one.
        uint8_t estat = Verifica(opcions, opcions & 1 ? pol_.c_str() : nullptr);
        EXPECT_EQ(0, estat & (ESTAT_ENV_ERROR | ESTAT_ENV_DIFERENT)) << int(opcions);
        EXPECT_EQ(ESTAT_ENV_MD_IGUAL, CampMDEstatEnvolupants(estat)) << int(opcions);
        EXPECT_EQ(abans, Fotografia()) << int(opcions);
    }
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
    EXPECT_EQ("OK", Comprova().substr(0, 2));
}

// The loop at x 40..50 (arc 7) stored as reaching 60, and both headers with it.
TEST_F(VerificaEnvolupantsTest, AWideArcRecordIsFoundAndOnlyTheHeadersAreRepaired)
{
    PosaDouble("rius.arc", MaxXArc(7), 60);
    PosaDouble("rius.arc", MAX_X_CAPCALERA, 60);
    PosaDouble("rius.nod", MAX_X_CAPCALERA, 60);
    auto abans = Fotografia();

    uint8_t estat = Verifica(0);
    EXPECT_EQ(ESTAT_ENV_DIFERENT, estat & (ESTAT_ENV_ERROR | ESTAT_ENV_DIFERENT));
    EXPECT_EQ(abans, Fotografia()) << "nothing is written without the option";

    // The repairing call still reports the difference: the status tells what was found, not what
    // is left.
    estat = Verifica(OPCIO_ENV_CORREGEIX_ARCS);
    EXPECT_EQ(ESTAT_ENV_DIFERENT, estat & (ESTAT_ENV_ERROR | ESTAT_ENV_DIFERENT));
    // The header returns to 50 while arc 7's record still says 60, so the repaired value cannot
    // have been gathered from the records on disk.
    EXPECT_EQ(MAX_X, Double("rius.arc", MAX_X_CAPCALERA));
    EXPECT_EQ(MAX_X, Double("rius.nod", MAX_X_CAPCALERA));
    EXPECT_EQ(60, Double("rius.arc", MaxXArc(7))) << "the record on disk keeps its envelope";
    EXPECT_EQ(abans.at("riusA.rel"), Fotografia().at("riusA.rel"));
}

TEST_F(VerificaEnvolupantsTest, MetadataExtentsCompareWithinTheRelativeTolerance)
{
    struct Cas
    {
        double max_x;
        uint8_t opcions;
        uint8_t camp;
        bool reescrit;
    } casos[] = {
        {MAX_X * (1 + 4 * DBL_EPSILON), 0, ESTAT_ENV_MD_IGUAL, false},
        {MAX_X * (1 + 4 * DBL_EPSILON), OPCIO_ENV_CORREGEIX_MD, ESTAT_ENV_MD_IGUAL, false},
        {51, 0, ESTAT_ENV_MD_DIFERENT, false},
        {51, OPCIO_ENV_CORREGEIX_MD, ESTAT_ENV_MD_DIFERENT, true},
    };
    // The first two cases exceed 50 by about 4.4e-14, which counts as equal, so even the repair
    // option leaves the files alone. An extent of 51 is different, and is rewritten when the
    // option is given.
    for (const Cas &c : casos)
    {
        // Both metadata files are set afresh for every case, so a rewrite made by one case does
        // not reach the next.
        PosaAmbit("riusA.rel", c.max_x);
        PosaAmbit("riusN.rel", c.max_x);
        auto abans = Fotografia();
        uint8_t estat = Verifica(c.opcions);
        EXPECT_EQ(0, estat & (ESTAT_ENV_ERROR | ESTAT_ENV_DIFERENT)) << c.max_x;
        EXPECT_EQ(c.camp, CampMDEstatEnvolupants(estat)) << c.max_x;
        auto despres = Fotografia();
        EXPECT_EQ(abans.at("rius.arc"), despres.at("rius.arc"));
        EXPECT_EQ(abans.at("rius.nod"), despres.at("rius.nod"));
        for (const char *rel : {"riusA.rel", "riusN.rel"})
            EXPECT_EQ(c.reescrit, abans.at(rel) != despres.at(rel)) << rel << " " << c.max_x;
        if (c.reescrit)
        {
            // Read again, the rewritten extent now agrees.
            estat = Verifica(0);
            EXPECT_EQ(ESTAT_ENV_MD_IGUAL, CampMDEstatEnvolupants(estat));
        }
    }
}

TEST_F(VerificaEnvolupantsTest, AnUpperCaseExtensionIsRefusedSilentlyAndNoResultByteIsNeeded)
{
    auto abans = Fotografia();
    // Only the extension's case changes. The refusal sets the error bit, leaves the difference bit
    // clear and marks the metadata as not compared.
    std::string majuscules = arc_.substr(0, arc_.size() - 3) + "ARC";
    uint8_t opcions = 3, estat = 0;
    VerificaEnvolupantsCapaArcs(nullptr, majuscules.c_str(), &opcions, &estat);
    EXPECT_EQ(ESTAT_ENV_ERROR, estat & (ESTAT_ENV_ERROR | ESTAT_ENV_DIFERENT));
    EXPECT_EQ(ESTAT_ENV_MD_NO_COMPARAT, CampMDEstatEnvolupants(estat));
    EXPECT_TRUE(Caixes().empty());

    VerificaEnvolupantsCapaArcs(nullptr, majuscules.c_str(), &opcions, nullptr);
    PosaDouble("rius.arc", MAX_X_CAPCALERA, 60);
    VerificaEnvolupantsCapaArcs(nullptr, arc_.c_str(), &opcions, nullptr);
    EXPECT_EQ(MAX_X, Double("rius.arc", MAX_X_CAPCALERA)) << "the repair is done without a result byte";
    // The repaired header makes the whole file equal, byte for byte, to the one photographed
    // before it was spoilt.
    EXPECT_EQ(abans.at("rius.arc"), Fotografia().at("rius.arc"));
}

TEST_F(VerificaEnvolupantsTest, OneArcRecordIsComparedAndCorrectedOnlyInTheIndex)
{
    INDEX_TOPOLOGIC index{};
    ASSERT_EQ(0, CarregaIndexTopologic(pol_.c_str(), arc_.c_str(), &index));
    // Opened for reading, so a correction can reach the index but not the file through this
    // stream.
    FILE *f = fopen(Capa("rius.arc").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    auto abans = Fotografia();

    // Arc 2 runs from (10, 10) to (0, 10).
    const ENVOLUPANT be{0, 10, 10, 10};
    // The true MinY is 10; the wrong value exists only in memory, and the file still holds the
    // right vertices to compare with.
    index.arcs[2].envolupant.MinY = 9;
    uint8_t opcions = 0, estat = 0xFF;
    VerificaEnvolupantArc(f, 2, &index, &opcions, &estat);
    EXPECT_EQ(0xF0 | ESTAT_ENV_DIFERENT, estat) << "bits 0 to 3 are cleared first";
    EXPECT_EQ(9, index.arcs[2].envolupant.MinY);

    opcions = OPCIO_ENV_CORREGEIX_ARCS;
    VerificaEnvolupantArc(f, 2, &index, &opcions, nullptr);
    const ENVOLUPANT &e = index.arcs[2].envolupant;
    EXPECT_TRUE(e.MinX == be.MinX && e.MaxX == be.MaxX && e.MinY == be.MinY && e.MaxY == be.MaxY);

    // With the index entry corrected, a second check finds no difference and sets no bit.
    estat = 0;
    VerificaEnvolupantArc(f, 2, &index, &opcions, &estat);
    EXPECT_EQ(0, estat);
    fclose(f);
    AlliberaIndexTopologic(&index);
    EXPECT_EQ(abans, Fotografia());
}
} // namespace
