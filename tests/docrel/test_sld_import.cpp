// The style import end to end on documents with a prefixed and a default namespace: keys of the
// layer's ".rel" in order, style tables read back by dbfdump, and what independent tools
// (xmllint, xsltproc with Python's webcolors) find in the same documents.
#include "sld_fixture.h"

#include "docrel/sld_support.h"
#include "general/xml_document.h"
#include "general/xml_query.h"
#include "messages/general.h"

using namespace kxsld;

namespace
{
// The same style written in two ways, once with a namespace prefix and once with a default
// namespace. Both have to give identical results, so the tests hold one set of expected values.
const char *const kDocuments[] = {"estils_prefix.sld", "estils_defecte.sld"};

// Each expectation is worked out a second time without the import's own code: xmllint finds the
// rules, xsltproc and webcolors the classes. The test has to call Document() first, because the
// helpers read the copy that it leaves in the test folder.
class ImportaSLD : public SldTest, public ::testing::WithParamInterface<const char *>
{
  protected:
    // Copies the document of the current parameter and returns the path that is passed to the
    // import.
    std::string Document() { return CopiaSLD(GetParam()); }

    // Rule count and the literals of every equality below the named layer's rules, by xmllint.
    std::pair<int, std::vector<std::string>> XmllintRegles(const std::string &capa)
    {
        std::string sld = (dir / GetParam()).string();
        // local-name() ignores prefixes, so one expression serves both documents. The comparison
        // with capa is exact, so the name has to be spelled as in the document.
        std::string regles =
            "//*[local-name()='NamedLayer'][*[local-name()='Name']='" + capa + "']//*[local-name()='Rule']";
        int n = atoi(KxExecutaOrdreProva({"xmllint", "--xpath", "count(" + regles + ")", sld}).c_str());
        // The literals are expected one to a line, in document order, which is what the getline
        // loop below relies on.
        std::string text = KxExecutaOrdreProva(
            {"xmllint", "--xpath",
             regles + "//*[local-name()='PropertyIsEqualTo']/*[local-name()='Literal']/text()", sld});
        std::vector<std::string> literals;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            literals.push_back(l);
        return {n, literals};
    }

    // The class records that the rules imply, as "literal,r,g,b" (first literal of each case-blind
    // class whose colour is a CSS colour), and the last stroke width, by xsltproc and webcolors.
    std::string ClassesEsperades(const std::string &capa, int columna)
    {
        std::string taula = KxExecutaOrdreProva({"xsltproc", "--stringparam", "capa", capa,
                                                 std::string(KX_TEST_DATA) + "/sld/classes.xsl",
                                                 (dir / GetParam()).string()});
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when Python opens it.
        std::ofstream(dir / "classes.txt", std::ios::binary) << taula;
        // The width is taken before any line is skipped, so the last one given wins even if its
        // rule adds no class. A literal counts as seen only once its colour has been understood:
        // after an unreadable colour, a later rule with the same literal can still supply the
        // record.
        return Python("import webcolors\n"
                      "vistos, sortida, gruix = set(), [], ''\n"
                      "for linia in open(r'" +
                      (dir / "classes.txt").string() +
                      "'):\n"
                      "    camps = linia.rstrip('\\n').split('\\t')\n"
                      "    literal, color = camps[0], camps[" +
                      std::to_string(columna) +
                      "]\n"
                      "    if camps[3]: gruix = camps[3]\n"
                      "    if literal.lower() in vistos: continue\n"
                      "    try:\n"
                      "        c = webcolors.hex_to_rgb(color) if color.startswith('#') else "
                      "webcolors.name_to_rgb(color)\n"
                      "    except ValueError:\n"
                      "        continue\n"
                      "    vistos.add(literal.lower())\n"
                      "    sortida.append('%s,%d,%d,%d' % (literal, c.red, c.green, c.blue))\n"
                      "print(' '.join(sortida))\n"
                      "print(gruix)\n");
    }

