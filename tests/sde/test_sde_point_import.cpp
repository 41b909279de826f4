// The import of SDE point layers, checked with independent readers: the ".pnt" through the
// `struct` reader of tests/vector into Shapely points, "T.dbf" through dbfread and dbfdump, and
// "T.rel" through configparser; selection passes, skipped shapes, multipoints, heights, the
// replacement of an earlier layer only by a complete one, and the progress texts.
#include "sde_layers_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/table_handle_types.h"
#include "general/strings.h"
#include "helpers/configparser.h"
#include "odbc/condition_sets.h"
#include "refsys/envelope.h"
#include "sde/sde_layer_link.h"
#include "sde/sde_point_import.h"
#include "vector/height_section.h"
#include "win32/ui.h"
#include "win32/ui_backend.h"
#include "win32/windows.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <regex>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Texts the status window was given, in the order they came. It lives outside the fixture because
// a window procedure has no access to it, so a test clears it before the import it wants to look
// at.
std::vector<std::string> g_estat_punts;

LRESULT CALLBACK ProcEstatImportacio(HWND h, UINT m, WPARAM w, LPARAM l)
{
    // For WM_SETTEXT the LPARAM holds the address of the new text. It is copied at once, as the
    // sender's buffer need not outlive the message, and DefWindowProc below still handles the
    // message as usual.
    if (m == WM_SETTEXT) g_estat_punts.push_back(reinterpret_cast<const char *>(l));
    return DefWindowProc(h, m, w, l);
}

