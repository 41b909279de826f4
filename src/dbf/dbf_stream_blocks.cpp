/*
 * Serves small reads from a block held in memory and gathers small writes into large ones. The
 * reader tracks where its block lies and where the stream stands, so it seeks only when the two do
 * not meet. On the writing side, AfegeixRegistrePendent fills a buffer and AcabaTaulaRegistresDBF
 * must be called last to write the remainder, the count and the close.
 */
#include "dbf/dbf_stream_blocks.h"

#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "general/message_boxes.h"
#include "messages/general.h"

#include <algorithm>
#include <cstring>
#include <new>

bool LECTOR_BLOCS_STREAM::Llegeix(uint64_t posicio, void *buffer, size_t n)
{
    if (!f_) return false;
    // Written as subtractions so that posicio + n cannot overflow. With a block at 1000 holding
    // 500 bytes, 100 bytes at 1400 are served from it and 100 bytes at 1401 are not.
    if (posicio >= inici_ && posicio - inici_ <= n_ && n <= n_ - (posicio - inici_))
    {
        if (n) memcpy(buffer, bloc_.data() + (posicio - inici_), n);
        final_darrera_ = posicio + n;
        return true;
    }
    const size_t mida = std::max(mida_bloc_, n);
    try
    {
        if (bloc_.size() < mida) bloc_.resize(mida);
    }
    catch (const std::bad_alloc &)
    {
        return false;
    }
    // The block counts as empty until the new read succeeds, so a failed seek cannot leave old
    // bytes to be served.
    n_ = 0;
    uint64_t inici = posicio;
    if (alineats_ && mida_bloc_ > 0)
    {
        // With blocks of 1000, a read of 100 bytes at 2950 would start at 2000 but only 50 bytes
        // remain there, so the block starts at 2950 instead.
        inici = posicio - posicio % mida_bloc_;
        if (n > mida - (posicio - inici)) inici = posicio;
    }
    // Reading on from where the last block ended needs no seek.
    if (inici != posicio_stream_ && !PosicionaStream(f_, inici))
    {
        // UINT64_MAX marks an unknown position, which forces a seek next time.
        posicio_stream_ = UINT64_MAX;
        return false;
    }
    inici_ = inici;
    const size_t llegits = fread(bloc_.data(), 1, mida, f_);
    posicio_stream_ = inici + llegits;
    n_ = llegits;
    if (llegits < mida)
    {
        // The end of the file (or a failure) leaves its mark on the stream, which a read of only
        // the bytes asked for would not have: it goes, and the position is asked for again.
        clearerr(f_);
        posicio_stream_ = UINT64_MAX;
        if (llegits < posicio - inici + n) return false;
    }
    if (n) memcpy(buffer, bloc_.data() + (posicio - inici), n);
    final_darrera_ = posicio + n;
    return true;
}

bool LECTOR_BLOCS_STREAM::DeixaStreamDespresDarrera()
{
    if (!f_ || final_darrera_ == UINT64_MAX || final_darrera_ == posicio_stream_) return true;
    if (!PosicionaStream(f_, final_darrera_))
    {
        posicio_stream_ = UINT64_MAX;
        return false;
    }
    posicio_stream_ = final_darrera_;
    return true;
}

bool EscriuRegistresPendents(FILE *f, std::vector<char> &pendents, const char *nom)
{
    if (!pendents.empty() && fwrite(pendents.data(), 1, pendents.size(), f) != pendents.size())
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
        return false;
    }
    pendents.clear();
    return true;
}

bool AfegeixRegistrePendent(FILE *f, std::vector<char> &pendents, const char *registre, size_t mida,
                            const char *nom)
{
    pendents.insert(pendents.end(), registre, registre + mida);
    // A true result may mean only that the record is waiting in memory.
    return pendents.size() < MIDA_BLOC_REGISTRES_DBF || EscriuRegistresPendents(f, pendents, nom);
}

bool AcabaTaulaRegistresDBF(BASE_DADES_XP *bd, std::vector<char> &pendents, uint32_t n, const char *nom)
{
    if (!bd) return false;
    bool ok = bd->pf && EscriuRegistresPendents(bd->pf, pendents, nom);
    // Buffered records that cannot reach the disk are a failed record write too.
    if (ok && fflush(bd->pf) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
        ok = false;
    }
    if (ok)
    {
        // The count goes into the header only after the records have been flushed, so it does not
        // announce records that failed to be written.
        bd->nregistres = n;
        ok = EscriuNRegistresDBF(bd) == 1;
    }
    if (!ok)
    {
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        return false;
    }
    return TancaTaulaEscritaBDXP(bd, nom) == 1;
}
