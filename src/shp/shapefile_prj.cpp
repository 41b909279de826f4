/*
 * Turns the WKT text of a ".prj" into one of the suite's reference system identifiers. The file is
 * read whole with its line breaks removed, then recognised by searching for known fragments,
 * ignoring case, not by parsing the WKT tree. ClassificaProjeccioDatumWKT gives a projection kind
 * and a datum; DonaSistRefDePrj then looks up the zone or parameter that kind needs and composes
 * the identifier from the pieces. An unrecognised datum or a missing UTM zone ends in an empty
 * identifier. The extraction functions work on plain text and can be used without a file.
 */
#include "shp/shapefile_prj.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr size_t MIDA_VALOR = 512;
// A ".prj" is a few hundred bytes; anything past this is not one.
constexpr long MIDA_MAXIMA_PRJ = 64 * 1024;

// The whole text of a ".prj" with its line breaks taken out, so that a fragment broken over lines
// (pretty-printed or folded text) is found as one. 0 read; 1 after message 3 (not opened) or 128
// (larger than a ".prj" can be, or unreadable).
int LlegeixTextPrj(const char *prj, std::string *text)
{
    text->clear();
    FILE *f = ObreFitxer(prj, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, prj);
        return 1;
    }
    char b[4096];
    size_t n;
    bool massa = false;
    while ((n = fread(b, 1, sizeof b, f)) > 0)
    {
        // Tested before the block is stored, so the text never grows past the limit. Line breaks
        // already dropped do not count: sixteen full blocks without any make 65536 characters and
        // still pass, one more byte does not.
        if (text->size() + n > static_cast<size_t>(MIDA_MAXIMA_PRJ))
        {
            massa = true;
            break;
        }
        for (size_t i = 0; i < n; i++)
            if (b[i] != '\r' && b[i] != '\n') text->push_back(b[i]);
    }
    // Taken before fclose, after which the stream may no longer be asked.
    bool error = ferror(f) != 0;
    fclose(f);
    if (massa || error)
    {
        text->clear();
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, prj);
        return 1;
    }
    return 0;
}

bool Conte(const std::string &text, const char *fragment)
{
    return CercaSubcadenaInsensible(text.c_str(), fragment) != nullptr;
}

bool IgualsTol(double a, double b)
{
    // The tolerance is absolute: 41.670004 matches 41.67, but 41.6701 does not.
    return fabs(a - b) <= 1e-05;
}

double ParametreText(const std::string &text, const char *nom)
{
    char valor[MIDA_VALOR];
    // A missing parameter reads as 0.0, the same as one written as zero. CercaZonaUTMText thus
    // takes a text without false northing as northern, and NomParallel gives "Equator" when there
    // is no standard parallel.
    if (!ExtreuParametreWKT(text.c_str(), nom, valor, sizeof valor)) return 0.0;
    return strtod(valor, nullptr);
}

// The zone of a "UTM" kind, in the whole text. False when it is found in no form, or when the
// two-character form has a false northing that tells no hemisphere.
bool CercaZonaUTMText(const std::string &text, char *zona);

// The hemisphere letter in capitals, whatever the case of the text.
bool CercaZonaUTM(const std::string &text, char *zona)
{
    if (!CercaZonaUTMText(text, zona)) return false;
    // DonaSistRefDePrj compares zones with strcmp, so "31n" has to become "31N" to be recognised
    // there.
    for (char *c = zona; *c; c++)
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
    return true;
}

bool CercaZonaUTMText(const std::string &text, char *zona)
{
    // The three-character forms come first because they carry their own hemisphere letter. The
    // bare "TM" would also match inside "UTM", so it is tried last.
    if (ExtreuZonaUTM(text.c_str(), "", 3, "UTM_Zone_", zona) ||
        ExtreuZonaUTM(text.c_str(), "", 3, "UTM Zone ", zona))
        return true;
    if (ExtreuZonaUTM(text.c_str(), "", 2, "TM", zona))
    {
        double fals_nord = ParametreText(text, "false_northing");
        if (fals_nord == 0.0 || fals_nord == 10000000.0)
        {
            // The short form brings two characters and the false northing supplies the third:
            // "TM30" gives "30N" with 0 and "30S" with 10000000.
            zona[2] = fals_nord == 0.0 ? 'N' : 'S';
            zona[3] = '\0';
            return true;
        }
    }
    return false;
}

const char *NomParallel(double paral)
{
    static const struct
    {
        double valor;
        const char *nom;
    } PARALLELS[] = {{40.6, "IHM-485-60k"}, {41.0, "IHM-486-60k"},  {41.1, "IHM-487-50k"},
                     {41.2, "IHM-488-50k"}, {41.67, "IHM-491-50k"}, {41.83, "IHM-492-50k"},
                     {42.25, "IHM-493-50k"}};
    // 41.2 gives "IHM-488-50k"; a parallel outside the table, 0 included, falls through to
    // "Equator".
    for (const auto &p : PARALLELS)
        if (IgualsTol(paral, p.valor)) return p.nom;
    return "Equator";
}
} // namespace

