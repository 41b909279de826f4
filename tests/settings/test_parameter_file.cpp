// The parameter file read into the settings record: typed keys with their ranges and messages,
// folder keys with their fallback chain, collection folders, the decoded values and the parts,
// on files written by Python's configparser.
#include "parameter_file_fixture.h"
#include "helpers/fixed_clock.h"

#include "dbf/dbf_field_changes.h"
#include "general/file_operations.h"
#include "general/memory_file.h"

#include <functional>

using namespace kxpar;

// The first half looks at the record as Inicia leaves it, before a file is read. The second half
// reads a file that fills the nested contact data, copies the record and compares pointers as well
// as texts.
TEST_F(ParametresTest, TheNewRecordHoldsTheDefaultsAndItsCopyIsDeep)
{
    Inicia();
    const std::string pr = Windows(prog);
    EXPECT_EQ(pr + "\\Maps", p.ImgDir);
    EXPECT_STREQ(p.ImgDir, p.DirUltimMapa);
    EXPECT_EQ(pr + "\\Palettes", p.PalDir);
    EXPECT_EQ(pr + "\\Symbols", p.SimbolDir);
    EXPECT_EQ(pr + "\\Patterns", p.PatroDir);
    EXPECT_EQ(pr + "\\Template", p.PlantillaDir);
    EXPECT_EQ(pr + "\\Template\\Vert_Usuari.kxm", p.PlantillaVerticUsuari);
    EXPECT_EQ(pr + "\\Template\\Hori_Usuari.kxm", p.PlantillaHoritzUsuari);
    ASSERT_EQ(1u, p.nCollecDir);
    EXPECT_EQ(pr + "\\Maps\\FavoriteCollections", p.CollecDir[0]);
    EXPECT_EQ(42, p.ColorFonsInit);
    EXPECT_EQ(15000, p.MaxVertexsTargetaGrafica);
    EXPECT_STREQ("plane", p.RefSystem);
    EXPECT_STREQ("eng", p.IdiomaMostrar);
    EXPECT_EQ(4, p.VersioEnCrearREL);
    EXPECT_EQ(ROL_RESPONSABLE_DESCONEGUT, p.Organisme.rol);
    // The four numbers are x, y, width and height, the same box that the display test below
    // expects on a 1024x768 display when the file has no MidaCaixaConLoc.
    int32_t caixa[4] = {50, 77, 547, 604};
    EXPECT_EQ(0, memcmp(caixa, p.CaixaConLoc, sizeof caixa));

    // One phone number is enough to give the organisation a nested array, so the copy has a list
    // inside a structure inside the record to duplicate.
    EscriuINI(dir / "KeraXon.par",
              {{"KSA", {}}, {"ORGANISME", {{"OrganisationName", "Agency"}, {"phoneVoice1", "555"}}}});
    // The reader answers 1 for success, while CopiaParametresGenerals below answers 0 for it.
    // Mixing the two conventions up would turn these checks round.
    ASSERT_EQ(1, Llegeix(dir / "KeraXon.par"));
    PARAMETRES_GENERALS c{};
    ASSERT_EQ(0, CopiaParametresGenerals(&p, &c));
    // Different addresses with equal texts show a deep copy. The folder list is checked at both
    // levels, the array itself and the string in it, because a copied array could still point at
    // the original's strings.
    EXPECT_NE(p.ImgDir, c.ImgDir);
    EXPECT_NE(p.CollecDir, c.CollecDir);
    EXPECT_NE(p.CollecDir[0], c.CollecDir[0]);
    EXPECT_STREQ(p.CollecDir[0], c.CollecDir[0]);
    ASSERT_EQ(1u, c.Organisme.contacte.nPhoneVoice);
    EXPECT_NE(p.Organisme.contacte.phoneVoice, c.Organisme.contacte.phoneVoice);
    EXPECT_STREQ("Agency", c.Organisme.OrganisationName);
    // Freeing the copy leaves the original whole (the sanitizer would see a double free).
    AlliberaParametresGenerals(&c);
    EXPECT_STREQ("555", p.Organisme.contacte.phoneVoice[0]);
    EXPECT_TRUE(Caixes().empty());
}

