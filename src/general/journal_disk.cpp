// Writing a rollback journal: made (its folder judged, its lock held, no other writer of its files),
// lines added and made durable, removed once its changes stand or put back.
#include "general/journal_disk.h"
#include "general/journal_folder.h"

#include "messages/general.h"
#include "win32/durable_files.h"
#include "win32/system_calls.h"

#include <cerrno>
#include <cstring>
#include <vector>

using namespace kxdiaris;

namespace
{
// The journals of the folder other than this process's own that hold one of `noms`: refused with
// the box (a live one's writer is still at work; a hot one was not played back). DIARI_FET when
// none does.
RESULTAT_DIARI ComprovaAltres(const DIARI_OBERT &d, int fd_arrel, const std::vector<std::string> &noms)
{
    if (noms.empty()) return DIARI_FET;
    std::vector<std::string> entrades;
    if (!KxLlistaCarpetaFd(fd_arrel, entrades)) return DIARI_FET;
    const bool absoluts = EsCarpetaTemporalsPropia(d.carpeta);
    for (const std::string &e : entrades)
    {
        if (!AcabaEn(e, SUFIX_DIARI)) continue;
        const std::string id = e.substr(0, e.size() - strlen(SUFIX_DIARI));
        if (!EsIdDiari(id) || id == d.id || EsPropi(d.arrel, id)) continue;
        LECTURA_DIARI r = LlegeixDiari(fd_arrel, id, absoluts, false);
        if (r.estat == LECTURA_ABSENT || r.estat == LECTURA_ESQUINCAT) continue;
        std::string nomenat;
        for (const std::string &n : noms)
            if (!r.noms_coneguts || DiariNomena(r.c, n))
            {
                nomenat = n;
                break;
            }
        if (nomenat.empty()) continue;
        const std::string w = NomWindowsDiari(Uneix(d.carpeta, nomenat));
        if (r.estat == LECTURA_VIU)
            MostraMissatgeDiari(msg_general::Capa_s_en_canvi_altre_proces, true, {w});
        else
            MostraRefus({r.c.capa.empty() ? w : r.c.capa, NomWindowsDiari(Uneix(d.arrel, e)),
                         NomWindowsDiari(Uneix(d.arrel, id)),
                         r.estat == LECTURA_REFUSAT ? r.motiu : msg_general::Motiu_diari_no_reproduible});
        return DIARI_REFUSAT;
    }
    return DIARI_FET;
}

void RefusaCarpeta(const DIARI_OBERT &d, const std::string &nom, uint16_t motiu)
{
    MostraMissatgeDiari(msg_general::Carpeta_diaris_s_no_utilitzable_s_s, true,
                        {nom, NomWindowsDiari(Uneix(d.carpeta, CARPETA_DIARIS)), TextMotiu(motiu)});
}

// The journals' folder of `d.carpeta`, made when missing, judged and locked. DIARI_FET with the
// lock in `bloqueig` and its descriptor in `d.fd_arrel`.
RESULTAT_DIARI PrenArrel(DIARI_OBERT &d, BLOQUEIG_ARREL &bloqueig, const std::string &nom)
{
    for (int intent = 0; intent < 10; intent++)
    {
        const int feta = KxCreaCarpetaDinsFd(d.fd_carpeta.fd(), CARPETA_DIARIS, 0755);
        if (feta < 0) return DIARI_FALLAT;
        // The journals' folder is found again after a power cut: made now, or made by a journal of
        // this process that has not reached the disk yet.
        bool sense_flush = feta == 1;
        for (DIARI_OBERT *o : DiarisPropis())
            sense_flush = sense_flush || (o->arrel_feta && o->carpeta == d.carpeta);
        if (sense_flush && d.durable)
        {
            if (!KxSincronitzaFd(d.fd_carpeta.fd())) return DIARI_FALLAT;
            for (DIARI_OBERT *o : DiarisPropis())
                if (o->carpeta == d.carpeta) o->arrel_feta = false;
        }
        d.arrel_feta = sense_flush && !d.durable;
        KX_ESTAT_ENTRADA ea;
        switch (MiraArrel(d.fd_carpeta.fd(), ea))
        {
        case ARREL_CAP:
            continue;
        case ARREL_NO_CARPETA:
            RefusaCarpeta(d, nom, msg_general::Motiu_carpeta_diaris_no_carpeta);
            return DIARI_REFUSAT;
        case ARREL_ALIENA:
            RefusaCarpeta(d, nom, msg_general::Motiu_carpeta_diaris_aliena);
            return DIARI_REFUSAT;
        case ARREL_PROPIA:
            break;
        }
        if (!bloqueig.Pren(d.fd_carpeta.fd(), d.arrel, ea))
        {
            if (errno == ENOENT || errno == ESTALE) continue;
            if (errno == EWOULDBLOCK)
            {
                MostraMissatgeDiari(msg_general::Capa_s_en_canvi_altre_proces, true, {nom});
                return DIARI_REFUSAT;
            }
            if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL)
            {
                RefusaCarpeta(d, nom, msg_general::Motiu_diari_sense_bloquejos);
                return DIARI_REFUSAT;
            }
            return DIARI_FALLAT;
        }
        if (!d.fd_arrel.Valid()) d.fd_arrel = KX_DESCRIPTOR(KxObreCarpetaDinsFd(d.fd_carpeta.fd(), CARPETA_DIARIS));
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
} // namespace

RESULTAT_DIARI CreaDiariDisc(DIARI_OBERT &d, const std::string &linies, const std::vector<std::string> &noms,
                             const std::string &nom)
{
    ComprovaProcesDiaris();
    const KX_IDENTITAT_PROCES jo = KxIdentitatProces();
    d.pid = jo.pid;
    d.arrel = Uneix(d.carpeta, CARPETA_DIARIS);
    d.fd_carpeta = KX_DESCRIPTOR(KxObreCarpetaPosixFd(d.carpeta));
    if (!d.fd_carpeta.Valid()) return DIARI_FALLAT;
    BLOQUEIG_ARREL bloqueig;
    RESULTAT_DIARI r = PrenArrel(d, bloqueig, nom);
    if (r != DIARI_FET)
    {
        OblidaDiariDisc(d);
        return r;
    }
    r = ComprovaAltres(d, d.fd_arrel.fd(), noms);
    if (r != DIARI_FET)
    {
        OblidaDiariDisc(d);
        return r;
    }
    bool fet = false;
    for (int intent = 0; intent < 1000 && !fet; intent++)
    {
        char id[48];
        snprintf(id, sizeof id, "%x-%x", jo.pid, NouComptadorDiari());
        d.id = id;
        d.nom_diari = d.id + SUFIX_DIARI;
        d.fitxer = Uneix(d.arrel, d.nom_diari);
        d.copies = Uneix(d.arrel, d.id);
        // An id a dead process of the same number left is not taken.
        KX_ESTAT_ENTRADA e;
        if (KxEstatDinsFd(d.fd_arrel.fd(), (d.id + SUFIX_DIARI).c_str(), e) ||
            KxEstatDinsFd(d.fd_arrel.fd(), d.id.c_str(), e))
            continue;
        d.fd_diari = KX_DESCRIPTOR(KxObreFitxerDinsFd(d.fd_arrel.fd(), (d.id + SUFIX_DIARI).c_str(), KX_OBRE_NOU));
        if (!d.fd_diari.Valid())
        {
            if (errno == EEXIST) continue;
            break;
        }
        // Held for as long as this process lives: the journal is live, whatever happens to the
        // names around it.
        if (!KxBloquejaFd(d.fd_diari.fd(), 0))
        {
            const int e = errno;
            KxEsborraDinsFd(d.fd_arrel.fd(), (d.id + SUFIX_DIARI).c_str());
            d.fd_diari.Tanca();
            bloqueig.Deixa();
            if (e == ENOLCK || e == EOPNOTSUPP || e == EINVAL)
            {
                RefusaCarpeta(d, nom, msg_general::Motiu_diari_sense_bloquejos);
                OblidaDiariDisc(d);
                return DIARI_REFUSAT;
            }
            OblidaDiariDisc(d);
            return DIARI_FALLAT;
        }
        const std::string text = CapcaleraDiari(jo.pid, jo.inici) + linies;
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
            KxEsborraDinsFd(d.fd_arrel.fd(), (d.id + SUFIX_DIARI).c_str());
            d.fd_copies.Tanca();
            KxEsborraCarpetaDinsFd(d.fd_arrel.fd(), d.id.c_str());
        }
        break;
    }
    bloqueig.Deixa();
    if (!fet)
    {
        d.fd_diari.Tanca();
        KxEsborraCarpetaDinsFd(d.fd_carpeta.fd(), CARPETA_DIARIS);
        OblidaDiariDisc(d);
        return DIARI_FALLAT;
    }
    // The folders are opened again for each step, and must be these.
    KxEstatDinsFd(d.fd_carpeta.fd(), "", d.id_carpeta);
    KxEstatDinsFd(d.fd_arrel.fd(), "", d.id_arrel);
    d.amb_copies = d.fd_copies.Valid() && KxEstatDinsFd(d.fd_copies.fd(), "", d.id_copies);
    d.fd_copies.Tanca();
    d.fd_arrel.Tanca();
    d.fd_carpeta.Tanca();
    AnotaPropi(d);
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
    KX_ESTAT_ENTRADA ea;
    BLOQUEIG_ARREL bloqueig;
    if (MiraArrel(d.fd_carpeta.fd(), ea) != ARREL_PROPIA || !bloqueig.Pren(d.fd_carpeta.fd(), d.arrel, ea))
    {
        if (errno == EWOULDBLOCK)
        {
            MostraMissatgeDiari(msg_general::Capa_s_en_canvi_altre_proces, true, {nom});
            return DIARI_REFUSAT;
        }
        return DIARI_FALLAT;
    }
    const RESULTAT_DIARI r = ComprovaAltres(d, d.fd_arrel.fd(), noms);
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
    if (d.trencat || !d.fd_diari.Valid()) return false;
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
    const std::string capcalera = CapcaleraDiari(jo.pid, jo.inici);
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
    if (abandona)
    {
        // Hot now, though its folder's entries have not changed: it is looked at again.
        OblidaVistes();
    }
    else if (carpetes.Valides() && !d.id.empty())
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
                // What is left goes at a later use of the folder.
            }
        }
    }
    d.fd_diari.Tanca();
    d.fd_copies.Tanca();
    d.fd_arrel.Tanca();
    if (!abandona && ok && d.fd_carpeta.Valid()) KxEsborraCarpetaDinsFd(d.fd_carpeta.fd(), CARPETA_DIARIS);
    return ok;
}
