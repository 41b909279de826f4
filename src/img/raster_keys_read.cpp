/*
 * Reads the bands of a raster layer from its ".rel" into a newly allocated set.
 * LlegeixConjuntBandesREL first reads the keys common to the set, then hands LlegeixBandaREL to
 * the index walker, which calls it with the set as owner, so the set's values and the layer's
 * metadata serve as defaults for a band's keys. Within a band the order matters: the file name
 * decides the class, the class decides where size and type come from, and size and extent decide
 * the cell size. Problems gather as flags: an error drops the band, while a warning keeps it.
 */
#include "img/raster_keys_read.h"

#include "docrel/band_description_rel.h"
#include "docrel/quality_rel.h"
#include "docrel/sibling_bands.h"
#include "general/dates.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "img/cell_geometry.h"
#include "img/dib_layout.h"
#include "img/extent.h"
#include "img/image_adapters.h"
#include "img/raster_bands.h"
#include "img/raster_data_files.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/index_lists.h"
#include "rel/metadata_record.h"
#include "rel/layer_descriptor_sde.h"
#include "rel/table_rel_separators.h"
#include "relformat/table_rel_keys.h"
#include "rel/table_rel_read.h"
#include "win32/codepages.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/types.h>

using namespace msg_general;

namespace
{
// Marks a number that is not known. EsNombreValidREL refuses it with either sign, so it can travel
// through the same doubles as real values.
const double NO_VALOR = 2.9e+301;
const char *const SECCIO_BANDES = "ATTRIBUTE_DATA";

bool EnBlanc(const std::string &t)
{
    return t.find_first_not_of(" \t") == std::string::npos;
}

// "%lf" from the start of the text; text after the number is ignored.
bool LlegeixDouble(const std::string &t, double *v)
{
    // The output may be written even when the result is false (a no-value, for instance), so
    // callers must set their own fallback afterwards.
    return sscanf(t.c_str(), "%lf", v) == 1 && EsNombreValidREL(*v);
}

// "%ld" from the start of the text, refusing values that do not fit in 32 bits.
bool LlegeixLong(const std::string &t, int64_t minim, int64_t maxim, int64_t *v)
{
    // Digits are read up to the first other character, so "12abc" gives 12. On failure the output
    // is left untouched, and the caller has to assign a value before using it.
    const char *p = t.c_str();
    while (*p == ' ' || *p == '\t')
        p++;
    if (!*p) return false;
    char *fi = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number fail.
    errno = 0;
    long long x = strtoll(p, &fi, 10);
    if (fi == p || errno == ERANGE || x < minim || x > maxim) return false;
    *v = x;
    return true;
}

std::string Format15(double v)
{
    char t[64];
    snprintf(t, sizeof t, "%.15g", v);
    return t;
}

// The copy is released with free. A null result has already been reported to the user, so callers
// just unwind.
char *Duplica(const std::string &t)
{
    char *c = strdup(t.c_str());
    if (!c) MostraSenseMemoria();
    return c;
}

// A sun angle: blank gives the no-value; a wrong value is reported and gives the no-value.
double LlegeixAngle(const char *seccio, const char *clau, const std::string &defecte, double minim,
                    double maxim, const char *rel, bool *erroni)
{
    // The default is a text parsed like the key itself, so an empty default means no angle and
    // raises no message. The flag tells a rejected value from a blank one, as both return the
    // no-value.
    std::string t = LlegeixValorSencerINI(seccio, clau, defecte.c_str(), rel);
    *erroni = false;
    if (EnBlanc(t)) return NO_VALOR;
    double v;
    if (!LlegeixDouble(t, &v) || v < minim || v > maxim)
    {
        MostraErrorValorClau(t, clau, seccio, rel);
        *erroni = true;
        return NO_VALOR;
    }
    return v;
}

// NODATA: empty gives none; a text that is not a number is reported and gives none.
void LlegeixNODATA(const char *seccio, const char *defecte, const char *def_defecte, const char *rel,
                   uint8_t *te, char **text, double *valor, char *definicio, size_t mida_definicio)
{
    *te = 0;
    *text = nullptr;
    *valor = 0;
    // The outputs are cleared first, so that each early return below means "no NODATA".
    definicio[0] = '\0';
    std::string t = LlegeixValorSencerINI(seccio, "NODATA", defecte, rel);
    if (t.empty()) return;
    double v;
    // The test is only for a finite number, not EsNombreValidREL: a NODATA as large as the
    // no-value marker is accepted here.
    if (sscanf(t.c_str(), "%lf", &v) != 1 || !std::isfinite(v))
    {
        MostraErrorValorClau(t, "NODATA", seccio, rel);
        return;
    }
    *text = Duplica(t);
    // The text is kept beside the number, as it was typed. The flag is set after both exist, so a
    // band marked as having NODATA has its text too.
    if (!*text) return;
    *valor = v;
    *te = 1;
    LlegeixCadenaINI(seccio, "NODATADef", def_defecte, definicio, mida_definicio, rel);
}

std::string ExtensioMinuscula(const char *fitxer)
{
    char ext[8];
    if (!fitxer || !DonaExtensio(ext, sizeof ext, fitxer)) return "";
    std::string e = ext;
    if (e.size() > 6) e.resize(6);
    // Lowercases by ASCII range, so the result does not depend on the locale.
    for (char &c : e)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return e;
}

// A wrapper with the walker's signature for the table reader.
int LlegeixTaulaJoin(const char *seccio, void *element, void *banda, uint8_t tipus, const char *rel,
                     METADADES_CAPA *md, uint32_t flags)
{
    // The walker has already stored these two pointers in the element. They are saved and put back
    // around the initialisation so that they are not lost.
    auto *taula = static_cast<TAULA_BD *>(element);
    char *alies_join = taula->alies_join, *alies = taula->alies;
    InicialitzaTaulaBD(taula, TAULA_BD_BUIDA, nullptr, 0);
    taula->alies_join = alies_join;
    taula->alies = alies;
    return LlegeixTaulaREL(seccio, taula, banda, tipus, rel, md, flags);
}

// Leaves the band as the walker gave it: index and name kept (the walker frees them), the rest
// released.
int DeixaBanda(BANDA_RASTER *b)
{
    // The two pointers are detached before the release, since the walker still owns them, and put
    // back after the memset. The 0 returned is the "band not kept" result of LlegeixBandaREL,
    // which is why callers return this call directly.
    char *index = b->index, *nom = b->NomCamp;
    b->index = b->NomCamp = nullptr;
    AlliberaBanda(b);
    memset(b, 0, sizeof *b);
    b->index = index;
    b->NomCamp = nom;
    return 0;
}

// The file named after the ".rel": its path without extension and kind letter, plus ".img".
std::string FitxerImgDeRel(const char *rel)
{
    // The last character before the extension is the kind letter: "baseI.rel" gives "baseI", then
    // "base", then "base.img".
    std::string sense = DonaCamiSenseExtensio(rel);
    if (!sense.empty()) sense.pop_back();
    return sense + ".img";
}
} // namespace

