/*
 * Shrinks a cube of colour counts by letting cells, visited in a repeatable shuffled order, absorb
 * their neighbours at growing distances until few enough remain, and lists the survivors by count.
 * A palette file can be loaded as the same kind of list, and the nearest-colour search works on
 * either. The reduction changes the caller's cube in place and reseeds the random generator. The
 * hue conversions use neither cube nor list; they come in pairs, one in doubles and one in bytes,
 * each with its inverse.
 */
#include "img/colour_reduction.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/random.h"
#include "general/rounding.h"
#include "general/vector_sizing.h"
#include "img/palettes.h"
#include "messages/general.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
const char MODUL_REDUCCIO[] = "palclrgb";

void Progres(FUNCIO_PROGRES_COLORS progres, void *context, const std::string &text)
{
    if (progres) progres(context, text.c_str());
}

// Counts add as unsigned 32-bit numbers, as they are compared.
int32_t Suma(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// State of one reduction, handed down from SimplificaColors to the merging helpers. The work ends
// when eliminats, the cells emptied so far, reaches a_eliminar.
struct REDUCCIO
{
    int32_t ***cub;
    uint32_t n;
    uint32_t eliminats;
    uint32_t a_eliminar;
    bool reserva;
};

// A reserved black or white cell holds a mark, not a count: it is never absorbed, so that its
// mark is added to no other cell and the removals counted are cells that stay empty. (Black
// still absorbs: it is the cell that can take every other one in the last pass.)
bool EsCantonadaReservada(const REDUCCIO *rd, uint32_t r, uint32_t g, uint32_t b)
{
    if (!rd->reserva) return false;
    return (r == 0 && g == 0 && b == 0) || (r == rd->n - 1 && g == rd->n - 1 && b == rd->n - 1);
}

// Cell (r + i, g + j, b + k) joins the cell (r, g, b). True when the removals are enough.
bool Absorbeix(REDUCCIO *rd, const COLOR_FUSIO &c, uint32_t i, uint32_t j, uint32_t k)
{
    // There is no bounds test here: SimplificaColors skips a cell unless its index plus d stays
    // below the side in all three components.
    int32_t &cel = rd->cub[c.vermell + i][c.verd + j][c.blau + k];
    // An empty cell is not counted as a removal, so eliminats matches the drop in occupied cells.
    if (cel == 0 || EsCantonadaReservada(rd, c.vermell + i, c.verd + j, c.blau + k)) return false;
    int32_t &desti = rd->cub[c.vermell][c.verd][c.blau];
    desti = Suma(desti, cel);
    cel = 0;
    return ++rd->eliminats >= rd->a_eliminar;
}

// The shell of the cube of side d + 1 that starts at the cell, in its fixed order. True when the
// removals are enough.
bool AbsorbeixClosca(REDUCCIO *rd, const COLOR_FUSIO &c, uint32_t d)
{
    // Each cell of the shell is visited once: first the face at blue + d, then the rest of the
    // face at green + d, and last the whole face at red + d. For d = 1 that is 2 + 1 + 4 = 7
    // cells, the cube of 8 without its starting corner.
    for (uint32_t i = 0; i < d; i++)
    {
        for (uint32_t j = 0; j <= d; j++)
            if (Absorbeix(rd, c, i, j, d)) return true;
        for (uint32_t k = 0; k < d; k++)
            if (Absorbeix(rd, c, i, d, k)) return true;
    }
    for (uint32_t j = 0; j <= d; j++)
        for (uint32_t k = 0; k <= d; k++)
            if (Absorbeix(rd, c, d, j, k)) return true;
    return false;
}
} // namespace

