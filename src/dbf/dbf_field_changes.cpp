#include "dbf/dbf_field_changes.h"

#include "dbf/dbf_call_table.h"
#include "dbf/dbf_dates.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_messages.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_structure.h"
#include "dbf/dbf_rel_field_operations.h"
#include "general/file_protection.h"
#include "general/file_dates.h"
#include "general/file_state.h"
#include "general/memory_file.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/files.h"
#include "win32/ui.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The checks of the new width and decimals by type; false when refused (reported).
bool ComprovaMida(BASE_DADES_XP *bd, const CAMP_BD_XP &c, uint32_t amplada, uint8_t decimals)
{
    switch (c.TipusCamp)
    {
    case 'C':
        if (amplada == 0 || amplada == UINT32_MAX)
        {
            MostraErrorMissatge(msg_general::Mida_camp_no_permesa,
                                DonaTextMissatge(msg_general::Tipus_Character), "4294967294");
            return false;
        }
        if (amplada >= 255 && bd->versio != VERSIO_DBF_ESTESA)
        {
            MostraInformacioMissatge(msg_general::Camp_C_ample_DBF_estesa, 254UL);
        }
        return true;
    case 'L':
        if (amplada != 1)
        {
            MostraErrorMissatge(msg_general::Mida_camp_no_permesa, DonaTextMissatge(msg_general::Tipus_Logic),
                                "1");
            return false;
        }
        return true;
    case 'N':
        if (amplada < 1 || amplada > 21)
        {
            MostraErrorMissatge(msg_general::Mida_camp_no_permesa,
                                DonaTextMissatge(msg_general::Tipus_Number), "21");
            return false;
        }
        if (decimals != 0 && (amplada < 2 || decimals > amplada - 2))
        {
            MostraErrorMissatge(msg_general::Decimals_fora_interval);
            return false;
        }
        return true;
    default:
    {
        char tipus[2] = {c.TipusCamp, 0};
        MostraErrorMissatge(msg_general::Mida_tipus_camp_no_modificable, tipus);
        return false;
    }
    }
}

// The new value of field `c` from its old value `vell` (old width bytes) into `nou` (w bytes).
// False when the value cannot be kept (reported).
bool NouValor(const CAMP_BD_XP &c, const char *vell, uint32_t amplada, uint8_t decimals, uint8_t mode,
              char *nou)
{
    uint32_t antiga = c.BytesPerCamp;
    memset(nou, ' ', amplada);
    if (c.TipusCamp == 'C' || c.TipusCamp == 'L')
    {
        if (mode == MIDA_CAMP_DATA_A_TEXT)
        {
            char data[16] = {};
            memcpy(data, vell, antiga < 8 ? antiga : 8);
            FormataDataDBF_a_Normal(data);
            size_t n = strlen(data);
            memcpy(nou, data, n < amplada ? n : amplada);
            return true;
        }
        memcpy(nou, vell, antiga < amplada ? antiga : amplada);
        return true;
    }
    std::string text(vell, antiga);
    if (mode == MIDA_CAMP_REFORMATA)
    {
        if (text.find_first_not_of(' ') == std::string::npos) return true;
        double v = 0;
        if (sscanf(text.c_str(), "%lf", &v) != 1) return true;
        char buffer[400];
        FormataDoubleAmpladaDecimals(buffer, static_cast<int>(amplada), static_cast<int>(decimals), v);
        size_t n = strlen(buffer);
        if (n > amplada)
        {
            MostraErrorMissatge(msg_general::Numero_no_cap_amplada, text.substr(text.find_first_not_of(' ')),
                                c.NomCamp, amplada);
            return false;
        }
        memcpy(nou + amplada - n, buffer, n);
        return true;
    }
    if (amplada >= antiga)
    {
        memcpy(nou + (amplada - antiga), vell, antiga);
        return true;
    }
    // The number without the blanks around it: a value written flush left must not lose its
    // digits to the blanks after them.
    const std::string blancs(" \0", 2);
    size_t inici = text.find_first_not_of(blancs);
    std::string digits =
        inici == std::string::npos ? "" : text.substr(inici, text.find_last_not_of(blancs) - inici + 1);
    // Blanks inside a number (after a leading point, before its digits) are no part of it: they
    // go before any digit would.
    if (digits.size() > amplada)
        digits.erase(std::remove_if(digits.begin(), digits.end(), [](char ch) { return ch == ' ' || ch == '\0'; }),
                     digits.end());
    if (digits.size() <= amplada)
    {
        memcpy(nou + (amplada - digits.size()), digits.data(), digits.size());
        return true;
    }
    // Only decimals may be dropped: the cut must fall at or after the decimal point.
    size_t punt = digits.find('.');
    if (punt == std::string::npos || punt > amplada)
    {
        MostraErrorMissatge(msg_general::Numero_no_cap_amplada, digits, c.NomCamp, amplada);
        return false;
    }
    memcpy(nou, digits.data(), amplada);
    return true;
}

} // namespace

