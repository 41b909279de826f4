/*
 * Opens ECW and JPEG 2000 style rasters through a library reached by the function pointers in
 * FuncionsECW, and turns what it reports into size, envelope, reference system, data type and
 * layer metadata. ObreFitxerECW is the centre: it checks the path, opens a view and fills an
 * IMATGE_ECW, which TancaFitxerECW must later release. The query functions load the library with
 * CarregaDLLsECW, open the image, copy out what they need and close it again. ObreFitxerECW does
 * not load the library itself, so a direct caller has to do that first.
 */
#include "formats/ecw_images.h"

#include "formats/ecw_library.h"
#include "formats/ecw_intern.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/library_state.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/cell_geometry.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"
#include "rel/band_summary.h"
#include "rel/metadata_record.h"
#include "win32/paths.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
bool IgualsSenseCas(const char *a, const char *b)
{
    return a && b && strcasecmp(a, b) == 0;
}

// A row's name matches the library's: a row without name matches "RAW".
bool CoincideixNom(const char *fila, const char *nom)
{
    // The row's null stands for the text "RAW", not for a null from the library: a null nom
    // matches no row at all.
    if (!fila) return IgualsSenseCas(nom, "RAW");
    return IgualsSenseCas(fila, nom);
}

bool EsBuitORaw(const char *nom)
{
    return !nom || IgualsSenseCas(nom, "RAW");
}

// "EPSG:code", cartographic when the suite's tables know it, else local.
void IdentificadorEPSG(uint32_t codi, uint8_t *definicio, char identificador[MIDA_ID_SIST_REF_ECW])
{
    // Code 25831 becomes "EPSG:25831". The definition is 0 only when the lookup returns 1;
    // otherwise it is 1 and the text is still kept.
    snprintf(identificador, MIDA_ID_SIST_REF_ECW, "EPSG:%u", codi);
    *definicio = DonaIdGeodesOficial(identificador, MIDA_ID_SIST_REF_ECW, nullptr, 1) == 1 ? 0 : 1;
}

// A six-digit file title whose third and fourth digits name a UTM zone: that zone's system.
const char *SistemaPerTitol(const char *cami)
{
    if (!cami) return nullptr;
    const std::string titol = TitolFitxerECW(cami);
    if (titol.size() != 6) return nullptr;
    for (char c : titol)
        if (c < '0' || c > '9') return nullptr;
    // In "253145" the substring is "31", which gives UTM-31N-ETRS89. Zones other than 29, 30 and
    // 31 return null, and the caller goes on to its default.
    const std::string zona = titol.substr(2, 2);
    if (zona == "29") return "UTM-29N-WGS84";
    if (zona == "30") return "UTM-30N-WGS84";
    if (zona == "31") return "UTM-31N-ETRS89";
    return nullptr;
}
} // namespace

std::string TitolFitxerECW(const char *cami)
{
    char nom[MIDA_CAMI], titol[MIDA_CAMI];
    CopiaNomFitxerDeCami(nom, sizeof nom, cami);
    CopiaCamiSenseExtensio(titol, sizeof titol, nom);
    return titol;
}

std::string TextErrorECW(ECW_ERROR codi)
{
    // The text function is optional and may also return null; in both cases the message keeps the
    // number and an empty text.
    const char *text = FuncionsECW.pNCSGetErrorText ? FuncionsECW.pNCSGetErrorText(codi) : nullptr;
    char cap[64];
    snprintf(cap, sizeof cap, "Error %d = %s\n", static_cast<int>(codi), text ? text : "");
    return cap;
}

// Returns false when the path can't be converted, and natiu must not be used then. Server
// addresses pass through unchanged because they aren't file paths.
bool CamiPerLaBiblioteca(const char *cami, std::string &natiu)
{
    if (EsAdrecaECWP(cami))
    {
        natiu = cami;
        return true;
    }
    // The library reads the file by the layer's own path of it (any name, not only ANSI ones).
    return KxRutaAPosix(cami, natiu);
}

// Returns 0 on success and 1 on failure, with the reason in *error. The view is cleared first, so
// it is null if the path conversion fails; -1 is set here and doesn't come from the library.
int ObreVistaECW(const char *cami, ECW_VIEW **vista, ECW_ERROR *error)
{
    *vista = nullptr;
    std::string natiu;
    if (!CamiPerLaBiblioteca(cami, natiu))
    {
        *error = -1;
        return 1;
    }
    *error = FuncionsECW.pNCScbmOpenFileView(natiu.c_str(), vista, nullptr);
    return *error != 0;
}

