// ODBC tables of a ".rel": online through the SQLite driver, offline from keys written by
// Python's configparser (the same fields as online), the refusals, the opening of a table handle
// from "NomFitxer" and the direct execution of a statement.
#include "messages/general.h"
#include "odbc/odbc_table_sections.h"
#include "odbc/sql_source.h"
#include "odbc/table_handle.h"
#include "sql_fixture.h"

namespace kxodbc
{
namespace
{
// Section of the table in the ".rel". The section of each field is this name, a colon and the
// field name, as in "TAULA_PRINCIPAL:codi".
const char kSeccio[] = "TAULA_PRINCIPAL";

// Fixture for tables described by a ".rel". A test gathers keys in claus, EscriuRel writes them
// all to the file, and the table is then opened either online, with the driver, or offline, from
// the keys alone. Writing does not empty claus, so a test can cut or extend the list and write the
// file again.
class TaulesREL : public SqlTest
{
  protected:
    // TearDown releases whatever this holds. A test that releases it earlier must set it back to
    // null, or it would be released twice.
    BD_ODBC *bd = nullptr;
    fs::path rel;
    std::vector<std::string> claus; // "section|key|value"

    void SetUp() override
    {
        // The base class goes first, because the paths used below, dir and db, come from it.
        SqlTest::SetUp();
        CreaBaseProva();
        // The two rows are what the tests count on: nregistres is 2, ordering by codi puts Olot
        // first, and only Vic has more than 40000 inhabitants.
        CreaBaseDades(db, "create table municipis(codi integer, nom varchar(30), pob integer, data date);"
                          "insert into municipis values(1,'Olot',35000,'2001-01-01');"
                          "insert into municipis values(2,'Vic',46000,null);");
        rel = dir / "dades" / "capaT.rel";
        // Messages recorded during the preparation are dropped, so that a test sees only its own.
        KxGravadoraBuida();
    }
    void TearDown() override
    {
        AlliberaBDODBC(bd);
        SqlTest::TearDown();
    }

