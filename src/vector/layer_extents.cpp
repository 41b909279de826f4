// Extents of vector files and of rasters or images from their ".rel" files or their older
// documentation, and the update of a vector file's extent after an edit.
#include "vector/layer_extents.h"

#include "docrel/raster_doc.h"
#include "docrel/vector_doc.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "img/image_adapters.h"
#include "messages/general.h"
#include "rel/metadata_versions.h"
#include "rel/rel_names.h"
#include "win32/codepages.h"

#include <cfloat>
#include <cmath>
#include <string>

uint8_t UsaECWPerJPEG2000 = 1;

void ReiniciaUsaECWPerJPEG2000()
{
    UsaECWPerJPEG2000 = 1;
}

namespace
{
const char SECCIO_EXTENT[] = "EXTENT";
const char SECCIO_ASPECTES_TECNICS[] = "OVERVIEW:ASPECTES_TECNICS";
const int XIFRES_DEFECTE = 15;

// The tolerance grows with the larger value: around 1000000 it is about 5.6e-9. Zero equals only
// zero, and a NaN equals nothing.
bool IgualsRelatiu(double a, double b)
{
    return fabs(a - b) <= fmax(fabs(a), fabs(b)) * 25 * DBL_EPSILON;
}

// Falls back to the path as given when it cannot be made absolute.
std::string CamiAbsolut(const char *cami)
{
    char abs[MIDA_CAMI];
    if (!DonaCamiAbsolut(abs, cami)) return cami;
    return abs;
}

std::string SenseExtensio(const std::string &cami)
{
    char b[MIDA_CAMI];
    CopiaCamiSenseExtensio(b, sizeof b, cami.c_str());
    return b;
}

std::string Extensio(const char *cami)
{
    // Room for five characters and the terminator; the longest extension in IMATGES has four.
    char ext[6];
    DonaExtensio(ext, sizeof ext, cami);
    return ext;
}

double Llegeix(const std::string &rel, const char *seccio, const char *clau, double defecte)
{
    return LlegeixDoubleINI(rel.c_str(), seccio, clau, defecte, XIFRES_DEFECTE);
}

void MostraNoMetadades(const std::string &cami)
{
    MostraErrorFormat("%s\n -> %s", DonaTextMissatge(msg_general::No_puc_obrir_fitxer_metadades).c_str(),
                      cami.c_str());
}

// Both key tables and Coordenada share one order, so an index names the same side in all three,
// and odd indices are the maxima. Reordering one means reordering the others.
const char *const CLAUS[4] = {"MinX", "MaxX", "MinY", "MaxY"};
const char *const CLAUS_GLOBAL[4] = {"MinXGlobal", "MaxXGlobal", "MinYGlobal", "MaxYGlobal"};

double *Coordenada(ENVOLUPANT *env, int i)
{
    double *c[4] = {&env->MinX, &env->MaxX, &env->MinY, &env->MaxY};
    return c[i];
}

// The image kinds, with the suffix of their ".rel".
struct TIPUS_IMATGE
{
    const char *extensio;
    const char *sufix;
};
const TIPUS_IMATGE IMATGES[] = {
    {"jpg", SUFIX_REL_JPG},   {"jpeg", SUFIX_REL_JPG}, {"png", SUFIX_REL_PNG}, {"jp2", SUFIX_REL_JP2},
    {"j2c", SUFIX_REL_J2C},   {"jpc", SUFIX_REL_J2C},  {"sid", SUFIX_REL_SID}, {"ecw", SUFIX_REL_ECW},
    {"tiff", SUFIX_REL_TIFF}, {"tif", SUFIX_REL_TIFF},
};

// The size of an image from its own header, through the adapter of its kind; a kind without one
// says so and fails, and the extent keeps what the ".rel" gave.
int DonaMidaImatge(const char *cami, int32_t *columnes, int32_t *files)
{
    uint32_t c = 0, f = 0;
    const int r = DonaMidaImatgeAdaptador(cami, &c, &f, nullptr, nullptr, nullptr);
    if (r == ADAPTADOR_IMATGE_ABSENT)
    {
        MostraErrorFormat("%s\n -> %s", DonaTextMissatge(msg_general::Encara_no_implementat).c_str(), cami);
        return 1;
    }
    // The outputs are signed, so larger sizes are refused; on any failure they are left unset.
    if (r != 0 || c > INT32_MAX || f > INT32_MAX) return 1;
    *columnes = static_cast<int32_t>(c);
    *files = static_cast<int32_t>(f);
    return 0;
}

// Missing minima become 0 and missing maxima the pixel counts: a ".rel" with no extent but 800
// columns and 600 rows gives 0..800 and 0..600.
int EnvolupantImatge(ENVOLUPANT *env, const char *cami, const std::string &abs, const char *sufix)
{
    std::string rel = SenseExtensio(abs) + sufix;
    double v = Llegeix(rel, SECCIO_EXTENT, "MinX", VALOR_ENVOLUPANT_BUIT);
    env->MinX = EsValorDefinit(v) ? v : 0;
    v = Llegeix(rel, SECCIO_EXTENT, "MaxX", -VALOR_ENVOLUPANT_BUIT);
    env->MaxX =
        EsValorDefinit(v) ? v : Llegeix(rel, SECCIO_ASPECTES_TECNICS, "columns", VALOR_ENVOLUPANT_BUIT);
    v = Llegeix(rel, SECCIO_EXTENT, "MinY", VALOR_ENVOLUPANT_BUIT);
    env->MinY = EsValorDefinit(v) ? v : 0;
    v = Llegeix(rel, SECCIO_EXTENT, "MaxY", -VALOR_ENVOLUPANT_BUIT);
    env->MaxY = EsValorDefinit(v) ? v : Llegeix(rel, SECCIO_ASPECTES_TECNICS, "rows", VALOR_ENVOLUPANT_BUIT);
    // The image itself is opened only when a maximum is still undefined after both keys.
    if (!IgualsRelatiu(env->MaxX, VALOR_ENVOLUPANT_BUIT) && !IgualsRelatiu(env->MaxY, VALOR_ENVOLUPANT_BUIT))
        return 0;
    int32_t columnes, files;
    if (DonaMidaImatge(cami, &columnes, &files) == 0)
    {
        // One undefined maximum is enough to reach this point, and both are then set from the
        // image size.
        env->MaxX = columnes;
        env->MaxY = files;
    }
    // Also returned when the size could not be read; a maximum may then still hold
    // VALOR_ENVOLUPANT_BUIT, which EsValorDefinit detects.
    return 0;
}

// The first defined of the Global key and the plain key, else the fallback.
double PrimerDefinit(const std::string &rel, int i, double alternativa)
{
    // The Global key has priority, so a plain key is looked at only when the Global one gives no
    // defined value.
    double v = Llegeix(rel, SECCIO_EXTENT, CLAUS_GLOBAL[i], VALOR_ENVOLUPANT_BUIT);
    if (EsValorDefinit(v)) return v;
    v = Llegeix(rel, SECCIO_EXTENT, CLAUS[i], (i % 2) ? -VALOR_ENVOLUPANT_BUIT : VALOR_ENVOLUPANT_BUIT);
    return EsValorDefinit(v) ? v : alternativa;
}
} // namespace

