// A documentary database built with sqlite3 from its schema, asked for one document's title,
// alternate title, publisher, authors (personal, corporate and conferences), abstract and file
// size into a metadata record, and compared with it; identifiers bound as data; the publisher road
// of the responsible-party reader.
#include "sql_fixture.h"

#include "docrel/iso_code_lists.h"
#include "docrel/responsible_parties_rel.h"
#include "general/strings.h"
#include "messages/general.h"
#include "docrel/documentary_database.h"
#include "rel/metadata_record.h"

#include <cfloat>

namespace kxodbc
{
namespace
{
// Fixture with a new database and metadata record for each test. Document 1 has every value,
// document 2 an editor number with no row in Tes_editor and two file sizes, document 3 an empty
// abstract, no authors and a file size that is not a number.
class DocumentBD : public SqlTest
{
  protected:
    fs::path db;
    METADADES_CAPA *md = nullptr;

    void SetUp() override
    {
        SqlTest::SetUp();
        fs::create_directories(dir / "dades");
        db = dir / "dades" / "documents.db";
        CreaBaseDades(
            db, "create table Tau_prin(Id_Doc integer, Tp_Doc varchar(255), Tc_Doc varchar(255), Resum text, "
                "Id_Editor integer);"
                "create table Tes_editor(Id_Editor integer, Editor varchar(160));"
                "create table Tau_Autors(Id_Doc integer, Id_Autors integer);"
                "create table Tes_Autors(Id_Autor integer, Nom_Autor varchar(50), Cognom_1 varchar(50), "
                "Cognom_2 varchar(50));"
                "create table tau_autornominal(Id_Doc integer, Id_Autornominal integer);"
                "create table tes_autornominal(Id_Autornominal integer, nom_autornominal varchar(160));"
                "create table tau_autorconfe(Id_Doc integer, Id_Autorconfe integer);"
                "create table tes_autorconfe(Id_Autorconfe integer, nom_autorconfe varchar(160));"
                "create table Tau_docdig(Id_Doc integer, Mida_Fitxer varchar(20));"
                "insert into Tau_prin values(1,'Mapa de s\xC3\xB2ls','S\xC3\xB2ls','Un resum',10);"
                "insert into Tau_prin values(2,'Doc dos','Dos','Resum dos',99);"
                "insert into Tau_prin values(3,'Doc tres','Tres','',10);"
                "insert into Tes_editor values(10,'Institut Cartogr\xC3\xA0"
                "fic');"
                "insert into Tes_Autors values(100,'Anna','Puig','Vila');"
                "insert into Tau_Autors values(1,100);"
                "insert into tes_autornominal values(200,'Servei Geol\xC3\xB2gic');"
                "insert into tau_autornominal values(1,200);"
                "insert into tes_autorconfe values(300,'Jornades 2004');"
                "insert into tau_autorconfe values(1,300);"
                "insert into Tau_docdig values(1,'1048576.5');"
                "insert into Tau_docdig values(2,'10');"
                "insert into Tau_docdig values(2,'20');"
                "insert into Tau_docdig values(3,'abc');");
        // The record points at the database by its path and at document 1 by its identifier; a
        // test that wants another document calls Id again before reading.
        md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
        md->BD_Documental = strdup(W(db).c_str());
        Id("1");
    }
    void TearDown() override
    {
        AlliberaMetaDades(md);
        SqlTest::TearDown();
    }
    void Id(const char *id) { CopiaCadenaLimitada(md->Id_BD_Documental, id, sizeof md->Id_BD_Documental); }
    // Appends a party of the record.
    RESPONSABLE &Afegeix(uint8_t rol, uint8_t origen, const char *organisme = "", const char *individu = "")
    {
        DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
        // realloc may move the array, so a reference returned by an earlier call is dead after the
        // next one. The new element comes uninitialised and is zeroed before its fields are set.
        dg.Organismes =
            static_cast<RESPONSABLE *>(realloc(dg.Organismes, (dg.nOrganismes + 1) * sizeof(RESPONSABLE)));
        RESPONSABLE &r = dg.Organismes[dg.nOrganismes++];
        memset(&r, 0, sizeof r);
        r.rol = rol;
        r.origen = origen;
        CopiaCadenaLimitada(r.OrganisationName, organisme, sizeof r.OrganisationName);
        CopiaCadenaLimitada(r.IndividualName, individu, sizeof r.IndividualName);
        return r;
    }
    void AfegeixTitolAlternatiu(const char *text, uint8_t documental)
    {
        IDENTIFICACIO_MD &id = md->Identificacio;
        id.AlternateTitle = static_cast<TITOL_ALTERNATIU_MD *>(
            realloc(id.AlternateTitle, (id.nAlternateTitle + 1) * sizeof(TITOL_ALTERNATIU_MD)));
        TITOL_ALTERNATIU_MD &t = id.AlternateTitle[id.nAlternateTitle++];
        memset(&t, 0, sizeof t);
        CopiaCadenaLimitada(t.text, text, sizeof t.text);
        t.documental = documental;
    }
    std::vector<std::string> CaixesSenseAvis() const
    {
        std::vector<std::string> v;
        for (const std::string &t : Caixes())
            if (t.find("has not been tested") == std::string::npos) v.push_back(t);
        return v;
    }
    // The text expected when no row is found; taula can be a whole join, as the publisher query
    // reports it.
    std::string NoTrobat(const char *id, const char *taula = "Tau_prin") const
    {
        return Msg(msg_general::Registre_no_associat) + ": Id_Doc=" + id + " FROM " + taula;
    }
};

TEST_F(DocumentBD, ExistenceOfADocument)
{
    // The odd identifiers could match document 1 if they were pasted into the SQL text. Bound as
    // data, each is compared whole with Id_Doc, finds no row and gives 2, and the box quotes it as
    // it stands.
    struct
    {
        const char *id;
        int resultat;
    } casos[] = {{"1", 0}, {"3", 0}, {"9", 2}, {"1 OR 1=1", 2}, {"1' OR '1'='1", 2}, {"0 or Id_Doc=1", 2}};
    for (const auto &c : casos)
    {
        KxGravadoraBuida();
        Id(c.id);
        EXPECT_EQ(c.resultat, LlegeixDocumentBDDocumental(DOC_BD_COMPROVA_DOCUMENT, md, 0)) << c.id;
        if (c.resultat)
            EXPECT_EQ(std::vector<std::string>{NoTrobat(c.id)}, CaixesSenseAvis()) << c.id;
        else
            EXPECT_TRUE(CaixesSenseAvis().empty()) << c.id;
    }
}

TEST_F(DocumentBD, NoDatabaseGivesTwoAndOpensNothing)
{
    free(md->BD_Documental);
    md->BD_Documental = nullptr;
    // Codes 0 to 8 are tried and each answers 2. Caixes is read without the filter afterwards: not
    // even the driver notice may appear.
    for (uint8_t op = 0; op <= 8; op++)
        EXPECT_EQ(2, LlegeixDocumentBDDocumental(op, md, 0)) << int(op);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DocumentBD, EachItemFilled)
{
    // A title holding the marker, a publisher without a name and an old abstract: each is replaced
    // by the value read, and the origin flags read 1 afterwards. The last argument of the calls is
    // the position in the list of titles or of parties.
    AfegeixTitolAlternatiu("#BD_DOCUMENTAL#", 0);
    Afegeix(ROL_RESPONSABLE_PUBLICADOR, 1).contacte.nPhoneVoice = 0;
    md->DescripcioGeneral.summary.text[0] = strdup("vell");

    EXPECT_EQ(0, LlegeixDocumentBDDocumental(DOC_BD_TITOL, md, 0));
    // The database holds the accented letter as two bytes of UTF-8 and the record as one byte of
    // Windows-1252.
    EXPECT_STREQ("Mapa de s\xF2ls", md->Identificacio.DatasetTitle[0]);
    EXPECT_EQ(1, md->Identificacio.DocumentalDatasetTitle);

    EXPECT_EQ(0, LlegeixDocumentBDDocumental(DOC_BD_TITOL_ALTERNATIU, md, 0));
    EXPECT_STREQ("S\xF2ls", md->Identificacio.AlternateTitle[0].text);
    EXPECT_EQ(1, md->Identificacio.AlternateTitle[0].documental);

    EXPECT_EQ(0, LlegeixDocumentBDDocumental(DOC_BD_PUBLICADOR, md, 0));
    EXPECT_STREQ("Institut Cartogr\xE0"
                 "fic",
                 md->DescripcioGeneral.Organismes[0].OrganisationName);
    EXPECT_EQ(1, md->DescripcioGeneral.Organismes[0].origen);

    EXPECT_EQ(0, LlegeixDocumentBDDocumental(DOC_BD_RESUM, md, 0));
    EXPECT_STREQ("Un resum", md->DescripcioGeneral.summary.text[0]);
    EXPECT_EQ(1, md->DescripcioGeneral.DocumentalSummary);

    EXPECT_EQ(0, LlegeixDocumentBDDocumental(DOC_BD_MIDA_FITXER, md, 0));
    EXPECT_DOUBLE_EQ(1048576.5, md->DescripcioGeneral.AspectesTecnics.MidaUsuari);
    EXPECT_EQ(1, md->DescripcioGeneral.AspectesTecnics.DocumentalMidaUsuari);
    EXPECT_TRUE(CaixesSenseAvis().empty());

    // Indexes out of range, or a party of another role: message 486.
    KxGravadoraBuida();
    // There is one alternate title and one party, so position 1 is past the end of both lists;
    // party 0 exists but is a publisher, not an author. Each of the three calls gives 2 and shows
    // one box.
    EXPECT_EQ(2, LlegeixDocumentBDDocumental(DOC_BD_TITOL_ALTERNATIU, md, 1));
    EXPECT_EQ(2, LlegeixDocumentBDDocumental(DOC_BD_PUBLICADOR, md, 1));
    EXPECT_EQ(2, LlegeixDocumentBDDocumental(DOC_BD_AUTORS, md, 0));
    EXPECT_EQ(3u, CaixesSenseAvis().size());
    for (const std::string &t : CaixesSenseAvis())
        EXPECT_NE(std::string::npos, t.find("odbc_dbf")) << t;
}

TEST_F(DocumentBD, AbsentValues)
{
    Afegeix(ROL_RESPONSABLE_PUBLICADOR, 1);
    // Document 2 names editor 99, so the inner join returns no row. A missing file size gives 1
    // where a missing title gives 2, and its box shows the statement with the ? still in place, as
    // the identifier is bound and not part of the text. 'abc' is rejected as a number.
    struct
    {
        const char *id;
        uint8_t op;
        int resultat;
        std::string caixa;
    } casos[] = {
        {"2", DOC_BD_PUBLICADOR, 2,
         NoTrobat("2", "Tau_prin INNER JOIN Tes_editor ON Tau_prin.Id_Editor=Tes_editor.Id_Editor") + ". " +
             Msg(msg_general::Ignorat)},
        {"9", DOC_BD_TITOL, 2, NoTrobat("9")},
        {"9", DOC_BD_MIDA_FITXER, 1,
         Msg(msg_general::Registre_no_associat) +
             ":\r\n\r\nSELECT Mida_Fitxer FROM Tau_docdig WHERE (Id_Doc=?)\r\n\r\n" +
             Msg(msg_general::Ignorat)},
        {"3", DOC_BD_MIDA_FITXER, 1, "There are boxes with non numerical values: Mida_Fitxer ignored."},
    };
    for (const auto &c : casos)
    {
        KxGravadoraBuida();
        Id(c.id);
        EXPECT_EQ(c.resultat, LlegeixDocumentBDDocumental(c.op, md, 0)) << c.id << " " << int(c.op);
        EXPECT_EQ(std::vector<std::string>{c.caixa}, CaixesSenseAvis()) << c.id << " " << int(c.op);
    }
    // The last two cases leave the size at the value for no data and its origin flag at 0.
    EXPECT_EQ(VALOR_SENSE_MD, md->DescripcioGeneral.AspectesTecnics.MidaUsuari);
    EXPECT_EQ(0, md->DescripcioGeneral.AspectesTecnics.DocumentalMidaUsuari);
}

TEST_F(DocumentBD, TwoRowsAskTheUser)
{
    Id("2");
    const std::string pregunta = MsgS(msg_general::Clau_s_no_unica_taula_s, "Id_Doc", "Tau_prin") + ". " +
                                 Msg(msg_general::Segur_q_vols_continuar) + " (" +
                                 Msg(msg_general::S_utilitzara_primer_registre) + ")";
    // The first answer goes to the notice of a driver not tested with the suite.
    KxGravadoraResposta(IDOK);
    KxGravadoraResposta(IDYES);
    // Document 2 has the rows 10 and 20. Yes takes the first one and gives 1, which tells this
    // apart from the 0 of a single row.
    EXPECT_EQ(1, LlegeixDocumentBDDocumental(DOC_BD_MIDA_FITXER, md, 0));
    EXPECT_DOUBLE_EQ(10, md->DescripcioGeneral.AspectesTecnics.MidaUsuari);
    EXPECT_EQ(std::vector<std::string>{pregunta}, CaixesSenseAvis());

    KxGravadoraBuida();
    // A size of 5 set by hand shows that No leaves the record as it was and gives 2.
    md->DescripcioGeneral.AspectesTecnics.MidaUsuari = 5;
    KxGravadoraResposta(IDOK);
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(2, LlegeixDocumentBDDocumental(DOC_BD_MIDA_FITXER, md, 0));
    EXPECT_DOUBLE_EQ(5, md->DescripcioGeneral.AspectesTecnics.MidaUsuari);

    // Without boxes the answer is No.
    KxGravadoraBuida();
    // The fifth argument at 0 turns the boxes off, so no answer is queued here.
    EXPECT_EQ(2, LlegeixDocumentBDDocumental(DOC_BD_MIDA_FITXER, md, 0, 0));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DocumentBD, AuthorsOfThreeKinds)
{
    // A hand-entered author is overwritten by the first author read; the others are appended and
    // all the parties sorted.
    Afegeix(ROL_RESPONSABLE_PUBLICADOR, 0, "Zeta");
    Afegeix(ROL_RESPONSABLE_AUTOR, 0, "", "A m\xE0");
    ASSERT_EQ(0, LlegeixDocumentBDDocumental(DOC_BD_AUTORS, md, 1));
    // This reference to the struct inside the record stays good across calls that reallocate
    // Organismes, so the parties are reached through dg each time and not through a kept pointer.
    const DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    ASSERT_EQ(4u, dg.nOrganismes);
    EXPECT_STREQ("Zeta", dg.Organismes[0].OrganisationName);
    // The publisher sorts before the authors although Zeta is last by name; the authors follow by
    // name, be it a person or an organisation. A personal name is built from Nom_Autor, Cognom_1
    // and Cognom_2 with blanks between, and goes to IndividualName.
    const char *esperats[3][2] = {{"", "Anna Puig Vila"}, {"Jornades 2004", ""}, {"Servei Geol\xF2gic", ""}};
    for (int i = 0; i < 3; i++)
    {
        const RESPONSABLE &r = dg.Organismes[i + 1];
        EXPECT_EQ(ROL_RESPONSABLE_AUTOR, r.rol) << i;
        EXPECT_EQ(1, r.origen) << i;
        EXPECT_STREQ(esperats[i][0], r.OrganisationName) << i;
        EXPECT_STREQ(esperats[i][1], r.IndividualName) << i;
        EXPECT_STREQ("", r.PositionName) << i;
    }
    EXPECT_TRUE(CaixesSenseAvis().empty());

    // Read again: the authors from the database are replaced, not repeated.
    ASSERT_EQ(0, LlegeixDocumentBDDocumental(DOC_BD_AUTORS, md, 1));
    EXPECT_EQ(4u, dg.nOrganismes);
    // The comparison finds them equal, and a changed one clears every author's origin.
    EXPECT_EQ(0, LlegeixDocumentBDDocumental(DOC_BD_COMPARA, md, 0));
    EXPECT_EQ(1, dg.Organismes[2].origen);
    CopiaCadenaLimitada(dg.Organismes[2].OrganisationName, "Altres",
                        sizeof dg.Organismes[2].OrganisationName);
    // The comparison answers 0 also when it finds a difference; the outcome is in the origin
    // flags.
    EXPECT_EQ(0, LlegeixDocumentBDDocumental(DOC_BD_COMPARA, md, 0));
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(0, dg.Organismes[i].origen) << i;
}

TEST_F(DocumentBD, AuthorsGoneFromTheDatabaseAreKept)
{
    // Document 3 exists but has no author rows. The party marked as coming from the database keeps
    // its old name, and the call gives 1 and shows one box.
    Id("3");
    Afegeix(ROL_RESPONSABLE_AUTOR, 1, "Vell autor");
    EXPECT_EQ(1, LlegeixDocumentBDDocumental(DOC_BD_OMPLE_TOT, md, 0));
    ASSERT_EQ(1u, md->DescripcioGeneral.nOrganismes);
    EXPECT_STREQ("Vell autor", md->DescripcioGeneral.Organismes[0].OrganisationName);
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Registre_no_associat) + " (" +
                                       Msg(msg_general::Rol_author) + "): Id_Doc=3. " +
                                       Msg(msg_general::Ignorat)},
              CaixesSenseAvis());
}

