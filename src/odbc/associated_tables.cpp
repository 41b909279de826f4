/*
 * Keeps the tree of tables joined to the fields of other tables: hangs a table from a field or
 * band, takes it out, gives it aliases and searches the tree. A DBF field, an ODBC field and a
 * band are first wrapped in a PORTADOR, whose pointers lead into the holder itself, so the rest
 * treats the three alike. PerCadaPortador visits the holders of one table, and the searches call
 * themselves on the tables hung there. Aliases are made before the table is added, since adding
 * copies the TAULA_BD. Adding and removing can move an array, which ends the use of earlier
 * pointers to its elements.
 */
#include "odbc/associated_tables.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_rel1.h"
#include "general/file_operations.h"
#include "general/growable_array.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/band_set_operations.h"
#include "odbc/odbc_types.h"
#include "odbc/table_handle.h"
#include "odbc/table_handle_internal.h"
#include "win32/codepages.h"
#include "win32/gcc_diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Longest base of an alias built from a holder and a table, and longest given alias.
const size_t kMidaBaseAlies = 79;
// Both limits cut the base before any "_2" style suffix is added, so a finished alias can be a few
// characters longer than the limit.
const size_t kMidaAliesDonat = 511;

// A holder of associated tables: its count, array and visible code, whatever its kind.
struct PORTADOR
{
    uint8_t tipus = 0; // PORTADOR_*; 0 none
    // The CAMP_BD_XP, CAMP_ODBC or BANDA_RASTER itself, according to tipus; the casts elsewhere
    // rely on the two being set together.
    void *descriptor = nullptr;
    // Points at the holder's own counter, so writing through it changes the holder, even from a
    // copy of this struct.
    uint32_t *n = nullptr;
    TAULA_BD **llista = nullptr;
    uint8_t *visible = nullptr;
    // Filled only for a band; for the two kinds of field it stays zeroed.
    VISTA_CAMP_BANDA banda{}; // a band's names and descriptions
};

// A DBF or ODBC field, which hold their tables alike.
template <class CAMP> PORTADOR PortadorCamp(uint8_t tipus, CAMP *c)
{
    PORTADOR p;
    p.tipus = tipus;
    p.descriptor = c;
    p.n = &c->NTaulesAssociades;
    p.llista = &c->TaulaAssociada;
    p.visible = &c->visible;
    return p;
}

// The first non-null argument decides the kind, in the order DBF, ODBC, band. The const is cast
// away because searches and changes share this struct; callers that took a const holder must only
// read through it.
PORTADOR Portador(const CAMP_BD_XP *dbf, const CAMP_ODBC *odbc, const BANDA_RASTER *banda)
{
    if (dbf) return PortadorCamp(PORTADOR_CAMP_DBF, const_cast<CAMP_BD_XP *>(dbf));
    if (odbc) return PortadorCamp(PORTADOR_CAMP_ODBC, const_cast<CAMP_ODBC *>(odbc));
    PORTADOR p;
    if (banda)
    {
        auto *b = const_cast<BANDA_RASTER *>(banda);
        // A band that gives no view of its fields comes back with tipus 0, just like no holder, so
        // callers need a single test for both.
        if (!DonaOperacionsConjuntBandes().VistaCamp(b, &p.banda)) return p;
        p.tipus = PORTADOR_BANDA;
        p.descriptor = b;
        p.n = p.banda.NJoinTaules;
        p.llista = p.banda.JoinTaules;
        p.visible = p.banda.visible;
    }
    return p;
}

// tipus is tested first because n and llista are null in an empty PORTADOR. A count left beside a
// null array is not believed: a count of 3 without an array gives 0.
uint32_t NTaules(const PORTADOR &p)
{
    return p.tipus && *p.llista ? *p.n : 0;
}

