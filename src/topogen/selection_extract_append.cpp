// Saving the selected elements of a layer: the append to an existing layer.
//
//   PreparaAfegit and its steps  the existing table and arcs checked, the existing elements read
//                                from their copies, their records indexed by element
//   UneixFontsArcs, RestauraFontArcs  polygons over a join of the existing and the input's arcs
//   EixamplaTaulaSortida, AdoptaDisposicioSortida  an existing table of other widths widened
//   IgualsLlevatNodes            records compared but for their node fields
//   IndexaExistents, CercaExistentIgual  the existing elements by cell, and the equal one
//   ColocaExistentsRestants      the existing elements no selected one took the place of
#include "topogen/selection_extract_internal.h"

#include "topogen/extract_arc_sources.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "rel/polygon_arc_source.h"
#include "vector/layer_families.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace kxdesat
{
namespace
{
const char MODUL[] = "topogen/selection_extract_append.cpp";

// Side of the cells: twice the tolerance of equal places.
const double CEL_LA = 2e-5;

// The cell of a coordinate, false when it has none (not finite or too far out).
bool Cel_la(double v, int64_t *c)
{
    double q = std::floor(v / CEL_LA);
    if (!std::isfinite(q) || std::fabs(q) > 1e15) return false;
    *c = int64_t(q);
    return true;
}

uint64_t ClauCel_la(int64_t cx, int64_t cy)
{
    return uint64_t(cx) * 0x9E3779B97F4A7C15ull ^ uint64_t(cy);
}

// The place an element is indexed by.
PUNT_2D LlocElement(const void *e, const char *tipus)
{
    if (EsTipus(tipus, ".pnt"))
    {
        const PUNT_2D *p = static_cast<const PUNT_2D *>(e);
        return *p;
    }
    const ENVOLUPANT &env = EsTipus(tipus, ".arc") ? static_cast<const REGISTRE_ARC *>(e)->envolupant
                                                   : static_cast<const REGISTRE_POLIGON *>(e)->envolupant;
    return {env.MinX, env.MinY};
}
} // namespace

// The existing table holds the input's fields, each maybe at another width: the records of either
// table are laid out as the output's, whose fields widen where the appended values need it.
bool DESAT_SELECCIO::ComprovaTaulaExistent()
{
    BASE_DADES_XP *existent = ObreDBFAmbREL(nom_taula.c_str());
    if (!existent) return false;
    const bool iguals =
        SonMateixosCampsTaules(existent, ctx->taula) && existent->IdGrafic == ctx->taula->IdGrafic;
    mida_cap_sortida = mida_cap_existent = existent->OffsetPrimerRegistre;
    if (iguals)
    {
        disp_existent = DisposicioTaula(existent);
        offset_id_existent = disp_existent.camps[existent->IdGrafic].offset;
        amplada_id_existent = disp_existent.camps[existent->IdGrafic].amplada;
    }
    TancaIAlliberaBDXP(existent, nullptr, 0);
    if (!iguals)
    {
        MostraErrorMissatge(msg_general::Fitxers_s_s_estructura_DBF_diferent, B.c_str(), ctx->base_entrada);
        return false;
    }
    reformata = !SonIgualsDisposicions(disp_existent, disp_entrada);
    return true;
}

// The existing polygons stand on the input's arcs, or on arcs that can be joined with them.
bool DESAT_SELECCIO::ComprovaArcsExistents()
{
    char arcs_existents[MIDA_CAMI];
    DonaFitxerArcsDePoligons(arcs_existents, nom_vec.c_str());
    if (!*arcs_existents) return false;
    const std::string existents = DonaCamiSenseExtensio(arcs_existents);
    std::string a = existents + ".arc";
    std::string b = std::string(ctx->base_arcs ? ctx->base_arcs : "") + ".arc";
    if (EsMateixFitxer(a.c_str(), b.c_str(), false, nullptr) == 1) return true;
    const int unides = UneixFontsArcs(existents);
    if (unides == 2)
        MostraErrorMissatge(msg_general::Font_ARC_fitxers_s_s_diferent, B.c_str(), ctx->base_entrada);
    return unides == 0;
}

bool DESAT_SELECCIO::LlegeixPuntsExistents(bool amb_alcades)
{
    existents_punts.resize(n_existents);
    for (uint32_t k = 0; k < n_existents; k++)
    {
        PUNT_2D p;
        if (fread(&p, 1, sizeof p, f_existent) != sizeof p)
        {
            MostraErrorLectura(nom_vec.c_str());
            return false;
        }
        existents_punts[k] = {p.x, p.y, ELEMENT_NO_COL_LOCAT};
    }
    return !amb_alcades || (z_existent = LlegeixRegistres3DPunts(f_existent, n_existents, nullptr, nullptr));
}

// The existing arcs, and the count of the nodes their numbers run over.
bool DESAT_SELECCIO::LlegeixArcsExistents(bool amb_alcades)
{
    FILE *f_nod = proteccio.NomCopia(nom_nod) ? ObreFitxer(proteccio.NomCopia(nom_nod), "rb") : nullptr;
    CAPCALERA_VECTOR cap_nod;
    bool ok_nod = f_nod && LlegeixCapcaleraVectorV11(f_nod, ".nod", &cap_nod, nom_nod.c_str()) == 0;
    if (f_nod) fclose(f_nod);
    if (!ok_nod)
    {
        if (!f_nod) MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_nod.c_str());
        return false;
    }
    n_nodes_existents = cap_nod.n_elements;
    REGISTRE_ARC *r = LlegeixRegistresArcs(f_existent, n_existents, nom_vec.c_str(), true);
    if (!r) return false;
    existents_arcs.resize(n_existents);
    for (uint32_t k = 0; k < n_existents; k++)
        existents_arcs[k] = {r[k], ELEMENT_NO_COL_LOCAT};
    if (amb_alcades) z_existent = LlegeixRegistres3DArcs(f_existent, r, n_existents, nullptr, nullptr);
    free(r);
    return !amb_alcades || z_existent;
}

