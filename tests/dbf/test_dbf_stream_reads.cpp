// Reads through a plain stream opened for reading only, which go through a buffer of the table's
// own: every cell and record as the file holds it, in any order, across the buffer's ends, with
// the stream moved by others in between, with two tables at once, and after the table's file was
// closed, rewritten and opened again.
#include "dbf_fixture.h"
#include "messages/general.h"

#include <random>

using namespace kxdbf;

namespace
{
class DbfStreamReadsTest : public DbfTest
{
  protected:
    static const uint32_t kRegistres = 3000; // 3000 x 31 bytes: more than one buffer

    static std::string Registre(uint32_t r, char marca)
    {
        char text[40];
        snprintf(text, sizeof text, " %-20s%c%8u%c", ("Registre " + std::to_string(r)).c_str(), marca,
                 r * 7, r % 2 ? 'T' : 'F');
        return std::string(text, 31);
    }

    void EscriuGran(const char *nom, char marca)
    {
        std::vector<std::string> regs;
        for (uint32_t r = 0; r < kRegistres; r++)
            regs.push_back(Registre(r, marca));
        EscriuTaulaDefinida(nom, {{"NOM", 'C', 20, 0}, {"MARCA", 'C', 1, 0}, {"N", 'N', 8, 0}, {"L", 'L', 1, 0}},
                            regs, 88);
    }

    BASE_DADES_XP *ObreLectura(const char *nom)
    {
        BASE_DADES_XP *bd = ObreDBF(Nom(nom).c_str(), OBRE_DBF_SENSE_REL);
        EXPECT_NE(nullptr, bd);
        if (!bd) return nullptr;
        bd->ModeAcces = 0;
        EXPECT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
        return bd;
    }

    // The cell as the record text holds it.
    static std::string Esperat(const BASE_DADES_XP *bd, uint32_t r, uint32_t c, char marca)
    {
        return Registre(r, marca).substr(bd->Camp[c].BytesAcumulats, bd->Camp[c].BytesPerCamp);
    }

    static std::string Cella(BASE_DADES_XP *bd, uint32_t c, uint32_t r)
    {
        char v[32];
        if (LlegeixCellaDBF(bd, c, r, v) != 1) return "<failed>";
        return std::string(v, bd->Camp[c].BytesPerCamp);
    }
};
} // namespace

TEST_F(DbfStreamReadsTest, CellsAndRecordsInAnyOrderAcrossTheBuffer)
{
    EscriuGran("g.dbf", 'a');
    BASE_DADES_XP *bd = ObreLectura("g.dbf");
    ASSERT_NE(nullptr, bd);
    std::mt19937 g(5);
    for (int i = 0; i < 4000; i++)
    {
        // In order, backwards and at random, so that reads fall before, inside and past the buffer.
        const uint32_t r = i < 1500 ? i : (i < 2500 ? kRegistres - 1 - (i - 1500) : g() % kRegistres);
        const uint32_t c = g() % bd->ncamps;
        ASSERT_EQ(Esperat(bd, r, c, 'a'), Cella(bd, c, r)) << r << " " << c;
        if (i % 97 == 0)
        {
            std::vector<char> reg(bd->BytesPerRegistre);
            ASSERT_EQ(1, LlegeixRegistreDBF(bd, r, reg.data()));
            EXPECT_EQ(Registre(r, 'a'), std::string(reg.data(), reg.size()));
        }
    }
    // The position the reads stand at, and reads past the last record fail as before.
    ASSERT_EQ(Esperat(bd, 10, 2, 'a'), Cella(bd, 2, 10));
    uint64_t posicio = 0;
    ASSERT_TRUE(DonaPosicioFitxerBDXP(bd, &posicio));
    EXPECT_EQ(bd->OffsetPrimerRegistre + 10ull * bd->BytesPerRegistre + bd->Camp[2].BytesAcumulats +
                  bd->Camp[2].BytesPerCamp,
              posicio);
    EXPECT_EQ("<failed>", Cella(bd, 0, kRegistres));
    EXPECT_EQ(Esperat(bd, kRegistres - 1, 3, 'a'), Cella(bd, 3, kRegistres - 1));
    TancaIAlliberaBDXP(bd, nullptr, 0);
    std::vector<std::string> caixes = Caixes();
    ASSERT_EQ(1u, caixes.size());
    EXPECT_EQ(MsgS(msg_general::Error_lectura_s_Corromput, Nom("g.dbf")), caixes[0]);
}

