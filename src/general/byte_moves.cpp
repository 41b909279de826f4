/*
 * Moves ranges of bytes within an open file, appends one file to another and changes file lengths.
 * A move measures the file, takes a work buffer from DemanaBuffer and copies piece by piece with
 * CopiaTros, in the direction that reads bytes before they are overwritten. After a move down that
 * reaches the end, the file is cut to its new length. The stream position is then set from
 * PosicioFinalMoviment. A failure during the copy leaves the file partly moved and the position
 * wherever it stopped.
 */
#include "general/byte_moves.h"
#include "messages/general.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "win32/files.h"
#include "win32/stdio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
const uint32_t BLOC_GRAN = 4194304;
// The fallback is 65,535 bytes, not 65,536.
const uint32_t BLOC_PETIT = 65535;
// The largest offset an int32_t can hold, the type in which MouBlocFitxer takes its offsets.
const int64_t MAXIM_DESPLACAMENT = 2147483647;

// The work buffer: 4 MiB, else 65,535 bytes; null after message 264.
char *DemanaBuffer(uint32_t longitud, uint32_t *bloc)
{
    // `*bloc` is the size of a piece, not of the buffer: for 1000 bytes the buffer has 1000 while
    // `*bloc` is 4194304. Callers must therefore limit each piece to the bytes that remain.
    char *b = static_cast<char *>(malloc(longitud < BLOC_GRAN ? longitud : BLOC_GRAN));
    if (b)
    {
        *bloc = BLOC_GRAN;
        return b;
    }
    b = static_cast<char *>(malloc(longitud < BLOC_PETIT ? longitud : BLOC_PETIT));
    if (b)
    {
        *bloc = BLOC_PETIT;
        return b;
    }
    MostraErrorMissatge(msg_general::No_mem);
    return nullptr;
}

// Copies n bytes from offset `de` to offset `a`. False after its message.
bool CopiaTros(FILE *f, char *buffer, int64_t de, int64_t a, size_t n, const char *nom)
{
    if (n == 0) return true;
    if (fseeko(f, static_cast<off_t>(de), SEEK_SET) != 0 || fread(buffer, 1, n, f) != n)
    {
        MostraErrorLectura(nom);
        return false;
    }
    // Besides setting the offset, this seek is required by C between a read and a write on the
    // same stream; the one above serves the opposite change.
    if (fseeko(f, static_cast<off_t>(a), SEEK_SET) != 0 || fwrite(buffer, 1, n, f) != n)
    {
        MostraErrorEscriptura(nom);
        return false;
    }
    return true;
}

// From the end down, so that nothing is overwritten before it is read. The pieces are cut where
// the destination is a multiple of the block: whole aligned writes, which the system caches in
// large pages where it can, for the readers that map the file afterwards.
bool MouAmunt(FILE *f, char *buffer, uint32_t bloc, int64_t desti, int64_t font, uint32_t longitud,
              const char *nom)
{
    // With blocks of 10, `desti` 25, `font` 5 and `longitud` 20, the writes are 40-44, 30-39 and
    // 25-29, read from 20, 10 and 5.
    const int64_t d = desti - font;
    for (int64_t fi = desti + longitud; fi > desti;)
    {
        // The 1 subtracted makes an end that lies on a block boundary give the whole block before
        // it; otherwise the piece would be empty and the loop would not advance.
        const int64_t de = std::max(desti, (fi - 1) / bloc * bloc);
        if (!CopiaTros(f, buffer, de - d, de, static_cast<size_t>(fi - de), nom)) return false;
        fi = de;
    }
    return true;
}

// Goes from the start up: the destination is lower, so each write lands on bytes already read or
// below the source. The last call copies the remainder, which is 0 for an exact multiple.
bool MouAvall(FILE *f, char *buffer, uint32_t bloc, int64_t desti, int64_t font, uint32_t longitud,
              const char *nom)
{
    int64_t d = font - desti;
    uint32_t n = longitud / bloc;
    int64_t lectura = font;
    for (uint32_t i = 0; i < n; i++, lectura += bloc)
        if (!CopiaTros(f, buffer, lectura, lectura - d, bloc, nom)) return false;
    return CopiaTros(f, buffer, lectura, lectura - d, longitud % bloc, nom);
}
} // namespace

