// Generalisation of arc and polygon layers.
//
//   GeneralitzaCapa           the layer preset
//   GeneralitzaFitxersVector  the dispatcher: kinds, copies of layers, refusals
//   GeneralitzaArcsIPoligons  the rewriting: on copies under temporary names beside the layer,
//                             arc by arc, then the files put in place together under the journal
#include "topogen/layer_generalisation.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel_description.h"
#include "general/areas.h"
#include "general/file_operations.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/little_endian.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "docrel/doc_utilities.h"
#include "docrel/process_registration.h"
#include "docrel/vector_doc.h"
#include "edit/topological_fields.h"
#include "img/palette_scale.h"
#include "rel/arc_cycles.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/refsys_object.h"
#include "refsys/transformations.h"
#include "rel/layer_metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_versions.h"
#include "rel/metadata_writer.h"
#include "rel/polygon_arc_source.h"
#include "rel/spatial_reference_sections.h"
#include "rel/rel_names.h"
#include "rel/technical_comments.h"
#include "topo/polygon_building.h"
#include "topo/vec_layers.h"
#include "vector/layer_replacement.h"
#include "vector/height_section.h"
#include "vector/node_geometry.h"
#include "vector/record_bytes.h"
#include "vector/tolerance_geometry.h"
#include "vector/topology_records.h"
#include "vector/topology_writing.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"
#include "win32/files.h"

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
const char MODUL[] = "gen_lin";
// Stands for a field the table does not have; EscriuCella accepts it and writes nothing.
const uint32_t CAP = 0xFFFFFFFFu;
const double ZERO_AREA = 1e-9;
const double EPSILON_AREA = 25 * DBL_EPSILON;

bool TeExtensio(const char *nom, const char *extensio)
{
    char ext[8];
    DonaExtensio(ext, sizeof ext, nom);
    return KxIgualsSenseCas1252(ext, extensio);
}

// Callers append suffixes to this: "roads.arc" gives "roads", and then "roadsA.dbf" for the table.
std::string Base(const char *nom)
{
    char b[MIDA_CAMI];
    CopiaCamiSenseExtensio(b, sizeof b, nom);
    return b;
}

bool Existeix(const std::string &nom)
{
    return ComprovaAccesFitxer(nom.c_str(), 0) == 0;
}

// Vertices as the line operations take them: x, y back to back.
bool LlegeixVertexs(FILE *f, uint32_t offset, uint32_t n, double *v)
{
    // One block is read and decoded value by value as little-endian doubles, whatever the byte
    // order of the machine. The destination needs room for 2n doubles; zero vertices succeed.
    std::vector<uint8_t> b(static_cast<size_t>(n) * MIDA_VERTEX);
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0 || fread(b.data(), 1, b.size(), f) != b.size())
        return false;
    for (size_t i = 0; i < 2 * static_cast<size_t>(n); i++)
        v[i] = kxle::TreuF64(&b[8 * i]);
    return true;
}

// Overwrites vertices where they lie. Like the reader it seeks first, which also meets the C rule
// about repositioning when a stream changes between reading and writing.
bool EscriuVertexs(FILE *f, uint32_t offset, uint32_t n, const double *v)
{
    std::vector<uint8_t> b(static_cast<size_t>(n) * MIDA_VERTEX);
    for (size_t i = 0; i < 2 * static_cast<size_t>(n); i++)
        kxle::PosaF64(&b[8 * i], v[i]);
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           fwrite(b.data(), 1, b.size(), f) == b.size();
}

// Equality within the tolerance of the library's comparison, unlike the exact comparison of bytes
// in ResultatCanviat.
bool IgualsPunts(const double *a, const double *b)
{
    return ComparaPuntsEpsilon(a, b) != 0;
}

// Arcs by the cells of a regular grid that their envelopes cover, for the search of the arcs an
// arc may meet. Built on the envelopes as read; a generalised arc stays inside its envelope (every
// weight positive), so the cells of the old envelope still hold it.
struct GRAELLA_ARCS
{
    ENVOLUPANT env{};
    // Both stay 0 until Construeix has run on at least one arc, and Cel subtracts 1 from them, so
    // a query before that is not allowed.
    uint32_t nx = 0, ny = 0;
    double mida_x = 1, mida_y = 1;
    std::vector<std::vector<uint32_t>> cel;
    std::vector<uint32_t> marca; // the last query that took each arc
    uint32_t consulta = 0;

    // Gives the inclusive range of columns and rows that an envelope covers, clamped to the grid.
    // With origin 0, cells of 10 and 4 columns, 25 falls in column 2, 97 in column 3 and -5 in
    // column 0.
    void Cel(const ENVOLUPANT &e, double marge, uint32_t *x0, uint32_t *x1, uint32_t *y0, uint32_t *y1) const
    {
        auto idx = [](double v, double o, double m, uint32_t n)
        {
            double k = std::floor((v - o) / m);
            // Written as a negation so that a value that is not a number also ends in cell 0,
            // instead of reaching the conversion to an integer.
            if (!(k > 0)) return 0u;
            return k >= n - 1 ? n - 1 : static_cast<uint32_t>(k);
        };
        *x0 = idx(e.MinX - marge, env.MinX, mida_x, nx);
        *x1 = idx(e.MaxX + marge, env.MinX, mida_x, nx);
        *y0 = idx(e.MinY - marge, env.MinY, mida_y, ny);
        *y1 = idx(e.MaxY + marge, env.MinY, mida_y, ny);
    }

    void Construeix(const REGISTRE_ARC *arcs, uint32_t n)
    {
        if (n == 0) return;
        env = arcs[0].envolupant;
        for (uint32_t i = 1; i < n; i++)
        {
            const ENVOLUPANT &e = arcs[i].envolupant;
            env.MinX = std::min(env.MinX, e.MinX);
            env.MaxX = std::max(env.MaxX, e.MaxX);
            env.MinY = std::min(env.MinY, e.MinY);
            env.MaxY = std::max(env.MaxY, e.MaxY);
        }
        // The side is the square root of the number of arcs, which gives about one cell per arc:
        // 10000 arcs make 100 by 100. The ceiling of 2048 keeps the grid to some four million
        // cells.
        uint32_t costat = std::max<uint32_t>(1, static_cast<uint32_t>(std::sqrt(static_cast<double>(n))));
        nx = ny = std::min<uint32_t>(costat, 2048);
        // The lower bound avoids a division by zero when the layer has no width or height, for
        // instance when its arcs all lie on one vertical line.
        mida_x = std::max((env.MaxX - env.MinX) / nx, 1e-300);
        mida_y = std::max((env.MaxY - env.MinY) / ny, 1e-300);
        cel.assign(static_cast<size_t>(nx) * ny, {});
        // Zero means not yet taken: the query number is raised before use, so the first query is
        // 1.
        marca.assign(n, 0);
        for (uint32_t i = 0; i < n; i++)
        {
            // An arc is listed in every cell its envelope covers, so a query can find it more than
            // once; the marks in Candidats sort that out.
            uint32_t x0, x1, y0, y1;
            Cel(arcs[i].envolupant, 0, &x0, &x1, &y0, &y1);
            for (uint32_t y = y0; y <= y1; y++)
                for (uint32_t x = x0; x <= x1; x++)
                    cel[static_cast<size_t>(y) * nx + x].push_back(i);
        }
    }

    // The arcs whose cells meet the envelope widened by the margin, each once, in no set order.
    void Candidats(const ENVOLUPANT &e, double marge, std::vector<uint32_t> *llista)
    {
        // When the query number wraps round to 0, old marks could equal new numbers, so they are
        // cleared and the count restarts at 1.
        if (++consulta == 0)
        {
            std::fill(marca.begin(), marca.end(), 0);
            consulta = 1;
        }
        uint32_t x0, x1, y0, y1;
        Cel(e, marge, &x0, &x1, &y0, &y1);
        for (uint32_t y = y0; y <= y1; y++)
            for (uint32_t x = x0; x <= x1; x++)
                for (uint32_t j : cel[static_cast<size_t>(y) * nx + x])
                    if (marca[j] != consulta)
                    {
                        // Marking with the query number lets an arc through once per query without
                        // clearing the marks each time.
                        marca[j] = consulta;
                        llista->push_back(j);
                    }
    }
};

// The files a run reads and the copies it writes; everything is released and the copies removed
// on every way out, and the layer's files are put back unless the run confirmed them.
struct EXECUCIO
{
    // Gone last: what it puts back does not meet the copies.
    PROTECCIO_FITXERS proteccio;
    PARAMETRES_GENERALITZACIO *parametres = nullptr;
    // The caller's weights pointer, saved by TriaPesos and put back by the destructor for distance
    // weights.
    double *pesos_donats = nullptr;
    std::vector<double> pesos_distancia;
    bool mode_poligons = false;
    // The last of these is the file whose metadata the run reads and records its lineage in: the
    // polygon file in polygon mode, the arc file otherwise.
    std::string pol, arc, nod, processat;
    FILE *f_pol = nullptr, *f_arc = nullptr, *f_nod = nullptr, *f_treball = nullptr;
    CAPCALERA_VECTOR cap_pol{}, cap_arc{};
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_3D *arcs_3d = nullptr;
    REGISTRE_POLIGON *poligons = nullptr;
    REGISTRE_NODE *nodes = nullptr;
    // Two polygon numbers per arc, one for each side: those of arc i are at 2i and 2i+1.
    uint32_t *costats = nullptr;
    uint32_t n_arcs = 0, n_poligons = 0, n_nodes = 0;
    METADADES_CAPA *md = nullptr;
    BASE_DADES_XP *bd = nullptr;
    SISTEMA_REFERENCIA *sr = nullptr;
    // Null after ObreTaulaArcs means that no ellipsoidal measures are made; it is not an error.
    TRANSFORMACIO_SR *tr = nullptr;
    // The temporary bases of the copies, beside the arc file and the polygon file.
    char *base_arcs = nullptr, *base_poligons = nullptr;
    // t_vertexs is a copy of the arc file edited in place arc by arc, while t_arc is the final
    // file written from scratch out of it.
    std::string t_arc, t_dbf_arcs, t_pol, t_dbf_pol, t_vertexs;
    // The old offsets and vertex counts are still needed at the end to find the heights in the
    // source file, after the working records have changed.
    std::vector<REGISTRE_ARC> originals;           // the records as read
    std::vector<std::vector<uint32_t>> index_font; // per changed arc with heights: the source vertices kept
    GRAELLA_ARCS graella;                          // arc mode with positive weights

