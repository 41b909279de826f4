/*
 * Wraps stream access so that a failing step shows its own message and the caller only has to
 * stop. The vertex functions convert between points and 16-byte file records and pass the bytes to
 * the offset-based read and write, which seek before each transfer. The size functions supply the
 * lengths that are checked against the growth limit before an edit starts to write.
 */
#include "edit/edit_files.h"

#include "dbf/dbf_io.h"
#include "general/file_system.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/sorting.h"

#include <cstring>

bool ComprovaExtensioEdicio(const char *cami, const char *extensio)
{
    char ext[8];
    // A null path, or one whose extension cannot be obtained, is treated like a wrong extension.
    if (cami && DonaExtensio(ext, sizeof ext, cami) && ComparaInsensible(ext, extensio) == 0) return true;
    MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, cami ? cami : "");
    return false;
}

// Only the pointer to the name is kept, so the text must outlive the object: Tanca uses it for its
// message.
FITXER_EDICIO::FITXER_EDICIO(const char *nom, const char *mode, bool mostra) : f_(nullptr), nom_(nom)
{
    f_ = nom ? ObreFitxer(nom, mode) : nullptr;
    if (!f_ && mostra) MostraErrorMissatge(msg_general::No_puc_obrir_s, nom ? nom : "");
}

int FITXER_EDICIO::Tanca()
{
    if (!f_) return 0;
    // Buffered data may reach the disk only now, so a write error can first show here. The
    // destructor drops this result; a caller that needs it must call Tanca itself.
    int r = fclose(f_);
    // Cleared even when the close failed, since the stream can no longer be used; a second call
    // then returns 0.
    f_ = nullptr;
    if (r == 0) return 0;
    MostraErrorEscriptura(nom_);
    return 1;
}

bool LlegeixAEdicio(FILE *f, const char *nom, uint64_t offset, void *dades, size_t n)
{
    if (n == 0) return true;
    // A short read counts as a failure, and dades may then be partly filled.
    if (PosicionaStream(f, offset) && fread(dades, 1, n, f) == n) return true;
    MostraErrorLectura(nom);
    return false;
}

bool EscriuAEdicio(FILE *f, const char *nom, uint64_t offset, const void *dades, size_t n)
{
    if (n == 0) return true;
    if (PosicionaStream(f, offset) && fwrite(dades, 1, n, f) == n) return true;
    MostraErrorEscriptura(nom);
    return false;
}

bool LlegeixVertexsEdicio(FILE *f, const char *nom, uint64_t offset, uint32_t n, std::vector<PUNT_2D> &v)
{
    std::vector<uint8_t> b;
    // Widened before multiplying, so the product is not limited to 32 bits.
    size_t bytes = static_cast<size_t>(n) * 16;
    try
    {
        b.resize(bytes);
        v.resize(n);
    }
    catch (...)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, static_cast<uint64_t>(bytes));
        return false;
    }
    // On failure v already has n elements, so its size says nothing about success.
    if (!LlegeixAEdicio(f, nom, offset, b.data(), bytes)) return false;
    for (uint32_t i = 0; i < n; i++)
        v[i] = {kxle::TreuF64(&b[16 * i]), kxle::TreuF64(&b[16 * i + 8])};
    return true;
}

bool EscriuVertexsEdicio(FILE *f, const char *nom, uint64_t offset, const PUNT_2D *v, uint32_t n)
{
    std::vector<uint8_t> b(static_cast<size_t>(n) * 16);
    for (uint32_t i = 0; i < n; i++)
    {
        kxle::PosaF64(&b[16 * i], v[i].x);
        kxle::PosaF64(&b[16 * i + 8], v[i].y);
    }
    return EscriuAEdicio(f, nom, offset, b.data(), b.size());
}

bool DonaMidaEdicio(FILE *f, const char *nom, uint64_t *mida)
{
    if (DonaMidaStream(f, mida)) return true;
    MostraErrorLectura(nom);
    return false;
}

// A length of 41 becomes 48, while 48 stays 48.
bool DonaMidaPolEdicio(FILE *f, const char *nom, uint64_t *mida)
{
    if (!DonaMidaEdicio(f, nom, mida)) return false;
    *mida = (*mida + 7) / 8 * 8;
    return true;
}

bool CapDinsLimitEdicio(uint64_t mida, uint64_t creixement)
{
    // Added in 64 bits: a total of 2147483647 passes and 2147483648 is refused.
    if (mida + creixement <= static_cast<uint64_t>(INT32_MAX)) return true;
    MostraErrorMissatge(msg_general::Fitxer_tamany_superior_2_gb_no_suportat);
    return false;
}
