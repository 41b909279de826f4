/*
 * Describes a shapefile in the terms of a topological layer. LlegeixInfoShapefile fills a
 * CAPA_SHAPEFILE with count, shape type and bounds, and must run before the functions that only
 * interpret that context: envelope, topological extension and presence of heights. Two entry
 * points start from a path instead and build a short-lived context of their own:
 * DonaTipusTopologicShapefile yields just the extension, while ObreShapefilePerTopologia gathers
 * everything into a metadata record, adding the reference system found through the ".prj" and, if
 * wanted, the open ".dbf". Memory running out is caught in each function that reads a file, so it
 * reaches callers as an ordinary failure.
 */
#include "shp/shapefile_layers.h"

#include "dbf/dbf_open.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/refsys_units.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "shp/shapefile_prj.h"
#include "win32/codepages.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{
bool EsShp(const char *cami)
{
    char ext[7];
    return cami && KxIgualsSenseCas1252(DonaExtensio(ext, sizeof ext, cami), "shp");
}

void PosaUnitats(SIST_REF_HORITZONTAL *s, const char *unitats)
{
    // Both axes get the same unit text, cut to the size of each field.
    CopiaCadenaLimitada(s->unitats, unitats, sizeof s->unitats);
    CopiaCadenaLimitada(s->unitatsY, unitats, sizeof s->unitatsY);
}

// The horizontal reference system of the record from the identifier of the ".prj".
void OmpleSistRef(METADADES_CAPA *md, const char *id)
{
    SIST_REF_HORITZONTAL *s = &md->SistRefHoritzontal;
    CopiaCadenaLimitada(s->HorizontalSystemIdentifier, id, sizeof s->HorizontalSystemIdentifier);
    if (strcmp(id, "plane") == 0)
    {
        s->HorizontalSystemDefinition = SIST_REF_LOCAL;
        PosaUnitats(s, "?");
    }
    else if (strcmp(id, "Grafic-KeraXon") == 0)
    {
        s->HorizontalSystemDefinition = SIST_REF_GRAFIC;
        PosaUnitats(s, "?");
    }
    else
    {
        s->HorizontalSystemDefinition = SIST_REF_CARTOGRAFIC;
        // An empty identifier, as left by a ".prj" that could not be classified, skips the lookup.
        // It then shares the "?" of an identifier whose unit is missing or is the word for
        // unknown.
        const char *u = *id ? DonaUnitatsSistRefEstatic(id, nullptr) : nullptr;
        PosaUnitats(s, u && *u && !EsParaulaDesconegut(u) ? u : "?");
    }
    s->FactorDistorsio = 1.0;
    s->OrigenUnitats = 0;
    // A graphic system keeps whatever resolution and scale the record already had; the other two
    // kinds start with none declared.
    if (s->HorizontalSystemDefinition != SIST_REF_GRAFIC)
    {
        s->resolution = 0.0;
        s->ResolutionY = 0.0;
        s->ResolutionUnits[0] = '\0';
        s->OrigenResolution = 0;
        s->EquivalentScaleDenominator = 0;
        s->OrigenEscala = 0;
    }
}
} // namespace

int LlegeixInfoShapefile(CAPA_SHAPEFILE *capa)
try
{
    SHPHandle shp = ObreShapefileLectura(capa->nom_shapefile);
    if (!shp)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, capa->nom_shapefile);
        return 1;
    }
    int n = 0, tipus = 0;
    // The bounds go straight into the context's four-element arrays, in the order x, y, z, m,
    // which the envelope and height functions index by position.
    SHPGetInfo(shp, &n, &tipus, capa->minim, capa->maxim);
    capa->n_objectes = n;
    capa->tipus = tipus;
    SHPClose(shp);
    return 0;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}

int DonaEnvolupantShapefile(const CAPA_SHAPEFILE *capa, ENVOLUPANT *env)
{
    // Done before the checks, so that a caller ignoring the return value still holds an empty
    // envelope and not leftovers.
    InicialitzaEnvolupant(env);
    if (!capa || std::isnan(capa->minim[0]) || std::isnan(capa->minim[1]) || std::isnan(capa->maxim[0]) ||
        std::isnan(capa->maxim[1]))
        return 1;
    env->MinX = capa->minim[0];
    env->MaxX = capa->maxim[0];
    env->MinY = capa->minim[1];
    env->MaxY = capa->maxim[1];
    return 0;
}

