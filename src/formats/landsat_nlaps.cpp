// NLAPS header import: one band of a raster record completed from the header text of an older
// Landsat MSS or TM scene (label lines read by character positions, and gain lines per band).
// Every fixed position is checked against the value's length before it is read.
#include "docrel/band_description.h"
#include "formats/landsat_metadata.h"
#include "formats/landsat_tables.h"
#include "general/dates.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "rel/band_summary.h"
#include "rel/metadata_record.h"
#include "rel/platform_instrument.h"
#include "rel/technical_comments.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Completes one band of a raster record from the lines of an NLAPS header. Each line is offered
// both as a label with a value and as a gain row with a bar, and what it says is written at once
// into the band, its description or the record. Spacecraft and sensor are also kept, because after
// the last line they decide which band numbers are possible and which tables apply. The band's
// description therefore has to exist before the first line is read, and the radiance range or
// coefficients are worked out only after the last.
const char *const MODUL = "landsat_nlaps.cpp";

std::string Retalla(const std::string &t)
{
    // A text of blanks alone gives an empty string, which also keeps the second search from
    // failing.
    size_t a = t.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = t.find_last_not_of(" \t\r\n");
    return t.substr(a, b - a + 1);
}

// The reading state together with the handler for each label. A handler returns quietly when a
// separator is missing or the value is too short, and what it stored until then remains.
struct LECTURA_NLAPS
{
    METADADES_CAPA *md;
    BANDA_RASTER *b;
    uint32_t k;
    std::string tija, prefix;
    SENSOR_LANDSAT sensor = SENSOR_LANDSAT_CAP;
    std::string nau{};
    // Indexed by the band digit 1 to 8, so place 0 is not used.
    bool guany_pres[9] = {};

    PLATAFORMA_INSTRUMENT *P() { return md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument; }
    void Comentari(const std::string &linia)
    {
        AfegeixLiniaTextIdioma(&md->DescripcioGeneral.AspectesTecnics.comment, linia.c_str(), "\r\n", 0);
    }

    // Reads the spacecraft from the first nine characters and the sensor from a fixed distance
    // after a later colon. "Landsat-5" is exactly nine long: the hyphen at 7 splits it into the
    // name and "5".
    void Satellit(const std::string &valor)
    {
        std::string nou = valor.substr(0, 9);
        size_t guio = nou.find('-');
        if (guio != std::string::npos)
        {
            nau = nou.substr(guio + 1);
            AssignaPlataformaLandsat(md, nou.substr(0, guio) == "Landsat", nau.c_str());
        }
        // The search starts at position 10, past the spacecraft name, and only when the value
        // reaches that far.
        size_t dos_punts = valor.size() > 10 ? valor.find(':', 10) : std::string::npos;
        if (dos_punts == std::string::npos || dos_punts + 14 > valor.size()) return;
        std::string s = valor.substr(dos_punts + 14);
        // The sensor is compared whole, so a line ending left on it would make "TM" unknown.
        while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
            s.pop_back();
        DESCRIPCIO_BANDA *d = b->DescripcioBanda;
        if (s == "MSS")
        {
            sensor = SENSOR_LANDSAT_MSS;
            AssignaInstrumentLandsat(md, INSTRUMENT_MSS);
            // Seven bits hold values up to 2^7 - 1 = 127; TM below has eight and 255.
            d->BitsPerValue = 7;
            d->ToneGradation = 127;
        }
        else if (s == "TM")
        {
            sensor = SENSOR_LANDSAT_TM;
            AssignaInstrumentLandsat(md, INSTRUMENT_TM);
            d->BitsPerValue = 8;
            d->ToneGradation = 255;
        }
    }

