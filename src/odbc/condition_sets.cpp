/*
 * Keeps condition sets: it reads them from a settings file, counts, copies and releases them, and
 * turns operator and link codes into names and back. A set counts as empty when Estat is
 * ESTAT_SENSE_CONDICIONS; otherwise its length follows from Nexe, whose first NEXE_CAP ends the
 * chain, so there is no stored count. Each condition of a set owns its Valor, its NomCamp and its
 * field path, which copying duplicates and AlliberaCondicions frees. Paths start without steps
 * after reading and are filled by ResolNomsCampsCondicions, which needs an open table.
 */
#include "odbc/condition_sets.h"

#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const size_t MIDA_VALOR_INI = 260;
const size_t MIDA_VALOR_CONDICIO_INI = 512;
const size_t MIDA_MINIMA_VALOR = 48;

// The position of a name is its operator code, in both directions of the conversion: "LT" stands
// at index 2 and LT is 2. Inserting or reordering names here without changing the enumeration
// would change the meaning of the conditions read.
const char *const NOMS_OPERADORS[] = {
    "EQ", "NO_EQ", "LT", "GT", "LT_EQ", "GT_EQ", "INTERVAL", "EQ_SUBCADENA", "NO_EQ_SUBCADENA"};
const size_t N_NOMS_OPERADORS = sizeof NOMS_OPERADORS / sizeof NOMS_OPERADORS[0];

// Names of the operators that the settings file may hold beyond the nine above.
struct NOM_OPERADOR
{
    const char *nom;
    uint8_t codi;
};
// These names carry their code beside them and are only searched by name; DonaNomOperadorCondicio
// does not look here.
const NOM_OPERADOR ALTRES_OPERADORS[] = {{"CONTE", CONTE},
                                         {"NO_CONTE", NO_CONTE},
                                         {"CONTE_APROX", CONTE_APROX},
                                         {"NO_CONTE_APROX", NO_CONTE_APROX},
                                         {"EQ_LLISTA", EQ_LLISTA},
                                         {"NO_EQ_LLISTA", NO_EQ_LLISTA}};

// Each buffer backs the pointer returned by one function below and is overwritten by that
// function's next call, so a caller that needs two texts at once must copy the first.
char g_text_nexe[256];
char g_simbol_operador[256];

// Tells whether a condition standing alone means nothing. Without a value it is empty whatever
// else it holds. With one, it is still empty when Taula and Camp are both 0, both -1 or both -4,
// there is neither path nor name, and the operator is EQ or unknown.
bool EsCondicioBuida(const CONDICIO_SELECCIO &c)
{
    if (!c.Valor) return true;
    bool mateixa_taula = (c.Taula == 0 && c.Camp == 0) || (c.Taula == -1 && c.Camp == -1) ||
                         (c.Taula == TAULA_CONDICIO_PER_NOM && c.Camp == TAULA_CONDICIO_PER_NOM);
    return mateixa_taula && c.Acces.n_passos == 0 && !c.Acces.passos && !c.NomCamp &&
           (c.Operador == EQ || c.Operador == OPERADOR_DESCONEGUT);
}

// The conditions that a release or a copy walks: the chain, or condition 0 alone.
uint16_t NCondicionsATractar(const CONDICIONS_SELECCIO *condicions)
{
    // A first condition that counts as empty may still own memory, for instance a NomCamp without
    // a Valor, so a count of 0 becomes 1 here. A null or empty set gives 1 as well, which is why
    // the callers test Estat before asking.
    uint16_t n = DonaNCondicions(condicions, 0);
    return n ? n : 1;
}

