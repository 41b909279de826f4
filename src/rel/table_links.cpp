/*
 * Records which field of a table links its records to graphics or to entities. The number is kept
 * in the table itself for a DBF and in the result description of the first query for an ODBC
 * source; other kinds get nothing stored. Both public functions look the field up by name and
 * store a "none" value when it is missing.
 */
#include "rel/table_links.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_rel_description.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "messages/general.h"
#include "odbc/odbc_types.h"
#include "odbc/table_handle.h"
#include "win32/codepages.h"

#include <cstdint>

namespace
{
// The result description that holds the link indices of an ODBC source.
TAULA_ODBC *TaulaODBC(TAULA_BD *taula)
{
    // A source without queries gives null, which the callers take as having no place for the link.
    auto *bd = static_cast<BD_ODBC *>(taula->taula);
    if (!bd || bd->NConsultesSQL == 0 || !bd->ConsultaSQL) return nullptr;
    return bd->ConsultaSQL[0].taula_odbc;
}

// The table object of the handle as the field lookups take it.
void *ObjecteTaula(TAULA_BD *taula)
{
    if (taula->tipus == TAULA_BD_ODBC) return TaulaODBC(taula);
    return taula->tipus == TAULA_BD_DBF ? taula->taula : nullptr;
}

void AssignaIdGrafic(TAULA_BD *taula, uint32_t camp)
{
    if (taula->tipus == TAULA_BD_DBF && taula->taula)
        static_cast<BASE_DADES_XP *>(taula->taula)->IdGrafic = camp;
    else if (TAULA_ODBC *t = taula->tipus == TAULA_BD_ODBC ? TaulaODBC(taula) : nullptr)
        t->IdGrafic = camp;
}
} // namespace

int AssignaCampIdGrafic(const char *nom_camp, const char *fitxer, TAULA_BD *taula)
{
    if (!taula) return -1;
    uint32_t n = DonaNCampsBD(taula);
    for (uint32_t i = 0; nom_camp && i < n; i++)
    {
        if (DonaTipusCampBD(taula, 0, i) != 'N' ||
            !KxIgualsSenseCas1252(DonaNomCampBD(taula, i, false), nom_camp))
            continue;
        AssignaIdGrafic(taula, i);
        void *objecte = ObjecteTaula(taula);
        AssignaTipusGeoTopoCamp(objecte, DonaIndexCampPerNomBD(objecte, nom_camp, taula->tipus),
                                GEOTOPO_ID_GRAFIC, taula->tipus);
        return 0;
    }
    // The field count is one past the last number, so a test such as IdGrafic < ncamps sees the
    // link as not set.
    AssignaIdGrafic(taula, n);
    MostraErrorFormat("%s%s", FormataMissatge(msg_general::FormatIncorrecte_s, fitxer).c_str(),
                      DonaTextMissatge(msg_general::Camp_IdGrafic_no_trobat).c_str());
    return -1;
}

int AssignaCampIdEntitat(const char *nom_camp, TAULA_BD *taula)
{
    if (!taula) return 1;
    void *objecte = ObjecteTaula(taula);
    // A null name or a missing table object counts as not found; any earlier link is then still
    // overwritten with "none" where a table can hold it.
    int32_t i = nom_camp && objecte ? DonaIndexCampPerNomBD(objecte, nom_camp, taula->tipus) : -1;
    if (taula->tipus == TAULA_BD_DBF && taula->taula)
        static_cast<BASE_DADES_XP *>(taula->taula)->IdEntitat =
            i >= 0 ? static_cast<uint32_t>(i) : MAX_TIPUS_NUMERADOR_CAMP_DBF;
    else if (TAULA_ODBC *t = taula->tipus == TAULA_BD_ODBC ? TaulaODBC(taula) : nullptr)
        t->IdEntitat = i >= 0 ? static_cast<uint32_t>(i) : ID_ENTITAT_CATALEG_ODBC;
    return i >= 0 ? 0 : 1;
}
