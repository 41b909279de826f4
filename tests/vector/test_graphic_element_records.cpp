// The attribute records of graphic elements: the one-pass index over tables written by shapelib's
// dbfcreate/dbfadd (on a stream and on a memory-buffered file), the reader of one element's
// records by binary search in both access modes, and the lists of record buffers.
#include "vector/graphic_element_records.h"

#include "vector_fixture.h"

#include "helpers/layer_tables.h"

#include "../img/alloc_failures.h"

#include "dbf/dbf_call_table.h"
#include "dbf/dbf_cells.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_memory_table.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "general/file_state.h"
#include "general/memory_file.h"
#include "settings/parameter_file.h"

#include <cstdlib>
#include <cstring>
#include <functional>

using namespace kxvect;

namespace
{
// A record's value: a number as dbfadd writes it, a blank field, or shapelib's null marker.
const char BLANC[] = "<blanc>";

class RegistresElementTest : public VectorTest
{
  protected:
    int8_t gestio_desada = 0;

    void SetUp() override
    {
        VectorTest::SetUp();
        ReiniciaEstatFitxers();
        ReiniciaConfiguracioDBF();
        ReiniciaDBFEnMemoria();
        gestio_desada = GESTIO_MEMORIA.Taules;
        int codi = -1;
        KxExecutaOrdreProva(
            {"/bin/sh", "-c", "command -v dbfcreate >/dev/null && command -v dbfadd >/dev/null"}, &codi);
        if (codi != 0) GTEST_SKIP() << "shapelib's dbfcreate and dbfadd are not installed";
    }
    void TearDown() override
    {
        GESTIO_MEMORIA.Taules = gestio_desada;
        ReiniciaDBFEnMemoria();
        ReiniciaConfiguracioDBF();
        ReiniciaEstatFitxers();
        VectorTest::TearDown();
    }

    // A table of an ID_GRAFIC field (numeric, `amplada` wide) and a NOM text field of 6, one record
    // per value, the name of record i being "r<i>". BLANC leaves the identifier blank.
    void Taula(const char *nom, const std::vector<std::string> &ids, int amplada = 10)
    {
        std::string f = (dir / nom).string();
        std::vector<size_t> blancs;
        std::vector<std::vector<std::string>> files;
        for (size_t i = 0; i < ids.size(); i++)
        {
            bool blanc = ids[i] == BLANC;
            if (blanc) blancs.push_back(i);
            files.push_back({blanc ? "" : ids[i], "r" + std::to_string(i)});
        }
        ASSERT_NO_FATAL_FAILURE(kxsuport::CreaTaulaShapelib(
            f, {"-n", "ID_GRAFIC", std::to_string(amplada), "0", "-s", "NOM", "6"}, files));
        // dbfadd marks an empty number with asterisks: blank those fields as another writer would.
        std::string b = Llegeix(f);
        for (size_t i : blancs)
            b.replace(Capcalera(b) + i * Registre(b) + 1, static_cast<size_t>(amplada),
                      static_cast<size_t>(amplada), ' ');
        Escriu(f, b);
    }
    static uint32_t Capcalera(const std::string &b)
    {
        return static_cast<uint8_t>(b[8]) | static_cast<uint8_t>(b[9]) << 8;
    }
    static uint32_t Registre(const std::string &b)
    {
        return static_cast<uint8_t>(b[10]) | static_cast<uint8_t>(b[11]) << 8;
    }

    // The table's own description with ID_GRAFIC as its graphic identifier field.
    BASE_DADES_XP *Obre(const char *nom)
    {
        BASE_DADES_XP *bd = ObreDBF(Nom(nom).c_str(), OBRE_DBF_SENSE_REL);
        EXPECT_NE(nullptr, bd);
        if (bd) bd->IdGrafic = 0;
        return bd;
    }

