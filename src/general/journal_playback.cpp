// The playback of the hot journals of a folder by the next use of any path in it: what a process
// that died left put back as it was, its temporary files and leftovers deleted; a journal that
// cannot be trusted or played back refused, never acted on.
//
//   temporary files and leftovers   what a dead process made, deleted only when it is still its
//   playing one journal back        copies back, files made deleted, the folder made durable
//   this user's journals' folder    read without a lock; acted on under this user's lock only
//   the look at a folder            this user's folders, then the other users' (only read)
#include "general/journal_disk.h"
#include "general/journal_folder.h"

#include "messages/general.h"
#include "win32/durable_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <set>

using namespace kxdiaris;

namespace
{
// ---- Temporary files and leftovers ----

// Whether `nom` begins "~kx<pid in hexadecimal>_": a file beside a target that the process `pid`
// was writing (general/file_replacement.h).
bool EsGermaDeProces(const std::string &nom, uint32_t pid)
{
    char prefix[32];
    snprintf(prefix, sizeof prefix, "~kx%x_", pid);
    return nom.size() > strlen(prefix) && strncasecmp(nom.c_str(), prefix, strlen(prefix)) == 0;
}

// Removes what the dead process `pid` left in the folder `fd` beside its targets: regular files of
// this user only.
void EscombraGermansFd(int fd, uint32_t pid)
{
    std::vector<std::string> noms;
    if (!KxLlistaCarpetaFd(fd, noms)) return;
    for (const std::string &n : noms)
    {
        KX_ESTAT_ENTRADA e;
        if (EsGermaDeProces(n, pid) && KxEstatDinsFd(fd, n.c_str(), e) && e.tipus == KX_ENTRADA_FITXER &&
            e.propietari == KxUsuariEfectiu())
            KxEsborraDinsFd(fd, n.c_str());
    }
}

// The same in the folder and every folder below it on its file system, no link followed, within
// bounds of depth and of folders.
void EscombraGermansArbreFd(int fd, uint32_t pid, uint64_t dispositiu, int fondaria, unsigned &carpetes)
{
    if (fondaria > 64 || ++carpetes > 20000) return;
    EscombraGermansFd(fd, pid);
    std::vector<std::string> noms;
    if (!KxLlistaCarpetaFd(fd, noms)) return;
    for (const std::string &n : noms)
    {
        KX_ESTAT_ENTRADA e;
        if (EsNomArrel(n) || !KxEstatDinsFd(fd, n.c_str(), e) || e.tipus != KX_ENTRADA_CARPETA ||
            e.dispositiu != dispositiu)
            continue;
        KX_DESCRIPTOR sota(KxObreCarpetaDinsFd(fd, n.c_str()));
        if (sota.Valid()) EscombraGermansArbreFd(sota.fd(), pid, dispositiu, fondaria + 1, carpetes);
    }
}

std::string Tronc(const std::string &nom)
{
    const size_t punt = nom.rfind('.');
    return punt == std::string::npos ? nom : nom.substr(0, punt);
}

// The stems of the files that the live journals of the folder name, `id_excepte` left out.
std::vector<std::string> ArrelsVives(int fd_arrel, const std::string &arrel, const std::vector<std::string> &entrades,
                                     bool absoluts, const std::string &carpeta, const std::string &id_excepte)
{
    std::vector<std::string> arrels;
    for (const std::string &e : entrades)
    {
        if (!AcabaEn(e, SUFIX_DIARI)) continue;
        const std::string id = e.substr(0, e.size() - strlen(SUFIX_DIARI));
        if (!EsIdDiari(id) || id == id_excepte) continue;
        LECTURA_DIARI r = LlegeixDiari(fd_arrel, arrel, id, absoluts, carpeta);
        if (r.estat != LECTURA_VIU) continue;
        for (const auto *v : {&r.c.nous, &r.c.guardats})
            for (const std::string &n : *v)
                arrels.push_back(Tronc(n));
        for (const CONTINGUT_DIARI::TEMPORAL &t : r.c.temporals)
            if (EsNomNuDiari(t.cami)) arrels.push_back(Tronc(t.cami));
    }
    return arrels;
}

// Whether the entry `nom` of `fd` is a file this user made after `des_de` (ns since the epoch; 0:
// unknown, never).
bool FetDesDe(int fd, const char *nom, const KX_ESTAT_ENTRADA &e, int64_t des_de)
{
    int64_t naixement;
    return des_de > 0 && e.tipus == KX_ENTRADA_FITXER && e.propietari == KxUsuariEfectiu() &&
           KxNaixementDinsFd(fd, nom, naixement) && naixement >= des_de;
}

// Deletes the temporary files `temporals` of the folder `fd` (bare names) that are still the files
// the dead process made: the file of the device and inode recorded, or, for a name noted before
// its file was made ("0 0"), a file of this user made after the journal (`des_de`). With
// `amb_capes`, the files of their layers beside them too (the same stem with at most one letter
// more and another extension: "TMP0003.pnt" and "TMP0003T.dbf"), files of this user made after the
// journal, unless a live journal of the folder names a file of that stem.
void EsborraTemporalsFd(int fd, const std::vector<const CONTINGUT_DIARI::TEMPORAL *> &temporals,
                        const std::vector<std::string> &vives, bool amb_capes, int64_t des_de)
{
    auto viu = [&](const std::string &t)
    {
        for (const std::string &v : vives)
            if (IgualsNoms(v, t)) return true;
        return false;
    };
    std::vector<std::string> troncs;
    for (const CONTINGUT_DIARI::TEMPORAL *t : temporals)
    {
        const std::string nom = EsNomNuDiari(t->cami) ? t->cami : KxNomDePosix(t->cami);
        const std::string tr = Tronc(nom);
        KX_ESTAT_ENTRADA e;
        if (KxEstatDinsFd(fd, nom.c_str(), e) && e.tipus == KX_ENTRADA_FITXER)
        {
            const bool seu = (t->dispositiu != 0 || t->inode != 0)
                                 ? e.dispositiu == t->dispositiu && e.inode == t->inode
                                 : FetDesDe(fd, nom.c_str(), e, des_de) && !viu(tr);
            if (seu) KxEsborraDinsFd(fd, nom.c_str());
        }
        if (amb_capes && !tr.empty() && !viu(tr)) troncs.push_back(tr);
    }
    std::vector<std::string> noms;
    if (troncs.empty() || !KxLlistaCarpetaFd(fd, noms)) return;
    for (const std::string &tr : troncs)
        for (const std::string &n : noms)
        {
            if (n.size() <= tr.size() || strncasecmp(n.c_str(), tr.c_str(), tr.size()) != 0) continue;
            const size_t punt = n.find('.', tr.size());
            if (punt == std::string::npos || punt > tr.size() + 1 || punt + 1 == n.size() ||
                n.find('.', punt + 1) != std::string::npos ||
                (punt > tr.size() && !isalpha(static_cast<unsigned char>(n[tr.size()]))))
                continue;
            KX_ESTAT_ENTRADA e;
            if (KxEstatDinsFd(fd, n.c_str(), e) && FetDesDe(fd, n.c_str(), e, des_de))
                KxEsborraDinsFd(fd, n.c_str());
        }
}

// ---- Playing one journal back ----

// Whether every copy the journal names is a regular file of this user (or missing: put back
// already, or never made before the file changed). `fd_copies` is invalid when there is none.
bool CopiesSanes(const CONTINGUT_DIARI &c, const KX_DESCRIPTOR &fd_copies)
{
    if (!fd_copies.Valid()) return true;
    for (const std::string &n : c.guardats)
    {
        KX_ESTAT_ENTRADA e;
        if (!KxEstatDinsFd(fd_copies.fd(), n.c_str(), e))
        {
            if (errno == ENOENT) continue;
            return false;
        }
        if (e.tipus != KX_ENTRADA_FITXER || e.propietari != KxUsuariEfectiu()) return false;
    }
    return true;
}

struct PLAYBACK
{
    std::string carpeta;
    int fd_carpeta = -1;
    int fd_arrel = -1;
    std::string arrel;
    std::string id;
    int fd_copies = -1;
    bool absoluts = false;
    int64_t naixement_diari = 0;
    // Names that an earlier journal of the same process keeps: its playback, after this one's,
    // puts them back, and this one must not delete what it may already have put back.
    std::set<std::string> guardats_abans;
};

// Plays back the journal `c` (under this user's lock): every copy back under its name, every file
// the operation made deleted, its temporary files and leftovers deleted, the folder made durable.
// The journal itself stays, for the caller to remove. False when a file could not be put back.
bool Reprodueix(const PLAYBACK &p, const CONTINGUT_DIARI &c, const std::vector<std::string> &entrades)
{
    bool ok = true;
    for (const std::string &n : c.guardats)
    {
        if (p.fd_copies < 0) break;
        KX_ESTAT_ENTRADA e;
        if (!KxEstatDinsFd(p.fd_copies, n.c_str(), e)) continue;
        OblidaFitxerDiari(Uneix(p.carpeta, n));
        if (!KxReanomenaDinsFd(p.fd_copies, n.c_str(), p.fd_carpeta, n.c_str())) ok = false;
    }
    for (const std::string &n : c.nous)
    {
        bool guardat = p.guardats_abans.count(n) != 0;
        for (const std::string &g : c.guardats)
            guardat = guardat || g == n;
        if (guardat) continue;
        OblidaFitxerDiari(Uneix(p.carpeta, n));
        if (!KxEsborraDinsFd(p.fd_carpeta, n.c_str()) && errno != ENOENT) ok = false;
    }
    if (!ok) return false;
    // Its writer's leftovers are swept only when it is its own process that is gone (not another
    // process that took its number since).
    const bool mort = c.pid != 0 && !KxProcesViu(c.pid, c.inici);
    // The temporary files: those of the folder itself, with their layers; in the temporary
    // folder's journal, those elsewhere too (alone).
    const std::vector<std::string> vives = ArrelsVives(p.fd_arrel, p.arrel, entrades, p.absoluts, p.carpeta, p.id);
    std::map<std::string, std::vector<const CONTINGUT_DIARI::TEMPORAL *>> per_carpeta;
    for (const CONTINGUT_DIARI::TEMPORAL &t : c.temporals)
        per_carpeta[EsNomNuDiari(t.cami) ? p.carpeta : KxCarpetaDePosix(t.cami)].push_back(&t);
    for (const auto &[d, llista] : per_carpeta)
    {
        if (d == p.carpeta)
        {
            EsborraTemporalsFd(p.fd_carpeta, llista, vives, true, p.naixement_diari);
            continue;
        }
        KX_DESCRIPTOR fd(KxObreCarpetaPosixFd(d));
        if (fd.Valid()) EsborraTemporalsFd(fd.fd(), llista, {}, false, p.naixement_diari);
    }
    if (mort)
    {
        EscombraGermansFd(p.fd_carpeta, c.pid);
        std::set<std::string> escombrades{p.carpeta};
        for (const std::string &d : c.carpetes_germans)
        {
            if (!escombrades.insert(d).second) continue;
            KX_DESCRIPTOR fd(KxObreCarpetaPosixFd(d));
            if (fd.Valid()) EscombraGermansFd(fd.fd(), c.pid);
        }
        for (const std::string &d : c.arbres_germans)
        {
            KX_DESCRIPTOR fd(KxObreCarpetaPosixFd(d));
            KX_ESTAT_ENTRADA e;
            unsigned carpetes = 0;
            if (fd.Valid() && KxEstatDinsFd(fd.fd(), "", e))
                EscombraGermansArbreFd(fd.fd(), c.pid, e.dispositiu, 0, carpetes);
        }
    }
    // What came back is durable before the journal that brings it back goes.
    return KxSincronitzaFd(p.fd_carpeta);
}

// ---- This user's journals' folder ----

// What a look at this user's journals' folder found to do.
struct PENDENT
{
    std::string id;
    enum
    {
        REPRODUEIX, // hot: played back
        ESQUINCAT,  // cut short in its first write: removed
        RESTES      // no journal, its process gone: what it left removed
    } que;
    bool nomena = false; // it names the file used (or may)
};

// The names kept by the journals of the same process earlier than `id` among `ids`, as read now.
std::set<std::string> GuardatsAbans(int fd_arrel, const std::string &arrel, const std::string &id,
                                    const std::vector<std::string> &ids, bool absoluts, const std::string &carpeta)
{
    std::set<std::string> v;
    unsigned long proces = 0, numero = 0;
    sscanf(id.c_str(), "%lx-%lx", &proces, &numero);
    for (const std::string &altre : ids)
    {
        unsigned long p2 = 0, n2 = 0;
        sscanf(altre.c_str(), "%lx-%lx", &p2, &n2);
        if (p2 != proces || n2 >= numero) continue;
        const LECTURA_DIARI r = LlegeixDiari(fd_arrel, arrel, altre, absoluts, carpeta);
        if (r.estat == LECTURA_BE || (r.estat == LECTURA_REFUSAT && r.noms_coneguts))
            v.insert(r.c.guardats.begin(), r.c.guardats.end());
    }
    return v;
}

class MIRADA_PROPIA
{
  public:
    MIRADA_PROPIA(const std::string &carpeta, int fd_carpeta, const char *nom_arrel, const KX_ESTAT_ENTRADA &ea,
                 const std::string &nom)
        : carpeta_(carpeta), fd_carpeta_(fd_carpeta), nom_arrel_(nom_arrel), ea_(ea), nom_(nom),
          arrel_(Uneix(carpeta, nom_arrel)), w_nom_(nom.empty() ? std::string() : NomWindowsDiari(Uneix(carpeta, nom)))
    {
    }