namespace
{
// A change of CanviaMidesCampsDBF checked, with the mode its values take.
struct CANVI_ACCEPTAT
{
    CANVI_MIDA_CAMP canvi;
    uint8_t mode;
};

// The checks of change `k` on the record length the changes before it leave (`mida_registre`,
// which it then updates) and its mode; false when refused (reported). `*fer` false for a change
// that the check finds already made.
bool AcceptaCanviMida(BASE_DADES_XP *bd, const CANVI_MIDA_CAMP &k, uint8_t comprova, uint8_t mode,
                      uint64_t *mida_registre, bool *fer, uint8_t *mode_camp)
{
    const uint32_t f = k.camp;
    *fer = false;
    // A field that does not exist is refused with or without the check.
    if (f >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Camps_no_modificables_despres_n, f);
        return false;
    }
    if (comprova)
    {
        if (bd->Camp[f].BytesPerCamp == k.amplada && bd->Camp[f].decimals == k.decimals) return true;
        if (!ComprovaMida(bd, bd->Camp[f], k.amplada, k.decimals)) return false;
    }
    else if (*mida_registre - bd->Camp[f].BytesPerCamp + k.amplada > UINT32_MAX - 1)
    {
        // The record length must stay representable.
        MostraErrorMissatge(msg_general::Mida_camp_no_permesa, DonaTextMissatge(msg_general::Tipus_Character),
                            "4294967294");
        return false;
    }
    const CAMP_BD_XP &c = bd->Camp[f];
    if (c.TipusCamp != 'C' && c.TipusCamp != 'L' && c.TipusCamp != 'N')
    {
        char cas[32];
        snprintf(cas, sizeof cas, "Field '%c'", c.TipusCamp);
        MostraErrorMissatge(msg_general::Cas_no_previst_s, cas);
        return false;
    }
    if (c.TipusCamp == 'N')
    {
        if (k.decimals == c.decimals || mode == MIDA_CAMP_MANTE_DIGITS)
            mode = MIDA_CAMP_MANTE_DIGITS_2;
        else if (mode == MIDA_CAMP_PREGUNTA)
            mode = CaixaMissatge(PropietariMissatgesDBF(),
                                 DonaTextMissatge(msg_general::Reformatar_numeros_decimals).c_str(),
                                 TITOL_PROGRAMA, MB_YESNO | MB_ICONQUESTION, IDYES) == IDYES
                       ? MIDA_CAMP_REFORMATA
                       : MIDA_CAMP_MANTE_DIGITS_2;
    }
    *mida_registre = *mida_registre - c.BytesPerCamp + k.amplada;
    *fer = true;
    *mode_camp = mode;
    return true;
}
} // namespace

