/*
 * Changes a text until no stored value of a table field begins with it. The field is loaded into
 * one sorted array, and each candidate is looked up there by binary search: first the text as
 * given, then with a digit from 1 to 9 appended, then one random text of the same length, as the
 * mode bits allow. The random characters draw on a file-wide generator state that lives on between
 * calls until it is reseeded or reset.
 */
#include "dbf/dbf_unique.h"

#include "dbf/dbf_bulk_read.h"
#include "dbf/dbf_field_changes.h"
#include "general/arrays.h"
#include "general/message_boxes.h"
#include "general/random.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The generator of the random characters: its own seed, so that nothing else drawing numbers
// changes the sequence and tests can fix it.
struct ATZAR_VALOR_UNIC
{
    int32_t llavor_fixada = 0; // 0: none, the seed comes from the clock
    bool iniciat = false;
    int32_t llavor = 0;
};
ATZAR_VALOR_UNIC g_atzar;

// One digit or capital letter, in the proportions of the library's random texts.
char CaracterAtzar()
{
    if (!g_atzar.iniciat)
    {
        int32_t base = g_atzar.llavor_fixada;
        // A clock seed is masked to 31 bits, so it is never negative; 0 becomes -1 and a positive
        // seed is negated. Fixed seeds 5 and -5 therefore start the same sequence.
        if (base == 0) base = static_cast<int32_t>(InicialitzaAtzarUnic(0) & 0x7FFFFFFF);
        // A seed of 0 or below restarts the generator from the seed's magnitude.
        g_atzar.llavor = base > 0 ? -base : (base == 0 ? -1 : base);
        g_atzar.iniciat = true;
    }
    // There are 56 outcomes: 0 to 29 give digits, three chances each, and 30 to 55 give one letter
    // each, so 27 yields '7' and 37 yields 'H'. The clamp covers a draw of exactly 1.0.
    int k = static_cast<int>(DonaUniformeAtzar(&g_atzar.llavor) * 56.0f);
    if (k > 55) k = 55;
    if (k < 0) k = 0;
    return k >= 30 ? static_cast<char>('A' + (k - 30)) : static_cast<char>('0' + k % 10);
}

// The field's stored values, sorted without regard to case, each in a slot of width + 1 bytes.
struct VALORS_ORDENATS
{
    std::vector<char> dades;
    size_t n = 0;
    size_t mida = 1;

    // True when some stored value begins with `text` (without regard to case).
    bool Conte(const char *text) const
    {
        if (n == 0) return false;
        return CercaBinariaExacta(text, dades.data(), n, mida, ComparaIniciInsensible, n / 2) !=
               KX_INDEX_NO_TROBAT;
    }
};

bool CarregaValors(BASE_DADES_XP *bd, uint32_t camp, VALORS_ORDENATS *v)
{
    char **files = nullptr;
    uint32_t mida_fila = 0;
    if (!CarregaCampsDBF(bd, 1, &camp, &files, 1, 0, 0, &mida_fila)) return false;
    const uint32_t w = DonaAmpladaValorCarregatDBF(bd, camp);
    v->n = files ? bd->nregistres : 0;
    v->mida = static_cast<size_t>(w) + 1;
    try
    {
        v->dades.assign(v->n * v->mida, '\0');
    }
    catch (...)
    {
        AlliberaMatriu2D(files);
        MostraSenseMemoria();
        return false;
    }
    for (size_t i = 0; i < v->n; i++)
        memcpy(v->dades.data() + i * v->mida, files[i], w);
    AlliberaMatriu2D(files);
    // Sorting uses the same comparison as the search in Conte; a different order would make the
    // binary search miss values.
    if (v->n) qsort(v->dades.data(), v->n, v->mida, ComparaIniciInsensible);
    return true;
}
} // namespace

uint32_t FesUnicValorCamp(BASE_DADES_XP *bd, uint32_t camp, char **valor, uint32_t mode)
{
    if (!bd || !valor || !*valor) return VALOR_UNIC_FALLIT;
    if (camp >= bd->ncamps || !bd->Camp)
    {
        MostraErrorMissatge(msg_general::Camp_indicat_erroni);
        return VALOR_UNIC_FALLIT;
    }
    VALORS_ORDENATS valors;
    if (!CarregaValors(bd, camp, &valors)) return VALOR_UNIC_FALLIT;
    if (!valors.Conte(*valor)) return VALOR_UNIC_JA_ERA;

    const std::string original = *valor;
    const size_t longitud = original.size();
    const uint32_t amplada = bd->Camp[camp].BytesPerCamp;
    const uint8_t decimals = bd->Camp[camp].decimals;
    if ((mode & VALOR_UNIC_DIGIT) && (longitud + 2 <= amplada || (mode & VALOR_UNIC_EIXAMPLA)))
    {
        char *mes_llarg = static_cast<char *>(realloc(*valor, longitud + 2));
        if (!mes_llarg)
        {
            MostraSenseMemoria();
            return VALOR_UNIC_FALLIT;
        }
        *valor = mes_llarg;
        bool eixamplat = false;
        // With a width of 10, a text of 9 characters still has room for the digit, while one of 10
        // widens the field to 11.
        if (amplada < longitud + 1 && (mode & VALOR_UNIC_EIXAMPLA))
        {
            if (CanviaMidaCampDBF(bd, camp, amplada + 1, decimals, 1, MIDA_CAMP_MANTE_DIGITS) != 0)
                return VALOR_UNIC_FALLIT;
            eixamplat = true;
        }
        for (int digit = 1; digit <= 9; digit++)
        {
            // If "casa1" is the start of a stored "casa10", it counts as taken, and "casa2" is
            // tried next.
            snprintf(*valor + longitud, 2, "%d", digit);
            if (!valors.Conte(*valor)) return VALOR_UNIC_AMB_DIGIT;
        }
        memcpy(*valor, original.c_str(), longitud + 1);
        // The widening served no digit, so it is undone.
        if (eixamplat && CanviaMidaCampDBF(bd, camp, amplada, decimals, 1, MIDA_CAMP_MANTE_DIGITS) != 0)
            return VALOR_UNIC_FALLIT;
    }
    if (mode & (VALOR_UNIC_EIXAMPLA | VALOR_UNIC_DIGIT))
    {
        // A single draw is made; if it collides too, the original text comes back and the call
        // fails.
        for (size_t i = 0; i < longitud; i++)
            (*valor)[i] = CaracterAtzar();
        if (!valors.Conte(*valor)) return VALOR_UNIC_ATZAR;
        memcpy(*valor, original.c_str(), longitud + 1);
    }
    return VALOR_UNIC_FALLIT;
}

void FixaLlavorValorUnic(int32_t llavor)
{
    g_atzar.llavor_fixada = llavor;
    g_atzar.iniciat = false;
}

void ReiniciaValorUnic()
{
    g_atzar = ATZAR_VALOR_UNIC();
}
