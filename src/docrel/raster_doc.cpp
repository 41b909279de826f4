/*
 * Reads, builds, edits, copies, writes and frees the DOC_RASTER record. Reading picks ".doc" or
 * ".rdc" from the path's extension, then LlegeixCos asks for the keys in the same order in which
 * TextClausDocRaster writes them, each step checking its value against fields already filled.
 * Every reading step returns false to stop, and LlegeixDocRaster then frees the partly filled
 * record. The TIPUS table links a data type's name, code and sizes for the reader and for the two
 * type functions. Category names are separate heap strings in a list counted by legend_cats, so
 * list and count must change together.
 */
#include "docrel/raster_doc.h"

#include "docrel/category_lists.h"
#include "docrel/doc_keys.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/cell_geometry.h"
#include "img/type_ranges.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"
#include "win32/codepages.h"
#include "win32/ui.h"
#include "win32/gcc_diagnostics.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char MODUL[] = "docdvc";

// One data type: its name as written in the file, its code and its sizes. In the compressed rows
// the cell size is the value size with its sign changed.
struct TIPUS_DOC
{
    const char *nom;
    int8_t codi;
    uint8_t bytes_valor;
    int16_t bytes_cella;
    // True for the types LlegeixTipusDades accepts; the others can still be named or looked up by
    // the two public type functions.
    bool llegible;
};

// Names and codes are each unique, so a search from either side has at most one match.
// "integer-RLE", for example, gives code -2, 2 bytes per value and cell size -2. Code 10 has no
// row because CalculaBytesFila sets it from the length of the data file, not from a name.
const TIPUS_DOC TIPUS[] = {
    {"bit", 0, 0, 0, true},
    {"byte", 1, 1, 1, true},
    {"integer", 2, 2, 2, true},
    {"long", 3, 4, 4, true},
    {"real", 4, 4, 4, true},
    {"uinteger", 5, 2, 2, false},
    {"byte-RLE", -1, 1, -1, true},
    {"integer-RLE", -2, 2, -2, true},
    {"long-RLE", -3, 4, -4, true},
    {"real-RLE", -4, 4, -4, true},
    {"uinteger-RLE", -5, 2, -2, false},
    {"byte-JPEG", 11, 1, -1, false},
    {"byte-JPEG2000", 12, 1, -1, false},
    {"byte-MrSID", 13, 1, -1, false},
    {"byte-ECW", 14, 1, -1, false},
    {"byte-TIFF", 15, 1, -1, false},
    {"integer-JPEG2000", 22, 2, -2, false},
    {"integer-MrSID", 23, 2, -2, false},
    {"integer-ECW", 24, 2, -2, false},
    {"integer-TIFF", 25, 2, -2, false},
    {"long-JPEG2000", 32, 4, -4, false},
    {"long-MrSID", 33, 4, -4, false},
    {"long-ECW", 34, 4, -4, false},
    {"long-TIFF", 35, 4, -4, false},
    {"real-JPEG2000", 42, 4, -4, false},
    {"real-MrSID", 43, 4, -4, false},
    {"real-ECW", 44, 4, -4, false},
    {"real-TIFF", 45, 4, -4, false},
    {"uinteger-JPEG2000", 52, 2, -2, false},
    {"uinteger-MrSID", 53, 2, -2, false},
    {"uinteger-ECW", 54, 2, -2, false},
    {"uinteger-TIFF", 55, 2, -2, false},
};

// The comparison is exact, capitals included. The pointer leads into the static table, so it stays
// valid and must not be freed.
const TIPUS_DOC *TipusDeNom(const char *nom)
{
    for (const TIPUS_DOC &t : TIPUS)
        if (strcmp(t.nom, nom) == 0) return &t;
    return nullptr;
}

// The extension of a path in capitals, "" when none or longer than four characters.
std::string Extensio(const char *cami);

// The state of one read: the file, the record and the path that the messages name.
struct LECTURA_DOC
{
    FILE *f = nullptr;
    // Filled in place as the keys are read, so after a failure it holds whatever was read up to
    // then.
    DOC_RASTER *doc = nullptr;
    // The caller's path, borrowed for the length of the read. Messages show this one, not the
    // documentation path derived from it.
    const char *cami = nullptr;

