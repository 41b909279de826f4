/*
 * Fits linear models through matrix inversion and non-linear ones by repeated Levenberg-Marquardt
 * steps. The linear fits check the dimensions, build a design matrix and invert either it or its
 * normal matrix, with temporaries owned by MATRIU_PROPIA so that early returns release them.
 * PasMarquardt builds its equations with CoeficientsMarquardt, solves them with
 * EliminacioGaussJordan and spreads the final covariances with OrdenaCovariancies. Its progress
 * lives in the single MARQUARDT, so one non-linear fit can run at a time, and its calls must go in
 * order: start, iterate, finish.
 */
#include "general/least_squares.h"

#include "general/decompositions.h"
#include "general/matrix.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "messages/general.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

namespace
{
// Makes unique_ptr release a matrix through AlliberaMatriu instead of `delete`.
struct AlliberaMatriuDeleter
{
    void operator()(MATRIU *m) const { AlliberaMatriu(m); }
};
typedef std::unique_ptr<MATRIU, AlliberaMatriuDeleter> MATRIU_PROPIA;

// The state of a Levenberg-Marquardt fit between calls; vectors addressed from 1.
struct ESTAT_MARQUARDT
{
    double *provats = nullptr; // trial parameters
    double *gradient = nullptr;
    // Holds the solved step, then serves as the gradient output of the trial evaluation once the
    // step has been applied.
    double *increments = nullptr;
    double **columna = nullptr; // mfit x 1
    // The one block that the row pointers in `columna` point into; the two are freed together.
    double *elements_columna = nullptr;
    // Number of parameters being adjusted, counted at the start; `ia` must stay the same for the
    // whole fit.
    int32_t mfit = 0;
    // The chi-square of the parameters now in the caller's `a`, against which each trial is
    // measured.
    double chi2_acceptat = 0.0;
};
// A non-null `provats` is what marks a fit as started.
ESTAT_MARQUARDT MARQUARDT;

// Checks shared by the linear fits, in order; false after the message.
bool ComprovaDimensions(const MATRIU *x, const MATRIU *y, const MATRIU *c)
{
    // Only the first mismatch is reported. `c` has one row more than `x` has columns, for the
    // independent term: three variables need a 4 x 1 `c`.
    if (x->n_files != y->n_files)
        MostraErrorMissatge(msg_general::Files_vars_indep_diferent_vars_dep);
    else if (c->n_files != x->n_columnes + 1)
        MostraErrorMissatge(msg_general::Files_coef_incoherent_var_indep);
    else if (c->n_columnes != 1)
        MostraErrorMissatge(msg_general::Columnes_coef_ha_de_ser_1);
    else
        return true;
    return false;
}

// The design matrix [1 | X].
MATRIU *MatriuDisseny(const MATRIU *x, bool zero)
{
    // `zero` only chooses how the matrix is allocated; every cell is written below in both cases.
    // The column of ones yields the independent term.
    MATRIU *a =
        zero ? CreaMatriuZero(x->n_files, x->n_columnes + 1) : CreaMatriu(x->n_files, x->n_columnes + 1);
    if (a == nullptr) return nullptr;
    for (int32_t i = 0; i < x->n_files; i++)
    {
        a->dades[i][0] = 1.0;
        for (int32_t j = 0; j < x->n_columnes; j++)
            a->dades[i][j + 1] = x->dades[i][j];
    }
    return a;
}

// Standard errors from the diagonal of the inverse normal matrix; false on a negative one.
bool ErrorsEstandard(const MATRIU *inversa, MATRIU *s, bool mostra, const char *text)
{
    for (int32_t i = 0; i < s->n_files && i < inversa->n_files; i++)
    {
        // The diagonal entry is used as it stands, with no residual variance multiplied in: 0.04
        // gives 0.2. Rows before a negative entry have already been written.
        double v = inversa->dades[i][i];
        if (v < 0)
        {
            if (mostra) MostraError(text);
            return false;
        }
        s->dades[i][0] = sqrt(v);
    }
    return true;
}

// Works on a partly built or already empty state, since free accepts null. Resetting the pointers
// keeps a second call harmless and makes PasMarquardt see that no fit is running.
void AlliberaEstatMarquardt()
{
    free(MARQUARDT.provats);
    free(MARQUARDT.gradient);
    free(MARQUARDT.increments);
    free(MARQUARDT.columna);
    free(MARQUARDT.elements_columna);
    MARQUARDT = ESTAT_MARQUARDT();
}

int32_t ComptaAjustats(const int16_t *ia, int32_t ma)
{
    int32_t mfit = 0;
    for (int32_t j = 1; j <= ma; j++)
        if (ia[j]) mfit++;
    return mfit;
}

bool IniciaEstatMarquardt(const int16_t *ia, int32_t ma)
{
    // Drops whatever an unfinished earlier fit left behind.
    AlliberaEstatMarquardt();
    // One element more than the parameters, because index 0 is never used.
    size_t mida = ((size_t)ma + 1) * sizeof(double);
    int32_t mfit = ComptaAjustats(ia, ma);
    MARQUARDT.provats = (double *)malloc(mida);
    MARQUARDT.gradient = (double *)malloc(mida);
    MARQUARDT.increments = (double *)malloc(mida);
    MARQUARDT.columna = (double **)malloc(((size_t)mfit + 1) * sizeof(double *));
    // Two doubles a row: the unused index 0 and the value at index 1.
    MARQUARDT.elements_columna = (double *)calloc(((size_t)mfit + 1) * 2, sizeof(double));
    if (!MARQUARDT.provats || !MARQUARDT.gradient || !MARQUARDT.increments || !MARQUARDT.columna ||
        !MARQUARDT.elements_columna)
    {
        AlliberaEstatMarquardt();
        MostraSenseMemoria();
        return false;
    }
    // Row j starts at element 2j, so `columna[3][1]` is element 7 of the block.
    for (int32_t j = 0; j <= mfit; j++)
        MARQUARDT.columna[j] = MARQUARDT.elements_columna + 2 * j;
    MARQUARDT.mfit = mfit;
    return true;
}
} // namespace

