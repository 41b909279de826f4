#include "dbf/dbf_open.h"

#include "dbf/dbf_call_table.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_messages.h"
#include "dbf/dbf_rel1.h"
#include "dbf/dbf_rel_description.h"
#include "dbf/dbf_settings.h"
#include "general/file_locks.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/ui.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// The state check before an opening: 0 go on, 1 the caller must re-read the descriptor.
int ComprovaEstat(const char *cami, ESTAT_FITXER *desat, const ESTAT_FITXER *actual, uint8_t interactiu)
{
    int r = ComparaEstatsFitxer(actual, desat);
    if (r == ESTAT_FITXER_IGUAL) return 0;
    if (interactiu)
    {
        if (r == ESTAT_FITXER_MIDA)
        {
            MostraErrorMissatge(msg_general::Fitxer_s_canviat_Sera_rellegit, cami);
            return 1;
        }
        std::string pregunta = FormataMissatge(msg_general::Fitxer_s_canviat_Vols_recarregar_lo, cami);
        if (CaixaMissatge(PropietariMissatgesDBF(), pregunta.c_str(), TITOL_PROGRAMA,
                          MB_YESNO | MB_ICONEXCLAMATION, IDYES) == IDYES)
            return 1;
        *desat = *actual;
        return 0;
    }
    if (g_ModeInteraccio == 2)
    {
        *desat = *actual;
        return 0;
    }
    return 1;
}

int ObreFitxerAssociat(BASE_DADES_XP *bd, uint32_t link, uint8_t interactiu)
{
    if (link >= bd->ncamps || !bd->Camp || bd->Camp[link].visible != CAMP_DBF_LINK_REL1) return 0;
    uint32_t propietari = bd->Camp[link].TaulaAssociadaREL1.CampQueTeFitxerObert;
    if (propietari >= bd->ncamps) propietari = link;
    TAULA_ASSOCIADA_REL1 &t = bd->Camp[propietari].TaulaAssociadaREL1;
    if (!t.NomFitxer) return 1;
    ESTAT_FITXER actual;
    if (!DonaEstatFitxer(t.NomFitxer, &actual, 1)) return 1;
    if (ComprovaEstat(t.NomFitxer, &t.EstatFitxer, &actual, interactiu) != 0) return 1;
    if (!t.pf)
    {
        t.pf = ObreFitxer(t.NomFitxer, "rb");
        if (!t.pf)
        {
            if (interactiu) MostraErrorMissatge(msg_general::No_puc_obrir_s, t.NomFitxer);
            return 1;
        }
    }
    bd->Camp[link].TaulaAssociadaREL1.pf = t.pf;
    return 0;
}

int TancaFitxerAssociat(BASE_DADES_XP *bd, uint32_t link)
{
    if (link < bd->ncamps && bd->Camp && bd->Camp[link].visible == CAMP_DBF_LINK_REL1)
    {
        uint32_t propietari = bd->Camp[link].TaulaAssociadaREL1.CampQueTeFitxerObert;
        if (propietari >= bd->ncamps) propietari = link;
        TAULA_ASSOCIADA_REL1 &t = bd->Camp[propietari].TaulaAssociadaREL1;
        if (t.pf && fclose(t.pf) != 0)
        {
            MostraErrorFormat("%s BDAs in field %" PRIu32,
                              DonaTextMissatge(msg_general::Error_tancant_fitxer).c_str(), link);
        }
        t.pf = nullptr;
        bd->Camp[link].TaulaAssociadaREL1.pf = nullptr;
    }
    bd->ModeAcces = 0;
    return DonaEstatFitxer(bd->NomFitxer, &bd->EstatFitxer, 1) ? 1 : 0;
}

// Closes the table's own file; true when the close went well.
bool TancaFitxerPropi(BASE_DADES_XP *bd)
{
    bool ok = TancaFitxersPropisBDXP(bd);
    if (!ok) MostraErrorFormat("%s BDPr", DonaTextMissatge(msg_general::Error_tancant_fitxer).c_str());
    return ok;
}

bool TeLinksREL1(const BASE_DADES_XP *bd)
{
    for (uint32_t i = 0; bd->Camp && i < bd->ncamps; i++)
        if (bd->Camp[i].visible == CAMP_DBF_LINK_REL1) return true;
    return false;
}