    void Error(const std::string &text) const { MostraErrorFormat("%s (%s)", text.c_str(), cami); }
    template <typename... A> void Missatge(uint16_t n, const A &...a) const
    {
        Error(FormataMissatge(n, a...));
    }
    // A text value of at most `maxim` characters into the field.
    bool Text(const char *clau, char *camp, size_t mida_camp, bool converteix)
    {
        // Conversion is asked for on free texts. Words compared with fixed names, such as the data
        // type and the file type, are taken as they stand.
        if (LlegeixValorClauDoc(camp, mida_camp, f, clau, INFORMA_CLAU_DOC_TOT) != 0) return false;
        if (converteix) ConverteixDocDesDeTextFitxer(camp);
        return true;
    }
    bool Enter(const char *clau, int64_t *v)
    {
        return CercaClauDoc(f, clau, INFORMA_CLAU_DOC_TOT) == 0 && LlegeixEnterDoc(f, v);
    }
    bool Real(const char *clau, double *v)
    {
        return CercaClauDoc(f, clau, INFORMA_CLAU_DOC_TOT) == 0 && LlegeixRealDoc(f, v);
    }
};

// Message 399 for a number that cannot be read, unless the key search already reported.
bool RealOError(LECTURA_DOC &l, const char *clau, const char *nom, double *v)
{
    // The search leaves the file at the value, so the number is read straight after it. Both
    // failures return false, but only the second needs a message here.
    if (CercaClauDoc(l.f, clau, INFORMA_CLAU_DOC_TOT) != 0) return false;
    if (LlegeixRealDoc(l.f, v)) return true;
    l.Missatge(msg_general::No_puc_llegir_camp_s, nom);
    return false;
}

bool LlegeixTipusDades(LECTURA_DOC &l)
{
    // Room for the longest name in TIPUS, "uinteger-JPEG2000": 17 characters and the terminator.
    char tipus[18];
    if (!l.Text("data type", tipus, sizeof tipus, false)) return false;
    // The two RGB names are tested before the table so that they get their own message instead of
    // the general format error.
    if (strcmp(tipus, "RGB24") == 0 || strcmp(tipus, "RGB8") == 0)
    {
        l.Missatge(msg_general::Tipus_raster_no_suportat);
        return false;
    }
    const TIPUS_DOC *t = TipusDeNom(tipus);
    if (!t || !t->llegible)
    {
        l.Missatge(msg_general::Error_format_d_fitxer_documentacio_s, 1, tipus);
        return false;
    }
    CopiaCadenaLimitada(l.doc->data_type, tipus, sizeof l.doc->data_type);
    // The result can be ignored: the name was found in the table just above, so the lookup cannot
    // fail.
    AssignaTipusDadesDocRaster(l.doc);
    return true;
}

// Binary gives 1 and ascii gives 2; a record that comes from the reader holds no other value here.
// The test for "packed" looks at the first six letters only, so whatever follows them is refused
// with the same message.
bool LlegeixTipusFitxer(LECTURA_DOC &l)
{
    char tipus[14];
    if (!l.Text("file type", tipus, sizeof tipus, false)) return false;
    if (strcmp(tipus, "binary") == 0)
        l.doc->file_type = 1;
    else if (strcmp(tipus, "ascii") == 0)
        l.doc->file_type = 2;
    else if (strncmp(tipus, "packed", 6) == 0)
    {
        l.Missatge(msg_general::Format_packed_binary_no_suportat);
        return false;
    }
    else
    {
        l.Missatge(msg_general::Error_format_d_fitxer_documentacio_s, 2, tipus);
        return false;
    }
    return true;
}

// Reads a count of columns or rows, which must lie between 1 and INT32_MAX; `v` is left alone on
// failure.
bool LlegeixMida(LECTURA_DOC &l, const char *clau, uint16_t no_numeric, uint16_t no_positiu, int32_t *v)
{
    if (CercaClauDoc(l.f, clau, INFORMA_CLAU_DOC_TOT) != 0) return false;
    int64_t n;
    if (!LlegeixEnterDoc(l.f, &n))
    {
        l.Missatge(no_numeric);
        return false;
    }
    // The number is held in 64 bits up to this test, so 3000000000 is refused here instead of
    // wrapping to a negative count.
    if (n < 1 || n > INT32_MAX)
    {
        l.Missatge(no_positiu);
        return false;
    }
    *v = static_cast<int32_t>(n);
    return true;
}

