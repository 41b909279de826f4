// Direct access to the records of tables written by shapelib's dbfcreate and dbfadd: the header
// reader, whole records, the blocks of a table sorted by its graphic identifier and single values.
#include "topogen_fixture.h"

#include "general/file_system.h"
#include "topogen/direct_records.h"

#include <cstring>

namespace kxtopogen
{
namespace
{
using kxsuport::CreaTaulaShapelib;

class AccesDirecteTest : public GeneracioTest
{
  protected:
    // A table of the identifiers given (ID_GRAFIC N 3) with a one-letter field (L C 1) and a
    // text field (NOM C 5).
    fs::path TaulaIds(const std::vector<std::string> &ids, const std::vector<std::string> &lletres = {})
    {
        std::vector<std::vector<std::string>> files;
        for (size_t i = 0; i < ids.size(); i++)
            files.push_back({ids[i], i < lletres.size() ? lletres[i] : "S", "r" + std::to_string(i)});
        fs::path t = dir / "ids.dbf";
        CreaTaulaShapelib(t, {"-n", "ID_GRAFIC", "3", "0", "-s", "L", "1", "-s", "NOM", "5"}, files);
        return t;
    }

    FILE *Obre(const fs::path &t, const char *mode = "rb")
    {
        FILE *f = ObreFitxer(W(t).c_str(), mode);
        EXPECT_NE(nullptr, f);
        return f;
    }

    // The header of the table: its descriptors, with the counts in the members.
    DESCRIPTOR_CAMP_DBF *Capcalera(FILE *f)
    {
        return LlegeixCapcaleraDBFFitxer(f, &n_registres, &n_camps, &longitud_capcalera, &longitud_registre);
    }

    uint32_t n_registres = 0, n_camps = 0;
    int16_t longitud_capcalera = 0;
    uint16_t longitud_registre = 0;
};

TEST_F(AccesDirecteTest, HeaderAndWholeRecords)
{
    fs::path t = TaulaIds({"0", "1", "2"});
    FILE *f = Obre(t);
    DESCRIPTOR_CAMP_DBF *camps = Capcalera(f);
    EXPECT_EQ(3u, n_registres);
    ASSERT_EQ(3u, n_camps);
    EXPECT_EQ(129, longitud_capcalera);
    EXPECT_EQ(10, longitud_registre);
    EXPECT_STREQ("ID_GRAFIC", camps[0].nom);
    EXPECT_EQ('N', camps[0].tipus);
    EXPECT_EQ(3, camps[0].amplada);
    EXPECT_STREQ("NOM", camps[2].nom);
    EXPECT_EQ(5, camps[2].amplada);
    EXPECT_EQ(129, ftell(f)); // at the first record

    char r[11] = {};
    LlegeixRegistreDBFFitxer(f, longitud_registre, longitud_capcalera, 0, r, 1);
    EXPECT_STREQ("   0Sr0   ", r);
    LlegeixRegistreDBFFitxer(f, longitud_registre, longitud_capcalera, 2, r, 0);
    EXPECT_STREQ("   2Sr2   ", r);
    LlegeixRegistreDBFFitxer(f, longitud_registre, longitud_capcalera, 1, r, 0);
    LlegeixRegistreDBFFitxer(f, longitud_registre, longitud_capcalera, 99, r, 1); // sequential: record 2
    EXPECT_STREQ("   2Sr2   ", r);
    free(camps);
    fclose(f);

    // Patching: a record by number, the record count and the language byte.
    f = Obre(t, "r+b");
    EscriuRegistreDBFFitxer(f, 10, 129, 1, "   7Nseven", 0);
    EscriuNRegistresDBFFitxer(f, 2);
    EscriuJocCaracDBFFitxer(f, 0x158);
    TancaFitxerOSurt(f, W(t).c_str(), nullptr, 1);
    std::string b = Llegeix(t);
    EXPECT_EQ(std::string("\x02\0\0\0", 4), b.substr(4, 4));
    EXPECT_EQ('\x58', b[29]);
    std::string dump = Executa({"dbfdump", (t).string()});
    EXPECT_NE(std::string::npos, dump.find("  7       N seven")) << dump;
    EXPECT_EQ(std::string::npos, dump.find("r2")) << dump; // two records now
    EXPECT_TRUE(Caixes().empty());

    // A short read ends the step.
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            FILE *g = Obre(t);
            char r2[11];
            LlegeixRegistreDBFFitxer(g, 10, 129, 5, r2, 0);
        },
        ::testing::ExitedWithCode(1), "\\[Error reading file\\.\\]");
}

