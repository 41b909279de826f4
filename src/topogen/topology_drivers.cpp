/*
 * Builds arc, point and polygon layers from vector layers, one call per result, and answers 0 or
 * 1. The line drivers fill one MAGATZEM_LINIES in a fixed order: inputs opened, reference systems
 * compared, tolerances set, result opened, lines loaded, then arcs and nodes made and written. The
 * crossing of lines with polygons runs that sequence first and hands the arc layer to the
 * attribute transfer, which the point driver uses directly. Grouping polygons by a field works on
 * a CONTEXT_CICLAT instead, whose steps also depend on one another. Extensions are compared
 * without regard to case, and they decide which road is taken or refused.
 */
#include "topogen/topology_drivers.h"

#include "dbf/table_handle_types.h"
#include "odbc/table_handle.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/units.h"
#include "messages/general.h"
#include "rel/polygon_arc_source.h"
#include "rel/refsys_rel.h"
#include "rel/rel_table_open.h"
#include "topo/polygon_building.h"
#include "topogen/layer_relations.h"
#include "topogen/transfer_driver.h"
#include "topogen/transfer_types.h"
#include "vector/layer_families.h"
#include "vector/vector_header.h"
#include "topo/input_checks.h"
#include "topo/line_loading.h"
#include "topo/line_store.h"
#include "topo/lines_to_arcs_run.h"
#include "topo/result_writer.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The engine's tolerances: 1e-5 map units, or the same distance in degrees.
const float TOLERANCIA_METRES = 1e-5f;
// 1e-5 divided by this value is about 111137, the metres taken for one degree, so both constants
// stand for the same distance on the ground.
const float TOLERANCIA_GRAUS = static_cast<float>(8.997940382504015e-11);

// The name's extension alone decides, in either case: "zones.POL" counts as a polygon result. No
// file is opened, so the test also works for a result that does not exist yet.
bool EsResultatPoligons(const char *resultat)
{
    char ext[8];
    DonaExtensio(ext, sizeof ext, resultat);
    return KxIgualsSenseCas1252(ext, "pol");
}

// The store of one run; the inputs and the unfinished result are released on every way out.
struct EXECUCIO_LINIES
{
    // Starts zeroed, so a driver that returns before filling it hands the destructor null pointers
    // and a layer count of 0.
    MAGATZEM_LINIES m{};
    ~EXECUCIO_LINIES() { AlliberaMagatzemLinies(&m); }
};

// Steps shared by both drivers: the inputs opened and checked, the tolerances, the result opened
// and the lines loaded. False after a message.
bool CarregaEntrades(MAGATZEM_LINIES *m, const char *resultat, const char *const *entrades, uint32_t n,
                     OPCIONS_LINIES opcions, const char *poligons = nullptr)
{
    m->mostra_missatges = 1;
    m->substitueix_ambit = 1;
    m->opcions = opcions;
    m->tipus_sortida = TIPUS_CAPA_ARC;
    // A polygon layer goes after the line layers, as a layer that is not a main one.
    uint32_t total = n + (poligons ? 1 : 0);
    // One zeroed entry per layer: with 3 line layers and a polygon layer, total is 4 and the
    // polygon layer takes index 3.
    m->capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(total, sizeof(CAPA_ENTRADA_LINIES)));
    if (!m->capes)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    // The count is set once the array exists, so it does not announce entries that were not
    // allocated.
    m->n_capes = total;
    // The first layer that fails ends the loading; the layers opened before it stay in the store,
    // whose owner releases them.
    for (uint32_t i = 0; i < n; i++)
        if (ObreCapaEntradaLinies(&m->capes[i], entrades[i], 1) != 0) return false;
    if (poligons && ObreCapaEntradaLinies(&m->capes[n], poligons, 0) != 0) return false;
    m->nom_sortida = strdup(DonaCamiSenseExtensio(resultat));
    if (!m->nom_sortida)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    // Of the calls so far this is the first to receive the whole store, so md_resultat, read next
    // for the units, depends on it having run.
    if (ComparaSistRefCapesEntrada(m, PROPOSIT_LINIES_ORDINARI, 0) != 0) return false;
    const char *unitats = DonaUnitatsSistRefMD(nullptr, m->md_resultat, nullptr);
    // The byte B0 is the degree sign in code page 1252. Units that are absent or not equivalent to
    // degrees take the metric tolerance.
    float t =
        unitats && SonUnitatsLongitudEquivalents(unitats, "\xB0") ? TOLERANCIA_GRAUS : TOLERANCIA_METRES;
    m->tolerancies = TOLERANCIES_LINIES{t, t, 0, 0, 0, 0, 0};
    // The result is opened once names, reference system and tolerances are settled, so a failure
    // in those steps comes before any output file is opened.
    if (ObreFitxerSortidaLinies(m) != 0) return false;
    if (CarregaCapesEntradaLinies(m, CARREGA_AMB_ATRIBUTS) != 0) return false;
    // Tested after loading because the inputs may open correctly and still hold no lines; going on
    // would write an empty arc layer.
    if (m->n_linies == 0)
    {
        // The unfinished result is discarded when the store is released.
        std::string text = DonaTextMissatge(msg_general::T_Nombre_objectes_grafics) + " = 0. " +
                           DonaTextMissatge(msg_general::Fitxer_sera_esborrat) + "\n";
        MostraError(text.c_str());
        return false;
    }
    return true;
}

