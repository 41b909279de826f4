/*
 * Sorts a table through an index held in memory instead of moving whole records. OrdenaDBF reads
 * the records once, turns the key fields of each into a fixed-size entry that ends in the record
 * number, sorts pointers to those entries, then reads the records again in sorted order and writes
 * them to the new file. Memory therefore grows with the record count and the key sizes, not with
 * the record length. The source stays open through both passes and is closed before the new file
 * takes the target's name. Once the table is open, each exit goes through
 * AlliberaRecursosOrdenacio.
 */
#include "dbf/dbf_sort.h"

#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "general/file_dates.h"
#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
// Value of a numeric key that does not read as a number, so that it sorts first either way.
constexpr double SENSE_VALOR = 2.9e+301;

// How a slot is compared, fixed once per key so that the sort need not look at field types again.
enum COMPARADOR_SLOT : uint8_t
{
    TEXT_ASCENDENT,
    TEXT_DESCENDENT,
    DOUBLE_ASCENDENT,
    DOUBLE_DESCENDENT
};

// <0, 0, >0 as slot a sorts before, with or after slot b.
int ComparaSlot(COMPARADOR_SLOT c, const uint8_t *a, const uint8_t *b, uint32_t mida)
{
    // Texts compare as raw unsigned bytes, with no code page or case rule: "Z" (0x5A) sorts before
    // "a" (0x61). A descending order swaps the operands rather than negating the result.
    switch (c)
    {
    case TEXT_ASCENDENT:
        return memcmp(a, b, mida);
    case TEXT_DESCENDENT:
        return memcmp(b, a, mida);
    default:
    {
        // Slots follow one another without padding, so a double may start at any address; memcpy
        // reads it where a cast pointer could be misaligned.
        double x, y;
        memcpy(&x, a, sizeof x);
        memcpy(&y, b, sizeof y);
        if (c == DOUBLE_DESCENDENT) std::swap(x, y);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    }
}

// The value of a numeric key; blanks and texts that are not numbers give `sense_valor`.
double ValorClau(const char *text, double sense_valor)
{
    double v;
    // NaN is turned away because it is neither smaller nor greater than anything, which would
    // break the strict ordering the sort relies on.
    if (sscanf(text, "%lf", &v) != 1 || std::isnan(v)) return sense_valor;
    return v;
}

bool LlegeixA(BASE_DADES_XP *bd, uint64_t posicio, void *buffer, size_t n)
{
    return PosicionaFitxerBDXP(bd, posicio) && LlegeixFitxerBDXP(bd, buffer, n);
}

// The order of the tests matters: the key count bounds the loop, the pointers are tested before
// they are read, and each index is tested before it selects a descriptor.
bool ComprovaArguments(BASE_DADES_XP *bd, uint32_t nclaus, const uint32_t *camps, const uint8_t *descendent)
{
    if (nclaus < 1 || nclaus > bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Nombre_criteris_ordenacio_erroni);
        return false;
    }
    if (!camps || !descendent)
    {
        MostraErrorMissatge(msg_general::Punter_invalid);
        return false;
    }
    for (uint32_t k = 0; k < nclaus; k++)
    {
        if (camps[k] >= bd->ncamps)
        {
            MostraErrorMissatge(msg_general::Index_camp_incorrecte);
            return false;
        }
        char t = bd->Camp[camps[k]].TipusCamp;
        if (t != 'C' && t != 'D' && t != 'L' && t != 'N')
        {
            MostraErrorMissatge(msg_general::Tipus_camp_no_suportat, t);
            return false;
        }
    }
    return true;
}
} // namespace

void SumaValorsAnteriors(uint32_t *p, uint32_t n)
{
    // With n = 1 it adds just the previous element, which is how OrdenaDBF turns slot sizes into
    // offsets. The caller must own n elements before p.
    if (!p) return;
    for (uint32_t i = 1; i <= n; i++)
        *p += *(p - i);
}

void AlliberaRecursosOrdenacio(BASE_DADES_XP *bd, BASE_DADES_XP *sortida, void *index, void *offsets,
                               void *comparadors)
{
    // Null is accepted for each argument, so a failure at any stage can pass what exists so far.
    if (bd) TancaIAlliberaBDXP(bd, nullptr, 0);
    if (sortida) TancaIAlliberaBDXP(sortida, nullptr, 0);
    free(index);
    free(offsets);
    free(comparadors);
}

