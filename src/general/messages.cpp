/*
 * Holds the message tables of the program: three sets, told apart by number range, each with one
 * definition file and up to three language slots, of which slot 0 is the current language.
 * IniciaStb derives the file names from the program path and fills slot 0, IniciaStbL adds a
 * language, CanviaIdiomaStb swaps one into slot 0 and FinalitzaStb releases everything. A lookup
 * picks the slot by language and the set by number, then reads the table or, if none is loaded,
 * the files. The functions that use this shared state hold one recursive mutex.
 */
#include "general/messages.h"
#include "general/file_protection.h"

#include "general/charsets.h"
#include "general/file_system.h"
#include "general/library_start.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/message_loader.h"
#include "general/sorting.h"
#include "win32/codepages.h"
#include "win32/module.h"
#include "messages/general.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// The language of slot 0. It stays IDIOMA_CAP until IniciaStbIntern recognises the language by its
// name.
uint32_t IDIOMA_ACTUAL_STB = IDIOMA_CAP;

namespace
{
const int N_CONJUNTS = 3;
const int N_SLOTS = 3;
const char *const NOM_CONJUNT[N_CONJUNTS] = {"general", "private", "metadata"};
// Indexed by language. With an "s" in front it replaces the last three letters of a file name: for
// language 0, "general.DST" gives "general.sca".
const char *const CODI_VARIANT[N_SLOTS] = {"ca", "us", "es"};
const char kActualitzar[] = "Probably this file should be updated.";
const char kSenseMemoria[] = "\n\aNot enough memory to run the program.";
const char kNomesEnMemoria[] =
    "Function only compatible with MANTENIR_MISSATGES_EN_MEMORIA style. Please contact "
    "technical support";

// One set in one language slot.
struct CONJUNT_SLOT
{
    // Allocated with malloc and owned here. Null means that the set has no message file in this
    // slot.
    char *nom_missatges;
    // Null while the file is closed; the name then allows it to be opened again.
    FILE *f_missatges;
    TAULA_MISSATGES taula;
};

// One set: its definition file, shared by every slot, and its slots.
struct CONJUNT
{
    char *nom_definicio;
    FILE *f_definicio;
    CONJUNT_SLOT slot[N_SLOTS];
};

CONJUNT g_conjunts[N_CONJUNTS];
// The slots in use are those below this count, since they are filled in order. Zero means that no
// IniciaStb has completed.
uint8_t g_n_slots = 0;
// Indexed by language, it gives the slot that holds it. IDIOMA_CAP marks a language not loaded,
// which is why the code tests for a value below N_SLOTS.
uint8_t g_slot_idioma[N_SLOTS] = {IDIOMA_CAP, IDIOMA_CAP, IDIOMA_CAP};
// stb returns a pointer into one of these, so a text lasts until the next call that names the same
// buffer. With two of them a caller can hold two texts at once.
char g_resultat[2][MAX_TEXT_MISSATGE + 1];
char g_descriptor[2][MAX_DESCRIPTOR_MISSATGE + 1];
// Where the last lookup in each set succeeded, as a starting point for the next. Texts and
// descriptors are looked up independently, so each kind keeps its own.
size_t g_pista_stb[N_CONJUNTS] = {KX_INDEX_NO_TROBAT, KX_INDEX_NO_TROBAT, KX_INDEX_NO_TROBAT};
size_t g_pista_descriptor[N_CONJUNTS] = {KX_INDEX_NO_TROBAT, KX_INDEX_NO_TROBAT, KX_INDEX_NO_TROBAT};

// Boxes may be raised from any thread, and each one may look up its text.
std::recursive_mutex g_mutex;

// Uses the same bounds that the loader enforces on definitions: 9999 belongs to set 0, 10000 and
// 49999 to set 1, 50000 to set 2.
int ConjuntDeNumero(uint16_t numero)
{
    return numero < 10000 ? 0 : (numero < 50000 ? 1 : 2);
}

// Also true for a loaded set without messages, because building a table allocates at least one
// entry.
bool EnMemoria(int conjunt, int slot)
{
    return g_conjunts[conjunt].slot[slot].taula.entrades != nullptr;
}

bool EsSeparador(char c)
{
    return c == '\\' || c == '/';
}

// Whether the file-name part of a path has an extension of one to six characters.
bool TeExtensio(const std::string &cami)
{
    size_t sep = cami.find_last_of("\\/");
    size_t punt = cami.find_last_of('.');
    // A dot ahead of the last separator belongs to a folder: "C:\v1.2\prog" has no extension.
    if (punt == std::string::npos || (sep != std::string::npos && punt < sep)) return false;
    size_t n = cami.size() - punt - 1;
    return n >= 1 && n <= 6;
}

// Removes the four-character prefix of Windows long paths: "\\?\C:\app" becomes "C:\app".
std::string TreuPrefixLlarg(const std::string &cami)
{
    return cami.compare(0, 4, "\\\\?\\") == 0 ? cami.substr(4) : cami;
}

bool DonaCamiModul(std::string &cami)
{
    char buffer[MAX_PATH];
    DWORD n = GetModuleFileName(nullptr, buffer, MAX_PATH);
    // When the path does not fit, GetModuleFileName returns the buffer size, so MAX_PATH is a
    // failure just as zero is.
    if (n == 0 || n >= MAX_PATH) return false;
    cami = TreuPrefixLlarg(buffer);
    if (!TeExtensio(cami)) cami += ".exe";
    return true;
}

// The program path P of the tables: an absolute name with an extension as given, anything else
// resolved against the running program's folder.
bool DeterminaCamiPrograma(const char *donat, std::string &p)
{
    std::string d = donat ? donat : "";
    bool absolut = d.size() >= 2 && ((isalpha(static_cast<unsigned char>(d[0])) && d[1] == ':') ||
                                     (EsSeparador(d[0]) && EsSeparador(d[1])));
    if (absolut && TeExtensio(d))
        p = TreuPrefixLlarg(d);
    else
    {
        std::string modul;
        if (!DonaCamiModul(modul)) return false;
        if (d.empty())
            p = modul;
        else
        {
            // Only the file-name part of the given path is used. With the program in C:\app, both
            // "sub\tool" and "D:\x\tool" give "C:\app\tool.exe": the first is not absolute and the
            // second has no extension.
            size_t sep = modul.find_last_of("\\/");
            std::string carpeta = sep == std::string::npos ? std::string() : modul.substr(0, sep + 1);
            size_t s = d.find_last_of("\\/");
            p = carpeta + (s == std::string::npos ? d : d.substr(s + 1));
            if (!TeExtensio(d)) p += ".exe";
        }
    }
    // IniciaStbIntern looks for the last backslash only, so the path must hold no other separator.
    for (char &c : p)
        if (c == '/') c = '\\';
    return true;
}

// The copy comes from malloc and is released with Allibera. Null when memory is short; it does not
// throw for the copy.
char *Duplica(const std::string &s)
{
    char *p = static_cast<char *>(malloc(s.size() + 1));
    if (p) memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// A copy of `nom` with its last three characters replaced by `final`.
char *CanviaFinal(const char *nom, const char *final)
{
    std::string s = nom;
    // Cuts by count, not at the dot, so the name is expected to end in an extension of three
    // letters. Null stands for a name that is too short as well as for lack of memory, and the
    // callers treat both as the latter.
    if (s.size() < 3) return nullptr;
    return Duplica(s.substr(0, s.size() - 3) + final);
}

char *AmbTreuDirectoriNT(char *nom)
{
    if (nom) TreuDirectoriNT(nom);
    return nom;
}

// A file that is not open counts as closed well. The pointer is cleared even if fclose fails,
// since the stream may not be used again in either case.
bool TancaFitxer(FILE *&f)
{
    bool ok = true;
    if (f) ok = fclose(f) == 0;
    f = nullptr;
    return ok;
}

void Allibera(char *&p)
{
    free(p);
    p = nullptr;
}

// A remembered index belongs to the table it was found in, so it is dropped when tables are
// released, replaced or swapped.
void ReiniciaPistes()
{
    for (int c = 0; c < N_CONJUNTS; ++c)
        g_pista_stb[c] = g_pista_descriptor[c] = KX_INDEX_NO_TROBAT;
}

// Releases every table, file and name; true when every file closed well.
bool AlliberaTot()
{
    bool ok = true;
    for (int s = N_SLOTS - 1; s >= 0; --s)
        for (int c : {1, 0, 2})
        {
            CONJUNT_SLOT &cs = g_conjunts[c].slot[s];
            AlliberaTaulaMissatges(&cs.taula);
            // The call stands before "&& ok" so that it is made even after an earlier failure; the
            // other way round the remaining files would stay open.
            ok = TancaFitxer(cs.f_missatges) && ok;
            Allibera(cs.nom_missatges);
        }
    for (CONJUNT &k : g_conjunts)
    {
        ok = TancaFitxer(k.f_definicio) && ok;
        Allibera(k.nom_definicio);
    }
    g_n_slots = 0;
    for (uint8_t &s : g_slot_idioma)
        s = IDIOMA_CAP;
    ReiniciaPistes();
    return ok;
}

// Only closes the files. The names stay, so they can be opened again later.
void TancaMissatgesSlot(int slot)
{
    for (CONJUNT &k : g_conjunts)
        TancaFitxer(k.slot[slot].f_missatges);
}

void TancaDefinicions()
{
    for (CONJUNT &k : g_conjunts)
        TancaFitxer(k.f_definicio);
}

// What a failed IniciaStbL leaves behind: no definition names (a later attempt fails on that),
// nothing of the new slot; the tables in memory stay usable.
void AlliberaDespresErrorL(int slot)
{
    for (CONJUNT &k : g_conjunts)
    {
        TancaFitxer(k.f_definicio);
        Allibera(k.nom_definicio);
        // Slot 0 is never touched here, as it holds the current language. The value -1 means that
        // there is no new slot to give up.
        if (slot > 0 && slot < N_SLOTS)
        {
            AlliberaTaulaMissatges(&k.slot[slot].taula);
            TancaFitxer(k.slot[slot].f_missatges);
            Allibera(k.slot[slot].nom_missatges);
        }
    }
}

FILE *ObreSiLlegible(const char *nom)
{
    return nom ? ObreFitxer(nom, "r") : nullptr;
}

// Opens (or rewinds) the files of a slot, set by set. Failures of the private set of a further
// slot are silent: that slot has no private message file.
bool ObreFitxersSlot(int slot)
{
    for (int c = 0; c < N_CONJUNTS; ++c)
    {
        CONJUNT &k = g_conjunts[c];
        CONJUNT_SLOT &cs = k.slot[slot];
        // A set without a definition name was not asked for in the flags.
        if (!k.nom_definicio) continue;
        bool avisa = c != 1 || slot == 0;
        // The slots share this file, and loading one slot leaves it at the end, so it must go back
        // to the start for the next.
        if (k.f_definicio)
            rewind(k.f_definicio);
        else
            k.f_definicio = ObreSiLlegible(k.nom_definicio);
        if (!k.f_definicio)
        {
            if (!avisa)
            {
                TancaFitxer(cs.f_missatges);
                // Without its name the set counts as having no file in this slot, both for
                // SlotComplet and for CercaText.
                Allibera(cs.nom_missatges);
                continue;
            }
            MostraErrorFormat("%s (%s),\n", "Cannot open definitions file", k.nom_definicio);
            // Comes after the message because it frees the name printed there.
            if (slot == 0) AlliberaTot();
            return false;
        }
        if (cs.f_missatges)
            rewind(cs.f_missatges);
        else
            cs.f_missatges = ObreSiLlegible(cs.nom_missatges);
        if (!cs.f_missatges)
        {
            if (!avisa)
            {
                Allibera(cs.nom_missatges);
                continue;
            }
            MostraErrorFormat("%s (%s).\n", "Cannot open messages file",
                              cs.nom_missatges ? cs.nom_missatges : "");
            return false;
        }
    }
    return true;
}

// Loads the sets of a slot whose files are open: general, then private and metadata when their
// definition files are open. A set without its message file fails the slot.
int CarregaSlot(int slot)
{
    int fets[N_CONJUNTS];
    int n_fets = 0;
    for (int c = 0; c < N_CONJUNTS; ++c)
    {
        CONJUNT &k = g_conjunts[c];
        if (c > 0 && !k.f_definicio) continue;
        bool ok = k.f_definicio && k.slot[slot].f_missatges &&
                  CarregaTaulaMissatges(k.f_definicio, k.slot[slot].f_missatges, c, slot) == 0;
        if (!ok)
        {
            // The sets handled before the failure are released too, so the slot is not left with
            // only some of its tables.
            for (int i = 0; i < n_fets; ++i)
                AlliberaTaulaMissatges(&g_conjunts[fets[i]].slot[slot].taula);
            return 1;
        }
        fets[n_fets++] = c;
    }
    return 0;
}

// Whether every set of a slot that has files is in memory.
bool SlotComplet(int slot)
{
    if (!EnMemoria(0, slot)) return false;
    for (int c = 1; c < N_CONJUNTS; ++c)
    {
        const CONJUNT &k = g_conjunts[c];
        if (k.nom_definicio && k.slot[slot].nom_missatges && !EnMemoria(c, slot)) return false;
    }
    return true;
}

// The general table of slot 0 in memory, loading every slot when needed.
bool AsseguraMemoria()
{
    return EnMemoria(0, 0) || CarregaStbEnMemoria() == 0;
}

void MostraNoTrobat(uint16_t numero, int conjunt)
{
    const char *nom = g_conjunts[conjunt].nom_definicio;
    MostraErrorFormat("%sindex message '%hu' in %s definition file (%s).\n%s", "ERROR: Cannot find ", numero,
                      NOM_CONJUNT[conjunt], nom ? nom : "", kActualitzar);
}

// The text of `numero` in a language slot, into `desti` (256 bytes).
void CercaText(char *desti, uint16_t numero, int slot, bool convertir)
{
    // Emptied first, so that each return after an error leaves an empty string. The text then
    // comes from the table if the set is loaded, or from the files if the names are known; with
    // neither, an error tells that IniciaStb was not called.
    desti[0] = '\0';
    int c = ConjuntDeNumero(numero);
    CONJUNT &k = g_conjunts[c];
    CONJUNT_SLOT &cs = k.slot[slot];
    if (cs.taula.entrades)
    {
        size_t i = CercaEntradaMissatge(cs.taula.entrades, cs.taula.n_entrades, numero, &g_pista_stb[c]);
        if (i == KX_INDEX_NO_TROBAT)
        {
            MostraNoTrobat(numero, c);
            return;
        }
        CopiaTallada(desti, cs.taula.entrades[i].text, MAX_TEXT_MISSATGE);
    }
    else if (g_conjunts[0].nom_definicio)
    {
        if (!k.nom_definicio || !cs.nom_missatges)
        {
            if (c == 2)
                MostraErrorFormat("ERROR: There is no metadata message file for private index message '%hu'.",
                                  numero);
            else if (c == 1)
                MostraErrorFormat("ERROR: There is no private missage file for private index message '%hu'.",
                                  numero);
            else
                MostraNoTrobat(numero, c);
            return;
        }
        // The general definition file stands for all of them: if it is open, the open files are
        // reused. Otherwise null is passed and the lookup opens the files by name and closes them
        // again.
        bool oberts = g_conjunts[0].f_definicio != nullptr;
        CercaMissatgeEnFitxers(desti, numero, k.nom_definicio, cs.nom_missatges,
                               oberts ? k.f_definicio : nullptr, oberts ? cs.f_missatges : nullptr,
                               NOM_CONJUNT[c], false, true);
    }
    else
    {
        MostraErrorFormat(
            "ERROR '%hu'. Description is not available because\nthe program did not call the IniciaStb() "
            "function.\nPlease contact technical support.",
            numero);
        return;
    }
    // Done once here for both sources, which is why the file lookup above is told not to convert.
    if (convertir) ConverteixANSIaOEM(desti, VARIANT_SUBSTITUCIO_OEM_1, CARACTER_SUBSTITUCIO_OEM);
}

// The language slot that a lookup in `idioma` uses, or -1 after an error has been shown.
int SlotPerIdioma(int idioma)
{
    // The value 4 asks for the current language.
    if (idioma == 4) idioma = static_cast<int>(IDIOMA_ACTUAL_STB);
    // Without a language to look for, slot 0 serves, and this needs no table in memory. It also
    // serves tables that came from CarregaTextosMissatges, which go into slot 0 without raising
    // g_n_slots.
    if (idioma == IDIOMA_CAP || g_n_slots == 0) return 0;
    if (!AsseguraMemoria())
    {
        MostraErrorFormat("ERROR '%hu'. Internal IniciaStbL() error. %s", static_cast<unsigned short>(idioma),
                          kNomesEnMemoria);
        return -1;
    }
    if (idioma < 0 || idioma > 2) return 0;
    if (g_slot_idioma[idioma] < N_SLOTS) return g_slot_idioma[idioma];
    // A language not yet loaded is loaded by the first lookup that names it. If that fails, the
    // text is taken from slot 0, in the current language.
    if (IniciaStbL(idioma) == 0) return g_slot_idioma[idioma];
    return 0;
}

char *CercaEnBuffer(char *desti, uint16_t numero, int idioma, bool convertir)
{
    int slot = SlotPerIdioma(idioma);
    if (slot < 0)
        desti[0] = '\0';
    else
        CercaText(desti, numero, slot, convertir);
    return desti;
}

// A value that is already set is kept. FinalitzaStb frees these two only after a completed
// IniciaStb, so one assigned before the first IniciaStb survives it.
void AssignaSiBuit(char *&desti, const std::string &valor)
{
    if (!desti) desti = Duplica(valor);
}
} // namespace

std::recursive_mutex &MutexMissatgesStb()
{
    return g_mutex;
}

// If the file cannot be opened and its folder is called NT, drops that folder from the path in
// place: "C:\app\NT\x" becomes "C:\app\x". The path never grows, so the buffer always suffices.
char *TreuDirectoriNT(char *cami)
{
    if (!cami) return cami;
    if (FILE *f = ObreFitxer(cami, "r"))
    {
        fclose(f);
        return cami;
    }
    size_t n = strlen(cami);
    size_t fi = n;
    while (fi > 0 && !EsSeparador(cami[fi - 1]))
        --fi;
    if (fi == 0) return cami; // no folder
    // In "C:\app\NT\x" fi is 10, where the file name starts, and inici ends at 7, where the folder
    // name starts. The difference 9 - 7 gives its length of 2, and the move takes 2 bytes: the "x"
    // and the NUL.
    size_t inici = fi - 1;
    while (inici > 0 && !EsSeparador(cami[inici - 1]))
        --inici;
    if (fi - 1 - inici == 2 && KxIgualsSenseCas1252(std::string(cami + inici, 2), "NT"))
        memmove(cami + inici, cami + fi, n - fi + 1);
    return cami;
}

int CarregaTaulaMissatges(FILE *f_definicio, FILE *f_missatges, int conjunt, int slot)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (conjunt < 0 || conjunt >= N_CONJUNTS || slot < 0 || slot >= N_SLOTS || !f_definicio || !f_missatges)
        return 1;
    CONJUNT &k = g_conjunts[conjunt];
    CONJUNT_SLOT &cs = k.slot[slot];
    // A set that is already loaded counts as success and its files are not read again.
    if (cs.taula.entrades) return 0;
    return LlegeixTaulaMissatges(f_definicio, f_missatges, NOM_CONJUNT[conjunt], conjunt, k.nom_definicio,
                                 cs.nom_missatges, &cs.taula);
}

