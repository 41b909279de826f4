#include "conversions/extract_entry.h"

#include "topogen/selection_extract.h"

#include "conversions/extract_database_layers.h"
#include "topogen/selection_conditions.h"
#include "conversions/topology_drivers.h"

#include "general/file_operations.h"
#include "general/file_protection.h"
#include "general/file_system.h"
#include "general/html_texts.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "rel/layer_metadata_copy.h"
#include "rel/rel_kinds.h"
#include "shp/shapefile_import.h"
#include "topo/polygon_building.h"
#include "vector/layer_families.h"
#include "win32/codepages.h"
#include "win32/gcc_diagnostics.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
// Mode of the selection-list builder: the box of an empty selection silenced.
uint32_t ModeCondicions(uint8_t silenci, uint32_t opcions)
{
    uint32_t mode = 0;
    if (silenci) mode |= SELECCIO_CONDICIONS_SILENCIOSA;
    if (!(opcions & SELECCIO_SENSE_EFECTE_80)) mode |= 0x1u;
    return mode;
}

std::string Extensio(const char *cami)
{
    char b[8] = {};
    DonaExtensio(b, 7, cami);
    return b[0] == '.' ? std::string(b + 1) : std::string(b);
}

bool Existeix(const std::string &nom)
{
    return ComprovaAccesFitxer(nom.c_str(), 0) == 0;
}

// The temporary layer made from a shapefile, deleted by its extension.
void EsborraCapaTemporal(const std::string &base, const char *tipus)
{
    if (!tipus || !*tipus) return;
    if (strcmp(tipus, ".pnt") == 0)
        EsborraFitxersCapaPnt((base + ".pnt").c_str());
    else
    {
        if (strcmp(tipus, ".pol") == 0) EsborraFitxersCapaPol((base + ".pol").c_str());
        EsborraFitxersCapaArcs((base + ".arc").c_str(), ESBORRA_ARCS_I_NODES);
    }
    // The name reserved for the layer, when nothing was written under it.
    EsborraFitxer((base + tipus).c_str());
}

// The deletions of a temporary layer's files made ready while memory is at hand (those that
// could not be are left to the ordinary deletion).
std::vector<std::string> PreparaEsborratsCapaTemporal(const std::string &base, const char *tipus)
{
    std::vector<int> families;
    if (strcmp(tipus, ".pnt") == 0)
        families = {FAMILIA_PUNTS};
    else
        families = {FAMILIA_ARCS, FAMILIA_NODES};
    if (strcmp(tipus, ".pol") == 0) families.push_back(FAMILIA_POLIGONS);
    std::vector<std::string> preparats;
    for (int i : families)
    {
        const FAMILIA_CAPA_VECTOR &f = FAMILIES_CAPA_VECTOR[i];
        for (const char *sufix : {f.geometria, f.taula, f.metadades, f.documentacio})
        {
            const std::string nom = base + sufix;
            std::string preparat;
            if (Existeix(nom) && PreparaEsborrat(nom.c_str(), preparat) == 0)
                preparats.push_back(std::move(preparat));
        }
    }
    return preparats;
}

// The temporary layer deleted on a way out: memory running out under the ordinary deletion is
// told, and what it left goes through the deletions made ready, without allocating.
void DescartaCapaImportada(const std::string &base, const char *tipus,
                           const std::vector<std::string> &esborrats)
{
    try
    {
        EsborraCapaTemporal(base, tipus);
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
    }
    for (const std::string &p : esborrats)
        EsborraPreparat(p);
}

// What the entry made and removes on every way out, memory running out on the way included: the
// converted database layer, the layer imported from a shapefile and the context of the save.
struct TEMPORALS_EXTRACCIO
{
    CAPA_BD_EXTRACCIO bd;
    std::string base;
    const char *tipus = nullptr;
    // The imported layer's deletions made ready: memory running out while it is deleted leaves
    // none of its files in the temporary folder.
    std::vector<std::string> esborrats;
    CONTEXT_SELECCIO ctx{};

