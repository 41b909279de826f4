// The last step of a polygon building run: the ".pol", its "P.dbf" and "P.rel", written as a
// temporary layer beside the result that takes the place of an earlier layer of its name only
// once complete; then the arc layer records the new polygon file.
#include "topo/polygon_building.h"

#include "dbf/dbf_fields.h"

#include "dbf/dbf_descriptors.h"
#include "docrel/process_registration.h"
#include "general/file_system.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/arc_cycles.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/technical_comments.h"
#include "topo/pol_arc.h"
#include "vector/layer_replacement.h"
#include "vector/record_bytes.h"
#include "vector/vector_header.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Picks out kinds 4, 5 and 9 while bit 0x02 of the run's flags is clear. EscriuFitxerPolCiclat
// then adds 0x08 and 0x40 to the header flags, so a change here changes what the ".pol" declares
// about itself.
bool EsKindRefetaAmbParts(const CONTEXT_CICLAT *ctx)
{
    return (ctx->tipus_ciclat == 4 || ctx->tipus_ciclat == 5 || ctx->tipus_ciclat == 9) &&
           !(ctx->indicadors & 0x02);
}

// Returns 1 so that a caller can close, report and fail in one return statement. f may be null,
// for a stream that is already closed.
uint32_t ErrorEscriptura(FILE *f)
{
    if (f) fclose(f);
    MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    return 1;
}

// A kind-1 run that refused dangling arcs marks a version 1.1 arc file with flag 0x04, once. The
// header is rewritten in place: false after the message when it could not be.
bool MarcaArcsSensePenjants(const CONTEXT_CICLAT *ctx)
{
    std::string nom = std::string(ctx->nom_arcs) + ".arc";
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    // An arc file that cannot be opened counts as nothing to mark, not as a failure.
    if (!f) return true;
    CAPCALERA_VECTOR c;
    // The version and flags are looked at only when the header was read without error; until then
    // c holds nothing to rely on.
    bool marca = LlegeixCapcaleraVector(f, ".arc", &c) == 0 && c.versio_major == 1 && c.versio_minor == 1 &&
                 !(c.indicadors & 0x04);
    fclose(f);
    if (!marca) return true;
    // "r+b" keeps the arcs that follow the header; a write mode that truncates would lose them.
    f = ObreFitxer(nom.c_str(), "r+b");
    c.indicadors |= 0x04;
    bool escrita = f && EscriuCapcaleraVector(f, &c) == 0;
    // Buffered bytes may reach the disk only on closing, so a failed fclose counts as a failed
    // write.
    if (f && fclose(f) != 0) escrita = false;
    if (!escrita) MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
    return escrita;
}
// The polygon records, then each polygon's arc list (its sides, 5-byte entries padded to 8), from
// the current position of f, gathered in blocks straight from the sides. 0, or 1 when a write
// fails (no message).
int EscriuPoligonsICostats(FILE *f, const COSTAT_ARC *costats, const REGISTRE_POLIGON *poligons,
                           uint32_t n_pols)
{
    std::vector<uint8_t> bloc;
    bloc.reserve(1 << 16);
    // Writes out the gathered block and empties it. An empty block succeeds without a write, which
    // lets the last call run whether or not anything is left.
    auto buida = [&]()
    {
        bool ok = bloc.empty() || fwrite(bloc.data(), 1, bloc.size(), f) == bloc.size();
        bloc.clear();
        return ok;
    };
    for (uint32_t p = 0; p < n_pols; p++)
    {
        uint8_t b[MIDA_REGISTRE_POLIGON];
        PosaRegistrePoligon(b, poligons[p]);
        bloc.insert(bloc.end(), b, b + sizeof b);
        // Flushing once less than one record of room is left keeps the block within its reserved
        // 65536 bytes, so the vector does not reallocate while records are added.
        if (bloc.size() >= (1 << 16) - sizeof b && !buida()) return 1;
    }
    // i is not reset between polygons: the sides must lie grouped by polygon, in the order of the
    // polygon array, with n_arcs entries for each one.
    uint64_t i = 0;
    for (uint32_t p = 0; p < n_pols; p++)
    {
        uint32_t m = poligons[p].n_arcs;
        for (uint32_t k = 0; k < m; k++, i++)
        {
            uint8_t b[MIDA_ENTRADA_LLISTA_ARCS];
            b[0] = costats[i].indicadors;
            kxle::PosaU32(b + 1, costats[i].arc);
            bloc.insert(bloc.end(), b, b + sizeof b);
            if (bloc.size() >= (1 << 16) - 8 && !buida()) return 1;
        }
        // With 3 arcs the list takes 15 bytes and 1 of padding follows; with 8 arcs it takes 40
        // and the outer remainder turns 8 into 0. The 64-bit product keeps 5 * m from overflowing.
        size_t farciment = (8 - (5ull * m) % 8) % 8;
        bloc.insert(bloc.end(), farciment, 0);
        if (bloc.size() >= (1 << 16) - 8 && !buida()) return 1;
    }
    return buida() ? 0 : 1;
}
} // namespace

