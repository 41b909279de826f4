// The journals' folder of a user's folder as the journal's units find it.
//
//   the operations above         messages, the settings cache, the temporary folder
//   this process's journals      which are its own, the folders looked at
//   the journals' folder         judged, its lock, the ids it holds, what an id leaves
//   reading a journal            bounded, without blocking, its lock tried
#include "general/journal_folder.h"

#include "general/message_hooks.h"
#include "messages/general.h"
#include "win32/codepages.h"
#include "win32/files.h"
#include "win32/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <pwd.h>
#include <set>

using namespace kxdiaris;

const char CARPETA_DIARIS[] = "~kxjournal";

namespace kxdiaris
{
extern const char SUFIX_DIARI[] = ".journal";
extern const char SUFIX_PARCIAL[] = ".part";
extern const char SUFIX_BLOQUEIG_1[] = ".lock";
extern const char NOM_BLOQUEIG[] = "lock";
const int ESPERA_DEFECTE_MS = 3000;
int g_espera_ms = ESPERA_DEFECTE_MS;

// ---- The operations above ----

void MostraNoRegistrada(uint16_t numero, bool, const std::vector<std::string> &)
{
    InformaErrorMissatge(numero);
}

void EscripturaNoRegistrada(const char *)
{
    InformaErrorMissatge(msg_general::Error_escriptura_Disc_ple);
}

void OblidaNoRegistrada(const char *) {}

std::string TemporalNoRegistrada()
{
    char buffer[4096];
    const DWORD n = GetTempPath(sizeof buffer, buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

OPERACIONS_DIARIS g_operacions = {MostraNoRegistrada, EscripturaNoRegistrada, OblidaNoRegistrada,
                                  TemporalNoRegistrada};

bool AcabaEn(const std::string &s, const char *sufix)
{
    const size_t n = strlen(sufix);
    return s.size() > n && s.compare(s.size() - n, n, sufix) == 0;
}

std::string Uneix(const std::string &carpeta, const std::string &nom)
{
    return carpeta == "/" ? "/" + nom : carpeta + "/" + nom;
}

bool IgualsNoms(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && KxIgualsSenseCas1252(a.c_str(), b.c_str());
}

std::string TextMotiu(uint16_t motiu, const std::string &a)
{
    std::string t = DonaTextMissatgeInforme(motiu);
    const size_t p = t.find("%s");
    if (p != std::string::npos) t.replace(p, 2, a);
    return t;
}

std::string NomUsuari(uint32_t uid)
{
    std::vector<char> buffer(16384);
    struct passwd pw, *trobat = nullptr;
    if (getpwuid_r(static_cast<uid_t>(uid), &pw, buffer.data(), buffer.size(), &trobat) == 0 && trobat &&
        pw.pw_name && *pw.pw_name)
        return pw.pw_name;
    return std::to_string(uid);
}
} // namespace kxdiaris

void RegistraOperacionsDiaris(const OPERACIONS_DIARIS &o)
{
    g_operacions.MostraMissatge = o.MostraMissatge ? o.MostraMissatge : MostraNoRegistrada;
    g_operacions.MostraErrorEscriptura = o.MostraErrorEscriptura ? o.MostraErrorEscriptura : EscripturaNoRegistrada;
    g_operacions.OblidaFitxer = o.OblidaFitxer ? o.OblidaFitxer : OblidaNoRegistrada;
    g_operacions.CarpetaTemporal = o.CarpetaTemporal ? o.CarpetaTemporal : TemporalNoRegistrada;
}

void FixaEsperaBloqueigDiaris(int milisegons)
{
    g_espera_ms = milisegons < 0 ? 0 : milisegons;
}

void ReiniciaEsperaBloqueigDiaris()
{
    g_espera_ms = ESPERA_DEFECTE_MS;
}

void MostraMissatgeDiari(uint16_t numero, bool error, const std::vector<std::string> &arguments)
{
    if (error)
    {
        // After a path's refusal, what the caller could not do for want of it says nothing new;
        // within a look, the same refusal for another path of one call is said once.
        if (ConsumeixRefusCami()) return;
        // The file it names aside: the same refusal for another file of the layer is the same.
        std::string clau = std::to_string(numero);
        for (size_t i = 1; i < arguments.size(); i++)
            clau += '\n' + arguments[i];
        if (!MostraRefusCami(clau)) return;
    }
    {
        const MOSTRANT_REFUS mostrant;
        g_operacions.MostraMissatge(numero, error, arguments);
    }
    // A refusal: the caller's own failure after it says nothing new.
    switch (numero)
    {
    case msg_general::Diari_s_no_restaurable_s_s_copies_s:
    case msg_general::Diari_s_no_restaurable_s_s:
    case msg_general::Capa_s_en_canvi_altre_proces:
    case msg_general::Capa_s_en_canvi_usuari_s:
    case msg_general::Carpeta_diaris_s_no_utilitzable_s_s:
    case msg_general::Diari_ple_s:
        AnotaRefusMostrat();
        break;
    default:
        break;
    }
}

void MostraMissatgeDiari(uint16_t numero, const std::string &a, const std::string &b) noexcept
{
    try
    {
        if (b.empty())
            MostraMissatgeDiari(numero, true, std::vector<std::string>{a});
        else
            MostraMissatgeDiari(numero, true, std::vector<std::string>{a, b});
    }
    catch (const std::bad_alloc &)
    {
        InformaSenseMemoria();
    }
}

void MostraErrorEscripturaDiari(const std::string &nom) noexcept
{
    try
    {
        const std::string w = !nom.empty() && nom[0] == '/' ? NomWindowsDiari(nom) : nom;
        g_operacions.MostraErrorEscriptura(w.c_str());
    }
    catch (const std::bad_alloc &)
    {
        InformaSenseMemoria();
    }
}

std::string NomWindowsDiari(const std::string &posix)
{
    return KxRutaAWindows(posix);
}

void OblidaFitxerDiari(const std::string &posix)
{
    try
    {
        g_operacions.OblidaFitxer(NomWindowsDiari(posix).c_str());
    }
    catch (const std::bad_alloc &)
    {
    }
}

std::string CarpetaTemporalsDiaris()
{
    const std::string w = g_operacions.CarpetaTemporal();
    std::string posix;
    if (w.empty() || !KxPreparaRuta(w.c_str(), posix)) return std::string();
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    return posix;
}

bool EsCarpetaTemporalsPropia(const std::string &carpeta)
{
    if (carpeta.empty() || carpeta != CarpetaTemporalsDiaris()) return false;
    KX_DESCRIPTOR fd(KxObreCarpetaPosixFd(carpeta));
    KX_ESTAT_ENTRADA e;
    return fd.Valid() && KxEstatDinsFd(fd.fd(), "", e) && e.propietari == KxUsuariEfectiu() &&
           (e.permisos & 022) == 0;
}

// ---- This process's journals ----

namespace kxdiaris
{
std::mutex g_mutex_propis;
std::map<std::string, DIARI_OBERT *> g_propis; // by journals' folder and id
unsigned g_comptador = 0;
uint32_t g_proces_propis = 0;

std::string ClauPropi(const std::string &arrel, const std::string &id)
{
    return arrel + '\n' + id;
}

bool EsPropi(const std::string &arrel, const std::string &id)
{
    std::lock_guard<std::mutex> b(g_mutex_propis);
    return g_propis.count(ClauPropi(arrel, id)) != 0;
}

void AnotaPropi(DIARI_OBERT &d)
{
    d.clau = ClauPropi(d.arrel, d.id);
    std::lock_guard<std::mutex> b(g_mutex_propis);
    g_propis[d.clau] = &d;
}

void TreuPropi(const DIARI_OBERT &d)
{
    std::lock_guard<std::mutex> b(g_mutex_propis);
    const auto it = g_propis.find(d.clau);
    if (it != g_propis.end() && it->second == &d) g_propis.erase(it);
}

unsigned NouComptadorDiari()
{
    std::lock_guard<std::mutex> b(g_mutex_propis);
    return ++g_comptador;
}
} // namespace kxdiaris

bool ComprovaProcesDiaris()
{
    const uint32_t ara = KxIdentitatProces().pid;
    std::lock_guard<std::mutex> b(g_mutex_propis);
    if (g_proces_propis == ara) return false;
    const bool fill = g_proces_propis != 0;
    if (fill)
    {
        // The parent's journals stay the parent's: their descriptors are closed here, which lets
        // go of nothing while the parent holds its own.
        for (auto &[clau, d] : g_propis)
            OblidaDiariDisc(*d);
        g_propis.clear();
    }
    g_proces_propis = ara;
    return fill;
}

std::vector<DIARI_OBERT *> DiarisPropis()
{
    std::vector<DIARI_OBERT *> v;
    std::lock_guard<std::mutex> b(g_mutex_propis);
    for (auto &[clau, d] : g_propis)
        v.push_back(d);
    return v;
}

void OblidaDiariDisc(DIARI_OBERT &d)
{
    d.fd_diari.Tanca();
    d.fd_copies.Tanca();
    d.fd_arrel.Tanca();
    d.fd_carpeta.Tanca();
    d.obertures = 0;
}

namespace kxdiaris
{
bool EsLaMateixa(int fd, const KX_ESTAT_ENTRADA &id)
{
    KX_ESTAT_ENTRADA e;
    return fd >= 0 && KxEstatDinsFd(fd, "", e) && e.dispositiu == id.dispositiu && e.inode == id.inode;
}
} // namespace kxdiaris

bool ObreCarpetesDiari(DIARI_OBERT &d)
{
    if (d.obertures++ > 0) return d.fd_carpeta.Valid() && d.fd_arrel.Valid();
    d.fd_carpeta = KX_DESCRIPTOR(KxObreCarpetaPosixFd(d.carpeta));
    if (!EsLaMateixa(d.fd_carpeta.fd(), d.id_carpeta)) return false;
    d.fd_arrel = KX_DESCRIPTOR(KxObreCarpetaDinsFd(d.fd_carpeta.fd(), d.nom_arrel.c_str()));
    if (!EsLaMateixa(d.fd_arrel.fd(), d.id_arrel)) return false;
    if (d.amb_copies)
    {
        d.fd_copies = KX_DESCRIPTOR(KxObreCarpetaDinsFd(d.fd_arrel.fd(), d.id.c_str()));
        if (!EsLaMateixa(d.fd_copies.fd(), d.id_copies)) return false;
    }
    return true;
}

void TancaCarpetesDiari(DIARI_OBERT &d)
{
    if (d.obertures > 0 && --d.obertures > 0) return;
    d.fd_copies.Tanca();
    d.fd_arrel.Tanca();
    d.fd_carpeta.Tanca();
}

CARPETES_DIARI::CARPETES_DIARI(DIARI_OBERT &d) : d_(d), valides_(ObreCarpetesDiari(d)) {}

CARPETES_DIARI::~CARPETES_DIARI()
{
    TancaCarpetesDiari(d_);
}

// ---- The journals' folders ----

namespace kxdiaris
{
std::string NomArrelUsuari()
{
    return std::string(CARPETA_DIARIS) + "." + std::to_string(KxUsuariEfectiu());
}

bool EsNomArrel(const std::string &nom, uint32_t *usuari)
{
    if (!EsNomCarpetaDiaris(nom)) return false;
    const size_t n = strlen(CARPETA_DIARIS);
    if (nom.size() == n)
    {
        if (usuari) *usuari = UINT32_MAX;
        return true;
    }
    const unsigned long long u = strtoull(nom.c_str() + n + 1, nullptr, 10);
    if (u > UINT32_MAX) return false;
    if (usuari) *usuari = static_cast<uint32_t>(u);
    return true;
}

ESTAT_ARREL MiraArrel(int fd_carpeta, const char *nom, KX_ESTAT_ENTRADA &e)
{
    if (!KxEstatDinsFd(fd_carpeta, nom, e)) return errno == ENOENT ? ARREL_CAP : ARREL_NO_CARPETA;
    if (e.tipus != KX_ENTRADA_CARPETA) return ARREL_NO_CARPETA;
    // Where the file system keeps no owners nor permissions, every folder shows the mount's: what
    // it cannot express is not held against it.
    if (KxSenseUsuarisFd(fd_carpeta)) return ARREL_PROPIA;
    if (e.propietari != KxUsuariEfectiu()) return ARREL_ALIENA;
    return (e.permisos & 022) == 0 ? ARREL_PROPIA : ARREL_PROPIA_OBERTA;
}

bool Mateixa(const KX_ESTAT_ENTRADA &a, const KX_ESTAT_ENTRADA &b)
{
    return a.dispositiu == b.dispositiu && a.inode == b.inode;
}

bool EsPropiTancat(int fd, const char *nom)
{
    KX_ESTAT_ENTRADA e;
    return KxEstatDinsFd(fd, nom, e) && e.tipus == KX_ENTRADA_FITXER && e.propietari == KxUsuariEfectiu() &&
           (e.permisos & 022) == 0 && !KxSenseUsuarisFd(fd);
}

namespace
{
// The other users' journals' folders of a folder, as its listing gave them, by the folder's
// identity and times: a folder whose entries did not change is not listed again.
struct ARRELS_VISTES
{
    int64_t modificacio_ns = 0, canvi_ns = 0;
    std::vector<std::string> arrels;
};
std::mutex g_mutex_arrels;
std::map<std::pair<uint64_t, uint64_t>, ARRELS_VISTES> g_arrels;
const size_t MAXIM_CARPETES_VISTES = 1024;
} // namespace

bool ArrelsDeCarpeta(int fd_carpeta, const std::string &carpeta, const std::vector<std::string> &noms,
                     std::vector<std::string> &arrels)
{
    (void)carpeta;
    try
    {
        arrels = {CARPETA_DIARIS, NomArrelUsuari()};
        bool compartits = false;
        for (const std::string &n : noms)
            compartits = compartits || !EsPropiTancat(fd_carpeta, n.c_str());
        if (!compartits) return true;
        KX_ESTAT_ENTRADA f;
        if (!KxEstatDinsFd(fd_carpeta, "", f)) return true;
        {
            std::lock_guard<std::mutex> b(g_mutex_arrels);
            const auto it = g_arrels.find({f.dispositiu, f.inode});
            if (it != g_arrels.end() && it->second.modificacio_ns == f.modificacio_ns &&
                it->second.canvi_ns == f.canvi_ns)
            {
                arrels.insert(arrels.end(), it->second.arrels.begin(), it->second.arrels.end());
                return true;
            }
        }
        std::vector<std::string> entrades;
        if (!KxLlistaCarpetaFd(fd_carpeta, entrades)) return true;
        ARRELS_VISTES v;
        v.modificacio_ns = f.modificacio_ns;
        v.canvi_ns = f.canvi_ns;
        uint32_t usuari;
        for (const std::string &e : entrades)
            if (EsNomArrel(e, &usuari) && usuari != UINT32_MAX && e != arrels[1]) v.arrels.push_back(e);
        arrels.insert(arrels.end(), v.arrels.begin(), v.arrels.end());
        std::lock_guard<std::mutex> b(g_mutex_arrels);
        if (g_arrels.size() >= MAXIM_CARPETES_VISTES) g_arrels.clear();
        g_arrels.insert_or_assign({f.dispositiu, f.inode}, std::move(v));
        return true;
    }
    catch (const std::bad_alloc &)
    {
        return false;
    }
}

// The journals' folders whose lock this thread holds, by identity: the same folder is never locked
// twice by one thread (the second wait would be on itself). Kept without allocating: a lock is
// taken and let go when memory has run out too.
struct BLOQUEJADES
{
    static const int MAXIM = 16;
    uint64_t dispositiu[MAXIM], inode[MAXIM];
    int n = 0;
};
thread_local BLOQUEJADES t_bloquejades;
std::recursive_mutex g_mutex_bloquejos;

int CercaBloquejada(const KX_ESTAT_ENTRADA &arrel)
{
    for (int i = 0; i < t_bloquejades.n; i++)
        if (t_bloquejades.dispositiu[i] == arrel.dispositiu && t_bloquejades.inode[i] == arrel.inode) return i;
    return -1;
}

bool BLOQUEIG_ARREL::Pren(int fd_carpeta, const char *nom, const KX_ESTAT_ENTRADA &arrel, int espera_ms)
{
    Deixa();
    g_mutex_bloquejos.lock();
    mutex_ = true;
    if (CercaBloquejada(arrel) >= 0)
    {
        niat_ = true;
        pres_ = true;
        return true;
    }
    if (t_bloquejades.n >= BLOQUEJADES::MAXIM)
    {
        Deixa();
        errno = ENOMEM;
        return false;
    }
    const int espera = espera_ms < 0 ? g_espera_ms : espera_ms;
    for (int intent = 0; intent < 10; intent++)
    {
        KX_DESCRIPTOR fa(KxObreCarpetaDinsFd(fd_carpeta, nom));
        KX_ESTAT_ENTRADA obert, bloqueig, ara;
        if (!fa.Valid() || !KxEstatDinsFd(fa.fd(), "", obert) || !Mateixa(obert, arrel))
        {
            const int e = fa.Valid() ? ESTALE : errno;
            Deixa();
            errno = e == ELOOP || e == ENOTDIR ? ESTALE : e;
            return false;
        }
        // The lock is a file that only this user can open: no other user can hold it.
        fd_ = KX_DESCRIPTOR(KxObreFitxerDinsFd(fa.fd(), NOM_BLOQUEIG, KX_OBRE_CREA, 0600));
        if (!fd_.Valid() || !KxEstatDinsFd(fd_.fd(), "", bloqueig) ||
            (bloqueig.propietari != KxUsuariEfectiu() && !KxSenseUsuarisFd(fa.fd())))
        {
            const int e = fd_.Valid() ? EACCES : errno;
            Deixa();
            errno = e;
            return false;
        }
        if (!KxBloquejaFd(fd_.fd(), espera))
        {
            const int e = errno;
            Deixa();
            errno = e;
            return false;
        }
        // Removed with its folder while the lock was awaited: not the one the names give.
        if (KxEstatDinsFd(fd_.fd(), "", bloqueig) && bloqueig.enllacos > 0 &&
            KxEstatDinsFd(fa.fd(), NOM_BLOQUEIG, ara) && Mateixa(ara, bloqueig) &&
            KxEstatDinsFd(fd_carpeta, nom, ara) && Mateixa(ara, arrel))
        {
            t_bloquejades.dispositiu[t_bloquejades.n] = arrel.dispositiu;
            t_bloquejades.inode[t_bloquejades.n] = arrel.inode;
            t_bloquejades.n++;
            dispositiu_ = arrel.dispositiu;
            inode_ = arrel.inode;
            pres_ = true;
            return true;
        }
        fd_.Tanca();
        KX_ESTAT_ENTRADA encara;
        if (!KxEstatDinsFd(fd_carpeta, nom, encara) || !Mateixa(encara, arrel))
        {
            Deixa();
            errno = ESTALE;
            return false;
        }
    }
    Deixa();
    errno = EWOULDBLOCK;
    return false;
}

void BLOQUEIG_ARREL::Deixa()
{
    if (pres_ && !niat_)
    {
        KX_ESTAT_ENTRADA e;
        e.dispositiu = dispositiu_;
        e.inode = inode_;
        const int i = CercaBloquejada(e);
        if (i >= 0)
        {
            t_bloquejades.n--;
            t_bloquejades.dispositiu[i] = t_bloquejades.dispositiu[t_bloquejades.n];
            t_bloquejades.inode[i] = t_bloquejades.inode[t_bloquejades.n];
        }
    }
    pres_ = false;
    fd_.Tanca();
    niat_ = false;
    if (mutex_) g_mutex_bloquejos.unlock();
    mutex_ = false;
}

bool BloquejadaPerAquestFil(const KX_ESTAT_ENTRADA &arrel)
{
    return CercaBloquejada(arrel) >= 0;
}

void EsborraArrelBuida(int fd_carpeta, const char *nom, const BLOQUEIG_ARREL &bloqueig)
{
    // Only by the outermost holder of its lock: an operation of this thread within it still uses it.
    if (!bloqueig.Pres() || bloqueig.Niat()) return;
    KX_DESCRIPTOR fa(KxObreCarpetaDinsFd(fd_carpeta, nom));
    if (!fa.Valid()) return;
    // Looked at first where that can be done; without memory, its lock goes and the folder stays
    // unless it was empty (the next taker of the lock makes it again).
    try
    {
        std::vector<std::string> entrades;
        if (KxLlistaCarpetaFd(fa.fd(), entrades))
            for (const std::string &n : entrades)
                if (n != NOM_BLOQUEIG) return;
    }
    catch (const std::bad_alloc &)
    {
    }
    // A process that waits for the lock meanwhile finds it gone with its folder, and makes both again.
    KxEsborraDinsFd(fa.fd(), NOM_BLOQUEIG);
    KxEsborraCarpetaDinsFd(fd_carpeta, nom);
}

// The ids an entry of the journals' folder belongs to: "<id>.journal", the folder "<id>", the
// partial copies "<id>.<n>.part" and the earlier version's "<id>.lock". Any other name is not the
// library's and is left alone.
std::string IdDeNom(const std::string &n)
{
    for (const char *sufix : {SUFIX_DIARI, SUFIX_BLOQUEIG_1})
        if (AcabaEn(n, sufix))
        {
            const std::string id = n.substr(0, n.size() - strlen(sufix));
            return EsIdDiari(id) ? id : std::string();
        }
    if (AcabaEn(n, SUFIX_PARCIAL))
    {
        const std::string s = n.substr(0, n.size() - strlen(SUFIX_PARCIAL));
        const size_t punt = s.rfind('.');
        if (punt == std::string::npos || punt + 1 == s.size() ||
            s.find_first_not_of("0123456789", punt + 1) != std::string::npos)
            return std::string();
        const std::string id = s.substr(0, punt);
        return EsIdDiari(id) ? id : std::string();
    }
    return EsIdDiari(n) ? n : std::string();
}

// The ids of the entries, the later journal of a process first: an operation within another of
// the same process may keep the same file, and the earlier one's copy is what must stay.
std::vector<std::string> Ids(const std::vector<std::string> &entrades)
{
    // Each id with its process and its number, read once.
    struct ID
    {
        unsigned long proces, numero;
        std::string id;
    };
    std::vector<ID> ids;
    std::set<std::string> vistos;
    for (const std::string &e : entrades)
    {
        std::string id = IdDeNom(e);
        if (id.empty() || !vistos.insert(id).second) continue;
        ID i{0, 0, std::move(id)};
        sscanf(i.id.c_str(), "%lx-%lx", &i.proces, &i.numero);
        ids.push_back(std::move(i));
    }
    std::stable_sort(ids.begin(), ids.end(),
                     [](const ID &a, const ID &b)
                     { return a.proces != b.proces ? a.proces < b.proces : a.numero > b.numero; });
    std::vector<std::string> v;
    v.reserve(ids.size());
    for (ID &i : ids)
        v.push_back(std::move(i.id));
    return v;
}

// Removes what an id has besides its journal: its copies (files or links, never what a link points
// to) and their folder, its partial copies and the earlier version's lock.
void NetejaId(int fd_arrel, const std::string &id, const std::vector<std::string> &entrades)
{
    // Its copies first, allocating nothing: they go even when memory has run out.
    KxBuidaIEsborraCarpetaDinsFd(fd_arrel, id.c_str());
    try
    {
        for (const std::string &n : entrades)
            if ((AcabaEn(n, SUFIX_PARCIAL) || AcabaEn(n, SUFIX_BLOQUEIG_1)) && IdDeNom(n) == id)
            {
                KX_ESTAT_ENTRADA e;
                if (KxEstatDinsFd(fd_arrel, n.c_str(), e) && e.tipus != KX_ENTRADA_CARPETA)
                    KxEsborraDinsFd(fd_arrel, n.c_str());
            }
    }
    catch (const std::bad_alloc &)
    {
        // What is left goes at a later use of the folder.
    }
}

// ---- Reading a journal ----

namespace
{
// What was read of a journal, by its identity: a journal that has not changed since is not read
// again (another user's journals, however many and large, are read once).
struct LLEGIT
{
    uint64_t mida = 0;
    int64_t modificacio_ns = 0, canvi_ns = 0;
    bool absoluts = false;
    std::string carpeta;
    LECTURA_TEXT_DIARI text = TEXT_DIARI_MALFORMAT;
    uint16_t motiu = 0; // the journal could not be read: why
    CONTINGUT_DIARI c;
};
std::mutex g_mutex_llegits;
std::map<std::pair<uint64_t, uint64_t>, LLEGIT> g_llegits;
const size_t MAXIM_LLEGITS = 4096;

// Whether the writer recorded in a journal lives. `fd`: the journal open.
bool EscriptorViu(uint32_t pid, uint64_t inici, const std::string &arrencada, int fd, const std::string &arrel,
                  const std::string &id)
{
    const std::string &ara = KxArrencadaSistema();
    // Another start of the machine, or another machine: its process cannot be looked for here, and
    // lives only while it holds the journal's write lock, which only a descriptor open for writing
    // (its owner's) can take.
    if (!arrencada.empty() && !ara.empty() && arrencada != ara) return KxBloqueigEscripturaAlieFd(fd) == 1;
    const KX_IDENTITAT_PROCES jo = KxIdentitatProces();
    // This process: live while it has the journal open.
    if (pid == jo.pid && (inici == 0 || inici == jo.inici)) return EsPropi(arrel, id);
    return KxProcesViu(pid, inici);
}
} // namespace

void OblidaLecturesDiaris()
{
    std::lock_guard<std::mutex> b(g_mutex_llegits);
    g_llegits.clear();
}

LECTURA_DIARI LlegeixDiari(int fd_arrel, const std::string &arrel, const std::string &id, bool absoluts,
                           const std::string &carpeta)
{
    LECTURA_DIARI r;
    const std::string nom = id + SUFIX_DIARI;
    KX_ESTAT_ENTRADA e;
    if (!KxEstatDinsFd(fd_arrel, nom.c_str(), e))
    {
        if (errno != ENOENT)
        {
            r.estat = LECTURA_REFUSAT;
            r.motiu = msg_general::Motiu_diari_illegible;
        }
        return r;
    }
    r.estat = LECTURA_REFUSAT;
    r.propietari = e.propietari;
    r.alie = e.propietari != KxUsuariEfectiu() && !KxSenseUsuarisFd(fd_arrel);
    if (e.tipus != KX_ENTRADA_FITXER)
    {
        r.motiu = msg_general::Motiu_diari_no_regular;
        return r;
    }
    KX_DESCRIPTOR fd(KxObreFitxerDinsFd(fd_arrel, nom.c_str(), KX_OBRE_LECTURA));
    if (!fd.Valid())
    {
        if (errno == ENOENT)
            r.estat = LECTURA_ABSENT;
        else
            r.motiu = errno == ELOOP ? msg_general::Motiu_diari_no_regular : msg_general::Motiu_diari_illegible;
        return r;
    }
    KX_ESTAT_ENTRADA obert;
    if (!KxEstatDinsFd(fd.fd(), "", obert))
    {
        r.motiu = msg_general::Motiu_diari_illegible;
        return r;
    }
    r.propietari = obert.propietari;
    r.alie = obert.propietari != KxUsuariEfectiu() && !KxSenseUsuarisFd(fd_arrel);
    r.dispositiu = obert.dispositiu;
    r.inode = obert.inode;
    LLEGIT l;
    bool llegit = false;
    {
        std::lock_guard<std::mutex> b(g_mutex_llegits);
        const auto it = g_llegits.find({obert.dispositiu, obert.inode});
        if (it != g_llegits.end() && it->second.mida == obert.mida &&
            it->second.modificacio_ns == obert.modificacio_ns && it->second.canvi_ns == obert.canvi_ns &&
            it->second.absoluts == absoluts && it->second.carpeta == carpeta)
        {
            l = it->second;
            llegit = true;
        }
    }
    if (!llegit)
    {
        l.mida = obert.mida;
        l.modificacio_ns = obert.modificacio_ns;
        l.canvi_ns = obert.canvi_ns;
        l.absoluts = absoluts;
        l.carpeta = carpeta;
        std::string text;
        if (obert.mida > MAXIM_DIARI + MAXIM_LINIA_DIARI)
            l.motiu = msg_general::Motiu_diari_massa_gran;
        else if (!KxLlegeixFd(fd.fd(), text, MAXIM_DIARI))
            l.motiu = errno == EFBIG    ? msg_general::Motiu_diari_massa_gran
                      : errno == EINVAL ? msg_general::Motiu_diari_malformat
                                        : msg_general::Motiu_diari_illegible;
        else
            l.text = LlegeixTextDiari(text, absoluts, l.c, carpeta);
        // Kept whole or not at all: a copy made first, then moved in.
        LLEGIT copia = l;
        std::lock_guard<std::mutex> b(g_mutex_llegits);
        if (g_llegits.size() >= MAXIM_LLEGITS) g_llegits.clear();
        g_llegits.insert_or_assign({obert.dispositiu, obert.inode}, std::move(copia));
    }
    r.c = l.c;
    r.esquincat = l.motiu == 0 && l.text == TEXT_DIARI_ESQUINCAT;
    // Its writer: the one it records, or (cut short before its process line) the one its id names.
    const bool amb_proces = l.motiu == 0 && l.text == TEXT_DIARI_BE;
    const bool viu = amb_proces ? EscriptorViu(r.c.pid, r.c.inici, r.c.arrencada, fd.fd(), arrel, id)
                                : EscriptorViu(ProcesIdDiari(id), 0, std::string(), fd.fd(), arrel, id);
    if (viu)
    {
        r.estat = LECTURA_VIU;
        r.noms_coneguts = amb_proces;
        return r;
    }
    if (l.motiu != 0)
    {
        r.motiu = l.motiu;
        return r;
    }
    switch (l.text)
    {
    case TEXT_DIARI_BE:
        r.estat = LECTURA_BE;
        r.noms_coneguts = true;
        break;
    case TEXT_DIARI_ESQUINCAT:
        r.estat = LECTURA_ESQUINCAT;
        break;
    case TEXT_DIARI_ALTRA_VERSIO:
        r.motiu = msg_general::Motiu_diari_altra_versio;
        break;
    case TEXT_DIARI_MALFORMAT:
        r.motiu = msg_general::Motiu_diari_malformat;
        break;
    }
    return r;
}

// Whether the journal names the file `nom` of its folder.
bool DiariNomena(const CONTINGUT_DIARI &c, const std::string &nom)
{
    // Its temporary files are its own, not a user's: a name of one that went may be taken again.
    for (const auto *v : {&c.nous, &c.guardats})
        for (const std::string &n : *v)
            if (IgualsNoms(n, nom)) return true;
    return false;
}

void MostraRefus(const REFUS &r)
{
    if (r.copies.empty())
        MostraMissatgeDiari(msg_general::Diari_s_no_restaurable_s_s, true,
                            {r.capa, r.diari, TextMotiu(r.motiu, r.argument)});
    else
        MostraMissatgeDiari(msg_general::Diari_s_no_restaurable_s_s_copies_s, true,
                            {r.capa, r.diari, TextMotiu(r.motiu, r.argument), r.copies});
}

} // namespace kxdiaris
