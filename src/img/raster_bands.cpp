/*
 * Creates, copies and releases the band records of a raster layer and the set that holds them, all
 * on the C heap. Creation zeroes the memory first and then sets the defaults that differ from
 * zero. A copy starts as a plain structure copy, drops the pointers that came over with it and
 * then duplicates each owned part from the source, undoing the work when a step fails. Releasing a
 * band nulls what it frees, which lets the copies use it as their rollback and lets the same
 * record be released again.
 */
#include "img/raster_bands.h"

#include "dbf/dbf_descriptors.h"
#include "docrel/band_description.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "odbc/odbc_types.h"
#include "odbc/table_handle.h"
#include "dbf/dbf_descriptors.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Stands for an illumination angle that is not given. It lies far outside the -90 to 90 and 0 to
// 360 of the two angles, so no real angle can equal it.
const double NO_VALOR = 2.9e+301;

// Frees one text and nulls the caller's pointer, so that releasing the same field again hands null
// to free, which does nothing.
void AlliberaText(char **text)
{
    free(*text);
    *text = nullptr;
}

// What a plain copy of a band took over from its source without owning it.
void OblidaPropietatsBanda(BANDA_RASTER *banda)
{
    // Right after the plain copy these pointers still belong to the source. They must be cleared
    // before any step that can fail, because the rollback releases the destination and would
    // otherwise free the source's memory.
    banda->index = banda->NomCamp = banda->NomFitxer = nullptr;
    banda->UbicacioAlternativa = banda->BaseAlternativa = nullptr;
    banda->Separa = {};
    banda->NJoinTaules = 0;
    banda->JoinTaules = nullptr;
    banda->JoinTaulesTemporals = 0;
    banda->TextNODATA = nullptr;
    banda->QualitatHoritzontal = {};
    banda->ambit.description = {};
    banda->ambit.nContentDate = 0;
    banda->ambit.ContentDate = nullptr;
    banda->ambit.QualitatTemporal = {};
    banda->Qualitat = {};
    banda->DescripcioBanda = nullptr;
}

// The data source of a join table, deleted with its temporary table: the DBF file, or the file
// data source or database of an ODBC source. Empty when the handle names none (asked without the
// ODBC layer's box about a missing name).
std::string FontDadesJoin(const TAULA_BD *taula)
{
    if (!taula || !taula->taula) return "";
    if (taula->tipus == TAULA_BD_ODBC)
    {
        const auto *bd = static_cast<const BD_ODBC *>(taula->taula);
        // Only the first connection is looked at. It names a source when it has a file data source
        // name or, failing that, a database name that is not empty.
        const CONNEXIO_ODBC *con = bd->Connexio && bd->Num_Connec > 0 ? &bd->Connexio[0] : nullptr;
        if (!con || (!con->szNomFitxerDSN[0] && !(con->DB_Nom && con->DB_Nom[0]))) return "";
    }
    else if (taula->tipus != TAULA_BD_DBF)
        return "";
    const char *nom = DonaNomFontDadesBD(taula);
    return nom ? nom : "";
}

// Compares the last four characters without regard to case. The length must exceed four, so
// "a.REL" passes and a bare ".rel" does not; null counts as an empty name.
bool EsNomREL(const char *nom)
{
    size_t n = nom ? strlen(nom) : 0;
    return n > 4 && KxIgualsSenseCas1252(nom + n - 4, ".rel");
}
} // namespace

void AlliberaTaulesJoinBanda(BANDA_RASTER *banda)
{
    if (!banda) return;
    // The files of temporary tables go once their handles are released: an ODBC source is
    // disconnected first, so that its database is no longer open when it is deleted.
    std::vector<std::string> esborrar;
    for (uint32_t i = 0; banda->JoinTaules && i < banda->NJoinTaules; i++)
    {
        TAULA_BD *taula = &banda->JoinTaules[i];
        if (banda->JoinTaulesTemporals)
        {
            // Both names are kept as copies, because they are read through the handle that is
            // released a few lines below.
            std::string font = FontDadesJoin(taula);
            if (!font.empty()) esborrar.push_back(font);
            if (EsNomREL(taula->NomRel)) esborrar.emplace_back(taula->NomRel);
        }
        AlliberaTaulaBD(taula);
    }
    free(banda->JoinTaules);
    banda->JoinTaules = nullptr;
    banda->NJoinTaules = 0;
    for (const std::string &f : esborrar)
        EsborraFitxer(f.c_str());
}