    std::string Text(const char *p, size_t n) { return std::string(p, n); }
};

// An index as comparable pairs, offsets counted in records from the first (-1: no record).
std::vector<std::pair<int, uint32_t>> EnRegistres(const INDEX_REGISTRES_ELEMENT *index, uint32_t n,
                                                  uint32_t capcalera, uint32_t registre)
{
    std::vector<std::pair<int, uint32_t>> r;
    for (uint32_t i = 0; i < n; i++)
    {
        if (index[i].n == 0)
        {
            EXPECT_EQ(0u, index[i].offset) << i;
            r.push_back({-1, 0});
        }
        else
        {
            EXPECT_EQ(0u, (index[i].offset - capcalera) % registre) << i;
            r.push_back({static_cast<int>((index[i].offset - capcalera) / registre), index[i].n});
        }
    }
    return r;
}
} // namespace

TEST_F(RegistresElementTest, IndexOnAStreamAndOnAMemoryFile)
{
    using P = std::vector<std::pair<int, uint32_t>>;
    struct
    {
        const char *cas;
        std::vector<std::string> ids;
        uint32_t n_elements;
        P esperat; // (first record, count) per element; empty when the index fails
        uint16_t missatge;
    } casos[] = {
        {"groups with a gap", {"0", "0", "1", "3"}, 4, {{0, 2}, {2, 1}, {-1, 0}, {3, 1}}, 0},
        {"blank first record", {BLANC, "0", "1"}, 2, {{1, 1}, {2, 1}}, 0},
        {"null and negative before", {"", "-1", "2"}, 3, {{-1, 0}, {-1, 0}, {2, 1}}, 0},
        {"beyond the elements", {"0", "7", "1"}, 5, {{0, 1}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}, 0},
        {"blank inside ends it", {"0", "1", BLANC, "2"}, 3, {{0, 1}, {1, 1}, {-1, 0}}, 0},
        // Read as 32 bits this would be 0 and join the first group.
        {"wider than 32 bits", {"0", "4294967296", "1"}, 3, {{0, 1}, {-1, 0}, {-1, 0}}, 0},
        {"first value beyond all", {"5", "0"}, 2, {{-1, 0}, {-1, 0}}, 0},
        {"descending", {"0", "2", "1"}, 3, {}, msg_general::Registres_camp_s_no_ordre_ascendent},
        {"equal values apart", {"0", "1", "0"}, 2, {}, msg_general::Registres_camp_s_no_ordre_ascendent},
        {"no valid value", {BLANC, "-3", ""}, 3, {}, msg_general::Error_lectura_Corromput},
        {"empty table", {}, 3, {}, msg_general::Error_lectura_Corromput},
    };
    const std::string desordre =
        Msg(msg_general::Registres_camp_s_no_ordre_ascendent, "\"Internal Graphic identifier\"");
    for (auto &c : casos)
    {
        Taula("t.dbf", c.ids);
        std::string b = Llegeix(dir / "t.dbf");
        const uint32_t capcalera = Capcalera(b), registre = Registre(b);
        const uint32_t n_registres = static_cast<uint32_t>(c.ids.size());
        for (int memoria = 0; memoria < 2; memoria++)
        {
            KxGravadoraBuida();
            INDEX_REGISTRES_ELEMENT *index;
            if (memoria)
            {
                FITXER_MEMORIA *m = ObreFitxerMemoria(Nom("t.dbf").c_str(), "rb");
                ASSERT_NE(nullptr, m);
                index = IndexaRegistresPerIdGraficMemoria(m, c.n_elements, n_registres, capcalera, registre,
                                                          1, 10);
                TancaFitxerMemoria(m);
            }
            else
            {
                FITXER_PROVA f(Nom("t.dbf"), "rb");
                ASSERT_NE(nullptr, f.f);
                index = IndexaRegistresPerIdGrafic(f, c.n_elements, n_registres, capcalera, registre, 1, 10);
            }
            if (c.esperat.empty())
            {
                EXPECT_EQ(nullptr, index) << c.cas << memoria;
                std::string text = c.missatge == msg_general::Registres_camp_s_no_ordre_ascendent
                                       ? desordre
                                       : Msg(c.missatge);
                EXPECT_EQ(std::vector<std::string>{text}, Caixes()) << c.cas << memoria;
            }
            else
            {
                ASSERT_NE(nullptr, index) << c.cas << memoria;
                EXPECT_EQ(c.esperat, EnRegistres(index, c.n_elements, capcalera, registre))
                    << c.cas << memoria;
                EXPECT_TRUE(Caixes().empty()) << c.cas << memoria;
            }
            free(index);
        }
    }
}

