/*
 * Turns what is known of an Oracle Spatial layer into the ".rel" that accompanies its converted
 * vector file. DesaMetaDadesCapaSDO fills one metadata record in memory, saves it under
 * NomFitxerSortida and then adds the symbolisation of the layer's own link. The helpers supply the
 * title, read from that link, and the name of the ".rel" to be completed. The attribute table
 * passes from the caller into the record. The writing steps are chained through `ok`: after a
 * failure the later ones are skipped, but the record is still freed.
 */
#include "sdo/sdo_layer_metadata.h"

#include "docrel/process_registration.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/strings.h"
#include "img/palette_scale.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/arc_cycles.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_setters.h"
#include "rel/metadata_writer.h"
#include "sdo/sdo_layer_link.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
bool EsValorDefinit(double v)
{
    // The tolerance is relative to the larger value, so a no-value number that lost its last bits
    // still counts as unset, while 0 remains a proper coordinate.
    auto igual = [](double a, double b) { return fabs(a - b) <= 25 * DBL_EPSILON * std::max(fabs(a), fabs(b)); };
    return std::isfinite(v) && !igual(v, VALOR_ENVOLUPANT_BUIT) && !igual(v, -VALOR_ENVOLUPANT_BUIT);
}

// The layer's own title, or Taula with the kind's name; "" when the link cannot be read.
std::string TitolCapa(const CAPA_SDO *capa, int tipus)
{
    if (EsCadenaEnBlanc(capa->NomRel)) return "";
    METADADES_CAPA *md = nullptr;
    // The title is all that is wanted: the link's table would connect to the server again.
    const uint32_t r = LlegeixMetaDades(capa->NomRel, &md, nullptr, LLEGEIX_MD_SENSE_TAULES);
    std::string titol;
    // A record can come back together with the not-usable flag; its title is then ignored, but it
    // still has to be freed below.
    if (md != nullptr && !(r & MD_LLEGIDA_NO_USABLE))
    {
        titol = md->Identificacio.DatasetTitle[0];
        if (EsCadenaEnBlanc(titol.c_str()))
        {
            const uint16_t n = tipus == METADADES_SDO_PUNTS  ? msg_general::T_Punts
                               : tipus == METADADES_SDO_ARCS ? msg_general::T_Arcs
                                                             : msg_general::T_Poligons;
            titol = std::string(capa->Taula ? capa->Taula : "") + " (" + DonaTextMissatge(n) + ")";
        }
    }
    if (md != nullptr) AlliberaMetaDades(md);
    // One byte is kept for the terminator of the fixed-size title field.
    if (titol.size() >= MIDA_TEXT_MD) titol.resize(MIDA_TEXT_MD - 1);
    return titol;
}

// NomFitxerSortida without its extension followed by the kind's ending.
std::string NomRelSortida(const CAPA_SDO *capa, int tipus)
{
    // For points, an output "roads.pnt" gives "roadsT.rel".
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, capa->NomFitxerSortida);
    return std::string(base) + (tipus == METADADES_SDO_PUNTS ? "T.rel" : tipus == METADADES_SDO_ARCS ? "A.rel" : "P.rel");
}
} // namespace

bool EsAmbitDefinitSDO(const ENVOLUPANT &a)
{
    return EsValorDefinit(a.MinX) && EsValorDefinit(a.MaxX) && EsValorDefinit(a.MinY) && EsValorDefinit(a.MaxY);
}

int DesaMetaDadesCapaSDO(CAPA_SDO *capa, BASE_DADES_XP **taula, int tipus, const char *fitxer_arcs)
{
    BASE_DADES_XP *bd = taula ? *taula : nullptr;
    // The caller's pointer is cleared before any check, so from here on `bd` is the sole owner and
    // every early return goes through `falla`, which frees it.
    if (taula) *taula = nullptr;
    auto falla = [&]()
    {
        if (bd) AlliberaBDXP(bd);
        return 0;
    };
    if (capa == nullptr || tipus < METADADES_SDO_PUNTS || tipus > METADADES_SDO_POLIGONS) return falla();
    if (tipus == METADADES_SDO_POLIGONS && (fitxer_arcs == nullptr || *fitxer_arcs == '\0')) return falla();
    METADADES_CAPA *md = CreaMetaDades();
    if (md == nullptr) return falla();

    // The bounds from the server's metadata win when all four are set; otherwise the layer's own
    // bounds are used as they are.
    const ENVOLUPANT &ambit = EsAmbitDefinitSDO(capa->AmbitMetaDades) ? capa->AmbitMetaDades : capa->AmbitCapa;
    md->Ambit.EXTENT = ambit;
    md->Ambit.AmbitGlobal = ambit;

    char sist_ref[MIDA_SIST_REF_SDO];
    DonaSistRefCapaSDO(capa, sist_ref);
    CopiaCadenaLimitada(md->SistRefHoritzontal.HorizontalSystemIdentifier, sist_ref,
                        sizeof md->SistRefHoritzontal.HorizontalSystemIdentifier);
    AssignaSistRefMD(md, sist_ref);

    const std::string titol = TitolCapa(capa, tipus);
    CopiaCadenaLimitada(md->Identificacio.DatasetTitle[0], titol.c_str(), sizeof md->Identificacio.DatasetTitle[0]);

    if (bd != nullptr)
    {
        // The record owns the table from here, so `bd` is cleared to keep `falla` from freeing it
        // a second time.
        InicialitzaTaulaBD(&md->TaulaBD, TAULA_BD_DBF, bd, RELACIO_1_N_DICC);
        bd = nullptr;
    }
    md->DescripcioGeneral.objects = tipus == METADADES_SDO_PUNTS ? 'T' : tipus == METADADES_SDO_ARCS ? 'A' : 'P';
    if (tipus == METADADES_SDO_POLIGONS)
        CopiaCadenaLimitada(md->DescripcioGeneral.AspectesTecnics.ArcSource, fitxer_arcs,
                            sizeof md->DescripcioGeneral.AspectesTecnics.ArcSource);

    const std::string historia = FormataMissatge(msg_general::Importat_de_s, "ORACLE SPATIAL (ODBC SDO)");
    const std::string rel = NomRelSortida(capa, tipus);
    int ok = RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, historia.c_str(), nullptr, nullptr,
                                      capa->NomFitxerSortida) == 0;
    if (ok && tipus == METADADES_SDO_POLIGONS) ok = AfegeixCiclatArcs(fitxer_arcs, capa->NomFitxerSortida) == 0;
    // The warning bit is masked out: a save that only warns counts as done, and any other bit is a
    // failure.
    if (ok) ok = (DesaMetaDades(capa->NomFitxerSortida, md, nullptr, nullptr, DESA_MD_NOMES_REL4) & ~DESA_MD_AVIS) == 0;
    if (ok && tipus == METADADES_SDO_POLIGONS) ok = AfegeixCiclatArcs(fitxer_arcs, capa->NomFitxerSortida) == 0;
    // The symbolisation goes into the ".rel" already saved, so this must come after DesaMetaDades;
    // a layer without a link has none to copy.
    if (ok && !EsCadenaEnBlanc(capa->NomRel)) ok = CopiaSimbolitzacioREL(rel.c_str(), capa->NomRel, 0, 0, 0) == 0;
    AlliberaMetaDades(md);
    return ok ? 1 : 0;
}
