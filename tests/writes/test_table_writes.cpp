// The changes of a DBF table's fields (renamed, added, added filled, filled, widened, retyped,
// removed, duplicated, moved, each with the table's description in either layout where the call
// keeps it) and its repair, walked through failed writes, kills and power cuts: a call that fails
// says so and leaves the table and its ".rel" as they were; one that succeeds leaves both as a
// run without failure leaves them; after a kill or a power cut the next use of the folder finds
// both as they were or complete, never one without the other; nothing stays beside them. A
// spread of the rounds of each (every round with KX_TOTES_LES_RONDES=1, kx_test_rounds.h); and the
// faults once found, each on the writes of the table alone.
#include "dbf/dbf_fixture.h"
#include "helpers/fixed_clock.h"
#include "writes/write_rounds.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_check.h"
#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_fill.h"
#include "general/strings.h"
#include "rel/table_field_moves.h"
#include "rel/table_rel_field_edits.h"
#include "rel/table_rel_write.h"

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
    std::string m = NomMode(c.mode);
    for (char &ch : m)
        if (ch == ' ') ch = '_';
    return o << c.nom << "_" << m;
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

class ProvaTaula : public kxsuport::ProvaAmbMissatges
{
  protected:
    ProvaTaula() : ProvaAmbMissatges({"kx_writes_dbf_"}) {}

    void TearDown() override
    {
        KxFallaEscriptura(-1);
        KxFiltreEscriptures(nullptr);
        ProvaAmbMissatges::TearDown();
    }

    // "t.dbf": ID N(3), NOM C(4), COTA N(5,1), two records, described by "t.rel" (the older layout
    // symbolises by the field number of COTA).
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
            Escriu(dir / "t.rel", "[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nNOM=Nom\r\n;COTA=Cota\r\n\r\n"
                                  "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=2\r\n");
    }
};

class EscripturesFallidesTaula : public ProvaTaula, public ::testing::WithParamInterface<CAS_TAULA>
{
};

// A spread of the rounds: a kill or a power cut forks a process a round.
int64_t Rondes(MODE_FALLADA_ESCRIPTURA mode)
{
    return EsModeFinal(mode) ? 3 : 4;
}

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
    CaminaEscriptures(dir, c.mode, Rondes(c.mode), [&] { return c.canvi(taula.c_str()); });
}

int OmpleCamp(const char *t)
{
    const CAMP_BD_XP nou = CampNou("CLASSE", "Classe");
    return CreaCampOmplert(t, 1, &nou, 1, [](uint32_t r, char *camps) { camps[0] = char('a' + r); }) == 1 ? 0 : 1;
}

// A walk whose runs fall on two days, the first a tenth of a second before midnight and every
// later one on the next day: the rounds and the runs made again after a power cut write the day
// of the walk, not the clock's, into the table's header.
TEST_F(ProvaTaula, AWalkAcrossMidnightWritesOneDay)
{
    const kxsuport::ZonaHoraria utc("UTC0");
    ASSERT_NO_FATAL_FAILURE(Taula(true));
    const std::string taula = Nom("t.dbf");
    const kxsuport::DataFixa abans_de_mitjanit(1709683199, 900000000); // 2024-03-05 23:59:59.9
    const kxsuport::DataFixa endema(1709683200);
    abans_de_mitjanit.Torna();
    CaminaEscriptures(dir, FALLADA_TALL, 2,
                      [&]
                      {
                          const int r = OmpleCamp(taula.c_str());
                          endema.Torna();
                          return r;
                      });
}

int AfegeixCamp(const char *t)
{
    const CAMP_BD_XP nou = CampNou("CLASSE", "Classe");
    return CreaCamp(t, 1, DESPRES_DARRER_CAMP, &nou, 1, 1, 1, 0, 0) == 1 ? 0 : 1;
}

// After the first field: the older layout's field numbers move.
int AfegeixCampSegon(const char *t)
{
    const CAMP_BD_XP nou = CampNou("CLASSE", "Classe");
    return CreaCamp(t, 1, 0, &nou, 1, 1, 1, 0, 0) == 1 ? 0 : 1;
}

int CanviaNom(const char *t)
{
    return CanviaNomCamp(t, 2, "ALTURA", 1, 1) == 1 ? 0 : 1;
}

int EsborraCamp(const char *t)
{
    return EsborraCampsDBF(t, 2, 2, 0, 1) == 1 ? 0 : 1;
}

// A field before the one the older layout symbolises by: its number moves.
int EsborraCampSegon(const char *t)
{
    return EsborraCampsDBF(t, 1, 1, 0, 1) == 1 ? 0 : 1;
}

int DuplicaCamp(const char *t)
{
    return CopiaCampsDBF(t, 1, 1, 1, 1, 1) == 1 ? 0 : 1;
}

int MouCamp(const char *t)
{
    return MouCampsDBF(t, 2, 1, 0, 0) == 1 ? 0 : 1;
}

// The name, the description and the width of NOM at once: three changes, one operation.
int CanviaAtributs(const char *t)
{
    CAMP_BD_XP nou = CampNou("NOM2", "Nom llarg");
    nou.BytesPerCamp = 8;
    return CanviaAtributsCamp(t, 1, &nou, 1, 0, 1, MIDA_CAMP_MANTE_DIGITS) == 1 ? 0 : 1;
}

int OmpleAmbValorLlarg(const char *t)
{
    return OmpleCampDBFAmbValor(t, 1, "llarguet", 0, OMPLE_FINS_DARRER_REGISTRE, nullptr) == 1 ? 0 : 1;
}

