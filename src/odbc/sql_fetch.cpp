// Rows of an ODBC result read into a table's rows. In this file:
// - the row layout from the result description, the staging area the columns are bound to, and
//   the values too long for their slot, read whole in pieces and widening the layout;
// - rowsets fetched one row at a time, with the cursor position each statement was left at;
// - the readers: a number of rows from an orientation (CarregaFilesODBC, LlegeixFilesODBC),
//   every row (CarregaTotesFilesODBC) and one row after another (CarregaFilesUnaAUnaODBC).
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
#include <map>
#include <new>
#include <string>
#include <vector>

namespace
{
// Bytes of the staging area for each character of a column's display size: the UTF-8 form of a
// Windows-1252 character takes at most three.
const size_t kBytesUTF8PerCaracter = 3;
// Bytes of each piece in which a value longer than its staging slot is read.
const size_t kBytesTros = 4096;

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

// A value that did not fit its staging slot, read whole (Windows-1252, as a row holds it).
struct VALOR_SENCER
{
    uint32_t fila;
    size_t k; // known column
    std::string text;
};
using VALORS_SENCERS = std::vector<VALOR_SENCER>;

size_t Alinea8(size_t n)
{
    return (n + 7) & ~static_cast<size_t>(7);
}

// A display size a row can hold: an unknown (negative) one is replaced, one beyond the largest
// a long text column may take is brought down to it. Sizes raised for whole values stay.
uint32_t DisplaySizeFila(uint32_t display)
{
    if (static_cast<int32_t>(display) < 0) return DISPLAY_SIZE_DESCONEGUT_ODBC;
    return display > DISPLAY_SIZE_MAXIM_TEXT_LLARG_ODBC ? DISPLAY_SIZE_MAXIM_TEXT_LLARG_ODBC : display;
}

// The row offsets of the layout from the fields' display sizes; false after its message.
bool CalculaFila(TAULA_ODBC *t, DISPOSICIO &d)
{
    if (CalculaDesplacamentsCampsODBC(t, &d.T, &d.I) != 0) return false;
    for (COLUMNA &c : d.columnes)
    {
        c.display = t->Camp[c.camp].Display_Size;
        c.text = t->Camp[c.camp].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
    }
    return true;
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
            c.Display_Size = DisplaySizeFila(c.Display_Size);
            suma += static_cast<uint64_t>(c.Display_Size) + 1 + 4;
        }
    if (suma > UINT32_MAX)
    {
        MostraSenseMemoria();
        return false;
    }
    size_t entrada = 0;
    for (uint32_t i = 0; i < t->ncamps; i++)
    {
        if (!EsTipusCampODBCConegut(t, i)) continue;
        const CAMP_ODBC &c = t->Camp[i];
        COLUMNA col{i, c.Display_Size, 0, entrada, kBytesUTF8PerCaracter * c.Display_Size + 1};
        entrada += col.mida_entrada;
        d.columnes.push_back(col);
    }
    if (!CalculaFila(t, d)) return false;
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

SQLLEN IndicadorEntrada(const DISPOSICIO &d, const char *entrada, size_t k)
{
    SQLLEN v;
    memcpy(&v, entrada + d.indicadors + sizeof(SQLLEN) * k, sizeof v);
    return v;
}

void PosaIndicadorEntrada(const DISPOSICIO &d, char *entrada, size_t k, SQLLEN v)
{
    memcpy(entrada + d.indicadors + sizeof(SQLLEN) * k, &v, sizeof v);
}

// A staged value that its slot could not hold whole.
bool EsValorTallat(const DISPOSICIO &d, const char *entrada, size_t k)
{
    SQLLEN llegit = IndicadorEntrada(d, entrada, k);
    return llegit == SQL_NO_TOTAL ||
           (llegit >= 0 && static_cast<size_t>(llegit) >= d.columnes[k].mida_entrada);
}

int32_t LlegeixIndicador(const char *fila, const DISPOSICIO &d, size_t k)
{
    int32_t v;
    memcpy(&v, fila + d.T + 4 * k, sizeof v);
    return v;
}

// The whole value of column `columna` (from 1) of the cursor's current row, read in pieces with
// SQLGetData until SQL_NO_DATA and converted to Windows-1252. What no row could hold is not read.
// False when the driver gives no piece.
bool LlegeixValorATrossos(SQLHSTMT s, SQLUSMALLINT columna, std::string &valor)
{
    std::string utf8;
    char tros[kBytesTros];
    bool algun = false;
    for (;;)
    {
        SQLLEN l = 0;
        SQLRETURN r = SQLGetData(s, columna, SQL_C_CHAR, tros, sizeof tros, &l);
        if (r == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(r))
        {
            if (!algun) return false;
            break;
        }
        algun = true;
        if (l == SQL_NULL_DATA) break;
        size_t n = l == SQL_NO_TOTAL || l < 0 || static_cast<size_t>(l) >= sizeof tros
                       ? sizeof tros - 1
                       : static_cast<size_t>(l);
        utf8.append(tros, n);
        if (utf8.size() > kBytesUTF8PerCaracter * DISPLAY_SIZE_MAXIM_TEXT_LLARG_ODBC) break;
    }
    std::vector<char> text(utf8.begin(), utf8.end());
    text.push_back('\0');
    TextDesDeODBC(text.data());
    valor = text.data();
    return true;
}

// The values of the current row, staged in `entrada`, that their slots cut: read whole.
void LlegeixValorsSencers(SQLHSTMT s, const DISPOSICIO &d, const char *entrada, uint32_t fila,
                          VALORS_SENCERS &sencers)
{
    for (size_t k = 0; k < d.columnes.size(); k++)
    {
        if (!EsValorTallat(d, entrada, k)) continue;
        VALOR_SENCER v{fila, k, {}};
        // A driver that cannot give it so leaves the value as its slot holds it.
        if (LlegeixValorATrossos(s, static_cast<SQLUSMALLINT>(d.columnes[k].camp + 1), v.text))
            sencers.push_back(std::move(v));
    }
}

// The values of a staged row that their slots held whole, converted in place to Windows-1252,
// each indicator made the converted length. Values that were cut stay as they were staged.
void ConverteixEntrada(const DISPOSICIO &d, char *entrada)
{
    for (size_t k = 0; k < d.columnes.size(); k++)
    {
        SQLLEN llegit = IndicadorEntrada(d, entrada, k);
        if (llegit == SQL_NULL_DATA || EsValorTallat(d, entrada, k)) continue;
        char *valor = entrada + d.columnes[k].entrada;
        valor[d.columnes[k].mida_entrada - 1] = '\0';
        TextDesDeODBC(valor);
        PosaIndicadorEntrada(d, entrada, k, static_cast<SQLLEN>(strlen(valor)));
    }
}

const VALOR_SENCER *CercaSencer(const VALORS_SENCERS &sencers, uint32_t fila, size_t k)
{
    for (const VALOR_SENCER &v : sencers)
        if (v.fila == fila && v.k == k) return &v;
    return nullptr;
}

// Raises the display size of the columns whose values of these staged rows (converted) are
// longer, within what a row may hold, and lays the rows out again. Whether the layout changed.
bool AmpliaDisposicio(TAULA_ODBC *t, DISPOSICIO &d, const char *entrada, uint32_t n,
                      const VALORS_SENCERS &sencers)
{
    std::vector<uint64_t> cal(d.columnes.size(), 0);
    for (uint32_t f = 0; f < n; f++)
        for (size_t k = 0; k < d.columnes.size(); k++)
        {
            const char *e = entrada + f * d.W;
            SQLLEN l = IndicadorEntrada(d, e, k);
            if (l >= 0 && !EsValorTallat(d, e, k) && static_cast<uint64_t>(l) > cal[k]) cal[k] = l;
        }
    for (const VALOR_SENCER &v : sencers)
        if (v.text.size() > cal[v.k]) cal[v.k] = v.text.size();
    uint64_t suma = 0;
    for (const COLUMNA &c : d.columnes)
        suma += static_cast<uint64_t>(t->Camp[c.camp].Display_Size) + 1 + 4;
    bool canvi = false;
    for (size_t k = 0; k < d.columnes.size(); k++)
    {
        CAMP_ODBC &c = t->Camp[d.columnes[k].camp];
        uint64_t nou =
            cal[k] < DISPLAY_SIZE_MAXIM_TEXT_LLARG_ODBC ? cal[k] : DISPLAY_SIZE_MAXIM_TEXT_LLARG_ODBC;
        // A row must stay within 32 bits: a column that cannot grow keeps its values cut.
        if (nou <= c.Display_Size || suma + (nou - c.Display_Size) > UINT32_MAX) continue;
        suma += nou - c.Display_Size;
        c.Display_Size = static_cast<uint32_t>(nou);
        canvi = true;
    }
    return canvi && CalculaFila(t, d);
}

// One staged row into a row of the layout: values cut to their display size, the indicator
// their whole length. Whole values read apart take the place of the ones their slots cut.
void ConverteixFila(const DISPOSICIO &d, char *entrada, char *fila, const VALORS_SENCERS &sencers, uint32_t f)
{
    for (size_t k = 0; k < d.columnes.size(); k++)
    {
        const COLUMNA &c = d.columnes[k];
        SQLLEN llegit = IndicadorEntrada(d, entrada, k);
        char *desti = fila + c.text;
        int32_t indicador;
        const VALOR_SENCER *sencer = EsValorTallat(d, entrada, k) ? CercaSencer(sencers, f, k) : nullptr;
        if (sencer)
        {
            size_t l = sencer->text.size();
            memcpy(desti, sencer->text.data(), l < c.display ? l : c.display);
            desti[l < c.display ? l : c.display] = '\0';
            indicador = l > INT32_MAX ? INT32_MAX : static_cast<int32_t>(l);
        }
        else if (llegit == SQL_NULL_DATA || llegit == SQL_NO_TOTAL)
        {
            desti[0] = '\0';
            indicador = static_cast<int32_t>(llegit);
        }
        else
        {
            char *valor = entrada + c.entrada;
            bool tallat = EsValorTallat(d, entrada, k);
            if (tallat)
            {
                // A value the driver had to cut and could not give whole.
                valor[c.mida_entrada - 1] = '\0';
                TextDesDeODBC(valor);
            }
            size_t l = strlen(valor);
            memcpy(desti, valor, l < c.display ? l : c.display);
            desti[l < c.display ? l : c.display] = '\0';
            // A cut value is longer than anything the row holds.
            if (tallat && l < c.display) l = c.display;
            indicador = l > INT32_MAX ? INT32_MAX : static_cast<int32_t>(l);
        }
        memcpy(fila + d.T + 4 * k, &indicador, sizeof indicador);
    }
}

// Rows laid out by `vella` moved into a new block laid out by `nova` (n_files rows in the table,
// `guardades` of them filled); the table points at the new block. False out of memory (shown),
// everything as it was.
bool RedisposaFiles(const DISPOSICIO &vella, const DISPOSICIO &nova, char **taula_files, char *&bloc,
                    uint32_t n_files, uint32_t guardades)
{
    char *nou = static_cast<char *>(calloc(n_files ? static_cast<size_t>(n_files) * nova.Fila() : 1, 1));
    if (!nou)
    {
        MostraSenseMemoria();
        return false;
    }
    for (uint32_t r = 0; r < guardades; r++)
    {
        const char *origen = taula_files[r];
        char *desti = nou + r * nova.Fila();
        for (size_t k = 0; k < vella.columnes.size(); k++)
        {
            const char *text = origen + vella.columnes[k].text;
            memcpy(desti + nova.columnes[k].text, text, strnlen(text, vella.columnes[k].display));
            memcpy(desti + nova.T + 4 * k, origen + vella.T + 4 * k, 4);
        }
    }
    free(bloc);
    bloc = nou;
    for (uint32_t r = 0; r < n_files; r++)
        taula_files[r] = bloc + r * nova.Fila();
    return true;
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

// ---------------------------------------------------------------- rowsets fetched row by row

// Where the readers left the cursor of each statement: before its first row, after its last, or
// on a rowset of m rows whose row `pos` the driver stands on. A driver gives a value in pieces
// only for the row it stands on, so every rowset is fetched one row at a time and a rowset of
// several rows is the readers' own; the orientations keep their meaning for rowsets of any size.
enum LLOC_CURSOR
{
    CURSOR_ABANS,
    CURSOR_FILA,
    CURSOR_DESPRES
};

struct POSICIO_CURSOR
{
    LLOC_CURSOR lloc = CURSOR_ABANS;
    uint32_t m = 0, pos = 0;
};

std::map<SQLHSTMT, POSICIO_CURSOR> g_posicions;

// One rowset being fetched: the staging row the columns are bound to, the rowset's staging
// rows, the row status of each and the values read whole.
struct CONJUNT_FILES
{
    CONJUNT_FILES(SQLHSTMT sentencia, const DISPOSICIO &disposicio, char *fila_lligada, char *files,
                  uint16_t *estats)
        : s(sentencia), d(disposicio), fila1(fila_lligada), entrada(files), estat(estats)
    {
    }
    SQLHSTMT s;
    const DISPOSICIO &d;
    char *fila1; // the bound staging row
    SQLUSMALLINT estat1 = SQL_ROW_SUCCESS;
    char *entrada;   // N staging rows
    uint16_t *estat; // N statuses, or null
    VALORS_SENCERS sencers;
    bool mostra_avisos = false; // the diagnostics of a fetch that succeeded with information shown
    bool avis = false;          // a fetch succeeded with information
    SQLRETURN error = SQL_SUCCESS;
};

// Whether every diagnostic of a fetch that succeeded with information is a value cut by its
// buffer (01004): those values are read whole, so they are no warning to show.
bool NomesValorsTallats(SQLHSTMT s)
{
    SQLCHAR estat[6];
    SQLINTEGER nadiu;
    SQLSMALLINT llargada;
    bool algun = false;
    for (SQLSMALLINT i = 1;; i++)
    {
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, s, i, estat, &nadiu, nullptr, 0, &llargada))) break;
        if (memcmp(estat, "01004", 5) != 0) return false;
        algun = true;
    }
    return algun;
}

