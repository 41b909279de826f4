// Dense matrices of doubles: creation, element-wise operations with their dimension checks,
// writing to text files, the largest correlations and correlations from covariances.
#pragma once

#include <cstdint>
#include <cstdio>

struct MATRIU
{
    double **dades; // contiguous 2-D array: element (i, j) is dades[i][j]
    int32_t n_files;
    int32_t n_columnes;
};

// One element above the diagonal, as listed by EscriuCorrelacionsMesGrans.
struct ELEMENT_CORRELACIO
{
    int32_t columna;
    int32_t fila;
    double valor;
};

MATRIU *CreaMatriu(int32_t n_files, int32_t n_columnes);
MATRIU *CreaMatriuZero(int32_t n_files, int32_t n_columnes);
void AlliberaMatriu(MATRIU *matriu);

// 1 done, 0 after the message of the first failing check.
int CopiaMatriu(const MATRIU *a, MATRIU *b);
int TransposaMatriu(const MATRIU *a, MATRIU *b);
int SumaMatrius(const MATRIU *a, const MATRIU *b, MATRIU *c);
int RestaMatrius(const MATRIU *a, const MATRIU *b, MATRIU *c);
int EscalaMatriu(double k, const MATRIU *a, MATRIU *b);
// The caller passes a c distinct from a and b.
int MultiplicaMatrius(const MATRIU *a, const MATRIU *b, MATRIU *c);
double TracaMatriu(const MATRIU *a);

// A format with '%' writes each element with it; otherwise it is a count of significant digits.
void EscriuMatriu(const MATRIU *matriu, FILE *fitxer, const char *format);
// 0 done, 1 error (message shown). A count of 0 lists 300.
int EscriuCorrelacionsMesGrans(const MATRIU *matriu, FILE *fitxer, const char *format,
                               uint32_t n_correlacions);
int ComparaValorAbsDescendent(const void *a, const void *b);
// 1 done (*r holds the new matrix), 0 failed (*r null).
int CorrelacionsDeCovariancies(const MATRIU *c, MATRIU **r);