int CanviaMidesCampsDBF(BASE_DADES_XP *bd, const CANVI_MIDA_CAMP *canvis, size_t n, uint8_t comprova,
                        uint8_t mode)
{
    if (!bd) return 1;
    std::vector<CANVI_ACCEPTAT> fets;
    uint64_t mida_registre = bd->BytesPerRegistre;
    for (size_t i = 0; i < n; i++)
    {
        bool fer;
        uint8_t mode_camp;
        if (!AcceptaCanviMida(bd, canvis[i], comprova, mode, &mida_registre, &fer, &mode_camp)) return 1;
        if (fer) fets.push_back({canvis[i], mode_camp});
    }
    if (fets.empty()) return 0;
    // The bytes between the changed fields pass as they are, moved by the growth of those before.
    std::sort(fets.begin(), fets.end(),
              [&](const CANVI_ACCEPTAT &a, const CANVI_ACCEPTAT &b)
              { return bd->Camp[a.canvi.camp].BytesAcumulats < bd->Camp[b.canvi.camp].BytesAcumulats; });
    TRANSFORMA_REGISTRE_DBF t = [&](const char *vell, char *nou)
    {
        uint32_t o = 0;
        int64_t desplacament = 0;
        for (const CANVI_ACCEPTAT &k : fets)
        {
            const CAMP_BD_XP &c = bd->Camp[k.canvi.camp];
            memcpy(nou + (o + desplacament), vell + o, c.BytesAcumulats - o);
            if (!NouValor(c, vell + c.BytesAcumulats, k.canvi.amplada, k.canvi.decimals, k.mode,
                          nou + (c.BytesAcumulats + desplacament)))
                return false;
            desplacament += int64_t(k.canvi.amplada) - c.BytesPerCamp;
            o = c.BytesAcumulats + c.BytesPerCamp;
        }
        memcpy(nou + (o + desplacament), vell + o, bd->BytesPerRegistre - o);
        return true;
    };
    struct NOVA
    {
        BASE_DADES_XP *bd;
        ~NOVA() { AlliberaBDXP(bd); }
    } nova{CopiaDisposicioBDXP(bd, 1, 0)};
    if (!nova.bd) return 1;
    for (const CANVI_ACCEPTAT &k : fets)
    {
        nova.bd->Camp[k.canvi.camp].BytesPerCamp = k.canvi.amplada;
        nova.bd->Camp[k.canvi.camp].decimals = k.canvi.decimals;
    }
    if (!ReescriuTaulaDBF(bd, nova.bd, t, false)) return 1;
    for (const CANVI_ACCEPTAT &k : fets)
    {
        bd->Camp[k.canvi.camp].BytesPerCamp = k.canvi.amplada;
        bd->Camp[k.canvi.camp].decimals = k.canvi.decimals;
    }
    for (uint32_t i = 0; i < bd->ncamps; i++)
        bd->Camp[i].BytesAcumulats = nova.bd->Camp[i].BytesAcumulats;
    return 0;
}

int CanviaMidaCampDBF(BASE_DADES_XP *bd, uint32_t f, uint32_t amplada, uint8_t decimals, uint8_t comprova,
                      uint8_t mode)
{
    const CANVI_MIDA_CAMP canvi = {f, amplada, decimals};
    return CanviaMidesCampsDBF(bd, &canvi, 1, comprova, mode);
}

int CanviaMidaCampDBFObrintFitxer(const char *nom, uint32_t f, uint32_t amplada, uint8_t decimals,
                                  uint8_t comprova, uint8_t pregunta, uint8_t mode)
{
    // No other process changes the table or its ".rel" from the read below to the end of the change.
    BLOQUEIG_ESCRIPTURA bloqueig;
    if (!bloqueig.Pren(nom)) return 0;
    BASE_DADES_XP *bd = ObreDBF(nom, OBRE_DBF_SENSE_REL);
    if (!bd) return 0;
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    if (comprova)
    {
        if (bd->ncamps == 0)
        {
            AlliberaBDXP(bd);
            return 1;
        }
        if (f >= bd->ncamps)
        {
            MostraErrorMissatge(msg_general::Camps_no_modificables_despres_n, f);
            AlliberaBDXP(bd);
            return 0;
        }
    }
    if (pregunta && f < bd->ncamps)
    {
        const CAMP_BD_XP &c = bd->Camp[f];
        int64_t creix = static_cast<int64_t>(amplada) - c.BytesPerCamp;
        int64_t creix_dec = static_cast<int64_t>(decimals) - c.decimals;
        if (creix < 0 || (creix_dec != 0 && !(creix_dec > 0 && creix_dec <= creix)))
        {
            if (CaixaMissatge(PropietariMissatgesDBF(),
                              DonaTextMissatge(msg_general::Mida_camp_canviara).c_str(), TITOL_PROGRAMA,
                              MB_OKCANCEL | MB_ICONQUESTION, IDOK) != IDOK)
            {
                AlliberaBDXP(bd);
                return 0;
            }
        }
    }
    int r = CanviaMidaCampDBF(bd, f, amplada, decimals, comprova, mode);
    TancaIAlliberaBDXP(bd, nullptr, 0);
    return r == 0 ? 1 : 0;
}

