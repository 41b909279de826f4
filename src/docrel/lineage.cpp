/*
 * Copies, releases and marks the lineage of a layer, a tree in which a level holds processes and
 * sources, a process has inputs and outputs that may own a source, and a source has a level of its
 * own. The three operations go down the tree by calling each other, so their depth is that of the
 * data. Copies are deep and return 0 on success. A copy that fails keeps the part already made in
 * a state the release functions can handle, and the caller has to release it.
 */
#include "docrel/lineage.h"

#include "general/growable_array.h"
#include "general/message_boxes.h"
#include "general/strings.h"

#include <cstdlib>
#include <cstring>

namespace
{
// A record owned through a pointer: what it owns, then itself; the pointer is left null.
template <typename T, typename ALLIBERA> void AlliberaPropi(T *&propi, ALLIBERA allibera)
{
    // `allibera` empties the contents but does not free the record itself, so both steps are
    // needed, in this order.
    if (!propi) return;
    allibera(propi);
    free(propi);
    propi = nullptr;
}

// The deep copy of an array: a zero-filled array, element by element; the element that fails is
// released and not counted.
template <typename T, typename COPIA, typename ALLIBERA>
int CopiaArray(T **desti, uint32_t *n_desti, const T *font, uint32_t n, COPIA copia, ALLIBERA allibera)
{
    *desti = nullptr;
    *n_desti = 0;
    // An empty or null source is a success with a null array. Whatever `desti` pointed to is
    // overwritten, not released, so it must come in empty.
    if (n == 0 || !font) return 0;
    // Zero filling gives the elements not yet reached null pointers and zero counts.
    T *nou = static_cast<T *>(calloc(n, sizeof(T)));
    if (!nou)
    {
        MostraSenseMemoria();
        return 1;
    }
    *desti = nou;
    for (uint32_t i = 0; i < n; i++)
    {
        if (copia(&nou[i], &font[i]) != 0)
        {
            // If the third of five elements fails, it is emptied here, the count stays at 2 and
            // the array remains in `desti`, so releasing it visits exactly the two complete ones.
            allibera(&nou[i]);
            return 1;
        }
        *n_desti = i + 1;
    }
    return 0;
}

template <typename T, typename ALLIBERA> void AlliberaArray(T **array, uint32_t *n, ALLIBERA allibera)
{
    if (!array || !n) return;
    // The null test guards against a count without an array; in that case the count is still set
    // back to 0.
    for (uint32_t i = 0; *array && i < *n; i++)
        allibera(&(*array)[i]);
    free(*array);
    *array = nullptr;
    *n = 0;
}

// Expects a zeroed destination: if the processes fail, the sources are not reached and must
// already read as empty.
int CopiaNivell(NIVELL_LLINATGE *desti, const NIVELL_LLINATGE *font)
{
    if (CopiaProcessos(&desti->proces, &desti->nProcessos, font->proces, font->nProcessos) != 0) return 1;
    return CopiaFonts(&desti->font, &desti->nFonts, font->font, font->nFonts);
}

void MarcaNivell(NIVELL_LLINATGE *nivell, uint8_t marca)
{
    for (uint32_t i = 0; nivell->proces && i < nivell->nProcessos; i++)
        MarcaProces(&nivell->proces[i], marca);
    for (uint32_t i = 0; nivell->font && i < nivell->nFonts; i++)
        MarcaFont(&nivell->font[i], marca);
}
} // namespace

int CopiaProcessos(PROCES_LLINATGE **desti, uint32_t *n_desti, const PROCES_LLINATGE *font, uint32_t n)
{
    return CopiaArray(desti, n_desti, font, n, CopiaProcesLlinatge, AlliberaProcesLlinatge);
}

int CopiaFonts(FONT_LLINATGE **desti, uint32_t *n_desti, const FONT_LLINATGE *font, uint32_t n)
{
    return CopiaArray(desti, n_desti, font, n, CopiaFontLlinatge, AlliberaFontLlinatge);
}

int CopiaEntradesSortides(ENTRADA_SORTIDA_PROCES **desti, uint32_t *n_desti,
                          const ENTRADA_SORTIDA_PROCES *font, uint32_t n)
{
    return CopiaArray(desti, n_desti, font, n, CopiaEntradaSortida, AlliberaEntradaSortida);
}

// Plain values travel by struct assignment and the two owned pointers are then given copies of
// their own. After a failure the caller must release `desti`, as CopiaArray does.
int CopiaEntradaSortida(ENTRADA_SORTIDA_PROCES *desti, const ENTRADA_SORTIDA_PROCES *font)
{
    if (!desti || !font) return 1;
    *desti = *font;
    // The assignment copied the address of the original's source. It is dropped before anything
    // can fail, since releasing the copy would otherwise free a record that still belongs to
    // `font`.
    desti->font = nullptr;
    if (!DuplicaText(&desti->ValorLlarg, font->ValorLlarg)) return 1;
    if (!font->font) return 0;
    desti->font = static_cast<FONT_LLINATGE *>(calloc(1, sizeof(FONT_LLINATGE)));
    if (!desti->font)
    {
        MostraSenseMemoria();
        return 1;
    }
    // A partial source stays attached to the entry, so releasing the entry also releases it.
    return CopiaFontLlinatge(desti->font, font->font);
}

