// The ".rel" writer with memory running out: every allocation of a write fails in turn (sampled
// when there are many), and the write either says so in its result or leaves the very file that a
// write without failures leaves. Whatever happens, no byte reaches the file that neither the full
// write nor the file before it holds (fresh heap memory is filled with 0xBE by the sanitizer).
#include "../img/alloc_failures.h"
#include "rel/metadata_writer_fixture.h"

#include <bitset>
#include <functional>

using namespace kxrel;

namespace
{
class EscriptorSenseMemoria : public EscriptorMDTest
{
  protected:
    // The file that the write without failures leaves.
    std::string complet;

    void TearDown() override
    {
        KxAcabaComptaAssignacions();
        EscriptorMDTest::TearDown();
    }

    // The written file, its date stamp masked as well.
    std::string Escrit(const std::string &rel) const
    {
        static const std::regex data("dateStamp=[^\\r]*\\r");
        return std::regex_replace(Bytes(rel), data, "dateStamp=#\r");
    }

    // The file as it was before the write (empty: absent), the cache and boxes forgotten.
    void Prepara(const std::string &rel, const std::string &abans)
    {
        ReiniciaCacheINI();
        ReiniciaIdentificadorMD();
        fs::remove(dir / rel);
        if (!abans.empty()) Escriu(rel, abans);
        KxGravadoraBuida();
    }

