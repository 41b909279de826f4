/*
 * Reads the tables and columns an ODBC driver lists into arrays held by the connection, and
 * answers questions about types, widths, names and row offsets from them. The table list has to be
 * read first, because the column reader fills the field array of one entry of that list, chosen by
 * index. Both readers check the statement, bind local buffers, fetch row by row, copy each kept
 * row into a zeroed structure and finally unbind. The field accessors work on the same structures
 * and treat a null table or an index out of range as a field that does not exist. A date routine
 * at the end reorders texts in place.
 */
#include "odbc/odbc_catalog.h"

#include "dbf/dbf_dates.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "general/growable_array.h"
#include "general/message_boxes.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_diagnostics.h"
#include "odbc/odbc_texts.h"
#include "odbc/table_handle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Sizes in bytes with the terminator included. Those bound to a statement bound what the driver
// may write, so a remark longer than 359 bytes arrives cut.
#define MIDA_NOM_CAMP_ODBC 255
#define MIDA_DESCRIPCIO_CAMP_ODBC 360
#define MIDA_TIPUS_TAULA_ODBC 129
#define MIDA_REMARKS_ODBC 360
#define MIDA_TIPUS_CAMP_ODBC 80
#define MIDA_VALOR_DEFECTE_ODBC 80

namespace
{
// The checks shared by both catalog readers; the connection, or null after its message.
CONNEXIO_ODBC *ComprovaSentenciaCataleg(BD_ODBC *bd, uint16_t i_con, uint16_t i_sent)
{
    // The order matters: the index is compared with NSentencies before hstmt is read at that
    // index, and the connection handle is tested before either.
    CONNEXIO_ODBC *con = DonaConnexio(bd, i_con);
    if (!con) return nullptr;
    if (!con->hdbc)
    {
        MostraErrorMissatge(msg_general::Connexio_ODBC_inexistent);
        return nullptr;
    }
    if (i_sent >= con->NSentencies)
    {
        MostraErrorMissatge(msg_general::Index_sentencia_ODBC_fora_rang);
        return nullptr;
    }
    if (!con->hstmt[i_sent])
    {
        MostraErrorMissatge(msg_general::Sentencia_ODBC_incorrecta);
        return nullptr;
    }
    return con;
}

// A maximum name length of the driver as a buffer size: 0 (no limit told) means `si_zero`.
size_t MidaNomInfo(BD_ODBC *bd, uint16_t i_con, int16_t tipus, size_t si_zero, size_t afegit)
{
    // The variable is 16 bits wide because the driver answers these name-length queries with a
    // 16-bit integer. A failed query is folded into the "no limit told" case: with si_zero 255 and
    // afegit 1, a driver limit of 30 gives 31, while 0 or a failure gives 255.
    uint16_t maxim = 0;
    if (!DonaInfoConnexioODBC(bd, i_con, tipus, &maxim, sizeof maxim, nullptr)) maxim = 0;
    return maxim == 0 ? si_zero : static_cast<size_t>(maxim) + afegit;
}

// A text column of the row kept in a member, converted; false when memory ran out.
bool GuardaColumna(char **desti, const std::vector<char> &buffer, SQLLEN indicador)
{
    // A NULL column has a negative indicator and an empty one has 0; both count as success and
    // leave the member as it was. The callers pass members already zeroed, so a null member later
    // means "no value", and false is left to mean only that the copy failed.
    if (indicador <= 0 || buffer[0] == '\0') return true;
    *desti = CopiaTextDesDeODBC(buffer.data());
    return *desti != nullptr;
}

// The end of a catalog read: the bindings go before their buffers do, then the cursor closes.
void TancaSentenciaCataleg(BD_ODBC *bd, uint16_t i_con, uint16_t i_sent)
{
    AlliberaSentenciaODBC(bd, i_con, i_sent, SQL_UNBIND);
    AlliberaSentenciaODBC(bd, i_con, i_sent, SQL_CLOSE);
}

const CAMP_ODBC *DonaCamp(const TAULA_ODBC *taula, uint32_t i)
{
    if (!taula || !taula->Camp || i >= taula->ncamps) return nullptr;
    return &taula->Camp[i];
}

// The next row of a catalogue statement: 1, 0 after the last, -1 after the error's report.
int SeguentFilaCataleg(SQLHSTMT sentencia)
{
    // With SQL_FETCH_NEXT the offset argument is ignored. A row that comes with a warning, such as
    // a text cut to its buffer, is reported and still returned as a valid row, so one long remark
    // does not end the reading.
    SQLRETURN r = SQLFetchScroll(sentencia, SQL_FETCH_NEXT, 1);
    if (r == SQL_NO_DATA) return 0;
    if (r != SQL_SUCCESS) InformaErrorODBC(nullptr, nullptr, sentencia);
    return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO ? 1 : -1;
}
} // namespace

