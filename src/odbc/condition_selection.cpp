// The selection engine: each condition of a set is evaluated over every record into one shared
// result list, then the links join the partial results in the order of their priorities.
#include "odbc/condition_sets.h"

#include "dbf/dbf_io.h"
#include "dbf/dbf_key_lookup.h"
#include "dbf/dbf_open.h"
#include "general/arrays.h"
#include "general/charsets.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/join_values.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "fdbf_inc";
const int16_t CODI_INTERN_LLISTA = 372;
const uint32_t AUGMENT_LLISTA = 100;
const uint16_t SENSE_CONDICIO = 65535;

// Relative equality: the difference is at most 25 machine epsilons of the larger magnitude.
bool NombresIguals(double x, double v)
{
    return fabs(x - v) <= 25 * DBL_EPSILON * std::max(fabs(x), fabs(v));
}

bool NombreValid(double x)
{
    return std::isfinite(x) && !NombresIguals(x, VALOR_SENSE_DADES_CONDICIO) &&
           !NombresIguals(x, -VALOR_SENSE_DADES_CONDICIO);
}

double NombreDeCella(const char *cella)
{
    return EsCadenaEnBlanc(cella) ? VALOR_SENSE_DADES_CONDICIO : strtod(cella, nullptr);
}

// A number at p, and the blanks after it; p moves past them.
bool LlegeixNombreText(const char *&p, double *x)
{
    char *fi;
    *x = strtod(p, &fi);
    if (fi == p) return false;
    p = fi;
    while (*p == ' ' || *p == '\t')
        p++;
    return true;
}

// "a,b" with two numbers and nothing else but blanks around them.
bool LlegeixInterval(const char *valor, double *inferior, double *superior)
{
    const char *p = valor;
    if (!LlegeixNombreText(p, inferior) || *p != ',') return false;
    p++;
    return LlegeixNombreText(p, superior) && *p == '\0';
}

// The list of EQ_LLISTA and NO_EQ_LLISTA: numbers separated by commas.
bool LlegeixLlista(const char *valor, ACUMULADOR_SELECCIO *acc)
{
    const char *p = valor;
    acc->NValorsLlista = 0;
    for (;;)
    {
        if (acc->NValorsLlista == N_MAX_VALORS_LLISTA_CONDICIO) return false;
        if (!LlegeixNombreText(p, &acc->ValorsLlista[acc->NValorsLlista])) return false;
        acc->NValorsLlista++;
        if (*p == '\0') return true;
        if (*p != ',') return false;
        p++;
    }
}

bool TeReglaNumerica(uint8_t op)
{
    return op <= INTERVAL || op == EQ_LLISTA || op == NO_EQ_LLISTA;
}

bool TeReglaText(uint8_t op)
{
    return op <= NO_CONTE_APROX;
}

// -1: the list could not grow (shown); 0 done.
int AfegeixRegistreSeleccio(ACUMULADOR_SELECCIO *acc, uint32_t registre)
{
    acc->NEncerts++;
    if (acc->NRegistres > 0 && acc->Registre[acc->NRegistres - 1] == registre &&
        acc->ICondicioDarrerAfegit == acc->ICondicio)
        return 0;
    if (acc->NRegistres == acc->NMaxRegistres)
    {
        acc->NMaxRegistres += AUGMENT_LLISTA;
        auto *nova = static_cast<uint32_t *>(realloc(acc->Registre, acc->NMaxRegistres * sizeof(uint32_t)));
        if (!nova)
        {
            acc->NMaxRegistres -= AUGMENT_LLISTA;
            MostraErrorMissatge(msg_general::No_mem_codi_intern_hd_s, CODI_INTERN_LLISTA, "");
            return -1;
        }
        acc->Registre = nova;
    }
    acc->Registre[acc->NRegistres++] = registre;
    acc->ICondicioDarrerAfegit = acc->ICondicio;
    return 0;
}