    // False refuses the file used (the box said why).
    bool Mira(bool &canviat);

  private:
    const std::string carpeta_;
    const int fd_carpeta_;
    const char *nom_arrel_;
    const KX_ESTAT_ENTRADA ea_;
    const std::string nom_;
    const std::string arrel_;
    const std::string w_nom_;
    KX_DESCRIPTOR fa_;
    std::vector<std::string> entrades_;
    int absoluts_ = -1;
    std::vector<REFUS> refusos_;
    std::vector<std::string> restaurades_; // layers put back, for their boxes
    std::vector<std::string> fets_;        // ids played back or removed

    bool Absoluts()
    {
        if (absoluts_ < 0) absoluts_ = EsCarpetaTemporalsPropia(carpeta_) ? 1 : 0;
        return absoluts_ == 1;
    }
    std::string W(const std::string &nom) const { return NomWindowsDiari(Uneix(arrel_, nom)); }
    std::string WCopies(const std::string &id) const
    {
        KX_ESTAT_ENTRADA e;
        return fa_.Valid() && KxEstatDinsFd(fa_.fd(), id.c_str(), e) ? W(id) : std::string();
    }
    void Refusa(const std::string &id, uint16_t motiu)
    {
        // The file used, never what the journal itself says its layer is.
        refusos_.push_back({w_nom_, W(id + SUFIX_DIARI), WCopies(id), motiu, std::string()});
    }
    bool Llegeix();
    std::vector<PENDENT> Troba();
    bool Actua(const std::vector<PENDENT> &pendents, bool &canviat);
    void Executa(const PENDENT &p, const std::vector<std::string> &ids, bool &canviat);
};

bool MIRADA_PROPIA::Llegeix()
{
    fa_ = KX_DESCRIPTOR(KxObreCarpetaDinsFd(fd_carpeta_, nom_arrel_));
    KX_ESTAT_ENTRADA e;
    return fa_.Valid() && KxEstatDinsFd(fa_.fd(), "", e) && Mateixa(e, ea_) && KxLlistaCarpetaFd(fa_.fd(), entrades_);
}

// What there is to do, read without the lock: nothing is acted on here.
std::vector<PENDENT> MIRADA_PROPIA::Troba()
{
    std::vector<PENDENT> pendents;
    const KX_IDENTITAT_PROCES jo = KxIdentitatProces();
    for (const std::string &id : Ids(entrades_))
    {
        if (EsPropi(arrel_, id)) continue;
        const std::string nom_diari = id + SUFIX_DIARI;
        if (std::find(entrades_.begin(), entrades_.end(), nom_diari) == entrades_.end())
        {
            // Confirmed, or never begun: what is left of it goes once its process is gone, or when
            // it is this process's own (whose journals are all known to it).
            const uint32_t pid = ProcesIdDiari(id);
            if (pid == jo.pid || !KxProcesViu(pid, 0)) pendents.push_back({id, PENDENT::RESTES, false});
            continue;
        }
        const LECTURA_DIARI r = LlegeixDiari(fa_.fd(), arrel_, id, Absoluts(), carpeta_);
        const bool nomena = !nom_.empty() && (!r.noms_coneguts || DiariNomena(r.c, nom_));
        if (r.esquincat)
        {
            // Its first write is made under the lock: taken, a journal still cut short is a dead
            // writer's.
            pendents.push_back({id, PENDENT::ESQUINCAT, false});
            continue;
        }
        switch (r.estat)
        {
        case LECTURA_VIU:
        case LECTURA_ABSENT:
            break;
        case LECTURA_ESQUINCAT:
            pendents.push_back({id, PENDENT::ESQUINCAT, false});
            break;
        case LECTURA_REFUSAT:
            // Never acted on: a file it names, or any file when what it names cannot be known.
            if (nomena) Refusa(id, r.motiu);
            break;
        case LECTURA_BE:
            pendents.push_back({id, PENDENT::REPRODUEIX, nomena});
            break;
        }
    }
    return pendents;
}

// Plays back one journal found hot again under the lock, or removes what a dead one left.
void MIRADA_PROPIA::Executa(const PENDENT &p, const std::vector<std::string> &ids, bool &canviat)
{
    const std::string nom_diari = p.id + SUFIX_DIARI;
    if (p.que == PENDENT::RESTES)
    {
        KX_ESTAT_ENTRADA e;
        if (!KxEstatDinsFd(fa_.fd(), nom_diari.c_str(), e)) NetejaId(fa_.fd(), p.id, entrades_);
        return;
    }
    // Read again under the lock: another of this user's processes may have played it back.
    LECTURA_DIARI r = LlegeixDiari(fa_.fd(), arrel_, p.id, Absoluts(), carpeta_);
    if (p.que == PENDENT::ESQUINCAT)
    {
        if (r.esquincat)
        {
            KxEsborraDinsFd(fa_.fd(), nom_diari.c_str());
            NetejaId(fa_.fd(), p.id, entrades_);
        }
        return;
    }
    if (r.estat != LECTURA_BE)
    {
        if (r.estat == LECTURA_REFUSAT && p.nomena) Refusa(p.id, r.motiu);
        return;
    }
    canviat = true;
    KX_DESCRIPTOR copies(KxObreCarpetaDinsFd(fa_.fd(), p.id.c_str()));
    const bool sense_copies = !copies.Valid() && errno == ENOENT;
    if ((!copies.Valid() && !sense_copies) || !CopiesSanes(r.c, copies))
    {
        if (p.nomena) Refusa(p.id, msg_general::Motiu_diari_copia_no_regular);
        return;
    }
    PLAYBACK pb;
    pb.carpeta = carpeta_;
    pb.fd_carpeta = fd_carpeta_;
    pb.fd_arrel = fa_.fd();
    pb.arrel = arrel_;
    pb.id = p.id;
    pb.fd_copies = copies.fd();
    pb.absoluts = Absoluts();
    KxNaixementDinsFd(fa_.fd(), nom_diari.c_str(), pb.naixement_diari);
    pb.guardats_abans = GuardatsAbans(fa_.fd(), arrel_, p.id, ids, Absoluts(), carpeta_);
    if (!Reprodueix(pb, r.c, entrades_))
    {
        if (p.nomena) Refusa(p.id, msg_general::Motiu_diari_no_reproduible);
        return;
    }
    // A journal of temporary files only is played back without a word.
    if (!r.c.capa.empty()) restaurades_.push_back(r.c.capa);
    fets_.push_back(p.id);
}

bool MIRADA_PROPIA::Actua(const std::vector<PENDENT> &pendents, bool &canviat)
{
    BLOQUEIG_ARREL bloqueig;
    if (!bloqueig.Pren(fd_carpeta_, nom_arrel_, ea_))
    {
        const int e = errno;
        // Another of this user's processes is at work in the folder: the file used waits for it
        // only when a journal to play back names it.
        bool nomenat = false;
        for (const PENDENT &p : pendents)
            nomenat = nomenat || p.nomena;
        if (!nomenat) return true;
        if (e == EWOULDBLOCK)
        {
            MostraMissatgeDiari(msg_general::Capa_s_en_canvi_altre_proces, true, {w_nom_});
            return false;
        }
        for (const PENDENT &p : pendents)
            if (p.nomena)
                Refusa(p.id, e == ENOLCK || e == EOPNOTSUPP || e == EINVAL ? msg_general::Motiu_diari_sense_bloquejos
                                                                           : msg_general::Motiu_diari_illegible);
        return true;
    }
    if (!KxLlistaCarpetaFd(fa_.fd(), entrades_)) return true;
    const std::vector<std::string> ids = Ids(entrades_);
    for (const PENDENT &p : pendents)
        Executa(p, ids, canviat);
    if (fets_.empty())
    {
        // Only leftovers went: the folder goes with them when nothing else is in it.
        EsborraArrelBuida(fd_carpeta_, nom_arrel_, bloqueig);
        return true;
    }
    bloqueig.Deixa();
    // The boxes, the lock let go (a box can wait for its answer), the journals still there: a
    // process that dies before they go plays them back again, and says so again.
    for (const std::string &capa : restaurades_)
        MostraMissatgeDiari(msg_general::Capa_s_restaurada_operacio_inacabada, false, {capa});
    if (!bloqueig.Pren(fd_carpeta_, nom_arrel_, ea_)) return true;
    // Each goes once its playback is durable, a later journal of its process first: an earlier one
    // stays while a later one does, for whatever plays that one back again must still know what
    // the earlier one keeps.
    std::vector<std::string> esborrats;
    for (const std::string &id : fets_)
    {
        if (!KxLlistaCarpetaFd(fa_.fd(), entrades_)) break;
        unsigned long proces = 0, numero = 0;
        sscanf(id.c_str(), "%lx-%lx", &proces, &numero);
        bool posterior = false;
        for (const std::string &e : entrades_)
        {
            if (!AcabaEn(e, SUFIX_DIARI)) continue;
            unsigned long p2 = 0, n2 = 0;
            if (sscanf(e.c_str(), "%lx-%lx", &p2, &n2) == 2 && p2 == proces && n2 > numero) posterior = true;
        }
        if (posterior) continue;
        const std::string nom_diari = id + SUFIX_DIARI;
        if (!KxEsborraDinsFd(fa_.fd(), nom_diari.c_str()) && errno != ENOENT) continue;
        // Gone for good before the one it waited for goes.
        if (!KxSincronitzaFd(fa_.fd())) break;
        esborrats.push_back(id);
    }
    for (const std::string &id : esborrats)
        NetejaId(fa_.fd(), id, entrades_);
    EsborraArrelBuida(fd_carpeta_, nom_arrel_, bloqueig);
    return true;
}

bool MIRADA_PROPIA::Mira(bool &canviat)
{
    if (BloquejadaPerAquestFil(ea_)) return true;
    // Listed at every look (a few entries while an operation runs): what a folder's times say of its
    // entries is too coarse to tell one state of them from another.
    if (!Llegeix()) return true;
    const std::vector<PENDENT> pendents = Troba();
    bool ok = true;
    if (!pendents.empty())
        ok = Actua(pendents, canviat);
    else if (entrades_.empty() || (entrades_.size() == 1 && entrades_[0] == NOM_BLOQUEIG))
    {
        // Left with nothing in it: removed, unless a process is at work in it.
        BLOQUEIG_ARREL bloqueig;
        if (bloqueig.Pren(fd_carpeta_, nom_arrel_, ea_, 0))
            EsborraArrelBuida(fd_carpeta_, nom_arrel_, bloqueig);
    }
    if (!refusos_.empty()) canviat = true;
    for (const REFUS &r : refusos_)
        MostraRefus(r);
    return ok && refusos_.empty();
}
} // namespace

