// The ".rel" writer with memory running out: every allocation of a write fails in turn (sampled
// when there are many), and the write either says so in its result or leaves the very file that a
// write without failures leaves. Whatever happens, no byte reaches the file that neither the full
// write nor the file before it holds (fresh heap memory is filled with 0xBE by the sanitizer).
#include "../img/alloc_failures.h"
#include "rel/metadata_writer_fixture.h"

#include "messages/general.h"

#include <bitset>
#include <map>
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

    // The written file, its date stamp (and the time of the run that an old documentation file
    // records) masked as well.
    std::string Escrit(const std::string &rel) const
    {
        static const std::regex data("dateStamp=[^\\r]*\\r"), ordre("Command [0-9]{8} [0-9+]*");
        return std::regex_replace(std::regex_replace(Bytes(rel), data, "dateStamp=#\r"), ordre, "Command #");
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
// The old documentation files and the REL 1 description of the layer's table report a lack of
// memory and go on: the write says so in its result whenever one of them ran out, and a write
// that says nothing leaves the very files of a write without failures.
TEST_F(EscriptorSenseMemoria, OldDocumentationFilesAndTheTableCountTheirFailures)
{
    VersioCreacio("1");
    CreaCapcalera("rius.pnt", "PNT", "400000, 410000, 4600000, 4610000");
    CreaDBF("rius.dbf", {"-n", "ID_GRAFIC", "10", "0", "-s", "NOM", "20"}, {{"1", "Ter"}, {"2", "Fluvia"}});
    const std::string rel4 = Versio() + "[OVERVIEW]\nobjects=T\n[IDENTIFICATION]\nDatasetTitle=Rius\n"
                                        "[TAULA_PRINCIPAL]\nNomFitxer=rius.dbf\nIdGrafic=ID_GRAFIC\n"
                                        "[TAULA_PRINCIPAL:NOM]\ndescriptor=Nom del riu\n";
    auto llegeix = [&]
    {
        Prepara("riusT.rel", rel4);
        for (const char *f : {"rius.dvt", "rius.rel"})
            fs::remove(dir / f);
        METADADES_CAPA *m = nullptr;
        EXPECT_EQ(0u, LlegeixMetaDades(Nom("riusT.rel").c_str(), &m, nullptr, 0) & MD_LLEGIDA_NO_USABLE);
        KxGravadoraBuida();
        return m;
    };
    auto fitxers = [&]
    {
        std::map<std::string, std::string> f;
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().extension() != ".py")
                f[e.path().filename().string()] = Escrit(e.path().filename().string());
        return f;
    };
    METADADES_CAPA *r = llegeix();
    ASSERT_NE(nullptr, r);
    KxIniciaComptaAssignacions(-1);
    ASSERT_EQ(0u, DesaMetaDades(Nom("rius.pnt").c_str(), r, nullptr, nullptr, 0));
    const int64_t n = KxAcabaComptaAssignacions();
    AlliberaMetaDades(r);
    const auto complets = fitxers();
    ASSERT_EQ(1u, complets.count("rius.dvt"));
    ASSERT_TRUE(Caixes().empty()) << Caixes()[0];

    const std::string sense_memoria = Msg(msg_general::No_mem);
    int avisats = 0;
    const int64_t pas = n > 30 ? (n / 30) | 1 : 1;
    for (int64_t k = 0; k < n; k += pas)
    {
        r = llegeix();
        ASSERT_NE(nullptr, r);
        KxIniciaComptaAssignacions(k);
        const uint32_t mascara = DesaMetaDades(Nom("rius.pnt").c_str(), r, nullptr, nullptr, 0);
        KxAcabaComptaAssignacions();
        AlliberaMetaDades(r);
        ReiniciaCacheINI();
        const std::string cas = "failing allocation " + std::to_string(k) + " of " + std::to_string(n);
        bool avis = false;
        for (const std::string &c : Caixes())
            avis = avis || c == sense_memoria;
        if (avis)
        {
            avisats++;
            EXPECT_NE(0u, mascara & DESA_MD_SENSE_MEMORIA) << cas << ": " << mascara;
        }
        if (mascara == 0)
        {
            EXPECT_EQ(complets, fitxers()) << cas;
        }
    }
    EXPECT_GT(avisats, 0);
}
} // namespace
