// One-layer maps and vector layers added to maps.
#include "kxz/map_writers.h"

#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_lists.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "img/raster_data_files.h"
#include "messages/general.h"
#include "rel/map_keys.h"
#include "rel/rel_names.h"
#include "relformat/rel_versions.h"
#include "vector/layer_extents.h"
#include "win32/codepages.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const size_t MIDA_TITOL = 256;
// Usable numbers run from 0 to 32766; this value and the one above it are the failure results of
// PrimeraSeccioCampLliure.
const unsigned MAX_SECCIONS_CAMP_MAPA = 32767;
const char *const PREFIX_CAMP_MAPA = "VECTOR_CAMP_MAPA";
const char MODUL[] = "map_writers.cpp";

// The number of a field-map section name without its prefix ("12"), written as the sections are
// named (no sign, no leading zero); -1 for any other text.
long NumeroSeccioCamp(const char *resta)
{
    if (!resta || !isdigit(static_cast<unsigned char>(resta[0])) || (resta[0] == '0' && resta[1] != '\0'))
        return -1;
    long n = 0;
    for (const char *c = resta; *c; c++)
    {
        // The limit is tested before each digit is added, so n is at most 32766 here and the
        // product cannot overflow. "32767" gives 32767, which marca then ignores; "327670" gives
        // -1 at its last digit.
        if (!isdigit(static_cast<unsigned char>(*c)) || n >= static_cast<long>(MAX_SECCIONS_CAMP_MAPA))
            return -1;
        n = n * 10 + (*c - '0');
    }
    return n;
}

// The smallest k whose field-map section neither exists in the map nor is a key of its view;
// MAX_SECCIONS_CAMP_MAPA when all are taken, above it after an out-of-memory message.
unsigned PrimeraSeccioCampLliure(const char *mapa)
{
    std::vector<bool> ocupat(MAX_SECCIONS_CAMP_MAPA, false);
    auto marca = [&](const char *resta)
    {
        const long n = NumeroSeccioCamp(resta);
        if (n >= 0 && n < static_cast<long>(MAX_SECCIONS_CAMP_MAPA)) ocupat[static_cast<size_t>(n)] = true;
    };
    size_t n_seccions = 0;
    char **seccions = DonaSeccionsAmbPrefixINI(mapa, &n_seccions, PREFIX_CAMP_MAPA, true);
    // One above the all-taken result, so that the caller can tell lack of memory, already
    // reported, from a map with no free number.
    if (!seccions) return MAX_SECCIONS_CAMP_MAPA + 1;
    // The names go to marca as they come, so the list has to hold them without the prefix; the
    // keys of the view have it cut off below.
    for (size_t i = 0; i < n_seccions; i++)
        marca(seccions[i]);
    AlliberaVectorCadenes(seccions, &n_seccions);
    size_t n_claus = 0;
    char **claus = DonaClausSeccioINI(mapa, "VISTA", &n_claus);
    if (!claus) return MAX_SECCIONS_CAMP_MAPA + 1;
    const size_t lon_prefix = strlen(PREFIX_CAMP_MAPA);
    // The length is tested first because the comparison copies lon_prefix bytes, which would run
    // past the end of a shorter key.
    for (size_t i = 0; i < n_claus; i++)
        if (strlen(claus[i]) >= lon_prefix &&
            KxIgualsSenseCas1252(std::string(claus[i], lon_prefix), PREFIX_CAMP_MAPA))
            marca(claus[i] + lon_prefix);
    AlliberaClausSeccioINI(claus);
    unsigned k = 0;
    while (k < MAX_SECCIONS_CAMP_MAPA && ocupat[k])
        k++;
    return k;
}

// Writes the map back and forgets it; false after message 40.
bool DesaMapa(const char *mapa, bool escrit)
{
    // Held to the end of the function, so that finding, saving and removing the cached file happen
    // under one lock.
    BLOQUEIG_CACHE_INI bloqueig;
    if (FITXER_INI *f = CercaFitxerINIEnCache(mapa))
    {
        // The save stands before the && so that it runs even when an earlier key failed; a failure
        // in either leaves escrit false.
        escrit = DesaFitxerINI(f) == 0 && escrit;
        TreuFitxerINIDeCache(f);
    }
    if (!escrit) MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, mapa);
    return escrit;
}