// Gives the value 1 so that callers can return it directly. They call it before creating a store,
// which means that a refused result opens no input.
int RefusaPoligons()
{
    // The labelling of polygon results needs the label-point writer of polygon layers.
    MostraErrorMissatge(msg_general::Encara_no_implementat);
    return 1;
}

// Picks one strategy bit, testing pairwise first: flags 0x06 give OPCIO_LINIES_PARELLES, 0x04
// gives OPCIO_LINIES_ESCOMBRAT, and flags with neither bit leave the choice as
// OPCIO_LINIES_AUTOMATIC.
OPCIONS_LINIES EstrategiaInterseccio(uint8_t flags)
{
    if (flags & TOPOLOGIA_PARELLES) return OPCIO_LINIES_PARELLES;
    if (flags & TOPOLOGIA_ESCOMBRAT) return OPCIO_LINIES_ESCOMBRAT;
    return OPCIO_LINIES_AUTOMATIC;
}
} // namespace

int CreaTopologiaCompleta(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                          const CONDICIO_POLIGONS *condicio, uint8_t flags)
{
    (void)condicio;
    if (n_entrades == 0 || !resultat || !entrades) return 1;
    if (EsResultatPoligons(resultat)) return RefusaPoligons();
    // The strategy is combined with the arc output. For flags 0x12 the options end up as arcs,
    // pairwise tests and, from the next line, no snapping.
    OPCIONS_LINIES opcions = OPCIO_LINIES_ARCS | EstrategiaInterseccio(flags);
    if (flags & TOPOLOGIA_SENSE_AJUST) opcions |= OPCIO_LINIES_SENSE_PSEUDOGEN;
    EXECUCIO_LINIES x;
    if (!CarregaEntrades(&x.m, resultat, entrades, n_entrades, opcions)) return 1;
    // Writing depends on the conversion: the second call is skipped when the first fails, and the
    // destructor of `x` then releases the unfinished result.
    if (ConverteixLiniesEnArcs(&x.m) != 0 || EscriuArcsINodesResultat(&x.m, 0) != 0) return 1;
    return 0;
}

int CreaTopologiaSenseInterseccions(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                                    uint32_t maxim_vertexs, uint32_t nomes_arcs)
{
    if (n_entrades == 0 || !resultat || !entrades) return 1;
    // Zero asks for polygons as well, so it is refused whatever the extension of `resultat`.
    if (!nomes_arcs) return RefusaPoligons();
    EXECUCIO_LINIES x;
    if (!CarregaEntrades(&x.m, resultat, entrades, n_entrades, OPCIO_LINIES_EXIGEIX_NETS | OPCIO_LINIES_ARCS))
        return 1;
    // The maximum vertex count is passed to the cutting step, which takes the place of the full
    // conversion into arcs used by the other line drivers.
    if (TallaLiniesIEscriuArcs(&x.m, maxim_vertexs) != 0 || EscriuArcsINodesResultat(&x.m, 0) != 0) return 1;
    return 0;
}