    // `crea` makes the record, `desa` writes it and gives the mask; `rel` is the file written
    // over `abans`.
    void Comprova(const std::string &rel, const std::string &abans, const std::function<METADADES_CAPA *()> &crea,
                  const std::function<uint32_t(METADADES_CAPA *)> &desa)
    {
        Prepara(rel, abans);
        METADADES_CAPA *r = crea();
        ASSERT_NE(nullptr, r);
        KxIniciaComptaAssignacions(-1);
        ASSERT_EQ(0u, desa(r));
        const int64_t n = KxAcabaComptaAssignacions();
        AlliberaMetaDades(r);
        complet = Escrit(rel);
        ASSERT_FALSE(complet.empty());
        ASSERT_GT(SeccionsPython(rel), 3);
        ASSERT_GT(n, 0);

        std::bitset<256> permesos;
        for (unsigned char c : complet + CRLF(abans))
            permesos.set(c);
        ASSERT_FALSE(permesos.test(0xBE));

        // About 50 points, an odd step so that the sample does not follow the period of a loop
        // (the INI layer's own test fails every allocation of an edit and its write-back).
        const int64_t pas = n > 50 ? (n / 50) | 1 : 1;
        int fallides = 0;
        for (int64_t k = 0; k < n; k += pas)
        {
            Prepara(rel, abans);
            r = crea();
            ASSERT_NE(nullptr, r);
            KxIniciaComptaAssignacions(k);
            const uint32_t mascara = desa(r);
            KxAcabaComptaAssignacions();
            AlliberaMetaDades(r);
            ReiniciaCacheINI();
            const std::string cas = rel + " failing allocation " + std::to_string(k) + " of " + std::to_string(n);
            const std::string escrit = fs::exists(dir / rel) ? Escrit(rel) : "";
            for (size_t i = 0; i < escrit.size(); i++)
                if (!permesos.test(static_cast<unsigned char>(escrit[i])))
                {
                    ADD_FAILURE() << cas << ": byte " << static_cast<int>(static_cast<unsigned char>(escrit[i]))
                                  << " at " << i;
                    break;
                }
            if (mascara == 0)
                EXPECT_EQ(complet, escrit) << cas;
            else
                fallides++;
        }
        // The sample reaches failures that matter.
        EXPECT_GT(fallides, 0) << rel;
    }
};

// A ".rel" written over one that described a fourth band and older aggregations: what the record
// no longer holds must go as surely as the rest is written.
TEST_F(EscriptorSenseMemoria, AMultibandRasterRecord)
{
    const std::vector<std::string> quatre = {"m_1.img", "m_2.img", "m_3.img", "m_4.img"};
    Prepara("m_I.rel", "");
    METADADES_CAPA *r = Raster(quatre);
    ASSERT_NE(nullptr, r);
    r->TaulaBD.NoEscriureAlREL = 0;
    ASSERT_EQ(0u, DesaMetaDades(Nom("m_I.rel").c_str(), r, nullptr, nullptr, 0));
    AlliberaMetaDades(r);
    ReiniciaCacheINI();
    std::string abans = RelTest::Llegeix("m_I.rel");
    std::string lf;
    for (char c : abans)
        if (c != '\r') lf += c;
    lf += "\n[IDENTIFICATION:AGGREGATION_INFO1]\naggregateDatasetIdentifierFile=old.rel\n"
          "\n[IDENTIFICATION:AGGREGATION_INFO2]\naggregateDatasetIdentifierFile=older.rel\n";
    ASSERT_NE(std::string::npos, lf.find("m_4.img")) << lf;

    const std::vector<std::string> tres = {"m_1.img", "m_2.img", "m_3.img"};
    Comprova(
        "m_I.rel", lf,
        [&] {
            METADADES_CAPA *m = Raster(tres);
            if (!m) return m;
            m->TaulaBD.NoEscriureAlREL = 0;
            strcpy(m->Identificacio.DatasetTitle[0], "Three bands");
            return m;
        },
        [&](METADADES_CAPA *m) { return DesaMetaDades(Nom("m_I.rel").c_str(), m, nullptr, nullptr, 0); });
    EXPECT_EQ(std::string::npos, complet.find("m_4.img"));
    EXPECT_EQ(std::string::npos, complet.find("AGGREGATION_INFO"));
}

TEST_F(EscriptorSenseMemoria, AVectorRecord)
{
    const std::string abans = Versio() + "[IDENTIFICATION]\ncode=old\n"
                                         "\n[IDENTIFICATION:AGGREGATION_INFO1]\naggregateDatasetIdentifierFile=x.rel\n"
                                         "\n[IDENTIFICATION:AGGREGATION_INFO2]\naggregateDatasetIdentifierFile=y.rel\n"
                                         "\n[EXTENT]\nMinX=1\n";
    Comprova(
        "roadsA.rel", abans,
        [this] {
            METADADES_CAPA *m = CreaMetaDades();
            if (!m) return m;
            m->DescripcioGeneral.objects = 'A';
            strcpy(m->Identificacio.DatasetTitle[0], "Roads");
            strcpy(m->Identificacio.codi.code, "roads");
            m->SistRefHoritzontal.HorizontalSystemDefinition = SIST_REF_CARTOGRAFIC;
            strcpy(m->SistRefHoritzontal.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
            strcpy(m->SistRefHoritzontal.unitats, "m");
            m->Ambit.EXTENT.MinX = 400000;
            m->Ambit.EXTENT.MaxX = 410000;
            m->Ambit.EXTENT.MinY = 4600000;
            m->Ambit.EXTENT.MaxY = 4610000;
            m->Identificacio.Agregacions = static_cast<AGREGACIO_MD *>(calloc(1, sizeof(AGREGACIO_MD)));
            if (!m->Identificacio.Agregacions) return m;
            m->Identificacio.nAgregacions = 1;
            strcpy(m->Identificacio.Agregacions[0].aggregateDatasetIdentifierFile, Nom("network.rel").c_str());
            return m;
        },
        [&](METADADES_CAPA *m) { return DesaMetaDades(Nom("roads.arc").c_str(), m, nullptr, nullptr, 0); });
    EXPECT_NE(std::string::npos, complet.find("aggregateDatasetIdentifierFile=network.rel"));
    EXPECT_EQ(std::string::npos, complet.find("AGGREGATION_INFO2"));
    EXPECT_EQ(std::string::npos, complet.find("code=old"));
}
} // namespace
