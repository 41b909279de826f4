/*
 * Reads, writes and verifies the height ranges stored in the section of a vector file that follows
 * the vertices: the layer's range 16 bytes in, then from byte 32 one descriptor per element with
 * its own range, count code and list offset. IniciSeccio locates that section for the layer range
 * and the arc descriptors. ComprovaRangsZ recomputes the ranges from the height lists, compares
 * them with the stored ones and can rewrite those that differ. It reads through one handle and
 * repairs through a second, both owned by COMPROVACIO, whose destructor releases everything on
 * early returns.
 */
#include "vector/height_ranges.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "vector/height_lists.h"
#include "vector/vector_bytes.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>

using namespace kxvec;

namespace
{
bool EsFitxerArcs(const CAPCALERA_VECTOR *c)
{
    return strncmp(c->tipus, "ARC", 3) == 0;
}

// Where the section of the file begins; false for a file of another kind, an arc file without its
// records, or records that place it before the header.
bool IniciSeccio(const CAPCALERA_VECTOR *c, const REGISTRE_ARC *arcs, uint64_t *inici)
{
    // Widened to 64 bits so that the products below do not wrap for large counts.
    const uint64_t n = c->n_elements;
    if (strncmp(c->tipus, "PNT", 3) == 0)
    {
        *inici = MIDA_CAPCALERA_VECTOR + MIDA_VERTEX * n;
        return true;
    }
    if (!EsFitxerArcs(c)) return false;
    if (n == 0)
    {
        *inici = MIDA_CAPCALERA_VECTOR;
        return true;
    }
    if (!arcs) return false;
    const REGISTRE_ARC &darrer = arcs[n - 1];
    // The span from the first arc's vertices to the end of the last arc's is laid after the header
    // and the arc records. Two arcs of 3 and 2 adjoining vertices give header + 2 records + 5
    // vertices, wherever the first offset points. The arithmetic is signed so that records out of
    // order show up as a small or negative position, which the next test rejects.
    int64_t p = static_cast<int64_t>(darrer.offset_vertexs) +
                MIDA_VERTEX * static_cast<int64_t>(darrer.n_vertexs) + MIDA_CAPCALERA_VECTOR +
                MIDA_REGISTRE_ARC * static_cast<int64_t>(n) - static_cast<int64_t>(arcs[0].offset_vertexs);
    if (p < MIDA_CAPCALERA_VECTOR) return false;
    *inici = static_cast<uint64_t>(p);
    return true;
}

// Writes the bytes at `posicio` and pushes them to the file, so that a full disk is seen here.
bool EscriuA(FILE *f, uint64_t posicio, const uint8_t *b, size_t n)
{
    if (!f || !Posiciona(f, posicio) || fwrite(b, 1, n, f) != n || fflush(f) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return false;
    }
    return true;
}

// The range comes from the arguments and not from `d`, whose code and list offset are written back
// unchanged; a repair therefore passes the descriptor it read with the new bounds beside it.
bool EscriuDescriptor(FILE *f, uint64_t posicio, double minim, double maxim, const REGISTRE_3D *d)
{
    uint8_t b[MIDA_REGISTRE_3D];
    PosaF64(b, minim);
    PosaF64(b + 8, maxim);
    PosaU32(b + 16, static_cast<uint32_t>(d->codi_nz));
    PosaU32(b + 20, d->offset_z);
    return EscriuA(f, posicio, b, sizeof b);
}

// Two empty ranges agree, since both hold the same pair of markers. The tolerance is the narrow
// one, so bounds that differ only by rounding in the last digits do not count as different.
bool IgualsRang(double minim_a, double maxim_a, double minim_b, double maxim_b)
{
    return SonIgualsZ(minim_a, minim_b, DBL_EPSILON) && SonIgualsZ(maxim_a, maxim_b, DBL_EPSILON);
}

// The range of the heights at the ends of an arc of n vertices: the first |k| values of its list
// and, for k > 0, the last k.
void RangExtrems(double *minim, double *maxim, const double *z, int32_t codi_nz, uint32_t n_vertexs)
{
    // An arc without vertices holds no heights whatever its code says.
    if (!z || NombreValorsZ(codi_nz, n_vertexs) == 0)
    {
        *minim = VALOR_Z_NO_DEFINIT;
        *maxim = -VALOR_Z_NO_DEFINIT;
        return;
    }
    // A negative code with one vertex makes CalculaRangZ take exactly |k| values, whichever sign
    // the list's own code has.
    int32_t k = codi_nz < 0 ? codi_nz : -codi_nz;
    CalculaRangZ(minim, maxim, z, k, 1, false);
    // For k = 2 and 4 vertices, the first call covers values 0 and 1, and this one widens the
    // range with 6 and 7. A shared list, or a single vertex, has the same heights at both ends and
    // needs no second pass.
    if (codi_nz > 0 && n_vertexs > 1)
        CalculaRangZ(minim, maxim, z + static_cast<uint64_t>(codi_nz) * n_vertexs - codi_nz, k, 1, true);
}

// Everything ComprovaRangsZ holds, released on every way out.
struct COMPROVACIO
{
    const char *nom = nullptr;
    const char *vertexs = nullptr;
    FILE *f = nullptr;
    FILE *escriptura = nullptr;
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_3D *descriptors = nullptr;
    uint32_t *costats = nullptr;
    double *z = nullptr;
    uint32_t capacitat_z = 0;

