// The table of the 42 document types: fixed values, programs and verbs by the folders of the
// installation, and the classification of each extension against what the registry says today.
#include "associations_fixture.h"

namespace
{
using namespace insttest;

// Fixture that holds one document table for the whole test. A test puts its registry entries in
// place, calls Omple to build the table from them, and then reads rows by extension through Fila
// or by position. The table is a snapshot: a registry change made after Omple shows up only once
// the table is filled again.
class TaulaTipusDocument : public DocTypesTest
{
  protected:
    // Zero-initialised because Omple and TearDown pass it to the release function even when it has
    // not been filled yet.
    TAULA_TIPUS_DOCUMENT taula{};

    void TearDown() override
    {
        // The derived part is released first and the base fixture is torn down afterwards, the
        // reverse of how they were set up.
        AlliberaTaulaTipusDocument(&taula);
        DocTypesTest::TearDown();
    }

    // Builds the table, by default for the normal suite folders on Win32. It may be called several
    // times in one test. The ASSERT inside ends this helper and not the calling test, so after a
    // failed fill the test goes on and its row lookups are likely to fail as well.
    void Omple(const char *nom_curt = "KeraXon Reader", const char *pf = PF, const char *dd = DD,
               uint32_t es_win32 = 1)
    {
        // The release has to come before the memset, which wipes the pointers the release works
        // from. On the first call it receives the zeroed table.
        AlliberaTaulaTipusDocument(&taula);
        memset(&taula, 0, sizeof taula);
        ASSERT_EQ(0, OmpleTaulaTipusDocument(&taula, nom_curt, pf, dd, es_win32));
    }

    // Finds a row by its extension. The result refers into taula, so a later Omple rewrites what
    // it refers to; look the row up again after refilling. The comparison is case-sensitive, so a
    // row stored as "MDB" is not found as "mdb".
    const TIPUS_DOCUMENT &Fila(const char *extensio) const
    {
        for (const TIPUS_DOCUMENT &t : taula.tipus)
            if (t.extensio && !strcmp(t.extensio, extensio)) return t;
        // ADD_FAILURE does not stop the test, so a valid row must still be returned. The first row
        // serves for that, and the mismatches that follow it in the log are only consequences of
        // the missing extension.
        ADD_FAILURE() << "no row " << extensio;
        return taula.tipus[0];
    }