// Calls `f` on every holder of the handle (DBF fields, bands, the fields of every query result
// and, with `cataleg`, of the catalog tables of the first connection); true from `f` stops.
// True when stopped.
template <typename F> bool PerCadaPortador(const TAULA_BD *taula, bool cataleg, F f)
{
    // Only the holders of this very table are visited; going down to the tables they hold is left
    // to `f`, which calls the search again. Any other kind of table has no holders and gives
    // false.
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
    {
        const auto *bd = static_cast<const BASE_DADES_XP *>(taula->taula);
        for (uint32_t i = 0; bd->Camp && i < bd->ncamps; i++)
            if (f(Portador(&bd->Camp[i], nullptr, nullptr))) return true;
        return false;
    }
    case TAULA_BD_BANDES:
    {
        const OPERACIONS_CONJUNT_BANDES &op = DonaOperacionsConjuntBandes();
        const auto *c = static_cast<const CONJUNT_BANDES *>(taula->taula);
        uint32_t n = op.NBandes(c);
        for (uint32_t i = 0; i < n; i++)
            if (BANDA_RASTER *b = op.Banda(c, i))
                if (f(Portador(nullptr, nullptr, b))) return true;
        return false;
    }
    case TAULA_BD_ODBC:
    {
        const auto *bd = static_cast<const BD_ODBC *>(taula->taula);
        for (uint32_t q = 0; bd->ConsultaSQL && q < bd->NConsultesSQL; q++)
        {
            const TAULA_ODBC *t = bd->ConsultaSQL[q].taula_odbc;
            for (uint32_t i = 0; t && t->Camp && i < t->ncamps; i++)
                if (f(Portador(nullptr, &t->Camp[i], nullptr))) return true;
        }
        if (cataleg && bd->Connexio && bd->Num_Connec > 0)
        {
            const CONNEXIO_ODBC &con = bd->Connexio[0];
            for (uint16_t j = 0; con.TaulaCataleg && j < con.NTaulesCataleg; j++)
            {
                const TAULA_ODBC &t = con.TaulaCataleg[j];
                for (uint32_t i = 0; t.Camp && i < t.ncamps; i++)
                    if (f(Portador(nullptr, &t.Camp[i], nullptr))) return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

// The name a holder gives to the aliases of its tables.
std::string NomPortador(const PORTADOR &p)
{
    switch (p.tipus)
    {
    case PORTADOR_CAMP_DBF:
        return static_cast<const CAMP_BD_XP *>(p.descriptor)->NomCamp;
    case PORTADOR_CAMP_ODBC:
    {
        const char *nom = static_cast<const CAMP_ODBC *>(p.descriptor)->nom;
        return nom ? nom : "";
    }
    case PORTADOR_BANDA:
    {
        const VISTA_CAMP_BANDA &b = p.banda;
        if (b.NomCamp && b.NomCamp[0]) return b.NomCamp;
        // A band without a field name is called after its file, with neither directory nor
        // extension.
        return b.NomFitxer ? DonaCamiSenseExtensio(DonaNomFitxerDeCami(b.NomFitxer)) : "";
    }
    default:
        return "";
    }
}

// The description of language i of a holder ("" when it has none).
std::string DescripcioPortador(const PORTADOR &p, int i)
{
    switch (p.tipus)
    {
    case PORTADOR_CAMP_DBF:
        return static_cast<const CAMP_BD_XP *>(p.descriptor)->descripcio[i];
    case PORTADOR_CAMP_ODBC:
    {
        const char *d = static_cast<const CAMP_ODBC *>(p.descriptor)->descripcio.text[i];
        return d ? d : "";
    }
    case PORTADOR_BANDA:
        return p.banda.descriptor[i];
    default:
        return "";
    }
}

// The key field of a new associated table takes the descriptions of its holder.
void CopiaDescripcionsClau(TAULA_BD *taula, uint32_t clau, const PORTADOR &p)
{
    if (taula->tipus == TAULA_BD_DBF)
    {
        auto *bd = static_cast<BASE_DADES_XP *>(taula->taula);
        // A key outside the fields of the table is passed over silently: the descriptions are an
        // extra and the table is still added.
        if (!bd || !bd->Camp || clau >= bd->ncamps) return;
        for (int i = 0; i < N_IDIOMES_DESCRIPCIO_CAMP_DBF; i++)
            CopiaCadenaLimitada(bd->Camp[clau].descripcio[i], DescripcioPortador(p, i).c_str(),
                                MIDA_DESCRIPCIO_CAMP_DBF);
    }
    else if (taula->tipus == TAULA_BD_ODBC)
    {
        // Only the table of the first query receives descriptions, the same one whose
        // CampRelacional is set on adding.
        TAULA_ODBC *t = TaulaConsultaBD(taula, 0);
        if (!t || !t->Camp || clau >= t->ncamps) return;
        for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
        {
            // A failed copy leaves the description empty: nothing is lost that the table had.
            char *copia = strdup(DescripcioPortador(p, i).c_str());
            free(t->Camp[clau].descripcio.text[i]);
            t->Camp[clau].descripcio.text[i] = copia;
        }
    }
}

// Every character that is not an ASCII letter or digit becomes '_', after the upper case.
std::string NormalitzaAlies(const std::string &text)
{
    std::string r = text;
    for (char &c : r)
    {
        // The text keeps its length, one character for each byte: "codi-riu 1" becomes
        // "CODI_RIU_1". An accented letter is outside the ASCII ranges tested below and becomes
        // '_' even in upper case.
        c = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(c)));
        bool alfanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alfanumeric) c = '_';
    }
    return r;
}

// The base itself when free, else the base followed by "_2", "_3"...; false after 486.
template <typename F> bool AliesLliure(const std::string &base, F ocupat, std::string &resultat)
{
    resultat = base;
    // With "CODI_RIUS" and "CODI_RIUS_2" taken, i = 2 builds the second name, i = 3 builds
    // "CODI_RIUS_3", and that one is found free. The suffix equal to the maximum is still tried;
    // the message comes only when it is taken too.
    for (uint32_t i = 2; ocupat(resultat.c_str()); i++)
    {
        if (i > MAX_SUFIX_ALIES_TAULA_BD)
        {
            InformaTipusTaulaBDNoServit(__LINE__);
            return false;
        }
        resultat = base + "_" + std::to_string(i);
    }
    return true;
}

// The old text must be null or come from malloc, since it is freed here. The new one comes as a
// std::string, which cannot share memory with the text being freed.
void SubstitueixText(char **text, const std::string &nou)
{
    free(*text);
    *text = strdup(nou.c_str());
}

// Relation types by which a table hangs univocally (N-1 or 1-1).
bool EsRelacioUnivoca(uint8_t tipus)
{
    return tipus == RELACIO_N_1_DICC || tipus == RELACIO_1_1 || tipus == RELACIO_1_1_DICC ||
           tipus == RELACIO_N_1;
}

// One relation of another type at any depth makes the whole tree not univocal, and the walk stops
// there. A table with nothing hung from it is univocal. Catalog tables are not looked at.
bool ArbreUnivoc(const TAULA_BD *taula)
{
    bool univoc = true;
    PerCadaPortador(taula, false,
                    [&](const PORTADOR &p)
                    {
                        for (uint32_t k = 0; k < NTaules(p); k++)
                        {
                            const TAULA_BD &a = (*p.llista)[k];
                            if (!EsRelacioUnivoca(a.TipusRelacio) || !ArbreUnivoc(&a))
                            {
                                univoc = false;
                                return true;
                            }
                        }
                        return false;
                    });
    return univoc;
}
} // namespace