// Undoes a copy that failed at condition k, when conditions 0 to k-1 are already duplicates and
// those from k on may still hold pointers of the source.
void AvortaCopiaCondicions(CONDICIONS_SELECCIO *desti, uint16_t k)
{
    if (k == 0)
    {
        // Nothing of the destination is its own: it must not release the source's texts later.
        desti->Estat = ESTAT_SENSE_CONDICIONS;
        desti->TeSeleccio = 0;
    }
    else
    {
        // Cutting the chain after the last duplicate keeps later releases away from the source's
        // pointers. With k = 3, Nexe[2] ends the chain and conditions 0 to 2 are freed and left
        // with null texts.
        desti->Nexe[k - 1] = NEXE_CAP;
        for (uint16_t i = 0; i < k; i++)
        {
            BuidaCondicio(&desti->Condicio[i], 1);
            AlliberaAccesACampBD4(&desti->Condicio[i].Acces);
        }
    }
    MostraErrorMissatge(msg_general::No_mem);
}

// Builds "COND<i>_<nom><sufix>".
void ClauCondicio(char *clau, size_t mida, uint16_t i, const char *nom, const char *sufix)
{
    snprintf(clau, mida, "COND%hu_%s%s", i, nom, sufix ? sufix : "");
}
} // namespace

uint8_t DonaOperadorCondicio(const char *nom)
{
    // The comparison is exact, case included. The nine positional names are tried first, then the
    // table with explicit codes; a null or unmatched name gives OPERADOR_DESCONEGUT, which makes
    // LlegeixCondicionsINI stop.
    if (!nom) return OPERADOR_DESCONEGUT;
    for (size_t i = 0; i < N_NOMS_OPERADORS; i++)
        if (strcmp(nom, NOMS_OPERADORS[i]) == 0) return static_cast<uint8_t>(i);
    for (const NOM_OPERADOR &o : ALTRES_OPERADORS)
        if (strcmp(nom, o.nom) == 0) return o.codi;
    return OPERADOR_DESCONEGUT;
}

const char *DonaNomOperadorCondicio(uint8_t operador)
{
    // Codes from 9 up, OPERADOR_DESCONEGUT among them, give an empty string rather than null.
    return operador < N_NOMS_OPERADORS ? NOMS_OPERADORS[operador] : "";
}

uint8_t DonaNexeCondicio(const char *nom)
{
    if (!nom) return NEXE_CAP;
    if (strcmp(nom, "AND") == 0) return NEXE_AND;
    if (strcmp(nom, "OR") == 0) return NEXE_OR;
    return NEXE_CAP;
}

const char *DonaNomNexe(uint8_t nexe)
{
    // Every code other than the two links gives "CAP", which DonaNexeCondicio turns back into
    // NEXE_CAP.
    if (nexe == NEXE_AND) return "AND";
    if (nexe == NEXE_OR) return "OR";
    return "CAP";
}

const char *DonaTextNexe(uint8_t nexe)
{
    uint16_t numero = nexe == NEXE_AND  ? msg_general::Nexe_i
                      : nexe == NEXE_OR ? msg_general::Nexe_o
                                        : msg_general::Nexe_cap;
    CopiaCadenaLimitada(g_text_nexe, DonaTextMissatge(numero).c_str(), sizeof g_text_nexe);
    return g_text_nexe;
}

const char *DonaSimbolOperadorCondicio(uint8_t operador, uint8_t html)
{
    std::string simbol;
    switch (operador)
    {
    case EQ:
        simbol = "=";
        break;
    case NO_EQ:
        simbol = "=/=";
        break;
    case LT:
        // Only '<' has an HTML form here; '>' stays as it is with or without the flag. Operators
        // without a case leave the symbol empty.
        simbol = html ? "&lt;" : "<";
        break;
    case GT:
        simbol = ">";
        break;
    case LT_EQ:
        simbol = html ? "&lt;=" : "<=";
        break;
    case GT_EQ:
        simbol = ">=";
        break;
    case INTERVAL:
        simbol = "[a,b]";
        break;
    case EQ_SUBCADENA:
        simbol = DonaTextMissatge(msg_general::Operador_amb_subcadena);
        break;
    case NO_EQ_SUBCADENA:
        simbol = DonaTextMissatge(msg_general::Operador_sense_subcadena);
        break;
    default:
        break;
    }
    CopiaCadenaLimitada(g_simbol_operador, simbol.c_str(), sizeof g_simbol_operador);
    return g_simbol_operador;
}

