// The source polygon layer of a rebuild: its ".pol" (polygons and the two polygons of each arc),
// its table through its "P.rel" (a REL 4 table handle or an older table with REL 1 links), the
// record index by polygon and the record buffers that the comparisons and the new table use.
#include "topo/polygon_building.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel1.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "odbc/join_values.h"
#include "odbc/table_handle.h"
#include "rel/rel_table_open.h"
#include "relformat/rel_versions.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace
{
// Loads the source side of a rebuild into the run's context and takes it down again.
// AssignaAtributsPoligons reads the polygon count, opens the table through one of two helpers
// chosen by the kind of its REL, and from that table builds the record index and sizes the record
// buffers. On failure the code leaves what it has opened in the context, so AlliberaPoligonsOrigen
// has to run after a failed load as well as after a good one.
const uint32_t CAP = static_cast<uint32_t>(-1);

bool SenseCamp(uint32_t c)
{
    // Two values stand for no field, 4294967295 (-1) and 4294967292 (-4) as unsigned numbers, so a
    // test against CAP alone would let the second through as a field index.
    return c == CAP || c == static_cast<uint32_t>(-4);
}

bool PerValor(uint32_t tipus)
{
    return tipus == 3 || tipus == 4 || tipus == 5 || tipus == 9;
}

// The handle in taula_bd_origen owns the table and taula_origen is only a second pointer to it,
// which is why the release goes through the handle when there is one.
uint32_t ObreTaulaREL4(CONTEXT_CICLAT *ctx, const char *rel)
{
    if (ObreTaulaDeREL(rel, &ctx->taula_bd_origen, nullptr, 0) < 0) return 1;
    if (ctx->taula_bd_origen.tipus != TAULA_BD_DBF)
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        return 1;
    }
    ctx->taula_origen = static_cast<BASE_DADES_XP *>(ctx->taula_bd_origen.taula);
    // An index at or past ncamps means the table has no such field; Camp[IdGrafic] is read later
    // without another check.
    if (ctx->taula_origen->IdGrafic >= ctx->taula_origen->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return 1;
    }
    // The logic path is tried first, and when it applies the dissolve path is not opened. Either
    // way the pairs end up in valors_dissolucio, which therefore can hold logic values too.
    bool logic = LogicPerCami(ctx);
    if (logic || (PerValor(ctx->tipus_ciclat) && DissolPerCami(ctx)))
    {
        // The values of each polygon reached through the path, indexed by polygon.
        ACCES_A_CAMP_BD4 *acces = logic ? &ctx->acces_logic : &ctx->acces_dissolucio;
        if (!Cadena_a_AccesACampBD4(&ctx->taula_bd_origen, acces,
                                    logic ? ctx->cami_logic : ctx->cami_dissolucio, ESTIL_ACCES_ALIES, 1))
            return 1;
        ctx->valors_dissolucio =
            DonaParellesValorsCamps(&ctx->taula_bd_origen, acces, 1, SENSE_DIFERENTS_ODBC, 0, 0, 0);
        if (!ctx->valors_dissolucio) return 1;
        ctx->index_valors_origen = IndexaIdentificadorsLlista(ctx->valors_dissolucio, ctx->n_poligons_origen);
        if (!ctx->index_valors_origen) return 1;
    }
    return 0;
}

// Here taula_origen owns the table and the handle is left alone, which is how the release tells
// the two cases apart. The field checks share one exit, so a single message is shown.
uint32_t ObreTaulaREL1(CONTEXT_CICLAT *ctx)
{
    uint32_t tipus = ctx->tipus_ciclat;
    // The table beside its ".rel", described by it.
    std::string dbf = std::string(ctx->nom_poligons_origen) + "P.dbf";
    ctx->taula_origen = ObreDBFAmbREL(dbf.c_str());
    if (!ctx->taula_origen) return 1; // the opening's own message
    if (ObreTaulesAssociadesBDXP(ctx->taula_origen) != 0) return 1;
    uint16_t error = 0;
    if (tipus == CICLAT_ELIMINACIO && (ctx->criteris_eliminacio & ELIMINA_PER_CAMP_LOGIC))
    {
        if (SenseCamp(ctx->camp_logic))
            error = msg_general::Cap_camp_indicat;
        else
            error = ComprovaCampTaulaCiclat(ctx->taula_origen, ctx->camp_enllac_logic, ctx->camp_logic);
    }
    else if (PerValor(tipus) && !SenseCamp(ctx->camp_dissolucio))
        error = ComprovaCampTaulaCiclat(
            ctx->taula_origen, SenseCamp(ctx->camp_enllac_dissolucio) ? CAP : ctx->camp_enllac_dissolucio,
            ctx->camp_dissolucio);
    if (error)
    {
        MostraErrorMissatge(error);
        return 1;
    }
    if (ctx->taula_origen->IdGrafic >= ctx->taula_origen->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return 1;
    }
    return 0;
}

