/*
 * Opens and shares connections to an SDE server, asks for passwords, shows errors and progress,
 * and lists the server's layers. ConnectaSDE first looks for a pooled connection and only then
 * creates one, which it adds to the pool with one use. The pool is therefore shared state: a
 * handle in a record may serve other records too, and TancaPoolConnexionsSDE ends them together.
 * LlistaCapesServidorSDE connects if needed and combines the library's layer and raster lists into
 * the record's own list. Status texts go to a dialog when one is given, and without it the work
 * runs silently.
 */
#include "sde/sde_connection.h"

#include "general/charsets.h"
#include "general/dialog_helpers.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "sde/sde_connection_file.h"
#include "sde/sde_library.h"
#include "sde/sde_password_dialog.h"
#include "win32/windows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
void Estat(HWND dialeg, uint32_t id, const std::string &text)
{
    if (dialeg) MostraEstatSDE(dialeg, id, text.c_str());
}

std::string TextEstat(const std::string &missatge)
{
    return missatge + "...\n";
}

// The library's text of a code into a bounded copy; empty when it has none.
std::string TextErrorLlibreria(int32_t codi)
{
    // One byte more than the library's maximum, with the last one forced to zero below, so the
    // text ends even if the library fills it. The function pointer is tested because errors may be
    // shown before the library is loaded.
    char text[SE_MAX_MESSAGE_LENGTH + 1] = "";
    if (!TaulaFuncionsSDE.pSE_error_get_string || TaulaFuncionsSDE.pSE_error_get_string(codi, text) != SE_SUCCESS)
        return "";
    text[SE_MAX_MESSAGE_LENGTH] = 0;
    return text;
}

// One attempt: 0 connected, else the library's result.
int32_t CreaConnexio(CONNEXIO_SDE *c)
{
    SE_ERROR error{};
    SE_CONNECTION handle = nullptr;
    int32_t r = TaulaFuncionsSDE.pSE_connection_create(c->Servidor, c->Instancia, c->Database, c->Usuari,
                                                       c->Contrasenya, &error, &handle);
    // The record gets a handle only on success, so a non-null Connexio can be read as connected.
    c->Connexio = r == SE_SUCCESS ? handle : nullptr;
    return r;
}

// An entry serves the record: its handle, one use more.
bool ConnexioDelPool(CONNEXIO_SDE *c)
{
    // A negative index means no entry matches. The use is counted here, once for each record
    // served.
    const int32_t i = CercaConnexioPoolSDE(c);
    if (i < 0) return false;
    c->Connexio = DonaHandleConnexioPoolSDE(static_cast<uint32_t>(i));
    IncrementaUsosConnexioPoolSDE(static_cast<uint32_t>(i));
    return true;
}
} // namespace

// A null text empties the control.
void MostraEstatSDE(HWND dialeg_estat, uint32_t id_estat, const char *text)
{
    if (!dialeg_estat) return;
    CursorEsperaSDE espera;
    EnviaMissatgeControlIBuidaCua(dialeg_estat, static_cast<int>(id_estat), WM_SETTEXT, 0,
                                  reinterpret_cast<LPARAM>(text ? text : ""));
}

// Tries three sources in turn: the program's own message for the common codes, then the library's
// text, and last the bare number.
void MostraErrorSDE(int32_t codi)
{
    switch (codi)
    {
    case SE_FAILURE: MostraErrorMissatge(msg_general::Error_general_connexio_SDE); return;
    case SE_INVALID_USER: MostraErrorMissatge(msg_general::Usuari_contrasenya_invalids); return;
    case SE_SDE_NOT_STARTED: MostraErrorMissatge(msg_general::Servidor_invalid); return;
    case SE_INVALID_DATABASE: MostraErrorMissatge(msg_general::Base_dades_invalida); return;
    case SE_TASKS_EXCEEDED: MostraErrorMissatge(msg_general::Servei_no_trobat); return;
    default: break;
    }
    const std::string text = TextErrorLlibreria(codi);
    if (text.empty())
    {
        MostraErrorMissatge(msg_general::Error_SDE_codi_ld, codi);
        return;
    }
    // The library's text is joined on after formatting, so a percent sign in it is not taken for a
    // conversion.
    const std::string missatge =
        FormataText("%s (%ld): ", DonaTextMissatge(msg_general::Error_).c_str(), codi) + "\"" + text + "\"";
    MostraError(missatge.c_str());
}

// Returns 1 if the user accepted and 0 otherwise. The dialog works on the record's own user buffer
// but on a local password, so cancelling leaves the record's password as it was.
int DemanaContrasenyaSDE(CONNEXIO_SDE *connexio)
{
    if (!connexio) return 0;
    const std::string titol = DonaTextMissatge(msg_general::Connexio_servidor);
    char contrasenya[sizeof connexio->Contrasenya] = "";
    PARAMETRES_CONTRASENYA_SDE p{};
    p.Titol = titol.c_str();
    p.MidaUsuari = sizeof connexio->Usuari;
    p.Usuari = connexio->Usuari;
    p.MidaContrasenya = sizeof contrasenya;
    p.Contrasenya = contrasenya;
    p.Servidor = connexio->Servidor;
    INT_PTR r;
    {
        CursorEsperaSDE espera;
        r = ObreDialegContrasenyaSDE(false, GetActiveWindow(), &p);
    }
    // Kept in the record only: the connection file never holds it.
    if (r == 1) memcpy(connexio->Contrasenya, contrasenya, sizeof contrasenya);
    // The local copy is wiped whether the user accepted or cancelled.
    EsborraSecret(contrasenya, sizeof contrasenya);
    return r == 1 ? 1 : 0;
}

