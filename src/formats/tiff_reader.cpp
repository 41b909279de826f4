// The TIFF and BigTIFF reader: header, first image directory, geokeys, Exif and GPS
// sub-directories.
//
// Index: the file and its value readers; one entry of the directory (generic checks, then the
// table of tags); the geokeys; the sub-directories; the header and the directory; opening and
// release.
#include "formats/tiff_reader.h"

#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
// Field types of TIFF 6.0 and BigTIFF.
enum : uint16_t
{
    T_BYTE = 1,
    T_ASCII = 2,
    T_SHORT = 3,
    T_LONG = 4,
    T_RATIONAL = 5,
    T_SBYTE = 6,
    T_UNDEFINED = 7,
    T_SSHORT = 8,
    T_SLONG = 9,
    T_SRATIONAL = 10,
    T_FLOAT = 11,
    T_DOUBLE = 12,
    T_LONG8 = 16,
    T_SLONG8 = 17,
    T_IFD8 = 18
};

uint32_t MidaTipus(uint16_t tipus)
{
    switch (tipus)
    {
    case T_BYTE:
    case T_ASCII:
    case T_SBYTE:
    case T_UNDEFINED: return 1;
    case T_SHORT:
    case T_SSHORT: return 2;
    case T_LONG:
    case T_SLONG:
    case T_FLOAT: return 4;
    case T_RATIONAL:
    case T_SRATIONAL:
    case T_DOUBLE:
    case T_LONG8:
    case T_SLONG8:
    case T_IFD8: return 8;
    default: return 0;
    }
}

// Line of the internal-error message of a malformed entry, as the suite reports it.
const long LINIA_ENTRADA_MALFORMADA = 1847;

// The open file: its stream, size and byte order.
struct LECTOR_TIFF
{
    FILE *f;
    uint64_t mida;
    bool mm; // big-endian
    bool big;
};

// ---- Value readers. Every read seeks first; a position whose bytes do not all lie in the file
// is unreachable.

bool LlegeixBytes(LECTOR_TIFF *l, uint64_t posicio, void *desti, uint64_t n)
{
    if (posicio > l->mida || n > l->mida - posicio) return false;
    if (n == 0) return true;
    if (posicio > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
    if (fseeko(l->f, static_cast<off_t>(posicio), SEEK_SET) != 0) return false;
    return fread(desti, 1, static_cast<size_t>(n), l->f) == n;
}

uint64_t Ordena(const LECTOR_TIFF *l, const uint8_t *p, uint32_t n)
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < n; i++)
        v |= static_cast<uint64_t>(p[l->mm ? n - 1 - i : i]) << (8 * i);
    return v;
}

bool ReadShort(LECTOR_TIFF *l, uint64_t posicio, uint16_t *v)
{
    uint8_t b[2];
    if (!LlegeixBytes(l, posicio, b, 2)) return false;
    *v = static_cast<uint16_t>(Ordena(l, b, 2));
    return true;
}

bool ReadLong(LECTOR_TIFF *l, uint64_t posicio, uint32_t *v)
{
    uint8_t b[4];
    if (!LlegeixBytes(l, posicio, b, 4)) return false;
    *v = static_cast<uint32_t>(Ordena(l, b, 4));
    return true;
}

bool ReadLong8(LECTOR_TIFF *l, uint64_t posicio, uint64_t *v)
{
    uint8_t b[8];
    if (!LlegeixBytes(l, posicio, b, 8)) return false;
    *v = Ordena(l, b, 8);
    return true;
}

// One value of a numeric type from its bytes.
double ValorReal(const LECTOR_TIFF *l, uint16_t tipus, const uint8_t *p)
{
    switch (tipus)
    {
    case T_BYTE:
    case T_UNDEFINED: return p[0];
    case T_SBYTE: return static_cast<int8_t>(p[0]);
    case T_SHORT: return static_cast<double>(Ordena(l, p, 2));
    case T_SSHORT: return static_cast<int16_t>(Ordena(l, p, 2));
    case T_LONG: return static_cast<double>(Ordena(l, p, 4));
    case T_SLONG: return static_cast<int32_t>(Ordena(l, p, 4));
    case T_FLOAT:
    {
        uint32_t u = static_cast<uint32_t>(Ordena(l, p, 4));
        float f;
        memcpy(&f, &u, sizeof f);
        return f;
    }
    case T_DOUBLE:
    {
        uint64_t u = Ordena(l, p, 8);
        double d;
        memcpy(&d, &u, sizeof d);
        return d;
    }
    case T_LONG8:
    case T_IFD8: return static_cast<double>(Ordena(l, p, 8));
    case T_SLONG8: return static_cast<double>(static_cast<int64_t>(Ordena(l, p, 8)));
    default: return 0;
    }
}

// ---- One entry

struct ENTRADA_TIFF
{
    uint16_t tag;
    uint16_t tipus;
    uint64_t n;        // count
    uint64_t valors;   // position of the values
    uint32_t mida;     // bytes of one value
    uint64_t posicio;  // of the entry
};

bool EsTipus(const ENTRADA_TIFF &e, std::initializer_list<uint16_t> tipus)
{
    for (uint16_t t : tipus)
        if (e.tipus == t) return true;
    return false;
}

// The raw bytes of all the entry's values, checked against the file before allocating.
bool LlegeixCru(LECTOR_TIFF *l, const ENTRADA_TIFF &e, std::vector<uint8_t> *cru)
{
    if (e.n > UINT32_MAX || e.n > l->mida / e.mida) return false;
    const uint64_t n = e.n * e.mida;
    if (e.valors > l->mida || n > l->mida - e.valors) return false;
    cru->resize(static_cast<size_t>(n));
    return LlegeixBytes(l, e.valors, cru->data(), n);
}

