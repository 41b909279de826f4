// Shapefiles are opened through shapelib with file hooks of our own, so that their names go
// through the library's file layer like every other file.
#include "vector/shapefile_extent.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <shapefil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
FILE *Fitxer(SAFile f)
{
    return reinterpret_cast<FILE *>(f);
}

SAFile Obre(const char *nom, const char *acces)
{
    return reinterpret_cast<SAFile>(ObreFitxer(nom, acces));
}
SAOffset Llegeix(void *p, SAOffset mida, SAOffset n, SAFile f)
{
    return fread(p, mida, n, Fitxer(f));
}
SAOffset Escriu(void *p, SAOffset mida, SAOffset n, SAFile f)
{
    return fwrite(p, mida, n, Fitxer(f));
}
SAOffset Situa(SAFile f, SAOffset desplacament, int origen)
{
    return static_cast<SAOffset>(fseek(Fitxer(f), static_cast<long>(desplacament), origen));
}
SAOffset Posicio(SAFile f)
{
    return static_cast<SAOffset>(ftell(Fitxer(f)));
}
int Buida(SAFile f)
{
    return fflush(Fitxer(f));
}
int Tanca(SAFile f)
{
    return fclose(Fitxer(f));
}
int Esborra(const char *nom)
{
    return EsborraFitxer(nom);
}
// The caller reports the failure with a message of its own.
void Silenci(const char *) {}
double Atof(const char *text)
{
    return strtod(text, nullptr);
}
} // namespace

int LlegeixEnvolupantShapefile(const char *cami, ENVOLUPANT *env)
{
    ENVOLUPANT buit;
    InicialitzaEnvolupantBuit(&buit);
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
    SAHooks ganxos;
    SASetupDefaultHooks(&ganxos);
    ganxos.FOpen = Obre;
    ganxos.FRead = Llegeix;
    ganxos.FWrite = Escriu;
    ganxos.FSeek = Situa;
    ganxos.FTell = Posicio;
    ganxos.FFlush = Buida;
    ganxos.FClose = Tanca;
    ganxos.Remove = Esborra;
    ganxos.Error = Silenci;
    ganxos.Atof = Atof;
    SHPHandle shp = SHPOpenLL(base, "rb", &ganxos);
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
        env->MinX = minim[0];
        env->MaxX = maxim[0];
        env->MinY = minim[1];
        env->MaxY = maxim[1];
    }
    return 0;
}