// The descriptor read from the header of the file named by `cami`, taken as it stands.
BASE_DADES_XP *DescriuFitxerDBF(const char *cami, const char *nom, uint8_t llegeix_rel)
{
    // The descriptor is freed with what it holds on every way out, memory running out in a call
    // below it included, until it is handed over.
    std::unique_ptr<BASE_DADES_XP, void (*)(BASE_DADES_XP *)> guarda(
        static_cast<BASE_DADES_XP *>(calloc(1, sizeof(BASE_DADES_XP))), AlliberaBDXP);
    BASE_DADES_XP *bd = guarda.get();
    if (!bd)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    if (!cami || !DonaCamiAbsolut(bd->NomFitxer, cami))
    {
        MostraErrorMissatge(msg_general::No_interpreto_s_nom_valid, nom);
        return nullptr;
    }
    CopiaCadenaLimitada(bd->ModeLectura, "rb", sizeof bd->ModeLectura);
    // The header and the ".rel" are read as one writer of another process left them both, or not
    // at all while it is at work past the wait.
    BLOQUEIG_LECTURA lectura;
    if (!lectura.Pren(bd->NomFitxer)) return nullptr;
    std::unique_ptr<FILE, int (*)(FILE *)> f(ObreFitxer(bd->NomFitxer, bd->ModeLectura), fclose);
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, bd->NomFitxer);
        return nullptr;
    }
    int r = LlegeixCapcaleraDBF(bd, f.get());
    f.reset();
    if (r != 0) return nullptr;
    bd->CampQueTeFitxerObert = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    bd->pf = nullptr;
    bd->IdEntitat = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    if (llegeix_rel == OBRE_DBF_AMB_REL)
    {
        // A description that could not be read (its failure told) is no table without one: its
        // identifier and its fields' roles would be lost.
        const uint64_t fallades = DonaFalladesINI();
        LlegeixDescripcioTaulaREL(bd);
        if (DonaFalladesINI() != fallades) return nullptr;
    }
    else
        bd->IdGrafic = bd->ncamps;
    bd->CampRelacional = bd->ncamps;
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        uint32_t a = CalculaAmpladaVisualCamp(&bd->Camp[i]);
        bd->Camp[i].AmpladaDesitjada = bd->Camp[i].AmpladaOriginalDesitjada =
            static_cast<uint8_t>(a > 255 ? 255 : a);
    }
    DonaEstatFitxer(bd->NomFitxer, &bd->EstatFitxer, 1);
    bd->ModeAcces = 0;
    return guarda.release();
}
} // namespace

BASE_DADES_XP *ObreDBF(const char *nom, uint8_t llegeix_rel)
{
    char cami[MIDA_CAMI];
    CopiaCamiSenseExtensio(cami, sizeof cami, nom ? nom : "");
    return DescriuFitxerDBF(strlen(cami) + 4 < sizeof cami ? strcat(cami, ".dbf") : nullptr, nom,
                            llegeix_rel);
}

BASE_DADES_XP *ObreDBFDeFitxer(const char *cami)
{
    return DescriuFitxerDBF(cami, cami, OBRE_DBF_SENSE_REL);
}

BASE_DADES_XP *ObreDBFAmbREL(const char *nom)
{
    return ObreDBF(nom, OBRE_DBF_AMB_REL);
}

int ObreFitxerBDXP(BASE_DADES_XP *bd, uint32_t link)
{
    return ObreFitxerBDXPInteractiu(bd, link, g_ModeInteraccio == 1);
}

