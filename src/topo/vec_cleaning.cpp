#include "topo/vec_cleaning.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fill.h"
#include "dbf/dbf_open.h"
#include "general/paths.h"

#include <string>

uint32_t AfegeixCampGTPoligons(const char *poligons)
{
    std::string taula = DonaCamiSenseExtensio(poligons ? poligons : "") + std::string("P.dbf");
    BASE_DADES_XP *bd = ObreDBF(taula.c_str(), OBRE_DBF_SENSE_REL);
    if (!bd) return 1;
    uint32_t n = bd->ncamps;
    AlliberaBDXP(bd);
    CAMP_BD_XP camp;
    InicialitzaCampBDXP(&camp);
    if (!AssignaCampBDXP(&camp, "GT", "gt", 'C', 1, 0, 1))
    {
        AlliberaCampBDXP(&camp);
        return 1;
    }
    int creat = CreaCamp(taula.c_str(), 1, static_cast<int32_t>(n) - 1, &camp, 1, 1, 1, 0, 0);
    AlliberaCampBDXP(&camp);
    if (!creat) return 1;
    return OmpleCampDBFAmbValor(taula.c_str(), n, "6", 1, OMPLE_FINS_DARRER_REGISTRE, nullptr) ? 0 : 1;
}
