#include "general/ini.h"

#include "general/charsets.h"
#include "general/ini_changes.h"
#include "general/ini_cache.h"
#include "general/ini_text.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/text_lists.h"
#include "messages/general.h"

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <new>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const size_t MIDA_MINIMA_ARGUMENT = 260;
const char TEXT_MIDA_GPPS_QL[] = "<2? Strange nSize in GPPS_QL. Contact ";
const char CONTACTE_SUPORT[] = "the technical support of KeraXon.";

// The three argument buffers: section, key, value (or default).
struct BUFFER_ARGUMENT
{
    char *text;
    size_t mida;
};
// Used under the cache's lock (BLOQUEIG_CACHE_INI), as the cache is.
BUFFER_ARGUMENT arguments[3];
// Counted wherever a failure happens: its readers compare it under the cache's lock.
std::atomic<uint64_t> fallades{0};

bool EsBlancINI(char c)
{
    return c == ' ' || c == '\t';
}

char *ConverteixATextFitxer(char *text)
{
    return TaulaConversioJocCaracters[CONV_JC_INTERN_A_TXT].text(text);
}

char *ConverteixDeTextFitxer(char *text)
{
    return TaulaConversioJocCaracters[CONV_JC_TXT_A_INTERN].text(text);
}

void ConverteixNomLlista(char *text)
{
    ConverteixDeTextFitxer(text);
}

// Copies one argument into its buffer: trimmed, the value without one pair of enclosing
// quotes, converted to the character set of text files. False out of memory.
bool CopiaArgumentINI(BUFFER_ARGUMENT *b, const char *text, bool es_valor)
{
    const char *i = text, *f = text + strlen(text);
    while (i < f && EsBlancINI(*i))
        i++;
    while (f > i && EsBlancINI(f[-1]))
        f--;
    if (es_valor && f - i >= 3 && *i == f[-1] && (*i == '"' || *i == '\''))
    {
        i++;
        f--;
    }
    size_t n = static_cast<size_t>(f - i);
    if (!b->text || b->mida < n + 1)
    {
        size_t mida = n + 1 > MIDA_MINIMA_ARGUMENT ? n + 1 : MIDA_MINIMA_ARGUMENT;
        char *nou = static_cast<char *>(realloc(b->text, mida));
        if (!nou) return false;
        b->text = nou;
        b->mida = mida;
    }
    memmove(b->text, i, n);
    b->text[n] = '\0';
    ConverteixATextFitxer(b->text);
    return true;
}

// Copies at most mida - 1 characters and ends them; returns how many were copied.
size_t CopiaTallat(char *buffer, size_t mida, const char *text)
{
    size_t n = strlen(text);
    if (n > mida - 1) n = mida - 1;
    memcpy(buffer, text, n);
    buffer[n] = '\0';
    return n;
}

// The default of a read, converted back for the caller.
size_t DonaDefecte(char *buffer, size_t mida, const char *defecte)
{
    size_t n = CopiaTallat(buffer, mida, defecte ? defecte : "");
    ConverteixDeTextFitxer(buffer);
    return n;
}

void BuidaLlista(char *buffer, size_t mida)
{
    buffer[0] = '\0';
    if (mida > 1) buffer[1] = '\0';
}

// Copies names one after the other, each with its NUL, and a final NUL. When one does not fit
// the buffer ends with two NULs and mida - 2 is returned.
struct LLISTA_NOMS
{
    char *buffer;
    size_t mida;
    size_t usat;
    size_t necessari;
    bool tallada;

    void Afegeix(const char *nom, size_t lon)
    {
        necessari += lon + 1;
        if (tallada) return;
        size_t lloc = mida - 1 - usat;
        if (lloc <= lon)
        {
            memcpy(buffer + usat, nom, lloc);
            buffer[mida - 2] = '\0';
            buffer[mida - 1] = '\0';
            tallada = true;
            return;
        }
        memcpy(buffer + usat, nom, lon);
        usat += lon;
        buffer[usat++] = '\0';
    }