TEST_F(DbfStreamReadsTest, OthersMovingTheStreamAndTwoTablesAtOnce)
{
    EscriuGran("a.dbf", 'a');
    EscriuGran("b.dbf", 'b');
    BASE_DADES_XP *a = ObreLectura("a.dbf");
    BASE_DADES_XP *b = ObreLectura("b.dbf");
    ASSERT_TRUE(a && b);
    for (uint32_t r = 0; r < kRegistres; r += 7)
    {
        ASSERT_EQ(Esperat(a, r, 0, 'a'), Cella(a, 0, r));
        ASSERT_EQ(Esperat(b, r, 1, 'b'), Cella(b, 1, r));
        if (r % 5 == 0)
        {
            // Somebody else moves the stream (the size is taken through it, or it is read
            // directly): the next reads are still the table's.
            uint64_t mida = 0;
            ASSERT_TRUE(DonaMidaFitxerBDXP(a, &mida));
            EXPECT_EQ(fs::file_size(dir / "a.dbf"), mida);
            ASSERT_TRUE(PosicionaStream(b->pf, 0));
            char cap[4];
            ASSERT_EQ(1u, fread(cap, sizeof cap, 1, b->pf));
        }
        ASSERT_EQ(Esperat(a, r, 2, 'a'), Cella(a, 2, r));
        ASSERT_EQ(Esperat(b, r, 3, 'b'), Cella(b, 3, r));
    }
    TancaIAlliberaBDXP(a, nullptr, 0);
    TancaIAlliberaBDXP(b, nullptr, 0);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfStreamReadsTest, AFileClosedRewrittenAndOpenedAgainIsReadAnew)
{
    EscriuGran("g.dbf", 'a');
    BASE_DADES_XP *bd = ObreLectura("g.dbf");
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(Esperat(bd, 5, 1, 'a'), Cella(bd, 1, 5));
    const uint64_t posicio_5 = bd->OffsetPrimerRegistre + 5ull * bd->BytesPerRegistre + bd->Camp[1].BytesAcumulats;
    for (char marca : {'z', 'y'})
    {
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        // Changed behind the engine's back, with nothing of stdio in between: the stream opened
        // next may well take the place of the last one.
        {
            std::fstream f(dir / "g.dbf", std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(static_cast<std::streamoff>(posicio_5));
            f.put(marca);
        }
        DonaEstatFitxer(bd->NomFitxer, &bd->EstatFitxer, 1);
        ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
        EXPECT_EQ(std::string(1, marca), Cella(bd, 1, 5));
        EXPECT_EQ(Esperat(bd, 6, 1, 'a'), Cella(bd, 1, 6));
    }
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    // Rewritten through a writable descriptor of the same table.
    BASE_DADES_XP *w = ObreDBF(Nom("g.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, w);
    CopiaCadenaLimitada(w->ModeLectura, "r+b", sizeof w->ModeLectura);
    ASSERT_EQ(0, ObreFitxerBDXP(w, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    char v[2] = "x";
    ASSERT_EQ(1, EscriuCellaDBF(w, 1, 6, v, 1));
    ASSERT_EQ(1, LlegeixCellaDBF(w, 1, 6, v));
    EXPECT_EQ('x', v[0]);
    TancaIAlliberaBDXP(w, nullptr, 0);
    DonaEstatFitxer(bd->NomFitxer, &bd->EstatFitxer, 1);
    ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    EXPECT_EQ("y", Cella(bd, 1, 5));
    EXPECT_EQ("x", Cella(bd, 1, 6));
    TancaIAlliberaBDXP(bd, nullptr, 0);
    EXPECT_TRUE(Caixes().empty());
}

// Records of no bytes (a table without fields whose header says so) are read as nothing, through
// the stream's buffer and through the memory-buffered file alike (reading them copied from a
// buffer that was never filled, found by fuzzing).
TEST_F(DbfStreamReadsTest, RecordsOfNoBytesReadAsNothing)
{
    std::string t(32, '\0');
    t[0] = 3;
    t[4] = 3;  // records
    t[8] = 33; // header length
    Escriu(dir / "buida.dbf", t + "\r\x1a");
    for (uint32_t mode : {0u, 1u})
    {
        BASE_DADES_XP *bd = ObreDBF(Nom("buida.dbf").c_str(), OBRE_DBF_SENSE_REL);
        ASSERT_NE(nullptr, bd);
        EXPECT_EQ(0u, bd->BytesPerRegistre);
        bd->ModeAcces = mode;
        ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF)) << mode;
        char registre[4] = "xyz";
        for (uint32_t r = 0; r < 3; r++)
            LlegeixRegistreDBF(bd, r, registre);
        TancaIAlliberaBDXP(bd, nullptr, 0);
    }
}