// Bytes per row from the type; a bit band is checked against the length of its data file.
bool CalculaBytesFila(LECTURA_DOC &l)
{
    DOC_RASTER *d = l.doc;
    // Stays 0 for the negative run-length codes, whose rows have no fixed size. The positive
    // compressed codes, 11 and up, do not get here because LlegeixTipusDades refuses them.
    int64_t bytes_fila = 0;
    // A bit row is rounded up to whole bytes: 10 columns take (10 + 7) / 8 = 2 bytes.
    if (d->type_code == 0)
        bytes_fila = (static_cast<int64_t>(d->columns) + 7) / 8;
    else if (d->type_code > 0)
        bytes_fila = static_cast<int64_t>(d->value_bytes) * d->columns;
    // The product is made in 64 bits and tested before it is narrowed: 600 million columns of 4
    // bytes are 2400000000, more than row_bytes can hold.
    if (bytes_fila > INT32_MAX)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, l.cami);
        return false;
    }
    d->row_bytes = static_cast<int32_t>(bytes_fila);
    if (d->type_code != 0) return true;
    std::string img = std::string(DonaCamiSenseExtensio(l.cami)) + ".img";
    FILE *dades = ObreFitxer(img.c_str(), "rb");
    // Without a data file there is nothing to compare, so the band keeps the padded layout.
    if (!dades) return true;
    // No expected length is negative, so if the seek or the length query fails, -1 matches neither
    // layout and the read ends with the format message.
    int64_t mida = -1;
    if (fseek(dades, 0, SEEK_END) == 0) mida = ftell(dades);
    fclose(dades);
    int64_t bits = static_cast<int64_t>(d->columns) * d->rows;
    // Padded rows are tried first. For 10 columns by 10 rows the padded file has 20 bytes and the
    // packed one (100 + 7) / 8 = 13. When the columns are a multiple of 8 both lengths agree and
    // the code stays 0.
    if (mida == bytes_fila * d->rows) return true;
    if (mida == (bits + 7) / 8)
    {
        d->type_code = TIPUS_DOC_BIT_EMPAQUETAT;
        // In a packed band a row can start in the middle of a byte, so there is no whole number of
        // bytes per row to give.
        d->row_bytes = 0;
        return true;
    }
    l.Missatge(msg_general::FormatIncorrecte_s, "bit");
    return false;
}

// A unit that means pixels, in Catalan, English or Spanish and in any mix of capitals, is replaced
// by the program's own text for pixels, so a file written in one language reads the same in
// another. Other units are kept, and an empty one ends the step early.
bool LlegeixUnitats(LECTURA_DOC &l)
{
    DOC_RASTER *d = l.doc;
    if (!l.Text("ref. units", d->ref_units, sizeof d->ref_units, true)) return false;
    if (!*d->ref_units) return true;
    for (int idioma : {IDIOMA_CATALA, IDIOMA_ANGLES, IDIOMA_CASTELLA})
    {
        char pixels[256];
        stbEnBuffer(pixels, msg_general::Pixels_majuscula, idioma);
        if (*pixels && KxIgualsSenseCas1252(pixels, d->ref_units))
        {
            CopiaCadenaLimitada(d->ref_units, DonaTextMissatge(msg_general::T_pixels).c_str(),
                                sizeof d->ref_units);
            break;
        }
    }
    return true;
}

// Both extents must be greater than zero, so minimum and maximum may not be equal. ComprovaCelles
// relies on this when it derives the cell size.
bool LlegeixAmbit(LECTURA_DOC &l)
{
    DOC_RASTER *d = l.doc;
    if (!RealOError(l, "min. X", "min. X", &d->min_X) || !RealOError(l, "max. X", "max. X", &d->max_X))
        return false;
    if (d->max_X <= d->min_X)
    {
        l.Missatge(msg_general::MaxX_menor_igual_MinX_metadades);
        return false;
    }
    if (!RealOError(l, "min. Y", "min. Y", &d->min_Y) || !RealOError(l, "max. Y", "max. Y", &d->max_Y))
        return false;
    if (d->max_Y <= d->min_Y)
    {
        l.Missatge(msg_general::MaxY_menor_igual_MinY_metadades);
        return false;
    }
    return true;
}