// Both signs of the empty value count as undefined, because minima default to the positive one and
// maxima to the negative one.
bool EsValorDefinit(double valor)
{
    return std::isfinite(valor) && !IgualsRelatiu(valor, VALOR_ENVOLUPANT_BUIT) &&
           !IgualsRelatiu(valor, -VALOR_ENVOLUPANT_BUIT);
}

// Metadata of version 4 or later is the first source and the older documentation the second. A
// null argument leaves the extent untouched, while failing to find either source empties it.
int LlegeixEnvolupantVector(ENVOLUPANT *env, const char *cami)
{
    if (!env || !cami) return 1;
    std::string abs = CamiAbsolut(cami);
    std::string rel = DonaNomFitxerRel(abs.c_str(), nullptr, true);
    if (!rel.empty() && EsVersMetaDadesAlmenys4(rel.c_str()))
    {
        // Each side is settled on its own. One with neither key keeps the empty value and the
        // result is still 0, so callers should test the sides with EsValorDefinit.
        for (int i = 0; i < 4; i++)
        {
            double v = Llegeix(rel, SECCIO_EXTENT, CLAUS_GLOBAL[i], VALOR_ENVOLUPANT_BUIT);
            if (!EsValorDefinit(v))
                v = Llegeix(rel, SECCIO_EXTENT, CLAUS[i],
                            (i % 2) ? -VALOR_ENVOLUPANT_BUIT : VALOR_ENVOLUPANT_BUIT);
            *Coordenada(env, i) = v;
        }
        return 0;
    }
    if (DOC_VECTOR *doc = LlegeixDocVector(abs.c_str(), nullptr, 0))
    {
        *env = {doc->min_X, doc->max_X, doc->min_Y, doc->max_Y};
        AlliberaDocVector(doc);
        return 0;
    }
    MostraNoMetadades(abs);
    InicialitzaEnvolupantBuit(env);
    return 1;
}

