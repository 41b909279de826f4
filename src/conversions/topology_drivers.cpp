#include "conversions/topology_drivers.h"

#include "dbf/table_handle_types.h"
#include "odbc/table_handle.h"
#include "general/file_protection.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/work_folders.h"
#include "topogen/overlay_tags.h"
#include "topogen/temporary_layers.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/units.h"
#include "messages/general.h"
#include "rasterproc/raster_to_vector.h"
#include "rel/polygon_arc_source.h"
#include "rel/spatial_reference_sections.h"
#include "shp/shapefile_layers.h"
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
#include "topo/label_layer.h"
#include "topogen/micro_polygons.h"
#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_fields.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"
#include "win32/files.h"
#include "topo/polygon_emancipation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The engine's tolerances: 1e-5 map units, or the same distance in degrees.
const float TOLERANCIA_METRES = 1e-5f;
const float TOLERANCIA_GRAUS = static_cast<float>(8.997940382504015e-11);

bool EsResultatPoligons(const char *resultat)
{
    char ext[8];
    DonaExtensio(ext, sizeof ext, resultat);
    return KxIgualsSenseCas1252(ext, "pol");
}

// The table of a polygon layer (base name) through its "P.rel": a DBF with a field linked to the
// graphic identifier, handed to `usa`. False after a message.
template <class USA> bool UsaTaulaPoligons(const std::string &base, USA usa)
{
    std::string rel = base + "P.rel";
    TAULA_BD t{};
    if (ObreTaulaDeREL(rel.c_str(), &t, nullptr, 0) < 0) return false;
    bool ok = false;
    if (t.tipus != TAULA_BD_DBF)
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
    else
    {
        const BASE_DADES_XP *bd = static_cast<const BASE_DADES_XP *>(t.taula);
        if (bd->IdGrafic >= bd->ncamps)
            MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        else
        {
            usa(bd);
            ok = true;
        }
    }
    AlliberaTaulaBD(&t);
    return ok;
}

// The number of fields of a polygon layer's table, and the name of its last one.
bool CampsTaulaPoligons(const std::string &base, uint32_t *n_camps, std::string *darrer = nullptr)
{
    return UsaTaulaPoligons(base,
                            [&](const BASE_DADES_XP *bd)
                            {
                                *n_camps = bd->ncamps;
                                if (darrer) *darrer = bd->Camp[bd->ncamps - 1].NomCamp;
                            });
}

// The grouping field leaves the dissolved layer's table when the dissolve carried it there. It is
// found by its name: the result numbers its fields its own way, and its own measures stay
// whatever their names. False after a message.
bool TreuCampAgrupacio(const std::string &base, const std::string &nom)
{
    uint32_t camp = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    if (!UsaTaulaPoligons(base,
                          [&](const BASE_DADES_XP *bd)
                          {
                              uint32_t c = DonaIndexCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, nom.c_str());
                              if (c < bd->ncamps && c != bd->IdGrafic && bd->Camp[c].TipusCampGeoTopo == 0)
                                  camp = c;
                          }))
        return false;
    if (camp == MAX_TIPUS_NUMERADOR_CAMP_DBF) return true;
    const std::string dbf = base + "P.dbf";
    return EsborraCampsDBF(dbf.c_str(), camp, camp, 0, 1) == 1;
}

// The store of one run; the inputs and the unfinished result are released on every way out.
struct EXECUCIO_LINIES
{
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
    m->capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(total, sizeof(CAPA_ENTRADA_LINIES)));
    if (!m->capes)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    m->n_capes = total;
    for (uint32_t i = 0; i < n; i++)
        if (ObreCapaEntradaLinies(&m->capes[i], entrades[i], 1) != 0) return false;
    if (poligons && ObreCapaEntradaLinies(&m->capes[n], poligons, 0) != 0) return false;
    m->nom_sortida = strdup(DonaCamiSenseExtensio(resultat));
    if (!m->nom_sortida)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    if (ComparaSistRefCapesEntrada(m, PROPOSIT_LINIES_ORDINARI, 0) != 0) return false;
    const char *unitats = DonaUnitatsSistRefMD(nullptr, m->md_resultat, nullptr);
    float t =
        unitats && SonUnitatsLongitudEquivalents(unitats, "\xB0") ? TOLERANCIA_GRAUS : TOLERANCIA_METRES;
    m->tolerancies = TOLERANCIES_LINIES{t, t, 0, 0, 0, 0, 0};
    if (ObreFitxerSortidaLinies(m) != 0) return false;
    if (CarregaCapesEntradaLinies(m, CARREGA_AMB_ATRIBUTS) != 0) return false;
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

