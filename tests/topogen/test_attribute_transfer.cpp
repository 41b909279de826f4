// Attribute transfers run from the relations to the result layer: the result tables read by
// Python's dbfread and shapelib's dbfdump (field names and suffixes, merged widths, the three
// treatments of earlier labels, leading and trailing receptor records, proximity fields, the
// linkage file), and the driver in place of the receptor and as a layer of its own.
#include "transfer_fixture.h"

#include "general/ini_cache.h"
#include "topogen/attribute_transfer.h"
#include "topogen/transfer_driver.h"
#include "vector/layer_families.h"
#include "odbc/table_handle.h"
#include "rel/rel_table_open.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_values.h"
#include "dbf/dbf_format.h"

#include <iterator>

namespace kxtopogen
{
namespace
{
class TransferTest : public TransferenciaTest
{
  protected:
    // The grid with one record per polygon, and five donor points (two in polygon 1, one in 2 and 3,
    // one outside) with CLASSE and VAL; the donor in polygon 3 has a blank record.
    void Capes(bool nom_donant = false)
    {
        CapaPoligons("graella", GRAELLA_TRANSFER);
        Taula("graella", "P.rel", {{"NOM", 'C', 6, 0}},
              {{0, {"univ"}}, {1, {"p1"}}, {2, {""}}, {3, {"p3"}}, {4, {""}}});
        FontArcs("graella");
        CapaPunts("punts", "[(0.5,0.5),(1.5,0.5),(1.5,1.5),(3,3),(0.6,0.6)]", false);
        std::vector<CAMP_PROVA> camps = {{"CLASSE", 'C', 8, 0}, {"VAL", 'N', 6, 2}};
        if (nom_donant) camps.push_back({"NOM", 'C', 8, 0});
        Taula("punts", "T.rel", camps,
              {{0, {"bosc", "1.50", "n0"}},
               {1, {"camp", "2.00", "n1"}},
               {2, {"", "", ""}},
               {3, {"aigua", "3.25", "n3"}},
               {4, {"bosc", "1.50", "n0"}}});
    }

    TRANSFERENCIA_ATRIBUTS Relacions(const char *resultat)
    {
        TRANSFERENCIA_ATRIBUTS t = Bloc("punts", "pnt", "graella", "pol", 1);
        EXPECT_EQ(0, CalculaRelacionsCapes(&t));
        cami_resultat_ = Nom(resultat);
        t.CamiResultat = cami_resultat_.data();
        t.TractamentPrevies = 2;
        t.RegistresDonant = 1;
        return t;
    }

    // The donor points' fields into the receptor points within `distancia`, one donor record each.
    TRANSFERENCIA_ATRIBUTS Proximitat(double distancia, const char *resultat)
    {
        TRANSFERENCIA_ATRIBUTS t = Bloc("donants", "pnt", "receptors", "pnt", 3);
        t.DistanciaMaxima = distancia;
        EXPECT_EQ(0, CalculaRelacionsCapes(&t));
        cami_resultat_ = Nom(resultat);
        t.CamiResultat = cami_resultat_.data();
        t.TractamentPrevies = 2;
        t.RegistresDonant = 1;
        return t;
    }

    // The grid's polygons as donors to the layer `receptor` (extension `ext`), one donor record
    // each, written under `resultat`.
    void DesDeLaGraella(const char *receptor, const char *ext, const char *resultat, TRANSFERENCIA_ATRIBUTS *t)
    {
        *t = Bloc("graella", "pol", receptor, ext, 1);
        ASSERT_EQ(0, CalculaRelacionsCapes(t)) << resultat << (Caixes().empty() ? "" : Caixes().back());
        cami_resultat_ = Nom(resultat);
        t->CamiResultat = cami_resultat_.data();
        t->TractamentPrevies = 2;
        t->RegistresDonant = 1;
        ASSERT_EQ(0, ExecutaTransferenciaAtributs(t)) << resultat << (Caixes().empty() ? "" : Caixes().back());
    }

    std::string cami_resultat_;
};

TEST_F(TransferTest, TreatmentsOfEarlierLabels)
{
    Capes();
    struct CAS
    {
        uint32_t tractament;
        const char *files;
    } casos[] = {
        {2, "ID_GRAFIC|NOM|CLASSE|VAL\n0|univ|aigua|3.25\n1|p1|bosc|1.50\n2||camp|2.00\n3|p3||\n4|||\n"},
        {0, "ID_GRAFIC|NOM|CLASSE|VAL\n0|univ||\n1|p1||\n2||camp|2.00\n3|p3||\n4|||\n"},
        {1, "ID_GRAFIC|NOM|CLASSE|VAL\n0||aigua|3.25\n1||bosc|1.50\n2||camp|2.00\n3|||\n4|||\n"},
    };
    // Each with the tables read whole and with a seek to each related element (the receptor's read
    // as a stream).
    for (int32_t en_memoria : {1 << 20, 0})
        for (const CAS &c : casos)
        {
            FixaMidaDonantEnMemoria(en_memoria);
            fs::remove(dir / "resP.dbf");
            TRANSFERENCIA_ATRIBUTS t = Relacions("res.pol");
            t.TractamentPrevies = c.tractament;
            ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t)) << (Caixes().empty() ? "" : Caixes().back());
            EXPECT_EQ(c.files, Files("resP.dbf")) << c.tractament << " " << en_memoria;
            EXPECT_TRUE(fs::exists(dir / "res.pol"));
            EXPECT_TRUE(fs::exists(dir / "resP.rel"));
            EXPECT_EQ(nullptr, t.NomResultat);
            AlliberaTransferenciaAtributs(&t);
        }
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
}

