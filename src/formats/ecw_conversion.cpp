/*
 * Converts an image opened through the ECW library into one JPEG or into IMG files with their
 * metadata record, and computes the value range of bands. A conversion sets the view to the full
 * image, opens its outputs as replacements, then streams rows from the band buffers to them while
 * the ranges accumulate. CONVERSIO_ECW owns what is acquired on the way, so an early return
 * releases it. The outputs are confirmed only after the view is closed, and the metadata is saved
 * last. The range functions share the helpers but work on an image the caller already holds open.
 */
#include "formats/ecw_images.h"

#include "docrel/process_registration.h"
#include "formats/ecw_intern.h"
#include "formats/ecw_library.h"
#include "formats/jpeg_banded.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/rounding.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/img_rows.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "img/row_nodata.h"
#include "messages/general.h"
#include "rel/band_summary.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/rel_names.h"
#include "win32/files.h"
#include "win32/deferred_writes.h"
#include "win32/handles.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
// Bytes per value in the row buffers. It has to agree with CodiIMGECW, because the rows are
// measured and written under that code; 32-bit integers and IEEE4 fall to the default.
uint32_t MidaValorECW(int32_t tipus)
{
    switch (tipus)
    {
    case ECW_CELLA_UINT8: return 1;
    case ECW_CELLA_UINT16:
    case ECW_CELLA_INT16: return 2;
    default: return 4;
    }
}

// IMG code of the rows of a cell type.
int8_t CodiIMGECW(int32_t tipus)
{
    switch (tipus)
    {
    case ECW_CELLA_INT16: return 2;
    case ECW_CELLA_UINT16: return 5;
    case ECW_CELLA_INT32: return 3;
    case ECW_CELLA_IEEE4: return 4;
    default: return 1;
    }
}

// One pointer per band into one block of columns x value size x bands bytes owned by the first.
void **CreaFilesBandesECW(uint32_t bandes, uint32_t columnes, uint32_t mida_valor)
{
    void **files = static_cast<void **>(GlobalLock(GlobalAlloc(GPTR, sizeof(void *) * (bandes ? bandes : 1))));
    if (!files) return nullptr;
    // For 3 bands of 1000 columns of 2 bytes, one row is 2000 bytes and the pointers lie at 0,
    // 2000 and 4000 of a 6000-byte block. Release goes through AlliberaFilesBandesECW, which frees
    // the block through the first pointer, so that entry must not be changed.
    const size_t fila = static_cast<size_t>(columnes) * mida_valor;
    uint8_t *bloc = static_cast<uint8_t *>(malloc(fila * bandes > 0 ? fila * bandes : 1));
    if (!bloc)
    {
        AlliberaGlobal(files);
        return nullptr;
    }
    for (uint32_t k = 0; k < bandes; k++)
        files[k] = bloc + k * fila;
    return files;
}

// The error of a row read: the library's text for the status it returned, and the row.
void MostraErrorFilaECW(int32_t estat, uint32_t fila)
{
    MostraErrorFormat("%s%s", TextErrorECW(estat).c_str(),
                      FormataMissatge(msg_general::Error_llegint_fila_d, static_cast<int>(fila)).c_str());
}

void MostraErrorVistaECW(ECW_ERROR e, const char *funcio)
{
    MostraErrorFormat("%s%s %s", TextErrorECW(e).c_str(),
                      DonaTextMissatge(msg_general::Error_lectura_fitxer_comprimit).c_str(), funcio);
}

void MostraFormatECW(const char *cami, const std::string &cua)
{
    MostraErrorFormat("%s%s", FormataMissatge(msg_general::FormatIncorrecte_s, cami).c_str(), cua.c_str());
}

std::string Format(const char *format, int a, int b = 0)
{
    char text[64];
    snprintf(text, sizeof text, format, a, b);
    return text;
}

