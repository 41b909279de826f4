#include "dbf/dbf_fill.h"

#include "dbf/dbf_call_table.h"
#include "dbf/dbf_dates.h"
#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_field_values.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "dbf/dbf_structure.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "tesaurus";

// The range checks shared by both fills; `darrer` -1 becomes the last record. False when refused
// (reported).
bool ComprovaRang(const BASE_DADES_XP *bd, uint32_t primer, uint32_t *darrer)
{
    if (*darrer == OMPLE_FINS_DARRER_REGISTRE) *darrer = bd->nregistres - 1;
    if (primer == OMPLE_FINS_DARRER_REGISTRE || *darrer >= bd->nregistres || *darrer < primer)
    {
        MostraErrorMissatge(msg_general::Index_registre_erroni);
        return false;
    }
    return true;
}

// Opens the table's own data file for update in the table memory mode, unless the caller holds it
// open already. False when it could not be opened (reported by the opener).
bool ObreActualitzacio(BASE_DADES_XP *bd, bool *obert_aqui)
{
    *obert_aqui = false;
    if (EsFitxerBDXPObert(bd)) return true;
    if (ObreFitxerBDXPPerCrida(bd, "r+b", g_ModeInteraccio == 1) != 0) return false;
    *obert_aqui = true;
    return true;
}

// The value that `dona_valor` gives for each record from primer to darrer written into the
// field with the sequential writer, the table kept in the journal of `canvi` first; with
// `mateix_valor` the first value serves every record. False when a write failed (reported by the
// writer).
template <typename DONA_VALOR>
bool EscriuRang(CANVI_TAULA &canvi, BASE_DADES_XP *bd, uint32_t camp, uint32_t primer, uint32_t darrer,
                bool mateix_valor, DONA_VALOR dona_valor)
{
    if (!ProtegeixTaulaCanvi(canvi, bd->NomFitxer)) return false;
    bool obert_aqui = false;
    if (!ObreActualitzacio(bd, &obert_aqui)) return false;
    bool ok = EscriuValorCampSequencial(bd, camp, primer, nullptr, 0, ESCRIU_SEQUENCIAL_INICIA) == 1;
    for (uint32_t r = primer; ok; r++)
    {
        if (mateix_valor && r != primer)
            ok = EscriuValorCampSequencial(bd, camp, r, nullptr, 0, ESCRIU_SEQUENCIAL_ESCRIU) == 1;
        else
            ok = EscriuValorCampSequencial(bd, camp, r, dona_valor(r), 0,
                                           ESCRIU_SEQUENCIAL_PREPARA_I_ESCRIU) == 1;
        if (r == darrer) break;
    }
    EscriuValorCampSequencial(bd, camp, 0, nullptr, 0, ESCRIU_SEQUENCIAL_ACABA);
    if (obert_aqui && !TancaActualitzacioBDXP(bd)) ok = false;
    return ok;
}