// The unsigned integers of an entry (BYTE, SHORT, LONG, LONG8): false when unreachable.
bool LlegeixEnters(LECTOR_TIFF *l, const ENTRADA_TIFF &e, std::vector<uint64_t> *v)
{
    std::vector<uint8_t> cru;
    if (!LlegeixCru(l, e, &cru)) return false;
    v->resize(static_cast<size_t>(e.n));
    for (size_t i = 0; i < v->size(); i++)
        (*v)[i] = Ordena(l, cru.data() + i * e.mida, e.mida);
    return true;
}

bool LlegeixReals(LECTOR_TIFF *l, const ENTRADA_TIFF &e, std::vector<double> *v)
{
    std::vector<uint8_t> cru;
    if (!LlegeixCru(l, e, &cru)) return false;
    v->resize(static_cast<size_t>(e.n));
    for (size_t i = 0; i < v->size(); i++)
        (*v)[i] = ValorReal(l, e.tipus, cru.data() + i * e.mida);
    return true;
}

// Numerator and denominator of a single RATIONAL.
bool LlegeixRacional(LECTOR_TIFF *l, const ENTRADA_TIFF &e, uint32_t *num, uint32_t *den)
{
    return ReadLong(l, e.valors, num) && ReadLong(l, e.valors + 4, den);
}

// Allocation of a list of n values. Null after message 264.
template <typename T> T *NovaLlista(uint64_t n)
{
    T *p = static_cast<T *>(calloc(static_cast<size_t>(n), sizeof(T)));
    if (!p) MostraErrorMissatge(msg_general::No_mem);
    return p;
}

template <typename T> void Substitueix(T **camp, T *nou)
{
    free(*camp);
    *camp = nou;
}

// A list of 16-bit values (SHORT, or low 16 bits of LONG) into the field: 0 or a result.
int16_t LlistaU16(LECTOR_TIFF *l, const ENTRADA_TIFF &e, uint16_t **camp, uint32_t *n_camp)
{
    std::vector<uint64_t> v;
    if (!LlegeixEnters(l, e, &v)) return TIFF_INABASTABLE;
    uint16_t *nou = NovaLlista<uint16_t>(v.size() ? v.size() : 1);
    if (!nou) return TIFF_ENTRADA_REFUSADA;
    for (size_t i = 0; i < v.size(); i++)
        nou[i] = static_cast<uint16_t>(v[i]);
    Substitueix(camp, nou);
    if (n_camp) *n_camp = static_cast<uint32_t>(v.size());
    return 0;
}

// Strip and tile lists can hold millions of values: they go from the file's bytes straight into
// the field's list, with no intermediate copy and no zero-filling of what is written at once.
template <typename T> int16_t LlistaEnters(LECTOR_TIFF *l, const ENTRADA_TIFF &e, T **camp, uint32_t *n_camp)
{
    if (e.n > UINT32_MAX || e.n > l->mida / e.mida) return TIFF_INABASTABLE;
    const uint64_t bytes = e.n * e.mida;
    if (e.valors > l->mida || bytes > l->mida - e.valors) return TIFF_INABASTABLE;
    const size_t n = static_cast<size_t>(e.n);
    if (n == 0)
    {
        T *buida = NovaLlista<T>(1);
        if (!buida) return TIFF_ENTRADA_REFUSADA;
        Substitueix(camp, buida);
        if (n_camp) *n_camp = 0;
        return 0;
    }
    uint8_t *cru = static_cast<uint8_t *>(malloc(static_cast<size_t>(bytes)));
    T *nou = static_cast<T *>(malloc(n * sizeof(T)));
    if (!cru || !nou)
    {
        free(cru);
        free(nou);
        MostraErrorMissatge(msg_general::No_mem);
        return TIFF_ENTRADA_REFUSADA;
    }
    if (!LlegeixBytes(l, e.valors, cru, bytes))
    {
        free(cru);
        free(nou);
        return TIFF_INABASTABLE;
    }
    // One loop for each value size, so that each unrolls.
    auto converteix = [&](auto mida)
    {
        for (size_t i = 0; i < n; i++)
            nou[i] = static_cast<T>(Ordena(l, cru + i * mida, mida));
    };
    switch (e.mida)
    {
    case 1: converteix(std::integral_constant<uint32_t, 1>()); break;
    case 2: converteix(std::integral_constant<uint32_t, 2>()); break;
    case 4: converteix(std::integral_constant<uint32_t, 4>()); break;
    case 8: converteix(std::integral_constant<uint32_t, 8>()); break;
    default: converteix(e.mida); break;
    }
    free(cru);
    Substitueix(camp, nou);
    if (n_camp) *n_camp = static_cast<uint32_t>(n);
    return 0;
}

// An ASCII text: its count bytes and one more terminator. Unreachable: -1 after the tag's
// message, when it has one.
int16_t Text(LECTOR_TIFF *l, const ENTRADA_TIFF &e, char **camp, uint16_t missatge)
{
    std::vector<uint8_t> cru;
    if (!LlegeixCru(l, e, &cru))
    {
        if (missatge) MostraErrorMissatge(missatge);
        return TIFF_INABASTABLE;
    }
    char *nou = NovaLlista<char>(cru.size() + 1);
    if (!nou) return TIFF_ENTRADA_REFUSADA;
    memcpy(nou, cru.data(), cru.size());
    Substitueix(camp, nou);
    return 0;
}

// One SHORT or LONG value (as the entry's type allows).
bool Un(LECTOR_TIFF *l, const ENTRADA_TIFF &e, uint32_t *v)
{
    std::vector<uint64_t> vs;
    if (!LlegeixEnters(l, e, &vs) || vs.empty()) return false;
    *v = static_cast<uint32_t>(vs[0]);
    return true;
}