// The warning on cells that are not square; false when the user cancels.
bool ComprovaCelles(LECTURA_DOC &l)
{
    DOC_RASTER *d = l.doc;
    const double env[4] = {d->min_X, d->max_X, d->min_Y, d->max_Y};
    // Also fills cell_X and cell_Y, so the extent, the columns, the rows and the units must have
    // been read before. A result of 0 means there is nothing to warn about.
    if (CalculaCostatCella(&d->cell_X, &d->cell_Y, env, d->columns, d->rows, d->ref_units, nullptr,
                           nullptr) == 0)
        return true;
    std::string text = FormataText(
        "%s (%s)", FormataMissatge(msg_general::Mida_pixel_X_Y_Continuar, 8, d->cell_X, 8, d->cell_Y).c_str(),
        l.cami);
    // Only Cancel stops the read; any other answer keeps the record with its unequal cell sides.
    return CaixaMissatge(GetActiveWindow(), text.c_str(), TITOL_PROGRAMA, MB_OKCANCEL | MB_ICONEXCLAMATION,
                         IDOK) != IDCANCEL;
}

void ErrorValors(const LECTURA_DOC &l, uint16_t missatge)
{
    MessageBeep(MB_ICONEXCLAMATION);
    std::string text = FormataText("%s (%s)", DonaTextMissatge(missatge).c_str(), l.cami);
    CaixaMissatge(FINESTRA_PROPIETARIA ? FINESTRA_PROPIETARIA : GetActiveWindow(), text.c_str(),
                  "KeraXon: Error", MB_ICONEXCLAMATION, IDOK);
}

// Needs the type code, since the limits depend on it. Equal minimum and maximum are accepted, as
// in a band with a single value.
bool LlegeixValors(LECTURA_DOC &l)
{
    DOC_RASTER *d = l.doc;
    if (!RealOError(l, "min. value", "min. value", &d->min_value)) return false;
    if (CercaClauDoc(l.f, "max. value", INFORMA_CLAU_DOC_TOT) != 0) return false;
    std::string linia;
    bool llarga;
    // The whole rest of the line is taken, not just the number, so that the file stands at the
    // start of the next line, where LlegeixUnitatsValors begins without searching for a key.
    if (!LlegeixRestaLiniaDoc(l.f, &linia, 259, &llarga) || sscanf(linia.c_str(), "%lf", &d->max_value) != 1)
    {
        l.Missatge(msg_general::No_puc_llegir_camp_s, "max. value");
        return false;
    }
    if (d->max_value < d->min_value)
    {
        ErrorValors(l, msg_general::ValorMax_menor_ValorMin);
        return false;
    }
    double minim, maxim;
    // The limits are tested only when the type has a known range; otherwise the two values pass as
    // they are.
    if (DonaRangValorsTipus(d->type_code, &minim, &maxim) && (d->min_value < minim || d->max_value > maxim))
    {
        ErrorValors(l, msg_general::ValorMin_ValorMax_fora_rang);
        return false;
    }
    return true;
}

// Must run straight after LlegeixValors: it takes the next line as it comes and checks the key
// itself.
bool LlegeixUnitatsValors(LECTURA_DOC &l)
{
    DOC_RASTER *d = l.doc;
    std::string linia;
    bool llarga;
    bool llegit = LlegeixRestaLiniaDoc(l.f, &linia, 511, &llarga);
    // A "display min" line means two extra lines stand before the units. The first pass replaces
    // it with the second of them and the second pass reaches the "value units" line.
    if (llegit && linia.compare(0, 11, "display min") == 0)
        for (int i = 0; i < 2 && llegit; i++)
            llegit = LlegeixRestaLiniaDoc(l.f, &linia, 511, &llarga);
    size_t dos_punts = linia.find(':');
    if (!llegit || linia.compare(0, 11, "value units") != 0 || dos_punts == std::string::npos ||
        linia.size() < dos_punts + 3)
    {
        l.Missatge(msg_general::No_puc_llegir_camp_s, "value units");
        return false;
    }
    // The value starts two characters after the colon, past the blank. In "value units : m" the
    // colon is at position 12 and the text begins at 14.
    CopiaCadenaLimitada(d->value_units, linia.c_str() + dos_punts + 2, sizeof d->value_units);
    ConverteixDocDesDeTextFitxer(d->value_units);
    return true;
}

