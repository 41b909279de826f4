// The playback of the hot journals of a folder by the next use of any path in it: what a process
// that died left put back as it was, its temporary files and leftovers deleted; a journal that
// cannot be trusted or played back refused, never acted on.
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
        if (n == CARPETA_DIARIS || !KxEstatDinsFd(fd, n.c_str(), e) || e.tipus != KX_ENTRADA_CARPETA ||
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
std::vector<std::string> ArrelsVives(int fd_arrel, const std::vector<std::string> &entrades, bool absoluts,
                                     const std::string &id_excepte)
{
    std::vector<std::string> arrels;
    for (const std::string &e : entrades)
    {
        if (!AcabaEn(e, SUFIX_DIARI)) continue;
        const std::string id = e.substr(0, e.size() - strlen(SUFIX_DIARI));
        if (!EsIdDiari(id) || id == id_excepte) continue;
        LECTURA_DIARI r = LlegeixDiari(fd_arrel, id, absoluts, false);
        if (r.estat != LECTURA_VIU) continue;
        for (const auto *v : {&r.c.nous, &r.c.guardats})
            for (const std::string &n : *v)
                arrels.push_back(Tronc(n));
        for (const CONTINGUT_DIARI::TEMPORAL &t : r.c.temporals)
            if (EsNomNuDiari(t.cami)) arrels.push_back(Tronc(t.cami));
    }
    return arrels;
}

// Deletes the temporary files `temporals` of the folder `fd` (bare names) that are still the
// files the dead process made, and, with `amb_capes`, the files of their layers beside them (the
// same stem with at most one letter more and another extension: "TMP0003.pnt" and
// "TMP0003T.dbf"), unless a live journal of the folder names a file of that stem.
void EsborraTemporalsFd(int fd, const std::vector<const CONTINGUT_DIARI::TEMPORAL *> &temporals,
                        const std::vector<CONTINGUT_DIARI::TEMPORAL> &tots, const std::vector<std::string> &vives,
                        bool amb_capes)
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
            bool propi = false;
            for (const CONTINGUT_DIARI::TEMPORAL &u : tots)
                propi = propi || (e.dispositiu == u.dispositiu && e.inode == u.inode);
            if (propi || !viu(tr)) KxEsborraDinsFd(fd, nom.c_str());
            if (!propi && viu(tr)) continue;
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
            if (KxEstatDinsFd(fd, n.c_str(), e) && e.tipus == KX_ENTRADA_FITXER && e.propietari == KxUsuariEfectiu())
                KxEsborraDinsFd(fd, n.c_str());
        }
}

// A hot journal found sound, being played back.
struct REPRODUCCIO
{
    std::string id, capa;
    LECTURA_DIARI lectura;
};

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