bool ComparaNumeric(const ACUMULADOR_SELECCIO *acc, uint8_t op)
{
    const double x = NombreDeCella(acc->Cella), v = acc->Valor;
    // The no-value number never satisfies an ordering comparison, on either side.
    const bool ordenables = NombreValid(x) && NombreValid(v);
    switch (op)
    {
    case EQ:
        return NombresIguals(x, v);
    case NO_EQ:
        return !NombresIguals(x, v);
    case LT:
        return ordenables && x < v;
    case GT:
        return ordenables && x > v;
    case LT_EQ:
        return ordenables && x <= v;
    case GT_EQ:
        return ordenables && x >= v;
    case INTERVAL:
        return NombreValid(x) && acc->Valor <= x && x <= acc->ValorSuperior;
    case EQ_LLISTA:
    case NO_EQ_LLISTA:
    {
        bool hi_es = false;
        for (uint16_t i = 0; i < acc->NValorsLlista && !hi_es; i++)
            hi_es = NombresIguals(x, acc->ValorsLlista[i]);
        return op == EQ_LLISTA ? NombreValid(x) && hi_es : !hi_es;
    }
    default:
        return false;
    }
}

// The cell of codes 9 to 12 is brought to the form its value was given.
void PlegaCella(char *cella, uint8_t op)
{
    if (op < CONTE || op > NO_CONTE_APROX) return;
    if (TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text)
        TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text(cella);
    if (op == CONTE || op == NO_CONTE)
        PosaMajusculesANSI(cella);
    else
        TreuAccentsIMajuscules(cella);
}

bool ComparaText(ACUMULADOR_SELECCIO *acc, uint8_t op)
{
    char *s = acc->Cella;
    const char *t = acc->ValorText;
    switch (op)
    {
    case EQ:
        return strcmp(s, t) == 0;
    case NO_EQ:
        return strcmp(s, t) != 0;
    case LT:
        return !EsCadenaEnBlanc(s) && strcmp(s, t) < 0;
    case GT:
        return !EsCadenaEnBlanc(s) && strcmp(s, t) > 0;
    case LT_EQ:
        return !EsCadenaEnBlanc(s) && strcmp(s, t) <= 0;
    case GT_EQ:
        return !EsCadenaEnBlanc(s) && strcmp(s, t) >= 0;
    case INTERVAL:
    {
        const char *coma = strchr(t, ',');
        if (!coma) return false;
        return strcmp(s, coma + 1) <= 0 && strncmp(s, t, static_cast<size_t>(coma - t)) >= 0;
    }
    case EQ_SUBCADENA:
    case CONTE:
    case CONTE_APROX:
        PlegaCella(s, op);
        return strstr(s, t) != nullptr;
    case NO_EQ_SUBCADENA:
    case NO_CONTE:
    case NO_CONTE_APROX:
        PlegaCella(s, op);
        return strstr(s, t) == nullptr;
    default:
        return false;
    }
}

// -1 failed (shown), 0 done.
int ComparaIAfegeix(ACUMULADOR_SELECCIO *acc, uint8_t op, bool numeric, uint32_t registre)
{
    bool cumpleix = numeric ? ComparaNumeric(acc, op) : ComparaText(acc, op);
    return cumpleix ? AfegeixRegistreSeleccio(acc, registre) : 0;
}

// The field that a condition names in a DBF table, and where its cells are read.
struct CAMP_CONDICIO
{
    const CAMP_BD_XP *camp; // in the table or in the link's associated table
    uint32_t link;          // MAX_TIPUS_NUMERADOR_CAMP_DBF for a field of the table itself
    int pagina_codis;
};

// 0 located, 1 failed (shown).
int LocalitzaCamp(BASE_DADES_XP *bd, const CONDICIO_SELECCIO &c, CAMP_CONDICIO *cc)
{
    if (c.Taula == TAULA_CONDICIO_PER_NOM || c.Camp == TAULA_CONDICIO_PER_NOM)
    {
        MostraErrorMissatge(msg_general::Operacio_no_possible_REL1_s, bd->NomFitxer);
        return 1;
    }
    if (!bd->Camp || c.Camp < 0)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    if (c.Taula == TAULA_CONDICIO_PROPIA)
    {
        if (static_cast<uint32_t>(c.Camp) >= bd->ncamps)
        {
            ErrorIntern(__LINE__, MODUL);
            return 1;
        }
        cc->camp = &bd->Camp[c.Camp];
        cc->link = MAX_TIPUS_NUMERADOR_CAMP_DBF;
        cc->pagina_codis = DonaPaginaCodisBDXP(bd);
        return 0;
    }
    if (c.Taula < 0 || static_cast<uint32_t>(c.Taula) >= bd->ncamps)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    const CAMP_BD_XP &link = bd->Camp[c.Taula];
    const TAULA_ASSOCIADA_REL1 &t = link.TaulaAssociadaREL1;
    if (link.visible != CAMP_DBF_LINK_REL1 || !t.Camp || static_cast<uint32_t>(c.Camp) >= t.ncamps)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    cc->camp = &t.Camp[c.Camp];
    cc->link = static_cast<uint32_t>(c.Taula);
    cc->pagina_codis = DonaPaginaCodisDriverDBF(t.JocCaracters);
    return 0;
}

