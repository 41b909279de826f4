/*
 * Writes a raster band to a new file with larger or smaller cells and saves a record that
 * describes the result. A negative factor reduces each block of k x k cells to one by a criterion;
 * a factor of 2 or more repeats each cell. The options and the source are checked before the
 * output is created, then one of two row loops does the work on rows of doubles or bytes. The
 * record describes the input until the loops end, because they read their type and sizes from it;
 * only then is it turned into the output's, and the new file is confirmed before the record is
 * saved.
 */
#include "img/raster_contraction.h"

#include "docrel/process_registration.h"
#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/vector_sizing.h"
#include "img/band_file_groups.h"
#include "img/band_set_operations.h"
#include "img/block_reduction.h"
#include "img/image_adapters.h"
#include "img/img_cell_values.h"
#include "img/img_row_index.h"
#include "img/img_rows.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "img/raster_window.h"
#include "img/rle_rows.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/band_category_labels.h"
#include "rel/band_summary.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_setters.h"
#include "rel/metadata_writer.h"
#include "rel/technical_comments.h"
#include "win32/codepages.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
// Finds band i of a record, or null when the record is missing, its table is not a band set, or
// the index is outside the set. The pointer belongs to the record and lasts as long as it does.
BANDA_RASTER *DonaBanda(const METADADES_CAPA *md, uint32_t i)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return nullptr;
    auto *conjunt = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    return conjunt->bandes && i < conjunt->n_bandes ? &conjunt->bandes[i] : nullptr;
}

// A null band, or a band without a type, gets the text code, so that callers need not test the
// type pointer themselves.
int8_t CodiBanda(const BANDA_RASTER *b)
{
    return b && b->TipusCompressio ? b->TipusCompressio->codi : CODI_TIPUS_RASTER_TEXT;
}

// The run-length form of a plain code; a run-length code stays.
int8_t CodiRLE(int8_t codi)
{
    // Plain codes are positive and their run-length forms are the same number negated: 2 becomes
    // -2, while -2 and 0 stay as they are.
    return codi > 0 ? static_cast<int8_t>(-codi) : codi;
}

// The kinds of data file: IMG for any extension but those of the images.
enum TIPUS_FITXER_CONTRACCIO
{
    FITXER_IMG,
    FITXER_JPEG,
    FITXER_PNG,
    FITXER_GIF
};

// Decides by the extension alone, without regard to case; the file is not opened. A name from
// which no extension can be taken counts as IMG.
TIPUS_FITXER_CONTRACCIO TipusFitxer(const char *cami)
{
    char ext[8];
    if (!DonaExtensio(ext, sizeof ext, cami)) return FITXER_IMG;
    if (KxIgualsSenseCas1252(ext, "jpg") || KxIgualsSenseCas1252(ext, "jpeg")) return FITXER_JPEG;
    if (KxIgualsSenseCas1252(ext, "png")) return FITXER_PNG;
    if (KxIgualsSenseCas1252(ext, "gif")) return FITXER_GIF;
    return FITXER_IMG;
}

// The JPEG reader and writer of a run, with their planes. The writer is closed before the
// output's replacement goes (it writes into that stream).
struct JPEG_CONTRACCIO
{
    const ADAPTADOR_FILES_IMATGE *a = nullptr;
    void *lector = nullptr;
    void *escriptor = nullptr;
    // 0 until the run turns out to be a JPEG one. It is also the number of planes the input image
    // must have at least.
    int mode = 0; // 1 grey, 3 colour
    std::vector<uint8_t> lectura, escriptura;
    uint8_t *plans_lectura[3] = {};
    uint8_t *plans_escriptura[3] = {};
};

// A value of a JPEG cell: truncated toward zero; grey keeps the low byte, colour the three low
// bytes (R + 256 G + 65536 B). Values no integer holds are written as 0.
void PosaValorJPEG(const JPEG_CONTRACCIO *j, size_t c, double v)
{
    // The range test comes before the cast because converting a double that does not fit the
    // integer is undefined; NaN fails both comparisons and so gives 0. In colour, 66051.9 becomes
    // 66051 = 3 + 256 x 2 + 65536 x 1, which is stored as R 3, G 2, B 1. In grey, 300 keeps its
    // low byte, 44.
    const int64_t n = v > -2147483648.0 && v < 2147483648.0 ? static_cast<int64_t>(v) : 0;
    j->plans_escriptura[0][c] = static_cast<uint8_t>(n & 0xFF);
    if (j->mode == 3)
    {
        j->plans_escriptura[1][c] = static_cast<uint8_t>((n >> 8) & 0xFF);
        j->plans_escriptura[2][c] = static_cast<uint8_t>((n >> 16) & 0xFF);
    }
}

// Gives the text that names a criterion, and 0 for a letter that is not one, which also serves as
// the validity test of the options. Case matters: 'M' is the mode and 'm' the mean.
uint16_t MissatgeCriteri(char criteri)
{
    static const struct
    {
        char criteri;
        uint16_t missatge;
    } CRITERIS[] = {{'C', msg_general::T_Valor_central}, {'M', msg_general::T_Moda},
                    {'m', msg_general::T_Mitjana},       {'d', msg_general::T_Mediana},
                    {'X', msg_general::T_Maxim},         {'i', msg_general::T_Minim}};
    for (const auto &c : CRITERIS)
        if (c.criteri == criteri) return c.missatge;
    return 0;
}

// The record of a data file read with the flags (the caller releases it) and the index of the
// band of channel 0 stored in that file; -1 after the reader's messages, or messages 63 and 494
// when no band is stored there.
int32_t LlegeixBandaDeFitxer(const char *nom, uint32_t flags, METADADES_CAPA **md)
{
    if (LlegeixMetaDades(nom, md, nullptr, flags) & MD_LLEGIDA_NO_USABLE) return -1;
    // The index stays at -1 when the record is not a band set, so that case ends in the same
    // message as a file without a matching band.
    int32_t i = -1;
    if (*md && (*md)->TaulaBD.tipus == TAULA_BD_BANDES && (*md)->TaulaBD.taula)
        i = CercaBandaPerFitxer(static_cast<CONJUNT_BANDES *>((*md)->TaulaBD.taula), nom, 0);
    if (i < 0)
        MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::Error_lectura_MD_original).c_str(),
                          DonaTextMissatge(msg_general::No_es_pot_continuar).c_str());
    return i;
}

