#include "topo/pol_arc.h"

#include "topo/polygon_building.h"

#include "dbf/dbf_stream_blocks.h"
#include "general/little_endian.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "messages/general.h"
#include "vector/record_bytes.h"
#include "win32/memory_advice.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
void ErrorFormat(const char *codi, const char *funcio)
{
    std::string text = FormataMissatge(msg_general::FormatIncorrecte_s, ".pol") + "\n" +
                       FormataMissatge(msg_general::Error_intern_s_s, codi, funcio);
    MostraError(text.c_str());
}

void *NouBlocGlobal(size_t mida)
{
    HGLOBAL h = GlobalAlloc(GHND, mida ? mida : 1);
    if (!h) return nullptr;
    void *p = GlobalLock(h);
    if (!p) GlobalFree(h);
    KxAconsellaBlocGran(p, mida);
    return p;
}

// A link as the caller keeps it: the flat array's links whole, or the sides of polygon building
// (arc, flag byte and polygon).
void Posa(ENLLAC_POL_ARC &l, uint32_t arc, uint8_t indicador, uint32_t poligon, uint32_t posicio)
{
    l.arc = arc;
    l.indicador = indicador;
    l.poligon = poligon;
    l.posicio = posicio;
    l.reserva = 0;
}

void Posa(COSTAT_ARC &c, uint32_t arc, uint8_t indicador, uint32_t poligon, uint32_t /*posicio*/)
{
    c = COSTAT_ARC{arc, indicador, static_cast<int32_t>(poligon)};
}

template <class ENLLAC>
int Completa(ENLLAC *enllacos, uint32_t llegits, uint32_t n_arcs, const char *funcio)
{
    // Every arc must be named by exactly two links. The links of each arc are counted (a count
    // stops at 3: more is as wrong) rather than sorted, and the arcs are then checked in ascending
    // order as a walk over the sorted links would: the first faulty arc gives the message, and at
    // an arc without links the next arc that has links is looked at too.
    std::vector<uint8_t> vegades;
    std::vector<uint32_t> fora; // links of arcs past the arc file
    try
    {
        vegades.assign(n_arcs, 0);
        for (uint32_t i = 0; i < llegits; i++)
        {
            const uint32_t arc = enllacos[i].arc;
            if (arc >= n_arcs)
                fora.push_back(arc);
            else if (vegades[arc] < 3)
                vegades[arc]++;
        }
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // Past the last arc with links come the arcs past the file: the smallest of them counts.
    bool fora_triple = false;
    if (!fora.empty())
    {
        std::sort(fora.begin(), fora.end());
        fora_triple = fora.size() >= 3 && fora[2] == fora[0];
    }
    const uint64_t total = 2ull * n_arcs;
    uint64_t t = llegits;
    uint32_t seguent = 0; // the first arc at or after the current one with links; n_arcs: none
    bool cercat = false;
    for (uint32_t a = 0; a < n_arcs; a++)
    {
        if (vegades[a] == 1)
        {
            ErrorFormat("2, ", funcio);
            return 1;
        }
        if (vegades[a] > 2)
        {
            ErrorFormat("4, ", funcio);
            return 1;
        }
        if (vegades[a] == 2) continue;
        if (!cercat || seguent < a)
        {
            seguent = a;
            while (seguent < n_arcs && vegades[seguent] == 0)
                seguent++;
            cercat = true;
        }
        if (seguent < n_arcs ? vegades[seguent] > 2 : fora_triple)
        {
            ErrorFormat("4, ", funcio);
            return 1;
        }
        for (int k = 0; k < 2; k++)
        {
            if (t >= total)
            {
                ErrorFormat("3, ", funcio);
                return 1;
            }
            Posa(enllacos[t++], a, 0, SENSE_POLIGON, 0);
        }
    }
    if (t != total || !fora.empty())
    {
        ErrorFormat("3, ", funcio);
        return 1;
    }
    return 0;
}

// The lists of the polygons into `e` (2 x n_arcs links), then the links missing or without
// polygon. 0, or 1 after a message.
template <class ENLLAC>
int LlegeixEnllacos(FILE *f, const REGISTRE_POLIGON *poligons, uint32_t n_pols, uint32_t n_arcs,
                    uint8_t sense_completar, ENLLAC *e)
{
    const uint64_t total = 2ull * n_arcs;
    // The lists of a layer follow one another: blocks of 256 KiB serve many lists with one read.
    LECTOR_BLOCS_STREAM blocs(f);
    uint64_t llegits = 0;
    for (uint32_t p = 0; p < n_pols && llegits < total; p++)
    {
        for (uint32_t k = 0; k < poligons[p].n_arcs; k++)
        {
            if (llegits >= total)
            {
                ErrorFormat("1, ", "Llegeix_pol_arc");
                return 1;
            }
            uint8_t b[MIDA_ENTRADA_LLISTA_ARCS];
            if (!blocs.Llegeix(poligons[p].offset_arcs + static_cast<uint64_t>(k) * MIDA_ENTRADA_LLISTA_ARCS, b,
                               sizeof b))
            {
                MostraErrorMissatge(msg_general::Error_lectura_Corromput);
                return 1;
            }
            uint32_t arc = kxle::TreuU32(b + 1);
            // An arc number past the arc file would index outside the sides later on.
            if (arc >= n_arcs)
            {
                MostraErrorMissatge(msg_general::Error_lectura_Corromput);
                return 1;
            }
            Posa(e[llegits++], arc, b[0], p, k);
        }
    }
    if (sense_completar)
    {
        for (uint64_t i = llegits; i < total; i++)
            Posa(e[i], 0, 0, SENSE_POLIGON, 0);
        return 0;
    }
    return Completa(e, static_cast<uint32_t>(llegits), n_arcs, "ReompleLaRestaDePolArc");
}

// Into `desti` (2 x n_arcs links, zeroed here) when given, else into a new block.
ENLLAC_POL_ARC *Llegeix(FILE *f, const REGISTRE_POLIGON *poligons, uint32_t n_pols, uint32_t n_arcs,
                        uint8_t sense_completar, bool global, ENLLAC_POL_ARC *desti = nullptr)
{
    const uint64_t total = 2ull * n_arcs;
    size_t mida = static_cast<size_t>(total) * sizeof(ENLLAC_POL_ARC);
    if (desti) memset(static_cast<void *>(desti), 0, mida);
    ENLLAC_POL_ARC *e = desti ? desti
                              : static_cast<ENLLAC_POL_ARC *>(global ? NouBlocGlobal(mida)
                                                                     : calloc(total ? total : 1, sizeof *e));
    if (!e)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    if (LlegeixEnllacos(f, poligons, n_pols, n_arcs, sense_completar, e) == 0) return e;
    // The caller's block stays the caller's.
    if (!desti && global)
        AlliberaGlobal(e);
    else if (!desti)
        free(e);
    return nullptr;
}
} // namespace

