// Tests of SDE layers on a synthetic server: layers and tables of the stand-in, links and their
// connection file in the test's folder, the suite's reference-system tables.
#pragma once

#include "helpers/sde_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/table_handle_types.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "refsys/refsys_tables.h"
#include "win32/windows.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// Layers of a synthetic server reached through links in the test's folder; the server takes the
// connection file's user without a password.
class CapesSDE : public ProvaSDE
{
  protected:
    void SetUp() override
    {
        ProvaSDE::SetUp();
        PreparaServidorCapes();
    }

    void ReiniciaEstatProva() override
    {
        ProvaSDE::ReiniciaEstatProva();
        ReiniciaCacheINI();
        TancaTaulesSistRef();
    }

    void TearDown() override
    {
        // Every coordinate reference and layer information the library handed out went back.
        for (int32_t t : {SDESTUB_COORDREF, SDESTUB_LAYERINFO, SDESTUB_RASCOLINFO, SDESTUB_RASTERINFO,
                          SDESTUB_RASBANDINFO, SDESTUB_STREAM})
            EXPECT_EQ(Creats(t), Alliberats(t)) << "kind " << t;
        ProvaSDE::TearDown();
    }

    void Capa(int32_t id, const char *taula, int32_t mascara, int32_t srid = 0,
              SE_ENVELOPE e = {400000, 4500000, 401000, 4501000})
    {
        Funcio<PFN_sdestub_add_layer>("sdestub_add_layer")(id, taula, "SHAPE", mascara, e.minx, e.miny,
                                                           e.maxx, e.maxy, 0, srid);
    }
    void Columna(const char *taula, const char *nom, int32_t tipus, int32_t mida, int32_t digits = 0,
                 int32_t row_id = 0)
    {
        Funcio<PFN_sdestub_add_column>("sdestub_add_column")(taula, nom, tipus, mida, digits, row_id);
    }

    // A vector link; `extra` adds lines to its main section or further sections.
    std::string Enllac(const char *nom, const char *taula, const std::string &extra = "",
                       const char *sds = "con.sds")
    {
        EscriuTextWindows(
            dir / nom,
            std::string(
                "[VERSIO]\nVers=4\nSubVers=3\n[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n"
                "[TAULA_PRINCIPAL]\nvia=SDE\nNomFitxer=") +
                sds + "\nTaula=" + taula + "\n" + extra);
        return Nom(nom);
    }
    std::string EnllacRaster(const char *nom, const char *taula, const std::string &extra = "")
    {
        EscriuTextWindows(
            dir / nom,
            std::string(
                "[VERSIO]\nVers=4\nSubVers=3\n[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n"
                "[ATTRIBUTE_DATA]\nvia=SDE\nNomFitxer=con.sds\nTaula=") +
                taula + "\n" + extra);
        return Nom(nom);
    }

    // A raster column 7 of table GIS.DEM with raster 3 and its bands (11 x 21 cells).
    void ColumnaRaster(int32_t srid = 0)
    {
        Funcio<PFN_sdestub_add_raster_column>("sdestub_add_raster_column")(7, "GIS.DEM", "RASTER", "heights");
        Funcio<PFN_sdestub_set_raster_column_srid>("sdestub_set_raster_column_srid")(7, srid);
        Funcio<PFN_sdestub_add_raster>("sdestub_add_raster")(7, 3, "2024");
        const SE_ENVELOPE e{0, 0, 100, 200};
        Funcio<PFN_sdestub_add_band>("sdestub_add_band")(3, 30, 1, "b1", SE_PIXEL_TYPE_16BIT_U, 11, 21, 8, 8,
                                                         0, &e, 1, 2.0, 900.0);
        Funcio<PFN_sdestub_add_band>("sdestub_add_band")(3, 31, 2, "b2", SE_PIXEL_TYPE_8BIT_U, 11, 21, 8, 8,
                                                         0, &e, 0, 0, 0);
        Columna("GIS.DEM", "OBJECTID", SE_INTEGER_TYPE, 10, 0, 1);
        Columna("GIS.DEM", "RASTER", SE_RASTER_TYPE, 0);
    }

    // A table of the one field OBJECTID (N 10) to read an import's rows into, and the handle
    // `taula` on it; the caller frees `*bd` with AlliberaBDXP.
    static void TaulaObjectID(BASE_DADES_XP **bd, TAULA_BD *taula)
    {
        *bd = CreaBDXP(1);
        ASSERT_EQ(AssignaCampBDXP(&(*bd)->Camp[0], "OBJECTID", "", 'N', 10, 0, 1), 1);
        PreparaEstructuraDBF(*bd);
        *taula = TAULA_BD{};
        taula->tipus = TAULA_BD_DBF;
        taula->taula = *bd;
    }

    // The status line of `c`: control 7 of a new window of class `classe`, whose procedure `proc`
    // sees the texts shown.
    static void LiniaEstat(CAPA_SDE &c, const char *classe, WNDPROC proc)
    {
        WNDCLASS wc{};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = classe;
        ASSERT_NE(RegisterClass(&wc), 0);
        HWND pare =
            CreateWindow(classe, "", WS_OVERLAPPED, 0, 0, 100, 40, nullptr, nullptr, nullptr, nullptr);
        CreateWindow(classe, "", WS_CHILD, 0, 0, 100, 20, pare,
                     reinterpret_cast<HMENU>(static_cast<intptr_t>(7)), nullptr, nullptr);
        c.hDlgEstat = pare;
        c.IdCtrlEstat = 7;
    }

    void Tanca(CAPA_SDE &c)
    {
        if (c.Connexio.Connexio) AlliberaConnexioPoolSDE(&c.Connexio);
        TancaCapaSDE(&c);
    }
};
