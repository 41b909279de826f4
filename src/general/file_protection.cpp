// The rollback journal of a change of a user's files.
//
//   the journals of this process     which journals are this process's own, the temporary files
//                                    they name
//   the journal of a folder          made, names added, confirmed or left for a later playback
//   PROTECCIO_FITXERS                files kept, put back, confirmed
//   the playback                     a hot journal put back by the next use of its folder
#include "general/file_protection.h"

#include "general/file_system.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "win32/codepages.h"
#include "win32/files.h"
#include "win32/paths.h"
#include "win32/system_calls.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

const char CARPETA_DIARIS[] = "~kxjournal";

namespace
{
const char CAPCALERA[] = "KeraXon journal 1\n";
const char SUFIX_DIARI[] = ".journal";
const char SUFIX_BLOQUEIG[] = ".lock";
const char SUFIX_PARCIAL[] = ".part";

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

// ---- The journals of this process ----

std::mutex g_mutex_propis;
// Journal file (POSIX) of each journal this process has open, by the folder of its journals and
// its id.
std::map<std::string, std::string> g_propis;
unsigned g_comptador = 0;

std::string ClauPropi(const std::string &arrel, const std::string &id)
{
    return arrel + '\n' + id;
}

bool EsPropi(const std::string &arrel, const std::string &id)
{
    std::lock_guard<std::mutex> b(g_mutex_propis);
    return g_propis.count(ClauPropi(arrel, id)) != 0;
}

// The playbacks of this process, one at a time.
std::recursive_mutex g_mutex_reproduccio;

// Journals' folders that held only this process's own journals when last looked at, as they were
// then: one whose entries have not changed since needs no look (a journal made or removed
// changes them).
std::mutex g_mutex_vistes;
std::map<std::string, KX_VERSIO_FITXER> g_vistes;

void ComprovaProces();
} // namespace

struct PROTECCIO_FITXERS::DIARI
{
    std::string carpeta; // the user's folder
    std::string arrel;   // its "~kxjournal"
    std::string id;
    std::string fitxer; // the journal
    std::string copies; // the folder of the copies
    std::string bloqueig;
    std::string clau; // among this process's own journals
    int fd_bloqueig = -1;
    std::vector<std::string> noms; // the names it holds (in the user's folder)
    bool amb_capa = false;         // its "L" line written
};

namespace
{
// A lock let go on every way out of its scope, memory running out on the way included: a lock of
// the journals' folder kept by mistake would make the next look at it wait for ever.
class BLOQUEIG
{
  public:
    explicit BLOQUEIG(int fd) : fd(fd) {}
    BLOQUEIG(const BLOQUEIG &) = delete;
    BLOQUEIG &operator=(const BLOQUEIG &) = delete;
    ~BLOQUEIG() { KxDeixaBloqueigPosix(fd); }
    int Descriptor() const { return fd; }
    // The lock is handed on: whoever takes it lets it go.
    int Cedeix()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
    void Deixa() { KxDeixaBloqueigPosix(Cedeix()); }
    void Pren(int f)
    {
        Deixa();
        fd = f;
    }

