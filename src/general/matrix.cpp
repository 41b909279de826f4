/*
 * Creates, combines and prints matrices of doubles, each a heap header over rows addressed as
 * dades[row][column]. The arithmetic functions write into a result that the caller has already
 * created with the right size, and give 1, or 0 after an error message. CorrelacionsDeCovariancies
 * instead creates its result, and EscriuCorrelacionsMesGrans ranks the elements above the diagonal
 * of a square matrix and writes the largest. Whatever is created here is released with
 * AlliberaMatriu.
 */
#include "general/matrix.h"

#include "general/arrays.h"
#include "general/charsets.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/number_texts.h"
#include "general/numeric_limits.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// "Invalid operation for matrices of different size (Rows)." and the like.
void MostraMidaDiferent(uint16_t dimensio)
{
    MostraErrorFormat("%s (%s).",
                      DonaTextMissatge(msg_general::Operacio_no_valida_matrius_diferent_mida).c_str(),
                      DonaTextMissatge(dimensio).c_str());
}

// Rows are compared first, so when both dimensions differ only the rows are reported. `c` takes
// part only when given.
bool MateixaMida(const MATRIU *a, const MATRIU *b, const MATRIU *c = nullptr)
{
    if (a->n_files != b->n_files || (c && c->n_files != a->n_files))
    {
        MostraMidaDiferent(msg_general::T_Files);
        return false;
    }
    if (a->n_columnes != b->n_columnes || (c && c->n_columnes != a->n_columnes))
    {
        MostraMidaDiferent(msg_general::T_Columnes);
        return false;
    }
    return true;
}

// Gives a complete matrix or null: when the elements cannot be allocated the header is freed too.
// Unless `zero` is asked for, the caller must fill every element before reading it.
MATRIU *Crea(int32_t n_files, int32_t n_columnes, bool zero)
{
    MATRIU *m = (MATRIU *)malloc(sizeof(MATRIU));
    if (m == nullptr)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    m->dades = zero ? AssignaMatriu2DDoubleZero((size_t)n_files, (size_t)n_columnes)
                    : AssignaMatriu2DDouble((size_t)n_files, (size_t)n_columnes);
    if (m->dades == nullptr)
    {
        free(m);
        return nullptr;
    }
    m->n_files = n_files;
    m->n_columnes = n_columnes;
    return m;
}

// Significant digits from a format without '%': 18 and above count as 17.
int XifresDeFormat(const char *format)
{
    // "6" gives 6 and "20" gives 17; a text that does not begin with a number gives 0, as atoi
    // does.
    int n = atoi(format);
    return n >= 18 ? 17 : n;
}

// A format with '%' goes to fprintf as it is, so it must hold a single conversion, for a double.
// `xifres` counts only for a format without it.
void EscriuValor(FILE *fitxer, const char *format, int xifres, double valor)
{
    if (strchr(format, '%') != nullptr)
        fprintf(fitxer, format, valor);
    else
    {
        char text[64];
        FormataDoubleXifresSignificatives(text, xifres, valor);
        fputs(text, fitxer);
    }
}

// The n largest elements above the diagonal by magnitude, largest first.
void OmpleCorrelacions(const MATRIU *m, ELEMENT_CORRELACIO *registres, uint32_t n)
{
    // Needs n between 1 and the number of elements above the diagonal: the records are sorted only
    // at the moment the n-th one is stored. The caller limits n accordingly.
    uint32_t k = 0;
    ELEMENT_CORRELACIO temporal;
    for (int32_t i = 0; i < m->n_files; i++)
    {
        for (int32_t j = i + 1; j < m->n_columnes; j++)
        {
            double valor = m->dades[i][j];
            if (k < n)
            {
                registres[k].fila = i;
                registres[k].columna = j;
                registres[k].valor = valor;
                if (++k == n) qsort(registres, n, sizeof(ELEMENT_CORRELACIO), ComparaValorAbsDescendent);
            }
            else if (fabs(valor) > fabs(registres[n - 1].valor))
            {
                registres[n - 1].fila = i;
                registres[n - 1].columna = j;
                registres[n - 1].valor = valor;
                InsereixOrdenat(&registres[n - 1], &temporal, registres, n, sizeof(ELEMENT_CORRELACIO),
                                ComparaValorAbsDescendent);
            }
        }
    }
}