// One fetch of one row: 1 a row, 0 none there, -1 an error (kept, its diagnostics shown).
int FetchFila(CONJUNT_FILES &c, SQLSMALLINT orientacio, SQLLEN desplacament)
{
    SQLRETURN r = SQLFetchScroll(c.s, orientacio, desplacament);
    if (r == SQL_NO_DATA) return 0;
    if (!SQL_SUCCEEDED(r))
    {
        InformaErrorODBC(nullptr, nullptr, c.s);
        c.error = r;
        return -1;
    }
    if (r == SQL_SUCCESS_WITH_INFO)
    {
        if (c.mostra_avisos && !NomesValorsTallats(c.s)) InformaErrorODBC(nullptr, nullptr, c.s);
        c.avis = true;
    }
    return 1;
}

// The row the cursor stands on into slot f of the rowset, its cut values read whole.
void GuardaFila(CONJUNT_FILES &c, uint32_t f)
{
    char *e = c.entrada + f * c.d.W;
    memcpy(e, c.fila1, c.d.W);
    if (c.estat) c.estat[f] = c.estat1;
    LlegeixValorsSencers(c.s, c.d, e, f, c.sencers);
}

// From the row the cursor stands on (the rowset's first), the rows after it up to N. The cursor
// ends on the last row read. -1 after an error.
int64_t LlegeixEndavant(CONJUNT_FILES &c, uint32_t N, POSICIO_CURSOR &p)
{
    c.sencers.clear();
    GuardaFila(c, 0);
    uint32_t n = 1;
    while (n < N)
    {
        int r = FetchFila(c, SQL_FETCH_NEXT, 0);
        if (r < 0) return -1;
        if (r == 0)
        {
            // Past the end: back on the last row, where a rowset cut short by the end stands.
            if (FetchFila(c, SQL_FETCH_PRIOR, 0) != 1)
            {
                if (c.error == SQL_SUCCESS) c.error = SQL_ERROR;
                return -1;
            }
            break;
        }
        GuardaFila(c, n++);
    }
    p = {CURSOR_FILA, n, n - 1};
    return n;
}

