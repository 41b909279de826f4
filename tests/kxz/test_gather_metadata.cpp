// Files named by a layer's ".rel", in both layouts, and by the keys of a map.
#include "kxz_gather_fixture.h"

#include "general/file_system.h"
#include "messages/general.h"

using namespace kxztest;

namespace
{
// Writes a metadata file or a map, gathers it and checks which of the files named inside were
// listed, under which parent and with which type. The tables hold file names in several fields, so
// the list also reveals which fields were scanned. RecullRel and RecullMapa rewrite one fixed path
// per call, and therefore empty the list and drop the INI cache first. A last test renames listed
// files and checks the copies kept behind the new names.
const std::string kVersio = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\n";

// Supplies the files that the metadata texts refer to, so that a test only has to write the .rel.
// Mapes builds on the same set.
class MetaDadesIMapes : public RecollidaKXZ
{
  protected:
    void SetUp() override
    {
        RecollidaKXZ::SetUp();
        for (const char *f : {"C:\\m\\photo.jpg", "C:\\m\\other.jpg", "C:\\m\\icon.bmp", "C:\\m\\pal.dbf.txt"})
            Text(f, "x");
        // Both cells of the single record name an existing image. Scanning only FOTO lists
        // photo.jpg, scanning the whole table lists other.jpg too; the symbol table below works
        // the same way.
        Taula("C:\\m\\roads.dbf", {{"NOM", 12}, {"FOTO", 12}}, {{"other.jpg", "photo.jpg"}});
        Taula("C:\\m\\sym.dbf", {{"FI_SIMBOL", 12}, {"NOM", 12}}, {{"icon.bmp", "other.jpg"}});
        Taula("C:\\m\\pal.dbf", {{"C", 4}}, {{"x"}});
        Taula("C:\\m\\srctab.dbf", {{"C", 4}}, {{"x"}});
        // A second .rel with a table of its own, used to see whether the gathering goes on into
        // the metadata of a lineage source.
        Text("C:\\m\\src.rel", kVersio + "[TAULA_PRINCIPAL]\nNomFitxer=srctab.dbf\n");
    }

    // Gathers the given text as C:\m\pT.rel, with no parent. The options are set at each call, so
    // those of an earlier call in the same test do not carry over.
    int RecullRel(const std::string &text, uint32_t opcions = 0)
    {
        Buida();
        ReiniciaCacheINI();
        Text("C:\\m\\pT.rel", text);
        llista.Opcions = opcions;
        return AfegeixFitxerIDependencies(&llista, "C:\\m\\pT.rel", -1, TIPUS_DEP_REL_METADADES_SIMBOLITZACIO);
    }

