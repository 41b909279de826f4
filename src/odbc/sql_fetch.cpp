#include "odbc/sql_fetch.h"

#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_diagnostics.h"
#include "odbc/odbc_texts.h"
#include "odbc/sql_statements.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Bytes of the staging area for each character of a column's display size: the UTF-8 form of a
// Windows-1252 character takes at most three.
const size_t kBytesUTF8PerCaracter = 3;

// Where the values of one known column lie in a row and in the staging area.
struct COLUMNA
{
    uint32_t camp;    // field index
    uint32_t display; // display size (bytes of the Windows-1252 text)
    uint32_t text;    // offset of the text in a row
    size_t entrada;   // offset of the text in a staging row
    size_t mida_entrada;
};

struct DISPOSICIO
{
    uint32_t T = 0, I = 0;
    std::vector<COLUMNA> columnes;
    size_t W = 0;          // bytes of a staging row
    size_t indicadors = 0; // offset of the SQLLEN indicators in a staging row
    size_t Fila() const { return static_cast<size_t>(T) + I; }
};

size_t Alinea8(size_t n)
{
    return (n + 7) & ~static_cast<size_t>(7);
}

// The row layout of the result description; false after its message. Display sizes out of range
// are brought within what a row may hold first.
bool PreparaDisposicio(TAULA_ODBC *t, DISPOSICIO &d)
{
    uint64_t suma = 0;
    for (uint32_t i = 0; i < t->ncamps; i++)
        if (EsTipusCampODBCConegut(t, i))
        {
            CAMP_ODBC &c = t->Camp[i];
            c.Display_Size = LimitaDisplaySizeODBC(static_cast<int32_t>(c.Display_Size), c.TipusDadaSQL);
            suma += static_cast<uint64_t>(c.Display_Size) + 1 + 4;
        }
    if (suma > UINT32_MAX)
    {
        MostraSenseMemoria();
        return false;
    }
    if (CalculaDesplacamentsCampsODBC(t, &d.T, &d.I) != 0) return false;
    size_t entrada = 0;
    for (uint32_t i = 0; i < t->ncamps; i++)
    {
        if (!EsTipusCampODBCConegut(t, i)) continue;
        const CAMP_ODBC &c = t->Camp[i];
        COLUMNA col{i, c.Display_Size, c.BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles, entrada,
                    kBytesUTF8PerCaracter * c.Display_Size + 1};
        entrada += col.mida_entrada;
        d.columnes.push_back(col);
    }
    d.indicadors = Alinea8(entrada);
    d.W = d.indicadors + sizeof(SQLLEN) * d.columnes.size();
    return true;
}

// Sets a statement attribute; the diagnostics of anything but success. The result of the call.
SQLRETURN FixaAtribut(SQLHSTMT s, SQLINTEGER atribut, SQLPOINTER valor)
{
    SQLRETURN r = SQLSetStmtAttr(s, atribut, valor, 0);
    if (r != SQL_SUCCESS) InformaErrorODBC(nullptr, nullptr, s);
    return r;
}

// Binds the known columns into a staging area of rows of d.W bytes. The result of the first call
// that did not succeed, or success.
SQLRETURN LligaColumnes(SQLHSTMT s, const DISPOSICIO &d, char *entrada)
{
    SQLRETURN pitjor = SQL_SUCCESS;
    for (size_t k = 0; k < d.columnes.size(); k++)
    {
        const COLUMNA &c = d.columnes[k];
        SQLRETURN r = SQLBindCol(s, static_cast<SQLUSMALLINT>(c.camp + 1), SQL_C_CHAR, entrada + c.entrada,
                                 static_cast<SQLLEN>(c.mida_entrada),
                                 reinterpret_cast<SQLLEN *>(entrada + d.indicadors + sizeof(SQLLEN) * k));
        if (r != SQL_SUCCESS)
        {
            InformaErrorODBC(nullptr, nullptr, s);
            if (pitjor == SQL_SUCCESS || !SQL_SUCCEEDED(r)) pitjor = r;
            if (!SQL_SUCCEEDED(r)) break;
        }
    }
    return pitjor;
}