// Rowset of the first rows.
int64_t ConjuntPrimer(CONJUNT_FILES &c, uint32_t N, POSICIO_CURSOR &p, bool avis)
{
    int r = FetchFila(c, SQL_FETCH_FIRST, 0);
    if (r < 0) return -1;
    if (r == 0)
    {
        p = {CURSOR_DESPRES, 0, 0};
        return 0;
    }
    if (avis) c.avis = true;
    return LlegeixEndavant(c, N, p);
}

// Rowset from absolute row k (negative: from the end), with the ODBC rules for a start before
// the first row.
int64_t ConjuntAbsolut(CONJUNT_FILES &c, SQLLEN k, uint32_t N, POSICIO_CURSOR &p)
{
    int r = FetchFila(c, SQL_FETCH_ABSOLUTE, k);
    if (r < 0) return -1;
    if (r == 1) return LlegeixEndavant(c, N, p);
    if (k < 0 && static_cast<uint64_t>(-k) <= N) return ConjuntPrimer(c, N, p, true);
    p = {k > 0 ? CURSOR_DESPRES : CURSOR_ABANS, 0, 0};
    return 0;
}

int64_t ConjuntDarrer(CONJUNT_FILES &c, uint32_t N, POSICIO_CURSOR &p)
{
    int r = FetchFila(c, SQL_FETCH_ABSOLUTE, -static_cast<SQLLEN>(N));
    if (r < 0) return -1;
    if (r == 1) return LlegeixEndavant(c, N, p);
    return ConjuntPrimer(c, N, p, false);
}

