/*
 * Checks access and extension first, then opens the shapefile through the hooked shapelib open,
 * takes the header bounds into local arrays and closes it before anything is written to the
 * caller's envelope.
 */
#include "vector/shapefile_extent.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "vector/shapefile_hooks.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int LlegeixEnvolupantShapefile(const char *cami, ENVOLUPANT *env)
{
    ENVOLUPANT buit;
    InicialitzaEnvolupantBuit(&buit);
    // Set before the first check, so each failing return leaves an empty envelope and not the
    // caller's old values.
    if (env) *env = buit;
    if (!cami || ComprovaAccesFitxer(cami, 4) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return 1;
    }
    char ext[6];
    if (!KxIgualsSenseCas1252(DonaExtensio(ext, sizeof ext, cami), "shp")) return 1;
    size_t mida = strlen(cami) + 1;
    char *base = static_cast<char *>(malloc(mida));
    if (!base)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    CopiaCamiSenseExtensio(base, mida, cami);
    SHPHandle shp = ObreShapefileLectura(base);
    if (!shp)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, cami);
        free(base);
        return 1;
    }
    int n, tipus;
    double minim[4], maxim[4];
    SHPGetInfo(shp, &n, &tipus, minim, maxim);
    SHPClose(shp);
    free(base);
    if (env)
    {
        // Shapelib orders its four bounds x, y, z, m; the last two are not used here.
        env->MinX = minim[0];
        env->MaxX = maxim[0];
        env->MinY = minim[1];
        env->MaxY = maxim[1];
    }
    return 0;
}
