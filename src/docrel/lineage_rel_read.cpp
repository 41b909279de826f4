// Reading a lineage from the sections of a ".rel" (see lineage_rel.h).
#include "docrel/lineage_rel.h"

#include "docrel/citation_rel.h"
#include "docrel/lineage_edit.h"
#include "docrel/responsible_parties_rel.h"
#include "docrel/sibling_bands.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_versions.h"
#include "win32/codepages.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
// Rebuilds the tree of processes, inputs, outputs and sources from flat numbered sections. The
// reading is recursive: a list of numbers becomes an array of records, a process reads its inputs
// and outputs, and an input or a source can open further lists, in the same file or in an
// associated one. A LECTURA carries the file, the section prefix and the top of the tree down the
// recursion, while the shared set g_en_lectura holds the sections in progress. New arrays are
// attached to their owner before their records are read, because the test on associated files
// finds a source by walking down from the top.
const size_t MIDA_VALOR = 512;
// Beyond this many inputs and outputs (or numbered processes) a file is taken as damaged.
const uint32_t MAXIM_ENTRADES_SORTIDES = 10000000;
// Exactly 100000 parties are still accepted; one more makes the count a bad value, and the process
// is then read without parties.
const uint32_t MAXIM_ORGANISMES = 100000;
const char MODUL[] = "lineage_rel_read";

// The sections being read, by file and section: a section met again while it is being read
// would make the reading endless.
std::set<std::string> g_en_lectura;

// Marks a section as being read for as long as the object lives, so the marks nest as the reading
// does. The constructor stops nothing by itself: the caller has to test Nova() before it reads.
class SeccioEnLectura
{
  public:
    SeccioEnLectura(const char *rel, const std::string &seccio)
    {
        m_clau = std::string(rel ? rel : "") + "|" + seccio;
        // Folding the case makes "PROCESS1" and "process1" one key, so a loop is still recognised
        // when the file spells the same section in two ways.
        for (char &c : m_clau)
            c = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(c)));
        m_nova = g_en_lectura.insert(m_clau).second;
    }
    ~SeccioEnLectura()
    {
        // Only the object that inserted the key removes it. If an inner object that found the key
        // taken erased it too, the outer reading would lose its mark and the next turn of the loop
        // would pass as new.
        if (m_nova) g_en_lectura.erase(m_clau);
    }
    // A copy would erase the key when the first of the two objects dies, while the section is
    // still being read.
    SeccioEnLectura(const SeccioEnLectura &) = delete;
    SeccioEnLectura &operator=(const SeccioEnLectura &) = delete;
    // False when the section was already being read.
    bool Nova() const { return m_nova; }

  private:
    std::string m_clau;
    bool m_nova;
};

// With "QUALITY:LINEAGE" and "PROCESS" this gives "QUALITY:LINEAGE:PROCESS", to which callers
// append the number.
std::string Subseccio(const char *seccio, const char *nom)
{
    return std::string(seccio) + ":" + nom;
}

// A value of any length; false when the key is absent.
bool LlegeixValorLlarg(const char *seccio, const char *clau, const char *rel, std::string &valor)
{
    // The absent mark is passed as the default value, which tells a missing key from one that is
    // present but empty. When the key is missing `valor` keeps what it had, and callers count on
    // that.
    std::string llegit = LlegeixValorSencerINI(seccio, clau, VALOR_CLAU_ABSENT_INI, rel);
    if (llegit == VALOR_CLAU_ABSENT_INI) return false;
    valor = std::move(llegit);
    return true;
}

// A present, non-empty value as a new owned text; false when memory ran out (message shown).
bool LlegeixTextPropi(const char *seccio, const char *clau, const char *rel, char **desti)
{
    // An absent or empty key is no failure: the result is true and `*desti` is untouched. The
    // pointer must be null on entry, since a new text replaces it without a free.
    std::string valor;
    if (!LlegeixValorLlarg(seccio, clau, rel, valor) || valor.empty()) return true;
    *desti = strdup(valor.c_str());
    if (!*desti)
    {
        MostraSenseMemoria();
        return false;
    }
    return true;
}

std::string FolderDe(const char *rel)
{
    return DonaDirectoriDeCami(rel);
}

// A path of the file made absolute from the folder of the ".rel" when not blank.
void LlegeixCami(const char *seccio, const char *clau, const char *rel, char *cami)
{
    // `cami` must have room for MIDA_CAMI bytes, as its size is not passed.
    LlegeixCadenaINI(seccio, clau, "", cami, MIDA_CAMI, rel);
    if (EsCadenaEnBlanc(cami))
    {
        cami[0] = '\0';
        return;
    }
    std::string carpeta = FolderDe(rel);
    char copia[MIDA_CAMI];
    // The conversion works on a copy, so that when it fails `cami` still holds the path as the
    // file writes it.
    CopiaCadenaLimitada(copia, cami, sizeof copia);
    if (ResolCamiRelatiu(carpeta.c_str(), copia, true)) CopiaCadenaLimitada(cami, copia, MIDA_CAMI);
}

// The items of a list such as "1,3,5": trimmed, blank ones skipped, each cut to 11 characters.
std::vector<std::string> ItemsLlista(const std::string &llista)
{
    std::vector<std::string> items;
    size_t inici = 0;
    // The test is "<=" so that the text after the last comma is taken as well; the loop ends
    // because `inici` then becomes size + 1. For "1, 3,,5" the items are "1", "3" and "5".
    while (inici <= llista.size())
    {
        size_t coma = llista.find(',', inici);
        if (coma == std::string::npos) coma = llista.size();
        std::string item = llista.substr(inici, coma - inici);
        TreuBlancsExtrems(item.data());
        // The trimming works on the buffer as a C string and cannot change the length that
        // std::string keeps, so it is set again here; otherwise a blank item would not count as
        // empty.
        item.resize(strlen(item.c_str()));
        if (!item.empty()) items.push_back(item.substr(0, 11));
        inici = coma + 1;
    }
    return items;
}