TEST_F(DocumentBD, FillEverythingThenCompare)
{
    // Filling everything follows the origin flags: 'propi', with 0, keeps its text, while the
    // empty title with 1 is filled. The single author party becomes three, which with the
    // publisher makes 4.
    md->Identificacio.DocumentalDatasetTitle = 1;
    AfegeixTitolAlternatiu("propi", 0);
    AfegeixTitolAlternatiu("", 1);
    Afegeix(ROL_RESPONSABLE_PUBLICADOR, 1);
    Afegeix(ROL_RESPONSABLE_AUTOR, 1);
    md->DescripcioGeneral.DocumentalSummary = 1;
    md->DescripcioGeneral.AspectesTecnics.DocumentalMidaUsuari = 1;
    ASSERT_EQ(0, LlegeixDocumentBDDocumental(DOC_BD_OMPLE_TOT, md, 0));
    EXPECT_STREQ("Mapa de s\xF2ls", md->Identificacio.DatasetTitle[0]);
    EXPECT_STREQ("propi", md->Identificacio.AlternateTitle[0].text);
    EXPECT_STREQ("S\xF2ls", md->Identificacio.AlternateTitle[1].text);
    EXPECT_EQ(4u, md->DescripcioGeneral.nOrganismes);
    EXPECT_STREQ("Un resum", md->DescripcioGeneral.summary.text[0]);
    EXPECT_DOUBLE_EQ(1048576.5, md->DescripcioGeneral.AspectesTecnics.MidaUsuari);
    EXPECT_TRUE(CaixesSenseAvis().empty());

    // Everything matches: every flag stays.
    ASSERT_EQ(0, LlegeixDocumentBDDocumental(DOC_BD_COMPARA, md, 0));
    EXPECT_EQ(1, md->Identificacio.DocumentalDatasetTitle);
    EXPECT_EQ(1, md->Identificacio.AlternateTitle[1].documental);
    EXPECT_EQ(1, md->DescripcioGeneral.DocumentalSummary);
    EXPECT_EQ(1, md->DescripcioGeneral.AspectesTecnics.DocumentalMidaUsuari);

    // A file size within 25 epsilons is equal; one part in a million is not; a changed title is not.
    double &mida = md->DescripcioGeneral.AspectesTecnics.MidaUsuari;
    mida = 1048576.5 * (1 + 20 * DBL_EPSILON);
    ASSERT_EQ(0, LlegeixDocumentBDDocumental(DOC_BD_COMPARA, md, 0));
    EXPECT_EQ(1, md->DescripcioGeneral.AspectesTecnics.DocumentalMidaUsuari);
    mida = 1048576.5 * (1 + 1e-6);
    md->Identificacio.DatasetTitle[0][0] = 'X';
    ASSERT_EQ(0, LlegeixDocumentBDDocumental(DOC_BD_COMPARA, md, 0));
    EXPECT_EQ(0, md->DescripcioGeneral.AspectesTecnics.DocumentalMidaUsuari);
    EXPECT_EQ(0, md->Identificacio.DocumentalDatasetTitle);
    // Items are judged one by one: the abstract keeps its flag although the title and the size
    // have lost theirs.
    EXPECT_EQ(1, md->DescripcioGeneral.DocumentalSummary);

    // A blank identifier: the comparison does nothing.
    Id("");
    // The title still starts with the X written above, so a real comparison would clear this flag;
    // that it stays 1 shows nothing was compared.
    md->Identificacio.DocumentalDatasetTitle = 1;
    EXPECT_EQ(0, LlegeixDocumentBDDocumental(DOC_BD_COMPARA, md, 0));
    EXPECT_EQ(1, md->Identificacio.DocumentalDatasetTitle);
}

