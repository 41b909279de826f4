/*
 * Turns local point, arc, polygon and raster layers into SDE shapes used as spatial filters. Each
 * file reader loads the SDE library first, checks the counts in the file before allocating, copies
 * the coordinates into blocks owned by the caller and closes its files before asking the library
 * for the shape. A raster is first converted into a temporary polygon layer and then follows the
 * polygon path. Polygon rings, including those built from vector lines elsewhere, end in one
 * shared step that can fall back to a rectangle.
 */
#include "sde/sde_filter_shapes.h"

#include "general/file_system.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "refsys/envelope.h"
#include "rasterproc/raster_to_vector.h"
#include "rel/polygon_arc_source.h"
#include "sde/sde_connection.h"
#include "sde/sde_library.h"
#include "vector/layer_families.h"
#include "vector/polygon_rings.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Declared ahead because the two exported allocators below use it before its definition.
template <typename T> T *NouBloc(uint64_t n);
} // namespace

int32_t *NouBlocOffsetsSDE(uint64_t n)
{
    return NouBloc<int32_t>(n);
}

SE_POINT *NouBlocPuntsSDE(uint64_t n)
{
    return NouBloc<SE_POINT>(n);
}

namespace
{
// A zero-filled locked global block of n elements; null after message 264.
template <typename T> T *NouBloc(uint64_t n)
{
    // A request for 0 elements still gets room for one, so a null result means failure and nothing
    // else.
    const uint64_t bytes = (n ? n : 1) * sizeof(T);
    // The byte count is worked out in 64 bits and bounded before it is narrowed to size_t, so a
    // large request fails instead of yielding a block that is too small.
    HGLOBAL h = bytes <= SIZE_MAX / 2 ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<size_t>(bytes))
                                      : nullptr;
    void *p = h ? GlobalLock(h) : nullptr;
    if (!p)
    {
        // A block that was obtained but could not be locked is freed here, since the caller only
        // sees the null.
        if (h) GlobalFree(h);
        MostraErrorMissatge(msg_general::No_mem);
    }
    return static_cast<T *>(p);
}

// Size of an open file, or -1 when it cannot be measured. The read position is put back, so it can
// be called in the middle of a read.
int64_t MidaFitxerObert(FILE *f)
{
    const off_t ara = ftello(f);
    if (ara < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
    const off_t mida = ftello(f);
    fseeko(f, ara, SEEK_SET);
    return mida;
}

// Owns one open stream and closes it when it goes out of scope, which lets the builders return
// from any point without closing it themselves.
struct Fitxer
{
    FILE *f = nullptr;
    // Forgets the stream before closing it, so that nothing can reach it closed.
    void Tanca()
    {
        FILE *g = f;
        f = nullptr;
        if (g) fclose(g);
    }
    ~Fitxer() { Tanca(); }
};

// Opens the file and reads its header as the kind; 0 after message 3 with the path.
bool ObreCapcalera(Fitxer &fitxer, const char *cami, const char *tipus, CAPCALERA_VECTOR *cap)
{
    // When the header is refused the stream stays in `fitxer`, whose destructor closes it.
    fitxer.f = ObreFitxer(cami, "rb");
    if (!fitxer.f || LlegeixCapcaleraVector(fitxer.f, tipus, cap) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return false;
    }
    return true;
}

// The parts become a polygon; the rectangle of the envelope when the library refuses the rings.
int GeneraPoligon(int32_t n_punts, int32_t n_parts, const int32_t *offsets, const SE_POINT *punts,
                  const ENVOLUPANT &env, SE_SHAPE forma)
{
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    // The two null arguments are the Z values and the measures: filters are flat shapes of X and Y
    // only.
    int32_t r = f.pSE_shape_generate_polygon(n_punts, n_parts, offsets, punts, nullptr, nullptr, forma);
    if (r == SE_SUCCESS) return 1;
    // Only these two codes lead to the rectangle; other errors go straight to the message. If the
    // rectangle fails too, its own code is the one shown, because `r` has been replaced.
    if (r == -154 || r == -155)
    {
        const SE_ENVELOPE e{env.MinX, env.MinY, env.MaxX, env.MaxY};
        if ((r = f.pSE_shape_generate_rectangle(&e, forma)) == SE_SUCCESS) return 1;
    }
    MostraErrorSDE(r);
    return 0;
}
} // namespace