// Frees nothing: a process that owns memory must go through AlliberaProcesLlinatge first. The date
// is set apart because an empty interval comes from its own initialiser and not from the zeros.
void BuidaProces(PROCES_LLINATGE *proces)
{
    memset(proces, 0, sizeof *proces);
    InicialitzaIntervalDates(&proces->date);
}

// Reads into a slot the records a list names; a record not read is left out and the next one
// takes its place. The array is attached before reading, so that the loop test sees the tree.
template <typename T, typename LLEGEIX, typename ALLIBERA>
int LlegeixLlista(T **array, uint32_t *n, const char *clau_llista, const char *prefix,
                  const char *propietaria, const char *base, const char *rel, LLEGEIX llegeix,
                  ALLIBERA allibera)
{
    *array = nullptr;
    *n = 0;
    // An absent or blank list is a normal empty level: null array, count 0 and result 0.
    std::string llista;
    if (!LlegeixValorLlarg(propietaria, clau_llista, rel, llista) || EsCadenaEnBlanc(llista.c_str()))
        return 0;
    std::vector<std::string> items = ItemsLlista(llista);
    if (items.empty()) return 0;
    // Allocated once for the whole list and not resized while reading, so the address of a record
    // stays fixed. The loop test identifies a source by its address. The zeros let it walk over
    // slots not yet filled.
    T *nou = static_cast<T *>(calloc(items.size(), sizeof(T)));
    if (!nou)
    {
        MostraSenseMemoria();
        return 1;
    }
    *array = nou;
    *n = static_cast<uint32_t>(items.size());
    // Index of the slot being filled and count of records kept. If the list is "1,3,5" and section
    // 3 cannot be read, record 5 goes to slot 1 and the final count is 2.
    uint32_t llegits = 0;
    for (const std::string &item : items)
    {
        std::string seccio = std::string(base) + ":" + prefix + item;
        // The mark lasts for one turn of the loop. A number repeated side by side, as in "2,2", is
        // therefore read twice, and only a section that contains itself is cut.
        SeccioEnLectura guarda(rel, seccio);
        if (!guarda.Nova())
        {
            // A damaged file whose list leads back to a section being read.
            MostraErrorValorClau(item.c_str(), clau_llista, propietaria, rel);
            continue;
        }
        if (llegeix(&nou[llegits], seccio.c_str()) == 0)
            llegits++;
        else
        {
            // A reader that fails leaves its partial texts and arrays in the record. They are
            // released here and the slot zeroed, so that the next item starts clean.
            allibera(&nou[llegits]);
            memset(&nou[llegits], 0, sizeof(T));
        }
    }
    *n = llegits;
    // During the reading the count was the length of the list; now it is the number kept. With
    // none kept the array goes too, so that a null array and a zero count go together.
    if (llegits == 0)
    {
        free(nou);
        *array = nullptr;
    }
    // A record that could not be read does not reach the caller as an error; only failing to
    // allocate the array returns 1.
    return 0;
}

// ---- the loop test ----

bool FontDinsNivell(const NIVELL_LLINATGE *nivell, const FONT_LLINATGE *font);

// Compares addresses, not contents: two sources with equal data are still different nodes of the
// tree.
bool FontDinsFont(const FONT_LLINATGE *contenidor, const FONT_LLINATGE *font)
{
    return contenidor == font || FontDinsNivell(&contenidor->nivell, font);
}

bool FontDinsNivell(const NIVELL_LLINATGE *nivell, const FONT_LLINATGE *font)
{
    // The pointer is tested along with the count because the walk runs over a tree that is still
    // being filled. Sources hang from the inputs and outputs of a process as well as from the
    // level's own list, so both branches are searched.
    for (uint32_t p = 0; nivell->proces && p < nivell->nProcessos; p++)
    {
        const PROCES_LLINATGE &proces = nivell->proces[p];
        for (uint32_t e = 0; proces.EntradaSortida && e < proces.nEntradesSortides; e++)
            if (proces.EntradaSortida[e].font && FontDinsFont(proces.EntradaSortida[e].font, font))
                return true;
    }
    for (uint32_t f = 0; nivell->font && f < nivell->nFonts; f++)
        if (FontDinsFont(&nivell->font[f], font)) return true;
    return false;
}

bool CercaFitxerEnNivellLlinatge(const NIVELL_LLINATGE *nivell, const char *associat,
                                 const FONT_LLINATGE *font);

// Whether this source, or one below it, has the same associated file and holds the source.
bool CercaFitxerEnFont(const FONT_LLINATGE *candidata, const char *associat, const FONT_LLINATGE *font)
{
    // Sharing an associated file is not enough to make a loop: two sibling sources may name the
    // same one. It is a loop when the candidate also contains `font`. If S1 names b.rel and holds
    // S2, which names c.rel and holds S3, which names b.rel again, S3 is cut because S1 contains
    // it.
    if (candidata != font && *candidata->AssociatRel &&
        EsMateixFitxer(candidata->AssociatRel, associat, false, nullptr) == 1 &&
        FontDinsNivell(&candidata->nivell, font))
        return true;
    return CercaFitxerEnNivellLlinatge(&candidata->nivell, associat, font);
}

// Offers each source below the level as a candidate, going depth first and stopping at the first
// match.
bool CercaFitxerEnNivellLlinatge(const NIVELL_LLINATGE *nivell, const char *associat,
                                 const FONT_LLINATGE *font)
{
    for (uint32_t p = 0; nivell->proces && p < nivell->nProcessos; p++)
    {
        const PROCES_LLINATGE &proces = nivell->proces[p];
        for (uint32_t e = 0; proces.EntradaSortida && e < proces.nEntradesSortides; e++)
            if (proces.EntradaSortida[e].font &&
                CercaFitxerEnFont(proces.EntradaSortida[e].font, associat, font))
                return true;
    }
    for (uint32_t f = 0; nivell->font && f < nivell->nFonts; f++)
        if (CercaFitxerEnFont(&nivell->font[f], associat, font)) return true;
    return false;
}

// ---- one input or output ----