// A new file of this exact name, created exclusively (no one else can hold it).
bool CreaExclusiu(const std::string &nom)
{
    // CREATE_NEW makes the test for existence and the creation one step; the empty file left
    // behind keeps the name taken until the conversion replaces it.
    HANDLE h = CreateFile(nom.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// The output names of the bands, made in the temporary folder and held for this run. Null
// after the message.
char **FesNomsSortidaECW(const char *cami, uint32_t bandes)
{
    char **noms = static_cast<char **>(calloc(bandes ? bandes : 1, sizeof(char *)));
    if (!noms)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    char carpeta[MIDA_CAMI];
    DonaDirectoriTemporalConfigurat(carpeta);
    const std::string titol = TitolFitxerECW(cami);
    char base[MIDA_CAMI];
    CopiaCadenaLimitada(base, titol.c_str(), sizeof base);
    ResolCamiRelatiu(carpeta, base, true);
    // Suffix length counted in the path check: the base, its suffix and .img must fit MIDA_CAMI
    // with the terminator, or all the names are temporary.
    const size_t sufix = bandes <= 1 ? 0 : bandes <= 10 ? 2 : 3;
    bool temporals = strlen(base) + sufix + 4 > MIDA_CAMI - 1;
    char carpeta_sola[MIDA_CAMI];
    CopiaCadenaLimitada(carpeta_sola, carpeta, sizeof carpeta_sola);
    TreuSeparadorFinal(carpeta_sola);
    for (uint32_t k = 0; k < bandes; k++)
    {
        char s[16] = "";
        // Three bands are taken as colours: a title foto gives foto_R.img, foto_G.img and
        // foto_B.img, while two bands give foto_0.img and foto_1.img.
        if (bandes == 3)
            snprintf(s, sizeof s, "%s", k == 0 ? "_R" : k == 1 ? "_G" : "_B");
        else if (bandes > 1)
            snprintf(s, sizeof s, "_%u", k);
        if (!temporals)
        {
            const std::string candidat = std::string(base) + s + ".img";
            if (CreaExclusiu(candidat))
                noms[k] = strdup(candidat.c_str());
            else if (ComprovaAccesFitxer(candidat.c_str(), 0) == 0 && candidat.size() + 4 <= MIDA_CAMI - 1)
                // Taken: a unique name of the same title and suffix, created at once.
                noms[k] = CreaNomFitxerUnicReservat(carpeta_sola, (titol + s + ".img").c_str());
            // Once one name fails the remaining bands take temporary names as well; those already
            // made are kept.
            if (!noms[k]) temporals = true;
        }
        if (temporals)
        {
            noms[k] = CreaNomFitxerTemporal("EC2I", ".img");
            if (!noms[k])
            {
                MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, "");
                // Names made earlier in the loop may already exist as files, so both the file and
                // its string are undone.
                for (uint32_t j = 0; j < k; j++)
                {
                    EsborraFitxer(noms[j]);
                    free(noms[j]);
                }
                free(noms);
                return nullptr;
            }
        }
    }
    return noms;
}

// What a conversion holds; released on every road out.
struct CONVERSIO_ECW
{
    int mode = 0;
    uint32_t bandes = 0;
    // Must be null once it is closed, or the destructor would close it again; files and llista
    // follow the same rule.
    ECW_VIEW *vista = nullptr;
    uint32_t *llista = nullptr;
    void **files = nullptr;
    METADADES_CAPA *md = nullptr;
    ESCRIPTOR_JPEG_FRANGES *jpeg = nullptr;
    // The write buffers of the outputs: they outlive the streams, which are closed first.
    std::vector<std::unique_ptr<char[]>> memories;
    std::vector<std::unique_ptr<SUBSTITUCIO_FITXER>> sortides;
    // Per output, the stream the rows go through: written to the file from a worker thread, so
    // that the copy into the file overlaps the decoding of the next rows (null: the file itself).
    std::vector<FILE *> diferides;

    // Order matters: the deferred streams and the JPEG writer may still write into the files of
    // sortides when they are closed, so they go first.
    ~CONVERSIO_ECW()
    {
        for (FILE *f : diferides)
            if (f) fclose(f);
        if (jpeg) TancaEscripturaJPEGFranges(jpeg);
        // Outputs not confirmed are removed: a named file keeps its old contents.
        sortides.clear();
        AlliberaConversioECW(mode, bandes, vista, llista, files, md, nullptr, nullptr, nullptr, 0);
    }
};

// The most outputs written from worker threads; the files of images of more bands are written
// by the caller.
const uint32_t MAX_SORTIDES_DIFERIDES = 4;

// Opens the replacement of an output file, one of `n_sortides`; false after message 51.
bool ObreSortida(CONVERSIO_ECW &c, const char *nom, uint32_t n_sortides)
{
    auto s = std::make_unique<SUBSTITUCIO_FITXER>();
    if (!ObreSubstitucioFitxer(s.get(), nom, "wb"))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return false;
    }
    // Whole rows go out in large writes rather than one call per row and band; with many files
    // each keeps the stream's own buffer, so that the memory held stays bounded.
    if (n_sortides <= 16)
    {
        const size_t MIDA_MEMORIA_SORTIDA = size_t{1} << 20;
        auto memoria = std::unique_ptr<char[]>(new (std::nothrow) char[MIDA_MEMORIA_SORTIDA]);
        // setvbuf must come before any output on the stream. When it or the memory fails, the
        // stream keeps its own buffer and this block is released here.
        if (memoria && setvbuf(s->f, memoria.get(), _IOFBF, MIDA_MEMORIA_SORTIDA) == 0)
            c.memories.push_back(std::move(memoria));
    }
    c.sortides.push_back(std::move(s));
    return true;
}

