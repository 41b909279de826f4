/*
 * Defines zip and unzip functions under minizip's own names, so that callers use the usual headers
 * and link to these definitions. Each one first asks Minizip() for the library, which goes through
 * the shared g_biblioteca_minizip record and its resolver ResolMinizip, and then calls through the
 * pointer of the same function in g_minizip. The pointers are meaningful only after Minizip() has
 * returned true, so no wrapper touches the table before that test. When it returns false the
 * wrapper answers by itself with an error code or a null handle.
 */
#include "kxz/minizip_library.h"

#include "general/deferred_library.h"

#include <unzip.h>
#include <zip.h>

namespace
{
// The functions the packages call, typed by minizip's own headers.
struct FUNCIONS_MINIZIP
{
    // Each pointer takes its type from the declaration in unzip.h or zip.h, so a wrapper that
    // passes arguments the header does not accept fails to compile. A function added here also
    // needs its line in ResolMinizip and a wrapper below.
    decltype(&::unzClose) UnzClose;
    decltype(&::unzCloseCurrentFile) UnzCloseCurrentFile;
    decltype(&::unzGetCurrentFileInfo64) UnzGetCurrentFileInfo64;
    decltype(&::unzGetGlobalInfo64) UnzGetGlobalInfo64;
    decltype(&::unzGoToFirstFile) UnzGoToFirstFile;
    decltype(&::unzGoToNextFile) UnzGoToNextFile;
    decltype(&::unzOpen2_64) UnzOpen2_64;
    decltype(&::unzOpenCurrentFilePassword) UnzOpenCurrentFilePassword;
    decltype(&::unzReadCurrentFile) UnzReadCurrentFile;
    decltype(&::zipClose) ZipClose;
    decltype(&::zipCloseFileInZip) ZipCloseFileInZip;
    decltype(&::zipOpen2_64) ZipOpen2_64;
    decltype(&::zipOpenNewFileInZip4_64) ZipOpenNewFileInZip4_64;
    decltype(&::zipWriteInFileInZip) ZipWriteInFileInZip;
};

FUNCIONS_MINIZIP g_minizip;

bool ResolMinizip(HMODULE m)
{
    FUNCIONS_MINIZIP &t = g_minizip;
    // The chain stops at the first name that is not resolved and returns false, which can leave
    // the table partly filled. That is why the wrappers go by the result of Minizip() and do not
    // test single pointers.
    return ResolFuncioDiferida(m, "unzClose", t.UnzClose) &&
           ResolFuncioDiferida(m, "unzCloseCurrentFile", t.UnzCloseCurrentFile) &&
           ResolFuncioDiferida(m, "unzGetCurrentFileInfo64", t.UnzGetCurrentFileInfo64) &&
           ResolFuncioDiferida(m, "unzGetGlobalInfo64", t.UnzGetGlobalInfo64) &&
           ResolFuncioDiferida(m, "unzGoToFirstFile", t.UnzGoToFirstFile) &&
           ResolFuncioDiferida(m, "unzGoToNextFile", t.UnzGoToNextFile) &&
           ResolFuncioDiferida(m, "unzOpen2_64", t.UnzOpen2_64) &&
           ResolFuncioDiferida(m, "unzOpenCurrentFilePassword", t.UnzOpenCurrentFilePassword) &&
           ResolFuncioDiferida(m, "unzReadCurrentFile", t.UnzReadCurrentFile) &&
           ResolFuncioDiferida(m, "zipClose", t.ZipClose) &&
           ResolFuncioDiferida(m, "zipCloseFileInZip", t.ZipCloseFileInZip) &&
           ResolFuncioDiferida(m, "zipOpen2_64", t.ZipOpen2_64) &&
           ResolFuncioDiferida(m, "zipOpenNewFileInZip4_64", t.ZipOpenNewFileInZip4_64) &&
           ResolFuncioDiferida(m, "zipWriteInFileInZip", t.ZipWriteInFileInZip);
}

// Ties the shared object's name to the resolver that fills g_minizip; every wrapper and
// FixaBibliotecaMinizip work on this one record.
BIBLIOTECA_DIFERIDA g_biblioteca_minizip("libminizip.so.1", ResolMinizip);

bool Minizip()
{
    return CarregaBibliotecaDiferida(&g_biblioteca_minizip);
}
} // namespace