    // The path is the text before the first blank; the row starts seven positions after the next
    // colon and ends at a dot, so "31.00" gives "31". The path passes through a number and loses
    // leading zeros, while the row is copied as text and keeps them.
    void Cami(const std::string &valor)
    {
        PLATAFORMA_INSTRUMENT *p = P();
        size_t blanc = valor.find(' ');
        if (!p || blanc == std::string::npos) return;
        CopiaCadenaLimitada(p->TipusEscena, "F", sizeof p->TipusEscena);
        snprintf(p->PathNumber, sizeof p->PathNumber, "%hu",
                 static_cast<unsigned short>(atoi(valor.substr(0, blanc).c_str())));
        size_t dos_punts = valor.find(':', blanc);
        if (dos_punts == std::string::npos || dos_punts + 7 > valor.size()) return;
        std::string fila = valor.substr(dos_punts + 7);
        size_t punt = fila.find('.');
        if (punt != std::string::npos) fila.resize(punt);
        CopiaCadenaLimitada(p->RowNumber, fila.c_str(), sizeof p->RowNumber);
    }

    // Elevation stands before the first blank and azimuth nine positions after the next colon. The
    // azimuth needs no end mark, as strtod stops at the first character that is not part of a
    // number.
    void Sol(const std::string &valor)
    {
        size_t blanc = valor.find(' ');
        if (blanc == std::string::npos) return;
        b->IluminationElevationAngle = strtod(valor.substr(0, blanc).c_str(), nullptr);
        size_t dos_punts = valor.find(':', blanc);
        if (dos_punts == std::string::npos || dos_punts + 9 > valor.size()) return;
        b->IluminationAzimuthAngle = strtod(valor.c_str() + dos_punts + 9, nullptr);
    }

    void Data(const std::string &valor)
    {
        INTERVAL_DATES buit;
        InicialitzaIntervalDates(&buit);
        AMBIT &a = b->ambit;
        size_t n = a.nContentDate;
        // The interval is added before the value is taken apart, so a line that cannot be read
        // still leaves a blank date in the list.
        if (AfegeixIntervalDates(&a.ContentDate, &n, &buit) != 0 || n == 0) return;
        a.nContentDate = static_cast<uint32_t>(n);
        DATA_HORA &d = a.ContentDate[n - 1].inici;
        size_t p = 0;
        int parts[3];
        // Three numbers, each ended by a blank: "1987 06 15 " gives 1987, 6 and 15 and leaves `p`
        // just after the last blank. They are stored only when all three were found, so no partial
        // date results.
        for (int &part : parts)
        {
            size_t blanc = valor.find(' ', p);
            if (blanc == std::string::npos) return;
            part = atoi(valor.substr(p, blanc - p).c_str());
            p = blanc + 1;
        }
        d.any = static_cast<int16_t>(parts[0]);
        d.mes = static_cast<uint8_t>(parts[1]);
        d.dia = static_cast<uint8_t>(parts[2]);
        size_t dos_punts = valor.find(':', p);
        if (dos_punts == std::string::npos || dos_punts + 3 > valor.size()) return;
        // The hour begins three positions after the colon that follows the date. Hour and minute
        // must end in a colon and the second in a dot; the first one missing ends the reading with
        // the earlier fields kept.
        size_t h = dos_punts + 3, fh = valor.find(':', h);
        if (fh == std::string::npos) return;
        d.tipus = TIPUS_DH_UTC;
        d.hora = static_cast<uint8_t>(atoi(valor.substr(h, fh - h).c_str()));
        size_t fm = valor.find(':', fh + 1);
        if (fm == std::string::npos) return;
        d.minut = static_cast<uint8_t>(atoi(valor.substr(fh + 1, fm - fh - 1).c_str()));
        size_t fs = valor.find('.', fm + 1);
        if (fs == std::string::npos) return;
        d.segon = static_cast<uint8_t>(atoi(valor.substr(fm + 1, fs - fm - 1).c_str()));
        d.centesimes = DH_CENTESIMES_NO_FIXADES;
    }

