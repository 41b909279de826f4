// The conversion record of the shapefile import: what the import knows about the layer it has
// just written, handed to the steps that run after it (the style import reads these members).
#pragma once

struct CONVERSIO_SHP
{
    // Kind of the new layer: ".pnt", ".arc" or ".pol", from the shapefile's shape type.
    const char *ExtensioCapa;
    // Path of the shapefile without its extension.
    const char *NomShapefile;
    // Path of the new layer without kind letter and extension.
    const char *CamiCapaSortida;
    // Path or URL of the style file beside the shapefile; null when there is none.
    const char *FitxerSLD;
};