TEST_F(TransferTest, SameNamedFieldsMergedOrKeptApartBySuffixLetters)
{
    if (!TeEina("dbfdump")) GTEST_SKIP() << "shapelib tools missing";
    Capes(true);
    // Without a letter the receptor's NOM (C 6) takes the donor's (C 8).
    TRANSFERENCIA_ATRIBUTS t = Relacions("res.pol");
    ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t));
    // Contradicting names: the receptor's record and the donor's both stay.
    EXPECT_EQ("ID_GRAFIC|NOM|CLASSE|VAL\n0|univ||\n0|n3|aigua|3.25\n1|p1||\n1|n0|bosc|1.50\n2|n1|camp|2."
              "00\n3|p3||\n4|||"
              "\n",
              Files("resP.dbf"));
    EXPECT_NE(std::string::npos, Executa({"dbfdump", "-h", "-m", (dir / "resP.dbf").string()})
                                     .find("Title=`NOM', Width=8, Decimals=0"));
    AlliberaTransferenciaAtributs(&t);
    // With 'B' the two stay apart as NOM_A and NOM_B; with flag 0x04 the donor's identifier comes
    // too, while the receptor's keeps its name.
    t = Relacions("res2.pol");
    t.LletraSufix = 'B';
    t.Indicadors = TRANSFER_ID_GRAFIC_DONANT;
    ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t)) << (Caixes().empty() ? "" : Caixes().back());
    std::string f = Files("res2P.dbf");
    EXPECT_EQ("ID_GRAFIC|NOM_A|D_GRAFIC_B|CLASSE|VAL|NOM_B", f.substr(0, f.find('\n')));
    EXPECT_NE(std::string::npos, f.find("\n1|p1|0|bosc|1.50|n0\n")) << f;
    AlliberaTransferenciaAtributs(&t);
}

TEST_F(TransferTest, LinkageFileCases)
{
    Capes();
    struct CAS
    {
        const char *text;
        int codi;
        const char *capcalera; // field names of the result, or the box
    } casos[] = {
        {"Camp1=NOMRES, NOM, CLASSE\nCamp2=V,,VAL\n", 0, "ID_GRAFIC|NOMRES|V"},
        {"Camp1=NOMRES NOM CLASSE\n", 1, "Wrong file format found in "},
        {"Camp1=A[B,NOM\n", 0, "ID_GRAFIC|A_B"},
        {"Camp1=X,NOMX,CLASSE\n", 1,
         "Field NOMX can not be found in the receptor database.\nWrong file format found in "},
        {"Camp1=X,NOM,CLASSEX\n", 1,
         "Field CLASSEX can not be found in the donor database\nWrong file format found in "},
        {"Camp1=X,,\n", 1, "Wrong file format found in "},
        {"", 0, "ID_GRAFIC"},
        {"Camp1=P,NOM\nCamp2=Q,,VAL\nCamp4=R,NOM\n", 0, "ID_GRAFIC|P|Q"},
    };
    int k = 0;
    for (const CAS &c : casos)
    {
        std::string vincles = "vincles" + std::to_string(k) + ".ini",
                    res = "v" + std::to_string(k++) + ".pol";
        EscriuTextWindows(dir / vincles, std::string("[BASE_RESULTAT]\n") + c.text);
        ReiniciaCacheINI();
        TRANSFERENCIA_ATRIBUTS t = Relacions(res.c_str());
        std::string cami_vincles = Nom(vincles);
        t.FitxerVincles = cami_vincles.data();
        size_t abans = Caixes().size();
        EXPECT_EQ(c.codi, ExecutaTransferenciaAtributs(&t)) << c.text;
        if (c.codi == 0)
        {
            std::string f = Files(res.substr(0, res.size() - 4) + "P.dbf");
            EXPECT_EQ(c.capcalera, f.substr(0, f.find('\n'))) << c.text;
        }
        else
        {
            ASSERT_LT(abans, Caixes().size()) << c.text;
            EXPECT_EQ(0u, Caixes().back().find(c.capcalera)) << Caixes().back();
        }
        AlliberaTransferenciaAtributs(&t);
    }
    // "NUL" names no linkage file: the default fields.
    TRANSFERENCIA_ATRIBUTS t = Relacions("nul.pol");
    char nul[] = "nul";
    t.FitxerVincles = nul;
    ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t));
    EXPECT_EQ(nullptr, t.FitxerVincles);
    std::string f = Files("nulP.dbf");
    EXPECT_EQ("ID_GRAFIC|NOM|CLASSE|VAL", f.substr(0, f.find('\n')));
    AlliberaTransferenciaAtributs(&t);
    // The corrected result name and the empty list were only shown.
    bool corregit = false, buit = false;
    for (const std::string &c : Caixes())
    {
        corregit |= c == "DBF field name is invalid.\nA[B";
        buit |= c.find("Only the graphical identifier will be imported.") != std::string::npos;
    }
    EXPECT_TRUE(corregit) << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(buit);
}

TEST_F(TransferTest, LeadingAndTrailingReceptorRecordsAreCopied)
{
    Capes();
    // A record before every identifier and one after the last element.
    Taula("graella", "P.rel", {{"NOM", 'C', 6, 0}},
          {{0, {"univ"}}, {1, {"p1"}}, {2, {""}}, {3, {"p3"}}, {4, {""}}, {99, {"cua"}}});
    FontArcs("graella");
    // A record with a negative identifier put first, the header's count grown by one.
    std::string d = Llegeix(dir / "graellaP.dbf");
    size_t cap = static_cast<uint8_t>(d[8]) | static_cast<uint8_t>(d[9]) << 8;
    d.insert(cap, "    -1cap   ");
    d[4] = static_cast<char>(d[4] + 1);
    Escriu(dir / "graellaP.dbf", d);
    TRANSFERENCIA_ATRIBUTS t = Relacions("res.pol");
    ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t)) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ("ID_GRAFIC|NOM|CLASSE|VAL\n-1|cap||\n0|univ|aigua|3.25\n1|p1|bosc|1.50\n2||camp|2.00\n3|p3||"
              "\n4|||\n99|cua||\n",
              Files("resP.dbf"));
    AlliberaTransferenciaAtributs(&t);
}

