// SPOT DIMAP import: the scene's identification (platform, grid path and row, acquisition date
// from DATASET_NAME), its frame (centre and orientation), its reference system and the
// satellite's position from the ephemeris.
#include "docrel/platform_catalogue.h"
#include "formats/spot_dimap.h"
#include "formats/spot_dimap_intern.h"
#include "general/charsets.h"
#include "general/dates.h"
#include "general/message_boxes.h"
#include "general/rounding.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_tables.h"
#include "rel/band_summary.h"
#include "rel/metadata_record.h"
#include "rel/platform_instrument.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Row of the SPOT platform in the catalogue.
uint32_t FilaPlataformaSpot()
{
    // Exact comparison with the short name; row 0 is given when no row matches.
    for (uint32_t i = 0; i < N_PLATAFORMES; i++)
        if (strcmp(TaulaPlataformes[i].nom_curt, "SPOT") == 0) return i;
    return 0;
}

// Fixed columns of a dataset name of one kind.
struct COLUMNES_NOM_SPOT
{
    // The numbers below are offsets from 0 into the name. A name is taken by its kind alone; the
    // separators between columns are not checked.
    const char *tipus; // its first five characters
    int serie;
    int cami, fila; // -1 none
    int any, mes, dia, hora, minut, segon;
    int centesima;   // -1: "00"
    size_t longitud; // shortest text that holds every column
};
// Fits a name such as "SCENE 5 041-265 04/05/14 09:30:12": serial at 6, path at 8, row at 12, year
// at 16. The seconds at 31 take two characters, which gives the length of 33.
const COLUMNES_NOM_SPOT ColumnesEscena = {"SCENE", 6, 8, 12, 16, 19, 22, 25, 28, 31, -1, 33};
// This kind has no path and row but does have one digit of the fraction of a second, at 35, so 36
// characters are needed.
const COLUMNES_NOM_SPOT ColumnesSegment = {"SEGME", 9, -1, -1, 17, 20, 23, 26, 29, 32, 35, 36};

// Adds the date to every band's content dates. False when memory ran out.
bool AfegeixDataBandesSpot(METADADES_CAPA *md, const INTERVAL_DATES *interval)
{
    CONJUNT_BANDES *c = BandesSpot(md);
    // A record without a band set has nowhere to put the date, which is not a failure.
    if (!c) return true;
    for (uint32_t i = 0; i < c->n_bandes; i++)
    {
        AMBIT &a = c->bandes[i].ambit;
        // The record counts in 32 bits while the list function takes a size_t, so the count goes
        // through a local and is written back only after success. If memory runs out, the bands
        // before this one keep the date already added.
        size_t n = a.nContentDate;
        if (AfegeixIntervalDates(&a.ContentDate, &n, interval) != 0) return false;
        a.nContentDate = static_cast<uint32_t>(n);
    }
    return true;
}