// Nothing of a call stays bound to its buffers once it returns.
void DeslligaSentencia(SQLHSTMT s)
{
    SQLFreeStmt(s, SQL_UNBIND);
    SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(s, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
}

int32_t LlegeixIndicador(const char *fila, const DISPOSICIO &d, size_t k)
{
    int32_t v;
    memcpy(&v, fila + d.T + 4 * k, sizeof v);
    return v;
}

// One staged row into a row of the layout: values converted to Windows-1252, cut to their
// display size; the indicator their whole length.
void ConverteixFila(const DISPOSICIO &d, char *entrada, char *fila)
{
    for (size_t k = 0; k < d.columnes.size(); k++)
    {
        const COLUMNA &c = d.columnes[k];
        SQLLEN llegit;
        memcpy(&llegit, entrada + d.indicadors + sizeof(SQLLEN) * k, sizeof llegit);
        char *desti = fila + c.text;
        int32_t indicador;
        if (llegit == SQL_NULL_DATA || llegit == SQL_NO_TOTAL)
        {
            desti[0] = '\0';
            indicador = static_cast<int32_t>(llegit);
        }
        else
        {
            char *valor = entrada + c.entrada;
            valor[c.mida_entrada - 1] = '\0';
            TextDesDeODBC(valor);
            size_t l = strlen(valor);
            memcpy(desti, valor, l < c.display ? l : c.display);
            desti[l < c.display ? l : c.display] = '\0';
            // A value the driver had to cut is longer than anything the row holds.
            if (llegit >= static_cast<SQLLEN>(c.mida_entrada) && l < c.display) l = c.display;
            indicador = l > INT32_MAX ? INT32_MAX : static_cast<int32_t>(l);
        }
        memcpy(fila + d.T + 4 * k, &indicador, sizeof indicador);
    }
}

// Real widths from the rows held, then the packed offsets of every field.
void AcabaFiles(TAULA_ODBC *t, const DISPOSICIO &d, char **files, uint32_t inici, uint32_t n)
{
    for (uint32_t r = inici; r < n; r++)
        for (size_t k = 0; k < d.columnes.size(); k++)
        {
            int32_t indicador = LlegeixIndicador(files[r], d, k);
            CAMP_ODBC &c = t->Camp[d.columnes[k].camp];
            if (indicador == SQL_NULL_DATA || indicador == SQL_NO_TOTAL)
                files[r][d.columnes[k].text] = '\0';
            else if (indicador > 0 && static_cast<uint32_t>(indicador) > c.AmpladaReal)
                c.AmpladaReal = static_cast<uint32_t>(indicador);
        }
    for (const COLUMNA &col : d.columnes)
    {
        CAMP_ODBC &c = t->Camp[col.camp];
        if (c.AmpladaReal > c.Display_Size) c.AmpladaReal = c.Display_Size;
    }
    for (uint32_t i = 1; i < t->ncamps; i++)
    {
        CAMP_ODBC &a = t->Camp[i - 1], &c = t->Camp[i];
        if (EsTipusCampODBCConegut(t, i - 1))
        {
            c.BytesAcumulats = a.BytesAcumulats + a.AmpladaReal;
            c.BytesAcumulats2 = a.BytesAcumulats2 + a.AmpladaReal + 1;
        }
        else
        {
            c.BytesAcumulats = a.BytesAcumulats;
            c.BytesAcumulats2 = a.BytesAcumulats2;
        }
    }
}

bool EsTipusSELECT(const char *tipus)
{
    return tipus && strlen(tipus) >= 6 && ComparaInsensibleN(tipus, SQL_SELECT, 6) == 0;
}

// The refusals shared by the readers; false after the message.
bool ComprovaLectura(const TAULA_ODBC *t, char ***fila, bool fila_buida, uint32_t *llegides)
{
    if (!t || !fila || !llegides || (fila_buida && *fila))
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return false;
    }
    return true;
}

// A result description without fields has nothing to read; false after the message.
bool TeCamps(const TAULA_ODBC *t)
{
    if (t->Camp && t->ncamps > 0) return true;
    MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
    return false;
}

void AlliberaTaulaFiles(char ***fila)
{
    if (!*fila) return;
    free((*fila)[0]);
    free(*fila);
    *fila = nullptr;
}
} // namespace

