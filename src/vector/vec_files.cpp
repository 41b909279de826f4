// Element counts of vector files and the whole-file loaders of ".vec" texts.
#include "vector/vec_files.h"

#include "docrel/vector_doc.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "vector/plane_geometry.h"
#include "vector/vec_ascii.h"
#include "vector/vector_messages.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "vec_files.cpp";
// Growth steps, not limits: points per step for the point loader, bytes per step for its label
// text, and vertices per step for the loaders of whole files.
const uint32_t PAS_PUNTS_VEC = 128;
const uint32_t PAS_TEXT_PUNTS_VEC = 3200;
const uint32_t PAS_VERTEXS_VEC = 1000;

bool EsExtensio(const std::string &ext, const char *quina)
{
    return KxIgualsSenseCas1252(ext, quina);
}

// Reads only the four bytes at offset 40 of the header, so the cost does not depend on the file
// size. The stream is closed before the outcome is examined, so both exits below leave nothing
// open. For polygons a stored 13 gives 12, while a stored 0 stays 0 instead of wrapping round to
// 4294967295.
uint32_t CompteFitxerBinari(const char *cami, bool poligons)
{
    FILE *f = ObreFitxer(cami, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return ERROR_NOMBRE_ELEMENTS_VECTOR;
    }
    unsigned char b[4];
    bool llegit = fseek(f, 40, SEEK_SET) == 0 && fread(b, 1, 4, f) == 4;
    fclose(f);
    if (!llegit)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
        return ERROR_NOMBRE_ELEMENTS_VECTOR;
    }
    uint32_t n = kxle::TreuU32(b);
    // The universal polygon 0 is not an element of its own.
    if (poligons && n > 0) n--;
    return n;
}

// Walks the text from header to header, skipping as many lines as each header announces without
// parsing them. An element whose lines run out at the end of the file is therefore still counted.
uint32_t CompteFitxerVec(const char *cami)
{
    // Binary mode: a CR stays in the line, where the header parser takes it as its end.
    FILE *f = ObreFitxer(cami, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return ERROR_NOMBRE_ELEMENTS_VECTOR;
    }
    uint32_t n_elements = 0;
    kxvec::LINIA linia;
    std::string etiqueta;
    while (!feof(f))
    {
        uint32_t n = 0;
        // An unreadable header and a zero count both just end the walk: the elements counted so
        // far are returned, not the error value.
        if (!kxvec::LlegeixCapcaleraSencera(f, etiqueta, &n) || n == 0) break;
        for (uint32_t i = 0; i < n && linia.Llegeix(f); i++)
        {
        }
        n_elements++;
    }
    fclose(f);
    return n_elements;
}

