// The documentary-database marker of the second level: alternate title and summary of a ".rel"
// answered by an SQLite documentary database through the SQLite ODBC driver, and written back as
// the marker.
#include "odbc/sql_fixture.h"

#include "docrel/identification_rel.h"
#include "general/ini.h"
#include "general/strings.h"
#include "rel/metadata_record.h"

#include <cstring>
#include <fstream>

namespace
{
namespace fs = std::filesystem;

// Gives each test a metadata record tied to a new SQLite database whose single row has Id_Doc 1,
// the same identifier that is put in the record.
class Nivell2Documental : public kxodbc::SqlTest
{
  protected:
    // Owned by the fixture and released in TearDown, so the strings hung on it must come from the
    // heap, as the strdup of the database path does.
    METADADES_CAPA *md = nullptr;

    void SetUp() override
    {
        SqlTest::SetUp();
        fs::create_directories(dir / "dades");
        const fs::path db = dir / "dades" / "documents.db";
        // The texts are stored as UTF-8: the bytes C3 B2 are one accented letter, which the first
        // test expects back as the single byte F2.
        CreaBaseDades(db,
                      "create table Tau_prin(Id_Doc integer, Tp_Doc varchar(255), Tc_Doc varchar(255), "
                      "Resum text, Id_Editor integer);"
                      "insert into Tau_prin values(1,'Mapa de s\xC3\xB2ls','S\xC3\xB2ls','Un resum',10);");
        md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
        md->BD_Documental = strdup(W(db).c_str());
        CopiaCadenaLimitada(md->Id_BD_Documental, "1", sizeof md->Id_BD_Documental);
        // Clearing the codes first leaves just two languages in use. Slot 0 answers for keys
        // without a suffix and slot 1 for those ending in _eng.
        for (auto &s : md->MetaMetaDades.MDIdiom.idioma)
            memset(s.codi, 0, sizeof s.codi);
        strcpy(md->MetaMetaDades.MDIdiom.idioma[0].codi, "cat");
        strcpy(md->MetaMetaDades.MDIdiom.idioma[1].codi, "eng");
    }
    void TearDown() override
    {
        AlliberaMetaDades(md);
        SqlTest::TearDown();
    }
    std::string Rel(const char *nom, const std::string &text) const
    {
        std::string s;
        // Line ends become CR LF here, and the stream is binary so that the platform does not
        // translate them a second time.
        for (char c : text)
            s += c == '\n' ? std::string("\r\n") : std::string(1, c);
        std::ofstream(dir / nom, std::ios::binary) << s;
        return W(dir / nom);
    }
};

TEST_F(Nivell2Documental, MarkedTitleAndSummaryComeFromTheDatabaseAndStayMarked)
{
    const std::string rel =
        Rel("capa.rel", "[IDENTIFICATION]\nAlternateTitle1=Propi\nAlternateTitle2=#BD_DOCUMENTAL#\n"
                        "[OVERVIEW]\nsummary=#BD_DOCUMENTAL#\nsummary_eng=Own abstract\n");
    EXPECT_EQ(0u, LlegeixMetaDadesNivell2(rel.c_str(), md, 0));
    const IDENTIFICACIO_MD &id = md->Identificacio;
    ASSERT_EQ(2u, id.nAlternateTitle);
    EXPECT_STREQ("Propi", id.AlternateTitle[0].text);
    EXPECT_EQ(0, id.AlternateTitle[0].documental);
    // The title comes from Tc_Doc and not from the longer Tp_Doc. The flag beside it records that
    // the text belongs to the database, which is what lets the marker be written back later.
    EXPECT_STREQ("S\xF2ls", id.AlternateTitle[1].text);
    EXPECT_EQ(1, id.AlternateTitle[1].documental);
    EXPECT_STREQ("Un resum", md->DescripcioGeneral.summary.text[0]);
    EXPECT_EQ(1, md->DescripcioGeneral.DocumentalSummary);
    EXPECT_STREQ("Own abstract", md->DescripcioGeneral.summary.text[1]);

    // The target already has a third title while the record holds two, so saving must also remove
    // keys left over from a longer list.
    const std::string desti = Rel("desti.rel", "[IDENTIFICATION]\nAlternateTitle3=vell\n");
    EXPECT_EQ(0u, DesaMetaDadesNivell2(desti.c_str(), md, NIVELL2_SENSE_CANVIS));
    // No section, key or value is given: the call is there to get pending writes to disk before
    // the file is read directly as a stream.
    EscriuCadenaINI(nullptr, nullptr, nullptr, desti.c_str());
    std::ifstream in(dir / "desti.rel", std::ios::binary);
    const std::string disc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The CR LF in each pattern pins the end of the value, so a marker followed by extra text
    // would not match.
    for (const char *linia : {"AlternateTitle1=Propi\r\n", "AlternateTitle2=#BD_DOCUMENTAL#\r\n",
                              "summary=#BD_DOCUMENTAL#\r\n", "summary_eng=Own abstract\r\n"})
        EXPECT_NE(std::string::npos, disc.find(linia)) << linia << " in\n" << disc;
    EXPECT_EQ(std::string::npos, disc.find("AlternateTitle3")) << disc;
    EXPECT_EQ(std::string::npos, disc.find("Un resum")) << disc;
}

TEST_F(Nivell2Documental, MarkerInAnotherSlotNeedsTheFlag)
{
    // Here the marker is in slot 1. The first test resolved it in slot 0 with the same flags of 0.
    const std::string rel = Rel("capa.rel", "[OVERVIEW]\nsummary=Propi\nsummary_eng=#BD_DOCUMENTAL#\n");
    EXPECT_EQ(0u, LlegeixMetaDadesNivell2(rel.c_str(), md, 0));
    EXPECT_STREQ("#BD_DOCUMENTAL#", md->DescripcioGeneral.summary.text[1])
        << "without the flag it stays as text";
    EXPECT_EQ(0, md->DescripcioGeneral.DocumentalSummary);
}
} // namespace
