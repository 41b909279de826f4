/*
 * Reads, writes, searches and edits lists of file names, held in two forms. A string list has one
 * heap copy per name; a one-block list packs the texts one after another in a single block that
 * element 0 points to and owns. List files are walked line by line in one place, and a callback
 * decides how each name is stored. Searches likewise run through one recursive function that
 * appends to whichever form the caller chose. Whenever a block moves, the element pointers have to
 * be rebuilt before they are used.
 */
#include "general/file_lists.h"

#include "general/charsets.h"
#include "general/file_operations.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/growable_array.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace
{
// Growth steps: bytes for the line buffer and the text block, elements for the two pointer arrays.
const size_t PAS_LINIA = 512;
const size_t PAS_LLISTA = 10;
const size_t PAS_LLISTA_BLOC = 100;
const size_t PAS_BLOC = 26000;
const uint32_t ATRIBUT_DIRECTORI = 0x10;

void Converteix(int slot, char *text)
{
    // The conversion works in place; a slot that is empty or holds the do-nothing function is
    // skipped.
    auto f = TaulaConversioJocCaracters[slot].text;
    if (f && f != TextSenseConversio) f(text);
}

// These entries have to be left out of a recursive search: following "." would search the same
// folder again without end.
bool EsPunts(const char *nom)
{
    return strcmp(nom, ".") == 0 || strcmp(nom, "..") == 0;
}

// `nom` joined to `carpeta` into `desti` (MIDA_CAMI bytes); false when it does not fit.
bool Uneix(char *desti, const char *carpeta, const char *nom, bool normalitza = false)
{
    char buffer[MIDA_CAMI];
    if (strlen(nom) >= MIDA_CAMI) return false;
    // The name is copied because the resolver gets a writable buffer. The copy also allows `desti`
    // to be the same array as `carpeta` or `nom`, as the recursive search does.
    strcpy(buffer, nom);
    const char *r = ResolCamiRelatiu(carpeta, buffer, normalitza);
    if (!r) return false;
    // memmove, since the result may overlap the destination.
    memmove(desti, r, strlen(r) + 1);
    return true;
}

// Outcome of the line walk of a list file.
enum ResultatLectura
{
    LECTURA_OK,
    LECTURA_ERROR // message already shown
};

// Reads the accepted names of a list file one by one. `accepta` returns 0 to go on, 1 to stop
// (done) and 2 to stop after a failure it reported. With `estricte`, a relative name that cannot
// be resolved is a format error (message 128); otherwise it is kept as read.
ResultatLectura RecorreLlistaFitxers(const char *fitxer_llista, bool estricte,
                                     const std::function<int(const char *)> &accepta)
{
    FILE *f = fitxer_llista ? ObreFitxer(fitxer_llista, "r") : nullptr;
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, fitxer_llista);
        return LECTURA_ERROR;
    }
    char carpeta[MIDA_CAMI];
    // Relative names in the list are taken from the folder of the list file, not from the current
    // directory.
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, fitxer_llista);
    size_t mida = PAS_LINIA;
    char *linia = static_cast<char *>(malloc(mida));
    ResultatLectura resultat = LECTURA_OK;
    if (!linia)
    {
        MostraSenseMemoria();
        resultat = LECTURA_ERROR;
    }
    while (resultat == LECTURA_OK && fgets(linia, static_cast<int>(mida), f))
    {
        size_t n = strlen(linia);
        // A line longer than the buffer is read on into a bigger one.
        while (n == mida - 1 && linia[n - 1] != '\n')
        {
            // If this fails the old buffer is still valid, and the common exit below frees it.
            char *nova = static_cast<char *>(realloc(linia, mida + PAS_LINIA));
            if (!nova)
            {
                MostraSenseMemoria();
                resultat = LECTURA_ERROR;
                break;
            }
            linia = nova;
            mida += PAS_LINIA;
            // Nothing more to read: the file ended exactly where the buffer was full, and the line
            // is complete as it stands.
            if (!fgets(linia + n, static_cast<int>(mida - n), f)) break;
            n += strlen(linia + n);
        }
        if (resultat != LECTURA_OK) break;
        // The loop also removes the carriage return of lines that end in CR LF.
        while (n > 0 && (linia[n - 1] == '\n' || linia[n - 1] == '\r'))
            linia[--n] = '\0';
        TreuBlancsExtrems(linia);
        TreuCometesDobles(linia);
        // Trimmed again because taking the quotes away can expose blanks that stood inside them.
        TreuBlancsExtrems(linia);
        if (EsCadenaEnBlanc(linia)) continue;
        Converteix(CONV_JC_TXT_A_INTERN, linia);
        const char *nom = linia;
        char resolt[MIDA_CAMI];
        if (!EsCamiAbsolut(linia))
        {
            if (Uneix(resolt, carpeta, linia, true))
                nom = resolt;
            else if (estricte)
            {
                MostraErrorMissatge(msg_general::FormatIncorrecte_s, fitxer_llista);
                resultat = LECTURA_ERROR;
                break;
            }
        }
        // `nom` points into buffers that are reused or freed, so the callback must copy what it
        // wants to keep.
        int r = accepta(nom);
        if (r == 1) break;
        // The loop condition sees the error and ends the walk, so the buffer and the file are
        // still released.
        if (r == 2) resultat = LECTURA_ERROR;
    }
    free(linia);
    fclose(f);
    return resultat;
}