// Releases what the field owns but not the CAMP_ODBC itself, which is an element of its table's
// Camp array. The associated tables are released one by one before the array that holds them.
// Clearing at the end leaves null pointers and zero counts, so a second call finds nothing to
// free.
void AlliberaCampODBC(CAMP_ODBC *camp)
{
    if (!camp) return;
    for (uint32_t i = 0; camp->TaulaAssociada && i < camp->NTaulesAssociades; i++)
        AlliberaTaulaBD(&camp->TaulaAssociada[i]);
    free(camp->TaulaAssociada);
    free(camp->nom);
    AlliberaCadenaMultiidioma(&camp->descripcio);
    AlliberaCadenaMultiidioma(&camp->separador);
    free(camp->TipusOriginal);
    free(camp->ValorDefecte);
    AlliberaArbreQualitatCamp(&camp->ParametresQualitat);
    memset(camp, 0, sizeof *camp);
}

// Each field is released before the Camp array, since the fields own texts of their own. The
// TAULA_ODBC itself is not freed: it may be an element of the connection's catalog. The final
// clearing makes a repeated call harmless and lets the columns be read again into the same entry.
void AlliberaTaulaODBC(TAULA_ODBC *taula)
{
    if (!taula) return;
    free(taula->directori);
    free(taula->propietari);
    free(taula->taula);
    free(taula->tipus_taula);
    free(taula->remarks);
    for (uint32_t i = taula->ncamps; taula->Camp && i > 0; i--)
        AlliberaCampODBC(&taula->Camp[i - 1]);
    free(taula->Camp);
    memset(taula, 0, sizeof *taula);
}

