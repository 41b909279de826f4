// Banded JPEG rasters over libjpeg.
//
// Each public operation arms the recovery point of its handle (a setjmp in a small function that
// owns no C++ object) and calls a worker; a libjpeg error long-jumps back there after its message,
// and the operation destroys the libjpeg structure and fails. Workers hold nothing that needs a
// destructor while libjpeg runs.
#include "formats/jpeg_banded.h"

#include "general/byte_moves.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "img/img_row_index.h"
#include "messages/general.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <jerror.h>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define KX_PLANS_SSSE3 1
#endif

namespace
{
#ifdef KX_PLANS_SSSE3
// Splitting interleaved samples into planes, and joining them, byte by byte costs as much as
// the decoding itself; processors with SSSE3 move 16 pixels at a time with byte shuffles. Masks
// of the split: [plane][input vector][output byte] (0x80 gives 0); of the join: [output
// vector][plane][output byte].
struct MASCARES_PLANS
{
    alignas(16) uint8_t separa[3][3][16];
    alignas(16) uint8_t uneix[3][3][16];
};

constexpr MASCARES_PLANS FesMascaresPlans()
{
    MASCARES_PLANS t{};
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++)
            for (int k = 0; k < 16; k++)
            {
                const int idx = 3 * k + a; // plane a of pixel k in the 48 interleaved bytes
                t.separa[a][b][k] = idx / 16 == b ? static_cast<uint8_t>(idx % 16) : 0x80;
                const int o = 16 * a + k; // byte k of output vector a
                t.uneix[a][b][k] = o % 3 == b ? static_cast<uint8_t>(o / 3) : 0x80;
            }
    return t;
}
constexpr MASCARES_PLANS MASCARES = FesMascaresPlans();

// The pixels split 16 at a time: how many were.
__attribute__((target("ssse3"))) uint32_t SeparaSSSE3(uint8_t *const *plans, const uint8_t *fila, uint32_t n)
{
    const __m128i *m = reinterpret_cast<const __m128i *>(&MASCARES.separa[0][0][0]);
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16, fila += 48)
    {
        const __m128i v[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i *>(fila)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(fila + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(fila + 32))};
        for (int p = 0; p < 3; p++)
        {
            const __m128i x =
                _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v[0], _mm_load_si128(m + 3 * p)),
                                          _mm_shuffle_epi8(v[1], _mm_load_si128(m + 3 * p + 1))),
                             _mm_shuffle_epi8(v[2], _mm_load_si128(m + 3 * p + 2)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(plans[p] + i), x);
        }
    }
    return i;
}

// The pixels joined 16 at a time: how many were.
__attribute__((target("ssse3"))) uint32_t UneixSSSE3(uint8_t *fila, const uint8_t *const *plans, uint32_t n)
{
    const __m128i *m = reinterpret_cast<const __m128i *>(&MASCARES.uneix[0][0][0]);
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16, fila += 48)
    {
        const __m128i p[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i *>(plans[0] + i)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(plans[1] + i)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(plans[2] + i))};
        for (int o = 0; o < 3; o++)
        {
            const __m128i x =
                _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(p[0], _mm_load_si128(m + 3 * o)),
                                          _mm_shuffle_epi8(p[1], _mm_load_si128(m + 3 * o + 1))),
                             _mm_shuffle_epi8(p[2], _mm_load_si128(m + 3 * o + 2)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(fila + 16 * o), x);
        }
    }
    return i;
}

bool TeSSSE3()
{
    static const bool te = __builtin_cpu_supports("ssse3");
    return te;
}
#endif

// The height of strip s of a file of h rows in strips of r rows.
int32_t AlcadaFranja(int32_t s, int32_t n_franges, int32_t h, int32_t r)
{
    if (s + 1 < n_franges) return r;
    return h % r == 0 ? r : h % r;
}

// ---- Writer ----

