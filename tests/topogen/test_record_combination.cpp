// Combination of a receptor element's records with those of its donors: attribute tests, merges,
// contradictions, the capacity of the output and the removal of blank and repeated records.
#include "topogen_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "topogen/record_combination.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace kxtopogen
{
namespace
{
// Result layout: deletion byte, ID_GRAFIC (kept) 3 bytes, NOM 4 bytes, VAL 4 bytes.
constexpr uint32_t L = 12;

// Records in one contiguous block of slots, as the engine holds them (a donor slot is wider than L).
struct Slots
{
    std::vector<char> bloc;
    std::vector<char *> p;
    Slots(const std::vector<std::string> &registres, size_t capacitat = 0, uint32_t mida = L + 25)
    {
        size_t n = std::max(capacitat, registres.size());
        bloc.assign(n * mida, '#');
        for (size_t i = 0; i < n; i++)
            p.push_back(bloc.data() + i * mida);
        for (size_t i = 0; i < registres.size(); i++)
            memcpy(p[i], registres[i].data(), L);
    }
    std::vector<std::string> Primers(uint32_t n) const
    {
        std::vector<std::string> r;
        for (uint32_t i = 0; i < n; i++)
            r.emplace_back(p[i], L);
        return r;
    }
};

class CombinacioRegistresTest : public GeneracioTest
{
  protected:
    std::vector<CAMP_BD_XP> camps = std::vector<CAMP_BD_XP>(3);
    CORRESPONDENCIA_CAMPS corresp[3] = {{-1, 0, 1}, {0, 1, 0}, {1, 2, 0}};

    void SetUp() override
    {
        GeneracioTest::SetUp();
        const uint32_t amples[3] = {3, 4, 4};
        uint32_t offset = 1;
        for (int i = 0; i < 3; i++)
        {
            camps[i].BytesPerCamp = amples[i];
            camps[i].BytesAcumulats = offset;
            offset += amples[i];
        }
    }

    // A record from its three values, each padded with blanks (or given at full width).
    static std::string R(const std::string &id, const std::string &nom, const std::string &val)
    {
        auto pad = [](std::string s, size_t w) {
            s.resize(w, ' ');
            return s;
        };
        return " " + pad(id, 3) + pad(nom, 4) + pad(val, 4);
    }
    int SenseAtributs(const std::string &r) { return EsRegistreSenseAtributs(r.data(), camps.data(), 3, corresp); }
    int Compatibles(const std::string &a, const std::string &b)
    {
        return SonRegistresCompatibles(a.data(), b.data(), camps.data(), 3);
    }
};

TEST_F(CombinacioRegistresTest, AttributesAndCompatibilityLookAtTheStoredText)
{
    // Kept fields never count as attributes; tabs and NUL bytes are blank here.
    EXPECT_EQ(1, SenseAtributs(R("7", "", "")));
    EXPECT_EQ(1, SenseAtributs(R("7", std::string("\t\0 \t", 4), std::string(4, '\0'))));
    EXPECT_EQ(0, SenseAtributs(R("", "", "1")));

    struct Cas
    {
        std::string a, b;
        int compatibles;
    } casos[] = {
        {R("1", "rio", ""), R("1", "", "5"), 1},             // each holds what the other lacks
        {R("1", "", "1.0"), R("1", "", "1.00"), 0},          // same number, other text
        {R("1", "rio", ""), R("2", "rio", ""), 0},           // kept fields count as well
        {R("1", "\t", ""), R("1", "rio", ""), 0},            // only blanks make a value empty
        {R("1", "rio", "5"), R("1", "rio", "5"), 1},
    };
    for (const Cas &c : casos)
        EXPECT_EQ(c.compatibles, Compatibles(c.a, c.b)) << c.a << "|" << c.b;

    std::string sortida(L, '#');
    CombinaDosRegistres(sortida.data(), R("1", "rio", "").data(), R("1", "", "5").data(), L);
    EXPECT_EQ(R("1", "rio", "5"), sortida);

    EXPECT_EQ(1, SonRegistresIgualsOBuits(R("1", "", "").data(), R("2", "x", "9").data(), camps.data(), 3, corresp));
    EXPECT_EQ(0, SonRegistresIgualsOBuits(R("1", "x", "").data(), R("2", "x", "").data(), camps.data(), 3, corresp));
    EXPECT_EQ(1, SonRegistresIgualsOBuits(R("2", "x", "").data(), R("2", "x", "").data(), camps.data(), 3, corresp));

    std::string r = R("4", "rio", "5");
    EsborraAtributsRegistre(r.data(), camps.data(), 3, corresp);
    EXPECT_EQ(R("4", "", ""), r);

    Slots d({R("", "a", ""), R("9", "b", "")});
    CopiaCampsConservatsAlsDonants(d.p.data(), 2, R("4", "x", "1").data(), camps.data(), 3, corresp);
    EXPECT_EQ((std::vector<std::string>{R("4", "a", ""), R("4", "b", "")}), d.Primers(2));
}

TEST_F(CombinacioRegistresTest, BlankRecordsGoAndTheLastBlankStaysWhenNoneHasAttributes)
{
    const std::string b1 = R("1", "", ""), b2 = R("2", "", ""), b3 = R("3", "", "");
    const std::string a = R("", "a", ""), c = R("", "", "7");
    struct Cas
    {
        std::vector<std::string> entrada, sortida;
    } casos[] = {
        {{b1, a, b2, c, b3}, {a, c}},
        {{b1, b2, b3}, {b3}},
        {{b1}, {}},
        {{a}, {a}},
        {{}, {}},
        {{b1, b2, a}, {a}},
    };
    for (const Cas &k : casos)
    {
        Slots s(k.entrada);
        uint32_t n = (uint32_t)k.entrada.size();
        EliminaRegistresSenseAtributs(s.p.data(), &n, L, camps.data(), 3, corresp);
        EXPECT_EQ(k.sortida, s.Primers(n)) << k.entrada.size();
    }
}

TEST_F(CombinacioRegistresTest, LeadingDonorLimitCountsTheRecordsOfTheRelatedDonors)
{
    // Donor elements 0..3 own 0, 2, 1 and 3 records.
    INDEX_REGISTRES_ELEMENT index[4] = {{0, 0}, {100, 2}, {200, 1}, {300, 3}};
    RELACIO_ELEMENTS rel[3] = {{0, 5, 0, 0}, {1, 5, 0, 0}, {3, 5, 0, 0}};
    const std::string a = R("", "a", ""), b = R("", "", "");
    struct Cas
    {
        std::vector<std::string> registres;
        uint32_t nrel, n;
    } casos[] = {
        {{a, a, a, a, a}, 3, 2},    // the first donor with records ends it
        {{b, b, a, a, a}, 3, 5},    // its records blank: the next donor's are added
        {{b, b, b}, 3, 3},          // never more than the records present
        {{a, a, a, a, a}, 1, 0},    // a donor without records gives none
    };
    for (const Cas &c : casos)
    {
        Slots s(c.registres);
        uint32_t n = (uint32_t)c.registres.size();
        LimitaAlPrimerDonant(s.p.data(), &n, index, rel, c.nrel, camps.data(), 3, corresp);
        EXPECT_EQ(c.n, n);
    }
}

TEST_F(CombinacioRegistresTest, ReceptorAndDonorRecordsMergeOrStayApart)
{
    Slots sortida({}, 16, L);
    uint8_t marques[8];
    uint32_t n = 99;

    // A blank receptor and two donors that disagree: one record per donor.
    Slots r1({R("4", "", "")});
    Slots d1({R("4", "rio", "1"), R("4", "mar", "2")});
    EXPECT_EQ(0, CombinaRegistresReceptorDonant(sortida.p.data(), &n, 16, r1.p.data(), 1, d1.p.data(), 2, marques, L,
                                                4, camps.data(), 3));
    EXPECT_EQ((std::vector<std::string>{R("4", "rio", "1"), R("4", "mar", "2")}), sortida.Primers(n));

    // A receptor that contradicts a donor stays as it was, the donor becomes a record of its own,
    // a compatible donor merges.
    Slots r2({R("4", "rio", "")});
    Slots d2({R("4", "mar", ""), R("4", "", "3")});
    EXPECT_EQ(0, CombinaRegistresReceptorDonant(sortida.p.data(), &n, 16, r2.p.data(), 1, d2.p.data(), 2, marques, L,
                                                4, camps.data(), 3));
    EXPECT_EQ((std::vector<std::string>{R("4", "rio", "3"), R("4", "mar", "")}), sortida.Primers(n));
    EXPECT_EQ(0, marques[0]);
    EXPECT_EQ(1, marques[1]);

    // Two receptor records, three donors all compatible: six merges, repeats removed after.
    Slots r3({R("4", "", ""), R("4", "", "")});
    Slots d3({R("4", "a", ""), R("4", "a", ""), R("4", "b", "")});
    EXPECT_EQ(0, CombinaRegistresReceptorDonant(sortida.p.data(), &n, 16, r3.p.data(), 2, d3.p.data(), 3, marques, L,
                                                4, camps.data(), 3));
    EXPECT_EQ(6u, n);
    EXPECT_EQ(0, EliminaRegistresRepetits(sortida.p.data(), &n, L));
    EXPECT_EQ((std::vector<std::string>{R("4", "a", ""), R("4", "b", "")}), sortida.Primers(n));
    EXPECT_TRUE(Caixes().empty());

    // The same with room for four: told once, the four made are kept.
    EXPECT_EQ(1, CombinaRegistresReceptorDonant(sortida.p.data(), &n, 4, r3.p.data(), 2, d3.p.data(), 3, marques, L,
                                                4, camps.data(), 3));
    EXPECT_EQ(4u, n);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("The number of records per graphic identifier limit (4) has been reach. The remaining records for "
              "this graphic identifier 4 will not be saved.",
              Caixes()[0]);
}

TEST_F(CombinacioRegistresTest, RepeatedRecordsLeaveOneOfEachInTheirOrder)
{
    // Small and large sets (the large ones go through a sort), against a plain count of contents.
    for (uint32_t total : {1u, 5u, 9u, 10u, 37u})
    {
        std::vector<std::string> entrada;
        for (uint32_t i = 0; i < total; i++)
            entrada.push_back(R(std::to_string((i * 7) % 5), "n", std::to_string(i % 3)));
        Slots s(entrada, 0, L);
        uint32_t n = total;
        ASSERT_EQ(0, EliminaRegistresRepetits(s.p.data(), &n, L));
        std::vector<std::string> resta = s.Primers(n);
        std::set<std::string> unics(entrada.begin(), entrada.end());
        EXPECT_EQ(unics.size(), resta.size()) << total;
        EXPECT_EQ(unics, std::set<std::string>(resta.begin(), resta.end())) << total;
        // The records left keep the order they had: they are a subsequence of the input.
        size_t j = 0;
        for (const std::string &r : entrada)
            if (j < resta.size() && r == resta[j])
                j++;
        EXPECT_EQ(resta.size(), j) << total;
        if (total < 10)
        {
            std::vector<std::string> primeres;
            for (const std::string &r : entrada)
                if (std::find(primeres.begin(), primeres.end(), r) == primeres.end())
                    primeres.push_back(r);
            EXPECT_EQ(primeres, resta) << total;
        }
    }
}
} // namespace
} // namespace kxtopogen
