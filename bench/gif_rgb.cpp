// `gif_rgb IN OUT`: the GIF layer decoding IN into OUT as gif2rgb -1 writes it (one file of RGB
// triplets, row after row), so that both decoders can be timed as whole commands doing the same
// work (gif_bench's "BM_LecturaGIFOrdre"). A command of its own, without Google Benchmark, linked
// with only the code and shared libraries it reaches (bench/CMakeLists.txt): the GIF layer needs
// no operation of the upper floors but the message boxes, so the start registers those alone.
// Exit 0 done, 1 failure (after the library's message), 2 wrong arguments.
#include "formats/gif_access.h"
#include "startup/library_registrations.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
int OrdreRGB(const char *entrada, const char *sortida)
{
    FILE *f = fopen(entrada, "rb");
    if (!f)
    {
        perror(entrada);
        return 1;
    }
    LECTOR_GIF *l = ObreLecturaGIF(f, entrada);
    FILE *o = l ? fopen(sortida, "wb") : nullptr;
    if (!o)
    {
        if (l)
        {
            perror(sortida);
            TancaLecturaGIF(l);
        }
        fclose(f);
        return 1;
    }
    // The rows go through the C library's own stream buffer, as gif2rgb writes them, so that both
    // commands make the same writes.
    const uint32_t amplada = l->info.image_width;
    std::vector<JSAMPLE> fila(amplada), rgb(3ull * amplada);
    JSAMPLE *p[1] = {fila.data()};
    int r = 0;
    // A file without a colour table gives its indices as grey.
    JSAMPLE grisos[256];
    for (int i = 0; i < 256; i++)
        grisos[i] = static_cast<JSAMPLE>(i);
    const JSAMPLE *mapa[3] = {grisos, grisos, grisos};
    if (l->mapa_colors)
        for (int c = 0; c < 3; c++)
            mapa[c] = l->mapa_colors[c];
    while (LlegeixFilaGIF(l, p) == 0)
    {
        JSAMPLE *t = rgb.data();
        for (uint32_t x = 0; x < amplada; x++, t += 3)
        {
            t[0] = mapa[0][fila[x]];
            t[1] = mapa[1][fila[x]];
            t[2] = mapa[2][fila[x]];
        }
        if (fwrite(rgb.data(), 1, rgb.size(), o) != rgb.size()) r = 1;
    }
    if (l->fallat) r = 1;
    TancaLecturaGIF(l);
    fclose(f);
    if (fclose(o) != 0) r = 1;
    return r;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        fputs("usage: gif_rgb IN.gif OUT.rgb\n", stderr);
        return 2;
    }
    KxRegistraInformesBiblioteca();
    return OrdreRGB(argv[1], argv[2]);
}
