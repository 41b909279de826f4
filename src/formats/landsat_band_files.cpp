// The band files of a Landsat product as an MTL names them, looked for in a folder: the file
// itself, its surface-reflectance variant, and the four quality products of the quality band.
#include "formats/landsat_metadata.h"
#include "formats/landsat_tables.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Keys are compared whole, so the order here has no effect; a key that is not in the list adds no
// file.
const char *const ClausFitxer[] = {
    "BAND1_FILE_NAME",         "BAND2_FILE_NAME",        "BAND3_FILE_NAME",  "BAND4_FILE_NAME",
    "BAND5_FILE_NAME",         "BAND6_FILE_NAME",        "BAND7_FILE_NAME",  "BAND61_FILE_NAME",
    "BAND62_FILE_NAME",        "BAND8_FILE_NAME",        "FILE_NAME_BAND_9", "FILE_NAME_BAND_10",
    "FILE_NAME_BAND_11",       "FILE_NAME_BAND_QUALITY", "FILE_NAME_BAND_1", "FILE_NAME_BAND_2",
    "FILE_NAME_BAND_3",        "FILE_NAME_BAND_4",       "FILE_NAME_BAND_5", "FILE_NAME_BAND_6_VCID_1",
    "FILE_NAME_BAND_6_VCID_2", "FILE_NAME_BAND_6",       "FILE_NAME_BAND_7", "FILE_NAME_BAND_8"};
// Each name both replaces "BQA" in the quality band's file name and becomes the label of the entry
// found.
const char *const ProductesQualitat[] = {"pixel_qa", "radsat_qa", "sr_atmos_opacity", "sr_cloud_qa"};

bool Duplica(char **desti, const std::string &text)
{
    *desti = strdup(text.c_str());
    return *desti != nullptr;
}

// The path with its last `de` replaced by `a`; false when it has none or the result does not fit
// a path.
bool Substitueix(const std::string &cami, const char *de, const char *a, std::string &resultat)
{
    // The last occurrence is the one replaced, so that earlier letters of the path are kept:
    // "LB_B4.tif" with "B" and "sr_band" gives "LB_sr_band4.tif".
    size_t p = cami.rfind(de);
    if (p == std::string::npos) return false;
    resultat = cami.substr(0, p) + a + cami.substr(p + strlen(de));
    // Strictly less, to leave room for the terminating null.
    return resultat.size() < MIDA_CAMI;
}

bool Existeix(const std::string &cami)
{
    return ComprovaAccesFitxer(cami.c_str(), 0) == 0;
}

// Fills an array that it does not own and counts straight into the caller's variables: n is the
// slots taken, n_trobats those whose file was found. The array must have
// MAX_FITXERS_BANDES_LANDSAT slots.
struct LLISTA_LANDSAT
{
    FITXER_BANDA_LANDSAT *fitxers;
    uint32_t *n_trobats, *n;
    std::string carpeta;

    FITXER_BANDA_LANDSAT *Nova(const char *nom)
    {
        if (*n >= MAX_FITXERS_BANDES_LANDSAT)
        {
            MostraErrorMissatge(msg_general::Fitxer_s_no_afegit_multibanda, nom);
            return nullptr;
        }
        // The slot is counted before it is filled. Its pointers are zeroed at once, so an entry
        // left half filled when memory runs out can still be released.
        FITXER_BANDA_LANDSAT *f = &fitxers[(*n)++];
        memset(f, 0, sizeof *f);
        f->tipus = FITXER_LANDSAT_NO_EXISTEIX;
        return f;
    }

