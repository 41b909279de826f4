// The tests' stand-in for the decoding library. It decodes two kinds of file:
// - a text description that begins with the line "KX-ECW-STANDIN", one key a line:
//     size COLUMNS ROWS | bands N | celltype T | units U | origin X Y | increment DX DY
//     projection NAME | datum NAME | epsg CODE (the code it answers for the pair)
//     formula A B C D M (value = A*band + B*row + C*column + D, taken modulo M when M > 0)
//     raw NAME (the values instead from a file beside it: band after band, rows top to bottom,
//     cells of the cell type, little-endian)
//     fail open|info|view CODE, fail row R CODE (the R-th row read of a view fails)
// - JPEG 2000 files (".jp2" boxes or a bare codestream) decoded by OpenJPEG when a view is first
//   set, not georeferenced.
// "ecwp://HOST/PATH" opens PATH below the folder set by ecwstub_set_ecwp_dir.
#include "formats/ecw_api.h"
#include "ecw_standin.h"

#include <openjpeg.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// C linkage keeps the exported names unmangled and default visibility keeps them in the dynamic
// symbol table, so that a loader can look each one up by its plain name.
#define EXPORTA extern "C" __attribute__((visibility("default")))

// Called on open, which gives this library a symbol that the companion library has to supply.
extern "C" int ecwstub_companion();

