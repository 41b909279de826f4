#include "general/ini_cache.h"
#include "general/ini_xml.h"
#include "general/internal_error.h"

#include "general/charsets.h"
#include "general/file_dates.h"
#include "general/file_locks.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_changes.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "win32/files.h"
#include "win32/ui.h"
#include "messages/general.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{
const int REINTENTS_ESCRIPTURA = 5;
const int ESPERA_REINTENT_MS = 130;

struct CACHE_FITXERS_INI
{
    FITXER_INI **fitxers; // sorted by key
    size_t n;
    size_t cap;
    size_t pista;
};
CACHE_FITXERS_INI CacheFitxersINI;

bool finalitzacio_registrada = false;

// The lock of the cache, and how deep its holder holds it: only the outermost hold keeps no
// cached file in hand, so that the drops others asked for meanwhile are done there.
std::recursive_mutex g_mutex_cache;
int g_niat = 0;
// Drops asked for while another thread held the cache (OblidaFitxerINISenseEspera).
std::mutex g_mutex_oblits;
std::vector<std::string> g_oblits;
std::atomic<bool> g_hi_ha_oblits{false};

void FesOblitsPendents()
{
    if (!g_hi_ha_oblits.load()) return;
    std::vector<std::string> oblits;
    {
        std::lock_guard<std::mutex> b(g_mutex_oblits);
        oblits.swap(g_oblits);
        g_hi_ha_oblits = false;
    }
    for (const std::string &cami : oblits)
        OblidaFitxerINI(cami.c_str());
}

// Entering and leaving a hold of the cache's lock, which this thread has.
void EntraCache()
{
    if (++g_niat == 1) FesOblitsPendents();
}

void SurtCache()
{
    if (g_niat == 1) FesOblitsPendents();
    --g_niat;
}

int ComparaClauAmbFitxer(const void *clau, const void *element)
{
    return strcmp(static_cast<const char *>(clau), (*static_cast<FITXER_INI *const *>(element))->clau);
}

// The path made absolute; with `llarg`, short components expanded. A heap text, or null.
char *CamiAbsolutINI(const char *cami, bool llarg)
{
    size_t n = strlen(cami);
    char *absolut = static_cast<char *>(malloc((n < MAX_PATH ? MAX_PATH : n + 1)));
    if (!absolut) return nullptr;
    // The path services below may run out of memory too: then there is no path either.
    try
    {
        if (cami[0] == ':' || n >= MAX_PATH || !DonaCamiAbsolut(absolut, cami))
            strcpy(absolut, cami); // too long or not resolvable: the path as given
        if (llarg && cami[0] != ':' && strlen(absolut) < MAX_PATH) DonaCamiLlarg(absolut);
    }
    catch (const std::bad_alloc &)
    {
        free(absolut);
        return nullptr;
    }
    return absolut;
}

// The key of a path: absolute, long names when asked, upper-cased with the active set. One
// separator and no "." or ".." components, so that every spelling of a file is one entry.
char *ClauINI(const char *cami, bool llarg)
{
    char *clau = CamiAbsolutINI(cami, llarg);
    if (!clau) return nullptr;
    try
    {
        if (clau[0] != ':')
        {
            for (char *p = clau; *p; p++)
                if (*p == '/') *p = '\\';
            NetejaPuntsCami(clau);
        }
        TaulaFuncionsJocCaracters[FUNC_JC_POSA_MAJUSCULES].text(clau);
    }
    catch (const std::bad_alloc &)
    {
        free(clau);
        return nullptr;
    }
    return clau;
}

size_t CercaClau(const char *clau)
{
    CACHE_FITXERS_INI &c = CacheFitxersINI;
    size_t i =
        CercaBinariaDesDePista(clau, c.fitxers, c.n, sizeof(FITXER_INI *), ComparaClauAmbFitxer, c.pista);
    if (i == KX_INDEX_NO_TROBAT || strcmp(clau, c.fitxers[i]->clau) != 0) return INI_NO_TROBAT;
    c.pista = i;
    return i;
}

// CercaCami: the key could not be made. Not "not cached": a second model of a cached file would
// take writes that the first one then overwrites.
const size_t INI_SENSE_MEMORIA = INI_NO_TROBAT - 1;

