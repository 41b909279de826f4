/*
 * Holds the comparators for sorting relations and neighbour lists, the running-minimum distance
 * test and a flag query on point files. The comparators take untyped pointers, so they fit
 * qsort-style sorting, and each copies its entries out before comparing a field. None of the
 * functions keeps state.
 */
#include "topogen/relation_order.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "vector/vector_header.h"

#include <cmath>
#include <cstring>

namespace
{
// Compares instead of subtracting, since an unsigned difference would wrap: 1 against 2 must give
// -1.
template <typename T> int Compara(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The entries may sit at any alignment (VEI_PROPER is packed): copied out before they are read.
template <typename T> T Llegeix(const void *p)
{
    T t;
    memcpy(&t, p, sizeof(T));
    return t;
}
} // namespace

int ComparaRelacioPerDonant(const void *a, const void *b)
{
    return Compara(Llegeix<RELACIO_ELEMENTS>(a).donant, Llegeix<RELACIO_ELEMENTS>(b).donant);
}

int ComparaRelacioPerReceptor(const void *a, const void *b)
{
    return Compara(Llegeix<RELACIO_ELEMENTS>(a).receptor, Llegeix<RELACIO_ELEMENTS>(b).receptor);
}

int ComparaRelacioPerReceptorIDonant(const void *a, const void *b)
{
    int c = ComparaRelacioPerReceptor(a, b);
    // The donor decides only between entries of the same receptor.
    return c ? c : ComparaRelacioPerDonant(a, b);
}

int ComparaVeiPerDistancia(const void *a, const void *b)
{
    return Compara(Llegeix<VEI_PROPER>(a).distancia, Llegeix<VEI_PROPER>(b).distancia);
}

int ComparaVeiPerDonant(const void *a, const void *b)
{
    return Compara(Llegeix<VEI_PROPER>(a).donant, Llegeix<VEI_PROPER>(b).donant);
}

int ActualitzaDistanciaMinima(const PUNT_2D *a, const PUNT_2D *b, double *d)
{
    // Each coordinate difference is a lower bound of the distance, so one above *d settles the
    // answer cheaply. With *d = 5, (0,0) and (3,4) pass, the root gives 5, and 1 is returned.
    double dx = fabs(a->x - b->x), dy = fabs(a->y - b->y);
    if (dx > *d || dy > *d)
        return 0;
    double dist = sqrt(dx * dx + dy * dy);
    if (dist > *d)
        return 0;
    *d = dist;
    return 1;
}

int ConsultaIndicador04Punts(const char *nom)
{
    FILE *f = ObreFitxer(nom, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
        return 1;
    }
    CAPCALERA_VECTOR capcalera;
    int r = LlegeixCapcaleraVectorV11(f, "pnt", &capcalera);
    fclose(f);
    // A header that could not be read answers 1, the same as the flag being set.
    if (r != 0)
        return 1;
    return (capcalera.indicadors & 0x04) ? 1 : 0;
}
