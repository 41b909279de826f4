// Height sections: written through the temporary height file and compared with the independent
// generator's files, read back by every reader and mode, the lists in memory, and sections that
// lie about their contents.
#include "vector/height_section.h"

#include "vector/topology_writing.h"
#include "vector/vector_header.h"
#include "vector_fixture.h"

#include "refsys/refsys_types.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace kxvect;

namespace
{
// Marks a vertex without a height. The tests compare it with EXPECT_EQ, so it has to be a value
// that equals itself, which a NaN would not.
const double ABSENT = ALTURA_ABSENT;

// The table readers hand over blocks that the caller must release with free(), so the default
// deleter of unique_ptr would be wrong for them.
struct Allibera
{
    void operator()(void *p) const { free(p); }
};
// Owns a whole table through a pointer to its first record. As this is not the array form of
// unique_ptr, records are reached with get()[i].
template <typename T> using Taula = std::unique_ptr<T, Allibera>;

// One element of a layer with heights: its vertices, its count code and its list.
struct ELEMENT
{
    std::vector<PUNT_2D> vertexs;
    // A code k > 0 means k heights for each vertex, stored vertex after vertex; -k means one list
    // of k heights common to all vertices; 0 means no heights. Code 2 with 2 vertices takes 4
    // values, code -2 with 7 vertices takes 2.
    int32_t codi;
    std::vector<double> z;
};

// The elements of the generator's "z.arc" and "p3.pnt".
std::vector<ELEMENT> ArcsZ()
{
    // The second arc is given as four equal heights under code 1, and the writer has to compact it
    // to code -1 with a single 10. The lists then hold 3 + 1 + 0 + 4 = 8 doubles, 64 bytes in the
    // file.
    return {
        {{{0, 0}, {1, 0}, {2, 0}}, 1, {5, ABSENT, 7}},
        {{{2, 0}, {2, 1}, {2, 2}, {2, 3}}, 1, {10, 10, 10, 10}},
        {{{2, 3}, {4, 3}}, 0, {}},
        {{{4, 3}, {4, 5}}, 2, {1, 2, 3, 4}},
    };
}

std::vector<ELEMENT> PuntsZ()
{
    // A point counts as an element of one vertex, so its code alone gives the length of its list.
    return {{{{1, 2}}, 1, {12.5}}, {{{3, -4}}, 0, {}}, {{{5, 6}}, 2, {3, 4}}};
}

class AlturesTest : public VectorTest
{
  protected:
    void SetUp() override
    {
        VectorTest::SetUp();
        ASSERT_TRUE(GeneraFixtures());
    }
    // Gives the path of a generator's file, for the readers that need an open file; Fixture is
    // used where its bytes are compared.
    std::string Esperat(const char *nom) const { return W(dir / "esperat" / nom); }

    // Writes the heights of the elements to a new temporary height file; its descriptors.
    std::vector<REGISTRE_3D> EscriuTemporal(const std::vector<ELEMENT> &elements, FILE **tmp, char **nom_tmp)
    {
        // The caller receives the open file and its name and must end both with
        // TancaIEsborraFitxerTemporal, after EscriuSeccio3D has taken the values. The offsets in
        // the returned descriptors count from the start of this temporary file, not from the final
        // layer.
        uint32_t n;
        double minim, maxim;
        EXPECT_EQ(1, ObreNouFitxerTopologic3D(tmp, nom_tmp, &n, &minim, &maxim));
        EXPECT_EQ(0u, n);
        // The range starts inverted, with the minimum at the largest value and the maximum at its
        // negative, so that the first height replaces both.
        EXPECT_EQ(VALOR_Z_NO_DEFINIT, minim);
        EXPECT_EQ(-VALOR_Z_NO_DEFINIT, maxim);
        std::vector<REGISTRE_3D> r(elements.size());
        // An element without heights is passed as a null list; data() of an empty vector is not
        // guaranteed to be null.
        for (size_t i = 0; i < elements.size(); i++)
            EXPECT_EQ(0, EscriuValorsZElement(&r[i], elements[i].z.empty() ? nullptr : elements[i].z.data(),
                                              elements[i].codi,
                                              static_cast<uint32_t>(elements[i].vertexs.size()), *tmp));
        return r;
    }