bool EsNombreValidREL(double v)
{
    // The comparison with the no-value is relative, about 5.6e-15 of its size (some 1.6e+287), so
    // a marker whose last digits changed when it was written as text and read back is still
    // recognised.
    if (!std::isfinite(v)) return false;
    for (double nv : {NO_VALOR, -NO_VALOR})
        if (std::fabs(v - nv) <= 25 * 2.220446e-16 * std::fmax(std::fabs(v), std::fabs(nv))) return false;
    return true;
}

// Whatever is not a listed extension counts as IMG, including a null path or one without
// extension. Such a band takes its size and type from keys, without an image reader.
CLASSE_BANDA_REL DonaClasseBandaREL(const char *fitxer)
{
    std::string e = ExtensioMinuscula(fitxer);
    if (e == "jpg" || e == "jpeg" || e == "png" || e == "gif") return CLASSE_BANDA_JPEG;
    if (e == "jp2" || e == "j2c" || e == "jpc") return CLASSE_BANDA_JPEG2000;
    if (e == "sid") return CLASSE_BANDA_MRSID;
    if (e == "ecw") return CLASSE_BANDA_ECW;
    if (e == "tif" || e == "tiff") return CLASSE_BANDA_TIFF;
    if (e == "bmp") return CLASSE_BANDA_BMP;
    return CLASSE_BANDA_IMG;
}

bool EsClasseBandaImatge(CLASSE_BANDA_REL classe)
{
    return classe != CLASSE_BANDA_IMG;
}

// Kinds whose reader gives the file's own extent.
static bool TeAmbitPropi(CLASSE_BANDA_REL classe)
{
    return classe == CLASSE_BANDA_JPEG2000 || classe == CLASSE_BANDA_MRSID || classe == CLASSE_BANDA_ECW;
}

// For the classes left out, JPEG and BMP, the scan resolution keys are not read. BMP and the
// adapters may still supply a resolution from the file.
bool TeResolucioEscanneigREL(CLASSE_BANDA_REL classe)
{
    return classe == CLASSE_BANDA_IMG || classe == CLASSE_BANDA_JPEG2000 || classe == CLASSE_BANDA_MRSID ||
           classe == CLASSE_BANDA_ECW || classe == CLASSE_BANDA_TIFF;
}

int DonaBytesFilaBanda(int32_t *bytes, const TIPUS_DADA_RASTER **tipus, int32_t columnes, int32_t files,
                       const char *fitxer)
{
    // A missing type is treated as code 11, which leaves with 0 bytes further down, before the
    // type is dereferenced for its bytes per value.
    const int8_t codi = (tipus && *tipus) ? (*tipus)->codi : 11;
    const int64_t c = columnes > 0 ? columnes : 0;
    const int64_t f = files > 0 ? files : 0;
    // Bit rasters come in two layouts, told apart by file size: rows padded to whole bytes, or all
    // bits in one run. For 10 columns and 3 rows the first takes 2 * 3 = 6 bytes and the second
    // (30 + 7) / 8 = 4. The padded size is tested first, so when both agree, as with 8 columns,
    // the type stays as it is.
    if (codi == CODI_TIPUS_RASTER_BIT)
    {
        *bytes = static_cast<int32_t>((c + 7) / 8);
        FILE *fh = fitxer ? ObreFitxer(fitxer, "rb") : nullptr;
        // A file that cannot be opened is no error here: the padded row size stands.
        if (!fh) return 1;
        // Stays at -1 when the seek fails. That matches neither layout, so the size is reported as
        // wrong.
        int64_t mida = -1;
        if (fseeko(fh, 0, SEEK_END) == 0) mida = static_cast<int64_t>(ftello(fh));
        fclose(fh);
        if (mida == f * *bytes) return 1;
        if (mida == (c * f + 7) / 8)
        {
            const TIPUS_DADA_RASTER *continu = nullptr;
            // Changes the caller's type pointer, so the caller must pass the address of the field
            // it wants corrected.
            if (DonaTipusDadaDeCodi(&continu, 10)) *tipus = continu;
            return 1;
        }
        MostraErrorMissatge(FormatIncorrecte_s, fitxer);
        return 0;
    }
    // Two values share a byte, rounded up: 5 columns take 3 bytes. This test goes before the one
    // for negative codes, which would give -20 a size of 0.
    if (codi == 20 || codi == -20)
    {
        *bytes = static_cast<int32_t>((c + 1) / 2);
        return 1;
    }
    // Rows of these codes have no fixed length, which 0 tells the caller.
    if (codi < 0 || codi == 11 || (codi >= 12 && codi <= 15) || (codi >= 22 && codi <= 25) ||
        (codi >= 32 && codi <= 35) || (codi >= 42 && codi <= 45) || (codi >= 52 && codi <= 55) ||
        (codi >= 82 && codi <= 85))
    {
        *bytes = 0;
        return 1;
    }
    // Multiplied in 64 bits and capped: 300,000,000 columns of 8 bytes make 2,400,000,000, beyond
    // the 2,147,483,647 that the output can hold.
    const int64_t b = static_cast<int64_t>((*tipus)->BytesPerValor) * c;
    *bytes = b > INT32_MAX ? INT32_MAX : static_cast<int32_t>(b);
    return 1;
}

