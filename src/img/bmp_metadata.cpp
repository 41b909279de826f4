// Bitmap headers to a raster metadata record.
#include "img/bmp_metadata.h"

#include "general/file_system.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "img/dib_layout.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "rel/band_summary.h"
#include "rel/metadata_record.h"
#include "rel/spatial_reference_sections.h"
#include "rel/world_files.h"
#include "win32/dib_bitmaps.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
// One form for both kinds of header; later code needs to know which was read only where it tests
// os2. The sizes are 64-bit so that a height of -2147483648 can be negated without overflow: it
// becomes 2147483648, which ImportaMetaDadesBMP refuses.
struct CAPCALERA_BMP
{
    bool os2;
    int64_t columnes;
    int64_t files;
    uint16_t bits;
    uint32_t compressio;
    int32_t x_per_metre;
    int32_t y_per_metre;
};

// 0 read; 1 after its message.
int LlegeixCapcaleres(const char *cami, CAPCALERA_BMP *c)
{
    FILE *f = ObreFitxer(cami, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return 1;
    }
    uint8_t fitxer[MIDA_CAPCALERA_FITXER];
    // Zeroed because a header shorter than 40 bytes fills only its own part.
    uint8_t info[MIDA_CAPCALERA_INFO] = {};
    uint32_t mida = 0;
    bool llegit = fread(fitxer, 1, sizeof fitxer, f) == sizeof fitxer;
    // A file too short for the file header is not tested for its signature: it leaves llegit false
    // and is reported below as a read error, ahead of the message for other kinds of file.
    bool es_bmp = llegit && fitxer[0] == 'B' && fitxer[1] == 'M';
    if (es_bmp)
    {
        llegit = fread(info, 1, 4, f) == 4;
        if (llegit)
        {
            // Only the header's own bytes, as the DIB readers take them: after a shorter header
            // come its colour table's.
            mida = kxle::TreuU32(info);
            // A 12-byte header leaves 8 more bytes to read and a 20-byte one 16; a header of 124
            // bytes is read only up to its 40th, since no later field is used here. The smallest
            // count is 12, so cal - 4 cannot wrap round.
            const uint32_t cal = mida == MIDA_CAPCALERA_CORE || (mida >= 16 && mida < MIDA_CAPCALERA_INFO)
                                     ? mida
                                     : MIDA_CAPCALERA_INFO;
            llegit = fread(info + 4, 1, cal - 4, f) == cal - 4;
        }
    }
    fclose(f);
    if (!llegit)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
        return 1;
    }
    if (!es_bmp)
    {
        MostraErrorMissatge(msg_general::No_es_imatge_BMP);
        return 1;
    }
    c->os2 = kxle::TreuU32(info) == MIDA_CAPCALERA_CORE;
    if (c->os2)
    {
        c->columnes = kxle::TreuU16(info + 4);
        c->files = kxle::TreuU16(info + 6);
        c->bits = kxle::TreuU16(info + 10);
        c->compressio = BI_RGB;
        c->x_per_metre = c->y_per_metre = 0;
    }
    else
    {
        c->columnes = static_cast<int32_t>(kxle::TreuU32(info + 4));
        // The cast to 32 signed bits must come before the widening: a stored 0xFFFFFF9C is then
        // -100, a top-down image of 100 rows, and not 4294967196.
        c->files = static_cast<int32_t>(kxle::TreuU32(info + 8));
        c->bits = kxle::TreuU16(info + 14);
        c->compressio = KxCompressioDIB(info);
        // A field the header does not hold whole is none.
        c->x_per_metre = mida >= 28 ? static_cast<int32_t>(kxle::TreuU32(info + 24)) : 0;
        c->y_per_metre = mida >= 32 ? static_cast<int32_t>(kxle::TreuU32(info + 28)) : 0;
    }
    // Rows stored top-down have a negative height; the size is the same.
    if (c->files < 0) c->files = -c->files;
    return 0;
}

