// The steps the SDE arc and point importers share: what an import holds (released on every way
// out), the output's names, the stream and the shape, the joined table's file, the value buffers
// and the attribute record of a feature, the heights, the closing of the layer's file and its
// metadata written under the temporary name. Each importer keeps its own geometry and tables.
#pragma once

#include "dbf/dbf_descriptors.h"
#include "rel/layer_descriptor_sde.h"
#include "sde/sde_api.h"
#include "vector/height_section.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// The stream, the shape and its buffers, the attribute and joined tables, the heights' file and
// the temporary layer of an import. A derived importer releases its own files first.
struct RECURSOS_IMPORTACIO_SDE
{
    CAPA_SDE *capa = nullptr;
    BASE_DADES_XP *A = nullptr, *T = nullptr;
    bool T_obert = false;
    uint32_t *tipus_taula = nullptr;
    SE_STREAM stream = nullptr;
    uint8_t executada = 0;
    SE_SHAPE forma = nullptr;
    int32_t *off_parts = nullptr, *off_subparts = nullptr;
    SE_POINT *punts = nullptr;
    double *x = nullptr, *y = nullptr, *z = nullptr, *mesures = nullptr;
    FILE *fz = nullptr;
    char *nom_z = nullptr;
    char *temporal = nullptr;
    bool substituida = false;
    bool avisa_stream = false; // a stream that cannot be released is reported

    RECURSOS_IMPORTACIO_SDE() = default;
    RECURSOS_IMPORTACIO_SDE(const RECURSOS_IMPORTACIO_SDE &) = delete;
    RECURSOS_IMPORTACIO_SDE &operator=(const RECURSOS_IMPORTACIO_SDE &) = delete;
    ~RECURSOS_IMPORTACIO_SDE();
    // The shape and its buffers, once the reading pass is over.
    void AlliberaForma();
};

// The output's path with `ext` added when missing, and the path without extension. 0, or 1 after
// the internal-error message when the name leaves no room for the extension.
int DonaNomsSortidaSDE(const CAPA_SDE *capa, const char *ext, char *cami, size_t mida_cami, char *base,
                       size_t mida_base);
// A new stream (or shape) on the layer's connection: 0, or 1 after the SDE message.
int CreaStreamImportacioSDE(const CAPA_SDE *capa, SE_STREAM *stream);
int CreaFormaImportacioSDE(const CAPA_SDE *capa, SE_SHAPE *forma);
// The joined table's file created, opened again for writing and placed at its first record.
// 0, or 1 after the message; *obert tells whether the table was left open.
int CreaFitxerTaulaSDE(BASE_DADES_XP *T, const std::string &nom_dbf, bool *obert);
// The value buffers, sized for the widest of the texts (`maxw`) and of A's fields, and the record
// buffers of `registres` (each to its size). 0, or 1 after message 265.
int ReservaBuffersValorsSDE(const BASE_DADES_XP *A, uint32_t maxw, std::vector<char> &text,
                            std::vector<SE_WCHAR> &wide,
                            std::initializer_list<std::pair<std::vector<char> *, size_t>> registres = {});
// The current row's attributes into `registre_a` (blanked first). 0, or 1 after the message.
int OmpleRegistreAtributsSDE(const RECURSOS_IMPORTACIO_SDE &e, const std::vector<int32_t> &tipus,
                             std::vector<char> &registre_a, std::vector<char> &text,
                             std::vector<SE_WCHAR> &wide);
// The `n` heights of one element to the heights' file and its record to `registres`. 0, or 1
// after the message.
int EscriuAlcadesElementSDE(RECURSOS_IMPORTACIO_SDE &e, const double *z, uint32_t n, uint64_t *offset_z,
                            double *z_min, double *z_max, std::vector<REGISTRE_3D> &registres);
// Closes the layer's file: 0, or 1 after the disk-full message naming `nom`.
int TancaFitxerCapaSDE(FILE **f, const std::string &nom);
// The layer's metadata written as if the layer were `nom_temporal`, for the final name the
// output keeps; the output's name is restored after. True when written.
bool DesaMetaDadesTemporalsSDE(CAPA_SDE *capa, const char *sist_ref, BASE_DADES_XP **T, int tipus,
                               const char *fitxer_arcs, const std::string &nom_temporal);