// Opens the outputs of the conversion: one JPEG image, or IMG files, one per band when they are many.
bool ObreSortidesECW(CONVERSIO_ECW &c, const char *cami, const INFO_FITXER_ECW *info, char **sortida,
                     bool noms_fets, int32_t *n_bandes, uint16_t qualitat_jpeg)
{
    const uint32_t bandes = info->bandes, columnes = info->columnes, n_files = info->files;
    char ext[6];
    // The extension of the first name decides the format of all the outputs.
    DonaExtensio(ext, sizeof ext, sortida[0]);
    if (strcasecmp(ext, "jpg") == 0 || strcasecmp(ext, "jpeg") == 0)
    {
        c.mode = MODE_ECW_JPEG;
        if (info->tipus_cella != ECW_CELLA_UINT8)
        {
            MostraFormatECW(cami, Format(" eType==%d", info->tipus_cella));
            return false;
        }
        if (bandes != 1 && bandes != 3)
        {
            MostraFormatECW(cami, Format(" nBands==%d", static_cast<int>(bandes)));
            return false;
        }
        if (ComprovaSobreescripturaFitxer(sortida[0], 2) == 0) return false;
        if (!ObreSortida(c, sortida[0], 1)) return false;
        c.jpeg = ObreEscripturaJPEGFranges(c.sortides[0]->f, sortida[0], static_cast<int>(bandes),
                                           qualitat_jpeg, columnes, n_files, 0, nullptr);
        if (!c.jpeg) return false;
    }
    else if (strcasecmp(ext, "img") == 0)
    {
        // -1 asks for the band count, which is returned only for IMG outputs.
        if (n_bandes && *n_bandes == -1) *n_bandes = static_cast<int32_t>(bandes);
        if (bandes == 0)
        {
            MostraFormatECW(cami, Format(" nBands!=1 (%d)", 0));
            return false;
        }
        c.mode = bandes == 1 ? MODE_ECW_IMG : MODE_ECW_IMG_BANDES;
        for (uint32_t k = 0; k < bandes; k++)
        {
            // A file the caller named is replaced only with the user's leave.
            if (!noms_fets && ComprovaSobreescripturaFitxer(sortida[k], 2) == 0) return false;
            // sortides and diferides grow together, so index k is the same band in both; the
            // caller must supply one name for each band.
            if (!ObreSortida(c, sortida[k], bandes)) return false;
            // A worker and two blocks of 4 MB per file: for the usual images of a few bands only.
            c.diferides.push_back(bandes <= MAX_SORTIDES_DIFERIDES ? ObreEscripturaDiferida(c.sortides[k]->f)
                                                                   : nullptr);
        }
    }
    return true;
}

