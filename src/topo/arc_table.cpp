// The table of the arc layer a run is built from, and the arc attribute of kind 2 read through it.
#include "topo/polygon_building.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel1.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/rel_table_open.h"
#include "rel/rel_versions.h"

#include <cstdlib>
#include <cstring>
#include <string>

uint32_t ObreTaulaArcsCiclat(CONTEXT_CICLAT *ctx)
{
    std::string nom = std::string(ctx->nom_arcs ? ctx->nom_arcs : "") + "A.rel";
    if (nom.size() >= MIDA_CAMI)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    char rel[MIDA_CAMI];
    DonaCamiAbsolut(rel, nom.c_str());
    if (EsREL4(rel))
    {
        if (ObreTaulaDeREL(rel, &ctx->taula_bd_arcs, nullptr, 0) < 0) return 1;
        if (ctx->taula_bd_arcs.tipus != TAULA_BD_DBF)
        {
            MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
            TancaTaulaArcsCiclat(ctx);
            return 1;
        }
        ctx->taula_arcs = static_cast<BASE_DADES_XP *>(ctx->taula_bd_arcs.taula);
    }
    else
    {
        // An older layout: the table beside its ".rel", described by it.
        std::string dbf = std::string(ctx->nom_arcs) + "A.dbf";
        ctx->taula_arcs = ObreDBFAmbREL(dbf.c_str());
        if (!ctx->taula_arcs) return 1; // the opening's own message
        if (ObreTaulesAssociadesBDXP(ctx->taula_arcs) != 0)
        {
            TancaTaulaArcsCiclat(ctx);
            return 1;
        }
    }
    if (ctx->taula_arcs->IdGrafic >= ctx->taula_arcs->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        TancaTaulaArcsCiclat(ctx);
        return 1;
    }
    return 0;
}

void TancaTaulaArcsCiclat(CONTEXT_CICLAT *ctx)
{
    if (ctx->taula_bd_arcs.taula)
    {
        BASE_DADES_XP *t = static_cast<BASE_DADES_XP *>(ctx->taula_bd_arcs.taula);
        if (ctx->taula_bd_arcs.tipus == TAULA_BD_DBF && t->pf)
            TancaFitxerBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        AlliberaTaulaBD(&ctx->taula_bd_arcs);
        ctx->taula_bd_arcs = TAULA_BD{};
    }
    else if (ctx->taula_arcs)
    {
        if (ctx->taula_arcs->pf) TancaFitxerBDXP(ctx->taula_arcs, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        AlliberaBDXPAmbAssociades(ctx->taula_arcs);
    }
    ctx->taula_arcs = nullptr;
}

uint32_t PreparaAtributArcsCiclat(CONTEXT_CICLAT *ctx)
{
    if (ctx->tipus_ciclat != CICLAT_ATRIBUT_ARCS)
    {
        MostraErrorMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, static_cast<long>(__LINE__),
                            "arc_table");
        return 1;
    }
    if (ObreTaulaArcsCiclat(ctx)) return 1;
    ctx->index_valors_arcs = IndexaTaulaArcsCiclat(ctx, ctx->camp_enllac_arcs, ctx->camp_arcs);
    return ctx->index_valors_arcs ? 0 : 1;
}

namespace
{
bool SenseCamp(uint32_t c)
{
    return c == static_cast<uint32_t>(-1) || c == static_cast<uint32_t>(-4);
}
} // namespace

INDEX_REGISTRES_ELEMENT *IndexaTaulaArcsCiclat(CONTEXT_CICLAT *ctx, uint32_t enllac, uint32_t camp)
{
    BASE_DADES_XP *t = ctx->taula_arcs;
    if (uint16_t error =
            ComprovaCampTaulaCiclat(t, SenseCamp(enllac) ? static_cast<uint32_t>(-1) : enllac, camp))
    {
        MostraErrorMissatge(error);
        return nullptr;
    }
    bool obert = t->pf != nullptr;
    if (!obert && ObreFitxerBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, t->NomFitxer);
        return nullptr;
    }
    const CAMP_BD_XP &id = t->Camp[t->IdGrafic];
    INDEX_REGISTRES_ELEMENT *index = IndexaRegistresPerIdGrafic(
        t->pf, ctx->n_arcs, t->nregistres, t->OffsetPrimerRegistre, t->BytesPerRegistre, id.BytesAcumulats,
        id.BytesPerCamp); // null after the indexer's message
    if (!obert) TancaFitxerBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    return index;
}

uint32_t LlegeixArcsLogicsCiclat(CONTEXT_CICLAT *ctx, const INDEX_REGISTRES_ELEMENT *index, uint32_t enllac,
                                 uint32_t camp, uint8_t *cert)
{
    BASE_DADES_XP *t = ctx->taula_arcs;
    if (!t || !index)
    {
        MostraErrorMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, static_cast<long>(__LINE__),
                            "arc_table");
        return 1;
    }
    bool associada = !SenseCamp(enllac);
    uint32_t link = associada ? enllac : MAX_TIPUS_NUMERADOR_CAMP_DBF;
    bool f_propi = !t->pf;
    if (f_propi && ObreFitxerBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, t->NomFitxer);
        return 1;
    }
    if (associada && ObreFitxerBDXP(t, link) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, t->NomFitxer);
        if (f_propi) TancaFitxerBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        return 1;
    }
    std::string valor(DonaAmpladaCampBDXP(t, link, camp) + 1, '\0');
    for (uint32_t a = 0; a < ctx->n_arcs; a++)
    {
        const INDEX_REGISTRES_ELEMENT &ix = index[a];
        cert[a] = ix.n > 0 &&
                  LlegeixCellaDUnIdGrafic_DBF(valor.data(), t, link, camp, 0,
                                              -static_cast<int64_t>(ix.offset), ix.n) &&
                  NormalitzaValorLogic(valor[0], 'F') != 'F';
    }
    if (associada) TancaFitxerBDXP(t, link);
    if (f_propi) TancaFitxerBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    return 0;
}

void AlliberaAtributArcsCiclat(CONTEXT_CICLAT *ctx)
{
    free(ctx->index_valors_arcs);
    ctx->index_valors_arcs = nullptr;
    TancaTaulaArcsCiclat(ctx);
}