// Finds a cached path by its key, first without and then with the long-name expansion (which
// touches the disk). INI_NO_TROBAT when not cached, INI_SENSE_MEMORIA when out of memory.
size_t CercaCami(const char *cami)
{
    for (int llarg = 0; llarg < 2; llarg++)
    {
        char *clau = ClauINI(cami, llarg != 0);
        if (!clau)
        {
            AvisaSenseMemoriaINI();
            return INI_SENSE_MEMORIA;
        }
        size_t i = CercaClau(clau);
        free(clau);
        if (i != INI_NO_TROBAT) return i;
    }
    return INI_NO_TROBAT;
}

size_t IndexDeFitxer(const FITXER_INI *f)
{
    CACHE_FITXERS_INI &c = CacheFitxersINI;
    if (f->clau)
    {
        size_t i = CercaClau(f->clau);
        if (i != INI_NO_TROBAT && c.fitxers[i] == f) return i;
    }
    for (size_t i = 0; i < c.n; i++)
        if (c.fitxers[i] == f) return i;
    return INI_NO_TROBAT;
}

void RefrescaRang(FITXER_INI *f)
{
    if (f->rang == 0) return;
    for (size_t i = 0; i < CacheFitxersINI.n; i++)
        if (CacheFitxersINI.fitxers[i]->rang < f->rang) CacheFitxersINI.fitxers[i]->rang++;
    f->rang = 0;
}

void AlliberaFitxer(FITXER_INI *f)
{
    if (!f) return;
    AlliberaContingutFitxerINI(f);
    AlliberaCanvisINI(f);
    if (f->origen_xml)
    {
        free(f->origen_xml->xpath);
        free(f->origen_xml->prefix);
        free(f->origen_xml);
    }
    free(f->clau);
    free(f->cami);
    free(f);
}

// Room for one more file: the table grows up to its limit, then the least recently used file
// is written back and dropped. False after its message.
bool FesLloc()
{
    CACHE_FITXERS_INI &c = CacheFitxersINI;
    if (c.n < c.cap) return true;
    if (c.cap < MAX_FITXERS_INI_CACHE)
    {
        size_t cap = c.cap + CREIXEMENT_CACHE_INI;
        if (cap > MAX_FITXERS_INI_CACHE) cap = MAX_FITXERS_INI_CACHE;
        auto *nou = static_cast<FITXER_INI **>(realloc(c.fitxers, cap * sizeof(FITXER_INI *)));
        if (!nou)
        {
            AvisaSenseMemoriaINI();
            return false;
        }
        memset(nou + c.n, 0, (cap - c.n) * sizeof(FITXER_INI *));
        c.fitxers = nou;
        c.cap = cap;
        return true;
    }
    for (size_t i = 0; i < c.n; i++)
        if (c.fitxers[i]->rang == MAX_FITXERS_INI_CACHE - 1)
        {
            FITXER_INI *vell = c.fitxers[i];
            DesaFitxerINI(vell);
            TreuFitxerINIDeCache(vell);
            return true;
        }
    ErrorIntern(__LINE__, "ini");
    return false;
}

// The server and share of a UNC path, upper-cased, or empty.
void ArrelUNCMajuscules(const char *cami, char *arrel)
{
    DonaArrelUNC(arrel, cami);
    TaulaFuncionsJocCaracters[FUNC_JC_POSA_MAJUSCULES].text(arrel);
}

// A share is connected once, when no cached file lies on it yet.
void ConnectaRecursSiCal(const char *cami)
{
    if (cami[0] != '\\' || cami[1] != '\\') return;
    char arrel[MAX_PATH], altra[MAX_PATH];
    ArrelUNCMajuscules(cami, arrel);
    for (size_t i = 0; i < CacheFitxersINI.n; i++)
    {
        const char *clau = CacheFitxersINI.fitxers[i]->clau;
        if (clau[0] != '\\' || clau[1] != '\\') continue;
        ArrelUNCMajuscules(clau, altra);
        if (strcmp(arrel, altra) == 0) return;
    }
    ConnectaRecursXarxa(cami);
}

// The UTF-8 byte-order mark that some editors put at the start of a text file.
const char kMarcaUTF8[] = "\xEF\xBB\xBF";
const size_t kLonMarcaUTF8 = 3;