  private:
    int fd;
};

// Removes what a journal's id has in the journals' folder but the journal itself: the copies
// (what was kept and is no longer needed), the partial copies and the lock. The journals' folder
// goes when it is left empty.
void NetejaId(const std::string &arrel, const std::string &id, int fd_bloqueig)
{
    // What is left when memory runs out goes at the next use of the folder: the lock is let go
    // in any case.
    try
    {
        const std::string copies = Uneix(arrel, id);
        std::vector<std::string> noms;
        if (KxLlistaCarpetaPosix(copies, noms))
            for (const std::string &n : noms)
                KxEsborraFitxerPosix(Uneix(copies, n));
        KxEsborraCarpetaPosix(copies);
        if (KxLlistaCarpetaPosix(arrel, noms))
            for (const std::string &n : noms)
                if (n.compare(0, id.size() + 1, id + ".") == 0 && AcabaEn(n, SUFIX_PARCIAL))
                    KxEsborraFitxerPosix(Uneix(arrel, n));
        KxEsborraFitxerPosix(Uneix(arrel, id + SUFIX_BLOQUEIG));
    }
    catch (const std::bad_alloc &)
    {
    }
    KxDeixaBloqueigPosix(fd_bloqueig);
    KxEsborraCarpetaPosix(arrel);
}

// The lines of a journal: "P pid start", "L layer", "N name" (made by the operation), "K name"
// (kept), "T path" (a temporary file elsewhere).
struct CONTINGUT_DIARI
{
    uint32_t pid = 0;
    uint64_t inici = 0;
    std::string capa;
    std::vector<std::string> nous, guardats;
    // The temporary files, with the device and inode they had when made: a name since taken by
    // another process's file is not this one's.
    struct TEMPORAL
    {
        std::string cami;
        uint64_t dispositiu = 0, inode = 0;
    };
    std::vector<TEMPORAL> temporals;
    // Folders where the process was about to make files beside their targets ("~kx<pid>_..."),
    // noted before it made them.
    std::vector<std::string> carpetes_germans;
    bool valid = false;
};

CONTINGUT_DIARI LlegeixDiari(const std::string &fitxer)
{
    CONTINGUT_DIARI c;
    std::string text;
    if (!KxLlegeixFitxerPosix(fitxer.c_str(), text)) return c;
    if (text.compare(0, sizeof CAPCALERA - 1, CAPCALERA) != 0) return c;
    size_t pos = sizeof CAPCALERA - 1;
    while (pos < text.size())
    {
        size_t fi = text.find('\n', pos);
        // A last line without its end was being written when the process stopped: the operation
        // had not yet acted on it.
        if (fi == std::string::npos) break;
        const std::string linia = text.substr(pos, fi - pos);
        pos = fi + 1;
        if (linia.size() < 2 || linia[1] != ' ') continue;
        const std::string valor = linia.substr(2);
        switch (linia[0])
        {
        case 'P':
        {
            unsigned long long p = 0, i = 0;
            if (sscanf(valor.c_str(), "%llu %llu", &p, &i) == 2)
            {
                c.pid = static_cast<uint32_t>(p);
                c.inici = i;
            }
            break;
        }
        case 'L':
            c.capa = valor;
            break;
        case 'N':
            c.nous.push_back(valor);
            break;
        case 'K':
            c.guardats.push_back(valor);
            break;
        case 'T':
        {
            unsigned long long d = 0, i = 0;
            int n = 0;
            if (sscanf(valor.c_str(), "%llu %llu %n", &d, &i, &n) == 2 && n > 0 && valor[size_t(n)] == '/')
                c.temporals.push_back({valor.substr(size_t(n)), d, i});
            break;
        }
        case 'G':
            if (valor[0] == '/') c.carpetes_germans.push_back(valor);
            break;
        }
    }
    c.valid = true;
    return c;
}

// `text` added at the end of the journal `fitxer` so that a power cut finds it as it was or with
// the text, never empty: the whole journal is written again beside it, made durable and renamed
// over it. False (the journal as it was) on failure.
std::mutex g_mutex_afegits;
bool AfegeixDiari(const std::string &fitxer, const std::string &text)
{
    std::lock_guard<std::mutex> b(g_mutex_afegits);
    std::string contingut;
    if (!KxLlegeixFitxerPosix(fitxer.c_str(), contingut)) return false;
    contingut += text;
    const std::string parcial = fitxer + SUFIX_PARCIAL;
    KxEsborraFitxerPosix(parcial);
    if (KxCreaFitxerDurablePosix(parcial, contingut) && KxReanomenaPosix(parcial, fitxer) &&
        KxSincronitzaCarpetaPosix(KxCarpetaDePosix(fitxer)))
        return true;
    KxEsborraFitxerPosix(parcial);
    return false;
}

// Whether `nom` begins "~kx<pid in hexadecimal>_": a file beside a target that the process `pid`
// was writing (file_replacement.h).
bool EsGermaDeProces(const std::string &nom, uint32_t pid)
{
    char prefix[32];
    snprintf(prefix, sizeof prefix, "~kx%x_", pid);
    return nom.size() > strlen(prefix) && strncasecmp(nom.c_str(), prefix, strlen(prefix)) == 0;
}

// Removes what the dead process `c.pid` left in `carpeta` beside its targets, unless another
// process now runs under its number.
void EscombraGermans(const std::string &carpeta, const CONTINGUT_DIARI &c)
{
    if (c.pid == 0 || KxProcesViu(c.pid, 0)) return;
    std::vector<std::string> noms;
    if (!KxLlistaCarpetaPosix(carpeta, noms)) return;
    for (const std::string &n : noms)
        if (EsGermaDeProces(n, c.pid)) KxEsborraFitxerPosix(Uneix(carpeta, n));
}

std::string NomWindows(const std::string &posix)
{
    return KxRutaAWindows(posix);
}

void OblidaCache(const std::string &posix)
{
    try
    {
        OblidaFitxerINI(NomWindows(posix).c_str());
    }
    catch (const std::bad_alloc &)
    {
    }
}

// The stems (names without their extension) of the files that the journals of `carpeta` whose
// processes live name, `excepte` (a journals' folder and an id) left out.
std::vector<std::string> ArrelsVives(const std::string &carpeta, const std::string &arrel_excepte,
                                     const std::string &id_excepte)
{
    std::vector<std::string> arrels, entrades;
    const std::string arrel = Uneix(carpeta, CARPETA_DIARIS);
    if (!KxLlistaCarpetaPosix(arrel, entrades)) return arrels;
    auto tronc = [](const std::string &nom)
    {
        const size_t punt = nom.rfind('.');
        return punt == std::string::npos ? nom : nom.substr(0, punt);
    };
    for (const std::string &e : entrades)
    {
        if (!AcabaEn(e, SUFIX_DIARI)) continue;
        const std::string id = e.substr(0, e.size() - strlen(SUFIX_DIARI));
        if ((arrel == arrel_excepte && id == id_excepte) || KxBloqueigLliurePosix(Uneix(arrel, id + SUFIX_BLOQUEIG)))
            continue;
        const CONTINGUT_DIARI c = LlegeixDiari(Uneix(arrel, e));
        for (const auto *v : {&c.nous, &c.guardats})
            for (const std::string &n : *v)
                arrels.push_back(tronc(n));
        for (const CONTINGUT_DIARI::TEMPORAL &t : c.temporals)
            if (KxCarpetaDePosix(t.cami) == carpeta) arrels.push_back(tronc(KxNomDePosix(t.cami)));
    }
    return arrels;
}

// Deletes the temporary files a dead process's journal (`arrel`, `id`) names and the files of their
// layers beside them (the same stem with at most one letter more and another extension:
// "TMP0003.pnt" and "TMP0003T.dbf"). A file is left when a live journal of its folder names a file
// of its stem and it is not one the dead process made (the same file, or one it renamed over it):
// the name may have been taken again. Any other process's next use of the folder plays the journal
// back before it makes a file there, so a name freed and taken again meanwhile is a live one's.
void EsborraTemporals(const std::vector<CONTINGUT_DIARI::TEMPORAL> &temporals, const std::string &arrel,
                      const std::string &id)
{
    auto tronc = [](const std::string &nom)
    {
        const size_t punt = nom.rfind('.');
        return punt == std::string::npos ? nom : nom.substr(0, punt);
    };
    std::map<std::string, std::vector<const CONTINGUT_DIARI::TEMPORAL *>> per_carpeta;
    for (const CONTINGUT_DIARI::TEMPORAL &t : temporals)
        per_carpeta[KxCarpetaDePosix(t.cami)].push_back(&t);
    for (const auto &[carpeta, llista] : per_carpeta)
    {
        const std::vector<std::string> vives = ArrelsVives(carpeta, arrel, id);
        auto viu = [&](const std::string &t)
        {
            for (const std::string &v : vives)
                if (IgualsNoms(v, t)) return true;
            return false;
        };
        std::vector<std::string> troncs;
        for (const CONTINGUT_DIARI::TEMPORAL *t : llista)
        {
            const std::string tr = tronc(KxNomDePosix(t->cami));
            KX_VERSIO_FITXER v;
            if (KxVersioFitxerPosix(t->cami, v))
            {
                bool propi = false;
                for (const CONTINGUT_DIARI::TEMPORAL &u : temporals)
                    propi = propi || (v.dispositiu == u.dispositiu && v.inode == u.inode);
                if (!propi && viu(tr)) continue;
                KxEsborraFitxerPosix(t->cami);
            }
            if (!tr.empty() && !viu(tr)) troncs.push_back(tr);
        }
        std::vector<std::string> noms;
        if (troncs.empty() || !KxLlistaCarpetaPosix(carpeta, noms)) continue;
        for (const std::string &tr : troncs)
            for (const std::string &n : noms)
            {
                if (n.size() <= tr.size() || strncasecmp(n.c_str(), tr.c_str(), tr.size()) != 0) continue;
                const size_t punt = n.find('.', tr.size());
                if (punt == std::string::npos || punt > tr.size() + 1 || punt + 1 == n.size() ||
                    n.find('.', punt + 1) != std::string::npos ||
                    (punt > tr.size() && !isalpha(static_cast<unsigned char>(n[tr.size()]))))
                    continue;
                KxEsborraFitxerPosix(Uneix(carpeta, n));
            }
    }
}

// Plays back the hot journal `id` of `arrel` (whose lock the caller holds): every copy back under
// its name, every file the operation made deleted, its temporaries and leftovers deleted; then the
// journal goes. False when a file could not be put back: the journal stays.
bool Reprodueix(const std::string &carpeta, const std::string &arrel, const std::string &id,
                const CONTINGUT_DIARI &c)
{
    const std::string copies = Uneix(arrel, id);
    std::vector<std::string> guardats;
    KxLlistaCarpetaPosix(copies, guardats);
    bool ok = true;
    for (const std::string &n : guardats)
    {
        const std::string desti = Uneix(carpeta, n);
        OblidaCache(desti);
        if (!KxReanomenaPosix(Uneix(copies, n), desti)) ok = false;
    }
    for (const std::string &n : c.nous)
    {
        bool guardat = false;
        for (const std::string &g : guardats)
            guardat = guardat || g == n;
        if (guardat || n.empty() || n.find('/') != std::string::npos) continue;
        const std::string nom = Uneix(carpeta, n);
        OblidaCache(nom);
        if (!KxEsborraFitxerPosix(nom) && errno != ENOENT) ok = false;
    }
    if (!ok) return false;
    EsborraTemporals(c.temporals, arrel, id);
    EscombraGermans(carpeta, c);
    std::vector<std::string> escombrades, carpetes = c.carpetes_germans;
    for (const CONTINGUT_DIARI::TEMPORAL &t : c.temporals)
        carpetes.push_back(KxCarpetaDePosix(t.cami));
    for (const std::string &d : carpetes)
    {
        bool ja = d == carpeta;
        for (const std::string &e : escombrades)
            ja = ja || e == d;
        if (ja) continue;
        escombrades.push_back(d);
        EscombraGermans(d, c);
    }
    // What came back is durable before the journal that brings it back goes.
    if (!KxSincronitzaCarpetaPosix(carpeta)) return false;
    if (!KxEsborraFitxerPosix(Uneix(arrel, id + SUFIX_DIARI)) || !KxSincronitzaCarpetaPosix(arrel))
        return false;
    return true;
}

// Whether the journal `c` names the file `nom` of its folder.
bool DiariNomena(const CONTINGUT_DIARI &c, const std::vector<std::string> &guardats, const std::string &nom)
{
    for (const auto *v : {&c.nous, &c.guardats, &guardats})
        for (const std::string &n : *v)
            if (IgualsNoms(n, nom)) return true;
    return false;
}

// The ids of the journals' folder `arrel`: every "<id>.journal", "<id>.lock", "<id>.part" and
// folder "<id>".
std::vector<std::string> Ids(const std::vector<std::string> &noms)
{
    std::vector<std::string> ids;
    for (std::string n : noms)
    {
        for (const char *s : {SUFIX_DIARI, SUFIX_BLOQUEIG, SUFIX_PARCIAL})
            if (AcabaEn(n, s))
            {
                n.resize(n.size() - strlen(s));
                break;
            }
        // A partial copy is "<id>.<n>.part".
        const size_t punt = n.find('.');
        if (punt != std::string::npos) n.resize(punt);
        bool ja = false;
        for (const std::string &i : ids)
            ja = ja || i == n;
        if (!ja && !n.empty()) ids.push_back(n);
    }
    // An operation within another of the same process may keep the same file: the later journal
    // is played back first, so that the earlier one's copy is what stays.
    auto clau = [](const std::string &id)
    {
        unsigned long p = 0, c = 0;
        sscanf(id.c_str(), "%lx-%lx", &p, &c);
        return std::make_pair(p, c);
    };
    std::stable_sort(ids.begin(), ids.end(),
                     [&](const std::string &a, const std::string &b)
                     {
                         const auto ka = clau(a), kb = clau(b);
                         return ka.first != kb.first ? ka.first < kb.first : ka.second > kb.second;
                     });
    return ids;
}

// Plays back the hot journals of `carpeta` and clears what finished ones left. `nom`: the name in
// it that is about to be used (empty: none). False when a journal that names it could not be
// played back.
bool RecuperaCarpeta(const std::string &carpeta, const std::string &nom, bool &canviat)
{
    const std::string arrel = Uneix(carpeta, CARPETA_DIARIS);
    std::vector<std::string> noms;
    if (!KxLlistaCarpetaPosix(arrel, noms)) return true;
    std::lock_guard<std::recursive_mutex> r(g_mutex_reproduccio);
    BLOQUEIG bloqueig_arrel(KxBloquejaCarpetaPosix(arrel));
    if (bloqueig_arrel.Descriptor() < 0) return true;
    KX_VERSIO_FITXER vista;
    const bool vista_presa = KxVersioFitxerPosix(arrel, vista);
    bool nomes_propis = true;
    bool ok = true;
    // Shown once the folder's lock is let go: a box can wait for its answer.
    std::vector<std::string> restaurades;
    struct REFUS
    {
        std::string capa, diari, copies;
    };
    std::vector<REFUS> refusos;
    KxLlistaCarpetaPosix(arrel, noms);
    for (const std::string &id : Ids(noms))
    {
        if (EsPropi(arrel, id)) continue;
        nomes_propis = false;
        const std::string bloqueig = Uneix(arrel, id + SUFIX_BLOQUEIG);
        // A live process's journal is left to it.
        BLOQUEIG propi(KxPrenBloqueigPosix(bloqueig, true));
        if (propi.Descriptor() < 0) continue;
        const std::string diari = Uneix(arrel, id + SUFIX_DIARI);
        if (!KxExisteixPosix(diari.c_str()))
        {
            // Confirmed, or never begun: what is left of it goes.
            NetejaId(arrel, id, propi.Cedeix());
            continue;
        }
        const CONTINGUT_DIARI c = LlegeixDiari(diari);
        if (!c.valid && KxExisteixPosix(diari.c_str()))
        {
            // Cut short while it was first written, before the operation changed anything.
            KxEsborraFitxerPosix(diari);
            NetejaId(arrel, id, propi.Cedeix());
            continue;
        }
        const std::string capa = c.capa.empty() ? NomWindows(carpeta) : c.capa;
        if (Reprodueix(carpeta, arrel, id, c))
        {
            NetejaId(arrel, id, propi.Cedeix());
            canviat = true;
            // A journal of temporary files only is played back without a word.
            if (!c.capa.empty()) restaurades.push_back(capa);
            continue;
        }
        canviat = true;
        propi.Deixa();
        std::vector<std::string> guardats;
        KxLlistaCarpetaPosix(Uneix(arrel, id), guardats);
        if (!nom.empty() && DiariNomena(c, guardats, nom))
        {
            refusos.push_back({capa, NomWindows(diari), NomWindows(Uneix(arrel, id))});
            ok = false;
        }
    }
    bloqueig_arrel.Deixa();
    if (!KxEsborraCarpetaPosix(arrel) && nomes_propis && vista_presa)
    {
        std::lock_guard<std::mutex> b(g_mutex_vistes);
        g_vistes[arrel] = vista;
    }
    for (const std::string &capa : restaurades)
        MostraInformacioMissatge(msg_general::Capa_s_restaurada_operacio_inacabada, capa.c_str());
    for (const REFUS &r : refusos)
        MostraErrorMissatge(msg_general::Diari_s_no_restaurable_s_copies_s, r.capa.c_str(), r.diari.c_str(),
                            r.copies.c_str());
    return ok;
}
} // namespace

