#include "formats/gif_reader.h"

#include "formats/jpeg_errors.h"
#include "general/file_operations.h"

#include <jerror.h>

#include <algorithm>
#include <cstring>

namespace
{
constexpr int MAX_CODIS = 4096;
constexpr int MIDA_BUFFER_CODIS = 260;
// A 12-bit code gives at most 4096 pixels: each byte of LZW data, at most 2731.
constexpr uint64_t MAX_PIXELS_BYTE_LZW = 2731;
} // namespace

struct FONT_GIF
{
    MODUL_FONT pub;
    j_compress_ptr info;
    JSAMPARRAY mapa;
    uint8_t buffer_codis[MIDA_BUFFER_CODIS];
    int final_bytes, bits_valids, bit_seguent;
    bool sense_blocs;
    int mida_codi_entrada;
    int codi_neteja, codi_final;
    int amplada_codi, limit_creixement, codi_lliure;
    bool primera_vegada;
    int codi_anterior, primer_byte;
    uint16_t *prefix;
    uint8_t *sufix;
    // The length of each code's string, so that a string that fits in the row is written there
    // directly instead of through the stack.
    uint16_t *longitud;
    uint8_t *pila;
    int cim_pila;
    bool entrellacada;
    bool nomes_capcalera;
    jvirt_sarray_ptr imatge;
    JDIMENSION fila_actual, inici_pas2, inici_pas3, inici_pas4;
    JSAMPARRAY *sortida_mapa;
    int *sortida_n_colors;
    int *sortida_transparencia;
    uint8_t *sortida_index;
};

