// Pieces shared by the relations between two layers (layer_relations.cpp) and the proximity
// searches (proximity_relations.cpp): the relation list and its growth, the opening of a layer
// file, a point side (points, or the positions of nodes) and the grid over one.
#pragma once

#include "general/message_boxes.h"
#include "refsys/envelope.h"
#include "topogen/transfer_types.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kxrelacions
{
const double SENSE_DISTANCIA = 2.9e+301;

inline bool EsExt(const char *ext, const char *quina)
{
    return ext && KxIgualsSenseCas1252(ext, quina);
}

inline bool EsPuntual(const char *ext)
{
    return EsExt(ext, "pnt") || EsExt(ext, "nod");
}

// The block's list, grown from 1000 entries by 500.
struct LLISTA
{
    TRANSFERENCIA_ATRIBUTS *t;
    uint32_t capacitat = 0;

    bool Afegeix(const RELACIO_ELEMENTS &r)
    {
        if (t->NRelacions >= capacitat || !t->Relacions)
        {
            uint32_t nova = capacitat ? capacitat + 500 : 1000;
            if (nova < t->NRelacions + 1) nova = t->NRelacions + 500;
            void *p = realloc(t->Relacions, static_cast<size_t>(nova) * sizeof(RELACIO_ELEMENTS));
            if (!p)
            {
                MostraSenseMemoria();
                return false;
            }
            t->Relacions = static_cast<RELACIO_ELEMENTS *>(p);
            capacitat = nova;
        }
        t->Relacions[t->NRelacions++] = r;
        return true;
    }
    bool Afegeix(uint32_t donant, uint32_t receptor)
    {
        return Afegeix(RELACIO_ELEMENTS{donant, receptor, 0.0, 0});
    }
};

struct FITXER
{
    FILE *f = nullptr;
    ~FITXER()
    {
        if (f) fclose(f);
    }
};

// Opens a layer file and checks its header: 0, 1 (message 3) or 9 (header or version).
// Opens a layer file and checks its header: 0, 1 (message 3) or 9 (header or version).
int ObreCapa(FITXER *fx, const std::string &nom, const char *tipus, CAPCALERA_VECTOR *cap);

// ---- The point side: points of a ".pnt", or the positions of the nodes of a ".nod" (a node
// without arcs has no position and takes part in no geometric test).
struct COSTAT_PUNTS
{
    std::vector<PUNT_2D> p;
    std::vector<uint8_t> valid;
};

// 0, or the failure code (1 a file that does not open, 9 any other).
int CarregaPunts(COSTAT_PUNTS *c, const char *nom, const char *ext);

struct REIXA
{
    double x0 = 0, y0 = 0, costat = 1;
    int64_t nx = 1, ny = 1;
    std::vector<uint32_t> inici, index;

    double distancia = 0;

    int64_t Cel(double v, double origen) const
    {
        return static_cast<int64_t>(std::clamp(floor((v - origen) / costat), -1e15, 1e15));
    }

    void Construeix(const COSTAT_PUNTS &c, uint32_t n, double dist)
    {
        distancia = dist;
        ENVOLUPANT e{VALOR_ENVOLUPANT_BUIT, -VALOR_ENVOLUPANT_BUIT, VALOR_ENVOLUPANT_BUIT,
                     -VALOR_ENVOLUPANT_BUIT};
        for (uint32_t i = 0; i < n; i++)
            if (c.valid[i])
            {
                e.MinX = std::min(e.MinX, c.p[i].x);
                e.MaxX = std::max(e.MaxX, c.p[i].x);
                e.MinY = std::min(e.MinY, c.p[i].y);
                e.MaxY = std::max(e.MaxY, c.p[i].y);
            }
        nx = ny = 1;
        x0 = e.MinX;
        y0 = e.MinY;
        const double mida = std::max(e.MaxX - e.MinX, e.MaxY - e.MinY);
        bool finit = std::isfinite(distancia) && distancia >= 0 && std::isfinite(mida) && mida > 0;
        costat = finit ? std::max(distancia, mida / 1024) : 1;
        if (finit)
        {
            nx = static_cast<int64_t>((e.MaxX - e.MinX) / costat) + 1;
            ny = static_cast<int64_t>((e.MaxY - e.MinY) / costat) + 1;
        }
        inici.assign(static_cast<size_t>(nx * ny + 1), 0);
        auto cel = [&](const PUNT_2D &q)
        {
            if (nx * ny == 1) return static_cast<size_t>(0);
            int64_t ix = std::clamp<int64_t>(Cel(q.x, x0), 0, nx - 1),
                    iy = std::clamp<int64_t>(Cel(q.y, y0), 0, ny - 1);
            return static_cast<size_t>(iy * nx + ix);
        };
        for (uint32_t i = 0; i < n; i++)
            if (c.valid[i]) inici[cel(c.p[i]) + 1]++;
        for (size_t k = 1; k < inici.size(); k++)
            inici[k] += inici[k - 1];
        index.resize(inici.back());
        std::vector<uint32_t> pos(inici.begin(), inici.end() - 1);
        for (uint32_t i = 0; i < n; i++)
            if (c.valid[i]) index[pos[cel(c.p[i])]++] = i;
    }

    // The points of the cells that meet the envelope, in no particular order.
    void CandidatsEnvolupant(const ENVOLUPANT &e, std::vector<uint32_t> *out) const
    {
        out->clear();
        int64_t x1 = std::max<int64_t>(Cel(e.MinX, x0), 0), x2 = std::min<int64_t>(Cel(e.MaxX, x0), nx - 1);
        int64_t y1 = std::max<int64_t>(Cel(e.MinY, y0), 0), y2 = std::min<int64_t>(Cel(e.MaxY, y0), ny - 1);
        if (nx * ny == 1) x1 = y1 = x2 = y2 = 0;
        for (int64_t y = y1; y <= y2; y++)
            for (int64_t x = x1; x <= x2; x++)
            {
                size_t k = static_cast<size_t>(y * nx + x);
                out->insert(out->end(), index.begin() + inici[k], index.begin() + inici[k + 1]);
            }
    }

    void Candidats(const PUNT_2D &q, std::vector<uint32_t> *out) const
    {
        out->clear();
        if (nx * ny == 1)
        {
            out->assign(index.begin(), index.end());
            return;
        }
        // The cells the distance reaches, with a margin for the rounding of the cell numbers.
        const double marge = distancia + 1e-9 * (distancia + fabs(q.x) + fabs(q.y));
        int64_t x1 = std::max<int64_t>(Cel(q.x - marge, x0), 0),
                x2 = std::min<int64_t>(Cel(q.x + marge, x0), nx - 1);
        int64_t y1 = std::max<int64_t>(Cel(q.y - marge, y0), 0),
                y2 = std::min<int64_t>(Cel(q.y + marge, y0), ny - 1);
        for (int64_t y = y1; y <= y2; y++)
            for (int64_t x = x1; x <= x2; x++)
            {
                size_t k = static_cast<size_t>(y * nx + x);
                out->insert(out->end(), index.begin() + inici[k], index.begin() + inici[k + 1]);
            }
        std::sort(out->begin(), out->end());
    }
};

// Criterion 3 on the loaded point sides: the search from the donors (with node creation) or from
// the receptors (nearest donor or K-nearest lists). 0, or the failure code.
int Proximitat(TRANSFERENCIA_ATRIBUTS *t, LLISTA *ll, const char *id_sist_ref);
} // namespace kxrelacions