// Platform, serial, grid and date of the dataset name. 2 out of memory.
int LlegeixNomDatasetSpot(METADADES_CAPA *md, const char *t)
{
    // The platform of the record is replaced, not completed. Later readers write the orientation
    // and the satellite's position into the platform they find, so the dataset name has to be read
    // before them or their values would be lost here.
    AlliberaPlataformaDeAspectesMD(&md->DescripcioGeneral.AspectesTecnics);
    PLATAFORMA_INSTRUMENT *p = CreaPlataformaInstrument();
    if (!p)
    {
        MostraSenseMemoria();
        return 2;
    }
    // Attached to the record before it is filled, so the early returns below leave it owned by the
    // record with at least the catalogue names.
    md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument = p;
    AssignaPlataformaCatalegMD(p, FilaPlataformaSpot());
    TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text(p->PlatformFullName);
    CopiaCadenaLimitada(p->PlatformShortName, "SPOT", sizeof p->PlatformShortName);

    const COLUMNES_NOM_SPOT *col = strncmp(t, "SCENE", 5) == 0   ? &ColumnesEscena
                                   : strncmp(t, "SEGME", 5) == 0 ? &ColumnesSegment
                                                                 : nullptr;
    // A name of another kind is no error: the platform stays plain SPOT, without serial, grid or
    // date.
    if (!col) return 0;
    // Columns are read only inside the text.
    if (strlen(t) < col->longitud)
    {
        // A name too short for its columns is kept whole as a remark instead of being read in
        // part.
        LiniaComentariFormatSpot(md, "DATASET_NAME: %s", t);
        return 0;
    }
    // The serial is one character, copied out to give it a terminator.
    char serie[2] = {t[col->serie], '\0'};
    CopiaCadenaLimitada(p->PlatformSerialIdentifier, serie, sizeof p->PlatformSerialIdentifier);
    char missio[MIDA_TEXT_SPOT];
    snprintf(missio, sizeof missio, "%s-%s", DonaTipusPlataformaMD(md), serie);
    CopiaCadenaLimitada(p->MissionName, missio, sizeof p->MissionName);
    if (col->cami >= 0)
    {
        // The precision stops after three characters, since the name goes on beyond the column.
        snprintf(p->PathNumber, sizeof p->PathNumber, "%.3s", t + col->cami);
        snprintf(p->RowNumber, sizeof p->RowNumber, "%.3s", t + col->fila);
    }
    char compacta[32];
    // The year has two digits and its first one decides the century: 80 to 99 give 19xx, 00 to 79
    // give 20xx. The name shown for ColumnesEscena yields "20040514 09301200Z". For a segment the
    // digit at 35 is the tenths and a zero completes the pair, so 3 becomes "30".
    snprintf(compacta, sizeof compacta, "%s%.2s%.2s%.2s %.2s%.2s%.2s%c%cZ", t[col->any] > '7' ? "19" : "20",
             t + col->any, t + col->mes, t + col->dia, t + col->hora, t + col->minut, t + col->segon,
             col->centesima >= 0 ? t[col->centesima] : '0', '0');
    INTERVAL_DATES interval;
    InicialitzaIntervalDates(&interval);
    size_t n = 0;
    LlegeixLlistaIntervalsDates(&n, 1, &interval, compacta, "Dataset_Id", "DATASET_NAME", nullptr, nullptr,
                                true);
    // The count starts at 0 and the room is for one interval, so the date is used only if exactly
    // one was read and it has a year.
    if (n == 1 && interval.inici.any != 0)
    {
        if (!AfegeixDataBandesSpot(md, &interval))
        {
            MostraSenseMemoria();
            return 2;
        }
    }
    // Comes after the date has been added to the bands, because it brings the record up to date
    // from them. It also runs when no date could be read.
    ActualitzaMDDesDeBandes(md);
    return 0;
}

// Appends degrees, minutes and seconds to the centre text.
void AfegeixGMSSpot(std::string &text, double valor, bool longitud)
{
    // 2.5 as a longitude gives "long:    2", the degree sign, " 30" and "'  0''"; the widths pad
    // with blanks. The latitude is put after it with a space, or without one when the longitude
    // was not read.
    double g = 0, m = 0, s = 0;
    ConverteixGrausAGMS(valor, &g, &m, &s);
    char part[64];
    if (longitud)
        snprintf(part, sizeof part, "long: %4.0lf", g);
    else
        snprintf(part, sizeof part, text.empty() ? "lat: %3.0lf" : " lat: %3.0lf", g);
    text += part;
    // The degree sign is written as its single ANSI byte, as the other texts of the import are
    // ANSI.
    snprintf(part, sizeof part, "%s %2.0lf", "\xB0", m);
    text += part;
    snprintf(part, sizeof part, "' %7.4lf", s);
    std::string segons = part;
    // Zeros are removed only behind a decimal point, so "10" could not shrink to "1". The point
    // also ends the loop: "12.5000" becomes "12.5", and "0.0000" becomes "0." and then "0".
    if (segons.find('.') != std::string::npos)
    {
        while (segons.back() == '0')
            segons.pop_back();
        if (segons.back() == '.') segons.pop_back();
    }
    text += segons + "''";
}
} // namespace

int LlegeixDatasetIdXMLSpot(xmlDocPtr doc, METADADES_CAPA *md)
{
    int r = 0;
    xmlNodePtr seccio = ElementSpot(doc, nullptr, "Dataset_Id", "Dataset_Id", true, &r);
    if (!seccio) return r;
    char t[MIDA_TEXT_SPOT];
    if (xmlNodePtr nom = ElementSpot(doc, seccio, "DATASET_NAME", "Dataset_Id:DATASET_NAME", true, &r))
    {
        TextSpot(nom, t);
        char *titol = md->Identificacio.DatasetTitle[0];
        const size_t mida = sizeof md->Identificacio.DatasetTitle[0];
        // A title already in the record is kept and the dataset name is added after ". "; a blank
        // one is replaced.
        if (EsCadenaEnBlanc(titol))
            CopiaCadenaLimitada(titol, t, mida);
        else
        {
            size_t n = strlen(titol);
            // The room left is what remains behind the present title, terminator included, so a
            // long name is cut at the end of the field.
            snprintf(titol + n, mida - n, ". %s", t);
        }
        // Only lack of memory stops the import here; a name that could not be interpreted still
        // leaves the title and the platform.
        if (LlegeixNomDatasetSpot(md, t) == 2) return 2;
    }
    if (xmlNodePtr copyright = ElementSpot(doc, seccio, "COPYRIGHT", "Dataset_Id:COPYRIGHT", true, &r))
    {
        TextSpot(copyright, t);
        LiniaComentariSpot(md, t);
    }
    return r;
}