bool RecuperaDiarisCarpeta(const std::string &ruta_posix, bool &canviat)
{
    canviat = false;
    // The usual case allocates nothing: one look for the journals' folder.
    const size_t n = ruta_posix.size();
    if (n == 0 || ruta_posix[0] != '/' || n >= PATH_MAX - sizeof CARPETA_DIARIS - 2) return true;
    if (ruta_posix.find(CARPETA_DIARIS) != std::string::npos)
    {
        // The journals' own folder and what is in it are not a user's files.
        const std::string d = std::string("/") + CARPETA_DIARIS;
        const size_t p = ruta_posix.find(d);
        if (p != std::string::npos && (p + d.size() == n || ruta_posix[p + d.size()] == '/')) return true;
    }
    char arrel[PATH_MAX];
    size_t carpeta = n;
    if (ruta_posix[n - 1] != '/')
    {
        carpeta = ruta_posix.rfind('/');
        if (carpeta == 0) carpeta = 1;
    }
    memcpy(arrel, ruta_posix.data(), carpeta);
    if (carpeta > 1 && arrel[carpeta - 1] == '/') carpeta--;
    arrel[carpeta] = '\0';
    const size_t c = strlen(arrel);
    snprintf(arrel + c, sizeof arrel - c, "%s%s", c > 1 ? "/" : "", CARPETA_DIARIS);
    KX_VERSIO_FITXER ara;
    if (!KxVersioFitxerPosix(arrel, ara)) return true;
    try
    {
        ComprovaProces();
        {
            std::lock_guard<std::mutex> b(g_mutex_vistes);
            const auto v = g_vistes.find(arrel);
            if (v != g_vistes.end() && v->second == ara) return true;
        }
        const std::string nom_carpeta(ruta_posix, 0, carpeta == 0 ? 1 : carpeta);
        const std::string nom = ruta_posix.back() == '/' ? std::string() : KxNomDePosix(ruta_posix);
        return RecuperaCarpeta(nom_carpeta, nom, canviat);
    }
    catch (const std::bad_alloc &)
    {
        // Nothing played back: the next use tries again.
        return true;
    }
}

