// Landsat MTL import: one band of a raster record completed from the scene's Level-1 metadata
// file (older and newer key names alike), and the scene's time file.
#include "docrel/band_description.h"
#include "formats/landsat_metadata.h"
#include "formats/landsat_tables.h"
#include "general/dates.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "rel/platform_instrument.h"
#include "rel/technical_comments.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Completes one band of a raster record from the pairs of an MTL text, and the capture times of
// the first band from a separate time file. The import walks the groups once: some keys go
// straight into the record, while gains, radiance limits and the bands present wait in a shared
// reading state. Only when the whole text has been read is the image matched to a band, because
// that match needs the list of bands the file names. The band's table row, its radiance range and
// its coefficients follow in that order, each using what the former step left. The time file is
// consulted only when the MTL gave no time.
const char *const MODUL = "landsat_mtl.cpp";

// Compacts the text in place: the writing pointer never passes the reading one, so no second
// buffer is needed. Removing '-' from "2001-07-04" leaves "20010704", which the date code then
// cuts by position.
void TreuCaracter(char *text, char c)
{
    char *e = text;
    for (const char *l = text; *l; l++)
        if (*l != c) *e++ = *l;
    *e = '\0';
}

// The band id that a band-name key or a radiance key names by its suffix: "1" to "11", "61",
// "62", "6_VCID_1", "6_VCID_2"; 0 for none.
int IdDeSufix(const char *sufix)
{
    // The two halves of band 6 are tested before the number, since 61 and 62 lie outside the 1 to
    // 11 accepted below and would give 0.
    if (strcmp(sufix, "61") == 0 || strcmp(sufix, "6_VCID_1") == 0) return BANDA_ETM_6_BAIX;
    if (strcmp(sufix, "62") == 0 || strcmp(sufix, "6_VCID_2") == 0) return BANDA_ETM_6_ALT;
    char *fi = nullptr;
    long n = strtol(sufix, &fi, 10);
    // The number must use up the whole suffix: "6_VCID_3" stops at the underscore and gives 0, as
    // does an empty suffix.
    return *sufix && fi && *fi == '\0' && n >= 1 && n <= 11 ? static_cast<int>(n) : 0;
}

// The suffix of a key of the form prefix + suffix + end, or null.
const char *Sufix(const char *clau, const char *inici, const char *final, char *sufix, size_t mida)
{
    size_t a = strlen(inici), f = strlen(final), n = strlen(clau);
    // At least one character must remain between the two fixed parts. For "BAND61_FILE_NAME" the
    // lengths are 16, 4 and 10, which leaves the two characters "61"; "BAND_FILE_NAME" has 14 and
    // leaves none, so it is refused.
    if (n <= a + f || strncmp(clau, inici, a) != 0 || strcmp(clau + n - f, final) != 0) return nullptr;
    // A suffix as long as the buffer is refused too, as the final zero needs one place.
    if (n - a - f >= mida) return nullptr;
    memcpy(sufix, clau + a, n - a - f);
    sufix[n - a - f] = '\0';
    return sufix;
}

// What one pass over the file gathers for band `k`. The arrays are indexed by band id, with 0
// standing for no band. `md` and `b` are borrowed from the caller, and so is `prefix`, which must
// outlive the reading.
struct LECTURA_MTL
{
    METADADES_CAPA *md;
    BANDA_RASTER *b;
    uint32_t k;
    std::string tija;
    const char *prefix;
    SENSOR_LANDSAT sensor = SENSOR_LANDSAT_CAP;
    std::string nau{};
    // Year and month are kept apart from the record because the TM radiance tables are chosen with
    // them; they stay 0 when the file has no usable date.
    int any = 0, mes = 0;
    bool te_data = false, te_hora = false;
    bool banda_present[N_IDS_BANDA_LANDSAT] = {};
    double lmax[N_IDS_BANDA_LANDSAT] = {}, lmin[N_IDS_BANDA_LANDSAT] = {};
    // These flags tell a limit that was read as 0 from one that never appeared. The limits are
    // used only when both are present.
    bool te_lmax[N_IDS_BANDA_LANDSAT] = {}, te_lmin[N_IDS_BANDA_LANDSAT] = {};
    std::string guany[N_IDS_BANDA_LANDSAT] = {};

    // May be null: code that writes through it has to test it first.
    PLATAFORMA_INSTRUMENT *P() { return md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument; }
    bool EsETM7() const { return sensor == SENSOR_LANDSAT_ETM && nau == "7"; }
    bool EsOLI8() const { return sensor == SENSOR_LANDSAT_OLI && nau == "8"; }