// Integer quotient of a RATIONAL, kept in 16 bits; a zero denominator leaves the field as it was.
int16_t Quocient(LECTOR_TIFF *l, const ENTRADA_TIFF &e, uint16_t *camp)
{
    uint32_t num, den;
    if (!LlegeixRacional(l, e, &num, &den)) return TIFF_INABASTABLE;
    if (den != 0) *camp = static_cast<uint16_t>(num / den);
    return 0;
}

// ---- Geokeys

int16_t ClausGeo(LECTOR_TIFF *l, const ENTRADA_TIFF &e, DESCRIPCIO_TIFF *d)
{
    std::vector<uint64_t> v;
    if (!LlegeixEnters(l, e, &v)) return TIFF_INABASTABLE;
    std::vector<uint16_t> c(v.size());
    for (size_t i = 0; i < v.size(); i++)
        c[i] = static_cast<uint16_t>(v[i]);
    if (c[0] != 1) return TIFF_ENTRADA_REFUSADA;
    const size_t n_claus = c.size() > 3 ? c[3] : 0;
    for (size_t k = 1; k <= n_claus && 4 * k + 3 < c.size(); k++)
    {
        const uint16_t id = c[4 * k], valor = c[4 * k + 3];
        switch (id)
        {
        case 1024:
            if (valor > 3 && valor != 32767) return TIFF_ENTRADA_REFUSADA;
            d->GTModelTypeGeoKey = valor;
            break;
        case 1025:
            if (valor != 1 && valor != 2) return TIFF_ENTRADA_REFUSADA;
            d->GTRasterTypeGeoKey = valor;
            break;
        case 2048: d->GeographicTypeGeoKey = valor; break;
        case 3072: d->ProjectedCSTypeGeoKey = valor; break;
        case 3076: d->ProjLinearUnitsGeoKey = valor; break;
        default: continue;
        }
        d->GeoFlags |= TIFF_GEO_ESCALA;
    }
    return 0;
}

// ---- Exif and GPS sub-directories: classic layout whatever the file; a listed tag of another
// type or count, or an entry that cannot be read, ends the sub-directory.

bool EntradaSubdirectori(LECTOR_TIFF *l, uint64_t posicio, ENTRADA_TIFF *e)
{
    uint32_t n;
    e->posicio = posicio;
    if (!ReadShort(l, posicio, &e->tag) || !ReadShort(l, posicio + 2, &e->tipus) || !ReadLong(l, posicio + 4, &n))
        return false;
    e->n = n;
    e->mida = MidaTipus(e->tipus);
    if (e->mida == 0) e->mida = 1;
    if (e->n * e->mida <= 4)
        e->valors = posicio + 8;
    else
    {
        uint32_t desp;
        if (!ReadLong(l, posicio + 8, &desp)) return false;
        e->valors = desp;
    }
    return true;
}

bool Es(const ENTRADA_TIFF &e, uint16_t tipus, uint64_t n)
{
    return e.tipus == tipus && e.n == n;
}

// A field of `n` bytes of the type given, ended in `desti` (n + 1 bytes); false for another
// type or count, or when it cannot be read.
bool LlegeixTextFix(LECTOR_TIFF *l, const ENTRADA_TIFF &e, uint16_t tipus, char *desti, uint64_t n)
{
    if (!Es(e, tipus, n) || !LlegeixBytes(l, e.valors, desti, n)) return false;
    desti[n] = '\0';
    return true;
}

// Reads one Exif entry; false ends the sub-directory.
bool ReadExifEntry(LECTOR_TIFF *l, const ENTRADA_TIFF &e, DESCRIPCIO_TIFF *d)
{
    switch (e.tag)
    {
    case 33434: return Es(e, T_RATIONAL, 1) && LlegeixRacional(l, e, &d->ExposureTimeNumerator, &d->ExposureTimeDenominator);
    case 33437: return Es(e, T_RATIONAL, 1) && LlegeixRacional(l, e, &d->FNumberNumerator, &d->FNumberDenominator);
    case 36864: return LlegeixTextFix(l, e, T_UNDEFINED, d->ExifVersion, 4);
    case 36867: return LlegeixTextFix(l, e, T_ASCII, d->DateTimeOriginal, 20);
    case 37383:
        return Es(e, T_SHORT, 1) && ReadShort(l, e.valors, &d->MeteringMode);
    case 37386: return Es(e, T_RATIONAL, 1) && LlegeixRacional(l, e, &d->FocalLengthNumerator, &d->FocalLengthDenominator);
    default: return true;
    }
}

bool LlegeixRacionals3(LECTOR_TIFF *l, const ENTRADA_TIFF &e, uint32_t *desti)
{
    for (int i = 0; i < 6; i++)
        if (!ReadLong(l, e.valors + 4 * static_cast<uint64_t>(i), &desti[i])) return false;
    return true;
}

bool ReadGpsEntry(LECTOR_TIFF *l, const ENTRADA_TIFF &e, DESCRIPCIO_TIFF *d)
{
    switch (e.tag)
    {
    case 0: return LlegeixTextFix(l, e, T_BYTE, d->GPSVersionID, 4);
    case 1: return LlegeixTextFix(l, e, T_ASCII, d->GPSLatitudeRef, 2);
    case 2: return Es(e, T_RATIONAL, 3) && LlegeixRacionals3(l, e, d->GPSLatitude);
    case 3: return LlegeixTextFix(l, e, T_ASCII, d->GPSLongitudeRef, 2);
    case 4: return Es(e, T_RATIONAL, 3) && LlegeixRacionals3(l, e, d->GPSLongitude);
    case 5: return Es(e, T_BYTE, 1) && LlegeixBytes(l, e.valors, &d->GPSAltitudeRef, 1);
    case 6: return Es(e, T_RATIONAL, 1) && LlegeixRacional(l, e, &d->GPSAltitudeNumerator, &d->GPSAltitudeDenominator);
    default: return true;
    }
}