void LlegeixSentit(ENTRADA_SORTIDA_PROCES *entrada, const char *seccio, const char *rel)
{
    char valor[MIDA_VALOR];
    LlegeixCadenaINI(seccio, "sentit", "0", valor, sizeof valor, rel);
    // The second character must end the text, so "1" is accepted while "12" or "01" is reported
    // and replaced by 2. An absent key reads as "0" through the default.
    if ((valor[0] == '0' || valor[0] == '1' || valor[0] == '2') && valor[1] == '\0')
    {
        entrada->sentit = static_cast<uint8_t>(valor[0] - '0');
        return;
    }
    std::string afegit = DonaTextMissatge(msg_general::Valor_nou_utilitzat) + " (2)";
    MostraErrorValorClau(valor, "sentit", seccio, rel, afegit);
    entrada->sentit = 2;
}

std::string CanviATipusText(const std::string &de)
{
    return FormataMissatge(msg_general::Canvi_tipus_valors_parametre_qualitat_s_s, de,
                           DonaTextMissatge(msg_general::Tipus_Character));
}

void LlegeixTipus(ENTRADA_SORTIDA_PROCES *entrada, const char *seccio, const char *rel)
{
    char valor[MIDA_VALOR];
    LlegeixCadenaINI(seccio, "TypeValues", "", valor, sizeof valor, rel);
    // Only the first character decides, so "Float" counts as 'F'. An empty value is accepted and
    // stored as 0.
    char tipus = valor[0];
    if (tipus == '\0' || tipus == 'C' || tipus == 'L' || tipus == 'N' || tipus == 'F' || tipus == 'S')
    {
        entrada->TipusValor = static_cast<uint8_t>(tipus);
        return;
    }
    // An unknown letter is reported with the change of type, and the value is then kept as text,
    // so the entry is not lost.
    char lletra[2] = {tipus, '\0'};
    MostraErrorValorClau(valor, "TypeValues", seccio, rel, CanviATipusText(lletra));
    entrada->TipusValor = TIPUS_VALOR_ES_TEXT;
}

// Stores a value short or long. False when memory ran out (message shown).
bool PosaValor(ENTRADA_SORTIDA_PROCES *entrada, const std::string &valor)
{
    // Frees the earlier long text, so the record must have been zeroed or filled before.
    // Afterwards the value is in `valor` or in `ValorLlarg`, not in both, and a non-null
    // `ValorLlarg` tells which.
    free(entrada->ValorLlarg);
    entrada->ValorLlarg = nullptr;
    entrada->valor[0] = '\0';
    // Strictly less, because the terminating null needs a place in `valor` as well.
    if (valor.size() < MIDA_VALOR_CURT_ES)
    {
        memcpy(entrada->valor, valor.c_str(), valor.size() + 1);
        return true;
    }
    entrada->ValorLlarg = strdup(valor.c_str());
    if (!entrada->ValorLlarg)
    {
        MostraSenseMemoria();
        return false;
    }
    return true;
}

// Brings a logical value to "0" or "1": "F" becomes "0", and "V" or "T" becomes "1". Other values,
// such as "2" or an empty one, are shown in a message and stay as they are, but the entry becomes
// text.
void ComprovaValorLogic(ENTRADA_SORTIDA_PROCES *entrada, const char *seccio, const char *rel)
{
    char *v = entrada->ValorLlarg ? entrada->ValorLlarg : entrada->valor;
    if (strcmp(v, "F") == 0)
        strcpy(entrada->valor, "0");
    else if (strcmp(v, "V") == 0 || strcmp(v, "T") == 0)
        strcpy(entrada->valor, "1");
    // A long value cannot be logical, and in that case `valor` is empty, so the pointer is tested
    // first.
    if (!entrada->ValorLlarg && (strcmp(entrada->valor, "0") == 0 || strcmp(entrada->valor, "1") == 0))
        return;
    MostraErrorValorClau(v, "ResultValue", seccio, rel,
                         FormataMissatge(msg_general::Canvi_tipus_valors_parametre_qualitat_s_s,
                                         DonaTextMissatge(msg_general::Tipus_Logic),
                                         DonaTextMissatge(msg_general::Tipus_Character)));
    entrada->TipusValor = TIPUS_VALOR_ES_TEXT;
}

// The reading of one lineage in one pass: its files, the tree being filled and the top file.
struct LECTURA
{
    // Prefix of the numbered sections, which can differ from the section that owns a list. With
    // base "QUALITY:LINEAGE", the list "2,7" in "QUALITY:LINEAGE:SOURCE4" names
    // "QUALITY:LINEAGE:PROCESS2" and "QUALITY:LINEAGE:PROCESS7".
    const char *base;
    const char *rel;
    // Root from which the loop test walks; not owned. When it is null, associated files are
    // compared with the top file alone.
    LLINATGE *llinatge;
    // Stays the same when the reading passes into an associated file, while `base` and `rel`
    // change; when null, the loop test on files is skipped.
    const char *superior;
    const SLOT_IDIOMA_MD *idiomes;
    uint32_t flags;
};

int LlegeixFont(FONT_LLINATGE *font, const char *seccio, const LECTURA &l);

// A list of the owner's section; one met again while it is being read (a loop in the file)
// reads empty.
template <typename T, typename LLEGEIX, typename ALLIBERA>
int LlegeixLlistaDe(T **array, uint32_t *n, const char *clau_llista, const char *prefix,
                    const char *propietaria, const LECTURA &l, LLEGEIX llegeix, ALLIBERA allibera)
{
    // The key holds the list name too, so the "processes" and the "sources" of one owner are
    // marked apart, and neither clashes with the mark of the owner section itself.
    SeccioEnLectura guarda(l.rel, std::string(propietaria) + "|" + clau_llista);
    if (!guarda.Nova())
    {
        *array = nullptr;
        *n = 0;
        return 0;
    }
    return LlegeixLlista(array, n, clau_llista, prefix, propietaria, l.base, l.rel, llegeix, allibera);
}

int LlegeixProces(PROCES_LLINATGE *proces, const char *seccio, const LECTURA &l);

int LlegeixProcessosDe(PROCES_LLINATGE **processos, uint32_t *n, const char *propietaria, const LECTURA &l)
{
    return LlegeixLlistaDe(
        processos, n, "processes", "PROCESS", propietaria, l,
        [&](PROCES_LLINATGE *p, const char *seccio) { return LlegeixProces(p, seccio, l); },
        AlliberaProcesLlinatge);
}