int CanviaMidesCampsDBFObrintFitxer(const char *nom, const CANVI_MIDA_CAMP *canvis, size_t n, uint8_t mode)
{
    // No other process changes the table or its ".rel" from the read below to the end of the change.
    BLOQUEIG_ESCRIPTURA bloqueig;
    if (!bloqueig.Pren(nom)) return 0;
    BASE_DADES_XP *bd = ObreDBF(nom, OBRE_DBF_SENSE_REL);
    if (!bd) return 0;
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    int r = CanviaMidesCampsDBF(bd, canvis, n, 0, mode);
    TancaIAlliberaBDXP(bd, nullptr, 0);
    return r == 0 ? 1 : 0;
}

int EsborraCampsBDXP(BASE_DADES_XP *bd, uint32_t primer, uint32_t darrer, uint8_t comprova,
                     uint8_t esborra_descripcions)
{
    (void)comprova;
    if (!bd) return 1;
    // A bad range is refused with or without the check: it would address fields that do not exist.
    if (primer > darrer || bd->ncamps == 0 || darrer >= bd->ncamps || !bd->Camp)
    {
        MostraErrorMissatge(msg_general::Parametres_camps_erronis);
        return 1;
    }
    // The descriptions go first, with the ".rel" kept in the journal of the change with the
    // table: when either cannot follow, both are put back as they were. Each removal renumbers
    // the fields after it, so every removed field is at `primer` when its turn comes: that is the
    // number its REL 1 symbolisation keys hold by then (which cannot number one beyond 65535).
    CANVI_TAULA canvi;
    if (esborra_descripcions && primer <= UINT16_MAX)
    {
        std::vector<std::string> noms;
        for (uint32_t i = primer; i <= darrer; i++)
            noms.emplace_back(bd->Camp[i].NomCamp);
        if (!ProtegeixRELTaula(bd->NomFitxer, canvi)) return 1;
        for (const std::string &n : noms)
            if (!DonaOperacionsRELCampsBDXP().EsborraCampDeREL(bd->NomFitxer, n.c_str(),
                                                               static_cast<uint16_t>(primer)))
                return 1;
        if (!DesaRELTaula(bd->NomFitxer)) return 1;
    }
    BASE_DADES_XP *nova = CopiaDisposicioBDXP(bd, primer, darrer);
    if (!nova) return 1;
    uint32_t cap = bd->Camp[primer].BytesAcumulats;
    uint32_t inici_cua = bd->Camp[darrer].BytesAcumulats + bd->Camp[darrer].BytesPerCamp;
    uint32_t cua = bd->BytesPerRegistre - inici_cua;
    TRANSFORMA_REGISTRE_DBF t = [&](const char *vell, char *nou)
    {
        memcpy(nou, vell, cap);
        memcpy(nou + cap, vell + inici_cua, cua);
        return true;
    };
    const CAPCALERA_BDXP capcalera = DonaCapcaleraBDXP(bd);
    bool ok = ReescriuTaulaDBF(bd, nova, t, false);
    if (ok && !canvi.Confirma())
    {
        // The table came back as it was: so does its descriptor.
        PosaCapcaleraBDXP(bd, capcalera);
        ok = false;
    }
    if (ok)
    {
        uint32_t treu = darrer - primer + 1;
        if (treu == bd->ncamps)
            AlliberaCampsBDXP(bd);
        else
        {
            for (uint32_t i = primer; i <= darrer; i++)
                BuidaCampBDXP(&bd->Camp[i]);
            memmove(&bd->Camp[primer], &bd->Camp[darrer + 1], (bd->ncamps - darrer - 1) * sizeof(CAMP_BD_XP));
            bd->ncamps -= treu;
            for (uint32_t i = 0; i < bd->ncamps; i++)
                bd->Camp[i].BytesAcumulats = nova->Camp[i].BytesAcumulats;
        }
        bd->ncamps = nova->ncamps;
        if (bd->ncamps == 0) bd->BytesPerRegistre = 0;
    }
    AlliberaBDXP(nova);
    return ok ? 0 : 1;
}

