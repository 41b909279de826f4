/*
 * Treats the sibling files of a vector layer as one unit: a table of suffixes turns a base name
 * into the names of its geometry, table, metadata and documentation, and the deletions, copies and
 * the node-to-point conversion are built on it. Geometry and tables are copied as files, while
 * most metadata is read into a record, duplicated, edited and saved. The settings cache is made to
 * forget a ".rel" around such changes, so that stale keys are neither written nor read. Copies and
 * conversions stop at the first failure and leave what was already finished on disk.
 */
#include "vector/layer_families.h"

#include "docrel/process_registration.h"
#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/layer_metadata_copy.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/polygon_arc_source.h"
#include "vector/node_geometry.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The FAMILIA_ constants index this table, so the rows must stay in the order points, arcs, nodes,
// polygons. Suffixes are appended to the base name as they stand: "riu" gives "riu.arc",
// "riuA.dbf", "riuA.rel" and "riu.dva".
const FAMILIA_CAPA_VECTOR FAMILIES_CAPA_VECTOR[4] = {
    {".pnt", "T.dbf", "T.rel", ".dvt"},
    {".arc", "A.dbf", "A.rel", ".dva"},
    {".nod", "N.dbf", "N.rel", ".dvn"},
    {".pol", "P.dbf", "P.rel", ".dvp"},
};

std::vector<std::string> FitxersCapaVectorial(const std::string &base, const char *extensio)
{
    // An extension other than ".pnt" and ".pol" counts as an arc layer and gives eight names, the
    // four of the arcs before the four of the nodes. The names are only composed; nobody checks
    // here that the files exist.
    std::vector<int> families;
    if (KxIgualsSenseCas1252(extensio, ".pnt"))
        families = {FAMILIA_PUNTS};
    else if (KxIgualsSenseCas1252(extensio, ".pol"))
        families = {FAMILIA_POLIGONS};
    else
        families = {FAMILIA_ARCS, FAMILIA_NODES};
    std::vector<std::string> v;
    for (int f : families)
    {
        const FAMILIA_CAPA_VECTOR &fa = FAMILIES_CAPA_VECTOR[f];
        for (const char *s : {fa.geometria, fa.taula, fa.metadades, fa.documentacio})
            v.push_back(base + s);
    }
    return v;
}

namespace
{
// The base name of a layer file: the path less its extension.
std::string Base(const char *nom)
{
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, nom);
    return base;
}

bool Existeix(const std::string &nom)
{
    return ComprovaAccesFitxer(nom.c_str(), 0) == 0;
}

bool Escrivible(const std::string &nom)
{
    return ComprovaAccesFitxer(nom.c_str(), 2) == 0;
}

// The settings cache writes back and forgets a ".rel" before the file is removed or replaced:
// nothing depends on the write-back (a record written to the file wrote itself back).
void OblidaRel(const std::string &rel)
{
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    // A model whose write-back ran out of memory goes too, else it would write the file again.
    OblidaFitxerINI(rel.c_str());
}

// The message is shown here, so a caller only has to pass the failure on.
bool Esborra(const std::string &nom)
{
    if (EsborraFitxer(nom.c_str()) == 0) return true;
    MostraErrorMissatge(msg_general::Fitxer_no_esborrat, nom.c_str());
    return false;
}

// One part (arcs or nodes) of EsborraFitxersCapaArcs: 0 done, 1 failure, 2 the geometry file
// does not exist (the operation stops).
int EsborraPartArcs(const char *base, const FAMILIA_CAPA_VECTOR &f)
{
    std::string geometria = std::string(base) + f.geometria;
    // Result 2 is kept apart from failure so that EsborraFitxersCapaArcs can stop without
    // reporting an error.
    if (!Existeix(geometria)) return 2;
    if (!Esborra(geometria)) return 1;
    std::string doc = std::string(base) + f.documentacio;
    if (Existeix(doc) && Escrivible(doc) && !Esborra(doc)) return 1;
    std::string taula = std::string(base) + f.taula;
    if (Existeix(taula) && !Esborra(taula)) return 1;
    std::string rel = std::string(base) + f.metadades;
    // Comes before the test for existence, so that a ".rel" the write-back puts on disk is still
    // found and removed.
    OblidaRel(rel);
    if (Existeix(rel) && !Esborra(rel)) return 1;
    return 0;
}

