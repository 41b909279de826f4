// PNG rows over libpng, with this layer's recovery from libpng errors.
//
// libpng reports an error by calling the error function, which must not return. Ours keeps the
// text in the handle and long-jumps to the recovery point that every public operation arms
// before its first libpng call. The functions that arm it (setjmp) are small and own no object
// with a destructor; the message is composed by a function called after the jump came back.
#include "formats/png_rows.h"

#include "general/file_operations.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "messages/general.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace
{
const char SOFTWARE_CLAU[] = "Software";
const char SOFTWARE_TEXT[] = "KeraXon";
// Passed to png_set_flush: how many rows go out between two flushes of the stream.
const int FILES_PER_BUIDAT = 10;

// The jump lands in the public operation that called setjmp last on this handle, and setjmp
// returns 1 there. The text must be stored first, because libpng's string is not kept anywhere
// else for MostraFallada.
[[noreturn]] void ErrorPNG(png_structp png, png_const_charp text)
{
    // The error pointer is the ESTAT_ERROR_PNG inside the reader or writer, handed to libpng when
    // its structure was created. The record must therefore stay at the same address as long as
    // that structure lives.
    auto *e = static_cast<ESTAT_ERROR_PNG *>(png_get_error_ptr(png));
    if (e)
    {
        snprintf(e->text, sizeof e->text, "%s", text ? text : "");
        // Set before the jump so that later operations on the handle refuse to enter libpng again.
        e->fallat = 1;
    }
    png_longjmp(png, 1);
}

// Warnings do not stop reading or writing and are not shown.
void AvisPNG(png_structp, png_const_charp) {}

// Decides from the wording alone, since libpng gives no error code: the text is lowered and
// searched, so "Out of Memory" becomes "out of memory" and matches.
bool EsDeMemoria(const char *text)
{
    char minuscules[sizeof ESTAT_ERROR_PNG::text];
    size_t i = 0;
    // The bound keeps one place for the terminator. The cast to unsigned char is needed because
    // tolower is undefined for negative values other than EOF.
    for (; text[i] && i + 1 < sizeof minuscules; i++)
        minuscules[i] = static_cast<char>(tolower(static_cast<unsigned char>(text[i])));
    minuscules[i] = '\0';
    return strstr(minuscules, "memory") != nullptr;
}

// The message of a libpng failure: 264 for memory; otherwise the read (20, 19) or write (40, 24)
// error of the file, followed by libpng's own text.
int MostraFallada(const ESTAT_ERROR_PNG *e)
{
    if (EsDeMemoria(e->text))
    {
        MostraSenseMemoria();
        return 1;
    }
    std::string text;
    if (e->escriptura)
        text = e->nom ? FormataMissatge(msg_general::Error_escriptura_s_Disc_ple, e->nom)
                      : FormataMissatge(msg_general::Error_escriptura_Disc_ple);
    else
        text = e->nom ? FormataMissatge(msg_general::Error_lectura_s_Corromput, e->nom)
                      : FormataMissatge(msg_general::Error_lectura_fitxer);
    MostraErrorAmbAfegit(text, e->text);
    return 1;
}

// Also works on a table that was only partly filled when an allocation jumped out: unfilled
// entries are null and png_free ignores them. The rows go before the table because the table holds
// their addresses.
void AlliberaFilesImatge(LECTOR_PNG *l)
{
    if (!l->files_imatge) return;
    for (uint32_t i = 0; i < l->alcada; i++)
        png_free(l->png, l->files_imatge[i]);
    png_free(l->png, l->files_imatge);
    l->files_imatge = nullptr;
}

// The whole-image rows of an interlaced image (libpng's memory: a failure is a libpng error). They
// may not hold more pixels than the data left in the file can give: deflate expands a byte to at
// most 1032, and a pixel takes at least one bit of them.
void ReservaFilesImatge(LECTOR_PNG *l)
{
    // 8256 pixels a byte: with 1000 bytes left, an interlaced image of more than 8,256,000 pixels
    // is refused before its rows are allocated.
    constexpr uint64_t MAX_PIXELS_BYTE_DEFLATE = 1032 * 8;
    // A negative size or position means unknown, and the limit is then not applied. The product of
    // width and height is taken in 64 bits because in 32 bits it could wrap to a small number and
    // pass.
    const int32_t mida = DonaMidaFitxerObert(l->fitxer);
    const long posicio = ftell(l->fitxer);
    if (mida >= 0 && posicio >= 0 &&
        uint64_t{l->amplada} * l->alcada >
            MAX_PIXELS_BYTE_DEFLATE * static_cast<uint64_t>(std::max<int64_t>(int64_t{mida} - posicio, 0)))
        png_error(l->png, "Image too large for its data");
    // Valid only after png_read_update_info: before it the row size would be that of the file's
    // samples, not of the 8-bit output.
    const size_t bytes = png_get_rowbytes(l->png, l->info);
    // Stored in the handle at once and zeroed before any row is requested, so that if a row
    // allocation jumps out, AlliberaFilesImatge still finds what was obtained.
    l->files_imatge = static_cast<png_bytepp>(png_malloc(l->png, sizeof(png_bytep) * l->alcada));
    memset(l->files_imatge, 0, sizeof(png_bytep) * l->alcada);
    for (uint32_t i = 0; i < l->alcada; i++)
        l->files_imatge[i] = static_cast<png_bytep>(png_malloc(l->png, bytes));
}

// Must run under an armed recovery point: it returns 0 or does not return, since a failure jumps
// to the caller's setjmp.
int LlegeixInfo(LECTOR_PNG *l)
{
    png_uint_32 amplada = 0, alcada = 0;
    int bits = 0, tipus = 0, entrellacat = 0;
    png_init_io(l->png, l->fitxer);
    // ComprovaSignaturaPNG has already consumed the 8 signature bytes. Without this call libpng
    // would look for them again in what follows and reject the file.
    png_set_sig_bytes(l->png, 8);
    png_read_info(l->png, l->info);
    png_get_IHDR(l->png, l->info, &amplada, &alcada, &bits, &tipus, &entrellacat, nullptr, nullptr);
    l->amplada = amplada;
    l->alcada = alcada;
    l->bits = bits;
    l->tipus_color = tipus;
    l->entrellacat = entrellacat;
    return 0;
}

// The png_set calls must all precede png_read_update_info, which fixes the output format. An RGB
// pixel leaves as 4 bytes, a grey one as 2.
void PreparaFiles(LECTOR_PNG *l)
{
    png_set_strip_16(l->png);
    png_set_packing(l->png);
    png_set_expand(l->png);
    png_set_filler(l->png, 0xFF, PNG_FILLER_AFTER);
    // The number of passes it returns is not needed: png_read_image goes through them itself.
    png_set_interlace_handling(l->png);
    png_read_update_info(l->png, l->info);
    if (l->entrellacat != PNG_INTERLACE_NONE)
    {
        // The rows of an interlaced image are complete only after the last pass, so they are
        // decoded together and LlegeixFilaPNG later copies from memory.
        ReservaFilesImatge(l);
        png_read_image(l->png, l->files_imatge);
    }
    l->fila_seguent = 0;
}

// The height stored here is what EscriuFilaPNG and TancaEscripturaPNG count rows against; while it
// is 0 they treat the header as unwritten.
void EscriuCapcalera(ESCRIPTOR_PNG *e, uint32_t amplada, uint32_t alcada)
{
    png_init_io(e->png, e->fitxer);
    e->amplada = amplada;
    e->alcada = alcada;
    e->bits = 8;
    e->tipus_color = PNG_COLOR_TYPE_RGB_ALPHA;
    e->entrellacat = PNG_INTERLACE_NONE;
    png_set_IHDR(e->png, e->info, amplada, alcada, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    // A local is enough because png_set_text copies the strings. The casts are needed since the
    // fields of png_text are not const.
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char *>(SOFTWARE_CLAU);
    text.text = const_cast<char *>(SOFTWARE_TEXT);
    // One less than the array size leaves the terminator out of the chunk: 7 for this text.
    text.text_length = sizeof SOFTWARE_TEXT - 1;
    png_set_text(e->png, e->info, &text, 1);
    png_write_info(e->png, e->info);
    png_set_flush(e->png, FILES_PER_BUIDAT);
}
} // namespace

// Leaves the stream 8 bytes further on, which LlegeixInfo relies on. A null stream is reported
// like a short read.
int ComprovaSignaturaPNG(FILE *fitxer)
{
    png_byte signatura[8];
    if (!fitxer || fread(signatura, 1, sizeof signatura, fitxer) != sizeof signatura)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return 0;
    }
    if (png_sig_cmp(signatura, 0, sizeof signatura) != 0)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, ".png");
        return 0;
    }
    return 1;
}