OPCIONS_LINIES EstrategiaInterseccio(uint8_t flags)
{
    if (flags & TOPOLOGIA_PARELLES) return OPCIO_LINIES_PARELLES;
    if (flags & TOPOLOGIA_ESCOMBRAT) return OPCIO_LINIES_ESCOMBRAT;
    return OPCIO_LINIES_AUTOMATIC;
}
} // namespace

namespace
{
// The cleaning run of kind 8 from the labelled layer `origen` (base name) into `desti` (base
// name): the boundaries of the polygons no input covers dropped where they touch the universal
// polygon or one another. False after a message.
bool TreuPoligonsNoCoberts(const std::string &origen, const std::string &desti,
                           const std::vector<uint8_t> &cobert)
{
    CONTEXT_CICLAT ctx{};
    ctx.tipus_ciclat = CICLAT_ETIQUETES;
    ctx.indicadors = 0x04;
    ctx.mode_penjants = 0;
    ctx.camp_enllac_dissolucio = ctx.camp_dissolucio = static_cast<uint32_t>(-1);
    ctx.nom_poligons = strdup(desti.c_str());
    ctx.nom_poligons_origen = strdup(origen.c_str());
    struct ALLIBERA
    {
        CONTEXT_CICLAT *c;
        ~ALLIBERA() { AlliberaPropietatRun(c); }
    } allibera{&ctx};
    if (!ctx.nom_poligons || !ctx.nom_poligons_origen)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    if (ObreArcsPoligonsOrigenCiclat(&ctx, (origen + ".pol").c_str(), false, true)) return false;
    const uint32_t cap = static_cast<uint32_t>(-1);
    auto nocobert = [&](uint32_t p) { return p != 0 && (p >= cobert.size() || !cobert[p]); };
    for (uint32_t a = 0; a < ctx.n_arcs; a++)
    {
        uint32_t e = ctx.poligons_arc_origen[a][0], d = ctx.poligons_arc_origen[a][1];
        bool treu = e == cap || d == cap || (e == 0 && nocobert(d)) || (d == 0 && nocobert(e)) ||
                    (nocobert(e) && nocobert(d));
        if (treu) DeixaArcCiclat(&ctx, a);
    }
    return CiclaArcsActiusCiclat(&ctx, true, true) == 0 && EscriuFitxerPoligonsCiclat(&ctx) == 0;
}

// Whether an input of the labelling has polygons: a polygon shapefile, or any other layer with
// a ".pol" under its base name.
bool TePoligons(const char *entrada)
{
    char ext[8];
    DonaExtensio(ext, sizeof ext, entrada);
    if (KxIgualsSenseCas1252(ext, "shp")) return strcmp(DonaTipusTopologicShapefile(entrada), ".pol") == 0;
    std::string pol = DonaCamiSenseExtensio(entrada) + std::string(".pol");
    return ComprovaAccesFitxer(pol.c_str(), 0) == 0;
}

// Frees the names `base` + `sufixos` for the files of a new layer: each file set aside through
// the journal, or, when the journal already keeps it (a copy, or a file the run made), deleted.
// A ".rel" reaches its file and leaves the settings cache first: a model left under the name
// would be written over the file that takes it. False after a message.
bool AllibereNoms(PROTECCIO_FITXERS *proteccio, const std::string &base,
                  const std::vector<const char *> &sufixos)
{
    for (const char *sx : sufixos)
    {
        const std::string nom = base + sx;
        if (ComprovaAccesFitxer(nom.c_str(), 0) != 0) continue;
        const size_t l = strlen(sx);
        if (l >= 4 && KxIgualsSenseCas1252(sx + l - 4, ".rel") &&
            DesaEscripturesIOblidaFitxerINI(nom.c_str()) != 0)
        {
            // The run gives the layer up: its changes are not written later either.
            OblidaFitxerINI(nom.c_str());
            return false;
        }
        if (!proteccio->Aparta(nom)) return false;
        if (ComprovaAccesFitxer(nom.c_str(), 0) == 0 && EsborraFitxer(nom.c_str()) != 0)
        {
            MostraErrorMissatge(msg_general::No_puc_escriure_a_s, nom);
            return false;
        }
    }
    return true;
}

// The files of a polygon layer under `base`, and with `arcs` those of an arc layer.
std::vector<std::string> FitxersCapa(const std::string &base, bool arcs)
{
    std::vector<std::string> noms;
    for (int f : {FAMILIA_POLIGONS, FAMILIA_ARCS, FAMILIA_NODES})
    {
        if (!arcs && f != FAMILIA_POLIGONS) continue;
        const FAMILIA_CAPA_VECTOR &fam = FAMILIES_CAPA_VECTOR[f];
        for (const char *sufix : {fam.geometria, fam.taula, fam.metadades, fam.documentacio})
            noms.push_back(base + sufix);
    }
    return noms;
}

// CiclaIEtiquetaPoligons under the journal the caller holds.
int CiclaIEtiqueta(PROTECCIO_FITXERS *proteccio, const char *resultat, const char *const *entrades,
                   uint32_t n_entrades, const CONDICIO_POLIGONS *condicio, uint8_t superposicio,
                   const char *poligons_apart)
{
    std::string nous = poligons_apart ? poligons_apart : resultat;
    std::string base_nous = DonaCamiSenseExtensio(nous.c_str());
    std::string pol_nous = base_nous + ".pol";
    std::string arcs_resultat = DonaCamiSenseExtensio(resultat) + std::string(".arc");
    // The polygons and the arcs the run writes, and the arcs' metadata where the polygons register,
    // kept (or noted as made) before anything changes; the temporary layers noted as they are made.
    proteccio->FixaCapa(pol_nous);
    if (!proteccio->PreparaCarpeta(pol_nous) || !proteccio->PreparaCarpeta(arcs_resultat)) return 1;
    const std::string base_arcs = DonaCamiSenseExtensio(arcs_resultat.c_str());
    // The result's own arcs are set aside only when they leave their names to new ones.
    std::vector<std::string> guardats = FitxersCapa(base_nous, base_nous != base_arcs);
    for (const char *sufix : {"A.rel", ".dva"})
        guardats.push_back(base_arcs + sufix);
    if (!proteccio->Protegeix(guardats)) return 1;
    if (CreaPoligonsDesDeArcs(pol_nous.c_str(), arcs_resultat.c_str(),
                              superposicio ? CREA_POL_ADMET_BUIT : 0) != 0)
        return 1;
    CAPA_TEMPORAL_DRIVER etiquetes;
    etiquetes.punts = true;
    if (!etiquetes.Crea(DonaDirectoriDeCami(resultat), "ETI.PNT", "ETI????.PNT", proteccio)) return 1;
    std::string base_eti = DonaCamiSenseExtensio(etiquetes.cami.c_str());
    if (CreaPuntsEtiquetaPoligons(base_eti.c_str(), pol_nous.c_str(), 1) != 0) return 1;
    uint32_t n = 0;
    {
        FILE *f = ObreFitxer(etiquetes.cami.c_str(), "rb");
        if (!f)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, etiquetes.cami);
            return 1;
        }
        CAPCALERA_VECTOR cap{};
        int r = LlegeixCapcaleraVector(f, "pnt", &cap);
        fclose(f);
        if (r != 0)
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
            return 1;
        }
        n = cap.n_elements;
    }
    std::vector<uint8_t> cobert(n, 0);
    std::vector<char> cres(pol_nous.begin(), pol_nous.end()), crec(base_nous.begin(), base_nous.end()),
        ceti(base_eti.begin(), base_eti.end());
    cres.push_back('\0');
    crec.push_back('\0');
    ceti.push_back('\0');
    uint32_t n_donants = 0;
    for (uint32_t i = 0; i < n_entrades; i++)
    {
        // A layer of lines only has no polygons to give attributes from nor to cover with.
        if (!TePoligons(entrades[i])) continue;
        n_donants++;
        TRANSFERENCIA_ATRIBUTS t{};
        char ext[8];
        DonaExtensio(ext, sizeof ext, entrades[i]);
        std::string nd = DonaCamiSenseExtensio(entrades[i]);
        std::vector<char> cd(nd.begin(), nd.end());
        cd.push_back('\0');
        t.NomDonant = cd.data();
        // Any layer but a shapefile is read through its polygon family.
        snprintf(t.ExtensioDonant, sizeof t.ExtensioDonant, "%s",
                 KxIgualsSenseCas1252(ext, "shp") ? "shp" : "pol");
        t.NomReceptor = ceti.data();
        snprintf(t.ExtensioReceptor, sizeof t.ExtensioReceptor, "pnt");
        t.Criteri = 1;
        t.TractamentPrevies = 2;
        t.RegistresDonant = 1;
        int r = CalculaRelacionsCapes(&t) != 0 ? 1 : 0;
        if (r == 0)
        {
            t.NomReceptor = crec.data();
            snprintf(t.ExtensioReceptor, sizeof t.ExtensioReceptor, "pol");
            t.CamiResultat = cres.data();
            t.FitxerVincles = nullptr;
            t.LletraSufix = superposicio ? 0 : 'A' + i;
            r = ExecutaTransferenciaAtributs(&t) != 0 ? 1 : 0;
        }
        if (r == 0)
            for (uint32_t k = 0; k < t.NRelacions; k++)
                if (t.Relacions[k].donant != 0 && t.Relacions[k].receptor < n)
                    cobert[t.Relacions[k].receptor] = 1;
        AlliberaTransferenciaAtributs(&t);
        if (r) return 1;
    }
    // Nothing to label from: the polygons of the lines stay, without attributes.
    if (n_donants == 0) std::fill(cobert.begin(), cobert.end(), 1);
    uint32_t n_coberts = 0;
    for (uint32_t k = 1; k < n; k++)
        n_coberts += cobert[k];
    if (n_coberts == 0)
    {
        if (!superposicio)
        {
            std::string text = DonaTextMissatge(msg_general::T_Nombre_objectes_grafics) + " = 0. " +
                               DonaTextMissatge(msg_general::Fitxer_sera_esborrat) + "\n";
            MostraError(text.c_str());
        }
        EsborraFitxersCapaPol(pol_nous.c_str());
        EsborraFitxer(pol_nous.c_str());
        return superposicio ? 0 : 1;
    }
    if (n > 0 && n_coberts < n - 1)
    {
        std::string carpeta = DonaDirectoriDeCami(resultat);
        CAPA_TEMPORAL_DRIVER mcp;
        if (!mcp.Crea(carpeta, "MCP.POL", "MCP????.POL", proteccio)) return 1;
        std::string base_mcp = DonaCamiSenseExtensio(mcp.cami.c_str());
        mcp.arcs_propis = ComprovaAccesFitxer((base_mcp + ".arc").c_str(), 0) != 0;
        if (!TreuPoligonsNoCoberts(base_nous, base_mcp, cobert)) return 1;
        // The cleaned polygons get a copy of the arcs, so that the result's may be rewritten.
        if (CopiaCapaArcsPoligons(mcp.cami.c_str(), mcp.cami.c_str(), COPIA_CAPA_REL_POL_EXISTENT) != 0)
            return 1;
        // The labelled layer and the result's arcs leave their names to the cleaned ones.
        if (!AllibereNoms(proteccio, base_nous, {".pol", "P.dbf", "P.rel"}) ||
            !AllibereNoms(proteccio, base_arcs, {".arc", ".nod", "A.dbf", "A.rel", "N.dbf", "N.rel"}))
            return 1;
        std::vector<char> font(base_mcp.begin(), base_mcp.end()), np(base_nous.begin(), base_nous.end()),
            na(base_arcs.begin(), base_arcs.end());
        font.push_back('\0');
        np.push_back('\0');
        na.push_back('\0');
        PARAMETRES_EMANCIPACIO pe{font.data(), nullptr, np.data(), na.data()};
        // A failure: the journal takes away what was written under the names and puts back
        // what they held.
        if (EmancipaCapaPoligons(&pe) != 0) return 1;
    }
    if (condicio && (condicio->criteris_eliminacio & 0x0F))
        return EliminaMicroPoligons(pol_nous.c_str(), condicio);
    if (poligons_apart &&
        CopiaCapaArcsPoligons(pol_nous.c_str(), pol_nous.c_str(), COPIA_CAPA_REL_POL_EXISTENT) != 0)
        return 1;
    return 0;
}
} // namespace

