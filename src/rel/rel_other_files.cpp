#include "rel/rel_other_files.h"

#include "rel/metadata_writer.h"
#include "rel/rel_file_choosers.h"

static_assert(REL_ALTRES_CONTINUA == BANDES_MD_CONTINUA && REL_ALTRES_ARGUMENTS == BANDES_MD_ARGUMENTS &&
                  REL_ALTRES_NO_ESCRIURE == BANDES_MD_NO_ESCRIURE &&
                  REL_ALTRES_SENSE_MEMORIA == BANDES_MD_SENSE_MEMORIA,
              "the answers are those of the writer's band check");

int ComprovaRELAltresFitxers(const char *rel, int mode, const char *const *noms, uint32_t n, bool pregunta)
{
    if (mode != 2) return REL_ALTRES_ARGUMENTS;
    // The writer's own check of the bands a ".rel" on disk describes, with the names as the list.
    return ComprovaBandesNoDescrites(rel, 2, noms, n, pregunta);
}

const char *DemanaNomFitxerREL(HWND propietari, uint8_t mode, const char *cami)
{
    static const char buit[] = "";
    if (mode != TRIA_REL_CREA) return buit;
    return TriaFitxerREL(propietari, TRIA_REL_CREA, cami);
}
