// Saving the selected elements of a layer: the preparation of the output.
//
//   PreparaNova        a new layer: its file and an empty table of the input's structure
//   PreparaComuna      what every output needs: the tables and the input opened, the input's
//                      elements read, the polygons' arc lists and the universal polygon's record
//   CampsNodes         the node fields of an arc table, renumbered at the end
#include "topogen/selection_extract_internal.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel_description.h"
#include "dbf/dbf_settings.h"
#include "general/file_system.h"
#include "general/message_boxes.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kxdesat
{
namespace
{
// Gives `f`, opened and not used yet, the buffer `memoria`.
void AmpliaMemoriaFlux(FILE *f, std::vector<char> &memoria)
{
    memoria.resize(MIDA_BLOC_REGISTRES_DBF);
    setvbuf(f, memoria.data(), _IOFBF, memoria.size());
}
} // namespace

bool DESAT_SELECCIO::PreparaNova()
{
    f_sortida = ObreFitxer(nom_vec.c_str(), "w+b");
    if (!f_sortida)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_vec.c_str());
        return false;
    }
    bd_sortida = CreaBDXP(0);
    if (!bd_sortida || CopiaBDXP(bd_sortida, ctx->taula) != 0)
    {
        MostraSenseMemoria();
        return false;
    }
    bd_sortida->nregistres = 0;
    bd_sortida->pf = nullptr;
    bd_sortida->FitxerMemoria = nullptr;
    bd_sortida->ModeAcces = 0;
    if (CreaNouFitxerDBF(bd_sortida, nom_taula.c_str(), g_ModeInteraccio == 1) != 1)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_taula.c_str());
        return false;
    }
    mida_cap_sortida = bd_sortida->OffsetPrimerRegistre;
    return true;
}

bool DESAT_SELECCIO::PreparaComuna()
{
    AmpliaMemoriaFlux(f_sortida, memoria_sortida);
    if (ObreFitxerBDXP(ctx->taula, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0 || !ctx->taula->pf)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, ctx->taula->NomFitxer);
        return false;
    }
    taula_entrada_oberta = true;
    if (reformata && !EixamplaTaulaSortida()) return false;
    lector_taula.emplace(ctx->taula->pf);
    f_taula = ObreFitxer(nom_taula.c_str(), "r+b");
    if (f_taula) AmpliaMemoriaFlux(f_taula, memoria_taula);
    if (!f_taula || fseeko(f_taula, off_t(mida_cap_sortida), SEEK_SET) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_taula.c_str());
        return false;
    }
    if (ObreFitxersContextSeleccio(ctx, "rb")) return false;
    FILE *f_entrada = ctx->f_principal ? ctx->f_principal : ctx->f_arcs;
    CAPCALERA_VECTOR cap;
    if (fseeko(f_entrada, 0, SEEK_SET) != 0 || LlegeixCapcaleraVectorV11(f_entrada, ctx->tipus_entrada, &cap) != 0)
        return false;
    indicadors_entrada = cap.indicadors;
    alcades = ctx->indicador_3d != 0 && !de_nodes;
    if (poligons)
    {
        // Record 0 is the universal polygon's, blank until it is traced.
        std::vector<unsigned char> blanc(mida_reg_sortida, ' ');
        if (!EscriuRegistre(blanc.data(), 0)) return false;
        seguent = 1;
        const std::string nom_pol = std::string(ctx->base_entrada) + ".pol";
        for (uint32_t i = primer; i < sel->n_objectes; i++)
            if (poligons_triats.empty() || poligons_triats.back() != sel->llista[i].element)
                poligons_triats.push_back(sel->llista[i].element);
        registres_poligons_triats.resize(poligons_triats.size());
        if (!LlegeixRegistresPoligonsTriats(ctx->f_principal, ctx->n_elements, n_arcs_entrada,
                                            poligons_triats.data(), poligons_triats.size(),
                                            registres_poligons_triats.data(), nom_pol.c_str(), true))
            return false;
        if (!(f_llistes = ObreFitxer(nom_pol.c_str(), "rb")))
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_pol.c_str());
            return false;
        }
        lector_llistes.emplace(f_llistes);
        if (afegeix)
        {
            if (!(f_llistes_existents = proteccio.ObreCopia(nom_vec, msg_general::No_puc_obrir_s)))
                return false;
            lector_llistes_existents.emplace(f_llistes_existents);
        }
        return true;
    }
    if (de_nodes)
    {
        arcs_entrada = LlegeixRegistresArcs(ctx->f_arcs, ctx->n_arcs, nullptr, true);
        nodes_entrada = arcs_entrada ? LlegeixRegistresNodes(ctx->f_principal, ctx->n_elements, nullptr, true) : nullptr;
        if (!nodes_entrada) return false;
    }
    else if (arcs)
    {
        arcs_entrada = LlegeixRegistresArcs(ctx->f_arcs, ctx->n_elements, nullptr, true);
        if (!arcs_entrada) return false;
    }
    if (alcades)
    {
        z_entrada = punts ? LlegeixRegistres3DPunts(ctx->f_arcs, ctx->n_elements, nullptr, nullptr)
                          : LlegeixRegistres3DArcs(ctx->f_arcs, arcs_entrada, ctx->n_elements, nullptr, nullptr);
        if (!z_entrada) return false;
        if (!ObreNouFitxerTopologic3D(&f_z, &nom_z, nullptr, nullptr, nullptr)) return false;
    }
    // Points follow their header; arc vertices are written from the start and moved at the end.
    if (fseeko(f_sortida, punts ? MIDA_CAPCALERA_VECTOR : 0, SEEK_SET) != 0)
    {
        MostraErrorEscriptura(nom_vec.c_str());
        return false;
    }
    return true;
}

// The node fields of an arc table, whose values are renumbered at the end.
void DESAT_SELECCIO::CampsNodes()
{
    if (!arcs) return;
    const BASE_DADES_XP *bd = ctx->taula;
    const uint32_t camps[2] = {CampGeoTopoTaula(bd, GEOTOPO_NODE_INI), CampGeoTopoTaula(bd, GEOTOPO_NODE_FI)};
    for (int k = 0; k < 2; k++)
        if (camps[k] < bd->ncamps)
        {
            offset_nodes_sortida[k] = bd->Camp[camps[k]].BytesAcumulats;
            amplada_nodes_sortida[k] = DonaAmpladaCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, camps[k]);
            if (uint64_t(offset_nodes_sortida[k]) + amplada_nodes_sortida[k] > mida_reg_entrada)
                amplada_nodes_sortida[k] = 0;
            else
                camps_nodes[k] = camps[k];
        }
}
} // namespace kxdesat
