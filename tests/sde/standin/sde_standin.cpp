// The tests' stand-in of the SDE client library: connections, layers and raster-column lists over
// a synthetic server that the tests fill through the sdestub_ control API (tables and streams in
// sde_standin_tables.cpp, rasters in sde_standin_rasters.cpp; the rest in unanswered.cpp).
#include "standin/standin_state.h"

#include <cstdio>
#include <cstring>

// sdestub_reset calls both. These references make the library depend on its companions, so the
// loader has to find them.
extern "C" int sdestub_companya_sg();
extern "C" int sdestub_companya_pe();

namespace sdestub
{
// Freed with the library: the tests load and unload it many times in one process.
Estat &E()
{
    // One state for the whole library, built on the first call. sdestub_reset assigns over it, so
    // references from E() stay good while the lists and texts inside are replaced.
    static Estat e;
    return e;
}

std::string Text(const char *s)
{
    // Building a std::string from null is undefined, so null becomes empty. A null name or
    // password therefore also equals an empty one when credentials are compared.
    return s ? s : "";
}

// Cuts the text to `mida` - 1 characters and terminates it. The API passes bare pointers, so the
// callers here give the size its constants prescribe, and the buffer must really have it.
void Copia(char *desti, const std::string &font, size_t mida)
{
    snprintf(desti, mida, "%s", font.c_str());
}

// Records a call and returns the failure code a test has set for it, or 0 to go on. Calls count
// from 1: a failure set for call 2 lets the first through and stops the second, while one set for
// call 0 applies to every call. If several match, the one added first wins.
int32_t Crida(const char *funcio, const std::string &args)
{
    Estat &e = E();
    int32_t n = ++e.crides[funcio];
    // Counting and logging come before the search for a failure, so calls that are made to fail
    // are recorded as well.
    e.log += std::string(funcio) + "(" + args + ")\n";
    auto it = e.fallades.find(funcio);
    if (it == e.fallades.end()) return 0;
    for (const Fallada &f : it->second)
        if (f.crida == 0 || f.crida == n) return f.codi;
    return 0;
}

// The caller owns the new handle and gives it back through Allibera with the same kind. The kind
// also indexes the counters, so it must be in range.
Handle *Nou(int32_t tipus)
{
    E().creats[tipus]++;
    auto *h = new Handle();
    h->tipus = tipus;
    return h;
}

void Allibera(void *h, int32_t tipus)
{
    auto *p = static_cast<Handle *>(h);
    // Releasing null does nothing and is not counted, which keeps the numbers of created and freed
    // handles comparable.
    if (!p) return;
    E().alliberats[tipus]++;
    delete p;
}

// Gives the handle back only if it is of the expected kind, so a layer passed as a connection is
// refused like null. The kind is read from the handle itself, which must therefore still be alive.
Handle *H(void *h, int32_t tipus)
{
    auto *p = static_cast<Handle *>(h);
    return p && p->tipus == tipus ? p : nullptr;
}
} // namespace sdestub

using namespace sdestub;

namespace
{
const std::map<int32_t, const char *> &TextsErrors()
{
    // A code missing from this table makes SE_error_get_string return SE_FAILURE, and leaves the
    // message of a refused connection empty.
    static const std::map<int32_t, const char *> t = {
        {SE_FAILURE, "General failure"},
        {SE_FINISHED, "No more rows"},
        {SE_TOO_MANY_CONNECTIONS, "Too many connections"},
        {SE_INVALID_USER, "Invalid user or password"},
        {SE_SDE_NOT_STARTED, "The server is not started"},
        {SE_TASKS_EXCEEDED, "Too many tasks"},
        {SE_INVALID_DATABASE, "Invalid database"},
        {SE_NO_COORDREF, "No coordinate reference"},
        {SE_TAULA_INEXISTENT_STANDIN, "Table does not exist"},
    };
    return t;
}
} // namespace

// ---- the control API ----

EXPORTA void sdestub_reset()
{
    sdestub_companya_sg();
    sdestub_companya_pe();
    // Clears everything at once: credentials, layers, failures set, counters and log. Handles from
    // before should be released first, since a later release is counted in the new state without a
    // matching creation.
    E() = Estat{};
}

EXPORTA void sdestub_set_credentials(const char *server, const char *instance, const char *database,
                                     const char *user, const char *password)
{
    Estat &e = E();
    e.servidor = Text(server);
    e.instancia = Text(instance);
    e.database = Text(database);
    e.usuari = Text(user);
    e.contrasenya = Text(password);
}