// The rowset that ends right before the current one, whose first row is `pos` rows before the row
// the cursor stands on.
int64_t ConjuntAnterior(CONJUNT_FILES &c, uint32_t N, POSICIO_CURSOR &p)
{
    int r = FetchFila(c, SQL_FETCH_RELATIVE, -1 - static_cast<SQLLEN>(p.pos));
    if (r < 0) return -1;
    if (r == 0)
    {
        p = {CURSOR_ABANS, 0, 0};
        return 0;
    }
    // Backwards, each row into its slot from the last one.
    c.sencers.clear();
    GuardaFila(c, N - 1);
    for (uint32_t llegides = 1; llegides < N; llegides++)
    {
        r = FetchFila(c, SQL_FETCH_PRIOR, 0);
        if (r < 0) return -1;
        // Fewer rows before it than a rowset: the first rowset instead.
        if (r == 0) return ConjuntPrimer(c, N, p, true);
        GuardaFila(c, N - 1 - llegides);
    }
    // The slots were filled from the end: the values read whole follow their rows.
    p = {CURSOR_FILA, N, 0};
    return N;
}

// One rowset of N rows at an orientation; the rows' count, or -1 after an error.
int64_t FetchConjunt(CONJUNT_FILES &c, SQLUSMALLINT orientacio, SQLLEN desplacament, uint32_t N)
{
    POSICIO_CURSOR p = g_posicions.count(c.s) ? g_posicions[c.s] : POSICIO_CURSOR{};
    int64_t n = -1;
    switch (orientacio)
    {
    case SQL_FETCH_FIRST:
        n = ConjuntPrimer(c, N, p, false);
        break;
    case SQL_FETCH_LAST:
        n = ConjuntDarrer(c, N, p);
        break;
    case SQL_FETCH_ABSOLUTE:
        n = ConjuntAbsolut(c, desplacament, N, p);
        break;
    case SQL_FETCH_NEXT:
        if (p.lloc == CURSOR_ABANS)
            n = ConjuntPrimer(c, N, p, false);
        else if (p.lloc == CURSOR_DESPRES)
            n = 0;
        else
        {
            int r = FetchFila(c, SQL_FETCH_RELATIVE, static_cast<SQLLEN>(p.m - p.pos));
            n = r < 0 ? -1 : r == 0 ? 0 : LlegeixEndavant(c, N, p);
            if (r == 0) p = {CURSOR_DESPRES, 0, 0};
        }
        break;
    case SQL_FETCH_PRIOR:
        if (p.lloc == CURSOR_ABANS)
            n = 0;
        else if (p.lloc == CURSOR_DESPRES)
            n = ConjuntDarrer(c, N, p);
        else
            n = ConjuntAnterior(c, N, p);
        break;
    case SQL_FETCH_RELATIVE:
        if (p.lloc == CURSOR_ABANS)
            n = desplacament > 0 ? ConjuntAbsolut(c, desplacament, N, p) : 0;
        else if (p.lloc == CURSOR_DESPRES)
            n = desplacament < 0 ? ConjuntAbsolut(c, desplacament, N, p) : 0;
        else
        {
            int r = FetchFila(c, SQL_FETCH_RELATIVE, desplacament - static_cast<SQLLEN>(p.pos));
            if (r < 0)
                n = -1;
            else if (r == 1)
                n = LlegeixEndavant(c, N, p);
            else if (desplacament < 0 && static_cast<uint64_t>(-desplacament) <= N)
                n = ConjuntPrimer(c, N, p, true);
            else
            {
                n = 0;
                p = {desplacament < 0 ? CURSOR_ABANS : CURSOR_DESPRES, 0, 0};
            }
        }
        break;
    default:
    {
        // Any other orientation is the driver's own, for a rowset of one row.
        int r = FetchFila(c, static_cast<SQLSMALLINT>(orientacio), desplacament);
        n = r < 0 ? -1 : r == 0 ? 0 : LlegeixEndavant(c, 1, p);
        break;
    }
    }
    if (n < 0)
        g_posicions.erase(c.s);
    else
        g_posicions[c.s] = p;
    return n;
}

