// SPOT DIMAP import: the acquisition facts of the scene's sources, checked against what the
// dataset name gave (grid, mission, serial), the imaging date and time into every band, the
// instrument that selects the band table, the incidence angle and the viewing and sun angles.
#include "docrel/platform_catalogue.h"
#include "formats/spot_dimap.h"
#include "formats/spot_dimap_intern.h"
#include "general/charsets.h"
#include "general/date_texts.h"
#include "general/dates.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "rel/band_summary.h"
#include "rel/metadata_record.h"
#include "rel/platform_instrument.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Sources past this number are left unread. Finding more is reported and makes the result 1, but
// the first three are still read.
const int MAX_FONTS_SPOT = 3;
// Language argument of the date texts: the current language.
const int IDIOMA_ACTUAL = 4;

// A known instrument name and its band table. A null table means the instrument is recognised but
// has no bands to offer.
struct INSTRUMENT_SPOT
{
    const char *nom;
    const BANDES_INSTRUMENT *bandes;
};
// HRS selects a null table just as an unknown name does. The difference is that
// LlegeixInstrumentSpot still looks HRS up in the catalogue, while an unknown name loses its short
// name.
const INSTRUMENT_SPOT InstrumentsSpot[] = {
    {"HRV", &BandesHRV}, {"HRS", nullptr}, {"HRVIR", &BandesHRVIR}, {"HRG", &BandesHRG}};

// What one reading of the sources needs.
struct FONTS_SPOT
{
    xmlDocPtr doc;
    METADADES_CAPA *md;
    PLATAFORMA_INSTRUMENT *p; // null when the dataset name gave no platform
    bool una;                 // exactly one Source_Information
    int s;                    // its number, from 1
    // Taken once, before any source adds its own date, so it tells whether band 0 already had a
    // date when the reading began.
    bool banda_amb_dates;
    // Result of the whole reading. ElementSpot gets its address, and too many sources or repeated
    // scenes set it to 1 without stopping the reading.
    int r = 0;

    xmlNodePtr Element(xmlNodePtr pare, const char *nom, bool requerit)
    {
        std::string cami = std::string("Dataset_Sources:Source_Information:Scene_Source:") + nom;
        return ElementSpot(doc, pare, nom, cami.c_str(), requerit, &r);
    }
    // The value is copied as text, never parsed. A single source gives
    // "Source_Information:Scene_Source:SUN_AZIMUTH: 151.2"; the second of several gives
    // "Source_Information (2): Scene_Source:SUN_AZIMUTH: 151.2". The unit follows only when the
    // attribute is found.
    void LiniaAngle(xmlNodePtr e, const char *nom)
    {
        char t[MIDA_TEXT_SPOT], unitat[MIDA_TEXT_SPOT];
        TextSpot(e, t);
        std::string linia =
            una ? std::string("Source_Information:Scene_Source:") + nom + ": "
                : "Source_Information (" + std::to_string(s) + "): Scene_Source:" + nom + ": ";
        linia += t;
        if (AtributSpot(e, "unit", unitat)) linia += std::string(" ") + unitat;
        LiniaComentariSpot(md, linia.c_str());
    }
};

// The first three characters are the path and the next three the row: "045263" gives "045" and
// "263". Only values that the dataset name filled in are compared, so a blank path or row never
// counts as a difference.
void LlegeixGraellaSpot(FONTS_SPOT &f, xmlNodePtr e)
{
    char t[MIDA_TEXT_SPOT];
    TextSpot(e, t);
    char k[4] = "", j[4] = "";
    snprintf(k, sizeof k, "%.3s", t);
    // With fewer than three characters, t + 3 would point past the terminator, so a short text
    // leaves the row empty.
    if (strlen(t) > 3) snprintf(j, sizeof j, "%.3s", t + 3);
    const char *cami = f.p ? f.p->PathNumber : "", *fila = f.p ? f.p->RowNumber : "";
    bool difereix =
        (!EsCadenaEnBlanc(cami) && strcmp(cami, k) != 0) || (!EsCadenaEnBlanc(fila) && strcmp(fila, j) != 0);
    if (!difereix) return;
    // A difference needs a path or row that is not blank, which only a platform record can give,
    // so f.p is not null here.
    if (f.una)
    {
        CopiaCadenaLimitada(f.p->PathNumber, k, sizeof f.p->PathNumber);
        CopiaCadenaLimitada(f.p->RowNumber, j, sizeof f.p->RowNumber);
        LiniaComentariFormatSpot(f.md, "DATASET_NAME: GRID_REFERENCE%s", t);
    }
    else
        LiniaComentariFormatSpot(
            f.md, "Dataset_Sources:Source_Information  (%d): Scene_Source:GRID_REFERENCE: %s", f.s, t);
}

