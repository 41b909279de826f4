// `jpeg_ppm IN OUT`: the benchmark's 8192 x 8192 image IN decoded through the banded JPEG layer into
// OUT as the PPM that djpeg -pnm writes, so that both decoders can be timed as whole commands doing
// the same work (jpeg_bench's "BM_LecturaOrdre"). A command of its own, without Google Benchmark,
// linked with only the code and shared libraries it reaches (bench/CMakeLists.txt): the JPEG layer
// needs no operation of the upper floors but the message boxes, so the start registers those alone.
// Exit 0 done, 1 failure (after the library's message when the file is damaged), 2 wrong arguments.
#include "formats/jpeg_banded.h"
#include "startup/library_registrations.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
// The side of jpeg_bench's image: the PPM is that of the benchmark's files.
const uint32_t COSTAT = 8192;

int OrdrePPM(const char *entrada, const char *sortida)
{
    FILE *f = fopen(entrada, "rb");
    if (!f) return 1;
    LECTOR_JPEG_FRANGES *l = ObreLecturaJPEGFranges(f, entrada);
    FILE *o = l ? fopen(sortida, "wb") : nullptr;
    if (!o)
    {
        if (l) TancaLecturaJPEGFranges(l);
        fclose(f);
        return 1;
    }
    // The rows go through the C library's own stream buffer, as djpeg writes them, so that both
    // commands make the same writes. They come interleaved, as the PPM holds them.
    std::vector<uint8_t> rgb(3ull * COSTAT);
    int res = fprintf(o, "P6\n%u %u\n255\n", COSTAT, COSTAT) > 0 ? 0 : 1;
    for (uint32_t y = 0; y < COSTAT && res == 0; y++)
    {
        if (LlegeixFilaEntrellacadaJPEGFranges(l, rgb.data(), -1) != 0) res = 1;
        if (fwrite(rgb.data(), 1, rgb.size(), o) != rgb.size()) res = 1;
    }
    TancaLecturaJPEGFranges(l);
    fclose(f);
    if (fclose(o) != 0) res = 1;
    return res;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        fputs("usage: jpeg_ppm IN.jpg OUT.ppm\n", stderr);
        return 2;
    }
    KxRegistraInformesBiblioteca();
    return OrdrePPM(argv[1], argv[2]);
}
