// Binary vector files (".pnt", ".nod", ".arc", ".pol") as a user hands them over. The input is the
// kind (first byte: 0 points, 1 nodes, 2 arcs, 3 polygons), the length of the layer file (u32,
// little-endian), the layer file, and the rest: the companion file that holds the vertices of
// nodes and polygons (an ".arc"), or for arcs their node file. A polygon layer finds its arcs
// through its ".rel", written here. Read: the element count, the headers and every kind of record,
// the height section with its ranges (checked, then repaired and checked again), the envelope,
// the polygon layer whole and its summary, the topology index, and the check of a node file.
// Besides the sanitizers: after a repair that succeeded, a second check finds the heights of
// every element as recorded.
#include "fuzz_support.h"

#include "vector/height_ranges.h"
#include "vector/height_section.h"
#include "vector/layer_extents.h"
#include "vector/node_file_check.h"
#include "vector/polygon_rings.h"
#include "vector/topology_index.h"
#include "vector/topology_records.h"
#include "vector/vec_files.h"
#include "vector/vector_header.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Reads the header and the records of one file of the kind.
void LlegeixRegistres(const std::string &posix, const char *ext, const std::string &nom)
{
    FILE *f = fopen(posix.c_str(), "rb");
    if (!f) return;
    CAPCALERA_VECTOR cap;
    if (LlegeixCapcaleraVectorV11(f, ext, &cap, nom.c_str()) == 0)
    {
        const std::string e = ext;
        if (e == "arc")
        {
            if (REGISTRE_ARC *arcs = LlegeixRegistresArcs(f, cap.n_elements, nom.c_str(), true))
            {
                double minim, maxim;
                if (REGISTRE_3D *r = LlegeixRegistres3DArcs(f, arcs, cap.n_elements, &minim, &maxim))
                {
                    for (uint32_t i = 0; i < cap.n_elements && i < 16; i++)
                        LlegeixZVertex(f, 0, arcs[i].n_vertexs, &r[i], 0);
                    free(r);
                }
                free(arcs);
            }
        }
        else if (e == "nod")
            free(LlegeixRegistresNodes(f, cap.n_elements, nom.c_str(), true));
        else if (e == "pnt")
        {
            double minim, maxim;
            if (REGISTRE_3D *r = LlegeixRegistres3DPunts(f, cap.n_elements, &minim, &maxim))
            {
                for (uint32_t i = 0; i < cap.n_elements && i < 16; i++)
                    LlegeixZPunt(f, &r[i], 0);
                free(r);
            }
        }
    }
    fclose(f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    if (mida < 5) return 0;
    static const char *const kExtensions[] = {"pnt", "nod", "arc", "pol"};
    const char *ext = kExtensions[dades[0] & 3];
    const size_t n_capa = dades[1] | dades[2] << 8 | dades[3] << 16 | static_cast<size_t>(dades[4]) << 24;
    const uint8_t *capa = dades + 5;
    const size_t resta = mida - 5;
    const size_t n = n_capa < resta ? n_capa : resta;
    const std::string carpeta = kxfuzz::CarpetaNeta("vector_bin");
    const std::string base = carpeta + "/capa";
    const std::string fitxer = base + "." + ext;
    if (!kxfuzz::EscriuFitxer(fitxer, capa, n)) return 0;
    const std::string companyia = std::string(ext) == "arc" ? base + ".nod" : base + ".arc";
    if (std::string(ext) != "pnt" && !kxfuzz::EscriuFitxer(companyia, capa + n, resta - n)) return 0;
    if (std::string(ext) == "pol" &&
        !kxfuzz::EscriuFitxer(base + "P.rel", "[VERSIO]\r\nVersMetaDades=4\r\nSubVersMetaDades=3\r\n\r\n"
                                              "[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=capa.arc\r\n"))
        return 0;
    const std::string nom = kxfuzz::Windows(fitxer);

    DonaNombreElementsFitxerVectorial(nom.c_str());
    LlegeixRegistres(fitxer, ext, nom);
    if (std::string(ext) != "pnt") LlegeixRegistres(companyia, companyia.substr(companyia.size() - 3).c_str(),
                                                    kxfuzz::Windows(companyia));
    ENVOLUPANT env;
    LlegeixEnvolupantVector(&env, nom.c_str());
    LlegeixEnvolupantCapcaleraVector(nom.c_str(), &env);
    TeSeccio3D(nom.c_str());
    double minim, maxim;
    LlegeixRangZFitxer(nom.c_str(), &minim, &maxim);

    double mc, xc, md, xd;
    const int comprovacio = ComprovaRangsZ(nom.c_str(), &mc, &xc, &md, &xd, false);
    if (comprovacio != RANGS_Z_NO_LLEGITS && ComprovaRangsZ(nom.c_str(), &mc, &xc, &md, &xd, true) !=
                                                    RANGS_Z_NO_LLEGITS)
    {
        // Every element's recorded range is right once repaired.
        const int despres = ComprovaRangsZ(nom.c_str(), &mc, &xc, &md, &xd, false);
        KX_FUZZ_COMPROVA(despres != RANGS_Z_ELEMENT_DIFERENT);
    }

    if (std::string(ext) == "pol")
    {
        CAPA_POLIGONS capa_pol{};
        CarregaCapaPoligons(nom.c_str(), &capa_pol, false);
        AlliberaCapaPoligons(&capa_pol);
        RESUM_CAPA_POLIGONS resum;
        ResumCapaPoligons(nom.c_str(), &resum);
        INDEX_TOPOLOGIC index{};
        CarregaIndexTopologic(nom.c_str(), kxfuzz::Windows(companyia).c_str(), &index);
        AlliberaIndexTopologic(&index);
    }
    else if (std::string(ext) == "arc")
    {
        INDEX_TOPOLOGIC index{};
        CarregaIndexTopologic(nullptr, nom.c_str(), &index);
        AlliberaIndexTopologic(&index);
    }
    else if (std::string(ext) == "nod")
        ComprovaFitxerNodes(nom.c_str(), false);
    return 0;
}