int CiclaIEtiquetaPoligons(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                           const CONDICIO_POLIGONS *condicio, uint8_t superposicio,
                           const char *poligons_apart)
{
    if (!resultat || !entrades) return 1;
    PROTECCIO_FITXERS proteccio;
    // The temporary layers are gone when it returns: the journal goes after them.
    const int r =
        CiclaIEtiqueta(&proteccio, resultat, entrades, n_entrades, condicio, superposicio, poligons_apart);
    return r == 0 && proteccio.Confirma() ? 0 : 1;
}

namespace
{
int DissolPerCamp(const char *resultat, const char *font, uint16_t camp, const char *nom_llinatge);

// The steps of a complete topology with a polygon result, under the journal the caller holds.
int TopologiaPoligons(PROTECCIO_FITXERS *proteccio, const char *resultat, const char *const *entrades,
                      uint32_t n_entrades, const CONDICIO_POLIGONS *condicio, uint8_t flags,
                      OPCIONS_LINIES opcions)
{
    const std::string base = DonaCamiSenseExtensio(resultat), arcs = base + ".arc";
    {
        EXECUCIO_LINIES x;
        if (!CarregaEntrades(&x.m, arcs.c_str(), entrades, n_entrades, opcions)) return 1;
        if (ConverteixLiniesEnArcs(&x.m) != 0 || EscriuArcsINodesResultat(&x.m, 0) != 0) return 1;
    }
    if (!(flags & TOPOLOGIA_DISSOL_PER_ATRIBUT))
        return CiclaIEtiquetaPoligons(resultat, entrades, n_entrades, condicio, 0, nullptr);
    // Labelled polygons first in a temporary layer, then grouped by the attribute they received.
    CAPA_TEMPORAL_DRIVER ciclar;
    if (!ciclar.Crea(DonaDirectoriDeCami(resultat), "CICLAR3$.POL", "CICLAR3$????.POL", proteccio)) return 1;
    std::string base_ciclar = DonaCamiSenseExtensio(ciclar.cami.c_str());
    // Arcs given to the temporary layer under its name are its own; nobody else's are touched.
    ciclar.arcs_propis = ComprovaAccesFitxer((base_ciclar + ".arc").c_str(), 0) != 0;
    if (CiclaIEtiquetaPoligons(resultat, entrades, n_entrades, condicio, 0, ciclar.cami.c_str()) != 0)
        return 1;
    uint32_t n_camps = 0;
    std::string nom_camp;
    if (!CampsTaulaPoligons(base_ciclar, &n_camps, &nom_camp)) return 1;
    uint16_t camp = static_cast<uint16_t>(n_camps - 1);
    // The lineage names the result, whose labelled polygons these are, not the temporary layer
    // they waited in, which goes.
    if (DissolPerCamp(resultat, ciclar.cami.c_str(), camp, base.c_str()) != 0) return 1;
    return TreuCampAgrupacio(base, nom_camp) ? 0 : 1;
}
} // namespace