COLOR_LLISTA *SimplificaColors(uint32_t *n_colors, int32_t ***cub, uint8_t n, void *context,
                               FUNCIO_PROGRES_COLORS progres, uint8_t flags)
{
    if (n_colors) *n_colors = 0;
    if (!n_colors || !cub || n == 0) return nullptr;
    const uint32_t costat = n;
    uint32_t compte = 0;
    for (uint32_t r = 0; r < costat; r++)
        for (uint32_t g = 0; g < costat; g++)
            for (uint32_t b = 0; b < costat; b++)
                if (cub[r][g][b] != 0) compte++;

    // These are references into the cube, so writing a mark changes the cell that the later scans
    // read.
    int32_t &negre = cub[0][0][0];
    int32_t &blanc = cub[costat - 1][costat - 1][costat - 1];
    const bool reserva = (flags & SIMPLIFICA_COLORS_SENSE_RESERVA) == 0;
    // With a side of 1 black and white are one cell, reserved as black.
    const bool blanc_propi = costat > 1;
    if (reserva)
    {
        // A mark makes an empty corner occupied, so the corner has to be counted before the marks
        // are computed from compte.
        if (negre == 0) compte++;
        // With 100 occupied cells the marks are -102 and -103, or 4294967194 and 4294967193 as
        // unsigned numbers. They replace the real counts of both corners.
        if (blanc_propi && blanc == 0) compte++;
        // Negative marks that sort before every count, black first.
        negre = -2 - static_cast<int32_t>(compte);
        if (blanc_propi) blanc = -3 - static_cast<int32_t>(compte);
    }

    uint32_t eliminats = 0;
    if (compte <= MAX_COLORS_SIMPLIFICATS)
        Progres(progres, context, FormataMissatge(msg_general::Colors_sense_reduir_u, compte));
    else
    {
        Progres(progres, context, FormataMissatge(msg_general::Reduint_colors_u, compte));
        std::vector<COLOR_FUSIO> ordre;
        if (!ReservaVector(ordre, compte)) return nullptr;
        // The merge order is pseudo-random but the same on every run.
        FixaLlavorAtzar(1);
        // Drawing the numbers in a fixed scan order, right after seeding, gives each cell the same
        // number on every run for the same cube.
        for (uint32_t r = 0; r < costat; r++)
            for (uint32_t g = 0; g < costat; g++)
                for (uint32_t b = 0; b < costat; b++)
                    if (cub[r][g][b] != 0)
                        ordre.push_back({static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                         static_cast<uint8_t>(b), DonaEnterAtzar(0x7FFFFFFF)});
        // Stable, so that cells that drew the same number stay in scan order.
        std::stable_sort(ordre.begin(), ordre.end(),
                         [](const COLOR_FUSIO &a, const COLOR_FUSIO &b) { return a.ordre < b.ordre; });

        // With 3000 occupied cells, 500 have to go.
        REDUCCIO rd = {cub, costat, 0, compte - MAX_COLORS_SIMPLIFICATS, reserva};
        bool prou = false;
        // All cells try distance 1 before any tries 2, so near colours merge first. Merging goes
        // towards lower components only: the absorbing cell keeps its own colour.
        for (uint32_t d = 1; d < costat && !prou; d++)
        {
            for (const COLOR_FUSIO &c : ordre)
            {
                // With a side of 16 and d = 3, a cell with red 13 is skipped, as 13 + 3 would fall
                // outside the cube.
                if (c.vermell + d >= costat || c.verd + d >= costat || c.blau + d >= costat) continue;
                // The cell may have been absorbed since the order was drawn up. Letting it absorb
                // others would fill it again, and the removals would no longer match the cells
                // emptied.
                if (cub[c.vermell][c.verd][c.blau] == 0) continue;
                if (AbsorbeixClosca(&rd, c, d))
                {
                    prou = true;
                    break;
                }
            }
        }
        // A cell can be absorbed only by one that is no higher in any component. Too many cells
        // without such a partner end here, with the cube already partly merged.
        if (!prou)
        {
            ErrorIntern(__LINE__, MODUL_REDUCCIO);
            return nullptr;
        }
        if (reserva)
        {
            // Black may have added absorbed counts to its mark, so both marks are written afresh;
            // as unsigned numbers they still come before ordinary counts.
            negre = -2;
            if (blanc_propi) blanc = -3;
        }
        Progres(progres, context, DonaTextMissatge(msg_general::Colors_reduits));
        eliminats = rd.eliminats;
    }

    compte -= eliminats;
    // At least one element is allocated, so an empty cube gives a valid list with a count of 0
    // rather than the null that means failure.
    const uint32_t capacitat = compte ? compte : 1;
    COLOR_LLISTA *llista = static_cast<COLOR_LLISTA *>(calloc(capacitat, sizeof(COLOR_LLISTA)));
    if (!llista)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    uint32_t k = 0;
    for (uint32_t r = 0; r < costat; r++)
        for (uint32_t g = 0; g < costat; g++)
            for (uint32_t b = 0; b < costat && k < capacitat; b++)
                if (cub[r][g][b] != 0)
                    llista[k++] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                                   cub[r][g][b]};
    // Stable, so equal counts stay in order of red, green and blue.
    std::stable_sort(llista, llista + k,
                     [](const COLOR_LLISTA &a, const COLOR_LLISTA &b)
                     { return static_cast<uint32_t>(a.n) > static_cast<uint32_t>(b.n); });
    *n_colors = k;
    return llista;
}

