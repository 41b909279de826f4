#include "kxz/files_kxz.h"

#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "win32/stdio.h"
#include "win32/time.h"

#include <cerrno>
#include <cstring>
#include <string>

FILE *ObreSubstitucioCreantDirectorisKXZ(SUBSTITUCIO_FITXER *s, const char *desti)
{
    // A member that replaces no file is not flushed on its own: unpacking thousands of them must
    // not wait for the disk at each one. A file that is replaced still is.
    s->bolca_fitxer_nou = false;
    FILE *f = ObreSubstitucioFitxer(s, desti, "wb");
    if (f || !desti) return f;
    std::string carpeta = DonaDirectoriDeCami(desti);
    if (carpeta.empty() || CreaCamiDirectoris(carpeta.c_str()) != 0) return nullptr;
    return ObreSubstitucioFitxer(s, desti, "wb");
}

namespace
{
FILE *ObreNouCreantDirectoris(const char *desti)
{
    FILE *f = ObreFitxer(desti, "wbx");
    if (f || errno != ENOENT) return f;
    std::string carpeta = DonaDirectoriDeCami(desti);
    if (carpeta.empty() || CreaCamiDirectoris(carpeta.c_str()) != 0) return nullptr;
    return ObreFitxer(desti, "wbx");
}
} // namespace

SORTIDA_MEMBRE_KXZ::~SORTIDA_MEMBRE_KXZ()
{
    DescartaSortidaMembreKXZ(this);
}

FILE *ObreSortidaMembreKXZ(SORTIDA_MEMBRE_KXZ *o, const char *desti, bool existeix)
{
    if (!o || !desti) return nullptr;
    DescartaSortidaMembreKXZ(o);
    if (!existeix)
    {
        o->f = ObreNouCreantDirectoris(desti);
        if (o->f)
        {
            o->nou = desti;
            return o->f;
        }
        // Taken meanwhile, or refused: the replacement gives the answer it always gave.
    }
    o->f = ObreSubstitucioCreantDirectorisKXZ(&o->substitucio, desti);
    return o->f;
}

bool ConfirmaSortidaMembreKXZ(SORTIDA_MEMBRE_KXZ *o)
{
    if (!o || !o->f) return false;
    if (o->nou.empty())
    {
        o->f = nullptr;
        return ConfirmaSubstitucioFitxer(&o->substitucio);
    }
    bool ok = !ferror(o->f) && fflush(o->f) == 0;
    if (fclose(o->f) != 0) ok = false;
    o->f = nullptr;
    if (!ok) EsborraFitxer(o->nou.c_str());
    o->nou.clear();
    return ok;
}

void DescartaSortidaMembreKXZ(SORTIDA_MEMBRE_KXZ *o)
{
    if (!o) return;
    if (o->nou.empty())
    {
        o->f = nullptr;
        DescartaSubstitucioFitxer(&o->substitucio);
        return;
    }
    if (o->f) fclose(o->f);
    o->f = nullptr;
    EsborraFitxer(o->nou.c_str());
    o->nou.clear();
}

bool PosaDataMembreObertKXZ(const ENTRADA_DIRECTORI_KXZ *e, FILE *f)
{
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(e->Data / 10000);
    st.wMonth = static_cast<WORD>((e->Data % 10000) / 100);
    st.wDay = static_cast<WORD>(e->Data % 100);
    st.wHour = e->Hora;
    st.wMinute = e->Minut;
    st.wSecond = static_cast<WORD>(e->SegonsMeitat * 2);
    FILETIME local, utc;
    if (!SystemTimeToFileTime(&st, &local)) return false;
    if (!LocalFileTimeToFileTime(&local, &utc)) utc = local;
    return KxCanviaDataEscripturaStream(f, utc);
}

void OblidaFitxerINIKXZ(const char *nom)
{
    const char *punt = strrchr(nom, '.');
    if (!punt || strpbrk(punt, "\\/")) return;
    if (ComparaInsensible(punt + 1, "kxm") == 0 || ComparaInsensible(punt + 1, "rel") == 0 ||
        ComparaInsensible(punt + 1, "dsn") == 0)
        EscriuCadenaINI(nullptr, nullptr, nullptr, nom);
}