bool EscriuTitol(const char *mapa, const char *titol)
{
    return EscriuCadenaINI("DOCUMENT", "Titol", titol ? titol : "", mapa) != 0;
}

// The views are written last: they write the map back, with every key set before.
int AcabaMapa(const char *mapa, bool escrit, const ENVOLUPANT *env)
{
    // Called with false for its message and to take the half-written map out of the cache; the
    // result is 1 whatever the save gives.
    if (!escrit)
    {
        DesaMapa(mapa, false);
        return 1;
    }
    // The same extent is passed for both views, and the result of that call is returned as it is.
    // Without an extent, DesaMapa has to do the writing back.
    if (env) return EscriuEnvolupantMapa(env, env, mapa);
    return DesaMapa(mapa, true) ? 0 : 1;
}
} // namespace

int DonaPaletaITitolRaster(char *paleta, char *titol, const char *raster)
{
    // Both texts are emptied before anything can fail, so an early return leaves them as empty
    // strings.
    if (paleta) *paleta = '\0';
    if (titol) *titol = '\0';
    if (!raster) return 1;
    const std::string rel = DonaNomFitxerRel(raster, nullptr, false);
    if (EsCadenaEnBlanc(rel.c_str())) return 1;
    // The band is needed only for the palette: a caller that asks just for the title succeeds
    // without one. When the palette is asked and no band is found, the return comes before the
    // title is read.
    if (paleta)
    {
        const std::string banda = DonaBandaDeFitxerREL(nullptr, raster, rel.c_str());
        if (banda.empty()) return 1;
        // A band without a palette is not a failure: the text is emptied again and the title is
        // still read.
        if (LlegeixClauFitxerKXM(paleta, "COLOR_TEXT", banda.c_str(), "Color_", "Paleta", true, true,
                                 rel.c_str()) != 0)
            *paleta = '\0';
    }
    if (titol) LlegeixCadenaINI("IDENTIFICATION", "DatasetTitle", "", titol, MIDA_TITOL, rel.c_str());
    return 0;
}

int EscriuMapaRaster(const char *mapa, const char *raster, const char *paleta, const char *titol,
                     const ENVOLUPANT *env)
{
    if (!mapa || !raster) return 1;
    bool escrit = EscriuTitol(mapa, titol);
    // Success is 0 here but nonzero in EscriuCadenaINI, hence the opposite tests. The call comes
    // before && escrit so that the remaining keys are still written after one fails.
    escrit = EscriuClauFitxerKXM(raster, "RASTER_1", nullptr, nullptr, "Fitxer", false, mapa) == 0 && escrit;
    if (paleta && *paleta)
        escrit =
            EscriuClauFitxerKXM(paleta, "RASTER_1", nullptr, nullptr, "Paleta", true, mapa) == 0 && escrit;
    return AcabaMapa(mapa, escrit, env);
}

int EscriuMapaRGB(const char *mapa, const char *vermell, const char *verd, const char *blau,
                  const char *titol, const ENVOLUPANT *env)
{
    if (!mapa || !vermell || !verd || !blau) return 1;
    bool escrit = EscriuTitol(mapa, titol);
    const char *claus[3] = {"FitxerR", "FitxerG", "FitxerB"};
    const char *bandes[3] = {vermell, verd, blau};
    for (int i = 0; i < 3; i++)
        escrit =
            EscriuClauFitxerKXM(bandes[i], "RASTER_RGB_1", nullptr, nullptr, claus[i], false, mapa) == 0 &&
            escrit;
    return AcabaMapa(mapa, escrit, env);
}

