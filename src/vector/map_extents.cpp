// Extents of maps (".kxm"): the overall view when complete, else merged with the extents of the
// map's layers; the writer of the two views; and the dispatcher over every kind of layer file.
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "messages/general.h"
#include "vector/layer_extents.h"
#include "vector/shapefile_extent.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char SECCIO_VISTA_GENERAL[] = "VISTA_GENERAL";
const char SECCIO_VISTA[] = "VISTA";
const char *const CLAUS[4] = {"MinX", "MaxX", "MinY", "MaxY"};
const int XIFRES_MAPA = 15;
const size_t MIDA_NOM_CAPA = 512;

// Widens each side on its own: with X from 0 to 10 in env, a layer from 5 to 20 moves only MaxX
// and gives 0 to 20.
void Fusiona(ENVOLUPANT *env, const ENVOLUPANT &capa)
{
    if (capa.MinX < env->MinX) env->MinX = capa.MinX;
    if (capa.MaxX > env->MaxX) env->MaxX = capa.MaxX;
    if (capa.MinY < env->MinY) env->MinY = capa.MinY;
    if (capa.MaxY > env->MaxY) env->MaxY = capa.MaxY;
}

// The layer file of a section, resolved against the map's folder; empty when blank.
std::string FitxerCapa(const char *mapa, const char *seccio, const char *clau)
{
    // The name is read into a fixed buffer of MIDA_NOM_CAPA bytes, and a missing key arrives as
    // the empty default, so a missing section and a blank name end alike in an empty string.
    char nom[MIDA_NOM_CAPA];
    LlegeixCadenaINI(seccio, clau, "", nom, sizeof nom, mapa);
    if (EsCadenaEnBlanc(nom)) return {};
    std::string carpeta = DonaDirectoriDeCami(mapa);
    // When the resolver returns null, the name is used just as the map writes it.
    const char *resolt = ResolCamiRelatiu(carpeta.c_str(), nom, true);
    return resolt ? resolt : nom;
}

// Reads into an envelope of its own and merges only when the reader returns 0, so a layer that
// fails leaves the map's extent as it was and the remaining layers are still tried.
template <typename F> void FusionaCapa(ENVOLUPANT *env, const std::string &fitxer, F llegeix)
{
    ENVOLUPANT capa;
    InicialitzaEnvolupantBuit(&capa);
    if (llegeix(&capa, fitxer.c_str()) == 0) Fusiona(env, capa);
}

bool EscriuVista(const char *seccio, const ENVOLUPANT *env, const char *mapa)
{
    const double valors[4] = {env->MinX, env->MaxX, env->MinY, env->MaxY};
    bool escrit = true;
    for (int i = 0; i < 4; i++)
    {
        char text[64];
        // The text carries 15 significant digits, the same figure LlegeixEnvolupantMapa passes
        // when it reads the keys back.
        FormataDoubleXifresSignificatives(text, XIFRES_MAPA, valors[i]);
        // The write stands to the left of &&, so the remaining keys are still written after one
        // fails, and the failure is kept in the result.
        escrit = EscriuCadenaINI(seccio, CLAUS[i], text, mapa) && escrit;
    }
    return escrit;
}
} // namespace

