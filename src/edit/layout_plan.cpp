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

void PLA_FITXER::Afegeix(const PECA &p)
{
    if (p.a < fi_) en_ordre_ = false;
    fi_ = std::max(fi_, p.a + p.m);
    peces_.push_back(p);
}

void PLA_FITXER::Conserva(uint64_t a, uint64_t m, uint64_t *nou)
{
    // A layer's blocks are mostly kept, one after another: one piece for each run of them keeps the
    // plan small (no piece per arc to sort and walk).
    if (en_ordre_ && !peces_.empty() && a >= fi_)
    {
        PECA &u = peces_.back();
        if (u.dades == 0 && u.a + u.m == a && u.n_sub > 0 && u.sub + u.n_sub == subs_.size())
        {
            subs_.push_back({a, m, nou});
            u.m += m;
            u.n += m;
            u.n_sub++;
            fi_ = a + m;
            return;
        }
    }
    PECA p{a, m, m, 0, nullptr, 0};
    p.sub = subs_.size();
    p.n_sub = 1;
    subs_.push_back({a, m, nou});
    Afegeix(p);
}

std::vector<uint8_t> &PLA_FITXER::Substitueix(uint64_t a, uint64_t m, uint64_t mida_nova, uint64_t *nou)
{
    buffers_.push_back(new std::vector<uint8_t>(static_cast<size_t>(mida_nova)));
    Afegeix({a, m, mida_nova, buffers_.size(), nou, 0});
    return *buffers_.back();
}

std::vector<uint8_t> &PLA_FITXER::SubstitueixBuit(uint64_t a, uint64_t m, uint64_t mida_nova, uint64_t *nou)
{
    buffers_.push_back(new std::vector<uint8_t>());
    Afegeix({a, m, mida_nova, buffers_.size(), nou, 0});
    return *buffers_.back();
}

uint64_t PLA_FITXER::Calcula()
{
    if (!en_ordre_)
    {
        // Pieces out of file order: every kept run on its own again, then sorted (stable: pieces at
        // one offset keep the order they were given in).
        std::vector<PECA> totes;
        totes.reserve(peces_.size() + subs_.size());
        for (const PECA &p : peces_)
        {
            if (p.dades)
            {
                totes.push_back(p);
                continue;
            }
            for (size_t j = p.sub; j < p.sub + p.n_sub; j++)
            {
                PECA q{subs_[j].a, subs_[j].m, subs_[j].m, 0, nullptr, 0};
                q.sub = j;
                q.n_sub = 1;
                totes.push_back(q);
            }
        }
        peces_.swap(totes);
        std::stable_sort(peces_.begin(), peces_.end(),
                         [](const PECA &x, const PECA &y) { return x.a < y.a; });
    }
    uint64_t cursor = 0;
    for (PECA &p : peces_)
    {
        p.desti = cursor;
        if (p.nou) *p.nou = cursor;
        for (size_t j = p.sub; j < p.sub + p.n_sub; j++)
            if (subs_[j].nou) *subs_[j].nou = cursor + (subs_[j].a - p.a);
        cursor += p.n;
    }
    return cursor;
}

bool PLA_FITXER::Executa(FILE *f, const char *nom) const
{
    // Every kept run moves once, straight to its place: those that move towards the start of the
    // file in file order, then those that move towards its end from the last one back (the new
    // offsets keep the order of the old ones, so no run lands on bytes still to be moved). The new
    // bytes are written last, and the file takes its new size.
    uint64_t mida = 0;
    if (!DonaMidaEdicio(f, nom, &mida)) return false;
    const uint64_t final = peces_.empty() ? 0 : peces_.back().desti + peces_.back().n;
    if (final > static_cast<uint64_t>(INT32_MAX) || mida > static_cast<uint64_t>(INT32_MAX))
    {
        MostraErrorMissatge(msg_general::Fitxer_tamany_superior_2_gb_no_suportat);
        return false;
    }
    auto mou = [&](const PECA &p)
    {
        // Bytes of a kept run beyond the end of the file are not there to move (the padding of the
        // last arc list of a polygon file written before it was padded): they land as zeros.
        const uint64_t n = p.a >= mida ? 0 : std::min<uint64_t>(p.m, mida - p.a);
        if (n != 0 && p.desti != p.a &&
            MouBlocFitxer(f, static_cast<int32_t>(p.desti), static_cast<int32_t>(p.a),
                          static_cast<uint32_t>(n), nom) != 0)
            return false;
        if (n == p.m || p.desti == p.a) return true;
        std::vector<uint8_t> zeros(static_cast<size_t>(p.m - n), 0);
        return EscriuAEdicio(f, nom, p.desti + n, zeros.data(), zeros.size());
    };
    for (const PECA &p : peces_)
        if (!p.dades && p.desti < p.a && !mou(p)) return false;
    for (auto it = peces_.rbegin(); it != peces_.rend(); ++it)
        if (!it->dades && it->desti > it->a && !mou(*it)) return false;
    for (const PECA &p : peces_)
    {
        if (!p.dades) continue;
        const std::vector<uint8_t> &b = *buffers_[p.dades - 1];
        if (!EscriuAEdicio(f, nom, p.desti, b.data(), b.size())) return false;
    }
    if (!DonaMidaEdicio(f, nom, &mida)) return false;
    if (mida != final && CanviaMidaFitxerObert(f, static_cast<int32_t>(final)) != 0)
    {
        MostraErrorEscriptura(nom);
        return false;
    }
    fflush(f);
    return true;
}
