/*
 * Checks what a user is told about a reference system: rows of label and value, plain text in
 * sections, the classification of identifiers, and the dialog that lists the rows. The rows are
 * flattened to text with tabs and line ends, the same form the dialog puts on the clipboard, so
 * one helper serves both. Dialog tests queue their scripted steps before opening the dialog, and a
 * hook run after its creation inspects the live window. The dialog keeps its rectangle and column
 * widths between openings, so the fixture clears that state, the hook and the clipboard around the
 * tests.
 */
#include "refsys/refsys_description.h"

#include "general/dialog_helpers.h"
#include "general/memory_blocks.h"
#include "messages/general.h"
#include "refsys_fixture.h"

#include <functional>

using namespace kxsr;

namespace
{
// A sequence of pairs, not a map: order matters, the label "Description" comes back in several
// sections, and the separator rows are pairs of empty strings.
typedef std::vector<std::pair<std::string, std::string>> Files;

// A separator row becomes a lone tab and line end, and the last row is closed by a line end too.
std::string Taula(const Files &f)
{
    std::string s;
    for (const auto &fila : f)
        s += fila.first + "\t" + fila.second + "\r\n";
    return s;
}

// Takes the clipboard text into a string and releases the block it was given. The marker
// "<nothing>" keeps a failed read apart from a text that is present but empty.
std::string LlegeixPortaretalls()
{
    void *bloc = nullptr;
    size_t mida = 0;
    if (LlegeixTextPortaretalls(&bloc, &mida) != 1 || !bloc) return "<nothing>";
    std::string s(static_cast<char *>(bloc));
    AlliberaGlobal(bloc);
    return s;
}

// The real procedure, with a test's look at it after its creation.
std::function<void(HWND)> g_despres_creacio;
// The real procedure handles the message first, so the hook sees controls already filled and any
// kept size already applied. Its result is returned unchanged, so the wrapper does not alter how
// the dialog answers its messages.
INT_PTR CALLBACK ProcAmbProva(HWND dlg, UINT m, WPARAM w, LPARAM l)
{
    INT_PTR r = DlgDescripcioSistRef(dlg, m, w, l);
    if (m == WM_INITDIALOG && g_despres_creacio) g_despres_creacio(dlg);
    return r;
}

// The result is in client coordinates of the dialog, as the resize test relies on when it compares
// the corner control with GetClientRect. Moving the window alone therefore does not change it.
RECT Rectangle(HWND dlg, int id)
{
    RECT r;
    DonaRectangleControl(dlg, id, &r, 0);
    return r;
}
} // namespace

class DescripcioSistRef : public SistRefTest
{
  protected:
    // The base fixture is set up first and torn down last. State is cleared here as well as in
    // TearDown, so a test does not depend on what ran before it.
    void SetUp() override
    {
        SistRefTest::SetUp();
        ReiniciaDescripcioSistRef();
        g_despres_creacio = nullptr;
    }
    void TearDown() override
    {
        // Emptying the clipboard stops a later test from passing on a text copied by an earlier
        // one. The block is skipped when the clipboard cannot be opened.
        if (OpenClipboard(nullptr))
        {
            EmptyClipboard();
            CloseClipboard();
        }
        ReiniciaDescripcioSistRef();
        // The hook may hold references to locals of the finished test, so it must not outlive it.
        g_despres_creacio = nullptr;
        KxReiniciaDialegs();
        SistRefTest::TearDown();
    }
    std::string Etiqueta(uint16_t n) { return Text(n); }
};

