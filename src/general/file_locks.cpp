#include "general/file_locks.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "win32/codepages.h"
#include "win32/durable_files.h"
#include "win32/files.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{
const int ESPERA_ESCRIPTOR_MS = 5000;
const int ESPERA_LECTOR_MS = 3000;
int g_espera_escriptor_ms = ESPERA_ESCRIPTOR_MS;
int g_espera_lector_ms = ESPERA_LECTOR_MS;
// Waits begun in this process (tests count them).
std::atomic<unsigned> g_esperes{0};

// The letters that name a file's tables after its own name.
const char LLETRES_TAULES[] = "TANP";

// A wait of this thread that ran out. Until the thread finds that lock free, a later wait for it
// ends by the bound counted from this one's start: a call that reads a file and then writes it
// back, or opens several files of one layer, waits one bound in all, not one for each. After a
// while it is forgotten, and a later call waits anew.
struct ESPERA_ESGOTADA
{
    uint32_t pid, clau;
    std::chrono::steady_clock::time_point inici;
};
thread_local std::vector<ESPERA_ESGOTADA> t_esgotades;
const auto OBLIT_ESPERA = std::chrono::seconds(60);
const size_t MAXIM_ESGOTADES = 16;

// When the wait for `clau` that begins now counts from: the start of the wait of this call that
// ran out, if any.
std::chrono::steady_clock::time_point IniciEspera(uint32_t pid, uint32_t clau)
{
    const auto ara = std::chrono::steady_clock::now();
    for (auto it = t_esgotades.begin(); it != t_esgotades.end(); ++it)
        if (it->pid == pid && it->clau == clau)
        {
            if (ara - it->inici < OBLIT_ESPERA) return it->inici;
            t_esgotades.erase(it);
            break;
        }
    return ara;
}

void OblidaEsgotada(uint32_t pid, uint32_t clau)
{
    for (auto it = t_esgotades.begin(); it != t_esgotades.end(); ++it)
        if (it->pid == pid && it->clau == clau)
        {
            t_esgotades.erase(it);
            return;
        }
}

void AnotaEsgotada(uint32_t pid, uint32_t clau, std::chrono::steady_clock::time_point inici)
{
    OblidaEsgotada(pid, clau);
    // A child made by fork keeps nothing of its parent's.
    for (auto it = t_esgotades.begin(); it != t_esgotades.end();)
        it = it->pid != pid ? t_esgotades.erase(it) : it + 1;
    if (t_esgotades.size() >= MAXIM_ESGOTADES) t_esgotades.erase(t_esgotades.begin());
    try
    {
        t_esgotades.push_back({pid, clau, inici});
    }
    catch (const std::bad_alloc &)
    {
        // Not remembered: a later wait of the call is a whole one.
    }
}

// What this process holds of one lock: a count of writers and of readers, so that a nested
// holder is granted at once and the lock goes with the last one. The writers are one thread's:
// another thread of the process waits for them as for another process.
struct ESTAT_CLAU
{
    unsigned exclusius = 0, compartits = 0;
    std::thread::id escriptor;
};

struct BLOQUEIGS_PROCES
{
    std::mutex mutex;
    uint32_t pid = 0;
    std::map<uint32_t, ESTAT_CLAU> claus;
};
BLOQUEIGS_PROCES g_bloquejos;

// A child made by fork holds none of its parent's locks.
void ComprovaProces()
{
    const uint32_t pid = KxIdentitatProces().pid;
    if (pid == g_bloquejos.pid) return;
    g_bloquejos.claus.clear();
    g_bloquejos.pid = pid;
}

enum RESULTAT_BLOQUEIG
{
    BLOQUEIG_PRES,
    BLOQUEIG_OCUPAT, // another process (or thread) held it past the wait
    BLOQUEIG_SENSE   // no lock can be had here: nothing held
};

// FNV-1a: the byte of a lock, below 2^31 wherever the lock file lies.
uint32_t Dispersa(const std::string &text)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text)
    {
        h ^= c;
        h *= 1099511628211ull;
    }
    return static_cast<uint32_t>(h % 0x7FFFFFFFu);
}