// One file with keys from many sections must be accepted without a single message box, so each
// value here has to be inside what the reader takes, including the special and the very large
// ones.
TEST_F(ParametresTest, GoodValuesReachTheRecord)
{
    Inicia();
    // Some values are chosen for their type or limit. -1 is accepted where it is a special value
    // and not a quantity, and 4000000000 is above INT32_MAX (2147483647), so it arrives whole only
    // if the key is read as unsigned.
    EscriuINI(dir / "KeraXon.par",
              {{"KeraXon",
                {{"DigitsDecimals", "7"},
                 {"XCaixaCoord", "-30"},
                 {"Radi_F3Continu", "12"},
                 {"ColorSeleccio", "(10,20,30)"},
                 {"ColorObjectesSenseAtribut", "(-1,-1,-1)"},
                 {"MinutsCicleTestDirector", "100000"},
                 {"JocCaracDBFPerDefecte", "1252"},
                 {"ParamInfoConsultaLocalitz", "NomFitxer Posicio_XY BaseDadesAlfan"},
                 {"PaginaHTM_AlternativaPresentacio", "inici.htm"}}},
               {"Metrica", {{"PercentPantallaSeleccio", "0.75"}, {"ModeGestioZoom", "2"}}},
               {"GPS", {{"RadiSeguimentGPS", "12.5"}}},
               {"Hardware",
                {{"TempsArrossegamentDinamicSegons", "-1"},
                 {"N_PntNod_SenseAturarRedib_x_clic", "-1"},
                 {"MaxNVistesWMSSalvades", "4000000000"},
                 {"GestioMemoriaJPEG", "2"}}},
               {"Xarxa", {{"TempsEsperaRespostaXarxa", "1800"}}},
               {"KSA", {{"CampsAmbMesuresEllipsoidals", "0"}}},
               {"CONFIG_METADATA", {{"IdiomaMostrar", "spanish"}, {"PlantillaObligatoriUsu", "obl.kxm"}}},
               {"GEODATABASE", {{"RefrescLlistaCapesSDO", "0"}}}});
    ASSERT_EQ(1, Llegeix(dir / "KeraXon.par"));
    // The streamed front() is evaluated only when the check fails, which is when there is a box to
    // show. On success the empty list is not touched.
    EXPECT_TRUE(Caixes().empty()) << Caixes().front();
    EXPECT_EQ(7, p.DigitsDecimals);
    EXPECT_EQ(-30, p.XCaixaCoord);
    EXPECT_EQ(12, p.Radi_F3Continu);
    // The first component goes into the lowest byte: (10,20,30) becomes 10 + 20 * 256 + 30 * 65536
    // = 1971210.
    EXPECT_EQ(10u | (20u << 8) | (30u << 16), p.ColorSeleccio);
    EXPECT_EQ(100000, p.MinutsCicleTestDirector);
    EXPECT_EQ(1252, p.JocCaracDBFPerDefecte);
    // The three names in the key set three flags of the array and leave the other seven at 0. The
    // position of a flag is fixed by the item, so comparing the whole array also catches a flag
    // set in the wrong place.
    const uint8_t items[N_ITEMS_INFO_CONSULTA_LOCALITZ] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(0, memcmp(items, p.InfoConsultaLocalitz, sizeof items));
    EXPECT_STREQ("inici.htm", p.PaginaHTM_AlternativaPresentacio);
    EXPECT_DOUBLE_EQ(0.75, p.PercentPantallaSeleccio);
    EXPECT_EQ(2, p.ModeGestioZoom);
    EXPECT_DOUBLE_EQ(12.5, p.RadiSeguimentGPS);
    EXPECT_DOUBLE_EQ(-1.0, p.TempsArrossegamentDinamicSegons);
    EXPECT_EQ(-1, p.N_PntNod_SenseAturarRedib_x_clic);
    EXPECT_EQ(4000000000u, p.MaxNVistesWMSSalvades);
    EXPECT_EQ(2, p.GestioMemoria.JPEG);
    // Reading also sets the global GESTIO_MEMORIA, so a read has an effect outside the record it
    // is given.
    EXPECT_EQ(2, GESTIO_MEMORIA.JPEG);
    EXPECT_EQ(1800, p.TempsEsperaRespostaXarxa);
    EXPECT_EQ(0, p.CampsAmbMesuresEllipsoidals);
    // The language is stored as a code, not as written: "spanish" becomes "spa".
    EXPECT_STREQ("spa", p.IdiomaMostrar);
    // A bare file name is stored as a full path, here in the folder where the parameter file lies.
    EXPECT_EQ(Windows(dir / "obl.kxm"), p.PlantillaObligatoriUsu);
    EXPECT_EQ(0, p.RefrescLlistaCapesSDO);
}

