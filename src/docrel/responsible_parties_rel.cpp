/*
 * Carries a responsible party between its in-memory record and an INI section, in both directions.
 * The reader settles the role first and then "origen", which decides whether the rest of the
 * section is read or the party belongs to the documentary database. Heap texts and arrays are hung
 * on the record as they are read, so after a failure the record still owns what was read before
 * it. The writer sends its changes through one EscriptorSeccio, whose error state silences the
 * calls after a failure. Both sides must choose the same language suffixes and the same default
 * role, or a written party reads back differently.
 */
#include "docrel/responsible_parties_rel.h"

#include "docrel/documentary_database.h"
#include "docrel/iso_code_lists.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Stack room for one value; the long texts may exceed it, since GPPS_QL hands those back on the
// heap.
const size_t MIDA_VALOR = 512;
const char *const CLAUS_MULTILINGUES[] = {"hoursOfService", "contactInstructions"};
// The key endings cleared before the contact texts are written, whichever languages the record
// uses now.
const char *const SUFIXOS_IDIOMA[] = {"", "_cat", "_spa", "_eng", "_alt"};

// Prefix "deliveryPoint" and 3 give "deliveryPoint3".
std::string Numerada(const char *prefix, uint32_t n)
{
    return std::string(prefix) + std::to_string(n);
}

// Section "PARTY" and 2 give "PARTY:ONLINE_RESOURCE_2"; NumerosRecursosPresents must recognise
// this same form.
std::string SeccioRecurs(const char *seccio, uint32_t k)
{
    return std::string(seccio) + ":" + PREFIX_RECURS_EN_LINIA + std::to_string(k);
}

// A decimal number at the start of the text (blanks before it allowed), as "%d" reads it; false
// when there is none.
bool LlegeixEnter(const char *text, long long *valor)
{
    // strtoll sets errno on overflow but does not clear it, so an ERANGE left by an earlier call
    // would be mistaken for one of this text.
    errno = 0;
    char *fi;
    long long v = strtoll(text, &fi, 10);
    // No digit was consumed. Text after the number is not checked: "12abc" gives 12.
    if (fi == text) return false;
    // A number too long for the type still counts as a number, held at the limit of its sign.
    if (errno == ERANGE) v = v < 0 ? LLONG_MIN : LLONG_MAX;
    *valor = v;
    return true;
}