void LlegeixSubdirectori(LECTOR_TIFF *l, uint64_t posicio, DESCRIPCIO_TIFF *d,
                         bool (*entrada)(LECTOR_TIFF *, const ENTRADA_TIFF &, DESCRIPCIO_TIFF *))
{
    uint16_t n;
    if (!ReadShort(l, posicio, &n) || static_cast<int16_t>(n) < 0) return;
    for (uint32_t i = 0; i < n; i++)
    {
        ENTRADA_TIFF e{};
        if (!EntradaSubdirectori(l, posicio + 2 + 12 * static_cast<uint64_t>(i), &e) || !entrada(l, e, d)) return;
    }
}

void ReadExifDirectory(LECTOR_TIFF *l, uint64_t posicio, DESCRIPCIO_TIFF *d)
{
    LlegeixSubdirectori(l, posicio, d, ReadExifEntry);
}

void ReadGpsDirectory(LECTOR_TIFF *l, uint64_t posicio, DESCRIPCIO_TIFF *d)
{
    LlegeixSubdirectori(l, posicio, d, ReadGpsEntry);
}

// ---- The table of tags

int16_t Refusa()
{
    return TIFF_ENTRADA_REFUSADA;
}

// A single SHORT value into a 16-bit field.
int16_t Curt(LECTOR_TIFF *l, const ENTRADA_TIFF &e, uint16_t *camp)
{
    if (!Es(e, T_SHORT, 1)) return Refusa();
    return ReadShort(l, e.valors, camp) ? 0 : TIFF_INABASTABLE;
}

// A single SHORT or LONG value into a 32-bit field.
int16_t CurtOLlarg(LECTOR_TIFF *l, const ENTRADA_TIFF &e, uint32_t *camp)
{
    if (e.n != 1 || !EsTipus(e, {T_SHORT, T_LONG})) return Refusa();
    return Un(l, e, camp) ? 0 : TIFF_INABASTABLE;
}

int16_t Llarg(LECTOR_TIFF *l, const ENTRADA_TIFF &e, uint32_t *camp)
{
    if (!Es(e, T_LONG, 1)) return Refusa();
    return ReadLong(l, e.valors, camp) ? 0 : TIFF_INABASTABLE;
}

int16_t LlistaCurts(LECTOR_TIFF *l, const ENTRADA_TIFF &e, uint16_t **camp, uint32_t *n_camp = nullptr)
{
    if (e.tipus != T_SHORT) return Refusa();
    return LlistaU16(l, e, camp, n_camp);
}

// Strip and tile offsets and byte counts; LONG8 only in a BigTIFF.
int16_t Posicions(LECTOR_TIFF *l, const ENTRADA_TIFF &e, std::initializer_list<uint16_t> tipus, uint64_t **camp,
                  uint32_t *n_camp, uint64_t *posicio)
{
    if (!EsTipus(e, tipus) || (e.tipus == T_LONG8 && !l->big)) return Refusa();
    int16_t r = LlistaEnters(l, e, camp, n_camp);
    if (r == 0 && posicio) *posicio = e.valors;
    return r;
}

int16_t MapaColors(LECTOR_TIFF *l, const ENTRADA_TIFF &e, DESCRIPCIO_TIFF *d)
{
    if (e.tipus != T_SHORT) return Refusa();
    const uint64_t colors = e.n / 3;
    if (colors > 65536)
    {
        MostraErrorMissatge(msg_general::Massa_colors_paleta_u, colors);
        return Refusa();
    }
    if (e.n % 3 != 0)
    {
        MostraErrorMissatge(msg_general::ColorMap_TIFF_no_multiple_3_u, e.n);
        return Refusa();
    }
    std::vector<uint64_t> v;
    if (!LlegeixEnters(l, e, &v)) return TIFF_INABASTABLE;
    uint16_t *files[3] = {};
    for (int c = 0; c < 3; c++)
    {
        files[c] = static_cast<uint16_t *>(malloc(colors * sizeof(uint16_t)));
        if (!files[c])
        {
            MostraErrorMissatge(msg_general::No_mem_I64u_bytes, colors * sizeof(uint16_t));
            for (uint16_t *p : files)
                free(p);
            return Refusa();
        }
        for (uint64_t i = 0; i < colors; i++)
            files[c][i] = static_cast<uint16_t>(v[c * colors + i]);
    }
    Substitueix(&d->ColorMapRed, files[0]);
    Substitueix(&d->ColorMapGreen, files[1]);
    Substitueix(&d->ColorMapBlue, files[2]);
    d->ColorCount = static_cast<uint32_t>(colors);
    return 0;
}

int16_t ColorImageType(LECTOR_TIFF *l, const ENTRADA_TIFF &e)
{
    if (e.tipus != T_SHORT) return Refusa();
    if (e.n != 1)
    {
        MostraErrorMissatge(msg_general::ColorImageType_TIFF_n_valors_u, e.n);
        return Refusa();
    }
    uint16_t v;
    if (!ReadShort(l, e.valors, &v)) return TIFF_INABASTABLE;
    if (v != 1 && v != 2)
    {
        MostraErrorMissatge(msg_general::ColorImageType_TIFF_valor_u, v);
        return Refusa();
    }
    return 0;
}