// Fills slot 0 of a set from an array instead of files. Texts and descriptors are copied, so the
// array need not outlive the call, and null ones become empty strings. If the set already has a
// table, it is kept and the result is still 0. A null array is accepted only with n equal to 0.
int CarregaTextosMissatges(const TEXT_MISSATGE *textos, size_t n, int conjunt)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (conjunt < 0 || conjunt >= N_CONJUNTS || (!textos && n)) return 1;
    TAULA_MISSATGES &t = g_conjunts[conjunt].slot[0].taula;
    if (t.entrades) return 0;
    size_t mida_textos = 0, mida_descriptors = 0;
    for (size_t i = 0; i < n; ++i)
    {
        mida_textos += strlen(textos[i].text ? textos[i].text : "") + 1;
        mida_descriptors += strlen(textos[i].descriptor ? textos[i].descriptor : "") + 1;
    }
    // Built aside and assigned at the end, so that a failure leaves the slot as it was.
    TAULA_MISSATGES nova{};
    nova.entrades =
        static_cast<ENTRADA_MISSATGE *>(malloc(std::max<size_t>(n, 1) * sizeof(ENTRADA_MISSATGE)));
    nova.pool_textos = static_cast<char *>(malloc(std::max<size_t>(mida_textos, 1)));
    nova.pool_descriptors = static_cast<char *>(malloc(std::max<size_t>(mida_descriptors, 1)));
    if (!nova.entrades || !nova.pool_textos || !nova.pool_descriptors)
    {
        AlliberaTaulaMissatges(&nova);
        return 1;
    }
    char *pt = nova.pool_textos, *pd = nova.pool_descriptors;
    for (size_t i = 0; i < n; ++i)
    {
        const char *d = textos[i].descriptor ? textos[i].descriptor : "";
        const char *x = textos[i].text ? textos[i].text : "";
        memcpy(pd, d, strlen(d) + 1);
        memcpy(pt, x, strlen(x) + 1);
        nova.entrades[i] = {textos[i].numero, pd, pt};
        pd += strlen(d) + 1;
        pt += strlen(x) + 1;
    }
    // Looked up by number.
    std::stable_sort(nova.entrades, nova.entrades + n,
                     [](const ENTRADA_MISSATGE &a, const ENTRADA_MISSATGE &b)
                     { return a.numero < b.numero; });
    nova.n_entrades = n;
    t = nova;
    ReiniciaPistes();
    return 0;
}

