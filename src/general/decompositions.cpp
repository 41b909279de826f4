/*
 * Factors and inverts dense real matrices: LU with row exchanges for inverses and determinants,
 * Golub-Reinsch singular values, and Jacobi eigenvalues of symmetric matrices. DescomposicioLU,
 * SubstitucioLU, DescomposicioSVD and DiagonalitzaJacobi work in place on row-pointer arrays and
 * destroy their input. The MATRIU wrappers around them check shapes or take copies, except those
 * named as destructive, which overwrite the caller's elements. LU runs first and leaves the
 * factors and the exchange list that substitution needs. Integer results are 1 for success and 0
 * for failure, while determinants signal failure by a special value.
 */
#include "general/decompositions.h"

#include "general/arrays.h"
#include "general/matrix.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "messages/general.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace
{
const double NO_VALOR = 2.9e+301;

// Magnitude of a with the sign of b; a zero b counts as positive, so the result is never forced to
// zero by b.
inline double Signe(double a, double b)
{
    return b >= 0.0 ? fabs(a) : -fabs(a);
}

// A copy of the n x n elements of a in a new contiguous array, or null after the message.
double **CopiaQuadrada(const MATRIU *a)
{
    // The row count serves for both dimensions, so the callers check that the matrix is square
    // before coming here.
    size_t n = (size_t)a->n_files;
    double **copia = AssignaMatriu2DDouble(n, n);
    if (copia == nullptr) return nullptr;
    for (size_t i = 0; i < n; i++)
        memcpy(copia[i], a->dades[i], n * sizeof(double));
    return copia;
}

// Inverse of the n x n array a (destroyed) into b.
int Inverteix(double **a, int32_t n, MATRIU *b, bool mostra_missatges)
{
    // The extra byte keeps the request above zero when n is 0, where malloc may return null and be
    // taken for lack of memory. The other allocations here do the same.
    int32_t *indexs = (int32_t *)malloc((size_t)n * sizeof(int32_t) + 1);
    double *columna = (double *)malloc((size_t)n * sizeof(double) + 1);
    if (indexs == nullptr || columna == nullptr)
    {
        free(indexs);
        free(columna);
        MostraSenseMemoria();
        return 0;
    }
    double d;
    int resultat = DescomposicioLU(a, n, indexs, &d, mostra_missatges);
    if (resultat)
    {
        // Column j of the inverse is the solution of A x = e_j, so one factorisation serves n
        // substitutions. b is written while a is still being read, so the two must not share
        // storage; when the factorisation fails b keeps its old contents.
        for (int32_t j = 0; j < n; j++)
        {
            for (int32_t i = 0; i < n; i++)
                columna[i] = i == j ? 1.0 : 0.0;
            SubstitucioLU(a, n, indexs, columna);
            for (int32_t i = 0; i < n; i++)
                b->dades[i][j] = columna[i];
        }
    }
    free(indexs);
    free(columna);
    return resultat;
}

// The determinant of a copy of A with its permutation in a global block; false on failure.
bool DeterminantDeCopia(const MATRIU *a, bool mostra_missatges, long double *determinant)
{
    int32_t n = a->n_files;
    double **copia = CopiaQuadrada(a);
    if (copia == nullptr) return false;
    // A movable block has no usable address until it is locked. If the lock fails the handle
    // itself is freed, whereas the normal exit releases the block through the locked pointer.
    HGLOBAL bloc = GlobalAlloc(GMEM_MOVEABLE, (size_t)n * sizeof(int32_t) + 1);
    int32_t *indexs = bloc ? (int32_t *)GlobalLock(bloc) : nullptr;
    if (indexs == nullptr)
    {
        if (bloc) GlobalFree(bloc);
        MostraSenseMemoria();
        AlliberaMatriu2D(copia);
        return false;
    }
    double d;
    bool ok = DescomposicioLU(copia, n, indexs, &d, mostra_missatges) != 0;
    if (ok)
    {
        // The determinant is the product of the pivots times d, which is 1 or -1 according to the
        // parity of the row exchanges. The product is kept in long double because it can leave the
        // range of double long before the pivots do. A singular matrix ends as a failure, not as a
        // determinant of 0.
        long double producte = d;
        for (int32_t i = 0; i < n; i++)
            producte *= copia[i][i];
        *determinant = producte;
    }
    AlliberaGlobal(indexs);
    AlliberaMatriu2D(copia);
    return ok;
}

void AvisDeterminantGran(long double determinant)
{
    MostraErrorFormat("\n%s\n%s%s\n%s",
                      FormataMissatge(msg_general::Determinant_valor_LE_mes_gran_que, determinant).c_str(),
                      DonaTextMissatge(msg_general::un_nombre_real_de_doble_precisio).c_str(),
                      FormataMissatge(msg_general::Sera_truncat_a_E, 1e299).c_str(),
                      DonaTextMissatge(msg_general::Se_suggereix_dividir_var_grans_per_10).c_str());
}

// The Golub-Reinsch steps, on arrays addressed from 1 as the published method.
class SVD
{
  public:
    // Only the pointers are kept: the caller owns every array and must keep them alive through
    // Executa. a is m x n, v is n x n, and w and rv1 have n elements.
    SVD(double **a, int32_t m, int32_t n, double *w, double **v, double *rv1)
        : a_(a), v_(v), w_(w), rv1_(rv1), m_(m), n_(n)
    {
    }
    // The order is fixed: both accumulations read the reflection vectors that the
    // bidiagonalisation leaves inside a, and the left one overwrites them with U. The right one
    // therefore has to come before it, and the iteration needs U and V complete in order to rotate
    // their columns.
    int Executa()
    {
        Bidiagonalitza();
        AcumulaDreta();
        AcumulaEsquerra();
        return Diagonalitza();
    }

  private:
    double **a_, **v_;
    double *w_, *rv1_;
    int32_t m_, n_;
    double anorm_ = 0.0;

    double &A(int32_t i, int32_t j) { return a_[i - 1][j - 1]; }
    double &V(int32_t i, int32_t j) { return v_[i - 1][j - 1]; }
    double &W(int32_t i) { return w_[i - 1]; }
    double &RV1(int32_t i) { return rv1_[i - 1]; }
    // True when adding x to the matrix norm changes nothing in floating point, so the test scales
    // with the matrix. It means something only after Bidiagonalitza has set anorm_.
    bool Negligible(double x) const { return fabs(x) + anorm_ == anorm_; }

    // Alternates a reflection that clears column i below the diagonal with one that clears row i
    // beyond the superdiagonal. The diagonal goes to w, the superdiagonal to rv1, and the
    // reflection vectors stay in the cleared places of a.
    void Bidiagonalitza()
    {
        double g = 0.0, scale = 0.0;
        for (int32_t i = 1; i <= n_; i++)
        {
            int32_t l = i + 1;
            // scale and g still hold the row step of the previous turn, so this stores the
            // superdiagonal element left of W(i). On the first turn both are 0, which makes RV1(1)
            // zero, as the later splitting search expects.
            RV1(i) = scale * g;
            g = scale = 0.0;
            double s = 0.0;
            if (i <= m_)
            {
                // Dividing by the sum of magnitudes keeps the squares from overflowing or
                // underflowing. An all-zero column skips the reflection and gives W(i) = 0.
                for (int32_t k = i; k <= m_; k++)
                    scale += fabs(A(k, i));
                if (scale != 0.0)
                {
                    for (int32_t k = i; k <= m_; k++)
                    {
                        A(k, i) /= scale;
                        s += A(k, i) * A(k, i);
                    }
                    double f = A(i, i);
                    // g takes the sign opposite to f so that f - g adds magnitudes instead of
                    // cancelling. For a column (3, 4), scale is 7, f = 3/7, s = 25/49 and g =
                    // -5/7; the stored element becomes 8/7 before rescaling and W(i) is -5.
                    // Negative values are turned round in Diagonalitza.
                    g = -Signe(sqrt(s), f);
                    double h = f * g - s;
                    A(i, i) = f - g;
                    for (int32_t j = l; j <= n_; j++)
                    {
                        s = 0.0;
                        for (int32_t k = i; k <= m_; k++)
                            s += A(k, i) * A(k, j);
                        f = s / h;
                        for (int32_t k = i; k <= m_; k++)
                            A(k, j) += f * A(k, i);
                    }
                    for (int32_t k = i; k <= m_; k++)
                        A(k, i) *= scale;
                }
            }
            W(i) = scale * g;
            g = s = scale = 0.0;
            if (i <= m_ && i != n_)
            {
                for (int32_t k = l; k <= n_; k++)
                    scale += fabs(A(i, k));
                if (scale != 0.0)
                {
                    for (int32_t k = l; k <= n_; k++)
                    {
                        A(i, k) /= scale;
                        s += A(i, k) * A(i, k);
                    }
                    double f = A(i, l);
                    g = -Signe(sqrt(s), f);
                    double h = f * g - s;
                    A(i, l) = f - g;
                    // The tail of rv1 serves as scratch for the row vector divided by h. That is
                    // harmless because each of those elements gets its final value at the start of
                    // its own later turn.
                    for (int32_t k = l; k <= n_; k++)
                        RV1(k) = A(i, k) / h;
                    for (int32_t j = l; j <= m_; j++)
                    {
                        s = 0.0;
                        for (int32_t k = l; k <= n_; k++)
                            s += A(j, k) * A(i, k);
                        for (int32_t k = l; k <= n_; k++)
                            A(j, k) += s * RV1(k);
                    }
                    for (int32_t k = l; k <= n_; k++)
                        A(i, k) *= scale;
                }
            }
            // The largest sum of a diagonal element and its superdiagonal neighbour becomes the
            // yardstick for Negligible.
            double norma = fabs(W(i)) + fabs(RV1(i));
            if (norma > anorm_) anorm_ = norma;
        }
    }

    // Builds V in place by applying the row reflections from last to first, so that each one
    // touches only the trailing block already filled.
    void AcumulaDreta()
    {
        double g = 0.0;
        int32_t l = n_ + 1;
        for (int32_t i = n_; i >= 1; i--)
        {
            if (i < n_)
            {
                // g is the superdiagonal element RV1(i + 1) carried from the previous turn. Zero
                // means that no reflection was made for this row, so only the identity row and
                // column are set. Otherwise A(i, l) * g plays the part of the divisor h, since h =
                // f * g - s equals g * (f - g).
                if (g != 0.0)
                {
                    // Double division avoids a possible underflow.
                    for (int32_t j = l; j <= n_; j++)
                        V(j, i) = (A(i, j) / A(i, l)) / g;
                    for (int32_t j = l; j <= n_; j++)
                    {
                        double s = 0.0;
                        for (int32_t k = l; k <= n_; k++)
                            s += A(i, k) * V(k, j);
                        for (int32_t k = l; k <= n_; k++)
                            V(k, j) += s * V(k, i);
                    }
                }
                for (int32_t j = l; j <= n_; j++)
                    V(i, j) = V(j, i) = 0.0;
            }
            V(i, i) = 1.0;
            g = RV1(i);
            l = i;
        }
    }

    // Replaces the column reflections stored in a by the columns of U, again from last to first.
    // Only the smaller of m and n columns have a reflection, hence the starting index.
    void AcumulaEsquerra()
    {
        for (int32_t i = m_ < n_ ? m_ : n_; i >= 1; i--)
        {
            int32_t l = i + 1;
            double g = W(i);
            for (int32_t j = l; j <= n_; j++)
                A(i, j) = 0.0;
            if (g != 0.0)
            {
                g = 1.0 / g;
                for (int32_t j = l; j <= n_; j++)
                {
                    double s = 0.0;
                    for (int32_t k = l; k <= m_; k++)
                        s += A(k, i) * A(k, j);
                    double f = (s / A(i, i)) * g;
                    for (int32_t k = i; k <= m_; k++)
                        A(k, j) += f * A(k, i);
                }
                for (int32_t j = i; j <= m_; j++)
                    A(j, i) *= g;
            }
            else
            {
                // A zero diagonal element has no reflection to apply; clearing the column and
                // adding 1 below leaves a unit vector.
                for (int32_t j = i; j <= m_; j++)
                    A(j, i) = 0.0;
            }
            A(i, i) += 1.0;
        }
    }

    // Columns c1 and c2 count from 1, and files is the row count of the array given: m for a, n
    // for v. With c = 0 and s = 1 a pair (y, z) becomes (z, -y).
    void RotaColumnes(double **matriu, int32_t files, int32_t c1, int32_t c2, double c, double s)
    {
        for (int32_t j = 1; j <= files; j++)
        {
            double y = matriu[j - 1][c1 - 1];
            double z = matriu[j - 1][c2 - 1];
            matriu[j - 1][c1 - 1] = y * c + z * s;
            matriu[j - 1][c2 - 1] = z * c - y * s;
        }
    }

    // Settles the singular values from the last to the first. Each pass looks for a split in the
    // bidiagonal matrix, then accepts W(k) if it stands alone or makes a QR step on the block
    // l..k. The values are not sorted, and a failure leaves the arrays partly transformed.
    int Diagonalitza()
    {
        for (int32_t k = n_; k >= 1; k--)
        {
            for (int32_t its = 1; its <= 30; its++)
            {
                bool cancel = true;
                int32_t l, nm = 0;
                // Walks up from k to the start of the block that can be treated by itself. A
                // negligible RV1(l) separates it directly; a negligible W(l - 1) separates it only
                // after RV1(l) has been rotated away, which is what cancel asks for. The test on l
                // == 1 must come first, or W(0) would be read.
                for (l = k; l >= 1; l--)
                {
                    nm = l - 1;
                    // rv1[1] is always 0: the first row always splits.
                    if (l == 1 || Negligible(RV1(l)))
                    {
                        cancel = false;
                        break;
                    }
                    if (Negligible(W(nm))) break;
                }
                if (cancel)
                {
                    // Removes RV1(l) by rotating column nm, whose diagonal element is negligible,
                    // against columns l..k. Starting from c = 0 and s = 1 sets RV1(l) to zero at
                    // once and pushes its value along the rows until it becomes negligible. The
                    // division by h is possible because f has just been found not negligible.
                    double c = 0.0, s = 1.0;
                    for (int32_t i = l; i <= k; i++)
                    {
                        double f = s * RV1(i);
                        RV1(i) = c * RV1(i);
                        if (Negligible(f)) break;
                        double g = W(i);
                        double h = Pitagores(f, g);
                        W(i) = h;
                        h = 1.0 / h;
                        c = g * h;
                        s = -f * h;
                        RotaColumnes(a_, m_, nm, i, c, s);
                    }
                }
                double z = W(k);
                if (l == k)
                {
                    // Singular values are kept non-negative. Changing the sign of the matching
                    // column of V leaves the product U W V^T as it was.
                    if (z < 0.0)
                    {
                        W(k) = -z;
                        for (int32_t j = 1; j <= n_; j++)
                            V(j, k) = -V(j, k);
                    }
                    break;
                }
                // The thirtieth pass only checks for convergence, so at most 29 QR steps are spent
                // on one value.
                if (its == 30)
                {
                    MostraErrorMissatge(msg_general::N_max_iter_d_assolit_sense_convergir, 30);
                    return 0;
                }
                PasQR(l, k);
            }
        }
        return 1;
    }

    // One implicit-shift QR step on rows l..k, the shift from the bottom 2 x 2 minor.
    void PasQR(int32_t l, int32_t k)
    {
        // The search that gave l < k found RV1(k), W(k - 1) and W(l) not negligible, and the
        // divisions by h, y and x lean on that.
        double x = W(l);
        int32_t nm = k - 1;
        double y = W(nm), z = W(k);
        double g = RV1(nm), h = RV1(k);
        double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
        g = Pitagores(f, 1.0);
        f = ((x - z) * (x + z) + h * ((y / (f + Signe(g, f))) - h)) / x;
        double c = 1.0, s = 1.0;
        // Each turn applies a rotation from the right, gathered in v, and one from the left,
        // gathered in a. The first creates an element outside the bidiagonal form and the second
        // moves it one place down, until it drops off at k; f, g, x and y carry the pending values
        // between turns.
        for (int32_t j = l; j <= nm; j++)
        {
            int32_t i = j + 1;
            g = RV1(i);
            y = W(i);
            h = s * g;
            g = c * g;
            z = Pitagores(f, h);
            RV1(j) = z;
            c = f / z;
            s = h / z;
            f = x * c + g * s;
            g = g * c - x * s;
            h = y * s;
            y *= c;
            RotaColumnes(v_, n_, j, i, c, s);
            z = Pitagores(f, h);
            W(j) = z;
            // With z at zero any angle would do, so the c and s of the right-hand rotation are
            // kept and the division is avoided.
            if (z != 0.0)
            {
                z = 1.0 / z;
                c = f * z;
                s = h * z;
            }
            f = c * g + s * y;
            x = c * y - s * g;
            RotaColumnes(a_, m_, j, i, c, s);
        }
        RV1(l) = 0.0;
        RV1(k) = f;
        W(k) = x;
    }
};

// Applies a Jacobi rotation to two elements as corrections to their old values. As tau = s / (1 +
// c), the factor 1 - s * tau equals c, so the results are c * g - s * h and s * g + c * h with
// less rounding error.
inline void Rota(double **a, int32_t i, int32_t j, int32_t k, int32_t l, double s, double tau)
{
    double g = a[i][j], h = a[k][l];
    a[i][j] = g - s * (h + g * tau);
    a[k][l] = h + s * (g - h * tau);
}
} // namespace