// The stream of the associated table of a link, its own or the one of the field that opened it.
FILE *StreamAssociat(const BASE_DADES_XP *bd, uint32_t link)
{
    const TAULA_ASSOCIADA_REL1 &t = bd->Camp[link].TaulaAssociadaREL1;
    if (t.pf) return t.pf;
    uint32_t propietari = t.CampQueTeFitxerObert;
    return propietari < bd->ncamps ? bd->Camp[propietari].TaulaAssociadaREL1.pf : nullptr;
}

struct FITXERS_OBERTS
{
    BASE_DADES_XP *bd;
    bool propi = false;
    uint32_t link = MAX_TIPUS_NUMERADOR_CAMP_DBF;

    void Tanca()
    {
        // Closing a link's file resets the access mode; a file the caller keeps open must still
        // be read the way it was opened.
        const uint32_t mode_acces = bd->ModeAcces;
        if (link != MAX_TIPUS_NUMERADOR_CAMP_DBF) TancaFitxerBDXP(bd, link);
        if (!propi) bd->ModeAcces = mode_acces;
        if (propi) TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        propi = false;
        link = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    }
};

// Checks that the operator has a rule for the field's type and prepares the condition's value
// into the accumulator; codes 9 to 12 compare with a folded copy, left in *plegat for the caller
// to free. 0 done, 1 failed (shown).
int PreparaValor(CONDICIO_SELECCIO &c, char tipus, ACUMULADOR_SELECCIO *acc, char **plegat)
{
    *plegat = nullptr;
    const bool numeric = tipus == 'N';
    if (numeric ? !TeReglaNumerica(c.Operador) : !TeReglaText(c.Operador))
    {
        // An internal error of the caller's set: the selection fails, the program goes on.
        MostraErrorMissatge(msg_general::Error_intern_programa_avortara);
        return 1;
    }
    // The value, prepared by the field's type.
    if (!c.Valor && !(c.Valor = DuplicaCadenaMidaMinima("", 48))) return 1;
    if (tipus == 'N' || tipus == 'D')
    {
        if (c.Operador == INTERVAL)
        {
            if (!LlegeixInterval(c.Valor, &acc->Valor, &acc->ValorSuperior) && numeric)
            {
                MostraErrorMissatge(msg_general::Interval_incorrecte_s, c.Valor);
                return 1;
            }
        }
        else if (c.Operador == EQ_LLISTA || c.Operador == NO_EQ_LLISTA)
        {
            if (!LlegeixLlista(c.Valor, acc))
            {
                MostraErrorMissatge(msg_general::Interval_incorrecte_s, c.Valor);
                return 1;
            }
        }
        else if (EsCadenaEnBlanc(c.Valor))
        {
            acc->Valor = VALOR_SENSE_DADES_CONDICIO;
            c.Valor[0] = '\0';
        }
        else
            acc->Valor = strtod(c.Valor, nullptr);
    }
    else if (tipus == 'C')
        TreuBlancsDreta(c.Valor);
    acc->ValorText = c.Valor;
    if (!numeric && c.Operador >= CONTE && c.Operador <= NO_CONTE_APROX)
    {
        *plegat = strdup(c.Valor);
        if (*plegat)
        {
            if (TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text)
                TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text(*plegat);
            if (c.Operador == CONTE || c.Operador == NO_CONTE)
                PosaMajusculesANSI(*plegat);
            else
                TreuAccentsIMajuscules(*plegat);
            acc->ValorText = *plegat;
        }
    }
    return 0;
}