    // The arc layer of the elements with its height section, by either road of the writers.
    void EscriuArcsZ(const char *nom, const std::vector<ELEMENT> &elements, bool reservat)
    {
        // With `reservat`, room for the header and the arc records is left at the start, so
        // vertices go straight to their final place; without it the vertices start at 0 and
        // TancaFitxerArcs has to put header and records before them. For the 4 arcs of ArcsZ that
        // room is 48 + 56 * 4 = 272 bytes. Both roads must end in the same file.
        uint32_t n = static_cast<uint32_t>(elements.size());
        std::string fitxer = Nom(nom);
        FILE *f;
        ASSERT_EQ(1, ObreNouFitxerTopologic(&f, fitxer.c_str(), reservat ? 48 + 56 * n : 0));
        std::vector<REGISTRE_ARC> arcs(n);
        ENVOLUPANT capa;
        InicialitzaEnvolupantBuit(&capa);
        // Without reserved room the vertex offsets handed to TancaFitxerArcs count from the first
        // vertex, so the first arc has offset 0 instead of 272.
        uint32_t posicio = reservat ? 48 + 56 * n : 0;
        for (uint32_t i = 0; i < n; i++)
        {
            InicialitzaRegistreArc(&arcs[i]);
            const std::vector<PUNT_2D> &v = elements[i].vertexs;
            arcs[i].n_vertexs = static_cast<uint32_t>(v.size());
            arcs[i].offset_vertexs = posicio;
            arcs[i].node_ini = i;
            arcs[i].node_fi = i + 1;
            for (size_t j = 0; j < v.size(); j++)
            {
                ASSERT_EQ(1, EscriuVertexEnvolupant(f, &v[j], fitxer.c_str(), nullptr, &arcs[i].envolupant));
                // Length and area grow by segments, so the first vertex, which has no predecessor,
                // adds nothing.
                if (j) AcumulaLongitudIArea(nullptr, &arcs[i], &v[j - 1], &v[j]);
            }
            AmpliaEnvolupantCapaAmbArc(&capa, &arcs[i].envolupant);
            posicio += 16 * arcs[i].n_vertexs;
        }
        // Bytes of vertices alone, on either road: 16 * 11 = 176 for ArcsZ.
        uint32_t mida = posicio - (reservat ? 48 + 56 * n : 0);
        FILE *tmp;
        char *nom_tmp;
        std::vector<REGISTRE_3D> r = EscriuTemporal(elements, &tmp, &nom_tmp);
        // The order differs by road. With reserved room the section can follow the vertices at
        // once and the header and records are filled in last. Otherwise the vertices are not yet
        // at their final place, so the file is closed into shape first and the section is added
        // after it.
        if (reservat)
        {
            ASSERT_EQ(0, EscriuSeccio3D(f, tmp, fitxer.c_str(), nom_tmp, r.data(), mida, n));
            ASSERT_EQ(1, TancaFitxerArcs(f, arcs.data(), fitxer.c_str(), nullptr, 0, n, 0x10, &capa, true));
        }
        else
        {
            ASSERT_EQ(1, TancaFitxerArcs(f, arcs.data(), fitxer.c_str(), ".arc", 0, n, 0x10, &capa, false));
            ASSERT_EQ(0, EscriuSeccio3D(f, tmp, fitxer.c_str(), nom_tmp, r.data(), mida, n));
        }
        // Only now may the temporary file go: EscriuSeccio3D reads the height lists from it on
        // both roads. The layer itself is still open after TancaFitxerArcs and is closed
        // separately.
        EXPECT_EQ(0, TancaIEsborraFitxerTemporal(tmp, nom_tmp));
        ASSERT_EQ(0, fclose(f));
    }
};
} // namespace

