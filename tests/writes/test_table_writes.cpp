// The changes of a DBF table's fields (added, renamed, widened, retyped, removed, each with the
// table's description where the call keeps it) and its repair, with one write failed in turn (one
// failed write, or a full disk from that write on): a call that fails says so and leaves the table
// and its ".rel" as they were; one that succeeds leaves both as a run without failure leaves them;
// nothing stays beside them. Every round of these small operations is walked.
#include "dbf/dbf_fixture.h"
#include "writes/write_rounds.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_check.h"
#include "dbf/dbf_field_changes.h"
#include "general/strings.h"

#include <functional>
#include <vector>

using namespace kxescriptures;

namespace
{
struct CAS_TAULA
{
    const char *nom;
    bool rel4; // the ".rel" in the current layout (else the older one)
    bool danyada; // the table as another program may leave it: a comma for the decimal point
    // The change, given the table's name: 0 done, 1 failed.
    int (*canvi)(const char *taula);
    MODE_FALLADA_ESCRIPTURA mode = FALLADA_TRANSITORIA;
};

std::ostream &operator<<(std::ostream &o, const CAS_TAULA &c)
{
    return o << c.nom << (c.mode == FALLADA_DISC_PLE ? "_full_disk" : "_one_failed_write");
}

CAMP_BD_XP CampNou(const char *nom, const char *descripcio)
{
    CAMP_BD_XP c{};
    CopiaCadenaLimitada(c.NomCamp, nom, sizeof c.NomCamp);
    c.TipusCamp = 'C';
    c.BytesPerCamp = 6;
    CopiaCadenaLimitada(c.descripcio[0], descripcio, sizeof c.descripcio[0]);
    return c;
}

class EscripturesFallidesTaula : public kxsuport::ProvaAmbMissatges, public ::testing::WithParamInterface<CAS_TAULA>
{
  protected:
    EscripturesFallidesTaula() : ProvaAmbMissatges({"kx_writes_dbf_"}) {}

    void TearDown() override
    {
        KxFallaEscriptura(-1);
        ProvaAmbMissatges::TearDown();
    }

    // "t.dbf": ID N(3), NOM C(4), COTA N(5,1), two records, described by "t.rel".
    void Taula(bool rel4)
    {
        BASE_DADES_XP *bd = kxdbf::CreaTaula({{"ID", 'N', 3, 0}, {"NOM", 'C', 4, 0}, {"COTA", 'N', 5, 1}});
        ASSERT_TRUE(kxdbf::EscriuTaula(bd, Nom("t.dbf"), {"   1abcd  2.5", "   2ef   -1.0"}));
        AlliberaBDXP(bd);
        if (rel4)
            EscriuTextWindows(dir / "t.rel", "[VERSIO]\nVers=4\nSubVers=3\n\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n\n"
                                             "[TAULA_PRINCIPAL:ID]\ndescriptor=Identificador\n\n"
                                             "[TAULA_PRINCIPAL:NOM]\ndescriptor=Nom\n\n"
                                             "[TAULA_PRINCIPAL:COTA]\ndescriptor=Cota\nvisible=0\n");
        else
            Escriu(dir / "t.rel", "[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nNOM=Nom\r\n;COTA=Cota\r\n");
    }
};

TEST_P(EscripturesFallidesTaula, TheTableAndItsDescriptionAsTheyWereOrComplete)
{
    const CAS_TAULA &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Taula(c.rel4));
    if (c.danyada)
    {
        std::string t = Llegeix(dir / "t.dbf");
        t.replace(t.size() - 5, 4, "-1,0");
        Escriu(dir / "t.dbf", t);
    }
    const std::string taula = Nom("t.dbf");
    CaminaEscriptures(dir, c.mode, 1000, [&] { return c.canvi(taula.c_str()); });
}

int OmpleCamp(const char *t)
{
    const CAMP_BD_XP nou = CampNou("CLASSE", "Classe");
    return CreaCampOmplert(t, 1, &nou, 1, [](uint32_t r, char *camps) { camps[0] = char('a' + r); }) == 1 ? 0 : 1;
}

std::vector<CAS_TAULA> Casos()
{
    const CAS_TAULA canvis[] = {
        {"field_renamed", true, false, [](const char *t) { return CanviaNomCamp(t, 2, "ALTURA", 1, 1) == 1 ? 0 : 1; }},
        {"field_renamed_rel1", false, false,
         [](const char *t) { return CanviaNomCamp(t, 1, "NOM2", 1, 1) == 1 ? 0 : 1; }},
        {"field_added", true, false,
         [](const char *t)
         {
             const CAMP_BD_XP nou = CampNou("CLASSE", "Classe");
             return CreaCamp(t, 1, DESPRES_DARRER_CAMP, &nou, 1, 1, 1, 0, 0) == 1 ? 0 : 1;
         }},
        {"fields_filled", true, false, OmpleCamp},
        {"fields_filled_rel1", false, false, OmpleCamp},
        {"field_widened", true, false,
         [](const char *t)
         { return CanviaMidaCampDBFObrintFitxer(t, 1, 8, 0, 0, 0, MIDA_CAMP_MANTE_DIGITS) == 1 ? 0 : 1; }},
        {"field_retyped", true, false,
         [](const char *t) { return CanviaTipusCampDBFObrintFitxer(t, 0, 'C', 0, 0, 0) == 1 ? 0 : 1; }},
        {"field_removed", true, false, [](const char *t) { return EsborraCampsDBF(t, 2, 2, 0, 1) == 1 ? 0 : 1; }},
        {"repaired", true, true,
         [](const char *t) { return ComprovaIReparaDBF(t, 1) & DBF_DANY_NO_COMPLETAT ? 1 : 0; }},
    };
    std::vector<CAS_TAULA> v;
    for (const CAS_TAULA &c : canvis)
        for (MODE_FALLADA_ESCRIPTURA m : {FALLADA_TRANSITORIA, FALLADA_DISC_PLE})
        {
            v.push_back(c);
            v.back().mode = m;
        }
    return v;
}

INSTANTIATE_TEST_SUITE_P(CampsIReparacio, EscripturesFallidesTaula, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<CAS_TAULA> &i) { return ::testing::PrintToString(i.param); });
} // namespace