COLOR_LLISTA *CarregaLlistaColorsPaleta(uint32_t *n_colors, int32_t *i_nodata, uint8_t nivells,
                                        const char *fitxer)
{
    if (n_colors) *n_colors = 0;
    if (i_nodata) *i_nodata = -1;
    PALETA_COLORS paleta = {};
    if (LlegeixPaleta(fitxer, &paleta, PALETA_CLAUS_NUMERIQUES, 1))
    {
        AlliberaPaleta(&paleta, PALETA_CLAUS_NUMERIQUES);
        return nullptr;
    }
    // For 16 levels the factor is 15 / 255, and a component of 200 becomes 11.76, truncated to 11.
    const double f = (nivells - 1) / 255.0;
    const uint32_t n = paleta.n_colors;
    COLOR_LLISTA *llista = static_cast<COLOR_LLISTA *>(calloc(n ? n : 1, sizeof(COLOR_LLISTA)));
    if (!llista)
    {
        MostraErrorMissatge(msg_general::No_mem);
        AlliberaPaleta(&paleta, PALETA_CLAUS_NUMERIQUES);
        return nullptr;
    }
    int32_t nodata = -1;
    for (uint32_t i = 0; i < n; i++)
    {
        llista[i].vermell = static_cast<uint8_t>(paleta.vermell[i] * f);
        llista[i].verd = static_cast<uint8_t>(paleta.verd[i] * f);
        llista[i].blau = static_cast<uint8_t>(paleta.blau[i] * f);
        // Three entries get the counts 3, 2 and 1, so a descending sort by count would leave them
        // in place.
        llista[i].n = static_cast<int32_t>(n - i);
        if (paleta.estat[i] == ESTAT_PALETA_NODATA) nodata = static_cast<int32_t>(i);
    }
    AlliberaPaleta(&paleta, PALETA_CLAUS_NUMERIQUES);
    if (n_colors) *n_colors = n;
    if (i_nodata) *i_nodata = nodata;
    return llista;
}

uint32_t CercaColorProper(const COLOR_LLISTA *llista, uint32_t n, uint8_t t, uint8_t vermell, uint8_t verd,
                          uint8_t blau)
{
    if (!llista) return 0;
    // The limit starts at the widest distance accepted and shrinks to the best found. A distance
    // equal to it still passes, so among equally near entries the last one wins.
    uint32_t limit = 3u * t, resposta = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        // The sum only grows from one component to the next, so an entry can be dropped as soon as
        // it passes the limit.
        uint32_t distancia = static_cast<uint32_t>(std::abs(llista[i].vermell - vermell));
        if (distancia > limit) continue;
        distancia += static_cast<uint32_t>(std::abs(llista[i].verd - verd));
        if (distancia > limit) continue;
        distancia += static_cast<uint32_t>(std::abs(llista[i].blau - blau));
        if (distancia > limit) continue;
        // Nothing can be nearer, so the first exact match ends the search.
        if (distancia == 0) return i;
        limit = distancia;
        resposta = i;
    }
    return resposta;
}

uint8_t LimitaByte(double valor)
{
    if (valor > 255.0) return 255;
    // Written as a negation so that a NaN, which fails every comparison, gives 0 and never reaches
    // the cast.
    if (!(valor > 0.0)) return 0;
    return static_cast<uint8_t>(valor);
}