// The binary search hands over addresses of array entries, and the entries are themselves
// pointers; hence the double indirection, and hence a key passed as the address of a label
// pointer. It must order labels exactly as the sort in CarregaPuntsVec does, or the search would
// miss them.
int ComparaEtiquetesPunts(const void *a, const void *b)
{
    return KxComparaNomsWindows(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

// Orders label pointers by where they point and ignores the text. The three-way result avoids a
// subtraction, whose 64-bit difference might not fit an int.
int ComparaAdreces(const void *a, const void *b)
{
    uintptr_t x = reinterpret_cast<uintptr_t>(*static_cast<char *const *>(a));
    uintptr_t y = reinterpret_cast<uintptr_t>(*static_cast<char *const *>(b));
    return x < y ? -1 : x > y ? 1 : 0;
}
} // namespace

// Chooses the counting method by extension alone: a text has to be walked, while a binary file
// states its count. Any other extension is treated as an error of the calling code and reported as
// internal.
uint32_t DonaNombreElementsFitxerVectorial(const char *cami)
{
    char ext[8];
    DonaExtensio(ext, sizeof ext, cami ? cami : "");
    if (EsExtensio(ext, "vec")) return CompteFitxerVec(cami);
    // The second comparison is true just for "pol", so points, nodes and arcs keep their header
    // count unchanged.
    for (const char *e : {"pnt", "nod", "arc", "pol"})
        if (EsExtensio(ext, e)) return CompteFitxerBinari(cami, EsExtensio(ext, "pol"));
    ErrorIntern(__LINE__, MODUL);
    return ERROR_NOMBRE_ELEMENTS_VECTOR;
}

// Labels are not freed one by one, because both pointer arrays point into the single text block.
// Clearing the record afterwards makes a second call harmless, since free accepts null. The record
// must have been loaded or zeroed before, never left uninitialised.
void AlliberaPuntsVec(PUNTS_VEC *punts)
{
    if (!punts) return;
    free(punts->punts);
    free(punts->etiquetes);
    free(punts->etiquetes_ordenades);
    free(punts->text_etiquetes);
    memset(punts, 0, sizeof *punts);
}

// Each point takes two lines: a header with a label and the count 1, then its coordinates. Labels
// are packed into one text block that may move while it grows, so their pointers are made only
// after the last line has been read; the sorted index is built from those pointers.
int CarregaPuntsVec(PUNTS_VEC *punts, const char *cami)
{
    if (!punts) return 1;
    // Whatever the record held is forgotten, not freed, so a loaded record must go through
    // AlliberaPuntsVec before it is reused. The nulls set here let every failure exit release a
    // half-built record.
    memset(punts, 0, sizeof *punts);
    // For the moments when no file is open: before the opening and after the closing. While
    // reading, `falla` is used instead, because it also closes the stream.
    auto sense_memoria = [punts]
    {
        MostraErrorMissatge(msg_general::No_mem);
        AlliberaPuntsVec(punts);
        return 1;
    };
    punts->punts = static_cast<PUNT_3D *>(calloc(PAS_PUNTS_VEC, sizeof(PUNT_3D)));
    punts->etiquetes = static_cast<char **>(calloc(PAS_PUNTS_VEC, sizeof(char *)));
    punts->text_etiquetes = static_cast<char *>(malloc(PAS_TEXT_PUNTS_VEC));
    if (!punts->punts || !punts->etiquetes || !punts->text_etiquetes) return sense_memoria();
    punts->capacitat = PAS_PUNTS_VEC;
    punts->capacitat_text = PAS_TEXT_PUNTS_VEC;
    // Decides whether the coordinate lines are asked for a third number; without heights z keeps
    // the 0 given to each point below.
    bool amb_z = EsVector3D(cami, false) == 1;
    FILE *f = cami ? ObreFitxer(cami, "rt") : nullptr;
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        AlliberaPuntsVec(punts);
        return 1;
    }
    // Labels are kept as offsets while the block can still move.
    std::vector<uint32_t> desplacaments;
    unsigned long n_linia = 0;
    kxvec::LINIA linia;
    auto falla = [&](auto mostra)
    {
        mostra();
        fclose(f);
        AlliberaPuntsVec(punts);
        return 1;
    };
    for (;;)
    {
        // Running out of lines before the end line is a failure, not a normal end. The line that
        // could not be read is one past the last one counted, hence the + 1.
        if (!linia.Llegeix(f))
            return falla(
                [&] { MostraErrorLinia(msg_general::No_puc_llegir_atribut_nvertexs_poligon, n_linia + 1); });
        n_linia++;
        uint32_t n = LlegeixCapcaleraElementVec(linia.text, true);
        if (n == 0) break;
        // A point has exactly one vertex, so a larger count means that the file holds lines or
        // polygons.
        if (n != 1)
            return falla([&] { MostraErrorLinia(msg_general::Fitxer_s_no_es_de_punts, n_linia, cami); });
        const char *etiqueta = linia.text + strspn(linia.text, " \t");
        // Includes the terminating NUL, which is stored with each label. It is 64 bits wide so
        // that the sums below cannot wrap.
        uint64_t longitud = strlen(etiqueta) + 1;
        // With >= at least one byte stays spare: 3190 bytes used plus a label of 10 reaches 3200
        // and already grows the block to 6400. A label longer than the step enlarges the block by
        // its own length, so a single growth is enough.
        if (punts->text_usat + longitud >= punts->capacitat_text)
        {
            uint64_t nova = punts->capacitat_text + std::max<uint64_t>(PAS_TEXT_PUNTS_VEC, longitud);
            // The capacity field has 32 bits, so a larger block is refused as lack of memory
            // instead of being recorded with a truncated size.
            char *p =
                nova <= UINT32_MAX ? static_cast<char *>(realloc(punts->text_etiquetes, nova)) : nullptr;
            if (!p) return falla([] { MostraErrorMissatge(msg_general::No_mem); });
            punts->text_etiquetes = p;
            punts->capacitat_text = static_cast<uint32_t>(nova);
        }
        if (punts->n_punts == punts->capacitat)
        {
            uint64_t nova = static_cast<uint64_t>(punts->capacitat) + PAS_PUNTS_VEC;
            PUNT_3D *p = static_cast<PUNT_3D *>(realloc(punts->punts, nova * sizeof(PUNT_3D)));
            // Stored before the second array is tried: if that one fails, the old address is no
            // longer valid and the release in `falla` must free the new one. The capacity rises
            // only once both arrays have grown.
            if (p) punts->punts = p;
            char **e = p ? static_cast<char **>(realloc(punts->etiquetes, nova * sizeof(char *))) : nullptr;
            if (!p || !e) return falla([] { MostraErrorMissatge(msg_general::No_mem); });
            punts->etiquetes = e;
            punts->capacitat = static_cast<uint32_t>(nova);
        }
        memcpy(punts->text_etiquetes + punts->text_usat, etiqueta, longitud);
        // The offset is taken before the total advances, so it marks the first byte of this label.
        // Labels "ab" and "c" give offsets 0 and 3.
        desplacaments.push_back(punts->text_usat);
        punts->text_usat += static_cast<uint32_t>(longitud);
        PUNT_3D &p = punts->punts[punts->n_punts];
        // Memory added by realloc is not cleared, so the point is zeroed here; this also fixes z
        // for files without heights.
        p = {0, 0, 0};
        // Kept apart from the parse result so that the message names the right line: the current
        // one when it is malformed, the next one when there was nothing to read.
        bool llegida = linia.Llegeix(f);
        if (llegida) n_linia++;
        if (!llegida || !LlegeixLiniaPuntVec(linia.text, &p.x, &p.y, amb_z ? &p.z : nullptr))
            return falla(
                [&] {
                    MostraErrorMissatge(msg_general::Format_incomprensible_VEC_linia_lu,
                                        llegida ? n_linia : n_linia + 1);
                });
        // Counted only once its coordinates have been parsed, so n_punts never includes a
        // half-read point.
        punts->n_punts++;
    }
    fclose(f);
    // The text block no longer moves, so offsets can become pointers. Labels were appended in
    // reading order, which makes the addresses rise with i; DonaEnvolupantEtiquetaPuntsVec depends
    // on that.
    for (uint32_t i = 0; i < punts->n_punts; i++)
        punts->etiquetes[i] = punts->text_etiquetes + desplacaments[i];
    // At least one entry is requested because malloc(0) may return null, which would make a file
    // without points look like a lack of memory.
    punts->etiquetes_ordenades =
        static_cast<char **>(malloc(sizeof(char *) * (punts->n_punts ? punts->n_punts : 1)));
    if (!punts->etiquetes_ordenades) return sense_memoria();
    if (punts->n_punts)
    {
        memcpy(punts->etiquetes_ordenades, punts->etiquetes, sizeof(char *) * punts->n_punts);
        // Being stable, the sort leaves equal labels in file order: "b", "A", "a" becomes "A",
        // "a", "b".
        std::stable_sort(punts->etiquetes_ordenades, punts->etiquetes_ordenades + punts->n_punts,
                         [](const char *a, const char *b) { return KxComparaNomsWindows(a, b) < 0; });
    }
    // The metadata is optional: when it cannot be loaded, the reference system stays empty and the
    // points are still returned as a success.
    if (DOC_VECTOR *doc = LlegeixDocVector(cami, nullptr, 1))
    {
        CopiaCadenaLimitada(punts->sistema_referencia, doc->ref_system, sizeof punts->sistema_referencia);
        AlliberaDocVector(doc);
    }
    return 0;
}

