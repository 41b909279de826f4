#include "vector/shapefile_hooks.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "messages/general.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{
// The stream with the position it stands at, kept here: asking the C library for it costs a
// system call at every shape.
struct FITXER_SHP
{
    FILE *f;
    off_t posicio;
    bool coneguda;  // false after a short read or a relative seek, until asked again
    char *memoria;  // the stream's buffer, freed after it closes; null for the library's own
};

// Shapes are small reads one after another: a buffer larger than the library's asks the
// system far less often.
const size_t MIDA_MEMORIA_LECTURA = size_t{1} << 16;

FITXER_SHP *Fitxer(SAFile f)
{
    return reinterpret_cast<FITXER_SHP *>(f);
}

// The hooks are called from shapelib's C code, which nothing may be thrown through: a file that
// memory does not suffice to open is said so here and fails like one that does not open.
FILE *ObreSenseExcepcio(const char *nom, const char *acces)
{
    try
    {
        return ObreFitxer(nom, acces);
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return nullptr;
    }
}

SAFile Obre(const char *nom, const char *acces)
{
    FILE *f = ObreSenseExcepcio(nom, acces);
    if (!f) return nullptr;
    char *memoria = new (std::nothrow) char[MIDA_MEMORIA_LECTURA];
    if (memoria && setvbuf(f, memoria, _IOFBF, MIDA_MEMORIA_LECTURA) != 0)
    {
        delete[] memoria;
        memoria = nullptr;
    }
    auto *r = new (std::nothrow) FITXER_SHP{f, 0, true, memoria};
    if (!r)
    {
        fclose(f);
        delete[] memoria;
    }
    return reinterpret_cast<SAFile>(r);
}
void Avanca(FITXER_SHP *f, SAOffset mida, SAOffset n, SAOffset fets)
{
    if (fets == n)
        f->posicio += static_cast<off_t>(mida * n);
    else
        f->coneguda = false;
}
SAOffset Llegeix(void *p, SAOffset mida, SAOffset n, SAFile f)
{
    SAOffset r = fread(p, mida, n, Fitxer(f)->f);
    Avanca(Fitxer(f), mida, n, r);
    return r;
}
SAOffset Escriu(void *p, SAOffset mida, SAOffset n, SAFile f)
{
    SAOffset r = fwrite(p, mida, n, Fitxer(f)->f);
    Avanca(Fitxer(f), mida, n, r);
    return r;
}
SAOffset Situa(SAFile f, SAOffset desplacament, int origen)
{
    // Shapes are read one after another, each from where the one before ended: a seek to where
    // the stream already stands would only throw its buffer away and ask the system again.
    FITXER_SHP *fitxer = Fitxer(f);
    if (origen == SEEK_SET && fitxer->coneguda && !ferror(fitxer->f) &&
        fitxer->posicio == static_cast<off_t>(desplacament))
        return 0;
    int r = fseeko(fitxer->f, static_cast<off_t>(desplacament), origen);
    fitxer->coneguda = r == 0 && origen == SEEK_SET;
    if (fitxer->coneguda) fitxer->posicio = static_cast<off_t>(desplacament);
    return static_cast<SAOffset>(r);
}
SAOffset Posicio(SAFile f)
{
    FITXER_SHP *fitxer = Fitxer(f);
    if (!fitxer->coneguda)
    {
        off_t p = ftello(fitxer->f);
        if (p < 0) return static_cast<SAOffset>(p);
        fitxer->posicio = p;
        fitxer->coneguda = true;
    }
    return static_cast<SAOffset>(fitxer->posicio);
}
int Buida(SAFile f)
{
    return fflush(Fitxer(f)->f);
}
int Tanca(SAFile f)
{
    FITXER_SHP *fitxer = Fitxer(f);
    int r = fclose(fitxer->f);
    delete[] fitxer->memoria;
    delete fitxer;
    return r;
}
int Esborra(const char *nom)
{
    try
    {
        return EsborraFitxer(nom);
    }
    catch (const std::bad_alloc &)
    {
        return -1;
    }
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

bool ObjecteShapeFinit(const SHPObject *o, int shape, const char *nom)
{
    for (int i = 0; o && i < o->nVertices; i++)
        // A height that is not a number is no height and no missing one either: it would enter
        // the layer as a height.
        if (!std::isfinite(o->padfX[i]) || !std::isfinite(o->padfY[i]) || (o->padfZ && std::isnan(o->padfZ[i])))
        {
            MostraErrorMissatge(msg_general::Coordenada_no_finita_element_lu_s,
                                static_cast<unsigned long>(shape) + 1, nom ? nom : "");
            return false;
        }
    return true;
}