int LlegeixFontsDe(FONT_LLINATGE **fonts, uint32_t *n, const char *propietaria, const LECTURA &l)
{
    return LlegeixLlistaDe(
        fonts, n, "sources", "SOURCE", propietaria, l,
        [&](FONT_LLINATGE *f, const char *seccio) { return LlegeixFont(f, seccio, l); },
        AlliberaFontLlinatge);
}

// The older top level: B:PROCESS1, B:PROCESS2 ... without a list.
int LlegeixProcessosNumerats(PROCES_LLINATGE **processos, uint32_t *n, const LECTURA &l)
{
    std::string prefix = Subseccio(l.base, "PROCESS");
    int compte = ComptaSeccionsNumeradesINI(prefix.c_str(), l.rel);
    // Leaves the outputs alone when there are no numbered sections; the caller has to bring them
    // in already empty.
    if (compte <= 0) return 0;
    uint32_t total = static_cast<uint32_t>(compte);
    if (total > MAXIM_ENTRADES_SORTIDES)
    {
        ErrorIntern(__LINE__, MODUL);
        total = MAXIM_ENTRADES_SORTIDES;
    }
    auto *nou = static_cast<PROCES_LLINATGE *>(calloc(total, sizeof(PROCES_LLINATGE)));
    if (!nou)
    {
        MostraSenseMemoria();
        return 1;
    }
    // The dates are prepared for the whole array before any reading, since the loop below may stop
    // early and the entries after that point must still be valid empty processes.
    for (uint32_t k = 0; k < total; k++)
        InicialitzaIntervalDates(&nou[k].date);
    *processos = nou;
    *n = total;
    for (uint32_t k = 0; k < total; k++)
    {
        // Sections count from 1 and the array from 0: entry 0 is read from PROCESS1.
        std::string seccio = prefix + std::to_string(k + 1);
        SeccioEnLectura guarda(l.rel, seccio);
        if (!guarda.Nova() || LlegeixProces(&nou[k], seccio.c_str(), l) != 0)
        {
            // Reading stops here; the remaining entries stay empty records.
            AlliberaProcesLlinatge(&nou[k]);
            // The count is not reduced here, unlike in the reading by list. If PROCESS3 of 5
            // fails, the level keeps five processes and the last three are empty.
            BuidaProces(&nou[k]);
            break;
        }
    }
    return 0;
}

// The parties of a process: the older single "organisation", or "nOrganismes" sections.
bool LlegeixOrganismes(PROCES_LLINATGE *proces, const char *seccio, const LECTURA &l)
{
    uint32_t versio = LlegeixVersMetaDades(l.rel), subversio = LlegeixSubVersMetaDades(l.rel);
    // Metadata versions below 4.3 hold one name in the process section itself; 4.2 takes this
    // branch and 4.3 the numbered sections.
    if (versio < 4 || (versio == 4 && subversio < 3))
    {
        char nom[MIDA_NOM_RESPONSABLE];
        LlegeixCadenaINI(seccio, "organisation", "", nom, sizeof nom, l.rel);
        if (!*nom) return true;
        proces->organisme = static_cast<RESPONSABLE *>(calloc(1, sizeof(RESPONSABLE)));
        if (!proces->organisme)
        {
            MostraSenseMemoria();
            return false;
        }
        InicialitzaResponsable(proces->organisme);
        // The old key gives only a name, so the role is set here to the one that the numbered
        // parties get as their default.
        proces->organisme->rol = ROL_RESPONSABLE_PROCESSADOR;
        CopiaCadenaLimitada(proces->organisme->OrganisationName, nom,
                            sizeof proces->organisme->OrganisationName);
        proces->nOrganismes = 1;
        return true;
    }
    char valor[MIDA_VALOR];
    LlegeixCadenaINI(seccio, "nOrganismes", "0", valor, sizeof valor, l.rel);
    unsigned n = 0;
    // Catches a character after the number: for "3x" sscanf converts two items, not one, and the
    // value is refused. The minus sign is looked for separately because "%u" accepts "-1" and
    // turns it into a huge count.
    char sobra;
    // A count beyond any real file is taken as damage, not as an allocation to try.
    if (strchr(valor, '-') || sscanf(valor, "%u%c", &n, &sobra) != 1 || n > MAXIM_ORGANISMES)
    {
        MostraErrorValorClau(valor, "nOrganismes", seccio, l.rel);
        return true;
    }
    if (n == 0) return true;
    auto *organismes = static_cast<RESPONSABLE *>(calloc(n, sizeof(RESPONSABLE)));
    if (!organismes)
    {
        MostraSenseMemoria();
        return false;
    }
    // Counts the parties kept, while j follows the section numbers. If the second of three cannot
    // be read, the third takes slot 1 and the process ends with two.
    uint32_t llegits = 0;
    // Memory running out below goes on as std::bad_alloc: the parties read so far, the one being
    // read and the list go with it.
    struct SORTIDA_EXCEPCIONAL
    {
        RESPONSABLE *organismes;
        const uint32_t &llegits, n;
        // Number of exceptions in flight when the guard was made. A different number in the
        // destructor means that this scope is being left by a throw, even if the function was
        // itself called during another unwinding.
        const int excepcions = std::uncaught_exceptions();
        ~SORTIDA_EXCEPCIONAL()
        {
            if (!organismes || std::uncaught_exceptions() == excepcions) return;
            // The bound includes slot `llegits`, the party being read when the exception came,
            // which may already own memory; `k < n` keeps the loop inside the array when they were
            // all read.
            for (uint32_t k = 0; k < n && k <= llegits; k++)
                AlliberaResponsable(&organismes[k]);
            free(organismes);
        }
    } sortida{organismes, llegits, n};
    bool memoria = true;
    for (uint32_t j = 1; j <= n && memoria; j++)
    {
        RESPONSABLE *r = &organismes[llegits];
        InicialitzaResponsable(r);
        std::string s = std::string(seccio) + ":" + PREFIX_ORGANISME_CITACIO + std::to_string(j);
        int res = LlegeixResponsableREL(r, s.c_str(), l.rel, ROL_RESPONSABLE_PROCESSADOR, l.idiomes,
                                        l.flags & LLINATGE_REL_SUFIX_PRIMER, false, nullptr, 0, nullptr);
        if (res == 0)
            llegits++;
        else
        {
            AlliberaResponsable(r);
            // A party that is merely unreadable is skipped and the loop goes on; only lack of
            // memory ends it and makes the function return false.
            memoria = res != RESPONSABLE_REL_SENSE_MEMORIA;
        }
    }
    // Nothing below throws: the list leaves the guard before it is freed or shrunk.
    sortida.organismes = nullptr;
    if (llegits == 0)
        free(organismes);
    else
    {
        // Gives back the unused tail of the array. A failed realloc leaves the old block valid, so
        // that one is kept. The parties go to the process even when memory ran out, and are
        // released with it.
        auto *petit = static_cast<RESPONSABLE *>(realloc(organismes, llegits * sizeof(RESPONSABLE)));
        proces->organisme = petit ? petit : organismes;
        proces->nOrganismes = llegits;
    }
    return memoria;
}

