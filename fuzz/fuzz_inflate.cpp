// Raw deflate streams (the members of KXZ packages), inflated by the package engine and by zlib:
// both must agree on whether the stream is good and, when it is, on every byte and the CRC.
#include "fuzz_support.h"

#include "kxz/engine.h"
#include "kxz/inflate.h"
#include "kxz/kxz.h"

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// zlib's answer: 1 a complete stream (its output in `sortida`), 0 a damaged or truncated one,
// -1 an output too large to compare.
int InflaZlib(const uint8_t *dades, size_t mida, std::string &sortida)
{
    z_stream z = {};
    if (inflateInit2(&z, -15) != Z_OK) return -1;
    z.next_in = const_cast<Bytef *>(dades);
    z.avail_in = static_cast<uInt>(mida);
    std::vector<unsigned char> tros(1 << 16);
    int r = Z_OK;
    while (r == Z_OK)
    {
        z.next_out = tros.data();
        z.avail_out = static_cast<uInt>(tros.size());
        r = inflate(&z, Z_NO_FLUSH);
        sortida.append(reinterpret_cast<const char *>(tros.data()), tros.size() - z.avail_out);
        if (sortida.size() > (64u << 20))
        {
            inflateEnd(&z);
            return -1;
        }
        if (r == Z_BUF_ERROR && z.avail_in == 0) break; // truncated
    }
    inflateEnd(&z);
    return r == Z_STREAM_END ? 1 : 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    ReiniciaEstatKXZ();
    std::string esperat;
    const int zlib = InflaZlib(dades, mida, esperat);
    if (zlib < 0) return 0;

    const std::string carpeta = kxfuzz::CarpetaNeta("inflate");
    const std::string cami_entrada = carpeta + "/stream", cami_sortida = carpeta + "/sortida";
    if (!kxfuzz::EscriuFitxer(cami_entrada, dades, mida)) return 0;
    FILE *entrada = fopen(cami_entrada.c_str(), "rb");
    FILE *sortida = fopen(cami_sortida.c_str(), "wb");
    if (!entrada || !sortida)
    {
        if (entrada) fclose(entrada);
        if (sortida) fclose(sortida);
        return 0;
    }
    const int64_t n = DescomprimeixMembreDeflate(entrada, sortida, 0, nullptr, nullptr);
    fclose(entrada);
    fclose(sortida);
    if (zlib == 1)
    {
        KX_FUZZ_COMPROVA(n == static_cast<int64_t>(esperat.size()));
        KX_FUZZ_COMPROVA(kxfuzz::LlegeixFitxer(cami_sortida) == esperat);
        KX_FUZZ_COMPROVA(CRCOperacio == crc32(0, reinterpret_cast<const Bytef *>(esperat.data()),
                                              static_cast<uInt>(esperat.size())));
    }
    else
        KX_FUZZ_COMPROVA(n == -1);
    return 0;
}