uint32_t OrdenaDBF(const char *nom, uint32_t nclaus, const uint32_t *camps, const uint8_t *descendent,
                   const char *sortida, uint32_t opcions)
{
    BASE_DADES_XP *bd = ObreDBF(nom, OBRE_DBF_SENSE_REL);
    if (!bd) return 0;
    // An output that is the table itself is a sort in place: it goes through a temporary file.
    if (sortida && EsMateixFitxer(bd->NomFitxer, sortida, false, nullptr) != 0)
    {
        // With the check option, naming the table as its own output is refused; without it the
        // output name is dropped and the sort goes on in place.
        if (opcions & ORDENA_DBF_COMPROVA)
        {
            MostraErrorFormat(
                "%s%s",
                FormataMissatge(msg_general::Taules_no_poden_ser_iguals, bd->NomFitxer, sortida).c_str(),
                DonaTextMissatge(msg_general::Useu_opcio_sobreescriure).c_str());
            AlliberaRecursosOrdenacio(bd, nullptr, nullptr, nullptr, nullptr);
            return 0;
        }
        sortida = nullptr;
    }
    if (opcions & ORDENA_DBF_COMPROVA)
    {
        if (!sortida)
        {
            std::string pregunta = FormataMissatge(msg_general::Taula_sera_sobreescrita, bd->NomFitxer);
            if (CaixaMissatge(FINESTRA_PROPIETARIA, pregunta.c_str(), TITOL_PROGRAMA,
                              MB_OKCANCEL | MB_ICONQUESTION, IDOK) != IDOK)
            {
                AlliberaRecursosOrdenacio(bd, nullptr, nullptr, nullptr, nullptr);
                return 0;
            }
        }
        if (!ComprovaArguments(bd, nclaus, camps, descendent))
        {
            AlliberaRecursosOrdenacio(bd, nullptr, nullptr, nullptr, nullptr);
            return 0;
        }
        if (bd->nregistres < 2)
        {
            MostraErrorMissatge(msg_general::No_hi_ha_registres_ordenar);
            AlliberaRecursosOrdenacio(bd, nullptr, nullptr, nullptr, nullptr);
            return 0;
        }
    }
    // Keys that name no field would be read outside the record: refused in every mode.
    else if (!ComprovaArguments(bd, nclaus, camps, descendent))
    {
        AlliberaRecursosOrdenacio(bd, nullptr, nullptr, nullptr, nullptr);
        return 0;
    }

    const bool numeros_com_text = (opcions & ORDENA_DBF_NUMEROS_COM_TEXT) != 0;
    // One element more than there are keys: calloc leaves offsets[0] at 0 and the last element
    // becomes the total size of the slots.
    uint32_t *offsets = static_cast<uint32_t *>(calloc(nclaus + 1, sizeof(uint32_t)));
    COMPARADOR_SLOT *comparadors = static_cast<COMPARADOR_SLOT *>(calloc(nclaus, sizeof(COMPARADOR_SLOT)));
    if (!offsets || !comparadors)
    {
        MostraSenseMemoria();
        AlliberaRecursosOrdenacio(bd, nullptr, nullptr, offsets, comparadors);
        return 0;
    }
    // Slot k starts at offsets[k]; offsets[nclaus] is where the record number goes.
    std::vector<uint32_t> mides(nclaus);
    for (uint32_t k = 0; k < nclaus; k++)
    {
        const CAMP_BD_XP &c = bd->Camp[camps[k]];
        bool doble = c.TipusCamp == 'N' && !numeros_com_text;
        // A text slot has one byte more than the field; it stays 0 from calloc, so it is equal in
        // all entries and never decides a comparison.
        mides[k] = doble ? static_cast<uint32_t>(sizeof(double)) : c.BytesPerCamp + 1;
        comparadors[k] = doble ? (descendent[k] ? DOUBLE_DESCENDENT : DOUBLE_ASCENDENT)
                               : (descendent[k] ? TEXT_DESCENDENT : TEXT_ASCENDENT);
        // Example with a 'C' key of width 10 and then a numeric key: the sizes are 11 and 8, the
        // offsets become 0, 11 and 19, and an entry takes 19 + 8 = 27 bytes.
        offsets[k + 1] = mides[k];
        SumaValorsAnteriors(&offsets[k + 1], 1);
    }
    const size_t entrada = offsets[nclaus] + sizeof(double);
    const uint64_t mida = bd->BytesPerRegistre;
    const size_t n = bd->nregistres;
    // An empty table gets here only without the check option. Its null index is not a memory
    // failure, which is why the test below also looks at n.
    uint8_t *index = static_cast<uint8_t *>(n ? calloc(n, entrada) : nullptr);
    std::vector<char> registre;
    std::vector<char> text;
    std::vector<uint8_t *> ordre;
    try
    {
        registre.resize(mida + 1);
        ordre.resize(n);
    }
    catch (const std::bad_alloc &)
    {
        free(index);
        index = nullptr;
    }
    if (n && !index)
    {
        MostraSenseMemoria();
        AlliberaRecursosOrdenacio(bd, nullptr, index, offsets, comparadors);
        return 0;
    }

    CopiaCadenaLimitada(bd->ModeLectura, "rb", sizeof bd->ModeLectura);
    if (ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, g_ModeInteraccio == 1) != 0)
    {
        AlliberaRecursosOrdenacio(bd, nullptr, index, offsets, comparadors);
        return 0;
    }
    for (size_t r = 0; r < n; r++)
    {
        if (!LlegeixA(bd, bd->OffsetPrimerRegistre + r * mida, registre.data(), mida))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer);
            AlliberaRecursosOrdenacio(bd, nullptr, index, offsets, comparadors);
            return 0;
        }
        uint8_t *e = index + r * entrada;
        for (uint32_t k = 0; k < nclaus; k++)
        {
            const CAMP_BD_XP &c = bd->Camp[camps[k]];
            const char *valor = registre.data() + c.BytesAcumulats;
            if (comparadors[k] == DOUBLE_ASCENDENT || comparadors[k] == DOUBLE_DESCENDENT)
            {
                text.assign(valor, valor + c.BytesPerCamp);
                text.push_back('\0');
                // The sign follows the direction: -2.9e+301 comes first in ascending order and
                // +2.9e+301 first in descending order, so blank numbers lead in both.
                double v = ValorClau(text.data(), descendent[k] ? SENSE_VALOR : -SENSE_VALOR);
                memcpy(e + offsets[k], &v, sizeof v);
            }
            else
                memcpy(e + offsets[k], valor, c.BytesPerCamp);
        }
        // The original record number travels with the keys, since the entries are reached through
        // reordered pointers. A double holds whole numbers exactly up to 2^53.
        double numero = static_cast<double>(r);
        memcpy(e + offsets[nclaus], &numero, sizeof numero);
        ordre[r] = e;
    }
    // The first key that differs decides. When all are equal the comparison answers false, and the
    // stable sort keeps those records in their original order, also under descending keys.
    std::stable_sort(ordre.begin(), ordre.end(),
                     [&](const uint8_t *a, const uint8_t *b)
                     {
                         for (uint32_t k = 0; k < nclaus; k++)
                         {
                             int d = ComparaSlot(comparadors[k], a + offsets[k], b + offsets[k], mides[k]);
                             if (d != 0) return d < 0;
                         }
                         return false;
                     });

    // The sorted table, written beside the target, which it replaces only when complete.
    BASE_DADES_XP *nova = CreaBDXPBuida(0);
    if (!nova || CopiaBDXP(nova, bd) != 0)
    {
        if (nova) AlliberaBDXP(nova);
        AlliberaRecursosOrdenacio(bd, nullptr, index, offsets, comparadors);
        return 0;
    }
    const char *desti = sortida ? sortida : bd->NomFitxer;
    CopiaCadenaLimitada(nova->NomFitxer, desti, sizeof nova->NomFitxer);
    nova->EsTaulaTemporal = 0;
    memset(nova->Certificat, 0, sizeof nova->Certificat);
    SUBSTITUCIO_FITXER substitucio;
    FILE *f = ObreSubstitucioFitxer(&substitucio, desti, "w+b");
    bool ok = f != nullptr;
    if (!ok) MostraErrorMissatge(msg_general::Error_lectura_fitxer);
    // The descriptor borrows the stream of the replacement so that the header routine can write
    // through it.
    nova->pf = f;
    nova->ModeAcces = 0;
    CopiaCadenaLimitada(nova->ModeLectura, "w+b", sizeof nova->ModeLectura);
    if (ok) ok = EscriuCapcaleraDBF(nova, CAPCALERA_DBF_ACTUALITZA, g_ModeInteraccio == 1) == 1;
    // Records are copied as blocks of the old size, so a header that settles on another record
    // size would make them fall out of step.
    if (ok && nova->BytesPerRegistre != bd->BytesPerRegistre)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        ok = false;
    }
    for (size_t i = 0; ok && i < n; i++)
    {
        double numero;
        memcpy(&numero, ordre[i] + offsets[nclaus], sizeof numero);
        uint64_t r = static_cast<uint64_t>(numero);
        if (!LlegeixA(bd, bd->OffsetPrimerRegistre + r * mida, registre.data(), mida) ||
            !PosicionaStream(f, nova->OffsetPrimerRegistre + i * mida) ||
            fwrite(registre.data(), 1, mida, f) != mida)
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer);
            ok = false;
        }
    }
    // The source is closed before the replacement is confirmed, because in a sort in place it is
    // the very file to be replaced and Windows may refuse that while it is open.
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    if (ok)
    {
        DonaDataAvui(&nova->dia, &nova->mes, &nova->any);
        // The header is written again with today's date, and the flush brings out a full disk
        // while the old table can still be kept.
        ok = EscriuCapcaleraDBF(nova, CAPCALERA_DBF_ACTUALITZA, g_ModeInteraccio == 1) == 1 && fflush(f) == 0;
    }
    // The stream belongs to the replacement, which is confirmed or discarded next; left here,
    // releasing the descriptor would close it a second time.
    nova->pf = nullptr;
    if (ok)
    {
        const std::string temporal = substitucio.temporal;
        if (!ConfirmaSubstitucioFitxer(&substitucio))
        {
            MostraErrorMissatge(msg_general::No_puc_canviar_nom, temporal, desti);
            ok = false;
        }
    }
    else
        DescartaSubstitucioFitxer(&substitucio);
    AlliberaRecursosOrdenacio(bd, nova, index, offsets, comparadors);
    return ok ? 1 : 0;
}