// The whole file in text mode, framed with a line feed before and after, without the UTF-8
// byte-order mark that may begin it (`*marca` says whether it did). Null after message 3 or 264.
char *LlegeixTextFitxerSenseControl(const char *cami, bool *marca);

// The file layer below may run out of memory too: reported and counted as any failure here.
char *LlegeixTextFitxer(const char *cami, bool *marca)
{
    try
    {
        return LlegeixTextFitxerSenseControl(cami, marca);
    }
    catch (const std::bad_alloc &)
    {
        AvisaSenseMemoriaINI();
        return nullptr;
    }
}

char *LlegeixTextFitxerSenseControl(const char *cami, bool *marca)
{
    *marca = false;
    FILE *fp = ObreFitxer(cami, "rt");
    if (!fp)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return nullptr;
    }
    long mida = fseek(fp, 0, SEEK_END) == 0 ? ftell(fp) : -1;
    if (mida < 0 || fseek(fp, 0, SEEK_SET) != 0)
    {
        fclose(fp);
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return nullptr;
    }
    char *text = static_cast<char *>(malloc(static_cast<size_t>(mida) + 3));
    if (!text)
    {
        fclose(fp);
        AvisaSenseMemoriaINI();
        return nullptr;
    }
    size_t llegit = fread(text + 1, 1, static_cast<size_t>(mida), fp);
    fclose(fp);
    // The text ends at its first NUL, as a text does.
    size_t n = strnlen(text + 1, llegit);
    if (n >= kLonMarcaUTF8 && memcmp(text + 1, kMarcaUTF8, kLonMarcaUTF8) == 0)
    {
        *marca = true;
        n -= kLonMarcaUTF8;
        memmove(text + 1, text + 1 + kLonMarcaUTF8, n);
    }
    text[0] = '\n';
    text[n + 1] = '\n';
    text[n + 2] = '\0';
    return text;
}

// Whether the user lets the write-back overwrite what another program changed in the file.
bool PreguntaSobreescriure(const char *desti)
{
    std::string text = FormataMissatge(msg_general::Fitxer_s_canviat, desti) + " " +
                       DonaTextMissatge(msg_general::Se_sobreescriura);
    return CaixaMissatge(GetActiveWindow(), text.c_str(), TITOL_PROGRAMA, MB_OKCANCEL | MB_ICONEXCLAMATION,
                         IDOK) != IDCANCEL;
}

bool SenseData(const FILETIME &t)
{
    return t.dwLowDateTime == 0 && t.dwHighDateTime == 0;
}

// The version of the file at `cami` on the disk; false when it is not there.
bool VersioDisc(const char *cami, KX_VERSIO_FITXER &versio)
{
    versio = KX_VERSIO_FITXER{};
    NomAPI api(cami);
    std::string posix;
    return KxPreparaRuta(api.c_str(), posix) && KxVersioFitxerPosix(posix, versio);
}

// Whether the disk holds the file as `f` last saw it.
bool SenseCanvisDeFora(const FITXER_INI *f)
{
    KX_VERSIO_FITXER ara;
    const bool hi_es = VersioDisc(f->cami, ara);
    return hi_es == f->hi_era && (!hi_es || ara == f->versio);
}

// Whether an INI text held in an XML node may go back: asks when the time stamp of its
// document's file changed since it was loaded.
bool PotSobreescriure(const FITXER_INI *f, const char *desti)
{
    FILETIME ara;
    bool llegible = LlegeixDatesFitxer(desti, nullptr, &ara) != 1;
    bool zero_carrega = SenseData(f->data_escriptura);
    bool pregunta;
    if (!llegible)
        pregunta = !zero_carrega;
    else
        pregunta = zero_carrega || CompareFileTime(&ara, &f->data_escriptura) != 0;
    return !pregunta || PreguntaSobreescriure(desti);
}

// A model of a file of its own, outside the cache.
void AlliberaModel(FITXER_INI *f)
{
    if (!f) return;
    AlliberaContingutFitxerINI(f);
    free(f);
}
using MODEL_INI = std::unique_ptr<FITXER_INI, void (*)(FITXER_INI *)>;