// Points every element of a one-block list at its text, walking the block from element 0.
void ReapuntaLlistaBloc(LLISTA_CADENES_BLOC llista, char *bloc, size_t n)
{
    char *p = bloc;
    for (size_t i = 0; i < n; i++)
    {
        llista[i] = p;
        p += strlen(p) + 1;
    }
    // An empty list keeps its block reachable through element 0, which is where it is freed from.
    if (n == 0) llista[0] = bloc;
}

// Where the searches put the names they find: a string list or a one-block list.
struct DestiCerca
{
    char ***llista = nullptr;
    // When this is set the names go to the one-block list; otherwise they go to `llista`.
    LLISTA_CADENES_BLOC *llista_bloc = nullptr;
    size_t *n = nullptr;
    size_t *mida_bloc = nullptr;
    void *argument1 = nullptr;
    void *argument2 = nullptr;
    FUNCIO_PROGRES_CERCA progres = nullptr;

    int Afegeix(const char *nom) const
    {
        return llista_bloc ? AfegeixCadenaLlistaBloc(nom, llista_bloc, n, mida_bloc)
                           : AfegeixCadenaLlista(nom, llista, n);
    }
};

// Adds the matching files of one folder, then calls itself for each subfolder. Returns 1 as soon
// as a name cannot be added, and every level closes its search and passes the 1 up; names added
// before that stay in the list. A path that does not fit in MIDA_CAMI is left out without an
// error.
int CercaPatro(const DestiCerca &desti, const char *patro, bool recursiu)
{
    char carpeta[MIDA_CAMI], nom_patro[MIDA_CAMI], patro_cerca[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, patro);
    CopiaNomFitxerDeCami(nom_patro, sizeof nom_patro, patro);
    CopiaCadenaLimitada(patro_cerca, patro, sizeof patro_cerca);

    DADES_CERCA_FITXER cerca;
    bool mode_carpeta = false;
    int r = TrobaPrimerFitxer(patro, &cerca);
    // The found name must equal the last part of the pattern, so a wildcard whose first match
    // happens to be a folder is not taken for a folder name.
    if (r == 0 && (cerca.atributs & ATRIBUT_DIRECTORI) && !EsPunts(cerca.nom) &&
        strcmp(cerca.nom, nom_patro) == 0)
    {
        // The pattern names a folder: its files are listed.
        TancaCercaFitxers(&cerca);
        mode_carpeta = true;
        if (!Uneix(patro_cerca, patro, "*.*")) return 0;
        r = TrobaPrimerFitxer(patro_cerca, &cerca);
    }
    if (desti.progres)
    {
        std::string text = DonaTextMissatge(msg_general::T_Explorant) + " " + patro_cerca + "...";
        desti.progres(desti.argument1, desti.argument2, text.c_str());
    }
    // In folder mode the files lie inside the pattern itself, otherwise beside it.
    const char *base = mode_carpeta ? patro : carpeta;
    for (; r == 0; r = TrobaSeguentFitxer(&cerca))
    {
        if (cerca.atributs & ATRIBUT_DIRECTORI) continue;
        char relatiu[MIDA_CAMI], absolut[MIDA_CAMI];
        if (!Uneix(relatiu, base, cerca.nom)) continue;
        // If no absolute path can be made, the joined one is stored instead.
        const char *complet = DonaCamiAbsolut(absolut, relatiu) ? absolut : relatiu;
        if (desti.Afegeix(complet))
        {
            TancaCercaFitxers(&cerca);
            return 1;
        }
    }
    TancaCercaFitxers(&cerca);
    if (!recursiu) return 0;

    char patro_carpetes[MIDA_CAMI];
    // Subfolders are searched with their own pattern, as they need not match the caller's: "*.txt"
    // would miss a folder named "sub".
    if (!Uneix(patro_carpetes, base, "*.*")) return 0;
    for (r = TrobaPrimerFitxer(patro_carpetes, &cerca); r == 0; r = TrobaSeguentFitxer(&cerca))
    {
        if (!(cerca.atributs & ATRIBUT_DIRECTORI) || EsPunts(cerca.nom)) continue;
        char sub[MIDA_CAMI];
        if (!Uneix(sub, base, cerca.nom)) continue;
        // With a pattern, d\*.txt goes on as d\sub\*.txt. In folder mode the subfolder's path is
        // passed alone, and the next level recognises it as a folder.
        if (!mode_carpeta && !Uneix(sub, sub, nom_patro)) continue;
        std::string subpatro(sub);
        if (CercaPatro(desti, subpatro.c_str(), true))
        {
            TancaCercaFitxers(&cerca);
            return 1;
        }
    }
    TancaCercaFitxers(&cerca);
    return 0;
}
} // namespace