namespace
{
// One open file, which the caller holds as an ECW_VIEW pointer from open to close. Opening fills
// in the description or the JPEG 2000 header, setting a view records the bands and output size,
// and each row read then moves `seguent` on by one.
struct Vista
{
    // After opening, its datum and projection pointers point into the two strings below, so those
    // strings must not change and the struct must not be copied while the view is open.
    INFO_FITXER_ECW info{};
    std::string datum, projeccio;
    bool te_datum = false, te_projeccio = false;
    // The formula's coefficients. Left at zero they give 0 in every cell, and `m` = 0 means no
    // modulo.
    double a = 0, b = 0, c = 0, d = 0, m = 0;
    // A decoded JPEG 2000 image (owned) and its components' samples, rows x columns each.
    bool jpeg2000 = false;
    opj_stream_t *flux = nullptr;
    opj_codec_t *codec = nullptr;
    opj_image_t *imatge = nullptr;
    // Pointers into the components of `imatge`, not copies, so they die with it. A filled list
    // also tells that the decoding is done.
    std::vector<const int32_t *> valors;
    std::vector<uint8_t> cru; // the raw file's cells
    ~Vista()
    {
        // Each handle is tested because a description creates none of them and an opening that
        // fails halfway may have created only some.
        if (imatge) opj_image_destroy(imatge);
        if (codec) opj_destroy_codec(codec);
        if (flux) opj_stream_destroy(flux);
    }
    // A code of 0 means no failure is asked for, and -1 stands for no failing row.
    int fallada_info = 0, fallada_vista = 0, fila_fallada = -1, codi_fila = 0;
    // The view set.
    std::vector<uint32_t> bandes;
    // `seguent` counts rows of the output, not of the file. `alcada` stays 0 until a view is set,
    // so a read before that is turned down.
    uint32_t amplada = 0, alcada = 0, seguent = 0;
};

// Taken around changes to the globals below. The row position and bands of a view change outside
// it, so one view must not be read from two threads at once.
std::mutex g_mutex;
// Indexed by the ECWSTUB_ constants. The count of open views falls on close, while the others only
// grow until the reset.
int64_t g_comptes[4];
std::string g_ecwp;
std::string g_darrer_cami;
// Keyed by projection and datum in upper case, a missing name being the empty string. Entries
// outlive the view that brought them.
std::map<std::pair<std::string, std::string>, uint32_t> g_epsg;

std::string Majuscules(std::string s)
{
    // toupper is undefined for negative values, which a plain char above 127 may be, hence the
    // cast.
    for (char &c : s)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

size_t MidaCella(int32_t tipus)
{
    switch (tipus)
    {
    case ECW_CELLA_UINT8: return 1;
    case ECW_CELLA_UINT16:
    case ECW_CELLA_INT16: return 2;
    default: return 4;
    }
}

// 0, or the open failure the description asks for (-1: not a description).
int LlegeixDescripcio(const std::string &cami, Vista &v)
{
    std::ifstream f(cami);
    std::string linia;
    // rfind from position 0 can only match at the very start, so it is a prefix test. A file that
    // cannot be read also gives -1 and goes on to the JPEG 2000 test.
    if (!f || !std::getline(f, linia) || linia.rfind("KX-ECW-STANDIN", 0) != 0) return -1;
    v.info.bandes = 1;
    v.info.increment_x = 1;
    v.info.increment_y = -1;
    uint32_t epsg = 0;
    int fallada_obertura = 0;
    // Keys may come in any order, since whatever combines them waits until after the loop. Unknown
    // keys are skipped and a repeated key overrides the earlier one.
    while (std::getline(f, linia))
    {
        if (!linia.empty() && linia.back() == '\r') linia.pop_back();
        std::istringstream l(linia);
        std::string clau;
        l >> clau;
        if (clau == "size")
            l >> v.info.columnes >> v.info.files;
        else if (clau == "bands")
            l >> v.info.bandes;
        else if (clau == "celltype")
            l >> v.info.tipus_cella;
        else if (clau == "units")
            l >> v.info.unitats;
        else if (clau == "origin")
            l >> v.info.origen_x >> v.info.origen_y;
        else if (clau == "increment")
            l >> v.info.increment_x >> v.info.increment_y;
        else if (clau == "projection")
        {
            l >> v.projeccio;
            // Set even if no name follows the key, so that a description can ask for an empty name
            // as distinct from a null one.
            v.te_projeccio = true;
        }
        else if (clau == "datum")
        {
            l >> v.datum;
            v.te_datum = true;
        }
        else if (clau == "epsg")
            l >> epsg;
        else if (clau == "raw")
        {
            std::string nom;
            l >> nom;
            // The name is taken relative to the description's folder: "/t/a.ecw" with "raw b.bin"
            // reads "/t/b.bin".
            const size_t barra = cami.find_last_of('/');
            std::ifstream cru((barra == std::string::npos ? std::string() : cami.substr(0, barra + 1)) + nom,
                              std::ios::binary);
            if (!cru) return 12;
            // The size is checked only after the loop because the keys it depends on may come
            // later. Two bands of 3 x 2 cells of 2 bytes need 24 bytes.
            v.cru.assign(std::istreambuf_iterator<char>(cru), std::istreambuf_iterator<char>());
        }
        else if (clau == "formula")
            l >> v.a >> v.b >> v.c >> v.d >> v.m;
        else if (clau == "fail")
        {
            std::string que;
            l >> que;
            if (que == "open")
                l >> fallada_obertura;
            else if (que == "info")
                l >> v.fallada_info;
            else if (que == "view")
                l >> v.fallada_vista;
            else if (que == "row")
                l >> v.fila_fallada >> v.codi_fila;
        }
    }
    // A raw file must hold every cell of every band.
    if (!v.cru.empty() && v.cru.size() != static_cast<size_t>(v.info.columnes) * v.info.files * v.info.bandes *
                                               MidaCella(v.info.tipus_cella))
        return 13;
    // Registered before the failure code is returned, so a description that asks for a failed
    // opening still adds its pair.
    if (epsg)
        g_epsg[{Majuscules(v.te_projeccio ? v.projeccio : ""), Majuscules(v.te_datum ? v.datum : "")}] = epsg;
    return fallada_obertura;
}

bool EsJPEG2000(const std::string &cami, OPJ_CODEC_FORMAT &format)
{
    unsigned char cap[12] = {};
    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) return false;
    size_t n = fread(cap, 1, sizeof cap, f);
    fclose(f);
    static const unsigned char jp2[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
    // A shorter file skips this comparison but can still match the bare codestream, which needs
    // only 4 bytes.
    if (n == 12 && memcmp(cap, jp2, 12) == 0)
    {
        format = OPJ_CODEC_JP2;
        return true;
    }
    if (n >= 4 && cap[0] == 0xFF && cap[1] == 0x4F && cap[2] == 0xFF && cap[3] == 0x51)
    {
        format = OPJ_CODEC_J2K;
        return true;
    }
    return false;
}

// Opening reads the header only (as a decoder of large images would); the samples are decoded
// when a view is first set.
bool ObreJPEG2000(const std::string &cami, OPJ_CODEC_FORMAT format, Vista &v)
{
    // OPJ_TRUE asks for a stream to read from. The handles go straight into the view, so the early
    // returns below leave their release to its destructor.
    v.flux = opj_stream_create_default_file_stream(cami.c_str(), OPJ_TRUE);
    if (!v.flux) return false;
    v.codec = opj_create_decompress(format);
    opj_dparameters_t parametres;
    opj_set_default_decoder_parameters(&parametres);
    if (!opj_setup_decoder(v.codec, &parametres) || !opj_read_header(v.flux, v.codec, &v.imatge) ||
        v.imatge->numcomps == 0)
        return false;
    const opj_image_comp_t &c0 = v.imatge->comps[0];
    // Components of differing size are refused because the row and column arithmetic uses one grid
    // for all the bands.
    for (OPJ_UINT32 k = 1; k < v.imatge->numcomps; k++)
        if (v.imatge->comps[k].w != c0.w || v.imatge->comps[k].h != c0.h) return false;
    v.info.columnes = c0.w;
    v.info.files = c0.h;
    v.info.bandes = static_cast<uint16_t>(v.imatge->numcomps);
    // The type must hold the whole sample range: 12 unsigned bits give UINT16, and 8 signed bits
    // give INT16 because negative samples do not fit in UINT8.
    v.info.tipus_cella = c0.prec > 16 ? (c0.sgnd ? ECW_CELLA_INT32 : ECW_CELLA_UINT32)
                         : c0.prec > 8 ? (c0.sgnd ? ECW_CELLA_INT16 : ECW_CELLA_UINT16)
                                       : (c0.sgnd ? ECW_CELLA_INT16 : ECW_CELLA_UINT8);
    v.info.increment_x = 1;
    v.info.increment_y = 1;
    v.datum = v.projeccio = "RAW";
    v.te_datum = v.te_projeccio = true;
    v.jpeg2000 = true;
    return true;
}

bool DescodificaJPEG2000(Vista &v)
{
    // The stream is consumed by the first decoding, so later views reuse the samples already held.
    if (!v.valors.empty()) return true;
    if (!opj_decode(v.codec, v.flux, v.imatge) || !opj_end_decompress(v.codec, v.flux)) return false;
    for (OPJ_UINT32 k = 0; k < v.imatge->numcomps; k++)
    {
        if (!v.imatge->comps[k].data) return false;
        v.valors.push_back(v.imatge->comps[k].data);
    }
    return true;
}

// Takes positions in the file's own grid, not in the output. Raw cells come first, then decoded
// samples, then the formula.
double Valor(const Vista &v, uint32_t banda, uint32_t fila, uint32_t columna)
{
    if (!v.cru.empty())
    {
        const size_t mida = MidaCella(v.info.tipus_cella);
        // With 3 columns, 2 rows and 2-byte cells, band 1, row 1, column 2 is cell (1*2+1)*3+2 =
        // 11, at byte 22. Widening the band first keeps the product out of 32 bits.
        const uint8_t *p =
            v.cru.data() + ((static_cast<size_t>(banda) * v.info.files + fila) * v.info.columnes + columna) * mida;
        switch (v.info.tipus_cella)
        {
        case ECW_CELLA_UINT8: return *p;
        // memcpy avoids reading the bytes through a pointer of another type.
        case ECW_CELLA_UINT16: { uint16_t x; memcpy(&x, p, 2); return x; }
        case ECW_CELLA_INT16: { int16_t x; memcpy(&x, p, 2); return x; }
        case ECW_CELLA_INT32: { int32_t x; memcpy(&x, p, 4); return x; }
        case ECW_CELLA_IEEE4: { float x; memcpy(&x, p, 4); return x; }
        default: return 0;
        }
    }
    if (v.jpeg2000) return v.valors[banda][static_cast<size_t>(fila) * v.info.columnes + columna];
    // With "formula 100 10 1 0 50", band 1, row 2, column 3 gives 123, then 23 after the modulo.
    // fmod keeps the sign of a negative value.
    double x = v.a * banda + v.b * fila + v.c * columna + v.d;
    return v.m > 0 ? std::fmod(x, v.m) : x;
}

template <class T> void Posa(void *fila, uint32_t i, double x)
{
    // The fraction is cut off towards zero. The value must fit T, as an out-of-range conversion
    // from double is undefined.
    static_cast<T *>(fila)[i] = static_cast<T>(x);
}

// A decoded row at full size, copied in the type asked for.
template <class T> void CopiaFila(void *fila, const int32_t *valors, uint32_t n)
{
    T *desti = static_cast<T *>(fila);
    for (uint32_t i = 0; i < n; i++)
        desti[i] = static_cast<T>(valors[i]);
}

// The type is chosen once a row rather than once a cell. False, for a type not listed, makes the
// row read return 1.
bool CopiaFilaDescodificada(int32_t tipus, void *fila, const int32_t *valors, uint32_t n)
{
    switch (tipus)
    {
    case ECW_CELLA_UINT8: CopiaFila<uint8_t>(fila, valors, n); return true;
    case ECW_CELLA_UINT16: CopiaFila<uint16_t>(fila, valors, n); return true;
    case ECW_CELLA_INT16: CopiaFila<int16_t>(fila, valors, n); return true;
    case ECW_CELLA_INT32: CopiaFila<int32_t>(fila, valors, n); return true;
    case ECW_CELLA_IEEE4: CopiaFila<float>(fila, valors, n); return true;
    default: return false;
    }
}
} // namespace

EXPORTA ECW_ERROR NCScbmOpenFileView(const char *cami, ECW_VIEW **vista, ECW_CALLBACK_REFRESC)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!cami || !vista) return 1;
    *vista = nullptr;
    ecwstub_companion();
    g_darrer_cami = cami;
    std::string fitxer = cami;
    // The scheme is matched in either case and the host is dropped: with the folder "/t",
    // HOST/a/b.ecw opens "/t/a/b.ecw". The kept part starts with the slash, so the folder needs
    // none at its end.
    if (strncasecmp(cami, "ecwp://", 7) == 0)
    {
        const char *barra = strchr(cami + 7, '/');
        if (g_ecwp.empty() || !barra) return 11;
        fitxer = g_ecwp + barra;
    }
    Vista *v = new Vista;
    OPJ_CODEC_FORMAT format;
    int r = LlegeixDescripcio(fitxer, *v);
    // Only -1 from the description leads here; its other failure codes are returned as they are.
    // 10 means that neither kind of file was recognised or that the header could not be used.
    if (r < 0) r = EsJPEG2000(fitxer, format) && ObreJPEG2000(fitxer, format, *v) ? 0 : 10;
    if (r != 0)
    {
        delete v;
        return r;
    }
    // Set last, once the strings are final, because assigning to a string may invalidate its
    // c_str().
    v->info.datum = v->te_datum ? v->datum.c_str() : nullptr;
    v->info.projeccio = v->te_projeccio ? v->projeccio.c_str() : nullptr;
    // Reached only on success, so failed openings are not counted.
    g_comptes[ECWSTUB_OBERTURES]++;
    g_comptes[ECWSTUB_OBERTES]++;
    *vista = v;
    return 0;
}