std::vector<CAS_TAULA> Casos()
{
    const CAS_TAULA canvis[] = {
        {"field_renamed", true, false, CanviaNom},
        {"field_renamed_rel1", false, false, CanviaNom},
        {"field_added", true, false, AfegeixCamp},
        {"field_added_rel1", false, false, AfegeixCampSegon},
        {"fields_filled", true, false, OmpleCamp},
        {"fields_filled_rel1", false, false, OmpleCamp},
        {"field_filled_widening", true, false, OmpleAmbValorLlarg},
        {"field_filled_series", true, false,
         [](const char *t) { return OmpleCampDBFAmbSerie(t, 0, 10, 5, 0, OMPLE_FINS_DARRER_REGISTRE) == 1 ? 0 : 1; }},
        {"field_widened", true, false,
         [](const char *t)
         { return CanviaMidaCampDBFObrintFitxer(t, 1, 8, 0, 0, 0, MIDA_CAMP_MANTE_DIGITS) == 1 ? 0 : 1; }},
        {"field_retyped", true, false,
         [](const char *t) { return CanviaTipusCampDBFObrintFitxer(t, 0, 'C', 0, 0, 0) == 1 ? 0 : 1; }},
        {"field_attributes", true, false, CanviaAtributs},
        {"field_attributes_rel1", false, false, CanviaAtributs},
        {"field_removed", true, false, EsborraCamp},
        {"field_removed_rel1", false, false, EsborraCampSegon},
        {"field_duplicated", true, false, DuplicaCamp},
        {"field_moved", true, false, MouCamp},
        {"field_moved_rel1", false, false, MouCamp},
        {"repaired", true, true,
         [](const char *t) { return ComprovaIReparaDBF(t, 1) & DBF_DANY_NO_COMPLETAT ? 1 : 0; }},
    };
    std::vector<CAS_TAULA> v;
    for (const CAS_TAULA &c : canvis)
        for (MODE_FALLADA_ESCRIPTURA m :
             {FALLADA_TRANSITORIA, FALLADA_DISC_PLE, FALLADA_DOBLE, FALLADA_MORT, FALLADA_TALL})
        {
            v.push_back(c);
            v.back().mode = m;
        }
    return v;
}

INSTANTIATE_TEST_SUITE_P(CampsIReparacio, EscripturesFallidesTaula, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<CAS_TAULA> &i) { return ::testing::PrintToString(i.param); });

// ---- Faults once found, each walked over every write of the table's own file (its renames into
// and out of the journal included), where they showed.

class RegressionsTaula : public ProvaTaula
{
  protected:
    // Walks `canvi` over "t.dbf" (described as `rel4` says) through the writes of the files whose
    // names hold `filtre`: every one when it fails, `rondes` of them spread when it ends the
    // process (a process forked a round).
    void CaminaTaula(bool rel4, MODE_FALLADA_ESCRIPTURA mode, int (*canvi)(const char *),
                     const char *filtre = "t.dbf", int64_t rondes = 2)
    {
        ASSERT_NO_FATAL_FAILURE(Taula(rel4));
        const std::string taula = Nom("t.dbf");
        KxFiltreEscriptures(filtre);
        CaminaEscriptures(dir, mode, EsModeFinal(mode) ? rondes : 1000, [&] { return canvi(taula.c_str()); });
    }
};

// A removal killed once the table had lost the field left its description in the ".rel", and the
// removal run again was refused.
TEST_F(RegressionsTaula, ARemovalKilledLeavesTheTableAndItsDescriptionTogether)
{
    CaminaTaula(true, FALLADA_MORT, EsborraCamp);
}

// A rename killed or cut off between the table and its ".rel" left one renamed without the other.
TEST_F(RegressionsTaula, ARenameKilledLeavesTheTableAndItsDescriptionTogether)
{
    CaminaTaula(true, FALLADA_MORT, CanviaNom);
}

// The power went while the new table was written beside the old one, the ".rel" renamed already:
// the journal that kept the ".rel", its last lines not yet on the disk, was lost. A spread of the
// writes of the journal.
TEST_F(RegressionsTaula, ARenameCutOffLeavesTheTableAndItsDescriptionTogether)
{
    CaminaTaula(true, FALLADA_TALL, CanviaNom, ".journal", 5);
}

// A ".rel" of the older layout rewritten on its own (a field's description changed) made its
// replacement with no journal of temporaries open: a kill once it was made left it beside the file.
TEST_F(RegressionsTaula, AnOlderDescriptionRewrittenKilledLeavesNothingBeside)
{
    CaminaTaula(
        false, FALLADA_MORT,
        [](const char *t) { return CanviaDescriptorCampAREL(t, 1, "Nom llarg") == 1 ? 0 : 1; }, "~kx");
}

// The same for a ".rel" whose version section is moved to its head.
TEST_F(RegressionsTaula, AVersionMovedKilledLeavesNothingBeside)
{
    EscriuTextWindows(dir / "t.rel", "[TAULA_PRINCIPAL]\nIdGrafic=ID\n\n[VERSIO]\nVers=4\nSubVers=3\n");
    const std::string rel = Nom("t.rel");
    KxFiltreEscriptures("~kx");
    CaminaEscriptures(dir, FALLADA_MORT, 2, [&] { return MouVersioAlPrincipiREL(rel.c_str()); });
}

// A fill that had to widen its field kept the widening when the fill failed.
TEST_F(RegressionsTaula, AFailedFillTakesItsWideningBack)
{
    CaminaTaula(true, FALLADA_TRANSITORIA, OmpleAmbValorLlarg);
}
} // namespace
