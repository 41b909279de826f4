/*
 * Stores and reads back the heights of points and arcs: a layer range, one descriptor per element,
 * and the value lists those descriptors point to. When writing, the lists go first to a temporary
 * file, with offsets counted from its start; EscriuSeccio3D then shifts the offsets, writes the
 * range and descriptors into the layer file and appends the lists. When reading, the descriptors
 * are loaded first and each leads to its list by absolute offset, so a descriptor fits the layer
 * file only after that shift. The functions share no state except the position of the files they
 * are given.
 */
#include "vector/height_section.h"
#include "vector/record_bytes.h"

#include "general/byte_moves.h"
#include "general/file_system.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "vector/vector_bytes.h"
#include "vector/vector_header.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace kxvec;

namespace
{
// Lists of up to this many values are read without allocating.
const uint32_t VALORS_SENSE_MEMORIA = 50;
const char PREFIX_TEMPORAL_Z[] = "Z3D";
const char EXTENSIO_TEMPORAL_Z[] = ".tmp";

// Where the section of a point file or an arc file begins.
uint64_t IniciSeccioPunts(uint32_t n)
{
    return MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(MIDA_VERTEX) * n;
}

// Takes the last record as the one that ends the vertex data, and its offset_vertexs as absolute.
// A last arc at 1000 with 5 vertices of 16 bytes puts the section at 1080.
uint64_t IniciSeccioArcs(const REGISTRE_ARC *arcs, uint32_t n)
{
    // With no arcs there is no last record, and the array is not touched.
    if (n == 0) return MIDA_CAPCALERA_VECTOR;
    const REGISTRE_ARC &a = arcs[n - 1];
    return a.offset_vertexs + static_cast<uint64_t>(MIDA_VERTEX) * a.n_vertexs;
}

// True when m values at `offset` lie inside the file.
bool ValorsDinsFitxer(FILE *f, uint64_t offset, uint64_t m)
{
    // A list ending exactly at the end of the file still fits; a size that cannot be read counts
    // as outside.
    int64_t total = MidaStream(f);
    return total >= 0 && offset + 8 * m <= static_cast<uint64_t>(total);
}

// The m values of a list at `offset`, without a message; false on a failure.
bool LlegeixLlista(FILE *f, uint64_t offset, uint64_t m, double *z)
{
    return ValorsDinsFitxer(f, offset, m) && Posiciona(f, offset) && LlegeixDoubles(f, z, m);
}

// The list of an element in `local` (when it fits) or in a new heap block `*heap`; null after
// message 264, or on a read failure (`*llegit` false).
const double *LlistaElement(FILE *f, const REGISTRE_3D *r, uint32_t n_vertexs, double local[], double **heap,
                            bool *llegit)
{
    *heap = nullptr;
    *llegit = false;
    uint64_t m = NombreValorsZ(r->codi_nz, n_vertexs);
    if (!ValorsDinsFitxer(f, r->offset_z, m)) return nullptr;
    // Up to 50 values go to the caller's array, which must have that room, and *heap stays null,
    // so the caller can free *heap in both cases. A list of 51 values takes a block of 408 bytes.
    double *z = local;
    if (m > VALORS_SENSE_MEMORIA)
    {
        *heap = static_cast<double *>(malloc(m * sizeof(double)));
        if (!*heap)
        {
            *llegit = true;
            MostraErrorMissatge(msg_general::No_mem);
            return nullptr;
        }
        z = *heap;
    }
    if (!LlegeixLlista(f, r->offset_z, m, z))
    {
        free(*heap);
        *heap = nullptr;
        return nullptr;
    }
    *llegit = true;
    return z;
}

// The n descriptors after the section's start: the layer range and the records.
REGISTRE_3D *LlegeixRegistres(FILE *f, uint64_t inici, uint32_t n, double *minim, double *maxim)
{
    int64_t total = f ? MidaStream(f) : -1;
    // The section head takes 32 bytes and each descriptor 24: with n = 3 the file must reach inici
    // + 104.
    uint64_t fi = inici + 32 + static_cast<uint64_t>(MIDA_REGISTRE_3D) * n;
    uint8_t rang[16];
    // Skips the 16 zero bytes. The descriptors come right after the range, so the loop below reads
    // on without another seek.
    if (total < 0 || fi > static_cast<uint64_t>(total) || !Posiciona(f, inici + 16) ||
        fread(rang, 1, sizeof rang, f) != sizeof rang)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return nullptr;
    }
    // At least one record is allocated, so that an empty layer does not give a null result, which
    // means failure.
    REGISTRE_3D *r = static_cast<REGISTRE_3D *>(calloc(n ? n : 1, sizeof(REGISTRE_3D)));
    if (!r)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    uint8_t b[256 * MIDA_REGISTRE_3D];
    for (uint32_t fet = 0; fet < n;)
    {
        // The descriptors pass through a buffer of 256: 600 of them take rounds of 256, 256 and
        // 88.
        uint32_t m = n - fet < 256 ? n - fet : 256;
        if (fread(b, MIDA_REGISTRE_3D, m, f) != m)
        {
            free(r);
            MostraErrorMissatge(msg_general::Error_lectura_fitxer);
            return nullptr;
        }
        for (uint32_t i = 0; i < m; i++)
            TreuRegistre3D(b + i * MIDA_REGISTRE_3D, &r[fet + i]);
        fet += m;
    }
    // Set only once every descriptor has been read, so a failure leaves the caller's values as
    // they were.
    if (minim) *minim = TreuF64(rang);
    if (maxim) *maxim = TreuF64(rang + 8);
    return r;
}

