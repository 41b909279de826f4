#include "kxz/files_kxz.h"

#include "general/message_boxes.h"

#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "win32/stdio.h"
#include "win32/time.h"

#include <cerrno>
#include <cstring>
#include <new>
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
// Allocating the buffer for every member made the heap grow and shrink at each one.
const size_t kMidaBufferSortida = 65536;

struct BUFFER_SORTIDA
{
    std::vector<char> dades;
    bool ocupat = false;
};
thread_local BUFFER_SORTIDA g_buffer_sortida;

void PosaBuffer(SORTIDA_MEMBRE_KXZ *o)
{
    char *b = nullptr;
    if (!g_buffer_sortida.ocupat)
    {
        if (g_buffer_sortida.dades.empty()) g_buffer_sortida.dades.resize(kMidaBufferSortida);
        g_buffer_sortida.ocupat = true;
        o->buffer_comu = true;
        b = g_buffer_sortida.dades.data();
    }
    else
    {
        o->buffer.resize(kMidaBufferSortida);
        b = o->buffer.data();
    }
    setvbuf(o->f, b, _IOFBF, kMidaBufferSortida);
}

// After the stream is closed.
void DeixaBuffer(SORTIDA_MEMBRE_KXZ *o)
{
    if (o->buffer_comu) g_buffer_sortida.ocupat = false;
    o->buffer_comu = false;
}

FILE *ObreNouCreantDirectoris(const char *desti, std::string *ruta)
{
    FILE *f = ObreFitxerAmbRuta(desti, "wbx", ruta);
    if (f || errno != ENOENT) return f;
    std::string carpeta = DonaDirectoriDeCami(desti);
    if (carpeta.empty() || CreaCamiDirectoris(carpeta.c_str()) != 0) return nullptr;
    return ObreFitxerAmbRuta(desti, "wbx", ruta);
}
// The new file removed: by the system's path it was made at, which needs no memory, while it is
// at hand.
void EsborraNou(SORTIDA_MEMBRE_KXZ *o)
{
    if (o->ruta.empty() || EsborraPreparat(o->ruta) != 0) EsborraFitxer(o->nou.c_str());
    o->ruta.clear();
}
} // namespace

SORTIDA_MEMBRE_KXZ::~SORTIDA_MEMBRE_KXZ()
{
    // The file layer may run out of memory while it deletes: nothing is thrown out of here.
    try
    {
        DescartaSortidaMembreKXZ(this);
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
    }
}

FILE *ObreSortidaMembreKXZ(SORTIDA_MEMBRE_KXZ *o, const char *desti)
{
    if (!o || !desti) return nullptr;
    DescartaSortidaMembreKXZ(o);
    // The name is copied before the file is made: memory running out after it would leave the
    // file made and unknown.
    std::string nou = desti;
    // The exclusive creation is the look for the name: it fails where a file answers to it in
    // any case.
    o->f = ObreNouCreantDirectoris(desti, &o->ruta);
    if (o->f)
        o->nou.swap(nou);
    else
    {
        // Taken, or refused: the replacement gives the answer it always gave.
        TreuAtributsFitxer(desti);
        o->f = ObreSubstitucioCreantDirectorisKXZ(&o->substitucio, desti);
    }
    if (o->f) PosaBuffer(o);
    return o->f;
}

bool ConfirmaSortidaMembreKXZ(SORTIDA_MEMBRE_KXZ *o)
{
    if (!o || !o->f) return false;
    if (o->nou.empty())
    {
        o->f = nullptr;
        const bool confirmat = ConfirmaSubstitucioFitxer(&o->substitucio);
        DeixaBuffer(o);
        return confirmat;
    }
    bool ok = !ferror(o->f) && fflush(o->f) == 0;
    if (fclose(o->f) != 0) ok = false;
    o->f = nullptr;
    DeixaBuffer(o);
    if (!ok) EsborraNou(o);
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
        DeixaBuffer(o);
        return;
    }
    if (o->f) fclose(o->f);
    o->f = nullptr;
    DeixaBuffer(o);
    EsborraNou(o);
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
        // The model only has to go: a writer whose change must be in the file wrote it back.
        EscriuCadenaINI(nullptr, nullptr, nullptr, nom);
}