// Sets up and starts one stream of `alcada` rows.
void IniciaCompressio(ESCRIPTOR_JPEG_FRANGES *e, uint32_t alcada)
{
    jpeg_compress_struct *c = &e->info;
    c->err = IniciaGestorErrorsJPEG(&e->gestor, e->gestor.nom);
    jpeg_create_compress(c);
    c->in_color_space = JCS_RGB;
    c->input_components = 3;
    jpeg_set_defaults(c);
    jpeg_set_quality(c, e->qualitat, FALSE);
    c->image_width = e->amplada;
    c->image_height = alcada;
    e->fila = (*c->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(c), JPOOL_IMAGE, e->amplada * 3, 1);
    e->n_files_fila = 1;
    if (e->components == 1)
    {
        c->in_color_space = JCS_GRAYSCALE;
        c->input_components = 1;
    }
    c->data_precision = 8;
    jpeg_default_colorspace(c);
    if (e->components == 1) jpeg_set_colorspace(c, JCS_GRAYSCALE);
    jpeg_stdio_dest(c, e->fitxer);
    jpeg_start_compress(c, TRUE);
}

void FinalitzaCompressio(ESCRIPTOR_JPEG_FRANGES *e)
{
    jpeg_finish_compress(&e->info);
    jpeg_destroy_compress(&e->info);
}

// 0, or 1 after the message.
int PosicioOffset(ESCRIPTOR_JPEG_FRANGES *e, int32_t s)
{
    const long p = ftell(e->fitxer);
    if (p < 0 || p > INT32_MAX)
    {
        MostraErrorMissatge(msg_general::Fitxer_tamany_superior_2_gb_no_suportat);
        return 1;
    }
    e->offsets[s] = static_cast<uint32_t>(p);
    return 0;
}

int EscriuFila(ESCRIPTOR_JPEG_FRANGES *e, uint8_t *const *plans)
{
    if (e->files_franja > 0)
    {
        const int32_t s = e->fila_actual / e->files_franja;
        if (s != e->franja_actual)
        {
            FinalitzaCompressio(e);
            e->franja_actual = s;
            if (PosicioOffset(e, s) != 0) return 1;
            IniciaCompressio(
                e, static_cast<uint32_t>(AlcadaFranja(s, e->n_franges, e->total_files, e->files_franja)));
        }
    }
    EntrellacaFilaJPEG(e->fila[0], plans, e->info.image_width, e->info.input_components);
    jpeg_write_scanlines(&e->info, e->fila, 1);
    e->fila_actual++;
    return 0;
}

// The leading file at the end of the output: 0, or 1 after the message.
int CopiaFitxerPrevi(ESCRIPTOR_JPEG_FRANGES *e, const char *nom_previ)
{
    FILE *previ = ObreFitxer(nom_previ, "rb");
    if (!previ)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_previ);
        return 1;
    }
    const int r = AfegeixFitxerAlFinal(e->fitxer, previ, e->gestor.nom, nom_previ);
    fclose(previ);
    return r != 0 ? 1 : 0;
}

// Opening under the recovery point: 0, or 1 after the message.
int ObreEscriptor(ESCRIPTOR_JPEG_FRANGES *e, const char *nom_previ)
{
    if (e->files_franja == 0)
    {
        IniciaCompressio(e, static_cast<uint32_t>(e->total_files));
        return 0;
    }
    if (nom_previ && CopiaFitxerPrevi(e, nom_previ) != 0) return 1;
    e->franja_actual = 0;
    e->n_franges = e->total_files / e->files_franja + (e->total_files % e->files_franja != 0 ? 1 : 0);
    e->offsets = static_cast<uint32_t *>(calloc(static_cast<size_t>(e->n_franges), sizeof(uint32_t)));
    if (!e->offsets)
    {
        MostraSenseMemoria();
        return 1;
    }
    if (PosicioOffset(e, 0) != 0) return 1;
    IniciaCompressio(e,
                     static_cast<uint32_t>(AlcadaFranja(0, e->n_franges, e->total_files, e->files_franja)));
    return 0;
}

void AlliberaEscriptor(ESCRIPTOR_JPEG_FRANGES *e)
{
    jpeg_destroy_compress(&e->info);
    free(e->offsets);
    free(e);
}

// ---- Reader ----

// Reads the header of the stream at the stream's position and sets the output up; nothing of the
// image is decoded yet.
void LlegeixCapcaleraFlux(LECTOR_JPEG_FRANGES *l)
{
    jpeg_decompress_struct *d = &l->info;
    jpeg_stdio_src(d, l->fitxer);
    jpeg_read_header(d, TRUE);
    d->dither_mode = JDITHER_NONE;
    d->scale_num = 1;
    d->scale_denom = 1;
    // Four-component images are delivered as CMYK and converted to RGB here, never split as
    // three-sample pixels.
    if (d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK) d->out_color_space = JCS_CMYK;
    jpeg_calc_output_dimensions(d);
    l->fila = (*d->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE,
                                      d->output_width * static_cast<JDIMENSION>(d->output_components), 1);
    l->n_files_fila = 1;
}