    void Clau(const std::string &seccio, const std::string &clau, const std::string &valor)
    {
        // The script splits at the first two bars only, so a value may hold a '|' but a section or
        // key name may not.
        claus.push_back(seccio + "|" + clau + "|" + valor);
    }
    // The ".rel" written by configparser from the keys given so far.
    void EscriuRel()
    {
        // Turning interpolation off lets a '%' stand in a value, and optionxform=str keeps the
        // case of the keys, which configparser would otherwise put in lower case. A key given
        // twice keeps its last value. The file is written in Windows-1252 with CRLF line ends.
        std::vector<std::string> args = {
            "/usr/bin/python3", "-c",
            "import configparser, sys\n"
            "c = configparser.ConfigParser(interpolation=None)\n"
            "c.optionxform = str\n"
            "for a in sys.argv[2:]:\n"
            "    s, k, v = a.split('|', 2)\n"
            "    if not c.has_section(s): c.add_section(s)\n"
            "    c.set(s, k, v)\n"
            "with open(sys.argv[1], 'w', encoding='cp1252', newline='\\r\\n') as f: c.write(f)\n",
            rel.string()};
        args.insert(args.end(), claus.begin(), claus.end());
        // It starts at -1 so that a program that could not be run is not taken for one that ended
        // with 0.
        int codi = -1;
        Executa(args, &codi);
        // This ASSERT leaves only this method; the calling test is marked as failed but goes on.
        ASSERT_EQ(0, codi);
        // The path is the same on every write, so without this a test that rewrites the file could
        // be answered with the keys of its previous content.
        ReiniciaCacheINI();
    }
    // The keys of a field as the online description gives them.
    void ClausCamp(const CAMP_ODBC &c)
    {
        std::string s = std::string(kSeccio) + ":" + c.nom;
        Clau(s, "Tipus", std::to_string(c.TipusDadaSQL));
        Clau(s, "Precisio", std::to_string(c.Precisio));
        Clau(s, "Escala", std::to_string(c.Escala));
        Clau(s, "Escala_Original", std::to_string(c.Escala_Original));
        Clau(s, "Nullable", std::to_string(c.Nullable));
        Clau(s, "Display_Size", std::to_string(c.Display_Size));
        // The type name may be null, and a std::string cannot be made from null. Leaving the key
        // out makes the offline reading give null as well.
        if (c.TipusOriginal) Clau(s, "TipusOriginal", c.TipusOriginal);
    }
    // A field of a known type described by the minimum keys.
    void CampMinim(const std::string &nom, int tipus = SQL_VARCHAR)
    {
        // Display_Size and TipusOriginal are left out on purpose: the test of the defaults relies
        // on their absence.
        std::string s = std::string(kSeccio) + ":" + nom;
        Clau(s, "Tipus", std::to_string(tipus));
        Clau(s, "Precisio", "10");
        Clau(s, "Escala", "0");
        Clau(s, "Escala_Original", "0");
        Clau(s, "Nullable", "1");
    }
    BD_ODBC *Fora(const char *taula)
    {
        // The last argument, 1, asks for the offline reading. The result belongs to the caller,
        // who stores it in bd or releases it.
        return LlegeixTaulaODBCDeREL(W(dir / "dades" / "prova.dsn").c_str(), taula, W(rel).c_str(), kSeccio,
                                     1);
    }
    static const TAULA_ODBC *Q0(const BD_ODBC *b) { return b->ConsultaSQL[0].taula_odbc; }
    // Joins the recorded messages into one line, so that a failed check for no messages shows
    // which ones there were.
    static std::string TextCaixes()
    {
        std::string t;
        for (const std::string &c : Caixes())
            t += "[" + c + "] ";
        return t;
    }
};

TEST_F(TaulesREL, OfflineKeysDescribeTheSameFieldsAsTheOnlineOpening)
{
    // The 0 at the end opens the table through the driver; this result is the model for the
    // offline one.
    bd = LlegeixTaulaODBCDeREL(W(dir / "dades" / "prova.dsn").c_str(), "municipis", W(rel).c_str(), kSeccio,
                               0);
    ASSERT_NE(nullptr, bd);
    KxGravadoraBuida(); // the notice of a driver not tested with the suite
    const TAULA_ODBC *en_linia = Q0(bd);
    ASSERT_EQ(4u, en_linia->ncamps);
    EXPECT_EQ(2u, en_linia->nregistres);
    // The value equals the number of fields, one past the last valid index, so it points at no
    // field of the table.
    EXPECT_EQ(4u, en_linia->IdGrafic);
    EXPECT_EQ(0x7FFFFFFFu, en_linia->IdEntitat);
    EXPECT_EQ(1u, bd->NConsultesSQL);

    const CONNEXIO_ODBC &con = bd->Connexio[0];
    // The key is written only if the driver gave a name. When it did not, both sides are null,
    // which EXPECT_STREQ takes as equal.
    if (con.DBMS_Nom) Clau(kSeccio, "DBMS_Nom", con.DBMS_Nom);
    // Offline no row is read, so the record count has to come from this key; it matches the two
    // rows of the table.
    Clau(kSeccio, "nFitxes", "2");
    for (uint32_t i = 0; i < en_linia->ncamps; i++)
    {
        // The keys count from 1 and the array from 0: field 0 is NomCamp_1.
        Clau(kSeccio, "NomCamp_" + std::to_string(i + 1), en_linia->Camp[i].nom);
        ClausCamp(en_linia->Camp[i]);
    }
    EscriuRel();
    // Kept in a variable of its own because bd still holds the online table that the loop compares
    // against. TearDown does not know it, hence the release at the end.
    BD_ODBC *fora = Fora("municipis");
    ASSERT_NE(nullptr, fora);
    // Null handles and no statements show that the description was made without connecting to the
    // data source.
    EXPECT_EQ(nullptr, fora->henv);
    EXPECT_EQ(nullptr, fora->Connexio[0].hdbc);
    EXPECT_EQ(0u, fora->Connexio[0].NSentencies);
    EXPECT_STREQ(W(dir / "dades" / "prova.dsn").c_str(), fora->Connexio[0].szNomFitxerDSN);
    EXPECT_STREQ(con.DBMS_Nom, fora->Connexio[0].DBMS_Nom);
    const TAULA_ODBC *t = Q0(fora);
    // A plain table name is turned into a SELECT of all its fields, while the name itself is kept
    // in taula.
    EXPECT_STREQ("SELECT * from municipis", t->remarks);
    EXPECT_STREQ("municipis", t->taula);
    EXPECT_STREQ("SELECT", t->tipus_taula);
    EXPECT_EQ(2u, t->nregistres);
    EXPECT_EQ(4u, t->IdGrafic);
    EXPECT_EQ(0x7FFFFFFFu, t->IdEntitat);
    ASSERT_EQ(en_linia->ncamps, t->ncamps);
    for (uint32_t i = 0; i < t->ncamps; i++)
    {
        const CAMP_ODBC &a = en_linia->Camp[i], &b = t->Camp[i];
        EXPECT_STREQ(a.nom, b.nom);
        EXPECT_STREQ(a.descripcio.text[0], b.descripcio.text[0]);
        EXPECT_EQ(a.TipusDadaSQL, b.TipusDadaSQL) << a.nom;
        EXPECT_EQ(a.Precisio, b.Precisio) << a.nom;
        EXPECT_EQ(a.Escala, b.Escala) << a.nom;
        EXPECT_EQ(a.Escala_Original, b.Escala_Original) << a.nom;
        EXPECT_EQ(a.Nullable, b.Nullable) << a.nom;
        EXPECT_EQ(a.Display_Size, b.Display_Size) << a.nom;
        EXPECT_STREQ(a.TipusOriginal, b.TipusOriginal) << a.nom;
        EXPECT_EQ(a.visible, b.visible) << a.nom;
        EXPECT_EQ(a.simbolitzable, b.simbolitzable) << a.nom;
        EXPECT_EQ(a.TractamentVariable, b.TractamentVariable) << a.nom;
        EXPECT_STREQ(a.unitats, b.unitats) << a.nom;
        EXPECT_EQ(a.AmpladaDesitjada, b.AmpladaDesitjada) << a.nom;
    }
    EXPECT_TRUE(Caixes().empty()) << TextCaixes();
    AlliberaBDODBC(fora);
}

TEST_F(TaulesREL, OfflineKeysAndTheirDefaults)
{
    Clau(kSeccio, "NomCamp_1", "codi");
    Clau(kSeccio, "NomCamp_2", "nom");
    // An empty name ends the list. NomCamp_4 after it is not read, although it has a value, and
    // the table ends up with two fields.
    Clau(kSeccio, "NomCamp_3", "");
    Clau(kSeccio, "NomCamp_4", "fora");
    Clau(kSeccio, "Usuari", "jo");
    Clau(kSeccio, "SeparadorDecimal", ",");
    CampMinim("codi", SQL_INTEGER);
    CampMinim("nom");
    Clau(std::string(kSeccio) + ":nom", "Display_Size", "-5");
    EscriuRel();
    // Number of keys common to all the cases below; the loop cuts the list back to it.
    const size_t base = claus.size();
    bd = Fora("municipis");
    ASSERT_NE(nullptr, bd);
    const CONNEXIO_ODBC &con = bd->Connexio[0];
    EXPECT_EQ(nullptr, con.DBMS_Nom);
    EXPECT_EQ(nullptr, con.DB_Nom);
    EXPECT_STREQ("jo", con.Usuari);
    // From here on the values are mostly defaults for absent keys: version 3, the double quote as
    // delimiter and no thousands separator. Only the decimal separator was given.
    EXPECT_EQ(3u, con.Versio_ODBC_suportada);
    EXPECT_EQ('"', con.DelimitadorCampSQL);
    EXPECT_STREQ(",", con.SeparadorDecimal);
    EXPECT_EQ(nullptr, con.SeparadorMilers);
    const TAULA_ODBC *t = Q0(bd);
    ASSERT_EQ(2u, t->ncamps);
    // Without nFitxes the number of records is unknown, which is stored as the largest 32-bit
    // value and not as 0, a valid count.
    EXPECT_EQ(0xFFFFFFFFu, t->nregistres);
    EXPECT_EQ(255u, t->Camp[0].Display_Size); // absent
    EXPECT_EQ(255u, t->Camp[1].Display_Size); // negative, as online
    // The treatment follows the SQL type, as no key gives it: 3 for the integer field and 1 for
    // the text one.
    EXPECT_EQ(3, t->Camp[0].TractamentVariable);
    EXPECT_STREQ("?", t->Camp[0].unitats);
    EXPECT_EQ(1, t->Camp[1].TractamentVariable);
    EXPECT_EQ(nullptr, t->Camp[0].TipusOriginal);
    AlliberaBDODBC(bd);
    bd = nullptr;

    // Text that is not a number, such as "*" or "molts", leaves the record count unknown. Of a
    // delimiter with several characters only the first is taken, so "`x" gives '`'.
    struct CAS
    {
        const char *clau, *valor;
        uint32_t registres;
        char delimitador;
    } casos[] = {{"nFitxes", "12", 12, '"'},
                 {"nFitxes", "*", 0xFFFFFFFFu, '"'},
                 {"nFitxes", "molts", 0xFFFFFFFFu, '"'},
                 {"DelimitadorCampSQL", "`x", 0xFFFFFFFFu, '`'}};
    for (const CAS &c : casos)
    {
        // Removes the key added by the previous case, so that each one is tried alone over the
        // common keys.
        claus.resize(base);
        Clau(kSeccio, c.clau, c.valor);
        EscriuRel();
        bd = Fora("municipis");
        ASSERT_NE(nullptr, bd);
        EXPECT_EQ(c.registres, Q0(bd)->nregistres) << c.valor;
        EXPECT_EQ(c.delimitador, bd->Connexio[0].DelimitadorCampSQL) << c.valor;
        AlliberaBDODBC(bd);
        bd = nullptr;
    }
    EXPECT_TRUE(Caixes().empty()) << TextCaixes();
}

TEST_F(TaulesREL, AFieldWithoutTypeFailsTheWholeReading)
{
    Clau(kSeccio, "NomCamp_1", "codi");
    Clau(kSeccio, "NomCamp_2", "nom");
    CampMinim("codi", SQL_INTEGER);
    // This field has a section, but without the Tipus key. The field before it is complete, and
    // yet nothing is returned: a description is read whole or not at all.
    Clau(std::string(kSeccio) + ":nom", "Precisio", "10");
    EscriuRel();
    EXPECT_EQ(nullptr, Fora("municipis"));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Descripcio_camp_ODBC_illegible)}, Caixes());
}

