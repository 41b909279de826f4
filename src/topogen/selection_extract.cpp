// Saving the selected elements of a layer as a new structured layer or appended to one: the entry.
//
//   EsborraCapa                 the deletion of an output layer
//   PreparaNoms, ComprovaEntrades  the output's names; the trailing set checked before anything
//   ProtegeixSortida            the output's files kept by the journal that puts them back
//   Executa                     the steps of the save, and what a failure or an exception undoes
//   Tanca, Allibera, Falla      the files closed, the memory freed, the output put back as it was
//   DesaVectorEstructuratFruitSeleccio  the entry point
#include "topogen/selection_extract.h"
#include "topogen/selection_extract_internal.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "docrel/doc_utilities.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "rel/metadata_versions.h"
#include "rel/polygon_arc_source.h"
#include "rel/rel_names.h"
#include "vector/layer_families.h"
#include "vector/layer_tables.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace kxdesat
{
namespace
{
const char MODUL[] = "topogen/selection_extract.cpp";

void EsborraCapa(const std::string &b, const char *k)
{
    if (EsTipus(k, ".pnt"))
        EsborraFitxersCapaPnt((b + ".pnt").c_str());
    else if (EsTipus(k, ".arc"))
        EsborraFitxersCapaArcs((b + ".arc").c_str(), ESBORRA_ARCS_I_NODES);
    else
        EsborraFitxersCapaPol((b + ".pol").c_str());
}
} // namespace

bool DESAT_SELECCIO::PreparaNoms()
{
    K = ctx->tipus_sortida;
    B = ctx->base_sortida;
    punts = EsTipus(K, ".pnt");
    arcs = EsTipus(K, ".arc");
    poligons = EsTipus(K, ".pol");
    de_nodes = EsTipus(ctx->tipus_entrada, ".nod");
    if (!punts && !arcs && !poligons)
    {
        ErrorIntern(__LINE__, MODUL,
                    std::string("\n").append(DonaTextMissatge(msg_general::Programa_avortara)));
        return false;
    }
    nom_vec = B + K;
    nom_taula = B + DonaNomTaulaCapa(K);
    nom_rel = B + DonaSufixRelDeExtensio(K);
    nom_doc = B + DonaExtensioDoc(K);
    nom_nod = B + ".nod";
    nom_taula_nod = B + DonaNomTaulaCapa(".nod");
    return true;
}

// The trailing set, checked whole before anything is written: ascending elements and records,
// each inside the input.
bool DESAT_SELECCIO::ComprovaEntrades()
{
    const uint32_t n = sel->n_objectes;
    const OBJECTE_SELECCIONAT *l = sel->llista;
    primer = n - 1;
    while (primer > 0 && l[primer - 1].conjunt == l[n - 1].conjunt)
        primer--;
    for (uint32_t i = primer; i < n; i++)
    {
        if (i > primer && l[i].element < l[i - 1].element)
        {
            MostraErrorMissatge(msg_general::Objectes_seleccionats_no_ordenats);
            return false;
        }
        if (i > primer && l[i].registre < l[i - 1].registre)
        {
            MostraErrorMissatge(msg_general::Registres_seleccionats_no_ordenats);
            return false;
        }
        if (l[i].element >= ctx->n_elements)
        {
            MostraErrorMissatge(msg_general::Objecte_seleccionat_inexistent);
            return false;
        }
        if (l[i].registre >= ctx->taula->nregistres)
        {
            MostraErrorMissatge(msg_general::Registre_seleccionat_inexistent);
            return false;
        }
    }
    return true;
}

// Every file of the output layer (and, for polygons of a converted input, of the arc layer they
// will stand on, or, replaced with option 0x08, of the arc layer they were built from; for polygons
// over the input's own arcs, the description of that arc layer, which names them) is kept first,
// or noted as one the save makes, before any of them is read: a failure, or the process dying,
// puts the layer back as it was, and a second writer is refused. Their writer's lock is taken
// first: a reader of another program at work is waited for, and none reads them meanwhile.
bool DESAT_SELECCIO::ProtegeixSortida()
{
    const std::vector<std::string> sortida = FitxersCapaVectorial(B, K);
    std::vector<std::string> altres;
    // Polygons of a converted input are made self-contained at the end, in place: their arc layer
    // takes the output's name.
    const bool convertida = (ctx->opcions & SELECCIO_ENTRADA_CONVERTIDA) != 0;
    if (poligons && convertida)
        altres = FitxersCapaVectorial(B, ".arc");
    else if (poligons && ctx->base_arcs)
        for (const char *s : {"A.rel", ".dva"})
            altres.push_back(ctx->base_arcs + std::string(s));
    // No other program reads or changes these layers from here until the save is confirmed or
    // undone.
    for (const std::string &nom : sortida)
        if (!bloqueig.Pren(nom.c_str())) return false;
    for (const std::string &nom : altres)
        if (!bloqueig.Pren(nom.c_str())) return false;
    const bool substituida =
        (ctx->opcions & SELECCIO_ESBORRA_SORTIDA) && ComprovaAccesFitxer(nom_vec.c_str(), 0) == 0;
    if (!substituida)
    {
        std::vector<std::string> fitxers = sortida;
        fitxers.insert(fitxers.end(), altres.begin(), altres.end());
        return proteccio.Protegeix(fitxers);
    }
    // The arcs the earlier polygons stand on go with them (never the arcs the input itself stands
    // on): named by the earlier polygons' description, read before it is set aside.
    std::string arcs_anteriors;
    if (poligons && convertida)
    {
        char arcs_existents[MIDA_CAMI];
        DonaFitxerArcsDePoligons(arcs_existents, nom_vec.c_str());
        const std::string base = *arcs_existents ? DonaCamiSenseExtensio(arcs_existents) : "";
        const std::string arcs_entrada = std::string(ctx->base_arcs ? ctx->base_arcs : "") + ".arc";
        if (!base.empty() && EsMateixFitxer((base + ".arc").c_str(), arcs_entrada.c_str(), false, nullptr) == 0)
        {
            arcs_anteriors = base + ".arc";
            if (!bloqueig.Pren(arcs_anteriors.c_str())) return false;
            const std::vector<std::string> arcs = FitxersCapaVectorial(base, ".arc");
            altres.insert(altres.end(), arcs.begin(), arcs.end());
        }
    }
    // The output replaced whole: its earlier files are set aside by a rename each, not copied;
    // both kinds with one wait for the disk.
    if (!proteccio.ApartaIProtegeix(sortida, altres)) return false;
    if (!arcs_anteriors.empty()) EsborraFitxersCapaArcs(arcs_anteriors.c_str(), ESBORRA_ARCS_I_NODES);
    EsborraCapa(B, K);
    return true;
}

void DESAT_SELECCIO::Tanca()
{
    if (f_sortida) fclose(f_sortida);
    f_sortida = nullptr;
    if (f_taula) fclose(f_taula);
    f_taula = nullptr;
    if (f_existent) fclose(f_existent);
    f_existent = nullptr;
    if (f_taula_existent) fclose(f_taula_existent);
    f_taula_existent = nullptr;
    if (f_z) TancaIEsborraFitxerTemporal(f_z, nom_z);
    f_z = nullptr;
    nom_z = nullptr;
    lector_llistes.reset();
    lector_llistes_existents.reset();
    if (f_llistes) fclose(f_llistes);
    if (f_llistes_existents) fclose(f_llistes_existents);
    f_llistes = f_llistes_existents = nullptr;
    lector_taula.reset();
    if (taula_entrada_oberta) TancaFitxerBDXP(ctx->taula, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    taula_entrada_oberta = false;
    TancaFitxersContextSeleccio(ctx);
}

void DESAT_SELECCIO::Allibera()
{
    Tanca();
    if (bd_sortida) AlliberaBDXP(bd_sortida);
    bd_sortida = nullptr;
    free(z_entrada);
    free(z_existent);
    free(z);
    free(arcs_entrada);
    free(nodes_entrada);
    free(index_existent);
    z_entrada = z_existent = nullptr;
    z = nullptr;
    arcs_entrada = nullptr;
    nodes_entrada = nullptr;
    index_existent = nullptr;
}

// What the save wrote goes: every file it changed, replaced or deleted comes back from what
// keeps it, and those it made are deleted.
void DESAT_SELECCIO::Falla()
{
    Tanca();
    proteccio.Restaura();
    RestauraFontArcs();
}

int DESAT_SELECCIO::Executa()
{
    if (!sel || !sel->llista || sel->n_objectes == 0 || !ctx->base_sortida) return 1;
    n_arcs_entrada = n_arcs_existents = ctx->n_arcs;
    if (!ctx->taula)
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        return 1;
    }
    if (!PreparaNoms() || !ComprovaEntrades()) return 1;
    BASE_DADES_XP *bd = ctx->taula;
    mida_reg_entrada = bd->BytesPerRegistre;
    mida_cap_entrada = bd->OffsetPrimerRegistre;
    if (bd->IdGrafic >= bd->ncamps || mida_reg_entrada == 0)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    amplada_id_entrada = DonaAmpladaCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, bd->IdGrafic);
    offset_id_entrada = bd->Camp[bd->IdGrafic].BytesAcumulats;
    if (uint64_t(offset_id_entrada) + amplada_id_entrada > mida_reg_entrada)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    // The output's records are laid out as the input's until an appended table of other widths
    // gives them its own.
    mida_reg_sortida = mida_reg_entrada;
    offset_id_sortida = offset_id_entrada;
    amplada_id_sortida = amplada_id_entrada;
    CampsNodes();
    disp_entrada = disp_sortida = DisposicioTaula(bd);
    renumerats.assign(bd->ncamps, false);
    renumerats[bd->IdGrafic] = true;
    for (uint32_t c : camps_nodes)
        if (c != UINT32_MAX) renumerats[c] = true;
    InicialitzaEnvolupantBuit(&env_capa);
    InicialitzaEnvolupantBuit(&env_nodes);

    // A memory failure or an INI read that failed, reported by a step that went on, leaves
    // something out of the layer: the save fails with it.
    const uint64_t fallades_memoria = DonaFalladesMemoria(), fallades_ini = DonaFalladesINI();
    if (!ProtegeixSortida())
    {
        proteccio.Restaura();
        return 1;
    }
    afegeix = !(ctx->opcions & SELECCIO_ESBORRA_SORTIDA) && ComprovaAccesFitxer(nom_vec.c_str(), 0) == 0 &&
              ComprovaAccesFitxer(nom_taula.c_str(), 0) == 0 && ComprovaAccesFitxer(nom_rel.c_str(), 0) == 0;
    if (afegeix)
    {
        // A version that could not be read is no older layout: the layer would be replaced.
        const int rel4 = EstatVersMetaDadesAlmenys4(nom_rel.c_str());
        if (rel4 < 0)
        {
            proteccio.Restaura();
            return 1;
        }
        afegeix = rel4 == 1 || ComprovaAccesFitxer(nom_doc.c_str(), 0) == 0;
    }
    sortida_decidida = true;
    bool ok;
    try
    {
        registre.assign(size_t(mida_reg_sortida) + 1, 0);
        registre2.assign(size_t(mida_reg_sortida) + 1, 0);
        const uint32_t n = sel->n_elements_diferents;
        if (arcs) llista_arcs.reserve(n);
        if (poligons)
        {
            llista_poligons.reserve(size_t(ctx->n_elements) + 1);
            items.resize(2 * size_t(ctx->n_arcs));
        }
        ok = (afegeix ? PreparaAfegit() : PreparaNova()) && PreparaComuna() && Entrades() &&
             ColocaExistentsRestants() && Acaba();
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem_codi_intern_hd_s, short(1), "DesaVectorEstructuratFruitSeleccio");
        ok = false;
    }
    if (ok)
    {
        Allibera();
        try
        {
            ok = Descriu();
        }
        catch (const std::bad_alloc &)
        {
            MostraSenseMemoria();
            ok = false;
        }
    }
    if (ok && (DonaFalladesMemoria() != fallades_memoria || DonaFalladesINI() != fallades_ini)) ok = false;
    if (!ok)
    {
        Falla();
        return 1;
    }
    // The layer is complete: made durable and the copies go (or, when that fails, put back after
    // the message), and then the join that nothing names any more.
    const bool confirmat = proteccio.Confirma();
    RestauraFontArcs();
    return confirmat ? 0 : 1;
}
} // namespace kxdesat

int DesaVectorEstructuratFruitSeleccio(CONTEXT_SELECCIO *ctx, SELECCIO_OBJECTES *seleccio)
{
    if (!ctx) return 1;
    kxdesat::DESAT_SELECCIO d(ctx, seleccio);
    try
    {
        return d.Executa();
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        d.Desfes();
        return 1;
    }
}
