/*
 * Keeps the descriptor of an Oracle Spatial layer and the table of reader operations registered
 * for such layers. A descriptor has to be initialised before anything else, since closing frees
 * the pointers it finds and duplicating closes the destination first. Closing returns it to its
 * initial state, ready for reuse. Comparing tests the descriptive fields and, only where option
 * bits ask for it, the attribute table, the record count and the data source.
 */
#include "rel/layer_descriptor_sdo.h"

#include "dbf/dbf_descriptors.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_copies.h"
#include "rel/envelope_compare.h"

#include <cstdlib>
#include <cstring>

namespace
{
bool TextsDiferents(const char *a, const char *b)
{
    if (!a && !b) return false;
    if (!a || !b) return true;
    return strcmp(a, b) != 0;
}

} // namespace

// Frees nothing: on a descriptor in use it would lose the owned pointers, which is why
// TancaCapaSDO calls it last. The memset must come before the values that are not 0.
void InicialitzaCapaSDO(CAPA_SDO *capa)
{
    if (!capa) return;
    memset(capa, 0, sizeof *capa);
    capa->NRegistres = -1;
    InicialitzaEnvolupantBuit(&capa->AmbitSenseObjectes);
    InicialitzaEnvolupantBuit(&capa->AmbitCapa);
    InicialitzaEnvolupantBuit(&capa->AmbitMetaDades);
    capa->RangZ[0] = VALOR_ENVOLUPANT_BUIT;
    capa->RangZ[1] = -VALOR_ENVOLUPANT_BUIT;
}

void TancaCapaSDO(CAPA_SDO *capa)
{
    if (!capa) return;
    // The file is deleted only while this descriptor holds that duty, has a name for it and the
    // access check succeeds. It has to happen before the final reinitialisation clears the name.
    if (capa->FitxerTemporal && capa->NomRel[0] && ComprovaAccesFitxer(capa->NomRel, 0) == 0)
        EsborraFitxer(capa->NomRel);
    if (capa->TaulaAtributs) AlliberaBDXP(capa->TaulaAtributs);
    free(capa->Propietari);
    free(capa->NomTaula);
    free(capa->Taula);
    free(capa->SentenciaSQL);
    free(capa->SRID);
    AlliberaBDODBC(capa->FontODBC);
    InicialitzaCapaSDO(capa);
}

// A null opcions stands for no option. With 5, that is 1 + 4, the data source and the record count
// are compared and the attribute table is not. The status dialog fields never take part.
int ComparaCapaSDO(const CAPA_SDO *a, const CAPA_SDO *b, const uint8_t *opcions)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    uint8_t o = opcions ? *opcions : 0;
    if (strcmp(a->VersioSDO, b->VersioSDO) != 0 || a->FitxerTemporal != b->FitxerTemporal ||
        strcmp(a->NomRel, b->NomRel) != 0 || strcmp(a->NomDSN, b->NomDSN) != 0)
        return 1;
    if (o & COMPARA_SDO_TAULA_ATRIBUTS)
    {
        if ((a->TaulaAtributs == nullptr) != (b->TaulaAtributs == nullptr)) return 1;
        if (a->TaulaAtributs && ComparaBDXP(a->TaulaAtributs, b->TaulaAtributs, 0) != 0) return 1;
    }
    if (TextsDiferents(a->Propietari, b->Propietari) || TextsDiferents(a->NomTaula, b->NomTaula) ||
        TextsDiferents(a->Taula, b->Taula) || TextsDiferents(a->SentenciaSQL, b->SentenciaSQL))
        return 1;
    if (a->NDimensions != b->NDimensions || a->GType != b->GType) return 1;
    if ((o & COMPARA_SDO_NREGISTRES) && a->NRegistres != b->NRegistres) return 1;
    if (TextsDiferents(a->SRID, b->SRID)) return 1;
    if (strcmp(a->CampGeometria, b->CampGeometria) != 0 || strcmp(a->AssociatRel, b->AssociatRel) != 0 ||
        strcmp(a->ClauPrimaria, b->ClauPrimaria) != 0 || a->ClauEsROWID != b->ClauEsROWID)
        return 1;
    if ((o & COMPARA_SDO_FONT_DADES) && ComparaBDODBC(a->FontODBC, b->FontODBC, 0) != 0) return 1;
    if (strcmp(a->NomFitxerSortida, b->NomFitxerSortida) != 0) return 1;
    if (ComparaEnvolupantsMD(&a->AmbitSenseObjectes, &b->AmbitSenseObjectes) ||
        ComparaEnvolupantsMD(&a->AmbitCapa, &b->AmbitCapa) || ComparaMinMaxMD(a->RangZ, b->RangZ) ||
        ComparaEnvolupantsMD(&a->AmbitMetaDades, &b->AmbitMetaDades))
        return 1;
    return a->Reservat != b->Reservat ? 1 : 0;
}

