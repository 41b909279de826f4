/*
 * Puts the process-wide state of the general, DBF and REL units back to its start by calling the
 * reset of each in turn. It takes no arguments and reports nothing, so a fixture can call it at
 * any point where no test work is under way.
 */
#include "helpers/layer_state.h"

#include "dbf/dbf_memory_table.h"
#include "dbf/dbf_settings.h"
#include "general/charsets.h"
#include "general/dialog_helpers.h"
#include "general/file_state.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/random.h"
#include "rel/metadata_reader_support.h"
#include "rel/rel_creation_parameters.h"

namespace kxsuport
{
void ReiniciaEstatCapes()
{
    ReiniciaCacheINI();
    ReiniciaMissatges();
    ReiniciaCaixesMissatge();
    ReiniciaEstatBiblioteca();
    ReiniciaTaulesJocCaracters();
    ReiniciaEstatFitxers();
    ReiniciaNomsUnics();
    ReiniciaEstatAtzar();
    ReiniciaIdentificadorMD();
    ReiniciaParametresCreacioREL();
    ReiniciaConfiguracioDBF();
    ReiniciaDBFEnMemoria();
    ReiniciaAjudesDialeg();
    // The report language is a plain global, so it is put back by assignment.
    IDIOMA_ACTUAL_STB = IDIOMA_CAP;
}
} // namespace kxsuport
