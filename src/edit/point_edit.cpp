/*
 * Adds, deletes and moves single points of a ".pnt" file, keeping its coordinates, its height
 * section, the caller's index in memory and the table records in step. The file holds a 48-byte
 * header, 16 bytes per point and, with heights, a 32-byte section head, 24 bytes per height record
 * and the height lists. When one part grows or shrinks, the bytes behind it move and the offsets
 * in the index are corrected; the height records are then written back from the index. The index's
 * sorted entries serve to find points by position. Nothing is rolled back after a failure.
 */
#include "edit/point_edit.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "edit/arc_ends.h"
#include "edit/arc_removal.h"
#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/element_records.h"
#include "edit/index_writers.h"
#include "edit/point_index.h"
#include "edit/topological_fields.h"
#include "edit/undo_records.h"
#include "general/byte_moves.h"
#include "general/internal_error.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/sorting.h"
#include "messages/general.h"
#include "vector/height_lists.h"
#include "vector/height_section.h"
#include "vector/layer_extents.h"
#include "vector/node_geometry.h"
#include "vector/record_bytes.h"
#include "vector/vector_header.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using kxle::PosaF64;
using kxle::TreuF64;

namespace
{
// Marks a height that is missing. In a height record, SENSE_OFFSET marks a list that has no place
// in the file yet, so it must be kept out of all offset arithmetic.
const double SENSE_Z = -1e300;
const uint32_t SENSE_OFFSET = 0xFFFFFFFFu;

// The tolerance is relative, about 5.6e285 around -1e300, so ordinary heights never come near it.
// Infinities also count as missing, because the comparison becomes infinity against infinity; a
// NaN does not.
bool EsSenseZ(double z)
{
    return fabs(z - SENSE_Z) <= 25 * DBL_EPSILON * fmax(fabs(z), fabs(SENSE_Z));
}
// Equal to about three parts in a million: 1000.000 and 1000.002 are the same height, 1000.000 and
// 1000.004 are not. Zero equals only zero, since the tolerance shrinks with the values.
bool IgualsZ(double a, double b)
{
    return fabs(a - b) <= 25 * FLT_EPSILON * fmax(fabs(a), fabs(b));
}
uint32_t NZ(const REGISTRE_3D &r)
{
    // The sign of the code does not belong to the count: -3 and 3 both mean three heights.
    // Widening before the negation keeps the lowest 32-bit value from overflowing.
    return static_cast<uint32_t>(r.codi_nz < 0 ? -static_cast<int64_t>(r.codi_nz) : r.codi_nz);
}

// The ".pnt" opened for update and checked against the caller's index. False after the message.
bool ObrePunts(const char *cami, FITXER_EDICIO &f, CAPCALERA_VECTOR *cap, const INDEX_PUNTS *index)
{
    if (!f) return false;
    if (!LlegeixCapcaleraEdicio(f, "pnt", cami, cap)) return false;
    const uint32_t n = cap->n_elements;
    // The index must have the file's point count, its entries when there are points, and height
    // records exactly when the header announces a height section. An empty layer is spared the
    // last test, because it may be flagged for heights while having no records.
    if (!index || index->n_punts != n || (n != 0 && !index->punts) ||
        (n != 0 && (index->punts_3d != nullptr) != ((cap->indicadors & INDICADOR_SECCIO_3D) != 0)))
    {
        MostraErrorIndexNoCoincideix(cami);
        return false;
    }
    return true;
}

bool EscriuCapcaleraPunts(FILE *f, const CAPCALERA_VECTOR *cap)
{
    if (EscriuCapcaleraVector(f, cap) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return false;
    }
    return true;
}

bool EscriuZ(FILE *f, const char *cami, uint64_t offset, const double *z, uint32_t n)
{
    // Leaving early for an empty list lets callers pass a null `z` together with a count of 0.
    if (n == 0) return true;
    std::vector<uint8_t> b(8ull * n);
    for (uint32_t k = 0; k < n; k++)
        PosaF64(&b[8ull * k], z[k]);
    return EscriuAEdicio(f, cami, offset, b.data(), b.size());
}
bool LlegeixZ(FILE *f, const char *cami, uint64_t offset, uint32_t n, std::vector<double> &z)
{
    z.assign(n, 0.0);
    if (n == 0) return true;
    std::vector<uint8_t> b(8ull * n);
    if (!LlegeixAEdicio(f, cami, offset, b.data(), b.size())) return false;
    for (uint32_t k = 0; k < n; k++)
        z[k] = TreuF64(&b[8ull * k]);
    return true;
}

// The bytes from `font` to the end of the file moved by `delta` (a gap opened or closed; moving
// down to the end cuts the file).
bool DesplacaCua(FILE *f, const char *cami, uint64_t font, int64_t delta)
{
    if (delta == 0) return true;
    uint64_t mida = 0;
    if (!DonaMidaEdicio(f, cami, &mida)) return false;
    // With nothing behind `font` there are no bytes to move. Closing a gap still has to cut the
    // file: 200 bytes, `font` 200 and `delta` -16 leave 184. Opening one needs no work, as the
    // caller's write extends the file.
    if (font >= mida)
    {
        if (delta < 0 && CanviaMidaFitxerObert(f, static_cast<int32_t>(font + delta)) != 0)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return false;
        }
        return true;
    }
    if (delta > 0 && !CapDinsLimitEdicio(mida, static_cast<uint64_t>(delta))) return false;
    return MouCuaFitxer(f, static_cast<int32_t>(font + delta), static_cast<int32_t>(font), cami) == 0;
}