// The date is added only when both elements are present, long enough and readable; otherwise the
// bands stay as they were.
void LlegeixDataSpot(FONTS_SPOT &f, xmlNodePtr font)
{
    xmlNodePtr e = f.Element(font, "IMAGING_DATE", true);
    if (!e) return;
    char dia[MIDA_TEXT_SPOT], hora[MIDA_TEXT_SPOT];
    TextSpot(e, dia);
    xmlNodePtr h = f.Element(font, "IMAGING_TIME", true);
    if (!h) return;
    TextSpot(h, hora);
    // Columns are read only inside the texts.
    if (strlen(dia) < 10 || strlen(hora) < 8) return;
    char compacta[32];
    // The separators are skipped by position, whatever they are: "2004-06-17" and "10:31:02"
    // become "20040617 10310200Z".
    snprintf(compacta, sizeof compacta, "%.4s%.2s%.2s %.2s%.2s%.2s00Z", dia, dia + 5, dia + 8, hora, hora + 3,
             hora + 6);
    INTERVAL_DATES interval;
    InicialitzaIntervalDates(&interval);
    if (LlegeixDataText(compacta, &interval.inici, nullptr, nullptr, nullptr, false, nullptr) != 0 ||
        interval.inici.any == 0)
        return;
    if (CONJUNT_BANDES *c = BandesSpot(f.md))
        for (uint32_t i = 0; i < c->n_bandes; i++)
        {
            AMBIT &a = c->bandes[i].ambit;
            // The list function counts in size_t and the record in 32 bits, so the count goes
            // through a local and is stored back only on success.
            size_t n = a.nContentDate;
            if (AfegeixIntervalDates(&a.ContentDate, &n, &interval) == 0)
                a.nContentDate = static_cast<uint32_t>(n);
        }
    // Must follow the loop over the bands, because the test and the text below read the dates of
    // the layer, not those of the bands.
    ActualitzaMDDesDeBandes(f.md);
    // The empty check protects ContentDate[0]. The two lines set the layer's first date beside the
    // source's date, and are written only if band 0 had one beforehand.
    if (f.md->Ambit.nContentDate == 0 || !f.banda_amb_dates) return;
    char text[MIDA_TEXT_SPOT];
    DescriuIntervalDates(&f.md->Ambit.ContentDate[0], true, text, sizeof text, IDIOMA_ACTUAL, false);
    LiniaComentariFormatSpot(f.md, "DATASET_NAME: DATE= %s", text);
    DescriuData(&interval.inici, true, text, sizeof text);
    LiniaComentariFormatSpot(f.md, "Source_Information (%d): Scene_Source:IMAGING_DATE: %s", f.s, text);
}

// Only the first source selects the band table and fills the platform record. Later ones add a
// comment line when their name is unknown or differs from the stored short name. Names must match
// exactly, case included.
void LlegeixInstrumentSpot(FONTS_SPOT &f, const char *t)
{
    const INSTRUMENT_SPOT *conegut = nullptr;
    for (const INSTRUMENT_SPOT &i : InstrumentsSpot)
        if (strcmp(t, i.nom) == 0) conegut = &i;
    if (f.s > 1)
    {
        if (!conegut || strcmp(f.p ? f.p->InstrumentShortName : "", t) != 0)
            LiniaComentariFormatSpot(f.md, "Source_Information (%d): Scene_Source:INSTRUMENT: %s", f.s, t);
        return;
    }
    // Set before the platform check, so the band table is selected even when there is no platform
    // record.
    BandesInstrumentSpot = conegut ? conegut->bandes : nullptr;
    if (!f.p) return;
    if (!conegut)
    {
        // An unknown name is kept as the full name, and the short name is emptied so that it does
        // not go on naming another instrument.
        CopiaCadenaLimitada(f.p->InstrumentFullName, t, sizeof f.p->InstrumentFullName);
        f.p->InstrumentShortName[0] = '\0';
        return;
    }
    for (uint32_t i = 0; i < N_INSTRUMENTS; i++)
        if (strcmp(TaulaInstruments[i].nom_curt, conegut->nom) == 0)
        {
            AssignaInstrumentCatalegMD(f.p, i);
            // Converts the full name in place, so it has to come after the catalogue assignment
            // and run once for each assignment.
            TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text(f.p->InstrumentFullName);
            break;
        }
}