// Either matrix may be null, so this serves a failure at any stage of the allocation.
void FallaCorrelacions(MATRIU *r, MATRIU *s, MATRIU **resultat)
{
    AlliberaMatriu(r);
    AlliberaMatriu(s);
    *resultat = nullptr;
}
} // namespace

MATRIU *CreaMatriu(int32_t n_files, int32_t n_columnes)
{
    return Crea(n_files, n_columnes, false);
}

MATRIU *CreaMatriuZero(int32_t n_files, int32_t n_columnes)
{
    return Crea(n_files, n_columnes, true);
}

void AlliberaMatriu(MATRIU *matriu)
{
    if (matriu == nullptr) return;
    AlliberaMatriu2D(matriu->dades);
    free(matriu);
}

int CopiaMatriu(const MATRIU *a, MATRIU *b)
{
    // A matrix copied onto itself is already done; this also keeps memcpy from being given
    // overlapping rows.
    if (a == b) return 1;
    if (!MateixaMida(a, b)) return 0;
    for (int32_t i = 0; i < a->n_files; i++)
        memcpy(b->dades[i], a->dades[i], (size_t)a->n_columnes * sizeof(double));
    return 1;
}

// `b` must have the dimensions of `a` swapped: a 2 x 3 matrix needs a 3 x 2 result.
int TransposaMatriu(const MATRIU *a, MATRIU *b)
{
    if (b->n_files != a->n_columnes || b->n_columnes != a->n_files)
    {
        MostraErrorMissatge(msg_general::Mida_incorrecta_matriu_resultat);
        return 0;
    }
    // Only a square matrix can get here as its own result. It is refused because writing [j][i]
    // would destroy an element not yet read.
    if (a == b)
    {
        MostraErrorMissatge(msg_general::Matrius_resultat_origen_diferents);
        return 0;
    }
    for (int32_t i = 0; i < a->n_files; i++)
        for (int32_t j = 0; j < a->n_columnes; j++)
            b->dades[j][i] = a->dades[i][j];
    return 1;
}

// c = a + b, or a - b; c must be neither.
static int SumaORestaMatrius(const MATRIU *a, const MATRIU *b, MATRIU *c, bool resta)
{
    // `a` and `b` may be the same matrix; only the result has to be another.
    if (!MateixaMida(a, b, c)) return 0;
    if (c == a || c == b)
    {
        MostraErrorMissatge(msg_general::Matrius_resultat_origen_diferents);
        return 0;
    }
    for (int32_t i = 0; i < a->n_files; i++)
        for (int32_t j = 0; j < a->n_columnes; j++)
            c->dades[i][j] = resta ? a->dades[i][j] - b->dades[i][j] : a->dades[i][j] + b->dades[i][j];
    return 1;
}

int SumaMatrius(const MATRIU *a, const MATRIU *b, MATRIU *c)
{
    return SumaORestaMatrius(a, b, c, false);
}

int RestaMatrius(const MATRIU *a, const MATRIU *b, MATRIU *c)
{
    return SumaORestaMatrius(a, b, c, true);
}

int EscalaMatriu(double k, const MATRIU *a, MATRIU *b)
{
    if (!MateixaMida(a, b)) return 0;
    if (a == b)
    {
        MostraErrorMissatge(msg_general::Matrius_resultat_origen_diferents);
        return 0;
    }
    for (int32_t i = 0; i < a->n_files; i++)
        for (int32_t j = 0; j < a->n_columnes; j++)
            b->dades[i][j] = k * a->dades[i][j];
    return 1;
}