// A new decompressor on the stream at the stream's position, its header read. Every stream gets a
// new one: tables of an earlier strip are never used for a strip that does not define them, so a
// row decodes the same in any order.
void IniciaDescompressio(LECTOR_JPEG_FRANGES *l)
{
    jpeg_decompress_struct *d = &l->info;
    d->err = IniciaGestorErrorsJPEG(&l->gestor, l->gestor.nom);
    l->gestor.final_es_error = true;
    jpeg_create_decompress(d);
    LimitaMemoriaJPEG(reinterpret_cast<j_common_ptr>(d));
    LlegeixCapcaleraFlux(l);
}

// Where the data of strip s ends: the next strip, or the index after the last; -1 for a plain
// stream (s negative), which ends with the file.
int64_t FiFranja(const LECTOR_JPEG_FRANGES *l, int32_t s)
{
    if (s < 0 || l->files_franja <= 0) return -1;
    return s + 1 < l->n_franges ? static_cast<int64_t>(l->offsets[s + 1]) : l->inici_index;
}

// The whole stream into the coefficient store, its scans counted as jpeg_start_decompress counts
// them.
void AbsorbeixFlux(jpeg_decompress_struct *d)
{
    for (;;)
    {
        if (d->progress) (*d->progress->progress_monitor)(reinterpret_cast<j_common_ptr>(d));
        const int r = jpeg_consume_input(d);
        if (r == JPEG_REACHED_EOI || r == JPEG_SUSPENDED) return;
    }
}

// Starts decoding the stream of strip s (-1: a plain stream) once its frame fits in its data: a
// progressive image is stored whole as coefficients before its first row, and the rows of any
// other would be made up past the data's end. A stream of several scans is decoded in
// buffered-image mode: its coefficients stay, and a row behind the current one is made again from
// them (RecomencaSortida) instead of decoding every scan again.
void ComencaDescompressio(LECTOR_JPEG_FRANGES *l, int32_t s)
{
    jpeg_decompress_struct *d = &l->info;
    ComprovaFotogramaJPEG(d, l->fitxer, FiFranja(l, s));
    d->buffered_image = jpeg_has_multiple_scans(d);
    jpeg_start_decompress(d);
    if (d->buffered_image)
    {
        AbsorbeixFlux(d);
        jpeg_start_output(d, d->input_scan_number);
    }
    l->descomprimint = true;
}

// Back to the first row of the running stream of several scans, from its kept coefficients.
void RecomencaSortida(LECTOR_JPEG_FRANGES *l, int32_t primera_fila)
{
    jpeg_finish_output(&l->info);
    jpeg_start_output(&l->info, l->info.input_scan_number);
    l->fila_actual = primera_fila;
}

// Whether the running stream can give row r without being decoded again: r is ahead in its strip
// (or in the plain stream), or the stream keeps its coefficients.
bool RecomencaSenseDescodificar(const LECTOR_JPEG_FRANGES *l, int32_t r)
{
    if (!l->descomprimint) return false;
    if (l->files_franja > 0 && r / l->files_franja != l->franja_actual) return false;
    return l->info.buffered_image;
}

void FinalitzaDescompressio(LECTOR_JPEG_FRANGES *l)
{
    // Destroying the decompressor abandons the stream: unread rows are no error.
    jpeg_destroy_decompress(&l->info);
    l->descomprimint = false;
}

int PlansEspaiColor(J_COLOR_SPACE espai)
{
    switch (espai)
    {
    case JCS_GRAYSCALE:
        return 1;
    case JCS_RGB:
    case JCS_YCbCr:
    case JCS_CMYK:
    case JCS_YCCK:
        return 3;
    default:
        return 0;
    }
}

// The strip's stream must give rows of the first stream's form: 0, or 1 after message 20.
int ComprovaFranja(LECTOR_JPEG_FRANGES *l, int32_t s)
{
    const jpeg_decompress_struct *d = &l->info;
    if (d->output_width == l->amplada && d->output_components == l->components_sortida &&
        d->jpeg_color_space == l->espai && (d->arith_code != 0) == l->aritmetic &&
        static_cast<int64_t>(d->output_height) ==
            AlcadaFranja(s, l->n_franges, l->total_files, l->files_franja))
        return 0;
    MostraErrorLectura(l->gestor.nom, true);
    return 1;
}

