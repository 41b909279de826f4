// Writing a lineage into the sections of a ".rel" (see lineage_rel.h).
#include "docrel/lineage_rel.h"

#include "docrel/citation_rel.h"
#include "docrel/responsible_parties_rel.h"
#include "docrel/secret_masking.h"
#include "general/file_operations.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Processes of one level written at most; beyond, the file would not be read back sensibly.
const uint32_t MAXIM_PROCESSOS_NIVELL = 100000;
// This bound is exclusive and refuses the whole list before any entry is written, whereas the
// limit on processes stops part way and keeps the ones already written.
const uint32_t MAXIM_ENTRADES_SORTIDES = 10000000;
const char MODUL[] = "lineage_rel_write";

// One writing pass: the file, the mark written, the numbers given so far and the first failure.
struct ESCRIPTURA
{
    // Root of the numbered names. Sections are numbered under it however deep their element is
    // nested, so a process inside a source is also "B:PROCESS<k>".
    const char *base;
    const char *rel;
    // Processes and sources listed in a level are written only when their own mark equals this
    // one.
    uint8_t marca;
    const SLOT_IDIOMA_MD *idiomes;
    uint32_t flags;
    // Belongs to the caller and may be shared by several passes. Nested levels draw from the same
    // counters, which keeps a number from being given twice under one base.
    COMPTADORS_LLINATGE_REL *comptadors;
    // Once set it stays set, and the writing and deleting methods below do nothing more. Steps can
    // therefore follow one another unchecked, with a single test at the end.
    bool errada = false;

    // The message appears at most once per pass. Places where the cause has already been told set
    // the flag directly instead of coming here.
    void Falla()
    {
        if (!errada) MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
        errada = true;
    }
    // A null value deletes the key.
    void Escriu(const std::string &seccio, const char *clau, const char *valor)
    {
        if (errada) return;
        std::string protegit;
        if (valor)
        {
            // A value that begins and ends with a quote would lose them on its way to the file.
            protegit = valor;
            // The text 'abc' with its own quotes goes out as "'abc'", so losing the outer pair
            // gives back the original. A lone quote has length 1 and is left as it is.
            size_t n = protegit.size();
            if (n >= 2 && (protegit[0] == '"' || protegit[0] == '\'') && protegit[n - 1] == protegit[0])
                protegit = "\"" + protegit + "\"";
        }
        if (!EscriuCadenaINI(seccio.c_str(), clau, valor ? protegit.c_str() : nullptr, rel)) Falla();
    }
    void EsborraSeccio(const std::string &seccio)
    {
        if (!errada && !EscriuCadenaINI(seccio.c_str(), nullptr, nullptr, rel)) Falla();
    }
    // Deletes the section and every section below it ("<seccio>:...").
    void EsborraArbreSeccio(const std::string &seccio)
    {
        if (errada) return;
        size_t n = 0;
        // The colon closes the name: the tree of "B:PROCESS1" takes in "B:PROCESS1:INOUT1" but not
        // "B:PROCESS10".
        char **llista = DonaSeccionsAmbPrefixINI(rel, &n, (seccio + ":").c_str(), false);
        if (!llista)
        {
            errada = true;
            return;
        }
        for (size_t i = 0; i < n; i++)
            EsborraSeccio(llista[i]);
        // Reached also when a deletion has failed, since the loop then runs on without effect, so
        // the list is freed either way.
        AlliberaVectorCadenes(llista, &n);
        EsborraSeccio(seccio);
    }
};

std::string Subseccio(const std::string &seccio, const char *nom)
{
    return seccio + ":" + nom;
}

std::string SeccioNumerada(const char *base, const char *prefix, uint32_t n)
{
    return std::string(base) + ":" + prefix + std::to_string(n);
}

// The path relative to the folder of the file being written, when it can be.
std::string CamiRelatiu(const char *cami, const char *rel)
{
    // The path is made relative in place, hence the local copy; the caller's text stays untouched.
    char copia[MIDA_CAMI];
    CopiaCadenaLimitada(copia, cami, sizeof copia);
    std::string carpeta = DonaDirectoriDeCami(rel);
    FesCamiRelatiu(carpeta.c_str(), copia);
    return copia;
}