// The name is borrowed, so it must outlive the handle. The zeroed record lets the clean-up below
// tell what was created from what was not.
LECTOR_PNG *ObreLecturaPNG(FILE *fitxer, const char *nom)
{
    auto *l = static_cast<LECTOR_PNG *>(calloc(1, sizeof(LECTOR_PNG)));
    if (!l)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    if (!ComprovaSignaturaPNG(fitxer))
    {
        free(l);
        return nullptr;
    }
    l->error.nom = nom;
    l->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &l->error, ErrorPNG, AvisPNG);
    if (l->png)
    {
        l->info = png_create_info_struct(l->png);
        if (l->info) l->info_final = png_create_info_struct(l->png);
    }
    if (!l->png || !l->info || !l->info_final)
    {
        // Null is passed for whatever was not created; with no read structure at all the call does
        // nothing.
        png_destroy_read_struct(l->png ? &l->png : nullptr, l->info ? &l->info : nullptr,
                                l->info_final ? &l->info_final : nullptr);
        free(l);
        MostraSenseMemoria();
        return nullptr;
    }
    l->fitxer = fitxer;
    return l;
}

int LlegeixCapcaleraPNG(LECTOR_PNG *lector)
{
    if (!lector || lector->error.fallat) return 1;
    // Armed anew in each operation, because a jump buffer is valid only while the function that
    // called setjmp is still running.
    if (setjmp(png_jmpbuf(lector->png))) return MostraFallada(&lector->error);
    return LlegeixInfo(lector);
}