int CopiaFontLlinatge(FONT_LLINATGE *desti, const FONT_LLINATGE *font)
{
    if (!desti || !font) return 1;
    memcpy(desti->AssociatRel, font->AssociatRel, sizeof desti->AssociatRel);
    memcpy(desti->NomFitxer, font->NomFitxer, sizeof desti->NomFitxer);
    desti->marca = font->marca;
    // Cleared before copying, so that a level copied halfway holds no stray pointers or counts.
    desti->nivell = {};
    return CopiaNivell(&desti->nivell, &font->nivell);
}

int CopiaProcesLlinatge(PROCES_LLINATGE *desti, const PROCES_LLINATGE *font)
{
    if (!desti || !font) return 1;
    // After this, each early return leaves fields that are either complete or null, and
    // AlliberaProcesLlinatge can clean up at whatever point the copy stopped. Earlier contents of
    // `desti` are not released.
    memset(desti, 0, sizeof *desti);
    desti->date = font->date;
    memcpy(desti->NomFitxer, font->NomFitxer, sizeof desti->NomFitxer);
    desti->marca = font->marca;
    if (CopiaResponsables(font->organisme, font->nOrganismes, &desti->organisme, &desti->nOrganismes) != 0)
        return 1;
    if (!DuplicaText(&desti->history, font->history) || !DuplicaText(&desti->purpose, font->purpose))
        return 1;
    if (font->nTolerancies > 0 && font->tolerancia)
    {
        size_t mida = static_cast<size_t>(font->nTolerancies) * sizeof(TOLERANCIA_PROCES);
        desti->tolerancia = static_cast<TOLERANCIA_PROCES *>(malloc(mida));
        if (!desti->tolerancia)
        {
            MostraSenseMemoria();
            return 1;
        }
        memcpy(desti->tolerancia, font->tolerancia, mida);
        // The tolerances are copied as one flat block, and the count is set once the block exists,
        // so it never announces entries without an array.
        desti->nTolerancies = font->nTolerancies;
    }
    if (font->SoftwareReference)
    {
        desti->SoftwareReference = static_cast<CITACIO_MD *>(malloc(sizeof(CITACIO_MD)));
        if (!desti->SoftwareReference)
        {
            MostraSenseMemoria();
            return 1;
        }
        // The memory from malloc is undefined, so the citation is given a valid empty state before
        // the copy works on it.
        InicialitzaCitacioMD(desti->SoftwareReference);
        if (CopiaCitacioMD(desti->SoftwareReference, font->SoftwareReference) != 0) return 1;
    }
    if (!DuplicaText(&desti->runTimeParameters, font->runTimeParameters)) return 1;
    return CopiaEntradesSortides(&desti->EntradaSortida, &desti->nEntradesSortides, font->EntradaSortida,
                                 font->nEntradesSortides);
}

// The two multilingual texts and their origins are copied in each case; the level of processes and
// sources is copied just when the flag asks for it, and stays empty otherwise.
int CopiaLlinatge(LLINATGE *desti, const LLINATGE *font, uint32_t flags)
{
    if (!desti || !font) return 1;
    memset(desti, 0, sizeof *desti);
    desti->OrigenLineageStatement = font->OrigenLineageStatement;
    desti->OrigenDescripcioFonts = font->OrigenDescripcioFonts;
    if (DuplicaCadenaMultiidioma(&desti->LineageStatement, &font->LineageStatement) != 0 ||
        DuplicaCadenaMultiidioma(&desti->DescripcioFonts, &font->DescripcioFonts) != 0)
        return 1;
    if (!(flags & COPIA_LLINATGE_AMB_PROCESSOS)) return 0;
    return CopiaNivell(&desti->nivell, &font->nivell);
}

int CopiaLlinatgeMetaDades(LLINATGE *desti, const LLINATGE *font, uint32_t flags)
{
    return CopiaLlinatge(desti, font, flags);
}

int CopiaQualitatMD(QUALITAT_MD *desti, const QUALITAT_MD *font, uint32_t flags)
{
    if (!desti || !font) return 1;
    return CopiaLlinatgeMetaDades(&desti->llinatge, &font->llinatge, flags);
}