// False when a value is wrong (the process is then not read) or memory ran out.
bool LlegeixTolerancies(PROCES_LLINATGE *proces, const char *seccio, const LECTURA &l)
{
    std::string s = Subseccio(seccio, "TOLERANCE");
    // The number of tolerances comes from the "name" keys counted from 1; "value" keys beyond them
    // are not looked at.
    int n = ComptaClausNumeradesINI(s.c_str(), "name", l.rel, 1);
    if (n <= 0) return true;
    proces->tolerancia =
        static_cast<TOLERANCIA_PROCES *>(calloc(static_cast<size_t>(n), sizeof(TOLERANCIA_PROCES)));
    if (!proces->tolerancia)
    {
        MostraSenseMemoria();
        return false;
    }
    for (int i = 1; i <= n; i++)
    {
        char valor[MIDA_VALOR];
        std::string clau = "value" + std::to_string(i);
        LlegeixCadenaINI(s.c_str(), clau.c_str(), "", valor, sizeof valor, l.rel);
        double v;
        // A missing, non-numeric or negative value rejects the whole process, not just this
        // tolerance: LlegeixProces returns 1 when this function returns false.
        if (sscanf(valor, "%lf", &v) != 1 || v < 0)
        {
            MostraErrorValorClau(valor, "value", s.c_str(), l.rel);
            return false;
        }
        TOLERANCIA_PROCES &t = proces->tolerancia[i - 1];
        t.valor = v;
        LlegeixCadenaINI(s.c_str(), ("name" + std::to_string(i)).c_str(), "", t.nom, sizeof t.nom, l.rel);
        // Raised one at a time, so that after a failure the count covers only the entries already
        // filled.
        proces->nTolerancies = static_cast<uint32_t>(i);
    }
    return true;
}

int LlegeixEntradesSortides(ENTRADA_SORTIDA_PROCES **entrades, uint32_t *n, const char *seccio_proces,
                            const LECTURA &l);

int LlegeixProces(PROCES_LLINATGE *proces, const char *seccio, const LECTURA &l)
{
    // The record is overwritten, not released, so it must not own anything on entry. On a return
    // of 1 it keeps what was read so far, and whoever called has to release it.
    BuidaProces(proces);
    if (!LlegeixOrganismes(proces, seccio, l)) return 1;
    if (!LlegeixTextPropi(seccio, "history", l.rel, &proces->history) ||
        !LlegeixTextPropi(seccio, "purpose", l.rel, &proces->purpose))
        return 1;
    std::string data;
    if (LlegeixValorLlarg(seccio, "date", l.rel, data))
    {
        // The count of intervals is required by the call but not used: there is room for one, and
        // without the key the date stays at its empty initial value.
        size_t n = 0;
        LlegeixLlistaIntervalsDates(&n, 1, &proces->date, data.c_str(), seccio, "date", l.rel, nullptr, true);
    }
    if (!LlegeixTolerancies(proces, seccio, l)) return 1;
    if (!LlegeixTextPropi(seccio, "runTimeParameters", l.rel, &proces->runTimeParameters)) return 1;
    LlegeixCami(seccio, "NomFitxer", l.rel, proces->NomFitxer);
    std::string s = Subseccio(seccio, "SOFTWARE_REFERENCE");
    if (ExisteixSeccioINI(s.c_str(), l.rel))
    {
        proces->SoftwareReference = static_cast<CITACIO_MD *>(malloc(sizeof(CITACIO_MD)));
        if (!proces->SoftwareReference)
        {
            MostraSenseMemoria();
            return 1;
        }
        // The block comes from malloc with undefined contents, and the record already points to
        // it. It has to be initialised before the reading, because a failed reading leads to its
        // release.
        InicialitzaCitacioMD(proces->SoftwareReference);
        if (LlegeixCitacioREL(proces->SoftwareReference, s.c_str(), l.rel, l.idiomes,
                              l.flags & LLINATGE_REL_SUFIX_PRIMER) != 0)
            return 1;
    }
    proces->marca = 0;
    // Comes last because it can descend into other sources and files. Its result becomes that of
    // the process, so running out of memory for the entries rejects the process.
    return LlegeixEntradesSortides(&proces->EntradaSortida, &proces->nEntradesSortides, seccio, l);
}