// The rows as the English message tables give them, one "label\tvalue" per line.
TEST_F(DescripcioSistRef, RowsOfAUtmSystemWithASevenParameterDatum)
{
    // This datum has rotations and a scale, so the four rows for them carry values, unlike those
    // of the sphere below.
    SR sr = Crea("UTM-29N-ED50-PS");
    ASSERT_TRUE(sr);
    // Rotations are shown in radians: -1.2 arc seconds is -1.2 / 3600 * pi / 180 =
    // -5.81776417E-06. A scale of 1.2 parts per million appears as the factor 1.0000012. The
    // semi-minor axis follows from the other two figures: 6378388 * (1 - 1/297) =
    // 6356911.94612795. Parameter labels join the description and, in brackets, the identifier,
    // and the hemisphere value 0 is written as N.
    const char *esperat = "Reference system\tUTM-29N-ED50-PS\r\n"
                          "Description\tUTM zone 29N, ED50 (Iberian peninsula)\r\n"
                          "Units\tm\r\n"
                          "\t\r\n"
                          "Projection identifier\tUTM\r\n"
                          "Description\tUniversal Transverse Mercator\r\n"
                          "Equal-area\tNo\r\n"
                          "Equidistant\tNo\r\n"
                          "Conformal\tYes\r\n"
                          "Spherical formulas\tNo\r\n"
                          "Ellipsoidal formulas\tYes\r\n"
                          "\t\r\n"
                          "Projection parameter set identifier\tUTM:29N\r\n"
                          "Description\tUTM zone 29 north\r\n"
                          "Scale factor on the central meridian (c_tissot)\t0.9996\r\n"
                          "Zone (zone)\t29\r\n"
                          "Hemisphere (hemisphere)\tN\r\n"
                          "\t\r\n"
                          "Datum identifier\tED50-7P\r\n"
                          "Datum group\tED50\r\n"
                          "Description\tEuropean Datum 1950\r\n"
                          "Places\tIberian peninsula\r\n"
                          "Translation in X (m)\t-89.5\r\n"
                          "Translation in Y (m)\t-93.8\r\n"
                          "Translation in Z (m)\t-123.1\r\n"
                          "Rotation about X (rad)\t-5.81776417E-06\r\n"
                          "Rotation about Y (rad)\t0.00000000E+00\r\n"
                          "Rotation about Z (rad)\t7.56309343E-07\r\n"
                          "Scale factor\t1.000001200000000E+00\r\n"
                          "Accuracy of the translation in X (m)\t1\r\n"
                          "Accuracy of the translation in Y (m)\t1\r\n"
                          "Accuracy of the translation in Z (m)\t1\r\n"
                          "\t\r\n"
                          "Ellipsoid identifier\tInternational 1924\r\n"
                          "Description\tInternational 1924 (Hayford 1909)\r\n"
                          "Type\tellipsoid\r\n"
                          "Semi-major axis (a)\t6378388\r\n"
                          "1/f\t297\r\n"
                          "Semi-minor axis (b)\t6356911.94612795\r\n"
                          "Flattening (f)\t0.00336700336700337\r\n"
                          "Eccentricity (e)\t0.0819918899790292\r\n"
                          "Source\tEPSG:7022\r\n";
    // One comparison of the joined text covers the order of the rows, the separators and the
    // number formats together.
    EXPECT_EQ(Taula(FilesDescripcioSistRef(sr.get())), esperat);
}

TEST_F(DescripcioSistRef, RowsOfASystemOnASphere)
{
    SR sr = Crea("Sinusoidal-Sphere");
    ASSERT_TRUE(sr);
    // A sphere shortens the last section to the type and the radius, with no 1/f, semi-minor axis,
    // eccentricity or source. The datum rows keep their number: a translation of zero is written
    // as 0, while a missing rotation or accuracy leaves its value blank.
    const char *esperat = "Reference system\tSinusoidal-Sphere\r\n"
                          "Description\tSinusoidal on a sphere\r\n"
                          "Units\tm\r\n"
                          "\t\r\n"
                          "Projection identifier\tSinusoidal\r\n"
                          "Description\tSinusoidal\r\n"
                          "Equal-area\tYes\r\n"
                          "Equidistant\talong some lines\r\n"
                          "Conformal\tNo\r\n"
                          "Spherical formulas\tYes\r\n"
                          "Ellipsoidal formulas\tNo\r\n"
                          "\t\r\n"
                          "Projection parameter set identifier\tSinusoidal:0\r\n"
                          "Description\tCentral meridian Greenwich\r\n"
                          "Longitude of the central meridian (lambda_0)\t0\r\n"
                          "\t\r\n"
                          "Datum identifier\tSphere\r\n"
                          "Datum group\tSphere\r\n"
                          "Description\tDatum on a sphere\r\n"
                          "Places\tWorld\r\n"
                          "Translation in X (m)\t0\r\n"
                          "Translation in Y (m)\t0\r\n"
                          "Translation in Z (m)\t0\r\n"
                          // No rotation: the four rows are empty; accuracies without value too.
                          "Rotation about X (rad)\t\r\n"
                          "Rotation about Y (rad)\t\r\n"
                          "Rotation about Z (rad)\t\r\n"
                          "Scale factor\t\r\n"
                          "Accuracy of the translation in X (m)\t\r\n"
                          "Accuracy of the translation in Y (m)\t\r\n"
                          "Accuracy of the translation in Z (m)\t\r\n"
                          "\t\r\n"
                          "Ellipsoid identifier\tSphere 6371000\r\n"
                          "Description\tSphere of radius 6371000 m\r\n"
                          "Type\tsphere\r\n"
                          "Radius\t6371000\r\n";
    EXPECT_EQ(Taula(FilesDescripcioSistRef(sr.get())), esperat);
}