// Two searches link a label to its points. The first finds the run of equal labels in the sorted
// index; the second looks up the address of each one in the file-order array, whose position is
// also the index of the point. With "b", "A", "a" in the file, asking for "a" finds sorted entries
// 0 and 1, which lead to points 1 and 2. The envelope is left untouched when no label matches.
int DonaEnvolupantEtiquetaPuntsVec(ENVOLUPANT *env, const PUNTS_VEC *punts, const char *etiqueta)
{
    if (!env || !punts || !etiqueta || punts->n_punts == 0 || !punts->etiquetes_ordenades) return 1;
    size_t n_iguals = 0;
    size_t primer = CercaBinariaIguals(&etiqueta, punts->etiquetes_ordenades, punts->n_punts, sizeof(char *),
                                       ComparaEtiquetesPunts, punts->n_punts / 2, &n_iguals);
    if (primer == KX_INDEX_NO_TROBAT || n_iguals == 0) return 1;
    InicialitzaEnvolupantBuit(env);
    // The search hint starts in the middle and then follows the last index found. Equal labels
    // keep their file order, so the next index lies further on.
    size_t pista = punts->n_punts / 2;
    for (size_t k = primer; k < primer + n_iguals; k++)
    {
        // File-order label pointers rise with their addresses.
        size_t i = CercaBinariaExacta(&punts->etiquetes_ordenades[k], punts->etiquetes, punts->n_punts,
                                      sizeof(char *), ComparaAdreces, pista);
        // The sorted array is a copy of the file-order pointers, so a miss means that the record
        // was altered after loading.
        if (i == KX_INDEX_NO_TROBAT)
        {
            ErrorIntern(__LINE__, MODUL);
            return 1;
        }
        PUNT_2D v = {punts->punts[i].x, punts->punts[i].y};
        AmpliaEnvolupantAmbVertex(&v, env);
        pista = i;
    }
    return 0;
}