// A point layer GIS.PTS: attribute columns of several types and shapes set by each test.
class ImportPuntsSDE : public CapesSDE
{
  protected:
    void SetUp() override
    {
        CapesSDE::SetUp();
        Capa(9, "GIS.PTS", SE_POINT_TYPE_MASK, 0, {0, 0, 1000, 1000});
        Columna("GIS.PTS", "OBJECTID", SE_INTEGER_TYPE, 10, 0, SE_REGISTRATION_ROW_ID_COLUMN_TYPE_SDE);
        Columna("GIS.PTS", "NAME", SE_STRING_TYPE, 12);
        Columna("GIS.PTS", "DEPTH", SE_DOUBLE_TYPE, 12, 3);
        Columna("GIS.PTS", "CLASS", SE_SMALLINT_TYPE, 4);
        Columna("GIS.PTS", "BUILT", SE_DATE_TYPE, 0);
        Columna("GIS.PTS", "SHAPE", SE_SHAPE_TYPE, 0);
        fs::create_directories(dir / "out");
        // The output name carries no extension; the import adds ".pnt", "T.dbf" and "T.rel" to it,
        // as the names read back by the tests show.
        CopiaCadenaLimitada(capa.NomFitxerSortida, Nom("out/pts").c_str(), sizeof capa.NomFitxerSortida);
    }
    void TearDown() override
    {
        // A test that stops before the layer is open leaves the flag false, and then there is
        // nothing to close. Closing comes before the base class is torn down.
        if (oberta) Tanca(capa);
        KxReiniciaFinestres();
        CapesSDE::TearDown();
    }
    void Obre()
    {
        // A failed ASSERT here returns from this helper alone, so the flag stays false and
        // TearDown does not close a layer that never opened. Tests call this after their first
        // rows and shapes are in place.
        ASSERT_EQ(ObreCapaSDE(Enllac("pts.rel", "GIS.PTS").c_str(), nullptr, 0, &capa), 0);
        oberta = true;
        // Set again after opening, so that the name holds whatever ObreCapaSDE does to the
        // structure it is handed.
        CopiaCadenaLimitada(capa.NomFitxerSortida, Nom("out/pts").c_str(), sizeof capa.NomFitxerSortida);
    }
    void Fila(int32_t id, const char *nom, const char *fondaria, const char *classe, const char *data)
    {
        // The row must exist before its values are set. Values go in as texts whatever the column
        // type, and nullptr stands for a null value. A row that gets no call of Forma has no
        // shape.
        Funcio<PFN_sdestub_add_row>("sdestub_add_row")("GIS.PTS", id);
        auto v = Funcio<PFN_sdestub_set_value>("sdestub_set_value");
        v("GIS.PTS", id, "OBJECTID", std::to_string(id).c_str());
        v("GIS.PTS", id, "NAME", nom);
        v("GIS.PTS", id, "DEPTH", fondaria);
        v("GIS.PTS", id, "CLASS", classe);
        v("GIS.PTS", id, "BUILT", data);
    }
    // A point or a multipoint (one part and one subpart a point).
    void Forma(int32_t id, std::vector<SE_POINT> punts, std::vector<double> z = {}, int32_t tipus = -1)
    {
        // Offsets 0, 1, 2 and so on make each point a part and a subpart of its own. For three
        // points the same array {0, 1, 2} serves as both the part and the subpart offsets.
        std::vector<int32_t> off;
        for (size_t i = 0; i < punts.size(); i++)
            off.push_back(static_cast<int32_t>(i));
        // Without an explicit type the number of points decides: one gives a point, two or more a
        // multipoint. Tests pass a type to put a line or a nil shape into the point layer.
        if (tipus < 0) tipus = punts.size() > 1 ? SG_MULTI_POINT_SHAPE : SG_POINT_SHAPE;
        Funcio<PFN_sdestub_set_shape>("sdestub_set_shape")(
            "GIS.PTS", id, "SHAPE", tipus, static_cast<int32_t>(off.size()), off.data(),
            static_cast<int32_t>(off.size()), off.data(), static_cast<int32_t>(punts.size()), punts.data(),
            z.empty() ? nullptr : z.data());
    }
    int Importa(uint8_t mante = 0, const ENVOLUPANT *finestra = nullptr, const SE_FILTER *filtre = nullptr,
                CONDICIONS_SELECCIO *seleccio = nullptr, TAULA_BD *taula = nullptr, uint8_t pregunta = 0,
                uint32_t es_3d = 0, uint32_t estructura = 0)
    {
        // The argument order differs from the helper's: es_3d and estructura come last there, so
        // that the frequent calls stay short. The results seen in these tests are 0 for a finished
        // layer, 1 for a failure, and 2 when the user declines or only the structure is written.
        return ImportaPuntsSDE(&capa, es_3d, "plane", finestra, estructura, mante, pregunta, filtre, seleccio,
                               taula, 0, nullptr);
    }
    // The header line and the points of the ".pnt" as the independent reader gives them.
    std::vector<std::string> LlegeixPnt(const std::string &nom = "out/pts.pnt")
    {
        // Starts at -1 so that a reader that was never run cannot pass for one that ended with 0.
        int codi = -1;
        const std::string s = Executa(
            {"/usr/bin/python3", KX_SOURCE_DIR "/tests/vector/read_pnt.py", (dir / nom).string()}, &codi);
        EXPECT_EQ(codi, 0) << s;
        std::vector<std::string> linies;
        size_t p = 0;
        while (p < s.size())
        {
            const size_t q = s.find('\n', p);
            // Without a final newline q is npos and substr stops at the end of the text. With one,
            // no empty line is added: "a\nb\n" gives two entries, so the size of the result is the
            // point count plus the header.
            linies.push_back(s.substr(p, q - p));
            p = q == std::string::npos ? s.size() : q + 1;
        }
        return linies;
    }
    // Every record of "T.dbf" through dbfread, one line each: the field values joined by '|'.
    std::string LlegeixDbf(const std::string &nom = "out/ptsT.dbf")
    {
        // With raw=True dbfread hands over the stored bytes, so the tests see the digits as
        // written, such as "3.500", instead of a converted number. The field list is printed first
        // and ends in a newline even when the table has no records.
        return Python("import dbfread\n"
                      "t = dbfread.DBF(" +
                      kxsuport::LiteralPython((dir / nom).string()) +
                      ", encoding='cp1252', raw=True)\n"
                      "print(','.join('%s:%s%d' % (f.name, f.type, f.length) for f in t.fields))\n"
                      "for r in t:\n"
                      "    print('|'.join(v.decode('cp1252').strip() for v in r.values()))\n");
    }
    std::string Registre() { return Funcio<PFN_sdestub_log>("sdestub_log")(); }

    // Zeroed before use; the flag below tells TearDown whether it holds an open layer.
    CAPA_SDE capa{};
    bool oberta = false;
};

