// Fits of models to samples: the exact linear solution, ordinary and weighted least squares
// with the standard errors of the coefficients, Gauss-Jordan elimination with full pivoting, and
// Levenberg-Marquardt steps for non-linear models. The Gauss-Jordan and Levenberg-Marquardt
// routines take arrays addressed from 1 (x[1..n], matrices m[1..k][1..k]).
#pragma once

#include <cstdint>

struct MATRIU;

// The model: (out y, x, the ma parameters from index 0, out the ma derivatives dy/da from
// index 0, ma) -> 0 to go on, non-zero to abort the fit.
typedef int (*FUNCIO_MODEL_AJUST)(double *y, double x, const double *a, double *dyda, int32_t ma);

// Coefficients C ((m + 1) x 1, the independent term first) of y = c0 + c1 x1 + ... + cm xm.
// Each returns 1 done, 0 after a message.
int ResolAjustLinealExacte(const MATRIU *x, const MATRIU *y, MATRIU *c);
// S (optional, m + 1 rows) receives the standard error of each coefficient in column 0.
int MinQuad(const MATRIU *x, const MATRIU *y, MATRIU *c, MATRIU *s, bool mostra_missatges);
int MinQuadP(const MATRIU *x, const MATRIU *w, const MATRIU *y, MATRIU *c, MATRIU *s);

// 0 done (a holds the inverse, b the solutions), 1 singular or out of memory.
int EliminacioGaussJordan(double **a, int32_t n, double **b, int32_t m);
int OrdenaCovariancies(double **covariancia, int32_t ma, const int16_t *ia, int32_t mfit);
// 0 done, 1 the model aborted or memory ran out.
int CoeficientsMarquardt(const double *x, const double *y, const double *sig, int32_t ndata, const double *a,
                         const int16_t *ia, int32_t ma, double **alpha, double *beta, double *chi2,
                         FUNCIO_MODEL_AJUST model);
// One Levenberg-Marquardt iteration: start with *lambda < 0, end with one call with
// *lambda = 0 (covariances spread to all parameters). 0 done, 1 failed.
int PasMarquardt(const double *x, const double *y, const double *sig, int32_t ndata, double *a,
                 const int16_t *ia, int32_t ma, double **covariancia, double **alpha, double *chi2,
                 FUNCIO_MODEL_AJUST model, double *lambda);
// Frees the state that PasMarquardt keeps between calls.
void ReiniciaEstatMarquardt();