// Unlike EsborraPartArcs, a missing geometry file does not stop the rest, and EsborraFitxer is
// called directly so that a failure shows no message and the next file is still tried.
void EsborraFamiliaSenseErrors(const char *nom, const FAMILIA_CAPA_VECTOR &f)
{
    std::string base = Base(nom);
    std::string geometria = base + f.geometria, doc = base + f.documentacio, taula = base + f.taula,
                rel = base + f.metadades;
    if (Existeix(geometria)) EsborraFitxer(geometria.c_str());
    if (Existeix(doc) && Escrivible(doc)) EsborraFitxer(doc.c_str());
    if (Existeix(taula)) EsborraFitxer(taula.c_str());
    OblidaRel(rel);
    if (Existeix(rel)) EsborraFitxer(rel.c_str());
}

// Takes the source first, the reverse of the public copy functions, which take the destination
// first.
bool Copia(const std::string &font, const std::string &desti)
{
    return CopiaFitxer(font.c_str(), desti.c_str(), 1) == 0;
}

// The record of a ".rel" duplicated without titles and parents (and with its identifier when
// asked); null after a failed read or copy.
METADADES_CAPA *DuplicaRel(const std::string &rel, bool mante_identificador)
{
    METADADES_CAPA *md = nullptr;
    uint32_t r = LlegeixMetaDades(rel.c_str(), &md, nullptr, 0);
    // A read can fail by its flag or by giving no record, so md may be null or set on the way out;
    // it is released in both cases.
    if ((r & MD_LLEGIDA_NO_USABLE) || !md)
    {
        AlliberaMetaDades(md);
        return nullptr;
    }
    // The source record is released whether or not the duplicate could be made. The caller owns
    // the result and must free it or hand it to DesaIAllibera.
    METADADES_CAPA *copia =
        DuplicaMetaDades(md, DUPLICA_MD_INDEPENDENT | (mante_identificador ? DUPLICA_MD_MANTE_IDENTIFICADOR : 0));
    AlliberaMetaDades(md);
    return copia;
}

// Writes the record as the ".rel" `rel`. True when written.
bool DesaRel(const std::string &rel, METADADES_CAPA *md, uint32_t flags)
{
    // Forgotten before the save so that no cached model can later overwrite the new file, and
    // again afterwards so that the next reader loads what was just written.
    OblidaRel(rel);
    uint32_t r = DesaMetaDades(rel.c_str(), md, nullptr, nullptr, flags);
    OblidaRel(rel);
    // A result with nothing but the warning flag still counts as written; any other bit makes it a
    // failure.
    return (r & ~static_cast<uint32_t>(DESA_MD_AVIS)) == 0;
}

// Takes ownership of the record: it is freed on success and on failure, so the caller must not use
// it again.
bool DesaIAllibera(const std::string &rel, METADADES_CAPA *md, uint32_t flags)
{
    bool ok = DesaRel(rel, md, flags);
    AlliberaMetaDades(md);
    return ok;
}

// Owns what ConverteixNodesEnPunts opens and loads, so that each early return there releases it.
// The record arrays must come from the malloc family, since they go to free.
struct FITXERS_NODES
{
    FILE *f_nod = nullptr;
    FILE *f_arc = nullptr;
    REGISTRE_NODE *nodes = nullptr;
    REGISTRE_ARC *arcs = nullptr;
    ~FITXERS_NODES()
    {
        free(nodes);
        free(arcs);
        if (f_nod) fclose(f_nod);
        if (f_arc) fclose(f_arc);
    }
};

FILE *ObreLectura(const std::string &nom)
{
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f) MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
    return f;
}
} // namespace

