// Envelopes of an arc layer checked against its vertices (records, the ".arc" and ".nod" headers
// and the metadata extents, repaired on request), and clip frames of selected arcs or polygons.
#include "vector/envelope_checks.h"

#include "odbc/condition_sets.h"
#include "general/little_endian.h"
#include "img/extent.h"
#include "polygon_layer_fixture.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"

using namespace kxvect;

namespace
{
const char SIST_REF[] =
    "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=UTM-31N-ETRS89\r\n";

// Three arcs round the points (0, 0), (10, 5), (20, -3): the layer spans x 0..20, y -3..5.
std::vector<ARC_PROVA> ArcsCapa()
{
    // The arcs join end to end into one ring. Arc 1 has three vertices and a true MaxX of 20; the
    // tests below falsify that value and also rely on the size of its coordinates.
    return {
        {{{0, 0}, {10, 0}, {10, 5}}, {}},
        {{{10, 5}, {20, 5}, {20, -3}}, {}},
        {{{20, -3}, {0, 0}}, {}},
    };
}
const ENVOLUPANT CAPA{0, 20, -3, 5};

// %g keeps six significant digits. That is enough for the small whole numbers used here, but an
// extent with more digits would come back rounded and fail the exact comparison in Iguals.
std::string Rel(const ENVOLUPANT &e)
{
    char ambit[200];
    snprintf(ambit, sizeof ambit, "[EXTENT]\r\nMinX=%g\r\nMaxX=%g\r\nMinY=%g\r\nMaxY=%g\r\n", e.MinX, e.MaxX,
             e.MinY, e.MaxY);
    return std::string("[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n") +
           ambit + SIST_REF + "[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n";
}

bool Iguals(const ENVOLUPANT &a, const ENVOLUPANT &b)
{
    return a.MinX == b.MinX && a.MaxX == b.MaxX && a.MinY == b.MinY && a.MaxY == b.MaxY;
}

// Gives each test a fresh three-arc layer with metadata and tables for its arcs (capaA) and its
// nodes (capaN). The helpers damage one stored envelope at a time and read it back, so that a test
// can tell which copy the check has compared or repaired.
class ComprovacioTest : public CapaPoligonsTest
{
  protected:
    std::string arc_, nod_;

    void SetUp() override
    {
        CapaPoligonsTest::SetUp();
        arc_ = Nom("capa.arc");
        nod_ = Nom("capa.nod");
        // GTEST_SKIP returns from SetUp, so neither the files below nor the test body are reached
        // without the tool.
        if (!TeEina("dbfcreate")) GTEST_SKIP() << "shapelib tools are not installed";
        // An ASSERT inside a helper returns from that helper alone; this wrapper also stops SetUp.
        ASSERT_NO_FATAL_FAILURE(EscriuArcs(arc_, ArcsCapa()));
        Escriu(dir / "capaA.rel", Rel(CAPA));
        Escriu(dir / "capaN.rel", Rel(CAPA));
        ASSERT_NO_FATAL_FAILURE(Taula("capaA.dbf", {{"0", "a"}, {"1", "b"}, {"2", "c"}}));
        ASSERT_NO_FATAL_FAILURE(Taula("capaN.dbf", {{"0", "a"}, {"1", "b"}, {"2", "c"}}));
    }