int AfegeixTaulaAssociadaCamp(TAULA_BD *nova, uint32_t clau, CAMP_BD_XP *camp_dbf, CAMP_ODBC *camp_odbc,
                              BANDA_RASTER *banda)
{
    // Without a usable holder or a table, 1 is returned before anything is changed.
    PORTADOR p = Portador(camp_dbf, camp_odbc, banda);
    if (!p.tipus || !nova) return 1;
    // Tables already held stay, whatever the visible code said of them.
    uint32_t n = NTaules(p);
    TAULA_BD *llista = n ? *p.llista : nullptr;
    // The capacity is taken to be the count, as no spare room is remembered between calls: a
    // holder with 3 tables asks for room for 4. The array may move, so its address is stored back
    // in the holder at once.
    uint32_t capacitat = n;
    if (!AmpliaVector(llista, capacitat, static_cast<size_t>(n) + 1, 1)) return 1;
    *p.llista = llista;
    *p.n = n;
    *p.visible = 3;
    // The element is a plain copy of `nova`, sharing its object and alias pointers: from here on
    // they belong to the tree and must not be released through `nova` as well. The count is raised
    // only once the element is filled.
    TAULA_BD *element = &llista[n];
    *element = *nova;
    if (element->tipus == TAULA_BD_DBF && element->taula)
        static_cast<BASE_DADES_XP *>(element->taula)->CampRelacional = clau;
    else if (TAULA_ODBC *t = TaulaConsultaBD(element, 0))
        t->CampRelacional = clau;
    // A table with NomRel keeps the descriptions it came with.
    if (!element->NomRel) CopiaDescripcionsClau(element, clau, p);
    *p.n = n + 1;
    return 0;
}