    bool Llistat(const char *nom) const { return CercaFitxerLlistaDependencies(&llista, nom) >= 0; }
};

// The .rel names a table, a symbol table and the palette <Automatic>, which is a keyword and not a
// file: it must give neither an entry nor a box.
TEST_F(MetaDadesIMapes, TablesAndSymbolisationOfARel4)
{
    ASSERT_EQ(0, RecullRel(kVersio +
                           "[TAULA_PRINCIPAL]\nNomFitxer=roads.dbf\nPaleta=<Automatic>\nTaulaSimbols=sym.dbf\n"
                           "[TAULA_PRINCIPAL:FOTO]\nEsHipervincle=1\n"));
    EXPECT_EQ((std::vector<std::string>{"C:\\m\\roads.dbf:7", "C:\\m\\sym.dbf:8"}), Fills("C:\\m\\pT.rel"));
    // Only the hyperlink field of the table, only the file field of the symbol table.
    EXPECT_EQ((std::vector<std::string>{"C:\\m\\photo.jpg:17"}), Fills("C:\\m\\roads.dbf"));
    EXPECT_EQ((std::vector<std::string>{"C:\\m\\icon.bmp:17"}), Fills("C:\\m\\sym.dbf"));
    // other.jpg stands in the NOM field of both tables, which is neither marked as a hyperlink nor
    // the symbol file field.
    EXPECT_FALSE(Llistat("C:\\m\\other.jpg"));
    EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
}

// A lineage source that is missing is passed over without a box, and one that exists is listed
// without its own files unless the full lineage option is given.
TEST_F(MetaDadesIMapes, LineageSourcesAreSilentAndShallowUnlessFull)
{
    const std::string rel = kVersio + "[QUALITY:LINEAGE:SOURCE1]\nAssociatRel=missing.rel\n"
                                      "[QUALITY:LINEAGE:SOURCE2]\nAssociatRel=src.rel\n";
    ASSERT_EQ(0, RecullRel(rel));
    EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
    EXPECT_EQ((std::vector<std::string>{"C:\\m\\src.rel:14"}), Fills("C:\\m\\pT.rel"));
    EXPECT_FALSE(Llistat("C:\\m\\srctab.dbf"));
    EXPECT_EQ(0u, llista.Opcions); // the shallow option was lowered again

    // With the option, src.rel is read like any other .rel: its table srctab.dbf is listed as a
    // child of src.rel, not of pT.rel.
    ASSERT_EQ(0, RecullRel(rel, OPCIO_LLINATGE_COMPLET));
    EXPECT_EQ((std::vector<std::string>{"C:\\m\\srctab.dbf:7"}), Fills("C:\\m\\src.rel"));
}

// Shows how far each obstacle reaches: an ODBC table ends the reading of all later sections, a
// missing palette only that of its own section. In both cases the gathering still returns 0.
TEST_F(MetaDadesIMapes, SectionsStopAtOdbcAndAtAMissingPalette)
{
    struct
    {
        const char *nom;
        std::string rel;
        // Message number of the one box expected, or 0 when there must be none.
        int missatge;
        std::vector<const char *> llistats, no_llistats;
    } casos[] = {
        {"via ODBC ends the sections",
         kVersio + "[A]\nPaleta=pal.dbf\n[B]\nvia=ODBC\nNomFitxer=roads.dbf\n[C]\nTaulaSimbols=sym.dbf\n",
         msg_general::Programa_compilat_sense_ODBC,
         {"C:\\m\\pal.dbf"},
         {"C:\\m\\roads.dbf", "C:\\m\\sym.dbf"}},
        {"another via names its file",
         kVersio + "[B]\nvia=DBF\nNomFitxer=roads.dbf\n",
         0,
         {"C:\\m\\roads.dbf"},
         {}},
        {"a missing palette skips the rest of its section",
         kVersio + "[A]\nPaleta=nopal.dbf\nTaulaSimbols=sym.dbf\n[B]\nColor_Paleta=pal.dbf\n",
         msg_general::No_puc_obrir_s,
         {"C:\\m\\pal.dbf"},
         {"C:\\m\\sym.dbf"}},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(0, RecullRel(c.rel));
        if (c.missatge)
        {
            ASSERT_EQ(1u, TextsCaixes().size());
            // This message includes the path, so it is compared with the text built for nopal.dbf;
            // the other has no such part and is compared whole.
            if (c.missatge == msg_general::No_puc_obrir_s)
                EXPECT_TRUE(CaixaComenca(0, NoPucObrir("C:\\m\\nopal.dbf")));
            else
                EXPECT_EQ(TextMissatge(static_cast<uint16_t>(c.missatge)), TextsCaixes()[0]);
        }
        else
            EXPECT_TRUE(TextsCaixes().empty());
        for (const char *f : c.llistats)
            EXPECT_TRUE(Llistat(f)) << f;
        for (const char *f : c.no_llistats)
            EXPECT_FALSE(Llistat(f)) << f;
    }
}

// A plain series has the hyperlinks of its table followed, while a sheet level only has the table
// listed. For the multiseries the path is traced through keys: ID_TEMA gives index T1,
// JoinTaula_T1 gives TEMES, and [TAULA_TEMES] gives pal.dbf, which lands at position 1, just after
// the .rel at 0.
TEST_F(MetaDadesIMapes, SeriesSwitchTableScansOffExceptPlainSeries)
{
    for (const char *nom : {"##Serie##", "##Full##"})
    {
        SCOPED_TRACE(nom);
        ASSERT_EQ(0, RecullRel(kVersio + "[METADADES]\nhierarchyLevel=006\nhierarchyLevelName=" + nom +
                               "\n[TAULA_PRINCIPAL]\nNomFitxer=roads.dbf\n[TAULA_PRINCIPAL:FOTO]\nEsHipervincle=1\n"));
        EXPECT_TRUE(Llistat("C:\\m\\roads.dbf"));
        // Both sides are truth values: photo.jpg must be listed for ##Serie## and must be absent
        // for ##Full##.
        EXPECT_EQ(std::string(nom) == "##Serie##", Llistat("C:\\m\\photo.jpg"));
        // The option that turns the scan off is set only while the .rel is read; left on, it would
        // affect files gathered later with the same list.
        EXPECT_EQ(0u, llista.Opcions);
    }
    // A multiseries reaches its table through the join of its theme field, without a parent.
    ASSERT_EQ(0, RecullRel(kVersio + "[METADADES]\nhierarchyLevel=006\nhierarchyLevelName=##Multiserie##\n"
                                     "[TAULA_PRINCIPAL:ID_TEMA]\nIndexsJoinTaula=T1\nJoinTaula_T1=TEMES\n"
                                     "[TAULA_TEMES]\nNomFitxer=pal.dbf\n"));
    // Gathered before the sections are read, right after the ".rel" itself.
    EXPECT_EQ(1, CercaFitxerLlistaDependencies(&llista, "C:\\m\\pal.dbf"));
}

TEST_F(MetaDadesIMapes, OldLayoutLinesNameFiles)
{
    // With no [VERSIO] section the text is read in the old layout. That layout marks no hyperlink
    // fields, so NOM and FOTO are both scanned, where the version 4 test gets photo.jpg alone.
    ASSERT_EQ(0, RecullRel("[PRINCIPAL]\nNomFitxer=roads.dbf\nPaleta=<Automatic>\n[SIMBOLS]\nPaleta=pal.dbf\n"));
    // Sections first (the palette as symbolisation), then the lines of the old layout (a table
    // of no particular role is an associated table).
    EXPECT_EQ((std::vector<std::string>{"C:\\m\\pal.dbf:8", "C:\\m\\roads.dbf:7"}), Fills("C:\\m\\pT.rel"));
    // Its table is scanned whole.
    EXPECT_EQ((std::vector<std::string>{"C:\\m\\other.jpg:17", "C:\\m\\photo.jpg:17"}), Fills("C:\\m\\roads.dbf"));
}

TEST_F(MetaDadesIMapes, RelOfAnUnpackedImageIsFoundByItsDataFiles)
{
    Text("C:\\x\\imgI.rel", kVersio);
    Text("C:\\x\\img.img", "i");
    // The stored names layerI.rel and photo.img do not match each other, but their real files
    // imgI.rel and img.img do. The .rel is found by comparing the real files, and the answer is
    // given as a stored name.
    Ubicacions({{"pkg\\layerI.rel", "C:\\x\\imgI.rel"}, {"pkg\\photo.img", "C:\\x\\img.img"}});
    EXPECT_EQ("pkg\\layerI.rel", DonaRelDeFitxerDades("pkg\\photo.img", &ubicacions));
    // An image that is not in the table falls back on its own name: other.img gives otherI.rel,
    // with no check that such an entry exists.
    EXPECT_EQ("pkg\\otherI.rel", DonaRelDeFitxerDades("pkg\\other.img", &ubicacions));
}

// Adds the images and the data source that the map texts name, and a helper that gathers a map
// instead of a .rel.
class Mapes : public MetaDadesIMapes
{
  protected:
    void SetUp() override
    {
        MetaDadesIMapes::SetUp();
        for (const char *f : {"C:\\m\\a.jpg", "C:\\m\\x.jpg", "C:\\m\\r.jpg", "C:\\m\\b.jpg", "C:\\m\\db.dsn"})
            Text(f, "x");
    }

