#include "odbc/table_handle.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/strings.h"
#include "img/band_set_compare.h"
#include "img/band_set_fields.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_connections.h"

#include <cstdlib>
#include <cstring>

namespace
{
int Diferent(uint8_t flags, const char *text)
{
    if (flags & 8) MostraError(text);
    return 1;
}

// The result description of the first query of an ODBC source, or null.
const TAULA_ODBC *TaulaPrimeraConsulta(const TAULA_BD *taula)
{
    const auto *bd = static_cast<const BD_ODBC *>(taula->taula);
    if (!bd || bd->NConsultesSQL == 0 || !bd->ConsultaSQL) return nullptr;
    return bd->ConsultaSQL[0].taula_odbc;
}

const TAULA_ODBC *TaulaConsulta(const TAULA_BD *taula, uint32_t consulta)
{
    const auto *bd = static_cast<const BD_ODBC *>(taula->taula);
    if (!bd || consulta >= bd->NConsultesSQL || !bd->ConsultaSQL) return nullptr;
    return bd->ConsultaSQL[consulta].taula_odbc;
}

bool DuplicaText(char **desti, const char *font)
{
    *desti = nullptr;
    if (!font) return true;
    *desti = strdup(font);
    if (!*desti)
    {
        MostraSenseMemoria();
        return false;
    }
    return true;
}

// 0 equal, 1 different, both texts optional.
int ComparaText(const char *a, const char *b, uint8_t flags, const char *diferent, const char *nul)
{
    if (a && b) return strcmp(a, b) != 0 ? Diferent(flags, diferent) : 0;
    if (a || b) return Diferent(flags, nul);
    return 0;
}
} // namespace

void InicialitzaTaulaBD(TAULA_BD *taula, uint8_t tipus, void *objecte, uint8_t tipus_relacio)
{
    if (!taula) return;
    memset(taula, 0, sizeof *taula);
    taula->tipus = tipus;
    taula->taula = objecte;
    taula->TipusRelacio = tipus_relacio;
}

int CopiaTaulaBD(TAULA_BD *desti, const TAULA_BD *font)
{
    if (!desti || !font) return 1;
    *desti = *font;
    // Nothing of the source is shared: what cannot be copied stays null.
    desti->taula = nullptr;
    desti->NomRel = desti->alies_join = desti->alies = nullptr;
    if (font->taula && font->tipus == TAULA_BD_BANDES)
    {
        auto *conjunt = static_cast<CONJUNT_BANDES *>(calloc(1, sizeof(CONJUNT_BANDES)));
        if (!conjunt) return 1;
        desti->taula = conjunt;
        if (CopiaConjuntBandes(conjunt, static_cast<const CONJUNT_BANDES *>(font->taula)) != 0) return 1;
    }
    else if (font->taula)
    {
        if (font->tipus != TAULA_BD_DBF)
        {
            MostraErrorFormat("%s (TAULA_BD %u)",
                              DonaTextMissatge(msg_general::Encara_no_implementat).c_str(), font->tipus);
            return 1;
        }
        auto *bd = static_cast<BASE_DADES_XP *>(calloc(1, sizeof(BASE_DADES_XP)));
        if (!bd) return 1;
        desti->taula = bd;
        if (CopiaBDXP(bd, static_cast<const BASE_DADES_XP *>(font->taula)) != 0) return 1;
    }
    if (!DuplicaText(&desti->NomRel, font->NomRel) || !DuplicaText(&desti->alies_join, font->alies_join) ||
        !DuplicaText(&desti->alies, font->alies))
        return 1;
    return 0;
}

int CopiaTaulesAssociades(TAULA_BD **desti, uint32_t *n_desti, const TAULA_BD *font, uint32_t n)
{
    if (!desti || !n_desti) return 1;
    *n_desti = n;
    if (n == 0 || !font) return 0;
    auto *nou = static_cast<TAULA_BD *>(calloc(n, sizeof(TAULA_BD)));
    if (!nou)
    {
        *n_desti = 0;
        MostraSenseMemoria();
        return 1;
    }
    *desti = nou;
    for (uint32_t i = 0; i < n; i++)
        if (CopiaTaulaBD(&nou[i], &font[i]) != 0)
        {
            // The handle that failed is not counted: what it got is released here.
            AlliberaTaulaBD(&nou[i]);
            *n_desti = i;
            return 1;
        }
    return 0;
}

