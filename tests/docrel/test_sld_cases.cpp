// The style import on small documents, one behaviour each: failures of the entry, filter
// conditions and colours, and the readers of lines, polygons and points.
#include "sld_fixture.h"

#include "docrel/sld_support.h"
#include "general/xml_document.h"
#include "general/xml_query.h"
#include "messages/general.h"

using namespace kxsld;

namespace
{
// Wraps the rules in a complete document with one layer, one user style and one feature type
// style. abans goes between the XML declaration and the root, the place where a DOCTYPE is
// allowed. The texts are pasted without escaping, so callers can pass markup and entity
// references, and have to keep them well formed themselves.
std::string Sld(const std::string &regles, const std::string &capa = "capa", const std::string &abans = "")
{
    return "<?xml version=\"1.0\"?>\n" + abans +
           "<StyledLayerDescriptor xmlns=\"http://www.opengis.net/sld\" "
           "xmlns:ogc=\"http://www.opengis.net/ogc\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><NamedLayer><Name>" +
           capa + "</Name><UserStyle><FeatureTypeStyle>" + regles +
           "</FeatureTypeStyle></UserStyle></NamedLayer></StyledLayerDescriptor>";
}
// The ogc prefix is declared on the root that Sld writes, so this fragment has to end up inside
// such a document.
std::string Eq(const std::string &p, const std::string &l)
{
    return "<ogc:PropertyIsEqualTo><ogc:PropertyName>" + p + "</ogc:PropertyName><ogc:Literal>" + l +
           "</ogc:Literal></ogc:PropertyIsEqualTo>";
}
std::string And(const std::string &a, const std::string &b)
{
    return "<ogc:And>" + a + b + "</ogc:And>";
}
std::string Filtre(const std::string &x)
{
    return "<ogc:Filter>" + x + "</ogc:Filter>";
}
// Parameters keep the order in which callers join them, and the polygon cases depend on which one
// comes first.
std::string Css(const std::string &nom, const std::string &valor)
{
    return "<CssParameter name=\"" + nom + "\">" + valor + "</CssParameter>";
}
std::string Regla(const std::string &x)
{
    return "<Rule>" + x + "</Rule>";
}
std::string Linia(const std::string &parametres)
{
    return "<LineSymbolizer><Stroke>" + parametres + "</Stroke></LineSymbolizer>";
}
// An empty farcit or trac leaves out the whole Fill or Stroke element. The two arguments differ in
// kind: farcit is a bare colour, trac is ready CssParameter markup.
std::string Poligon(const std::string &farcit, const std::string &trac)
{
    return "<PolygonSymbolizer>" + (farcit.empty() ? "" : "<Fill>" + Css("fill", farcit) + "</Fill>") +
           (trac.empty() ? "" : "<Stroke>" + trac + "</Stroke>") + "</PolygonSymbolizer>";
}
// An empty mida leaves out the Size element; the cases with two conditions use this so that a size
// can come only from a literal of the filter.
std::string Grafic(const std::string &href, const std::string &mida)
{
    return "<PointSymbolizer><Graphic><ExternalGraphic><OnlineResource xlink:href=\"" + href +
           "\"/></ExternalGraphic>" + (mida.empty() ? "" : "<Size>" + mida + "</Size>") +
           "</Graphic></PointSymbolizer>";
}
// A mark without an external graphic: rules built with this one lead to radius keys alone, those
// built with Grafic to symbol keys.
std::string Marca(const std::string &mida)
{
    return "<PointSymbolizer><Graphic><Mark/><Size>" + mida + "</Size></Graphic></PointSymbolizer>";
}

typedef std::vector<std::string> CLAUS;

const CLAUS kVersio = {"Simb_Vers=5", "Simb_SubVers=1"};
// The tests compare whole vectors, so the order of the joined lists is part of what they check,
// just as much as the keys.
CLAUS Junta(std::initializer_list<CLAUS> parts)
{
    CLAUS r;
    for (const CLAUS &p : parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}
// p is the prefix of the block: Color_ for lines and polygon fills, ColorVores_ for polygon
// borders. paleta is the file name of the class table, and camp the field whose values select a
// class.
CLAUS ClassesColor(const std::string &p, const std::string &paleta, const std::string &camp)
{
    return {p + "TractamentVariable=Categoric",
            p + "QueFerQuanForaDeRangONoATaulaSMB=3",
            p + "AvisarForaDeRangONoATaulaSMB=0",
            p + "IgnoraRegistreoCampColorBuits=2",
            p + "Paleta=" + paleta,
            p + "CampTextOQueIndexaColor=" + camp};
}
// The block expected when the width is taken from a field. Only camp varies: the bounds 1 and 5
// stay the same whether the rules have a stroke width of 3 or of 2.
CLAUS ClassesGruix(const std::string &camp)
{
    return {"GruixConstant_L=0",
            "UnitatsGruix_L=0",
            "Gruixos_TractamentVariable=QuantitatiuContinu",
            "Gruixos_QueFerQuanForaDeRangONoATaulaSMB=0",
            "Gruixos_AvisarForaDeRangONoATaulaSMB=0",
            "Gruixos_IgnoraRegistreoCampColorBuits=2",
            "Gruixos_CampTextOQueIndexaColor=" + camp,
            "Gruixos_EscalatColor=AssigDirecta",
            "Gruixos_ValorColor_0=1",
            "Gruixos_ValorColor_n_1=5"};
}
// Expected straight after the version keys in polygon output. When the rules have neither fills
// nor strokes, both this list and the version keys are absent.
const CLAUS kPoligon = {"UnificVisCons=1", "visualitzable=1", "consultable=1",
                        "copiable=1",      "connectable=1",   "TipusLinia=1"};

// ImportaText runs a whole import from text to keys, and Classes reads back the style table that
// it produced. The layer keeps the name "capa", so a second import in the same test finds the
// tables of the first unless the test removes them.
class CasosSLD : public SldTest
{
  protected:
    // Imports `text` into a layer "capa" of the kind given; the [COLOR_TEXT] lines.
    CLAUS ImportaText(const char *extensio, const std::string &text, int *resultat = nullptr)
    {
        // The second and third characters tell the kinds apart: .arc gives A, .pol gives P, and
        // .pnt falls through to T.
        char lletra = extensio[1] == 'a' ? 'A' : (extensio[1] == 'p' && extensio[2] == 'o' ? 'P' : 'T');
        // The .rel is prepared before the import under the same name and letter that are read back
        // below.
        PreparaREL("capa", lletra);
        int r = Importa(extensio, "capa", EscriuSLD("estil.sld", text));
        if (resultat) *resultat = r;
        return ClausColorText(std::string("capa") + lletra + ".rel");
    }

    // Puts a table on one line, with commas between fields and blanks between records: the records
    // (a, 255, 0, 0) and (b, 0, 0, 255) give "a,255,0,0 b,0,0,255". A table without records gives
    // an empty text.
    std::string Classes(const std::string &taula)
    {
        std::string r;
        for (const auto &reg : RegistresDbfdump(taula))
        {
            for (const std::string &l : reg)
            {
                // The dump writes a field as its name, a colon and the value. Cutting at the first
                // colon keeps later ones that belong to the value.
                std::string v = l.substr(l.find(':') + 1);
                size_t a = v.find_first_not_of(' ');
                r += (a == std::string::npos ? "" : v.substr(a)) + ",";
            }
            // The comma after the last field becomes the separator between records; the one left
            // over after the final record is removed below the loop.
            r.back() = ' ';
        }
        if (!r.empty()) r.pop_back();
        return r;
    }
};

// A failure returns 1, shows one message with the path of the style file and leaves the .rel as it
// was. A document without a layer of the right name is no failure: it returns 0 in silence. CAPA
// matches the layer capa, since that case reaches the complaint about contents instead of the
// silent exit.
TEST_F(CasosSLD, EntryFailuresAreReportedWithTheStyleFilePath)
{
    struct CAS
    {
        const char *nom;
        const char *text; // null: no file
        int resultat;
        uint16_t missatge; // 0: no message
    };
    const CAS casos[] = {
        {"missing file", nullptr, 1, msg_general::No_puc_obrir_s},
        {"not well formed", "<StyledLayerDescriptor><NamedLayer>", 1, msg_general::No_puc_obrir_s},
        {"root without children", "<StyledLayerDescriptor/>", 1,
         msg_general::Contingut_inesperat_document_XML_s},
        {"matching layer without rules",
         "<StyledLayerDescriptor><NamedLayer><Name>CAPA</Name></NamedLayer></StyledLayerDescriptor>", 1,
         msg_general::Contingut_inesperat_document_XML_s},
        {"no matching layer",
         "<StyledLayerDescriptor><NamedLayer><Name>altra</Name><UserStyle><FeatureTypeStyle><Rule/>"
         "</FeatureTypeStyle></UserStyle></NamedLayer></StyledLayerDescriptor>",
         0, 0},
    };
    for (const CAS &c : casos)
    {
        // Boxes would otherwise add up over the cases, and each case expects one message or none.
        KxGravadoraBuida();
        PreparaREL("capa", 'A');
        // The whole text is kept for comparison, so even keys written in another order or with
        // other line ends would be noticed.
        std::string antic = Llegeix("capaA.rel");
        // A null text gives a path at which nothing has been written.
        std::string sld = c.text ? EscriuSLD("c.sld", c.text) : Nom("no_hi_es.sld");
        EXPECT_EQ(c.resultat, Importa(".arc", "capa", sld)) << c.nom;
        if (c.missatge)
            EXPECT_EQ((CLAUS{FormataMissatge(c.missatge, sld.c_str())}), Caixes()) << c.nom;
        else
            EXPECT_TRUE(Caixes().empty()) << c.nom;
        EXPECT_EQ(antic, Llegeix("capaA.rel")) << c.nom;
        // The first case writes no document; fs::remove then just returns false, so no check is
        // needed.
        fs::remove(dir / "c.sld");
    }
}

TEST_F(CasosSLD, AnExternalEntityIsNotLoaded)
{
    Escriu("secret.txt", "SECRET-VALUE");
    // The entity names the file just written by a file URL, and the literal of the filter is
    // "a&ext;". Had the parser loaded the entity, the file's text would be part of that literal
    // and could pass into the class table.
    std::string doctype = "<!DOCTYPE StyledLayerDescriptor [<!ENTITY ext SYSTEM \"" +
                          ("file://" + (dir / "secret.txt").string()) + "\">]>\n";
    // -1 is a value that the other tests never expect from the import, so the 0 checked below must
    // have been stored by ImportaText.
    int r = -1;
    CLAUS claus = ImportaText(
        ".arc", Sld(Regla(Filtre(Eq("TIPUS", "a&ext;")) + Linia(Css("stroke", "red"))), "capa", doctype), &r);
    EXPECT_EQ(0, r);
    // Both outputs are searched: the keys in the .rel and, below, the records of the table that
    // takes the literals.
    EXPECT_EQ(std::string::npos, Llegeix("capaA.rel").find("SECRET"));
    EXPECT_EQ(std::string::npos, Llegeix("capa_DC.dbf").find("SECRET"));
}

// n counts the equalities at any depth, while no more than three are stored: four of them under Or
// give n = 4 and the literals 1, 2 and 3. PropertyIsNotEqualTo does not count as an equality and
// gives 0.
TEST_F(CasosSLD, ConditionsAreFoundAtEveryDepthAndCountedBeyondThree)
{
    struct CAS
    {
        std::string filtre;
        int n;
        CLAUS literals;
    };
    const CAS casos[] = {
        {And(Eq("A", "a"), Eq("B", "3")), 2, {"a", "3"}},
        {"<ogc:PropertyIsNotEqualTo><ogc:PropertyName>A</ogc:PropertyName><ogc:Literal>a</ogc:Literal>"
         "</ogc:PropertyIsNotEqualTo>",
         0,
         {}},
        {"<ogc:Or>" + Eq("A", "1") + Eq("B", "2") + Eq("C", "3") + Eq("D", "4") + "</ogc:Or>",
         4,
         {"1", "2", "3"}},
        // Level by level: the filter's own equality before those of the conjunction.
        {"<ogc:Not>" + And(Eq("B", "b"), Eq("C", "c")) + "</ogc:Not>", 2, {"b", "c"}},
    };
    for (const CAS &c : casos)
    {
        std::string text = Sld(Regla(Filtre(c.filtre)));
        DOCUMENT_XML doc;
        // A null path together with a text makes the document come from memory; the result 0 means
        // that it could be read.
        ASSERT_EQ(0, ObreDocumentXML(&doc, nullptr, text.c_str(), nullptr, 0));
        std::vector<xmlNodePtr> regles =
            NodesSLD(doc.element_arrel, "NamedLayer/UserStyle/FeatureTypeStyle/Rule");
        // ASSERT and not EXPECT, because the next step takes regles[0] without looking at the
        // size.
        ASSERT_EQ(1u, regles.size());
        CONDICIONS_FILTRE_SLD f;
        RecullCondicionsFiltreSLD(regles[0], &f);
        EXPECT_EQ(c.n, f.n) << c.filtre;
        CLAUS literals;
        // Guardades() is the bound for reading the stored conditions. n can be larger, as in the
        // case with four equalities, and would lead past the last one held.
        for (int k = 0; k < f.Guardades(); k++)
            literals.push_back(f.literals[k]);
        EXPECT_EQ(c.literals, literals) << c.filtre;
        AlliberaCondicionsFiltreSLD(&f);
        TancaDocumentXML(&doc);
    }
    // A condition at the second level is found after one at the first.
    std::string text = Sld(Regla(Filtre(Eq("A", "a") + And(Eq("B", "b"), Eq("C", "c")))));
    DOCUMENT_XML doc;
    ASSERT_EQ(0, ObreDocumentXML(&doc, nullptr, text.c_str(), nullptr, 0));
    // Two filter children at the first level: the equality and the conjunction.
    CONDICIONS_FILTRE_SLD f;
    RecullCondicionsFiltreSLD(NodesSLD(doc.element_arrel, "NamedLayer/UserStyle/FeatureTypeStyle/Rule")[0],
                              &f);
    // The equality of the first level adds one and the conjunction two. The outer level is read
    // first, so a takes position 0 and b position 1.
    EXPECT_EQ(3, f.n);
    EXPECT_STREQ("a", f.literals[0]);
    EXPECT_STREQ("b", f.literals[1]);
    AlliberaCondicionsFiltreSLD(&f);
    TancaDocumentXML(&doc);
}

// Names match without regard to case, and a hexadecimal colour starts with #: in #cccccc each pair
// is 12 * 16 + 12 = 204. The rgb() notation, an empty text and words that are not CSS names are
// refused.
TEST_F(CasosSLD, ColourTextsAreCssNamesOrHexTriplets)
{
    struct CAS
    {
        const char *text;
        bool color;
        int16_t r, g, b;
    };
    const CAS casos[] = {
        {"red", true, 255, 0, 0},  {"RED", true, 255, 0, 0},         {"#FF0000", true, 255, 0, 0},
        {"navy", true, 0, 0, 128}, {"#cccccc", true, 204, 204, 204}, {"rgb(255,0,0)", false, 0, 0, 0},
        {"", false, 0, 0, 0},      {"vermell", false, 0, 0, 0}};
    for (const CAS &c : casos)
    {
        // No accepted colour has a component of -1, so one that was not written would show in the
        // formatted text.
        int16_t rgb[3] = {-1, -1, -1};
        EXPECT_EQ(c.color, LlegeixColorSLD(c.text, rgb)) << c.text;
        // Components are compared just for accepted texts; nothing here fixes what rgb holds after
        // a refusal.
        if (c.color)
        {
            // One comparison covers all three components and also the text form with parentheses
            // that the .rel uses, for example (0,0,128) for navy.
            EXPECT_EQ("(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")",
                      FormataColorParentesisSLD(rgb))
                << c.text;
        }
    }
}

// Literals are compared with the stroke width to tell the two fields apart. In the first case
// WIDTH = 3 equals the stroke width 3, so WIDTH supplies the widths, and TYPE, with the literal a,
// supplies the classes. Colours by class go to capa_DC.dbf; constant colours are written straight
// into the .rel.
TEST_F(CasosSLD, LineReaderFindsClassAndWidthProperties)
{
    struct CAS
    {
        const char *nom;
        std::string regles;
        CLAUS claus;
        // An empty text means that the table must not exist at all, not that it exists without
        // records.
        std::string classes; // records of capa_DC.dbf
    };
    // In the second case the only literal, 2, is the stroke width, so no class field is left and
    // blue stays constant. In the third the first rule has no filter, so navy and 2.50, written as
    // 2.5, replace red and 1. In the fourth TYPE and CLASS both hold 1 and cannot be told apart;
    // the second rule settles on CLASS, and the first still supplies the record for 1.
    const CAS casos[] = {
        {"conjunction: width and class",
         Regla(Filtre(And(Eq("TYPE", "a"), Eq("WIDTH", "3"))) +
               Linia(Css("stroke", "red") + Css("stroke-width", "3"))),
         Junta({kVersio,
                {"ColorConstant_L=0"},
                ClassesColor("Color_", "capa_DC.dbf", "TYPE"),
                ClassesGruix("WIDTH")}),
         "a,255,0,0"},
        {"literal equal to the width: no class",
         Regla(Filtre(Eq("W", "2")) + Linia(Css("stroke", "blue") + Css("stroke-width", "2"))),
         Junta({kVersio, {"ColorConstant_L=1", "ColorLinia=(0,0,255)"}, ClassesGruix("W")}), ""},
        {"first rule without filter: constants, the last wins",
         Regla(Linia(Css("stroke", "red") + Css("stroke-width", "1"))) +
             Regla(Filtre(Eq("TYPE", "a")) + Linia(Css("stroke", "navy") + Css("stroke-width", "2.50"))),
         Junta({kVersio,
                {"ColorConstant_L=1", "ColorLinia=(0,0,128)", "GruixConstant_L=1", "GruixLinia=2.5",
                 "UnitatsGruix_L=0"}}),
         ""},
        {"equal literals keep a rule out of the search",
         Regla(Filtre(And(Eq("TYPE", "1"), Eq("CLASS", "1"))) + Linia(Css("stroke", "red"))) +
             Regla(Filtre(Eq("CLASS", "b")) + Linia(Css("stroke", "blue"))),
         Junta({kVersio, {"ColorConstant_L=0"}, ClassesColor("Color_", "capa_DC.dbf", "CLASS")}),
         "1,255,0,0 b,0,0,255"},
    };
    for (const CAS &c : casos)
    {
        // A table left by the previous case would spoil the check that this one writes none.
        fs::remove(dir / "capa_DC.dbf");
        KxGravadoraBuida();
        EXPECT_EQ(c.claus, ImportaText(".arc", Sld(c.regles))) << c.nom;
        EXPECT_TRUE(Caixes().empty()) << c.nom;
        if (!c.classes.empty())
            EXPECT_EQ(c.classes, Classes("capa_DC.dbf")) << c.nom;
        else
            EXPECT_FALSE(fs::exists(dir / "capa_DC.dbf")) << c.nom;
    }
}

// A field is chosen when its literal changes between neighbouring rules together with the colour,
// and when it is the only one to do so. If TYPE and CLASS change at once no field is chosen, and
// the fill is then switched off with PintarInteriorPOL=0. A value that is equal in all the rules
// becomes a constant.
TEST_F(CasosSLD, PolygonReaderComparesEachRuleWithThePreviousOne)
{
    // A black border with the colour named before the width; the order matters for border classes.
    const std::string negre = Css("stroke", "black") + Css("stroke-width", "1");
    struct CAS
    {
        const char *nom;
        std::string regles;
        CLAUS claus;
        // An empty text stands for a table that exists without records, so it cannot also mean
        // that there is no table.
        std::string di, dv; // records; "-" when the table is not written
    };
    // From b to c the fill goes from blue back to red, so c gets its own record although a has the
    // same colour. Widths are compared as texts: 2 and 2.0 count as different, and no width keys
    // are written. With stroke-width in first place the border keys still name capa_DV.dbf, but
    // that table has no records. Strokes with a colour alone fill the table and give no width
    // keys.
    const CAS casos[] = {
        {"fills change with TYPE",
         Regla(Filtre(Eq("TYPE", "a")) + Poligon("red", "")) +
             Regla(Filtre(Eq("TYPE", "b")) + Poligon("blue", "")) +
             Regla(Filtre(Eq("TYPE", "c")) + Poligon("red", "")),
         Junta({kVersio,
                kPoligon,
                {"PintarInteriorPOL=1", "ColorConstant_P=0"},
                ClassesColor("Color_", "capa_DI.dbf", "TYPE"),
                {"PintarVoraPOL=0"}}),
         "a,255,0,0 b,0,0,255 c,255,0,0", "-"},
        {"two properties change together: none is chosen",
         Regla(Filtre(And(Eq("TYPE", "a"), Eq("CLASS", "x"))) + Poligon("red", "")) +
             Regla(Filtre(And(Eq("TYPE", "b"), Eq("CLASS", "y"))) + Poligon("blue", "")),
         Junta({kVersio, kPoligon, {"PintarInteriorPOL=0", "PintarVoraPOL=0"}}), "-", "-"},
        {"constants",
         Regla(Filtre(Eq("TYPE", "a")) + Poligon("#CCCCCC", negre)) +
             Regla(Filtre(Eq("TYPE", "b")) + Poligon("#CCCCCC", negre)),
         Junta(
             {kVersio,
              kPoligon,
              {"PintarInteriorPOL=1", "ColorConstant_P=1", "ColorPoligon=(204,204,204)", "ColorConstant_L=1",
               "ColorLinia=(0,0,0)", "GruixConstant_L=1", "GruixLinia=1", "UnitatsGruix_L=0"}}),
         "-", "-"},
        {"widths 2 and 2.0 differ as texts",
         Regla(Filtre(Eq("TYPE", "a")) + Poligon("", Css("stroke", "black") + Css("stroke-width", "2"))) +
             Regla(Filtre(Eq("TYPE", "b")) +
                   Poligon("", Css("stroke", "black") + Css("stroke-width", "2.0"))),
         Junta({kVersio, kPoligon, {"PintarInteriorPOL=0", "ColorConstant_L=1", "ColorLinia=(0,0,0)"}}), "-",
         "-"},
        {"border classes need the stroke named first",
         Regla(Filtre(Eq("T", "a")) + Poligon("", Css("stroke-width", "1") + Css("stroke", "red"))) +
             Regla(Filtre(Eq("T", "b")) + Poligon("", Css("stroke-width", "1") + Css("stroke", "blue"))),
         Junta({kVersio,
                kPoligon,
                {"PintarInteriorPOL=0", "ColorConstant_L=0"},
                ClassesColor("ColorVores_", "capa_DV.dbf", "T"),
                {"GruixConstant_L=1", "GruixLinia=1", "UnitatsGruix_L=0"}}),
         "-", ""},
        {"border classes from single-parameter strokes",
         Regla(Filtre(Eq("T", "a")) + Poligon("", Css("stroke", "red"))) +
             Regla(Filtre(Eq("T", "b")) + Poligon("", Css("stroke", "blue"))),
         Junta({kVersio,
                kPoligon,
                {"PintarInteriorPOL=0", "ColorConstant_L=0"},
                ClassesColor("ColorVores_", "capa_DV.dbf", "T")}),
         "-", "a,255,0,0 b,0,0,255"},
        {"neither fills nor strokes",
         Regla(Filtre(Eq("T", "a"))),
         {"PintarInteriorPOL=0", "PintarVoraPOL=0"},
         "-",
         "-"},
    };
    for (const CAS &c : casos)
    {
        // Both tables are removed before each case, so whatever exists afterwards was written by
        // this import.
        fs::remove(dir / "capa_DI.dbf");
        fs::remove(dir / "capa_DV.dbf");
        KxGravadoraBuida();
        EXPECT_EQ(c.claus, ImportaText(".pol", Sld(c.regles))) << c.nom;
        EXPECT_TRUE(Caixes().empty()) << c.nom;
        // Pairs each table with its expected records, so fills and borders go through the same
        // checks.
        const std::pair<std::string, std::string> taules[] = {{"capa_DI.dbf", c.di}, {"capa_DV.dbf", c.dv}};
        for (const auto &t : taules)
        {
            if (t.second == "-")
                EXPECT_FALSE(fs::exists(dir / t.first)) << c.nom << " " << t.first;
            else
            {
                // When no records are expected, this check is what shows that the empty table was
                // really written.
                EXPECT_TRUE(fs::exists(dir / t.first)) << c.nom << " " << t.first;
                EXPECT_EQ(t.second, Classes(t.first)) << c.nom << " " << t.first;
            }
        }
    }
}

// Marks lead to circles and external graphics to symbols. With graphics, the number of conditions
// in the filter decides whether the size comes from a literal or from the Size element.
TEST_F(CasosSLD, PointReaderCirclesAndSymbols)
{
    // The order of the fields matters: positions count from zero, so CLASSE is 1 and TYPE is 2 in
    // the keys expected below.
    CreaTaulaCapa("capaT.dbf", {"ID_GRAFIC", "CLASSE", "TYPE"});
    // Ends in one backslash. The expected path of the symbol table adds the file name directly,
    // while those of the symbol files add another backslash and so have two in a row.
    const std::string carpeta = W(dir) + "\\";
    struct CAS
    {
        const char *nom;
        std::string regles;
        CLAUS claus;
    };
    // Circles: the sizes 4, 8 and 6 give the range 4 to 8; type matches TYPE, and the 100 of
    // ALTRE, which the table lacks, stays out. Two conditions: the literal equal to the reference,
    // a.png, names the symbol and the numeric one gives the size, where 9,5 is read as 9.5. If
    // both are texts the range keys are missing. One condition: the sizes 4 and 10 come from Size,
    // and the field is written as position 1, not by name.
    const CAS casos[] = {
        {"one mark and one size", Regla(Marca("6")), {"RadiPnt=6"}},
        {"one mark, two sizes",
         Regla("<PointSymbolizer><Graphic><Mark/><Size>6</Size><Size>7</Size></Graphic></PointSymbolizer>"),
         {}},
        {"circles by attribute",
         Regla(Filtre(Eq("ALTRE", "x")) + Marca("100")) + Regla(Filtre(Eq("TYPE", "a")) + Marca("4")) +
             Regla(Filtre(Eq("type", "b")) + Marca("8")) + Regla(Filtre(Eq("TYPE", "c")) + Marca("6")),
         {"RadiConstant=0", "CampQueIndexaRadi=2", "RadiMin=4.000000", "RadiMax=8.000000"}},
        {"two conditions: a text and a number",
         Regla(Filtre(And(Eq("TYPE", "a.png"), Eq("CLASSE", "5"))) + Grafic("a.png", "")) +
             Regla(Filtre(And(Eq("TYPE", "b.png"), Eq("CLASSE", "9,5"))) + Grafic("b.png", "")),
         {"NomSimbolConstant=0", "TipusSimbols_CampQueIndexaNomSimbol=NOM_SIMBOL",
          "TaulaSimbols=" + carpeta + "capa_s.dbf", "EvitaSolapSimbols=1", "UnitatsCostatSimbol=0",
          "PosicioSimbol=C", "MidaSimbolConstant=0", "MidaSimbols_CampQueIndexaMidaSimbol=CLASSE",
          "RadiMinSimbol=5.000000", "RadiMaxSimbol=9.500000", "MidaSimbolImpr=WYSIWYG"}},
        {"two conditions without a number: no range keys",
         Regla(Filtre(And(Eq("TYPE", "a.png"), Eq("NOM", "a.png"))) + Grafic("a.png", "")) +
             Regla(Filtre(And(Eq("TYPE", "b.png"), Eq("NOM", "b.png"))) + Grafic("b.png", "")),
         {"NomSimbolConstant=0", "TipusSimbols_CampQueIndexaNomSimbol=NOM_SIMBOL",
          "TaulaSimbols=" + carpeta + "capa_s.dbf", "EvitaSolapSimbols=1", "UnitatsCostatSimbol=0",
          "PosicioSimbol=C", "MidaSimbolConstant=0", "MidaSimbolImpr=WYSIWYG"}},
        {"attribute mode",
         Regla(Filtre(Eq("CLASSE", "1")) + Grafic("a.png", "4")) +
             Regla(Filtre(Eq("CLASSE", "2")) + Grafic("b.png", "10")),
         {"RadiConstant=0", "CampQueIndexaRadi=1", "RadiMin=4.000000", "RadiMax=10.000000",
          "NomSimbolConstant=1", "FitxerSimbol=" + carpeta + "\\a.png", "UnitatsCostatSimbol=0",
          "PosicioSimbol=C", "MidaSimbolConstant=0", "MidaSimbols_CampQueIndexaMidaSimbol=1",
          "RadiMinSimbol=4.000000", "RadiMaxSimbol=10.000000", "MidaSimbolImpr=WYSIWYG"}},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(c.claus, ImportaText(".pnt", Sld(c.regles))) << c.nom;
        EXPECT_TRUE(Caixes().empty()) << c.nom << ::testing::PrintToString(Caixes());
    }
    // Two-condition records: one per symbol name, the description without the extension.
    ImportaText(".pnt", Sld(casos[3].regles));
    // casos[3] is the case with a text and a number, imported again because other cases ran after
    // it. A case inserted before it would shift this index.
    auto simbols = RegistresDbfdump("capa_s.dbf");
    ASSERT_EQ(2u, simbols.size());
    EXPECT_EQ((CLAUS{"NOM_SIMBOL: a.png", "DESCRIPCIO: a", "FI_SIMBOL: " + carpeta + "\\a.png"}), simbols[0]);
}

// A single graphic needs no filter and no field, so both the symbol and its size become constants.
TEST_F(CasosSLD, OneExternalGraphicTakesTheFirstRuleWithReferenceAndSize)
{
    CreaTaulaCapa("capaT.dbf", {"ID_GRAFIC"});
    const std::string carpeta = W(dir) + "\\";
    CLAUS claus =
        ImportaText(".pnt", Sld(Regla("<PointSymbolizer><Graphic><ExternalGraphic><OnlineResource "
                                      "xlink:href=\"simbols/church.png\"/></ExternalGraphic><Size>12</Size>"
                                      "</Graphic></PointSymbolizer>")));
    // The slash inside the reference stays as written; only the join with the folder uses
    // backslashes.
    EXPECT_EQ((CLAUS{"NomSimbolConstant=1", "FitxerSimbol=" + carpeta + "\\simbols/church.png",
                     "UnitatsCostatSimbol=0", "PosicioSimbol=C", "MidaSimbolConstant=1", "MidaSimbol=12",
                     "MidaSimbolImpr=WYSIWYG"}),
              claus);
}

// What counts is where the reference leads: a/../church.png goes down one folder and back up and
// stays inside, a/../../church.png ends one folder above. Absolute paths, server paths, URLs and
// the empty text are refused, and so is a drive letter without any slash, as in c:x.png. The
// accepted files do not exist here, so acceptance rests on the text alone.
TEST_F(CasosSLD, SymbolReferencesMustStayInsideTheStyleFolder)
{
    struct CAS
    {
        const char *referencia;
        bool acceptada;
    };
    const CAS casos[] = {{"church.png", true},
                         {"sub/./church.png", true},
                         {"a/../church.png", true},
                         {"../church.png", false},
                         {"a/../../church.png", false},
                         {"/etc/passwd", false},
                         {"\\\\server\\share\\x.png", false},
                         {"C:\\sld\\x.png", false},
                         {"c:x.png", false},
                         {"http://127.0.0.1/x.png", false},
                         {"file:///etc/passwd", false},
                         {"", false}};
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(c.acceptada, ReferenciaSimbolAcceptadaSLD(c.referencia)) << c.referencia;
        // The function itself shows the message, one for each refusal; an accepted reference
        // passes in silence.
        EXPECT_EQ(c.acceptada ? 0u : 1u, Caixes().size()) << c.referencia;
    }
    // End to end: the hostile reference of the only graphic writes no symbol keys.
    CreaTaulaCapa("capaT.dbf", {"ID_GRAFIC"});
    KxGravadoraBuida();
    CLAUS claus = ImportaText(".pnt", Sld(Regla(Grafic("../../etc/passwd", "12"))));
    // The size 12 is readable, but without an accepted reference no size key is written either.
    EXPECT_TRUE(claus.empty());
    EXPECT_EQ(
        (CLAUS{FormataMissatge(msg_general::Referencia_simbol_s_fora_carpeta_estil, "../../etc/passwd")}),
        Caixes());
}

