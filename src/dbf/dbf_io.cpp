#include "dbf/dbf_io.h"

#include "dbf/dbf_settings.h"
#include "general/charsets.h"
#include "general/memory_file.h"

#include <array>
#include <cstring>
#include <stdio_ext.h>
#include <sys/types.h>
#include <vector>

namespace
{
// The hooks take NUL-terminated texts: a value may hold NUL bytes, so each NUL-separated piece
// of a terminated copy is converted on its own.
void ConverteixPerTrossos(char *valor, size_t n, char *(*funcio)(char *, int), int pagina_codis)
{
    // A terminated copy: on the stack for a value of a field, in a buffer kept for longer ones.
    char local[512];
    static thread_local std::vector<char> llarg;
    char *copia = local;
    if (n + 1 > sizeof local)
    {
        if (llarg.size() < n + 1) llarg.resize(n + 1);
        copia = llarg.data();
    }
    memcpy(copia, valor, n);
    copia[n] = '\0';
    for (size_t i = 0; i < n;)
    {
        size_t l = strlen(copia + i);
        if (l) funcio(copia + i, pagina_codis);
        i += l + 1;
    }
    memcpy(valor, copia, n);
}

// True when a byte of the value lies above 127: only those change between the code pages.
bool TeNoAscii(const char *valor, size_t n)
{
    size_t i = 0;
    // Whole blocks of 32 bytes folded together first, which the compiler keeps in vector registers.
    for (; i + 32 <= n; i += 32)
    {
        uint64_t v[4];
        memcpy(v, valor + i, 32);
        if ((v[0] | v[1] | v[2] | v[3]) & 0x8080808080808080ull) return true;
    }
    for (; i + 8 <= n; i += 8)
    {
        uint64_t v;
        memcpy(&v, valor + i, 8);
        if (v & 0x8080808080808080ull) return true;
    }
    for (; i < n; i++)
        if (static_cast<unsigned char>(valor[i]) > 127) return true;
    return false;
}

bool UsaFitxerMemoria(const BASE_DADES_XP *bd)
{
    return bd->ModeAcces == 1 && bd->FitxerMemoria;
}

// The read buffer of the stream road. A table whose data file is open for reading only is read
// through a buffer of its own: positioning only records where the next read starts, and a read
// inside the bytes held costs no system call. The stream is positioned explicitly for every
// fill, so whoever else moves it changes nothing here; before the stream is used otherwise
// through this unit, it is put where the table's reads stand and the buffer dropped. A writable
// stream is used directly, as before.
const size_t kMidaLectura = 65536;

struct LECTURA_STREAM
{
    const BASE_DADES_XP *bd = nullptr;
    FILE *f = nullptr;
    int fd = -1;
    uint64_t us = 0;
    bool posicio_valida = false; // else the stream's own position is the reads' position
    uint64_t posicio = 0;
    uint64_t inici = 0; // file position of dades[0]
    size_t n = 0;       // bytes held
    std::vector<char> dades;
};

// A few tables read at once (a join reads two).
std::array<LECTURA_STREAM, 8> g_lectures;
uint64_t g_rellotge_lectures = 0;
LECTURA_STREAM *g_darrera = nullptr; // the one used last, looked at first

bool EsStreamNomesLectura(const BASE_DADES_XP *bd)
{
    return bd->ModeAcces != 1 && bd->pf && !__fwritable(bd->pf);
}

void Buida(LECTURA_STREAM &l)
{
    if (g_darrera == &l) g_darrera = nullptr;
    l.bd = nullptr;
    l.f = nullptr;
    l.fd = -1;
    l.posicio_valida = false;
    l.n = 0;
}

// The buffer of the table, when it has one for its present stream.
LECTURA_STREAM *Lectura(const BASE_DADES_XP *bd)
{
    LECTURA_STREAM *l = g_darrera && g_darrera->bd == bd ? g_darrera : nullptr;
    for (size_t i = 0; !l && i < g_lectures.size(); i++)
        if (g_lectures[i].bd == bd) l = &g_lectures[i];
    if (!l) return nullptr;
    if (l->f == bd->pf && bd->pf && l->fd == fileno_unlocked(bd->pf))
    {
        g_darrera = l;
        return l;
    }
    Buida(*l);
    return nullptr;
}

LECTURA_STREAM &NovaLectura(const BASE_DADES_XP *bd)
{
    LECTURA_STREAM *lliure = &g_lectures[0];
    for (LECTURA_STREAM &l : g_lectures)
    {
        if (!l.bd)
        {
            lliure = &l;
            break;
        }
        if (l.us < lliure->us) lliure = &l;
    }
    Buida(*lliure);
    lliure->bd = bd;
    lliure->f = bd->pf;
    lliure->fd = fileno_unlocked(bd->pf);
    lliure->us = ++g_rellotge_lectures;
    return *lliure;
}

// Leaves the stream where the table's reads stand and forgets the buffer, before the stream is
// used otherwise. False when the stream cannot be put there.
bool Sincronitza(BASE_DADES_XP *bd)
{
    LECTURA_STREAM *l = Lectura(bd);
    if (!l) return true;
    const bool ok = !l->posicio_valida || PosicionaStream(bd->pf, l->posicio);
    Buida(*l);
    return ok;
}

bool LlegeixAmbBuffer(BASE_DADES_XP *bd, void *buffer, size_t n)
{
    LECTURA_STREAM *trobada = Lectura(bd);
    LECTURA_STREAM &l = trobada ? *trobada : NovaLectura(bd);
    l.us = ++g_rellotge_lectures;
    if (!l.posicio_valida)
    {
        off_t p = ftello(bd->pf);
        if (p < 0) return false;
        l.posicio = static_cast<uint64_t>(p);
        l.posicio_valida = true;
        l.n = 0;
    }
    if (l.posicio >= l.inici && l.posicio + n <= l.inici + l.n)
    {
        memcpy(buffer, l.dades.data() + (l.posicio - l.inici), n);
        l.posicio += n;
        return true;
    }
    l.n = 0;
    if (!PosicionaStream(bd->pf, l.posicio)) return false;
    if (n >= kMidaLectura)
    {
        // Straight into the caller's buffer.
        const size_t llegits = fread(buffer, 1, n, bd->pf);
        l.posicio += llegits;
        return llegits == n;
    }
    if (l.dades.size() < kMidaLectura) l.dades.resize(kMidaLectura);
    l.inici = l.posicio;
    l.n = fread(l.dades.data(), 1, kMidaLectura, bd->pf);
    // A short read leaves in the buffer what came, as the stream would.
    const size_t copiats = n < l.n ? n : l.n;
    memcpy(buffer, l.dades.data(), copiats);
    l.posicio += copiats;
    return copiats == n;
}
} // namespace

