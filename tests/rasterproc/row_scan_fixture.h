// Common ground of the row-scan tests: the vector layers written by the library's own writers
// (the arc, node and polygon writers of the vector tests' fixture, the point file from its header
// and vertex writers), their documentation files, and a burn of a layer with a constant value
// into a grid, row by row as a caller does.
#pragma once

#include "../vector/polygon_layer_fixture.h"

#include "docrel/raster_doc.h"
#include "img/row_nodata.h"
#include "rasterproc/row_scan_context.h"
#include "rasterproc/row_scan_open.h"
#include "rasterproc/row_scan_rows.h"
#include "rasterproc/row_scan_setup.h"

#include <cstring>
#include <string>
#include <vector>

namespace kxtira
{
using kxvect::ARC_PROVA;
using kxvect::POLIGON_PROVA;

// A grid: columns, rows, extent and cell, data type.
struct MALLA
{
    int32_t columnes, files;
    double min_x, min_y, costat;
    const char *tipus = "byte";
};

// What a burn gave.
struct CREMAT
{
    int resultat = -1;
    std::vector<double> celles; // rows x columns, row 0 first
    CONTEXT_TIRAFILA ctx;       // its counters (released)
    uint32_t n_objectes = 0;    // objects kept by the set-up
};

class TiraFilaTest : public kxvect::CapaPoligonsTest
{
  protected:
    // The documentation of a layer file: ".dvt", ".dva", ".dvn", ".dvp" or (with an object type)
    // ".dvc".
    void EscriuDoc(const std::string &fitxer, const char *tipus_objecte = nullptr)
    {
        const std::string base = fitxer.substr(0, fitxer.size() - 4);
        const std::string ext = fitxer.substr(fitxer.size() - 3);
        std::string cos = "file title  : test\n";
        if (tipus_objecte)
            cos += std::string("id type     : string\nfile type   : ascii\nobject type : ") + tipus_objecte +
                   "\n";
        cos += "ref. system : plane\nref. units  : m\nunit dist.  : 1.000000\nmin. X      : 0\nmax. X      : "
               "10\n"
               "min. Y      : 0\nmax. Y      : 10\npos'n error : unknown\nresolution  : 1\n";
        if (!tipus_objecte) cos += "tolerance   : 0.5\n";
        if (ext == "arc") cos += "Nr Ciclats  : 0\n";
        if (ext == "pol")
            cos += "ARC source  : " + std::filesystem::path(base).filename().string() + ".arc\n";
        const char *doc = ext == "pnt"   ? ".dvt"
                          : ext == "arc" ? ".dva"
                          : ext == "nod" ? ".dvn"
                          : ext == "pol" ? ".dvp"
                                         : ".dvc";
        EscriuText(base + doc, cos);
    }

    // A point file written by the library's header and vertex writers, with its ".dvt".
    void EscriuPunts(const std::string &fitxer, const std::vector<PUNT_2D> &punts)
    {
        CAPCALERA_VECTOR c;
        InicialitzaCapcaleraVector(&c);
        memcpy(c.tipus, "PNT", 4);
        c.n_elements = static_cast<uint32_t>(punts.size());
        for (const PUNT_2D &p : punts)
            AmpliaEnvolupantAmbVertex(&p, &c.envolupant);
        FILE *f;
        ASSERT_EQ(1, ObreNouFitxerTopologic(&f, fitxer.c_str(), 0));
        ASSERT_EQ(0, EscriuCapcaleraVector(f, &c));
        if (!punts.empty())
        {
            ASSERT_EQ(1, EscriuVertexs(f, punts.data(), c.n_elements));
        }
        ASSERT_EQ(0, fclose(f));
        EscriuDoc(fitxer);
    }

    // A ".vec" text layer of one kind of element, with its ".dvc".
    void EscriuVec(const std::string &fitxer, const std::vector<std::vector<PUNT_2D>> &elements,
                   const char *tipus_objecte)
    {
        std::string t;
        char linia[128];
        for (size_t i = 0; i < elements.size(); i++)
        {
            snprintf(linia, sizeof linia, "e%zu %zu\n", i, elements[i].size());
            t += linia;
            for (const PUNT_2D &p : elements[i])
            {
                snprintf(linia, sizeof linia, "%.17g %.17g\n", p.x, p.y);
                t += linia;
            }
        }
        t += "0 0\n";
        EscriuText(fitxer, t);
        EscriuDoc(fitxer, tipus_objecte);
    }

    static DOC_RASTER DocMalla(const MALLA &m)
    {
        DOC_RASTER d{};
        d.columns = m.columnes;
        d.rows = m.files;
        d.min_X = m.min_x;
        d.max_X = m.min_x + m.columnes * m.costat;
        d.min_Y = m.min_y;
        d.max_Y = m.min_y + m.files * m.costat;
        d.cell_X = d.cell_Y = m.costat;
        strcpy(d.data_type, m.tipus);
        strcpy(d.resolution, "1");
        return d;
    }

    // Opens the layer over the grid, sets the constant 1 (and what `prepara` adds), runs the set-up
    // and every row as a burning caller does, and releases the scan.
    template <typename F> CREMAT Crema(const std::string &fitxer, const MALLA &m, F prepara)
    {
        CREMAT c;
        CONTEXT_TIRAFILA &ctx = c.ctx;
        InicialitzaTiraFila(&ctx);
        DOC_RASTER d = DocMalla(m);
        ctx.flags = 0;
        if (ObreVectorTiraFilaAmbDocRaster(&ctx, fitxer.c_str(), &d) == 0)
        {
            ctx.flags |= TF_VALOR_CONSTANT;
            ctx.valor_constant = 1;
            prepara(ctx);
            c.resultat = ExecutaTiraFila(&ctx);
            c.n_objectes = ctx.n_objectes;
            if (c.resultat == 0)
            {
                const int32_t cols = ctx.doc_raster->columns, files = ctx.doc_raster->rows;
                std::vector<double> fila(cols);
                ctx.fila = fila.data();
                for (int32_t r = 0; r < files && c.resultat == 0; r++)
                {
                    std::fill(fila.begin(), fila.end(), ValorNoDadaRaster);
                    c.resultat = PreparaFilaTiraFila(&ctx, r);
                    c.celles.insert(c.celles.end(), fila.begin(), fila.end());
                }
                ctx.fila = nullptr;
            }
        }
        AlliberaTiraFila(&ctx);
        TancaVectorTiraFila(&ctx);
        return c;
    }
    CREMAT Crema(const std::string &fitxer, const MALLA &m)
    {
        return Crema(fitxer, m, [](CONTEXT_TIRAFILA &) {});
    }

    // The cells holding a value, as "row,column" texts in row order.
    static std::vector<std::string> Cremades(const std::vector<double> &celles, int32_t columnes)
    {
        std::vector<std::string> r;
        for (size_t i = 0; i < celles.size(); i++)
            if (celles[i] != ValorNoDadaRaster)
                r.push_back(std::to_string(i / columnes) + "," + std::to_string(i % columnes));
        return r;
    }
};
} // namespace kxtira
