// Connections to SDE servers: connecting through the process-wide pool (the password asked for
// when the server refuses it), the pool's closing, listing a server's layers, checking a record,
// the report of a library error and the status line. A typed password lives only in the record
// that asked for it and in its pool entry, and is wiped when they are released.
#pragma once

#include "rel/layer_descriptor_sde.h"
#include "win32/types.h"
#include "win32/windows.h"

#include <cstdint>

// Password prompts before a connection gives up.
#define MAXIM_PETICIONS_CONTRASENYA_SDE 3

// 0 connected (the record's Connexio set), 1 failure already reported. Needs only the
// CONNEXIO_SDE at the head of a CAPA_SDE.
int ConnectaSDE(CONNEXIO_SDE *connexio, HWND dialeg_estat, uint32_t id_estat);
// Frees every pooled server connection and empties the pool.
void TancaPoolConnexionsSDE();
// Fills the record's layer list with every layer of the server. 0 done, 1 failure (shown).
int LlistaCapesServidorSDE(CONNEXIO_SDE *connexio, HWND dialeg_estat, uint32_t id_estat);
// Asks for the password of the record's user on its server: 1 given (in the record only), 0
// cancelled.
int DemanaContrasenyaSDE(CONNEXIO_SDE *connexio);
// Flag of ValidaConnexioSDE: report the first blank parameter.
#define VALIDA_CONNEXIO_SDE_MOSTRA 4
// 1 when server, instance and user are not blank, else 0.
int ValidaConnexioSDE(const CONNEXIO_SDE *connexio, uint32_t flags);
// Shows the error of an SE result code.
void MostraErrorSDE(int32_t codi);
// Sets the status control's text under the wait cursor (the empty text clears it); nothing
// without a dialog.
void MostraEstatSDE(HWND dialeg_estat, uint32_t id_estat, const char *text);

// Shows the wait cursor while it lives; the previous cursor comes back at every exit.
class CursorEsperaSDE
{
  public:
    CursorEsperaSDE() : anterior_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    ~CursorEsperaSDE() { SetCursor(anterior_); }
    CursorEsperaSDE(const CursorEsperaSDE &) = delete;
    CursorEsperaSDE &operator=(const CursorEsperaSDE &) = delete;

  private:
    HCURSOR anterior_;
};

// Texts coming from the server into the program's character set (in place; null stays null).
char *ConverteixEntradaSDE(char *text);
// Texts going to the server from the program's character set (in place; null stays null).
char *ConverteixSortidaSDE(char *text);
// The status line's "<message>...\n" of a message, when the descriptor has a dialog.
void MostraEstatMissatgeSDE(HWND dialeg_estat, uint32_t id_estat, uint16_t missatge);