int Posiciona3D(FILE *f, uint64_t inici)
{
    int64_t total = f ? MidaStream(f) : -1;
    if (total < 0 || inici > static_cast<uint64_t>(total) || !Posiciona(f, inici))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return 2;
    }
    return 0;
}
} // namespace

// Places each field at a fixed byte, so the file does not depend on how the struct is laid out in
// memory. TreuRegistre3D mirrors these positions and must change together with them.
void PosaRegistre3D(uint8_t *b, const REGISTRE_3D &r)
{
    PosaF64(b, r.z_min);
    PosaF64(b + 8, r.z_max);
    // The code may be negative; the cast keeps its bits, so -1 is stored as 0xFFFFFFFF and read
    // back as -1.
    PosaU32(b + 16, static_cast<uint32_t>(r.codi_nz));
    PosaU32(b + 20, r.offset_z);
}

void TreuRegistre3D(const uint8_t *b, REGISTRE_3D *r)
{
    r->z_min = TreuF64(b);
    r->z_max = TreuF64(b + 8);
    r->codi_nz = static_cast<int32_t>(TreuU32(b + 16));
    r->offset_z = TreuU32(b + 20);
}

int ObreNouFitxerTopologic3D(FILE **f, char **nom, uint32_t *n_valors, double *minim, double *maxim)
{
    *f = nullptr;
    *nom = CreaNomFitxerTemporal(PREFIX_TEMPORAL_Z, EXTENSIO_TEMPORAL_Z);
    if (*nom) *f = ObreFitxer(*nom, "w+b");
    if (!*f)
    {
        // The name is copied before it is freed, because the message still needs it. The caller
        // gets both outputs null and has nothing to release.
        std::string mostra = *nom ? *nom : std::string(PREFIX_TEMPORAL_Z) + "????" + EXTENSIO_TEMPORAL_Z;
        if (*nom) EsborraFitxer(*nom);
        free(*nom);
        *nom = nullptr;
        MostraErrorMissatge(msg_general::No_puc_crear_s, mostra);
        return 0;
    }
    if (n_valors) *n_valors = 0;
    // An empty range has its ends reversed, so the first valid height compared with it replaces
    // both.
    if (minim) *minim = VALOR_Z_NO_DEFINIT;
    if (maxim) *maxim = -VALOR_Z_NO_DEFINIT;
    return 1;
}

void InicialitzaRegistre3D(REGISTRE_3D *r, uint32_t offset_z, int32_t codi_nz)
{
    r->z_min = VALOR_Z_NO_DEFINIT;
    r->z_max = -VALOR_Z_NO_DEFINIT;
    r->offset_z = offset_z;
    r->codi_nz = codi_nz;
}

