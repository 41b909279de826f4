/*
 * Tells whether parts of a lineage tree hold content and where a given record sits in it. The
 * content tests call one another down the tree and stop at the first thing found. The searches
 * share one depth-first walk, Recorre, which calls the hooks of a Visitant and hands them a
 * context built up on the way down. A search object overrides the hook for its kind of element,
 * matches by address and keeps what it met; the public functions then read the part they need.
 * Records returned are pointers into the tree, so they hold until its arrays are edited.
 */
#include "docrel/lineage_queries.h"

#include "general/strings.h"

namespace
{
// Looser than NoBlanc: a text made of spaces alone passes here, since just the first character is
// tested.
bool NoBuit(const char *text)
{
    return text && text[0] != '\0';
}

bool NoBlanc(const char *text)
{
    return text && !EsCadenaEnBlanc(text);
}

// Years 0 and 9999 both count as no date given.
bool AnyDefinit(int16_t any)
{
    return any != 0 && any != 9999;
}

// Calls ProcesTeContingut and FontTeContingut, which come back here for nested levels. A level
// whose elements are all empty is empty too, whatever its counts, and a null array is skipped even
// with a nonzero count.
int NivellTeContingut(const NIVELL_LLINATGE &nivell)
{
    for (uint32_t i = 0; nivell.proces && i < nivell.nProcessos; i++)
        if (ProcesTeContingut(&nivell.proces[i])) return 1;
    for (uint32_t i = 0; nivell.font && i < nivell.nFonts; i++)
        if (FontTeContingut(&nivell.font[i])) return 1;
    return 0;
}

// What a search carries down the tree.
struct CONTEXT_CERCA
{
    FONT_LLINATGE *propietaria; // the nearest source owned by an input or output; null at the top
    int propi_proces;           // where processes and inputs are kept (EsProcesPropi)
    int propia_font;            // where sources are kept (EsFontPropia)
    const char *fitxer;         // the data set whose lineage lists the level's processes
};

// A search: each hook returns true to end the walk.
class Visitant
{
  public:
    virtual ~Visitant() = default;
    virtual bool Proces(NIVELL_LLINATGE *, uint32_t, const CONTEXT_CERCA &) { return false; }
    virtual bool EntradaSortida(PROCES_LLINATGE *, uint32_t, const CONTEXT_CERCA &) { return false; }
    virtual bool FontLlistada(NIVELL_LLINATGE *, uint32_t, const CONTEXT_CERCA &) { return false; }
};

// The source of `font` below a context: an input's source with an associated ".rel" keeps what
// lies below it in that file; a listed one counts for sources only.
CONTEXT_CERCA ContextFont(const CONTEXT_CERCA &ctx, FONT_LLINATGE *font, bool de_entrada)
{
    // Starts from a copy, so what was set higher up is inherited and siblings are not affected.
    // The two marks are changed here just from own to source, so nothing below a source's ".rel"
    // turns back into the layer's own.
    CONTEXT_CERCA c = ctx;
    bool associada = NoBlanc(font->AssociatRel);
    if (de_entrada)
    {
        c.propietaria = font;
        // Below an input's source with a ".rel", processes and sources both become 0. Below a
        // listed source with one, sources become 0 while processes keep the inherited value.
        if (associada) c.propi_proces = REGISTRE_LLINATGE_DE_FONT;
    }
    if (associada) c.propia_font = REGISTRE_LLINATGE_DE_FONT;
    // Borrowed, not copied: the pointer refers to the name inside the source record and lives as
    // long as that record.
    c.fitxer = font->NomFitxer;
    return c;
}

// Each element is offered to its hook before the walk goes below it, with the context of the level
// it lies in. A true result is passed straight up through the recursion, so no later hook can
// overwrite what the search recorded. Hooks must not resize the arrays, because the loops hold
// references into them.
bool Recorre(NIVELL_LLINATGE *nivell, const CONTEXT_CERCA &ctx, Visitant &v)
{
    if (!nivell) return false;
    for (uint32_t i = 0; nivell->proces && i < nivell->nProcessos; i++)
    {
        if (v.Proces(nivell, i, ctx)) return true;
        PROCES_LLINATGE &p = nivell->proces[i];
        for (uint32_t j = 0; p.EntradaSortida && j < p.nEntradesSortides; j++)
        {
            if (v.EntradaSortida(&p, j, ctx)) return true;
            FONT_LLINATGE *font = p.EntradaSortida[j].font;
            if (font && Recorre(&font->nivell, ContextFont(ctx, font, true), v)) return true;
        }
    }
    for (uint32_t i = 0; nivell->font && i < nivell->nFonts; i++)
    {
        if (v.FontLlistada(nivell, i, ctx)) return true;
        FONT_LLINATGE *font = &nivell->font[i];
        if (Recorre(&font->nivell, ContextFont(ctx, font, false), v)) return true;
    }
    return false;
}

// At the starting level both marks say that records are kept in the layer's own file; ContextFont
// changes them further down.
CONTEXT_CERCA ContextInicial(FONT_LLINATGE *propietaria, const char *fitxer)
{
    return {propietaria, REGISTRE_LLINATGE_PROPI, REGISTRE_LLINATGE_PROPI, fitxer};
}

// Lets the const queries use the same walk as the others; the const_cast is sound as long as the
// hooks do not write to the tree. A null lineage gives a null level, which Recorre treats as not
// found.
NIVELL_LLINATGE *NivellDe(const LLINATGE *llinatge)
{
    return llinatge ? const_cast<NIVELL_LLINATGE *>(&llinatge->nivell) : nullptr;
}

// A search for one element, which records where it met it.
class CercaUnElement : public Visitant
{
  public:
    explicit CercaUnElement(const void *element) : m_element(element) {}
    // Walks from `nivell`; false when there is no element or it is not met.
    bool Executa(NIVELL_LLINATGE *nivell, uint32_t *index_trobat, FONT_LLINATGE *propietaria = nullptr,
                 const char *fitxer = nullptr)
    {
        // The null test matters for CercaPropietariaFont: a null element would match the first
        // input that has no source. `index_trobat` is left untouched when nothing is met.
        if (!m_element || !Recorre(nivell, ContextInicial(propietaria, fitxer), *this)) return false;
        if (index_trobat) *index_trobat = index;
        return true;
    }
    uint32_t index = 0;
    CONTEXT_CERCA context{};