// The file `f` loads from as it stands now, in a model of its own (empty when the file is not
// there; `*existeix` says which). Null after the message.
FITXER_INI *LlegeixDeNou(const FITXER_INI *f, bool *existeix)
{
    MODEL_INI fresc(static_cast<FITXER_INI *>(calloc(1, sizeof(FITXER_INI))), AlliberaModel);
    if (!fresc)
    {
        AvisaSenseMemoriaINI();
        return nullptr;
    }
    *existeix = ComprovaAccesFitxer(f->cami, 0) == 0;
    if (!*existeix) return fresc.release();
    std::unique_ptr<char, void (*)(void *)> text(LlegeixTextFitxer(f->cami, &fresc->marca_utf8), free);
    if (!text) return nullptr;
    // Named as the cached file, for the messages of the parse.
    fresc->cami = f->cami;
    const int r = InterpretaTextINI(fresc.get(), text.get(), 0);
    fresc->cami = nullptr;
    return r == 0 ? fresc.release() : nullptr;
}

// The cached file is what the disk now holds: nothing is left to write back, and its new time
// stamp and version are those a later save compares.
void MarcaDesat(FITXER_INI *f)
{
    f->modificat = false;
    OblidaCanvisINI(f);
    FILETIME ara;
    f->data_escriptura = FILETIME{};
    if (LlegeixDatesFitxer(f->cami, nullptr, &ara) != 1) f->data_escriptura = ara;
    f->hi_era = VersioDisc(f->cami, f->versio);
}

// The cached file takes the model `fresc` (which goes) as its own: what the disk now holds.
void PrenModel(FITXER_INI *f, FITXER_INI *fresc)
{
    const size_t pista = f->pista_seccio;
    AlliberaContingutFitxerINI(f);
    f->seccions = fresc->seccions;
    f->n_seccions = fresc->n_seccions;
    f->cap_seccions = fresc->cap_seccions;
    f->seguent_seccio = fresc->seguent_seccio;
    f->pista_seccio = pista < f->n_seccions ? pista : fresc->pista_seccio;
    f->text_final = fresc->text_final;
    f->lon_text_final = fresc->lon_text_final;
    f->marca_utf8 = fresc->marca_utf8;
    fresc->seccions = nullptr;
    fresc->n_seccions = fresc->cap_seccions = 0;
    fresc->text_final = nullptr;
    AlliberaModel(fresc);
    MarcaDesat(f);
}

// The replacement of the target, opened for writing in text mode; the open is retried when it
// fails (the folder may be busy), not when memory ran out (that was said already).
FILE *ObreSubstitucio(SUBSTITUCIO_FITXER *s, const char *desti)
{
    for (int intent = 0; intent <= REINTENTS_ESCRIPTURA; intent++)
    {
        if (intent > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ESPERA_REINTENT_MS));
        if (FILE *fp = ObreSubstitucioFitxer(s, desti, "wt")) return fp;
        if (errno == ENOMEM) break;
    }
    return nullptr;
}
} // namespace

BLOQUEIG_CACHE_INI::BLOQUEIG_CACHE_INI()
{
    g_mutex_cache.lock();
    EntraCache();
}

BLOQUEIG_CACHE_INI::~BLOQUEIG_CACHE_INI()
{
    SurtCache();
    g_mutex_cache.unlock();
}

FITXER_INI *CercaFitxerINIEnCache(const char *cami)
{
    BLOQUEIG_CACHE_INI bloqueig;
    if (!cami || EsCadenaEnBlanc(cami)) return nullptr;
    size_t i = CercaCami(cami);
    return i == INI_NO_TROBAT || i == INI_SENSE_MEMORIA ? nullptr : CacheFitxersINI.fitxers[i];
}

