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
#include "img/band_file_groups.h"
#include "img/band_set_operations.h"
#include "img/block_reduction.h"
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
BANDA_RASTER *DonaBanda(const METADADES_CAPA *md, uint32_t i)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return nullptr;
    auto *conjunt = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    return conjunt->bandes && i < conjunt->n_bandes ? &conjunt->bandes[i] : nullptr;
}

int8_t CodiBanda(const BANDA_RASTER *b)
{
    return b && b->TipusCompressio ? b->TipusCompressio->codi : CODI_TIPUS_RASTER_TEXT;
}

// The run-length form of a plain code; a run-length code stays.
int8_t CodiRLE(int8_t codi)
{
    return codi > 0 ? static_cast<int8_t>(-codi) : codi;
}

bool EsFormatImatgeComprimida(const char *cami)
{
    char ext[8];
    if (!DonaExtensio(ext, sizeof ext, cami)) return false;
    for (const char *e : {"jpg", "jpeg", "gif", "png"})
        if (KxIgualsSenseCas1252(ext, e)) return true;
    return false;
}

uint16_t MissatgeCriteri(char criteri)
{
    switch (criteri)
    {
    case 'C':
        return msg_general::T_Valor_central;
    case 'M':
        return msg_general::T_Moda;
    case 'm':
        return msg_general::T_Mitjana;
    case 'd':
        return msg_general::T_Mediana;
    case 'X':
        return msg_general::T_Maxim;
    case 'i':
        return msg_general::T_Minim;
    default:
        return 0;
    }
}

// The record of a data file read with the flags (the caller releases it) and the index of the
// band of channel 0 stored in that file; -1 after the reader's messages, or messages 63 and 494
// when no band is stored there.
int32_t LlegeixBandaDeFitxer(const char *nom, uint32_t flags, METADADES_CAPA **md)
{
    if (LlegeixMetaDades(nom, md, nullptr, flags) & MD_LLEGIDA_NO_USABLE) return -1;
    int32_t i = -1;
    if (*md && (*md)->TaulaBD.tipus == TAULA_BD_BANDES && (*md)->TaulaBD.taula)
        i = CercaBandaPerFitxer(static_cast<CONJUNT_BANDES *>((*md)->TaulaBD.taula), nom, 0);
    if (i < 0)
        MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::Error_lectura_MD_original).c_str(),
                          DonaTextMissatge(msg_general::No_es_pot_continuar).c_str());
    return i;
}

template <class T> bool Dimensiona(std::vector<T> &v, size_t n)
{
    try
    {
        v.assign(n, T{});
        return true;
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return false;
    }
}

// What one call holds, released whatever way it ends.
struct Treball
{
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
        ReiniciaAcumuladorsReduccio();
    }
};

// The source's file must hold the rows the band declares: plain rows fill rows x row bytes; a
// run-length file needs at least the smallest encoding of each row, and a row index at its end
// must have one entry per row. The file is left at its start.
bool FitxerCorresponABanda(FILE *f, const BANDA_RASTER *b, int8_t codi, const char *nom)
{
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
        if (bo && TrobaIndexFilesIMG(f, 0, &n_files, &per_grup) != 0)
            bo = TrobaIndexFilesIMG(f, b->rows, nullptr, nullptr) != 0;
    }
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
        const long posicio = ftell(f);
        if (posicio < 0 || static_cast<uint64_t>(posicio) + n > static_cast<uint64_t>(INT32_MAX))
        {
            MostraErrorMissatge(msg_general::Prog_compilat_sense_suport_fitx_grans);
            return false;
        }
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