    // The rules of the named layer as our import selects them, and the literals it collects.
    std::pair<int, std::vector<std::string>> NostresRegles(const std::string &capa)
    {
        DOCUMENT_XML doc;
        EXPECT_EQ(0, ObreDocumentXML(&doc, Nom(GetParam()).c_str(), nullptr, nullptr, 0));
        char prefix[512];
        DonaPrefixNodeXML(doc.element_arrel, prefix);
        // With a default namespace the prefix is empty and the paths stay bare; otherwise each
        // name needs the prefix and a colon in front.
        std::string p = prefix[0] ? std::string(prefix) + ":" : "";
        std::vector<std::string> literals;
        int n = 0;
        for (xmlNodePtr c : NodesSLD(doc.element_arrel, "*"))
        {
            std::string nom;
            if (!TextSLD(c, p + "Name", nom) || nom != capa) continue;
            for (xmlNodePtr r : NodesSLD(c, CamiSLD({"UserStyle", "FeatureTypeStyle", "Rule"}, p.c_str())))
            {
                n++;
                CONDICIONS_FILTRE_SLD f;
                RecullCondicionsFiltreSLD(r, &f);
                // Only stored literals are listed, at most three for a rule, while xmllint lists
                // all of them. The two agree as long as no rule of these documents has more
                // equalities than that.
                for (int k = 0; k < f.Guardades(); k++)
                    literals.push_back(f.literals[k] ? f.literals[k] : "");
                AlliberaCondicionsFiltreSLD(&f);
            }
        }
        TancaDocumentXML(&doc);
        return {n, literals};
    }

    // The class records of a style table as "literal,r,g,b".
    std::string ClassesTaula(const std::string &taula)
    {
        std::string r;
        for (const auto &reg : RegistresDbfdump(taula))
        {
            // Any other number of fields is reported here and the record skipped, since the code
            // below reads positions 0 to 3.
            EXPECT_EQ(4u, reg.size());
            if (reg.size() != 4) continue;
            auto valor = [](const std::string &l)
            {
                std::string v = l.substr(l.find(':') + 1);
                return v.substr(v.find_first_not_of(' '));
            };
            r += (r.empty() ? "" : " ") + valor(reg[0]) + "," + valor(reg[1]) + "," + valor(reg[2]) + "," +
                 valor(reg[3]);
        }
        return r;
    }
};

TEST_P(ImportaSLD, DocumentsAreWellFormedAndRulesAgreeWithXmllint)
{
    std::string sld = Document();
    int codi = -1;
    KxExecutaOrdreProva({"xmllint", "--noout", (dir / GetParam()).string()}, &codi);
    EXPECT_EQ(0, codi);
    for (const char *capa : {"Carreteres", "parceles", "esglesies"})
    {
        auto xmllint = XmllintRegles(capa);
        auto nostres = NostresRegles(capa);
        // Without this check, two searches that both found nothing would count as agreement.
        EXPECT_GT(xmllint.first, 0) << capa;
        EXPECT_EQ(xmllint.first, nostres.first) << capa;
        EXPECT_EQ(xmllint.second, nostres.second) << capa;
    }
}

TEST_P(ImportaSLD, LineLayerGetsColourClassesAndConstantWidth)
{
    std::string sld = Document();
    PreparaREL("carreteres", 'A');
    // The shapefile's name differs in case from the named layer's.
    ASSERT_EQ(0, Importa(".arc", "carreteres", sld));
    EXPECT_TRUE(Caixes().empty());
    // The complete list in order: one key too many, one missing or two swapped fails the test.
    const std::vector<std::string> esperades = {
        "Simb_Vers=5",
        "Simb_SubVers=1",
        "ColorConstant_L=0",
        "Color_TractamentVariable=Categoric",
        "Color_QueFerQuanForaDeRangONoATaulaSMB=3",
        "Color_AvisarForaDeRangONoATaulaSMB=0",
        "Color_IgnoraRegistreoCampColorBuits=2",
        "Color_Paleta=carreteres_DC.dbf",
        "Color_CampTextOQueIndexaColor=TIPUS",
        "GruixConstant_L=1",
        "GruixLinia=2",
        "UnitatsGruix_L=0",
    };
    // The same keys are read twice, by the fixture and by Python's configparser, so the result
    // does not rest on a single reader.
    EXPECT_EQ(esperades, ClausColorText("carreteresA.rel"));
    EXPECT_EQ(esperades, ClausConfigparser("carreteresA.rel"));
    // The other sections are kept.
    EXPECT_NE(std::string::npos, Llegeix("carreteresA.rel").find("[VERSIO]\r\nVers=4\r\n"));

    // The name is spelled with a capital, as in the document, because the stylesheet gets it as a
    // parameter, while the import was given carreteres.
    std::string oracle = ClassesEsperades("Carreteres", 1);
    EXPECT_EQ(oracle, ClassesTaula("carreteres_DC.dbf") + "\n2\n");
    // The fixed text backs up the computed one: it would show a document that had changed so that
    // both sides still agreed.
    EXPECT_EQ("autopista,0,0,128 Nacional,255,0,0", ClassesTaula("carreteres_DC.dbf"));
    // The class field narrowed to its longest value plus one.
    std::string camps = CampsDbfdump("carreteres_DC.dbf");
    // The longest value, autopista, has nine letters, hence the width 10.
    EXPECT_NE(std::string::npos, camps.find("Type=C/String, Title=`CLAUSIMBOL', Width=10, Decimals=0"))
        << camps;
    for (const char *camp : {"R_COLOR", "G_COLOR", "B_COLOR"})
        EXPECT_NE(std::string::npos,
                  camps.find("Type=N/Integer, Title=`" + std::string(camp) + "', Width=4, Decimals=0"))
            << camps;
    // Nothing is left under a temporary name.
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find(".tmp")) << e.path();
}