// The extension decides the route: kinds listed in IMATGES take their own ".rel" suffix and never
// reach the older documentation, and anything else except "gif" is looked up as an ".img".
int LlegeixEnvolupantRaster(ENVOLUPANT *env, const char *cami)
{
    if (!env || !cami) return 1;
    std::string abs = CamiAbsolut(cami);
    std::string ext = Extensio(abs.c_str());
    for (const TIPUS_IMATGE &t : IMATGES)
        if (KxIgualsSenseCas1252(ext, t.extensio)) return EnvolupantImatge(env, cami, abs, t.sufix);
    std::string rel =
        KxIgualsSenseCas1252(ext, "gif")
            ? SenseExtensio(abs) + SUFIX_REL_IMG
            : std::string(DonaNomFitxerRel((SenseExtensio(abs) + ".img").c_str(), nullptr, true));
    if (!rel.empty() && EsVersMetaDadesAlmenys4(rel.c_str()))
    {
        env->MinX = PrimerDefinit(rel, 0, 0);
        // Without a defined extent the pixel counts stand in: 512 columns give a MaxX of 512. If
        // "columns" is missing too, the value stays undefined, as no image header is read on this
        // route.
        env->MaxX =
            PrimerDefinit(rel, 1, Llegeix(rel, SECCIO_ASPECTES_TECNICS, "columns", VALOR_ENVOLUPANT_BUIT));
        env->MinY = PrimerDefinit(rel, 2, 0);
        env->MaxY =
            PrimerDefinit(rel, 3, Llegeix(rel, SECCIO_ASPECTES_TECNICS, "rows", VALOR_ENVOLUPANT_BUIT));
        return 0;
    }
    // The older documentation is looked up from the path as given, without its extension, not from
    // the absolute one.
    std::string sense = SenseExtensio(cami);
    if (DOC_RASTER *doc = LlegeixDocRaster(sense.c_str(), 0))
    {
        *env = {doc->min_X, doc->max_X, doc->min_Y, doc->max_Y};
        AlliberaDocRaster(doc);
        return 0;
    }
    MostraNoMetadades(sense);
    InicialitzaEnvolupantBuit(env);
    return 1;
}

int ActualitzaEnvolupantRelVector(const ENVOLUPANT *env, const char *cami)
{
    if (!env || !cami) return 1;
    std::string abs = CamiAbsolut(cami);
    std::string rel = DonaNomFitxerRel(abs.c_str(), nullptr, true);
    if (!rel.empty() && EsVersMetaDadesAlmenys4(rel.c_str()))
    {
        // A copy, because Coordenada needs an extent it could modify and the argument is const.
        ENVOLUPANT valors = *env;
        bool escrit = true;
        for (int i = 0; i < 4; i++)
        {
            char text[64];
            FormataDoubleXifresSignificatives(text, 16, *Coordenada(&valors, i));
            TreuZerosFinalsNombre(text);
            // Readers prefer the Global key, so an old value left there would hide the new one
            // written to the plain key. The call stands before "&& escrit" so that every key is
            // attempted even after one has failed.
            escrit = EscriuCadenaINI(SECCIO_EXTENT, CLAUS_GLOBAL[i], nullptr, rel.c_str()) && escrit;
            escrit = EscriuCadenaINI(SECCIO_EXTENT, CLAUS[i], text, rel.c_str()) && escrit;
        }
        // Written back at once, so that a failure is reported here and not lost at the end.
        BLOQUEIG_CACHE_INI bloqueig;
        // The lock above lasts until the block ends, so it covers both this lookup and the save.
        FITXER_INI *f = CercaFitxerINIEnCache(rel.c_str());
        if (!escrit || !f || DesaFitxerINI(f) != 0)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel.c_str());
            return 1;
        }
        return 0;
    }
    // The whole document is read, four fields are changed and it is written back, so its other
    // fields are carried over.
    DOC_VECTOR *doc = LlegeixDocVector(abs.c_str(), nullptr, 0);
    if (!doc)
    {
        MostraNoMetadades(abs);
        return 1;
    }
    doc->min_X = env->MinX;
    doc->max_X = env->MaxX;
    doc->min_Y = env->MinY;
    doc->max_Y = env->MaxY;
    // The result is kept so that the document can be released before either return.
    int r = EscriuDocVector(doc, abs.c_str(), nullptr);
    AlliberaDocVector(doc);
    if (r != 0)
    {
        MostraErrorFormat("%s\n -> %s", DonaTextMissatge(msg_general::Error_escriptura_metadades).c_str(),
                          abs.c_str());
        return 1;
    }
    return 0;
}
