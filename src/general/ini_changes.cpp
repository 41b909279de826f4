#include "general/ini_changes.h"

#include "general/ini.h"
#include "general/ini_text.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

struct CANVIS_INI
{
    struct CANVI
    {
        TIPUS_CANVI_INI tipus;
        std::string seccio, clau, valor;
        // Which of the sections of that name, in file order (a repeatable section may stand twice).
        size_t ocurrencia = 0;
        // What the change found at its place: the key's value, or the section's keys.
        bool existia = false;
        std::string abans;
    };
    std::vector<CANVI> canvis;
};

namespace
{
using CANVI_INI = CANVIS_INI::CANVI;

bool MateixNom(const FITXER_INI *f, size_t a, size_t b)
{
    return ComparaNomsINI(f->seccions[a].nom, f->seccions[b].nom) == 0;
}

// The first section of the name of section `i` (those of one name stand together, in file order).
size_t PrimeraDelNom(const FITXER_INI *f, size_t i)
{
    while (i > 0 && MateixNom(f, i - 1, i))
        i--;
    return i;
}

// Section `ocurrencia` of the name in file order (the last one when there are fewer), or
// INI_NO_TROBAT.
size_t SeccioOcurrencia(FITXER_INI *f, const char *nom, size_t ocurrencia)
{
    size_t i = CercaSeccioINI(f, nom);
    if (i == INI_NO_TROBAT) return i;
    i = PrimeraDelNom(f, i);
    for (size_t k = 0; k < ocurrencia && i + 1 < f->n_seccions && MateixNom(f, i, i + 1); k++)
        i++;
    return i;
}

// The first section of the name, as a raw section write finds it.
size_t PrimeraSeccio(const FITXER_INI *f, const char *nom)
{
    for (size_t j = 0; j < f->n_seccions; j++)
        if (ComparaNomsINI(f->seccions[j].nom, nom) == 0) return j;
    return INI_NO_TROBAT;
}

// The keys of a section in file order, as a text to compare. Throws when memory runs out.
std::string TextSeccio(const SECCIO_INI &s)
{
    std::string t;
    size_t *ordre = OrdreClausINI(&s);
    if (s.n_claus && !ordre) throw std::bad_alloc();
    for (size_t k = 0; k < s.n_claus; k++)
    {
        const CLAU_INI &c = s.claus[ordre[k]];
        t.append(c.nom, c.lon_nom).append(1, '=').append(c.valor, c.lon_valor).append(1, '\n');
    }
    free(ordre);
    return t;
}

// What stands at the place of change `c` in `f`, its section being `i`.
void Lloc(const FITXER_INI *f, const CANVI_INI &c, size_t i, bool *existeix, std::string *text)
{
    *existeix = false;
    text->clear();
    if (i == INI_NO_TROBAT) return;
    const SECCIO_INI &s = f->seccions[i];
    if (c.tipus == CANVI_INI_VALOR || c.tipus == CANVI_INI_ESBORRA_CLAU)
    {
        const size_t k = CercaClauINI(&s, c.clau.c_str());
        if (k == INI_NO_TROBAT) return;
        *existeix = true;
        text->assign(s.claus[k].valor, s.claus[k].lon_valor);
        return;
    }
    *existeix = true;
    *text = TextSeccio(s);
}

// Whether the change would leave the model as it is.
bool NoCanvia(const FITXER_INI *f, const CANVI_INI &c, size_t i)
{
    switch (c.tipus)
    {
    case CANVI_INI_VALOR:
    {
        if (i == INI_NO_TROBAT) return false;
        const size_t k = CercaClauINI(&f->seccions[i], c.clau.c_str());
        return k != INI_NO_TROBAT && strcmp(f->seccions[i].claus[k].valor, c.valor.c_str()) == 0;
    }
    case CANVI_INI_ESBORRA_CLAU:
        return i == INI_NO_TROBAT || CercaClauINI(&f->seccions[i], c.clau.c_str()) == INI_NO_TROBAT;
    case CANVI_INI_ESBORRA_SECCIO:
        return i == INI_NO_TROBAT;
    default:
        return false;
    }
}

// Applies change `c` to `f`, its section being `i`. 0 done, 1 failure (shown).
int Aplica(FITXER_INI *f, const CANVI_INI &c, size_t i)
{
    switch (c.tipus)
    {
    case CANVI_INI_VALOR:
    {
        if (i == INI_NO_TROBAT) return AfegeixSeccioINI(f, c.seccio.c_str(), c.clau.c_str(), c.valor.c_str());
        SECCIO_INI *s = &f->seccions[i];
        const size_t k = CercaClauINI(s, c.clau.c_str());
        if (k == INI_NO_TROBAT) return AfegeixClauINI(f, s, c.clau.c_str(), c.valor.c_str());
        return CanviaValorClauINI(f, &s->claus[k], c.valor.c_str());
    }
    case CANVI_INI_ESBORRA_CLAU:
    {
        if (i == INI_NO_TROBAT) return 0;
        const size_t k = CercaClauINI(&f->seccions[i], c.clau.c_str());
        return k == INI_NO_TROBAT ? 0 : EsborraEntradaClauINI(f, &f->seccions[i], k);
    }
    case CANVI_INI_ESBORRA_SECCIO:
        return i == INI_NO_TROBAT ? 0 : EsborraSeccioINI(f, i);
    case CANVI_INI_SECCIO:
    {
        // The parse cuts the text it reads: it reads a copy.
        char *text = strdup(c.valor.c_str());
        if (!text)
        {
            AvisaSenseMemoriaINI();
            return 1;
        }
        const int r =
            i == INI_NO_TROBAT ? InterpretaSeccioNovaINI(f, text) : ReinterpretaSeccioINI(f, i, text);
        free(text);
        return r;
    }
    }
    return 1;
}

// Whether `c` only gives another value to the key that the last note gave a value to, the key
// standing in the model since: applied in that note's place, the notes give the same model.
bool CanviaValorAnotat(const FITXER_INI *f, const CANVI_INI &c, size_t i)
{
    if (c.tipus != CANVI_INI_VALOR || i == INI_NO_TROBAT || !f->canvis || f->canvis->canvis.empty())
        return false;
    const CANVI_INI &d = f->canvis->canvis.back();
    return d.tipus == CANVI_INI_VALOR && d.ocurrencia == c.ocurrencia &&
           ComparaNomsINI(d.seccio.c_str(), c.seccio.c_str()) == 0 &&
           ComparaNomsINI(d.clau.c_str(), c.clau.c_str()) == 0 &&
           CercaClauINI(&f->seccions[i], c.clau.c_str()) != INI_NO_TROBAT;
}

size_t SeccioDelCanvi(FITXER_INI *f, const CANVI_INI &c)
{
    return c.tipus == CANVI_INI_SECCIO ? PrimeraSeccio(f, c.seccio.c_str())
                                       : SeccioOcurrencia(f, c.seccio.c_str(), c.ocurrencia);
}
} // namespace

