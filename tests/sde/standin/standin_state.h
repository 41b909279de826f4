// The synthetic server of the stand-in, shared by its units: layers, tables with their rows,
// raster columns with their rasters and bands, injected failures, counters and the call log.
#pragma once

#include "sde/sde_api.h"
#include "standin/sde_standin.h"

#include <map>
#include <tuple>
#include <string>
#include <vector>

#define EXPORTA extern "C" __attribute__((visibility("default")))

namespace sdestub
{
struct Capa
{
    int32_t id;
    std::string taula, columna;
    int32_t mascara;
    SE_ENVELOPE ambit;
    int32_t es_3d, srid;
};

struct Forma
{
    int32_t tipus = SG_NIL_SHAPE;
    std::vector<int32_t> parts;     // offsets into the subparts
    std::vector<int32_t> subparts;  // offsets into the points
    std::vector<SE_POINT> punts;
    std::vector<double> z;          // empty without heights
};

struct Valor
{
    bool nul = true;
    std::string text;
    Forma forma;
};

struct Fila
{
    int32_t id;
    std::map<std::string, Valor> valors; // by column name
};

struct Taula
{
    std::vector<SE_COLUMN_DEF> columnes;
    std::vector<Fila> files;
    std::map<std::string, std::vector<int32_t>> wheres;
    bool atributs_generats = false; // the attribute values are made from the row id when asked
};

struct Banda
{
    int32_t raster, id, numero;
    std::string nom;
    int32_t tipus_pixel, columnes, files, columnes_tessela, files_tessela, nivell_maxim;
    SE_ENVELOPE ambit;
    int32_t te_estadistiques;
    double minim, maxim;
    int32_t amb_mascara = 0; // tiles come with a mask of valid pixels
};

// The tiles asked for: bands, level and the tile rows and columns (inclusive), and the next.
struct Restriccio
{
    std::vector<int32_t> bandes;
    int32_t nivell = 0;
    int32_t fila0 = 0, columna0 = 0, fila1 = -1, columna1 = -1;
    bool amb_ambit = false;
};

struct Tessela
{
    int32_t banda = 0, nivell = 0, fila = 0, columna = 0;
    std::vector<uint8_t> dades, mascara;
};

struct Raster
{
    int32_t columna, id;
    std::string descripcio;
};

struct ColumnaRaster
{
    int32_t id;
    std::string taula, columna, descripcio;
    int32_t srid = 0;
};

struct Consulta
{
    std::vector<std::string> taules, columnes;
    std::string where;
};

struct Handle
{
    int32_t tipus;
    Capa capa{};
    ColumnaRaster columna{};
    Raster raster{};
    Banda banda{};
    int32_t srid = 0;
    Forma forma;
    Consulta consulta;
    // A stream: its query, its filters, the rows it selected and where it stands.
    std::vector<SE_FILTER> filtres;
    std::vector<Forma> formes_filtres;
    std::vector<const Fila *> seleccio;
    int64_t recompte = -1; // a COUNT query's answer
    Restriccio restriccio;
    // Columns bound for output: filled at each fetch.
    struct Lligam
    {
        int16_t columna;
        void *valor;
        int16_t *indicador;
    };
    std::vector<Lligam> lligams;
    // A query of a raster column's table: its rasters, and the one of the current row.
    bool mode_raster = false;
    std::vector<int32_t> rasters_sel;
    int32_t raster_actual = -1;
    std::vector<Tessela> tesseles; // a stream's pending tiles; a tile handle's own in [0]
    size_t tessela = 0;
    size_t posicio = 0;
    bool executat = false;
    SE_ERROR error{};
};

struct Fallada
{
    int32_t crida, codi;
};

struct Estat
{
    std::string servidor = "server", instancia = "5151", database, usuari = "user", contrasenya = "secret";
    std::vector<Capa> capes;
    std::map<std::string, Taula> taules;
    std::vector<ColumnaRaster> columnes;
    std::vector<Raster> rasters;
    std::vector<Banda> bandes;
    // Tiles given by the tests, by band id, level, tile row and tile column: they replace the
    // generated ones (empty data: a tile without pixels).
    std::map<std::tuple<int32_t, int32_t, int32_t, int32_t>, Tessela> tesseles_donades;
    std::map<std::string, std::vector<Fallada>> fallades;
    std::map<std::string, int32_t> crides;
    int32_t crides_no_usades = 0;
    bool recompte_nul = false; // a COUNT query answers a null value
    int32_t creats[SDESTUB_NOMBRE_TIPUS] = {};
    int32_t alliberats[SDESTUB_NOMBRE_TIPUS] = {};
    std::string log;
};

Estat &E();
std::string Text(const char *s);
void Copia(char *desti, const std::string &font, size_t mida);
// Counts the call and gives the injected code of this call, or 0.
int32_t Crida(const char *funcio, const std::string &args = "");
Handle *Nou(int32_t tipus);
void Allibera(void *h, int32_t tipus);
// The handle when it is of that kind, else null.
Handle *H(void *h, int32_t tipus);
// The raster column whose table is `taula`, or null.
const ColumnaRaster *ColumnaDeTaula(const std::string &taula);
} // namespace sdestub