// Where a stream position `p` is left after a move. Up from 100 to 150: 80 stays, 120 becomes 150
// and 180 becomes 230. Down from 150 to 100: 80 stays, 120 becomes 100 and 180 becomes 130.
int64_t PosicioFinalMoviment(bool amunt, int64_t p, int64_t desti, int64_t font)
{
    if (amunt)
    {
        if (p <= font) return p;
        if (p <= desti) return desti;
        return p + (desti - font);
    }
    if (p <= desti) return p;
    if (p <= font) return desti;
    return p - (font - desti);
}

int CanviaMidaFitxerObert(FILE *f, int32_t longitud)
{
    if (!f || longitud < 0) return -1;
    long p = ftell(f);
    // A position inside the new length is kept; another goes to the last byte, or to 0 for an
    // empty file. With length 100, position 100 becomes 99.
    if (p < 0 || p >= longitud)
    {
        if (fseek(f, longitud > 0 ? longitud - 1 : 0, SEEK_SET) != 0) return -1;
    }
    // Data still in the stream's buffer must reach the file before its length changes; written
    // afterwards, it could lengthen the file again.
    if (fflush(f) != 0) return -1;
    if (_chsize_s(_fileno(f), longitud) != 0) return -1;
    return 0;
}

// Null means only that the resize failed: the stream is still open, so the caller must keep its
// own pointer to close it.
FILE *AjustaMidaFitxerObert(FILE *f, int32_t longitud)
{
    return CanviaMidaFitxerObert(f, longitud) == 0 ? f : nullptr;
}

int CanviaMidaFitxer(const char *nom, int32_t longitud)
{
    FILE *f = nom ? ObreFitxer(nom, "r+b") : nullptr;
    if (!f) return -1;
    int r = CanviaMidaFitxerObert(f, longitud);
    // Closing can fail too, and that also counts as a failed resize.
    if (fclose(f) != 0) r = -1;
    return r;
}

