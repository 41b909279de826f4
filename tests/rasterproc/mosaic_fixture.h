// Ground of the composite tests: IMG rasters with their ".rel" written into the test's folder
// (one band or several, of any cell type, with or without NODATA), and a request over them.
#pragma once

#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "helpers/message_fixture.h"
#include "img/row_nodata.h"
#include "rasterproc/mosaic_request.h"
#include "rel/metadata_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kxmosaic
{
using kxsuport::ENTORN_PROVA;
using kxsuport::ProvaAmbMissatges;

// One IMG raster: grid, cell type by name, NODATA (none when unset), reference system and
// units, and its cells row by row from the north (one vector per band).
struct RASTER_PROVA
{
    std::string nom; // "a.img"
    int32_t columnes = 4, files = 3;
    double min_x = 0, min_y = 0, cella_x = 1, cella_y = 0; // cella_y 0: square
    std::string tipus = "byte";
    bool te_nodata = false;
    double nodata = 0;
    std::string sist_ref = "UTM-31N-ETRS89";
    std::string unitats = "m";
    std::vector<std::vector<double>> bandes; // empty: zeros, one band
    std::vector<std::string> fitxers_bandes; // names of the band files, else "<nom>" (one band)

    RASTER_PROVA(std::string n, int32_t c, int32_t f, double x, double y, double cella)
        : nom(std::move(n)), columnes(c), files(f), min_x(x), min_y(y), cella_x(cella)
    {
    }
};

class MosaicTest : public ProvaAmbMissatges
{
  protected:
    PARAMETRES_MOSAIC p{};
    std::vector<std::string> noms;
    std::vector<char *> punters;

    MosaicTest() : ProvaAmbMissatges(ENTORN_PROVA{"kx_mosaic_"}) {}

    void SetUp() override
    {
        ProvaAmbMissatges::SetUp();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup((W(KX_DATA_DIR) + "\\").c_str());
    }
    void ReiniciaEstatProva() override { ReiniciaEstatMosaic(); }

    static void EscriuValor(std::string &s, const std::string &tipus, double v)
    {
        auto afegeix = [&](const void *b, size_t n) { s.append(static_cast<const char *>(b), n); };
        if (tipus == "byte")
        {
            uint8_t x = static_cast<uint8_t>(v);
            afegeix(&x, 1);
        }
        else if (tipus == "integer")
        {
            int16_t x = static_cast<int16_t>(v);
            afegeix(&x, 2);
        }
        else if (tipus == "uinteger")
        {
            uint16_t x = static_cast<uint16_t>(v);
            afegeix(&x, 2);
        }
        else if (tipus == "long")
        {
            int32_t x = static_cast<int32_t>(v);
            afegeix(&x, 4);
        }
        else if (tipus == "real")
        {
            float x = static_cast<float>(v);
            afegeix(&x, 4);
        }
        else
            afegeix(&v, 8);
    }

    // Writes the band files (plain types only) and the ".rel" beside the first one.
    void EscriuRaster(const RASTER_PROVA &r)
    {
        const size_t n_bandes = r.bandes.empty() ? 1 : r.bandes.size();
        std::vector<std::string> fitxers = r.fitxers_bandes;
        if (fitxers.empty()) fitxers.push_back(r.nom);
        const double cy = r.cella_y > 0 ? r.cella_y : r.cella_x;
        std::string llista, claus, seccions;
        for (size_t b = 0; b < n_bandes; b++)
        {
            const std::string fitxer = fitxers[std::min(b, fitxers.size() - 1)];
            std::string dades;
            const size_t n = static_cast<size_t>(r.columnes) * static_cast<size_t>(r.files);
            for (size_t i = 0; i < n; i++)
                EscriuValor(dades, r.tipus, r.bandes.empty() ? 0.0 : r.bandes[b][i]);
            Escriu(dir / fitxer, dades);
            const std::string nb = std::to_string(b + 1);
            const std::string nom_camp = "b" + nb;
            llista += (b ? "," : "") + nb;
            claus += "NomCamp_" + nb + "=" + nom_camp + "\n";
            seccions += "[ATTRIBUTE_DATA:" + nom_camp + "]\nNomFitxer=" + fitxer + "\n";
            if (fitxers.size() == 1 && n_bandes > 1) seccions += "canal=" + std::to_string(b + 1) + "\n";
            if (r.te_nodata) seccions += "NODATA=" + Num(r.nodata) + "\n";
        }
        const std::string base = r.nom.substr(0, r.nom.rfind('.'));
        EscriuTextWindows(
            dir / (base + "I.rel"),
            "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
            "[METADADES]\nFileIdentifier=" +
                base +
                "_1\n"
                "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=" +
                std::to_string(r.columnes) + "\nrows=" + std::to_string(r.files) +
                "\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=" + r.sist_ref +
                "\nunitats=" + r.unitats + "\n[EXTENT]\nMinX=" + Num(r.min_x) +
                "\nMaxX=" + Num(r.min_x + r.columnes * r.cella_x) + "\nMinY=" + Num(r.min_y) +
                "\nMaxY=" + Num(r.min_y + r.files * cy) + "\n[ATTRIBUTE_DATA]\nTipusCompressio=" + r.tipus +
                "\nIndexsNomsCamps=" + llista + "\n" + claus + seccions);
        ReiniciaCacheINI();
    }

    static std::string Num(double v)
    {
        char b[64];
        snprintf(b, sizeof b, "%.17g", v);
        return b;
    }

    // The request's inputs, by their names in the test's folder.
    void Entrades(const std::vector<std::string> &n)
    {
        noms.clear();
        for (const std::string &x : n)
            noms.push_back(Nom(x));
        punters.clear();
        for (std::string &x : noms)
            punters.push_back(x.data());
        p.NomsEntrada = punters.data();
        p.NEntrades = static_cast<uint32_t>(punters.size());
    }

    // A request for an IMG composite named `sortida` over `ambit` (mode 2).
    void Peticio(const std::string &sortida, const ENVOLUPANT &ambit, const char *ext = ".img")
    {
        nom_sortida = Nom(sortida);
        p.NomSortida = nom_sortida.c_str();
        p.ExtSortida = ext;
        p.ModeAmbit = 2;
        p.AmbitDemanat = ambit;
        p.NoDataSortida = ValorNoDadaRaster;
        p.ToleranciaMalla = 1e-6;
        p.Opcions = MOSAIC_NO_PREGUNTIS;
    }

    // Makes the entries array as the driver does.
    void CreaEntrades()
    {
        p.Entrades =
            static_cast<ENTRADA_MOSAIC *>(calloc(p.NEntrades ? p.NEntrades : 1, sizeof(ENTRADA_MOSAIC)));
    }

    // Frees what the process left in the request.
    void AlliberaPeticio()
    {
        for (uint32_t i = 0; p.Entrades && i < p.NEntradesAcceptades; i++)
            AlliberaMetaDades(p.Entrades[i].MD);
        free(p.Entrades);
        p.Entrades = nullptr;
        AlliberaMetaDades(p.MDSortida);
        p.MDSortida = nullptr;
        for (uint32_t i = 0; p.NomsBandesSortida && i < p.NBandesSortida; i++)
            free(p.NomsBandesSortida[i]);
        free(p.NomsBandesSortida);
        p.NomsBandesSortida = nullptr;
        free(p.NomRelSortida);
        p = PARAMETRES_MOSAIC{};
    }
    void TearDown() override
    {
        AlliberaPeticio();
        ProvaAmbMissatges::TearDown();
    }

    std::string nom_sortida;
};
} // namespace kxmosaic
