// JPEG facts, records, whole images and deletion, over the banded JPEG reader.
#include "formats/jpeg_metadata.h"

#include "formats/jpeg_banded.h"
#include "formats/world_file_bands.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "rel/band_summary.h"
#include "rel/metadata_record.h"
#include "rel/spatial_reference_sections.h"
#include "rel/world_files.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const int8_t CODI_BYTE_JPEG = 11;
const char MODUL[] = "jpeg_kx";

// A reader of the file's header, the file already closed; null after the message.
LECTOR_JPEG_FRANGES *ObreCapcalera(const char *cami, bool avis_cami_llarg)
{
    FILE *f = ObreFitxer(cami, "rb");
    if (!f)
    {
        char text[1024];
        CopiaCadenaLimitada(text, FormataMissatge(msg_general::No_puc_obrir_s, cami).c_str(), sizeof text);
        if (avis_cami_llarg) AfegeixAvisCamiLlarg(cami, text, sizeof text);
        MostraError(text);
        return nullptr;
    }
    LECTOR_JPEG_FRANGES *l = ObreLecturaJPEGFranges(f, cami);
    fclose(f);
    // The stream is closed whether or not a reader was made, so a reader that is returned must not
    // keep a pointer to it. It serves for header fields only: no row can be read through it.
    if (l) l->fitxer = nullptr;
    return l;
}
} // namespace

// Counts bands as the callers deliver them, not components as the stream stores them: CMYK and
// YCCK have four components but give 3. Any colour space not listed gives 0, which
// LlegeixMDImatgeJPEG refuses and DonaMidaImatgeJPEG passes on without failing.
int DonaComponentsEspaiColorJPEG(const jpeg_decompress_struct *info)
{
    switch (info->jpeg_color_space)
    {
    case JCS_GRAYSCALE:
        return 1;
    case JCS_RGB:
    case JCS_YCbCr:
    case JCS_CMYK:
    case JCS_YCCK:
        return 3;
    default:
        return 0;
    }
}

int DonaNombreBandesJPEG(const jpeg_decompress_struct *info)
{
    return DonaComponentsEspaiColorJPEG(info);
}

int DonaResolucioJPEG(const jpeg_decompress_struct *info, double *dpi_x, double *dpi_y)
{
    double x = 0.0, y = 0.0;
    int r = 0;
    if (info->density_unit == 1)
    {
        x = info->X_density;
        y = info->Y_density;
    }
    else if (info->density_unit == 2)
    {
        // Unit 2 is dots per centimetre: 100 becomes 254 dots per inch.
        x = info->X_density * 2.54;
        y = info->Y_density * 2.54;
    }
    else
        r = 1;
    if (dpi_x) *dpi_x = x;
    if (dpi_y) *dpi_y = y;
    return r;
}

// The outputs are written only once the header has been read, so a failure leaves them as the
// caller set them. A missing density is not a failure.
int DonaMidaImatgeJPEG(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes, double *dpi_x,
                       double *dpi_y)
{
    if (!cami) return 1;
    LECTOR_JPEG_FRANGES *l = ObreCapcalera(cami, true);
    if (!l) return 1;
    if (bandes) *bandes = static_cast<uint32_t>(DonaNombreBandesJPEG(&l->info));
    if (columnes) *columnes = l->info.image_width;
    if (files) *files = static_cast<uint32_t>(l->total_files);
    DonaResolucioJPEG(&l->info, dpi_x, dpi_y);
    TancaLecturaJPEGFranges(l);
    return 0;
}

int8_t DonaTipusDadesImatgeJPEG(const char *, uint32_t)
{
    return CODI_BYTE_JPEG;
}

int DonaBitsPixelJPEG(const char *cami)
{
    uint32_t bandes = 0;
    // A file that cannot be read and an unknown colour space both give 0; only the first has shown
    // a message.
    if (DonaMidaImatgeJPEG(cami, nullptr, nullptr, &bandes, nullptr, nullptr) != 0) return 0;
    switch (bandes)
    {
    case 0:
        return 0;
    case 1:
        return 8;
    case 3:
        return 24;
    default:
        return 255;
    }
}