// The existing polygons but the universal one, which is traced anew.
bool DESAT_SELECCIO::LlegeixPoligonsExistents(const CAPCALERA_VECTOR &cap)
{
    existent_classe_12 = ClassificaIndicadorsCapcalera(cap.indicadors) != 0;
    if (cap.n_elements == 0)
    {
        MostraErrorLectura(nom_vec.c_str());
        return false;
    }
    n_existents = cap.n_elements - 1;
    REGISTRE_POLIGON *r =
        LlegeixRegistresPoligons(f_existent, cap.n_elements, n_arcs_existents, nom_vec.c_str(), true);
    if (!r) return false;
    existents_poligons.resize(n_existents);
    for (uint32_t k = 0; k < n_existents; k++)
        existents_poligons[k] = {r[k + 1], ELEMENT_NO_COL_LOCAT};
    free(r);
    return true;
}

// The existing layer's elements, after its header `cap`; its heights only when both layers have
// them (either way round a warning says which are left out).
bool DESAT_SELECCIO::LlegeixExistents(const CAPCALERA_VECTOR &cap)
{
    if (poligons) return LlegeixPoligonsExistents(cap);
    n_existents = cap.n_elements;
    const bool existent_3d = (cap.indicadors & INDICADOR_SECCIO_3D) != 0;
    if (!existent_3d && ctx->indicador_3d)
    {
        MostraErrorFormat("%s\n%s", FormataMissatge(msg_general::Fitxer_s_sense_alcades, nom_vec.c_str()).c_str(),
                          DonaTextMissatge(msg_general::Informacio_altimetrica_ignorada).c_str());
        ctx->indicador_3d = 0;
    }
    else if (existent_3d && !ctx->indicador_3d)
        MostraErrorFormat("%s\n%s", FormataMissatge(msg_general::Fitxer_s_amb_alcades, nom_vec.c_str()).c_str(),
                          DonaTextMissatge(msg_general::Informacio_altimetrica_ignorada).c_str());
    const bool amb_alcades = existent_3d && ctx->indicador_3d;
    return punts ? LlegeixPuntsExistents(amb_alcades) : LlegeixArcsExistents(amb_alcades);
}

