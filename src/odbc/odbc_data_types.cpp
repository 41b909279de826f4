/*
 * Reads the list of data types a driver offers into its connection and answers questions about it:
 * which entry has a given name, and which comes closest to a wanted description.
 * LlegeixTipusDadesODBC fills the list through a statement and a query that it adds for the
 * occasion and removes before returning; the entries own copies of their texts, so they outlive
 * both. The searches read that list and give -1 while it has not been loaded. Apart from the list,
 * it also names SQL types in the wording of each database and quotes texts as SQL literals.
 */
#include "odbc/odbc_data_types.h"

#include "dbf/dbf_fields.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_diagnostics.h"
#include "odbc/odbc_queries.h"
#include "odbc/odbc_texts.h"
#include "odbc/sql_fetch.h"
#include "odbc/sql_open.h"
#include "odbc/sql_statements.h"
#include "win32/codepages.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Drops statement s of the connection, lowering the count when it was the last one and the drop
// worked.
void DeixaSentencia(BD_ODBC *bd, uint16_t i_con, uint16_t s)
{
    CONNEXIO_ODBC *con = &bd->Connexio[i_con];
    // The tests run in this order so that the count drops only after a successful release. With
    // NSentencies at 3, statement 2 passes the last test and statement 1 does not, because
    // lowering the count for a middle slot would hide the ones after it.
    if (s < con->NSentencies && AlliberaSentenciaODBC(bd, i_con, s, 1) && s + 1 == con->NSentencies)
        con->NSentencies--;
}

// Describes the columns of the catalog's result into `r`. False after a message.
bool DescriuColumnesTipus(CONNEXIO_ODBC *con, SQLHSTMT s, TAULA_ODBC *r)
{
    SQLSMALLINT n = 0;
    // A result without columns is no error at this point: the table simply stays with no fields.
    if (!SQL_SUCCEEDED(SQLNumResultCols(s, &n)) || n <= 0) return true;
    r->Camp = static_cast<CAMP_ODBC *>(calloc(static_cast<size_t>(n), sizeof(CAMP_ODBC)));
    if (!r->Camp)
    {
        MostraSenseMemoria();
        return false;
    }
    // The count is set before the fields are described. If the loop stops halfway, the remaining
    // entries are still zeroed by calloc, so a release that walks all of them finds null texts.
    r->ncamps = static_cast<uint32_t>(n);
    SQLUSMALLINT maxim = 0;
    if (!con->hdbc ||
        !SQL_SUCCEEDED(SQLGetInfo(con->hdbc, SQL_MAX_COLUMN_NAME_LEN, &maxim, sizeof maxim, nullptr)))
        maxim = 0;
    // The driver answers 0 when it has no limit or does not know it, and then 255 is used.
    // Otherwise one byte is added for the terminator: a limit of 30 gives 31. The sum is done in
    // size_t so that 65535 does not wrap.
    const size_t mida_nom = maxim == 0 ? 255 : static_cast<size_t>(maxim) + 1;
    const bool dbase = EsSGBDConnexioODBC(con, SGBD_DBASE);
    // ODBC numbers result columns from 1, the Camp array from 0.
    for (SQLUSMALLINT j = 1; j <= static_cast<SQLUSMALLINT>(n); j++)
    {
        CAMP_ODBC &camp = r->Camp[j - 1];
        std::string nom;
        if (!DescriuColumnaODBC(s, j, con->DBMS_Nom, mida_nom, true, &camp, &nom)) return false;
        // The description keeps the name as the driver spells it; only camp.nom is put in capitals
        // for dBASE, so this copy must be made before the loop below changes nom.
        camp.descripcio.text[0] = strdup(nom.c_str());
        if (dbase)
            for (char &c : nom)
                c = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(c)));
        camp.nom = strdup(nom.c_str());
        if (!camp.nom || !camp.descripcio.text[0])
        {
            MostraSenseMemoria();
            return false;
        }
        char lletra = DonaTipusDBFDeCampODBC(&camp);
        if (EsTipusCampDBFConegut(lletra))
        {
            SQLLEN display = 0;
            SQLColAttribute(s, j, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display);
            PosaPresentacioCampODBC(&camp, lletra, display, camp.TipusDadaSQL);
        }
        if (!LlegeixTipusOriginalCampODBC(s, j, &camp)) return false;
    }
    return true;
}