int LlegeixEntradaSortida(ENTRADA_SORTIDA_PROCES *entrada, const char *seccio, const LECTURA &l)
{
    memset(entrada, 0, sizeof *entrada);
    LlegeixCadenaINI(seccio, "identifier", "", entrada->identificador, sizeof entrada->identificador, l.rel);
    LlegeixSentit(entrada, seccio, l.rel);
    LlegeixTipus(entrada, seccio, l.rel);
    std::string valor;
    // The result is ignored on purpose: without the key `valor` stays empty, and an empty value is
    // stored.
    LlegeixValorLlarg(seccio, "ResultValue", l.rel, valor);
    if (!PosaValor(entrada, valor)) return 1;
    if (entrada->TipusValor == TIPUS_VALOR_ES_LOGIC) ComprovaValorLogic(entrada, seccio, l.rel);
    LlegeixCadenaINI(seccio, "ResultUnits", "?", entrada->unitats, sizeof entrada->unitats, l.rel);
    // Units on a logical value are reported but kept; "?" is the default for a missing key and
    // raises no message.
    if (entrada->TipusValor == TIPUS_VALOR_ES_LOGIC && !EsCadenaEnBlanc(entrada->unitats) &&
        strcmp(entrada->unitats, "?") != 0)
        MostraErrorValorClau(entrada->unitats, "ResultUnits", seccio, l.rel);
    if (entrada->TipusValor != TIPUS_VALOR_ES_FONT) return 0;

    char font[MIDA_VALOR];
    LlegeixCadenaINI(seccio, "source", "", font, sizeof font, l.rel);
    // A source entry has to say which source it is. Returning 1 here also ends the reading of the
    // entries that follow in the same process.
    if (EsCadenaEnBlanc(font))
    {
        MostraErrorMissatge(msg_general::No_trobo_clau_s_seccio_s_fitxer_s, "source", seccio, l.rel);
        return 1;
    }
    // The layer itself has no source section to read, so the entry is complete and `font` stays
    // null.
    if (strcmp(font, FONT_LLINATGE_PARE) == 0) return 0;
    // The same cut to 11 characters that ItemsLlista makes, so that a source gets the same section
    // name, and the same mark, from an input as from a list.
    font[11] = '\0';
    std::string s = Subseccio(l.base, "SOURCE") + font;
    // Attached to the entry before it is read, so that the loop test can find this source from the
    // top of the tree.
    entrada->font = static_cast<FONT_LLINATGE *>(calloc(1, sizeof(FONT_LLINATGE)));
    if (!entrada->font)
    {
        MostraSenseMemoria();
        return 1;
    }
    SeccioEnLectura guarda(l.rel, s);
    if (!guarda.Nova() || LlegeixFont(entrada->font, s.c_str(), l) != 0)
    {
        if (!guarda.Nova()) MostraErrorValorClau(font, "source", seccio, l.rel);
        // A source that is in a loop or cannot be read is dropped, but the entry remains with its
        // identifier, direction and units, and counts as read.
        AlliberaFontLlinatge(entrada->font);
        free(entrada->font);
        entrada->font = nullptr;
    }
    return 0;
}

int LlegeixEntradesSortides(ENTRADA_SORTIDA_PROCES **entrades, uint32_t *n, const char *seccio_proces,
                            const LECTURA &l)
{
    *entrades = nullptr;
    *n = 0;
    std::string prefix = Subseccio(seccio_proces, "INOUT");
    int compte = ComptaSeccionsNumeradesINI(prefix.c_str(), l.rel);
    if (compte <= 0) return 0;
    uint32_t total = static_cast<uint32_t>(compte);
    // The greatest count kept is 9999999, one below the limit; a larger one is logged as an
    // internal error and the rest is not read.
    if (total >= MAXIM_ENTRADES_SORTIDES)
    {
        ErrorIntern(__LINE__, MODUL);
        total = MAXIM_ENTRADES_SORTIDES - 1;
    }
    auto *nou = static_cast<ENTRADA_SORTIDA_PROCES *>(calloc(total, sizeof(ENTRADA_SORTIDA_PROCES)));
    if (!nou)
    {
        MostraSenseMemoria();
        return 1;
    }
    *entrades = nou;
    *n = total;
    for (uint32_t i = 0; i < total; i++)
    {
        std::string seccio = prefix + std::to_string(i + 1);
        if (LlegeixEntradaSortida(&nou[i], seccio.c_str(), l) != 0)
        {
            // Reading stops here; the remaining entries stay empty.
            AlliberaEntradaSortida(&nou[i]);
            // The count stays at the number of sections found: if INOUT3 of 5 fails, the process
            // has five entries and the last three are zeroed.
            memset(&nou[i], 0, sizeof nou[i]);
            break;
        }
    }
    return 0;
}

int LlegeixFont(FONT_LLINATGE *font, const char *seccio, const LECTURA &l)
{
    memset(font, 0, sizeof *font);
    LlegeixCami(seccio, "AssociatRel", l.rel, font->AssociatRel);
    // A source that names the very file it is in would reopen its own lineage, so it is refused as
    // unread and its caller drops it.
    if (*font->AssociatRel && EsMateixFitxer(font->AssociatRel, l.rel, false, nullptr) == 1) return 1;
    LlegeixCami(seccio, "NomFitxer", l.rel, font->NomFitxer);
    if (*font->AssociatRel && !*font->NomFitxer)
    {
        // The source's file is the one data file of its ".rel"; with several (or none) it cannot
        // be told, and the source stays as the file holds it.
        uint32_t n = 0;
        char fitxer[MIDA_CAMI];
        if (DonaFitxersDadesRelLlinatge(font->AssociatRel, &n, fitxer))
        {
            if (n == 1)
                CopiaCadenaLimitada(font->NomFitxer, fitxer, sizeof font->NomFitxer);
            else
                MostraErrorMissatge(msg_general::No_trobo_clau_s_seccio_s_fitxer_s, "NomFitxer", seccio,
                                    l.rel);
        }
    }
    font->marca = 0;
    // Without an associated file the lists are in the source's own section and the numbered
    // sections under the same base. Lack of memory in the processes leaves the sources unread, but
    // the source itself is still returned as read.
    if (!*font->AssociatRel)
    {
        if (LlegeixProcessosDe(&font->nivell.proces, &font->nivell.nProcessos, seccio, l) != 0) return 0;
        LlegeixFontsDe(&font->nivell.font, &font->nivell.nFonts, seccio, l);
        return 0;
    }
    // A looping source is kept with its paths and without a level. With no top file this test is
    // skipped, and only the marks on sections and lists can end a circle.
    if (l.superior && FitxerJaEsALlinatge(font->AssociatRel, font, l.llinatge, l.superior)) return 0;
    // The copy changes file and base but keeps the root and the top file, so that the loop test
    // goes on seeing the whole chain of files from inside the associated one.
    LECTURA associada = l;
    associada.base = SECCIO_LLINATGE_REL;
    associada.rel = font->AssociatRel;
    if (LlegeixProcessosDe(&font->nivell.proces, &font->nivell.nProcessos, SECCIO_LLINATGE_REL, associada) !=
        0)
        return 0;
    LlegeixFontsDe(&font->nivell.font, &font->nivell.nFonts, SECCIO_LLINATGE_REL, associada);
    return 0;
}

