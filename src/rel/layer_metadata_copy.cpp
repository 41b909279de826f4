#include "rel/layer_metadata_copy.h"

#include "general/paths.h"
#include "general/strings.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/rel_names.h"
#include "relformat/rel_versions.h"
#include "win32/codepages.h"

#include <string>

uint32_t CopiaMetaDadesFitxer(const char *desti, const char *font, uint32_t opcions)
{
    if (!desti || !font) return MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE;
    METADADES_CAPA *md = nullptr;
    uint32_t mascara = LlegeixMetaDades(font, &md, nullptr, opcions);
    if (mascara == 0 && md)
    {
        if (!(opcions & (DESA_MD_NOMES_REL4 | DESA_MD_NOMES_DOC)))
        {
            char extensio[MIDA_CAMI];
            DonaExtensio(extensio, sizeof extensio, font);
            std::string rel =
                KxIgualsSenseCas1252(extensio, "rel") ? font : DonaNomFitxerRel(font, nullptr, false);
            opcions |= EsREL4(rel.c_str()) ? DESA_MD_NOMES_REL4 : DESA_MD_NOMES_DOC;
        }
        // A copy that was not written is not a success: the writer's mask (its warnings aside)
        // tells the caller, after the writer's own message.
        mascara = DesaMetaDades(desti, md, nullptr, nullptr, opcions) & ~static_cast<uint32_t>(DESA_MD_AVIS);
    }
    AlliberaMetaDades(md);
    return mascara;
}