// The value text of column `nom` in a row, or null when the result has no such column.
const char *ValorColumna(const TAULA_ODBC *r, const char *fila, const char *nom)
{
    int32_t i = DonaIndexCampODBC(r, nom);
    // A column whose type is not recognised is treated like a missing one, so the callers fall
    // back on their value for an absent column.
    if (i < 0 || !EsTipusCampODBCConegut(r, static_cast<uint32_t>(i))) return nullptr;
    // Points into the row itself, at the column's offset. It is valid only while the query holds
    // its rows, which is why texts that must last go through CopiaText.
    return fila + r->Camp[i].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
}

// Null, text without digits and a number too large for long long all give 0. errno is cleared
// first because strtoll sets it on overflow but does not reset it on success.
long long Nombre(const char *text)
{
    if (!text) return 0;
    errno = 0;
    long long v = strtoll(text, nullptr, 10);
    return errno ? 0 : v;
}

// Clamps instead of cutting bits: 40000 becomes 32767, where a plain cast would usually give a
// negative number.
int16_t Curt(long long v)
{
    return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}

// The same clamp for 32 bits, which very large column sizes need: 4294967295 becomes 2147483647
// and not -1, the mark of a missing size.
int32_t Llarg(long long v)
{
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// A small number: `absent` when the column is missing, `buit` when empty or blank.
int16_t Curt(const char *valor, int16_t absent, int16_t buit)
{
    if (!valor) return absent;
    return EsCadenaEnBlanc(valor) ? buit : Curt(Nombre(valor));
}

// A copied text (false out of memory); null for a missing column and, unless `sempre`, for an
// empty or blank value.
bool CopiaText(char **desti, const char *valor, bool sempre)
{
    *desti = nullptr;
    // A null result is not a failure here: true with *desti null means there was nothing to keep.
    if (!valor || (!sempre && EsCadenaEnBlanc(valor))) return true;
    *desti = strdup(valor);
    return *desti != nullptr;
}

// Fills the connection's list from the rows of the catalog. False after a message (no list).
bool OmpleTipus(BD_ODBC *bd, uint16_t i_con, const CONSULTA_SQL *q)
{
    const TAULA_ODBC *r = q->taula_odbc;
    // Without a name and a type code an entry could be neither found nor compared, so the result
    // is refused before anything is allocated.
    if (DonaIndexCampODBC(r, "TYPE_NAME") < 0 || DonaIndexCampODBC(r, "DATA_TYPE") < 0)
    {
        MostraErrorMissatge(msg_general::Descripcio_camp_ODBC_illegible);
        return false;
    }
    CONNEXIO_ODBC *con = &bd->Connexio[i_con];
    const uint32_t n = q->NFilesLlegides;
    // At least one entry is requested even for an empty catalog. calloc of zero may return null,
    // which would pass for lack of memory and also for a list not loaded.
    con->Tipus = static_cast<TIPUS_ODBC *>(calloc(n ? n : 1, sizeof(TIPUS_ODBC)));
    if (!con->Tipus)
    {
        MostraSenseMemoria();
        return false;
    }
    // Set before the rows are copied so that a failure halfway can release the list through
    // AlliberaTipusConnexioODBC; entries not reached hold null texts, which free accepts.
    con->NTipus = n;
    for (uint32_t k = 0; k < n; k++)
    {
        const char *fila = q->fila[k];
        TIPUS_ODBC &t = con->Tipus[k];
        const char *columna_mida = ValorColumna(r, fila, "COLUMN_SIZE");
        const char *radix = ValorColumna(r, fila, "NUM_PREC_RADIX");
        t.DATA_TYPE = Curt(Nombre(ValorColumna(r, fila, "DATA_TYPE")));
        // A missing column gives -1, while a blank value goes through Nombre and gives 0.
        t.COLUMN_SIZE = columna_mida ? Llarg(Nombre(columna_mida)) : -1;
        t.NULLABLE = Curt(ValorColumna(r, fila, "NULLABLE"), 0, 0);
        t.CASE_SENSITIVE = Curt(ValorColumna(r, fila, "CASE_SENSITIVE"), 0, 0);
        // A missing column gives 3 and a blank one 0; the difference matters in PuntuaTipusODBC,
        // where any value other than 0 passes the test.
        t.SEARCHABLE = Curt(ValorColumna(r, fila, "SEARCHABLE"), 3, 0);
        // For this and the next four, -1 marks an unknown value, distinct from a 0 or 1 given by
        // the driver. Where the scoring asks for equality, unknown therefore matches only unknown.
        t.UNSIGNED_ATTRIBUTE = Curt(ValorColumna(r, fila, "UNSIGNED_ATTRIBUTE"), -1, -1);
        t.FIXED_PREC_SCALE = Curt(ValorColumna(r, fila, "FIXED_PREC_SCALE"), -1, -1);
        t.AUTO_UNIQUE_VALUE = Curt(ValorColumna(r, fila, "AUTO_UNIQUE_VALUE"), -1, -1);
        t.MINIMUM_SCALE = Curt(ValorColumna(r, fila, "MINIMUM_SCALE"), -1, -1);
        t.MAXIMUM_SCALE = Curt(ValorColumna(r, fila, "MAXIMUM_SCALE"), -1, -1);
        t.NUM_PREC_RADIX = radix && !EsCadenaEnBlanc(radix) ? Llarg(Nombre(radix)) : 0;
        // TYPE_NAME is kept even when blank, the other texts only when they say something; a null
        // prefix or suffix thus means the type has none.
        if (!CopiaText(&t.TYPE_NAME, ValorColumna(r, fila, "TYPE_NAME"), true) ||
            !CopiaText(&t.LITERAL_PREFIX, ValorColumna(r, fila, "LITERAL_PREFIX"), false) ||
            !CopiaText(&t.LITERAL_SUFFIX, ValorColumna(r, fila, "LITERAL_SUFFIX"), false) ||
            !CopiaText(&t.CREATE_PARAMS, ValorColumna(r, fila, "CREATE_PARAMS"), false) ||
            !CopiaText(&t.LOCAL_TYPE_NAME, ValorColumna(r, fila, "LOCAL_TYPE_NAME"), false))
        {
            MostraSenseMemoria();
            AlliberaTipusConnexioODBC(bd, i_con);
            return false;
        }
    }
    return true;
}
} // namespace