// Crout factorisation with scaled partial pivoting: U ends on and above the diagonal of a, and L
// below it with an implied diagonal of ones. indexs[j] is the row exchanged with j at step j, and
// d the sign of the permutation. For {0, 2}, {3, 4} the rows are exchanged, giving pivots 3 and 2,
// d = -1, indexs = {1, 1} and a determinant of -6.
int DescomposicioLU(double **a, int32_t n, int32_t *indexs, double *d, bool mostra_missatges)
{
    double *escala = (double *)malloc((size_t)n * sizeof(double) + 1);
    if (escala == nullptr)
    {
        MostraSenseMemoria();
        return 0;
    }
    *d = 1.0;
    for (int32_t i = 0; i < n; i++)
    {
        double gran = 0.0;
        for (int32_t j = 0; j < n; j++)
        {
            if (fabs(a[i][j]) > gran) gran = fabs(a[i][j]);
        }
        // A row of zeros means a singular matrix, and its scale factor would be a division by
        // zero. This exit comes before a or indexs is changed.
        if (gran == 0.0)
        {
            if (mostra_missatges) MostraErrorMissatge(msg_general::Matriu_singular_a_ludcmp);
            free(escala);
            return 0;
        }
        escala[i] = 1.0 / gran;
    }
    int resultat = 1;
    for (int32_t j = 0; j < n; j++)
    {
        for (int32_t i = 0; i < j; i++)
        {
            double suma = a[i][j];
            for (int32_t k = 0; k < i; k++)
                suma -= a[i][k] * a[k][j];
            a[i][j] = suma;
        }
        double gran = 0.0;
        int32_t imax = j;
        for (int32_t i = j; i < n; i++)
        {
            double suma = a[i][j];
            for (int32_t k = 0; k < j; k++)
                suma -= a[i][k] * a[k][j];
            a[i][j] = suma;
            // Pivots are compared relative to the largest element of their original row, so
            // multiplying a row by a constant does not win it the pivot. On equal merit the lower
            // row is taken.
            double merit = escala[i] * fabs(suma);
            if (merit >= gran)
            {
                gran = merit;
                imax = i;
            }
        }
        if (j != imax)
        {
            // Whole rows are exchanged, including the multipliers of L already stored, so that the
            // factors match the permuted matrix. The scale of row j moves along with it, while
            // escala[j] is not needed again.
            for (int32_t k = 0; k < n; k++)
            {
                double t = a[imax][k];
                a[imax][k] = a[j][k];
                a[j][k] = t;
            }
            *d = -*d;
            escala[imax] = escala[j];
        }
        indexs[j] = imax;
        if (a[j][j] == 0.0)
        {
            // The tiny value lets the division below go on and the factorisation reach its end,
            // but the result stays 0 and the callers here do not use the factors.
            a[j][j] = 1e-300;
            if (mostra_missatges) MostraErrorMissatge(msg_general::Matriu_singular_a_ludcmp);
            resultat = 0;
        }
        if (j != n - 1)
        {
            double invers = 1.0 / a[j][j];
            for (int32_t i = j + 1; i < n; i++)
                a[i][j] *= invers;
        }
    }
    free(escala);
    return resultat;
}