int EsborraFitxersCapaArcs(const char *nom, int part)
{
    if (!nom) return 0;
    // Freed when memory runs out under the deletions too.
    const std::unique_ptr<char, void (*)(void *)> guarda(static_cast<char *>(malloc(strlen(nom) + 1)), free);
    char *base = guarda.get();
    if (!base)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 2;
    }
    // Removing an extension can only shorten the name, so a buffer of its length plus one is
    // enough.
    CopiaCamiSenseExtensio(base, strlen(nom) + 1, nom);
    int r = 0;
    if (part != ESBORRA_NOMES_NODES) r = EsborraPartArcs(base, FAMILIES_CAPA_VECTOR[FAMILIA_ARCS]);
    // The nodes are reached only when the arc part returned 0. With both parts asked for, a
    // missing ".arc" (2) therefore leaves the node files in place, and the function still returns
    // 0.
    if (r == 0 && part != ESBORRA_NOMES_ARCS) r = EsborraPartArcs(base, FAMILIES_CAPA_VECTOR[FAMILIA_NODES]);
    return r == 1 ? 1 : 0;
}

// Only the polygon family goes; the arc layer under it is left alone.
int EsborraFitxersCapaPol(const char *nom)
{
    if (nom) EsborraFamiliaSenseErrors(nom, FAMILIES_CAPA_VECTOR[FAMILIA_POLIGONS]);
    return 0;
}

int EsborraFitxersCapaPnt(const char *nom)
{
    if (nom) EsborraFamiliaSenseErrors(nom, FAMILIES_CAPA_VECTOR[FAMILIA_PUNTS]);
    return 0;
}

int CopiaCapaPunts(const char *desti, const char *font, uint32_t opcions_md)
{
    if (!desti || !font) return 1;
    const FAMILIA_CAPA_VECTOR &f = FAMILIES_CAPA_VECTOR[FAMILIA_PUNTS];
    std::string bd = Base(desti), bf = Base(font);
    if (!Copia(bf + f.geometria, bd + f.geometria)) return 1;
    if (!Copia(bf + f.taula, bd + f.taula)) return 1;
    std::string rel_font = bf + f.metadades, rel_desti = bd + f.metadades;
    // Pending changes to the source's ".rel" are written back before the file is copied.
    OblidaRel(rel_font);
    uint32_t r = CopiaMetaDadesFitxer(rel_desti.c_str(), rel_font.c_str(), opcions_md);
    OblidaRel(rel_desti);
    return r == 0 ? 0 : 1;
}

