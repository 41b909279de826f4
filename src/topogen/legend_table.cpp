/*
 * Writes the categories of a raster document as a DBF table of values and texts, and finds the
 * lowest and highest value stored in a raster file. For the table, the texts are measured first
 * because their width fixes the record length; the records then follow the header, and their count
 * is filled in at the end. The raster scan starts from the beginning of an open file and decodes
 * it value by value or run by run. The two jobs share no state, and both answer 0 on success.
 */
#include "topogen/legend_table.h"

#include "docrel/raster_doc.h"
#include "general/charsets.h"
#include "general/internal_error.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/numeric_limits.h"
#include "general/strings.h"
#include "messages/general.h"
#include "topogen/batch_files.h"
#include "topogen/direct_records.h"
#include "topogen/generated_tables.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The widest field a one-byte width can hold in a classic table.
const size_t AMPLADA_MAXIMA_CATEGORIA = 254;

char *CopiaOSurt(const std::string &text)
{
    char *c = static_cast<char *>(AssignaMemoriaOSurt(text.size() + 1));
    memcpy(c, text.c_str(), text.size() + 1);
    return c;
}

// The text in the character set of DBF files.
std::string TextDBF(const char *text)
{
    // The terminator is copied too, because the conversion works in place on a C string.
    std::vector<char> t(text ? text : "", (text ? text : "") + (text ? strlen(text) : 0) + 1);
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_DBF].text(t.data());
    return t.data();
}

bool IgualsRelatiu(double a, double b)
{
    // The tolerance is about 3e-6 of the larger magnitude: near 255 it is some 0.0008, while 0
    // matches only an exact 0.
    return std::fabs(a - b) <= 25 * static_cast<double>(FLT_EPSILON) * MaximDouble(std::fabs(a), std::fabs(b));
}
} // namespace

