/*
 * Reads a bibliographic citation from a ".rel" section and writes it back with the same keys.
 * Texts in several languages take a key suffix for each language, lists are numbered from 1, and
 * each responsible party has a numbered sub-section. Reading drops blank list entries and closes
 * the gaps, so numbers in the file and positions in memory can differ until the next write.
 * Writing first removes the section, then writes the values that are set, and at the end of the
 * party list removes party sections left from a longer one. Both directions stop at the first
 * failure they detect and return 1.
 */
#include "docrel/citation_rel.h"

#include "docrel/iso_code_lists.h"
#include "docrel/responsible_parties_rel.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Size of the stack buffer for a value. A value that does not fit comes back as a heap text, which
// the reader must free or hand over.
const size_t MIDA_VALOR = 512;

// "code" and 3 give "code3".
std::string Numerada(const char *prefix, uint32_t n)
{
    return std::string(prefix) + std::to_string(n);
}

std::string SeccioOrganisme(const char *seccio, uint32_t j)
{
    return std::string(seccio) + ":" + PREFIX_ORGANISME_CITACIO + std::to_string(j);
}

// Calls `fes(slot, suffix)` for each language slot whose keys are read and written.
template <typename FES> void PerCadaIdioma(const SLOT_IDIOMA_MD *idiomes, uint32_t flags, FES fes)
{
    // The flag is passed on to the suffix function and decides how the first language's key is
    // named.
    bool primer = (flags & CITACIO_REL_SUFIX_PRIMER) != 0;
    for (int k = 0; k < N_SLOTS_IDIOMA_MD; k++)
    {
        // Without a language table just slot 0 is used. With one, slots whose code is blank are
        // skipped, so their keys are neither read nor written.
        if (idiomes ? EsCadenaEnBlanc(idiomes[k].codi) : k != 0) continue;
        fes(k, DonaSufixIdiomaLlistaMD(idiomes, k, primer));
    }
}

// A whole value: a heap text when it did not fit the buffer, else the buffer; false when absent.
bool LlegeixValor(const char *seccio, const std::string &clau, const char *rel, char *valor, char **llarg)
{
    *llarg = nullptr;
    // The default is a marker text, which tells an absent key from one that is present but empty.
    GPPS_QL(seccio, clau.c_str(), VALOR_CLAU_ABSENT_INI, valor, MIDA_VALOR, rel, llarg);
    return *llarg || strcmp(valor, VALOR_CLAU_ABSENT_INI) != 0;
}

// One interval into the citation's field; an absent or unreadable key leaves it unset.
void LlegeixData(const char *seccio, const char *clau, const char *rel, INTERVAL_DATES *data)
{
    char valor[MIDA_VALOR];
    char *llarg;
    if (!LlegeixValor(seccio, clau, rel, valor, &llarg)) return;
    size_t n = 0;
    // With a destination and a count of 1 the interval goes straight into the citation's field,
    // and nothing is allocated for it.
    LlegeixLlistaIntervalsDates(&n, 1, data, llarg ? llarg : valor, seccio, clau, rel, nullptr, true);
    free(llarg);
}

// Unlike the single date, the list is allocated by the parser and passes to the citation. When the
// key is absent, the pointer and the count stay as they were.
void LlegeixDates(const char *seccio, const char *clau, const char *rel, INTERVAL_DATES **dates, uint32_t *n)
{
    char valor[MIDA_VALOR];
    char *llarg;
    if (!LlegeixValor(seccio, clau, rel, valor, &llarg)) return;
    size_t llegides = 0;
    *dates = LlegeixLlistaIntervalsDates(&llegides, 0, nullptr, llarg ? llarg : valor, seccio, clau, rel,
                                         nullptr, true);
    *n = *dates ? static_cast<uint32_t>(llegides) : 0;
    free(llarg);
}