// Appends copies of the processes of `font` after those of `desti`; the sources at the top level
// are not taken. The two must be different lineages, because the array and count of `desti` change
// while `font` is being read.
int AfegeixProcessosLlinatge(const LLINATGE *font, LLINATGE *desti)
{
    if (!font || !desti) return 1;
    const NIVELL_LLINATGE &f = font->nivell;
    NIVELL_LLINATGE &d = desti->nivell;
    if (f.nProcessos == 0 || !f.proces) return 0;
    // A count without an array is taken as 0, so that the new processes start at the beginning.
    uint32_t n_desti = d.proces ? d.nProcessos : 0;
    size_t total = static_cast<size_t>(n_desti) + f.nProcessos;
    uint32_t capacitat = n_desti;
    if (!AmpliaVector(d.proces, capacitat, total, 1)) return 1;
    PROCES_LLINATGE *nou = d.proces;
    d.nProcessos = n_desti;
    // The added entries are zeroed before the copies start.
    memset(&nou[n_desti], 0, f.nProcessos * sizeof(PROCES_LLINATGE));
    for (uint32_t i = 0; i < f.nProcessos; i++)
    {
        if (CopiaProcesLlinatge(&nou[n_desti + i], &f.proces[i]) != 0)
        {
            AlliberaProcesLlinatge(&nou[n_desti + i]);
            return 1;
        }
        // Counted one at a time: with 2 present and 3 to add, a failure on the second leaves a
        // count of 3, and the processes already appended stay in `desti`.
        d.nProcessos++;
    }
    return 0;
}

// Like the other element releases here, it frees what the entry owns and not the entry itself,
// which may be part of an array. The pointers are nulled, so a second call does no harm.
void AlliberaEntradaSortida(ENTRADA_SORTIDA_PROCES *entrada)
{
    if (!entrada) return;
    free(entrada->ValorLlarg);
    entrada->ValorLlarg = nullptr;
    AlliberaPropi(entrada->font, AlliberaFontLlinatge);
}

void AlliberaEntradesSortides(ENTRADA_SORTIDA_PROCES **entrades, uint32_t *n)
{
    AlliberaArray(entrades, n, AlliberaEntradaSortida);
}

void AlliberaProcesLlinatge(PROCES_LLINATGE *proces)
{
    if (!proces) return;
    AlliberaLlistaResponsables(&proces->organisme, &proces->nOrganismes);
    free(proces->history);
    proces->history = nullptr;
    free(proces->purpose);
    proces->purpose = nullptr;
    free(proces->tolerancia);
    proces->tolerancia = nullptr;
    proces->nTolerancies = 0;
    free(proces->runTimeParameters);
    proces->runTimeParameters = nullptr;
    // The reference is a separate allocation, so the citation's contents and then the record are
    // freed.
    AlliberaPropi(proces->SoftwareReference, AlliberaCitacioMD);
    AlliberaEntradesSortides(&proces->EntradaSortida, &proces->nEntradesSortides);
}

void AlliberaProcessos(PROCES_LLINATGE **processos, uint32_t *n)
{
    AlliberaArray(processos, n, AlliberaProcesLlinatge);
}

void AlliberaFontLlinatge(FONT_LLINATGE *font)
{
    if (font) AlliberaNivellLlinatge(&font->nivell);
}

void AlliberaFonts(FONT_LLINATGE **fonts, uint32_t *n)
{
    AlliberaArray(fonts, n, AlliberaFontLlinatge);
}

// Closes the recursion: the sources of a level lead back here through AlliberaFontLlinatge, and
// its processes through their inputs and outputs.
void AlliberaNivellLlinatge(NIVELL_LLINATGE *nivell)
{
    if (!nivell) return;
    AlliberaProcessos(&nivell->proces, &nivell->nProcessos);
    AlliberaFonts(&nivell->font, &nivell->nFonts);
}

void AlliberaLlinatge(LLINATGE *llinatge)
{
    if (!llinatge) return;
    AlliberaCadenaMultiidioma(&llinatge->LineageStatement);
    AlliberaCadenaMultiidioma(&llinatge->DescripcioFonts);
    AlliberaNivellLlinatge(&llinatge->nivell);
}

void AlliberaLlinatgeMetaDades(LLINATGE *llinatge)
{
    AlliberaLlinatge(llinatge);
}

void AlliberaQualitatMD(QUALITAT_MD *qualitat)
{
    if (qualitat) AlliberaLlinatgeMetaDades(&qualitat->llinatge);
}

// Sets the mark on the process and carries it to the sources among its inputs and outputs, and
// from there to their own levels.
void MarcaProces(PROCES_LLINATGE *proces, uint8_t marca)
{
    if (!proces) return;
    proces->marca = marca;
    for (uint32_t i = 0; proces->EntradaSortida && i < proces->nEntradesSortides; i++)
    {
        const ENTRADA_SORTIDA_PROCES &es = proces->EntradaSortida[i];
        // An entry's source is followed just when its type says that the value is a source,
        // whereas copying and releasing look at the pointer alone.
        if (es.TipusValor == TIPUS_VALOR_ES_FONT && es.font) MarcaFont(es.font, marca);
    }
}

void MarcaFont(FONT_LLINATGE *font, uint8_t marca)
{
    if (!font) return;
    font->marca = marca;
    MarcaNivell(&font->nivell, marca);
}

// The lineage has no mark of its own here: the value goes to the processes and sources below it.
void MarcaLlinatge(LLINATGE *llinatge, uint8_t marca)
{
    if (llinatge) MarcaNivell(&llinatge->nivell, marca);
}