// What one call holds, released whatever way it ends.
struct Treball
{
    // The pointers start null and the counts at zero, so a run can return at any point after this
    // object is declared and the destructor finds either what was obtained or the empty value.
    METADADES_CAPA *md = nullptr;
    METADADES_CAPA *md_guia = nullptr;
    FILE *entrada = nullptr;
    FILE *guia = nullptr;
    char **etiquetes = nullptr;
    int32_t n_etiquetes = 0;
    char **etiquetes_guia = nullptr;
    int32_t n_etiquetes_guia = 0;
    uint32_t *offsets = nullptr;
    TREBALL_REDUCCIO reduccio{};

    ~Treball()
    {
        AlliberaTreballReduccio(&reduccio);
        if (offsets) AlliberaGlobal(offsets);
        AlliberaLlistaEtiquetes(etiquetes, n_etiquetes);
        AlliberaLlistaEtiquetes(etiquetes_guia, n_etiquetes_guia);
        if (guia) fclose(guia);
        if (entrada) fclose(entrada);
        AlliberaMetaDades(md_guia);
        AlliberaMetaDades(md);
        // The accumulators are state kept outside this object. They are reset here so that the
        // choice made for one run does not stay for the next, whichever way this one ended.
        ReiniciaAcumuladorsReduccio();
    }
};

// The source's file must hold the rows the band declares: plain rows fill rows x row bytes; a
// run-length file needs at least the smallest encoding of each row, and a row index at its end
// must have one entry per row. The file is left at its start.
bool FitxerCorresponABanda(FILE *f, const BANDA_RASTER *b, int8_t codi, const char *nom)
{
    // For run-length rows the bound is the best case: one count byte and one value for each group
    // of up to 255 equal cells. A row of 600 one-byte cells needs (600 + 254) / 255 = 3 groups of
    // 2 bytes, 6 in all, so 100 such rows need at least 600 bytes. The products are taken in 64
    // bits, as rows times columns can pass 32.
    const int64_t mida = DonaMidaFitxerObert(f);
    const int64_t s = MidaValorCodiIMG(codi);
    bool bo = mida >= 0 && b->columns > 0 && b->rows > 0;
    if (bo && codi > 0)
        bo = mida >= static_cast<int64_t>(b->rows) * b->columns * s;
    else if (bo)
    {
        const int64_t grups = (b->columns + 254) / 255;
        bo = mida >= static_cast<int64_t>(b->rows) * grups * (1 + s);
        // An index, when there is one, must give every row.
        uint32_t n_files = 0, per_grup = 0;
        // The first call asks whether the file ends in an index at all, and a file without one is
        // accepted. Only when there is one does the second call demand that it fit the band's
        // number of rows.
        if (bo && TrobaIndexFilesIMG(f, 0, &n_files, &per_grup) != 0)
            bo = TrobaIndexFilesIMG(f, b->rows, nullptr, nullptr) != 0;
    }
    // The row loops read from the current position, so the file has to be back at its start. A
    // failed seek is reported like a file that does not match.
    if (fseek(f, 0, SEEK_SET) != 0) bo = false;
    if (!bo) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
    return bo;
}

// Appends `n` bytes `vegades` times; false after message 8135 when the file would pass 2 GiB, or
// 24 on a failed write.
bool EscriuRepetit(FILE *f, const void *p, size_t n, int32_t vegades, uint32_t *offsets)
{
    for (int32_t i = 0; i < vegades; i++)
    {
        // The position is checked before every repetition, so nothing is written past INT32_MAX
        // and each position kept in offsets fits its 32 bits. The sum is made in 64 unsigned bits,
        // where it cannot wrap.
        const long posicio = ftell(f);
        if (posicio < 0 || static_cast<uint64_t>(posicio) + n > static_cast<uint64_t>(INT32_MAX))
        {
            MostraErrorMissatge(msg_general::Prog_compilat_sense_suport_fitx_grans);
            return false;
        }
        // Each repetition is an output row of its own and gets its own start, even though the
        // bytes are the same.
        if (offsets) offsets[i] = static_cast<uint32_t>(posicio);
        if (fwrite(p, 1, n, f) != n)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return false;
        }
    }
    return true;
}
} // namespace

// Reads n consecutive rows from the file's current position, one after another without gaps, so
// bloc must hold n times the band's columns. Type, columns and row bytes come from the record,
// which must therefore still describe the file being read. Returns 1 at the first row that fails,
// with the earlier rows already in bloc.
int32_t LlegeixFilesIMGDouble(int32_t n, const METADADES_CAPA *md, uint32_t banda, double *bloc, FILE *f)
{
    const BANDA_RASTER *b = DonaBanda(md, banda);
    if (!b || !bloc || !f) return 1;
    for (int32_t i = 0; i < n; i++)
        if (LlegeixFilaIMGDouble(f, bloc + static_cast<size_t>(i) * b->columns, b->columns, CodiBanda(b),
                                 static_cast<int32_t>(b->BytesFila)) != 0)
            return 1;
    return 0;
}

// Writes one row of doubles in the band's type at the file's current position. With a slot, the
// row's start is stored there for the row index and the run-length form of the type is used, even
// when the band's own type is plain. The width is passed apart because the record still holds the
// input's columns while a contraction runs.
int32_t EscriuFilaIMGBandaDesDeDouble(const METADADES_CAPA *md, uint32_t banda, int32_t columnes,
                                      const double *fila, FILE *f, uint32_t *slot)
{
    const BANDA_RASTER *b = DonaBanda(md, banda);
    if (!b || !fila || !f) return 1;
    int8_t codi = CodiBanda(b);
    if (slot)
    {
        const long posicio = ftell(f);
        if (posicio < 0)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return 1;
        }
        *slot = static_cast<uint32_t>(posicio);
        codi = CodiRLE(codi);
    }
    return EscriuFilaIMGDouble(f, fila, 1, columnes, codi, static_cast<int32_t>(b->BytesFila)) != 0 ? 1 : 0;
}

