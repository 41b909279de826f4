#include "formats/img_dest_modules.h"

#include <cstring>

DESTI_MEMORIA *CreaModulDestiMemoria(j_decompress_ptr info)
{
    j_common_ptr comu = reinterpret_cast<j_common_ptr>(info);
    DESTI_MEMORIA *d =
        static_cast<DESTI_MEMORIA *>((*info->mem->alloc_small)(comu, JPOOL_IMAGE, sizeof(DESTI_MEMORIA)));
    memset(d, 0, sizeof *d);
    d->info = info;
    // Samples as decoded: a colour map would be lost on the way out.
    info->quantize_colors = FALSE;
    jpeg_calc_output_dimensions(info);
    d->pub.buffer = (*info->mem->alloc_sarray)(
        comu, JPOOL_IMAGE, info->output_width * static_cast<JDIMENSION>(info->output_components), 1);
    d->pub.files_buffer = 1;
    return d;
}

void CopiaFilaDestiMemoria(j_decompress_ptr info, DESTI_MEMORIA *modul, uint8_t *fila)
{
    memcpy(fila, modul->pub.buffer[0], info->output_width);
}

void CopiaFilaRGBDestiMemoria(j_decompress_ptr info, DESTI_MEMORIA *modul, uint8_t *const *plans)
{
    const JSAMPLE *s = modul->pub.buffer[0];
    const JDIMENSION n = info->output_width;
    if (info->output_components < 3)
    {
        for (int p = 0; p < 3; p++)
            memcpy(plans[p], s, n);
        return;
    }
    const int c = info->output_components;
    for (JDIMENSION i = 0; i < n; i++)
    {
        plans[0][i] = s[i * c];
        plans[1][i] = s[i * c + 1];
        plans[2][i] = s[i * c + 2];
    }
}
