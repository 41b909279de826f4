#include "rel/metadata_compare.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// 1 when exactly one is null: the pair is decided; *decidit says whether to stop there.
template <typename T> bool NomesUnNul(const T *a, const T *b, bool *decidit)
{
    *decidit = !a || !b;
    return *decidit && a != b;
}

int ComparaText(const char *a, const char *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    return strcmp(a, b) != 0 ? 1 : 0;
}

bool QuasiIguals(double a, double b)
{
    return fabs(a - b) <= 25 * DBL_EPSILON * fmax(fabs(a), fabs(b));
}

// A transfer size this small counts as none.
bool EsZero(double v)
{
    return fabs(v) <= 25 * DBL_EPSILON;
}

// Counts equal and arrays both null or both present, then element by element.
template <typename T, typename F>
int ComparaLlista(const T *a, uint32_t na, const T *b, uint32_t nb, F compara)
{
    if (na != nb || (a == nullptr) != (b == nullptr)) return 1;
    for (uint32_t i = 0; a && i < na; i++)
        if (compara(&a[i], &b[i])) return 1;
    return 0;
}

int ComparaCadenes(const CADENA_MULTIIDIOMA *a, const CADENA_MULTIIDIOMA *b)
{
    return ComparaCadenaMultiidioma(a, b);
}

int ComparaProces(const PROCES_COMANDA_MD *a, const PROCES_COMANDA_MD *b)
{
    return ComparaCadenaMultiidioma(&a->fees, &b->fees) ||
                   ComparaCadenaMultiidioma(&a->orderingInstructions, &b->orderingInstructions) ||
                   ComparaCadenaMultiidioma(&a->turnaround, &b->turnaround) ||
                   ComprovaDatesDiferents(&a->plannedAvailableDateTime, &b->plannedAvailableDateTime)
               ? 1
               : 0;
}

int ComparaRecurs(const RECURS_EN_LINIA *a, const RECURS_EN_LINIA *b)
{
    return strcmp(a->linkage, b->linkage) || strcmp(a->protocol, b->protocol) ||
                   ComparaText(a->description, b->description) || a->function != b->function
               ? 1
               : 0;
}

int ComparaSuport(const SUPORT_MD *a, const SUPORT_MD *b)
{
    bool decidit;
    if (NomesUnNul(a, b, &decidit)) return 1;
    if (decidit) return 0;
    return a->name != b->name || a->volumes != b->volumes ||
                   ComparaCadenaMultiidioma(&a->mediumNote, &b->mediumNote)
               ? 1
               : 0;
}

int ComparaOpcio(const OPCIO_TRANSFERENCIA_MD *a, const OPCIO_TRANSFERENCIA_MD *b)
{
    if (ComparaCadenaMultiidioma(&a->unitsOfDistribution, &b->unitsOfDistribution)) return 1;
    bool za = EsZero(a->transferSize), zb = EsZero(b->transferSize);
    if (za != zb || (!za && !QuasiIguals(a->transferSize, b->transferSize))) return 1;
    if (ComparaLlista(a->onlineResource, a->nOnlineResource, b->onlineResource, b->nOnlineResource,
                      ComparaRecurs))
        return 1;
    return ComparaSuport(a->medium, b->medium);
}

int ComparaFormat(const FORMAT_DISTRIBUCIO_MD *a, const FORMAT_DISTRIBUCIO_MD *b)
{
    return ComparaCadenaMultiidioma(&a->name, &b->name) ||
                   ComparaCadenaMultiidioma(&a->specification, &b->specification) ||
                   ComparaText(a->version, b->version) ||
                   ComparaText(a->amendmentNumber, b->amendmentNumber) ||
                   ComparaText(a->fileDecompressionTechnique, b->fileDecompressionTechnique)
               ? 1
               : 0;
}
} // namespace

int ComparaRestriccioMD(const RESTRICCIO_MD *a, const RESTRICCIO_MD *b, uint32_t opcions)
{
    bool decidit;
    if (NomesUnNul(a, b, &decidit)) return 1;
    if (decidit) return 0;
    if (!(opcions & COMPARA_MD_SENSE_ORIGEN) && a->origen != b->origen) return 1;
    if (ComparaLlista(a->useLimitation, a->nUseLimitation, b->useLimitation, b->nUseLimitation,
                      ComparaCadenes))
        return 1;
    if (a->tipus != b->tipus) return 1;
    if (a->tipus != 1) return 0;
    const RESTRICCIO_LEGAL_MD *la = a->RestriccioLegal, *lb = b->RestriccioLegal;
    if (NomesUnNul(la, lb, &decidit)) return 1;
    if (decidit) return 0;
    if (la->accessConstraints != lb->accessConstraints || la->useConstraints != lb->useConstraints) return 1;
    return ComparaLlista(la->otherConstraints, la->nOtherConstraints, lb->otherConstraints,
                         lb->nOtherConstraints, ComparaCadenes);
}

int ComparaDistribuidorMD(const DISTRIBUIDOR_MD *a, const DISTRIBUIDOR_MD *b, uint32_t opcions)
{
    bool decidit;
    if (NomesUnNul(a, b, &decidit)) return 1;
    if (decidit) return 0;
    if (ComparaResponsables(&a->distribuidor, &b->distribuidor, 0) ||
        ComparaLlista(a->OrderProcess, a->nOrderProcess, b->OrderProcess, b->nOrderProcess, ComparaProces) ||
        ComparaLlista(a->TransferOptions, a->nTransferOptions, b->TransferOptions, b->nTransferOptions,
                      ComparaOpcio) ||
        ComparaLlista(a->Formats, a->nFormats, b->Formats, b->nFormats, ComparaFormat))
        return 1;
    return !(opcions & COMPARA_MD_SENSE_ORIGEN) && a->origen != b->origen ? 1 : 0;
}

int ComparaDistribuidorsMD(const DISTRIBUIDOR_MD *a, uint32_t na, const DISTRIBUIDOR_MD *b, uint32_t nb,
                           uint32_t opcions)
{
    return ComparaLlista(a, na, b, nb,
                         [opcions](const DISTRIBUIDOR_MD *x, const DISTRIBUIDOR_MD *y)
                         { return ComparaDistribuidorMD(x, y, opcions); });
}

int ComparaSistRefVerticalMD(const SIST_REF_VERTICAL *a, const SIST_REF_VERTICAL *b)
{
    bool decidit;
    if (NomesUnNul(a, b, &decidit)) return 1;
    if (decidit) return 0;
    return strcmp(a->unitats, b->unitats) || a->origen != b->origen ||
                   !SonIgualsQualitats(&a->qualitat, &b->qualitat) || a->OrigenQualitat != b->OrigenQualitat
               ? 1
               : 0;
}