    // The last date of the band, made when the list is empty.
    INTERVAL_DATES *DarreraData()
    {
        AMBIT &a = b->ambit;
        if (a.nContentDate == 0)
        {
            INTERVAL_DATES buit;
            InicialitzaIntervalDates(&buit);
            size_t n = 0;
            if (AfegeixIntervalDates(&a.ContentDate, &n, &buit) != 0) return nullptr;
            a.nContentDate = static_cast<uint32_t>(n);
        }
        // Points into the table itself. Appending receives the table pointer by address and may
        // change it, so ask again after an append instead of keeping this result.
        return &a.ContentDate[a.nContentDate - 1];
    }
};

// Takes one pair of the product group, with the double quotes already removed, and may shorten
// `valor` in place. Values too short for their fixed positions are ignored without a message.
void LlegeixProductMetadata(LECTURA_MTL &l, const char *clau, char *valor)
{
    char sufix[16];
    if (strcmp(clau, "PROCESSING_SOFTWARE") == 0)
    {
        // The comment belongs to the whole record, so only band 0 writes it; otherwise importing
        // several bands would repeat the line for each.
        if (l.k == 0)
        {
            std::string linia = std::string("Processing Software = ") + valor;
            AfegeixLiniaTextIdioma(&l.md->DescripcioGeneral.AspectesTecnics.comment, linia.c_str(), "\r\n",
                                   0);
        }
    }
    else if (strcmp(clau, "SPACECRAFT_ID") == 0)
    {
        TreuCaracter(valor, '"');
        // The number is what follows the first 't', or the first 'T' if there is no small one,
        // less one underscore: "Landsat7" and "LANDSAT_7" both give "7".
        const char *t = strchr(valor, 't');
        if (!t) t = strchr(valor, 'T');
        l.nau.clear();
        if (t)
        {
            t++;
            if (*t == '_') t++;
            l.nau = t;
        }
        // Without a spacecraft number the platform is not named.
        if (l.nau.empty() || l.nau.find_first_not_of("0123456789") != std::string::npos)
            l.nau.clear();
        else
            AssignaPlataformaLandsat(l.md, true, l.nau.c_str());
    }
    else if (strcmp(clau, "SENSOR_ID") == 0)
    {
        TreuCaracter(valor, '"');
        uint32_t fila;
        // An unknown sensor resets the state, so that no earlier SENSOR_ID line goes on choosing
        // the tables.
        if (SensorLandsat(valor, &l.sensor, &fila))
            AssignaInstrumentLandsat(l.md, fila);
        else
            l.sensor = SENSOR_LANDSAT_CAP;
    }
    else if (strcmp(clau, "ACQUISITION_DATE") == 0 || strcmp(clau, "DATE_ACQUIRED") == 0)
    {
        TreuCaracter(valor, '-');
        // Eight characters are needed for the cuts at 0, 4 and 6: "20010704" gives 2001, 07 and
        // 04.
        if (strlen(valor) < 8) return;
        char any[5], mes[3], dia[3];
        snprintf(any, sizeof any, "%.4s", valor);
        snprintf(mes, sizeof mes, "%.2s", valor + 4);
        snprintf(dia, sizeof dia, "%.2s", valor + 6);
        INTERVAL_DATES buit;
        InicialitzaIntervalDates(&buit);
        AMBIT &a = l.b->ambit;
        size_t n = a.nContentDate;
        // Each date line adds an interval of its own to the band's list; it does not replace those
        // already there.
        if (AfegeixIntervalDates(&a.ContentDate, &n, &buit) != 0) return;
        a.nContentDate = static_cast<uint32_t>(n);
        if (n == 0) return;
        // The reference is taken after the append, when the table pointer and its count are up to
        // date.
        DATA_HORA &d = a.ContentDate[n - 1].inici;
        l.any = atoi(any);
        l.mes = atoi(mes);
        d.any = static_cast<int16_t>(l.any);
        d.mes = static_cast<uint8_t>(l.mes);
        d.dia = static_cast<uint8_t>(atoi(dia));
        l.te_data = true;
    }
    else if (strcmp(clau, "SCENE_CENTER_SCAN_TIME") == 0 || strcmp(clau, "SCENE_CENTER_TIME") == 0)
    {
        TreuCaracter(valor, ':');
        // Without colons "10:15:30.12Z" is "101530.12Z", cut into 10, 15 and 30; the fraction is
        // not read, hence the mark for hundredths not set below.
        if (strlen(valor) < 6) return;
        // The time joins the band's last date, so the date line has to come first for both to
        // share an interval. With an empty list a blank interval is made to hold it.
        INTERVAL_DATES *interval = l.DarreraData();
        if (!interval) return;
        char part[3];
        DATA_HORA &d = interval->inici;
        d.tipus = TIPUS_DH_UTC;
        snprintf(part, sizeof part, "%.2s", valor);
        d.hora = static_cast<uint8_t>(atoi(part));
        snprintf(part, sizeof part, "%.2s", valor + 2);
        d.minut = static_cast<uint8_t>(atoi(part));
        snprintf(part, sizeof part, "%.2s", valor + 4);
        d.segon = static_cast<uint8_t>(atoi(part));
        d.centesimes = DH_CENTESIMES_NO_FIXADES;
        // Set only once a full time is stored; it keeps the import from turning to the time file.
        l.te_hora = true;
    }
    else if (strcmp(clau, "WRS_PATH") == 0 || strcmp(clau, "WRS_ROW") == 0 ||
             strcmp(clau, "STARTING_ROW") == 0)
    {
        PLATAFORMA_INSTRUMENT *p = l.P();
        if (!p) return;
        CopiaCadenaLimitada(p->TipusEscena, "F", sizeof p->TipusEscena);
        char *camp = strcmp(clau, "WRS_PATH") == 0 ? p->PathNumber : p->RowNumber;
        // Passing through a number drops leading zeros: "034" is stored as "34".
        snprintf(camp, sizeof p->PathNumber, "%hu", static_cast<unsigned short>(atoi(valor)));
    }
    else if (int id = Sufix(clau, "BAND", "_FILE_NAME", sufix, sizeof sufix)    ? IdDeSufix(sufix)
                      : Sufix(clau, "FILE_NAME_BAND_", "", sufix, sizeof sufix) ? IdDeSufix(sufix)
                                                                                : 0)
        l.banda_present[id] = true;
}

