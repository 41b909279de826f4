/*
 * Carries out table and field operations for callers that hold either a DBF table or an ODBC
 * source, choosing by a kind passed beside the pointer or kept in the handle. Operations on files
 * go on to the DBF functions and are refused with a message for ODBC. Lookups read the matching
 * descriptor, which for an ODBC source is that of query 0. The GeoTopo searches accept a DBF table
 * and a handle, and use the handle only when the table is null. A descriptor from CreaCampBD must
 * go to AlliberaCampBD with the same kind, which decides how its contents are released.
 */
#include "odbc/table_kind_wrappers.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_dates.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "dbf/dbf_structure.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/systemtime.h"
#include "messages/general.h"
#include "odbc/field_enumeration.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_types.h"
#include "odbc/table_handle.h"
#include "odbc/table_handle_internal.h"

#include <cstdlib>
#include <cstring>

namespace
{
// The refusal of an operation on files for an ODBC table.
int RefusaODBC(const char *operacio)
{
    // The 0 returned is the failure value of the operations below, so they can return this call
    // directly.
    MostraErrorFormat("%s (%s)", DonaTextMissatge(msg_general::Encara_no_implementat).c_str(), operacio);
    return 0;
}

// Takes the ODBC source itself and not a handle, because some callers have only the bare object.
// Each level is checked, so a source without queries or without a result gives null.
const CAMP_ODBC *CampConsulta0(const BD_ODBC *bd, uint32_t camp)
{
    if (!bd || bd->NConsultesSQL == 0 || !bd->ConsultaSQL) return nullptr;
    const TAULA_ODBC *t = bd->ConsultaSQL[0].taula_odbc;
    return t && t->Camp && camp < t->ncamps ? &t->Camp[camp] : nullptr;
}

// The GeoTopo type of field `camp` of a DBF table, or of the handle when no table is given.
uint8_t TipusGeoTopo(const BASE_DADES_XP *bd, const TAULA_BD *taula, uint32_t camp)
{
    if (bd) return bd->Camp && camp < bd->ncamps ? bd->Camp[camp].TipusCampGeoTopo : 0;
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        // The second call passes the handle's table as `bd`. If that is null too, the null handle
        // counts as TAULA_BD_BUIDA and the answer is 0, so the recursion goes no deeper.
        return TipusGeoTopo(static_cast<const BASE_DADES_XP *>(taula->taula), nullptr, camp);
    case TAULA_BD_ODBC:
    {
        const CAMP_ODBC *c = CampConsulta0(static_cast<const BD_ODBC *>(taula->taula), camp);
        return c ? c->TipusCampGeoTopo : 0;
    }
    default:
        return 0;
    }
}

// It must prefer `bd` just as TipusGeoTopo does; otherwise the count and the fields searched would
// come from different tables.
uint32_t NCamps(const BASE_DADES_XP *bd, const TAULA_BD *taula)
{
    return bd ? bd->ncamps : DonaNCampsBD(taula);
}
} // namespace

int Crea_Camp_BDXP_O_BDODBC(const char *nom, const CAMP_BD_XP *camp, uint8_t tipus)
{
    if (tipus == TAULA_BD_ODBC) return RefusaODBC("Crea_Camp_BDXP_O_BDODBC() for ODBC");
    // -1 remains when there is no name, the access check fails or the table can't be opened;
    // CreaCamp is still called with it.
    int32_t posicio = -1;
    if (nom && ComprovaAccesFitxer(nom, 4) == 0)
    {
        BASE_DADES_XP *bd = ObreDBFAmbREL(nom);
        if (bd)
        {
            // The table is opened only to find the index of its last field: 5 fields give 4, and
            // none gives -1. It is released before CreaCamp works on the same file.
            posicio = static_cast<int32_t>(bd->ncamps) - 1;
            AlliberaBDXP(bd);
        }
    }
    return CreaCamp(nom, 1, posicio, camp, 1, 1, 1, 0, 0);
}

int Llegeix_Capcalera_BDXP_O_BDODBC(TAULA_BD *taula, const char *nom)
{
    // `tipus` is read straight from the handle, so the caller must set it before this call.
    if (taula->tipus == TAULA_BD_ODBC) return RefusaODBC("Llegeix_Capcalera_BDXP_O_BDODBC() for ODBC");
    BASE_DADES_XP *bd = ObreDBFAmbREL(nom);
    // The handle takes the new table even when opening failed and the pointer is null. A table it
    // held before isn't released here.
    taula->taula = bd;
    return bd ? 1 : 0;
}