int ClassificaProjeccioDatumWKT(char *tipus, char *datum, const char *text)
{
    std::string t = text ? text : "";
    // The fragments have no closing quote, so they match as prefixes:
    // "Lambert_Conformal_Conic_2SP" is also "LCC". The opening quote keeps "Mercator" from
    // matching inside "Transverse_Mercator". A text with none of the four, an empty one included,
    // is "lat/long".
    const char *k = Conte(t, "PROJECTION[\"Transverse_Mercator")            ? "UTM"
                    : Conte(t, "PROJECTION[\"Lambert_Conformal_Conic")      ? "LCC"
                    : Conte(t, "PROJECTION[\"Lambert_Azimuthal_Equal_Area") ? "Lambert_Azimuthal_Equal_Area"
                    : Conte(t, "PROJECTION[\"Mercator")                     ? "MERCATOR"
                                                                            : "lat/long";
    const char *d = "";
    if (Conte(t, "DATUM[\"D_ED_1950") || Conte(t, "DATUM[\"D_European_1950") ||
        Conte(t, "DATUM[\"D_International_1924") || Conte(t, "DATUM[\"European Datum 1950") ||
        Conte(t, "DATUM[\"European_Datum_1950"))
        d = "ED50";
    else if (Conte(t, "DATUM[\"D_ETRS_1989") ||
             Conte(t, "DATUM[\"European_Terrestrial_Reference_System_1989") ||
             Conte(t, "DATUM[\"European Terrestrial Reference System 1989"))
        d = "ETRS89";
    else if (Conte(t, "DATUM[\"D_GGRS_1987"))
    {
        d = "GGRS87";
        // Leaving the "UTM" kind spares this grid the zone search, which would otherwise refuse
        // it. It ends as "TransverseMercator-Greece-GGRS87".
        if (Conte(t, "PROJECTION[\"Transverse_Mercator")) k = "TransverseMercator-Greece";
    }
    else if (Conte(t, "DATUM[\"D_WGS_1984") || Conte(t, "DATUM[\"WGS_1984") || Conte(t, "DATUM[\"D_WGS84") ||
             Conte(t, "DATUM[\"WGS84"))
        d = "WGS84";
    else if (Conte(t, "PROJCS[\"NTF_Lambert_III_Andorre"))
        d = "ANDORRA";
    CopiaCadenaLimitada(tipus, k, MIDA_ID_SIST_REF_PRJ);
    CopiaCadenaLimitada(datum, d, MIDA_ID_SIST_REF_PRJ);
    // Only the datum decides success; the kind is filled in either way.
    return *d ? 1 : 0;
}

int ExtreuZonaUTM(const char *text, const char *seguent, int n, const char *prefix, char *zona)
{
    // The caller's buffer must hold four characters. On failure this terminator is the only thing
    // written, so the first three keep their earlier contents.
    zona[3] = '\0';
    const char *p = text ? CercaSubcadenaInsensible(text, prefix) : nullptr;
    // Other lengths are refused because the result has to fit in three characters and a
    // terminator.
    if (!p || (n != 2 && n != 3)) return 0;
    // The characters after the prefix, continued in the next chunk when the text ends first; line
    // breaks between the two are no part of a zone.
    std::string resta;
    for (const char *c = p + strlen(prefix); *c; c++)
        if (*c != '\r' && *c != '\n') resta += *c;
    // With n at 3, a text ending in "UTM_Zone_3" and a next chunk starting "1N" give "31N". The
    // prefix itself must lie wholly in the first text.
    for (const char *c = seguent ? seguent : ""; *c && resta.size() < static_cast<size_t>(n); c++)
        if (*c != '\r' && *c != '\n') resta += *c;
    if (resta.size() < static_cast<size_t>(n)) return 0;
    memcpy(zona, resta.data(), n);
    zona[n] = '\0';
    return 1;
}

int ExtreuParametreWKT(const char *text, const char *nom, char *valor, size_t mida)
{
    // Emptied before anything can fail, so that a caller may convert the value without looking at
    // the result, as DonaSistRefDePrj does.
    if (valor && mida) valor[0] = '\0';
    if (!text || !nom || !valor || mida == 0) return 0;
    // The closing quote makes the name match whole. For "Standard_Parallel_1", the text
    // PARAMETER["Standard_Parallel_1", 41.2] yields "41.2".
    std::string clau = std::string("PARAMETER[\"") + nom + "\"";
    const char *p = CercaSubcadenaInsensible(text, clau.c_str());
    if (!p) return 0;
    p += clau.size();
    if (*p) p++; // the comma
    while (*p == ' ' || *p == '\t')
        p++;
    const char *fi = strchr(p, ']');
    if (!fi) return 0;
    // The bound at p matters when the value is only blanks: p already stands on the bracket, and
    // going further back would make the length below negative.
    while (fi > p && (fi[-1] == ' ' || fi[-1] == '\t'))
        fi--;
    size_t n = static_cast<size_t>(fi - p);
    // A value too long for the buffer is cut and still reported as found.
    if (n >= mida) n = mida - 1;
    memcpy(valor, p, n);
    valor[n] = '\0';
    return 1;
}

