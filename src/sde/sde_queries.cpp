/*
 * Builds and runs queries on the rows of an SDE layer and turns what comes back into plain values.
 * PreparaConsultaSDE is the shared step: it assembles columns, WHERE text and spatial constraint,
 * and executes them on a stream that the caller creates and releases. In count mode it passes the
 * single row to DonaEnterConsultaSDE; DonaValorsCampSDE uses it to read one column, then sorts the
 * values and drops the repeated ones. DonaTipusColumnesConsultaSDE describes the columns of a
 * query already executed. Small local types release handles and restore borrowed state on every
 * return.
 */
#include "sde/sde_queries.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_thesaurus.h"
#include "dbf/table_handle_types.h"
#include "general/memory_blocks.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/condition_texts.h"
#include "odbc/condition_sets.h"
#include "odbc/field_path.h"
#include "sde/sde_columns.h"
#include "sde/sde_connection.h"
#include "sde/sde_layer_info.h"
#include "sde/sde_library.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
const char *const MODUL = "SDETop";

// A column name that the server takes as a name only: letters, digits, '_', '$', '#', a dot
// between the parts of a qualified name, and the letters of the extended character set.
bool EsNomColumnaSDE(const std::string &nom)
{
    // A dot at either end is refused first, which also makes nom[i - 1] below valid: a dot can
    // only be met from the second character on. So A.B passes, while .B, A. and A..B do not.
    if (nom.empty() || nom.front() == '.' || nom.back() == '.') return false;
    for (size_t i = 0; i < nom.size(); i++)
    {
        const unsigned char c = static_cast<unsigned char>(nom[i]);
        if (c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '$' || c == '#')
            continue;
        if (c == '.' && nom[i - 1] != '.') continue;
        return false;
    }
    return true;
}

std::string Sortida(const std::string &text)
{
    std::vector<char> v(text.begin(), text.end());
    v.push_back('\0');
    ConverteixSortidaSDE(v.data());
    return v.data();
}

// The set holds conditions when its first condition names a field.
bool TeCondicions(const CONDICIONS_SELECCIO *seleccio)
{
    if (!seleccio || seleccio->Estat == ESTAT_SENSE_CONDICIONS) return false;
    // Only the first condition is looked at. It names a field through a path of at least one step,
    // through a non-empty name when its table is given by name, or otherwise through an index,
    // where 0 is already a valid field.
    const CONDICIO_SELECCIO &c = seleccio->Condicio[0];
    return c.Acces.n_passos > 0 || (c.Taula == TAULA_CONDICIO_PER_NOM && c.NomCamp && c.NomCamp[0]) ||
           (c.Taula != TAULA_CONDICIO_PER_NOM && c.Camp >= 0);
}

struct QueryInfoSDE
{
    SE_QUERYINFO q = nullptr;
    ~QueryInfoSDE()
    {
        if (q) TaulaFuncionsSDE.pSE_queryinfo_free(q);
    }
};
// The first column's value, read with the client function of its type, as a double. The
// client's result.
template <class T, class Funcio> int32_t LlegeixNumeroColumna(Funcio llegeix, SE_STREAM stream, double *valor)
{
    T v = 0;
    const int32_t r = llegeix(stream, 1, &v);
    *valor = static_cast<double>(v);
    return r;
}
} // namespace

