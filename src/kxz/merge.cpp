/*
 * Joins KXZ packages by copying their members still compressed. Each input's directory is read,
 * the output directory grows to hold all its entries, and the members are appended behind the
 * space left for the header. Header and directory are written last, once the new offsets are
 * known. When a name repeats, ignoring case, the first copy is kept, so the order of the inputs
 * matters. The output is built as a file replacement, confirmed only after everything is written;
 * an input that cannot be opened or whose directory cannot be read is skipped, while other
 * failures discard the result.
 */
#include "kxz/merge.h"

#include "kxz/binary_io.h"
#include "kxz/directory.h"
#include "kxz/engine.h"
#include "general/file_replacement.h"
#include "kxz/files_kxz.h"

#include "general/file_operations.h"
#include "general/folders.h"
#include "general/file_system.h"
#include "general/sorting.h"
#include "general/message_boxes.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>

using namespace kxz;

namespace
{
const uint32_t kEntradesInicials = 25;
const uint32_t kEntradesMarge = 15;

bool JaHiEs(const DIRECTORI_KXZ *d, const char *nom)
{
    for (uint32_t i = 0; i < d->nEntrades; ++i)
        if (d->Entrada[i].NomDesat && nom && ComparaInsensible(d->Entrada[i].NomDesat, nom) == 0) return true;
    return false;
}

// Grows the directory with some spare entries: with 25 reserved, a need for 30 reserves 45. If
// realloc fails, the old array stays in d, to be released with it.
bool Reserva(DIRECTORI_KXZ *d, uint32_t necessaries)
{
    if (necessaries <= d->nEntradesReservades) return true;
    const uint32_t nou = necessaries + kEntradesMarge;
    void *p = realloc(d->Entrada, nou * sizeof(ENTRADA_DIRECTORI_KXZ));
    if (!p) return false;
    d->Entrada = static_cast<ENTRADA_DIRECTORI_KXZ *>(p);
    // The added entries are zeroed to match those that came from calloc.
    memset(d->Entrada + d->nEntradesReservades, 0, (nou - d->nEntradesReservades) * sizeof(ENTRADA_DIRECTORI_KXZ));
    d->nEntradesReservades = nou;
    return true;
}

// Copies the members of one input; false when the merge must stop (after a message).
bool CopiaEntrades(DIRECTORI_KXZ *d, const DIRECTORI_KXZ *entrada, FILE *f_entrada, FILE *f_sortida)
{
    for (uint32_t i = 0; i < entrada->nEntrades; ++i)
    {
        const ENTRADA_DIRECTORI_KXZ &e = entrada->Entrada[i];
        if (JaHiEs(d, e.NomDesat)) continue;
        // This reference and the unchecked index rely on Reserva having made room for all the
        // entries of the input before the loop.
        ENTRADA_DIRECTORI_KXZ &copia = d->Entrada[d->nEntrades];
        if (CopiaEntradaKXZ(&copia, &e) != 0) return false;
        // Counted at once, so that JaHiEs also finds it for later members of this same input.
        d->nEntrades++;
        if (!Posiciona(f_entrada, e.OffsetDades))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, e.NomDesat);
            return false;
        }
        const int64_t p = Posicio(f_sortida);
        // Added in 64 bits because the stored offset has only 32; the end of the member may not
        // pass OFFSET_NUL_KXZ.
        if (p < 0 || static_cast<uint64_t>(p) + e.MidaComprimida > OFFSET_NUL_KXZ)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_compressio);
            return false;
        }
        copia.OffsetDades = static_cast<uint32_t>(p);
        // An empty file stored as it is (packed and unpacked size 0) has no bytes to copy; nothing
        // packed for a file that had some is damage.
        if (e.MidaComprimida == 0)
        {
            if (e.MidaDescomprimida == 0) continue;
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, e.NomDesat);
            return false;
        }
        int64_t n = CopiaMembreAmbCRC(f_entrada, f_sortida, e.MidaComprimida, nullptr, nullptr);
        // Nothing copied, or a member cut short, would leave the output broken.
        if (n <= 0 || static_cast<uint64_t>(n) != e.MidaComprimida)
        {
            // With the write-error flag set the output failed, so the input is not reported as
            // damaged.
            if (!g_MotorKXZ.error_escriptura)
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, e.NomDesat);
            return false;
        }
    }
    return true;
}
} // namespace

int FusionaPaquetsKXZ(const char *sortida, const char *const *entrades, uint32_t n_entrades)
{
    DIRECTORI_KXZ *d = static_cast<DIRECTORI_KXZ *>(calloc(1, sizeof(DIRECTORI_KXZ)));
    if (d) d->Entrada = static_cast<ENTRADA_DIRECTORI_KXZ *>(calloc(kEntradesInicials, sizeof(ENTRADA_DIRECTORI_KXZ)));
    if (!d || !d->Entrada)
    {
        free(d);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    d->VersioMajor = 4;
    d->VersioMinor = 0;
    d->nEntradesReservades = kEntradesInicials;
    IniciaCompressor();
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, sortida, "wb");
    // Way out for each failure from here on: it drops the replacement, frees the directory and
    // closes the compressor begun above. It shows no message itself.
    auto Falla = [&]()
    {
        DescartaSubstitucioFitxer(&s);
        AlliberaDirectoriKXZ(d);
        FinalitzaCompressor();
        return 1;
    };
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, sortida);
        return Falla();
    }
    // Leaves room for the header, which can be written only when the directory is complete.
    if (!Posiciona(f, MIDA_CAPCALERA_KXZ_4))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, sortida);
        return Falla();
    }
    for (uint32_t k = 0; k < n_entrades; ++k)
    {
        FILE *g = ObreFitxer(entrades[k], "rb");
        if (!g)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, entrades[k]);
            continue;
        }
        DIRECTORI_KXZ *entrada = LlegeixDirectoriKXZ(g);
        if (!entrada)
        {
            fclose(g);
            continue;
        }
        // A bit set in any input whose directory was read is kept in the result.
        d->Reservat |= entrada->Reservat;
        // Asks for the worst case, in which no name is repeated.
        bool ok = Reserva(d, d->nEntrades + entrada->nEntrades);
        if (!ok) MostraErrorMissatge(msg_general::No_mem);
        ok = ok && CopiaEntrades(d, entrada, g, f);
        fclose(g);
        AlliberaDirectoriKXZ(entrada);
        if (!ok) return Falla();
    }
    if (EscriuCapcaleraIDirectoriKXZ(f, d) != 0) return Falla();
    // Buffered data may fail to reach the disk only now, so this is checked before the replacement
    // is confirmed.
    if (fflush(f) != 0 || ferror(f))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, sortida);
        return Falla();
    }
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, sortida);
        return Falla();
    }
    AlliberaDirectoriKXZ(d);
    FinalitzaCompressor();
    return 0;
}
