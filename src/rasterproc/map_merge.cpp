/*
 * Builds one map out of several by copying their INI sections into a new file. FusionaMapes walks
 * the inputs in request order, passes over those off the requested extent, and takes each one's
 * layer sections in its draw order. The layer files go through one list of absolute paths, so a
 * file met in two maps is copied once, and an accepted section gets the next number of its kind.
 * The first map kept also gives its sections that are not layers. Draw order and view are written
 * last, because they depend on the final counters and on the united extent.
 */
#include "rasterproc/map_merge.h"

#include "general/growable_array.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "rel/map_keys.h"
#include "relformat/rel_versions.h"
#include "vector/layer_extents.h"
#include "win32/codepages.h"
#include "win32/gcc_diagnostics.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The length test comes first, so a text shorter than the prefix is no match and substr compares
// as many characters as the prefix has.
bool Comenca(const std::string &text, const char *prefix)
{
    const size_t n = strlen(prefix);
    return text.size() >= n && KxIgualsSenseCas1252(text.substr(0, n), prefix);
}

std::string Retalla(const std::string &s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

bool TeFitxer(const char *seccio, const char *clau, const char *mapa)
{
    char valor[512];
    LlegeixCadenaINI(seccio, clau, "", valor, sizeof valor, mapa);
    return !EsCadenaEnBlanc(valor);
}

// The draw order of a map: its "ordre", or for maps of version 1 the sections it has.
std::string OrdreMapa(const char *mapa)
{
    VERSIO_REL v{1, 0, 0};
    LlegeixVersSubVersVariant(mapa, "VERSIO", "", &v);
    // From version 2 on the order is the map's own text; below that it is put together from the
    // sections whose file key is filled.
    if (v.versio >= 2) return LlegeixValorSencerINI("VISTA", "ordre", "", mapa);
    std::string ordre;
    if (TeFitxer("RASTER_1", "Fitxer", mapa)) ordre = "RASTER_1";
    if (TeFitxer("RASTER_RGB_1", "FitxerR", mapa))
        ordre += std::string(ordre.empty() ? "" : ",") + "RASTER_RGB_1";
    // The vector sections end at the first number without a file: with VECTOR_1, VECTOR_2 and
    // VECTOR_4 filled, the order gets the first two.
    for (uint32_t k = 1;; k++)
    {
        const std::string s = "VECTOR_" + std::to_string(k);
        if (!TeFitxer(s.c_str(), "Fitxer", mapa)) break;
        ordre += (ordre.empty() ? "" : ",") + s;
    }
    return ordre;
}

// Copies a section's text into the new map under `nova` and makes its file keys lead to the
// same files from there. 1 out of memory.
int CopiaSeccio(const char *seccio, const char *nova, const char *mapa, const char *desti)
{
    std::vector<char> text(65536);
    LlegeixSeccioINI(seccio, text.data(), text.size(), mapa, nullptr);
    EscriuSeccioINI(nova, text.data(), desti);
    // Works on the section under its new name in the new map, so it has to come after the text has
    // been written there.
    ReubicaFitxersCapa(nova, desti, mapa);
    return 0;
}

void EnvolupantMapa(const PARAMETRES_MOSAIC *p, uint32_t k, ENVOLUPANT *e)
{
    if (p->EnvolupantsEntrada)
    {
        *e = p->EnvolupantsEntrada[k];
        return;
    }
    *e = VistaMapa(p->NomsEntrada[k]);
}
} // namespace

