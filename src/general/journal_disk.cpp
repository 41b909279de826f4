// Writing a rollback journal: made (its folder judged, its lock held, no other writer of its files),
// lines added and made durable, removed once its changes stand or put back.
#include "general/journal_disk.h"
#include "general/journal_folder.h"

#include "messages/general.h"
#include "win32/durable_files.h"
#include "win32/system_calls.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

using namespace kxdiaris;

namespace
{
void RefusaCarpeta(const DIARI_OBERT &d, const std::string &nom, const std::string &nom_arrel, uint16_t motiu,
                   const std::string &argument = std::string())
{
    MostraMissatgeDiari(msg_general::Carpeta_diaris_s_no_utilitzable_s_s, true,
                        {nom, NomWindowsDiari(Uneix(d.carpeta, nom_arrel)), TextMotiu(motiu, argument)});
}

// The first of `noms` that a journal read as `r` may name, or empty.
std::string Nomenat(const LECTURA_DIARI &r, const std::vector<std::string> &noms)
{
    for (const std::string &n : noms)
        if (!r.noms_coneguts || DiariNomena(r.c, n)) return n;
    return std::string();
}

// The journals of this user's journals' folder other than this process's own that hold one of
// `noms`: refused with the box (a live one's writer is still at work; a hot one was not played
// back). DIARI_FET when none does.
RESULTAT_DIARI ComprovaPropis(const DIARI_OBERT &d, const std::vector<std::string> &noms)
{
    std::vector<std::string> entrades;
    if (!KxLlistaCarpetaFd(d.fd_arrel.fd(), entrades)) return DIARI_FET;
    const bool absoluts = EsCarpetaTemporalsPropia(d.carpeta);
    for (const std::string &e : entrades)
    {
        if (!AcabaEn(e, SUFIX_DIARI)) continue;
        const std::string id = e.substr(0, e.size() - strlen(SUFIX_DIARI));
        if (!EsIdDiari(id) || id == d.id || EsPropi(d.arrel, id)) continue;
        LECTURA_DIARI r = LlegeixDiari(d.fd_arrel.fd(), d.arrel, id, absoluts, d.carpeta);
        if (r.estat == LECTURA_ABSENT || r.esquincat) continue;
        const std::string nomenat = Nomenat(r, noms);
        if (nomenat.empty()) continue;
        const std::string w = NomWindowsDiari(Uneix(d.carpeta, nomenat));
        if (r.estat == LECTURA_VIU)
            MostraMissatgeDiari(msg_general::Capa_s_en_canvi_altre_proces, true, {w});
        else
        {
            KX_ESTAT_ENTRADA c;
            const bool amb_copies = KxEstatDinsFd(d.fd_arrel.fd(), id.c_str(), c);
            MostraRefus({w, NomWindowsDiari(Uneix(d.arrel, e)), amb_copies ? NomWindowsDiari(Uneix(d.arrel, id)) : "",
                         r.estat == LECTURA_REFUSAT ? r.motiu : msg_general::Motiu_diari_no_reproduible,
                         std::string()});
        }
        return DIARI_REFUSAT;
    }
    return DIARI_FET;
}
} // namespace