int CercaParametrePrj(const char *prj, const char *nom, char *valor, size_t mida)
{
    if (valor && mida) valor[0] = '\0';
    std::string text;
    // A file that cannot be read counts as a parameter not found, after the message LlegeixTextPrj
    // has shown.
    if (LlegeixTextPrj(prj, &text)) return 0;
    return ExtreuParametreWKT(text.c_str(), nom, valor, mida);
}

int DonaSistRefDePrj(const char *prj, char *id)
{
    id[0] = '\0';
    // Checked first so that a shapefile with no ".prj" gives 0 silently; LlegeixTextPrj would show
    // a message.
    if (!prj || ComprovaAccesFitxer(prj, 0) != 0) return 0;
    char tipus[MIDA_ID_SIST_REF_PRJ], datum[MIDA_ID_SIST_REF_PRJ];
    std::string text;
    if (LlegeixTextPrj(prj, &text)) return 0;
    if (!ClassificaProjeccioDatumWKT(tipus, datum, text.c_str())) return 0;
    char zona[4] = "";
    double parametre = 0.0;
    // A UTM kind whose zone cannot be found composes no identifier.
    if (strcmp(tipus, "UTM") == 0 && (!CercaZonaUTM(text, zona) || !zona[0])) return 0;
    if (strcmp(tipus, "MERCATOR") == 0) parametre = ParametreText(text, "Standard_Parallel_1");
    if (strcmp(tipus, "Lambert_Azimuthal_Equal_Area") == 0)
    {
        // The GDAL dialect names the same parameter by its centre.
        char valor[MIDA_VALOR];
        // If the second name is missing too, valor is left empty and the meridian becomes 0.0.
        if (!ExtreuParametreWKT(text.c_str(), "Central_Meridian", valor, sizeof valor))
            ExtreuParametreWKT(text.c_str(), "longitude_of_center", valor, sizeof valor);
        parametre = strtod(valor, nullptr);
    }

    std::string r;
    if (strcmp(tipus, "UTM") == 0)
    {
        // ED50 zones 28N to 31N are named without datum: "UTM-31N", against "UTM-33N-ED50" or
        // "UTM-31N-ETRS89".
        bool zona_ed50 =
            strcmp(datum, "ED50") == 0 && (strcmp(zona, "28N") == 0 || strcmp(zona, "29N") == 0 ||
                                           strcmp(zona, "30N") == 0 || strcmp(zona, "31N") == 0);
        r = std::string(tipus) + "-" + zona;
        if (!zona_ed50) r += std::string("-") + datum;
    }
    else if (strcmp(tipus, "LCC") == 0 && strcmp(datum, "ANDORRA") == 0)
        r = "Lambert_Conformal_Conic-AND01";
    else if (strcmp(tipus, "Lambert_Azimuthal_Equal_Area") == 0)
        r = IgualsTol(parametre, 10.0) ? "Lambert_Azimuthal_Equal_Area-1052-ETRS89"
                                       : "Lambert_Azimuthal_Equal_Area-9-48-ETRS89";
    else if (strcmp(tipus, "MERCATOR") == 0)
    {
        // Mercator is composed for these two datums only; with another, id stays empty and the
        // result is 0.
        if (strcmp(datum, "WGS84") == 0)
            r = std::string("Mercator-") + NomParallel(parametre) + "-WGS84";
        else if (strcmp(datum, "ED50") == 0)
            r = std::string("Mercator-") + NomParallel(parametre) + "-ED50-UB/ICC";
        else
            return 0;
    }
    else
        r = std::string(tipus) + "-" + datum;
    CopiaCadenaLimitada(id, r.c_str(), MIDA_ID_SIST_REF_PRJ);
    // Has to follow the copy, since it is given id itself, already composed, along with its size.
    if (strcmp(datum, "ED50") == 0) DonaIdGeodesOficial(id, MIDA_ID_SIST_REF_PRJ, nullptr, 0);
    return 1;
}

int DonaSistRefShapefile(const char *shp, char *id)
{
    id[0] = '\0';
    if (!shp || EsCadenaEnBlanc(shp)) return 1;
    std::string prj = std::string(DonaCamiSenseExtensio(shp)) + ".prj";
    // The sense of the result turns round here: DonaSistRefDePrj returns 1 when it has an
    // identifier, this function returns 0.
    return DonaSistRefDePrj(prj.c_str(), id) ? 0 : 1;
}