// The stream of strip `s` (-1: the plain stream) must give rows of the first stream's form: 0, or
// 1 after message 20.
int ComprovaFlux(LECTOR_JPEG_FRANGES *l, int32_t s)
{
    if (s >= 0) return ComprovaFranja(l, s);
    if (l->info.output_width == l->amplada && l->info.output_components == l->components_sortida) return 0;
    MostraErrorLectura(l->gestor.nom, true);
    return 1;
}

// Restarts decoding at the offset with a new decompressor, once the stream's header shows rows of
// the expected form: 0, or 1 after the message.
int Repren(LECTOR_JPEG_FRANGES *l, long offset, int32_t s)
{
    FinalitzaDescompressio(l);
    if (fseek(l->fitxer, offset, SEEK_SET) != 0)
    {
        MostraErrorLectura(l->gestor.nom, true);
        return 1;
    }
    IniciaDescompressio(l);
    if (ComprovaFlux(l, s) != 0) return 1;
    ComencaDescompressio(l, s);
    return 0;
}

// One row into the sample row: 0, or 1 after the message when libjpeg delivered none.
int LlegeixFilaMostres(LECTOR_JPEG_FRANGES *l)
{
    const JDIMENSION n = jpeg_read_scanlines(&l->info, l->fila, 1);
    l->fila_actual++;
    if (n == 1) return 0;
    MostraErrorLectura(l->gestor.nom, true);
    return 1;
}