int EsborraCampsDBF(const char *nom, uint32_t primer, uint32_t darrer, uint8_t comprova,
                    uint8_t esborra_descripcions)
{
    // No other process changes the table or its ".rel" from the read below to the end of the change.
    BLOQUEIG_ESCRIPTURA bloqueig;
    if (!bloqueig.Pren(nom)) return 0;
    BASE_DADES_XP *bd = ObreDBF(nom, OBRE_DBF_SENSE_REL);
    if (!bd) return 0;
    PreparaModesCridaBDXP(bd, "r+b");
    int r = EsborraCampsBDXP(bd, primer, darrer, comprova, esborra_descripcions);
    TancaIAlliberaBDXP(bd, nullptr, 0);
    return r == 0 ? 1 : 0;
}

namespace
{
// Field f of `bd` takes the name. Classic names are left for the header writer to make: the old
// one would stay beside the new name, and another field's one may now be taken by it.
void PosaNomCamp(BASE_DADES_XP *bd, uint32_t f, const char *nom)
{
    CAMP_BD_XP *camp = &bd->Camp[f];
    CopiaCadenaLimitada(camp->NomCamp, nom, sizeof camp->NomCamp);
    camp->NomCampClassic[0] = '\0';
    if (ClasseNomCampDBF(camp->NomCamp) == NOM_CAMP_DBF_ESTES)
        FixaLongitudNomLlargCamp(camp);
    else
        camp->reserved_2[RESERVAT2_LONGITUD_NOM_LLARG] = 0;
    for (uint32_t i = 0; i < bd->ncamps; i++)
        if (i != f && ClasseNomCampDBF(bd->Camp[i].NomCamp) == NOM_CAMP_DBF_ESTES &&
            ComparaInsensible(bd->Camp[i].NomCampClassic, nom) == 0)
            bd->Camp[i].NomCampClassic[0] = '\0';
}

// False when the user declines a name that classic readers would not take.
bool AcceptaNomNoClassic(const char *nom)
{
    std::string text;
    int classe = ClasseNomCampDBF(nom);
    if (classe == NOM_CAMP_DBF_ESTES)
        text = FormataMissatge(msg_general::Nom_camp_no_classic, nom) +
               DonaTextMissatge(msg_general::Nom_camp_entorn_KeraXon) +
               DonaTextMissatge(msg_general::Usar_nom_igualment);
    else if (classe == NOM_CAMP_DBF_CLASSIC_MINUSCULES)
        text = FormataMissatge(msg_general::Nom_camp_minuscules, nom);
    else
        return true;
    return CaixaMissatge(PropietariMissatgesDBF(), text.c_str(), TITOL_PROGRAMA, MB_YESNO | MB_ICONQUESTION,
                         IDYES) == IDYES;
}
} // namespace

