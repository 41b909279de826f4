/*
 * Opens raster layers of an SDE server, reads the description of their rasters and bands, and
 * names the files of their tiles. ObreCapaRasterSDE connects when needed and reads the layer's one
 * raster through LlegeixRasterSDE, while LlistaRastersColumnaSDE needs an open connection and
 * lists the rasters of a whole table. Both ways first resolve the column with
 * CercaColumnaRasterSDE and end by filling one record for each band with OmpleBandaRasterSDE.
 * Client calls are mostly chained on one result code, so that the first failure stops the chain
 * and is the one shown.
 */
#include "sde/sde_raster_columns.h"

#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/envelope.h"
#include "sde/sde_connection.h"
#include "sde/sde_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Clears the layer's status line at every exit.
struct EstatTemporal
{
    CAPA_SDE *capa;
    ~EstatTemporal() { MostraEstatSDE(capa->hDlgEstat, capa->IdCtrlEstat, ""); }
};

// The raster column's table as SQL names it: letters, digits, '_' and '.'; anything else could
// change the query and is refused.
bool EsNomTaulaSegur(const char *taula)
{
    // An empty name is refused too. GIS.ORTO_50 passes, while a space, a quote or a semicolon
    // fails the name, and so do accented letters.
    if (!taula[0]) return false;
    for (const char *p = taula; *p; p++)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '.'))
            return false;
    }
    return true;
}

// The bands of a raster into its records. 0 done, 1 failure (shown).
int LlegeixBandesRaster(SE_CONNECTION connexio, RASTER_SDE *raster)
{
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    SE_RASBANDINFO *llista = nullptr;
    int32_t n = 0;
    if (int32_t r = f.pSE_raster_get_bands(connexio, raster->InfoRaster, &llista, &n); r != SE_SUCCESS)
    {
        MostraErrorSDE(r);
        return 1;
    }
    if (n > 0)
    {
        raster->Bandes =
            static_cast<BANDA_RASTER_SDE *>(calloc(static_cast<size_t>(n), sizeof(BANDA_RASTER_SDE)));
        if (!raster->Bandes)
        {
            MostraSenseMemoria();
            f.pSE_rasterband_free_info_list(n, llista);
            return 1;
        }
    }
    // The count is stored before the bands are filled: if one fails, the records already cover it
    // and those after it, which still hold the zeros of calloc.
    raster->NBandes = n;
    for (int32_t i = 0; i < n; i++)
        if (OmpleBandaRasterSDE(llista[i], &raster->Bandes[i]) != 0)
        {
            f.pSE_rasterband_free_info_list(n, llista);
            return 1;
        }
    // The list belongs to the client library and is released on each way out; the records stay
    // valid because OmpleBandaRasterSDE has duplicated each band's description.
    f.pSE_rasterband_free_info_list(n, llista);
    return 0;
}
} // namespace

int ObreCapaRasterSDE(CAPA_SDE *capa)
{
    if (!capa) return 1;
    CursorEsperaSDE espera;
    if (!capa->Connexio.Connexio && ConnectaSDE(&capa->Connexio, capa->hDlgEstat, capa->IdCtrlEstat) != 0)
        return 1;
    // A layer with neither a table nor a column identifier has nothing to read yet; that counts as
    // success and leaves only the connection open.
    if (EsCadenaEnBlanc(capa->Taula) &&
        (!capa->InfoColumnaRaster || capa->InfoColumnaRaster->IdColumnaRaster == -1))
        return 0;
    if (capa->TipusCapa != 1)
    {
        MostraErrorMissatge(msg_general::Taula_s_no_columna_raster_SDE, capa->Taula);
        return 1;
    }
    if (LlegeixRasterSDE(capa) != 0)
    {
        // A failed reading may have left InfoRaster created, and LlegeixRasterSDE takes that
        // handle as the sign of a raster already read, so the column's data is released before
        // returning.
        AlliberaColumnaRasterSDE(capa->InfoColumnaRaster);
        return 1;
    }
    return 0;
}