  protected:
    const void *m_element;
};

// The element is met by its address in the array `membre` of its holder; the hook that meets
// the holder's elements calls Troba.
template <typename CONTENIDOR, typename ELEMENT, ELEMENT *CONTENIDOR::*membre>
class CercaPerAdreca : public CercaUnElement
{
  public:
    using CercaUnElement::CercaUnElement;
    CONTENIDOR *trobat = nullptr;

  protected:
    bool Troba(CONTENIDOR *contenidor, uint32_t i, const CONTEXT_CERCA &ctx)
    {
        // Identity, not equality: a copy of a record with the same content is not a match.
        if (&(contenidor->*membre)[i] != m_element) return false;
        trobat = contenidor;
        index = i;
        context = ctx;
        return true;
    }
};

class CercaProces : public CercaPerAdreca<NIVELL_LLINATGE, PROCES_LLINATGE, &NIVELL_LLINATGE::proces>
{
  public:
    using CercaPerAdreca::CercaPerAdreca;
    bool Proces(NIVELL_LLINATGE *nivell, uint32_t i, const CONTEXT_CERCA &ctx) override
    {
        return Troba(nivell, i, ctx);
    }
};

class CercaFontLlistada : public CercaPerAdreca<NIVELL_LLINATGE, FONT_LLINATGE, &NIVELL_LLINATGE::font>
{
  public:
    using CercaPerAdreca::CercaPerAdreca;
    bool FontLlistada(NIVELL_LLINATGE *nivell, uint32_t i, const CONTEXT_CERCA &ctx) override
    {
        return Troba(nivell, i, ctx);
    }
};

class CercaEntrada
    : public CercaPerAdreca<PROCES_LLINATGE, ENTRADA_SORTIDA_PROCES, &PROCES_LLINATGE::EntradaSortida>
{
  public:
    using CercaPerAdreca::CercaPerAdreca;
    bool EntradaSortida(PROCES_LLINATGE *proces, uint32_t j, const CONTEXT_CERCA &ctx) override
    {
        return Troba(proces, j, ctx);
    }
};

// The input or output that owns the source, with the context where that input lies.
class CercaPropietariaFont : public CercaUnElement
{
  public:
    using CercaUnElement::CercaUnElement;
    bool EntradaSortida(PROCES_LLINATGE *proces, uint32_t j, const CONTEXT_CERCA &ctx) override
    {
        // Compares the pointer the input holds, since an owned source is not an element of a
        // level's array. `index` stays 0 in this search, so its callers pass null for it.
        if (proces->EntradaSortida[j].font != m_element) return false;
        entrada = &proces->EntradaSortida[j];
        context = ctx;
        return true;
    }
    ENTRADA_SORTIDA_PROCES *entrada = nullptr;
};
} // namespace