    ~EXECUCIO()
    {
        if (bd)
        {
            if (bd->pf) TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
            AlliberaBDXPAmbAssociades(bd);
        }
        // Streams are closed before the temporary files they belong to are removed further down.
        for (FILE *f : {f_pol, f_arc, f_nod, f_treball})
            if (f) fclose(f);
        free(arcs);
        free(arcs_3d);
        free(poligons);
        free(nodes);
        free(costats);
        if (md) AlliberaMetaDades(md);
        // The transformation was built on the reference system, so it goes first.
        AlliberaTransformacioSistRef(tr);
        AlliberaSistemaReferencia(sr);
        // The names are the library's: memory running out there is not thrown out of here.
        try
        {
            // One that cannot be removed now goes when the operation ends, or later.
            if (!t_vertexs.empty() && Existeix(t_vertexs)) DescartaFitxerTemporal(t_vertexs.c_str());
            DescartaCapaTemporal(base_arcs);
            DescartaCapaTemporal(base_poligons);
        }
        catch (const std::bad_alloc &)
        {
            MostraSenseMemoria();
        }
        free(base_arcs);
        free(base_poligons);
        // For distance weights the caller's structure points into pesos_distancia, which dies with
        // this object, so its own pointer is given back.
        if (parametres && parametres->TipusPesos == PESOS_DISTANCIA) parametres->Pesos = pesos_donats;
    }
};

// Step 1: the weights of the window.
bool TriaPesos(EXECUCIO *x)
{
    // Replaces the caller's weights by a built-in table or by a working array, depending on the
    // kind; weights given by the caller stay as they are.
    PARAMETRES_GENERALITZACIO *p = x->parametres;
    // Saved before any return, because the destructor restores it.
    x->pesos_donats = p->Pesos;
    if (!p->Suavitza) return true;
    if (p->NPesos == 0)
    {
        ErrorIntern(947, MODUL);
        return false;
    }
    // The built-in tables exist for windows of 3, 5 and 7. Any other size falls back to 5 and the
    // caller's parameters are changed to match: asking for 9 gives 5.
    if (p->TipusPesos == PESOS_UNIFORMES || p->TipusPesos == PESOS_DECREIXENTS)
    {
        bool u = p->TipusPesos == PESOS_UNIFORMES;
        const double *t;
        if (p->NPesos == 3)
            t = u ? PESOS_UNIFORMES_3 : PESOS_DECREIXENTS_3;
        else if (p->NPesos == 7)
            t = u ? PESOS_UNIFORMES_7 : PESOS_DECREIXENTS_7;
        else
        {
            t = u ? PESOS_UNIFORMES_5 : PESOS_DECREIXENTS_5;
            p->NPesos = 5;
        }
        p->Pesos = const_cast<double *>(t);
    }
    else if (p->TipusPesos == PESOS_DISTANCIA)
    {
        // Filled per vertex; the caller's pointer is given back at the end.
        x->pesos_distancia.assign(p->NPesos, 0.0);
        p->Pesos = x->pesos_distancia.data();
    }
    return true;
}

// Steps 2 to 6: the files, their headers and their tables.
bool ObreCapa(EXECUCIO *x, const char *poligons, const char *arcs)
{
    // In polygon mode the caller names the polygon file, and the arc file is found through it.
    // Everything opened or allocated is stored in x at once, so a return halfway leaves the
    // release to the destructor.
    if (x->mode_poligons)
    {
        x->pol = poligons;
        if (!TeExtensio(poligons, "pol"))
        {
            MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, poligons);
            return false;
        }
        x->f_pol = ObreFitxer(poligons, "rb");
        if (!x->f_pol)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, poligons);
            return false;
        }
        if (LlegeixCapcaleraVectorV11(x->f_pol, ".pol", &x->cap_pol, poligons)) return false;
        char a[MIDA_CAMI];
        // An empty name means that the arc file could not be found.
        if (!*DonaFitxerArcsDePoligons(a, poligons)) return false;
        x->arc = a;
        x->processat = x->pol;
    }
    else
    {
        x->arc = arcs;
        if (!TeExtensio(arcs, "arc"))
        {
            MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, arcs);
            return false;
        }
        x->processat = x->arc;
    }
    uint32_t l = LlegeixMetaDades(x->processat.c_str(), &x->md, nullptr, 3);
    if ((l & MD_LLEGIDA_NO_USABLE) || !x->md) return false;
    // Just a warning that polygons are built on these arcs; the run goes on.
    if (!x->mode_poligons && x->md->DescripcioGeneral.AspectesTecnics.nCiclat > 0)
        MostraErrorMissatge(msg_general::Arcs_generalitzats_formen_poligons);

    x->f_arc = ObreFitxer(x->arc.c_str(), "rb");
    if (!x->f_arc)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, x->arc);
        return false;
    }
    if (LlegeixCapcaleraVectorV11(x->f_arc, ".arc", &x->cap_arc, x->arc.c_str())) return false;
    x->n_arcs = x->cap_arc.n_elements;
    // A layer without arcs keeps a null pointer here, and the loops over arcs do not run.
    if (x->n_arcs)
    {
        x->arcs = LlegeixRegistresArcs(x->f_arc, x->n_arcs, x->arc.c_str(), true);
        if (!x->arcs) return false;
        if (x->cap_arc.indicadors & INDICADOR_SECCIO_3D)
        {
            x->arcs_3d = LlegeixRegistres3DArcs(x->f_arc, x->arcs, x->n_arcs, nullptr, nullptr);
            if (!x->arcs_3d) return false;
        }
    }
    // Taken before any arc changes, while records and file still agree.
    x->originals.assign(x->arcs, x->arcs + x->n_arcs);
    if (x->mode_poligons)
    {
        x->n_poligons = x->cap_pol.n_elements;
        x->costats = LlegeixPoligonsDeCadaArc(x->f_pol, x->n_arcs, x->pol.c_str(), true);
        // A null result is accepted when there are no arcs, as there is nothing to read then; the
        // polygon records below follow the same rule.
        if (!x->costats && x->n_arcs) return false;
        x->poligons = LlegeixRegistresPoligons(x->f_pol, x->n_poligons, x->n_arcs, x->pol.c_str(), true);
        if (!x->poligons && x->n_poligons) return false;
    }
    // The nodes share the base name of the arcs. They are read to find the order of arcs around a
    // node, and the node file is not among those replaced at the end.
    x->nod = Base(x->arc.c_str()) + ".nod";
    x->f_nod = ObreFitxer(x->nod.c_str(), "rb");
    if (!x->f_nod)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, x->nod);
        return false;
    }
    CAPCALERA_VECTOR cn;
    if (LlegeixCapcaleraVectorV11(x->f_nod, ".nod", &cn, x->nod.c_str())) return false;
    x->n_nodes = cn.n_elements;
    if (x->n_nodes)
    {
        x->nodes = LlegeixRegistresNodes(x->f_nod, x->n_nodes, x->nod.c_str(), true);
        if (!x->nodes) return false;
    }
    return true;
}