RESULTAT_DIARI ComprovaDiarisAltresArrels(int fd_carpeta, const std::string &carpeta, const std::string &propia,
                                          const std::vector<std::string> &noms, bool escriptor)
{
    if (noms.empty()) return DIARI_FET;
    std::vector<std::string> arrels;
    if (!ArrelsDeCarpeta(fd_carpeta, carpeta, noms, arrels)) return DIARI_FET;
    for (const std::string &a : arrels)
    {
        if (a == propia) continue;
        KX_ESTAT_ENTRADA ea;
        const ESTAT_ARREL estat = MiraArrel(fd_carpeta, a.c_str(), ea);
        // This user's other journals' folder (made while the other name was another's) is played
        // back by a reader's look; a writer is refused what its journals name.
        if (estat == ARREL_CAP || estat == ARREL_NO_CARPETA || (estat == ARREL_PROPIA && !escriptor)) continue;
        KX_DESCRIPTOR fa(KxObreCarpetaDinsFd(fd_carpeta, a.c_str()));
        KX_ESTAT_ENTRADA obert;
        std::vector<std::string> entrades;
        if (!fa.Valid() || !KxEstatDinsFd(fa.fd(), "", obert) || !Mateixa(obert, ea) ||
            !KxLlistaCarpetaFd(fa.fd(), entrades))
            continue;
        const std::string posix_arrel = Uneix(carpeta, a);
        for (const std::string &e : entrades)
        {
            if (!AcabaEn(e, SUFIX_DIARI)) continue;
            const std::string id = e.substr(0, e.size() - strlen(SUFIX_DIARI));
            if (!EsIdDiari(id)) continue;
            const LECTURA_DIARI r = LlegeixDiari(fa.fd(), posix_arrel, id, false, carpeta);
            if (r.estat == LECTURA_ABSENT || r.esquincat) continue;
            std::string nomenat;
            if (r.alie)
            {
                // Another user's journal names only what that user could have changed, and only
                // what it can be read to name.
                if (!r.noms_coneguts || r.estat == LECTURA_ESQUINCAT || r.estat == LECTURA_REFUSAT) continue;
                for (const std::string &n : noms)
                    if (DiariNomena(r.c, n) && !EsPropiTancat(fd_carpeta, n.c_str()))
                    {
                        nomenat = n;
                        break;
                    }
            }
            else
            {
                // This user's own, in a folder it can no longer trust.
                if (r.estat == LECTURA_ESQUINCAT) continue;
                nomenat = Nomenat(r, noms);
            }
            if (nomenat.empty()) continue;
            const std::string w = NomWindowsDiari(Uneix(carpeta, nomenat));
            if (r.estat == LECTURA_VIU)
            {
                if (!escriptor) continue;
                if (r.alie)
                    MostraMissatgeDiari(msg_general::Capa_s_en_canvi_usuari_s, true, {w, NomUsuari(r.propietari)});
                else
                    MostraMissatgeDiari(msg_general::Capa_s_en_canvi_altre_proces, true, {w});
                return DIARI_REFUSAT;
            }
            KX_ESTAT_ENTRADA c;
            const bool amb_copies = KxEstatDinsFd(fa.fd(), id.c_str(), c);
            REFUS refus{w, NomWindowsDiari(Uneix(posix_arrel, e)),
                        amb_copies ? NomWindowsDiari(Uneix(posix_arrel, id)) : std::string(), 0, std::string()};
            if (r.alie)
            {
                refus.motiu = msg_general::Motiu_diari_usuari_s;
                refus.argument = NomUsuari(r.propietari);
            }
            else if (estat == ARREL_PROPIA_OBERTA)
            {
                refus.motiu = msg_general::Motiu_carpeta_diaris_oberta_s;
                refus.argument = posix_arrel;
            }
            else if (estat == ARREL_ALIENA)
            {
                refus.motiu = msg_general::Motiu_carpeta_diaris_usuari_s;
                refus.argument = NomUsuari(ea.propietari);
            }
            else
                refus.motiu = r.estat == LECTURA_REFUSAT ? r.motiu : msg_general::Motiu_diari_no_reproduible;
            MostraRefus(refus);
            return DIARI_REFUSAT;
        }
    }
    return DIARI_FET;
}