    // Building a std::string from a null pointer is undefined, so null becomes a visible marker.
    // This also keeps null apart from an empty text: the removal test expects "" as short name,
    // while a missing verb has to be "<null>".
    static std::string S(const char *text) { return text ? text : "<null>"; }
};

// One expected row. A nullptr text means that the field in the table must be null too, not empty.
struct FILA_ESPERADA
{
    const char *extensio, *descripcio, *prog_id;
    // The value -2 marks an index that is not compared with the table. The PAR row has it, because
    // its icon comes from the registry or from Notepad and is checked in a test of its own.
    int index;
    const char *recurs, *mime;
    // The value for a table filled with es_win32 = 1. Without Win32 the same value is expected
    // with REG_TIPUS_SENSE_MIME added.
    uint32_t flags;
};

// The rows as the suite defines them, in table order.
const FILA_ESPERADA kEsperades[N_TIPUS_DOCUMENT] = {
    {"kxm", "KXM: KeraXon Map", "KeraXon.Mapa", 0, "ICON00MAP", "application/x-kxm", 0x107},
    {"kxz", "KXZ: KeraXon file (compressed)", "KeraXon.MapaComprimit", 1, "ICON01_KXR", "application/x-kxz",
     0x2105},
    {"kxzx", "KXZX: Compressed map (OPC ISO29500-2)", "KeraXon.MapaComprimitX", 1, "ICON01_KXR",
     "application/x-kxzx", 0x2105},
    {"img", "IMG: KeraXon raster", "KeraXon.Raster", 2, "ICON02_RAS", nullptr, 0x105},
    {"jpeg", "JPG: JPEG raster", "KeraXon.RasterJPEG", 18, "ICON18_JPG", "image/jpeg", 0x105},
    {"jp2", "JP2: JPEG2000 raster", "KeraXon.RasterJP2", 19, "ICON19_JP2", "image/jp2", 0x105},
    {"jpc", "JPC: JPEG2000 code stream", "KeraXon.RasterJPC", 19, "ICON19_JP2", "image/jpc", 0x105},
    {"j2c", "J2C: JPEG2000 raster", "KeraXon.RasterJ2C", 19, "ICON19_JP2", "image/j2c", 0x105},
    {"sid", "SID: MrSID raster", "KeraXon.RasterSID", 20, "ICON20_SID", "image/sid", 0x105},
    {"ecw", "ECW: ErMaper compressed raster", "KeraXon.RasterECW", 21, "ICON21_ECW", "image/ecw", 0x105},
    {"tif", "TIF: TIFF raster", "KeraXon.RasterTIF", 18, "ICON18_JPG", "image/tiff", 0x105},
    {"BMP", "BMP: BMP raster", "KeraXon.RasterBMP", 2, "ICON02_RAS", "image/bmp", 0x105},
    {"pnt", "PNT: KeraXon point file", "KeraXon.Punts", 3, "ICON03_PNT", nullptr, 0x107},
    {"arc", "ARC: KeraXon arc (line) file", "KeraXon.Arcs", 5, "ICON05_ARC", nullptr, 0x107},
    {"nod", "NOD: KeraXon node file", "KeraXon.Nodes", 4, "ICON04_NOD", nullptr, 0x105},
    {"pol", "POL: KeraXon polygon file", "KeraXon.Poligons", 6, "ICON06_POL", nullptr, 0x105},
    {"vec", "VEC: Non-structured vector", "KeraXon.VectorASCII", 9, "ICON09_VEC", nullptr, 0x107},
    {"shp", "SHP: Shape file of points, lines or polygons", "KeraXon.VectorSHP", 16, "ICON16_SHP", nullptr,
     0x107},
    {"gpx", "GPX: GPS exchange Format; waypoints, tranks and rutes", "KeraXon.VectorGPX", 25, "ICON25_GPX",
     nullptr, 0x107},
    {"kml", "KML: Google Earth and Google maps format", "KeraXon.VectorKML", 26, "ICON26_KML",
     "application/vnd.google-earth.kml+xml", 0x107},
    {"kmz", "KMZ: Compressed Google Earth and Google maps format", "KeraXon.VectorKMZ", 26, "ICON26_KML",
     "application/vnd.google-earth.kmz", 0x107},
    {"gml", "GML: OGC Geospatial Markup Language", "KeraXon.VectorGML", 28, "ICON28_GML",
     "application/gml+xml", 0x107},
    {"dxf", "DXF: AutoCAD vector file", "KeraXon.VectorDXF", 17, "ICON17_DXF", nullptr, 0x107},
    {"dgn", "DGN: Microstation vector file", "KeraXon.VectorDGN", 17, "ICON17_DXF", nullptr, 0x107},
    {"sds", "SDS: ArcSDE geodatabase connection", "KeraXon.VectorSDS", 27, "ICON27_SDS", nullptr, 0x107},
    {"dbf", "DBF: Data or Symbolization table", "KeraXon.BasesDades", 0, "ICONKERAV", "application/x-dbf",
     0x2101},
    {"MDB", "MDB: MS Access database", "KeraXon.Access", 22, "ICON22_MDB", "application/msaccess", 0x101},
    {"DSN", "DSN: Data source name", "KeraXon.FontDeDades", 23, "ICON23_DSN", "text/plain", 0x101},
    {"rel", "REL: Metadata, DB Relationships, Symbolization", "KeraXon.Relacions", 7, "ICON07_REL",
     "application/x-rel", 0x2101},
    {"doc", "DOC: Documentation for raster v.3 and earlier", "KeraXon.Documentacio.Rasters", 10, "ICON10_DOC",
     "application/x-rel", 0x101},
    {"dva", "DVA: Documentation for KeraXon arcs v.3 and earlier", "KeraXon.Documentacio.Arcs", 13,
     "ICON13_DVA", "application/x-rel", 0x101},
    {"dvt", "DVT: Documentation for KeraXon points v.3 and earlier", "KeraXon.Documentacio.Punts", 11,
     "ICON11_DVT", "application/x-rel", 0x101},
    {"dvn", "DVN: Documentation for KeraXon nodes v.3 and earlier", "KeraXon.Documentacio.Nodes", 12,
     "ICON12_DVN", "application/x-rel", 0x101},
    {"dvp", "DVP: Documentation for KeraXon polygons v.3 and earlier", "KeraXon.Documentacio.Poligons", 14,
     "ICON14_DVP", "application/x-rel", 0x101},
    {"dvc", "DVC: Documentation for non-structured vector", "KeraXon.Documentacio.VectorsASCII", 15,
     "ICON15_DVC", "application/x-rel", 0x101},
    {"P25", "P25: KeraXon color palette (256 levels)", "KeraXon.Paletes.25", 8, "ICON08_DOC", "text/plain",
     0x105},
    {"PAL", "PAL: KeraXon color palette (64 levels)", "KeraXon.Paletes.256", 8, "ICON08_DOC", "text/plain",
     0x105},
    {"P65", "P65: KeraXon color palette (65536 l.)", "KeraXon.Paletes.65536", 8, "ICON08_DOC", "text/plain",
     0x105},
    {"PAR", "PAR: KeraXon parameters file", "KeraXon.Parametres", -2, "ICON00MAP", "text/plain", 0x105},
    {"KXC", "KXC: KeraXon computing expression", "KeraXon.Calcul", 24, "ICON24_KXC", "text/plain", 0x107},
    {"MRC", "MRC: KeraXon reclassification expression", "KeraXon.Reclassificacio", 24, "ICON24_KXC",
     "text/plain", 0x105},
    {"mlc", "MLC: KeraXon OGC-WS service description", "KeraXon.CatalogueMLC", 1, "ICON01_KXR", nullptr,
     0x107},
};

// Compares the two tables position by position, so a row inserted or moved in one of them makes
// the rows after it fail as well. A new document type needs its entry in kEsperades at the same
// index.
TEST_F(TaulaTipusDocument, FixedValuesOfTheFortyTwoRows)
{
    Omple();
    for (int i = 0; i < N_TIPUS_DOCUMENT; ++i)
    {
        const TIPUS_DOCUMENT &t = taula.tipus[i];
        const FILA_ESPERADA &e = kEsperades[i];
        // Names the extension in the failure messages, which would otherwise show the two
        // differing values without saying which row they belong to.
        SCOPED_TRACE(e.extensio);
        EXPECT_EQ(S(e.extensio), S(t.extensio));
        EXPECT_EQ(S(e.descripcio), S(t.descripcio));
        EXPECT_EQ(S(e.prog_id), S(t.prog_id));
        if (e.index != -2)
        {
            EXPECT_EQ(e.index, t.index_icona);
        }
        EXPECT_EQ(S(e.recurs), S(t.recurs_icona));
        EXPECT_EQ(S(e.mime), S(t.tipus_mime));
        EXPECT_EQ(e.flags, t.flags_registre);
        // No user choice has been recorded here, so each row carries this flag by itself. The
        // Explorer test further down shows the second flag being added to it.
        EXPECT_EQ(ENLLAC_DESA_ANTERIOR, t.flags_associacio);
    }
    EXPECT_EQ(0u, taula.opcions);
}

// Checks the fields that depend on the folders, with one case for each of several patterns of
// program, edit command and extra verbs. Rows are found by extension, so the order of the cases is
// free.
TEST_F(TaulaTipusDocument, ProgramsSwitchesAndVerbsFollowTheFolders)
{
    Omple();
    struct CAS
    {
        // The two extra verbs are name and command pairs, and verbs is the readable list made from
        // the whole row. In fitxer_icona null goes with the rows that do32.exe opens; rows opened
        // by another program name do32.exe there.
        const char *ext, *programa, *nom_curt, *icona, *opcions, *edicio, *nom1, *ordre1, *nom2, *ordre2,
            *verbs;
    };
    // In these cases the list holds Edit where the expected flags contain 0x2 and Print where they
    // contain 0x4. So mlc, with 0x107, lists Edit although its programa_edicio is null, and MDB,
    // with 0x101, has neither. The /DT switch ends with a blank of its own, which is why the KXC
    // options show two blanks before /FITXERACALCULAR.
    const CAS casos[] = {
        {"kxm", "C:\\KeraXon\\do32.exe", "KeraXon Reader", nullptr, "/DT=C:\\KeraXon\\Dades ", "notepad.exe",
         "Compress", "C:\\KeraXon\\wkxz.exe /FITXERACOMPRIMIR=\"%1\"", nullptr, nullptr,
         "Open, Edit, Print, Compress"},
        {"kxz", "C:\\KeraXon\\do32.exe", "KeraXon Reader", nullptr, "/DT=C:\\KeraXon\\Dades ", nullptr,
         "Uncompress", "C:\\KeraXon\\wkxz.exe /FITXERADESCOMPRIMIR=\"%1\"", nullptr, nullptr,
         "Open, Print, Uncompress"},
        {"img", "C:\\KeraXon\\do32.exe", "KeraXon Reader", nullptr, "/DT=C:\\KeraXon\\Dades ", nullptr,
         "Metadata", "C:\\KeraXon\\DoDE.exe %1 /DT=C:\\KeraXon\\Dades ", nullptr, nullptr,
         "Open, Print, Metadata"},
        {"tif", "C:\\KeraXon\\do32.exe", "KeraXon Reader", nullptr, "/DT=C:\\KeraXon\\Dades ", nullptr,
         nullptr, nullptr, nullptr, nullptr, "Open, Print"},
        {"pnt", "C:\\KeraXon\\do32.exe", "KeraXon Reader", nullptr, "/DT=C:\\KeraXon\\Dades ",
         "C:\\KeraXon\\do32.exe /DIGITALITZAR", "Metadata",
         "C:\\KeraXon\\DoDE.exe %1 /DT=C:\\KeraXon\\Dades ", "Edit attributes",
         "C:\\KeraXon\\do32.exe /EDITARATRIBUTS", "Open, Edit, Print, Metadata, Edit attributes"},
        {"nod", "C:\\KeraXon\\do32.exe", "KeraXon Reader", nullptr, "/DT=C:\\KeraXon\\Dades ", nullptr,
         "Metadata", "C:\\KeraXon\\DoDE.exe %1 /DT=C:\\KeraXon\\Dades ", "Edit attributes",
         "C:\\KeraXon\\do32.exe /EDITARATRIBUTS", "Open, Print, Metadata, Edit attributes"},
        {"MDB", "C:\\KeraXon\\KeraV.exe", "KeraVista", "C:\\KeraXon\\do32.exe", nullptr, nullptr,
         "Open points in table", "C:\\KeraXon\\do32.exe %1 /DT=C:\\KeraXon\\Dades ", nullptr, nullptr,
         "Open, Open points in table"},
        {"DSN", "C:\\KeraXon\\KeraV.exe", "KeraVista", "C:\\KeraXon\\do32.exe", nullptr, nullptr,
         "Open with Notepad", "notepad.exe %1", "Open points in table",
         "C:\\KeraXon\\do32.exe %1 /DT=C:\\KeraXon\\Dades ", "Open, Open with Notepad, Open points in table"},
        {"rel", "C:\\KeraXon\\DoDE.exe", "DoDE", "C:\\KeraXon\\do32.exe", "/DT=C:\\KeraXon\\Dades ", nullptr,
         "Export to HTML", "C:\\KeraXon\\DoDE.exe \"%1\" /H", nullptr, nullptr, "Open, Export to HTML"},
        {"P25", "notepad.exe", "Notepad", "C:\\KeraXon\\do32.exe", nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr, "Open, Print"},
        {"KXC", "C:\\KeraXon\\zadozovu.exe", "Calculator", "C:\\KeraXon\\do32.exe",
         "/DT=C:\\KeraXon\\Dades  /FITXERACALCULAR=", "notepad.exe", nullptr, nullptr, nullptr, nullptr,
         "Open, Edit, Print"},
        {"mlc", "C:\\KeraXon\\do32.exe", "KeraXon Reader", nullptr, "/DT=C:\\KeraXon\\Dades ", nullptr,
         nullptr, nullptr, nullptr, nullptr, "Open, Edit, Print"},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.ext);
        // A reference is enough here, since the table is not filled again inside the loop.
        const TIPUS_DOCUMENT &t = Fila(c.ext);
        EXPECT_EQ(S(c.programa), S(t.programa));
        EXPECT_EQ(S(c.nom_curt), S(t.nom_curt));
        EXPECT_EQ(S(c.icona), S(t.fitxer_icona));
        EXPECT_EQ(S(c.opcions), S(t.opcions));
        EXPECT_EQ(S(c.edicio), S(t.programa_edicio));
        EXPECT_EQ(S(c.nom1), S(t.nom_verb1));
        EXPECT_EQ(S(c.ordre1), S(t.ordre_verb1));
        EXPECT_EQ(S(c.nom2), S(t.nom_verb2));
        EXPECT_EQ(S(c.ordre2), S(t.ordre_verb2));
        EXPECT_EQ(S(c.verbs), S(t.llista_verbs));
    }
}