    // EXPECT is used here since gtest's ASSERT macros cannot return from a function with a result.
    ENVOLUPANT Capcalera(const std::string &nom, const char *tipus)
    {
        FITXER_PROVA f(nom, "rb");
        CAPCALERA_VECTOR c;
        EXPECT_EQ(0, LlegeixCapcaleraVector(f, tipus, &c));
        return c.envolupant;
    }
    void PosaCapcalera(const std::string &nom, const char *tipus, const ENVOLUPANT &e)
    {
        // Mode "r+b" keeps the rest of the file; "wb" would cut it to nothing. The header is read
        // first so that the fields other than the envelope go back as they were.
        FITXER_PROVA f(nom, "r+b");
        CAPCALERA_VECTOR c;
        ASSERT_EQ(0, LlegeixCapcaleraVector(f, tipus, &c));
        c.envolupant = e;
        ASSERT_EQ(0, EscriuCapcaleraVector(f, &c));
    }
    // MaxX of arc i's record in the file.
    void PosaMaxXArc(uint32_t i, double x)
    {
        std::string b = Llegeix(dir / "capa.arc");
        // The arc records start at byte 48 and take 56 bytes each, with MinX first and MaxX 8
        // bytes later. For arc 1 that is 48 + 56 + 8 = byte 112.
        kxle::PosaF64(reinterpret_cast<uint8_t *>(&b[48 + 56 * i + 8]), x);
        Escriu(dir / "capa.arc", b);
    }
    double MaxXArc(uint32_t i)
    {
        std::string b = Llegeix(dir / "capa.arc");
        return kxle::TreuF64(reinterpret_cast<const uint8_t *>(b.data() + 48 + 56 * i + 8));
    }
    ENVOLUPANT AmbitMD(const std::string &nom)
    {
        METADADES_CAPA *md = nullptr;
        EXPECT_EQ(0u, LlegeixMetaDades(nom.c_str(), &md, nullptr, LLEGEIX_MD_SENSE_TAULES) &
                          MD_LLEGIDA_NO_USABLE);
        ENVOLUPANT e{};
        if (md)
        {
            // The extent is copied out before the metadata is released. If the read gives no
            // metadata, the zeros of e are returned and the expectation above judges the status.
            e = md->Ambit.EXTENT;
            AlliberaMetaDades(md);
        }
        return e;
    }
    // Runs the check and returns the four low bits of the state. The high bits go in set and must
    // come back set. The options are passed by address, so the check works on this function's own
    // copy.
    uint8_t Comprova(uint8_t opcions, const std::string &arc, const char *pol = nullptr)
    {
        uint8_t estat = 0xF0; // bits of the caller that stay as they are
        ComprovaEnvolupantsCapaArcs(pol, arc.c_str(), &opcions, &estat);
        EXPECT_EQ(0xF0, estat & 0xF0);
        return static_cast<uint8_t>(estat & 0x0F);
    }
};
} // namespace