// The copies the run changes, under a temporary base beside the arc file and one beside the
// polygon file, each copy with its suffix; the journal of each folder is open before the first of
// them is made, so that a process that dies leaves none.
bool PreparaCopies(EXECUCIO *x)
{
    x->proteccio.FixaCapa(x->processat);
    if (!x->proteccio.PreparaCarpeta(x->arc) || (x->mode_poligons && !x->proteccio.PreparaCarpeta(x->pol)))
        return false;
    std::string base_arc = Base(x->arc.c_str());
    // The name returned is stored in x, whose destructor discards the temporary layer and frees
    // the name.
    if (!(x->base_arcs = CreaCapaTemporal(base_arc.c_str(), ".arc"))) return false;
    if (x->mode_poligons && !(x->base_poligons = CreaCapaTemporal(Base(x->pol.c_str()).c_str(), ".pol")))
        return false;
    // `sufix` of the original's base, copied as the same suffix of the temporary one.
    auto copia = [&](const std::string &base, const char *temporal, const char *sufix, std::string *desti,
                     bool obligatori)
    {
        // The destination name is set even when an optional original is missing, so later code has
        // to test whether the copy exists, not whether its name is empty.
        const std::string origen = base + sufix;
        *desti = std::string(temporal) + sufix;
        if (!Existeix(origen)) return !obligatori;
        if (CopiaFitxer(origen.c_str(), desti->c_str(), 1) != 0)
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, *desti);
            return false;
        }
        return true;
    };
    std::string rel_arc;
    // The arc file is copied under a ".tmp" name, because ".arc" on the same temporary base is
    // kept for the final compacted file.
    x->t_vertexs = std::string(x->base_arcs) + ".tmp";
    if (CopiaFitxer(x->arc.c_str(), x->t_vertexs.c_str(), 1) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, x->t_vertexs);
        return false;
    }
    x->t_arc = std::string(x->base_arcs) + ".arc";
    if (!copia(base_arc, x->base_arcs, "A.dbf", &x->t_dbf_arcs, true) ||
        !copia(base_arc, x->base_arcs, "A.rel", &rel_arc, false))
    {
        // A missing original is not reported by the lambda, which speaks up for failed copies
        // only, so the compulsory table gets its message here.
        if (!Existeix(base_arc + "A.dbf"))
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, base_arc + "A.dbf");
        return false;
    }
    if (x->mode_poligons)
    {
        std::string base_pol = Base(x->pol.c_str()), rel_pol, doc_pol;
        // A classic layer keeps its metadata, and so its arc source, in the ".dvp".
        // A version that could not be read is no older layout: the other file would be kept.
        const int estat_rel4 = EstatVersMetaDadesAlmenys4((base_pol + "P.rel").c_str());
        // Negative means the version could not be read, 1 means the newer layout, and anything
        // else the classic one.
        if (estat_rel4 < 0) return false;
        const bool rel4 = estat_rel4 == 1;
        const char *t = x->base_poligons;
        // The file that holds the metadata is compulsory, and which one that is depends on the
        // layout: "P.rel" for the newer, ".dvp" for the classic.
        if (!copia(base_pol, t, ".pol", &x->t_pol, true) || !copia(base_pol, t, "P.dbf", &x->t_dbf_pol, false) ||
            !copia(base_pol, t, "P.rel", &rel_pol, rel4) || !copia(base_pol, t, ".dvp", &doc_pol, !rel4))
            return false;
        // The copy's measures are read from the generalised arcs.
        char absolut[MIDA_CAMI];
        if (!DonaCamiAbsolut(absolut, x->t_arc.c_str()))
            CopiaCadenaLimitada(absolut, x->t_arc.c_str(), sizeof absolut);
        if (rel4)
        {
            // This changes the temporary copy, which is not among the files put in place at the
            // end, so the layer's own metadata does not come to name a temporary file.
            if (!EscriuFitxerArcsDePoligonsREL(rel_pol.c_str(), absolut)) return false;
        }
        else if (EscriuClauDoc(Base(doc_pol.c_str()).c_str(), ".dvp", "ARC source", absolut, 1) != 0)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, doc_pol);
            return false;
        }
    }
    x->f_treball = ObreFitxer(x->t_vertexs.c_str(), "r+b");
    if (!x->f_treball)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, x->t_vertexs);
        return false;
    }
    return true;
}

// Step 7 and 8: the arc table's copy and the ellipsoidal measure.
struct CAMPS_ARC
{
    // Field numbers in the arc table for vertex count, length and ellipsoidal length; one left at
    // CAP is not written.
    uint32_t n_vertexs = CAP, longitud = CAP, longitud_e = CAP;
};

bool ObreTaulaArcs(EXECUCIO *x, CAMPS_ARC *c)
{
    x->bd = ObreDBFAmbREL(x->t_dbf_arcs.c_str());
    // Messages name the layer's own table, since the temporary name would tell the user nothing.
    std::string original = Base(x->arc.c_str()) + "A.dbf";
    if (!x->bd)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, original);
        return false;
    }
    // The mode has to be set before the file is opened below, or the cells could not be written.
    CopiaCadenaLimitada(x->bd->ModeLectura, "r+b", sizeof x->bd->ModeLectura);
    if (ObreFitxerBDXP(x->bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, original);
        return false;
    }
    c->n_vertexs = CercaCampTipusGeoTopoBDXP(x->bd, GEOTOPO_N_VERTEXS);
    c->longitud = CercaCampTipusGeoTopoBDXP(x->bd, GEOTOPO_LONGITUD_ARC);
    c->longitud_e = CercaCampTipusGeoTopoBDXP(x->bd, GEOTOPO_LONGITUD_ARC_EL);
    // The reference system serves the ellipsoidal length of arcs and, in polygon mode, the polygon
    // measures; without either need it is not built.
    if (c->longitud_e == CAP && !x->mode_poligons) return true;
    std::string nom = DonaNomSistRefMD(&x->md->SistRefHoritzontal);
    // A system called "plane" gets no ellipsoidal measures; returning true with a null
    // transformation carries on with the plane ones.
    if (KxIgualsSenseCas1252(nom, "plane")) return true;
    x->sr = CreaSistemaReferencia(nom.c_str(), nullptr, nullptr, CREA_SR_INFORMA);
    if (!x->sr) return true;
    x->tr = CreaTransformacioSistRef(x->sr, nullptr, TRANSF_SR_DIRECTA | TRANSF_SR_NOMES_GEOGRAFIQUES);
    if (!x->tr || FixaEllipsoideMesures(x->sr) != 0)
    {
        // Both pointers are nulled after the release, as the destructor releases them again and a
        // null transformation is what tells the rest to leave out ellipsoidal measures.
        AlliberaTransformacioSistRef(x->tr);
        AlliberaSistemaReferencia(x->sr);
        x->tr = nullptr;
        x->sr = nullptr;
    }
    return true;
}

// False after the message: the table's copy would not match its arcs.
bool EscriuCella(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, double v, bool enter)
{
    // A missing field counts as success, so callers can write all their measures without testing
    // which fields exist.
    if (camp == CAP) return true;
    const CAMP_BD_XP &c = bd->Camp[camp];
    char t[512];
    // The text is right-aligned to the width of the field: 12.3456 in a field of 8 with 2 decimals
    // becomes "   12.35".
    if (enter)
        snprintf(t, sizeof t, "%*" PRIu32, static_cast<int>(c.BytesPerCamp), static_cast<uint32_t>(v));
    else
        snprintf(t, sizeof t, "%*.*f", static_cast<int>(c.BytesPerCamp), static_cast<int>(c.decimals), v);
    return EscriuCellaDBF(bd, camp, registre, t, 1) == 1;
}

// The records of arc i: the consecutive records whose ID_GRAFIC is i, wherever they lie in the
// table (an arc may have several records, or none). A table without that field is taken record
// for arc only when it holds exactly one record per arc. False after a read message.
bool RegistresArc(EXECUCIO *x, uint32_t i, uint32_t *primer, uint32_t *n)
{
    BASE_DADES_XP *bd = x->bd;
    // A field number below the number of fields means that the table has ID_GRAFIC.
    if (bd->IdGrafic < bd->ncamps) return CercaRegistresElement(bd, i, primer, n) == 0;
    *primer = i;
    *n = bd->nregistres == x->n_arcs && i < bd->nregistres ? 1 : 0;
    return true;
}

// The arc list of a polygon, as arc numbers.
bool LlegeixArcsPoligon(EXECUCIO *x, uint32_t p, std::vector<uint32_t> *arcs)
{
    // Appends without clearing the list, which lets ReuneixAltres gather the arcs of both sides in
    // one vector. An empty list is a success.
    const REGISTRE_POLIGON &r = x->poligons[p];
    if (r.n_arcs == 0) return true;
    std::vector<uint8_t> b(static_cast<size_t>(r.n_arcs) * MIDA_ENTRADA_LLISTA_ARCS);
    if (fseeko(x->f_pol, static_cast<off_t>(r.offset_arcs), SEEK_SET) != 0 ||
        fread(b.data(), 1, b.size(), x->f_pol) != b.size())
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, x->pol);
        return false;
    }
    // An entry is one byte followed by the arc number in four, hence the offset of 1 within it.
    for (uint32_t k = 0; k < r.n_arcs; k++)
        arcs->push_back(kxle::TreuU32(&b[k * MIDA_ENTRADA_LLISTA_ARCS + 1]));
    return true;
}

// The state of one arc under generalisation.
struct ARC_EN_CURS
{
    // i is the arc, n its vertex count in the source and m that of the result. Source vertices
    // before p and after q are copied as they are, and the stretch from p to q is what gets
    // generalised.
    uint32_t i = 0, n = 0, m = 0, p = 0, q = 0;
    // Coordinates x, y back to back: the source, the line after smoothing and the line after
    // simplification. They are sized once for the longest arc and reused, so their size says
    // nothing about the current arc.
    std::vector<double> font, intermedi, resultat;
    std::vector<uint32_t> index; // source vertex of each result vertex
    std::vector<uint32_t> treball;
    // The other arcs it is tested against.
    std::vector<double> altres;
    // Vertex counts of the lines stored one after another in altres.
    std::vector<uint32_t> n_altres;
};

// Generalises source[s .. s + k - 1] into result and intermediate from position `desti`; the
// count out. The index of each result vertex in the source follows the intermediate vertices
// (the smoothing keeps the count; the simplification keeps a subsequence).
uint32_t GeneralitzaTros(ARC_EN_CURS *a, PARAMETRES_GENERALITZACIO *par, uint32_t s, uint32_t k,
                         uint32_t desti)
{
    uint32_t m = 0;
    GeneralitzaLinia(&a->resultat[2 * desti], &m, &a->intermedi[2 * desti], &a->font[2 * s], k,
                     a->treball.data(), par);
    // Both positions move forward together, so an intermediate vertex is matched at most once.
    // With s = 10 and k = 5, a result that keeps intermediate vertices 0, 2 and 4 gets the indices
    // 10, 12 and 14. The bound on j stops the search at the last vertex of the piece.
    for (uint32_t r = 0, j = 0; r < m; r++)
    {
        while (j + 1 < k && !IgualsPunts(&a->resultat[2 * (desti + r)], &a->intermedi[2 * (desti + j)]))
            j++;
        a->index[desti + r] = s + j;
        j++;
    }
    return m;
}