// The height list of record `r` of the index resized in the file from its length to `nou` values:
// the bytes after it move and the later offsets follow.
bool CanviaLlargadaZ(FILE *f, const char *cami, INDEX_PUNTS *index, uint32_t r, uint32_t nou)
{
    REGISTRE_3D *regs = index->punts_3d;
    // The old length comes from codi_nz, so callers must change that field after this call, not
    // before. Here only the file's bytes and the offsets in memory change; writing the heights and
    // the records is left to them.
    const uint32_t m = NZ(regs[r]);
    if (regs[r].offset_z == SENSE_OFFSET)
    {
        // A list that had no place: it goes at the end of the file.
        uint64_t mida = 0;
        if (!DonaMidaEdicio(f, cami, &mida)) return false;
        regs[r].offset_z = static_cast<uint32_t>(mida);
        return true;
    }
    if (nou == m) return true;
    const uint32_t base = regs[r].offset_z;
    // Signed, because the list may shrink. Going from 2 values to 5 gives 24: the bytes from
    // `base` + 16 onwards move up by 24, and so do the offsets above `base`.
    const int64_t delta = 8 * (static_cast<int64_t>(nou) - m);
    if (!DesplacaCua(f, cami, base + 8ull * m, delta)) return false;
    for (uint32_t k = 0; k < index->n_punts; k++)
        if (k != r && regs[k].offset_z != SENSE_OFFSET && regs[k].offset_z > base)
            regs[k].offset_z = static_cast<uint32_t>(regs[k].offset_z + delta);
    return true;
}

// `n` is the number of records left once the removed one is out of the array. Both callers pass 0
// for `sobre`, so all placed lists come down together.
void BaixaOffsets(INDEX_PUNTS *index, uint32_t n, uint32_t sobre, uint32_t delta)
{
    for (uint32_t k = 0; k < n; k++)
        if (index->punts_3d[k].offset_z != SENSE_OFFSET && index->punts_3d[k].offset_z >= sobre)
            index->punts_3d[k].offset_z -= delta;
}

// The sorted entries: the entry of point `num` at `p` taken out (numbers unchanged), or a new one
// put in its place. False after message 486 or 264.
bool TreuEntrada(INDEX_PUNTS *index, const PUNT_2D &p, uint32_t num)
{
    const uint32_t n = index->n_punts;
    PUNT_INDEXAT *e = index->punts;
    PUNT_2D q = p;
    uint32_t pos = 0;
    uint32_t trobat = 0xFFFFFFFFu;
    // Several points may share a position within the tolerance, so the search by coordinates only
    // leads into the group and the point number picks the entry. The group is walked forwards from
    // `pos`, then backwards.
    if (n && e && CercaPuntIndexat(&q, e, &pos, n))
    {
        // The equal entries lie together around the one found.
        for (uint32_t k = pos; k < n && ComparaPuntsTol(&q, &e[k]) == 0 && trobat == 0xFFFFFFFFu; k++)
            if (e[k].num_punt == num) trobat = k;
        // Counting with k and reading k - 1 lets the unsigned index stop at the start of the
        // array.
        for (uint32_t k = pos; k > 0 && ComparaPuntsTol(&q, &e[k - 1]) == 0 && trobat == 0xFFFFFFFFu; k--)
            if (e[k - 1].num_punt == num) trobat = k - 1;
    }
    if (trobat == 0xFFFFFFFFu)
    {
        ErrorIntern(__LINE__, "GiraArc");
        return false;
    }
    // The array keeps its size and n_punts its value. Until the caller lowers the count or puts an
    // entry back, only the first n - 1 entries are valid.
    memmove(e + trobat, e + trobat + 1, (n - trobat - 1) * sizeof(PUNT_INDEXAT));
    return true;
}
// The number of entries is passed in because it can differ from n_punts: after TreuEntrada there
// is one fewer.
bool PosaEntrada(INDEX_PUNTS *index, uint32_t n_entrades, const PUNT_2D &p, uint32_t num)
{
    PUNT_2D q = p;
    uint32_t pos = 0;
    if (n_entrades && index->punts) CercaPuntIndexat(&q, index->punts, &pos, n_entrades);
    // The result goes to a separate pointer, so when memory runs out the index still owns its old,
    // unchanged array.
    void *nou = realloc(index->punts, (static_cast<size_t>(n_entrades) + 1) * sizeof(PUNT_INDEXAT));
    if (!nou)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    PUNT_INDEXAT *e = static_cast<PUNT_INDEXAT *>(nou);
    memmove(e + pos + 1, e + pos, (n_entrades - pos) * sizeof(PUNT_INDEXAT));
    e[pos] = {p.x, p.y, num};
    index->punts = e;
    return true;
}
// The entry of the removed point must be out already. After point 2 of five goes, numbers 3 and 4
// become 2 and 3; the order by coordinates does not change.
void BaixaNumeros(INDEX_PUNTS *index, uint32_t n_entrades, uint32_t sobre)
{
    for (uint32_t k = 0; k < n_entrades; k++)
        if (index->punts[k].num_punt > sobre) index->punts[k].num_punt--;
}