FITXER_INI *DonaFitxerINI(const char *cami, bool crea)
{
    BLOQUEIG_CACHE_INI bloqueig;
    if (!cami || EsCadenaEnBlanc(cami)) return nullptr;
    CACHE_FITXERS_INI &c = CacheFitxersINI;
    size_t i = CercaCami(cami);
    if (i == INI_SENSE_MEMORIA) return nullptr;
    if (i == INI_NO_TROBAT)
    {
        if (!FesLloc()) return nullptr;
        auto *f = static_cast<FITXER_INI *>(calloc(1, sizeof(FITXER_INI)));
        if (!f)
        {
            AvisaSenseMemoriaINI();
            return nullptr;
        }
        f->rang = static_cast<uint32_t>(c.n);
        if (CarregaFitxerINI(f, cami, crea ? CARREGA_INI_CREA : 0) != 0)
        {
            free(f);
            return nullptr;
        }
        size_t p = CercaBinariaDesDePista(f->clau, c.fitxers, c.n, sizeof(FITXER_INI *), ComparaClauAmbFitxer,
                                          c.pista);
        i = p == KX_INDEX_NO_TROBAT ? 0 : p + 1;
        memmove(&c.fitxers[i + 1], &c.fitxers[i], (c.n - i) * sizeof(FITXER_INI *));
        c.fitxers[i] = f;
        c.n++;
    }
    c.pista = i;
    RefrescaRang(c.fitxers[i]);
    return c.fitxers[i];
}

namespace
{
int CarregaFitxer(FITXER_INI *f, const char *cami, int flags);
int Desa(FITXER_INI *f);

// A model whose load failed keeps nothing: neither content nor names.
void OblidaCarrega(FITXER_INI *f)
{
    AlliberaContingutFitxerINI(f);
    free(f->cami);
    free(f->clau);
    f->cami = f->clau = nullptr;
}
} // namespace

// The file layer below the cache may run out of memory: the cache then reports and counts it as
// any failure of its own, and nothing leaves the model half made.
int CarregaFitxerINI(FITXER_INI *f, const char *cami, int flags)
{
    try
    {
        return CarregaFitxer(f, cami, flags);
    }
    catch (const std::bad_alloc &)
    {
        AvisaSenseMemoriaINI();
        OblidaCarrega(f);
        return 1;
    }
}

int DesaFitxerINI(FITXER_INI *f)
{
    BLOQUEIG_CACHE_INI bloqueig;
    try
    {
        return Desa(f);
    }
    catch (const std::bad_alloc &)
    {
        AvisaSenseMemoriaINI();
        return 1;
    }
}

