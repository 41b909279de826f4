#include "general/ini_text.h"

#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/sorting.h"
#include "messages/general.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const size_t CREIXEMENT_SECCIONS = 50;
const size_t CREIXEMENT_CLAUS = 16;

// A path that names a file on disk (pseudo paths of XML nodes begin with ':').
const char *CamiFitxer(const FITXER_INI *f)
{
    return f && f->cami && f->cami[0] != ':' ? f->cami : nullptr;
}

// A message about the file's text: with the file's name when it has one.
void MostraErrorCapcalera(const FITXER_INI *f, uint16_t amb_fitxer, uint16_t sense_fitxer)
{
    const char *cami = CamiFitxer(f);
    if (cami)
        MostraErrorMissatge(amb_fitxer, cami);
    else
        MostraErrorMissatge(sense_fitxer);
}

bool EsBlancINI(char c)
{
    return c == ' ' || c == '\t';
}

char *CopiaTros(const char *p, size_t n)
{
    char *c = static_cast<char *>(malloc(n + 1));
    if (!c) return nullptr;
    memcpy(c, p, n);
    c[n] = '\0';
    return c;
}

// A text of a model: null when empty. False when memory runs out.
bool CopiaTextOpcional(const char *inici, const char *fi, char **text, size_t *lon)
{
    *text = nullptr;
    *lon = 0;
    if (fi <= inici) return true;
    *text = CopiaTros(inici, static_cast<size_t>(fi - inici));
    if (!*text) return false;
    *lon = static_cast<size_t>(fi - inici);
    return true;
}

void RetallaBlancs(const char **inici, const char **fi)
{
    while (*inici < *fi && EsBlancINI(**inici))
        ++*inici;
    while (*fi > *inici && EsBlancINI((*fi)[-1]))
        --*fi;
}

int ComparaClauAmbSeccio(const void *clau, const void *element)
{
    return ComparaNomsINI(static_cast<const char *>(clau), static_cast<const SECCIO_INI *>(element)->nom);
}

int ComparaClauAmbClau(const void *clau, const void *element)
{
    return ComparaNomsINI(static_cast<const char *>(clau), static_cast<const CLAU_INI *>(element)->nom);
}

// Sorting by name; occurrences of one name stay in file order.
int OrdenaSeccions(const void *a, const void *b)
{
    auto *sa = static_cast<const SECCIO_INI *>(a), *sb = static_cast<const SECCIO_INI *>(b);
    int r = ComparaNomsINI(sa->nom, sb->nom);
    if (r) return r;
    return sa->posicio < sb->posicio ? -1 : (sa->posicio > sb->posicio ? 1 : 0);
}

int OrdenaClaus(const void *a, const void *b)
{
    auto *ka = static_cast<const CLAU_INI *>(a), *kb = static_cast<const CLAU_INI *>(b);
    int r = ComparaNomsINI(ka->nom, kb->nom);
    if (r) return r;
    return ka->posicio < kb->posicio ? -1 : (ka->posicio > kb->posicio ? 1 : 0);
}

void AlliberaClau(CLAU_INI *c)
{
    free(c->nom);
    free(c->valor);
    free(c->text_previ);
    memset(c, 0, sizeof *c);
}

// Index after which an element named `nom` goes (after any element of the same name).
size_t LlocInsercio(const char *nom, const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp)
{
    size_t p = CercaBinariaDesDePista(nom, base, n, mida, cmp, KX_INDEX_NO_TROBAT);
    if (p == KX_INDEX_NO_TROBAT) return 0;
    while (p + 1 < n && cmp(nom, static_cast<const char *>(base) + (p + 1) * mida) == 0)
        p++;
    return p + 1;
}

// Room for one more element, the new capacity zeroed; false when it cannot be had.
template <typename T> bool AmpliaElementsINI(T *&v, size_t n, size_t &cap, size_t creixement)
{
    if (n < cap) return true;
    size_t nova = cap + creixement;
    auto *nou = static_cast<T *>(realloc(v, nova * sizeof(T)));
    if (!nou) return false;
    memset(nou + n, 0, (nova - n) * sizeof(T));
    v = nou;
    cap = nova;
    return true;
}

