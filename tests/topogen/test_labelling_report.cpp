// The labelling report: rows of the receptor elements by class in the work files, notes on the
// universal polygon, rule lines, table data and the copy of a work file into the report.
#include "topogen_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "general/file_system.h"
#include "topogen/labelling_report.h"

#include <cstring>

namespace kxtopogen
{
namespace
{
// Result layout: deletion byte, ID_GRAFIC (kept) 3 bytes, NOM 4 bytes, VAL 4 bytes: 12 bytes a record.

class ReportatgeEtiquetatgeTest : public GeneracioTest
{
  protected:
    std::vector<CAMP_BD_XP> camps = std::vector<CAMP_BD_XP>(3);
    // Each entry gives the donor field, the receptor field and a flag that is set here for the
    // identifier alone; -1 means that the table has no such field. Result field 1 thus comes from
    // donor field 0 or receptor field 1.
    CORRESPONDENCIA_CAMPS corresp[3] = {{-1, 0, 1}, {0, 1, 0}, {1, 2, 0}};
    // Donor elements 10, 11, 12 own one record, 13 two, 14 none.
    INDEX_REGISTRES_ELEMENT index[15] = {};
    REPORTATGE_ETIQUETATGE rep{};
    std::vector<std::vector<std::string>> guardats; // keeps the records the pointers point into

    void SetUp() override
    {
        GeneracioTest::SetUp();
        const uint32_t amples[3] = {3, 4, 4};
        uint32_t offset = 1;
        for (int i = 0; i < 3; i++)
        {
            camps[i].BytesPerCamp = amples[i];
            // Offsets start after the deletion byte, so the fields lie at 1, 4 and 8 and the
            // record ends at 12, matching the texts made by R.
            camps[i].BytesAcumulats = offset;
            offset += amples[i];
        }
        index[10].n = index[11].n = index[12].n = 1;
        index[13].n = 2;
    }
    void TearDown() override
    {
        // Runs even if the test has already closed the report or never began one, so closing has
        // to accept a report that is closed or still zeroed.
        TancaReportatgeEtiquetatge(&rep);
        GeneracioTest::TearDown();
    }