// Each row puts one bad value alone in a file. The read must still succeed with 1, show exactly
// the expected message and leave the default in the field.
TEST_F(ParametresTest, WrongValuesGiveTheirMessageAndTheDefault)
{
    const std::string f = Windows(dir / "KeraXon.par");
    struct CAS
    {
        const char *seccio, *clau, *valor;
        std::string missatge;
        // Picks out the field under test. Returning double lets integer, enumerated and floating
        // fields share one table, and the integer defaults used here are exact in a double.
        std::function<double(const PARAMETRES_GENERALS &)> camp;
        double defecte;
    };
    // Numbers just outside a range test its ends: 16 for 0 to 15, 40 for 41 to 45, 301 for 1 to
    // 300, 32768 for 1 to 32767. Words such as "dos" or "ample" get the message for an incorrect
    // value instead. "4x" must be refused although it starts with a valid version, so the whole
    // text has to match.
    const std::vector<CAS> casos = {
        {"KeraXon", "DigitsDecimals", "16",
         FormataMissatge(msg_general::Param_s_s_fora_de_rang_d_d_Usare_d, "DigitsDecimals", f.c_str(), 0, 15,
                         2),
         [](const auto &r) { return r.DigitsDecimals; }, 2},
        {"KeraXon", "PalExt", "dos",
         FormataMissatge(msg_general::Param_s_s_incorrecte_Usare_s, "PalExt", f.c_str(), "1"),
         [](const auto &r) { return r.PalExt; }, 1},
        {"KeraXon", "ColorFonsInit", "40",
         FormataMissatge(msg_general::Param_s_s_fora_de_rang_d_d_Usare_d, "ColorFonsInit", f.c_str(), 41, 45,
                         42),
         [](const auto &r) { return r.ColorFonsInit; }, 42},
        {"KeraXon", "TestIdGr", "0",
         FormataMissatge(msg_general::Param_s_s_fora_de_rang_d_d_Usare_d, "TestIdGr", f.c_str(), 1, 2, 1),
         [](const auto &r) { return r.TestIdGr; }, 1},
        {"KeraXon", "MinutsCicleTestDirector", "0",
         FormataMissatge(msg_general::Param_s_s_fora_de_rang_d_d_Usare_d, "MinutsCicleTestDirector",
                         f.c_str(), 1, INT32_MAX, 60),
         [](const auto &r) { return r.MinutsCicleTestDirector; }, 60},
        {"Metrica", "PercentPantallaSeleccio", "0.4",
         FormataMissatge(msg_general::Param_s_s_fora_de_rang_f_f_Usare_f, "PercentPantallaSeleccio",
                         f.c_str(), 0.5, 1.0, 1.0),
         [](const auto &r) { return r.PercentPantallaSeleccio; }, 1.0},
        {"Hardware", "X_mm_Pantalla", "ample",
         FormataMissatge(msg_general::Param_s_s_incorrecte_Usare_s, "X_mm_Pantalla", f.c_str(),
                         "260.000000000000"),
         [](const auto &r) { return r.X_mm_Pantalla; }, 260},
        {"Hardware", "GestioMemoriaJPEG", "3",
         FormataMissatge(msg_general::Param_s_s_s_fora_de_rang_u_u_Usare_u, "GestioMemoriaJPEG", "Hardware",
                         f.c_str(), 0u, 2u, 0u),
         [](const auto &r) { return r.GestioMemoria.JPEG; }, 0},
        {"Hardware", "TempsEsperaRespostaECWP", "301",
         FormataMissatge(msg_general::Param_s_s_fora_de_rang_d_d_Usare_d, "TempsEsperaRespostaECWP",
                         f.c_str(), 1, 300, 7),
         [](const auto &r) { return r.TempsEsperaRespostaECWP; }, 7},
        {"Xarxa", "MaxReintents_2_Xarxa", "32768",
         FormataMissatge(msg_general::Param_s_s_fora_de_rang_d_d_Usare_d, "MaxReintents_2_Xarxa", f.c_str(),
                         1, 32767, 10),
         [](const auto &r) { return r.MaxReintents_2_Xarxa; }, 10},
        {"GPS", "PercentPantallaNOCentratGPS", "101",
         FormataMissatge(msg_general::Param_s_s_fora_de_rang_d_d_Usare_d, "PercentPantallaNOCentratGPS",
                         f.c_str(), 0, 100, 80),
         [](const auto &r) { return r.PercentPantallaNOCentratGPS; }, 80},
        {"KeraXon", "GestZoom", "Zoom",
         FormataMissatge(msg_general::Param_s_s_s_incorrecte_Usare_s, "GestZoom", "KeraXon", f.c_str(),
                         "KeraXon"),
         [](const auto &r) { return r.GestZoom; }, GEST_ZOOM_KERAXON},
        {"KSA", "VersioEnCrearREL", "2",
         FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, "2", "VersioEnCrearREL",
                         "KSA", f.c_str()),
         [](const auto &r) { return r.VersioEnCrearREL; }, 4},
        {"KSA", "VersioEnCrearREL", "4x",
         FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, "4x", "VersioEnCrearREL",
                         "KSA", f.c_str()),
         [](const auto &r) { return r.VersioEnCrearREL; }, 4},
    };
    for (const CAS &c : casos)
    {
        // Each round rewrites the same path, so the cached INI contents and the recorded boxes of
        // the round before are dropped first. Otherwise a row could be judged by its predecessor's
        // value or message.
        ReiniciaCacheINI();
        KxGravadoraBuida();
        // The record owns allocated strings, so the old one is freed before Inicia builds the
        // next. The flag covers the first round, when there is no record to free yet.
        if (iniciat) AlliberaParametresGenerals(&p);
        Inicia();
        EscriuINI(dir / "KeraXon.par", {{c.seccio, {{c.clau, c.valor}}}});
        ASSERT_EQ(1, Llegeix(dir / "KeraXon.par")) << c.clau;
        // The whole list is compared, so a second box fails the row as surely as a wrong text.
        EXPECT_EQ(std::vector<std::string>{c.missatge}, Caixes()) << c.clau << "=" << c.valor;
        EXPECT_DOUBLE_EQ(c.defecte, c.camp(p)) << c.clau;
    }
}