TEST_P(ImportaSLD, PolygonLayerGetsFillClassesAndConstantBorder)
{
    std::string sld = Document();
    PreparaREL("parceles", 'P');
    // The extension is given in capitals here, so it has to be recognised without regard to case.
    ASSERT_EQ(0, Importa(".POL", "parceles", sld));
    EXPECT_TRUE(Caixes().empty());
    const std::vector<std::string> esperades = {
        "Simb_Vers=5",
        "Simb_SubVers=1",
        "UnificVisCons=1",
        "visualitzable=1",
        "consultable=1",
        "copiable=1",
        "connectable=1",
        "TipusLinia=1",
        "PintarInteriorPOL=1",
        "ColorConstant_P=0",
        "Color_TractamentVariable=Categoric",
        "Color_QueFerQuanForaDeRangONoATaulaSMB=3",
        "Color_AvisarForaDeRangONoATaulaSMB=0",
        "Color_IgnoraRegistreoCampColorBuits=2",
        "Color_Paleta=parceles_DI.dbf",
        "Color_CampTextOQueIndexaColor=US",
        "ColorConstant_L=1",
        "ColorLinia=(0,0,0)",
        "GruixConstant_L=1",
        "GruixLinia=1",
        "UnitatsGruix_L=0",
    };
    EXPECT_EQ(esperades, ClausColorText("parcelesP.rel"));
    EXPECT_EQ(esperades, ClausConfigparser("parcelesP.rel"));
    // Column 2 is the fill colour. The appended 1 is the last border width, the same value as in
    // GruixLinia.
    EXPECT_EQ(ClassesEsperades("parceles", 2), ClassesTaula("parceles_DI.dbf") + "\n1\n");
    EXPECT_EQ("bosc,0,255,0 conreu,255,255,0", ClassesTaula("parceles_DI.dbf"));
    // The border colour is a constant and stands in the .rel, so no table is written for it.
    EXPECT_FALSE(fs::exists(dir / "parceles_DV.dbf"));
}