// Gives the builder of vector lines, which lives in another source file, access to the local
// function above.
int GeneraPoligonFiltreSDE(int32_t n_punts, int32_t n_parts, const int32_t *offsets, const SE_POINT *punts,
                           const ENVOLUPANT &env, SE_SHAPE forma)
{
    return GeneraPoligon(n_punts, n_parts, offsets, punts, env, forma);
}

int FormaSDEDePunts(const char *cami, SE_SHAPE forma, int32_t *n_punts, SE_POINT **punts)
{
    if (!cami || !forma || !n_punts || !punts) return 0;
    *n_punts = 0;
    *punts = nullptr;
    // The function pointers in TaulaFuncionsSDE are used further down, so the library has to be
    // loaded before any other work.
    if (CarregaDLLSDE() != 0) return 0;
    Fitxer fitxer;
    CAPCALERA_VECTOR cap;
    if (!ObreCapcalera(fitxer, cami, ".pnt", &cap)) return 0;
    if (cap.n_elements == 0) return 0;
    // The count comes from the file: it must fit in the file before anything is allocated.
    const int64_t mida = MidaFitxerObert(fitxer.f);
    // Points start at byte 48 and take 16 bytes each, two doubles: 10 points need a file of at
    // least 208 bytes. The upper limit is there because the library takes its counts as int32_t. A
    // size of -1 also fails this test.
    if (cap.n_elements > INT32_MAX || mida < 48 + 16 * static_cast<int64_t>(cap.n_elements))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
        return 0;
    }
    // Stored in the caller's pointer at once, so the block can be freed by the caller even if a
    // later read fails. The point count stays 0 until all the points have been read.
    if (!(*punts = NouBloc<SE_POINT>(cap.n_elements))) return 0;
    if (fseeko(fitxer.f, 48, SEEK_SET) != 0) return 0;
    for (uint32_t i = 0; i < cap.n_elements; i++)
    {
        double xy[2];
        if (fread(xy, sizeof(double), 2, fitxer.f) != 2)
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
            return 0;
        }
        (*punts)[i] = {xy[0], xy[1]};
    }
    *n_punts = static_cast<int32_t>(cap.n_elements);
    fclose(fitxer.f);
    // Cleared so that the destructor does not close the same stream a second time.
    fitxer.f = nullptr;
    if (int32_t r = TaulaFuncionsSDE.pSE_shape_generate_point(*n_punts, *punts, nullptr, nullptr, forma);
        r != SE_SUCCESS)
    {
        MostraErrorSDE(r);
        return 0;
    }
    return 1;
}

int FormaSDEDArcs(const char *cami, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **offsets,
                  SE_POINT **punts)
{
    if (!cami || !forma || !n_punts || !n_parts || !offsets || !punts) return 0;
    *n_punts = *n_parts = 0;
    *offsets = nullptr;
    *punts = nullptr;
    if (CarregaDLLSDE() != 0) return 0;
    Fitxer fitxer;
    CAPCALERA_VECTOR cap;
    if (!ObreCapcalera(fitxer, cami, ".arc", &cap)) return 0;
    if (cap.n_elements == 0) return 0;
    if (cap.n_elements > INT32_MAX) return 0;
    if (!(*offsets = NouBloc<int32_t>(cap.n_elements))) return 0;
    *n_parts = static_cast<int32_t>(cap.n_elements);
    // The records are checked against the file's size by their reader.
    REGISTRE_ARC *arcs = LlegeixRegistresArcs(fitxer.f, cap.n_elements, cami, true);
    if (!arcs) return 0;
    // Added up in 64 bits, because many arcs with large 32-bit counts could wrap a narrower sum
    // and pass the checks below.
    uint64_t total = 0;
    for (uint32_t a = 0; a < cap.n_elements; a++)
        total += arcs[a].n_vertexs;
    const int64_t mida = MidaFitxerObert(fitxer.f);
    // The order matters: the block is requested only once the total fits both an int32_t and the
    // file, at 16 bytes per vertex. The message below covers only the file that is too short,
    // since a failed allocation has already shown its own.
    if (total > INT32_MAX || static_cast<int64_t>(total) * 16 > mida || !(*punts = NouBloc<SE_POINT>(total)))
    {
        if (total <= INT32_MAX && static_cast<int64_t>(total) * 16 > mida)
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
        free(arcs);
        return 0;
    }
    uint64_t n = 0;
    // `n` runs on across arcs and gives each part its start: arcs of 3 and 2 vertices get offsets
    // 0 and 3, and `n` ends at 5.
    for (uint32_t a = 0; a < cap.n_elements; a++)
    {
        const REGISTRE_ARC &r = arcs[a];
        (*offsets)[a] = static_cast<int32_t>(n);
        // A total that fits does not prove that each arc lies inside the file, so the end of every
        // arc is checked. The seek is needed because each record gives its own vertex position.
        if (static_cast<int64_t>(r.offset_vertexs) + 16 * static_cast<int64_t>(r.n_vertexs) > mida ||
            fseeko(fitxer.f, static_cast<off_t>(r.offset_vertexs), SEEK_SET) != 0)
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
            free(arcs);
            return 0;
        }
        for (uint32_t v = 0; v < r.n_vertexs; v++, n++)
        {
            double xy[2];
            if (fread(xy, sizeof(double), 2, fitxer.f) != 2)
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
                free(arcs);
                return 0;
            }
            (*punts)[n] = {xy[0], xy[1]};
        }
    }
    free(arcs);
    *n_punts = static_cast<int32_t>(n);
    fclose(fitxer.f);
    fitxer.f = nullptr;
    if (int32_t r = TaulaFuncionsSDE.pSE_shape_generate_line(*n_punts, *n_parts, *offsets, *punts, nullptr,
                                                             nullptr, forma);
        r != SE_SUCCESS)
    {
        MostraErrorSDE(r);
        return 0;
    }
    return 1;
}