// Solves A x = b from the factors and exchange list of DescomposicioLU, leaving x in b and the
// factors intact for further calls. With the factors of {0, 2}, {3, 4} and b = (5, 7), the
// exchange gives (7, 5), and the back substitution gives 2.5 and then (7 - 4 * 2.5) / 3 = -1.
void SubstitucioLU(double **a, int32_t n, const int32_t *indexs, double *b)
{
    int32_t primer = -1;
    // Undoes the exchanges while solving with L. primer is the first row with a nonzero value, and
    // the products before it are skipped as zero; this saves work on the unit vectors that
    // Inverteix passes.
    for (int32_t i = 0; i < n; i++)
    {
        int32_t p = indexs[i];
        double suma = b[p];
        b[p] = b[i];
        if (primer >= 0)
        {
            for (int32_t k = primer; k < i; k++)
                suma -= a[i][k] * b[k];
        }
        else if (suma != 0.0)
            primer = i;
        b[i] = suma;
    }
    for (int32_t i = n - 1; i >= 0; i--)
    {
        double suma = b[i];
        for (int32_t k = i + 1; k < n; k++)
            suma -= a[i][k] * b[k];
        b[i] = suma / a[i][i];
    }
}

// The elements are copied before b is written, so b may be the same matrix as a. Once both are
// known to be square, comparing the columns settles that their sizes agree.
int InverteixMatriu(const MATRIU *a, MATRIU *b)
{
    if (a->n_files != a->n_columnes || b->n_files != b->n_columnes)
    {
        MostraErrorMissatge(msg_general::Matriu_no_quadrada);
        return 0;
    }
    if (a->n_columnes != b->n_columnes)
    {
        MostraErrorFormat("%s (%s).",
                          DonaTextMissatge(msg_general::Operacio_no_valida_matrius_diferent_mida).c_str(),
                          DonaTextMissatge(msg_general::T_Columnes).c_str());
        return 0;
    }
    double **copia = CopiaQuadrada(a);
    if (copia == nullptr) return 0;
    int resultat = Inverteix(copia, a->n_files, b, true);
    AlliberaMatriu2D(copia);
    return resultat;
}