TEST_F(TransferTest, ProximityFieldsAndKNearestMeans)
{
    CapaPunts("donants", "[(0,0),(10,0),(0,10)]", false);
    Taula("donants", "T.rel", {{"CLASSE", 'C', 6, 0}, {"VAL", 'N', 6, 2}},
          {{0, {"a", "1.00"}}, {1, {"b", "2.00"}}, {2, {"b", "6.00"}}});
    CapaPunts("receptors", "[(1,0),(9,1),(50,50)]");
    TRANSFERENCIA_ATRIBUTS t = Proximitat(3, "prox.pnt");
    ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t)) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ("ID_GRAFIC|NOM|CLASSE|VAL|PROXATT\n0|e0|a|1.00|1.000\n1|e1|b|2.00|1.414\n2|e2|||\n",
              Files("proxT.dbf"));
    AlliberaTransferenciaAtributs(&t);

    // A record after the last element: copied by the relation-list variant, dropped by the
    // K-nearest one.
    Taula("receptors", "T.rel", {{"NOM", 'C', 6, 0}}, {{0, {"e0"}}, {1, {"e1"}}, {2, {"e2"}}, {99, {"cua"}}});
    // The two nearest donors of each receptor within 15: numbers averaged, the most frequent text (of
    // two as frequent, the first).
    t = Bloc("donants", "pnt", "receptors", "pnt", 3);
    t.DistanciaMaxima = 15;
    t.CercaDesDeReceptors = 1;
    t.NVeinsPropers = 2;
    ASSERT_EQ(0, CalculaRelacionsCapes(&t));
    std::string res2 = Nom("mitja.pnt");
    t.CamiResultat = res2.data();
    t.TractamentPrevies = 2;
    ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t)) << (Caixes().empty() ? "" : Caixes().back());
    // Receptor 0: donors 0 (1) and 1 (9); receptor 1: 1 (1.414) and 0 (9.055); receptor 2: none.
    EXPECT_EQ("ID_GRAFIC|NOM|CLASSE|VAL|PROXATT\n0|e0|a|1.50|5.000\n1|e1|a|1.50|5.234\n2|e2|||\n",
              Files("mitjaT.dbf"));
    AlliberaTransferenciaAtributs(&t);
}

// PROXATT holds each distance as "%20.3f" writes it (Python's own formatting gave the texts):
// halves of a thousandth exactly (to the even digit), products by 1000 that fall near a half, and
// a distance too large for the short road.
TEST_F(TransferTest, ProximityDistancesWrittenAsPrintfWritesThem)
{
    const char *distancies[] = {"2.0625", "2.1875",    "1.0005",    "1234.5675",
                                "0.0005", "3.9999996", "5e9+0.0625"};
    const char *textos[] = {"2.062", "2.188", "1.000", "1234.568", "0.001", "4.000", "5000000000.062"};
    // Each donor straight below its receptor, far from the others: the distance is exactly the offset.
    std::string donants = "[", receptors = "[";
    std::vector<std::pair<uint32_t, std::vector<std::string>>> files;
    for (uint32_t k = 0; k < std::size(distancies); k++)
    {
        donants += "(" + std::to_string(k) + "e11, 0),";
        receptors += "(" + std::to_string(k) + "e11, " + distancies[k] + "),";
        files.push_back({k, {"d" + std::to_string(k)}});
    }
    CapaPunts("donants", donants + "]", false);
    Taula("donants", "T.rel", {{"CLASSE", 'C', 6, 0}}, files);
    CapaPunts("receptors", receptors + "]");
    TRANSFERENCIA_ATRIBUTS t = Proximitat(6e9, "dist.pnt");
    ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t)) << (Caixes().empty() ? "" : Caixes().back());
    std::string esperat = "ID_GRAFIC|NOM|CLASSE|PROXATT\n";
    for (uint32_t k = 0; k < std::size(distancies); k++)
        esperat +=
            std::to_string(k) + "|e" + std::to_string(k) + "|d" + std::to_string(k) + "|" + textos[k] + "\n";
    EXPECT_EQ(esperat, Files("distT.dbf"));
    AlliberaTransferenciaAtributs(&t);
}