TEST_F(AlturesTest, PuntsAmbAlturesComElGenerador)
{
    std::vector<ELEMENT> punts = PuntsZ();
    std::string fitxer = Nom("p3.pnt");
    FILE *f;
    // The 48 bytes of the header are skipped now and written at the end, because its envelope is
    // known only after every point has widened it.
    ASSERT_EQ(1, ObreNouFitxerTopologic(&f, fitxer.c_str(), 48));
    CAPCALERA_VECTOR c;
    InicialitzaCapcaleraVector(&c);
    strcpy(c.tipus, ".pnt");
    c.indicadors = INDICADOR_SECCIO_3D;
    c.n_elements = 3;
    for (const ELEMENT &e : punts)
        ASSERT_EQ(1, EscriuVertexEnvolupant(f, &e.vertexs[0], fitxer.c_str(), nullptr, &c.envolupant));
    FILE *tmp;
    char *nom_tmp;
    std::vector<REGISTRE_3D> r = EscriuTemporal(punts, &tmp, &nom_tmp);
    // The temporary file lies in the private temporary folder.
    EXPECT_EQ(0u, std::string(nom_tmp).find(W(dir / "tmp")));
    // Kept as a string of its own so that the removal can still be checked after the closing call
    // has dealt with nom_tmp.
    std::string temporal = nom_tmp;
    ASSERT_EQ(0, EscriuSeccio3D(f, tmp, fitxer.c_str(), nom_tmp, r.data(), 0, 3));
    EXPECT_EQ(0, TancaIEsborraFitxerTemporal(tmp, nom_tmp));
    EXPECT_FALSE(fs::exists(dir / "tmp" / DonaNomFitxerDeCami(temporal.c_str())));
    ASSERT_EQ(0, EscriuCapcaleraVector(f, &c));
    ASSERT_EQ(0, fclose(f));
    EXPECT_EQ(Fixture("p3.pnt"), Llegeix(dir / "p3.pnt"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));

    // Section at 96: the range at 112 and 120, descriptors at 128, 152, 176, the first list at 200.
    FITXER_PROVA p(Esperat("p3.pnt"), "rb");
    // For points the count alone places the section, since each has one vertex of 16 bytes: 48 +
    // 16 * 3 = 96.
    ASSERT_EQ(0, PosicionaSeccio3DPunts(p, 3));
    EXPECT_EQ(96, ftell(p));
    double minim = 0, maxim = 0;
    Taula<REGISTRE_3D> d(LlegeixRegistres3DPunts(p, 3, &minim, &maxim));
    ASSERT_TRUE(d);
    EXPECT_EQ(3.0, minim);
    EXPECT_EQ(12.5, maxim);
    // Three descriptors of 24 bytes from 128 end at 200. The first list has one double, and the
    // point without heights takes no room, so the third point's list begins at 208.
    EXPECT_EQ(200u, d.get()[0].offset_z);
    EXPECT_EQ(OFFSET_Z_SENSE_VALORS, d.get()[1].offset_z);
    EXPECT_EQ(208u, d.get()[2].offset_z);
    EXPECT_EQ(2, d.get()[2].codi_nz);
    // A point's height by mode.
    EXPECT_EQ(12.5, LlegeixZPunt(p, &d.get()[0], 0));
    EXPECT_EQ(ABSENT, LlegeixZPunt(p, &d.get()[1], MODE_Z_MAXIMA));
    EXPECT_EQ(3.0, LlegeixZPunt(p, &d.get()[2], 0));
    EXPECT_EQ(4.0, LlegeixZPunt(p, &d.get()[2], MODE_Z_MAXIMA));
    EXPECT_EQ(4.0, LlegeixZPunt(p, &d.get()[2], MODE_Z_MAXIMA | MODE_Z_MINIMA));
    EXPECT_EQ(3.0, LlegeixZPunt(p, &d.get()[2], MODE_Z_MINIMA));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(AlturesTest, ArcsAmbAlturesPelsDosCamins)
{
    // The same arcs go down both roads and must match the same fixture byte for byte, so a reader
    // cannot tell how a layer was written.
    EscriuArcsZ("z.arc", ArcsZ(), true);
    EXPECT_EQ(Fixture("z.arc"), Llegeix(dir / "z.arc"));
    EscriuArcsZ("zz.arc", ArcsZ(), false);
    EXPECT_EQ(Fixture("z.arc"), Llegeix(dir / "zz.arc"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(AlturesTest, LecturesPerVertexIPerMode)
{
    FITXER_PROVA f(Esperat("z.arc"), "rb");
    Taula<REGISTRE_ARC> arcs(LlegeixRegistresArcs(f, 4, nullptr, true));
    ASSERT_TRUE(arcs);
    // For arcs the place of the section comes from the vertex offsets and counts in the records:
    // the vertices start at 272 and take 176 bytes, so it lies at 448.
    ASSERT_EQ(0, PosicionaSeccio3DArcs(f, arcs.get(), 4));
    EXPECT_EQ(48 + 56 * 4 + 16 * 11, ftell(f));
    double minim, maxim;
    Taula<REGISTRE_3D> d(LlegeixRegistres3DArcs(f, arcs.get(), 4, &minim, &maxim));
    ASSERT_TRUE(d);
    // The layer range joins 5..7, 10..10 and 1..4. The arc without heights stores 0 as its
    // minimum, and that 0 must not pull the layer minimum down from 1.
    EXPECT_EQ(1.0, minim);
    EXPECT_EQ(10.0, maxim);
    const REGISTRE_3D *r = d.get();
    // 5, missing, 7: one height a vertex, three values.
    EXPECT_EQ(1, r[0].codi_nz);
    // The missing middle vertex stays in the list but is left out of the range.
    EXPECT_EQ(5.0, r[0].z_min);
    EXPECT_EQ(7.0, r[0].z_max);
    // Four times 10: one value for the whole arc.
    EXPECT_EQ(-1, r[1].codi_nz);
    // The first arc stores three doubles, hence 24 bytes to the next list.
    EXPECT_EQ(r[0].offset_z + 24, r[1].offset_z);
    EXPECT_EQ(0, r[2].codi_nz);
    EXPECT_EQ(0.0, r[2].z_min);
    EXPECT_EQ(OFFSET_Z_SENSE_VALORS, r[2].offset_z);
    EXPECT_EQ(2, r[3].codi_nz);

    struct
    {
        int arc;
        uint8_t mode;
        std::vector<double> esperat;
    } casos[] = {
        {0, 0, {5, ABSENT, 7}},
        {1, 0, {10, 10, 10, 10}},
        {2, MODE_Z_MAXIMA, {ABSENT, ABSENT}},
        // Two heights a vertex, vertex after vertex: vertex 0 holds 1 and 2, vertex 1 3 and 4.
        {3, 0, {1, 3}},
        {3, MODE_Z_MAXIMA, {2, 4}},
        {3, MODE_Z_MINIMA, {1, 3}},
        {3, MODE_Z_MAXIMA | MODE_Z_MINIMA, {2, 4}},
    };
    for (auto &c : casos)
    {
        uint32_t n = arcs.get()[c.arc].n_vertexs;
        // The 99 shows up in the comparison if the reader leaves a vertex unfilled. A common list
        // is spread over all vertices, so arc 1 gives four times 10 from one stored value.
        std::vector<double> z(n, 99);
        ASSERT_EQ(0, LlegeixZPerVertex(z.data(), f, n, &r[c.arc], c.mode)) << c.arc;
        EXPECT_EQ(c.esperat, z) << c.arc << " " << int(c.mode);
        // Reading vertex by vertex must agree with reading the whole arc at once.
        for (uint32_t i = 0; i < n; i++)
            EXPECT_EQ(c.esperat[i], LlegeixZVertex(f, i, n, &r[c.arc], c.mode)) << c.arc << " " << i;
    }
    EXPECT_EQ(ABSENT, LlegeixZVertex(f, 2, 2, &r[3], 0)); // no such vertex

    // The lists as stored, into a buffer that grows to exactly what each needs.
    double *z = nullptr;
    // Counts doubles, not bytes. The buffer starts null with capacity 0, is resized by the reader,
    // and belongs to the caller, who frees it.
    uint32_t capacitat = 0;
    ASSERT_EQ(0, LlegeixValorsZElement(&z, &capacitat, &r[3], 2, f));
    EXPECT_EQ(4u, capacitat);
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4}), std::vector<double>(z, z + 4));
    ASSERT_EQ(0, LlegeixValorsZElement(&z, &capacitat, &r[1], 4, f));
    EXPECT_EQ(1u, capacitat);
    EXPECT_EQ(10.0, z[0]);
    free(z);
    double tres[3];
    // This reader fills an array supplied by the caller, which must hold as many doubles as the
    // code and vertex count imply, here 1 * 3. Missing heights come back as stored.
    ASSERT_EQ(0, LlegeixValorsZ(tres, r[0].codi_nz, 3, r[0].offset_z, f));
    EXPECT_EQ(ABSENT, tres[1]);

    // Copying one element's values from its place.
    FITXER_PROVA copia(Nom("copia.bin"), "w+b");
    // CopiaValorsZElement takes the values from the current position of the source, so the seek to
    // the list must come first. It returns the number of values copied: 2 * 2 = 4 here, and 0 for
    // an arc without heights.
    fseek(f, r[3].offset_z, SEEK_SET);
    EXPECT_EQ(4, CopiaValorsZElement(copia, f, 2, &r[3]));
    EXPECT_EQ(0, CopiaValorsZElement(copia, f, 2, &r[2]));
    // Closing flushes the copy before it is read back by name; the null pointer keeps the wrapper
    // from closing the same file again.
    fclose(copia.f);
    copia.f = nullptr;
    EXPECT_EQ(Fixture("z.arc").substr(r[3].offset_z, 32), Llegeix(dir / "copia.bin"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(AlturesTest, SeccionsQueMenteixen)
{
    std::string b = Fixture("z.arc");
    size_t seccio = 48 + 56 * 4 + 16 * 11;
    // The section opens with 32 bytes before the descriptors. Each descriptor has 24 bytes:
    // minimum at 0, maximum at 8, code at 16 and list offset at 20, which the patches below rely
    // on.
    size_t descriptors = seccio + 32;
    // Returns a copy of the pristine file with four bytes replaced at `o`, so each case carries
    // one lie only.
    auto amb = [&](size_t o, uint32_t v)
    {
        std::string c = b;
        memcpy(&c[o], &v, 4);
        return c;
    };
    FITXER_PROVA bo(Esperat("z.arc"), "rb");
    // The arc records come from the undamaged file, so any failure below is due to the height
    // section and not to the arcs.
    Taula<REGISTRE_ARC> arcs(LlegeixRegistresArcs(bo, 4, nullptr, true));
    ASSERT_TRUE(arcs);
    std::string llegir = Msg(msg_general::Error_lectura_fitxer);
    std::string original = Msg(msg_general::Error_lectura_fitxer_original);

    // Descriptors cut short, or more than the file holds.
    Escriu(dir / "x.arc", b.substr(0, descriptors + 30));
    {
        FITXER_PROVA f(Nom("x.arc"), "rb");
        // Thirty bytes hold one whole descriptor and 6 bytes of the second, while four are asked
        // for.
        EXPECT_EQ(nullptr, LlegeixRegistres3DArcs(f, arcs.get(), 4, nullptr, nullptr));
        EXPECT_EQ(std::vector<std::string>{llegir}, Caixes());
        KxGravadoraBuida();
        // So many descriptors of 24 bytes would need about 48 GiB; the count has to be refused,
        // not merely found short.
        EXPECT_EQ(nullptr, LlegeixRegistres3DPunts(f, 0x7FFFFFFF, nullptr, nullptr));
        EXPECT_EQ(std::vector<std::string>{llegir}, Caixes());
        KxGravadoraBuida();
        // A section that would begin beyond the end.
        REGISTRE_ARC lluny = arcs.get()[3];
        // With a count of 1 this record is also the last, so the section would have to start after
        // its vertices, far past the end of the file.
        lluny.offset_vertexs = 0x7FFFFF00;
        EXPECT_EQ(2, PosicionaSeccio3DArcs(f, &lluny, 1));
        EXPECT_EQ(std::vector<std::string>{llegir}, Caixes());
    }

    // A list offset beyond the end, and a count code far beyond the file: refused without
    // allocating what they claim.
    struct
    {
        const char *descripcio;
        std::string bytes;
    } casos[] = {
        {"offset beyond the end", amb(descriptors + 24 * 3 + 20, static_cast<uint32_t>(b.size()) - 8)},
        {"count code beyond the file", amb(descriptors + 24 * 3 + 16, 0x7FFFFFFF)},
        {"negative code beyond the file", amb(descriptors + 24 * 3 + 16, 0x80000001u)},
    };
    for (auto &c : casos)
    {
        Escriu(dir / "x.arc", c.bytes);
        FITXER_PROVA f(Nom("x.arc"), "rb");
        KxGravadoraBuida();
        // The descriptors still load, since the lie is in what they point to; only the readers of
        // the lists can notice it.
        Taula<REGISTRE_3D> d(LlegeixRegistres3DArcs(f, arcs.get(), 4, nullptr, nullptr));
        ASSERT_TRUE(d) << c.descripcio;
        const REGISTRE_3D *r = &d.get()[3];
        double z[2] = {7, 7};
        // The per-vertex readers fail without a message and leave ABSENT in place of the old 7, so
        // a caller that goes on sees missing heights instead of stale ones.
        EXPECT_EQ(1, LlegeixZPerVertex(z, f, 2, r, 0)) << c.descripcio;
        EXPECT_EQ(ABSENT, z[0]);
        EXPECT_EQ(ABSENT, LlegeixZVertex(f, 1, 2, r, 0)) << c.descripcio;
        EXPECT_TRUE(Caixes().empty()) << c.descripcio;
        double *buffer = nullptr;
        uint32_t capacitat = 0;
        // Reading the list as stored does show a message, and the buffer stays null because
        // nothing is allocated for the false size.
        EXPECT_EQ(1, LlegeixValorsZElement(&buffer, &capacitat, r, 2, f)) << c.descripcio;
        EXPECT_EQ(nullptr, buffer);
        EXPECT_EQ(std::vector<std::string>{original}, Caixes()) << c.descripcio;
        KxGravadoraBuida();
        double quatre[4];
        // Only the case with the wrong offset keeps code 2 and so fits the four doubles of
        // `quatre`; the other codes would ask the reader for far more than the array holds.
        if (r->codi_nz == 2)
        {
            EXPECT_EQ(1, LlegeixValorsZ(quatre, r->codi_nz, 2, r->offset_z, f));
            EXPECT_EQ(std::vector<std::string>{llegir}, Caixes());
        }
    }
}

TEST_F(AlturesTest, ElementsEscritsITemporalFora)
{
    FILE *tmp;
    char *nom;
    ASSERT_EQ(1, ObreNouFitxerTopologic3D(&tmp, &nom, nullptr, nullptr, nullptr));
    // Each row gives a list with its code and vertex count, then what must be stored. The list 1,
    // 2, 2, 1 under code 2 has the same pair at both vertices, whatever the order, so it becomes
    // code -2 with the first pair, 1, 2. A list with no height at all keeps the inverted range,
    // and an undefined height is stored but left out of the range.
    struct
    {
        std::vector<double> z;
        int32_t codi;
        uint32_t n;
        int32_t codi_escrit;
        std::vector<double> escrit;
        double zmin, zmax;
    } casos[] = {
        {{10, 10, 10, 10}, 1, 4, -1, {10}, 10, 10},
        {{5, ABSENT, 7}, 1, 3, 1, {5, ABSENT, 7}, 5, 7},
        {{ABSENT, ABSENT}, 1, 2, -1, {ABSENT}, VALOR_Z_NO_DEFINIT, -VALOR_Z_NO_DEFINIT},
        {{1, 2, 2, 1}, 2, 2, -2, {1, 2}, 1, 2},
        {{1, 2, 1, 3}, 2, 2, 2, {1, 2, 1, 3}, 1, 3},
        {{4, 5}, -2, 9, -2, {4, 5}, 4, 5},
        {{8, VALOR_Z_NO_DEFINIT}, 2, 1, 2, {8, VALOR_Z_NO_DEFINIT}, 8, 8},
        {{3, 3 * (1 + 1e-7), 3}, 1, 3, -1, {3}, 3, 3},
    };
    for (auto &c : casos)
    {
        // The lists pile up in one temporary file, so each descriptor's offset must be the
        // position before its own write.
        long antes = ftell(tmp);
        REGISTRE_3D r;
        ASSERT_EQ(0, EscriuValorsZElement(&r, c.z.data(), c.codi, c.n, tmp));
        EXPECT_EQ(c.codi_escrit, r.codi_nz) << c.z[0];
        EXPECT_EQ(static_cast<uint32_t>(antes), r.offset_z);
        EXPECT_EQ(c.zmin, r.z_min) << c.z[0];
        EXPECT_EQ(c.zmax, r.z_max) << c.z[0];
        ASSERT_EQ(static_cast<long>(antes + 8 * c.escrit.size()), ftell(tmp));
        std::vector<double> llegit(c.escrit.size());
        // The stream has just been written, and C requires a seek or flush before reading from it.
        fseek(tmp, antes, SEEK_SET);
        ASSERT_EQ(llegit.size(), fread(llegit.data(), 8, llegit.size(), tmp));
        EXPECT_EQ(c.escrit, llegit);
    }
    REGISTRE_3D buit;
    // A null list overrides the code: although 1 is passed, the element is stored as one without
    // heights.
    ASSERT_EQ(0, EscriuValorsZElement(&buit, nullptr, 1, 3, tmp));
    EXPECT_EQ(0, buit.codi_nz);
    EXPECT_EQ(OFFSET_Z_SENSE_VALORS, buit.offset_z);

    // One height at a time, widening the range.
    double rang[2] = {VALOR_Z_NO_DEFINIT, -VALOR_Z_NO_DEFINIT};
    EXPECT_EQ(0, EscriuValorZ(tmp, rang, 4, nullptr, nullptr));
    // Unlike EscriuValorsZElement, this writer lets a missing height into the range, so the
    // minimum becomes ABSENT while the maximum stays 4.
    EXPECT_EQ(0, EscriuValorZ(tmp, rang, ABSENT, "x", ".arc")); // nothing is skipped
    EXPECT_EQ(ABSENT, rang[0]);
    EXPECT_EQ(4, rang[1]);
    REGISTRE_3D d;
    InicialitzaRegistre3D(&d, 16, 1);
    EXPECT_EQ(VALOR_Z_NO_DEFINIT, d.z_min);
    d.z_min = -2;
    d.z_max = 30;
    uint64_t offset = 100;
    double minim = 0, maxim = 0;
    // The offset advances by the bytes of the element's list: code 1 with 3 vertices is 3 doubles,
    // so 100 becomes 124, and one more vertex below makes it 132.
    ActualitzaRangZIOffset(&d, 3, &offset, &minim, &maxim);
    EXPECT_EQ(124u, offset);
    EXPECT_EQ(-2, minim);
    EXPECT_EQ(30, maxim);
    ActualitzaRangZIOffset(&d, 1, &offset, nullptr, nullptr);
    EXPECT_EQ(132u, offset);

    // The 4 GiB bound: an element whose offset would not fit 32 bits is refused before writing.
    ASSERT_EQ(0, fseeko(tmp, 0xFFFFFFF8ll, SEEK_SET));
    REGISTRE_3D r;
    std::vector<double> dos = {1, 2};
    EXPECT_EQ(1, EscriuValorsZElement(&r, dos.data(), 1, 2, tmp));
    EXPECT_EQ(Msg(msg_general::Prog_compilat_sense_suport_fitx_grans), Caixes().back());
    // A section whose lists would end past 4 GiB: nothing is written.
    FITXER_PROVA f(Nom("gran.pnt"), "w+b");
    // The section starts 96 bytes below 4 GiB, and its fixed part alone takes 32 + 24 * 3 = 104.
    // Seeking past the end does not lengthen a file, so the size of 0 checked below proves that
    // nothing was written.
    ASSERT_EQ(0, fseeko(f, 0xFFFFFFA0ll, SEEK_SET));
    KxGravadoraBuida();
    REGISTRE_3D tres[3] = {};
    EXPECT_EQ(1, EscriuSeccio3D(f, tmp, Nom("gran.pnt").c_str(), nom, tres, -1, 3));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Prog_compilat_sense_suport_fitx_grans)}, Caixes());
    fclose(f.f);
    f.f = nullptr;
    EXPECT_EQ(0u, fs::file_size(dir / "gran.pnt"));
    EXPECT_EQ(0, TancaIEsborraFitxerTemporal(tmp, nom));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));

    // No temporary folder to write in: message 51 and nothing left behind.
    FixaDirectoriTemporal(W(dir / "no_existeix").c_str());
    KxGravadoraBuida();
    // On failure both outputs must be reset to null, because they still hold the file and name
    // closed above.
    EXPECT_EQ(0, ObreNouFitxerTopologic3D(&tmp, &nom, nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, tmp);
    EXPECT_EQ(nullptr, nom);
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::No_puc_crear_s, "Z3D????.tmp"), Caixes().back());
}

