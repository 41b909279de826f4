/*
 * Writes a new text over the values that a search found, either whole or at each recorded
 * occurrence. The work goes in stages: the new value is fitted to the field's type, the positions
 * list is unpacked and checked, substring results are built in memory from the stored texts, the
 * field is widened if a result does not fit, and then the records are written. Widening closes the
 * table and opens it again, so the table pointer and the field width must be taken afresh after
 * it. Failures up to the widening leave the records untouched.
 */
#include "dbf/dbf_replace.h"

#include "dbf/dbf_call_table.h"
#include "dbf/dbf_dates.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_field_values.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_search.h"
#include "dbf/dbf_settings.h"
#include "general/memory_file.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Widths travel as 64-bit numbers so that the sum does not wrap; from this value on they are
// refused before being narrowed to 32 bits.
constexpr uint64_t AMPLADA_IMPOSSIBLE = 0xFFFFFFFFull;

// One entry of the positions list: the record and its occurrences.
struct ENTRADA_POSICIONS
{
    uint32_t registre;
    std::vector<uint32_t> offsets;
};

// Entries have a fixed stride of U32_PER_POSICIO_CERCA_DBF numbers: the record, its offsets and an
// end mark. For a whole-value match the search writes record, 0, end mark, which gives one offset
// of 0 here.
ENTRADA_POSICIONS LlegeixEntrada(const uint32_t *posicions, uint32_t i)
{
    const uint32_t *e = posicions + static_cast<size_t>(i) * U32_PER_POSICIO_CERCA_DBF;
    ENTRADA_POSICIONS r;
    r.registre = e[0];
    uint32_t j = 1;
    // An entry never holds more than its room: a missing end mark ends it there.
    while (j < U32_PER_POSICIO_CERCA_DBF - 1 && j <= MAX_POSICIONS_CERCA_DBF &&
           e[j] != FI_POSICIONS_CERCA_DBF)
        r.offsets.push_back(e[j++]);
    return r;
}

// Widens the field to `amplada` through the table's file, then opens the table again in *bd.
// False when the widening failed or was declined (the status becomes 2).
bool Eixampla(BASE_DADES_XP **bd, uint32_t camp, uint64_t amplada, uint8_t *estat)
{
    if (amplada >= AMPLADA_IMPOSSIBLE)
    {
        MostraErrorMissatge(msg_general::Substitucio_subcadena_massa_llarga);
        *estat = SUBSTITUEIX_EIXAMPLAMENT_FALLIT;
        return false;
    }
    const uint8_t decimals = (*bd)->Camp[camp].decimals;
    // The name is copied because closing the table frees the descriptor that holds it. The
    // caller's pointer is then cleared, so that a failure below does not lead to a second release.
    const std::string nom = (*bd)->NomFitxer;
    TancaIAlliberaBDXP(*bd, nullptr, 0);
    *bd = nullptr;
    if (CanviaMidaCampDBFObrintFitxer(nom.c_str(), camp, static_cast<uint32_t>(amplada), decimals, 1, 1,
                                      MIDA_CAMP_MANTE_DIGITS) != 1)
    {
        *estat = SUBSTITUEIX_EIXAMPLAMENT_FALLIT;
        return false;
    }
    *estat = SUBSTITUEIX_CAMP_EIXAMPLAT;
    *bd = ObreDBF(nom.c_str(), OBRE_DBF_SENSE_REL);
    // If the table cannot be opened again, the result is false although the status already says
    // that the field was widened.
    return *bd != nullptr;
}

// The new value made ready for the field's type, in `v` (room for the width + 16 bytes). False
// when refused (reported).
bool PreparaNouValor(BASE_DADES_XP *bd, uint32_t camp, std::vector<char> *v, bool buscat_buit)
{
    const CAMP_BD_XP *c = &bd->Camp[camp];
    const uint32_t w = c->BytesPerCamp;
    char missatge[MIDA_MISSATGE_VALOR_CAMP] = "";
    // Shows the formatter's message when it left one, and gives the false that the caller returns.
    auto Refusa = [&]()
    {
        if (missatge[0]) MostraError(missatge);
        return false;
    };
    auto Blancs = [&](uint32_t n)
    {
        memset(v->data(), ' ', n);
        (*v)[n] = '\0';
        return true;
    };
    switch (c->TipusCamp)
    {
    case 'C':
        // The formatter is applied to a character value only when the whole value is being
        // replaced; a replacement for part of a text is a fragment and just changes code page.
        if (buscat_buit && !FormataValorPerCamp(v->data(), c, missatge, FORMATA_VALOR_DESA, 1))
            return Refusa();
        // Stored texts are in the table's code page.
        ConverteixValorInternADBF(v->data(), strlen(v->data()), DonaPaginaCodisBDXP(bd));
        return true;
    case 'D':
        (*v)[8] = '\0';
        // A blank date is valid and is stored as blanks over the field's width, without passing
        // through the formatter. The same is done below for logical and numeric values.
        if (EsCadenaEnBlanc(v->data())) return Blancs(w);
        FormataDataDBFSiCal(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, camp, v->data());
        return FormataValorPerCamp(v->data(), c, missatge, FORMATA_VALOR_RETALLA, 1) ? true : Refusa();
    case 'L':
        (*v)[1] = '\0';
        if (EsCadenaEnBlanc(v->data())) return Blancs(1);
        return FormataValorPerCamp(v->data(), c, missatge, FORMATA_VALOR_RETALLA, 1) ? true : Refusa();
    default: // 'N'
        (*v)[w] = '\0';
        if (EsCadenaEnBlanc(v->data())) return Blancs(w);
        return FormataValorPerCamp(v->data(), c, missatge, FORMATA_VALOR_RETALLA, 1) ? true : Refusa();
    }
}