    size_t Acaba()
    {
        necessari++;
        if (!tallada) buffer[usat] = '\0';
        RecorreLlistaDobleNul(buffer, ConverteixNomLlista);
        return tallada ? mida - 2 : usat;
    }
};

// The names of sections or keys in the order given (freed here; null: no memory) as a list.
template <class E>
static size_t LlistaNomsEnOrdre(const E *elements, size_t n, size_t *ordre, char *buffer, size_t mida,
                                size_t *necessari)
{
    *necessari = 0;
    if (!ordre)
    {
        AvisaSenseMemoriaINI();
        return 0;
    }
    LLISTA_NOMS l{buffer, mida, 0, 0, false};
    for (size_t i = 0; i < n; i++)
        l.Afegeix(elements[ordre[i]].nom, elements[ordre[i]].lon_nom);
    free(ordre);
    size_t r = l.Acaba();
    *necessari = l.necessari;
    return r;
}

size_t LlistaSeccions(FITXER_INI *f, char *buffer, size_t mida, size_t *necessari)
{
    BuidaLlista(buffer, mida);
    if (!f->n_seccions)
    {
        *necessari = 0;
        return 0;
    }
    return LlistaNomsEnOrdre(f->seccions, f->n_seccions, OrdreSeccionsINI(f), buffer, mida, necessari);
}

size_t LlistaClaus(const SECCIO_INI *s, char *buffer, size_t mida, size_t *necessari)
{
    BuidaLlista(buffer, mida);
    *necessari = 0;
    if (!s->n_claus) return 0;
    return LlistaNomsEnOrdre(s->claus, s->n_claus, OrdreClausINI(s), buffer, mida, necessari);
}

// The length of an entry "name=value" of the raw section lines (the value quoted when needed).
size_t LongitudEntrada(const CLAU_INI *c)
{
    return c->lon_nom + 1 + c->lon_valor + (ValorNecessitaCometesINI(c->valor, c->lon_valor) ? 2 : 0);
}

void EscriuEntrada(char *desti, const CLAU_INI *c)
{
    memcpy(desti, c->nom, c->lon_nom);
    desti += c->lon_nom;
    *desti++ = '=';
    bool cometes = ValorNecessitaCometesINI(c->valor, c->lon_valor);
    if (cometes) *desti++ = '"';
    memcpy(desti, c->valor, c->lon_valor);
    desti += c->lon_valor;
    if (cometes) *desti++ = '"';
}

// The text of a section made from raw entries: the header and the entries, each entry converted
// to the character set of text files. An entry that begins with ';' or '[' is put after a blank,
// so that it reads as the key it is (names are trimmed) and never as a comment or a header. The
// section's own leading text and header line stay where they are (ReinterpretaSeccioINI), so
// they are not repeated here. Null out of memory.
// A line break in a section, key or value would end its line there: what follows would read
// back as keys or sections of their own. Such a text is refused with the file named.
bool TeSaltLinia(const char *text)
{
    return text && strpbrk(text, "\r\n") != nullptr;
}

bool RefusaSaltsLinia(const char *fitxer, std::initializer_list<const char *> textos)
{
    for (const char *t : textos)
        if (TeSaltLinia(t))
        {
            MostraErrorMissatge(msg_general::Salt_linia_valor_INI_s, fitxer ? fitxer : "");
            return true;
        }
    return false;
}

char *TextSeccioDesDeEntrades(const char *nom, const char *entrades)
{
    size_t n = strlen(nom) + 4;
    for (const char *e = entrades; e && *e; e += strlen(e) + 1)
        n += strlen(e) + 2;
    char *text = static_cast<char *>(malloc(n + 1));
    if (!text) return nullptr;
    char *p = text;
    p += sprintf(p, "\n[%s]\n", nom);
    for (const char *e = entrades; e && *e; e += strlen(e) + 1)
    {
        if (*e == ';' || *e == '[') *p++ = ' ';
        size_t lon = strlen(e);
        memcpy(p, e, lon);
        p[lon] = '\0';
        ConverteixATextFitxer(p);
        p += strlen(p);
        *p++ = '\n';
    }
    *p = '\0';
    return text;
}

