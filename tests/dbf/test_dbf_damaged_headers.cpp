// Tables whose headers other programs or damage left inconsistent: fields that run past the
// record, record counts the file does not hold, and header lengths that fall inside the field
// descriptors. Each is read, loaded, searched, checked and repaired without reading past a
// record, allocating for records that are not there, or losing a byte of the table.
#include "dbf_fixture.h"

#include "dbf/dbf_bulk_read.h"
#include "dbf/dbf_check.h"
#include "dbf/dbf_search.h"
#include "general/arrays.h"
#include "messages/general.h"

using namespace kxdbf;

namespace
{
void U16(std::string &b, size_t p, uint32_t v)
{
    b[p] = static_cast<char>(v & 0xFF);
    b[p + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void U32(std::string &b, size_t p, uint32_t v)
{
    U16(b, p, v & 0xFFFF);
    U16(b, p + 2, v >> 16);
}

// The 32 header bytes, laid out by hand.
std::string Capcalera(uint8_t versio, uint32_t nregistres, uint32_t offset, uint32_t bytes_registre)
{
    std::string h(32, '\0');
    h[0] = static_cast<char>(versio);
    h[1] = 124;
    h[2] = 1;
    h[3] = 2;
    U32(h, 4, nregistres);
    U16(h, 8, offset & 0xFFFF);
    U16(h, 10, bytes_registre & 0xFFFF);
    if (versio == VERSIO_DBF_ESTESA)
    {
        U16(h, 12, bytes_registre >> 16);
        U16(h, 30, offset >> 16);
    }
    h[29] = 3;
    return h;
}

std::string Descriptor(const char *nom, char tipus, uint8_t amplada, uint32_t amplada_estesa = 0,
                       uint32_t offset_nom = 0, uint8_t longitud_nom = 0, uint8_t decimals = 0)
{
    std::string d(32, '\0');
    memcpy(d.data(), nom, strlen(nom));
    d[11] = tipus;
    d[16] = static_cast<char>(amplada);
    d[17] = static_cast<char>(decimals);
    U32(d, 21, amplada_estesa);
    U32(d, 25, offset_nom);
    d[29] = static_cast<char>(longitud_nom);
    return d;
}

class DbfDamagedHeaderTest : public DbfTest
{
  protected:
    // A 3-wide field that fits 5-byte records and a 32-wide one that runs past them.
    void EscriuCampForaDelRegistre()
    {
        Escriu(dir / "fora.dbf", Capcalera(3, 3, 97, 5) + Descriptor("A", 'C', 3) + Descriptor("B", 'C', 32) +
                                     "\r" + " abcX" + " defY" + " ghiZ");
    }
};

TEST_F(DbfDamagedHeaderTest, AFieldPastTheRecordHoldsNoValueInMemory)
{
    EscriuCampForaDelRegistre();
    TAULA_DBF_MEMORIA t = {};
    ASSERT_EQ(0, CarregaDBFEnMemoria(&t, Nom("fora.dbf").c_str(), CARREGA_DBF_MEMORIA_INFORMA));
    EXPECT_EQ(
        std::vector<std::string>{MsgS(msg_general::Mida_registre_s_diferent_suma_camps, Nom("fora.dbf"))},
        Caixes());
    ASSERT_EQ(2u, t.bd->ncamps);
    // Sorting on it keeps the order, searching finds nothing, its cells read empty.
    EXPECT_EQ(0, OrdenaDBFEnMemoria(&t, 1));
    EXPECT_EQ(t.bloc, t.registres[0]);
    EXPECT_EQ(CLAU_DBF_MEMORIA_NO_TROBADA, CercaClauDBFEnMemoria(&t, 1, ""));
    EXPECT_EQ(CLAU_DBF_MEMORIA_NO_TROBADA, CercaClauDBFEnMemoria(&t, 1, "Y"));
    char valor[8] = "x";
    EXPECT_EQ(0, LlegeixCellaDBFEnMemoria(&t, 1, 2, valor));
    EXPECT_STREQ("", valor);
    // The field that fits is served as usual.
    ASSERT_EQ(0, OrdenaDBFEnMemoria(&t, 0));
    int64_t p = CercaClauDBFEnMemoria(&t, 0, "def");
    ASSERT_GE(p, 0);
    EXPECT_EQ(0, LlegeixCellaDBFEnMemoria(&t, 0, static_cast<uint32_t>(p), valor));
    EXPECT_STREQ("def", valor);
    AlliberaDBFEnMemoria(&t);
}

TEST_F(DbfDamagedHeaderTest, AFieldPastTheRecordTakesNoRoomInLoadedRows)
{
    EscriuCampForaDelRegistre();
    BASE_DADES_XP *bd = ObreDBF(Nom("fora.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(3u, DonaAmpladaValorCarregatDBF(bd, 0));
    EXPECT_EQ(0u, DonaAmpladaValorCarregatDBF(bd, 1));
    char **files = nullptr;
    uint32_t mida = 0;
    ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, CARREGA_DBF_TERMINA_VALORS, &mida));
    // "abc\0" then the empty value "\0", then the row's final zero.
    EXPECT_EQ(6u, mida);
    ASSERT_NE(nullptr, files);
    EXPECT_EQ(std::string("ghi\0\0\0", 6), std::string(files[2], mida));
    AlliberaMatriu2D(files);
    AlliberaBDXP(bd);

    // A field declared 1 GiB wide in 2-byte records sizes nothing either.
    Escriu(dir / "ample.dbf",
           Capcalera(VERSIO_DBF_ESTESA, 1, 65, 2) + Descriptor("NOM", 'C', 0, 0x40000000u) + "\r" + " x");
    bd = ObreDBF(Nom("ample.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    files = nullptr;
    ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files,
                                         CARREGA_DBF_TERMINA_VALORS | CARREGA_DBF_MARCA_ESBORRAT, &mida));
    EXPECT_EQ(3u, mida);
    ASSERT_NE(nullptr, files);
    EXPECT_EQ(std::string(" \0\0", 3), std::string(files[0], mida));
    AlliberaMatriu2D(files);
    AlliberaBDXP(bd);
}

TEST_F(DbfDamagedHeaderTest, ASearchIsSizedByWhatTheRecordHolds)
{
    // A field declared almost 4 GiB wide in 2-byte records: its search allocates nothing for the
    // declared width (that alone would take 4 GiB) and finds nothing, whatever the value.
    Escriu(dir / "ample.dbf", Capcalera(VERSIO_DBF_ESTESA, 2, 65, 2) +
                                  Descriptor("NOM", 'C', 0, 0xFFFFFFF0u) + "\r" + " x" + " y");
    for (const char *valor : {"", "x", "y "})
    {
        uint32_t n = 9, *registres = nullptr, *posicions = nullptr;
        EXPECT_EQ(1u, CercaRegistresValorCampDBF(Nom("ample.dbf").c_str(), 0, valor, &n, &registres,
                                                 &posicions, 1, 0, 0, 1, 0))
            << valor;
        EXPECT_EQ(0u, n);
        EXPECT_EQ(nullptr, registres);
        EXPECT_EQ(nullptr, posicions);
    }
    // The field that fits in the records beside it is searched as usual.
    EscriuCampForaDelRegistre();
    uint32_t n = 0, *registres = nullptr;
    ASSERT_EQ(1u, CercaRegistresValorCampDBF(Nom("fora.dbf").c_str(), 0, "def", &n, &registres, nullptr, 0, 0,
                                             0, 1, 0));
    ASSERT_EQ(1u, n);
    EXPECT_EQ(1u, registres[0]);
    free(registres);
    registres = nullptr;
    EXPECT_EQ(1u, CercaRegistresValorCampDBF(Nom("fora.dbf").c_str(), 1, "Y", &n, &registres, nullptr, 0, 0,
                                             0, 1, 0));
    EXPECT_EQ(0u, n);
    free(registres);
    KxGravadoraBuida();
}

TEST_F(DbfDamagedHeaderTest, RecordsTheFileDoesNotHoldAreRefusedBeforeAnythingIsAllocated)
{
    // 33 bytes announcing 0x20000001 records of no length: loading them would take 4 GiB.
    Escriu(dir / "buit.dbf", Capcalera(3, 0x20000001u, 33, 0) + "\r");
    BASE_DADES_XP *bd = ObreDBF(Nom("buit.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    KxGravadoraBuida();
    char **files = nullptr;
    EXPECT_EQ(0, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, CARREGA_DBF_MARCA_ESBORRAT, nullptr));
    EXPECT_EQ(nullptr, files);
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_lectura_fitxer)}, Caixes());
    AlliberaBDXP(bd);

    KxGravadoraBuida();
    TAULA_DBF_MEMORIA t = {};
    EXPECT_EQ(1, CarregaDBFEnMemoria(&t, Nom("buit.dbf").c_str(), 0));
    EXPECT_EQ(nullptr, t.registres);
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(MsgS(msg_general::Error_lectura_s_Corromput, Nom("buit.dbf")), Caixes().back());
    AlliberaDBFEnMemoria(&t);

    // A table cut short while it is open: its count is measured against the file as it is.
    EscriuTaulaDefinida("tallada.dbf", {{"A", 'C', 3, 0}}, {" abc", " def", " ghi"});
    bd = ObreDBF(Nom("tallada.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    fs::resize_file(dir / "tallada.dbf", bd->OffsetPrimerRegistre + 2 * bd->BytesPerRegistre);
    KxGravadoraBuida();
    EXPECT_EQ(0, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, 0, nullptr));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_lectura_fitxer)}, Caixes());
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    AlliberaBDXP(bd);
}