// Reads the header itself, so it is called instead of LlegeixCapcaleraPNG, not after it: a second
// header read would start where the first one stopped.
int IniciaLecturaPNG(LECTOR_PNG *lector)
{
    if (!lector || lector->error.fallat) return 1;
    if (setjmp(png_jmpbuf(lector->png))) return MostraFallada(&lector->error);
    LlegeixInfo(lector);
    PreparaFiles(lector);
    return 0;
}

int LlegeixFilaPNG(LECTOR_PNG *lector, png_bytep fila)
{
    if (!lector || lector->error.fallat) return 1;
    // Before IniciaLecturaPNG the height is still 0, so a row asked for too early also ends here.
    if (lector->fila_seguent >= lector->alcada)
    {
        // Past the last row: nothing to read.
        MostraErrorLectura(lector->error.nom);
        return 1;
    }
    // The interlaced image is already decoded, so this branch needs no recovery point.
    if (lector->files_imatge)
        memcpy(fila, lector->files_imatge[lector->fila_seguent], png_get_rowbytes(lector->png, lector->info));
    else
    {
        if (setjmp(png_jmpbuf(lector->png))) return MostraFallada(&lector->error);
        png_read_row(lector->png, fila, nullptr);
    }
    lector->fila_seguent++;
    return 0;
}

// png_malloc_warn returns null instead of jumping, hence no setjmp. Call it after
// IniciaLecturaPNG, when the row size is that of the converted rows.
png_bytep ReservaFilaPNG(LECTOR_PNG *lector)
{
    if (!lector || !lector->png) return nullptr;
    auto *fila =
        static_cast<png_bytep>(png_malloc_warn(lector->png, png_get_rowbytes(lector->png, lector->info)));
    if (!fila) MostraSenseMemoria();
    return fila;
}

// Has to come before AlliberaLecturaPNG, since the buffer is returned through the reader's libpng
// structure.
void AlliberaFilaPNG(LECTOR_PNG *lector, png_bytep fila)
{
    if (lector && lector->png) png_free(lector->png, fila);
}

void AlliberaLecturaPNG(LECTOR_PNG *lector)
{
    if (!lector) return;
    if (lector->png)
    {
        // First the rows, because png_free needs the structure destroyed on the next line.
        AlliberaFilesImatge(lector);
        png_destroy_read_struct(&lector->png, &lector->info, &lector->info_final);
    }
    free(lector);
}

void TancaLecturaPNG(LECTOR_PNG *lector)
{
    if (!lector) return;
    // Saved beforehand because AlliberaLecturaPNG frees the record that holds it.
    FILE *fitxer = lector->fitxer;
    AlliberaLecturaPNG(lector);
    if (fitxer) fclose(fitxer);
}