size_t LlegeixLlistaOValor(FITXER_INI *f, const char *seccio, const char *clau, const char *defecte,
                           char *buffer, size_t mida, size_t *necessari)
{
    if (!seccio) return LlistaSeccions(f, buffer, mida, necessari);
    size_t i = CercaSeccioINI(f, seccio);
    const CLAU_INI *c = nullptr;
    if (i != INI_NO_TROBAT && clau)
    {
        size_t k = CercaClauINI(&f->seccions[i], clau);
        if (k != INI_NO_TROBAT) c = &f->seccions[i].claus[k];
    }
    if (i == INI_NO_TROBAT || (clau && !c))
    {
        *necessari = strlen(defecte ? defecte : "") + 1;
        return DonaDefecte(buffer, mida, defecte);
    }
    if (!clau) return LlistaClaus(&f->seccions[i], buffer, mida, necessari);
    *necessari = c->lon_valor + 1;
    size_t n = CopiaTallat(buffer, mida, c->valor);
    ConverteixDeTextFitxer(buffer);
    return n;
}
} // namespace

int PreparaArgumentsINI(const char *seccio, const char *clau, const char *valor, char **seccio_arg,
                        char **clau_arg, char **valor_arg)
{
    BLOQUEIG_CACHE_INI bloqueig;
    RegistraFinalitzaINI();
    const char *textos[3] = {seccio, clau, valor};
    char **sortides[3] = {seccio_arg, clau_arg, valor_arg};
    for (int i = 0; i < 3; i++)
    {
        if (sortides[i]) *sortides[i] = nullptr;
        if (!textos[i]) continue;
        if (!CopiaArgumentINI(&arguments[i], textos[i], i == 2))
        {
            AvisaSenseMemoriaINI();
            return 1;
        }
        if (sortides[i]) *sortides[i] = arguments[i].text;
    }
    return 0;
}

void AvisaSenseMemoriaINI()
{
    fallades++;
    MostraSenseMemoria();
}

void ComptaFalladaINI()
{
    fallades++;
}

uint64_t DonaFalladesINI()
{
    return fallades;
}

void AlliberaArgumentsINI()
{
    BLOQUEIG_CACHE_INI bloqueig;
    fallades = 0;
    for (BUFFER_ARGUMENT &b : arguments)
    {
        free(b.text);
        b.text = nullptr;
        b.mida = 0;
    }
}

size_t LlegeixCadenaINIMida(const char *seccio, const char *clau, const char *defecte, char *buffer,
                            size_t mida, const char *fitxer, size_t *necessari)
{
    size_t necessari_local;
    if (!necessari) necessari = &necessari_local;
    *necessari = 0;
    if (!buffer || mida == 0) return 0;
    BLOQUEIG_CACHE_INI bloqueig;
    char *s, *k, *d;
    if (PreparaArgumentsINI(seccio, clau, defecte, &s, &k, &d) != 0)
        return CopiaTallat(buffer, mida, defecte ? defecte : "");
    FITXER_INI *f = DonaFitxerINI(fitxer, false);
    if (!f) return DonaDefecte(buffer, mida, d);
    return LlegeixLlistaOValor(f, s, k, d, buffer, mida, necessari);
}

size_t LlegeixCadenaINI(const char *seccio, const char *clau, const char *defecte, char *buffer, size_t mida,
                        const char *fitxer)
{
    return LlegeixCadenaINIMida(seccio, clau, defecte, buffer, mida, fitxer, nullptr);
}

