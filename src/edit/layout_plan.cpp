#include "edit/layout_plan.h"

#include "dbf/dbf_io.h"
#include "edit/edit_files.h"
#include "general/byte_moves.h"
#include "general/message_boxes.h"

#include <algorithm>

PLA_FITXER::~PLA_FITXER()
{
    for (std::vector<uint8_t> *b : buffers_)
        delete b;
}

void PLA_FITXER::Conserva(uint64_t a, uint64_t m, uint64_t *nou)
{
    peces_.push_back({a, m, m, 0, nou, 0});
}

std::vector<uint8_t> &PLA_FITXER::Substitueix(uint64_t a, uint64_t m, uint64_t mida_nova, uint64_t *nou)
{
    buffers_.push_back(new std::vector<uint8_t>(static_cast<size_t>(mida_nova)));
    peces_.push_back({a, m, mida_nova, buffers_.size(), nou, 0});
    return *buffers_.back();
}

uint64_t PLA_FITXER::Calcula()
{
    std::stable_sort(peces_.begin(), peces_.end(), [](const PECA &x, const PECA &y) { return x.a < y.a; });
    uint64_t cursor = 0;
    for (PECA &p : peces_)
    {
        p.desti = cursor;
        if (p.nou) *p.nou = cursor;
        cursor += p.n;
    }
    return cursor;
}

bool PLA_FITXER::Executa(FILE *f, const char *nom) const
{
    int64_t desplacament = 0; // where the old bytes not yet placed lie now, against their old offset
    uint64_t mida = 0;
    if (!DonaMidaEdicio(f, nom, &mida)) return false;
    for (const PECA &p : peces_)
    {
        int64_t ara = static_cast<int64_t>(p.a) + desplacament;
        int64_t desti = static_cast<int64_t>(p.desti);
        if (ara != desti && ara < static_cast<int64_t>(mida))
        {
            if (MouCuaFitxer(f, static_cast<int32_t>(desti), static_cast<int32_t>(ara), nom) != 0)
                return false;
            mida = static_cast<uint64_t>(static_cast<int64_t>(mida) + desti - ara);
        }
        desplacament += desti - ara;
        if (!p.dades) continue;
        // The old run [desti, desti + m) gives way to n new bytes.
        int64_t cua = desti + static_cast<int64_t>(p.m);
        int64_t nova = desti + static_cast<int64_t>(p.n);
        if (cua != nova && cua < static_cast<int64_t>(mida))
        {
            if (MouCuaFitxer(f, static_cast<int32_t>(nova), static_cast<int32_t>(cua), nom) != 0)
                return false;
            mida = static_cast<uint64_t>(static_cast<int64_t>(mida) + nova - cua);
        }
        desplacament += nova - cua;
        const std::vector<uint8_t> &b = *buffers_[p.dades - 1];
        if (!EscriuAEdicio(f, nom, static_cast<uint64_t>(desti), b.data(), b.size())) return false;
        if (static_cast<uint64_t>(nova) > mida) mida = static_cast<uint64_t>(nova);
    }
    uint64_t final = peces_.empty() ? 0 : peces_.back().desti + peces_.back().n;
    if (mida > final && CanviaMidaFitxerObert(f, static_cast<int32_t>(final)) != 0)
    {
        MostraErrorEscriptura(nom);
        return false;
    }
    fflush(f);
    return true;
}