// Puts e in its sorted place by name in an array that has room for it; its index.
template <typename T>
size_t InsereixElementINI(T *v, size_t &n, const T &e, const char *nom, FUNCIO_COMPARACIO cmp)
{
    size_t lloc = LlocInsercio(nom, v, n, sizeof(T), cmp);
    memmove(&v[lloc + 1], &v[lloc], (n - lloc) * sizeof(T));
    v[lloc] = e;
    n++;
    return lloc;
}

bool AmpliaClaus(SECCIO_INI *s)
{
    return AmpliaElementsINI(s->claus, s->n_claus, s->cap_claus, CREIXEMENT_CLAUS);
}

bool AmpliaSeccions(FITXER_INI *f)
{
    return AmpliaElementsINI(f->seccions, f->n_seccions, f->cap_seccions, CREIXEMENT_SECCIONS);
}

// `a`, a line feed and `b` (either may be missing) as a new heap text; false out of memory.
bool UneixTextos(const char *a, size_t la, const char *b, size_t lb, char **text, size_t *lon)
{
    if (!a) la = 0;
    if (!b) lb = 0;
    size_t n = la + lb + (la && lb ? 1 : 0);
    char *t = static_cast<char *>(malloc(n + 1));
    if (!t) return false;
    size_t p = 0;
    if (la)
    {
        memcpy(t, a, la);
        p = la;
    }
    if (la && lb) t[p++] = '\n';
    if (lb)
    {
        memcpy(t + p, b, lb);
        p += lb;
    }
    t[p] = '\0';
    *text = t;
    *lon = n;
    return true;
}

// Hands a leading text on to the section that follows position `posicio` in file order, or
// before the file's trailing text.
bool PassaTextSeguent(FITXER_INI *f, uint32_t posicio, const char *text, size_t lon)
{
    if (!text || !lon) return true;
    SECCIO_INI *seguent = nullptr;
    for (size_t i = 0; i < f->n_seccions; i++)
    {
        SECCIO_INI *s = &f->seccions[i];
        if (s->posicio > posicio && (!seguent || s->posicio < seguent->posicio)) seguent = s;
    }
    char **desti = seguent ? &seguent->text_previ : &f->text_final;
    size_t *lon_desti = seguent ? &seguent->lon_text_previ : &f->lon_text_final;
    char *nou;
    size_t lon_nou;
    if (!UneixTextos(text, lon, *desti, *lon_desti, &nou, &lon_nou)) return false;
    free(*desti);
    *desti = nou;
    *lon_desti = lon_nou;
    return true;
}

// Index of the line feed that starts the next section ("\n[") at or after `des_de`, or n.
size_t CercaCapcalera(const char *t, size_t des_de, size_t n)
{
    for (size_t i = des_de; i + 1 < n; i++)
        if (t[i] == '\n' && t[i + 1] == '[') return i;
    return n;
}

// First ']' in [des_de, fi) outside comment lines, or fi.
size_t CercaTancament(const char *t, size_t des_de, size_t fi)
{
    for (size_t i = des_de; i < fi; i++)
    {
        if (t[i] == ']') return i;
        if (t[i] == '\n' && i + 1 < fi && t[i + 1] == ';')
        {
            const void *lf = memchr(t + i + 1, '\n', fi - i - 1);
            if (!lf) return fi;
            i = static_cast<size_t>(static_cast<const char *>(lf) - t) - 1;
        }
    }
    return fi;
}

size_t ComptaCaracterTros(const char *t, size_t inici, size_t fi, char c)
{
    size_t n = 0;
    for (size_t i = inici; i < fi; i++)
        if (t[i] == c) n++;
    return n;
}

// A key line [linia, fi_linia) with its '=' at `igual`, and the text before it since the end of
// the previous key line.
bool AfegeixClauLlegida(SECCIO_INI *s, const char *previ_inici, const char *linia, const char *igual,
                        const char *fi_linia)
{
    if (!AmpliaClaus(s)) return false;
    CLAU_INI *c = &s->claus[s->n_claus];
    const char *ni = linia, *nf = igual;
    RetallaBlancsLiniesINI(&ni, &nf);
    const char *vi = igual + 1, *vf = fi_linia;
    RetallaBlancs(&vi, &vf);
    if (vf - vi >= 3 && vi[0] == vf[-1] && (vi[0] == '"' || vi[0] == '\''))
    {
        vi++;
        vf--;
    }
    const char *pi = previ_inici, *pf = linia;
    RetallaBlancsLiniesINI(&pi, &pf);
    c->nom = CopiaTros(ni, static_cast<size_t>(nf - ni));
    c->valor = CopiaTros(vi, static_cast<size_t>(vf - vi));
    if (!c->nom || !c->valor || !CopiaTextOpcional(pi, pf, &c->text_previ, &c->lon_text_previ))
    {
        AlliberaClau(c);
        return false;
    }
    c->lon_nom = static_cast<size_t>(nf - ni);
    c->lon_valor = static_cast<size_t>(vf - vi);
    c->posicio = s->seguent_clau++;
    s->n_claus++;
    return true;
}