// Loads whatever slots in use are not yet complete, opening their files again by name if needed.
// Returns 1 when there is nothing to load because no IniciaStb has completed.
int CarregaStbEnMemoria()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_n_slots == 0) return 1;
    for (int s = 0; s < g_n_slots; ++s)
    {
        if (SlotComplet(s)) continue;
        if (!ObreFitxersSlot(s)) return 1;
        int r = CarregaSlot(s);
        // Closed before the result is examined, so that the files do not stay open after a
        // failure.
        TancaMissatgesSlot(s);
        if (r) return 1;
    }
    // Waits until after the loop, since every slot reads the same definition files.
    TancaDefinicions();
    return 0;
}

int FinalitzaStb()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Read first, because AlliberaTot sets the count back to zero.
    bool iniciat = g_n_slots > 0;
    bool ok = AlliberaTot();
    TancaDiarisTemporals();
    if (iniciat)
    {
        Allibera(DIRECTORI_PROGRAMA);
        Allibera(NOM_FITXER_PROGRAMA);
    }
    IDIOMA_ACTUAL_STB = IDIOMA_CAP;
    return ok ? 0 : 1;
}

namespace
{
// Of the flags, 1 closes the files once done, 2 leaves out the private set, 8 adds the metadata
// set and MANTENIR_MISSATGES_EN_MEMORIA loads the tables. Returns 0 on success, 254 for a path
// that cannot be used, 255 for lack of memory, 10 if a file does not open and 1 if loading fails.
// After a failure nothing stays loaded.
int IniciaStbIntern(const char *cami_programa, int flags)
{
    if (FinalitzaStb() != 0) MostraError("FinalitzaStb failure.");

    std::string p;
    if (!DeterminaCamiPrograma(cami_programa, p)) return 254;
    if (p.size() < 3)
    {
        MostraError("\n\aWrong file name");
        return 254;
    }
    // Without a backslash, npos + 1 wraps to 0 and the folder is empty.
    std::string carpeta = p.substr(0, p.find_last_of('\\') + 1);

    CONJUNT &g = g_conjunts[0], &pr = g_conjunts[1], &md = g_conjunts[2];
    bool memoria_ok = true;
    g.nom_definicio = AmbTreuDirectoriNT(Duplica(carpeta + "general.DST"));
    // Derived from the definition name after the NT folder was dealt with, so both files are
    // sought in the same folder.
    g.slot[0].nom_missatges = g.nom_definicio ? CanviaFinal(g.nom_definicio, "STB") : nullptr;
    memoria_ok = g.nom_definicio && g.slot[0].nom_missatges;
    if (memoria_ok && !(flags & 2))
    {
        // The private files are named after the program: "C:\app\tool.exe" gives tool.DST and
        // tool.STB. Each name is checked for the NT folder separately.
        pr.nom_definicio = AmbTreuDirectoriNT(CanviaFinal(p.c_str(), "DST"));
        pr.slot[0].nom_missatges = AmbTreuDirectoriNT(CanviaFinal(p.c_str(), "STB"));
        memoria_ok = pr.nom_definicio && pr.slot[0].nom_missatges;
    }
    if (memoria_ok && (flags & 8))
    {
        md.nom_definicio = AmbTreuDirectoriNT(Duplica(carpeta + "metadata.DST"));
        md.slot[0].nom_missatges = md.nom_definicio ? CanviaFinal(md.nom_definicio, "STB") : nullptr;
        memoria_ok = md.nom_definicio && md.slot[0].nom_missatges;
    }
    if (!memoria_ok)
    {
        MostraError(kSenseMemoria);
        AlliberaTot();
        return 255;
    }

    if (!ObreFitxersSlot(0))
    {
        AlliberaTot();
        return 10;
    }
    if ((flags & MANTENIR_MISSATGES_EN_MEMORIA) == MANTENIR_MISSATGES_EN_MEMORIA && CarregaSlot(0) != 0)
    {
        AlliberaTot();
        return 1;
    }
    // The names are kept, so later lookups can open the files again.
    if (flags & 1)
    {
        TancaMissatgesSlot(0);
        TancaDefinicions();
    }

    std::string modul;
    if (!DonaCamiModul(modul))
    {
        AlliberaTot();
        return 254;
    }
    size_t sep = modul.find_last_of("\\/");
    AssignaSiBuit(DIRECTORI_PROGRAMA, sep == std::string::npos ? std::string() : modul.substr(0, sep + 1));
    AssignaSiBuit(NOM_FITXER_PROGRAMA, sep == std::string::npos ? modul : modul.substr(sep + 1));

    InicialitzaConversioJocCaracters();

    for (uint8_t &s : g_slot_idioma)
        s = IDIOMA_CAP;
    IDIOMA_ACTUAL_STB = IDIOMA_CAP;
    char nom_idioma[MAX_TEXT_MISSATGE + 1];
    // The files tell their own language: this message holds its name, which is compared with the
    // list below. CercaText does not depend on g_n_slots, so it already works here.
    CercaText(nom_idioma, msg_general::Idioma_stb, 0, false);
    const char *const noms[N_SLOTS] = {"Catal\xE0", "English", "Castellano"};
    // If no name matches, the language stays IDIOMA_CAP and no language is assigned to slot 0,
    // though its messages can still be read.
    for (int i = 0; i < N_SLOTS; ++i)
        if (ComparaANSI(nom_idioma, noms[i]) == 0)
        {
            g_slot_idioma[i] = 0;
            IDIOMA_ACTUAL_STB = static_cast<uint32_t>(i);
            break;
        }
    // Set last, so the tables count as started only once every step has succeeded.
    g_n_slots = 1;
    return 0;
}

int IniciaStbLIntern(int idioma)
{
    if (!AsseguraMemoria())
    {
        MostraErrorFormat("ERROR '%hu'. Internal IniciaStbL() error. %s", static_cast<unsigned short>(idioma),
                          kNomesEnMemoria);
        return 1;
    }
    if (idioma < 0 || idioma > 2)
    {
        MostraErrorFormat("ERROR '%hu'. Internal IniciaStbL() error. Unknown language identifier",
                          static_cast<unsigned short>(idioma));
        AlliberaDespresErrorL(-1);
        return 1;
    }
    if (g_slot_idioma[idioma] < N_SLOTS) return 0;
    // After a failed load the definition names are gone; so is any free slot after three.
    if (!g_conjunts[0].nom_definicio || g_n_slots >= N_SLOTS)
    {
        MostraErrorFormat("ERROR '%hu'. Internal IniciaStbL() error. No further language can be loaded.",
                          static_cast<unsigned short>(idioma));
        return 1;
    }
    // The first free slot. It counts as used only when g_slot_idioma and g_n_slots are updated at
    // the end, so an earlier return does not take it up.
    int s = g_n_slots;
    std::string variant = std::string("s") + CODI_VARIANT[idioma];
    bool memoria_ok = true;
    for (int c = 0; c < N_CONJUNTS; ++c)
    {
        CONJUNT &k = g_conjunts[c];
        // An attempt that failed while loading may have left its name in this slot.
        Allibera(k.slot[s].nom_missatges);
        if (c == 0)
            k.slot[s].nom_missatges = CanviaFinal(k.nom_definicio, variant.c_str());
        else if (EnMemoria(c, 0) && k.slot[0].nom_missatges)
            k.slot[s].nom_missatges = CanviaFinal(k.slot[0].nom_missatges, variant.c_str());
        else
            continue;
        memoria_ok = memoria_ok && k.slot[s].nom_missatges;
    }
    if (!memoria_ok)
    {
        MostraError(kSenseMemoria);
        AlliberaDespresErrorL(s);
        return 1;
    }
    if (!ObreFitxersSlot(s))
    {
        AlliberaDespresErrorL(s);
        return 1;
    }
    if (CarregaSlot(s) != 0)
    {
        // For Catalan the definition names are dropped too, so no further language can be added
        // afterwards. For the others they stay and a later call can try again.
        if (idioma == IDIOMA_CATALA)
            AlliberaDespresErrorL(s);
        else
            TancaMissatgesSlot(s);
        return 1;
    }
    TancaMissatgesSlot(s);
    InicialitzaConversioJocCaracters();
    g_slot_idioma[idioma] = static_cast<uint8_t>(s);
    ++g_n_slots;
    return 0;
}
} // namespace