TEST_F(AccesDirecteTest, HeaderLengthThatHoldsNoWholeDescriptors)
{
    fs::path t = dir / "dos.dbf";
    CreaTaulaShapelib(t, {"-n", "ID", "3", "0", "-s", "NOM", "10"}, {{"1", "a"}});
    std::string b = Llegeix(t);
    ASSERT_EQ(97, b[8]);
    b[8] = 98; // two fields, one byte more
    Escriu(t, b);
    FILE *f = Obre(t);
    DESCRIPTOR_CAMP_DBF *camps = Capcalera(f);
    EXPECT_EQ(2u, n_camps);
    EXPECT_EQ(98, longitud_capcalera);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(
        "The offset of the first record is not a multiple of 32. Unsupported format.\nYou can continue.",
        Caixes()[0]);
    free(camps);
    fclose(f);
}

TEST_F(AccesDirecteTest, HeadersThatGiveNoFieldCountEndTheStep)
{
    fs::path t = TaulaIds({"0"});
    const std::string b = Llegeix(t);
    std::string curta = b.substr(0, 20);
    std::string sense_final = b;
    sense_final[8] = 32; // below the 33 bytes of a header without fields
    sense_final[9] = 0;
    std::string negativa = b;
    negativa[9] = '\x80'; // read as a negative 16-bit length
    std::string llarga = b;
    llarga[9] = 0x7F; // beyond the end of the file
    for (const std::string &cas : {curta, sense_final, negativa, llarga})
    {
        Escriu(dir / "mala.dbf", cas);
        EXPECT_EXIT(
            {
                MostraCaixesEnAcabar();
                FILE *f = Obre(dir / "mala.dbf");
                Capcalera(f);
            },
            ::testing::ExitedWithCode(1), "\\[Error reading file\\.\\]");
    }
}

struct CAS_BLOCS
{
    std::vector<std::string> ids;
    uint32_t n_blocs;
    std::vector<GRUP_REGISTRES> esperats; // in records from the first one
    const char *darrer_text;              // NOM of the last record of the last block
};

TEST_F(AccesDirecteTest, BlocksByGraphicIdentifier)
{
    const CAS_BLOCS casos[] = {
        {{"0", "0", "1", "2", "2", "2"}, 3, {{0, 2}, {2, 1}, {3, 3}}, "r5   "},
        {{"0", "1", "0"}, 2, {{0, 1}, {1, 2}}, "r2   "},
        {{"0"}, 1, {{0, 1}}, "r0   "},
    };
    for (const CAS_BLOCS &c : casos)
    {
        fs::path t = TaulaIds(c.ids);
        FILE *f = Obre(t);
        DESCRIPTOR_CAMP_DBF *camps = Capcalera(f);
        GRUP_REGISTRES *blocs = AgrupaRegistresPerIdGrafic(f, &camps[0], c.n_blocs, n_registres,
                                                           longitud_capcalera, longitud_registre);
        for (uint32_t k = 0; k < c.n_blocs; k++)
        {
            EXPECT_EQ(longitud_capcalera + c.esperats[k].offset * longitud_registre, blocs[k].offset) << k;
            EXPECT_EQ(c.esperats[k].n_registres, blocs[k].n_registres) << k;
        }
        // The values of the blocks.
        char text[6];
        EXPECT_STREQ(c.darrer_text, LlegeixCampTextGrup(text, f, c.n_blocs - 1, longitud_registre, 5,
                                                        c.esperats.back().n_registres - 1, 5, blocs));
        free(blocs);
        free(camps);
        fclose(f);
    }
    EXPECT_TRUE(Caixes().empty());
}

struct CAS_IDENTIFICADORS
{
    std::vector<std::string> ids;
    uint32_t n_blocs;
    std::string caixa;
};

const std::string ABSENTS =
    "Warning: the following identifiers are not present in the field ID_GRAFIC of the "
    "main table:";

class IdentificadorsTest : public AccesDirecteTest
{
  protected:
    void ComprovaFinal(const CAS_IDENTIFICADORS &c)
    {
        fs::path t = TaulaIds(c.ids);
        if (c.ids.size() > 1 && c.ids[1] == "x")
        {
            // dbfadd would store the text as 0: put it in the file itself.
            std::string b = Llegeix(t);
            b[129 + 10 + 3] = 'x';
            Escriu(t, b);
        }
        EXPECT_EXIT(
            {
                MostraCaixesEnAcabar();
                FILE *f = Obre(t);
                DESCRIPTOR_CAMP_DBF *camps = Capcalera(f);
                AgrupaRegistresPerIdGrafic(f, &camps[0], c.n_blocs, n_registres, longitud_capcalera,
                                           longitud_registre);
            },
            ::testing::ExitedWithCode(1), c.caixa);
    }
};