bool LlegeixPunt(FILE *f, const char *cami, uint32_t i, PUNT_2D *p)
{
    std::vector<PUNT_2D> v;
    if (!LlegeixVertexsEdicio(f, cami, MIDA_CAPCALERA_VECTOR + 16ull * i, 1, v)) return false;
    *p = v[0];
    return true;
}

void PosaIdRegistre(const BASE_DADES_XP *bd, uint8_t *reg, uint32_t valor)
{
    const CAMP_BD_XP &c = bd->Camp[bd->IdGrafic];
    char text[32];
    // Right-aligned and filled with blanks to the width of the field: 42 in six places is four
    // blanks and "42". A number that needs more places than the field has leaves the old text.
    int n = snprintf(text, sizeof text, "%*" PRIu32, static_cast<int>(c.BytesPerCamp), valor);
    if (n > 0 && static_cast<uint32_t>(n) == c.BytesPerCamp) memcpy(reg + c.BytesAcumulats, text, c.BytesPerCamp);
}

// T.dbf after point i merged into point t (numbers before the removal): the records of i take
// t's identifier, those equal to one of t's (byte for byte) are dropped, the others follow t's
// records (or stand at t's sorted place when t has none), and every identifier above i drops by
// one. The table's data file is read from the first record that changes.
int FusionaRegistresPunts(BASE_DADES_XP *bd, uint32_t i, uint32_t t)
{
    const uint64_t L = bd->BytesPerRegistre, H = bd->OffsetPrimerRegistre;
    const uint32_t nr = bd->nregistres;
    uint64_t mida = 0;
    OblidaLecturaStreamBDXP(bd);
    if (!DonaMidaEdicio(bd->pf, bd->NomFitxer, &mida)) return 1;
    // Everything after the table's header is read, including any bytes behind the last record, so
    // that they can be put back after the new last record.
    std::vector<uint8_t> b(static_cast<size_t>(mida > H ? mida - H : 0));
    if (!b.empty() && !LlegeixAEdicio(bd->pf, bd->NomFitxer, H, b.data(), b.size())) return 1;
    if (b.size() < nr * L)
    {
        MostraErrorMissatge(msg_general::Error_lectura_Corromput);
        return 1;
    }
    std::vector<const uint8_t *> regs_t;
    std::vector<std::vector<uint8_t>> afegits;
    // lloc_t: the first record of an identifier above t (after t's records, or t's sorted place);
    // primer: the first record of an identifier at least min(i, t).
    uint32_t lloc_t = nr, primer = nr;
    const uint32_t minim = i < t ? i : t;
    // Taking the first record above t as the place for the additions relies on records standing in
    // ascending order of identifier. The pointers in regs_t stay valid because `b` is not resized
    // again.
    for (uint32_t r = 0; r < nr; r++)
    {
        const uint32_t id = IdGraficRegistre(bd, &b[r * L]);
        if (id >= minim && primer == nr) primer = r;
        if (id == t) regs_t.push_back(&b[r * L]);
        if (id > t && lloc_t == nr) lloc_t = r;
    }
    for (uint32_t r = 0; r < nr; r++)
    {
        if (IdGraficRegistre(bd, &b[r * L]) != i) continue;
        std::vector<uint8_t> c(&b[r * L], &b[r * L] + L);
        // The identifier is replaced before comparing, otherwise no record of i could equal one of
        // t's. Repeats among i's own records are dropped as well, by the test against `afegits`.
        PosaIdRegistre(bd, c.data(), t);
        bool igual = false;
        for (const uint8_t *x : regs_t)
            igual = igual || memcmp(x, c.data(), L) == 0;
        for (const auto &x : afegits)
            igual = igual || memcmp(x.data(), c.data(), L) == 0;
        if (!igual) afegits.push_back(std::move(c));
    }
    if (lloc_t < primer) primer = lloc_t;
    std::vector<uint8_t> nou;
    nou.reserve(b.size());
    uint32_t n_nou = 0;
    auto posa = [&](const uint8_t *reg)
    {
        size_t s = nou.size();
        nou.insert(nou.end(), reg, reg + L);
        // Identifiers are lowered here, on the way out, and that includes t itself. With i = 2, t
        // = 5 and records 1, 2, 5, 6, the record of 2 becomes a 5 and is placed before the 6; the
        // table ends as 1, 4, 4, 5.
        const uint32_t id = IdGraficRegistre(bd, &nou[s]);
        if (id > i) PosaIdRegistre(bd, &nou[s], id - 1);
        n_nou++;
    };
    // The loop runs one step past the last record, so that the additions are still placed when no
    // identifier is greater than t.
    for (uint32_t r = primer; r <= nr; r++)
    {
        if (r == lloc_t)
            for (const auto &x : afegits)
                posa(x.data());
        if (r == nr) break;
        if (IdGraficRegistre(bd, &b[r * L]) == i) continue;
        posa(&b[r * L]);
    }
    nou.insert(nou.end(), b.begin() + static_cast<long>(nr * L), b.end());
    OblidaLecturaStreamBDXP(bd);
    if (!nou.empty() && !EscriuAEdicio(bd->pf, bd->NomFitxer, H + primer * L, nou.data(), nou.size())) return 1;
    // Dropped duplicates make the data shorter, so the file is cut where the rewritten part ends.
    // Records before `primer` were not touched and still count in the new total.
    if (CanviaMidaFitxerObert(bd->pf, static_cast<int32_t>(H + primer * L + nou.size())) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    bd->nregistres = primer + n_nou;
    OblidaLecturaStreamBDXP(bd);
    return EscriuNRegistresDBF(bd) == 1 ? 0 : 1;
}

} // namespace