// Reads the next n rows of an open JPEG reader into doubles, one image row at a time through the
// planes. In mode 3 the three channels are packed into one number: R 10, G 20, B 30 gives 10 +
// 5120 + 1966080 = 1971210. Such numbers stay below 2 to the 24th, which a double holds exactly,
// and PosaValorJPEG splits them again.
int32_t LlegeixFilesJPEGDouble(int mode, int32_t n, void *lector, uint8_t *const *plans, int32_t columnes,
                               double *bloc)
{
    const ADAPTADOR_FILES_IMATGE *a = DonaAdaptadorFilesImatge(IMATGE_FILES_JPEG);
    if (!a || !lector || !bloc) return 1;
    for (int32_t i = 0; i < n; i++)
    {
        if (a->LlegeixFila(lector, plans, -1) != 0)
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer);
            return 1;
        }
        double *fila = bloc + static_cast<size_t>(i) * columnes;
        for (int32_t c = 0; c < columnes; c++)
            fila[c] = mode == 3 ? plans[0][c] + 256.0 * plans[1][c] + 65536.0 * plans[2][c] : plans[0][c];
    }
    return 0;
}

namespace
{
// One output row into the write planes and the writer: 0, or 1 after message 24.
int32_t EscriuFilaJPEGDesDeDouble(JPEG_CONTRACCIO *j, int32_t columnes, const double *fila, int32_t vegades)
{
    for (int32_t c = 0; c < columnes; c++)
        PosaValorJPEG(j, static_cast<size_t>(c), fila[c]);
    // The planes are filled once and handed over as many times as the row is repeated: the factor
    // in an expansion, once in a contraction.
    for (int32_t i = 0; i < vegades; i++)
        if (j->a->EscriuFila(j->escriptor, j->plans_escriptura) != 0)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return 1;
        }
    return 0;
}

// Opens the reader and the writer of a JPEG run and sizes their planes. 0, or 1 after the
// message (the reader's and writer's own, 20 when the image is not what its record says, 256 for
// the planes).
int ObreJPEGContraccio(JPEG_CONTRACCIO *j, FILE *entrada, const char *nom_entrada, FILE *out,
                       const char *nom_sortida, int32_t columnes, int32_t files, int32_t columnes_sortida,
                       int32_t files_sortida, uint16_t qualitat, int32_t files_franja)
{
    uint32_t c = 0, f = 0;
    int plans = 0;
    int32_t franja_entrada = 0;
    // The reader is stored in j at once, so that on the failures below the caller's guard closes
    // it.
    j->lector = j->a->ObreLectura(entrada, nom_entrada, &c, &f, &plans, &franja_entrada);
    if (!j->lector) return 1;
    // A colour record needs a colour image; a grey record reads the first plane of any.
    if (c != static_cast<uint32_t>(columnes) || f != static_cast<uint32_t>(files) || plans < j->mode)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_entrada);
        return 1;
    }
    // Three planes are reserved even in grey, because a grey record may belong to an image with
    // more planes and the reader is given all three pointers.
    const uint64_t bytes_lectura = static_cast<uint64_t>(columnes) * 3,
                   bytes_escriptura = static_cast<uint64_t>(columnes_sortida) * 3;
    try
    {
        j->lectura.assign(static_cast<size_t>(bytes_lectura), 0);
        j->escriptura.assign(static_cast<size_t>(bytes_escriptura), 0);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, bytes_lectura + bytes_escriptura);
        return 1;
    }
    // The planes lie one after another in a single buffer: with 500 columns they start at 0, 500
    // and 1000. The vectors must not be resized after this, or the pointers would be left behind.
    for (int k = 0; k < 3; k++)
    {
        j->plans_lectura[k] = j->lectura.data() + static_cast<size_t>(k) * columnes;
        j->plans_escriptura[k] = j->escriptura.data() + static_cast<size_t>(k) * columnes_sortida;
    }
    // The caller's rows per strip win when positive, then those reported for the input, and
    // otherwise 0 is passed.
    const int32_t r = files_franja > 0 ? files_franja : franja_entrada > 0 ? franja_entrada : 0;
    j->escriptor =
        j->a->ObreEscriptura(out, nom_sortida, j->mode, qualitat, static_cast<uint32_t>(columnes_sortida),
                             static_cast<uint32_t>(files_sortida), r);
    return j->escriptor ? 0 : 1;
}

// What the row loops of a run share: its files, sizes, criterion and buffers.
struct PASSADA_CONTRACCIO
{
    Treball *t;
    JPEG_CONTRACCIO *jp;
    const CRITERI_REDUCCIO *c;
    const BANDA_RASTER *b, *bg;
    FILE *out;
    // In an expansion k is 1 and factor is the number of repetitions; in a contraction factor is
    // negative and k is its opposite.
    int32_t i_banda, k, factor, columnes, files, columnes_sortida, files_sortida;
    int8_t codi, codi_sortida;
    size_t s;
    char criteri;
    bool jpeg, rle, moda_byte, color;
    // A copy of the input's extent.
    ENVOLUPANT e;
    double min_y_sortida;
    std::vector<double> *bloc, *fila_sortida, *celles;
    std::vector<uint8_t> *bloc_bytes, *fila_tipus;
};

// Rows of n input rows (one or k) as doubles.
int32_t LlegeixFilesContraccio(PASSADA_CONTRACCIO &p, int32_t n)
{
    // Both readers fill p.bloc, which holds k rows; k is 1 in an expansion, where one row is asked
    // for at a time.
    return p.jpeg ? LlegeixFilesJPEGDouble(p.jp->mode, n, p.jp->lector, p.jp->plans_lectura, p.columnes,
                                           p.bloc->data())
                  : LlegeixFilesIMGDouble(n, p.t->md, static_cast<uint32_t>(p.i_banda), p.bloc->data(),
                                          p.t->entrada);
}