int LlegeixDatasetFrameXMLSpot(xmlDocPtr doc, METADADES_CAPA *md)
{
    int r = 0;
    xmlNodePtr seccio = ElementSpot(doc, nullptr, "Dataset_Frame", "Dataset_Frame", false, &r);
    // The section is optional, so its absence is not reported and the result stays 0.
    if (!seccio) return r;
    std::string centre;
    char t[MIDA_TEXT_SPOT];
    if (xmlNodePtr sc = ElementSpot(doc, seccio, "Scene_Center", "Dataset_Frame:Scene_Center", true, &r))
    {
        static const char *const noms[] = {"FRAME_LON", "FRAME_LAT"};
        // Longitude goes first because AfegeixGMSSpot puts the separating space before the
        // latitude only.
        for (int i = 0; i < 2; i++)
        {
            std::string cami = std::string("Dataset_Frame:Scene_Center:") + noms[i];
            xmlNodePtr e = ElementSpot(doc, sc, noms[i], cami.c_str(), true, &r);
            if (!e) continue;
            TextSpot(e, t);
            double v;
            if (!NombreSpot(t, &v))
            {
                MostraTextSpot("%s format incorrecte", cami.c_str());
                continue;
            }
            AfegeixGMSSpot(centre, v, i == 0);
        }
    }
    // The former centre text survives when neither coordinate could be read. This has to happen
    // before the reference system is read, as that reader appends its identifier to this text.
    if (!centre.empty())
        CopiaCadenaLimitada(md->Ambit.CentreEscenaNominal, centre.c_str(),
                            sizeof md->Ambit.CentreEscenaNominal);

    // Counted directly instead of through ElementSpot, because here a repeated element is not used
    // at all: missing and repeated share one report and the result 1. The centre is already stored
    // by then.
    ELEMENTS_SPOT orientacio(doc, seccio, "SCENE_ORIENTATION");
    if (orientacio.n() != 1)
    {
        MostraEstructuraSpot(
            "L'element \"Dataset_Frame:SCENE_ORIENTATION\" ha d'existir i no pot estar repetit.");
        return 1;
    }
    TextSpot(orientacio[0], t);
    double v;
    if (!NombreSpot(t, &v))
        MostraTextSpot("Dataset_Frame:SCENE_ORIENTATION: format incorrecte");
    else if (PLATAFORMA_INSTRUMENT *p = PlataformaSpot(md))
        p->InstrumentAttitude_deg[0] = v;
    return r;
}