int ActualitzaRangZCapaPunts(FILE *f, const double *z, int32_t n_z, const INDEX_PUNTS *index)
{
    if (!index || !index->punts_3d || !z || n_z <= 0) return 0;
    // The section starts at 48 + 16 per point and its range lies 16 bytes further on. The index's
    // point count must therefore match the layout of the file at the moment of the call.
    const uint64_t lloc = 64 + 16ull * index->n_punts;
    uint8_t b[16];
    if (fseek(f, static_cast<long>(lloc), SEEK_SET) != 0 || fread(b, 1, 16, f) != 16)
    {
        MostraErrorMissatge(msg_general::Error_lectura_Corromput);
        return 1;
    }
    // The stored range is only widened, never narrowed, even if the height that set a limit has
    // gone. A missing minimum starts at 1e300 so that a real height replaces it: a stored pair of
    // -1e300 with heights 12.5 and 40 becomes 12.5 to 40.
    double minim = TreuF64(b), maxim = TreuF64(b + 8);
    if (EsSenseZ(minim)) minim = 1e300;
    for (int32_t k = 0; k < n_z; k++)
    {
        if (EsSenseZ(z[k])) continue;
        if (z[k] < minim) minim = z[k];
        if (z[k] > maxim) maxim = z[k];
    }
    // Neither the file nor the list had a real height, so the minimum returns to the missing mark.
    if (EsSenseZ(maxim)) minim = SENSE_Z;
    if (minim == 1e300) minim = SENSE_Z;
    PosaF64(b, minim);
    PosaF64(b + 8, maxim);
    if (fseek(f, static_cast<long>(lloc), SEEK_SET) != 0 || fwrite(b, 1, 16, f) != 16)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    return 0;
}