    ~COMPROVACIO()
    {
        if (f) fclose(f);
        if (escriptura) fclose(escriptura);
        free(arcs);
        free(descriptors);
        free(costats);
        free(z);
        // `vertexs` can be the very pointer held in `nom`, which belongs to the caller; only a
        // different one is freed.
        if (vertexs && vertexs != nom) free(const_cast<char *>(vertexs));
    }

    // The vertex file reopened for the repairs, once.
    FILE *Escriptura()
    {
        // Opened at the first difference found, so a check without repairs does not open the file
        // for writing. The \"r+b\" mode keeps the existing contents.
        if (!escriptura)
        {
            escriptura = ObreFitxer(vertexs, "r+b");
            if (!escriptura) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, vertexs);
        }
        return escriptura;
    }

    // Closes the repaired file, which must keep what was written.
    bool TancaEscriptura()
    {
        if (!escriptura) return true;
        // fclose can still report a failed write, so its result counts. The handle is cleared even
        // on failure, or the destructor would close it again.
        bool ok = fclose(escriptura) == 0;
        escriptura = nullptr;
        if (!ok) MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return ok;
    }
};

// Opens the vertex file "rb" and reads its header; false after message 20 with its name.
bool ObreVertexs(COMPROVACIO *c, CAPCALERA_VECTOR *cap)
{
    char ext[6] = "";
    DonaExtensio(ext, sizeof ext, c->vertexs);
    c->f = ObreFitxer(c->vertexs, "rb");
    if (!c->f || LlegeixCapcaleraVector(c->f, ext, cap) != 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, c->vertexs);
        return false;
    }
    return true;
}

// The arc-to-polygon table of the polygon file; null after a message.
uint32_t *LlegeixCostats(const char *nom, uint32_t n_arcs)
{
    FILE *f = ObreFitxer(nom, "rb");
    CAPCALERA_VECTOR c;
    uint32_t *costats = nullptr;
    if (f && LlegeixCapcaleraVector(f, "pol", &c) == 0)
        costats = LlegeixPoligonsDeCadaArc(f, n_arcs, nom, false);
    if (f) fclose(f);
    if (!costats) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
    return costats;
}
} // namespace