// Expansion: each input row, each cell repeated `factor` times, written `factor` times.
int ExpandeixFiles(PASSADA_CONTRACCIO &p)
{
    for (int32_t r = 0; r < p.files; r++)
    {
        if (LlegeixFilesContraccio(p, 1) != 0) return 1;
        // Widens the row: with factor 3, input column 2 fills output columns 6, 7 and 8.
        for (int32_t col = 0; col < p.columnes; col++)
            std::fill_n(p.fila_sortida->begin() + static_cast<size_t>(col) * p.factor, p.factor,
                        (*p.bloc)[col]);
        if (p.jpeg)
        {
            if (EscriuFilaJPEGDesDeDouble(p.jp, p.columnes_sortida, p.fila_sortida->data(), p.factor) != 0)
                return 1;
            continue;
        }
        size_t n;
        // The row is encoded once into memory and its bytes are then written factor times, which
        // spares encoding the equal rows again. The buffer has one byte more than the value size
        // for each cell, which is what a row needs when every cell forms its own group.
        if (p.rle)
            n = static_cast<size_t>(CodificaFilaRLEDesDeDouble(p.codi_sortida, p.fila_sortida->data(),
                                                               p.columnes_sortida, p.fila_tipus->data(), 1));
        else
        {
            for (int32_t col = 0; col < p.columnes_sortida; col++)
                ConverteixDoubleATipus(p.codi, p.fila_tipus->data() + col * p.s, (*p.fila_sortida)[col]);
            n = p.s * static_cast<size_t>(p.columnes_sortida);
        }
        // Input row r gives the output rows from r x factor on, so its part of the offsets starts
        // there: with factor 3, row 2 sets entries 6 to 8.
        if (!EscriuRepetit(p.out, p.fila_tipus->data(), n, p.factor,
                           p.rle ? p.t->offsets + static_cast<size_t>(r) * p.factor : nullptr))
            return 1;
    }
    return 0;
}

// Contraction: each block of k x k input cells reduced to one output cell by the criterion.
int ContreuFiles(PASSADA_CONTRACCIO &p, RESULTATS_REDUCCIO *resultats)
{
    // Only files_sortida x k input rows are read. With 10 rows and k = 3, three blocks are made
    // and the last row is never read; the columns left over at the right are read but take part in
    // no block.
    for (int32_t r = 0; r < p.files_sortida; r++)
    {
        if (p.moda_byte)
        {
            // Byte rows under the mode are kept as bytes and go to their own reduction, without
            // passing through doubles.
            for (int32_t i = 0; i < p.k; i++)
                if (LlegeixFilaIMG(p.t->entrada, p.bloc_bytes->data() + static_cast<size_t>(i) * p.columnes,
                                   p.columnes, p.codi, 0, 1, 0) != 0)
                    return 1;
        }
        else if (LlegeixFilesContraccio(p, p.k) != 0)
            return 1;
        for (int32_t j = 0; j < p.columnes_sortida; j++)
        {
            // First input column of the block. Within the k rows held in memory, cell (i, x) of
            // the block is at i x columnes + inici + x.
            const size_t inici = static_cast<size_t>(j) * p.k;
            double valor_guia, *p_guia = nullptr;
            // Renewed for every output cell, so p_guia is null unless there is a guide and the
            // criterion is the mode, the only reductions that receive it.
            if (p.bg && p.criteri == 'M')
            {
                // Map position of the block's centre. With MinX 0, cells of 10 and k = 4, block j
                // = 2 covers 80 to 120 and its centre is 2.5 x 4 x 10 = 100. Rows run downwards
                // while Y grows upwards, hence files_sortida - r: with two output rows above a
                // bottom edge of 920, row 0 falls at 920 + 1.5 x 40 = 980.
                const double punt[2] = {p.e.MinX + (j + 0.5) * p.k * p.b->CellX,
                                        p.min_y_sortida + (p.files_sortida - r - 0.5) * p.k * p.b->CellY};
                const int8_t codi_guia = CodiBanda(p.bg);
                // The guide is looked up by coordinates with its own size, cells, extent and type,
                // so its grid need not be the input's.
                valor_guia = DonaValorPuntIMG(
                    punt, 1, p.bg->columns, p.bg->rows, p.bg->TeNODATA, p.bg->ValorNODATA, p.bg->CellX,
                    p.bg->CellY, p.bg->ambit.EXTENT.MinX, p.bg->ambit.EXTENT.MinY, codi_guia,
                    static_cast<int32_t>(p.bg->BytesFila), static_cast<uint8_t>(MidaValorCodiIMG(codi_guia)),
                    p.t->guia, p.c->nodata);
                p_guia = &valor_guia;
            }
            if (p.moda_byte)
            {
                // Gathers the block into k x k contiguous bytes, since in the row buffer its rows
                // are a whole input row apart.
                for (int32_t i = 0; i < p.k; i++)
                    memcpy(p.t->reduccio.bytes + static_cast<size_t>(i) * p.k,
                           p.bloc_bytes->data() + static_cast<size_t>(i) * p.columnes + inici,
                           static_cast<size_t>(p.k));
                (*p.fila_sortida)[j] =
                    ReduccioModaByte(p.c, p.t->reduccio.bytes, static_cast<uint32_t>(r),
                                     static_cast<uint32_t>(j), p_guia, &p.t->reduccio, resultats);
                continue;
            }
            // The same gathering for doubles: rows of k cells that lie columnes apart become one
            // run of k x k values.
            for (int32_t i = 0; i < p.k; i++)
                std::copy_n(p.bloc->begin() + static_cast<size_t>(i) * p.columnes + inici, p.k,
                            p.celles->begin() + static_cast<size_t>(i) * p.k);
            // A packed colour cannot be averaged or ordered as a number, because the blue byte
            // would dominate. The central value and the mode do not come this way and work on the
            // packed number as a whole.
            if (p.color && p.criteri != 'C' && p.criteri != 'M')
            {
                // Channel by channel.
                (*p.fila_sortida)[j] = p.criteri == 'd'
                                           ? ReduccioMedianaColor(p.c, p.celles->data(), &p.t->reduccio)
                                           : ReduccioAcumuladaColor(p.c, p.celles->data());
                continue;
            }
            // The default case serves the mean, the maximum and the minimum; other letters were
            // refused when the options were checked.
            switch (p.criteri)
            {
            case 'C':
                (*p.fila_sortida)[j] = ReduccioCentral(p.c, p.celles->data(), resultats);
                break;
            case 'M':
                (*p.fila_sortida)[j] =
                    ReduccioModaDouble(p.c, p.celles->data(), static_cast<uint32_t>(r),
                                       static_cast<uint32_t>(j), p_guia, &p.t->reduccio, resultats);
                break;
            case 'd':
                (*p.fila_sortida)[j] = ReduccioMediana(p.c, p.celles->data(), &p.t->reduccio, resultats);
                break;
            default:
                (*p.fila_sortida)[j] = ReduccioAcumulada(p.c, p.celles->data(), resultats);
                break;
            }
        }
        // Rounding is done on the finished row and is skipped for the central value, the mode and
        // colour.
        if (p.criteri != 'C' && p.criteri != 'M' && !p.color)
            ArrodoneixFilaReduccio(p.c, p.fila_sortida->data(), p.columnes_sortida);
        if (p.jpeg)
        {
            if (EscriuFilaJPEGDesDeDouble(p.jp, p.columnes_sortida, p.fila_sortida->data(), 1) != 0) return 1;
            continue;
        }
        // The record's band still has the input's type here. The slot makes the row run-length
        // even if that type is plain, and stores where it starts.
        if (EscriuFilaIMGBandaDesDeDouble(p.t->md, static_cast<uint32_t>(p.i_banda), p.columnes_sortida,
                                          p.fila_sortida->data(), p.out,
                                          p.rle ? &p.t->offsets[r] : nullptr) != 0)
            return 1;
    }
    return 0;
}