// Changes heights, position or both; a null pointer leaves that part alone, while a non-null `z`
// with n_z 0 empties the list. The height records and the header change in memory only, and the
// caller has to write them.
int CanviaPuntFitxer(FILE *f, const char *cami, uint32_t i, const PUNT_2D *nou, const double *z, uint32_t n_z,
                     ENVOLUPANT *env, INDEX_PUNTS *index)
{
    if (index->punts_3d && z)
    {
        if (!CanviaLlargadaZ(f, cami, index, i, n_z)) return 1;
        REGISTRE_3D &r = index->punts_3d[i];
        r.codi_nz = -static_cast<int32_t>(n_z);
        if (!EscriuZ(f, cami, r.offset_z, z, n_z)) return 1;
        CalculaRangZ(&r.z_min, &r.z_max, z, r.codi_nz, 1, false);
        if (ActualitzaRangZCapaPunts(f, z, static_cast<int32_t>(n_z), index) != 0) return 1;
    }
    if (nou)
    {
        PUNT_2D antic;
        // The old position is read before it is overwritten, because the sorted entry can only be
        // found by it.
        if (!LlegeixPunt(f, cami, i, &antic)) return 1;
        if (!EscriuVertexsEdicio(f, cami, MIDA_CAPCALERA_VECTOR + 16ull * i, nou, 1)) return 1;
        if (env) AmpliaEnvolupantAmbVertex(nou, env);
        // The sorted entry follows the point, so that lookups keep finding it.
        if (index->n_punts && (!TreuEntrada(index, antic, i) || !PosaEntrada(index, index->n_punts - 1, *nou, i)))
            return 1;
    }
    return 0;
}

// Gives 2 for a failure up to the writing of the coordinates. Gives 1 when uniqueness is asked for
// and a point already stands there, and also for a failure after the coordinates are written.
int AfegeixPunt(const char *cami, const PUNT_2D *punt, const double *z, uint32_t n_z, BASE_DADES_XP *taula,
                uint32_t n_registres, char **registres, INDEX_PUNTS *index, const OPCIONS_EDICIO *opcions)
{
    if (!cami || !punt || !ComprovaExtensioEdicio(cami, "pnt")) return 2;
    FITXER_EDICIO f(cami, "r+b");
    CAPCALERA_VECTOR cap{};
    if (!ObrePunts(cami, f, &cap, index)) return 2;
    if (!z) n_z = 0;
    const uint32_t n = cap.n_elements;
    const bool unic = opcions && (opcions->octet[0] & OPCIO_EDICIO_PUNT_UNIC);
    PUNT_2D p = *punt;
    if (unic && n)
    {
        PUNT_2D q = p;
        uint32_t pos = 0;
        if (CercaPuntIndexat(&q, index->punts, &pos, n)) return 1;
    }
    // An empty layer flagged for heights has no section in the file yet, so the first point
    // creates it; with points present the section exists and has to be moved. The two cases
    // exclude each other.
    const bool primer_3d = n == 0 && (cap.indicadors & INDICADOR_SECCIO_3D);
    const bool amb_3d = n > 0 && index->punts_3d != nullptr;
    if (n == 0 && !primer_3d)
    {
        free(index->punts_3d);
        index->punts_3d = nullptr;
    }
    // Room for the records of the heights before anything is written.
    if (amb_3d || primer_3d)
    {
        void *nou = realloc(index->punts_3d, (static_cast<size_t>(n) + 1) * sizeof(REGISTRE_3D));
        if (!nou)
        {
            MostraErrorMissatge(msg_general::No_mem_I64u_bytes, (static_cast<uint64_t>(n) + 1) * sizeof(REGISTRE_3D));
            return 2;
        }
        index->punts_3d = static_cast<REGISTRE_3D *>(nou);
    }
    const uint64_t lloc = MIDA_CAPCALERA_VECTOR + 16ull * n;
    // Opens 16 bytes between the last point and the height section. The offsets in memory are
    // behind the file until the loop below adds the same 16.
    if (amb_3d && n > 0 && !DesplacaCua(f, cami, lloc, 16)) return 2;
    if (!EscriuVertexsEdicio(f, cami, lloc, &p, 1)) return 2;

    REGISTRE_3D *regs = index->punts_3d;
    if (primer_3d)
    {
        const uint64_t seccio = lloc + 16;
        REGISTRE_3D r{};
        r.codi_nz = -static_cast<int32_t>(n_z);
        // For the first point the section starts at byte 64, and its heights at 64 + 32 + 24 =
        // 120.
        r.offset_z = static_cast<uint32_t>(seccio + 32 + 24);
        CalculaRangZ(&r.z_min, &r.z_max, z, r.codi_nz, 1, false);
        uint8_t cap3d[32 + 24] = {};
        PosaF64(cap3d + 16, r.z_min);
        PosaF64(cap3d + 24, r.z_max);
        PosaRegistre3D(cap3d + 32, r);
        if (!EscriuZ(f, cami, r.offset_z, z, n_z) || !EscriuAEdicio(f, cami, seccio, cap3d, sizeof cap3d))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return 1;
        }
        regs[0] = r;
    }
    else if (amb_3d)
    {
        uint64_t fi_z = 0;
        bool algun = false;
        for (uint32_t k = 0; k < n; k++)
        {
            if (regs[k].offset_z == SENSE_OFFSET) continue;
            regs[k].offset_z += 16;
            uint64_t fi = regs[k].offset_z + 8ull * NZ(regs[k]);
            if (!algun || fi > fi_z) fi_z = fi;
            algun = true;
        }
        // The end of the old record table, after the 16-byte move. With two points it is 48 + 48 +
        // 32 + 48 = 176; if their lists hold three heights, fi_z is 200. The 24 bytes opened at
        // 176 push those lists to 200, and the new list starts at 224.
        const uint64_t fi_registres = MIDA_CAPCALERA_VECTOR + 16ull * (n + 1) + 32 + 24ull * n;
        if (!algun || fi_z < fi_registres) fi_z = fi_registres;
        if (!DesplacaCua(f, cami, fi_registres, 24)) return 1;
        for (uint32_t k = 0; k < n; k++)
            if (regs[k].offset_z != SENSE_OFFSET) regs[k].offset_z += 24;
        REGISTRE_3D r{};
        r.codi_nz = -static_cast<int32_t>(n_z);
        r.offset_z = static_cast<uint32_t>(fi_z + 24);
        CalculaRangZ(&r.z_min, &r.z_max, z, r.codi_nz, 1, false);
        if (!EscriuZ(f, cami, r.offset_z, z, n_z)) return 1;
        regs[n] = r;
    }
    // The index: count, height records and sorted entries in step with the file.
    if (!PosaEntrada(index, n, p, n)) return 1;
    // The count must rise before the two calls below: the place of the layer's range is worked out
    // from n_punts.
    index->n_punts = n + 1;
    if (amb_3d)
    {
        if (EscriuRegistres3DPunts(f, index) != 0) return 1;
        if (ActualitzaRangZCapaPunts(f, z, static_cast<int32_t>(n_z), index) != 0) return 1;
    }
    const ENVOLUPANT abans = cap.envolupant;
    // The first point sets the envelope instead of widening it, since an empty layer's stored
    // limits may be left over from deleted points.
    if (n == 0)
        cap.envolupant = {p.x, p.x, p.y, p.y};
    else
        AmpliaEnvolupantAmbVertex(&p, &cap.envolupant);
    cap.n_elements = n + 1;
    // Bit 0x01 is kept only when the uniqueness test was asked for; otherwise the new point may
    // repeat a position.
    if (!unic) cap.indicadors &= static_cast<uint8_t>(~0x01);
    if (!EscriuCapcaleraPunts(f, &cap) || f.Tanca() != 0) return 1;
    if (memcmp(&abans, &cap.envolupant, sizeof abans) != 0 && ActualitzaEnvolupantRelVector(&cap.envolupant, cami) != 0)
        return 1;
    if (n_registres && registres)
    {
        TAULA_EDICIO t(cami, taula, nullptr);
        if (!t.bd() || AfegeixRegistresElement(cami, t.handle(), n_registres, registres, false, n + 1, nullptr,
                                               nullptr, 0, 0, 0, nullptr, 1) != 0)
            return 1;
    }
    return 0;
}