int CanviaNomCamp(const char *nom, uint32_t f, const char *nom_nou, uint8_t comprova, uint8_t actualitza_rel)
{
    // Without a name, or with one that does not fit, nothing can be done safely.
    if (!nom_nou)
    {
        MostraErrorFormat("%s (%s).", DonaTextMissatge(msg_general::Punter_invalid).c_str(), "CanviaNomCamp");
        return 0;
    }
    if (strlen(nom_nou) > MIDA_NOM_CAMP_DBF - 1)
    {
        MostraErrorMissatge(msg_general::Nom_camp_invalid);
        return 0;
    }
    // No other process changes the table or its ".rel" from the read below to the end of the change.
    BLOQUEIG_ESCRIPTURA bloqueig;
    if (!bloqueig.Pren(nom)) return 0;
    BASE_DADES_XP *bd = ObreDBFAmbREL(nom);
    if (!bd) return 0;
    if (bd->ncamps == 0 || f >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Taula_s_sense_camps_valids, nom);
        AlliberaBDXP(bd);
        return 0;
    }
    if (comprova)
    {
        if (ComparaInsensible(bd->Camp[f].NomCamp, nom_nou) != 0)
            for (uint32_t i = 0; i < bd->ncamps; i++)
                if (i != f && ComparaInsensible(bd->Camp[i].NomCamp, nom_nou) == 0)
                {
                    MostraErrorMissatge(msg_general::Noms_camp_repetits);
                    AlliberaBDXP(bd);
                    return 0;
                }
        if (bd->versio != VERSIO_DBF_ESTESA && !AcceptaNomNoClassic(nom_nou))
        {
            AlliberaBDXP(bd);
            return 0;
        }
    }
    // The ".rel" first, kept in the journal of the change with the table: when either cannot
    // follow, both are put back as they were.
    CANVI_TAULA canvi;
    if (actualitza_rel &&
        (!ProtegeixRELTaula(nom, canvi) || !DonaOperacionsRELCampsBDXP().CanviaNomCampAREL(nom, f, nom_nou) ||
         !DesaRELTaula(nom)))
    {
        AlliberaBDXP(bd);
        return 0;
    }
    BASE_DADES_XP *nova = CopiaDisposicioBDXP(bd, 1, 0);
    if (!nova)
    {
        AlliberaBDXP(bd);
        return 0;
    }
    PosaNomCamp(nova, f, nom_nou);
    uint32_t longitud = bd->BytesPerRegistre;
    TRANSFORMA_REGISTRE_DBF t = [&](const char *vell, char *nou)
    {
        memcpy(nou, vell, longitud);
        return true;
    };
    // The header may change length (long names), so the records are copied behind it.
    PreparaModesCridaBDXP(bd, "r+b");
    bool ok = ReescriuTaulaDBF(bd, nova, t, false);
    AlliberaBDXP(nova);
    TancaIAlliberaBDXP(bd, nullptr, 0);
    return ok && canvi.Confirma() ? 1 : 0;
}

int CanviaTipusCampDBFObrintFitxer(const char *nom, uint32_t f, char tipus, uint8_t decimals,
                                   uint8_t comprova, uint8_t pregunta)
{
    // No other process changes the table or its ".rel" from the read below to the end of the change.
    BLOQUEIG_ESCRIPTURA bloqueig;
    if (!bloqueig.Pren(nom)) return 0;
    BASE_DADES_XP *bd = ObreDBF(nom, OBRE_DBF_SENSE_REL);
    if (!bd) return 0;
    if (bd->ncamps == 0)
    {
        MostraErrorMissatge(msg_general::Taula_s_sense_camps_valids, nom);
        AlliberaBDXP(bd);
        return 0;
    }
    int r = CanviaTipusCampDBF(bd, f, tipus, decimals, comprova, pregunta);
    TancaIAlliberaBDXP(bd, nullptr, 0);
    return r == 0 ? 1 : 0;
}