CONJUNT_BANDES *CreaConjuntBandes()
{
    auto *c = static_cast<CONJUNT_BANDES *>(calloc(1, sizeof(CONJUNT_BANDES)));
    if (!c)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    CopiaCadenaLimitada(c->unitats, "?", sizeof c->unitats);
    c->IluminationElevationAngle = c->IluminationAzimuthAngle = NO_VALOR;
    CopiaCadenaLimitada(c->unitatsWavelength, "?", sizeof c->unitatsWavelength);
    c->ToneGradation = -1;
    c->CalibRadiom = 3;
    CopiaCadenaLimitada(c->unitatsL, "?", sizeof c->unitatsL);
    return c;
}

// The handle is written only once the set exists. Its earlier table pointer is overwritten without
// being released, so the handle must not own a table on entry.
CONJUNT_BANDES *CreaTaulaBDBandes(TAULA_BD *taula)
{
    if (!taula) return nullptr;
    CONJUNT_BANDES *c = CreaConjuntBandes();
    if (!c) return nullptr;
    taula->tipus = TAULA_BD_BANDES;
    taula->taula = c;
    taula->TipusRelacio = 2;
    return c;
}

void InicialitzaBanda(BANDA_RASTER *banda)
{
    if (!banda) return;
    banda->visible = BANDA_VISIBLE;
    banda->TractamentVariable = TRACTAMENT_QUANTITATIU_CONTINU;
    CopiaCadenaLimitada(banda->unitats, "?", sizeof banda->unitats);
    CopiaCadenaLimitada(banda->ResolutionUnits, "?", sizeof banda->ResolutionUnits);
    InicialitzaAmbit(&banda->ambit);
    InicialitzaEstadistiquesBasiques(&banda->estadistiques);
    banda->IluminationElevationAngle = banda->IluminationAzimuthAngle = NO_VALOR;
}

BANDA_RASTER *CreaBandes(uint32_t n)
{
    // A count of 0 still asks for one record: calloc may return null for an empty request, and
    // null here has to mean that memory ran out.
    auto *b = static_cast<BANDA_RASTER *>(calloc(n ? n : 1, sizeof(BANDA_RASTER)));
    if (!b)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    for (uint32_t i = 0; i < n; i++)
        InicialitzaBanda(&b[i]);
    return b;
}

int CopiaBanda(BANDA_RASTER *desti, const BANDA_RASTER *font)
{
    if (!desti || !font) return 1;
    *desti = *font;
    OblidaPropietatsBanda(desti);
    // The rollback can run after any of the steps below, since the parts not reached yet are still
    // null or empty. The visible code was already copied, so join tables copied by then are
    // released too.
    auto falla = [desti]()
    {
        AlliberaBanda(desti);
        return 1;
    };

    for (char *BANDA_RASTER::*text : {&BANDA_RASTER::index, &BANDA_RASTER::NomCamp, &BANDA_RASTER::NomFitxer,
                                      &BANDA_RASTER::UbicacioAlternativa, &BANDA_RASTER::BaseAlternativa})
        if (!DuplicaText(&(desti->*text), font->*text)) return falla();
    if (DuplicaCadenaMultiidioma(&desti->Separa, &font->Separa) != 0) return falla();
    // Join tables are owned only while the band says it has them.
    if (font->visible == BANDA_AMB_TAULES_JOIN &&
        CopiaTaulesAssociades(&desti->JoinTaules, &desti->NJoinTaules, font->JoinTaules, font->NJoinTaules) !=
            0)
        return falla();
    // A copy never deletes the temporary files of its source.
    desti->JoinTaulesTemporals = 0;
    if (!DuplicaText(&desti->TextNODATA, font->TextNODATA)) return falla();
    if (AfegeixArbreQualitat(&desti->QualitatHoritzontal, &font->QualitatHoritzontal, nullptr) != 0)
        return falla();
    if (CopiaAmbit(&desti->ambit, &font->ambit) != 0) return falla();
    if (AfegeixArbreQualitat(&desti->Qualitat, &font->Qualitat, nullptr) != 0) return falla();
    if (CopiaDescripcioBanda(&desti->DescripcioBanda, font->DescripcioBanda) != 0) return falla();
    return 0;
}

