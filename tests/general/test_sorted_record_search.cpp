// Searches in files of sorted fixed-length records, on streams and on memory-buffered files.
#include "filetools_support.h"

#include "general/file_system.h"
#include "general/sorted_record_search.h"

#include <algorithm>
#include <cstring>
#include <random>

using namespace kxeines;

namespace
{
// Records of 8 bytes after a 16-byte header; the key is 3 digits at offset 2 of each record.
const uint32_t CAPCALERA = 16, REGISTRE = 8, CLAU = 3, POSICIO_CLAU = 2;

// Counts calls of ComparaClau. A test that bounds the cost of a search sets it to 0 just before
// that search, since nothing else resets it.
int comparacions = 0;

// strcmp needs terminated texts. In the file the three digits are followed by '>', so the search
// must pass a terminated copy of the field: straight from the record, "020" would compare below
// "020>" and no key would match.
int ComparaClau(const void *clau, const void *registre)
{
    ++comparacions;
    return strcmp(static_cast<const char *>(clau), static_cast<const char *>(registre));
}

// Builds the file image in memory. Key 20 as second record gives "b<020>b", seven characters whose
// terminating zero is the eighth byte of the record, with the digits at offset 2.
std::string Fitxer(const std::vector<int> &claus)
{
    std::string s(CAPCALERA, 'H');
    for (size_t i = 0; i < claus.size(); i++)
    {
        char registre[REGISTRE + 1];
        snprintf(registre, sizeof registre, "%c<%03d>%c", 'a' + static_cast<int>(i % 26), claus[i],
                 'a' + static_cast<int>(i % 26));
        // The explicit length takes in the terminating zero. Appended as a C string the record
        // would be 7 bytes long and each later one would start too early.
        s.append(registre, REGISTRE);
    }
    return s;
}

// Zero padding makes the order of strcmp agree with the numeric order: "005" sorts before "010",
// while "5" would sort after "10". This holds for keys from 0 to 999.
std::string Clau(int k)
{
    char text[8];
    snprintf(text, sizeof text, "%03d", k);
    return text;
}

// Both kinds of file, searched with the same arguments.
class CercaRegistresTest : public EinesFitxersTest
{
  protected:
    FILE *flux = nullptr;
    FITXER_MEMORIA *memoria = nullptr;

    // Closes the previous pair first, so a second call leaks no handle. It returns void because
    // the ASSERT macros need that.
    void Prepara(const std::vector<int> &claus)
    {
        Tanca();
        Escriu("index.idx", Fitxer(claus));
        flux = ObreFitxer(Nom("index.idx").c_str(), "rb");
        memoria = ObreFitxerMemoria(Nom("index.idx").c_str(), "rb");
        ASSERT_NE(nullptr, flux);
        ASSERT_NE(nullptr, memoria);
    }
    // Setting both pointers to null lets this run again from Prepara or TearDown without closing a
    // file twice.
    void Tanca()
    {
        if (flux) fclose(flux);
        TancaFitxerMemoria(memoria);
        flux = nullptr;
        memoria = nullptr;
    }
    void TearDown() override
    {
        Tanca();
        EinesFitxersTest::TearDown();
    }