// Looks only at which characters appear, without converting the text. "-9999" and "1e30" count as
// numbers; "none", a blank text or one with a blank inside do not.
bool EsValorIndicadorNumeric(const char *text)
{
    if (EsCadenaEnBlanc(text)) return false;
    for (const char *p = text; *p; p++)
        if (!strchr("0123456789.-+eE", *p)) return false;
    return true;
}

bool LlegeixCategories(LECTURA_DOC &l, bool idrisi)
{
    DOC_RASTER *d = l.doc;
    int64_t n;
    if (CercaClauDoc(l.f, "legend cats", INFORMA_CLAU_DOC_TOT) != 0) return false;
    if (!LlegeixEnterDoc(l.f, &n) || n > INT32_MAX)
    {
        l.Missatge(msg_general::No_puc_llegir_camp_s, "legend cats");
        return false;
    }
    if (n < 0)
    {
        l.Missatge(msg_general::Legend_cats_negatiu);
        return false;
    }
    // With no categories the list stays null, which the writer and DuplicaDocRaster both accept.
    if (n == 0) return true;
    int32_t n_llista = static_cast<int32_t>(n);
    d->categories = CreaLlistaCategories(&n_llista);
    if (!d->categories) return false;
    // Set before the names are read, so that if one fails the record already has a matching list
    // and count when it is released.
    d->legend_cats = n_llista;
    const char *clau = idrisi ? "code" : "category";
    // Names go into the slots in the order of their lines; the number in the key is not compared
    // with `i`. Fewer lines than the count announces make the whole read fail.
    for (int32_t i = 0; i < d->legend_cats; i++)
    {
        int r = CercaClauDoc(l.f, clau, INFORMA_CLAU_DOC_TOT_MENYS_BLANC);
        if (r != CLAU_DOC_TROBADA && r != CLAU_DOC_SENSE_BLANC) return false;
        std::string nom;
        bool llarga;
        if (!LlegeixRestaLiniaDoc(l.f, &nom, 255, &llarga))
        {
            l.Missatge(msg_general::No_puc_llegir_categoria_ld, i);
            return false;
        }
        // Only a notice: the read goes on with the shortened name.
        if (llarga) l.Missatge(msg_general::Categoria_llegenda_massa_llarga, i, 256, 255);
        // Converts inside the string's own buffer. The copy below goes through c_str(), so it ends
        // at the terminator even if the converted text is shorter than before.
        ConverteixDocDesDeTextFitxer(nom.data());
        d->categories[i] = strdup(nom.c_str());
        if (!d->categories[i])
        {
            MostraErrorMissatge(msg_general::No_mem_categoria_llegenda_ld, i);
            return false;
        }
    }
    return true;
}

// The order of the steps matters: the row size needs type, columns and rows; the cell check needs
// the extent and the units; the value limits need the type code. Only the IDRISI form has a "file
// format" line, which is read and dropped.
bool LlegeixCos(LECTURA_DOC &l, bool idrisi)
{
    DOC_RASTER *d = l.doc;
    char format[512];
    if (idrisi && !l.Text("file format", format, sizeof format, false)) return false;
    if (!l.Text("file title", d->file_title, sizeof d->file_title, true)) return false;
    if (!LlegeixTipusDades(l) || !LlegeixTipusFitxer(l)) return false;
    if (!LlegeixMida(l, "columns", msg_general::Columns_no_numeric, msg_general::Columnes_negatiu_o_0,
                     &d->columns) ||
        !LlegeixMida(l, "rows", msg_general::Rows_no_numeric, msg_general::Files_negatiu_o_0, &d->rows))
        return false;
    if (!CalculaBytesFila(l)) return false;
    if (!l.Text("ref. system", d->ref_system, sizeof d->ref_system, false)) return false;
    DonaIdGeodesOficial(d->ref_system, sizeof d->ref_system, nullptr, 0);
    if (!LlegeixUnitats(l)) return false;
    if (!LlegeixUnitDistDoc(l, "unit. dist", &d->unit_dist)) return false;
    if (!LlegeixAmbit(l)) return false;
    if (!l.Text("pos'n error", d->posn_error, sizeof d->posn_error, true) ||
        !l.Text("resolution", d->resolution, sizeof d->resolution, false))
        return false;
    if (!ComprovaCelles(l) || !LlegeixValors(l) || !LlegeixUnitatsValors(l)) return false;
    if (!l.Text("value error", d->value_error, sizeof d->value_error, true) ||
        !l.Text("flag value", d->flag_value, sizeof d->flag_value, true))
        return false;
    // Not stored in the file; worked out from the text on each read.
    d->flag_defined = EsValorIndicadorNumeric(d->flag_value) ? 1 : 0;
    if (!l.Text("flag def'n", d->flag_defn, sizeof d->flag_defn, true)) return false;
    if (!LlegeixCategories(l, idrisi)) return false;
    d->comment = LlegeixComentariDoc(l.f);
    if (!d->comment)
    {
        MostraSenseMemoria();
        return false;
    }
    return true;
}