// The lock of a Windows name: its folder (by identity, so that every spelling of it is one) and
// the name before the extension, upper-cased. False when the name cannot be mapped.
bool ClauDe(const char *nom, uint32_t &clau)
{
    // An INI text held in an XML node is its document owner's.
    if (!nom || !*nom || nom[0] == ':') return false;
    try
    {
        NomAPI api(nom);
        std::string posix;
        if (!KxPreparaRuta(api.c_str(), posix) || posix.empty() || posix[0] != '/') return false;
        const std::string carpeta = KxCarpetaDePosix(posix);
        std::string arrel = KxNomDePosix(posix);
        const size_t punt = arrel.rfind('.');
        if (punt != std::string::npos) arrel.resize(punt);
        for (char &c : arrel)
            c = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(c)));
        // A file's tables are named as it with one letter more ("xA.dbf", "xN.rel" beside
        // "x.arc"): the files of a layer and of its tables change under one lock.
        if (arrel.size() > 1 && strchr(LLETRES_TAULES, arrel.back())) arrel.pop_back();
        uint64_t dispositiu = 0, inode = 0;
        std::string identitat = KxIdentitatCarpetaPosix(carpeta, dispositiu, inode)
                                    ? std::to_string(dispositiu) + ":" + std::to_string(inode)
                                    : carpeta;
        identitat += '\0';
        identitat += arrel;
        clau = Dispersa(identitat);
        return true;
    }
    catch (const std::bad_alloc &)
    {
        return false;
    }
}

void EsborraSiBuida(std::map<uint32_t, ESTAT_CLAU>::iterator it)
{
    if (it->second.exclusius == 0 && it->second.compartits == 0) g_bloquejos.claus.erase(it);
}

// The count of `clau`, made when missing; null when memory ran out.
ESTAT_CLAU *EstatDe(uint32_t clau)
{
    try
    {
        return &g_bloquejos.claus.try_emplace(clau).first->second;
    }
    catch (const std::bad_alloc &)
    {
        return nullptr;
    }
}

void EsborraSiBuida(uint32_t clau)
{
    auto it = g_bloquejos.claus.find(clau);
    if (it != g_bloquejos.claus.end()) EsborraSiBuida(it);
}

RESULTAT_BLOQUEIG PrenClau(uint32_t clau, bool exclusiu, int espera_ms)
{
    std::unique_lock<std::mutex> b(g_bloquejos.mutex);
    ComprovaProces();
    const std::thread::id fil = std::this_thread::get_id();
    // Made before the lock is taken: a lock never outlives its count.
    ESTAT_CLAU *e = EstatDe(clau);
    if (!e) return BLOQUEIG_SENSE;
    // Nested in a hold of this thread, or a reader beside a hold of this process: at once.
    if (e->exclusius > 0 ? !exclusiu || e->escriptor == fil : !exclusiu && e->compartits > 0)
    {
        (exclusiu ? e->exclusius : e->compartits)++;
        return BLOQUEIG_PRES;
    }
    const int fd = KxDescriptorBloquejosUsuari();
    const uint32_t pid = g_bloquejos.pid;
    const auto inici = IniciEspera(pid, clau);
    auto pausa = std::chrono::milliseconds(1);
    for (bool esperant = false;; esperant = true)
    {
        // While another thread of this process writes, its lock is not asked for: the process
        // holds it already.
        if (e->exclusius == 0)
        {
            const int r = fd < 0 ? -1 : KxPrenOctetFd(fd, clau, exclusiu);
            // Where no lock can be had between processes, the threads of this one still exclude
            // one another.
            if (r == 1 || (r < 0 && exclusiu))
            {
                OblidaEsgotada(pid, clau);
                if (exclusiu) e->escriptor = fil;
                (exclusiu ? e->exclusius : e->compartits)++;
                return BLOQUEIG_PRES;
            }
            if (r < 0)
            {
                EsborraSiBuida(clau);
                return BLOQUEIG_SENSE;
            }
        }
        if (std::chrono::steady_clock::now() - inici >= std::chrono::milliseconds(espera_ms))
        {
            EsborraSiBuida(clau);
            AnotaEsgotada(pid, clau, inici);
            return BLOQUEIG_OCUPAT;
        }
        if (!esperant) g_esperes++;
        b.unlock();
        std::this_thread::sleep_for(pausa);
        b.lock();
        if (pausa < std::chrono::milliseconds(5)) pausa *= 2;
        // Let go meanwhile by the thread that held it, which took its count away.
        e = EstatDe(clau);
        if (!e) return BLOQUEIG_SENSE;
    }
}