int LlegeixRasterSDE(CAPA_SDE *capa)
{
    if (!capa) return 1;
    if (capa->hDlgEstat)
        MostraEstatMissatgeSDE(capa->hDlgEstat, capa->IdCtrlEstat, msg_general::Obtenint_raster_SDE);
    EstatTemporal estat{capa};
    COLUMNA_RASTER_SDE *c = capa->InfoColumnaRaster;
    if (!c) return 1;
    if (c->Raster.InfoRaster) return 0;
    if (CarregaDLLSDE() != 0) return 1;
    if (CercaColumnaRasterSDE(capa, capa->Taula, capa->ColumnaEspacial, &c->IdColumnaRaster,
                              &c->InfoColumna) != 0)
        return 1;
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    SE_CONNECTION connexio = capa->Connexio.Connexio;
    char descripcio[SE_MAX_DESCRIPTION_LEN + 1] = "";
    int32_t r = f.pSE_rasterinfo_create(&c->Raster.InfoRaster);
    if (r == SE_SUCCESS)
        r = f.pSE_raster_get_info_by_id(connexio, c->IdColumnaRaster, c->Raster.IdRaster,
                                        c->Raster.InfoRaster);
    if (r == SE_SUCCESS) r = f.pSE_rasterinfo_get_description(c->Raster.InfoRaster, descripcio);
    if (r != SE_SUCCESS)
    {
        MostraErrorSDE(r);
        return 1;
    }
    descripcio[SE_MAX_DESCRIPTION_LEN] = '\0';
    CopiaCadenaLimitada(c->Raster.DescripcioRaster, descripcio, sizeof c->Raster.DescripcioRaster);
    return LlegeixBandesRaster(connexio, &c->Raster);
}

// The search works both ways. With *id at -1 it looks the table up by name and fills in the
// identifier and the column; with any other value it asks by identifier and overwrites the table
// and the column with the server's names. An earlier description is freed first, as *info is about
// to be replaced.
int CercaColumnaRasterSDE(CAPA_SDE *capa, char *taula, char *columna, int32_t *id, SE_RASCOLINFO *info)
{
    if (!capa || !taula || EsCadenaEnBlanc(taula) || !columna || !id || !info) return 1;
    if (CarregaDLLSDE() != 0) return 1;
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    SE_CONNECTION connexio = capa->Connexio.Connexio;
    int32_t r;
    if (*info)
    {
        f.pSE_rascolinfo_free(*info);
        *info = nullptr;
    }
    if (*id == -1)
    {
        SE_RASCOLINFO *llista = nullptr;
        int32_t n = 0;
        if ((r = f.pSE_rastercolumn_get_info_list(connexio, &llista, &n)) != SE_SUCCESS)
        {
            MostraErrorSDE(r);
            return 1;
        }
        for (int32_t i = 0; i < n; i++)
        {
            char t[SE_QUALIFIED_TABLE_NAME + 1] = "", col[SE_MAX_COLUMN_LEN + 1] = "";
            // Leaving the loop here keeps the failed code in r, which is how the lines after it
            // tell an error from a table that is not in the list.
            if ((r = f.pSE_rascolinfo_get_raster_column(llista[i], t, col)) != SE_SUCCESS) break;
            t[SE_QUALIFIED_TABLE_NAME] = col[SE_MAX_COLUMN_LEN] = '\0';
            // The comparison is exact, letter case included, and the first entry for the table is
            // taken: the incoming name in columna is not looked at, only overwritten.
            if (strcmp(t, taula) != 0) continue;
            if ((r = f.pSE_rascolinfo_get_id(llista[i], id)) == SE_SUCCESS)
            {
                CopiaCadenaLimitada(columna, col, SE_MAX_COLUMN_LEN);
                ConverteixEntradaSDE(columna);
                // A description of its own is created and filled from the server, because the
                // entry of the list disappears when the list is freed below.
                if ((r = f.pSE_rascolinfo_create(info)) == SE_SUCCESS)
                    r = f.pSE_rastercolumn_get_info_by_id(connexio, *id, *info);
            }
            f.pSE_rastercolumn_free_info_list(n, llista);
            if (r != SE_SUCCESS)
            {
                MostraErrorSDE(r);
                return 1;
            }
            return 0;
        }
        f.pSE_rastercolumn_free_info_list(n, llista);
        if (r != SE_SUCCESS)
            MostraErrorSDE(r);
        else
            MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::Capa_no_es_al_servidor_SDE).c_str(),
                              taula);
        return 1;
    }
    char t[SE_QUALIFIED_TABLE_NAME + 1] = "", col[SE_MAX_COLUMN_LEN + 1] = "";
    if ((r = f.pSE_rascolinfo_create(info)) != SE_SUCCESS ||
        (r = f.pSE_rastercolumn_get_info_by_id(connexio, *id, *info)) != SE_SUCCESS ||
        (r = f.pSE_rascolinfo_get_raster_column(*info, t, col)) != SE_SUCCESS)
    {
        MostraErrorSDE(r);
        return 1;
    }
    t[SE_QUALIFIED_TABLE_NAME] = col[SE_MAX_COLUMN_LEN] = '\0';
    CopiaCadenaLimitada(taula, t, MIDA_TAULA_SDE);
    CopiaCadenaLimitada(columna, col, SE_MAX_COLUMN_LEN);
    ConverteixEntradaSDE(columna);
    return 0;
}