// Removes the repeated keys of a sorted section, keeping the first of each run in file order.
// False when memory runs out (shown).
bool TreuClausDuplicadesINI(FITXER_INI *f, SECCIO_INI *s)
{
    for (size_t i = 0; i + 1 < s->n_claus; i++)
    {
        if (ComparaNomsINI(s->claus[i].nom, NOM_CLAU_REPETIBLE_INI) == 0) continue;
        bool diferents = false;
        while (i + 1 < s->n_claus && ComparaNomsINI(s->claus[i].nom, s->claus[i + 1].nom) == 0)
        {
            if (strcmp(s->claus[i].valor, s->claus[i + 1].valor) != 0) diferents = true;
            if (EsborraEntradaClauINI(f, s, i + 1) != 0) return false;
        }
        if (diferents)
        {
            // Three messages in one text: the file, the key, what is assumed.
            MostraErrorFormat(
                "%s %s %s", FormataMissatge(msg_general::FormatIncorrecte_s, f->cami).c_str(),
                FormataMissatge(msg_general::Clau_duplicada_s_secc_s, s->claus[i].nom, s->nom).c_str(),
                DonaTextMissatge(msg_general::Assumira_la_primera_ocurrencia_clau).c_str());
        }
    }
    return true;
}

// Text after ']' on a header line that is kept on it: anything but blanks, unless it is a key line
// (it holds '=' and does not begin with ';').
bool EsRestaCapcalera(const char *inici, const char *fi)
{
    const char *a = inici, *b = fi;
    RetallaBlancs(&a, &b);
    if (a == b) return false;
    return inici[0] == ';' || !memchr(inici, '=', static_cast<size_t>(fi - inici));
}

// Parses the span [inici, fi) of `t`, whose header's line feed is at `capcalera`, into `s`.
// `*tall` receives where the lines after the last key line begin. 0 done, 1 failure.
int InterpretaSeccioINI(FITXER_INI *f, const char *t, size_t inici, size_t capcalera, size_t fi,
                        SECCIO_INI *s, size_t *tall)
{
    memset(s, 0, sizeof *s);
    size_t inici_nom = capcalera + 2;
    size_t tancament = CercaTancament(t, inici_nom, fi);
    if (tancament >= fi)
    {
        MostraErrorCapcalera(f, msg_general::Nom_seccio_no_tancat_fitxer_s,
                             msg_general::Nom_seccio_no_tancat);
        return 1;
    }
    const char *ni = t + inici_nom, *nf = t + tancament;
    RetallaBlancs(&ni, &nf);
    const char *pi = t + inici, *pf = t + capcalera;
    RetallaBlancsLiniesINI(&pi, &pf);
    s->nom = CopiaTros(ni, static_cast<size_t>(nf - ni));
    if (!s->nom || !CopiaTextOpcional(pi, pf, &s->text_previ, &s->lon_text_previ))
    {
        AlliberaSeccioINI(s);
        AvisaSenseMemoriaINI();
        return 1;
    }
    s->lon_nom = static_cast<size_t>(nf - ni);

    size_t cos = tancament + 1;
    // The rest of the header line stays on it unless it is a key line.
    const void *lf_capcalera = memchr(t + cos, '\n', fi - cos);
    size_t fi_capcalera =
        lf_capcalera ? static_cast<size_t>(static_cast<const char *>(lf_capcalera) - t) : fi;
    if (EsRestaCapcalera(t + cos, t + fi_capcalera))
    {
        if (!CopiaTextOpcional(t + cos, t + fi_capcalera, &s->resta_capcalera, &s->lon_resta_capcalera))
        {
            AlliberaSeccioINI(s);
            AvisaSenseMemoriaINI();
            return 1;
        }
        cos = fi_capcalera;
    }
    size_t n_iguals = ComptaCaracterTros(t, cos, fi, '=');
    if (n_iguals)
    {
        s->claus = static_cast<CLAU_INI *>(calloc(n_iguals, sizeof(CLAU_INI)));
        if (!s->claus)
        {
            AlliberaSeccioINI(s);
            AvisaSenseMemoriaINI();
            return 1;
        }
        s->cap_claus = n_iguals;
    }
    // The text after ']' on the header line counts as the first line.
    size_t previ = cos, linia = cos;
    *tall = cos;
    while (linia < fi)
    {
        const void *lf = memchr(t + linia, '\n', fi - linia);
        size_t fi_linia = lf ? static_cast<size_t>(static_cast<const char *>(lf) - t) : fi;
        const void *igual = memchr(t + linia, '=', fi_linia - linia);
        if (igual && t[linia] != ';')
        {
            if (!AfegeixClauLlegida(s, t + previ, t + linia, static_cast<const char *>(igual), t + fi_linia))
            {
                AlliberaSeccioINI(s);
                AvisaSenseMemoriaINI();
                return 1;
            }
            previ = fi_linia;
            *tall = fi_linia;
        }
        linia = fi_linia + 1;
    }
    if (s->n_claus > 1) qsort(s->claus, s->n_claus, sizeof(CLAU_INI), OrdenaClaus);
    if (!TreuClausDuplicadesINI(f, s))
    {
        AlliberaSeccioINI(s);
        return 1;
    }
    return 0;
}