int16_t ValorsMostra(LECTOR_TIFF *l, const ENTRADA_TIFF &e, double **camp)
{
    if (!EsTipus(e, {T_SHORT, T_SSHORT, T_LONG, T_SLONG, T_FLOAT, T_DOUBLE})) return Refusa();
    std::vector<double> v;
    if (!LlegeixReals(l, e, &v)) return TIFF_INABASTABLE;
    double *nou = NovaLlista<double>(v.size());
    if (!nou) return Refusa();
    memcpy(nou, v.data(), v.size() * sizeof(double));
    Substitueix(camp, nou);
    return 0;
}

// Pixel scale and tie point: a value that cannot be read, or that is no finite number, takes the
// georeference away.
int16_t EscalaIPuntLligam(LECTOR_TIFF *l, const ENTRADA_TIFF &e, DESCRIPCIO_TIFF *d)
{
    const bool escala = e.tag == 33550;
    if (e.tipus != T_DOUBLE) return Refusa();
    if (escala ? e.n != 3 : (e.n != 6 && e.n != 6 * static_cast<uint64_t>(d->SamplesPerPixel))) return Refusa();
    double v[6];
    const int n = escala ? 2 : 6;
    for (int i = 0; i < n; i++)
    {
        uint8_t b[8];
        v[i] = LlegeixBytes(l, e.valors + 8 * static_cast<uint64_t>(i), b, 8) ? ValorReal(l, T_DOUBLE, b)
                                                                              : HUGE_VAL;
        if (!std::isfinite(v[i]))
        {
            d->GeoFlags = 0;
            return Refusa();
        }
    }
    if (escala)
    {
        d->PixelScaleX = v[0];
        d->PixelScaleY = v[1];
        d->GeoFlags |= TIFF_GEO_ESCALA;
    }
    else
    {
        d->TiePointI = v[0];
        d->TiePointJ = v[1];
        d->TiePointX = v[3];
        d->TiePointY = v[4];
        d->GeoFlags |= TIFF_GEO_PUNT_LLIGAM;
    }
    return 0;
}

int16_t TransformacioModel(LECTOR_TIFF *l, const ENTRADA_TIFF &e, DESCRIPCIO_TIFF *d)
{
    if (!Es(e, T_DOUBLE, 16)) return 0;
    std::vector<double> v;
    // Values that are no finite number are not used, as those that cannot be read.
    if (LlegeixReals(l, e, &v) && std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); }))
        memcpy(d->ModelTransformation, v.data(), sizeof d->ModelTransformation);
    else
        memset(d->ModelTransformation, 0, sizeof d->ModelTransformation);
    return 0;
}

int16_t Subdirectori(LECTOR_TIFF *l, const ENTRADA_TIFF &e, DESCRIPCIO_TIFF *d)
{
    uint32_t posicio;
    int16_t r = Llarg(l, e, &posicio);
    if (r != 0) return r;
    if (e.tag == 34665)
        ReadExifDirectory(l, posicio, d);
    else
        ReadGpsDirectory(l, posicio, d);
    return 0;
}

int16_t Resolucio(LECTOR_TIFF *l, const ENTRADA_TIFF &e, uint16_t *camp)
{
    if (!Es(e, T_RATIONAL, 1)) return Refusa();
    return Quocient(l, e, camp);
}

int16_t Textual(LECTOR_TIFF *l, const ENTRADA_TIFF &e, char **camp, uint16_t missatge)
{
    if (e.tipus != T_ASCII) return Refusa();
    return Text(l, e, camp, missatge);
}