// Adds source vertex v unmoved at the end of the result, with its own number as index.
void Afegeix(ARC_EN_CURS *a, uint32_t v)
{
    a->resultat[2 * a->m] = a->intermedi[2 * a->m] = a->font[2 * v];
    a->resultat[2 * a->m + 1] = a->intermedi[2 * a->m + 1] = a->font[2 * v + 1];
    a->index[a->m] = v;
    a->m++;
}

void DeixaIgual(ARC_EN_CURS *a)
{
    // The source is copied exactly, so ResultatCanviat then finds no difference and the arc is
    // left untouched.
    a->m = a->n;
    std::copy(a->font.begin(), a->font.begin() + 2 * a->n, a->resultat.begin());
    for (uint32_t v = 0; v < a->n; v++)
        a->index[v] = v;
}

// The rank of the arc among the arcs at one of its nodes, for its stored direction and for the
// direction towards `punt`. True when they differ (or cannot be told).
bool CanviaOrdre(EXECUCIO *x, uint32_t i, bool inicial, const double *punt)
{
    uint32_t node = inicial ? x->arcs[i].node_ini : x->arcs[i].node_fi;
    // Both ranks are worked out on the work copy and the current records, so neighbours that were
    // already generalised count with their new shape.
    uint32_t guardat =
        OrdreAngularANode(nullptr, nullptr, i, inicial, x->f_nod, x->nodes, x->f_treball, x->arcs, x->n_arcs);
    PUNT_2D p{punt[0], punt[1]};
    uint32_t nou =
        OrdreAngularANode(&p, &node, i, inicial, x->f_nod, x->nodes, x->f_treball, x->arcs, x->n_arcs);
    return guardat != nou;
}

// Step 11.7: the vertices next to the nodes keep their place where moving them would change the
// order of the arcs around the node.
void ProtegeixNodes(EXECUCIO *x, ARC_EN_CURS *a)
{
    // Needs a source of at least 3 vertices and a result of at least 2, which GeneralitzaArc
    // checks beforehand. It leaves in p and q which ends were fixed, and GeneralitzaPerTrossos
    // uses them later.
    PARAMETRES_GENERALITZACIO *par = x->parametres;
    const uint32_t n = a->n;
    // The ranks are compared only when the second vertex really moved; otherwise the direction at
    // the node is the stored one.
    if (!IgualsPunts(&a->resultat[2], &a->font[2]) && CanviaOrdre(x, a->i, true, &a->resultat[2]))
    {
        a->p = 1;
        a->m = 0;
        Afegeix(a, 0);
        // Vertex 0 is already in place, so the piece from vertex 1 to the end goes to position 1
        // and its count is added to that one vertex.
        a->m = 1 + GeneralitzaTros(a, par, 1, n - 1, 1);
    }
    if (!IgualsPunts(&a->resultat[2 * (a->m - 2)], &a->font[2 * (n - 2)]) &&
        CanviaOrdre(x, a->i, false, &a->resultat[2 * (a->m - 2)]))
    {
        // Fixing the end builds the result anew: the vertices before p, the stretch from p to q,
        // then the last vertex. With n = 10 and p = 1, vertex 0 is copied, 1 to 8 are generalised
        // and 9 is copied.
        a->q = n - 2;
        a->m = 0;
        for (uint32_t v = 0; v < a->p; v++)
            Afegeix(a, v);
        a->m = a->p + GeneralitzaTros(a, par, a->p, a->q - a->p + 1, a->p);
        Afegeix(a, n - 1);
        // Generalising a shorter stretch can move the second vertex differently from before, so a
        // start that passed the first test is tested again. With two vertices left that position
        // is the end of the arc, hence the condition on m.
        if (a->p == 0 && a->m > 2 && !IgualsPunts(&a->resultat[2], &a->font[2]) &&
            CanviaOrdre(x, a->i, true, &a->resultat[2]))
        {
            a->p = 1;
            a->m = 0;
            Afegeix(a, 0);
            // The stretch from 1 to q holds exactly q vertices, which is the count passed.
            a->m = 1 + GeneralitzaTros(a, par, 1, a->q, 1);
            Afegeix(a, n - 1);
        }
    }
}

// Step 11.8: the vertices of the arcs the result is tested against.
bool ReuneixAltres(EXECUCIO *x, ARC_EN_CURS *a, bool pesos_positius)
{
    // Leaves in altres and n_altres the lines the new shape may not cross. In polygon mode they
    // are the arcs of the polygons on both sides; in arc mode they are the arcs near its envelope,
    // or all the others when a weight may be negative.
    a->altres.clear();
    a->n_altres.clear();
    std::vector<uint32_t> llista;
    const uint32_t i = a->i;
    if (x->mode_poligons)
    {
        uint32_t s0 = x->costats[2 * i], s1 = x->costats[2 * i + 1];
        bool diferents = s0 != s1;
        for (uint32_t s : {s0, s1})
        {
            if (s == SENSE_POLIGON || s >= x->n_poligons) continue;
            if (!LlegeixArcsPoligon(x, s, &llista)) return false;
            // With the same polygon on both sides its list is read once, otherwise every arc would
            // appear twice.
            if (!diferents) break;
        }
        // Sorting serves both the count of this arc's appearances and the removal of duplicates
        // below.
        std::sort(llista.begin(), llista.end());
        auto rang = std::equal_range(llista.begin(), llista.end(), i);
        size_t trobats = static_cast<size_t>(rang.second - rang.first);
        // The arc must appear in the list of a polygon it names as its side; zero appearances mean
        // that the layer's topology contradicts itself.
        if (trobats == 0)
        {
            ErrorIntern(1526, MODUL);
            return false;
        }
        if (diferents && s0 != SENSE_POLIGON && s1 != SENSE_POLIGON)
        {
            // Two different polygons must each list the arc, which makes two appearances. The
            // exception is polygon 0 with an empty list, which leaves one.
            bool universal_buit = (s0 == 0 || s1 == 0) && x->poligons[0].n_arcs == 0;
            if (universal_buit && trobats != 1)
            {
                ErrorIntern(1537, MODUL);
                return false;
            }
            if (!universal_buit && trobats != 2)
            {
                ErrorIntern(1550, MODUL);
                return false;
            }
        }
        // The arc itself goes out, as it would clash with its own old shape, and arcs shared by
        // both polygons are kept once.
        llista.erase(rang.first, rang.second);
        llista.erase(std::unique(llista.begin(), llista.end()), llista.end());
    }
    else
    {
        // The result lies inside the source's envelope when every weight is positive, so arcs
        // apart from it cannot be met.
        const ENVOLUPANT &e = x->arcs[i].envolupant;
        const double t = TOLERANCIA_CREUAMENT_GENERALITZACIO;
        std::vector<uint32_t> candidats;
        // The grid exists only when every weight is positive. Otherwise the result may leave the
        // source's envelope and all the arcs are taken.
        if (pesos_positius) x->graella.Candidats(e, t, &candidats);
        for (uint32_t k = 0, n = pesos_positius ? static_cast<uint32_t>(candidats.size()) : x->n_arcs; k < n;
             k++)
        {
            uint32_t j = pesos_positius ? candidats[k] : k;
            if (j == i) continue;
            const ENVOLUPANT &f = x->arcs[j].envolupant;
            // Cells are coarser than envelopes, so the candidates are tested again by their
            // current envelopes, widened by the crossing tolerance.
            if (pesos_positius &&
                (f.MinX > e.MaxX + t || f.MaxX < e.MinX - t || f.MinY > e.MaxY + t || f.MaxY < e.MinY - t))
                continue;
            llista.push_back(j);
        }
        // The arcs in file order, as without the grid.
        std::sort(llista.begin(), llista.end());
    }
    for (uint32_t j : llista)
    {
        if (j >= x->n_arcs) continue;
        const REGISTRE_ARC &r = x->arcs[j];
        size_t o = a->altres.size();
        a->altres.resize(o + 2 * static_cast<size_t>(r.n_vertexs));
        // Read from the work copy, so that arcs generalised earlier in the run are met in their
        // new shape and not in the one they had.
        if (!LlegeixVertexs(x->f_treball, r.offset_vertexs, r.n_vertexs, &a->altres[o]))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, x->arc);
            return false;
        }
        a->n_altres.push_back(r.n_vertexs);
    }
    return true;
}

// Arcs meet at their nodes, so contacts between line ends are accepted along with no conflict at
// all.
bool CodiAcceptat(uint8_t codi)
{
    return codi == CONFLICTE_CAP || codi == CONFLICTE_INICI_SOBRE_FINAL ||
           codi == CONFLICTE_FINAL_SOBRE_FINAL;
}

// A line that crosses neither itself (a ring's closing apart) nor the given lines (ends apart).
bool LiniaAcceptada(const double *v, uint32_t n, const double *altres, const uint32_t *n_altres,
                    uint32_t n_linies)
{
    const double t = TOLERANCIA_CREUAMENT_GENERALITZACIO;
    CONTROL_CONFLICTES_LINIA c{};
    c.vertexs = v;
    c.n_vertexs = n;
    ComprovaConflictesLinia(&c, t);
    // First the line against itself: being closed is fine for a ring, and any other conflict
    // refuses it.
    if (c.codi != CONFLICTE_CAP && c.codi != CONFLICTE_LINIA_TANCADA) return false;
    // With nothing else to compare, the test against itself is enough.
    if (n_linies == 0) return true;
    CONTROL_CONFLICTES_LINIA d{};
    d.vertexs = v;
    d.n_vertexs = n;
    d.vertexs_altres = altres;
    d.n_vertexs_altres = n_altres;
    d.n_altres_linies = n_linies;
    ComprovaConflictesAmbLinies(&d, t);
    return CodiAcceptat(d.codi);
}