TEST_F(RegistresElementTest, IndexOffsetsAndLargestCount)
{
    Taula("t.dbf", {"0", "0", "1", "3", "3", "3"});
    std::string b = Llegeix(dir / "t.dbf");
    const uint32_t h = Capcalera(b), r = Registre(b);
    FITXER_PROVA f(Nom("t.dbf"), "rb");
    INDEX_REGISTRES_ELEMENT *index = IndexaRegistresPerIdGrafic(f, 5, 6, h, r, 1, 10);
    ASSERT_NE(nullptr, index);
    // The stream stands just after the last identifier read, as a seek and a read of each left it.
    EXPECT_EQ(static_cast<long>(h + 5 * r + 1 + 10), ftell(f));
    // Offsets are the file positions of the records, header included.
    EXPECT_EQ(h, index[0].offset);
    EXPECT_EQ(h + 2 * r, index[1].offset);
    EXPECT_EQ(h + 3 * r, index[3].offset);
    EXPECT_EQ(0u, index[4].n);
    EXPECT_EQ(3u, DonaMaximRegistresElement(index, 5));
    EXPECT_EQ(2u, DonaMaximRegistresElement(index, 3));
    EXPECT_EQ(0u, DonaMaximRegistresElement(index, 0));
    free(index);
}

TEST_F(RegistresElementTest, AShortTableFailsWithoutAPartialIndex)
{
    // The caller counts more records than the file holds: the read past the end is an error.
    Taula("t.dbf", {"0", "0"});
    std::string b = Llegeix(dir / "t.dbf");
    FITXER_PROVA f(Nom("t.dbf"), "rb");
    EXPECT_EQ(nullptr, IndexaRegistresPerIdGrafic(f, 3, 3, Capcalera(b), Registre(b), 1, 10));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_lectura_Corromput)}, Caixes());
}

TEST_F(RegistresElementTest, RecordsOfOneElementInBothAccessModes)
{
    Taula("t.dbf", {"0", "0", "1", "3", "3", "3", "4"}, 5);
    for (int8_t gestio : {0, 1}) // streams, then memory-buffered files
    {
        GESTIO_MEMORIA.Taules = gestio;
        BASE_DADES_XP *bd = Obre("t.dbf");
        ASSERT_NE(nullptr, bd);
        const std::string mode = bd->ModeLectura;
        const uint32_t acces = bd->ModeAcces;
        char **llista = nullptr;
        uint32_t n = 99, capacitat = 0;
        // Each element in turn, the list kept and grown only when it must.
        struct
        {
            uint32_t element;
            std::vector<std::string> noms;
            uint32_t capacitat;
        } passos[] = {
            {0, {"r0", "r1"}, 2}, {2, {}, 2},     {3, {"r3", "r4", "r5"}, 3},
            {1, {"r2"}, 3},       {4, {"r6"}, 3}, {1000, {}, 3},
        };
        for (auto &p : passos)
        {
            char **abans = llista;
            ASSERT_EQ(0, LlegeixRegistresIdGrafic(bd, p.element, &llista, &n, &capacitat)) << p.element;
            ASSERT_EQ(p.noms.size(), n) << p.element;
            EXPECT_EQ(p.capacitat, capacitat) << p.element;
            if (n == 0)
            {
                EXPECT_EQ(abans, llista) << p.element;
            }
            for (uint32_t i = 0; i < n; i++)
            {
                // Deletion byte, the right-aligned identifier, the name.
                EXPECT_EQ(std::string(" ") + (p.element < 10 ? "    " : "") + std::to_string(p.element),
                          Text(llista[i], 6))
                    << p.element;
                EXPECT_EQ(p.noms[i], Text(llista[i] + 6, p.noms[i].size())) << p.element;
            }
        }
        // The data file was opened for each call and left closed, the modes as they were.
        EXPECT_FALSE(EsFitxerBDXPObert(bd));
        EXPECT_EQ(mode, bd->ModeLectura);
        EXPECT_EQ(acces, bd->ModeAcces);
        EXPECT_TRUE(Caixes().empty());
        AlliberaLlistaBuffers(&capacitat, &llista);
        EXPECT_EQ(nullptr, llista);
        EXPECT_EQ(0u, capacitat);
        DestrueixBDXP(bd);
    }
}