int16_t EntradaTaula(LECTOR_TIFF *l, const ENTRADA_TIFF &e, DESCRIPCIO_TIFF *d)
{
    uint32_t v32;
    int16_t r;
    switch (e.tag)
    {
    case 254:
        r = Llarg(l, e, &v32);
        if (r == 0) d->NewSubfileType = v32 & 0xFFFF;
        return r;
    case 255: return Curt(l, e, &d->SubfileType);
    case 256: return CurtOLlarg(l, e, &d->ImageWidth);
    case 257: return CurtOLlarg(l, e, &d->ImageLength);
    case 258: return LlistaCurts(l, e, &d->BitsPerSample, &d->BitsPerSampleCount);
    case 259: return Curt(l, e, &d->Compression);
    case 262: return Curt(l, e, &d->PhotometricInterpretation);
    case 263: return Curt(l, e, &d->Threshholding);
    case 264: return Curt(l, e, &d->CellWidth);
    case 265: return Curt(l, e, &d->CellLength);
    case 266: return Curt(l, e, &d->FillOrder);
    case 269: return Textual(l, e, &d->DocumentName, msg_general::Error_llegint_DocumentName_TIFF);
    case 270: return Textual(l, e, &d->ImageDescription, msg_general::Error_llegint_ImageDescription_TIFF);
    case 271: return Textual(l, e, &d->Make, msg_general::Error_llegint_Make_TIFF);
    case 272: return Textual(l, e, &d->Model, msg_general::Error_llegint_Model_TIFF);
    case 273:
        return Posicions(l, e, {T_SHORT, T_LONG, T_LONG8}, &d->StripOffsets, &d->StripOffsetsCount,
                         &d->StripOffsetsPosition);
    case 274: return Curt(l, e, &d->Orientation);
    case 277:
        r = CurtOLlarg(l, e, &v32);
        if (r == 0) d->SamplesPerPixel = static_cast<uint16_t>(v32);
        return r;
    case 278: return CurtOLlarg(l, e, &d->RowsPerStrip);
    case 279:
        // A BigTIFF writer gives LONG8 byte counts as readily as LONG8 offsets.
        return Posicions(l, e, {T_SHORT, T_LONG, T_LONG8}, &d->StripByteCounts, &d->StripByteCountsCount,
                         &d->StripByteCountsPosition);
    case 280: return LlistaCurts(l, e, &d->MinSampleValue);
    case 281: return LlistaCurts(l, e, &d->MaxSampleValue);
    case 282: return Resolucio(l, e, &d->XResolution);
    case 283: return Resolucio(l, e, &d->YResolution);
    case 284: return Curt(l, e, &d->PlanarConfiguration);
    case 285: return Textual(l, e, &d->PageName, msg_general::Error_llegint_PageName_TIFF);
    case 286: return Resolucio(l, e, &d->XPosition);
    case 287: return Resolucio(l, e, &d->YPosition);
    case 288:
        if (e.tipus != T_LONG) return Refusa();
        return LlistaEnters(l, e, &d->FreeOffsets, &d->FreeOffsetsCount);
    case 289:
        if (e.tipus != T_LONG) return Refusa();
        return LlistaEnters(l, e, &d->FreeByteCounts, &d->FreeByteCountsCount);
    case 290: return Curt(l, e, &d->GrayResponseUnit);
    case 291: return LlistaCurts(l, e, &d->GrayResponseCurve);
    case 292: return Llarg(l, e, &d->T4Options);
    case 293: return Llarg(l, e, &d->T6Options);
    case 296: return Curt(l, e, &d->ResolutionUnit);
    case 297:
        if (!Es(e, T_SHORT, 2)) return Refusa();
        return ReadShort(l, e.valors, &d->PageNumber) && ReadShort(l, e.valors + 2, &d->PageCount)
                   ? 0
                   : TIFF_INABASTABLE;
    case 300:
        if (!Es(e, T_SHORT, 1)) return 0;
        return ReadShort(l, e.valors, &d->ColorResponseUnit) ? 0 : TIFF_INABASTABLE;
    case 301: return LlistaCurts(l, e, &d->TransferFunction);
    case 305: return Textual(l, e, &d->Software, msg_general::Error_llegint_Software_TIFF);
    case 306: return Textual(l, e, &d->DateTime, msg_general::No_llegits_atributs_ni_data_fitxer);
    case 317: return Curt(l, e, &d->Predictor);
    case 318: return ColorImageType(l, e);
    case 319: return EsTipus(e, {T_SHORT, T_BYTE}) ? 0 : Refusa();
    case 320: return MapaColors(l, e, d);
    case 322: return CurtOLlarg(l, e, &d->TileWidth);
    case 323: return CurtOLlarg(l, e, &d->TileLength);
    case 324: return Posicions(l, e, {T_LONG, T_LONG8}, &d->TileOffsets, &d->TileOffsetsCount, nullptr);
    case 325:
        // GDAL writes SHORT tile byte counts, as TIFF 6.0 allows.
        return Posicions(l, e, {T_SHORT, T_LONG, T_LONG8}, &d->TileByteCounts, &d->TileByteCountsCount, nullptr);
    case 339:
        if (!EsTipus(e, {T_SHORT, T_LONG})) return Refusa();
        return LlistaU16(l, e, &d->SampleFormat, &d->SampleFormatCount);
    case 340: return ValorsMostra(l, e, &d->SMinSampleValue);
    case 341: return ValorsMostra(l, e, &d->SMaxSampleValue);
    case 33550:
    case 33922: return EscalaIPuntLligam(l, e, d);
    case 34264: return TransformacioModel(l, e, d);
    case 34665:
    case 34853: return Subdirectori(l, e, d);
    case 34735:
        if (!EsTipus(e, {T_SHORT, T_LONG})) return Refusa();
        return ClausGeo(l, e, d);
    case 42113: return Textual(l, e, &d->NoData, 0);
    default: return 0;
    }
}

// Reads the entry at the cursor: the generic checks, then its tag.
int16_t ReadDirectoryEntry(LECTOR_TIFF *l, DESCRIPCIO_TIFF *d, uint64_t cursor)
{
    ENTRADA_TIFF e{};
    e.posicio = cursor;
    uint64_t n = 0;
    if (!ReadShort(l, cursor, &e.tag) || !ReadShort(l, cursor + 2, &e.tipus)) return TIFF_INABASTABLE;
    if (l->big)
    {
        if (!ReadLong8(l, cursor + 4, &n)) return TIFF_INABASTABLE;
    }
    else
    {
        uint32_t n32;
        if (!ReadLong(l, cursor + 4, &n32)) return TIFF_INABASTABLE;
        n = n32;
    }
    e.n = n;
    e.mida = MidaTipus(e.tipus);
    if (n == 0 || e.tag < 254 || e.mida == 0)
    {
        ErrorIntern(LINIA_ENTRADA_MALFORMADA, "libtif");
        return TIFF_ENTRADA_REFUSADA;
    }
    const uint64_t camp = l->big ? cursor + 12 : cursor + 8;
    const uint32_t mida_camp = l->big ? 8 : 4;
    if (n <= mida_camp / e.mida)
        e.valors = camp;
    else if (l->big)
    {
        if (!ReadLong8(l, camp, &e.valors)) return TIFF_INABASTABLE;
    }
    else
    {
        uint32_t desp;
        if (!ReadLong(l, camp, &desp)) return TIFF_INABASTABLE;
        e.valors = desp;
    }
    return EntradaTaula(l, e, d);
}

// ---- Header and directory