int EsborraPunt(const char *cami, uint32_t i, BASE_DADES_XP *taula, INDEX_PUNTS *index)
{
    if (!cami || !ComprovaExtensioEdicio(cami, "pnt")) return 1;
    FITXER_EDICIO f(cami, "r+b");
    CAPCALERA_VECTOR cap{};
    if (!ObrePunts(cami, f, &cap, index)) return 1;
    const uint32_t n = cap.n_elements;
    if (i >= n)
    {
        MostraErrorElementForaRang();
        return 1;
    }
    PUNT_2D p;
    if (!LlegeixPunt(f, cami, i, &p)) return 1;
    if (!TreuEntrada(index, p, i)) return 1;
    BaixaNumeros(index, n - 1, i);
    // Removing the last point cuts the file to its header, height section included. The flag for
    // heights stays set, which is what makes AfegeixPunt build a new section for the next point.
    if (n == 1)
    {
        free(index->punts);
        index->punts = nullptr;
        free(index->punts_3d);
        index->punts_3d = nullptr;
        if (CanviaMidaFitxerObert(f, MIDA_CAPCALERA_VECTOR) != 0)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return 1;
        }
    }
    else
    {
        REGISTRE_3D *regs = index->punts_3d;
        if (regs)
        {
            const uint32_t m = NZ(regs[i]);
            const uint32_t off = regs[i].offset_z;
            if (off != SENSE_OFFSET && m)
            {
                // The heights go first because they lie furthest back: the coordinates in front of
                // them keep their place until their own removal.
                if (!DesplacaCua(f, cami, off + 8ull * m, -8 * static_cast<int64_t>(m))) return 1;
                for (uint32_t k = 0; k < n; k++)
                    if (k != i && regs[k].offset_z != SENSE_OFFSET && regs[k].offset_z > off)
                        regs[k].offset_z -= 8 * m;
            }
            memmove(regs + i, regs + i + 1, (n - i - 1) * sizeof(REGISTRE_3D));
        }
        // Only the 16 bytes of coordinates are closed here, so the lists move by 16. The record
        // table loses a record, but its 24 bytes stay in the file, unlike in the merge of MouPunt.
        if (!DesplacaCua(f, cami, MIDA_CAPCALERA_VECTOR + 16ull * (i + 1), -16)) return 1;
        if (regs) BaixaOffsets(index, n - 1, 0, 16);
    }
    index->n_punts = n - 1;
    cap.n_elements = n - 1;
    if (index->punts_3d && EscriuRegistres3DPunts(f, index) != 0) return 1;
    if (!EscriuCapcaleraPunts(f, &cap) || f.Tanca() != 0) return 1;
    TAULA_EDICIO t(cami, taula, nullptr);
    if (!t.ObreDadesAmbIdGrafic()) return 1;
    if (EsborraRegistresElementTaula(t.bd(), i) != 0) return 1;
    return t.TancaDades() == 0 ? 0 : 1;
}