int AfegeixFitxerCapaMapa(const char *seccio, const char *clau, const char *mapa, uint32_t *index,
                          char ***llista, uint32_t *n, uint32_t *capacitat, int afegeix)
{
    char valor[512];
    LlegeixCadenaINI(seccio, clau, "", valor, sizeof valor, mapa);
    if (EsCadenaEnBlanc(valor)) return 2;
    char dir[MIDA_CAMI], cami[MIDA_CAMI];
    CopiaDirectoriDeCami(dir, sizeof dir, mapa);
    CopiaCadenaLimitada(cami, valor, sizeof cami);
    const char *resolt = ResolCamiRelatiu(dir, cami, true);
    const std::string absolut = resolt ? resolt : cami;
    for (uint32_t i = 0; i < *n; i++)
        if ((*llista)[i] && KxIgualsSenseCas1252((*llista)[i], absolut))
        {
            if (index) *index = i;
            return 1;
        }
    if (*n >= *capacitat)
    {
        const auto abans = *capacitat;
        if (!AmpliaVector(*llista, *capacitat, static_cast<size_t>(*n) + 1, 10)) return 3;
        // New slots must be null: the slot at the count is freed before it is filled, and
        // FusionaMapes frees up to the capacity.
        memset(*llista + abans, 0, static_cast<size_t>(*capacitat - abans) * sizeof(char *));
    }
    // A call with `afegeix` 0 leaves its path in this slot without counting it; the next call that
    // gets here replaces it.
    free((*llista)[*n]);
    if (!((*llista)[*n] = strdup(absolut.c_str())))
    {
        MostraSenseMemoria();
        return 3;
    }
    if (index) *index = *n;
    if (afegeix) (*n)++;
    return 0;
}

ENVOLUPANT VistaMapa(const char *mapa)
{
    auto llegeix = [&](const char *clau, double defecte)
    {
        char valor[128];
        LlegeixCadenaINI("VISTA_GENERAL", clau, "", valor, sizeof valor, mapa);
        char *fi = nullptr;
        const double v = strtod(valor, &fi);
        // A key that is missing or does not start with a number gives the default; "12abc" gives
        // 12.
        return fi && fi != valor ? v : defecte;
    };
    ENVOLUPANT e{llegeix("MinX", VALOR_ENVOLUPANT_BUIT), llegeix("MaxX", -VALOR_ENVOLUPANT_BUIT),
                 llegeix("MinY", VALOR_ENVOLUPANT_BUIT), llegeix("MaxY", -VALOR_ENVOLUPANT_BUIT)};
    // An axis without a usable maximum loses its minimum too, so that a half-written view does not
    // pass for an extent.
    if (!EsValorEnvolupantMosaic(e.MaxX)) e.MinX = VALOR_ENVOLUPANT_BUIT;
    if (!EsValorEnvolupantMosaic(e.MaxY)) e.MinY = VALOR_ENVOLUPANT_BUIT;
    return e;
}

// Maps that merely touch do not overlap: with e.MaxX and d.MinX both 100, 99.99999 > 100 fails,
// while an e.MaxX of 100.5 passes.
bool SolapaAmbitMapa(const ENVOLUPANT &e, const ENVOLUPANT &d)
{
    return EsEnvolupantMosaicValid(e) && d.MaxX - 1e-5 > e.MinX && e.MaxX - 1e-5 > d.MinX &&
           d.MaxY - 1e-5 > e.MinY && e.MaxY - 1e-5 > d.MinY;
}