// Fills the connection's TaulaCataleg from SQLTables. A failure while rows are being read returns
// 0 but keeps the entries gathered so far in the connection, so the caller still has a partial
// list to release.
int LlegeixTaulesODBC(BD_ODBC *bd, uint16_t i_con, uint16_t i_sent, uint8_t tots_tipus)
{
    CONNEXIO_ODBC *con = ComprovaSentenciaCataleg(bd, i_con, i_sent);
    if (!con) return 0;
    // The list is only built from nothing. A caller that wants to refresh it must release the old
    // one and null the pointer first, or this ends in an error.
    if (con->TaulaCataleg)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return 0;
    }
    DIRECTORI_ACTUAL_ODBC carpeta(con->szNomFitxerDSN[0] ? DonaDirectoriDeCami(con->szNomFitxerDSN)
                                                         : nullptr);

    std::vector<char> columna[5];
    try
    {
        // The extra byte is for the terminator: a driver limit of 128 gives a buffer of 129 bytes.
        // The buffers are sized before binding and not resized afterwards, because the driver
        // keeps their addresses until they are unbound.
        columna[0].assign(MidaNomInfo(bd, i_con, SQL_MAX_CATALOG_NAME_LEN, MIDA_CAMI, 0) + 1, '\0');
        columna[1].assign(MidaNomInfo(bd, i_con, SQL_MAX_SCHEMA_NAME_LEN, MIDA_CAMI, 0) + 1, '\0');
        columna[2].assign(MidaNomInfo(bd, i_con, SQL_MAX_TABLE_NAME_LEN, MIDA_CAMI, 0) + 1, '\0');
        columna[3].assign(MIDA_TIPUS_TAULA_ODBC, '\0');
        columna[4].assign(MIDA_REMARKS_ODBC, '\0');
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return 0;
    }
    SQLHSTMT sentencia = con->hstmt[i_sent];
    // With every argument null the driver lists all it has, of all table types; the choice by type
    // is made row by row further down. A refusal is reported but returns 1 with TaulaCataleg still
    // null, so callers see an empty list and not a failure.
    SQLRETURN r = SQLTables(sentencia, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    if (r == SQL_SUCCESS_WITH_INFO)
        InformaErrorODBC(nullptr, nullptr, sentencia);
    else if (r != SQL_SUCCESS)
    {
        InformaErrorODBC(nullptr, nullptr, sentencia);
        return 1;
    }
    SQLLEN indicador[5] = {0, 0, 0, 0, 0};
    // The first five columns of the SQLTables result are, in order, catalog, schema, table name,
    // table type and remarks. The array of member pointers below follows the same order, so the
    // two must change together.
    for (SQLUSMALLINT c = 0; c < 5; c++)
        SQLBindCol(sentencia, c + 1, SQL_C_CHAR, columna[c].data(), static_cast<SQLLEN>(columna[c].size()),
                   &indicador[c]);

    int resultat = 1;
    for (;;)
    {
        const int fila = SeguentFilaCataleg(sentencia);
        if (fila <= 0)
        {
            if (fila < 0) resultat = 0;
            break;
        }
        // A NULL type leaves the previous row's text in the buffer, so the indicator decides and
        // the type is taken as empty. Such a row is then dropped unless all types were asked for.
        if (!ConservaTaulaCatalegODBC(indicador[3] > 0 ? columna[3].data() : "", tots_tipus)) continue;
        // The catalogue is held at its count; past 65,535 tables it cannot grow.
        uint16_t capacitat = con->NTaulesCataleg;
        if (!AmpliaVector(con->TaulaCataleg, capacitat, con->NTaulesCataleg + 1u, 1))
        {
            resultat = 0;
            break;
        }
        // The entry is counted before its texts are copied and zeroed at once. If a copy then
        // fails, the half-filled entry lies within the count and its missing members are null, so
        // the normal release handles it. The pointer is taken again on each pass because growing
        // the array may move it.
        TAULA_ODBC *taula = &con->TaulaCataleg[con->NTaulesCataleg++];
        memset(taula, 0, sizeof *taula);
        char **membre[5] = {&taula->directori, &taula->propietari, &taula->taula, &taula->tipus_taula,
                            &taula->remarks};
        bool ok = true;
        for (int c = 0; c < 5 && ok; c++)
            ok = GuardaColumna(membre[c], columna[c], indicador[c]);
        taula->IdGrafic = taula->ncamps;
        taula->IdEntitat = ID_ENTITAT_CATALEG_ODBC;
        if (!ok)
        {
            resultat = 0;
            break;
        }
    }
    TancaSentenciaCataleg(bd, i_con, i_sent);
    // The caller hands over the connection's last statement and allocates it again afterwards.
    AlliberaSentenciaODBC(bd, i_con, static_cast<uint16_t>(con->NSentencies - 1), 1);
    return resultat;
}

