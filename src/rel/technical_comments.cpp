/*
 * Moves a text of several lines between the language slots of a CADENA_MULTIIDIOMA and INI keys
 * numbered from 1. Reading empties a slot, then appends one line per key until a number is
 * missing; writing splits the slot at its line breaks and numbers the pieces. The two functions
 * for a whole record repeat this for the slots whose language code is not blank. Both take the key
 * suffix from DonaSufixIdiomaMD, so the same flags must be given to read a text back from where it
 * was written.
 */
#include "rel/technical_comments.h"

#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_languages.h"
#include "rel/metadata_record.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char PREFIX_COMENTARI[] = "comment";
const char *const SUFIXOS_IDIOMA[] = {"", "_cat", "_spa", "_eng", "_alt"};

std::string ClauComentari(const char *sufix, int n)
{
    return std::string(PREFIX_COMENTARI) + (sufix ? sufix : "") + std::to_string(n);
}

bool SlotValid(int slot)
{
    return slot >= 0 && slot < N_IDIOMES_CADENA_MULTIIDIOMA;
}
} // namespace

int AfegeixLiniaTextIdioma(CADENA_MULTIIDIOMA *cadena, const char *text, const char *separador, int slot)
{
    if (!text || !cadena || !SlotValid(slot)) return 0;
    if (!separador) separador = "";
    size_t n_text = strlen(text);
    while (n_text > 0 && (text[n_text - 1] == '\r' || text[n_text - 1] == '\n'))
        n_text--;
    char *vell = cadena->text[slot];
    size_t n_vell = vell ? strlen(vell) : 0, n_sep = strlen(separador);
    // realloc allocates afresh for a null slot and leaves the old block alone on failure, so the
    // slot is assigned only after success. Slot "ab" CR LF plus text "cd" with separator CR LF
    // needs 4 + 2 + 2 + 1 = 9 bytes.
    char *nou = static_cast<char *>(realloc(vell, n_vell + n_text + n_sep + 1));
    if (!nou)
    {
        MostraSenseMemoria();
        return 1;
    }
    memcpy(nou + n_vell, text, n_text);
    memcpy(nou + n_vell + n_text, separador, n_sep + 1);
    cadena->text[slot] = nou;
    return 0;
}

int LlegeixComentarisIdioma(CADENA_MULTIIDIOMA *cadena, const char *seccio, const char *rel,
                            const char *separador, const char *sufix, int slot)
{
    if (!cadena || !SlotValid(slot)) return 0;
    free(cadena->text[slot]);
    // The null makes the first append allocate instead of handing realloc a freed block.
    cadena->text[slot] = nullptr;
    int n = 1;
    for (;; n++)
    {
        char valor[512];
        char *llarg = nullptr;
        GPPS_QL(seccio, ClauComentari(sufix, n).c_str(), VALOR_CLAU_ABSENT_INI, valor, sizeof valor, rel,
                &llarg);
        // A value found in llarg is present whatever valor holds, so the marker is compared only
        // when llarg is null.
        if (!llarg && strcmp(valor, VALOR_CLAU_ABSENT_INI) == 0) break;
        int r = AfegeixLiniaTextIdioma(cadena, llarg ? llarg : valor, separador, slot);
        free(llarg);
        if (r != 0) return -1;
    }
    return n - 1;
}

int LlegeixComentarisTecnicsMD(METADADES_CAPA *md, const char *rel, uint32_t flags)
{
    if (!md) return 0;
    for (int slot = 0; slot < N_SLOTS_IDIOMA_MD; slot++)
    {
        if (EsCadenaEnBlanc(md->MetaMetaDades.MDIdiom.idioma[slot].codi)) continue;
        LlegeixComentarisIdioma(&md->DescripcioGeneral.AspectesTecnics.comment, SECCIO_ASPECTES_TECNICS, rel,
                                "\r\n", DonaSufixIdiomaMD(md, slot, flags), slot);
    }
    return 0;
}

int EscriuComentarisIdioma(const CADENA_MULTIIDIOMA *cadena, const char *seccio, const char *rel,
                           const char *sufix, int slot)
{
    if (!cadena || !SlotValid(slot)) return 0;
    const char *text = cadena->text[slot];
    if (!text || !*text || strcmp(text, "\r\n") == 0) return 0;
    int n = 0;
    // The text "a" CR LF CR LF "b" gives three keys, the second one empty. A break at the very end
    // adds no key, because the loop then stands on the terminator.
    for (const char *p = text; *p;)
    {
        // A line ends at its first CR or LF: a break never goes inside a value.
        size_t longitud = strcspn(p, "\r\n");
        std::string linia(p, longitud);
        // A line of 1022 characters passes whole; one of 1023 becomes 1020 plus the three points.
        if (linia.size() >= MIDA_LINIA_COMENTARI) linia = linia.substr(0, MIDA_LINIA_COMENTARI - 3) + "...";
        n++;
        if (!EscriuCadenaINI(seccio, ClauComentari(sufix, n).c_str(), linia.c_str(), rel))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
            return -1;
        }
        p += longitud;
        if (p[0] == '\r' && p[1] == '\n')
            p += 2;
        else if (*p)
            p++;
    }
    return n + 1;
}

int EscriuComentarisTecnicsMD(const METADADES_CAPA *md, const char *rel, uint32_t flags)
{
    if (!md) return 0;
    // Deleting comes first because writing only replaces the numbers it reaches: with five old
    // lines and two new ones, comment3 to comment5 would otherwise be read back as part of the
    // text.
    for (const char *sufix : SUFIXOS_IDIOMA)
        EsborraClausNumeradesINI(SECCIO_ASPECTES_TECNICS, (std::string(PREFIX_COMENTARI) + sufix).c_str(),
                                 rel, 1, UINT_MAX);
    for (int slot = 0; slot < N_SLOTS_IDIOMA_MD; slot++)
    {
        if (EsCadenaEnBlanc(md->MetaMetaDades.MDIdiom.idioma[slot].codi)) continue;
        if (EscriuComentarisIdioma(&md->DescripcioGeneral.AspectesTecnics.comment, SECCIO_ASPECTES_TECNICS,
                                   rel, DonaSufixIdiomaMD(md, slot, flags), slot) < 0)
            return 1;
    }
    return 0;
}
