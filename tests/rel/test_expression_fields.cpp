// Expression fields read through ObreTaulaDeREL over DBF tables made with shapelib: the joined
// tables they become are read back with shapelib's dbfdump and compared with what xmllint finds
// in the same documents; documents outside the table's folder, other schemes and documents on a
// local HTTP server (only when fetching is allowed, within the size limit).

#include "table_rel_fixture.h"

#include "helpers/local_servers.h"

#include "general/internet.h"
#include "general/internet_transfer.h"
#include "dbf/dbf_io.h"
#include "rel/expression_fields.h"
#include "rel/rel_table_open.h"
#include "rel/table_rel_read.h"
#include "rel/table_rel_write.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace kxrel
{
namespace
{
// The first river has one cabal and two afluent nodes, so one expression can give several results.
// The UTF-8 bytes C3 A0 in the second name must come out as the single byte E0 in Windows-1252,
// which exercises the conversion to the table's code page.
const char kRius[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<rius><riu nom=\"Ter\"><cabal>12.5</cabal><afluent>Freser</afluent>"
                     "<afluent>Ritort</afluent></riu><riu nom=\"Fluvi\xC3\xA0\"><cabal>19</cabal>"
                     "<afluent>Llierca</afluent></riu></rius>\n";

// One record of an expression table, as Dump reads it and as the tests build the expected ones.
// The equality operator lets whole vectors go into EXPECT_EQ, and the stream operator below makes
// a mismatch print as text instead of raw bytes.
struct REGISTRE
{
    std::string expressio, resultat;
    bool operator==(const REGISTRE &o) const { return expressio == o.expressio && resultat == o.resultat; }
};
std::ostream &operator<<(std::ostream &o, const REGISTRE &r)
{
    return o << "[" << r.expressio << " | " << r.resultat << "]";
}

// Strips spaces, no other blanks, from both ends. "  ab " gives a = 2 and a last position of 3, so
// the length is 3 - 2 + 1 = 2.
std::string Retalla(const std::string &s)
{
    size_t a = s.find_first_not_of(' ');
    // A value of spaces alone has no first position; without this return, substr would throw on
    // npos.
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Fixture that writes a small layer, opens it and checks the joined table with outside programs.
// The download permission and limits live outside the object, so they are reset both before and
// after a test; otherwise one test's setting would reach the next.
class CampsExpressioTest : public TaulaRelTest
{
  protected:
    kxsuport::ServidorLocal http;

    void SetUp() override
    {
        TaulaRelTest::SetUp();
        kxsuport::PreparaInternetLocal();
        // ADocumentOnAServerIsFetchedOnlyWhenAllowed counts on this reset: its first half expects
        // no request without having forbidden downloads itself.
        ReiniciaCampsExpressio();
    }
    void TearDown() override
    {
        // Runs for the tests that never started the server too, since they share this TearDown.
        http.Atura();
        kxsuport::ReiniciaInternetLocal();
        ReiniciaCampsExpressio();
        TaulaRelTest::TearDown();
    }

    // The layer `capa` (a path below the test folder, without extension): a table whose field
    // DOC holds `valors`, and a ".rel" that makes DOC an expression field.
    void Capa(const std::string &capa, const std::vector<std::string> &valors, const std::string &claus = "")
    {
        // Row i gets the identifier i + 1, so two values give records "1" and "2" in the order of
        // `valors`.
        std::vector<std::vector<std::string>> files;
        for (size_t i = 0; i < valors.size(); i++)
            files.push_back({std::to_string(i + 1), valors[i]});
        // The column order matters: Doc() takes field 1, which is DOC because ID_GRAFIC is created
        // before it.
        CreaDBF(capa + ".dbf", {"-n", "ID_GRAFIC", "10", "0", "-s", "DOC", "250"}, files);
        // `claus` is appended right after EsExpressio=1, so its keys belong to the section of DOC
        // until the text opens another one, as the join tests do with [TAULA_NOMS].
        Escriu(capa + ".rel", "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n"
                              "[TAULA_PRINCIPAL:DOC]\nEsExpressio=1\n" +
                                  claus);
    }
    int Obre(const std::string &capa, TAULA_BD *t, uint32_t flags = 0)
    {
        // Returns 0 on success; the table then belongs to the caller, who releases it with
        // AlliberaTaulaBD before using the same variable again.
        return ObreTaulaDeREL(Nom(capa + ".rel").c_str(), t, nullptr, flags);
    }
    static CAMP_BD_XP &Doc(TAULA_BD *t) { return BD(t)->Camp[1]; }
    static BASE_DADES_XP *Expressions(TAULA_BD *t)
    {
        // Null means that the field got no joined table, which is the expected state when
        // expressions are skipped or downloads are not allowed.
        return Doc(t).NTaulesAssociades ? BD(&Doc(t).TaulaAssociada[0]) : nullptr;
    }

    static std::string Posix(const char *windows)
    {
        std::string p;
        // EXPECT is used because ASSERT would need a function that returns void. A failed
        // conversion is recorded and the test goes on with whatever `p` holds.
        EXPECT_TRUE(KxRutaAPosix(windows, p)) << windows;
        return p;
    }
    // The records of the expression table as dbfdump prints them (values trimmed).
    static std::vector<REGISTRE> Dump(const BASE_DADES_XP *bd)
    {
        // With -m dbfdump prints one field per line under a "Record:" line, and with -r it leaves
        // the values unformatted. The texts stay in the table's own code page, which is why
        // XmlLint converts its side.
        std::istringstream s(KxExecutaOrdreProva({"dbfdump", "-m", "-r", Posix(bd->NomFitxer)}));
        std::vector<REGISTRE> r;
        std::string linia;
        while (std::getline(s, linia))
        {
            // The result field is named after the source field, so it is recognised as the line
            // with a colon that is neither of the other two. Header lines before the first record
            // are skipped because `r` is still empty. The cut is at the first colon, so a result
            // that contains colons stays whole; 11 is the length of "EXPRESSION:".
            if (linia.rfind("Record:", 0) == 0)
                r.push_back({});
            else if (linia.rfind("EXPRESSION:", 0) == 0)
                r.back().expressio = Retalla(linia.substr(11));
            else if (!r.empty() && linia.find(':') != std::string::npos)
                r.back().resultat = Retalla(linia.substr(linia.find(':') + 1));
        }
        return r;
    }
    // Type, width and decimals of the result field as dbfdump reads the header.
    static std::string CapcaleraResultat(const BASE_DADES_XP *bd)
    {
        // dbfdump counts fields from 0, so "Field 1" is the result and field 0 the expression. If
        // the line is missing, the empty string makes the caller's search fail and show what was
        // read.
        std::istringstream s(KxExecutaOrdreProva({"dbfdump", "-h", Posix(bd->NomFitxer)}));
        std::string linia;
        while (std::getline(s, linia))
            if (linia.rfind("Field 1:", 0) == 0) return linia;
        return "";
    }
    // What xmllint selects with `xpath` in the document, one text per node, in the code page of
    // the table `bd` (Windows-1252 without one).
    std::vector<std::string> XmlLint(const std::string &document, const std::string &xpath,
                                     const BASE_DADES_XP *bd = nullptr) const
    {
        // Built as a Python codec name, such as "cp1252", for the conversion at the end of the
        // loop.
        std::string pagina = "cp" + std::to_string(bd ? DonaPaginaCodisBDXP(bd) : 1252);
        std::string fitxer = (dir / document).string();
        // The count is asked for first because xmllint reports an empty node set as an error; with
        // a count of 0 the loop does not run and the list is empty.
        int n = std::stoi(KxExecutaOrdreProva({"xmllint", "--xpath", "count(" + xpath + ")", fitxer}));
        std::vector<std::string> r;
        for (int k = 1; k <= n; k++)
        {
            // The parentheses around the path number the nodes over the whole selection. Without
            // them [1] would apply to each parent: //riu/afluent[1] selects both Freser and
            // Llierca, while (//riu/afluent)[1] is Freser alone. They also keep a union such as
            // "//a | //b" together.
            std::string t = KxExecutaOrdreProva(
                {"xmllint", "--xpath", "string((" + xpath + ")[" + std::to_string(k) + "])", fitxer});
            // Removes the one line end that xmllint adds after the text; a line end belonging to
            // the node itself would remain.
            if (!t.empty() && t.back() == '\n') t.pop_back();
            // xmllint writes UTF-8 and the table holds bytes of its code page, so the text is
            // encoded again before comparing; Python writes to the binary buffer so that nothing
            // is recoded or added.
            r.push_back(KxExecutaOrdreProva(
                {"/usr/bin/python3", "-c",
                 "import sys; sys.stdout.buffer.write(sys.argv[1].encode(sys.argv[2]))", t, pagina}));
        }
        return r;
    }
    static std::string Expressio(const std::string &url, const std::string &xpath)
    {
        // Nothing is escaped here: a caller that wants a quote inside an argument must pass it
        // doubled, as the tests with @nom=""Ter"" do.
        return "xpath(\"" + url + "\",\"" + xpath + "\")";
    }
};

TEST_F(CampsExpressioTest, TheTextAfterTheOpeningIsSplitIntoUrlAndXPath)
{
    // The good rows allow spaces around the comma and before the closing parenthesis, and read a
    // doubled quote as one: "d""q.xml" becomes d"q.xml. The failing rows lack the comma, the
    // parenthesis or a quote, or have an extra letter after the second string.
    struct CAS
    {
        const char *text;
        int resultat;
        const char *url, *xpath;
    } casos[] = {
        {"\"a.xml\",\"//b\")", 0, "a.xml", "//b"},
        {"\"a.xml\" , \"//b\" )", 0, "a.xml", "//b"},
        {"\"d\"\"q.xml\",\"//b[@n=\"\"x\"\"]\")", 0, "d\"q.xml", "//b[@n=\"x\"]"},
        {"\"\",\"\")", 0, "", ""},
        {"\"a.xml\" \"//b\")", 1, nullptr, nullptr},
        {"\"a.xml\",\"//b\"", 1, nullptr, nullptr},
        {"\"a.xml\",\"//b)", 1, nullptr, nullptr},
        {"\"a.xml,//b)", 1, nullptr, nullptr},
        {"a.xml,//b)", 1, nullptr, nullptr},
        {"\"a.xml\",\"//b\"x)", 1, nullptr, nullptr},
    };
    for (const CAS &c : casos)
    {
        // The parser takes non-const text, so a literal is copied to a writable buffer, with one
        // more byte for the terminator. The buffer lives until both strings have been compared.
        std::vector<char> b(c.text, c.text + strlen(c.text) + 1);
        char *url = nullptr, *xpath = nullptr;
        ASSERT_EQ(c.resultat, AnalitzaExpressioXPath(b.data(), &url, &xpath)) << c.text;
        // After a failure the two pointers have no promised value, so they are not looked at.
        if (c.resultat != 0) continue;
        EXPECT_STREQ(c.url, url) << c.text;
        EXPECT_STREQ(c.xpath, xpath) << c.text;
    }
}

// Follows a text field from the layer to its joined table: which properties stay on DOC, which
// pass to the result field, and which records are written.
TEST_F(CampsExpressioTest, DistinctExpressionsBecomeATemporaryJoinedTableOfTheirResults)
{
    Escriu("rius.xml", kRius);
    // The selection language counts from 0 where xmllint counts from 1.
    const std::string afluents = Expressio("rius.xml", "/rius/riu[0]/afluent");
    const std::string noms = Expressio("rius.xml", "//riu/@nom");
    const std::string cabal = Expressio("rius.xml", "//riu[@nom=\"\"Ter\"\"]/cabal");
    // Six values but four distinct ones: the second spelling of `afluents` differs by its leading
    // spaces and counts as the same, and one value is blank.
    Capa("PUNTS", {afluents, noms, "  " + afluents, "", afluents, cabal},
         "descriptor=Document\nTractamentVariable=QuantitatiuContinu\nunitats=m3/s\nMostrarUnitats=1\n");
    TAULA_BD t;
    ASSERT_EQ(0, Obre("PUNTS", &t));
    // The text after << is evaluated on failure alone, when there is at least one message, so
    // Caixes()[0] is not read from an empty list.
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];

    // DOC turns into a link to the new table: its units and their display flag are cleared here
    // and found again on the result field below.
    CAMP_BD_XP &doc = Doc(&t);
    ASSERT_EQ(1u, doc.NTaulesAssociades);
    EXPECT_EQ(CAMP_DBF_LINK_REL4, doc.visible);
    EXPECT_EQ(1u, doc.EsExpressio);
    EXPECT_EQ(0, doc.simbolitzable);
    EXPECT_STREQ("", doc.unitats);
    EXPECT_EQ(0, doc.MostrarUnitats);
    TAULA_BD &join = doc.TaulaAssociada[0];
    // Many to many, because one expression can be in several rows of the layer and can itself give
    // several records, as `afluents` does.
    EXPECT_EQ(RELACIO_N_N, join.TipusRelacio);
    EXPECT_STREQ("1", join.alies_join);
    BASE_DADES_XP *e = BD(&join);
    EXPECT_EQ(1u, e->EsTaulaTemporal);
    // The relation goes through field 0, EXPRESSION, which is hidden from the user. Its width of
    // 250 is that of DOC, so an expression that fits in the layer also fits here.
    EXPECT_EQ(0u, e->CampRelacional);
    EXPECT_EQ(fs::path(Posix(e->NomFitxer)).parent_path(), dir / "tmp");
    ASSERT_EQ(2u, e->ncamps);
    EXPECT_STREQ("EXPRESSION", e->Camp[0].NomCamp);
    EXPECT_EQ(CAMP_DBF_OCULT, e->Camp[0].visible);
    EXPECT_EQ(250u, e->Camp[0].BytesPerCamp);
    EXPECT_STREQ("DOC", e->Camp[1].NomCamp);
    EXPECT_EQ(CAMP_DBF_VISIBLE, e->Camp[1].visible);
    EXPECT_STREQ("Document", e->Camp[1].descripcio[0]);
    EXPECT_STREQ("m3/s", e->Camp[1].unitats);
    EXPECT_EQ(1, e->Camp[1].MostrarUnitats);

    // Sorted by bytes, each expression once; a blank value gives one empty record.
    std::vector<REGISTRE> esperats = {{"", ""}};
    // Pairs the expression as stored with the path that xmllint understands: riu[0] becomes riu[1]
    // and the doubled quotes become single. Passing `e` gives the results in the code page of that
    // table.
    for (const auto &[expressio, xpath] : std::vector<std::pair<std::string, std::string>>{
             {afluents, "/rius/riu[1]/afluent"}, {cabal, "//riu[@nom=\"Ter\"]/cabal"}, {noms, "//riu/@nom"}})
        for (const std::string &r : XmlLint("rius.xml", xpath, e))
            esperats.push_back({expressio, r});
    // The expression as the table holds it, doubled quotes and all; results in document order.
    std::stable_sort(esperats.begin() + 1, esperats.end(),
                     [](const REGISTRE &a, const REGISTRE &b) { return a.expressio < b.expressio; });
    EXPECT_EQ(esperats, Dump(e));
    // One blank record, two tributaries, one cabal and two names: 1 + 2 + 1 + 2 = 6. The names
    // make the field text, and its width is that of Freser, Ritort and the converted second name,
    // six bytes each.
    EXPECT_EQ(6u, e->nregistres);
    EXPECT_NE(std::string::npos, CapcaleraResultat(e).find("Type=C/String, Title=`DOC', Width=6,"))
        << CapcaleraResultat(e);
    AlliberaTaulaBD(&t);
}

// The type, width and decimals come from the results themselves: one that is not a plain number
// turns the whole field into text.
TEST_F(CampsExpressioTest, ResultsThatAreAllNumbersMakeANumericField)
{
    Escriu("nums.xml", "<v><a>1</a><a>2.5</a><a>3</a><b>1</b><b>x</b><c>10</c><c>2.5</c>"
                       "<d>-7</d><d>12</d><e>1,5</e><f>1e3</f></v>");
    // For //a the values 1, 2.5 and 3 share one decimal, so "2.5" sets width 3. A decimal comma or
    // an exponent counts as text, and a path that selects nothing still gets a text field of width
    // 1. The //d row leaves out the type name; it is checked through TipusCamp instead.
    struct CAS
    {
        const char *xpath;
        const char *capcalera; // what dbfdump says of field 1
        bool numeric;
    } casos[] = {
        {"//a", "Type=N/Double, Title=`DOC', Width=3, Decimals=1", true},
        {"//a | //b", "Type=C/String, Title=`DOC', Width=3, Decimals=0", false},
        // 10 written with one decimal needs four places.
        {"//c", "Type=N/Double, Title=`DOC', Width=4, Decimals=1", true},
        {"//d", "Title=`DOC', Width=2, Decimals=0", true},
        {"//e", "Type=C/String, Title=`DOC', Width=3, Decimals=0", false},
        {"//f", "Type=C/String, Title=`DOC', Width=3, Decimals=0", false},
        {"//absent", "Type=C/String, Title=`DOC', Width=1, Decimals=0", false},
    };
    int k = 0;
    for (const CAS &c : casos)
    {
        // A layer of its own for each case, N0, N1 and so on, so that no case finds the files of
        // another.
        std::string capa = "N" + std::to_string(k++);
        std::string expressio = Expressio("nums.xml", c.xpath);
        Capa(capa, {expressio});
        TAULA_BD t;
        ASSERT_EQ(0, Obre(capa, &t)) << c.xpath;
        EXPECT_TRUE(Caixes().empty()) << c.xpath << ": " << Caixes()[0];
        BASE_DADES_XP *e = Expressions(&t);
        ASSERT_NE(nullptr, e) << c.xpath;
        EXPECT_NE(std::string::npos, CapcaleraResultat(e).find(c.capcalera))
            << c.xpath << ": " << CapcaleraResultat(e);
        EXPECT_EQ(c.numeric ? 'N' : 'C', e->Camp[1].TipusCamp) << c.xpath;
        std::vector<std::string> esperats = XmlLint("nums.xml", c.xpath);
        std::vector<REGISTRE> llegits = Dump(e);
        // The sizes must agree before the loop indexes both lists. For //absent both are 0: an
        // expression without results leaves no record.
        ASSERT_EQ(esperats.size(), llegits.size()) << c.xpath;
        for (size_t i = 0; i < esperats.size(); i++)
        {
            EXPECT_EQ(expressio, llegits[i].expressio);
            // Numbers are compared by value, because the field pads them to its decimals: the
            // document's "1" is stored as "1.0".
            if (c.numeric)
                EXPECT_DOUBLE_EQ(std::stod(esperats[i]), std::stod(llegits[i].resultat)) << c.xpath;
            else
                EXPECT_EQ(esperats[i], llegits[i].resultat) << c.xpath;
        }
        // More than one result makes the relation many to many; with one or none it is N to 1.
        EXPECT_EQ(esperats.size() > 1 ? RELACIO_N_N : RELACIO_N_1, Doc(&t).TaulaAssociada[0].TipusRelacio);
        AlliberaTaulaBD(&t);
    }
}

// A bad value costs one message and its own records, while the table still opens and the good
// expression is resolved.
TEST_F(CampsExpressioTest, ValuesThatAreNotExpressionsAreReportedAndGiveNoRecord)
{
    Escriu("rius.xml", kRius);
    const std::string bona = Expressio("rius.xml", "//cabal");
    // One fault in each: another operation name, no comma, no closing parenthesis, and a
    // well-formed call whose XPath has an unclosed quote. The message is the same for the four
    // apart from the value.
    const std::vector<std::string> dolents = {
        "xml(\"rius.xml\",\"//cabal\")", "xpath(\"rius.xml\" \"//cabal\")", "xpath(\"rius.xml\",\"//cabal\"",
        "xpath(\"rius.xml\",\"//cabal[@n='x]\")"};
    std::vector<std::string> valors = dolents;
    valors.push_back(bona);
    Capa("PUNTS", valors);
    TAULA_BD t;
    ASSERT_EQ(0, Obre("PUNTS", &t));
    std::vector<std::string> esperades;
    for (const std::string &v : dolents)
        esperades.push_back(FormataMissatge(msg_general::Format_camp_s_invalid, "DOC") + "\n" +
                            FormataMissatge(msg_general::Nomes_suportat_us_s_s_s, "Operation",
                                            "xpath(\"url\",\"xpath\")", "") +
                            "\nWrong values: " + v);
    // Both lists are sorted so that the test does not depend on the order in which the expressions
    // are processed.
    std::sort(esperades.begin(), esperades.end());
    std::vector<std::string> caixes = Caixes();
    std::sort(caixes.begin(), caixes.end());
    EXPECT_EQ(esperades, caixes);
    BASE_DADES_XP *e = Expressions(&t);
    ASSERT_NE(nullptr, e);
    // The results are numbers: the field is numeric, with one decimal.
    std::vector<std::string> esperats = XmlLint("rius.xml", "//cabal");
    std::vector<REGISTRE> llegits = Dump(e);
    ASSERT_EQ(esperats.size(), llegits.size());
    for (size_t i = 0; i < esperats.size(); i++)
    {
        EXPECT_EQ(bona, llegits[i].expressio);
        EXPECT_DOUBLE_EQ(std::stod(esperats[i]), std::stod(llegits[i].resultat));
    }
    AlliberaTaulaBD(&t);
}

// The limit is the folder of the table, capa, not that of the test: fora.xml lies one level above
// it.
TEST_F(CampsExpressioTest, OnlyDocumentsInsideTheFolderOfTheTableAreRead)
{
    Escriu("fora.xml", "<r><x>FORA</x></r>");
    Escriu("capa/sub/dins.xml", "<r><x>DINS</x></r>");
    Escriu("capa/dins.xml", "<r><x>AQUI</x></r>");
    // Four ways of reaching the same outside file: up, down and up again, by absolute path, and by
    // a file: address.
    const std::vector<std::string> fora = {"../fora.xml", "sub/../../fora.xml", W(dir / "fora.xml"),
                                           "file:///" + (dir / "fora.xml").string()};
    std::vector<std::string> valors;
    for (const std::string &f : fora)
        valors.push_back(Expressio(f, "//x"));
    valors.push_back(Expressio("sub/dins.xml", "//x"));
    // An absolute path is accepted when it leads inside the folder: what counts is where the
    // document lies, not how it is written.
    valors.push_back(Expressio(W(dir / "capa" / "dins.xml"), "//x"));
    // A document inside the folder that is not there is told like any file that cannot be opened.
    valors.push_back(Expressio("absent.xml", "//x"));
    Capa("capa/PUNTS", valors);
    TAULA_BD t;
    ASSERT_EQ(0, Obre("capa/PUNTS", &t));
    std::vector<std::string> caixes = Caixes();
    // Four refusals plus the missing document; the two documents that were read give no message.
    ASSERT_EQ(5u, caixes.size());
    EXPECT_TRUE(
        CaixaAmb(FormataMissatge(msg_general::No_puc_obrir_s, W(dir / "capa" / "absent.xml").c_str())));
    for (const std::string &f : fora)
    {
        // The file: address is refused for its scheme, with a different message from the other
        // three, which name the folder of the table with its final backslash.
        bool es_url = f.rfind("file:", 0) == 0;
        std::string esperada = es_url ? FormataMissatge(msg_general::Adreca_s_no_http_https, f.c_str())
                                      : FormataMissatge(msg_general::Document_s_fora_carpeta_taula_s,
                                                        f.c_str(), (W(dir / "capa") + "\\").c_str());
        EXPECT_NE(caixes.end(), std::find(caixes.begin(), caixes.end(), esperada)) << esperada;
    }
    std::vector<std::string> resultats;
    for (const REGISTRE &r : Dump(Expressions(&t)))
        resultats.push_back(r.resultat);
    std::sort(resultats.begin(), resultats.end());
    EXPECT_EQ((std::vector<std::string>{"AQUI", "DINS"}), resultats);
    AlliberaTaulaBD(&t);
}

// secret.txt lies in the table's own folder, so the folder rule would not keep it out; what is
// tested is that the parser leaves external entities alone. The document still gives its record,
// and nothing else about its text is fixed here.
TEST_F(CampsExpressioTest, AnEntityOfTheDocumentIsNotLoaded)
{
    Escriu("secret.txt", "SECRET");
    Escriu("ent.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e SYSTEM \"secret.txt\">]>\n"
                      "<r><x>a&e;b</x></r>");
    Capa("PUNTS", {Expressio("ent.xml", "//x")});
    TAULA_BD t;
    ASSERT_EQ(0, Obre("PUNTS", &t));
    std::vector<REGISTRE> r = Dump(Expressions(&t));
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(std::string::npos, r[0].resultat.find("SECRET"));
    AlliberaTaulaBD(&t);
}

TEST_F(CampsExpressioTest, PermanentTablesLieBesideTheDataAndFlag80LeavesTheField)
{
    Escriu("rius.xml", kRius);
    Capa("PUNTS", {Expressio("rius.xml", "//cabal")});
    TAULA_BD t;
    // With this flag the field opens without a joined table but keeps its mark as an expression
    // field.
    ASSERT_EQ(0, Obre("PUNTS", &t, REL_LLEGEIX_SENSE_EXPRESSIONS));
    EXPECT_EQ(0u, Doc(&t).NTaulesAssociades);
    EXPECT_EQ(1u, Doc(&t).EsExpressio);
    AlliberaTaulaBD(&t);

    ASSERT_EQ(0, Obre("PUNTS", &t, REL_LLEGEIX_EXPRESSIONS_PERMANENTS));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    BASE_DADES_XP *e = Expressions(&t);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(0u, e->EsTaulaTemporal);
    // Once the results are in a permanent table, DOC is an ordinary link to it and loses the
    // expression mark.
    EXPECT_EQ(0u, Doc(&t).EsExpressio);
    // The path is copied now because `e` is gone after AlliberaTaulaBD, and the file must be
    // looked for after that release.
    fs::path cami = Posix(e->NomFitxer);
    EXPECT_EQ(dir, cami.parent_path());
    EXPECT_EQ(0u, cami.filename().string().rfind("expr", 0)) << cami;
    EXPECT_EQ(2u, Dump(e).size());
    AlliberaTaulaBD(&t);
    EXPECT_TRUE(fs::exists(cami));
}

// The join declared on DOC moves one step along: DOC links to the expression table, and the result
// field of that table links to NOMS.
TEST_F(CampsExpressioTest, JoinsOfTheExpressionFieldHangFromTheResults)
{
    Escriu("rius.xml", kRius);
    // The byte E0 is the Windows-1252 form of the letter that the document holds as C3 A0, so the
    // key matches the converted result.
    CreaDBF("NOMS.dbf", {"-s", "NOM", "20", "-s", "CONCA", "20"},
            {{"Ter", "Ter"}, {"Fluvi\xE0", "Fluvi\xE0"}});
    Capa("PUNTS", {Expressio("rius.xml", "//riu/@nom")},
         "IndexsJoinTaula=1\nJoinTaula_1=NOMS\n[TAULA_NOMS]\nNomFitxer=NOMS.dbf\nAssociatRel=NOM\n");
    TAULA_BD t;
    ASSERT_EQ(0, Obre("PUNTS", &t));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    ASSERT_EQ(1u, Doc(&t).NTaulesAssociades);
    BASE_DADES_XP *e = Expressions(&t);
    ASSERT_NE(nullptr, e);
    CAMP_BD_XP &resultat = e->Camp[1];
    ASSERT_EQ(1u, resultat.NTaulesAssociades);
    EXPECT_EQ(CAMP_DBF_LINK_REL4, resultat.visible);
    EXPECT_NE(std::string::npos, std::string(BD(&resultat.TaulaAssociada[0])->NomFitxer).find("NOMS.dbf"));
    AlliberaTaulaBD(&t);
}

// Opening moves the descriptor, units, treatment and join to the result field; writing must gather
// them again under DOC, or a second opening would lose them.
TEST_F(CampsExpressioTest, TheDescriptionWrittenAgainKeepsWhatTheResultsCarry)
{
    Escriu("rius.xml", kRius);
    CreaDBF("NOMS.dbf", {"-s", "NOM", "20", "-s", "CONCA", "20"}, {{"Ter", "Ter"}});
    Capa("PUNTS", {Expressio("rius.xml", "//cabal")},
         "descriptor=Cabal\nTractamentVariable=QuantitatiuContinu\nunitats=m3/s\nMostrarUnitats=0\n"
         "simbolitzable=1\nIndexsJoinTaula=1\nJoinTaula_1=NOMS\n[TAULA_NOMS]\nNomFitxer=NOMS.dbf\n"
         "AssociatRel=NOM\n");
    TAULA_BD t;
    ASSERT_EQ(0, Obre("PUNTS", &t));
    ASSERT_NE(nullptr, Expressions(&t));
    std::string copia = Nom("COPIA.rel");
    // Success is 1 here, unlike the 0 of ObreTaulaDeREL.
    ASSERT_EQ(1, EscriuSeccioTaulaREL("TAULA_PRINCIPAL", &t, copia.c_str(), nullptr, 0));
    Bolca(copia);
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    // Prints the keys of DOC in byte order, capitals first, then the file of NOMS, then whether
    // some other table section exists. The final False shows that the expression table got no
    // section of its own.
    std::string claus = Python("import configparser\n"
                               "c = configparser.ConfigParser(interpolation=None)\n"
                               "c.optionxform = str\n"
                               "c.read(r'" +
                               (dir / "COPIA.rel").string() +
                               "', encoding='cp1252')\n"
                               "d = c['TAULA_PRINCIPAL:DOC']\n"
                               "for k in sorted(d): print(k + '=' + d[k])\n"
                               "print(c['TAULA_NOMS']['NomFitxer'])\n"
                               "print(any(s.startswith('TAULA_') and s != 'TAULA_NOMS' and ':' not in s and "
                               "s != 'TAULA_PRINCIPAL' for s in c.sections()))\n");
    // simbolitzable=1 was in the source but is not among the written keys, while MostrarUnitats=0
    // is written out explicitly.
    EXPECT_EQ("EsExpressio=1\nIndexsJoinTaula=1\nJoinTaula_1=NOMS\nMostrarUnitats=0\n"
              "TractamentVariable=QuantitatiuContinu\ndescriptor=Cabal\nunitats=m3/s\nNOMS.dbf\nFalse\n",
              claus);
    AlliberaTaulaBD(&t);
}

// Adds a local server for the folder www and a log of its requests, which tells whether and how
// often a document was fetched.
class CampsExpressioHttpTest : public CampsExpressioTest
{
  protected:
    std::string url_;

    void SetUp() override
    {
        CampsExpressioTest::SetUp();
        Escriu("www/rius.xml", kRius);
        // The same document on disk, outside www, so that xmllint can work out the expected
        // results without making a request that the log would count.
        Escriu("rius.xml", kRius);
        // 5000 letters plus 7 bytes of tags, well above the 1000-byte limit set later, which
        // rius.xml does not reach.
        std::string gran = "<r>" + std::string(5000, 'x') + "</r>";
        Escriu("www/gran.xml", gran);
        // A server that does not start is a fatal failure in SetUp, so the test body is not run.
        ASSERT_TRUE(http.Inicia(dir / "servidor.py", kxsuport::kServidorHttp,
                                {(dir / "www").string(), (dir / "peticions.log").string()}));
        url_ = http.Url("/files/");
    }
    size_t Peticions() const
    {
        // Without a log file there has been no request yet; otherwise one line stands for one
        // request.
        if (!fs::exists(dir / "peticions.log")) return 0;
        std::string s = Llegeix("peticions.log");
        return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
    }
};

TEST_F(CampsExpressioHttpTest, ADocumentOnAServerIsFetchedOnlyWhenAllowed)
{
    const std::string noms = Expressio(url_ + "rius.xml", "//riu/@nom");
    const std::string cabals = Expressio(url_ + "rius.xml", "//cabal");
    Capa("PUNTS", {noms, cabals});

    // First without permission: the table opens with no message, DOC stays an unresolved
    // expression field and the server sees nothing.
    TAULA_BD t;
    ASSERT_EQ(0, Obre("PUNTS", &t));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    EXPECT_EQ(0u, Doc(&t).NTaulesAssociades);
    EXPECT_EQ(1u, Doc(&t).EsExpressio);
    EXPECT_EQ(0u, Peticions());
    AlliberaTaulaBD(&t);

    PermetDescarreguesCampsExpressio(true);
    ASSERT_EQ(0, Obre("PUNTS", &t));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    std::vector<REGISTRE> esperats;
    BASE_DADES_XP *e = Expressions(&t);
    ASSERT_NE(nullptr, e);
    // The cabal results go first because "//cabal" sorts before "//riu". The names make the field
    // text, so 19 is kept as written, without added decimals.
    for (const std::string &r : XmlLint("rius.xml", "//cabal", e))
        esperats.push_back({cabals, r});
    for (const std::string &r : XmlLint("rius.xml", "//riu/@nom", e))
        esperats.push_back({noms, r});
    EXPECT_EQ(esperats, Dump(e));
    // Both expressions name one document: it is fetched once.
    EXPECT_EQ(1u, Peticions());
    // The copy of the document is gone; only the table stays in the temporary folder.
    size_t n_tmp = 0;
    for (const auto &f : fs::directory_iterator(dir / "tmp"))
    {
        EXPECT_EQ(".dbf", f.path().extension()) << f.path();
        n_tmp++;
    }
    EXPECT_EQ(1u, n_tmp);
    AlliberaTaulaBD(&t);
}

// Each refused address gives its message and no record, and the remaining expression is still
// resolved.
TEST_F(CampsExpressioHttpTest, OtherSchemesAndLargeDocumentsAreRefused)
{
    PermetDescarreguesCampsExpressio(true);
    FixaLimitsDescarregaCampsExpressio(1000, 60000);
    const std::string gran = url_ + "gran.xml";
    const std::string ftp = "ftp://127.0.0.1/rius.xml";
    Capa("PUNTS", {Expressio(gran, "//r"), Expressio(ftp, "//riu"), Expressio(url_ + "rius.xml", "//cabal")});
    TAULA_BD t;
    ASSERT_EQ(0, Obre("PUNTS", &t));
    std::vector<std::string> caixes = Caixes();
    // The messages are sorted, so the expected list has to be in byte order of its texts as well.
    std::sort(caixes.begin(), caixes.end());
    EXPECT_EQ((std::vector<std::string>{
                  FormataMissatge(msg_general::Adreca_s_no_http_https, ftp.c_str()),
                  FormataMissatge(msg_general::Document_s_supera_mida_s, gran.c_str(), "1000")}),
              caixes);
    std::vector<REGISTRE> r = Dump(Expressions(&t));
    // Both records come from the small document, in document order, so they can be checked by
    // position.
    ASSERT_EQ(2u, r.size());
    EXPECT_DOUBLE_EQ(12.5, std::stod(r[0].resultat));
    EXPECT_DOUBLE_EQ(19, std::stod(r[1].resultat));
    AlliberaTaulaBD(&t);
}
} // namespace
} // namespace kxrel