// Fills the Camp array of one catalog entry from SQLColumns. As in the table reader, a refusal by
// the driver returns 1 without fields, and a failure during the rows returns 0 with the fields
// read so far left in the entry.
int LlegeixCampsTaulaODBC(BD_ODBC *bd, uint16_t i_con, uint16_t i_sent, uint16_t i_taula)
{
    CONNEXIO_ODBC *con = ComprovaSentenciaCataleg(bd, i_con, i_sent);
    if (!con) return 0;
    if (!con->TaulaCataleg)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return 0;
    }
    if (i_taula >= con->NTaulesCataleg)
    {
        MostraErrorMissatge(msg_general::Index_taula_cataleg_ODBC_fora_rang);
        return 0;
    }
    TAULA_ODBC *taula = &con->TaulaCataleg[i_taula];
    // Fields are appended from zero, so an entry already described must be released before it is
    // read again. An entry for which no column came back still has a null Camp and can be tried
    // again.
    if (taula->Camp)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return 0;
    }
    std::vector<char> nom, tipus, remarks, defecte;
    try
    {
        nom.assign(MidaNomInfo(bd, i_con, SQL_MAX_COLUMN_NAME_LEN, MIDA_NOM_CAMP_ODBC, 1), '\0');
        tipus.assign(MIDA_TIPUS_CAMP_ODBC, '\0');
        remarks.assign(MIDA_REMARKS_ODBC, '\0');
        defecte.assign(MIDA_VALOR_DEFECTE_ODBC, '\0');
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return 0;
    }
    SQLHSTMT sentencia = con->hstmt[i_sent];
    // The converted names live in local strings that must outlast the SQLColumns call, which
    // receives pointers into them.
    std::string cataleg = TextAODBC(taula->directori), esquema = TextAODBC(taula->propietari),
                nom_taula = TextAODBC(taula->taula);
    // A member that is null in the catalog is passed as a null pointer, which leaves that part of
    // the search open, whereas an empty string would ask for objects without a catalog or schema.
    auto nom_o_null = [](const char *original, std::string &text)
    { return original ? reinterpret_cast<SQLCHAR *>(text.data()) : nullptr; };
    auto longitud = [](const char *original, const std::string &text)
    { return original ? static_cast<SQLSMALLINT>(text.size()) : static_cast<SQLSMALLINT>(0); };
    SQLRETURN r =
        SQLColumns(sentencia, nom_o_null(taula->directori, cataleg), longitud(taula->directori, cataleg),
                   nom_o_null(taula->propietari, esquema), longitud(taula->propietari, esquema),
                   nom_o_null(taula->taula, nom_taula), longitud(taula->taula, nom_taula), nullptr, 0);
    if (r == SQL_SUCCESS_WITH_INFO)
        InformaErrorODBC(nullptr, nullptr, sentencia);
    else if (r != SQL_SUCCESS)
    {
        InformaErrorODBC(nullptr, nullptr, sentencia);
        return 1;
    }
    SQLSMALLINT tipus_sql = 0, decimals = 0, radix = 0, nullable = 0;
    SQLINTEGER mida_columna = 0, longitud_buffer = 0;
    SQLLEN ind[10] = {0};
    // Binding starts at 4 because columns 1 to 3 of the result repeat the catalog, schema and
    // table. From 4 to 13 come name, SQL type, type name, size, buffer length, decimal digits,
    // radix, nullability, remarks and default value. The fixed-size numbers need no buffer length,
    // hence the 0.
    SQLBindCol(sentencia, 4, SQL_C_CHAR, nom.data(), static_cast<SQLLEN>(nom.size()), &ind[0]);
    SQLBindCol(sentencia, 5, SQL_C_SSHORT, &tipus_sql, 0, &ind[1]);
    SQLBindCol(sentencia, 6, SQL_C_CHAR, tipus.data(), static_cast<SQLLEN>(tipus.size()), &ind[2]);
    SQLBindCol(sentencia, 7, SQL_C_SLONG, &mida_columna, 0, &ind[3]);
    SQLBindCol(sentencia, 8, SQL_C_SLONG, &longitud_buffer, 0, &ind[4]);
    SQLBindCol(sentencia, 9, SQL_C_SSHORT, &decimals, 0, &ind[5]);
    SQLBindCol(sentencia, 10, SQL_C_SSHORT, &radix, 0, &ind[6]);
    SQLBindCol(sentencia, 11, SQL_C_SSHORT, &nullable, 0, &ind[7]);
    SQLBindCol(sentencia, 12, SQL_C_CHAR, remarks.data(), static_cast<SQLLEN>(remarks.size()), &ind[8]);
    SQLBindCol(sentencia, 13, SQL_C_CHAR, defecte.data(), static_cast<SQLLEN>(defecte.size()), &ind[9]);

    // Worked out once, since it is the same for every column. An unknown DBMS name counts as not
    // dBASE.
    bool dbase = con->DBMS_Nom && ComparaInsensible(con->DBMS_Nom, "DBASE") == 0;
    int resultat = 1;
    for (;;)
    {
        // A NULL column leaves its buffer as the previous row left it.
        tipus_sql = decimals = radix = nullable = 0;
        mida_columna = longitud_buffer = 0;
        const int fila = SeguentFilaCataleg(sentencia);
        if (fila <= 0)
        {
            if (fila < 0) resultat = 0;
            break;
        }
        uint32_t capacitat = taula->ncamps;
        if (!AmpliaVector(taula->Camp, capacitat, static_cast<size_t>(taula->ncamps) + 1, 1))
        {
            resultat = 0;
            break;
        }
        CAMP_ODBC *camp = &taula->Camp[taula->ncamps++];
        memset(camp, 0, sizeof *camp);
        // Unlike the other texts, a NULL name is stored as an empty string, so here a null nom can
        // only mean that the copy failed.
        camp->nom = CopiaTextDesDeODBC(ind[0] > 0 ? nom.data() : "");
        bool ok = camp->nom && GuardaColumna(&camp->descripcio.text[0], remarks, ind[8]) &&
                  GuardaColumna(&camp->TipusOriginal, tipus, ind[2]) &&
                  GuardaColumna(&camp->ValorDefecte, defecte, ind[9]);
        if (!ok)
        {
            resultat = 0;
            break;
        }
        // The numbers need no look at their indicators: they were set to 0 before the fetch, so a
        // NULL column reads as 0. Escala_Original keeps the driver's figure, while
        // AjustaEscalaCampODBC may replace Escala: a double without decimal digits ends with
        // Escala 16 and Escala_Original 0.
        camp->TipusDadaSQL = tipus_sql;
        camp->Precisio = static_cast<uint32_t>(mida_columna);
        camp->Longitud = static_cast<uint32_t>(longitud_buffer);
        camp->Escala = camp->Escala_Original = static_cast<uint16_t>(decimals);
        camp->Radix = static_cast<uint32_t>(static_cast<int32_t>(radix));
        camp->Nullable = static_cast<uint16_t>(nullable);
        AjustaEscalaCampODBC(camp, dbase);
    }
    TancaSentenciaCataleg(bd, i_con, i_sent);
    return resultat;
}