int CreaTopologiaCompleta(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                          const CONDICIO_POLIGONS *condicio, uint8_t flags)
{
    if (n_entrades == 0 || !resultat || !entrades) return 1;
    OPCIONS_LINIES opcions = OPCIO_LINIES_ARCS | EstrategiaInterseccio(flags);
    if (flags & TOPOLOGIA_SENSE_AJUST) opcions |= OPCIO_LINIES_SENSE_PSEUDOGEN;
    if (!EsResultatPoligons(resultat))
    {
        // The arcs and nodes under the result's own name, whatever its extension: they take the
        // places of earlier ones together.
        const std::string arcs = DonaCamiSenseExtensio(resultat) + std::string(".arc");
        EXECUCIO_LINIES x;
        if (!CarregaEntrades(&x.m, arcs.c_str(), entrades, n_entrades, opcions)) return 1;
        return ConverteixLiniesEnArcs(&x.m) != 0 || EscriuArcsINodesResultat(&x.m, 0) != 0 ? 1 : 0;
    }
    // The arcs, nodes and polygons of the result replace an earlier result's in several steps, each
    // done on its own: one journal keeps every file of the earlier result from the first, so that a
    // failure, a kill or a power cut leaves it as it was, and what the run made goes with it.
    PROTECCIO_FITXERS proteccio;
    proteccio.FixaCapa(resultat);
    const std::string base = DonaCamiSenseExtensio(resultat);
    if (!proteccio.PreparaCarpeta(resultat) || !proteccio.Protegeix(FitxersCapa(base, true))) return 1;
    if (TopologiaPoligons(&proteccio, resultat, entrades, n_entrades, condicio, flags, opcions) != 0)
        return 1;
    return proteccio.Confirma() ? 0 : 1;
}