int Desa_Nom_DBF_o_TaulaODBC(char *desti, const char *nom, uint8_t tipus)
{
    if (tipus == TAULA_BD_ODBC) return RefusaODBC("Desa_Nom_DBF_o_TaulaODBC() for ODBC");
    // `desti` must have room for MIDA_CAMI bytes; a null name is stored as an empty text.
    CopiaCadenaLimitada(desti, nom ? nom : "", MIDA_CAMI);
    return 1;
}

int CreaTaula_BDXP_O_BDODBC(const TAULA_BD *taula, BASE_DADES_XP *descripcio)
{
    if (taula->tipus == TAULA_BD_ODBC) return RefusaODBC("CreaTaula_BDXP_O_BDODBC() for ODBC");
    if (!descripcio) return 0;
    return EscriuCapcaleraDBF(descripcio, CAPCALERA_DBF_CREA, g_ModeInteraccio == 1 ? 1 : 0);
}

int AfegeixCampsTaula_BDXP_O_BDODBC(BASE_DADES_XP *descripcio, uint8_t tipus, uint32_t n)
{
    if (tipus == TAULA_BD_ODBC) return RefusaODBC("CreaTaula_BDXP_O_BDODBC() for ODBC");
    if (!descripcio)
    {
        MostraErrorMissatge(msg_general::Error_intern_programa_avortara);
        return 0;
    }
    // `n` is the number of fields to add, not the new total: a table of 5 fields with `n` 2 is
    // resized to 7.
    return CanviaNCampsBDXP(descripcio, descripcio->ncamps + n);
}

int CreaCampBD(void **camp, uint8_t tipus)
{
    // Any kind other than TAULA_BD_ODBC gets the size of a DBF descriptor. The memory is zeroed,
    // so numbers start at 0 and texts start empty.
    size_t mida = tipus == TAULA_BD_ODBC ? sizeof(CAMP_ODBC) : sizeof(CAMP_BD_XP);
    *camp = calloc(1, mida);
    if (!*camp)
    {
        MostraSenseMemoria();
        return 0;
    }
    return 1;
}

void AlliberaCampBD(void *camp, uint8_t tipus)
{
    if (!camp) return;
    // The contents are released first, by the function for the kind, and then the block itself. A
    // kind other than the one given to CreaCampBD would read the descriptor with the wrong layout.
    if (tipus == TAULA_BD_ODBC)
        AlliberaCampODBC(static_cast<CAMP_ODBC *>(camp));
    else
        AlliberaCampBDXP(static_cast<CAMP_BD_XP *>(camp));
    free(camp);
}

char *FormataDataBD(uint8_t tipus, char *text, int codi)
{
    if (tipus == TAULA_BD_DBF) return FormataDataDBF_a_Normal(text);
    // The text is both source and destination, so the buffer must have room for the reformatted
    // date. `codi` is used only on this path.
    return ReformataTextDataISO(text, text, codi);
}

int32_t DonaIndexCampPerNomTaulaBD(const TAULA_BD *taula, const char *nom)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return DonaIndexCampPerNomBD(taula->taula, nom, TAULA_BD_DBF);
    case TAULA_BD_ODBC:
        // The search by name wants the result description, not the BD_ODBC in the handle. When
        // query 0 has none, the null passed gives -1.
        return DonaIndexCampPerNomBD(TaulaConsultaBD(taula, 0), nom, TAULA_BD_ODBC);
    default:
        return -1;
    }
}

uint32_t DonaDesplacamentCampBD(const TAULA_BD *taula, uint32_t camp)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return DonaDesplacamentCampTaula(taula->taula, camp, TAULA_BD_DBF);
    case TAULA_BD_ODBC:
        // Here the BD_ODBC goes whole, because DonaDesplacamentCampTaula finds query 0 by itself.
        return DonaDesplacamentCampTaula(taula->taula, camp, TAULA_BD_ODBC);
    default:
        InformaTipusTaulaBDNoServit(__LINE__);
        return 0;
    }
}

uint32_t DonaDesplacamentCampTaula(const void *objecte, uint32_t camp, uint8_t tipus)
{
    if (!objecte) return 0;
    if (tipus == TAULA_BD_ODBC)
    {
        const CAMP_ODBC *c = CampConsulta0(static_cast<const BD_ODBC *>(objecte), camp);
        return c ? c->BytesAcumulats : 0;
    }
    return DonaDesplacamentCampBDXP(static_cast<const BASE_DADES_XP *>(objecte), MAX_TIPUS_NUMERADOR_CAMP_DBF,
                                    camp);
}