// The first verb slot of dbf depends on the registry and the second does not. Code that walks the
// verbs must therefore not stop at an empty first slot.
TEST_F(TaulaTipusDocument, ExcelVerbOnlyWhenXlsHasAProgram)
{
    Omple();
    // Nothing has been registered for xls yet: the first slot is null, the second is filled, and
    // the list skips the gap without leaving a stray comma.
    EXPECT_EQ("<null>", S(Fila("dbf").nom_verb1));
    EXPECT_EQ("Open points in table", S(Fila("dbf").nom_verb2));
    EXPECT_EQ("Open, Open points in table", S(Fila("dbf").llista_verbs));

    PosaClasse("xls", "Excel.Sheet.8", "\"C:\\Program Files\\Office\\EXCEL.EXE\" /e \"%1\"");
    // The program of xls is looked up while the table is filled, so the new class has no effect
    // until this second call.
    Omple();
    // The verb takes over the registered command together with its /e switch. The quotes around %1
    // are dropped, as that word holds no blank.
    EXPECT_EQ("Open with Excel", S(Fila("dbf").nom_verb1));
    // The program's path holds a blank: it stays one word of the command.
    EXPECT_EQ("\"C:\\Program Files\\Office\\EXCEL.EXE\" /e %1", S(Fila("dbf").ordre_verb1));
}