    // Works like RecullRel on C:\m\map.kxm; the cache has to be dropped because the same path is
    // rewritten with each new text.
    int RecullMapa(const std::string &text, uint32_t opcions)
    {
        Buida();
        ReiniciaCacheINI();
        Text("C:\\m\\map.kxm", text);
        llista.Opcions = opcions;
        return AfegeixFitxerIDependencies(&llista, "C:\\m\\map.kxm", -1, TIPUS_DEP_ALTRES);
    }
};

TEST_F(Mapes, KeysOfTheLayersByOption)
{
    // Spreads the keys over several sections: Fitxer, FitxerR and the numbered Fitxer3, two
    // palette keys, a symbol table and a database layer. raster_1 is in lower case on purpose for
    // the raster option, which must leave out x.jpg all the same.
    const std::string mapa = "[VECTOR_1]\nFitxer=a.jpg\nPaleta=<Automatic>\nTaulaSimbols=sym.dbf\n"
                             "[raster_1]\nFitxer=x.jpg\n[RASTER_RGB_1]\nFitxerR=r.jpg\n"
                             "[VECTOR_2]\nFitxer3=b.jpg\nColor_Paleta=pal.dbf\n[VECTOR_3]\nFitxer=db.dsn\nTaula=T\n";
    struct
    {
        uint32_t opcions;
        // Compared as a whole, so order counts too: icon.bmp follows sym.dbf because a table's own
        // files are gathered before the next key of the map. db.dsn is in none of the lists.
        std::vector<std::string> llistats;
    } casos[] = {
        {0,
         {"C:\\m\\map.kxm", "C:\\m\\a.jpg", "C:\\m\\sym.dbf", "C:\\m\\icon.bmp", "C:\\m\\x.jpg", "C:\\m\\r.jpg",
          "C:\\m\\b.jpg", "C:\\m\\pal.dbf"}},
        {OPCIO_NOMES_CAPES, {"C:\\m\\sym.dbf", "C:\\m\\icon.bmp", "C:\\m\\b.jpg", "C:\\m\\pal.dbf"}},
        {OPCIO_SENSE_RASTER_1,
         {"C:\\m\\map.kxm", "C:\\m\\a.jpg", "C:\\m\\sym.dbf", "C:\\m\\icon.bmp", "C:\\m\\b.jpg", "C:\\m\\pal.dbf"}},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.opcions);
        ASSERT_EQ(0, RecullMapa(mapa, c.opcions));
        EXPECT_EQ(c.llistats, Llistats());
        EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
    }
    // Looks at the pairs this time. icon.bmp is missing from the map's children because its parent
    // is sym.dbf.
    ASSERT_EQ(0, RecullMapa(mapa, 0));
    EXPECT_EQ((std::vector<std::string>{"C:\\m\\a.jpg:5", "C:\\m\\sym.dbf:8", "C:\\m\\x.jpg:5", "C:\\m\\r.jpg:5",
                                        "C:\\m\\b.jpg:5", "C:\\m\\pal.dbf:8"}),
              Fills("C:\\m\\map.kxm"));
}