// Bit 0 of the flags brings in the identifiers; bits 1 and 2 together bring in the descriptions
// and the numeric lines. The section headings stay whatever the flags. Unlike the rows, this text
// puts the ellipsoid before the datum, and for UTM it gives c_tissot without the zone and
// hemisphere.
TEST_F(DescripcioSistRef, PlainTextBySections)
{
    SR esfera = Crea("Sinusoidal-Sphere"), utm = Crea("UTM-29N-ED50-PS");
    ASSERT_TRUE(esfera && utm);
    struct Cas
    {
        // Borrowed from the SR objects above, which must live until the loop ends.
        const SISTEMA_REFERENCIA *sr;
        uint32_t flags;
        const char *text;
    } casos[] = {
        {esfera.get(), 7,
         "Identifier: Sinusoidal-Sphere\nDescription: Sinusoidal on a sphere\n"
         "\n * Projection:\nIdentifier: Sinusoidal\nDescription: Sinusoidal\nlambda_0: 0.00\n"
         "\n * Ellipsoid:\nIdentifier: Sphere 6371000\nDescription: Sphere of radius 6371000 m\n"
         "Sphere (a: 6371000.000000)\n"
         "\n * Datum:\nIdentifier: Sphere\nDescription: Datum on a sphere (World)\n"},
        {utm.get(), 1,
         "Identifier: UTM-29N-ED50-PS\n\n * Projection:\nIdentifier: UTM\n\n * Ellipsoid:\n"
         "Identifier: International 1924\n\n * Datum:\nIdentifier: ED50-7P\n"},
        {utm.get(), 6,
         "Description: UTM zone 29N, ED50 (Iberian peninsula)\n"
         "\n * Projection:\nDescription: Universal Transverse Mercator\nc_tissot: 0.9996\n"
         "\n * Ellipsoid:\nDescription: International 1924 (Hayford 1909)\n"
         "Ellipsoid (a: 6378388.000000, 1/f: 297.000000)\n"
         "\n * Datum:\nDescription: European Datum 1950 (Iberian peninsula)\n"},
    };
    for (const Cas &c : casos)
    {
        // The caller owns the text and releases it with free.
        char *text = DescripcioTextSistRef(c.sr, c.flags);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text) << c.flags;
        free(text);
    }
}