// With `rgb` the triplets go there interleaved, else into the planes.
void CMYKARGB(LECTOR_JPEG_FRANGES *l, uint8_t *const *plans, uint8_t *rgb)
{
    const uint8_t *p = l->fila[0];
    for (uint32_t i = 0; i < l->info.output_width; i++, p += 4)
    {
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        if (!l->cmyk_invertit)
        {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Stored inverted, each sample is the amount of light left: R = (1 - C)(1 - K).
        const uint8_t r = static_cast<uint8_t>((c * k + 127) / 255);
        const uint8_t g = static_cast<uint8_t>((m * k + 127) / 255);
        const uint8_t b = static_cast<uint8_t>((y * k + 127) / 255);
        if (rgb)
        {
            rgb[3 * i] = r;
            rgb[3 * i + 1] = g;
            rgb[3 * i + 2] = b;
        }
        else
        {
            plans[0][i] = r;
            plans[1][i] = g;
            plans[2][i] = b;
        }
    }
}

// Whether row r lies at or after the row whose stream failed to decode, in the same stream.
bool FilaDespresDeFallada(const LECTOR_JPEG_FRANGES *l, int32_t r)
{
    if (l->fila_fallida_mes_u == 0) return false;
    const int32_t f = l->fila_fallida_mes_u - 1;
    if (r < f) return false;
    return l->files_franja <= 0 || r / l->files_franja == f / l->files_franja;
}

// Row r into the planes, or, with `entrellacada`, as interleaved samples there.
int LlegeixFila(LECTOR_JPEG_FRANGES *l, uint8_t *const *plans, uint8_t *entrellacada, int32_t r)
{
    const int32_t c = l->fila_actual;
    if (RecomencaSenseDescodificar(l, r))
    {
        // Rows ahead follow on; a row behind restarts the output from the kept coefficients.
        if (r < c) RecomencaSortida(l, l->files_franja > 0 ? l->franja_actual * l->files_franja : 0);
        while (l->fila_actual < r)
            if (LlegeixFilaMostres(l) != 0) return 1;
    }
    else if (l->files_franja > 0)
    {
        const int32_t R = l->files_franja, s = r / R;
        int32_t k;
        if (!l->descomprimint || s != l->franja_actual || r < c)
        {
            l->franja_actual = s;
            l->fila_actual = s * R;
            if (Repren(l, l->offsets[s], s) != 0) return 1;
            k = 0;
        }
        else
            k = c % R;
        for (; k < r % R; k++)
            if (LlegeixFilaMostres(l) != 0) return 1;
        l->fila_actual = r;
    }
    else if (!l->descomprimint || r != c)
    {
        l->fila_actual = 0;
        if (Repren(l, 0, -1) != 0) return 1;
        for (int32_t k = 0; k < r; k++)
            if (LlegeixFilaMostres(l) != 0) return 1;
        l->fila_actual = r;
    }
    if (entrellacada && l->info.output_components != 4)
    {
        // Grey and RGB samples come from libjpeg as the caller wants them: straight into its row.
        JSAMPROW desti = entrellacada;
        const JDIMENSION n = jpeg_read_scanlines(&l->info, &desti, 1);
        l->fila_actual++;
        if (n == 1) return 0;
        MostraErrorLectura(l->gestor.nom, true);
        return 1;
    }
    if (LlegeixFilaMostres(l) != 0) return 1;
    if (l->info.output_components == 4)
        CMYKARGB(l, plans, entrellacada);
    else
        DesentrellacaFilaJPEG(plans, l->fila[0], l->info.output_width, l->info.output_components);
    return 0;
}

// The strip offsets of the index at the stream's position: 0, or 1 after the message.
int LlegeixIndex(LECTOR_JPEG_FRANGES *l, int32_t amplada_entrada, uint32_t n_files, uint32_t per_franja)
{
    const long inici = ftell(l->fitxer);
    const int32_t mida = DonaMidaFitxerObert(l->fitxer);
    if (inici < 32 || mida < 0)
    {
        MostraErrorLectura(l->gestor.nom, true);
        return 1;
    }
    // Entries lie between the block's head and the tail.
    const int64_t max_entrades = (static_cast<int64_t>(mida) - 32 - inici) / amplada_entrada;
    if (per_franja < 2)
    {
        // An index of one row per strip records neither count: its entries are the rows.
        per_franja = 1;
        n_files = static_cast<uint32_t>(max_entrades > 0 ? max_entrades : 0);
    }
    if (n_files == 0 || n_files > INT32_MAX)
    {
        MostraErrorLectura(l->gestor.nom, true);
        return 1;
    }
    const int64_t n = (static_cast<int64_t>(n_files) + per_franja - 1) / per_franja;
    if (n > max_entrades)
    {
        MostraErrorLectura(l->gestor.nom, true);
        return 1;
    }
    l->offsets = static_cast<uint32_t *>(calloc(static_cast<size_t>(n), sizeof(uint32_t)));
    if (!l->offsets)
    {
        MostraSenseMemoria();
        return 1;
    }
    l->total_files = static_cast<int32_t>(n_files);
    l->inici_index = inici - 32;
    l->files_franja = static_cast<int32_t>(per_franja > INT32_MAX ? INT32_MAX : per_franja);
    l->n_franges = static_cast<int32_t>(n);
    if (!LlegeixEntradesIndexFilesIMG(l->fitxer, amplada_entrada, l->offsets, l->n_franges, inici - 32))
    {
        if (amplada_entrada == 8)
            MostraErrorMissatge(msg_general::Fitxer_tamany_superior_2_gb_no_suportat);
        else
            MostraErrorLectura(l->gestor.nom, true);
        return 1;
    }
    for (int32_t i = 1; i < l->n_franges; i++)
        if (l->offsets[i] <= l->offsets[i - 1])
        {
            MostraErrorLectura(l->gestor.nom, true);
            return 1;
        }
    return 0;
}

int ObreLector(LECTOR_JPEG_FRANGES *l)
{
    uint32_t n_files = 0, per_franja = 0;
    const int32_t w = TrobaIndexFilesIMG(l->fitxer, 0, &n_files, &per_franja);
    long inici = 0;
    if (w > 0)
    {
        if (LlegeixIndex(l, w, n_files, per_franja) != 0) return 1;
        inici = l->offsets[0];
    }
    else
        l->files_franja = 0;
    if (fseek(l->fitxer, inici, SEEK_SET) != 0)
    {
        MostraErrorLectura(l->gestor.nom, true);
        return 1;
    }
    l->fila_actual = 0;
    l->franja_actual = 0;
    // Only the header: the size and facts never decode pixels, and the first row read starts
    // the stream it lies in.
    IniciaDescompressio(l);
    l->amplada = l->info.output_width;
    l->components_sortida = l->info.output_components;
    l->espai = l->info.jpeg_color_space;
    l->cmyk_invertit = l->info.saw_Adobe_marker;
    l->aritmetic = l->info.arith_code != 0;
    l->plans = PlansEspaiColor(l->espai);
    if (l->info.output_components != 1 && l->info.output_components != 3 && l->info.output_components != 4)
        l->plans = 0;
    if (l->files_franja == 0)
    {
        if (l->info.image_height > INT32_MAX) l->info.image_height = INT32_MAX;
        l->total_files = static_cast<int32_t>(l->info.image_height);
    }
    else if (ComprovaFranja(l, 0) != 0)
        return 1;
    return 0;
}

// A failed read: the stream is given up and the next read starts it again. 1.
int AbandonaLectura(LECTOR_JPEG_FRANGES *l)
{
    l->gestor.salt = nullptr;
    FinalitzaDescompressio(l);
    return 1;
}

void AlliberaLector(LECTOR_JPEG_FRANGES *l)
{
    jpeg_destroy_decompress(&l->info);
    free(l->offsets);
    free(l);
}
} // namespace

