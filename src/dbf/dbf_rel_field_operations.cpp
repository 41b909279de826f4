/*
 * Keeps a table of function pointers through which changes of a table's fields reach its ".rel",
 * and the helpers that guard and save that file. Until a layer registers its operations, the
 * entries point to placeholders that report an internal error and return 0, so callers can call
 * through the table without testing for null. A change first calls ProtegeixRELTaula, then writes
 * the description through the settings cache, and then calls DesaRELTaula to bring it to disk.
 */
#include "dbf/dbf_rel_field_operations.h"

#include "dbf/dbf_structure.h"
#include "general/file_protection.h"
#include "general/ini_cache.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"

namespace
{
const char MODUL[] = "RelCampsDBF";

// The line comes from the placeholder that was called, so the report tells which operation had not
// been registered. Zero is the failure result for the callers.
int NoRegistrada(long linia)
{
    ErrorIntern(linia, MODUL);
    return 0;
}

int DescriuREL4NoRegistrada(const char *, const CAMP_BD_XP *, uint32_t, uint8_t)
{
    return NoRegistrada(__LINE__);
}

int DescriuREL1NoRegistrada(const char *, uint32_t, const CAMP_BD_XP *, uint32_t, uint8_t)
{
    return NoRegistrada(__LINE__);
}

int EsborraNoRegistrada(const char *, const char *, uint16_t)
{
    return NoRegistrada(__LINE__);
}

int CanviaNomNoRegistrada(const char *, uint32_t, const char *)
{
    return NoRegistrada(__LINE__);
}

int CanviaDescriptorNoRegistrada(const char *, uint32_t, const char *)
{
    return NoRegistrada(__LINE__);
}

const OPERACIONS_REL_CAMPS_BDXP NO_REGISTRADES = {DescriuREL4NoRegistrada, DescriuREL1NoRegistrada,
                                                  EsborraNoRegistrada, CanviaNomNoRegistrada,
                                                  CanviaDescriptorNoRegistrada};
// Starts as a copy of the placeholders; the constant table is kept apart because registration
// falls back on it.
OPERACIONS_REL_CAMPS_BDXP OPERACIONS = NO_REGISTRADES;
} // namespace

// Each null member gets its placeholder again, so a partial registration leaves no null pointer.
// It replaces the whole table: an operation registered earlier and null now is lost.
void RegistraOperacionsRELCampsBDXP(const OPERACIONS_REL_CAMPS_BDXP &operacions)
{
    OPERACIONS.DescriuCampsNousREL4 = operacions.DescriuCampsNousREL4 ? operacions.DescriuCampsNousREL4
                                                                      : NO_REGISTRADES.DescriuCampsNousREL4;
    OPERACIONS.DescriuCampsNousREL1 = operacions.DescriuCampsNousREL1 ? operacions.DescriuCampsNousREL1
                                                                      : NO_REGISTRADES.DescriuCampsNousREL1;
    OPERACIONS.EsborraCampDeREL =
        operacions.EsborraCampDeREL ? operacions.EsborraCampDeREL : NO_REGISTRADES.EsborraCampDeREL;
    OPERACIONS.CanviaNomCampAREL =
        operacions.CanviaNomCampAREL ? operacions.CanviaNomCampAREL : NO_REGISTRADES.CanviaNomCampAREL;
    OPERACIONS.CanviaDescriptorCampAREL = operacions.CanviaDescriptorCampAREL
                                              ? operacions.CanviaDescriptorCampAREL
                                              : NO_REGISTRADES.CanviaDescriptorCampAREL;
}

// The reference is to the live table, so a later registration is seen through it.
const OPERACIONS_REL_CAMPS_BDXP &DonaOperacionsRELCampsBDXP()
{
    return OPERACIONS;
}

std::string DonaNomRELDeTaula(const char *taula)
{
    if (!taula) return "";
    char sense[MIDA_CAMI];
    CopiaCamiSenseExtensio(sense, sizeof sense, taula);
    return std::string(sense) + ".rel";
}

bool ProtegeixRELTaula(const char *taula, CANVI_TAULA &canvi)
{
    // The lock comes first, so that the ".rel" is flushed and copied while the table is held. The
    // copy must come after the flush, as it then includes the edits that were waiting in the
    // cache.
    if (!canvi.Bloqueja(taula)) return false;
    const std::string rel = DonaNomRELDeTaula(taula);
    // Changes still in the cache would be lost when the file is put back.
    if (DesaEscripturesIOblidaFitxerINI(rel.c_str()) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel.c_str());
        return false;
    }
    return canvi.Proteccio().Protegeix(rel);
}

bool DesaRELTaula(const char *taula)
{
    const std::string rel = DonaNomRELDeTaula(taula);
    // Besides writing, this drops the file from the cache, so the next read takes it from disk.
    if (DesaEscripturesIOblidaFitxerINI(rel.c_str()) == 0) return true;
    MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel.c_str());
    return false;
}