// Every numbered section of the family (B:PROCESS<k>..., B:SOURCE<n>...) with what lies below.
void EsborraFamilia(ESCRIPTURA &e, const char *prefix)
{
    // Subsections such as "B:PROCESS1:INOUT1" share the prefix and the digit, so they are in the
    // list themselves and each is deleted singly. The digit test spares other names that merely
    // begin the same way.
    std::string inici = std::string(e.base) + ":" + prefix;
    size_t n = 0;
    char **llista = DonaSeccionsAmbPrefixINI(e.rel, &n, inici.c_str(), false);
    if (!llista)
    {
        e.errada = true;
        return;
    }
    for (size_t i = 0; i < n && !e.errada; i++)
        if (isdigit(static_cast<unsigned char>(llista[i][inici.size()]))) e.EsborraSeccio(llista[i]);
    AlliberaVectorCadenes(llista, &n);
}

// Stale sections <inici><k> from `primer` on while they exist, with their subsections when
// `arbre`.
void EsborraNumeradesSobrants(ESCRIPTURA &e, const std::string &inici, uint32_t primer, bool arbre)
{
    // Stops at the first number without a section. Starting at 4 with sections 4, 5 and 7, it
    // deletes 4 and 5 and leaves 7, so it suits only families numbered without gaps.
    for (uint32_t k = primer; !e.errada; k++)
    {
        std::string s = inici + std::to_string(k);
        if (!ExisteixSeccioINI(s.c_str(), e.rel)) break;
        if (arbre)
            e.EsborraArbreSeccio(s);
        else
            e.EsborraSeccio(s);
    }
}

// Stale sections B:<prefix><k> from `primer` on while they exist, each with its subsections.
void EsborraSobrants(ESCRIPTURA &e, const char *prefix, uint32_t primer)
{
    EsborraNumeradesSobrants(e, std::string(e.base) + ":" + prefix, primer, true);
}

void AfegeixALlista(std::string &llista, uint32_t numero)
{
    if (!llista.empty()) llista += ",";
    llista += std::to_string(numero);
}

// Declared ahead because the writers call each other in a ring: a process writes its inputs and
// outputs, these may write a source, and a source writes the processes and sources of its own
// level.
int EscriuProces(const PROCES_LLINATGE *proces, const std::string &seccio, ESCRIPTURA &e);
int EscriuFont(const FONT_LLINATGE *font, const std::string &seccio, ESCRIPTURA &e);

// Each process takes its number before its contents are written. If process 1 has an input whose
// source holds a process, that one becomes 2 and the next sibling 3, so the owner's list reads
// "1,3".
int EscriuProcessos(const NIVELL_LLINATGE *nivell, const std::string &propietaria, ESCRIPTURA &e)
{
    std::string llista;
    uint32_t escrits = 0;
    for (uint32_t i = 0; nivell->proces && i < nivell->nProcessos && !e.errada; i++)
    {
        // Skipped processes take no number and do not count towards the limit.
        if (nivell->proces[i].marca != e.marca) continue;
        if (escrits == MAXIM_PROCESSOS_NIVELL)
        {
            // Only the loop ends here: the processes already written are still listed and the pass
            // is not marked as failed.
            ErrorIntern(__LINE__, MODUL);
            break;
        }
        escrits++;
        uint32_t k = ++e.comptadors->processos;
        AfegeixALlista(llista, k);
        if (EscriuProces(&nivell->proces[i], SeccioNumerada(e.base, "PROCESS", k), e) != 0) return 1;
    }
    // Known only once the elements are written, as nesting decides their numbers. With nothing to
    // list, the key of an earlier write is removed.
    e.Escriu(propietaria, "processes", llista.empty() ? nullptr : llista.c_str());
    // A nested level also cleans up from here. It cannot remove what this pass wrote, because the
    // numbers given so far do not exceed the counter; later siblings write their sections
    // afterwards.
    EsborraSobrants(e, "PROCESS", e.comptadors->processos + 1);
    return e.errada ? 1 : 0;
}

// Shares its counter with the sources owned by inputs and outputs. If the processes were written
// first and one of them took SOURCE1, the first source listed here is SOURCE2 and the list reads
// "2".
int EscriuFonts(const NIVELL_LLINATGE *nivell, const std::string &propietaria, ESCRIPTURA &e)
{
    // The list grows as it needs: a level may list any number of sources.
    std::string llista;
    for (uint32_t i = 0; nivell->font && i < nivell->nFonts && !e.errada; i++)
    {
        if (nivell->font[i].marca != e.marca) continue;
        uint32_t n = ++e.comptadors->fonts;
        AfegeixALlista(llista, n);
        if (EscriuFont(&nivell->font[i], SeccioNumerada(e.base, "SOURCE", n), e) != 0) return 1;
    }
    e.Escriu(propietaria, "sources", llista.empty() ? nullptr : llista.c_str());
    EsborraSobrants(e, "SOURCE", e.comptadors->fonts + 1);
    return e.errada ? 1 : 0;
}