int IniciaStb(const char *cami_programa, int flags)
{
    // Before the tables: the file layer below them reports through the message boxes.
    AsseguraOperacionsBiblioteca();
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    try
    {
        return IniciaStbIntern(cami_programa, flags);
    }
    catch (const std::bad_alloc &)
    {
        MostraError(kSenseMemoria);
        AlliberaTot();
        return 255;
    }
}

int IniciaStbL(int idioma)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    try
    {
        return IniciaStbLIntern(idioma);
    }
    catch (const std::bad_alloc &)
    {
        MostraError(kSenseMemoria);
        // The count is raised only as the last step of a load, so it still names the slot that was
        // being filled.
        AlliberaDespresErrorL(g_n_slots);
        return 1;
    }
}

// Here slot selects the result buffer, not a language slot. 0 and 1 follow JOC_CARAC_INTERN_OEM
// for the conversion; 100 and 101 use the same two buffers but follow JOC_CARAC_TXT_ANSI. For any
// other value an error is shown and buffer 1 is used. The lock ends with the call, so it does not
// protect the returned text from a later one.
char *stb(int slot, uint16_t numero, int idioma)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    int r;
    bool convertir;
    if (slot == 100 || slot == 101)
    {
        r = slot - 100;
        convertir = JOC_CARAC_TXT_ANSI == 0;
    }
    else
    {
        convertir = JOC_CARAC_INTERN_OEM != 0;
        r = slot;
        if (slot != 0 && slot != 1)
        {
            MostraErrorFormat(
                "ERROR '%hu'. Description is not available due to an internal stb() error. Please contact "
                "technical support",
                numero);
            r = 1;
        }
    }
    return CercaEnBuffer(g_resultat[r], numero, idioma, convertir);
}

