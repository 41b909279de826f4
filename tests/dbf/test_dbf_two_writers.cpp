// Two processes changing one table or its ".rel" at once, released together: each is told "done"
// with its change kept, or refused with its box and its change absent; never both done with one
// change lost.
#include "dbf_rewrite_support.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_rel_field_operations.h"
#include "general/ini.h"

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace kxdbf;

namespace
{
// How a writer child ends.
enum FI_ESCRIPTOR
{
    ESCRIPTOR_FET = 0,
    ESCRIPTOR_REFUSAT = 1, // failed, with the box of a file being changed by another program
    ESCRIPTOR_FALLAT = 2   // failed otherwise
};

// Enough rounds for two writers released together to meet in every order. The field changes, each
// of which rewrites the table and its ".rel" under a journal, run theirs in batches of a test each.
const int RONDES = 50;
const int LOTS_CAMPS = 5;
const int RONDES_LOT_CAMPS = RONDES / LOTS_CAMPS;

class DbfDosEscriptorsTest : public DbfTaulaRelTest
{
};

// Two writer processes, each running its operation once a round: made ready (the cache of the
// process emptied, then `abans`), then released together through one pipe. Made once for every
// round, so that a round costs the operations and not the making of processes.
class DOS_ESCRIPTORS
{
  public:
    using OPERACIO = std::function<bool()>;
    DOS_ESCRIPTORS(const std::function<void()> &abans_a, const OPERACIO &a,
                   const std::function<void()> &abans_b, const OPERACIO &b)
    {
        if (pipe(allibera_) != 0) return;
        fills_[0] = Fill(0, abans_a, a);
        fills_[1] = Fill(1, abans_b, b);
        close(allibera_[0]);
    }
    DOS_ESCRIPTORS(const DOS_ESCRIPTORS &) = delete;
    DOS_ESCRIPTORS &operator=(const DOS_ESCRIPTORS &) = delete;
    ~DOS_ESCRIPTORS()
    {
        close(allibera_[1]);
        for (FILL &f : fills_)
        {
            close(f.ordre);
            close(f.resposta);
            if (f.pid > 0) waitpid(f.pid, nullptr, 0);
        }
    }

    // One round over the files as they now are: how each writer ended (-1: it did not answer).
    std::pair<int, int> Ronda()
    {
        for (FILL &f : fills_)
            if (write(f.ordre, "p", 1) != 1) return {-1, -1};
        for (FILL &f : fills_)
            if (Resposta(f) != 'r') return {-1, -1};
        if (write(allibera_[1], "gg", 2) != 2) return {-1, -1};
        return {Resposta(fills_[0]), Resposta(fills_[1])};
    }

  private:
    struct FILL
    {
        pid_t pid = -1;
        int ordre = -1, resposta = -1;
    };
    FILL fills_[2];
    int allibera_[2] = {-1, -1};

    static int Resposta(const FILL &f)
    {
        char c;
        return read(f.resposta, &c, 1) == 1 ? c : -1;
    }

    FILL Fill(int i, const std::function<void()> &abans, const OPERACIO &operacio)
    {
        FILL f;
        int ordre[2], resposta[2];
        if (pipe(ordre) != 0 || pipe(resposta) != 0) return f;
        fflush(stdout);
        f.pid = fork();
        if (f.pid == 0)
        {
            close(ordre[1]);
            close(resposta[0]);
            close(allibera_[1]);
            if (i == 1) close(fills_[0].ordre), close(fills_[0].resposta);
            char c;
            // Each order of the parent is one round; the end of its pipe, the end of the child.
            while (read(ordre[0], &c, 1) == 1)
            {
                KxGravadoraBuida();
                ReiniciaCacheINI();
                abans();
                c = 'r';
                if (write(resposta[1], &c, 1) != 1 || read(allibera_[0], &c, 1) != 1) break;
                c = ESCRIPTOR_FALLAT;
                if (operacio())
                    c = ESCRIPTOR_FET;
                else
                    for (const std::string &t : KxTextsCaixesProva())
                        if (t.find("is being changed by another program") != std::string::npos)
                            c = ESCRIPTOR_REFUSAT;
                if (write(resposta[1], &c, 1) != 1) break;
            }
            _exit(0);
        }
        close(ordre[0]);
        close(resposta[1]);
        f.ordre = ordre[1];
        f.resposta = resposta[0];
        return f;
    }
};

bool Acabat(int fi)
{
    return fi == ESCRIPTOR_FET || fi == ESCRIPTOR_REFUSAT;
}
} // namespace