void OblidaLecturaStreamBDXP(const BASE_DADES_XP *bd)
{
    for (LECTURA_STREAM &l : g_lectures)
        if (l.bd == bd) Buida(l);
}

int DonaPaginaCodisDriverDBF(uint8_t driver)
{
    return DonaPaginaCodisDBF(driver, DonaPaginaCodisDBFPerDefecte());
}

int DonaPaginaCodisBDXP(const BASE_DADES_XP *bd)
{
    return DonaPaginaCodisDriverDBF(bd->JocCaracters);
}

void ConverteixValorDBFAIntern(char *valor, size_t n, int pagina_codis)
{
    auto funcio = TaulaConversioJocCaracters[CONV_JC_DBF_A_INTERN_PAGINA].text_pagina;
    if (!valor || !n || !funcio) return;
    // The library's own hook needs no terminator: the fast road for every cell read.
    if (funcio == ConverteixOEMaANSISiCal)
    {
        if (pagina_codis == PAGINA_CODIS_OEM && TeNoAscii(valor, n))
            ConverteixOEMaANSIN(valor, static_cast<uint32_t>(n));
        return;
    }
    ConverteixPerTrossos(valor, n, funcio, pagina_codis);
}

bool ValorDBFAInternSenseCanvis(int pagina_codis)
{
    auto funcio = TaulaConversioJocCaracters[CONV_JC_DBF_A_INTERN_PAGINA].text_pagina;
    return !funcio || (funcio == ConverteixOEMaANSISiCal && pagina_codis != PAGINA_CODIS_OEM);
}

bool ValorDBFAInternNomesNoAscii(int pagina_codis)
{
    (void)pagina_codis;
    return TaulaConversioJocCaracters[CONV_JC_DBF_A_INTERN_PAGINA].text_pagina == ConverteixOEMaANSISiCal;
}

bool TeBytesNoAsciiDBF(const char *valor, size_t n)
{
    return TeNoAscii(valor, n);
}

void ConverteixValorInternADBF(char *valor, size_t n, int pagina_codis)
{
    auto funcio = TaulaConversioJocCaracters[CONV_JC_INTERN_A_DBF_PAGINA].text_pagina;
    if (!valor || !n || !funcio) return;
    if (funcio == ConverteixANSIaOEMSiCal)
    {
        if (pagina_codis == PAGINA_CODIS_OEM) ConverteixTextANSIaOEMN(valor, static_cast<uint32_t>(n));
        return;
    }
    ConverteixPerTrossos(valor, n, funcio, pagina_codis);
}

bool EsFitxerBDXPObert(const BASE_DADES_XP *bd)
{
    return bd && (bd->pf || bd->FitxerMemoria);
}

bool PosicionaStream(FILE *f, uint64_t posicio)
{
    if (!f || posicio > static_cast<uint64_t>(INT64_MAX)) return false;
    return fseeko(f, static_cast<off_t>(posicio), SEEK_SET) == 0;
}