// Writes into the caller's buffer, which needs 256 bytes, so later lookups do not overwrite the
// text.
char *stbEnBuffer(char *desti, uint16_t numero, int idioma)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return CercaEnBuffer(desti, numero, idioma, JOC_CARAC_INTERN_OEM != 0);
}

char *stbDonaDescriptorDeID(int slot, uint16_t numero)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    int r = slot;
    if (slot != 0 && slot != 1)
    {
        MostraErrorFormat(
            "ERROR '%hu'. Description is not available due to an internal stbDonaDescriptorDeID() error. "
            "Please contact technical support",
            numero);
        r = 1;
    }
    char *desti = g_descriptor[r];
    desti[0] = '\0';
    if (!AsseguraMemoria())
    {
        MostraErrorFormat("ERROR '%hu'. Internal stbDonaDescriptorDeID() error. %s", numero, kNomesEnMemoria);
        return desti;
    }
    int c = ConjuntDeNumero(numero);
    const TAULA_MISSATGES &t = g_conjunts[c].slot[0].taula;
    // A set that was not loaded has a null table, which the search reports as not found.
    size_t i = CercaEntradaMissatge(t.entrades, t.n_entrades, numero, &g_pista_descriptor[c]);
    if (i == KX_INDEX_NO_TROBAT)
        MostraNoTrobat(numero, c);
    else
        CopiaTallada(desti, t.entrades[i].descriptor, MAX_DESCRIPTOR_MISSATGE);
    return desti;
}