int FormaSDEDePoligons(const char *cami, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts,
                       int32_t **offsets, SE_POINT **punts)
{
    if (!cami || !forma || !n_punts || !n_parts || !offsets || !punts) return 0;
    *n_punts = *n_parts = 0;
    *offsets = nullptr;
    *punts = nullptr;
    if (CarregaDLLSDE() != 0) return 0;
    // Both files are needed: the polygon records say which arcs form each ring, and the arc file
    // holds the coordinates.
    Fitxer pol, arc;
    CAPCALERA_VECTOR cap_pol, cap_arc;
    if (!ObreCapcalera(pol, cami, ".pol", &cap_pol)) return 0;
    char nom_arcs[MIDA_CAMI];
    if (!*DonaFitxerArcsDePoligons(nom_arcs, cami)) return 0;
    if (!ObreCapcalera(arc, nom_arcs, ".arc", &cap_arc)) return 0;
    REGISTRE_POLIGON *poligons =
        LlegeixRegistresPoligons(pol.f, cap_pol.n_elements, cap_arc.n_elements, cami, true);
    if (!poligons) return 0;
    REGISTRE_ARC *arcs = LlegeixRegistresArcs(arc.f, cap_arc.n_elements, nom_arcs, true);
    // The cleanup function does not exist yet at this point, so the polygon records are freed by
    // hand.
    if (!arcs)
    {
        free(poligons);
        return 0;
    }
    // These buffers and their capacities are shared by all the reads of both passes and released
    // once at the end.
    PUNT_2D *v = nullptr;
    uint32_t *n_v = nullptr, n_anells = 0, cap_v = 0, cap_a = 0;
    // Captures by reference, so it frees the buffers as they stand when it is called, not as they
    // were when it was defined.
    auto allibera = [&]()
    {
        AlliberaVertexsElement(&v, &n_v, &n_anells, nullptr, nullptr, nullptr, &cap_v, &cap_a);
        free(poligons);
        free(arcs);
    };
    // The rings of every polygon but the universal one, counted first and then copied.
    uint64_t total_punts = 0, total_parts = 0;
    // Pass 0 only counts, and allocates at its end; pass 1 repeats the same walk and copies. Both
    // must visit the same rings, since the blocks have exactly the size that the first pass found.
    for (int passada = 0; passada < 2; passada++)
    {
        uint64_t np = 0, nr = 0;
        ENVOLUPANT env;
        InicialitzaEnvolupantBuit(&env);
        // Starts at 1 because record 0 is the universal polygon.
        for (uint32_t p = 1; p < cap_pol.n_elements; p++)
        {
            uint32_t exteriors = 0;
            if (LlegeixVertexsElement(&v, &n_v, &n_anells, &exteriors, nullptr, nullptr, nullptr, &cap_v,
                                      &cap_a, pol.f, arc.f, arcs, cap_arc.n_elements, nullptr, poligons, p,
                                      false, 0, cami) != 0)
            {
                allibera();
                return 0;
            }
            // `k` is the start of the ring within this polygon's vertices, `np` its start in the
            // whole output. A polygon with rings of 5 and 4 points followed by one with a ring of
            // 6 gives offsets 0, 5 and 9 and 15 points, while `k` starts again from 0 at the
            // second polygon.
            uint64_t k = 0;
            for (uint32_t a = 0; a < n_anells; a++)
            {
                if (passada == 1)
                {
                    (*offsets)[nr] = static_cast<int32_t>(np);
                    for (uint32_t i = 0; i < n_v[a]; i++)
                    {
                        const PUNT_2D &q = v[k + i];
                        (*punts)[np + i] = {q.x, q.y};
                        // The envelope grows only in the copying pass, the one that hands it to
                        // the library for the fallback rectangle.
                        AmpliaEnvolupantAmbVertex(&q, &env);
                    }
                }
                k += n_v[a];
                np += n_v[a];
                nr++;
            }
        }
        if (passada == 0)
        {
            total_punts = np;
            total_parts = nr;
            // A layer holding only the universal polygon has no rings and ends here with 0.
            if (total_punts > INT32_MAX || total_parts > INT32_MAX || total_parts == 0 ||
                !(*offsets = NouBloc<int32_t>(total_parts)) || !(*punts = NouBloc<SE_POINT>(total_punts)))
            {
                allibera();
                return 0;
            }
            *n_parts = static_cast<int32_t>(total_parts);
            *n_punts = static_cast<int32_t>(total_punts);
        }
        else
        {
            // The shape needs only the caller's blocks and the envelope, so records, buffers and
            // files are released before the library is called.
            allibera();
            pol.Tanca();
            arc.Tanca();
            return GeneraPoligon(*n_punts, *n_parts, *offsets, *punts, env, forma);
        }
    }
    return 0;
}

