/*
 * Takes switches out of a command line, turns their values into process-wide settings, and splits
 * a line into arguments. ExtreuOpcioLiniaOrdres does the searching for all switches and overwrites
 * what it reads with blanks, so a later split of the same line no longer sees it. The argument
 * array of the process is filled by SeparaArgumentsLiniaOrdres and stays in place until
 * AlliberaArguments, with DonaArgument and CanviaArgument working on it in between.
 * CompactaLiniaOrdres goes the other way and moves the tail of an overlong line into a temporary
 * file.
 */
#include "general/switches.h"

#include "general/charsets.h"
#include "general/file_system.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "win32/module.h"
#include "win32/process.h"
#include "messages/general.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Zero stands for "not given", so "/SKX=0" cannot be told apart from a missing switch.
int32_t VALOR_OPCIO_SKX = 0;

namespace
{
// The argument array of the process: separately releasable texts and their count.
struct
{
    // Null means that no line has been split yet; the accessors test this before they use the
    // count.
    char **arguments = nullptr;
    int nombre = 0;
} ARGUMENTS_LINIA_ORDRES;
char *g_directori_anterior = nullptr; // current before "/DT=" changed it
// Stays true after a reset, so the exit handler is registered once however often the folder
// changes.
bool g_restauracio_registrada = false;
char g_buit[1] = "";

// Line ends separate arguments too, whereas the value of a switch ends at a space or tab, as
// tested by EsBlancLinia.
bool EsSeparadorArgument(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool EsBlancLinia(char c)
{
    return c == ' ' || c == '\t';
}

// Clearing the pointer makes a second call do nothing, which matters because the exit handler may
// run after ReiniciaOpcionsLiniaOrdres has already restored the folder.
void RestauraDirectoriActual()
{
    if (!g_directori_anterior) return;
    CanviaDirectoriActualRTL(g_directori_anterior);
    free(g_directori_anterior);
    g_directori_anterior = nullptr;
}

// `n` is the number of entries filled so far, so a half-built list can be released as well.
void AlliberaLlista(char **llista, int n)
{
    if (!llista) return;
    for (int i = 0; i < n; ++i)
        free(llista[i]);
    free(llista);
}

// Writes `nom` in double quotes when it holds a blank.
std::string NomPerLinia(const char *nom)
{
    std::string n(nom);
    if (n.find_first_of(" \t") != std::string::npos) n = "\"" + n + "\"";
    return n;
}
} // namespace

// Handles the first occurrence of `opcio` and returns 1 when it was found. A quoted value is
// stored with its quotes, so callers remove them. With `dobles`, the first character of the switch
// ends the value when single and stands for itself when doubled. When the switch is missing,
// `valor` keeps what it held.
int ExtreuOpcioLiniaOrdres(char *linia, const char *opcio, int sensible_majuscules, int dobles, char *valor,
                           int mida, int nomes_digits)
{
    if (!linia || !opcio || !*opcio)
    {
        if (valor && mida > 0) valor[0] = '\0';
        return 0;
    }
    size_t llarg_opcio = strlen(opcio);
    char *pos;
    if (sensible_majuscules)
        pos = strstr(linia, opcio);
    else
    {
        char *copia = strdup(linia);
        char *clau = strdup(opcio);
        if (!copia || !clau)
        {
            free(copia);
            free(clau);
            MostraErrorMissatge(msg_general::No_mem);
            if (valor && mida > 0) valor[0] = '\0';
            return 0;
        }
        PosaMajusculesANSI(copia);
        PosaMajusculesANSI(clau);
        char *trobat = strstr(copia, clau);
        // The offset found in the upper-case copy is applied to the original, which is right as
        // long as the conversion keeps the number of bytes.
        pos = trobat ? linia + (trobat - copia) : nullptr;
        free(copia);
        free(clau);
    }
    if (!pos) return 0;
    // Overwriting with blanks instead of removing keeps the line length, and a repeated search
    // does not find the same switch again.
    memset(pos, ' ', llarg_opcio);
    if (!valor || mida <= 0) return 1;

    char doble = dobles ? opcio[0] : '\0';
    char *p = pos + llarg_opcio;
    bool amb_cometes = *p == '"';
    char delimitador = amb_cometes ? '"' : ' ';
    // A quoted value gives up one more byte for the closing quote, which is added after the loop.
    int maxim = amb_cometes ? mida - 1 : mida;
    int n = 0;
    while (*p && n < maxim - 1)
    {
        if (doble && *p == doble)
        {
            // "/LOG=a/MUT" gives the value "a" and leaves "/MUT" in the line for its own search.
            // In "a//b" both characters are stored here, and the pass at the end reduces them to
            // "a/b".
            if (n < maxim - 2 && p[1] != doble) break; // a single one starts the next switch
            valor[n++] = *p;
            *p++ = ' ';
            // The character after it is taken as an ordinary one.
            if (!*p || n >= maxim - 1) break;
        }
        if (nomes_digits && (*p < '0' || *p > '9')) break;
        if (delimitador == ' ' && EsBlancLinia(*p)) break;
        // The opening quote itself is stored at n = 0; the test on `n` keeps it from being taken
        // for the closing one.
        if (delimitador == '"' && *p == '"' && n >= 1)
        {
            *p = ' ';
            break;
        }
        valor[n++] = *p;
        *p++ = ' ';
    }
    // The closing quote only where it leaves room for the terminator (not in a one-byte buffer).
    if (amb_cometes && n + 1 < mida) valor[n++] = '"';
    valor[n] = '\0';
    if (doble)
    {
        // Every pair of switch characters stands for one.
        char *w = valor;
        for (const char *r = valor; *r; ++r)
        {
            *w++ = *r;
            if (*r == doble && r[1] == doble) ++r;
        }
        *w = '\0';
    }
    return 1;
}

// Sets DIRECTORI_TREBALL from the switch, or from the current folder when there is none. Returns 1
// when a folder cannot be read or memory runs out.
int ProcessaOpcioDT(char *linia)
{
    char buffer[MIDA_CAMI];
    // The form with '=' is tried first, because "/DT" matches it too and would leave the '=' in
    // the value.
    bool trobat = ExtreuOpcioLiniaOrdres(linia, "/DT=", 0, 1, buffer, MIDA_CAMI, 0) ||
                  ExtreuOpcioLiniaOrdres(linia, "/DT", 0, 1, buffer, MIDA_CAMI, 0);
    if (!trobat)
    {
        if (!DonaDirectoriActualRTL(buffer, MIDA_CAMI)) return 1;
    }
    else
    {
        TreuCometes(buffer);
        char absolut[MIDA_CAMI];
        // Has to happen before the folder changes, since a relative path would afterwards be
        // resolved against the new folder.
        if (DonaCamiAbsolut(absolut, buffer)) strcpy(buffer, absolut);
        TreuSeparadorFinal(buffer);
        char *anterior = DonaDirectoriActualRTL(nullptr, MIDA_CAMI);
        if (!anterior) return 1;
        if (CanviaDirectoriActualRTL(buffer) != 0)
        {
            MostraErrorFormat("%s: %s", DonaTextMissatge(msg_general::Path_file_missing).c_str(), buffer);
            free(anterior);
        }
        else
        {
            // The first folder kept is the one to come back to.
            if (!g_directori_anterior)
                g_directori_anterior = anterior;
            else
                free(anterior);
            if (!g_restauracio_registrada)
            {
                g_restauracio_registrada = true;
                atexit(RestauraDirectoriActual);
            }
        }
    }
    char *copia = static_cast<char *>(malloc(MIDA_CAMI));
    if (!copia)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    snprintf(copia, MIDA_CAMI, "%s", buffer);
    // The old value is released once its replacement exists, so running out of memory above leaves
    // it untouched.
    free(DIRECTORI_TREBALL);
    DIRECTORI_TREBALL = copia;
    return 0;
}

int ProcessaOpcionsLiniaOrdres(char *linia)
{
    char valor[MIDA_CAMI];
    ProcessaOpcioDT(linia);
    // The value is not used, but reading it also blanks text attached to the switch.
    if (ExtreuOpcioLiniaOrdres(linia, "/MUT", 0, 1, valor, MIDA_CAMI, 0)) SENSE_MISSATGES = 1;
    char modul[MIDA_CAMI];
    for (const char *opcio : {"/LOG=", "/LOG"})
    {
        valor[0] = '\0';
        if (ExtreuOpcioLiniaOrdres(linia, opcio, 0, 1, valor, MIDA_CAMI, 0))
        {
            if (!GetModuleFileName(INSTANCIA_PROGRAMA, modul, MIDA_CAMI)) modul[0] = '\0';
            ObreFitxerLog(modul, valor);
        }
    }
    if (ExtreuOpcioLiniaOrdres(linia, "/SAC", 0, 1, valor, MIDA_CAMI, 0)) SENSE_MISSATGES_SAC = 1;
    return 0;
}

// Starts from 0, so a missing or unusable value also clears an earlier one. Digits alone are
// accepted: "/SKX=12ab" gives 12 and leaves "ab" in the line, and a sign gives no value.
void LlegeixOpcioSKX(char *linia)
{
    char valor[512];
    VALOR_OPCIO_SKX = 0;
    if (!ExtreuOpcioLiniaOrdres(linia, "/SKX=", 0, 1, valor, sizeof valor, 1)) return;
    char *fi;
    long long v = strtoll(valor, &fi, 10);
    // `fi` equal to `valor` means there were no digits. strtoll returns the largest long long on
    // overflow, so such input fails the range test as well, and the value stays 0.
    if (fi != valor && v >= INT32_MIN && v <= INT32_MAX) VALOR_OPCIO_SKX = static_cast<int32_t>(v);
}

int HiHaOpcioSKX()
{
    return VALOR_OPCIO_SKX != 0 ? 1 : 0;
}

// Writes the switch in the form LlegeixOpcioSKX reads, or an empty text for 0. The longest result,
// with -2147483648, takes 17 bytes including the NUL.
char *EscriuOpcioSKX(char *buffer)
{
    if (!buffer) return nullptr;
    if (VALOR_OPCIO_SKX)
        sprintf(buffer, "/SKX=%" PRId32, VALOR_OPCIO_SKX);
    else
        buffer[0] = '\0';
    return buffer;
}

// Quotes are dropped and merely switch the separators off and on, so a "b c" d"e f" gives the
// three arguments a, b c and de f, and an empty pair gives an empty argument. The list ends with a
// null entry. The caller frees each text and then the list.
char **SeparaArguments(const char *text, int *nombre)
{
    if (nombre) *nombre = 0;
    if (!text) text = "";
    size_t llarg = strlen(text);
    // Freed until the list owns it, memory running out in the list of starts included.
    std::unique_ptr<char, decltype(&free)> propi(static_cast<char *>(malloc(llarg + 1)), &free);
    char *tot = propi.get();
    if (!tot)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    // All arguments into one buffer, each ended by a NUL.
    std::vector<size_t> inicis;
    size_t w = 0;
    bool dins = false, cometes = false;
    for (const char *p = text; *p; ++p)
    {
        if (*p == '"')
        {
            cometes = !cometes;
            if (!dins)
            {
                inicis.push_back(w);
                dins = true;
            }
            continue;
        }
        if (!cometes && EsSeparadorArgument(*p))
        {
            // This NUL takes the place of a separator from the text, so the buffer with its one
            // extra byte is large enough for all arguments.
            if (dins) tot[w++] = '\0';
            dins = false;
            continue;
        }
        if (!dins)
        {
            inicis.push_back(w);
            dins = true;
        }
        tot[w++] = *p;
    }
    if (dins) tot[w++] = '\0';
    int n = static_cast<int>(inicis.size());
    char **llista = static_cast<char **>(calloc(static_cast<size_t>(n) + 1, sizeof(char *)));
    if (!llista)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    // With no arguments the result is an empty list and not null, which is reserved for running
    // out of memory. The text buffer is freed on return.
    if (n == 0) return llista;
    // The first element owns the buffer; every other argument gets a text of its own.
    llista[0] = propi.release();
    for (int i = 1; i < n; ++i)
    {
        llista[i] = strdup(tot + inicis[i]);
        if (!llista[i])
        {
            // The first entry is the shared buffer by now, so releasing the list releases that
            // too.
            AlliberaLlista(llista, i);
            MostraErrorMissatge(msg_general::No_mem);
            return nullptr;
        }
    }
    if (nombre) *nombre = n;
    return llista;
}

// Returns 1 after a split, 0 when an array already exists and 2 when memory ran out. An existing
// array is kept even if another line is passed, so AlliberaArguments must come first to replace
// it.
int SeparaArgumentsLiniaOrdres(const char *linia)
{
    if (ARGUMENTS_LINIA_ORDRES.arguments) return 0;
    int n;
    char **llista = SeparaArguments(linia ? linia : GetCommandLine(), &n);
    if (!llista) return 2;
    ARGUMENTS_LINIA_ORDRES.arguments = llista;
    ARGUMENTS_LINIA_ORDRES.nombre = n;
    return 1;
}

int DonaNombreArguments()
{
    return ARGUMENTS_LINIA_ORDRES.arguments ? ARGUMENTS_LINIA_ORDRES.nombre : 0;
}

// An index out of range gives an empty text instead of null. The pointer is good until that
// argument is changed or the array is released.
const char *DonaArgument(int index)
{
    if (!ARGUMENTS_LINIA_ORDRES.arguments || index < 0 || index >= ARGUMENTS_LINIA_ORDRES.nombre)
        return g_buit;
    return ARGUMENTS_LINIA_ORDRES.arguments[index];
}

int CanviaArgument(int index, const char *text)
{
    if (!ARGUMENTS_LINIA_ORDRES.arguments || index < 0 || index >= ARGUMENTS_LINIA_ORDRES.nombre || !text)
        return 1;
    // Copying before the old text is freed allows `text` to be the argument itself, and a failure
    // leaves the old one in place.
    char *copia = strdup(text);
    if (!copia)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    free(ARGUMENTS_LINIA_ORDRES.arguments[index]);
    ARGUMENTS_LINIA_ORDRES.arguments[index] = copia;
    return 0;
}

void AlliberaArguments()
{
    AlliberaLlista(ARGUMENTS_LINIA_ORDRES.arguments, ARGUMENTS_LINIA_ORDRES.nombre);
    ARGUMENTS_LINIA_ORDRES.arguments = nullptr;
    ARGUMENTS_LINIA_ORDRES.nombre = 0;
}

// Returns 1 when the line already fits or was shortened, and 0 on failure with the line unchanged.
// `*linia` must come from malloc and may move. The new length is not compared with `maxim`, so
// `tall` has to leave room for " @" and the file name.
int CompactaLiniaOrdres(char **linia, int tall, int maxim)
{
    if (!linia || !*linia) return 0;
    size_t llarg = strlen(*linia);
    if (maxim < 0 || llarg <= static_cast<size_t>(maxim)) return 1;
    // A negative cut sends the whole line to the file, and one beyond the end is brought back to
    // the line length.
    size_t punt = tall < 0 ? 0 : std::min(static_cast<size_t>(tall), llarg);
    char *nom = CreaNomFitxerTemporal("ARG", ".tmp");
    if (!nom) return 0;
    FILE *f = ObreFitxer(nom, "wt");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, nom);
        EsborraFitxer(nom);
        free(nom);
        return 0;
    }
    std::string cua(*linia + punt);
    ConverteixTextANSIaOEM(cua.data());
    std::string nom_linia = NomPerLinia(nom);
    fputs(cua.c_str(), f);
    fputs(" /ARG", f);
    fputs(nom_linia.c_str(), f);
    fputc('\n', f);
    bool ok = !ferror(f);
    // Buffered data may reach the disk only at the close, so its result counts as much as the
    // earlier error flag.
    ok = fclose(f) == 0 && ok;
    if (!ok)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
        EsborraFitxer(nom);
        free(nom);
        return 0;
    }
    // The command line is cut only once its tail is safe in the file.
    std::string nova = std::string(*linia, punt) + " @" + nom_linia;
    char *ampliada = static_cast<char *>(realloc(*linia, nova.size() + 1));
    if (!ampliada)
    {
        MostraErrorMissatge(msg_general::No_mem);
        EsborraFitxer(nom);
        free(nom);
        return 0;
    }
    memcpy(ampliada, nova.c_str(), nova.size() + 1);
    *linia = ampliada;
    free(nom);
    return 1;
}

// Null after the release makes a repeated call harmless and lets ProcessaOpcioDT free the old
// folder text without a check.
void AlliberaOpcionsLiniaOrdres()
{
    free(DIRECTORI_TREBALL);
    DIRECTORI_TREBALL = nullptr;
    free(NOM_FITXER_LOG);
    NOM_FITXER_LOG = nullptr;
}

// Goes back to the first folder and allows a new split, but leaves DIRECTORI_TREBALL and
// NOM_FITXER_LOG alone; those are released by AlliberaOpcionsLiniaOrdres.
void ReiniciaOpcionsLiniaOrdres()
{
    RestauraDirectoriActual();
    AlliberaArguments();
    VALOR_OPCIO_SKX = 0;
}