void EscriuOrganismes(const PROCES_LLINATGE *proces, const std::string &seccio, ESCRIPTURA &e)
{
    uint32_t n = proces->organisme ? proces->nOrganismes : 0;
    // The temporary string lives until the call ends, so its pointer can be passed directly. The
    // same holds for the other conditional values in these writers.
    e.Escriu(seccio, "nOrganismes", n ? std::to_string(n).c_str() : nullptr);
    for (uint32_t j = 1; j <= n && !e.errada; j++)
        if (EscriuResponsableREL(
                &proces->organisme[j - 1],
                Subseccio(seccio, PREFIX_ORGANISME_CITACIO).append(std::to_string(j)).c_str(), e.rel,
                ROL_RESPONSABLE_PROCESSADOR, e.idiomes, e.flags & LLINATGE_REL_SUFIX_PRIMER) != 0)
            e.errada = true; // the party writer has told why
    // With two parties written, cleaning starts at the third. With none, all consecutive sections
    // from the first go.
    EsborraNumeradesSobrants(e, Subseccio(seccio, PREFIX_ORGANISME_CITACIO), n + 1, true);
}

// Negative tolerances are left out whole, so that what is written reads back: the reader takes
// no tolerance without a value not below 0.
void EscriuTolerancies(const PROCES_LLINATGE *proces, const std::string &seccio, ESCRIPTURA &e)
{
    std::string s = Subseccio(seccio, "TOLERANCE");
    // The tolerances are numbered keys of a single section, so emptying it first keeps a shorter
    // list from leaving old pairs at the end.
    e.EsborraSeccio(s);
    uint32_t i = 0;
    for (uint32_t t = 0; proces->tolerancia && t < proces->nTolerancies && !e.errada; t++)
    {
        const TOLERANCIA_PROCES &tol = proces->tolerancia[t];
        // Written as a negation so that NaN is left out too. Since i counts only what is written,
        // the values -1, 0.5 and 2 give value1=0.5 and value2=2, without a gap.
        if (!(tol.valor >= 0)) continue;
        char valor[64];
        // Four significant digits are kept: 12.3456 is written as 12.35.
        snprintf(valor, sizeof valor, "%.4g", tol.valor);
        valor[20] = '\0';
        i++;
        e.Escriu(s, ("name" + std::to_string(i)).c_str(), tol.nom);
        e.Escriu(s, ("value" + std::to_string(i)).c_str(), valor);
    }
}

int EscriuEntradesSortides(const PROCES_LLINATGE *proces, const std::string &seccio, ESCRIPTURA &e);

// Fills the section of one process, replacing or deleting key by key because the section may
// already exist. Inputs and outputs come last, as they can open further numbered sections under
// the base.
int EscriuProces(const PROCES_LLINATGE *proces, const std::string &seccio, ESCRIPTURA &e)
{
    EscriuOrganismes(proces, seccio, e);
    // The parties have their own numbered subsections, so a single key left from before is
    // removed.
    e.Escriu(seccio, "organisation", nullptr);
    // The masked copy supplies the text, but the original pointer decides whether the key is
    // written or deleted. The run-time parameters below follow the same pattern.
    std::string history = EmmascaraSecretsLiniaOrdres(proces->history);
    e.Escriu(seccio, "history", proces->history ? history.c_str() : nullptr);
    e.Escriu(seccio, "purpose", proces->purpose);
    char *data = nullptr;
    if (EscriuLlistaIntervalsDates(&data, 1, &proces->date, false) != 0)
    {
        e.errada = true; // out of memory, already told
        return 1;
    }
    {
        // Freed when the write runs out of memory too.
        const std::unique_ptr<char, void (*)(void *)> allibera(data, free);
        e.Escriu(seccio, "date", data && !EsCadenaEnBlanc(data) ? data : nullptr);
    }
    EscriuTolerancies(proces, seccio, e);
    std::string parametres = EmmascaraSecretsLiniaOrdres(proces->runTimeParameters);
    e.Escriu(seccio, "runTimeParameters", proces->runTimeParameters ? parametres.c_str() : nullptr);
    e.Escriu(seccio, "NomFitxer",
             EsCadenaEnBlanc(proces->NomFitxer) ? nullptr : CamiRelatiu(proces->NomFitxer, e.rel).c_str());
    std::string s = Subseccio(seccio, "SOFTWARE_REFERENCE");
    // Goes first even when there is no reference now, so nothing of an earlier citation remains or
    // mixes with the new one.
    e.EsborraArbreSeccio(s);
    if (!e.errada && proces->SoftwareReference &&
        EscriuCitacioREL(proces->SoftwareReference, s.c_str(), e.rel, e.idiomes,
                         e.flags & LLINATGE_REL_SUFIX_PRIMER) != 0)
        e.errada = true; // the citation writer has told why
    if (e.errada) return 1;
    return EscriuEntradesSortides(proces, seccio, e);
}