LECTURA Lectura(const char *base, const char *rel, LLINATGE *llinatge, const char *superior,
                const SLOT_IDIOMA_MD *idiomes, uint32_t flags)
{
    return LECTURA{base, rel, llinatge, superior, idiomes, flags};
}

// Appends what a temporary level read to the lineage's own.
template <typename T> void Annexa(T **desti, uint32_t *n_desti, T *afegits, uint32_t n_afegits)
{
    if (n_afegits == 0) return;
    if (!*desti || *n_desti == 0)
    {
        // An array with a count of 0 may still be allocated; it is freed before the added one
        // takes its place.
        free(*desti);
        *desti = afegits;
        *n_desti = n_afegits;
        return;
    }
    // Two records plus three added ones need room for five. The size is computed in size_t, so
    // that the sum does not wrap at 32 bits.
    T *nou = static_cast<T *>(realloc(*desti, (static_cast<size_t>(*n_desti) + n_afegits) * sizeof(T)));
    if (!nou)
    {
        MostraSenseMemoria();
        // The added records belong to this function whatever happens, so on failure they are
        // released one by one, and the lineage keeps its earlier records unchanged.
        for (uint32_t i = 0; i < n_afegits; i++)
        {
            if constexpr (std::is_same_v<T, PROCES_LLINATGE>)
                AlliberaProcesLlinatge(&afegits[i]);
            else
                AlliberaFontLlinatge(&afegits[i]);
        }
        free(afegits);
        return;
    }
    // The bytes move together with the pointers they hold, so only the outer array is freed
    // afterwards; releasing its records would destroy the texts now owned by the lineage.
    memcpy(&nou[*n_desti], afegits, n_afegits * sizeof(T));
    free(afegits);
    *desti = nou;
    *n_desti += n_afegits;
}
// One record read from its section, unless that section is already being read (a loop in the
// file).
template <typename T>
int LlegeixUnCop(int (*llegeix)(T *, const char *, const LECTURA &), T *registre, const char *seccio,
                 const LECTURA &l)
{
    if (!registre || !seccio || !l.base || !l.rel) return 1;
    // The list readers mark a section before calling the record reader, which does not do it
    // itself. A record read directly from outside needs the mark here, or a list below it could
    // come back to it.
    SeccioEnLectura guarda(l.rel, seccio);
    if (!guarda.Nova()) return 1;
    return llegeix(registre, seccio, l);
}
} // namespace

void LlegeixLlinatgeREL(LLINATGE *llinatge, const char *rel, const SLOT_IDIOMA_MD *idiomes, uint32_t flags)
{
    LlegeixLlinatgeSeccioREL(llinatge, SECCIO_LLINATGE_REL, rel, idiomes, flags);
}

void LlegeixLlinatgeSeccioREL(LLINATGE *llinatge, const char *seccio, const char *rel,
                              const SLOT_IDIOMA_MD *idiomes, uint32_t flags)
{
    if (!llinatge || !seccio || !rel) return;
    bool primer = (flags & LLINATGE_REL_SUFIX_PRIMER) != 0;
    // Without language slots no text is read, but the level below still is. Slot k of the record
    // fills text k of the lineage, and blank slots leave their text as it was.
    for (int k = 0; idiomes && k < N_SLOTS_IDIOMA_MD; k++)
    {
        if (EsCadenaEnBlanc(idiomes[k].codi)) continue;
        const char *sufix = DonaSufixIdiomaLlistaMD(idiomes, k, primer);
        struct
        {
            const char *clau;
            char **slot;
        } textos[] = {{"LineageStatement", &llinatge->LineageStatement.text[k]},
                      {"DescripcioFonts", &llinatge->DescripcioFonts.text[k]}};
        for (auto &t : textos)
        {
            std::string valor;
            // An absent key keeps the text already in the lineage. A present but empty one
            // replaces it with an empty text, unlike LlegeixTextPropi, which ignores empty values.
            if (!LlegeixValorLlarg(seccio, (std::string(t.clau) + sufix).c_str(), rel, valor)) continue;
            char *copia = strdup(valor.c_str());
            if (!copia)
            {
                MostraSenseMemoria();
                return;
            }
            // The old text is freed only once the copy exists, so running out of memory does not
            // lose it.
            free(*t.slot);
            *t.slot = copia;
        }
    }
    LlegeixNivellLlinatgeREL(llinatge, seccio, rel, idiomes, flags);
}