// The type code and bands of the table of kinds; 0, or 1 after its message.
int DonaTipus(const CAPCALERA_BMP &c, const char *cami, int8_t *codi, uint32_t *n_bandes)
{
    *n_bandes = 1;
    if (c.compressio == BI_RGB)
    {
        // Tested ahead of the switch, whose case for 24 bits would accept it.
        if (c.os2 && c.bits == 24)
        {
            MostraErrorMissatge(msg_general::BMP_OS2_24_bits_no_suportat);
            return 1;
        }
        switch (c.bits)
        {
        case 1: *codi = 0; return 0;
        case 4: *codi = 20; return 0;
        case 8: *codi = 1; return 0;
        case 24:
            *codi = 1;
            *n_bandes = 3;
            return 0;
        default: break;
        }
        MostraErrorMissatge(msg_general::Tipus_raster_no_suportat);
        return 1;
    }
    if (c.compressio == BI_RLE8)
    {
        *codi = c.bits == 8 ? -1 : -20;
        return 0;
    }
    if (c.compressio == BI_RLE4)
    {
        *codi = -20;
        return 0;
    }
    (void)cami;
    MostraInformacioMissatge(msg_general::BMP_biCompression_desconegut_ld, static_cast<long>(c.compressio));
    return 1;
}

// Dots per inch of pixels per metre, rounded half away from zero.
double DPI(int32_t per_metre)
{
    // 2835 pixels per metre give 72.009, so 72; an absent resolution stays 0.
    return std::round(per_metre * 0.0254);
}
} // namespace

int ImportaMetaDadesBMP(const char *cami, METADADES_CAPA **md)
{
    if (!cami || !md) return 1;
    CAPCALERA_BMP c{};
    if (LlegeixCapcaleres(cami, &c) != 0) return 1;
    int8_t codi = 0;
    uint32_t n_bandes = 1;
    if (DonaTipus(c, cami, &codi, &n_bandes) != 0) return 1;
    // Sizes that no raster can have.
    if (c.columnes <= 0 || c.files == 0 || c.columnes > INT32_MAX || c.files > INT32_MAX)
    {
        MostraErrorMissatge(msg_general::Tipus_raster_no_suportat);
        return 1;
    }
    // The tests above keep both values between 1 and INT32_MAX, so neither cast loses anything.
    const int32_t columnes = static_cast<int32_t>(c.columnes);
    const int32_t files = static_cast<int32_t>(c.files);
    METADADES_CAPA *nou = CreaMDImatge(1, nullptr, nullptr, n_bandes, cami, columnes, files, n_bandes == 1 ? 1 : 0,
                                       codi, nullptr);
    if (!nou)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    BANDA_RASTER *b = &static_cast<CONJUNT_BANDES *>(nou->TaulaBD.taula)->bandes[0];
    // A core header has no resolution fields: the zeros kept for it are not written, and the band
    // stays as CreaMDImatge left it.
    if (!c.os2)
    {
        b->ResolucioEscanneig_DPI = DPI(c.x_per_metre);
        b->ResolucioEscanneig_Y_DPI = DPI(c.y_per_metre);
    }
    ENVOLUPANT &e = b->ambit.EXTENT;
    uint8_t geografic = 0;
    // The extent and cell sides go straight into the band. A world file that cannot be read is no
    // failure: the default reference system is skipped and the record is still returned.
    if (LlegeixFitxerMon(b->NomFitxer, columnes, files, &e.MinX, &e.MaxX, &e.MinY, &e.MaxY, &b->CellX, &b->CellY,
                         &geografic))
        AssignaSistRefPerDefecteMD(nou, geografic != 0);
    // Comes after the changes to the band, so that it works from their final values.
    ActualitzaMDDesDeBandes(nou);
    *md = nou;
    return 0;
}

int LlegeixMDImatgeBMP(const char *cami, METADADES_CAPA **md)
{
    return ImportaMetaDadesBMP(cami, md);
}