// The extent: from the companion ".rel" of the image, else from the image itself.
bool LlegeixAmbitECW(const char *cami, ENVOLUPANT *env)
{
    METADADES_CAPA *aux = nullptr;
    // foto.ecw has its companion in fotoW.rel; a network address has no file beside it to look
    // for.
    const std::string company = std::string(DonaCamiSenseExtensio(cami)) + "W.rel";
    bool llegit;
    if (!EsAdrecaECWP(cami) && ComprovaAccesFitxer(company.c_str(), 0) == 0)
        llegit = (LlegeixMetaDades(company.c_str(), &aux, nullptr, 0) & MD_LLEGIDA_NO_USABLE) == 0 && aux;
    else
        llegit = LlegeixMDImatgeECW(cami, &aux) == 0;
    const auto *conjunt_aux = llegit ? static_cast<const CONJUNT_BANDES *>(aux->TaulaBD.taula) : nullptr;
    if (!conjunt_aux || conjunt_aux->n_bandes == 0)
    {
        if (aux) AlliberaMetaDades(aux);
        MostraErrorMissatge(msg_general::No_puc_obrir_fitxer_metadades);
        return false;
    }
    *env = {aux->Ambit.EXTENT.MinX, conjunt_aux->bandes[0].ambit.EXTENT.MaxX,
            conjunt_aux->bandes[0].ambit.EXTENT.MinY, conjunt_aux->bandes[0].ambit.EXTENT.MaxY};
    AlliberaMetaDades(aux);
    return true;
}

// Ends the outputs: the JPEG image, the rows handed to workers, then each replaced file.
bool TancaSortidesECW(CONVERSIO_ECW &c)
{
    if (c.jpeg)
    {
        ESCRIPTOR_JPEG_FRANGES *jpeg = c.jpeg;
        // Cleared before the close, so that a failure here does not make the destructor close it a
        // second time.
        c.jpeg = nullptr;
        if (TancaEscripturaJPEGFranges(jpeg) != 0) return false;
    }
    for (FILE *&f : c.diferides)
    {
        // Every row handed over, and written.
        const bool escrit = !f || fclose(f) == 0;
        // fclose ends the stream whatever it returns, so the pointer is dropped before the result
        // is examined.
        f = nullptr;
        if (!escrit)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return false;
        }
    }
    // Confirmation replaces the old files, so it waits until every stream above has reported
    // success.
    for (auto &s : c.sortides)
        if (!ConfirmaSubstitucioFitxer(s.get()))
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, s->desti.c_str());
            return false;
        }
    return true;
}
} // namespace

void AlliberaFilesBandesECW(void **files_bandes)
{
    if (!files_bandes) return;
    free(files_bandes[0]);
    AlliberaGlobal(files_bandes);
}

// Accepts null for anything not held. Streams come either as an array, with n_bandes entries in
// MODE_ECW_IMG_BANDES and one otherwise, or as a single one; fitxers wins when both are given.
void AlliberaConversioECW(int mode, uint32_t n_bandes, ECW_VIEW *vista, uint32_t *llista, void **files_bandes,
                          METADADES_CAPA *md, FILE *fitxer, FILE **fitxers, void *bloc, int descarrega)
{
    if (vista && FuncionsECW.pNCScbmCloseFileViewEx) FuncionsECW.pNCScbmCloseFileViewEx(vista, 1);
    free(llista);
    AlliberaFilesBandesECW(files_bandes);
    if (md) AlliberaMetaDades(md);
    if (fitxers)
    {
        const uint32_t n = mode == MODE_ECW_IMG_BANDES ? n_bandes : 1;
        for (uint32_t k = 0; k < n; k++)
            if (fitxers[k]) fclose(fitxers[k]);
        AlliberaGlobal(fitxers);
    }
    else if (fitxer)
        fclose(fitxer);
    free(bloc);
    if (descarrega) AlliberaDLLsECW();
}

