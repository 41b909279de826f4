// Saving the selected elements of a layer: the description of the saved layer.
//
//   ApuntaArcsUnits   an appended layer over joined arcs names the join as its arc source
//   Descriu           the metadata, the join's name and the polygons made self-contained
#include "topogen/selection_extract_internal.h"

#include "topogen/extract_metadata.h"

#include "docrel/doc_utilities.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "rel/metadata_versions.h"
#include "rel/polygon_arc_source.h"
#include "rel/technical_comments.h"
#include "topo/polygon_emancipation.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kxdesat
{
// The appended layer's description keeps the arcs it stood on: it names the join instead, which
// the emancipation then reads.
bool DESAT_SELECCIO::ApuntaArcsUnits()
{
    char relatiu[MIDA_CAMI], carpeta[MIDA_CAMI];
    if (!DonaCamiAbsolut(relatiu, (arcs_units + ".arc").c_str()))
        CopiaCadenaLimitada(relatiu, (arcs_units + ".arc").c_str(), sizeof relatiu);
    char absolut[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta,
                         DonaCamiAbsolut(absolut, nom_vec.c_str()) ? absolut : nom_vec.c_str());
    FesCamiRelatiu(carpeta, relatiu);
    const int rel4 = EstatVersMetaDadesAlmenys4(nom_rel.c_str());
    if (rel4 < 0) return false;
    if (rel4) return EscriuFitxerArcsDePoligonsREL(nom_rel.c_str(), relatiu);
    if (EscriuClauDoc(B.c_str(), ".dvp", "ARC source", relatiu, 1) == 0) return true;
    MostraErrorEscriptura(nom_doc.c_str());
    return false;
}

// The description, the join's name and the polygons made self-contained belong to the layer as
// much as its files: the copies are kept until the last of them is written.
bool DESAT_SELECCIO::Descriu()
{
    if (DesaMetaDadesSeleccio(ctx, afegeix ? 0 : 1, &env_capa)) return false;
    if (!arcs_units.empty() && !ApuntaArcsUnits()) return false;
    if (!poligons || !(ctx->opcions & SELECCIO_ENTRADA_CONVERTIDA)) return true;
    // Freed when memory runs out under the emancipation too.
    const std::unique_ptr<char, void (*)(void *)> base(strdup(B.c_str()), free);
    if (!base)
    {
        MostraSenseMemoria();
        return false;
    }
    PARAMETRES_EMANCIPACIO p{};
    p.capa_poligons = base.get();
    return EmancipaCapaPoligons(&p) == 0;
}
} // namespace kxdesat