ESCRIPTOR_PNG *ObreEscripturaPNG(FILE *fitxer, const char *nom)
{
    auto *e = static_cast<ESCRIPTOR_PNG *>(calloc(1, sizeof(ESCRIPTOR_PNG)));
    if (!e)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    e->error.nom = nom;
    e->error.escriptura = 1;
    e->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &e->error, ErrorPNG, AvisPNG);
    if (e->png) e->info = png_create_info_struct(e->png);
    if (!e->png || !e->info)
    {
        if (e->png) png_destroy_write_struct(&e->png, nullptr);
        free(e);
        MostraSenseMemoria();
        return nullptr;
    }
    // Stored only on success: after a failed opening the stream still belongs to the caller.
    e->fitxer = fitxer;
    return e;
}

int EscriuCapcaleraPNG(ESCRIPTOR_PNG *escriptor, uint32_t amplada, uint32_t alcada)
{
    if (!escriptor || !escriptor->png || escriptor->error.fallat) return 1;
    if (setjmp(png_jmpbuf(escriptor->png))) return MostraFallada(&escriptor->error);
    EscriuCapcalera(escriptor, amplada, alcada);
    return 0;
}

int EscriuFilaPNG(ESCRIPTOR_PNG *escriptor, png_const_bytep fila)
{
    if (!escriptor || !escriptor->png || escriptor->error.fallat) return 1;
    // Before the header both counters are 0, and 0 >= 0 gives "No header"; with 10 declared rows,
    // the eleventh gives "Too many rows".
    if (escriptor->files_escrites >= escriptor->alcada)
    {
        // Beyond the declared height (or before the header): kept as a failure of the file.
        snprintf(escriptor->error.text, sizeof escriptor->error.text, "%s",
                 escriptor->alcada ? "Too many rows" : "No header");
        // Makes TancaEscripturaPNG return 1 without ending the file or showing a second message.
        escriptor->error.fallat = 1;
        return MostraFallada(&escriptor->error);
    }
    if (setjmp(png_jmpbuf(escriptor->png))) return MostraFallada(&escriptor->error);
    png_write_row(escriptor->png, fila);
    escriptor->files_escrites++;
    return 0;
}

namespace
{
// Kept apart from TancaEscripturaPNG so that the jump returns to a frame with no changed locals: a
// non-volatile local modified after setjmp has no defined value after the jump.
int AcabaPNG(ESCRIPTOR_PNG *e)
{
    if (setjmp(png_jmpbuf(e->png))) return MostraFallada(&e->error);
    png_write_end(e->png, nullptr);
    return 0;
}
} // namespace

int TancaEscripturaPNG(ESCRIPTOR_PNG *escriptor)
{
    if (!escriptor) return 1;
    // Failure is assumed until the end chunk and the flush have both succeeded.
    int resultat = 1;
    if (escriptor->png)
    {
        if (!escriptor->error.fallat)
        {
            // The test for zero catches a header never written, where 0 rows of 0 would otherwise
            // look complete. A file left at 7 rows of 10 is reported as "7/10".
            if (escriptor->files_escrites != escriptor->alcada || escriptor->alcada == 0)
            {
                // An image without all its rows never gets its end.
                snprintf(escriptor->error.text, sizeof escriptor->error.text, "%u/%u",
                         escriptor->files_escrites, escriptor->alcada);
                escriptor->error.fallat = 1;
                MostraFallada(&escriptor->error);
            }
            else if (AcabaPNG(escriptor) == 0)
            {
                // Data may still sit in the stream's buffer, so a full disk can show up only here;
                // ferror adds the errors of earlier writes.
                if (fflush(escriptor->fitxer) != 0 || ferror(escriptor->fitxer))
                    MostraErrorEscriptura(escriptor->error.nom);
                else
                    resultat = 0;
            }
        }
        png_destroy_write_struct(&escriptor->png, &escriptor->info);
    }
    free(escriptor);
    return resultat;
}

// Destroying the structure sets escriptor->png to null, and by that TancaEscripturaPNG knows that
// only the record remains to be freed. Clearing the stream pointer keeps a second call from
// closing it again.
void AbandonaEscripturaPNG(ESCRIPTOR_PNG *escriptor)
{
    if (!escriptor) return;
    if (escriptor->png) png_destroy_write_struct(&escriptor->png, &escriptor->info);
    if (escriptor->fitxer) fclose(escriptor->fitxer);
    escriptor->fitxer = nullptr;
}