int LlegeixRangZCapa(FILE *f, const CAPCALERA_VECTOR *capcalera, const REGISTRE_ARC *arcs, double *minim,
                     double *maxim)
{
    // The bytes go to a local buffer first, so the caller's bounds stay as they were on failure.
    // No message is shown here; callers that want one show it themselves.
    uint64_t inici;
    uint8_t b[16];
    if (!f || !capcalera || !minim || !maxim || !IniciSeccio(capcalera, arcs, &inici) ||
        !Posiciona(f, inici + 16) || fread(b, 1, sizeof b, f) != sizeof b)
        return 1;
    *minim = TreuF64(b);
    *maxim = TreuF64(b + 8);
    return 0;
}

int LlegeixRangZFitxer(const char *nom, double *minim, double *maxim)
{
    COMPROVACIO c;
    c.nom = nom;
    c.vertexs = DonaFitxerVertexs(nom, nullptr, nullptr, nullptr);
    CAPCALERA_VECTOR cap;
    if (!c.vertexs || !ObreVertexs(&c, &cap)) return 1;
    // In an arc file the place of the section depends on the first and last arc records, so they
    // have to be loaded before the range can be found; for points the header is enough.
    if (EsFitxerArcs(&cap))
    {
        c.arcs = LlegeixRegistresArcs(c.f, cap.n_elements, c.vertexs, true);
        if (!c.arcs) return 1;
    }
    if (LlegeixRangZCapa(c.f, &cap, c.arcs, minim, maxim) != 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, c.vertexs);
        return 1;
    }
    return 0;
}

// Changes the layer's range alone; the descriptors after it stay as they are. A null file is
// caught in EscriuA, with a message, whereas a bad header or records return 1 silently.
int EscriuRangZCapa(FILE *f, double minim, double maxim, const CAPCALERA_VECTOR *capcalera,
                    const REGISTRE_ARC *arcs)
{
    uint64_t inici;
    if (!capcalera || !IniciSeccio(capcalera, arcs, &inici)) return 1;
    uint8_t b[16];
    PosaF64(b, minim);
    PosaF64(b + 8, maxim);
    return EscriuA(f, inici + 16, b, sizeof b) ? 0 : 1;
}

int EscriuRegistre3DArc(FILE *f, uint32_t arc, double minim, double maxim, const CAPCALERA_VECTOR *capcalera,
                        const REGISTRE_ARC *arcs, const REGISTRE_3D *descriptor)
{
    uint64_t inici;
    // The index test also turns away a file without elements, so past this point at least one arc
    // record is expected.
    if (!capcalera || !descriptor || arc >= capcalera->n_elements || !EsFitxerArcs(capcalera) ||
        !IniciSeccio(capcalera, arcs, &inici))
        return 1;
    return EscriuDescriptor(f, inici + 32 + MIDA_REGISTRE_3D * static_cast<uint64_t>(arc), minim, maxim,
                            descriptor)
               ? 0
               : 1;
}

int EscriuRegistre3DPunt(FILE *f, uint32_t punt, double minim, double maxim,
                         const CAPCALERA_VECTOR *capcalera, const REGISTRE_3D *descriptor)
{
    if (!capcalera || !descriptor || punt >= capcalera->n_elements) return 1;
    // Computed directly, without testing the kind in the header, so the caller has to pass the
    // header of a point file.
    uint64_t inici = MIDA_CAPCALERA_VECTOR + MIDA_VERTEX * static_cast<uint64_t>(capcalera->n_elements);
    return EscriuDescriptor(f, inici + 32 + MIDA_REGISTRE_3D * static_cast<uint64_t>(punt), minim, maxim,
                            descriptor)
               ? 0
               : 1;
}