// The result belongs to the caller, who frees it with AlliberaLlistaCadenes and the count. Null
// means failure; a list file without names gives an array and a count of 0.
char **LlegeixLlistaFitxers(const char *fitxer_llista, size_t *n)
{
    size_t comptador = 0, capacitat = 0;
    char **llista = nullptr;
    if (n) *n = 0;
    auto accepta = [&](const char *nom) -> int
    {
        if (!AmpliaVector(llista, capacitat, comptador + 1, PAS_LLISTA)) return 2;
        char *copia = strdup(nom);
        if (!copia)
        {
            MostraSenseMemoria();
            return 2;
        }
        llista[comptador++] = copia;
        return 0;
    };
    // The array exists from the start, so that an empty list is not a failure.
    llista = static_cast<char **>(malloc(PAS_LLISTA * sizeof(char *)));
    if (!llista)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    capacitat = PAS_LLISTA;
    if (RecorreLlistaFitxers(fitxer_llista, false, accepta) != LECTURA_OK)
    {
        // Names read before the failure are dropped too: the caller gets the whole list or
        // nothing.
        AlliberaLlistaCadenes(llista, comptador);
        return nullptr;
    }
    if (n) *n = comptador;
    return llista;
}

LLISTA_CADENES_BLOC LlegeixLlistaFitxersBloc(const char *fitxer_llista, size_t *n, size_t *mida_bloc)
{
    if (n) *n = 0;
    size_t comptador = 0, capacitat = PAS_LLISTA_BLOC, usats = 0, mida = PAS_BLOC;
    char *bloc = static_cast<char *>(malloc(mida));
    // A failed allocation of the block needs no test of its own, because NovaLlistaBloc treats a
    // null block as lack of memory.
    LLISTA_CADENES_BLOC llista = NovaLlistaBloc(capacitat, bloc, MostraSenseMemoria);
    if (!llista) return nullptr;
    auto accepta = [&](const char *nom) -> int
    {
        size_t cal = strlen(nom) + 1;
        // Growing already at equality keeps `usats` below `mida`, so adding the larger of the name
        // and the step is sure to suffice. With 25990 bytes used and a name of 20, the sum 26010
        // passes 26000 and the block becomes 52000.
        if (usats + cal >= mida)
        {
            size_t nova_mida = mida + std::max(cal, PAS_BLOC);
            // The old address is kept as a number: the old block may not be looked at once moved.
            const uintptr_t antic = reinterpret_cast<uintptr_t>(bloc);
            char *nou = static_cast<char *>(realloc(bloc, nova_mida));
            if (!nou)
            {
                MostraSenseMemoria();
                return 2;
            }
            // realloc has carried the texts over, so the pointers can be rebuilt from the new
            // block.
            if (reinterpret_cast<uintptr_t>(nou) != antic) ReapuntaLlistaBloc(llista, nou, comptador);
            bloc = nou;
            mida = nova_mida;
        }
        if (!AmpliaVector(llista, capacitat, comptador + 1, PAS_LLISTA_BLOC)) return 2;
        memcpy(bloc + usats, nom, cal);
        llista[comptador++] = bloc + usats;
        usats += cal;
        return 0;
    };
    if (RecorreLlistaFitxers(fitxer_llista, true, accepta) != LECTURA_OK)
    {
        // `bloc` follows every move of the block, so it is the address to free here.
        free(bloc);
        free(llista);
        return nullptr;
    }
    if (n) *n = comptador;
    // This is the number of bytes the texts take, not the size allocated.
    if (mida_bloc) *mida_bloc = usats;
    return llista;
}