// Bytes for one compared value, plus one. When no single field is compared the whole record
// counts. For a linked field the wider of the link field and the field it reaches decides: widths
// 6 and 20 give 21.
size_t MidaValor(const CONTEXT_CICLAT *ctx)
{
    const BASE_DADES_XP *t = ctx->taula_origen;
    if (PerValor(ctx->tipus_ciclat) && DissolPerCami(ctx)) return ctx->valors_dissolucio->AmpladaSegon + 1;
    if (!PerValor(ctx->tipus_ciclat) || SenseCamp(ctx->camp_dissolucio)) return t->BytesPerRegistre + 1;
    if (SenseCamp(ctx->camp_enllac_dissolucio)) return t->Camp[ctx->camp_dissolucio].BytesPerCamp + 1;
    return std::max(DonaAmpladaCampBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF, ctx->camp_enllac_dissolucio),
                    DonaAmpladaCampBDXP(t, ctx->camp_enllac_dissolucio, ctx->camp_dissolucio)) +
           1;
}

// The table step of the run reads whole records into the same buffers, so none is shorter than a
// record.
size_t MidaBuffer(const CONTEXT_CICLAT *ctx)
{
    // With records of 120 bytes and a field of 10, MidaValor gives 11 and the buffer 121; a path
    // value of 200 raises it to 201.
    return std::max<size_t>(MidaValor(ctx), ctx->taula_origen->BytesPerRegistre + 1);
}
} // namespace

// A field of the table itself (link -1) or of the table a REL 1 link field reaches: 0, or the
// message that refuses it.
uint16_t ComprovaCampTaulaCiclat(const BASE_DADES_XP *t, uint32_t enllac, uint32_t camp)
{
    if (enllac == CAP) return camp < t->ncamps ? 0 : msg_general::Camp_no_existeix_taula;
    // The link's range is checked before Camp[enllac] is read, and the link's kind before its
    // associated table is looked at.
    if (enllac >= t->ncamps) return msg_general::Camp_enllac_no_existeix;
    const CAMP_BD_XP &l = t->Camp[enllac];
    if (l.visible != CAMP_DBF_LINK_REL1) return msg_general::Camp_no_es_enllac;
    if (camp >= l.TaulaAssociadaREL1.ncamps) return msg_general::Camp_no_existeix_taula_associada;
    return 0;
}