// True means the type is refused and the user has already been told, so callers only clean up.
// Types not listed, such as 16-bit integers and IEEE4, are accepted.
bool RefusaTipusCellaECW(int32_t tipus, const char *cami)
{
    const char *sufix = nullptr;
    switch (tipus)
    {
    case ECW_CELLA_UINT32: sufix = " (eType==NCSCT_UINT32)"; break;
    case ECW_CELLA_UINT64: sufix = " (eType==NCSCT_UINT64)"; break;
    case ECW_CELLA_INT8: sufix = " (eType==NCSCT_INT8)"; break;
    case ECW_CELLA_INT64: sufix = " (eType==NCSCT_INT64)"; break;
    case ECW_CELLA_IEEE8: sufix = " (eType==NCSCT_IEEE8)"; break;
    default: return false;
    }
    MostraErrorFormat("%s %s%s", DonaTextMissatge(msg_general::Tipus_raster_no_suportat).c_str(), cami, sufix);
    return true;
}

bool ComprovaCamiECW(const char *cami)
{
    // For a server address only the length is checked, since there is no local file to test. The
    // comma expression shows the message and then yields false.
    if (EsAdrecaECWP(cami)) return strlen(cami) < MIDA_CAMI || (MostraCamiNoLlegibleECW(cami), false);
    // The limit leaves room for the terminator: a path of exactly MIDA_CAMI characters is already
    // refused.
    if (strlen(cami) >= MIDA_CAMI)
    {
        MostraCamiNoLlegibleECW(cami);
        return false;
    }
    // This has to come before the access check, which could otherwise fail for a file on a network
    // resource not yet connected.
    ConnectaRecursXarxa(cami);
    if (ComprovaAccesFitxer(cami, 4) != 0)
    {
        MostraCamiNoLlegibleECW(cami);
        return false;
    }
    return true;
}

void MostraCamiNoLlegibleECW(const char *cami)
{
    // Starts empty so that the message ends cleanly when no long-path notice is added.
    char avis[512] = "";
    AfegeixAvisCamiLlarg(cami, avis, sizeof avis);
    MostraErrorFormat("%s%s", FormataMissatge(msg_general::No_puc_obrir_s, cami).c_str(), avis);
}

int EsAdrecaECWP(const char *cami)
{
    return cami && strncasecmp(cami, "ecwp://", 7) == 0 ? 1 : 0;
}

const char *DonaUnitatsECW(int32_t unitats)
{
    switch (unitats)
    {
    case ECW_UNITATS_METRES: return "m";
    // This is the degree sign as a single Latin-1 byte, not UTF-8.
    case ECW_UNITATS_GRAUS: return "\xB0";
    case ECW_UNITATS_PEUS: return "ft";
    default: return "?";
    }
}

// Tries sources in order: the library's EPSG code, the row tables, the file title, then the
// configured default. The first that answers wins. *definicio ends as 1 for a local system and 0
// for a known one, and ObreFitxerECW fills in units only for 1.
void DonaSistRefECW(const char *projeccio, const char *datum, const char *cami, uint8_t *definicio,
                    char identificador[MIDA_ID_SIST_REF_ECW])
{
    *definicio = 1;
    identificador[0] = '\0';
    uint32_t codi = 0;
    if (FuncionsECW.pNCSGetEPSGCode && FuncionsECW.pNCSGetEPSGCode(projeccio, datum, &codi) == 0)
    {
        IdentificadorEPSG(codi, definicio, identificador);
        return;
    }
    // With no usable projection or datum the system stays local with an empty identifier, and the
    // default below is not applied.
    if (EsBuitORaw(projeccio) && EsBuitORaw(datum)) return;
    // The outer list ends at a null table pointer and each table at a row whose code is 0, so both
    // terminators must be kept when rows are added.
    for (size_t t = 0; TaulesEPSGProjeccioDatum[t]; t++)
        for (const FILA_EPSG_ECW *f = TaulesEPSGProjeccioDatum[t]; f->codi; f++)
            if ((f->projeccio || f->datum) && CoincideixNom(f->projeccio, projeccio) &&
                CoincideixNom(f->datum, datum))
            {
                IdentificadorEPSG(f->codi, definicio, identificador);
                return;
            }
    *definicio = 0;
    const char *per_titol =
        IgualsSenseCas(projeccio, "LOCAL") && IgualsSenseCas(datum, "WGS84") ? SistemaPerTitol(cami) : nullptr;
    if (per_titol)
    {
        CopiaCadenaLimitada(identificador, per_titol, MIDA_ID_SIST_REF_ECW);
        return;
    }
    const char *defecte = "UTM-31N-ETRS89";
    if (FITXER_PARAMETRES && *FITXER_PARAMETRES)
        LlegeixCadenaINI("Metrica", "RefSystem", defecte, identificador, MIDA_ID_SIST_REF_ECW, FITXER_PARAMETRES);
    // Covers both a missing parameter file, where the identifier is still empty from the start,
    // and a blank value read from it.
    if (EsCadenaEnBlanc(identificador)) CopiaCadenaLimitada(identificador, defecte, MIDA_ID_SIST_REF_ECW);
}