const char *DonaExtensioTopologicaShape(const CAPA_SHAPEFILE *capa)
{
    if (!capa) return "";
    switch (capa->tipus)
    {
    case SHPT_POINT:
    case SHPT_MULTIPOINT:
    case SHPT_POINTZ:
    case SHPT_MULTIPOINTZ:
    case SHPT_POINTM:
    case SHPT_MULTIPOINTM:
        return ".pnt";
    case SHPT_ARC:
    case SHPT_ARCZ:
    case SHPT_ARCM:
        return ".arc";
    case SHPT_POLYGON:
    case SHPT_POLYGONZ:
    case SHPT_POLYGONM:
        return ".pol";
    default:
        return "";
    }
}

const char *DonaTipusTopologicShapefile(const char *cami)
try
{
    if (!EsShp(cami) || ComprovaAccesFitxer(cami, 4) != 0) return "";
    CAPA_SHAPEFILE capa{};
    // The context wants the path without extension in memory of its own. LlegeixInfoShapefile
    // turns a lack of memory into a return value, so the free below is reached on failure too.
    capa.nom_shapefile = strdup(DonaCamiSenseExtensio(cami));
    if (!capa.nom_shapefile)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return "";
    }
    // The result is a string literal in either case, so it outlives the context and must not be
    // freed.
    const char *r = LlegeixInfoShapefile(&capa) == 0 ? DonaExtensioTopologicaShape(&capa) : "";
    free(capa.nom_shapefile);
    return r;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return "";
}

int TeZObjecteShape(const CAPA_SHAPEFILE *capa)
{
    if (!capa) return 0;
    switch (capa->tipus)
    {
    case SHPT_POINTZ:
    case SHPT_ARCZ:
    case SHPT_POLYGONZ:
    case SHPT_MULTIPOINTZ:
    case SHPT_MULTIPATCH:
        break;
    default:
        return 0;
    }
    if (std::isnan(capa->minim[2]) || std::isnan(capa->maxim[2])) return 0;
    // Bounds of exactly 0 to 0 mean a z type whose heights were never filled in, treated as flat.
    // A layer from 0 to 12.5 has heights, and so has one lying wholly at 5.
    return capa->minim[2] == 0.0 && capa->maxim[2] == 0.0 ? 0 : 1;
}

int ObreShapefilePerTopologia(const char *cami, METADADES_CAPA **md, uint32_t flags)
try
{
    if (!md) return 1;
    *md = nullptr;
    if (ComprovaFitxerLlegible(cami, true) != 0 || !EsShp(cami)) return 1;
    // Freed on every way out but the last, memory running out on the way included.
    struct METADADES
    {
        METADADES_CAPA *md;
        ~METADADES() { AlliberaMetaDades(md); }
    } m{CreaMetaDades()};
    METADADES_CAPA *r = m.md;
    if (!r) return 1;
    CAPA_SHAPEFILE capa{};
    std::string base = DonaCamiSenseExtensio(cami);
    capa.nom_shapefile = strdup(base.c_str());
    if (!capa.nom_shapefile)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    int error = LlegeixInfoShapefile(&capa);
    free(capa.nom_shapefile);
    if (error) return 1;
    const char *tipus = DonaExtensioTopologicaShape(&capa);
    // A type with no topological kind, such as MultiPatch, gets 0 here and does not fail: the
    // record is still made.
    r->DescripcioGeneral.objects = strcmp(tipus, ".pnt") == 0   ? 'T'
                                   : strcmp(tipus, ".arc") == 0 ? 'A'
                                   : strcmp(tipus, ".pol") == 0 ? 'P'
                                                                : 0;
    r->DescripcioGeneral.AspectesTecnics.TipusEstructura = 1;
    DonaEnvolupantShapefile(&capa, &r->Ambit.EXTENT);
    char id[MIDA_ID_SIST_REF_PRJ] = "";
    // The result is not checked because id is emptied first: a shapefile without a usable ".prj"
    // still opens, with units "?".
    DonaSistRefShapefile(cami, id);
    OmpleSistRef(r, id);
    if (!(flags & OBRE_SHAPEFILE_SENSE_TAULA))
    {
        std::string dbf = base + ".dbf";
        BASE_DADES_XP *bd = ObreDBF(dbf.c_str(), OBRE_DBF_SENSE_REL);
        if (!bd) return 1;
        // From here the record holds the open table. No step that can fail follows, so the two are
        // handed over together.
        InicialitzaTaulaBD(&r->TaulaBD, TAULA_BD_DBF, bd, 4);
    }
    *md = r;
    // Ownership has passed to the caller; without this the holder's destructor would free the
    // record just given out.
    m.md = nullptr;
    return 0;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}