// The caller frees the returned copy. Null stands for a failure and also for a list without names,
// and only the failure shows a message.
char *LlegeixPrimerFitxerLlista(const char *fitxer_llista)
{
    char *primer = nullptr;
    auto accepta = [&](const char *nom) -> int
    {
        primer = strdup(nom);
        if (!primer)
        {
            MostraSenseMemoria();
            return 2;
        }
        // Stops the walk after the first accepted name, which counts as success.
        return 1;
    };
    if (RecorreLlistaFitxers(fitxer_llista, false, accepta) != LECTURA_OK)
    {
        free(primer);
        return nullptr;
    }
    return primer;
}

int EscriuLlistaFitxers(const char *fitxer_llista, char *const *noms, size_t n, bool absoluts)
{
    // Written beside the list and renamed over it once complete: a failed write leaves the
    // earlier list whole.
    AMBIT_TEMPORALS ambit;
    SUBSTITUCIO_FITXER s;
    FILE *f = fitxer_llista ? ObreSubstitucioFitxer(&s, fitxer_llista, "w") : nullptr;
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, fitxer_llista);
        return 1;
    }
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, fitxer_llista);
    bool ok = true;
    for (size_t i = 0; ok && i < n; i++)
    {
        // Null entries are skipped, so the file can have fewer lines than `n`.
        if (!noms || !noms[i]) continue;
        size_t longitud = strlen(noms[i]);
        // Room for the name, the quotes and the NUL; longer names than a path are written as given.
        std::string buffer(std::max(longitud, static_cast<size_t>(MIDA_CAMI)) + 3, '\0');
        memcpy(buffer.data(), noms[i], longitud);
        if (longitud < MIDA_CAMI)
        {
            char cami[MIDA_CAMI];
            if (absoluts)
            {
                // A name that cannot be made absolute, or relative in the other branch, is written
                // as it was given.
                if (DonaCamiAbsolut(cami, noms[i])) strcpy(buffer.data(), cami);
            }
            else
            {
                strcpy(cami, noms[i]);
                // The path function gets a copy, which keeps the caller's name unchanged.
                const char *relatiu = FesCamiRelatiu(carpeta, cami);
                if (relatiu) memmove(buffer.data(), relatiu, strlen(relatiu) + 1);
            }
        }
        TreuBlancsExtrems(buffer.data());
        PosaCometesSiCal(buffer.data());
        Converteix(CONV_JC_INTERN_A_TXT, buffer.data());
        // Either write failing ends the loop, and the new file is then discarded below.
        ok = fputs(buffer.c_str(), f) >= 0 && fputs("\n", f) >= 0;
    }
    if (ok) ok = ConfirmaSubstitucioFitxer(&s);
    if (!ok)
    {
        DescartaSubstitucioFitxer(&s);
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, fitxer_llista);
        return 1;
    }
    return 0;
}