// Parses a text that holds one section (as built by the writers) into `s`; the lines after its
// last key are handed on after position `posicio`.
int InterpretaTextUnaSeccio(FITXER_INI *f, char *text, SECCIO_INI *s, uint32_t posicio)
{
    size_t n = strlen(text);
    size_t capcalera = CercaCapcalera(text, 0, n);
    if (capcalera >= n)
    {
        MostraErrorCapcalera(f, msg_general::No_trobo_nom_seccio_fitxer_s, msg_general::No_trobo_nom_seccio);
        return 1;
    }
    size_t fi = CercaCapcalera(text, capcalera + 1, n);
    size_t tall;
    if (InterpretaSeccioINI(f, text, 0, capcalera, fi, s, &tall) != 0) return 1;
    const char *ri = text + tall, *rf = text + n;
    RetallaBlancsLiniesINI(&ri, &rf);
    if (ri < rf && !PassaTextSeguent(f, posicio, ri, static_cast<size_t>(rf - ri)))
    {
        AlliberaSeccioINI(s);
        AvisaSenseMemoriaINI();
        return 1;
    }
    return 0;
}

// Writer of the written form: counts, and copies when it has a destination.
struct ESCRIPTOR_INI
{
    char *desti;
    size_t n;
    void Afegeix(const char *t, size_t lon)
    {
        if (desti) memcpy(desti + n, t, lon);
        n += lon;
    }
    void Afegeix(const char *t) { Afegeix(t, strlen(t)); }
};

// A kept text (comments and other lines): a line that begins with '[' gets a blank before it,
// which keeps it from reading back as a header and which the reader's trimming takes away.
void AfegeixTextGuardat(ESCRIPTOR_INI &e, const char *text, size_t lon)
{
    size_t inici = 0;
    while (inici < lon)
    {
        const void *lf = memchr(text + inici, '\n', lon - inici);
        size_t fi = lf ? static_cast<size_t>(static_cast<const char *>(lf) - text) + 1 : lon;
        if (text[inici] == '[') e.Afegeix(" ", 1);
        e.Afegeix(text + inici, fi - inici);
        inici = fi;
    }
}

void EscriuClau(ESCRIPTOR_INI &e, const CLAU_INI *c)
{
    if (c->text_previ)
    {
        AfegeixTextGuardat(e, c->text_previ, c->lon_text_previ);
        e.Afegeix("\n", 1);
    }
    // A name that begins with ';' or '[' would read back as a comment or a header: after a blank
    // it reads back as the same key, since names are trimmed.
    if (c->lon_nom && (c->nom[0] == ';' || c->nom[0] == '[')) e.Afegeix(" ", 1);
    e.Afegeix(c->nom, c->lon_nom);
    e.Afegeix("=", 1);
    bool cometes = ValorNecessitaCometesINI(c->valor, c->lon_valor);
    if (cometes) e.Afegeix("\"", 1);
    e.Afegeix(c->valor, c->lon_valor);
    if (cometes) e.Afegeix("\"", 1);
    e.Afegeix("\n", 1);
}