    ~TEMPORALS_EXTRACCIO()
    {
        AlliberaContextSeleccio(&ctx);
        free(ctx.base_entrada);
        free(ctx.base_sortida);
        if (tipus) DescartaCapaImportada(base, tipus, esborrats);
        try
        {
            EsborraCapaBDExtraccio(&bd);
        }
        catch (const std::bad_alloc &)
        {
            MostraSenseMemoria();
        }
    }

    // The layer imported at `b` of kind `k` is this entry's to remove.
    void Pren(const std::string &b, const char *k)
    {
        base = b;
        tipus = k;
        esborrats = PreparaEsborratsCapaTemporal(base, tipus);
    }
};

// The shapefile `shp` imported (only the objects the selection names) into a temporary layer,
// turned with option 0x100 into a complete topology. 0 with the layer's base and kind in `t`;
// 1 after a message, nothing left behind.
int ImportaShapefile(const char *shp, SELECCIO_OBJECTES *sel, uint32_t opcions, TEMPORALS_EXTRACCIO *t)
{
    // The names the conversion allocates, and the layer it made until it is handed over.
    struct IMPORTADA
    {
        CAPA_SHAPEFILE capa{};
        std::string base;
        bool lliurada = false;
        // Its deletions made ready once it is made (see TEMPORALS_EXTRACCIO).
        std::vector<std::string> esborrats;
        ~IMPORTADA()
        {
            free(capa.nom_shapefile);
            free(capa.nom_resultat);
            if (!lliurada && !base.empty()) DescartaCapaImportada(base, capa.extensio_resultat, esborrats);
        }
    } imp;
    CAPA_SHAPEFILE &capa = imp.capa;
    capa.nom_shapefile = strdup(DonaCamiSenseExtensio(shp));
    if (!capa.nom_shapefile)
    {
        MostraSenseMemoria();
        return 1;
    }
    capa.escala = 1.0;
    const bool completa = (opcions & SELECCIO_TOPOLOGIA_COMPLETA) != 0;
    imp.base.reserve(MIDA_CAMI);
    int r = ConverteixShapefileATopologia(&capa, completa ? 1 : 0, completa ? 1 : 0, sel);
    if (capa.nom_resultat) imp.base = capa.nom_resultat;
    const char *k = capa.extensio_resultat;
    if (r != 0 || imp.base.empty() || !k) return 1;
    imp.esborrats = PreparaEsborratsCapaTemporal(imp.base, k);
    if (!completa)
    {
        t->Pren(imp.base, k);
        imp.lliurada = true;
        return 0;
    }

    char *temporal = CreaNomFitxerTemporal("TMP", k);
    if (!temporal) return 1;
    // The temporary name reserved by an empty file is the result's until the build is done.
    TEMPORALS_EXTRACCIO resultat;
    std::string cami_resultat;
    try
    {
        cami_resultat = temporal;
        resultat.base = DonaCamiSenseExtensio(temporal);
        resultat.tipus = k;
    }
    catch (const std::bad_alloc &)
    {
        EsborraFitxer(temporal);
        free(temporal);
        throw;
    }
    free(temporal);
    const std::string &importada = imp.base;
    const std::string &desti = resultat.base;
    int rt;
    const std::string entrada = importada + k;
    const char *const entrades[1] = {entrada.c_str()};
    if (strcmp(k, ".pnt") != 0)
    {
        CONDICIO_POLIGONS condicio{};
        rt = CreaTopologiaCompleta(cami_resultat.c_str(), entrades, 1, &condicio, TOPOLOGIA_DISSOL_PER_ATRIBUT);
    }
    else
    {
        rt = CopiaFitxer(entrada.c_str(), cami_resultat.c_str(), 1) == 0 &&
                     (!Existeix(importada + ".dvt") ||
                      CopiaFitxer((importada + ".dvt").c_str(), (desti + ".dvt").c_str(), 1) == 0) &&
                     CopiaFitxer((importada + "T.dbf").c_str(), (desti + "T.dbf").c_str(), 1) == 0 &&
                     CopiaMetaDadesFitxer(cami_resultat.c_str(), entrada.c_str(), 0) == 0
                 ? 0
                 : 1;
        if (rt == 0) rt = SuperposaCapesEnPoligons(cami_resultat.c_str(), entrades, 1, nullptr, 0, nullptr, 1, 0);
    }
    if (rt == 0) resultat.esborrats = PreparaEsborratsCapaTemporal(desti, k);
    if (rt != 0) return 1;
    t->Pren(desti, k);
    resultat.tipus = nullptr;
    return 0;
}
} // namespace

