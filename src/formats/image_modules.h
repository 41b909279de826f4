// Image source and destination modules: the GIF and BMP readers and writers hang on a libjpeg
// structure, which lends them its memory pools, its virtual arrays and its error manager (errors
// go through GESTOR_ERRORS_JPEG, see jpeg_errors.h). A source module hangs on a compress
// structure and hands rows out; a destination module hangs on a decompress structure and takes
// the rows its caller places in its buffer. Everything a module allocates lives in the
// structure's image pool and goes with the structure.
#pragma once

#include <cstdio>

#include <jpeglib.h>

#include <cstdint>
#include <cstring>

struct MODUL_FONT;
struct MODUL_DESTI;

struct MODUL_FONT
{
    void (*inicia)(j_compress_ptr info, MODUL_FONT *modul);
    JDIMENSION (*llegeix_files)(j_compress_ptr info, MODUL_FONT *modul); // rows placed in the buffer
    void (*acaba)(j_compress_ptr info, MODUL_FONT *modul);
    FILE *fitxer_entrada;
    JSAMPARRAY buffer;
    JDIMENSION files_buffer;
};

struct MODUL_DESTI
{
    void (*inicia)(j_decompress_ptr info, MODUL_DESTI *modul);
    void (*escriu_files)(j_decompress_ptr info, MODUL_DESTI *modul, JDIMENSION files);
    void (*acaba)(j_decompress_ptr info, MODUL_DESTI *modul);
    FILE *fitxer_sortida;
    JSAMPARRAY buffer;
    JDIMENSION files_buffer;
};

// Errors of the add-on table raised by the modules.
enum : int
{
    JERR_BMP_COLORMAP = 1001,
    JERR_BMP_BADDEPTH = 1002,
    JERR_BMP_BADHEADER = 1003,
    JERR_BMP_BADPLANES = 1004,
    JERR_BMP_COLORSPACE = 1005,
    JERR_BMP_COMPRESSED = 1006,
    JERR_BMP_NOT = 1007,
    JTRC_BMP = 1008,
    JTRC_BMP_MAPPED = 1009,
    JTRC_BMP_OS2 = 1010,
    JTRC_BMP_OS2_MAPPED = 1011,
    JERR_GIF_BUG = 1012,
    JERR_GIF_CODESIZE = 1013,
    JERR_GIF_COLORSPACE = 1014,
    JERR_GIF_IMAGENOTFOUND = 1015,
    JERR_GIF_NOT = 1016,
    JTRC_GIF = 1017,
    JTRC_GIF_BADVERSION = 1018,
    JTRC_GIF_EXTENSION = 1019,
    JTRC_GIF_NONSQUARE = 1020,
    JWRN_GIF_BADDATA = 1021,
    JWRN_GIF_CHAR = 1022,
    JWRN_GIF_ENDCODE = 1023,
    JWRN_GIF_NOMOREDATA = 1024,
    JERR_BAD_CMAP_FILE = 1026,
    JERR_TOO_MANY_COLORS = 1027,
    JERR_UNKNOWN_FORMAT = 1029,
    JERR_UNSUPPORTED_FORMAT = 1030,
    JERR_GIF_SIZE = 1031,
};

// Tells the structure's progress monitor, when it has one, that `fet` of `total` rows are done.
inline void AvisaProgresFiles(j_common_ptr info, long fet, long total)
{
    jpeg_progress_mgr *progres = info->progress;
    if (!progres) return;
    progres->pass_counter = fet;
    progres->pass_limit = total;
    (*progres->progress_monitor)(info);
}

// A module record of type M from the structure's image pool, zero-filled, with the structure and
// the module's first and last calls set.
template <typename M, typename INFO>
M *NouModul(INFO info, decltype(M::pub.inicia) inicia, decltype(M::pub.acaba) acaba)
{
    M *m = static_cast<M *>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, sizeof(M)));
    memset(m, 0, sizeof *m);
    m->info = info;
    m->pub.inicia = inicia;
    m->pub.acaba = acaba;
    return m;
}