// ---- The journal of a folder ----

namespace
{
// Makes the journal of `d.carpeta` (its lock held, its header and folder of copies durable) and
// makes it this process's own. `capa`: the layer a box of a later playback names (none: the
// journal keeps only temporary files, and its playback says nothing). False (nothing left) when it
// cannot be made.
bool CreaDiariDins(PROTECCIO_FITXERS::DIARI &d, const std::string &capa)
{
    ComprovaProces();
    d.arrel = Uneix(d.carpeta, CARPETA_DIARIS);
    const KX_IDENTITAT_PROCES jo = KxIdentitatProces();
    BLOQUEIG bloqueig_arrel(-1);
    for (int intent = 0; intent < 10 && bloqueig_arrel.Descriptor() < 0; intent++)
    {
        const int feta = KxCreaCarpetaPosix(d.arrel);
        if (feta < 0) break;
        // The journals' folder is found again after a power cut.
        if (feta == 1 && !KxSincronitzaCarpetaPosix(d.carpeta)) break;
        bloqueig_arrel.Pren(KxBloquejaCarpetaPosix(d.arrel));
    }
    if (bloqueig_arrel.Descriptor() < 0) return false;
    bool ok = false;
    for (int intent = 0; intent < 1000; intent++)
    {
        char id[48];
        {
            std::lock_guard<std::mutex> b(g_mutex_propis);
            snprintf(id, sizeof id, "%x-%x", jo.pid, ++g_comptador);
        }
        d.id = id;
        d.fitxer = Uneix(d.arrel, d.id + SUFIX_DIARI);
        d.copies = Uneix(d.arrel, d.id);
        d.bloqueig = Uneix(d.arrel, d.id + SUFIX_BLOQUEIG);
        // An id a dead process of the same number left is not taken.
        if (KxExisteixPosix(d.fitxer.c_str()) || KxExisteixPosix(d.copies.c_str()) ||
            KxExisteixPosix(d.bloqueig.c_str()))
            continue;
        d.fd_bloqueig = KxPrenBloqueigPosix(d.bloqueig, true);
        if (d.fd_bloqueig < 0) break;
        char proces[64];
        snprintf(proces, sizeof proces, "P %u %llu\n", jo.pid, static_cast<unsigned long long>(jo.inici));
        std::string capcalera = std::string(CAPCALERA) + proces;
        if (!capa.empty() && capa.find('\n') == std::string::npos) capcalera += "L " + capa + "\n";
        d.amb_capa = !capa.empty();
        ok = KxCreaFitxerDurablePosix(d.fitxer, capcalera) && KxCreaCarpetaPosix(d.copies) == 1 &&
             KxSincronitzaCarpetaPosix(d.arrel);
        break;
    }
    if (!ok && d.fd_bloqueig >= 0)
    {
        KxEsborraFitxerPosix(d.fitxer);
        NetejaId(d.arrel, d.id, d.fd_bloqueig);
        d.fd_bloqueig = -1;
    }
    bloqueig_arrel.Deixa();
    if (!ok)
    {
        KxEsborraCarpetaPosix(d.arrel);
        return false;
    }
    d.clau = ClauPropi(d.arrel, d.id);
    std::lock_guard<std::mutex> b(g_mutex_propis);
    g_propis[d.clau] = d.fitxer;
    return true;
}

bool CreaDiari(PROTECCIO_FITXERS::DIARI &d, const std::string &capa)
{
    try
    {
        return CreaDiariDins(d, capa);
    }
    catch (const std::bad_alloc &)
    {
        // The journal's lock is not kept by a journal that nobody will close: the next use of the
        // folder clears what was made of it.
        KxDeixaBloqueigPosix(d.fd_bloqueig);
        d.fd_bloqueig = -1;
        throw;
    }
}

// The journal goes, with what it kept (confirmed) or, `abandona`, is left hot for the next use of
// its folder.
void TancaDiari(PROTECCIO_FITXERS::DIARI &d, bool abandona)
{
    {
        std::lock_guard<std::mutex> b(g_mutex_propis);
        g_propis.erase(d.clau);
    }
    if (abandona)
    {
        KxDeixaBloqueigPosix(d.fd_bloqueig);
        // Hot now, though its folder's entries have not changed: it is looked at again.
        std::lock_guard<std::mutex> v(g_mutex_vistes);
        g_vistes.clear();
    }
    else
    {
        KxEsborraFitxerPosix(d.fitxer);
        NetejaId(d.arrel, d.id, d.fd_bloqueig);
    }
    d.fd_bloqueig = -1;
}
} // namespace

