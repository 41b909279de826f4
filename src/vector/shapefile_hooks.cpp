#include "vector/shapefile_hooks.h"

#include "general/file_system.h"

#include <cstdio>
#include <cstdlib>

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
    // Shapes are read one after another, each from where the one before ended: a seek to where
    // the stream already stands would only throw its buffer away and ask the system again.
    FILE *fitxer = Fitxer(f);
    if (origen == SEEK_SET && !feof(fitxer) && !ferror(fitxer) &&
        ftello(fitxer) == static_cast<off_t>(desplacament))
        return 0;
    return static_cast<SAOffset>(fseeko(fitxer, static_cast<off_t>(desplacament), origen));
}
SAOffset Posicio(SAFile f)
{
    return static_cast<SAOffset>(ftello(Fitxer(f)));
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
void Silenci(const char *) {}
double Atof(const char *text)
{
    return strtod(text, nullptr);
}
} // namespace

SHPHandle ObreShapefileLectura(const char *base)
{
    if (!base) return nullptr;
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
    return SHPOpenLL(base, "rb", &ganxos);
}