// Blank titles are dropped and the rest moved together: "A", blank, "C" gives a list of two, "A"
// and "C". If nothing is left the citation is not touched. False means that memory ran out.
bool LlegeixTitolsAlternatius(const char *seccio, const char *rel, CITACIO_MD *c)
{
    int n = ComptaClausNumeradesINI(seccio, "AlternateTitle", rel, 1);
    if (n <= 0) return true;
    auto *titols =
        static_cast<TITOL_ALTERNATIU_MD *>(calloc(static_cast<size_t>(n), sizeof(TITOL_ALTERNATIU_MD)));
    if (!titols)
    {
        MostraSenseMemoria();
        return false;
    }
    uint32_t kept = 0;
    for (int i = 1; i <= n; i++)
    {
        // The slot is chosen by the number of titles kept, so a blank one is overwritten by the
        // next read.
        TITOL_ALTERNATIU_MD &t = titols[kept];
        LlegeixCadenaINI(seccio, Numerada("AlternateTitle", i).c_str(), "", t.text, sizeof t.text, rel);
        if (!EsCadenaEnBlanc(t.text)) kept++;
    }
    if (kept == 0)
    {
        free(titols);
        return true;
    }
    // Gives back the unused tail. If realloc fails the larger block is still valid and is used as
    // it is.
    auto *petit = static_cast<TITOL_ALTERNATIU_MD *>(realloc(titols, kept * sizeof(TITOL_ALTERNATIU_MD)));
    c->AlternateTitle = petit ? petit : titols;
    c->nAlternateTitle = kept;
    return true;
}

// Works like the alternative titles, with the code deciding: an identifier whose code is blank is
// dropped, and its codeSpace is not read.
bool LlegeixIdentificadors(const char *seccio, const char *rel, CITACIO_MD *c)
{
    int n = ComptaClausNumeradesINI(seccio, "code", rel, 1);
    if (n <= 0) return true;
    auto *codis =
        static_cast<CODI_IDENTIFICACIO_MD *>(calloc(static_cast<size_t>(n), sizeof(CODI_IDENTIFICACIO_MD)));
    if (!codis)
    {
        MostraSenseMemoria();
        return false;
    }
    uint32_t kept = 0;
    for (int i = 1; i <= n; i++)
    {
        CODI_IDENTIFICACIO_MD &id = codis[kept];
        LlegeixCadenaINI(seccio, Numerada("code", i).c_str(), "", id.code, sizeof id.code, rel);
        if (EsCadenaEnBlanc(id.code))
        {
            id.code[0] = '\0';
            continue;
        }
        // Read with the number from the file, not the position in memory, so that it stays paired
        // with its code.
        LlegeixCadenaINI(seccio, Numerada("codeSpace", i).c_str(), "", id.codeSpace, sizeof id.codeSpace,
                         rel);
        kept++;
    }
    if (kept == 0)
    {
        free(codis);
        return true;
    }
    auto *petit = static_cast<CODI_IDENTIFICACIO_MD *>(realloc(codis, kept * sizeof(CODI_IDENTIFICACIO_MD)));
    c->identificador = petit ? petit : codis;
    c->nIdentificadors = kept;
    return true;
}

// An unknown role, no names and no online resources make a party empty. Its other contact data
// does not count.
bool EsResponsableBuit(const RESPONSABLE &r)
{
    return r.rol == ROL_RESPONSABLE_DESCONEGUT && !r.IndividualName[0] && !r.PositionName[0] &&
           !r.OrganisationName[0] && r.contacte.nOnlineResource == 0;
}