int PreparaConsultaSDE(CAPA_SDE *capa, const BASE_DADES_XP *bd, uint32_t n_columnes_totes,
                       uint32_t *n_columnes, SE_STREAM stream, const char *columna, const SE_FILTER *filtre,
                       CONDICIONS_SELECCIO *seleccio, TAULA_BD *taula, uint8_t sentit, int32_t *n_files,
                       uint8_t *executada)
{
    // Cleared before any early return, because the caller's cleanup closes the stream according to
    // this flag.
    if (executada) *executada = 0;
    const bool recompte = n_files != nullptr;
    if (!capa || !stream) return recompte ? 0 : ErrorIntern(__LINE__, MODUL, 0);
    if (CarregaDLLSDE() != 0) return 0;
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;

    const bool amb_filtre = filtre && !(seleccio && sentit == 1);
    std::string condicio;
    if (TeCondicions(seleccio))
    {
        char *bloc = nullptr;
        uint32_t capacitat = 0;
        const char *r = ConstrueixWhereSQLCondicions(&bloc, &capacitat, seleccio, nullptr, taula, nullptr,
                                                     nullptr, ESTIL_CONDICIONS_SQL_SDE);
        // The text is copied before the block is released, since it may lie inside it. A null
        // result is a failure, and the query is abandoned rather than run without its conditions.
        if (r) condicio = r;
        if (bloc) AlliberaGlobal(bloc);
        if (!r) return 0;
    }
    std::string where;
    // With the condition A = 1, sense 1 sends A = 1 and sense 0 sends NOT(A = 1). The parentheses
    // make the negation cover the whole text when several conditions are joined. Without
    // conditions, sense 0 leaves the clause empty.
    if (!condicio.empty())
        where = Sortida(sentit == 1 ? condicio : "NOT(" + condicio + ")");
    else if (sentit == 1)
    {
        if (n_files) *n_files = 0;
        return 2;
    }

    std::vector<std::string> columnes;
    if (recompte)
        columnes.push_back("COUNT(" + Sortida(capa->ColumnaEspacial) + ")");
    else if (columna)
    {
        columnes.push_back(Sortida(columna));
        if (n_columnes) *n_columnes = 1;
    }
    else if (bd)
    {
        // The attribute columns go in field order and the shape last, so a table of 3 fields gives
        // 4 columns: field i is column i + 1 of the stream and the shape is column 4.
        for (uint32_t i = 0; i < bd->ncamps; i++)
            columnes.push_back(Sortida(DonaNomCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, i, false)));
        columnes.push_back(Sortida(capa->ColumnaEspacial));
        if (n_columnes) *n_columnes = bd->ncamps + 1;
    }
    else
    {
        columnes.push_back("*");
        if (n_columnes) *n_columnes = n_columnes_totes;
    }
    // Names reach the server as they stand: only plain names go.
    for (size_t i = 0; i < columnes.size(); i++)
    {
        // In count mode the list holds COUNT(...), whose parentheses would fail the test, so the
        // bare spatial column is tested in its place.
        const std::string nom = recompte ? Sortida(capa->ColumnaEspacial) : columnes[i];
        if (nom != "*" && !EsNomColumnaSDE(nom))
        {
            if (!recompte) MostraErrorMissatge(msg_general::Nom_camp_invalid);
            return 0;
        }
    }
    // These pointers look into the strings of columnes, which must not change from here until the
    // query has been handed to the client.
    std::vector<const char *> punters;
    for (const std::string &c : columnes)
        punters.push_back(c.c_str());

    auto falla = [&](int32_t r)
    {
        if (!recompte) MostraErrorSDE(r);
        return 0;
    };
    // The query goes to the stream in a fixed order: the description is filled in and attached to
    // the stream, then the spatial constraint is added, and only after that is the stream
    // executed. qi frees the description on each return.
    QueryInfoSDE qi;
    int32_t r = f.pSE_queryinfo_create(&qi.q);
    if (r != SE_SUCCESS) return falla(r);
    const char *taules[1] = {capa->Taula};
    if ((r = f.pSE_queryinfo_set_tables(qi.q, 1, taules, nullptr)) != SE_SUCCESS) return falla(r);
    if ((r = f.pSE_queryinfo_set_columns(qi.q, static_cast<int32_t>(punters.size()), punters.data())) !=
        SE_SUCCESS)
        return falla(r);
    if ((r = f.pSE_queryinfo_set_query_type(qi.q, TIPUS_CONSULTA_SDE)) != SE_SUCCESS) return falla(r);
    if ((r = f.pSE_queryinfo_set_where_clause(qi.q, where.empty() ? nullptr : where.c_str())) != SE_SUCCESS)
        return falla(r);
    if ((r = f.pSE_stream_query_with_info(stream, qi.q)) != SE_SUCCESS) return falla(r);
    if (amb_filtre && (r = f.pSE_stream_set_spatial_constraints(stream, ORDRE_CERCA_ESPACIAL_SDE, 0, 1,
                                                                filtre)) != SE_SUCCESS)
        return falla(r);

    struct EstatConsulta
    {
        CAPA_SDE *capa;
        ~EstatConsulta()
        {
            if (capa->hDlgEstat) MostraEstatSDE(capa->hDlgEstat, capa->IdCtrlEstat, "");
        }
    } estat{capa};
    if (capa->hDlgEstat)
    {
        const std::string text = std::string(DonaTextMissatge(msg_general::Consultant_servidor_SDE)) +
                                 (recompte ? "(N)... " : "...");
        MostraEstatSDE(capa->hDlgEstat, capa->IdCtrlEstat, text.c_str());
    }
    if ((r = f.pSE_stream_execute(stream)) != SE_SUCCESS)
    {
        if (recompte) return 0;
        SE_ERROR e{};
        if (f.pSE_stream_get_ext_error(stream, &e) == SE_SUCCESS)
        {
            e.err_msg1[sizeof e.err_msg1 - 1] = '\0';
            MostraErrorFormat("Extended error code: %d, extended error string:\n%s\n",
                              static_cast<int>(e.ext_error), e.err_msg1);
        }
        else
            MostraErrorSDE(r); // the failure is told even without its extended text
        return 0;
    }
    // Set as soon as the execution succeeds and before the count is fetched: a failed fetch still
    // leaves an executed stream that the caller has to close.
    if (executada) *executada = 1;
    if (recompte)
    {
        if (f.pSE_stream_fetch(stream) != SE_SUCCESS)
        {
            *n_files = -1;
            return 0;
        }
        *n_files = DonaEnterConsultaSDE(stream);
    }
    return 1;
}