int CreaTopologiaSenseInterseccions(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                                    uint32_t maxim_vertexs, uint32_t nomes_arcs)
{
    if (n_entrades == 0 || !resultat || !entrades) return 1;
    std::string arcs = DonaCamiSenseExtensio(resultat) + std::string(".arc");
    {
        EXECUCIO_LINIES x;
        if (!CarregaEntrades(&x.m, arcs.c_str(), entrades, n_entrades,
                             OPCIO_LINIES_EXIGEIX_NETS | OPCIO_LINIES_ARCS))
            return 1;
        if (TallaLiniesIEscriuArcs(&x.m, maxim_vertexs) != 0 || EscriuArcsINodesResultat(&x.m, 0) != 0)
            return 1;
    }
    if (nomes_arcs) return 0;
    std::string pol = DonaCamiSenseExtensio(resultat) + std::string(".pol");
    return CiclaIEtiquetaPoligons(pol.c_str(), entrades, n_entrades, nullptr, 0, nullptr);
}

namespace
{
// The table of a polygon layer through its "P.rel" and a field `camp` of it. False after a message.
bool ComprovaTaulaPoligons(const std::string &base, uint16_t camp)
{
    uint32_t n_camps = 0;
    if (!CampsTaulaPoligons(base, &n_camps)) return false;
    if (camp < n_camps) return true;
    MostraErrorMissatge(msg_general::Camp_no_existeix_taula);
    return false;
}

// CiclaPoligonsPerCamp, whose lineage names `nom_llinatge` (a base name) as the source, or the
// source itself when null.
int DissolPerCamp(const char *resultat, const char *font, uint16_t camp, const char *nom_llinatge)
{
    if (!resultat || !font) return 1;
    std::string base_font = DonaCamiSenseExtensio(font), base_resultat = DonaCamiSenseExtensio(resultat);
    if (!ComprovaTaulaPoligons(base_font, camp)) return 1;
    CONTEXT_CICLAT ctx{};
    ctx.tipus_ciclat = 4;
    ctx.indicadors = 0x04;
    ctx.mode_penjants = 0;
    // The field of the source table itself, found above by its number.
    ctx.camp_enllac_dissolucio = static_cast<uint32_t>(-1);
    ctx.camp_dissolucio = camp;
    ctx.aparta_registres = 1;
    ctx.nom_poligons = strdup(base_resultat.c_str());
    ctx.nom_poligons_origen = strdup(base_font.c_str());
    ctx.nom_origen_llinatge = nom_llinatge;
    if (!ctx.nom_poligons || !ctx.nom_poligons_origen)
    {
        MostraErrorMissatge(msg_general::No_mem);
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    std::string pol_font = base_font + ".pol", pol_resultat = base_resultat + ".pol";
    uint32_t r = ObreArcsPoligonsOrigenCiclat(&ctx, pol_font.c_str(), true, true) ||
                 LlegeixAtributArcsCiclat(&ctx) || CiclaArcsActiusCiclat(&ctx, false, true) ||
                 EscriuTaulaPoligonsCiclat(&ctx) || EscriuFitxerPoligonsCiclat(&ctx);
    AlliberaPropietatRun(&ctx);
    if (r) return 1;
    if (CanviaIndicadorsCapcaleraPol(pol_resultat.c_str(), false, false)) return 1;
    // The result names arcs of its own; its metadata, just written, are only re-pointed.
    if (CopiaCapaArcsPoligons(pol_resultat.c_str(), pol_font.c_str(), COPIA_CAPA_REL_POL_EXISTENT) != 0)
        return 1;
    // The polygons are newer than the arcs copied under them.
    if (FILE *p = ObreFitxer(pol_resultat.c_str(), "r+b"))
    {
        fputc('P', p);
        fclose(p);
    }
    return 0;
}
} // namespace

int CiclaPoligonsPerCamp(const char *resultat, const char *font, uint16_t camp)
{
    return DissolPerCamp(resultat, font, camp, nullptr);
}

namespace
{
// The relations between a donor and a receptor layer (names with their extensions) by topology,
// then the transfer into the result. 0, or 1 after a message.
int RelacionaITransfereix(const std::string &donant, const std::string &receptor, const char *resultat,
                          uint32_t vora, uint32_t copia_arcs)
{
    TRANSFERENCIA_ATRIBUTS t{};
    std::string nd = DonaCamiSenseExtensio(donant.c_str()), nr = DonaCamiSenseExtensio(receptor.c_str());
    std::vector<char> cd(nd.begin(), nd.end()), cr(nr.begin(), nr.end()),
        cres(resultat, resultat + strlen(resultat));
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
    CAPA_ARCS_TEMPORAL temporal;
    std::string arc = resultat;
    if (!arcs)
    {
        std::string carpeta = DonaDirectoriDeCami(resultat);
        char *nom = CreaNomFitxerUnicReservat(carpeta.empty() ? "." : carpeta.c_str(), "MAR.ARC");
        if (!nom)
        {
            MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, "MAR????.ARC");
            return 1;
        }
        temporal.arc = arc = nom;
        free(nom);
    }
    {
        EXECUCIO_LINIES x;
        if (!CarregaEntrades(&x.m, arc.c_str(), linies, n_linies,
                             OPCIO_LINIES_ARCS | EstrategiaInterseccio(flags), poligons))
            return 1;
        if (ConverteixLiniesEnArcs(&x.m) != 0 || EscriuArcsINodesResultat(&x.m, 0) != 0) return 1;
    }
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
    if (KxIgualsSenseCas1252(ext, "pnt") || KxIgualsSenseCas1252(ext, "nod"))
        return RelacionaITransfereix(poligons, punts[0], resultat, vora, segon);
    if (KxIgualsSenseCas1252(ext, "pol"))
        return RelacionaITransfereix(punts[0], poligons, resultat, vora, segon);
    MostraErrorMissatge(msg_general::Extensio_incorrecta_no_obrir);
    return 1;
}

namespace
{
int SuperposaEnArcs(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                    const char *capa_extra, CONDICIONS_SELECCIO *condicions_marc, bool punts, bool poligons,
                    uint8_t informe, uint32_t mode);

// The overlay's work folder with the tagged copies in it; all gone on every way out.
struct CARPETA_MARQUES
{
    std::string carpeta;
    std::vector<std::string> copies;
    ~CARPETA_MARQUES()
    {
        if (carpeta.empty()) return;
        // The deletions forget what the settings cache holds of each ".rel".
        for (const std::string &c : copies)
        {
            EsborraFitxersCapaPol(c.c_str());
            EsborraFitxer(c.c_str());
        }
        EsborraDirectori(carpeta.c_str());
    }
};
} // namespace

int SuperposaCapesEnPoligons(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                             const char *capa_extra, CONDICIONS_SELECCIO *condicions_marc,
                             const CONDICIO_POLIGONS *condicio, uint8_t informe, uint32_t mode)
{
    if (n_entrades == 0 || !resultat || !entrades) return 1;
    char ext[8], primera[8];
    DonaExtensio(ext, sizeof ext, resultat);
    bool punts = KxIgualsSenseCas1252(ext, "pnt");
    bool poligons = KxIgualsSenseCas1252(ext, "pol");
    if (!punts && !poligons && !KxIgualsSenseCas1252(ext, "arc"))
    {
        MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, resultat);
        return 1;
    }
    DonaExtensio(primera, sizeof primera, entrades[0]);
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
    // A raster extra layer takes part through the polygons of its zones, a temporary layer
    // "MRC????.POL" beside the result that goes on every way out.
    CAPA_TEMPORAL_DRIVER zones_raster;
    std::string extra = capa_extra ? capa_extra : "";
    if (capa_extra)
    {
        char e[8];
        DonaExtensio(e, sizeof e, capa_extra);
        if (KxIgualsSenseCas1252(e, "img"))
        {
            if (!zones_raster.Crea(DonaDirectoriDeCami(resultat), "MRC.POL", "MRC????.POL")) return 1;
            zones_raster.arcs_propis = ComprovaAccesFitxer((zones_raster.Base() + ".arc").c_str(), 0) != 0;
            const std::string raster = DonaCamiSenseExtensio(capa_extra);
            if (ConverteixBandaAVectorEstructurat(zones_raster.Base().c_str(), raster.c_str(), nullptr, 0, nullptr,
                                                  informe ? RV_OPCIO_POLIGONS_4 : 0) != 0)
                return 1;
            extra = zones_raster.Base() + ".pol";
        }
    }
    // Polygon inputs are overlaid through tagged copies in a work folder of the run's own.
    CARPETA_MARQUES marques;
    std::vector<std::string> copies;
    char marca[2] = {0, 0};
    if (KxIgualsSenseCas1252(primera, "pol"))
    {
        std::string pare = DonaDirectoriDeCami(resultat);
        char cami[MIDA_CAMI];
        if (!CreaDirectoriDatatUnic(pare.empty() ? "." : pare.c_str(), cami))
        {
            MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, "DirTEMP");
            return 1;
        }
        marques.carpeta = cami;
        for (uint32_t i = 0; i < n_entrades; i++)
        {
            const char *copia =
                CopiaCapaPolAmbMarca(DonaCamiSenseExtensio(entrades[i]), marques.carpeta.c_str(), i, marca);
            if (!copia || !*copia) return 1;
            copies.push_back(copia);
            marques.copies.push_back(copia);
        }
    }
    std::vector<const char *> capes(entrades, entrades + n_entrades);
    for (size_t i = 0; i < copies.size(); i++)
        capes[i] = copies[i].c_str();
    std::string arcs = DonaCamiSenseExtensio(resultat) + std::string(punts ? ".pnt" : ".arc");
    {
        int r = SuperposaEnArcs(arcs.c_str(), capes.data(), n_entrades, capa_extra ? extra.c_str() : nullptr,
                                condicions_marc, punts, poligons, informe, mode);
        if (r != 2) return r;
    }
    if (!poligons) return 0;
    if (CiclaIEtiquetaPoligons(arcs.c_str(), capes.data(), n_entrades, condicio, 1, nullptr) != 0) return 1;
    std::string pol = DonaCamiSenseExtensio(resultat) + std::string(".pol");
    if (ComprovaAccesFitxer(pol.c_str(), 0) != 0)
    {
        // Nothing covered: no polygons, and the arcs alone are no result.
        EsborraFitxersCapaArcs(arcs.c_str(), ESBORRA_ARCS_I_NODES);
        return 0;
    }
    if (!copies.empty() && EliminaPoligonsSenseMarca(pol.c_str(), marca) != 0) return 1;
    return 0;
}