// Returns 1 when either value was negative. That value is reported and replaced by the layer's, so
// the fields are filled in both cases and callers treat the result as a warning.
int LlegeixResolucioEscanneigBanda(const char *rel, const char *seccio, BANDA_RASTER *banda,
                                   const METADADES_CAPA *md)
{
    const ASPECTES_TECNICS_MD &a = md->DescripcioGeneral.AspectesTecnics;
    int resultat = 0;
    struct
    {
        const char *clau;
        double capa;
        double *desti;
    } claus[] = {{"ResolucioEscanneig_DPI", a.ResolucioEscanneig_DPI, &banda->ResolucioEscanneig_DPI},
                 {"ResolucioEscanneig_Y_DPI", a.ResolucioEscanneig_Y_DPI, &banda->ResolucioEscanneig_Y_DPI}};
    for (auto &k : claus)
    {
        double v = LlegeixDoubleINI(rel, seccio, k.clau, k.capa, 15);
        if (v < 0)
        {
            char text[64];
            snprintf(text, sizeof text, "%f", v);
            TreuZerosFinalsNombre(text);
            MostraErrorValorClau(text, k.clau, seccio, rel);
            v = k.capa;
            resultat = 1;
        }
        *k.desti = v;
    }
    return resultat;
}

namespace
{
// The data file: the key's, resolved beside the ".rel", else the one the layer's files give.
// False when memory runs out.
bool LlegeixNomFitxerBanda(const char *seccio, BANDA_RASTER *b, const CONJUNT_BANDES *conjunt,
                           const char *rel, bool sde, uint32_t *estat)
{
    // The set's own file name is the default, so the search in the else branch runs when neither
    // the band nor the set names a file.
    std::string fitxer = LlegeixValorSencerINI(seccio, "NomFitxer", conjunt->NomFitxer ? conjunt->NomFitxer : "", rel);
    if (!fitxer.empty())
    {
        char cami[MIDA_CAMI];
        std::string carpeta = DonaDirectoriDeCami(rel);
        char *resolt = nullptr;
        // A name too long for the buffer is not cut, as a shortened path could point to another
        // file. The result stays null and the band is marked as wrong.
        if (fitxer.size() < sizeof cami)
        {
            CopiaCadenaLimitada(cami, fitxer.c_str(), sizeof cami);
            resolt = ResolCamiRelatiu(carpeta.c_str(), cami, true);
        }
        if (!resolt)
            *estat |= LLEGEIX_BANDES_ERROR;
        else if (!(b->NomFitxer = Duplica(resolt)))
            return false;
    }
    else
    {
        char cami_rel[MIDA_CAMI];
        CopiaCadenaLimitada(cami_rel, rel, sizeof cami_rel);
        char(*fitxers)[MIDA_CAMI] = nullptr;
        uint32_t n = 0;
        // The two searches report success differently: the first returns exactly 1, the second any
        // value but 0.
        if (sde ? DonaFitxersDadesREL(&fitxers, &n, cami_rel) != 1
                : !CercaFitxersBandesImatge(cami_rel, nullptr, &fitxers, &n, 0))
            *estat |= LLEGEIX_BANDES_ERROR;
        else
        {
            // More or fewer files than one is reported, yet reading goes on with the first. With
            // none the name stays null, and LlegeixConjuntBandesREL deals with that once it knows
            // how many bands there are.
            if (n != 1) ErrorIntern(2177, "ZIVeroro");
            if (n > 0 && !(b->NomFitxer = Duplica(fitxers[0])))
            {
                free(fitxers);
                return false;
            }
        }
        free(fitxers);
    }
    return true;
}

// Size, channel and scan resolution by the class of the file; the extent the file gives itself
// goes to `propi`.
void LlegeixMidaBanda(const char *seccio, BANDA_RASTER *b, const METADADES_CAPA *md, const char *rel,
                      CLASSE_BANDA_REL classe, const BANDA_COLUMNA_SDE *banda_sde, ENVOLUPANT *propi,
                      uint32_t *estat)
{
    const ASPECTES_TECNICS_MD &aspectes = md->DescripcioGeneral.AspectesTecnics;
    std::string t;
    if (banda_sde)
    {
        // The size comes from the column, so the columns and rows keys are not consulted. The scan
        // resolution is still read from the ".rel".
        b->columns = banda_sde->Columnes;
        b->rows = banda_sde->Files;
        if (LlegeixResolucioEscanneigBanda(rel, seccio, b, md)) *estat |= LLEGEIX_BANDES_AVIS;
    }
    else if (!EsClasseBandaImatge(classe))
    {
        const struct
        {
            const char *clau;
            int32_t capa;
            int32_t *desti;
        } mides[] = {{"columns", aspectes.columns, &b->columns}, {"rows", aspectes.rows, &b->rows}};
        for (const auto &m : mides)
        {
            t = LlegeixValorSencerINI(seccio, m.clau, std::to_string(m.capa).c_str(), rel);
            int64_t v;
            if (!LlegeixLong(t, 1, INT32_MAX, &v))
            {
                MostraErrorValorClau(t, m.clau, seccio, rel);
                // The layer's size replaces the bad one so that the remaining steps have something
                // to work with, but the error flag still drops the band at the end.
                v = m.capa;
                *estat |= LLEGEIX_BANDES_ERROR;
            }
            *m.desti = static_cast<int32_t>(v);
        }
        if (LlegeixResolucioEscanneigBanda(rel, seccio, b, md)) *estat |= LLEGEIX_BANDES_AVIS;
    }
    else
    {
        t = LlegeixValorSencerINI(seccio, "canal", "1", rel);
        int64_t canal;
        if (!LlegeixLong(t, 1, UINT32_MAX, &canal))
        {
            MostraErrorValorClau(t, "canal", seccio, rel);
            canal = 1;
            *estat |= LLEGEIX_BANDES_ERROR;
        }
        // Channels count from 1 in the ".rel" and from 0 in memory: an absent key reads as "1" and
        // is stored as 0.
        b->canal = static_cast<uint32_t>(canal - 1);
        if (TeResolucioEscanneigREL(classe) && LlegeixResolucioEscanneigBanda(rel, seccio, b, md))
            *estat |= LLEGEIX_BANDES_AVIS;
        if (classe == CLASSE_BANDA_BMP)
        {
            uint32_t c = 0, f = 0;
            // The resolution read from the keys is passed in as the starting value, which is why
            // the keys are read before the file is measured.
            double rx = b->ResolucioEscanneig_DPI, ry = b->ResolucioEscanneig_Y_DPI;
            if (DonaMidaImatgeBMP(b->NomFitxer, &c, &f, &rx, &ry) == 0)
            {
                b->columns = static_cast<int32_t>(c);
                b->rows = static_cast<int32_t>(f);
                b->ResolucioEscanneig_DPI = rx;
                b->ResolucioEscanneig_Y_DPI = ry;
            }
        }
        else
        {
            // The other image formats are measured by the adapter of their kind, whose values
            // replace the keys; a kind without one keeps the size read so far, as a file that
            // cannot be read. The georeferenced kinds give their own extent instead of a scan
            // resolution.
            uint32_t c = 0, f = 0;
            double rx = b->ResolucioEscanneig_DPI, ry = b->ResolucioEscanneig_Y_DPI;
            // Order is MinX, MaxX, MinY, MaxY, the same as in the structure filled below. Kinds
            // without an extent of their own pass null instead, so these values come back
            // unchanged and `propi` stays empty.
            double ambit[4] = {propi->MinX, propi->MaxX, propi->MinY, propi->MaxY};
            const int r = DonaMidaImatgeAdaptador(b->NomFitxer, &c, &f, nullptr, &rx, &ry,
                                                  TeAmbitPropi(classe) ? ambit : nullptr);
            if (r == 0) *propi = {ambit[0], ambit[1], ambit[2], ambit[3]};
            if (r == ADAPTADOR_IMATGE_ABSENT)
                MostraErrorMissatge(Encara_no_implementat);
            else if (r == 0 && c <= INT32_MAX && f <= INT32_MAX)
            {
                b->columns = static_cast<int32_t>(c);
                b->rows = static_cast<int32_t>(f);
                b->ResolucioEscanneig_DPI = rx;
                b->ResolucioEscanneig_Y_DPI = ry;
            }
        }
    }
}

// The band's type: fixed by some classes, the column's for SDE, the key's for IMG and BMP, the
// file's channel for the georeferenced kinds; then the bytes of a row.
void LlegeixTipusBanda(const char *seccio, BANDA_RASTER *b, const CONJUNT_BANDES *conjunt, const char *rel,
                       CLASSE_BANDA_REL classe, const BANDA_COLUMNA_SDE *banda_sde, uint32_t *estat)
{
    std::string t;
    const TIPUS_DADA_RASTER *tipus = nullptr;
    // For JPEG and MrSID no key is read. A band of an SDE column reaches its own branch because
    // the caller gives it the IMG class.
    if (classe == CLASSE_BANDA_JPEG)
        DonaTipusDadaDeCodi(&tipus, 11);
    else if (classe == CLASSE_BANDA_MRSID)
        DonaTipusDadaDeCodi(&tipus, 13);
    else if (banda_sde)
    {
        const OPERACIONS_LECTOR_CAPA_SDE &ops = DonaOperacionsLectorCapaSDE();
        if (!ops.DonaTipusDadaBandaSDE || ops.DonaTipusDadaBandaSDE(&tipus, banda_sde->CodiPixel) != 0)
        {
            tipus = conjunt->TipusCompressio;
            *estat |= LLEGEIX_BANDES_ERROR;
        }
    }
    else if (classe == CLASSE_BANDA_IMG || classe == CLASSE_BANDA_BMP)
    {
        t = LlegeixValorSencerINI(seccio, "TipusCompressio", conjunt->TipusCompressio ? conjunt->TipusCompressio->nom : "",
                  rel);
        // Table names hold at most 17 characters and a terminator, so longer texts are cut to that
        // length before the lookup.
        if (t.size() >= MIDA_NOM_TIPUS_DADA_RASTER) t.resize(MIDA_NOM_TIPUS_DADA_RASTER - 1);
        if (!DonaTipusDadaDeNom(&tipus, t.c_str()))
        {
            // Also where the set itself has no type to give.
            MostraErrorValorClau(t, "TipusCompressio", seccio, rel);
            tipus = conjunt->TipusCompressio;
            *estat |= LLEGEIX_BANDES_ERROR;
        }
    }
    else if (classe == CLASSE_BANDA_TIFF || classe == CLASSE_BANDA_ECW || classe == CLASSE_BANDA_JPEG2000)
    {
        // The type of the band's channel in the file.
        int8_t codi;
        // Uses the channel that LlegeixMidaBanda stored, so that function must run first. If the
        // adapter fails, the type stays null and no row size is computed.
        if (DonaTipusDadesImatgeAdaptador(b->NomFitxer, b->canal, &codi) == 0) DonaTipusDadaDeCodi(&tipus, codi);
    }
    // Every other kind keeps the type given above.
    b->TipusCompressio = tipus;
    if (classe != CLASSE_BANDA_BMP && tipus)
    {
        int32_t bytes = 0;
        // Given the address of the band's field, not of the local variable: for a continuous bit
        // file the call replaces the type, and the band has to keep the new one.
        if (!DonaBytesFilaBanda(&bytes, &b->TipusCompressio, b->columns, b->rows, b->NomFitxer))
            *estat |= LLEGEIX_BANDES_ERROR;
        b->BytesFila = static_cast<uint32_t>(bytes > 0 ? bytes : 0);
    }
}

// Resolution and planimetric quality, unless the layer is graphic. False when memory runs out.
bool LlegeixResolucioBanda(const char *seccio, BANDA_RASTER *b, const SIST_REF_HORITZONTAL &srh,
                           const char *rel)
{
    std::string t;
    if (srh.HorizontalSystemDefinition != SIST_REF_GRAFIC)
    {
        const struct
        {
            const char *clau;
            double defecte;
            double *desti;
        } resolucions[] = {{"resolution", srh.resolution, &b->resolution},
                           {"ResolutionY", NO_VALOR, &b->ResolutionY}};
        for (const auto &r : resolucions)
        {
            // ResolutionY defaults to the resolution stored by the previous turn of the loop, so
            // the order of the table matters: resolution=30 alone gives 30 in both directions.
            const double defecte = r.desti == &b->ResolutionY ? b->resolution : r.defecte;
            t = LlegeixValorSencerINI(seccio, r.clau, Format15(defecte).c_str(), rel);
            double v;
            if (!LlegeixDouble(t, &v) || v < 0)
            {
                // A wrong resolution becomes 0, meaning none, and sets no flag, so it does not
                // cost the band. The scale below is treated the same way.
                MostraErrorValorClau(t, r.clau, seccio, rel);
                v = 0;
            }
            *r.desti = v;
        }
        // Units mean nothing without a resolution, so they are cleared when both values are 0.
        if (b->resolution != 0 || b->ResolutionY != 0)
            LlegeixCadenaINI(seccio, "ResolutionUnits", srh.ResolutionUnits, b->ResolutionUnits,
                             sizeof b->ResolutionUnits, rel);
        else
            b->ResolutionUnits[0] = '\0';
        t = LlegeixValorSencerINI(seccio, "EquivalentScaleDenominator",
                  std::to_string(srh.EquivalentScaleDenominator).c_str(), rel);
        int64_t escala;
        if (!LlegeixLong(t, 0, INT32_MAX, &escala))
        {
            MostraErrorValorClau(t, "EquivalentScaleDenominator", seccio, rel);
            escala = 0;
        }
        b->EquivalentScaleDenominator = static_cast<int32_t>(escala);
        std::string s = std::string(seccio) + ":HORIZONTAL:QUALITY";
        LlegeixQualitatREL(&b->QualitatHoritzontal, s.c_str(), rel);
        // The layer's quality is inherited as a whole, and only when the band's section gives no
        // parameter; the two are not mixed.
        if (b->QualitatHoritzontal.nParametres == 0 && srh.qualitat.nParametres > 0 &&
            AfegeixArbreQualitat(&b->QualitatHoritzontal, &srh.qualitat, nullptr))
            return false;
    }
    return true;
}

// The band's extent; true when it is not the layer's.
bool LlegeixAmbitBanda(const char *seccio, BANDA_RASTER *b, const METADADES_CAPA *md, const char *rel,
                       const CAPA_SDE *sde, int32_t index_sde, uint32_t *estat)
{
    bool ambit_diferent = false;
    {
        std::string s = std::string(seccio) + ":EXTENT";
        const ENVOLUPANT &capa = md->Ambit.EXTENT;
        ENVOLUPANT &e = b->ambit.EXTENT;
        // The column gives the extent when the SDE reader has an operation for it. Otherwise the
        // keys do, each missing side taking the layer's.
        if (sde && DonaOperacionsLectorCapaSDE().DonaAmbitBandaRasterSDE)
            DonaOperacionsLectorCapaSDE().DonaAmbitBandaRasterSDE(sde, index_sde, &e);
        else
        {
            e.MinX = LlegeixDoubleINI(rel, s.c_str(), "MinX", capa.MinX, 15);
            e.MaxX = LlegeixDoubleINI(rel, s.c_str(), "MaxX", capa.MaxX, 15);
            e.MinY = LlegeixDoubleINI(rel, s.c_str(), "MinY", capa.MinY, 15);
            e.MaxY = LlegeixDoubleINI(rel, s.c_str(), "MaxY", capa.MaxY, 15);
        }
        // An exact comparison is meant: a side taken from the layer by default is the same double,
        // so a band without extent keys counts as sharing the layer's grid.
        ambit_diferent =
            e.MinX != capa.MinX || e.MaxX != capa.MaxX || e.MinY != capa.MinY || e.MaxY != capa.MaxY;
        // Sides holding the no-value are not compared. Equal sides are an error too, since an
        // extent of zero width leaves no room for cells.
        if (EsNombreValidREL(e.MaxX) && EsNombreValidREL(e.MinX) && !(e.MaxX > e.MinX))
        {
            MostraErrorFormat("%s (%s)", DonaTextMissatge(MaxX_menor_igual_MinX_metadades).c_str(), rel);
            *estat |= LLEGEIX_BANDES_ERROR;
        }
        if (EsNombreValidREL(e.MaxY) && EsNombreValidREL(e.MinY) && !(e.MaxY > e.MinY))
        {
            MostraErrorFormat("%s (%s)", DonaTextMissatge(MaxY_menor_igual_MinY_metadades).c_str(), rel);
            *estat |= LLEGEIX_BANDES_ERROR;
        }
        b->ambit.toler_env = LlegeixDoubleINI(rel, s.c_str(), "toler_env", 0, 15);
    }
    return ambit_diferent;
}

// Dates and their quality, the layer's by default. False when memory runs out.
bool LlegeixDatesBanda(const char *seccio, BANDA_RASTER *b, const METADADES_CAPA *md, const char *rel,
                       uint32_t *estat)
{
    std::string t;
    {
        std::string s = std::string(seccio) + ":TEMPORAL";
        t = LlegeixValorSencerINI(s.c_str(), "ContentDate", "", rel);
        size_t n = 0;
        INTERVAL_DATES *dates = nullptr;
        if (!EnBlanc(t))
        {
            dates = LlegeixLlistaIntervalsDates(&n, 0, nullptr, t.c_str(), s.c_str(), "ContentDate", rel,
                                                nullptr, true);
            // Dates that cannot be read are a warning, not an error: the band goes on with the
            // layer's dates, as if the key were blank.
            if (!dates || n == 0) *estat |= LLEGEIX_BANDES_AVIS;
        }
        if (dates && n > 0)
        {
            b->ambit.ContentDate = dates;
            b->ambit.nContentDate = static_cast<uint32_t>(n);
        }
        else
        {
            // The list may exist and yet have no elements, so it is freed before falling back to
            // the layer's dates.
            free(dates);
            size_t n_copia = 0;
            INTERVAL_DATES *copia = nullptr;
            if (md->Ambit.nContentDate > 0)
            {
                // The band gets its own copy because it releases its dates itself; sharing the
                // layer's array would free it twice.
                if (CopiaIntervalsDates(&copia, &n_copia, md->Ambit.ContentDate, md->Ambit.nContentDate))
                    return false;
                b->ambit.ContentDate = copia;
                b->ambit.nContentDate = static_cast<uint32_t>(n_copia);
            }
        }
        s += ":QUALITY";
        LlegeixQualitatREL(&b->ambit.QualitatTemporal, s.c_str(), rel);
        if (b->ambit.QualitatTemporal.nParametres == 0 && md->Ambit.QualitatTemporal.nParametres > 0 &&
            AfegeixArbreQualitat(&b->ambit.QualitatTemporal, &md->Ambit.QualitatTemporal, nullptr))
            return false;
    }
    return true;
}

// Value range: the column's for SDE, then the keys'.
void LlegeixIntervalValorsBanda(const char *seccio, BANDA_RASTER *b, const char *rel,
                                const BANDA_COLUMNA_SDE *banda_sde, uint32_t *estat)
{
    std::string t;
    InicialitzaEstadistiquesBasiques(&b->estadistiques);
    // The column's statistics go in first and the keys afterwards, so a min or max written in the
    // ".rel" wins. A blank key leaves what was there.
    if (banda_sde && banda_sde->TeEstadistiques)
    {
        b->estadistiques.minim = banda_sde->Minim;
        b->estadistiques.maxim = banda_sde->Maxim;
    }
    const struct
    {
        const char *clau;
        double *desti;
    } rang[] = {{"min", &b->estadistiques.minim}, {"max", &b->estadistiques.maxim}};
    for (const auto &r : rang)
    {
        t = LlegeixValorSencerINI(seccio, r.clau, "", rel);
        if (EnBlanc(t)) continue;
        double v;
        if (!LlegeixDouble(t, &v))
        {
            MostraErrorValorClau(t, r.clau, seccio, rel);
            v = 0;
            *estat |= LLEGEIX_BANDES_ERROR;
        }
        *r.desti = v;
    }
}
} // namespace