int EscriuValorsZElement(REGISTRE_3D *r, const double *z, int32_t codi_nz, uint32_t n_vertexs, FILE *f)
{
    if (!z || codi_nz == 0)
    {
        // The range 0..0 looks like a real one, so code that uses a descriptor must test codi_nz
        // before trusting its range.
        r->z_min = r->z_max = 0;
        r->codi_nz = 0;
        r->offset_z = OFFSET_Z_SENSE_VALORS;
        return 0;
    }
    // Taken before the write, because this position becomes the offset of the list.
    int64_t posicio = Posicio(f);
    // From here on the compacted code sets how many values are measured and written. The
    // descriptor must carry this same code, or readers would work out another length.
    int32_t codi = CodiCompactatZ(z, codi_nz, n_vertexs);
    uint64_t m = NombreValorsZ(codi, n_vertexs);
    if (posicio < 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    // The offset is stored in 32 bits: the list must end within 4 GiB.
    if (!CapEnFitxerVector(static_cast<uint64_t>(posicio), 8 * m) ||
        static_cast<uint64_t>(posicio) >= MIDA_MAXIMA_FITXER_VECTOR)
    {
        MostraErrorFitxerMassaGran();
        return 1;
    }
    // A negative code is tested with the wider float tolerance. This affects only the range, since
    // values that are not valid are still written.
    double t = codi < 0 ? FLT_EPSILON : DBL_EPSILON;
    InicialitzaRegistre3D(r, static_cast<uint32_t>(posicio), codi);
    for (uint64_t i = 0; i < m; i++)
    {
        if (!EsZValida(z[i], t)) continue;
        if (z[i] < r->z_min) r->z_min = z[i];
        if (z[i] > r->z_max) r->z_max = z[i];
    }
    if (!EscriuDoubles(f, z, m))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    return 0;
}

int EscriuValorZ(FILE *f, double rang[2], double z, const char *nom, const char *extensio)
{
    if (!EscriuDoubles(f, &z, 1))
    {
        MostraErrorEscriptura(nom ? (std::string(nom) + (extensio ? extensio : "")).c_str() : nullptr);
        return 1;
    }
    // Widened only after a successful write, so a failure leaves the range unchanged.
    if (z < rang[0]) rang[0] = z;
    if (z > rang[1]) rang[1] = z;
    return 0;
}

void ActualitzaRangZIOffset(const REGISTRE_3D *r, uint32_t n_valors, uint64_t *offset, double *minim,
                            double *maxim)
{
    if (minim && r->z_min < *minim) *minim = r->z_min;
    if (maxim && r->z_max > *maxim) *maxim = r->z_max;
    *offset += 8 * static_cast<uint64_t>(n_valors);
}

// Changes the descriptors in place: a second call with the same array would shift the offsets
// twice.
int EscriuSeccio3D(FILE *f, FILE *temporal, const char *nom, const char *nom_temporal, REGISTRE_3D *registres,
                   int64_t mida_vertexs, uint32_t n)
{
    int64_t posicio;
    // Picks the start of the section. An arc file with 2 arcs and 160 bytes of vertices gives 48 +
    // 2 x 56 + 160 = 320.
    if (mida_vertexs == -1)
        posicio = f ? Posicio(f) : -1;
    else if (mida_vertexs == 0)
        posicio = static_cast<int64_t>(IniciSeccioPunts(n));
    else
        posicio = MIDA_CAPCALERA_VECTOR + static_cast<int64_t>(MIDA_REGISTRE_ARC) * n + mida_vertexs;
    int64_t valors = temporal ? MidaStream(temporal) : -1;
    if (posicio < 0 || valors < 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    // The place where the first byte of the temporary file must land. Continuing the example, 320
    // + 32 + 2 x 24 = 400, so a list at 40 in the temporary file gets offset 440.
    uint64_t inici = static_cast<uint64_t>(posicio) + 32 + static_cast<uint64_t>(MIDA_REGISTRE_3D) * n;
    if (!CapEnFitxerVector(inici, static_cast<uint64_t>(valors)))
    {
        MostraErrorFitxerMassaGran();
        return 1;
    }
    // Runs over all elements before any offset is changed, because the sums are cut to 32 bits
    // below. Elements without heights hold the marker 0xFFFFFFFF, which would fail the test, so
    // they are passed over.
    for (uint32_t i = 0; i < n; i++)
        if (registres[i].codi_nz != 0 && inici + registres[i].offset_z >= MIDA_MAXIMA_FITXER_VECTOR)
        {
            MostraErrorFitxerMassaGran();
            return 1;
        }

    double minim = VALOR_Z_NO_DEFINIT, maxim = -VALOR_Z_NO_DEFINIT;
    for (uint32_t i = 0; i < n; i++)
    {
        // Keeps the marker offset as it is, and keeps the 0..0 range of an element without heights
        // from pulling the layer range towards 0.
        if (registres[i].codi_nz == 0) continue;
        registres[i].offset_z = static_cast<uint32_t>(inici + registres[i].offset_z);
        if (registres[i].z_min < minim) minim = registres[i].z_min;
        if (registres[i].z_max > maxim) maxim = registres[i].z_max;
    }
    uint8_t b[256 * MIDA_REGISTRE_3D];
    memset(b, 0, 16);
    // When no element has heights, the empty range is what gets stored.
    PosaF64(b + 16, minim);
    PosaF64(b + 24, maxim);
    bool ok = Posiciona(f, static_cast<uint64_t>(posicio)) && fwrite(b, 1, 32, f) == 32;
    for (uint32_t fet = 0; ok && fet < n;)
    {
        uint32_t m = n - fet < 256 ? n - fet : 256;
        for (uint32_t i = 0; i < m; i++)
            PosaRegistre3D(b + i * MIDA_REGISTRE_3D, registres[fet + i]);
        ok = fwrite(b, MIDA_REGISTRE_3D, m, f) == m;
        fet += m;
    }
    if (!ok)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    // The lists go to the end of the file, so the offsets just written hold only if the file ends
    // right after the last descriptor.
    return AfegeixFitxerAlFinal(f, temporal, nom, nom_temporal) == 0 ? 0 : 1;
}

int PosicionaSeccio3DPunts(FILE *f, uint32_t n)
{
    return Posiciona3D(f, IniciSeccioPunts(n));
}

int PosicionaSeccio3DArcs(FILE *f, const REGISTRE_ARC *arcs, uint32_t n)
{
    return Posiciona3D(f, IniciSeccioArcs(arcs, n));
}

REGISTRE_3D *LlegeixRegistres3DPunts(FILE *f, uint32_t n, double *minim, double *maxim)
{
    return LlegeixRegistres(f, IniciSeccioPunts(n), n, minim, maxim);
}

REGISTRE_3D *LlegeixRegistres3DArcs(FILE *f, const REGISTRE_ARC *arcs, uint32_t n, double *minim,
                                    double *maxim)
{
    return LlegeixRegistres(f, IniciSeccioArcs(arcs, n), n, minim, maxim);
}

int LlegeixValorsZ(double *z, int32_t codi_nz, uint32_t n_vertexs, uint32_t offset, FILE *f)
{
    if (!LlegeixLlista(f, offset, NombreValorsZ(codi_nz, n_vertexs), z))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return 1;
    }
    return 0;
}

int LlegeixValorsZElement(double **z, uint32_t *capacitat, const REGISTRE_3D *r, uint32_t n_vertexs, FILE *f)
{
    // Brings pointer and count into agreement: if either says there is no buffer, both do.
    if (!*z) *capacitat = 0;
    if (!*capacitat) *z = nullptr;
    uint64_t m = NombreValorsZ(r->codi_nz, n_vertexs);
    // A list that the file cannot hold is refused before any memory is taken for it.
    if (!ValorsDinsFitxer(f, r->offset_z, m))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return 1;
    }
    // The buffer shrinks as well as grows: a list of 10 values after one of 100 cuts it to 80
    // bytes. An equal count reuses the block.
    if (m != *capacitat)
    {
        size_t antiga = *capacitat ? *capacitat * sizeof(double) : 0;
        // An empty list asks for no block; the old one is freed below, leaving a null buffer with
        // capacity 0.
        double *nou = m ? static_cast<double *>(ReassignaIZera(*z, m * sizeof(double), antiga)) : nullptr;
        if (m && !nou)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        if (!m) free(*z);
        *z = nou;
        *capacitat = static_cast<uint32_t>(m);
    }
    if (!LlegeixLlista(f, r->offset_z, m, *z))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return 1;
    }
    return 0;
}

