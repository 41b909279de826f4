/*
 * Gives every band of an image the georeference of its first band, taken from the world file.
 * Needs at least one band, since band 0 is used before the band count is looked at.
 */
#include "formats/world_file_bands.h"

#include "img/raster_bands.h"
#include "rel/band_summary.h"
#include "rel/metadata_record.h"
#include "rel/spatial_reference_sections.h"
#include "rel/world_files.h"

void GeoreferenciaBandesFitxerMon(METADADES_CAPA *md, bool copia_resolucio)
{
    auto *c = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    BANDA_RASTER *b0 = c->bandes;
    // A reference, so the read writes into band 0 itself and the loop spreads whatever it then
    // holds.
    ENVOLUPANT &e = b0->ambit.EXTENT;
    uint8_t geografic = 0;
    if (LlegeixFitxerMon(b0->NomFitxer, b0->columns, b0->rows, &e.MinX, &e.MaxX, &e.MinY, &e.MaxY, &b0->CellX,
                         &b0->CellY, &geografic))
        AssignaSistRefPerDefecteMD(md, geografic != 0);
    for (uint32_t i = 1; i < c->n_bandes; i++)
    {
        c->bandes[i].ambit.EXTENT = e;
        c->bandes[i].CellX = b0->CellX;
        c->bandes[i].CellY = b0->CellY;
        if (copia_resolucio)
        {
            c->bandes[i].ResolucioEscanneig_DPI = b0->ResolucioEscanneig_DPI;
            c->bandes[i].ResolucioEscanneig_Y_DPI = b0->ResolucioEscanneig_Y_DPI;
        }
    }
    ActualitzaMDDesDeBandes(md);
}