TEST_F(DbfDosEscriptorsTest, TwoWriteBacksOfOneRelKeepBothKeys)
{
    const OPERACIONS_REL_CAMPS_BDXP &o = DonaOperacionsRELCampsBDXP();
    // Each reads the ".rel" first, then writes back its own key.
    auto llegeix = [this] { Valor("TAULA_PRINCIPAL:NOM", "descriptor"); };
    DOS_ESCRIPTORS escriptors(
        llegeix,
        [&]
        { return o.CanviaDescriptorCampAREL(taula.c_str(), 1, "Nom nou") && DesaRELTaula(taula.c_str()); },
        llegeix,
        [&]
        { return o.CanviaDescriptorCampAREL(taula.c_str(), 2, "Cota nova") && DesaRELTaula(taula.c_str()); });
    for (int ronda = 0; ronda < RONDES; ronda++)
    {
        TaulaDescrita();
        const auto [nom, cota] = escriptors.Ronda();
        ASSERT_TRUE(Acabat(nom) && Acabat(cota)) << "round " << ronda << ": " << nom << ", " << cota;
        EXPECT_EQ(nom == ESCRIPTOR_FET ? "Nom nou" : "Nom", Valor("TAULA_PRINCIPAL:NOM", "descriptor"))
            << "round " << ronda << ", the other " << (cota == ESCRIPTOR_FET ? "done" : "refused");
        EXPECT_EQ(cota == ESCRIPTOR_FET ? "Cota nova" : "Cota", Valor("TAULA_PRINCIPAL:COTA", "descriptor"))
            << "round " << ronda << ", the other " << (nom == ESCRIPTOR_FET ? "done" : "refused");
        EXPECT_EQ("Identificador", Valor("TAULA_PRINCIPAL:ID", "descriptor"));
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
        if (HasFailure()) return;
    }
}

class DbfDosEscriptorsCampsTest : public DbfDosEscriptorsTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(DbfDosEscriptorsCampsTest, ARenameAndAnAdditionKeepTheTableAndItsRelInStep)
{
    CAMP_BD_XP alt = CampNou("ALT", "Altura");
    DOS_ESCRIPTORS escriptors(
        [] {}, [&] { return CanviaNomCamp(taula.c_str(), 1, "NOMNOU", 1, 1) == 1; }, [] {},
        [&] { return CreaCamp(taula.c_str(), 1, DESPRES_DARRER_CAMP, &alt, 1, 1, 1, 0, 0) == 1; });
    for (int ronda = GetParam() * RONDES_LOT_CAMPS; ronda < (GetParam() + 1) * RONDES_LOT_CAMPS; ronda++)
    {
        TaulaDescrita();
        const auto [canvi_nom, afegit] = escriptors.Ronda();
        ASSERT_TRUE(Acabat(canvi_nom) && Acabat(afegit))
            << "round " << ronda << ": " << canvi_nom << ", " << afegit;
        BASE_DADES_XP *bd = ObreDBFAmbREL(taula.c_str());
        ASSERT_NE(nullptr, bd) << "round " << ronda;
        const std::string camps = NomsCamps(bd);
        EXPECT_EQ(2u, bd->nregistres);
        AlliberaBDXP(bd);
        const bool renomenat = canvi_nom == ESCRIPTOR_FET, amb_alt = afegit == ESCRIPTOR_FET;
        const std::string del_cas = std::string("round ") + std::to_string(ronda) + ": rename " +
                                    (renomenat ? "done" : "refused") + ", addition " +
                                    (amb_alt ? "done" : "refused");
        EXPECT_EQ(std::string("ID,") + (renomenat ? "NOMNOU" : "NOM") + ",COTA" + (amb_alt ? ",ALT" : ""),
                  camps)
            << del_cas;
        EXPECT_EQ("Nom", Valor(renomenat ? "TAULA_PRINCIPAL:NOMNOU" : "TAULA_PRINCIPAL:NOM", "descriptor"))
            << del_cas;
        EXPECT_EQ(VALOR_CLAU_ABSENT_INI,
                  Valor(renomenat ? "TAULA_PRINCIPAL:NOM" : "TAULA_PRINCIPAL:NOMNOU", "descriptor"))
            << del_cas;
        EXPECT_EQ(amb_alt ? "Altura" : VALOR_CLAU_ABSENT_INI, Valor("TAULA_PRINCIPAL:ALT", "descriptor"))
            << del_cas;
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Lots, DbfDosEscriptorsCampsTest, ::testing::Range(0, LOTS_CAMPS));
