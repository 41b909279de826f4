// The field lists of generated tables, the classic DBF header written from them (read back by
// shapelib's dbfdump, Python's dbfread and GDAL's ogrinfo), the name normalisation and the table
// handle made from a list.
#include "topogen_fixture.h"
#include "helpers/fixed_clock.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/table_handle_types.h"
#include "odbc/table_handle.h"
#include "topogen/direct_records.h"
#include "topogen/generated_tables.h"

#include <cinttypes>
#include <cstring>

namespace kxtopogen
{
namespace
{
// Checks how the field lists of generated arc, polygon and point tables are built, and what they
// turn into as header bytes, a file on disk or a table handle. A test fills a few records, lets a
// Prepara function write camps and descripcions and return the count for n_camps, and compares
// that shared state with the fields it expects. Where a file matters, the same state drives the
// writing of the rows, and outside readers print the result as text. The state is reused within a
// test, so a list must be released with its own count before the next one is prepared.
struct CAMP_ESPERAT
{
    std::string nom;
    uint32_t amplada;
    uint8_t decimals;
    uint8_t visible;
    std::string descripcio;
};

// camps and descripcions run in parallel: entry i of both belongs to field i, and only the first
// n_camps entries are meaningful. The helpers below read these members instead of taking a list,
// so a test must set all three before calling them.
class TaulesGeneradesTest : public GeneracioTest
{
  protected:
    // The polygon table sets the size because it has the longest list tested here, eight fields
    // against six for arcs with ellipsoidal lengths.
    DESCRIPTOR_CAMP_DBF camps[MAX_CAMPS_TAULA_POLIGONS] = {};
    DESCRIPCIO_CAMP *descripcions =
        static_cast<DESCRIPCIO_CAMP *>(calloc(MAX_CAMPS_TAULA_POLIGONS, sizeof(DESCRIPCIO_CAMP)));
    uint32_t n_camps = 0;

    void TearDown() override
    {
        // The count passed here has to be that of the list descripcions holds now. A test that
        // swaps the list therefore releases the old one first and then updates n_camps.
        AlliberaDescripcionsCamps(descripcions, n_camps);
        GeneracioTest::TearDown();
    }

    // Walks the expected and the prepared fields side by side, recomputing each offset from the
    // widths. A failed ASSERT only leaves this helper, and the calling test goes on.
    void ComprovaCamps(const std::vector<CAMP_ESPERAT> &esperats)
    {
        ASSERT_EQ(esperats.size(), n_camps);
        // Byte 0 of a DBF record is the deletion mark, so the first field starts at 1.
        uint16_t offset = 1;
        for (uint32_t i = 0; i < n_camps; i++)
        {
            const CAMP_ESPERAT &e = esperats[i];
            SCOPED_TRACE(e.nom);
            EXPECT_EQ(e.nom, std::string(camps[i].nom));
            // Generated fields are numeric without exception in these lists, so the type is fixed
            // here and not part of CAMP_ESPERAT.
            EXPECT_EQ('N', camps[i].tipus);
            EXPECT_EQ(e.amplada, camps[i].amplada);
            EXPECT_EQ(e.decimals, camps[i].decimals);
            EXPECT_EQ(e.visible, descripcions[i].visible);
            ASSERT_NE(nullptr, descripcions[i].descripcio);
            EXPECT_EQ(e.descripcio, descripcions[i].descripcio);
            EXPECT_EQ(offset, descripcions[i].offset);
            // The sum uses the actual width, not the expected one, so one wrong width does not
            // also report every later offset. Widths 1, 2 and 6 give the offsets 1, 2 and 4, and
            // 10 for the field after them.
            offset = static_cast<uint16_t>(offset + camps[i].amplada);
        }
    }