// Sorts a radiance limit by key into the minimum or maximum array of its band. "LMAX_BAND61" and
// "RADIANCE_MAXIMUM_BAND_6_VCID_1" reach the same slot, so the rest of the import need not know
// which key style the file uses.
void LlegeixRadiancia(LECTURA_MTL &l, const char *clau, const char *valor)
{
    char sufix[16];
    int id = 0;
    bool maxim = false;
    if (Sufix(clau, "LMAX_BAND", "", sufix, sizeof sufix))
        id = IdDeSufix(sufix), maxim = true;
    else if (Sufix(clau, "LMIN_BAND", "", sufix, sizeof sufix))
        id = IdDeSufix(sufix);
    else if (Sufix(clau, "RADIANCE_MAXIMUM_BAND_", "", sufix, sizeof sufix))
        id = IdDeSufix(sufix), maxim = true;
    else if (Sufix(clau, "RADIANCE_MINIMUM_BAND_", "", sufix, sizeof sufix))
        id = IdDeSufix(sufix);
    // Bands 9 to 11 only by the newer keys.
    if (id == 0 || (id >= 9 && id <= 11 && clau[0] == 'L')) return;
    double v = strtod(valor, nullptr);
    (maxim ? l.lmax : l.lmin)[id] = v;
    (maxim ? l.te_lmax : l.te_lmin)[id] = true;
}

// Sun angles go directly into the band, but gains are held by band id, since the image's own band
// is not known yet.
void LlegeixParametres(LECTURA_MTL &l, const char *clau, const char *valor)
{
    // The BAND6_GAIN1 and BAND6_GAIN2 keys are compared whole because they end in a digit after
    // "_GAIN", which the general form BAND + number + _GAIN cannot match. A single GAIN_BAND_6
    // serves both halves of band 6.
    char sufix[16];
    if (strcmp(clau, "SUN_AZIMUTH") == 0)
        l.b->IluminationAzimuthAngle = strtod(valor, nullptr);
    else if (strcmp(clau, "SUN_ELEVATION") == 0)
        l.b->IluminationElevationAngle = strtod(valor, nullptr);
    else if (strcmp(clau, "BAND6_GAIN1") == 0 || strcmp(clau, "GAIN_BAND_6_VCID_1") == 0)
        l.guany[BANDA_ETM_6_BAIX] = valor;
    else if (strcmp(clau, "BAND6_GAIN2") == 0 || strcmp(clau, "GAIN_BAND_6_VCID_2") == 0)
        l.guany[BANDA_ETM_6_ALT] = valor;
    else if (strcmp(clau, "GAIN_BAND_6") == 0)
        l.guany[BANDA_ETM_6_BAIX] = l.guany[BANDA_ETM_6_ALT] = valor;
    else if (int id = Sufix(clau, "BAND", "_GAIN", sufix, sizeof sufix)    ? IdDeSufix(sufix)
                      : Sufix(clau, "GAIN_BAND_", "", sufix, sizeof sufix) ? IdDeSufix(sufix)
                                                                           : 0)
        if (id <= 8) l.guany[id] = valor;
}