// The value made ready for the field, in `v` (room for the width + 3 bytes at least). False when
// refused (reported); `estat` as for the fill.
bool PreparaValor(BASE_DADES_XP *bd, uint32_t camp, std::vector<char> *v, uint8_t *estat)
{
    CAMP_BD_XP *c = &bd->Camp[camp];
    char missatge[MIDA_MISSATGE_VALOR_CAMP] = "";
    const size_t longitud = strlen(v->data());
    switch (c->TipusCamp)
    {
    case 'C':
        if (longitud > c->BytesPerCamp)
        {
            // Joins the fill's change: a fill that fails takes the widening back.
            if (CanviaMidaCampDBF(bd, camp, static_cast<uint32_t>(longitud), 0, 1, MIDA_CAMP_MANTE_DIGITS) !=
                0)
            {
                *estat = OMPLE_CAMP_EIXAMPLAMENT_FALLIT;
                return false;
            }
            *estat = OMPLE_CAMP_EIXAMPLAT;
            v->resize(static_cast<size_t>(c->BytesPerCamp) + 16, '\0');
        }
        if (!FormataValorPerCamp(v->data(), c, missatge, FORMATA_VALOR_DESA, 1))
        {
            if (missatge[0]) MostraError(missatge);
            return false;
        }
        // Stored texts are in the table's code page.
        ConverteixValorInternADBF(v->data(), strlen(v->data()), DonaPaginaCodisBDXP(bd));
        return true;
    case 'D':
    {
        if (longitud > 10)
        {
            MostraErrorFormat("date string too long: %s", v->data());
            return false;
        }
        // The stored form is checked through its readable form.
        (*v)[c->BytesPerCamp < 10 ? c->BytesPerCamp : 10] = '\0';
        FormataDataDBF_a_Normal(v->data());
        if (!FormataValorPerCamp(v->data(), c, missatge, FORMATA_VALOR_RETALLA, 1))
        {
            if (missatge[0]) MostraError(missatge);
            return false;
        }
        // A complete date is composed again; a date without day or month keeps its blanks.
        const char *d = v->data();
        if (strlen(d) >= 8 && EsCadenaDigits(std::string(d, 8).c_str()))
        {
            auto numero = [&](size_t i, size_t n)
            { return static_cast<uint16_t>(atoi(std::string(d + i, n).c_str())); };
            char compost[9];
            if (CompostaDataDBF(compost, numero(6, 2), numero(4, 2), numero(0, 4)) == 1)
                memcpy(v->data(), compost, sizeof compost);
        }
        return true;
    }
    case 'L':
    case 'N':
        if (c->TipusCamp == 'L') (*v)[c->BytesPerCamp] = '\0';
        if (!FormataValorPerCamp(v->data(), c, missatge, FORMATA_VALOR_RETALLA, 1))
        {
            if (missatge[0]) MostraError(missatge);
            return false;
        }
        return true;
    default:
        return false;
    }
}
} // namespace

uint32_t OmpleCampBDXPAmbValor(BASE_DADES_XP *bd, uint32_t camp, const char *valor, uint32_t primer,
                               uint32_t darrer, uint8_t *estat)
{
    uint8_t estat_local = OMPLE_CAMP_SENSE_CANVI;
    if (!estat) estat = &estat_local;
    *estat = OMPLE_CAMP_SENSE_CANVI;
    if (!bd || camp >= bd->ncamps || !bd->Camp)
    {
        MostraErrorMissatge(msg_general::Camp_indicat_erroni);
        return 1;
    }
    if (bd->nregistres == 0)
    {
        MostraInformacioMissatge(msg_general::Res_a_fer);
        return 1;
    }
    if (!ComprovaRang(bd, primer, &darrer)) return 1;
    const char tipus = bd->Camp[camp].TipusCamp;
    if (tipus != 'C' && tipus != 'D' && tipus != 'L' && tipus != 'N')
    {
        MostraErrorMissatge(msg_general::Tipus_camp_no_suportat, tipus);
        return 1;
    }

    // The widening and the values are one change: a failure puts the table back as it was, and
    // the descriptor with it.
    CANVI_TAULA canvi;
    const CAPCALERA_BDXP capcalera = DonaCapcaleraBDXP(bd);
    std::vector<CAMP_BD_XP> camps;
    const char *text = valor ? valor : "";
    std::vector<char> v;
    try
    {
        camps.assign(bd->Camp, bd->Camp + bd->ncamps);
        v.assign(text, text + strlen(text) + 1);
        v.resize(std::max<size_t>(v.size(), static_cast<size_t>(bd->Camp[camp].BytesPerCamp) + 16), '\0');
    }
    catch (...)
    {
        MostraSenseMemoria();
        return 1;
    }
    bool ok = true;
    if (EsCadenaEnBlanc(v.data()))
    {
        memset(v.data(), ' ', bd->Camp[camp].BytesPerCamp);
        v[bd->Camp[camp].BytesPerCamp] = '\0';
    }
    else
        ok = PreparaValor(bd, camp, &v, estat);
    const char *preparat = v.data();
    if (ok && EscriuRang(canvi, bd, camp, primer, darrer, true, [&](uint32_t) { return preparat; }) &&
        canvi.Confirma())
        return 0;
    canvi.Restaura();
    if (*estat == OMPLE_CAMP_EIXAMPLAT)
    {
        // The layout of the table as it came back (only the widths and offsets had moved).
        for (uint32_t i = 0; i < bd->ncamps && i < camps.size(); i++)
        {
            bd->Camp[i].BytesPerCamp = camps[i].BytesPerCamp;
            bd->Camp[i].decimals = camps[i].decimals;
            bd->Camp[i].BytesAcumulats = camps[i].BytesAcumulats;
        }
        PosaCapcaleraBDXP(bd, capcalera);
        *estat = OMPLE_CAMP_SENSE_CANVI;
    }
    return 1;
}