int16_t ParseImageFileHeader(LECTOR_TIFF *l, DESCRIPCIO_TIFF *d)
{
    InitImageFileHeader(d);
    uint8_t ordre[2];
    if (!LlegeixBytes(l, 0, ordre, 2)) return TIFF_ORDRE_BYTES;
    if (ordre[0] != ordre[1] || (ordre[0] != 0x49 && ordre[0] != 0x4D)) return TIFF_ORDRE_BYTES;
    d->ByteOrder = static_cast<uint16_t>(ordre[0] | (ordre[1] << 8));
    l->mm = ordre[0] == 0x4D;
    uint16_t magic;
    if (!ReadShort(l, 2, &magic)) return TIFF_INABASTABLE;

    uint64_t directori = 0, n_entrades = 0, mida_entrada;
    if (magic == 43)
    {
        l->big = true;
        uint16_t mida_desp, reservat;
        if (!ReadShort(l, 4, &mida_desp) || !ReadShort(l, 6, &reservat)) return TIFF_INABASTABLE;
        if (mida_desp != 8 || reservat != 0)
        {
            MostraErrorMissatge(msg_general::Error_lectura_Corromput);
            return TIFF_ENTRADA_REFUSADA;
        }
        if (!ReadLong8(l, 8, &directori) || !ReadLong8(l, directori, &n_entrades)) return TIFF_INABASTABLE;
        directori += 8;
        mida_entrada = 20;
    }
    else
    {
        uint32_t desp;
        uint16_t n;
        if (!ReadLong(l, 4, &desp) || !ReadShort(l, desp, &n)) return TIFF_INABASTABLE;
        if (static_cast<int16_t>(n) < 0) return static_cast<int16_t>(n);
        directori = static_cast<uint64_t>(desp) + 2;
        n_entrades = n;
        mida_entrada = 12;
    }
    // The whole directory must lie in the file.
    if (n_entrades > l->mida / mida_entrada) return TIFF_INABASTABLE;
    // Tags are unique in a directory: a repeated one is refused, so that no list is read twice
    // and the bytes read stay in proportion to the file.
    std::vector<bool> vistes(65536, false);
    for (uint64_t i = 0; i < n_entrades; i++)
    {
        uint16_t tag;
        if (!ReadShort(l, directori + i * mida_entrada, &tag)) return TIFF_INABASTABLE;
        if (vistes[tag])
        {
            MostraErrorMissatge(msg_general::Error_lectura_Corromput);
            return TIFF_ENTRADA_REFUSADA;
        }
        vistes[tag] = true;
        int16_t r = ReadDirectoryEntry(l, d, directori + i * mida_entrada);
        if (r != 0) return r;
    }

    const uint64_t bits = d->BitsPerSample && d->BitsPerSampleCount ? d->BitsPerSample[0] : 1;
    d->BytesPerRow = static_cast<uint16_t>((bits * d->ImageWidth + 7) / 8);
    if (d->RowsPerStrip != UINT32_MAX)
        d->StripCount = d->RowsPerStrip == 0 || d->ImageLength == 0 ? 0 : (d->ImageLength - 1) / d->RowsPerStrip + 1;
    else
        d->StripCount = d->StripByteCounts ? 1 : 0;
    return 0;
}

// Tiles across, down and their count; false when the count does not fit in 32 bits.
bool DisposicioRajoles(DESCRIPCIO_TIFF *d)
{
    if (d->TileWidth == 0 || d->TileLength == 0)
    {
        d->Tiled = 0;
        return true;
    }
    d->Tiled = 1;
    const uint64_t a = (static_cast<uint64_t>(d->ImageWidth) + d->TileWidth - 1) / d->TileWidth;
    const uint64_t b = (static_cast<uint64_t>(d->ImageLength) + d->TileLength - 1) / d->TileLength;
    d->TilesAcross = static_cast<uint32_t>(a);
    d->TilesDown = static_cast<uint32_t>(b);
    if (a * b > UINT32_MAX) return false;
    d->TileCount = static_cast<uint32_t>(a * b);
    return true;
}

// The fax codings (modified Huffman, T.4, T.6, and modified Huffman on word boundaries) code one
// sample of one bit.
bool CompressioFax(uint16_t compressio)
{
    return compressio == 2 || compressio == 3 || compressio == 4 || compressio == 32771;
}

// Bytes of the file that the samples of one pixel take at the least under a coding, so that a
// count the file cannot carry is refused before a band is made for each sample; 0 for codings
// that bound nothing. The bounds are floors that no valid file goes below:
// - uncompressed: the pixel's samples themselves;
// - PackBits: a run of at most 128 bytes out takes 2 bytes in;
// - JPEG (old and new style): every sample is a component coded in blocks of 8 x 8, and a block
//   takes at least one bit (the Huffman code of its DC difference has at least one); an
//   arithmetic-coded frame still names each component in 3 bytes of its frame header. So one
//   bit for each sample, whatever the sampling factors or the planar configuration.
uint64_t BytesMinimsPixel(uint16_t compressio, uint64_t mostres, uint64_t bits)
{
    switch (compressio)
    {
    case 1:
        return (mostres * bits + 7) / 8;
    case 32773:
        return ((mostres * bits + 7) / 8 + 127) / 128 * 2;
    case 6:
    case 7:
        return (mostres + 7) / 8;
    default:
        return 0;
    }
}

// The samples of a pixel are ones the file can hold (each sample is a band of the raster record):
// a fax coding carries one sample of one bit; uncompressed, PackBits and JPEG samples take at
// least the bytes above. Other codings bound neither, and keep any count.
bool MostresCabenAlFitxer(const DESCRIPCIO_TIFF *d, uint64_t mida)
{
    if (CompressioFax(d->Compression))
    {
        if (d->SamplesPerPixel != 1) return false;
        for (uint32_t i = 0; d->BitsPerSample && i < d->BitsPerSampleCount; i++)
            if (d->BitsPerSample[i] != 1) return false;
        return true;
    }
    if (mida == 0) return true;
    const uint64_t bits =
        d->BitsPerSample && d->BitsPerSampleCount && d->BitsPerSample[0] ? d->BitsPerSample[0] : 1;
    return BytesMinimsPixel(d->Compression, d->SamplesPerPixel, bits) <= mida;
}