    // One file-name key. False when memory ran out.
    bool Afegeix(const char *clau, char *valor)
    {
        TreuBlancsExtrems(valor);
        TreuCometesDobles(valor);
        // Only the file-name part: a value never reaches outside the folder.
        char nom[MIDA_CAMI];
        CopiaNomFitxerDeCami(nom, sizeof nom, valor);
        // The extension is cut before the checks below, because the cut can itself leave a name to
        // refuse: "..." becomes ".." and ".TIF" becomes empty. A usable "X_B4.TIF" ends as
        // "X_B4.tif".
        if (char *punt = strrchr(nom, '.')) *punt = '\0';
        // The 4 is the length of ".tif", and the equality keeps a byte for the terminator. A
        // refused name returns true, since false is kept for lack of memory and would discard the
        // whole list.
        if (strlen(nom) + 4 >= sizeof nom || nom[0] == '\0' || strcmp(nom, ".") == 0 ||
            strcmp(nom, "..") == 0)
        {
            MostraErrorMissatge(msg_general::Fitxer_s_no_afegit_multibanda, valor);
            return true;
        }
        strcat(nom, ".tif");
        // A bare file name joined to the folder; a path that does not fit is refused.
        std::string unit = carpeta;
        if (!unit.empty() && unit.back() != '\\' && unit.back() != '/') unit += '\\';
        unit += nom;
        if (unit.size() >= MIDA_CAMI)
        {
            MostraErrorMissatge(msg_general::Fitxer_s_no_afegit_multibanda, nom);
            return true;
        }
        const char *cami = unit.c_str();
        FITXER_BANDA_LANDSAT *f = Nova(nom);
        // A full list has already shown its message; the scan goes on without this file.
        if (!f) return true;
        if (!Duplica(&f->cami, cami)) return false;
        std::string variant;
        // The variant is looked for only when the named file is missing. cami keeps the path as
        // named and cami_trobat gets the variant's; when the named file exists, cami_trobat stays
        // null. With neither, the entry remains, without a label and not counted as found.
        if (Existeix(cami))
        {
            f->tipus = FITXER_LANDSAT_EXISTEIX;
            if (!Duplica(&f->etiqueta, "B")) return false;
            (*n_trobats)++;
        }
        else if (Substitueix(cami, "B", "sr_band", variant) && Existeix(variant))
        {
            f->tipus = FITXER_LANDSAT_SR;
            if (!Duplica(&f->etiqueta, "sr_band") || !Duplica(&f->cami_trobat, variant)) return false;
            (*n_trobats)++;
        }
        if (strcmp(clau, "FILE_NAME_BAND_QUALITY") != 0) return true;
        // The quality key can take five slots: its own and one per product, each kept even when
        // the product is absent. For "X_BQA.tif" the first product is looked for as
        // "X_pixel_qa.tif".
        for (const char *producte : ProductesQualitat)
        {
            FITXER_BANDA_LANDSAT *q = Nova(nom);
            if (!q) continue;
            if (!Duplica(&q->cami, cami)) return false;
            if (Substitueix(cami, "BQA", producte, variant) && Existeix(variant))
            {
                q->tipus = FITXER_LANDSAT_QUALITAT;
                if (!Duplica(&q->etiqueta, producte) || !Duplica(&q->cami_trobat, variant)) return false;
                (*n_trobats)++;
            }
        }
        return true;
    }
};
} // namespace

// n must be the count that came with the array, as it tells which slots to release. A null array
// is accepted.
void AlliberaFitxersBandesLandsat(FITXER_BANDA_LANDSAT *fitxers, uint32_t n)
{
    if (!fitxers) return;
    for (uint32_t i = 0; i < n && i < MAX_FITXERS_BANDES_LANDSAT; i++)
    {
        free(fitxers[i].etiqueta);
        free(fitxers[i].cami);
        free(fitxers[i].cami_trobat);
    }
    free(fitxers);
}

// The caller owns the array returned and releases it with AlliberaFitxersBandesLandsat. It may
// hold no entries and still not be null; a null return leaves both counts at 0. *sensor is written
// only when the sensor is recognised, so the caller should give it a value beforehand.
FITXER_BANDA_LANDSAT *DonaFitxersBandesLandsat(const char *referencia, const char *mtl, uint32_t *n_trobats,
                                               uint32_t *n, uint32_t *sensor)
{
    uint32_t trobats_propis = 0, n_propi = 0;
    // Local counters stand in for null ones, so the code below can count without checking.
    if (!n_trobats) n_trobats = &trobats_propis;
    if (!n) n = &n_propi;
    *n_trobats = *n = 0;
    if (!referencia || !mtl) return nullptr;
    std::string text;
    if (LlegeixTextLandsat(mtl, text) != 0) return nullptr;
    auto *fitxers =
        static_cast<FITXER_BANDA_LANDSAT *>(calloc(MAX_FITXERS_BANDES_LANDSAT, sizeof(FITXER_BANDA_LANDSAT)));
    if (!fitxers)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    // Files are looked for in the folder of referencia, which need not be that of the MTL.
    LLISTA_LANDSAT llista{fitxers, n_trobats, n, DonaDirectoriDeCami(referencia)};
    char linia[MAX_LINIA_LANDSAT + 1];
    const char *cursor = text.c_str();
    char *clau, *valor;
    bool exterior = false, producte = false;
    while (SeguentParellGrupL1Landsat(cursor, linia, &exterior, &clau, &valor))
    {
        // Until the PRODUCT_METADATA group opens, pairs only move the state along: a file key or
        // SENSOR_ID in another group is ignored. The line that opens the group is itself consumed
        // here.
        if (!producte)
        {
            if (strcmp(clau, "END_GROUP") == 0 && strcmp(valor, "L1_METADATA_FILE") == 0) exterior = false;
            producte = strcmp(clau, "GROUP") == 0 && strcmp(valor, "PRODUCT_METADATA") == 0;
            continue;
        }
        if (strcmp(clau, "END_GROUP") == 0)
        {
            if (strcmp(valor, "PRODUCT_METADATA") == 0) producte = false;
            continue;
        }
        if (strcmp(clau, "SENSOR_ID") == 0)
        {
            TreuCometesDobles(valor);
            uint32_t fila;
            if (SensorLandsat(valor, nullptr, &fila) && sensor) *sensor = fila;
            continue;
        }
        for (const char *c : ClausFitxer)
            if (strcmp(clau, c) == 0)
            {
                if (!llista.Afegeix(clau, valor))
                {
                    MostraSenseMemoria();
                    // The release needs the count, so it comes before the counters are cleared;
                    // the count includes the entry that could not be completed.
                    AlliberaFitxersBandesLandsat(fitxers, *n);
                    *n_trobats = *n = 0;
                    return nullptr;
                }
                break;
            }
    }
    return fitxers;
}