int CarregaFilesODBC(SQLHSTMT sentencia, TAULA_ODBC *taula, char ***fila, uint32_t files, uint16_t codi,
                     int32_t desplacament, uint32_t *llegides, uint16_t **estat, uint32_t *bytes_text,
                     uint8_t mantenir, uint32_t *mida_buffer)
{
    if (llegides) *llegides = 0;
    if (files == 0)
    {
        MostraErrorMissatge(msg_general::Files_bloc_ODBC_incorrectes_I64u, static_cast<uint64_t>(files));
        return 0;
    }
    if (!ComprovaLectura(taula, fila, false, llegides) || (mantenir && !mida_buffer))
    {
        if (mantenir && !mida_buffer) MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return 0;
    }
    if (!EsTipusSELECT(taula->tipus_taula))
    {
        MostraInformacioMissatge(msg_general::Sentencia_SQL_s_sense_files, taula->tipus_taula);
        return 1;
    }
    if (!TeCamps(taula)) return 0;
    SQLUSMALLINT orientacio = codi == CODI_FILES_SEGUENTS_ODBC   ? SQL_FETCH_NEXT
                              : codi == CODI_FILES_PRIMERES_ODBC ? SQL_FETCH_FIRST
                                                                 : codi;
    DISPOSICIO d;
    if (!PreparaDisposicio(taula, d)) return 0;
    if (bytes_text) *bytes_text = d.T;
    const size_t necessari = d.Fila() * files;

    // The data block of this call: new, or the caller's kept one (grown when short).
    char *bloc = nullptr;
    bool bloc_nou = false;
    if (!mantenir || !*fila || !(*fila)[0])
    {
        bloc = static_cast<char *>(calloc(necessari ? necessari : 1, 1));
        bloc_nou = true;
        if (bloc && mantenir) *mida_buffer = static_cast<uint32_t>(necessari);
    }
    else if (*mida_buffer < necessari)
    {
        bloc = static_cast<char *>(ReassignaIZera((*fila)[0], necessari, *mida_buffer));
        if (bloc)
        {
            (*fila)[0] = bloc; // the old row table stays usable until it is made again
            *mida_buffer = static_cast<uint32_t>(necessari);
            bloc_nou = true;
        }
    }
    else
    {
        bloc = (*fila)[0];
        memset(bloc, 0, *mida_buffer);
    }
    if (!bloc)
    {
        MostraSenseMemoria();
        return 0;
    }
    if (mantenir && bloc_nou)
    {
        // A kept block gets a row table of one pointer per row of the rowset.
        char **taula_files = static_cast<char **>(calloc(files, sizeof(char *)));
        if (!taula_files)
        {
            if (!*fila) free(bloc);
            MostraSenseMemoria();
            return 0;
        }
        for (uint32_t r = 0; r < files; r++)
            taula_files[r] = bloc + r * d.Fila();
        free(*fila);
        *fila = taula_files;
    }
    auto allibera_bloc = [&]()
    {
        if (!mantenir) free(bloc);
    };

    if (estat)
    {
        free(*estat);
        *estat = static_cast<uint16_t *>(calloc(files, sizeof(uint16_t)));
        if (!*estat)
        {
            allibera_bloc();
            MostraSenseMemoria();
            return 0;
        }
    }
    char *entrada = static_cast<char *>(calloc(d.W * files, 1));
    if (!entrada)
    {
        allibera_bloc();
        MostraSenseMemoria();
        return 0;
    }
    SQLULEN n_llegides = 0;
    FixaAtribut(sentencia, SQL_ATTR_ROW_ARRAY_SIZE,
                reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(files)));
    FixaAtribut(sentencia, SQL_ATTR_ROWS_FETCHED_PTR, &n_llegides);
    FixaAtribut(sentencia, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(d.W));
    if (estat) FixaAtribut(sentencia, SQL_ATTR_ROW_STATUS_PTR, *estat);
    if (!SQL_SUCCEEDED(LligaColumnes(sentencia, d, entrada)))
    {
        DeslligaSentencia(sentencia);
        free(entrada);
        allibera_bloc();
        return 0;
    }
    SQLRETURN r = SQLFetchScroll(sentencia, orientacio, desplacament);
    DeslligaSentencia(sentencia);
    uint32_t n = n_llegides < files ? static_cast<uint32_t>(n_llegides) : files;

    if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO)
    {
        if (n < files && (codi == SQL_FETCH_NEXT || codi == SQL_FETCH_PRIOR))
        {
            // A short rowset: the last (or first) whole one is read instead.
            free(entrada);
            allibera_bloc();
            if (estat)
            {
                free(*estat);
                *estat = nullptr;
            }
            return CarregaFilesODBC(sentencia, taula, fila, files,
                                    codi == SQL_FETCH_NEXT ? SQL_FETCH_LAST : SQL_FETCH_FIRST, 0, llegides,
                                    estat, bytes_text, mantenir, mida_buffer);
        }
        if (estat)
        {
            if (n == 0)
            {
                free(*estat);
                *estat = nullptr;
            }
            else if (uint16_t *curt = static_cast<uint16_t *>(realloc(*estat, n * sizeof(uint16_t))))
                *estat = curt;
        }
        for (uint32_t f = 0; f < n; f++)
            ConverteixFila(d, entrada + f * d.W, bloc + f * d.Fila());
        free(entrada);
        if (!mantenir)
        {
            // Row 0 always points at the block, also with no row.
            char **taula_files = static_cast<char **>(calloc(n ? n : 1, sizeof(char *)));
            if (!taula_files)
            {
                free(bloc);
                MostraSenseMemoria();
                return 0;
            }
            for (uint32_t f = 0; f < (n ? n : 1); f++)
                taula_files[f] = bloc + f * d.Fila();
            AlliberaTaulaFiles(fila);
            *fila = taula_files;
        }
        AcabaFiles(taula, d, *fila, 0, n);
        *llegides = n;
        return 1;
    }
    free(entrada);
    if (r == SQL_NO_DATA && (codi == CODI_FILES_SEGUENTS_ODBC || codi == CODI_FILES_PRIMERES_ODBC))
    {
        allibera_bloc();
        return 1;
    }
    // The end of the result has no diagnostics: its return code tells it.
    if (r == SQL_NO_DATA) InformaRetornODBC(r);
    InformaErrorODBC(nullptr, nullptr, sentencia);
    allibera_bloc();
    return 0;
}