// Reads the numbered party sub-sections, keeping those that were read and are not empty. False
// means that memory ran out.
bool LlegeixOrganismes(const char *seccio, const char *rel, const SLOT_IDIOMA_MD *idiomes, uint32_t flags,
                       CITACIO_MD *c)
{
    std::string prefix = std::string(seccio) + ":" + PREFIX_ORGANISME_CITACIO;
    int n = ComptaSeccionsNumeradesINI(prefix.c_str(), rel);
    if (n <= 0) return true;
    auto *organismes = static_cast<RESPONSABLE *>(calloc(static_cast<size_t>(n), sizeof(RESPONSABLE)));
    if (!organismes)
    {
        MostraSenseMemoria();
        return false;
    }
    // The citation takes the array before it is filled, so the parties read before a failure stay
    // reachable and can be released with it.
    c->Organismes = organismes;
    uint32_t kept = 0;
    bool ok = true;
    for (int j = 1; j <= n && ok; j++)
    {
        RESPONSABLE &r = organismes[kept];
        // Needed on every turn, because a slot whose party was dropped is used again for the next
        // one.
        InicialitzaResponsable(&r);
        int resultat =
            LlegeixResponsableREL(&r, SeccioOrganisme(seccio, j).c_str(), rel, ROL_RESPONSABLE_DESCONEGUT,
                                  idiomes, flags, false, nullptr, 0, nullptr);
        // Ends the loop, but the lines below still run, so the half-read party is released and the
        // count covers just the complete ones.
        if (resultat == RESPONSABLE_REL_SENSE_MEMORIA) ok = false;
        if (resultat != RESPONSABLE_REL_LLEGIT || EsResponsableBuit(r))
            AlliberaResponsable(&r);
        else
            kept++;
    }
    c->nOrganismes = kept;
    if (kept == 0)
    {
        free(organismes);
        c->Organismes = nullptr;
    }
    return ok;
}

// The other details of a slot: a value that fitted is trimmed and kept when not blank, a longer
// one kept whole. False when memory ran out.
bool LlegeixDetalls(const char *seccio, const std::string &clau, const char *rel, char **text)
{
    char valor[MIDA_VALOR];
    char *llarg;
    *text = nullptr;
    if (!LlegeixValor(seccio, clau, rel, valor, &llarg)) return true;
    // The heap text passes to the citation, so it is not freed here.
    if (llarg)
    {
        *text = llarg;
        return true;
    }
    TreuBlancsExtrems(valor);
    if (EsCadenaEnBlanc(valor)) return true;
    *text = strdup(valor);
    if (!*text)
    {
        MostraSenseMemoria();
        return false;
    }
    return true;
}

// Keys of one section, stopping at the first failure (message 40 once).
class Escriptor
{
  public:
    Escriptor(const char *seccio, const char *rel) : m_seccio(seccio), m_rel(rel) {}

    void Escriu(const std::string &clau, const char *valor)
    {
        // A blank value leaves no key at all. No old value can remain under that key, because the
        // section was removed before the first write.
        if (m_errada || !valor || EsCadenaEnBlanc(valor)) return;
        if (!EscriuCadenaINI(m_seccio, clau.c_str(), valor, m_rel)) Falla();
    }
    // Written even when empty, so that a numbered family keeps its numbers.
    void EscriuSempre(const std::string &clau, const char *valor)
    {
        if (m_errada) return;
        if (!EscriuCadenaINI(m_seccio, clau.c_str(), valor ? valor : "", m_rel)) Falla();
    }
    void EscriuDates(const char *clau, const INTERVAL_DATES *dates, uint32_t n)
    {
        if (m_errada || n == 0 || !dates) return;
        char *text = nullptr;
        // The text may be partly built when this fails, so it is freed in that case too.
        if (EscriuLlistaIntervalsDates(&text, n, dates, false) != 0)
        {
            free(text);
            m_errada = true; // out of memory, already reported
            return;
        }
        // Freed when the write runs out of memory too.
        const std::unique_ptr<char, void (*)(void *)> allibera(text, free);
        Escriu(clau, text);
    }
    // Shows the message and sets the flag that turns every later write into a no-op, so one full
    // disk gives one message.
    void Falla()
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, m_rel);
        m_errada = true;
    }
    // A reference, so that failures in functions outside this class can stop the writing without a
    // message from here.
    bool &Errada() { return m_errada; }

  private:
    const char *m_seccio;
    const char *m_rel;
    bool m_errada = false;
};

// The lowest form of the set (bit k-1 for row k), or 0 for none.
uint32_t FormaPresentacioMinima(uint16_t formes)
{
    // Row 0 has no bit, so the search starts at 1. A set of 6 has the bits of rows 2 and 3 and
    // gives 2.
    for (uint32_t fila = 1; fila < N_FORMA_PRESENTACIO_ISO; fila++)
        if (formes & (1u << (fila - 1))) return fila;
    return 0;
}
} // namespace

