// The handle road of the texts of a condition set: fields reached through field paths, columns
// qualified by the table that holds them, conditions on an associated table turned into the keys
// of its records that satisfy them, and the tables that a set touches.
#include "odbc/condition_texts.h"
#include "general/internal_error.h"
#include "odbc/condition_texts_internal.h"

#include "general/arrays.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/join_values.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_types.h"
#include "odbc/sql_names.h"
#include "odbc/table_handle.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace kxcondicions;

namespace
{
// The field path of a condition: its own when resolved, else one read from its name into
// `propi` (the caller frees it). Null when the name names no field (shown with `mostra`).
const ACCES_A_CAMP_BD4 *CamiCondicio(const TAULA_BD *taula, const CONDICIO_SELECCIO *c,
                                     ACCES_A_CAMP_BD4 *propi, bool mostra)
{
    *propi = ACCES_A_CAMP_BD4{};
    if (c->Acces.n_passos > 0 && c->Acces.passos) return &c->Acces;
    if (!c->NomCamp)
    {
        if (mostra) ErrorIntern(__LINE__, MODUL);
        return nullptr;
    }
    if (!Cadena_a_AccesACampBD4(taula, propi, c->NomCamp, ESTIL_ACCES_ALIES, mostra ? 1 : 0)) return nullptr;
    return propi;
}

// The data source of an ODBC handle with its table object and a connection, else null.
const BD_ODBC *FontODBCAmbConnexio(const TAULA_BD *taula)
{
    if (!taula || taula->tipus != TAULA_BD_ODBC || !taula->taula) return nullptr;
    const auto *bd = static_cast<const BD_ODBC *>(taula->taula);
    if (!bd->Connexio || bd->Num_Connec == 0 || !bd->ConsultaSQL || bd->NConsultesSQL == 0) return nullptr;
    const char *nom = DonaNomTaulaODBC(bd);
    return nom && *nom ? bd : nullptr;
}

// The column of the field `camp` of the table `lloc` in the ODBC form: table name, ".", field
// name, each delimited as the connection wants (a DBF table: its file name, between '"').
// False when the table cannot be named.
bool ColumnaSQLODBC(const TAULA_BD *lloc, uint32_t camp, std::string &col)
{
    if (lloc->tipus == TAULA_BD_DBF && lloc->taula)
    {
        const auto *bd = static_cast<const BASE_DADES_XP *>(lloc->taula);
        col = DelimitaIdentificadorSQL(NomTaulaDBF(bd), '"', '"') + "." +
              DelimitaIdentificadorSQL(DonaNomCampBD(lloc, camp, false), '"', '"');
        return true;
    }
    const BD_ODBC *bd = FontODBCAmbConnexio(lloc);
    if (!bd) return false;
    std::string taula = DelimitaNomSQL(DonaNomTaulaODBC(bd), &bd->Connexio[0]);
    col = taula + "." + DelimitaNomCampSQL(DonaNomCampBD(lloc, camp, false), &bd->Connexio[0]);
    return true;
}

std::string ColumnaSQLSDE(const std::string &nom, const char *text2)
{
    std::string col = DelimitaNomSQLSDE(nom);
    if (text2 && !EsCadenaEnBlanc(text2)) col = DelimitaNomSQLSDE(text2) + "." + col;
    return col;
}

// The keys (relational field) of the records of the associated table `associada` whose field
// reached by `resta` satisfies the operator and value; trimmed, trailing zeros of numbers
// removed, without blanks and repeats. False after a message.
bool ClausQueCompleixen(TAULA_BD *associada, const ACCES_A_CAMP_BD4 &resta, const char *valor,
                        uint8_t operador, bool numeric, std::vector<std::string> &claus)
{
    auto *u = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
    char *v = u ? strdup(valor) : nullptr;
    ACCES_A_CAMP_BD4 cami{};
    if (!v || !CopiaAccesACampBD4(&cami, &resta))
    {
        free(v);
        free(u);
        if (!v) MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    u->Estat = 0;
    u->Condicio[0].Taula = TAULA_CONDICIO_PER_NOM;
    u->Condicio[0].Camp = TAULA_CONDICIO_PER_NOM;
    u->Condicio[0].Acces = cami;
    u->Condicio[0].Valor = v;
    u->Condicio[0].Operador = operador;
    uint32_t n = 0, *registres = nullptr;
    int r = SeleccionaRegistresCondicio(nullptr, associada, u, nullptr, &n, &registres);
    AlliberaCondicions(u, 1);
    free(u);
    if (r != 0) return false;
    if (n == 0) return true;

    PAS_ACCES_A_CAMP_BD4 pas{DonaCampRelacionalBD(associada), ALIES_DARRER_PAS_BD4};
    ACCES_A_CAMP_BD4 a_clau{1, &pas};
    char **files = nullptr;
    uint32_t n_files = 0, amplada = 0;
    if (!CarregaValorsCampAccesBD4(associada, &a_clau, &files, &n_files, &amplada))
    {
        free(registres);
        return false;
    }
    bool fet = true;
    try
    {
        std::vector<char> b(static_cast<size_t>(amplada) + 64);
        for (uint32_t i = 0; i < n; i++)
        {
            if (registres[i] >= n_files) continue;
            std::string k = SenseBlancsExtrems(files[registres[i]]);
            if (k.size() + 1 > b.size()) b.resize(k.size() + 1);
            memcpy(b.data(), k.c_str(), k.size() + 1);
            if (numeric) TreuZerosFinalsNombre(b.data());
            k = b.data();
            // A blank key links no record.
            if (k.empty() || std::find(claus.begin(), claus.end(), k) != claus.end()) continue;
            claus.push_back(k);
        }
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        fet = false;
    }
    AlliberaMatriu2D(files);
    free(registres);
    return fet;
}

// A condition whose path crosses a field f of the handle's table into one of its associated
// tables: f compared with the keys of the associated records that satisfy it; no such record
// gives a predicate that is always false.
RESULTAT_PECA PecaViaRelacio(std::string &peca, TAULA_BD *taula, const CONDICIO_SELECCIO *c,
                             const ACCES_A_CAMP_BD4 &acces, const char *text2)
{
    if (!c->Valor || acces.n_passos < 2 || c->Operador > NO_EQ_SUBCADENA)
    {
        ErrorIntern(__LINE__, MODUL);
        return PECA_FALLADA;
    }
    const PAS_ACCES_A_CAMP_BD4 &p0 = acces.passos[0];
    TAULA_BD *associada = p0.i_alies < 0
                              ? nullptr
                              : DonaTaulaAssociadaCampBD(taula, p0.camp, static_cast<uint32_t>(p0.i_alies));
    if (!associada)
    {
        ErrorIntern(__LINE__, MODUL);
        return PECA_FALLADA;
    }
    const char tipus_f = DonaTipusCampBD(taula, 0, p0.camp);
    ACCES_A_CAMP_BD4 resta{static_cast<uint16_t>(acces.n_passos - 1), acces.passos + 1};
    std::vector<std::string> claus;
    if (!ClausQueCompleixen(associada, resta, c->Valor, c->Operador, tipus_f == 'N', claus))
        return PECA_FALLADA;
    const std::string col = ColumnaSQLSDE(DonaNomCampBD(taula, p0.camp, false), text2);
    return PecaSQLLlistaClaus(peca, col, tipus_f, claus, FORMA_SQL_SDE);
}
} // namespace

std::string kxcondicions::EtiquetaCampTaulaBD(TAULA_BD *taula, const CONDICIO_SELECCIO *c, char *tipus,
                                              bool *odbc)
{
    ACCES_A_CAMP_BD4 propi;
    const ACCES_A_CAMP_BD4 *acces = CamiCondicio(taula, c, &propi, false);
    if (!acces)
    {
        *tipus = 'N';
        *odbc = false;
        return c->NomCamp ? c->NomCamp : "";
    }
    *tipus = DonaTipusCampAccesBD4(taula, acces);
    *odbc = EsCampAccesBD4ODBC(taula, acces) != 0;
    std::string etiqueta = DonaDescripcioCampAccesBD4(taula, acces, 0);
    AlliberaAccesACampBD4(&propi);
    return etiqueta;
}

RESULTAT_PECA kxcondicions::PecaSQLTaulaBD(std::string &peca, TAULA_BD *taula, const CONDICIO_SELECCIO *c,
                                           FORMA_TEXT forma, const char *text1, const char *text2)
{
    if (!c->Valor || c->Operador > NO_EQ_SUBCADENA)
    {
        ErrorIntern(__LINE__, MODUL);
        return PECA_FALLADA;
    }
    ACCES_A_CAMP_BD4 propi;
    const ACCES_A_CAMP_BD4 *acces = CamiCondicio(taula, c, &propi, true);
    if (!acces) return PECA_FALLADA;
    RESULTAT_PECA r = PECA_FETA;
    uint32_t camp = 0;
    const TAULA_BD *lloc = ResolAccesACampBD4(taula, acces, &camp);
    std::string valor = c->Valor;
    if (!lloc)
    {
        ErrorIntern(__LINE__, MODUL);
        r = PECA_FALLADA;
    }
    else if (forma == FORMA_SQL_SDE && acces->n_passos >= 2)
        r = PecaViaRelacio(peca, taula, c, *acces, text2);
    else if (forma == FORMA_SQL_SDE)
    {
        std::string nom = text1 && !EsCadenaEnBlanc(text1) ? text1 : DonaNomCampAccesBD4(taula, acces, false);
        r = PecaSQLOperador(peca, ColumnaSQLSDE(nom, text2), DonaTipusCampAccesBD4(taula, acces),
                            SenseBlancsDreta(valor), c->Operador, forma);
    }
    else
    {
        std::string col;
        if (!ColumnaSQLODBC(lloc, camp, col))
        {
            MostraError("Cannot get table name.");
            r = PECA_SENSE_TAULA;
        }
        else
            r = PecaSQLOperador(peca, col, DonaTipusCampBD(lloc, 0, camp), valor, c->Operador, forma);
    }
    AlliberaAccesACampBD4(&propi);
    return r;
}

int ConstrueixCondicioSQLViaRelacio(char **text, uint32_t *capacitat, TAULA_BD *taula,
                                    const CONDICIO_SELECCIO *condicio)
{
    if (!text || !capacitat || !taula || !condicio)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    try
    {
        ACCES_A_CAMP_BD4 propi;
        const ACCES_A_CAMP_BD4 *acces = CamiCondicio(taula, condicio, &propi, true);
        if (!acces) return 1;
        std::string peca;
        RESULTAT_PECA r = PecaViaRelacio(peca, taula, condicio, *acces, nullptr);
        AlliberaAccesACampBD4(&propi);
        if (r != PECA_FETA) return 1;
        return GuardaText(text, capacitat, peca) ? 0 : 1;
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
}

int DonaNomsTaulesCondicions(const CONDICIONS_SELECCIO *condicions, const TAULA_BD *taula, uint32_t maxim,
                             uint32_t *n, char **noms, uint8_t delimita)
{
    if (!condicions || !taula || !n || !noms) return 1;
    *n = 0;
    const uint16_t ncondicions = DonaNCondicions(condicions, 0);
    for (uint16_t i = 0; i < ncondicions; i++)
    {
        ACCES_A_CAMP_BD4 propi;
        const ACCES_A_CAMP_BD4 *acces = CamiCondicio(taula, &condicions->Condicio[i], &propi, false);
        if (!acces) continue;
        const BD_ODBC *bd = FontODBCAmbConnexio(ResolAccesACampBD4(taula, acces, nullptr));
        AlliberaAccesACampBD4(&propi);
        if (!bd) continue;
        std::string nom = DonaNomTaulaODBC(bd);
        if (delimita) nom = DelimitaNomSQL(nom.c_str(), &bd->Connexio[0]);
        if (*n >= maxim || !noms[*n]) continue;
        bool ja_hi_es = false;
        for (uint32_t k = 0; k < *n && !ja_hi_es; k++)
            ja_hi_es = KxIgualsSenseCas1252(noms[k], nom.c_str());
        if (ja_hi_es) continue;
        CopiaCadenaLimitada(noms[*n], nom.c_str(), MIDA_NOM_TAULA_CONDICIONS);
        (*n)++;
    }
    return 0;
}