uint16_t DonaNNexesCondicions(const CONDICIONS_SELECCIO *condicions)
{
    if (!condicions || condicions->Estat == ESTAT_SENSE_CONDICIONS) return 0;
    uint16_t n = 0;
    // Links after the first NEXE_CAP are not seen: AND, OR, CAP, AND counts as 2. The bound is
    // tested first because a full chain of 99 links has no terminator.
    while (n < N_MAX_NEXES && condicions->Nexe[n] != NEXE_CAP)
        n++;
    return n;
}

uint16_t DonaNCondicions(const CONDICIONS_SELECCIO *condicions, uint8_t nomes_si_seleccio)
{
    if (!condicions || condicions->Estat == ESTAT_SENSE_CONDICIONS) return 0;
    if (nomes_si_seleccio && !condicions->TeSeleccio) return 0;
    uint16_t n = DonaNNexesCondicions(condicions);
    // Two links join three conditions. Only a set without links needs its first condition
    // examined, since a link already proves that the conditions exist.
    if (n) return static_cast<uint16_t>(n + 1);
    return EsCondicioBuida(condicions->Condicio[0]) ? 0 : 1;
}

uint16_t LlegeixCondicionsINI(CONDICIONS_SELECCIO *condicions, const char *sufix, const char *seccio,
                              const char *fitxer)
{
    if (!condicions) return 0;
    // Whatever the set held is overwritten without being freed, so a set in use must go through
    // AlliberaCondicions first.
    memset(condicions, 0, sizeof *condicions);
    condicions->Estat = ESTAT_SENSE_CONDICIONS;
    if (!sufix) sufix = "";

    char clau[128], valor[MIDA_VALOR_INI];
    snprintf(clau, sizeof clau, "/COND%hu_TAULA%s=", static_cast<uint16_t>(0), sufix);
    // One test fixes the style of the whole set: either TAULA and CAMP hold numbers, or CAMP alone
    // holds a field name.
    const bool numerat = ExisteixClauINI(seccio, clau, fitxer);

    uint16_t n = 0;
    bool sense_memoria = false;
    for (uint16_t i = 1; i <= N_MAX_CONDICIONS; i++)
    {
        CONDICIO_SELECCIO &c = condicions->Condicio[i - 1];
        memset(&c, 0, sizeof c);
        if (numerat)
        {
            ClauCondicio(clau, sizeof clau, i, "TAULA", sufix);
            LlegeixCadenaINI(seccio, clau, "", valor, sizeof valor, fitxer);
            // A blank TAULA ends the set, except in the first condition, where strtol turns it
            // into 0 and reading goes on.
            if (i != 1 && EsCadenaEnBlanc(valor)) break;
            c.Taula = static_cast<int32_t>(strtol(valor, nullptr, 10));
        }
        ClauCondicio(clau, sizeof clau, i, "CAMP", sufix);
        LlegeixCadenaINI(seccio, clau, "", valor, sizeof valor, fitxer);
        if (EsCadenaEnBlanc(valor)) break;
        c.Acces.n_passos = 0;
        c.Acces.passos = nullptr;
        if (numerat)
        {
            c.Camp = static_cast<int32_t>(strtol(valor, nullptr, 10));
            c.NomCamp = nullptr;
        }
        else
        {
            // The code -4 in both members marks the named style, and the condition owns its copy
            // of the name.
            c.Taula = c.Camp = TAULA_CONDICIO_PER_NOM;
            if (!(c.NomCamp = strdup(valor)))
            {
                sense_memoria = true;
                break;
            }
        }
        ClauCondicio(clau, sizeof clau, i, "OP", sufix);
        LlegeixCadenaINI(seccio, clau, "", valor, sizeof valor, fitxer);
        if (EsCadenaEnBlanc(valor)) break;
        c.Operador = DonaOperadorCondicio(valor);
        if (c.Operador == OPERADOR_DESCONEGUT) break;

        char valor_condicio[MIDA_VALOR_CONDICIO_INI], *llarg = nullptr;
        ClauCondicio(clau, sizeof clau, i, "VALOR", sufix);
        GPPS_QL(seccio, clau, "", valor_condicio, sizeof valor_condicio, fitxer, &llarg);
        // When GPPS_QL hands back a text through llarg, the condition takes it over as its own;
        // otherwise the local buffer is duplicated. Either way BuidaCondicio will later pass it to
        // free.
        c.Valor = llarg ? llarg : strdup(valor_condicio);
        if (!c.Valor)
        {
            sense_memoria = true;
            break;
        }
        // The condition counts only from here, once field, operator and value are all in place.
        // Leaving the loop earlier keeps n at the previous condition.
        n = i;
        // The hundredth condition has no following one, and Nexe and Prioritat have no element for
        // it.
        if (i == N_MAX_CONDICIONS) break;

        snprintf(clau, sizeof clau, "COND%hu_PRIOR", i);
        LlegeixCadenaINI(seccio, clau, "", valor, sizeof valor, fitxer);
        if (EsCadenaEnBlanc(valor)) break;
        // Priorities are written from 1 in the file and kept from 0: "1" becomes 0.
        condicions->Prioritat[i - 1] = static_cast<uint16_t>(strtol(valor, nullptr, 10) - 1);
        snprintf(clau, sizeof clau, "COND%hu_NEXE", i);
        LlegeixCadenaINI(seccio, clau, "", valor, sizeof valor, fitxer);
        condicions->Nexe[i - 1] =
            EsCadenaEnBlanc(valor) ? static_cast<uint8_t>(NEXE_CAP) : DonaNexeCondicio(valor);
        if (condicions->Nexe[i - 1] == NEXE_CAP) break;
    }
    // A condition begun but not counted gives back what it took.
    if (n < N_MAX_CONDICIONS) BuidaCondicio(&condicions->Condicio[n], 1);
    // Running out of memory discards the conditions already completed too, so the caller never
    // gets a truncated set.
    if (sense_memoria)
    {
        for (uint16_t i = 0; i < n; i++)
            BuidaCondicio(&condicions->Condicio[i], 1);
        memset(condicions, 0, sizeof *condicions);
        condicions->Estat = ESTAT_SENSE_CONDICIONS;
        MostraErrorMissatge(msg_general::No_mem);
        return 0;
    }
    if (n == 0)
    {
        condicions->Estat = ESTAT_SENSE_CONDICIONS;
        return 0;
    }
    // The last condition read may carry a link to one that turned out incomplete. If three were
    // read and the fourth lacks its operator, Nexe[2] is reset so that the chain ends at the
    // third.
    if (n < N_MAX_CONDICIONS) condicions->Nexe[n - 1] = NEXE_CAP;
    for (uint16_t i = n; i < N_MAX_NEXES; i++)
        condicions->Nexe[i] = NEXE_CAP;
    condicions->Estat = 0;
    return n;
}