// The options of a run and the kind of its files; false after the message.
bool ComprovaOpcionsContraccio(const char *entrada, const char *sortida, int32_t factor, char criteri,
                               JPEG_CONTRACCIO *jp, bool *jpeg)
{
    // Input and output are compared first, since writing the output over its own input would
    // destroy what is being read. Result 2 means memory ran out and gets its message here; the
    // other results that are not 0 end the run without a further message from this function.
    switch (EsMateixFitxer(entrada, sortida, true, nullptr))
    {
    case 0:
        break;
    case 2:
        MostraSenseMemoria();
        return false;
    default:
        return false;
    }
    // GIF and PNG bands are not contracted; a JPEG band needs its row access.
    const TIPUS_FITXER_CONTRACCIO tipus = TipusFitxer(entrada);
    jp->a = DonaAdaptadorFilesImatge(IMATGE_FILES_JPEG);
    if (tipus == FITXER_GIF || tipus == FITXER_PNG || (tipus == FITXER_JPEG && !jp->a))
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return false;
    }
    // The output is of the input's kind: a name of another kind would describe the file wrongly.
    if (TipusFitxer(sortida) != tipus)
    {
        MostraErrorMissatge(msg_general::Opcio_no_valida);
        return false;
    }
    // Accepts factors of 2 or more and from -1 down to -MAX_CONTRACCIO_RASTER. A factor of -1 is a
    // contraction with blocks of a single cell, which keeps the size.
    if (factor == 0 || factor == 1 || factor < -MAX_CONTRACCIO_RASTER)
    {
        MostraErrorMissatge(msg_general::Opcio_no_valida);
        return false;
    }
    // An expansion uses no criterion, so the letter is checked only for contractions.
    if (factor < 2 && !MissatgeCriteri(criteri))
    {
        MostraErrorMissatge(msg_general::Criteri_contraccio_no_valid);
        return false;
    }
    *jpeg = tipus == FITXER_JPEG;
    return true;
}

// The output's size: the input's times the factor, or divided by k.
bool DonaMidaSortidaContraccio(bool expansio, int32_t factor, int32_t k, int32_t columnes, int32_t files,
                               int32_t *columnes_sortida, int32_t *files_sortida)
{
    if (expansio)
    {
        // The products are made in 64 bits: 100000 columns by 30000 would be 3000000000, more than
        // an int32_t holds, and is refused.
        const int64_t c = static_cast<int64_t>(columnes) * factor, f = static_cast<int64_t>(files) * factor;
        if (c > INT32_MAX || f > INT32_MAX)
        {
            MostraErrorMissatge(msg_general::Opcio_no_valida);
            return false;
        }
        *columnes_sortida = static_cast<int32_t>(c);
        *files_sortida = static_cast<int32_t>(f);
    }
    else
    {
        // Guarantees at least one output row and column. The division drops what does not fill a
        // block: 10 columns with k = 3 give 3.
        if (k > columnes || k > files)
        {
            MostraErrorMissatge(msg_general::Factor_contraccio_massa_gran);
            return false;
        }
        *columnes_sortida = columnes / k;
        *files_sortida = files / k;
    }
    return true;
}

// The band's grid becomes the output's, and the colour bands' with it.
void AjustaMallaSortida(BANDA_RASTER *b, BANDA_RASTER *verd, BANDA_RASTER *blau, bool expansio,
                        int32_t factor, int32_t k, double min_x, double min_y_sortida,
                        int32_t columnes_sortida)
{
    if (expansio)
    {
        b->CellX /= factor;
        b->CellY /= factor;
    }
    else
    {
        // The new right edge must be computed before CellX is multiplied below, or k would count
        // twice. With MinX 0, 10 columns of 10 and k = 3, MaxX goes from 100 to 3 x 3 x 10 = 90.
        // MinX and MaxY keep their values, as blocks are counted from the top left corner.
        b->ambit.EXTENT.MaxX = min_x + static_cast<double>(columnes_sortida) * k * b->CellX;
        b->ambit.EXTENT.MinY = min_y_sortida;
        // The resolution never becomes finer than the new cell, but a coarser one already declared
        // is kept. An expansion leaves it alone, since repeating cells adds no detail.
        b->resolution = std::max(b->resolution, k * b->CellX);
        b->ResolutionY = std::max(b->ResolutionY, k * b->CellY);
        b->CellX *= k;
        b->CellY *= k;
    }
    for (BANDA_RASTER *bc : {verd, blau})
        if (bc)
        {
            // The size is copied from the first band, so the caller must have set that band's
            // columns and rows before this call.
            bc->columns = b->columns;
            bc->rows = b->rows;
            bc->CellX = b->CellX;
            bc->CellY = b->CellY;
            if (!expansio)
            {
                bc->ambit.EXTENT.MaxX = b->ambit.EXTENT.MaxX;
                bc->ambit.EXTENT.MinY = b->ambit.EXTENT.MinY;
                bc->resolution = b->resolution;
                bc->ResolutionY = b->ResolutionY;
            }
        }
}