// Quotes belong to command lines and not to plain paths. The program field stays bare even with a
// blank in the folder, while the same path inside a verb command or an edit command is quoted.
TEST_F(TaulaTipusDocument, FoldersWithBlanksAreQuotedInCommands)
{
    Omple("KeraXon Reader", "C:\\My Suite", "C:\\My Data");
    const TIPUS_DOCUMENT &kxm = Fila("kxm");
    EXPECT_EQ("C:\\My Suite\\do32.exe", S(kxm.programa));
    // The quotes enclose the value and not the whole switch, and the blank that separates it from
    // the next argument stays outside them.
    EXPECT_EQ("/DT=\"C:\\My Data\" ", S(kxm.opcions));
    EXPECT_EQ("\"C:\\My Suite\\wkxz.exe\" /FITXERACOMPRIMIR=\"%1\"", S(kxm.ordre_verb1));
    EXPECT_EQ("\"C:\\My Suite\\do32.exe\" /DIGITALITZAR", S(Fila("arc").programa_edicio));
    // Whether %1 is quoted depends on the verb and not on the folders: the metadata verb of arc
    // leaves it bare, while the HTML export of dvc below quotes it.
    EXPECT_EQ("\"C:\\My Suite\\DoDE.exe\" %1 /DT=\"C:\\My Data\" ", S(Fila("arc").ordre_verb1));
    EXPECT_EQ("\"C:\\My Suite\\DoDE.exe\" \"%1\" /H", S(Fila("dvc").ordre_verb1));
}