// The result of a rowset for the callers of SQLFetchScroll.
SQLRETURN RetornConjunt(const CONJUNT_FILES &c, int64_t n)
{
    if (n < 0) return c.error;
    if (n == 0) return SQL_NO_DATA;
    return c.avis ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// Binds the columns to one staging row and fetches rowsets of one row. The result of the first
// call that did not succeed, or success.
SQLRETURN PreparaFetchFila(SQLHSTMT s, const DISPOSICIO &d, CONJUNT_FILES &c)
{
    SQLRETURN r = FixaAtribut(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}));
    if (!SQL_SUCCEEDED(r)) return r;
    SQLRETURN r2 = FixaAtribut(s, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(d.W));
    if (!SQL_SUCCEEDED(r2)) return r2;
    SQLRETURN r3 = FixaAtribut(s, SQL_ATTR_ROW_STATUS_PTR, &c.estat1);
    if (!SQL_SUCCEEDED(r3)) return r3;
    SQLRETURN r4 = LligaColumnes(s, d, c.fila1);
    if (!SQL_SUCCEEDED(r4)) return r4;
    return r != SQL_SUCCESS ? r : r2 != SQL_SUCCESS ? r2 : r3 != SQL_SUCCESS ? r3 : r4;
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

void OblidaPosicioFilesODBC(SQLHSTMT sentencia)
{
    g_posicions.erase(sentencia);
}

