// Walking an operation through failed allocations (kx_test_rounds.h chooses the rounds): one round
// run with its allocation failed and whatever escapes it caught, the boxes that tell that memory
// ran out, and a round's outcome checked.
#pragma once

#include "allocations/failing_allocations.h"
#include "kx_test_rounds.h"
#include "kx_test_records.h"

#include "general/message_boxes.h"
#include "general/message_format.h"
#include "messages/general.h"

#include <gtest/gtest.h>

#include <exception>
#include <map>
#include <new>
#include <string>
#include <typeinfo>

namespace kxassignacions
{
using namespace kxrondes;

// Runs `operacio` (which gives the call's result code) with its allocation `n` failed.
template <typename F> RONDA FesRonda(int64_t n, F &&operacio)
{
    RONDA r;
    const char *escapada = nullptr;
    KxFallaAssignacio(n);
    try
    {
        r.resultat = operacio();
    }
    catch (const std::exception &e)
    {
        escapada = typeid(e) == typeid(std::bad_alloc) ? "std::bad_alloc" : "std::exception";
    }
    catch (...)
    {
        escapada = "an exception of another type";
    }
    r.fallida = KxAssignacioFallida();
    KxFallaAssignacio(-1);
    if (escapada) r.excepcio = escapada;
    return r;
}

// Whether a box shown so far tells that memory ran out: it begins as one of the library's memory
// messages does, up to its first directive.
inline bool HiHaCaixaDeMemoria()
{
    static const uint16_t MISSATGES[] = {msg_general::No_mem, msg_general::No_mem_processar,
                                         msg_general::No_mem_I64u_bytes, msg_general::No_mem_codi_intern_hd_s,
                                         msg_general::No_mem_bloc_lu};
    for (const std::string &caixa : KxTextsCaixesProva())
        for (uint16_t m : MISSATGES)
        {
            std::string inici = DonaTextMissatge(m);
            inici = inici.substr(0, inici.find('%'));
            if (!inici.empty() && caixa.compare(0, inici.size(), inici) == 0) return true;
        }
    return false;
}

// Runs `operacio` as an entry point does: memory running out may throw below it, and is told.
template <typename F> int ComAEntrada(F &&operacio)
{
    try
    {
        return operacio();
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return 1;
    }
}

// A round's outcome checked: no exception; the folder's files complete when the call succeeded,
// else as they were, the call saying 1 and, where an allocation failed, the memory message.
inline void ComprovaRonda(const RONDA &ronda, const std::map<std::string, std::string> &ara,
                          const std::map<std::string, std::string> &abans,
                          const std::map<std::string, std::string> &complet)
{
    EXPECT_EQ("", ronda.excepcio);
    if (ronda.resultat == 0)
        EXPECT_TRUE(ara == complet) << "differing: " << Diferents(ara, complet);
    else
    {
        EXPECT_EQ(1, ronda.resultat);
        EXPECT_TRUE(ara == abans) << "differing: " << Diferents(ara, abans) << "\n" << TextCaixes();
        if (ronda.fallida)
        {
            EXPECT_TRUE(HiHaCaixaDeMemoria()) << TextCaixes();
        }
    }
}

} // namespace kxassignacions