namespace
{
// The journals' folder of `d.carpeta` this user keeps its journals in, made when missing, judged
// and locked. DIARI_FET with the lock in `bloqueig` and its descriptor in `d.fd_arrel`.
RESULTAT_DIARI PrenArrel(DIARI_OBERT &d, BLOQUEIG_ARREL &bloqueig, const std::string &nom)
{
    for (int intent = 0; intent < 10; intent++)
    {
        // "~kxjournal" when it is this user's, else a folder of this user's own beside it.
        KX_ESTAT_ENTRADA ea;
        ESTAT_ARREL estat = MiraArrel(d.fd_carpeta.fd(), CARPETA_DIARIS, ea);
        d.nom_arrel = CARPETA_DIARIS;
        if (estat != ARREL_CAP && estat != ARREL_PROPIA)
        {
            d.nom_arrel = NomArrelUsuari();
            estat = MiraArrel(d.fd_carpeta.fd(), d.nom_arrel.c_str(), ea);
        }
        d.arrel = Uneix(d.carpeta, d.nom_arrel);
        switch (estat)
        {
        case ARREL_CAP:
        {
            const int feta = KxCreaCarpetaDinsFd(d.fd_carpeta.fd(), d.nom_arrel.c_str(), 0755);
            if (feta < 0) return DIARI_FALLAT;
            if (feta == 1) d.arrel_feta = true;
            continue;
        }
        case ARREL_NO_CARPETA:
            RefusaCarpeta(d, nom, d.nom_arrel, msg_general::Motiu_carpeta_diaris_no_carpeta);
            return DIARI_REFUSAT;
        case ARREL_ALIENA:
            RefusaCarpeta(d, nom, d.nom_arrel, msg_general::Motiu_carpeta_diaris_usuari_s, NomUsuari(ea.propietari));
            return DIARI_REFUSAT;
        case ARREL_PROPIA_OBERTA:
            RefusaCarpeta(d, nom, d.nom_arrel, msg_general::Motiu_carpeta_diaris_oberta);
            return DIARI_REFUSAT;
        case ARREL_PROPIA:
            break;
        }
        // The journals' folder is found again after a power cut: made now, or made by a journal of
        // this process that has not reached the disk yet.
        bool sense_flush = d.arrel_feta;
        for (DIARI_OBERT *o : DiarisPropis())
            sense_flush = sense_flush || (o->arrel_feta && o->arrel == d.arrel);
        if (sense_flush && d.durable)
        {
            if (!KxSincronitzaFd(d.fd_carpeta.fd())) return DIARI_FALLAT;
            for (DIARI_OBERT *o : DiarisPropis())
                if (o->arrel == d.arrel) o->arrel_feta = false;
            d.arrel_feta = false;
        }
        if (!bloqueig.Pren(d.fd_carpeta.fd(), d.nom_arrel.c_str(), ea))
        {
            if (errno == ENOENT || errno == ESTALE) continue;
            if (errno == EWOULDBLOCK)
            {
                MostraMissatgeDiari(msg_general::Capa_s_en_canvi_altre_proces, true, {nom});
                return DIARI_REFUSAT;
            }
            if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL)
            {
                RefusaCarpeta(d, nom, d.nom_arrel, msg_general::Motiu_diari_sense_bloquejos);
                return DIARI_REFUSAT;
            }
            return DIARI_FALLAT;
        }
        if (!d.fd_arrel.Valid())
            d.fd_arrel = KX_DESCRIPTOR(KxObreCarpetaDinsFd(d.fd_carpeta.fd(), d.nom_arrel.c_str()));
        KX_ESTAT_ENTRADA obert;
        if (!d.fd_arrel.Valid() || !KxEstatDinsFd(d.fd_arrel.fd(), "", obert) || !Mateixa(obert, ea))
        {
            bloqueig.Deixa();
            d.fd_arrel.Tanca();
            continue;
        }
        return DIARI_FET;
    }
    return DIARI_FALLAT;
}

// A file another user could change too (or make, in a folder others can write in): writers of
// such files, of whatever user, look at each other's journals and write their own one at a time,
// under a lock of the user's folder itself, which any user who can read it may take (and could
// change those files anyway). DIARI_FET with the lock held on `fd_carpeta` (until it is closed),
// or none needed.
RESULTAT_DIARI PrenCompartits(int fd_carpeta, const std::vector<std::string> &noms, const std::string &nom)
{
    KX_ESTAT_ENTRADA f;
    const bool oberta = KxEstatDinsFd(fd_carpeta, "", f) && (f.permisos & 022) != 0;
    bool compartits = false;
    for (const std::string &n : noms)
    {
        KX_ESTAT_ENTRADA e;
        const bool hi_es = KxEstatDinsFd(fd_carpeta, n.c_str(), e);
        if ((hi_es || oberta) && !EsPropiTancat(fd_carpeta, n.c_str())) compartits = true;
    }
    if (!compartits || KxBloquejaFd(fd_carpeta, g_espera_ms)) return DIARI_FET;
    if (errno != EWOULDBLOCK) return DIARI_FET;
    MostraMissatgeDiari(msg_general::Capa_s_en_canvi_altre_proces, true, {nom});
    return DIARI_REFUSAT;
}

// Whether the journal's name still gives its own file: a journal replaced by a copy of it (a tool
// that copies files back over themselves) would, after a crash, name less than was changed.
bool DiariAlSeuNom(const DIARI_OBERT &d)
{
    KX_ESTAT_ENTRADA obert, nom;
    return d.fd_diari.Valid() && d.fd_arrel.Valid() && KxEstatDinsFd(d.fd_diari.fd(), "", obert) &&
           KxEstatDinsFd(d.fd_arrel.fd(), d.nom_diari.c_str(), nom) && Mateixa(obert, nom);
}