// The band of the image among the bands the file names: a stem that ends with a band's own
// ending (prefix and number) is that band; only otherwise the ending with a "0" after the
// number counts, so that "B10" is band 10 of a scene that has one, and band 1 of the others.
int IdentificaBanda(const LECTURA_MTL &l, bool *exacte)
{
    static const struct
    {
        int id;
        // The second ending is null for the bands with a single form, and the loop passes over it.
        const char *finals[2];
    } propis[] = {{1, {"1"}},
                  {2, {"2"}},
                  {3, {"3"}},
                  {4, {"4"}},
                  {5, {"5"}},
                  {6, {"6"}},
                  {7, {"7"}},
                  {8, {"8"}},
                  {9, {"9"}},
                  {10, {"10"}},
                  {11, {"11"}},
                  {BANDA_ETM_6_BAIX, {"61", "6_VCID_1"}},
                  {BANDA_ETM_6_ALT, {"62", "6_VCID_2"}}};
    // Only bands that the file names can match, so a stem ending like band 10 is not taken for it
    // in a scene without one.
    for (const auto &p : propis)
        for (const char *f : p.finals)
            if (f && l.banda_present[p.id] && AcabaAmbBandaLandsat(l.tija, l.prefix, f))
            {
                *exacte = true;
                return p.id;
            }
    for (int id = 1; id <= 9; id++)
    {
        // For id 1 this builds "10", for id 9 "90".
        char f[3] = {static_cast<char>('0' + id), '0', '\0'};
        if (l.banda_present[id] && AcabaAmbBandaLandsat(l.tija, l.prefix, f))
        {
            *exacte = false;
            // The inexact match is reported to the caller, which then refuses the file's radiance
            // limits for band 9.
            return id;
        }
    }
    // No match is not an error: the caller still fills the general data but skips what depends on
    // the band.
    return 0;
}

// Reads the groups of the outer group into the state and the record.
void LlegeixGrups(LECTURA_MTL &l, const std::string &text)
{
    // Groups outside this list are skipped, because `grup` stays empty while their pairs go by.
    static const char *const grups[] = {"METADATA_FILE_INFO", "PRODUCT_METADATA", "MIN_MAX_RADIANCE",
                                        "PRODUCT_PARAMETERS", "IMAGE_ATTRIBUTES"};
    char linia[MAX_LINIA_LANDSAT + 1];
    const char *cursor = text.c_str();
    bool exterior = false;
    std::string grup;
    char *clau, *valor;
    while (SeguentParellGrupL1Landsat(cursor, linia, &exterior, &clau, &valor))
    {
        if (grup.empty())
        {
            // Leaving the outer group clears the flag that the pair reader gets on its next call.
            if (strcmp(clau, "END_GROUP") == 0 && strcmp(valor, "L1_METADATA_FILE") == 0)
                exterior = false;
            else if (strcmp(clau, "GROUP") == 0)
                for (const char *g : grups)
                    if (strcmp(valor, g) == 0) grup = g;
            continue;
        }
        if (strcmp(clau, "END_GROUP") == 0)
        {
            // The two parameter groups may be closed by either name. Any other END_GROUP that does
            // not match the open group is ignored, and the group stays open.
            bool parametres = grup == "PRODUCT_PARAMETERS" || grup == "IMAGE_ATTRIBUTES";
            if (valor == grup || (parametres && (strcmp(valor, "PRODUCT_PARAMETERS") == 0 ||
                                                 strcmp(valor, "IMAGE_ATTRIBUTES") == 0)))
                grup.clear();
            continue;
        }
        if (grup == "METADATA_FILE_INFO")
        {
            if (strcmp(clau, "PRODUCT_CREATION_TIME") == 0 && l.k == 0)
            {
                std::string linia_comentari =
                    std::string("Product Creation Time = ") + TreuCometesDobles(valor);
                AfegeixLiniaTextIdioma(&l.md->DescripcioGeneral.AspectesTecnics.comment,
                                       linia_comentari.c_str(), "\r\n", 0);
            }
            continue;
        }
        // Quotes are taken off once here, so the handlers can compare and convert plain text. The
        // file-info group above does this itself for the one value it uses.
        TreuCometesDobles(valor);
        if (grup == "PRODUCT_METADATA")
            LlegeixProductMetadata(l, clau, valor);
        else if (grup == "MIN_MAX_RADIANCE")
            LlegeixRadiancia(l, clau, valor);
        else
            LlegeixParametres(l, clau, valor);
    }
}