PROTECCIO_FITXERS::DIARI *PROTECCIO_FITXERS::DiariDe(const std::string &posix_carpeta, const std::string &nom,
                                                     const std::string &capa_diari)
{
    for (const auto &d : diaris)
        if (d->carpeta == posix_carpeta) return d.get();
    diaris.reserve(diaris.size() + 1);
    auto d = std::make_unique<DIARI>();
    d->carpeta = posix_carpeta;
    if (!CreaDiari(*d, capa_diari))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, nom.c_str());
        return nullptr;
    }
    diaris.push_back(std::move(d));
    return diaris.back().get();
}

// ---- The journals of temporary files ----

namespace
{
// The journals of this process's temporary files, one in each temporary folder it used: what a
// process that dies leaves there is deleted by the next use of the folder, silently.
struct DIARI_TEMPORALS
{
    PROTECCIO_FITXERS::DIARI d;
    unsigned linies = 0;
    std::vector<std::string> carpetes_germans; // its "G" lines
};
std::map<std::string, DIARI_TEMPORALS> g_temporals;
std::mutex g_mutex_temporals;
// Operations under way in this process (AMBIT_TEMPORALS, PROTECCIO_FITXERS).
std::atomic<int> g_ambits{0};

// A child made by fork shares its parent's journals, locks included: they are the parent's, not
// its own, and it forgets them (its copies of their descriptors closed, the parent's locks
// untouched).
uint32_t g_proces_propis = 0;
void ComprovaProces()
{
    const uint32_t ara = KxIdentitatProces().pid;
    std::lock_guard<std::mutex> b(g_mutex_propis);
    if (g_proces_propis == ara) return;
    if (g_proces_propis != 0)
    {
        g_propis.clear();
        {
            std::lock_guard<std::mutex> v(g_mutex_vistes);
            g_vistes.clear();
        }
        std::lock_guard<std::mutex> t(g_mutex_temporals);
        for (auto &[carpeta, dt] : g_temporals)
        {
            KxDeixaBloqueigPosix(dt.d.fd_bloqueig);
            dt.d.fd_bloqueig = -1;
        }
        g_temporals.clear();
    }
    g_proces_propis = ara;
}

// Past this many lines the journal is written again with the files that are still there.
const unsigned MAXIM_LINIES_TEMPORALS = 256;

void CompactaDiariTemporals(DIARI_TEMPORALS &t)
{
    const CONTINGUT_DIARI c = LlegeixDiari(t.d.fitxer);
    std::string text;
    if (!KxLlegeixFitxerPosix(t.d.fitxer.c_str(), text)) return;
    // Every line but the temporary files' is kept; of these, the files still there.
    std::string nou;
    for (size_t pos = 0; pos < text.size();)
    {
        size_t fi = text.find('\n', pos);
        if (fi == std::string::npos) break;
        if (text.compare(pos, 2, "T ") != 0) nou.append(text, pos, fi + 1 - pos);
        pos = fi + 1;
    }
    t.linies = 0;
    for (const CONTINGUT_DIARI::TEMPORAL &tp : c.temporals)
    {
        KX_VERSIO_FITXER v;
        if (!KxVersioFitxerPosix(tp.cami, v) || v.dispositiu != tp.dispositiu || v.inode != tp.inode)
            continue;
        nou += "T " + std::to_string(tp.dispositiu) + " " + std::to_string(tp.inode) + " " + tp.cami + "\n";
        t.linies++;
    }
    const std::string parcial = t.d.fitxer + SUFIX_PARCIAL;
    KxEsborraFitxerPosix(parcial);
    if (!KxCreaFitxerDurablePosix(parcial, nou) || !KxReanomenaPosix(parcial, t.d.fitxer))
        KxEsborraFitxerPosix(parcial);
}

// The journal of temporaries of the folder `carpeta` (made when missing, or again when its folder
// went), or null. The caller holds g_mutex_temporals.
DIARI_TEMPORALS *DiariTemporals(const std::string &carpeta)
{
    auto it = g_temporals.find(carpeta);
    if (it != g_temporals.end())
    {
        if (KxExisteixPosix(it->second.d.fitxer.c_str())) return &it->second;
        TancaDiari(it->second.d, true);
        g_temporals.erase(it);
    }
    DIARI_TEMPORALS t;
    t.d.carpeta = carpeta;
    if (!CreaDiari(t.d, std::string())) return nullptr;
    return &(g_temporals[carpeta] = std::move(t));
}

// The temporary folder as a POSIX path without its last separator, or empty.
std::string CarpetaTemporalsPosix()
{
    char carpeta[MIDA_CAMI];
    std::string posix;
    DonaDirectoriTemporalConfigurat(carpeta);
    NomAPI t(carpeta);
    if (!KxPreparaRuta(t.c_str(), posix)) return std::string();
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    return posix;
}
} // namespace