int ObreFitxerBDXPInteractiu(BASE_DADES_XP *bd, uint32_t link, uint8_t interactiu)
{
    if (!bd) return 1;
    if (link != MAX_TIPUS_NUMERADOR_CAMP_DBF) return ObreFitxerAssociat(bd, link, interactiu);
    // A file that is open already stays as it is: our own writes are no change behind our back.
    if (EsFitxerBDXPObert(bd)) return 0;
    // A writer of another process at work is waited for, and none begins until the file is open:
    // it is opened as it was before the writer or as the writer left it, or not at all while the
    // writer is at work past the wait.
    BLOQUEIG_LECTURA lectura;
    if (bd->ModeLectura[0] == 'w')
        bd->EstatFitxer.existeix = 0;
    else
    {
        if (!lectura.Pren(bd->NomFitxer, interactiu)) return 1;
        ESTAT_FITXER actual;
        if (!DonaEstatFitxer(bd->NomFitxer, &actual, 1)) return 1;
        if (ComprovaEstat(bd->NomFitxer, &bd->EstatFitxer, &actual, interactiu) != 0) return 1;
    }
    if (bd->ModeAcces == 1)
    {
        bd->FitxerMemoria = ObreFitxerMemoria(bd->NomFitxer, bd->ModeLectura);
        if (!bd->FitxerMemoria) bd->ModeAcces = 0;
    }
    if (bd->ModeAcces == 1) return 0;
    bd->pf = ObreFitxer(bd->NomFitxer, bd->ModeLectura);
    if (!bd->pf)
    {
        if (interactiu) MostraErrorMissatge(msg_general::No_puc_obrir_s, bd->NomFitxer);
        return 1;
    }
    return 0;
}

int TancaFitxerBDXP(BASE_DADES_XP *bd, uint32_t link)
{
    if (!bd) return 0;
    // A table whose own close failed may have lost what it was writing: its state is taken all
    // the same, and the close is reported failed.
    const bool tancat = link != MAX_TIPUS_NUMERADOR_CAMP_DBF || TancaFitxerPropi(bd);
    const int estat = TancaFitxerAssociat(bd, link);
    return tancat ? estat : 0;
}

int TancaTaulaEscritaBDXP(BASE_DADES_XP *bd, const char *nom)
{
    if (!bd) return 0;
    const bool tancat = TancaFitxerPropi(bd);
    TancaFitxerAssociat(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    if (tancat) return 1;
    MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom ? nom : bd->NomFitxer);
    return 0;
}

void TancaTotsFitxersBDXP(BASE_DADES_XP *bd)
{
    if (!bd) return;
    TancaFitxerPropi(bd);
    TancaFitxersREL1BDXP(bd);
}

int RellegeixBDXPSiHaCanviat(BASE_DADES_XP **bd, uint32_t link)
{
    if (!bd || !*bd) return 1;
    // A writer of another process at work past the wait: the descriptor stays as it is.
    BLOQUEIG_LECTURA lectura;
    if (!lectura.Pren((*bd)->NomFitxer)) return 1;
    if (ObreFitxerBDXPInteractiu(*bd, link, 0) == 0) return 0;
    char *cami = strdup((*bd)->NomFitxer);
    if (!cami)
    {
        MostraSenseMemoria();
        return 1;
    }
    char mode[sizeof((*bd)->ModeLectura)];
    CopiaCadenaLimitada(mode, (*bd)->ModeLectura, sizeof mode);
    bool links = TeLinksREL1(*bd);
    if (links)
        AlliberaBDXPAmbAssociades(*bd);
    else
        AlliberaBDXP(*bd);
    *bd = ObreDBFAmbREL(cami);
    free(cami);
    if (!*bd) return 1;
    if (links && ObreTaulesAssociadesBDXP(*bd) != 0) return 1;
    CopiaCadenaLimitada((*bd)->ModeLectura, mode, sizeof((*bd)->ModeLectura));
    return ObreFitxerBDXP(*bd, link);
}

int NoEsTaulaJoinTemporal(const char *cami)
{
    if (!cami || !EsDirectoriTemporal(cami)) return 1;
    return strncmp(DonaNomFitxerDeCami(cami), "JOIN", 4) == 0 ? 0 : 1;
}

int CreaNouFitxerDBF(BASE_DADES_XP *bd, const char *nom, uint8_t interactiu)
{
    if (!bd) return 0;
    PreparaEstructuraDBF(bd);
    if (nom) CopiaCadenaLimitada(bd->NomFitxer, nom, sizeof bd->NomFitxer);
    return EscriuCapcaleraDBF(bd, CAPCALERA_DBF_CREA, interactiu);
}

void TancaIAlliberaBDXP(BASE_DADES_XP *bd, void *bloc, uint8_t avisa)
{
    if (bd && EsFitxerBDXPObert(bd)) TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    AlliberaBDXP(bd);
    if (avisa == 1) MostraErrorMissatge(msg_general::Taula_probablement_corrompuda);
    free(bloc);
}