// Compares one scene with the dataset name. For grid, mission and serial, a single source corrects
// the platform record, while several sources only leave numbered comment lines. A missing element
// skips its own step and the rest go on.
void LlegeixEscenaSpot(FONTS_SPOT &f, xmlNodePtr font)
{
    char t[MIDA_TEXT_SPOT];
    if (xmlNodePtr e = f.Element(font, "GRID_REFERENCE", false)) LlegeixGraellaSpot(f, e);
    LlegeixDataSpot(f, font);
    if (xmlNodePtr e = f.Element(font, "MISSION", true))
    {
        TextSpot(e, t);
        if (strcmp(t, "SPOT") != 0)
        {
            if (f.una)
            {
                LiniaComentariSpot(f.md, "DATASET_NAME: MISSION= SPOT");
                if (f.p)
                {
                    CopiaCadenaLimitada(f.p->PlatformFullName, t, sizeof f.p->PlatformFullName);
                    f.p->PlatformShortName[0] = '\0';
                }
            }
            else
                LiniaComentariFormatSpot(
                    f.md, "Dataset_Sources:Source_Information  (%d): Scene_Source:MISSION: %s", f.s, t);
        }
    }
    if (xmlNodePtr e = f.Element(font, "MISSION_INDEX", true))
    {
        TextSpot(e, t);
        // This points into the platform record itself, so the line with the old serial must be
        // written before the copy below overwrites it. Without a record it is empty, and any index
        // that is not empty counts as different.
        const char *serie = f.p ? f.p->PlatformSerialIdentifier : "";
        if (strcmp(t, serie) != 0)
        {
            if (f.una)
            {
                LiniaComentariFormatSpot(f.md, "DATASET_NAME: MISSION_INDEX= %s", serie);
                if (f.p)
                    CopiaCadenaLimitada(f.p->PlatformSerialIdentifier, t,
                                        sizeof f.p->PlatformSerialIdentifier);
            }
            else
                LiniaComentariFormatSpot(f.md, "Dataset_Sources:Source_Information  (%d): MISSION_INDEX: %s",
                                         f.s, t);
        }
    }
    if (xmlNodePtr e = f.Element(font, "INSTRUMENT", true))
    {
        TextSpot(e, t);
        LlegeixInstrumentSpot(f, t);
    }
    if (xmlNodePtr e = f.Element(font, "INCIDENCE_ANGLE", true))
    {
        TextSpot(e, t);
        double v;
        // An unreadable angle is shown as a message and leaves the attitude and the result
        // unchanged.
        if (!NombreSpot(t, &v))
            MostraTextSpot("Source_Information:Scene_Source:INCIDENCE_ANGLE: format incorrecte");
        else if (f.p)
            f.p->InstrumentAttitude_deg[2] = v;
    }
    if (xmlNodePtr e = f.Element(font, "VIEWING_ANGLE", false)) f.LiniaAngle(e, "VIEWING_ANGLE");
    if (xmlNodePtr e = f.Element(font, "SUN_AZIMUTH", true)) f.LiniaAngle(e, "SUN_AZIMUTH");
    if (xmlNodePtr e = f.Element(font, "SUN_ELEVATION", true)) f.LiniaAngle(e, "SUN_ELEVATION");
}
} // namespace

int LlegeixDatasetSourcesXMLSpot(xmlDocPtr doc, METADADES_CAPA *md)
{
    // This table is shared state outside the function. Clearing it first keeps the choice of an
    // earlier document from surviving when this one has no section or instrument.
    BandesInstrumentSpot = nullptr;
    FONTS_SPOT f{doc, md, PlataformaSpot(md), false, 0, false};
    xmlNodePtr seccio = ElementSpot(doc, nullptr, "Dataset_Sources", "Dataset_Sources", true, &f.r);
    if (!seccio) return f.r;
    ELEMENTS_SPOT fonts(doc, seccio, "Source_Information");
    if (fonts.n() == 0)
    {
        InformaFaltaSpot("Dataset_Sources:Source_Information");
        return 1;
    }
    if (fonts.n() > MAX_FONTS_SPOT)
    {
        InformaMesSpot("Dataset_Sources:Source_Information", MAX_FONTS_SPOT);
        f.r = 1;
    }
    f.una = fonts.n() == 1;
    CONJUNT_BANDES *c = BandesSpot(md);
    // Has to be read before the loop, since LlegeixDataSpot appends dates to these same bands.
    f.banda_amb_dates = c && c->n_bandes > 0 && c->bandes[0].ambit.nContentDate > 0;
    for (int s = 0; s < fonts.n() && s < MAX_FONTS_SPOT; s++)
    {
        f.s = s + 1;
        ELEMENTS_SPOT escenes(doc, fonts[s], "Scene_Source");
        if (escenes.n() > 1)
        {
            InformaRepetitSpot("Dataset_Sources:Source_Information:Scene_Source");
            f.r = 1;
        }
        // Repeated scenes make the result 1, yet each of them is read, under the same source
        // number.
        for (int i = 0; i < escenes.n(); i++)
            LlegeixEscenaSpot(f, escenes[i]);
    }
    return f.r;
}