uint16_t stbDonaIDDeDescriptor(const char *descriptor)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!descriptor) descriptor = "";
    if (!AsseguraMemoria())
    {
        MostraErrorFormat("ERROR '%s'. Internal stbDonaIDDeDescriptor() error. %s", descriptor,
                          kNomesEnMemoria);
        return STB_SENSE_NUMERO;
    }
    // The tables are ordered by number, so a descriptor has to be sought entry by entry. Upper and
    // lower case differ, and the general set comes first if several hold the same descriptor.
    for (const CONJUNT &k : g_conjunts)
    {
        const TAULA_MISSATGES &t = k.slot[0].taula;
        for (size_t i = 0; i < t.n_entrades; ++i)
            if (strcmp(t.entrades[i].descriptor, descriptor) == 0) return t.entrades[i].numero;
    }
    auto nom = [](int c) { return g_conjunts[c].nom_definicio ? g_conjunts[c].nom_definicio : ""; };
    MostraErrorFormat("%sdescription message '%s' neither %s, %s nor %s definition files (%s, %s, %s).\n%s",
                      "ERROR: Cannot find ", descriptor, NOM_CONJUNT[0], NOM_CONJUNT[1], NOM_CONJUNT[2],
                      nom(0), nom(1), nom(2), kActualitzar);
    return STB_SENSE_NUMERO;
}