// Cuts the line in place. "Road 12  4\r\n" loses its line end, is split at the last space, has
// both separating spaces removed and becomes "Road 12" with a result of 4. Only spaces separate,
// not tabs. Without a space the result is 0 and the text stays whole, apart from the trimmed end.
uint32_t SeparaEtiquetaComptadorVec(char *linia)
{
    if (!linia || strlen(linia) < 3) return 0;
    size_t n = strlen(linia);
    while (n > 0 && (linia[n - 1] == ' ' || linia[n - 1] == '\r' || linia[n - 1] == '\n'))
        linia[--n] = '\0';
    // Measured again after trimming, since a label character, a space and a digit need three
    // characters.
    if (n < 3) return 0;
    char *darrer = strrchr(linia, ' ');
    if (!darrer) return 0;
    char *tall = darrer;
    while (tall > linia && tall[-1] == ' ')
        tall--;
    // The digits that begin the token, as the C runtime reads a count; a negative count or one
    // beyond 32 bits is no count at all rather than a huge one.
    const char *q = darrer + 1;
    if (*q == '+') q++;
    // Held in 64 bits so that the step which passes the limit is still exact: 4294967295 is
    // accepted and 4294967296 gives 0. Digits stop at the first other character, so "12x" counts
    // as 12.
    uint64_t compte = 0;
    for (; *q >= '0' && *q <= '9'; q++)
        if ((compte = compte * 10 + static_cast<uint64_t>(*q - '0')) > UINT32_MAX)
        {
            compte = 0;
            break;
        }
    *tall = '\0';
    return static_cast<uint32_t>(compte);
}