TEST_F(TaulesREL, QuestionsOfDBaseAndInformixApplyOnlyToThoseSystems)
{
    Clau(kSeccio, "NomCamp_1", "codi mes");
    CampMinim("codi mes", SQL_INTEGER);
    // This key must be the last one added, because the pop_back calls further on take it away to
    // change the system or to leave it without a name.
    Clau(kSeccio, "DBMS_Nom", "DBASE");
    EscriuRel();
    // A name that is not 8.3 and holds a blank: the dBASE question; No gives nothing.
    EXPECT_EQ(nullptr, Fora("taula llarga"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Nom_taula_dBASE_amb_blancs), Caixes()[0]);
    KxGravadoraBuida();
    // The answer has to be given before the call, since the question is asked inside it.
    KxGravadoraResposta(IDYES);
    bd = Fora("taula llarga");
    ASSERT_NE(nullptr, bd);
    // The blank in the name makes the delimiters necessary; with no key for them they are double
    // quotes.
    EXPECT_STREQ("SELECT * from \"taula llarga\"", Q0(bd)->remarks);
    EXPECT_STREQ("CODI MES", Q0(bd)->Camp[0].nom); // capitals on dBASE
    EXPECT_STREQ("codi mes", Q0(bd)->Camp[0].descripcio.text[0]);
    AlliberaBDODBC(bd);
    bd = nullptr;

    claus.pop_back();
    Clau(kSeccio, "DBMS_Nom", "Informix");
    EscriuRel();
    KxGravadoraBuida();
    // A statement in place of a table name is what raises the Informix question.
    const char *sql = "SELECT codi from t where x=1";
    EXPECT_EQ(nullptr, Fora(sql));
    ASSERT_EQ(1u, Caixes().size());
    std::string pregunta = Caixes()[0];
    // A position of 0 from rfind means that the message starts with this text. The check after it
    // looks for the closing part, so the wording between the two is left open.
    EXPECT_EQ(0u, pregunta.rfind(std::string("A REL file contains\n\n-> Taula=") + sql +
                                     "\n\nrelative to the database accessed from\n\n-> " +
                                     W(dir / "dades" / "prova.dsn") +
                                     "\n\nThis is usually not supported on Informix.",
                                 0))
        << pregunta;
    EXPECT_NE(std::string::npos, pregunta.find("\"Taula=MyView\" on the REL file.\n\nContinue anyway?"));
    KxGravadoraBuida();
    KxGravadoraResposta(IDYES);
    bd = Fora(sql);
    ASSERT_NE(nullptr, bd);
    EXPECT_STREQ(sql, Q0(bd)->remarks);
    // A statement has no single table name, so the field stays null and only the text of the query
    // is kept.
    EXPECT_EQ(nullptr, Q0(bd)->taula);
    EXPECT_STREQ("codi mes", Q0(bd)->Camp[0].nom); // not dBASE now
    AlliberaBDODBC(bd);
    bd = nullptr;

    // Without a DBMS name neither question is asked.
    claus.pop_back();
    // Written again without DBMS_Nom, so the two texts that raised questions above now open
    // without any answer being prepared.
    EscriuRel();
    KxGravadoraBuida();
    bd = Fora("taula llarga");
    ASSERT_NE(nullptr, bd);
    AlliberaBDODBC(bd);
    bd = Fora(sql);
    ASSERT_NE(nullptr, bd);
    EXPECT_TRUE(Caixes().empty()) << TextCaixes();
}