TEST_F(TransferTest, ResultInPlaceOfTheReceptor)
{
    Capes();
    const std::string taula = Llegeix(dir / "graellaP.dbf"), rel = Llegeix(dir / "graellaP.rel");
    // A failure (the donor table cut short) leaves the receptor as it was.
    std::string d = Llegeix(dir / "puntsT.dbf");
    Escriu(dir / "puntsT.dbf", d.substr(0, d.size() - 20));
    TRANSFERENCIA_ATRIBUTS t = Relacions("graella.pol");
    EXPECT_EQ(1, ExecutaTransferenciaAtributs(&t));
    EXPECT_EQ(taula, Llegeix(dir / "graellaP.dbf"));
    EXPECT_EQ(rel, Llegeix(dir / "graellaP.rel"));
    AlliberaTransferenciaAtributs(&t);
    Escriu(dir / "puntsT.dbf", d);

    // A linkage file is refused in place.
    t = Relacions("graella.pol");
    std::string vincles = Nom("v.ini");
    t.FitxerVincles = vincles.data();
    EXPECT_EQ(1, ExecutaTransferenciaAtributs(&t));
    EXPECT_EQ("Resulting database is the same as the receptor database.\nFields in the receptor database "
              "(except for "
              "the graphical identifier) not indicated in the linkages file will be definitively lost\nAre "
              "you sure you "
              "want to continue?",
              Caixes().back());
    AlliberaTransferenciaAtributs(&t);

    // Without backups: no ".bk1"/".bk2"; with them the earlier table and ".rel" survive.
    t = Relacions("graella.pol");
    ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t)) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ("ID_GRAFIC|NOM|CLASSE|VAL\n0|univ|aigua|3.25\n1|p1|bosc|1.50\n2||camp|2.00\n3|p3||\n4|||\n",
              Files("graellaP.dbf"));
    EXPECT_FALSE(fs::exists(dir / "graellaP.bk1"));
    EXPECT_FALSE(fs::exists(dir / "graellaP.bk2"));
    AlliberaTransferenciaAtributs(&t);
    const std::string taula2 = Llegeix(dir / "graellaP.dbf"), rel2 = Llegeix(dir / "graellaP.rel");
    Escriu(dir / "graellaP.bk1", "older");
    t = Relacions("graella.pol");
    t.Indicadors = TRANSFER_COPIES_SEGURETAT;
    ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t)) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ(taula2, Llegeix(dir / "graellaP.bk1"));
    EXPECT_EQ(rel2, Llegeix(dir / "graellaP.bk2"));
    AlliberaTransferenciaAtributs(&t);
    // The layer still reads: its ".rel" names its own table.
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find("TMP")) << e.path();
    TRANSFERENCIA_ATRIBUTS u = Relacions("res.pol");
    EXPECT_EQ(0, ExecutaTransferenciaAtributs(&u)) << (Caixes().empty() ? "" : Caixes().back());
    AlliberaTransferenciaAtributs(&u);
}

TEST_F(TransferTest, DriverRefusals)
{
    Capes();
    struct CAS
    {
        const char *resultat;
        const char *caixa;
    } casos[] = {
        {"res", "The file name has no extension or an extension of more than 5 characters.\n"},
        {"res.pnt", "Extensions of receptor and resulting file must be equal"},
    };
    for (const CAS &c : casos)
    {
        TRANSFERENCIA_ATRIBUTS t = Relacions(c.resultat);
        EXPECT_EQ(1, ExecutaTransferenciaAtributs(&t));
        EXPECT_EQ(0u, Caixes().back().find(c.caixa)) << Caixes().back();
        AlliberaTransferenciaAtributs(&t);
    }
}

TEST_F(TransferTest, AFailingReportStillCompletesTheTransfer)
{
    Capes();
    FILE *f = fopen("/dev/full", "w");
    if (!f) GTEST_SKIP() << "no /dev/full";
    TRANSFERENCIA_ATRIBUTS t = Relacions("res.pol");
    t.Reportatge = f;
    EXPECT_EQ(0, ExecutaTransferenciaAtributs(&t));
    fclose(f);
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ("Report file cannot be finished.\nWrite error. Disk error? Network error?", Caixes().back());
    EXPECT_EQ("ID_GRAFIC|NOM|CLASSE|VAL\n0|univ|aigua|3.25\n1|p1|bosc|1.50\n2||camp|2.00\n3|p3||\n4|||\n",
              Files("resP.dbf"));
    AlliberaTransferenciaAtributs(&t);
}
} // namespace

