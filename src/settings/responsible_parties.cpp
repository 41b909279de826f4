/*
 * Copies, compares, sorts, collects and releases records of responsible parties. A party keeps its
 * role and names in the record itself, while phones, delivery points, mail addresses, online
 * resources and multilingual texts hang from its contact on the heap, the lists as arrays paired
 * with a count. Copies are deep, and an array whose elements own texts is stored with its count
 * before those texts are filled in, so AlliberaResponsable can release a copy that stopped half
 * way. The list functions rely on that to drop a failed party and keep the complete ones.
 */
#include "settings/responsible_parties.h"

#include "general/growable_array.h"
#include "general/message_boxes.h"
#include "general/strings.h"

#include <cstdlib>
#include <cstring>

namespace
{
// A new array holding copies of the source's fixed-width texts; false when memory ran out.
template <typename T> bool CopiaArray(T **desti, uint32_t *n_desti, const T *font, uint32_t n)
{
    *desti = nullptr;
    *n_desti = 0;
    // A null source gives an empty list even when its count is not zero, so pointer and count of
    // the copy agree.
    if (n == 0 || !font) return true;
    T *nou = static_cast<T *>(malloc(static_cast<size_t>(n) * sizeof(T)));
    if (!nou) return false;
    // The elements are fixed-width texts with no pointers inside, so copying the bytes copies
    // everything.
    memcpy(nou, font, static_cast<size_t>(n) * sizeof(T));
    *desti = nou;
    *n_desti = n;
    return true;
}

bool CopiaPuntsLliurament(CONTACTE_RESPONSABLE *desti, const CONTACTE_RESPONSABLE *font)
{
    desti->deliveryPoint = nullptr;
    desti->nDeliveryPoint = 0;
    if (font->nDeliveryPoint == 0 || !font->deliveryPoint) return true;
    char **nou = static_cast<char **>(calloc(font->nDeliveryPoint, sizeof(char *)));
    if (!nou) return false;
    // The zeroed array and its full count are stored before the texts are copied. If the second of
    // three copies fails, the slots hold a text, null and null, and the release code can walk all
    // three because free ignores null.
    desti->deliveryPoint = nou;
    desti->nDeliveryPoint = font->nDeliveryPoint;
    // A null entry in the source stays null in the copy, which keeps the positions of the others.
    for (uint32_t i = 0; i < font->nDeliveryPoint; i++)
        if (font->deliveryPoint[i] && !(nou[i] = strdup(font->deliveryPoint[i]))) return false;
    return true;
}

// Works like CopiaPuntsLliurament: the array is stored first, so that a failure leaves something
// the release code can walk.
bool CopiaRecursos(CONTACTE_RESPONSABLE *desti, const CONTACTE_RESPONSABLE *font)
{
    desti->onlineResource = nullptr;
    desti->nOnlineResource = 0;
    if (font->nOnlineResource == 0 || !font->onlineResource) return true;
    auto *nou = static_cast<RECURS_EN_LINIA *>(calloc(font->nOnlineResource, sizeof(RECURS_EN_LINIA)));
    if (!nou) return false;
    desti->onlineResource = nou;
    desti->nOnlineResource = font->nOnlineResource;
    for (uint32_t i = 0; i < font->nOnlineResource; i++)
    {
        // The assignment brings the fixed texts and the function code, but also the source's
        // description pointer. That one is replaced by a copy of its own, or both records would
        // free the same text.
        nou[i] = font->onlineResource[i];
        nou[i].description = nullptr;
        if (font->onlineResource[i].description &&
            !(nou[i].description = strdup(font->onlineResource[i].description)))
            return false;
    }
    return true;
}

// Two null texts are equal, but a null and an empty text count as different.
bool TextsDiferents(const char *a, const char *b)
{
    if (!a && !b) return false;
    if (!a || !b) return true;
    return strcmp(a, b) != 0;
}

// One n bounds both arrays, so callers compare the two counts before calling this.
template <typename T> bool TextosFixosDiferents(uint32_t n, const T *a, const T *b)
{
    if (!a || !b) return false;
    for (uint32_t i = 0; i < n; i++)
        if (strcmp(a[i], b[i]) != 0) return true;
    return false;
}

bool Ple(const char *text)
{
    return text && !EsCadenaEnBlanc(text);
}

// The single record behind DonaResponsableOrganisme, overwritten by each call that gives a name.
RESPONSABLE g_organisme;
} // namespace

// Clears without releasing, so the record must own nothing when it comes in. With this role and no
// texts, ResponsableTeContingut finds it empty.
void InicialitzaResponsable(RESPONSABLE *responsable)
{
    if (!responsable) return;
    memset(responsable, 0, sizeof *responsable);
    responsable->rol = ROL_RESPONSABLE_DESCONEGUT;
}

