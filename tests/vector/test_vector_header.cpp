// The vector file header: writer and memory twin, reader checks, flag-byte operations.
#include "vector/vector_header.h"

#include "general/memory_file.h"
#include "vector_fixture.h"

#include <cstring>

using namespace kxvect;

namespace
{
// Writing goes through a file opened with "w+b" and reading through a separate "rb" opening, so a
// test reads back what reached the disk and not what a stream still holds.
class CapcaleraTest : public VectorTest
{
  protected:
    // A header of the given kind, version and flags with a small envelope and count.
    static CAPCALERA_VECTOR Capcalera(const char *tipus, int major = 1, int minor = 1, uint8_t indicadors = 0)
    {
        // Initialised before the fields are set, so whatever a test does not choose keeps the
        // library's starting value. `tipus` is copied unchecked and must fit the field; the
        // longest used here is a dot and three letters.
        CAPCALERA_VECTOR c;
        InicialitzaCapcaleraVector(&c);
        strcpy(c.tipus, tipus);
        c.versio_major = static_cast<uint8_t>(major);
        c.versio_minor = static_cast<uint8_t>(minor);
        c.indicadors = indicadors;
        // The order is MinX, MaxX, MinY, MaxY. Four different values make a swapped pair show.
        c.envolupant = {1.5, 2.5, -3.5, 4.5};
        // Four different bytes, so the byte order of the count can be seen in the file.
        c.n_elements = 0x01020304;
        return c;
    }

    // Writes a header to a file of its own.
    void EscriuFitxer(const char *nom, const CAPCALERA_VECTOR &c)
    {
        FITXER_PROVA f(Nom(nom), "w+b");
        EXPECT_EQ(0, EscriuCapcaleraVector(f, &c));
        // The writer leaves the stream just after the 48-byte header, where the data of the file
        // would go on.
        EXPECT_EQ(48, ftell(f));
    }

    // Reads the header of a file with the given kind; the result.
    int LlegeixFitxer(const char *nom, const char *tipus, CAPCALERA_VECTOR *c, long *posicio = nullptr)
    {
        FITXER_PROVA f(Nom(nom), "rb");
        int r = LlegeixCapcaleraVector(f, tipus, c);
        // Taken before `f` closes at the end of the scope; callers that pass no pointer skip it.
        if (posicio) *posicio = ftell(f);
        return r;
    }
};
} // namespace