int CanviaMidaFitxerHandle(HANDLE fitxer, int32_t longitud)
{
    if (longitud < 0) return -1;
    DWORD alta = 0;
    DWORD mida = GetFileSize(fitxer, &alta);
    // A file that already has the length is left alone, handle position included. After a real
    // change the position is at the new end.
    if (mida != INVALID_FILE_SIZE && alta == 0 && mida == static_cast<DWORD>(longitud)) return 0;
    if (SetFilePointer(fitxer, longitud, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return -1;
    if (!SetEndOfFile(fitxer)) return -1;
    FlushFileBuffers(fitxer);
    return 0;
}

int MouBlocFitxer(FILE *f, int32_t desti, int32_t font, uint32_t longitud, const char *nom)
{
    if (desti == font || longitud == 0) return 0;
    if (!f) return 1;
    long p = ftell(f);
    long l = -1;
    if (p < 0 || fseek(f, 0, SEEK_END) != 0 || (l = ftell(f)) < 0)
    {
        MostraErrorLectura(nom);
        return 1;
    }
    // Example: with a file of 50 bytes, `desti` 80 and `font` 100, the file grows to 80.
    if (font > desti && l < desti)
    {
        // Nothing to move: the file only reaches the new end of its tail.
        if (CanviaMidaFitxerObert(f, desti) != 0)
        {
            MostraErrorEscriptura(nom);
            return 1;
        }
        fseek(f, p > desti ? desti : p, SEEK_SET);
        return 0;
    }
    if (l < font)
    {
        fseek(f, p, SEEK_SET);
        return 0;
    }
    // The length is cut to what the file has after `font`; MouCuaFitxer relies on this to ask for
    // everything up to the end.
    uint32_t disponible = static_cast<uint32_t>(l - font);
    if (longitud > disponible) longitud = disponible;
    bool amunt = desti > font;
    // Checked before the first write, so a move refused for size leaves the contents unchanged.
    if (amunt && static_cast<int64_t>(desti) + longitud > MAXIM_DESPLACAMENT)
    {
        MostraErrorMissatge(msg_general::Fitxer_tamany_superior_2_gb_no_suportat);
        return 1;
    }
    char *buffer = nullptr;
    uint32_t bloc = BLOC_GRAN;
    // The length is 0 when the file ends exactly at `font`. No buffer is needed then, but a move
    // down must still go on to the cut below.
    if (longitud > 0 && !(buffer = DemanaBuffer(longitud, &bloc))) return 1;
    bool ok = amunt ? MouAmunt(f, buffer, bloc, desti, font, longitud, nom)
                    : MouAvall(f, buffer, bloc, desti, font, longitud, nom);
    free(buffer);
    if (!ok) return 1;
    // The file is cut only if the block reached its end; otherwise the bytes after the block must
    // stay. Moving the tail of a 1000-byte file from 300 to 100 leaves 800 bytes.
    if (!amunt && longitud == disponible && CanviaMidaFitxerObert(f, desti + longitud) != 0)
    {
        MostraErrorEscriptura(nom);
        return 1;
    }
    fseek(f, static_cast<long>(PosicioFinalMoviment(amunt, p, desti, font)), SEEK_SET);
    return 0;
}

int MouCuaFitxer(FILE *f, int32_t desti, int32_t font, const char *nom)
{
    return MouBlocFitxer(f, desti, font, LONGITUD_FINS_FINAL_FITXER, nom);
}

// The tail move with 64-bit offsets, without the 2 GB limit of MouBlocFitxer. A file that ends at
// or before `font` is left with its length unchanged.
int MouCuaFitxer64(FILE *f, int64_t desti, int64_t font, const char *nom)
{
    if (desti == font) return 0;
    if (!f || desti < 0 || font < 0) return 1;
    const off_t p = ftello(f);
    off_t l = -1;
    if (p < 0 || fseeko(f, 0, SEEK_END) != 0 || (l = ftello(f)) < 0)
    {
        MostraErrorLectura(nom);
        return 1;
    }
    if (l <= font)
    {
        fseeko(f, p, SEEK_SET);
        return 0;
    }
    const int64_t longitud = l - font;
    uint32_t bloc = BLOC_GRAN;
    char *buffer = DemanaBuffer(longitud < BLOC_GRAN ? static_cast<uint32_t>(longitud) : BLOC_GRAN, &bloc);
    if (!buffer) return 1;
    const bool amunt = desti > font;
    const int64_t d = desti - font;
    bool ok = true;
    if (amunt)
        // From the last block to the first, so that nothing is overwritten before it is read.
        for (int64_t fi = l; ok && fi > font;)
        {
            // Pieces are counted back from the end of the file, and the last one is whatever
            // remains above `font`.
            const int64_t de = fi - font > bloc ? fi - bloc : font;
            ok = CopiaTros(f, buffer, de, de + d, static_cast<size_t>(fi - de), nom);
            fi = de;
        }
    else
        for (int64_t de = font; ok && de < l;)
        {
            const int64_t n = l - de > bloc ? bloc : l - de;
            ok = CopiaTros(f, buffer, de, de + d, static_cast<size_t>(n), nom);
            de += n;
        }
    free(buffer);
    if (!ok) return 1;
    // The length may exceed an int32_t, so CanviaMidaFitxerObert cannot be used and its flush
    // before the resize is repeated here.
    if (!amunt && (fflush(f) != 0 || _chsize_s(_fileno(f), desti + longitud) != 0))
    {
        MostraErrorEscriptura(nom);
        return 1;
    }
    fseeko(f, static_cast<off_t>(PosicioFinalMoviment(amunt, p, desti, font)), SEEK_SET);
    return 0;
}

// Appends the whole of `font`, whatever its current position, and leaves `desti` at its end. If a
// read or write fails midway, the pieces already appended stay in `desti`.
int AfegeixFitxerAlFinal(FILE *desti, FILE *font, const char *nom_desti, const char *nom_font)
{
    if (!desti || !font) return 1;
    if (fseek(desti, 0, SEEK_END) != 0)
    {
        MostraErrorEscriptura(nom_desti);
        return 1;
    }
    long p = ftell(font);
    long l = -1;
    if (p < 0 || fseek(font, 0, SEEK_END) != 0 || (l = ftell(font)) < 0)
    {
        MostraErrorLectura(nom_font);
        return 1;
    }
    if (l == 0) return 0;
    if (l > MAXIM_DESPLACAMENT)
    {
        MostraErrorLectura(nom_font);
        return 1;
    }
    uint32_t longitud = static_cast<uint32_t>(l);
    uint32_t bloc;
    char *buffer = DemanaBuffer(longitud, &bloc);
    if (!buffer) return 1;
    rewind(font);
    bool ok = true;
    for (uint32_t resta = longitud; ok && resta > 0;)
    {
        size_t n = resta < bloc ? resta : bloc;
        if (fread(buffer, 1, n, font) != n)
        {
            MostraErrorLectura(nom_font);
            ok = false;
        }
        else if (fwrite(buffer, 1, n, desti) != n)
        {
            MostraErrorEscriptura(nom_desti);
            ok = false;
        }
        resta -= static_cast<uint32_t>(n);
    }
    free(buffer);
    // The source gets its position back whether or not the copy succeeded.
    fseek(font, p, SEEK_SET);
    return ok ? 0 : 1;
}