int LlinatgeTeContingut(const LLINATGE *llinatge, int slot)
{
    if (!llinatge) return 0;
    for (int k = 0; k < N_IDIOMES_CADENA_MULTIIDIOMA; k++)
    {
        // A slot of 1 looks at language 1 alone; a slot of -1 skips none. The tree below counts
        // whatever the slot.
        if (slot >= 0 && slot < N_IDIOMES_CADENA_MULTIIDIOMA && k != slot) continue;
        if (NoBuit(llinatge->LineageStatement.text[k]) || NoBuit(llinatge->DescripcioFonts.text[k])) return 1;
    }
    return NivellTeContingut(llinatge->nivell);
}

int ProcesTeContingut(const PROCES_LLINATGE *p)
{
    if (!p) return 0;
    for (uint32_t i = 0; p->organisme && i < p->nOrganismes; i++)
        if (ResponsableTeContingut(&p->organisme[i])) return 1;
    if (NoBuit(p->history) || NoBuit(p->purpose)) return 1;
    // Either end of the interval is enough, so an open-ended date counts as content.
    if (AnyDefinit(p->date.inici.any) || AnyDefinit(p->date.fi.any)) return 1;
    // The count alone decides, unlike parties and inputs, which are examined one by one: a
    // tolerance just appended and still zeroed already makes the process count.
    if (p->nTolerancies > 0) return 1;
    if (NoBlanc(p->NomFitxer)) return 1;
    for (uint32_t i = 0; p->EntradaSortida && i < p->nEntradesSortides; i++)
        if (EntradaSortidaTeContingut(&p->EntradaSortida[i])) return 1;
    return 0;
}

int EntradaSortidaTeContingut(const ENTRADA_SORTIDA_PROCES *e)
{
    if (!e) return 0;
    // Direction and value type are not looked at, so an input with nothing else set is empty.
    if (NoBlanc(e->identificador) || NoBlanc(e->valor) || NoBlanc(e->unitats)) return 1;
    if (NoBuit(e->ValorLlarg)) return 1;
    // A null source gives 0, and so does an owned source that is itself empty.
    return FontTeContingut(e->font);
}

int FontTeContingut(const FONT_LLINATGE *f)
{
    if (!f) return 0;
    if (NoBlanc(f->AssociatRel) || NoBlanc(f->NomFitxer)) return 1;
    return NivellTeContingut(f->nivell);
}

NIVELL_LLINATGE *CercaNivellDeProces(LLINATGE *llinatge, const PROCES_LLINATGE *proces, uint32_t *index)
{
    return CercaNivellDeProces(NivellDe(llinatge), proces, index);
}

// The level and index found are what InsereixProcesNivell and EsborraProcesNivell take, so a
// process known by address can be edited in place.
NIVELL_LLINATGE *CercaNivellDeProces(NIVELL_LLINATGE *nivell, const PROCES_LLINATGE *proces, uint32_t *index)
{
    CercaProces cerca(proces);
    return cerca.Executa(nivell, index) ? cerca.trobat : nullptr;
}

NIVELL_LLINATGE *CercaNivellDeFont(LLINATGE *llinatge, const FONT_LLINATGE *font, uint32_t *index)
{
    return CercaNivellDeFont(NivellDe(llinatge), font, index);
}

NIVELL_LLINATGE *CercaNivellDeFont(NIVELL_LLINATGE *nivell, const FONT_LLINATGE *font, uint32_t *index)
{
    CercaFontLlistada cerca(font);
    return cerca.Executa(nivell, index) ? cerca.trobat : nullptr;
}

FONT_LLINATGE *CercaFontPareDeProces(LLINATGE *llinatge, const PROCES_LLINATGE *proces, uint32_t *index)
{
    return CercaFontPareDeProces(NivellDe(llinatge), nullptr, proces, index);
}

