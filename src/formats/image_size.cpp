// The table of image adapters by extension.
#include "formats/image_size.h"

#include "formats/ecw_images.h"
#include "formats/image_row_adapters.h"
#include "formats/jpeg_metadata.h"
#include "formats/mrsid_images.h"
#include "formats/png_metadata.h"
#include "formats/gif_access.h"
#include "formats/tiff_metadata.h"
#include "general/paths.h"
#include "img/image_adapters.h"
#include "vector/layer_extents.h"
#include "win32/codepages.h"

namespace
{
// The operations for one file extension. Adaptador picks the record and the public functions below
// call through it, so a new format needs only a new row in the table. `mida` ends with the two
// resolution outputs, `mida_ambit` with the extent.
struct ADAPTADOR_FORMAT
{
    const char *extensio;
    int (*mida)(const char *, uint32_t *, uint32_t *, uint32_t *, double *, double *);
    // The size with the file's own extent, for the kinds that carry one; else null.
    int (*mida_ambit)(const char *, uint32_t *, uint32_t *, uint32_t *, double *);
    int8_t (*tipus)(const char *, uint32_t);
    int (*metadades)(const char *, METADADES_CAPA **);
    bool jpeg2000; // read by the ECW library only when it is the JPEG 2000 reader
};

// Fits the ECW reader to the `mida` signature. The two resolution outputs are ignored, so the
// caller's values stay unchanged, and the null argument means that no extent is requested.
int DonaMidaImatgeECWAdaptador(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes, double *,
                               double *)
{
    return DonaMidaImatgeECW(cami, columnes, files, bandes, nullptr);
}

int8_t DonaTipusDadesImatgeECWAdaptador(const char *cami, uint32_t)
{
    return DonaTipusDadaFitxerECW(cami);
}

int DonaMidaImatgeMrSIDAdaptador(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes, double *,
                                 double *)
{
    // The library counts bands in 16 bits and the interface in 32, hence the local. It is copied
    // out only on success and only when the caller wants it.
    uint16_t n = 0;
    const int r = DonaDimensionsImatgeMrSID(cami, MRSID_PER_EXTENSIO, columnes, files, &n);
    if (r == 0 && bandes) *bandes = n;
    return r;
}

// Same band handling as the adapter above, but the extent is passed through to the reader.
int DonaMidaAmbitImatgeMrSIDAdaptador(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes,
                                      double *envolupant)
{
    uint16_t n = 0;
    const int r = DonaMidaImatgeMrSID(cami, MRSID_PER_EXTENSIO, columnes, files, &n, envolupant);
    if (r == 0 && bandes) *bandes = n;
    return r;
}

// Every band of a MrSID image is read as "byte-MrSID".
int8_t DonaTipusDadesImatgeMrSIDAdaptador(const char *, uint32_t)
{
    return 13;
}

// And those of a JPEG 2000 image read by the same library as "byte-JPEG2000".
int8_t DonaTipusDadesImatgeJPEG2000MrSID(const char *, uint32_t)
{
    return 12;
}

int LlegeixMDImatgeMrSIDAdaptador(const char *cami, METADADES_CAPA **md)
{
    return LlegeixMDImatgeMrSID(cami, MRSID_PER_EXTENSIO, md);
}

// Searched from the top by extension alone; file contents are not looked at here. The last three
// rows are the ones that Adaptador may replace with JPEG2000_MRSID.
const ADAPTADOR_FORMAT ADAPTADORS[] = {
    {"tif", DonaMidaImatgeTIFF, nullptr, DonaTipusDadesImatgeTIFF, LlegeixMDImatgeTIFF, false},
    {"tiff", DonaMidaImatgeTIFF, nullptr, DonaTipusDadesImatgeTIFF, LlegeixMDImatgeTIFF, false},
    {"jpg", DonaMidaImatgeJPEG, nullptr, DonaTipusDadesImatgeJPEG, LlegeixMDImatgeJPEG, false},
    {"jpeg", DonaMidaImatgeJPEG, nullptr, DonaTipusDadesImatgeJPEG, LlegeixMDImatgeJPEG, false},
    {"png", DonaMidaImatgePNG, nullptr, DonaTipusDadesImatgePNG, LlegeixMDImatgePNG, false},
    {"gif", DonaMidaImatgeGIF, nullptr, DonaTipusDadesImatgeGIF, LlegeixMDImatgeGIF, false},
    {"ecw", DonaMidaImatgeECWAdaptador, DonaMidaImatgeECW, DonaTipusDadesImatgeECWAdaptador,
     LlegeixMDImatgeECW, false},
    {"sid", DonaMidaImatgeMrSIDAdaptador, DonaMidaAmbitImatgeMrSIDAdaptador,
     DonaTipusDadesImatgeMrSIDAdaptador, LlegeixMDImatgeMrSIDAdaptador, false},
    {"jp2", DonaMidaImatgeECWAdaptador, DonaMidaImatgeECW, DonaTipusDadesImatgeECWAdaptador,
     LlegeixMDImatgeECW, true},
    {"j2c", DonaMidaImatgeECWAdaptador, DonaMidaImatgeECW, DonaTipusDadesImatgeECWAdaptador,
     LlegeixMDImatgeECW, true},
    {"jpc", DonaMidaImatgeECWAdaptador, DonaMidaImatgeECW, DonaTipusDadesImatgeECWAdaptador,
     LlegeixMDImatgeECW, true},
};

// JPEG 2000 files when the ECW library is not their reader.
const ADAPTADOR_FORMAT JPEG2000_MRSID = {"jp2",
                                         DonaMidaImatgeMrSIDAdaptador,
                                         DonaMidaAmbitImatgeMrSIDAdaptador,
                                         DonaTipusDadesImatgeJPEG2000MrSID,
                                         LlegeixMDImatgeMrSIDAdaptador,
                                         true};

// Gives the record for the path's extension, or null for a null path, a missing extension or one
// not in the table. The records are static constants, so callers must not free them.
const ADAPTADOR_FORMAT *Adaptador(const char *cami)
{
    // The longest extension in the table has four characters, so seven bytes hold it with its
    // terminator.
    char ext[7];
    if (!cami || !DonaExtensio(ext, sizeof ext, cami)) return nullptr;
    // UsaECWPerJPEG2000 is tested on each lookup, so a change takes effect at the next call. With
    // any value but 1, a "j2c" or "jpc" path also gets JPEG2000_MRSID, whose own extension "jp2"
    // plays no part in the match.
    for (const ADAPTADOR_FORMAT &a : ADAPTADORS)
        if (KxIgualsSenseCas1252(ext, a.extensio)) return a.jpeg2000 && UsaECWPerJPEG2000 != 1 ? &JPEG2000_MRSID : &a;
    return nullptr;
}
} // namespace