EXPORTA void sdestub_add_layer(int32_t id, const char *table, const char *column, int32_t shape_mask, double minx,
                               double miny, double maxx, double maxy, int32_t is_3d, int32_t srid)
{
    // Layers are listed in the order they were added. The values are given by position and have to
    // follow the order of the fields of Capa.
    E().capes.push_back({id, Text(table), Text(column), shape_mask, {minx, miny, maxx, maxy}, is_3d, srid});
}

EXPORTA void sdestub_add_raster_column(int32_t id, const char *table, const char *column, const char *description)
{
    E().columnes.push_back({id, Text(table), Text(column), Text(description), 0});
}

EXPORTA void sdestub_fail(const char *function, int32_t call, int32_t code)
{
    // Failures add up for a function and stay in force until sdestub_reset, even after they have
    // been returned.
    E().fallades[Text(function)].push_back({call, code});
}

EXPORTA int32_t sdestub_calls(const char *function)
{
    // Looks the name up with find, since operator[] would add an entry for a function that was
    // never called. Such a function gives 0.
    auto it = E().crides.find(Text(function));
    return it == E().crides.end() ? 0 : it->second;
}

EXPORTA int32_t sdestub_unused_calls()
{
    return E().crides_no_usades;
}

EXPORTA int32_t sdestub_created(int32_t kind)
{
    // -1 marks a kind out of range, so it cannot be taken for a count of 0.
    return kind >= 0 && kind < SDESTUB_NOMBRE_TIPUS ? E().creats[kind] : -1;
}

EXPORTA int32_t sdestub_freed(int32_t kind)
{
    return kind >= 0 && kind < SDESTUB_NOMBRE_TIPUS ? E().alliberats[kind] : -1;
}

EXPORTA void *sdestub_new_handle(int32_t kind)
{
    // The handle counts as created like any other, so a test that takes one has to see it released
    // before comparing the counters.
    return kind >= 0 && kind < SDESTUB_NOMBRE_TIPUS ? Nou(kind) : nullptr;
}

EXPORTA const char *sdestub_log()
{
    // Points into the log itself: the next recorded call or a reset can invalidate it, so copy the
    // text to keep it.
    return E().log.c_str();
}

// ---- errors and connections ----

EXPORTA int32_t SE_error_get_string(int32_t code, char *text)
{
    // The pattern of most functions here: a failure set by the test comes back before the
    // arguments are looked at, and the outputs stay untouched.
    if (int32_t f = Crida("SE_error_get_string", std::to_string(code))) return f;
    auto it = TextsErrors().find(code);
    if (!text || it == TextsErrors().end()) return SE_FAILURE;
    Copia(text, it->second, SE_MAX_MESSAGE_LENGTH);
    return SE_SUCCESS;
}