// Returns null on failure; once the path and library are present, a message has been shown. On
// success the caller owns the image.
IMATGE_ECW *ObreFitxerECW(const char *cami)
{
    if (!cami || !FuncionsECW.hEcw) return nullptr;
    if (!ComprovaCamiECW(cami)) return nullptr;
    // GPTR zero-fills the block, so the view is null and the strings are empty until set. That
    // lets TancaFitxerECW be called from any failure below.
    IMATGE_ECW *im = static_cast<IMATGE_ECW *>(GlobalLock(GlobalAlloc(GPTR, sizeof(IMATGE_ECW))));
    if (!im)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    ECW_ERROR e;
    if (ObreVistaECW(cami, &im->vista, &e))
    {
        MostraErrorFormat("%s%s NCScbmOpenFileView(szUrlPath=\"%s\", ppNCSFileView=%p, pRefreshCallback=NULL)",
                          TextErrorECW(e).c_str(), DonaTextMissatge(msg_general::Error_lectura_fitxer_comprimit).c_str(),
                          cami, static_cast<void *>(im->vista));
        // Closed only after the message, which still reads im->vista.
        TancaFitxerECW(im);
        return nullptr;
    }
    INFO_FITXER_ECW *info = nullptr;
    e = FuncionsECW.pNCScbmGetViewFileInfoEx(im->vista, &info);
    if (e != 0 || !info)
    {
        TancaFitxerECW(im);
        MostraErrorFormat("%s%s %s %s", TextErrorECW(e).c_str(),
                          DonaTextMissatge(msg_general::Error_lectura_fitxer_comprimit).c_str(), cami,
                          "(NCScbmGetViewFileInfoEx)");
        return nullptr;
    }
    CopiaCadenaLimitada(im->cami, cami, sizeof im->cami);
    im->columnes = info->columnes;
    im->files = info->files;
    im->bandes = info->bandes;
    im->tipus_cella = info->tipus_cella;
    if (RefusaTipusCellaECW(im->tipus_cella, cami))
    {
        TancaFitxerECW(im);
        return nullptr;
    }
    DonaSistRefECW(info->projeccio, info->datum, cami, &im->HorizontalSystemDefinition,
                   im->HorizontalSystemIdentifier);
    if (im->HorizontalSystemDefinition == 1)
        CopiaCadenaLimitada(im->unitats, DonaUnitatsECW(info->unitats), sizeof im->unitats);
    const double dx = info->increment_x, dy = info->increment_y;
    // The origin is the centre of the first cell, so half a cell is taken off to reach the edge.
    // With origin 100, increment 10 and 5 columns, MinX is 95 and MaxX is 145.
    im->MinX = info->origen_x - dx * 0.5;
    im->MaxX = static_cast<double>(im->columnes) * dx + im->MinX;
    if (dy >= 0)
    {
        im->MinY = info->origen_y - dy * 0.5;
        im->MaxY = static_cast<double>(im->files) * dy + im->MinY;
    }
    else
    {
        // With a negative increment the first row is the top one. Origin 200, increment -10 and 5
        // rows give MaxY 205 and MinY 155.
        im->MaxY = info->origen_y - dy * 0.5;
        im->MinY = static_cast<double>(im->files) * dy + im->MaxY;
    }
    im->CellX = dx;
    // Stored negative whichever way the rows run; the sign of dy only decides which edge the
    // origin belongs to.
    im->CellY = -std::fabs(dy);
    return im;
}

void TancaFitxerECW(IMATGE_ECW *imatge)
{
    if (!imatge) return;
    // The view is closed before the block that holds its pointer is freed.
    if (imatge->vista && FuncionsECW.pNCScbmCloseFileViewEx) FuncionsECW.pNCScbmCloseFileViewEx(imatge->vista, 1);
    AlliberaGlobal(imatge);
}

// Returns 0 on success. Any output pointer may be null, and on failure none is written. The
// envelope order is MinX, MaxX, MinY, MaxY.
int DonaMidaImatgeECW(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes,
                      double envolupant[4])
{
    if (!cami || CarregaDLLsECW() != 0) return 1;
    IMATGE_ECW *im = ObreFitxerECW(cami);
    if (!im) return 1;
    if (columnes) *columnes = im->columnes;
    if (files) *files = im->files;
    if (bandes) *bandes = im->bandes;
    if (envolupant)
    {
        envolupant[0] = im->MinX;
        envolupant[1] = im->MaxX;
        envolupant[2] = im->MinY;
        envolupant[3] = im->MaxY;
    }
    TancaFitxerECW(im);
    return 0;
}