// Evaluates one condition over a DBF table into the accumulator. 0 done, 1 failed (shown).
int AvaluaCondicioDBF(BASE_DADES_XP *bd, CONDICIO_SELECCIO &c, ACUMULADOR_SELECCIO *acc)
{
    CAMP_CONDICIO cc{};
    if (LocalitzaCamp(bd, c, &cc)) return 1;
    const char tipus = cc.camp->TipusCamp;
    const bool numeric = tipus == 'N';
    char *plegat = nullptr;
    if (PreparaValor(c, tipus, acc, &plegat) != 0) return 1;

    FITXERS_OBERTS oberts{bd};
    const bool ja_obert = EsFitxerBDXPObert(bd);
    if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        free(plegat);
        return 1;
    }
    oberts.propi = !ja_obert;
    if (cc.link != MAX_TIPUS_NUMERADOR_CAMP_DBF)
    {
        if (ObreFitxerBDXP(bd, cc.link) != 0)
        {
            oberts.Tanca();
            free(plegat);
            return 1;
        }
        oberts.link = cc.link;
    }

    // Buffers sized from the fields' own widths.
    const uint32_t amplada = cc.camp->BytesPerCamp;
    char *cella = static_cast<char *>(malloc(static_cast<size_t>(amplada) + 1));
    char *clau = nullptr;
    const CAMP_BD_XP *camp_link = cc.link != MAX_TIPUS_NUMERADOR_CAMP_DBF ? &bd->Camp[cc.link] : nullptr;
    if (camp_link) clau = static_cast<char *>(malloc(static_cast<size_t>(camp_link->BytesPerCamp) + 1));
    if (!cella || (camp_link && !clau))
    {
        free(cella);
        free(clau);
        free(plegat);
        oberts.Tanca();
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    auto *registre = static_cast<uint8_t *>(malloc(bd->BytesPerRegistre ? bd->BytesPerRegistre : 1));
    if (!registre)
    {
        oberts.Tanca();
        free(cella);
        free(clau);
        free(plegat);
        MostraErrorMissatge(msg_general::No_mem_usar_32bits);
        return 1;
    }
    acc->Cella = cella;
    acc->BufferRegistre = registre;

    int resultat = 0;
    if (!PosicionaFitxerBDXP(bd, bd->OffsetPrimerRegistre))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, bd->NomFitxer);
        resultat = 1;
    }
    FILE *associat = camp_link ? StreamAssociat(bd, cc.link) : nullptr;
    const TAULA_ASSOCIADA_REL1 *t = camp_link ? &camp_link->TaulaAssociadaREL1 : nullptr;
    for (uint32_t r = 0; resultat == 0 && r < bd->nregistres; r++)
    {
        if (!LlegeixFitxerBDXP(bd, registre, bd->BytesPerRegistre))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, bd->NomFitxer);
            resultat = 1;
            break;
        }
        if (!camp_link)
        {
            if (static_cast<uint64_t>(cc.camp->BytesAcumulats) + amplada > bd->BytesPerRegistre)
            {
                ErrorIntern(__LINE__, MODUL);
                resultat = 1;
                break;
            }
            memcpy(cella, registre + cc.camp->BytesAcumulats, amplada);
        }
        else
        {
            if (static_cast<uint64_t>(camp_link->BytesAcumulats) + camp_link->BytesPerCamp >
                bd->BytesPerRegistre)
            {
                ErrorIntern(__LINE__, MODUL);
                resultat = 1;
                break;
            }
            memcpy(clau, registre + camp_link->BytesAcumulats, camp_link->BytesPerCamp);
            clau[camp_link->BytesPerCamp] = '\0';
            uint32_t ra = RegistreOnEsValorRelacional(bd, cc.link, clau);
            if (ra == REGISTRE_NO_TROBAT) continue;
            uint64_t posicio = static_cast<uint64_t>(t->OffsetPrimerRegistre) +
                               static_cast<uint64_t>(t->BytesPerRegistre) * ra + cc.camp->BytesAcumulats;
            if (!associat || !PosicionaStream(associat, posicio) ||
                fread(cella, 1, amplada, associat) != amplada)
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput,
                                    t->NomFitxer ? t->NomFitxer : bd->NomFitxer);
                resultat = 1;
                break;
            }
        }
        cella[amplada] = '\0';
        if (tipus == 'C')
        {
            TreuBlancsDreta(cella);
            if (TaulaConversioJocCaracters[CONV_JC_DBF_A_INTERN_PAGINA].text_pagina)
                TaulaConversioJocCaracters[CONV_JC_DBF_A_INTERN_PAGINA].text_pagina(cella, cc.pagina_codis);
        }
        else if (tipus == 'D' && EsCadenaEnBlanc(cella))
            cella[0] = '\0';
        if (ComparaIAfegeix(acc, c.Operador, numeric, r) != 0) resultat = 1;
    }

    oberts.Tanca();
    free(registre);
    free(cella);
    free(clau);
    free(plegat);
    acc->Cella = nullptr;
    acc->BufferRegistre = nullptr;
    acc->ValorText = nullptr;
    return resultat;
}