ESCRIPTOR_JPEG_FRANGES *ObreEscripturaJPEGFranges(FILE *fitxer, const char *nom, int components,
                                                  uint16_t qualitat, uint32_t amplada, uint32_t files,
                                                  uint32_t files_franja, const char *nom_previ)
{
    if (!fitxer) return nullptr;
    if (files == 0 || files > INT32_MAX || files_franja > INT32_MAX)
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return nullptr;
    }
    // Volatile: read again after a long jump.
    ESCRIPTOR_JPEG_FRANGES *volatile e =
        static_cast<ESCRIPTOR_JPEG_FRANGES *>(calloc(1, sizeof(ESCRIPTOR_JPEG_FRANGES)));
    if (!e)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    e->fitxer = fitxer;
    e->gestor.nom = nom;
    e->qualitat = qualitat;
    e->total_files = static_cast<int32_t>(files);
    e->files_franja = static_cast<int32_t>(files_franja);
    e->components = components == 1 ? 1 : 3;
    e->amplada = amplada;
    jmp_buf salt;
    e->gestor.salt = &salt;
    if (setjmp(salt) != 0)
    {
        AlliberaEscriptor(e);
        return nullptr;
    }
    const int r = ObreEscriptor(e, nom_previ);
    e->gestor.salt = nullptr;
    if (r != 0)
    {
        AlliberaEscriptor(e);
        return nullptr;
    }
    return e;
}

namespace
{
// A failed write: the stream is given up and the failure stays for the close. 1.
int AbandonaEscriptura(ESCRIPTOR_JPEG_FRANGES *e)
{
    e->gestor.salt = nullptr;
    jpeg_destroy_compress(&e->info);
    e->fallat = true;
    return 1;
}

int TancaEscriptor(ESCRIPTOR_JPEG_FRANGES *e)
{
    // A strip that received all its rows does not see the rows missing after it.
    if (e->fila_actual < e->total_files) ERREXIT(&e->info, JERR_TOO_LITTLE_DATA);
    FinalitzaCompressio(e);
    if (e->files_franja > 0 &&
        EscriuIndexFilesIMG(e->fitxer, e->total_files, e->files_franja, e->offsets) != 0)
        return 1;
    if (fflush(e->fitxer) != 0 || ferror(e->fitxer))
    {
        MostraErrorEscriptura(e->gestor.nom);
        return 1;
    }
    return 0;
}
} // namespace

int EscriuFilaJPEGFranges(ESCRIPTOR_JPEG_FRANGES *escriptor, uint8_t *const *plans)
{
    if (!escriptor || escriptor->fallat || escriptor->fila_actual >= escriptor->total_files) return 1;
    jmp_buf salt;
    escriptor->gestor.salt = &salt;
    if (setjmp(salt) != 0) return AbandonaEscriptura(escriptor);
    const int r = EscriuFila(escriptor, plans);
    escriptor->gestor.salt = nullptr;
    return r != 0 ? AbandonaEscriptura(escriptor) : 0;
}

int TancaEscripturaJPEGFranges(ESCRIPTOR_JPEG_FRANGES *escriptor)
{
    if (!escriptor) return 1;
    volatile int r = 1;
    if (!escriptor->fallat)
    {
        jmp_buf salt;
        escriptor->gestor.salt = &salt;
        if (setjmp(salt) == 0) r = TancaEscriptor(escriptor);
        escriptor->gestor.salt = nullptr;
    }
    AlliberaEscriptor(escriptor);
    return r;
}