namespace
{
// Reads the n point lines of an element as two numbers each.
bool LlegeixPuntsXY(FILE *f, kxvec::LINIA &linia, uint32_t n, PUNT_2D *desti)
{
    for (uint32_t i = 0; i < n; i++)
    {
        PUNT_2D p;
        if (!linia.Llegeix(f) || !LlegeixLiniaPuntVec(linia.text, &p.x, &p.y, nullptr)) return false;
        // Stored only after the whole line has been parsed; with a null target the lines are just
        // checked and consumed.
        if (desti) desti[i] = p;
    }
    return true;
}

// `n` must be the number of entries actually filled: the array comes from malloc, so the entries
// beyond them hold no valid pointers.
void AlliberaEtiquetes(char **etiquetes, uint32_t n)
{
    if (!etiquetes) return;
    for (uint32_t i = 0; i < n; i++)
        free(etiquetes[i]);
    free(etiquetes);
}
} // namespace

// Joins the vertices of all elements into one array without marking where each element ends.
// Labels and vertices share one capacity, which is enough because each element before the end line
// brings at least one vertex.
PUNT_2D *CarregaVertexsVec(const char *cami, uint32_t *n_vertexs, uint32_t *n_etiquetes, char ***etiquetes)
{
    if (!n_vertexs) return nullptr;
    // Labels are gathered only when both outputs are given; with just one of them the call behaves
    // as if neither had been.
    const bool amb_etiquetes = n_etiquetes && etiquetes;
    *n_vertexs = 0;
    if (n_etiquetes) *n_etiquetes = 0;
    if (etiquetes) *etiquetes = nullptr;
    FILE *f = cami ? ObreFitxer(cami, "rt") : nullptr;
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return nullptr;
    }
    uint64_t capacitat = PAS_VERTEXS_VEC;
    PUNT_2D *v = static_cast<PUNT_2D *>(malloc(capacitat * sizeof(PUNT_2D)));
    char **e = amb_etiquetes ? static_cast<char **>(malloc(capacitat * sizeof(char *))) : nullptr;
    uint64_t tinguts = 0;
    uint32_t n_e = 0;
    // Leaves a count of 0, which lets the caller tell a failure from a file without vertices,
    // marked with 0xFFFFFFFF.
    auto falla = [&](uint16_t missatge) -> PUNT_2D *
    {
        MostraErrorMissatge(missatge);
        fclose(f);
        free(v);
        AlliberaEtiquetes(e, n_e);
        *n_vertexs = 0;
        if (n_etiquetes) *n_etiquetes = 0;
        return nullptr;
    };
    if (!v || (amb_etiquetes && !e)) return falla(msg_general::No_mem);
    kxvec::LINIA linia;
    for (;;)
    {
        if (!linia.Llegeix(f)) return falla(msg_general::Error_lectura_fitxer_original);
        uint32_t n;
        if (amb_etiquetes)
        {
            // The line buffer is reused for the vertices, so the header is copied first and the
            // copy is then cut to its label.
            char *copia = strdup(linia.text);
            if (!copia) return falla(msg_general::No_mem);
            // Entered in the array before anything else can fail, so that `falla` frees this copy
            // too.
            e[n_e++] = copia;
            n = SeparaEtiquetaComptadorVec(copia);
        }
        else
            n = LlegeixCapcaleraElementVec(linia.text, false);
        // The lines that the file can still hold bound the memory taken for the count.
        const uint64_t cal = tinguts + std::min<uint64_t>(n, kxvec::VertexsPossibles(f));
        // With <= one entry always stays free for the label of the next header, the end line
        // included. After 999 elements of one vertex, the header of the next gives 1000 <= 1000
        // and the room grows to 3000, so the end line can use entry 1000.
        if (capacitat <= cal)
        {
            uint64_t nova = capacitat + cal + PAS_VERTEXS_VEC;
            PUNT_2D *pv = static_cast<PUNT_2D *>(realloc(v, nova * sizeof(PUNT_2D)));
            // Each new address is kept as soon as it is obtained, so that a failure of the other
            // realloc still frees the right blocks.
            if (pv) v = pv;
            char **pe = pv && amb_etiquetes ? static_cast<char **>(realloc(e, nova * sizeof(char *))) : e;
            if (pe) e = pe;
            if (!pv || (amb_etiquetes && !pe)) return falla(msg_general::No_mem);
            capacitat = nova;
        }
        if (n == 0) break;
        // A count larger than the file can hold runs out of lines, and fails, before it runs out
        // of array.
        if (!LlegeixPuntsXY(f, linia, n, v + tinguts))
            return falla(msg_general::Error_lectura_fitxer_original);
        tinguts += n;
    }
    fclose(f);
    if (amb_etiquetes) free(e[--n_e]); // the end line's
    if (tinguts == 0)
    {
        free(v);
        AlliberaEtiquetes(e, n_e);
        *n_vertexs = 0xFFFFFFFFu;
        return nullptr;
    }
    // Gives back the unused room; if that fails, the larger block is still valid and is returned.
    if (PUNT_2D *p = static_cast<PUNT_2D *>(realloc(v, tinguts * sizeof(PUNT_2D)))) v = p;
    if (amb_etiquetes)
    {
        if (n_e == 0)
        {
            free(e);
            e = nullptr;
        }
        else if (char **p = static_cast<char **>(realloc(e, n_e * sizeof(char *))))
            e = p;
        *etiquetes = e;
        *n_etiquetes = n_e;
    }
    *n_vertexs = static_cast<uint32_t>(tinguts);
    return v;
}