namespace
{
// The table of a polygon layer through its "P.rel": a DBF with a field linked to the graphic
// identifier and a field `camp`. False after a message.
bool ComprovaTaulaPoligons(const std::string &base, uint16_t camp)
{
    // The base comes without extension, so "zones.pol" leads to "zonesP.rel".
    std::string rel = base + "P.rel";
    TAULA_BD t{};
    if (ObreTaulaDeREL(rel.c_str(), &t, nullptr, 0) < 0) return false;
    bool ok = false;
    if (t.tipus != TAULA_BD_DBF)
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
    else
    {
        const BASE_DADES_XP *bd = static_cast<const BASE_DADES_XP *>(t.taula);
        // Field numbers run from 0 to ncamps - 1. With 5 fields, 4 is accepted and 5 is refused;
        // an IdGrafic outside that range means that no field is linked to the graphics. One
        // message at most is shown.
        if (bd->IdGrafic >= bd->ncamps)
            MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        else if (camp >= bd->ncamps)
            MostraErrorMissatge(msg_general::Camp_no_existeix_taula);
        else
            ok = true;
    }
    AlliberaTaulaBD(&t);
    return ok;
}
} // namespace

int CiclaPoligonsPerCamp(const char *resultat, const char *font, uint16_t camp)
{
    if (!resultat || !font) return 1;
    std::string base_font = DonaCamiSenseExtensio(font), base_resultat = DonaCamiSenseExtensio(resultat);
    // The table is checked before the context exists, so a wrong field number stops the run with
    // nothing to release and no result begun.
    if (!ComprovaTaulaPoligons(base_font, camp)) return 1;
    CONTEXT_CICLAT ctx{};
    ctx.tipus_ciclat = 4;
    ctx.indicadors = 0x04;
    ctx.mode_penjants = 0;
    // The field of the source table itself, found above by its number.
    ctx.camp_enllac_dissolucio = static_cast<uint32_t>(-1);
    ctx.camp_dissolucio = camp;
    // Both names are heap copies held by the context. From here to the end of the grouping, each
    // return calls AlliberaPropietatRun first.
    ctx.nom_poligons = strdup(base_resultat.c_str());
    ctx.nom_poligons_origen = strdup(base_font.c_str());
    if (!ctx.nom_poligons || !ctx.nom_poligons_origen)
    {
        MostraErrorMissatge(msg_general::No_mem);
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    std::string pol_font = base_font + ".pol", pol_resultat = base_resultat + ".pol";
    // Opened just to learn whether the source can be read, so that the message can name it; the
    // handle is closed at once.
    FILE *f = ObreFitxer(pol_font.c_str(), "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, pol_font);
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    fclose(f);
    char arcs[MIDA_CAMI];
    // An empty name means that the arc file of the polygons was not obtained, and the run cannot
    // start without it.
    if (!*DonaFitxerArcsDePoligons(arcs, pol_font.c_str()))
    {
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    ctx.nom_arcs = strdup(DonaCamiSenseExtensio(arcs));
    if (!ctx.nom_arcs)
    {
        MostraErrorMissatge(msg_general::No_mem);
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    // The three steps run in this order and the first nonzero answer stops the rest, because each
    // works on the context left by the one before.
    if (ObreArcsINodesCiclat(&ctx) || AssignaAtributsPoligons(&ctx) || PreparaCiclat(&ctx))
    {
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    if (LlegeixAtributArcsCiclat(&ctx))
    {
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    // With no active arc there is no ring to close, so the run ends before the grouping and before
    // any polygon is written.
    if (ctx.n_arcs_actius == 0)
    {
        MostraErrorMissatge(msg_general::Cap_arc_per_ciclar);
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    uint32_t r = CiclaArcsEnPoligons(&ctx);
    // The nodes and both input files have served once the rings are built, whether or not that
    // succeeded. The pointers are cleared so that AlliberaPropietatRun does not meet memory
    // already freed or files already closed.
    free(ctx.nodes);
    ctx.nodes = nullptr;
    fclose(ctx.f_nodes);
    fclose(ctx.f_arcs);
    ctx.f_nodes = ctx.f_arcs = nullptr;
    // The table is written before the polygon file, and a failure in either skips what follows;
    // `r` keeps the first error until the context has been released.
    if (r == 0) r = EscriuTaulaPoligonsCiclat(&ctx);
    if (r == 0) r = EscriuFitxerPoligonsCiclat(&ctx);
    AlliberaPropietatRun(&ctx);
    if (r) return 1;
    // The steps from here use the path strings of this function, not the context, which is already
    // released. They need the finished ".pol" file on disk.
    if (CanviaIndicadorsCapcaleraPol(pol_resultat.c_str(), false, false)) return 1;
    // The result names arcs of its own; its metadata, just written, are only re-pointed.
    if (CopiaCapaArcsPoligons(pol_resultat.c_str(), pol_font.c_str(), COPIA_CAPA_REL_POL_EXISTENT) != 0)
        return 1;
    // The polygons are newer than the arcs copied under them.
    if (FILE *p = ObreFitxer(pol_resultat.c_str(), "r+b"))
    {
        // The mode "r+b" keeps the content and starts at byte 0, so this overwrites one byte and
        // moves the modification time past that of the arcs. If the file cannot be opened the step
        // is skipped and the call still succeeds.
        fputc('P', p);
        fclose(p);
    }
    return 0;
}

namespace
{
// The relations between a donor and a receptor layer (names with their extensions) by topology,
// then the transfer into the result. 0, or 1 after a message.
int RelacionaITransfereix(const std::string &donant, const std::string &receptor, const char *resultat,
                          uint32_t vora, uint32_t copia_arcs)
{
    // One structure serves both steps: the relations computed first remain in it for the transfer.
    // Its name fields point into the local vectors, which must therefore outlive the release at
    // the end.
    TRANSFERENCIA_ATRIBUTS t{};
    std::string nd = DonaCamiSenseExtensio(donant.c_str()), nr = DonaCamiSenseExtensio(receptor.c_str());
    std::vector<char> cd(nd.begin(), nd.end()), cr(nr.begin(), nr.end()),
        cres(resultat, resultat + strlen(resultat));
    // The ranges copied above leave out the terminating null, which is added by hand.
    cd.push_back('\0');
    cr.push_back('\0');
    cres.push_back('\0');
    t.NomDonant = cd.data();
    t.NomReceptor = cr.data();
    DonaExtensio(t.ExtensioDonant, sizeof t.ExtensioDonant, donant.c_str());
    DonaExtensio(t.ExtensioReceptor, sizeof t.ExtensioReceptor, receptor.c_str());
    t.Criteri = 1;
    t.TractamentPrevies = 2;
    t.RegistresDonant = 1;
    t.Indicadors = vora ? TRANSFER_VORA_DINS : 0;
    int r = CalculaRelacionsCapes(&t) != 0 ? 1 : 0;
    if (r == 0)
    {
        // The result path and the arc-copy flag are set after the relations succeed; a failed
        // computation goes straight to the release.
        t.CamiResultat = cres.data();
        t.FitxerVincles = nullptr;
        t.LletraSufix = 'B';
        if (copia_arcs) t.Indicadors |= TRANSFER_COPIA_ARCS;
        r = ExecutaTransferenciaAtributs(&t) != 0 ? 1 : 0;
    }
    AlliberaTransferenciaAtributs(&t);
    return r;
}

// A temporary arc layer in the folder of `cami`, its name reserved at once; its files go with it.
struct CAPA_ARCS_TEMPORAL
{
    std::string arc;
    ~CAPA_ARCS_TEMPORAL()
    {
        // Empty means that no temporary was reserved, as when the result itself is an arc layer,
        // and nothing may be deleted.
        if (arc.empty()) return;
        EsborraFitxersCapaArcs(arc.c_str(), 0);
        EsborraFitxer(arc.c_str());
    }
};
} // namespace

int CreuaLiniesAmbPoligons(const char *resultat, const char *poligons, const char *const *linies,
                           uint32_t n_linies, uint32_t vora, uint32_t segon, uint8_t flags)
{
    if (!resultat || !poligons) return 1;
    char ext[8];
    DonaExtensio(ext, sizeof ext, resultat);
    bool arcs = KxIgualsSenseCas1252(ext, "arc");
    if (!arcs && !KxIgualsSenseCas1252(ext, "pol"))
    {
        MostraErrorMissatge(msg_general::Extensio_incorrecta_no_obrir);
        return 1;
    }
    if (n_linies == 0 || !linies) return 1;
    // Declared outside the inner block so that it outlives the transfer, which still reads the
    // temporary layer; the files are deleted when the function returns.
    CAPA_ARCS_TEMPORAL temporal;
    std::string arc = resultat;
    if (!arcs)
    {
        // A result given without a folder uses the current one, ".".
        std::string carpeta = DonaDirectoriDeCami(resultat);
        char *nom = CreaNomFitxerUnicReservat(carpeta.empty() ? "." : carpeta.c_str(), "MAR.ARC");
        if (!nom)
        {
            MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, "MAR????.ARC");
            return 1;
        }
        // The name is handed to `temporal` as soon as it exists, so every later return deletes the
        // reserved file.
        temporal.arc = arc = nom;
        free(nom);
    }
    {
        // The block ends the life of the store, releasing inputs and output before the transfer
        // opens the same layers by name.
        EXECUCIO_LINIES x;
        if (!CarregaEntrades(&x.m, arc.c_str(), linies, n_linies,
                             OPCIO_LINIES_ARCS | EstrategiaInterseccio(flags), poligons))
            return 1;
        if (ConverteixLiniesEnArcs(&x.m) != 0 || EscriuArcsINodesResultat(&x.m, 0) != 0) return 1;
    }
    // The donor gives attributes and the receptor takes them. For an arc result the polygons are
    // the donor and the arcs just written the receptor; for a polygon result the roles are
    // swapped.
    if (arcs) return RelacionaITransfereix(poligons, arc, resultat, vora, segon);
    return RelacionaITransfereix(arc, poligons, resultat, vora, segon);
}

int TransfereixAtributsPuntsPoligons(const char *resultat, const char *poligons, const char *const *punts,
                                     uint32_t n_punts, uint32_t vora, uint32_t segon)
{
    if (n_punts == 0 || !punts || !resultat || !poligons) return 1;
    if (n_punts > 1)
    {
        MostraErrorMissatge(msg_general::Opcio_no_disponible);
        return 1;
    }
    char ext[8];
    DonaExtensio(ext, sizeof ext, resultat);
    // The extension of the result sets the direction: points receive from the polygons here, and
    // polygons receive from the points in the next case.
    if (KxIgualsSenseCas1252(ext, "pnt") || KxIgualsSenseCas1252(ext, "nod"))
        return RelacionaITransfereix(poligons, punts[0], resultat, vora, segon);
    if (KxIgualsSenseCas1252(ext, "pol"))
        return RelacionaITransfereix(punts[0], poligons, resultat, vora, segon);
    MostraErrorMissatge(msg_general::Extensio_incorrecta_no_obrir);
    return 1;
}

int SuperposaCapesEnPoligons(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                             const char *capa_extra, uint32_t valor_marc, const CONDICIO_POLIGONS *condicio,
                             uint8_t informe, uint32_t mode)
{
    (void)valor_marc;
    (void)condicio;
    (void)informe;
    if (n_entrades == 0 || !resultat || !entrades) return 1;
    char ext[8], primera[8];
    DonaExtensio(ext, sizeof ext, resultat);
    bool punts = KxIgualsSenseCas1252(ext, "pnt");
    if (KxIgualsSenseCas1252(ext, "pol")) return RefusaPoligons();
    if (!punts && !KxIgualsSenseCas1252(ext, "arc"))
    {
        MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, resultat);
        return 1;
    }
    DonaExtensio(primera, sizeof primera, entrades[0]);
    // Each input is compared with the first one, not with the result; a single input passes
    // without a comparison.
    for (uint32_t i = 1; i < n_entrades; i++)
    {
        char e[8];
        DonaExtensio(e, sizeof e, entrades[i]);
        if (!KxIgualsSenseCas1252(e, primera))
        {
            MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, entrades[i]);
            return 1;
        }
    }
    if (capa_extra)
    {
        char e[8];
        DonaExtensio(e, sizeof e, capa_extra);
        // Raster zones become polygons only through the raster-to-vector conversion.
        if (KxIgualsSenseCas1252(e, "img"))
        {
            MostraErrorMissatge(msg_general::Encara_no_implementat);
            return 1;
        }
    }
    EXECUCIO_LINIES x;
    MAGATZEM_LINIES *m = &x.m;
    m->mostra_missatges = 1;
    m->substitueix_ambit = 1;
    m->opcions = (punts ? OPCIO_LINIES_PUNTS : OPCIO_LINIES_ARCS) | mode;
    // Set for arc results without a frame; point results and framed overlays go without it.
    if (!punts && !capa_extra) m->opcions |= OPCIO_LINIES_NETEJA_SI_BRUT;
    m->tipus_sortida = punts ? TIPUS_CAPA_PNT : TIPUS_CAPA_ARC;
    uint32_t total = n_entrades + (capa_extra ? 1 : 0);
    m->capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(total, sizeof(CAPA_ENTRADA_LINIES)));
    if (!m->capes)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    m->n_capes = total;
    for (uint32_t i = 0; i < n_entrades; i++)
        if (ObreCapaEntradaLinies(&m->capes[i], entrades[i], 1) != 0) return 1;
    if (capa_extra)
    {
        // The frame: its lines bound the result and are not counted as content.
        if (ObreCapaEntradaLinies(&m->capes[n_entrades], capa_extra, 0) != 0) return 1;
        m->capes[n_entrades].retall = 1;
    }
    m->nom_sortida = strdup(DonaCamiSenseExtensio(resultat));
    if (!m->nom_sortida)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (ComparaSistRefCapesEntrada(m, PROPOSIT_LINIES_ORDINARI, 0) != 0) return 1;
    const char *unitats = DonaUnitatsSistRefMD(nullptr, m->md_resultat, nullptr);
    // Ten times the usual value: 1e-4 map units, or about 9e-10 degrees.
    float t = 10 * (unitats && SonUnitatsLongitudEquivalents(unitats, "\xB0") ? TOLERANCIA_GRAUS
                                                                              : TOLERANCIA_METRES);
    m->tolerancies = TOLERANCIES_LINIES{t, t, 0, 0, 0, 0, 0};
    if (ObreFitxerSortidaLinies(m) != 0) return 1;
    if (CarregaCapesEntradaLinies(m, CARREGA_AMB_ATRIBUTS) != 0) return 1;
    if (m->n_linies == 0)
    {
        // With a frame given, an overlay without lines counts as done; without one it is a failure
        // with its message.
        if (capa_extra) return 0;
        std::string text = DonaTextMissatge(msg_general::T_Nombre_objectes_grafics) + " = 0. " +
                           DonaTextMissatge(msg_general::Fitxer_sera_esborrat) + "\n";
        MostraError(text.c_str());
        return 1;
    }
    // Only frame lines: nothing to overlay, no result.
    if (m->n_linies_carregades == 0) return 0;
    // Reached when at least one line comes from the inputs proper, since n_linies_carregades
    // leaves the frame's lines out.
    if (ConverteixLiniesEnArcs(m) != 0 || EscriuArcsINodesResultat(m, 0) != 0) return 1;
    return 0;
}