// Only the exact value 1 lifts the filter; any other value of tots_tipus filters as 0 does. A null
// type is dropped when filtering.
bool ConservaTaulaCatalegODBC(const char *tipus_taula, uint8_t tots_tipus)
{
    if (tots_tipus == 1) return true;
    return tipus_taula && (strcmp(tipus_taula, "TABLE") == 0 || strcmp(tipus_taula, "VIEW") == 0);
}

// A scale other than 0 is taken as told by the driver and left alone, so calling this twice
// changes nothing more.
void AjustaEscalaCampODBC(CAMP_ODBC *camp, bool dbase)
{
    if (dbase || camp->Escala != 0) return;
    if (camp->TipusDadaSQL == SQL_FLOAT || camp->TipusDadaSQL == SQL_DOUBLE)
        camp->Escala = 16;
    else if (camp->TipusDadaSQL == SQL_REAL)
        camp->Escala = 7;
}

// Types without a case, such as the binary ones, and a null field both give '-'. The letter
// decides whether a field is of known type, and so whether it takes room in the row laid out by
// CalculaDesplacamentsCampsODBC: moving a type to another group can change the row layout.
char DonaTipusDBFDeCampODBC(const CAMP_ODBC *camp)
{
    if (!camp) return '-';
    switch (camp->TipusDadaSQL)
    {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_DATE: // the date, time and timestamp codes of ODBC 2 come as text
    case SQL_TIME:
    case SQL_TIMESTAMP:
        return 'C';
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_BIGINT:
    case SQL_TINYINT:
        return 'N';
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
        return 'D';
    case SQL_BIT:
        return 'L';
    default:
        return '-';
    }
}

char DonaTipusCampODBC(const TAULA_ODBC *taula, uint32_t i)
{
    return DonaTipusDBFDeCampODBC(DonaCamp(taula, i));
}