// Step 11.10: pieces of 8 segments; a piece that crosses keeps its source vertices.
void GeneralitzaPerTrossos(EXECUCIO *x, ARC_EN_CURS *a)
{
    PARAMETRES_GENERALITZACIO *par = x->parametres;
    const uint32_t n = a->n;
    // The vertices next to both ends stay in the source position here, even where ProtegeixNodes
    // did not have to fix them.
    if (a->p < 1) a->p = 1;
    if (a->q == n - 1) a->q = n - 2;
    // Too few vertices remain between the fixed ends, as with n = 3 where p and q are both 1, so
    // the arc stays as it was.
    if (a->q <= a->p)
    {
        DeixaIgual(a);
        return;
    }
    a->m = 0;
    for (uint32_t v = 0; v < a->p; v++)
        Afegeix(a, v);
    std::vector<double> altres;
    std::vector<uint32_t> n_altres;
    for (uint32_t s = a->p; s <= a->q; s += 8)
    {
        uint32_t l = s + 8 < a->q ? 8 : a->q - s + 1;
        // The piece is written after the m vertices accepted so far, but m does not move yet: a
        // refused piece is simply overwritten by its source vertices.
        uint32_t k = GeneralitzaTros(a, par, s, l + 1, a->m);
        // Against the part accepted so far with its link to the piece, the rest of the source and
        // the other arcs.
        altres.assign(a->resultat.begin(), a->resultat.begin() + 2 * a->m);
        altres.push_back(a->font[2 * s]);
        altres.push_back(a->font[2 * s + 1]);
        n_altres.assign(1, a->m + 1);
        altres.insert(altres.end(), a->font.begin() + 2 * (s + l), a->font.begin() + 2 * n);
        n_altres.push_back(n - (s + l));
        altres.insert(altres.end(), a->altres.begin(), a->altres.end());
        n_altres.insert(n_altres.end(), a->n_altres.begin(), a->n_altres.end());
        if (LiniaAcceptada(&a->resultat[2 * a->m], k, altres.data(), n_altres.data(),
                           static_cast<uint32_t>(n_altres.size())))
            a->m += k - 1;
        else
            for (uint32_t v = s; v < s + l; v++)
                Afegeix(a, v);
    }
    Afegeix(a, n - 1);
}

bool ResultatCanviat(const ARC_EN_CURS *a)
{
    // The counts are compared first, so the bytes are compared only for lines of the same length.
    // A vertex takes 16 bytes, and the slightest move counts as a change.
    return a->m != a->n || memcmp(a->resultat.data(), a->font.data(), 16 * static_cast<size_t>(a->n)) != 0;
}

// Step 11: one arc. False after a message.
bool GeneralitzaArc(EXECUCIO *x, ARC_EN_CURS *a, const std::vector<uint32_t> &contorn, bool proteccio,
                    bool pesos_positius, const CAMPS_ARC &camps)
{
    // Tries the arc in one go, fixes the ends where the order at a node would change, tests it
    // against its neighbours and falls back to pieces if it is refused. Only a result that differs
    // from the source reaches the work copy, the record and the table.
    PARAMETRES_GENERALITZACIO *par = x->parametres;
    const uint32_t i = a->i;
    REGISTRE_ARC &r = x->arcs[i];
    if (x->mode_poligons)
    {
        // The binary search relies on the caller having sorted the list. It is empty unless the
        // outline is to be kept.
        if (std::binary_search(contorn.begin(), contorn.end(), i)) return true;
        // An arc with no polygon on either side takes no part in the polygon layer and is left
        // alone.
        if (x->costats[2 * i] == SENSE_POLIGON && x->costats[2 * i + 1] == SENSE_POLIGON) return true;
    }
    const uint32_t n = r.n_vertexs;
    // With two vertices there is nothing between the ends to move or drop.
    if (n < 3) return true;
    a->n = n;
    if (!LlegeixVertexs(x->f_treball, r.offset_vertexs, n, a->font.data()))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, x->arc);
        return false;
    }
    // A closed line repeats its first vertex, so 4 vertices make a triangle and 5 a quadrilateral;
    // LiniesCurtes allows the smaller ring.
    const uint32_t minim_tancat = par->LiniesCurtes ? 4 : 5;
    bool tancat = IgualsPunts(&a->font[0], &a->font[2 * (n - 1)]);
    if (tancat && n < minim_tancat) return true;

    a->m = GeneralitzaTros(a, par, 0, n, 0);
    // A ring reduced below the minimum is not worth testing; it goes straight to the work by
    // pieces.
    bool degenerat = IgualsPunts(&a->resultat[0], &a->resultat[2 * (a->m - 1)]) && a->m < minim_tancat;
    // Reset for each arc before the ends are protected, as GeneralitzaPerTrossos uses them even
    // when ProtegeixNodes did not run.
    a->p = 0;
    a->q = n - 1;
    if (proteccio && !degenerat && a->m >= 2) ProtegeixNodes(x, a);
    if (!ReuneixAltres(x, a, pesos_positius)) return false;
    bool acceptat =
        !degenerat && LiniaAcceptada(a->resultat.data(), a->m, a->altres.data(), a->n_altres.data(),
                                     static_cast<uint32_t>(a->n_altres.size()));
    if (!acceptat) GeneralitzaPerTrossos(x, a);

    // A ring flattened to practically no area would leave a polygon without surface, so its source
    // shape is restored.
    if (x->mode_poligons && ResultatCanviat(a) && IgualsPunts(&a->resultat[0], &a->resultat[2 * (a->m - 1)]))
    {
        double area = CalculaAreaAnells(a->resultat.data(), &a->m, 1);
        if (area >= -ZERO_AREA && area <= ZERO_AREA && std::fabs(area) <= EPSILON_AREA) DeixaIgual(a);
    }
    // Nothing is written for an unchanged arc, so its record and its cells keep the values they
    // had.
    if (!ResultatCanviat(a)) return true;

    // Step 11.13 on the work copy: the vertices in the arc's place (the count only drops, the
    // data is compacted when the final file is written).
    if (!EscriuVertexs(x->f_treball, r.offset_vertexs, a->m, a->resultat.data()))
    {
        MostraErrorMissatge(msg_general::No_puc_escriure_a_s, x->t_vertexs);
        return false;
    }
    const PUNT_2D *v = reinterpret_cast<const PUNT_2D *>(a->resultat.data());
    // The list of kept vertices is needed only when some were dropped and the arc has heights for
    // each vertex. With the same count the heights still match one to one and are copied whole
    // later.
    if (a->m != n && x->arcs_3d && x->arcs_3d[i].codi_nz > 0 &&
        x->arcs_3d[i].offset_z != OFFSET_Z_SENSE_VALORS)
        x->index_font[i].assign(a->index.begin(), a->index.begin() + a->m);
    // The offset in the record stays the same because the shorter line begins at the same place in
    // the work file.
    r.n_vertexs = a->m;
    CalculaEnvolupantVertexs(v, a->m, &r.envolupant);
    // The length is accumulated segment by segment, so it has to start from zero.
    r.longitud = 0;
    for (uint32_t k = 1; k < a->m; k++)
        AcumulaLongitudIArea(nullptr, &r, &v[k - 1], &v[k]);
    double longitud_e = 0;
    const bool amb_e = camps.longitud_e != CAP && x->tr;
    if (amb_e)
    {
        // The transformation is done on a copy, as resultat must keep the coordinates of the
        // layer.
        std::vector<double> g(a->resultat.begin(), a->resultat.begin() + 2 * a->m);
        TransformaPuntsSistRef(x->tr, g.data(), &a->m, 1);
        longitud_e = CalculaLongitudEllipsoidal(reinterpret_cast<const PUNT_GEO_MESURES *>(g.data()), a->m);
    }
    uint32_t primer = 0, n_registres = 0;
    if (!RegistresArc(x, i, &primer, &n_registres)) return false;
    // All the records of the arc get the same measures; an arc without records changes its
    // geometry and writes no cell.
    for (uint32_t k = primer; k < primer + n_registres; k++)
        if (!EscriuCella(x->bd, camps.n_vertexs, k, a->m, true) ||
            !EscriuCella(x->bd, camps.longitud, k, r.longitud, false) ||
            (amb_e && !EscriuCella(x->bd, camps.longitud_e, k, longitud_e, false)))
            return false;
    return true;
}

void PosaF64(std::vector<uint8_t> *b, double v)
{
    uint8_t t[8];
    kxle::PosaF64(t, v);
    b->insert(b->end(), t, t + 8);
}

