// Reads of a ".rel" with memory running out, each allocation failing in turn: a read that failed
// is never taken for a key or a file that is missing. The version tests answer as without the
// failure, or say that they failed; the reader gives the record a read without failures gives, or
// calls it unusable.
#include "../img/alloc_failures.h"
#include "rel/metadata_reader_fixture.h"

#include "general/ini.h"
#include "general/ini_cache.h"
#include "rel/metadata_versions.h"
#include "relformat/rel_versions.h"

#include <functional>

using namespace kxrel;

namespace
{
class LecturesSenseMemoria : public LectorMDTest
{
  protected:
    void TearDown() override
    {
        KxAcabaComptaAssignacions();
        LectorMDTest::TearDown();
    }

    // `llegeix` run with each of its allocations failing in turn, on a cold cache; `comprova`
    // looks at each round (the allocation that failed, or -1 for the run without failures).
    void CadaAssignacio(const std::function<void()> &llegeix, const std::function<void(int64_t)> &comprova)
    {
        ReiniciaCacheINI();
        KxIniciaComptaAssignacions(-1);
        llegeix();
        const int64_t n = KxAcabaComptaAssignacions();
        comprova(-1);
        ASSERT_GT(n, 0);
        for (int64_t k = 0; k < n; k++)
        {
            ReiniciaCacheINI();
            KxGravadoraBuida();
            KxIniciaComptaAssignacions(k);
            llegeix();
            KxAcabaComptaAssignacions();
            comprova(k);
        }
    }
};

TEST_F(LecturesSenseMemoria, VersionsAnswerOrSayTheyFailed)
{
    Escriu("nou.rel", "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\n");
    Escriu("vell.rel", "[METADADES]\nFileIdentifier=vell\n");
    struct
    {
        const char *rel;
        int metadades, format;
    } casos[] = {{"nou.rel", 1, 1}, {"vell.rel", 0, 0}, {"absent.rel", 0, 0}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.rel);
        const std::string rel = Nom(c.rel);
        int metadades = 0, format = 0;
        CadaAssignacio(
            [&]
            {
                metadades = EstatVersMetaDadesAlmenys4(rel.c_str());
                format = EstatREL4(rel.c_str());
            },
            [&](int64_t k)
            {
                EXPECT_TRUE(metadades == c.metadades || (k >= 0 && metadades == -1))
                    << k << ": " << metadades;
                EXPECT_TRUE(format == c.format || (k >= 0 && format == -1)) << k << ": " << format;
            });
    }
}

// A layer's record read with an allocation failing: the title, identifier and extent that the
// file holds, or a record called unusable, never a usable record without them.
TEST_F(LecturesSenseMemoria, TheReaderGivesTheWholeRecordOrNone)
{
    EscriuRel("riusT.rel", Versio() + "[METADADES]\nFileIdentifier=rius_00001\nMDIdiom=cat\n"
                                      "[IDENTIFICATION]\ncodeSpace=kx.example\nDatasetTitle=Rius\n"
                                      "[EXTENT]\nMinX=10\nMaxX=20\nMinY=30\nMaxY=40\n"
                                      "[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n");
    CreaDBF("riusT.dbf", {"-n", "ID_GRAFIC", "10", "0"}, {{"1"}});
    uint32_t r = 0;
    int sense_titol = 0;
    CadaAssignacio([&] { r = Llegeix("rius.pnt", LLEGEIX_MD_SENSE_TAULES); },
                   [&](int64_t k)
                   {
                       if (k < 0)
                       {
                           ASSERT_EQ(0u, r & MD_LLEGIDA_NO_USABLE);
                       }
                       if (r & MD_LLEGIDA_NO_USABLE) return;
                       ASSERT_NE(nullptr, llegit) << k;
                       if (strcmp("Rius", llegit->Identificacio.DatasetTitle[0]) != 0) sense_titol++;
                       EXPECT_STREQ("Rius", llegit->Identificacio.DatasetTitle[0]) << k;
                       EXPECT_STREQ("rius_00001", llegit->FileIdentifier) << k;
                       EXPECT_EQ(40, llegit->Ambit.EXTENT.MaxY) << k;
                   });
    EXPECT_EQ(0, sense_titol);
}
} // namespace