int CanviaAtributsCamp(const char *nom, uint32_t f, const CAMP_BD_XP *nou, uint8_t comprova, uint8_t pregunta,
                       uint8_t actualitza_rel, uint8_t mode)
{
    if (!nou)
    {
        MostraErrorFormat("%s (%s).", DonaTextMissatge(msg_general::Punter_invalid).c_str(),
                          "CanviaAtributsCamp");
        return 0;
    }
    // No other process changes the table or its ".rel" from the read below to the end of the change.
    BLOQUEIG_ESCRIPTURA bloqueig;
    if (!bloqueig.Pren(nom)) return 0;
    BASE_DADES_XP *bd = ObreDBFAmbREL(nom);
    if (!bd) return 0;
    if (bd->ncamps == 0)
    {
        MostraErrorMissatge(msg_general::Taula_s_sense_camps_valids, nom);
        AlliberaBDXP(bd);
        return 0;
    }
    if (f >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Camps_no_modificables_despres_n, bd->ncamps - 1);
        AlliberaBDXP(bd);
        return 0;
    }
    const CAMP_BD_XP vell = bd->Camp[f];
    uint32_t amplada = nou->BytesPerCamp;
    uint8_t decimals = nou->decimals;
    const char de = vell.TipusCamp, a = nou->TipusCamp;
    bool canvi_nom = strcmp(vell.NomCamp, nou->NomCamp) != 0;
    bool canvi_descripcio = strcmp(vell.descripcio[0], nou->descripcio[0]) != 0;
    bool canvi_tipus = de != a;
    if (canvi_tipus)
    {
        bool permes = (de == 'C' && (a == 'N' || a == 'L')) || (de == 'D' && (a == 'C' || a == 'N')) ||
                      (de == 'N' && (a == 'C' || a == 'L')) ||
                      (de == 'N' && a == 'D' && vell.BytesPerCamp == 8 && amplada == 8 &&
                       vell.decimals == 0 && decimals == 0);
        if (!permes)
        {
            MostraErrorMissatge(msg_general::Transform_Tipus_Camps_Incorrec);
            AlliberaBDXP(bd);
            return 0;
        }
        if (de == 'D' && a == 'C') amplada = 10;
        if (de == 'D' && a == 'N')
        {
            amplada = 8;
            decimals = 0;
        }
    }
    bool canvi_amplada = amplada != vell.BytesPerCamp;
    bool canvi_decimals = decimals != vell.decimals;
    // The table is reached by name from here on: this descriptor must not hold it.
    AlliberaBDXP(bd);
    if (!canvi_nom && !canvi_descripcio && !canvi_tipus && !canvi_amplada && !canvi_decimals)
    {
        MostraInformacioMissatge(msg_general::Res_a_fer);
        return 1;
    }
    // Every step joins one change: the table and its ".rel" end with all of them or none.
    CANVI_TAULA canvi;
    const bool descriu = canvi_descripcio && actualitza_rel;
    if (descriu && !ProtegeixRELTaula(nom, canvi)) return 0;
    if (canvi_nom && CanviaNomCamp(nom, f, nou->NomCamp, comprova, actualitza_rel) != 1) return 0;
    if (descriu && (!DonaOperacionsRELCampsBDXP().CanviaDescriptorCampAREL(nom, f, nou->descripcio[0]) ||
                    !DesaRELTaula(nom)))
        return 0;
    if (canvi_tipus)
    {
        auto tipus = [&]()
        { return CanviaTipusCampDBFObrintFitxer(nom, f, a, decimals, comprova, pregunta) == 1; };
        auto mida = [&](uint8_t m)
        { return CanviaMidaCampDBFObrintFitxer(nom, f, amplada, decimals, comprova, pregunta, m) == 1; };
        if ((de == 'N' && (a == 'C' || a == 'L')) || (de == 'C' && a == 'L') || (de == 'D' && a == 'C'))
        {
            if (!tipus()) return 0;
            if (canvi_amplada && !mida(de == 'D' ? MIDA_CAMP_DATA_A_TEXT : mode)) return 0;
            canvi_amplada = canvi_decimals = false;
        }
        else
        {
            if (canvi_amplada && !mida(mode)) return 0;
            if (!tipus()) return 0;
            canvi_amplada = false;
            // The new type took the decimals.
            canvi_decimals = false;
        }
    }
    if ((canvi_decimals || canvi_amplada) &&
        CanviaMidaCampDBFObrintFitxer(nom, f, amplada, decimals, comprova, pregunta, mode) != 1)
        return 0;
    return canvi.Confirma() ? 1 : 0;
}