TEST_F(Mapes, MissingFilesAndDatabaseLayers)
{
    // A missing image is reported and the gathering goes on; a missing table ends it.
    EXPECT_EQ(0, RecullMapa("[V]\nFitxer=gone.jpg\nFitxer2=a.jpg\n", 0));
    EXPECT_TRUE(CaixaComenca(0, NoPucObrir("C:\\m\\gone.jpg")));
    // The two are the map and a.jpg, so the key after the missing image was still read.
    EXPECT_EQ(2u, llista.nNoms);
    // The same map with a missing palette table fails, and a.jpg is not reached: only the map
    // itself is listed.
    EXPECT_EQ(1, RecullMapa("[V]\nPaleta=gone.dbf\nFitxer2=a.jpg\n", 0));
    EXPECT_EQ(1u, llista.nNoms);
    // A data source is checked but not listed.
    EXPECT_EQ(1, RecullMapa("[V]\nFitxer=gone.dsn\n", 0));
    EXPECT_TRUE(CaixaComenca(0, NoPucObrir("C:\\m\\gone.dsn")));
    // A database layer that cannot be converted is told by its name, and the map goes on; the
    // temporary link of a data source is gone.
    Text("C:\\m\\sde.rel", kVersio + "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n"
                                     "[TAULA_PRINCIPAL]\nvia=SDE\n");
    // One layer goes through a data source and a table name, the other through a .rel whose table
    // has via=SDE. The section [W] that follows proves, by a.jpg being listed, that the map was
    // read to its end.
    for (const char *capa : {"Fitxer=db.dsn\nTaula=ROADS", "Fitxer=sde.rel"})
    {
        SCOPED_TRACE(capa);
        EXPECT_EQ(0, RecullMapa(std::string("[V]\n") + capa + "\n[W]\nFitxer=a.jpg\n", OPCIO_EXPORTA_BASES_DADES));
        ASSERT_FALSE(TextsCaixes().empty());
        // Other boxes may come before it; the one that names the failed layer is the last.
        const std::string darrera = TextsCaixes().back();
        EXPECT_EQ(0u, darrera.find(TextMissatge(msg_general::Error_important))) << darrera;
        EXPECT_NE(std::string::npos,
                  darrera.find(strstr(capa, "db.dsn") ? "C:\\m\\db.dsn" : "C:\\m\\sde.rel"));
        EXPECT_EQ((std::vector<std::string>{"C:\\m\\map.kxm", "C:\\m\\a.jpg"}), Llistats());
        char temporal[MIDA_CAMI];
        DonaDirectoriTemporalConfigurat(temporal);
        // rfind with start 0 can only match at the beginning of the name, so a result of 0 means
        // that a temporary link was left behind.
        for (const auto &e : fs::directory_iterator(Posix(temporal)))
            EXPECT_NE(0u, e.path().filename().string().rfind("SdoRelTmp", 0)) << e.path();
    }
    // A data source without a Taula key leaves nothing to convert. Unlike a failed conversion this
    // ends the gathering with 1, and the box names the missing key.
    EXPECT_EQ(1, RecullMapa("[V]\nFitxer=db.dsn\n", OPCIO_EXPORTA_BASES_DADES));
    ASSERT_EQ(1u, TextsCaixes().size());
    EXPECT_NE(std::string::npos, TextsCaixes()[0].find("Taula"));
}
} // namespace