TEST_P(ImportaSLD, PointLayerGetsSymbolAndFontTablesAndRefusesAHostileReference)
{
    std::string sld = Document();
    PreparaREL("esglesies", 'T');
    // Field positions count from zero: TIPUS is the third field, which gives the 2 of
    // CampQueIndexaRadi. Without this table there would be no list of fields to look it up in.
    CreaTaulaCapa("esglesiesT.dbf", {"ID_GRAFIC", "NOM", "TIPUS"});
    // A refused reference does not make the import fail: it still returns 0 and writes the
    // remaining symbols and the fonts.
    ASSERT_EQ(0, Importa(".pnt", "esglesies", sld));
    // The reference that climbs out of the style's folder is refused, and only it.
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Referencia_simbol_s_fora_carpeta_estil, "../../fora.png"),
              Caixes()[0]);

    const std::string carpeta = W(dir) + "\\";
    const std::vector<std::string> esperades = {
        "RadiConstant=0",
        "CampQueIndexaRadi=2",
        "RadiMin=8.000000",
        "RadiMax=10.000000",
        "NomSimbolConstant=-1",
        "TipusSimbols_CampQueIndexaNomSimbol=NOM_SIMBOL",
        "TaulaSimbols=" + carpeta + "esglesies_s.dbf",
        "EvitaSolapSimbols=1",
        "UnitatsCostatSimbol=0",
        "PosicioSimbol=C",
        "MidaSimbolConstant=1",
        "MidaSimbol=10",
        "MidaSimbolImpr=WYSIWYG",
        "Simb_Vers=5",
        "Simb_SubVers=1",
        "Font_Const=0",
        "Font_TractamentVariable=Categoric",
        "Font_QueFerQuanForaDeRangONoATaulaSMB=3",
        "Font_AvisarForaDeRangONoATaulaSMB=0",
        "Font_IgnoraRegistreoCampColorBuits=2",
        "Font_Paleta=" + carpeta + "esglesies_font.dbf",
        "Font_CampTextOQueIndexaColor=TIPUS",
    };
    EXPECT_EQ(esperades, ClausColorText("esglesiesT.rel"));
    EXPECT_EQ(esperades, ClausConfigparser("esglesiesT.rel"));

    auto simbols = RegistresDbfdump("esglesies_s.dbf");
    // The refused reference has no record: only esglesia.png and ermita.png remain, in that order.
    ASSERT_EQ(2u, simbols.size());
    EXPECT_EQ((std::vector<std::string>{"NOM_SIMBOL: esglesia.png", "DESCRIPCIO: esglesia",
                                        "FI_SIMBOL: " + carpeta + "\\esglesia.png"}),
              simbols[0]);
    EXPECT_EQ("NOM_SIMBOL: ermita.png", simbols[1][0]);
    // Only the name is narrowed.
    std::string camps = CampsDbfdump("esglesies_s.dbf");
    // esglesia.png has 12 characters, and one more gives the width 13.
    EXPECT_NE(std::string::npos, camps.find("Title=`NOM_SIMBOL', Width=13,")) << camps;
    EXPECT_NE(std::string::npos, camps.find("Title=`DESCRIPCIO', Width=254,")) << camps;
    EXPECT_NE(std::string::npos, camps.find("Title=`FI_SIMBOL', Width=254,")) << camps;

    auto fonts = RegistresDbfdump("esglesies_font.dbf");
    ASSERT_EQ(2u, fonts.size());
    // A family name with a blank is put in quotation marks; in the second record Arial stands
    // without them.
    EXPECT_EQ((std::vector<std::string>{"CLAUSIMBOL: esglesia.png",
                                        "FONT: /N\"Arial Narrow\"/H10/B900/I/C255,0,0/E-450"}),
              fonts[0]);
    EXPECT_EQ(
        (std::vector<std::string>{"CLAUSIMBOL: ermita.png", "FONT: /NArial/H8/K255,255,255/h/X2.5/Y-1"}),
        fonts[1]);
}

// Runs each test of the suite once for each document, so a failure also tells which of the two
// ways of writing the namespace caused it.
INSTANTIATE_TEST_SUITE_P(Documents, ImportaSLD, ::testing::ValuesIn(kDocuments));
} // namespace
