// Dense linear algebra on matrices and on tables of row pointers: LU decomposition with scaled
// partial pivoting and its substitution, inverses and determinants, the singular value
// decomposition, and eigenvalues and eigenvectors of symmetric matrices by Jacobi rotations.
#pragma once

#include <cstdint>

struct MATRIU;

// 1 done; 0 failed (a zero row, or a zero pivot replaced by 1e-300 so that the decomposition
// still ends). `indexs` receives the row exchanged with row j at step j, *d the parity.
int DescomposicioLU(double **a, int32_t n, int32_t *indexs, double *d, bool mostra_missatges);
// Solves A x = b in place from a decomposition of DescomposicioLU.
void SubstitucioLU(double **a, int32_t n, const int32_t *indexs, double *b);

// 1 done, 0 failed. B = inverse of A; A unchanged.
int InverteixMatriu(const MATRIU *a, MATRIU *b);
// No dimension checks; A is overwritten by its LU decomposition.
int InverteixMatriuDestructiva(MATRIU *a, MATRIU *b, bool mostra_missatges);

// 2.9e+301 on failure; 1e299 (after a warning) beyond the no-value number.
double DeterminantMatriuControlat(const MATRIU *a, bool mostra_missatges);
// No range control; +infinity on failure.
long double DeterminantMatriu(const MATRIU *a, bool mostra_missatges);
// Computed on A itself; 2.9e+301 on failure.
double DeterminantMatriuDestructiu(MATRIU *a);

// A = U x diag(W) x transpose(V); no dimension checks. 1 done, 0 failed.
int DescomposaValorsSingulars(const MATRIU *a, MATRIU *u, MATRIU *w, MATRIU *v);
// a (m x n) becomes U, w the n singular values (unsorted, not negative), v (n x n) V.
int DescomposicioSVD(double **a, int32_t m, int32_t n, double *w, double **v);
// sqrt(a^2 + b^2) without overflow.
double Pitagores(double a, double b);

// Eigenvalues on the diagonal of D and eigenvectors in the columns of V, by descending
// eigenvalue. A must be symmetric; it is left unchanged.
int ValorsPropisSimetrica(const MATRIU *a, MATRIU *d, MATRIU *v);
// Destroys the elements of a above the diagonal.
int DiagonalitzaJacobi(double **a, int32_t n, double *d, double **v, int32_t *rotacions);
void OrdenaValorsPropis(double *d, double **v, int32_t n);