// Step 12: the final arc file in the work folder, its vertex data compacted and its heights
// section rebuilt with the heights of the vertices that stayed.
bool EscriuFitxerArcsFinal(EXECUCIO *x, bool neteja_indicador)
{
    const uint32_t n = x->n_arcs;
    // The whole file is built in memory. Space for the header and the arc records is reserved at
    // the front and filled at the end, when the new offsets are known.
    std::vector<uint8_t> b(MIDA_CAPCALERA_VECTOR + static_cast<size_t>(n) * MIDA_REGISTRE_ARC);
    // The new offsets go into a copy, because x->arcs must keep those of the work file while its
    // vertices are being read.
    std::vector<REGISTRE_ARC> nous(x->arcs, x->arcs + n);
    uint64_t offset = b.size();
    std::vector<double> v;
    for (uint32_t i = 0; i < n; i++)
    {
        REGISTRE_ARC &r = nous[i];
        v.resize(2 * static_cast<size_t>(r.n_vertexs));
        if (!LlegeixVertexs(x->f_treball, r.offset_vertexs, r.n_vertexs, v.data()))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, x->arc);
            return false;
        }
        // The record stores offsets in 32 bits, so the sum is kept in 64 and checked before it is
        // narrowed.
        if (offset > 0xFFFFFFFFull)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return false;
        }
        r.offset_vertexs = static_cast<uint32_t>(offset);
        for (double d : v)
            PosaF64(&b, d);
        // Arcs follow each other without gaps at 16 bytes a vertex: after an arc of 5 vertices the
        // next one starts 80 bytes further on.
        offset += 16ull * r.n_vertexs;
    }
    if (x->arcs_3d)
    {
        // The 16 leading bytes of the section as they were, the layer's range, the records, the lists.
        std::vector<uint8_t> cap(16, 0);
        // In the source the heights section starts right after the vertices of the last arc, so
        // its place comes from the original record, not the changed one.
        const REGISTRE_ARC &darrer = x->originals[n - 1];
        uint64_t inici = static_cast<uint64_t>(darrer.offset_vertexs) + 16ull * darrer.n_vertexs;
        if (fseeko(x->f_arc, static_cast<off_t>(inici), SEEK_SET) != 0 ||
            fread(cap.data(), 1, 16, x->f_arc) != 16)
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, x->arc);
            return false;
        }
        std::vector<REGISTRE_3D> r3(x->arcs_3d, x->arcs_3d + n);
        std::vector<uint8_t> llistes;
        // The lists begin after 16 leading bytes, 16 of range and one record per arc. The order in
        // which these parts are appended to b below must match this sum.
        uint64_t inici_llistes = offset + 32 + static_cast<uint64_t>(n) * MIDA_REGISTRE_3D;
        // The range starts the wrong way round so that the first valid one replaces both ends; it
        // stays so if no arc contributes one.
        double zmin = 2.9e301, zmax = -2.9e301;
        double *z = nullptr;
        uint32_t capacitat = 0;
        for (uint32_t i = 0; i < n; i++)
        {
            REGISTRE_3D &d = r3[i];
            // An arc without height values keeps its record as it was and adds no list.
            if (d.codi_nz == 0 || d.offset_z == OFFSET_Z_SENSE_VALORS) continue;
            // The heights are read from the source file with the source's record and vertex count,
            // since the lists there still cover all the old vertices.
            if (LlegeixValorsZElement(&z, &capacitat, &x->arcs_3d[i], x->originals[i].n_vertexs, x->f_arc))
            {
                free(z);
                return false;
            }
            // The magnitude is the number of values and the sign their meaning: negative for
            // values of the arc as a whole, positive for that many at each vertex.
            uint32_t k = static_cast<uint32_t>(d.codi_nz < 0 ? -d.codi_nz : d.codi_nz);
            std::vector<double> valors;
            if (d.codi_nz < 0)
                valors.assign(z, z + k);
            else if (!x->index_font[i].empty())
            {
                // With 2 values per vertex, source vertex 3 contributes values 6 and 7.
                for (uint32_t s : x->index_font[i])
                    valors.insert(valors.end(), z + static_cast<size_t>(s) * k,
                                  z + static_cast<size_t>(s + 1) * k);
                // The dropped vertices may have held the lowest or highest value, so the range is
                // worked out again.
                CalculaRangZ(&d.z_min, &d.z_max, valors.data(), d.codi_nz, nous[i].n_vertexs, false);
            }
            else
                valors.assign(z, z + static_cast<size_t>(k) * x->originals[i].n_vertexs);
            uint64_t o = inici_llistes + llistes.size();
            if (o > 0xFFFFFFFFull)
            {
                free(z);
                MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
                return false;
            }
            d.offset_z = static_cast<uint32_t>(o);
            for (double val : valors)
                PosaF64(&llistes, val);
            // An inverted range marks an arc without usable heights, which must not affect that of
            // the layer.
            if (d.z_min <= d.z_max)
            {
                zmin = std::min(zmin, d.z_min);
                zmax = std::max(zmax, d.z_max);
            }
        }
        free(z);
        b.insert(b.end(), cap.begin(), cap.end());
        PosaF64(&b, zmin);
        PosaF64(&b, zmax);
        for (const REGISTRE_3D &d : r3)
        {
            uint8_t t[MIDA_REGISTRE_3D];
            PosaRegistre3D(t, d);
            b.insert(b.end(), t, t + MIDA_REGISTRE_3D);
        }
        b.insert(b.end(), llistes.begin(), llistes.end());
    }
    CAPCALERA_VECTOR cap = x->cap_arc;
    // Clears the lowest bit and leaves the others as they were in the source.
    if (neteja_indicador) cap.indicadors &= static_cast<uint8_t>(~0x01u);
    for (uint32_t i = 0; i < n; i++)
        PosaRegistreArc(&b[MIDA_CAPCALERA_VECTOR + static_cast<size_t>(i) * MIDA_REGISTRE_ARC], nous[i]);
    FILE *f = ObreFitxer(x->t_arc.c_str(), "wb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, x->t_arc);
        return false;
    }
    // The header has its own writer, so the reserved bytes at the front of b are skipped and
    // writing goes on from the first arc record.
    bool ok = EscriuCapcaleraVector(f, &cap) == 0 && fseeko(f, MIDA_CAPCALERA_VECTOR, SEEK_SET) == 0 &&
              fwrite(&b[MIDA_CAPCALERA_VECTOR], 1, b.size() - MIDA_CAPCALERA_VECTOR, f) ==
                  b.size() - MIDA_CAPCALERA_VECTOR;
    // fclose stands first so that the stream is closed even after a failed write. Its result
    // matters too, because buffered data may fail to reach the disk only then.
    ok = (fclose(f) == 0) && ok;
    if (!ok) MostraErrorMissatge(msg_general::No_puc_escriure_a_s, x->t_arc);
    // The records as written, for the polygon measures.
    std::copy(nous.begin(), nous.end(), x->arcs);
    return ok;
}

// Step 13: the polygons' envelopes, perimeters and areas in the copy of the ".pol", then the
// measures of its table.
bool RecalculaPoligons(EXECUCIO *x)
{
    // Needs EscriuFitxerArcsFinal to have run: it reads the final arc file, and the offsets in
    // x->arcs match that file only from then on.
    FILE *fa = ObreFitxer(x->t_arc.c_str(), "rb");
    FILE *fp = ObreFitxer(x->t_pol.c_str(), "r+b");
    VERTEXS_ARCS lector{};
    PUNT_2D *v = nullptr;
    uint32_t *nv = nullptr, cap_v = 0, cap_a = 0;
    bool ok = fa && fp;
    if (!ok) MostraErrorMissatge(msg_general::No_puc_obrir_s, fa ? x->t_pol : x->t_arc);
    if (ok) PreparaLectorVertexs(&lector, fa, x->arcs, x->n_arcs);
    for (uint32_t p = 0; ok && p < x->n_poligons; p++)
    {
        REGISTRE_POLIGON &g = x->poligons[p];
        // A polygon without arcs, such as an empty polygon 0, keeps its record.
        if (g.n_arcs == 0) continue;
        std::vector<uint8_t> b(static_cast<size_t>(g.n_arcs) * MIDA_ENTRADA_LLISTA_ARCS);
        if (fseeko(fp, static_cast<off_t>(g.offset_arcs), SEEK_SET) != 0 ||
            fread(b.data(), 1, b.size(), fp) != b.size())
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, x->pol);
            ok = false;
            break;
        }
        std::vector<COSTAT_ARC> e(g.n_arcs);
        double perimetre = 0;
        for (uint32_t k = 0; k < g.n_arcs; k++)
        {
            e[k] = COSTAT_ARC{kxle::TreuU32(&b[k * MIDA_ENTRADA_LLISTA_ARCS + 1]),
                              b[k * MIDA_ENTRADA_LLISTA_ARCS], static_cast<int32_t>(p)};
            // Checked before the number is used as a subscript of the arcs.
            if (e[k].arc >= x->n_arcs)
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, x->pol);
                ok = false;
                break;
            }
            // The perimeter is the sum of the lengths of the arcs, which GeneralitzaArc has
            // already brought up to date.
            perimetre += x->arcs[e[k].arc].longitud;
        }
        // The break above leaves only the inner loop, so the failure is passed on here.
        if (!ok) break;
        uint32_t n_anells = 0;
        // The buffers and their capacities are kept from one polygon to the next and released once
        // after the loop.
        if (LlegeixVertexsPoligonFitxer(&v, &nv, &n_anells, &cap_v, &cap_a, &lector, e.data(), x->arcs,
                                        g.n_arcs, p))
        {
            ok = false;
            break;
        }
        if (n_anells == 0) continue;
        CalculaEnvolupantVertexs(
            v,
            [&]
            {
                // The envelope covers the vertices of all the rings, which lie back to back in v.
                uint32_t t = 0;
                for (uint32_t k = 0; k < n_anells; k++)
                    t += nv[k];
                return t;
            }(),
            &g.envolupant);
        g.perimetre = perimetre;
        g.area = CalculaAreaAnells(&v[0].x, nv, n_anells);
        uint8_t t[MIDA_REGISTRE_POLIGON];
        PosaRegistrePoligon(t, g);
        // The records follow the header and 8 bytes per arc for its two polygon numbers, at 64
        // bytes each. With 100 arcs, polygon 2 is 800 + 128 bytes past the header.
        off_t o = static_cast<off_t>(MIDA_CAPCALERA_VECTOR + 8ull * x->n_arcs + 64ull * p);
        if (fseeko(fp, o, SEEK_SET) != 0 || fwrite(t, 1, sizeof t, fp) != sizeof t)
        {
            MostraErrorMissatge(msg_general::No_puc_escriure_a_s, x->t_pol);
            ok = false;
        }
    }
    AlliberaReunioVertexs(&v, &nv);
    AlliberaLectorVertexs(&lector);
    if (fa) fclose(fa);
    // The file is closed whatever happened, but a failure to close is reported only if nothing
    // else was.
    if (fp && fclose(fp) != 0 && ok)
    {
        MostraErrorMissatge(msg_general::No_puc_escriure_a_s, x->t_pol);
        ok = false;
    }
    if (!ok) return false;
    // Without a table there are no measures to write. Otherwise the polygon file has just been
    // closed, so its new records can be read back by name.
    if (x->t_dbf_pol.empty() || !Existeix(x->t_dbf_pol)) return true;
    return RecalculaMesuresPoligons(x->t_pol.c_str(), x->n_poligons, x->poligons, x->tr) == 0;
}