LECTOR_JPEG_FRANGES *ObreLecturaJPEGFranges(FILE *fitxer, const char *nom)
{
    if (!fitxer) return nullptr;
    // Volatile: read again after a long jump.
    LECTOR_JPEG_FRANGES *volatile l =
        static_cast<LECTOR_JPEG_FRANGES *>(calloc(1, sizeof(LECTOR_JPEG_FRANGES)));
    if (!l)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    l->fitxer = fitxer;
    l->gestor.nom = nom;
    jmp_buf salt;
    l->gestor.salt = &salt;
    if (setjmp(salt) != 0)
    {
        AlliberaLector(l);
        return nullptr;
    }
    const int r = ObreLector(l);
    l->gestor.salt = nullptr;
    if (r != 0)
    {
        AlliberaLector(l);
        return nullptr;
    }
    return l;
}

namespace
{
// Abandons the stream that failed, noting the row its decoding stopped at.
int AbandonaLecturaFallada(LECTOR_JPEG_FRANGES *lector)
{
    lector->fila_fallida_mes_u = lector->fila_actual + 1;
    return AbandonaLectura(lector);
}

// The read of the row the handle was asked for, under the recovery point.
int LlegeixFilaRecuperable(LECTOR_JPEG_FRANGES *lector, uint8_t *const *plans, uint8_t *entrellacada)
{
    if (FilaDespresDeFallada(lector, lector->fila_demanada))
    {
        MostraErrorLectura(lector->gestor.nom, true);
        return 1;
    }
    jmp_buf salt;
    lector->gestor.salt = &salt;
    if (setjmp(salt) != 0) return AbandonaLecturaFallada(lector);
    const int resultat = LlegeixFila(lector, plans, entrellacada, lector->fila_demanada);
    lector->gestor.salt = nullptr;
    return resultat != 0 ? AbandonaLecturaFallada(lector) : 0;
}
} // namespace

namespace
{
// The checks of a row asked for, then its read: 0, or 1 after the message.
int LlegeixFilaDemanada(LECTOR_JPEG_FRANGES *lector, uint8_t *const *plans, uint8_t *entrellacada, int32_t fila)
{
    const int32_t r = fila < 0 ? lector->fila_actual : fila;
    if (r >= lector->total_files)
    {
        MostraErrorLectura(lector->gestor.nom);
        return 1;
    }
    if (lector->plans == 0)
    {
        MostraErrorFormat("%s (%s)", TEXT_ESPAI_COLOR_DESCONEGUT,
                          lector->gestor.nom ? lector->gestor.nom : "");
        return 1;
    }
    lector->fila_demanada = r;
    return LlegeixFilaRecuperable(lector, plans, entrellacada);
}
} // namespace

int LlegeixFilaJPEGFranges(LECTOR_JPEG_FRANGES *lector, uint8_t *const *plans, int32_t fila)
{
    if (!lector) return 1;
    return LlegeixFilaDemanada(lector, plans, nullptr, fila);
}

int LlegeixFilaEntrellacadaJPEGFranges(LECTOR_JPEG_FRANGES *lector, uint8_t *fila_mostres, int32_t fila)
{
    if (!lector) return 1;
    return LlegeixFilaDemanada(lector, nullptr, fila_mostres, fila);
}

void ComprovaFrangesJPEG(j_decompress_ptr info, const LECTOR_JPEG_FRANGES *lector)
{
    if (!lector || lector->files_franja <= 0 || lector->n_franges <= 0) return;
    const int32_t R = lector->files_franja, n = lector->n_franges;
    const uint64_t columnes = (uint64_t(lector->amplada) + 7) / 8;
    const auto files_blocs = [](int32_t files) { return (uint64_t(files) + 7) / 8; };
    const uint64_t blocs = columnes * (uint64_t(n - 1) * files_blocs(R) +
                                       files_blocs(AlcadaFranja(n - 1, n, lector->total_files, R)));
    // Each strip's scan data, up to its EOI or the next strip, until they can carry the blocks.
    const uint64_t prou = BytesMinimsBlocsJPEG(blocs, info->arith_code != 0);
    uint64_t bytes = 0;
    for (int32_t s = 0; s < n && bytes < prou; s++)
    {
        const uint64_t b = BytesEscombratsJPEG(lector->fitxer, lector->offsets[s], false,
                                               info->arith_code != 0, FiFranja(lector, s), prou - bytes);
        if (b == UINT64_MAX)
        {
            bytes = UINT64_MAX;
            break;
        }
        bytes += b;
    }
    ComprovaBlocsJPEG(info, blocs, bytes);
}