int FormaSDEDImatge(const char *cami, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **offsets,
                    SE_POINT **punts)
{
    if (!cami || !forma || !n_punts || !n_parts || !offsets || !punts) return 0;
    char raster[MIDA_CAMI];
    CopiaCamiSenseExtensio(raster, sizeof raster, cami);
    // The polygons are made under a name of their own in the private temporary folder, never
    // beside the raster where another file could stand in their place.
    char *pol = CreaNomFitxerTemporal("MRC", ".pol");
    if (!pol) return 0;
    char capa[MIDA_CAMI];
    // The converter takes a name without extension and makes the several files of a layer from it,
    // so the ".pol" is taken off here and added again where that file is meant.
    CopiaCamiSenseExtensio(capa, sizeof capa, pol);
    free(pol);
    int r = 0;
    if (ConverteixBandaAVectorEstructurat(capa, raster, nullptr, 0, nullptr, 0) == 0)
        r = FormaSDEDePoligons((std::string(capa) + ".pol").c_str(), forma, n_punts, n_parts, offsets, punts);
    // Runs whether or not the conversion succeeded, as a failed one may leave some of the files.
    // The polygon reader has closed its streams by now, so they do not stand in the way of
    // deletion.
    EsborraFitxersCapaArcs(capa, 0);
    EsborraFitxersCapaPol(capa);
    EsborraFitxer((std::string(capa) + ".pol").c_str());
    return r;
}

int FormaSDEDeFitxer(const char *cami, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **offsets,
                     SE_POINT **punts)
{
    if (!cami || !forma || !n_punts || !n_parts || !offsets || !punts) return 0;
    char extensio[8] = "";
    DonaExtensio(extensio, sizeof extensio, cami);
    // The dot is dropped if there is one, so both forms of the extension compare equal to the
    // names below.
    std::string e = extensio[0] == '.' ? extensio + 1 : extensio;
    if (e.empty()) return 0;
    if (KxIgualsSenseCas1252(e, "pnt")) return FormaSDEDePunts(cami, forma, n_punts, punts);
    if (KxIgualsSenseCas1252(e, "arc")) return FormaSDEDArcs(cami, forma, n_punts, n_parts, offsets, punts);
    if (KxIgualsSenseCas1252(e, "pol"))
        return FormaSDEDePoligons(cami, forma, n_punts, n_parts, offsets, punts);
    if (KxIgualsSenseCas1252(e, "vec")) return FormaSDEDeVec(cami, forma, n_punts, n_parts, offsets, punts);
    if (KxIgualsSenseCas1252(e, "img")) return FormaSDEDImatge(cami, forma, n_punts, n_parts, offsets, punts);
    MostraErrorMissatge(msg_general::Opcio_no_disponible);
    return 0;
}
