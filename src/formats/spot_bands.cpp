// SPOT DIMAP import: the spectral bands of the scene. Image_Display gives the display order and
// the special values (NODATA into every band); Image_Interpretation renames and describes each
// band from its SPOT band code and the instrument's band table, with the calibration gain and
// bias as the coefficients from digital numbers to radiances.
#include "docrel/band_description.h"
#include "formats/spot_dimap.h"
#include "formats/spot_dimap_intern.h"
#include "general/charsets.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "rel/band_summary.h"
#include "rel/metadata_record.h"
#include "rel/metadata_setters.h"
#include "win32/codepages.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Rows: PAN, XS1, XS2, XS3, SWIR; then four unused rows.
const BANDES_INSTRUMENT BandesHRG = {5,
                                     {{0.49, 0.71, 5, 5},
                                      {0.50, 0.59, 10, 10},
                                      {0.61, 0.68, 10, 10},
                                      {0.78, 0.89, 10, 10},
                                      {1.58, 1.75, 20, 20}}};
// The columns of a row are minimum and maximum wavelength in micrometres, then cell size in X and
// in Y, as LlegeixInfoBandaSpot reads them.
const BANDES_INSTRUMENT BandesHRVIR = {5,
                                       {{0.61, 0.68, 10, 10},
                                        {0.50, 0.59, 20, 20},
                                        {0.61, 0.68, 20, 20},
                                        {0.78, 0.89, 20, 20},
                                        {1.58, 1.75, 20, 20}}};
// The closing row of zeros keeps the SWIR position present; its maximum of 0 is what
// LlegeixInfoBandaSpot tests to skip it.
const BANDES_INSTRUMENT BandesHRV = {
    4,
    {{0.50, 0.73, 10, 10}, {0.50, 0.59, 20, 20}, {0.61, 0.68, 20, 20}, {0.78, 0.89, 20, 20}, {0, 0, 0, 0}}};
// Null until an instrument is chosen, and again at the start of each import. While it is null,
// bands keep their names and cell sizes and get no wavelengths.
const BANDES_INSTRUMENT *BandesInstrumentSpot = nullptr;