namespace
{
int CarregaFitxer(FITXER_INI *f, const char *cami, int flags)
{
    ConnectaRecursSiCal(cami);
    f->cami = CamiAbsolutINI(cami, false);
    f->clau = ClauINI(cami, true);
    if (!f->cami || !f->clau)
    {
        AvisaSenseMemoriaINI();
        OblidaCarrega(f);
        return 1;
    }
    // A writer of another process at work is waited for: the file is read before or after it, or,
    // past the wait, as it stands (a writer replaces it whole).
    BLOQUEIG_LECTURA lectura;
    lectura.PrenOSegueix(f->cami);
    // Taken before the read: a change made while it reads is one the write-back sees.
    f->hi_era = VersioDisc(f->cami, f->versio);
    bool existeix = ComprovaAccesFitxer(f->cami, 0) == 0;
    int r = 0;
    if (existeix)
    {
        const uint64_t fallades = DonaFalladesINI();
        std::unique_ptr<char, void (*)(void *)> text(LlegeixTextFitxer(f->cami, &f->marca_utf8), free);
        if (!text || InterpretaTextINI(f, text.get(), 0) != 0) r = 1;
        // A file that is there and could not be read is no missing file: counted, so that a
        // reader can tell.
        if (r != 0 && DonaFalladesINI() == fallades) ComptaFalladaINI();
        FILETIME t;
        if (r == 0 && LlegeixDatesFitxer(f->cami, nullptr, &t) != 1) f->data_escriptura = t;
    }
    else if (!(flags & CARREGA_INI_CREA))
        r = 1;
    if (r != 0)
    {
        OblidaCarrega(f);
    }
    return r;
}

int Desa(FITXER_INI *f)
{
    if (!f || !f->modificat) return 0;
    if (f->origen_xml)
    {
        // An INI text held in an XML node goes back into its node, guarded by the time stamp
        // of the document's file.
        const char *document = DonaFitxerOrigenXMLINI(f);
        if (document && !PotSobreescriure(f, document)) return 1;
        return f->origen_xml->desa ? f->origen_xml->desa(f) : 1;
    }
    const char *desti = f->cami;
    // From the read below to the write, no other writer of the file works: what another wrote
    // before is read and kept, and this process's writes are applied onto it.
    BLOQUEIG_ESCRIPTURA bloqueig;
    if (!bloqueig.Pren(desti)) return 1;
    MODEL_INI fresc(nullptr, AlliberaModel);
    if (!SenseCanvisDeFora(f))
    {
        bool existeix;
        fresc.reset(LlegeixDeNou(f, &existeix));
        if (!fresc) return 1;
        if (!existeix)
        {
            // Deleted since it was loaded: nothing of another program's is left to keep, and the
            // file comes back whole as this process held it, with its changes, once the user lets
            // it.
            fresc.reset();
            if (f->hi_era && !PreguntaSobreescriure(desti)) return 1;
        }
        else
        {
            // The user is asked before a write overwrites what another program changed at the
            // same place.
            bool conflicte = false;
            if (RepeteixCanvisINI(f, fresc.get(), &conflicte) != 0) return 1;
            if (conflicte && !PreguntaSobreescriure(desti)) return 1;
            if (!fresc->modificat)
            {
                // The disk holds every write already.
                PrenModel(f, fresc.release());
                return 0;
            }
        }
    }
    // Unchanged on the disk since it was loaded, the cached model is the file to write.
    const FITXER_INI *model = fresc ? fresc.get() : f;
    size_t lon;
    if (FormaEscritaINI(model, nullptr, &lon) != 0) return 1;
    // Freed on every road out, an exception of the layers below included.
    std::unique_ptr<char, void (*)(void *)> guarda(static_cast<char *>(malloc(lon + 1)), free);
    char *text = guarda.get();
    if (!text)
    {
        AvisaSenseMemoriaINI();
        return 1;
    }
    // The second pass allocates too: a failure there leaves the buffer unwritten.
    size_t escrit = 0;
    if (FormaEscritaINI(model, text, &escrit) != 0 || escrit != lon) return 1;

    // The replacement is written beside the target and renamed over it once complete, so that
    // a failed write never damages the file; one a process that dies leaves beside it is named
    // in its journal of temporaries, and goes with the next use of the folder.
    AMBIT_TEMPORALS ambit;
    SUBSTITUCIO_FITXER s;
    FILE *fp = ObreSubstitucio(&s, desti);
    if (!fp)
    {
        // Memory running out was said where it ran out; it is counted as the layer's failure.
        if (errno == ENOMEM) ComptaFalladaINI();
        MostraErrorMissatge(msg_general::No_puc_crear_s, desti);
        return 1;
    }
    // A file that began with the UTF-8 byte-order mark keeps it.
    bool ok = (!model->marca_utf8 || fwrite(kMarcaUTF8, 1, kLonMarcaUTF8, fp) == kLonMarcaUTF8) &&
              fwrite(text, 1, lon, fp) == lon && fflush(fp) == 0;
    if (!ok)
    {
        DescartaSubstitucioFitxer(&s);
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, desti);
        return 1;
    }
    const bool confirmada = ConfirmaSubstitucioFitxer(&s);
    if (!confirmada && GetLastError() == ERROR_NOT_ENOUGH_MEMORY) ComptaFalladaINI();
    if (!confirmada) MostraErrorMissatge(msg_general::No_puc_crear_s, desti);
    // Put in place but not made durable, the file is this model all the same: a later write-back
    // has nothing of another program's to merge with it.
    if (!confirmada && !s.substituit) return 1;
    if (fresc)
        PrenModel(f, fresc.release());
    else
        MarcaDesat(f);
    return confirmada ? 0 : 1;
}
} // namespace

void TreuFitxerINIDeCache(FITXER_INI *f)
{
    BLOQUEIG_CACHE_INI bloqueig;
    if (!f) return;
    CACHE_FITXERS_INI &c = CacheFitxersINI;
    size_t i = IndexDeFitxer(f);
    if (i == INI_NO_TROBAT) return;
    uint32_t rang = f->rang;
    AlliberaFitxer(f);
    memmove(&c.fitxers[i], &c.fitxers[i + 1], (c.n - i - 1) * sizeof(FITXER_INI *));
    c.n--;
    c.fitxers[c.n] = nullptr;
    for (size_t j = 0; j < c.n; j++)
        if (c.fitxers[j]->rang > rang) c.fitxers[j]->rang--;
    c.pista = c.n / 2;
}