// The field's stored text of one record, trailing blanks removed. False when it cannot be read.
bool LlegeixText(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, std::string *text)
{
    const CAMP_BD_XP &c = bd->Camp[camp];
    text->assign(c.BytesPerCamp, ' ');
    // The product is made in 64 bits because large tables exceed 32. With the first record at byte
    // 97, records of 20 bytes and a field at byte 1, record 2 is read at 97 + 40 + 1 = 138.
    const uint64_t posicio =
        bd->OffsetPrimerRegistre + static_cast<uint64_t>(registre) * bd->BytesPerRegistre + c.BytesAcumulats;
    if (!PosicionaFitxerBDXP(bd, posicio) || !LlegeixFitxerBDXP(bd, text->data(), c.BytesPerCamp))
        return false;
    // The text also ends at the first null byte, if the field holds one.
    text->resize(strnlen(text->c_str(), text->size()));
    while (!text->empty() && text->back() == ' ')
        text->pop_back();
    return true;
}
} // namespace

uint32_t SubstitueixValorsRegistres(const char *taula, uint32_t camp, uint32_t n, const uint32_t *posicions,
                                    const char *nou, const char *cercat, uint8_t mante_text_numero,
                                    uint8_t tot_el_valor, uint8_t informa, uint8_t *estat)
{
    uint8_t estat_local = SUBSTITUEIX_SENSE_CANVI;
    // A caller that does not want the status gets a local one, so the code below can write to it
    // without testing.
    if (!estat) estat = &estat_local;
    *estat = SUBSTITUEIX_SENSE_CANVI;
    BASE_DADES_XP *bd = ObreDBF(taula, OBRE_DBF_SENSE_REL);
    if (!bd) return 0;
    // The common exit: it releases the table if one is still held, which is not the case after a
    // failed widening.
    auto Acaba = [&](uint32_t resultat)
    {
        if (bd) TancaIAlliberaBDXP(bd, nullptr, 0);
        return resultat;
    };
    if (camp >= bd->ncamps || !bd->Camp)
    {
        MostraErrorMissatge(msg_general::Camp_indicat_erroni);
        return Acaba(0);
    }
    const char tipus = bd->Camp[camp].TipusCamp;
    if (tipus != 'C' && tipus != 'D' && tipus != 'L' && tipus != 'N')
    {
        MostraErrorMissatge(msg_general::Tipus_camp_no_suportat, tipus);
        return Acaba(0);
    }

    uint32_t w = bd->Camp[camp].BytesPerCamp;
    const char *text_nou = nou ? nou : "";
    const std::string buscat = cercat ? cercat : "";
    uint64_t s = buscat.size();
    std::vector<char> v;
    try
    {
        v.assign(text_nou, text_nou + strlen(text_nou) + 1);
        // The buffer takes the new text whole, even when longer than the field, and has at least
        // the width plus 16 bytes, as the preparation cuts and fills at fixed places.
        v.resize(std::max<size_t>(v.size(), static_cast<size_t>(w) + 16), '\0');
    }
    catch (...)
    {
        MostraSenseMemoria();
        return Acaba(0);
    }
    // Must come before the next step gives `s` the field's width, since the preparation needs to
    // know that the searched text was empty.
    if (!PreparaNouValor(bd, camp, &v, s == 0)) return Acaba(0);
    // An empty searched text stands for the whole value.
    if (s == 0) s = w;
    bool subcadena = false;
    // A searched text as long as the field can match just the whole value, so it counts as a full
    // replacement. Numbers are edited by parts only when they are handled as text and the whole
    // value was not asked for.
    if (tipus == 'C') subcadena = s != w;
    if (tipus == 'N') subcadena = mante_text_numero == 1 && tot_el_valor == 0;
    const std::string valor(v.data());

    // Tested after the value is prepared, so a value that the field refuses fails even with no
    // records.
    if (n == 0)
    {
        MostraInformacioMissatge(msg_general::Res_a_fer);
        return Acaba(1);
    }
    if (!posicions)
    {
        MostraErrorMissatge(msg_general::Punter_invalid);
        return Acaba(0);
    }
    std::vector<ENTRADA_POSICIONS> entrades;
    try
    {
        entrades.reserve(n);
        for (uint32_t i = 0; i < n; i++)
            entrades.push_back(LlegeixEntrada(posicions, i));
    }
    catch (...)
    {
        MostraSenseMemoria();
        return Acaba(0);
    }
    // Every record is checked before anything is written.
    for (const ENTRADA_POSICIONS &e : entrades)
        if (e.registre >= bd->nregistres)
        {
            MostraErrorMissatge(msg_general::Index_registre_erroni);
            return Acaba(0);
        }

    std::vector<std::string> resultats;
    if (subcadena)
    {
        // Every result is made before anything changes: the occurrences were found at the
        // field's present width, and a widening moves right-aligned numbers inside their field.
        if (ObreFitxerBDXPPerCrida(bd, "rb", g_ModeInteraccio == 1) != 0) return Acaba(0);
        // The change in length per replacement, negative when the new text is shorter. Replacing
        // "ab" by "xyz" gives 1, so in "abcdabcd", with offsets 0 and 4, the second one is
        // replaced at 4 + 1 = 5.
        const int64_t creix = static_cast<int64_t>(valor.size()) - static_cast<int64_t>(s);
        uint64_t necessaria = w;
        std::string text;
        try
        {
            resultats.reserve(entrades.size());
            for (const ENTRADA_POSICIONS &e : entrades)
            {
                if (!LlegeixText(bd, camp, e.registre, &text))
                {
                    MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
                    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
                    return Acaba(0);
                }
                for (size_t j = 0; j < e.offsets.size(); j++)
                {
                    // Earlier replacements have moved the later occurrences.
                    int64_t p = static_cast<int64_t>(e.offsets[j]) + static_cast<int64_t>(j) * creix;
                    // Trailing blanks were removed on reading, so an occurrence among them can lie
                    // past the end of the text; the remaining ones are then left out.
                    if (p < 0 || static_cast<uint64_t>(p) > text.size()) break;
                    // The searched text may end in blanks that were removed from the stored one.
                    // For "b " found at 1 in "ab", the rest would begin at 3, past the two
                    // characters, so nothing is appended.
                    size_t resta = static_cast<size_t>(p) + s;
                    text = text.substr(0, static_cast<size_t>(p)) + valor +
                           (resta < text.size() ? text.substr(resta) : "");
                }
                uint64_t llarg = text.size();
                // A number is stored right-aligned without its blanks.
                if (tipus == 'N')
                {
                    // The trim works in place on the characters, so the string's own length has to
                    // be set again from the terminator.
                    TreuBlancsExtrems(text.data());
                    text.resize(strlen(text.c_str()));
                    llarg = text.size();
                }
                // Begins at the present width and keeps the longest result, so a single widening
                // serves all the records.
                necessaria = std::max(necessaria, llarg);
                resultats.push_back(std::move(text));
            }
        }
        catch (...)
        {
            TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
            MostraSenseMemoria();
            return Acaba(0);
        }
        // The file is closed before the widening, which works on the table through its name and
        // releases this descriptor.
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        if (necessaria > w && !Eixampla(&bd, camp, necessaria, estat)) return Acaba(0);
    }
    else if (tipus == 'C' && valor.size() > w && !Eixampla(&bd, camp, valor.size(), estat))
        return Acaba(0);
    // Read again from the descriptor, because a widening has replaced the table and its fields.
    w = bd->Camp[camp].BytesPerCamp;

    if (ObreFitxerBDXPPerCrida(bd, "r+b", g_ModeInteraccio == 1) != 0) return Acaba(0);
    bool ok = true;
    for (size_t i = 0; ok && i < entrades.size(); i++)
    {
        std::string text = subcadena ? resultats[i] : valor;
        // Blanks complete the value to the field's width, so nothing of a longer old value remains
        // behind a shorter new one.
        if (text.size() < w) text.resize(w, ' ');
        ok = EscriuValorCampDBF(bd, camp, entrades[i].registre, text.c_str(), mante_text_numero) == 1;
    }
    // The update is closed also after a failed write, and a failure in closing makes the whole
    // operation fail.
    if (!TancaActualitzacioBDXP(bd)) ok = false;
    if (!ok) return Acaba(0);
    if (informa)
    {
        MostraInformacioMissatge(msg_general::Registres_substituits_lu, n);
    }
    return Acaba(1);
}