namespace
{
// Stored in a coefficient whose text gave no usable number.
const double NO_VALOR = 2.9e+301;
// Single-byte Windows-1252 text, not UTF-8: 0xB5 is the micro sign and, in the next constant, 0xB2
// the superscript two.
const char *const UNITATS_LONGITUD_ONA = "\xB5m";
const char *const UNITATS_RADIANCIA = "W/(m\xB2*sr*\xB5m)";

// Equality of reals: 25 epsilons relative, or that far from zero.
bool IgualsSpot(double a, double b)
{
    // A relative tolerance cannot work against zero, because the difference then equals the larger
    // value itself. An absolute one is used instead.
    if (a == 0 || b == 0) return std::fabs(a - b) <= 25 * DBL_EPSILON;
    // Near 255 this accepts differences up to about 1.4e-12.
    return std::fabs(a - b) <= 25 * DBL_EPSILON * std::fmax(std::fabs(a), std::fabs(b));
}

// One SPOT band code with the field name, colour message and number that the band receives. The
// colour is a message identifier, turned into text when the descriptor is composed.
struct CODI_BANDA_SPOT
{
    const char *codi;
    const char *nom;
    uint16_t color;
    int numero;
};
// The order must match the rows of the BANDES_INSTRUMENT tables, because the position of an entry
// here is used as the row there: XS2 is entry 2 and so takes row 2, 0.61 to 0.68 in the three
// tables. PAN and XS1 share the number 1.
const CODI_BANDA_SPOT CodisBandaSpot[] = {{"PAN", "PAN", msg_general::Pancromatica, 1},
                                          {"XS1", "1-G", msg_general::Verd, 1},
                                          {"XS2", "2-R", msg_general::Vermell, 2},
                                          {"XS3", "3-IRp", msg_general::Infraroig_proper, 3},
                                          {"SWIR", "4-IRm", msg_general::Infraroig_mitja, 4}};

// Takes one of two paths. A NODATA text makes the index the no-data value of the bands; another
// text joins the index in a comment line, for instance "Special_Value: SATURATED=255". With the
// text missing the line holds just the index.
void LlegeixSpecialValueSpot(xmlDocPtr doc, METADADES_CAPA *md, xmlNodePtr valor, int *r)
{
    std::string linia = "Special_Value: ";
    // Length of the bare prefix: a line no longer than this has received nothing and is not
    // written.
    const size_t buida = linia.size();
    bool nodata = false;
    char t[MIDA_TEXT_SPOT];
    if (xmlNodePtr e = ElementSpot(doc, valor, "SPECIAL_VALUE_TEXT",
                                   "Image_Display:Special_Value:SPECIAL_VALUE_TEXT", true, r))
    {
        TextSpot(e, t);
        if (strcmp(t, "NODATA") == 0)
            nodata = true;
        else
            linia += t;
    }
    if (xmlNodePtr e = ElementSpot(doc, valor, "SPECIAL_VALUE_INDEX",
                                   "Image_Display:Special_Value:SPECIAL_VALUE_INDEX", true, r))
    {
        TextSpot(e, t);
        if (nodata)
        {
            double v;
            // An index that is not a number is shown, and the bands stay as they were.
            if (!NombreSpot(t, &v))
            {
                MostraTextSpot("SPECIAL_VALUE_INDEX format incorrecte");
                return;
            }
            CONJUNT_BANDES *c = BandesSpot(md);
            // The test of c makes the loop empty for a layer without a band table.
            for (uint32_t i = 0; c && i < c->n_bandes; i++)
            {
                AssignaNoDataBanda(md, i, 1, v, "NODATA");
                ESTADISTIQUES_BASIQUES &e2 = c->bandes[i].estadistiques;
                // Keeps the no-data value out of the statistics' range: with NODATA 0 a minimum of
                // 0 becomes 1, and with NODATA 255 a maximum of 255 becomes 254.
                if (v == 0.0 && e2.minim == 0.0) e2.minim = 1.0;
                if (v == 255.0 && e2.maxim == 255.0) e2.maxim = 254.0;
            }
            ActualitzaMDDesDeBandes(md);
            return;
        }
        if (linia.size() > buida) linia += "=";
        linia += t;
    }
    if (!nodata && linia.size() > buida) LiniaComentariSpot(md, linia.c_str());
}

// The readable descriptor of a band: the band word, its number, colour and wavelengths.
void DescriptorBandaSpot(BANDA_RASTER *b, const CODI_BANDA_SPOT &codi, const double *fila)
{
    // Wavelengths are written with three decimals, so XS2 ends in "0.610-0.680" and the unit; the
    // words come from the message table.
    snprintf(b->descriptor[0], sizeof b->descriptor[0], "%s %d [%s %.3f-%.3f %s]",
             DonaTextMissatge(msg_general::Banda).c_str(), codi.numero, DonaTextMissatge(codi.color).c_str(),
             fila[0], fila[1], UNITATS_LONGITUD_ONA);
}

// One Spectral_Band_Info. 2 out of memory.
int LlegeixInfoBandaSpot(xmlDocPtr doc, METADADES_CAPA *md, xmlNodePtr info, int *r)
{
    CONJUNT_BANDES *c = BandesSpot(md);
    char t[MIDA_TEXT_SPOT];
    BANDA_RASTER *b = nullptr;
    xmlNodePtr index =
        ElementSpot(doc, info, "BAND_INDEX", "Image_Interpretation:Spectral_Band_Info:BAND_INDEX", true, r);
    // The band is the first whose NomCamp equals BAND_INDEX exactly. Bands handled earlier may
    // already have a new name such as "2-R", which no longer equals the plain index, so the
    // remaining ones are still found by their original names.
    if (index && c)
    {
        TextSpot(index, t);
        for (uint32_t i = 0; i < c->n_bandes && !b; i++)
            if (c->bandes[i].NomCamp && strcmp(c->bandes[i].NomCamp, t) == 0) b = &c->bandes[i];
    }
    if (!b)
    {
        MostraEstructuraSpot(
            "L'element \"Image_Interpretation:Spectral_Band_Info:BAND_INDEX\" no es correspon a cap "
            "de les bandes existents.");
        // Not fatal: the caller goes on with the next Spectral_Band_Info.
        return 0;
    }
    const CODI_BANDA_SPOT *codi = nullptr;
    if (xmlNodePtr e = ElementSpot(doc, info, "BAND_DESCRIPTION",
                                   "Image_Interpretation:Spectral_Band_Info:BAND_DESCRIPTION", true, r))
    {
        TextSpot(e, t);
        if (EsCadenaEnBlanc(b->descriptor[0]))
            CopiaCadenaLimitada(b->descriptor[0], t, sizeof b->descriptor[0]);
        else
        {
            // The code is appended to the existing text and cut at the capacity of the field.
            size_t n = strlen(b->descriptor[0]);
            snprintf(b->descriptor[0] + n, sizeof b->descriptor[0] - n, " (%s)", t);
            for (const CODI_BANDA_SPOT &k : CodisBandaSpot)
                if (strcmp(t, k.codi) == 0) codi = &k;
        }
    }
    DESCRIPCIO_BANDA *d = CreaDescripcioBanda();
    if (!d)
    {
        MostraSenseMemoria();
        return 2;
    }
    // The old description is released only once the new one exists, so running out of memory
    // leaves the band with what it had.
    free(b->DescripcioBanda);
    b->DescripcioBanda = d;
    // A row of zeros is a band the instrument lacks (SWIR of HRV): no wavelengths, cells or name.
    if (codi && BandesInstrumentSpot && BandesInstrumentSpot->fila[codi - CodisBandaSpot][1] > 0)
    {
        // Pointer subtraction gives the position of the code, which is also its row in the
        // instrument table.
        const double *fila = BandesInstrumentSpot->fila[codi - CodisBandaSpot];
        d->MinimumWavelength = fila[0];
        d->MaximumWavelength = fila[1];
        CopiaCadenaLimitada(d->unitatsWavelength, UNITATS_LONGITUD_ONA, sizeof d->unitatsWavelength);
        b->resolution = fila[2];
        b->ResolutionY = fila[3];
        // Duplicated on the heap because NomCamp is released with free, and before releasing the
        // old name so that a failure does not leave the band without one.
        char *nom = strdup(codi->nom);
        if (!nom)
        {
            MostraSenseMemoria();
            return 2;
        }
        free(b->NomCamp);
        b->NomCamp = nom;
        // Replaces the whole descriptor, including the code appended above.
        DescriptorBandaSpot(b, *codi, fila);
    }
    d->BitsPerValue = 8;
    // One of the 256 values of 8 bits is lost when it stands for no data. TeNODATA must be settled
    // by now, which is why Image_Display is read before this section.
    d->ToneGradation = b->TeNODATA ? 255 : 256;

    // Set when the coefficient was really read; the radiance limits need both.
    bool guany = false, biaix = false;
    // The gain gives the scale factor as its inverse (a gain of 0 gives none); the bias gives the
    // offset as it is.
    const struct
    {
        // Each entry ties an element to the field it fills through a pointer to member, so gain
        // and bias share one loop.
        const char *nom, *cami, *coeficient;
        double DESCRIPCIO_BANDA::*camp;
        bool invers;
        bool *llegit;
    } coeficients[] = {{"PHYSICAL_GAIN", "Image_Interpretation:Spectral_Band_Info:PHYSICAL_GAIN",
                        "DN2L_ScaleFactorCoefficient", &DESCRIPCIO_BANDA::DN2L_ScaleFactorCoefficient, true,
                        &guany},
                       {"PHYSICAL_BIAS", "Image_Interpretation:Spectral_Band_Info:PHYSICAL_BIAS",
                        "DN2L_OffsetCoefficient", &DESCRIPCIO_BANDA::DN2L_OffsetCoefficient, false, &biaix}};
    for (const auto &c : coeficients)
    {
        xmlNodePtr e = ElementSpot(doc, info, c.nom, c.cami, true, r);
        // An absent element was already reported by ElementSpot; the field keeps its initial value
        // and its flag stays false.
        if (!e) continue;
        TextSpot(e, t);
        double v;
        // Zero is refused only for the gain, which is about to be inverted; a bias of 0 is valid.
        if (sscanf(CompletaXifresSignificatives(t), "%lf", &v) == 1 && !(c.invers && IgualsSpot(v, 0)))
        {
            // A gain of 2 is stored as a factor of 0.5, a bias of 1 as 1.
            d->*c.camp = c.invers ? 1 / v : v;
            *c.llegit = true;
            ActualitzaMDDesDeBandes(md);
        }
        else
        {
            // The original text is kept in a comment line, so the value is not lost although the
            // field cannot hold it.
            d->*c.camp = NO_VALOR;
            LiniaComentariFormatSpot(md, "%s %s: %s=%s", DonaTextMissatge(msg_general::Banda).c_str(),
                                     b->NomCamp ? b->NomCamp : "", c.coeficient, t);
        }
    }
    if (xmlNodePtr e = ElementSpot(doc, info, "PHYSICAL_UNIT",
                                   "Image_Interpretation:Spectral_Band_Info:PHYSICAL_UNIT", true, r))
    {
        TextSpot(e, t);
        if (KxIgualsSenseCas1252(t, "equivalent radiance (W.m-2.Sr-1.um-1)"))
            CopiaCadenaLimitada(d->unitatsL, UNITATS_RADIANCIA, sizeof d->unitatsL);
        else
            CopiaCadenaLimitada(d->unitatsL, t, sizeof d->unitatsL);
        ActualitzaMDDesDeBandes(md);
    }
    d->CalibRadiom = 3;
    if (guany && biaix)
    {
        // Radiances of the lowest and highest usable digital numbers. With factor 0.5 and offset 1
        // the limits are 1 and 128.5; with NODATA 0 the minimum moves to 1.5, and with NODATA 255
        // the maximum drops to 128. Another no-data value leaves both limits unset.
        double s = d->DN2L_ScaleFactorCoefficient, o = d->DN2L_OffsetCoefficient;
        if (!b->TeNODATA)
            d->MinL = o, d->MaxL = o + 255 * s;
        else if (IgualsSpot(b->ValorNODATA, 0))
            d->MinL = o + s, d->MaxL = o + 255 * s;
        else if (IgualsSpot(b->ValorNODATA, 255))
            d->MinL = o, d->MaxL = o + 254 * s;
    }
    return 0;
}
} // namespace

