// The grammar of ".vec" lines, the line writers, the heights and decimals tests, the labels,
// the coordinate ranges and the deletion of a file with its documentation.
#include "vector/vec_ascii.h"

#include "general/charsets.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/text_lists.h"
#include "messages/general.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kxvec
{
LINIA::~LINIA()
{
    // The buffer comes from realloc in LlegeixLinia, so free is its match; a LINIA that never read
    // still holds null, which free accepts.
    free(text);
}

// The line is gathered in pieces: each fgets writes over the NUL left by the one before, until a
// line end or the end of the file. A 700-character line in a 512-byte buffer gives 511 characters
// first, then the buffer doubles to 1024 and the rest follows. The buffer is kept between calls,
// so each read replaces the previous line.
bool LlegeixLinia(FILE *f, char **linia, size_t *capacitat)
{
    if (!f) return false;
    size_t n = 0;
    for (;;)
    {
        // fgets needs room for one character and the NUL; with a single byte left it would advance
        // nothing and the loop would not end.
        if (!*linia || *capacitat - n < 2)
        {
            size_t nova = *capacitat ? *capacitat * 2 : 512;
            char *p = static_cast<char *>(realloc(*linia, nova));
            // A failed realloc leaves the old block with the caller, still valid and still to be
            // freed, so neither pointer nor capacity is changed.
            if (!p) return false;
            *linia = p;
            *capacitat = nova;
        }
        if (!fgets(*linia + n, static_cast<int>(*capacitat - n), f)) break;
        n += strlen(*linia + n);
        if (n > 0 && (*linia)[n - 1] == '\n') return true;
        if (feof(f)) break;
    }
    // After a failed fgets the text is ended at what was gathered; with n at 0 this also clears
    // the line of the previous call.
    if (*linia) (*linia)[n] = '\0';
    return n > 0;
}

// Measures from the current position to the end and goes back there, so it can be called between
// two reads. With "1 2" three times, each with its line end, 12 bytes remain: 13 / 4 + 1 = 4,
// three lines and the spare one. A file that cannot be positioned gives 0.
uint64_t VertexsPossibles(FILE *f)
{
    if (!f) return 0;
    const off_t actual = ftello(f);
    if (actual < 0 || fseeko(f, 0, SEEK_END) != 0) return 0;
    const off_t final = ftello(f);
    if (fseeko(f, actual, SEEK_SET) != 0 || final < actual) return 0;
    // n lines of at least three characters and n - 1 line ends, and one more line that a reader
    // may fill in part before it finds the line wrong.
    return (static_cast<uint64_t>(final - actual) + 1) / 4 + 1;
}
} // namespace kxvec

namespace
{
bool EsFiLinia(char c)
{
    return c == '\0' || c == '\r' || c == '\n';
}

std::string Extensio(const char *cami)
{
    char ext[8];
    DonaExtensio(ext, sizeof ext, cami);
    return ext;
}

bool EsExtensioBinaria(const std::string &ext)
{
    for (const char *e : {"arc", "pol", "nod", "pnt"})
        if (KxIgualsSenseCas1252(ext, e)) return true;
    return false;
}

// The next token after white space, as "%s" takes it, into `token` (empty at the end); where it
// ends.
const char *LlegeixToken(const char *p, std::string &token)
{
    // The cast matters: isspace is undefined for the negative values that accented letters take
    // where char is signed.
    while (*p && isspace(static_cast<unsigned char>(*p)))
        p++;
    const char *q = p;
    while (*q && !isspace(static_cast<unsigned char>(*q)))
        q++;
    token.assign(p, q);
    return q;
}

// "%lf %lf" also reads "nan" and "inf": such a vertex is refused as a line that does not read.
bool LlegeixXY(const char *linia, double *x, double *y, int *pos)
{
    int p = 0;
    // "%n" is not counted in the result of sscanf, hence the 2, and it tells where the third token
    // may begin: for "10 20 5" it is 5. x and y may be overwritten even when the line is refused.
    if (sscanf(linia, "%lf %lf%n", x, y, &p) != 2 || !std::isfinite(*x) || !std::isfinite(*y)) return false;
    if (pos) *pos = p;
    return true;
}

// "x y t": the third token, as "%lf %lf %s" takes it; empty when x or y do not read.
bool LlegeixXYTercer(const char *linia, double *x, double *y, std::string &tercer)
{
    int pos = 0;
    if (!LlegeixXY(linia, x, y, &pos)) return false;
    LlegeixToken(linia + pos, tercer);
    return !tercer.empty();
}

// The third token of a point line holds a height: NODATA or one number.
bool LlegeixAlcada(const std::string &tercer, double *z)
{
    if (tercer == "NODATA")
    {
        *z = VALOR_NODATA_Z;
        return true;
    }
    // Only the start of the token has to be a number: "12m" reads as 12, while "nan" and "inf" are
    // refused.
    return sscanf(tercer.c_str(), "%lf", z) == 1 && std::isfinite(*z);
}
} // namespace