int AfegeixCadenaLlista(const char *text, char ***llista, size_t *n)
{
    // The single text is passed as an array of one; a null text is added as an empty string.
    return AfegeixLlistaCadenes(&text, 1, llista, n);
}

int AfegeixLlistaCadenes(const char *const *texts, size_t n_texts, char ***llista, size_t *n)
{
    if (!llista || !n || (n_texts && !texts)) return 1;
    if (n_texts == 0) return 0;
    // With a null list and a count of 0 this allocates the first array. The new address is stored
    // at once because the old one is no longer valid, even if a later copy fails.
    char **nova = static_cast<char **>(realloc(*llista, (*n + n_texts) * sizeof(char *)));
    if (!nova)
    {
        MostraSenseMemoria();
        return 1;
    }
    *llista = nova;
    for (size_t i = 0; i < n_texts; i++)
    {
        nova[*n + i] = strdup(texts[i] ? texts[i] : "");
        if (!nova[*n + i])
        {
            // All the texts are added or none: the copies made so far are freed and the count is
            // not touched, so only unused room remains in the array.
            for (size_t j = 0; j < i; j++)
                free(nova[*n + j]);
            MostraSenseMemoria();
            return 1;
        }
    }
    *n += n_texts;
    return 0;
}

int EsborraFitxerLlista(const char *nom, char ***llista, size_t *n)
{
    if (!llista || !n || !*llista || *n == 0) return 1;
    char **l = *llista;
    for (size_t i = 0; i < *n; i++)
    {
        // Only the first entry that is the same file is removed; the others keep their order.
        if (EsMateixFitxer(nom, l[i], false, nullptr) != 1) continue;
        free(l[i]);
        // Closes the gap: with 4 names and i = 1, two pointers move down.
        memmove(l + i, l + i + 1, (*n - i - 1) * sizeof(char *));
        --*n;
        if (*n == 0)
        {
            // Removing the last name frees the array as well and leaves a null list, which the
            // adding functions accept.
            free(l);
            *llista = nullptr;
        }
        else
        {
            char **nova = static_cast<char **>(realloc(l, *n * sizeof(char *)));
            // Shrinking cannot lose anything: a failed shrink keeps the larger array.
            if (nova) *llista = nova;
        }
        return 0;
    }
    return 1;
}

void AlliberaLlistaCadenes(char **llista, size_t n)
{
    if (!llista) return;
    for (size_t i = 0; i < n; i++)
        free(llista[i]);
    free(llista);
}

// Takes over `bloc`: on failure it is freed here, so callers can pass a fresh allocation directly,
// even a null one. `capacitat` must be at least 1, as element 0 is written.
LLISTA_CADENES_BLOC NovaLlistaBloc(size_t capacitat, char *bloc, void (*sense_memoria)())
{
    LLISTA_CADENES_BLOC llista = static_cast<char **>(malloc(capacitat * sizeof(char *)));
    if (!llista || !bloc)
    {
        free(llista);
        free(bloc);
        sense_memoria();
        return nullptr;
    }
    llista[0] = bloc;
    return llista;
}

LLISTA_CADENES_BLOC CreaLlistaCadenesBloc(const char *text, size_t *n, size_t *mida_bloc)
{
    if (!text) text = "";
    LLISTA_CADENES_BLOC llista = NovaLlistaBloc(1, strdup(text), MostraSenseMemoria);
    if (!llista) return nullptr;
    if (n) *n = 1;
    if (mida_bloc) *mida_bloc = strlen(text) + 1;
    return llista;
}