// Source records read into the result layout give, field by field, the bytes of the value-by-value
// conversion, whichever road each field takes: copied straight where the two fields agree, parsed
// and written again where the stored text is not as the result field would write it.
TEST(TransferPieces, RecordsReadIntoTheResultLayoutAsValueByValue)
{
    struct CAMP
    {
        const char *nom;
        char tipus;
        uint32_t amplada;
        uint8_t decimals;
        int font; // the source field of a result field
    };
    const CAMP font[] = {{"N", 'N', 10, 2, 0}, {"C", 'C', 6, 0, 0}, {"NC", 'N', 8, 1, 0},
                         {"D", 'D', 8, 0, 0},  {"L", 'L', 1, 0, 0}, {"NW", 'N', 20, 2, 0}};
    const CAMP resultat[] = {
        {"ID", 'N', 3, 0, -1}, {"N", 'N', 10, 2, 0},  {"NE", 'N', 6, 2, 0},  {"NA", 'N', 12, 2, 0},
        {"ND", 'N', 10, 3, 0}, {"NT", 'C', 10, 0, 0}, {"C", 'C', 6, 0, 1},   {"CE", 'C', 3, 0, 1},
        {"CA", 'C', 9, 0, 1},  {"CN", 'N', 6, 0, 1},  {"NC", 'C', 8, 0, 2},  {"D", 'D', 8, 0, 3},
        {"DE", 'D', 6, 0, 3},  {"L", 'L', 1, 0, 4},   {"NW", 'N', 20, 2, 5}, {"NWE", 'N', 12, 2, 5}};
    auto Taula = [](const CAMP *c, size_t n)
    {
        BASE_DADES_XP *bd = CreaBDXP(static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; i++)
            EXPECT_EQ(
                1, AssignaCampBDXP(&bd->Camp[i], c[i].nom, "", c[i].tipus, c[i].amplada, c[i].decimals, 1));
        PreparaEstructuraDBF(bd);
        return bd;
    };
    BASE_DADES_XP *f = Taula(font, std::size(font)), *r = Taula(resultat, std::size(resultat));
    std::vector<CORRESPONDENCIA_CAMPS> cc;
    for (const CAMP &c : resultat)
        cc.push_back({c.font, -1, 0});
    using namespace std::string_literals;
    // N (10.2), C (6), NC (8.1), D (8), L (1), NW (20.2).
    const std::vector<std::string> files[] = {
        {"      1.50", "abc   ", "    2.5 ", "20261214", "T", "             1234.50"},
        {"1.50      ", "ab\0cd "s, "  -0.1  ", "2026    ", "F", "  123456789012345.67"},
        {"     01.50", "\0\0\0\0\0\0"s, "        ", "        ", " ", "99999999999999999.99"},
        {"      1.5 ", "  x  y", "     2.5", "\0\0\0\0\0\0\0\0"s, "?", "                0.05"},
        {"     -0.00", "123456", "    -0.0", "x", "T", "               -0.00"},
        {"    +1.50", "12.5  ", "  1e3   ", "1", "Y", "       1234567890.12"},
        {"   1,50   ", "-3    ", "    0.10", "2", "N", "              .50   "},
        {"          ", "      ", "   00.0 ", "3", "y", "                    "},
        {"  1e3     ", " 7    ", "12345678", "4", "t", "         12345678.90"},
        {"-123456.78", "ab    ", "       7", "5", "T", "  -99999999999999.99"},
        {"1234567.89", "abcdef", "-1234567", "6", "T", "                 1.5"},
        {"       .50", "a     ", "     1.5", "7", "T", "           3\0\0.00"s},
        {"   \0\0\0\0\0\0\0"s, "b     ", "     1.5", "8", "T", "              123.45"},
        {"123.456789", "c     ", "     1.5", "9", "T", "              123.45"},
        {"   12345.5", "c     ", "     1.5", "9", "T", "            -0.5   "},
    };
    std::string dades;
    for (const auto &v : files)
    {
        std::string registre = " ";
        for (size_t i = 0; i < v.size(); i++)
        {
            std::string camp = v[i];
            camp.resize(font[i].amplada, ' ');
            registre += camp;
        }
        ASSERT_EQ(f->BytesPerRegistre, registre.size());
        dades += registre;
    }
    FILE *stream = fmemopen(dades.data(), dades.size(), "rb");
    ASSERT_NE(nullptr, stream);
    const uint32_t n = static_cast<uint32_t>(std::size(files)), L = r->BytesPerRegistre;
    char **slots = AssignaMatriuRegistres(n, L);
    std::vector<char> cru(f->BytesPerRegistre + 1);
    ASSERT_EQ(0, LlegeixRegistresElement(stream, slots, n, r, cc.data(), f, cru.data(), 0));
    EXPECT_EQ(1, LlegeixRegistresElement(stream, slots, 1, r, cc.data(), f, cru.data(), 0)); // past the end
    fclose(stream);
    for (uint32_t k = 0; k < n; k++)
        for (uint32_t i = 0; i < r->ncamps; i++)
        {
            std::string esperat(L, ' ');
            if (cc[i].CampDonant >= 0)
                CopiaValorEntreRegistres(esperat.data(), &r->Camp[i], dades.data() + k * f->BytesPerRegistre,
                                         &f->Camp[cc[i].CampDonant]);
            const CAMP_BD_XP &c = r->Camp[i];
            EXPECT_EQ(esperat.substr(c.BytesAcumulats, c.BytesPerCamp),
                      std::string(slots[k] + c.BytesAcumulats, c.BytesPerCamp))
                << "record " << k << ", field " << c.NomCamp;
        }
    AlliberaMatriuRegistres(slots);
    AlliberaBDXP(f);
    AlliberaBDXP(r);
}

TEST(TransferPieces, RelationRunsAndRemoval)
{
    RELACIO_ELEMENTS r[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 1, 0, 0},
                            {3, 2, 0, 0}, {4, 2, 0, 0}, {5, 2, 0, 0}};
    EXPECT_EQ(3u, DonaMaximRelacionsReceptor(r, 6));
    EXPECT_EQ(0u, DonaMaximRelacionsReceptor(r, 0));
    uint32_t n = 6;
    EsborraRelacio(r, 1, &n);
    EXPECT_EQ(5u, n);
    EXPECT_EQ(2u, r[1].donant);
    EsborraRelacio(nullptr, 0, &n);
    EXPECT_EQ(5u, n);
}
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
class CapesResultatTest : public TransferTest
{
  protected:
    // A result's files are there, its table holds the rows given and its ".rel" names that table.
    void ComprovaResultat(const std::vector<const char *> &fitxers, const char *taula, const char *rel,
                          const char *files, const char *resultat)
    {
        for (const char *f : fitxers)
            EXPECT_TRUE(fs::exists(dir / f)) << f;
        EXPECT_EQ(files, Files(taula)) << resultat;
        EXPECT_EQ(taula, TaulaDeRel(rel)) << resultat;
    }
    // The table file the result's ".rel" names.
    std::string TaulaDeRel(const std::string &rel)
    {
        TAULA_BD t{};
        if (ObreTaulaDeREL(Nom(rel).c_str(), &t, nullptr, 0) < 0) return "";
        std::string nom = static_cast<BASE_DADES_XP *>(t.taula)->NomFitxer;
        AlliberaTaulaBD(&t);
        return nom.substr(nom.find_last_of("\\/") + 1);
    }
};

TEST_F(CapesResultatTest, ElementZeroWithoutRecords)
{
    Capes();
    // The table starts at polygon 1: polygon 0 gets a record of its own for its donor.
    Taula("graella", "P.rel", {{"NOM", 'C', 6, 0}}, {{1, {"p1"}}, {2, {""}}, {3, {"p3"}}, {4, {""}}});
    FontArcs("graella");
    TRANSFERENCIA_ATRIBUTS t = Relacions("res.pol");
    ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t)) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ("ID_GRAFIC|NOM|CLASSE|VAL\n0||aigua|3.25\n1|p1|bosc|1.50\n2||camp|2.00\n3|p3||\n4|||\n",
              Files("resP.dbf"));
    AlliberaTransferenciaAtributs(&t);
}