// The count is the last word of the line, because the label may itself contain spaces: "Riu gran
// 12" gives the label "Riu gran" and 12. The line "0 0" gives 0 in the same way, with no special
// case for the end line.
uint32_t LlegeixCapcaleraElementVec(char *linia, bool talla)
{
    if (!linia) return 0;
    char *p = linia;
    while (*p == ' ')
        p++;
    while (!EsFiLinia(*p) && *p != ' ')
        p++;
    // A line of one word has no count: 0 without a message, and the line is left uncut.
    if (*p != ' ') return 0;
    // The separator is the last run of spaces followed by more text; a run at the end of the
    // line leaves it where it was.
    char *separador = p;
    bool espais_finals = false;
    while (*p == ' ')
    {
        char *inici = p;
        while (*p == ' ')
            p++;
        if (EsFiLinia(*p))
        {
            espais_finals = true;
            break;
        }
        // The start of the run is kept, not its end, so that cutting there leaves no blanks after
        // the label: in "A  7" the cut falls on the first of the two spaces.
        separador = inici;
        while (!EsFiLinia(*p) && *p != ' ')
            p++;
    }
    char *comptador = separador + 1;
    if (!espais_finals)
        while (*comptador == ' ')
            comptador++;
    // The cut comes before the digits are checked, so a malformed count still leaves the line cut,
    // though not converted. The count lies beyond the new NUL and can still be read.
    if (talla) *separador = '\0';
    uint64_t n = 0;
    for (char *q = comptador; *q; q++)
    {
        if (*q == '\r' || *q == '\n')
        {
            if (talla) *q = '\0';
            break;
        }
        // A count that does not fit counts as malformed rather than wrapping round.
        if (*q < '0' || *q > '9' || (n = n * 10 + static_cast<uint64_t>(*q - '0')) > UINT32_MAX)
        {
            // Before each digit n is at most 4294967295, so n * 10 + 9 cannot overflow 64 bits:
            // 4294967295 is accepted and 4294967296 stops here. A blank after the count stops here
            // too.
            MostraErrorMissatge(msg_general::Final_inesperat_fitxer_VEC);
            return 0;
        }
    }
    if (talla) TaulaConversioJocCaracters[CONV_JC_TXT_A_INTERN].text(linia);
    return static_cast<uint32_t>(n);
}

namespace kxvec
{
// A result of 1 means only that a line with text was read; its count may be 0, as for "0 0", so
// callers must look at `n` to find the end. When nothing is read `n` keeps its old value.
int LlegeixCapcaleraSencera(FILE *f, std::string &etiqueta, uint32_t *n)
{
    etiqueta.clear();
    LINIA linia;
    if (!linia.Llegeix(f)) return 0;
    // The trailing line end and blanks go, so that only the count token ends the line.
    TreuSaltsLiniaFinals(linia.text);
    // The header parser takes a blank after the count as a wrong character, so "A 7 " would be
    // refused without this.
    TreuBlancsDreta(linia.text);
    if (!*linia.text) return 0;
    uint32_t compte = LlegeixCapcaleraElementVec(linia.text, true);
    if (n) *n = compte;
    etiqueta = linia.text;
    return 1;
}
} // namespace kxvec