uint32_t OmpleCampDBFAmbValor(const char *nom, uint32_t camp, const char *valor, uint32_t primer,
                              uint32_t darrer, uint8_t *estat)
{
    if (estat) *estat = OMPLE_CAMP_SENSE_CANVI;
    // No other process changes the table or its ".rel" from the read below to the end of the change.
    BLOQUEIG_ESCRIPTURA bloqueig;
    if (!bloqueig.Pren(nom)) return 0;
    BASE_DADES_XP *bd = ObreDBF(nom, OBRE_DBF_SENSE_REL);
    if (!bd) return 0;
    uint32_t r = OmpleCampBDXPAmbValor(bd, camp, valor, primer, darrer, estat);
    TancaIAlliberaBDXP(bd, nullptr, 0);
    return r == 0 ? 1 : 0;
}

uint32_t OmpleCampDBFAmbSerie(const char *nom, uint32_t camp, double inici, double pas, uint32_t primer,
                              uint32_t darrer)
{
    // No other process changes the table or its ".rel" from the read below to the end of the change.
    BLOQUEIG_ESCRIPTURA bloqueig;
    if (!bloqueig.Pren(nom)) return 0;
    BASE_DADES_XP *bd = ObreDBF(nom, OBRE_DBF_SENSE_REL);
    if (!bd) return 0;
    auto Acaba = [&](uint32_t resultat)
    {
        TancaIAlliberaBDXP(bd, nullptr, 0);
        return resultat;
    };
    if (camp >= bd->ncamps || !bd->Camp)
    {
        MostraErrorMissatge(msg_general::Camp_indicat_erroni);
        return Acaba(0);
    }
    if (bd->nregistres == 0)
    {
        MostraInformacioMissatge(msg_general::Res_a_fer);
        return Acaba(1);
    }
    if (!ComprovaRang(bd, primer, &darrer)) return Acaba(0);
    const CAMP_BD_XP &c = bd->Camp[camp];
    if (c.TipusCamp != 'N')
    {
        MostraErrorMissatge(msg_general::Tipus_camp_no_suportat, c.TipusCamp);
        return Acaba(0);
    }

    // The widest value is the first or the last one of the series.
    const int decimals = c.decimals;
    const double darrer_valor = inici + static_cast<double>(darrer - primer) * pas;
    char text[512];
    int l_inici = snprintf(text, sizeof text, "%.*f", decimals, inici);
    int l_darrer = snprintf(text, sizeof text, "%.*f", decimals, darrer_valor);
    if (l_inici < 0 || l_darrer < 0)
    {
        ErrorIntern(__LINE__, MODUL);
        return Acaba(0);
    }
    if (static_cast<uint32_t>(l_inici > l_darrer ? l_inici : l_darrer) > c.BytesPerCamp)
    {
        MostraErrorMissatge(msg_general::Autoincrement_maxim_lf_supera_amplada_u, decimals,
                            l_inici >= l_darrer ? inici : darrer_valor, c.BytesPerCamp);
        return Acaba(0);
    }

    CANVI_TAULA canvi;
    double actual = inici;
    bool ok = EscriuRang(canvi, bd, camp, primer, darrer, false,
                         [&](uint32_t r)
                         {
                             if (r != primer) actual += pas;
                             snprintf(text, sizeof text, "%*.*f", static_cast<int>(c.BytesPerCamp), decimals,
                                      actual);
                             return static_cast<const char *>(text);
                         }) &&
              canvi.Confirma();
    return Acaba(ok ? 1 : 0);
}