TEST_F(CapcaleraTest, VersionsITipusEscrits)
{
    // The major version has two places, padded on the left with a space, and the minor has one. So
    // 99 and 9 are the largest that fit, while major 100 and minor 10 give result 1. The kind is
    // written in capitals without its dot: ".nod" 12.3 becomes "NOD12.3".
    struct
    {
        const char *tipus;
        int major, minor;
        int resultat;
        const char *bytes; // the first 7 bytes
    } casos[] = {
        {"arc", 1, 1, 0, "ARC 1.1"},  {".nod", 12, 3, 0, "NOD12.3"}, {"NOD", 0, 5, 0, "NOD 0.5"},
        {"nod", 99, 9, 0, "NOD99.9"}, {".pol", 100, 0, 1, nullptr},  {"pnt", 1, 10, 1, nullptr},
        {"env", 1, 0, 0, "ENV 1.0"},
    };
    for (auto &c : casos)
    {
        FITXER_PROVA f(Nom("h.bin"), "w+b");
        CAPCALERA_VECTOR cap = Capcalera(c.tipus, c.major, c.minor, 0x5A);
        EXPECT_EQ(c.resultat, EscriuCapcaleraVector(f, &cap)) << c.tipus << c.major;
        // Closed by hand so the buffered bytes are on disk before they are read back. The null
        // pointer then keeps the destructor of `f` from closing the stream twice.
        fclose(f.f);
        f.f = nullptr;
        std::string b = Llegeix(dir / "h.bin");
        if (!c.bytes)
        {
            EXPECT_EQ("", b); // nothing written
            continue;
        }
        ASSERT_EQ(48u, b.size());
        EXPECT_EQ(c.bytes, b.substr(0, 7));
        EXPECT_EQ('\x5A', b[7]);
        // The envelope starts at byte 8, right after the flag byte, as four doubles; copying them
        // out avoids reading a double from an unaligned address.
        double env[4];
        memcpy(env, b.data() + 8, 32);
        EXPECT_EQ(1.5, env[0]);
        EXPECT_EQ(-3.5, env[2]);
        // Bytes 40 to 47 are the count, lowest byte first (0x01020304 gives 04 03 02 01), and a
        // reserved word of four zeros. The explicit length 8 is needed because the literal holds
        // null characters.
        EXPECT_EQ(std::string("\x04\x03\x02\x01\0\0\0\0", 8), b.substr(40));
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CapcaleraTest, BessoEnMemoriaEscriuElsMateixosBytes)
{
    CAPCALERA_VECTOR c = Capcalera(".arc", 1, 1, 0x13);
    {
        FITXER_PROVA f(Nom("a.arc"), "w+b");
        ASSERT_EQ(0, EscriuCapcaleraVector(f, &c));
    }
    // Longer than a header on purpose: 48 of the 100 bytes are replaced and the other 52 must stay
    // 'x'.
    Escriu(dir / "m.arc", std::string(100, 'x'));
    FITXER_MEMORIA *m = ObreFitxerMemoria(Nom("m.arc").c_str(), "r+b");
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(0, EscriuCapcaleraVectorMemoria(m, &c));
    // Minor 12 does not fit its single digit. The refused header must leave no trace, which the
    // comparisons after the closing check.
    CAPCALERA_VECTOR massa = Capcalera("arc", 1, 12);
    EXPECT_EQ(1, EscriuCapcaleraVectorMemoria(m, &massa));
    EXPECT_EQ(0, TancaFitxerMemoria(m));
    std::string b = Llegeix(dir / "m.arc");
    EXPECT_EQ(Llegeix(dir / "a.arc"), b.substr(0, 48));
    EXPECT_EQ(std::string(52, 'x'), b.substr(48));
}

TEST_F(CapcaleraTest, LecturaAcceptaElTipusComLletresOExtensio)
{
    CAPCALERA_VECTOR c = Capcalera("arc", 1, 1, 0xA1);
    EscriuFitxer("a.arc", c);
    for (const char *tipus : {".ARC", "arc", "Arc", ".arc"})
    {
        CAPCALERA_VECTOR r;
        // Filled with a pattern so that a field the reader forgets to set cannot pass by chance.
        memset(&r, 0x77, sizeof r);
        long posicio = 0;
        ASSERT_EQ(0, LlegeixFitxer("a.arc", tipus, &r, &posicio)) << tipus;
        EXPECT_EQ(48, posicio);
        // The file has no null after the three letters, so the reader must end the string itself.
        EXPECT_STREQ("ARC", r.tipus);
        EXPECT_EQ(1, r.versio_major);
        EXPECT_EQ(1, r.versio_minor);
        EXPECT_EQ(0xA1, r.indicadors);
        EXPECT_EQ(c.envolupant.MaxY, r.envolupant.MaxY);
        EXPECT_EQ(0x01020304u, r.n_elements);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CapcaleraTest, LecturaRefusaTipusIVersions)
{
    std::string bo = [&]
    {
        EscriuFitxer("a.arc", Capcalera("arc"));
        return Llegeix(dir / "a.arc");
    }();
    std::string llegir = Msg(msg_general::Error_lectura_fitxer);
    std::string format = Msg(msg_general::Format_vector_no_suportat);
    std::string versio = Msg(msg_general::Versio_fitxer_vector_no_suportada);
    // The result tells how far the reading got: 2 for the kind or fewer than 8 bytes, 3 for the
    // version, 4 for the rest of the header. Result 4 shows no box, so telling the user is left to
    // the caller. The replaced version texts are 7 characters long, like the original, which keeps
    // every later field in its place.
    struct
    {
        const char *descripcio;
        std::string bytes;
        const char *tipus;
        int resultat;
        std::string missatge; // empty: none
    } casos[] = {
        {"another kind", bo, "pol", 2, format},
        {"lower-case letters", "arc" + bo.substr(3), "arc", 2, format},
        {"shorter than 8 bytes", bo.substr(0, 6), "arc", 2, llegir},
        {"version one place to the right", "ARC  1." + bo.substr(7), "arc", 3, versio},
        {"major 0", "ARC 0.5" + bo.substr(7), "arc", 3, versio},
        {"three-digit major", "ARC100." + bo.substr(7), "arc", 3, versio},
        {"no digit in the minor", "ARC 1.x" + bo.substr(7), "arc", 3, versio},
        {"no major", "ARC  .1" + bo.substr(7), "arc", 3, versio},
        {"envelope cut short", bo.substr(0, 30), "arc", 4, ""},
        {"reserved word missing", bo.substr(0, 44), "arc", 4, ""},
        {"major 99, minor 9", "ARC99.9" + bo.substr(7), "arc", 0, ""},
    };
    for (auto &c : casos)
    {
        Escriu(dir / "x.arc", c.bytes);
        KxGravadoraBuida();
        CAPCALERA_VECTOR r;
        EXPECT_EQ(c.resultat, LlegeixFitxer("x.arc", c.tipus, &r)) << c.descripcio;
        std::vector<std::string> esperat;
        if (!c.missatge.empty()) esperat.push_back(c.missatge);
        // The whole list is compared, so a second box fails the case as surely as a missing one.
        EXPECT_EQ(esperat, Caixes()) << c.descripcio;
    }
    // No kind: nothing read, nothing shown.
    CAPCALERA_VECTOR r;
    KxGravadoraBuida();
    // The file is a good one, so result 1 comes from the kind alone; a lone dot counts as no kind.
    EXPECT_EQ(1, LlegeixFitxer("a.arc", nullptr, &r));
    EXPECT_EQ(1, LlegeixFitxer("a.arc", "", &r));
    EXPECT_EQ(1, LlegeixFitxer("a.arc", ".", &r));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CapcaleraTest, EnvolupantDeLaCapcalera)
{
    EscriuFitxer("a.pol", Capcalera("pol"));
    ENVOLUPANT e{};
    EXPECT_EQ(0, LlegeixEnvolupantCapcaleraVector(Nom("a.pol").c_str(), &e));
    EXPECT_EQ(1.5, e.MinX);
    EXPECT_EQ(2.5, e.MaxX);
    EXPECT_EQ(-3.5, e.MinY);
    EXPECT_EQ(4.5, e.MaxY);
    // The envelope ends at byte 40, so 39 bytes cut off the last byte of MaxY.
    Escriu(dir / "curt.pol", Llegeix(dir / "a.pol").substr(0, 39));
    for (const char *nom : {"curt.pol", "absent.pol"})
    {
        KxGravadoraBuida();
        EXPECT_EQ(1, LlegeixEnvolupantCapcaleraVector(Nom(nom).c_str(), &e));
        EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_lectura_s_Corromput, Nom(nom))}, Caixes());
    }
}