// Writes header, arc sides, polygon records and arc lists in one forward pass. On failure the file
// is closed but left on disk; the caller discards the whole temporary layer.
uint32_t EscriuFitxerPolCiclat(CONTEXT_CICLAT *ctx, const char *base)
{
    std::string nom = std::string(base) + ".pol";
    FILE *f = ObreFitxer(nom.c_str(), "w+b");
    if (!f)
    {
        // The message names the final layer, because the user does not know the temporary name in
        // base.
        MostraErrorMissatge(msg_general::No_puc_crear_s, (std::string(ctx->nom_poligons) + ".pol").c_str());
        return 1;
    }
    CAPCALERA_VECTOR c;
    InicialitzaCapcaleraVector(&c);
    CopiaCadenaLimitada(c.tipus, "POL", sizeof c.tipus);
    c.versio_major = 1;
    c.versio_minor = 1;
    c.indicadors = 0x01 | 0x02;
    if (EsKindRefetaAmbParts(ctx)) c.indicadors |= 0x08 | 0x40;
    c.envolupant = ctx->envolupant;
    c.n_elements = ctx->n_poligons;
    if (EscriuCapcaleraVector(f, &c) != 0) return ErrorEscriptura(f);
    // The polygons on each side of each arc, written through a block of bounded size: a block of
    // the whole layer would add to the run's peak at its last step.
    const uint32_t per_bloc = 1u << 16;
    std::vector<uint8_t> b;
    try
    {
        // Each arc takes 8 bytes, so the buffer is at most 524288 bytes. A layer of 100000 arcs
        // goes out in two blocks, of 65536 and 34464 arcs.
        b.resize(8ull * std::min(per_bloc, ctx->n_arcs));
    }
    catch (const std::bad_alloc &)
    {
        fclose(f);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    for (uint32_t primer = 0; primer < ctx->n_arcs; primer += per_bloc)
    {
        const uint32_t n = std::min(per_bloc, ctx->n_arcs - primer);
        for (uint32_t k = 0; k < n; k++)
        {
            const uint32_t a = primer + k;
            // Entries 2a and 2a + 1 of costats belong to arc a, and go out as two consecutive
            // 32-bit values.
            kxle::PosaU32(&b[8ull * k], static_cast<uint32_t>(ctx->costats[2 * a]));
            kxle::PosaU32(&b[8ull * k + 4], static_cast<uint32_t>(ctx->costats[2 * a + 1]));
        }
        if (fwrite(b.data(), 1, 8ull * n, f) != 8ull * n) return ErrorEscriptura(f);
    }
    // Must come before the polygon records are written, since they are serialised from this same
    // array and would go out without what is computed here.
    if (CalculaOffsetsLlistesArcsPol(ctx->poligons, ctx->n_poligons, ctx->n_arcs))
    {
        fclose(f);
        return 1;
    }
    if (EscriuPoligonsICostats(f, ctx->costats_anell, ctx->poligons, ctx->n_poligons))
        return ErrorEscriptura(f);
    // Flushing first brings out a write error while the stream is still open and ErrorEscriptura
    // can close it.
    if (fflush(f) != 0) return ErrorEscriptura(f);
    // After fclose the stream is gone even if the call failed, so null is passed to avoid closing
    // it twice.
    if (fclose(f) != 0) return ErrorEscriptura(nullptr);
    return 0;
}

namespace
{
// A rebuild keeps the source polygon layer's metadata instead of the arc layer's.
bool MetadadesOrigen(CONTEXT_CICLAT *ctx)
{
    std::string nom = std::string(ctx->nom_poligons_origen ? ctx->nom_poligons_origen : "") + ".pol";
    METADADES_CAPA *llegides = nullptr;
    uint32_t r = LlegeixMetaDades(nom.c_str(), &llegides, nullptr, 2);
    // An unusable reading gives no copy. The record that was read is released in either case, and
    // the context's own metadata is replaced only once the copy exists, so a failure leaves it as
    // it was.
    METADADES_CAPA *copia = (r & MD_LLEGIDA_NO_USABLE) ? nullptr : DuplicaMetaDades(llegides, 0x2000000);
    if (llegides) AlliberaMetaDades(llegides);
    if (!copia) return false;
    if (ctx->metadades) AlliberaMetaDades(ctx->metadades);
    ctx->metadades = copia;
    return true;
}

// The lineage line of the run's kind; empty for kind 8.
std::string LiniaLlinatge(const CONTEXT_CICLAT *ctx)
{
    // The lineage name wins over the source polygon name; with neither, the text is built with an
    // empty name.
    const char *origen = ctx->nom_origen_llinatge   ? ctx->nom_origen_llinatge
                         : ctx->nom_poligons_origen ? ctx->nom_poligons_origen
                                                    : "";
    switch (ctx->tipus_ciclat)
    {
    case CICLAT_ARCS:
        return FormataMissatge(msg_general::Poligons_des_d_arcs_s_s, ctx->nom_arcs, ".arc");
    case CICLAT_ATRIBUT_ARCS:
    {
        // Selection conditions come first, then the field path, and last the field of the arc
        // table; the first one present decides the wording.
        if (ctx->condicions_arcs)
            return FormataMissatge(msg_general::Poligons_arcs_seleccionats_s_s, ctx->nom_arcs, ".arc");
        std::string camp;
        if (ctx->cami_arcs && ctx->cami_arcs[0])
            camp = ctx->cami_arcs;
        else if (ctx->taula_arcs)
        {
            // The link values -1 and -4 are not passed on as they are:
            // MAX_TIPUS_NUMERADOR_CAMP_DBF goes in their place.
            uint32_t link = ctx->camp_enllac_arcs == static_cast<uint32_t>(-1) ||
                                    ctx->camp_enllac_arcs == static_cast<uint32_t>(-4)
                                ? MAX_TIPUS_NUMERADOR_CAMP_DBF
                                : ctx->camp_enllac_arcs;
            const char *nom = DonaNomCampBDXP(ctx->taula_arcs, link, ctx->camp_arcs, false);
            camp = nom ? nom : "";
        }
        return FormataMissatge(msg_general::Poligons_arcs_camp_s_de_s_s, camp, ctx->nom_arcs, ".arc");
    }
    case 3:
    case 4:
    case 5:
    case 9:
    {
        // The asterisk stays when no dissolving field can be named. A path takes precedence over a
        // field number, and the number is used only below ncamps, which keeps the read inside the
        // Camp array.
        std::string camp = "*";
        const BASE_DADES_XP *t = ctx->taula_origen;
        uint32_t c = ctx->camp_dissolucio;
        if (DissolPerCami(ctx))
        {
            const char *nom = ctx->taula_bd_origen.taula
                                  ? DonaNomCampAccesBD4(&ctx->taula_bd_origen, &ctx->acces_dissolucio, false)
                                  : nullptr;
            camp = nom ? nom : ctx->cami_dissolucio;
        }
        else if (t && c != static_cast<uint32_t>(-1) && c != static_cast<uint32_t>(-4) && c < t->ncamps)
            camp = t->Camp[c].NomCamp;
        return FormataMissatge(ctx->tipus_ciclat == 3 ? msg_general::Poligons_i_taula_refets_camp_s_de_s_s
                                                      : msg_general::Poligons_dissolts_camp_s_de_s_s,
                               camp, origen, ".pol");
    }
    case 6:
        return FormataMissatge(msg_general::Poligons_agrupats_arcs_s_s, ctx->nom_arcs, ".arc");
    case CICLAT_ELIMINACIO:
        return FormataMissatge(msg_general::Poligons_eliminats_de_s_s, origen, ".pol");
    default:
        return std::string();
    }
}
} // namespace

uint32_t EscriuMetadadesPoligonsCiclat(CONTEXT_CICLAT *ctx, const char *base)
{
    if (EsCiclatRefet(ctx->tipus_ciclat) && !MetadadesOrigen(ctx)) return 1;
    // Taken only after MetadadesOrigen, which may free the record the context held and put another
    // in its place.
    METADADES_CAPA *md = ctx->metadades;
    if (!md) return 1;
    ENVOLUPANT &ambit = md->Ambit.EXTENT;
    const ENVOLUPANT &env = ctx->envolupant;
    // The declared extent is kept while it contains the new envelope: 0 to 100 stays for polygons
    // spanning 10 to 90. If they reach 120, or flag 0x10 is set, it becomes exactly the envelope,
    // not the union of both.
    bool conte =
        ambit.MinX <= env.MinX && ambit.MinY <= env.MinY && ambit.MaxX >= env.MaxX && ambit.MaxY >= env.MaxY;
    if ((ctx->indicadors & 0x10) || !conte) ambit = env;

    std::string arcs = std::string(ctx->nom_arcs) + ".arc";
    char absolut[MIDA_CAMI];
    if (!DonaCamiAbsolut(absolut, arcs.c_str())) CopiaCadenaLimitada(absolut, arcs.c_str(), sizeof absolut);
    CopiaCadenaLimitada(md->DescripcioGeneral.AspectesTecnics.ArcSource, absolut,
                        sizeof md->DescripcioGeneral.AspectesTecnics.ArcSource);

    std::string linia = LiniaLlinatge(ctx);
    if (!linia.empty() &&
        AfegeixLiniaTextIdioma(&md->DescripcioGeneral.AspectesTecnics.comment, linia.c_str(), "\r\n", 0))
        return 1;

    // Lineage and identifier use the final name, although the metadata are saved under the
    // temporary base; the name base will no longer be valid after the replacement.
    std::string pol = std::string(ctx->nom_poligons) + ".pol";
    if (RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr, pol.c_str()))
        return 1;
    md->DescripcioGeneral.objects = 'P';
    // Hands the polygon table over to the metadata and clears the context's pointer, so the caller
    // does not release it a second time. For the two kinds left out, the table stays with the
    // context and the caller frees it.
    if (ctx->taula_poligons && ctx->tipus_ciclat != CICLAT_ELIMINACIO &&
        ctx->tipus_ciclat != CICLAT_ETIQUETES)
    {
        AlliberaTaulaBD(&md->TaulaBD);
        // One record for each polygon.
        InicialitzaTaulaBD(&md->TaulaBD, TAULA_BD_DBF, ctx->taula_poligons, 2);
        ctx->taula_poligons = nullptr;
    }
    // The record was copied from the arc layer's: the polygon layer gets an identifier of its own.
    std::string rel = std::string(ctx->nom_poligons) + "P.rel";
    const char *id = CreaIdentificadorMD(rel.c_str());
    CopiaCadenaLimitada(md->FileIdentifier, id ? id : "", sizeof md->FileIdentifier);
    std::string nom = std::string(base) + ".pol";
    uint32_t r = DesaMetaDades(nom.c_str(), md, nullptr, nullptr, ctx->opcions_desa_metadades);
    // Bits in DESA_MD_AVIS are only warnings and do not make the run fail.
    return (r & ~DESA_MD_AVIS) ? 1 : 0;
}