int ComparaTaulaBD(const TAULA_BD *a, const TAULA_BD *b, uint8_t flags)
{
    if (!a && !b) return 0;
    if (!a || !b) return Diferent(flags, "Null bd_# pointer");
    if (a->tipus != b->tipus) return Diferent(flags, "Different BD type");
    if ((a->taula == nullptr) != (b->taula == nullptr)) return Diferent(flags, "Null BD type pointer");
    if (a->taula && a->taula != b->taula)
    {
        if (a->tipus == TAULA_BD_BANDES)
        {
            if (ComparaConjuntBandes(static_cast<const CONJUNT_BANDES *>(a->taula),
                                     static_cast<const CONJUNT_BANDES *>(b->taula), flags) != 0)
                return 1;
        }
        else if (a->tipus != TAULA_BD_DBF)
            return 1; // ODBC sources are compared by their layers
        else if (ComparaBDXP(static_cast<const BASE_DADES_XP *>(a->taula),
                             static_cast<const BASE_DADES_XP *>(b->taula), flags) != 0)
            return 1;
    }
    if (!(flags & 3))
    {
        if (ComparaText(a->NomRel, b->NomRel, flags, "Different REL name", "Null REL name pointer") ||
            ComparaText(a->alies_join, b->alies_join, flags, "Different alies_join name",
                        "Null alies_join name pointer") ||
            ComparaText(a->alies, b->alies, flags, "Different alies name", "Null alies name pointer"))
            return 1;
    }
    return a->TipusRelacio != b->TipusRelacio ? 1 : 0;
}

void AlliberaTaulaBD(TAULA_BD *taula)
{
    if (!taula) return;
    free(taula->NomRel);
    free(taula->alies_join);
    free(taula->alies);
    taula->NomRel = taula->alies_join = taula->alies = nullptr;
    if (taula->taula)
    {
        switch (taula->tipus)
        {
        case TAULA_BD_DBF:
            DestrueixBDXP(static_cast<BASE_DADES_XP *>(taula->taula));
            break;
        case TAULA_BD_ODBC:
            AlliberaBDODBC(static_cast<BD_ODBC *>(taula->taula));
            break;
        case TAULA_BD_BANDES:
            AlliberaConjuntBandes(static_cast<CONJUNT_BANDES *>(taula->taula));
            break;
        default:
            MostraErrorFormat("%s (TAULA_BD %u)",
                              DonaTextMissatge(msg_general::Encara_no_implementat).c_str(), taula->tipus);
            break;
        }
        taula->taula = nullptr;
    }
    taula->tipus = TAULA_BD_BUIDA;
    taula->TipusRelacio = 0;
    taula->NoEscriureAlREL = 0;
}

uint32_t DonaNCampsBD(const TAULA_BD *taula)
{
    if (!taula || !taula->taula) return 0;
    if (taula->tipus == TAULA_BD_DBF) return static_cast<const BASE_DADES_XP *>(taula->taula)->ncamps;
    if (taula->tipus == TAULA_BD_BANDES) return static_cast<const CONJUNT_BANDES *>(taula->taula)->n_bandes;
    if (taula->tipus == TAULA_BD_ODBC)
    {
        const TAULA_ODBC *t = TaulaPrimeraConsulta(taula);
        return t ? t->ncamps : 0;
    }
    return 0;
}

BASE_DADES_XP *DonaBDXPDeTaulaBD(const TAULA_BD *taula)
{
    if (!taula || taula->tipus != TAULA_BD_DBF) return nullptr;
    return static_cast<BASE_DADES_XP *>(taula->taula);
}

