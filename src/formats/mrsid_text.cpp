// The listing of a MrSID or JPEG 2000 image's metadata records, as plain text or HTML.
#include "formats/mrsid_images.h"
#include "formats/mrsid_library.h"

#include "general/message_boxes.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Indexed directly by the record's type code, so the order has to follow the LTIC_METADATA codes.
// An entry holds at most 29 characters and its terminating zero, and a new type needs the bound of
// 12 changed both here and in the lookup.
const char NomsTipusMetadadaMrSID[12][30] = {
    "Invalid type",          "unsigned integer 1 byte",  "signed integer 1 byte",   "unsigned integer 2 bytes",
    "signed integer 2 bytes", "unsigned integer 4 bytes", "signed integer 4 bytes",  "unsigned integer 8 bytes",
    "signed integer 8 bytes", "decimal 4 bytes",          "decimal 8 bytes",         "ascii"};

// Bytes of the first allocation and the least that later growth adds, so that many short appends
// do not each cause a reallocation.
const size_t MIDA_TEXT_INICIAL = 16384;

// A heap text that grows as the listing's rules say; every append is checked as well, so that
// nothing is ever written past its end.
struct Text
{
    // There is no destructor: whoever holds the struct must free the block or hand it on.
    char *text = nullptr;
    // Capacity, and characters written without counting the terminating zero. Once something is
    // allocated, `longitud` stays below `mida`.
    size_t mida = 0, longitud = 0;

    // The byte taken by the terminating zero counts as free, which is why Reserva asks for n + 1.
    size_t Lliure() const { return mida - longitud; }

    // Adds `mes` bytes to the capacity; it does not set a total. When realloc fails the old block
    // remains valid and still belongs to `text`, so the caller has to free it all the same.
    bool Creix(size_t mes)
    {
        char *nou = static_cast<char *>(realloc(text, mida + mes));
        if (!nou)
        {
            MostraSenseMemoria();
            return false;
        }
        text = nou;
        mida += mes;
        return true;
    }

    // Room for `n` more bytes and the terminating zero.
    bool Reserva(size_t n) { return n + 1 <= Lliure() || Creix(std::max(n + 1 - Lliure(), MIDA_TEXT_INICIAL)); }

    // Formats twice: a first pass with no buffer only measures, then the text is written once
    // there is room. The format is argument 2 for the attribute because the hidden `this` is
    // argument 1.
    __attribute__((format(printf, 2, 3))) bool Afegeix(const char *format, ...)
    {
        va_list a;
        va_start(a, format);
        va_list b;
        // The measuring pass uses up `a`, so the writing pass needs its own copy.
        va_copy(b, a);
        const int n = vsnprintf(nullptr, 0, format, a);
        va_end(a);
        bool be = n >= 0 && Reserva(static_cast<size_t>(n));
        // The zero written here is not added to `longitud`, so the next append starts on top of it
        // and the pieces join into one string.
        if (be) vsnprintf(text + longitud, Lliure(), format, b);
        va_end(b);
        if (be) longitud += static_cast<size_t>(n);
        return be;
    }
};

// Writes element `i` of an array whose element type is given by `tipus`. False means that memory
// or formatting failed; an unknown type adds nothing and counts as success.
bool AfegeixValor(Text &t, uint32_t tipus, const void *valors, uint64_t i)
{
    switch (tipus)
    {
    case LTIC_METADATA_UINT8: return t.Afegeix("%u", static_cast<const uint8_t *>(valors)[i]);
    case LTIC_METADATA_SINT8: return t.Afegeix("%i", static_cast<const int8_t *>(valors)[i]);
    case LTIC_METADATA_UINT16: return t.Afegeix("%u", static_cast<const uint16_t *>(valors)[i]);
    case LTIC_METADATA_SINT16: return t.Afegeix("%d", static_cast<const int16_t *>(valors)[i]);
    case LTIC_METADATA_UINT32: return t.Afegeix("%u", static_cast<const uint32_t *>(valors)[i]);
    case LTIC_METADATA_SINT32: return t.Afegeix("%d", static_cast<const int32_t *>(valors)[i]);
    case LTIC_METADATA_UINT64: return t.Afegeix("%" PRIu64, static_cast<const uint64_t *>(valors)[i]);
    case LTIC_METADATA_SINT64: return t.Afegeix("%" PRId64, static_cast<const int64_t *>(valors)[i]);
    case LTIC_METADATA_FLOAT32: return t.Afegeix("%f", static_cast<double>(static_cast<const float *>(valors)[i]));
    case LTIC_METADATA_FLOAT64: return t.Afegeix("%f", static_cast<const double *>(valors)[i]);
    case LTIC_METADATA_ASCII:
    {
        // For text, the array holds pointers to strings and not the characters themselves.
        const char *s = static_cast<const char *const *>(valors)[i];
        if (!s) s = "";
        const size_t n = strlen(s);
        // Keeps ten bytes beyond the string for the separators and line end that follow. A string
        // of 20000 characters grows the block by 20010 when fewer are free; one of 5 grows it by
        // 16384.
        if (t.Lliure() < n + 10 && !t.Creix(std::max(n + 10, MIDA_TEXT_INICIAL))) return false;
        return t.Afegeix("%s", s);
    }
    default: return true;
    }
}
} // namespace