// Step 14 and the end: the lineage in the processed file's metadata, then the copies put in place
// of the layer's files together. Under the journal: the metadata kept, each file replaced set
// aside first; a failure (or the process dying) puts every one back.
bool SubstitueixCapa(EXECUCIO *x)
{
    // Pairs of temporary copy and the file whose place it takes. The node file and the temporary
    // metadata are not among them.
    std::vector<std::pair<std::string, std::string>> canvis = {
        {x->t_arc, x->arc}, {x->t_dbf_arcs, Base(x->arc.c_str()) + "A.dbf"}};
    if (x->mode_poligons)
    {
        canvis.push_back({x->t_pol, x->pol});
        // The polygon table is optional, so it takes part only if a copy was really made.
        if (!x->t_dbf_pol.empty() && Existeix(x->t_dbf_pol))
            canvis.push_back({x->t_dbf_pol, Base(x->pol.c_str()) + "P.dbf"});
    }
    char *rel = DonaNomFitxerRel(x->processat.c_str(), nullptr, false);
    std::string nom_rel = rel ? rel : "";
    // The lineage goes where the layer keeps its metadata: its current ".rel", or the documentation
    // file of a classic one, whose ".rel" only describes its table.
    char ext[8] = "";
    DonaExtensio(ext, sizeof ext, x->processat.c_str());
    const std::string nom_doc = Base(x->processat.c_str()) + DonaExtensioDoc(ext);
    // Without a ".rel" name or without a documentation file there is nothing to choose between,
    // and the newer layout is assumed.
    const int estat_rel4 =
        nom_rel.empty() || !Existeix(nom_doc) ? 1 : EstatVersMetaDadesAlmenys4(nom_rel.c_str());
    if (estat_rel4 < 0) return false;
    const bool rel4 = estat_rel4 == 1;
    const std::string desat = rel4 ? nom_rel : nom_doc;
    // Kept before the lineage is written into it, so that a later failure can bring the old
    // contents back.
    if (!desat.empty() && !x->proteccio.Protegeix(desat)) return false;
    if (RegistraProcesAlLlinatge(&x->md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr,
                                 x->processat.c_str()))
        return false;
    uint32_t d =
        DesaMetaDades(x->processat.c_str(), x->md, nullptr, nullptr, rel4 ? DESA_MD_NOMES_REL4 : DESA_MD_NOMES_DOC);
    // Warnings alone do not stop the run; any other bit does.
    if (d & ~DESA_MD_AVIS) return false;
    if (!desat.empty() && DesaEscripturesIOblidaFitxerINI(desat.c_str()) != 0) return false;
    // From here every copy is flushed before it takes its name.
    RetiraBaseProvisional(x->base_arcs);
    RetiraBaseProvisional(x->base_poligons);
    // All the originals are set aside before the first copy takes its place. Any return before
    // Confirma leaves the protection unconfirmed, and it then restores them when x is destroyed.
    for (const auto &c : canvis)
        if (!x->proteccio.Aparta(c.second)) return false;
    for (const auto &c : canvis)
        if (!SubstitueixFitxerPerTemporal(c.first.c_str(), c.second.c_str()))
        {
            MostraErrorMissatge(msg_general::No_puc_escriure_a_s, c.second);
            return false;
        }
    return x->proteccio.Confirma();
}
} // namespace

int GeneralitzaArcsIPoligons(const char *poligons, const char *arcs, PARAMETRES_GENERALITZACIO *parametres)
{
    // One of the two paths may be null, not both; when both are given, the polygon file decides
    // the mode.
    if (!parametres || (!poligons && !arcs)) return 1;
    // Its destructor does the cleaning up on every return below, so these need no release of their
    // own.
    EXECUCIO x;
    x.parametres = parametres;
    x.mode_poligons = poligons != nullptr;
    if (!TriaPesos(&x)) return 1;
    if (!ObreCapa(&x, poligons, arcs)) return 1;
    const bool proteccio = (parametres->Opcions & GENERALITZA_CAPA_SENSE_ORDRE_NODE) == 0;
    // The flag is taken from the file named by the caller, the polygon file in polygon mode,
    // although it governs what is written in the arc file.
    const uint8_t indicador_font = (x.mode_poligons ? x.cap_pol.indicadors : x.cap_arc.indicadors) & 0x01;
    if (!PreparaCopies(&x)) return 1;
    CAMPS_ARC camps;
    if (!ObreTaulaArcs(&x, &camps)) return 1;

    ARC_EN_CURS a;
    // The buffers are made once for the longest arc, with two vertices to spare, and serve all the
    // arcs.
    uint32_t maxim = 0;
    for (uint32_t i = 0; i < x.n_arcs; i++)
        maxim = std::max(maxim, x.arcs[i].n_vertexs);
    size_t mida = static_cast<size_t>(maxim) + 2;
    try
    {
        a.font.assign(2 * mida, 0.0);
        a.intermedi.assign(2 * mida, 0.0);
        a.resultat.assign(2 * mida, 0.0);
        a.index.assign(mida, 0);
        a.treball.assign(mida, 0);
        x.index_font.assign(x.n_arcs, {});
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // Only weights given by the caller are looked at; zero passes. A negative one could take the
    // result outside the envelope of its source, so the grid and the envelope tests are then not
    // used.
    bool pesos_positius = true;
    if (parametres->Suavitza && parametres->TipusPesos == PESOS_DONATS && parametres->Pesos)
        for (uint32_t k = 0; k < parametres->NPesos; k++)
            pesos_positius = pesos_positius && parametres->Pesos[k] >= 0;

    if (!x.mode_poligons && pesos_positius) x.graella.Construeix(x.arcs, x.n_arcs);
    std::vector<uint32_t> contorn;
    if (x.mode_poligons && (parametres->Opcions & GENERALITZA_CAPA_MANTE_CONTORN) && x.n_poligons > 0)
    {
        // Polygon 0 lists the arcs of the outline, and they are sorted because GeneralitzaArc
        // searches them by halves.
        if (!LlegeixArcsPoligon(&x, 0, &contorn)) return 1;
        std::sort(contorn.begin(), contorn.end());
    }
    for (uint32_t i = 0; i < x.n_arcs; i++)
    {
        a.i = i;
        if (!GeneralitzaArc(&x, &a, contorn, proteccio, pesos_positius, camps)) return 1;
    }
    // The cells were written with their own reports; they are only sure once the table closes well.
    const bool tancada = TancaTaulaEscritaBDXP(x.bd) == 1;
    // Released here and nulled so that the destructor does not release it a second time.
    AlliberaBDXPAmbAssociades(x.bd);
    x.bd = nullptr;
    if (!tancada) return 1;
    // The flag survives only if the source had it and the order at the nodes was protected
    // throughout this run.
    if (!EscriuFitxerArcsFinal(&x, !proteccio || !indicador_font)) return 1;
    if (x.mode_poligons && !RecalculaPoligons(&x)) return 1;
    // The vertices written back into the work file are only sure once it closes well.
    const bool treball_tancat = fclose(x.f_treball) == 0;
    // Nulled before the result is examined, since after fclose the stream must not be closed again
    // whether or not it succeeded.
    x.f_treball = nullptr;
    if (!treball_tancat)
    {
        MostraErrorMissatge(msg_general::No_puc_escriure_a_s, x.t_vertexs);
        return 1;
    }
    return SubstitueixCapa(&x) ? 0 : 1;
}

namespace
{
// The checks before any output is written: the output writable and, when asking, its overwrite
// accepted; the input readable; input and output different files.
bool ComprovaEntradaISortida(const std::string &entrada, const std::string &sortida, uint8_t pregunta)
{
    // The order matters to the user: an output that cannot be written is reported before asking
    // whether to overwrite it.
    if (ComprovaFitxerEscrivible(sortida.c_str(), true) != 0) return false;
    if (pregunta && ComprovaSobreescripturaFitxer(sortida.c_str(), 2) == 0) return false;
    if (ComprovaFitxerLlegible(entrada.c_str(), true) != 0) return false;
    if (EsMateixFitxer(entrada.c_str(), sortida.c_str(), false, nullptr) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_escriure_a_s, sortida);
        return false;
    }
    return true;
}

// The files of an output layer written so far, removed again when the run fails.
struct SORTIDA_NOVA
{
    // Names are added before their files are written, so that a file left half made is removed
    // too.
    std::vector<std::string> fitxers;
    // Set as the last act of a successful run; until then the destructor deletes everything
    // listed.
    bool confirmada = false;
    ~SORTIDA_NOVA()
    {
        if (confirmada) return;
        for (const std::string &f : fitxers)
            EsborraFitxer(f.c_str());
    }
    bool Copia(const std::string &origen, const std::string &desti, bool obligatori = true)
    {
        if (!Existeix(origen)) return !obligatori;
        fitxers.push_back(desti);
        return CopiaFitxer(origen.c_str(), desti.c_str(), 1) == 0;
    }
    void AfegeixRel(const std::string &dades)
    {
        // The metadata are written by other functions, so their file name is listed here for
        // removal.
        char *rel = DonaNomFitxerRel(dades.c_str(), nullptr, false);
        if (rel) fitxers.push_back(rel);
    }
};

// A copy of the arc layer `arc` (".arc", table, nodes and their table, metadata) as `desti`.
bool CopiaCapaArcs(SORTIDA_NOVA *s, const std::string &arc, const std::string &desti)
{
    // The table and metadata of the arcs come before the nodes, and both ".rel" names are listed
    // before the copies that create them.
    std::string b = Base(arc.c_str()), d = Base(desti.c_str());
    if (!s->Copia(arc, desti) || !s->Copia(b + "A.dbf", d + "A.dbf", false)) return false;
    s->AfegeixRel(desti);
    if (CopiaMetaDadesFitxer(desti.c_str(), arc.c_str(), 0) != 0) return false;
    if (!s->Copia(b + ".nod", d + ".nod") || !s->Copia(b + "N.dbf", d + "N.dbf", false)) return false;
    s->AfegeixRel(d + ".nod");
    return CopiaMetaDadesFitxer((d + ".nod").c_str(), (b + ".nod").c_str(), 0) == 0;
}

int GeneralitzaCopiaArcs(const std::string &entrada, const std::string &sortida,
                         PARAMETRES_GENERALITZACIO *par, uint8_t pregunta)
{
    // The extensions given are replaced by ".arc". The work is done in place on the copy, so the
    // input layer is not changed.
    std::string o = Base(sortida.c_str()) + ".arc", i = Base(entrada.c_str()) + ".arc";
    if (!ComprovaEntradaISortida(i, o, pregunta)) return 1;
    SORTIDA_NOVA s;
    if (!CopiaCapaArcs(&s, i, o))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, o);
        return 1;
    }
    if (GeneralitzaArcsIPoligons(nullptr, o.c_str(), par) != 0) return 1;
    // The symbolisation is copied after the run succeeded, and its result does not affect the
    // outcome.
    CopiaSimbolitzacioREL(o.c_str(), i.c_str(), 0, 0, 0);
    s.confirmada = true;
    return 0;
}

