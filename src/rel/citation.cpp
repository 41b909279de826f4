/*
 * Builds, copies and releases citation records whose lists and multilingual details live in
 * separately allocated memory. A citation starts in InicialitzaCitacioMD, is duplicated by
 * CopiaCitacioMD through the smaller list copiers, and ends in AlliberaCitacioMD, which empties
 * the lists but leaves the record to its caller. The copiers return 0 or 1, and a failed copy is
 * left in a state that the release can take.
 */
#include "rel/citation.h"

#include "general/message_boxes.h"
#include "general/strings.h"

#include <cstdlib>
#include <cstring>

void InicialitzaCitacioMD(CITACIO_MD *citacio)
{
    // The dates are initialised after the zeroing because an unset interval has its own form, set
    // by InicialitzaIntervalDates; the reverse order would wipe it out.
    if (!citacio) return;
    memset(citacio, 0, sizeof *citacio);
    InicialitzaIntervalDates(&citacio->CreationDate);
    InicialitzaIntervalDates(&citacio->EditionDate);
}

int CopiaCodiIdentificacioMD(CODI_IDENTIFICACIO_MD *desti, const CODI_IDENTIFICACIO_MD *font)
{
    if (!desti || !font) return 1;
    *desti = *font;
    return 0;
}

int CopiaTitolsAlternatiusMD(TITOL_ALTERNATIU_MD **desti, uint32_t *n_desti, const TITOL_ALTERNATIU_MD *font,
                             uint32_t n)
{
    *desti = nullptr;
    *n_desti = 0;
    // Having nothing to copy counts as success, with the null list and zero count set above. The
    // destination's previous array is not freed, so it must own none on entry.
    if (n == 0 || !font) return 0;
    auto *nou =
        static_cast<TITOL_ALTERNATIU_MD *>(malloc(static_cast<size_t>(n) * sizeof(TITOL_ALTERNATIU_MD)));
    if (!nou)
    {
        MostraSenseMemoria();
        return 1;
    }
    memcpy(nou, font, static_cast<size_t>(n) * sizeof(TITOL_ALTERNATIU_MD));
    *desti = nou;
    *n_desti = n;
    return 0;
}

int CopiaLlistaIntervalsMD(INTERVAL_DATES **desti, uint32_t *n_desti, const INTERVAL_DATES *font, uint32_t n)
{
    // The interval copier counts in size_t and the record in uint32_t, hence the intermediate
    // variable. It starts at zero and is handed over whatever the result.
    size_t n_copia = 0;
    int r = CopiaIntervalsDates(desti, &n_copia, font, n);
    *n_desti = static_cast<uint32_t>(n_copia);
    return r;
}

int CopiaCitacioMD(CITACIO_MD *desti, const CITACIO_MD *font)
{
    if (!desti || !font) return 1;
    *desti = *font;
    // Nothing of the source is shared: the lists start empty and are copied in turn.
    desti->AlternateTitle = nullptr;
    // The assignment above also copied the source's pointers. They must be dropped before the
    // first step that can fail, or releasing a half-made copy would free the source's lists.
    desti->nAlternateTitle = 0;
    desti->ActualizationDate = desti->PublicationDate = nullptr;
    desti->nActualizationDate = desti->nPublicationDate = 0;
    desti->identificador = nullptr;
    desti->nIdentificadors = 0;
    desti->Organismes = nullptr;
    desti->nOrganismes = 0;
    desti->OtherCitationDetails = {};
    if (CopiaTitolsAlternatiusMD(&desti->AlternateTitle, &desti->nAlternateTitle, font->AlternateTitle,
                                 font->nAlternateTitle) != 0 ||
        CopiaLlistaIntervalsMD(&desti->ActualizationDate, &desti->nActualizationDate, font->ActualizationDate,
                               font->nActualizationDate) != 0 ||
        CopiaLlistaIntervalsMD(&desti->PublicationDate, &desti->nPublicationDate, font->PublicationDate,
                               font->nPublicationDate) != 0)
        return 1;
    if (font->nIdentificadors > 0 && font->identificador)
    {
        desti->identificador = static_cast<CODI_IDENTIFICACIO_MD *>(
            calloc(font->nIdentificadors, sizeof(CODI_IDENTIFICACIO_MD)));
        if (!desti->identificador)
        {
            MostraSenseMemoria();
            return 1;
        }
        for (uint32_t i = 0; i < font->nIdentificadors; i++)
            CopiaCodiIdentificacioMD(&desti->identificador[i], &font->identificador[i]);
        // The count is set once the array is filled, so a failed allocation leaves a null list
        // with count 0.
        desti->nIdentificadors = font->nIdentificadors;
    }
    if (CopiaResponsables(font->Organismes, font->nOrganismes, &desti->Organismes, &desti->nOrganismes) != 0)
        return 1;
    return DuplicaCadenaMultiidioma(&desti->OtherCitationDetails, &font->OtherCitationDetails);
}

namespace
{
// A list whose entries own nothing: freed and left empty.
template <class T, class N> void AlliberaLlistaPlana(T *&llista, N &n)
{
    free(llista);
    llista = nullptr;
    n = 0;
}
} // namespace

void AlliberaCitacioMD(CITACIO_MD *citacio)
{
    // The lists are left null with zero counts, so a repeated release frees no list twice. The
    // title, edition and other fixed texts keep their content.
    if (!citacio) return;
    AlliberaLlistaPlana(citacio->AlternateTitle, citacio->nAlternateTitle);
    AlliberaLlistaPlana(citacio->ActualizationDate, citacio->nActualizationDate);
    AlliberaLlistaPlana(citacio->PublicationDate, citacio->nPublicationDate);
    AlliberaLlistaPlana(citacio->identificador, citacio->nIdentificadors);
    AlliberaLlistaResponsables(&citacio->Organismes, &citacio->nOrganismes);
    AlliberaCadenaMultiidioma(&citacio->OtherCitationDetails);
}