TEST_F(ComprovacioTest, MatriuDOpcionsIEstat)
{
    const ENVOLUPANT ample{0, 25, -3, 5}; // the union with arc 1 stretched to x 25
    const ENVOLUPANT md_dolent{0, 50, -3, 5};
    // A layer keeps its envelope in several places: the arc records, the two file headers and the
    // two metadata extents. Each row damages some of them, then gives the state reported and what
    // every header and extent must hold afterwards. A repaired disagreement is still reported: the
    // repaired rows keep their 0x02 or 0x04.
    struct CAS
    {
        const char *nom;
        bool capcalera_dolenta;  // the ".arc" header says x 0..30
        double max_x_arc_1;      // stored MaxX of arc 1 (20 is right)
        bool capcalera_com_arcs; // the ".arc" header says the union of the stored records
        // Both ".rel" files say x 0..50 instead of 0..20.
        bool md_dolenta;
        // Option 1 works on the arc side: it corrects records in memory and repairs the headers.
        // Option 2 repairs the metadata from the union of the records, whether corrected or not.
        // With option 2 alone and arc 1 stretched to 25, the metadata therefore ends as x 0..25.
        uint8_t opcions;
        // 0x02 stands for a disagreement among records and headers, 0x04 for one with the
        // metadata. A record of 25 without option 1 gives 0x06, because the stretched union also
        // differs from the metadata; with option 1 the corrected union matches it again and 0x02
        // is left.
        uint8_t estat;  // bits 0-3
        ENVOLUPANT arc; // the ".arc" header afterwards
        ENVOLUPANT nod;
        ENVOLUPANT md; // both metadata extents afterwards
    } casos[] = {
        {"all agree", false, 20, false, false, 3, 0x00, CAPA, CAPA, CAPA},
        {"header wrong, no options", true, 20, false, false, 0, 0x02, {0, 30, -3, 5}, CAPA, CAPA},
        {"header wrong, repaired", true, 20, false, false, 1, 0x02, CAPA, CAPA, CAPA},
        {"record wrong, no options", false, 25, false, false, 0, 0x06, CAPA, CAPA, CAPA},
        {"record wrong, corrected in memory", false, 25, false, false, 1, 0x02, CAPA, CAPA, CAPA},
        {"record and header wrong, repaired", false, 25, true, false, 1, 0x02, CAPA, CAPA, CAPA},
        {"record and header wrong, no options", false, 25, true, false, 2, 0x06, ample, CAPA, ample},
        {"metadata wrong, no options", false, 20, false, true, 1, 0x04, CAPA, CAPA, md_dolent},
        {"metadata wrong, repaired", false, 20, false, true, 2, 0x04, CAPA, CAPA, CAPA},
        {"everything wrong, everything repaired", true, 20, false, true, 3, 0x06, CAPA, CAPA, CAPA},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        // The files are written anew for every row, since a repair made by the row before would
        // otherwise remain.
        ASSERT_NO_FATAL_FAILURE(EscriuArcs(arc_, ArcsCapa()));
        Escriu(dir / "capaA.rel", Rel(c.md_dolenta ? md_dolent : CAPA));
        Escriu(dir / "capaN.rel", Rel(c.md_dolenta ? md_dolent : CAPA));
        // The ".rel" files have just changed on disk, so INI contents cached from the previous row
        // must go before the check reads them.
        ReiniciaCacheINI();
        if (c.capcalera_dolenta) PosaCapcalera(arc_, "arc", {0, 30, -3, 5});
        if (c.capcalera_com_arcs) PosaCapcalera(arc_, "arc", ample);
        // Runs in every row; where the record is not to be damaged it stores the correct 20 over
        // itself. It rewrites the file from what it reads, so a header patched just above
        // survives.
        PosaMaxXArc(1, c.max_x_arc_1);
        // Taken after the damage, so that an unchanged file means the damage was left in place
        // too.
        const std::string abans_arc = Llegeix(dir / "capa.arc"), abans_nod = Llegeix(dir / "capa.nod");

        EXPECT_EQ(c.estat, Comprova(c.opcions, arc_));
        // A disagreement is reported through the state alone, without a message box.
        EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
        EXPECT_TRUE(Iguals(c.arc, Capcalera(arc_, "arc")));
        EXPECT_TRUE(Iguals(c.nod, Capcalera(nod_, "nod")));
        // The records in the file are never rewritten.
        EXPECT_EQ(c.max_x_arc_1, MaxXArc(1));
        // Without option 1 both files must stay identical to the byte. With it the headers may be
        // rewritten, so the envelopes compared above are the test.
        if (!(c.opcions & OPCIO_ENV_CORREGEIX_ARCS))
        {
            EXPECT_EQ(abans_arc, Llegeix(dir / "capa.arc"));
            EXPECT_EQ(abans_nod, Llegeix(dir / "capa.nod"));
        }
        // The check may have rewritten the ".rel" files; the cache is dropped so that AmbitMD sees
        // what is on disk.
        ReiniciaCacheINI();
        EXPECT_TRUE(Iguals(c.md, AmbitMD(arc_)));
        EXPECT_TRUE(Iguals(c.md, AmbitMD(nod_)));
    }
}

TEST_F(ComprovacioTest, ComprovacionsQueFallen)
{
    // Another extension, in any case: nothing opened, nothing said.
    EXPECT_EQ(0x09, Comprova(3, Nom("capa.ARC")));
    EXPECT_EQ(0x09, Comprova(3, Nom("capa.nod")));
    EXPECT_TRUE(Caixes().empty());
    // No metadata for the arcs.
    fs::remove(dir / "capaA.rel");
    // Without this reset the removed ".rel" could still be answered from the cache.
    ReiniciaCacheINI();
    EXPECT_EQ(0x09, Comprova(3, arc_));
    // The boxes raised by the missing metadata are discarded unchecked, so that the next list
    // holds the node file's message alone.
    KxGravadoraBuida();
    // No node file.
    fs::remove(dir / "capa.nod");
    EXPECT_EQ(0x09, Comprova(3, arc_));
    // The arc metadata is still missing at this point, yet the node file is the one reported: it
    // is met first and ends the check.
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_puc_obrir_s, nod_)}), Caixes());
    KxGravadoraBuida();
    // A file that is not an arc file.
    Escriu(dir / "brossa.arc", std::string(100, 'x'));
    EXPECT_EQ(0x09, Comprova(3, Nom("brossa.arc")));
    // Other boxes may come before the read error, so the last one is compared.
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::Error_lectura_fitxer_original), Caixes().back());
}