int GeneralitzaCopiaPoligons(const std::string &entrada, const std::string &sortida,
                             PARAMETRES_GENERALITZACIO *par, uint8_t pregunta)
{
    std::string p = Base(sortida.c_str()) + ".pol", q = Base(entrada.c_str()) + ".pol";
    if (!ComprovaEntradaISortida(q, p, pregunta)) return 1;
    char a[MIDA_CAMI];
    if (!*DonaFitxerArcsDePoligons(a, q.c_str())) return 1;
    std::string nou_arc = Base(sortida.c_str()) + ".arc";
    // The arcs of the input may already bear the name the output's arcs would take; copying would
    // then overwrite the source.
    if (EsMateixFitxer(a, nou_arc.c_str(), false, nullptr) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_escriure_a_s, nou_arc);
        return 1;
    }
    SORTIDA_NOVA s;
    // The arcs are copied first and tied to the new polygon file, then the polygons and their
    // optional table follow.
    if (!CopiaCapaArcs(&s, a, nou_arc) || EstableixCiclatArcs(nou_arc.c_str(), p.c_str()) != 0 ||
        !s.Copia(q, p) || !s.Copia(Base(q.c_str()) + "P.dbf", Base(p.c_str()) + "P.dbf", false))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, p);
        return 1;
    }
    METADADES_CAPA *md = nullptr;
    if (LlegeixMetaDades(q.c_str(), &md, nullptr, 3) & MD_LLEGIDA_NO_USABLE || !md)
    {
        if (md) AlliberaMetaDades(md);
        return 1;
    }
    char absolut[MIDA_CAMI];
    if (!DonaCamiAbsolut(absolut, nou_arc.c_str()))
        CopiaCadenaLimitada(absolut, nou_arc.c_str(), sizeof absolut);
    // The copy must name its own arcs. With the name it inherited, the run below would find and
    // generalise the arcs of the input.
    CopiaCadenaLimitada(md->DescripcioGeneral.AspectesTecnics.ArcSource, absolut,
                        sizeof md->DescripcioGeneral.AspectesTecnics.ArcSource);
    s.AfegeixRel(p);
    uint32_t d = DesaMetaDades(p.c_str(), md, nullptr, nullptr, 0);
    AlliberaMetaDades(md);
    if (d & ~DESA_MD_AVIS) return 1;
    if (GeneralitzaArcsIPoligons(p.c_str(), nullptr, par) != 0) return 1;
    CopiaSimbolitzacioREL(p.c_str(), q.c_str(), 0, 0, 0);
    s.confirmada = true;
    return 0;
}

// A ".vec" input: its documentation names the kind of its objects; lines become an arc layer and
// polygons a polygon layer at the output's base, then generalised there.
int GeneralitzaVec(const std::string &entrada, const std::string &sortida, PARAMETRES_GENERALITZACIO *par,
                   uint8_t pregunta)
{
    if (ComprovaFitxerLlegible(entrada.c_str(), true) != 0) return 1;
    DOC_VECTOR *doc = LlegeixDocVector(entrada.c_str(), nullptr, 0);
    if (!doc)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_fitxer_metadades);
        return 1;
    }
    // The text is copied because the documentation is released on the next line.
    std::string tipus = doc->object_type;
    AlliberaDocVector(doc);
    TreuBlancsExtrems(tipus.data());
    // The blanks were trimmed inside the buffer, so the string is assigned again to bring its
    // length down to the new terminator.
    tipus = tipus.c_str();
    bool poligons = KxIgualsSenseCas1252(tipus, "polygon");
    if (!poligons && !KxIgualsSenseCas1252(tipus, "line"))
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, entrada);
        return 1;
    }
    // The kind of object decides the extension of the output, whatever the caller wrote.
    std::string desti = Base(sortida.c_str()) + (poligons ? ".pol" : ".arc");
    if (!ComprovaEntradaISortida(entrada, desti, pregunta)) return 1;
    if (poligons)
    {
        if (CreaPoligonsDesDeVec(entrada.c_str(), desti.c_str(), nullptr) != 0) return 1;
        return GeneralitzaArcsIPoligons(desti.c_str(), nullptr, par);
    }
    if (CreaArcsDesDeVec(entrada.c_str(), desti.c_str(), "A", "A") != 0) return 1;
    return GeneralitzaArcsIPoligons(nullptr, desti.c_str(), par);
}
} // namespace

int GeneralitzaFitxersVector(const char *entrada, const char *sortida, PARAMETRES_GENERALITZACIO *parametres,
                             uint32_t tipus, uint8_t pregunta_sobreescriure)
{
    if (!entrada || !sortida || !parametres) return 1;
    std::string e = entrada, s = sortida;
    // Here the extension of the input decides: none means polygons, ".vec" and ".arc" have their
    // own routes, and any other gets the message.
    if (tipus == GENERALITZA_SEGONS_ENTRADA)
    {
        char ext[8];
        DonaExtensio(ext, sizeof ext, entrada);
        if (!*ext)
            return GeneralitzaCopiaPoligons(Base(entrada) + ".pol", Base(sortida) + ".pol", parametres,
                                            pregunta_sobreescriure);
        if (KxIgualsSenseCas1252(ext, "vec")) return GeneralitzaVec(e, s, parametres, pregunta_sobreescriure);
        if (KxIgualsSenseCas1252(ext, "arc"))
            return GeneralitzaCopiaArcs(e, s, parametres, pregunta_sobreescriure);
        MostraErrorMissatge(msg_general::Opcio_no_valida);
        return 1;
    }
    switch (tipus)
    {
    case GENERALITZA_ARCS_COPIA:
        return GeneralitzaCopiaArcs(e, s, parametres, pregunta_sobreescriure);
    case GENERALITZA_ARCS_LLOC:
        // The kinds that work in place take the layer from the output name; the input name and the
        // overwrite question play no part.
        return GeneralitzaArcsIPoligons(nullptr, (Base(sortida) + ".arc").c_str(), parametres);
    case GENERALITZA_POLIGONS_COPIA:
        return GeneralitzaCopiaPoligons(e, s, parametres, pregunta_sobreescriure);
    case GENERALITZA_POLIGONS_LLOC:
        return GeneralitzaArcsIPoligons((Base(sortida) + ".pol").c_str(), nullptr, parametres);
    default:
        MostraErrorMissatge(msg_general::Opcio_no_valida);
        return 1;
    }
}

int GeneralitzaCapa(const char *capa, double d, uint32_t opcions)
{
    if (!capa) return 1;
    // Fields not set below stay at zero.
    PARAMETRES_GENERALITZACIO p{};
    p.LiniesCurtes = 0;
    p.Suavitza = 1;
    // One distance serves as both the largest displacement of the smoothing and the tolerance of
    // the simplification.
    p.TolDesplacament = d;
    p.SenseControlDesplacament = 0;
    p.Simplifica = 1;
    p.TolSimplificacio = d;
    p.Opcions = opcions;
    p.TipusPesos = PESOS_DONATS;
    // The cast only satisfies the type of the field; the five weights are a shared constant table.
    p.Pesos = const_cast<double *>(PESOS_CAPA);
    p.NPesos = 5;
    // No output is named: the layer is generalised in place.
    uint32_t tipus = TeExtensio(capa, "arc") ? GENERALITZA_ARCS_LLOC : GENERALITZA_POLIGONS_LLOC;
    return GeneralitzaFitxersVector(capa, capa, &p, tipus, 1);
}
