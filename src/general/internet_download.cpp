/*
 * Fetches one file to the local disk after deciding whether a transfer is needed and possible, and
 * runs the dialog that lengthens the waiting time. DescarregaURLAFitxer looks at the existing
 * copy, the connection, write access and the user's consent, in that order, before it calls
 * DescarregaURL. With an owner window it passes a wait context that names DlgProcTempsEspera; the
 * dialog writes the new time and the wish to keep it there, and the caller reads them back after
 * the transfer. The dialog's functions share one global context pointer, so they serve one dialog
 * at a time.
 */
#include "general/internet_download.h"

#include "general/file_system.h"
#include "general/folders.h"
#include "general/internet.h"
#include "general/internet_transfer.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/random.h"
#include "general/strings.h"
#include "win32/ui.h"
#include "win32/windows.h"
#include "messages/general.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The dialog's context and the seconds reached, while it is shown.
ESPERA_DESCARREGA *g_espera = nullptr;
// Limit in force when the dialog opened; AcceptaTemps accepts only a larger value.
double g_segons = 0;

// Texts are word-wrapped at 80 columns into the layer's second buffer before they are shown.
const int kAmpladaText = 80;

// Composes `text` into the first buffer, wraps it into the second and returns that.
const char *Parteix(const std::string &text)
{
    // The result lies in a shared buffer that the caller does not own, and a further call to
    // Parteix replaces it. It must be shown or copied before that.
    char *primer = DonaTextMissatgeInternet();
    char *segon = DonaSegonTextMissatgeInternet();
    CopiaCadenaLimitada(primer, text.c_str(), MIDA_MISSATGE_INTERNET);
    ParteixTextAmplada(primer, kAmpladaText, segon, MIDA_MISSATGE_INTERNET, false);
    return segon;
}

// "manually download the file X and copy it to Y directory."
std::string ManeraManual(const char *fitxer)
{
    char nom[MIDA_CAMI], carpeta[MIDA_CAMI];
    CopiaNomFitxerDeCami(nom, sizeof nom, fitxer);
    // One byte is held back for the separator that may be added below.
    CopiaDirectoriDeCami(carpeta, sizeof carpeta - 1, fitxer);
    size_t n = strlen(carpeta);
    // An empty folder or one ending in ':' gets no separator, since "C:" and "C:\" are different
    // places on Windows.
    if (n > 0 && carpeta[n - 1] != ':') PosaSeparadorFinal(carpeta);
    return FormataMissatge(msg_general::descarregar_fitxer_s_copiar_dir_s, nom, carpeta);
}

void SetDlgItemMissatge(HWND dialeg, int id, uint16_t numero)
{
    SetDlgItemText(dialeg, id, DonaTextMissatge(numero).c_str());
}

// Fills the controls from the context and keeps its pointer for AcceptaTemps, so the context must
// outlive the dialog. Returning TRUE lets the system set the initial focus.
INT_PTR IniciaDialeg(HWND dialeg, ESPERA_DESCARREGA *espera)
{
    g_espera = espera;
    SetWindowText(dialeg, TITOL_PROGRAMA ? TITOL_PROGRAMA : "");
    g_segons = espera->espera * 0.001;
    std::string explicacio =
        FormataMissatge(msg_general::Assolit_el_temps_maxim_de_desc_3f, g_segons) + "\r\n";
    // A length of 0 means the server announced none, so only the bytes received are reported,
    // without a total.
    if (espera->longitud_contingut)
        explicacio += FormataMissatge(msg_general::De_moment_descar_ld_de_ld_totals,
                                      static_cast<long>(espera->bytes_descarregats),
                                      static_cast<long>(espera->longitud_contingut));
    else
        explicacio += FormataMissatge(msg_general::De_moment_descar_ld_bytes,
                                      static_cast<long>(espera->bytes_descarregats));
    explicacio += "\r\n" + DonaTextMissatge(msg_general::Indica_temps_maxim_desc_o_cancel);
    SetDlgItemText(dialeg, ID_TEMPS_ESPERA_EXPLICACIO, explicacio.c_str());
    SetDlgItemText(dialeg, ID_TEMPS_ESPERA_ETIQUETA,
                   (DonaTextMissatge(msg_general::Temps_maxim_descarrega) + ":").c_str());
    // The box for keeping the new time is shown only when the caller has somewhere to store it.
    if (espera->flags & ESPERA_DESCARREGA_POT_DESAR)
    {
        SetDlgItemMissatge(dialeg, ID_TEMPS_ESPERA_DESA, msg_general::Nou_temps_espera_desc_partir_ara);
        ShowWindow(GetDlgItem(dialeg, ID_TEMPS_ESPERA_DESA), SW_SHOW);
    }
    else
        ShowWindow(GetDlgItem(dialeg, ID_TEMPS_ESPERA_DESA), SW_HIDE);
    SetDlgItemMissatge(dialeg, IDRETRY, msg_general::T__Reintentar);
    SetDlgItemMissatge(dialeg, IDCANCEL, msg_general::T__Cancel);
    char text[64];
    // Twice the old limit is proposed, so that 60 seconds gives "120.000" and can be accepted
    // without typing.
    snprintf(text, sizeof text, "%.3f", g_segons * 2);
    SetDlgItemText(dialeg, ID_TEMPS_ESPERA_SEGONS, text);
    return TRUE;
}