// Adds a copy of the text at the end of the block. Returns 1 on failure, with the earlier texts
// and the count intact. `text` must not point into the list's own block, which may move before the
// text is copied.
int AfegeixCadenaLlistaBloc(const char *text, LLISTA_CADENES_BLOC *llista, size_t *n, size_t *mida_bloc)
{
    if (!llista || !n) return 1;
    if (!text) text = "";
    if (*n == 0)
    {
        size_t mida;
        // The new list is made before the old one is released, so a failure leaves the caller's
        // list as it was.
        LLISTA_CADENES_BLOC nova = CreaLlistaCadenesBloc(text, n, &mida);
        if (!nova) return 1;
        // An empty list read from a file still owns its block.
        AlliberaLlistaCadenesBloc(*llista);
        *llista = nova;
        if (mida_bloc) *mida_bloc = mida;
        return 0;
    }
    char **l = *llista;
    size_t longitud = strlen(text);
    char *darrer = l[*n - 1];
    // The used size follows from the last text: for "a" and "bc" it is offset 2, length 2 and the
    // NUL, 5 bytes. Adding "def" then needs 9, and the text starts at offset 5.
    size_t usats = static_cast<size_t>(darrer - l[0]) + strlen(darrer) + 1;
    size_t u = mida_bloc ? *mida_bloc : usats;
    // A block size below what the texts take would overrun the block.
    if (u < usats) u = usats;
    // The pointer array grows first. If the block then fails to grow, the list just has a spare
    // element that the count does not include.
    char **nova = static_cast<char **>(realloc(l, (*n + 1) * sizeof(char *)));
    if (!nova)
    {
        MostraSenseMemoria();
        return 1;
    }
    *llista = l = nova;
    char *bloc = static_cast<char *>(realloc(l[0], u + longitud + 1));
    if (!bloc)
    {
        MostraSenseMemoria();
        return 1;
    }
    if (bloc != l[0]) ReapuntaLlistaBloc(l, bloc, *n);
    char *lloc = bloc + usats;
    memcpy(lloc, text, longitud + 1);
    l[*n] = lloc;
    ++*n;
    if (mida_bloc) *mida_bloc += longitud + 1;
    return 0;
}

void AlliberaLlistaCadenesBloc(LLISTA_CADENES_BLOC llista)
{
    if (!llista) return;
    // The texts share one block, so freeing element 0 frees them all; an empty list needs a valid
    // element 0 too.
    free(llista[0]);
    free(llista);
}

int CercaFitxersPatro(char ***llista, size_t *n, const char *patro, bool recursiu)
{
    // Missing arguments give 0, the same as a search that finds nothing.
    if (!llista || !n || !patro) return 0;
    DestiCerca desti;
    desti.llista = llista;
    desti.n = n;
    // The block list pointer stays null, which sends the names to the string list, and no progress
    // is reported.
    return CercaPatro(desti, patro, recursiu);
}

int CercaFitxersPatroBloc(LLISTA_CADENES_BLOC *llista, size_t *n, size_t *mida_bloc, const char *patro,
                          bool recursiu, void *argument1, void *argument2, FUNCIO_PROGRES_CERCA progres)
{
    if (!llista || !n || !patro) return 0;
    // `mida_bloc` may be null: the append then works out the used size from the last text.
    DestiCerca desti;
    desti.llista_bloc = llista;
    desti.n = n;
    desti.mida_bloc = mida_bloc;
    desti.argument1 = argument1;
    desti.argument2 = argument2;
    desti.progres = progres;
    return CercaPatro(desti, patro, recursiu);
}

int CercaFitxerRepetitLlista(char *const *noms, size_t n)
{
    if (!noms || n < 2) return -1;
    // Each name is compared with those before it, and the index of the earlier one is returned:
    // for a, b, c, b the answer is 1. The number of comparisons grows with the square of `n`: 100
    // different names take 4950.
    for (size_t i = 1; i < n; i++)
        for (size_t j = 0; j < i; j++)
            if (EsMateixFitxer(noms[i], noms[j], true, nullptr) == 1) return static_cast<int>(j);
    return -1;
}