// Keys of a section in file order; false when memory runs out.
bool EscriuClausSeccio(ESCRIPTOR_INI &e, const SECCIO_INI *s)
{
    size_t *ordre = OrdreClausINI(s);
    if (s->n_claus && !ordre) return false;
    for (size_t k = 0; k < s->n_claus; k++)
        EscriuClau(e, &s->claus[ordre[k]]);
    free(ordre);
    return true;
}

// The text of a run of sections of one name, in file order, to be parsed as one section.
char *TextSeccionsINI(const FITXER_INI *f, size_t primera, size_t n)
{
    size_t *ordre = static_cast<size_t *>(malloc(n * sizeof(size_t)));
    if (!ordre) return nullptr;
    for (size_t i = 0; i < n; i++)
        ordre[i] = primera + i; // the run is sorted by position
    char *text = nullptr;
    for (int passada = 0; passada < 2; passada++)
    {
        ESCRIPTOR_INI e{text, 0};
        e.Afegeix("\n", 1);
        for (size_t i = 0; i < n; i++)
        {
            const SECCIO_INI *s = &f->seccions[ordre[i]];
            if (i > 0) e.Afegeix("\n", 1);
            if (s->text_previ)
            {
                AfegeixTextGuardat(e, s->text_previ, s->lon_text_previ);
                e.Afegeix("\n", 1);
            }
            if (i == 0)
            {
                e.Afegeix("[", 1);
                e.Afegeix(s->nom, s->lon_nom);
                e.Afegeix("]", 1);
                if (s->resta_capcalera) e.Afegeix(s->resta_capcalera, s->lon_resta_capcalera);
                e.Afegeix("\n", 1);
            }
            else if (s->resta_capcalera)
            {
                // The header line of a later occurrence goes; what followed its ']' stays as a line.
                AfegeixTextGuardat(e, s->resta_capcalera, s->lon_resta_capcalera);
                e.Afegeix("\n", 1);
            }
            if (!EscriuClausSeccio(e, s))
            {
                free(text);
                free(ordre);
                return nullptr;
            }
        }
        if (passada == 0)
        {
            text = static_cast<char *>(malloc(e.n + 1));
            if (!text) break;
        }
        else
            text[e.n] = '\0';
    }
    free(ordre);
    return text;
}

// Merges every run of sections of one name (but the repeatable one) into its first occurrence.
bool FusionaSeccionsDuplicadesINI(FITXER_INI *f)
{
    for (size_t i = 0; i + 1 < f->n_seccions; i++)
    {
        size_t n = 1;
        while (i + n < f->n_seccions && ComparaNomsINI(f->seccions[i].nom, f->seccions[i + n].nom) == 0)
            n++;
        if (n == 1 || ComparaNomsINI(f->seccions[i].nom, NOM_SECCIO_REPETIBLE_INI) == 0)
        {
            i += n - 1;
            continue;
        }
        char *text = TextSeccionsINI(f, i, n);
        if (!text)
        {
            AvisaSenseMemoriaINI();
            return false;
        }
        SECCIO_INI nova;
        uint32_t posicio = f->seccions[i].posicio;
        // Lines left after the merged keys go on after the whole run.
        uint32_t darrera = f->seccions[i + n - 1].posicio;
        int r = InterpretaTextUnaSeccio(f, text, &nova, darrera);
        free(text);
        if (r != 0) return false;
        nova.posicio = posicio;
        for (size_t k = 0; k < n; k++)
            AlliberaSeccioINI(&f->seccions[i + k]);
        f->seccions[i] = nova;
        memmove(&f->seccions[i + 1], &f->seccions[i + n], (f->n_seccions - i - n) * sizeof(SECCIO_INI));
        f->n_seccions -= n - 1;
        memset(&f->seccions[f->n_seccions], 0, (n - 1) * sizeof(SECCIO_INI));
        f->modificat = true;
    }
    return true;
}