// A valid table of four fields: header 161, records of 20 bytes.
std::string TaulaValida(uint32_t offset, uint32_t nregistres)
{
    std::string t = Capcalera(3, nregistres, offset, 20) + Descriptor("NOM", 'C', 5) +
                    Descriptor("VALOR", 'N', 5) + Descriptor("DATA", 'D', 8) + Descriptor("ACTIU", 'L', 1) +
                    "\r";
    const char *registres[] = {" Abc   12.520210301T", " Def    1.020200101F", " Ghi   -3.019991231T"};
    for (uint32_t r = 0; r < nregistres; r++)
        t += registres[r];
    return t;
}

TEST_F(DbfDamagedHeaderTest, RecordsAnnouncedInsideTheHeaderAreRefusedUntouched)
{
    const std::string nom_llarg = "Poblaci\xF3 total";
    struct CAS
    {
        const char *nom;
        std::string taula;
    } casos[] = {
        {"header length inside the descriptors", TaulaValida(64, 3)},
        {"header length 0", TaulaValida(0, 0)},
        {"header length inside a long name",
         Capcalera(VERSIO_DBF_ESTESA, 2, 100, 9) + Descriptor("POBLACIO_T", 'N', 5, 0, 97, 14) +
             Descriptor("X", 'C', 3) + "\r" + nom_llarg + "   123abc" + "    -7def"},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        Escriu(dir / "t.dbf", c.taula);
        for (uint8_t repara : {0, 1})
        {
            KxGravadoraBuida();
            EXPECT_EQ(static_cast<uint32_t>(DBF_DANY_NO_COMPLETAT),
                      ComprovaIReparaDBF(Nom("t.dbf").c_str(), repara));
            EXPECT_EQ(c.taula, Llegeix(dir / "t.dbf"));
            EXPECT_EQ(std::vector<std::string>{MsgS(msg_general::FormatIncorrecte_s, Nom("t.dbf")) +
                                               "\n(the records would start inside the field descriptors)"},
                      Caixes());
        }
    }
    // The same table with its own header length is clean.
    Escriu(dir / "t.dbf", TaulaValida(161, 3));
    EXPECT_EQ(0u, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 1));
}