TEST_F(TaulesREL, TableTextsThatAreRefused)
{
    Clau(kSeccio, "NomCamp_1", "codi");
    CampMinim("codi", SQL_INTEGER);
    EscriuRel();
    // Six hundred characters, more than is accepted as the text of a table.
    std::string llarg(600, 'x');
    struct CAS
    {
        std::string taula;
        uint8_t fora;
    } casos[] = {
        {"SELECT * from municipis; DELETE FROM municipis", 0},
        {"SELECT * from municipis; DELETE FROM municipis", 1},
        {"", 1},
        {llarg, 1},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(nullptr, LlegeixTaulaODBCDeREL(W(dir / "dades" / "prova.dsn").c_str(), c.taula.c_str(),
                                                 W(rel).c_str(), kSeccio, c.fora))
            << c.taula;
        // All the refusals give the same message, which names the key, the section and the file
        // along with the refused text, and it must be the only one.
        EXPECT_EQ(
            (std::vector<std::string>{FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s,
                                                      c.taula, "Taula", kSeccio, W(rel))}),
            Caixes());
    }
    // Counted with the separate tool: both rows are still there, so the DELETE after the semicolon
    // was never run.
    EXPECT_EQ(Sqlite("SELECT count(*) FROM municipis"), std::vector<std::string>{"2"});

    // A ';' inside quoted text or a delimited name is part of one statement.
    struct SENTENCIA
    {
        // In 'it''s' the doubled quote does not end the text, so the semicolon after the last
        // quote is outside it and counts, even though nothing follows.
        const char *sql;
        bool diverses;
    } sentencies[] = {{"SELECT * from t where a='x;y'", false},
                      {"SELECT \"a;b\" from t", false},
                      {"SELECT [a;b] from t", false},
                      {"SELECT * from t where a='it''s';", true},
                      {"SELECT 1; SELECT 2", true}};
    for (const SENTENCIA &s : sentencies)
        EXPECT_EQ(s.diverses, TeDiversesSentenciesSQL(s.sql)) << s.sql;
}