// *md is assigned at the very end, so on failure the caller's pointer is untouched. The reader has
// to be closed on each way out.
int LlegeixMDImatgeJPEG(const char *cami, METADADES_CAPA **md)
{
    if (!cami || !md) return 1;
    LECTOR_JPEG_FRANGES *l = ObreCapcalera(cami, false);
    if (!l) return 1;
    const int n = DonaNombreBandesJPEG(&l->info);
    if (n == 0)
    {
        TancaLecturaJPEGFranges(l);
        MostraError(TEXT_ESPAI_COLOR_DESCONEGUT);
        return 1;
    }
    METADADES_CAPA *nou =
        CreaMDImatge(1, nullptr, nullptr, static_cast<uint32_t>(n), cami,
                     static_cast<int32_t>(l->info.image_width), l->total_files, 0, CODI_BYTE_JPEG, nullptr);
    if (!nou)
    {
        TancaLecturaJPEGFranges(l);
        MostraSenseMemoria();
        return 1;
    }
    nou->DescripcioGeneral.AspectesTecnics.QualitatJPEG = 0;
    auto *c = static_cast<CONJUNT_BANDES *>(nou->TaulaBD.taula);
    BANDA_RASTER *b0 = c->bandes;
    // The density goes to the first band only, also in a record of three. It is taken before the
    // reader is closed, since info belongs to the reader.
    DonaResolucioJPEG(&l->info, &b0->ResolucioEscanneig_DPI, &b0->ResolucioEscanneig_Y_DPI);
    TancaLecturaJPEGFranges(l);
    GeoreferenciaBandesFitxerMon(nou, true);
    *md = nou;
    return 0;
}

uint8_t *LlegeixImatgeJPEG(FILE *fitxer, const char *nom, LECTOR_JPEG_FRANGES *lector)
{
    // With a reader given, the stream and the name are not used.
    LECTOR_JPEG_FRANGES *l = lector ? lector : ObreLecturaJPEGFranges(fitxer, nom);
    if (!l) return nullptr;
    const int bandes = DonaComponentsJPEGFranges(l);
    uint8_t *bloc = nullptr;
    if (bandes == 0)
        ErrorIntern(614, MODUL);
    else
    {
        // The factors are widened before multiplying, so the product is not limited to 32-bit int.
        // 1000 columns by 600 rows make a plane of 600000 bytes, and three bands a block of
        // 1800000.
        const size_t pla = static_cast<size_t>(l->amplada) * static_cast<size_t>(l->total_files);
        bloc = static_cast<uint8_t *>(malloc(pla * static_cast<size_t>(bandes)));
        if (!bloc)
            MostraSenseMemoria();
        else
        {
            // Three bands of 600000 bytes start at 0, 600000 and 1200000. With one band the three
            // pointers are equal and advance together, so none leaves the block.
            uint8_t *plans[3] = {bloc, bloc + (bandes == 3 ? pla : 0), bloc + (bandes == 3 ? 2 * pla : 0)};
            for (int32_t r = 0; r < l->total_files; r++)
            {
                if (LlegeixFilaJPEGFranges(l, plans, r) != 0)
                {
                    // A partly read image is not returned: the block is freed, and the null
                    // pointer reaches the caller after the reader has been dealt with below.
                    free(bloc);
                    bloc = nullptr;
                    break;
                }
                // Taken by reference, so that the pointers in the array move to the next row and
                // not copies of them.
                for (uint8_t *&p : plans)
                    p += l->amplada;
            }
        }
    }
    if (!lector) TancaLecturaJPEGFranges(l);
    return bloc;
}

int EsborraJPEGIREL(const char *cami)
{
    if (!cami) return 0;
    if (ComprovaAccesFitxer(cami, 0) == 0) EsborraFitxer(cami);
    // "foto.jpg" gives "fotoJ.rel". Its deletion is tried even when the JPEG was absent, and the
    // result of neither deletion is reported.
    const std::string rel = std::string(DonaCamiSenseExtensio(cami)) + "J.rel";
    EsborraFitxer(rel.c_str());
    return 0;
}

int AssignaIdICanalBanda(BANDA_RASTER *banda, int32_t canal, const char *text)
{
    if (!banda || !text) return 1;
    // Both copies are made before the band is touched: a failure leaves it as it was, and the text
    // may be the band's own current name or id.
    char *nom = strdup(text);
    char *id = nom ? strdup(text) : nullptr;
    if (!id)
    {
        free(nom);
        MostraSenseMemoria();
        return 1;
    }
    free(banda->NomCamp);
    banda->NomCamp = nom;
    free(banda->index);
    banda->index = id;
    banda->canal = static_cast<uint32_t>(canal);
    return 0;
}