int LlegeixZPerVertex(double *z, FILE *f, uint32_t n_vertexs, const REGISTRE_3D *r, uint8_t mode)
{
    // Filled first, so that an early return or a failed read leaves the missing height in every
    // vertex.
    for (uint32_t i = 0; i < n_vertexs; i++)
        z[i] = ALTURA_ABSENT;
    if (r->codi_nz == 0 || n_vertexs == 0) return 0;
    double local[VALORS_SENSE_MEMORIA], *heap;
    bool llegit;
    const double *v = LlistaElement(f, r, n_vertexs, local, &heap, &llegit);
    if (!v) return 1;
    if (r->codi_nz < 0)
    {
        // With a negative code one list serves the whole element, so it is reduced once and the
        // result goes to all vertices.
        double h = ReduccioZSegonsMode(v, NombreValorsZ(r->codi_nz, n_vertexs), mode);
        if (h != ALTURA_ABSENT)
            for (uint32_t i = 0; i < n_vertexs; i++)
                z[i] = h;
    }
    else
    {
        // With a positive code k each vertex owns k consecutive values: for k = 2, vertex 1 is
        // reduced from v[2] and v[3].
        uint64_t k = static_cast<uint64_t>(r->codi_nz);
        for (uint32_t i = 0; i < n_vertexs; i++)
            z[i] = ReduccioZSegonsMode(v + i * k, k, mode);
    }
    free(heap);
    return 0;
}