// Returns 0 on every path, null arguments included, so the caller learns that nothing was found
// from an envelope still empty and not from the result.
int LlegeixEnvolupantMapa(ENVOLUPANT *env, const char *cami)
{
    if (!env) return 0;
    InicialitzaEnvolupantBuit(env);
    if (!cami) return 0;
    double v[4];
    for (int i = 0; i < 4; i += 2)
    {
        // The defaults are the empty value for a minimum and its negative for a maximum, which
        // lets a missing key be recognised after the read. The first pass takes X, the second Y.
        v[i] = LlegeixDoubleINI(cami, SECCIO_VISTA_GENERAL, CLAUS[i], VALOR_ENVOLUPANT_BUIT, XIFRES_MAPA);
        v[i + 1] =
            LlegeixDoubleINI(cami, SECCIO_VISTA_GENERAL, CLAUS[i + 1], -VALOR_ENVOLUPANT_BUIT, XIFRES_MAPA);
        // A missing maximum voids its minimum too: with MinX present and MaxX absent, v[0] goes
        // back to the empty value and the axis starts empty for the merge.
        if (v[i + 1] == -VALOR_ENVOLUPANT_BUIT) v[i] = VALOR_ENVOLUPANT_BUIT;
    }
    *env = {v[0], v[1], v[2], v[3]};
    // Four defined values settle the extent without opening a layer; otherwise env keeps what was
    // read and the layers below widen it.
    if (EsValorDefinit(v[0]) && EsValorDefinit(v[1]) && EsValorDefinit(v[2]) && EsValorDefinit(v[3]))
        return 0;

    std::string raster = FitxerCapa(cami, "RASTER_1", "Fitxer");
    if (!raster.empty()) FusionaCapa(env, raster, LlegeixEnvolupantRaster);
    std::string rgb = FitxerCapa(cami, "RASTER_RGB_1", "FitxerR");
    if (!rgb.empty())
    {
        // RASTER_1 takes precedence: when both sections name a file the conflict is reported and
        // the RGB layer is not merged.
        if (!raster.empty())
            MostraErrorFormat(
                "\xB7\xB7No es possible combinar una secci\xF3 %s amb una seccio %s en el mateix mapa",
                "RASTER_RGB_1", "RASTER_1");
        else
            FusionaCapa(env, rgb, LlegeixEnvolupantRaster);
    }
    // The sections are numbered from 1 without gaps, and the first one lacking a file ends the
    // search: with VECTOR_1 and VECTOR_3 alone, only the first is read.
    for (unsigned n = 1;; n++)
    {
        char seccio[32];
        snprintf(seccio, sizeof seccio, "%s_%u", "VECTOR", n);
        std::string vector = FitxerCapa(cami, seccio, "Fitxer");
        if (vector.empty()) break;
        FusionaCapa(env, vector, LlegeixEnvolupantVector);
    }
    return 0;
}

// Either view may be null and is then left out of the writing. A null path returns 1 without a
// message.
int EscriuEnvolupantMapa(const ENVOLUPANT *vista, const ENVOLUPANT *vista_general, const char *cami)
{
    if (!cami) return 1;
    bool escrit = true;
    if (vista_general) escrit = EscriuVista(SECCIO_VISTA_GENERAL, vista_general, cami) && escrit;
    if (vista) escrit = EscriuVista(SECCIO_VISTA, vista, cami) && escrit;
    // Written back and forgotten; a failure is reported rather than lost.
    {
        // The lock spans the search, the save and the removal, because f belongs to the cache
        // until the last of them.
        BLOQUEIG_CACHE_INI bloqueig;
        if (FITXER_INI *f = CercaFitxerINIEnCache(cami))
        {
            // The save comes first in the expression so that it runs even when a key could not be
            // set.
            escrit = DesaFitxerINI(f) == 0 && escrit;
            TreuFitxerINIDeCache(f);
        }
    }
    if (!escrit)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, cami);
        return 1;
    }
    return 0;
}

namespace
{
FUNCIO_ENVOLUPANT_PAQUET g_lector_paquet = nullptr;

// A package is measured by the package code when the program has it; without it the road says
// so and fails with the empty extent, as a package that cannot be read.
int LlegeixEnvolupantPaquet(ENVOLUPANT *env, const char *cami)
{
    if (g_lector_paquet) return g_lector_paquet(env, cami);
    InicialitzaEnvolupantBuit(env);
    MostraErrorFormat("%s\n -> %s", DonaTextMissatge(msg_general::Encara_no_implementat).c_str(), cami);
    return 1;
}
} // namespace

// Passing null brings back the message and the failure of LlegeixEnvolupantPaquet.
void RegistraLectorEnvolupantPaquet(FUNCIO_ENVOLUPANT_PAQUET lector)
{
    g_lector_paquet = lector;
}

// Chooses the reader by extension, without regard to case; an extension not listed here, or none,
// is handed to the raster reader.
int LlegeixEnvolupantCapa(ENVOLUPANT *env, const char *cami)
{
    if (!env || !cami) return 1;
    char ext[6];
    DonaExtensio(ext, sizeof ext, cami);
    auto es = [&ext](const char *e) { return KxIgualsSenseCas1252(ext, e); };
    if (es("kxz")) return LlegeixEnvolupantPaquet(env, cami);
    if (es("kxm")) return LlegeixEnvolupantMapa(env, cami);
    for (const char *e : {"pnt", "arc", "pol", "nod", "vec"})
        if (es(e)) return LlegeixEnvolupantVector(env, cami);
    if (es("shp"))
    {
        ENVOLUPANT shp;
        int r = LlegeixEnvolupantShapefile(cami, &shp);
        *env = shp;
        return r;
    }
    return LlegeixEnvolupantRaster(env, cami);
}