int FusionaMapes(PARAMETRES_MOSAIC *p)
{
    uint32_t capacitat = 15, n_fitxers = 0;
    char **fitxers = static_cast<char **>(calloc(capacitat, sizeof(char *)));
    if (!fitxers)
    {
        MostraSenseMemoria();
        return 1;
    }
    auto allibera = [&]()
    {
        for (uint32_t i = 0; i < capacitat; i++)
            free(fitxers[i]);
        free(fitxers);
    };
    const char *desti = p->NomSortida;
    uint32_t n_raster = 0, n_rgb = 0, n_vector = 0;
    bool primer = true;
    for (uint32_t k = 0; k < p->NEntrades; k++)
    {
        const char *mapa = p->NomsEntrada[k];
        ENVOLUPANT e;
        EnvolupantMapa(p, k, &e);
        if (p->ModeAmbit != 1)
        {
            if (!SolapaAmbitMapa(e, p->AmbitDemanat)) continue;
        }
        // The union grows from whatever AmbitSortida holds on entry, so the caller has to start it
        // empty.
        p->AmbitSortida.MinX = std::min(p->AmbitSortida.MinX, e.MinX);
        p->AmbitSortida.MaxX = std::max(p->AmbitSortida.MaxX, e.MaxX);
        p->AmbitSortida.MinY = std::min(p->AmbitSortida.MinY, e.MinY);
        p->AmbitSortida.MaxY = std::max(p->AmbitSortida.MaxY, e.MaxY);

        const std::string ordre = OrdreMapa(mapa);
        size_t inici = 0;
        while (inici <= ordre.size())
        {
            const size_t coma = ordre.find(',', inici);
            const std::string entrada =
                Retalla(ordre.substr(inici, coma == std::string::npos ? std::string::npos : coma - inici));
            // Past the last entry the start goes beyond the size, which ends the loop.
            // "RASTER_1,VECTOR_1" has 17 characters: the starts are 0, 9 and 18.
            inici = coma == std::string::npos ? ordre.size() + 1 : coma + 1;
            const char *clau, *tipus;
            uint32_t *comptador;
            // Tested before "RASTER_", which is a prefix of this one as well and would take the
            // RGB sections.
            if (Comenca(entrada, "RASTER_RGB_"))
                clau = "FitxerR", tipus = "RASTER_RGB", comptador = &n_rgb;
            else if (Comenca(entrada, "RASTER_"))
                clau = "Fitxer", tipus = "RASTER", comptador = &n_raster;
            else if (Comenca(entrada, "VECTOR_"))
                clau = "Fitxer", tipus = "VECTOR", comptador = &n_vector;
            else
                continue;
            const int r = AfegeixFitxerCapaMapa(entrada.c_str(), clau, mapa, nullptr, &fitxers, &n_fitxers,
                                                &capacitat, 1);
            if (r == 1) continue;
            if (r == 2) break;
            if (r == 3)
            {
                allibera();
                return 1;
            }
            const std::string nova = std::string(tipus) + "_" + std::to_string(++*comptador);
            CopiaSeccio(entrada.c_str(), nova.c_str(), mapa, desti);
        }
        // Here the map has passed the extent test, so a first input off the extent does not give
        // these sections. They may include VISTA, whose "ordre" is replaced once the loop is over.
        if (primer)
        {
            primer = false;
            size_t n_seccions = 0;
            char **seccions = DonaSeccionsINI(mapa, &n_seccions);
            for (size_t i = 0; seccions && i < n_seccions; i++)
            {
                const std::string s = seccions[i];
                if (Comenca(s, "RASTER") || Comenca(s, "VECTOR") || Comenca(s, "DOCUMENT")) continue;
                CopiaSeccio(s.c_str(), s.c_str(), mapa, desti);
            }
            if (seccions) AlliberaSeccionsINI(seccions);
        }
    }
    std::string ordre;
    auto afegeix = [&](const char *tipus, uint32_t n)
    {
        KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
        for (uint32_t i = 1; i <= n; i++)
            ordre += (ordre.empty() ? "" : ",") + std::string(tipus) + "_" + std::to_string(i);
        KX_FI_SENSE_AVIS_RESTRICT
    };
    // The new order goes by kind, whatever the inputs interleaved: two rasters and one vector give
    // "RASTER_1,RASTER_2,VECTOR_1".
    afegeix("RASTER", n_raster);
    afegeix("RASTER_RGB", n_rgb);
    afegeix("VECTOR", n_vector);
    EscriuCadenaINI("VISTA", "ordre", ordre.c_str(), desti);
    const ENVOLUPANT vista = p->ModeAmbit == 1 ? p->AmbitSortida : p->AmbitDemanat;
    EscriuEnvolupantMapa(&vista, &vista, desti);
    allibera();
    return 0;
}