// A null argument means nothing to do and gives 0. The former description of the destination is
// overwritten without being freed, so it must own none. On 1 the fixed fields have been copied and
// the description is null.
int CopiaRecursEnLinia(const RECURS_EN_LINIA *font, RECURS_EN_LINIA *desti)
{
    if (!font || !desti) return 0;
    memcpy(desti->linkage, font->linkage, sizeof desti->linkage);
    memcpy(desti->protocol, font->protocol, sizeof desti->protocol);
    desti->function = font->function;
    desti->description = nullptr;
    if (font->description && !(desti->description = strdup(font->description)))
    {
        MostraSenseMemoria();
        return 1;
    }
    return 0;
}

// The destination's former lists are overwritten without being freed, so it must own nothing on
// entry. After a failure it may hold part of the copy, which the caller has to release with
// AlliberaResponsable, as the list functions below do.
int CopiaResponsable(const RESPONSABLE *font, RESPONSABLE *desti)
{
    if (!font || !desti) return 1;
    *desti = *font;
    // Nothing of the source is shared: every list starts empty and is filled in turn.
    CONTACTE_RESPONSABLE &c = desti->contacte;
    const CONTACTE_RESPONSABLE &f = font->contacte;
    // The struct assignment has just brought in the source's pointers. They are all cleared before
    // the first allocation that can fail; otherwise releasing a partial copy would free arrays
    // that still belong to the source.
    c.phoneVoice = nullptr;
    c.phoneFacsimile = nullptr;
    c.deliveryPoint = nullptr;
    c.electronicMailAddress = nullptr;
    c.onlineResource = nullptr;
    c.nPhoneVoice = c.nPhoneFacsimile = c.nDeliveryPoint = c.nElectronicMailAddress = c.nOnlineResource = 0;
    c.hoursOfService = {};
    c.contactInstructions = {};
    // The chain stops at the first failure, and the lists after it stay empty as set above.
    bool ok = CopiaArray(&c.phoneVoice, &c.nPhoneVoice, f.phoneVoice, f.nPhoneVoice) &&
              CopiaArray(&c.phoneFacsimile, &c.nPhoneFacsimile, f.phoneFacsimile, f.nPhoneFacsimile) &&
              CopiaPuntsLliurament(&c, &f) &&
              CopiaArray(&c.electronicMailAddress, &c.nElectronicMailAddress, f.electronicMailAddress,
                         f.nElectronicMailAddress) &&
              CopiaRecursos(&c, &f);
    if (!ok)
    {
        MostraSenseMemoria();
        return 1;
    }
    if (DuplicaCadenaMultiidioma(&c.hoursOfService, &f.hoursOfService) != 0) return 1;
    if (DuplicaCadenaMultiidioma(&c.contactInstructions, &f.contactInstructions) != 0) return 1;
    return 0;
}

// An empty source gives 0 with a null list. After a failure the destination still owns its array
// and the parties copied so far, and the caller releases them with AlliberaLlistaResponsables.
int CopiaResponsables(const RESPONSABLE *font, uint32_t n, RESPONSABLE **desti, uint32_t *n_desti)
{
    if (!desti || !n_desti) return 1;
    *desti = nullptr;
    *n_desti = 0;
    if (n == 0 || !font) return 0;
    auto *nou = static_cast<RESPONSABLE *>(calloc(n, sizeof(RESPONSABLE)));
    if (!nou)
    {
        MostraSenseMemoria();
        return 1;
    }
    *desti = nou;
    // The count rises only after a complete copy. With three parties and a failure on the second,
    // the count stays 1, the second is released here and the third is never started.
    for (uint32_t i = 0; i < n; i++)
    {
        if (CopiaResponsable(&font[i], &nou[i]) != 0)
        {
            // The party that failed is not counted: what it got is released here.
            AlliberaResponsable(&nou[i]);
            return 1;
        }
        *n_desti = i + 1;
    }
    return 0;
}

