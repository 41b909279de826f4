/*
 * Compares palettes, maps a reader's colours to a target palette and adds the reserved colours to
 * a copy of a palette. A palette is three rows, one per channel, so colour i is mapa[0][i],
 * mapa[1][i], mapa[2][i]. A transparent entry is neither offered as a match nor replaced, since
 * its index and not its colour decides what is seen. CreaCorrespondenciaColors leaves its result
 * in the reader, where LlegeixFilaGIF applies it to the rows.
 */
#include "formats/gif_access.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"

#include <cstdlib>
#include <cstring>
#include <string>

// The order is the priority: a palette of 250 colours has room to append just the first six, from
// blue to magenta, and the others depend on the replacement stage.
const uint8_t ColorsReservatsGIF[30][3] = {
    {0, 0, 255},     {0, 255, 255},   {0, 255, 0},     {255, 255, 0},   {255, 0, 0},     {255, 0, 255},
    {191, 191, 191}, {0, 128, 255},   {128, 0, 255},   {0, 255, 128},   {128, 255, 0},   {255, 128, 0},
    {255, 0, 128},   {128, 255, 255}, {128, 128, 255}, {128, 255, 128}, {255, 128, 255}, {255, 128, 128},
    {255, 255, 128}, {128, 128, 128}, {0, 0, 128},     {0, 128, 128},   {0, 128, 0},     {128, 128, 0},
    {128, 0, 0},     {128, 0, 128},   {64, 64, 64},    {0, 0, 0},       {255, 255, 255}, {0, 0, 0},
};

int EsborraFitxerGIF(const char *cami)
{
    if (!cami) return 0;
    std::string nom(strlen(cami) + 1, '\0');
    if (!CopiaCamiSenseExtensio(nom.data(), nom.size(), cami)) return 0;
    // Cuts the string at its terminator; otherwise ".gif" would be appended after the leftover
    // null characters and be lost to c_str().
    nom.resize(strlen(nom.c_str()));
    nom += ".gif";
    EsborraFitxer(nom.c_str());
    return 0;
}

// What counts is zero or not zero: a transparency mismatch gives 1 whichever side has it, so the
// sign gives no order.
int ComparaMapesColors(JSAMPLE *const *mapa_a, uint32_t n_a, uint32_t transparencia_a, uint8_t index_a,
                       JSAMPLE *const *mapa_b, uint32_t n_b, uint32_t transparencia_b, uint8_t index_b)
{
    if (n_a != n_b) return static_cast<int>(n_a) - static_cast<int>(n_b);
    if ((transparencia_a != 0) != (transparencia_b != 0)) return 1;
    if (transparencia_a && index_a != index_b) return static_cast<int>(index_a) - static_cast<int>(index_b);
    if (n_a == 0) return 0;
    if (!mapa_a || !mapa_b) return mapa_a == mapa_b ? 0 : 1;
    for (uint32_t i = 0; i < n_a && i < 256; i++)
        for (int c = 0; c < 3; c++)
            if (mapa_a[c][i] != mapa_b[c][i]) return static_cast<int>(mapa_a[c][i]) - static_cast<int>(mapa_b[c][i]);
    return 0;
}

namespace
{
// The candidate of the target nearest to (r, g, b); -1 when there is none.
int MesProper(JSAMPLE *const *mapa, uint32_t n, bool salta, uint8_t index_salta, int r, int g, int b, bool quadrat,
              long *millor_distancia)
{
    // -1 means no candidate yet, so the first one is taken whatever its distance. The strict
    // comparison below then keeps the lowest index among equals.
    int millor = -1;
    long millor_d = 0;
    for (uint32_t j = 0; j < n && j < 256; j++)
    {
        // An opaque colour must not land on the transparent index, or its pixels would disappear.
        if (salta && j == index_salta) continue;
        const long dr = r - mapa[0][j], dg = g - mapa[1][j], db = b - mapa[2][j];
        const long d = quadrat ? dr * dr + dg * dg + db * db : labs(dr) + labs(dg) + labs(db);
        if (millor < 0 || d < millor_d)
        {
            millor = static_cast<int>(j);
            millor_d = d;
            if (d == 0) break;
        }
    }
    *millor_distancia = millor_d;
    return millor;
}
} // namespace