int CreaAliesTaulaAssociada(const TAULA_BD *arrel, TAULA_BD *nova, const CAMP_BD_XP *camp_dbf,
                            const CAMP_ODBC *camp_odbc, const BANDA_RASTER *banda, const char *alies)
{
    PORTADOR p = Portador(camp_dbf, camp_odbc, banda);
    if (!arrel || !nova || !p.tipus) return 1;
    std::string base;
    if (alies)
        base = std::string(alies).substr(0, kMidaAliesDonat);
    else
    {
        // The number is that of the tables already held, so this must run before the table is
        // added. For holder CODI and table "rius" the first base is "CODI_rius"; with 2 tables
        // held it is "CODI_2_rius".
        uint32_t n = NTaules(p);
        KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
        base = NomPortador(p) + (n == 0 ? std::string("_") : "_" + std::to_string(n) + "_") +
               DonaNomOrigenTaulaBD(nova);
        KX_FI_SENSE_AVIS_RESTRICT
        base = base.substr(0, kMidaBaseAlies);
    }
    // Given aliases are normalized too, and before the searches: these compare with strcmp, so a
    // base in lower case would miss its equal in upper case.
    base = NormalitzaAlies(base);

    // Both aliases start from the same base but get their suffixes separately, so they can differ:
    // a base free in this holder and used elsewhere in the tree stays as it is in alies_join and
    // takes "_2" in alies.
    std::string join, arbre;
    if (!AliesLliure(
            base,
            [&](const char *s) { return ExisteixAliesEntreGermans(camp_dbf, camp_odbc, banda, s) != 0; },
            join))
        return 1;
    SubstitueixText(&nova->alies_join, join);
    if (!AliesLliure(
            base, [&](const char *s) { return ExisteixAliesTaulaBD(arrel, s) != 0; }, arbre))
        return 1;
    SubstitueixText(&nova->alies, arbre);
    return 0;
}

