// Loaders of whole ".vec" elements: polylines or polygon rings into a growing store, and the
// next element (with the following ones of its label) into heap arrays.
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "vector/tolerance_geometry.h"
#include "vector/vec_ascii.h"
#include "vector/vector_messages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Shared by the callers that keep no capacities of their own.
uint32_t g_capacitat_vertexs = 0;
// These two values describe the last store allocated through them, so callers that rely on them
// can fill only one store at a time.
uint32_t g_capacitat_parts = 0;

// A squared distance, so the real tolerance is 0.00001 in file units. Vertices 0.000005 apart
// (squared 2.5e-11) are the same; 0.00002 apart (4e-10) they are distinct.
const double TOLERANCIA2_VERTEX_VEC = 1e-10;
const uint32_t VERTEXS_INICIALS_VEC = 500;
// Also the step by which the array of counts grows later, whereas the vertex array grows to the
// exact size needed.
const uint32_t PARTS_INICIALS_VEC = 20;

// A locked, zero-filled global block of `n` elements of `mida` bytes, new or resized.
template <typename T> bool CreixGlobal(T **bloc, uint64_t n)
{
    uint64_t bytes = n * sizeof(T);
    // Dividing back detects a product that wrapped: it would not return n. An empty request is
    // refused as well.
    if (n == 0 || bytes / sizeof(T) != n) return false;
    void *p;
    if (!*bloc)
    {
        // The block is movable, so callers hold its locked address and not its handle.
        HGLOBAL h = GlobalAlloc(GHND, static_cast<SIZE_T>(bytes));
        p = h ? GlobalLock(h) : nullptr;
    }
    else
    {
        p = ReassignaGlobal(*bloc, static_cast<size_t>(bytes), GMEM_MOVEABLE | GMEM_ZEROINIT);
        // A failed resize leaves the old block allocated but unlocked: lock it again.
        if (!p)
        {
            HGLOBAL h = GlobalHandle(*bloc);
            if (h) *bloc = static_cast<T *>(GlobalLock(h));
            return false;
        }
    }
    if (!p) return false;
    *bloc = static_cast<T *>(p);
    return true;
}

// Like CreixGlobal but on the C heap: a null block is allocated by realloc, the added memory is
// not cleared, and after a failure the old block is still valid and still owned by the caller.
template <typename T> bool CreixHeap(T **bloc, uint64_t n)
{
    uint64_t bytes = n * sizeof(T);
    if (n == 0 || bytes / sizeof(T) != n) return false;
    void *p = realloc(*bloc, static_cast<size_t>(bytes));
    if (!p) return false;
    *bloc = static_cast<T *>(p);
    return true;
}

// The label of a header as the loaders keep it: without leading blanks, at most 255 characters.
std::string EtiquetaLoader(const char *tallada)
{
    std::string e = tallada;
    // A label made only of blanks finds no first character and is erased whole.
    size_t inici = e.find_first_not_of(" \t");
    e.erase(0, inici == std::string::npos ? e.size() : inici);
    if (e.size() > MAX_ETIQUETA_VEC) e.resize(MAX_ETIQUETA_VEC);
    return e;
}
} // namespace

// Meant for starting again with null arrays. With a store still in use it would break the growth:
// 30 parts against a capacity of 0 would resize the counts to 20 entries.
void ReiniciaCapacitatsLiniesVec()
{
    g_capacitat_vertexs = 0;
    g_capacitat_parts = 0;
}