namespace
{
int LlegeixByte(FONT_GIF *f)
{
    const int c = getc(f->pub.fitxer_entrada);
    if (c == EOF) ERREXIT(f->info, JERR_INPUT_EOF);
    return c;
}

void LlegeixBytes(FONT_GIF *f, uint8_t *on, size_t n)
{
    if (fread(on, 1, n, f->pub.fitxer_entrada) != n) ERREXIT(f->info, JERR_INPUT_EOF);
}

// A data sub-block into buf; its length (0 ends the data).
int LlegeixSubbloc(FONT_GIF *f, uint8_t *buf)
{
    const int n = LlegeixByte(f);
    if (n > 0) LlegeixBytes(f, buf, static_cast<size_t>(n));
    return n;
}

void SaltaSubblocs(FONT_GIF *f)
{
    uint8_t buf[256];
    while (LlegeixSubbloc(f, buf) > 0)
    {
    }
}

// A sub-block of the pixel data. The data of a cut file ends like data without its terminating
// block (warning 1024, zeros for the rest) instead of losing the rows already read.
int LlegeixSubblocDades(FONT_GIF *f, uint8_t *buf)
{
    const int n = getc(f->pub.fitxer_entrada);
    if (n == EOF || n == 0) return 0;
    if (fread(buf, 1, static_cast<size_t>(n), f->pub.fitxer_entrada) != static_cast<size_t>(n)) return 0;
    return n;
}

void LlegeixTaulaColors(FONT_GIF *f, int n)
{
    uint8_t rgb[3];
    for (int i = 0; i < n; i++)
    {
        LlegeixBytes(f, rgb, 3);
        f->mapa[0][i] = rgb[0];
        f->mapa[1][i] = rgb[1];
        f->mapa[2][i] = rgb[2];
    }
    if (f->sortida_mapa) *f->sortida_mapa = f->mapa;
    if (f->sortida_n_colors) *f->sortida_n_colors = n;
}

void ReiniciaDescodificador(FONT_GIF *f)
{
    f->amplada_codi = f->mida_codi_entrada + 1;
    f->limit_creixement = f->codi_neteja * 2;
    f->codi_lliure = f->codi_neteja + 2;
    f->cim_pila = 0;
}

void IniciaDescodificador(FONT_GIF *f)
{
    f->final_bytes = 2;
    f->bits_valids = 0;
    f->bit_seguent = 0;
    f->sense_blocs = false;
    f->codi_neteja = 1 << f->mida_codi_entrada;
    f->codi_final = f->codi_neteja + 1;
    f->primera_vegada = true;
    ReiniciaDescodificador(f);
}

// The next sub-block of codes after the two last bytes of the one before; false, after the
// warning, when the data have ended.
bool RecarregaCodis(FONT_GIF *f)
{
    if (f->sense_blocs)
    {
        WARNMS(f->info, JWRN_GIF_NOMOREDATA);
        return false;
    }
    f->buffer_codis[0] = f->buffer_codis[f->final_bytes - 2];
    f->buffer_codis[1] = f->buffer_codis[f->final_bytes - 1];
    const int n = LlegeixSubblocDades(f, f->buffer_codis + 2);
    if (n == 0)
    {
        f->sense_blocs = true;
        WARNMS(f->info, JWRN_GIF_NOMOREDATA);
        return false;
    }
    f->bit_seguent = (f->bit_seguent - f->bits_valids) + 16;
    f->final_bytes = 2 + n;
    f->bits_valids = f->final_bytes * 8;
    return true;
}

// One code; the refill, once a sub-block, stays out of line so that this inlines.
inline int CodiSeguent(FONT_GIF *f)
{
    while (f->bit_seguent + f->amplada_codi > f->bits_valids)
        if (!RecarregaCodis(f)) return f->codi_final;
    const int byte = f->bit_seguent >> 3;
    const uint32_t acc = static_cast<uint32_t>(f->buffer_codis[byte]) |
                         (static_cast<uint32_t>(f->buffer_codis[byte + 1]) << 8) |
                         (static_cast<uint32_t>(f->buffer_codis[byte + 2]) << 16);
    const int codi = static_cast<int>((acc >> (f->bit_seguent & 7)) & ((1u << f->amplada_codi) - 1));
    f->bit_seguent += f->amplada_codi;
    return codi;
}

// A new table entry, code anterior's string followed by its first byte, once a code is read.
inline void AfegeixCodi(FONT_GIF *f)
{
    if (f->codi_lliure < MAX_CODIS)
    {
        f->prefix[f->codi_lliure] = static_cast<uint16_t>(f->codi_anterior);
        f->sufix[f->codi_lliure] = static_cast<uint8_t>(f->primer_byte);
        f->longitud[f->codi_lliure] = static_cast<uint16_t>(f->longitud[f->codi_anterior] + 1);
        f->codi_lliure++;
        if (f->codi_lliure >= f->limit_creixement && f->amplada_codi < 12)
        {
            f->amplada_codi++;
            f->limit_creixement <<= 1;
        }
    }
}

// Code `codi`, just read: its first pixel, the rest of its string left on the stack.
int DescodificaCodi(FONT_GIF *f, int codi)
{
    if (codi == f->codi_neteja)
    {
        ReiniciaDescodificador(f);
        do
            codi = CodiSeguent(f);
        while (codi == f->codi_neteja);
        if (codi > f->codi_neteja)
        {
            WARNMS(f->info, JWRN_GIF_BADDATA);
            codi = 0;
        }
        f->codi_anterior = codi;
        f->primer_byte = codi;
        return codi;
    }
    if (codi == f->codi_final)
    {
        if (!f->sense_blocs)
        {
            uint8_t buf[256];
            while (LlegeixSubblocDades(f, buf) > 0)
            {
            }
            f->sense_blocs = true;
        }
        WARNMS(f->info, JWRN_GIF_ENDCODE);
        return 0;
    }

    int entrant = codi;
    if (codi >= f->codi_lliure)
    {
        if (codi > f->codi_lliure)
        {
            WARNMS(f->info, JWRN_GIF_BADDATA);
            entrant = 0;
        }
        f->pila[f->cim_pila++] = static_cast<uint8_t>(f->primer_byte);
        codi = f->codi_anterior;
    }
    // Prefixes always name earlier codes, so the walk ends; the bound keeps a damaged table
    // from running past the stack all the same.
    // In locals: a byte stored on the stack could otherwise be any field of the record, to be
    // read again at every step.
    {
        uint8_t *const pila = f->pila;
        const uint8_t *const sufix = f->sufix;
        const uint16_t *const prefix = f->prefix;
        const int neteja = f->codi_neteja;
        int cim = f->cim_pila;
        while (codi >= neteja && cim < MAX_CODIS)
        {
            pila[cim++] = sufix[codi];
            codi = prefix[codi];
        }
        f->cim_pila = cim;
    }
    if (codi >= f->codi_neteja) codi = 0;
    f->primer_byte = codi;
    AfegeixCodi(f);
    f->codi_anterior = entrant;
    return f->primer_byte;
}

int PixelSeguent(FONT_GIF *f)
{
    int codi;
    if (f->primera_vegada)
    {
        f->primera_vegada = false;
        codi = f->codi_neteja;
    }
    else
    {
        if (f->cim_pila > 0) return f->pila[--f->cim_pila];
        codi = CodiSeguent(f);
    }
    return DescodificaCodi(f, codi);
}

// Code `codi`, just read, written straight into desti when it names a pixel or a string of the
// table that fits in the n pixels there: the pixels written, or 0 when the code is left to
// DescodificaCodi (clear and end codes, codes past the table, strings that run into the next
// row). The table grows as DescodificaCodi grows it.
JDIMENSION CadenaDirecta(FONT_GIF *f, int codi, JSAMPLE *desti, JDIMENSION n)
{
    const int neteja = f->codi_neteja;
    if (codi >= f->codi_lliure || (codi >= neteja && codi <= f->codi_final)) return 0;
    const JDIMENSION longitud = f->longitud[codi];
    if (longitud > n) return 0;
    const uint8_t *const sufix = f->sufix;
    const uint16_t *const prefix = f->prefix;
    JSAMPLE *p = desti + longitud;
    int c = codi;
    // Every entry's length is its prefix's plus one, so the walk ends at desti; the bound keeps
    // it there all the same.
    while (c >= neteja && p > desti + 1)
    {
        *--p = sufix[c];
        c = prefix[c];
    }
    if (c >= neteja) c = 0;
    *--p = static_cast<JSAMPLE>(c);
    f->primer_byte = c;
    AfegeixCodi(f);
    f->codi_anterior = codi;
    return longitud;
}

// The next n pixels as indices, as n calls of PixelSeguent give them: the rest of a code's
// string leaves the stack in one pass instead of one call a pixel, and a string that fits in
// the row goes there without the stack.
void PixelsSeguents(FONT_GIF *f, JSAMPLE *desti, JDIMENSION n)
{
    JDIMENSION i = 0;
    while (i < n)
    {
        if (f->primera_vegada)
            desti[i++] = static_cast<JSAMPLE>(PixelSeguent(f));
        else if (f->cim_pila > 0)
        {
            const JDIMENSION k = std::min<JDIMENSION>(static_cast<JDIMENSION>(f->cim_pila), n - i);
            const uint8_t *p = f->pila + f->cim_pila;
            for (JDIMENSION j = 0; j < k; j++)
                desti[i + j] = *--p;
            f->cim_pila -= static_cast<int>(k);
            i += k;
        }
        else
        {
            const int codi = CodiSeguent(f);
            const JDIMENSION k = CadenaDirecta(f, codi, desti + i, n - i);
            if (k > 0)
                i += k;
            else
                desti[i++] = static_cast<JSAMPLE>(DescodificaCodi(f, codi));
        }
    }
}

void ExpandeixFila(FONT_GIF *f, const JSAMPLE *index, JSAMPLE *sortida)
{
    const JDIMENSION amplada = f->info->image_width;
    if (f->sortida_mapa)
    {
        memcpy(sortida, index, amplada);
        return;
    }
    for (JDIMENSION i = 0; i < amplada; i++)
    {
        *sortida++ = f->mapa[0][index[i]];
        *sortida++ = f->mapa[1][index[i]];
        *sortida++ = f->mapa[2][index[i]];
    }
}

// Rows of a plain image are decoded as they are asked for. The row where the image data end is
// given with zeros after them, as a damaged image shows; a row that begins past their end has
// nothing of the file to give and is refused, so that a header cannot make the reader produce
// rows of zeros for as long as it declares.
JDIMENSION LlegeixFilaFontGIF(j_compress_ptr info, MODUL_FONT *modul)
{
    FONT_GIF *f = reinterpret_cast<FONT_GIF *>(modul);
    JSAMPLE *p = modul->buffer[0];
    // Once the blocks have run out, the data ended at or before this row's first pixel.
    const int primer = PixelSeguent(f);
    if (f->sense_blocs) ERREXIT(info, JWRN_GIF_ENDCODE);
    if (f->sortida_mapa)
    {
        p[0] = static_cast<JSAMPLE>(primer);
        PixelsSeguents(f, p + 1, info->image_width - 1);
        return 1;
    }
    for (JDIMENSION i = 0; i < info->image_width; i++)
    {
        const int c = i == 0 ? primer : PixelSeguent(f);
        if (f->sortida_mapa)
            *p++ = static_cast<JSAMPLE>(c);
        else
        {
            *p++ = f->mapa[0][c];
            *p++ = f->mapa[1][c];
            *p++ = f->mapa[2][c];
        }
    }
    return 1;
}

JDIMENSION LlegeixFilaEntrellacadaGIF(j_compress_ptr info, MODUL_FONT *modul)
{
    FONT_GIF *f = reinterpret_cast<FONT_GIF *>(modul);
    // Rows asked beyond the image repeat the last one rather than leave the store.
    const JDIMENSION r = f->fila_actual < info->image_height ? f->fila_actual : info->image_height - 1;
    JDIMENSION emmagatzemada;
    switch (r & 7)
    {
    case 0: emmagatzemada = r >> 3; break;
    case 4: emmagatzemada = (r >> 3) + f->inici_pas2; break;
    case 2:
    case 6: emmagatzemada = (r >> 2) + f->inici_pas3; break;
    default: emmagatzemada = (r >> 1) + f->inici_pas4; break;
    }
    JSAMPARRAY fila = (*info->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(info), f->imatge,
                                                       emmagatzemada, 1, FALSE);
    ExpandeixFila(f, fila[0], modul->buffer[0]);
    f->fila_actual++;
    return 1;
}

JDIMENSION SenseFilesGIF(j_compress_ptr, MODUL_FONT *)
{
    return 0;
}

JDIMENSION CarregaImatgeEntrellacadaGIF(j_compress_ptr info, MODUL_FONT *modul)
{
    FONT_GIF *f = reinterpret_cast<FONT_GIF *>(modul);
    jpeg_progress_mgr *progres = info->progress;
    for (JDIMENSION fila = 0; fila < info->image_height; fila++)
    {
        if (progres)
        {
            progres->pass_counter = static_cast<long>(fila);
            progres->pass_limit = static_cast<long>(info->image_height);
            (*progres->progress_monitor)(reinterpret_cast<j_common_ptr>(info));
        }
        JSAMPARRAY desti = (*info->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(info), f->imatge,
                                                            fila, 1, TRUE);
        PixelsSeguents(f, desti[0], info->image_width);
    }
    if (progres) progres->completed_passes++;
    const JDIMENSION h = info->image_height;
    f->inici_pas2 = (h + 7) / 8;
    f->inici_pas3 = f->inici_pas2 + (h + 3) / 8;
    f->inici_pas4 = f->inici_pas3 + (h + 1) / 4;
    f->fila_actual = 0;
    modul->llegeix_files = LlegeixFilaEntrellacadaGIF;
    return LlegeixFilaEntrellacadaGIF(info, modul);
}

void IniciaFontGIF(j_compress_ptr info, MODUL_FONT *modul)
{
    FONT_GIF *f = reinterpret_cast<FONT_GIF *>(modul);
    j_common_ptr comu = reinterpret_cast<j_common_ptr>(info);
    f->mapa = (*info->mem->alloc_sarray)(comu, JPOOL_IMAGE, 256, 3);
    for (int c = 0; c < 3; c++)
        memset(f->mapa[c], 0, 256);
    if (f->sortida_transparencia) *f->sortida_transparencia = 0;

    uint8_t cap[9];
    if (fread(cap, 1, 6, modul->fitxer_entrada) != 6 || memcmp(cap, "GIF", 3) != 0) ERREXIT(info, JERR_GIF_NOT);
    if (memcmp(cap + 3, "87a", 3) != 0 && memcmp(cap + 3, "89a", 3) != 0)
        TRACEMS3(info, 1, JTRC_GIF_BADVERSION, cap[3], cap[4], cap[5]);

    LlegeixBytes(f, cap, 7);
    int n_colors = 2 << (cap[4] & 7);
    if (cap[6] != 0 && cap[6] != 49) TRACEMS(info, 1, JTRC_GIF_NONSQUARE);
    if (cap[4] & 0x80) LlegeixTaulaColors(f, n_colors);

    for (;;)
    {
        const int c = LlegeixByte(f);
        if (c == ',') break;
        if (c == ';') ERREXIT(info, JERR_GIF_IMAGENOTFOUND);
        if (c == '!')
        {
            const int etiqueta = LlegeixByte(f);
            TRACEMS1(info, 1, JTRC_GIF_EXTENSION, etiqueta);
            if (etiqueta == 0xF9)
            {
                if (LlegeixByte(f) != 4) ERREXIT(info, JERR_GIF_NOT);
                uint8_t gce[4];
                LlegeixBytes(f, gce, 4);
                if (gce[0] & 1)
                {
                    if (f->sortida_transparencia) *f->sortida_transparencia = 1;
                    if (f->sortida_index) *f->sortida_index = gce[3];
                }
                LlegeixByte(f);
            }
            else
                SaltaSubblocs(f);
            continue;
        }
        WARNMS1(info, JWRN_GIF_CHAR, c);
    }

    LlegeixBytes(f, cap, 9);
    const JDIMENSION amplada = static_cast<JDIMENSION>(cap[4] | (cap[5] << 8));
    const JDIMENSION alcada = static_cast<JDIMENSION>(cap[6] | (cap[7] << 8));
    // An empty image has no rows to give and no store to hold them.
    if (amplada == 0 || alcada == 0) ERREXIT2(info, JERR_GIF_SIZE, amplada, alcada);
    f->entrellacada = (cap[8] & 0x40) != 0;
    if (cap[8] & 0x80)
    {
        n_colors = 2 << (cap[8] & 7);
        LlegeixTaulaColors(f, n_colors);
    }

    f->mida_codi_entrada = LlegeixByte(f);
    if (f->mida_codi_entrada < 2 || f->mida_codi_entrada > 11)
        ERREXIT1(info, JERR_GIF_CODESIZE, f->mida_codi_entrada);

    f->prefix = static_cast<uint16_t *>((*info->mem->alloc_small)(comu, JPOOL_IMAGE, MAX_CODIS * sizeof(uint16_t)));
    f->sufix = static_cast<uint8_t *>((*info->mem->alloc_small)(comu, JPOOL_IMAGE, MAX_CODIS));
    f->pila = static_cast<uint8_t *>((*info->mem->alloc_small)(comu, JPOOL_IMAGE, MAX_CODIS));
    f->longitud =
        static_cast<uint16_t *>((*info->mem->alloc_small)(comu, JPOOL_IMAGE, MAX_CODIS * sizeof(uint16_t)));
    memset(f->prefix, 0, MAX_CODIS * sizeof(uint16_t));
    memset(f->sufix, 0, MAX_CODIS);
    for (int c = 0; c < MAX_CODIS; c++)
        f->longitud[c] = 1;
    IniciaDescodificador(f);

    if (f->nomes_capcalera)
        modul->llegeix_files = SenseFilesGIF;
    else if (f->entrellacada)
    {
        // The whole image is held: it may not be larger than the data left in the file can
        // encode (a damaged header must not ask for gigabytes).
        const int32_t mida = DonaMidaFitxerObert(modul->fitxer_entrada);
        const long posicio = ftell(modul->fitxer_entrada);
        if (mida >= 0 && posicio >= 0 &&
            static_cast<uint64_t>(amplada) * alcada >
                MAX_PIXELS_BYTE_LZW * static_cast<uint64_t>(std::max<int64_t>(int64_t{mida} - posicio, 0)))
            ERREXIT2(info, JERR_GIF_SIZE, amplada, alcada);
        // Nor larger than libjpeg's handles may hold: the cap makes the realisation refuse it
        // (message 264) before it is reserved, whatever structure holds the module.
        LimitaMemoriaJPEG(comu);
        f->imatge = (*info->mem->request_virt_sarray)(comu, JPOOL_IMAGE, FALSE, amplada, alcada, 1);
        if (info->progress) info->progress->total_passes++;
        modul->llegeix_files = CarregaImatgeEntrellacadaGIF;
    }
    else
        modul->llegeix_files = LlegeixFilaFontGIF;

    info->input_components = f->sortida_mapa ? 1 : 3;
    modul->buffer = (*info->mem->alloc_sarray)(comu, JPOOL_IMAGE,
                                               amplada * static_cast<JDIMENSION>(info->input_components), 1);
    modul->files_buffer = 1;
    info->in_color_space = JCS_RGB;
    info->data_precision = 8;
    info->image_width = amplada;
    info->image_height = alcada;
    TRACEMS3(info, 1, JTRC_GIF, amplada, alcada, n_colors);
}

void AcabaFontGIF(j_compress_ptr, MODUL_FONT *)
{
}
} // namespace

MODUL_FONT *CreaModulFontGIF(j_compress_ptr info, JSAMPARRAY *mapa_colors, int *n_colors, int *transparencia,
                             uint8_t *index_transparent)
{
    FONT_GIF *f = static_cast<FONT_GIF *>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, sizeof(FONT_GIF)));
    memset(f, 0, sizeof(*f));
    f->info = info;
    f->pub.inicia = IniciaFontGIF;
    f->pub.acaba = AcabaFontGIF;
    f->sortida_mapa = mapa_colors;
    f->sortida_n_colors = n_colors;
    f->sortida_transparencia = transparencia;
    f->sortida_index = index_transparent;
    return &f->pub;
}

void NomesCapcaleraGIF(MODUL_FONT *modul)
{
    reinterpret_cast<FONT_GIF *>(modul)->nomes_capcalera = true;
}