int32_t DonaEnterConsultaSDE(SE_STREAM stream)
{
    if (!stream || CarregaDLLSDE() != 0) return -1;
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    SE_COLUMN_DEF d{};
    if (f.pSE_stream_describe_column(stream, 1, &d) != SE_SUCCESS) return -1;
    double valor = 0;
    int32_t r = SE_SUCCESS;
    // The read function must match the type the column reports; each value then goes through a
    // double. A 64-bit integer beyond 2^53 may lose digits there, but the result is bounded to 32
    // bits anyway, so no value that fits is altered.
    switch (d.sde_type)
    {
    case SE_SMALLINT_TYPE:
        r = LlegeixNumeroColumna<int16_t>(f.pSE_stream_get_smallint, stream, &valor);
        break;
    case SE_INTEGER_TYPE:
        r = LlegeixNumeroColumna<int32_t>(f.pSE_stream_get_integer, stream, &valor);
        break;
    case SE_FLOAT_TYPE:
        r = LlegeixNumeroColumna<float>(f.pSE_stream_get_float, stream, &valor);
        break;
    case SE_DOUBLE_TYPE:
        r = f.pSE_stream_get_double(stream, 1, &valor);
        break;
    case SE_INT64_TYPE:
        r = LlegeixNumeroColumna<int64_t>(f.pSE_stream_get_int64, stream, &valor);
        break;
    default:
        return -1;
    }
    // A null comes back as its own result code, not as success, so it is told apart before the
    // test for failure.
    if (r == SE_NULL_VALUE) return 0;
    if (r != SE_SUCCESS || !std::isfinite(valor)) return -1;
    valor = std::trunc(valor);
    // The bounds are applied before the cast, which is undefined in C++ for a double outside the
    // range. 3.7 gives 3, -3.7 gives -3, and 5000000000 gives 2147483647.
    if (valor > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (valor < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(valor);
}

namespace
{
// The stream of a reading, closed when its query ran and freed at the end.
struct StreamSDE
{
    SE_STREAM s = nullptr;
    uint8_t executat = 0;
    ~StreamSDE()
    {
        // s must be null when the creation failed. An executed stream is closed first and then
        // freed; one that never ran is only freed.
        if (!s) return;
        if (executat) TaulaFuncionsSDE.pSE_stream_close(s, 1);
        TaulaFuncionsSDE.pSE_stream_free(s);
    }
};

// The field's place in its record, moved to the start of the value buffer for the reading.
struct DesplacamentTemporal
{
    CAMP_BD_XP *camp;
    uint32_t anterior;
    // The old offset is stored by the initialisers, before the body sets the field's own to 0.
    // Copying is disabled because a second destructor would write the offset again, perhaps over a
    // later change.
    explicit DesplacamentTemporal(CAMP_BD_XP *c) : camp(c), anterior(c->BytesAcumulats)
    {
        camp->BytesAcumulats = 0;
    }
    ~DesplacamentTemporal() { camp->BytesAcumulats = anterior; }
    DesplacamentTemporal(const DesplacamentTemporal &) = delete;
    DesplacamentTemporal &operator=(const DesplacamentTemporal &) = delete;
};

int SenseMemoria(uint64_t bytes)
{
    MostraErrorMissatge(msg_general::No_mem_I64u_bytes, bytes);
    return 0;
}
} // namespace

int DonaValorsCampSDE(CAPA_SDE *capa, char ***texts, double **nombres, uint32_t *n, uint32_t *no_numerics,
                      uint32_t *amplada, uint8_t *decimals, TAULA_BD *taula, const ACCES_A_CAMP_BD4 *cami)
{
    // The outputs are emptied first, so after a failure or a field that is not read there is no
    // array for the caller to free.
    if (texts) *texts = nullptr;
    if (nombres) *nombres = nullptr;
    if (n) *n = 0;
    if (no_numerics) *no_numerics = 0;
    if (CarregaDLLSDE() != 0) return VALORS_CAMP_SDE_CAP;
    if (!capa || !cami || !n) return VALORS_CAMP_SDE_CAP;
    if (cami->n_passos > 1) return VALORS_CAMP_SDE_ASSOCIADA;
    if (cami->n_passos == 0) return VALORS_CAMP_SDE_CAP;
    if (decimals) *decimals = 0;
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;

    const char tipus = DonaTipusCampAccesBD4(taula, cami);
    uint32_t i_camp = 0;
    TAULA_BD *t = ResolAccesACampBD4(taula, cami, &i_camp);
    if (!t || t->tipus != TAULA_BD_DBF || !t->taula) return ErrorIntern(__LINE__, MODUL, 0);
    auto *bd = static_cast<BASE_DADES_XP *>(t->taula);
    if (i_camp >= bd->ncamps || !bd->Camp) return ErrorIntern(__LINE__, MODUL, 0);
    const uint32_t ample = bd->Camp[i_camp].BytesPerCamp;
    if (amplada) *amplada = ample;
    char nom[32];
    CopiaCadenaLimitada(nom, DonaNomCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, i_camp, true), sizeof nom);

    if (!AsseguraInfoCapaSDE(capa)) return VALORS_CAMP_SDE_CAP;
    int32_t r = SE_SUCCESS;
    // The coordinate reference is created once and kept in the layer for later calls; its pointer
    // is put back to null when the creation fails, so that the next call tries again.
    if (!capa->CoordRef && (r = f.pSE_coordref_create(&capa->CoordRef)) != SE_SUCCESS)
    {
        capa->CoordRef = nullptr;
        MostraErrorSDE(r);
        return VALORS_CAMP_SDE_CAP;
    }
    if ((r = f.pSE_layerinfo_get_coordref(capa->InfoCapa, capa->CoordRef)) != SE_SUCCESS)
    {
        MostraErrorSDE(r);
        return VALORS_CAMP_SDE_CAP;
    }
    const bool numeric = tipus == 'N';
    if ((numeric && !nombres) || (!numeric && !texts)) return ErrorIntern(__LINE__, MODUL, 0);

    // Values as they are read; made distinct and handed over at the end.
    std::vector<double> valors_n;
    std::vector<std::string> valors_t;

    StreamSDE stream;
    if ((r = f.pSE_stream_create(capa->Connexio.Connexio, &stream.s)) != SE_SUCCESS)
    {
        stream.s = nullptr;
        MostraErrorSDE(r);
        return VALORS_CAMP_SDE_CAP;
    }
    // No conditions, no filter and sense 0 select all the rows; the null count pointer keeps
    // errors visible. The flag tells the destructor of stream whether there is a query to close.
    if (PreparaConsultaSDE(capa, nullptr, 0, nullptr, stream.s, nom, nullptr, nullptr, nullptr, 0, nullptr,
                           &stream.executat) != 1)
        return VALORS_CAMP_SDE_CAP;

    std::vector<char> valor(static_cast<size_t>(ample) + 1);
    std::vector<char> text;
    std::vector<SE_WCHAR> wide;
    DesplacamentTemporal desplacament(&bd->Camp[i_camp]);
    int32_t tipus_sde = -1;
    uint32_t dolents = 0;
    while ((r = f.pSE_stream_fetch(stream.s)) == SE_SUCCESS)
    {
        SE_COLUMN_DEF d{};
        if ((r = f.pSE_stream_describe_column(stream.s, 1, &d)) != SE_SUCCESS)
        {
            MostraErrorSDE(r);
            return VALORS_CAMP_SDE_CAP;
        }
        if (tipus_sde < 0)
        {
            if (d.sde_type == SE_SHAPE_TYPE) return VALORS_CAMP_SDE_CAP;
            tipus_sde = d.sde_type;
        }
        uint64_t mida = d.size > 0 ? static_cast<uint64_t>(d.size) : 0;
        if (tipus_sde == SE_DATE_TYPE && mida == 0) mida = 23;
        // The buffer holds the longer of the column and the field, plus a terminator: a column of
        // 50 read into a field 20 wide takes 51 bytes. The buffers only grow, so rows of the same
        // size reuse them.
        const uint64_t bytes_text = std::max<uint64_t>(mida, ample) + 1;
        if (bytes_text > std::numeric_limits<uint32_t>::max()) return SenseMemoria(bytes_text);
        try
        {
            if (text.size() < bytes_text) text.resize(bytes_text);
            if (wide.size() < mida + 1) wide.resize(mida + 1);
        }
        catch (const std::bad_alloc &)
        {
            return SenseMemoria(bytes_text + (mida + 1) * sizeof(SE_WCHAR));
        }
        // Cleared for each row so that a short value does not keep the end of a longer one before
        // it.
        std::fill(valor.begin(), valor.end(), '\0');
        // A value that cannot be written is left out; the reading goes on with the next row.
        if (OmpleCampValorSDE(i_camp, tipus_sde, stream.s, 1, bd, valor.data(), text.data(), wide.data(),
                              0) != 0)
            continue;
        if (numeric)
        {
            std::string v(valor.data());
            TreuBlancsDretaN(v.data(), v.size());
            v.resize(strlen(v.c_str()));
            double x = 0;
            // A value without a number at its start, a blank one included, is counted apart and
            // left out of the list.
            if (sscanf(v.c_str(), "%lf", &x) != 1)
            {
                dolents++;
                continue;
            }
            const int d_x = ComptaDecimals(v.c_str());
            if (decimals && d_x > *decimals) *decimals = static_cast<uint8_t>(d_x);
            valors_n.push_back(x);
        }
        else
            valors_t.emplace_back(valor.data(), ample);
    }
    if (r != SE_FINISHED)
    {
        // A failed fetch is no end of the rows.
        MostraErrorSDE(r);
        return VALORS_CAMP_SDE_CAP;
    }
    if (no_numerics) *no_numerics = dolents;
    if (numeric)
    {
        if (valors_n.empty()) return VALORS_CAMP_SDE_NOMBRES;
        const uint64_t bytes = static_cast<uint64_t>(valors_n.size()) * sizeof(double);
        // Sorting puts equal values side by side, which std::unique needs. 3, 1, 3, 2 becomes 1,
        // 2, 3 and one spare place: *n is 3, and the array handed over still has 4 places.
        std::sort(valors_n.begin(), valors_n.end());
        const size_t distints =
            static_cast<size_t>(std::unique(valors_n.begin(), valors_n.end()) - valors_n.begin());
        std::fill(valors_n.begin() + static_cast<std::ptrdiff_t>(distints), valors_n.end(),
                  VALOR_DIFERENT_ELIMINAT);
        auto *v = static_cast<double *>(malloc(bytes));
        if (!v) return SenseMemoria(bytes);
        std::copy(valors_n.begin(), valors_n.end(), v);
        *nombres = v;
        *n = static_cast<uint32_t>(distints);
        return VALORS_CAMP_SDE_NOMBRES;
    }
    if (valors_t.empty()) return VALORS_CAMP_SDE_TEXTS;
    std::sort(valors_t.begin(), valors_t.end());
    const size_t distints =
        static_cast<size_t>(std::unique(valors_t.begin(), valors_t.end()) - valors_t.begin());
    for (size_t i = distints; i < valors_t.size(); i++)
        if (ample) valors_t[i][0] = static_cast<char>(0xFF);
    const uint64_t n_valors = valors_t.size();
    // Each text takes its width plus one byte, which calloc leaves at zero as terminator: 4 texts
    // of a field 10 wide take 44 bytes, and the third one begins at byte 22.
    const uint64_t bytes_bloc = n_valors * (static_cast<uint64_t>(ample) + 1);
    auto **punters = static_cast<char **>(malloc(n_valors * sizeof(char *)));
    if (!punters) return SenseMemoria(n_valors * sizeof(char *));
    char *bloc = static_cast<char *>(calloc(1, bytes_bloc));
    if (!bloc)
    {
        free(punters);
        return SenseMemoria(bytes_bloc);
    }
    for (size_t i = 0; i < valors_t.size(); i++)
    {
        punters[i] = bloc + i * (static_cast<size_t>(ample) + 1);
        memcpy(punters[i], valors_t[i].data(), ample);
    }
    *texts = punters;
    *n = static_cast<uint32_t>(distints);
    return VALORS_CAMP_SDE_TEXTS;
}

int DonaTipusColumnesConsultaSDE(SE_STREAM stream, uint32_t n, std::vector<int32_t> &tipus)
{
    tipus.assign(n, 0);
    for (uint32_t i = 0; i < n; i++)
    {
        SE_COLUMN_DEF d{};
        // The client numbers columns from 1, so entry i of tipus describes column i + 1. After a
        // failure the entries not reached stay at 0.
        if (int32_t r = TaulaFuncionsSDE.pSE_stream_describe_column(stream, static_cast<int16_t>(i + 1), &d);
            r != SE_SUCCESS)
        {
            MostraErrorSDE(r);
            return 1;
        }
        tipus[i] = d.sde_type;
    }
    return 0;
}
