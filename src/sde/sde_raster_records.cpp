/*
 * Keeps the records of a raster column, its raster and its bands as owners of the client library's
 * handles, so that a handle belongs to one record at a time and is released once. A release goes
 * from the column to its raster and on to the bands. The layer descriptor reaches these functions
 * through the table that RegistraOperacionsRasterSDE hands over, by way of the small wrappers in
 * the unnamed namespace. Pixel types pass through a single switch that gives the suite's code and
 * the cell size. The state shared by the releases is TaulaFuncionsSDE, the loaded library's
 * function pointers.
 */
#include "sde/sde_raster_records.h"

#include "general/growable_array.h"
#include "general/message_boxes.h"
#include "general/numeric_limits.h"
#include "general/strings.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "rel/layer_descriptor_sde.h"
#include "sde/sde_library.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
bool IgualsDouble(double a, double b)
{
    // The tolerance grows with the larger magnitude, so huge bounds such as 2.9e+301 compare as
    // sensibly as small ones. Two zeros are equal because 0 <= 0 holds, whereas a NaN is equal to
    // nothing, itself included.
    return std::fabs(a - b) <= TOLERANCIA_ESTANDARD_DOUBLE * std::max(std::fabs(a), std::fabs(b));
}

// Compared field by field because struct tm may hold padding or extra platform fields that a
// memcmp would also take in.
bool IgualsTemps(const struct tm &a, const struct tm &b)
{
    return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour && a.tm_mday == b.tm_mday &&
           a.tm_mon == b.tm_mon && a.tm_year == b.tm_year && a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday &&
           a.tm_isdst == b.tm_isdst;
}

bool BandesIguals(const BANDA_RASTER_SDE &a, const BANDA_RASTER_SDE &b)
{
    // Integers, flags and names must match exactly and the doubles within the tolerance. InfoBanda
    // is left out, since a copy made without moving holds no handle and must still compare equal.
    // A field added to the band record has to be added here too, or changes to it go unnoticed.
    return a.IdBanda == b.IdBanda && a.NumeroBanda == b.NumeroBanda && strcmp(a.NomBanda, b.NomBanda) == 0 &&
           a.NivellMaxim == b.NivellMaxim && a.TePaleta == b.TePaleta && a.TeEstadistiques == b.TeEstadistiques &&
           a.TeTransformacions == b.TeTransformacions && a.Columnes == b.Columnes && a.Files == b.Files &&
           a.CodiCompressio == b.CodiCompressio && a.CodiPixel == b.CodiPixel &&
           a.ColumnesTessela == b.ColumnesTessela && a.FilesTessela == b.FilesTessela &&
           IgualsTemps(a.Temps1, b.Temps1) && IgualsTemps(a.Temps2, b.Temps2) && IgualsDouble(a.Minim, b.Minim) &&
           IgualsDouble(a.Maxim, b.Maxim) && IgualsDouble(a.OrigenTesselaX, b.OrigenTesselaX) &&
           IgualsDouble(a.OrigenTesselaY, b.OrigenTesselaY) && IgualsDouble(a.Ambit.minx, b.Ambit.minx) &&
           IgualsDouble(a.Ambit.miny, b.Ambit.miny) && IgualsDouble(a.Ambit.maxx, b.Ambit.maxx) &&
           IgualsDouble(a.Ambit.maxy, b.Ambit.maxy) && IgualsDouble(a.MidaCella, b.MidaCella);
}

void AlliberaBandes(RASTER_SDE *raster)
{
    // The array is tested as well as the count, so a record with a count but no array is passed
    // over.
    for (int32_t i = 0; raster->Bandes && i < raster->NBandes; i++)
        AlliberaBandaRasterSDE(&raster->Bandes[i]);
    free(raster->Bandes);
    // Clearing the pointer and the count lets the same record be released again or filled anew.
    raster->Bandes = nullptr;
    raster->NBandes = 0;
}