int CopiaCapaArcsPoligons(const char *desti, const char *font, uint32_t opcions)
{
    if (!desti || !font) return 1;
    const FAMILIA_CAPA_VECTOR &fa = FAMILIES_CAPA_VECTOR[FAMILIA_ARCS];
    const FAMILIA_CAPA_VECTOR &fn = FAMILIES_CAPA_VECTOR[FAMILIA_NODES];
    const FAMILIA_CAPA_VECTOR &fp = FAMILIES_CAPA_VECTOR[FAMILIA_POLIGONS];
    std::string bd = Base(desti);
    std::string arc_font;
    char extensio[MIDA_CAMI];
    // The extension is compared without its dot here, while FitxersCapaVectorial expects ".pol"
    // with it.
    DonaExtensio(extensio, sizeof extensio, font);
    if (KxIgualsSenseCas1252(extensio, "pol"))
    {
        char arcs[MIDA_CAMI];
        DonaFitxerArcsDePoligons(arcs, font);
        if (!arcs[0]) return 1;
        arc_font = arcs;
    }
    else
        arc_font = Base(font) + fa.geometria;
    // The arcs may have another base name than the polygons: for "parc.pol" built on "limits.arc",
    // arc and node files come from "limits" but the polygon metadata from "parcP.rel".
    std::string baf = Base(arc_font.c_str());
    std::string arc_desti = bd + fa.geometria;
    // 0 means different files and leads to a copy, 2 gives up, and any other value is taken as the
    // same file.
    uint8_t mateix = EsMateixFitxer(arc_font.c_str(), arc_desti.c_str(), false, nullptr);
    if (mateix == 2) return 1;
    // The same arc layer under both names: nothing to copy, only metadata to re-point.
    const bool copia = mateix == 0;
    const bool amb_poligons = opcions & (COPIA_CAPA_POLIGONS | COPIA_CAPA_REL_POL_EXISTENT);

    if (copia && !Copia(arc_font, arc_desti)) return 1;
    // A real copy does not keep the source's identifier; when both names are the same layer, the
    // identifier stays.
    METADADES_CAPA *md = DuplicaRel(baf + fa.metadades, !copia);
    if (!md) return 1;
    if (amb_poligons)
    {
        ASPECTES_TECNICS_MD &at = md->DescripcioGeneral.AspectesTecnics;
        // A list of one path, naming the destination's ".pol". It is allocated before the old list
        // is freed, so running out of memory leaves the record intact, and nCiclat has to match
        // its length.
        auto *llista = static_cast<char(*)[MIDA_CAMI]>(calloc(1, MIDA_CAMI));
        if (!llista)
        {
            MostraErrorMissatge(msg_general::No_mem);
            AlliberaMetaDades(md);
            return 1;
        }
        CopiaCadenaLimitada(llista[0], (bd + fp.geometria).c_str(), MIDA_CAMI);
        free(at.Ciclat);
        at.Ciclat = llista;
        at.nCiclat = 1;
        at.OrigenCiclat = 0;
    }
    if (!DesaIAllibera(bd + fa.metadades, md, amb_poligons ? DESA_MD_DONANT_NO_ESCRIT : 0)) return 1;

    if (copia && !(opcions & COPIA_CAPA_SENSE_TAULA_ARCS) && !Copia(baf + fa.taula, bd + fa.taula)) return 1;
    if (copia && !Copia(baf + fn.geometria, bd + fn.geometria)) return 1;
    // The arc record was already released by DesaIAllibera, so md can be reused.
    md = DuplicaRel(baf + fn.metadades, !copia);
    if (!md || !DesaIAllibera(bd + fn.metadades, md, 0)) return 1;
    if (copia && !(opcions & COPIA_CAPA_SENSE_TAULA_NODES) && !Copia(baf + fn.taula, bd + fn.taula)) return 1;

    if (!amb_poligons) return 0;
    std::string rel_pol = bd + fp.metadades;
    // This switch wins when COPIA_CAPA_POLIGONS is set too: the destination's own record is read
    // and saved again without passing through DuplicaRel, and only its arc source changes.
    if (opcions & COPIA_CAPA_REL_POL_EXISTENT)
    {
        md = nullptr;
        uint32_t r = LlegeixMetaDades(rel_pol.c_str(), &md, nullptr, 0);
        if ((r & MD_LLEGIDA_NO_USABLE) || !md)
        {
            AlliberaMetaDades(md);
            return 1;
        }
    }
    else
        md = DuplicaRel(Base(font) + fp.metadades, !copia);
    if (!md) return 1;
    ASPECTES_TECNICS_MD &at = md->DescripcioGeneral.AspectesTecnics;
    // The other half of the link: the arc metadata names the polygon file in Ciclat, and the
    // polygon metadata names the arc file here.
    CopiaCadenaLimitada(at.ArcSource, arc_desti.c_str(), sizeof at.ArcSource);
    at.OrigenArcSource = 0;
    return DesaIAllibera(rel_pol, md, DESA_MD_DONANT_NO_ESCRIT) ? 0 : 1;
}