EXPORTA ECW_ERROR NCScbmCloseFileViewEx(ECW_VIEW *vista, int32_t)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!vista) return 1;
    delete static_cast<Vista *>(vista);
    g_comptes[ECWSTUB_OBERTES]--;
    return 0;
}

EXPORTA ECW_ERROR NCScbmCloseFileView(ECW_VIEW *vista)
{
    // No lock here: the call below takes the mutex, which is not recursive.
    return NCScbmCloseFileViewEx(vista, 0);
}

EXPORTA ECW_ERROR NCScbmGetViewFileInfoEx(ECW_VIEW *vista, INFO_FITXER_ECW **info)
{
    Vista *v = static_cast<Vista *>(vista);
    if (!v || !info) return 1;
    // The requested failure shows up here and not on opening, so the caller still has a view to
    // close.
    if (v->fallada_info) return v->fallada_info;
    *info = &v->info;
    return 0;
}

EXPORTA ECW_ERROR NCScbmSetFileView(ECW_VIEW *vista, uint32_t n_bandes, uint32_t *bandes, uint32_t c0,
                                    uint32_t f0, uint32_t c1, uint32_t f1, uint32_t amplada, uint32_t alcada)
{
    Vista *v = static_cast<Vista *>(vista);
    if (!v || !bandes || n_bandes == 0) return 1;
    if (v->fallada_vista) return v->fallada_vista;
    // Only the whole image is served, at any output size up to the full one.
    if (c0 != 0 || f0 != 0 || c1 + 1 != v->info.columnes || f1 + 1 != v->info.files || amplada == 0 ||
        alcada == 0 || amplada > v->info.columnes || alcada > v->info.files)
        return ECW_ERROR_VISTA_REFUSADA;
    // Bands are numbered from 0 and may come in any order or be repeated.
    for (uint32_t k = 0; k < n_bandes; k++)
        if (bandes[k] >= v->info.bandes) return ECW_ERROR_VISTA_REFUSADA;
    if (v->jpeg2000 && !DescodificaJPEG2000(*v)) return 10;
    // Stored only after all the checks, so a refused view leaves the previous one and its row
    // position as they were.
    v->bandes.assign(bandes, bandes + n_bandes);
    v->amplada = amplada;
    v->alcada = alcada;
    v->seguent = 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_comptes[ECWSTUB_VISTES]++;
    return 0;
}