int LlegeixSeguentCapcaleraVec(char *buffer, size_t mida, uint32_t *n, FILE *f)
{
    if (buffer && mida) buffer[0] = '\0';
    std::string etiqueta;
    if (!kxvec::LlegeixCapcaleraSencera(f, etiqueta, n)) return 0;
    // Only the copy is shortened: the whole line has been consumed, so the next read starts at the
    // following line.
    if (buffer && mida) CopiaCadenaLimitada(buffer, etiqueta.c_str(), mida);
    return 1;
}

// Whether `z` is given decides what is required: "1 2" fails with it, and "1 2 3" without it gives
// x and y and ignores the rest.
int LlegeixLiniaPuntVec(const char *linia, double *x, double *y, double *z)
{
    if (!linia || !x || !y) return 0;
    if (z)
    {
        std::string tercer;
        return LlegeixXYTercer(linia, x, y, tercer) && LlegeixAlcada(tercer, z) ? 1 : 0;
    }
    return LlegeixXY(linia, x, y, nullptr) ? 1 : 0;
}

int EscriuLiniaVertexVec(FILE *f, double x, double y, const double *z, int decimals, const char *fi_linia)
{
    if (!fi_linia) fi_linia = "";
    if (!z) return fprintf(f, "%.*f %.*f%s", decimals, x, decimals, y, fi_linia);
    // The missing height is compared exactly and written as the word that LlegeixAlcada turns back
    // into the same value.
    if (*z == VALOR_NODATA_Z)
        return fprintf(f, "%.*f %.*f %s%s", decimals, x, decimals, y, "NODATA", fi_linia);
    return fprintf(f, "%.*f %.*f %.*f%s", decimals, x, decimals, y, decimals, *z, fi_linia);
}

namespace kxvec
{
std::string FormataCoordenada(double v, int xifres)
{
    char text[64];
    if (xifres < 0)
        snprintf(text, sizeof text, "%f", v);
    else
        FormataDoubleXifresSignificatives(text, xifres, v);
    return text;
}
} // namespace kxvec
using kxvec::FormataCoordenada;

int EscriuLiniaVertexVecXifres(FILE *f, double x, double y, const double *z, int xifres_x, int xifres_y,
                               int xifres_z, const char *fi_linia)
{
    if (!fi_linia) fi_linia = "";
    std::string tx = FormataCoordenada(x, xifres_x), ty = FormataCoordenada(y, xifres_y);
    if (!z) return fprintf(f, "%s %s%s", tx.c_str(), ty.c_str(), fi_linia);
    // The missing height is tested before formatting, so that -1e300 does not reach the file as a
    // number.
    std::string tz = *z == VALOR_NODATA_Z ? std::string("NODATA") : FormataCoordenada(*z, xifres_z);
    return fprintf(f, "%s %s %s%s", tx.c_str(), ty.c_str(), tz.c_str(), fi_linia);
}