// A 2 x 3 matrix by a 3 x 4 one needs a 2 x 4 result. `c` must be a matrix apart from both
// factors, since its elements are written while theirs are still being read.
int MultiplicaMatrius(const MATRIU *a, const MATRIU *b, MATRIU *c)
{
    if (a->n_columnes != b->n_files)
    {
        MostraErrorMissatge(msg_general::Columnes_1a_diferent_files_2a);
        return 0;
    }
    if (a->n_files != c->n_files)
    {
        MostraErrorMissatge(msg_general::Files_1a_diferent_files_producte);
        return 0;
    }
    if (b->n_columnes != c->n_columnes)
    {
        MostraErrorMissatge(msg_general::Columnes_2a_diferent_columnes_producte);
        return 0;
    }
    for (int32_t i = 0; i < c->n_files; i++)
    {
        for (int32_t j = 0; j < c->n_columnes; j++)
        {
            c->dades[i][j] = 0.0;
            for (int32_t k = 0; k < a->n_columnes; k++)
                c->dades[i][j] += a->dades[i][k] * b->dades[k][j];
        }
    }
    return 1;
}

// The 0.0 given for a matrix that is not square can also be a real trace; only the message tells
// them apart.
double TracaMatriu(const MATRIU *a)
{
    if (a->n_files != a->n_columnes)
    {
        MostraErrorMissatge(msg_general::Matriu_no_quadrada);
        return 0.0;
    }
    double traca = 0.0;
    for (int32_t i = 0; i < a->n_files; i++)
        traca += a->dades[i][i];
    return traca;
}

// A format with '%', such as "%8.3f", must bring its own separation between columns. With a plain
// number of digits, such as "6", a space goes between values but not after the last.
void EscriuMatriu(const MATRIU *matriu, FILE *fitxer, const char *format)
{
    bool amb_format = strchr(format, '%') != nullptr;
    int xifres = amb_format ? 0 : XifresDeFormat(format);
    for (int32_t i = 0; i < matriu->n_files; i++)
    {
        for (int32_t j = 0; j < matriu->n_columnes; j++)
        {
            EscriuValor(fitxer, format, xifres, matriu->dades[i][j]);
            if (!amb_format && j < matriu->n_columnes - 1) fputc(' ', fitxer);
        }
        fputc('\n', fitxer);
    }
}

int ComparaValorAbsDescendent(const void *a, const void *b)
{
    // The sign is ignored, so -0.9 comes before 0.5. The values are compared, not subtracted,
    // because a difference below 1 would become 0 as an int.
    double va = fabs(((const ELEMENT_CORRELACIO *)a)->valor);
    double vb = fabs(((const ELEMENT_CORRELACIO *)b)->valor);
    if (va > vb) return -1;
    if (va < vb) return 1;
    return 0;
}