TEST_F(ComprovacioTest, UnArcSenseMemoriaPerALesSevesCoordenades)
{
    INDEX_TOPOLOGIC index{};
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc_.c_str(), &index));
    FITXER_PROVA f(arc_, "rb");
    // The state starts with 0x02 already set, to show that an arc which agrees clears it.
    uint8_t opcions = 1, estat = 0xF2;
    ComprovaEnvolupantArc(f, 1, &index, &opcions, &estat);
    EXPECT_EQ(0xF0, estat); // the arc agrees: its bits and field are cleared
    // Just the index in memory is falsified; the vertices in the file still give 20.
    index.arcs[1].envolupant.MaxX = 99;
    ComprovaEnvolupantArc(f, 1, &index, &opcions, &estat);
    EXPECT_EQ(0xF2, estat);
    EXPECT_EQ(20, index.arcs[1].envolupant.MaxX); // replaced in the index
    // Arc 1 needs 3 vertices x 2 doubles x 8 bytes = 48 bytes, more than the limit of 16, so its
    // coordinates cannot be loaded. The limit is lifted right after the call, before anything else
    // needs memory.
    KxFixaLimitMemoriaGlobal(16);
    ComprovaEnvolupantArc(f, 1, &index, &opcions, &estat);
    KxFixaLimitMemoriaGlobal(0);
    // The failure code 0x09 replaces the 0x02 left by the previous call, and the caller's high
    // bits stay.
    EXPECT_EQ(0xF9, estat);
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_mem_I64u_bytes, uint64_t{48})}), Caixes());
    AlliberaIndexTopologic(&index);
}

// Clip frames of the records that a selection meets, through the layer's REL 4 ".rel".
namespace
{
// Builds four separate squares, each a single closed arc, stored both as an arc layer and as a
// polygon layer. Each layer has a table whose NOM values pick records, so the expected frames can
// be worked out from the squares by hand.
class MarcSeleccioTest : public CapaPoligonsTest
{
  protected:
    void SetUp() override
    {
        CapaPoligonsTest::SetUp();
        if (!TeEina("dbfcreate")) GTEST_SKIP() << "shapelib tools are not installed";
        // Polygons 1 to 4 are squares of sides 10, 10, 10, and the rings of polygon 4.
        std::vector<ARC_PROVA> arcs = {
            {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {}},
            {{{20, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 0}}, {}},
            {{{40, 5}, {50, 5}, {50, 15}, {40, 15}, {40, 5}}, {}},
            {{{100, -7}, {110, -7}, {110, 3}, {100, 3}, {100, -7}}, {}},
        };
        const uint8_t ext = ARC_ANELL_EXTERIOR | ARC_TANCA_ANELL;
        // Element 0 comes before the squares and has no exterior ring, so there are five elements
        // and polygon k is bounded by arc k - 1. The table identifiers below depend on this shift.
        std::vector<POLIGON_PROVA> poligons = {
            {{{ARC_TANCA_ANELL, 0}}, 0}, {{{ext, 0}}, 1}, {{{ext, 1}}, 1}, {{{ext, 2}}, 1}, {{{ext, 3}}, 1}};
        ASSERT_NO_FATAL_FAILURE(EscriuArcs(Nom("sel.arc"), arcs));
        ASSERT_NO_FATAL_FAILURE(EscriuPoligons(Nom("sel.pol"), poligons, arcs, Nom("sel.arc")));
        // The polygon table: identifiers 1 to 4, then 5 (the element count) and -1, which name no polygon.
        Taula("selP.dbf", {{"1", "a"}, {"2", "b"}, {"4", "b"}, {"5", "c"}, {"-1", "c"}});
        Escriu(dir / "selP.rel",
               "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n"
               "[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=" +
                   Nom("sel.arc") + "\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=selP.dbf\r\nIdGrafic=ID\r\n");
        // Arc identifiers start at 0. Arc 3 has two rows, so it is met by both "a" and "b".
        Taula("selA.dbf", {{"0", "a"}, {"3", "a"}, {"3", "b"}});
        Escriu(dir / "selA.rel",
               "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n"
               "[TAULA_PRINCIPAL]\r\nNomFitxer=selA.dbf\r\nIdGrafic=ID\r\n");
        ReiniciaCacheINI();
    }