bool DonaMidaStream(FILE *f, uint64_t *mida)
{
    if (!f) return false;
    off_t actual = ftello(f);
    if (actual < 0 || fseeko(f, 0, SEEK_END) != 0) return false;
    off_t final = ftello(f);
    if (fseeko(f, actual, SEEK_SET) != 0 || final < 0) return false;
    *mida = static_cast<uint64_t>(final);
    return true;
}

bool PosicionaFitxerBDXP(BASE_DADES_XP *bd, uint64_t posicio)
{
    if (UsaFitxerMemoria(bd))
        return posicio <= UINT32_MAX &&
               PosicionaFitxerMemoria(bd->FitxerMemoria, static_cast<int64_t>(posicio), 0) == 0;
    if (bd->pf && EsStreamNomesLectura(bd) && posicio <= static_cast<uint64_t>(INT64_MAX))
    {
        LECTURA_STREAM *trobada = Lectura(bd);
        LECTURA_STREAM &l = trobada ? *trobada : NovaLectura(bd);
        l.posicio = posicio;
        l.posicio_valida = true;
        return true;
    }
    OblidaLecturaStreamBDXP(bd);
    return PosicionaStream(bd->pf, posicio);
}

bool LlegeixFitxerBDXP(BASE_DADES_XP *bd, void *buffer, size_t n)
{
    if (n == 0) return true;
    if (UsaFitxerMemoria(bd)) return LlegeixFitxerMemoria(buffer, n, 1, bd->FitxerMemoria) == 1;
    if (bd->pf && EsStreamNomesLectura(bd)) return LlegeixAmbBuffer(bd, buffer, n);
    return bd->pf && Sincronitza(bd) && fread(buffer, n, 1, bd->pf) == 1;
}

bool LlegeixAPosicioBDXPFitxer(BASE_DADES_XP *bd, uint64_t posicio, void *buffer, size_t n)
{
    // Nothing to read (records of no bytes): only the position moves.
    if (n == 0) return PosicionaFitxerBDXP(bd, posicio);
    if (bd->ModeAcces == 1)
    {
        FITXER_MEMORIA *m = bd->FitxerMemoria;
        if (m && m->dades && m->tipus != 't' && n > 0 && posicio <= m->longitud && n <= m->longitud - posicio)
        {
            // The memory-buffered file's own read, without its checks and calls.
            memcpy(buffer, m->dades + posicio, n);
            // A mapped file cut by someone else gives zeros past its new end: a read error.
            if (FitxerMemoriaTallat(m)) return false;
            m->posicio = m->dades + posicio + n;
            return true;
        }
    }
    else if (LECTURA_STREAM *l = Lectura(bd))
    {
        // Inside the bytes held: no call at all.
        if (posicio >= l->inici && n <= l->n && posicio - l->inici <= l->n - n)
        {
            memcpy(buffer, l->dades.data() + (posicio - l->inici), n);
            l->posicio = posicio + n;
            l->posicio_valida = true;
            return true;
        }
    }
    return PosicionaFitxerBDXP(bd, posicio) && LlegeixFitxerBDXP(bd, buffer, n);
}

bool EscriuFitxerBDXP(BASE_DADES_XP *bd, const void *dades, size_t n)
{
    if (n == 0) return true;
    if (UsaFitxerMemoria(bd)) return EscriuFitxerMemoria(dades, n, 1, bd->FitxerMemoria) == 1;
    return bd->pf && Sincronitza(bd) && fwrite(dades, n, 1, bd->pf) == 1;
}

bool EscriuBlancsFitxerBDXP(BASE_DADES_XP *bd, uint64_t n)
{
    static const std::array<char, 4096> bloc = []
    {
        std::array<char, 4096> a;
        a.fill(' ');
        return a;
    }();
    while (n > 0)
    {
        size_t tros = n < bloc.size() ? static_cast<size_t>(n) : bloc.size();
        if (!EscriuFitxerBDXP(bd, bloc.data(), tros)) return false;
        n -= tros;
    }
    return true;
}

bool DonaPosicioFitxerBDXP(BASE_DADES_XP *bd, uint64_t *posicio)
{
    if (UsaFitxerMemoria(bd))
    {
        *posicio = static_cast<uint64_t>(bd->FitxerMemoria->posicio - bd->FitxerMemoria->dades);
        return true;
    }
    if (!bd->pf) return false;
    if (LECTURA_STREAM *l = Lectura(bd); l && l->posicio_valida)
    {
        *posicio = l->posicio;
        return true;
    }
    off_t p = ftello(bd->pf);
    if (p < 0) return false;
    *posicio = static_cast<uint64_t>(p);
    return true;
}

bool DonaMidaFitxerBDXP(BASE_DADES_XP *bd, uint64_t *mida)
{
    if (UsaFitxerMemoria(bd))
    {
        *mida = bd->FitxerMemoria->longitud;
        return true;
    }
    return DonaMidaStream(bd->pf, mida);
}