// Success is 1 here, unlike in the functions that return 0 for it, and requires reaching the end
// line. Vertex lines are counted without being parsed. The longest label is measured only when the
// label count is also requested; otherwise it is reported as 0.
int ComptaVertexsVec(const char *cami, uint32_t *n_vertexs, uint32_t *n_etiquetes,
                     uint8_t *etiqueta_mes_llarga)
{
    FILE *f = cami ? ObreFitxer(cami, "rt") : nullptr;
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return 0;
    }
    uint32_t vertexs = 0, n_e = 0;
    size_t mes_llarga = 0;
    if (n_vertexs) *n_vertexs = 0;
    if (n_etiquetes) *n_etiquetes = 0;
    if (etiqueta_mes_llarga) *etiqueta_mes_llarga = 0;
    kxvec::LINIA linia;
    for (;;)
    {
        uint32_t n;
        if (!linia.Llegeix(f)) break;
        if (n_etiquetes)
        {
            n = SeparaEtiquetaComptadorVec(linia.text);
            mes_llarga = std::max(mes_llarga, strlen(linia.text));
            n_e++;
        }
        else
            n = LlegeixCapcaleraElementVec(linia.text, false);
        if (n == 0)
        {
            fclose(f);
            if (n_vertexs) *n_vertexs = vertexs;
            // The end line went through the same counting as the headers, so it is subtracted.
            if (n_etiquetes) *n_etiquetes = n_e - 1;
            // One byte holds the length: longer labels count as the longest it can hold.
            if (etiqueta_mes_llarga)
                *etiqueta_mes_llarga = static_cast<uint8_t>(std::min<size_t>(mes_llarga, 255));
            return 1;
        }
        uint32_t i = 0;
        while (i < n && linia.Llegeix(f))
            i++;
        // The file ended inside an element; the loop is left for the error exit shared with a
        // missing end line.
        if (i < n) break;
        vertexs += n;
    }
    fclose(f);
    MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
    if (n_vertexs) *n_vertexs = 0;
    return 0;
}