// `propietaria` seeds the context and is the answer for a process in `nivell` itself or reached
// from it through listed sources alone. Pass the owning source when starting from that source's
// level, and null at the top.
FONT_LLINATGE *CercaFontPareDeProces(NIVELL_LLINATGE *nivell, FONT_LLINATGE *propietaria,
                                     const PROCES_LLINATGE *proces, uint32_t *index)
{
    CercaProces cerca(proces);
    // Null can mean a top-level process or no match. The index tells them apart if the caller
    // presets it to an impossible value, as it is written just on a match.
    return cerca.Executa(nivell, index, propietaria, nullptr) ? cerca.context.propietaria : nullptr;
}

PROCES_LLINATGE *CercaProcesDeEntradaSortida(LLINATGE *llinatge, const ENTRADA_SORTIDA_PROCES *entrada,
                                             uint32_t *index)
{
    return CercaProcesDeEntradaSortida(NivellDe(llinatge), entrada, index);
}

PROCES_LLINATGE *CercaProcesDeEntradaSortida(NIVELL_LLINATGE *nivell, const ENTRADA_SORTIDA_PROCES *entrada,
                                             uint32_t *index)
{
    CercaEntrada cerca(entrada);
    return cerca.Executa(nivell, index) ? cerca.trobat : nullptr;
}

// Looks in this one process and does not follow the sources its inputs own.
int IndexEntradaSortida(const PROCES_LLINATGE *proces, const ENTRADA_SORTIDA_PROCES *entrada)
{
    for (uint32_t j = 0; proces && entrada && proces->EntradaSortida && j < proces->nEntradesSortides; j++)
        if (&proces->EntradaSortida[j] == entrada) return static_cast<int>(j);
    return -1;
}

ENTRADA_SORTIDA_PROCES *CercaEntradaSortidaDeFont(LLINATGE *llinatge, const FONT_LLINATGE *font)
{
    return CercaEntradaSortidaDeFont(NivellDe(llinatge), font);
}

ENTRADA_SORTIDA_PROCES *CercaEntradaSortidaDeFont(NIVELL_LLINATGE *nivell, const FONT_LLINATGE *font)
{
    CercaPropietariaFont cerca(font);
    return cerca.Executa(nivell, nullptr) ? cerca.entrada : nullptr;
}

// A process under a listed source with a ".rel" still gives 1, because that kind of source changes
// the mark for sources alone; under an input's source with a ".rel" it gives 0.
int EsProcesPropi(const LLINATGE *llinatge, const PROCES_LLINATGE *proces)
{
    CercaProces cerca(proces);
    return cerca.Executa(NivellDe(llinatge), nullptr) ? cerca.context.propi_proces
                                                      : REGISTRE_LLINATGE_NO_TROBAT;
}

// An input is kept together with its process, so the process mark answers for it; a ".rel" named
// by the input's own source affects what lies below, not the input.
int EsEntradaSortidaPropia(const LLINATGE *llinatge, const ENTRADA_SORTIDA_PROCES *entrada)
{
    CercaEntrada cerca(entrada);
    return cerca.Executa(NivellDe(llinatge), nullptr) ? cerca.context.propi_proces
                                                      : REGISTRE_LLINATGE_NO_TROBAT;
}

int EsFontPropia(const LLINATGE *llinatge, const FONT_LLINATGE *font)
{
    if (!font) return REGISTRE_LLINATGE_NO_TROBAT;
    // A source is met either as an input's or output's own or in a level's list; what counts is
    // the context where it is met, before its own associated ".rel".
    CercaPropietariaFont de_entrada(font);
    // An input's source at the top level gives 1 even if it names a ".rel", while a source inside
    // its level then gives 0.
    if (de_entrada.Executa(NivellDe(llinatge), nullptr)) return de_entrada.context.propia_font;
    CercaFontLlistada llistada(font);
    // A second walk is needed because a listed source is matched by its place in an array, an
    // owned one by the pointer that holds it.
    if (llistada.Executa(NivellDe(llinatge), nullptr)) return llistada.context.propia_font;
    return REGISTRE_LLINATGE_NO_TROBAT;
}

// The result is borrowed: either `fitxer_propi` itself or the name inside a source record. For an
// input of a process listed by source A, which hangs from a top-level input, it is A's data file.
const char *DonaFitxerDeEntradaSortida(const LLINATGE *llinatge, const ENTRADA_SORTIDA_PROCES *entrada,
                                       const char *fitxer_propi)
{
    CercaEntrada cerca(entrada);
    return cerca.Executa(NivellDe(llinatge), nullptr, nullptr, fitxer_propi) ? cerca.context.fitxer : nullptr;
}