// Font_Smb packs the font into one text: /N and the family, /H and the size, where 10.0 becomes
// 10, /B900 for bold in either case, /I for italic, and /C with the colour #FF0000 as 255,0,0.
TEST_F(CasosSLD, LabelsOfOneTextSymbolizer)
{
    std::string text = "<TextSymbolizer><Label><ogc:PropertyName>NOM</ogc:PropertyName></Label><Font>" +
                       Css("font-family", "Arial") + Css("font-size", "10.0") + Css("font-weight", "BOLD") +
                       Css("font-style", "italic") + "</Font><Fill>" + Css("fill", "#FF0000") +
                       "</Fill></TextSymbolizer>";
    // Without a filter the rule gives no label key.
    EXPECT_TRUE(ImportaText(".pnt", Sld(Regla(text))).empty());
    // The filter is the only difference from the import above. Its field TIPUS appears in no key,
    // because a single symbolizer gives a constant font; NOM comes from the Label.
    EXPECT_EQ((CLAUS{"Simb_Vers=5", "Simb_SubVers=1", "Font_Const=1", "Font_UsarTipusFonts=1",
                     "Font_Smb=/NArial/H10/B900/I/C255,0,0", "Font_CampText=NOM"}),
              ImportaText(".pnt", Sld(Regla(Filtre(Eq("TIPUS", "a")) + text))));
}