// Returns 0 with the record connected, or 1. Only a refused user leads to another round; every
// other error ends the attempt. With a limit of 3 password requests there would be up to three
// dialogs and four attempts, since the counter is tested after each refusal.
int ConnectaSDE(CONNEXIO_SDE *connexio, HWND dialeg_estat, uint32_t id_estat)
{
    if (!connexio) return 1;
    CursorEsperaSDE espera;
    if (CarregaDLLSDE() != 0) return 1;
    for (int peticions = 0;; peticions++)
    {
        // Repeated on every round, because the dialog may have changed the user and password the
        // record carries.
        if (ConnexioDelPool(connexio))
        {
            Estat(dialeg_estat, id_estat, "");
            return 0;
        }
        Estat(dialeg_estat, id_estat,
              TextEstat(FormataMissatge(msg_general::Connectant_servidor_s_instancia_s, connexio->Servidor,
                                        connexio->Instancia)));
        const int32_t r = CreaConnexio(connexio);
        if (r == SE_SUCCESS)
        {
            const int32_t i = AfegeixConnexioPoolSDE(connexio);
            if (i < 0)
            {
                // The pool cannot keep it: nobody else could ever free it.
                TaulaFuncionsSDE.pSE_connection_free(connexio->Connexio);
                connexio->Connexio = nullptr;
                Estat(dialeg_estat, id_estat, "");
                return 1;
            }
            // This record is the first user; later records served from the pool add theirs in
            // ConnexioDelPool.
            PosaUsosConnexioPoolSDE(static_cast<uint32_t>(i), 1);
            Estat(dialeg_estat, id_estat, TextEstat(DonaTextMissatge(msg_general::Connectat_servidor)));
            return 0;
        }
        if (r == SE_INVALID_USER)
        {
            // An empty password was never a refusal of the user's: just ask for it.
            if (connexio->Contrasenya[0] || peticions >= MAXIM_PETICIONS_CONTRASENYA_SDE) MostraErrorSDE(r);
            // The limit is tested first, so no dialog opens once it is reached.
            if (peticions >= MAXIM_PETICIONS_CONTRASENYA_SDE || !DemanaContrasenyaSDE(connexio))
            {
                EsborraContrasenyaSDE(connexio);
                Estat(dialeg_estat, id_estat, "");
                return 1;
            }
            continue;
        }
        if (r == SE_TOO_MANY_CONNECTIONS)
            MostraErrorFormat("The maximum number of server connections has been exceeded (%s).",
                              connexio->Servidor);
        else
            MostraErrorSDE(r);
        Estat(dialeg_estat, id_estat, "");
        return 1;
    }
}

// Frees the handles whatever their use counts, then resets the pool; the reset comes last because
// the loop reads its entries. Records that still carry one of these handles must not use it
// afterwards.
void TancaPoolConnexionsSDE()
{
    for (uint32_t i = 0; i < DonaNConnexionsPoolSDE(); i++)
    {
        SE_CONNECTION h = DonaHandleConnexioPoolSDE(i);
        if (h && TaulaFuncionsSDE.pSE_connection_free) TaulaFuncionsSDE.pSE_connection_free(h);
    }
    ReiniciaPoolConnexionsSDE();
}

// Returns 1 when valid, the reverse of ConnectaSDE. It stops at the first blank parameter, so at
// most one message appears. Database and password are not checked; ConnectaSDE asks for the
// password if the server refuses the user.
int ValidaConnexioSDE(const CONNEXIO_SDE *connexio, uint32_t flags)
{
    if (!connexio) return 0;
    const struct
    {
        const char *valor;
        uint16_t missatge;
    } parametres[] = {{connexio->Servidor, msg_general::Servidor},
                      {connexio->Instancia, msg_general::Instancia},
                      {connexio->Usuari, msg_general::Usuari}};
    for (const auto &p : parametres)
        if (EsCadenaEnBlanc(p.valor))
        {
            if (flags & VALIDA_CONNEXIO_SDE_MOSTRA)
                MostraErrorMissatge(msg_general::Parametre_s_no_indicat, DonaTextMissatge(p.missatge).c_str());
            return 0;
        }
    return 1;
}