// Identifiers are matched against known names without regard to case, not taken apart:
// "UTM-31N-ED50" gives no zone although it contains one. The three answers are independent, so an
// identifier can have a zone without being on the fixed list, or be on the list without a datum
// family.
TEST_F(DescripcioSistRef, ClassifiersOfWellKnownIdentifiers)
{
    struct Cas
    {
        const char *id;
        // Zone number, or -1 when the identifier is not one of those recognised.
        int fus;
        bool fixa;
        // A FAMILIA_DATUM constant, or -1 for no family.
        int familia;
    } casos[] = {
        {"UTM-28N-PicoDeLasNieves", 28, false, -1},
        {"utm-28n-wgs84", 28, true, FAMILIA_DATUM_WGS84},
        {"UTM-28N-ETRS89", 28, true, FAMILIA_DATUM_ETRS89},
        {"UTM-29N-S/IGN", 29, true, FAMILIA_DATUM_ED50},
        {"UTM-29N-ED50-PS", 29, true, FAMILIA_DATUM_ED50},
        {"UTM-29N-WGS84", 29, true, FAMILIA_DATUM_WGS84},
        {"UTM-30N-PS", 30, true, FAMILIA_DATUM_ED50},
        {"UTM-30N-ETRS89", 30, true, FAMILIA_DATUM_ETRS89},
        {"UTM-31N-UB/ICC", 31, true, FAMILIA_DATUM_ED50},
        {"UTM-31N-ETRS89", 31, true, FAMILIA_DATUM_ETRS89},
        {"UTM-31N-ED50", -1, false, -1},
        {"UTM-32N-WGS84", -1, false, -1},
        {"lat/long-WGS84", -1, true, -1},
        {"LAT/LONG-ETRS89", -1, false, -1},
        {"Lambert_Conformal_Conic-AND01", -1, true, FAMILIA_DATUM_AND01},
        {"Lambert_Azimuthal_Equal_Area-ETRS89", -1, true, FAMILIA_DATUM_ETRS89},
        {"lambert_azimuthal_eq-wgs84", -1, true, -1},
        {"Mercator-WGS84", -1, true, FAMILIA_DATUM_WGS84},
        {"Transverse_MERCATOR-ed50", -1, true, FAMILIA_DATUM_ED50},
        {"mercator-etrs89", -1, true, FAMILIA_DATUM_ETRS89},
        {"Mercator-Sphere", -1, true, -1},
        {"", -1, false, -1},
    };
    for (const Cas &c : casos)
    {
        EXPECT_EQ(DonaFusUTMSistRef(c.id), c.fus) << c.id;
        EXPECT_EQ(EsSistRefDeLlistaFixa(c.id), c.fixa) << c.id;
        EXPECT_EQ(DonaFamiliaDatumSistRef(c.id), c.familia) << c.id;
    }
    // A null identifier is accepted here and answered like an unknown one.
    EXPECT_EQ(DonaFusUTMSistRef(nullptr), -1);
}

TEST_F(DescripcioSistRef, DialogCopiesItsRowsAndKeepsItsSizeAndColumns)
{
    SR sr = Crea("Sinusoidal-Sphere");
    ASSERT_TRUE(sr);
    // The steps are queued before the call because the dialog is modal and the test gets control
    // back only after it closes. The click must come before "ok", while the list still exists.
    KxGravadoraDialeg("dialog " NOM_DLG_DESCRIPCIO_SR);
    KxGravadoraDialeg("click 102");
    KxGravadoraDialeg("ok");
    EXPECT_EQ(MostraDescripcioSistRef(nullptr, sr.get()), 1);
    // The clipboard must hold the rows in the exact form of Taula: a tab between the columns and a
    // carriage return with line feed after each row.
    EXPECT_EQ(LlegeixPortaretalls(), Taula(FilesDescripcioSistRef(sr.get())));
    EXPECT_EQ(KxGravadoraDialegs().size(), 1u);
    EXPECT_EQ(TextsCaixes(), std::vector<std::string>{});
}

