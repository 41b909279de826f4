#include "inst_kxr/installation.h"

#include "inst_kxr/main_window.h"

#include "general/message_boxes.h"
#include "general/messages.h"

#include <cstdio>

namespace
{
const uint16_t kInstalacioNoAcabada = 10107;
} // namespace

void AbandonaInstalacio(HWND finestra, uint16_t missatge)
{
    MostraInformacio(stb(0, missatge, 3));
    PostMessage(finestra, WM_COMMAND, ORDRE_ABANDONA, 0);
}

void ExecutaInstalacio(HWND finestra, bool)
{
    // The flow that chooses, copies and registers the suite's files does not exist in this
    // program yet: say so, copy nothing, and end as an unfinished installation does.
    fprintf(stderr, "inst_kxr: the installation flow is not built yet: nothing was installed or removed.\n");
    AbandonaInstalacio(finestra, kInstalacioNoAcabada);
}