    // Splits the value at its first capital C: the date is before it and the time follows the next
    // colon. Blanks in the date become hyphens, so "1998 03 21" is noted as "1998-03-21". Without
    // the C nothing is noted; without the colon, only the date.
    void DataCompleta(const std::string &valor)
    {
        size_t c = valor.find('C');
        if (c == std::string::npos) return;
        std::string dia = Retalla(valor.substr(0, c));
        char text[MAX_LINIA_LANDSAT + 1];
        CopiaCadenaLimitada(text, dia.c_str(), sizeof text);
        TreuCometesDobles(text);
        for (char *q = text; *q; q++)
            if (*q == ' ') *q = '-';
        Comentari(std::string("Product Creation Date = ") + text);
        size_t dos_punts = valor.find(':', c);
        if (dos_punts == std::string::npos) return;
        CopiaCadenaLimitada(text, Retalla(valor.substr(dos_punts + 1)).c_str(), sizeof text);
        TreuCometesDobles(text);
        Comentari(std::string("Product Creation Time = ") + text);
    }

    // Takes a gain row only if its digit is the band of the image, and only the first such row.
    // Without an image name no row can match.
    void Guany(const std::string &numero, const std::string &text)
    {
        if (numero.size() != 1 || numero[0] < '1' || numero[0] > '8' || tija.empty()) return;
        int n = numero[0] - '0';
        std::string nom = prefix + numero;
        // For 8 the whole stem must equal prefix and number; for the others the ending is enough.
        bool acaba = n == 8 ? tija == nom : AcabaAmbBandaLandsat(tija, prefix.c_str(), numero.c_str());
        if (!acaba || guany_pres[n]) return;
        // The first word is skipped, the second is the gain and the third the offset: "7 0.63 -1.5
        // " gives 0.63 and -1.5. Both are cut out before either is stored, so a short row changes
        // nothing.
        size_t p = text.find(' ');
        if (p == std::string::npos) return;
        p = text.find_first_not_of(' ', p);
        if (p == std::string::npos) return;
        size_t f = text.find(' ', p);
        if (f == std::string::npos) return;
        std::string guany = text.substr(p, f - p);
        p = text.find_first_not_of(' ', f);
        if (p == std::string::npos) return;
        f = text.find(' ', p);
        std::string desplacament = text.substr(p, f == std::string::npos ? std::string::npos : f - p);
        b->DescripcioBanda->DN2L_ScaleFactorCoefficient = strtod(guany.c_str(), nullptr);
        b->DescripcioBanda->DN2L_OffsetCoefficient = strtod(desplacament.c_str(), nullptr);
        guany_pres[n] = true;
    }

    void Linia(char *linia)
    {
        // The separation below works on the line's own buffer, so the gain search uses this
        // untouched copy.
        std::string tota = linia;
        char *etiqueta, *valor;
        if (strchr(linia, ':') && SeparaLiniaLandsat(linia, ':', &etiqueta, &valor))
        {
            std::string e = etiqueta, v = valor;
            if (e == "NLAPS Version")
            {
                if (k == 0) Comentari("Processing Software = " + e);
            }
            else if (e == "Satellite")
                Satellit(v);
            else if (e == "Path/Strip no.")
                Cami(v);
            else if (e == "Sun Elevation")
                Sol(v);
            else if (e == "Scene center date")
                Data(v);
            else if (e == "Completion date")
            {
                // The record's comment is shared by its bands, so only band 0 adds the creation
                // lines.
                if (k == 0) DataCompleta(v);
            }
        }
        size_t barra = tota.find('|');
        if (barra == std::string::npos) return;
        std::string text = tota.substr(barra + 1);
        size_t tall = text.find('\r');
        if (tall == std::string::npos) tall = text.find('\n');
        if (tall != std::string::npos) text.resize(tall);
        // The added blank closes the last word, since the gain code finds word ends by looking for
        // one.
        Guany(Retalla(tota.substr(0, barra)), Retalla(text) + " ");
    }
};

// Drops the extension and keeps what follows the last underscore, or the whole name if there is
// none: "l5_b4.tif" gives "b4". A null image gives an empty stem, which matches no band.
std::string TijaNLAPS(const char *imatge)
{
    if (!imatge) return "";
    char nom[MIDA_CAMI];
    CopiaNomFitxerDeCami(nom, sizeof nom, imatge);
    if (char *punt = strrchr(nom, '.')) *punt = '\0';
    const char *guio = strrchr(nom, '_');
    return guio ? guio + 1 : nom;
}
} // namespace