TEST_F(TaulesREL, OnlineFailuresReleaseTheDataSource)
{
    KxGravadoraBuida();
    EXPECT_EQ(nullptr, LlegeixTaulaODBCDeREL(W(dir / "dades" / "prova.dsn").c_str(), "no_hi_es",
                                             W(rel).c_str(), kSeccio, 0));
    EXPECT_FALSE(Caixes().empty());
    // A database file is opened from the file whatever the offline flag says.
    KxGravadoraBuida();
    bd = LlegeixTaulaODBCDeREL(W(db).c_str(), "SELECT codi, nom from municipis where pob>40000",
                               W(rel).c_str(), kSeccio, 1);
    ASSERT_NE(nullptr, bd);
    EXPECT_NE(nullptr, bd->Connexio[0].hdbc);
    // Only Vic, with 46000, passes the condition; Olot has 35000.
    EXPECT_EQ(1u, Q0(bd)->nregistres);
    EXPECT_EQ(2u, Q0(bd)->ncamps);
}

TEST_F(TaulesREL, AHandleOpenedFromNomFitxer)
{
    // The names carry no folder and are found beside the ".rel", not in the current folder. The
    // section "CAP" used further down is deliberately never written.
    Clau(kSeccio, "NomFitxer", "prova.dsn");
    Clau("ALTRA", "NomFitxer", "prova.db");
    Clau("REL", "NomFitxer", "altraT.REL");
    Clau("BUIDA", "NomFitxer", "");
    Clau("DRIVER", "NomFitxer", "estrany.dsn");
    EscriuRel();
    Escriu(dir / "dades" / "estrany.dsn", "[ODBC]\nDriver=" + driver + "\nDatabase=prova.db\n");

    // The handle must start zeroed: an opening reuses the data source it finds in the handle, so
    // leftover bytes would be taken for one.
    TAULA_BD t{};
    ASSERT_EQ(0,
              ObreTaulaBDODBCDeREL(&t, kSeccio, W(rel).c_str(), "SELECT nom from municipis order by codi"));
    KxGravadoraBuida(); // the notice of a driver not tested with the suite
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(TAULA_BD_ODBC, t.tipus);
    EXPECT_EQ(2u, DonaNRegistresBD(&t));
    // The first row is already loaded when the opening returns. The cast is valid because tipus
    // was just checked to be TAULA_BD_ODBC.
    EXPECT_STREQ("Olot", static_cast<BD_ODBC *>(t.taula)->ConsultaSQL[0].fila[0]);
    // The data source the handle holds is reused with another statement.
    void *abans = t.taula;
    ASSERT_EQ(0, ObreTaulaBDODBCDeREL(&t, kSeccio, W(rel).c_str(), "SELECT codi, pob from municipis"));
    EXPECT_EQ(abans, t.taula);
    EXPECT_EQ(2u, DonaNCampsBD(&t));
    // Still one query: the second statement took the place of the first instead of being added
    // beside it.
    EXPECT_EQ(1u, static_cast<BD_ODBC *>(t.taula)->NConsultesSQL);
    AlliberaTaulaBD(&t);

    TAULA_BD f{};
    ASSERT_EQ(0, ObreTaulaBDODBCDeREL(&f, "ALTRA", W(rel).c_str(), "SELECT * from municipis"));
    EXPECT_EQ(2u, DonaNRegistresBD(&f));
    AlliberaTaulaBD(&f);

    struct CAS
    {
        // A NomFitxer that names another REL, an empty one and a section that does not exist all
        // end in the same message; for the missing section the value shown is empty.
        const char *seccio, *valor;
    } casos[] = {{"REL", "altraT.REL"}, {"BUIDA", ""}, {"CAP", ""}};
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        TAULA_BD x{};
        EXPECT_EQ(1, ObreTaulaBDODBCDeREL(&x, c.seccio, W(rel).c_str(), "SELECT * from municipis"));
        EXPECT_EQ(
            (std::vector<std::string>{FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s,
                                                      c.valor, "NomFitxer", c.seccio, W(rel))}),
            Caixes());
        // Nothing is held after these refusals, which is why x needs no release.
        EXPECT_EQ(nullptr, x.taula);
    }
    // A ".dsn" that names a library instead of a registered driver is refused on the checked road.
    KxGravadoraBuida();
    TAULA_BD d{};
    EXPECT_EQ(1, ObreTaulaBDODBCDeREL(&d, "DRIVER", W(rel).c_str(), "SELECT * from municipis"));
    EXPECT_TRUE(HiHaCaixaQueConte("Driver")) << (Caixes().empty() ? "" : Caixes()[0]);
    // Here the handle is not checked to be empty after the failure, so it is released whatever it
    // holds.
    AlliberaTaulaBD(&d);
}

