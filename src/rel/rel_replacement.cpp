#include "rel/rel_replacement.h"

#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "general/strings.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"

#include <cstring>
#include <utility>

namespace
{
// The end of the target's name from its kind letter on ("I.rel"), so that the writer takes the
// file beside it for the same kind of ".rel".
std::string Terminacio(const char *rel)
{
    const char *punt = strrchr(rel, '.');
    if (!punt || punt == rel) return ".rel";
    const char *lletra = punt - 1;
    if (*lletra == '\\' || *lletra == '/' || *lletra == ':') return punt;
    return lletra;
}

bool Falla(uint32_t mascara)
{
    return (mascara & ~static_cast<uint32_t>(DESA_MD_AVIS)) != 0;
}
} // namespace

REL_PREPARAT::REL_PREPARAT(REL_PREPARAT &&altre) noexcept
    : rel(std::move(altre.rel)), temporal(std::move(altre.temporal))
{
    altre.temporal.clear();
}

REL_PREPARAT &REL_PREPARAT::operator=(REL_PREPARAT &&altre) noexcept
{
    if (this != &altre)
    {
        DescartaMetaDadesREL(this);
        rel = std::move(altre.rel);
        temporal = std::move(altre.temporal);
        altre.temporal.clear();
    }
    return *this;
}

REL_PREPARAT::~REL_PREPARAT()
{
    DescartaMetaDadesREL(this);
}

uint32_t PreparaMetaDadesREL(const char *rel, METADADES_CAPA *md, uint32_t flags, uint32_t flags_segona,
                             REL_PREPARAT *preparat)
{
    if (!preparat) return DESA_MD_SENSE_NOM | DESA_MD_NO_ESCRIT;
    DescartaMetaDadesREL(preparat);
    if (!rel || !*rel || !md) return DESA_MD_SENSE_NOM | DESA_MD_NO_ESCRIT;
    // Changes that callers left in the cached model of the target reach it first: the copy
    // starts from what the target holds.
    if (DesaEscripturesIOblidaFitxerINI(rel) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_escriure_a_s, rel);
        return DESA_MD_ERROR_ESCRIPTURA;
    }
    std::string temporal = CreaFitxerTemporalGermaAmbTerminacio(rel, Terminacio(rel).c_str());
    if (temporal.empty())
    {
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, rel);
        return DESA_MD_ERROR_ESCRIPTURA;
    }
    auto descarta = [&](uint32_t mascara)
    {
        OblidaFitxerINI(temporal.c_str());
        DescartaFitxerTemporal(temporal.c_str());
        return mascara;
    };
    if (ComprovaAccesFitxer(rel, 0) == 0 && CopiaFitxer(rel, temporal.c_str(), 1) != 0)
        return descarta(DESA_MD_ERROR_ESCRIPTURA);
    // A record without identifier takes one from the target's name, not from the temporary one.
    if (EsCadenaEnBlanc(md->FileIdentifier))
        CopiaCadenaLimitada(md->FileIdentifier, CreaIdentificadorMD(rel), sizeof md->FileIdentifier);
    uint32_t mascara = DesaMetaDades(temporal.c_str(), md, nullptr, nullptr, flags);
    if (!Falla(mascara) && flags_segona)
        mascara |= DesaMetaDades(temporal.c_str(), md, nullptr, nullptr, flags_segona);
    if (Falla(mascara)) return descarta(mascara);
    // The writer wrote the file back; nothing of it stays cached.
    OblidaFitxerINI(temporal.c_str());
    preparat->rel = rel;
    preparat->temporal = temporal;
    return mascara;
}

bool ConfirmaMetaDadesREL(REL_PREPARAT *preparat)
{
    if (!preparat || preparat->temporal.empty()) return false;
    // What the cache holds of the old target is no longer true.
    OblidaFitxerINI(preparat->rel.c_str());
    const bool fet = SubstitueixFitxerPerTemporal(preparat->temporal.c_str(), preparat->rel.c_str());
    preparat->temporal.clear();
    if (!fet) MostraErrorMissatge(msg_general::No_puc_escriure_a_s, preparat->rel);
    return fet;
}

void DescartaMetaDadesREL(REL_PREPARAT *preparat)
{
    if (!preparat || preparat->temporal.empty()) return;
    OblidaFitxerINI(preparat->temporal.c_str());
    DescartaFitxerTemporal(preparat->temporal.c_str());
    preparat->temporal.clear();
}

uint32_t DesaMetaDadesRELSubstituint(const char *rel, METADADES_CAPA *md, uint32_t flags,
                                     uint32_t flags_segona)
{
    REL_PREPARAT preparat;
    const uint32_t mascara = PreparaMetaDadesREL(rel, md, flags, flags_segona, &preparat);
    if (Falla(mascara)) return mascara;
    return ConfirmaMetaDadesREL(&preparat) ? mascara : DESA_MD_ERROR_ESCRIPTURA;
}