namespace
{
// A repair writes the layer range and the descriptors: it may do so only where the check read
// them, and where no height list lies (nor over the header and records before them), or it would
// change heights it reads. True when the section begins where the descriptors were read (right
// after the last arc's vertices: the arcs' vertices follow their records) and every list of the n
// descriptors begins after them.
bool ReparableSenseTocarLlistes(const CAPCALERA_VECTOR *cap, const REGISTRE_ARC *arcs, const REGISTRE_3D *d,
                                uint32_t n)
{
    uint64_t inici;
    if (!IniciSeccio(cap, arcs, &inici)) return false;
    // IniciSeccio derives its position from the distance between arcs, so it matches the last
    // arc's real end only if the first arc's vertices start right after the records.
    if (arcs && n > 0 &&
        inici != arcs[n - 1].offset_vertexs + MIDA_VERTEX * static_cast<uint64_t>(arcs[n - 1].n_vertexs))
        return false;
    const uint64_t fi = inici + 32 + static_cast<uint64_t>(MIDA_REGISTRE_3D) * n;
    // Descriptors whose list is empty, by code 0 or for lack of vertices, are passed over because
    // their offset leads to no heights. A list starting exactly at `fi` is accepted.
    for (uint32_t i = 0; i < n; i++)
        if (d[i].codi_nz != 0 && NombreValorsZ(d[i].codi_nz, arcs ? arcs[i].n_vertexs : 1) != 0 &&
            d[i].offset_z < fi)
            return false;
    return true;
}
} // namespace