TEST_F(TaulesREL, StatementsExecutedDirectly)
{
    TAULA_BD t{};
    Clau(kSeccio, "NomFitxer", "prova.dsn");
    EscriuRel();
    ASSERT_EQ(0, ObreTaulaBDODBCDeREL(&t, kSeccio, W(rel).c_str(), "SELECT * from municipis"));
    KxGravadoraBuida(); // the notice of a driver not tested with the suite
    // Remembered to show that each direct execution, whether it succeeds or fails, gives back the
    // statement it used.
    uint16_t sentencies = static_cast<BD_ODBC *>(t.taula)->Connexio[0].NSentencies;
    EXPECT_EQ(0, ExecutaSentenciaSQLTaulaBD(&t, "UPDATE municipis SET pob=1 WHERE codi=2"));
    EXPECT_TRUE(Caixes().empty()) << TextCaixes();
    // Read by another program, so the change has really reached the file and is not just visible
    // to this connection.
    EXPECT_EQ(Sqlite("SELECT pob FROM municipis WHERE codi=2"), std::vector<std::string>{"1"});
    // No row changed: reported as an error.
    EXPECT_EQ(1, ExecutaSentenciaSQLTaulaBD(&t, "UPDATE municipis SET pob=1 WHERE codi=99"));
    EXPECT_TRUE(HiHaCaixa("SQL_NO_DATA\n"));
    KxGravadoraBuida();
    EXPECT_EQ(1, ExecutaSentenciaSQLTaulaBD(&t, "UPDATE no_hi_es SET a=1"));
    EXPECT_FALSE(Caixes().empty());
    EXPECT_EQ(sentencies, static_cast<BD_ODBC *>(t.taula)->Connexio[0].NSentencies);
    AlliberaTaulaBD(&t);
    KxGravadoraBuida();
    // A handle that was never opened has no connection; this must give a message and not a crash.
    TAULA_BD buida{};
    EXPECT_EQ(1, ExecutaSentenciaSQLTaulaBD(&buida, "UPDATE municipis SET pob=1"));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Connexio_ODBC_inexistent)}, Caixes());
}
} // namespace
} // namespace kxodbc