// Releases the run's context on each path, including the failure to create the temporary layer, so
// callers must not release it again.
uint32_t EscriuFitxerPoligonsCiclat(CONTEXT_CICLAT *ctx)
{
    char *temporal = CreaCapaTemporal(ctx->nom_poligons, ".pol");
    if (!temporal)
    {
        AlliberaCiclat(ctx);
        return 1;
    }
    uint32_t r = EscriuFitxerPolCiclat(ctx, temporal);
    if (!r) r = EscriuRegistresTaulaPoligons(ctx, temporal);
    // Closed even when an earlier step failed, and before the layer is replaced.
    if (EsCiclatRefet(ctx->tipus_ciclat) && ctx->f_poligons_origen)
    {
        fclose(ctx->f_poligons_origen);
        ctx->f_poligons_origen = nullptr;
    }
    if (!r) r = EscriuMetadadesPoligonsCiclat(ctx, temporal);
    // Still set only if the metadata did not take the table over.
    if (ctx->taula_poligons)
    {
        AlliberaBDXP(ctx->taula_poligons);
        ctx->taula_poligons = nullptr;
    }
    // The metadata hold the table: released before its file changes name.
    AlliberaCiclat(ctx);
    // Any earlier failure drops the temporary layer, and the replacement step is not reached.
    if (r)
        DescartaCapaTemporal(temporal);
    else
        r = SubstitueixCapaPerTemporal(temporal, ctx->nom_poligons, ".pol");
    free(temporal);
    if (r) return 1;
    // Only a polygon layer in place is recorded in the arc layer.
    if (ctx->tipus_ciclat == CICLAT_ARCS && ctx->mode_penjants == 0 && !MarcaArcsSensePenjants(ctx)) return 1;
    std::string pol = std::string(ctx->nom_poligons) + ".pol";
    return AfegeixCiclatArcs((std::string(ctx->nom_arcs) + ".arc").c_str(), pol.c_str()) ? 1 : 0;
}