// Plays back the journal read in `r` (its lock held): every copy back under its name, every file
// the operation made deleted, its temporary files and leftovers deleted, the folder made durable.
// The journal itself stays, for the caller to remove. False when a file could not be put back.
bool Reprodueix(const std::string &carpeta, int fd_carpeta, int fd_arrel, const std::string &id,
                const CONTINGUT_DIARI &c, int fd_copies, bool absoluts, const std::vector<std::string> &entrades)
{
    bool ok = true;
    for (const std::string &n : c.guardats)
    {
        if (fd_copies < 0) break;
        KX_ESTAT_ENTRADA e;
        if (!KxEstatDinsFd(fd_copies, n.c_str(), e)) continue;
        OblidaFitxerDiari(Uneix(carpeta, n));
        if (!KxReanomenaDinsFd(fd_copies, n.c_str(), fd_carpeta, n.c_str())) ok = false;
    }
    for (const std::string &n : c.nous)
    {
        bool guardat = false;
        for (const std::string &g : c.guardats)
            guardat = guardat || g == n;
        if (guardat) continue;
        OblidaFitxerDiari(Uneix(carpeta, n));
        if (!KxEsborraDinsFd(fd_carpeta, n.c_str()) && errno != ENOENT) ok = false;
    }
    if (!ok) return false;
    const bool mort = c.pid != 0 && !KxProcesViu(c.pid, 0);
    // The temporary files: those of the folder itself, with their layers; in the temporary
    // folder's journal, those elsewhere too (alone).
    const std::vector<std::string> vives = ArrelsVives(fd_arrel, entrades, absoluts, id);
    std::map<std::string, std::vector<const CONTINGUT_DIARI::TEMPORAL *>> per_carpeta;
    for (const CONTINGUT_DIARI::TEMPORAL &t : c.temporals)
        per_carpeta[EsNomNuDiari(t.cami) ? carpeta : KxCarpetaDePosix(t.cami)].push_back(&t);
    for (const auto &[d, llista] : per_carpeta)
    {
        if (d == carpeta)
        {
            EsborraTemporalsFd(fd_carpeta, llista, c.temporals, vives, true);
            continue;
        }
        KX_DESCRIPTOR fd(KxObreCarpetaPosixFd(d));
        if (fd.Valid()) EsborraTemporalsFd(fd.fd(), llista, c.temporals, {}, false);
    }
    if (mort)
    {
        EscombraGermansFd(fd_carpeta, c.pid);
        std::set<std::string> escombrades{carpeta};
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
    return KxSincronitzaFd(fd_carpeta);
}

// The journals of a folder that is not this user's own (another user's, or one others can write
// in): never acted on; the files that a hot one names are refused.
bool MiraDiarisAliens(const std::string &carpeta, int fd_carpeta, const KX_ESTAT_ENTRADA &arrel,
                      const std::string &nom)
{
    if (nom.empty()) return true;
    KX_DESCRIPTOR fa(KxObreCarpetaDinsFd(fd_carpeta, CARPETA_DIARIS));
    KX_ESTAT_ENTRADA e;
    std::vector<std::string> entrades;
    if (!fa.Valid() || !KxEstatDinsFd(fa.fd(), "", e) || !Mateixa(e, arrel) || !KxLlistaCarpetaFd(fa.fd(), entrades))
        return true;
    const std::string posix_arrel = Uneix(carpeta, CARPETA_DIARIS);
    for (const std::string &en : entrades)
    {
        if (!AcabaEn(en, SUFIX_DIARI)) continue;
        const std::string id = en.substr(0, en.size() - strlen(SUFIX_DIARI));
        if (!EsIdDiari(id)) continue;
        LECTURA_DIARI r = LlegeixDiari(fa.fd(), id, false, false);
        // Only a journal this library could have written names anything: a live one is its
        // writer's, and a hot one's files are refused.
        if (r.estat == LECTURA_VIU || !r.noms_coneguts || !DiariNomena(r.c, nom)) continue;
        MostraRefus({r.c.capa.empty() ? NomWindowsDiari(Uneix(carpeta, nom)) : r.c.capa,
                     NomWindowsDiari(Uneix(posix_arrel, en)), NomWindowsDiari(Uneix(posix_arrel, id)),
                     msg_general::Motiu_carpeta_diaris_aliena});
        return false;
    }
    return true;
}
} // namespace

