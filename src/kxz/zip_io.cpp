#include "kxz/zip_io.h"

#include "win32/stdio.h"

#include <cstdio>
#include <sys/types.h>

namespace
{
// minizip is given the Windows names of the packages: they are opened as they are.
voidpf ZCALLBACK Obre(voidpf, const void *nom, int mode)
{
    const char *mode_fopen;
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ)
        mode_fopen = "rb";
    else if (mode & ZLIB_FILEFUNC_MODE_EXISTING)
        mode_fopen = "r+b";
    else if (mode & ZLIB_FILEFUNC_MODE_CREATE)
        mode_fopen = "wb";
    else
        return nullptr;
    return nom ? KxObreFitxerWindows(static_cast<const char *>(nom), mode_fopen) : nullptr;
}

uLong ZCALLBACK Llegeix(voidpf, voidpf f, void *buf, uLong mida)
{
    return static_cast<uLong>(fread(buf, 1, mida, static_cast<FILE *>(f)));
}

uLong ZCALLBACK Escriu(voidpf, voidpf f, const void *buf, uLong mida)
{
    return static_cast<uLong>(fwrite(buf, 1, mida, static_cast<FILE *>(f)));
}

ZPOS64_T ZCALLBACK Posicio(voidpf, voidpf f)
{
    off_t p = ftello(static_cast<FILE *>(f));
    return p < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(p);
}

long ZCALLBACK Posiciona(voidpf, voidpf f, ZPOS64_T offset, int origen)
{
    int o = origen == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origen == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
    return fseeko(static_cast<FILE *>(f), static_cast<off_t>(offset), o) == 0 ? 0 : -1;
}

int ZCALLBACK Tanca(voidpf, voidpf f) { return fclose(static_cast<FILE *>(f)); }

int ZCALLBACK Error(voidpf, voidpf f) { return ferror(static_cast<FILE *>(f)); }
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
