/*
 * Keeps data of a conversion in a temporary file that is appended to, read back in sequence and
 * patched in place. One buffered stream, f_, serves appends and sequential reads, and escrivint_
 * tells which of the two it did last; a second, unbuffered one serves reads and writes at given
 * positions. The block reader goes through that second stream and keeps recent blocks in memory.
 * Crea must succeed before anything is read or written, since f_ is used without a check. Failures
 * show their message here, so callers only pass the result on.
 */
#include "rasterproc/raster_work_files.h"

#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"

#include <cstdlib>

int FITXER_TREBALL_RV::Crea(const char *desti, const char *terminacio, size_t memoria)
{
    // Lets one object be created again: the former file is closed and removed first.
    Descarta();
    if (desti && *desti)
    {
        nom_ = CreaFitxerTemporalGermaAmbTerminacio(desti, terminacio);
        if (!nom_.empty()) f_ = ObreFitxer(nom_.c_str(), "w+b");
    }
    else
    {
        char *nom = nullptr;
        f_ = ObreFitxerTemporal(&nom);
        if (nom)
        {
            nom_ = nom;
            free(nom);
        }
    }
    if (!f_)
    {
        // The name can exist although the stream could not be opened, so the file is removed here;
        // nom_ is cleared only after the message that may print it.
        if (!nom_.empty()) DescartaFitxerTemporal(nom_.c_str());
        MostraErrorMissatge(msg_general::No_puc_crear_s, desti && *desti ? desti : nom_.c_str());
        nom_.clear();
        return 1;
    }
    memoria_ = static_cast<char *>(malloc(memoria));
    if (!memoria_)
    {
        Descarta();
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // setvbuf has to come before any other operation on the stream, and memoria_ must outlive it.
    setvbuf(f_, memoria_, _IOFBF, memoria);
    mida_ = posicio_ = 0;
    escrivint_ = true;
    return 0;
}

bool FITXER_TREBALL_RV::Escriu(const void *p, size_t n)
{
    // A stream open for update needs a seek between a read and a following write, and appends must
    // land at mida_ wherever the reads stopped.
    if (!escrivint_ || posicio_ != mida_)
    {
        // Back at the end after reads.
        if (fseeko(f_, static_cast<off_t>(mida_), SEEK_SET) != 0)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_.c_str());
            return false;
        }
        posicio_ = mida_;
        escrivint_ = true;
    }
    if (n && fwrite(p, 1, n, f_) != n)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_.c_str());
        return false;
    }
    // Size and position advance only after a complete write, so mida_ never counts bytes that were
    // refused.
    mida_ += n;
    posicio_ = mida_;
    return true;
}

bool FITXER_TREBALL_RV::Situa(uint64_t posicio)
{
    if ((escrivint_ && fflush(f_) != 0) || fseeko(f_, static_cast<off_t>(posicio), SEEK_SET) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_.c_str());
        return false;
    }
    posicio_ = posicio;
    escrivint_ = false;
    return true;
}

bool FITXER_TREBALL_RV::Llegeix(void *p, size_t n)
{
    // Going from writing to reading needs a flush or seek between them; Situa does both and keeps
    // the position.
    if (escrivint_ && !Situa(posicio_)) return false;
    if (n && fread(p, 1, n, f_) != n)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_.c_str());
        return false;
    }
    posicio_ += n;
    return true;
}

bool FITXER_TREBALL_RV::ObreDirecte()
{
    // What the buffer holds must be in the file before the other stream reads or writes there.
    if (escrivint_ && fflush(f_) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_.c_str());
        return false;
    }
    // The flush above runs at each call, not just at the opening, because f_ may have been written
    // since; bytes left in its buffer would later overwrite what EscriuA put there.
    if (directe_) return true;
    directe_ = ObreFitxer(nom_.c_str(), "r+b");
    if (!directe_)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_.c_str());
        return false;
    }
    setvbuf(directe_, nullptr, _IONBF, 0);
    return true;
}

bool FITXER_TREBALL_RV::LlegeixA(uint64_t posicio, void *p, size_t n)
{
    if (!ObreDirecte()) return false;
    if (posicio + n > mida_ || fseeko(directe_, static_cast<off_t>(posicio), SEEK_SET) != 0 ||
        (n && fread(p, 1, n, directe_) != n))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_.c_str());
        return false;
    }
    return true;
}

bool FITXER_TREBALL_RV::EscriuA(uint64_t posicio, const void *p, size_t n)
{
    // Overwrites only, so mida_ stays as it is: the range must have been appended earlier, as the
    // node tracing does with an empty record that it fills in later.
    if (posicio + n > mida_)
    {
        ErrorIntern(__LINE__, "FitxerTreballRV");
        return false;
    }
    if (!ObreDirecte()) return false;
    if (fseeko(directe_, static_cast<off_t>(posicio), SEEK_SET) != 0 || (n && fwrite(p, 1, n, directe_) != n))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_.c_str());
        return false;
    }
    return true;
}

void FITXER_TREBALL_RV::Descarta()
{
    if (directe_) fclose(directe_);
    directe_ = nullptr;
    // fclose may still flush through memoria_, so the buffer is freed only after this.
    if (f_) fclose(f_);
    f_ = nullptr;
    if (!nom_.empty()) DescartaFitxerTemporal(nom_.c_str());
    nom_.clear();
    free(memoria_);
    memoria_ = nullptr;
    mida_ = posicio_ = 0;
}

bool LECTOR_BLOCS_TREBALL_RV::Llegeix(uint64_t posicio, void *p, size_t n)
{
    char *desti = static_cast<char *>(p);
    // One turn for each block touched: with blocks of 65536 bytes, 100 bytes at 65500 take 36 from
    // the block at 0 and 64 from the one at 65536.
    while (n > 0)
    {
        BLOC *b = nullptr, *vell = &blocs_[0];
        const uint64_t inici = posicio - posicio % mida_bloc_;
        for (BLOC &x : blocs_)
        {
            if (x.inici == inici) b = &x;
            // The least recently used block is the one to replace; unused ones have us 0 and so go
            // first.
            if (x.us < vell->us) vell = &x;
        }
        if (!b)
        {
            b = vell;
            try
            {
                b->dades.resize(mida_bloc_);
            }
            catch (...)
            {
                MostraErrorMissatge(msg_general::No_mem);
                return false;
            }
            const uint64_t mida = f_->Mida();
            if (inici >= mida)
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, f_->Nom());
                return false;
            }
            // The last block may be short: in a file of 70000 bytes the block at 65536 holds 4464.
            const size_t m = static_cast<size_t>(std::min<uint64_t>(mida_bloc_, mida - inici));
            // Unlabelled while it is being filled, so that a failed read does not leave new bytes
            // under the old start.
            b->inici = UINT64_MAX;
            if (!f_->LlegeixA(inici, b->dades.data(), m)) return false;
            b->dades.resize(m);
            b->inici = inici;
        }
        b->us = ++rellotge_;
        const size_t desp = static_cast<size_t>(posicio - inici);
        // Only a short last block can end before the position asked for.
        if (desp >= b->dades.size())
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, f_->Nom());
            return false;
        }
        const size_t m = std::min(n, b->dades.size() - desp);
        memcpy(desti, b->dades.data() + desp, m);
        desti += m;
        posicio += m;
        n -= m;
    }
    return true;
}

bool SenseMemoriaOrdenacioRV()
{
    MostraErrorMissatge(msg_general::No_mem);
    return false;
}