// Makes a language current by exchanging its slot with slot 0, loading it first if needed.
// IDIOMA_CAP asks for no change and succeeds. Returns 1 when the language is unknown or cannot be
// loaded.
int CanviaIdiomaStb(int idioma)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (idioma == IDIOMA_CAP) return 0;
    if (!AsseguraMemoria())
    {
        MostraErrorFormat("ERROR '%hu'. Internal IniciaStbL() error. %s", static_cast<unsigned short>(idioma),
                          kNomesEnMemoria);
        return 1;
    }
    if (idioma < 0 || idioma > 2) return 1;
    int s = g_slot_idioma[idioma];
    if (s >= N_SLOTS)
    {
        if (IniciaStbL(idioma) != 0) return 1;
        s = g_slot_idioma[idioma];
    }
    if (s == 0) return 0;
    // The slots change places whole, with tables, names and files, so the former language stays
    // loaded and can be swapped back.
    for (CONJUNT &k : g_conjunts)
        std::swap(k.slot[0], k.slot[s]);
    // The language that was in slot 0 is now in s. With Catalan in 0 and English in 1, this sets
    // Catalan to 1 and the line after the loop sets English to 0. It must run before that line, or
    // it could find the new language instead. If slot 0 had no known language, nothing is changed
    // here.
    for (uint8_t &m : g_slot_idioma)
        if (m == 0)
        {
            m = static_cast<uint8_t>(s);
            break;
        }
    g_slot_idioma[idioma] = 0;
    IDIOMA_ACTUAL_STB = static_cast<uint32_t>(idioma);
    ReiniciaPistes();
    return 0;
}