double LlegeixZVertex(FILE *f, uint32_t i, uint32_t n_vertexs, const REGISTRE_3D *r, uint8_t mode)
{
    if (r->codi_nz == 0 || i >= n_vertexs) return ALTURA_ABSENT;
    // The heights of vertex i: its own run of k values, or the whole list.
    REGISTRE_3D propi = *r;
    uint32_t n = n_vertexs;
    if (r->codi_nz > 0)
    {
        // Jumps over the runs of the earlier vertices, so only k values are read: offset 1000, k =
        // 2 and vertex 3 give 1000 + 8 x 3 x 2 = 1048.
        uint64_t offset = r->offset_z + 8 * static_cast<uint64_t>(i) * static_cast<uint64_t>(r->codi_nz);
        // The field has 32 bits; a larger sum would be cut and point to another place in the file.
        if (offset > 0xFFFFFFFFull) return ALTURA_ABSENT;
        propi.offset_z = static_cast<uint32_t>(offset);
        n = 1;
    }
    double local[VALORS_SENSE_MEMORIA], *heap;
    bool llegit;
    const double *v = LlistaElement(f, &propi, n, local, &heap, &llegit);
    if (!v) return ALTURA_ABSENT;
    double h = ReduccioZSegonsMode(v, NombreValorsZ(propi.codi_nz, n), mode);
    free(heap);
    return h;
}

// The two extremes come from the descriptor without reading the list, and the maximum wins if the
// mode has both bits.
double LlegeixZPunt(FILE *f, const REGISTRE_3D *r, uint8_t mode)
{
    if (r->codi_nz == 0) return ALTURA_ABSENT;
    // A point whose heights are all missing has the empty range: it has no height.
    if (mode & MODE_Z_MAXIMA) return EsZValida(r->z_max, DBL_EPSILON) ? r->z_max : ALTURA_ABSENT;
    if (mode & MODE_Z_MINIMA) return EsZValida(r->z_min, DBL_EPSILON) ? r->z_min : ALTURA_ABSENT;
    return LlegeixZVertex(f, 0, 1, r, 0);
}

// Uses the descriptor only for the count: its offset is not consulted, so the caller must first
// seek to the first value.
int64_t CopiaValorsZElement(FILE *sortida, FILE *entrada, uint32_t n_vertexs, const REGISTRE_3D *r)
{
    uint64_t m = NombreValorsZ(r->codi_nz, n_vertexs);
    if (m == 0) return 0;
    if (!sortida || !entrada) return -1;
    double b[512];
    // Copies 512 values a round: 1200 go as 512, 512 and 176. After a failure the rounds already
    // written stay in the output.
    for (uint64_t fet = 0; fet < m;)
    {
        size_t t = m - fet < 512 ? static_cast<size_t>(m - fet) : 512;
        if (fread(b, 8, t, entrada) != t || fwrite(b, 8, t, sortida) != t) return -1;
        fet += t;
    }
    return static_cast<int64_t>(m);
}