int AplicaCanviINI(FITXER_INI *f, TIPUS_CANVI_INI tipus, const char *seccio, size_t seccio_trobada,
                   const char *clau, const char *valor)
{
    CANVI_INI c;
    c.tipus = tipus;
    size_t i = seccio_trobada;
    // An INI text held in an XML node goes back whole into its node: nothing to note.
    const bool nota = !f->origen_xml;
    try
    {
        c.seccio = seccio;
        if (clau) c.clau = clau;
        if (valor) c.valor = valor;
        if (tipus == CANVI_INI_SECCIO) i = PrimeraSeccio(f, seccio);
        if (NoCanvia(f, c, i)) return 0;
        if (nota)
        {
            if (i != INI_NO_TROBAT) c.ocurrencia = i - PrimeraDelNom(f, i);
            if (CanviaValorAnotat(f, c, i))
            {
                // The note of the value before takes this one's: the key written again and again
                // keeps one note.
                CANVI_INI &darrer = f->canvis->canvis.back();
                darrer.valor.swap(c.valor);
                const int r = Aplica(f, darrer, i);
                if (r != 0) darrer.valor.swap(c.valor);
                return r;
            }
            Lloc(f, c, i, &c.existia, &c.abans);
            if (!f->canvis) f->canvis = new CANVIS_INI;
            // Noted before it is applied: a change never reaches the model without its note.
            f->canvis->canvis.push_back(std::move(c));
        }
    }
    catch (const std::bad_alloc &)
    {
        AvisaSenseMemoriaINI();
        return 1;
    }
    const int r = Aplica(f, nota ? f->canvis->canvis.back() : c, i);
    if (r != 0 && nota) f->canvis->canvis.pop_back();
    return r;
}

int RepeteixCanvisINI(const FITXER_INI *f, FITXER_INI *fresc, bool *conflicte)
{
    if (!f->canvis) return 0;
    try
    {
        bool existeix;
        std::string ara;
        for (const CANVI_INI &c : f->canvis->canvis)
        {
            const size_t i = SeccioDelCanvi(fresc, c);
            Lloc(fresc, c, i, &existeix, &ara);
            if (existeix != c.existia || ara != c.abans) *conflicte = true;
            if (Aplica(fresc, c, i) != 0) return 1;
        }
    }
    catch (const std::bad_alloc &)
    {
        AvisaSenseMemoriaINI();
        return 1;
    }
    return 0;
}

void OblidaCanvisINI(FITXER_INI *f)
{
    if (f->canvis) f->canvis->canvis.clear();
}

void AlliberaCanvisINI(FITXER_INI *f)
{
    delete f->canvis;
    f->canvis = nullptr;
}