TEST_F(CapesResultatTest, ReceptorTableWithoutRecords)
{
    Capes();
    Taula("graella", "P.rel", {{"NOM", 'C', 6, 0}}, {});
    FontArcs("graella");
    TRANSFERENCIA_ATRIBUTS t = Relacions("res.pol");
    ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t)) << (Caixes().empty() ? "" : Caixes().back());
    // Only the elements whose donors hold attributes get records.
    EXPECT_EQ("ID_GRAFIC|NOM|CLASSE|VAL\n0||aigua|3.25\n1||bosc|1.50\n2||camp|2.00\n", Files("resP.dbf"));
    AlliberaTransferenciaAtributs(&t);
}

TEST_F(CapesResultatTest, ResultLayerOfEachReceptorKind)
{
    Capes();
    CapaArcs("linies", "arcs = [([(0.2,0.2),(0.8,0.8)],0,1), ([(1.2,0.2),(1.8,0.8)],1,2)]\n"
                       "nodes = [(3,[0]),(0,[0,1]),(3,[1])]\npunts = [(0.2,0.2),(0.8,0.8),(1.8,0.8)]\n");
    Taula("linies", "A.rel", {{"LONG", 'N', 4, 0}}, {{0, {"1"}}, {1, {"2"}}});
    Taula("linies", "N.rel", {{"LONG", 'N', 4, 0}}, {{0, {"5"}}, {1, {"6"}}, {2, {"7"}}});
    Taula("graella", "P.rel", {{"NOM", 'C', 6, 0}},
          {{0, {"univ"}}, {1, {"p1"}}, {2, {"p2"}}, {3, {"p3"}}, {4, {"p4"}}});
    FontArcs("graella");
    struct CAS
    {
        const char *receptor, *ext, *resultat;
        std::vector<const char *> fitxers; // the result's files
        const char *taula, *rel, *files;
    } casos[] = {
        {"punts",
         "pnt",
         "rp.pnt",
         {"rp.pnt"},
         "rpT.dbf",
         "rpT.rel",
         "ID_GRAFIC|CLASSE|VAL|NOM\n0|bosc|1.50|p1\n1|camp|2.00|p2\n2|||p3\n3|aigua|3.25|univ\n4|bosc|1.50|"
         "p1\n"},
        {"linies",
         "arc",
         "ra.arc",
         {"ra.arc", "ra.nod"},
         "raA.dbf",
         "raA.rel",
         "ID_GRAFIC|LONG|NOM\n0|1|p1\n1|2|p2\n"},
        {"linies",
         "nod",
         "rn.pnt",
         {"rn.pnt"},
         "rnT.dbf",
         "rnT.rel",
         "ID_GRAFIC|LONG|NOM\n0|5|p1\n1|6|p1\n2|7|p2\n"},
    };
    for (const CAS &c : casos)
    {
        TRANSFERENCIA_ATRIBUTS t{};
        ASSERT_NO_FATAL_FAILURE(DesDeLaGraella(c.receptor, c.ext, c.resultat, &t));
        ComprovaResultat(c.fitxers, c.taula, c.rel, c.files, c.resultat);
        AlliberaTransferenciaAtributs(&t);
    }
    // The point layer is the receptor's, byte for byte.
    EXPECT_EQ(Llegeix(dir / "punts.pnt"), Llegeix(dir / "rp.pnt"));
}
// Receptors whose ".rel" is in the older layout (a [PRINCIPAL] section naming the fields, no
// version): the result's table is read through its own ".rel", the layer file is the receptor's.
TEST_F(CapesResultatTest, ResultLayerOfEachReceptorKindInTheOlderLayout)
{
    Capes();
    CapaArcs("linies", "arcs = [([(0.2,0.2),(0.8,0.8)],0,1), ([(1.2,0.2),(1.8,0.8)],1,2)]\n"
                       "nodes = [(3,[0]),(0,[0,1]),(3,[1])]\npunts = [(0.2,0.2),(0.8,0.8),(1.8,0.8)]\n");
    VersioNous(1);
    Taula("linies", "A.rel", {{"LONG", 'N', 4, 0}}, {{0, {"1"}}, {1, {"2"}}});
    Taula("linies", "N.rel", {{"LONG", 'N', 4, 0}}, {{0, {"5"}}, {1, {"6"}}, {2, {"7"}}});
    Taula("punts", "T.rel", {{"CLASSE", 'C', 8, 0}},
          {{0, {"bosc"}}, {1, {"camp"}}, {2, {""}}, {3, {"aigua"}}, {4, {"bosc"}}});
    VersioNous(4);
    Taula("graella", "P.rel", {{"NOM", 'C', 6, 0}},
          {{0, {"univ"}}, {1, {"p1"}}, {2, {"p2"}}, {3, {"p3"}}, {4, {"p4"}}});
    FontArcs("graella");
    for (const char *rel : {"liniesA.rel", "liniesN.rel", "puntsT.rel"})
        ASSERT_NE(std::string::npos, Llegeix(dir / rel).find("[PRINCIPAL]")) << rel;
    // The old documentation that holds such a layer's metadata.
    const std::string doc =
        "file title  : Old\nref. system : plane\nref. units  : m\nunit dist.  : 1.000000\n"
        "min. X      : 0\nmax. X      : 3\nmin. Y      : 0\nmax. Y      : 3\n"
        "pos'n error : 1\nresolution  : 1\ntolerance   : 0.001\n";
    for (const char *f : {"punts.dvt", "linies.dva", "linies.dvn"})
        Escriu(dir / f, doc);
    struct CAS
    {
        const char *receptor, *ext, *resultat;
        std::vector<const char *> fitxers;
        const char *taula, *rel, *doc, *files;
    } casos[] = {
        {"punts",
         "pnt",
         "vp.pnt",
         {"vp.pnt"},
         "vpT.dbf",
         "vpT.rel",
         "vp.dvt",
         "ID_GRAFIC|CLASSE|NOM\n0|bosc|p1\n1|camp|p2\n2||p3\n3|aigua|univ\n4|bosc|p1\n"},
        {"linies",
         "arc",
         "va.arc",
         {"va.arc", "va.nod"},
         "vaA.dbf",
         "vaA.rel",
         "va.dva",
         "ID_GRAFIC|LONG|NOM\n0|1|p1\n1|2|p2\n"},
        {"linies",
         "nod",
         "vn.pnt",
         {"vn.pnt"},
         "vnT.dbf",
         "vnT.rel",
         "vn.dvt",
         "ID_GRAFIC|LONG|NOM\n0|5|p1\n1|6|p1\n2|7|p2\n"},
    };
    for (const CAS &c : casos)
    {
        TRANSFERENCIA_ATRIBUTS t{};
        ASSERT_NO_FATAL_FAILURE(DesDeLaGraella(c.receptor, c.ext, c.resultat, &t));
        ComprovaResultat(c.fitxers, c.taula, c.rel, c.files, c.resultat);
        // The result keeps the older layout: its fields in [PRINCIPAL], its documentation beside it.
        EXPECT_NE(std::string::npos, Llegeix(dir / c.rel).find("[PRINCIPAL]")) << c.rel;
        EXPECT_TRUE(fs::exists(dir / c.doc)) << c.doc;
        AlliberaTransferenciaAtributs(&t);
    }
    // The arc layer is the receptor's arcs and nodes, byte for byte, with their documentation; the
    // nodes of the node receptor became points.
    for (const char *ext : {".arc", ".nod", ".dva", ".dvn"})
        EXPECT_EQ(Llegeix(dir / ("linies" + std::string(ext))), Llegeix(dir / ("va" + std::string(ext))))
            << ext;
    EXPECT_EQ(48u + 3 * 16u, fs::file_size(dir / "vn.pnt"));

    // In place: the table and its ".rel" replaced, the older layout kept, no working file left.
    TRANSFERENCIA_ATRIBUTS t = Bloc("graella", "pol", "punts", "pnt", 1);
    ASSERT_EQ(0, CalculaRelacionsCapes(&t));
    std::string r = Nom("punts.pnt");
    t.CamiResultat = r.data();
    t.TractamentPrevies = 2;
    t.RegistresDonant = 1;
    t.Indicadors = TRANSFER_COPIES_SEGURETAT;
    const std::string rel = Llegeix(dir / "puntsT.rel");
    ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t)) << (Caixes().empty() ? "" : Caixes().back());
    AlliberaTransferenciaAtributs(&t);
    EXPECT_EQ("ID_GRAFIC|CLASSE|NOM\n0|bosc|p1\n1|camp|p2\n2||p3\n3|aigua|univ\n4|bosc|p1\n",
              Files("puntsT.dbf"));
    EXPECT_EQ("puntsT.dbf", TaulaDeRel("puntsT.rel"));
    EXPECT_NE(std::string::npos, Llegeix(dir / "puntsT.rel").find("NOM=")) << Llegeix(dir / "puntsT.rel");
    EXPECT_EQ(rel, Llegeix(dir / "puntsT.bk2"));
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find("TMP")) << e.path();
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
// Through ogr2ogr and sqlite3: every receptor element is in the result, in ID_GRAFIC order, and
// the result counts the records written.
TEST_F(TransferTest, ResultAgreesWithTheReceptorThroughOgrAndSqlite)
{
    if (!TeEina("ogr2ogr") || !TeEina("sqlite3")) GTEST_SKIP() << "gdal or sqlite3 missing";
    Capes(true);
    TRANSFERENCIA_ATRIBUTS t = Relacions("res.pol");
    ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t));
    AlliberaTransferenciaAtributs(&t);
    std::string ordres = ".mode csv\n";
    for (const char *taula : {"graellaP", "resP"})
    {
        int codi = -1;
        Executa({"ogr2ogr", "-f", "CSV", (dir / (std::string(taula) + ".csv")).string(),
                 (dir / (std::string(taula) + ".dbf")).string()},
                &codi);
        ASSERT_EQ(0, codi) << taula;
        ordres += ".import " + (dir / (std::string(taula) + ".csv")).string() + " " + taula + "\n";
    }
    ordres += ".mode list\n"
              "select count(*) from resP;\n"
              "select count(*) from graellaP where ID_GRAFIC not in (select ID_GRAFIC from resP);\n"
              "select count(*) from resP a join resP b on b.rowid = a.rowid + 1 "
              "where cast(b.ID_GRAFIC as integer) < cast(a.ID_GRAFIC as integer);\n";
    Escriu(dir / "consulta.sql", ordres);
    int codi = -1;
    EXPECT_EQ("7\n0\n0\n",
              Executa({"sh", "-c", "sqlite3 :memory: < '" + (dir / "consulta.sql").string() + "'"}, &codi));
    EXPECT_EQ(0, codi);
}