void OblidaFitxerINI(const char *cami)
{
    BLOQUEIG_CACHE_INI bloqueig;
    if (!cami || EsCadenaEnBlanc(cami)) return;
    const size_t i = CercaCami(cami);
    if (i != INI_SENSE_MEMORIA)
    {
        if (i != INI_NO_TROBAT) TreuFitxerINIDeCache(CacheFitxersINI.fitxers[i]);
        return;
    }
    // Without memory to make its key, the model is looked for by the path it was loaded from: one
    // left behind would write its file again when the program ends.
    CACHE_FITXERS_INI &c = CacheFitxersINI;
    for (size_t j = 0; j < c.n; j++)
        if (c.fitxers[j]->cami && strcmp(c.fitxers[j]->cami, cami) == 0)
        {
            TreuFitxerINIDeCache(c.fitxers[j]);
            return;
        }
}

void OblidaFitxerINISenseEspera(const char *cami)
{
    if (!cami || EsCadenaEnBlanc(cami)) return;
    if (g_mutex_cache.try_lock())
    {
        EntraCache();
        OblidaFitxerINI(cami);
        SurtCache();
        g_mutex_cache.unlock();
        return;
    }
    try
    {
        std::lock_guard<std::mutex> b(g_mutex_oblits);
        g_oblits.emplace_back(cami);
        g_hi_ha_oblits = true;
    }
    catch (const std::bad_alloc &)
    {
        // Without room for the note the file is dropped all the same, once the holder lets go.
        OblidaFitxerINI(cami);
        return;
    }
    // The holder may have let the lock go before it saw the note.
    if (!g_mutex_cache.try_lock()) return;
    EntraCache();
    SurtCache();
    g_mutex_cache.unlock();
}

int DesaEscripturesIOblidaFitxerINI(const char *cami)
{
    BLOQUEIG_CACHE_INI bloqueig;
    if (!cami || EsCadenaEnBlanc(cami)) return 0;
    // A model that could not be looked for may hold changes: not "nothing to write".
    const size_t i = CercaCami(cami);
    if (i == INI_SENSE_MEMORIA) return 1;
    if (i == INI_NO_TROBAT) return 0;
    FITXER_INI *f = CacheFitxersINI.fitxers[i];
    if (f->escrit && DesaFitxerINI(f) != 0) return 1;
    TreuFitxerINIDeCache(f);
    return 0;
}

void DesaIOblidaFitxersINI()
{
    BLOQUEIG_CACHE_INI bloqueig;
    // One journal of temporaries for every file written back, not one made and removed for each.
    AMBIT_TEMPORALS ambit;
    CACHE_FITXERS_INI &c = CacheFitxersINI;
    while (c.n > 0)
    {
        FITXER_INI *f = c.fitxers[0];
        DesaFitxerINI(f);
        TreuFitxerINIDeCache(f);
    }
    free(c.fitxers);
    c = CACHE_FITXERS_INI{};
}

void FinalitzaINI()
{
    BLOQUEIG_CACHE_INI bloqueig;
    AlliberaArgumentsINI();
    DesaIOblidaFitxersINI();
    AlliberaTaulaANSIaOEM();
}

void RegistraFinalitzaINI()
{
    BLOQUEIG_CACHE_INI bloqueig;
    if (finalitzacio_registrada) return;
    finalitzacio_registrada = true;
    atexit(FinalitzaINI);
}

size_t NombreFitxersINIEnCache()
{
    BLOQUEIG_CACHE_INI bloqueig;
    return CacheFitxersINI.n;
}

void ReiniciaCacheINI()
{
    BLOQUEIG_CACHE_INI bloqueig;
    CACHE_FITXERS_INI &c = CacheFitxersINI;
    for (size_t i = 0; i < c.n; i++)
        AlliberaFitxer(c.fitxers[i]);
    free(c.fitxers);
    c = CACHE_FITXERS_INI{};
    AlliberaArgumentsINI();
}