// Returns 0 or 1, never 2, so a faulty display section does not stop the import.
int LlegeixImageDisplayXMLSpot(xmlDocPtr doc, METADADES_CAPA *md)
{
    int r = 0;
    xmlNodePtr seccio = ElementSpot(doc, nullptr, "Image_Display", "Image_Display", true, &r);
    if (!seccio) return r;
    char t[MIDA_TEXT_SPOT];
    if (xmlNodePtr ordre =
            ElementSpot(doc, seccio, "Band_Display_Order", "Image_Display:Band_Display_Order", true, &r))
    {
        std::string linia = "Band Display Order: ";
        const size_t buida = linia.size();
        static const struct
        {
            const char *nom, *format;
        } canals[] = {{"RED_CHANNEL", "R: %s, "}, {"GREEN_CHANNEL", "G: %s, "}, {"BLUE_CHANNEL", "B: %s"}};
        // Channels are appended as found, giving for example "R: 3, G: 2, B: 1".
        for (const auto &k : canals)
        {
            std::string cami = std::string("Image_Display:Band_Display_Order:") + k.nom;
            if (xmlNodePtr e = ElementSpot(doc, ordre, k.nom, cami.c_str(), true, &r))
            {
                TextSpot(e, t);
                // The longest format adds five characters to the text, so the 8 extra bytes also
                // hold the terminator.
                char part[MIDA_TEXT_SPOT + 8];
                snprintf(part, sizeof part, k.format, t);
                linia += part;
            }
        }
        if (linia.size() > buida) LiniaComentariSpot(md, linia.c_str());
    }
    ELEMENTS_SPOT valors(doc, seccio, "Special_Value");
    if (valors.n() < 2)
    {
        InformaMenysSpot("Image_Display:Special_Value", 2);
        r = 1;
    }
    else if (valors.n() > 2)
    {
        InformaMesSpot("Image_Display:Special_Value", 2);
        r = 1;
    }
    // A wrong count has been reported but is not fatal: whatever exists is read, up to two.
    for (int i = 0; i < valors.n() && i < 2; i++)
        LlegeixSpecialValueSpot(doc, md, valors[i], &r);
    return r;
}

int LlegeixImageInterpretationXMLSpot(xmlDocPtr doc, METADADES_CAPA *md)
{
    int r = 0;
    xmlNodePtr seccio = ElementSpot(doc, nullptr, "Image_Interpretation", "Image_Interpretation", true, &r);
    if (!seccio) return r;
    // One Spectral_Band_Info is expected for each band of the layer, and one when it has no band
    // table.
    const int n = static_cast<int>(NombreBandesSpot(md));
    ELEMENTS_SPOT infos(doc, seccio, "Spectral_Band_Info");
    if (infos.n() < n)
    {
        InformaMenysSpot("Image_Interpretation:Spectral_Band_Info", n);
        r = 1;
    }
    else if (infos.n() > n)
    {
        InformaMesSpot("Image_Interpretation:Spectral_Band_Info", n);
        r = 1;
    }
    // A 2 means memory ran out and ends the whole import; other problems stay in r and the next
    // band is read.
    for (int i = 0; i < infos.n() && i < n; i++)
        if (LlegeixInfoBandaSpot(doc, md, infos[i], &r) == 2) return 2;
    return r;
}