size_t GPPS_QL(const char *seccio, const char *clau, const char *defecte, char *buffer, size_t mida,
               const char *fitxer, char **heap)
{
    if (heap) *heap = nullptr;
    bool llista = !seccio || !clau;
    if (mida < (llista ? 2u : 1u) || !buffer)
    {
        char text[sizeof TEXT_MIDA_GPPS_QL + sizeof CONTACTE_SUPORT];
        snprintf(text, sizeof text, "%s%s", TEXT_MIDA_GPPS_QL, CONTACTE_SUPORT);
        MostraError(llista ? text : text + 4);
        return 0;
    }
    size_t tallat = llista ? mida - 2 : mida - 1;
    // Both reads see one model.
    BLOQUEIG_CACHE_INI bloqueig;
    size_t necessari = 0;
    size_t r = LlegeixCadenaINIMida(seccio, clau, defecte, buffer, mida, fitxer, &necessari);
    if (r != tallat || necessari == 0 || !heap) return r;
    char *gran = static_cast<char *>(malloc(necessari));
    if (!gran)
    {
        AvisaSenseMemoriaINI();
        return r;
    }
    *heap = gran;
    return LlegeixCadenaINIMida(seccio, clau, defecte, gran, necessari, fitxer, nullptr);
}

std::string LlegeixValorSencerINI(const char *seccio, const char *clau, const char *defecte, const char *fitxer)
{
    char buffer[512];
    char *heap = nullptr;
    GPPS_QL(seccio, clau, defecte, buffer, sizeof buffer, fitxer, &heap);
    std::string valor = heap ? heap : buffer;
    free(heap);
    return valor;
}

LECTURA_INI LlegeixValorINI(const char *seccio, const char *clau, std::string *valor, const char *fitxer)
{
    if (!seccio || !clau) return LECTURA_INI_ABSENT;
    // Another thread's failures are not counted as this read's.
    BLOQUEIG_CACHE_INI bloqueig;
    const uint64_t abans = fallades;
    char buffer[512];
    char *heap = nullptr;
    GPPS_QL(seccio, clau, VALOR_CLAU_ABSENT_INI, buffer, sizeof buffer, fitxer, &heap);
    const char *llegit = heap ? heap : buffer;
    LECTURA_INI r = LECTURA_INI_TROBADA;
    if (fallades != abans)
        r = LECTURA_INI_FALLIDA;
    else if (strcmp(llegit, VALOR_CLAU_ABSENT_INI) == 0)
        r = LECTURA_INI_ABSENT;
    else if (valor)
    {
        try
        {
            valor->assign(llegit);
        }
        catch (const std::bad_alloc &)
        {
            AvisaSenseMemoriaINI();
            r = LECTURA_INI_FALLIDA;
        }
    }
    free(heap);
    return r;
}

int EscriuCadenaINI(const char *seccio, const char *clau, const char *valor, const char *fitxer)
{
    BLOQUEIG_CACHE_INI bloqueig;
    if (!seccio && !clau && !valor && !CercaFitxerINIEnCache(fitxer)) return 1;
    if (RefusaSaltsLinia(fitxer, {seccio, clau, valor})) return 0;
    char *s, *k, *v;
    if (PreparaArgumentsINI(seccio, clau, valor, &s, &k, &v) != 0) return 0;
    FITXER_INI *f = DonaFitxerINI(fitxer, true);
    if (!f) return 0;
    if (!s)
    {
        DesaFitxerINI(f);
        TreuFitxerINIDeCache(f);
        return 0;
    }
    f->escrit = true;
    size_t i = CercaSeccioINI(f, s);
    if (!k)
    {
        if (i == INI_NO_TROBAT) return 1;
        if (AplicaCanviINI(f, CANVI_INI_ESBORRA_SECCIO, s, i, nullptr, nullptr) != 0) return 0;
        f->pista_seccio = i < f->n_seccions ? i : (i > 0 ? i - 1 : 0);
        return 1;
    }
    if (!v) return AplicaCanviINI(f, CANVI_INI_ESBORRA_CLAU, s, i, k, nullptr) == 0 ? 1 : 0;
    return AplicaCanviINI(f, CANVI_INI_VALOR, s, i, k, v) == 0 ? 1 : 0;
}