// Returns 0, or 1 when the table cannot be opened or a record cannot be written. The caller
// receives the descriptors and descriptions, and must free them, only on success and when all
// three output pointers are given; otherwise they are freed here.
int EscriuTaulaCategoriesDoc(const DOC_RASTER *doc, const char *taula, DESCRIPTOR_CAMP_DBF **camps_sortida,
                             DESCRIPCIO_CAMP **descripcions_sortida, uint32_t *n_camps, uint8_t amplada_valor)
{
    // 1: the widths and the flag value.
    const bool amb_flag = doc->flag_defined != 0;
    const int32_t n_categories = doc->legend_cats > 0 && doc->categories ? doc->legend_cats : 0;
    // Starting at 1 keeps the text field from having no width when there are no texts.
    size_t amplada = 1;
    for (int32_t i = 0; i < n_categories; i++)
        if (doc->categories[i] && strlen(doc->categories[i]) > amplada) amplada = strlen(doc->categories[i]);
    if (amb_flag && strlen(doc->flag_defn) > amplada) amplada = strlen(doc->flag_defn);
    if (amplada > AMPLADA_MAXIMA_CATEGORIA) amplada = AMPLADA_MAXIMA_CATEGORIA;
    const double flag = amb_flag ? atof(doc->flag_value) : 0.0;
    // 2
    FILE *f = ObreFitxerNouOSurt(taula, nullptr, "b", 0);
    if (!f) return 1;
    // 3: the descriptors and descriptions.
    DESCRIPTOR_CAMP_DBF *camps =
        static_cast<DESCRIPTOR_CAMP_DBF *>(AssignaMemoriaZeroOSurt(2, sizeof(DESCRIPTOR_CAMP_DBF)));
    DESCRIPCIO_CAMP *descripcions = static_cast<DESCRIPCIO_CAMP *>(AssignaMemoriaZeroOSurt(2, sizeof(DESCRIPCIO_CAMP)));
    // The copy brings no terminator; the zeroed allocation supplies it.
    memcpy(camps[0].nom, "VALUE", 5);
    camps[0].tipus = 'N';
    camps[0].amplada = amplada_valor;
    memcpy(camps[1].nom, "CATEGORY", 8);
    camps[1].tipus = 'C';
    camps[1].amplada = static_cast<uint8_t>(amplada);
    descripcions[0] = {CopiaOSurt(DonaTextMissatge(msg_general::T_Valor)), 1, 1};
    descripcions[1] = {CopiaOSurt(!EsCadenaEnBlanc(doc->value_units) ? std::string(doc->value_units)
                                                                     : DonaTextMissatge(msg_general::T_Categoria)),
                       1, static_cast<uint16_t>(1 + amplada_valor)};
    // One byte for the deletion mark, then both fields: widths 3 and 5 give records of 9 bytes.
    const size_t longitud = 1 + static_cast<size_t>(amplada_valor) + amplada;
    // 4
    EscriuCapcaleraDBFFitxer(f, camps, 2);
    // 5: the records, each formatted whole and cut to the record length.
    uint32_t n_registres = 0;
    const auto escriu = [&](const std::string &registre) -> bool
    {
        if (fwrite(registre.data(), 1, longitud, f) != longitud)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, taula);
            return false;
        }
        // Only complete records count, since this total ends up in the header.
        n_registres++;
        return true;
    };
    const auto formata = [&](long valor, const char *text) -> std::string
    {
        const std::string t = TextDBF(text);
        // The first call only measures. With widths 3 and 5, value 7 and text "Bosc" give a blank,
        // "  7" and "Bosc ", 9 bytes; the precision cuts longer texts.
        const int n = snprintf(nullptr, 0, " %*ld%-*.*s", static_cast<int>(amplada_valor), valor,
                               static_cast<int>(amplada), static_cast<int>(amplada), t.c_str());
        std::string r(static_cast<size_t>(n > 0 ? n : 0) + 1, ' ');
        snprintf(r.data(), r.size(), " %*ld%-*.*s", static_cast<int>(amplada_valor), valor, static_cast<int>(amplada),
                 static_cast<int>(amplada), t.c_str());
        r.pop_back();
        // The value's width is a minimum, so 12345 in a width of 3 makes the record 2 bytes too
        // long; cutting it keeps the following records aligned.
        if (r.size() > longitud)
        {
            MostraError(("\n\a" + FormataText("ERROR: La fitxa %lu del fitxer DBF de categories \xe9s massa llarga.",
                                              static_cast<unsigned long>(valor)))
                            .c_str());
            r.resize(longitud);
        }
        return r;
    };
    bool ok = true;
    // Without a flag value the table opens with a wholly blank record.
    if (!amb_flag) ok = escriu(std::string(longitud, ' '));
    for (int32_t i = 0; ok && i < n_categories; i++)
    {
        // The category whose number equals the flag takes the flag's definition instead of its own
        // text.
        const char *nom = amb_flag && IgualsRelatiu(flag, i) ? doc->flag_defn : doc->categories[i];
        ok = escriu(formata(i, nom ? nom : ""));
    }
    // A flag outside the category numbers gets its own record at the end: with 10 categories, 255
    // does and 9 does not.
    if (ok && amb_flag && (flag < 0.0 || flag > n_categories - 1.0))
        ok = escriu(formata(static_cast<long>(flag), doc->flag_defn));
    if (!ok)
    {
        fclose(f);
        AlliberaDescripcionsCamps(descripcions, 2);
        free(camps);
        return 1;
    }
    // 6
    EscriuNRegistresDBFFitxer(f, n_registres);
    TancaFitxerOSurt(f, taula, nullptr, 1);
    // 7
    if (camps_sortida && descripcions_sortida && n_camps)
    {
        *camps_sortida = camps;
        *descripcions_sortida = descripcions;
        *n_camps = 2;
    }
    else
    {
        AlliberaDescripcionsCamps(descripcions, 2);
        free(camps);
    }
    return 0;
}

