/*
 * Writes the XML parts that turn a package into an OPC one (content types, relationships of the
 * package and of its members, core properties) and compares them byte for byte with golden files.
 * xmllint and Python's ElementTree then read the same parts, so that the result does not rest on
 * the golden files alone. Core properties also go the other way, read back from the file just
 * written and from hand-made files with other namespace prefixes. Text goes in as cp1252 bytes and
 * comes out as UTF-8, which is why the expected strings spell accented letters differently on the
 * two sides.
 */
#include "kxz_packages.h"
#include "kxz_zip.h"

#include "kxz/opc.h"
#include "win32/registry.h"
#include "messages/general.h"

#include <cstring>

using namespace kxztest;

namespace
{
fs::path Golden(const char *nom)
{
    return fs::path(KX_TEST_DATA) / "kxz" / "opc" / nom;
}

std::string Llegeix(const fs::path &p)
{
    return Text(LlegeixFitxer(p));
}

// xmllint's verdict on a part: empty when well-formed.
std::string Xmllint(const fs::path &p)
{
    std::string s;
    // A failure always gives some text, even when xmllint prints nothing, so a comparison with the
    // empty string cannot pass by accident.
    return Executa("xmllint --noout " + Cometes(p), &s) == 0 ? std::string() : s + "(xmllint failed)";
}

// Python's reading of a part: "tag=text" of every element below the root and "attr=value" of
// every attribute of those elements, one a line, in UTF-8.
std::string Python(const fs::path &p)
{
    std::string s;
    // Tags are cut at the closing brace of their namespace, so each child of the root must have
    // one; attributes may lack it, as the last piece is taken. They are sorted to make the output
    // independent of their order in the file.
    const std::string script =
        "import sys, xml.etree.ElementTree as ET\n"
        "r = ET.parse(sys.argv[1]).getroot()\n"
        "for e in r:\n"
        "    t = e.tag.split('}')[1]\n"
        "    print('%s=%s' % (t, e.text or ''))\n"
        "    for k in sorted(e.attrib): print('  %s=%s' % (k.split('}')[-1], e.attrib[k]))\n";
    // The script lands beside the part and is written again at each call, so the part's folder
    // must be writable.
    EscriuFitxer(p.parent_path() / "llegeix.py", script);
    // The failure is returned as text, which makes the caller's comparison fail and show Python's
    // own message.
    if (Executa("/usr/bin/python3 " + Cometes(p.parent_path() / "llegeix.py") + " " + Cometes(p), &s) != 0)
        return "python failed: " + s;
    return s;
}

// A failed ASSERT leaves only this function; the calling test goes on and fails at its comparison.
void RegistraTipus(const char *extensio, const char *tipus)
{
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CLASSES_ROOT, extensio, 0, nullptr, 0, KEY_ALL_ACCESS,
                                            nullptr, &k, nullptr));
    // The length counts the terminating null, as REG_SZ data should include it.
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueEx(k, "Content Type", 0, REG_SZ, reinterpret_cast<const BYTE *>(tipus),
                            static_cast<DWORD>(strlen(tipus) + 1)));
    RegCloseKey(k);
}

class PartsOPC : public ZipKxzTest
{
  protected:
    // Returns a temporary string: W(...).c_str() is good only within the call it is an argument
    // of, so the pointer must not be kept.
    std::string W(const char *nom) { return Windows(dir / nom); }
};

TEST_F(PartsOPC, ContentTypesMatchTheGoldenFile)
{
    // Registered types take the place of the derived ones: the override test below registers
    // nothing and expects application/x-kxm for the same extension. The second type holds an
    // ampersand to exercise XML escaping of values.
    RegistraTipus(".kxm", "application/x-keraxon-map");
    RegistraTipus(".dbf", "application/dBase&Co");
    // Chosen for their edges: a repeated extension (kxm), mixed case, no extension, a dot only in
    // the folder name (v1.0\nom), and an ampersand inside the extension. The count passed below
    // must match the 13 names.
    const char *fitxers[] = {"capes\\rius.img", "x.jpg",   "y.JPEG",       "mapes\\sense_extensio",
                             "llarg.abcdef",    "c.Abc",   "mapes\\d.kxm", "e.xml",
                             "f.rels",          "R&D.a&b", "v1.0\\nom",    "taula.dbf",
                             "altre\\m.kxm"};
    ASSERT_EQ(0, EscriuTipusContingutOPC(W("tipus.xml").c_str(), fitxers, 13));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    EXPECT_EQ(Llegeix(Golden("content_types.xml")), Llegeix(dir / "tipus.xml"));
    EXPECT_EQ("", Xmllint(dir / "tipus.xml"));
}