// The counterpart of the wrong values: texts that are translated into another value. The rows
// share one check at the end that no message box appeared.
TEST_F(ParametresTest, DecodedValues)
{
    struct CAS
    {
        const char *seccio, *clau, *valor;
        std::function<double(const PARAMETRES_GENERALS &)> camp;
        double esperat;
    };
    // Words are matched without regard to case, and "4+DOC" is held as version 3. The row with 900
    // adds two fields to reach 1800. As the first of them defaults to 15000, a limit that the key
    // did not reach would show in the sum.
    const std::vector<CAS> casos = {
        {"KeraXon", "GestZoom", "windows", [](const auto &r) { return r.GestZoom; }, GEST_ZOOM_WINDOWS},
        {"KeraXon", "GestZoom", "KERAXON", [](const auto &r) { return r.GestZoom; }, GEST_ZOOM_KERAXON},
        {"KSA", "VersioEnCrearREL", "4+DOC", [](const auto &r) { return r.VersioEnCrearREL; }, 3},
        {"KSA", "VersioEnCrearREL", "4+doc", [](const auto &r) { return r.VersioEnCrearREL; }, 3},
        {"KSA", "VersioEnCrearREL", "1", [](const auto &r) { return r.VersioEnCrearREL; }, 1},
        // Both limits taken from the one key when the first is absent.
        {"Hardware", "MaxVertexsTargetaGraficaOImpressora", "900",
         [](const auto &r) { return r.MaxVertexsTargetaGrafica + r.MaxVertexsImpressora; }, 1800},
        // A blank list of items keeps every item.
        {"KeraXon", "ParamInfoConsultaLocalitz", "  ",
         [](const auto &r)
         {
             // The flags are 0 or 1, so their sum equals the number of items exactly when each of
             // them is set.
             int n = 0;
             for (uint8_t i : r.InfoConsultaLocalitz)
                 n += i;
             return n;
         },
         N_ITEMS_INFO_CONSULTA_LOCALITZ},
    };
    for (const CAS &c : casos)
    {
        ReiniciaCacheINI();
        if (iniciat) AlliberaParametresGenerals(&p);
        Inicia();
        EscriuINI(dir / "KeraXon.par", {{c.seccio, {{c.clau, c.valor}}}});
        ASSERT_EQ(1, Llegeix(dir / "KeraXon.par"));
        EXPECT_DOUBLE_EQ(c.esperat, c.camp(p)) << c.clau << "=" << c.valor;
    }
    EXPECT_TRUE(Caixes().empty());
    // The way back from number to text gives the upper-case spelling, whichever case the file
    // used.
    EXPECT_STREQ("4+DOC", DonaTextVersioEnCrearREL(3));
}