// Returns 0 when the list is loaded and 1 on failure. An empty catalog counts as loaded, with
// NTipus at 0.
int LlegeixTipusDadesODBC(BD_ODBC *bd, uint16_t i_con)
{
    if (!bd || !bd->Connexio || i_con >= bd->Num_Connec)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return 1;
    }
    // The old list goes first, so a failed reading leaves the connection with no list and not with
    // an outdated one.
    AlliberaTipusConnexioODBC(bd, i_con);
    uint16_t s = 0;
    if (!CreaSentenciaODBC(bd, i_con, -1, &s)) return 1;
    CONNEXIO_ODBC *con = &bd->Connexio[i_con];
    SQLHSTMT h = con->hstmt[s];
    SQLRETURN ret = SQLGetTypeInfo(h, SQL_ALL_TYPES);
    if (ret != SQL_SUCCESS)
    {
        InformaErrorODBC(nullptr, nullptr, h);
        // SQL_SUCCESS_WITH_INFO is reported but the result is usable, so the reading goes on.
        if (ret != SQL_SUCCESS_WITH_INFO)
        {
            DeixaSentencia(bd, i_con, s);
            return 1;
        }
    }
    // The temporary query takes the index just past the existing ones, which lets the end of the
    // function remove it as the last. No other query may be added in between.
    const uint32_t i_consulta = bd->NConsultesSQL;
    if (!PreparaConsultaODBC(bd, i_consulta))
    {
        DeixaSentencia(bd, i_con, s);
        return 1;
    }
    CONSULTA_SQL *q = &bd->ConsultaSQL[i_consulta];
    q->taula_odbc = static_cast<TAULA_ODBC *>(calloc(1, sizeof(TAULA_ODBC)));
    // From here on each step runs only if the ones before it worked, with no early return, so that
    // the query and the statement are given back on every path.
    bool ok = q->taula_odbc != nullptr;
    if (!ok) MostraSenseMemoria();
    ok = ok && DescriuColumnesTipus(con, h, q->taula_odbc);
    ok = ok &&
         CarregaFilesUnaAUnaODBC(h, q->taula_odbc, &q->fila, &q->NFilesLlegides, &q->BytesTextFila, 1) == 0;
    if (ok) q->taula_odbc->nregistres = q->NFilesLlegides;
    ok = ok && OmpleTipus(bd, i_con, q);
    // Must follow OmpleTipus, whose values point into the rows of this query. The statement that
    // produced them is dropped last.
    TreuDarreraConsultaODBC(bd);
    DeixaSentencia(bd, i_con, s);
    return ok ? 0 : 1;
}