size_t LlegeixSeccioINI(const char *seccio, char *buffer, size_t mida, const char *fitxer, size_t *necessari)
{
    if (necessari) *necessari = 0;
    if (!buffer || mida < 2) return 0;
    BuidaLlista(buffer, mida);
    if (!seccio) return 0;
    BLOQUEIG_CACHE_INI bloqueig;
    char *s;
    if (PreparaArgumentsINI(seccio, nullptr, nullptr, &s, nullptr, nullptr) != 0) return 0;
    FITXER_INI *f = DonaFitxerINI(fitxer, false);
    size_t i = f ? CercaSeccioINI(f, s) : INI_NO_TROBAT;
    if (i == INI_NO_TROBAT) return 0;
    const SECCIO_INI *sec = &f->seccions[i];
    if (!sec->n_claus)
    {
        if (necessari) *necessari = 1;
        return 0;
    }
    size_t *ordre = OrdreClausINI(sec);
    if (!ordre)
    {
        AvisaSenseMemoriaINI();
        return 0;
    }
    size_t usat = 0, total = 0;
    bool tallada = false;
    for (size_t j = 0; j < sec->n_claus; j++)
    {
        const CLAU_INI *c = &sec->claus[ordre[j]];
        size_t lon = LongitudEntrada(c);
        total += lon + 1;
        if (tallada) continue;
        if (usat + lon + 1 > mida - 1)
        {
            // The part that fits, then two NULs at the end of the buffer.
            char *entrada = static_cast<char *>(malloc(lon + 1));
            if (entrada)
            {
                EscriuEntrada(entrada, c);
                memcpy(buffer + usat, entrada, mida - 1 - usat);
                free(entrada);
            }
            else
            {
                // Without the cut entry the list ends where the last whole one does.
                AvisaSenseMemoriaINI();
                memset(buffer + usat, 0, mida - usat);
            }
            buffer[mida - 2] = '\0';
            buffer[mida - 1] = '\0';
            tallada = true;
            continue;
        }
        EscriuEntrada(buffer + usat, c);
        usat += lon;
        buffer[usat++] = '\0';
    }
    free(ordre);
    if (!tallada) buffer[usat] = '\0';
    RecorreLlistaDobleNul(buffer, ConverteixNomLlista);
    if (necessari) *necessari = total + 1;
    return tallada ? mida - 2 : usat;
}

int EscriuSeccioINI(const char *seccio, const char *text, const char *fitxer)
{
    if (!seccio) return 0;
    if (RefusaSaltsLinia(fitxer, {seccio})) return 0;
    for (const char *e = text; e && *e; e += strlen(e) + 1)
        if (RefusaSaltsLinia(fitxer, {e})) return 0;
    BLOQUEIG_CACHE_INI bloqueig;
    char *s;
    if (PreparaArgumentsINI(seccio, nullptr, nullptr, &s, nullptr, nullptr) != 0) return 0;
    FITXER_INI *f = DonaFitxerINI(fitxer, true);
    if (!f) return 0;
    f->escrit = true;
    char *seccio_text = TextSeccioDesDeEntrades(s, text);
    if (!seccio_text)
    {
        AvisaSenseMemoriaINI();
        return 0;
    }
    // Replaces the first section of the name, or adds one.
    int r = AplicaCanviINI(f, CANVI_INI_SECCIO, s, INI_NO_TROBAT, nullptr, seccio_text);
    free(seccio_text);
    return r == 0 ? 1 : 0;
}

bool ExisteixSeccioINI(const char *seccio, const char *fitxer)
{
    char claus[10];
    LlegeixCadenaINI(seccio, nullptr, "", claus, sizeof claus, fitxer);
    return claus[0] != '\0';
}

bool ExisteixClauINI(const char *seccio, const char *clau, const char *fitxer)
{
    char valor[15];
    LlegeixCadenaINI(seccio, clau, VALOR_CLAU_ABSENT_INI, valor, sizeof valor, fitxer);
    return strcmp(valor, VALOR_CLAU_ABSENT_INI) != 0;
}

char *ProtegeixCometesINI(char *text)
{
    if (!text) return text;
    size_t n = strlen(text);
    if (n == 0 || text[0] != '"' || text[n - 1] != '"') return text;
    memmove(text + 1, text, n);
    text[0] = '"';
    text[n + 1] = '"';
    text[n + 2] = '\0';
    return text;
}