// Each handle is released through the library that handed it out; without the library loaded
// there is no handle of it to release.
template <typename F, typename H> void AlliberaHandle(F funcio, H &handle)
{
    // The handle is cleared even when no call was made, which turns a second release of the same
    // record into a no-op.
    if (handle && funcio) funcio(handle);
    handle = nullptr;
}

// The layer descriptor releases, copies and compares its raster column and its layer
// information through these.
void AlliberaInfoCapaRegistrada(SE_LAYERINFO info)
{
    // The handle arrives by value, so only this local copy is cleared; the caller's variable keeps
    // the old value.
    AlliberaHandle(TaulaFuncionsSDE.pSE_layerinfo_free, info);
}

void AlliberaColumnaRegistrada(COLUMNA_RASTER_SDE *columna)
{
    AlliberaColumnaRasterSDE(columna);
    // The record itself comes from calloc in CopiaColumnaRegistrada, so it goes back with free,
    // and only after its contents have been released.
    free(columna);
}

int CopiaColumnaRegistrada(COLUMNA_RASTER_SDE **desti, COLUMNA_RASTER_SDE *font, uint8_t mou)
{
    auto *c = static_cast<COLUMNA_RASTER_SDE *>(calloc(1, sizeof(COLUMNA_RASTER_SDE)));
    if (!c)
    {
        MostraSenseMemoria();
        return 1;
    }
    // The new record is stored in the caller's pointer before the copy is tried. If the copy then
    // fails, the caller holds a valid record without bands, which it still has to release.
    InicialitzaColumnaRasterSDE(c);
    *desti = c;
    return CopiaColumnaRasterSDE(c, font, mou);
}

void AlliberaCoordRefRegistrada(SE_COORDREF coordref)
{
    AlliberaHandle(TaulaFuncionsSDE.pSE_coordref_free, coordref);
}

int32_t NBandesColumna(const COLUMNA_RASTER_SDE *columna)
{
    return columna->Raster.Bandes ? columna->Raster.NBandes : 0;
}

// The index is a position from 0 in the array, not the band's own NumeroBanda. An index outside
// the array returns 1 and leaves the output untouched.
int BandaColumna(const COLUMNA_RASTER_SDE *columna, int32_t i, BANDA_COLUMNA_SDE *banda)
{
    if (i < 0 || i >= NBandesColumna(columna)) return 1;
    const BANDA_RASTER_SDE &b = columna->Raster.Bandes[i];
    banda->NumeroBanda = b.NumeroBanda;
    banda->Columnes = b.Columnes;
    banda->Files = b.Files;
    banda->CodiPixel = b.CodiPixel;
    banda->TeEstadistiques = b.TeEstadistiques ? 1 : 0;
    banda->Minim = b.Minim;
    banda->Maxim = b.Maxim;
    return 0;
}

int32_t IdRasterColumna(const COLUMNA_RASTER_SDE *columna)
{
    return columna->Raster.IdRaster;
}
} // namespace

void RegistraOperacionsRasterSDE()
{
    // The comparison is registered as it is. Release and copy go through wrappers because they
    // also free or allocate the record's own block, which the plain functions leave to their
    // caller.
    RegistraOperacionsCapaSDE({.AlliberaInfoCapa = AlliberaInfoCapaRegistrada,
                               .AlliberaColumnaRaster = AlliberaColumnaRegistrada,
                               .CopiaColumnaRaster = CopiaColumnaRegistrada,
                               .ComparaColumnaRaster = ComparaColumnaRasterSDE,
                               .AlliberaCoordRef = AlliberaCoordRefRegistrada,
                               .NBandesColumna = NBandesColumna,
                               .BandaColumna = BandaColumna,
                               .IdRasterColumna = IdRasterColumna});
}