const char *DonaNomCampBD(const TAULA_BD *taula, uint32_t camp, bool oem)
{
    if (!taula || !taula->taula) return "";
    if (taula->tipus == TAULA_BD_DBF)
        return DonaNomCampBDXP(static_cast<const BASE_DADES_XP *>(taula->taula), MAX_TIPUS_NUMERADOR_CAMP_DBF,
                               camp, oem);
    if (taula->tipus == TAULA_BD_BANDES)
        return DonaNomCampBandes(static_cast<const CONJUNT_BANDES *>(taula->taula), camp);
    if (taula->tipus == TAULA_BD_ODBC)
    {
        const TAULA_ODBC *t = TaulaPrimeraConsulta(taula);
        if (!t || !t->Camp || camp >= t->ncamps || !t->Camp[camp].nom) return "";
        return t->Camp[camp].nom;
    }
    return "";
}

char DonaTipusCampBD(const TAULA_BD *taula, uint32_t consulta, uint32_t camp)
{
    if (taula && taula->taula && taula->tipus == TAULA_BD_DBF)
        return DonaTipusCampBDXP(static_cast<const BASE_DADES_XP *>(taula->taula),
                                 MAX_TIPUS_NUMERADOR_CAMP_DBF, camp);
    if (taula && taula->taula && taula->tipus == TAULA_BD_BANDES)
        return DonaTipusCampBandes(static_cast<const CONJUNT_BANDES *>(taula->taula), camp);
    if (taula && taula->taula && taula->tipus == TAULA_BD_ODBC)
    {
        const TAULA_ODBC *t = TaulaConsulta(taula, consulta);
        if (t && t->Camp && camp < t->ncamps) return DonaTipusDBFDeCampODBC(&t->Camp[camp]);
        return 'C';
    }
    MostraErrorMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, __LINE__, "odbc_dbf");
    return 'C';
}

ARBRE_QUALITAT *DonaParametresQualitatCampBD(const TAULA_BD *taula, uint32_t camp)
{
    if (taula && taula->taula && taula->tipus == TAULA_BD_DBF)
    {
        auto *bd = static_cast<BASE_DADES_XP *>(taula->taula);
        return bd->Camp && camp < bd->ncamps ? &bd->Camp[camp].ParametresQualitat : nullptr;
    }
    if (taula && taula->taula && taula->tipus == TAULA_BD_BANDES)
    {
        BANDA_RASTER *banda = DonaBandaConjunt(static_cast<const CONJUNT_BANDES *>(taula->taula), camp);
        return banda ? &banda->Qualitat : nullptr;
    }
    if (taula && taula->taula && taula->tipus == TAULA_BD_ODBC)
    {
        auto *t = const_cast<TAULA_ODBC *>(TaulaPrimeraConsulta(taula));
        return t && t->Camp && camp < t->ncamps ? &t->Camp[camp].ParametresQualitat : nullptr;
    }
    MostraErrorMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, __LINE__, "odbc_dbf");
    return nullptr;
}

int32_t DonaIndexCampPerNomBD(const void *objecte, const char *nom, uint8_t tipus)
{
    if (!objecte || !nom) return -1;
    if (tipus == TAULA_BD_ODBC) return DonaIndexCampODBC(static_cast<const TAULA_ODBC *>(objecte), nom);
    uint32_t i =
        DonaIndexCampBDXP(static_cast<const BASE_DADES_XP *>(objecte), MAX_TIPUS_NUMERADOR_CAMP_DBF, nom);
    return i == MAX_TIPUS_NUMERADOR_CAMP_DBF ? -1 : static_cast<int32_t>(i);
}

int AssignaTipusGeoTopoCamp(void *objecte, int32_t camp, uint8_t tipus_geotopo, uint8_t tipus)
{
    if (!objecte || camp < 0) return 1;
    if (tipus == TAULA_BD_ODBC)
    {
        auto *t = static_cast<TAULA_ODBC *>(objecte);
        if (t->Camp && static_cast<uint32_t>(camp) < t->ncamps)
            t->Camp[camp].TipusCampGeoTopo = tipus_geotopo;
        return 1;
    }
    auto *bd = static_cast<BASE_DADES_XP *>(objecte);
    if (bd->Camp && static_cast<uint32_t>(camp) < bd->ncamps) bd->Camp[camp].TipusCampGeoTopo = tipus_geotopo;
    return 1;
}