// Writes one input or output. Its section is not emptied beforehand, so each branch also deletes
// the keys that do not apply to it.
int EscriuEntradaSortida(const ENTRADA_SORTIDA_PROCES *entrada, const std::string &seccio, ESCRIPTURA &e)
{
    e.Escriu(seccio, "identifier",
             EsCadenaEnBlanc(entrada->identificador) ? nullptr : entrada->identificador);
    e.Escriu(seccio, "sentit", entrada->sentit ? std::to_string(entrada->sentit).c_str() : nullptr);
    char tipus[2] = {static_cast<char>(entrada->TipusValor), '\0'};
    e.Escriu(seccio, "TypeValues", entrada->TipusValor ? tipus : nullptr);
    // The long value wins whenever its pointer is set, even if its text is empty.
    const char *valor = entrada->ValorLlarg ? entrada->ValorLlarg : entrada->valor;
    // A blank value is not masked, so it still leads to the key being deleted and does not look
    // like a hidden value.
    if (EsIdentificadorSecret(entrada->identificador) && !EsCadenaEnBlanc(valor)) valor = MASCARA_SECRET;
    e.Escriu(seccio, "ResultValue", EsCadenaEnBlanc(valor) ? nullptr : valor);
    // Unknown units ("?") remove the key, while an empty text is passed on, which keeps the two
    // cases apart.
    e.Escriu(seccio, "ResultUnits", strcmp(entrada->unitats, "?") == 0 ? nullptr : entrada->unitats);
    if (entrada->TipusValor != TIPUS_VALOR_ES_FONT)
    {
        e.Escriu(seccio, "source", nullptr);
        return e.errada ? 1 : 0;
    }
    // Without a source of its own, the entry gets a fixed marker in place of a number and no
    // source section is written.
    if (!entrada->font)
    {
        e.Escriu(seccio, "source", FONT_LLINATGE_PARE);
        return e.errada ? 1 : 0;
    }
    // Kept in a local variable because writing the source may advance the counter for sources
    // nested inside it.
    uint32_t n = ++e.comptadors->fonts;
    e.Escriu(seccio, "source", std::to_string(n).c_str());
    if (e.errada) return 1;
    // Written whatever its mark: it belongs to this input or output.
    return EscriuFont(entrada->font, SeccioNumerada(e.base, "SOURCE", n), e);
}

int EscriuEntradesSortides(const PROCES_LLINATGE *proces, const std::string &seccio, ESCRIPTURA &e)
{
    uint32_t n = proces->EntradaSortida ? proces->nEntradesSortides : 0;
    // Returns 1 without marking the pass, so callers have to look at the result and not only at
    // the flag.
    if (n >= MAXIM_ENTRADES_SORTIDES)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    std::string prefix = Subseccio(seccio, "INOUT");
    for (uint32_t i = 0; i < n; i++)
        if (EscriuEntradaSortida(&proces->EntradaSortida[i], prefix + std::to_string(i + 1), e) != 0)
            return 1;
    // No subsections are searched for here: a source used by an entry lies under the base as
    // "B:SOURCE<n>", not below the entry.
    EsborraNumeradesSobrants(e, prefix, n + 1, false);
    return e.errada ? 1 : 0;
}