// The extent of the image from its upper-left corner and cells holds finite numbers.
bool AmbitFinit(double min_x, double max_y, double cella_x, double cella_y, uint32_t columnes, uint32_t files)
{
    const double max_x = min_x + static_cast<double>(columnes) * cella_x;
    const double min_y = max_y - static_cast<double>(files) * cella_y;
    return std::isfinite(min_x) && std::isfinite(max_x) && std::isfinite(min_y) && std::isfinite(max_y);
}

// Values finite one by one can still give an extent beyond the doubles: a pixel scale and tie
// point that do take the georeference away (false), a model transformation that does is not
// used.
bool AmbitGeoreferenciaFinit(DESCRIPCIO_TIFF *d)
{
    double *t = d->ModelTransformation;
    if (!AmbitFinit(t[3], t[7], t[0], -t[5], d->ImageWidth, d->ImageLength))
        memset(d->ModelTransformation, 0, sizeof d->ModelTransformation);
    if (d->GeoFlags != (TIFF_GEO_ESCALA | TIFF_GEO_PUNT_LLIGAM)) return true;
    double min_x, max_y;
    CantoEscalaIPuntLligamTIFF(d, &min_x, &max_y);
    if (AmbitFinit(min_x, max_y, d->PixelScaleX, d->PixelScaleY, d->ImageWidth, d->ImageLength)) return true;
    d->GeoFlags = 0;
    return false;
}

template <typename T> void Allibera(T **p)
{
    free(*p);
    *p = nullptr;
}
} // namespace

void InitImageFileHeader(DESCRIPCIO_TIFF *d)
{
    FreeImageFileHeader(d);
    *d = DESCRIPCIO_TIFF{};
    d->ByteOrder = TIFF_ORDRE_II;
    d->SubfileType = 1;
    d->ImageWidth = 100;
    d->ImageLength = 100;
    d->Compression = 1;
    d->RowsPerStrip = UINT32_MAX;
    d->Threshholding = 1;
    d->FillOrder = 1;
    d->XResolution = 300;
    d->YResolution = 300;
    d->ColorResponseUnit = 2;
    d->Orientation = 1;
    d->SamplesPerPixel = 1;
    d->PlanarConfiguration = 1;
    d->GrayResponseUnit = 2;
    d->BytesPerRow = 1;
    d->ResolutionUnit = 2;
    d->Predictor = 1;
    d->GTRasterTypeGeoKey = 1;
    strcpy(d->GPSLatitudeRef, "X");
    strcpy(d->GPSLongitudeRef, "X");
}

int16_t ReadImageFileHeader(const char *cami, DESCRIPCIO_TIFF *d)
{
    FILE *f = ObreFitxer(cami, "rb");
    if (!f)
    {
        InitImageFileHeader(d);
        char avis[512] = "";
        AfegeixAvisCamiLlarg(cami, avis, sizeof avis);
        MostraError((FormataMissatge(msg_general::No_puc_obrir_s, cami) + avis).c_str());
        return TIFF_NO_OBERT;
    }
    // The size of the stream itself bounds every position read.
    LECTOR_TIFF l{f, 0, false, false};
    if (fseeko(f, 0, SEEK_END) == 0)
    {
        const off_t mida = ftello(f);
        if (mida > 0) l.mida = static_cast<uint64_t>(mida);
    }
    int16_t r = ParseImageFileHeader(&l, d);
    if (!DisposicioRajoles(d) && r == 0) r = TIFF_ENTRADA_REFUSADA;
    if (r == 0 && !MostresCabenAlFitxer(d, l.mida)) r = TIFF_ENTRADA_REFUSADA;
    if (r == 0 && !AmbitGeoreferenciaFinit(d)) r = TIFF_ENTRADA_REFUSADA;
    if (ferror(f))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
        fclose(f);
        return TIFF_ERROR_LECTURA;
    }
    if (fclose(f) != 0)
    {
        MostraErrorMissatge(msg_general::Error_en_tancar_fitxer_s, cami);
        return TIFF_ERROR_LECTURA;
    }
    return r;
}

void CantoEscalaIPuntLligamTIFF(const DESCRIPCIO_TIFF *d, double *min_x, double *max_y)
{
    // The tie point names the raster position it stands for; with PixelIsPoint that position
    // is a cell's centre.
    const double mig = d->GTRasterTypeGeoKey == 2 ? 0.5 : 0.0;
    *min_x = d->TiePointX - (d->TiePointI + mig) * d->PixelScaleX;
    *max_y = d->TiePointY + (d->TiePointJ + mig) * d->PixelScaleY;
}

void FreeImageFileHeader(DESCRIPCIO_TIFF *d)
{
    if (!d) return;
    Allibera(&d->BitsPerSample);
    Allibera(&d->StripOffsets);
    Allibera(&d->StripByteCounts);
    Allibera(&d->TileOffsets);
    Allibera(&d->TileByteCounts);
    Allibera(&d->MinSampleValue);
    Allibera(&d->MaxSampleValue);
    Allibera(&d->SMinSampleValue);
    Allibera(&d->SMaxSampleValue);
    Allibera(&d->TransferFunction);
    Allibera(&d->ColorMapRed);
    Allibera(&d->ColorMapGreen);
    Allibera(&d->ColorMapBlue);
    Allibera(&d->FreeOffsets);
    Allibera(&d->FreeByteCounts);
    Allibera(&d->GrayResponseCurve);
    Allibera(&d->SampleFormat);
    Allibera(&d->DocumentName);
    Allibera(&d->ImageDescription);
    Allibera(&d->Make);
    Allibera(&d->Model);
    Allibera(&d->Software);
    Allibera(&d->DateTime);
    Allibera(&d->PageName);
    Allibera(&d->NoData);
}