int OmpleBandaRasterSDE(SE_RASBANDINFO font, BANDA_RASTER_SDE *banda)
{
    if (!banda) return 1;
    if (CarregaDLLSDE() != 0) return 1;
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    char nom[SE_MAX_DESCRIPTION_LEN + 1] = "";
    SE_POINT origen{};
    int32_t r = f.pSE_rasbandinfo_create(&banda->InfoBanda);
    if (r == SE_SUCCESS) r = f.pSE_rasbandinfo_duplicate(font, banda->InfoBanda);
    if (r == SE_SUCCESS) r = f.pSE_rasbandinfo_get_id(font, &banda->IdBanda);
    if (r == SE_SUCCESS) r = f.pSE_rasbandinfo_get_band_number(font, &banda->NumeroBanda);
    if (r == SE_SUCCESS) r = f.pSE_rasbandinfo_get_band_name(font, nom);
    if (r == SE_SUCCESS) r = f.pSE_rasbandinfo_get_band_size(font, &banda->Columnes, &banda->Files);
    if (r == SE_SUCCESS) r = f.pSE_rasbandinfo_get_max_level(font, &banda->NivellMaxim);
    if (r == SE_SUCCESS)
    {
        banda->TePaleta = f.pSE_rasbandinfo_has_colormap(font);
        banda->TeEstadistiques = f.pSE_rasbandinfo_has_stats(font);
        banda->TeTransformacions = f.pSE_rasbandinfo_has_transform_list(font);
        r = f.pSE_rasbandinfo_get_compression_type(font, &banda->CodiCompressio);
    }
    if (r == SE_SUCCESS) r = f.pSE_rasbandinfo_get_pixel_type(font, &banda->CodiPixel);
    if (r == SE_SUCCESS)
        r = f.pSE_rasbandinfo_get_tile_size(font, &banda->ColumnesTessela, &banda->FilesTessela);
    if (r == SE_SUCCESS) r = f.pSE_rasbandinfo_get_tile_origin(font, &origen);
    if (r == SE_SUCCESS) r = f.pSE_rasbandinfo_get_extent(font, &banda->Ambit);
    if (r == SE_SUCCESS)
    {
        // The cell size divides by one less than the number of columns, so the extent is taken as
        // running between the centres of the outer cells: 100 columns from 0 to 990 give 990 / 99
        // = 10. A band of one column and one row gets 0.
        banda->OrigenTesselaX = origen.x;
        banda->OrigenTesselaY = origen.y;
        // A band one column wide has no cell width of its own: its height stands for it, or none.
        if (banda->Columnes > 1)
            banda->MidaCella = (banda->Ambit.maxx - banda->Ambit.minx) / (banda->Columnes - 1);
        else if (banda->Files > 1)
            banda->MidaCella = (banda->Ambit.maxy - banda->Ambit.miny) / (banda->Files - 1);
        else
            banda->MidaCella = 0;
        r = f.pSE_rasbandinfo_get_time(font, 1, &banda->Temps1);
    }
    if (r == SE_SUCCESS) r = f.pSE_rasbandinfo_get_time(font, 2, &banda->Temps2);
    if (r == SE_SUCCESS && banda->TeEstadistiques == 1)
    {
        r = f.pSE_rasbandinfo_get_stats_max(font, &banda->Maxim);
        if (r == SE_SUCCESS) r = f.pSE_rasbandinfo_get_stats_min(font, &banda->Minim);
    }
    else if (r == SE_SUCCESS)
    {
        // Any answer other than 1 is stored as 0, and the two limits get the same constant with
        // opposite signs in place of real statistics.
        banda->TeEstadistiques = 0;
        banda->Minim = VALOR_ENVOLUPANT_BUIT;
        banda->Maxim = -VALOR_ENVOLUPANT_BUIT;
    }
    nom[SE_MAX_DESCRIPTION_LEN] = '\0';
    CopiaCadenaLimitada(banda->NomBanda, nom, sizeof banda->NomBanda);
    if (r != SE_SUCCESS)
    {
        MostraErrorSDE(r);
        return 1;
    }
    return 0;
}