namespace
{
// Visits every vertex of the file; the header's end of file right after it is message 148.
template <typename F> int RecorreVertexsVec(const char *cami, F visita)
{
    FILE *f = cami ? ObreFitxer(cami, "rt") : nullptr;
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return 1;
    }
    kxvec::LINIA linia;
    std::vector<PUNT_2D> element;
    for (;;)
    {
        if (!linia.Llegeix(f))
        {
            fclose(f);
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
            return 1;
        }
        uint32_t n = LlegeixCapcaleraElementVec(linia.text, false);
        // Tested before the count, so an end line that already leaves the stream at its end is a
        // failure too.
        if (feof(f))
        {
            fclose(f);
            MostraErrorMissatge(msg_general::Final_inesperat_fitxer_VEC);
            return 1;
        }
        if (n == 0) break;
        for (uint32_t i = 0; i < n; i++)
        {
            PUNT_2D p;
            if (!linia.Llegeix(f) || !LlegeixLiniaPuntVec(linia.text, &p.x, &p.y, nullptr))
            {
                fclose(f);
                MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
                return 1;
            }
            // A visitor returns false only for lack of memory, which is why that message is fixed
            // here.
            if (!visita(p))
            {
                fclose(f);
                MostraErrorMissatge(msg_general::No_mem);
                return 1;
            }
        }
    }
    fclose(f);
    return 0;
}
} // namespace

// Gathers the vertices as a flat x, y, x, y sequence, so the number passed to the mean is half the
// size of the array. On any failure the point is left unchanged.
int DonaCentreMitjaVec(const char *cami, PUNT_2D *punt)
{
    if (!punt) return 1;
    // The array grows in steps of 1000 until every element fits.
    std::vector<double> vertexs;
    int r = RecorreVertexsVec(cami,
                              [&vertexs](const PUNT_2D &p)
                              {
                                  // The exception must not leave the visitor, or RecorreVertexsVec
                                  // would be unwound with its file still open. Returning false
                                  // makes it close the file and show the message.
                                  try
                                  {
                                      if (vertexs.size() == vertexs.capacity())
                                          vertexs.reserve(vertexs.size() + 2 * PAS_VERTEXS_VEC);
                                      vertexs.push_back(p.x);
                                      vertexs.push_back(p.y);
                                      return true;
                                  }
                                  catch (const std::bad_alloc &)
                                  {
                                      return false;
                                  }
                              });
    if (r != 0) return 1;
    double centre[2];
    if (CalculaMitjanaVertexs(vertexs.data(), static_cast<uint32_t>(vertexs.size() / 2), centre) != 0)
        return 1;
    punt->x = centre[0];
    punt->y = centre[1];
    return 0;
}

// With an envelope given the file is never opened, so the path may be null. Without one, a null
// path fails silently, while a file that cannot be read shows a message.
int DonaCentreEnvolupantVec(const char *cami, PUNT_2D *punt, const ENVOLUPANT *env)
{
    if (!punt) return 1;
    ENVOLUPANT caixa;
    if (env)
        caixa = *env;
    else
    {
        if (!cami) return 1;
        InicialitzaEnvolupantBuit(&caixa);
        if (RecorreVertexsVec(cami,
                              [&caixa](const PUNT_2D &p)
                              {
                                  AmpliaEnvolupantAmbVertex(&p, &caixa);
                                  return true;
                              }) != 0)
            return 1;
    }
    // Half the extent added to the minimum: from 10 to 30 gives 10 + 20 * 0.5 = 20.
    punt->x = caixa.MinX + (caixa.MaxX - caixa.MinX) * 0.5;
    punt->y = caixa.MinY + (caixa.MaxY - caixa.MinY) * 0.5;
    return 0;
}