int EsTipusCampODBCConegut(const TAULA_ODBC *taula, uint32_t i)
{
    return EsTipusCampDBFConegut(DonaTipusCampODBC(taula, i)) ? 1 : 0;
}

// AmpladaReal, when set, takes precedence over Display_Size. The row layout uses Display_Size
// alone, so this width must not be used to find a field inside a row buffer.
uint32_t DonaAmpladaCampODBC(const CAMP_ODBC *camp)
{
    if (!camp) return 0;
    return camp->AmpladaReal != 0 ? camp->AmpladaReal : camp->Display_Size;
}

uint32_t DonaAmpladaCampTaulaODBC(const TAULA_ODBC *taula, uint32_t i)
{
    return DonaAmpladaCampODBC(DonaCamp(taula, i));
}

// Adds the widths of all fields, of known type or not, and without terminators. It is therefore
// not the size of a row buffer: two known fields of widths 10 and 5 give 15 here but 17 in
// CalculaDesplacamentsCampsODBC.
uint32_t DonaAmpladaRegistreODBC(const TAULA_ODBC *taula)
{
    uint32_t suma = 0;
    for (uint32_t i = 0; taula && taula->Camp && i < taula->ncamps; i++)
        suma += DonaAmpladaCampODBC(&taula->Camp[i]);
    return suma;
}

// Gives each field two running offsets, without and with a terminator per field, and sums the
// sizes of the row and of the indicators (4 bytes per known field). With display widths 10, 20 and
// 5, the second of unknown type, the offsets are 0, 10, 10 and 0, 11, 11, the row takes 11 + 6 =
// 17 bytes and the indicators 8. Display_Size has to be final before the call, or the offsets no
// longer match.
int CalculaDesplacamentsCampsODBC(TAULA_ODBC *taula, uint32_t *bytes_fila, uint32_t *bytes_indicadors)
{
    *bytes_fila = 0;
    *bytes_indicadors = 0;
    uint32_t coneguts = 0;
    for (uint32_t i = 0; taula && taula->Camp && i < taula->ncamps; i++)
        if (EsTipusCampODBCConegut(taula, i))
        {
            *bytes_fila += taula->Camp[i].Display_Size + 1;
            coneguts++;
        }
    // A null table also ends here with both totals at 0, which is why the loop below can use the
    // table without testing it.
    if (coneguts == 0)
    {
        MostraErrorMissatge(msg_general::Taula_s_sense_camps_valids,
                            taula && taula->tipus_taula ? taula->tipus_taula : "");
        return 1;
    }
    *bytes_indicadors = 4 * coneguts;
    // Each offset is built on that of the field before, so the order must be ascending. Field 0 is
    // not written: its offsets must already be 0, as they are in a cleared field.
    for (uint32_t i = 1; i < taula->ncamps; i++)
    {
        CAMP_ODBC *anterior = &taula->Camp[i - 1], *camp = &taula->Camp[i];
        if (EsTipusCampODBCConegut(taula, i - 1))
        {
            camp->BytesAcumulatsDisplay_Size = anterior->BytesAcumulatsDisplay_Size + anterior->Display_Size;
            camp->BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles =
                anterior->BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles + anterior->Display_Size + 1;
        }
        else
        {
            // A field of unknown type takes no room, so the next one inherits its offset. The
            // offset of an unknown field is thus that of the following known one and must not be
            // used to read a value.
            camp->BytesAcumulatsDisplay_Size = anterior->BytesAcumulatsDisplay_Size;
            camp->BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles =
                anterior->BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
        }
    }
    return 0;
}

const char *DonaNomCampODBC(const TAULA_ODBC *taula, uint32_t i)
{
    static char nom[MIDA_NOM_CAMP_ODBC];
    const CAMP_ODBC *camp = DonaCamp(taula, i);
    CopiaCadenaLimitada(nom, camp && camp->nom ? camp->nom : "", sizeof nom);
    return nom;
}