// The flag is added to the usual value and replaces nothing. It is also expected on rows such as
// img that have no MIME type to leave out.
TEST_F(TaulaTipusDocument, WithoutWin32EveryRowLeavesOutTheMimeValues)
{
    Omple("KeraXon Reader", PF, DD, 0);
    for (int i = 0; i < N_TIPUS_DOCUMENT; ++i)
        EXPECT_EQ(kEsperades[i].flags | REG_TIPUS_SENSE_MIME, taula.tipus[i].flags_registre)
            << kEsperades[i].extensio;
}

// Walks the sources of the icon from the weakest to the strongest: Notepad itself, then the icon
// of the txt class, then that of the ini class. The txt class stays registered in the last step,
// which proves that ini wins over it.
TEST_F(TaulaTipusDocument, ParametersIconComesFromTheIniType)
{
    Omple();
    EXPECT_EQ("notepad.exe", S(Fila("PAR").fitxer_icona));
    EXPECT_EQ(0, Fila("PAR").index_icona);

    PosaClasse("txt", "txtfile", "notepad.exe %1");
    // The value is split at the comma into file and index: "shell32.dll,-152" must give -152, with
    // its sign kept.
    PosaValor(HKEY_CLASSES_ROOT, "txtfile\\DefaultIcon", "", "C:\\WINDOWS\\shell32.dll,-152");
    Omple();
    EXPECT_EQ("C:\\WINDOWS\\shell32.dll", S(Fila("PAR").fitxer_icona));
    EXPECT_EQ(-152, Fila("PAR").index_icona);

    // From here both classes have an icon, so the values expected below can only come from ini.
    PosaClasse("ini", "inifile", "notepad.exe %1");
    PosaValor(HKEY_CLASSES_ROOT, "inifile\\DefaultIcon", "", "C:\\WINDOWS\\system32\\imageres.dll,69");
    Omple();
    EXPECT_EQ("C:\\WINDOWS\\system32\\imageres.dll", S(Fila("PAR").fitxer_icona));
    EXPECT_EQ(69, Fila("PAR").index_icona);
}