// A code as the code lists take it: anything outside 0 to 255 matches no row.
uint32_t CodiLlista(long long v)
{
    // Without the range test the cast would wrap: 4294967297 would become 1 and match a real code.
    return v < 0 || v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

void MostraValorErroni(const char *clau, const char *seccio, const char *rel)
{
    MostraErrorMissatge(msg_general::Parametre_s_seccio_s_fitxer_s_erroni_ignorat, clau, seccio, rel);
}

// A text read whole: a heap text of a value that did not fit, else a heap copy of the value
// trimmed at both ends. `*absent` tells a missing key; false when memory ran out.
bool LlegeixTextLlarg(const char *seccio, const char *clau, const char *rel, char **text, bool *absent)
{
    *text = nullptr;
    *absent = false;
    char valor[MIDA_VALOR];
    char *llarg = nullptr;
    // The default is a marker text, which is what lets a missing key be told from a key with an
    // empty value.
    GPPS_QL(seccio, clau, VALOR_CLAU_ABSENT_INI, valor, sizeof valor, rel, &llarg);
    // The heap text passes to the caller as it came, without the trimming that short values get.
    if (llarg)
    {
        *text = llarg;
        return true;
    }
    if (strcmp(valor, VALOR_CLAU_ABSENT_INI) == 0)
    {
        *absent = true;
        return true;
    }
    // A value of blanks alone ends as an empty heap text, not as null; LlegeixTextLlargNoBlanc is
    // the one that turns it into null.
    TreuBlancsExtrems(valor);
    *text = strdup(valor);
    if (!*text)
    {
        MostraSenseMemoria();
        return false;
    }
    return true;
}

// A text kept only when it is not blank; false when memory ran out.
bool LlegeixTextLlargNoBlanc(const char *seccio, const char *clau, const char *rel, char **text)
{
    bool absent;
    if (!LlegeixTextLlarg(seccio, clau, rel, text, &absent)) return false;
    // A missing key has already left null here, so afterwards absent and blank look the same to
    // the caller.
    if (*text && EsCadenaEnBlanc(*text))
    {
        free(*text);
        *text = nullptr;
    }
    return true;
}

// Gives back the unused tail of an array of `n` kept elements out of `reservats`.
template <typename T> void AjustaArray(T **array, uint32_t *n_array, uint32_t n, uint32_t reservats)
{
    // An empty list is held as null with count 0, never as an allocated array without elements.
    if (n == 0)
    {
        free(*array);
        *array = nullptr;
    }
    else if (n < reservats)
    {
        // A failed shrink is harmless: realloc leaves the old block valid, merely larger than
        // needed.
        T *petit = static_cast<T *>(realloc(*array, static_cast<size_t>(n) * sizeof(T)));
        if (petit) *array = petit;
    }
    *n_array = n;
}

// Numbered keys of fixed-width texts (phones, e-mails): blank values are dropped. False when
// memory ran out.
template <size_t N>
bool LlegeixLlistaFixa(const char *seccio, const char *prefix, const char *rel, char (**array)[N],
                       uint32_t *n)
{
    *array = nullptr;
    *n = 0;
    // The count covers keys numbered from 1 and sizes the array for the case where none is blank.
    int comptades = ComptaClausNumeradesINI(seccio, prefix, rel, 1);
    if (comptades <= 0) return true;
    auto *nou = static_cast<char(*)[N]>(calloc(static_cast<size_t>(comptades), N));
    if (!nou)
    {
        MostraSenseMemoria();
        return false;
    }
    uint32_t kept = 0;
    for (int i = 1; i <= comptades; i++)
    {
        // The value is read straight into the next free slot. With values "a", blank, "c", the
        // third lands in slot 1 over the blank one and kept ends at 2. As kept stays below i, the
        // slot is within the array.
        LlegeixCadenaINI(seccio, Numerada(prefix, i).c_str(), "", nou[kept], N, rel);
        if (EsCadenaEnBlanc(nou[kept]))
            nou[kept][0] = '\0';
        else
            kept++;
    }
    *array = nou;
    AjustaArray(array, n, kept, static_cast<uint32_t>(comptades));
    return true;
}

// Delivery points have no fixed width, so each one is a heap text of its own in an array of
// pointers.
bool LlegeixPuntsLliurament(const char *seccio, const char *rel, CONTACTE_RESPONSABLE *c)
{
    int comptats = ComptaClausNumeradesINI(seccio, "deliveryPoint", rel, 1);
    if (comptats <= 0) return true;
    auto *nou = static_cast<char **>(calloc(static_cast<size_t>(comptats), sizeof(char *)));
    if (!nou)
    {
        MostraSenseMemoria();
        return false;
    }
    // The array joins the record before the texts are read, so a failure half-way leaves them with
    // an owner.
    c->deliveryPoint = nou;
    uint32_t kept = 0;
    bool ok = true;
    for (int i = 1; i <= comptats && ok; i++)
    {
        char *text;
        ok = LlegeixTextLlargNoBlanc(seccio, Numerada("deliveryPoint", i).c_str(), rel, &text);
        // The reader sets text to null before anything can fail, so this test is valid even when
        // ok has just become false.
        if (text) nou[kept++] = text;
    }
    // Runs after a failure too, so that the count matches the pointers really stored.
    AjustaArray(&c->deliveryPoint, &c->nDeliveryPoint, kept, static_cast<uint32_t>(comptats));
    return ok;
}

// The numbers K of the resource sections of a party that the file holds, from 1 to `n`, in
// order: a count larger than the sections present costs nothing.
std::vector<uint32_t> NumerosRecursosPresents(const char *seccio, const char *rel, uint32_t n)
{
    std::vector<uint32_t> numeros;
    size_t n_seccions = 0;
    // Listing the sections of the file bounds the work by what exists: a count of 4000000000 with
    // two sections present gives at most two numbers.
    char **seccions = DonaSeccionsINI(rel, &n_seccions);
    if (!seccions) return numeros;
    std::string prefix = std::string(seccio) + ":" + PREFIX_RECURS_EN_LINIA;
    for (size_t i = 0; i < n_seccions; i++)
    {
        std::string nom = seccions[i];
        // Something must follow the prefix, and the comparison ignores case as section names do.
        if (nom.size() <= prefix.size() || !KxIgualsSenseCas1252(nom.substr(0, prefix.size()), prefix))
            continue;
        std::string xifres = nom.substr(prefix.size());
        // A leading zero is refused because SeccioRecurs would rebuild "01" as "1" and open
        // another section. Ten digits are enough for the largest uint32_t, 4294967295, and keep
        // strtoull from overflowing.
        if (xifres[0] == '0' || xifres.size() > 10 ||
            xifres.find_first_not_of("0123456789") != std::string::npos)
            continue;
        unsigned long long k = strtoull(xifres.c_str(), nullptr, 10);
        // Sections beyond the declared count are ignored: with n = 3, sections 2 and 5 give only
        // 2.
        if (k >= 1 && k <= n) numeros.push_back(static_cast<uint32_t>(k));
    }
    AlliberaSeccionsINI(seccions);
    // The file may list the sections in any order, and names differing only in case give the same
    // number twice; unique needs the equal ones side by side.
    std::sort(numeros.begin(), numeros.end());
    numeros.erase(std::unique(numeros.begin(), numeros.end()), numeros.end());
    return numeros;
}

// One resource section into the record: 0 kept, 1 dropped, 16 a wrong function, 17 out of memory.
int LlegeixRecurs(const std::string &seccio, const char *rel, RECURS_EN_LINIA *r)
{
    // The slot starts clean, so description is null and can be freed on the ways out below.
    memset(r, 0, sizeof *r);
    LlegeixCadenaINI(seccio.c_str(), "linkage", "", r->linkage, sizeof r->linkage, rel);
    LlegeixCadenaINI(seccio.c_str(), "protocol", "", r->protocol, sizeof r->protocol, rel);
    if (!LlegeixTextLlargNoBlanc(seccio.c_str(), "description", rel, &r->description))
        return RESPONSABLE_REL_SENSE_MEMORIA;
    char valor[MIDA_VALOR];
    // A missing function reads as "0", so its absence is not reported as a wrong value.
    LlegeixCadenaINI(seccio.c_str(), "function", "0", valor, sizeof valor, rel);
    long long codi;
    int resultat = 1;
    if (!LlegeixEnter(valor, &codi))
    {
        MostraValorErroni("function", seccio.c_str(), rel);
        resultat = RESPONSABLE_REL_VALOR_ERRONI;
    }
    else
    {
        // Index 0 counts as having no function, both in the test below and in EscriuRecursos.
        r->function = DonaIndexFuncioEnLinia(CodiLlista(codi));
        // A protocol alone does not keep a resource.
        if (!EsCadenaEnBlanc(r->linkage) || r->description || r->function != 0) return 0;
    }
    // The caller reuses this slot for the next section, so the description is freed and the fields
    // cleared before leaving.
    free(r->description);
    memset(r, 0, sizeof *r);
    return resultat;
}

// Fills both contact texts for the language slots in use. EscriuResponsableREL repeats this choice
// of slots and suffixes, so a change here must be made there too.
bool LlegeixTextsMultilingues(const char *seccio, const char *rel, const SLOT_IDIOMA_MD *idiomes,
                              uint32_t flags, CONTACTE_RESPONSABLE *c)
{
    // Same order as CLAUS_MULTILINGUES: index t picks the key and its destination together.
    CADENA_MULTIIDIOMA *cadenes[] = {&c->hoursOfService, &c->contactInstructions};
    for (int k = 0; k < N_SLOTS_IDIOMA_MD; k++)
    {
        // With a language list, slots with a blank code are skipped; without one, only slot 0 is
        // read, from the key without suffix.
        if (idiomes ? EsCadenaEnBlanc(idiomes[k].codi) : k != 0) continue;
        const char *sufix =
            idiomes ? DonaSufixIdiomaLlistaMD(idiomes, k, (flags & RESPONSABLE_REL_SUFIX_PRIMER) != 0) : "";
        for (int t = 0; t < 2; t++)
        {
            bool absent;
            char *text;
            if (!LlegeixTextLlarg(seccio, (std::string(CLAUS_MULTILINGUES[t]) + sufix).c_str(), rel, &text,
                                  &absent))
                return false;
            // An absent key stores null and an empty one an empty text. The previous pointer is
            // not freed, which is why the record has to be empty on entry.
            cadenes[t]->text[k] = text;
        }
    }
    return true;
}

// Writes the keys of one section, stopping at the first failure (message 40 once).
class EscriptorSeccio
{
  public:
    // Keeps the pointer, not a copy: the file name must outlive the writer.
    EscriptorSeccio(const char *rel) : m_rel(rel) {}

    // A null value deletes the key. Once a write has failed, later calls return at once, so
    // callers need not test each result and can ask Errada at the end.
    bool Escriu(const std::string &seccio, const std::string &clau, const char *valor)
    {
        if (m_errada) return false;
        if (EscriuCadenaINI(seccio.c_str(), clau.c_str(), valor, m_rel)) return true;
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, m_rel);
        m_errada = true;
        return false;
    }
    // Deleted instead when blank.
    bool EscriuNoBlanc(const std::string &seccio, const std::string &clau, const char *valor)
    {
        return Escriu(seccio, clau, valor && !EsCadenaEnBlanc(valor) ? valor : nullptr);
    }
    // Removes the numbered keys from primer upwards; with primer 1 the whole family goes.
    bool EsborraClausDes(const char *seccio, const char *prefix, uint32_t primer)
    {
        if (m_errada) return false;
        if (EsborraClausNumeradesINI(seccio, prefix, m_rel, primer, UINT_MAX) == 0) return true;
        m_errada = true; // already reported
        return false;
    }
    // Like EsborraClausDes, but for whole numbered sections.
    bool EsborraSeccionsDes(const std::string &prefix, uint32_t primer)
    {
        if (m_errada) return false;
        if (EsborraSeccionsNumeradesINI(prefix.c_str(), m_rel, primer, UINT_MAX) == 0) return true;
        m_errada = true;
        return false;
    }
    bool Errada() const { return m_errada; }

  private:
    const char *m_rel;
    bool m_errada = false;
};

