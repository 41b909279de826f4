/*
 * Turns the link settings of a layer into a connected descriptor: the table and its owner, the key
 * and geometry columns, the dimensions, the geometry type, the bounds and the reference system.
 * The lookups send their SQL through ConsultaSDO, which discards the previous query, so an answer
 * has to be read before the next lookup starts. ConnectaCapaSDO fixes the order, since later
 * statements are built from names found by earlier ones and the bounds are parsed with the
 * separators read from the session. The functions that return an int give 0 when done and 1 on
 * failure; the geometry type later decides the file extension of the layer.
 */
#include "sdo/sdo_layer_link.h"

#include "dbf/dbf_descriptors.h"
#include "general/charsets.h"
#include "general/ini.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_queries.h"
#include "odbc/odbc_table_sections.h"
#include "odbc/sql_statements.h"
#include "refsys/refsys_tables.h"
#include "sdo/sdo_columns.h"
#include "sdo/sdo_queries.h"
#include "sdo/sdo_slots.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
const char SECCIO_TAULA[] = "TAULA_PRINCIPAL";
const char MODUL_SDO[] = "SDOTop";

// The queries here run on the first connection of the source. Null stands for no layer, no source
// or no open connection, so callers need just one test.
CONNEXIO_ODBC *Connexio(CAPA_SDO *capa)
{
    BD_ODBC *bd = capa ? capa->FontODBC : nullptr;
    return bd && bd->Connexio && bd->Num_Connec > 0 ? &bd->Connexio[0] : nullptr;
}

// Precondition shared by the lookups: an open source and a table name that is not empty, as both
// go into their statements.
bool TeFontITaula(const CAPA_SDO *capa)
{
    return capa && capa->FontODBC && capa->FontODBC->Num_Connec > 0 && capa->Taula && capa->Taula[0];
}