TEST_F(ImportPuntsSDE, PointsTableAndMetadataReadByIndependentReaders)
{
    Fila(1, "Can Pou", "3.5", "2", "2020-01-02 00:00:00");
    Forma(1, {{10, 20}});
    Fila(2, "Null shape", "1", "1", nullptr); // no shape value: skipped
    Fila(3, "Multi", "-0.25", "7", "1999-12-31 00:00:00");
    Forma(3, {{30, 40}, {31, 41}, {32, 42}});
    Fila(4, "Line", "9", "9", nullptr);
    // A shape of another kind in a point layer is passed over without a message, and so is the nil
    // shape of the next row. Neither leaves a point or a record.
    Forma(4, {{0, 0}, {5, 5}}, {}, SG_LINE_SHAPE);
    Fila(5, "Nil", "9", "9", nullptr);
    Forma(5, {{0, 0}}, {}, SG_NIL_SHAPE);
    Fila(6, "Last", nullptr, nullptr, nullptr);
    Forma(6, {{50, 60}});
    Obre();
    ASSERT_EQ(Importa(), 0) << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());

    const std::vector<std::string> pnt = LlegeixPnt();
    // One header line and five points: one from row 1, three from the multipoint of row 3 and one
    // from row 6.
    ASSERT_EQ(pnt.size(), 6u);
    // The extent is given as minimum and maximum x, then minimum and maximum y. It covers the
    // written points alone: the skipped line and nil shape have points at 0,0 that would have
    // pulled both minima down to 0.
    EXPECT_EQ(pnt[0], "kind PNT version 1.1 flags 0 count 5 envelope 10.0 50.0 20.0 60.0");
    EXPECT_EQ(std::vector<std::string>(pnt.begin() + 1, pnt.end()),
              (std::vector<std::string>{"POINT (10 20)", "POINT (30 40)", "POINT (31 41)", "POINT (32 42)",
                                        "POINT (50 60)"}));
    // ID_GRAFIC narrowed to the digits of 5 points; the multipoint's three records share their values.
    const std::string dbf = LlegeixDbf();
    // The identifiers of five points run from 0 to 4, so one digit is enough for ID_GRAFIC.
    EXPECT_EQ(dbf.substr(0, dbf.find('\n')),
              "ID_GRAFIC:N1,OBJECTID:N10,NAME:C12,DEPTH:N12,CLASS:N4,BUILT:D23");
    EXPECT_EQ(dbf.substr(dbf.find('\n') + 1), "0|1|Can Pou|3.500|2|02-01-2020 00:00:00.000\n"
                                              "1|3|Multi|-0.250|7|31-12-1999 00:00:00.000\n"
                                              "2|3|Multi|-0.250|7|31-12-1999 00:00:00.000\n"
                                              "3|3|Multi|-0.250|7|31-12-1999 00:00:00.000\n"
                                              "4|6|Last|0.000|0|\n"); // null numbers are written as 0
    int codi = -1;
    EXPECT_NE(Executa({"dbfdump", (dir / "out/ptsT.dbf").string()}, &codi).find("Multi"), std::string::npos);
    EXPECT_EQ(codi, 0);
    auto rel = kxsuport::ClausConfigparser(dir, dir / "out/ptsT.rel");
    EXPECT_EQ(rel["[IDENTIFICATION]DatasetTitle"], "GIS.PTS (Points)");
    EXPECT_EQ(rel["[TAULA_PRINCIPAL]IdGrafic"], "ID_GRAFIC");
    // The identifier of the final name, not of the temporary one the file was written under.
    EXPECT_TRUE(std::regex_match(rel["[METADADES]FileIdentifier"], std::regex("ptsT_[0-9]{5}")))
        << rel["[METADADES]FileIdentifier"];
    // Nothing left under a temporary name.
    size_t fitxers = 0;
    // rfind with position 0 can match only at the start of the name, so this counts the names
    // beginning with "pts": the points, their table and their metadata.
    for (const fs::directory_entry &f : fs::directory_iterator(dir / "out"))
        fitxers += f.path().filename().string().rfind("pts", 0) == 0 ? 1 : 0;
    EXPECT_EQ(fitxers, 3u);
}

TEST_F(ImportPuntsSDE, IdentifierWidthFollowsThePointCountUnlessKept)
{
    Funcio<PFN_sdestub_generate_layer>("sdestub_generate_layer")("GIS.PTS", "SHAPE", 1234);
    Obre();
    ASSERT_EQ(Importa(), 0);
    std::string dbf = LlegeixDbf();
    EXPECT_EQ(dbf.substr(0, dbf.find('\n')),
              "ID_GRAFIC:N4,OBJECTID:N10,NAME:C12,DEPTH:N12,CLASS:N4,BUILT:D23");
    // The identifiers start at 0, so the last of 1234 points is 1233. The newline in front ties
    // the match to the first column.
    EXPECT_NE(dbf.find("\n1233|"), std::string::npos);
    // The first argument asks to keep the identifier's width, and the field then stays at 20
    // digits instead of shrinking to 4. The call also replaces the layer of the first import
    // without a question.
    ASSERT_EQ(Importa(1), 0);
    dbf = LlegeixDbf();
    EXPECT_EQ(dbf.substr(0, dbf.find('\n')),
              "ID_GRAFIC:N20,OBJECTID:N10,NAME:C12,DEPTH:N12,CLASS:N4,BUILT:D23");
    EXPECT_EQ(LlegeixPnt()[0], "kind PNT version 1.1 flags 0 count 1234 envelope 0.0 999.0 0.0 1.0");
}