int CopiaCondicio(CONDICIO_SELECCIO *desti, const CONDICIO_SELECCIO *font)
{
    *desti = *font;
    // The assignment before this copied the source's pointers. They are cleared before anything is
    // duplicated, so that a failure halfway frees only what belongs to the copy.
    desti->Valor = nullptr;
    desti->NomCamp = nullptr;
    desti->Acces.n_passos = 0;
    desti->Acces.passos = nullptr;
    if (font->Valor && !(desti->Valor = DuplicaCadenaMidaMinima(font->Valor, MIDA_MINIMA_VALOR))) return 0;
    if (font->NomCamp && !(desti->NomCamp = strdup(font->NomCamp)))
    {
        BuidaCondicio(desti, 1);
        return 0;
    }
    if (!CopiaAccesACampBD4(&desti->Acces, &font->Acces))
    {
        BuidaCondicio(desti, 1);
        return 0;
    }
    return 1;
}

int CopiaCondicions(CONDICIONS_SELECCIO *desti, const CONDICIONS_SELECCIO *font)
{
    if (!font || !desti) return 1;
    // The whole structure is copied first, links and priorities included, without freeing what the
    // destination held. Only the conditions of the chain are then duplicated; entries past it
    // still hold the source's pointers and must be overwritten before the chain is lengthened.
    memcpy(desti, font, sizeof *desti);
    if (font->Estat == ESTAT_SENSE_CONDICIONS) return 1;
    uint16_t n = NCondicionsATractar(font);
    for (uint16_t k = 0; k < n; k++)
    {
        if (!CopiaCondicio(&desti->Condicio[k], &font->Condicio[k]))
        {
            AvortaCopiaCondicions(desti, k);
            return 0;
        }
    }
    return 1;
}