std::string SenseBlancs(std::string s)
{
    // A text of nothing but blanks has no first character to keep and gives an empty string.
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string Majuscules(const std::string &s)
{
    // The conversion works in place on a terminated text, so it gets a writable copy and the
    // argument stays as it was.
    std::vector<char> b(s.begin(), s.end());
    b.push_back('\0');
    PosaMajusculesANSI(b.data());
    return b.data();
}

// A whole unsigned decimal number; false for anything else.
bool LlegeixEnter(const std::string &text, unsigned long *valor)
{
    std::string t = SenseBlancs(text);
    // Requiring a leading digit shuts out signs: strtoul would accept "-1" and wrap it to a huge
    // value.
    if (t.empty() || !isdigit(static_cast<unsigned char>(t[0]))) return false;
    errno = 0;
    char *fi = nullptr;
    *valor = strtoul(t.c_str(), &fi, 10);
    // errno, cleared before the call, reports overflow; the end pointer rejects trailing text such
    // as "12a".
    return errno == 0 && fi && *fi == '\0';
}

// A number text of this server with its separators normalised; false when it is not a finite
// number.
bool LlegeixDoubleServidor(CAPA_SDO *capa, const std::string &text, double *valor)
{
    // Trimming and separator changes are done in place, so they work on a copy.
    std::vector<char> b(text.begin(), text.end());
    b.push_back('\0');
    TreuBlancsExtrems(b.data());
    if (!b[0]) return false;
    const CONNEXIO_ODBC *con = Connexio(capa);
    NormalitzaSeparadorsNombre(b.data(), con ? con->SeparadorDecimal : nullptr,
                               con ? con->SeparadorMilers : nullptr);
    errno = 0;
    char *fi = nullptr;
    *valor = strtod(b.data(), &fi);
    // strtod also accepts words such as "inf" and "nan"; the last test keeps them out of the
    // bounds.
    return errno == 0 && fi && *fi == '\0' && fi != b.data() && std::isfinite(*valor);
}

// Replaces an owned text. The old one is freed first, so after a failure `*desti` is null and not
// dangling; `text` must not live in the buffer being replaced, which a std::string argument
// already ensures.
bool Duplica(char **desti, const std::string &text)
{
    free(*desti);
    *desti = strdup(text.c_str());
    if (*desti) return true;
    MostraSenseMemoria();
    return false;
}

// "SELECT ... WHERE <table and owner conditions>": the user's own form, or the form for every
// owner ("AND <owner column>=<owner>" with an owner).
std::string AmbPropietari(CAPA_SDO *capa, const std::string &text, const char *columna)
{
    // Without an owner the condition is left out. With one it is joined by AND, so `text` must
    // already contain a WHERE.
    if (!capa->Propietari) return text;
    return text + " AND " + columna + "=" + LiteralPropietariSDO(capa);
}

// Fails the connection: the message when asked, then the descriptor closed.
int FallaConnexio(CAPA_SDO *capa, uint8_t missatges, uint16_t missatge)
{
    if (missatges) MostraErrorMissatge(missatge);
    TancaCapaSDO(capa);
    return 1;
}

bool EsCaracterNom(char c)
{
    // Bytes from 0x80 up count as part of a name, so a FROM next to an accented letter is not
    // taken for the keyword. The cast matters because isalnum is undefined for negative values.
    return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool EsBlancSQL(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// `columna` of the layer's row of USER_SDO_GEOM_METADATA or, when it has none, of
// ALL_SDO_GEOM_METADATA for the owner. 0 with a row to read; 1 otherwise.
int ConsultaMetadadesGeometriaSDO(CAPA_SDO *capa, const char *columna)
{
    const std::string select = std::string("SELECT ") + columna;
    std::string sql = select + " FROM USER_SDO_GEOM_METADATA WHERE TABLE_NAME=" + LiteralTaulaSDO(capa);
    // A query that fails ends the search; the second view is tried just when the first one answers
    // with no rows.
    if (ConsultaSDO(capa, sql.c_str(), 1) != 0) return 1;
    if (NFilesConsultaSDO(capa) > 0) return 0;
    sql = AmbPropietari(
        capa, select + " FROM ALL_SDO_GEOM_METADATA WHERE TABLE_NAME=" + LiteralTaulaSDO(capa), "OWNER");
    return ConsultaSDO(capa, sql.c_str(), 1) != 0 || NFilesConsultaSDO(capa) == 0 ? 1 : 0;
}
// The first value of the answer, without surrounding blanks, into `desti`. 0 done; 1 for an
// empty value (`desti` unchanged).
template <size_t N> int CopiaPrimerValorSDO(CAPA_SDO *capa, char (&desti)[N])
{
    std::string v = SenseBlancs(ValorConsultaSDO(capa, 0, 0));
    if (v.empty()) return 1;
    CopiaCadenaLimitada(desti, v.c_str(), N);
    return 0;
}
} // namespace

// Scans once, holding the closing quote it waits for and the depth of parentheses, and takes the
// word after the first FROM outside both. In "SELECT (SELECT MAX(A) FROM B) FROM S.T WHERE C=1"
// the first FROM is at depth 1 and is skipped, so `taula` becomes "S.T".
bool CercaTaulaSentenciaSDO(const char *sentencia, std::string &taula)
{
    taula.clear();
    if (!sentencia) return false;
    const size_t n = strlen(sentencia);
    char dins = 0;
    int nivell = 0;
    for (size_t i = 0; i < n; i++)
    {
        char c = sentencia[i];
        // Inside quotes nothing but the closing character matters. A doubled quote closes and
        // reopens at once, which leaves the state right.
        if (dins)
        {
            if (c == dins) dins = 0;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`')
            dins = c;
        else if (c == '[')
            dins = ']';
        else if (c == '(')
            nivell++;
        else if (c == ')')
            nivell = nivell > 0 ? nivell - 1 : 0;
        else if (nivell == 0 && i + 4 <= n && strncasecmp(sentencia + i, "FROM", 4) == 0 &&
                 (i == 0 || !EsCaracterNom(sentencia[i - 1])) &&
                 (i + 4 == n || !EsCaracterNom(sentencia[i + 4])))
        {
            size_t p = i + 4;
            while (p < n && EsBlancSQL(sentencia[p]))
                p++;
            size_t q = p;
            char cometa = 0;
            // A blank, a comma or a closing parenthesis ends the name, except inside double
            // quotes: "My Table" stays whole, and its quotes are kept in the result.
            while (q < n &&
                   (cometa || (!EsBlancSQL(sentencia[q]) && sentencia[q] != ',' && sentencia[q] != ')')))
            {
                if (cometa && sentencia[q] == cometa)
                    cometa = 0;
                else if (!cometa && sentencia[q] == '"')
                    cometa = '"';
                q++;
            }
            taula.assign(sentencia + p, q - p);
            // A statement that ends right after FROM has no name to give and counts as not found.
            return !taula.empty();
        }
    }
    return false;
}

// Frees the earlier queries and then their statements before opening the new one, so the
// connection does not gather them over a series of lookups. A statement that cannot be freed stops
// the call before anything is sent.
int ConsultaSDO(CAPA_SDO *capa, const char *sql, uint32_t files)
{
    BD_ODBC *bd = capa ? capa->FontODBC : nullptr;
    CONNEXIO_ODBC *con = Connexio(capa);
    if (!con) return 1;
    AlliberaConsultesODBC(bd);
    for (uint16_t s = 0; s < con->NSentencies; s++)
        if (!AlliberaSentenciaODBC(bd, 0, s, 1)) return 1;
    con->NSentencies = 0;
    // The indexes start as not chosen and are dropped afterwards: the readers below find the
    // answer as the last query of the source.
    int32_t q = CONSULTA_SDO_NO_TRIADA;
    uint16_t s = SENTENCIA_SDO_NO_TRIADA;
    return ObreConsultaNovaSDO(bd, sql, &q, &s, files);
}

// Counts the rows already fetched for the last query, which is limited by the `files` its caller
// asked for and is not the size of the table.
uint32_t NFilesConsultaSDO(const CAPA_SDO *capa)
{
    const BD_ODBC *bd = capa ? capa->FontODBC : nullptr;
    if (!bd || bd->NConsultesSQL == 0) return 0;
    return bd->ConsultaSQL[bd->NConsultesSQL - 1].NFilesLlegides;
}

// Rows and columns count from 0. A position outside the answer gives an empty text, just as an
// empty value does, so callers that must tell them apart check NFilesConsultaSDO first.
std::string ValorConsultaSDO(const CAPA_SDO *capa, uint32_t fila, uint32_t columna)
{
    const BD_ODBC *bd = capa ? capa->FontODBC : nullptr;
    if (!bd || bd->NConsultesSQL == 0) return std::string();
    const CONSULTA_SQL &q = bd->ConsultaSQL[bd->NConsultesSQL - 1];
    if (!q.taula_odbc || !q.fila || fila >= q.NFilesLlegides || columna >= q.taula_odbc->ncamps ||
        !EsTipusCampODBCConegut(q.taula_odbc, columna))
        return std::string();
    // A row is one block of characters with each column at its own offset; the string ends at the
    // column's terminator.
    return q.fila[fila] + q.taula_odbc->Camp[columna].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
}

int LlegeixSeparadorsNLS(CAPA_SDO *capa)
{
    CONNEXIO_ODBC *con = Connexio(capa);
    if (!con) return 1;
    if (ConsultaSDO(capa, "SELECT VALUE FROM NLS_SESSION_PARAMETERS WHERE PARAMETER='NLS_NUMERIC_CHARACTERS'",
                    1) != 0)
        return 1;
    // Trimming also removes a blank used as thousands separator: ", " becomes ",", which gives a
    // decimal comma and an empty thousands text, while ".," gives both characters.
    std::string v = NFilesConsultaSDO(capa) ? SenseBlancs(ValorConsultaSDO(capa, 0, 0)) : std::string();
    // An answer longer than two characters is not understood: the separators already held stay,
    // and the call still succeeds.
    if (v.size() > 2) return 0;
    free(con->SeparadorDecimal);
    free(con->SeparadorMilers);
    // Cleared before the early return below, so an empty answer leaves null separators instead of
    // freed pointers.
    con->SeparadorDecimal = con->SeparadorMilers = nullptr;
    if (v.empty()) return 0;
    con->SeparadorDecimal = strdup(v.substr(0, 1).c_str());
    con->SeparadorMilers = strdup(v.size() == 2 ? v.substr(1, 1).c_str() : "");
    if (con->SeparadorDecimal && con->SeparadorMilers) return 0;
    MostraSenseMemoria();
    return 1;
}

int LlegeixVersioSDO(CAPA_SDO *capa)
{
    if (!Connexio(capa)) return 1;
    if (ConsultaSDO(capa, "SELECT SDO_VERSION FROM DUAL", 1) != 0 || NFilesConsultaSDO(capa) == 0) return 1;
    return CopiaPrimerValorSDO(capa, capa->VersioSDO);
}

int CercaClauPrimariaSDO(CAPA_SDO *capa)
{
    if (!TeFontITaula(capa)) return 1;
    // A key that the descriptor already names is kept, and ClauEsROWID is not touched.
    if (!EsCadenaEnBlanc(capa->ClauPrimaria)) return 0;
    // The two views are joined by owner as well: another owner may have a constraint of the
    // same name.
    std::string sql = "SELECT b.column_name FROM all_constraints a, all_cons_columns b WHERE "
                      "a.constraint_type='P' AND a.constraint_name=b.constraint_name AND a.owner=b.owner "
                      "AND a.table_name=" +
                      LiteralTaulaSDO(capa);
    // Ordering by position makes the single row that is read the first column of a composite key.
    sql = AmbPropietari(capa, sql, "a.owner") + " ORDER BY b.position";
    if (ConsultaSDO(capa, sql.c_str(), 1) != 0) return 1;
    if (NFilesConsultaSDO(capa) == 0)
    {
        // A table without a primary key is addressed by Oracle's ROWID pseudocolumn, and the flag
        // records that the name is no real column.
        capa->ClauEsROWID = 1;
        CopiaCadenaLimitada(capa->ClauPrimaria, "ROWID", sizeof capa->ClauPrimaria);
        return 0;
    }
    capa->ClauEsROWID = 0;
    return CopiaPrimerValorSDO(capa, capa->ClauPrimaria);
}

int CercaCampGeometriaSDO(CAPA_SDO *capa)
{
    if (!TeFontITaula(capa)) return 1;
    // A geometry column already named in the descriptor wins over the metadata.
    if (!EsCadenaEnBlanc(capa->CampGeometria)) return 0;
    if (ConsultaMetadadesGeometriaSDO(capa, "COLUMN_NAME")) return 1;
    return CopiaPrimerValorSDO(capa, capa->CampGeometria);
}

int LlegeixDimensionsSDO(CAPA_SDO *capa)
{
    if (!TeFontITaula(capa)) return 1;
    // Set before asking, so the descriptor holds 2 even when the call fails.
    capa->NDimensions = 2;
    // Asks the geometry of one row. The alias KK is needed because Oracle resolves a method of an
    // object column only through a table alias. CampGeometria must be known by now, and a table
    // without rows is a failure.
    std::string sql = "SELECT KK." + NomObjecteSDO(capa, capa->CampGeometria) + ".Get_Dims() from (" +
                      TaulaObjecteSDO(capa, true) + ") KK WHERE rownum<=1";
    if (ConsultaSDO(capa, sql.c_str(), 1) != 0 || NFilesConsultaSDO(capa) == 0) return 1;
    unsigned long n = 0;
    // Fewer than two dimensions is no answer; more than three the importers refuse, naming the count.
    if (!LlegeixEnter(ValorConsultaSDO(capa, 0, 0), &n) || n < 2 || n > UINT16_MAX) return 1;
    capa->NDimensions = static_cast<uint16_t>(n);
    return 0;
}

int LlegeixGTypeSDO(CAPA_SDO *capa)
{
    if (!TeFontITaula(capa)) return 1;
    capa->GType = 0;
    std::string sql = "SELECT KK." + NomObjecteSDO(capa, capa->CampGeometria) + ".Get_GType() from (" +
                      TaulaObjecteSDO(capa, true) + ") KK WHERE rownum<=1";
    if (ConsultaSDO(capa, sql.c_str(), 1) != 0) return 1;
    // With no row to ask, the type is worked out from the element data instead.
    if (NFilesConsultaSDO(capa) == 0) return DedueixGTypeSDO(capa);
    unsigned long g = 0;
    // GType 0 is kept for "not known", so a 0 from the server is a failure, like anything above 7.
    if (!LlegeixEnter(ValorConsultaSDO(capa, 0, 0), &g) || g < 1 || g > 7) return 1;
    capa->GType = static_cast<int32_t>(g);
    return 0;
}

// Fallback that reads the type code from the second row and second column of the element query.
// Fewer than two rows there means trying the points query, and one row from it is enough to call
// the layer type 1.
int DedueixGTypeSDO(CAPA_SDO *capa)
{
    if (!TeFontITaula(capa)) return 1;
    capa->GType = 0;
    std::string sql;
    if (ConstrueixSQLElemInfoSDO(capa, nullptr, sql) != 0) return 1;
    if (ConsultaSDO(capa, sql.c_str(), 2) != 0) return 1;
    if (NFilesConsultaSDO(capa) < 2)
    {
        if (ConstrueixSQLPuntsSDO(capa, nullptr, nullptr, sql) != 0) return 1;
        if (ConsultaSDO(capa, sql.c_str(), 1) != 0 || NFilesConsultaSDO(capa) == 0) return 1;
        capa->GType = 1;
        return 0;
    }
    unsigned long tipus = 0;
    if (!LlegeixEnter(ValorConsultaSDO(capa, 1, 1), &tipus)) return 1;
    if (tipus == 0) return 1;
    // The layer's GType for each geometry code of the catalogue; another code leaves it as it is.
    static const unsigned long kGTypes[][2] = {{1, 1}, {2, 2}, {3, 3},    {1003, 3}, {2003, 3},
                                               {4, 6}, {5, 7}, {1005, 7}, {2005, 7}};
    // Code 1005, for example, gives 7. A code outside the table leaves the 0 set above while the
    // call still returns 0, so callers have to look at GType too.
    for (const auto &g : kGTypes)
        if (g[0] == tipus) capa->GType = static_cast<int32_t>(g[1]);
    return 0;
}

// Needs ClauPrimaria, because COUNT over a column skips its nulls and the key has none.
int CompteRegistresSDO(CAPA_SDO *capa)
{
    if (!TeFontITaula(capa)) return 1;
    std::string sql =
        "SELECT COUNT(" + NomObjecteSDO(capa, capa->ClauPrimaria) + ") FROM " + TaulaObjecteSDO(capa, true);
    if (ConsultaSDO(capa, sql.c_str(), 2) != 0) return 1;
    unsigned long n = 0;
    // Two rows are requested but exactly one is accepted, and the count must fit the signed field.
    // An answer that cannot be used sets NRegistres to -1.
    if (NFilesConsultaSDO(capa) == 1 && LlegeixEnter(ValorConsultaSDO(capa, 0, 0), &n) && n <= INT32_MAX)
    {
        capa->NRegistres = static_cast<int32_t>(n);
        return 0;
    }
    capa->NRegistres = -1;
    return 1;
}

int LlegeixSRIDSDO(CAPA_SDO *capa)
{
    if (!TeFontITaula(capa)) return 1;
    if (ConsultaMetadadesGeometriaSDO(capa, "SRID")) return 1;
    // An empty SRID is stored as an empty text and not as null; null therefore means "not asked
    // yet", which DonaSistRefCapaSDO uses to avoid a second query.
    return Duplica(&capa->SRID, SenseBlancs(ValorConsultaSDO(capa, 0, 0))) ? 0 : 1;
}

int LlegeixLimitsSDO(CAPA_SDO *capa, ENVOLUPANT *ambit, double *rang_z)
{
    if (!TeFontITaula(capa) || !ambit) return 1;
    std::string sql =
        "SELECT E.SDO_DIMNAME, E.SDO_LB, E.SDO_UB FROM USER_SDO_GEOM_METADATA G, TABLE(G.DIMINFO) E "
        "WHERE G.TABLE_NAME=" +
        LiteralTaulaSDO(capa);
    if (ConsultaSDO(capa, sql.c_str(), 0) != 0) return 1;
    // A layer needs at least two axes, so fewer rows in the user's own view send the search to the
    // view of all owners.
    if (NFilesConsultaSDO(capa) < 2)
    {
        sql = AmbPropietari(capa,
                            "SELECT E.SDO_DIMNAME, E.SDO_LB, E.SDO_UB FROM ALL_SDO_GEOM_METADATA G, "
                            "TABLE(G.DIMINFO) E WHERE G.TABLE_NAME=" +
                                LiteralTaulaSDO(capa),
                            "G.OWNER");
        if (ConsultaSDO(capa, sql.c_str(), 0) != 0 || NFilesConsultaSDO(capa) < 2) return 1;
    }
    // Every bound is checked before any is used.
    ENVOLUPANT e = *ambit;
    // Work starts from the caller's values, so an axis that the metadata lacks keeps what it had.
    double z[2] = {rang_z ? rang_z[0] : 0, rang_z ? rang_z[1] : 0};
    for (uint32_t f = 0; f < NFilesConsultaSDO(capa); f++)
    {
        // Axes are recognised by name without regard to case; a row with another name is skipped
        // and its bounds are not even parsed.
        std::string nom = SenseBlancs(ValorConsultaSDO(capa, f, 0));
        double *desti[2] = {nullptr, nullptr};
        if (strcasecmp(nom.c_str(), "X") == 0 || strcasecmp(nom.c_str(), "Longitude") == 0)
            desti[0] = &e.MinX, desti[1] = &e.MaxX;
        else if (strcasecmp(nom.c_str(), "Y") == 0 || strcasecmp(nom.c_str(), "Latitude") == 0)
            desti[0] = &e.MinY, desti[1] = &e.MaxY;
        else if (rang_z && strcasecmp(nom.c_str(), "Z") == 0)
            desti[0] = &z[0], desti[1] = &z[1];
        else
            continue;
        double lb = 0, ub = 0;
        if (!LlegeixDoubleServidor(capa, ValorConsultaSDO(capa, f, 1), &lb) ||
            !LlegeixDoubleServidor(capa, ValorConsultaSDO(capa, f, 2), &ub))
            return 1;
        *desti[0] = lb;
        *desti[1] = ub;
    }
    *ambit = e;
    if (rang_z) rang_z[0] = z[0], rang_z[1] = z[1];
    return 0;
}

// `sist_ref` must have room for MIDA_SIST_REF_SDO characters. It holds "plane" whenever no SRID
// can be read or none of the prefixes is recognised.
char *DonaSistRefCapaSDO(CAPA_SDO *capa, char *sist_ref)
{
    if (!sist_ref) return sist_ref;
    CopiaCadenaLimitada(sist_ref, "plane", MIDA_SIST_REF_SDO);
    if (!TeFontITaula(capa)) return sist_ref;
    if (!capa->SRID && LlegeixSRIDSDO(capa) != 0) return sist_ref;
    if (!capa->SRID || EsCadenaEnBlanc(capa->SRID)) return sist_ref;
    // The same code is tried under Oracle's own numbering first and then as EPSG: 25831 gives
    // "ORA:25831" and, if that is unknown, "EPSG:25831".
    snprintf(sist_ref, MIDA_SIST_REF_SDO, "ORA:%s", capa->SRID);
    if (DonaIdGeodesOficial(sist_ref, MIDA_SIST_REF_SDO, nullptr, 0)) return sist_ref;
    snprintf(sist_ref, MIDA_SIST_REF_SDO, "EPSG:%s", capa->SRID);
    if (DonaIdGeodesOficial(sist_ref, MIDA_SIST_REF_SDO, nullptr, 0)) return sist_ref;
    // The buffer still holds the rejected EPSG text, so the default is written again.
    CopiaCadenaLimitada(sist_ref, "plane", MIDA_SIST_REF_SDO);
    return sist_ref;
}

const char *DonaExtensioCapaSDO(CAPA_SDO *capa)
{
    if (!TeFontITaula(capa)) return "";
    // An unknown type is looked up on demand, which sends queries; the layer must still be
    // connected.
    if (capa->GType == 0 && LlegeixGTypeSDO(capa) != 0) return "";
    switch (capa->GType)
    {
    case 1:
    case 5:
        return ".pnt";
    case 2:
    case 6:
        return ".arc";
    case 3:
    case 7:
        return ".pol";
    default:
        return "";
    }
}

const char *DonaExtensioRELCapaSDO(const char *rel)
{
    CAPA_SDO capa;
    if (LlegeixRELCapaSDO(rel, 0, &capa) != 0) return "";
    // Asked before closing, since it may need the connection. The result is a string literal and
    // outlives the descriptor.
    const char *extensio = DonaExtensioCapaSDO(&capa);
    TancaCapaSDO(&capa);
    return extensio;
}

// Expects Taula filled in; NomRel may be empty, and an open source is reused. `curta` skips the
// version and the SRID, which DonaSistRefCapaSDO can read later.
int ConnectaCapaSDO(CAPA_SDO *capa, uint8_t missatges, uint8_t curta)
{
    if (!capa || !capa->Taula) return 1;
    // Dropped first, so a descriptor connected again with a plain table does not keep an old
    // SELECT.
    free(capa->SentenciaSQL);
    capa->SentenciaSQL = nullptr;
    if (EsSentenciaSELECT(capa->Taula))
    {
        // A link travels in packages: one statement only.
        if (TeDiversesSentenciesSQL(capa->Taula))
        {
            // The message uses texts of the descriptor, so it has to come before the close.
            if (missatges) MostraErrorValorClau(capa->Taula, "Taula", SECCIO_TAULA, capa->NomRel);
            TancaCapaSDO(capa);
            return 1;
        }
        // The parentheses let the statement stand where a table name would. It must be saved
        // before Taula is replaced by the name of its main table, which the catalogue lookups
        // need.
        if (!Duplica(&capa->SentenciaSQL, std::string("(") + capa->Taula + ")"))
        {
            TancaCapaSDO(capa);
            return 1;
        }
        std::string taula;
        if (!CercaTaulaSentenciaSDO(capa->Taula, taula))
        {
            ErrorIntern(360, MODUL_SDO);
            return 1;
        }
        if (!Duplica(&capa->Taula, taula))
        {
            TancaCapaSDO(capa);
            return 1;
        }
    }
    std::string t = capa->Taula;
    // Splits at the last dot: "gis.roads" gives owner "GIS" and table "ROADS". Capitals are needed
    // because Oracle's catalogue stores unquoted names that way and the lookups compare them as
    // text. Without a dot, both fields stay as they were.
    size_t punt = t.rfind('.');
    if (punt != std::string::npos)
    {
        if (!Duplica(&capa->NomTaula, Majuscules(t.substr(punt + 1))) ||
            !Duplica(&capa->Propietari, Majuscules(t.substr(0, punt))))
        {
            TancaCapaSDO(capa);
            return 1;
        }
    }
    if (!capa->FontODBC)
    {
        if (ObreFontDadesODBC(&capa->FontODBC, capa->NomDSN, nullptr, nullptr, nullptr, 0,
                              FINESTRA_PROPIETARIA) != 0)
        {
            if (missatges) MostraErrorMissatge(msg_general::No_obrir_font_dades_s, capa->NomDSN);
            TancaCapaSDO(capa);
            return 1;
        }
        // Nothing here writes to the server; a driver that does not take the mode still serves.
        SQLSetConnectAttr(capa->FontODBC->Connexio[0].hdbc, SQL_ATTR_ACCESS_MODE,
                          reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_MODE_READ_ONLY)), 0);
    }
    // The results of these two calls are not checked: a server that does not answer them can still
    // be used.
    if (!curta) LlegeixVersioSDO(capa);
    LlegeixSeparadorsNLS(capa);
    if (CercaClauPrimariaSDO(capa) != 0 || EsCadenaEnBlanc(capa->ClauPrimaria))
        return FallaConnexio(capa, missatges, msg_general::No_clau_primaria_SDO);
    // Read after the key search because the key column is the default when the REL file names no
    // other column.
    if (capa->NomRel[0])
        LlegeixCadenaINI(SECCIO_TAULA, "AssociatRel", "", capa->AssociatRel, sizeof capa->AssociatRel,
                         capa->NomRel);
    TreuBlancsExtrems(capa->AssociatRel);
    if (capa->AssociatRel[0] == '\0')
        CopiaCadenaLimitada(capa->AssociatRel, capa->ClauPrimaria, sizeof capa->AssociatRel);
    if (CercaCampGeometriaSDO(capa) != 0)
        return FallaConnexio(capa, missatges, msg_general::No_camp_geometria_SDO);
    // The dimensions and the type are asked of the geometry column, so both follow its lookup.
    if (LlegeixDimensionsSDO(capa) != 0)
        return FallaConnexio(capa, missatges, msg_general::No_dimensions_SDO);
    if (LlegeixGTypeSDO(capa) != 0)
        return FallaConnexio(capa, missatges, msg_general::No_tipus_geometria_SDO);
    if (LlegeixLimitsSDO(capa, &capa->AmbitCapa, capa->RangZ) != 0)
        return FallaConnexio(capa, missatges, msg_general::No_limits_SDO);
    if (curta) return 0;
    if (LlegeixSRIDSDO(capa) != 0) return FallaConnexio(capa, missatges, msg_general::No_SRID_capa_SDO);
    return 0;
}

int LlegeixRELCapaSDO(const char *rel, uint8_t temporal, CAPA_SDO *capa)
{
    if (!capa) return 1;
    // Runs before the first failure return that has a descriptor, so the caller receives
    // initialised fields even without a `rel`.
    InicialitzaCapaSDO(capa);
    if (!rel) return 1;
    CopiaCadenaLimitada(capa->NomRel, rel, sizeof capa->NomRel);
    capa->FitxerTemporal = temporal;
    LlegeixCadenaINI(SECCIO_TAULA, "NomFitxer", "", capa->NomDSN, sizeof capa->NomDSN, rel);
    TreuBlancsExtrems(capa->NomDSN);
    if (capa->NomDSN[0] == '\0')
    {
        MostraErrorValorClau("", "NomFitxer", SECCIO_TAULA, rel);
        TancaCapaSDO(capa);
        return 1;
    }
    // A relative data source path is taken from the directory of the REL file and not from the
    // current one.
    ResolCamiRelatiu(DonaDirectoriDeCami(rel), capa->NomDSN, true);
    char extensio[8] = "";
    DonaExtensio(extensio, 6, capa->NomDSN);
    if (strcasecmp(extensio, "dsn") != 0)
    {
        MostraErrorFormat("%s -> %s (%s)",
                          DonaTextMissatge(msg_general::Extensio_incorrecta_no_obrir).c_str(), extensio,
                          capa->NomDSN);
        TancaCapaSDO(capa);
        return 1;
    }
    // The table may be a whole SELECT, so it is read into a string and not into a buffer of fixed
    // size.
    std::string taula = LlegeixValorSencerINI(SECCIO_TAULA, "Taula", "", rel);
    if (EsCadenaEnBlanc(taula.c_str()))
    {
        MostraErrorMissatge(msg_general::No_trobo_clau_s_seccio_s_fitxer_s, "Taula", SECCIO_TAULA, rel);
        TancaCapaSDO(capa);
        return 1;
    }
    if (!Duplica(&capa->Taula, taula))
    {
        TancaCapaSDO(capa);
        return 1;
    }
    // The full connection with messages on; its result is passed on as it is.
    return ConnectaCapaSDO(capa, 1, 0);
}
