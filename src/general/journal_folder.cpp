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
#include <set>

using namespace kxdiaris;

const char CARPETA_DIARIS[] = "~kxjournal";

namespace kxdiaris
{
extern const char SUFIX_DIARI[] = ".journal";
extern const char SUFIX_PARCIAL[] = ".part";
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

std::string TextMotiu(uint16_t motiu)
{
    return DonaTextMissatgeInforme(motiu);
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
    g_operacions.MostraMissatge(numero, error, arguments);
}

void MostraMissatgeDiari(uint16_t numero, const std::string &a, const std::string &b) noexcept
{
    try
    {
        if (b.empty())
            g_operacions.MostraMissatge(numero, true, {a});
        else
            g_operacions.MostraMissatge(numero, true, {a, b});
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

// Journals' folders that held only this process's own journals when last looked at, as they were
// then: one whose entries have not changed since needs no look (a journal made or removed
// changes them).
std::mutex g_mutex_vistes;
std::map<std::string, KX_VERSIO_FITXER> g_vistes;

void OblidaVistes()
{
    std::lock_guard<std::mutex> v(g_mutex_vistes);
    g_vistes.clear();
}

bool VistaSenseCanvis(const std::string &arrel, const KX_VERSIO_FITXER &ara)
{
    std::lock_guard<std::mutex> b(g_mutex_vistes);
    const auto v = g_vistes.find(arrel);
    return v != g_vistes.end() && v->second == ara;
}

void AnotaVista(const std::string &arrel, const KX_VERSIO_FITXER &vista)
{
    std::lock_guard<std::mutex> b(g_mutex_vistes);
    g_vistes[arrel] = vista;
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
        OblidaVistes();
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
    d.fd_arrel = KX_DESCRIPTOR(KxObreCarpetaDinsFd(d.fd_carpeta.fd(), CARPETA_DIARIS));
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

// ---- The journals' folder ----

namespace kxdiaris
{
ESTAT_ARREL MiraArrel(int fd_carpeta, KX_ESTAT_ENTRADA &e)
{
    if (!KxEstatDinsFd(fd_carpeta, CARPETA_DIARIS, e)) return ARREL_CAP;
    if (e.tipus != KX_ENTRADA_CARPETA) return ARREL_NO_CARPETA;
    return e.propietari == KxUsuariEfectiu() && (e.permisos & 022) == 0 ? ARREL_PROPIA : ARREL_ALIENA;
}

bool Mateixa(const KX_ESTAT_ENTRADA &a, const KX_ESTAT_ENTRADA &b)
{
    return a.dispositiu == b.dispositiu && a.inode == b.inode;
}

// The journals' folders whose lock this thread holds: the same folder is never locked twice by one
// thread (the second wait would be on itself).
thread_local std::set<std::string> t_bloquejades;
std::recursive_mutex g_mutex_bloquejos;

bool BLOQUEIG_ARREL::Pren(int fd_carpeta, const std::string &clau, const KX_ESTAT_ENTRADA &arrel)
{
    Deixa();
    g_mutex_bloquejos.lock();
    mutex_ = true;
    if (t_bloquejades.count(clau))
    {
        niat_ = true;
        return true;
    }
    fd_ = KX_DESCRIPTOR(KxObreCarpetaDinsFd(fd_carpeta, CARPETA_DIARIS));
    KX_ESTAT_ENTRADA obert, ara;
    if (!fd_.Valid() || !KxEstatDinsFd(fd_.fd(), "", obert) || !Mateixa(obert, arrel))
    {
        if (fd_.Valid()) errno = ESTALE;
        Deixa();
        return false;
    }
    if (!KxBloquejaFd(fd_.fd(), g_espera_ms))
    {
        const int e = errno;
        Deixa();
        errno = e;
        return false;
    }
    // Removed (and perhaps made again) while the lock was awaited: not the one the name gives.
    if (!KxEstatDinsFd(fd_carpeta, CARPETA_DIARIS, ara) || !Mateixa(ara, arrel))
    {
        Deixa();
        errno = ESTALE;
        return false;
    }
    clau_ = clau;
    t_bloquejades.insert(clau_);
    return true;
}

void BLOQUEIG_ARREL::Deixa()
{
    if (!clau_.empty()) t_bloquejades.erase(clau_);
    clau_.clear();
    fd_.Tanca();
    niat_ = false;
    if (mutex_) g_mutex_bloquejos.unlock();
    mutex_ = false;
}

bool BloquejadaPerAquestFil(const std::string &arrel)
{
    return t_bloquejades.count(arrel) != 0;
}

// The ids an entry of the journals' folder belongs to: "<id>.journal", the folder "<id>" and the
// partial copies "<id>.<n>.part". Any other name is not the library's and is left alone.
std::string IdDeNom(const std::string &n)
{
    if (AcabaEn(n, SUFIX_DIARI))
    {
        const std::string id = n.substr(0, n.size() - strlen(SUFIX_DIARI));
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
// to) and their folder, and its partial copies.
void NetejaId(int fd_arrel, const std::string &id, const std::vector<std::string> &entrades)
{
    try
    {
        KX_DESCRIPTOR copies(KxObreCarpetaDinsFd(fd_arrel, id.c_str()));
        std::vector<std::string> noms;
        if (copies.Valid() && KxLlistaCarpetaFd(copies.fd(), noms))
            for (const std::string &n : noms)
            {
                KX_ESTAT_ENTRADA e;
                if (KxEstatDinsFd(copies.fd(), n.c_str(), e) && e.tipus != KX_ENTRADA_CARPETA)
                    KxEsborraDinsFd(copies.fd(), n.c_str());
            }
        copies.Tanca();
        KxEsborraCarpetaDinsFd(fd_arrel, id.c_str());
        for (const std::string &n : entrades)
            if (AcabaEn(n, SUFIX_PARCIAL) && IdDeNom(n) == id)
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

// Opens and reads the journal `id` of the journals' folder `fd_arrel`. `exclusiu`: its lock is
// taken and kept (to play it back); otherwise only tried (another's journal is only read).
LECTURA_DIARI LlegeixDiari(int fd_arrel, const std::string &id, bool absoluts, bool exclusiu)
{
    LECTURA_DIARI r;
    const std::string nom = id + SUFIX_DIARI;
    KX_ESTAT_ENTRADA e;
    if (!KxEstatDinsFd(fd_arrel, nom.c_str(), e)) return r;
    r.estat = LECTURA_REFUSAT;
    if (e.tipus != KX_ENTRADA_FITXER)
    {
        r.motiu = msg_general::Motiu_diari_no_regular;
        return r;
    }
    r.fd = KX_DESCRIPTOR(KxObreFitxerDinsFd(fd_arrel, nom.c_str(), KX_OBRE_LECTURA));
    if (!r.fd.Valid())
    {
        if (errno == ENOENT)
            r.estat = LECTURA_ABSENT;
        else
            r.motiu = errno == ELOOP ? msg_general::Motiu_diari_no_regular : msg_general::Motiu_diari_illegible;
        return r;
    }
    KX_ESTAT_ENTRADA obert;
    if (!KxEstatDinsFd(r.fd.fd(), "", obert))
    {
        r.motiu = msg_general::Motiu_diari_illegible;
        return r;
    }
    r.alie = obert.propietari != KxUsuariEfectiu();
    if (obert.mida > MAXIM_DIARI)
    {
        r.motiu = msg_general::Motiu_diari_massa_gran;
        return r;
    }
    // Its writer holds its lock for as long as it lives: tried, never waited for.
    if (!KxBloquejaFd(r.fd.fd(), 0))
    {
        if (errno == EWOULDBLOCK || errno == EAGAIN)
        {
            r.estat = LECTURA_VIU;
            // What it names is still read: a second writer is refused it.
            std::string text;
            r.noms_coneguts = KxLlegeixFd(r.fd.fd(), text, MAXIM_DIARI) &&
                              LlegeixTextDiari(text, absoluts, r.c) == TEXT_DIARI_BE;
            r.fd.Tanca();
            return r;
        }
        r.motiu = msg_general::Motiu_diari_sense_bloquejos;
        return r;
    }
    std::string text;
    if (!KxLlegeixFd(r.fd.fd(), text, MAXIM_DIARI))
    {
        r.motiu = errno == EFBIG ? msg_general::Motiu_diari_massa_gran : msg_general::Motiu_diari_illegible;
        return r;
    }
    switch (LlegeixTextDiari(text, absoluts, r.c))
    {
    case TEXT_DIARI_BE:
        r.estat = LECTURA_BE;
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
    r.noms_coneguts = r.estat == LECTURA_BE;
    if (r.alie)
    {
        // Another user's: read, never acted on, never removed.
        r.estat = LECTURA_REFUSAT;
        r.motiu = msg_general::Motiu_diari_altre_usuari;
    }
    if (!exclusiu || r.estat != LECTURA_BE) r.fd.Tanca();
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
    MostraMissatgeDiari(msg_general::Diari_s_no_restaurable_s_s_copies_s, true,
                        {r.capa, r.diari, TextMotiu(r.motiu), r.copies});
}

} // namespace kxdiaris
