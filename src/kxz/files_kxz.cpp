#include "kxz/files_kxz.h"

#include "general/message_boxes.h"

#include "general/file_protection.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "messages/general.h"
#include "win32/paths.h"
#include "win32/stdio.h"
#include "win32/time.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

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
} // namespace

SORTIDA_MEMBRE_KXZ::~SORTIDA_MEMBRE_KXZ()
{
    DescartaSortidaMembreKXZ(this);
}

FILE *ObreSortidaMembreKXZ(SORTIDA_MEMBRE_KXZ *o, DESTI_KXZ *desti, const std::string &relatiu)
{
    if (!o || !desti) return nullptr;
    DescartaSortidaMembreKXZ(o);
    desti->AnotaCarpetaMembre(relatiu);
    KX_BASE_SOTA *base = desti->Base(true);
    o->f = base ? KxCreaFitxerSota(&o->fitxer, *base, relatiu) : nullptr;
    // As any file the system had no memory to open: said here, the caller names the file.
    if (!o->f && errno == ENOMEM)
    {
        MostraSenseMemoria();
        errno = ENOMEM;
        return nullptr;
    }
    // The buffer is taken only once the file is there: memory running out for it leaves nothing
    // made.
    if (o->f)
    {
        try
        {
            // In the temporary folder the name it takes is named too: if the process dies, the next
            // use deletes the member there as well.
            if (desti->Temporal())
            {
                const std::string carpeta = KxCarpetaFitxerSota(&o->fitxer);
                const std::string prefix = carpeta == "/" ? std::string() : carpeta;
                AnotaTemporalPosixDiaris(prefix + "/" + o->fitxer.temporal, prefix + "/" + o->fitxer.nom);
            }
            PosaBuffer(o);
        }
        catch (const std::bad_alloc &)
        {
            DescartaSortidaMembreKXZ(o);
            throw;
        }
    }
    return o->f;
}

bool PosaAtributsSortidaMembreKXZ(SORTIDA_MEMBRE_KXZ *o, uint8_t atributs)
{
    return o && o->f && KxAtributsFitxerSota(&o->fitxer, atributs & ATRIBUTS_KXZ_MASCARA) != FALSE;
}

bool PosaDataIAtributsSortidaKXZ(const ENTRADA_DIRECTORI_KXZ *e, SORTIDA_MEMBRE_KXZ *o)
{
    if (e->Data != 0 && !PosaDataMembreObertKXZ(e, o->f)) return false;
    return PosaAtributsSortidaMembreKXZ(o, e->Atributs);
}

bool ConfirmaSortidaMembreKXZ(SORTIDA_MEMBRE_KXZ *o, ENTRADA_DIRECTORI_KXZ *e)
{
    if (!o || !o->f) return false;
    // The member waits under its temporary name: unpacking thousands of them must not wait for the
    // disk at each one (FesDurablesMembresKXZ flushes them together, then names them).
    std::string resta;
    const bool confirmat = KxAjornaFitxerSota(&o->fitxer, e, &resta);
    if (!resta.empty()) AnotaRestaTemporalDiaris(resta);
    o->f = nullptr;
    DeixaBuffer(o);
    return confirmat;
}

uint32_t FesDurablesMembresKXZ(DESTI_KXZ *desti)
try
{
    KX_BASE_SOTA *base = desti ? desti->Base(false) : nullptr;
    std::string fallit;
    std::vector<KX_FITXER_AJORNAT_FALLIT> fallits;
    if (!base || KxFesDurableSota(*base, fallit, &fallits)) return 0;
    const int error = errno;
    for (const KX_FITXER_AJORNAT_FALLIT &f : fallits)
    {
        ENTRADA_DIRECTORI_KXZ *e = static_cast<ENTRADA_DIRECTORI_KXZ *>(f.id);
        if (e) e->Extret = 0;
        if (!f.resta.empty()) AnotaRestaTemporalDiaris(f.resta);
        if (!f.nom) continue;
        if (f.error == ENOMEM)
            MostraSenseMemoria();
        else
            MostraErrorMissatge(msg_general::No_puc_crear_s, e ? e->CamiExtret : nullptr);
    }
    if (!fallit.empty() || fallits.empty())
    {
        if (error == ENOMEM && fallit.empty())
            MostraSenseMemoria();
        else
            MostraErrorEscriptura(fallit.empty() ? nullptr : KxRutaAWindows(fallit).c_str());
    }
    return fallits.empty() ? 1 : static_cast<uint32_t>(fallits.size());
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}

void DescartaSortidaMembreKXZ(SORTIDA_MEMBRE_KXZ *o)
{
    if (!o) return;
    std::string resta;
    KxDescartaFitxerSota(&o->fitxer, &resta);
    // A file that could not be removed now goes at the end of the operation, or with the next
    // use of the temporary folder.
    if (!resta.empty()) AnotaRestaTemporalDiaris(resta);
    o->f = nullptr;
    DeixaBuffer(o);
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