int ConverteixNodesEnPunts(const char *punts, const char *arcs, uint32_t opcions)
{
    if (!punts || !arcs) return 1;
    const FAMILIA_CAPA_VECTOR &fp = FAMILIES_CAPA_VECTOR[FAMILIA_PUNTS];
    const FAMILIA_CAPA_VECTOR &fa = FAMILIES_CAPA_VECTOR[FAMILIA_ARCS];
    const FAMILIA_CAPA_VECTOR &fn = FAMILIES_CAPA_VECTOR[FAMILIA_NODES];
    std::string ba = Base(arcs), bp = Base(punts);
    std::string nom_nod = ba + fn.geometria, nom_arc = ba + fa.geometria, nom_pnt = bp + fp.geometria;

    FITXERS_NODES x;
    CAPCALERA_VECTOR cn, ca;
    if (!(x.f_nod = ObreLectura(nom_nod)) || LlegeixCapcaleraVectorV11(x.f_nod, fn.geometria, &cn) != 0) return 1;
    if (!(x.f_arc = ObreLectura(nom_arc)) || LlegeixCapcaleraVectorV11(x.f_arc, fa.geometria, &ca) != 0) return 1;
    // With no elements nothing is loaded and the array stays null. A node file without nodes gives
    // a ".pnt" that holds only its header.
    if (ca.n_elements && !(x.arcs = LlegeixRegistresArcs(x.f_arc, ca.n_elements, nom_arc.c_str(), true))) return 1;
    if (cn.n_elements && !(x.nodes = LlegeixRegistresNodes(x.f_nod, cn.n_elements, nom_nod.c_str(), true)))
        return 1;

    CAPCALERA_VECTOR cp;
    InicialitzaCapcaleraVector(&cp);
    CopiaCadenaLimitada(cp.tipus, fp.geometria, sizeof cp.tipus);
    // Of the node file's flags only the merged one passes: 0x05 there gives 0x03 here, 0x01
    // carried over plus 0x02 for points made from nodes.
    cp.indicadors = INDICADOR_PUNTS_DE_NODES | (cn.indicadors & INDICADOR_NODES_FUSIONATS);
    cp.envolupant = cn.envolupant;
    cp.n_elements = cn.n_elements;
    // The points go to a replacement file, so an earlier ".pnt" stays as it was until the
    // confirmation. Every failure before that must discard the replacement.
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, nom_pnt.c_str(), "wb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_pnt.c_str());
        return 1;
    }
    if (EscriuCapcaleraVector(f, &cp) != 0)
    {
        DescartaSubstitucioFitxer(&s);
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    // Points are written in node order, one for each node. The table depends on this, because
    // "N.dbf" is copied unchanged and its rows must still match.
    for (uint32_t k = 0; k < cn.n_elements; k++)
    {
        PUNT_2D p;
        if (LlegeixCoordenadesNode(&p, nullptr, k, x.nodes, cn.n_elements, x.f_nod, x.arcs, nullptr, ca.n_elements,
                                   x.f_arc, 0) != 0)
        {
            DescartaSubstitucioFitxer(&s);
            return 1;
        }
        // The vertex is laid out by hand as little-endian doubles, x from byte 0 and y from byte
        // 8, whatever the machine's own byte order.
        uint8_t b[MIDA_VERTEX];
        kxle::PosaF64(b, p.x);
        kxle::PosaF64(b + 8, p.y);
        if (fwrite(b, 1, sizeof b, f) != sizeof b)
        {
            DescartaSubstitucioFitxer(&s);
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return 1;
        }
    }
    // From here on the new ".pnt" is in place, and a later failure with the table or the metadata
    // does not undo it.
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }

    if (!(opcions & NODES_A_PUNTS_SENSE_TAULA) && !Copia(ba + fn.taula, bp + fp.taula)) return 1;
    if (opcions & NODES_A_PUNTS_SENSE_METADADES) return 0;
    METADADES_CAPA *md = DuplicaRel(ba + fn.metadades, false);
    if (!md) return 1;
    // The run is added to the lineage before the save, so that it reaches the new "T.rel". On
    // failure the record is freed here, since DesaIAllibera is not reached.
    if (RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr, nom_pnt.c_str()) != 0)
    {
        AlliberaMetaDades(md);
        return 1;
    }
    return DesaIAllibera(bp + fp.metadades, md, 0) ? 0 : 1;
}