TEST_F(DocumentBD, PublisherOfAResponsiblePartySection)
{
    fs::path rel = dir / "capa.rel";
    char rol[8];
    // The section holds the role as its ISO code and, as origin, the marker that sends the reader
    // to the database for the name. md supplies the database and the identifier of document 1.
    snprintf(rol, sizeof rol, FORMAT_CODI_ISO, DonaCodiRol(ROL_RESPONSABLE_PUBLICADOR));
    Escriu(rel, std::string("[OVERVIEW:ORGANISME_1]\r\nrole=") + rol + "\r\norigen=#BD_DOCUMENTAL#\r\n");
    RESPONSABLE &r = Afegeix(ROL_RESPONSABLE_DESCONEGUT, 0);
    (void)r;
    uint8_t autor = 0;
    RESPONSABLE *p = &md->DescripcioGeneral.Organismes[0];
    ASSERT_EQ(0, LlegeixResponsableREL(p, "OVERVIEW:ORGANISME_1", W(rel).c_str(), ROL_RESPONSABLE_DESCONEGUT,
                                       nullptr, 0, true, md, 0, &autor));
    EXPECT_EQ(ROL_RESPONSABLE_PUBLICADOR, p->rol);
    EXPECT_EQ(1, p->origen);
    EXPECT_EQ(0, autor);
    EXPECT_STREQ("Institut Cartogr\xE0"
                 "fic",
                 p->OrganisationName);

    // A document without a publisher: the reader answers 16.
    Id("2");
    // The party is reset so that nothing from the first reading is left in it. Editor 99 has no
    // row, so the name the section asks for cannot be supplied and the reader reports an error
    // value.
    InicialitzaResponsable(p);
    EXPECT_EQ(RESPONSABLE_REL_VALOR_ERRONI,
              LlegeixResponsableREL(p, "OVERVIEW:ORGANISME_1", W(rel).c_str(), ROL_RESPONSABLE_DESCONEGUT,
                                    nullptr, 0, true, md, 0, &autor));
}
} // namespace
} // namespace kxodbc