int32_t ContreuOExpandeixRaster(const char *entrada, const char *sortida, int32_t factor, char criteri,
                                uint16_t /*qualitat_jpeg*/, const char *guia, int32_t /*files_franja*/,
                                int32_t opcio_mediana, uint32_t flags)
{
    if (!entrada || !sortida)
    {
        MostraErrorMissatge(msg_general::Opcio_no_valida);
        return 1;
    }
    switch (EsMateixFitxer(entrada, sortida, true, nullptr))
    {
    case 0:
        break;
    case 2:
        MostraSenseMemoria();
        return 1;
    default:
        return 1;
    }
    if (EsFormatImatgeComprimida(entrada) || EsFormatImatgeComprimida(sortida))
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return 1;
    }
    const bool expansio = factor >= 2;
    if (factor == 0 || factor == 1 || factor < -MAX_CONTRACCIO_RASTER)
    {
        MostraErrorMissatge(msg_general::Opcio_no_valida);
        return 1;
    }
    const int32_t k = expansio ? 1 : -factor;
    if (!expansio && !MissatgeCriteri(criteri))
    {
        MostraErrorMissatge(msg_general::Criteri_contraccio_no_valid);
        return 1;
    }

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
    if (codi == 0 || codi < -5 || codi > 5)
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
    if (!FitxerCorresponABanda(t.entrada, b, codi, entrada)) return 1;
    const int32_t columnes = b->columns, files = b->rows;

    // The guide of the mode's ties, with the category labels of both bands.
    const BANDA_RASTER *bg = nullptr;
    if (guia && !expansio)
    {
        const int32_t i_guia = LlegeixBandaDeFitxer(guia, LLEGEIX_MD_SENSE_DATES_NIVELL2, &t.md_guia);
        if (i_guia < 0) return 1;
        bg = DonaBanda(t.md_guia, static_cast<uint32_t>(i_guia));
        if (LlegeixEtiquetesCategoriesBanda(&t.etiquetes_guia, &t.n_etiquetes_guia, nullptr, "", t.md_guia,
                                            static_cast<uint32_t>(i_guia), nullptr) != 0 ||
            LlegeixEtiquetesCategoriesBanda(&t.etiquetes, &t.n_etiquetes, nullptr, "", t.md,
                                            static_cast<uint32_t>(i_banda), nullptr) != 0)
            return 1;
        t.guia = ObreFitxer(guia, "rb");
        if (!t.guia)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, guia);
            return 1;
        }
    }

    // Output size.
    int32_t columnes_sortida, files_sortida;
    if (expansio)
    {
        const int64_t c = static_cast<int64_t>(columnes) * factor, f = static_cast<int64_t>(files) * factor;
        if (c > INT32_MAX || f > INT32_MAX)
        {
            MostraErrorMissatge(msg_general::Opcio_no_valida);
            return 1;
        }
        columnes_sortida = static_cast<int32_t>(c);
        files_sortida = static_cast<int32_t>(f);
    }
    else
    {
        if (k > columnes || k > files)
        {
            MostraErrorMissatge(msg_general::Factor_contraccio_massa_gran);
            return 1;
        }
        columnes_sortida = columnes / k;
        files_sortida = files / k;
    }

    CRITERI_REDUCCIO c{};
    c.criteri = criteri;
    c.k = k;
    c.flags = flags;
    c.codi = codi;
    c.opcio_mediana = static_cast<uint32_t>(opcio_mediana);
    c.columnes_sortida = static_cast<uint32_t>(columnes_sortida);
    c.etiquetes = t.etiquetes;
    c.n_etiquetes = static_cast<uint32_t>(t.n_etiquetes);
    c.etiquetes_guia = t.etiquetes_guia;
    c.n_etiquetes_guia = static_cast<uint32_t>(t.n_etiquetes_guia);
    if (!expansio)
    {
        if (!DonaNoDataCriteriReduccio(criteri, false, b->TeNODATA, b->ValorNODATA, b->estadistiques.minim,
                                       b->estadistiques.maxim, codi, &c.te_nodata, &c.nodata))
            return 1;
        TriaAcumuladorsReduccio(criteri);
        if (!CreaTreballReduccio(&t.reduccio, k)) return 1;
    }
    const bool rle = (flags & CONTRACCIO_SORTIDA_RLE) || EsTipusRLE(codi);
    const int8_t codi_sortida = rle ? CodiRLE(codi) : codi;
    if (rle)
    {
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
    const bool moda_byte = !expansio && criteri == 'M' && (codi == 1 || codi == -1);
    const size_t s = static_cast<size_t>(MidaValorCodiIMG(codi));
    std::vector<double> bloc, fila_sortida, celles;
    std::vector<uint8_t> bloc_bytes, fila_tipus;
    if (!Dimensiona(fila_sortida, static_cast<size_t>(columnes_sortida))) return 1;
    if (moda_byte ? !Dimensiona(bloc_bytes, static_cast<size_t>(k) * columnes)
                  : !Dimensiona(bloc, static_cast<size_t>(k) * columnes))
        return 1;
    if (!expansio && !Dimensiona(celles, static_cast<size_t>(k) * k)) return 1;
    if (expansio && !Dimensiona(fila_tipus, (s + 1) * static_cast<size_t>(columnes_sortida))) return 1;

    SUBSTITUCIO_FITXER substitucio;
    // A new output replaces nothing a failure could lose: no need to wait for the disk.
    substitucio.bolca_fitxer_nou = false;
    FILE *out = ObreSubstitucioFitxer(&substitucio, sortida, "wb");
    if (!out)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, sortida);
        return 1;
    }

    RESULTATS_REDUCCIO resultats;
    InicialitzaResultatsReduccio(&resultats);
    const ENVOLUPANT &e = b->ambit.EXTENT;
    const double min_y_sortida = e.MaxY - static_cast<double>(files_sortida) * k * b->CellY;
    if (expansio)
    {
        for (int32_t r = 0; r < files; r++)
        {
            if (LlegeixFilesIMGDouble(1, t.md, static_cast<uint32_t>(i_banda), bloc.data(), t.entrada) != 0)
                return 1;
            for (int32_t col = 0; col < columnes; col++)
                std::fill_n(fila_sortida.begin() + static_cast<size_t>(col) * factor, factor, bloc[col]);
            size_t n;
            if (rle)
                n = static_cast<size_t>(CodificaFilaRLEDesDeDouble(codi_sortida, fila_sortida.data(),
                                                                   columnes_sortida, fila_tipus.data(), 1));
            else
            {
                for (int32_t col = 0; col < columnes_sortida; col++)
                    ConverteixDoubleATipus(codi, fila_tipus.data() + col * s, fila_sortida[col]);
                n = s * static_cast<size_t>(columnes_sortida);
            }
            if (!EscriuRepetit(out, fila_tipus.data(), n, factor,
                               rle ? t.offsets + static_cast<size_t>(r) * factor : nullptr))
                return 1;
        }
        resultats.minim = b->estadistiques.minim;
        resultats.maxim = b->estadistiques.maxim;
    }
    else
    {
        for (int32_t r = 0; r < files_sortida; r++)
        {
            if (moda_byte)
            {
                for (int32_t i = 0; i < k; i++)
                    if (LlegeixFilaIMG(t.entrada, bloc_bytes.data() + static_cast<size_t>(i) * columnes,
                                       columnes, codi, 0, 1, 0) != 0)
                        return 1;
            }
            else if (LlegeixFilesIMGDouble(k, t.md, static_cast<uint32_t>(i_banda), bloc.data(), t.entrada) !=
                     0)
                return 1;
            for (int32_t j = 0; j < columnes_sortida; j++)
            {
                const size_t inici = static_cast<size_t>(j) * k;
                double valor_guia, *p_guia = nullptr;
                if (bg && criteri == 'M')
                {
                    const double punt[2] = {e.MinX + (j + 0.5) * k * b->CellX,
                                            min_y_sortida + (files_sortida - r - 0.5) * k * b->CellY};
                    const int8_t codi_guia = CodiBanda(bg);
                    valor_guia =
                        DonaValorPuntIMG(punt, 1, bg->columns, bg->rows, bg->TeNODATA, bg->ValorNODATA,
                                         bg->CellX, bg->CellY, bg->ambit.EXTENT.MinX, bg->ambit.EXTENT.MinY,
                                         codi_guia, static_cast<int32_t>(bg->BytesFila),
                                         static_cast<uint8_t>(MidaValorCodiIMG(codi_guia)), t.guia, c.nodata);
                    p_guia = &valor_guia;
                }
                if (moda_byte)
                {
                    for (int32_t i = 0; i < k; i++)
                        memcpy(t.reduccio.bytes + static_cast<size_t>(i) * k,
                               bloc_bytes.data() + static_cast<size_t>(i) * columnes + inici,
                               static_cast<size_t>(k));
                    fila_sortida[j] =
                        ReduccioModaByte(&c, t.reduccio.bytes, static_cast<uint32_t>(r),
                                         static_cast<uint32_t>(j), p_guia, &t.reduccio, &resultats);
                    continue;
                }
                for (int32_t i = 0; i < k; i++)
                    std::copy_n(bloc.begin() + static_cast<size_t>(i) * columnes + inici, k,
                                celles.begin() + static_cast<size_t>(i) * k);
                switch (criteri)
                {
                case 'C':
                    fila_sortida[j] = ReduccioCentral(&c, celles.data(), &resultats);
                    break;
                case 'M':
                    fila_sortida[j] =
                        ReduccioModaDouble(&c, celles.data(), static_cast<uint32_t>(r),
                                           static_cast<uint32_t>(j), p_guia, &t.reduccio, &resultats);
                    break;
                case 'd':
                    fila_sortida[j] = ReduccioMediana(&c, celles.data(), &t.reduccio, &resultats);
                    break;
                default:
                    fila_sortida[j] = ReduccioAcumulada(&c, celles.data(), &resultats);
                    break;
                }
            }
            if (criteri != 'C' && criteri != 'M')
                ArrodoneixFilaReduccio(&c, fila_sortida.data(), columnes_sortida);
            if (EscriuFilaIMGBandaDesDeDouble(t.md, static_cast<uint32_t>(i_banda), columnes_sortida,
                                              fila_sortida.data(), out, rle ? &t.offsets[r] : nullptr) != 0)
                return 1;
        }
    }

    // A mode that left nothing but NODATA: no output. An earlier file of that name is left as it
    // was, with the ".rel" that describes it, since nothing replaces it.
    if (!expansio && criteri == 'M' && !(flags & CONTRACCIO_MANTE_NOMES_NODATA) &&
        ReduccioNomesNoData(&resultats))
    {
        DescartaSubstitucioFitxer(&substitucio);
        MostraInformacioFormat("%s (NODATA). %s", DonaTextMissatge(msg_general::Resultat_sense_dades).c_str(),
                               DonaTextMissatge(msg_general::Fitxer_sera_esborrat).c_str());
        return 0;
    }
    if (rle && EscriuIndexFilesIMG(out, files_sortida, 0, t.offsets) != 0) return 1;

    // The record becomes the output's.
    b->columns = columnes_sortida;
    b->rows = files_sortida;
    const bool real = codi == 4 || codi == -4;
    if (!real && resultats.minim <= resultats.maxim)
    {
        resultats.minim = ArrodoneixMeitatEnfora(resultats.minim);
        resultats.maxim = ArrodoneixMeitatEnfora(resultats.maxim);
    }
    b->estadistiques.minim = resultats.minim;
    b->estadistiques.maxim = resultats.maxim;
    if (resultats.hi_ha_nodata && !b->TeNODATA &&
        AssignaNoDataBanda(t.md, static_cast<uint32_t>(i_banda), 1, c.nodata, "NODATA") != 0)
        return 1;
    if (expansio)
    {
        b->CellX /= factor;
        b->CellY /= factor;
    }
    else
    {
        b->ambit.EXTENT.MaxX = e.MinX + static_cast<double>(columnes_sortida) * k * b->CellX;
        b->ambit.EXTENT.MinY = min_y_sortida;
        b->resolution = std::max(b->resolution, k * b->CellX);
        b->ResolutionY = std::max(b->ResolutionY, k * b->CellY);
        b->CellX *= k;
        b->CellY *= k;
    }
    if (rle)
    {
        DonaTipusDadaDeCodi(&b->TipusCompressio, codi_sortida);
        b->BytesFila = 0;
    }
    else
        b->BytesFila = static_cast<uint32_t>(s * static_cast<size_t>(columnes_sortida));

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
    CADENA_MULTIIDIOMA *comentari = &t.md->DescripcioGeneral.AspectesTecnics.comment;
    if (AfegeixLiniaTextIdioma(comentari, linia1.c_str(), "\r\n", 0) != 0 ||
        AfegeixLiniaTextIdioma(comentari, linia2.c_str(), "\r\n", 0) != 0)
        return 1;
    const std::string descripcio = linia1 + ". " + linia2;
    if (RegistraProcesAlLlinatge(&t.md->Qualitat.llinatge, nullptr, nullptr, descripcio.c_str(), nullptr,
                                 sortida) != 0)
        return 1;
    if (CanviaFitxerMDRaster(t.md, sortida, static_cast<uint32_t>(i_banda)) != 0) return 1;

    if (!ConfirmaSubstitucioFitxer(&substitucio))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, sortida);
        return 1;
    }
    ActualitzaMDDesDeBandes(t.md);
    const uint32_t desat = DesaMetaDades(sortida, t.md, nullptr, nullptr, DESA_MD_DONANT_NO_ESCRIT);
    return (desat & ~DESA_MD_AVIS) != 0 ? 1 : 0;
}
