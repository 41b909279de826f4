// Two- and three-dimensional arrays reached through tables of row pointers, and matrices of
// doubles addressed between any integer bounds.
//
// Contiguous arrays keep their elements in one block whose address is row 0 (plane 0, row 0 for
// 3-D arrays); "files separades" arrays keep every row in a block of its own. Global arrays keep
// their blocks in locked moveable global blocks. Every allocator shows message 264 ("Out of
// memory") once and returns null when any block cannot be had, keeping nothing allocated.
// Releasers take the table as `void *` so that any typed table can be passed.
#pragma once

#include <cstddef>
#include <cstdint>

// 2-D arrays: (rows, row size in bytes) or (rows, columns).
void **AssignaMatriu2D(size_t files, size_t mida_fila);
void **AssignaMatriu2DZero(size_t files, size_t mida_fila);
void **AssignaMatriu2DGlobal(size_t files, size_t mida_fila);
void **AssignaMatriu2DGlobalZero(size_t files, size_t mida_fila);
void **AssignaMatriuFilesSeparades(size_t files, size_t mida_fila);
void **AssignaMatriuFilesSeparadesZero(size_t files, size_t mida_fila);

int16_t **AssignaMatriu2DShort(size_t files, size_t columnes);
int16_t **AssignaMatriu2DShortZero(size_t files, size_t columnes);
int16_t **AssignaMatriu2DShortGlobal(size_t files, size_t columnes);
int16_t **AssignaMatriuFilesSeparadesShort(size_t files, size_t columnes);
int16_t **AssignaMatriuFilesSeparadesShortZero(size_t files, size_t columnes);

int32_t **AssignaMatriu2DLong(size_t files, size_t columnes);
int32_t **AssignaMatriu2DLongZero(size_t files, size_t columnes);
int32_t **AssignaMatriu2DLongGlobal(size_t files, size_t columnes);
int32_t **AssignaMatriu2DLongGlobalZero(size_t files, size_t columnes);
int32_t **AssignaMatriuFilesSeparadesLong(size_t files, size_t columnes);
int32_t **AssignaMatriuFilesSeparadesLongZero(size_t files, size_t columnes);

double **AssignaMatriu2DDouble(size_t files, size_t columnes);
double **AssignaMatriu2DDoubleZero(size_t files, size_t columnes);
double **AssignaMatriu2DDoubleGlobal(size_t files, size_t columnes);
double **AssignaMatriu2DDoubleGlobalZero(size_t files, size_t columnes);
double **AssignaMatriuFilesSeparadesDouble(size_t files, size_t columnes);
double **AssignaMatriuFilesSeparadesDoubleZero(size_t files, size_t columnes);

// Resizes a heap contiguous 2-D array to `files_noves` rows (null: a new array). Rows that stay
// keep their contents; on failure the array is left as it was and the result is null.
void **ReassignaMatriu2D(void *taula, size_t files_antigues, size_t files_noves, size_t mida_fila);

// 3-D arrays: (planes, rows, columns).
void ***AssignaMatriu3DPlansSeparats(size_t plans, size_t files, size_t mida_fila);
int32_t ***AssignaMatriu3DPlansSeparatsLong(size_t plans, size_t files, size_t columnes);
int16_t ***AssignaMatriu3DShort(size_t plans, size_t files, size_t columnes);
int32_t ***AssignaMatriu3DLong(size_t plans, size_t files, size_t columnes);
double ***AssignaMatriu3DDoubleGlobal(size_t plans, size_t files, size_t columnes);
double ***AssignaMatriu3DDoubleGlobalZero(size_t plans, size_t files, size_t columnes);

void AlliberaMatriu2D(void *taula);
void AlliberaMatriu2DGlobal(void *taula);
void AlliberaMatriuFilesSeparades(void *taula, size_t files);
void AlliberaMatriu3D(void *plans);
void AlliberaMatriu3DGlobal(void *plans);
void AlliberaMatriu3DPlansSeparats(void *plans, size_t n_plans);

// Matrices of doubles addressed m[i][j], fila_ini <= i <= fila_fi and col_ini <= j <= col_fi,
// zero-filled. A last bound below its first one cannot be allocated (message 264, null).
double **AssignaMatriuDoubleIndexada(int32_t fila_ini, int32_t fila_fi, int32_t col_ini, int32_t col_fi);
double **AssignaMatriuDoubleIndexadaGlobal(int32_t fila_ini, int32_t fila_fi, int32_t col_ini,
                                           int32_t col_fi);
void AlliberaMatriuDoubleIndexada(double **m, int32_t fila_ini, int32_t fila_fi, int32_t col_ini);
void AlliberaMatriuDoubleIndexadaGlobal(double **m, int32_t fila_ini, int32_t fila_fi, int32_t col_ini);

// A row table laid over the caller's block of doubles, m[fila_ini][col_ini] being its first
// double. The release frees the table only and needs the first row to find the table's start.
double **CreaVistaMatriuDoubleIndexada(double *bloc, int32_t fila_ini, int32_t fila_fi, int32_t col_ini,
                                       int32_t col_fi);
void AlliberaVistaMatriuDoubleIndexada(double **vista, int32_t fila_ini);