// Absent dates and lists leave their fields alone, and lists that are read replace the pointers
// without freeing them. The citation must therefore arrive initialised and without lists of its
// own. After a return of 1 it keeps what was read so far, for the caller to release.
int LlegeixCitacioREL(CITACIO_MD *citacio, const char *seccio, const char *rel, const SLOT_IDIOMA_MD *idiomes,
                      uint32_t flags)
{
    if (!citacio || !seccio || !rel) return 0;
    PerCadaIdioma(idiomes, flags,
                  [&](int k, const char *sufix)
                  {
                      LlegeixCadenaINI(seccio, (std::string("Titol") + sufix).c_str(), "", citacio->Titol[k],
                                       sizeof citacio->Titol[k], rel);
                  });
    if (!LlegeixTitolsAlternatius(seccio, rel, citacio)) return 1;
    LlegeixData(seccio, "CreationDate", rel, &citacio->CreationDate);
    LlegeixDates(seccio, "ActualizationDate", rel, &citacio->ActualizationDate, &citacio->nActualizationDate);
    LlegeixDates(seccio, "PublicationDate", rel, &citacio->PublicationDate, &citacio->nPublicationDate);
    LlegeixData(seccio, "EditionDate", rel, &citacio->EditionDate);
    PerCadaIdioma(idiomes, flags,
                  [&](int k, const char *sufix)
                  {
                      LlegeixCadenaINI(seccio, (std::string("Edition") + sufix).c_str(), "",
                                       citacio->Edition[k], sizeof citacio->Edition[k], rel);
                  });
    if (!LlegeixIdentificadors(seccio, rel, citacio)) return 1;
    if (!LlegeixOrganismes(seccio, rel, idiomes, flags, citacio)) return 1;

    char valor[MIDA_VALOR];
    // The default "000" parses as 0, which is out of range, so an absent key leaves the form
    // unset.
    LlegeixCadenaINI(seccio, "PresentationFormCode", "000", valor, sizeof valor, rel);
    int codi;
    if (sscanf(valor, "%d", &codi) == 1 && codi >= 1 && codi < N_FORMA_PRESENTACIO_ISO)
    {
        // The code in the file is turned into a table row, and row k is kept as bit k - 1: row 3
        // is stored as 4.
        uint8_t fila = DonaIndexFormaPresentacio(static_cast<uint32_t>(codi));
        citacio->PresentationFormCode = static_cast<uint16_t>(1u << (fila - 1));
    }

    bool ok = true;
    PerCadaIdioma(idiomes, flags,
                  [&](int k, const char *sufix)
                  {
                      // The loop over languages cannot be left early, so after a failure the
                      // remaining slots are skipped by this test.
                      if (ok)
                          ok = LlegeixDetalls(seccio, std::string("OtherCitationDetails") + sufix, rel,
                                              &citacio->OtherCitationDetails.text[k]);
                  });
    if (!ok) return 1;
    PerCadaIdioma(idiomes, flags,
                  [&](int k, const char *sufix)
                  {
                      LlegeixCadenaINI(seccio, (std::string("CollectiveTitle") + sufix).c_str(), "",
                                       citacio->CollectiveTitle[k], sizeof citacio->CollectiveTitle[k], rel);
                  });
    LlegeixCadenaINI(seccio, "ISBN", "", citacio->ISBN, sizeof citacio->ISBN, rel);
    LlegeixCadenaINI(seccio, "ISSN", "", citacio->ISSN, sizeof citacio->ISSN, rel);
    return 0;
}