    // Writes the table as a generation tool does; each row holds the texts of the fields.
    void EscriuTaula(const fs::path &fitxer, const std::vector<std::vector<std::string>> &files)
    {
        std::string nom = W(fitxer);
        FILE *f = ObreFitxerNouOSurt(nom.c_str(), nullptr, "b", 0);
        ASSERT_NE(nullptr, f);
        // The header goes out first with a record count of zero, since the rows are still to come.
        // The count is filled in after the last row and before closing; without that step readers
        // would find an empty table.
        EscriuCapcaleraDBFFitxer(f, camps, n_camps);
        // Record length is the deletion byte plus the widths, which is also the size that registre
        // reaches below.
        uint16_t longitud = 1;
        for (uint32_t i = 0; i < n_camps; i++)
            longitud = static_cast<uint16_t>(longitud + camps[i].amplada);
        for (const auto &fila : files)
        {
            // The leading blank is the deletion mark of a live record; an asterisk there would
            // make readers treat the row as deleted.
            std::string registre = " ";
            for (uint32_t i = 0; i < n_camps; i++)
            {
                std::string v = fila[i];
                // Texts are aligned to the right, as numeric DBF fields expect. A text must not be
                // longer than its field, because the subtraction is unsigned and would wrap to a
                // huge padding length. Each row also needs at least n_camps texts, in field order.
                registre += std::string(camps[i].amplada - v.size(), ' ') + v;
            }
            EscriuRegistreDBFFitxer(f, longitud, 0, 0, registre.data(), 1);
        }
        EscriuNRegistresDBFFitxer(f, static_cast<uint32_t>(files.size()));
        TancaFitxerOSurt(f, nom.c_str(), nullptr, 1);
    }