void ReiniciaFilesODBC()
{
    g_posicions.clear();
}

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

    // The staging rows of the rowset and their statuses: the rows go into the caller's block only
    // once the rowset is read and laid out.
    std::vector<uint16_t> estats;
    std::vector<char> entrada, fila1;
    try
    {
        if (estat) estats.assign(files, 0);
        entrada.assign(d.W * files, '\0');
        fila1.assign(d.W, '\0');
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return 0;
    }
    CONJUNT_FILES c(sentencia, d, fila1.data(), entrada.data(), estat ? estats.data() : nullptr);
    if (!SQL_SUCCEEDED(PreparaFetchFila(sentencia, d, c)))
    {
        DeslligaSentencia(sentencia);
        return 0;
    }
    int64_t llegit = FetchConjunt(c, orientacio, desplacament, files);
    DeslligaSentencia(sentencia);
    SQLRETURN r = RetornConjunt(c, llegit);
    uint32_t n = llegit > 0 ? static_cast<uint32_t>(llegit) : 0;

    if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO)
    {
        if (n < files && (codi == SQL_FETCH_NEXT || codi == SQL_FETCH_PRIOR))
            // A short rowset: the last (or first) whole one is read instead.
            return CarregaFilesODBC(sentencia, taula, fila, files,
                                    codi == SQL_FETCH_NEXT ? SQL_FETCH_LAST : SQL_FETCH_FIRST, 0, llegides,
                                    estat, bytes_text, mantenir, mida_buffer);
        for (uint32_t f = 0; f < n; f++)
            ConverteixEntrada(d, entrada.data() + f * d.W);
        AmpliaDisposicio(taula, d, entrada.data(), n, c.sencers);
        if (bytes_text) *bytes_text = d.T;

        // What this call makes is allocated before anything the caller holds changes: the row
        // table (a kept block has one pointer per row of the rowset, made again since the rows'
        // size may have changed; otherwise one per row read, and row 0 always) and the statuses.
        uint32_t n_taula = mantenir ? files : (n ? n : 1);
        char **taula_files = static_cast<char **>(calloc(n_taula, sizeof(char *)));
        uint16_t *estats_llegits =
            estat && n > 0 ? static_cast<uint16_t *>(malloc(n * sizeof(uint16_t))) : nullptr;
        if (!taula_files || (estat && n > 0 && !estats_llegits))
        {
            free(taula_files);
            free(estats_llegits);
            MostraSenseMemoria();
            return 0;
        }
        // The block of this call: new, or the caller's kept one (grown when short).
        const size_t necessari = d.Fila() * files;
        char *bloc = nullptr;
        if (!mantenir || !*fila || !(*fila)[0])
        {
            bloc = static_cast<char *>(calloc(necessari ? necessari : 1, 1));
            if (bloc && mantenir) *mida_buffer = static_cast<uint32_t>(necessari);
        }
        else if (*mida_buffer < necessari)
        {
            bloc = static_cast<char *>(ReassignaIZera((*fila)[0], necessari, *mida_buffer));
            if (bloc)
            {
                (*fila)[0] = bloc;
                *mida_buffer = static_cast<uint32_t>(necessari);
            }
        }
        else
        {
            bloc = (*fila)[0];
            memset(bloc, 0, *mida_buffer);
        }
        if (!bloc)
        {
            free(taula_files);
            free(estats_llegits);
            MostraSenseMemoria();
            return 0;
        }
        for (uint32_t f = 0; f < n_taula; f++)
            taula_files[f] = bloc + f * d.Fila();
        for (uint32_t f = 0; f < n; f++)
            ConverteixFila(d, entrada.data() + f * d.W, taula_files[f], c.sencers, f);
        if (mantenir)
            free(*fila);
        else
            AlliberaTaulaFiles(fila);
        *fila = taula_files;
        if (estat)
        {
            free(*estat);
            *estat = estats_llegits;
            if (estats_llegits) memcpy(estats_llegits, estats.data(), n * sizeof(uint16_t));
        }
        AcabaFiles(taula, d, *fila, 0, n);
        *llegides = n;
        return 1;
    }
    if (r == SQL_NO_DATA && (codi == CODI_FILES_SEGUENTS_ODBC || codi == CODI_FILES_PRIMERES_ODBC)) return 1;
    // The end of the result has no diagnostics: its return code tells it (a failed fetch showed
    // its own).
    if (r == SQL_NO_DATA) InformaRetornODBC(r);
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

    std::vector<char> entrada, fila1;
    try
    {
        entrada.assign(d.W * files_bloc, '\0');
        fila1.assign(d.W, '\0');
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return 0;
    }
    char **taula_files = static_cast<char **>(calloc(capacitat ? capacitat : 1, sizeof(char *)));
    char *bloc = static_cast<char *>(calloc(capacitat ? d.Fila() * capacitat : 1, 1));
    if (!taula_files || !bloc)
    {
        free(taula_files);
        free(bloc);
        MostraSenseMemoria();
        return 0;
    }
    for (uint32_t f = 0; f < (capacitat ? capacitat : 1); f++)
        taula_files[f] = bloc + f * d.Fila();

    CONJUNT_FILES c(sentencia, d, fila1.data(), entrada.data(), nullptr);
    c.mostra_avisos = true;
    if (!SQL_SUCCEEDED(PreparaFetchFila(sentencia, d, c)))
    {
        DeslligaSentencia(sentencia);
        free(taula_files);
        free(bloc);
        return 0;
    }
    uint32_t guardades = 0;
    uint64_t sobrants = 0;
    for (;;)
    {
        int64_t llegit = FetchConjunt(c, SQL_FETCH_NEXT, 0, files_bloc);
        if (llegit <= 0) break;
        const uint32_t n = static_cast<uint32_t>(llegit);
        for (uint32_t f = 0; f < n; f++)
            ConverteixEntrada(d, entrada.data() + f * d.W);
        DISPOSICIO abans = d;
        // Longer values than the rows held so far: the rows kept are laid out again.
        if (AmpliaDisposicio(taula, d, entrada.data(), n, c.sencers) &&
            !RedisposaFiles(abans, d, taula_files, bloc, capacitat ? capacitat : 1, guardades))
        {
            d = abans;
            break;
        }
        for (uint32_t f = 0; f < n; f++)
        {
            // The result grew since it was counted: what does not fit is counted, not kept.
            if (guardades >= capacitat)
            {
                sobrants++;
                continue;
            }
            ConverteixFila(d, entrada.data() + f * d.W, taula_files[guardades], c.sencers, f);
            guardades++;
        }
    }
    DeslligaSentencia(sentencia);
    if (bytes_text) *bytes_text = d.T;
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
        if (r == SQL_SUCCESS_WITH_INFO && avisos && !NomesValorsTallats(sentencia))
            InformaErrorODBC(nullptr, nullptr, sentencia);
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
        // Values longer than their slots, read whole from the row the cursor stands on; longer
        // values than the rows held so far lay the rows kept out again.
        VALORS_SENCERS sencers;
        LlegeixValorsSencers(sentencia, d, entrada.data(), 0, sencers);
        ConverteixEntrada(d, entrada.data());
        DISPOSICIO abans = d;
        if (AmpliaDisposicio(taula, d, entrada.data(), 1, sencers) &&
            !RedisposaFiles(abans, d, taula_files, bloc, capacitat, n))
        {
            d = abans;
            resultat = 1;
            break;
        }
        ConverteixFila(d, entrada.data(), taula_files[n], sencers, 0);
        n++;
        AcabaFiles(taula, d, taula_files, n - 1, n);
    }
    DeslligaSentencia(sentencia);
    if (bytes_text) *bytes_text = d.T;
    OblidaPosicioFilesODBC(sentencia);
    SQLRETURN tancat = SQLFreeStmt(sentencia, SQL_CLOSE);
    if (!SQL_SUCCEEDED(tancat) || (tancat == SQL_SUCCESS_WITH_INFO && avisos))
        InformaErrorODBC(nullptr, nullptr, sentencia);
    *fila = taula_files;
    *llegides = n;
    return resultat;
}