// Called by the walker once per band section. Returns 1 to keep the band and 0 to drop it. Before
// a 0, DeixaBanda releases what was read here, except for the missing arguments checked first,
// where nothing has been touched.
int LlegeixBandaREL(const char *seccio, void *element, void *propietari, uint8_t, const char *rel,
                    METADADES_CAPA *md, uint32_t opcions)
{
    auto *b = static_cast<BANDA_RASTER *>(element);
    const auto *conjunt = static_cast<const CONJUNT_BANDES *>(propietari);
    if (!b || !conjunt || !md || !rel) return 0;
    {
        // The walker filled these in before the call, and the initialisation would lose them.
        char *index = b->index, *nom = b->NomCamp;
        InicialitzaBanda(b);
        b->index = index;
        b->NomCamp = nom;
    }
    const ASPECTES_TECNICS_MD &aspectes = md->DescripcioGeneral.AspectesTecnics;
    uint32_t estat = 0;
    std::string t;
    auto sense_memoria = [&]() { return DeixaBanda(b); };

    // A band of an SDE raster column takes its facts from the column: the column's band whose
    // number the band's name holds. One the column does not list stays with nothing read.
    const CAPA_SDE *sde = md->CapaBD && md->CapaBD->tipus == CAPA_BD_MD_SDE
                              ? static_cast<const CAPA_SDE *>(md->CapaBD->capa)
                              : nullptr;
    // From here on a non-null `sde` means a column with at least one band, and the rest of the
    // function tests just that pointer.
    if (DonaNBandesColumnaSDE(sde) <= 0) sde = nullptr;
    BANDA_COLUMNA_SDE banda_sde{};
    int32_t index_sde = -1;
    if (sde)
    {
        char *fi = nullptr;
        // The name must start with a number: "3" finds the column's band 3, while a name without
        // leading digits leaves `fi` at its start and matches nothing. When the loop breaks,
        // `banda_sde` holds the matching band.
        const long numero = b->NomCamp ? strtol(b->NomCamp, &fi, 10) : 0;
        for (int32_t i = 0; b->NomCamp && fi != b->NomCamp && i < DonaNBandesColumnaSDE(sde); i++)
            if (DonaBandaColumnaSDE(sde, i, &banda_sde) == 0 && banda_sde.NumeroBanda == numero)
            {
                index_sde = i;
                break;
            }
        if (index_sde < 0)
        {
            estat |= LLEGEIX_BANDES_BANDA_SDE_ABSENT;
            return 1;
        }
    }

    // Goes first because the class, the size, the type and the bit layout test all depend on the
    // file name.
    if (!LlegeixNomFitxerBanda(seccio, b, conjunt, rel, sde != nullptr, &estat)) return sense_memoria();

    // Alternative location and base: whole texts, the layer's by default.
    const char *alternatius[2][2] = {{"UbicacioAlternativa", aspectes.UbicacioAlternativa},
                                     {"BaseAlternativa", aspectes.BaseAlternativa}};
    char **destins[2] = {&b->UbicacioAlternativa, &b->BaseAlternativa};
    for (int i = 0; i < 2; i++)
    {
        t = LlegeixValorSencerINI(seccio, alternatius[i][0],
                                  alternatius[i][1] ? alternatius[i][1] : VALOR_CLAU_ABSENT_INI, rel);
        // Both the marker for an absent key and an empty text leave the field as the
        // initialisation set it. A failed copy is the only reason to give up here.
        if (t != VALOR_CLAU_ABSENT_INI && !t.empty() && !(*destins[i] = Duplica(t))) return sense_memoria();
    }

    // Size, channel and scan resolution by the class of the file.
    const CLASSE_BANDA_REL classe = sde ? CLASSE_BANDA_IMG : DonaClasseBandaREL(b->NomFitxer);
    // The extent the file gives itself, empty until its reader gives one.
    ENVOLUPANT propi;
    // Needed before the size is read, as the adapter receives these limits as its starting extent.
    InicialitzaEnvolupantBuit(&propi);
    LlegeixMidaBanda(seccio, b, md, rel, classe, sde ? &banda_sde : nullptr, &propi, &estat);
    // Compared after the file was measured, so an image whose real size differs from the layer's
    // gets its own cell size below.
    const bool mida_diferent = b->columns != aspectes.columns || b->rows != aspectes.rows;

    LlegeixTipusBanda(seccio, b, conjunt, rel, classe, sde ? &banda_sde : nullptr, &estat);

    // Texts of the band.
    if (LlegeixCadenaMultiidiomaREL(seccio, rel, md, &b->Separa, opcions)) return sense_memoria();
    for (int s = 0; s < N_IDIOMES_CADENA_MULTIIDIOMA; s++)
    {
        const char *sufix = DonaSufixSlotTaulaREL(md, s, opcions);
        // A language slot without a suffix has no key in this ".rel", so its descriptor stays as
        // initialised.
        if (!sufix) continue;
        std::string clau = std::string("descriptor") + sufix;
        LlegeixCadenaINI(seccio, clau.c_str(), "", b->descriptor[s], sizeof b->descriptor[s], rel);
    }
    int32_t visible = LlegeixLongRangINI(rel, seccio, "visible", 0, 2, 1);
    b->visible = static_cast<uint8_t>(visible == 2 ? BANDA_VISIBLE_2 : visible);

    // Join tables.
    void *joins = nullptr;
    uint32_t n_joins = 0;
    // The same walker that reads the bands reads their join tables, with the band as owner. The
    // offsets tell it where a table keeps its index and its name, the two pointers that
    // LlegeixTaulaJoin preserves.
    if (LlegeixIndexsNomsCampsREL(seccio, "IndexsJoinTaula", "JoinTaula_", rel, &n_joins, &joins,
                                  sizeof(TAULA_BD), static_cast<ptrdiff_t>(offsetof(TAULA_BD, alies_join)),
                                  static_cast<ptrdiff_t>(offsetof(TAULA_BD, alies)), b, 2, md,
                                  opcions | LLEGEIX_BANDES_JOINS, "TAULA_", LlegeixTaulaJoin) != 0)
        return sense_memoria();
    if (n_joins > 0)
    {
        b->JoinTaules = static_cast<TAULA_BD *>(joins);
        b->NJoinTaules = n_joins;
        // Replaces the visibility read just above, so this has to stay after it.
        b->visible = BANDA_AMB_TAULES_JOIN;
    }

    // Treatment, units and NODATA, the set's by default.
    LlegeixTractamentVariableREL(seccio, "TractamentVariable", rel, conjunt->TractamentVariable,
                                 &b->TractamentVariable);
    // Units are read only for continuous quantitative values. Without a unit text the show flag is
    // forced to 0, whatever its key says.
    if (b->TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU)
    {
        LlegeixCadenaINI(seccio, "unitats", conjunt->unitats, b->unitats, sizeof b->unitats, rel);
        b->MostrarUnitats = b->unitats[0] ? static_cast<uint8_t>(LlegeixLongRangINI(
                                                rel, seccio, "MostrarUnitats", 0, 1, conjunt->MostrarUnitats))
                                          : 0;
    }
    LlegeixNODATA(seccio, conjunt->TeNODATA && conjunt->TextNODATA ? conjunt->TextNODATA : "",
                  conjunt->NODATADef, rel, &b->TeNODATA, &b->TextNODATA, &b->ValorNODATA, b->NODATADef,
                  sizeof b->NODATADef);

    // Resolution and planimetric quality, unless the layer is graphic.
    const SIST_REF_HORITZONTAL &srh = md->SistRefHoritzontal;
    if (!LlegeixResolucioBanda(seccio, b, srh, rel)) return sense_memoria();

    // Extent.
    const bool ambit_diferent = LlegeixAmbitBanda(seccio, b, md, rel, sde, index_sde, &estat);

    // Cell size: computed when the band does not share the layer's grid (a band already wrong
    // is not read, so nobody is asked about its cells).
    if (mida_diferent || ambit_diferent)
    {
        if (!(estat & LLEGEIX_BANDES_ERROR))
        {
            const ENVOLUPANT &e = b->ambit.EXTENT;
            const double env[4] = {e.MinX, e.MaxX, e.MinY, e.MaxY};
            std::string nom = std::string(b->NomFitxer ? b->NomFitxer : "") + "\n(" + b->descriptor[0] + ")";
            // May add flags to `estat`, which is why it gets its address. The file and descriptor
            // in `nom` tell the user which band is meant.
            CalculaCostatCella(&b->CellX, &b->CellY, env, b->columns, b->rows, srh.unitats, &estat,
                               nom.c_str());
        }
        // The band's grid over the file's own: how the band's cells map onto the file's.
        if (classe == CLASSE_BANDA_JPEG2000 || classe == CLASSE_BANDA_MRSID)
            CalculaTransfEnvolupants(&propi, &b->ambit);
    }
    else
    {
        // Same size and extent as the layer, so its cell size and transformation hold for the band
        // and nothing is computed.
        b->CellX = aspectes.CellX;
        b->CellY = aspectes.CellY;
        memcpy(b->ambit.transformacio, md->Ambit.transformacio, sizeof b->ambit.transformacio);
    }

    if (!LlegeixDatesBanda(seccio, b, md, rel, &estat)) return sense_memoria();

    // Value range.
    LlegeixIntervalValorsBanda(seccio, b, rel, sde ? &banda_sde : nullptr, &estat);
    {
        std::string s = std::string(seccio) + ":QUALITY";
        LlegeixQualitatREL(&b->Qualitat, s.c_str(), rel);
    }

    // Sun angles, the set's when valid.
    bool erroni;
    // Turns a no-value into an empty default, which LlegeixAngle takes as blank. Printing the
    // marker instead would make it complain about a key nobody wrote.
    auto angle_defecte = [](double v)
    {
        if (!EsNombreValidREL(v)) return std::string();
        char text[64];
        snprintf(text, sizeof text, "%.16g", v);
        return std::string(text);
    };
    b->IluminationElevationAngle =
        LlegeixAngle(seccio, "IluminationElevationAngle", angle_defecte(conjunt->IluminationElevationAngle),
                     -90, 90, rel, &erroni);
    // Accepts -180 to 360 and then brings negatives into the 0 to 360 range: -90 becomes 270. The
    // set's angle used as default has been through the same step, so it is always inside the
    // limits.
    b->IluminationAzimuthAngle =
        LlegeixAngle(seccio, "IluminationAzimuthAngle", angle_defecte(conjunt->IluminationAzimuthAngle), -180,
                     360, rel, &erroni);
    if (EsNombreValidREL(b->IluminationAzimuthAngle) && b->IluminationAzimuthAngle < 0)
        b->IluminationAzimuthAngle += 360;

    // Spectral description; its inconsistencies are warnings.
    {
        std::string s = std::string(seccio) + ":" + SUFIX_SECCIO_DESCRIPCIO_BANDA;
        if (LlegeixDescripcioBandaREL(b, s.c_str(), rel, conjunt) & DESCRIPCIO_BANDA_REL_INCOHERENT)
            estat |= LLEGEIX_BANDES_AVIS;
    }

    // Checked at the very end, so that one pass reports as many problems of the band as possible.
    // Warnings do not drop it.
    if (estat & (LLEGEIX_BANDES_SENSE_MEMORIA | LLEGEIX_BANDES_ERROR)) return DeixaBanda(b);
    return 1;
}