// Returns 0 on success, 1 on a failure, and -1 when the band count differs or the band list cannot
// be allotted. With noms null it only checks that the image opens and has an accepted cell type.
// With *noms null the names are made here and stay with the caller, even when a later step fails.
int ObreImatgeECW(const char *cami, char ***noms, int rle, int32_t *n_bandes, uint16_t qualitat_jpeg, int *mode,
                  char **rel)
{
    if (rel) *rel = nullptr;
    if (!cami || !FuncionsECW.hEcw || !ComprovaCamiECW(cami)) return 1;
    CONVERSIO_ECW c;
    c.mode = mode ? *mode : 0;
    ECW_ERROR e;
    if (ObreVistaECW(cami, &c.vista, &e))
    {
        c.vista = nullptr;
        MostraErrorVistaECW(e, "(NCScbmOpenFileView)");
        return 1;
    }
    INFO_FITXER_ECW *info = nullptr;
    e = FuncionsECW.pNCScbmGetViewFileInfoEx(c.vista, &info);
    if (e != 0 || !info)
    {
        MostraErrorVistaECW(e, "(NCScbmGetViewFileInfoEx)");
        return 1;
    }
    if (RefusaTipusCellaECW(info->tipus_cella, cami)) return 1;
    if (!noms) return 0;
    // Copies, because info belongs to the view and the counts are still needed after it is closed.
    const uint32_t bandes = info->bandes, columnes = info->columnes, n_files = info->files;
    c.bandes = bandes;
    if (n_bandes && *n_bandes != -1 && *n_bandes != static_cast<int32_t>(bandes))
    {
        MostraFormatECW(cami, Format(" nBands %d!=%d", static_cast<int>(bandes), *n_bandes));
        return -1;
    }
    c.llista = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * (bandes ? bandes : 1)));
    if (!c.llista)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return -1;
    }
    for (uint32_t k = 0; k < bandes; k++)
        c.llista[k] = k;
    // Window corners are inclusive and the output size equals the window: an image of 1000 x 800
    // is set to 0..999 by 0..799 and delivered at 1000 x 800, so one read gives one image row.
    e = FuncionsECW.pNCScbmSetFileView(c.vista, bandes, c.llista, 0, 0, columnes - 1, n_files - 1, columnes, n_files);
    free(c.llista);
    c.llista = nullptr;
    if (e != 0)
    {
        MostraErrorVistaECW(e, "(NCScbmSetFileView)");
        return 1;
    }

    // The output names: the caller's, or made here.
    const bool noms_fets = *noms == nullptr;
    std::string nom_rel;
    if (noms_fets)
    {
        *noms = FesNomsSortidaECW(cami, bandes);
        if (!*noms) return 1;
        // A single band takes the record name of its own image. Several bands share one record:
        // foto_R.img as the first name gives foto_RI.rel.
        if (bandes == 1)
            nom_rel = DonaNomFitxerRel((*noms)[0], nullptr, false);
        else
            nom_rel = std::string(DonaCamiSenseExtensio((*noms)[0])) + "I.rel";
    }
    char **sortida = *noms;

    if (!ObreSortidesECW(c, cami, info, sortida, noms_fets, n_bandes, qualitat_jpeg)) return 1;
    if (mode) *mode = c.mode;

    const uint32_t mida_valor = MidaValorECW(info->tipus_cella);
    c.files = CreaFilesBandesECW(bandes, columnes, mida_valor);
    if (!c.files)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // The sign carries the choice of RLE: signed 16-bit cells have code 2 plain and -2 with rle.
    const int8_t codi = static_cast<int8_t>(rle ? -CodiIMGECW(info->tipus_cella) : CodiIMGECW(info->tipus_cella));
    c.md = CreaMDImatge(1, nullptr, nullptr, bandes, sortida[0], static_cast<int32_t>(columnes),
                        static_cast<int32_t>(n_files), 0, codi, nullptr);
    if (!c.md) return 1;
    auto *conjunt = static_cast<CONJUNT_BANDES *>(c.md->TaulaBD.taula);
    // Separate files need their own name per band, and the channel within each is 0. The copy is
    // made before the old name is freed, so a failed strdup leaves the record whole.
    if (c.mode == MODE_ECW_IMG_BANDES)
        for (uint32_t k = 1; k < bandes; k++)
        {
            char *nom = strdup(sortida[k]);
            if (!nom)
            {
                MostraErrorMissatge(msg_general::No_mem);
                return 1;
            }
            free(conjunt->bandes[k].NomFitxer);
            conjunt->bandes[k].NomFitxer = nom;
            conjunt->bandes[k].canal = 0;
        }
    DonaSistRefECW(info->projeccio, info->datum, nullptr, &c.md->SistRefHoritzontal.HorizontalSystemDefinition,
                   c.md->SistRefHoritzontal.HorizontalSystemIdentifier);

    ENVOLUPANT env;
    if (!LlegeixAmbitECW(cami, &env)) return 1;
    for (uint32_t k = 0; k < bandes; k++)
    {
        conjunt->bandes[k].ambit.EXTENT = env;
        // increment_y is negative when rows run southwards, while the record takes sizes without
        // sign.
        conjunt->bandes[k].CellX = std::fabs(info->increment_x);
        conjunt->bandes[k].CellY = std::fabs(info->increment_y);
    }
    ActualitzaMDDesDeBandes(c.md);
    if (c.md->SistRefHoritzontal.HorizontalSystemDefinition == 1)
        CopiaCadenaLimitada(c.md->SistRefHoritzontal.unitats, DonaUnitatsECW(info->unitats),
                            sizeof c.md->SistRefHoritzontal.unitats);

    // The range of each band is recorded as it is written.
    std::vector<double> minims(bandes, 2.9e301), maxims(bandes, -2.9e301);
    for (uint32_t r = 0; r < n_files; r++)
    {
        const int32_t estat = FuncionsECW.pNCScbmReadViewLineBILEx(c.vista, info->tipus_cella, c.files);
        if (estat != 0)
        {
            MostraErrorFilaECW(estat, r);
            return 1;
        }
        // The running range of the band is passed in directly and widened row by row from the
        // reversed start values; the null last argument means that no value is left out as nodata.
        for (uint32_t k = 0; k < bandes; k++)
            CalculaMinMaxFila(CodiIMGECW(info->tipus_cella), static_cast<int32_t>(columnes), c.files[k], &minims[k],
                              &maxims[k], nullptr);
        if (c.mode == MODE_ECW_JPEG)
        {
            if (EscriuFilaJPEGFranges(c.jpeg, reinterpret_cast<uint8_t *const *>(c.files)) != 0) return 1;
        }
        else if (c.mode == MODE_ECW_IMG || c.mode == MODE_ECW_IMG_BANDES)
        {
            const uint32_t n = c.mode == MODE_ECW_IMG ? 1 : bandes;
            for (uint32_t k = 0; k < n; k++)
            {
                const BANDA_RASTER &b = conjunt->bandes[k];
                // Without a deferred stream the row goes straight to the output's file. The two
                // must not be mixed for one band, as the worker writes to that same file.
                FILE *f = c.diferides[k] ? c.diferides[k] : c.sortides[k]->f;
                if (EscriuFilaIMG(f, c.files[k], 1, b.columns, b.TipusCompressio->codi,
                                  static_cast<int32_t>(b.BytesFila), b.TipusCompressio->BytesPerValor) != 0)
                    return 1;
            }
        }
    }
    AlliberaFilesBandesECW(c.files);
    c.files = nullptr;
    FuncionsECW.pNCScbmCloseFileViewEx(c.vista, 1);
    c.vista = nullptr;
    if (!TancaSortidesECW(c)) return 1;

    // With no rows the start values would be stored as statistics, hence the test of n_files.
    for (uint32_t k = 0; k < bandes && n_files > 0; k++)
    {
        conjunt->bandes[k].estadistiques.minim = minims[k];
        conjunt->bandes[k].estadistiques.maxim = maxims[k];
    }
    ActualitzaMDDesDeBandes(c.md);
    if (bandes > 1)
    {
        char nom_imatge[MIDA_CAMI];
        CopiaNomFitxerDeCami(nom_imatge, sizeof nom_imatge, cami);
        for (uint32_t k = 0; k < bandes; k++)
            CopiaCadenaLimitada(
                conjunt->bandes[k].descriptor[0],
                FormataMissatge(msg_general::Banda_d_de_s, static_cast<int>(k), nom_imatge).c_str(),
                sizeof conjunt->bandes[k].descriptor[0]);
        ActualitzaMDDesDeBandes(c.md);
    }
    RegistraProcesAlLlinatge(&c.md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr, nullptr);
    // For names given by the caller the record is saved under the first image's name.
    const std::string desti = noms_fets ? nom_rel : std::string(sortida[0]);
    // The bands are what this record describes: a new record would leave them out.
    c.md->TaulaBD.NoEscriureAlREL = 0;
    // The output files are already in place here: a failure while saving the metadata returns 1
    // but does not take them back.
    const uint32_t desat = DesaMetaDades(desti.c_str(), c.md, nullptr, nullptr, 0);
    if (desat & (DESA_MD_ERROR_ESCRIPTURA | DESA_MD_ERROR_INTERN)) return 1;
    // Filled only for names made here; otherwise the caller finds null. A returned string is the
    // caller's to free.
    if (rel && noms_fets) *rel = strdup(nom_rel.c_str());
    return 0;
}