TEST_F(CapcaleraTest, ClassesDelsIndicadors)
{
    // Bits 0x08 and 0x40 decide together with 0x01. With neither of the first two the class is 0;
    // with either, it is 1 when 0x01 is set and 2 when it is not. Thus 0x41 gives 1, 0x40 gives 2,
    // and 0xB6, which has none of the three, gives 0.
    struct
    {
        uint8_t indicadors, classe;
    } casos[] = {{0x00, 0}, {0x01, 0}, {0x11, 0}, {0x09, 1}, {0x41, 1}, {0x49, 1},
                 {0x08, 2}, {0x40, 2}, {0x48, 2}, {0xB6, 0}, {0xFF, 1}, {0xFE, 2}};
    for (auto &c : casos)
        EXPECT_EQ(c.classe, ClassificaIndicadorsCapcalera(c.indicadors)) << int(c.indicadors);
}

TEST_F(CapcaleraTest, IndicadorsDePoligons)
{
    // Bit 0x08 ends up equal to `posa_08`, whatever it was. Bit 0x40 ends up set only when
    // `manten_40` is true and bit 0x01 is set, even if it was clear before: 0x01 with both true
    // gives 0x49, but 0x40 with both true gives 0x08. The other bits stay.
    struct
    {
        uint8_t abans;
        bool manten_40, posa_08;
        uint8_t despres;
    } casos[] = {
        {0x01, true, true, 0x49},   {0x48, false, false, 0x00}, {0x41, true, false, 0x41},
        {0x40, true, true, 0x08},   {0x41, false, true, 0x09},  {0xB7, true, false, 0xF7},
        {0xF6, false, false, 0xB6},
    };
    for (auto &c : casos)
    {
        EscriuFitxer("p.pol", Capcalera("pol", 1, 1, c.abans));
        std::string abans = Llegeix(dir / "p.pol");
        ASSERT_EQ(0, CanviaIndicadorsCapcaleraPol(Nom("p.pol").c_str(), c.manten_40, c.posa_08));
        std::string despres = Llegeix(dir / "p.pol");
        // The cast matters where char is signed: 0xF7 would otherwise compare as a negative
        // number.
        EXPECT_EQ(c.despres, static_cast<uint8_t>(despres[7])) << int(c.abans);
        // With the old flag byte put back, one comparison covers the other 47 bytes.
        despres[7] = abans[7];
        EXPECT_EQ(abans, despres); // nothing else changes
    }
    // Another extension is left alone, even when it holds a polygon header.
    EscriuFitxer("p.arc", Capcalera("pol", 1, 1, 0x48));
    EXPECT_EQ(0, CanviaIndicadorsCapcaleraPol(Nom("p.arc").c_str(), false, false));
    EXPECT_EQ(0x48, Llegeix(dir / "p.arc")[7]);
    EXPECT_TRUE(Caixes().empty());
    // A missing file or another kind under ".pol": message 20.
    EscriuFitxer("arc.pol", Capcalera("arc"));
    for (const char *nom : {"absent.pol", "arc.pol"})
    {
        KxGravadoraBuida();
        EXPECT_EQ(1, CanviaIndicadorsCapcaleraPol(Nom(nom).c_str(), true, true));
        EXPECT_EQ(Msg(msg_general::Error_lectura_s_Corromput, Nom(nom)), Caixes().back());
    }
}