TEST_F(RegistresElementTest, ReaderWithoutCapacityAndOnAnOpenFile)
{
    Taula("t.dbf", {"0", "1", "1"}, 5);
    GESTIO_MEMORIA.Taules = 0;
    BASE_DADES_XP *bd = Obre("t.dbf");
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(0, ObreFitxerBDXPPerCrida(bd, "rb", 0));
    char **llista = nullptr;
    uint32_t n = 0;
    // Without a capacity every call makes a new list, which the caller frees.
    ASSERT_EQ(0, LlegeixRegistresIdGrafic(bd, 1, &llista, &n, nullptr));
    ASSERT_EQ(2u, n);
    EXPECT_EQ("r1", Text(llista[0] + 6, 2));
    EXPECT_EQ("r2", Text(llista[1] + 6, 2));
    // The file the caller opened stays open and can still be read.
    EXPECT_TRUE(EsFitxerBDXPObert(bd));
    std::vector<char> registre(bd->BytesPerRegistre);
    EXPECT_EQ(1, LlegeixRegistreDBF(bd, 0, registre.data()));
    EXPECT_EQ("r0", Text(registre.data() + 6, 2));
    AlliberaLlistaBuffers(&n, &llista);
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    DestrueixBDXP(bd);

    // A table without a graphic identifier field says so.
    bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    n = 7;
    EXPECT_EQ(1, LlegeixRegistresIdGrafic(bd, 0, &llista, &n, nullptr));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Camp_IdGrafic_no_trobat)}, Caixes());
    DestrueixBDXP(bd);
}

TEST_F(RegistresElementTest, ARecordCutShortFailsAndFreesTheNewList)
{
    Taula("t.dbf", {"0", "1", "1"}, 5);
    GESTIO_MEMORIA.Taules = 0;
    BASE_DADES_XP *bd = Obre("t.dbf");
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(0, ObreFitxerBDXPPerCrida(bd, "rb", 0));
    // Cut while open: the last record keeps its identifier but loses its name, so it is found
    // and then cannot be read.
    std::string b = Llegeix(dir / "t.dbf");
    fs::resize_file(dir / "t.dbf", Capcalera(b) + 2 * Registre(b) + 6);
    char **llista = nullptr;
    uint32_t n = 5;
    EXPECT_EQ(1, LlegeixRegistresIdGrafic(bd, 1, &llista, &n, nullptr));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(nullptr, llista); // and the sanitizer sees any buffer left behind
    EXPECT_FALSE(Caixes().empty());
    // The element before the damage is still read.
    ASSERT_EQ(0, LlegeixRegistresIdGrafic(bd, 0, &llista, &n, nullptr));
    EXPECT_EQ(1u, n);
    AlliberaLlistaBuffers(&n, &llista);
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    DestrueixBDXP(bd);
}

