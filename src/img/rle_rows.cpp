#include "img/rle_rows.h"

#include "general/message_boxes.h"
#include "img/img_cell_values.h"
#include "messages/general.h"

#include <bit>
#include <cmath>

namespace
{
const char *const MODUL = "LibImg";

// One pass over the row. `igual(i, j)` compares values i and j, `posa(p, i)` writes value i at p
// and returns its bytes. The pending value is kept as the index of its first occurrence.
template <class Igual, class Posa>
int32_t Codifica(int32_t columnes, uint8_t *sortida, int32_t opcio, Igual igual, Posa posa)
{
    uint8_t *p = sortida;
    int32_t v = 0, c = 0;
    auto run = [&](int32_t compte, int32_t valor)
    {
        *p++ = static_cast<uint8_t>(compte);
        p += posa(p, valor);
    };
    for (int32_t i = 0; i < columnes; i++)
    {
        if (c < 255 && igual(i, v))
        {
            c++;
            continue;
        }
        if (opcio == 0)
        {
            run(c, v);
            v = i, c = 1;
            continue;
        }
        if (opcio != 1)
        {
            MostraErrorMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, __LINE__, MODUL);
            continue;
        }
        if (c == 1 && i + 2 < columnes && !igual(i, i + 1) && !igual(i + 1, i + 2))
        {
            *p++ = 0;
            uint8_t *compte = p++;
            p += posa(p, v);
            p += posa(p, i);
            p += posa(p, i + 1);
            int k = 3;
            i += 2;
            while (i + 1 < columnes && k < 255 && !igual(i, i + 1))
            {
                p += posa(p, i);
                k++, i++;
            }
            if (i + 1 == columnes && k < 255)
            {
                // The row's last value closes the group and the row.
                p += posa(p, i);
                *compte = static_cast<uint8_t>(k + 1);
                return static_cast<int32_t>(p - sortida);
            }
            *compte = static_cast<uint8_t>(k);
            v = i, c = 1;
            continue;
        }
        run(c, v);
        v = i, c = 1;
    }
    run(c, v);
    return static_cast<int32_t>(p - sortida);
}

// Floating values equal as numbers; a NaN equals any NaN so that it never opens a run of its own
// with a count of 0 (which would read as a literal group).
template <class T> bool IgualsFlotants(T a, T b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
} // namespace

int32_t CodificaFilaRLE(int16_t codi, const void *fila, int32_t columnes, uint8_t *sortida, int32_t opcio)
{
    if (!EsCodiRLEFila(codi) || columnes < 1 || !fila || !sortida)
    {
        MostraErrorMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, __LINE__, MODUL);
        return 0;
    }
    const uint8_t *b = static_cast<const uint8_t *>(fila);
    const size_t s = static_cast<size_t>(MidaValorCodiIMG(codi));
    auto posa = [b, s](uint8_t *p, int32_t i)
    {
        memcpy(p, b + s * static_cast<size_t>(i), s);
        return static_cast<int32_t>(s);
    };
    switch (codi)
    {
    case -1:
        // Bytes: one store a value, not a copy of a length known only at run time.
        return Codifica(
            columnes, sortida, opcio, [b](int32_t i, int32_t j) { return b[i] == b[j]; },
            [b](uint8_t *p, int32_t i)
            {
                *p = b[i];
                return int32_t{1};
            });
    case -4:
        return Codifica(
            columnes, sortida, opcio,
            [b](int32_t i, int32_t j)
            {
                return IgualsFlotants(std::bit_cast<float>(TreuU32IMG(b + 4 * static_cast<size_t>(i))),
                                      std::bit_cast<float>(TreuU32IMG(b + 4 * static_cast<size_t>(j))));
            },
            posa);
    case -8:
        return Codifica(
            columnes, sortida, opcio,
            [b](int32_t i, int32_t j)
            {
                return IgualsFlotants(std::bit_cast<double>(TreuU64IMG(b + 8 * static_cast<size_t>(i))),
                                      std::bit_cast<double>(TreuU64IMG(b + 8 * static_cast<size_t>(j))));
            },
            posa);
    default:
        // Integers: equal values have equal bytes.
        return Codifica(
            columnes, sortida, opcio,
            [b, s](int32_t i, int32_t j)
            { return memcmp(b + s * static_cast<size_t>(i), b + s * static_cast<size_t>(j), s) == 0; },
            posa);
    }
}

int32_t CodificaFilaRLEDesDeDouble(int16_t codi, const double *fila, int32_t columnes, uint8_t *sortida,
                                   int32_t opcio)
{
    if (!EsCodiRLEFila(codi) || columnes < 1 || !fila || !sortida)
    {
        MostraErrorMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, __LINE__, MODUL);
        return 0;
    }
    const int32_t s = MidaValorCodiIMG(codi);
    return Codifica(
        columnes, sortida, opcio, [fila](int32_t i, int32_t j) { return IgualsFlotants(fila[i], fila[j]); },
        [fila, codi, s](uint8_t *p, int32_t i)
        {
            PosaValorCellaIMG(codi, p, fila[i]);
            return s;
        });
}