// Answers 0 for equal and 1 for different, so it gives no order for sorting. Lists are compared
// position by position: the same two phones in another order make the parties different.
int ComparaResponsables(const RESPONSABLE *a, const RESPONSABLE *b, uint8_t flags)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    if (a->rol != b->rol || a->origen != b->origen) return 1;
    if (strcmp(a->IndividualName, b->IndividualName) != 0 || strcmp(a->PositionName, b->PositionName) != 0 ||
        strcmp(a->OrganisationName, b->OrganisationName) != 0)
        return 1;
    // Bit 0 of flags leaves heretat out of the comparison.
    if (!(flags & 1) && a->heretat != b->heretat) return 1;
    const CONTACTE_RESPONSABLE &ca = a->contacte, &cb = b->contacte;
    if (ca.nPhoneVoice != cb.nPhoneVoice ||
        TextosFixosDiferents(ca.nPhoneVoice, ca.phoneVoice, cb.phoneVoice))
        return 1;
    if (ca.nPhoneFacsimile != cb.nPhoneFacsimile ||
        TextosFixosDiferents(ca.nPhoneFacsimile, ca.phoneFacsimile, cb.phoneFacsimile))
        return 1;
    if (ca.nDeliveryPoint != cb.nDeliveryPoint) return 1;
    if (ca.deliveryPoint && cb.deliveryPoint)
        for (uint32_t i = 0; i < ca.nDeliveryPoint; i++)
            if (TextsDiferents(ca.deliveryPoint[i], cb.deliveryPoint[i])) return 1;
    if (strcmp(ca.city, cb.city) != 0 || strcmp(ca.administrativeArea, cb.administrativeArea) != 0 ||
        strcmp(ca.postalCode, cb.postalCode) != 0 || strcmp(ca.country, cb.country) != 0)
        return 1;
    if (ca.nElectronicMailAddress != cb.nElectronicMailAddress ||
        TextosFixosDiferents(ca.nElectronicMailAddress, ca.electronicMailAddress, cb.electronicMailAddress))
        return 1;
    if (ca.nOnlineResource != cb.nOnlineResource) return 1;
    // Past this point both resource arrays are present or both are missing, which is why the loop
    // tests only the first.
    if ((ca.onlineResource == nullptr) != (cb.onlineResource == nullptr)) return 1;
    for (uint32_t i = 0; ca.onlineResource && i < ca.nOnlineResource; i++)
    {
        const RECURS_EN_LINIA &ra = ca.onlineResource[i], &rb = cb.onlineResource[i];
        if (strcmp(ra.linkage, rb.linkage) != 0 || strcmp(ra.protocol, rb.protocol) != 0 ||
            TextsDiferents(ra.description, rb.description) || ra.function != rb.function)
            return 1;
    }
    for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
        if (TextsDiferents(ca.hoursOfService.text[i], cb.hoursOfService.text[i])) return 1;
    for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
        if (TextsDiferents(ca.contactInstructions.text[i], cb.contactInstructions.text[i])) return 1;
    return 0;
}

// Comparator for qsort: role first, then organisation, individual and position, with strcmp
// deciding among the names. A party of role 2 comes before one of role 5 whatever they are called.
int OrdenaResponsables(const void *a, const void *b)
{
    const auto *ra = static_cast<const RESPONSABLE *>(a), *rb = static_cast<const RESPONSABLE *>(b);
    if (ra->rol != rb->rol) return ra->rol < rb->rol ? -1 : 1;
    int c = strcmp(ra->OrganisationName, rb->OrganisationName);
    if (c != 0) return c;
    c = strcmp(ra->IndividualName, rb->IndividualName);
    if (c != 0) return c;
    return strcmp(ra->PositionName, rb->PositionName);
}

// Adds a deep copy, so the caller keeps its own party. The array may move while growing and its
// records change places in the sort, so pointers and indexes into it do not hold after the call,
// and the party given must not be one of its elements.
int AfegeixResponsable(RESPONSABLE **array, uint32_t *n, const RESPONSABLE *responsable)
{
    if (!array || !n || !responsable) return 1;
    // The list stores no capacity, only a count, so the count stands for the capacity and room for
    // one more is asked each time.
    uint32_t capacitat = *n;
    if (!AmpliaVector(*array, capacitat, static_cast<size_t>(*n) + 1, 1)) return 1;
    RESPONSABLE *nou = *array;
    memset(&nou[*n], 0, sizeof(RESPONSABLE));
    if (CopiaResponsable(responsable, &nou[*n]) != 0)
    {
        // The spare record keeps nothing of a copy that did not complete.
        AlliberaResponsable(&nou[*n]);
        return 1;
    }
    (*n)++;
    // The count was raised first so that the new party is sorted too. Sorting moves whole records,
    // and their heap pointers go with them.
    qsort(nou, *n, sizeof(RESPONSABLE), OrdenaResponsables);
    return 0;
}

// The result points to one shared record: it must not be freed, and it changes with the next call,
// so two results cannot be kept side by side. A null name gives null and leaves the earlier record
// as it was.
const RESPONSABLE *DonaResponsableOrganisme(const char *organisme, uint8_t rol)
{
    if (!organisme) return nullptr;
    memset(&g_organisme, 0, sizeof g_organisme);
    g_organisme.rol = rol;
    CopiaCadenaLimitada(g_organisme.OrganisationName, organisme, sizeof g_organisme.OrganisationName);
    return &g_organisme;
}