    // The frame of the records whose NOM is `nom`; {} after a failure.
    std::vector<double> Marc(const char *fitxer, const char *nom)
    {
        // calloc leaves the fields that are not set here at zero. AlliberaCondicions is followed
        // by a separate free, which releases the structure itself.
        auto *c = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
        // The column is given by its name in NomCamp, so table and field both take the by-name
        // marker instead of an index.
        c->Condicio[0].Taula = c->Condicio[0].Camp = TAULA_CONDICIO_PER_NOM;
        c->Condicio[0].NomCamp = strdup("NOM");
        c->Condicio[0].Operador = EQ;
        c->Condicio[0].Valor = strdup(nom);
        // The -1 values would show up in the result if a successful call left a field unwritten.
        ENVOLUPANT e{-1, -1, -1, -1};
        int r = CalculaEnvolupantSeleccio(&e, Nom(fitxer).c_str(), c);
        AlliberaCondicions(c, 1);
        free(c);
        // A failure must be exactly 1. It becomes an empty vector, which cannot be confused with a
        // frame of four numbers.
        if (r != 0)
        {
            EXPECT_EQ(1, r);
            return {};
        }
        return {e.MinX, e.MaxX, e.MinY, e.MaxY};
    }
};
} // namespace

TEST_F(MarcSeleccioTest, MarcsDeLaSeleccio)
{
    struct CAS
    {
        const char *fitxer, *nom;
        std::vector<double> marc;
    } casos[] = {
        {"sel.pol", "a", {0, 10, 0, 10}},    // a single polygon: its record's envelope
        {"sel.pol", "b", {20, 110, -7, 10}}, // polygons 2 and 4
        {"SEL.POL", "a", {0, 10, 0, 10}},    // the extension in any case
        {"sel.arc", "a", {0, 110, -7, 10}},  // arcs 0 and 3
        {"sel.arc", "b", {100, 110, -7, 3}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(std::string(c.fitxer) + " " + c.nom);
        // For "b" in the polygon layer, x 20..30 with y 0..10 and x 100..110 with y -7..3 join
        // into x 20..110, y -7..10. Polygon 3 falls inside that x range without having been
        // selected.
        EXPECT_EQ(c.marc, Marc(c.fitxer, c.nom));
    }
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

TEST_F(MarcSeleccioTest, SenseRegistresNoHiHaMarc)
{
    // Met only by identifiers that number no polygon (5 of 5 polygons, and -1).
    EXPECT_TRUE(Marc("sel.pol", "c").empty());
    // This message names the ".rel", while a selection without any record names the ".dbf" below,
    // so the two causes can be told apart.
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_genera_marc_retall_s, Nom("selP.rel"))}),
              Caixes());
    // Met by no record at all: the selection says so itself.
    KxGravadoraBuida();
    EXPECT_TRUE(Marc("sel.pol", "zzz").empty());
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_genera_marc_retall_s, Nom("selP.dbf"))}),
              Caixes());
}

TEST_F(MarcSeleccioTest, FitxersQueNoDonenMarc)
{
    // No "sel.pnt" was written, and the message is about the extension, not about opening: the
    // type is refused first. Both texts arrive in one box.
    EXPECT_TRUE(Marc("sel.pnt", "a").empty());
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Extensio_fitxer_incorrecta_s, "pnt") + "\n" +
                                        Msg(msg_general::Encara_no_implementat)}),
              Caixes());
    KxGravadoraBuida();
    EXPECT_TRUE(Marc("cap.arc", "a").empty());
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_puc_obrir_s, Nom("cap.arc"))}), Caixes());
    KxGravadoraBuida();
    Escriu(dir / "brossa.pol", std::string(20, 'x'));
    EXPECT_TRUE(Marc("brossa.pol", "a").empty());
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::Error_lectura_fitxer_original), Caixes().back());
}