// Walks the text with its own cursor and stops at the first match, so the real reading still
// starts from the beginning.
bool TeGrupL1(const std::string &text)
{
    char linia[MAX_LINIA_LANDSAT + 1];
    const char *cursor = text.c_str();
    char *clau, *valor;
    while (SeguentLiniaLandsat(cursor, linia))
        if (SeparaLiniaLandsat(linia, '=', &clau, &valor) && strcmp(clau, "GROUP") == 0 &&
            strcmp(valor, "L1_METADATA_FILE") == 0)
            return true;
    return false;
}
} // namespace

int OmpleMDDesDeMTLLandsat(const char *imatge, const char *mtl, METADADES_CAPA *md, const char *hores,
                           uint32_t k, int calibratge, const char *prefix)
{
    if (!mtl || !md) return 1;
    CONJUNT_BANDES *bandes = BandesAmbBandaLandsat(md, k, MODUL);
    if (!bandes) return 1;
    std::string text;
    // Reading and checking the text come before the band's new description is requested, so a
    // wrong file ends the import earlier.
    if (LlegeixTextLandsat(mtl, text) != 0) return 1;
    // Today's Collection 2 files open with another group: they are not read as if empty.
    if (!TeGrupL1(text))
    {
        MostraErrorMissatge(msg_general::Fitxer_s_sense_grup_L1_METADATA_FILE, mtl);
        return 1;
    }
    BANDA_RASTER *b = &bandes->bandes[k];
    DESCRIPCIO_BANDA *d = NovaDescripcioBandaLandsat(md, b);
    if (!d) return 1;
    CopiaCadenaLimitada(d->unitatsL, UNITATS_RADIANCIA_LANDSAT, sizeof d->unitatsL);
    b->MostrarUnitats = 1;
    CopiaCadenaLimitada(b->ResolutionUnits, "m", sizeof b->ResolutionUnits);

    LECTURA_MTL l{.md = md, .b = b, .k = k, .tija = TijaMTLLandsat(imatge), .prefix = prefix ? prefix : ""};
    // Must finish before the band is identified: file names, gains and limits may stand in any
    // order in the text.
    LlegeixGrups(l, text);

    bool exacte = false;
    int id = IdentificaBanda(l, &exacte);
    if (id != 0)
        if (const FILA_BANDA_LANDSAT *fila = FilaBandaLandsat(l.sensor, l.nau.c_str(), id, false))
            if (!AplicaFilaBandaLandsat(b, fila)) return 1;
    // Only the first letter of the gain matters, and only for ETM on Landsat 7; a zero character
    // means that no gain is known.
    const char guany = id != 0 && l.EsETM7() && !l.guany[id].empty() ? l.guany[id][0] : '\0';

    if (calibratge == 1 && id != 0)
    {
        double min_l, max_l;
        // Stays false for the other sensors or when the tables have no range; the description then
        // keeps the limits it already has.
        bool rang = false;
        if (l.EsETM7())
            rang = RangETMLandsat(id, guany, &min_l, &max_l);
        else if (l.sensor == SENSOR_LANDSAT_TM)
            rang = RangTMLandsat(l.nau.c_str(), id, l.any, l.mes, false, &min_l, &max_l);
        if (rang) d->MinL = min_l, d->MaxL = max_l;
    }
    // Gain H is stored as 2, L as 1, and a missing or different letter as 3.
    if (l.EsETM7()) d->CalibRadiom = guany == 'H' ? 2 : guany == 'L' ? 1 : 3;
    d->BitsPerValue = l.EsOLI8() ? 12 : 8;
    // The highest value the bits can hold: 2^12 - 1 = 4095 and 2^8 - 1 = 255. It is set, like the
    // range above, before the coefficients are worked out from the description.
    d->ToneGradation = l.EsOLI8() ? 4095 : 255;
    if (calibratge == 1)
        CoeficientsDosPuntsLandsat(d);
    else if (calibratge == 0 && id != 0 && (exacte || id < 9) && l.te_lmax[id] && l.te_lmin[id])
        CoeficientsDeLimitsLandsat(d, l.lmin[id], l.lmax[id], l.EsOLI8());

    // A missing time does not fail the import: it comes from the time file, or the user is told
    // that it is not documented.
    if (!l.te_hora)
    {
        if (hores)
        {
            if (INTERVAL_DATES *interval = l.DarreraData())
            {
                // The time file supplies only clock times, so the end takes the day of the start
                // before they are read.
                interval->fi.any = interval->inici.any;
                interval->fi.mes = interval->inici.mes;
                interval->fi.dia = interval->inici.dia;
            }
            // The result is not tested: a time file that cannot be read leaves the band imported
            // without those times.
            LlegeixHoresFitxerMetaLandsat(hores, md);
        }
        else
            MostraInformacioMissatge(msg_general::Hora_captura_no_documentada);
    }
    // Data of the whole record is completed with band 0 only, and last, when spacecraft and sensor
    // are known.
    if (k == 0 && CompletaRegistreLandsat(md, b, l.nau.c_str(), l.sensor, false) != 0) return 1;
    return 0;
}