size_t *OrdrePosicions(size_t n, const void *base, size_t mida, size_t desp_posicio)
{
    size_t *ordre = static_cast<size_t *>(malloc((n ? n : 1) * sizeof(size_t)));
    if (!ordre) return nullptr;
    for (size_t i = 0; i < n; i++)
        ordre[i] = i;
    auto posicio = [&](size_t i)
    {
        uint32_t p;
        memcpy(&p, static_cast<const char *>(base) + i * mida + desp_posicio, sizeof p);
        return p;
    };
    // The arrays are sorted by name, which is far from file order when names are numbered
    // ("S10" sorts before "S2"): a sort that stays n log n on any order.
    std::stable_sort(ordre, ordre + n, [&](size_t a, size_t b) { return posicio(a) < posicio(b); });
    return ordre;
}

// Takes element `index` out of an array of n with capacity cap, freeing the array when it empties.
template <typename T> void TreuElementINI(T *&v, size_t &n, size_t &cap, size_t index)
{
    memmove(&v[index], &v[index + 1], (n - index - 1) * sizeof(T));
    n--;
    memset(&v[n], 0, sizeof(T));
    if (!n)
    {
        free(v);
        v = nullptr;
        cap = 0;
    }
}
} // namespace

int ComparaNomsINI(const char *a, const char *b)
{
    int r = ComparaInsensible(a, b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

void RetallaBlancsLiniesINI(const char **inici, const char **fi)
{
    auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    while (*inici < *fi && blanc(**inici))
        ++*inici;
    while (*fi > *inici && blanc((*fi)[-1]))
        --*fi;
}

int InterpretaTextINI(FITXER_INI *f, char *text, size_t n_claudators)
{
    size_t n = strlen(text);
    size_t capcalera = CercaCapcalera(text, 0, n);
    if (capcalera >= n)
    {
        // No header at all: a file without sections, unless a ']' shows a broken one.
        if (CercaTancament(text, 0, n) < n)
        {
            MostraErrorCapcalera(f, msg_general::No_trobo_nom_seccio_fitxer_s,
                                 msg_general::No_trobo_nom_seccio);
            return 1;
        }
        return 0;
    }
    if (!n_claudators) n_claudators = ComptaCaracterTros(text, 0, n, '[');
    f->seccions = static_cast<SECCIO_INI *>(calloc(n_claudators, sizeof(SECCIO_INI)));
    if (!f->seccions)
    {
        AvisaSenseMemoriaINI();
        return 1;
    }
    f->cap_seccions = n_claudators;
    size_t inici = 0;
    while (capcalera < n)
    {
        size_t fi = CercaCapcalera(text, capcalera + 1, n);
        if (!AmpliaSeccions(f))
        {
            AvisaSenseMemoriaINI();
            return 1;
        }
        SECCIO_INI *s = &f->seccions[f->n_seccions];
        size_t tall;
        if (InterpretaSeccioINI(f, text, inici, capcalera, fi, s, &tall) != 0) return 1;
        s->posicio = f->seguent_seccio++;
        f->n_seccions++;
        inici = tall;
        capcalera = fi;
    }
    const char *ti = text + inici, *tf = text + n;
    RetallaBlancsLiniesINI(&ti, &tf);
    if (!CopiaTextOpcional(ti, tf, &f->text_final, &f->lon_text_final))
    {
        AvisaSenseMemoriaINI();
        return 1;
    }
    if (f->n_seccions > 1) qsort(f->seccions, f->n_seccions, sizeof(SECCIO_INI), OrdenaSeccions);
    if (!FusionaSeccionsDuplicadesINI(f)) return 1;
    f->pista_seccio = f->n_seccions / 2;
    f->seguent_seccio = static_cast<uint32_t>(f->n_seccions);
    return 0;
}

size_t CercaSeccioINI(FITXER_INI *f, const char *nom)
{
    if (!f || !nom || !f->n_seccions) return INI_NO_TROBAT;
    size_t i = CercaBinariaDesDePista(nom, f->seccions, f->n_seccions, sizeof(SECCIO_INI),
                                      ComparaClauAmbSeccio, f->pista_seccio);
    if (i == KX_INDEX_NO_TROBAT || ComparaNomsINI(nom, f->seccions[i].nom) != 0) return INI_NO_TROBAT;
    f->pista_seccio = i;
    return i;
}

size_t CercaClauINI(const SECCIO_INI *s, const char *nom)
{
    if (!s || !nom || !s->n_claus) return INI_NO_TROBAT;
    size_t i = CercaBinariaDesDePista(nom, s->claus, s->n_claus, sizeof(CLAU_INI), ComparaClauAmbClau,
                                      KX_INDEX_NO_TROBAT);
    if (i == KX_INDEX_NO_TROBAT || ComparaNomsINI(nom, s->claus[i].nom) != 0) return INI_NO_TROBAT;
    return i;
}

size_t *OrdreSeccionsINI(const FITXER_INI *f)
{
    return OrdrePosicions(f->n_seccions, f->seccions, sizeof(SECCIO_INI), offsetof(SECCIO_INI, posicio));
}

size_t *OrdreClausINI(const SECCIO_INI *s)
{
    return OrdrePosicions(s->n_claus, s->claus, sizeof(CLAU_INI), offsetof(CLAU_INI, posicio));
}

int CanviaValorClauINI(FITXER_INI *f, CLAU_INI *c, const char *valor)
{
    if (strcmp(c->valor, valor) == 0) return 0;
    size_t lon = strlen(valor);
    char *nou = CopiaTros(valor, lon);
    if (!nou)
    {
        AvisaSenseMemoriaINI();
        return 1;
    }
    free(c->valor);
    c->valor = nou;
    c->lon_valor = lon;
    f->modificat = true;
    return 0;
}

int AfegeixClauINI(FITXER_INI *f, SECCIO_INI *s, const char *nom, const char *valor)
{
    CLAU_INI c{};
    c.lon_nom = strlen(nom);
    c.lon_valor = strlen(valor);
    c.nom = CopiaTros(nom, c.lon_nom);
    c.valor = CopiaTros(valor, c.lon_valor);
    if (!c.nom || !c.valor || !AmpliaClaus(s))
    {
        AlliberaClau(&c);
        AvisaSenseMemoriaINI();
        return 1;
    }
    c.posicio = s->seguent_clau++;
    InsereixElementINI(s->claus, s->n_claus, c, nom, ComparaClauAmbClau);
    f->modificat = true;
    return 0;
}

int AfegeixSeccioINI(FITXER_INI *f, const char *nom, const char *clau, const char *valor)
{
    SECCIO_INI s{};
    s.lon_nom = strlen(nom);
    s.nom = CopiaTros(nom, s.lon_nom);
    if (!s.nom || !AmpliaSeccions(f))
    {
        free(s.nom);
        AvisaSenseMemoriaINI();
        return 1;
    }
    if (AfegeixClauINI(f, &s, clau, valor) != 0)
    {
        AlliberaSeccioINI(&s);
        return 1;
    }
    s.posicio = f->seguent_seccio++;
    size_t lloc = InsereixElementINI(f->seccions, f->n_seccions, s, nom, ComparaClauAmbSeccio);
    f->pista_seccio = lloc;
    f->modificat = true;
    return 0;
}

int EsborraEntradaClauINI(FITXER_INI *f, SECCIO_INI *s, size_t index)
{
    if (index >= s->n_claus) return 0;
    CLAU_INI *c = &s->claus[index];
    if (c->text_previ && index + 1 < s->n_claus)
    {
        CLAU_INI *seguent = &s->claus[index + 1];
        char *nou;
        size_t lon;
        if (!UneixTextos(c->text_previ, c->lon_text_previ, seguent->text_previ, seguent->lon_text_previ, &nou,
                         &lon))
        {
            AvisaSenseMemoriaINI();
            return 1;
        }
        free(seguent->text_previ);
        seguent->text_previ = nou;
        seguent->lon_text_previ = lon;
    }
    AlliberaClau(c);
    TreuElementINI(s->claus, s->n_claus, s->cap_claus, index);
    f->modificat = true;
    return 0;
}

int EsborraSeccioINI(FITXER_INI *f, size_t index)
{
    if (index >= f->n_seccions) return 0;
    SECCIO_INI *s = &f->seccions[index];
    if (!PassaTextSeguent(f, s->posicio, s->text_previ, s->lon_text_previ))
    {
        AvisaSenseMemoriaINI();
        return 1;
    }
    AlliberaSeccioINI(s);
    TreuElementINI(f->seccions, f->n_seccions, f->cap_seccions, index);
    f->modificat = true;
    return 0;
}

int InterpretaSeccioNovaINI(FITXER_INI *f, char *text)
{
    if (!AmpliaSeccions(f))
    {
        AvisaSenseMemoriaINI();
        return 1;
    }
    SECCIO_INI s;
    uint32_t posicio = f->seguent_seccio;
    if (InterpretaTextUnaSeccio(f, text, &s, posicio) != 0) return 1;
    s.posicio = posicio;
    f->seguent_seccio++;
    size_t lloc = LlocInsercio(s.nom, f->seccions, f->n_seccions, sizeof(SECCIO_INI), ComparaClauAmbSeccio);
    memmove(&f->seccions[lloc + 1], &f->seccions[lloc], (f->n_seccions - lloc) * sizeof(SECCIO_INI));
    f->seccions[lloc] = s;
    f->n_seccions++;
    f->pista_seccio = lloc;
    f->modificat = true;
    return 0;
}

int ReinterpretaSeccioINI(FITXER_INI *f, size_t index, char *text)
{
    if (index >= f->n_seccions) return 1;
    SECCIO_INI nova;
    SECCIO_INI *s = &f->seccions[index];
    if (InterpretaTextUnaSeccio(f, text, &nova, s->posicio) != 0) return 1;
    // Only the keys change: the name, position and leading text stay.
    for (size_t k = 0; k < s->n_claus; k++)
        AlliberaClau(&s->claus[k]);
    free(s->claus);
    s->claus = nova.claus;
    s->n_claus = nova.n_claus;
    s->cap_claus = nova.cap_claus;
    s->seguent_clau = nova.seguent_clau;
    nova.claus = nullptr;
    nova.n_claus = 0;
    AlliberaSeccioINI(&nova);
    f->modificat = true;
    return 0;
}

bool ValorNecessitaCometesINI(const char *valor, size_t lon)
{
    if (!lon) return false;
    char p = valor[0], u = valor[lon - 1];
    return EsBlancINI(p) || EsBlancINI(u) || (p == '"' && u == '"') || (p == '\'' && u == '\'');
}

int FormaEscritaINI(const FITXER_INI *f, char *desti, size_t *lon)
{
    ESCRIPTOR_INI e{desti, 0};
    size_t *ordre = f->n_seccions ? OrdreSeccionsINI(f) : nullptr;
    if (f->n_seccions && !ordre)
    {
        AvisaSenseMemoriaINI();
        return 1;
    }
    for (size_t i = 0; i < f->n_seccions; i++)
    {
        const SECCIO_INI *s = &f->seccions[ordre[i]];
        if (i > 0) e.Afegeix("\n", 1);
        if (s->text_previ)
        {
            AfegeixTextGuardat(e, s->text_previ, s->lon_text_previ);
            e.Afegeix("\n\n", 2);
        }
        e.Afegeix("[", 1);
        e.Afegeix(s->nom, s->lon_nom);
        e.Afegeix("]", 1);
        if (s->resta_capcalera) e.Afegeix(s->resta_capcalera, s->lon_resta_capcalera);
        e.Afegeix("\n", 1);
        if (!EscriuClausSeccio(e, s))
        {
            free(ordre);
            AvisaSenseMemoriaINI();
            return 1;
        }
    }
    free(ordre);
    if (f->text_final)
    {
        e.Afegeix("\n", 1);
        AfegeixTextGuardat(e, f->text_final, f->lon_text_final);
        e.Afegeix("\n", 1);
    }
    *lon = e.n;
    return 0;
}

void AlliberaSeccioINI(SECCIO_INI *s)
{
    if (!s) return;
    for (size_t k = 0; k < s->n_claus; k++)
        AlliberaClau(&s->claus[k]);
    free(s->claus);
    free(s->nom);
    free(s->text_previ);
    free(s->resta_capcalera);
    memset(s, 0, sizeof *s);
}

void AlliberaContingutFitxerINI(FITXER_INI *f)
{
    if (!f) return;
    for (size_t i = 0; i < f->n_seccions; i++)
        AlliberaSeccioINI(&f->seccions[i]);
    free(f->seccions);
    f->seccions = nullptr;
    f->n_seccions = f->cap_seccions = 0;
    free(f->text_final);
    f->text_final = nullptr;
    f->lon_text_final = 0;
}