// Binary files are decided by one flag bit in their eighth byte, other names by parsing the first
// vertex of the text. A file that cannot be opened or read also gives 0, so without messages it
// looks the same as one in two dimensions.
int EsVector3D(const char *cami, bool mostra_missatges)
{
    if (!cami) return 0;
    std::string ext = Extensio(cami);
    if (EsExtensioBinaria(ext))
    {
        FILE *f = ObreFitxer(cami, "rb");
        if (!f)
        {
            if (mostra_missatges) MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
            return 0;
        }
        unsigned char capcalera[8];
        size_t llegits = fread(capcalera, 1, sizeof capcalera, f);
        fclose(f);
        if (llegits != sizeof capcalera)
        {
            if (mostra_missatges) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
            return 0;
        }
        return (capcalera[7] & INDICADOR_SECCIO_3D) ? 1 : 0;
    }
    // The copy is limited to MIDA_CAMI; the 8 further bytes leave room for the extension added
    // next.
    char nom[MIDA_CAMI + 8];
    CopiaCadenaLimitada(nom, cami, MIDA_CAMI);
    AfegeixExtensioSiCal(nom, "vec");
    FILE *f = ObreFitxer(nom, "rt");
    if (!f)
    {
        if (mostra_missatges)
        {
            char sense[MIDA_CAMI];
            MostraErrorMissatge(msg_general::No_puc_obrir_s_vec,
                                CopiaCamiSenseExtensio(sense, sizeof sense, nom));
        }
        return 0;
    }
    kxvec::LINIA linia;
    int resultat = 0;
    // The order of the conditions is the order of the reads: header, then first vertex. An end
    // line has no vertex after it and leaves the result at 0.
    if (linia.Llegeix(f) && LlegeixCapcaleraElementVec(linia.text, false) != 0 && linia.Llegeix(f))
    {
        double x, y, z;
        std::string tercer;
        // NODATA counts as a height here: the element has three dimensions even if its first
        // vertex lacks a value.
        resultat = LlegeixXYTercer(linia.text, &x, &y, tercer) && LlegeixAlcada(tercer, &z) ? 1 : 0;
    }
    fclose(f);
    return resultat;
}

int DonaDecimalsVec(FILE *f)
{
    if (!f || fseek(f, 0, SEEK_SET) != 0) return -1;
    kxvec::LINIA linia;
    if (!linia.Llegeix(f) || LlegeixCapcaleraElementVec(linia.text, false) == 0) return -1;
    if (!linia.Llegeix(f)) return -1;
    // Two tokens as "%s %s" splits them.
    std::string tokens[2];
    // The coordinates are kept as text because the decimals as written, such as the zero of
    // "1.50", are lost once converted to a double.
    const char *p = linia.text;
    for (std::string &t : tokens)
    {
        p = LlegeixToken(p, t);
        if (t.empty()) return -1;
    }
    int dx = ComptaDecimals(tokens[0].c_str()), dy = ComptaDecimals(tokens[1].c_str());
    return dx > dy ? dx : dy;
}

// The list grows in local variables and reaches the caller only when the end line is found, so a
// failure on the way leaves the outputs null and 0.
int DonaEtiquetesVec(FILE *f, char ***etiquetes, int *n)
{
    if (!etiquetes || !n) return 0;
    *etiquetes = nullptr;
    *n = 0;
    if (!f || fseek(f, 0, SEEK_SET) != 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return 0;
    }
    char **llista = nullptr;
    int n_llista = 0, capacitat = 0;
    kxvec::LINIA linia;
    // Common exit for failures: it releases the labels gathered so far, shows the message and
    // gives the 0 to return.
    auto falla = [&](uint16_t missatge)
    {
        BuidaVectorCadenes(&llista, &n_llista);
        MostraErrorMissatge(missatge);
        return 0;
    };
    for (;;)
    {
        if (!linia.Llegeix(f)) return falla(msg_general::Error_lectura_fitxer);
        uint32_t compte = LlegeixCapcaleraElementVec(linia.text, true);
        // A count of 0 ends the elements; reaching the end of the file before one is an error.
        if (compte == 0) break;
        if (n_llista == capacitat)
        {
            char **nova = static_cast<char **>(realloc(llista, sizeof(char *) * (capacitat + 50)));
            if (!nova) return falla(msg_general::No_mem);
            llista = nova;
            capacitat += 50;
        }
        // n_llista goes up only after the copy succeeds, so on failure the list released holds no
        // null entry.
        if (!(llista[n_llista] = strdup(linia.text))) return falla(msg_general::No_mem);
        n_llista++;
        // Vertex lines are passed over without parsing, but each one must exist.
        for (uint32_t i = 0; i < compte; i++)
            if (!linia.Llegeix(f)) return falla(msg_general::Error_lectura_fitxer);
    }
    if (n_llista == 0)
    {
        free(llista);
        return 1;
    }
    *etiquetes = llista;
    *n = n_llista;
    // Sorting works on the caller's own array and count, which may drop as repeats go; its result
    // is the result of the whole call.
    return OrdenaCadenesSenseRepetir(etiquetes, n);
}