// Returns a set that the caller releases with AlliberaConjuntBandes, or null. The flags are added
// to `resultat` without clearing it, so the caller must initialise it. A set can come back with
// the error flag on, after an unknown type for instance, so check the flags as well as the
// pointer.
CONJUNT_BANDES *LlegeixConjuntBandesREL(const char *rel, METADADES_CAPA *md, uint32_t *resultat,
                                        uint32_t opcions)
{
    uint32_t mascara_local = 0;
    uint32_t &mascara = resultat ? *resultat : mascara_local;
    if (!rel || !md)
    {
        mascara |= LLEGEIX_BANDES_ERROR;
        return nullptr;
    }
    CONJUNT_BANDES *c = CreaConjuntBandes();
    // The shared way out when memory fails: it sets both flags and releases the set with whatever
    // it holds by then.
    auto falla_memoria = [&]() -> CONJUNT_BANDES *
    {
        mascara |= LLEGEIX_BANDES_SENSE_MEMORIA | LLEGEIX_BANDES_ERROR;
        AlliberaConjuntBandes(c);
        return nullptr;
    };
    if (!c) return falla_memoria();
    const char *s = SECCIO_BANDES;
    bool erroni;

    std::string t = LlegeixValorSencerINI(s, "NomFitxer", "", rel);
    if (!EnBlanc(t) && !(c->NomFitxer = Duplica(t))) return falla_memoria();

    // The keys of the set are all read before the walker starts, because LlegeixBandaREL uses them
    // as defaults.
    t = LlegeixValorSencerINI(s, "TipusCompressio", "byte-JPEG", rel);
    if (t.size() >= MIDA_NOM_TIPUS_DADA_RASTER) t.resize(MIDA_NOM_TIPUS_DADA_RASTER - 1);
    if (!DonaTipusDadaDeNom(&c->TipusCompressio, t.c_str()))
    {
        MostraErrorValorClau(t, "TipusCompressio", s, rel);
        mascara |= LLEGEIX_BANDES_ERROR;
        // An unknown type does not stop the reading: bands that name their own valid type can
        // still be read.
        c->TipusCompressio = nullptr;
    }
    else
    {
        const int32_t columnes = md->DescripcioGeneral.AspectesTecnics.columns;
        // Negative column counts are taken as 0, and a row size that cannot be computed is stored
        // as 0.
        if (!DonaBytesFilaTipus(&c->BytesFila, c->TipusCompressio->codi,
                                static_cast<uint32_t>(columnes > 0 ? columnes : 0)))
            c->BytesFila = 0;
    }

    LlegeixTractamentVariableREL(s, "TractamentVariable", rel, TRACTAMENT_QUANTITATIU_CONTINU,
                                 &c->TractamentVariable);
    if (c->TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU)
    {
        // An absent key gives "?" and not an empty text, so the show flag is still read, with 1 as
        // its default.
        LlegeixCadenaINI(s, "unitats", "?", c->unitats, sizeof c->unitats, rel);
        c->MostrarUnitats =
            c->unitats[0] ? static_cast<uint8_t>(LlegeixLongRangINI(rel, s, "MostrarUnitats", 0, 1, 1)) : 0;
    }
    else
        c->MostrarUnitats = 0;

    LlegeixNODATA(s, "", "", rel, &c->TeNODATA, &c->TextNODATA, &c->ValorNODATA, c->NODATADef,
                  sizeof c->NODATADef);

    c->IluminationElevationAngle = LlegeixAngle(s, "IluminationElevationAngle", "", -90, 90, rel, &erroni);
    // Unlike for a band, a wrong angle of the set is passed on to the caller as a warning.
    if (erroni) mascara |= LLEGEIX_BANDES_AVIS;
    c->IluminationAzimuthAngle = LlegeixAngle(s, "IluminationAzimuthAngle", "", -180, 360, rel, &erroni);
    if (erroni) mascara |= LLEGEIX_BANDES_AVIS;
    if (EsNombreValidREL(c->IluminationAzimuthAngle) && c->IluminationAzimuthAngle < 0)
        c->IluminationAzimuthAngle += 360;

    LlegeixCadenaINI(s, "unitatsWavelength", "", c->unitatsWavelength, sizeof c->unitatsWavelength, rel);
    c->BitsPerValue = static_cast<uint8_t>(LlegeixLongINI(rel, s, "BitsPerValue", 0));
    c->ToneGradation = LlegeixLongINI(rel, s, "ToneGradation", -1);
    c->CalibRadiom = static_cast<uint8_t>(LlegeixLongRangINI(rel, s, "CalibRadiom", 0, 3, 0));
    LlegeixCadenaINI(s, "unitatsL", "", c->unitatsL, sizeof c->unitatsL, rel);

    void *bandes = nullptr;
    uint32_t n = 0;
    // Allocates the array of bands and calls LlegeixBandaREL for them, with the set as owner. The
    // array is attached to the set after success, so on failure the set is released without bands.
    if (LlegeixIndexsNomsCampsREL(s, "IndexsNomsCamps", "NomCamp_", rel, &n, &bandes, sizeof(BANDA_RASTER),
                                  static_cast<ptrdiff_t>(offsetof(BANDA_RASTER, index)),
                                  static_cast<ptrdiff_t>(offsetof(BANDA_RASTER, NomCamp)), c, 0, md, opcions,
                                  "ATTRIBUTE_DATA:", LlegeixBandaREL) != 0)
        return falla_memoria();
    c->bandes = static_cast<BANDA_RASTER *>(bandes);
    c->n_bandes = n;
    // Also reached when bands are listed but all were dropped for errors. A set without bands is
    // not returned.
    if (n == 0)
    {
        MostraErrorMissatge(Cap_banda_llegible_s_seccio_s_claus_s_s, rel, s, "IndexsNomsCamps", "NomCamp_");
        mascara |= LLEGEIX_BANDES_ERROR;
        AlliberaConjuntBandes(c);
        return nullptr;
    }
    // A single band without a file name gets the one derived from the ".rel": "baseI.rel" gives
    // "base.img". An empty text may be allocated, so it is freed before being replaced.
    if (n == 1 && (!c->bandes[0].NomFitxer || !c->bandes[0].NomFitxer[0]))
    {
        free(c->bandes[0].NomFitxer);
        if (!(c->bandes[0].NomFitxer = Duplica(FitxerImgDeRel(rel)))) return falla_memoria();
    }
    // With several bands that derived name could not tell them apart, so one band without a file
    // invalidates the whole set.
    for (uint32_t i = 0; n > 1 && i < n; i++)
        if (!c->bandes[i].NomFitxer || !c->bandes[i].NomFitxer[0])
        {
            MostraErrorFormat("File %s is multiband, but in band %s, there is no valid \"%s=\" key.", rel,
                              c->bandes[i].NomCamp ? c->bandes[i].NomCamp : "", "NomFitxer");
            mascara |= LLEGEIX_BANDES_ERROR;
            AlliberaConjuntBandes(c);
            return nullptr;
        }
    return c;
}