TEST_F(DbfDamagedHeaderTest, ARepairedFFieldPassesASecondCheck)
{
    // 'F' values with zero bytes, a control byte, a decimal comma and left alignment.
    const std::string taula =
        Capcalera(3, 4, 97, 12) + Descriptor("NOM", 'C', 3) + Descriptor("MESURA", 'F', 8, 0, 0, 0, 2) +
        "\r" + std::string(" abc\0\0\0\0\0\0\0\0", 12) + " defx\x01y     " + " ghi    1,50" + " jkl12      ";
    Escriu(dir / "f.dbf", taula);
    const uint32_t trobat = ComprovaIReparaDBF(Nom("f.dbf").c_str(), 0);
    EXPECT_EQ(taula, Llegeix(dir / "f.dbf"));
    EXPECT_EQ(static_cast<uint32_t>(DBF_DANY_CAMP_F | DBF_DANY_N_ZERO | DBF_DANY_N_CONTROL | DBF_DANY_N_COMA |
                                    DBF_DANY_N_ALINEACIO | DBF_DANY_N_INVALID),
              trobat);
    EXPECT_EQ(trobat, ComprovaIReparaDBF(Nom("f.dbf").c_str(), 1));
    EXPECT_EQ(0u, ComprovaIReparaDBF(Nom("f.dbf").c_str(), 0));
    BASE_DADES_XP *bd = ObreDBF(Nom("f.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ('N', bd->Camp[1].TipusCamp);
    const char *esperats[] = {"        ", "        ", "    1.50", "   12.00"};
    for (uint32_t r = 0; r < 4; r++)
    {
        char v[9] = {};
        ASSERT_EQ(1, LlegeixCellaDBFObrintFitxer(bd, 1, r, v));
        EXPECT_STREQ(esperats[r], v) << r;
    }
    AlliberaBDXP(bd);
}
TEST_F(DbfDamagedHeaderTest, WideNumericFieldsAreNarrowedOrRefusedUntouched)
{
    // A 'F' field 30 wide becomes a 'N' field 21 wide: a second check finds nothing.
    Escriu(dir / "f.dbf", Capcalera(3, 1, 65, 31) + Descriptor("MESURA", 'F', 30, 0, 0, 0, 3) + "\r" + " " +
                              std::string(26, ' ') + "12.5");
    EXPECT_EQ(static_cast<uint32_t>(DBF_DANY_CAMP_F | DBF_DANY_N_MASSA_AMPLE),
              ComprovaIReparaDBF(Nom("f.dbf").c_str(), 1));
    EXPECT_EQ(0u, ComprovaIReparaDBF(Nom("f.dbf").c_str(), 0));
    BASE_DADES_XP *bd = ObreDBF(Nom("f.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ('N', bd->Camp[0].TipusCamp);
    EXPECT_EQ(21u, bd->Camp[0].BytesPerCamp);
    char v[22] = {};
    ASSERT_EQ(1, LlegeixCellaDBFObrintFitxer(bd, 0, 0, v));
    EXPECT_STREQ("               12.500", v);
    AlliberaBDXP(bd);

    // 27 decimals do not fit 21 digits: nothing is repaired, not even the decimal comma.
    const std::string taula = Capcalera(3, 1, 65, 28) + Descriptor("VALOR", 'N', 27, 0, 0, 0, 27) + "\r" +
                              " " + std::string(24, ' ') + "1,5";
    Escriu(dir / "n.dbf", taula);
    KxGravadoraBuida();
    EXPECT_EQ(static_cast<uint32_t>(DBF_DANY_N_MASSA_AMPLE | DBF_DANY_NO_COMPLETAT),
              ComprovaIReparaDBF(Nom("n.dbf").c_str(), 1));
    EXPECT_EQ(taula, Llegeix(dir / "n.dbf"));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Decimals_fora_interval)}, Caixes());
}
} // namespace