TEST_F(RegistresElementTest, BufferListsAreMadeGrownResizedAndCopied)
{
    EXPECT_EQ(nullptr, CreaLlistaBuffers(0, 8, LLISTA_BUFFERS_BLANCS));
    EXPECT_TRUE(Caixes().empty());

    uint32_t n = 2;
    char **llista = CreaLlistaBuffers(n, 4, LLISTA_BUFFERS_BLANCS);
    ASSERT_NE(nullptr, llista);
    EXPECT_EQ("    ", Text(llista[0], 4));
    memcpy(llista[0], "abcd", 4);
    memcpy(llista[1], "efgh", 4);

    ASSERT_EQ(0, AmpliaLlistaBuffers(&llista, n, 4, 4, LLISTA_BUFFERS_BLANCS));
    n = 4;
    EXPECT_EQ("abcd", Text(llista[0], 4));
    EXPECT_EQ("efgh", Text(llista[1], 4));
    EXPECT_EQ("    ", Text(llista[3], 4));

    ASSERT_EQ(0, RedimensionaLlistaBuffersAmbZeros(llista, n, 4, 6));
    EXPECT_EQ(std::string("efgh\0\0", 6), Text(llista[1], 6));
    ASSERT_EQ(0, RedimensionaLlistaBuffers(llista, n, 3));
    EXPECT_EQ("abc", Text(llista[0], 3));

    char **copia = reinterpret_cast<char **>(1);
    uint32_t n_copia = 9;
    ASSERT_EQ(0, CopiaLlistaBuffers(llista, n, &copia, &n_copia, 3));
    ASSERT_EQ(4u, n_copia);
    memcpy(llista[0], "xyz", 3);
    EXPECT_EQ("abc", Text(copia[0], 3));
    EXPECT_EQ("efg", Text(copia[1], 3));
    EXPECT_NE(llista[2], copia[2]);
    EXPECT_EQ(1, CopiaLlistaBuffers(llista, n, nullptr, &n_copia, 3));

    AlliberaLlistaBuffers(&n_copia, &copia);
    AlliberaLlistaBuffers(&n, &llista);
    EXPECT_EQ(nullptr, llista);
    EXPECT_EQ(0u, n);
    // A list that does not exist is only reset.
    n = 3;
    AlliberaLlistaBuffers(&n, &llista);
    EXPECT_EQ(0u, n);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RegistresElementTest, WideningAFieldKeepsNumbersRightAligned)
{
    std::string f = (dir / "w.dbf").string();
    int codi = -1;
    KxExecutaOrdreProva({"dbfcreate", f, "-n", "NUM", "5", "0", "-s", "TXT", "5", "-s", "RESTA", "3"}, &codi);
    ASSERT_EQ(0, codi);
    KxExecutaOrdreProva({"dbfadd", f, "12", "ab", "xyz"}, &codi);
    ASSERT_EQ(0, codi);
    BASE_DADES_XP *bd = ObreDBF(Nom("w.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(14u, bd->BytesPerRegistre);

    struct
    {
        uint32_t camp, amplada;
        std::string esperat;
    } casos[] = {
        {0, 7, "      12ab   xyz"}, // numeric: blanks before the value
        {1, 7, "    12ab     xyz"}, // text: blanks after it, the rest following
        {1, 5, "    12ab   xyz"},   // no growth: unchanged
        {1, 3, "    12ab   xyz"},   // narrower: unchanged
        {2, 4, "    12ab   xyz "},  // the last field grows at the record's end
    };
    for (auto &c : casos)
    {
        uint32_t n = 2;
        char **llista = CreaLlistaBuffers(n, bd->BytesPerRegistre, 0);
        ASSERT_NE(nullptr, llista);
        for (uint32_t i = 0; i < n; i++)
            ASSERT_EQ(1, LlegeixRegistreDBFObrintFitxer(bd, 0, llista[i]));
        ASSERT_EQ(0, EixamplaCampLlistaBuffers(llista, n, bd, c.camp, c.amplada));
        size_t mida = c.esperat.size();
        for (uint32_t i = 0; i < n; i++)
            EXPECT_EQ(c.esperat, Text(llista[i], mida)) << c.camp << " " << c.amplada << " " << i;
        AlliberaLlistaBuffers(&n, &llista);
    }
    // The table's own description is not touched.
    EXPECT_EQ(5u, bd->Camp[0].BytesPerCamp);
    EXPECT_EQ(14u, bd->BytesPerRegistre);
    EXPECT_EQ(1, EixamplaCampLlistaBuffers(nullptr, 0, bd, 3, 9));
    EXPECT_TRUE(Caixes().empty());
    DestrueixBDXP(bd);
}

TEST_F(RegistresElementTest, EveryAllocationThatFailsIsReportedAndLeavesNothingBehind)
{
    Taula("t.dbf", {"0", "0", "1", "3"});
    std::string b = Llegeix(dir / "t.dbf");
    FITXER_MEMORIA *m = ObreFitxerMemoria(Nom("t.dbf").c_str(), "rb");
    ASSERT_NE(nullptr, m);
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);

    // Each operation runs once counting its allocations, then once failing each in turn: it must
    // fail after one message 264, and `acaba` checks and frees what is left (ASan sees leaks).
    INDEX_REGISTRES_ELEMENT *index = nullptr;
    char **l = nullptr, **copia = nullptr;
    uint32_t n = 0, n_copia = 0;
    auto fes_llista = [&](uint32_t m, size_t mida)
    {
        n = m;
        l = CreaLlistaBuffers(n, mida, LLISTA_BUFFERS_BLANCS);
        memcpy(l[0], "abcd", 4);
    };
    struct
    {
        const char *operacio;
        std::function<void()> prepara;
        std::function<bool()> fes;                // true when it failed
        std::function<void(bool, int64_t)> acaba; // the failed allocation, or -1
    } casos[] = {
        {"index", [] {},
         [&]
         {
             index = IndexaRegistresPerIdGraficMemoria(m, 4, 4, Capcalera(b), Registre(b), 1, 10);
             return index == nullptr;
         },
         [&](bool, int64_t)
         {
             free(index);
             index = nullptr;
         }},
        {"creation", [&] { n = 3; },
         [&]
         {
             l = CreaLlistaBuffers(n, 8, LLISTA_BUFFERS_BLANCS);
             return l == nullptr;
         },
         [&](bool, int64_t) { AlliberaLlistaBuffers(&n, &l); }},
        {"growth", [&] { fes_llista(2, 4); },
         [&] { return AmpliaLlistaBuffers(&l, n, 5, 4, LLISTA_BUFFERS_BLANCS) != 0; },
         [&](bool fallat, int64_t k)
         {
             // The old buffers are kept; the new slots of a grown array are null.
             EXPECT_EQ("abcd", std::string(l[0], 4));
             if (!fallat)
                 n = 5;
             else if (k > 0) // the array had grown
             {
                 for (uint32_t i = 2; i < 5; i++)
                 {
                     EXPECT_EQ(nullptr, l[i]) << i;
                 }
             }
             AlliberaLlistaBuffers(&n, &l);
         }},
        {"copy", [&] { fes_llista(3, 4); },
         [&] { return CopiaLlistaBuffers(l, n, &copia, &n_copia, 4) != 0; },
         [&](bool fallat, int64_t)
         {
             if (fallat)
             {
                 EXPECT_EQ(nullptr, copia);
                 EXPECT_EQ(0u, n_copia);
             }
             else
                 EXPECT_EQ("abcd", std::string(copia[0], 4));
             AlliberaLlistaBuffers(&n_copia, &copia);
             AlliberaLlistaBuffers(&n, &l);
         }},
        {"resizing", [&] { fes_llista(3, 4); },
         [&] { return RedimensionaLlistaBuffersAmbZeros(l, n, 4, 64) != 0; },
         [&](bool, int64_t)
         {
             EXPECT_EQ("abcd", std::string(l[0], 4));
             AlliberaLlistaBuffers(&n, &l);
         }},
        {"widening", [&] { fes_llista(3, bd->BytesPerRegistre); },
         [&] { return EixamplaCampLlistaBuffers(l, n, bd, 1, 9) != 0; },
         [&](bool, int64_t) { AlliberaLlistaBuffers(&n, &l); }},
    };
    for (auto &c : casos)
    {
        for (int64_t k = -1, total = 0; k < total; k++)
        {
            KxGravadoraBuida();
            c.prepara();
            KxIniciaComptaAssignacions(k);
            bool fallat = c.fes();
            int64_t comptades = KxAcabaComptaAssignacions();
            if (k == -1)
            {
                total = comptades;
                EXPECT_FALSE(fallat) << c.operacio;
                EXPECT_GT(total, 0) << c.operacio;
                EXPECT_TRUE(Caixes().empty()) << c.operacio;
            }
            else
            {
                EXPECT_TRUE(fallat) << c.operacio << " " << k;
                EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_mem)}, Caixes())
                    << c.operacio << " " << k;
            }
            c.acaba(fallat, k);
        }
    }
    KxGravadoraBuida();
    TancaFitxerMemoria(m);
    DestrueixBDXP(bd);
}