// Numbered fixed-width texts: the non-blank ones numbered from 1 without gaps (a gap would end
// the family for its readers), then the leftovers of a longer family removed.
template <size_t N>
void EscriuLlistaFixa(EscriptorSeccio &e, const char *seccio, const char *prefix, const char (*array)[N],
                      uint32_t n)
{
    // Counts the texts written, not the positions visited: "a", blank, "c" become numbers 1 and 2,
    // and the removal starts at 3.
    uint32_t escrites = 0;
    for (uint32_t i = 0; array && i < n; i++)
        if (!EsCadenaEnBlanc(array[i])) e.Escriu(seccio, Numerada(prefix, ++escrites), array[i]);
    // With a null array or only blank texts, this removes from 1 and so clears the family.
    e.EsborraClausDes(seccio, prefix, escrites + 1);
}

// Resources are not filtered or renumbered here: element k - 1 always goes to section k, and
// n_onlineResource is the full count.
void EscriuRecursos(EscriptorSeccio &e, const char *seccio, const CONTACTE_RESPONSABLE &c)
{
    // A count without an array is taken as no resources.
    uint32_t n = c.onlineResource ? c.nOnlineResource : 0;
    if (n > 0)
    {
        e.Escriu(seccio, "n_onlineResource", std::to_string(n).c_str());
        for (uint32_t k = 1; k <= n; k++)
        {
            const RECURS_EN_LINIA &r = c.onlineResource[k - 1];
            std::string s = SeccioRecurs(seccio, k);
            e.EscriuNoBlanc(s, "linkage", r.linkage);
            e.EscriuNoBlanc(s, "protocol", r.protocol);
            // A null description deletes the key; a text that is there is written as it stands,
            // blank or not.
            e.Escriu(s, "description", r.description);
            char codi[16];
            snprintf(codi, sizeof codi, FORMAT_CODI_ISO, DonaCodiFuncioEnLinia(r.function));
            // The reader takes a missing function as 0, so deleting the key loses nothing.
            e.Escriu(s, "function", r.function != 0 ? codi : nullptr);
        }
    }
    else
        e.Escriu(seccio, "n_onlineResource", nullptr);
    // With three resources, sections from 4 on go; with none, removal starts at 1.
    e.EsborraSeccionsDes(std::string(seccio) + ":" + PREFIX_RECURS_EN_LINIA, n + 1);
}
} // namespace