// The new time typed: a larger number of seconds ends the dialog; anything else says why.
void AcceptaTemps(HWND dialeg)
{
    char text[MIDA_MISSATGE_INTERNET];
    GetDlgItemText(dialeg, ID_TEMPS_ESPERA_SEGONS, text, sizeof text);
    if (EsCadenaEnBlanc(text))
    {
        MostraErrorMissatge(msg_general::Queden_caselles_buides);
        return;
    }
    // The whole text is classified first, because sscanf alone would read "12abc" as 12.
    int classe = ClassificaTextNumeric(text, nullptr);
    double valor = 0;
    if (classe == TEXT_NO_NUMERIC || classe == TEXT_BUIT ||
        sscanf(CompletaXifresSignificatives(text), "%lf", &valor) != 1)
    {
        MostraErrorMissatge(msg_general::Hi_ha_caselles_amb_valors_no_nums);
        return;
    }
    // Written as a negation so that a value that is not a number is refused too. An equal time is
    // also refused.
    if (!(valor > g_segons))
    {
        MostraInformacioMissatge(msg_general::Nou_temps_espera_superior_inicial);
        return;
    }
    // Back to milliseconds: 90.5 seconds is stored as 90500.
    g_espera->espera = static_cast<uint32_t>(valor * 1000);
    if ((g_espera->flags & ESPERA_DESCARREGA_POT_DESAR) && IsDlgButtonChecked(dialeg, ID_TEMPS_ESPERA_DESA))
        g_espera->flags |= ESPERA_DESCARREGA_DESA;
    EndDialog(dialeg, IDRETRY);
}
} // namespace

INT_PTR CALLBACK DlgProcTempsEspera(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge)
    {
    case WM_INITDIALOG:
        return IniciaDialeg(dialeg, reinterpret_cast<ESPERA_DESCARREGA *>(lparam));
    case WM_COMMAND:
        // Cancelling leaves the waiting time and flags in the context as they were.
        if (LOWORD(wparam) == IDCANCEL)
        {
            EndDialog(dialeg, IDCANCEL);
            return TRUE;
        }
        // The context pointer is set only by WM_INITDIALOG, so a command arriving before that is
        // not handled.
        if (LOWORD(wparam) == IDRETRY && g_espera)
        {
            AcceptaTemps(dialeg);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        return TRUE;
    default:
        return FALSE;
    }
}