// How each extension is classified against the program that opens it today.
TEST_F(TaulaTipusDocument, ClassificationAgainstTheCurrentProgram)
{
    // Another installation of the suite in D:\Old (registered: its USER folder exists) and one
    // in D:\Bare (without it).
    fs::create_directories(dir / "c" / "Old" / "USER");
    // The commands differ in form on purpose: bare paths, a quoted path with blanks, a switch
    // before %1. The expected previous program is the path alone, so shp must yield C:\Program
    // Files\ArcView\arcview.exe without quotes or arguments.
    PosaClasse("kxz", "Old.Kxz", "C:\\Old\\DO32.exe %1");
    PosaClasse("img", "Old.Img", "C:\\Old\\DO32.exe %1");
    PosaClasse("pnt", "Bare.Pnt", "C:\\Bare\\DO32.exe \"%1\"");
    PosaClasse("shp", "ArcView.Shape", "\"C:\\Program Files\\ArcView\\arcview.exe\" \"%1\"");
    PosaClasse("kxm", "Other.Map", "C:\\Other\\mapper.exe %1");
    PosaClasse("rel", "Old.Rel", "C:\\Other\\DoDE.exe %1");
    // This class has the row's own program identifier and its program lies in the installation
    // folder, so there is no previous program to note.
    PosaClasse("vec", "KeraXon.VectorASCII", "C:\\KeraXon\\do32.exe /DT=x \"%1\"");
    // The row names its program as plain "notepad.exe" and the registry gives the full path, yet
    // both must count as the same program.
    PosaClasse("P25", "txtfile", "C:\\WINDOWS\\notepad.exe %1");
    PosaClasse("PAL", "Old.Pal", "C:\\Tools\\edit.exe %1");
    Omple();

    struct CAS
    {
        // One extension, the state expected for it and the program to be remembered as the
        // previous one, or nullptr if there is none.
        const char *ext;
        uint32_t estat;
        const char *anterior;
    };
    // The state depends on the extension as well as on the program: kxz and img are opened by the
    // same C:\Old\DO32.exe but give 18 and 32. Nor does the state tell whether a previous program
    // exists, since dxf and rel both give 17 and only rel has one.
    const CAS casos[] = {
        {"dxf", 17, nullptr},                                   // nobody opens it
        {"kxz", 18, "C:\\Old\\DO32.exe"},                       // the suite elsewhere
        {"img", 32, "C:\\Old\\DO32.exe"},                       // a registered installation
        {"pnt", 16, "C:\\Bare\\DO32.exe"},                      // an unregistered one
        {"shp", 32, "C:\\Program Files\\ArcView\\arcview.exe"}, // another program
        {"kxm", 16, "C:\\Other\\mapper.exe"},                   // taken over
        {"rel", 17, "C:\\Other\\DoDE.exe"},                     // our program elsewhere
        {"vec", 17, nullptr},                                   // ours already
        {"P25", 17, nullptr},                                   // Notepad
        {"PAL", 32, "C:\\Tools\\edit.exe"},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.ext);
        EXPECT_EQ(c.estat, Fila(c.ext).estat);
        EXPECT_EQ(S(c.anterior), S(Fila(c.ext).programa_anterior));
    }
}