void TancaLecturaJPEGFranges(LECTOR_JPEG_FRANGES *lector)
{
    if (lector) AlliberaLector(lector);
}

int DonaComponentsJPEGFranges(const LECTOR_JPEG_FRANGES *lector)
{
    return lector ? lector->plans : 0;
}

ESCRIPTOR_JPEG_FRANGES *IniciaCompressioJPEGFranges(ESCRIPTOR_JPEG_FRANGES *escriptor, FILE *fitxer,
                                                    const char *nom, int components, uint16_t qualitat,
                                                    uint32_t amplada, uint32_t alcada)
{
    if (!escriptor || !fitxer) return nullptr;
    escriptor->fitxer = fitxer;
    escriptor->gestor.nom = nom;
    escriptor->components = components == 1 ? 1 : 3;
    escriptor->qualitat = qualitat;
    escriptor->amplada = amplada;
    jmp_buf salt;
    escriptor->gestor.salt = &salt;
    if (setjmp(salt) != 0)
    {
        AbandonaEscriptura(escriptor);
        return nullptr;
    }
    IniciaCompressio(escriptor, alcada);
    escriptor->gestor.salt = nullptr;
    return escriptor;
}

int FinalitzaCompressioJPEGFranges(ESCRIPTOR_JPEG_FRANGES *escriptor)
{
    if (!escriptor) return 1;
    jmp_buf salt;
    escriptor->gestor.salt = &salt;
    if (setjmp(salt) != 0) return AbandonaEscriptura(escriptor);
    FinalitzaCompressio(escriptor);
    escriptor->gestor.salt = nullptr;
    return 0;
}

LECTOR_JPEG_FRANGES *IniciaDescompressioJPEGFranges(LECTOR_JPEG_FRANGES *lector, FILE *fitxer,
                                                    const char *nom)
{
    if (!lector || !fitxer) return nullptr;
    lector->fitxer = fitxer;
    lector->gestor.nom = nom;
    jmp_buf salt;
    lector->gestor.salt = &salt;
    if (setjmp(salt) != 0)
    {
        AbandonaLectura(lector);
        return nullptr;
    }
    IniciaDescompressio(lector);
    ComencaDescompressio(lector, -1);
    lector->gestor.salt = nullptr;
    return lector;
}

void FinalitzaDescompressioJPEGFranges(LECTOR_JPEG_FRANGES *lector)
{
    if (lector) FinalitzaDescompressio(lector);
}

int EntrellacaFilaJPEG(uint8_t *fila, const uint8_t *const *plans, uint32_t n, int components)
{
    if (components == 1)
    {
        memcpy(fila, plans[0], n);
        return 0;
    }
    uint32_t i = 0;
#ifdef KX_PLANS_SSSE3
    if (TeSSSE3())
    {
        i = UneixSSSE3(fila, plans, n);
        fila += 3 * static_cast<size_t>(i);
    }
#endif
    const uint8_t *__restrict r = plans[0], *__restrict g = plans[1], *__restrict b = plans[2];
    for (; i < n; i++, fila += 3)
    {
        fila[0] = r[i];
        fila[1] = g[i];
        fila[2] = b[i];
    }
    return 0;
}

int DesentrellacaFilaJPEG(uint8_t *const *plans, const uint8_t *fila, uint32_t n, int components)
{
    if (components == 1)
    {
        memcpy(plans[0], fila, n);
        return 0;
    }
    uint32_t i = 0;
#ifdef KX_PLANS_SSSE3
    if (TeSSSE3()) i = SeparaSSSE3(plans, fila, n);
#endif
    uint8_t *__restrict r = plans[0], *__restrict g = plans[1], *__restrict b = plans[2];
    const uint8_t *__restrict s = fila + 3 * static_cast<size_t>(i);
    for (; i < n; i++, s += 3)
    {
        r[i] = s[0];
        g[i] = s[1];
        b[i] = s[2];
    }
    return 0;
}