// A source takes one of two forms: a reference to an associated ".rel", or its own file name plus
// a nested level written by recursion. The nesting must be finite, with no source reaching itself.
int EscriuFont(const FONT_LLINATGE *font, const std::string &seccio, ESCRIPTURA &e)
{
    if (*font->AssociatRel)
    {
        e.Escriu(seccio, "AssociatRel", CamiRelatiu(font->AssociatRel, e.rel).c_str());
        // The data file is left out only when it is the one data file of the associated ".rel"
        // (a lookup without result stands for that file itself), so that reading it back gives it.
        uint32_t n = 0;
        char unic[MIDA_CAMI];
        if (!DonaFitxersDadesRelLlinatge(font->AssociatRel, &n, unic))
        {
            n = 1;
            CopiaCadenaLimitada(unic, font->AssociatRel, sizeof unic);
        }
        // Only a definite match (result 1) makes the name redundant. If the associated file has
        // two data files, the name is written even when it is one of them, since the reference
        // alone would not tell which.
        const bool sobra = n == 1 && (EsCadenaEnBlanc(font->NomFitxer) ||
                                      EsMateixFitxer(unic, font->NomFitxer, false, nullptr) == 1);
        e.Escriu(seccio, "NomFitxer",
                 sobra || EsCadenaEnBlanc(font->NomFitxer) ? nullptr
                                                           : CamiRelatiu(font->NomFitxer, e.rel).c_str());
        // Its own lineage stays in the associated file.
        e.Escriu(seccio, "processes", nullptr);
        e.Escriu(seccio, "sources", nullptr);
        return e.errada ? 1 : 0;
    }
    // Removed explicitly, because a value left in a reused section would turn this source into a
    // reference.
    e.Escriu(seccio, "AssociatRel", nullptr);
    e.Escriu(seccio, "NomFitxer",
             EsCadenaEnBlanc(font->NomFitxer) ? nullptr : CamiRelatiu(font->NomFitxer, e.rel).c_str());
    if (e.errada) return 1;
    if (EscriuProcessos(&font->nivell, seccio, e) != 0) return 1;
    return EscriuFonts(&font->nivell, seccio, e);
}

// The pass keeps the pointers it is given, so the strings, language slots and counters must
// outlive it.
ESCRIPTURA Escriptura(const char *base, const char *rel, uint8_t marca, const SLOT_IDIOMA_MD *idiomes,
                      uint32_t flags, COMPTADORS_LLINATGE_REL *comptadors)
{
    ESCRIPTURA e;
    e.base = base;
    e.rel = rel;
    e.marca = marca;
    e.idiomes = idiomes;
    e.flags = flags;
    e.comptadors = comptadors;
    return e;
}

// A public entry's pass: checks its arguments and writes the element with a pass of its own.
template <typename ELEMENT>
int EscriuAmbPas(int (*escriu)(const ELEMENT *, const std::string &, ESCRIPTURA &), const ELEMENT *element,
                 const char *seccio, const char *base, const char *rel, uint8_t marca,
                 const SLOT_IDIOMA_MD *idiomes, uint32_t flags, COMPTADORS_LLINATGE_REL *comptadors)
{
    // The language slots are not checked here. Each entry starts with a clear failure flag, so
    // between calls only the counters carry over and the caller must check each result.
    if (!element || !seccio || !base || !rel || !comptadors) return 1;
    ESCRIPTURA e = Escriptura(base, rel, marca, idiomes, flags, comptadors);
    return escriu(element, seccio, e);
}
} // namespace

int EscriuLlinatgeREL(const LLINATGE *llinatge, const char *rel, const SLOT_IDIOMA_MD *idiomes,
                      uint32_t flags)
{
    return EscriuLlinatgeSeccioREL(llinatge, SECCIO_LLINATGE_REL, rel, idiomes, flags);
}

// Replaces a whole lineage: the section is both the owner of the lists and the base of the
// numbered names. The level is written only after cleaning up and writing the texts.
int EscriuLlinatgeSeccioREL(const LLINATGE *llinatge, const char *seccio, const char *rel,
                            const SLOT_IDIOMA_MD *idiomes, uint32_t flags)
{
    if (!llinatge || !seccio || !rel) return 1;
    // These counters only complete the pass used for cleaning and texts; the numbering starts
    // afresh in EscriuNivellLlinatgeREL.
    COMPTADORS_LLINATGE_REL comptadors{};
    ESCRIPTURA e = Escriptura(seccio, rel, 0, idiomes, flags, &comptadors);
    // Every numbered section of an earlier lineage goes, also those beyond a gap, so that none
    // is left behind to be read as part of this one.
    e.EsborraSeccio(seccio);
    EsborraFamilia(e, "PROCESS");
    EsborraFamilia(e, "SOURCE");
    e.EsborraSeccio(seccio);
    bool primer = (flags & LLINATGE_REL_SUFIX_PRIMER) != 0;
    // The same index selects the language and its text, so both arrays must be in the same order.
    // Slots without a code are skipped.
    for (int k = 0; idiomes && k < N_SLOTS_IDIOMA_MD && !e.errada; k++)
    {
        if (EsCadenaEnBlanc(idiomes[k].codi)) continue;
        std::string sufix = DonaSufixIdiomaLlistaMD(idiomes, k, primer);
        // Texts with another origin are not written, and since the section was deleted above,
        // their keys are absent.
        if (llinatge->OrigenLineageStatement == 0)
            e.Escriu(seccio, ("LineageStatement" + sufix).c_str(), llinatge->LineageStatement.text[k]);
        if (llinatge->OrigenDescripcioFonts == 0)
            e.Escriu(seccio, ("DescripcioFonts" + sufix).c_str(), llinatge->DescripcioFonts.text[k]);
    }
    if (e.errada) return 1;
    return EscriuNivellLlinatgeREL(llinatge, seccio, seccio, rel, 0, idiomes, flags);
}