// Reads the next output row, with `files[k]` receiving the k-th band of the view. Each buffer must
// hold `amplada` cells of the type asked for. Past the last row it returns 1.
EXPORTA int32_t NCScbmReadViewLineBILEx(ECW_VIEW *vista, int32_t tipus, void **files)
{
    Vista *v = static_cast<Vista *>(vista);
    if (!v || !files || v->bandes.empty() || v->seguent >= v->alcada) return 1;
    // The position does not advance, so reading again gives the same failure until a view is set
    // anew.
    if (static_cast<int>(v->seguent) == v->fila_fallada) return v->codi_fila;
    // Nearest cell of the whole image for each output cell.
    const uint32_t fila = static_cast<uint32_t>(static_cast<uint64_t>(v->seguent) * v->info.files / v->alcada);
    // At full width the columns map one to one and whole rows can be copied. The height may still
    // be reduced, as `fila` is already mapped.
    if (v->jpeg2000 && v->amplada == v->info.columnes)
    {
        for (size_t k = 0; k < v->bandes.size(); k++)
            if (!CopiaFilaDescodificada(tipus, files[k],
                                        v->valors[v->bandes[k]] + static_cast<size_t>(fila) * v->info.columnes,
                                        v->amplada))
                return 1;
        v->seguent++;
        std::lock_guard<std::mutex> lock(g_mutex);
        g_comptes[ECWSTUB_FILES]++;
        return 0;
    }
    for (size_t k = 0; k < v->bandes.size(); k++)
        for (uint32_t i = 0; i < v->amplada; i++)
        {
            // Ten columns shown in 4 cells take columns 0, 2, 5 and 7. The 64-bit product cannot
            // overflow.
            const uint32_t columna = static_cast<uint32_t>(static_cast<uint64_t>(i) * v->info.columnes / v->amplada);
            const double x = Valor(*v, v->bandes[k], fila, columna);
            switch (tipus)
            {
            case ECW_CELLA_UINT8:
                Posa<uint8_t>(files[k], i, x);
                break;
            case ECW_CELLA_UINT16:
                Posa<uint16_t>(files[k], i, x);
                break;
            case ECW_CELLA_INT16:
                Posa<int16_t>(files[k], i, x);
                break;
            case ECW_CELLA_INT32:
                Posa<int32_t>(files[k], i, x);
                break;
            case ECW_CELLA_IEEE4:
                Posa<float>(files[k], i, x);
                break;
            default:
                return 1;
            }
        }
    v->seguent++;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_comptes[ECWSTUB_FILES]++;
    return 0;
}