TEST_F(ImportPuntsSDE, TwoPassesGiveTheUnionOnceWithProgressTexts)
{
    // 250 points; the conditions select ids above 100, the window gives the complement pass first.
    Funcio<PFN_sdestub_generate_layer>("sdestub_generate_layer")("GIS.PTS", "SHAPE", 250);
    // Ids 1 to 100 fail the condition and 101 to 250 meet it. These lists are what the stub
    // returns for the two WHERE texts registered below, which must match the generated ones to the
    // character, including the blank after 100.
    std::vector<int32_t> fins_100, despres;
    for (int32_t i = 1; i <= 250; i++)
        (i <= 100 ? fins_100 : despres).push_back(i);
    auto where = Funcio<PFN_sdestub_register_where>("sdestub_register_where");
    where("GIS.PTS", "NOT(OBJECTID>100 )", static_cast<int32_t>(fins_100.size()), fins_100.data());
    where("GIS.PTS", "OBJECTID>100 ", static_cast<int32_t>(despres.size()), despres.data());
    Obre();
    BASE_DADES_XP *bd = nullptr;
    TAULA_BD taula{};
    ASSERT_NO_FATAL_FAILURE(TaulaObjectID(&bd, &taula));
    auto *cs = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
    // Marks the condition as one that names its field by text, which ResolNomsCampsCondicions then
    // looks up in the table link.
    cs->Condicio[0].Taula = cs->Condicio[0].Camp = TAULA_CONDICIO_PER_NOM;
    cs->Condicio[0].NomCamp = strdup("OBJECTID");
    cs->Condicio[0].Operador = GT;
    cs->Condicio[0].Valor = strdup("100");
    ASSERT_EQ(ResolNomsCampsCondicions(cs, &taula), 0);

    ASSERT_NO_FATAL_FAILURE(LiniaEstat(capa, "estatpunts", ProcEstatImportacio));
    // Kept aside because the layer's status window is detached after the first import and attached
    // again for the second.
    HWND pare = capa.hDlgEstat;
    g_estat_punts.clear();
    // ENVOLUPANT lists minimum x, maximum x, minimum y, maximum y. This window takes in the whole
    // layer, so the complement pass loses nothing to it.
    const ENVOLUPANT finestra{0, 1000, 0, 1000};
    ASSERT_EQ(Importa(0, &finestra, nullptr, cs, &taula), 0) << ::testing::PrintToString(Caixes());
    capa.hDlgEstat = nullptr;
    // The count appears at each hundred points and again when the second pass opens. Pass one ends
    // at exactly 100, hence the repeated text; pass two reaches 200 and stops at 250 without
    // another. The empty texts clear the line.
    EXPECT_EQ(g_estat_punts, (std::vector<std::string>{"Querying the server...", "", "Points read:        100.",
                                                 "Querying the server...", "", "Points read:        100.",
                                                 "Points read:        200.", ""}));
    const std::vector<std::string> pnt = LlegeixPnt();
    ASSERT_EQ(pnt.size(), 251u);
    EXPECT_EQ(std::set<std::string>(pnt.begin() + 1, pnt.end()).size(), 250u); // each point once

    // With a filter of the first 50 points: those of them that fail the conditions, then every
    // point that meets them; the second pass opening shows the count so far.
    SE_FILTER filtre{};
    ASSERT_EQ(TaulaFuncionsSDE.pSE_shape_create(nullptr, &filtre.shape), SE_SUCCESS);
    // SE_ENVELOPE has another order: minimum x and y, then maximum x and y. The rectangle holds
    // the points (1 0) to (50 0), and the extra half unit keeps its edges off the points.
    const SE_ENVELOPE e{0, 0, 50.5, 0.5};
    ASSERT_EQ(TaulaFuncionsSDE.pSE_shape_generate_rectangle(&e, filtre.shape), SE_SUCCESS);
    strcpy(filtre.table, "GIS.PTS");
    strcpy(filtre.column, "SHAPE");
    filtre.filter_type = SE_SHAPE_FILTER;
    filtre.method = SM_ENVP;
    filtre.truth = 1;
    capa.hDlgEstat = pare;
    g_estat_punts.clear();
    ASSERT_EQ(Importa(0, nullptr, &filtre, cs, &taula), 0) << ::testing::PrintToString(Caixes());
    capa.hDlgEstat = nullptr;
    TaulaFuncionsSDE.pSE_shape_free(filtre.shape);
    EXPECT_EQ(g_estat_punts, (std::vector<std::string>{"Querying the server...", "", "Querying the server...", "",
                                                 "Points read:         50.", "Points read:        100.",
                                                 "Points read:        200.", ""}));
    const std::vector<std::string> amb_filtre = LlegeixPnt();
    // The header, the 50 points of the filter that fail the condition, and the 150 that meet it
    // although they lie outside the filter.
    ASSERT_EQ(amb_filtre.size(), 201u);
    EXPECT_EQ(amb_filtre[1], "POINT (1 0)");
    EXPECT_EQ(amb_filtre[50], "POINT (50 0)");
    EXPECT_EQ(amb_filtre[51], "POINT (101 0)");
    EXPECT_EQ(std::set<std::string>(amb_filtre.begin() + 1, amb_filtre.end()).size(), 200u);
    // The field access made by the name lookup, the two duplicated strings and the set are
    // separate allocations. The table description goes last, as the link refers to it.
    AlliberaAccesACampBD4(&cs->Condicio[0].Acces);
    free(cs->Condicio[0].NomCamp);
    free(cs->Condicio[0].Valor);
    free(cs);
    AlliberaBDXP(bd);
}

