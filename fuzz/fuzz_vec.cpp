// ".vec" text vector files as a user hands them over: the element count, the point loader with its
// label index, every vertex with the labels, the vertex and label counts, the polylines and rings
// of every label, the elements one label at a time, the labels, the ranges and the two centres.
// Besides the sanitizers: no loader takes memory for more vertices than the file has lines (the
// allocation limit sees a count believed too far), and the loaders agree on the vertex count of
// a file they all read.
#include "fuzz_support.h"

#include "general/memory_blocks.h"
#include "general/text_lists.h"
#include "vector/vec_ascii.h"
#include "vector/vec_files.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    const std::string carpeta = kxfuzz::CarpetaNeta("vec");
    const std::string cami = carpeta + "/capa.vec";
    if (!kxfuzz::EscriuFitxer(cami, dades, mida)) return 0;
    const std::string nom = kxfuzz::Windows(cami);

    DonaNombreElementsFitxerVectorial(nom.c_str());

    PUNTS_VEC punts;
    if (CarregaPuntsVec(&punts, nom.c_str()) == 0)
    {
        ENVOLUPANT env;
        for (uint32_t i = 0; i < punts.n_punts && i < 8; i++)
            DonaEnvolupantEtiquetaPuntsVec(&env, &punts, punts.etiquetes[i]);
        AlliberaPuntsVec(&punts);
    }

    uint32_t n_vertexs = 0, n_etiquetes = 0;
    char **etiquetes = nullptr;
    PUNT_2D *vertexs = CarregaVertexsVec(nom.c_str(), &n_vertexs, &n_etiquetes, &etiquetes);
    uint32_t comptats = 0, n_comptades = 0;
    uint8_t mes_llarga = 0;
    const int compta = ComptaVertexsVec(nom.c_str(), &comptats, &n_comptades, &mes_llarga);
    // Both read the same headers: a file the loader takes whole is counted alike.
    if (vertexs && compta) KX_FUZZ_COMPROVA(comptats == n_vertexs && n_comptades == n_etiquetes);
    free(vertexs);
    for (uint32_t i = 0; i < n_etiquetes; i++)
        free(etiquetes[i]);
    free(etiquetes);
    vertexs = CarregaVertexsVec(nom.c_str(), &n_vertexs, nullptr, nullptr);
    free(vertexs);

    // Polylines of every label, then rings, into the loaders' own growing stores.
    for (uint8_t flags : {uint8_t{LLEGEIX_VEC_LINIES}, uint8_t{0}})
    {
        FILE *f = fopen(cami.c_str(), "rb");
        if (!f) break;
        PUNT_2D *v = nullptr;
        double *z = nullptr;
        uint32_t *parts = nullptr, n_parts = 0, cap_v = 0, cap_p = 0;
        char etiqueta[MAX_ETIQUETA_VEC + 1];
        LlegeixLiniesVec(&v, &z, &parts, &n_parts, &cap_v, &cap_p, f, "*", etiqueta, flags);
        fclose(f);
        if (v) AlliberaGlobal(v);
        if (z) AlliberaGlobal(z);
        free(parts);
    }

    // One label after another, joined.
    if (FILE *f = fopen(cami.c_str(), "rb"))
    {
        PUNT_2D *v = nullptr;
        uint32_t *parts = nullptr, cap_v = 0, cap_p = 0, n_parts = 0;
        char etiqueta[MAX_ETIQUETA_VEC + 1];
        for (int i = 0; i < 64; i++)
            if (!LlegeixElementVecPerEtiqueta(f, etiqueta, sizeof etiqueta, &v, &cap_v, &parts, &cap_p, &n_parts,
                                              true) ||
                n_parts == 0)
                break;
        fclose(f);
        free(v);
        free(parts);
    }

    char **llista = nullptr;
    int n_llista = 0;
    if (DonaEtiquetesFitxerVec(nom.c_str(), &llista, &n_llista)) BuidaVectorCadenes(&llista, &n_llista);
    if (FILE *f = fopen(cami.c_str(), "rb"))
    {
        double x0, x1, y0, y1, z0, z1;
        DonaRangsVec(f, &x0, &x1, &y0, &y1, &z0, &z1);
        rewind(f);
        DonaRangZVec(f, &z0, &z1);
        rewind(f);
        DonaDecimalsVec(f);
        fclose(f);
    }
    PUNT_2D centre;
    DonaCentreMitjaVec(nom.c_str(), &centre);
    DonaCentreEnvolupantVec(nom.c_str(), &centre, nullptr);
    EsVector3D(nom.c_str(), false);
    return 0;
}