// The records of each existing element, found by their identifier field in the existing table.
bool DESAT_SELECCIO::IndexaTaulaExistent()
{
    f_taula_existent = proteccio.ObreCopia(nom_taula, msg_general::No_puc_crear_temporal_s);
    if (!f_taula_existent) return false;
    n_registres_existents = LlegeixNombreRegistresDBF(f_taula_existent);
    if (n_registres_existents == 0xFFFFFFFFu)
    {
        MostraErrorLectura(nom_taula.c_str());
        return false;
    }
    const uint32_t n_index = poligons ? n_existents + 1 : n_existents;
    if (n_index && n_registres_existents)
    {
        index_existent =
            IndexaRegistresPerIdGrafic(f_taula_existent, n_index, n_registres_existents, mida_cap_existent,
                                       disp_existent.mida_registre, offset_id_existent, amplada_id_existent);
        if (!index_existent)
        {
            MostraErrorMissatge(msg_general::No_mem_processar);
            return false;
        }
    }
    return true;
}

// The existing layer, read from its copies, is checked against the input, its elements indexed by
// place and its records by element, and its files are written anew.
bool DESAT_SELECCIO::PreparaAfegit()
{
    if (!ComprovaTaulaExistent()) return false;
    if (poligons && !ComprovaArcsExistents()) return false;
    f_existent = proteccio.ObreCopia(nom_vec, msg_general::No_puc_obrir_s);
    if (!f_existent) return false;
    CAPCALERA_VECTOR cap;
    if (LlegeixCapcaleraVectorV11(f_existent, K, &cap, nom_vec.c_str()) != 0) return false;
    env_capa = cap.envolupant;
    try
    {
        if (!LlegeixExistents(cap)) return false;
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem_processar);
        return false;
    }
    try
    {
        IndexaExistents();
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem_processar);
        return false;
    }
    MostraInformacioMissatge(msg_general::Fitxer_vector_s_existeix_afegir, nom_vec.c_str());
    f_sortida = ObreFitxer(nom_vec.c_str(), "w+b");
    if (!f_sortida)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_vec.c_str());
        return false;
    }
    return IndexaTaulaExistent();
}

// The existing polygons stand on `existents`, the input's on other arcs: with a converted input
// (a temporary layer of polygons that share no arcs and trace no universal polygon) both are put
// over a join of the two arc layers, which the output, made self-contained at the end, leaves.
// 0 joined, 1 after a message, 2 the arcs cannot be joined.
int DESAT_SELECCIO::UneixFontsArcs(const std::string &existents)
{
    if (!(ctx->opcions & SELECCIO_ENTRADA_CONVERTIDA) || !ctx->base_arcs) return 2;
    FILE *f = ObreFitxer((std::string(ctx->base_entrada) + ".pol").c_str(), "rb");
    CAPCALERA_VECTOR cap;
    const bool llegida = f && LlegeixCapcaleraVectorV11(f, ".pol", &cap) == 0;
    if (f) fclose(f);
    if (!llegida || (!(cap.indicadors & 0x20) && ClassificaIndicadorsCapcalera(cap.indicadors) == 0))
        return 2;
    char *nom = CreaNomFitxerTemporal("TMP", ".arc");
    if (!nom) return 1;
    arcs_units = DonaCamiSenseExtensio(nom);
    free(nom);
    uint32_t n_a = 0, n = 0;
    const int r = UneixCapesArcs(existents.c_str(), ctx->base_arcs, arcs_units.c_str(), &n_a, &n);
    char *base = r == CAPES_ARCS_UNIDES ? strdup(arcs_units.c_str()) : nullptr;
    if (!base)
    {
        if (r == CAPES_ARCS_UNIDES) MostraSenseMemoria();
        EsborraFitxersCapaArcs((arcs_units + ".arc").c_str(), ESBORRA_ARCS_I_NODES);
        arcs_units.clear();
        return r == CAPES_ARCS_DIFERENTS ? 2 : 1;
    }
    base_arcs_entrada = ctx->base_arcs;
    ctx->base_arcs = base;
    n_arcs_existents = desplacament_arcs = n_a;
    ctx->n_arcs = n;
    items.assign(2 * size_t(n), ENTRADA_ARC_POLIGON_MEMORIA{});
    return 0;
}