// No shape is checked here: a must be square and b at least as large, with separate storage. On
// return a holds LU factors or a partial factorisation.
int InverteixMatriuDestructiva(MATRIU *a, MATRIU *b, bool mostra_missatges)
{
    return Inverteix(a->dades, a->n_files, b, mostra_missatges);
}

// Returns 2.9e+301 when there is no determinant to give. A magnitude beyond that mark brings a
// warning and the result 1e299, so that it is not confused with the failure value.
double DeterminantMatriuControlat(const MATRIU *a, bool mostra_missatges)
{
    if (a->n_files != a->n_columnes)
    {
        if (mostra_missatges) MostraErrorMissatge(msg_general::Matriu_no_quadrada);
        return NO_VALOR;
    }
    long double determinant;
    if (!DeterminantDeCopia(a, mostra_missatges, &determinant)) return NO_VALOR;
    if (determinant > NO_VALOR || determinant < -NO_VALOR)
    {
        AvisDeterminantGran(determinant);
        return 1e299;
    }
    return (double)determinant;
}

// Failure is reported as infinity, because a real determinant may exceed the marker used by the
// double version.
long double DeterminantMatriu(const MATRIU *a, bool mostra_missatges)
{
    const long double infinit = std::numeric_limits<long double>::infinity();
    if (a->n_files != a->n_columnes)
    {
        if (mostra_missatges) MostraErrorMissatge(msg_general::Matriu_no_quadrada);
        return infinit;
    }
    long double determinant;
    if (!DeterminantDeCopia(a, mostra_missatges, &determinant)) return infinit;
    return determinant;
}