// The cells of the field that a path through an associated table reaches, each with the record of
// the handle's table that it belongs to, in record order.
struct CELLES_CAMP
{
    std::vector<uint32_t> registre;
    std::vector<std::string> text;
};

// A field of the handle's own table: every record has its cell, blank or not, as the DBF road
// reads it (trailing blanks removed, texts in the program's code page), compared where it lies in
// the rows loaded: a copy of each cell of a large table costs more than the comparisons.
int ComparaCellesCampPropi(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 &acces, uint8_t op, bool numeric,
                           ACUMULADOR_SELECCIO *acc)
{
    char **files = nullptr;
    uint32_t n = 0, amplada = 0;
    if (!CarregaValorsCampAccesBD4(taula, &acces, &files, &n, &amplada)) return 1;
    int resultat = 0;
    for (uint32_t r = 0; files && resultat == 0 && r < n; r++)
    {
        acc->Cella = files[r];
        if (ComparaIAfegeix(acc, op, numeric, r) != 0) resultat = 1;
    }
    acc->Cella = nullptr;
    AlliberaMatriu2D(files);
    return resultat;
}

// A field of an associated table: one cell for each row that the links of the record reach, a
// blank one included; a record whose links reach no row has no cell and is never selected.
int LlegeixCellesCampAssociat(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 &acces, CELLES_CAMP &celles)
{
    // The rows reached are those whose key the links found: the pairs of the same path ending on
    // the key field of the last table, which is never blank where a link found it.
    uint32_t camp = 0;
    const TAULA_BD *darrera = ResolAccesACampBD4(taula, &acces, &camp);
    if (!darrera)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    ACCES_A_CAMP_BD4 claus{};
    if (!CopiaAccesACampBD4(&claus, &acces)) return 1;
    claus.passos[claus.n_passos - 1].camp = DonaCampRelacionalBD(darrera);
    PARELLES_VALORS *arribats = DonaParellesValorsCamps(taula, &claus, 1, SENSE_DIFERENTS_ODBC, 0, 0, 0);
    AlliberaAccesACampBD4(&claus);
    if (!arribats) return 1;
    std::vector<uint32_t> amb_fila;
    for (uint32_t i = 0; i < arribats->n; i++)
        amb_fila.push_back(arribats->parella[i].registre);
    AlliberaParellesValors(&arribats);
    std::sort(amb_fila.begin(), amb_fila.end());

    PARELLES_VALORS *llista = DonaParellesValorsCamps(taula, &acces, 1, SENSE_DIFERENTS_ODBC, 0, 1, 0);
    if (!llista) return 1;
    for (uint32_t i = 0; i < llista->n; i++)
    {
        const PARELLA_VALORS &p = llista->parella[i];
        if (p.PrimerBuit || !std::binary_search(amb_fila.begin(), amb_fila.end(), p.registre)) continue;
        celles.registre.push_back(p.registre);
        celles.text.emplace_back(p.SegonBuit || !p.segon ? "" : p.segon);
    }
    AlliberaParellesValors(&llista);
    return 0;
}

