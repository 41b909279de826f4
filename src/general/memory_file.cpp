/*
 * Gives a block of memory the behaviour of a stdio stream. CarregaFitxerMemoria parses the mode,
 * opens the real stream and maps it or reads it whole; later reads, writes and seeks work on the
 * data, position and length in the record until TancaFitxerMemoria. The first write turns a
 * mapping into an owned block through CopiaMapa, and `modificat` decides whether the close saves
 * anything. The character, string and formatted writers and the block moves all go through
 * EscriuFitxerMemoria, so growth, gap filling and line-end translation live there.
 */
#include "general/memory_file.h"

#include "general/byte_moves.h"
#include "general/charsets.h"
#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/file_mapping.h"
#include "win32/files.h"
#include "win32/global_memory.h"
#include "win32/memory_advice.h"
#include "win32/stdio.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

GESTIO_MEMORIA_FORMATS GESTIO_MEMORIA = {0, 0, 0, 0, 0, 0, 0, 0, -1};

namespace
{
// Buffer sizes of MouBlocFitxerMemoria: the small one is tried when the large one cannot be
// allocated.
const uint32_t BLOC_GRAN = 4194304;
const uint32_t BLOC_PETIT = 65535;
const uint32_t PASSOS_CAPACITAT[] = {65536, 524288, 1048576, 16777216, 67108864, 134217728, 268435456};
const uint64_t CAPACITAT_GRAN = 536870912;
// Smaller files are read whole: a mapping costs more than it spares for them.
const uint64_t MIDA_MINIMA_MAPA = 262144;

// Positions are kept as pointers into the data, as the record is laid out, but computed as
// integers so that a position over a null block stays well defined.
uint64_t Posicio(const FITXER_MEMORIA *f)
{
    return reinterpret_cast<uintptr_t>(f->posicio) - reinterpret_cast<uintptr_t>(f->dades);
}

// The position is stored as a pointer, so code that replaces the block must take the offset with
// Posicio before the change and set it again here afterwards.
void FixaPosicio(FITXER_MEMORIA *f, uint64_t posicio)
{
    f->posicio = reinterpret_cast<char *>(reinterpret_cast<uintptr_t>(f->dades) + posicio);
}

// A failed lock frees the handle as well, so a null result leaves nothing allocated.
void *AssignaBlocGlobal(size_t mida, UINT flags)
{
    HGLOBAL h = GlobalAlloc(flags, mida);
    if (!h) return nullptr;
    void *p = GlobalLock(h);
    if (!p) GlobalFree(h);
    return p;
}

// Resizes the data block (or makes it); on failure the old block stays, locked, and null is
// returned.
char *RedimensionaDades(char *dades, uint64_t mida)
{
    if (!dades) return static_cast<char *>(AssignaBlocGlobal(static_cast<size_t>(mida), GMEM_MOVEABLE));
    char *nou = static_cast<char *>(ReassignaGlobal(dades, static_cast<size_t>(mida), GMEM_MOVEABLE));
    if (!nou)
    {
        // ReassignaGlobal unlocked the block before it failed. The record still points into it, so
        // the lock is taken again.
        HGLOBAL h = GlobalHandle(dades);
        if (h) GlobalLock(h);
    }
    return nou;
}

// Capacity grows in steps so that a run of small writes does not reallocate at each one: an end at
// 70000 gives 524288. The comparison is strict, so an end at exactly 65536 also gives 524288.
// Beyond 536870912 the capacity is just the end asked for, and each further growth reallocates.
uint64_t CapacitatPer(uint64_t fi)
{
    for (uint32_t p : PASSOS_CAPACITAT)
        if (p > fi) return p;
    return fi > CAPACITAT_GRAN ? fi : CAPACITAT_GRAN;
}

// A null entry or TextSenseConversio counts as no conversion: the opening then passes the name on
// without a copy and the close does not convert it back.
bool EsIdentitatNoms()
{
    auto f = TaulaConversioJocCaracters[CONV_JC_NOM_INTERN_A_WINDOWS].text;
    return f == nullptr || f == TextSenseConversio;
}

// The mapping was made with `longitud_inicial` bytes, so it is undone with that size. `longitud`
// is left as it was: a caller that keeps the record must install new data or set the length to 0.
void DesfesMapa(FITXER_MEMORIA *f)
{
    KxDesfesMapaFitxer(f->mapa, f->longitud_inicial);
    f->mapa = nullptr;
    f->dades = f->posicio = nullptr;
}

// A mapped file becomes an owned block before its first change. False (and the mapping kept) when
// there is no memory or the file was cut under the mapping.
bool CopiaMapa(FITXER_MEMORIA *f)
{
    if (!f->mapa) return true;
    // Taken now because DesfesMapa clears both pointers that the offset is computed from.
    const uint64_t posicio = Posicio(f);
    char *copia = nullptr;
    if (f->longitud > 0)
    {
        copia = static_cast<char *>(AssignaBlocGlobal(f->longitud, GMEM_MOVEABLE));
        if (!copia)
        {
            MostraSenseMemoria();
            return false;
        }
        memcpy(copia, f->dades, f->longitud);
    }
    // Tested after the copy, not before: a file shortened while memcpy ran would otherwise leave
    // wrong bytes in the new block unnoticed.
    if (KxMapaFitxerTallat(f->mapa))
    {
        if (copia) AlliberaGlobal(copia);
        MostraErrorMissatge(msg_general::Error_lectura_Corromput);
        return false;
    }
    DesfesMapa(f);
    f->dades = copia;
    f->capacitat = f->longitud;
    FixaPosicio(f, posicio);
    return true;
}

// The whole open stream mapped; false when it cannot be (the caller reads it instead). A file
// too large for the record is refused as the reading road refuses it.
bool MapaFitxer(FITXER_MEMORIA *f, bool *refusat)
{
    *refusat = false;
    long fi = -1;
    // The stream is left at its end; when this returns false, CarregaFitxerObertAMemoria does its
    // own seeks.
    if (fseek(f->fitxer, 0, SEEK_END) != 0 || (fi = ftell(f->fitxer)) == -1) return false;
    if (static_cast<uint64_t>(fi) >= UINT32_MAX)
    {
        // `refusat` tells the caller that the message is already shown and the load must stop,
        // unlike the other false results, after which the file is read instead.
        MostraSenseMemoria();
        *refusat = true;
        return false;
    }
    if (static_cast<uint64_t>(fi) < MIDA_MINIMA_MAPA) return false;
    void *mapa = KxMapaFitxerLectura(f->fitxer, static_cast<size_t>(fi));
    if (!mapa) return false;
    f->mapa = mapa;
    f->dades = f->posicio = static_cast<char *>(mapa);
    f->capacitat = f->longitud_inicial = f->longitud = static_cast<uint32_t>(fi);
    return true;
}

// The old way, over the file itself: only when no file can be made beside it.
int EscriuSobreElFitxer(FITXER_MEMORIA *f)
{
    int r = 0;
    if (fseek(f->fitxer, 0, SEEK_SET) != 0) return -1;
    if (f->longitud > 0 && fwrite(f->dades, 1, f->longitud, f->fitxer) != f->longitud) r = -1;
    // Data shorter than at loading would leave the old tail after them, so the file is cut: with
    // 1000 bytes loaded and 600 left, it ends at 600.
    if (f->longitud_inicial > f->longitud &&
        CanviaMidaFitxerObert(f->fitxer, static_cast<int32_t>(f->longitud)) != 0)
        r = -1;
    return r;
}

// Writes the data to a new file beside the original and puts it in its place, so that a failed
// write leaves the original whole. Closes the underlying stream.
int DesaFitxerMemoria(FITXER_MEMORIA *f)
{
    // The record holds the name as the file system takes it; the replacement is asked for by
    // the library's own form of the name.
    char nom[MIDA_CAMI];
    CopiaCadenaLimitada(nom, f->nom, sizeof nom);
    if (!EsIdentitatNoms()) TaulaConversioJocCaracters[CONV_JC_NOM_WINDOWS_A_INTERN].text(nom);
    SUBSTITUCIO_FITXER s;
    FILE *t = ObreSubstitucioFitxer(&s, nom, "wb");
    // On this path the stream stays open, and TancaFitxerMemoria closes it.
    if (!t) return EscriuSobreElFitxer(f);
    // The flush brings out errors that buffered writes hide, while the original can still be kept
    // by dropping the new file.
    if ((f->longitud > 0 && fwrite(f->dades, 1, f->longitud, t) != f->longitud) || fflush(t) != 0)
    {
        DescartaSubstitucioFitxer(&s);
        return -1;
    }
    // Read before the replacement, since afterwards the name belongs to the new file.
    DWORD atributs = GetFileAttributes(f->nom);
    int r = fclose(f->fitxer) == 0 ? 0 : -1;
    // Cleared so that TancaFitxerMemoria does not close the same stream twice.
    f->fitxer = nullptr;
    if (!ConfirmaSubstitucioFitxer(&s)) return -1;
    // The file keeps its attributes.
    if (atributs != INVALID_FILE_ATTRIBUTES)
        SetFileAttributes(f->nom, atributs & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    return r;
}

// The underlying stream, always binary: the memory file translates line ends itself.
FILE *ObreFitxerSubjacent(const char *nom, char lletra, bool mes)
{
    if (lletra == 'r') return KxObreFitxerWindows(nom, mes ? "r+b" : "rb");
    if (lletra == 'w') return KxObreFitxerWindows(nom, mes ? "w+b" : "wb");
    // Append modes load the content and rewrite it from offset 0 at the close.
    FILE *f = KxObreFitxerWindows(nom, "r+b");
    // "r+b" needs an existing file, so a missing one is created. Other errors must not reach
    // "w+b", which would empty a file that exists.
    if (!f && errno == ENOENT) f = KxObreFitxerWindows(nom, "w+b");
    return f;
}

// Copies `n` bytes from offset `de` to offset `a` through the buffer. The whole piece is read
// before any of it is written, so the two ranges may overlap. The position ends after the written
// piece, and the caller has to restore it.
bool CopiaTros(FITXER_MEMORIA *f, char *buffer, uint64_t de, uint64_t a, uint32_t n, const char *nom)
{
    if (n == 0) return true;
    if (PosicionaFitxerMemoria(f, static_cast<int64_t>(de), 0) != 0 ||
        LlegeixFitxerMemoria(buffer, n, 1, f) != 1)
    {
        MostraErrorLectura(nom);
        return false;
    }
    if (PosicionaFitxerMemoria(f, static_cast<int64_t>(a), 0) != 0 ||
        EscriuFitxerMemoria(buffer, n, 1, f) != 1)
    {
        MostraErrorEscriptura(nom);
        return false;
    }
    return true;
}

} // namespace

// Converts a copy of the name to the form of the file system; CarregaFitxerMemoria expects a name
// already in that form.
FITXER_MEMORIA *ObreFitxerMemoria(const char *nom, const char *mode)
{
    if (!nom) return nullptr;
    if (EsIdentitatNoms()) return CarregaFitxerMemoria(nom, mode);
    char copia[MIDA_CAMI];
    CopiaCadenaLimitada(copia, nom, sizeof copia);
    TaulaConversioJocCaracters[CONV_JC_NOM_INTERN_A_WINDOWS].text(copia);
    return CarregaFitxerMemoria(copia, mode);
}

FITXER_MEMORIA *CarregaFitxerMemoria(const char *nom, const char *mode_donat)
{
    if (!nom || !mode_donat || strlen(nom) >= MIDA_CAMI) return nullptr;
    char mode[7];
    CopiaCadenaLimitada(mode, mode_donat, sizeof mode);
    // Without other letters the mode is binary and read only. "w", "a" and "r+" make the record
    // writable at once; in "rt+" the plus sign comes after the type and is picked up by the last
    // test.
    char tipus = 'b', acces = 'r';
    const char *p = mode;
    char lletra = *p++;
    bool mes = false;
    if (lletra == 'r' || lletra == 'w' || lletra == 'a')
        acces = (lletra == 'r' && *p != '+') ? 'r' : 'w';
    else
        return nullptr;
    if (*p == '+') mes = true, p++;
    if (*p == 't')
        tipus = 't', p++;
    else if (*p == 'b')
        p++;
    else if (*p)
        return nullptr;
    // "rb+" asks for what "r+b" asks for, as with fopen; read-only would drop every write.
    if (*p == '+' && !mes)
    {
        mes = true;
        if (lletra == 'r') acces = 'w';
    }

    // GHND zeroes the record, so the mapping, the format buffer, the lengths and `modificat` start
    // out null or 0 and the later tests on them hold.
    FITXER_MEMORIA *f = static_cast<FITXER_MEMORIA *>(AssignaBlocGlobal(sizeof(FITXER_MEMORIA), GHND));
    if (!f)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    f->tipus = tipus;
    f->acces = acces;
    CopiaCadenaLimitada(f->nom, nom, sizeof f->nom);
    void *dades = nullptr;
    uint32_t longitud = 0;
    // Memory running out below goes on as std::bad_alloc: the record and its stream go first.
    try
    {
        f->fitxer = ObreFitxerSubjacent(nom, lletra, mes);
        if (!f->fitxer)
        {
            // The caller's box names only the file: the lack of memory is said here.
            if (errno == ENOMEM)
            {
                MostraSenseMemoria();
                // Showing the message may change errno, so the cause is set again for the caller.
                errno = ENOMEM;
            }
            AlliberaGlobal(f);
            return nullptr;
        }
        // Just the plain read modes are mapped: a writable file would need an owned copy at its
        // first write anyway.
        if (lletra == 'r' && acces == 'r')
        {
            bool refusat = false;
            if (MapaFitxer(f, &refusat)) return f;
            if (refusat)
            {
                fclose(f->fitxer);
                AlliberaGlobal(f);
                return nullptr;
            }
        }
        // A file opened with "w" is empty by now, so the loader returns before reading and a
        // write-only stream causes no read error.
        if (!CarregaFitxerObertAMemoria(f->fitxer, &dades, &longitud, false))
        {
            fclose(f->fitxer);
            AlliberaGlobal(f);
            return nullptr;
        }
    }
    catch (const std::bad_alloc &)
    {
        if (f->fitxer) fclose(f->fitxer);
        AlliberaGlobal(f);
        throw;
    }
    f->dades = static_cast<char *>(dades);
    f->posicio = f->dades;
    f->capacitat = f->longitud_inicial = f->longitud = longitud;
    // Append sets the starting position and nothing more: after a seek, writes go to the new
    // position, unlike those of an fopen append stream.
    if (lletra == 'a') FixaPosicio(f, longitud);
    return f;
}

int TancaFitxerMemoria(FITXER_MEMORIA *f)
{
    if (!f) return 0;
    int r = 0;
    // The save comes first, while the data and the name still exist. It may close the stream and
    // clear `fitxer`, which is why the next line tests it again.
    if (f->fitxer && f->acces == 'w' && f->modificat) r = DesaFitxerMemoria(f);
    if (f->fitxer && fclose(f->fitxer) != 0) r = -1;
    // Mapped data are not a global block and must not reach AlliberaGlobal. The format buffer
    // below comes from realloc, hence free.
    if (f->mapa)
        DesfesMapa(f);
    else if (f->dades)
        AlliberaGlobal(f->dades);
    free(f->buffer_format);
    AlliberaGlobal(f);
    return r;
}

int PosicionaFitxerMemoria(FITXER_MEMORIA *f, int64_t desplacament, int origen)
{
    if (!f) return -1;
    int64_t base;
    if (origen == 0)
        base = 0;
    else if (origen == 1)
        base = static_cast<int64_t>(Posicio(f));
    else if (origen == 2)
        base = f->longitud;
    else
        return -1;
    // The base is not negative, so the sum can overflow on the upper side alone.
    if (desplacament > INT64_MAX - base) return -1;
    int64_t nova = base + desplacament;
    if (nova < 0 || nova > UINT32_MAX) return -1;
    // A read-only position may reach the end but not pass it. A writable one may go beyond: with
    // 100 bytes, a seek to 150 and a write of 10 in binary give zeros at 100 to 149 and a length
    // of 160.
    if (f->acces == 'r' && nova > f->longitud) return -1;
    FixaPosicio(f, static_cast<uint64_t>(nova));
    return 0;
}

size_t LlegeixFitxerMemoria(void *buffer, size_t mida, size_t nombre, FITXER_MEMORIA *f)
{
    if (!f || !buffer) return 0;
    // Refuses products beyond 32 bits, so the sum with the position below cannot wrap in 64 bits.
    if (mida != 0 && nombre > UINT32_MAX / mida) return 0;
    uint64_t n = static_cast<uint64_t>(mida) * nombre;
    uint64_t posicio = Posicio(f);
    if (posicio + n > f->longitud) return 0;
    if (n > 0) memcpy(buffer, f->dades + posicio, n);
    // Asked after the copy, so that a cut during it is noticed. The position does not advance,
    // although the buffer may already have been overwritten.
    if (FitxerMemoriaTallat(f)) return 0;
    FixaPosicio(f, posicio + n);
    if (f->tipus == 't')
    {
        // The conversion needs the closing NUL. The position has moved by the bytes stored, CR
        // included, so the text in the buffer can be shorter than mida x nombre; its length must
        // be taken from the NUL.
        static_cast<char *>(buffer)[n] = '\0';
        ConverteixCRLFaLF(static_cast<char *>(buffer));
    }
    return nombre;
}

size_t EscriuFitxerMemoria(const void *dades, size_t mida, size_t nombre, FITXER_MEMORIA *f)
{
    // An empty write succeeds before the record is looked at: nothing changes and `modificat`
    // stays as it was.
    if (mida == 0 || nombre == 0) return nombre;
    if (!f || !dades || nombre > UINT64_MAX / mida) return 0;
    // Has to come before the position and the block are used, because it replaces `dades`.
    if (!CopiaMapa(f)) return 0;
    uint64_t n = static_cast<uint64_t>(mida) * nombre;
    const char *font = static_cast<const char *>(dades);
    char *copia = nullptr;
    if (f->tipus != 't')
    {
        if (n > UINT32_MAX) return 0;
    }
    else
    {
        // In the worst case each byte is an LF and becomes two. The limit keeps 2n + 1, with the
        // closing NUL, within 32 bits.
        if (n > (UINT32_MAX - 1) / 2) return 0;
        copia = static_cast<char *>(AssignaBlocGlobal(static_cast<size_t>(2 * n + 1), GMEM_MOVEABLE));
        if (!copia)
        {
            MostraSenseMemoria();
            return 0;
        }
        memcpy(copia, font, static_cast<size_t>(n));
        copia[n] = '\0';
        ConverteixLFaCRLF(copia);
        // From here on `n` counts translated bytes: "a" LF "b" takes a work block of 7 bytes and
        // stores 4.
        n = strlen(copia);
        font = copia;
    }
    uint64_t posicio = Posicio(f);
    uint64_t fi = posicio + n;
    if (fi > UINT32_MAX)
    {
        MostraSenseMemoria();
        if (copia) AlliberaGlobal(copia);
        return 0;
    }
    if (fi > f->capacitat)
    {
        uint64_t capacitat = CapacitatPer(fi);
        // On failure the old block is still in place and locked, so the record keeps its data,
        // length and position.
        char *nou = RedimensionaDades(f->dades, capacitat);
        if (!nou)
        {
            MostraSenseMemoria();
            if (copia) AlliberaGlobal(copia);
            return 0;
        }
        // `posicio` may still point into the old block until FixaPosicio below; the local offset
        // is what counts in between.
        f->dades = nou;
        f->capacitat = static_cast<uint32_t>(capacitat);
    }
    // The gap a seek beyond the end left is zeros, never old memory.
    if (posicio > f->longitud) memset(f->dades + f->longitud, 0, static_cast<size_t>(posicio - f->longitud));
    if (fi > f->longitud) f->longitud = static_cast<uint32_t>(fi);
    if (n > 0) memcpy(f->dades + posicio, font, static_cast<size_t>(n));
    FixaPosicio(f, fi);
    f->modificat = 1;
    if (copia) AlliberaGlobal(copia);
    return nombre;
}

// In a text file a line feed written here is stored as CR LF, since it takes the same path as
// longer writes.
int EscriuCaracterFitxerMemoria(int caracter, FITXER_MEMORIA *f)
{
    unsigned char c = static_cast<unsigned char>(caracter);
    return EscriuFitxerMemoria(&c, 1, 1, f) == 1 ? caracter : -1;
}

int EscriuCadenaFitxerMemoria(const char *text, FITXER_MEMORIA *f)
{
    if (!text) return -1;
    // An empty text gives 1: its size is 0, and EscriuFitxerMemoria then returns the count without
    // writing.
    return EscriuFitxerMemoria(text, strlen(text), 1, f) == 1 ? 1 : -1;
}

int EscriuFormatFitxerMemoria(FITXER_MEMORIA *f, const char *format, ...)
{
    if (!f || !format) return -1;
    va_list args, estimacio;
    va_start(args, format);
    // The estimate consumes its argument list, and vsnprintf needs the arguments from the start
    // again.
    va_copy(estimacio, args);
    size_t estimada = EstimaLongitudFormatLlista(format, estimacio);
    va_end(estimacio);
    if (estimada >= UINT32_MAX)
    {
        va_end(args);
        return -1;
    }
    uint32_t cal = static_cast<uint32_t>(estimada) + 1;
    // The buffer stays in the record from one call to the next, grows when a longer text needs it
    // and is freed at the close.
    if (!f->buffer_format || f->mida_buffer_format < cal)
    {
        // The result goes to a local first: if realloc fails, the old buffer still belongs to the
        // record.
        char *nou = static_cast<char *>(realloc(f->buffer_format, cal));
        if (!nou)
        {
            va_end(args);
            MostraSenseMemoria();
            return -1;
        }
        f->buffer_format = nou;
        f->mida_buffer_format = cal;
    }
    int n = vsnprintf(f->buffer_format, f->mida_buffer_format, format, args);
    va_end(args);
    if (n < 0) return -1;
    // The estimate is an upper bound; a text that came out longer is refused rather than cut.
    if (static_cast<uint32_t>(n) >= f->mida_buffer_format) return -1;
    // Returns the length of the formatted text, without the CR bytes that a text file adds.
    return EscriuFitxerMemoria(f->buffer_format, static_cast<size_t>(n), 1, f) == 1 ? n : -1;
}

int LlegeixCaracterFitxerMemoria(FITXER_MEMORIA *f)
{
    if (!f) return -1;
    uint64_t posicio = Posicio(f);
    if (posicio >= f->longitud) return -1;
    // Unsigned, so that a byte of 255 is returned as 255 and not as the -1 that means end or
    // error. CR and LF come back as stored, even in a text file.
    const unsigned char c = static_cast<unsigned char>(f->dades[posicio]);
    if (FitxerMemoriaTallat(f)) return -1;
    FixaPosicio(f, posicio + 1);
    return c;
}

int CanviaMidaFitxerMemoria(FITXER_MEMORIA *f, uint32_t mida)
{
    if (!f) return -1;
    if (mida > f->longitud) return 0;
    // Size 0 frees the block instead of resizing it; the next write that stores bytes makes a new
    // one.
    if (mida == 0)
    {
        AlliberaDadesFitxerMemoria(f);
        f->modificat = 1;
        return 0;
    }
    // A mapping cannot be shortened in place, so even a cut first copies the whole data.
    if (!CopiaMapa(f)) return -1;
    char *nou = RedimensionaDades(f->dades, mida);
    if (!nou)
    {
        MostraSenseMemoria();
        return -1;
    }
    // The position goes back to the start. Callers that need another one must seek again, as
    // MouBlocFitxerMemoria does.
    f->dades = f->posicio = nou;
    f->longitud = f->capacitat = mida;
    f->modificat = 1;
    return 0;
}

// Moves bytes in pieces through a buffer, clamps the length to what the file holds after `font`,
// and cuts the file when a downward move took its whole tail.
int MouBlocFitxerMemoria(FITXER_MEMORIA *f, int32_t desti, int32_t font, uint32_t longitud, const char *nom)
{
    if (desti == font || longitud == 0) return 0;
    if (!f) return 1;
    int64_t p = static_cast<int64_t>(Posicio(f));
    int64_t l = f->longitud;
    if (font > desti && l < desti)
    {
        // Nothing to move: the data only reach the new end of their tail.
        if (CanviaMidaFitxerMemoria(f, static_cast<uint32_t>(desti)) != 0)
        {
            MostraErrorEscriptura(nom);
            return 1;
        }
        PosicionaFitxerMemoria(f, p > desti ? desti : p, 0);
        return 0;
    }
    if (l < font) return 0;
    // With 100 bytes in the file, font 80 and longitud 50, just 20 are moved.
    uint32_t disponible = static_cast<uint32_t>(l - font);
    if (longitud > disponible) longitud = disponible;
    bool amunt = desti > font;

    char *buffer = nullptr;
    uint32_t bloc = BLOC_GRAN;
    if (longitud > 0)
    {
        buffer = static_cast<char *>(
            AssignaBlocGlobal(longitud < BLOC_GRAN ? longitud : BLOC_GRAN, GMEM_MOVEABLE));
        if (!buffer)
        {
            bloc = BLOC_PETIT;
            buffer = static_cast<char *>(
                AssignaBlocGlobal(longitud < BLOC_PETIT ? longitud : BLOC_PETIT, GMEM_MOVEABLE));
        }
        if (!buffer)
        {
            MostraSenseMemoria();
            return 1;
        }
    }
    // Byte moves copy bytes: no line-end translation on the way.
    char tipus = f->tipus;
    f->tipus = 'b';
    bool ok = true;
    uint32_t blocs = longitud / bloc;
    if (amunt)
    {
        int64_t d = static_cast<int64_t>(desti) - font;
        // An upward move starts with the last piece, since starting with the first could overwrite
        // source bytes not yet read. With font 100, longitud 10000000 and pieces of 4194304, the
        // reads start at 5805796 and 1611492, and the last copy takes the 1611392 bytes from 100.
        int64_t lectura = static_cast<int64_t>(font) + longitud - (blocs ? bloc : 0);
        for (uint32_t i = 0; ok && i < blocs; i++, lectura -= bloc)
            ok = CopiaTros(f, buffer, static_cast<uint64_t>(lectura), static_cast<uint64_t>(lectura + d),
                           bloc, nom);
        if (ok) ok = CopiaTros(f, buffer, font, desti, longitud % bloc, nom);
    }
    else
    {
        // A downward move goes from the front for the same reason, and after the loop `lectura`
        // stands at the start of the remainder.
        int64_t d = static_cast<int64_t>(font) - desti;
        int64_t lectura = font;
        for (uint32_t i = 0; ok && i < blocs; i++, lectura += bloc)
            ok = CopiaTros(f, buffer, static_cast<uint64_t>(lectura), static_cast<uint64_t>(lectura - d),
                           bloc, nom);
        if (ok)
            ok = CopiaTros(f, buffer, static_cast<uint64_t>(lectura), static_cast<uint64_t>(lectura - d),
                           longitud % bloc, nom);
    }
    // Restored on failure too, because the pieces were copied with the type forced to binary.
    f->tipus = tipus;
    if (buffer) AlliberaGlobal(buffer);
    if (!ok) return 1;
    // Once the tail has moved down, the bytes after its new end are leftovers. With 100 bytes,
    // font 40 and desti 10, 60 bytes move and the file is cut to 70.
    if (!amunt && longitud == disponible &&
        CanviaMidaFitxerMemoria(f, static_cast<uint32_t>(static_cast<int64_t>(desti) + longitud)) != 0)
    {
        MostraErrorEscriptura(nom);
        return 1;
    }
    // The copies and the cut have changed the position, so the final one is worked out from `p`,
    // the position on entry.
    PosicionaFitxerMemoria(f, PosicioFinalMoviment(amunt, p, desti, font), 0);
    return 0;
}

int MouCuaFitxerMemoria(FITXER_MEMORIA *f, int32_t desti, int32_t font, const char *nom)
{
    // The largest int32_t value stands for everything up to the end, because the callee clamps it
    // to the bytes available.
    return MouBlocFitxerMemoria(f, desti, font, 0x7FFFFFFF, nom);
}

// The stream is neither closed here nor put back where it was; that is left to the caller. The
// block and the length are null and 0 until the load succeeds.
int CarregaFitxerObertAMemoria(FILE *fitxer, void **bloc, uint32_t *longitud, bool nul)
{
    if (!bloc || !longitud) return 0;
    *bloc = nullptr;
    *longitud = 0;
    long fi = -1;
    if (!fitxer || fseek(fitxer, 0, SEEK_END) != 0 || (fi = ftell(fitxer)) == -1)
    {
        MostraErrorMissatge(msg_general::Error_lectura_Corromput);
        return 0;
    }
    if (fi == 0)
    {
        // An empty stream is a success. GHND zeroes the single byte, which serves as the closing
        // NUL and is not counted in the length.
        if (nul)
        {
            *bloc = AssignaBlocGlobal(1, GHND);
            if (!*bloc)
            {
                MostraSenseMemoria();
                return 0;
            }
        }
        return 1;
    }
    // Staying below UINT32_MAX leaves room for the extra NUL byte in 32 bits.
    if (static_cast<uint64_t>(fi) >= UINT32_MAX)
    {
        MostraSenseMemoria();
        return 0;
    }
    if (fseek(fitxer, 0, SEEK_SET) != 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_Corromput);
        return 0;
    }
    size_t n = static_cast<size_t>(fi);
    char *dades = static_cast<char *>(AssignaBlocGlobal(n + (nul ? 1 : 0), GMEM_MOVEABLE));
    if (!dades)
    {
        MostraSenseMemoria();
        return 0;
    }
    // Filled whole at once: large pages spare most of the faults of a large file.
    KxAconsellaBlocGran(dades, n);
    if (fread(dades, 1, n, fitxer) != n)
    {
        AlliberaGlobal(dades);
        MostraErrorMissatge(msg_general::Error_lectura_Corromput);
        return 0;
    }
    if (nul) dades[n] = '\0';
    *bloc = dades;
    *longitud = static_cast<uint32_t>(n);
    return 1;
}

// The stream stays open and the record usable: the next write starts a new block. `modificat` is
// not touched, so a caller that wants the emptied file saved must set it, as
// CanviaMidaFitxerMemoria does.
void AlliberaDadesFitxerMemoria(FITXER_MEMORIA *f)
{
    if (!f) return;
    if (f->mapa)
        DesfesMapa(f);
    else if (f->dades)
        AlliberaGlobal(f->dades);
    // Nothing may point into the freed block.
    f->dades = f->posicio = nullptr;
    f->longitud = f->capacitat = 0;
}

bool FitxerMemoriaTallat(const FITXER_MEMORIA *f)
{
    // An owned block no longer depends on the file, so the question arises just while a mapping is
    // in use.
    return f && f->mapa && KxMapaFitxerTallat(f->mapa);
}

int DonaGestioMemoriaTaules()
{
    // The stored field, filled by the parameter reader from "GestioMemoriaTaules": unset (-1)
    // and 3 (the key's default 0) read as 1, so that only the key value 3 gives streams.
    const int camp = GESTIO_MEMORIA.Taules;
    // Other stored values are returned as they are, so 0 stays 0.
    return (camp == -1 || camp == 3) ? 1 : camp;
}