TEST_F(CapcaleraTest, SeccioTridimensional)
{
    // A point file, an arc file with its node file, and a polygon file whose metadata names the arcs.
    EscriuFitxer("p.pnt", Capcalera("pnt", 1, 1, 0x12));
    EscriuFitxer("l.arc", Capcalera("arc", 1, 0, 0x05));
    EscriuFitxer("l.nod", Capcalera("nod", 1, 1, 0x10)); // its own flag counts for nothing
    EscriuFitxer("q.pol", Capcalera("pol", 1, 1, 0x10));
    // `ArcSource=l` leads from q.pol to l.arc, whose flag is the one that answers for the
    // polygons.
    Escriu(dir / "qP.rel", "[VERSIO]\r\nVersMetaDades=5\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=l\r\n");
    EXPECT_EQ(0x10, TeSeccio3D(Nom("p.pnt").c_str()));
    // 0x05 lacks bit 0x10, so l.nod and q.pol also give 0 although their own bytes have it.
    EXPECT_EQ(0, TeSeccio3D(Nom("l.arc").c_str()));
    EXPECT_EQ(0, TeSeccio3D(Nom("l.nod").c_str()));
    EXPECT_EQ(0, TeSeccio3D(Nom("q.pol").c_str()));
    EXPECT_TRUE(Caixes().empty());

    // Marking keeps every other bit and the rest of the header.
    std::string abans = Llegeix(dir / "l.arc");
    ASSERT_EQ(0, MarcaSeccio3D(Nom("l.arc").c_str()));
    std::string despres = Llegeix(dir / "l.arc");
    // 0x05 with bit 0x10 added.
    EXPECT_EQ(0x15, despres[7]);
    EXPECT_EQ(abans.substr(0, 7) + abans.substr(8), despres.substr(0, 7) + despres.substr(8));
    EXPECT_EQ(0x10, TeSeccio3D(Nom("l.arc").c_str()));
    // l.nod was not touched; its answer changed because l.arc was marked.
    EXPECT_EQ(0x10, TeSeccio3D(Nom("l.nod").c_str()));
    EXPECT_EQ(0x10, DonaIndicador10CapcaleraVector(Nom("q.pol").c_str()));
    EXPECT_TRUE(Caixes().empty());

    // Failures: another extension (49), a missing vertex file (20), a file of another kind.
    EXPECT_EQ(0, TeSeccio3D(Nom("l.dbf").c_str()));
    EXPECT_EQ(Msg(msg_general::Extensio_fitxer_incorrecta_s, Nom("l.dbf")), Caixes().back());
    EXPECT_EQ(0, TeSeccio3D(Nom("cap.nod").c_str()));
    // The box names cap.arc and not the cap.nod asked for, since the arc file is the one opened.
    EXPECT_EQ(Msg(msg_general::Error_lectura_s_Corromput, Nom("cap.arc")), Caixes().back());
    // The flag byte does hold 0x10, but the letters say arc under a ".pnt" name, so it is not
    // believed.
    EscriuFitxer("fals.pnt", Capcalera("arc", 1, 1, 0x10));
    EXPECT_EQ(0, TeSeccio3D(Nom("fals.pnt").c_str()));
    EXPECT_EQ(Msg(msg_general::Error_lectura_s_Corromput, Nom("fals.pnt")), Caixes().back());
    KxGravadoraBuida();
    EXPECT_EQ(1, MarcaSeccio3D(Nom("cap.arc").c_str()));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_lectura_s_Corromput, Nom("cap.arc"))},
              Caixes());
}