void InicialitzaColumnaRasterSDE(COLUMNA_RASTER_SDE *columna)
{
    if (!columna) return;
    memset(columna, 0, sizeof *columna);
    // Zero could pass for a real identifier or pyramid level, so the unset state is -1. The zeroed
    // handles and band array make the record fit to be released at once.
    columna->IdColumnaRaster = -1;
    columna->Raster.IdRaster = -1;
    columna->Raster.Nivell = -1;
}

void AlliberaBandaRasterSDE(BANDA_RASTER_SDE *banda)
{
    if (banda) AlliberaHandle(TaulaFuncionsSDE.pSE_rasbandinfo_free, banda->InfoBanda);
}

void AlliberaRasterSDE(RASTER_SDE *raster)
{
    if (!raster) return;
    AlliberaHandle(TaulaFuncionsSDE.pSE_rasterinfo_free, raster->InfoRaster);
    AlliberaBandes(raster);
}

void AlliberaLlistaRastersSDE(LLISTA_RASTERS_SDE *llista)
{
    if (!llista) return;
    // The list has a column handle of its own, apart from those of its rasters. Each raster must
    // be released before the vector goes, as the vector's release knows nothing of the handles
    // inside its elements.
    AlliberaHandle(TaulaFuncionsSDE.pSE_rascolinfo_free, llista->InfoColumna);
    for (int32_t i = 0; llista->Rasters && i < llista->NRasters; i++)
        AlliberaRasterSDE(&llista->Rasters[i]);
    AlliberaVector(llista->Rasters, llista->NRasters, llista->NRastersReservats);
}

void AlliberaColumnaRasterSDE(COLUMNA_RASTER_SDE *columna)
{
    if (!columna) return;
    AlliberaHandle(TaulaFuncionsSDE.pSE_rascolinfo_free, columna->InfoColumna);
    AlliberaRasterSDE(&columna->Raster);
}

// The source is not const because a move clears its handles. A column copied onto itself is
// refused, since the release that comes first would destroy the data to be copied.
int CopiaColumnaRasterSDE(COLUMNA_RASTER_SDE *desti, COLUMNA_RASTER_SDE *font, uint8_t mou)
{
    if (!desti || !font || desti == font) return 1;
    AlliberaColumnaRasterSDE(desti);
    BANDA_RASTER_SDE *bandes = nullptr;
    const int32_t n = font->Raster.Bandes ? font->Raster.NBandes : 0;
    if (n > 0)
    {
        // The bands are allocated before any field is written or any handle moved, so running out
        // of memory leaves the source whole.
        bandes = static_cast<BANDA_RASTER_SDE *>(calloc(static_cast<size_t>(n), sizeof(BANDA_RASTER_SDE)));
        if (!bandes)
        {
            MostraSenseMemoria();
            return 1;
        }
    }
    desti->IdColumnaRaster = font->IdColumnaRaster;
    CopiaCadenaLimitada(desti->DescripcioColumna, font->DescripcioColumna, sizeof desti->DescripcioColumna);
    desti->Raster.IdRaster = font->Raster.IdRaster;
    CopiaCadenaLimitada(desti->Raster.DescripcioRaster, font->Raster.DescripcioRaster,
                        sizeof desti->Raster.DescripcioRaster);
    desti->Raster.Nivell = font->Raster.Nivell;
    if (mou)
    {
        desti->InfoColumna = font->InfoColumna;
        desti->Raster.InfoRaster = font->Raster.InfoRaster;
        font->InfoColumna = nullptr;
        font->Raster.InfoRaster = nullptr;
    }
    for (int32_t i = 0; i < n; i++)
    {
        BANDA_RASTER_SDE &b = bandes[i];
        // The assignment duplicates the handle for a moment, and one of the two sides is then
        // cleared so that it is not released twice. With three bands and `mou`, the source keeps
        // its three records but their handles are null.
        b = font->Raster.Bandes[i];
        b.NomBanda[sizeof b.NomBanda - 1] = 0;
        if (mou)
            font->Raster.Bandes[i].InfoBanda = nullptr;
        else
            b.InfoBanda = nullptr;
    }
    desti->Raster.Bandes = bandes;
    desti->Raster.NBandes = n;
    return 0;
}

