#include "docrel/raster_doc.h"

#include "general/number_texts.h"
#include "general/strings.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

int PosaNoDataDocRaster(DOC_RASTER *doc, double valor)
{
    char text[32];
    const int codi = doc->type_code < 0 ? -doc->type_code : doc->type_code;
    // A double NODATA such as -2.9e+301 has no whole-number form: it keeps its digits.
    if (codi == 4 || codi == 8 || !(std::fabs(valor) < 9.2e18))
        FormataDouble9Xifres(text, valor);
    else
        snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(std::trunc(valor)));
    CopiaCadenaLimitada(doc->flag_value, text, sizeof doc->flag_value);
    doc->flag_defined = 1;
    return 0;
}