// Appends to whatever the arrays already hold. With a null filter it reads one element and leaves
// the stream at the next header; with a filter it goes on to the end line, storing the matching
// elements. Both cases return LLEGEIX_VEC_FET, so an unchanged *n_parts shows that nothing was
// added. Elements stored before a failure remain in the arrays.
int LlegeixLiniesVec(PUNT_2D **vertexs, double **alcades, uint32_t **n_vertexs, uint32_t *n_parts,
                     uint32_t *capacitat_vertexs, uint32_t *capacitat_parts, FILE *f, const char *filtre,
                     char *etiqueta, uint8_t flags)
{
    if (!vertexs || !n_vertexs || !n_parts || !f) return LLEGEIX_VEC_FORMAT;
    // References, so every growth is recorded directly in the caller's variable or in the shared
    // one. The value must match the array passed in.
    uint32_t &cap_v = capacitat_vertexs ? *capacitat_vertexs : g_capacitat_vertexs;
    uint32_t &cap_p = capacitat_parts ? *capacitat_parts : g_capacitat_parts;
    const bool linies = (flags & LLEGEIX_VEC_LINIES) != 0;
    auto sense_memoria = []
    {
        MostraErrorMissatge(msg_general::No_mem);
        return LLEGEIX_VEC_SENSE_MEMORIA;
    };

    if (!*vertexs)
    {
        if (!CreixGlobal(vertexs, VERTEXS_INICIALS_VEC)) return sense_memoria();
        cap_v = VERTEXS_INICIALS_VEC;
    }
    // Heights wanted with a vertex array already there: the heights array follows its capacity.
    if (alcades && !*alcades && !CreixGlobal(alcades, cap_v)) return sense_memoria();
    uint64_t tinguts = 0;
    // The sum of the stored counts is the first free vertex: parts of 5 and 7 place the next one
    // at 12.
    if (*n_vertexs)
        for (uint32_t i = 0; i < *n_parts; i++)
            tinguts += (*n_vertexs)[i];
    else
    {
        if (!CreixHeap(n_vertexs, PARTS_INICIALS_VEC)) return sense_memoria();
        cap_p = PARTS_INICIALS_VEC;
        *n_parts = 0;
    }
    // Numbers the elements for the messages only; it also counts those skipped by the filter, so
    // it can run ahead of *n_parts.
    unsigned long n_element = *n_parts;
    unsigned long n_linia = 0;
    kxvec::LINIA linia;

    for (;;)
    {
        if (!linia.Llegeix(f))
        {
            MostraErrorLinia(msg_general::No_puc_llegir_atribut_nvertexs_poligon, n_linia + 1);
            return LLEGEIX_VEC_SENSE_FINAL;
        }
        n_linia++;
        uint32_t n = LlegeixCapcaleraElementVec(linia.text, true);
        if (n == 0) return LLEGEIX_VEC_FET;
        std::string nom = EtiquetaLoader(linia.text);
        // Copied before filtering, so the caller ends up with the label of the last element read,
        // matching or not. The buffer needs MAX_ETIQUETA_VEC + 1 bytes.
        if (etiqueta) memcpy(etiqueta, nom.c_str(), nom.size() + 1);
        // The smallest ring is a triangle with its first vertex repeated. The check comes before
        // the filter, so a short ring under another label also stops the reading.
        if (!linies && n < 4)
        {
            MostraErrorLinia(msg_general::Poligon_lu_definit_per_lu_vertexs, n_linia, n_element,
                             static_cast<unsigned long>(n));
            return LLEGEIX_VEC_FORMAT;
        }
        // "*" accepts every label but, unlike a null filter, keeps reading to the end line. The
        // comparison is case-sensitive and uses the label already trimmed and shortened.
        if (filtre && strcmp(filtre, "*") != 0 && nom != filtre)
        {
            for (uint32_t i = 0; i < n; i++)
            {
                if (!linia.Llegeix(f))
                {
                    MostraErrorLinia(msg_general::No_entenc_vertex_lu_de_lu_poligon_lu, n_linia + 1,
                                     static_cast<unsigned long>(i + 1), static_cast<unsigned long>(n),
                                     n_element);
                    return LLEGEIX_VEC_FORMAT;
                }
                n_linia++;
            }
            n_element++;
            continue;
        }
        // The lines that the file can still hold bound the memory taken for the count.
        const uint64_t cal = tinguts + std::min<uint64_t>(n, kxvec::VertexsPossibles(f));
        if (cal > cap_v)
        {
            uint64_t nova = cal;
            // Both arrays grow to the same size, since one capacity serves the two; it is updated
            // only when both have succeeded.
            if (nova > UINT32_MAX || !CreixGlobal(vertexs, nova) || (alcades && !CreixGlobal(alcades, nova)))
                return sense_memoria();
            cap_v = static_cast<uint32_t>(nova);
        }
        // Taken after the growth, which may have moved the blocks.
        PUNT_2D *v = *vertexs + tinguts;
        double *z = alcades ? *alcades + tinguts : nullptr;
        uint32_t guardats = 0;
        for (uint32_t i = 0; i < n; i++)
        {
            double x, y, h = VALOR_NODATA_Z;
            bool llegida = linia.Llegeix(f);
            if (llegida) n_linia++;
            if (!llegida || !LlegeixLiniaPuntVec(linia.text, &x, &y, z ? &h : nullptr))
            {
                MostraErrorLinia(msg_general::No_entenc_vertex_lu_de_lu_poligon_lu,
                                 llegida ? n_linia : n_linia + 1, static_cast<unsigned long>(i + 1),
                                 static_cast<unsigned long>(n), n_element);
                return LLEGEIX_VEC_FORMAT;
            }
            // Written first and kept only if `guardats` advances. For A, A, B the second A goes to
            // position 1, is found equal to position 0, and B then overwrites it: two vertices
            // remain. The comparison is with the last vertex kept, not the last one read.
            v[guardats] = {x, y};
            if (z) z[guardats] = h;
            // A vertex on top of the previous one is the same vertex.
            if (guardats > 0 &&
                EsDistancia2MenorTol2(&v[guardats].x, &v[guardats - 1].x, &TOLERANCIA2_VERTEX_VEC))
                continue;
            guardats++;
        }
        if (*n_parts >= cap_p)
        {
            if (!CreixHeap(n_vertexs, static_cast<uint64_t>(cap_p) + PARTS_INICIALS_VEC))
                return sense_memoria();
            cap_p += PARTS_INICIALS_VEC;
        }
        (*n_vertexs)[(*n_parts)++] = guardats;
        tinguts += guardats;
        // Compares the first and last kept vertices, with the same tolerance as the merging. The
        // ring has already been added to the counts when this fails.
        if (!linies && !EsDistancia2MenorTol2(&v[0].x, &v[guardats - 1].x, &TOLERANCIA2_VERTEX_VEC))
        {
            MostraErrorLinia(msg_general::Poligon_lu_no_tancat, n_linia, n_element);
            return LLEGEIX_VEC_FORMAT;
        }
        n_element++;
        if (!filtre) return LLEGEIX_VEC_FET;
    }
}