// Compares server, instance, database and user in that order, and the first mismatch decides the
// code: a wrong server together with a wrong password gives SE_SDE_NOT_STARTED. On failure the
// connection is null; on success the caller owns it and releases it with SE_connection_free.
EXPORTA int32_t SE_connection_create(const char *server, const char *instance, const char *database,
                                     const char *user, const char *password, SE_ERROR *error,
                                     SE_CONNECTION *connection)
{
    // The log never holds a password, not even its length.
    int32_t f = Crida("SE_connection_create",
                      Text(server) + "," + Text(instance) + "," + Text(database) + "," + Text(user) + ",***");
    // Cleared on entry, so that a successful call leaves no code or message from an earlier one.
    if (error) memset(error, 0, sizeof *error);
    if (!connection) return SE_FAILURE;
    *connection = nullptr;
    Estat &e = E();
    // A failure set by the test starts as the result and skips the comparisons, but still goes
    // through the block below, so the error structure is filled as for a real refusal.
    int32_t r = f;
    if (!r && Text(server) != e.servidor) r = SE_SDE_NOT_STARTED;
    if (!r && Text(instance) != e.instancia) r = SE_TASKS_EXCEEDED;
    if (!r && Text(database) != e.database) r = SE_INVALID_DATABASE;
    if (!r && (Text(user) != e.usuari || Text(password) != e.contrasenya)) r = SE_INVALID_USER;
    if (r)
    {
        if (error)
        {
            error->sde_error = r;
            auto it = TextsErrors().find(r);
            if (it != TextsErrors().end()) Copia(error->err_msg1, it->second, sizeof error->err_msg1);
        }
        return r;
    }
    *connection = Nou(SDESTUB_CONNEXIO);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_connection_free(SE_CONNECTION connection)
{
    // The result is dropped here and in the other functions that free: the call is logged and
    // counted, but a failure set for it has no effect.
    Crida("SE_connection_free");
    if (!H(connection, SDESTUB_CONNEXIO)) return SE_FAILURE;
    Allibera(connection, SDESTUB_CONNEXIO);
    return SE_SUCCESS;
}

// ---- layers ----

EXPORTA int32_t SE_layer_get_info_list(SE_CONNECTION connection, SE_LAYERINFO **list, int32_t *count)
{
    // Each entry is a new handle with its own copy of a layer, so layers added later do not change
    // a list already handed out. The caller returns the array and its handles together through
    // SE_layer_free_info_list with the same count. Without layers the call succeeds with a null
    // list and a count of 0.
    if (int32_t f = Crida("SE_layer_get_info_list")) return f;
    if (!H(connection, SDESTUB_CONNEXIO) || !list || !count) return SE_FAILURE;
    const std::vector<Capa> &capes = E().capes;
    *count = static_cast<int32_t>(capes.size());
    *list = capes.empty() ? nullptr : new SE_LAYERINFO[capes.size()];
    for (size_t i = 0; i < capes.size(); i++)
    {
        Handle *h = Nou(SDESTUB_LAYERINFO);
        h->capa = capes[i];
        (*list)[i] = h;
    }
    return SE_SUCCESS;
}

EXPORTA int32_t SE_layer_free_info_list(int32_t count, SE_LAYERINFO *list)
{
    Crida("SE_layer_free_info_list");
    // The handles go before the array that holds them. A null list skips the loop, and delete[]
    // accepts null.
    for (int32_t i = 0; list && i < count; i++)
        Allibera(list[i], SDESTUB_LAYERINFO);
    delete[] list;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_layerinfo_create(SE_COORDREF, SE_LAYERINFO *layer)
{
    if (int32_t f = Crida("SE_layerinfo_create")) return f;
    // The coordinate reference is ignored. The new handle describes no layer of the server until
    // SE_layerinfo_duplicate copies one into it.
    if (!layer) return SE_FAILURE;
    *layer = Nou(SDESTUB_LAYERINFO);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_layerinfo_free(SE_LAYERINFO layer)
{
    Crida("SE_layerinfo_free");
    Allibera(layer, SDESTUB_LAYERINFO);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_layerinfo_duplicate(SE_LAYERINFO source, SE_LAYERINFO target)
{
    if (int32_t f = Crida("SE_layerinfo_duplicate")) return f;
    Handle *a = H(source, SDESTUB_LAYERINFO), *b = H(target, SDESTUB_LAYERINFO);
    if (!a || !b) return SE_FAILURE;
    // Copies the description into a target that must already exist. The two are independent
    // afterwards, so the source may be freed, as when its list is released.
    b->capa = a->capa;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_layerinfo_get_id(SE_LAYERINFO layer, int32_t *id)
{
    if (int32_t f = Crida("SE_layerinfo_get_id")) return f;
    Handle *h = H(layer, SDESTUB_LAYERINFO);
    if (!h || !id) return SE_FAILURE;
    *id = h->capa.id;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_layerinfo_get_spatial_column(SE_LAYERINFO layer, char *table, char *column)
{
    if (int32_t f = Crida("SE_layerinfo_get_spatial_column")) return f;
    Handle *h = H(layer, SDESTUB_LAYERINFO);
    if (!h || !table || !column) return SE_FAILURE;
    Copia(table, h->capa.taula, SE_QUALIFIED_TABLE_NAME);
    Copia(column, h->capa.columna, SE_MAX_COLUMN_LEN);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_layerinfo_get_shape_types(SE_LAYERINFO layer, int32_t *mask)
{
    if (int32_t f = Crida("SE_layerinfo_get_shape_types")) return f;
    Handle *h = H(layer, SDESTUB_LAYERINFO);
    if (!h || !mask) return SE_FAILURE;
    *mask = h->capa.mascara;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_layerinfo_get_envelope(SE_LAYERINFO layer, SE_ENVELOPE *envelope)
{
    if (int32_t f = Crida("SE_layerinfo_get_envelope")) return f;
    Handle *h = H(layer, SDESTUB_LAYERINFO);
    if (!h || !envelope) return SE_FAILURE;
    *envelope = h->capa.ambit;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_layerinfo_is_3D(SE_LAYERINFO layer)
{
    // The return value is the answer and not an error code. A failure set by the test is therefore
    // ignored, and an invalid handle reads as not 3D.
    Crida("SE_layerinfo_is_3D");
    Handle *h = H(layer, SDESTUB_LAYERINFO);
    return h && h->capa.es_3d ? 1 : 0;
}

// ---- raster columns and raster records ----

EXPORTA int32_t SE_rastercolumn_get_info_list(SE_CONNECTION connection, SE_RASCOLINFO **list, int32_t *count)
{
    // Works like the layer list: one new handle per raster column with its own copy, all to be
    // returned through SE_rastercolumn_free_info_list with the same count.
    if (int32_t f = Crida("SE_rastercolumn_get_info_list")) return f;
    if (!H(connection, SDESTUB_CONNEXIO) || !list || !count) return SE_FAILURE;
    const std::vector<ColumnaRaster> &cols = E().columnes;
    *count = static_cast<int32_t>(cols.size());
    *list = cols.empty() ? nullptr : new SE_RASCOLINFO[cols.size()];
    for (size_t i = 0; i < cols.size(); i++)
    {
        Handle *h = Nou(SDESTUB_RASCOLINFO);
        h->columna = cols[i];
        (*list)[i] = h;
    }
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rastercolumn_free_info_list(int32_t count, SE_RASCOLINFO *list)
{
    Crida("SE_rastercolumn_free_info_list");
    for (int32_t i = 0; list && i < count; i++)
        Allibera(list[i], SDESTUB_RASCOLINFO);
    delete[] list;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rascolinfo_create(SE_RASCOLINFO *info)
{
    // The new handle stands for no column of the server yet; those from
    // SE_rastercolumn_get_info_list come filled.
    if (int32_t f = Crida("SE_rascolinfo_create")) return f;
    if (!info) return SE_FAILURE;
    *info = Nou(SDESTUB_RASCOLINFO);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rascolinfo_free(SE_RASCOLINFO info)
{
    Crida("SE_rascolinfo_free");
    Allibera(info, SDESTUB_RASCOLINFO);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rascolinfo_get_raster_column(SE_RASCOLINFO info, char *table, char *column)
{
    if (int32_t f = Crida("SE_rascolinfo_get_raster_column")) return f;
    Handle *h = H(info, SDESTUB_RASCOLINFO);
    if (!h || !table || !column) return SE_FAILURE;
    Copia(table, h->columna.taula, SE_QUALIFIED_TABLE_NAME);
    Copia(column, h->columna.columna, SE_MAX_COLUMN_LEN);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rascolinfo_get_id(SE_RASCOLINFO info, int32_t *id)
{
    if (int32_t f = Crida("SE_rascolinfo_get_id")) return f;
    Handle *h = H(info, SDESTUB_RASCOLINFO);
    if (!h || !id) return SE_FAILURE;
    *id = h->columna.id;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rascolinfo_get_description(SE_RASCOLINFO info, char *description)
{
    if (int32_t f = Crida("SE_rascolinfo_get_description")) return f;
    Handle *h = H(info, SDESTUB_RASCOLINFO);
    if (!h || !description) return SE_FAILURE;
    // The caller's buffer must hold SE_MAX_DESCRIPTION_LEN characters; a longer description is cut
    // to fit.
    Copia(description, h->columna.descripcio, SE_MAX_DESCRIPTION_LEN);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasterinfo_create(SE_RASTERINFO *info)
{
    if (int32_t f = Crida("SE_rasterinfo_create")) return f;
    if (!info) return SE_FAILURE;
    *info = Nou(SDESTUB_RASTERINFO);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasterinfo_free(SE_RASTERINFO info)
{
    Crida("SE_rasterinfo_free");
    Allibera(info, SDESTUB_RASTERINFO);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasbandinfo_create(SE_RASBANDINFO *info)
{
    if (int32_t f = Crida("SE_rasbandinfo_create")) return f;
    if (!info) return SE_FAILURE;
    *info = Nou(SDESTUB_RASBANDINFO);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasbandinfo_free(SE_RASBANDINFO info)
{
    Crida("SE_rasbandinfo_free");
    Allibera(info, SDESTUB_RASBANDINFO);
    return SE_SUCCESS;
}

// ---- functions without an answer of their own (standin/unanswered.cpp) ----

EXPORTA int32_t sdestub_unanswered_call(const char *function)
{
    // Counted apart from the log, so that a test can ask through sdestub_unused_calls whether any
    // such function was reached. The answer is SE_FAILURE whatever failure code a test has set for
    // the function.
    E().crides_no_usades++;
    Crida(function);
    return SE_FAILURE;
}