int DescarregaURLAFitxer(HWND propietari, const char *fitxer, const char *url, const char *adreca_mostrada,
                         uint32_t *espera_ms, unsigned flags)
{
    if (!fitxer || !url) return 1;
    int opcions = 0;
    // Noted before anything is transferred, because the clean-up after a failure must know whether
    // the file was there already.
    bool existia = ComprovaAccesFitxer(fitxer, 0) == 0;
    // With a readable copy in place the transfer is optional, so several cases below end quietly
    // with 0. With no copy at all the flag for occasional checks is dropped: this is then a first
    // download, whose question and failures must reach the user.
    if (flags & (DESCARREGA_COMPROVA_DE_TANT_EN_TANT | DESCARREGA_ACTUALITZA))
    {
        if (ComprovaAccesFitxer(fitxer, 4) == 0)
        {
            // A copy that cannot be written cannot be updated either, so it is used as it is.
            if (ComprovaFitxerEscrivible(fitxer, false) != 0) return 0;
            // Occasional checks go on only when the random draw gives 0; otherwise the present
            // copy is kept without touching the network.
            if ((flags & DESCARREGA_COMPROVA_DE_TANT_EN_TANT) && DonaEnterAtzar(50) != 0) return 0;
            opcions = INTERNET_OPCIO_MANTE_COPIA_LOCAL;
        }
        else if (!existia)
            flags &= ~DESCARREGA_COMPROVA_DE_TANT_EN_TANT;
    }
    // The address shown never carries a user or a password.
    std::string adreca(strlen(adreca_mostrada ? adreca_mostrada : url) + 1, '\0');
    // The buffer is as long as the source text with its null; the string is then cut at the null
    // to drop the unused tail.
    TreuCredencialsURL(adreca.data(), adreca.size(), adreca_mostrada ? adreca_mostrada : url);
    adreca.resize(strlen(adreca.c_str()));
    if (!HiHaConnexioInternet())
    {
        // An occasional check that finds no connection is dropped without a message, because the
        // file is there.
        if (flags & DESCARREGA_COMPROVA_DE_TANT_EN_TANT) return 0;
        MostraInformacio(
            Parteix(DonaTextMissatge(msg_general::Connexio_internet_no_disponible) + "\n" +
                    FormataMissatge(msg_general::Cal_connect_amb_adreca_xarxa_s, adreca.c_str()) + "\n" +
                    ManeraManual(fitxer)));
        return 1;
    }
    // Tested before the question, so the user is not asked to agree to a download that could not
    // be stored.
    if (ComprovaFitxerEscrivible(fitxer, false) != 0)
    {
        std::string text = FormataMissatge(msg_general::No_puc_crear_s, fitxer) + "\n";
        if (flags & DESCARREGA_AVIS_ADMINISTRADOR)
            text += DonaTextMissatge(msg_general::Contacteu_adm_equip_reintenteu_op) + ".\n" +
                    FormataMissatge(msg_general::Alt_connect_amb_adreca_xarxa_s, adreca.c_str()) + ", \n" +
                    ManeraManual(fitxer);
        else
            text += FormataMissatge(msg_general::Cal_connect_amb_adreca_xarxa_s, adreca.c_str()) + "\n" +
                    ManeraManual(fitxer);
        MostraInformacio(Parteix(text));
        return 1;
    }
    if (flags & DESCARREGA_PREGUNTA)
    {
        char nom[MIDA_CAMI];
        CopiaNomFitxerDeCami(nom, sizeof nom, fitxer);
        bool comprovacio = (flags & DESCARREGA_COMPROVA_DE_TANT_EN_TANT) != 0;
        std::string pregunta =
            comprovacio
                ? FormataMissatge(msg_general::Vols_comprovar_s_descar_servermm_, nom)
                : DonaTextMissatge(msg_general::Vols_descarregar_fitxers_servermm_) + " (" + nom + ")";
        // No is also the default answer. Declining a check gives 0, as the copy remains usable;
        // declining a first download gives 1.
        if (CaixaMissatge(GetActiveWindow(), Parteix(pregunta), TITOL_PROGRAMA, MB_YESNO | MB_ICONINFORMATION,
                          IDNO) == IDNO)
            return comprovacio ? 0 : 1;
    }
    ESPERA_DESCARREGA espera;
    memset(&espera, 0, sizeof espera);
    // Without an owner the context stays zeroed and a null pointer is passed to DescarregaURL
    // instead.
    if (propietari)
    {
        espera.espera = espera_ms ? *espera_ms : ESPERA_DESCARREGA_DEFECTE;
        espera.instancia = INSTANCIA_PROGRAMA;
        espera.plantilla = DLG_DEFINIR_TEMPS_ESPERA;
        espera.propietari = propietari;
        espera.procediment = DlgProcTempsEspera;
        // The offer to keep a new time depends on espera_ms, the only place it can be written back
        // to.
        espera.flags = espera_ms ? ESPERA_DESCARREGA_POT_DESAR : 0;
    }
    int r = DescarregaURL(fitxer, nullptr, url, nullptr, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE,
                          propietari ? &espera : nullptr, TEMPS_ESPERA_INTERNET_DEFECTE, opcions);
    // Done before the result is examined, so a time the user asked to keep is kept even if the
    // transfer then fails.
    if (propietari && (espera.flags & ESPERA_DESCARREGA_DESA) && espera_ms) *espera_ms = espera.espera;
    if (r == 0) return 0;
    // What a failed plain download left is removed; a copy that was there before stays.
    if (!existia && ComprovaAccesFitxer(fitxer, 4) == 0) EsborraFitxer(fitxer);
    MostraInformacio(Parteix(FormataMissatge(msg_general::Cal_connect_amb_adreca_xarxa_s, adreca.c_str()) +
                             "\n" + ManeraManual(fitxer)));
    return 1;
}