// Frees the texts but not the entry, which is part of the connection's array. The pointers are
// cleared, so a second call does nothing.
void AlliberaTipusODBC(TIPUS_ODBC *tipus)
{
    if (!tipus) return;
    free(tipus->TYPE_NAME);
    free(tipus->LITERAL_PREFIX);
    free(tipus->LITERAL_SUFFIX);
    free(tipus->CREATE_PARAMS);
    free(tipus->LOCAL_TYPE_NAME);
    tipus->TYPE_NAME = tipus->LITERAL_PREFIX = tipus->LITERAL_SUFFIX = nullptr;
    tipus->CREATE_PARAMS = tipus->LOCAL_TYPE_NAME = nullptr;
}

void AlliberaTipusConnexioODBC(BD_ODBC *bd, uint16_t i_con)
{
    if (!bd || i_con >= bd->Num_Connec || !bd->Connexio) return;
    CONNEXIO_ODBC *con = &bd->Connexio[i_con];
    if (!con->Tipus) return;
    for (uint32_t i = 0; i < con->NTipus; i++)
        AlliberaTipusODBC(&con->Tipus[i]);
    free(con->Tipus);
    con->Tipus = nullptr;
    con->NTipus = 0;
}

int32_t DonaIndexTipusODBC(const CONNEXIO_ODBC *con, const char *nom)
{
    if (!con || !nom || !con->Tipus) return -1;
    // The bound on i keeps the index within the int32_t result. With repeated names the first
    // entry wins, and entries without a name are skipped.
    for (uint32_t i = 0; i < con->NTipus && i <= INT32_MAX; i++)
        if (con->Tipus[i].TYPE_NAME && KxIgualsSenseCas1252(con->Tipus[i].TYPE_NAME, nom))
            return static_cast<int32_t>(i);
    return -1;
}

// Scores how well t can stand in for w, neither of which may be null. Eight tests add up to 33
// points: a type that fails only AUTO_UNIQUE_VALUE gets 25 with 7 tests passed, one that fails
// only CASE_SENSITIVE gets 32. The number of passed tests goes to passos, if given.
uint32_t PuntuaTipusODBC(const TIPUS_ODBC *w, const TIPUS_ODBC *t, uint32_t *passos)
{
    uint32_t punts = 0, n = 0;
    auto prova = [&](bool passa, uint32_t valor)
    {
        if (!passa) return;
        punts += valor;
        n++;
    };
    prova(t->COLUMN_SIZE >= w->COLUMN_SIZE, 6);
    // In this test and the next two, equality is not required: a type that allows nulls, tells
    // case apart or can be searched also serves a description that asks for less.
    prova(t->NULLABLE == w->NULLABLE || t->NULLABLE == 1, 4);
    prova(t->CASE_SENSITIVE == w->CASE_SENSITIVE || t->CASE_SENSITIVE == 1, 1);
    prova(t->SEARCHABLE == w->SEARCHABLE || t->SEARCHABLE != 0, 2);
    prova(t->UNSIGNED_ATTRIBUTE == w->UNSIGNED_ATTRIBUTE, 6);
    prova(t->FIXED_PREC_SCALE == w->FIXED_PREC_SCALE, 2);
    prova(t->AUTO_UNIQUE_VALUE == w->AUTO_UNIQUE_VALUE, 8);
    // The offered range has to enclose the wanted one: 0 to 10 serves 2 to 4, but 0 to 3 does not.
    prova(t->MINIMUM_SCALE <= w->MINIMUM_SCALE && t->MAXIMUM_SCALE >= w->MAXIMUM_SCALE, 4);
    if (passos) *passos = n;
    return punts;
}

int32_t TriaTipusODBCMesSemblant(const TIPUS_ODBC *w, const CONNEXIO_ODBC *con)
{
    if (!w || !con || !con->Tipus) return -1;
    int32_t millor = -1;
    uint32_t millor_punts = 0;
    bool trobat = false;
    for (uint32_t i = 0; i < con->NTipus && i <= INT32_MAX; i++)
    {
        const TIPUS_ODBC &t = con->Tipus[i];
        if (t.DATA_TYPE != w->DATA_TYPE)
        {
            // Stopping here relies on that order: for type 4 in a list 1, 4, 4, 12 the search ends
            // at 12. In an unsorted list, later entries of the type would not be looked at.
            if (trobat) break; // the list is ordered by DATA_TYPE
            continue;
        }
        trobat = true;
        uint32_t passos = 0;
        uint32_t punts = PuntuaTipusODBC(w, &t, &passos);
        // Passing all eight tests cannot be bettered, so the first such entry is returned at once.
        if (passos == 8) return static_cast<int32_t>(i);
        // The strict comparison keeps the earlier entry on a tie: scores of 25, 32 and 32 choose
        // the second. An entry with 0 points is never chosen, so -1 can come back even when the
        // type exists.
        if (punts > millor_punts)
        {
            millor_punts = punts;
            millor = static_cast<int32_t>(i);
        }
    }
    return millor;
}