// Capitals let callers compare with "DOC" or "RST" however the path is written.
std::string Extensio(const char *cami)
{
    char ext[8];
    DonaExtensio(ext, 4, cami);
    for (char *p = ext; *p; p++)
        *p = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(*p)));
    return ext;
}
} // namespace

// Sets the three fields together so that code and sizes always agree, and touches none of them
// when the name is unknown.
int AssignaTipusDadesDocRaster(DOC_RASTER *doc)
{
    const TIPUS_DOC *t = TipusDeNom(doc->data_type);
    if (!t) return 1;
    doc->type_code = t->codi;
    doc->value_bytes = t->bytes_valor;
    doc->cell_bytes = t->bytes_cella;
    return 0;
}

int DonaNomTipusDadesDocRaster(DOC_RASTER *doc)
{
    for (const TIPUS_DOC &t : TIPUS)
        if (t.codi == doc->type_code && doc->type_code != 0)
        {
            CopiaCadenaLimitada(doc->data_type, t.nom, sizeof doc->data_type);
            return 0;
        }
    return 1;
}

DOC_RASTER *LlegeixDocRaster(const char *cami, uint8_t)
{
    if (!cami || !*cami)
    {
        MostraErrorMissatge(msg_general::Nom_de_fitxer_buit);
        return nullptr;
    }
    // The name set here is shared state outside the record, so each return from this point on must
    // first set it back to null.
    FixaFitxerDocLlegint(cami);
    std::string ext = Extensio(cami);
    bool idrisi;
    const char *ext_doc;
    // The path may name the data or its documentation: "a.img" and "a.doc" both lead to "a.doc",
    // "a.rst" and "a.rdc" to "a.rdc", and a path without extension is taken as the first kind.
    if (ext.empty() || ext == "DOC" || ext == "IMG")
        idrisi = false, ext_doc = ".doc";
    else if (ext == "RDC" || ext == "RST")
        idrisi = true, ext_doc = ".rdc";
    else
    {
        MostraErrorMissatge(msg_general::Extensio_incorrecta_no_obrir);
        FixaFitxerDocLlegint(nullptr);
        return nullptr;
    }
    LECTURA_DOC l;
    l.cami = cami;
    // Zero filling leaves the list and the comment null and the count 0, so the record can be
    // released after a failure at any step.
    l.doc = static_cast<DOC_RASTER *>(calloc(1, sizeof(DOC_RASTER)));
    if (!l.doc)
    {
        MostraSenseMemoria();
        FixaFitxerDocLlegint(nullptr);
        return nullptr;
    }
    std::string fitxer = std::string(DonaCamiSenseExtensio(cami)) + ext_doc;
    l.f = ObreFitxer(fitxer.c_str(), "rt");
    bool bo = l.f && LlegeixCos(l, idrisi);
    // A read error can look like an early end of the text, so the stream is asked once more before
    // the record is accepted.
    if (bo && ferror(l.f))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
        bo = false;
    }
    // The file is closed whatever the outcome, but a failure to close is reported only if no
    // earlier step has already failed.
    if (l.f && fclose(l.f) != 0 && bo)
    {
        MostraErrorMissatge(msg_general::Error_en_tancar_fitxer_s, cami);
        bo = false;
    }
    FixaFitxerDocLlegint(nullptr);
    if (!bo)
    {
        AlliberaDocRaster(l.doc);
        return nullptr;
    }
    return l.doc;
}