int AfegeixCapaVectorMapa(const char *mapa, const char *capa, uint32_t color, float gruix, uint32_t opcions)
{
    if (!mapa || !capa) return 1;
    // The special default tells a map with no drawing order from one whose key is there, which
    // decides how the new section is named.
    const std::string ordre = LlegeixValorSencerINI("VISTA", "ordre", VALOR_CLAU_ABSENT_INI, mapa);
    char seccio[40];
    std::string ordre_nou;
    bool escriu_ordre = false;
    if (ordre == VALOR_CLAU_ABSENT_INI)
    {
        // The search stops at the first number without a section, leaving its name in seccio and
        // the count of sections before it in n. With VECTOR_1 and VECTOR_2 in the map, n is 2 and
        // seccio is "VECTOR_3".
        unsigned n = 0;
        for (;; n++)
        {
            snprintf(seccio, sizeof seccio, "VECTOR_%u", n + 1);
            if (!ExisteixSeccioINI(seccio, mapa)) break;
        }
        // Being first needs an explicit order that also names the sections already there:
        // "VECTOR_3,VECTOR_1,VECTOR_2" for n = 2. Without the option the map goes on without an
        // order key.
        if (opcions & CAPA_MAPA_PRIMERA)
        {
            ordre_nou = seccio;
            for (unsigned i = 1; i <= n; i++)
                ordre_nou += ",VECTOR_" + std::to_string(i);
            escriu_ordre = true;
        }
    }
    else
    {
        // A section is free when the map has none of that name and the view names none; the
        // names are read once, not looked up one number at a time.
        const unsigned k = PrimeraSeccioCampLliure(mapa);
        if (k >= MAX_SECCIONS_CAMP_MAPA)
        {
            // Only the exact limit means that all numbers are taken; a greater value has already
            // shown its out-of-memory message.
            if (k == MAX_SECCIONS_CAMP_MAPA)
                ErrorIntern(__LINE__, MODUL);
            return 1;
        }
        snprintf(seccio, sizeof seccio, "%s%u", PREFIX_CAMP_MAPA, k);
        // With "VECTOR_1" as the present order and k = 0, this gives "VECTOR_CAMP_MAPA0,VECTOR_1"
        // when first is asked and "VECTOR_1,VECTOR_CAMP_MAPA0" otherwise.
        ordre_nou = (opcions & CAPA_MAPA_PRIMERA) ? std::string(seccio) + "," + ordre : ordre + "," + seccio;
        escriu_ordre = true;
    }
    bool escrit = true;
    if (escriu_ordre) escrit = EscriuCadenaINI("VISTA", "ordre", ordre_nou.c_str(), mapa) != 0;
    escrit = EscriuClauFitxerKXM(capa, seccio, nullptr, nullptr, "Fitxer", false, mapa) == 0 && escrit;
    const VERSIO_REL simbolitzacio{4, 5, 0};
    escrit = EscriuVersSubVersVariant(mapa, seccio, "Simb_", &simbolitzacio) != 0 && escrit;
    if (opcions & CAPA_MAPA_COLOR_LINIA)
    {
        escrit = EscriuColorINI(seccio, "ColorLinia", color, mapa) != 0 && escrit;
        escrit = EscriuCadenaINI(seccio, "ColorConstant_L", "1", mapa) != 0 && escrit;
    }
    if (opcions & CAPA_MAPA_GRUIX_LINIA)
    {
        char text[64];
        // Two decimals are kept, so 1.5 is written as "1.50"; even the largest float, with 39
        // digits before the point, fits in the buffer.
        snprintf(text, sizeof text, "%.2f", static_cast<double>(gruix));
        escrit = EscriuCadenaINI(seccio, "GruixLinia", text, mapa) != 0 && escrit;
        escrit = EscriuCadenaINI(seccio, "GruixConstant_L", "1", mapa) != 0 && escrit;
        escrit = EscriuCadenaINI(seccio, "UnitatsGruix_L", "0", mapa) != 0 && escrit;
    }
    // Called even after a failed key, since it also reports the failure and removes the map from
    // the cache.
    return DesaMapa(mapa, escrit) ? 0 : 1;
}