// Here 0 means success and 1 failure, the opposite of the arithmetic functions. An
// `n_correlacions` of 0 asks for 300.
int EscriuCorrelacionsMesGrans(const MATRIU *matriu, FILE *fitxer, const char *format,
                               uint32_t n_correlacions)
{
    if (matriu->n_files != matriu->n_columnes)
    {
        MostraErrorMissatge(msg_general::Matriu_no_quadrada);
        return 1;
    }
    // Elements above the diagonal: 4 variables give 4 * 3 / 2 = 6. The cast comes before the
    // product, which would overflow 32 bits with 100000 variables.
    uint64_t n_elements = (uint64_t)matriu->n_files * (matriu->n_files - 1) / 2;
    uint32_t n = n_correlacions == 0 ? 300 : n_correlacions;
    // Asking for 300 from a 4 x 4 matrix leaves 6. This limit is also what makes OmpleCorrelacions
    // fill all its records and sort them.
    if (n > n_elements) n = (uint32_t)n_elements;
    // A matrix of one variable or none has no pairs: nothing is written, and that is no error.
    if (n == 0) return 0;

    HGLOBAL bloc = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n * sizeof(ELEMENT_CORRELACIO));
    ELEMENT_CORRELACIO *registres = bloc ? (ELEMENT_CORRELACIO *)GlobalLock(bloc) : nullptr;
    if (registres == nullptr)
    {
        // The block may have been allocated and only its locking have failed, so the handle still
        // has to be freed.
        if (bloc) GlobalFree(bloc);
        MostraSenseMemoria();
        return 1;
    }
    OmpleCorrelacions(matriu, registres, n);

    char titol[256];
    CopiaCadenaLimitada(titol, DonaTextMissatge(msg_general::Correlacio_de_variables).c_str(), sizeof titol);
    // The returned pointer is not used: the conversion is relied on to work in place, hence the
    // writable copy of the message.
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_TXT].text(titol);
    std::string format_index = ConstrueixFormatAmplada("%ld", 2);
    bool amb_format = strchr(format, '%') != nullptr;
    int xifres = amb_format ? 0 : XifresDeFormat(format);
    for (uint32_t r = 0; r < n; r++)
    {
        fprintf(fitxer, "%s\t", titol);
        // Rows and columns count from 0 in memory and from 1 in the output: the element [0][1] is
        // written as variables 1 and 2.
        fprintf(fitxer, format_index.c_str(), (long)registres[r].fila + 1);
        fputc('-', fitxer);
        fprintf(fitxer, format_index.c_str(), (long)registres[r].columna + 1);
        fputc('\t', fitxer);
        EscriuValor(fitxer, format, xifres, registres[r].valor);
        fputc('\n', fitxer);
    }
    AlliberaGlobal(registres);
    return 0;
}

// Divides each covariance by the square root of the product of its two variances: variances 4 and
// 9 with covariance 3 give 3 / 6 = 0.5. Only the diagonal and the elements above it are read, and
// the result is symmetric. On success `*r` belongs to the caller; on failure it is null and 0 is
// returned.
int CorrelacionsDeCovariancies(const MATRIU *c, MATRIU **r)
{
    *r = nullptr;
    if (c->n_files != c->n_columnes) return 0;
    int32_t n = c->n_files;
    MATRIU *resultat = CreaMatriu(n, n);
    MATRIU *s = resultat ? CreaMatriu(n, n) : nullptr;
    // `s` is also null when `resultat` could not be created, so this one test covers both.
    if (s == nullptr)
    {
        FallaCorrelacions(resultat, s, r);
        return 0;
    }
    // All variances are checked before any product is made: two negative ones, such as -4 and -9,
    // would give 36 and a root that looks valid.
    for (int32_t i = 0; i < n; i++)
    {
        if (c->dades[i][i] < 0)
        {
            FallaCorrelacions(resultat, s, r);
            return 0;
        }
    }
    for (int32_t i = 0; i < n; i++)
    {
        s->dades[i][i] = 1.0;
        for (int32_t j = i + 1; j < n; j++)
        {
            // The tolerance applies to this root of the product, not to each variance by itself.
            double d = sqrt(c->dades[i][i] * c->dades[j][j]);
            // A variable without variance has no correlation.
            if (d >= -1e-9 && d <= 1e-9 && fabs(d) <= TOLERANCIA_ESTANDARD_DOUBLE)
            {
                FallaCorrelacions(resultat, s, r);
                return 0;
            }
            s->dades[i][j] = s->dades[j][i] = d;
        }
    }
    for (int32_t i = 0; i < n; i++)
    {
        // The diagonal is set, not divided, so it is exactly 1 with no rounding.
        resultat->dades[i][i] = 1.0;
        for (int32_t j = i + 1; j < n; j++)
            resultat->dades[i][j] = resultat->dades[j][i] = c->dades[i][j] / s->dades[i][j];
    }
    AlliberaMatriu(s);
    *r = resultat;
    return 1;
}