// Null arguments give 0 with nothing written. The writer's flag carries a failure through the
// steps, so most calls need no check of their own and the result is read at the end.
int EscriuCitacioREL(const CITACIO_MD *citacio, const char *seccio, const char *rel,
                     const SLOT_IDIOMA_MD *idiomes, uint32_t flags)
{
    if (!citacio || !seccio || !rel) return 0;
    Escriptor e(seccio, rel);
    // A null key removes the whole section, which clears the keys of values that are now unset.
    // Party sub-sections are sections of their own and are dealt with further down.
    if (!EscriuCadenaINI(seccio, nullptr, nullptr, rel))
    {
        e.Falla();
        return 1;
    }
    PerCadaIdioma(idiomes, flags,
                  [&](int k, const char *sufix)
                  { e.Escriu(std::string("Titol") + sufix, citacio->Titol[k]); });
    for (uint32_t i = 0; citacio->AlternateTitle && i < citacio->nAlternateTitle; i++)
        e.EscriuSempre(Numerada("AlternateTitle", i + 1), citacio->AlternateTitle[i].text);
    e.EscriuDates("CreationDate", &citacio->CreationDate, 1);
    e.EscriuDates("ActualizationDate", citacio->ActualizationDate, citacio->nActualizationDate);
    e.EscriuDates("PublicationDate", citacio->PublicationDate, citacio->nPublicationDate);
    e.EscriuDates("EditionDate", &citacio->EditionDate, 1);
    PerCadaIdioma(idiomes, flags,
                  [&](int k, const char *sufix)
                  { e.Escriu(std::string("Edition") + sufix, citacio->Edition[k]); });
    for (uint32_t i = 0; citacio->identificador && i < citacio->nIdentificadors; i++)
    {
        // The code is written even when empty to hold its number, while a blank codeSpace is left
        // out. Both use the same number, which is how reading pairs them.
        e.EscriuSempre(Numerada("code", i + 1), citacio->identificador[i].code);
        e.Escriu(Numerada("codeSpace", i + 1), citacio->identificador[i].codeSpace);
    }

    // A count without an array is taken as no parties, so the sections on file are then all
    // removed.
    uint32_t n_organismes = citacio->Organismes ? citacio->nOrganismes : 0;
    for (uint32_t j = 1; j <= n_organismes && !e.Errada(); j++)
        if (EscriuResponsableREL(&citacio->Organismes[j - 1], SeccioOrganisme(seccio, j).c_str(), rel,
                                 ROL_RESPONSABLE_DESCONEGUT, idiomes, flags) != 0)
            e.Errada() = true;
    // The sections of parties beyond these would be read back as the citation's.
    for (uint32_t j = n_organismes + 1; !e.Errada(); j++)
    {
        // If the file had 4 parties and the citation now has 2, sections 3 and 4 are removed and
        // the missing section 5 ends the loop.
        std::string s = SeccioOrganisme(seccio, j);
        if (!ExisteixSeccioINI(s.c_str(), rel)) break;
        // The online resources go before the party's own section. That section is what the loop
        // looks for, so if this step fails a later write still finds the party and can finish the
        // removal.
        if (EsborraSeccionsNumeradesINI((s + ":" + PREFIX_RECURS_EN_LINIA).c_str(), rel, 1, UINT_MAX) != 0)
            e.Errada() = true;
        else if (!EscriuCadenaINI(s.c_str(), nullptr, nullptr, rel))
            e.Falla();
    }

    // The file holds a single form, so a set with several is reduced to its lowest row. An empty
    // set writes no key, which reads back as unset.
    uint32_t forma = FormaPresentacioMinima(citacio->PresentationFormCode);
    if (forma != 0)
    {
        char codi[16];
        snprintf(codi, sizeof codi, FORMAT_CODI_ISO, FORMA_PRESENTACIO_ISO[forma].codi);
        e.Escriu("PresentationFormCode", codi);
    }
    PerCadaIdioma(
        idiomes, flags,
        [&](int k, const char *sufix)
        { e.Escriu(std::string("OtherCitationDetails") + sufix, citacio->OtherCitationDetails.text[k]); });
    PerCadaIdioma(idiomes, flags,
                  [&](int k, const char *sufix)
                  { e.Escriu(std::string("CollectiveTitle") + sufix, citacio->CollectiveTitle[k]); });
    e.Escriu("ISBN", citacio->ISBN);
    e.Escriu("ISSN", citacio->ISSN);
    // The flag covers every write since the section was removed. After a failure the section may
    // hold just the keys written before it.
    return e.Errada() ? 1 : 0;
}