int ComparaEnllacosPolArc(const void *a, const void *b)
{
    uint32_t x = static_cast<const ENLLAC_POL_ARC *>(a)->arc, y = static_cast<const ENLLAC_POL_ARC *>(b)->arc;
    return x > y ? 1 : x < y ? -1 : 0;
}

ENLLAC_POL_ARC *Llegeix_pol_arc(FILE *f, const REGISTRE_POLIGON *poligons, uint32_t n_pols, uint32_t n_arcs,
                                uint8_t sense_completar)
{
    return Llegeix(f, poligons, n_pols, n_arcs, sense_completar, true);
}

ENLLAC_POL_ARC *Llegeix_pol_arc_Heap(FILE *f, const REGISTRE_POLIGON *poligons, uint32_t n_pols,
                                     uint32_t n_arcs, uint8_t sense_completar)
{
    return Llegeix(f, poligons, n_pols, n_arcs, sense_completar, false);
}

int Llegeix_pol_arc_A(FILE *f, const REGISTRE_POLIGON *poligons, uint32_t n_pols, uint32_t n_arcs,
                      uint8_t sense_completar, ENLLAC_POL_ARC *desti)
{
    return Llegeix(f, poligons, n_pols, n_arcs, sense_completar, false, desti) ? 0 : 1;
}

int Llegeix_pol_arc_Costats(FILE *f, const REGISTRE_POLIGON *poligons, uint32_t n_pols, uint32_t n_arcs,
                            uint8_t sense_completar, COSTAT_ARC *costats)
{
    return LlegeixEnllacos(f, poligons, n_pols, n_arcs, sense_completar, costats);
}

int ReompleLaRestaDePolArc(ENLLAC_POL_ARC *enllacos, uint32_t llegits, uint32_t n_arcs)
{
    return Completa(enllacos, llegits, n_arcs, "ReompleLaRestaDePolArc");
}

int EscriuPoligonsILlistesArcs(FILE *f, const ENLLAC_POL_ARC *enllacos, const REGISTRE_POLIGON *poligons,
                               uint32_t n_pols)
{
    for (uint32_t p = 0; p < n_pols; p++)
    {
        uint8_t b[MIDA_REGISTRE_POLIGON];
        PosaRegistrePoligon(b, poligons[p]);
        if (fwrite(b, 1, sizeof b, f) != sizeof b) return 1;
    }
    uint64_t i = 0;
    for (uint32_t p = 0; p < n_pols; p++)
    {
        uint32_t m = poligons[p].n_arcs;
        if (m == 0) continue;
        for (uint32_t k = 0; k < m; k++, i++)
        {
            uint8_t b[MIDA_ENTRADA_LLISTA_ARCS];
            b[0] = enllacos[i].indicador;
            kxle::PosaU32(b + 1, enllacos[i].arc);
            if (fwrite(b, 1, sizeof b, f) != sizeof b) return 1;
        }
        static const uint8_t zeros[8] = {};
        size_t farciment = (8 - (5ull * m) % 8) % 8;
        if (farciment && fwrite(zeros, 1, farciment, f) != farciment) return 1;
    }
    return 0;
}