namespace
{
// The merge of the overlay into the point or arc file `arcs`: 2 when written, 0 when there is
// nothing to write (without message), 1 after a message.
int SuperposaEnArcs(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                    const char *capa_extra, CONDICIONS_SELECCIO *condicions_marc, bool punts, bool poligons,
                    uint8_t informe, uint32_t mode)
{
    EXECUCIO_LINIES x;
    MAGATZEM_LINIES *m = &x.m;
    m->substitueix_ambit = 1;
    m->mostra_missatges = informe;
    m->opcions = (punts ? OPCIO_LINIES_PUNTS : OPCIO_LINIES_ARCS) | mode;
    // Only an arc result keeps unclean inputs as they are; polygons need every crossing cut and
    // every repeated boundary merged, as self-contained layers repeat their neighbours' sides.
    if (!punts && !poligons && !capa_extra) m->opcions |= OPCIO_LINIES_NETEJA_SI_BRUT;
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
        // The frame: its lines bound the result and are not counted as content; they belong to a
        // polygon result, whose polygons they close.
        if (ObreCapaEntradaLinies(&m->capes[n_entrades], capa_extra, poligons ? 1 : 0) != 0) return 1;
        m->capes[n_entrades].retall = 1;
        m->capes[n_entrades].condicions = condicions_marc;
    }
    m->nom_sortida = strdup(DonaCamiSenseExtensio(resultat));
    if (!m->nom_sortida)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (ComparaSistRefCapesEntrada(m, PROPOSIT_LINIES_ORDINARI, 0) != 0) return 1;
    const char *unitats = DonaUnitatsSistRefMD(nullptr, m->md_resultat, nullptr);
    float t = 10 * (unitats && SonUnitatsLongitudEquivalents(unitats, "\xB0") ? TOLERANCIA_GRAUS
                                                                              : TOLERANCIA_METRES);
    m->tolerancies = TOLERANCIES_LINIES{t, t, 0, 0, 0, 0, 0};
    if (ObreFitxerSortidaLinies(m) != 0) return 1;
    if (CarregaCapesEntradaLinies(m, CARREGA_AMB_ATRIBUTS) != 0) return 1;
    if (m->n_linies == 0)
    {
        if (capa_extra) return 0;
        std::string text = DonaTextMissatge(msg_general::T_Nombre_objectes_grafics) + " = 0. " +
                           DonaTextMissatge(msg_general::Fitxer_sera_esborrat) + "\n";
        MostraError(text.c_str());
        return 1;
    }
    // Only frame lines: nothing to overlay, no result.
    if (m->n_linies_carregades == 0) return 0;
    if (ConverteixLiniesEnArcs(m) != 0 || EscriuArcsINodesResultat(m, 0) != 0) return 1;
    return 2;
}
} // namespace