namespace
{
// Fifteen significant digits are what a double can always hold faithfully, so coordinates are
// written without stray digits at the end.
std::string Xifres15(double v)
{
    char b[64];
    FormataDoubleXifresSignificatives(b, 15, v);
    return b;
}

// A NODATA limit is written as 0 and the record keeps its own value. Only the two real types get
// decimals: 12.5 gives "12.500000", while a whole-number type holding 12 gives "12".
std::string ValorDoc(const DOC_RASTER *d, double v)
{
    if (EsNoValorDoc(v)) v = 0;
    bool real = strcmp(d->data_type, "real") == 0 || strcmp(d->data_type, "real-RLE") == 0;
    return FormataText(real ? "%f" : "%.0f", v);
}

// The colon stays in the same column as in the other keys up to 9999: 7 gives "category  7 : " and
// 1234 gives "category1234: ", both with it at position 12. Longer numbers push it to the right.
std::string ClauCategoria(int32_t i)
{
    if (i < 1000) return FormataText("category%3d : ", i);
    if (i < 10000) return FormataText("category%4d: ", i);
    return FormataText("category%d: ", i);
}

// The key lines of a ".doc" up to the categories, in their order; false for an unknown file type.
bool TextClausDocRaster(DOC_RASTER *d, std::string *t)
{
    const char *tipus_fitxer;
    switch (d->file_type)
    {
    case 0:
    case 1:
        tipus_fitxer = "binary";
        break;
    case 2:
        tipus_fitxer = "ascii";
        break;
    case 3:
        tipus_fitxer = "packet binary";
        break;
    default:
        return false;
    }
    // The identifier is normalised in a copy, so writing does not change the record's own
    // reference system.
    char sistema[80];
    CopiaCadenaLimitada(sistema, d->ref_system, sizeof sistema);
    DonaIdGeodesOficial(sistema, sizeof sistema, nullptr, 0);
    if (!*d->resolution)
        CopiaCadenaLimitada(d->resolution, Xifres15(d->cell_X).c_str(), sizeof d->resolution);
    *t = "file title  : " + DonaTextPerFitxerDoc(d->file_title);
    *t += FormataText("\ndata type   : %s", d->data_type);
    *t += FormataText("\nfile type   : %s", tipus_fitxer);
    *t += FormataText("\ncolumns     : %d", d->columns);
    *t += FormataText("\nrows        : %d", d->rows);
    *t += FormataText("\nref. system : %s", sistema);
    *t += "\nref. units  : " + DonaTextPerFitxerDoc(d->ref_units);
    *t += FormataText("\nunit dist.  : %f", static_cast<double>(d->unit_dist));
    *t += "\nmin. X      : " + Xifres15(d->min_X);
    *t += "\nmax. X      : " + Xifres15(d->max_X);
    *t += "\nmin. Y      : " + Xifres15(d->min_Y);
    *t += "\nmax. Y      : " + Xifres15(d->max_Y);
    *t += "\npos'n error : " + DonaTextPerFitxerDoc(d->posn_error);
    *t += FormataText("\nresolution  : %s", d->resolution);
    *t += "\nmin. value  : " + ValorDoc(d, d->min_value);
    *t += "\nmax. value  : " + ValorDoc(d, d->max_value);
    *t += "\nvalue units : " + DonaTextPerFitxerDoc(d->value_units);
    *t += "\nvalue error : " + DonaTextPerFitxerDoc(d->value_error);
    *t += "\nflag value  : " + DonaTextPerFitxerDoc(d->flag_value);
    *t += "\nflag def'n  : " + DonaTextPerFitxerDoc(d->flag_defn);
    *t += FormataText("\nlegend cats : %d", d->legend_cats);
    // Each counted category gets its line, with an empty name when it has none, because the reader
    // looks for exactly as many keys as "legend cats" announces.
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    for (int32_t i = 0; i < d->legend_cats; i++)
        *t += "\n" + ClauCategoria(i) +
              DonaTextPerFitxerDoc(d->categories && d->categories[i] ? d->categories[i] : "");
    KX_FI_SENSE_AVIS_RESTRICT
    return true;
}
} // namespace