// Frees a heap array (what its elements hold is freed before) and leaves it empty.
template <class T> static void BuidaVector(T *&v, uint32_t &n)
{
    // Pointer and count are reset together, so a second release finds nothing to free.
    free(v);
    v = nullptr;
    n = 0;
}

void AlliberaContacteResponsable(CONTACTE_RESPONSABLE *c)
{
    if (!c) return;
    BuidaVector(c->phoneVoice, c->nPhoneVoice);
    BuidaVector(c->phoneFacsimile, c->nPhoneFacsimile);
    // The texts go before the array, since the array holds the only pointers to them.
    for (uint32_t i = 0; c->deliveryPoint && i < c->nDeliveryPoint; i++)
        free(c->deliveryPoint[i]);
    BuidaVector(c->deliveryPoint, c->nDeliveryPoint);
    BuidaVector(c->electronicMailAddress, c->nElectronicMailAddress);
    for (uint32_t i = 0; c->onlineResource && i < c->nOnlineResource; i++)
        free(c->onlineResource[i].description);
    BuidaVector(c->onlineResource, c->nOnlineResource);
    AlliberaCadenaMultiidioma(&c->hoursOfService);
    AlliberaCadenaMultiidioma(&c->contactInstructions);
}

// Releases only what the contact holds on the heap. The record itself stays with its owner, and
// its role and names are not cleared.
void AlliberaResponsable(RESPONSABLE *responsable)
{
    if (responsable) AlliberaContacteResponsable(&responsable->contacte);
}

void AlliberaLlistaResponsables(RESPONSABLE **array, uint32_t *n)
{
    // A count of 0 can come with an allocated array, for instance when CopiaResponsables fails on
    // its first party.
    if (!array || !n || !*array || *n == 0)
    {
        // An array without parties is still given back.
        if (array && *array && n && *n == 0)
        {
            free(*array);
            *array = nullptr;
        }
        return;
    }
    for (uint32_t i = 0; i < *n; i++)
        AlliberaResponsable(&(*array)[i]);
    free(*array);
    *array = nullptr;
    *n = 0;
}

// The sense is the reverse of the tests that follow: 1 means that no language has text, and null
// counts as empty.
int EsCadenaMultiidiomaBuida(const CADENA_MULTIIDIOMA *cadena)
{
    if (!cadena) return 1;
    for (const char *t : cadena->text)
        if (Ple(t)) return 0;
    return 1;
}

int AdrecaTeContingut(const CONTACTE_RESPONSABLE *c)
{
    if (!c) return 0;
    // The loop goes on past null and blank entries, so an empty first line does not hide a filled
    // second one.
    for (uint32_t i = 0; c->deliveryPoint && i < c->nDeliveryPoint; i++)
        if (Ple(c->deliveryPoint[i])) return 1;
    if (Ple(c->city) || Ple(c->administrativeArea) || Ple(c->postalCode) || Ple(c->country)) return 1;
    for (uint32_t i = 0; c->electronicMailAddress && i < c->nElectronicMailAddress; i++)
        if (Ple(c->electronicMailAddress[i])) return 1;
    return 0;
}

// Takes in the address test and adds phones, online resources and the two multilingual texts.
// Counts alone prove nothing: a list of blank phones is no content.
int ContacteTeContingut(const CONTACTE_RESPONSABLE *c)
{
    if (!c) return 0;
    for (uint32_t i = 0; c->phoneVoice && i < c->nPhoneVoice; i++)
        if (Ple(c->phoneVoice[i])) return 1;
    for (uint32_t i = 0; c->phoneFacsimile && i < c->nPhoneFacsimile; i++)
        if (Ple(c->phoneFacsimile[i])) return 1;
    if (AdrecaTeContingut(c)) return 1;
    for (uint32_t i = 0; c->onlineResource && i < c->nOnlineResource; i++)
    {
        const RECURS_EN_LINIA &r = c->onlineResource[i];
        // A function code other than 0 counts as content even when the texts of the resource are
        // blank.
        if (Ple(r.linkage) || Ple(r.protocol) || Ple(r.description) || r.function != 0) return 1;
    }
    return EsCadenaMultiidiomaBuida(&c->hoursOfService) && EsCadenaMultiidiomaBuida(&c->contactInstructions)
               ? 0
               : 1;
}

int ResponsableTeContingut(const RESPONSABLE *r)
{
    if (!r) return 0;
    // A role other than the unknown one is content by itself, even with no name and an empty
    // contact.
    if (r->rol != ROL_RESPONSABLE_DESCONEGUT) return 1;
    if (Ple(r->IndividualName) || Ple(r->PositionName) || Ple(r->OrganisationName)) return 1;
    return ContacteTeContingut(&r->contacte);
}