// The lines cannot be added: the journal would grow past what its reader takes.
bool MassaLlarg(const DIARI_OBERT &d, size_t afegit)
{
    return d.mida + afegit > MAXIM_DIARI;
}
} // namespace

RESULTAT_DIARI CreaDiariDisc(DIARI_OBERT &d, const std::string &linies, const std::vector<std::string> &noms,
                             const std::string &nom)
{
    ComprovaProcesDiaris();
    const KX_IDENTITAT_PROCES jo = KxIdentitatProces();
    d.pid = jo.pid;
    d.fd_carpeta = KX_DESCRIPTOR(KxObreCarpetaPosixFd(d.carpeta));
    if (!d.fd_carpeta.Valid()) return DIARI_FALLAT;
    const std::string text = CapcaleraDiari(jo.pid, jo.inici, KxArrencadaSistema()) + linies;
    if (text.size() > MAXIM_DIARI)
    {
        MostraMissatgeDiari(msg_general::Diari_ple_s, true, {nom});
        OblidaDiariDisc(d);
        return DIARI_REFUSAT;
    }
    BLOQUEIG_ARREL bloqueig;
    RESULTAT_DIARI r = PrenArrel(d, bloqueig, nom);
    try
    {
        if (r == DIARI_FET) r = ComprovaPropis(d, noms);
        if (r == DIARI_FET) r = PrenCompartits(d.fd_carpeta.fd(), noms, nom);
        if (r == DIARI_FET) r = ComprovaDiarisAltresArrels(d.fd_carpeta.fd(), d.carpeta, d.nom_arrel, noms, true);
    }
    catch (const std::bad_alloc &)
    {
        // The folder made for it goes again.
        EsborraArrelBuida(d.fd_carpeta.fd(), d.nom_arrel.c_str(), bloqueig);
        bloqueig.Deixa();
        OblidaDiariDisc(d);
        throw;
    }
    if (r != DIARI_FET)
    {
        if (bloqueig.Pres()) EsborraArrelBuida(d.fd_carpeta.fd(), d.nom_arrel.c_str(), bloqueig);
        OblidaDiariDisc(d);
        return r;
    }
    bool fet = false;
    // Known to the process's other threads from before it is made: none of them writes into it
    // before it is whole.
    std::unique_lock<std::mutex> fent(d.mutex);
    for (int intent = 0; intent < 1000 && !fet; intent++)
    {
        char id[48];
        snprintf(id, sizeof id, "%x-%x", jo.pid, NouComptadorDiari());
        try
        {
            d.id = id;
            d.nom_diari = d.id + SUFIX_DIARI;
            d.fitxer = Uneix(d.arrel, d.nom_diari);
            d.copies = Uneix(d.arrel, d.id);
            // This process's own from before it is made: no other thread takes it for one a
            // process that died left, and nothing is allocated once it is there.
            AnotaPropi(d);
        }
        catch (const std::bad_alloc &)
        {
            TreuPropi(d);
            EsborraArrelBuida(d.fd_carpeta.fd(), d.nom_arrel.c_str(), bloqueig);
            bloqueig.Deixa();
            OblidaDiariDisc(d);
            throw;
        }
        // An id a dead process of the same number left is not taken.
        KX_ESTAT_ENTRADA e;
        if (KxEstatDinsFd(d.fd_arrel.fd(), d.nom_diari.c_str(), e) || KxEstatDinsFd(d.fd_arrel.fd(), d.id.c_str(), e))
        {
            TreuPropi(d);
            continue;
        }
        d.fd_diari = KX_DESCRIPTOR(KxObreFitxerDinsFd(d.fd_arrel.fd(), d.nom_diari.c_str(), KX_OBRE_NOU));
        if (!d.fd_diari.Valid())
        {
            TreuPropi(d);
            if (errno == EEXIST) continue;
            break;
        }
        // Its write lock, held while this process lives: what tells its writer alive to a process
        // that cannot look for it (another machine's). Only a descriptor open for writing takes it.
        KxBloquejaEscripturaFd(d.fd_diari.fd());
        bool tallat;
        fet = KxEscriuAFd(d.fd_diari.fd(), 0, text, d.durable, tallat);
        if (fet && !d.temporals)
        {
            fet = KxCreaCarpetaDinsFd(d.fd_arrel.fd(), d.id.c_str(), 0755) == 1;
            if (fet) d.fd_copies = KX_DESCRIPTOR(KxObreCarpetaDinsFd(d.fd_arrel.fd(), d.id.c_str()));
            fet = fet && d.fd_copies.Valid();
        }
        // The journal's name (and its copies' folder) reach the disk before the first change.
        fet = fet && (!d.durable || KxSincronitzaFd(d.fd_arrel.fd()));
        if (fet)
        {
            d.mida = text.size();
            d.mida_durable = d.durable ? d.mida : 0;
            d.nom_durable = d.durable;
        }
        else
        {
            KxEsborraDinsFd(d.fd_arrel.fd(), d.nom_diari.c_str());
            d.fd_copies.Tanca();
            KxEsborraCarpetaDinsFd(d.fd_arrel.fd(), d.id.c_str());
            TreuPropi(d);
        }
        break;
    }
    if (!fet)
    {
        d.fd_diari.Tanca();
        EsborraArrelBuida(d.fd_carpeta.fd(), d.nom_arrel.c_str(), bloqueig);
        bloqueig.Deixa();
        OblidaDiariDisc(d);
        return DIARI_FALLAT;
    }
    // The folders are opened again for each step, and must be these.
    KxEstatDinsFd(d.fd_carpeta.fd(), "", d.id_carpeta);
    KxEstatDinsFd(d.fd_arrel.fd(), "", d.id_arrel);
    d.amb_copies = d.fd_copies.Valid() && KxEstatDinsFd(d.fd_copies.fd(), "", d.id_copies);
    bloqueig.Deixa();
    d.fd_copies.Tanca();
    d.fd_arrel.Tanca();
    d.fd_carpeta.Tanca();
    return DIARI_FET;
}

