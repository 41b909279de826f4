/*
 * Decides whether two citations differ by walking their fields in order and stopping at the first
 * difference. Fixed texts are compared byte by byte, lists by count, presence and then position,
 * and dates, parties and multilingual details by their own comparers. One option bit drops the
 * origin bytes from the comparison and is passed on to the comparison of parties.
 * ComparaCitacionsMD settles null citations before handing two present ones to ComparaCitacioMD.
 */
#include "rel/citation_compare.h"

#include "general/dates.h"

#include <cstring>

namespace
{
// True as soon as one language differs; case and blanks count, since strcmp is used.
bool TextsDiferents(const char (*a)[MIDA_TEXT_MD], const char (*b)[MIDA_TEXT_MD])
{
    for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
        if (strcmp(a[i], b[i]) != 0) return true;
    return false;
}

// Counts equal and both arrays present or both absent.
template <typename T> bool LlistesDiferents(uint32_t na, const T *a, uint32_t nb, const T *b)
{
    // Presence is compared apart from the count, so a null list and an allocated one differ even
    // if both counts are 0. After a false result, testing one array for null is enough to index
    // both.
    return na != nb || (!a) != (!b);
}

bool ResponsablesDiferents(const CITACIO_MD *a, const CITACIO_MD *b, uint32_t opcions)
{
    if (LlistesDiferents(a->nOrganismes, a->Organismes, b->nOrganismes, b->Organismes)) return true;
    // Parties are matched by position, so the same parties in another order count as different.
    // The options are narrowed to one byte, which keeps bit 0x1.
    for (uint32_t i = 0; a->Organismes && i < a->nOrganismes; i++)
        if (ComparaResponsables(&a->Organismes[i], &b->Organismes[i], static_cast<uint8_t>(opcions)) != 0)
            return true;
    return false;
}
} // namespace

int ComparaCitacioMD(const CITACIO_MD *a, const CITACIO_MD *b, uint32_t opcions)
{
    if (!a || !b) return a != b ? 1 : 0;
    // A set bit means leaving origins out, so the flag is inverted here once and guards the origin
    // tests below.
    const bool origens = !(opcions & COMPARA_CITACIO_SENSE_ORIGENS);
    if (TextsDiferents(a->Titol, b->Titol)) return 1;
    if (origens && a->OrigenTitol != b->OrigenTitol) return 1;
    if (LlistesDiferents(a->nAlternateTitle, a->AlternateTitle, b->nAlternateTitle, b->AlternateTitle))
        return 1;
    // Order matters here too: titles "A", "B" against "B", "A" differ at index 0.
    for (uint32_t i = 0; a->AlternateTitle && i < a->nAlternateTitle; i++)
    {
        const TITOL_ALTERNATIU_MD &ta = a->AlternateTitle[i], &tb = b->AlternateTitle[i];
        // The documental mark is compared even when origins are left out, unlike the origen byte
        // after it.
        if (strcmp(ta.text, tb.text) != 0 || ta.documental != tb.documental) return 1;
        if (origens && ta.origen != tb.origen) return 1;
    }
    if (ComprovaIntervalsDiferents(&a->CreationDate, &b->CreationDate)) return 1;
    // ComparaLlistesIntervals answers nonzero for equal lists, the opposite sense of the other
    // comparers here, hence the negations.
    if (!ComparaLlistesIntervals(a->nActualizationDate, a->ActualizationDate, b->nActualizationDate,
                                 b->ActualizationDate) ||
        !ComparaLlistesIntervals(a->nPublicationDate, a->PublicationDate, b->nPublicationDate,
                                 b->PublicationDate))
        return 1;
    if (origens && a->OrigenDates != b->OrigenDates) return 1;
    if (TextsDiferents(a->Edition, b->Edition)) return 1;
    if (origens && a->OrigenEdition != b->OrigenEdition) return 1;
    if (LlistesDiferents(a->nIdentificadors, a->identificador, b->nIdentificadors, b->identificador))
        return 1;
    for (uint32_t i = 0; a->identificador && i < a->nIdentificadors; i++)
    {
        const CODI_IDENTIFICACIO_MD &ia = a->identificador[i], &ib = b->identificador[i];
        if (strcmp(ia.code, ib.code) != 0 || strcmp(ia.codeSpace, ib.codeSpace) != 0) return 1;
        if (origens && ia.origen != ib.origen) return 1;
    }
    if (ResponsablesDiferents(a, b, opcions)) return 1;
    // The 14 presentation forms, one bit each.
    if ((a->PresentationFormCode ^ b->PresentationFormCode) & 0x3FFFu) return 1;
    if (origens && a->OrigenPresentationForm != b->OrigenPresentationForm) return 1;
    if (ComparaCadenaMultiidioma(&a->OtherCitationDetails, &b->OtherCitationDetails)) return 1;
    if (origens && a->OrigenOtherCitationDetails != b->OrigenOtherCitationDetails) return 1;
    if (TextsDiferents(a->CollectiveTitle, b->CollectiveTitle)) return 1;
    if (origens && a->OrigenCollectiveTitle != b->OrigenCollectiveTitle) return 1;
    if (strcmp(a->ISBN, b->ISBN) != 0) return 1;
    if (origens && a->OrigenISBN != b->OrigenISBN) return 1;
    if (strcmp(a->ISSN, b->ISSN) != 0) return 1;
    if (origens && a->OrigenISSN != b->OrigenISSN) return 1;
    return 0;
}

int ComparaCitacionsMD(const CITACIO_MD *a, const CITACIO_MD *b, uint32_t opcions)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    return ComparaCitacioMD(a, b, opcions);
}