// Works directly on the caller's elements, which end as LU factors even if the matrix proves
// singular part way; a matrix that is not square is left untouched. Failures return 2.9e+301.
double DeterminantMatriuDestructiu(MATRIU *a)
{
    if (a->n_files != a->n_columnes)
    {
        MostraErrorMissatge(msg_general::Matriu_no_quadrada);
        return NO_VALOR;
    }
    int32_t n = a->n_files;
    int32_t *indexs = (int32_t *)malloc((size_t)n * sizeof(int32_t) + 1);
    if (indexs == nullptr)
    {
        MostraSenseMemoria();
        return NO_VALOR;
    }
    double d;
    bool ok = DescomposicioLU(a->dades, n, indexs, &d, true) != 0;
    free(indexs);
    if (!ok) return NO_VALOR;
    long double producte = d;
    for (int32_t i = 0; i < n; i++)
        producte *= a->dades[i][i];
    return (double)producte;
}

// Square root of a² + b² computed from the ratio of the smaller to the larger magnitude, so
// squares of large arguments do not overflow. For 3 and 4 it gives 4 * sqrt(1 + 0.5625) = 5. The
// zero test is reached only when |a| <= |b|, so there it means that both are zero.
double Pitagores(double a, double b)
{
    double absa = fabs(a), absb = fabs(b);
    if (absa > absb) return absa * sqrt(1.0 + (absb / absa) * (absb / absa));
    if (absb == 0.0) return 0.0;
    return absb * sqrt(1.0 + (absa / absb) * (absa / absb));
}