int ResolAjustLinealExacte(const MATRIU *x, const MATRIU *y, MATRIU *c)
{
    if (!ComprovaDimensions(x, y, c)) return 0;
    // An exact solution needs as many equations as unknowns: three variables and the independent
    // term take four samples.
    if (x->n_files != x->n_columnes + 1)
    {
        MostraErrorMissatge(msg_general::Nombre_equacions_incognites_diferent);
        return 0;
    }
    MATRIU_PROPIA a(MatriuDisseny(x, false));
    if (!a) return 0;
    MATRIU_PROPIA inversa(CreaMatriu(a->n_files, a->n_files));
    if (!inversa) return 0;
    if (!InverteixMatriuDestructiva(a.get(), inversa.get(), true)) return 0;
    // With a square design matrix A, the coefficients are the inverse of A times y.
    return MultiplicaMatrius(inversa.get(), y, c);
}

int MinQuad(const MATRIU *x, const MATRIU *y, MATRIU *c, MATRIU *s, bool mostra_missatges)
{
    if (!ComprovaDimensions(x, y, c)) return 0;
    if (x->n_files < x->n_columnes)
    {
        MostraErrorMissatge(msg_general::N_mostres_massa_petit_per_ajust);
        return 0;
    }
    int32_t n = x->n_files, m1 = x->n_columnes + 1;
    MATRIU_PROPIA a(MatriuDisseny(x, true));
    // Each allocation is tried only if the one before succeeded, so testing the last pointer
    // covers them all.
    MATRIU_PROPIA at(a ? CreaMatriu(m1, n) : nullptr);
    MATRIU_PROPIA normal(at ? CreaMatriu(m1, m1) : nullptr);
    MATRIU_PROPIA inversa(normal ? CreaMatriu(m1, m1) : nullptr);
    MATRIU_PROPIA t(inversa ? CreaMatriu(m1, n) : nullptr);
    if (!t) return 0;
    TransposaMatriu(a.get(), at.get());
    // Forms the normal matrix A'A; the coefficients are then inverse(A'A) A' y, computed from left
    // to right below.
    MultiplicaMatrius(at.get(), a.get(), normal.get());
    if (!InverteixMatriuDestructiva(normal.get(), inversa.get(), mostra_missatges)) return 0;
    // Done before the coefficients, so a negative diagonal entry returns with `c` still unwritten.
    if (s != nullptr && !ErrorsEstandard(inversa.get(), s, mostra_missatges, "Negative value in MinQuad()"))
        return 0;
    MultiplicaMatrius(inversa.get(), at.get(), t.get());
    MultiplicaMatrius(t.get(), y, c);
    return 1;
}