bool RecuperaCarpetaDiaris(const std::string &carpeta, const std::string &nom, bool &canviat)
{
    canviat = false;
    KX_DESCRIPTOR fc(KxObreCarpetaPosixFd(carpeta));
    if (!fc.Valid()) return true;
    bool ok = true;
    // This user's own journals' folders: played back.
    std::vector<std::string> propies;
    for (const std::string &n : {std::string(CARPETA_DIARIS), NomArrelUsuari()})
    {
        KX_ESTAT_ENTRADA ea;
        if (MiraArrel(fc.fd(), n.c_str(), ea) != ARREL_PROPIA) continue;
        propies.push_back(n);
        MIRADA_PROPIA a(carpeta, fc.fd(), n.c_str(), ea, nom);
        if (!a.Mira(canviat)) ok = false;
    }
    KX_ESTAT_ENTRADA e;
    if (!ok || nom.empty() || !KxEstatDinsFd(fc.fd(), nom.c_str(), e)) return ok;
    // The others (another user's, or this user's own that others can now write in): only read. A
    // hot journal there refuses the file used when it names it.
    return ComprovaDiarisAltresArrels(fc.fd(), carpeta, std::string(), {nom}, false) == DIARI_FET;
}

bool AcabaDiarisPosteriors(DIARI_OBERT &d)
{
    bool canviat;
    RecuperaCarpetaDiaris(d.carpeta, std::string(), canviat);
    CARPETES_DIARI carpetes(d);
    std::vector<std::string> entrades;
    if (!carpetes.Valides()) return false;
    if (!KxLlistaCarpetaFd(d.fd_arrel.fd(), entrades))
    {
        if (errno == ENOMEM) throw std::bad_alloc();
        return false;
    }
    const uint32_t pid = ProcesIdDiari(d.id);
    const unsigned long propi = strtoul(d.id.c_str() + d.id.find('-') + 1, nullptr, 16);
    for (const std::string &e : entrades)
    {
        if (!AcabaEn(e, SUFIX_DIARI)) continue;
        const std::string id = e.substr(0, e.size() - strlen(SUFIX_DIARI));
        if (!EsIdDiari(id) || ProcesIdDiari(id) != pid || EsPropi(d.arrel, id)) continue;
        if (strtoul(id.c_str() + id.find('-') + 1, nullptr, 16) > propi) return false;
    }
    return true;
}