// desti and font must be different, as closing desti would empty the source. With mou only the
// data source changes hands; the texts and the attribute table are duplicated either way. The
// status dialog fields are not copied and stay 0.
int DuplicaCapaSDO(CAPA_SDO *desti, CAPA_SDO *font, uint8_t mou)
{
    if (!desti || !font) return 1;
    TancaCapaSDO(desti);
    memcpy(desti->VersioSDO, font->VersioSDO, sizeof desti->VersioSDO);
    // The duty to delete a temporary ".rel" moves to the copy.
    desti->FitxerTemporal = font->FitxerTemporal;
    // Cleared before the steps that can fail, so after a failure it is the closing of desti that
    // deletes the file.
    font->FitxerTemporal = 0;
    memcpy(desti->NomRel, font->NomRel, sizeof desti->NomRel);
    memcpy(desti->NomDSN, font->NomDSN, sizeof desti->NomDSN);
    if (font->TaulaAtributs)
    {
        desti->TaulaAtributs = static_cast<BASE_DADES_XP *>(calloc(1, sizeof(BASE_DADES_XP)));
        if (!desti->TaulaAtributs)
        {
            MostraSenseMemoria();
            return 1;
        }
        if (CopiaBDXP(desti->TaulaAtributs, font->TaulaAtributs) != 0) return 1;
    }
    if (!DuplicaText(&desti->Propietari, font->Propietari) ||
        !DuplicaText(&desti->NomTaula, font->NomTaula) || !DuplicaText(&desti->Taula, font->Taula) ||
        !DuplicaText(&desti->SentenciaSQL, font->SentenciaSQL))
        return 1;
    desti->NDimensions = font->NDimensions;
    desti->GType = font->GType;
    desti->NRegistres = font->NRegistres;
    if (!DuplicaText(&desti->SRID, font->SRID)) return 1;
    memcpy(desti->CampGeometria, font->CampGeometria, sizeof desti->CampGeometria);
    memcpy(desti->AssociatRel, font->AssociatRel, sizeof desti->AssociatRel);
    memcpy(desti->ClauPrimaria, font->ClauPrimaria, sizeof desti->ClauPrimaria);
    desti->ClauEsROWID = font->ClauEsROWID;
    if (mou)
    {
        // The source pointer is cleared so that only desti releases the data source when it
        // closes.
        desti->FontODBC = font->FontODBC;
        font->FontODBC = nullptr;
    }
    else if (font->FontODBC)
    {
        // The copy describes the same source without a live handle of its own.
        desti->FontODBC = static_cast<BD_ODBC *>(calloc(1, sizeof(BD_ODBC)));
        if (!desti->FontODBC)
        {
            MostraSenseMemoria();
            return 1;
        }
        if (CopiaBDODBC(desti->FontODBC, font->FontODBC) != 0) return 1;
    }
    memcpy(desti->NomFitxerSortida, font->NomFitxerSortida, sizeof desti->NomFitxerSortida);
    desti->AmbitSenseObjectes = font->AmbitSenseObjectes;
    desti->AmbitCapa = font->AmbitCapa;
    desti->RangZ[0] = font->RangZ[0];
    desti->RangZ[1] = font->RangZ[1];
    desti->AmbitMetaDades = font->AmbitMetaDades;
    desti->Reservat = font->Reservat;
    return 0;
}

namespace
{
// Value-initialised, so its pointers are null until RegistraOperacionsCapaSDO replaces the whole
// table.
OPERACIONS_CAPA_SDO g_operacions_sdo{};
}

void RegistraOperacionsCapaSDO(const OPERACIONS_CAPA_SDO &operacions)
{
    g_operacions_sdo = operacions;
}

// The reference is to the shared table itself, so a later registration shows through it, and a
// pointer has to be tested before it is called.
const OPERACIONS_CAPA_SDO &DonaOperacionsCapaSDO()
{
    return g_operacions_sdo;
}