int LlistaRastersColumnaSDE(CAPA_SDE *capa, LLISTA_RASTERS_SDE *llista)
{
    if (!capa || !capa->Connexio.Connexio || !llista) return 1;
    if (CarregaDLLSDE() != 0) return 1;
    if (CercaColumnaRasterSDE(capa, llista->Taula, llista->Columna, &llista->IdColumnaRaster,
                              &llista->InfoColumna) != 0)
        return 1;
    // The fixed part of the query takes 19 characters, so a name of up to 492 fits with its
    // terminator; snprintf returns the length it would need, and a cut query is refused instead of
    // sent.
    char sql[512];
    // The table's name goes into the query text: only a plain SQL name is taken.
    if (!EsNomTaulaSegur(llista->Taula) ||
        snprintf(sql, sizeof sql, "select RASTER from %s", llista->Taula) >= static_cast<int>(sizeof sql))
    {
        MostraErrorMissatge(msg_general::Taula_s_no_columna_raster_SDE, llista->Taula);
        return 1;
    }
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    SE_CONNECTION connexio = capa->Connexio.Connexio;
    SE_STREAM stream = nullptr;
    int32_t id = 0;
    int16_t indicador = 0;
    int32_t r = f.pSE_stream_create(connexio, &stream);
    if (r != SE_SUCCESS)
    {
        MostraErrorSDE(r);
        return 1;
    }
    // Frees the stream on the failures that follow. SE_SUCCESS as code means that the message has
    // already been shown.
    auto falla = [&](int32_t codi)
    {
        if (codi != SE_SUCCESS) MostraErrorSDE(codi);
        f.pSE_stream_free(stream);
        return 1;
    };
    if ((r = f.pSE_stream_prepare_sql(stream, sql)) != SE_SUCCESS ||
        (r = f.pSE_stream_bind_output_column(stream, 1, &id, &indicador)) != SE_SUCCESS ||
        (r = f.pSE_stream_execute(stream)) != SE_SUCCESS)
        return falla(r);
    // The list is filled again from the start: the earlier array is released, so Rasters must be
    // null or come from malloc, calloc or realloc.
    free(llista->Rasters);
    llista->NRasters = 0;
    llista->NRastersReservats = 10;
    llista->Rasters = static_cast<RASTER_SDE *>(calloc(10, sizeof(RASTER_SDE)));
    if (!llista->Rasters)
    {
        llista->NRastersReservats = 0;
        MostraSenseMemoria();
        return falla(SE_SUCCESS);
    }
    while ((r = f.pSE_stream_fetch(stream)) == SE_SUCCESS)
    {
        if (llista->NRasters == llista->NRastersReservats)
        {
            // The result goes to a separate pointer, so the old array stays in the list if there
            // is no memory. realloc does not clear what it adds: growing from 10 to 20, records 10
            // to 19 are zeroed below.
            auto *nous = static_cast<RASTER_SDE *>(realloc(
                llista->Rasters, static_cast<size_t>(llista->NRastersReservats + 10) * sizeof(RASTER_SDE)));
            if (!nous)
            {
                MostraSenseMemoria();
                return falla(SE_SUCCESS);
            }
            memset(nous + llista->NRastersReservats, 0, 10 * sizeof(RASTER_SDE));
            llista->Rasters = nous;
            llista->NRastersReservats += 10;
        }
        if (indicador == SE_IS_NULL_VALUE) continue;
        RASTER_SDE &raster = llista->Rasters[llista->NRasters];
        raster.IdRaster = id;
        raster.Nivell = -1;
        char descripcio[SE_MAX_DESCRIPTION_LEN + 1] = "";
        int32_t e = f.pSE_rasterinfo_create(&raster.InfoRaster);
        // Counted before the checks, so that a raster whose reading fails is still part of the
        // list, with the handle it may hold.
        llista->NRasters++;
        if (e == SE_SUCCESS)
            e = f.pSE_raster_get_info_by_id(connexio, llista->IdColumnaRaster, id, raster.InfoRaster);
        if (e == SE_SUCCESS) e = f.pSE_rasterinfo_get_description(raster.InfoRaster, descripcio);
        if (e != SE_SUCCESS) return falla(e);
        descripcio[SE_MAX_DESCRIPTION_LEN] = '\0';
        CopiaCadenaLimitada(raster.DescripcioRaster, descripcio, sizeof raster.DescripcioRaster);
    }
    if (r != SE_FINISHED) return falla(r);
    f.pSE_stream_free(stream);
    if (llista->NRasters < 1)
    {
        MostraErrorMissatge(msg_general::Taula_s_no_columna_raster_SDE, llista->Taula);
        return 1;
    }
    for (int32_t i = 0; i < llista->NRasters; i++)
        if (LlegeixBandesRaster(connexio, &llista->Rasters[i]) != 0) return 1;
    return 0;
}

char *NomFitxerTesselaSDE(char *desti, const char *carpeta, const char *prefix, const char *taula,
                          int32_t id_raster, int32_t banda, int32_t nivell, int32_t columna, int32_t fila,
                          const char *extensio)
{
    if (!desti) return desti;
    // desti must have room for MIDA_CAMI bytes; a longer name is cut. Prefix t_, table GIS.ORTO,
    // raster 5, band 1, level 0, column 2 and row 3 give t_GIS.ORTO_r5_b1_l0_i2_j3, and the loop
    // turns the dot into an underscore.
    snprintf(desti, MIDA_CAMI, "%s%s_r%d_b%d_l%d_i%d_j%d", prefix ? prefix : "", taula ? taula : "",
             id_raster, banda, nivell, columna, fila);
    for (char *p = desti; *p; p++)
        if (*p == '.' || !EsCaracterNomFitxer(*p)) *p = '_';
    const size_t n = strlen(desti);
    // The extension is added after the replacement so that its dot survives, and the folder is
    // applied last so that its separators do too.
    if (extensio) CopiaCadenaLimitada(desti + n, extensio, MIDA_CAMI - n);
    if (carpeta) ResolCamiRelatiu(carpeta, desti, true);
    return desti;
}