bool DiariViuDisc(const DIARI_OBERT &d)
{
    KX_ESTAT_ENTRADA e;
    return d.fd_diari.Valid() && KxEstatDinsFd(d.fd_diari.fd(), "", e) && e.enllacos > 0;
}

RESULTAT_DIARI AfegeixNomsDiariDisc(DIARI_OBERT &d, const std::string &linies, const std::vector<std::string> &noms,
                                    const std::string &nom)
{
    CARPETES_DIARI carpetes(d);
    if (!carpetes.Valides()) return DIARI_FALLAT;
    if (MassaLlarg(d, linies.size()))
    {
        MostraMissatgeDiari(msg_general::Diari_ple_s, true, {nom});
        return DIARI_REFUSAT;
    }
    KX_ESTAT_ENTRADA ea;
    BLOQUEIG_ARREL bloqueig;
    if (MiraArrel(d.fd_carpeta.fd(), d.nom_arrel.c_str(), ea) != ARREL_PROPIA ||
        !bloqueig.Pren(d.fd_carpeta.fd(), d.nom_arrel.c_str(), ea))
    {
        if (errno == EWOULDBLOCK)
        {
            MostraMissatgeDiari(msg_general::Capa_s_en_canvi_altre_proces, true, {nom});
            return DIARI_REFUSAT;
        }
        return DIARI_FALLAT;
    }
    if (!DiariAlSeuNom(d)) return DIARI_FALLAT;
    RESULTAT_DIARI r = ComprovaPropis(d, noms);
    if (r == DIARI_FET) r = PrenCompartits(d.fd_carpeta.fd(), noms, nom);
    if (r == DIARI_FET) r = ComprovaDiarisAltresArrels(d.fd_carpeta.fd(), d.carpeta, d.nom_arrel, noms, true);
    if (r != DIARI_FET) return r;
    return AfegeixDiariDisc(d, linies, true) ? DIARI_FET : DIARI_FALLAT;
}

namespace
{
// What the journal holds, and its name, reach the disk (the caller holds its mutex).
bool FesDurable(DIARI_OBERT &d)
{
    if (d.mida_durable < d.mida)
    {
        if (!KxSincronitzaFd(d.fd_diari.fd())) return false;
        d.mida_durable = d.mida;
    }
    if (!d.nom_durable)
    {
        CARPETES_DIARI carpetes(d);
        if (!carpetes.Valides() || !KxSincronitzaFd(d.fd_arrel.fd()) ||
            (d.arrel_feta && !KxSincronitzaFd(d.fd_carpeta.fd())))
            return false;
        d.nom_durable = true;
    }
    return true;
}
} // namespace