int TreuTaulaAssociada(TAULA_BD *arrel, TAULA_BD *element)
{
    // The root hangs from no holder and cannot be taken out here; its own code, 2, tells this from
    // a failure.
    if (element == arrel) return 2;
    if (!element) return 1;
    uint8_t tipus_portador = 0;
    // The holder is looked for by the object of the table, not by the address of the element, so
    // an element without an object is not found and ends in 1. Neither is a table hung from a
    // catalog field, since that search leaves the catalog out.
    void *descriptor = CercaCampAmbTaulaAssociada(arrel, element->taula, &tipus_portador);
    PORTADOR p =
        Portador(tipus_portador == PORTADOR_CAMP_DBF ? static_cast<CAMP_BD_XP *>(descriptor) : nullptr,
                 tipus_portador == PORTADOR_CAMP_ODBC ? static_cast<CAMP_ODBC *>(descriptor) : nullptr,
                 tipus_portador == PORTADOR_BANDA ? static_cast<BANDA_RASTER *>(descriptor) : nullptr);
    uint32_t n = NTaules(p);
    if (!descriptor || n == 0)
    {
        InformaTipusTaulaBDNoServit(__LINE__);
        return 1;
    }
    TAULA_BD *llista = *p.llista;
    uint32_t posicio = 0;
    // A single table was already identified by its object, so `element` may then be a copy. Among
    // several, it must be the very address inside the array: a copy is refused with the message.
    if (n > 1)
    {
        while (posicio < n && &llista[posicio] != element)
            posicio++;
        if (posicio == n)
        {
            InformaTipusTaulaBDNoServit(__LINE__);
            return 1;
        }
    }
    TAULA_BD *treta = &llista[posicio];
    // The index kept for the relation is released first, because the call needs the table's
    // object, which the next step releases.
    if (p.tipus == PORTADOR_CAMP_DBF && treta->tipus == TAULA_BD_DBF && treta->taula)
        AlliberaIndexRelacionalTaula(static_cast<CAMP_BD_XP *>(p.descriptor),
                                     static_cast<BASE_DADES_XP *>(treta->taula));
    AlliberaTaulaBD(treta);
    if (n > 1)
    {
        // With 4 tables and posicio 1, the 2 that follow move down one place. Pointers to those
        // elements now name another table, and realloc may move the whole block.
        memmove(&llista[posicio], &llista[posicio + 1], (n - posicio - 1) * sizeof(TAULA_BD));
        *p.n = n - 1;
        // A smaller block that cannot be had leaves the larger one in place.
        if (auto *menor = static_cast<TAULA_BD *>(realloc(llista, (n - 1) * sizeof(TAULA_BD))))
            *p.llista = menor;
    }
    else
    {
        // With the last table gone the holder returns to a null array, a count of 0 and visible
        // code 1, where adding had set 3.
        free(llista);
        *p.llista = nullptr;
        *p.n = 0;
        *p.visible = 1;
    }
    return 0;
}

int ExisteixAliesTaulaBD(const TAULA_BD *taula, const char *alies)
{
    // A missing alias, table or object answers "taken", so that no alias is accepted on such
    // ground. A root without object thus makes CreaAliesTaulaAssociada run through the suffixes
    // and fail.
    if (!alies || !taula || !taula->taula) return 1;
    if (taula->alies && strcmp(taula->alies, alies) == 0) return 1;
    // The alias of a table with NomRel counts, but the tables below it are not searched.
    if (taula->NomRel) return 0;
    uint8_t tipus = taula->tipus;
    if (tipus != TAULA_BD_DBF && tipus != TAULA_BD_BANDES && tipus != TAULA_BD_ODBC)
    {
        InformaTipusTaulaBDNoServit(__LINE__);
        return 1;
    }
    bool trobat = PerCadaPortador(taula, false,
                                  [&](const PORTADOR &p)
                                  {
                                      for (uint32_t k = 0; k < NTaules(p); k++)
                                      {
                                          const TAULA_BD &a = (*p.llista)[k];
                                          // A table without object names nothing below it, but its own alias
                                          // counts.
                                          if (a.taula ? ExisteixAliesTaulaBD(&a, alies)
                                                      : (a.alies && strcmp(a.alies, alies) == 0))
                                              return true;
                                      }
                                      return false;
                                  });
    return trobat ? 1 : 0;
}

int ExisteixAliesEntreGermans(const CAMP_BD_XP *camp_dbf, const CAMP_ODBC *camp_odbc,
                              const BANDA_RASTER *banda, const char *alies)
{
    PORTADOR p = Portador(camp_dbf, camp_odbc, banda);
    // No holder means no siblings, hence 0, and this is tested before the null alias, which counts
    // as taken.
    if (!p.tipus) return 0;
    if (!alies) return 1;
    for (uint32_t k = 0; k < NTaules(p); k++)
    {
        const char *a = (*p.llista)[k].alies;
        if (a && strcmp(a, alies) == 0) return 1;
    }
    return 0;
}