int DonaIdiomaStb()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_n_slots == 0) return IDIOMA_CAP;
    // The current language is the one assigned to slot 0; there is none if IniciaStb did not
    // recognise it.
    for (int i = 0; i < N_SLOTS; ++i)
        if (g_slot_idioma[i] == 0) return i;
    return IDIOMA_CAP;
}

const char *DonaCodiIdioma(int idioma)
{
    switch (idioma)
    {
    case IDIOMA_CATALA:
        return "CAT";
    case IDIOMA_ANGLES:
        return "ENG";
    case IDIOMA_CASTELLA:
        return "SPA";
    default:
        return "";
    }
}

// The reverse of DonaCodiIdioma, without regard to case. Null or an unknown code gives IDIOMA_CAP.
int DonaIdiomaDeCodi(const char *codi)
{
    if (!codi) return IDIOMA_CAP;
    if (ComparaInsensible(codi, "CAT") == 0) return IDIOMA_CATALA;
    if (ComparaInsensible(codi, "ENG") == 0) return IDIOMA_ANGLES;
    if (ComparaInsensible(codi, "SPA") == 0) return IDIOMA_CASTELLA;
    return IDIOMA_CAP;
}

// Returns 1 when the language is ready, the opposite of the 0 that IniciaStbL gives for success.
// Does not load the general table itself: without it the answer is 0 at once.
int AsseguraIdiomaStb(int idioma)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (idioma < 0 || idioma > 2 || !EnMemoria(0, 0)) return 0;
    if (g_slot_idioma[idioma] < N_SLOTS) return 1;
    return IniciaStbL(idioma) == 0 ? 1 : 0;
}

// Gives the table of slot 0 itself, not a copy. The lock is released on return, and a later
// language change or release makes the pointer stale. For an unknown set the result is null and
// the count 0.
const ENTRADA_MISSATGE *DonaTaulaMissatgesStb(int conjunt, size_t *n)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (n) *n = 0;
    if (conjunt < 0 || conjunt >= N_CONJUNTS) return nullptr;
    const TAULA_MISSATGES &t = g_conjunts[conjunt].slot[0].taula;
    if (n) *n = t.n_entrades;
    return t.entrades;
}

const char *DonaNomDefinicioStb(int conjunt)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (conjunt < 0 || conjunt >= N_CONJUNTS) return nullptr;
    return g_conjunts[conjunt].nom_definicio;
}

// Unlike FinalitzaStb, leaves the program's folder and file name alone and does not report whether
// the files closed well. The buffers are cleared as well, so texts returned earlier by stb become
// empty.
void ReiniciaMissatges()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    AlliberaTot();
    IDIOMA_ACTUAL_STB = IDIOMA_CAP;
    memset(g_resultat, 0, sizeof g_resultat);
    memset(g_descriptor, 0, sizeof g_descriptor);
}