// Writes the m x n array a as U W V^T: U replaces a, w receives the n non-negative values in no
// particular order, and v holds V itself, not its transpose. rv1 is working room for the
// superdiagonal.
int DescomposicioSVD(double **a, int32_t m, int32_t n, double *w, double **v)
{
    double *rv1 = (double *)malloc((size_t)n * sizeof(double) + 1);
    if (rv1 == nullptr)
    {
        MostraSenseMemoria();
        return 0;
    }
    int resultat = SVD(a, m, n, w, v, rv1).Executa();
    free(rv1);
    return resultat;
}

// Keeps a intact by working in u, which needs at least its m rows and n columns; v must hold n x
// n. Only diagonal elements of w are written, and only on success, so its other elements keep what
// the caller put there.
int DescomposaValorsSingulars(const MATRIU *a, MATRIU *u, MATRIU *w, MATRIU *v)
{
    int32_t m = a->n_files, n = a->n_columnes;
    for (int32_t i = 0; i < m; i++)
        memcpy(u->dades[i], a->dades[i], (size_t)n * sizeof(double));
    double *valors = (double *)malloc((size_t)n * sizeof(double) + 1);
    if (valors == nullptr)
    {
        MostraSenseMemoria();
        return 0;
    }
    int resultat = DescomposicioSVD(u->dades, m, n, valors, v->dades);
    if (resultat)
    {
        for (int32_t i = 0; i < n && i < u->n_columnes; i++)
            w->dades[i][i] = valors[i];
    }
    free(valors);
    return resultat;
}