// Does not return null: a missing field or an unknown type without an original name gives an empty
// text. The result must not be freed, since it is either a constant or the field's own
// TipusOriginal, which lasts only as long as the field keeps it.
const char *DonaNomTipusSQLSegonsSGBD(const CAMP_ODBC *camp, const char *sgbd)
{
    if (!camp) return "";
    const bool access = EsSGBDODBC(sgbd, "ACCESS") || EsSGBDODBC(sgbd, "EXCEL");
    const bool oracle = EsSGBDODBC(sgbd, SGBD_ORACLE);
    auto tria = [&](const char *a, const char *o, const char *altre) {
        return access ? a : oracle ? o : altre;
    };
    switch (camp->TipusDadaSQL)
    {
    case SQL_WLONGVARCHAR:
        return tria("LONGTEXT", "NCLOB", "LONGWVARCHAR");
    case SQL_WVARCHAR:
        // Precision matters only for Access and Excel, where 255 still gives VARCHAR and 256 moves
        // to LONGTEXT. SQL_VARCHAR below has the same limit.
        return tria(camp->Precisio < 256 ? "VARCHAR" : "LONGTEXT", "NVARCHAR2", "VARWCHAR");
    case SQL_WCHAR:
        return tria("CHAR", "NCHAR", "WCHAR");
    case SQL_BIT:
        // Some Oracle names, like this one and the NUMBER forms below, already carry their size.
        return tria("BIT", "RAW(1)", "BIT");
    case SQL_TINYINT:
        return tria("BYTE", "NUMBER(3)", "TINYINT");
    case SQL_BIGINT:
        return tria("LONG", "NUMBER(19,0)", "BIGINT");
    case SQL_LONGVARBINARY:
        return tria("LONGBINARY", "LONG VARBINARY", "LONG VARBINARY");
    case SQL_VARBINARY:
        return "VARBINARY";
    case SQL_BINARY:
        return "BINARY";
    case SQL_LONGVARCHAR:
        return tria("LONGTEXT", "LONG VARCHAR ", "LONG VARCHAR ");
    case SQL_CHAR:
        return "CHAR";
    case SQL_NUMERIC:
        return "NUMERIC";
    case SQL_DECIMAL:
        return tria("NUMERIC", "DECIMAL", "DECIMAL");
    case SQL_INTEGER:
        return tria("LONG", "INTEGER", "INTEGER");
    case SQL_SMALLINT:
        return "SMALLINT";
    case SQL_FLOAT:
        return "FLOAT";
    case SQL_REAL:
        return "REAL";
    case SQL_DOUBLE:
        return tria("DOUBLE", "DOUBLE PRECISION", "DOUBLE PRECISION");
    case SQL_VARCHAR:
        return tria(camp->Precisio <= 255 ? "VARCHAR" : "LONGTEXT", "VARCHAR", "VARCHAR");
    case SQL_TYPE_DATE:
        return "DATE";
    case SQL_TYPE_TIME:
        return "TIME";
    case SQL_TYPE_TIMESTAMP:
        return "TIMESTAMP";
    default:
        // Types without a case here keep the name the driver gave them.
        return camp->TipusOriginal ? camp->TipusOriginal : "";
    }
}

// The caller owns the result and releases it with free. Null means either a null or blank text or
// lack of memory; only the latter shows a message.
char *DonaLiteralSQL(const char *text)
{
    if (!text || EsCadenaEnBlanc(text)) return nullptr;
    std::string s = "'";
    for (const char *c = text; *c; c++)
    {
        s += *c;
        // A quote inside the text is doubled so that it does not end the literal: d'or becomes
        // 'd''or'.
        if (*c == '\'') s += '\'';
    }
    s += "'";
    char *r = strdup(s.c_str());
    if (!r) MostraSenseMemoria();
    return r;
}