int DesaSeleccioComVectorEstructurat(const char *sortida, const char *entrada, SELECCIO_OBJECTES *sel,
                                     uint8_t silenci, HWND finestra_estat, int part_estat, uint32_t opcions)
try
{
    if (!sortida || !entrada || !sel) return 1;
    const std::string ext = Extensio(entrada);
    static const char *const ADMESES[] = {"pnt", "arc", "nod", "pol", "rel", "shp"};
    bool admesa = false;
    for (const char *a : ADMESES)
        if (KxIgualsSenseCas1252(ext, a)) admesa = true;
    if (!admesa)
    {
        MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, entrada);
        return 1;
    }
    // The layers converted or imported for the extract are temporary files of the operation from
    // the first: a process that dies leaves none of them.
    AMBIT_TEMPORALS temporals;
    std::string capa = entrada;
    TEMPORALS_EXTRACCIO t;
    // A database layer: the objects that meet the conditions converted into a temporary layer.
    if (KxIgualsSenseCas1252(ext, "rel") && (EsCapaGeoDatabaseSDE(entrada) || EsCapaGeoDatabaseSDO(entrada)))
    {
        const int r = ConverteixCapaBDPerExtraccio(entrada, sel, finestra_estat, part_estat, opcions, &t.bd);
        if (r != 0) return r;
        capa = t.bd.capa;
        opcions |= SELECCIO_ENTRADA_CONVERTIDA;
    }
    if (KxIgualsSenseCas1252(ext, "shp"))
    {
        int r = OmpleSeleccioDesDeCondicions(sel, entrada, ModeCondicions(silenci, opcions));
        if (r != 0) return r;
        r = ImportaShapefile(entrada, sel, opcions, &t);
        AlliberaGlobal(sel->llista);
        sel->llista = nullptr;
        sel->n_elements_diferents = sel->n_objectes = sel->comptador_3 = sel->comptador_4 = 0;
        if (r != 0) return 1;
        capa = t.base + t.tipus;
        opcions |= SELECCIO_ENTRADA_CONVERTIDA;
    }

    int r = OmpleSeleccioDesDeCondicions(sel, capa.c_str(), ModeCondicions(silenci, opcions));
    if (r != 0) return r;

    CONTEXT_SELECCIO &ctx = t.ctx;
    ctx.base_entrada = strdup(DonaCamiSenseExtensio(capa.c_str()));
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    ctx.tipus_entrada = DonaExtensioCanonica(("." + Extensio(capa.c_str())).c_str());
    KX_FI_SENSE_AVIS_RESTRICT
    ctx.base_sortida = strdup(DonaCamiSenseExtensio(sortida));
    ctx.opcions = opcions;
    int resultat = 1;
    if (!ctx.base_entrada || !ctx.base_sortida)
        MostraSenseMemoria();
    else if (!ctx.tipus_entrada || !*ctx.tipus_entrada || !KxIgualsSenseCas1252(Extensio(sortida), ctx.tipus_entrada + 1))
        MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, sortida);
    else if (PreparaContextSeleccio(&ctx) == 0)
        resultat = DesaVectorEstructuratFruitSeleccio(&ctx, sel);
    return resultat == 0 ? 0 : 1;
}
catch (const std::bad_alloc &)
{
    // What the call made is gone with its frame; the save restores an existing layer itself.
    MostraSenseMemoria();
    return 1;
}