int ComparaColumnaRasterSDE(const COLUMNA_RASTER_SDE *a, const COLUMNA_RASTER_SDE *b)
{
    if (!a || !b) return 1;
    const RASTER_SDE &ra = a->Raster, &rb = b->Raster;
    if (a->IdColumnaRaster != b->IdColumnaRaster || strcmp(a->DescripcioColumna, b->DescripcioColumna) != 0 ||
        ra.IdRaster != rb.IdRaster || strcmp(ra.DescripcioRaster, rb.DescripcioRaster) != 0 ||
        ra.Nivell != rb.Nivell || ra.NBandes != rb.NBandes)
        return 1;
    // The counts already match here, so this tells a loaded band array from one that is missing,
    // and the loop below can index both.
    if ((ra.Bandes == nullptr) != (rb.Bandes == nullptr)) return 1;
    for (int32_t i = 0; ra.Bandes && i < ra.NBandes; i++)
        if (!BandesIguals(ra.Bandes[i], rb.Bandes[i])) return 1;
    return 0;
}

int DonaCodiTipusPixelSDE(int32_t tipus_pixel, uint8_t *codi, uint8_t *bytes_cella)
{
    if (!codi) return 1;
    // An int rather than the output's uint8_t, so that -1 can mark a type whose cell size is known
    // but which has no code in the suite.
    int c;       // -1 not supported
    uint8_t bytes;
    switch (tipus_pixel)
    {
    case SE_PIXEL_TYPE_1BIT: c = CODI_TIPUS_RASTER_BIT, bytes = 1; break;
    case SE_PIXEL_TYPE_4BIT: c = -1, bytes = 1; break;
    case SE_PIXEL_TYPE_8BIT_U: c = CODI_TIPUS_RASTER_BYTE, bytes = 1; break;
    case SE_PIXEL_TYPE_8BIT_S: c = -1, bytes = 1; break;
    case SE_PIXEL_TYPE_16BIT_U: c = 5, bytes = 2; break;
    case SE_PIXEL_TYPE_16BIT_S: c = 2, bytes = 2; break;
    case SE_PIXEL_TYPE_32BIT_U: c = -1, bytes = 4; break;
    case SE_PIXEL_TYPE_32BIT_S: c = 3, bytes = 4; break;
    case SE_PIXEL_TYPE_32BIT_REAL: c = 4, bytes = 4; break;
    case SE_PIXEL_TYPE_64BIT_REAL: c = 8, bytes = 8; break;
    default:
        // A type this table does not know has no known cell size: guessing one would read the
        // tiles wrongly.
        MostraErrorMissatge(msg_general::Tipus_raster_no_suportat);
        return 1;
    }
    // Written before the support test on purpose: SE_PIXEL_TYPE_32BIT_U gives 4 bytes and still
    // returns 1 with `codi` unchanged, while SE_PIXEL_TYPE_16BIT_U gives 2 bytes, code 5 and 0.
    if (bytes_cella) *bytes_cella = bytes;
    if (c < 0)
    {
        MostraErrorMissatge(msg_general::Tipus_raster_no_suportat);
        return 1;
    }
    *codi = static_cast<uint8_t>(c);
    return 0;
}

int DonaTipusDadaPixelSDE(const TIPUS_DADA_RASTER **tipus, int32_t tipus_pixel)
{
    uint8_t codi = 0;
    if (!tipus || DonaCodiTipusPixelSDE(tipus_pixel, &codi, nullptr) != 0) return 1;
    // An unsupported pixel type has already shown its message in the mapping above; a code missing
    // from the table ends in 1 with no message from here.
    return DonaTipusDadaDeCodi(tipus, static_cast<int8_t>(codi)) ? 0 : 1;
}
