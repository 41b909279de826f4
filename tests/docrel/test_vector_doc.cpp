/*
 * Checks how the documentation of a vector layer, a text file of "key : value" lines, is read into
 * a DOC_VECTOR, edited, copied and written back. Most cases write such a text in the test folder,
 * read it by the name of the data file, check the fields, then write the record under another name
 * and compare or reread the result. Refused input is checked through the returned value and the
 * message boxes the fixture records, which accumulate until KxGravadoraBuida empties them. The
 * last test works on a bare comment string and on process registration state that outlives a
 * single call, so it resets that state at both ends.
 */
#include "doc_files_fixture.h"

#include "docrel/process_registration.h"
#include "docrel/vector_doc.h"

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace kxdoc;

namespace
{
// Lets unique_ptr give records back through AlliberaDocVector, since they are not made with new.
// The deleter is not run for a null pointer, so a failed read needs no special care.
struct Allibera
{
    void operator()(DOC_VECTOR *d) const { AlliberaDocVector(d); }
};
using DocV = std::unique_ptr<DOC_VECTOR, Allibera>;

// The keys shared by the arc, polygon, point and node files. It stops after the tolerance so that
// each test can append what its kind adds: the Ciclat list, the ARC source or just comment lines.
const char COS_TOPOLOGIC[] = "file title  : Roads\n"
                             "ref. system : UTM-31N-ETRS89\n"
                             "ref. units  : m\n"
                             "unit dist.  : 1.000000\n"
                             "min. X      : 400000\n"
                             "max. X      : 410000\n"
                             "min. Y      : 4600000\n"
                             "max. Y      : 4610000\n"
                             "pos'n error : unknown\n"
                             "resolution  : 1\n"
                             "tolerance   : 0.5\n";

class VectorDoc : public DocTest
{
  protected:
    // A null tipus leaves the kind to be found from the path. The pointer comes back empty when
    // the read fails, which is what the tests check with EXPECT_FALSE.
    DocV Llegeix(const std::string &cami, const char *tipus = nullptr)
    {
        return DocV(LlegeixDocVector(Nom(cami).c_str(), tipus, 0));
    }
};

TEST_F(VectorDoc, KindFromPathOrExtension)
{
    // Both files share the base name, so the object type tells which one was opened: the .dva has
    // no such key and gives "arc", while the .dvc states "line".
    Escriu("roads.dva", std::string(COS_TOPOLOGIC) + "Nr Ciclats  : 0\ncomment     : an arc file\n");
    Escriu("roads.dvc",
           "file title  : Ascii\nid type     : real\nfile type   : ascii\nobject type : line\n"
           "ref. system : plane\nref. units  : m\nunit dist.  : 1\nmin. X      : 0\nmax. X      : 1\n"
           "min. Y      : 0\nmax. Y      : 1\npos'n error : ?\nresolution  : ?\n");
    // The kind may come with or without its dot, as the data or the documentation extension, and
    // in either case. An empty kind falls back to the path's extension, and a name with neither
    // kind nor extension finds the ASCII file.
    struct
    {
        const char *cami, *tipus, *objecte;
    } casos[] = {{"roads.arc", nullptr, "arc"}, {"roads", ".arc", "arc"},   {"roads.dva", "dva", "arc"},
                 {"roads.ARC", "", "arc"},      {"roads", nullptr, "line"}, {"roads.vec", nullptr, "line"}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.cami);
        DocV d = Llegeix(c.cami, c.tipus);
        ASSERT_TRUE(d);
        EXPECT_STREQ(c.objecte, d->object_type);
    }
    EXPECT_TRUE(Caixes().empty());
    EXPECT_FALSE(Llegeix("roads.shp"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Extensio_incorrecta_no_obrir) + " -> shp (" + Nom("roads.shp") + ")",
              Caixes()[0]);
    // A dotted name without a known extension: the reader appends, the writer replaces.
    KxGravadoraBuida();
    DocV d = Llegeix("roads.dva", "arc");
    ASSERT_TRUE(d);
    ASSERT_EQ(0, EscriuDocVector(d.get(), Nom("net.v2").c_str(), "arc"));
    EXPECT_TRUE(fs::exists(dir / "net.dva"));
    // The record was written to net.dva, but the reader keeps the .v2 and so looks for another
    // file. A file that does not exist fails without a message box.
    EXPECT_FALSE(Llegeix("net.v2", "arc"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(VectorDoc, ArcFileWithItsPolygonFiles)
{
    Escriu("roads.dva", std::string(COS_TOPOLOGIC) +
                            "Nr Ciclats  : 2\nCiclat 1    : parcels\nCiclat 2    : ..\\old\\zones.pol\n"
                            "comment     : an arc file\n");
    DocV d = Llegeix("roads.arc");
    ASSERT_TRUE(d);
    ASSERT_EQ(2, d->Nr_Ciclats);
    // A listed name without an extension gets .pol in the record, and one that has it is kept. The
    // writer takes it off again, so "..\old\zones.pol" goes to the file as "..\old\zones".
    EXPECT_STREQ("parcels.pol", d->Ciclats[0]);
    EXPECT_STREQ("..\\old\\zones.pol", d->Ciclats[1]);
    // Neither the identifier type nor the file type is in the text; the reader sets them from the
    // kind of file.
    EXPECT_STREQ("long", d->id_type);
    EXPECT_EQ(1, d->file_type);
    EXPECT_STREQ("0.5", d->tolerance);
    ASSERT_EQ(0, EscriuDocVector(d.get(), Nom("copy.arc").c_str(), nullptr));
    EXPECT_TRUE(TotCRLF("copy.dva"));
    std::string t = LlegeixText("copy.dva");
    // Position 0 means the file starts with these lines. The extent is written from the parsed
    // number with nine decimals, so 400000 comes out as 400000.000000000.
    EXPECT_EQ(
        0u,
        t.find("file title  : Roads\nref. system : UTM-31N-ETRS89\nref. units  : m\nunit dist.  : 1.000000\n"
               "min. X      : 400000.000000000\n"));
    EXPECT_NE(std::string::npos, t.find("\ntolerance   : 0.5\nNr Ciclats  : 2\nCiclat 1    : parcels\n"
                                        "Ciclat 2    : ..\\old\\zones\ncomment     : an arc file\n"));
    DocV r = Llegeix("copy.arc");
    ASSERT_TRUE(r);
    EXPECT_EQ(2, r->Nr_Ciclats);
    EXPECT_STREQ("..\\old\\zones.pol", r->Ciclats[1]);

    // An older file without the list reads with none and its comment intact.
    Escriu("old.dva",
           std::string(COS_TOPOLOGIC) + "comment     : an old arc file\ncomment     : second line\n");
    DocV v = Llegeix("old.dva");
    ASSERT_TRUE(v);
    EXPECT_EQ(0, v->Nr_Ciclats);
    EXPECT_EQ(nullptr, v->Ciclats);
    EXPECT_STREQ("comment     : an old arc file\ncomment     : second line\n", v->comment);
    // Also with blank lines between its keys and an empty tolerance.
    std::string amb_blancs = COS_TOPOLOGIC;
    // The 17 characters of "tolerance   : 0.5" give way to a blank line and a key without a value.
    amb_blancs.replace(amb_blancs.find("tolerance   : 0.5"), 17, "\ntolerance   : ");
    amb_blancs.insert(amb_blancs.find("min. X"), "\n");
    Escriu("old2.dva", amb_blancs + "comment     : an old arc file\n");
    v = Llegeix("old2.dva");
    ASSERT_TRUE(v);
    EXPECT_STREQ("comment     : an old arc file\n", v->comment);
    EXPECT_TRUE(Caixes().empty());

    // The count promises two names and the file ends after the first, so the read fails where
    // "Ciclat 2" is due. The message carries the name asked for, bad.arc, not that of the .dva.
    Escriu("bad.dva", std::string(COS_TOPOLOGIC) + "Nr Ciclats  : 2\nCiclat 1    : parcels\n");
    EXPECT_FALSE(Llegeix("bad.arc"));
    ASSERT_EQ(1u, Caixes().size());
    // The end of the file where a key should stand is reported, and only reported.
    EXPECT_EQ(Msg(msg_general::Error_lectura_DOC_format) + " (" + Nom("bad.arc") + ")", Caixes()[0]);
}

TEST_F(VectorDoc, PolygonFileWithItsArcSource)
{
    // The blanks around the source name are dropped and .arc is added, giving "..\arcs\roads.arc"
    // in the record. The writer removes the extension again.
    Escriu("zones.dvp",
           std::string(COS_TOPOLOGIC) + "ARC source  :   ..\\arcs\\roads  \ncomment     : polygons\n");
    DocV d = Llegeix("zones.pol");
    ASSERT_TRUE(d);
    EXPECT_STREQ("polygon", d->object_type);
    EXPECT_STREQ("..\\arcs\\roads.arc", d->ARC_source);
    ASSERT_EQ(0, EscriuDocVector(d.get(), Nom("z2.pol").c_str(), nullptr));
    EXPECT_NE(std::string::npos,
              LlegeixText("z2.dvp").find("\nARC source  : ..\\arcs\\roads\ncomment     : polygons\n"));
    // An extension already there is recognised in capitals and kept as written. Without comment
    // lines the comment is an empty string, not a null pointer.
    Escriu("z3.dvp", std::string(COS_TOPOLOGIC) + "ARC source  : roads.ARC\n");
    d = Llegeix("z3.pol");
    ASSERT_TRUE(d);
    EXPECT_STREQ("roads.ARC", d->ARC_source);
    EXPECT_STREQ("", d->comment);
}

TEST_F(VectorDoc, ExtentsOfEmptyAndFlatLayers)
{
    // An empty layer carries an inverted extent, its minimum at 2.9e+301 and its maximum at
    // -2.9e+301. The reader must let this pair through although the maximum is below the minimum,
    // and must still do so after the record has been written and read again.
    std::string buit = COS_TOPOLOGIC;
    buit.replace(buit.find("min. X      : 400000"), 20, "min. X      : 2.9e+301");
    buit.replace(buit.find("max. X      : 410000"), 20, "max. X      : -2.9e+301");
    buit.replace(buit.find("min. Y      : 4600000"), 21, "min. Y      : 2.9e+301");
    buit.replace(buit.find("max. Y      : 4610000"), 21, "max. Y      : -2.9e+301");
    Escriu("empty.dvt", buit);
    DocV d = Llegeix("empty.pnt");
    ASSERT_TRUE(d);
    EXPECT_EQ(2.9e+301, d->min_X);
    EXPECT_EQ(-2.9e+301, d->max_Y);
    ASSERT_EQ(0, EscriuDocVector(d.get(), Nom("empty2.pnt").c_str(), nullptr));
    EXPECT_TRUE(Llegeix("empty2.pnt"));

    // A layer may have no width: a maximum X of 400000 equal to the minimum is accepted, while
    // 399999, one less, is refused with a message.
    std::string pla = COS_TOPOLOGIC;
    pla.replace(pla.find("max. X      : 410000"), 20, "max. X      : 400000");
    Escriu("flat.dvn", pla);
    EXPECT_TRUE(Llegeix("flat.nod"));
    pla.replace(pla.find("max. X      : 400000"), 20, "max. X      : 399999");
    Escriu("flat.dvn", pla);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_FALSE(Llegeix("flat.nod"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::MaxX_menor_MinX_metadades) + " (" + Nom("flat.nod") + ")", Caixes()[0]);
}

TEST_F(VectorDoc, AsciiFileTypes)
{
    std::string cos =
        "file title  : Ascii\nid type     : string\nfile type   : ascii\nobject type : polygon\n"
        "ref. system : plane\nref. units  : m\nunit dist.  : 1\nmin. X      : 0\nmax. X      : 1\n"
        "min. Y      : 0\nmax. Y      : 1\npos'n error : ?\nresolution  : ?\ncomment     : ascii file\n";
    Escriu("a.dvc", cos);
    DocV d = Llegeix("a.vec");
    ASSERT_TRUE(d);
    // The identifier type "string" has code 0, and the ASCII file type is 2, where the arc file
    // above gave 1.
    EXPECT_EQ(0, d->id_type_code);
    EXPECT_EQ(2, d->file_type);
    EXPECT_STREQ("polygon", d->object_type);
    ASSERT_EQ(0, EscriuDocVector(d.get(), Nom("b.vec").c_str(), nullptr));
    EXPECT_EQ(0u, LlegeixText("b.dvc").find("file title  : Ascii\nid type     : string\nfile type   : ascii\n"
                                            "object type : polygon\nref. system : plane\n"));
    EXPECT_TRUE(Llegeix("b.vec"));

    // Each case spoils one line of the valid text. "binary" is refused for not being ASCII, while
    // "text" can't be read as a file type at all, so the two end in different messages under the
    // same heading.
    struct
    {
        const char *de, *a;
        std::string caixa;
    } casos[] = {
        {"file type   : ascii", "file type   : binary",
         FormataMissatge(msg_general::Error_format_d_fitxer_documentacio_s, 2, Nom("c.dvc")) + "\n" +
             Msg(msg_general::Ha_de_ser_fitxer_ASCII)},
        {"file type   : ascii", "file type   : text",
         FormataMissatge(msg_general::Error_format_d_fitxer_documentacio_s, 2, Nom("c.dvc")) + "\n" +
             FormataMissatge(msg_general::No_puc_llegir_camp_s, "file type")},
        {"id type     : string", "id type     : text",
         FormataMissatge(msg_general::Error_format_d_fitxer_documentacio_s, 1, Nom("c.dvc")) + " (" +
             Nom("c.vec") + ")"},
    };
    for (const auto &c : casos)
    {
        std::string t = cos;
        t.replace(t.find(c.de), strlen(c.de), c.a);
        Escriu("c.dvc", t);
        // Emptied on each turn so that the single box expected belongs to this case.
        KxGravadoraBuida();
        EXPECT_FALSE(Llegeix("c.vec"));
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_EQ(c.caixa, Caixes()[0]);
    }
    // An ASCII layer can't be written with another file type, which returns 4. The two calls after
    // it return 1 because of their names: an extension of no known kind, and an empty path.
    d->file_type = 0;
    KxGravadoraBuida();
    EXPECT_EQ(4, EscriuDocVector(d.get(), Nom("b.vec").c_str(), nullptr));
    EXPECT_EQ(1, EscriuDocVector(d.get(), Nom("b.shp").c_str(), nullptr));
    EXPECT_EQ(1, EscriuDocVector(d.get(), "", nullptr));
}

TEST_F(VectorDoc, ListOfPolygonFiles)
{
    // A zeroed record is a valid empty one, with no names and a null list. It is a raw pointer, so
    // both it and its copy are released by hand at the end.
    DOC_VECTOR *d = static_cast<DOC_VECTOR *>(calloc(1, sizeof(DOC_VECTOR)));
    EXPECT_EQ(0, AfegeixCiclatDocVector(d, "parcels"));
    // Names are compared without regard to case; a repeated one is not added, and the call still
    // returns 0.
    EXPECT_EQ(0, AfegeixCiclatDocVector(d, "PARCELS"));
    EXPECT_EQ(1, d->Nr_Ciclats);
    EXPECT_EQ(0, AfegeixCiclatDocVector(d, "..\\zones"));
    ASSERT_EQ(2, d->Nr_Ciclats);
    EXPECT_STREQ("..\\zones", d->Ciclats[1]);
    DOC_VECTOR *c = DuplicaDocVector(d);
    ASSERT_NE(nullptr, c);
    // The copy has a list of its own, so the removals from d below leave it intact and both
    // records can be released.
    EXPECT_NE(d->Ciclats, c->Ciclats);
    EXPECT_STREQ("..\\zones", c->Ciclats[1]);
    // Removing the first name moves the next one into its place. Removing the last one also
    // releases the list and leaves the pointer null.
    EXPECT_EQ(0, EsborraCiclatDocVector(d, 0));
    EXPECT_EQ(1, d->Nr_Ciclats);
    EXPECT_STREQ("..\\zones", d->Ciclats[0]);
    EXPECT_EQ(0, EsborraCiclatDocVector(d, 0));
    EXPECT_EQ(0, d->Nr_Ciclats);
    EXPECT_EQ(nullptr, d->Ciclats);
    PosaTitolDocVector(d, std::string(260, 't').c_str());
    // A title that is too long is cut to 254 characters, the last three being dots: 251 of the 260
    // letters remain.
    EXPECT_EQ(std::string(251, 't') + "...", d->file_title);
    AlliberaDocVector(d);
    AlliberaDocVector(c);
}
} // namespace

// The comment a process adds: its two lines at the end, once for a run that has registered its
// process and finds them there; again after anything else was added or before any registration.
TEST_F(VectorDoc, AProcessCommentsOnceAtTheEndOfTheComment)
{
    // The registration state is global, so an earlier test in the same program could have left it
    // set.
    ReiniciaRegistreProces();
    // Splits the text at its line ends. A final line end adds no empty entry, so "a\nb\n" gives
    // two lines, and a null comment gives none.
    auto linies = [](const char *t)
    {
        std::vector<std::string> v;
        std::string s = t ? t : "";
        for (size_t i = 0; i < s.size();)
        {
            size_t f = s.find('\n', i);
            if (f == std::string::npos) f = s.size();
            v.push_back(s.substr(i, f - i));
            i = f + 1;
        }
        return v;
    };
    const std::string comanda = "comment     : " + Msg(msg_general::Comanda) + " ";
    // Taken from the heap because the call receives the pointer's address and may replace the
    // block; the test frees whatever it ends up holding.
    char *comentari = strdup("comment     : an arc file\n");
    ASSERT_EQ(0, AfegeixComentariProces(&comentari));
    std::vector<std::string> l = linies(comentari);
    ASSERT_EQ(3u, l.size());
    EXPECT_EQ("comment     : an arc file", l[0]);
    EXPECT_EQ(comanda, l[1].substr(0, comanda.size()));
    // The command line closes with " :" and the second line carries on after an arrow. The prefix
    // compared there is 20 characters long, so a greater length means that something follows the
    // arrow.
    EXPECT_EQ(" :", l[1].substr(l[1].size() - 2));
    EXPECT_EQ("comment     :    -> ", l[2].substr(0, 20));
    EXPECT_GT(l[2].size(), 20u);
    EXPECT_EQ(1, ProcesJaRegistrat);

    // The same run again: nothing more.
    ASSERT_EQ(0, AfegeixComentariProces(&comentari));
    EXPECT_EQ(3u, linies(comentari).size());
    // Another line after them: the process comments again.
    comentari = AfegeixLiniaComentariDoc(comentari, "edited");
    ASSERT_EQ(0, AfegeixComentariProces(&comentari));
    // Three lines, the edited one and two new ones make six.
    EXPECT_EQ(6u, linies(comentari).size());
    // Before this run registered anything, the lines at the end are an earlier run's.
    ProcesJaRegistrat = 0;
    ASSERT_EQ(0, AfegeixComentariProces(&comentari));
    EXPECT_EQ(8u, linies(comentari).size());
    free(comentari);

    // An empty comment gets the two lines alone.
    ReiniciaRegistreProces();
    comentari = nullptr;
    ASSERT_EQ(0, AfegeixComentariProces(&comentari));
    EXPECT_EQ(2u, linies(comentari).size());
    free(comentari);
    ReiniciaRegistreProces();
    EXPECT_TRUE(Caixes().empty());
}
