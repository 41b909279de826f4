/*
 * Checks how the command line of a run becomes the parameter list of a lineage process, with and
 * without a WPS description of the program. A test writes the description if it needs one,
 * installs the arguments with LiniaOrdres, calls OmpleParametresProces and reads the result
 * through E(). That order matters, since the arguments and the description must be in place when
 * the list is filled. The arguments, the switches read from them and the list of programs that
 * answer with their build date are shared by the whole test program, so the fixture resets them
 * around each test. Other tests call the lookups underneath directly: the choice of description,
 * the names, the data types, the build dates.
 */
#include "helpers/rel_fixture.h"

#include "docrel/lineage.h"
#include "docrel/lineage_rel.h"
#include "docrel/process_parameters.h"
#include "docrel/wps_description.h"
#include "general/switches.h"
#include "general/windows_wrappers.h"
#include "general/xml_query.h"
#include "win32/process.h"

#include <cstring>

using namespace kxrel;

namespace
{
// Leaves the root element open, so the text written after it must end with the closing
// wps:ProcessDescriptions tag. The line break after the XML declaration matters too:
// AnExternalEntityIsNotFetched cuts the text there to put a DOCTYPE in between.
const char CAPCALERA_WPS[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<wps:ProcessDescriptions xmlns:wps=\"http://www.opengis.net/wps/1.0.0\" "
    "xmlns:ows=\"http://www.opengis.net/ows/1.1\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "service=\"WPS\" version=\"1.0.0\">\n";

// Two tools of one program, told apart by the switch /R.
const char DESCRIPCIO_WPS[] =
    "  <ProcessDescription wps:processVersion=\"1\">\n"
    "    <ows:Identifier>KeraXon:prog:!R</ows:Identifier>\n"
    "    <ows:Abstract>Retalla una capa</ows:Abstract>\n"
    "    <DataInputs>\n"
    "      <Input><ows:Identifier>FITXER#</ows:Identifier><ComplexData/></Input>\n"
    "      <Input><ows:Identifier>ENTRADA</ows:Identifier><ows:Metadata "
    "xlink:title=\"Param1\"/><ComplexData/></Input>\n"
    "      <Input><ows:Identifier>MARGE</ows:Identifier><LiteralData><ows:DataType>double</ows:DataType>"
    "<UOMs><Default><ows:UOM>m</ows:UOM></Default></UOMs></LiteralData></Input>\n"
    "      "
    "<Input><ows:Identifier>N</ows:Identifier><LiteralData><ows:DataType>nonNegativeInteger</ows:DataType>"
    "<ows:AllowedValues><ows:Value>3</ows:Value></ows:AllowedValues></LiteralData></Input>\n"
    "      <Input><ows:Identifier>QUAN</ows:Identifier><LiteralData><ows:DataType>dateTime</ows:DataType>"
    "</LiteralData></Input>\n"
    "    </DataInputs>\n"
    "    <ProcessOutputs>\n"
    "      <Output><ows:Identifier>SORTIDA</ows:Identifier><ComplexOutput/></Output>\n"
    "      <Output><ows:Identifier>COPIA</ows:Identifier><ComplexOutput/></Output>\n"
    "    </ProcessOutputs>\n"
    "  </ProcessDescription>\n"
    "  <ProcessDescription wps:processVersion=\"1\">\n"
    "    <ows:Identifier>KeraXon:prog:R</ows:Identifier>\n"
    "    <ows:Abstract>Reprojecta una capa</ows:Abstract>\n"
    "    "
    "<DataInputs><Input><ows:Identifier>R</ows:Identifier><LiteralData><ows:DataType>boolean</ows:DataType>"
    "</LiteralData></Input></DataInputs>\n"
    "  </ProcessDescription>\n"
    "</wps:ProcessDescriptions>\n";

// Gives each test a folder with a program, an input layer that has a lineage of its own and an
// output layer that has none, plus an empty process and lineage to fill.
class ParametresProces : public RelTest
{
  protected:
    // Both the first argument that LiniaOrdres installs and the key to the description's file
    // name. A test that runs as another program must change it before calling LiniaOrdres.
    std::string programa;
    // Owned by the fixture and released in TearDown. A test that fills it more than once releases
    // it in between, so that the earlier parameters are not lost.
    PROCES_LLINATGE proces{};
    LLINATGE llinatge{};

    void SetUp() override
    {
        RelTest::SetUp();
        ReiniciaLectorLlinatgeREL();
        ReiniciaProgramesAmbDataCompilacio();
        programa = Nom("bin/prog.exe");
        Toca("bin/prog.exe");
        Toca("in.arc");
        Toca("out.arc");
        // One process with a recognisable purpose: finding "digitalitzada" under a parameter
        // proves that the lineage of in.arc was read and attached to it.
        Escriu("inA.rel",
               "[QUALITY:LINEAGE]\nprocesses=1\n[QUALITY:LINEAGE:PROCESS1]\npurpose=digitalitzada\n");
        InicialitzaIntervalDates(&proces.date);
    }
    void TearDown() override
    {
        // What the test filled is released first; then the shared state goes back to its start, so
        // that no switch or registered program reaches the next test.
        AlliberaProcesLlinatge(&proces);
        AlliberaLlinatge(&llinatge);
        ReiniciaOpcionsLiniaOrdres();
        KxReiniciaLiniaOrdres();
        ReiniciaProgramesAmbDataCompilacio();
        RelTest::TearDown();
    }
    // The command line of this process: the program and its arguments.
    void LiniaOrdres(std::vector<std::string> arguments)
    {
        // The program goes in before any pointer is taken: inserting at the front moves the
        // strings, and pointers collected earlier would no longer be valid.
        arguments.insert(arguments.begin(), programa);
        std::vector<char *> v;
        for (std::string &a : arguments)
            v.push_back(a.data());
        KxFixaArguments(static_cast<int>(v.size()), v.data());
        // Has to follow the change of arguments, so that a second call within one test is not
        // answered with the switches of the previous command line.
        ReiniciaOpcionsLiniaOrdres();
    }
    std::string FitxerWPS()
    {
        // The name comes back in Windows form; the streams and the shell of these tests need the
        // POSIX path of the same file.
        char nom[MIDA_CAMI];
        DonaNomFitxerWPS(nom, programa.c_str());
        std::string posix;
        EXPECT_TRUE(KxRutaAPosix(nom, posix));
        return posix;
    }
    void EscriuWPS(const std::string &cos)
    {
        std::ofstream(FitxerWPS(), std::ios::binary) << CAPCALERA_WPS << cos;
    }
    // Valid only for i below proces.nEntradesSortides; there is no check here, so tests with a
    // longer list assert the count first.
    const ENTRADA_SORTIDA_PROCES &E(uint32_t i) const { return proces.EntradaSortida[i]; }
};
} // namespace

TEST_F(ParametresProces, CommandLineWithoutDescription)
{
    // Six arguments give five parameters, because the empty one is dropped. Only arguments without
    // a slash take a ParamN name, numbered among themselves: in.arc is Param1 and out.arc is
    // Param2 although /DT stands between them.
    LiniaOrdres({"/MUT", Nom("in.arc"), "/DT=c:\\work", Nom("out.arc"), "", "/PWD=secret"});
    // The second argument is the layer whose lineage is being written. A parameter naming that
    // same file gets no source, or the layer would be listed as a source of itself.
    ASSERT_EQ(0, OmpleParametresProces(&proces, Nom("out.arc").c_str(), &llinatge, SECCIO_LLINATGE_REL));
    EXPECT_STREQ(programa.c_str(), proces.NomFitxer);
    ASSERT_EQ(5u, proces.nEntradesSortides);
    struct Esperat
    {
        const char *id;
        uint8_t tipus;
        const char *valor;
    } esperat[] = {{"MUT", 0, ""},
                   {"Param1", 'S', ""},
                   {"DT", 'C', "c:\\work"},
                   {"Param2", 'S', ""},
                   {"PWD", 'C', "***"}};
    for (uint32_t i = 0; i < 5; i++)
    {
        EXPECT_STREQ(esperat[i].id, E(i).identificador) << i;
        EXPECT_EQ(esperat[i].tipus, E(i).TipusValor) << i;
        EXPECT_STREQ(esperat[i].valor, E(i).valor) << i;
        EXPECT_EQ(0, E(i).sentit) << i;
    }
    // The input carries its own lineage, copied so that it is kept in the layer's file.
    ASSERT_NE(nullptr, E(1).font);
    EXPECT_STREQ(Nom("in.arc").c_str(), E(1).font->NomFitxer);
    EXPECT_STREQ("", E(1).font->AssociatRel);
    ASSERT_EQ(1u, E(1).font->nivell.nProcessos);
    EXPECT_STREQ("digitalitzada", E(1).font->nivell.proces[0].purpose);
    EXPECT_EQ(nullptr, E(3).font); // the layer itself
    ASSERT_NE(nullptr, proces.runTimeParameters);
    EXPECT_EQ(std::string::npos, std::string(proces.runTimeParameters).find("secret"));
    EXPECT_NE(std::string::npos, std::string(proces.runTimeParameters).find("/PWD=***"));
    EXPECT_EQ(nullptr, proces.SoftwareReference); // a program not known to answer is not asked
    EXPECT_EQ(nullptr, proces.purpose);

    // Stored in the layer's ".rel" and read back.
    llinatge.nivell.proces = static_cast<PROCES_LLINATGE *>(calloc(1, sizeof(PROCES_LLINATGE)));
    llinatge.nivell.nProcessos = 1;
    // The copy needs its own texts and lists: TearDown releases proces and llinatge separately,
    // and shared memory would be freed twice.
    ASSERT_EQ(0, CopiaProcesLlinatge(&llinatge.nivell.proces[0], &proces));
    ASSERT_EQ(0, EscriuLlinatgeREL(&llinatge, Nom("outA.rel").c_str(), nullptr, 0));
    // With section, key and value all null the call only flushes what is pending for that file,
    // which is needed because the next line reads it straight from disk.
    EscriuCadenaINI(nullptr, nullptr, nullptr, Nom("outA.rel").c_str());
    std::string text = KxLlegeixFitxerProva(dir / "outA.rel");
    EXPECT_NE(text.find("source=<Parent>"), std::string::npos) << text;
    EXPECT_NE(text.find("purpose=digitalitzada"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

TEST_F(ParametresProces, PasswordsInsideValuesAreMasked)
{
    // Switches that are not passwords themselves may carry a connection text that holds one.
    LiniaOrdres({"/CONNEXIO=PWD=secret", "/DSN=DSN=base;UID=u;PWD=secret;", "PWD=secret", "/DT=c:\\work",
                 "/CONNEXIO=PWD={secret;x}}y};DSN=base", "/DSN=DSN=base;PWD={secret}}"});
    ASSERT_EQ(0, OmpleParametresProces(&proces, nullptr, &llinatge, SECCIO_LLINATGE_REL));
    ASSERT_EQ(6u, proces.nEntradesSortides);
    // A switch's name ends at its first '=', so the value of /CONNEXIO is itself "PWD=secret" and
    // has to be searched. Without braces the password stops at the next ';', which is why the one
    // ending the /DSN value survives. The third argument has no slash and is masked just the same.
    EXPECT_STREQ("PWD=***", E(0).valor);
    EXPECT_STREQ("DSN=base;UID=u;PWD=***;", E(1).valor);
    EXPECT_STREQ("PWD=***", E(2).valor);
    EXPECT_STREQ("c:\\work", E(3).valor);
    // A braced value right after the switch's '=' runs to its closing brace ("}}" is one brace
    // inside it); one that is never closed runs to the end.
    EXPECT_STREQ("PWD=***;DSN=base", E(4).valor);
    EXPECT_STREQ("DSN=base;PWD=***", E(5).valor);
    ASSERT_NE(nullptr, proces.runTimeParameters);
    EXPECT_EQ(std::string::npos, std::string(proces.runTimeParameters).find("secret"));
}

TEST_F(ParametresProces, OneArgumentIsInputAndOutput)
{
    struct Cas
    {
        std::vector<std::string> arguments;
        // 0 when nothing marks the parameter as an output, 1 for an output, 2 for a file that is
        // both read and written.
        uint8_t sentit;
    } casos[] = {{{Nom("in.arc")}, 2}, {{Nom("in.arc"), "/X"}, 0}, {{"no_existeix.arc"}, 0}};
    // A file that exists and is the only argument is taken as changed in place, giving 2. Adding
    // "/X" brings it back to 0, and so does a lone name with no file behind it.
    for (const Cas &c : casos)
    {
        AlliberaProcesLlinatge(&proces);
        LiniaOrdres(c.arguments);
        ASSERT_EQ(0, OmpleParametresProces(&proces, nullptr, &llinatge, SECCIO_LLINATGE_REL));
        EXPECT_EQ(c.sentit, E(0).sentit) << c.arguments[0];
    }
    LiniaOrdres({});
    EXPECT_EQ(1, OmpleParametresProces(&proces, nullptr, &llinatge, SECCIO_LLINATGE_REL)); // nothing to fill
}

TEST_F(ParametresProces, DescriptionChosenBySwitchAndParametersTyped)
{
    EscriuWPS(DESCRIPCIO_WPS);
    // Without /R on the command line the condition "!R" holds, so the first description is chosen.
    // Its FITXER# covers both FITXER1 and FITXER12: the '#' stands for a number of one or more
    // digits. The bare in.arc is Param1, which the title on ENTRADA links to that input.
    LiniaOrdres({Nom("in.arc"), "/FITXER1=" + Nom("in.arc"), "/FITXER12=x.arc", "/MARGE=2.5", "/N=3",
                 "/QUAN=ara", "/SORTIDA=" + Nom("out.arc"), "/COPIA=" + Nom("copia.arc")});
    ASSERT_EQ(0, OmpleParametresProces(&proces, nullptr, &llinatge, SECCIO_LLINATGE_REL));
    EXPECT_STREQ("Retalla una capa", proces.purpose);
    ASSERT_EQ(8u, proces.nEntradesSortides);
    struct Esperat
    {
        const char *id;
        uint8_t tipus;
        uint8_t sentit;
        bool font;
        const char *unitats;
    } esperat[] = {
        {"Param1", 'S', 0, true, ""},   {"FITXER1", 'S', 0, true, ""},
        {"FITXER12", 'S', 0, true, ""}, {"MARGE", 'F', 0, false, "m"},
        {"N", 'N', 0, false, ""},       {"QUAN", 0, 0, false, ""}, // a type the table does not know
        {"SORTIDA", 'S', 1, false, ""}, // the first output, without a layer file: the layer itself
        {"COPIA", 'S', 1, true, ""},
    };
    // FITXER12 expects a source although no x.arc was created: being described as ComplexData is
    // enough. The units come from the description as well, so only MARGE has them.
    for (uint32_t i = 0; i < 8; i++)
    {
        EXPECT_STREQ(esperat[i].id, E(i).identificador) << i;
        EXPECT_EQ(esperat[i].tipus, E(i).TipusValor) << i;
        EXPECT_EQ(esperat[i].sentit, E(i).sentit) << i;
        EXPECT_EQ(esperat[i].font, E(i).font != nullptr) << i;
        EXPECT_STREQ(esperat[i].unitats, E(i).unitats) << i;
    }
    ASSERT_NE(nullptr, E(0).font);
    EXPECT_EQ(1u, E(0).font->nivell.nProcessos);

    AlliberaProcesLlinatge(&proces);
    // With /R present "!R" fails and "R" holds, so the same file now yields the second tool.
    LiniaOrdres({"/R", Nom("in.arc")});
    ASSERT_EQ(0, OmpleParametresProces(&proces, nullptr, &llinatge, SECCIO_LLINATGE_REL));
    EXPECT_STREQ("Reprojecta una capa", proces.purpose);
    EXPECT_EQ('C', E(1).TipusValor); // described by no node of that tool: the command line stands
    char *descripcio = DonaDescripcioProces(&proces);
    EXPECT_STREQ("Reprojecta una capa", descripcio);
    free(descripcio);
}

TEST_F(ParametresProces, ConditionsOfTheIdentifier)
{
    // The first identifier has another prefix and the second has no condition; neither may be
    // returned. The other two test the value of MODE, one for being "rapid" and one, with '!', for
    // not being "lent".
    EscriuWPS("<ProcessDescription><ows:Identifier>Altre:prog:A</ows:Identifier></ProcessDescription>"
              "<ProcessDescription><ows:Identifier>KeraXon:prog</ows:Identifier></ProcessDescription>"
              "<ProcessDescription><ows:Identifier>KeraXon:prog:MODE:rapid</ows:Identifier>"
              "<ows:Abstract>1</ows:Abstract></ProcessDescription>"
              "<ProcessDescription><ows:Identifier>KeraXon:prog:!MODE:lent</ows:Identifier>"
              "<ows:Abstract>2</ows:Abstract></ProcessDescription>"
              "</wps:ProcessDescriptions>");
    DOCUMENT_XML doc;
    ASSERT_EQ(0, ObreDescripcioWPS(&doc, programa.c_str()));
    struct Cas
    {
        const char *mode; // null: no such switch
        // The comparison is case-sensitive: "RAPID" is not "rapid", but it is not "lent" either,
        // so the negated description applies. A missing switch also satisfies the negation, while
        // "lent" satisfies neither.
        const char *abstract;
    } casos[] = {{"rapid", "1"}, {"RAPID", "2"}, {"lent", nullptr}, {nullptr, "2"}};
    for (const Cas &c : casos)
    {
        PROCES_LLINATGE p{};
        ENTRADA_SORTIDA_PROCES e{};
        strcpy(e.identificador, "MODE");
        if (c.mode) strcpy(e.valor, c.mode);
        // Points to a local variable, so this process must not be given to AlliberaProcesLlinatge.
        p.EntradaSortida = &e;
        p.nEntradesSortides = c.mode ? 1 : 0;
        if (!c.mode) p.EntradaSortida = nullptr;
        xmlNodePtr d = CercaDescripcioProcesWPS(&doc, &p);
        char text[16] = "";
        if (d) LlegeixTextXPathXML(d, text, sizeof text, "ows:Abstract", 0);
        EXPECT_STREQ(c.abstract ? c.abstract : "", text) << (c.mode ? c.mode : "(none)");
        // The text alone is not enough: the two descriptions that must not be chosen have no
        // abstract and would also leave it empty. Only the null node shows that nothing matched.
        EXPECT_EQ(c.abstract == nullptr, d == nullptr);
    }
    TancaDocumentXML(&doc);
}

TEST_F(ParametresProces, OurSelectionsMatchXmllint)
{
    EscriuWPS(DESCRIPCIO_WPS);
    // xmllint, told the prefixes, evaluates the same selections as the XML layer.
    std::string ordres = "setns wps=http://www.opengis.net/wps/1.0.0\\n"
                         "setns ows=http://www.opengis.net/ows/1.1\\n"
                         "setns xlink=http://www.w3.org/1999/xlink\\n"
                         "xpath " XPATH_DESCRIPCIONS_WPS "\\n"
                         "xpath " XPATH_DESCRIPCIONS_WPS "[1]/DataInputs/Input/ows:Identifier/text()\\n"
                         "xpath " XPATH_DESCRIPCIONS_WPS "[1]/DataInputs/Input/ows:Metadata/@xlink:title\\n";
    // The "\\n" in the commands reach the shell as backslash and n, and its printf turns them into
    // the line breaks that separate the commands for xmllint.
    std::string sortida = KxExecutaOrdreProva(
        {"/bin/sh", "-c", "printf '" + ordres + "' | xmllint --shell '" + FitxerWPS() + "'"});
    EXPECT_NE(sortida.find("Set contains 2 nodes"), std::string::npos) << sortida;
    DOCUMENT_XML doc;
    ASSERT_EQ(0, ObreDescripcioWPS(&doc, programa.c_str()));
    xmlNodeSetPtr descripcions = nullptr;
    ASSERT_EQ(0, SeleccionaLlistaNodesDocXML(doc.document, &descripcions, XPATH_DESCRIPCIONS_WPS, 0));
    ASSERT_EQ(2, NombreNodesLlistaXML(descripcions));
    char **ids = nullptr;
    int n = 0;
    // Selects relative to one description node. Index 0 here is the node that XPath calls [1] in
    // the xmllint commands. The array and each of its texts belong to the caller, hence the two
    // levels of free below.
    ASSERT_EQ(0, DonaTextsXPathXML(DonaNodeLlistaXML(descripcions, 0), &ids, &n,
                                   "DataInputs/Input/ows:Identifier", 0));
    std::string nostres;
    for (int i = 0; i < n; i++)
    {
        nostres += std::string(ids[i]) + "\n";
        EXPECT_NE(sortida.find("content=" + std::string(ids[i]) + "\n"), std::string::npos)
            << ids[i] << sortida;
        free(ids[i]);
    }
    free(ids);
    // The inputs of the first tool alone: FITXER#, ENTRADA, MARGE, N and QUAN. Neither its outputs
    // nor the R of the second tool may be counted.
    EXPECT_EQ(5, n) << nostres;
    EXPECT_NE(sortida.find("ATTRIBUTE title\n    TEXT\n      content=Param1\n"), std::string::npos)
        << sortida;
    // The positional name is found as xmllint finds it.
    char nom[48] = "ENTRADA";
    // The name is replaced in its own buffer, so the two calls make a round trip: ENTRADA becomes
    // Param1 through its title, and Param1 becomes ENTRADA again.
    EXPECT_EQ(1, TraduixIdentificadorAParam(nom, sizeof nom, DonaNodeLlistaXML(descripcions, 0)));
    EXPECT_STREQ("Param1", nom);
    EXPECT_EQ(1, TraduixParamAIdentificador(nom, sizeof nom, DonaNodeLlistaXML(descripcions, 0)));
    EXPECT_STREQ("ENTRADA", nom);
    strcpy(nom, "Param7");
    // No input carries the title Param7, so the result is -1 and the name is left with a slash in
    // front instead of an identifier.
    EXPECT_EQ(-1, TraduixParamAIdentificador(nom, sizeof nom, DonaNodeLlistaXML(descripcions, 0)));
    EXPECT_STREQ("/Param7", nom);
    // The list only points to nodes owned by the document, so it is released before the document
    // is closed.
    AlliberaLlistaNodesXML(descripcions);
    TancaDocumentXML(&doc);
}

TEST_F(ParametresProces, AnExternalEntityIsNotFetched)
{
    // The file really exists and the entity holds its full path, so a parser that followed the
    // entity would find the text and bring it into the purpose.
    std::ofstream(dir / "secret.txt") << "CONTINGUT SECRET";
    std::string entitat = "file://" + (dir / "secret.txt").string();
    std::ofstream(FitxerWPS(), std::ios::binary)
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE wps:ProcessDescriptions [<!ENTITY xxe SYSTEM \"" << entitat
        << "\">]>\n"
        << std::string(CAPCALERA_WPS).substr(std::string(CAPCALERA_WPS).find('\n') + 1)
        << "<ProcessDescription><ows:Identifier>KeraXon:prog:!Z</ows:Identifier>"
           "<ows:Abstract>Abans &xxe; "
           "despres</ows:Abstract></ProcessDescription></wps:ProcessDescriptions>\n";
    // Any switch other than /Z will do: it makes "!Z" hold, so the description with the entity is
    // the one chosen.
    LiniaOrdres({"/A"});
    ASSERT_EQ(0, OmpleParametresProces(&proces, nullptr, &llinatge, SECCIO_LLINATGE_REL));
    std::string proposit = proces.purpose ? proces.purpose : "";
    EXPECT_EQ(proposit.find("SECRET"), std::string::npos) << proposit;
    // Proves that the description was parsed and used; otherwise an empty purpose would pass the
    // check above without testing anything.
    EXPECT_EQ(0u, proposit.find("Abans")) << proposit;
}

TEST_F(ParametresProces, DataTypes)
{
    // Names match whatever their case, as UNSIGNEDSHORT and Double show, but must be bare:
    // "xs:integer" gives 0, the same as a type outside the table.
    struct Cas
    {
        const char *nom;
        uint8_t tipus;
    } casos[] = {{"integer", 'N'},       {"nonNegativeInteger", 'N'},
                 {"UNSIGNEDSHORT", 'N'}, {"Double", 'F'},
                 {"decimal", 'F'},       {"boolean", 'L'},
                 {"string", 'C'},        {"anyURI", 'S'},
                 {"dateTime", 0},        {"xs:integer", 0}};
    for (const Cas &c : casos)
        EXPECT_EQ(c.tipus, DonaTipusValorWPS(c.nom)) << c.nom;
}

TEST_F(ParametresProces, BuildDates)
{
    // This program answers from its own build, without running again.
    char modul[MIDA_CAMI];
    ASSERT_GT(DonaNomModul(nullptr, modul, sizeof modul), 0u);
    std::string propia = DonaDataCompilacioPrograma(modul);
    DATA_HORA d;
    ASSERT_EQ(0, LlegeixDataText(propia.c_str(), &d, nullptr, nullptr, nullptr, false, nullptr)) << propia;
    EXPECT_GE(d.any, 2024);

    // Another program is asked only when it is known to answer.
    std::string fill = W(fs::canonical("/proc/self/exe").parent_path() / "kx_build_date_child");
    // The child is able to answer, yet the result is empty until it is registered: an unregistered
    // program must not be started just to find its date.
    EXPECT_STREQ("", DonaDataCompilacioPrograma(fill.c_str()));
    ASSERT_EQ(0, AfegeixProgramaAmbDataCompilacio(fill.c_str()));
    EXPECT_STREQ("20240131 12345600", DonaDataCompilacioPrograma(fill.c_str()));
    fs::path tmp = dir / "tmp";
    EXPECT_TRUE(fs::is_empty(tmp)); // the answer's file is removed

    // Set before LiniaOrdres, which puts it first among the arguments, so the run now counts as
    // one of the registered child and gets a software reference.
    programa = fill;
    LiniaOrdres({"/A"});
    ASSERT_EQ(0, OmpleParametresProces(&proces, nullptr, &llinatge, SECCIO_LLINATGE_REL));
    ASSERT_NE(nullptr, proces.SoftwareReference);
    ASSERT_EQ(1u, proces.SoftwareReference->nActualizationDate);
    EXPECT_EQ(2024, proces.SoftwareReference->ActualizationDate[0].inici.any);
    // From the child's answer "20240131 12345600": after the date come hour 12 and minute 34.
    EXPECT_EQ(34, proces.SoftwareReference->ActualizationDate[0].inici.minut);
}

TEST_F(ParametresProces, ProgramNamesForDisplay)
{
    char nom[16];
    // A program path wins over the command line and loses its folder. With an empty or null path
    // the name is cut from the command line instead: the folder stays, while the extension and
    // arguments go, and a ':' ends the name unless it belongs to a drive. If nothing is left, as
    // with " /A", the result is "Process".
    EXPECT_STREQ("prog.exe", DonaNomProgramaProces(nom, sizeof nom, "c:\\bin\\prog.exe", "x"));
    EXPECT_STREQ("c:\\kx\\prog", DonaNomProgramaProces(nom, sizeof nom, "", "c:\\kx\\prog.exe /A"));
    EXPECT_STREQ("eina", DonaNomProgramaProces(nom, sizeof nom, nullptr, "eina:x"));
    EXPECT_STREQ("Process", DonaNomProgramaProces(nom, sizeof nom, nullptr, " /A"));
}