    // Gives the index of a record equal to the key, else of the last smaller one, else -1. The
    // count n is passed apart from the file, so a test can state one that differs from what the
    // file holds.
    int32_t Posicio(bool en_memoria, int k, uint32_t n, uint32_t pista)
    {
        std::string c = Clau(k);
        return en_memoria ? CercaPosicioFitxerMemoria(c.c_str(), memoria, CAPCALERA, n, REGISTRE, CLAU,
                                                      POSICIO_CLAU, ComparaClau, pista)
                          : CercaPosicioFitxer(c.c_str(), flux, CAPCALERA, n, REGISTRE, CLAU, POSICIO_CLAU,
                                               ComparaClau, pista);
    }
    // Unlike Posicio, an absent key gives -1: in {10, 20, 20, 20, 30}, key 25 gives 3 there and -1
    // here.
    int32_t Exacta(bool en_memoria, int k, uint32_t n, uint32_t pista)
    {
        std::string c = Clau(k);
        return en_memoria ? CercaExactaFitxerMemoria(c.c_str(), memoria, CAPCALERA, n, REGISTRE, CLAU,
                                                     POSICIO_CLAU, ComparaClau, pista)
                          : CercaExactaFitxer(c.c_str(), flux, CAPCALERA, n, REGISTRE, CLAU, POSICIO_CLAU,
                                              ComparaClau, pista);
    }
    // Gives the first record of a run of equal keys and, through iguals, its length: 1 and 3 for
    // key 20 in that same list. An absent key gives -1 and 0.
    int32_t Binaria(bool en_memoria, int k, uint32_t n, uint32_t pista, uint32_t *iguals)
    {
        std::string c = Clau(k);
        return en_memoria ? CercaBinariaFitxerMemoria(c.c_str(), memoria, CAPCALERA, n, REGISTRE, CLAU,
                                                      POSICIO_CLAU, ComparaClau, pista, iguals)
                          : CercaBinariaFitxer(c.c_str(), flux, CAPCALERA, n, REGISTRE, CLAU, POSICIO_CLAU,
                                               ComparaClau, pista, iguals);
    }
};

TEST_F(CercaRegistresTest, FindsKeysFromAnyHint)
{
    Prepara({10, 20, 20, 20, 30});
    struct Cas
    {
        int clau;
        // In posicio and exacta, -2 means any record from 1 to 3, because which of the equal 20s
        // is met may depend on the hint. It cannot be -1, which is a real result.
        int32_t posicio, exacta, primer;
        uint32_t iguals;
    } casos[] = {
        {20, -2, -2, 1, 3}, {10, 0, 0, 0, 1},   {30, 4, 4, 4, 1},
        {25, 3, -1, -1, 0}, {5, -1, -1, -1, 0}, {35, 4, -1, -1, 0},
    };
    // Hints 5 and 1000 lie outside the five records. A hint may change the cost of a search but
    // not its answer.
    const uint32_t pistes[] = {SENSE_PISTA_REGISTRE, 0, 1, 2, 3, 4, 5, 1000};
    for (bool en_memoria : {false, true})
        for (const Cas &c : casos)
            for (uint32_t pista : pistes)
            {
                int32_t p = Posicio(en_memoria, c.clau, 5, pista);
                if (c.posicio == -2)
                    EXPECT_TRUE(p >= 1 && p <= 3) << c.clau << " " << pista;
                else
                    EXPECT_EQ(c.posicio, p) << c.clau << " " << pista << " " << en_memoria;
                int32_t e = Exacta(en_memoria, c.clau, 5, pista);
                if (c.exacta == -2)
                    EXPECT_TRUE(e >= 1 && e <= 3);
                else
                    EXPECT_EQ(c.exacta, e) << c.clau << " " << pista;
                uint32_t iguals = 99;
                EXPECT_EQ(c.primer, Binaria(en_memoria, c.clau, 5, pista, &iguals)) << c.clau << " " << pista;
                EXPECT_EQ(c.iguals, iguals) << c.clau << " " << pista;
            }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CercaRegistresTest, EmptyFilesAndHintsAtTheEnd)
{
    Prepara({10, 20, 20, 20, 30});
    for (bool en_memoria : {false, true})
    {
        comparacions = 0;
        uint32_t iguals = 7;
        // The count of 0 decides here, although the file does hold a record with key 10.
        EXPECT_EQ(-1, Posicio(en_memoria, 10, 0, SENSE_PISTA_REGISTRE));
        EXPECT_EQ(-1, Binaria(en_memoria, 10, 0, SENSE_PISTA_REGISTRE, &iguals));
        EXPECT_EQ(0u, iguals);
        EXPECT_EQ(0, comparacions) << "no record is read";

        // From the last record, a key beyond it is answered with one comparison.
        comparacions = 0;
        EXPECT_EQ(4, Posicio(en_memoria, 99, 5, 4));
        EXPECT_EQ(1, comparacions);
    }
}

TEST_F(CercaRegistresTest, AgreesWithASearchInMemory)
{
    // The fixed seed repeats the same keys and hints in each run. With 700 keys drawn from the 400
    // values 100 to 499, repeats are certain.
    std::mt19937 generador(20050315);
    std::vector<int> claus;
    for (int i = 0; i < 700; i++)
        claus.push_back(static_cast<int>(generador() % 400) + 100);
    std::sort(claus.begin(), claus.end());
    Prepara(claus);
    const uint32_t n = static_cast<uint32_t>(claus.size());
    for (int prova = 0; prova < 300; prova++)
    {
        // Keys run from 90 to 509, so some fall before or after every record, and hints reach n +
        // 4, past the end.
        int k = static_cast<int>(generador() % 420) + 90;
        uint32_t pista = prova % 3 == 0 ? SENSE_PISTA_REGISTRE : static_cast<uint32_t>(generador() % (n + 5));
        auto baix = std::lower_bound(claus.begin(), claus.end(), k);
        auto alt = std::upper_bound(claus.begin(), claus.end(), k);
        bool hi_es = baix != alt;
        // The number of smaller keys less one, which is -1 when there is none.
        int32_t anterior = static_cast<int32_t>(baix - claus.begin()) - 1;
        for (bool en_memoria : {false, true})
        {
            int32_t p = Posicio(en_memoria, k, n, pista);
            if (hi_es)
            {
                // Fatal, because a negative p would index far outside claus on the next line.
                ASSERT_GE(p, 0);
                EXPECT_EQ(k, claus[static_cast<size_t>(p)]);
            }
            else
                EXPECT_EQ(anterior, p) << k << " " << pista;
            uint32_t iguals;
            EXPECT_EQ(hi_es ? static_cast<int32_t>(baix - claus.begin()) : -1,
                      Binaria(en_memoria, k, n, pista, &iguals));
            EXPECT_EQ(static_cast<uint32_t>(alt - baix), iguals);
        }
    }
}

TEST_F(CercaRegistresTest, AGoodHintCostsFewReads)
{
    // Each key equals its index. Plain halving of 900 records takes about 10 comparisons, so a
    // limit of 4 for a neighbour of the hint shows that the search starts there.
    std::vector<int> claus;
    for (int i = 0; i < 900; i++)
        claus.push_back(i);
    Prepara(claus);
    for (bool en_memoria : {false, true})
    {
        comparacions = 0;
        EXPECT_EQ(501, Posicio(en_memoria, 501, 900, 500));
        EXPECT_LE(comparacions, 4);
        comparacions = 0;
        EXPECT_EQ(480, Posicio(en_memoria, 480, 900, 500));
        EXPECT_LE(comparacions, 12);
    }
}

TEST_F(CercaRegistresTest, AnUnreadableRecordStopsTheSearch)
{
    Prepara({10, 20, 30, 40, 50});
    // The count says 10 records but the file holds 5: the key of record 7 cannot be read.
    for (bool en_memoria : {false, true})
    {
        KxGravadoraBuida();
        EXPECT_EQ(-1, Posicio(en_memoria, 99, 10, SENSE_PISTA_REGISTRE)) << en_memoria;
        EXPECT_EQ(std::vector<std::string>{"Read error. File corrupted?"}, Caixes());
        KxGravadoraBuida();
        uint32_t iguals = 5;
        // Key 50 is in record 4, but hint 8 points past the stored records. The failed read ends
        // the search with -1 and a count of 0.
        EXPECT_EQ(-1, Binaria(en_memoria, 50, 10, 8, &iguals));
        EXPECT_EQ(0u, iguals);
        EXPECT_EQ(std::vector<std::string>{"Read error. File corrupted?"}, Caixes());
    }
}

TEST_F(CercaRegistresTest, WithoutMemoryTheResultIsMinusOne)
{
    Prepara({10, 20, 30});
    // Leaves one byte free, so the searches cannot get their work block. It is set after Prepara
    // so that opening the files is not affected.
    KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals() + 1);
    uint32_t iguals = 5;
    EXPECT_EQ(-1, Binaria(false, 20, 3, SENSE_PISTA_REGISTRE, &iguals));
    EXPECT_EQ(0u, iguals);
    EXPECT_EQ(-1, Exacta(true, 20, 3, SENSE_PISTA_REGISTRE));
    EXPECT_EQ((std::vector<std::string>{"Out of memory", "Out of memory"}), Caixes());
    // The checks above are not fatal, so this line is reached even when one of them fails.
    KxFixaLimitMemoriaGlobal(0);
}
} // namespace
