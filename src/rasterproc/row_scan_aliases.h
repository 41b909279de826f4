// The names under which the row scan knows services of the vector and raster libraries. Each is
// the same operation as its library's own, never a copy of it.
#pragma once

#include "docrel/doc_utilities.h"
#include "img/kernel_bilinear.h"
#include "img/kernel_cubic.h"
#include "img/kernel_majority.h"
#include "img/kernel_nearest.h"
#include "img/type_ranges.h"
#include "odbc/condition_sets.h"
#include "vector/height_section.h"
#include "vector/plane_geometry.h"
#include "vector/vec_ascii.h"

// Rotation matrix (cos a, -sin a, sin a, cos a).
inline void DonaMatriuRotacio(double *matriu, double angle)
{
    CalculaMatriuRotacio(matriu, angle);
}
// The bounding envelope of the envelope's four corners multiplied by the matrix.
inline int GiraEnvolupant(ENVOLUPANT *env, const double *matriu)
{
    return AplicaMatriu2x2Envolupant(env, matriu);
}
// The sorted distinct labels of a text layer.
inline int DonaEtiquetesDiferentsVec(FILE *f, char ***etiquetes, int *n)
{
    return DonaEtiquetesVec(f, etiquetes, n);
}

// Kernels of methods 2 and -1 over windows of doubles.
inline constexpr NUCLI_INTERPOLACIO &InterpolaVeinatge4x4Double = InterpolaCubicaDouble;
inline constexpr NUCLI_INTERPOLACIO &InterpolaMetodeMenysUDouble = InterpolaMajoritariaDouble;

// Value fitters for an output data type.
inline constexpr AJUSTA_VALOR_A_TIPUS AjustaValorTipusRangComplet = RetallaValorATipus;
inline constexpr AJUSTA_VALOR_A_TIPUS AjustaValorTipusReservantExtrem = RetallaValorATipusSenseNoData;
inline constexpr AJUSTA_VALOR_A_TIPUS VerificaRangValorTipus = ValidaValorATipus;

// Gain and offset onto a range, and onto a data type's range.
inline int32_t DonaGuanyOffsetRang(double *guany, double *offset, double desti_min, double desti_max,
                                   double font_min, double font_max)
{
    return CalculaGuanyOffset(guany, offset, desti_min, desti_max, font_min, font_max);
}
inline int32_t DonaGuanyOffsetTipus(double *guany, double *offset, int32_t codi, double minim, double maxim)
{
    return CalculaGuanyOffsetATipus(guany, offset, codi, minim, maxim);
}

// The names under which the row scan's writers and values know services of the vector, metadata
// and table libraries.
inline int SituaSeccio3DPunts(FILE *f, uint32_t n)
{
    return PosicionaSeccio3DPunts(f, n);
}
inline double DonaZVertexElement(FILE *f, uint32_t i, uint32_t n_vertexs, const REGISTRE_3D *r, uint8_t mode)
{
    return LlegeixZVertex(f, i, n_vertexs, r, mode);
}
inline int DonaAmpladaCampDocRaster(const DOC_RASTER *doc, double minim, double maxim, int decimals)
{
    return AmpladaValorsDocRaster(doc, minim, maxim, decimals);
}
inline int ResolCamisCondicions(CONDICIONS_SELECCIO *condicions, TAULA_BD *taula)
{
    return ResolNomsCampsCondicions(condicions, taula);
}
inline int AlliberaCamisCondicions(CONDICIONS_SELECCIO *condicions)
{
    return AlliberaAccessosCondicions(condicions);
}
