/*
 * Builds the metadata record of a converted vector layer and saves it as the ".rel" beside the
 * output file. The extent, reference system, title, table, object kind and lineage go into the
 * record first, because the save writes what the record holds at that moment. The title needs a
 * lookup of its own, which reads the layer's link and falls back to the table's name. After the
 * save the record is freed, and only then are the arcs updated again and the symbolisation copied
 * into the new ".rel".
 */
#include "sde/sde_layer_metadata.h"

#include "dbf/dbf_descriptors.h"
#include "docrel/process_registration.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/palette_scale.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/arc_cycles.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "rel/metadata_setters.h"
#include "rel/metadata_writer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace
{
// The comparison is relative: two numbers are equal when they differ by at most 25 epsilons (about
// 5.6e-15) of the greater magnitude. A no-value number that lost its last bits on the way is still
// recognised, while 0 and ordinary coordinates pass.
bool EsValorUtil(double v)
{
    auto igual = [](double a, double b)
    { return fabs(a - b) <= 25 * DBL_EPSILON * std::max(fabs(a), fabs(b)); };
    return std::isfinite(v) && !igual(v, VALOR_ENVOLUPANT_BUIT) && !igual(v, -VALOR_ENVOLUPANT_BUIT);
}

// The link's own title; else the table's name with the kind's name.
std::string TitolCapa(const CAPA_SDE *capa, int tipus)
{
    std::string titol;
    if (!EsCadenaEnBlanc(capa->NomFitxer))
    {
        METADADES_CAPA *md = nullptr;
        // Only the title is wanted: the link's table would ask the server again.
        const uint32_t r = LlegeixMetaDades(capa->NomFitxer, &md, nullptr, LLEGEIX_MD_SENSE_TAULES);
        // A record can come back together with failure bits; its title is used only when none of
        // the unusable bits is set. Otherwise the title stays empty and the fallback below
        // applies.
        if (md && !(r & MD_LLEGIDA_NO_USABLE)) titol = md->Identificacio.DatasetTitle[0];
        // The title is already copied into the string, so nothing points into the record when it
        // goes.
        AlliberaMetaDades(md);
    }
    // Also reached when the link was read but carries a blank title. A table ROADS gives "ROADS ("
    // followed by the kind's name and ")".
    if (EsCadenaEnBlanc(titol.c_str()))
    {
        const uint16_t n = tipus == METADADES_SDE_PUNTS  ? msg_general::T_Punts
                           : tipus == METADADES_SDE_ARCS ? msg_general::T_Arcs
                                                         : msg_general::T_Poligons;
        titol = std::string(capa->Taula) + " (" + DonaTextMissatge(n) + ")";
    }
    // One byte of MIDA_TEXT_MD is kept for the terminator.
    if (titol.size() >= MIDA_TEXT_MD) titol.resize(MIDA_TEXT_MD - 1);
    return titol;
}
} // namespace

bool EsAmbitUtilSDE(const ENVOLUPANT &a)
{
    return EsValorUtil(a.MinX) && EsValorUtil(a.MaxX) && EsValorUtil(a.MinY) && EsValorUtil(a.MaxY);
}

int DesaMetaDadesCapaSDE(const CAPA_SDE *capa, const char *sist_ref, BASE_DADES_XP **taula, int tipus,
                         const char *fitxer_arcs, const char *nom_final)
{
    // Returning here or at the next checks leaves the table with the caller, since no record
    // exists yet to take it.
    if (!capa || tipus < METADADES_SDE_PUNTS || tipus > METADADES_SDE_POLIGONS) return 0;
    if (tipus == METADADES_SDE_POLIGONS && EsCadenaEnBlanc(fitxer_arcs)) return 0;
    METADADES_CAPA *md = CreaMetaDades();
    if (!md) return 0;

    // The link's extent wins only when all four of its sides are usable; one bad side rejects it
    // whole. The layer's extent is then taken as it is, without the same check.
    const ENVOLUPANT &ambit = EsAmbitUtilSDE(capa->AmbitRel) ? capa->AmbitRel : capa->AmbitCapa;
    md->Ambit.EXTENT = ambit;
    md->Ambit.AmbitGlobal = ambit;

    char id[81];
    CopiaCadenaLimitada(id, sist_ref ? sist_ref : "", sizeof id);
    CopiaCadenaLimitada(md->SistRefHoritzontal.HorizontalSystemIdentifier, id,
                        sizeof md->SistRefHoritzontal.HorizontalSystemIdentifier);
    AssignaSistRefMD(md, id);

    const std::string titol = TitolCapa(capa, tipus);
    CopiaCadenaLimitada(md->Identificacio.DatasetTitle[0], titol.c_str(),
                        sizeof md->Identificacio.DatasetTitle[0]);

    if (taula && *taula)
    {
        // From here the record owns the table and frees it with itself. Nulling the caller's
        // pointer keeps the caller from releasing it a second time.
        InicialitzaTaulaBD(&md->TaulaBD, TAULA_BD_DBF, *taula, RELACIO_1_N_DICC);
        *taula = nullptr;
    }
    md->DescripcioGeneral.objects = tipus == METADADES_SDE_PUNTS  ? 'T'
                                    : tipus == METADADES_SDE_ARCS ? 'A'
                                                                  : 'P';
    if (tipus == METADADES_SDE_POLIGONS)
        CopiaCadenaLimitada(md->DescripcioGeneral.AspectesTecnics.ArcSource, fitxer_arcs,
                            sizeof md->DescripcioGeneral.AspectesTecnics.ArcSource);

    // These steps do not decide the result: the layer is worth its ".rel" without them.
    const std::string historia = FormataMissatge(msg_general::Importat_de_s, "SDE");
    // Done before the save, so that the import step is part of the lineage that gets written.
    RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, historia.c_str(), nullptr, nullptr,
                             capa->NomFitxerSortida);
    if (tipus == METADADES_SDE_POLIGONS) AfegeixCiclatArcs(fitxer_arcs, capa->NomFitxerSortida);

    if (!EsCadenaEnBlanc(nom_final))
    {
        // The identifier of the ".rel" the layer will have, not of the temporary one written now.
        char base[MIDA_CAMI];
        CopiaCamiSenseExtensio(base, sizeof base, nom_final);
        // A final name "x/roads.pnt" of a point layer gives "x/roadsT.rel".
        const std::string rel_final = std::string(base) + (tipus == METADADES_SDE_PUNTS  ? "T.rel"
                                                           : tipus == METADADES_SDE_ARCS ? "A.rel"
                                                                                         : "P.rel");
        CopiaCadenaLimitada(md->FileIdentifier, CreaIdentificadorMD(rel_final.c_str()),
                            sizeof md->FileIdentifier);
    }
    char rel[MIDA_CAMI];
    const uint32_t r = DesaMetaDades(capa->NomFitxerSortida, md, nullptr, rel, DESA_MD_NOMES_REL4);
    AlliberaMetaDades(md);
    // The record is freed before this test, so both outcomes release it and its table. The warning
    // bit alone still counts as written.
    if (r & ~DESA_MD_AVIS) return 0;
    if (tipus == METADADES_SDE_POLIGONS) AfegeixCiclatArcs(fitxer_arcs, capa->NomFitxerSortida);
    // Works on the saved file, whose path the save left in rel, so it cannot come earlier. Its
    // result is ignored and the function still returns 1.
    if (!EsCadenaEnBlanc(capa->NomFitxer)) CopiaSimbolitzacioREL(rel, capa->NomFitxer, 0, 0, 0);
    return 1;
}