TEST_F(AlturesTest, LlistesEnMemoria)
{
    // Vertices are compared with a relative tolerance of 25 x FLT_EPSILON, about 3e-6: 1 + 1e-6
    // and 1 - 1e-6 are 2e-6 apart and merge, while 1 and 1 + 4e-6 do not.
    struct
    {
        std::vector<double> z;
        int32_t codi;
        uint32_t n;
        int32_t compactat;
    } casos[] = {
        {{}, 0, 5, 0},
        {{1, 2}, -2, 7, -2},
        {{1, 2, 3}, 3, 1, 3}, // one vertex keeps its code
        {{10, 10, 10, 10}, 1, 4, -1},
        {{10, 10, ABSENT, 10}, 1, 4, 1},      // a vertex without height matches nobody
        {{ABSENT, ABSENT, ABSENT}, 1, 3, -1}, // nobody has a height
        {{-5, 5}, 1, 2, 1},
        {{1, 1 + 1e-6, 1 - 1e-6}, 1, 3, -1}, // within 25 x FLT_EPSILON
        {{1, 1 + 4e-6}, 1, 2, 1},
        {{1, 2, 2, 1, 1, 2}, 2, 3, -2}, // the same set at every vertex
        {{1, 2, 2, 3}, 2, 2, 2},
        {{1, ABSENT, 1, 1}, 2, 2, -2},
        {{7, 7, 7, 7, 7, 7}, 3, 2, -3},
    };
    for (auto &c : casos)
    {
        EXPECT_EQ(c.compactat, CodiCompactatZ(c.z.data(), c.codi, c.n)) << c.codi << " " << c.n;
        std::vector<double> compacte(c.z.size() + 1, 99);
        EXPECT_EQ(c.compactat, CompactaValorsZ(compacte.data(), c.z.data(), c.codi, c.n));
        // Only the values the resulting code accounts for are compared: k per vertex for a
        // positive code, k in all for a negative one. Six values under code 2 with 3 vertices
        // shrink to 2 when compacted, and these are the first ones of the input, unreordered.
        uint64_t m = NombreValorsZ(c.compactat < 0 ? c.compactat : c.codi, c.n);
        EXPECT_EQ(std::vector<double>(c.z.begin(), c.z.begin() + static_cast<long>(m)),
                  std::vector<double>(compacte.begin(), compacte.begin() + static_cast<long>(m)));
    }

    // Expansion repeats a common list for each vertex; a list per vertex is copied whole.
    double comu[] = {4, 5};
    double exp[6] = {};
    // The result is the number of heights per vertex after expansion, so -2 returns 2, and the
    // output needs room for 2 * 3 doubles.
    EXPECT_EQ(2, ExpandeixValorsZ(exp, comu, -2, 3));
    EXPECT_EQ((std::vector<double>{4, 5, 4, 5, 4, 5}), std::vector<double>(exp, exp + 6));
    double propis[] = {1, 2, 3, 4, 5, 6};
    double copia[6] = {};
    EXPECT_EQ(2, ExpandeixValorsZ(copia, propis, 2, 3));
    EXPECT_EQ(std::vector<double>(propis, propis + 6), std::vector<double>(copia, copia + 6));

    double minim, maxim;
    double z[] = {3, ABSENT, -2, 8};
    EXPECT_EQ(0, CalculaRangZ(&minim, &maxim, z, 1, 4, false));
    EXPECT_EQ(-2, minim);
    EXPECT_EQ(8, maxim);
    double mes[] = {20};
    // The last argument keeps the range found so far and widens it, so -2 survives from the call
    // before. Code -1 means one value is read although 9 vertices are given.
    EXPECT_EQ(0, CalculaRangZ(&minim, &maxim, mes, -1, 9, true));
    EXPECT_EQ(-2, minim);
    EXPECT_EQ(20, maxim);
    // With no heights and no accumulation the range goes back to its inverted start.
    EXPECT_EQ(0, CalculaRangZ(&minim, &maxim, z, 0, 4, false));
    EXPECT_EQ(VALOR_Z_NO_DEFINIT, minim);

    EXPECT_EQ(1, ComparaValorsZ(z, 4, z, 4));
    double permutat[] = {8, -2, ABSENT, 3};
    // Lists are compared as sets of heights: order does not matter, but the counts must match, and
    // a missing height does not equal 4.
    EXPECT_EQ(1, ComparaValorsZ(z, 4, permutat, 4));
    EXPECT_EQ(0, ComparaValorsZ(z, 4, permutat, 3));
    double altre[] = {8, -2, 4, 3};
    EXPECT_EQ(0, ComparaValorsZ(z, 4, altre, 4));

    PUNT_3D p[] = {{1, 2, 3}, {4, 5, 6}};
    PUNT_2D *xy = nullptr;
    double *zs = nullptr;
    // The function allocates both arrays and the caller frees them. The last argument asks for the
    // heights; when it is false `zs` is left as it was, which is why it is set to null before the
    // second call.
    ASSERT_EQ(0, SeparaCoordenadesZ(&xy, &zs, p, 2, true));
    EXPECT_EQ(5, xy[1].y);
    EXPECT_EQ(6, zs[1]);
    free(xy);
    free(zs);
    zs = nullptr;
    ASSERT_EQ(0, SeparaCoordenadesZ(&xy, &zs, p, 2, false));
    EXPECT_EQ(4, xy[1].x);
    EXPECT_EQ(nullptr, zs);
    free(xy);
}