void LlegeixNivellLlinatgeREL(LLINATGE *llinatge, const char *seccio, const char *rel,
                              const SLOT_IDIOMA_MD *idiomes, uint32_t flags)
{
    if (!llinatge || !seccio || !rel) return;
    NIVELL_LLINATGE &nivell = llinatge->nivell;
    PROCES_LLINATGE *processos = nullptr;
    uint32_t n_processos = 0;
    // At the top the section is both owner and base, and this file is the top one that the loop
    // test compares with.
    LECTURA l = Lectura(seccio, rel, llinatge, rel, idiomes, flags);
    // The same key that LlegeixLlistaDe would form for this list. That is why LlegeixLlista is
    // called directly below: going through LlegeixLlistaDe would find the list already marked and
    // read it as empty.
    SeccioEnLectura guarda(rel, std::string(seccio) + "|processes");
    if (guarda.Nova())
    {
        // Read in place when the level is empty, so that the loop test sees the tree.
        bool buit = !nivell.proces || nivell.nProcessos == 0;
        PROCES_LLINATGE **desti = buit ? &nivell.proces : &processos;
        uint32_t *n_desti = buit ? &nivell.nProcessos : &n_processos;
        std::string llista;
        if (LlegeixValorLlarg(seccio, "processes", rel, llista) && !EsCadenaEnBlanc(llista.c_str()))
            LlegeixLlista(
                desti, n_desti, "processes", "PROCESS", seccio, seccio, rel,
                [&](PROCES_LLINATGE *p, const char *s) { return LlegeixProces(p, s, l); },
                AlliberaProcesLlinatge);
        else
            LlegeixProcessosNumerats(desti, n_desti, l);
        // A level that already had processes gets the new ones at its end. The temporary array
        // passes to Annexa, which keeps or frees it, so it must not be touched afterwards.
        if (!buit) Annexa(&nivell.proces, &nivell.nProcessos, processos, n_processos);
    }
    FONT_LLINATGE *fonts = nullptr;
    uint32_t n_fonts = 0;
    // The sources follow the same rule as the processes: read in place into an empty level, or
    // read apart and then appended.
    bool buit = !nivell.font || nivell.nFonts == 0;
    if (buit)
        LlegeixFontsDe(&nivell.font, &nivell.nFonts, seccio, l);
    else
    {
        LlegeixFontsDe(&fonts, &n_fonts, seccio, l);
        Annexa(&nivell.font, &nivell.nFonts, fonts, n_fonts);
    }
}

int LlegeixProcessosREL(PROCES_LLINATGE **processos, uint32_t *n, const char *propietaria, const char *base,
                        const char *rel, LLINATGE *llinatge, const char *superior,
                        const SLOT_IDIOMA_MD *idiomes, uint32_t flags)
{
    // Missing arguments give 1 without touching the outputs. `llinatge` and `superior` are not
    // tested, because null is a valid value for them.
    if (!processos || !n || !propietaria || !base || !rel) return 1;
    return LlegeixProcessosDe(processos, n, propietaria,
                              Lectura(base, rel, llinatge, superior, idiomes, flags));
}

int LlegeixFontsREL(FONT_LLINATGE **fonts, uint32_t *n, const char *propietaria, const char *base,
                    const char *rel, LLINATGE *llinatge, const char *superior, const SLOT_IDIOMA_MD *idiomes,
                    uint32_t flags)
{
    if (!fonts || !n || !propietaria || !base || !rel) return 1;
    return LlegeixFontsDe(fonts, n, propietaria, Lectura(base, rel, llinatge, superior, idiomes, flags));
}

int LlegeixProcesREL(PROCES_LLINATGE *proces, const char *seccio, const char *base, const char *rel,
                     LLINATGE *llinatge, const char *superior, const SLOT_IDIOMA_MD *idiomes, uint32_t flags)
{
    return LlegeixUnCop(LlegeixProces, proces, seccio,
                        Lectura(base, rel, llinatge, superior, idiomes, flags));
}

int LlegeixEntradesSortidesREL(ENTRADA_SORTIDA_PROCES **entrades, uint32_t *n, const char *seccio_proces,
                               const char *base, const char *rel, LLINATGE *llinatge, const char *superior,
                               const SLOT_IDIOMA_MD *idiomes, uint32_t flags)
{
    // The section of the process is not marked here, as only its INOUT subsections are read and
    // not the process itself.
    if (!entrades || !n || !seccio_proces || !base || !rel) return 1;
    return LlegeixEntradesSortides(entrades, n, seccio_proces,
                                   Lectura(base, rel, llinatge, superior, idiomes, flags));
}

int LlegeixEntradaSortidaREL(ENTRADA_SORTIDA_PROCES *entrada, const char *seccio, const char *base,
                             const char *rel, LLINATGE *llinatge, const char *superior,
                             const SLOT_IDIOMA_MD *idiomes, uint32_t flags)
{
    if (!entrada || !seccio || !base || !rel) return 1;
    return LlegeixEntradaSortida(entrada, seccio, Lectura(base, rel, llinatge, superior, idiomes, flags));
}

int LlegeixFontREL(FONT_LLINATGE *font, const char *seccio, const char *base, const char *rel,
                   LLINATGE *llinatge, const char *superior, const SLOT_IDIOMA_MD *idiomes, uint32_t flags)
{
    return LlegeixUnCop(LlegeixFont, font, seccio, Lectura(base, rel, llinatge, superior, idiomes, flags));
}

int FitxerJaEsALlinatge(const char *associat, const FONT_LLINATGE *font, const LLINATGE *llinatge,
                        const char *superior)
{
    if (!associat || !*associat) return 0;
    // The top file is compared first, as it is the root of the reading and does not appear in the
    // tree as a source.
    if (superior && EsMateixFitxer(associat, superior, false, nullptr) == 1) return 1;
    if (!llinatge || !font) return 0;
    // Finds nothing unless `font` is already part of the tree, since containment is decided by its
    // address.
    return CercaFitxerEnNivellLlinatge(&llinatge->nivell, associat, font) ? 1 : 0;
}

bool DonaFitxersDadesRelLlinatge(const char *rel, uint32_t *n, char *fitxer)
{
    *n = 0;
    // Both outputs are cleared before any test, so they hold 0 and an empty path on a false
    // return. Neither pointer may be null.
    fitxer[0] = '\0';
    if (!rel || !*rel) return false;
    char cami[MIDA_CAMI];
    CopiaCadenaLimitada(cami, rel, sizeof cami);
    char(*fitxers)[MIDA_CAMI] = nullptr;
    uint32_t trobats = 0;
    if (!CercaFitxersBandesImatge(cami, nullptr, &fitxers, &trobats, 0))
    {
        // The list starts as null, so this free is valid whether or not the lookup allocated
        // something before failing.
        free(fitxers);
        return false;
    }
    *n = trobats;
    // With none or several files the result is still true and the path stays empty; the caller has
    // to look at the count before using the path.
    if (trobats == 1) CopiaCadenaLimitada(fitxer, fitxers[0], MIDA_CAMI);
    free(fitxers);
    return true;
}

// Must not be called from within a reading: sections still in progress would count as new again,
// and a loop through them would no longer be cut there.
void ReiniciaLectorLlinatgeREL()
{
    g_en_lectura.clear();
}
