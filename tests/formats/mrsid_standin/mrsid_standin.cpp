// The tests' stand-in for the MrSID decoding library. It opens text descriptions in the format of
// the ECW stand-in (first line "KX-ECW-STANDIN", one key a line):
//     size COLUMNS ROWS | bands N | colorspace C | datatype T | magnification MIN MAX
//     origin X Y (centre of the upper-left cell; default 0 and rows - 1) | increment DX DY
//     formula A B C D M (value = A*band + B*row + C*column + D, taken modulo M when M > 0)
//     metadata NAME TYPE VALUE... (one record a line, in order; texts are single words)
//     fail open|decode CODE, fail record INDEX CODE
// JPEG 2000 files (".jp2" boxes or a bare codestream) are decoded whole by OpenJPEG, without
// georeference and without metadata records.
// A cell of the grid at magnification m is the full-resolution cell (trunc(x / m), trunc(y / m)).
#include "formats/mrsid_api.h"
#include "mrsid_standin.h"

#include <openjpeg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Serves described or JPEG 2000 images through the MrSID library's C interface. Opening builds a
// heap Imatge, either parsed from the text description or filled with decoded rasters, and its
// pointer is the handle that the getters, the decode and the metadata calls cast back. Closing
// deletes it, and with it the texts and values handed out by the metadata call. The decode counter
// and last arguments belong to the whole library, not to an image, and last until the reset.
#define EXPORTA extern "C" __attribute__((visibility("default")))

extern "C" int mrsidstub_companion();