TEST_F(ImportPuntsSDE, HeightsGoToThe3DSection)
{
    Fila(1, "a", "1", "1", nullptr);
    Forma(1, {{1, 1}}, {100.5});
    Fila(2, "b", "1", "1", nullptr);
    // One height for each point of the multipoint, in the order of the points.
    Forma(2, {{2, 2}, {3, 3}}, {-4, 7.25});
    Obre();
    ASSERT_EQ(Importa(0, nullptr, nullptr, nullptr, nullptr, 0, 1), 0) << ::testing::PrintToString(Caixes());
    // Flags 16 goes with the 3D section; the plane imports above show 0.
    EXPECT_EQ(LlegeixPnt()[0], "kind PNT version 1.1 flags 16 count 3 envelope 1.0 3.0 1.0 3.0");
    FILE *f = fopen((dir / "out/pts.pnt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Both the positioning and the reading of the section need the point count, which is 3 here
    // and not the 2 rows. The heights chosen are exact in binary, so they can be compared without
    // a tolerance.
    ASSERT_EQ(PosicionaSeccio3DPunts(f, 3), 0);
    REGISTRE_3D *r = LlegeixRegistres3DPunts(f, 3, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(LlegeixZPunt(f, &r[0], 0), 100.5);
    EXPECT_EQ(LlegeixZPunt(f, &r[1], 0), -4);
    EXPECT_EQ(LlegeixZPunt(f, &r[2], 0), 7.25);
    free(r);
    fclose(f);
}

TEST_F(ImportPuntsSDE, StructureOnlyWritesTheEmptyLayerWithTheReservedExtent)
{
    Fila(1, "a", "1", "1", nullptr);
    Forma(1, {{1, 1}});
    Obre();
    capa.AmbitReserva = ENVOLUPANT{-1, 2, -3, 4};
    // The last two arguments ask for heights and for the structure alone. The row set above must
    // not show up in the result.
    ASSERT_EQ(Importa(0, nullptr, nullptr, nullptr, nullptr, 0, 1, 1), 2);
    EXPECT_EQ(LlegeixPnt()[0], "kind PNT version 1.1 flags 16 count 0 envelope -1.0 2.0 -3.0 4.0");
    // With no points to count, the identifier keeps its full width of 20.
    EXPECT_EQ(LlegeixDbf(), "ID_GRAFIC:N20,OBJECTID:N10,NAME:C12,DEPTH:N12,CLASS:N4,BUILT:D23\n");
    EXPECT_EQ(Crides("SE_stream_create"), 0);
}

TEST_F(ImportPuntsSDE, AnEarlierLayerStaysWhenReplacementIsRefusedOrTheImportFails)
{
    for (int32_t id = 1; id <= 5; id++)
    {
        Fila(id, "x", "1", "1", nullptr);
        Forma(id, {{1.0 * id, 1}});
    }
    Obre();
    ASSERT_EQ(Importa(), 0);
    const std::string pnt = Llegeix(dir / "out/pts.pnt"), dbf = Llegeix(dir / "out/ptsT.dbf"),
                      rel = Llegeix(dir / "out/ptsT.rel");
    // Compares the three files byte by byte with the first import and counts whatever is in the
    // folder, so a temporary file is noticed under any name.
    auto iguals = [&]()
    {
        EXPECT_EQ(Llegeix(dir / "out/pts.pnt"), pnt);
        EXPECT_EQ(Llegeix(dir / "out/ptsT.dbf"), dbf);
        EXPECT_EQ(Llegeix(dir / "out/ptsT.rel"), rel);
        size_t n = 0;
        for ([[maybe_unused]] const fs::directory_entry &f : fs::directory_iterator(dir / "out"))
            n++;
        EXPECT_EQ(n, 3u); // no temporary file left
    };
    // Row 2 now differs from the stored layer, so an import that did replace the files would show
    // in the comparison.
    Forma(2, {{99, 99}});
    // The user declines the replacement.
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(Importa(0, nullptr, nullptr, nullptr, nullptr, 1), 2);
    iguals();
    // A fetch that fails mid-stream: the library's message, result 1.
    KxGravadoraBuida();
    // The number given is that of the call to fail, counted from the start of the test. Three past
    // the present count lets the new import fetch two rows before the error.
    Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_stream_fetch", Crides("SE_stream_fetch") + 3, -51);
    EXPECT_EQ(Importa(), 1);
    EXPECT_EQ(Caixes().size(), 1u);
    iguals();
    // Offsets that point past the shape's points: 486 naming the row, nothing read past them.
    KxBuidaCaixesGravadora();
    // The second subpart claims to begin at point 9 of a shape that has two points.
    const int32_t parts[] = {0}, subparts[] = {0, 9};
    const SE_POINT p[] = {{1, 1}, {2, 2}};
    Funcio<PFN_sdestub_set_shape>("sdestub_set_shape")("GIS.PTS", 3, "SHAPE", SG_MULTI_POINT_SHAPE, 1, parts,
                                                       2, subparts, 2, p, nullptr);
    EXPECT_EQ(Importa(), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_NE(Caixes()[0].find("SDETop (3)"), std::string::npos) << Caixes()[0];
    iguals();
    // A point that is not a number: 486 naming the row, nothing written.
    Forma(3, {{3, 1}});
    // One case spoils x with a NaN and the other y with an infinity, so both coordinates and both
    // kinds of value are covered.
    for (const SE_POINT &dolent : {SE_POINT{std::nan(""), 1}, SE_POINT{1, -HUGE_VAL}})
    {
        Forma(4, {dolent});
        KxBuidaCaixesGravadora();
        EXPECT_EQ(Importa(), 1);
        ASSERT_EQ(Caixes().size(), 1u);
        EXPECT_NE(Caixes()[0].find("SDETop (4)"), std::string::npos) << Caixes()[0];
        iguals();
    }
}
} // namespace

namespace
{
// A point that is not a number after rows that wrote fewer shapes than they were (a null shape, a
// line, a nil shape, a multipoint): the message names the row that holds it, not the count of
// shapes written before it.
TEST_F(ImportPuntsSDE, APointThatIsNotANumberIsNamedByItsRow)
{
    Fila(1, "Point", "1", "1", nullptr);
    Forma(1, {{10, 20}});
    Fila(2, "Null shape", "1", "1", nullptr);
    Fila(3, "Multi", "1", "1", nullptr);
    Forma(3, {{30, 40}, {31, 41}});
    Fila(4, "Line", "1", "1", nullptr);
    Forma(4, {{0, 0}, {5, 5}}, {}, SG_LINE_SHAPE);
    Fila(5, "Nil", "1", "1", nullptr);
    Forma(5, {{0, 0}}, {}, SG_NIL_SHAPE);
    Fila(6, "NaN", "1", "1", nullptr);
    // Three points from two shapes come before this one, so a number taken from what was written
    // could not be 6.
    Forma(6, {{std::nan(""), 3}});
    Obre();
    EXPECT_EQ(Importa(), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_NE(Caixes()[0].find("SDETop (6)"), std::string::npos) << Caixes()[0];
    // There was no earlier layer here, so a failed import must leave no file under the final name.
    EXPECT_FALSE(fs::exists(dir / "out/pts.pnt"));
}
} // namespace
