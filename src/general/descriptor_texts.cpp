/*
 * Replaces texts made of "STB#" and a descriptor by the message they name, in dialog templates and
 * menus, and fetches messages by number for a given program. Both replacements turn the descriptor
 * into a number with stbDonaIDDeDescriptor and the number into text with DonaTextMissatge. For
 * numbers from 10000 to 49999, stbDeProgramaExtern answers from memory when the program's
 * definition file is the loaded one, and otherwise searches its files. Its results live in two
 * static slots, so a later call on the same slot overwrites them.
 */
#include "general/descriptor_texts.h"

#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "win32/dialogs.h"
#include "win32/paths.h"
#include "messages/general.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{
// AlliberaTextSTB recognises this shared text by its address and does not free it.
char g_buit[1] = "";
char g_resultats[2][256];
const char *const kPrefix = "STB#";

bool EsTextSTB(const char *text)
{
    return text && ComparaInsensibleN(text, kPrefix, 4) == 0;
}

// Chooses the message table by range: 9999 gives 0, 10000 and 49999 give 1, 50000 gives 2.
// stbDeProgramaExtern tests the same limits.
int ConjuntDeNumero(uint16_t numero)
{
    if (numero < 10000) return 0;
    if (numero < 50000) return 1;
    return 2;
}

// Texts of dialog templates that name a message show the message.
std::string TradueixTextDialeg(const char *text)
{
    if (!EsTextSTB(text)) return text ? text : "";
    char *t = DonaTextSTB(text);
    std::string r(t);
    AlliberaTextSTB(t);
    return r;
}

// Walks the items by position, entering each submenu as it is met, and stops at the first failure
// with the earlier items already translated. One 256-byte buffer serves every level, because an
// item's text is written back before its submenu reuses the buffer.
int TradueixMenu(HMENU menu, char *buffer)
{
    int n = GetMenuItemCount(menu);
    if (n < 0) return 1;
    for (int i = 0; i < n; ++i)
    {
        MENUITEMINFO mii{};
        mii.cbSize = sizeof mii;
        mii.fMask = MIIM_TYPE | MIIM_SUBMENU;
        mii.dwTypeData = buffer;
        // The buffer size goes in here and the text length comes back in the same field, which
        // te_text reads below.
        mii.cch = 256;
        buffer[0] = '\0';
        if (!GetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &mii)) return 1;
        bool te_text = !(mii.fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)) && mii.cch > 0;
        if (te_text && EsTextSTB(buffer))
        {
            uint16_t numero = stbDonaIDDeDescriptor(buffer + 4);
            // An unknown descriptor leaves the item as it is, prefix included, whereas DonaTextSTB
            // drops the prefix.
            if (numero != STB_SENSE_NUMERO)
            {
                CopiaCadenaLimitada(buffer, DonaTextMissatge(numero).c_str(), 256);
                MENUITEMINFO nou{};
                nou.cbSize = sizeof nou;
                nou.fMask = MIIM_TYPE;
                // MIIM_TYPE sets type and text together, so the old type is passed back to keep
                // the item's other type flags.
                nou.fType = mii.fType;
                nou.dwTypeData = buffer;
                if (!SetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &nou)) return 1;
            }
        }
        if (mii.hSubMenu && TradueixMenu(mii.hSubMenu, buffer)) return 1;
    }
    return 0;
}
} // namespace

void RegistraTraduccioTextsDialeg()
{
    KxPosaTraduccioTextsDialeg(TradueixTextDialeg);
}

char *DonaTextSTB(const char *text)
{
    if (!text) return g_buit;
    std::string missatge;
    const char *font = text;
    if (EsTextSTB(text))
    {
        uint16_t numero = stbDonaIDDeDescriptor(text + 4);
        if (numero != STB_SENSE_NUMERO)
        {
            missatge = DonaTextMissatge(numero);
            font = missatge.c_str();
        }
        else
            font = text + 4;
    }
    // The copy is needed even for a found message, since `missatge` is destroyed on return.
    char *copia = strdup(font);
    if (!copia)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return g_buit;
    }
    return copia;
}

void AlliberaTextSTB(char *text)
{
    if (text && text != g_buit) free(text);
}

int TradueixMenuSTB(HMENU menu)
{
    char *buffer = static_cast<char *>(malloc(256));
    if (!buffer)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    int r = TradueixMenu(menu, buffer);
    free(buffer);
    return r;
}

int ExisteixMissatgeStb(uint16_t numero)
{
    // Held from fetching the table to the end of the search, as the pointer leads into shared
    // data.
    std::lock_guard<std::recursive_mutex> lock(MutexMissatgesStb());
    size_t n = 0;
    const ENTRADA_MISSATGE *taula = DonaTaulaMissatgesStb(ConjuntDeNumero(numero), &n);
    if (!taula) return 1;
    size_t pista = 0;
    return CercaEntradaMissatge(taula, n, numero, &pista) != KX_INDEX_NO_TROBAT ? 1 : 0;
}

char *stbDeProgramaExtern(int slot, uint16_t numero, const char *programa, int flags)
{
    if (slot != 0 && slot != 1)
    {
        MostraErrorFormat("ERROR '%hu'. Description is not available due to an internal stb() error. Please "
                          "contact technical support",
                          numero);
        // An invalid slot still gets an answer, in slot 1, replacing whatever that slot held.
        slot = 1;
    }
    char *resultat = g_resultats[slot];
    resultat[0] = '\0';
    bool silenci = flags & 1;
    // Numbers outside the program range do not depend on `programa`, so no file is looked for.
    if (numero < 10000 || numero > 49999)
    {
        CopiaCadenaLimitada(resultat, DonaTextMissatge(numero).c_str(), 256);
        return resultat;
    }
    std::string definicio, missatges;
    try
    {
        std::string base = programa ? DonaCamiSenseExtensio(programa) : std::string();
        definicio = base + ".dst";
        missatges = base + ".stb";
    }
    catch (const std::bad_alloc &)
    {
        MostraError("\n\aNot enough memory to run the program.");
        return resultat;
    }
    bool propi;
    {
        // The lock lasts until the comparison is done, because `carregat` points to a name that is
        // shared.
        std::lock_guard<std::recursive_mutex> lock(MutexMissatgesStb());
        const char *carregat = DonaNomDefinicioStb(1);
        propi = carregat && KxIgualsSenseCas1252(definicio, carregat);
    }
    if (propi)
    {
        // The program asks for one of its own messages: the tables in memory answer.
        if (silenci && !ExisteixMissatgeStb(numero)) return resultat;
        CopiaCadenaLimitada(resultat, DonaTextMissatge(numero).c_str(), 256);
        return resultat;
    }
    CercaMissatgeEnFitxers(resultat, numero, definicio.c_str(), missatges.c_str(), nullptr, nullptr, "",
                           JOC_CARAC_INTERN_OEM != 0, !silenci);
    return resultat;
}