namespace
{
// The journal of this process's temporaries in the temporary folder (made when missing), or null.
// The caller holds g_mutex_temporals.
DIARI_TEMPORALS *DiariTemporalsProces()
{
    const std::string carpeta = CarpetaTemporalsPosix();
    return carpeta.empty() ? nullptr : DiariTemporals(carpeta);
}
} // namespace

void AnotaTemporalDiaris(const char *nom)
{
    if (!nom || !*nom) return;
    try
    {
        ComprovaProces();
        std::string posix;
        NomAPI n(nom);
        if (KxPreparaRuta(n.c_str(), posix)) AnotaTemporalPosixDiaris(posix);
    }
    catch (const std::bad_alloc &)
    {
    }
}

void AnotaTemporalPosixDiaris(const std::string &posix, const std::string &nom_final)
{
    try
    {
        ComprovaProces();
        KX_VERSIO_FITXER v;
        if (posix.empty() || posix[0] != '/' || posix.find('\n') != std::string::npos ||
            !KxVersioFitxerPosix(posix, v))
            return;
        char id[48];
        snprintf(id, sizeof id, "T %llu %llu ", static_cast<unsigned long long>(v.dispositiu),
                 static_cast<unsigned long long>(v.inode));
        const std::string linia = id + posix + "\n";
        std::vector<std::string> diaris;
        {
            std::lock_guard<std::mutex> b(g_mutex_propis);
            for (const auto &p : g_propis)
                diaris.push_back(p.second);
        }
        // Waited for: the file may reach the disk before its line (its folder made durable by
        // another change).
        for (const std::string &d : diaris)
            AfegeixDiari(d, linia);
        // And, while an operation is under way, in the journal of this process's temporary files,
        // in the temporary folder.
        if (g_ambits.load() == 0) return;
        std::lock_guard<std::mutex> b(g_mutex_temporals);
        DIARI_TEMPORALS *dt = DiariTemporalsProces();
        if (!dt) return;
        bool ja = false;
        for (const std::string &d : diaris)
            ja = ja || d == dt->d.fitxer;
        std::string linies = ja ? std::string() : linia;
        if (!nom_final.empty() && nom_final.find('\n') == std::string::npos &&
            KxCarpetaDePosix(nom_final) == dt->d.carpeta)
            linies += id + nom_final + "\n";
        if (!linies.empty()) AfegeixDiari(dt->d.fitxer, linies);
        if (++dt->linies > MAXIM_LINIES_TEMPORALS) CompactaDiariTemporals(*dt);
    }
    catch (const std::bad_alloc &)
    {
    }
}

void AnotaCarpetaGermansDiaris(const char *desti)
{
    if (g_ambits.load() == 0 || !desti || !*desti) return;
    try
    {
        ComprovaProces();
        std::string posix;
        NomAPI n(desti);
        if (!KxPreparaRuta(n.c_str(), posix) || posix.empty() || posix[0] != '/' ||
            posix.find('\n') != std::string::npos)
            return;
        const std::string carpeta = KxCarpetaDePosix(posix);
        std::lock_guard<std::mutex> b(g_mutex_temporals);
        DIARI_TEMPORALS *dt = DiariTemporalsProces();
        if (!dt) return;
        for (const std::string &c : dt->carpetes_germans)
            if (c == carpeta) return;
        if (AfegeixDiari(dt->d.fitxer, "G " + carpeta + "\n")) dt->carpetes_germans.push_back(carpeta);
    }
    catch (const std::bad_alloc &)
    {
    }
}

void PreparaDiariTemporals()
{
    if (g_ambits.load() == 0) return;
    try
    {
        ComprovaProces();
        std::lock_guard<std::mutex> b(g_mutex_temporals);
        DiariTemporalsProces();
    }
    catch (const std::bad_alloc &)
    {
    }
}

AMBIT_TEMPORALS::AMBIT_TEMPORALS()
{
    g_ambits++;
}