bool FesDurableDiariDisc(DIARI_OBERT &d)
{
    std::lock_guard<std::mutex> b(d.mutex);
    return !d.trencat && d.fd_diari.Valid() && FesDurable(d);
}

bool AfegeixDiariDisc(DIARI_OBERT &d, const std::string &text, bool durable)
{
    std::lock_guard<std::mutex> b(d.mutex);
    if (d.trencat || !d.fd_diari.Valid() || MassaLlarg(d, text.size())) return false;
    bool tallat;
    if (KxEscriuAFd(d.fd_diari.fd(), d.mida, text, false, tallat))
    {
        d.mida += text.size();
        if (!durable || FesDurable(d)) return true;
        // Written, not durable: taken back.
        tallat = KxCanviaMidaDescriptor(d.fd_diari.fd(), static_cast<off_t>(d.mida - text.size()));
        if (tallat) d.mida -= text.size();
    }
    // A line half written stays unread as long as nothing follows it.
    if (!tallat) d.trencat = true;
    return false;
}

bool ReescriuDiariDisc(DIARI_OBERT &d, const std::string &linies)
{
    std::lock_guard<std::mutex> b(d.mutex);
    if (d.trencat || !d.fd_diari.Valid()) return false;
    const KX_IDENTITAT_PROCES jo = KxIdentitatProces();
    const std::string capcalera = CapcaleraDiari(jo.pid, jo.inici, KxArrencadaSistema());
    if (capcalera.size() + linies.size() > MAXIM_DIARI) return false;
    bool tallat;
    // The header stays as it is; what follows it is written again.
    if (!KxEscriuAFd(d.fd_diari.fd(), capcalera.size(), linies, false, tallat) ||
        !KxCanviaMidaDescriptor(d.fd_diari.fd(), static_cast<off_t>(capcalera.size() + linies.size())))
    {
        d.trencat = true;
        return false;
    }
    d.mida = capcalera.size() + linies.size();
    return true;
}

bool EsborraDiariDisc(DIARI_OBERT &d)
{
    if (d.confirmat) return true;
    CARPETES_DIARI carpetes(d);
    if (!carpetes.Valides() || d.id.empty()) return false;
    if (!KxEsborraDinsFd(d.fd_arrel.fd(), d.nom_diari.c_str()) && errno != ENOENT) return false;
    // Once its name is gone the changes stand; a failure to make that durable only lets a power
    // cut bring the journal back, whose playback puts the earlier files back whole.
    // The journal of temporaries is let go without a flush: should a power cut bring it back, its
    // playback sweeps what the process deleted without a flush of its own.
    if (d.nom_durable && !d.temporals) KxSincronitzaFd(d.fd_arrel.fd());
    d.confirmat = true;
    return true;
}

bool TancaDiariDisc(DIARI_OBERT &d, bool abandona)
{
    TreuPropi(d);
    bool ok = true;
    CARPETES_DIARI carpetes(d);
    if (!abandona && !d.id.empty() && !carpetes.Valides())
        ok = d.confirmat;
    else if (!abandona && !d.id.empty())
    {
        ok = EsborraDiariDisc(d);
        if (ok)
        {
            d.fd_copies.Tanca();
            try
            {
                std::vector<std::string> entrades;
                KxLlistaCarpetaFd(d.fd_arrel.fd(), entrades);
                NetejaId(d.fd_arrel.fd(), d.id, entrades);
            }
            catch (const std::bad_alloc &)
            {
                // Its copies go without the folder's listing; what is left goes at a later use of
                // the folder, by this process too.
                NetejaId(d.fd_arrel.fd(), d.id, {});
            }
        }
    }
    d.fd_diari.Tanca();
    d.fd_copies.Tanca();
    if (!abandona && ok && d.fd_carpeta.Valid() && d.fd_arrel.Valid())
    {
        // The folder goes with its last journal: taken without a wait, it stays while another
        // process works in it.
        KX_ESTAT_ENTRADA ea;
        BLOQUEIG_ARREL bloqueig;
        if (KxEstatDinsFd(d.fd_arrel.fd(), "", ea) &&
            bloqueig.Pren(d.fd_carpeta.fd(), d.nom_arrel.c_str(), ea, 0))
            EsborraArrelBuida(d.fd_carpeta.fd(), d.nom_arrel.c_str(), bloqueig);
    }
    d.fd_arrel.Tanca();
    return ok;
}