namespace
{
// One value of `mida` bytes of the type at the current position; false for a short read.
bool LlegeixValor(FILE *f, int32_t tipus, double *valor)
{
    uint8_t b[4];
    const size_t mida = tipus == MINMAX_RASTER_BYTE ? 1 : tipus == MINMAX_RASTER_INTEGER ? 2 : 4;
    if (fread(b, 1, mida, f) != mida) return false;
    switch (tipus)
    {
    case MINMAX_RASTER_BYTE:
        *valor = b[0];
        break;
    // The signed cast matters: bytes FF FF are -1, not 65535.
    case MINMAX_RASTER_INTEGER:
        *valor = static_cast<int16_t>(kxle::TreuU16(b));
        break;
    case MINMAX_RASTER_REAL:
    {
        const uint32_t u = kxle::TreuU32(b);
        float x;
        memcpy(&x, &u, 4);
        *valor = x;
        break;
    }
    default:
        *valor = static_cast<int32_t>(kxle::TreuU32(b));
        break;
    }
    return true;
}

// Notes the values of the first `n` bits of a byte; true once both values have been met.
bool NotaBits(uint8_t byte, int n, bool *zero, bool *u)
{
    // Bits are taken from the lowest up, and the marks accumulate over calls, so 0x00 followed by
    // 0xFF also answers true.
    for (int k = 0; k < n; k++)
        (byte >> k & 1 ? *u : *zero) = true;
    return *zero && *u;
}
} // namespace

// Returns 0, 1 when the file ends too soon, or 2 for a run of length zero; the outputs are set
// only with 0. If every value is nodata, both outputs are nodata. Bit rasters ignore nodata.
int CalculaMinMaxFitxerRaster(FILE *f, int32_t tipus, int32_t columnes, int32_t files, double nodata,
                              double *minim, double *maxim)
{
    if (tipus < 0 || tipus > MINMAX_RASTER_LONG_RLE)
    {
        ErrorIntern(__LINE__, "arcodef");
        AcabaProcesPerError(1);
    }
    rewind(f);
    // Negative dimensions count as zero, and the product is taken in 64 bits so that large rasters
    // do not overflow.
    const uint64_t n = static_cast<uint64_t>(columnes > 0 ? columnes : 0) * static_cast<uint64_t>(files > 0 ? files : 0);
    if (tipus == MINMAX_RASTER_BIT)
    {
        bool zero = false, u = false;
        for (uint64_t i = 0; i < n / 8; i++)
        {
            const int c = fgetc(f);
            if (c == EOF) return 1;
            // A byte other than 0x00 and 0xFF holds both values, so the scan can stop there.
            if ((c != 0x00 && c != 0xFF) || NotaBits(static_cast<uint8_t>(c), 8, &zero, &u))
            {
                *minim = 0.0;
                *maxim = 1.0;
                return 0;
            }
        }
        // With 10 pixels, one whole byte is read above and 2 bits of the next here; the padding
        // bits must not count.
        if (n % 8)
        {
            const int c = fgetc(f);
            if (c == EOF) return 1;
            NotaBits(static_cast<uint8_t>(c), static_cast<int>(n % 8), &zero, &u);
        }
        // One value met: that value; none (no pixel): 1.
        *minim = zero ? 0.0 : 1.0;
        *maxim = u || !zero ? 1.0 : 0.0;
        return 0;
    }
    const bool rle = tipus >= MINMAX_RASTER_BYTE_RLE;
    // This relies on each run-length type being numbered 4 above its plain one.
    const int32_t tipus_valor = rle ? tipus - 4 : tipus;
    bool primer = true;
    double mn = nodata, mx = nodata;
    for (uint64_t i = 0; i < n;)
    {
        uint32_t compte = 1;
        if (rle)
        {
            const int c = fgetc(f);
            if (c == EOF) return 1;
            if (c == 0)
            {
                MostraErrorMissatge(msg_general::Compressio_RLE_no_suportada);
                return 2;
            }
            compte = static_cast<uint32_t>(c);
        }
        double v;
        if (!LlegeixValor(f, tipus_valor, &v)) return 1;
        if (v != nodata)
        {
            // The first valid value replaces both starting values; otherwise a nodata of -9999
            // would remain as the minimum.
            if (primer)
                mn = mx = v, primer = false;
            else if (v < mn)
                mn = v;
            else if (v > mx)
                mx = v;
        }
        // A run advances by its whole length, though its value is read and compared once.
        i += compte;
    }
    *minim = mn;
    *maxim = mx;
    return 0;
}