TEST_F(ParametresTest, FolderKeysFollowTheirFallbackChain)
{
    // The common file lies in "conf" with a "dades" folder beside it; the program folder holds
    // "propi" and its own "Palettes".
    fs::create_directories(dir / "conf" / "dades");
    fs::create_directories(prog / "propi");
    fs::create_directories(prog / "Palettes");
    fs::create_directories(dir / "absoluta");
    const std::string abs = Windows(dir / "absoluta");
    // Each key stops at a different step of the search. "." is the folder of the parameter file,
    // "dades" is found beside that file, "propi" in the program folder, and the absolute path is
    // taken as it stands. "no_hi_es" exists in neither place, so the program's own Palettes folder
    // takes over.
    EscriuINI(dir / "conf" / "KeraXon.par", {{"KeraXon",
                                              {{"ImgDir", "."},
                                               {"PalDir", "no_hi_es"},
                                               {"SimbolDir", "propi"},
                                               {"PatroDir", "dades"},
                                               {"PlantillaDir", abs},
                                               {"CollecDir", ""}}}});
    Inicia();
    ASSERT_EQ(1, Llegeix(dir / "conf" / "KeraXon.par"));
    EXPECT_EQ(Windows(dir / "conf"), p.ImgDir);
    EXPECT_STREQ(p.ImgDir, p.DirUltimMapa);
    EXPECT_EQ(Windows(prog / "Palettes"), p.PalDir);
    EXPECT_EQ(Windows(prog / "propi"), p.SimbolDir);
    EXPECT_EQ(Windows(dir / "conf" / "dades"), p.PatroDir);
    EXPECT_EQ(abs, p.PlantillaDir);

    // Without the program's own folder, drive C: takes the value; without drive C:, the program
    // folder itself. An empty value keeps the default.
    EscriuINI(dir / "conf" / "KeraXon.par", {{"KeraXon", {{"ImgDir", "no_hi_es"}, {"SimbolDir", ""}}}});
    // The file was rewritten under the same path, so the cache is dropped before the next read.
    // The record is deliberately not started afresh, which matters for the empty SimbolDir below.
    ReiniciaCacheINI();
    ASSERT_EQ(1, Llegeix(dir / "conf" / "KeraXon.par"));
    EXPECT_STREQ("C:\\", p.ImgDir);
    // An empty value leaves what the record already holds. That is "propi" from the first read,
    // not the Symbols folder that Inicia sets.
    EXPECT_EQ(Windows(prog / "propi"), p.SimbolDir);
    // Drive C: is mapped to a folder through this variable. Naming a folder that does not exist
    // takes the drive away, and the drive state has to be reset before the read for the change to
    // count.
    setenv("KX_DRIVE_C", (dir / "no_existeix").c_str(), 1);
    KxReiniciaUnitats();
    ReiniciaCacheINI();
    ASSERT_EQ(1, Llegeix(dir / "conf" / "KeraXon.par"));
    EXPECT_EQ(Windows(prog), p.ImgDir);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ParametresTest, ACollectionFolderNamedTwiceIsListedOnce)
{
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    // Seven keys leave two folders. The full path to "A" and "b\..\a" are the first folder again
    // under other spellings, "b" repeats ".\b", the blank value is passed over and "c" is dropped
    // because no such folder exists.
    EscriuINI(dir / "KeraXon.par", {{"KeraXon",
                                     {{"CollecDir", "a"},
                                      {"CollecDir1", Windows(dir / "A")},
                                      {"CollecDir2", ".\\b"},
                                      {"CollecDir3", "b\\..\\a"},
                                      {"CollecDir4", "b"},
                                      {"CollecDir5", " "},
                                      {"CollecDir6", "c"}}}});
    Inicia();
    ASSERT_EQ(1, Llegeix(dir / "KeraXon.par", PART_PARAMETRES_COLLECCIONS));
    ASSERT_EQ(2u, p.nCollecDir);
    EXPECT_EQ(Windows(dir / "a"), p.CollecDir[0]);
    // Compared as a file and not as text, because the entry came from ".\b" and the test does not
    // fix how its path is spelled.
    EXPECT_TRUE(EsMateixFitxer(p.CollecDir[1], Windows(dir / "b").c_str(), false, nullptr));
}