int LlegeixFilesODBC(SQLHSTMT sentencia, TAULA_ODBC *taula, char ***fila, uint32_t files, uint16_t codi,
                     int32_t desplacament, uint32_t *llegides, uint16_t **estat, uint32_t *bytes_text)
{
    return CarregaFilesODBC(sentencia, taula, fila, files, codi, desplacament, llegides, estat, bytes_text, 0,
                            nullptr);
}

int CarregaTotesFilesODBC(SQLHSTMT sentencia, TAULA_ODBC *taula, char ***fila, uint32_t capacitat,
                          uint32_t files_bloc, uint32_t *llegides, uint32_t *bytes_text)
{
    if (llegides) *llegides = 0;
    if (files_bloc == 0)
    {
        MostraErrorMissatge(msg_general::Files_bloc_ODBC_incorrectes_I64u, static_cast<uint64_t>(files_bloc));
        return 0;
    }
    if (!ComprovaLectura(taula, fila, true, llegides)) return 0;
    if (taula->tipus_taula && !EsTipusSELECT(taula->tipus_taula))
    {
        MostraInformacioMissatge(msg_general::Sentencia_SQL_s_sense_files, taula->tipus_taula);
        return 1;
    }
    if (!TeCamps(taula)) return 0;
    DISPOSICIO d;
    if (!PreparaDisposicio(taula, d)) return 0;
    if (bytes_text) *bytes_text = d.T;

    char *entrada = static_cast<char *>(calloc(d.W * files_bloc, 1));
    char **taula_files = static_cast<char **>(calloc(capacitat ? capacitat : 1, sizeof(char *)));
    char *bloc = static_cast<char *>(calloc(capacitat ? d.Fila() * capacitat : 1, 1));
    if (!entrada || !taula_files || !bloc)
    {
        free(entrada);
        free(taula_files);
        free(bloc);
        MostraSenseMemoria();
        return 0;
    }
    for (uint32_t f = 0; f < (capacitat ? capacitat : 1); f++)
        taula_files[f] = bloc + f * d.Fila();

    SQLULEN n_llegides = 0;
    FixaAtribut(sentencia, SQL_ATTR_ROW_ARRAY_SIZE,
                reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(files_bloc)));
    FixaAtribut(sentencia, SQL_ATTR_ROWS_FETCHED_PTR, &n_llegides);
    FixaAtribut(sentencia, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(d.W));
    if (!SQL_SUCCEEDED(LligaColumnes(sentencia, d, entrada)))
    {
        DeslligaSentencia(sentencia);
        free(entrada);
        free(taula_files);
        free(bloc);
        return 0;
    }
    uint32_t guardades = 0;
    uint64_t sobrants = 0;
    for (;;)
    {
        n_llegides = 0;
        SQLRETURN r = SQLFetchScroll(sentencia, SQL_FETCH_NEXT, 0);
        if (r == SQL_SUCCESS_WITH_INFO) InformaErrorODBC(nullptr, nullptr, sentencia);
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO)
        {
            if (r != SQL_NO_DATA) InformaErrorODBC(nullptr, nullptr, sentencia);
            break;
        }
        uint32_t n = n_llegides < files_bloc ? static_cast<uint32_t>(n_llegides) : files_bloc;
        for (uint32_t f = 0; f < n; f++)
        {
            // The result grew since it was counted: what does not fit is counted, not kept.
            if (guardades >= capacitat)
            {
                sobrants++;
                continue;
            }
            ConverteixFila(d, entrada + f * d.W, taula_files[guardades]);
            guardades++;
        }
        if (n == 0) break;
    }
    DeslligaSentencia(sentencia);
    free(entrada);
    if (sobrants > 0)
        MostraErrorMissatge(msg_general::Files_ODBC_no_llegides_u_u,
                            static_cast<uint32_t>(sobrants > UINT32_MAX ? UINT32_MAX : sobrants), capacitat);
    AcabaFiles(taula, d, taula_files, 0, guardades);
    *fila = taula_files;
    *llegides = guardades;
    return 1;
}