int MinQuadP(const MATRIU *x, const MATRIU *w, const MATRIU *y, MATRIU *c, MATRIU *s)
{
    if (!ComprovaDimensions(x, y, c)) return 0;
    if (x->n_files < x->n_columnes)
    {
        MostraErrorMissatge(msg_general::N_mostres_massa_petit_per_ajust);
        return 0;
    }
    if (w->n_files != w->n_columnes)
    {
        MostraErrorMissatge(msg_general::Matriu_no_quadrada);
        return 0;
    }
    if (x->n_files != w->n_files)
    {
        MostraErrorMissatge(msg_general::Costat_pesos_diferent_n_punts);
        return 0;
    }
    int32_t n = x->n_files, m1 = x->n_columnes + 1;
    MATRIU_PROPIA a(MatriuDisseny(x, true));
    MATRIU_PROPIA at(a ? CreaMatriu(m1, n) : nullptr);
    // Holds A'W, used twice: times A for the normal matrix and times y for the right-hand side.
    // `w` is a full square matrix, one row and column per sample.
    MATRIU_PROPIA p(at ? CreaMatriu(m1, n) : nullptr);
    MATRIU_PROPIA normal(p ? CreaMatriu(m1, m1) : nullptr);
    MATRIU_PROPIA inversa(normal ? CreaMatriu(m1, m1) : nullptr);
    MATRIU_PROPIA t(inversa ? CreaMatriu(m1, 1) : nullptr);
    if (!t) return 0;
    TransposaMatriu(a.get(), at.get());
    MultiplicaMatrius(at.get(), w, p.get());
    MultiplicaMatrius(p.get(), a.get(), normal.get());
    if (!InverteixMatriuDestructiva(normal.get(), inversa.get(), true)) return 0;
    if (s != nullptr && !ErrorsEstandard(inversa.get(), s, true, "Negative value in MinQuadP()")) return 0;
    MultiplicaMatrius(p.get(), y, t.get());
    MultiplicaMatrius(inversa.get(), t.get(), c);
    return 1;
}

// Reduces `a` and `b` in place, so a singular matrix found midway leaves both partly reduced. A
// caller that needs the original must pass a copy, as PasMarquardt does.
int EliminacioGaussJordan(double **a, int32_t n, double **b, int32_t m)
{
    int32_t *columnes = (int32_t *)malloc(((size_t)n + 1) * sizeof(int32_t));
    int32_t *files = (int32_t *)malloc(((size_t)n + 1) * sizeof(int32_t));
    int32_t *pivots = (int32_t *)calloc((size_t)n + 1, sizeof(int32_t));
    auto allibera = [&]()
    {
        free(columnes);
        free(files);
        free(pivots);
    };
    if (!columnes || !files || !pivots)
    {
        allibera();
        MostraSenseMemoria();
        return 1;
    }
    for (int32_t i = 1; i <= n; i++)
    {
        double gran = 0.0;
        int32_t fila = 0, columna = 0;
        for (int32_t j = 1; j <= n; j++)
        {
            // A chosen pivot is moved to the diagonal, so one mark per index tells both that the
            // row is used and that the column is.
            if (pivots[j] == 1) continue;
            for (int32_t k = 1; k <= n; k++)
            {
                if (pivots[k] == 0)
                {
                    // The comparison accepts equality so that a zero can be a candidate: an
                    // all-zero remainder still sets `columna`, and the pivot test below then
                    // reports it.
                    if (fabs(a[j][k]) >= gran)
                    {
                        gran = fabs(a[j][k]);
                        fila = j;
                        columna = k;
                    }
                }
                else if (pivots[k] > 1)
                {
                    allibera();
                    MostraErrorMissatge(msg_general::Matriu_singular_Gauss_Jordan);
                    return 1;
                }
            }
        }
        // No candidate at all (NaN everywhere) is as singular as a zero pivot.
        if (columna == 0 || a[fila][columna] == 0.0)
        {
            allibera();
            MostraErrorMissatge(msg_general::Matriu_singular_Gauss_Jordan);
            return 1;
        }
        ++pivots[columna];
        // Brings the pivot to the diagonal. The rows of `b` move too, which keeps the solutions in
        // the order of the unknowns.
        if (fila != columna)
        {
            for (int32_t l = 1; l <= n; l++)
                std::swap(a[fila][l], a[columna][l]);
            for (int32_t l = 1; l <= m; l++)
                std::swap(b[fila][l], b[columna][l]);
        }
        files[i] = fila;
        columnes[i] = columna;
        double invers = 1.0 / a[columna][columna];
        // Writing 1 before scaling lets the inverse grow in the same storage: for a 1 x 1 matrix
        // holding 4, the cell becomes 0.25, and a right-hand side of 8 becomes 2.
        a[columna][columna] = 1.0;
        for (int32_t l = 1; l <= n; l++)
            a[columna][l] *= invers;
        for (int32_t l = 1; l <= m; l++)
            b[columna][l] *= invers;
        for (int32_t ll = 1; ll <= n; ll++)
        {
            if (ll == columna) continue;
            double factor = a[ll][columna];
            // The factor is saved first, then the cell is cleared so that the subtraction leaves
            // the inverse's entry there.
            a[ll][columna] = 0.0;
            for (int32_t l = 1; l <= n; l++)
                a[ll][l] -= a[columna][l] * factor;
            for (int32_t l = 1; l <= m; l++)
                b[ll][l] -= b[columna][l] * factor;
        }
    }
    // Row exchanges made while reducing show up as column exchanges in the inverse; they are
    // undone last to first. `b` needs no such step.
    for (int32_t l = n; l >= 1; l--)
    {
        if (files[l] != columnes[l])
            for (int32_t k = 1; k <= n; k++)
                std::swap(a[k][files[l]], a[k][columnes[l]]);
    }
    allibera();
    return 0;
}