// The return value describes what was found before any repair, so a file just repaired still
// reports a difference. A failure midway returns RANGS_Z_NO_LLEGITS and leaves in place the
// repairs already written. The four outputs are set only when everything succeeded.
int ComprovaRangsZ(const char *nom, double *minim_calculat, double *maxim_calculat, double *minim_desat,
                   double *maxim_desat, bool repara)
{
    COMPROVACIO c;
    c.nom = nom;
    bool es_punt = false, de_nodes = false, de_poligons = false;
    c.vertexs = DonaFitxerVertexs(nom, &es_punt, &de_nodes, &de_poligons);
    CAPCALERA_VECTOR cap;
    if (!c.vertexs || !ObreVertexs(&c, &cap)) return RANGS_Z_NO_LLEGITS;
    const uint32_t n = cap.n_elements;
    // Starting from the empty range, the first real height replaces both bounds, and a layer
    // without heights ends with this same pair.
    double minim = VALOR_Z_NO_DEFINIT, maxim = -VALOR_Z_NO_DEFINIT;
    bool element_diferent = false;

    if (!es_punt)
    {
        c.arcs = LlegeixRegistresArcs(c.f, n, c.vertexs, true);
        if (!c.arcs) return RANGS_Z_NO_LLEGITS;
        c.descriptors = LlegeixRegistres3DArcs(c.f, c.arcs, n, nullptr, nullptr);
        if (!c.descriptors) return RANGS_Z_NO_LLEGITS;
        if (de_poligons)
        {
            c.costats = LlegeixCostats(nom, n);
            if (!c.costats) return RANGS_Z_NO_LLEGITS;
        }
        // Tested before the first write, so an unsuitable file is left untouched. Node layers skip
        // the test because nothing is written for them.
        if (repara && !de_nodes && !ReparableSenseTocarLlistes(&cap, c.arcs, c.descriptors, n))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, c.vertexs);
            return RANGS_Z_NO_LLEGITS;
        }
        for (uint32_t i = 0; i < n; i++)
        {
            const REGISTRE_3D &d = c.descriptors[i];
            // The table holds two polygons per arc, at 2i and 2i + 1. An arc with none on either
            // side does not belong to the polygon layer, so it neither enters the range nor has
            // its descriptor checked.
            if (c.costats && c.costats[2 * i] == SENSE_POLIGON && c.costats[2 * i + 1] == SENSE_POLIGON)
                continue;
            if (d.codi_nz == 0) continue;
            if (LlegeixValorsZElement(&c.z, &c.capacitat_z, &d, c.arcs[i].n_vertexs, c.f) != 0)
                return RANGS_Z_NO_LLEGITS;
            double mn, mx;
            // Nodes lie at the ends of arcs, so only those heights count. Such a range says
            // nothing about the arc's whole list, and the descriptor is not compared with it.
            if (de_nodes)
                RangExtrems(&mn, &mx, c.z, d.codi_nz, c.arcs[i].n_vertexs);
            else
            {
                CalculaRangZ(&mn, &mx, c.z, d.codi_nz, c.arcs[i].n_vertexs, false);
                if (!IgualsRang(mn, mx, d.z_min, d.z_max))
                {
                    element_diferent = true;
                    if (repara &&
                        (!c.Escriptura() || EscriuRegistre3DArc(c.escriptura, i, mn, mx, &cap, c.arcs, &d)))
                        return RANGS_Z_NO_LLEGITS;
                }
            }
            // An element with only missing heights yields the empty range, which changes neither
            // total.
            if (mn < minim) minim = mn;
            if (mx > maxim) maxim = mx;
        }
    }
    else
    {
        c.descriptors = LlegeixRegistres3DPunts(c.f, n, nullptr, nullptr);
        if (!c.descriptors) return RANGS_Z_NO_LLEGITS;
        if (repara && !ReparableSenseTocarLlistes(&cap, nullptr, c.descriptors, n))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, c.vertexs);
            return RANGS_Z_NO_LLEGITS;
        }
        for (uint32_t i = 0; i < n; i++)
        {
            const REGISTRE_3D &d = c.descriptors[i];
            if (d.codi_nz == 0) continue;
            if (LlegeixValorsZElement(&c.z, &c.capacitat_z, &d, 1, c.f) != 0) return RANGS_Z_NO_LLEGITS;
            double mn, mx;
            // With one vertex, codes k and -k both mean |k| values, so the sign needs no special
            // care for points.
            CalculaRangZ(&mn, &mx, c.z, d.codi_nz, 1, false);
            if (!IgualsRang(mn, mx, d.z_min, d.z_max))
            {
                element_diferent = true;
                if (repara && (!c.Escriptura() || EscriuRegistre3DPunt(c.escriptura, i, mn, mx, &cap, &d)))
                    return RANGS_Z_NO_LLEGITS;
            }
            if (mn < minim) minim = mn;
            if (mx > maxim) maxim = mx;
        }
    }

    double desat_minim, desat_maxim;
    // Descriptor repairs start 16 bytes beyond this range, so what is read here is still the
    // stored value.
    if (LlegeixRangZCapa(c.f, &cap, c.arcs, &desat_minim, &desat_maxim) != 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, c.vertexs);
        return RANGS_Z_NO_LLEGITS;
    }
    int resultat = element_diferent ? RANGS_Z_ELEMENT_DIFERENT : RANGS_Z_CORRECTES;
    if (!IgualsRang(minim, maxim, desat_minim, desat_maxim))
    {
        // A layer difference takes precedence over an element difference; the result does not tell
        // when both occurred.
        resultat = RANGS_Z_CAPA_DIFERENT;
        // The range of a node or polygon layer covers only part of the arcs' heights, so writing
        // it into the shared vertex file would misstate the arc layer. Descriptors of a polygon's
        // arcs, in contrast, describe whole arcs and are repaired above.
        if (repara && !de_nodes && !de_poligons &&
            (!c.Escriptura() || EscriuRangZCapa(c.escriptura, minim, maxim, &cap, c.arcs) != 0))
            return RANGS_Z_NO_LLEGITS;
    }
    // Closed explicitly before the outputs are set, so that a write failing at this last moment
    // turns into a failed result; the destructor would ignore it.
    if (!c.TancaEscriptura()) return RANGS_Z_NO_LLEGITS;
    if (minim_calculat) *minim_calculat = minim;
    if (maxim_calculat) *maxim_calculat = maxim;
    if (minim_desat) *minim_desat = desat_minim;
    if (maxim_desat) *maxim_desat = desat_maxim;
    return resultat;
}