int CarregaFilesUnaAUnaODBC(SQLHSTMT sentencia, TAULA_ODBC *taula, char ***fila, uint32_t *llegides,
                            uint32_t *bytes_text, uint8_t avisos)
{
    if (llegides) *llegides = 0;
    if (!ComprovaLectura(taula, fila, true, llegides)) return 1;
    if (taula->tipus_taula && !EsTipusSELECT(taula->tipus_taula))
    {
        MostraInformacioMissatge(msg_general::Sentencia_SQL_s_sense_files, taula->tipus_taula);
        return 0;
    }
    if (!TeCamps(taula)) return 1;
    DISPOSICIO d;
    if (!PreparaDisposicio(taula, d)) return 1;
    if (bytes_text) *bytes_text = d.T;
    // Without `avisos` a warning of an attribute or of a binding ends the reading.
    auto refusat = [&](SQLRETURN r) { return r == SQL_SUCCESS_WITH_INFO && !avisos; };
    if (refusat(FixaAtribut(sentencia, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}))))
        return 1;
    std::vector<char> entrada;
    try
    {
        entrada.assign(d.W, '\0');
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return 1;
    }
    SQLRETURN r = FixaAtribut(sentencia, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(d.W));
    if (refusat(r)) return 1;
    r = LligaColumnes(sentencia, d, entrada.data());
    if (!SQL_SUCCEEDED(r) || refusat(r))
    {
        DeslligaSentencia(sentencia);
        return 1;
    }

    char **taula_files = nullptr;
    char *bloc = nullptr;
    uint32_t n = 0, capacitat = 0;
    int errors_seguits = 0, resultat = 0;
    for (;;)
    {
        memset(entrada.data(), 0, entrada.size());
        r = SQLFetchScroll(sentencia, SQL_FETCH_NEXT, 1);
        if (r == SQL_NO_DATA) break;
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO)
        {
            InformaErrorODBC(nullptr, nullptr, sentencia);
            if (++errors_seguits < MAX_ERRORS_SEGUITS_FILES_ODBC) continue;
            MostraErrorMissatge(msg_general::Lectura_ODBC_aturada_u, n);
            resultat = 1;
            break;
        }
        errors_seguits = 0;
        if (r == SQL_SUCCESS_WITH_INFO && avisos) InformaErrorODBC(nullptr, nullptr, sentencia);
        if (n == capacitat)
        {
            // The block grows by doubling; the row table follows it.
            uint32_t nova = capacitat ? (capacitat > UINT32_MAX / 2 ? UINT32_MAX : capacitat * 2) : 16;
            char *b = n < UINT32_MAX ? static_cast<char *>(realloc(bloc, d.Fila() * nova)) : nullptr;
            char **t = b ? static_cast<char **>(realloc(taula_files, nova * sizeof(char *))) : nullptr;
            if (b) bloc = b;
            if (!t)
            {
                free(bloc);
                free(taula_files);
                n = 0;
                taula_files = nullptr;
                MostraSenseMemoria();
                DeslligaSentencia(sentencia);
                *fila = nullptr;
                return 1;
            }
            taula_files = t;
            capacitat = nova;
            for (uint32_t f = 0; f < capacitat; f++)
                taula_files[f] = bloc + f * d.Fila();
        }
        ConverteixFila(d, entrada.data(), taula_files[n]);
        n++;
        AcabaFiles(taula, d, taula_files, n - 1, n);
    }
    DeslligaSentencia(sentencia);
    SQLRETURN tancat = SQLFreeStmt(sentencia, SQL_CLOSE);
    if (!SQL_SUCCEEDED(tancat) || (tancat == SQL_SUCCESS_WITH_INFO && avisos))
        InformaErrorODBC(nullptr, nullptr, sentencia);
    *fila = taula_files;
    *llegides = n;
    return resultat;
}