// The declared count is only an upper limit: the sections present decide what is read, in rising
// number. With sections 1, 2 and 4 under a count of 4 and a wrong function in 2, the array holds
// two resources and the result is 16.
int LlegeixRecursosEnLiniaREL(RECURS_EN_LINIA **recursos, uint32_t *n, const char *seccio, const char *rel)
{
    if (!recursos || !n || !seccio) return RESPONSABLE_REL_LLEGIT;
    *recursos = nullptr;
    *n = 0;
    char valor[MIDA_VALOR];
    LlegeixCadenaINI(seccio, "n_onlineResource", "0", valor, sizeof valor, rel);
    long long comptats;
    if (!LlegeixEnter(valor, &comptats) || comptats < 0)
    {
        MostraValorErroni("n_onlineResource", seccio, rel);
        return RESPONSABLE_REL_VALOR_ERRONI;
    }
    // A count of 0 ends here even if resource sections exist in the file.
    if (comptats == 0) return RESPONSABLE_REL_LLEGIT;
    uint32_t maxim = comptats > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(comptats);
    std::vector<uint32_t> numeros = NumerosRecursosPresents(seccio, rel, maxim);
    if (numeros.empty()) return RESPONSABLE_REL_LLEGIT;
    auto *nou = static_cast<RECURS_EN_LINIA *>(calloc(numeros.size(), sizeof(RECURS_EN_LINIA)));
    if (!nou)
    {
        MostraSenseMemoria();
        return RESPONSABLE_REL_SENSE_MEMORIA;
    }
    *recursos = nou;
    uint32_t kept = 0;
    int resultat = RESPONSABLE_REL_LLEGIT;
    for (uint32_t k : numeros)
    {
        // A dropped resource leaves kept unchanged, so the next section overwrites its slot and
        // the array has no gaps.
        int r = LlegeixRecurs(SeccioRecurs(seccio, k), rel, &nou[kept]);
        if (r == RESPONSABLE_REL_SENSE_MEMORIA)
        {
            // The resources completed so far stay in the caller's array; the slot that failed is
            // left out of the count.
            AjustaArray(recursos, n, kept, static_cast<uint32_t>(numeros.size()));
            return RESPONSABLE_REL_SENSE_MEMORIA;
        }
        // A wrong function is remembered, but the remaining sections are still read.
        if (r == 0)
            kept++;
        else if (r == RESPONSABLE_REL_VALOR_ERRONI)
            resultat = RESPONSABLE_REL_VALOR_ERRONI;
    }
    AjustaArray(recursos, n, kept, static_cast<uint32_t>(numeros.size()));
    return resultat;
}