// Reuses the caller's heap arrays from their start, replacing earlier contents. With `uneix`,
// headers "Ebre 3", "Ebre 2", "Ter 4" give two parts, five vertices and a stream placed back
// before "Ter 4". At the end line it returns 1 with no parts, which is how a caller knows it has
// finished. The stream must be seekable.
int LlegeixElementVecPerEtiqueta(FILE *f, char *etiqueta, size_t mida_etiqueta, PUNT_2D **vertexs,
                                 uint32_t *capacitat_vertexs, uint32_t **n_vertexs, uint32_t *capacitat_parts,
                                 uint32_t *n_parts, bool uneix)
{
    if (!f || !etiqueta || !mida_etiqueta || !vertexs || !capacitat_vertexs || !n_vertexs ||
        !capacitat_parts || !n_parts)
        return 0;
    auto error_lectura = []
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return 0;
    };
    auto sense_memoria = []
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 0;
    };
    // Remembered for the end line: the loop does not run then, the stream returns to this place,
    // and further calls find the end again.
    long posicio = ftell(f);
    if (posicio < 0) return error_lectura();
    uint32_t n;
    std::string actual;
    if (!kxvec::LlegeixCapcaleraSencera(f, actual, &n)) return 0;
    CopiaCadenaLimitada(etiqueta, actual.c_str(), mida_etiqueta);
    *n_parts = 0;
    uint64_t tinguts = 0;
    kxvec::LINIA linia;
    while (n != 0)
    {
        const uint64_t cal = tinguts + std::min<uint64_t>(n, kxvec::VertexsPossibles(f));
        if (cal > *capacitat_vertexs)
        {
            uint64_t nova = cal;
            if (nova > UINT32_MAX || !CreixHeap(vertexs, nova)) return sense_memoria();
            *capacitat_vertexs = static_cast<uint32_t>(nova);
        }
        // A null array is allocated even when the caller's capacity claims room.
        if (*n_parts >= *capacitat_parts || !*n_vertexs)
        {
            uint64_t nova = static_cast<uint64_t>(*n_parts) + 1;
            if (!CreixHeap(n_vertexs, nova)) return sense_memoria();
            *capacitat_parts = static_cast<uint32_t>(nova);
        }
        (*n_vertexs)[(*n_parts)++] = n;
        for (uint32_t i = 0; i < n; i++)
        {
            PUNT_2D *v = *vertexs + tinguts;
            if (!linia.Llegeix(f) || !LlegeixLiniaPuntVec(linia.text, &v->x, &v->y, nullptr))
                return error_lectura();
            // No vertices are merged here, so each stored count equals the one in its header.
            tinguts++;
        }
        // Marks the place before the next header, so that reading it ahead can be undone.
        posicio = ftell(f);
        if (posicio < 0) return error_lectura();
        if (!uneix) break;
        // Only the label is compared; the header read ahead is read again by the next call.
        std::string seguent;
        uint32_t n_seguent;
        if (!kxvec::LlegeixCapcaleraSencera(f, seguent, &n_seguent)) return 0;
        // Whole labels are compared, not the copy in `etiqueta`, which may have been shortened to
        // fit its buffer.
        if (seguent != actual) break;
        CopiaCadenaLimitada(etiqueta, seguent.c_str(), mida_etiqueta);
        n = n_seguent;
    }
    if (fseek(f, posicio, SEEK_SET) != 0) return error_lectura();
    return 1;
}