// Shared work of the two public functions below. Results go to the caller's minims and maxims, or
// to new arrays of n doubles when arrays_min or arrays_max is given, which then replace them.
// Returns 0, or 2 when the library refuses the view with ECW_ERROR_VISTA_REFUSADA, or 1 for other
// failures. The caller's view stays set to the window used here, so later readers have to set
// their own.
int CalculaMinMaxBandesECWIntern(IMATGE_ECW *im, uint32_t primera, uint32_t n, double *minims, double *maxims,
                                 double **arrays_min, double **arrays_max, const double *nodata, double factor)
{
    uint32_t amplada = im->columnes, alcada = im->files;
    if (factor != 0)
    {
        // factor widens the sampling cell: an extent of 1000 with CellX 10 and factor 4 gives 1000
        // / 40 = 25 columns. CellY is taken as negative, hence its sign change. The range found is
        // then that of the reduced rows, which may miss extremes of the full image.
        int32_t a = ArrodoneixEnter((im->MaxX - im->MinX) / (factor * im->CellX));
        int32_t h = ArrodoneixEnter((im->MaxY - im->MinY) / (factor * -im->CellY));
        // A sampling cell much larger than the image would round to 0, so both sizes are held at 1
        // or more.
        amplada = static_cast<uint32_t>(a > 0 ? a : 1);
        alcada = static_cast<uint32_t>(h > 0 ? h : 1);
    }
    const uint32_t mida_valor = MidaValorECW(im->tipus_cella);
    void **files = CreaFilesBandesECW(n, amplada, mida_valor);
    uint32_t *llista = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * n));
    if (!files || !llista)
    {
        AlliberaFilesBandesECW(files);
        free(llista);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    for (uint32_t k = 0; k < n; k++)
        llista[k] = primera + k;
    const int16_t codi = CodiIMGECW(im->tipus_cella);
    ECW_ERROR e = FuncionsECW.pNCScbmSetFileView(im->vista, n, llista, 0, 0, im->columnes - 1, im->files - 1,
                                                 amplada, alcada);
    free(llista);
    if (e != 0)
    {
        MostraErrorVistaECW(e, "(NCScbmSetFileView)");
        AlliberaFilesBandesECW(files);
        return e == ECW_ERROR_VISTA_REFUSADA ? 2 : 1;
    }
    // Undoes the arrays made below and nulls the caller's pointers, so a failed call leaves
    // nothing to free. Failures before this point leave those pointers untouched.
    auto treu_arrays = [&]()
    {
        if (arrays_min && *arrays_min)
        {
            free(*arrays_min);
            *arrays_min = nullptr;
        }
        if (arrays_max && *arrays_max)
        {
            free(*arrays_max);
            *arrays_max = nullptr;
        }
    };
    if (arrays_min)
    {
        *arrays_min = static_cast<double *>(malloc(sizeof(double) * n));
        minims = *arrays_min;
    }
    if (arrays_max)
    {
        *arrays_max = static_cast<double *>(malloc(sizeof(double) * n));
        maxims = *arrays_max;
    }
    if ((arrays_min && !*arrays_min) || (arrays_max && !*arrays_max))
    {
        treu_arrays();
        AlliberaFilesBandesECW(files);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    for (uint32_t k = 0; k < n; k++)
    {
        // A band keeps these when no row yields a smaller or larger value, so a minimum above its
        // maximum signals an empty range.
        if (minims) minims[k] = 2.9e301;
        if (maxims) maxims[k] = -2.9e301;
    }
    for (uint32_t r = 0; r < alcada; r++)
    {
        const int32_t estat = FuncionsECW.pNCScbmReadViewLineBILEx(im->vista, im->tipus_cella, files);
        if (estat != 0)
        {
            MostraErrorFilaECW(estat, r);
            treu_arrays();
            AlliberaFilesBandesECW(files);
            return 1;
        }
        for (uint32_t k = 0; k < n; k++)
        {
            // Each row starts from a fresh range that is merged afterwards, which also works when
            // only one of the two results is wanted.
            double mn = 2.9e301, mx = -2.9e301;
            CalculaMinMaxFila(codi, static_cast<int32_t>(amplada), files[k], &mn, &mx, nodata);
            if (minims && mn < minims[k]) minims[k] = mn;
            if (maxims && mx > maxims[k]) maxims[k] = mx;
        }
    }
    AlliberaFilesBandesECW(files);
    return 0;
}

int CalculaMinMaxBandaECW(IMATGE_ECW *imatge, double *minim, double *maxim, const double *nodata, uint32_t banda,
                          double factor)
{
    if (!imatge || !minim || !maxim || !FuncionsECW.hEcw || banda >= imatge->bandes) return 1;
    // Result 2 is folded into 1 here, whereas CalculaMinMaxBandesECW passes it on.
    return CalculaMinMaxBandesECWIntern(imatge, banda, 1, minim, maxim, nullptr, nullptr, nodata, factor) == 0 ? 0
                                                                                                               : 1;
}

int CalculaMinMaxBandesECW(IMATGE_ECW *imatge, double **minims, double **maxims, const double *nodata, double factor)
{
    // Either result may be left out by passing null, but not both; the arrays returned are
    // released by the caller with free.
    if (!imatge || (!minims && !maxims) || !FuncionsECW.hEcw || imatge->bandes == 0) return 1;
    return CalculaMinMaxBandesECWIntern(imatge, 0, imatge->bandes, nullptr, nullptr, minims, maxims, nodata, factor);
}