// The import returns 0 although the table could not be created, so the message is the only sign of
// the failure. It names the full path of the table, and the missing folder is not created on the
// way.
TEST_F(CasosSLD, AStyleTableThatCannotBeCreatedStopsTheReader)
{
    // c takes plain character pointers into sld, cami and shp, so all three are named variables
    // that live until the import has returned.
    std::string sld = EscriuSLD("estil.sld", Sld(Regla(Filtre(Eq("T", "a")) + Linia(Css("stroke", "red")))));
    // The layer's path names a folder that does not exist: its ".rel" lies elsewhere.
    std::string cami = Nom("no_hi_es/capa"), shp = Nom("capa");
    CONVERSIO_SHP c{".arc", shp.c_str(), cami.c_str(), sld.c_str()};
    EXPECT_EQ(0, ImportaEstilSLD(&c));
    EXPECT_EQ((CLAUS{FormataMissatge(msg_general::No_puc_crear_s, (cami + "_DC.dbf").c_str())}), Caixes());
    EXPECT_FALSE(fs::exists(dir / "no_hi_es"));
}

TEST_F(CasosSLD, ClassValuesAreStoredInTheCharacterSetOfTables)
{
    // The document is Latin-1; the program's text is Windows-1252 and the tables code page 850.
    std::string text = Sld(Regla(Filtre(Eq("T", "pl\xE0")) + Linia(Css("stroke", "red"))) +
                           Regla(Filtre(Eq("T", "PL\xC0")) + Linia(Css("stroke", "blue"))));
    // Puts the encoding into the XML declaration, before the first "?>". Without it XML assumes
    // UTF-8, where the byte E0 followed by "<" is invalid and the document would not parse.
    text.replace(text.find("?>"), 0, " encoding=\"ISO-8859-1\"");
    ImportaText(".arc", text);
    std::string taula = Llegeix("capa_DC.dbf");
    // The same letter has two codes: E0 in the document and 85 in the table. Finding the latter
    // shows that the value was converted and not copied byte for byte.
    EXPECT_NE(std::string::npos, taula.find("pl\x85")) << taula;
    // The upper-case twin is the same class.
    EXPECT_EQ(std::string::npos, taula.find("PL\xB7")) << taula;
    // The two literals differ only in the case of their letters, accented one included, so the
    // second rule adds no record.
    EXPECT_EQ(1u, RegistresDbfdump("capa_DC.dbf").size());
}

TEST_F(CasosSLD, AnEarlierStyleTableIsReplacedWhole)
{
    // Far longer than a table with one record, and not a valid table either, so any remainder of
    // it would show.
    Escriu("capa_DC.dbf", std::string(4000, 'x'));
    ImportaText(".arc", Sld(Regla(Filtre(Eq("T", "a")) + Linia(Css("stroke", "red")))));
    EXPECT_EQ("a,255,0,0", Classes("capa_DC.dbf"));
    // Reading the records alone could miss old bytes after the end of the new table; the size
    // shows that they are gone.
    EXPECT_LT(fs::file_size(dir / "capa_DC.dbf"), 4000u);
}
} // namespace