AMBIT_TEMPORALS::~AMBIT_TEMPORALS()
{
    if (--g_ambits == 0) TancaDiarisTemporals();
}

void TancaDiarisTemporals()
{
    std::lock_guard<std::mutex> b(g_mutex_temporals);
    for (auto &[carpeta, t] : g_temporals)
        TancaDiari(t.d, false);
    g_temporals.clear();
}

void PROTECCIO_FITXERS::TancaDiaris(bool abandona)
{
    for (const auto &d : diaris)
        TancaDiari(*d, abandona);
    diaris.clear();
}

// ---- PROTECCIO_FITXERS ----

PROTECCIO_FITXERS::PROTECCIO_FITXERS() = default;

PROTECCIO_FITXERS::~PROTECCIO_FITXERS()
{
    if (!fitxers.empty()) Restaura();
    TancaDiaris(false);
}

void PROTECCIO_FITXERS::FixaCapa(const std::string &nom)
{
    capa = nom;
}

const PROTECCIO_FITXERS::FITXER *PROTECCIO_FITXERS::Cerca(const std::string &nom) const
{
    for (const FITXER &f : fitxers)
        if (f.nom == nom) return &f;
    return nullptr;
}

bool PROTECCIO_FITXERS::Protegeix(const std::string &nom)
{
    return Afegeix({nom}, false);
}

bool PROTECCIO_FITXERS::Protegeix(const std::vector<std::string> &noms)
{
    return Afegeix(noms, false);
}

bool PROTECCIO_FITXERS::Aparta(const std::string &nom)
{
    return Afegeix({nom}, true);
}

bool PROTECCIO_FITXERS::NotaNous(const std::vector<std::string> &noms)
{
    return Afegeix(noms, false, true);
}

bool PROTECCIO_FITXERS::PreparaCarpeta(const std::string &nom)
{
    try
    {
        NomAPI api(nom.c_str());
        std::string posix;
        if (!KxPreparaRuta(api.c_str(), posix) || posix.find('\n') != std::string::npos)
        {
            if (!InformaSiSenseMemoriaWindows()) MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, nom.c_str());
            return false;
        }
        // No layer named yet: a playback that only deletes temporary files says nothing.
        return DiariDe(KxCarpetaDePosix(posix), nom, std::string()) != nullptr;
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return false;
    }
}

namespace
{
// The lines of live journals of other processes in `arrel` that name one of `noms`: the first
// such name, or empty.
std::string NomEnCanvi(const std::string &arrel, const std::vector<std::string> &noms)
{
    std::vector<std::string> entrades;
    if (!KxLlistaCarpetaPosix(arrel, entrades)) return std::string();
    for (const std::string &e : entrades)
    {
        if (!AcabaEn(e, SUFIX_DIARI)) continue;
        const std::string id = e.substr(0, e.size() - strlen(SUFIX_DIARI));
        // This process's own journals may keep the same files: an operation within another.
        if (EsPropi(arrel, id) || KxBloqueigLliurePosix(Uneix(arrel, id + SUFIX_BLOQUEIG))) continue;
        const CONTINGUT_DIARI c = LlegeixDiari(Uneix(arrel, e));
        for (const std::string &n : noms)
            if (DiariNomena(c, {}, n)) return n;
    }
    return std::string();
}
} // namespace

bool PROTECCIO_FITXERS::Afegeix(const std::vector<std::string> &noms, bool apartant, bool fets)
{
    try
    {
        // What each name needs, found before anything is written.
        struct NOU
        {
            FITXER f;
            bool existeix;
        };
        std::vector<NOU> nous;
        for (const std::string &nom : noms)
        {
            if (Cerca(nom)) continue;
            bool repetit = false;
            for (const NOU &n : nous)
                repetit = repetit || n.f.nom == nom;
            if (repetit) continue;
            NOU n;
            n.f.nom = nom;
            n.f.apartat = apartant;
            NomAPI api(nom.c_str());
            if (!KxPreparaRuta(api.c_str(), n.f.posix_nom) || n.f.posix_nom.find('\n') != std::string::npos)
            {
                if (!InformaSiSenseMemoriaWindows())
                    MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, nom.c_str());
                return false;
            }
            n.existeix = !fets && ComprovaAccesFitxer(nom.c_str(), 0) == 0;
            nous.push_back(std::move(n));
        }
        if (nous.empty()) return true;
        fitxers.reserve(fitxers.size() + nous.size());
        // The journal of each folder: names noted (and checked against other writers) first,
        // then the copies made.
        std::map<DIARI *, std::string> linies;
        for (NOU &n : nous)
        {
            const std::string &capa_diari = capa.empty() ? n.f.nom : capa;
            n.f.diari = DiariDe(KxCarpetaDePosix(n.f.posix_nom), n.f.nom, capa_diari);
            if (!n.f.diari) return false;
            // A journal opened before it kept any file names its layer with the first it keeps.
            if (!n.f.diari->amb_capa && !linies.count(n.f.diari) && capa_diari.find('\n') == std::string::npos)
                linies[n.f.diari] = "L " + capa_diari + "\n";
            linies[n.f.diari] += std::string(n.existeix ? "K " : "N ") + KxNomDePosix(n.f.posix_nom) + "\n";
        }
        for (auto &[d, text] : linies)
        {
            std::vector<std::string> d_noms;
            for (const NOU &n : nous)
                if (n.f.diari == d) d_noms.push_back(KxNomDePosix(n.f.posix_nom));
            BLOQUEIG bloqueig_arrel(KxBloquejaCarpetaPosix(d->arrel));
            const std::string en_canvi = NomEnCanvi(d->arrel, d_noms);
            bool ok = en_canvi.empty() && AfegeixDiari(d->fitxer, text);
            bloqueig_arrel.Deixa();
            if (!en_canvi.empty())
            {
                for (const NOU &n : nous)
                    if (n.f.diari == d && KxNomDePosix(n.f.posix_nom) == en_canvi)
                        MostraErrorMissatge(msg_general::Capa_s_en_canvi_altre_proces, n.f.nom.c_str());
                return false;
            }
            if (!ok)
            {
                MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, nous.front().f.nom.c_str());
                return false;
            }
            d->noms.insert(d->noms.end(), d_noms.begin(), d_noms.end());
            d->amb_capa = true;
        }
        std::vector<DIARI *> copiats;
        copiats.reserve(nous.size());
        for (NOU &n : nous)
        {
            FITXER &f = n.f;
            if (n.existeix)
            {
                // Every name made while nothing has moved: once the user's file is in the
                // journal's folder, nothing is allocated until it is noted.
                f.posix_copia = Uneix(f.diari->copies, KxNomDePosix(f.posix_nom));
                f.copia = NomWindows(f.posix_copia);
                const std::string &desti = f.posix_copia;
                bool ok;
                if (apartant)
                {
                    // As Windows moves it: a file another handle holds without sharing its
                    // deletion stays.
                    NomAPI a(f.nom.c_str()), b(f.copia.c_str());
                    ok = MoveFileEx(a.c_str(), b.c_str(), 0);
                    if (!ok) InformaSiSenseMemoriaWindows();
                }
                else
                {
                    // Copied under a partial name, made durable, then named as the file it keeps.
                    const std::string parcial = Uneix(
                        f.diari->arrel, f.diari->id + "." + std::to_string(fitxers.size()) + SUFIX_PARCIAL);
                    NomAPI a(f.nom.c_str());
                    const std::string b = NomWindows(parcial);
                    ok = KxVersioFitxerPosix(f.posix_nom, f.versio) &&
                         CopyFile(a.c_str(), b.c_str(), FALSE) && KxSincronitzaFitxerPosix(parcial) &&
                         KxReanomenaPosix(parcial, desti);
                    if (!ok)
                    {
                        InformaSiSenseMemoriaWindows();
                        KxEsborraFitxerPosix(parcial);
                    }
                    else
                    {
                        bool ja = false;
                        for (DIARI *d : copiats)
                            ja = ja || d == f.diari;
                        if (!ja) copiats.push_back(f.diari);
                    }
                }
                if (!ok)
                {
                    MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, f.nom.c_str());
                    return false;
                }
            }
            fitxers.push_back(std::move(f));
        }
        // The copies' names reach the disk before the files they keep change.
        for (DIARI *d : copiats)
            if (!KxSincronitzaCarpetaPosix(d->copies))
            {
                MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, fitxers.back().nom.c_str());
                return false;
            }
        return true;
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return false;
    }
}