// The run in the record's comment and lineage: what was done, by which factor and criterion.
bool AnotaProcesContraccio(METADADES_CAPA *md, const char *entrada, const char *sortida, bool expansio,
                           int32_t factor, int32_t k, char criteri)
{
    // The same two lines serve twice: one by one in the technical comment, and joined by a full
    // stop as the description of the lineage step.
    std::string linia1, linia2;
    if (expansio)
    {
        linia1 = FormataMissatge(msg_general::Expansio_de_s, entrada);
        linia2 = DonaTextMissatge(msg_general::Factor_expansio) + " (" + std::to_string(factor) + "x" +
                 std::to_string(factor) + ")";
    }
    else
    {
        linia1 = FormataMissatge(msg_general::Contraccio_de_s, entrada);
        linia2 = DonaTextMissatge(msg_general::Criteri_contraccio) + ": " +
                 DonaTextMissatge(MissatgeCriteri(criteri)) + " (" + std::to_string(k) + "x" +
                 std::to_string(k) + ")";
    }
    CADENA_MULTIIDIOMA *comentari = &md->DescripcioGeneral.AspectesTecnics.comment;
    if (AfegeixLiniaTextIdioma(comentari, linia1.c_str(), "\r\n", 0) != 0 ||
        AfegeixLiniaTextIdioma(comentari, linia2.c_str(), "\r\n", 0) != 0)
        return false;
    const std::string descripcio = linia1 + ". " + linia2;
    if (RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, nullptr, descripcio.c_str(), nullptr,
                                 sortida) != 0)
        return false;
    return true;
}

// The guide of the mode's ties, with the category labels of both bands.
bool ObreGuiaContraccio(const char *guia, Treball *t, int32_t i_banda, const BANDA_RASTER **bg)
{
    // The guide's record, labels and file are all stored in the run's object, which releases them,
    // so the returns below need no cleaning up. The band handed back points into that record.
    const int32_t i_guia = LlegeixBandaDeFitxer(guia, LLEGEIX_MD_SENSE_DATES_NIVELL2, &t->md_guia);
    if (i_guia < 0) return false;
    *bg = DonaBanda(t->md_guia, static_cast<uint32_t>(i_guia));
    if (LlegeixEtiquetesCategoriesBanda(&t->etiquetes_guia, &t->n_etiquetes_guia, nullptr, "", t->md_guia,
                                        static_cast<uint32_t>(i_guia), nullptr) != 0 ||
        LlegeixEtiquetesCategoriesBanda(&t->etiquetes, &t->n_etiquetes, nullptr, "", t->md,
                                        static_cast<uint32_t>(i_banda), nullptr) != 0)
        return false;
    t->guia = ObreFitxer(guia, "rb");
    if (!t->guia)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, guia);
        return false;
    }
    return true;
}

// The JPEG file is complete once its writer closes well.
bool TancaJPEGContraccio(JPEG_CONTRACCIO *jp)
{
    // Both pointers are nulled before the writer is closed, so that the guard which runs at the
    // end of the call does not close either of them a second time.
    jp->a->TancaLectura(jp->lector);
    jp->lector = nullptr;
    void *escriptor = jp->escriptor;
    jp->escriptor = nullptr;
    return jp->a->TancaEscriptura(escriptor) == 0;
}

// Renames the bands one by one. The new text is made before the old one is freed, so a band whose
// copy fails keeps a valid name; those handled before it already have the new one.
bool NomenaFitxerBandesColor(BANDA_RASTER *b, BANDA_RASTER *verd, BANDA_RASTER *blau, const char *sortida)
{
    // Each of the three bands names the output file.
    for (BANDA_RASTER *bc : {b, verd, blau})
    {
        char *nom = strdup(sortida);
        if (!nom)
        {
            MostraSenseMemoria();
            return false;
        }
        free(bc->NomFitxer);
        bc->NomFitxer = nom;
    }
    return true;
}

// The range of the values written, whole unless the type is real; a colour image keeps its own.
void AssignaRangSortida(BANDA_RASTER *b, RESULTATS_REDUCCIO *resultats, int8_t codi, bool color)
{
    const bool real = codi == 4 || codi == -4;
    // The rounding is left out when minimum is greater than maximum, that is, when the two do not
    // form a range.
    if (!real && resultats->minim <= resultats->maxim)
    {
        resultats->minim = ArrodoneixMeitatEnfora(resultats->minim);
        resultats->maxim = ArrodoneixMeitatEnfora(resultats->maxim);
    }
    if (!color)
    {
        b->estadistiques.minim = resultats->minim;
        b->estadistiques.maxim = resultats->maxim;
    }
}
} // namespace