// Returns 0 with the list in connexio->Capes, or with no list when the server has no layers, and 1
// on failure. The previous list is released at the start, so after a failure the old one is gone
// as well.
int LlistaCapesServidorSDE(CONNEXIO_SDE *connexio, HWND dialeg_estat, uint32_t id_estat)
{
    if (!connexio || CarregaDLLSDE() != 0) return 1;
    AlliberaLlistaCapesSDE(connexio);
    if (!connexio->Connexio && ConnectaSDE(connexio, dialeg_estat, id_estat) != 0) return 1;
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    Estat(dialeg_estat, id_estat, TextEstat(DonaTextMissatge(msg_general::Obtenint_capes_servidor)));

    SE_LAYERINFO *capes = nullptr;
    int32_t n_capes = 0;
    SE_RASCOLINFO *columnes = nullptr;
    int32_t n_columnes = 0;
    // Can run more than once: the pointers are cleared, so a second call frees nothing.
    auto allibera = [&]()
    {
        if (capes) f.pSE_layer_free_info_list(n_capes, capes);
        if (columnes) f.pSE_rastercolumn_free_info_list(n_columnes, columnes);
        capes = nullptr;
        columnes = nullptr;
    };
    // Common way out for failures: drops the library's lists and the half-filled list of the
    // record. Code 0 means that no message is shown here.
    auto falla = [&](int32_t codi)
    {
        if (codi) MostraErrorSDE(codi);
        allibera();
        AlliberaLlistaCapesSDE(connexio);
        Estat(dialeg_estat, id_estat, "");
        return 1;
    };

    int32_t r = f.pSE_layer_get_info_list(connexio->Connexio, &capes, &n_capes);
    if (r != SE_SUCCESS) return falla(r);
    if (n_capes <= 0 || !capes)
    {
        allibera();
        Estat(dialeg_estat, id_estat, "");
        return 0;
    }
    r = f.pSE_rastercolumn_get_info_list(connexio->Connexio, &columnes, &n_columnes);
    if (r != SE_SUCCESS) return falla(r);

    // Names of the tables with a raster column, gathered first so that each layer can be looked up
    // without going through the raster list again.
    std::vector<std::string> taules_raster;
    try
    {
        char taula[SE_QUALIFIED_TABLE_NAME + 1], columna[SE_MAX_COLUMN_LEN + 1];
        for (int32_t i = 0; columnes && i < n_columnes; i++)
        {
            memset(taula, 0, sizeof taula);
            if ((r = f.pSE_rascolinfo_get_raster_column(columnes[i], taula, columna)) != SE_SUCCESS) return falla(r);
            taula[SE_QUALIFIED_TABLE_NAME] = 0;
            taules_raster.emplace_back(taula);
        }
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return falla(0);
    }
    // The binary search below needs this order.
    std::sort(taules_raster.begin(), taules_raster.end());

    if (CreaLlistaCapesSDE(connexio, n_capes) != 0) return falla(0);
    for (int32_t i = 0; i < n_capes; i++)
    {
        // The library writes at most the sizes of its interface; one more byte keeps the end.
        char taula[SE_QUALIFIED_TABLE_NAME + 1] = "", columna[SE_MAX_COLUMN_LEN + 1] = "";
        if ((r = f.pSE_layerinfo_get_spatial_column(capes[i], taula, columna)) != SE_SUCCESS) return falla(r);
        taula[SE_QUALIFIED_TABLE_NAME] = 0;
        CAPA_LLISTA_SDE &c = connexio->Capes[i];
        CopiaCadenaLimitada(c.NomCapa, taula, MIDA_NOM_CAPA_LLISTA_SDE);
        // Raster is decided before the shape types, which are not asked for such a layer. The
        // comparison is exact, so both library calls must spell the qualified table name alike.
        if (std::binary_search(taules_raster.begin(), taules_raster.end(), std::string(taula)))
        {
            c.Tipus = 4;
            continue;
        }
        int32_t mascara = 0;
        if ((r = f.pSE_layerinfo_get_shape_types(capes[i], &mascara)) != SE_SUCCESS) return falla(r);
        // The first match wins: 1 point, 2 line, 3 area, 0 none of them. A layer that admits both
        // points and areas is therefore listed as 1.
        c.Tipus = (mascara & SE_POINT_TYPE_MASK)                                     ? 1
                  : (mascara & (SE_LINE_TYPE_MASK | SE_SIMPLE_LINE_TYPE_MASK)) ? 2
                  : (mascara & SE_AREA_TYPE_MASK)                              ? 3
                                                                                : 0;
    }
    allibera();
    Estat(dialeg_estat, id_estat, DonaTextMissatge(msg_general::Llista_capes_obtinguda));
    return 0;
}

// Converts in place from the Windows character set to the internal one and returns the same
// pointer, so calls can be nested. The converter is not told the buffer's size. Null is accepted,
// and with no converter in the table the text stays unchanged.
char *ConverteixEntradaSDE(char *text)
{
    if (text && TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text)
        TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text(text);
    return text;
}

// The reverse of ConverteixEntradaSDE, under the same rules.
char *ConverteixSortidaSDE(char *text)
{
    if (text && TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text)
        TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text(text);
    return text;
}

// Takes a message number and adds the trailing dots that mark a step in progress.
void MostraEstatMissatgeSDE(HWND dialeg_estat, uint32_t id_estat, uint16_t missatge)
{
    Estat(dialeg_estat, id_estat, TextEstat(DonaTextMissatge(missatge)));
}
