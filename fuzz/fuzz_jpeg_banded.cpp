// JPEG files as a user hands them over, banded or plain: the size facts, the raster record, and
// the reader opened, some rows read in an order drawn from the input, then the same rows in order.
// Images of any declared size are opened; the rows read are every row up to a million pixels, the
// first rows beyond (kxfuzz::FilesALlegir), and at most 16 of them out of order (each may decode
// a sequential stream again up to its row; a stream of several scans is decoded once), which
// reaches every branch while each input stays quick. Besides the sanitizers: a row read out of
// order is the row read in order.
#include "fuzz_support.h"

#include "formats/jpeg_banded.h"
#include "formats/jpeg_metadata.h"
#include "rel/metadata_record.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The rows of the reader in the order given: the hash of each row read, 0 for a row that failed.
std::vector<size_t> Llegeix(LECTOR_JPEG_FRANGES *l, const std::vector<int32_t> &ordre)
{
    const uint32_t w = l->amplada;
    std::vector<uint8_t> p0(w), p1(w), p2(w);
    uint8_t *plans[3] = {p0.data(), p1.data(), p2.data()};
    std::vector<size_t> hash(
        ordre.empty() ? 0 : static_cast<size_t>(*std::max_element(ordre.begin(), ordre.end())) + 1, 0);
    for (int32_t r : ordre)
        if (LlegeixFilaJPEGFranges(l, plans, r) == 0)
        {
            std::string fila(reinterpret_cast<const char *>(p0.data()), w);
            if (DonaComponentsJPEGFranges(l) == 3)
            {
                fila.append(reinterpret_cast<const char *>(p1.data()), w);
                fila.append(reinterpret_cast<const char *>(p2.data()), w);
            }
            hash[static_cast<size_t>(r)] = std::hash<std::string>{}(fila) | 1;
        }
    return hash;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    const std::string carpeta = kxfuzz::CarpetaNeta("jpeg_banded");
    const std::string cami = carpeta + "/imatge.jpg";
    if (!kxfuzz::EscriuFitxer(cami, dades, mida)) return 0;
    const std::string windows = kxfuzz::Windows(cami);

    uint32_t columnes = 0, files = 0, bandes = 0;
    double dx = 0, dy = 0;
    if (DonaMidaImatgeJPEG(windows.c_str(), &columnes, &files, &bandes, &dx, &dy) != 0) return 0;
    KX_FUZZ_COMPROVA((bandes == 0 || bandes == 1 || bandes == 3) && dx >= 0 && dy >= 0);
    METADADES_CAPA *md = nullptr;
    if (LlegeixMDImatgeJPEG(windows.c_str(), &md) == 0) KX_FUZZ_COMPROVA(md != nullptr);
    AlliberaMetaDades(md);

    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) return 0;
    LECTOR_JPEG_FRANGES *l = ObreLecturaJPEGFranges(f, windows.c_str());
    KX_FUZZ_COMPROVA(l != nullptr);
    if (l)
    {
        KX_FUZZ_COMPROVA(l->total_files == static_cast<int32_t>(files) && l->amplada == columnes);
        // An order drawn from the input: a shuffle by a simple generator seeded with its bytes.
        const size_t a_llegir = kxfuzz::FilesALlegir(l->amplada, static_cast<uint32_t>(l->total_files));
        std::vector<int32_t> ordre(a_llegir);
        uint32_t llavor = static_cast<uint32_t>(mida);
        for (size_t i = 0; i < mida; i += 97)
            llavor = llavor * 31 + dades[i];
        for (size_t i = 0; i < ordre.size(); i++)
            ordre[i] = static_cast<int32_t>(i);
        for (size_t i = ordre.size(); i > 1; i--)
        {
            llavor = llavor * 1664525u + 1013904223u;
            std::swap(ordre[i - 1], ordre[llavor % i]);
        }
        if (ordre.size() > 16) ordre.resize(16);
        const std::vector<size_t> aleatori = Llegeix(l, ordre);
        ordre.resize(a_llegir);
        for (size_t i = 0; i < ordre.size(); i++)
            ordre[i] = static_cast<int32_t>(i);
        const std::vector<size_t> seguit = Llegeix(l, ordre);
        for (size_t i = 0; i < aleatori.size(); i++)
            KX_FUZZ_COMPROVA(aleatori[i] == 0 || seguit[i] == 0 || aleatori[i] == seguit[i]);
        TancaLecturaJPEGFranges(l);
    }
    fclose(f);
    return 0;
}
