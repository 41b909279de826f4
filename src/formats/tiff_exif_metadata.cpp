// TIFF descriptive, Exif and GPS tags into a raster metadata record.
#include "formats/tiff_exif_metadata.h"

#include "formats/tiff_reader.h"
#include "general/dates.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/number_texts.h"
#include "general/rounding.h"
#include "general/strings.h"
#include "general/systemtime.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "rel/platform_instrument.h"
#include "rel/technical_comments.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char *const SEPARADOR = "\r\n";

// Shared exit of the text items: one more line in the technical comment of the layer.
void Linia(METADADES_CAPA *md, const std::string &text)
{
    AfegeixLiniaTextIdioma(&md->DescripcioGeneral.AspectesTecnics.comment, text.c_str(), SEPARADOR, 0);
}

std::string Etiqueta(uint16_t missatge)
{
    return DonaTextMissatge(missatge);
}

void LiniaIgual(METADADES_CAPA *md, uint16_t missatge, const std::string &valor)
{
    Linia(md, Etiqueta(missatge) + " = " + valor);
}

// The date of the DateTime text ("2008:05:17 10:31:02") as far as its length shows it.
void DataContingut(const char *data_hora, METADADES_CAPA *md)
{
    std::string text = data_hora;
    // Only the first two colons change, so "2008:05:17 10:31:02" becomes "2008-05-17 10:31:02" and
    // the time keeps its own.
    for (int i = 0, n = 0; i < static_cast<int>(text.size()) && n < 2; i++)
        if (text[i] == ':')
        {
            text[i] = '-';
            n++;
        }
    SYSTEMTIME t{};
    LlegeixSystemTimeISO(&t, text.c_str(), false);
    INTERVAL_DATES interval;
    InicialitzaIntervalDates(&interval);
    DATA_HORA &d = interval.inici;
    // Each length is where one more field ends: 4 the year, 7 the month, 10 the day, 13 the hour,
    // 16 the minute, 19 the second. "2008:05:17" therefore sets the date alone and leaves hour and
    // minute as InicialitzaIntervalDates set them.
    const size_t n = text.size();
    if (n >= 4) d.any = static_cast<int16_t>(t.wYear);
    if (n >= 7) d.mes = static_cast<uint8_t>(t.wMonth);
    if (n >= 10)
    {
        d.dia = static_cast<uint8_t>(t.wDay);
        // The text carries no time zone; it is taken as UTC, and only once the day is complete.
        d.tipus = TIPUS_DH_UTC;
    }
    if (n >= 13) d.hora = static_cast<uint8_t>(t.wHour);
    if (n >= 16) d.minut = static_cast<uint8_t>(t.wMinute);
    d.segon = n >= 19 ? static_cast<uint8_t>(t.wSecond) : DH_NO_FIXAT;
    d.centesimes = DH_CENTESIMES_NO_FIXADES;
    AMBIT &a = md->Ambit;
    size_t n_dates = a.nContentDate;
    if (AfegeixIntervalDates(&a.ContentDate, &n_dates, &interval) == 0) a.nContentDate = static_cast<uint32_t>(n_dates);
}

// The platform record of the layer, made when it has none; null after message 264.
PLATAFORMA_INSTRUMENT *Plataforma(METADADES_CAPA *md)
{
    // A reference into the layer record, so a new platform is stored there at once, and the focal
    // length and the GPS position share it.
    PLATAFORMA_INSTRUMENT *&p = md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument;
    if (!p) p = CreaPlataformaInstrument();
    return p;
}

std::string Decimals(int decimals, double valor)
{
    char text[64];
    FormataDoubleDecimals(text, decimals, valor);
    return text;
}

// Degrees of a GPS coordinate; false when its reference letter is not one of the two.
bool Coordenada(const uint32_t r[6], const char *referencia, char positiu, char negatiu, double *graus)
{
    // The six numbers are three numerator and denominator pairs: degrees, minutes and seconds.
    // {41,1, 30,1, 0,1} with 'S' gives -41.5. The denominators must not be zero, which the caller
    // checks with Completa.
    const double g = static_cast<double>(r[0]) / r[1], m = static_cast<double>(r[2]) / r[3],
                 s = static_cast<double>(r[4]) / r[5];
    if (ConverteixGMSAGraus(graus, &g, &m, &s) != 0) return false;
    // From here *graus is already written, even if the letter is then refused, so callers may use
    // it only when the result is true. Both cases of the letter are accepted.
    const char lletra = referencia[0];
    if (lletra == positiu || lletra == positiu + ('a' - 'A')) return true;
    if (lletra == negatiu || lletra == negatiu + ('a' - 'A'))
    {
        *graus = -*graus;
        return true;
    }
    return false;
}

// Only denominators count: 0/1 seconds is a valid value, while 0/0 cannot be divided.
bool Completa(const uint32_t r[6])
{
    return r[1] != 0 && r[3] != 0 && r[5] != 0;
}

// Ordered by the Exif metering mode, from 1 to 6, so mode 5 takes index 4, the pattern text. The
// range test in AfegeixInfoEXIFGPSAMD must match the length of this table.
const uint16_t MODES_MESURA[] = {msg_general::T_Mesura_mitjana,         msg_general::T_Mesura_ponderada_centre,
                                 msg_general::T_Mesura_puntual,         msg_general::T_Mesura_multipuntual,
                                 msg_general::T_Mesura_patro,           msg_general::T_Mesura_parcial};
} // namespace

