// Outlines of drawn shapes as ".vec" texts.
#include "topo/outline_classification.h"

#include "general/file_replacement.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "vector/envelope_files.h"

#include <algorithm>
#include <cmath>
#include <string>

uint32_t EscriuContornVec(const char *cami, const PUNT_2D *vertexs, uint32_t n, const char *etiqueta,
                          const char *tipus_element, const char *sistema_referencia, const char *unitats)
{
    if (!cami || (!vertexs && n)) return 1;
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, cami, "wt");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, cami);
        return 1;
    }
    ENVOLUPANT env{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    fprintf(f, "%s %d\n", etiqueta ? etiqueta : "POL", static_cast<int>(n));
    for (uint32_t k = 0; k < n; k++)
    {
        fprintf(f, "%f %f", vertexs[k].x, vertexs[k].y);
        fprintf(f, "\n");
        env.MinX = std::min(env.MinX, vertexs[k].x);
        env.MaxX = std::max(env.MaxX, vertexs[k].x);
        env.MinY = std::min(env.MinY, vertexs[k].y);
        env.MaxY = std::max(env.MaxY, vertexs[k].y);
    }
    fprintf(f, "0 0\n");
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, cami);
        return 1;
    }
    // The documentation of a one-ring text is that of a rectangle text with the ring's extent.
    return EscriuDocRectanglesVec(cami, &env, tipus_element, sistema_referencia, unitats) ? 1 : 0;
}