    // Python's dbfread: one line per field (name type length decimals), then one per record.
    std::string LlegeixDbfread(const fs::path &fitxer)
    {
        // The explicit vector picks the overload below. Taking element 0 is valid even if Python
        // printed nothing, because that overload always returns one text per file.
        return LlegeixDbfread(std::vector<fs::path>{fitxer}).at(0);
    }
    // The same for several tables in one run of Python, one text each.
    std::vector<std::string> LlegeixDbfread(const std::vector<fs::path> &fitxers)
    {
        std::vector<std::string> args;
        for (const fs::path &f : fitxers)
            args.push_back(f.string());
        // Values are printed with repr, so a number appears as Python parsed it: 12 for an
        // integer, and 123.25 or 12.5 for a real, without the padding or trailing zeros of the
        // file.
        std::string text = Python("import dbfread, sys\n"
                                  "for nom in sys.argv[1:]:\n"
                                  "    t = dbfread.DBF(nom, load=True)\n"
                                  "    for c in t.fields: print(c.name, c.type, c.length, c.decimal_count)\n"
                                  "    for r in t.records: print(' '.join(repr(v) for v in r.values()))\n"
                                  "    print('=====')\n",
                                  args);
        std::vector<std::string> textos;
        size_t p = 0, q;
        // Each table ends with a line of five equals signs. The text before it is one result, and
        // the search resumes 6 characters on, past the signs and the newline.
        while ((q = text.find("=====\n", p)) != std::string::npos)
        {
            textos.push_back(text.substr(p, q - p));
            p = q + 6;
        }
        // If the run stops early, the missing tables become empty texts, so callers can index by
        // file and fail on the content instead of reading past the end.
        textos.resize(fitxers.size());
        return textos;
    }
};

// Formats a value as the text of a numeric field, padded on the left to the width: Num(7, 6, 2)
// gives two blanks and 7.00. A value too long for the width is not cut to it, which would break
// the precondition of EscriuTaula.
std::string Num(double v, int amplada, int decimals)
{
    char text[64];
    snprintf(text, sizeof text, "%*.*f", amplada, decimals, v);
    return text;
}

TEST_F(TaulesGeneradesTest, ArcTableOfFiveArcsOpensInEveryReader)
{
    REGISTRE_ARC arcs[5] = {};
    // The largest values decide the widths: 12 vertices need two digits, while the last
    // identifier, 4, and the last node, 6, need one.
    const uint32_t vertexs[5] = {2, 12, 5, 3, 7};
    const double longituds[5] = {10.5, 123.25, 7, 0.5, 99.75};
    const uint32_t inici[5] = {0, 1, 2, 3, 4}, fi[5] = {1, 2, 3, 4, 6};
    for (int i = 0; i < 5; i++)
    {
        arcs[i].n_vertexs = vertexs[i];
        arcs[i].longitud = longituds[i];
        arcs[i].node_ini = inici[i];
        arcs[i].node_fi = fi[i];
    }
    // Passing nullptr for the ellipsoidal lengths gives a single length field, visible and
    // described without any mention of projection.
    n_camps = PreparaCampsTaulaArcs(camps, descripcions, arcs, nullptr, 5, 7, 0, 2);
    uint8_t d = 2;
    // The decimals go in by address, so d is read again after the call and used together with l.
    // The range runs from 0 to the longest arc, 123.25, which takes 6 characters with two
    // decimals.
    const uint32_t l = CalculaAmpladaCampNumeric(0, 123.25, &d);
    ComprovaCamps({{"ID_GRAFIC", 1, 0, 0, "Internal Graphic identifier"},
                   {"N_VERTEXS", 2, 0, 0, "Number of vertices"},
                   {"LONG_ARC", l, d, 1, "Lenght of arc"},
                   {"NODE_INI", 1, 0, 0, "Initial node"},
                   {"NODE_FI", 1, 0, 0, "Final node"}});
    // The fields before NODE_INI take 1 + 2 + l bytes after the deletion byte, so it starts at 4 +
    // l, and NODE_FI one byte later.
    EXPECT_EQ(4 + l, descripcions[3].offset);
    EXPECT_EQ(5 + l, descripcions[4].offset);

    std::vector<std::vector<std::string>> files;
    for (int i = 0; i < 5; i++)
        files.push_back({std::to_string(i), std::to_string(vertexs[i]), Num(longituds[i], int(l), d),
                         std::to_string(inici[i]), std::to_string(fi[i])});
    EscriuTaula(dir / "arcsA.dbf", files);
    EXPECT_TRUE(Caixes().empty());

    std::string dbfread = LlegeixDbfread(dir / "arcsA.dbf");
    EXPECT_NE(std::string::npos,
              dbfread.find("ID_GRAFIC N 1 0\nN_VERTEXS N 2 0\nLONG_ARC N " + std::to_string(l) + " " +
                           std::to_string(d) + "\nNODE_INI N 1 0\nNODE_FI N 1 0\n"))
        << dbfread;
    // Row 1 carries the widest vertex count and length, so a width that is one short would show
    // here. Row 4 is the last, and finding it shows that the record count reached the header.
    EXPECT_NE(std::string::npos, dbfread.find("1 12 123.25 1 2\n")) << dbfread;
    EXPECT_NE(std::string::npos, dbfread.find("4 7 99.75 4 6\n")) << dbfread;

    std::string dump = Executa({"dbfdump", "-h", "-m", (dir / "arcsA.dbf").string()});
    EXPECT_NE(std::string::npos, dump.find("Title=`N_VERTEXS', Width=2, Decimals=0")) << dump;
    EXPECT_NE(std::string::npos,
              dump.find("Title=`LONG_ARC', Width=" + std::to_string(l) + ", Decimals=" + std::to_string(d)))
        << dump;
    // dbfdump and ogrinfo number records from 0, so 4 is the fifth and last arc.
    EXPECT_NE(std::string::npos, dump.find("Record: 4")) << dump;

    std::string ogr = Executa({"ogrinfo", "-al", "-q", (dir / "arcsA.dbf").string()});
    EXPECT_NE(std::string::npos, ogr.find("OGRFeature(arcsA):4")) << ogr;
    EXPECT_NE(std::string::npos, ogr.find("LONG_ARC (Real) = 99.75")) << ogr;
    EXPECT_NE(std::string::npos, ogr.find("NODE_FI (Integer) = 6")) << ogr;
}

TEST_F(TaulesGeneradesTest, EllipsoidalLengthReplacesThePlanimetricOneWithChoice1)
{
    REGISTRE_ARC arcs[2] = {};
    arcs[0].n_vertexs = 0;
    arcs[0].longitud = 5;
    arcs[1].longitud = 8;
    const double ellipsoidals[2] = {5.001, 1234.5678};
    n_camps = PreparaCampsTaulaArcs(camps, descripcions, arcs, ellipsoidals, 2, 0, 1, 1);
    // The planimetric length starts from 1 decimal, like the last argument of the call, but the
    // ellipsoidal one starts from 3. The polygon test also starts its ellipsoidal measures from 3,
    // with 2 as its last argument.
    uint8_t d = 1, de = 3;
    uint32_t l = CalculaAmpladaCampNumeric(0, 8, &d), le = CalculaAmpladaCampNumeric(0, 1234.5678, &de);
    // A largest vertex count of 0, and no node, still take one digit.
    ComprovaCamps({{"ID_GRAFIC", 1, 0, 0, "Internal Graphic identifier"},
                   {"N_VERTEXS", 1, 0, 0, "Number of vertices"},
                   {"LONG_ARC", l, d, 0, "Lenght of arc (projection)"},
                   {"LONG_ARCE", le, de, 1, "Lenght of arc (ellipsoid)"},
                   {"NODE_INI", 1, 0, 0, "Initial node"},
                   {"NODE_FI", 1, 0, 0, "Final node"}});

    // Another choice shows the planimetric length.
    AlliberaDescripcionsCamps(descripcions, n_camps);
    // The previous list has just been released with its own count, so a zeroed one is needed
    // before the fields are prepared again.
    descripcions = static_cast<DESCRIPCIO_CAMP *>(calloc(MAX_CAMPS_TAULA_ARCS, sizeof(DESCRIPCIO_CAMP)));
    n_camps = PreparaCampsTaulaArcs(camps, descripcions, arcs, ellipsoidals, 2, 0, 2, 1);
    ASSERT_EQ(6u, n_camps);
    // Both length fields stay in the table under either choice; only the visible flag moves from
    // LONG_ARCE to LONG_ARC.
    EXPECT_EQ(1, descripcions[2].visible);
    EXPECT_EQ(0, descripcions[3].visible);
}

TEST_F(TaulesGeneradesTest, PolygonTablesForEachEllipsoidChoice)
{
    REGISTRE_POLIGON p[3] = {};
    COMPLEMENT_POLIGON c[3] = {};
    // The negative area makes the lower end of the range matter: the width of AREA has to hold
    // both -3.5 and 10000.
    const double perimetres[3] = {40, 12.5, 400}, arees[3] = {100, -3.5, 10000};
    const uint32_t n_arcs[3] = {4, 12, 1}, elementals[3] = {1, 3, 1}, n_vertexs[3] = {5, 120, 9};
    for (int i = 0; i < 3; i++)
    {
        p[i].perimetre = perimetres[i];
        p[i].area = arees[i];
        p[i].n_arcs = n_arcs[i];
        p[i].n_anells_exteriors = elementals[i];
        c[i].n_vertexs = n_vertexs[i];
        c[i].perimetre_ellipsoidal = perimetres[i] * 1.001;
        c[i].area_ellipsoidal = arees[i] * 1.002;
    }
    uint8_t dp = 2, da = 2, dpe = 3, dae = 3;
    const uint32_t ap = CalculaAmpladaCampNumeric(0, 400, &dp),
                   aa = CalculaAmpladaCampNumeric(-3.5, 10000, &da);
    const uint32_t ape = CalculaAmpladaCampNumeric(0, 400.4, &dpe);
    // The ellipsoidal range is the planimetric one scaled by 1.002, from -3.507 to 10020, and the
    // perimeter above tops out at 400 * 1.001 = 400.4.
    const uint32_t aae = CalculaAmpladaCampNumeric(-3.5 * 1.002, 10000 * 1.002, &dae);

    std::vector<fs::path> fitxers;
    for (int eleccio = 0; eleccio <= 3; eleccio++)
    {
        SCOPED_TRACE(eleccio);
        // The first pass releases the empty list of the fixture, and later passes the list of the
        // previous choice. This has to come before n_camps is overwritten below.
        AlliberaDescripcionsCamps(descripcions, n_camps);
        descripcions =
            static_cast<DESCRIPCIO_CAMP *>(calloc(MAX_CAMPS_TAULA_POLIGONS, sizeof(DESCRIPCIO_CAMP)));
        n_camps = PreparaCampsTaulaPoligons(camps, descripcions, p, c, 3, eleccio, 2);
        // Choices 0 and 1 show the ellipsoidal measures and choice 2 the planimetric ones. Choice
        // 3 leaves the ellipsoidal fields out altogether, so these flags are not used for it.
        const uint8_t el = eleccio <= 1, pla = !el;
        std::vector<CAMP_ESPERAT> e = {{"ID_GRAFIC", 1, 0, 0, "Internal Graphic identifier"},
                                       {"N_VERTEXS", 3, 0, 0, "Number of vertices"}};
        if (eleccio == 3)
        {
            e.push_back({"PERIMETRE", ap, dp, 1, "Perimeter of the polygon"});
            e.push_back({"AREA", aa, da, 1, "Area of the polygon"});
        }
        else
        {
            e.push_back({"PERIMETRE", ap, dp, pla, "Perimeter of the polygon (projection)"});
            e.push_back({"PERIMETREE", ape, dpe, el, "Perimeter of the polygon (ellipsoid)"});
            e.push_back({"AREA", aa, da, pla, "Area of the polygon (projection)"});
            e.push_back({"AREAE", aae, dae, el, "Area of the polygon (ellipsoid)"});
        }
        e.push_back({"N_ARCS", 2, 0, 0, "Number of arcs"});
        e.push_back({"N_POLIG", 1, 0, 0, "Number of elemental polygons"});
        ComprovaCamps(e);

        std::vector<std::vector<std::string>> files;
        for (int i = 0; i < 3; i++)
        {
            std::vector<std::string> fila = {std::to_string(i), std::to_string(n_vertexs[i])};
            fila.push_back(Num(perimetres[i], int(ap), dp));
            // The texts must follow the field list built above, because EscriuTaula pairs them by
            // position. Choice 3 has six fields and the others eight.
            if (eleccio != 3) fila.push_back(Num(c[i].perimetre_ellipsoidal, int(ape), dpe));
            fila.push_back(Num(arees[i], int(aa), da));
            if (eleccio != 3) fila.push_back(Num(c[i].area_ellipsoidal, int(aae), dae));
            fila.push_back(std::to_string(n_arcs[i]));
            fila.push_back(std::to_string(elementals[i]));
            files.push_back(fila);
        }
        fitxers.push_back(dir / ("pol" + std::to_string(eleccio) + "P.dbf"));
        EscriuTaula(fitxers.back(), files);
    }
    EXPECT_TRUE(Caixes().empty());
    // All four tables are read in a single run, so Python starts only once; entry i belongs to
    // choice i.
    std::vector<std::string> dbfread = LlegeixDbfread(fitxers);
    // Row 1 has the negative area. Its ellipsoidal area is -3.5 * 1.002 = -3.507, and 12.5 * 1.001
    // is nominally 12.5125, which prints as 12.512 with three decimals.
    for (int eleccio = 0; eleccio <= 3; eleccio++)
        EXPECT_NE(std::string::npos,
                  dbfread[eleccio].find(eleccio == 3 ? "1 120 12.5 -3.5 12 3\n"
                                                     : "1 120 12.5 12.512 -3.5 -3.507 12 3\n"))
            << dbfread[eleccio];
    std::string ogr = Executa({"ogrinfo", "-al", "-q", fitxers[0].string()});
    EXPECT_NE(std::string::npos, ogr.find("AREAE (Real) = 10020")) << ogr;

    // Points or nodes: ID_GRAFIC alone.
    AlliberaDescripcionsCamps(descripcions, n_camps);
    descripcions = static_cast<DESCRIPCIO_CAMP *>(calloc(1, sizeof(DESCRIPCIO_CAMP)));
    // The number 1000 has four digits, hence the width of 4.
    n_camps = PreparaCampsTaulaIdGrafic(camps, descripcions, 1000);
    ComprovaCamps({{"ID_GRAFIC", 4, 0, 0, "Internal Graphic identifier"}});
}

TEST_F(TaulesGeneradesTest, HeaderBytes)
{
    // The header contains the date of writing, so zone and clock are held fixed while these
    // objects live; otherwise bytes 1 to 3 would change from day to day.
    const kxsuport::ZonaHoraria utc("UTC0");
    const kxsuport::DataFixa data; // 2024-03-05
    const struct
    {
        uint8_t ansi;
        uint8_t idioma;
    } jocs[] = {{1, 0x58}, {0, 0x14}};
    for (const auto &joc : jocs)
    {
        // The language byte at offset 29 follows this global, not an argument of the header
        // function, so it must be set before writing.
        JOC_CARAC_DBF_ANSI = joc.ansi;
        memset(camps, 0, sizeof camps);
        strcpy(camps[0].nom, "a");
        camps[0].tipus = 'C';
        camps[0].amplada = 3;
        camps[0].reservat1[2] = 0x55; // cleared on writing
        strcpy(camps[1].nom, "b");
        camps[1].tipus = 'N';
        camps[1].amplada = 10;
        camps[1].decimals = 2;
        n_camps = 0;
        std::string nom = Nom("h.dbf");
        FILE *f = ObreFitxerNouOSurt(nom.c_str(), nullptr, "b", 0);
        EscriuCapcaleraDBFFitxer(f, camps, 2);
        TancaFitxerOSurt(f, nom.c_str(), nullptr, 1);

        std::string b = Llegeix(dir / "h.dbf");
        // 32 bytes of header, two descriptors of 32 and the terminator make 97, or 0x61, the
        // header length stored at offset 8. The record length after it is 1 + 3 + 10 = 14, or
        // 0x0E.
        ASSERT_EQ(97u, b.size());
        // The year is stored as years since 1900, so 2024 is 124, or 0x7C. The pieces are built
        // with explicit lengths because a plain literal would end at its first zero byte.
        std::string capcalera = std::string("\x03\x7C\x03\x05", 4) + std::string(4, '\0') +
                                std::string("\x61\x00\x0E\x00", 4) + std::string(17, '\0') +
                                char(joc.idioma) + std::string(2, '\0');
        EXPECT_EQ(capcalera, b.substr(0, 32));
        // A descriptor has the name in 11 bytes, the type, four reserved bytes, then width and
        // decimals. The name given as a lower case a comes out in upper case.
        EXPECT_EQ(std::string("A\0\0\0\0\0\0\0\0\0\0C\0\0\0\0\x03\0", 18), b.substr(32, 18));
        EXPECT_EQ(std::string(14, '\0'), b.substr(50, 14));
        EXPECT_EQ(std::string("B\0\0\0\0\0\0\0\0\0\0N\0\0\0\0\x0A\x02", 18), b.substr(64, 18));
        EXPECT_EQ('\x0D', b[96]);
    }
}

TEST_F(TaulesGeneradesTest, NamesBecomeClassicDBFNames)
{
    const struct
    {
        std::vector<std::string> noms;
        std::vector<std::string> esperats;
    } casos[] = {
        {{"id", "Id", "a-b", "", "_x"}, {"ID", "ID0", "A_B", "BLANK", "0X"}},
        {{"LONGITUDARC1"}, {"LONGITUDAR"}},
        {{"ABCDEFGHIJ", "abcdefghij", "ABCDEFG0xx"}, {"ABCDEFGHIJ", "ABCDEFG0", "ABCDEFG0XX"}},
        {{"x", "X", "x", "x0"}, {"X", "X0", "X1", "X00"}},
        {{"a b", "\xE0rea", "cami\xF3", "c\xE0"}, {"A B", "0REA", "CAMI_", "C_"}},
    };
    for (const auto &c : casos)
    {
        memset(camps, 0, sizeof camps);
        for (size_t i = 0; i < c.noms.size(); i++)
        {
            // At most the 11 bytes of the field are copied. LONGITUDARC1 fills them all and leaves
            // no terminating zero, so the normalisation must not rely on finding one.
            memcpy(camps[i].nom, c.noms[i].data(), std::min<size_t>(c.noms[i].size(), 11));
            camps[i].reservat2[13] = 0xFF;
        }
        NormalitzaNomsCampsDBF(camps, static_cast<uint32_t>(c.noms.size()));
        for (size_t i = 0; i < c.noms.size(); i++)
        {
            EXPECT_EQ(c.esperats[i], std::string(camps[i].nom)) << c.noms[i];
            // The rest of the 11 bytes must be zero too, not just the first byte after the name:
            // ID is followed by nine zeros.
            EXPECT_EQ(std::string(11 - c.esperats[i].size(), '\0'),
                      std::string(camps[i].nom + c.esperats[i].size(), 11 - c.esperats[i].size()));
            EXPECT_EQ(0, camps[i].reservat2[13]);
        }
    }
}

TEST_F(TaulesGeneradesTest, TableHandleFromAFieldList)
{
    REGISTRE_ARC arcs[3] = {};
    for (int i = 0; i < 3; i++)
    {
        arcs[i].n_vertexs = 20 + i;
        arcs[i].longitud = 1.5 * i;
    }
    n_camps = PreparaCampsTaulaArcs(camps, descripcions, arcs, nullptr, 3, 4, 0, 2);
    // The unit passed here is later found on field 2, the length.
    TAULA_BD *t = CreaTaulaBDDeCamps(camps, descripcions, n_camps, "m");
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(1, t->tipus);
    ASSERT_EQ(5u, DonaNCampsBD(t));
    for (uint32_t i = 0; i < n_camps; i++)
    {
        EXPECT_STREQ(camps[i].nom, DonaNomCampBD(t, i, false));
        EXPECT_EQ(camps[i].amplada, DonaAmpladaCampBD(t, i));
        EXPECT_EQ(camps[i].decimals, DonaDecimalsCampBD(t, i));
        EXPECT_EQ('N', DonaTipusCampBD(t, 0, i));
        EXPECT_EQ(descripcions[i].visible, DonaVisibleCampBD(t, i));
    }
    const BASE_DADES_XP *bd = static_cast<const BASE_DADES_XP *>(DonaBDXPDeTaulaBD(t));
    EXPECT_STREQ("Lenght of arc", bd->Camp[2].descripcio[0]);
    EXPECT_EQ(0u, DonaCampIdGraficBD(t));
    EXPECT_STREQ("m", DonaUnitatsCampBD(t, 2));
    // Deletion byte, identifier, two digits for up to 22 vertices, the length, and one digit for
    // each node.
    EXPECT_EQ(1u + 1 + 2 + camps[2].amplada + 1 + 1, DonaLongitudRegistreBD(t));
    AlliberaTaulaBD(t);
    // AlliberaTaulaBD releases what the handle holds but not the handle block, which the caller
    // frees. The descriptions remain with the fixture and go in TearDown.
    free(t);
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
} // namespace kxtopogen