void BuidaCondicio(CONDICIO_SELECCIO *condicio, uint8_t allibera)
{
    if (!condicio) return;
    if (allibera)
    {
        free(condicio->NomCamp);
        free(condicio->Valor);
    }
    condicio->NomCamp = nullptr;
    condicio->Valor = nullptr;
}

void AlliberaCondicions(CONDICIONS_SELECCIO *condicions, uint8_t allibera)
{
    if (!condicions || condicions->Estat == ESTAT_SENSE_CONDICIONS) return;
    // Both counts are taken before the loops, because they depend on the very links and values
    // that are cleared below.
    uint16_t nexes = DonaNNexesCondicions(condicions);
    uint16_t n = NCondicionsATractar(condicions);
    for (uint16_t i = 0; i < n; i++)
    {
        CONDICIO_SELECCIO &c = condicions->Condicio[i];
        BuidaCondicio(&c, allibera);
        if (allibera)
            AlliberaAccesACampBD4(&c.Acces);
        else
        {
            c.Acces.n_passos = 0;
            c.Acces.passos = nullptr;
        }
    }
    for (uint16_t i = 0; i < nexes; i++)
        condicions->Nexe[i] = NEXE_CAP;
    condicions->TeSeleccio = 0;
    condicions->Estat = ESTAT_SENSE_CONDICIONS;
}

int ResolNomsCampsCondicions(CONDICIONS_SELECCIO *condicions, TAULA_BD *taula)
{
    // A null or empty set gives 0 conditions and so counts as done.
    const uint16_t n = DonaNCondicions(condicions, 0);
    for (uint16_t i = 0; i < n; i++)
    {
        CONDICIO_SELECCIO &c = condicions->Condicio[i];
        // A condition without a name keeps the path it was given.
        if (!c.NomCamp && c.Acces.n_passos > 0) continue;
        // The old path is released first, so the set can be resolved again, for another table too.
        // On a failure the paths of earlier conditions stay resolved until
        // AlliberaAccessosCondicions or AlliberaCondicions releases them.
        AlliberaAccesACampBD4(&c.Acces);
        if (!Cadena_a_AccesACampBD4(taula, &c.Acces, c.NomCamp, ESTIL_ACCES_ALIES, 1)) return 1;
    }
    return 0;
}

int AlliberaAccessosCondicions(CONDICIONS_SELECCIO *condicions)
{
    if (!condicions || condicions->Estat == ESTAT_SENSE_CONDICIONS) return 0;
    uint16_t n = NCondicionsATractar(condicions);
    for (uint16_t i = 0; i < n; i++)
        AlliberaAccesACampBD4(&condicions->Condicio[i].Acces);
    return 0;
}