TEST_F(DescripcioSistRef, ResizingMovesTheControlsByTheRules)
{
    SR sr = Crea("UTM-31N-ETRS89");
    ASSERT_TRUE(sr);
    // A first opening registers the template; then nothing is kept.
    KxGravadoraDialeg("dialog " NOM_DLG_DESCRIPCIO_SR);
    KxGravadoraDialeg("ok");
    ASSERT_EQ(MostraDescripcioSistRef(nullptr, sr.get()), 1);
    // Closing the first dialog kept its rectangle. Without this reset the next opening would start
    // from that one and not from the template.
    ReiniciaDescripcioSistRef();
    // Filled by the first hook and read by the second, so it is declared outside both, which
    // capture it by reference.
    RECT finestra{};
    g_despres_creacio = [&](HWND dlg)
    {
        // Positions before the resize, the base for the differences checked below.
        RECT llista = Rectangle(dlg, ID_LLISTA_DESCRIPCIO_SR), copia = Rectangle(dlg, ID_COPIA_DESCRIPCIO_SR),
             d_acord = Rectangle(dlg, IDOK), r;
        GetWindowRect(dlg, &r);
        MINMAXINFO mm{};
        SendMessage(dlg, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
        // The smallest size allowed is the size at creation, so the user can enlarge the dialog
        // but not shrink it below its template.
        EXPECT_EQ(mm.ptMinTrackSize.x, r.right - r.left);
        EXPECT_EQ(mm.ptMinTrackSize.y, r.bottom - r.top);
        // Moves the window by 5 and 7 and enlarges it by 100 and 40. The numbers differ so that a
        // mix-up between position and size, or width and height, shows.
        MoveWindow(dlg, r.left + 5, r.top + 7, r.right - r.left + 100, r.bottom - r.top + 40, TRUE);
        RECT l2 = Rectangle(dlg, ID_LLISTA_DESCRIPCIO_SR), c2 = Rectangle(dlg, ID_COPIA_DESCRIPCIO_SR),
             o2 = Rectangle(dlg, IDOK), canto = Rectangle(dlg, ID_CANTO_DESCRIPCIO_SR), client;
        GetClientRect(dlg, &client);
        // The list keeps its top left corner and takes the whole growth in both directions.
        EXPECT_EQ(l2.left, llista.left);
        EXPECT_EQ(l2.top, llista.top);
        EXPECT_EQ(l2.right, llista.right + 100);
        EXPECT_EQ(l2.bottom, llista.bottom + 40);
        // The copy button follows the bottom right corner and keeps its width.
        EXPECT_EQ(c2.left, copia.left + 100);
        EXPECT_EQ(c2.top, copia.top + 40);
        EXPECT_EQ(c2.right - c2.left, copia.right - copia.left);
        // The OK button moves by half of the extra width, 100 / 2 = 50, so it keeps its place
        // relative to the middle.
        EXPECT_EQ(o2.left, d_acord.left + 50);
        EXPECT_EQ(o2.top, d_acord.top + 40);
        EXPECT_EQ(canto.right, client.right);
        EXPECT_EQ(canto.bottom, client.bottom);
        // An arbitrary width, set by hand so that finding it again at the next opening proves it
        // was kept.
        SendDlgItemMessage(dlg, ID_LLISTA_DESCRIPCIO_SR, LVM_SETCOLUMNWIDTH, 0, 123);
        GetWindowRect(dlg, &finestra);
    };
    KxGravadoraDialeg("dialog " NOM_DLG_DESCRIPCIO_SR);
    KxGravadoraDialeg("ok");
    // The dialog is opened directly, not through MostraDescripcioSistRef, so that the wrapping
    // procedure can be given. The system travels as the creation parameter.
    EXPECT_EQ(DialogBoxParam(nullptr, NOM_DLG_DESCRIPCIO_SR, nullptr, ProcAmbProva,
                             reinterpret_cast<LPARAM>(sr.get())),
              1);

    // The next opening takes the rectangle and the column width kept.
    g_despres_creacio = [&](HWND dlg)
    {
        RECT r;
        GetWindowRect(dlg, &r);
        // Screen coordinates are compared, so the shift of 5 and 7 has to come back as well as the
        // new size.
        EXPECT_EQ(r.left, finestra.left);
        EXPECT_EQ(r.top, finestra.top);
        EXPECT_EQ(r.right, finestra.right);
        EXPECT_EQ(r.bottom, finestra.bottom);
        EXPECT_EQ(SendDlgItemMessage(dlg, ID_LLISTA_DESCRIPCIO_SR, LVM_GETCOLUMNWIDTH, 0, 0), 123);
    };
    KxGravadoraDialeg("dialog " NOM_DLG_DESCRIPCIO_SR);
    KxGravadoraDialeg("cancel");
    // Closing with cancel gives the same result 1 as closing with OK, since the dialog only shows
    // data.
    EXPECT_EQ(DialogBoxParam(nullptr, NOM_DLG_DESCRIPCIO_SR, nullptr, ProcAmbProva,
                             reinterpret_cast<LPARAM>(sr.get())),
              1);
}
