/*
 * Chooses one text among up to four languages, puts a label in front when needed, and places it in
 * a dialog control. The texts come either as an array of pointers or as a table of fixed-width
 * slots, and ComposaMultilingue handles both through TextDeSlot. The public functions differ in
 * what they do with the result: one returns a heap copy, the others set the control. The table
 * variant shares a static buffer, so it is not meant for simultaneous calls from several threads.
 */
#include "rel/multilingual_controls.h"

#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/gcc_diagnostics.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
char g_text[512]; // buffer to compose a line before it goes to a control

const char *TextDeSlot(const CADENA_MULTIIDIOMA *textos, const char *taula, size_t amplada, int i,
                       std::string &espai)
{
    if (textos) return textos->text[i];
    // A slot that fills its whole width has no terminator, so the length is bounded and the text
    // copied. The pointer returned belongs to espai and lasts only until its next change.
    espai.assign(taula + static_cast<size_t>(i) * amplada,
                 strnlen(taula + static_cast<size_t>(i) * amplada, amplada));
    return espai.c_str();
}

uint16_t MissatgeTipus(int tipus, bool taula)
{
    // The flag matters only for type 4. Type 0 means no label and is handled by the caller before
    // getting here.
    switch (tipus)
    {
    case 1:
        return msg_general::T_Full;
    case 2:
        return msg_general::T_Serie;
    case 3:
        return msg_general::T_Multiserie;
    case 4:
        if (taula) return msg_general::T_Tall;
        return msg_general::T_REL_propi;
    default:
        return msg_general::T_REL_propi;
    }
}

bool Present(const char *t)
{
    return t && !EsCadenaEnBlanc(t);
}

// The text of the slot to show with its prefix, else of the first other slot that has one.
bool ComposaMultilingue(const CADENA_MULTIIDIOMA *textos, const char *taula, size_t amplada, int tipus,
                        const IDIOMES_MD *idiomes, bool es_taula, std::string &resultat)
{
    resultat.clear();
    if ((!textos && !taula) || !idiomes) return true;
    uint32_t mostra = idiomes->IdiomaMostrar;
    std::string espai;
    // A value of 4 or more names no slot: t stays null and the search below tries all four.
    const char *t =
        mostra < 4 ? TextDeSlot(textos, taula, amplada, static_cast<int>(mostra), espai) : nullptr;
    if (Present(t))
    {
        if (tipus == 0)
            resultat = t;
        else
        {
            KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
            resultat = "[" + DonaTextMissatge(MissatgeTipus(tipus, es_taula)) + "]: " + t;
            KX_FI_SENSE_AVIS_RESTRICT
        }
        return true;
    }
    for (uint32_t i = 0; i < 4; ++i)
    {
        if (i == mostra) continue;
        const char *nom = idiomes->idioma[i].nom;
        std::string nom_idioma(nom, strnlen(nom, sizeof idiomes->idioma[i].nom));
        // A blank language name ends the list, so texts in later slots are not considered even if
        // present.
        if (EsCadenaEnBlanc(nom_idioma.c_str())) break; // no further languages
        t = TextDeSlot(textos, taula, amplada, static_cast<int>(i), espai);
        if (!Present(t)) continue;
        // A text in another language always carries that language's name, even for type 0, so the
        // reader can tell it is not the one asked for.
        if (tipus == 0)
            resultat = "[" + nom_idioma + "]: " + t;
        else
        {
            KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
            resultat = "[" + DonaTextMissatge(MissatgeTipus(tipus, es_taula)) + "; " + nom_idioma + "]: " + t;
            KX_FI_SENSE_AVIS_RESTRICT
        }
        return true;
    }
    // With no text in any slot the result stays empty, which clears the control.
    return true;
}
} // namespace

// The caller owns the copy and must release it with free. It is null only if memory runs out,
// after the message has been shown.
char *DonaTextMultilingueEtiquetat(const CADENA_MULTIIDIOMA *textos, int tipus,
                                   const IDIOMES_MD *idiomes, const char *titol)
{
    std::string r;
    ComposaMultilingue(textos, nullptr, 0, tipus, idiomes, false, r);
    char *copia = strdup(r.c_str());
    if (!copia) MostraErrorAmbTitol(DonaTextMissatge(msg_general::No_mem).c_str(), titol);
    return copia;
}

void PosaTextMultilingueDlgItem(HWND dialeg, int control, const CADENA_MULTIIDIOMA *textos, int tipus,
                                const IDIOMES_MD *idiomes, const char *titol)
{
    char *t = DonaTextMultilingueEtiquetat(textos, tipus, idiomes, titol);
    SetDlgItemText(dialeg, control, t ? t : "");
    free(t);
}

void PosaTextMultilingueTaulaDlgItem(HWND dialeg, int control, const char *taula, size_t amplada, int tipus,
                                     const IDIOMES_MD *idiomes, const char *titol)
{
    std::string r;
    ComposaMultilingue(nullptr, taula, amplada, tipus, idiomes, true, r);
    // The terminator counts: 511 characters still fit in the 512 of the buffer, while 512 take the
    // heap copy.
    if (r.size() + 1 <= sizeof g_text)
    {
        memcpy(g_text, r.c_str(), r.size() + 1);
        SetDlgItemText(dialeg, control, g_text);
        return;
    }
    char *t = strdup(r.c_str());
    if (!t)
    {
        MostraErrorAmbTitol(DonaTextMissatge(msg_general::No_mem).c_str(), titol);
        SetDlgItemText(dialeg, control, "");
        return;
    }
    SetDlgItemText(dialeg, control, t);
    free(t);
}