int DonaEtiquetesFitxerVec(const char *cami, char ***etiquetes, int *n)
{
    if (etiquetes) *etiquetes = nullptr;
    if (n) *n = 0;
    FILE *f = cami ? ObreFitxer(cami, "rt") : nullptr;
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return 0;
    }
    int r = DonaEtiquetesVec(f, etiquetes, n);
    fclose(f);
    return r;
}

namespace
{
// The two tests are independent, not an else, because the first value after Buida has to become
// both minimum and maximum.
void Amplia(double v, double *minim, double *maxim)
{
    if (!minim || !maxim) return;
    if (v < *minim) *minim = v;
    if (v > *maxim) *maxim = v;
}

// The limits start inverted, so a pair that receives no value stays recognisably empty.
void Buida(double *minim, double *maxim)
{
    if (!minim || !maxim) return;
    *minim = VALOR_ENVOLUPANT_BUIT;
    *maxim = -VALOR_ENVOLUPANT_BUIT;
}
} // namespace

// All ranges are gathered in one pass from the start of the file. On a result of 1 they hold
// whatever was read before the failure.
int DonaRangsVec(FILE *f, double *xmin, double *xmax, double *ymin, double *ymax, double *zmin, double *zmax)
{
    Buida(xmin, xmax);
    Buida(ymin, ymax);
    Buida(zmin, zmax);
    if (!f || fseek(f, 0, SEEK_SET) != 0) return 1;
    kxvec::LINIA linia;
    for (;;)
    {
        if (!linia.Llegeix(f)) return 1;
        uint32_t compte = LlegeixCapcaleraElementVec(linia.text, false);
        if (compte == 0) return 0;
        bool amb_z = false;
        for (uint32_t i = 0; i < compte; i++)
        {
            if (!linia.Llegeix(f)) return 1;
            double x, y, z;
            std::string tercer;
            // The first vertex of each element decides whether the element has heights, so
            // elements of both kinds can share a file.
            if (i == 0) amb_z = LlegeixXYTercer(linia.text, &x, &y, tercer) && LlegeixAlcada(tercer, &z);
            if (amb_z)
            {
                // With heights, a line lacking its third token is an error; a third token that is
                // not a number only leaves that height out.
                if (!LlegeixXYTercer(linia.text, &x, &y, tercer)) return 1;
                // NODATA is skipped, since its -1e300 would become the minimum.
                if (LlegeixAlcada(tercer, &z) && z != VALOR_NODATA_Z) Amplia(z, zmin, zmax);
            }
            else if (!LlegeixXY(linia.text, &x, &y, nullptr))
                return 1;
            Amplia(x, xmin, xmax);
            Amplia(y, ymin, ymax);
        }
    }
}

int DonaRangZVec(FILE *f, double *zmin, double *zmax)
{
    // The null pairs are skipped by Buida and Amplia, but x and y are still parsed, so an
    // unreadable one still gives 1.
    return DonaRangsVec(f, nullptr, nullptr, nullptr, nullptr, zmin, zmax);
}

int EsborraFitxersVec(const char *cami)
{
    if (!cami) return 0;
    char base[MIDA_CAMI];
    // The extension goes first, so "mapa.dvc" or "mapa" lead to the same two files.
    CopiaCamiSenseExtensio(base, sizeof base, cami);
    std::string b = base;
    EsborraFitxer((b + ".vec").c_str());
    EsborraFitxer((b + ".dvc").c_str());
    return 0;
}