void AfegeixTextsTIFFAMD(const DESCRIPCIO_TIFF *d, METADADES_CAPA *md)
{
    if (!d || !md) return;
    const struct
    {
        uint16_t etiqueta;
        const char *text;
    } linies[] = {{msg_general::T_Descripcio_imatge, d->ImageDescription},
                  {msg_general::T_Fabricant, d->Make},
                  {msg_general::T_Model, d->Model},
                  {msg_general::T_Programari, d->Software}};
    // A null text writes no line; an empty one still writes its label.
    for (const auto &l : linies)
        if (l.text) LiniaIgual(md, l.etiqueta, l.text);
}

// Items are written as they are reached, so a 0 result keeps those already added. Null arguments
// return 1. Besides a missing platform record, running out of memory for the focal length's source
// text also returns 0.
int AfegeixInfoEXIFGPSAMD(const DESCRIPCIO_TIFF *d, METADADES_CAPA *md)
{
    if (!d || !md) return 1;
    if (d->DateTime) DataContingut(d->DateTime, md);
    // The four version characters need not end in a null, hence the bounded length.
    if (d->ExifVersion[0]) LiniaIgual(md, msg_general::T_Versio_Exif, std::string(d->ExifVersion, strnlen(d->ExifVersion, 4)));
    if (d->FocalLengthDenominator != 0)
    {
        PLATAFORMA_INSTRUMENT *p = Plataforma(md);
        if (!p) return 0;
        p->FocalLength_mm = static_cast<double>(d->FocalLengthNumerator) / d->FocalLengthDenominator;
        // The old source text is released before its fields are overwritten, or its memory would
        // be lost.
        AlliberaTextMultilingue(&p->font_FocalLength_mm);
        p->font_FocalLength_mm.tipus = TEXT_MULTILINGUE_PROPI;
        // A heap copy, so that the record does not depend on the string DonaTextMissatge returns.
        p->font_FocalLength_mm.text = strdup(DonaTextMissatge(msg_general::T_MetadadesFitxerOriginal).c_str());
        if (!p->font_FocalLength_mm.text)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 0;
        }
    }
    // A zero numerator would be an infinite fraction of a second.
    if (d->ExposureTimeDenominator != 0 && d->ExposureTimeNumerator != 0)
        Linia(md, Etiqueta(msg_general::T_Temps_exposicio) + " = 1/" +
                      Decimals(0, static_cast<double>(d->ExposureTimeDenominator) / d->ExposureTimeNumerator) + " " +
                      DonaTextMissatge(msg_general::T_segons_abrev));
    if (d->FNumberDenominator != 0)
        Linia(md, Etiqueta(msg_general::T_Obertura_diafragma) + " = f/" +
                      Decimals(1, static_cast<double>(d->FNumberNumerator) / d->FNumberDenominator));
    // Other modes have no entry in the table and write no line.
    if (d->MeteringMode >= 1 && d->MeteringMode <= 6)
        Linia(md, Etiqueta(msg_general::T_Mode_mesura_llum) + ": " + DonaTextMissatge(MODES_MESURA[d->MeteringMode - 1]));
    if (d->GPSVersionID[0] != 0)
    {
        char versio[32];
        const auto *v = reinterpret_cast<const signed char *>(d->GPSVersionID);
        // The four bytes are joined without dots: 2, 2, 0, 0 gives "2200". A zero first byte
        // writes no line.
        snprintf(versio, sizeof versio, "%d%d%d%d", v[0], v[1], v[2], v[3]);
        LiniaIgual(md, msg_general::T_Versio_GPS, versio);
    }
    // If either coordinate is incomplete the GPS step ends here, so an altitude alone is not
    // stored and no platform is made for it.
    if (!Completa(d->GPSLatitude) || !Completa(d->GPSLongitude)) return 1;

    PLATAFORMA_INSTRUMENT *p = Plataforma(md);
    if (!p) return 0;
    double graus;
    // The position is ordered longitude, latitude, altitude. A refused reference letter leaves its
    // element as it was and the others are still set.
    if (Coordenada(d->GPSLongitude, d->GPSLongitudeRef, 'E', 'W', &graus)) p->InstrumentPosition[0] = graus;
    if (Coordenada(d->GPSLatitude, d->GPSLatitudeRef, 'N', 'S', &graus)) p->InstrumentPosition[1] = graus;
    if (d->GPSAltitudeDenominator != 0)
    {
        const double altitud = static_cast<double>(d->GPSAltitudeNumerator) / d->GPSAltitudeDenominator;
        p->InstrumentPosition[2] = d->GPSAltitudeRef == 1 ? -altitud : altitud;
    }
    CopiaCadenaLimitada(p->InstrumentPosition_SRH.HorizontalSystemIdentifier, "lat/long-WGS84",
                        sizeof p->InstrumentPosition_SRH.HorizontalSystemIdentifier);
    AlliberaTextMultilingue(&p->font_InstrumentPosition);
    // This source is held as a message number, so unlike that of the focal length it needs no
    // allocation.
    p->font_InstrumentPosition.tipus = TEXT_MULTILINGUE_MISSATGE;
    p->font_InstrumentPosition.numero = msg_general::T_GPS;
    return 1;
}