// Returns a heap string that the caller releases with free, or null if the image does not open or
// memory runs out. Bit 0 of `opcions` selects HTML.
char *DonaMetadadesTextMrSID(const char *cami, uint32_t opcions)
{
    const bool html = opcions & 1;
    IMATGE_MRSID *im = ObreImatgeMrSID(cami, MRSID_PER_EXTENSIO);
    if (!im) return nullptr;
    Text t;
    bool be = t.Creix(MIDA_TEXT_INICIAL);
    if (be) t.text[0] = '\0';
    // After a failed first allocation the count is 0, so control falls through to the common
    // closing of the image.
    const uint32_t n_registres = be ? DonaNombreMetadadesMrSID(im) : 0;
    for (uint32_t r = 0; r < n_registres && be; r++)
    {
        const char *nom = nullptr;
        uint32_t tipus = 0, n_dim = 0;
        const uint32_t *dim = nullptr;
        const void *valors = nullptr;
        // A record that cannot be read is left out without ending the listing.
        if (LlegeixMetadadaMrSID(im, r, &nom, &tipus, &n_dim, &dim, &valors) != 0) continue;
        // The growth follows the sum of the dimension sizes; the values read are their product,
        // the number the record holds.
        uint64_t suma = 0, n = n_dim && dim ? 1 : 0;
        // Dimensions 2 and 3 give a sum of 5 and a product of 6: six values are printed, and the
        // block grows if fewer than 5120 bytes are free. Without dimensions both stay 0.
        for (uint32_t k = 0; k < n_dim && dim; k++)
        {
            suma += dim[k];
            n *= dim[k];
        }
        if (t.Lliure() < suma * 1024) be = t.Creix(std::max<uint64_t>(suma * 1024, MIDA_TEXT_INICIAL));
        const char *nom_tipus = tipus < 12 ? NomsTipusMetadadaMrSID[tipus] : "";
        if (be)
            be = html ? t.Afegeix("<b>%s</b> <font color=%s>(%s)</font>", nom ? nom : "", "#000088", nom_tipus)
                      : t.Afegeix("%s (%s)", nom ? nom : "", nom_tipus);
        if (!be) break;
        if (tipus == LTIC_METADATA_INVALID || tipus > LTIC_METADATA_ASCII || !valors)
        {
            // No values to show: the line still ends, so the next record starts on its own.
            be = t.Afegeix("%s", html ? "<br>" : "\n");
            continue;
        }
        // Braces appear only around several values, as in "= {1,2,3}". With no values the line
        // ends right after the equals sign.
        be = t.Afegeix("%s", html ? "<b> = </b>" : " = ") && (n <= 1 || t.Afegeix("{"));
        for (uint64_t i = 0; i < n && be; i++)
            be = (i == 0 || t.Afegeix(",")) && AfegeixValor(t, tipus, valors, i);
        if (be) be = (n <= 1 || t.Afegeix("}")) && t.Afegeix("%s", html ? "<br>" : "\n");
    }
    if (be)
    {
        const double minim = FuncionsMrSID.ltic_getMinMagnification(im->handle);
        const double maxim = FuncionsMrSID.ltic_getMaxMagnification(im->handle);
        be = html ? t.Afegeix("<b>%s</b> <font color=%s>(%s)</font><b> = </b>%f<br>"
                              "<b>%s</b> <font color=%s>(%s)</font><b> = </b>%f<br>",
                              "MinMagnification", "#000088", "decimal 8 bytes", minim, "MaxMagnification",
                              "#000088", "decimal 8 bytes", maxim)
                  : t.Afegeix("%s (%s) = %f\n%s (%s) = %f\n", "MinMagnification", "decimal 8 bytes", minim,
                              "MaxMagnification", "decimal 8 bytes", maxim);
    }
    // Closed before the result is examined, so success and failure both release the image.
    TancaImatgeMrSID(im);
    if (!be)
    {
        free(t.text);
        return nullptr;
    }
    return t.text;
}