int RGBaIHS(uint8_t vermell, uint8_t verd, uint8_t blau, double *to, double *saturacio, double *intensitat)
{
    *intensitat = (vermell + verd + blau) / std::sqrt(3.0);
    // Only these copies are shifted; the intensity already comes from the original components.
    int r = vermell, g = verd, b = blau;
    // The sum is the numerator of x, so a 0 here would end in the branch without hue. A grey of
    // 100 takes blue 99, which gives x = 2 / sqrt(6), hue 0 and a saturation of about 0.82.
    if (r + g - 2 * b == 0)
    {
        // A grey has no hue: one component moves by one so that it gets one.
        if (b > 0)
            b--;
        else if (r < 255)
            r++;
        else if (g < 255)
            g++;
    }
    const double x = (r + g - 2.0 * b) / std::sqrt(6.0);
    const double y = (r - g) * std::sqrt(2.0) / 2.0;
    if (x == 0.0)
    {
        *to = 0;
        *saturacio = 0;
    }
    else
    {
        *to = std::atan2(y, x);
        *saturacio = std::sqrt(x * x + y * y);
    }
    return 0;
}

int IHSaRGB(double to, double saturacio, double intensitat, uint8_t *vermell, uint8_t *verd, uint8_t *blau)
{
    // Undoes RGBaIHS: a is (R + G - 2B) / 6, b is (R - G) / 2 and m is the mean component, so m -
    // 2a gives blue back and m + a with b added or taken away gives red and green.
    const double a = std::cos(to) * saturacio / std::sqrt(6.0);
    const double b = std::sin(to) * saturacio * std::sqrt(2.0) / 2.0;
    const double m = intensitat / std::sqrt(3.0);
    *vermell = LimitaByte(m + a + b);
    *verd = LimitaByte(m + a - b);
    *blau = LimitaByte(m - 2.0 * a);
    return 0;
}

int RGBaIHS8(uint8_t vermell, uint8_t verd, uint8_t blau, uint8_t *to, uint8_t *saturacio,
             uint8_t *intensitat)
{
    *intensitat = static_cast<uint8_t>(ArrodoneixEnter((vermell + verd + blau) / 3.0));
    const double x = (vermell + verd - 2.0 * blau) / std::sqrt(6.0);
    const double y = (vermell - verd) * std::sqrt(2.0) / 2.0;
    // Only a grey has no hue; a colour with x = 0 and y != 0 keeps its hue of a quarter turn.
    if (x == 0.0 && y == 0.0)
    {
        *to = 0;
        *saturacio = 0;
        return 0;
    }
    // Hue 0 becomes 128. Pure blue has y = 0 and a negative x, so its angle is pi, which would
    // come out as 256 without the test below.
    const double h = std::atan2(y, x);
    const double tolerancia = 25.0 * 1.1920928955078125e-07 * std::max(std::fabs(h), M_PI);
    // Half a turn either way is one hue: it takes 0 rather than 256.
    if (std::fabs(h - M_PI) <= tolerancia)
        *to = 0;
    else
        *to = LimitaByte(ArrodoneixEnter((h / M_PI + 1.0) * 128.0));
    *saturacio = static_cast<uint8_t>(ArrodoneixEnter(std::sqrt((x * x + y * y) * 1.5)));
    return 0;
}

int IHS8aRGB(uint8_t to, uint8_t saturacio, uint8_t intensitat, uint8_t *vermell, uint8_t *verd,
             uint8_t *blau)
{
    // Byte 0 becomes -pi, the same direction as the pi that RGBaIHS8 stored as 0.
    const double h = (to / 128.0 - 1.0) * M_PI;
    // Takes back the sqrt(1.5) of RGBaIHS8, which makes the saturation of a pure primary 255: for
    // blue, x squared is 43350, and 1.5 times that is 255 squared.
    const double s = saturacio * std::sqrt(2.0 / 3.0);
    const double a = std::cos(h) * s / std::sqrt(6.0);
    const double b = std::sin(h) * s * std::sqrt(2.0) / 2.0;
    *vermell = LimitaByte(ArrodoneixEnter(intensitat + a + b));
    *verd = LimitaByte(ArrodoneixEnter(intensitat + a - b));
    *blau = LimitaByte(ArrodoneixEnter(intensitat - 2.0 * a));
    return 0;
}