// The same file is read three times into one record, a part at a time. After each read the fields
// of the other parts must still hold what they held before.
TEST_F(ParametresTest, EachPartReadsOnlyItsKeys)
{
    fs::create_directories(dir / "col");
    EscriuINI(dir / "KeraXon.par", {{"KeraXon", {{"DigitsDecimals", "9"}, {"CollecDir", "col"}}},
                                    {"Batch", {{"LastBatName", "darrer.bat"}, {"LastPSName", "darrer.ps"}}}});
    Inicia();
    ASSERT_EQ(1, Llegeix(dir / "KeraXon.par", PART_PARAMETRES_LAST_BAT));
    EXPECT_STREQ("darrer.bat", p.LastBatName);
    EXPECT_STREQ("", p.LastPSName);
    // The file says 9, but that key does not belong to the part being read, so the default 2
    // stays.
    EXPECT_EQ(2, p.DigitsDecimals);
    ASSERT_EQ(1, Llegeix(dir / "KeraXon.par", PART_PARAMETRES_LAST_PS));
    EXPECT_STREQ("darrer.ps", p.LastPSName);
    ASSERT_EQ(1, Llegeix(dir / "KeraXon.par", PART_PARAMETRES_COLLECCIONS));
    EXPECT_EQ(Windows(dir / "col"), p.CollecDir[0]);
    EXPECT_EQ(2, p.DigitsDecimals);
    EXPECT_TRUE(Caixes().empty());

    // 4 is not accepted as a part: the reader returns 0 and shows one box that names 'LecKXPar'.
    EXPECT_EQ(0, Llegeix(dir / "KeraXon.par", 4));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("'LecKXPar'")) << Caixes()[0];
}