// The context names the input's own arcs again, and the join goes.
void DESAT_SELECCIO::RestauraFontArcs()
{
    if (base_arcs_entrada)
    {
        free(ctx->base_arcs);
        ctx->base_arcs = base_arcs_entrada;
        ctx->n_arcs = n_arcs_entrada;
        base_arcs_entrada = nullptr;
    }
    if (!arcs_units.empty()) EsborraFitxersCapaArcs((arcs_units + ".arc").c_str(), ESBORRA_ARCS_I_NODES);
    arcs_units.clear();
}

// The output table, when appending a table of other widths, widened where the selected records
// need it; the numbers written anew are widened, by their values, at the end.
bool DESAT_SELECCIO::EixamplaTaulaSortida()
{
    std::vector<uint32_t> amplades;
    for (const DISPOSICIO_TAULA::CAMP &c : disp_existent.camps)
        amplades.push_back(c.amplada);
    const OBJECTE_SELECCIONAT *l = sel->llista;
    const uint32_t mida = mida_reg_entrada;
    registre_font.assign(size_t(std::max(mida, disp_existent.mida_registre)) + 1, 0);
    for (uint32_t i = primer; i < sel->n_objectes; i++)
    {
        // The records Entrades copies: all but those of the universal polygon.
        if (poligons && l[i].element == 0 && !(i > primer && l[i].element == l[i - 1].element)) continue;
        if (!LlegeixBlocFitxer(ctx->taula->pf, uint64_t(mida_cap_entrada) + uint64_t(l[i].registre) * mida,
                               registre_font.data(), mida))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
            return false;
        }
        AmpliaAmpladesValors(registre_font.data(), disp_entrada, &amplades, renumerats);
    }
    if (!EixamplaCampsTaula(nom_taula.c_str(), amplades)) return false;
    BASE_DADES_XP *bd = ObreDBF(nom_taula.c_str(), OBRE_DBF_SENSE_REL);
    if (!bd) return false;
    disp_sortida = DisposicioTaula(bd);
    mida_cap_sortida = bd->OffsetPrimerRegistre;
    AlliberaBDXP(bd);
    if (disp_sortida.camps.size() != disp_entrada.camps.size())
    {
        ErrorIntern(__LINE__, MODUL);
        return false;
    }
    AdoptaDisposicioSortida();
    registre_font.resize(size_t(std::max(mida, disp_existent.mida_registre)) + 1, 0);
    registre.assign(size_t(mida_reg_sortida) + 1, 0);
    registre2.assign(size_t(mida_reg_sortida) + 1, 0);
    return true;
}

// Record length, identifier and node fields of the output's layout.
void DESAT_SELECCIO::AdoptaDisposicioSortida()
{
    mida_reg_sortida = disp_sortida.mida_registre;
    const uint32_t id = ctx->taula->IdGrafic;
    offset_id_sortida = disp_sortida.camps[id].offset;
    amplada_id_sortida = disp_sortida.camps[id].amplada;
    for (int k = 0; k < 2; k++)
        if (camps_nodes[k] != UINT32_MAX)
        {
            offset_nodes_sortida[k] = disp_sortida.camps[camps_nodes[k]].offset;
            amplada_nodes_sortida[k] = disp_sortida.camps[camps_nodes[k]].amplada;
        }
}

// Equal records but for their node fields: an existing record names the nodes of the earlier
// extract, a selected one those of its source, and both are renumbered alike at the end.
bool DESAT_SELECCIO::IgualsLlevatNodes(const unsigned char *a, const unsigned char *b) const
{
    uint32_t ini = 0;
    int ordre[2] = {0, 1};
    if (offset_nodes_sortida[1] < offset_nodes_sortida[0]) std::swap(ordre[0], ordre[1]);
    for (int k : ordre)
    {
        if (amplada_nodes_sortida[k] == 0) continue;
        const uint32_t o = offset_nodes_sortida[k];
        if (o > ini && memcmp(a + ini, b + ini, o - ini) != 0) return false;
        ini = std::max(ini, o + amplada_nodes_sortida[k]);
    }
    return ini >= mida_reg_sortida || memcmp(a + ini, b + ini, mida_reg_sortida - ini) == 0;
}