// Moves the compact mfit x mfit block to the places of the adjusted parameters, leaving zeros for
// the fixed ones. `mfit` must equal the number of non-zero entries in `ia`.
int OrdenaCovariancies(double **covariancia, int32_t ma, const int16_t *ia, int32_t mfit)
{
    for (int32_t i = mfit + 1; i <= ma; i++)
        for (int32_t j = 1; j <= i; j++)
            covariancia[i][j] = covariancia[j][i] = 0.0;
    int32_t k = mfit;
    // Goes from the last parameter down, so an entry is moved out before its place is needed. With
    // `ia` 1, 0, 1 and mfit 2, row and column 2 go to 3, and 1 stays.
    for (int32_t j = ma; j >= 1; j--)
    {
        if (!ia[j]) continue;
        for (int32_t i = 1; i <= ma; i++)
            std::swap(covariancia[i][k], covariancia[i][j]);
        for (int32_t i = 1; i <= ma; i++)
            std::swap(covariancia[k][i], covariancia[j][i]);
        k--;
    }
    return 0;
}

// Accumulates over the samples the curvature matrix `alpha`, the gradient vector `beta` and
// chi-square, the first two in compact numbering of the adjusted parameters. If the model aborts,
// the outputs are left partly summed.
int CoeficientsMarquardt(const double *x, const double *y, const double *sig, int32_t ndata, const double *a,
                         const int16_t *ia, int32_t ma, double **alpha, double *beta, double *chi2,
                         FUNCIO_MODEL_AJUST model)
{
    double *derivades = (double *)malloc(((size_t)ma + 1) * sizeof(double));
    if (derivades == nullptr)
    {
        MostraSenseMemoria();
        return 1;
    }
    int32_t mfit = ComptaAjustats(ia, ma);
    for (int32_t j = 1; j <= mfit; j++)
    {
        // Only the lower triangle is cleared and summed; the upper one is copied from it at the
        // end.
        for (int32_t k = 1; k <= j; k++)
            alpha[j][k] = 0.0;
        beta[j] = 0.0;
    }
    *chi2 = 0.0;
    for (int32_t i = 1; i <= ndata; i++)
    {
        double ymodel;
        // The model counts from 0, so both arrays are passed from their element 1.
        if (model(&ymodel, x[i], a + 1, derivades + 1, ma) != 0)
        {
            free(derivades);
            return 1;
        }
        // Each `sig` must be non-zero; 0.5 gives a weight of 4.
        double pes = 1.0 / (sig[i] * sig[i]);
        double dy = y[i] - ymodel;
        // `l` and `m` run over all parameters, `j` and `k` only over the adjusted ones: with `ia`
        // 1, 0, 1, parameter 3 fills row 2.
        for (int32_t j = 0, l = 1; l <= ma; l++)
        {
            if (!ia[l]) continue;
            double t = derivades[l] * pes;
            j++;
            for (int32_t k = 0, m = 1; m <= l; m++)
                if (ia[m]) alpha[j][++k] += t * derivades[m];
            beta[j] += dy * t;
        }
        *chi2 += dy * dy * pes;
    }
    for (int32_t j = 2; j <= mfit; j++)
        for (int32_t k = 1; k < j; k++)
            alpha[k][j] = alpha[j][k];
    free(derivades);
    return 0;
}