void FixaBibliotecaMinizip(const char *nom)
{
    // Handles opened earlier should be closed before this call, since the wrappers would pass them
    // on to whichever library is loaded next.
    ReiniciaBibliotecaDiferida(&g_biblioteca_minizip, nom);
}

// ---- Reading ----

int unzClose(unzFile file)
{
    // The caller cannot tell a library that did not load from an internal error reported by
    // minizip itself: both give the same code.
    return Minizip() ? g_minizip.UnzClose(file) : UNZ_INTERNALERROR;
}

int unzCloseCurrentFile(unzFile file)
{
    return Minizip() ? g_minizip.UnzCloseCurrentFile(file) : UNZ_INTERNALERROR;
}

int unzGetCurrentFileInfo64(unzFile file, unz_file_info64 *pfile_info, char *szFileName,
                            uLong fileNameBufferSize, void *extraField, uLong extraFieldBufferSize,
                            char *szComment, uLong commentBufferSize)
{
    // Without the library the output record and buffers stay as the caller left them, so the
    // result must be checked before they are read.
    return Minizip() ? g_minizip.UnzGetCurrentFileInfo64(file, pfile_info, szFileName, fileNameBufferSize,
                                                         extraField, extraFieldBufferSize, szComment,
                                                         commentBufferSize)
                     : UNZ_INTERNALERROR;
}

int unzGetGlobalInfo64(unzFile file, unz_global_info64 *pglobal_info)
{
    return Minizip() ? g_minizip.UnzGetGlobalInfo64(file, pglobal_info) : UNZ_INTERNALERROR;
}

int unzGoToFirstFile(unzFile file)
{
    return Minizip() ? g_minizip.UnzGoToFirstFile(file) : UNZ_INTERNALERROR;
}

int unzGoToNextFile(unzFile file)
{
    return Minizip() ? g_minizip.UnzGoToNextFile(file) : UNZ_INTERNALERROR;
}

unzFile unzOpen2_64(const void *path, zlib_filefunc64_def *pzlib_filefunc_def)
{
    return Minizip() ? g_minizip.UnzOpen2_64(path, pzlib_filefunc_def) : nullptr;
}

int unzOpenCurrentFilePassword(unzFile file, const char *password)
{
    return Minizip() ? g_minizip.UnzOpenCurrentFilePassword(file, password) : UNZ_INTERNALERROR;
}

int unzReadCurrentFile(unzFile file, voidp buf, unsigned len)
{
    // A successful read returns the number of bytes, and 0 at the end of the member. The error
    // code is negative, so a missing library is not mistaken for either.
    return Minizip() ? g_minizip.UnzReadCurrentFile(file, buf, len) : UNZ_INTERNALERROR;
}

// ---- Writing ----

int zipClose(zipFile file, const char *global_comment)
{
    return Minizip() ? g_minizip.ZipClose(file, global_comment) : ZIP_INTERNALERROR;
}

int zipCloseFileInZip(zipFile file)
{
    return Minizip() ? g_minizip.ZipCloseFileInZip(file) : ZIP_INTERNALERROR;
}

zipFile zipOpen2_64(const void *pathname, int append, zipcharpc *globalcomment,
                    zlib_filefunc64_def *pzlib_filefunc_def)
{
    return Minizip() ? g_minizip.ZipOpen2_64(pathname, append, globalcomment, pzlib_filefunc_def) : nullptr;
}

int zipOpenNewFileInZip4_64(zipFile file, const char *filename, const zip_fileinfo *zipfi,
                            const void *extrafield_local, uInt size_extrafield_local,
                            const void *extrafield_global, uInt size_extrafield_global, const char *comment,
                            int method, int level, int raw, int windowBits, int memLevel, int strategy,
                            const char *password, uLong crcForCrypting, uLong versionMadeBy, uLong flagBase,
                            int zip64)
{
    // Many neighbouring arguments are plain integers, so two of them swapped here would still
    // compile; keep them in the order of the declaration.
    return Minizip() ? g_minizip.ZipOpenNewFileInZip4_64(
                           file, filename, zipfi, extrafield_local, size_extrafield_local, extrafield_global,
                           size_extrafield_global, comment, method, level, raw, windowBits, memLevel,
                           strategy, password, crcForCrypting, versionMadeBy, flagBase, zip64)
                     : ZIP_INTERNALERROR;
}

int zipWriteInFileInZip(zipFile file, const void *buf, unsigned len)
{
    return Minizip() ? g_minizip.ZipWriteInFileInZip(file, buf, len) : ZIP_INTERNALERROR;
}