// Cyclic Jacobi method for a symmetric array: rotations clear the elements above the diagonal one
// by one until all are exactly zero. The eigenvalues go to d and the matching eigenvectors to the
// columns of v, unsorted. Only the upper triangle of a is overwritten; the diagonal is read once
// and the lower triangle is not used.
int DiagonalitzaJacobi(double **a, int32_t n, double *d, double **v, int32_t *rotacions)
{
    // b holds the diagonal as it was at the start of the sweep and z the changes made during it.
    // Rebuilding d from their sum after each sweep limits the rounding error that many small
    // updates would build up.
    double *b = (double *)malloc((size_t)n * sizeof(double) + 1);
    double *z = (double *)malloc((size_t)n * sizeof(double) + 1);
    if (b == nullptr || z == nullptr)
    {
        free(b);
        free(z);
        MostraSenseMemoria();
        return 0;
    }
    for (int32_t p = 0; p < n; p++)
    {
        for (int32_t q = 0; q < n; q++)
            v[p][q] = p == q ? 1.0 : 0.0;
        b[p] = d[p] = a[p][p];
        z[p] = 0.0;
    }
    *rotacions = 0;
    for (int32_t passada = 1; passada <= 50; passada++)
    {
        double sm = 0.0;
        for (int32_t p = 0; p < n - 1; p++)
            for (int32_t q = p + 1; q < n; q++)
                sm += fabs(a[p][q]);
        if (sm == 0.0)
        {
            free(b);
            free(z);
            return 1;
        }
        // The first three sweeps rotate only the larger elements: with n = 3 and sm = 0.9 the
        // threshold is 0.2 * 0.9 / 9 = 0.02. Later sweeps treat whatever is not zero.
        double llindar = passada < 4 ? 0.2 * sm / ((double)n * n) : 0.0;
        for (int32_t p = 0; p < n - 1; p++)
        {
            for (int32_t q = p + 1; q < n; q++)
            {
                double g = 100.0 * fabs(a[p][q]);
                // From the fifth sweep on, an element too small to alter either diagonal value
                // even when multiplied by 100 is set to zero without a rotation. This lets the sum
                // reach the exact zero that ends the method.
                if (passada > 4 && fabs(d[p]) + g == fabs(d[p]) && fabs(d[q]) + g == fabs(d[q]))
                    a[p][q] = 0.0;
                else if (fabs(a[p][q]) > llindar)
                {
                    double h = d[q] - d[p];
                    double t;
                    // When h dwarfs the element, the tangent is simply their quotient, which
                    // avoids squaring a huge theta. Otherwise the smaller root is taken, so the
                    // angle does not pass 45 degrees. For {2, 1}, {1, 2}, h = 0 gives t = 1 and
                    // the diagonal becomes 1 and 3.
                    if (fabs(h) + g == fabs(h))
                        t = a[p][q] / h;
                    else
                    {
                        double theta = 0.5 * h / a[p][q];
                        t = 1.0 / (fabs(theta) + sqrt(1.0 + theta * theta));
                        if (theta < 0.0) t = -t;
                    }
                    double c = 1.0 / sqrt(1 + t * t);
                    double s = t * c;
                    double tau = s / (1.0 + c);
                    h = t * a[p][q];
                    z[p] -= h;
                    z[q] += h;
                    d[p] -= h;
                    d[q] += h;
                    a[p][q] = 0.0;
                    // Three ranges are needed so that each pair is addressed with its row below
                    // its column index, staying in the upper triangle: j before p, between p and
                    // q, and after q. The eigenvector array is not symmetric and is rotated over
                    // all its rows.
                    for (int32_t j = 0; j < p; j++)
                        Rota(a, j, p, j, q, s, tau);
                    for (int32_t j = p + 1; j < q; j++)
                        Rota(a, p, j, j, q, s, tau);
                    for (int32_t j = q + 1; j < n; j++)
                        Rota(a, p, j, q, j, s, tau);
                    for (int32_t j = 0; j < n; j++)
                        Rota(v, j, p, j, q, s, tau);
                    ++*rotacions;
                }
            }
        }
        for (int32_t p = 0; p < n; p++)
        {
            b[p] += z[p];
            d[p] = b[p];
            z[p] = 0.0;
        }
    }
    free(b);
    free(z);
    MostraErrorMissatge(msg_general::N_max_iter_d_assolit_sense_convergir, 50);
    return 0;
}