// The type is stored in a DBF descriptor but worked out from the ODBC one. A null descriptor
// counts as 'C'.
char DonaTipusCampDescriptor(const void *camp, uint8_t tipus)
{
    if (!camp) return 'C';
    if (tipus == TAULA_BD_ODBC) return DonaTipusDBFDeCampODBC(static_cast<const CAMP_ODBC *>(camp));
    return static_cast<const CAMP_BD_XP *>(camp)->TipusCamp;
}

void *DonaTaulaDescripcioBD(void *objecte, uint8_t tipus)
{
    if (!objecte || tipus != TAULA_BD_ODBC) return objecte;
    // For ODBC, `objecte` must be a CONSULTA_SQL, unlike in DonaDesplacamentCampTaula, which takes
    // a BD_ODBC. Other kinds are their own description and come back unchanged.
    return static_cast<CONSULTA_SQL *>(objecte)->taula_odbc;
}

uint8_t DonaTipusGeoTopoDescriptor(const void *camp, uint8_t tipus)
{
    if (!camp) return 0;
    if (tipus == TAULA_BD_ODBC) return static_cast<const CAMP_ODBC *>(camp)->TipusCampGeoTopo;
    return static_cast<const CAMP_BD_XP *>(camp)->TipusCampGeoTopo;
}

uint8_t DonaTipusGeoTopoCampTaula(const void *objecte, uint32_t camp, uint8_t tipus)
{
    if (!objecte) return 0;
    if (tipus == TAULA_BD_ODBC)
    {
        const CAMP_ODBC *c = CampConsulta0(static_cast<const BD_ODBC *>(objecte), camp);
        return c ? c->TipusCampGeoTopo : 0;
    }
    return TipusGeoTopo(static_cast<const BASE_DADES_XP *>(objecte), nullptr, camp);
}

// The first match wins, so later fields of the same type are never returned: types 0, 2, 2
// searched for 2 give index 1. Searching for 0 finds the first field without a GeoTopo type.
int32_t CercaCampPerTipusGeoTopo(uint8_t tipus_geotopo, const BASE_DADES_XP *bd, const TAULA_BD *taula)
{
    uint32_t n = NCamps(bd, taula);
    for (uint32_t i = 0; i < n; i++)
        if (TipusGeoTopo(bd, taula, i) == tipus_geotopo) return static_cast<int32_t>(i);
    return -1;
}

int EsCampTipusGeoTopoBD(const BASE_DADES_XP *bd, const TAULA_BD *taula, uint32_t camp)
{
    return TipusGeoTopo(bd, taula, camp) != 0 ? 1 : 0;
}

int EsCampIdEntitatBD(const BASE_DADES_XP *bd, const TAULA_BD *taula, uint32_t camp)
{
    // A table given in `bd` decides alone; the handle isn't consulted even when the field doesn't
    // match.
    if (bd) return bd->IdEntitat == camp ? 1 : 0;
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return static_cast<const BASE_DADES_XP *>(taula->taula)->IdEntitat == camp ? 1 : 0;
    case TAULA_BD_ODBC:
    {
        const TAULA_ODBC *t = TaulaConsultaBD(taula, 0);
        return t && t->IdEntitat == camp ? 1 : 0;
    }
    default:
        return 0;
    }
}

int EsCampTipusGeoTopoVisibleBD(uint8_t tipus_geotopo, const BASE_DADES_XP *bd, const TAULA_BD *taula)
{
    int32_t camp = CercaCampPerTipusGeoTopo(tipus_geotopo, bd, taula);
    if (camp < 0) return 0;
    if (bd)
    {
        // A DBF table given alone is seen through a handle of its own.
        TAULA_BD h;
        // The handle lives only for this call and merely borrows the table, which stays with the
        // caller and so isn't released here. The cast removes const just to fill the handle.
        InicialitzaTaulaBD(&h, TAULA_BD_DBF, const_cast<BASE_DADES_XP *>(bd), 0);
        return EsCampVisibleBD(&h, static_cast<uint32_t>(camp));
    }
    return EsCampVisibleBD(taula, static_cast<uint32_t>(camp));
}