int PasMarquardt(const double *x, const double *y, const double *sig, int32_t ndata, double *a,
                 const int16_t *ia, int32_t ma, double **covariancia, double **alpha, double *chi2,
                 FUNCIO_MODEL_AJUST model, double *lambda)
{
    ESTAT_MARQUARDT &e = MARQUARDT;
    // A negative value starts a fit, zero finishes it and a positive one iterates. The starting
    // call also goes on to make its first trial step.
    if (*lambda < 0.0)
    {
        if (!IniciaEstatMarquardt(ia, ma)) return 1;
        *lambda = 0.001;
        if (CoeficientsMarquardt(x, y, sig, ndata, a, ia, ma, alpha, e.gradient, chi2, model)) return 1;
        e.chi2_acceptat = *chi2;
        // All parameters are copied, fixed ones included, since later steps rewrite only the
        // adjusted ones.
        for (int32_t j = 1; j <= ma; j++)
            e.provats[j] = a[j];
    }
    else if (e.provats == nullptr)
        return 1; // no fit started
    int32_t mfit = e.mfit;
    for (int32_t j = 1; j <= mfit; j++)
    {
        // The elimination overwrites its matrix, so it works on a copy; `alpha` stays intact for
        // another try after a rejected step.
        for (int32_t k = 1; k <= mfit; k++)
            covariancia[j][k] = alpha[j][k];
        // Enlarges the diagonal to shorten the step: 2 with a lambda of 0.001 becomes 2.002. With
        // lambda 0 it is unchanged, so the inverse is the covariance matrix.
        covariancia[j][j] = alpha[j][j] * (1.0 + *lambda);
        e.columna[j][1] = e.gradient[j];
    }
    if (EliminacioGaussJordan(covariancia, mfit, e.columna, 1) != 0) return 1;
    for (int32_t j = 1; j <= mfit; j++)
        e.increments[j] = e.columna[j][1];
    // The finishing call takes no step: it leaves `a` and `chi2` alone, and the state is gone
    // afterwards.
    if (*lambda == 0.0)
    {
        OrdenaCovariancies(covariancia, ma, ia, mfit);
        AlliberaEstatMarquardt();
        return 0;
    }
    for (int32_t j = 0, l = 1; l <= ma; l++)
        if (ia[l]) e.provats[l] = a[l] + e.increments[++j];
    // `covariancia` and `increments` are scratch for the trial's matrix and gradient. If the model
    // aborts, `a`, `alpha` and the stored gradient still belong to the last accepted point.
    if (CoeficientsMarquardt(x, y, sig, ndata, e.provats, ia, ma, covariancia, e.increments, chi2, model))
        return 1;
    // Only a strictly smaller chi-square is accepted; an equal one or a NaN is rejected. From
    // 0.001, lambda goes to 0.0001 on acceptance and 0.01 on rejection.
    if (*chi2 < e.chi2_acceptat)
    {
        *lambda *= 0.1;
        e.chi2_acceptat = *chi2;
        // The trial's matrix and gradient become the current ones, which saves evaluating the
        // model again at the same point.
        for (int32_t j = 1; j <= mfit; j++)
        {
            for (int32_t k = 1; k <= mfit; k++)
                alpha[j][k] = covariancia[j][k];
            e.gradient[j] = e.increments[j];
        }
        for (int32_t l = 1; l <= ma; l++)
            a[l] = e.provats[l];
    }
    else
    {
        *lambda *= 10.0;
        *chi2 = e.chi2_acceptat;
    }
    // Returned for accepted and rejected steps alike; the caller tells them apart by whether
    // lambda fell or rose.
    return 0;
}

// For a fit dropped before its finishing call, including after a failure, which can leave the
// state allocated. Later calls must then start again with a negative lambda.
void ReiniciaEstatMarquardt()
{
    AlliberaEstatMarquardt();
}