const char *DonaDescripcioCampODBC(const TAULA_ODBC *taula, uint32_t i, int idioma)
{
    static char descripcio[MIDA_DESCRIPCIO_CAMP_ODBC];
    const CAMP_ODBC *camp = DonaCamp(taula, i);
    const char *text = "";
    if (camp)
    {
        const char *d =
            idioma >= 0 && idioma < N_IDIOMES_CADENA_MULTIIDIOMA ? camp->descripcio.text[idioma] : nullptr;
        // A language out of range, or one without text, falls back to the field name, so something
        // can be shown whenever the field has a name. DonaDescripcioCampODBCSenseNom gives an
        // empty text in those cases, which lets a caller tell that there is no description.
        text = d && *d ? d : (camp->nom ? camp->nom : "");
    }
    CopiaCadenaLimitada(descripcio, text, sizeof descripcio);
    return descripcio;
}

const char *DonaDescripcioCampODBCSenseNom(const TAULA_ODBC *taula, uint32_t i, int idioma)
{
    static char descripcio[MIDA_DESCRIPCIO_CAMP_ODBC];
    const CAMP_ODBC *camp = DonaCamp(taula, i);
    const char *d = camp && idioma >= 0 && idioma < N_IDIOMES_CADENA_MULTIIDIOMA
                        ? camp->descripcio.text[idioma]
                        : nullptr;
    CopiaCadenaLimitada(descripcio, d ? d : "", sizeof descripcio);
    return descripcio;
}

