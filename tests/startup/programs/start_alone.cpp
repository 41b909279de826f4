// A program that starts the library as every program of the suite does, with IniciaStb and no
// other call, then prints what only the registrations of the upper floors make right: the
// service text of a system whose version cannot be read, the count of a vector record's old
// documentation and a raster composite of two small inputs.
//   kx_start_alone PROGRAM FOLDER   PROGRAM: the program whose folder holds the message tables
//                                   FOLDER: an empty folder for the composite's files
#include "general/library_state.h"
#include "general/messages.h"
#include "general/windows_wrappers.h"
#include "img/img_rows.h"
#include "img/row_nodata.h"
#include "rasterproc/mosaic_driver.h"
#include "rasterproc/mosaic_request.h"
#include "rel/layer_kind_operations.h"
#include "rel/metadata_record.h"
#include "win32/paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
const int COSTAT = 4;

// A byte IMG of COSTAT x COSTAT cells of `valor` with its ".rel", its lower left corner at x0.
bool EscriuEntrada(const std::string &carpeta, const std::string &base, int x0, double valor)
{
    const std::string img = carpeta + "/" + base + ".img";
    FILE *f = fopen(img.c_str(), "wb");
    if (!f) return false;
    std::vector<double> fila(COSTAT, valor);
    for (int r = 0; r < COSTAT; r++)
        EscriuFilaIMGDouble(f, fila.data(), 1, COSTAT, 1, 0);
    fclose(f);
    std::ofstream rel(carpeta + "/" + base + "I.rel", std::ios::binary);
    rel << "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n[METADADES]"
           "\r\nFileIdentifier="
        << base << "\r\n[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns=" << COSTAT << "\r\nrows=" << COSTAT
        << "\r\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=plane\r\nunitats=m\r\n"
           "[EXTENT]\r\nMinX="
        << x0 << "\r\nMaxX=" << x0 + COSTAT << "\r\nMinY=0\r\nMaxY=" << COSTAT
        << "\r\n[ATTRIBUTE_DATA]\r\nTipusCompressio=byte\r\nIndexsNomsCamps=1\r\nNomCamp_1=b1\r\n"
           "[ATTRIBUTE_DATA:b1]\r\nNomFitxer="
        << base << ".img\r\n";
    return static_cast<bool>(rel);
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) return 64;
    const std::string programa = KxRutaAWindows(argv[1]);
    if (IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) != 0) return 65;
    // The reference-system tables lie beside the message tables.
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(programa.substr(0, programa.find_last_of('\\') + 1).c_str());

    OSVERSIONINFO *versio = DonaInfoVersioWindows();
    printf("service: %s\n", versio ? versio->szCSDVersion : "(none)");
    free(versio);

    METADADES_CAPA *md = CreaMetaDades();
    if (!md) return 66;
    md->DescripcioGeneral.objects = 'A';
    printf("documents: %u\n", static_cast<unsigned>(DonaOperacionsTipusCapaMD().NombreDocs(md)));
    AlliberaMetaDades(md);

    const std::string carpeta = argv[2];
    if (!EscriuEntrada(carpeta, "e0", 0, 7) || !EscriuEntrada(carpeta, "e1", COSTAT, 9)) return 67;
    std::string noms[2] = {KxRutaAWindows(carpeta + "/e0.img"), KxRutaAWindows(carpeta + "/e1.img")};
    char *punters[2] = {noms[0].data(), noms[1].data()};
    const std::string sortida = KxRutaAWindows(carpeta + "/out.img");
    PARAMETRES_MOSAIC p{};
    p.NomSortida = sortida.c_str();
    p.ExtSortida = ".img";
    p.NEntrades = 2;
    p.NomsEntrada = punters;
    p.ModeAmbit = 1;
    p.NoDataSortida = ValorNoDadaRaster;
    p.ToleranciaMalla = 1e-6;
    p.Opcions = MOSAIC_NO_PREGUNTIS;
    printf("composite: %d\n", CreaMosaicRaster(&p));
    FinalitzaStb();
    return 0;
}