TEST_F(AlturesTest, ModesIInterpolacio)
{
    // A missing start is replaced by any height, and a missing new height changes nothing.
    // Otherwise mode 0 keeps the first height, the maximum and minimum modes keep the larger or
    // smaller, and 1 followed by 2 with both bits gives 2.
    struct
    {
        double inici, z;
        uint8_t mode;
        double resultat;
    } acumula[] = {
        {ABSENT, 5, 0, 5},
        {3, 5, 0, 3},
        {3, 5, MODE_Z_MAXIMA, 5},
        {7, 5, MODE_Z_MAXIMA, 7},
        {3, 5, MODE_Z_MINIMA, 3},
        {7, 5, MODE_Z_MINIMA, 5},
        {7, ABSENT, MODE_Z_MINIMA, 7},
        {ABSENT, 2, 3, 2},
        {1, 2, 3, 2},
    };
    for (auto &c : acumula)
    {
        double a = c.inici;
        AcumulaZSegonsMode(&a, c.z, c.mode);
        EXPECT_EQ(c.resultat, a) << c.inici << " " << c.z << " " << int(c.mode);
    }

    PUNT_2D a{0, 0}, b{10, 0}, p{2.5, 0};
    // The point lies a quarter of the way along: 0 + 0.25 * 10 = 2.5. The next segment is
    // vertical, so x alone cannot give the fraction; 2 of 8 in y gives 3 + 0.25 * 2 = 3.5.
    EXPECT_DOUBLE_EQ(2.5, InterpolaZSegment(0, 10, &a, &p, &b));
    PUNT_2D av{0, 0}, bv{0, 8}, pv{0, 2};
    EXPECT_DOUBLE_EQ(3.5, InterpolaZSegment(3, 5, &av, &pv, &bv));
    EXPECT_EQ(4, InterpolaZSegment(3, 5, &a, &p, &a)); // coincident ends: the mean
    EXPECT_EQ(ABSENT, InterpolaZSegment(0, ABSENT, &a, &p, &b));
    EXPECT_EQ(ABSENT, InterpolaZSegment(VALOR_Z_NO_DEFINIT, 1, &a, &p, &b));
    // 1 + 1e-16 rounds to 1 in a double, so both ends are exactly 6 and the result must be exactly
    // 6 too.
    EXPECT_EQ(6, InterpolaZSegment(6, 6 * (1 + 1e-16), &a, &p, &b));

    // Two non-finite values count as equal, even infinity and NaN, but a non-finite value never
    // equals an ordinary height such as 1.
    EXPECT_TRUE(SonIgualsZ(INFINITY, NAN, DBL_EPSILON));
    EXPECT_FALSE(SonIgualsZ(INFINITY, 1, DBL_EPSILON));
    // The tolerance is relative and decides what counts as missing: a deviation of 1e-9 is below
    // FLT_EPSILON, so the value is still the absent mark, but well above DBL_EPSILON, where it
    // passes as a height.
    EXPECT_FALSE(EsZValida(ABSENT * (1 + 1e-9), FLT_EPSILON));
    EXPECT_TRUE(EsZValida(ABSENT * (1 + 1e-9), DBL_EPSILON));
    EXPECT_FALSE(EsZValida(NAN, DBL_EPSILON));
}