// Returns the first match in field order, ignoring case. An empty name can match here, since a
// column that came without a name is stored with an empty one; ExisteixCampODBC skips such fields
// and answers 0.
int32_t DonaIndexCampODBC(const TAULA_ODBC *taula, const char *nom)
{
    for (uint32_t i = 0; taula && taula->Camp && nom && i < taula->ncamps; i++)
        if (taula->Camp[i].nom && ComparaInsensible(taula->Camp[i].nom, nom) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

int ExisteixCampODBC(const TAULA_ODBC *taula, const char *nom)
{
    for (uint32_t i = 0; taula && taula->Camp && nom && i < taula->ncamps; i++)
        if (taula->Camp[i].nom && taula->Camp[i].nom[0] && ComparaInsensible(taula->Camp[i].nom, nom) == 0)
            return 1;
    return 0;
}

// Points into the field itself and not to a static buffer, so it lasts as long as the table does.
// For an existing field it can be null, because the catalog reader leaves the member null when the
// driver gives no type name.
const char *DonaTipusOriginalCampODBC(const TAULA_ODBC *taula, uint32_t i)
{
    const CAMP_ODBC *camp = DonaCamp(taula, i);
    return camp ? camp->TipusOriginal : "";
}

uint32_t DonaCampEnllacODBC(const TAULA_ODBC *taula, uint32_t i)
{
    const CAMP_ODBC *camp = DonaCamp(taula, i);
    return camp ? camp->EsLink : 0;
}

uint32_t DonaCampIncrustatODBC(const TAULA_ODBC *taula, uint32_t i)
{
    const CAMP_ODBC *camp = DonaCamp(taula, i);
    return camp ? camp->EsEmbed : 0;
}

uint32_t DonaCampExpressioODBC(const TAULA_ODBC *taula, uint32_t i)
{
    const CAMP_ODBC *camp = DonaCamp(taula, i);
    return camp ? camp->EsExpressio : 0;
}

// The name of the original table comes first, then the name in the query's own description, and
// last its remarks, which DonaSQLBDODBC hands out as the statement text. Null is a possible
// answer, for a null source, a query without description or one with neither text, while a source
// without queries gives an empty string.
const char *DonaNomTaulaODBC(const BD_ODBC *bd)
{
    if (!bd) return nullptr;
    if (!bd->ConsultaSQL || bd->NConsultesSQL == 0) return "";
    const CONSULTA_SQL *consulta = &bd->ConsultaSQL[0];
    if (consulta->taula_odbc_ori && consulta->taula_odbc_ori->taula) return consulta->taula_odbc_ori->taula;
    if (!consulta->taula_odbc) return nullptr;
    if (consulta->taula_odbc->taula) return consulta->taula_odbc->taula;
    return consulta->taula_odbc->remarks;
}

// Counts the terminator, so it is the room CopiaNomTaulaODBC needs in its destination; a null name
// gives 1.
size_t DonaLongitudNomTaulaODBC(const BD_ODBC *bd)
{
    const char *nom = DonaNomTaulaODBC(bd);
    return nom ? strlen(nom) + 1 : 1;
}

int CopiaNomTaulaODBC(char *desti, const BD_ODBC *bd)
{
    // When this returns 1 the destination is left unwritten, so the caller must not read it. An
    // empty name is copied as such and returns 0.
    const char *nom = DonaNomTaulaODBC(bd);
    if (!desti || !nom) return 1;
    memcpy(desti, nom, strlen(nom) + 1);
    return 0;
}

uint32_t DonaNCampsConsultaODBC(const BD_ODBC *bd, uint32_t i_consulta)
{
    if (!bd || !bd->ConsultaSQL || i_consulta >= bd->NConsultesSQL || !bd->ConsultaSQL[i_consulta].taula_odbc)
        return 0;
    return bd->ConsultaSQL[i_consulta].taula_odbc->ncamps;
}

const char *DonaSQLBDODBC(const TAULA_BD *taula)
{
    // The kind is tested before the cast because the handle holds an untyped pointer, which is a
    // BD_ODBC only for this kind.
    if (!taula || taula->tipus != TAULA_BD_ODBC || !taula->taula) return "";
    const auto *bd = static_cast<const BD_ODBC *>(taula->taula);
    if (!bd->ConsultaSQL || bd->NConsultesSQL == 0 || !bd->ConsultaSQL[0].taula_odbc) return "";
    const char *sql = bd->ConsultaSQL[0].taula_odbc->remarks;
    return sql ? sql : "";
}

void FormataDataODBC_a_Normal(void *camp, char *text, uint8_t mode)
{
    if (!text) return;
    // Eight blanks need 9 bytes. An empty or short text returns early, so the descriptor in camp
    // keeps its widths.
    if (!text[0])
    {
        strcpy(text, "        ");
        return;
    }
    // Removes the time of a timestamp: "2024-12-31 10:20:30" becomes "2024-12-31". Mode 1 skips
    // the cut, but only its first ten characters are used in any case.
    if (mode != 1) TallaCadenaAlCaracter(text, ' ');
    // Only full dates of ten characters are turned; anything shorter stays as it came.
    if (strlen(text) < 10) return;
    // Each entry is the position in the old text of the character that goes there. The first order
    // turns "31/12/2024" into "2024/12/31" and the second turns "2024-12-31" into "31-12-2024";
    // the separators move along unchanged. The digits are not checked, so a text already in the
    // target order would be scrambled.
    static const int kDeDiaAAny[10] = {6, 7, 8, 9, 5, 3, 4, 2, 0, 1};
    static const int kDeAnyADia[10] = {8, 9, 7, 5, 6, 4, 0, 1, 2, 3};
    const int *ordre = mode == 1 ? kDeDiaAAny : kDeAnyADia;
    // A separate buffer is needed because the positions overlap: writing straight into the text
    // would overwrite characters still to be read.
    char nou[11];
    for (int i = 0; i < 10; i++)
        nou[i] = text[ordre[i]];
    nou[10] = '\0';
    memcpy(text, nou, sizeof nou);
    // In mode 2 a null camp also skips NormalitzaTextData, so the text then stays day-first with
    // its separators.
    if (mode == 1 || !camp) return;
    if (mode == 2)
    {
        if (!NormalitzaTextData(text, 0))
            MostraError("Internal Error in FormataDataODBC_a_Normal()");
        else
            static_cast<CAMP_BD_XP *>(camp)->BytesPerCamp = 8;
    }
    else if (mode == 0)
    {
        // The mode alone tells what camp points to: a CAMP_ODBC in mode 0 and a CAMP_BD_XP in mode
        // 2. A mismatched pair would write into the wrong structure. Changing Display_Size also
        // changes the row layout, so offsets computed earlier no longer apply to the new width.
        static_cast<CAMP_ODBC *>(camp)->Display_Size = 10;
        static_cast<CAMP_ODBC *>(camp)->AmpladaReal = 10;
    }
}