// Numbers from 1 under the base, so a second call with the same base reuses the sections of the
// first. Processes go before sources, with the counters linking both steps.
int EscriuNivellLlinatgeREL(const LLINATGE *llinatge, const char *propietaria, const char *base,
                            const char *rel, uint8_t marca, const SLOT_IDIOMA_MD *idiomes, uint32_t flags)
{
    if (!llinatge || !propietaria || !base || !rel) return 1;
    COMPTADORS_LLINATGE_REL comptadors{};
    if (EscriuProcessosREL(&llinatge->nivell, propietaria, base, rel, marca, idiomes, flags, &comptadors) !=
        0)
        return 1;
    return EscriuFontsREL(&llinatge->nivell, propietaria, base, rel, marca, idiomes, flags, &comptadors);
}

// The counters must already cover the numbers in use under the base, because the sections after
// the last one given are treated as left over and deleted.
int EscriuProcessosREL(const NIVELL_LLINATGE *nivell, const char *propietaria, const char *base,
                       const char *rel, uint8_t marca, const SLOT_IDIOMA_MD *idiomes, uint32_t flags,
                       COMPTADORS_LLINATGE_REL *comptadors)
{
    return EscriuAmbPas(EscriuProcessos, nivell, propietaria, base, rel, marca, idiomes, flags, comptadors);
}

int EscriuFontsREL(const NIVELL_LLINATGE *nivell, const char *propietaria, const char *base, const char *rel,
                   uint8_t marca, const SLOT_IDIOMA_MD *idiomes, uint32_t flags,
                   COMPTADORS_LLINATGE_REL *comptadors)
{
    return EscriuAmbPas(EscriuFonts, nivell, propietaria, base, rel, marca, idiomes, flags, comptadors);
}

// Writes the process whatever its own mark; the mark filters only the levels nested in it. Adding
// its number to the owner's list is up to the caller.
int EscriuProcesREL(const PROCES_LLINATGE *proces, const char *seccio, const char *base, const char *rel,
                    uint8_t marca, const SLOT_IDIOMA_MD *idiomes, uint32_t flags,
                    COMPTADORS_LLINATGE_REL *comptadors)
{
    return EscriuAmbPas(EscriuProces, proces, seccio, base, rel, marca, idiomes, flags, comptadors);
}

int EscriuEntradesSortidesREL(const PROCES_LLINATGE *proces, const char *seccio_proces, const char *base,
                              const char *rel, uint8_t marca, const SLOT_IDIOMA_MD *idiomes, uint32_t flags,
                              COMPTADORS_LLINATGE_REL *comptadors)
{
    return EscriuAmbPas(EscriuEntradesSortides, proces, seccio_proces, base, rel, marca, idiomes, flags,
                        comptadors);
}

// Here the section is that of the entry itself, whereas EscriuEntradesSortidesREL takes the
// section of the process and adds the numbered part.
int EscriuEntradaSortidaREL(const ENTRADA_SORTIDA_PROCES *entrada, const char *seccio, const char *base,
                            const char *rel, uint8_t marca, const SLOT_IDIOMA_MD *idiomes, uint32_t flags,
                            COMPTADORS_LLINATGE_REL *comptadors)
{
    return EscriuAmbPas(EscriuEntradaSortida, entrada, seccio, base, rel, marca, idiomes, flags, comptadors);
}

int EscriuFontREL(const FONT_LLINATGE *font, const char *seccio, const char *base, const char *rel,
                  uint8_t marca, const SLOT_IDIOMA_MD *idiomes, uint32_t flags,
                  COMPTADORS_LLINATGE_REL *comptadors)
{
    return EscriuAmbPas(EscriuFont, font, seccio, base, rel, marca, idiomes, flags, comptadors);
}