TEST_F(ParametresTest, TheInformationBoxIsFittedToTheDisplay)
{
    struct CAS
    {
        const char *pantalla, *valor;
        int32_t caixa[4];
    };
    // A box that reaches past the display is scaled in all four numbers by one factor and
    // truncated. In the last row 20 + 3980 = 4000 on a width of 2000 gives a factor of 0.5, hence
    // 10, 0, 1990, 250. The single value 400 keeps the position and halves the size, 547 to 273
    // and 604 to 302, while "10,20,300,200" fits and is left alone.
    const std::vector<CAS> casos = {
        {"1024x768", nullptr, {50, 77, 547, 604}},
        {"1024x768", "400", {50, 77, 273, 302}},
        {"1024x768", "10,20,300,200", {10, 20, 300, 200}},
        // 597 x 681 on a 640 x 480 display: shrunk by 480 / 681.
        {"640x480", nullptr, {35, 54, 385, 425}},
        {"2000x1000", "20,0,3980,500", {10, 0, 1990, 250}},
    };
    for (const CAS &c : casos)
    {
        // The display size comes from this variable, so the window state is reset after setting it
        // and before the file is read, when the box is fitted.
        setenv("KX_DISPLAY", c.pantalla, 1);
        KxReiniciaFinestres();
        ReiniciaCacheINI();
        if (iniciat) AlliberaParametresGenerals(&p);
        Inicia();
        // The section is written even when the row has no value, so a null row tests an absent key
        // in a section that exists.
        INI ini = {{"KeraXon", {}}};
        if (c.valor) ini[0].second.push_back({"MidaCaixaConLoc", c.valor});
        EscriuINI(dir / "KeraXon.par", ini);
        ASSERT_EQ(1, Llegeix(dir / "KeraXon.par"));
        EXPECT_EQ(std::vector<int32_t>(c.caixa, c.caixa + 4),
                  std::vector<int32_t>(p.CaixaConLoc, p.CaixaConLoc + 4))
            << c.pantalla << " " << (c.valor ? c.valor : "-");
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ParametresTest, OldWindowsLoseTheModernPrinterBoxAndTheColourCanBeKept)
{
    EscriuINI(dir / "KeraXon.par",
              {{"KeraXon", {{"CaixaModernaTriaImpressora", "1"}, {"ColorFonsInit", "44"}}}});
    Inicia();
    ASSERT_EQ(1, Llegeix(dir / "KeraXon.par", PART_PARAMETRES_TOTS, VERSIO_WIN7));
    EXPECT_EQ(1, p.CaixaModernaTriaImpressora);
    EXPECT_EQ(44, p.ColorFonsInit);
    // The file stays the same and still says 1. The version passed to the reader is the one thing
    // that changes, and it forces the field to 0.
    for (uint32_t v : {VERSIO_WIN95, VERSIO_WIN98, VERSIO_WINNT4})
    {
        ASSERT_EQ(1, Llegeix(dir / "KeraXon.par", PART_PARAMETRES_TOTS, v));
        EXPECT_EQ(0, p.CaixaModernaTriaImpressora) << v;
    }
    p.ColorFonsInit = 41;
    EscriuINI(dir / "KeraXon.par", {{"KeraXon", {{"ColorFonsInit", "45"}}}});
    ReiniciaCacheINI();
    const std::string f = Windows(dir / "KeraXon.par");
    // With the fourth argument at 1 the record keeps its own colour, 41. The file's 45 is not
    // lost: it is left in COLOR_FONS_INIT_LLEGIT.
    ASSERT_EQ(1, LlegeixFitxerParametres(f.c_str(), &p, PART_PARAMETRES_TOTS, 1, VERSIO_WIN7));
    EXPECT_EQ(41, p.ColorFonsInit);
    EXPECT_EQ(45, COLOR_FONS_INIT_LLEGIT);
}

TEST_F(ParametresTest, MetricSystemsTheirUnitsAndTheOrganisation)
{
    // An empty RefUnits asks for the units of the reference system itself. The screen's system has
    // a name that the tables do not know, to show both outcomes from one file.
    EscriuINI(dir / "KeraXon.par",
              {{"Metrica",
                {{"RefSystem", "UTM-31N-ETRS89"},
                 {"RefUnits", ""},
                 {"RefSystemScreen", "NO-EXISTEIX"},
                 {"ConversorLong", "0.001"},
                 {"UnitLong", "km"}}},
               {"ORGANISME", {{"OrganisationName", "Institut"}, {"IndividualName", "Anna"}}}});
    Inicia();
    ASSERT_EQ(1, Llegeix(dir / "KeraXon.par"));
    EXPECT_STREQ("UTM-31N-ETRS89", p.RefSystem);
    EXPECT_EQ(1, p.RefSystemConstruible);
    // The system's units come from its projection.
    EXPECT_STREQ("m", p.RefUnits);
    // An unknown system is no error: its name is kept, the flag beside it says that it cannot be
    // built, and its units become "?".
    EXPECT_STREQ("NO-EXISTEIX", p.RefSystemScreen);
    EXPECT_EQ(0, p.RefSystemScreenConstruible);
    EXPECT_STREQ("?", p.RefUnitsScreen);
    EXPECT_DOUBLE_EQ(0.001, p.conversor_longitud);
    EXPECT_STREQ("km", p.unitat_longitud);
    EXPECT_STREQ("Institut", p.Organisme.OrganisationName);
    EXPECT_STREQ("Anna", p.Organisme.IndividualName);
    EXPECT_EQ(ROL_RESPONSABLE_DESCONEGUT, p.Organisme.rol);

    // "plane" is unknown to the tables: its units are "?", not "pixels"; a file without a
    // contact gives the empty one.
    EscriuINI(dir / "KeraXon.par", {{"Metrica", {{"RefUnits", ""}}}});
    ReiniciaCacheINI();
    // The record is freed and started again because keys absent from the new file would otherwise
    // keep the values of the first one, such as its RefSystem and its contact.
    AlliberaParametresGenerals(&p);
    Inicia();
    ASSERT_EQ(1, Llegeix(dir / "KeraXon.par"));
    EXPECT_STREQ("plane", p.RefSystem);
    EXPECT_STREQ("?", p.RefUnits);
    EXPECT_FALSE(ResponsableTeContingut(&p.Organisme));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ParametresTest, WithoutAFileNameTheSuitesFileIsFoundInTheWorkingFolderFirst)
{
    EscriuINI(prog / "KeraXon.par", {{"KeraXon", {{"DigitsDecimals", "5"}}}});
    Inicia();
    ASSERT_EQ(1, LlegeixFitxerParametres(nullptr, &p, PART_PARAMETRES_TOTS, 0, VERSIO_WIN7));
    // FITXER_PARAMETRES tells which file the search settled on, so the test checks the place as
    // well as the value.
    EXPECT_EQ(Windows(prog / "KeraXon.par"), FITXER_PARAMETRES);
    EXPECT_EQ(5, p.DigitsDecimals);
    // The program folder's file is still there. The second read must prefer the new one in the
    // working folder, giving 6 instead of 5.
    EscriuINI(dir / "KeraXon.par", {{"KeraXon", {{"DigitsDecimals", "6"}}}});
    ASSERT_EQ(1, LlegeixFitxerParametres(nullptr, &p, PART_PARAMETRES_TOTS, 0, VERSIO_WIN7));
    EXPECT_EQ(Windows(dir / "KeraXon.par"), FITXER_PARAMETRES);
    EXPECT_EQ(6, p.DigitsDecimals);
}

TEST_F(ParametresTest, OnlyTheKeyValueThreeGivesTablesOrdinaryStreams)
{
    // Before a file has been read the mode is already 1, the same as for an absent key.
    EXPECT_EQ(1, DonaGestioMemoriaTaules());
    struct CAS
    {
        const char *valor;
        int mode;
    };
    for (const CAS &c : std::vector<CAS>{{"3", 0}, {"0", 1}, {"1", 1}, {"2", 1}, {nullptr, 1}, {"4", 1}})
    {
        // DonaGestioMemoriaTaules takes no record, so its answer rests on state outside p. That
        // state is reset as well, or a round could inherit the mode of the one before.
        ReiniciaParametresGenerals();
        ReiniciaCacheINI();
        if (iniciat) AlliberaParametresGenerals(&p);
        Inicia();
        INI ini = {{"Hardware", {}}};
        if (c.valor) ini[0].second.push_back({"GestioMemoriaTaules", c.valor});
        EscriuINI(dir / "KeraXon.par", ini);
        ASSERT_EQ(1, Llegeix(dir / "KeraXon.par"));
        EXPECT_EQ(c.mode, DonaGestioMemoriaTaules()) << (c.valor ? c.valor : "absent");
    }
}

TEST_F(ParametresTest, FieldOperationsByFileNameLeaveTheSameTablesOnBothRoads)
{
    // Both roads date the tables they rewrite: one day for both.
    const kxsuport::DataFixa data;
    // Forty rows whose last text has 0 to 6 characters, so empty and partly filled cells both pass
    // through each rewrite.
    const std::string files = "[('n%d' % i, i * 1.5, 'x' * (i % 7)) for i in range(40)]";
    std::string resultat[2];
    for (int carretera = 0; carretera < 2; carretera++)
    {
        ReiniciaParametresGenerals();
        ReiniciaCacheINI();
        if (iniciat) AlliberaParametresGenerals(&p);
        Inicia();
        // "3" selects ordinary streams, mode 0, for the first round and "1" selects mode 1 for the
        // second. The assertion below makes sure that the two rounds really differ.
        EscriuINI(dir / "KeraXon.par", {{"Hardware", {{"GestioMemoriaTaules", carretera == 0 ? "3" : "1"}}}});
        ASSERT_EQ(1, Llegeix(dir / "KeraXon.par"));
        ASSERT_EQ(carretera == 0 ? 0 : 1, DonaGestioMemoriaTaules());
        const fs::path t = dir / ("t" + std::to_string(carretera) + ".dbf");
        ASSERT_TRUE(EscriuTaula(t, "NOM C(6); VALOR N(8,2); TEXT C(10); ALTRE C(4)",
                                "[r + ('z',) for r in " + files + "]"));
        const std::string nom = Windows(t);
        // The order of the operations matters for the indexes. Field 0 is widened to 9, the last
        // field, 3, is deleted, and so fields 2 and 1 keep their places for the renaming and the
        // change of type.
        ASSERT_EQ(1, CanviaMidaCampDBFObrintFitxer(nom.c_str(), 0, 9, 0, 0, 0, MIDA_CAMP_MANTE_DIGITS));
        ASSERT_EQ(1, EsborraCampsDBF(nom.c_str(), 3, 3, 0, 0));
        ASSERT_EQ(1, CanviaNomCamp(nom.c_str(), 2, "NOU", 0, 0));
        ASSERT_EQ(1, CanviaTipusCampDBFObrintFitxer(nom.c_str(), 1, 'C', 0, 0, 0));
        resultat[carretera] = KxLlegeixFitxerProva(t);
    }
    EXPECT_TRUE(Caixes().empty());
    // Two files that could not be read would give equal empty strings, so emptiness is ruled out
    // before the comparison.
    ASSERT_FALSE(resultat[0].empty());
    EXPECT_EQ(resultat[0], resultat[1]);
    // An independent reader confirms the final layout. One table is enough, since the two were
    // just compared byte for byte.
    EXPECT_EQ("NOM:C:9 VALOR:C:8 NOU:C:10\n",
              Python("from dbfread import DBF\n"
                     "t = DBF(" +
                     Literal((dir / "t0.dbf").string()) +
                     ")\n"
                     "print(' '.join('%s:%s:%d' % (f.name, f.type, f.length) for f in t.fields))\n"));
}
