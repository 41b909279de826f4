#include "kxz/zip_io.h"

#include "general/message_boxes.h"
#include "win32/stdio.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/types.h>
#include <vector>

namespace
{
// A package opened for reading is read through buffers of its own: minizip positions the
// stream and asks for its position around nearly every small read of a header, and a stream
// answers each of those with a system call. Reading, the position is ours; the stream itself is
// left unbuffered and moved only to fill a buffer. Two windows, since minizip goes to and fro
// between the central directory and the members. Writing goes to the stream as it is.
//
// A read that starts at or past the package's end fails at once: a damaged header can send
// minizip walking byte by byte through tens of thousands of bytes that are not there, and each
// would cost a seek and a read of the system.
const size_t kMidaFinestra = 32768;

struct FINESTRA
{
    uint64_t inici = 0; // file position of the first byte held
    size_t n = 0;       // bytes held
    uint64_t us = 0;
    std::vector<uint8_t> dades;
};

struct FITXER_ZIP
{
    FILE *f = nullptr;
    bool lectura = false;
    bool error = false;
    uint64_t posicio = 0; // reading: where the next read starts
    uint64_t final = UINT64_MAX; // reading: the package's end, as far as it is known
    uint64_t rellotge = 0;
    FINESTRA finestres[2];
};

FITXER_ZIP *Fitxer(voidpf f) { return static_cast<FITXER_ZIP *>(f); }

bool Situa(FITXER_ZIP *z, uint64_t posicio)
{
    if (posicio > static_cast<uint64_t>(INT64_MAX) || fseeko(z->f, static_cast<off_t>(posicio), SEEK_SET) != 0)
    {
        z->error = true;
        return false;
    }
    return true;
}

// minizip is given the Windows names of the packages: they are opened as they are.
voidpf ZCALLBACK Obre(voidpf, const void *nom, int mode)
{
    const char *mode_fopen;
    const bool lectura = (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ;
    if (lectura)
        mode_fopen = "rb";
    else if (mode & ZLIB_FILEFUNC_MODE_EXISTING)
        mode_fopen = "r+b";
    else if (mode & ZLIB_FILEFUNC_MODE_CREATE)
        mode_fopen = "wb";
    else
        return nullptr;
    if (!nom) return nullptr;
    FITXER_ZIP *z = new (std::nothrow) FITXER_ZIP;
    if (!z) return nullptr;
    // Called from minizip's C code, which nothing may be thrown through: a name that memory does
    // not suffice for fails as a file that does not open, with ENOMEM for the caller to tell.
    try
    {
        z->f = KxObreFitxerWindows(static_cast<const char *>(nom), mode_fopen);
    }
    catch (const std::bad_alloc &)
    {
        z->f = nullptr;
        errno = ENOMEM;
    }
    if (!z->f)
    {
        delete z;
        return nullptr;
    }
    z->lectura = lectura;
    if (lectura)
    {
        setvbuf(z->f, nullptr, _IONBF, 0);
        off_t final;
        if (fseeko(z->f, 0, SEEK_END) == 0 && (final = ftello(z->f)) >= 0)
            z->final = static_cast<uint64_t>(final);
    }
    return z;
}

uLong ZCALLBACK Llegeix(voidpf, voidpf f, void *buf, uLong mida)
{
    FITXER_ZIP *z = Fitxer(f);
    if (!z->lectura) return static_cast<uLong>(fread(buf, 1, mida, z->f));
    uint8_t *desti = static_cast<uint8_t *>(buf);
    // Most reads are a few bytes of a header inside the window read last.
    FINESTRA &darrera = z->finestres[z->finestres[1].us > z->finestres[0].us ? 1 : 0];
    if (z->posicio >= darrera.inici && z->posicio - darrera.inici < darrera.n &&
        mida <= darrera.n - (z->posicio - darrera.inici))
    {
        memcpy(desti, darrera.dades.data() + (z->posicio - darrera.inici), mida);
        z->posicio += mida;
        return mida;
    }
    size_t fet = 0;
    while (fet < mida)
    {
        FINESTRA *w = nullptr;
        for (FINESTRA &c : z->finestres)
            if (z->posicio >= c.inici && z->posicio - c.inici < c.n) w = &c;
        if (w)
        {
            const size_t des_de = static_cast<size_t>(z->posicio - w->inici);
            const size_t tros = w->n - des_de < mida - fet ? w->n - des_de : mida - fet;
            memcpy(desti + fet, w->dades.data() + des_de, tros);
            w->us = ++z->rellotge;
            fet += tros;
            z->posicio += tros;
            continue;
        }
        const size_t resta = mida - fet;
        if (z->posicio >= z->final || !Situa(z, z->posicio)) break;
        if (resta >= kMidaFinestra)
        {
            // Straight into the caller's buffer.
            const size_t llegits = fread(desti + fet, 1, resta, z->f);
            fet += llegits;
            z->posicio += llegits;
            if (llegits < resta)
            {
                if (ferror(z->f)) z->error = true;
                break;
            }
            continue;
        }
        w = z->finestres[0].us <= z->finestres[1].us ? &z->finestres[0] : &z->finestres[1];
        if (w->dades.size() < kMidaFinestra)
        {
            // Nothing is thrown through minizip: a window memory does not suffice for ends the
            // read short, as a read error, after the memory message.
            try
            {
                w->dades.resize(kMidaFinestra);
            }
            catch (const std::bad_alloc &)
            {
                MostraSenseMemoria();
                z->error = true;
                break;
            }
        }
        w->inici = z->posicio;
        w->n = fread(w->dades.data(), 1, kMidaFinestra, z->f);
        w->us = ++z->rellotge;
        if (w->n == 0)
        {
            if (ferror(z->f)) z->error = true;
            break;
        }
    }
    return static_cast<uLong>(fet);
}

uLong ZCALLBACK Escriu(voidpf, voidpf f, const void *buf, uLong mida)
{
    FITXER_ZIP *z = Fitxer(f);
    if (z->lectura) return 0;
    return static_cast<uLong>(fwrite(buf, 1, mida, z->f));
}

ZPOS64_T ZCALLBACK Posicio(voidpf, voidpf f)
{
    FITXER_ZIP *z = Fitxer(f);
    if (z->lectura) return z->posicio;
    off_t p = ftello(z->f);
    return p < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(p);
}

long ZCALLBACK Posiciona(voidpf, voidpf f, ZPOS64_T offset, int origen)
{
    FITXER_ZIP *z = Fitxer(f);
    int o = origen == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origen == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
    if (!z->lectura) return fseeko(z->f, static_cast<off_t>(offset), o) == 0 ? 0 : -1;
    // The offset may stand for a negative one, as it does for fseeko.
    const int64_t desplacament = static_cast<int64_t>(offset);
    int64_t base = 0;
    if (o == SEEK_CUR)
        base = static_cast<int64_t>(z->posicio);
    else if (o == SEEK_END)
    {
        if (fseeko(z->f, 0, SEEK_END) != 0) return -1;
        const off_t final = ftello(z->f);
        if (final < 0) return -1;
        base = static_cast<int64_t>(final);
    }
    if ((desplacament > 0 && base > INT64_MAX - desplacament) || base + desplacament < 0) return -1;
    z->posicio = static_cast<uint64_t>(base + desplacament);
    return 0;
}

int ZCALLBACK Tanca(voidpf, voidpf f)
{
    FITXER_ZIP *z = Fitxer(f);
    const int r = fclose(z->f);
    delete z;
    return r;
}

int ZCALLBACK Error(voidpf, voidpf f)
{
    FITXER_ZIP *z = Fitxer(f);
    return z->error || ferror(z->f) ? 1 : 0;
}
} // namespace

void OmpleFuncionsFitxerZipKXZ(zlib_filefunc64_def *funcions)
{
    funcions->zopen64_file = Obre;
    funcions->zread_file = Llegeix;
    funcions->zwrite_file = Escriu;
    funcions->ztell64_file = Posicio;
    funcions->zseek64_file = Posiciona;
    funcions->zclose_file = Tanca;
    funcions->zerror_file = Error;
    funcions->opaque = nullptr;
}