namespace
{
// One time of the time file: a quote, then year:day:hour:minute:second.fraction.
void LlegeixHora(char *valor, DATA_HORA *d)
{
    // Works from the colons: in "2001:185:10:15:30.5 the second and third enclose the hour 10, the
    // third and fourth the minute 15, and the dot ends the second 30. Year and day are skipped, so
    // the date in `d` is kept. A text that breaks off early leaves the later fields as they were.
    if (*valor) valor++;
    TreuBlancsExtrems(valor);
    char *p[4] = {};
    char *c = valor;
    for (int i = 0; i < 4; i++)
    {
        c = strchr(c, ':');
        if (!c) break;
        p[i] = c++;
    }
    // Without the third colon the hour has no end, and nothing is stored.
    if (!p[1] || !p[2]) return;
    d->tipus = TIPUS_DH_UTC;
    d->hora = static_cast<uint8_t>(atoi(std::string(p[1] + 1, p[2]).c_str()));
    if (!p[3]) return;
    d->minut = static_cast<uint8_t>(atoi(std::string(p[2] + 1, p[3]).c_str()));
    char *punt = strchr(p[3], '.');
    if (!punt) return;
    d->segon = static_cast<uint8_t>(atoi(std::string(p[3] + 1, punt).c_str()));
    d->centesimes = DH_CENTESIMES_NO_FIXADES;
}
} // namespace

int LlegeixHoresFitxerMetaLandsat(const char *hores, METADADES_CAPA *md)
{
    if (!hores || !md) return 1;
    // The table is cast only when its type says that it holds bands; any other type counts as
    // having none.
    auto *bandes =
        md->TaulaBD.tipus == TAULA_BD_BANDES ? static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula) : nullptr;
    // A record without bands is an error of the calling code, not of the file, so it is reported
    // as internal.
    if (!bandes || bandes->n_bandes == 0)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    std::string text;
    if (LlegeixTextLandsat(hores, text) != 0) return 1;
    // The times go into the first date, made when the band has none.
    AMBIT &a = bandes->bandes[0].ambit;
    if (a.nContentDate == 0)
    {
        INTERVAL_DATES buit;
        InicialitzaIntervalDates(&buit);
        size_t n = 0;
        if (AfegeixIntervalDates(&a.ContentDate, &n, &buit) != 0)
        {
            MostraSenseMemoria();
            return 1;
        }
        a.nContentDate = static_cast<uint32_t>(n);
    }
    char linia[MAX_LINIA_LANDSAT + 1];
    const char *cursor = text.c_str();
    char *clau, *valor;
    // Groups are not followed here: the two keys count wherever they stand, and if one is repeated
    // the later line overwrites the earlier.
    while (SeguentLiniaLandsat(cursor, linia))
    {
        if (!SeparaLiniaLandsat(linia, '=', &clau, &valor)) continue;
        if (strcmp(clau, "start_time") == 0)
            LlegeixHora(valor, &a.ContentDate[0].inici);
        else if (strcmp(clau, "stop_time") == 0)
            LlegeixHora(valor, &a.ContentDate[0].fi);
    }
    return 0;
}