int CopiaConjuntBandes(CONJUNT_BANDES *desti, const CONJUNT_BANDES *font)
{
    if (!desti || !font) return 1;
    *desti = *font;
    // Cleared before the first step that can fail, so that the early return below already leaves a
    // set without bands or texts.
    desti->n_bandes = 0;
    desti->bandes = nullptr;
    desti->NomFitxer = desti->TextNODATA = nullptr;
    auto falla = [desti]()
    {
        for (uint32_t i = 0; i < desti->n_bandes; i++)
            AlliberaBanda(&desti->bandes[i]);
        free(desti->bandes);
        desti->bandes = nullptr;
        desti->n_bandes = 0;
        AlliberaText(&desti->NomFitxer);
        AlliberaText(&desti->TextNODATA);
        return 1;
    };

    if (font->n_bandes > 0 && font->bandes)
    {
        desti->bandes = static_cast<BANDA_RASTER *>(calloc(font->n_bandes, sizeof(BANDA_RASTER)));
        if (!desti->bandes)
        {
            MostraSenseMemoria();
            return 1;
        }
        for (uint32_t i = 0; i < font->n_bandes; i++)
        {
            // A band that fails is left released by its copy; the count keeps the copied ones.
            if (CopiaBanda(&desti->bandes[i], &font->bandes[i]) != 0) return falla();
            // The count rises only after a band is complete. If the third of five copies fails, it
            // is 2, and the rollback releases bands 0 and 1 alone.
            desti->n_bandes = i + 1;
        }
    }
    if (!DuplicaText(&desti->NomFitxer, font->NomFitxer) || !DuplicaText(&desti->TextNODATA, font->TextNODATA))
        return falla();
    return 0;
}

void AlliberaBanda(BANDA_RASTER *banda)
{
    if (!banda) return;
    AlliberaText(&banda->index);
    AlliberaText(&banda->NomCamp);
    AlliberaText(&banda->NomFitxer);
    AlliberaText(&banda->UbicacioAlternativa);
    AlliberaText(&banda->BaseAlternativa);
    AlliberaCadenaMultiidioma(&banda->Separa);
    // Under any other visible code the band does not own the join tables, so their pointer is left
    // untouched.
    if (banda->visible == BANDA_AMB_TAULES_JOIN) AlliberaTaulesJoinBanda(banda);
    AlliberaText(&banda->TextNODATA);
    AlliberaArbreQualitat(&banda->Qualitat);
    AlliberaAmbit(&banda->ambit);
    AlliberaArbreQualitat(&banda->QualitatHoritzontal);
    free(banda->DescripcioBanda);
    banda->DescripcioBanda = nullptr;
}

// The set is freed last because its fields are read until then. The caller's pointer is not
// cleared, so a table handle that holds this set must drop it.
void AlliberaConjuntBandes(CONJUNT_BANDES *conjunt)
{
    if (!conjunt) return;
    AlliberaText(&conjunt->NomFitxer);
    AlliberaText(&conjunt->TextNODATA);
    for (uint32_t i = 0; conjunt->bandes && i < conjunt->n_bandes; i++)
        AlliberaBanda(&conjunt->bandes[i]);
    free(conjunt->bandes);
    free(conjunt);
}
