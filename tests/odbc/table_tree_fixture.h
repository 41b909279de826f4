// Trees of tables held in memory for the tests of field paths, associated tables and the flat
// numbering: DBF descriptors laid out but not written, joined to the fields of a root table by
// the library's own AfegeixTaulaAssociadaCamp and CreaAliesTaulaAssociada.
#pragma once

#include "odbc/associated_tables.h"
#include "odbc/field_path.h"
#include "odbc/table_handle.h"
#include "helpers/odbc_fixture.h"
#include "odbc_tables_fixture.h"

#include <string>
#include <vector>

namespace kxodbc
{
class ArbreTest : public OdbcTest
{
  protected:
    TAULA_BD arrel{};

    void TearDown() override
    {
        AlliberaTaulaBD(&arrel);
        OdbcTest::TearDown();
    }

    // The root: a DBF table with the fields given.
    void CreaArrel(const std::vector<CAMP_DBF_PROVA> &camps, const char *cami = "c:\\dades\\arrel.dbf")
    {
        InicialitzaTaulaBD(&arrel, TAULA_BD_DBF, NovaBDXP(camps, cami), 0);
    }

    static CAMP_BD_XP *CampDBF(const TAULA_BD *t, uint32_t i)
    {
        return &static_cast<BASE_DADES_XP *>(t->taula)->Camp[i];
    }

    // Associates a new DBF table to field `camp` of `pare` (a table of the tree rooted at
    // `arrel`), with its key field `clau`, its aliases made by the library (or given) and a
    // relation type. Returns the new element of the array.
    TAULA_BD *Associa(TAULA_BD *pare, uint32_t camp, const std::vector<CAMP_DBF_PROVA> &camps,
                      const char *cami, uint32_t clau = 0, const char *alies = nullptr,
                      uint8_t relacio = RELACIO_N_1)
    {
        TAULA_BD nova;
        InicialitzaTaulaBD(&nova, TAULA_BD_DBF, NovaBDXP(camps, cami), relacio);
        CAMP_BD_XP *c = CampDBF(pare, camp);
        EXPECT_EQ(0, CreaAliesTaulaAssociada(&arrel, &nova, c, nullptr, nullptr, alies));
        EXPECT_EQ(0, AfegeixTaulaAssociadaCamp(&nova, clau, c, nullptr, nullptr));
        return &c->TaulaAssociada[c->NTaulesAssociades - 1];
    }

    // A path of the steps given (the caller frees it).
    static ACCES_A_CAMP_BD4 Cami(const std::vector<PAS_ACCES_A_CAMP_BD4> &passos)
    {
        ACCES_A_CAMP_BD4 a{static_cast<uint16_t>(passos.size()), nullptr};
        if (!passos.empty())
        {
            a.passos =
                static_cast<PAS_ACCES_A_CAMP_BD4 *>(malloc(passos.size() * sizeof(PAS_ACCES_A_CAMP_BD4)));
            memcpy(a.passos, passos.data(), passos.size() * sizeof(PAS_ACCES_A_CAMP_BD4));
        }
        return a;
    }

    static std::vector<std::pair<uint32_t, int16_t>> Passos(const ACCES_A_CAMP_BD4 &a)
    {
        std::vector<std::pair<uint32_t, int16_t>> v;
        for (uint16_t i = 0; i < a.n_passos; i++)
            v.push_back({a.passos[i].camp, a.passos[i].i_alies});
        return v;
    }
};
} // namespace kxodbc