const char *PROTECCIO_FITXERS::NomCopia(const std::string &nom) const
{
    const FITXER *f = Cerca(nom);
    return f && !f->copia.empty() ? f->copia.c_str() : nullptr;
}

FILE *PROTECCIO_FITXERS::ObreCopia(const std::string &nom, uint16_t missatge) const
{
    const char *copia = NomCopia(nom);
    FILE *f = copia ? ObreFitxer(copia, "rb") : nullptr;
    if (!f) MostraErrorMissatge(missatge, nom.c_str());
    return f;
}

bool PROTECCIO_FITXERS::Restaura()
{
    bool ok = true;
    for (auto it = fitxers.rbegin(); it != fitxers.rend(); ++it)
    {
        // A model of the file with changes not yet written would later overwrite what comes back.
        try
        {
            OblidaFitxerINI(it->nom.c_str());
        }
        catch (const std::bad_alloc &)
        {
        }
        if (it->copia.empty())
        {
            if (KxEsborraFitxerPosix(it->posix_nom) || errno == ENOENT) continue;
            MostraErrorMissatge(msg_general::No_puc_restaurar_copia_temporal_s, it->nom.c_str());
            ok = false;
            continue;
        }
        // A file copied that never changed is left as it is: its copy goes with the journal.
        KX_VERSIO_FITXER ara;
        if (!it->apartat && KxVersioFitxerPosix(it->posix_nom, ara) && ara == it->versio) continue;
        if (!KxReanomenaPosix(it->posix_copia, it->posix_nom))
        {
            // The earlier file stays where it waits, and the box says where; the journal stays
            // for the next use of the folder to put it back.
            MostraErrorMissatge(msg_general::No_puc_restaurar_copia_s_conservada_s, it->nom.c_str(),
                                it->copia.c_str());
            ok = false;
        }
    }
    // What came back is durable before the journals go.
    for (const auto &d : diaris)
        if (ok && !KxSincronitzaCarpetaPosix(d->carpeta)) ok = false;
    for (const auto &d : diaris)
        if (ok &&
            ((!KxEsborraFitxerPosix(d->fitxer) && errno != ENOENT) || !KxSincronitzaCarpetaPosix(d->arrel)))
            ok = false;
    fitxers.clear();
    TancaDiaris(!ok);
    return ok;
}

bool PROTECCIO_FITXERS::Confirma()
{
    // Every file kept or made, as it now stands, and the names of its folder, reach the disk
    // before the journal that would put them back goes.
    bool ok = true;
    std::string fallit;
    for (const FITXER &f : fitxers)
        if (ok && KxExisteixPosix(f.posix_nom.c_str()) && !KxSincronitzaFitxerPosix(f.posix_nom))
        {
            ok = false;
            fallit = f.nom;
        }
    for (const auto &d : diaris)
        if (ok && !KxSincronitzaCarpetaPosix(d->carpeta))
        {
            ok = false;
            fallit = NomWindows(d->carpeta);
        }
    if (!ok)
    {
        MostraErrorEscriptura(fallit.c_str());
        Restaura();
        return false;
    }
    for (const auto &d : diaris)
        if (!KxEsborraFitxerPosix(d->fitxer) || !KxSincronitzaCarpetaPosix(d->arrel))
        {
            // Still hot: the next use of the folder puts the files back, the change not confirmed.
            MostraErrorEscriptura(NomWindows(d->fitxer).c_str());
            Restaura();
            return false;
        }
    // Confirmed: the copies are no longer needed.
    fitxers.clear();
    TancaDiaris(false);
    return true;
}