// Replaces the image's envelope and cell size with those of the metadata's first band; the other
// bands are not consulted. Without bands the image is left as it was.
void CopiaEnvolupantMDAImatgeECW(IMATGE_ECW *imatge, const METADADES_CAPA *md)
{
    if (!imatge || !md) return;
    const auto *c = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    if (!c || c->n_bandes == 0) return;
    const BANDA_RASTER &b = c->bandes[0];
    imatge->MinX = b.ambit.EXTENT.MinX;
    imatge->MaxX = b.ambit.EXTENT.MaxX;
    imatge->MinY = b.ambit.EXTENT.MinY;
    imatge->MaxY = b.ambit.EXTENT.MaxY;
    imatge->CellX = b.CellX;
    // The sign is flipped because the image keeps CellY negative, as ObreFitxerECW does, for a
    // positive band value.
    imatge->CellY = -b.CellY;
}

// The code is a base for the cell type plus a column for the format: INT16 gives 22 for jp2, 23
// for sid and 24 for ecw.
int8_t DonaTipusDadaECW(int32_t tipus_cella, const char *extensio)
{
    // Columns: JPEG 2000, MrSID, ECW (and any other extension).
    int columna = 2;
    if (IgualsSenseCas(extensio, "jp2") || IgualsSenseCas(extensio, "jpc") || IgualsSenseCas(extensio, "j2c"))
        columna = 0;
    else if (IgualsSenseCas(extensio, "sid"))
        columna = 1;
    int base;
    switch (tipus_cella)
    {
    case ECW_CELLA_INT16: base = 22; break;
    case ECW_CELLA_UINT16: base = 52; break;
    case ECW_CELLA_INT32: base = 32; break;
    case ECW_CELLA_IEEE4: base = 42; break;
    case ECW_CELLA_IEEE8: base = 82; break;
    default: base = 12; break;
    }
    return static_cast<int8_t>(base + columna);
}

int8_t DonaTipusDadaFitxerECW(const char *cami)
{
    // Failure returns 14, which is also the code for the default cell type with an ECW extension
    // (12 + 2).
    if (!cami || CarregaDLLsECW() != 0) return 14;
    IMATGE_ECW *im = ObreFitxerECW(cami);
    if (!im) return 14;
    char ext[6];
    int8_t codi = DonaTipusDadaECW(im->tipus_cella, DonaExtensio(ext, sizeof ext, cami));
    TancaFitxerECW(im);
    return codi;
}

// Returns 0 on success. *md is assigned only once the metadata has been created, so on failure the
// caller's pointer is unchanged.
int LlegeixMDImatgeECW(const char *cami, METADADES_CAPA **md)
{
    if (!cami || !md || CarregaDLLsECW() != 0) return 1;
    IMATGE_ECW *im = ObreFitxerECW(cami);
    if (!im) return 1;
    char ext[6];
    const int8_t codi = DonaTipusDadaECW(im->tipus_cella, DonaExtensio(ext, sizeof ext, cami));
    METADADES_CAPA *nou =
        CreaMDImatge(im->HorizontalSystemDefinition, im->HorizontalSystemIdentifier, im->unitats, im->bandes, cami,
                     static_cast<int32_t>(im->columnes), static_cast<int32_t>(im->files), 0, codi, nullptr);
    if (!nou)
    {
        TancaFitxerECW(im);
        return 1;
    }
    *md = nou;
    auto *c = static_cast<CONJUNT_BANDES *>(nou->TaulaBD.taula);
    BANDA_RASTER &b0 = c->bandes[0];
    b0.ambit.EXTENT = {im->MinX, im->MaxX, im->MinY, im->MaxY};
    const double env[4] = {im->MinX, im->MaxX, im->MinY, im->MaxY};
    // The cell size is worked out from the envelope and the band's columns and rows instead of
    // being copied from the image, whose CellY is negative.
    CalculaCostatCella(&b0.CellX, &b0.CellY, env, b0.columns, b0.rows, im->unitats, nullptr, nullptr);
    // The bands share one grid, so the first band's extent and cell size are copied to the rest.
    // This must precede ActualitzaMDDesDeBandes, which works from the bands.
    for (uint32_t i = 1; i < c->n_bandes; i++)
    {
        c->bandes[i].ambit.EXTENT = b0.ambit.EXTENT;
        c->bandes[i].CellX = b0.CellX;
        c->bandes[i].CellY = b0.CellY;
    }
    ActualitzaMDDesDeBandes(nou);
    CopiaCadenaLimitada(nou->Identificacio.DatasetTitle[0], TitolFitxerECW(cami).c_str(), sizeof nou->Identificacio.DatasetTitle[0]);
    TancaFitxerECW(im);
    return 0;
}