// Evaluates one condition over the table behind a handle, through its resolved field path, into
// the accumulator. 0 done, 1 failed (shown).
int AvaluaCondicioTaulaBD(TAULA_BD *taula, CONDICIO_SELECCIO &c, ACUMULADOR_SELECCIO *acc)
{
    if (c.Acces.n_passos == 0 || !c.Acces.passos || !ResolAccesACampBD4(taula, &c.Acces, nullptr))
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    const char tipus = DonaTipusCampAccesBD4(taula, &c.Acces);
    char *plegat = nullptr;
    if (PreparaValor(c, tipus, acc, &plegat) != 0) return 1;

    CELLES_CAMP celles;
    int resultat = 0;
    try
    {
        resultat = c.Acces.n_passos == 1
                       ? ComparaCellesCampPropi(taula, c.Acces, c.Operador, tipus == 'N', acc)
                       : LlegeixCellesCampAssociat(taula, c.Acces, celles);
        std::vector<char> cella;
        for (size_t i = 0; resultat == 0 && i < celles.registre.size(); i++)
        {
            const std::string &t = celles.text[i];
            cella.assign(t.begin(), t.end());
            cella.push_back('\0');
            acc->Cella = cella.data();
            if (ComparaIAfegeix(acc, c.Operador, tipus == 'N', celles.registre[i]) != 0) resultat = 1;
        }
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        resultat = 1;
    }
    acc->Cella = nullptr;
    acc->ValorText = nullptr;
    free(plegat);
    return resultat;
}

// Each priority from 0 to n-1 must belong to exactly one link. 0 right, 1 wrong (shown).
int ComprovaPrioritats(const CONDICIONS_SELECCIO *condicions, uint16_t nexes)
{
    for (uint16_t p = 0; p < nexes; p++)
    {
        int vegades = 0;
        for (uint16_t j = 0; j < nexes; j++)
            if (condicions->Prioritat[j] == p) vegades++;
        if (vegades == 1) continue;
        MostraErrorFormat("%s\n%s",
                          FormataMissatge(vegades ? msg_general::Index_prioritat_u_repetit
                                                  : msg_general::Index_prioritat_u_no_assignat,
                                          static_cast<unsigned>(p + 1))
                              .c_str(),
                          DonaTextMissatge(msg_general::Index_prioritat_correlatius).c_str());
        return 1;
    }
    return 0;
}

// Joins the partial results through the links, lowest priority first. The runs of the
// conditions lie side by side in the list; a join sorts the two runs as one and marks what
// leaves it with REGISTRE_ELIMINAT_SELECCIO, which sorts to the end of the run.
void CombinaResultats(const CONDICIONS_SELECCIO *condicions, uint16_t nexes, ACUMULADOR_SELECCIO *acc,
                      std::vector<uint32_t> &inici, std::vector<uint32_t> &longitud)
{
    const uint16_t n = static_cast<uint16_t>(nexes + 1);
    std::vector<int32_t> grup(n);
    for (uint16_t i = 0; i < n; i++)
        grup[i] = 1000 + i; // apart from every number a link gives
    std::vector<uint16_t> ordre(nexes);
    for (uint16_t j = 0; j < nexes; j++)
        ordre[j] = j;
    std::sort(ordre.begin(), ordre.end(),
              [&](uint16_t a, uint16_t b) { return condicions->Prioritat[a] < condicions->Prioritat[b]; });
    uint32_t *llista = acc->Registre;
    for (uint16_t j : ordre)
    {
        const int32_t esquerre = grup[j], dret = grup[j + 1];
        const uint32_t s = inici[j], l = longitud[j] + longitud[j + 1];
        std::sort(llista + s, llista + s + l);
        const bool i_logic = condicions->Nexe[j] == NEXE_AND;
        uint32_t k = s;
        while (k < s + l)
        {
            if (llista[k] == REGISTRE_ELIMINAT_SELECCIO)
            {
                k++;
                continue;
            }
            uint32_t fi = k;
            while (fi + 1 < s + l && llista[fi + 1] == llista[k])
                fi++;
            if (i_logic)
            {
                // In both partial results: kept once; in one only: removed.
                if (fi == k)
                    llista[k] = REGISTRE_ELIMINAT_SELECCIO;
                else
                    for (uint32_t m = k + 1; m <= fi; m++)
                        llista[m] = REGISTRE_ELIMINAT_SELECCIO;
            }
            else
            {
                for (uint32_t m = k; m < fi; m++)
                    llista[m] = REGISTRE_ELIMINAT_SELECCIO;
            }
            k = fi + 1;
        }
        std::sort(llista + s, llista + s + l);
        const int32_t numero = i_logic ? -(condicions->Prioritat[j] + 1) : condicions->Prioritat[j] + 1;
        for (uint16_t i = 0; i < n; i++)
        {
            if (grup[i] != esquerre && grup[i] != dret) continue;
            grup[i] = numero;
            inici[i] = s;
            longitud[i] = l;
        }
    }
    uint32_t eliminats = 0;
    for (uint32_t k = 0; k < acc->NRegistres; k++)
        if (llista[k] == REGISTRE_ELIMINAT_SELECCIO) eliminats++;
    acc->NRegistres -= eliminats;
}