void DESAT_SELECCIO::IndexaExistents()
{
    for (uint32_t k = 0; k < n_existents; k++)
    {
        PUNT_2D p;
        if (punts)
            p = {existents_punts[k].x, existents_punts[k].y};
        else
            p = LlocElement(arcs ? static_cast<const void *>(&existents_arcs[k].arc) : &existents_poligons[k].poligon, K);
        int64_t cx, cy;
        if (Cel_la(p.x, &cx) && Cel_la(p.y, &cy))
            cel_les_existents.emplace(ClauCel_la(cx, cy), k);
        else
            existents_sense_cel_la.push_back(k);
    }
}

// The first existing element, in list order, not placed yet and equal to the selected one.
uint32_t DESAT_SELECCIO::CercaExistentIgual(const void *element)
{
    // Polygons are equal by their arc lists: over joined arcs the input's are other arcs.
    if (poligons && !arcs_units.empty()) return ELEMENT_NO_COL_LOCAT;
    FILE *f_nou = poligons ? ctx->f_principal : ctx->f_arcs;
    uint32_t millor = ELEMENT_NO_COL_LOCAT;
    auto Prova = [&](uint32_t k) {
        if (k >= millor) return;
        const void *existent;
        if (punts)
        {
            if (existents_punts[k].nou != ELEMENT_NO_COL_LOCAT) return;
            existent = &existents_punts[k];
        }
        else if (arcs)
        {
            if (existents_arcs[k].nou != ELEMENT_NO_COL_LOCAT) return;
            existent = &existents_arcs[k];
        }
        else
        {
            if (existents_poligons[k].nou != ELEMENT_NO_COL_LOCAT) return;
            existent = &existents_poligons[k];
        }
        if (SonIgualsElementsSeleccio(existent, element, f_existent, f_nou, K)) millor = k;
    };
    for (uint32_t k : existents_sense_cel_la)
        Prova(k);
    PUNT_2D p = LlocElement(element, K);
    int64_t cx, cy;
    if (Cel_la(p.x, &cx) && Cel_la(p.y, &cy))
        for (int64_t dx = -1; dx <= 1; dx++)
            for (int64_t dy = -1; dy <= 1; dy++)
            {
                auto [i, fi] = cel_les_existents.equal_range(ClauCel_la(cx + dx, cy + dy));
                for (; i != fi; ++i)
                    Prova(i->second);
            }
    else
        for (uint32_t k = 0; k < n_existents; k++)
            Prova(k);
    return millor;
}

bool DESAT_SELECCIO::ColocaExistentsRestants()
{
    for (uint32_t k = 0; k < n_existents; k++)
    {
        bool ok = true;
        const REGISTRE_3D *r3d = z_existent ? &z_existent[k] : nullptr;
        if (punts)
        {
            if (existents_punts[k].nou != ELEMENT_NO_COL_LOCAT) continue;
            PUNT_2D p = {existents_punts[k].x, existents_punts[k].y};
            existents_punts[k].nou = seguent;
            ok = ColocaPunt(p, f_existent, r3d);
        }
        else if (arcs)
        {
            if (existents_arcs[k].nou != ELEMENT_NO_COL_LOCAT) continue;
            existents_arcs[k].nou = seguent;
            const REGISTRE_ARC r = existents_arcs[k].arc;
            ok = ColocaArc(r, r, f_existent, r3d);
        }
        else
        {
            if (existents_poligons[k].nou != ELEMENT_NO_COL_LOCAT) continue;
            existents_poligons[k].nou = seguent;
            const REGISTRE_POLIGON r = existents_poligons[k].poligon;
            ok = ColocaPoligon(r, r, *lector_llistes_existents);
        }
        if (!ok || !CopiaRegistresExistents(k, seguent)) return false;
        seguent++;
    }
    return true;
}
} // namespace kxdesat