bool RecuperaCarpetaDiaris(const std::string &carpeta, const std::string &nom, bool &canviat)
{
    canviat = false;
    KX_DESCRIPTOR fc(KxObreCarpetaPosixFd(carpeta));
    if (!fc.Valid()) return true;
    KX_ESTAT_ENTRADA ea;
    switch (MiraArrel(fc.fd(), ea))
    {
    case ARREL_CAP:
    case ARREL_NO_CARPETA:
        // Not the library's: nothing it holds is reached.
        return true;
    case ARREL_ALIENA:
        return MiraDiarisAliens(carpeta, fc.fd(), ea, nom);
    case ARREL_PROPIA:
        break;
    }
    const std::string posix_arrel = Uneix(carpeta, CARPETA_DIARIS);
    if (BloquejadaPerAquestFil(posix_arrel)) return true;
    KX_VERSIO_FITXER vista;
    const bool vista_presa = KxVersioFitxerPosix(posix_arrel, vista);
    if (vista_presa && VistaSenseCanvis(posix_arrel, vista)) return true;
    BLOQUEIG_ARREL bloqueig;
    if (!bloqueig.Pren(fc.fd(), posix_arrel, ea))
    {
        if (errno != EWOULDBLOCK || nom.empty()) return true;
        MostraMissatgeDiari(msg_general::Capa_s_en_canvi_altre_proces, true,
                            {NomWindowsDiari(Uneix(carpeta, nom))});
        return false;
    }
    KX_DESCRIPTOR fa(KxObreCarpetaDinsFd(fc.fd(), CARPETA_DIARIS));
    std::vector<std::string> entrades;
    if (!fa.Valid() || !KxLlistaCarpetaFd(fa.fd(), entrades)) return true;
    // Whether its journals may name files elsewhere: asked only of a folder with a journal to read.
    int absoluts_carpeta = -1;
    auto absoluts = [&]
    {
        if (absoluts_carpeta < 0) absoluts_carpeta = EsCarpetaTemporalsPropia(carpeta) ? 1 : 0;
        return absoluts_carpeta == 1;
    };
    bool nomes_propis = true;
    bool ok = true;
    std::vector<REPRODUCCIO> fetes;
    std::vector<REFUS> refusos;
    const std::string w_nom = nom.empty() ? std::string() : NomWindowsDiari(Uneix(carpeta, nom));
    for (const std::string &id : Ids(entrades))
    {
        if (EsPropi(posix_arrel, id)) continue;
        nomes_propis = false;
        const std::string nom_diari = id + SUFIX_DIARI;
        const bool amb_diari = std::find(entrades.begin(), entrades.end(), nom_diari) != entrades.end();
        if (!amb_diari)
        {
            // Confirmed, or never begun: what is left of it goes once its process is gone (its
            // journal may have been removed by hand while it lives).
            if (!KxProcesViu(ProcesIdDiari(id), 0)) NetejaId(fa.fd(), id, entrades);
            continue;
        }
        LECTURA_DIARI r = LlegeixDiari(fa.fd(), id, absoluts(), true);
        const std::string w_diari = NomWindowsDiari(Uneix(posix_arrel, nom_diari));
        const std::string w_copies = NomWindowsDiari(Uneix(posix_arrel, id));
        switch (r.estat)
        {
        case LECTURA_VIU:
        case LECTURA_ABSENT:
            continue;
        case LECTURA_ESQUINCAT:
            // Cut short while it was first written, before the operation changed anything.
            KxEsborraDinsFd(fa.fd(), nom_diari.c_str());
            NetejaId(fa.fd(), id, entrades);
            continue;
        case LECTURA_REFUSAT:
            // Never acted on: a file it names, or any file when what it names cannot be known.
            canviat = true;
            if (!nom.empty() && (!r.noms_coneguts || DiariNomena(r.c, nom)))
            {
                refusos.push_back({r.c.capa.empty() ? w_nom : r.c.capa, w_diari, w_copies, r.motiu});
                ok = false;
            }
            continue;
        case LECTURA_BE:
            break;
        }
        KX_DESCRIPTOR copies(KxObreCarpetaDinsFd(fa.fd(), id.c_str()));
        const bool sense_copies = !copies.Valid() && errno == ENOENT;
        if ((!copies.Valid() && !sense_copies) || !CopiesSanes(r.c, copies))
        {
            canviat = true;
            if (!nom.empty() && DiariNomena(r.c, nom))
            {
                refusos.push_back({r.c.capa.empty() ? w_nom : r.c.capa, w_diari, w_copies,
                                   msg_general::Motiu_diari_copia_no_regular});
                ok = false;
            }
            continue;
        }
        canviat = true;
        if (!Reprodueix(carpeta, fc.fd(), fa.fd(), id, r.c, copies.fd(), absoluts(), entrades))
        {
            if (!nom.empty() && DiariNomena(r.c, nom))
            {
                refusos.push_back({r.c.capa.empty() ? w_nom : r.c.capa, w_diari, w_copies,
                                   msg_general::Motiu_diari_no_reproduible});
                ok = false;
            }
            continue;
        }
        fetes.push_back({id, r.c.capa, std::move(r)});
    }
    bloqueig.Deixa();
    // The boxes, the folder's lock let go (a box can wait for its answer), each journal still held:
    // a process that dies before its journal goes plays it back again, and says so again.
    for (const REPRODUCCIO &f : fetes)
        if (!f.capa.empty()) MostraMissatgeDiari(msg_general::Capa_s_restaurada_operacio_inacabada, false, {f.capa});
    for (const REFUS &r : refusos)
        MostraRefus(r);
    if (!fetes.empty() && bloqueig.Pren(fc.fd(), posix_arrel, ea))
    {
        for (const REPRODUCCIO &f : fetes)
            KxEsborraDinsFd(fa.fd(), (f.id + SUFIX_DIARI).c_str());
        KxSincronitzaFd(fa.fd());
        for (const REPRODUCCIO &f : fetes)
            NetejaId(fa.fd(), f.id, entrades);
        bloqueig.Deixa();
    }
    fetes.clear();
    fa.Tanca();
    if (!KxEsborraCarpetaDinsFd(fc.fd(), CARPETA_DIARIS) && nomes_propis && vista_presa)
        AnotaVista(posix_arrel, vista);
    return ok;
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