// Returns 0 with the source ready, or 1 after a failed step. The order matters: the count from the
// .pol sizes both the value index and the record index, and the table must be known before the
// buffers are sized.
uint32_t AssignaAtributsPoligons(CONTEXT_CICLAT *ctx)
{
    uint32_t tipus = ctx->tipus_ciclat;
    if (!EsCiclatRefet(tipus))
    {
        ErrorIntern(__LINE__, "polygon_source");
        return 1;
    }
    std::string pol = std::string(ctx->nom_poligons_origen) + ".pol";
    ctx->f_poligons_origen = ObreFitxer(pol.c_str(), "rb");
    if (!ctx->f_poligons_origen)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, pol);
        return 1;
    }
    CAPCALERA_VECTOR c;
    if (LlegeixCapcaleraVectorV11(ctx->f_poligons_origen, ".pol", &c, pol.c_str())) return 1;
    if (c.indicadors & (0x08 | 0x40))
    {
        MostraErrorMissatge(msg_general::Poligons_multiples_no_refets);
        return 1;
    }
    ctx->lectura_parcial_pol_arc = 0;
    ctx->n_poligons_origen = c.n_elements;

    char rel[MIDA_CAMI];
    DonaCamiAbsolut(rel, (std::string(ctx->nom_poligons_origen) + "P.rel").c_str());
    if (EsREL4(rel))
    {
        if (ObreTaulaREL4(ctx, rel)) return 1;
    }
    else if ((PerValor(tipus) && DissolPerCami(ctx)) || LogicPerCami(ctx))
    {
        // A field path needs the table description of the newer layout.
        MostraErrorMissatge(msg_general::Operacio_no_possible_REL1_s,
                            std::string(ctx->nom_poligons ? ctx->nom_poligons : "") + ".pol");
        return 1;
    }
    else if (ObreTaulaREL1(ctx))
        return 1;
    BASE_DADES_XP *t = ctx->taula_origen;
    // The index below reads the records through t->pf, so the file is opened here unless opening
    // the table already did it.
    if (!t->pf && ObreFitxerBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, t->NomFitxer);
        return 1;
    }

    const CAMP_BD_XP &id = t->Camp[t->IdGrafic];
    // The identifiers are read from the file by offset and width, since a polygon may have several
    // records or none and record numbers need not match polygon numbers.
    ctx->index_registres_origen =
        IndexaRegistresPerIdGrafic(t->pf, ctx->n_poligons_origen, t->nregistres, t->OffsetPrimerRegistre,
                                   t->BytesPerRegistre, id.BytesAcumulats, id.BytesPerCamp);
    if (!ctx->index_registres_origen) return 1;
    ctx->poligons_arc_origen = reinterpret_cast<uint32_t(*)[2]>(
        LlegeixPoligonsDeCadaArc(ctx->f_poligons_origen, ctx->n_arcs, pol.c_str(), true));
    if (!ctx->poligons_arc_origen) return 1;
    ctx->poligons_origen = LlegeixRegistresPoligons(ctx->f_poligons_origen, ctx->n_poligons_origen,
                                                    ctx->n_arcs, pol.c_str(), true);
    if (!ctx->poligons_origen) return 1;

    // The lists must hold the largest number of records or values that one polygon has. If one
    // polygon has 3 records and another 5 values, b ends as 5; without any it is 1.
    uint32_t b = std::max(DonaMaximRegistresElement(ctx->index_registres_origen, ctx->n_poligons_origen), 1u);
    for (uint32_t i = 0; ctx->index_valors_origen && i < ctx->n_poligons_origen; i++)
        b = std::max(b, ctx->index_valors_origen[i].NParelles);
    ctx->registres_sortida.n = b;
    bool nomes_b = tipus == CICLAT_ELIMINACIO || tipus == CICLAT_ETIQUETES;
    size_t mida = MidaBuffer(ctx);
    for (LLISTA_REGISTRES_CICLAT *l : {&ctx->registres_a, &ctx->registres_b})
    {
        // Elimination and label runs get only the registres_b list.
        if (nomes_b && l == &ctx->registres_a) continue;
        l->buffers = CreaLlistaBuffers(b, mida, LLISTA_BUFFERS_BLANCS);
        if (!l->buffers) return 1;
        l->n = b;
    }
    return 0;
}

// Undoes AssignaAtributsPoligons at whatever point it stopped. Pointers given to free are cleared
// afterwards, so a second call does not free them again.
void AlliberaPoligonsOrigen(CONTEXT_CICLAT *ctx)
{
    free(ctx->index_registres_origen);
    ctx->index_registres_origen = nullptr;
    AlliberaParellesValors(&ctx->valors_dissolucio);
    free(ctx->index_valors_origen);
    ctx->index_valors_origen = nullptr;
    AlliberaAccesACampBD4(&ctx->acces_dissolucio);
    AlliberaAccesACampBD4(&ctx->acces_logic);
    // With a REL 4 table taula_origen points at the same object as the handle, so only one of the
    // two branches may release it.
    if (ctx->taula_bd_origen.taula)
    {
        BASE_DADES_XP *t = static_cast<BASE_DADES_XP *>(ctx->taula_bd_origen.taula);
        if (ctx->taula_bd_origen.tipus == TAULA_BD_DBF && t->pf)
            TancaFitxerBDXP(t, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        AlliberaTaulaBD(&ctx->taula_bd_origen);
        ctx->taula_bd_origen = TAULA_BD{};
    }
    else if (ctx->taula_origen)
    {
        if (ctx->taula_origen->pf) TancaFitxerBDXP(ctx->taula_origen, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        AlliberaBDXPAmbAssociades(ctx->taula_origen);
    }
    ctx->taula_origen = nullptr;
    TancaTaulaArcsCiclat(ctx); // the arc table an elimination read
    free(ctx->arcs_fusio);
    ctx->arcs_fusio = nullptr;
    free(ctx->poligons_origen);
    ctx->poligons_origen = nullptr;
    free(ctx->llistes_origen);
    ctx->llistes_origen = nullptr;
    free(ctx->poligons_arc_origen);
    ctx->poligons_arc_origen = nullptr;
    free(ctx->numero_origen);
    ctx->numero_origen = nullptr;
    if (ctx->f_poligons_origen) fclose(ctx->f_poligons_origen);
    ctx->f_poligons_origen = nullptr;
    // The record lists are released by AlliberaCiclat with the other buffers of the run.
}