// Gives 0 when the point was changed on its own, 1 when uniqueness is asked for and the target is
// the point itself or another one, and 2 on failure. With the uniqueness option, moving onto
// another point merges the two: the target keeps its coordinates and gains heights and table
// records.
int MouPunt(const char *cami, uint32_t i, const PUNT_2D *nou, const double *z, uint32_t n_z, BASE_DADES_XP *taula,
            INDEX_PUNTS *index, const OPCIONS_EDICIO *opcions)
{
    if (!cami || !ComprovaExtensioEdicio(cami, "pnt")) return 2;
    FITXER_EDICIO f(cami, "r+b");
    CAPCALERA_VECTOR cap{};
    if (!f || !LlegeixCapcaleraEdicio(f, "pnt", cami, &cap)) return 2;
    const uint32_t n = cap.n_elements;
    if (i >= n)
    {
        MostraErrorElementForaRang();
        return 2;
    }
    if (!ObrePunts(cami, f, &cap, index)) return 2;
    if (!z) n_z = 0;
    const bool fusio = opcions && (opcions->octet[0] & OPCIO_EDICIO_PUNT_UNIC);
    if (!fusio)
    {
        if (CanviaPuntFitxer(f, cami, i, nou, z, n_z, &cap.envolupant, index) != 0) return 2;
        if (z && EscriuRegistres3DPunts(f, index) != 0) return 2;
        if (nou) cap.indicadors &= static_cast<uint8_t>(~0x01);
        return EscriuCapcaleraPunts(f, &cap) && f.Tanca() == 0 ? 0 : 2;
    }

    uint32_t t = i;
    PUNT_2D antic{};
    if (nou)
    {
        if (!LlegeixPunt(f, cami, i, &antic)) return 2;
        PUNT_2D q = *nou;
        uint32_t pos = 0;
        // Point numbers end at n - 1, so n stands for a free position. Without a new position t
        // stays equal to i, and only the heights can change.
        t = CercaPuntIndexat(&q, index->punts, &pos, n) ? index->punts[pos].num_punt : n;
    }
    if (t == n)
    {
        if (CanviaPuntFitxer(f, cami, i, nou, z, n_z, &cap.envolupant, index) != 0) return 2;
        if (z && EscriuRegistres3DPunts(f, index) != 0) return 2;
        return EscriuCapcaleraPunts(f, &cap) && f.Tanca() == 0 ? 0 : 2;
    }

    int resultat = 1;
    REGISTRE_3D *regs = index->punts_3d;
    if (t == i)
    {
        if (regs && z)
        {
            if (!CanviaLlargadaZ(f, cami, index, i, n_z)) return 2;
            regs[i].codi_nz = -static_cast<int32_t>(n_z);
            if (!EscriuZ(f, cami, regs[i].offset_z, z, n_z)) return 2;
            CalculaRangZ(&regs[i].z_min, &regs[i].z_max, z, regs[i].codi_nz, 1, false);
            if (ActualitzaRangZCapaPunts(f, z, static_cast<int32_t>(n_z), index) != 0) resultat = 1;
        }
        if (regs && EscriuRegistres3DPunts(f, index) != 0) return 2;
        return EscriuCapcaleraPunts(f, &cap) && f.Tanca() == 0 ? resultat : 2;
    }

    // Point i goes into point t. Its sorted entry leaves first.
    if (!TreuEntrada(index, antic, i)) return 2;
    if (regs)
    {
        std::vector<double> fusionades, font;
        const uint32_t m = NZ(regs[t]);
        if (m && regs[t].offset_z != SENSE_OFFSET && !LlegeixZ(f, cami, regs[t].offset_z, m, fusionades)) return 2;
        if (z)
            font.assign(z, z + n_z);
        else if (NZ(regs[i]) && regs[i].offset_z != SENSE_OFFSET &&
                 !LlegeixZ(f, cami, regs[i].offset_z, NZ(regs[i]), font))
            return 2;
        std::vector<double> afegides;
        // Only heights new to t are added: with 10 and 20 in t and 20 and 30 arriving, `afegides`
        // gets 30 alone. Testing against the growing list also drops repeats among the arriving
        // heights.
        for (double h : font)
        {
            if (!std::isfinite(h) || EsSenseZ(h)) continue;
            bool hi_es = false;
            for (double x : fusionades)
                hi_es = hi_es || IgualsZ(x, h);
            if (hi_es) continue;
            fusionades.push_back(h);
            afegides.push_back(h);
        }
        if (!afegides.empty())
        {
            const uint32_t nou_m = m + static_cast<uint32_t>(afegides.size());
            if (regs[t].offset_z == SENSE_OFFSET)
            {
                if (!CanviaLlargadaZ(f, cami, index, t, nou_m)) return 2;
                if (!EscriuZ(f, cami, regs[t].offset_z, fusionades.data(), nou_m)) return 2;
            }
            else
            {
                if (!CanviaLlargadaZ(f, cami, index, t, nou_m)) return 2;
                // The old values are still in place, so only the additions are written, into the
                // gap opened behind them: for two old heights it starts at the list's offset + 16.
                if (!EscriuZ(f, cami, regs[t].offset_z + 8ull * m, afegides.data(),
                             static_cast<uint32_t>(afegides.size())))
                    return 2;
            }
            regs[t].codi_nz = -static_cast<int32_t>(nou_m);
            CalculaRangZ(&regs[t].z_min, &regs[t].z_max, fusionades.data(), regs[t].codi_nz, 1, false);
            if (ActualitzaRangZCapaPunts(f, afegides.data(), static_cast<int32_t>(afegides.size()), index) != 0)
                return 2;
        }
        // Point i's heights, its record and its place leave the file.
        const uint32_t mi = NZ(regs[i]);
        // Read only now, because growing t's list may have moved point i's list.
        const uint32_t off = regs[i].offset_z;
        if (off != SENSE_OFFSET && mi)
        {
            if (!DesplacaCua(f, cami, off + 8ull * mi, -8 * static_cast<int64_t>(mi))) return 2;
            for (uint32_t k = 0; k < n; k++)
                if (k != i && regs[k].offset_z != SENSE_OFFSET && regs[k].offset_z > off) regs[k].offset_z -= 8 * mi;
        }
        // Header, section head and coordinates make 80 + 16n: with three points, record 1 is at 80
        // + 48 + 24 = 152. Working from the back of the file to the front keeps such positions
        // valid until they are used.
        const uint64_t lloc_reg = 80 + 16ull * n + 24ull * i;
        if (!DesplacaCua(f, cami, lloc_reg + 24, -24)) return 2;
        memmove(regs + i, regs + i + 1, (n - i - 1) * sizeof(REGISTRE_3D));
        // The 40 bytes are the 24 of the record just closed and the 16 of coordinates closed next,
        // so the offsets are right only after both moves.
        BaixaOffsets(index, n - 1, 0, 40);
    }
    if (!DesplacaCua(f, cami, MIDA_CAPCALERA_VECTOR + 16ull * (i + 1), -16)) return 2;
    BaixaNumeros(index, n - 1, i);
    index->n_punts = n - 1;
    cap.n_elements = n - 1;
    if (regs && EscriuRegistres3DPunts(f, index) != 0) return 2;
    if (!EscriuCapcaleraPunts(f, &cap) || f.Tanca() != 0) return 2;

    TAULA_EDICIO tb(cami, taula, nullptr);
    if (!tb.ObreDadesAmbIdGrafic()) return 2;
    // Both numbers are those from before the removal, as the table still carries the old
    // identifiers.
    if (FusionaRegistresPunts(tb.bd(), i, t) != 0) return 2;
    return tb.TancaDades() == 0 ? resultat : 2;
}