TEST_F(IdentificadorsTest, MissingValuesEndTheStep)
{
    const CAS_IDENTIFICADORS casos[] = {
        {{"0", "2"}, 3, "\\[" + ABSENTS + " 1\\]"},
        {{"0", "1"}, 4, "\\[" + ABSENTS + " 2-3 \\]"},
        {{"1", "2"}, 3, "\\[" + ABSENTS + " 0\\]"},
    };
    for (const auto &c : casos)
        ComprovaFinal(c);
}

TEST_F(IdentificadorsTest, WrongValuesEndTheStep)
{
    const CAS_IDENTIFICADORS casos[] = {
        {{}, 2, "\\[" + ABSENTS + " 0-1 \\]"},
        // A value not below the block count has nowhere to go.
        {{"0", "1", "7"}, 3, "\\[" + ABSENTS + " 7\\]"},
        {{"0", "x"}, 3, "\\[The IdGrafic field holds non-numeric records\\.\\]"},
    };
    for (const auto &c : casos)
        ComprovaFinal(c);
}

TEST_F(AccesDirecteTest, LogicalAndTextFieldsOfABlock)
{
    fs::path t = TaulaIds({"0", "0", "0", "1"}, {"S", "n", "", "X"});
    // A text that ends early: "AB" and zero bytes in the record of block 1.
    std::string b = Llegeix(t);
    b.replace(129 + 3 * 10 + 5, 5, std::string("AB\0\0\0", 5));
    Escriu(t, b);
    FILE *f = Obre(t);
    DESCRIPTOR_CAMP_DBF *camps = Capcalera(f);
    GRUP_REGISTRES *blocs =
        AgrupaRegistresPerIdGrafic(f, &camps[0], 2, n_registres, longitud_capcalera, longitud_registre);
    EXPECT_EQ(1, LlegeixCampLogicGrup(f, 0, 0, 4, longitud_registre, blocs));
    EXPECT_EQ(0, LlegeixCampLogicGrup(f, 0, 1, 4, longitud_registre, blocs));
    EXPECT_EQ(-1, LlegeixCampLogicGrup(f, 0, 2, 4, longitud_registre, blocs));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(-1, LlegeixCampLogicGrup(f, 1, 0, 4, longitud_registre, blocs));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("Inconsistent value for a logic field; IdGrafic: 1, count:0, value:'X'", Caixes()[0]);

    char text[6];
    EXPECT_STREQ("AB   ", LlegeixCampTextGrup(text, f, 1, longitud_registre, 5, 0, 5, blocs));
    EXPECT_STREQ("r1   ", LlegeixCampTextGrup(text, f, 0, longitud_registre, 5, 1, 5, blocs));
    free(blocs);
    free(camps);
    fclose(f);
}

TEST_F(AccesDirecteTest, NumbersOutOfARecordBuffer)
{
    const struct
    {
        const char *camp;
        int32_t limit;
        int32_t esperat;
    } enters[] = {{"  12", 12, -1},  {"  12", 13, 12},  {"   0", 1, 0},         {"  -3", 100, -1},
                  {"    ", 100, -1}, {"  ab", 100, -1}, {"12345", 100000, 1234}};
    for (const auto &c : enters)
    {
        // The field is 4 wide at offset 1; the byte after it belongs to the next field.
        char registre[8] = " ";
        memcpy(registre + 1, c.camp, strlen(c.camp));
        if (strlen(c.camp) < 5) registre[5] = '9';
        std::string abans(registre, sizeof registre);
        EXPECT_EQ(c.esperat, LlegeixEnterCamp(registre, 4, 1, c.limit)) << c.camp;
        EXPECT_EQ(abans, std::string(registre, sizeof registre));
    }

    char registre[] = " 1.5  -2.25e1x";
    double a = 0, b = 0;
    EXPECT_EQ(1, LlegeixParellRealsCamps(&a, &b, 1, 4, 3, 9, registre));
    EXPECT_EQ(1.5, a);
    EXPECT_EQ(-22.5, b);
    EXPECT_STREQ(" 1.5  -2.25e1x", registre);
    a = b = 7;
    EXPECT_EQ(0, LlegeixParellRealsCamps(&a, &b, 13, 1, 1, 3, registre));
    EXPECT_EQ(7, b); // the second is not read after the first failed
    EXPECT_EQ(0, LlegeixParellRealsCamps(&a, &b, 1, 13, 3, 1, registre));
    EXPECT_STREQ(" 1.5  -2.25e1x", registre);
}
} // namespace
} // namespace kxtopogen