namespace
{
// Covers files converted to temporary names: the list shows the name they should have, while
// Copies remembers where the contents really are.
TEST_F(Mapes, ListedFilesRenamedAndTheirCopiesRewritten)
{
    fs::create_directories(dir / "tmp");
    FixaDirectoriTemporal((Windows(dir / "tmp") + "\\").c_str());
    Text("C:\\t\\CNV1.pol", "pol");
    Text("C:\\t\\CNV1P.rel", "[TAULA_PRINCIPAL]\nNomFitxer=CNV1P.dbf\n");
    Text("C:\\t\\CNV1P.dbf", "dbf");
    // The positions matter below: 0 is the .pol, 1 the .dbf and 2 the .rel.
    for (const char *f : {"C:\\t\\CNV1.pol", "C:\\t\\CNV1P.dbf", "C:\\t\\CNV1P.rel"})
        AfegeixFitxerLlistaDependencies(&llista, f, -1, 0);
    // Searches from the given position for base plus ending, ignoring case (cnv1 finds CNV1), and
    // renames the entry after the last argument: roads.rel with ending .pol gives C:\m\roads.pol.
    // The return value is the position found.
    EXPECT_EQ(0u, CanviaNomFitxerLlista(&llista, 0, "C:\\t\\cnv1", ".pol", "C:\\m\\roads.rel"));
    EXPECT_EQ(2u, CanviaNomFitxerLlista(&llista, 1, "C:\\t\\CNV1", "P.rel", "C:\\m\\roads.rel"));
    // No entry ends in A.rel, so the result is 3, the length of the list, and nothing is renamed.
    EXPECT_EQ(3u, CanviaNomFitxerLlista(&llista, 0, "C:\\t\\CNV1", "A.rel", "C:\\m\\roads.rel"));
    EXPECT_EQ((std::vector<std::string>{"C:\\m\\roads.pol", "C:\\t\\CNV1P.dbf", "C:\\m\\roadsP.rel"}), Llistats());
    EXPECT_STREQ("C:\\t\\CNV1P.rel", llista.Copies[2]);
    // The .dbf was not renamed, so it has no separate copy and its listed name is the real file.
    EXPECT_EQ(nullptr, llista.Copies[1]);

    // The copy's reference, read from the copy's folder, is made to hold from the listed name's.
    ASSERT_EQ(0, ReescriuCopiaDocumentLlista(&llista, 2));
    ASSERT_NE(nullptr, llista.Copies[2]);
    // Rewriting replaces the copy: Copies[2] now points to a new file and the former one is
    // deleted.
    EXPECT_FALSE(Existeix("C:\\t\\CNV1P.rel"));
    // CNV1P.dbf lay beside the old copy in C:\t, but the listed name is in C:\m, so the reference
    // becomes ..\t\CNV1P.dbf. Line ends come out as CR LF though the source had LF. The prefix
    // kxztest:: is needed because the fixture's own Text hides the free function.
    EXPECT_EQ("[TAULA_PRINCIPAL]\r\nNomFitxer=..\\t\\CNV1P.dbf\r\n",
              kxztest::Text(LlegeixFitxer(Posix(llista.Copies[2]))));
    EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
    EsborraFitxer(llista.Copies[2]);
    OblidaDirectoriTemporal();
}
} // namespace