// Runs the whole operation and returns 0 when done, or 1 after a failure. Each resource is held by
// an object declared here, so every early return releases it, in reverse order of declaration: the
// JPEG reader and writer, the output's replacement, the buffers, and then the input file and the
// records.
int32_t ContreuOExpandeixRaster(const char *entrada, const char *sortida, int32_t factor, char criteri,
                                uint16_t qualitat_jpeg, const char *guia, int32_t files_franja,
                                int32_t opcio_mediana, uint32_t flags)
{
    if (!entrada || !sortida)
    {
        MostraErrorMissatge(msg_general::Opcio_no_valida);
        return 1;
    }
    JPEG_CONTRACCIO jp;
    bool jpeg;
    if (!ComprovaOpcionsContraccio(entrada, sortida, factor, criteri, &jp, &jpeg)) return 1;
    const bool expansio = factor >= 2;
    // A factor of -3 gives blocks of 3 x 3. The lower limit checked before keeps the negation from
    // overflowing.
    const int32_t k = expansio ? 1 : -factor;

    Treball t;
    t.entrada = ObreFitxer(entrada, "rb");
    if (!t.entrada)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, entrada);
        return 1;
    }
    const int32_t i_banda = LlegeixBandaDeFitxer(entrada, 0, &t.md);
    if (i_banda < 0) return 1;
    BANDA_RASTER *b = DonaBanda(t.md, static_cast<uint32_t>(i_banda));
    const int8_t codi = CodiBanda(b);
    // A JPEG whose record holds the bands of channels 1 and 2 of the same file is contracted in
    // colour.
    int32_t i_verd = -1, i_blau = -1;
    if (jpeg)
    {
        auto *conjunt = static_cast<CONJUNT_BANDES *>(t.md->TaulaBD.taula);
        i_verd = CercaBandaPerFitxer(conjunt, entrada, 1);
        i_blau = CercaBandaPerFitxer(conjunt, entrada, 2);
        jp.mode = i_verd >= 0 && i_blau >= 0 ? 3 : 1;
    }
    const bool color = jp.mode == 3;
    // Codes from 1 to 5 and their run-length negatives go on; the text code of a band without a
    // type is one reason why the type name needs its own null test in the message.
    if (!jpeg && (codi == 0 || codi < -5 || codi > 5))
    {
        MostraErrorFormat("%s (%s) -> %s", DonaTextMissatge(msg_general::Tipus_raster_no_suportat).c_str(),
                          b->TipusCompressio ? b->TipusCompressio->nom : "", entrada);
        return 1;
    }
    if (t.md->DescripcioGeneral.AspectesTecnics.TipusEstructura != 1)
    {
        MostraErrorMissatge(msg_general::Ha_de_ser_fitxer_binari);
        return 1;
    }
    // A JPEG file has no fixed relation between its size and its rows, so its size is compared
    // with the record later, when the reader is opened.
    if (!jpeg && !FitxerCorresponABanda(t.entrada, b, codi, entrada)) return 1;
    const int32_t columnes = b->columns, files = b->rows;

    const BANDA_RASTER *bg = nullptr;
    // A guide given with an expansion is ignored and its file is not even opened.
    if (guia && !expansio && !ObreGuiaContraccio(guia, &t, i_banda, &bg)) return 1;

    // Output size.
    int32_t columnes_sortida, files_sortida;
    if (!DonaMidaSortidaContraccio(expansio, factor, k, columnes, files, &columnes_sortida, &files_sortida))
        return 1;

    CRITERI_REDUCCIO c{};
    c.criteri = criteri;
    c.k = k;
    c.flags = flags;
    c.codi = codi;
    c.opcio_mediana = static_cast<uint32_t>(opcio_mediana);
    c.columnes_sortida = static_cast<uint32_t>(columnes_sortida);
    // The labels are only lent to the criterion; the run's object keeps owning them and outlives
    // it.
    c.etiquetes = t.etiquetes;
    c.n_etiquetes = static_cast<uint32_t>(t.n_etiquetes);
    c.etiquetes_guia = t.etiquetes_guia;
    c.n_etiquetes_guia = static_cast<uint32_t>(t.n_etiquetes_guia);
    if (!expansio)
    {
        // Settles the NODATA value of the reduction from the band's own value, range and type. It
        // must come before the loops, which use it, and it is also the value written to the record
        // if the output turns out to hold NODATA.
        if (!DonaNoDataCriteriReduccio(criteri, jpeg, b->TeNODATA, b->ValorNODATA, b->estadistiques.minim,
                                       b->estadistiques.maxim, codi, &c.te_nodata, &c.nodata))
            return 1;
        TriaAcumuladorsReduccio(criteri);
        if (!CreaTreballReduccio(&t.reduccio, k)) return 1;
    }
    // The output is run-length when the caller asks for it or when the input already is; a JPEG
    // never is.
    const bool rle = !jpeg && ((flags & CONTRACCIO_SORTIDA_RLE) || EsTipusRLE(codi));
    const int8_t codi_sortida = rle ? CodiRLE(codi) : codi;
    if (rle)
    {
        // GHND memory is movable and zeroed and has to be locked to be used. The run's object
        // keeps only the locked pointer, so when the lock fails the handle is freed here.
        HGLOBAL h = GlobalAlloc(GHND, (static_cast<size_t>(files_sortida) + 1) * sizeof(uint32_t));
        t.offsets = h ? static_cast<uint32_t *>(GlobalLock(h)) : nullptr;
        if (!t.offsets)
        {
            if (h) GlobalFree(h);
            MostraSenseMemoria();
            return 1;
        }
    }

    // Buffers: k input rows (bytes for the mode of byte rows), one output row.
    const bool moda_byte = !jpeg && !expansio && criteri == 'M' && (codi == 1 || codi == -1);
    const size_t s = static_cast<size_t>(MidaValorCodiIMG(codi));
    std::vector<double> bloc, fila_sortida, celles;
    std::vector<uint8_t> bloc_bytes, fila_tipus;
    if (!DimensionaVector(fila_sortida, static_cast<size_t>(columnes_sortida))) return 1;
    // In an expansion k is 1 and the buffer holds a single input row. Only one of the two block
    // buffers is sized, the one the row loops will use.
    if (moda_byte ? !DimensionaVector(bloc_bytes, static_cast<size_t>(k) * columnes)
                  : !DimensionaVector(bloc, static_cast<size_t>(k) * columnes))
        return 1;
    if (!expansio && !DimensionaVector(celles, static_cast<size_t>(k) * k)) return 1;
    // One byte above the value size for each cell covers the run-length worst case, where every
    // cell is a group of its own with its count. Plain rows use s bytes per cell.
    if (expansio && !jpeg && !DimensionaVector(fila_tipus, (s + 1) * static_cast<size_t>(columnes_sortida)))
        return 1;

    SUBSTITUCIO_FITXER substitucio;
    // A new output replaces nothing a failure could lose: no need to wait for the disk.
    substitucio.bolca_fitxer_nou = false;
    FILE *out = ObreSubstitucioFitxer(&substitucio, sortida, "wb");
    if (!out)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, sortida);
        return 1;
    }

    // The JPEG reader and writer; closed before the output's replacement goes.
    struct TancaJPEG
    {
        JPEG_CONTRACCIO *j;
        ~TancaJPEG()
        {
            if (j->lector) j->a->TancaLectura(j->lector);
            if (j->escriptor) j->a->TancaEscriptura(j->escriptor);
            j->lector = j->escriptor = nullptr;
        }
    } tanca_jpeg{&jp};
    if (jpeg && ObreJPEGContraccio(&jp, t.entrada, entrada, out, sortida, columnes, files, columnes_sortida,
                                   files_sortida, qualitat_jpeg, files_franja) != 0)
        return 1;

    RESULTATS_REDUCCIO resultats;
    InicialitzaResultatsReduccio(&resultats);
    // A reference into the band and not a copy, so it changes when the band's extent does; the
    // structure of the row loops takes its own copy.
    const ENVOLUPANT &e = b->ambit.EXTENT;
    // Bottom edge after a contraction. With MaxY 1000, 10 rows of 10 and k = 4, two output rows
    // remain and the edge rises from 900 to 1000 - 2 x 4 x 10 = 920. The expansion does not use
    // this value.
    const double min_y_sortida = e.MaxY - static_cast<double>(files_sortida) * k * b->CellY;
    // clang-format off
    PASSADA_CONTRACCIO p{&t, &jp, &c, b, bg, out, i_banda, k, factor, columnes, files, columnes_sortida,
                         files_sortida, codi, codi_sortida, s, criteri, jpeg, rle, moda_byte, color,
                         e, min_y_sortida, &bloc, &fila_sortida, &celles, &bloc_bytes, &fila_tipus};
    // clang-format on
    if (expansio)
    {
        if (ExpandeixFiles(p) != 0) return 1;
        // Repeating cells creates no new values, so the range is the input's.
        resultats.minim = b->estadistiques.minim;
        resultats.maxim = b->estadistiques.maxim;
    }
    else if (ContreuFiles(p, &resultats) != 0)
        return 1;

    // The writer finishes the file when it is closed, so this has to succeed before the output is
    // confirmed.
    if (jpeg && !TancaJPEGContraccio(&jp)) return 1;

    // A mode that left nothing but NODATA: no output. An earlier file of that name is left as it
    // was, with the ".rel" that describes it, since nothing replaces it.
    if (!expansio && criteri == 'M' && !(flags & CONTRACCIO_MANTE_NOMES_NODATA) &&
        ReduccioNomesNoData(&resultats))
    {
        // This ends the call with 0, as a run that was done: the caller cannot take 0 to mean that
        // an output exists.
        DescartaSubstitucioFitxer(&substitucio);
        MostraInformacioFormat("%s (NODATA). %s", DonaTextMissatge(msg_general::Resultat_sense_dades).c_str(),
                               DonaTextMissatge(msg_general::Fitxer_sera_esborrat).c_str());
        return 0;
    }
    // The index goes after the last row, once the loops have filled the start of every row.
    if (rle && EscriuIndexFilesIMG(out, files_sortida, 0, t.offsets) != 0) return 1;

    // The record becomes the output's.
    BANDA_RASTER *colors[2] = {color ? DonaBanda(t.md, static_cast<uint32_t>(i_verd)) : nullptr,
                               color ? DonaBanda(t.md, static_cast<uint32_t>(i_blau)) : nullptr};
    // The record may change only from here on. The loops took the type, columns and row bytes of
    // the input from this same band, and altering it earlier would make them read the file
    // wrongly.
    b->columns = columnes_sortida;
    b->rows = files_sortida;
    AssignaRangSortida(b, &resultats, codi, color);
    // A contraction can produce NODATA cells in a band that declared no such value. The value used
    // is then declared, or readers of the output would take those cells for data.
    if (!jpeg && resultats.hi_ha_nodata && !b->TeNODATA &&
        AssignaNoDataBanda(t.md, static_cast<uint32_t>(i_banda), 1, c.nodata, "NODATA") != 0)
        return 1;
    AjustaMallaSortida(b, colors[0], colors[1], expansio, factor, k, e.MinX, min_y_sortida, columnes_sortida);
    if (rle)
    {
        // Run-length rows differ in length, so no fixed number of bytes per row is recorded.
        DonaTipusDadaDeCodi(&b->TipusCompressio, codi_sortida);
        b->BytesFila = 0;
    }
    else if (!jpeg)
        b->BytesFila = static_cast<uint32_t>(s * static_cast<size_t>(columnes_sortida));

    if (!AnotaProcesContraccio(t.md, entrada, sortida, expansio, factor, k, criteri)) return 1;
    // In colour the three bands share one data file and are renamed together; otherwise only the
    // contracted band is pointed to the output.
    if (color ? !NomenaFitxerBandesColor(b, colors[0], colors[1], sortida)
              : CanviaFitxerMDRaster(t.md, sortida, static_cast<uint32_t>(i_banda)) != 0)
        return 1;

    // The data file takes its final name before its record is saved, so a failure here leaves no
    // new record describing a file that was not replaced.
    if (!ConfirmaSubstitucioFitxer(&substitucio))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, sortida);
        return 1;
    }
    ActualitzaMDDesDeBandes(t.md);
    // A record built from an image without ".rel" holds bands that were never written; the
    // output's ".rel" must describe them, since their geometry is the output's.
    t.md->TaulaBD.NoEscriureAlREL = 0;
    // Warnings do not count as a failure. Any other bit makes the call return 1, although the data
    // file is already in place by then.
    const uint32_t desat = DesaMetaDades(sortida, t.md, nullptr, nullptr, DESA_MD_DONANT_NO_ESCRIT);
    return (desat & ~DESA_MD_AVIS) != 0 ? 1 : 0;
}
