/*
 * Picks the program's owner window or, when none is set, the active one.
 */
#include "dbf/dbf_messages.h"

#include "general/message_boxes.h"

HWND PropietariMissatgesDBF()
{
    return FINESTRA_PROPIETARIA ? FINESTRA_PROPIETARIA : GetActiveWindow();
}
