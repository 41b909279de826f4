/*
 * Walks a tree of table handles depth first, calling the visitor on each handle before its
 * contents and on each field, column or band before the tables associated with it. RecorreTaulaBD
 * picks the walker for the handle's type, and the walkers come back to it through RecorreTaules,
 * so the links must form no cycle. A result of 1 passes straight up through all levels and stops
 * the walk.
 */
#include "img/table_walk.h"

#include "dbf/dbf_descriptors.h"
#include "img/raster_bands.h"
#include "odbc/odbc_types.h"
#include "odbc/table_handle.h"

namespace
{
int RecorreTaules(TAULA_BD *taules, uint32_t n, const VISITA_TAULA_BD *v)
{
    for (uint32_t i = 0; taules && i < n; i++)
        if (RecorreTaulaBD(&taules[i], v)) return 1;
    return 0;
}

// A missing callback counts as success, so the tables below the field are still walked.
int VisitaCampBDXP(CAMP_BD_XP *camp, const VISITA_TAULA_BD *v)
{
    return v->camp_bdxp && v->camp_bdxp(camp, v->context) ? 1 : 0;
}

int RecorreCampsBDXP(BASE_DADES_XP *bd, const VISITA_TAULA_BD *v)
{
    for (uint32_t i = 0; bd->Camp && i < bd->ncamps; i++)
    {
        CAMP_BD_XP &camp = bd->Camp[i];
        if (VisitaCampBDXP(&camp, v)) return 1;
        // The link's sub-fields are visited only for this kind of field, and go one level deep:
        // their associated tables are walked, but no link of their own is followed.
        if (camp.visible == CAMP_DBF_LINK_REL1)
        {
            TAULA_ASSOCIADA_REL1 &rel1 = camp.TaulaAssociadaREL1;
            for (uint32_t j = 0; rel1.Camp && j < rel1.ncamps; j++)
                if (VisitaCampBDXP(&rel1.Camp[j], v) ||
                    RecorreTaules(rel1.Camp[j].TaulaAssociada, rel1.Camp[j].NTaulesAssociades, v))
                    return 1;
        }
        if (RecorreTaules(camp.TaulaAssociada, camp.NTaulesAssociades, v)) return 1;
    }
    return 0;
}

int RecorreCampsODBC(BD_ODBC *bd, const VISITA_TAULA_BD *v)
{
    for (uint32_t i = 0; bd->ConsultaSQL && i < bd->NConsultesSQL; i++)
    {
        TAULA_ODBC *t = bd->ConsultaSQL[i].taula_odbc;
        for (uint32_t j = 0; t && t->Camp && j < t->ncamps; j++)
        {
            CAMP_ODBC &camp = t->Camp[j];
            if ((v->camp_odbc && v->camp_odbc(&camp, v->context)) ||
                RecorreTaules(camp.TaulaAssociada, camp.NTaulesAssociades, v))
                return 1;
        }
    }
    return 0;
}

int RecorreBandes(CONJUNT_BANDES *conjunt, const VISITA_TAULA_BD *v)
{
    for (uint32_t i = 0; conjunt->bandes && i < conjunt->n_bandes; i++)
    {
        BANDA_RASTER &banda = conjunt->bandes[i];
        // The callback is called without a null test because RecorreTaulaBD enters here only when
        // there is one.
        if (v->banda(&banda, v->context) || RecorreTaules(banda.JoinTaules, banda.NJoinTaules, v)) return 1;
    }
    return 0;
}
} // namespace

int RecorreTaulaBD(TAULA_BD *taula, const VISITA_TAULA_BD *visita)
{
    if (!taula || !visita) return 1;
    if (visita->taula && visita->taula(taula, visita->context)) return 1;
    // A handle with no table behind it has already been visited itself, and counts as done.
    if (!taula->taula) return 0;
    switch (taula->tipus)
    {
    case TAULA_BD_DBF:
        return RecorreCampsBDXP(static_cast<BASE_DADES_XP *>(taula->taula), visita);
    case TAULA_BD_ODBC:
        return RecorreCampsODBC(static_cast<BD_ODBC *>(taula->taula), visita);
    case TAULA_BD_BANDES:
        return visita->banda ? RecorreBandes(static_cast<CONJUNT_BANDES *>(taula->taula), visita) : 0;
    default:
        return 0;
    }
}