// The hit count stands for the selection only when no record can be counted twice.
bool EncertsSonSeleccio(const CONDICIONS_SELECCIO *condicions, uint16_t n, bool per_acces)
{
    if (n == 1) return true;
    const CONDICIO_SELECCIO &c0 = condicions->Condicio[0];
    for (uint16_t i = 0; i < n; i++)
    {
        const CONDICIO_SELECCIO &c = condicions->Condicio[i];
        if (i + 1 < n && condicions->Nexe[i] != NEXE_OR) return false;
        if (c.Operador != EQ) return false;
        if (per_acces ? !EsIgualAccesACampBD4(&c.Acces, &c0.Acces) : c.Taula != c0.Taula || c.Camp != c0.Camp)
            return false;
        for (uint16_t k = 0; k < i; k++)
        {
            const char *a = condicions->Condicio[k].Valor, *b = c.Valor;
            if (strcmp(a ? a : "", b ? b : "") == 0) return false;
        }
    }
    return true;
}
} // namespace

int SeleccionaRegistresCondicio(BASE_DADES_XP *bd, TAULA_BD *taula, CONDICIONS_SELECCIO *condicions,
                                uint32_t *n_encerts, uint32_t *n, uint32_t **registres)
{
    if (n) *n = 0;
    if (registres) *registres = nullptr;
    if (n_encerts) *n_encerts = 0;
    if ((bd == nullptr) == (taula == nullptr) || !n || !registres)
    {
        ErrorIntern(111L, MODUL);
        return 1;
    }
    const uint16_t nexes = DonaNNexesCondicions(condicions);
    const uint16_t ncondicions = DonaNCondicions(condicions, 0);
    if (ComprovaPrioritats(condicions, nexes)) return 1;
    if (ncondicions == 0)
    {
        if (n_encerts && condicions) condicions->TeSeleccio = 0;
        return 0;
    }
    ACUMULADOR_SELECCIO *acc = static_cast<ACUMULADOR_SELECCIO *>(calloc(1, sizeof(ACUMULADOR_SELECCIO)));
    if (!acc)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    acc->ICondicioDarrerAfegit = SENSE_CONDICIO;
    std::vector<uint32_t> inici(ncondicions), longitud(ncondicions);
    for (uint16_t i = 0; i < ncondicions; i++)
    {
        acc->ICondicio = i;
        inici[i] = acc->NRegistres;
        int r = taula ? AvaluaCondicioTaulaBD(taula, condicions->Condicio[i], acc)
                      : AvaluaCondicioDBF(bd, condicions->Condicio[i], acc);
        if (r != 0)
        {
            free(acc->Registre);
            free(acc);
            return 1;
        }
        longitud[i] = acc->NRegistres - inici[i];
    }
    if (acc->NRegistres > 0 && nexes > 0) CombinaResultats(condicions, nexes, acc, inici, longitud);

    *n = acc->NRegistres;
    if (acc->NRegistres)
        *registres = acc->Registre;
    else
        free(acc->Registre);
    if (n_encerts)
    {
        condicions->TeSeleccio = acc->NRegistres != 0;
        *n_encerts =
            EncertsSonSeleccio(condicions, ncondicions, taula != nullptr) ? acc->NEncerts : acc->NRegistres;
    }
    free(acc);
    return 0;
}