int CreaCorrespondenciaColors(LECTOR_GIF *l, JSAMPLE *const *mapa, uint32_t n_colors, uint32_t transparencia,
                              uint8_t index_transparent)
{
    if (!l || l->fallat || !mapa) return 1;
    // Taken from the reader's image pool, so it is released with the container.
    if (!l->taula_index)
        l->taula_index = static_cast<uint8_t *>(
            (*l->info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&l->info), JPOOL_IMAGE, 256));
    memset(l->taula_index, 0, 256);
    if (!l->mapa_colors) return 0;
    for (int i = 0; i < l->n_colors && i < 256; i++)
    {
        // When the target has no transparency, the transparent colour is matched by its RGB values
        // like the others.
        if (l->transparencia && i == l->index_transparent && transparencia)
        {
            l->taula_index[i] = index_transparent;
            continue;
        }
        const int r = l->mapa_colors[0][i], g = l->mapa_colors[1][i], b = l->mapa_colors[2][i];
        long d = 0;
        int millor = MesProper(mapa, n_colors, transparencia != 0, index_transparent, r, g, b, false, &d);
        // Squaring favours differences spread over the channels. A candidate off by (40, 0, 0) has
        // sum 40 and square 1600, one off by (15, 15, 15) has 45 and 675: the sum picks the first,
        // the square the second.
        if (millor >= 0 && d > 30) millor = MesProper(mapa, n_colors, transparencia != 0, index_transparent, r, g, b, true, &d);
        // -1 comes back when the target offers nothing, for example when its one entry is the
        // transparent one.
        l->taula_index[i] = static_cast<uint8_t>(millor < 0 ? 0 : millor);
    }
    return 0;
}

int AfegeixColorsReservatsPaleta(JSAMPLE ***paleta, uint32_t *n_sortida, JSAMPLE *const *mapa, uint32_t n_colors,
                                 uint32_t transparencia, uint8_t index_transparent)
{
    // More than 256 colours would overrun the rows of the block. This refusal shows no message.
    if (!paleta || !n_sortida || !mapa || n_colors > 256) return 1;
    JSAMPLE **files = static_cast<JSAMPLE **>(malloc(3 * sizeof(JSAMPLE *)));
    JSAMPLE *bloc = static_cast<JSAMPLE *>(calloc(768, 1));
    if (!files || !bloc)
    {
        free(files);
        free(bloc);
        MostraSenseMemoria();
        return 1;
    }
    files[0] = bloc;
    files[1] = bloc + 256;
    files[2] = bloc + 512;
    for (int c = 0; c < 3; c++)
        memcpy(files[c], mapa[c], n_colors);
    // With 240 colours, 16 reserved ones are appended and 14 are left for the replacement below;
    // with 226 or fewer all 30 fit.
    uint32_t n = n_colors;
    int reservat = 0;
    for (; reservat < 30 && n < 256; reservat++, n++)
        for (int c = 0; c < 3; c++)
            files[c][n] = ColorsReservatsGIF[reservat][c];
    *paleta = files;
    *n_sortida = n;

    // No room left: a reserved colour is present when the palette holds it to the upper four bits;
    // else it takes the place of the second of two entries equal to s bits, s growing from 3.
    const auto salta = [&](uint32_t j) { return transparencia && j == index_transparent; };
    // Kept from one reserved colour to the next, so the tolerance does not narrow again. With s at
    // 3, 200 and 207 are equal (both 25) but 208 is not (26). Once s reaches 8, reserved colours
    // not yet present are left out and the result is still 0.
    int s = 3;
    for (; reservat < 30; reservat++)
    {
        const uint8_t *rc = ColorsReservatsGIF[reservat];
        bool present = false;
        // A reserved 128 is matched by 128 to 143, and a reserved 191 by 176 to 191.
        for (uint32_t j = 0; j < n_colors && !present; j++)
            if (!salta(j) && (mapa[0][j] >> 4) == (rc[0] >> 4) && (mapa[1][j] >> 4) == (rc[1] >> 4) &&
                (mapa[2][j] >> 4) == (rc[2] >> 4))
                present = true;
        if (present) continue;
        bool posat = false;
        while (s < 8 && !posat)
        {
            for (uint32_t j = 0; j < n_colors && !posat; j++)
            {
                if (salta(j)) continue;
                // Only entries of the palette itself give way: the reserved colours already placed
                // stay.
                for (uint32_t k = j + 1; k < n_colors && !posat; k++)
                {
                    if (salta(k)) continue;
                    if ((files[0][j] >> s) == (files[0][k] >> s) && (files[1][j] >> s) == (files[1][k] >> s) &&
                        (files[2][j] >> s) == (files[2][k] >> s))
                    {
                        // Entry j stays and stands for both. Pixels that still use index k would
                        // now show the reserved colour, unless they are remapped to the new
                        // palette.
                        for (int c = 0; c < 3; c++)
                            files[c][k] = rc[c];
                        posat = true;
                    }
                }
            }
            if (!posat) s++;
        }
    }
    return 0;
}