// Selection sort into descending order, exchanging the columns of v together with the values so
// that each vector stays with its eigenvalue. It makes at most one exchange per position; 1 and 3
// become 3 and 1 with their columns swapped.
void OrdenaValorsPropis(double *d, double **v, int32_t n)
{
    for (int32_t i = 0; i < n - 1; i++)
    {
        int32_t k = i;
        double p = d[i];
        for (int32_t j = i + 1; j < n; j++)
        {
            if (d[j] >= p)
            {
                k = j;
                p = d[j];
            }
        }
        if (k != i)
        {
            d[k] = d[i];
            d[i] = p;
            for (int32_t j = 0; j < n; j++)
            {
                double t = v[j][i];
                v[j][i] = v[j][k];
                v[j][k] = t;
            }
        }
    }
}

int ValorsPropisSimetrica(const MATRIU *a, MATRIU *d, MATRIU *v)
{
    // Symmetry is tested by exact equality, so a matrix whose halves differ only by rounding is
    // refused. The check matters because the Jacobi routine reads just the upper half and would
    // ignore a different lower one.
    bool simetrica = a->n_files == a->n_columnes;
    for (int32_t i = 0; simetrica && i < a->n_files; i++)
        for (int32_t j = i + 1; simetrica && j < a->n_columnes; j++)
            simetrica = a->dades[i][j] == a->dades[j][i];
    if (!simetrica)
    {
        MostraErrorMissatge(msg_general::Cal_matrius_simetriques_per_v_propis);
        return 0;
    }
    int32_t n = a->n_files;
    // The Jacobi routine destroys its input, hence the copy. v is filled directly and must have
    // room for n x n elements.
    MATRIU *copia = CreaMatriuZero(n, n);
    if (copia == nullptr) return 0;
    CopiaMatriu(a, copia);
    double *valors = (double *)calloc((size_t)n + 1, sizeof(double));
    if (valors == nullptr)
    {
        AlliberaMatriu(copia);
        MostraSenseMemoria();
        return 0;
    }
    int32_t rotacions;
    int resultat = DiagonalitzaJacobi(copia->dades, n, valors, v->dades, &rotacions);
    if (resultat)
    {
        OrdenaValorsPropis(valors, v->dades, n);
        // Only the diagonal of d is written, in descending order; elements off it are left as the
        // caller had them.
        for (int32_t i = 0; i < n && i < d->n_columnes; i++)
            d->dades[i][i] = valors[i];
    }
    free(valors);
    AlliberaMatriu(copia);
    return resultat;
}
