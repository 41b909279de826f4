// A row-scan context filled by hand over a small grid, with objects given by their vertices, for
// the tests of the row operations and the row preparation.
#pragma once

#include "img/row_nodata.h"
#include "rasterproc/row_scan_cells.h"
#include "rasterproc/row_scan_context.h"
#include "rasterproc/row_scan_rows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kxtira
{
struct CONTEXT_MA
{
    CONTEXT_TIRAFILA ctx;
    DOC_RASTER doc{};
    std::vector<double> fila;
    std::vector<OBJECTE_TIRAFILA> objectes;

    // Grid of `columnes` x `files` cells of side `costat` from (x0, y0).
    CONTEXT_MA(int32_t columnes, int32_t files, double costat = 1, double x0 = 0, double y0 = 0,
               int32_t operacio = TIRAFILA_LINIES, uint32_t flags = TF_SOBREESCRIU)
    {
        InicialitzaTiraFila(&ctx);
        doc.columns = columnes;
        doc.rows = files;
        doc.cell_X = doc.cell_Y = costat;
        doc.min_X = x0;
        doc.max_X = x0 + columnes * costat;
        doc.min_Y = y0;
        doc.max_Y = y0 + files * costat;
        ctx.doc_raster = &doc;
        ctx.operacio = operacio;
        ctx.flags = flags;
        ctx.escriu_cella = (flags & TF_SOBREESCRIU) ? EscriuValorCella : EscriuValorCellaBuida;
        fila.assign(columnes, ValorNoDadaRaster);
        ctx.fila = fila.data();
    }
    ~CONTEXT_MA()
    {
        free(ctx.talls);
        free(ctx.talls_girats);
        for (OBJECTE_TIRAFILA &o : objectes)
            AlliberaGeometriaObjecteTiraFila(&o);
    }

    // An object of the given parts (each a list of x, y), with its value and second value.
    OBJECTE_TIRAFILA &Afegeix(const std::vector<std::vector<double>> &parts, double valor = 1,
                              double valor2 = 2, const std::vector<double> &z = {})
    {
        OBJECTE_TIRAFILA o{};
        size_t n = 0;
        for (const auto &p : parts)
            n += p.size() / 2;
        o.vertexs = static_cast<double *>(malloc(2 * n * sizeof(double) + 1));
        o.n_vertexs_part = static_cast<uint32_t *>(malloc(parts.size() * sizeof(uint32_t) + 1));
        size_t k = 0;
        for (size_t i = 0; i < parts.size(); i++)
        {
            memcpy(o.vertexs + k, parts[i].data(), parts[i].size() * sizeof(double));
            k += parts[i].size();
            o.n_vertexs_part[i] = static_cast<uint32_t>(parts[i].size() / 2);
        }
        if (!z.empty())
        {
            o.alcades = static_cast<double *>(malloc(z.size() * sizeof(double)));
            memcpy(o.alcades, z.data(), z.size() * sizeof(double));
        }
        o.n_parts = static_cast<uint32_t>(parts.size());
        o.valor = valor;
        o.valor2 = valor2;
        o.carregat = 1;
        objectes.push_back(o);
        ctx.objectes = objectes.data();
        ctx.n_objectes = static_cast<uint32_t>(objectes.size());
        return objectes.back();
    }

    // Runs the row operation on every row; the cells written as "row,column" texts.
    std::vector<std::string> Executa(OPERACIO_FILA_TIRAFILA op)
    {
        std::vector<std::string> r;
        for (int32_t f = 0; f < doc.rows; f++)
        {
            std::fill(fila.begin(), fila.end(), ValorNoDadaRaster);
            op(&ctx, f);
            for (int32_t c = 0; c < doc.columns; c++)
                if (fila[c] != ValorNoDadaRaster) r.push_back(std::to_string(f) + "," + std::to_string(c));
        }
        return r;
    }
};
} // namespace kxtira