    // Builds one record in the result layout. Each value is padded with blanks or cut to its
    // width: R("5", "a", "") is a blank, 5 with two blanks, a with three and four more blanks.
    static std::string R(const std::string &id, const std::string &nom, const std::string &val)
    {
        auto pad = [](std::string s, size_t w) {
            s.resize(w, ' ');
            return s;
        };
        return " " + pad(id, 3) + pad(nom, 4) + pad(val, 4);
    }
    // Gives the writable pointers that the report functions take, pointing into the copy kept in
    // guardats, not into the argument, which may be a temporary.
    std::vector<char *> P(const std::vector<std::string> &regs)
    {
        // When guardats grows, its inner vectors are moved but their strings stay where they are.
        // Pointers from an earlier call therefore remain valid, which Etiquetat needs because it
        // calls P twice.
        guardats.push_back(regs);
        std::vector<char *> p;
        for (std::string &s : guardats.back())
            p.push_back(s.data());
        return p;
    }
    // Reports receptor element e, whose first output record is o, as having received no label. The
    // records show whether it already had data of its own.
    void NoEtiquetat(uint32_t e, uint32_t o, const std::vector<std::string> &receptors)
    {
        auto r = P(receptors);
        EXPECT_EQ(0, EscriuObjecteNoEtiquetat(r.data(), (uint32_t)r.size(), e, o, camps.data(), corresp, 3, &rep, ""));
    }
    // Each relation starts with the donor and then the receptor element. The donor records must be
    // as many as index gives for the donors in rel: donors 10 and 11 own one each, so two records
    // are passed.
    void Etiquetat(const std::vector<std::string> &receptors, const std::vector<std::string> &donants,
                   const std::vector<RELACIO_ELEMENTS> &rel, const char *origen = "", uint32_t tractament = 1)
    {
        auto r = P(receptors);
        auto d = P(donants);
        EXPECT_EQ(0, EscriuObjecteEtiquetat(r.data(), (uint32_t)r.size(), d.data(), (uint32_t)d.size(), camps.data(),
                                            corresp, 3, index, rel.data(), (uint32_t)rel.size(), &rep, origen,
                                            tractament));
    }
    // What a work file holds.
    std::string Contingut(int i)
    {
        fs::path p = dir / ("copia" + std::to_string(i) + ".txt");
        FILE *f = ObreFitxer(W(p).c_str(), "wb");
        // The work file was last written at its end, yet the whole content is expected, so the
        // copy has to start from the beginning by itself.
        EXPECT_EQ(0, CopiaFitxerTemporalAlReportatge(f, rep.f[i]));
        fclose(f);
        // Goes back to the end so that later rows are appended. A stream open for both reading and
        // writing also needs a positioning call between the two.
        fseek(rep.f[i], 0, SEEK_END);
        return Llegeix(p);
    }
};

TEST_F(ReportatgeEtiquetatgeTest, ElementsFallIntoTheirClassesWithNotesOnPolygonZero)
{
    // The type is given in upper case here and in lower case in the whole report test; both open
    // work file 0, which holds the notes on polygon 0.
    ASSERT_EQ(0, IniciaReportatgeEtiquetatge(&rep, "POL"));
    ASSERT_NE(nullptr, rep.f[0]);

    NoEtiquetat(0, 1, {R("0", "", "")});     // the universal polygon never has a row of its own
    NoEtiquetat(3, 2, {R("3", "", "")});     // not labelled, nothing before
    NoEtiquetat(0, 4, {R("0", "x", "")});    // not labelled, with a previous label
    // Labels a and b contradict each other, which puts the element in class 3. The origin text is
    // printed right after the identifier.
    Etiquetat({R("5", "", "")}, {R("5", "a", ""), R("5", "b", "")}, {{10, 5, 0, 0}, {11, 5, 0, 0}}, "(V)");
    // The donors agree on the name but only one has a value, so the labels are incomplete and go
    // to class 4.
    Etiquetat({R("6", "", "")}, {R("6", "a", ""), R("6", "a", "5")}, {{10, 6, 0, 0}, {11, 6, 0, 0}});
    // Identical labels from two donors are coherent, class 5. The next call lands there too,
    // although donor 14 adds no record.
    Etiquetat({R("7", "", "")}, {R("7", "a", "5"), R("7", "a", "5")}, {{10, 7, 0, 0}, {11, 7, 0, 0}});
    Etiquetat({R("4", "", "")}, {R("4", "a", "")}, {{10, 4, 0, 0}, {14, 4, 0, 0}}); // a donor without records
    // A single donor whose label differs from the one the receptor already had: class 6.
    Etiquetat({R("8", "a", "")}, {R("8", "b", "")}, {{12, 8, 0, 0}});
    // These two calls differ only in the last argument, and between them they leave one row in
    // class 7 and one in class 8.
    Etiquetat({R("9", "a", "")}, {R("9", "a", "5")}, {{12, 9, 0, 0}}, "", 1);
    Etiquetat({R("9", "a", "")}, {R("9", "a", "5")}, {{12, 9, 0, 0}}, "", 2);
    // A label for polygon 0 becomes a note with the donor identifier and adds no row to the
    // classes.
    Etiquetat({R("0", "", "")}, {R("0", "z", "")}, {{12, 0, 0, 0}});
    Etiquetat({R("2", "", "")}, {R("2", "", "")}, {{12, 2, 0, 0}}); // nothing anywhere: no row

    // The counter of class 0 is not compared, as that file holds notes and not rows. Class 5 has
    // two rows, for elements 7 and 4.
    const uint32_t comptes[9] = {0, 1, 1, 1, 1, 2, 1, 1, 1};
    for (int i = 1; i < 9; i++)
        EXPECT_EQ(comptes[i], rep.comptador[i]) << i;

    // The single previous label comes from the call with x. The first call on polygon 0 had no
    // data and leaves no trace.
    EXPECT_EQ("  There are no objects on polygon 0 but there are 1 previous labels\n"
              "  There is one object over polygon 0 which generates 1 records.\n"
              "  (Donor graphical identifier: 12)\n",
              Contingut(0));
    EXPECT_EQ("    |         3 |\n", Contingut(1));
    EXPECT_EQ("    |      0    |                   4 |                   1 |\n", Contingut(2));
    // The second donor of an element gets a line of its own with the receptor columns left blank,
    // so the identifier and the total appear once.
    EXPECT_EQ("    |      5(V) |                   2 |                  10 |                   1 |\n"
              "    |           |                     |                  11 |                   1 |\n",
              Contingut(3));
    EXPECT_NE(std::string::npos, Contingut(4).find("|      6    |"));
    EXPECT_NE(std::string::npos, Contingut(5).find("|      4    |"));
    EXPECT_EQ("    |      8    |                   1 |                   1 |                  12 |                   1 |\n",
              Contingut(6));
    EXPECT_NE(std::string::npos, Contingut(7).find("|      9    |"));
    EXPECT_NE(std::string::npos, Contingut(8).find("|      9    |"));
    EXPECT_TRUE(Caixes().empty());

    // The work files go when the report is closed.
    std::vector<std::string> noms;
    // The names are copied first, since they are needed after the report has been closed.
    for (char *n : rep.nom)
        noms.push_back(n);
    TancaReportatgeEtiquetatge(&rep);
    for (const std::string &n : noms)
    {
        FILE *f = ObreFitxer(n.c_str(), "rb");
        EXPECT_EQ(nullptr, f) << n;
        if (f)
            fclose(f);
    }
}

TEST_F(ReportatgeEtiquetatgeTest, WithoutPolygonReceptorElementZeroIsAnElementLikeAnyOther)
{
    ASSERT_EQ(0, IniciaReportatgeEtiquetatge(&rep, "pnt"));
    // Work file 0 exists only for polygon receptors, so code using it has to allow for a null
    // stream.
    EXPECT_EQ(nullptr, rep.f[0]);
    NoEtiquetat(0, 1, {R("0", "", "")});
    NoEtiquetat(0, 1, {R("0", "q", "")});
    // For points, element 0 gets its row in class 1, where a polygon 0 without data would have
    // been passed over.
    EXPECT_EQ("    |         0 |\n", Contingut(1));
    EXPECT_EQ(1u, rep.comptador[2]);
}

TEST_F(ReportatgeEtiquetatgeTest, RuleLinesTableDataAndFailingStreams)
{
    fs::path p = dir / "r.txt";
    FILE *f = ObreFitxer(W(p).c_str(), "wb");
    char capcalera[32];
    // The format both pads and cuts to 9 characters, so ID. POL gets two blanks in front and the
    // column keeps its width for any type.
    snprintf(capcalera, sizeof capcalera, "    | %9.9s |", DonaCapcaleraIdentificador("pol"));
    EXPECT_EQ(0, EscriuLiniaSubratllada(f, capcalera));
    // Leading blanks are kept, a bar or a plus becomes a plus, and everything else becomes a dash,
    // including blanks after the first visible character.
    char barrejat[] = "  A+b|c ";
    EXPECT_EQ(0, EscriuLiniaSeparadora(f, barrejat));
    // The path and the suffix are joined without a separator. The record count is above the signed
    // 32-bit maximum, so it must be printed as unsigned.
    EXPECT_EQ(0, EscriuDadesTaula(f, "C:\\dades\\rius", "_AT", 12, 4000000000u));
    fclose(f);
    EXPECT_EQ("    |   ID. POL |\n"
              "    +-----------+\n"
              "  -+-+--\n"
              "  File name: C:\\dades\\rius_AT\n"
              "  Number of graphical objects: 12\n"
              "  Number of records: 4000000000\n",
              Llegeix(p));
    EXPECT_STREQ("ID. ARC", DonaCapcaleraIdentificador("arc"));

    // A report that cannot take what is written.
    FILE *ple = fopen("/dev/full", "w");
    ASSERT_NE(nullptr, ple);
    FILE *treball = tmpfile();
    fputs("    |         3 |\n", treball);
    // The row is much smaller than a usual stdio buffer, so the error appears only when the buffer
    // is flushed. The copy must therefore flush before it reports success.
    EXPECT_EQ(-1, CopiaFitxerTemporalAlReportatge(ple, treball));
    fclose(treball);
    fclose(ple);
    // A stream opened for reading refuses the write itself, which covers failure without a full
    // device.
    FILE *lectura = ObreFitxer(W(p).c_str(), "rb");
    EXPECT_EQ(-1, EscriuDadesTaula(lectura, "a", "", 1, 1));
    fclose(lectura);
}

TEST_F(ReportatgeEtiquetatgeTest, WholeReportFollowsItsFormatsAndAFailingStreamStopsIt)
{
    // This test uses donors 1 and 2, which own nothing in the shared setup.
    index[1].n = index[2].n = 1;
    // The second name has 11 characters, and the report cuts it to 10 to fit its column.
    const char *noms[3] = {"ID_GRAFIC", "NOM_LLARG_X", "VAL"};
    const char tipus[3] = {'N', 'C', 'N'};
    for (int i = 0; i < 3; i++)
    {
        strcpy(camps[i].NomCamp, noms[i]);
        camps[i].TipusCamp = tipus[i];
    }
    camps[2].decimals = 1;
    // These are copies of the field definitions, so names, types and decimals have to be set
    // before this line.
    CAMP_BD_XP donant[2] = {camps[0], camps[1]}, receptor[2] = {camps[0], camps[2]};
    // The identifier comes from the receptor, the name from donor field 1 and the value from
    // receptor field 1. A -1 leaves that cell empty in the correspondence table.
    CORRESPONDENCIA_CAMPS origen[3] = {{-1, 0, 1}, {1, -1, 0}, {-1, 1, 0}};
    DADES_REPORTATGE d{"C:\\d\\don", "pol", 3, 3, "C:\\d\\rec", "pol", 5, 4, "C:\\d\\res", "pol", 5, 6,
                       camps.data(), 3, origen, donant, receptor, false};

    // Writing the report closes the work files, so this fills a fresh set for each of the two
    // runs.
    auto omple = [&]() {
        ASSERT_EQ(0, IniciaReportatgeEtiquetatge(&rep, "pol"));
        NoEtiquetat(3, 2, {R("3", "", "")});
        NoEtiquetat(0, 4, {R("0", "x", "")});
        Etiquetat({R("5", "", "")}, {R("5", "a", ""), R("5", "b", "")}, {{1, 5, 0, 0}, {2, 5, 0, 0}});
    };
    omple();
    fs::path p = dir / "informe.txt";
    FILE *f = ObreFitxer(W(p).c_str(), "wb");
    EXPECT_EQ(0, EscriuReportatgeEtiquetatge(f, &rep, &d));
    fclose(f);
    // Sections follow the order of the classes. An empty class prints No object, and the three
    // classes of previously labelled elements share one such line when all are empty. In (1/5) the
    // second number is the count of receptor objects. Polygon 0 with an earlier label appears
    // twice, as a note and as a row.
    EXPECT_EQ(R"(Report file for program VIVAVAZ
-------------------------------

Donor table:
------------
  File name: C:\d\donP.dbf
  Number of graphical objects: 3
  Number of records: 3

Receptor table:
---------------
  File name: C:\d\recP.dbf
  Number of graphical objects: 5
  Number of records: 4

Resulting table:
----------------
  File name: C:\d\resP.dbf
  Number of graphical objects: 5
  Number of records: 6

Field correspondences:
----------------------
  |         Donor table |      Receptor table |     Resulting table |
  +---------------------+---------------------+---------------------+
  |                     |  ID_GRAFIC N   3  0 |  ID_GRAFIC N   3  0 |
  | NOM_LLARG_ C   4  0 |                     | NOM_LLARG_ C   4  0 |
  |                     |        VAL N   4  1 |        VAL N   4  1 |
  +---------------------+---------------------+---------------------+


Objects labelling polygon 0:
----------------------------
  There are no objects on polygon 0 but there are 1 previous labels

Non-labelled objects:
---------------------
  Objects with no previous label (Except for 0): (1/5)
  ----------------------------------------------------
    |   ID. POL |
    +-----------+
    |         3 |
    +-----------+
  Objects with previous labels:
  -----------------------------
    |   ID. POL |       Output record |   Records with data |
    +-----------+---------------------+---------------------+
    |      0    |                   4 |                   1 |
    +-----------+---------------------+---------------------+

Objects labelled with more than one donor object:
-------------------------------------------------
  with one or more INCOHERENT labels: (1/5)
  -----------------------------------------
    |   ID. POL | Total donor records |   ID. POL     donor |       Donor records |
    +-----------+---------------------+---------------------+---------------------+
    |      5    |                   2 |                   1 |                   1 |
    |           |                     |                   2 |                   1 |
    +-----------+---------------------+---------------------+---------------------+
  with one or more incomplete labels:
  -----------------------------------
    No object
  with coherent labels:
  ---------------------
    No object

Labelled objects that previously had one or more labels:
--------------------------------------------------------
  No object
)", Llegeix(p));
    // Writing the report also closes its work files, so the caller is left with null streams.
    for (FILE *t : rep.f)
        EXPECT_EQ(nullptr, t);
    EXPECT_TRUE(Caixes().empty());

    // A stream that refuses the rows: one box, the work files still go.
    omple();
    std::vector<std::string> temporals;
    // Names are saved before the call, because afterwards they are needed to check that the files
    // are gone.
    for (int i = 0; i < 9; i++)
        temporals.push_back(rep.nom[i]);
    FILE *ple = fopen("/dev/full", "w");
    ASSERT_NE(nullptr, ple);
    // Failure is 1 here, not the -1 of the smaller writing functions, and the user is told through
    // exactly one message box, however many writes fail.
    EXPECT_EQ(1, EscriuReportatgeEtiquetatge(ple, &rep, &d));
    fclose(ple);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("Report file cannot be finished.\nWrite error. Disk error? Network error?", Caixes()[0]);
    for (const std::string &n : temporals)
    {
        FILE *t = ObreFitxer(n.c_str(), "rb");
        EXPECT_EQ(nullptr, t) << n;
        if (t)
            fclose(t);
    }
}
} // namespace
} // namespace kxtopogen