// Accepts only EPSG tables. What makes the reference system unreadable as a whole stops the import
// with 2, while a missing code only gives a report and leaves the record's system as it was.
int LlegeixCoordinateReferenceSystemXMLSpot(xmlDocPtr doc, METADADES_CAPA *md)
{
    int r = 0;
    xmlNodePtr seccio =
        ElementSpot(doc, nullptr, "Coordinate_Reference_System", "Coordinate_Reference_System", true, &r);
    if (!seccio) return 2;
    xmlNodePtr taules =
        ElementSpot(doc, seccio, "GEO_TABLES", "Coordinate_Reference_System:GEO_TABLES", true, &r);
    if (!taules) return 2;
    char t[MIDA_TEXT_SPOT];
    // The version is compared only when the attribute is there; a document without it goes on.
    if (AtributSpot(taules, "version", t) && strcmp(t, "5.2") != 0)
    {
        MostraTextSpot("Versi\xF3 del GEO_TABLES \"%s\" no suportat", t);
        return 2;
    }
    TextSpot(taules, t);
    // Compared as it stands, so another case or surrounding blanks also stop the import.
    if (strcmp(t, "EPSG") != 0)
    {
        MostraTextSpot("GEO_TABLES \"%s\" no suportades", t);
        return 2;
    }
    xmlNodePtr horitzontal =
        ElementSpot(doc, seccio, "Horizontal_CS", "Coordinate_Reference_System:Horizontal_CS", true, &r);
    if (!horitzontal) return 2;
    xmlNodePtr codi = ElementSpot(doc, horitzontal, "HORIZONTAL_CS_CODE",
                                  "Coordinate_Reference_System:Horizontal_CS:HORIZONTAL_CS_CODE", true, &r);
    if (!codi) return r;
    TextSpot(codi, t);
    // The buffer is passed with its size to be rewritten in place: from here on t is used as the
    // identifier, no longer as the code read from the document.
    DonaIdGeodesOficial(t, sizeof t, nullptr, 0);
    // Composed in a string of its own because the centre field is both source and destination.
    // With an identifier ID, a centre "C" becomes "C (ID)".
    std::string centre = std::string(md->Ambit.CentreEscenaNominal) + " (" + t + ")";
    CopiaCadenaLimitada(md->Ambit.CentreEscenaNominal, centre.c_str(), sizeof md->Ambit.CentreEscenaNominal);
    SIST_REF_HORITZONTAL &s = md->SistRefHoritzontal;
    s.HorizontalSystemDefinition = SIST_REF_CARTOGRAFIC;
    CopiaCadenaLimitada(s.HorizontalSystemIdentifier, t, sizeof s.HorizontalSystemIdentifier);
    // An object built for the former identifier no longer describes the record.
    AlliberaSistemaReferencia(s.SistemaReferencia);
    // Cleared so that the released object can be neither used nor released again through the
    // record.
    s.SistemaReferencia = nullptr;
    return r;
}

// Gives 0 in every case: faults are reported, but none changes the result or stops the import,
// which is why ElementSpot gets no result to set.
int LlegeixDataStripXMLSpot(xmlDocPtr doc, METADADES_CAPA *md)
{
    xmlNodePtr seccio = ElementSpot(doc, nullptr, "Data_Strip", "Data_Strip", true, nullptr);
    if (!seccio) return 0;
    ELEMENTS_SPOT efemerides(doc, seccio, "Ephemeris");
    if (efemerides.n() == 0)
    {
        InformaFaltaSpot("Data_Strip:Ephemeris");
        return 0;
    }
    // Several ephemerides are reported, and then the first in document order is used.
    if (efemerides.n() > 1) InformaMesSpot("Data_Strip:Ephemeris", 3);
    static const char *const noms[] = {"NADIR_LON", "NADIR_LAT", "SATELLITE_ALTITUDE"};
    // Left undefined until read; llegits tells which entries may be used.
    double valors[3];
    bool llegits[3] = {false, false, false};
    // Read (and reported) in the order the format lists them: altitude, latitude, longitude.
    for (int i = 2; i >= 0; i--)
    {
        // The loop runs backwards, but i stays the place in the position: 0 longitude, 1 latitude,
        // 2 altitude.
        std::string cami = std::string("Data_Strip:Ephemeris:") + noms[i];
        ELEMENTS_SPOT e(doc, efemerides[0], noms[i]);
        if (e.n() == 0)
        {
            InformaFaltaSpot(cami.c_str());
            continue;
        }
        if (e.n() > 1) InformaMesSpot(cami.c_str(), 1);
        char t[MIDA_TEXT_SPOT];
        TextSpot(e[0], t);
        if (NombreSpot(t, &valors[i]))
            llegits[i] = true;
        else
            MostraTextSpot("%s format incorrecte", cami.c_str());
    }
    PLATAFORMA_INSTRUMENT *p = PlataformaSpot(md);
    if (!p) return 0;
    // A coordinate that was missing or not a number keeps the value the platform had.
    for (int i = 0; i < 3; i++)
        if (llegits[i]) p->InstrumentPosition[i] = valors[i];
    // The position is given the reference system of the image, so this reader has to run after
    // Coordinate_Reference_System has set the identifier. It is copied even when no coordinate was
    // read.
    const SIST_REF_HORITZONTAL &s = md->SistRefHoritzontal;
    p->InstrumentPosition_SRH.HorizontalSystemDefinition = s.HorizontalSystemDefinition;
    CopiaCadenaLimitada(p->InstrumentPosition_SRH.HorizontalSystemIdentifier, s.HorizontalSystemIdentifier,
                        sizeof p->InstrumentPosition_SRH.HorizontalSystemIdentifier);
    CopiaCadenaLimitada(p->InstrumentPosition_SRH.unitats, s.unitats,
                        sizeof p->InstrumentPosition_SRH.unitats);
    return 0;
}