// The choice takes two registry entries: Explorer's entry for the extension names an application,
// and the open command of that application leads to the program. Both have to be there before the
// table is filled.
TEST_F(TaulaTipusDocument, UserChoiceInExplorerIsNoted)
{
    PosaValor(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.tif",
              "Application", "viewer.exe");
    // RegSetValue creates the missing keys on the way. For REG_SZ it ignores the length argument,
    // hence the 0.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValue(HKEY_CLASSES_ROOT, "Applications\\viewer.exe\\shell\\open\\command",
                                         REG_SZ, "C:\\Tools\\viewer.exe %1", 0));
    Omple();
    // The user's choice is a second flag beside the usual one, so both must be present.
    EXPECT_EQ(ENLLAC_USUARI_TRIA | ENLLAC_DESA_ANTERIOR, Fila("tif").flags_associacio);
    // The user's choice is the program that opens the extension today.
    EXPECT_EQ(32u, Fila("tif").estat);
    // The mark belongs to a single row: a neighbouring raster type keeps its plain flag.
    EXPECT_EQ(ENLLAC_DESA_ANTERIOR, Fila("jpeg").flags_associacio);
}

// A table for removal is filled without folders or a short name. The rows must still be usable,
// with texts that are empty and not null.
TEST_F(TaulaTipusDocument, RemovalTableHasEmptyFolders)
{
    Omple("", "", "", 0);
    // Joining an empty folder and the program must not leave a backslash at the front.
    EXPECT_EQ("do32.exe", S(Fila("kxm").programa));
    EXPECT_EQ("", S(Fila("kxm").nom_curt));
    // The switch stays with an empty value and keeps its closing blank.
    EXPECT_EQ("/DT= ", S(Fila("kxm").opcions));
    EXPECT_EQ(0x107u | REG_TIPUS_SENSE_MIME, Fila("kxm").flags_registre);
}
} // namespace