// The report of a run puts each receptor element in its class: polygon 4 unlabelled, polygon 1
// labelled coherently by two donors, polygons 0 and 1 contradicting their earlier labels.
TEST_F(TransferTest, ReportOfARunPutsEachElementInItsClass)
{
    Capes(true);
    FILE *f = fopen((dir / "informe.txt").c_str(), "w");
    TRANSFERENCIA_ATRIBUTS t = Relacions("res.pol");
    t.Reportatge = f;
    ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t));
    fclose(f);
    const std::string informe = Llegeix(dir / "informe.txt");
    const char *parts[] = {
        "  Objects with no previous label (Except for 0): (1/5)\n"
        "  ----------------------------------------------------\n"
        "    |   ID. POL |\n"
        "    +-----------+\n"
        "    |         4 |\n",
        "  with coherent labels:\n"
        "  ---------------------\n"
        "    |   ID. POL | Total donor records |   ID. PNT     donor |       Donor records |\n"
        "    +-----------+---------------------+---------------------+---------------------+\n"
        "    |      1    |                   2 |                   0 |                   1 |\n"
        "    |           |                     |                   4 |                   1 |\n",
        "  INCOHERENTLY with previous labels: (2/5)\n",
        "    |      0    |                   1 |                   1 |                   3 |                 "
        "  1 |\n"
        "    |      1    |                   1 |                   2 |                   0 |                 "
        "  1 |\n",
        "  Number of records: 7\n",
    };
    for (const char *p : parts)
        EXPECT_NE(std::string::npos, informe.find(p)) << p << "\n" << informe;
    AlliberaTransferenciaAtributs(&t);
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
// A polygon shapefile as donor: shape k (element k + 1) gives record k of its table.
TEST_F(TransferTest, ShapefileDonorGivesTheRecordOfEachShape)
{
    CapaPunts("punts", "[(1,1),(2.5,2.5),(9,9)]", false);
    Taula("punts", "T.rel", {{"ALT", 'N', 4, 0}}, {{0, {"10"}}, {1, {"20"}}, {2, {"30"}}});
    Escriu(dir / "puntsT.rel",
           Llegeix(dir / "puntsT.rel") +
               "\r\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemDefinition=Cartographic\r\n"
               "HorizontalSystemIdentifier=UTM-31N-ETRS89\r\n");
    ReiniciaCacheINI();
    Python(
        "import shapefile\nb = r'" + (dir / "zones").string() +
        "'\n"
        "w = shapefile.Writer(b, shapeType=shapefile.POLYGON)\nw.field('NOM', 'C', 10)\n"
        "w.poly([[(0,0),(0,3),(3,3),(3,0),(0,0)]]); w.record('z0')\n"
        "w.poly([[(2,2),(2,5),(5,5),(5,2),(2,2)]]); w.record('z1')\n"
        "w.close()\n"
        "open(b + '.prj', 'w').write('PROJCS[\"ETRS_1989_UTM_Zone_31N\",GEOGCS[\"GCS_ETRS_1989\","
        "DATUM[\"D_ETRS_1989\"]],PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Northing\",0.0]]')\n");
    TRANSFERENCIA_ATRIBUTS t = Bloc("zones", "shp", "punts", "pnt", 1);
    ASSERT_EQ(0, CalculaRelacionsCapes(&t)) << (Caixes().empty() ? "" : Caixes().back());
    cami_resultat_ = Nom("res.pnt");
    t.CamiResultat = cami_resultat_.data();
    t.TractamentPrevies = 2;
    t.RegistresDonant = 1;
    ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t)) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ("ID_GRAFIC|ALT|NOM\n0|10|z0\n1|20|z0\n1|20|z1\n2|30|\n", Files("resT.dbf"));
    AlliberaTransferenciaAtributs(&t);
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
// Nodes made on the result's arcs: the made nodes own no receptor record, so they take one of
// their own; PROXORIG tells how each was made, blank for an existing node.
TEST_F(CapesResultatTest, NodesMadeByTheTransferCarryTheirOrigin)
{
    CapaArcs("xarxa",
             "arcs = [([(0,0),(5,0),(15,0)],0,1)]\nnodes = [(3,[0]),(3,[0])]\npunts = [(0,0),(15,0)]\n");
    CapaPunts("donants", "[(5,0.5),(10,0.8),(0.1,0)]", false);
    Taula("donants", "T.rel", {{"CLASSE", 'C', 6, 0}}, {{0, {"d0"}}, {1, {"d1"}}, {2, {"d2"}}});
    ASSERT_EQ(0, CopiaCapaArcsPoligons(Nom("res.arc").c_str(), Nom("xarxa.arc").c_str(), 0))
        << (Caixes().empty() ? "" : Caixes().back());
    TRANSFERENCIA_ATRIBUTS t = Bloc("donants", "pnt", "xarxa", "nod", 3);
    t.NomResultat = strdup(Nom("res").c_str());
    t.DistanciaMaxima = 1.0;
    t.CreacioNodes = 1;
    ASSERT_EQ(0, CalculaRelacionsCapes(&t)) << (Caixes().empty() ? "" : Caixes().back());
    cami_resultat_ = Nom("res.nod");
    t.CamiResultat = cami_resultat_.data();
    t.TractamentPrevies = 2;
    t.RegistresDonant = 1;
    ASSERT_EQ(0, ExecutaTransferenciaAtributs(&t)) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ(
        "ID_GRAFIC|NOM|CLASSE|PROXATT|PROXORIG\n0|e0|d2|0.100|\n1|e1|||\n2||d0|0.500|V\n3||d1|0.800|T\n",
        Files("resN.dbf"));
    EXPECT_EQ("resN.dbf", TaulaDeRel("resN.rel"));
    AlliberaTransferenciaAtributs(&t);
}
} // namespace
} // namespace kxtopogen