int EscriuDocRaster(DOC_RASTER *doc, const char *cami)
{
    if (!cami || !*cami)
    {
        MostraErrorMissatge(msg_general::Nom_de_fitxer_buit);
        return 1;
    }
    std::string ext = Extensio(cami);
    std::string fitxer = cami;
    if (ext.empty() || ext == "DOC" || ext == "GIF" || ext == "IMG")
        fitxer = std::string(DonaCamiSenseExtensio(cami)) + ".doc";
    // All the key lines are built in memory before any file is touched, so an unknown file type
    // returns 4 with the disk unchanged.
    std::string claus;
    if (!TextClausDocRaster(doc, &claus))
    {
        ErrorIntern(__LINE__, MODUL);
        return 4;
    }
    // The comment goes by address because the call adds lines to it and the record must keep the
    // resulting pointer.
    return EscriuTextDoc(fitxer.c_str(), claus, &doc->comment);
}

void AlliberaCategoriesDocRaster(DOC_RASTER *doc)
{
    AlliberaLlistaCategories(&doc->legend_cats, &doc->categories, nullptr);
}

void AlliberaComentariDocRaster(DOC_RASTER *doc)
{
    AlliberaComentariDoc(doc);
}

void AlliberaDocRaster(DOC_RASTER *doc)
{
    AlliberaDoc(doc, AlliberaCategoriesDocRaster);
}

DOC_RASTER *DuplicaDocRaster(const DOC_RASTER *doc)
{
    DOC_RASTER *d = CopiaPlanaDoc(doc);
    if (!d) return nullptr;
    // The flat copy still points at the source's list. It is cleared before anything can fail, so
    // that releasing the copy cannot free the source's names.
    d->categories = nullptr;
    bool bo = true;
    if (doc->legend_cats != 0)
    {
        // The count is passed through a local because the call takes its address and the source is
        // const.
        int32_t n = doc->legend_cats;
        d->categories = CreaLlistaCategories(&n);
        if (!d->categories)
        {
            d->legend_cats = 0;
            free(d);
            return nullptr;
        }
        // Names missing in the source are skipped, and the first failed copy ends the loop;
        // AcabaCopiaDoc then receives the outcome together with the release function.
        for (int32_t i = 0; i < doc->legend_cats && bo; i++)
            if (doc->categories && doc->categories[i])
                bo = (d->categories[i] = strdup(doc->categories[i])) != nullptr;
    }
    return AcabaCopiaDoc(d, doc, bo, AlliberaDocRaster);
}

// An index inside the list replaces or joins a name; one beyond its end enlarges the list up to
// that index. A null name counts as empty.
int PosaNomCategoriaDoc(DOC_RASTER *doc, const char *nom, int32_t index, uint32_t flags)
{
    if (index < 0) return 1;
    if (!nom) nom = "";
    if (index < doc->legend_cats && doc->categories)
    {
        char *vell = doc->categories[index];
        char *nou;
        // With the flag set, "wood" put over "forest" gives "wood / forest". Putting "forest"
        // again leaves it single, since equal names are not joined.
        if ((flags & 1) && vell && !EsCadenaEnBlanc(vell) && strcmp(vell, nom) != 0)
            nou = strdup(FormataText("%s / %s", nom, vell).c_str());
        else
            nou = strdup(nom);
        if (!nou)
        {
            MostraSenseMemoria();
            return 2;
        }
        // The old name is freed only now: the joined text is built from it, and if memory runs out
        // the slot must keep it.
        free(vell);
        doc->categories[index] = nou;
        return 0;
    }
    // The new count is the index plus one, which would overflow here, so this case is answered as
    // lack of memory.
    if (index == INT32_MAX)
    {
        MostraSenseMemoria();
        return 2;
    }
    // For index 7 in a list of 5 the count becomes 8, and slots 5 and 6 lie between without a name
    // given here.
    int32_t n_nou = index + 1;
    if (!doc->categories)
    {
        int32_t n = n_nou;
        doc->categories = CreaLlistaCategories(&n);
        if (!doc->categories) return 2;
        // A new list counts as empty until its name is stored; the real count is set at the end,
        // once the copy has succeeded.
        doc->legend_cats = 0;
    }
    else if (!CanviaMidaLlistaCategories(&doc->categories, &doc->legend_cats, &n_nou, nullptr, 0, 0))
        return 2;
    if (DuplicaNomCategoria(&doc->categories[index], nom) != 0) return 2;
    doc->legend_cats = n_nou;
    return 0;
}

void PosaTitolDocRaster(DOC_RASTER *doc, const char *text)
{
    PosaTitolDoc(doc, text);
}

int AfegeixComentariDocRaster(DOC_RASTER *doc, const char *text)
{
    return AfegeixComentariDoc(doc, text);
}