// The order matters: the role comes first because what a documentary "origen" means depends on it,
// and "origen" comes before the names and contact because it may end the reading.
int LlegeixResponsableREL(RESPONSABLE *responsable, const char *seccio, const char *rel, uint8_t rol_defecte,
                          const SLOT_IDIOMA_MD *idiomes, uint32_t flags, bool documental,
                          METADADES_CAPA *md_documental, uint32_t index_documental, uint8_t *autor)
{
    if (!responsable || !seccio || !rel) return RESPONSABLE_REL_LLEGIT;
    char valor[MIDA_VALOR];
    char defecte[16];
    // The default goes in as a code text, so that a missing role follows the same path as a
    // written one.
    snprintf(defecte, sizeof defecte, FORMAT_CODI_ISO, DonaCodiRol(rol_defecte));
    LlegeixCadenaINI(seccio, "role", defecte, valor, sizeof valor, rel);
    long long codi;
    if (!LlegeixEnter(valor, &codi))
    {
        MostraValorErroni("role", seccio, rel);
        return RESPONSABLE_REL_VALOR_ERRONI;
    }
    responsable->rol = DonaIndexRol(CodiLlista(codi));

    // The default is the section's own name, so a missing "origen" means a party kept in this
    // section.
    LlegeixCadenaINI(seccio, "origen", seccio, valor, sizeof valor, rel);
    // Without documental and a record the marker is not accepted here and normally fails the
    // comparison with the section name further down.
    if (strcmp(valor, ORIGEN_BD_DOCUMENTAL) == 0 && documental && md_documental)
    {
        // A publisher is loaded at once, while an author is only signalled through autor; other
        // roles cannot come from the database.
        if (responsable->rol == ROL_RESPONSABLE_PUBLICADOR)
        {
            if (LlegeixDocumentBDDocumental(DOC_BD_PUBLICADOR, md_documental, index_documental, 1) !=
                DOC_BD_FET)
                return RESPONSABLE_REL_VALOR_ERRONI;
        }
        else if (responsable->rol != ROL_RESPONSABLE_AUTOR)
        {
            MostraValorErroni("origen", seccio, rel);
            return RESPONSABLE_REL_VALOR_ERRONI;
        }
        else if (autor)
            *autor = 1;
        // The names and contact keys of the section are not looked at for a documentary party.
        responsable->origen = 1;
        responsable->heretat = 0;
        return RESPONSABLE_REL_LLEGIT;
    }
    // Section names are case-insensitive in INI files.
    if (!KxIgualsSenseCas1252(valor, seccio))
    {
        MostraValorErroni("origen", seccio, rel);
        return RESPONSABLE_REL_VALOR_ERRONI;
    }

    LlegeixCadenaINI(seccio, "IndividualName", "", responsable->IndividualName,
                     sizeof responsable->IndividualName, rel);
    LlegeixCadenaINI(seccio, "PositionName", "", responsable->PositionName, sizeof responsable->PositionName,
                     rel);
    LlegeixCadenaINI(seccio, "OrganisationName", "", responsable->OrganisationName,
                     sizeof responsable->OrganisationName, rel);

    CONTACTE_RESPONSABLE &c = responsable->contacte;
    // Evaluation stops at the first list that runs out of memory; the lists read before it stay in
    // the record.
    if (!LlegeixLlistaFixa(seccio, "phoneVoice", rel, &c.phoneVoice, &c.nPhoneVoice) ||
        !LlegeixLlistaFixa(seccio, "phoneFacsimile", rel, &c.phoneFacsimile, &c.nPhoneFacsimile) ||
        !LlegeixPuntsLliurament(seccio, rel, &c))
        return RESPONSABLE_REL_SENSE_MEMORIA;
    LlegeixCadenaINI(seccio, "city", "", c.city, sizeof c.city, rel);
    LlegeixCadenaINI(seccio, "administrativeArea", "", c.administrativeArea, sizeof c.administrativeArea,
                     rel);
    LlegeixCadenaINI(seccio, "postalCode", "", c.postalCode, sizeof c.postalCode, rel);
    LlegeixCadenaINI(seccio, "country", "", c.country, sizeof c.country, rel);
    if (!LlegeixLlistaFixa(seccio, "electronicMailAddress", rel, &c.electronicMailAddress,
                           &c.nElectronicMailAddress))
        return RESPONSABLE_REL_SENSE_MEMORIA;

    // A wrong resource does not stop the reading: the contact texts are still loaded and the 16 is
    // returned after them, with heretat left as it was.
    int resultat = LlegeixRecursosEnLiniaREL(&c.onlineResource, &c.nOnlineResource, seccio, rel);
    if (resultat == RESPONSABLE_REL_SENSE_MEMORIA) return resultat;
    if (!LlegeixTextsMultilingues(seccio, rel, idiomes, flags, &c)) return RESPONSABLE_REL_SENSE_MEMORIA;
    if (resultat == RESPONSABLE_REL_VALOR_ERRONI) return resultat;
    responsable->heretat = 0;
    return RESPONSABLE_REL_LLEGIT;
}