void DeixaClau(uint32_t clau, bool exclusiu)
{
    std::lock_guard<std::mutex> b(g_bloquejos.mutex);
    ComprovaProces();
    auto it = g_bloquejos.claus.find(clau);
    if (it == g_bloquejos.claus.end()) return;
    unsigned &n = exclusiu ? it->second.exclusius : it->second.compartits;
    if (n == 0) return;
    n--;
    const int fd = KxDescriptorBloquejosUsuari();
    if (it->second.exclusius == 0 && it->second.compartits == 0)
    {
        if (fd >= 0) KxDeixaOctetFd(fd, clau);
        g_bloquejos.claus.erase(it);
    }
    else if (exclusiu && it->second.exclusius == 0 && fd >= 0)
        // Readers of this process still hold it: back to shared, which never waits.
        KxPrenOctetFd(fd, clau, false);
}

// Takes the lock of `nom` into `claus`. False only when another process or thread held it past the
// wait.
bool Pren(std::vector<uint32_t> &claus, const char *nom, bool exclusiu)
{
    uint32_t clau;
    if (!ClauDe(nom, clau)) return true;
    try
    {
        claus.reserve(claus.size() + 1);
    }
    catch (const std::bad_alloc &)
    {
        return true;
    }
    switch (PrenClau(clau, exclusiu, exclusiu ? g_espera_escriptor_ms : g_espera_lector_ms))
    {
    case BLOQUEIG_PRES:
        claus.push_back(clau);
        return true;
    case BLOQUEIG_OCUPAT:
        return false;
    default:
        return true;
    }
}

void Deixa(std::vector<uint32_t> &claus, bool exclusiu)
{
    for (auto it = claus.rbegin(); it != claus.rend(); ++it)
        DeixaClau(*it, exclusiu);
    claus.clear();
}
} // namespace

bool BLOQUEIG_ESCRIPTURA::Pren(const char *nom)
{
    if (::Pren(claus_, nom, true)) return true;
    MostraErrorMissatge(msg_general::Capa_s_en_canvi_altre_proces, nom);
    return false;
}

void BLOQUEIG_ESCRIPTURA::Deixa()
{
    ::Deixa(claus_, true);
}

bool BLOQUEIG_LECTURA::Pren(const char *nom, bool avisa)
{
    if (::Pren(claus_, nom, false)) return true;
    if (avisa) MostraErrorMissatge(msg_general::Capa_s_en_canvi_altre_proces, nom);
    return false;
}

bool BLOQUEIG_LECTURA::PrenOSegueix(const char *nom)
{
    return ::Pren(claus_, nom, false);
}

void BLOQUEIG_LECTURA::Deixa()
{
    ::Deixa(claus_, false);
}

void FixaEsperesBloqueigsFitxers(int escriptor_ms, int lector_ms)
{
    g_espera_escriptor_ms = escriptor_ms < 0 ? 0 : escriptor_ms;
    g_espera_lector_ms = lector_ms < 0 ? 0 : lector_ms;
}

void ReiniciaEsperesBloqueigsFitxers()
{
    g_espera_escriptor_ms = ESPERA_ESCRIPTOR_MS;
    g_espera_lector_ms = ESPERA_LECTOR_MS;
    g_esperes = 0;
    t_esgotades.clear();
}

unsigned DonaEsperesBloqueigsFitxers()
{
    return g_esperes;
}