EXPORTA ECW_ERROR NCSGetEPSGCode(const char *projeccio, const char *datum, uint32_t *epsg)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_epsg.find({Majuscules(projeccio ? projeccio : ""), Majuscules(datum ? datum : "")});
    // A pair is known only after a description with its "epsg" line has been read since the last
    // reset.
    if (it == g_epsg.end() || !epsg) return 20;
    *epsg = it->second;
    return 0;
}

EXPORTA ECW_ERROR NCScbmGetViewInfo(ECW_VIEW *, void **)
{
    return 1;
}

#ifndef ECWSTUB_SENSE_ALLIBERA
// Nothing to release, since the information belongs to the view and goes with it. Defining
// ECWSTUB_SENSE_ALLIBERA builds the library without this symbol.
EXPORTA void NCSFreeFileInfoEx(INFO_FITXER_ECW *)
{
}
#endif

EXPORTA ECW_ERROR NCSGetProjectionAndDatum(uint32_t, char **, char **)
{
    return 1;
}

// Open views are not closed here. Closing one after the reset would take the count of open views
// below zero, so they should be closed first.
EXPORTA void ecwstub_reset()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int64_t &c : g_comptes)
        c = 0;
    g_ecwp.clear();
    g_epsg.clear();
    g_darrer_cami.clear();
}

EXPORTA int64_t ecwstub_count(int32_t que)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return que >= 0 && que < 4 ? g_comptes[que] : -1;
}

// Null or an empty folder makes "ecwp" openings fail with 11.
EXPORTA void ecwstub_set_ecwp_dir(const char *carpeta)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_ecwp = carpeta ? carpeta : "";
}

EXPORTA const char *ecwstub_last_path()
{
    // The path is as the caller gave it, before any "ecwp" mapping, and includes failed openings.
    // The pointer holds only until the next opening or reset.
    return g_darrer_cami.c_str();
}