namespace
{
// One metadata record. Numbers are packed as raw bytes in valors and texts are kept in textos; n
// counts the values of either kind and is also what the caller gets as the record's single
// dimension.
struct Registre
{
    std::string nom;
    uint32_t tipus = 0;
    uint32_t n = 0;
    std::vector<unsigned char> valors;
    std::vector<std::string> textos;
    // Point into textos. They survive the growth of the record list, because moving a vector
    // leaves its strings where they are; a copied record would still point at the strings of its
    // source.
    std::vector<const char *> punters;
};

struct Imatge
{
    uint32_t columnes = 0, files = 0, espai = LTIC_COLOR_GRAY, tipus = LTIC_DATATYPE_UINT8;
    uint16_t bandes = 1;
    double min_mag = 1.0 / 64, max_mag = 1;
    double x0 = 0, y0 = 0, dx = 1, dy = -1;
    // Set by an origin line, so that an explicit 0 0 is not taken for a missing origin, whose y
    // depends on the number of rows.
    bool te_origen = false;
    double a = 0, b = 0, c = 0, d = 0, m = 0;
    std::vector<Registre> registres;
    // When this is not empty, decoding reads it and ignores the formula.
    std::vector<std::vector<double>> valors; // per band, rows x columns (JPEG 2000)
    int fallada_decode = 0;
    // -1 matches no record, since the index asked for is unsigned and is widened before the
    // comparison.
    int64_t registre_fallat = -1;
    int codi_registre = 0;
};

int64_t g_decodes = 0;
double g_darrer[5] = {};

// Appends the bytes of x in the machine's own order. memcpy is used because the byte vector gives
// no typed object to assign to; a third uint16_t grows the vector from 4 to 6 bytes.
template <class T> void Empeny(std::vector<unsigned char> &v, T x)
{
    const size_t i = v.size();
    v.resize(i + sizeof x);
    memcpy(v.data() + i, &x, sizeof x);
}

// Reads name, type and then words to the end of the line. The number conversions throw on a word
// that is not a number, so descriptions must be well formed.
void LlegeixRegistre(std::istringstream &l, Registre &r)
{
    l >> r.nom >> r.tipus;
    std::string s;
    while (l >> s)
    {
        r.n++;
        switch (r.tipus)
        {
        case LTIC_METADATA_UINT8: Empeny<uint8_t>(r.valors, static_cast<uint8_t>(std::stoul(s))); break;
        case LTIC_METADATA_SINT8: Empeny<int8_t>(r.valors, static_cast<int8_t>(std::stol(s))); break;
        case LTIC_METADATA_UINT16: Empeny<uint16_t>(r.valors, static_cast<uint16_t>(std::stoul(s))); break;
        case LTIC_METADATA_SINT16: Empeny<int16_t>(r.valors, static_cast<int16_t>(std::stol(s))); break;
        case LTIC_METADATA_UINT32: Empeny<uint32_t>(r.valors, static_cast<uint32_t>(std::stoul(s))); break;
        case LTIC_METADATA_SINT32: Empeny<int32_t>(r.valors, static_cast<int32_t>(std::stol(s))); break;
        case LTIC_METADATA_UINT64: Empeny<uint64_t>(r.valors, std::stoull(s)); break;
        case LTIC_METADATA_SINT64: Empeny<int64_t>(r.valors, std::stoll(s)); break;
        case LTIC_METADATA_FLOAT32: Empeny<float>(r.valors, std::stof(s)); break;
        case LTIC_METADATA_FLOAT64: Empeny<double>(r.valors, std::stod(s)); break;
        case LTIC_METADATA_ASCII: r.textos.push_back(s); break;
        // A word of an unlisted type is not stored, so its count is taken back and n stays 0.
        default: r.n--; break;
        }
    }
    // Done only after the last text is in: growing textos moves the strings, and short ones keep
    // their characters inside the string object.
    for (const std::string &t : r.textos)
        r.punters.push_back(t.c_str());
}

// Fills im from a JPEG 2000 file and returns false when the file cannot be opened, has neither
// signature or fails to decode. The caller owns im in both cases.
bool DescodificaJPEG2000(const char *cami, Imatge &im)
{
    unsigned char cap[12] = {};
    FILE *f = fopen(cami, "rb");
    if (!f) return false;
    const size_t n = fread(cap, 1, sizeof cap, f);
    fclose(f);
    static const unsigned char jp2[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
    OPJ_CODEC_FORMAT format;
    if (n == 12 && memcmp(cap, jp2, 12) == 0)
        format = OPJ_CODEC_JP2;
    else if (n >= 4 && cap[0] == 0xFF && cap[1] == 0x4F && cap[2] == 0xFF && cap[3] == 0x51)
        format = OPJ_CODEC_J2K;
    else
        return false;
    opj_stream_t *flux = opj_stream_create_default_file_stream(cami, OPJ_TRUE);
    if (!flux) return false;
    opj_codec_t *codec = opj_create_decompress(format);
    opj_dparameters_t parametres;
    opj_set_default_decoder_parameters(&parametres);
    // Stays null if the header cannot be read, hence the test before it is destroyed.
    opj_image_t *imatge = nullptr;
    // The steps run in the order OpenJPEG needs and stop at the first failure; the component count
    // comes last because comps[0] is used next.
    bool be = opj_setup_decoder(codec, &parametres) && opj_read_header(flux, codec, &imatge) &&
              opj_decode(codec, flux, imatge) && opj_end_decompress(codec, flux) && imatge->numcomps > 0;
    if (be)
    {
        const opj_image_comp_t &c0 = imatge->comps[0];
        im.columnes = c0.w;
        im.files = c0.h;
        im.bandes = static_cast<uint16_t>(imatge->numcomps);
        im.espai = imatge->numcomps == 3 ? LTIC_COLOR_RGB : imatge->numcomps == 1 ? LTIC_COLOR_GRAY
                                                                                  : LTIC_COLOR_MULTISPECTRAL;
        // The first component's precision and sign set the type for every band: 12 unsigned bits
        // give UINT16, 8 signed bits SINT8.
        im.tipus = c0.prec > 16 ? (c0.sgnd ? LTIC_DATATYPE_SINT32 : LTIC_DATATYPE_UINT32)
                   : c0.prec > 8 ? (c0.sgnd ? LTIC_DATATYPE_SINT16 : LTIC_DATATYPE_UINT16)
                                 : (c0.sgnd ? LTIC_DATATYPE_SINT8 : LTIC_DATATYPE_UINT8);
        for (OPJ_UINT32 k = 0; k < imatge->numcomps && be; k++)
        {
            const opj_image_comp_t &c = imatge->comps[k];
            // All bands are indexed with one width and height, so a file with subsampled
            // components is refused.
            be = c.w == c0.w && c.h == c0.h && c.data;
            // The samples are copied as doubles, as the OpenJPEG image is destroyed below.
            if (be) im.valors.emplace_back(c.data, c.data + static_cast<size_t>(c.w) * c.h);
        }
    }
    if (imatge) opj_image_destroy(imatge);
    opj_destroy_codec(codec);
    opj_stream_destroy(flux);
    return be;
}

// Common to both open calls, so the content and not the function called decides the format.
// Returns 0, 1 for a null argument, 10 for a file of neither format, or the description's own
// "fail open" code; on failure with a valid output pointer the handle is left null.
int Obre(LTIC_IMAGE *imatge, const char *cami)
{
    if (!imatge || !cami) return 1;
    *imatge = nullptr;
    // The call makes this library depend on the companion, so it cannot be used without it.
    mrsidstub_companion();
    std::ifstream f(cami);
    std::string linia;
    // rfind from position 0 tests only the start of the line, so text may follow the marker.
    if (!f || !std::getline(f, linia) || linia.rfind("KX-ECW-STANDIN", 0) != 0)
    {
        Imatge *im = new Imatge;
        if (!DescodificaJPEG2000(cami, *im))
        {
            delete im;
            return 10;
        }
        im->y0 = im->files - 1.0;
        *imatge = im;
        return 0;
    }
    Imatge *im = new Imatge;
    int fallada = 0;
    while (std::getline(f, linia))
    {
        // Lines ending in CR LF would otherwise leave a CR on the last word.
        if (!linia.empty() && linia.back() == '\r') linia.pop_back();
        std::istringstream l(linia);
        std::string clau;
        l >> clau;
        if (clau == "size")
            l >> im->columnes >> im->files;
        else if (clau == "bands")
            l >> im->bandes;
        else if (clau == "colorspace")
            l >> im->espai;
        else if (clau == "datatype")
            l >> im->tipus;
        else if (clau == "magnification")
            l >> im->min_mag >> im->max_mag;
        else if (clau == "origin")
        {
            l >> im->x0 >> im->y0;
            im->te_origen = true;
        }
        else if (clau == "increment")
            l >> im->dx >> im->dy;
        else if (clau == "formula")
            l >> im->a >> im->b >> im->c >> im->d >> im->m;
        else if (clau == "metadata")
        {
            // The record is filled where it will stay in the list, so its text pointers are never
            // copied.
            im->registres.emplace_back();
            LlegeixRegistre(l, im->registres.back());
        }
        else if (clau == "fail")
        {
            std::string que;
            l >> que;
            if (que == "open")
                l >> fallada;
            else if (que == "decode")
                l >> im->fallada_decode;
            else if (que == "record")
                l >> im->registre_fallat >> im->codi_registre;
        }
    }
    // Waits for the whole description, because size may come after other keys. With 100 rows y0 is
    // 99, which with the default step of -1 puts the last row's centre at 0.
    if (!im->te_origen) im->y0 = im->files - 1.0;
    if (fallada)
    {
        delete im;
        return fallada;
    }
    *imatge = im;
    return 0;
}

const Imatge *I(LTIC_IMAGE imatge)
{
    return static_cast<const Imatge *>(imatge);
}

// The cast drops the fraction, and x must fit in T: a description's formula has to keep its values
// in the range of its datatype.
template <class T> void Posa(void *buffer, size_t i, double x)
{
    static_cast<T *>(buffer)[i] = static_cast<T>(x);
}
} // namespace

EXPORTA LTIC_STATUS ltic_openMrSIDImageFile(LTIC_IMAGE *imatge, const char *cami)
{
    return Obre(imatge, cami);
}

EXPORTA LTIC_STATUS ltic_openJP2ImageFile(LTIC_IMAGE *imatge, const char *cami)
{
    return Obre(imatge, cami);
}

EXPORTA LTIC_STATUS ltic_closeImage(LTIC_IMAGE imatge)
{
    if (!imatge) return 1;
    delete static_cast<Imatge *>(imatge);
    return 0;
}

// The getters read the fields straight from the handle, which must come from a successful open and
// not be closed yet.
EXPORTA uint32_t ltic_getWidth(LTIC_IMAGE imatge) { return I(imatge)->columnes; }
EXPORTA uint32_t ltic_getHeight(LTIC_IMAGE imatge) { return I(imatge)->files; }
EXPORTA uint32_t ltic_getColorSpace(LTIC_IMAGE imatge) { return I(imatge)->espai; }
EXPORTA uint16_t ltic_getNumBands(LTIC_IMAGE imatge) { return I(imatge)->bandes; }
EXPORTA uint32_t ltic_getDataType(LTIC_IMAGE imatge) { return I(imatge)->tipus; }
EXPORTA double ltic_getMinMagnification(LTIC_IMAGE imatge) { return I(imatge)->min_mag; }
EXPORTA double ltic_getMaxMagnification(LTIC_IMAGE imatge) { return I(imatge)->max_mag; }
EXPORTA double ltic_getGeoXOrigin(LTIC_IMAGE imatge) { return I(imatge)->x0; }
EXPORTA double ltic_getGeoYOrigin(LTIC_IMAGE imatge) { return I(imatge)->y0; }
EXPORTA double ltic_getGeoXResolution(LTIC_IMAGE imatge) { return I(imatge)->dx; }
EXPORTA double ltic_getGeoYResolution(LTIC_IMAGE imatge) { return I(imatge)->dy; }

#ifndef MRSIDSTUB_SENSE_DECODE
// Fills buffers[k] for each band k with the window's cells, row by row and without padding, in the
// image's datatype. Each buffer must hold the truncated width times the truncated height.
EXPORTA LTIC_STATUS ltic_decode(LTIC_IMAGE imatge, double x, double y, double amplada, double alcada,
                                double magnificacio, void **buffers)
{
    const Imatge *im = I(imatge);
    // Counted and recorded ahead of the checks, so refused requests show up in the control
    // functions too.
    g_decodes++;
    const double args[5] = {x, y, amplada, alcada, magnificacio};
    memcpy(g_darrer, args, sizeof g_darrer);
    if (!im || !buffers) return 1;
    if (im->fallada_decode) return im->fallada_decode;
    if (magnificacio <= 0 || magnificacio < im->min_mag || magnificacio > im->max_mag) return 2;
    // A partial cell at the edge counts as a cell: 5 columns at 0.5 give 3.
    const double w = std::ceil(im->columnes * magnificacio), h = std::ceil(im->files * magnificacio);
    if (x < 0 || y < 0 || amplada < 1 || alcada < 1 || x + amplada > w || y + alcada > h) return 3;
    const uint32_t na = static_cast<uint32_t>(amplada), nh = static_cast<uint32_t>(alcada);
    for (uint16_t k = 0; k < im->bandes; k++)
        for (uint32_t j = 0; j < nh; j++)
            for (uint32_t i = 0; i < na; i++)
            {
                // At 0.5, row 2 of the reduced grid reads full-resolution row 4. The minimum keeps
                // a rounding error in the division from going past the last row.
                const double fila = std::min(std::floor((y + j) / magnificacio), im->files - 1.0);
                const double columna = std::min(std::floor((x + i) / magnificacio), im->columnes - 1.0);
                double v;
                if (!im->valors.empty())
                    v = im->valors[k][static_cast<size_t>(fila) * im->columnes + static_cast<size_t>(columna)];
                else
                {
                    v = im->a * k + im->b * fila + im->c * columna + im->d;
                    // fmod keeps the sign of its first operand: 260 modulo 256 gives 4, but -1
                    // stays -1.
                    if (im->m > 0) v = std::fmod(v, im->m);
                }
                const size_t p = static_cast<size_t>(j) * na + i;
                switch (im->tipus)
                {
                case LTIC_DATATYPE_UINT8: Posa<uint8_t>(buffers[k], p, v); break;
                case LTIC_DATATYPE_SINT8: Posa<int8_t>(buffers[k], p, v); break;
                case LTIC_DATATYPE_UINT16: Posa<uint16_t>(buffers[k], p, v); break;
                case LTIC_DATATYPE_SINT16: Posa<int16_t>(buffers[k], p, v); break;
                case LTIC_DATATYPE_UINT32: Posa<uint32_t>(buffers[k], p, v); break;
                case LTIC_DATATYPE_SINT32: Posa<int32_t>(buffers[k], p, v); break;
                case LTIC_DATATYPE_FLOAT32: Posa<float>(buffers[k], p, v); break;
                case LTIC_DATATYPE_FLOAT64: Posa<double>(buffers[k], p, v); break;
                default: return 4;
                }
            }
    return 0;
}
#endif

EXPORTA uint32_t ltic_getNumMetadataRecords(LTIC_IMAGE imatge)
{
    return static_cast<uint32_t>(I(imatge)->registres.size());
}

// The pointers returned belong to the image and end with its close. A null argument or an index
// past the list gives 1; the record chosen by "fail record" gives its code and leaves the outputs
// untouched.
EXPORTA LTIC_STATUS ltic_getMetadataRecord(LTIC_IMAGE imatge, uint32_t index, const char **nom, uint32_t *tipus,
                                           uint32_t *n_dimensions, const uint32_t **dimensions, const void **valors)
{
    const Imatge *im = I(imatge);
    if (!im || index >= im->registres.size() || !nom || !tipus || !n_dimensions || !dimensions || !valors)
        return 1;
    if (static_cast<int64_t>(index) == im->registre_fallat) return im->codi_registre;
    const Registre &r = im->registres[index];
    *nom = r.nom.c_str();
    *tipus = r.tipus;
    *n_dimensions = 1;
    *dimensions = &r.n;
    *valors = r.tipus == LTIC_METADATA_ASCII ? static_cast<const void *>(r.punters.data())
                                             : static_cast<const void *>(r.valors.data());
    return 0;
}

EXPORTA void mrsidstub_reset()
{
    g_decodes = 0;
    memset(g_darrer, 0, sizeof g_darrer);
}

EXPORTA int64_t mrsidstub_decodes()
{
    return g_decodes;
}

// The caller's array must have room for five doubles; after a reset they are all 0.
EXPORTA void mrsidstub_last_decode(double *arguments)
{
    memcpy(arguments, g_darrer, sizeof g_darrer);
}