// Values that the reader would supply by default are deleted rather than written, which keeps the
// section short.
int EscriuResponsableREL(const RESPONSABLE *responsable, const char *seccio, const char *rel,
                         uint8_t rol_defecte, const SLOT_IDIOMA_MD *idiomes, uint32_t flags)
{
    if (!responsable || !seccio || !rel) return 0;
    EscriptorSeccio e(rel);
    char codi[16];
    snprintf(codi, sizeof codi, FORMAT_CODI_ISO, DonaCodiRol(responsable->rol));
    // The key is left out for the default role, so the reader has to be given the same
    // rol_defecte.
    e.Escriu(seccio, "role", responsable->rol != rol_defecte ? codi : nullptr);

    const char *noms[] = {"IndividualName", "PositionName", "OrganisationName"};
    if (responsable->origen != 0)
    {
        e.Escriu(seccio, "origen", ORIGEN_BD_DOCUMENTAL);
        for (const char *nom : noms)
            e.Escriu(seccio, nom, nullptr);
        // Numbering from 1 takes away the resource sections of a party that used to be kept here.
        e.EsborraSeccionsDes(std::string(seccio) + ":" + PREFIX_RECURS_EN_LINIA, 1);
        return e.Errada() ? 1 : 0;
    }
    // Without the key the reader falls back on the section's own name, which marks a party kept
    // here.
    e.Escriu(seccio, "origen", nullptr);
    e.EscriuNoBlanc(seccio, noms[0], responsable->IndividualName);
    e.EscriuNoBlanc(seccio, noms[1], responsable->PositionName);
    e.EscriuNoBlanc(seccio, noms[2], responsable->OrganisationName);

    const CONTACTE_RESPONSABLE &c = responsable->contacte;
    EscriuLlistaFixa(e, seccio, "phoneVoice", c.phoneVoice, c.nPhoneVoice);
    EscriuLlistaFixa(e, seccio, "phoneFacsimile", c.phoneFacsimile, c.nPhoneFacsimile);
    uint32_t escrits = 0;
    // Null entries take no number, so the written keys run from 1 without gaps.
    for (uint32_t i = 0; c.deliveryPoint && i < c.nDeliveryPoint; i++)
        if (c.deliveryPoint[i]) e.Escriu(seccio, Numerada("deliveryPoint", ++escrits), c.deliveryPoint[i]);
    e.EsborraClausDes(seccio, "deliveryPoint", escrits + 1);
    e.EscriuNoBlanc(seccio, "city", c.city);
    e.EscriuNoBlanc(seccio, "administrativeArea", c.administrativeArea);
    e.EscriuNoBlanc(seccio, "postalCode", c.postalCode);
    e.EscriuNoBlanc(seccio, "country", c.country);
    EscriuLlistaFixa(e, seccio, "electronicMailAddress", c.electronicMailAddress, c.nElectronicMailAddress);
    EscriuRecursos(e, seccio, c);

    const CADENA_MULTIIDIOMA *cadenes[] = {&c.hoursOfService, &c.contactInstructions};
    // The slots may have changed language since the last writing, so the ten possible keys go
    // first. Done after the loop below, this would delete the texts just written.
    for (const char *clau : CLAUS_MULTILINGUES)
        for (const char *sufix : SUFIXOS_IDIOMA)
            e.Escriu(seccio, std::string(clau) + sufix, nullptr);
    for (int k = 0; k < N_SLOTS_IDIOMA_MD; k++)
    {
        // The same choice of slots and suffixes as in LlegeixTextsMultilingues.
        if (idiomes ? EsCadenaEnBlanc(idiomes[k].codi) : k != 0) continue;
        const char *sufix =
            idiomes ? DonaSufixIdiomaLlistaMD(idiomes, k, (flags & RESPONSABLE_REL_SUFIX_PRIMER) != 0) : "";
        for (int t = 0; t < 2; t++)
            e.Escriu(seccio, std::string(CLAUS_MULTILINGUES[t]) + sufix, cadenes[t]->text[k]);
    }
    // One answer for the whole sequence; keys written before a failure stay in the file.
    return e.Errada() ? 1 : 0;
}
