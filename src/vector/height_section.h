// The height section of point and arc files: it follows the vertex data when the header has flag
// 0x10. Layout, from its start (48 + 16n in a point file of n points; right after the last arc's
// vertices in an arc file):
//   16 zero bytes, f64 lowest and f64 highest height of the layer,
//   one 24-byte REGISTRE_3D per element, then the height lists where the descriptors point.
// Writers collect the lists of all elements in a temporary file created exclusively in the
// private temporary folder (removed by the caller with TancaIEsborraFitxerTemporal) and append it
// when the vertex data is complete. Lists hold their k x n values vertex after vertex
// (height_lists.h).
#pragma once

#include "vector/height_lists.h"
#include "vector/topology_records.h"

#include <cstdint>
#include <cstdio>

#define MIDA_REGISTRE_3D 24
#define OFFSET_Z_SENSE_VALORS 0xFFFFFFFFu

struct REGISTRE_3D
{
    double z_min; // lowest valid height of the element
    double z_max; // highest valid height
    int32_t codi_nz;
    uint32_t offset_z; // absolute offset of the first height; 0xFFFFFFFF without heights
};

// Writing.
// Creates the temporary height file "w+b" in the private temporary folder: its new name (freed by
// the caller, who removes the file) in `*nom`; the count set to 0 and the range empty (either
// range pointer may be null). 1 ok, 0 after message 51.
int ObreNouFitxerTopologic3D(FILE **f, char **nom, uint32_t *n_valors, double *minim, double *maxim);
// The range empty, the given offset and code.
void InicialitzaRegistre3D(REGISTRE_3D *r, uint32_t offset_z, int32_t codi_nz);
// Appends one element's list at the current position of `f` under its compacted code and fills the
// descriptor (offset relative to `f`); no heights (null list or code 0) write nothing. 0 ok, 1
// after message 24 or after the message of a file passing 4 GiB.
int EscriuValorsZElement(REGISTRE_3D *r, const double *z, int32_t codi_nz, uint32_t n_vertexs, FILE *f);
// Writes one height and widens rang[0], rang[1] with it. 0 ok, 1 after message 40 (name and
// extension joined) or 24 (no name).
int EscriuValorZ(FILE *f, double rang[2], double z, const char *nom, const char *extensio);
// Widens the range (either may be null) by the descriptor's and adds 8 x n_valors to the offset.
void ActualitzaRangZIOffset(const REGISTRE_3D *r, uint32_t n_valors, uint64_t *offset, double *minim,
                            double *maxim);
// Writes the section of n elements at the current position (mida_vertexs -1), at 48 + 16n (0: a
// point file) or at 48 + 56n + mida_vertexs (an arc file), turning the descriptors' offsets
// absolute, then appends the temporary file. 0 ok, 1 after message 24, the messages of the append,
// or the message of a file passing 4 GiB (then nothing is written).
int EscriuSeccio3D(FILE *f, FILE *temporal, const char *nom, const char *nom_temporal, REGISTRE_3D *registres,
                   int64_t mida_vertexs, uint32_t n);

// Reading. The readers check every count and offset against the size of the file.
// Seek to the start of the section. 0 ok, 2 after message 19.
int PosicionaSeccio3DPunts(FILE *f, uint32_t n);
int PosicionaSeccio3DArcs(FILE *f, const REGISTRE_ARC *arcs, uint32_t n);
// The n descriptors (a new array freed with free) and, when asked, the layer range. Null after
// message 264 or 19.
REGISTRE_3D *LlegeixRegistres3DPunts(FILE *f, uint32_t n, double *minim, double *maxim);
REGISTRE_3D *LlegeixRegistres3DArcs(FILE *f, const REGISTRE_ARC *arcs, uint32_t n, double *minim,
                                    double *maxim);
// The list of code k at `offset` into `z`, which must hold NombreValorsZ values. 0 ok, 1 after
// message 19.
int LlegeixValorsZ(double *z, int32_t codi_nz, uint32_t n_vertexs, uint32_t offset, FILE *f);
// The element's list into a heap buffer (free) grown to exactly the count needed (the growth
// zeroed). 0 ok, 1 after message 264 or 62.
int LlegeixValorsZElement(double **z, uint32_t *capacitat, const REGISTRE_3D *r, uint32_t n_vertexs, FILE *f);
// One height per vertex by the mode (the missing height where there is none). 0 ok, 1 on a read
// failure (no message) or after message 264.
int LlegeixZPerVertex(double *z, FILE *f, uint32_t n_vertexs, const REGISTRE_3D *r, uint8_t mode);
// The height of vertex i by the mode; the missing height when none or on a failure.
double LlegeixZVertex(FILE *f, uint32_t i, uint32_t n_vertexs, const REGISTRE_3D *r, uint8_t mode);
// A point's height: z_max for 0x01, z_min for 0x02, else the first valid value of its list; the
// missing height when it has none.
double LlegeixZPunt(FILE *f, const REGISTRE_3D *r, uint8_t mode);
// Copies the element's values from the current position of `entrada` to that of `sortida`: their
// count, 0 when there are none, -1 on a short read or write.
int64_t CopiaValorsZElement(FILE *sortida, FILE *entrada, uint32_t n_vertexs, const REGISTRE_3D *r);