int EsArbreDeRelacionsUnivoques(const TAULA_BD *taula)
{
    // An empty tree has no relation that could break the rule, so it counts as univocal; an
    // unknown kind gives 0 after the message.
    if (!taula || taula->tipus == TAULA_BD_BUIDA || !taula->taula) return 1;
    if (taula->tipus != TAULA_BD_DBF && taula->tipus != TAULA_BD_BANDES && taula->tipus != TAULA_BD_ODBC)
    {
        InformaTipusTaulaBDNoServit(__LINE__);
        return 0;
    }
    return ArbreUnivoc(taula) ? 1 : 0;
}

TAULA_BD *CercaTaulaBDPerNom(const TAULA_BD *taula, const char *nom)
{
    // The table itself is compared before those below it, and the first match in the order of the
    // holders wins. The result points at the root or into a holder's array, so it lasts only until
    // that array is changed.
    uint8_t tipus = TipusTaulaBD(taula);
    if (!nom || tipus == TAULA_BD_BUIDA) return nullptr;
    // A band set is not compared by name, but the tables hung from its bands are still searched.
    if ((tipus == TAULA_BD_DBF || tipus == TAULA_BD_ODBC) &&
        EsMateixFitxer(DonaNomTaulaBD(taula), nom, false, nullptr) == 1)
        return const_cast<TAULA_BD *>(taula);
    TAULA_BD *trobada = nullptr;
    PerCadaPortador(taula, true,
                    [&](const PORTADOR &p)
                    {
                        for (uint32_t k = 0; k < NTaules(p) && !trobada; k++)
                            trobada = CercaTaulaBDPerNom(&(*p.llista)[k], nom);
                        return trobada != nullptr;
                    });
    return trobada;
}

void *CercaTaulaDeCamp(const TAULA_BD *taula, const void *descriptor)
{
    // The descriptor is compared by address, so a copy of a field is not found. The result is the
    // object of the table and not its TAULA_BD: for a field of a query or of the catalog, that is
    // the whole BD_ODBC.
    if (!descriptor || TipusTaulaBD(taula) == TAULA_BD_BUIDA) return nullptr;
    void *trobada = nullptr;
    PerCadaPortador(taula, true,
                    [&](const PORTADOR &p)
                    {
                        if (p.descriptor == descriptor)
                        {
                            trobada = taula->taula;
                            return true;
                        }
                        for (uint32_t k = 0; k < NTaules(p) && !trobada; k++)
                            trobada = CercaTaulaDeCamp(&(*p.llista)[k], descriptor);
                        return trobada != nullptr;
                    });
    return trobada;
}

void *CercaCampAmbTaulaAssociada(const TAULA_BD *taula, const void *objecte, uint8_t *tipus_portador)
{
    // Cleared before the early return, so the caller reads 0 whenever null is returned.
    if (tipus_portador) *tipus_portador = 0;
    if (!objecte || TipusTaulaBD(taula) == TAULA_BD_BUIDA) return nullptr;
    void *trobat = nullptr;
    uint8_t tipus = 0;
    PerCadaPortador(taula, false,
                    [&](const PORTADOR &p)
                    {
                        for (uint32_t k = 0; k < NTaules(p); k++)
                        {
                            const TAULA_BD &a = (*p.llista)[k];
                            // The direct holder is returned, not an ancestor: for a table hung
                            // from field B of a table that hangs from field A, the result is B.
                            if (a.taula == objecte)
                            {
                                trobat = p.descriptor;
                                tipus = p.tipus;
                                return true;
                            }
                            // Each inner call first sets tipus to 0, so a branch searched in vain
                            // leaves nothing behind, and on success tipus is the kind of the
                            // holder found deeper down.
                            if ((trobat = CercaCampAmbTaulaAssociada(&a, objecte, &tipus)) != nullptr)
                                return true;
                        }
                        return false;
                    });
    if (tipus_portador) *tipus_portador = tipus;
    return trobat;
}