int DonaMidaImatgeFormat(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes,
                         double *dpi_x, double *dpi_y, double *envolupant)
{
    const ADAPTADOR_FORMAT *a = Adaptador(cami);
    if (!a) return ADAPTADOR_IMATGE_ABSENT;
    // When an extent is wanted and the format can give it, dpi_x and dpi_y are not written. For a
    // "tif" path mida_ambit is null, so the plain size is read and `envolupant` stays as the
    // caller left it; callers should set it beforehand.
    if (envolupant && a->mida_ambit) return a->mida_ambit(cami, columnes, files, bandes, envolupant);
    return a->mida(cami, columnes, files, bandes, dpi_x, dpi_y);
}

// A result of 0 means only that the extension has an adapter; the type code is passed on
// unexamined. `codi` must not be null and is left untouched when no adapter exists.
int DonaTipusDadesImatgeFormat(const char *cami, uint32_t banda, int8_t *codi)
{
    const ADAPTADOR_FORMAT *a = Adaptador(cami);
    if (!a) return ADAPTADOR_IMATGE_ABSENT;
    *codi = a->tipus(cami, banda);
    return 0;
}

int LlegeixMDImatgeFormat(const char *cami, METADADES_CAPA **md)
{
    const ADAPTADOR_FORMAT *a = Adaptador(cami);
    // ADAPTADOR_IMATGE_ABSENT reports an extension without an adapter; otherwise the reader's own
    // result is returned unchanged.
    return a ? a->metadades(cami, md) : ADAPTADOR_IMATGE_ABSENT;
}

// Connects both halves of image access to the raster library: size, type and metadata by
// extension, then the row readers and writers. The table is static so its address remains valid
// after the return.
void RegistraAdaptadorsFormats()
{
    static const ADAPTADORS_IMATGE adaptadors = {DonaMidaImatgeFormat, DonaTipusDadesImatgeFormat,
                                                 LlegeixMDImatgeFormat};
    RegistraAdaptadorsImatge(&adaptadors);
    RegistraAdaptadorsFilesImatge();
}