int OmpleMDDesDeCapcaleraNLAPS(const char *imatge, const char *capcalera, METADADES_CAPA *md, uint32_t k,
                               int calibratge, const char *prefix)
{
    if (!capcalera || !md) return 1;
    CONJUNT_BANDES *bandes = BandesAmbBandaLandsat(md, k, MODUL);
    if (!bandes) return 1;
    std::string text;
    if (LlegeixTextLandsat(capcalera, text) != 0) return 1;
    BANDA_RASTER *b = &bandes->bandes[k];
    // Has to precede the reading loop: the satellite and gain handlers write through the band's
    // description without testing it.
    DESCRIPCIO_BANDA *d = NovaDescripcioBandaLandsat(md, b);
    if (!d) return 1;

    LECTURA_NLAPS l{.md = md, .b = b, .k = k, .tija = TijaNLAPS(imatge), .prefix = prefix ? prefix : ""};
    char linia[MAX_LINIA_LANDSAT + 1];
    const char *cursor = text.c_str();
    while (SeguentLiniaLandsat(cursor, linia))
        l.Linia(linia);

    // This empty range stays for an unknown sensor or spacecraft, so the search below makes no
    // turn and `id` remains 0. MSS bands are numbered 4 to 8 on Landsat 1 to 3 and 1 to 4 on
    // Landsat 4 and 5; TM uses 1 to 7.
    int primera = 0, darrera = -1;
    if (l.sensor == SENSOR_LANDSAT_MSS && (l.nau == "1" || l.nau == "2" || l.nau == "3"))
        primera = 4, darrera = 8;
    else if (l.sensor == SENSOR_LANDSAT_MSS && (l.nau == "4" || l.nau == "5"))
        primera = 1, darrera = 4;
    else if (l.sensor == SENSOR_LANDSAT_TM)
        primera = 1, darrera = 7;
    int id = 0;
    for (int n = primera; n <= darrera && id == 0 && !l.tija.empty(); n++)
        if (AcabaAmbBandaLandsat(l.tija, l.prefix.c_str(), std::to_string(n).c_str())) id = n;
    // An image with no recognised band is still imported, only without the data of a table row.
    if (id != 0)
        if (const FILA_BANDA_LANDSAT *fila = FilaBandaLandsat(l.sensor, l.nau.c_str(), id, true))
            if (!AplicaFilaBandaLandsat(b, fila)) return 1;

    if (calibratge == 0)
    {
        double min_l, max_l;
        bool rang = false;
        if (l.sensor == SENSOR_LANDSAT_MSS)
            rang = RangMSSLandsat(l.nau.c_str(), id, &min_l, &max_l);
        else if (l.sensor == SENSOR_LANDSAT_TM)
            rang = RangTMLandsat(l.nau.c_str(), id, 0, 0, true, &min_l, &max_l);
        // Without a table range the limits stay as they are, and the coefficients are still worked
        // out from the description.
        if (rang) d->MinL = min_l, d->MaxL = max_l;
        CoeficientsDesDeZeroLandsat(d);
    }
    else if (calibratge == 1)
        RangDeCoeficientsLandsat(d);
    CopiaCadenaLimitada(d->unitatsL, UNITATS_RADIANCIA_LANDSAT, sizeof d->unitatsL);
    b->MostrarUnitats = 1;
    CopiaCadenaLimitada(b->ResolutionUnits, "m", sizeof b->ResolutionUnits);
    // Waits until all lines are read, because it needs the spacecraft and the sensor, and runs for
    // band 0 only.
    if (k == 0 && CompletaRegistreLandsat(md, b, l.nau.c_str(), l.sensor, true) != 0) return 1;
    // Comes last and for every band, so that it sees the band with all its fields filled in.
    ActualitzaMDDesDeBandes(md);
    return 0;
}