TEST_F(PartsOPC, ExtensionsDifferingInCaseGiveOneElement)
{
    const char *fitxers[] = {"a.IMG", "b.img", "c.Img"};
    ASSERT_EQ(0, EscriuTipusContingutOPC(W("tipus.xml").c_str(), fitxers, 3));
    // Every element prints three lines, its tag and its two attributes, so the number of line ends
    // divided by 3 is the number of elements: 15 / 3 = 5.
    std::string s = Python(dir / "tipus.xml");
    // The three fixed defaults, the override and one element for the three spellings.
    EXPECT_EQ(5, std::count(s.begin(), s.end(), '\n') / 3) << s;
    EXPECT_NE(std::string::npos, s.find("  ContentType=application/x-img\n")) << s;
}

// A Default needs an extension: members without one are found by an OPC consumer through an
// Override of their part name. The consumer here is Python, mapping each zip item to its part
// name and content type as the conventions say.
TEST_F(PartsOPC, MembersWithoutAnExtensionAreFoundThroughAnOverride)
{
    // The first and last names differ only in case and so are one part name. The second holds a
    // space, an ampersand and a cp1252 letter, three characters that need different treatment in a
    // part name.
    const char *noms[] = {"dades\\LLEGEIX", "Mapes\\Mapa R&D \xE0", "m.kxm", "dades\\taula.abcdef",
                          "DADES\\llegeix"};
    ASSERT_EQ(0, EscriuTipusContingutOPC(W("tipus.xml").c_str(), noms, 5));
    EXPECT_EQ("", Xmllint(dir / "tipus.xml"));
    std::string tipus = Llegeix(dir / "tipus.xml");
    EXPECT_EQ(std::string::npos, tipus.find("Extension=\"\"")) << tipus;
    // Traced: the backslash becomes a slash and a leading one is added, the space becomes %20, the
    // byte E0 becomes UTF-8 C3 A0 and so %C3%A0. The ampersand is legal in a part name and is
    // escaped only for XML.
    EXPECT_NE(std::string::npos, tipus.find("<Override PartName=\"/Mapes/Mapa%20R&amp;D%20%C3%A0\""))
        << tipus;
    // One Override for the two spellings of one part name.
    EXPECT_EQ(std::string::npos, tipus.find("PartName=\"/DADES/llegeix\"")) << tipus;

    EscriuFitxer(dir / "font/x", std::string("x"));
    std::vector<MEMBRE_PROVA> membres = {{NOM_PART_TIPUS_CONTINGUT, dir / "tipus.xml"}};
    // Only the first four names are packed; the fifth is the same part as the first under another
    // spelling.
    for (int i = 0; i < 4; ++i)
        membres.push_back({noms[i], dir / "font/x"});
    ASSERT_EQ(0, EscriuPaquet(dir / "p.kxzx", membres));
    // An Override is looked up first and the Default of the extension second, both without regard
    // to case. A member that has neither raises a KeyError, so the script ends with an error and
    // the ASSERT below shows its output.
    const std::string script =
        "import sys, zipfile, urllib.parse, xml.etree.ElementTree as ET\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "ns = '{http://schemas.openxmlformats.org/package/2006/content-types}'\n"
        "r = ET.fromstring(z.read('[Content_Types].xml'))\n"
        "defaults = {e.get('Extension').lower(): e.get('ContentType') for e in r.iter(ns + 'Default')}\n"
        "assert all(defaults), 'a Default without an extension'\n"
        "overrides = {e.get('PartName').lower(): e.get('ContentType') for e in r.iter(ns + 'Override')}\n"
        "for n in z.namelist():\n"
        "    if n == '[Content_Types].xml': continue\n"
        "    part = '/' + urllib.parse.quote(n, safe=\"/-._~!$&'()*+,;=:@\")\n"
        "    nom = part.rsplit('/', 1)[1]\n"
        "    ext = nom.rsplit('.', 1)[1].lower() if '.' in nom else ''\n"
        "    print('%s -> %s' % (n, overrides.get(part.lower()) or defaults[ext]))\n";
    EscriuFitxer(dir / "consumidor.py", script);
    std::string s;
    ASSERT_EQ(
        0, Executa("/usr/bin/python3 " + Cometes(dir / "consumidor.py") + " " + Cometes(dir / "p.kxzx"), &s))
        << s;
    // Lines follow the order of the zip. The six-letter extension abcdef ends up with the same
    // bare type as the members that have no extension.
    EXPECT_EQ("dades/LLEGEIX -> application/x-\n"
              "Mapes/Mapa R&D \u00e0 -> application/x-\n"
              "m.kxm -> application/x-kxm\n"
              "dades/taula.abcdef -> application/x-\n",
              s);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(PartsOPC, PackageRelationshipsMatchTheGoldenFile)
{
    ASSERT_EQ(0, EscriuRelacionsPaquetOPC(W("rels.xml").c_str(), "mapes\\Mapa R&D \xE0.kxm"));
    EXPECT_EQ(Llegeix(Golden("package_rels.xml")), Llegeix(dir / "rels.xml"));
    EXPECT_EQ("", Xmllint(dir / "rels.xml"));
    // Unlike the PartName of an Override, the Target keeps the space and the accented letter as
    // they are, without percent escapes.
    EXPECT_NE(std::string::npos, Python(dir / "rels.xml").find("  Target=mapes/Mapa R&D \u00e0.kxm\n"));
}

TEST_F(PartsOPC, MemberRelationshipsMatchTheGoldenFiles)
{
    // Members are known by index, so entrades and llista.Noms must list the same names in the same
    // order. Number 3 repeats number 1 in other letters.
    ENTRADA_DIRECTORI_KXZ entrades[5] = {};
    const char *noms[5] = {"mapes\\m.kxm", "capes\\rius.img", "capes\\sub\\R&D \xE0.dbf", "capes\\RIUS.img",
                           "arrel.kxm"};
    for (int i = 0; i < 5; ++i)
        entrades[i].NomDesat = const_cast<char *>(noms[i]);
    // Says how the flat list below is shared out: file 0 has pairs 0 and 1, file 1 has pairs 2 to
    // 6, file 2 has pair 7, file 3 has none and file 4 has pair 8. The counts must add up to
    // nDependencies, 9.
    uint32_t per_fitxer[5] = {2, 5, 1, 0, 1};
    PARELL_DEPENDENCIA parells[] = {{1, TIPUS_DEP_MAPA},
                                    {2, TIPUS_DEP_RASTER}, // file 0
                                    {1, TIPUS_DEP_VECTOR},
                                    {3, TIPUS_DEP_METADADES}, // file 1: skipped
                                    {0, 99},
                                    {2, TIPUS_DEP_CERTIFICACIO},    //
                                    {0, TIPUS_DEP_TAULA_PRINCIPAL}, //
                                    {2, TIPUS_DEP_RASTER},          // file 2: itself
                                    {1, TIPUS_DEP_ALTRES}};         // file 4
    LLISTA_DEPENDENCIES llista{};
    llista.Noms = const_cast<char **>(noms);
    llista.nNoms = 5;
    llista.nDependenciesFitxer = per_fitxer;
    llista.Dependencies = parells;
    llista.nDependencies = 9;
    for (uint32_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        fs::path part = dir / ("m" + std::to_string(i) + ".rels");
        ASSERT_EQ(0, EscriuRelacionsMembreOPC(Windows(part).c_str(), &llista, entrades, i));
        EXPECT_EQ("", Xmllint(part));
        // File 2 depends only on itself and file 3 on nothing, so both must give the same part
        // without relationships.
        std::string golden = i == 2 || i == 3 ? "member_empty.rels" : "member_" + std::to_string(i) + ".rels";
        EXPECT_EQ(Llegeix(Golden(golden.c_str())), Llegeix(part));
    }
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

PROPIETATS_NUCLI_OPC PropietatsCompletes()
{
    PROPIETATS_NUCLI_OPC p{};
    // Every text is a heap copy because AlliberaPropietatsNucli releases them; a literal here
    // would break that.
    p.Titol = strdup("Rius & rieres de Lleid\xE0 <2024>");
    p.Tema = strdup("Hidrografia");
    p.Creador = strdup("Joan Pi\xF1ol");
    p.ModificatPer = strdup("A&B");
    p.Idioma = strdup("cat");
    p.Revisio = 3;
    // The three version fields travel as one text, 1.0.b, and are split again on reading.
    p.Versio = 1;
    p.SubVersio = 0;
    p.LletraVersio = 'b';
    // The literal is cut in two because a hex escape takes all the hex digits that follow: the c
    // of the next piece would otherwise become part of \xE8. The same goes for the e after \xFC
    // below.
    p.Descripcio = strdup("Descripci\xF3 t\xE8"
                          "cnica");
    p.ParaulesClau = strdup("aig\xFC"
                            "es, inlandWaters");
    p.Identificador = strdup("rius_2024");
    strcpy(p.Creat, "2024-01-02T03:04:05");
    strcpy(p.Modificat, "2024-02-03");
    p.EstatContingut = strdup("Final");
    p.Categoria = strdup("Catalunya \"nord\" > sud");
    return p;
}

TEST_F(PartsOPC, CorePropertiesMatchTheGoldenFileAndReadBack)
{
    PROPIETATS_NUCLI_OPC p = PropietatsCompletes();
    ASSERT_EQ(0, EscriuPropietatsNucliOPC(W("core.xml").c_str(), &p));
    EXPECT_EQ(Llegeix(Golden("core.xml")), Llegeix(dir / "core.xml"));
    EXPECT_EQ("", Xmllint(dir / "core.xml"));
    EXPECT_EQ("title=Rius & rieres de Lleid\u00e0 <2024>\n"
              "subject=Hidrografia\n"
              "creator=Joan Pi\u00f1ol\n"
              "lastModifiedBy=A&B\n"
              "language=cat\n"
              "revision=3\n"
              "version=1.0.b\n"
              "description=Descripci\u00f3 t\u00e8cnica\n"
              "keywords=aig\u00fces, inlandWaters\n"
              "identifier=rius_2024\n"
              "created=2024-01-02T03:04:05\n"
              "  type=dcterms:W3CDTF\n"
              "modified=2024-02-03\n"
              "  type=dcterms:W3CDTF\n"
              "contentStatus=Final\n"
              "category=Catalunya \"nord\" > sud\n",
              Python(dir / "core.xml"));

    // Left uninitialised on purpose of the check: the reader itself has to set each field, also
    // those that the file does not mention.
    PROPIETATS_NUCLI_OPC q;
    ASSERT_EQ(0, LlegeixPropietatsNucliOPC(&q, W("core.xml").c_str()));
    // Walks the ten text fields through pointers to members. Equality with p shows that accented
    // letters survive the way from cp1252 to UTF-8 and back.
    for (auto camp : {&PROPIETATS_NUCLI_OPC::Titol, &PROPIETATS_NUCLI_OPC::Tema,
                      &PROPIETATS_NUCLI_OPC::Creador, &PROPIETATS_NUCLI_OPC::ModificatPer,
                      &PROPIETATS_NUCLI_OPC::Idioma, &PROPIETATS_NUCLI_OPC::Descripcio,
                      &PROPIETATS_NUCLI_OPC::ParaulesClau, &PROPIETATS_NUCLI_OPC::Identificador,
                      &PROPIETATS_NUCLI_OPC::EstatContingut, &PROPIETATS_NUCLI_OPC::Categoria})
    {
        ASSERT_NE(nullptr, q.*camp);
        EXPECT_STREQ(p.*camp, q.*camp);
    }
    EXPECT_EQ(3u, q.Revisio);
    EXPECT_EQ(1, q.Versio);
    EXPECT_EQ(0, q.SubVersio);
    EXPECT_EQ('b', q.LletraVersio);
    EXPECT_STREQ(p.Creat, q.Creat);
    EXPECT_STREQ(p.Modificat, q.Modificat);
    AlliberaPropietatsNucli(&q);
    AlliberaPropietatsNucli(&p);
    // Releasing also sets the pointers to null.
    EXPECT_EQ(nullptr, p.Titol);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(PartsOPC, EmptyCorePropertiesAreTheFrameOnly)
{
    PROPIETATS_NUCLI_OPC p{};
    ASSERT_EQ(0, EscriuPropietatsNucliOPC(W("core.xml").c_str(), &p));
    std::string text = Llegeix(dir / "core.xml");
    // One line end each for the XML declaration, the opening tag of the root and its closing tag.
    EXPECT_EQ(3, std::count(text.begin(), text.end(), '\n'));
    // A find result of 0 is a prefix test: the text up to the first line end from position 60 on
    // must open the golden file as well.
    EXPECT_EQ(0u, Llegeix(Golden("core.xml")).find(text.substr(0, text.find("\r\n", 60) + 2)));
    // The closing tag has 20 characters and its CR LF two more, so it must be the very end of the
    // file.
    EXPECT_EQ(text.size() - 22, text.find("</cp:coreProperties>\r\n"));
    EXPECT_EQ("", Xmllint(dir / "core.xml"));
}

// A core-properties file as other writers lay it out.
std::string Nucli(const std::string &arrel, const std::string &espai_cp, const std::string &cos)
{
    // The body is inserted as it stands, so its element prefixes must agree with the namespace
    // declaration passed in espai_cp.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + arrel + " " + espai_cp +
           " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\">" +
           cos + "</" + arrel + ">";
}

TEST_F(PartsOPC, ReadingPrefixedAndUnprefixedCoreProperties)
{
    // One namespace bound in three ways: to the usual prefix, to none, and to another prefix. The
    // reader may not depend on the letters cp.
    const std::string cp =
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\"";
    const std::string def =
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\"";
    const std::string p =
        "xmlns:p=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\"";
    struct CAS
    {
        std::string text;
        const char *modificat_per;
        // Leading digits count and the rest is dropped: 12abc is read as 12.
        uint32_t revisio;
        // Missing pieces take defaults: 3 is read as 3.0 without a letter, and the unreadable x as
        // 1.0, while 2.5.b fills all three fields.
        int versio, subversio;
        char lletra;
        // A date that is too long is cut at 30 characters, here just after the plus sign of the
        // time zone. A file without a date gives an empty text, not null.
        const char *creat;
    } casos[] = {
        {Nucli("cp:coreProperties", cp,
               "<cp:lastModifiedBy>Anna</cp:lastModifiedBy><cp:revision>12abc</cp:revision><cp:version>3</"
               "cp:version>"),
         "Anna", 12, 3, 0, 0, ""},
        {Nucli("coreProperties", def,
               "<lastModifiedBy>Berta</lastModifiedBy><revision>4</revision><version>2.5.b</version>"
               "<dcterms:created>2024-01-02T03:04:05.123456789+01:00X</dcterms:created>"),
         "Berta", 4, 2, 5, 'b', "2024-01-02T03:04:05.123456789+"},
        {Nucli("p:coreProperties", p,
               "<p:lastModifiedBy>Carles</p:lastModifiedBy><p:revision>9</p:revision>"
               "<p:version>x</p:version>"),
         "Carles", 9, 1, 0, 0, ""},
    };
    int k = 0;
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(k);
        fs::path f = dir / ("nucli" + std::to_string(k++) + ".xml");
        EscriuFitxer(f, c.text);
        PROPIETATS_NUCLI_OPC r;
        ASSERT_EQ(0, LlegeixPropietatsNucliOPC(&r, Windows(f).c_str()));
        EXPECT_STREQ(c.modificat_per, r.ModificatPer);
        EXPECT_EQ(c.revisio, r.Revisio);
        EXPECT_EQ(c.versio, r.Versio);
        EXPECT_EQ(c.subversio, r.SubVersio);
        EXPECT_EQ(c.lletra, r.LletraVersio);
        EXPECT_STREQ(c.creat, r.Creat);
        // No case has a title, so an absent element must leave a null pointer.
        EXPECT_EQ(nullptr, r.Titol);
        AlliberaPropietatsNucli(&r);
    }
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(PartsOPC, FailuresAreReported)
{
    // The folder does not exist, so creating the part fails for each of the three writers.
    const std::string cami = Windows(dir / "no_hi_es/part.xml");
    std::string crear = TextMissatge(msg_general::No_puc_crear_s);
    crear.replace(crear.find("%s"), 2, cami);
    PROPIETATS_NUCLI_OPC p{};
    const char *fitxers[] = {"a.txt"};
    EXPECT_EQ(1, EscriuTipusContingutOPC(cami.c_str(), fitxers, 1));
    EXPECT_EQ(1, EscriuRelacionsPaquetOPC(cami.c_str(), "a.kxm"));
    EXPECT_EQ(1, EscriuPropietatsNucliOPC(cami.c_str(), &p));
    // Exactly one box for each writer, with the full path in place of %s.
    EXPECT_EQ(std::vector<std::string>(3, crear), TextsCaixes());

    // A file that is no XML: its parse error is shown.
    KxGravadoraBuida();
    EscriuFitxer(dir / "trencat.xml", std::string("<cp:coreProperties"));
    EXPECT_EQ(1, LlegeixPropietatsNucliOPC(&p, W("trencat.xml").c_str()));
    EXPECT_EQ(1u, KxGravadoraCaixes().size());
}
} // namespace
