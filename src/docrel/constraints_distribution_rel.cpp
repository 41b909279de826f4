/*
 * Reads and writes the legal constraints and the distributors of a metadata record in the numbered
 * sections of a ".rel" file. Each reader releases the list that the record holds, allocates a
 * zeroed one and fills it section by section. Each writer first removes what is stored and then
 * writes the entries without an origin marker, numbered again from 1, with their count last.
 * Results are bit masks joined with "or", so a wrong value inside an entry can be reported while
 * the rest is still processed. Memory is attached to the record before it is filled, so after a
 * failure the record can still release it.
 */
#include "docrel/constraints_distribution_rel.h"

#include "docrel/codelist_sets.h"
#include "docrel/iso_code_lists.h"
#include "docrel/responsible_parties_rel.h"
#include "docrel/second_level_keys.h"
#include "general/dates.h"
#include "general/growable_array.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/multilingual_text.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_languages.h"
#include "settings/responsible_parties.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The key of a format's standard in a ".rel" file, as stored files spell it.
constexpr const char *CLAU_NORMA_FORMAT = "specification";

namespace
{
const char *const SECCIO_OVERVIEW = "OVERVIEW";
const char *const PREFIX_RESTRICCIO = "OVERVIEW:CONSTRAINTS";
const char *const SECCIO_DISTRIBUCIO = "DISTRIBUTION_INFO";
const char *const PREFIX_DISTRIBUIDOR = "DISTRIBUTION_INFO:ORGANISME_";
// Suffixes tried when erasing. The list does not depend on the record's languages, so keys of a
// language that the record no longer uses are removed too.
const char *const SUFIXOS[] = {"", "_cat", "_spa", "_eng", "_alt"};
const uint8_t ROL_DISTRIBUIDOR = 3;
// Bit 7 of a restriction set, which is code 8 in the stored list ("008").
const uint8_t BIT_ALTRES_RESTRICCIONS = 0x80;
const size_t MIDA_VALOR = 512;
// A count key beyond this is not taken for more entries than the sections present.
const uint32_t MAX_SUBSECCIONS_DECLARADES = 10000;

// "OVERVIEW:CONSTRAINTS" and 2 give "OVERVIEW:CONSTRAINTS2".
std::string Numerada(const char *prefix, uint32_t n)
{
    return std::string(prefix) + std::to_string(n);
}
// Section "DISTRIBUTION_INFO:ORGANISME_1" with "FORMAT_" and 2 gives
// "DISTRIBUTION_INFO:ORGANISME_1:FORMAT_2".
std::string Sub(const std::string &seccio, const char *prefix, uint32_t n)
{
    return seccio + ":" + prefix + std::to_string(n);
}

// A "%I32u" value: digits alone, without sign or spaces inside, within 32 bits.
bool LlegeixU32(const char *text, uint32_t *valor)
{
    std::string t = text;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.pop_back();
    size_t i = t.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    t = t.substr(i);
    // The digits are checked first because strtoull takes a sign and would turn "-1" into a huge
    // number.
    for (char c : t)
        if (c < '0' || c > '9') return false;
    errno = 0;
    unsigned long long v = strtoull(t.c_str(), nullptr, 10);
    // errno catches numbers beyond 64 bits, the comparison those between 33 and 64 bits. On false
    // `*valor` keeps what it had, so callers set or choose their own default.
    if (errno || v > 0xFFFFFFFFull) return false;
    *valor = static_cast<uint32_t>(v);
    return true;
}

// Reads a count key; absent or empty gives `*n` 0 and true; a wrong value shows message 398.
bool LlegeixComptador(const char *rel, const char *seccio, const char *clau, uint32_t *n, bool *present)
{
    char valor[MIDA_VALOR];
    LlegeixCadenaINI(seccio, clau, "", valor, sizeof valor, rel);
    *n = 0;
    *present = !EsCadenaEnBlanc(valor);
    // An absent count and a stored 0 both give 0, and `*present` tells them apart. It is also true
    // for a wrong value.
    if (!*present) return true;
    if (LlegeixU32(valor, n)) return true;
    MostraErrorValorClau(valor, clau, seccio, rel);
    return false;
}

void *Reserva(size_t n, size_t mida)
{
    // At least one element is requested, so that null can mean nothing but a lack of memory. The
    // zeroing matters: a half-filled entry is released through its pointers, and those not yet
    // read must be null.
    void *p = calloc(n ? n : 1, mida);
    if (!p) MostraErrorMissatge(msg_general::No_mem);
    return p;
}

// Numbered multilingual texts base + suffix + 1, 2, ...: the largest count over the slots in use.
uint32_t ComptaNumerades(const char *rel, const char *seccio, const char *base, const METADADES_CAPA *md,
                         uint32_t flags)
{
    // The count of a slot ends at its first gap. With texts 1 to 3 in one language and 1 to 2 in
    // another the result is 3, and the third text lacks the second language.
    uint32_t n = 0;
    for (int k = 0; k < N_IDIOMES_CADENA_MULTIIDIOMA; k++)
    {
        if (!SlotIdiomaUsatNivell2(md, k)) continue;
        uint32_t m = 0;
        while (ExisteixClauINI(seccio, ClauIdiomaNivell2(md, k, flags, base, m + 1).c_str(), rel))
            m++;
        if (m > n) n = m;
    }
    return n;
}

// 0 done, 1 out of memory.
int LlegeixCadenesNumerades(const char *rel, const char *seccio, const char *base, const METADADES_CAPA *md,
                            uint32_t flags, bool sense_numero, CADENA_MULTIIDIOMA **cadenes, uint32_t *n)
{
    *cadenes = nullptr;
    *n = 0;
    uint32_t quantes = ComptaNumerades(rel, seccio, base, md, flags);
    bool unica = false;
    // The unnumbered key is looked for just when no numbered one exists, and then stands for a
    // single text; number 0 asks the key builder for the form without number.
    if (quantes == 0 && sense_numero)
        for (int k = 0; k < N_IDIOMES_CADENA_MULTIIDIOMA && !unica; k++)
            unica = SlotIdiomaUsatNivell2(md, k) &&
                    ExisteixClauINI(seccio, ClauIdiomaNivell2(md, k, flags, base, 0).c_str(), rel);
    if (unica) quantes = 1;
    if (quantes == 0) return 0;
    auto *c = static_cast<CADENA_MULTIIDIOMA *>(Reserva(quantes, sizeof(CADENA_MULTIIDIOMA)));
    if (!c) return 1;
    *cadenes = c;
    *n = quantes;
    // The array and its count already belong to the caller here, so a return halfway leaves zeroed
    // texts that can be released along with those read.
    for (uint32_t m = 0; m < quantes; m++)
        if (LlegeixCadenaNivell2(rel, seccio, base, unica ? 0 : m + 1, md, flags, &c[m])) return 1;
    return 0;
}

uint32_t EscriuCadenesNumerades(const char *rel, const char *seccio, const char *base,
                                const METADADES_CAPA *md, uint32_t flags, const CADENA_MULTIIDIOMA *cadenes,
                                uint32_t n)
{
    uint32_t r = 0;
    // A null array writes nothing, whatever the count says. Keys are numbered from 1, so index 0
    // goes to number 1.
    for (uint32_t m = 0; cadenes && m < n; m++)
        r |= EscriuCadenaNivell2(rel, seccio, base, m + 1, md, flags, &cadenes[m]);
    return r;
}

uint32_t EscriuU32(const char *rel, const char *seccio, const char *clau, uint32_t v)
{
    return EscriuClauNivell2(rel, seccio, clau, std::to_string(v).c_str());
}

uint32_t EsborraSiHiEs(const char *rel, const std::string &seccio, const char *clau)
{
    // A missing key counts as done, so nothing is written to the file for it.
    if (!ExisteixClauINI(seccio.c_str(), clau, rel)) return 0;
    return EscriuClauNivell2(rel, seccio.c_str(), clau, nullptr);
}

uint32_t EsborraSeccio(const char *rel, const std::string &seccio)
{
    if (!ExisteixSeccioINI(seccio.c_str(), rel)) return 0;
    // A null key and value ask for the removal of the whole section. This function reports success
    // with a non-zero value, the opposite of the result returned here.
    if (EscriuCadenaINI(seccio.c_str(), nullptr, nullptr, rel)) return 0;
    MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
    return NIVELL2_VALOR_ERRONI;
}

// The key as text (null when absent). False when out of memory.
bool Text(const char *rel, const std::string &seccio, const char *clau, char **text)
{
    return LlegeixTextNivell2(rel, seccio.c_str(), clau, text);
}

// A number key read with the default text, completed to 17 significant digits.
std::string ValorAmbDefecte(const char *rel, const std::string &seccio, const char *clau, const char *defecte)
{
    // The stored text comes back as it is, or the default text when the key is missing; turning it
    // into a number is left to the caller.
    char valor[MIDA_VALOR];
    LlegeixCadenaINI(seccio.c_str(), clau, defecte, valor, sizeof valor, rel);
    return valor;
}

bool LlegeixDouble(const std::string &text, double *v)
{
    std::string t = text;
    size_t i = t.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    char *fi = nullptr;
    errno = 0;
    double d = strtod(t.c_str() + i, &fi);
    while (fi && (*fi == ' ' || *fi == '\t'))
        fi++;
    // Blanks may follow the number but nothing else may: "1.5 " is read and "1.5 km" is refused.
    // Values out of range, infinities and NaN are refused as well, and `*v` then stays as it was.
    if (errno || !fi || *fi || !std::isfinite(d)) return false;
    *v = d;
    return true;
}
} // namespace

// ---- Constraints

void EsborraRestriccionsREL(const char *rel, uint32_t n)
{
    // Keys are erased one by one instead of dropping the section, so keys that this code does not
    // handle survive a rewrite.
    const std::string seccio = Numerada(PREFIX_RESTRICCIO, n);
    const char *s = seccio.c_str();
    // The unnumbered forms too: they are written back numbered and would stay behind.
    EsborraCadenaNivell2(rel, s, "useLimitation", 0);
    // For each suffix and base the numbers run from 1 until one is missing, for example
    // "otherConstraints_cat1", "otherConstraints_cat2". Removing a key does not renumber the later
    // ones, so counting on with m is right.
    for (const char *sufix : SUFIXOS)
        for (const char *base : {"useLimitation", "otherConstraints"})
            for (uint32_t m = 1;; m++)
            {
                const std::string clau = std::string(base) + sufix + std::to_string(m);
                if (!ExisteixClauINI(s, clau.c_str(), rel)) break;
                EscriuClauNivell2(rel, s, clau.c_str(), nullptr);
            }
    for (const char *clau : {"tipusConstraints", "useConstraints", "accessConstraints"})
        EsborraSiHiEs(rel, seccio, clau);
}

uint32_t LlegeixRestriccionsREL(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    // The contents of the entries go before the array that holds them. The pointer and the count
    // are then reset, so that the early returns below leave a valid empty list.
    for (uint32_t i = 0; dg.Constraints && i < dg.nConstraints; i++)
        AlliberaRestriccioMD(&dg.Constraints[i]);
    free(dg.Constraints);
    dg.Constraints = nullptr;
    dg.nConstraints = 0;

    uint32_t n;
    bool present;
    if (!LlegeixComptador(rel, SECCIO_OVERVIEW, "nConstraints", &n, &present)) return NIVELL2_VALOR_ERRONI;
    // Without the count key, an existing first section is read as one constraint. A stored count
    // of 0 is respected and does not come here as absent.
    if (!present && ExisteixSeccioINI(Numerada(PREFIX_RESTRICCIO, 1).c_str(), rel)) n = 1;
    if (n == 0) return 0;
    auto *r = static_cast<RESTRICCIO_MD *>(Reserva(n, sizeof(RESTRICCIO_MD)));
    if (!r) return NIVELL2_VALOR_ERRONI;
    // Attached with the full count at once: the entries are zeroed, so those not reached after a
    // failure are empty constraints.
    dg.Constraints = r;
    dg.nConstraints = n;

    uint32_t resultat = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        const std::string seccio = Numerada(PREFIX_RESTRICCIO, i + 1);
        const char *s = seccio.c_str();
        RESTRICCIO_MD &c = r[i];
        // Use limitations may be stored under the key without a number, hence `true`; the other
        // constraints further down accept numbered keys alone.
        if (LlegeixCadenesNumerades(rel, s, "useLimitation", md, flags, true, &c.useLimitation,
                                    &c.nUseLimitation))
            return resultat | NIVELL2_VALOR_ERRONI;

        char valor[MIDA_VALOR];
        LlegeixCadenaINI(s, "tipusConstraints", "", valor, sizeof valor, rel);
        uint32_t tipus = 0;
        // A missing kind stays 0 without complaint, while an unreadable one is reported and then
        // treated as 0. A number other than 1 or 2 also leaves the constraint at kind 0, the value
        // of the zeroed array.
        if (!EsCadenaEnBlanc(valor) && !LlegeixU32(valor, &tipus))
        {
            MostraErrorValorClau(valor, "tipusConstraints", s, rel);
            resultat |= NIVELL2_VALOR_ERRONI;
            tipus = 0;
        }
        if (tipus == 2)
        {
            // Security constraints have no fields here yet; the kind is kept so that a rewrite
            // does not turn them into a constraint without kind.
            MostraErrorFormat("%s%s", "SECURITY_CONSTRAINTS ",
                              DonaTextMissatge(msg_general::Encara_no_implementat).c_str());
            c.tipus = 2;
        }
        else if (tipus == 1)
        {
            auto *legal = static_cast<RESTRICCIO_LEGAL_MD *>(Reserva(1, sizeof(RESTRICCIO_LEGAL_MD)));
            if (!legal) return resultat | NIVELL2_VALOR_ERRONI;
            // Linked to the constraint before its texts are read, so a failure below does not lose
            // the block.
            c.RestriccioLegal = legal;
            c.tipus = 1;
            for (const char *clau : {"accessConstraints", "useConstraints"})
            {
                LlegeixCadenaINI(s, clau, "", valor, sizeof valor, rel);
                if (EsCadenaEnBlanc(valor)) continue;
                uint8_t *conjunt = strcmp(clau, "accessConstraints") == 0 ? &legal->accessConstraints
                                                                          : &legal->useConstraints;
                // The codes that could be read stay in the set: "002,099" leaves 0x02 and shows
                // the message. The result mask is not changed by this.
                if (LlegeixRestriccions(valor, conjunt)) MostraErrorValorClau("", clau, s, rel);
            }
            if (LlegeixCadenesNumerades(rel, s, "otherConstraints", md, flags, false,
                                        &legal->otherConstraints, &legal->nOtherConstraints))
                return resultat | NIVELL2_VALOR_ERRONI;
            // Texts of other constraints need code 8 in at least one of the two sets. When neither
            // has it, both receive it: access 0x02 and use 0x00 become 0x82 and 0x80.
            if (legal->nOtherConstraints > 0 && !(legal->accessConstraints & BIT_ALTRES_RESTRICCIONS) &&
                !(legal->useConstraints & BIT_ALTRES_RESTRICCIONS))
            {
                legal->accessConstraints |= BIT_ALTRES_RESTRICCIONS;
                legal->useConstraints |= BIT_ALTRES_RESTRICCIONS;
            }
        }
    }
    return resultat;
}

uint32_t DesaRestriccionsREL(const char *rel, const METADADES_CAPA *md, uint32_t flags)
{
    // Cleaning comes before writing, since a shorter list would otherwise leave keys of the old
    // one in the sections beyond its end.
    const int existents = ComptaSeccionsNumeradesINI(PREFIX_RESTRICCIO, rel);
    for (int n = 1; n <= existents; n++)
        EsborraRestriccionsREL(rel, static_cast<uint32_t>(n));

    uint32_t resultat = 0, escrites = 0;
    const DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    for (uint32_t i = 0; dg.Constraints && i < dg.nConstraints; i++)
    {
        const RESTRICCIO_MD &c = dg.Constraints[i];
        // Entries with an origin marker are not stored, and the section number grows with the
        // entries written, not with `i`. If the second of three has a marker, the first and third
        // go to sections 1 and 2.
        if (c.origen) continue;
        const std::string seccio = Numerada(PREFIX_RESTRICCIO, ++escrites);
        const char *s = seccio.c_str();
        resultat |=
            EscriuCadenesNumerades(rel, s, "useLimitation", md, flags, c.useLimitation, c.nUseLimitation);
        resultat |= EscriuU32(rel, s, "tipusConstraints", c.tipus);
        // Other kinds end here, with their use limitations and the kind number stored.
        if (c.tipus != 1 || !c.RestriccioLegal) continue;
        const RESTRICCIO_LEGAL_MD &l = *c.RestriccioLegal;
        // An empty set passes null, so that no empty list is stored. The two sets are written in
        // separate calls because their code lists share one static buffer; building both first
        // would store the same list twice.
        resultat |=
            EscriuClauNivell2(rel, s, "accessConstraints",
                              l.accessConstraints ? DonaCodisRestriccions(l.accessConstraints) : nullptr);
        resultat |= EscriuClauNivell2(rel, s, "useConstraints",
                                      l.useConstraints ? DonaCodisRestriccions(l.useConstraints) : nullptr);
        resultat |= EscriuCadenesNumerades(rel, s, "otherConstraints", md, flags, l.otherConstraints,
                                           l.nOtherConstraints);
    }
    // The count covers the entries written, not those in the record. When there are none the key
    // is removed instead of being set to 0.
    if (escrites)
        resultat |= EscriuU32(rel, SECCIO_OVERVIEW, "nConstraints", escrites);
    else
        resultat |= EsborraSiHiEs(rel, SECCIO_OVERVIEW, "nConstraints");
    return resultat;
}

// ---- Distribution

int InicialitzaDistribuidor(DISTRIBUIDOR_MD *d)
{
    // Overwrites the structure without releasing anything, so it must be new or already released;
    // otherwise the memory it holds is lost.
    memset(d, 0, sizeof *d);
    InicialitzaResponsable(&d->distribuidor);
    // Each list starts with one empty entry. The reader relies on this when it grows the lists and
    // fills entry 0.
    d->Formats = static_cast<FORMAT_DISTRIBUCIO_MD *>(calloc(1, sizeof(FORMAT_DISTRIBUCIO_MD)));
    d->TransferOptions = static_cast<OPCIO_TRANSFERENCIA_MD *>(calloc(1, sizeof(OPCIO_TRANSFERENCIA_MD)));
    d->OrderProcess = static_cast<PROCES_COMANDA_MD *>(calloc(1, sizeof(PROCES_COMANDA_MD)));
    if (!d->Formats || !d->TransferOptions || !d->OrderProcess)
    {
        // Some of the three may have been allocated; free accepts null for the others. Resetting
        // the pointers prevents a second release later, and the counts are still 0 from the
        // memset.
        free(d->Formats);
        free(d->TransferOptions);
        free(d->OrderProcess);
        d->Formats = nullptr;
        d->TransferOptions = nullptr;
        d->OrderProcess = nullptr;
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    d->nFormats = d->nTransferOptions = d->nOrderProcess = 1;
    // A zeroed size would pass for a real size of 0, so the no-value number marks it as not given.
    d->TransferOptions[0].transferSize = VALOR_SENSE_MD;
    InicialitzaData(&d->OrderProcess[0].plannedAvailableDateTime);
    return 0;
}

namespace
{
// Grows an array of entries to `n` (new entries zeroed). False when out of memory (message 264).
template <typename T> bool Amplia(T **array, uint32_t *actual, uint32_t n)
{
    const uint32_t abans = *actual;
    if (!AmpliaVector(*array, *actual, n, 1)) return false;
    // Zeroing starts at the old count, so the entries already there keep their contents: growing
    // from 1 to 3 clears those at index 1 and 2.
    memset(*array + abans, 0, static_cast<size_t>(*actual - abans) * sizeof(T));
    return true;
}

// How many numbered sub-sections to read: every one present from 1 on, or as many as the count
// key says when it says more (an entry written empty leaves no section behind), at least one (the
// prepared empty entry).
uint32_t SubseccionsPresents(const char *rel, const std::string &seccio, const char *prefix,
                             const char *clau_nombre)
{
    // With 2 sections present, a count key of 4 gives 4 and one of 1 still gives 2. With no
    // section and no key the result is 1.
    const int presents = ComptaSeccionsNumeradesINI((seccio + ":" + prefix).c_str(), rel);
    uint32_t n = presents > 1 ? static_cast<uint32_t>(presents) : 1;
    char valor[MIDA_VALOR];
    LlegeixCadenaINI(seccio.c_str(), clau_nombre, "", valor, sizeof valor, rel);
    uint32_t declarats;
    // `declarats` has a value just when LlegeixU32 succeeds, so that test must come first. An
    // unreadable count is passed over without a message, since the sections themselves can be
    // counted.
    if (LlegeixU32(valor, &declarats) && declarats > n && declarats <= MAX_SUBSECCIONS_DECLARADES)
        n = declarats;
    return n;
}

uint32_t LlegeixFormat(const char *rel, const std::string &s, const METADADES_CAPA *md, uint32_t flags,
                       FORMAT_DISTRIBUCIO_MD *f)
{
    // A missing section is not an error: the entry stays empty, as happens for entries known
    // through the count key alone.
    if (!ExisteixSeccioINI(s.c_str(), rel)) return 0;
    // The chain stops at the first failure and leaves the later fields null. Text returns false on
    // failure while LlegeixCadenaNivell2 returns non-zero, hence the mixed negations.
    if (LlegeixCadenaNivell2(rel, s.c_str(), "name", 0, md, flags, &f->name) ||
        !Text(rel, s, "version", &f->version) || !Text(rel, s, "amendmentNumber", &f->amendmentNumber) ||
        LlegeixCadenaNivell2(rel, s.c_str(), CLAU_NORMA_FORMAT, 0, md, flags, &f->normaFormat) ||
        !Text(rel, s, "fileDecompressionTechnique", &f->fileDecompressionTechnique))
        return NIVELL2_VALOR_ERRONI;
    return 0;
}

uint32_t LlegeixOpcioTransferencia(const char *rel, const std::string &s, const METADADES_CAPA *md,
                                   uint32_t flags, OPCIO_TRANSFERENCIA_MD *o)
{
    // Entries added by Amplia are zeroed, not prepared like the first one, so the no-value mark is
    // set here before the section is looked for.
    o->transferSize = VALOR_SENSE_MD;
    if (!ExisteixSeccioINI(s.c_str(), rel)) return 0;
    uint32_t resultat = 0;
    if (LlegeixCadenaNivell2(rel, s.c_str(), "unitsOfDistribution", 0, md, flags, &o->unitsOfDistribution))
        return NIVELL2_SENSE_MEMORIA_TRANSFERENCIA;
    char defecte[400]; // "%f" of the no-value number has over 300 digits
    snprintf(defecte, sizeof defecte, "%f", VALOR_SENSE_MD);
    // The default is the no-value number as text, so a missing key passes through the same
    // conversion and ends as no value without a message. A wrong text leaves the mark set above.
    const std::string mida = ValorAmbDefecte(rel, s, "transferSize", defecte);
    double v;
    if (LlegeixDouble(mida, &v))
        o->transferSize = v;
    else
    {
        MostraErrorMissatge(msg_general::Param_s_s_incorrecte_Usare_s, "transferSize", rel, defecte);
        resultat |= NIVELL2_VALOR_ERRONI;
    }
    resultat |= static_cast<uint32_t>(
        LlegeixRecursosEnLiniaREL(&o->onlineResource, &o->nOnlineResource, s.c_str(), rel));

    const std::string s_suport = s + ":MEDIUM";
    // Without the section `medium` stays null, and the writer then writes no medium.
    if (!ExisteixSeccioINI(s_suport.c_str(), rel)) return resultat;
    auto *suport = static_cast<SUPORT_MD *>(Reserva(1, sizeof(SUPORT_MD)));
    if (!suport) return resultat | NIVELL2_SENSE_MEMORIA_TRANSFERENCIA;
    o->medium = suport;
    char codi[16];
    // The file holds the ISO code and the record the table row. The default is the code of row 0,
    // so a medium without a name gets row 0.
    snprintf(codi, sizeof codi, FORMAT_CODI_ISO, DonaCodiNomSuport(0));
    const std::string nom = ValorAmbDefecte(rel, s_suport, "name", codi);
    char *fi = nullptr;
    const long codi_llegit = strtol(nom.c_str(), &fi, 10);
    // strtol leaves `fi` at the start when it finds no number. In that case row 0 is used and the
    // value is reported as wrong.
    if (fi == nom.c_str())
    {
        MostraErrorMissatge(msg_general::Parametre_s_seccio_s_fitxer_s_erroni_ignorat, "name",
                            s_suport.c_str(), rel);
        resultat |= NIVELL2_VALOR_ERRONI;
        suport->name = 0;
    }
    else
        suport->name = DonaIndexNomSuport(static_cast<uint32_t>(codi_llegit));
    const std::string volums = ValorAmbDefecte(rel, s_suport, "volumes", "1");
    uint32_t nv;
    if (LlegeixU32(volums.c_str(), &nv))
        suport->volumes = nv;
    else
    {
        MostraErrorMissatge(msg_general::Param_s_s_incorrecte_Usare_s, "volumes", rel, "1");
        resultat |= NIVELL2_VALOR_ERRONI;
        suport->volumes = 1;
    }
    if (LlegeixCadenaNivell2(rel, s_suport.c_str(), "mediumNote", 0, md, flags, &suport->mediumNote))
        return resultat | NIVELL2_SENSE_MEMORIA_TRANSFERENCIA;
    return resultat;
}

// 0, 0x10, or 2 in `*sense_memoria` for the date's out of memory.
uint32_t LlegeixProcesComanda(const char *rel, const std::string &s, const METADADES_CAPA *md, uint32_t flags,
                              PROCES_COMANDA_MD *p, bool *sense_memoria)
{
    // Done before the section is looked for, so that an entry without one still has an initialised
    // date and not a merely zeroed one.
    InicialitzaData(&p->plannedAvailableDateTime);
    if (!ExisteixSeccioINI(s.c_str(), rel)) return 0;
    uint32_t resultat = 0;
    if (LlegeixCadenaNivell2(rel, s.c_str(), "fees", 0, md, flags, &p->fees)) return NIVELL2_VALOR_ERRONI;
    char *data = nullptr;
    if (!Text(rel, s, "plannedAvailableDateTime", &data)) return NIVELL2_VALOR_ERRONI;
    if (data)
    {
        const uint8_t solar = 1;
        const int r = LlegeixDataText(data, &p->plannedAvailableDateTime, s.c_str(),
                                      "plannedAvailableDateTime", rel, true, &solar);
        // Released before the result is examined, so none of the paths below has to do it.
        free(data);
        // Result 2 means out of memory, and `*sense_memoria` makes the caller end the whole
        // reading. Another non-zero result marks a wrong date, and the remaining texts are still
        // read.
        if (r == 2)
        {
            MostraErrorMissatge(msg_general::No_mem);
            *sense_memoria = true;
            return NIVELL2_VALOR_ERRONI;
        }
        if (r) resultat |= NIVELL2_VALOR_ERRONI;
    }
    if (LlegeixCadenaNivell2(rel, s.c_str(), "orderingInstructions", 0, md, flags,
                             &p->orderingInstructions) ||
        LlegeixCadenaNivell2(rel, s.c_str(), "turnaround", 0, md, flags, &p->turnaround))
        return resultat | NIVELL2_VALOR_ERRONI;
    return resultat;
}
} // namespace

uint32_t LlegeixDistribucioREL(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    AlliberaDistribuidorsMD(&md->Distribuidors, &md->nDistribuidors);
    uint32_t n;
    bool present;
    if (!LlegeixComptador(rel, SECCIO_DISTRIBUCIO, "nDistributors", &n, &present))
        return NIVELL2_VALOR_ERRONI;
    // Unlike the constraints, distributors without a count key are not looked for: an absent key
    // gives an empty list even if sections exist.
    if (n == 0) return 0;
    auto *ds = static_cast<DISTRIBUIDOR_MD *>(Reserva(n, sizeof(DISTRIBUIDOR_MD)));
    if (!ds) return NIVELL2_VALOR_ERRONI;
    md->Distribuidors = ds;
    // The party functions have a flag of their own for the suffix of the first language, so the
    // record's flag is translated and not passed on.
    const uint32_t flags_responsable = (flags & SUFIX_IDIOMA_MD_PRIMER) ? RESPONSABLE_REL_SUFIX_PRIMER : 0;

    uint32_t resultat = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        DISTRIBUIDOR_MD &d = ds[i];
        if (InicialitzaDistribuidor(&d)) return resultat | NIVELL2_VALOR_ERRONI;
        // The count grows after an entry has been prepared, so releasing the list after a failure
        // does not reach entries that were not initialised.
        md->nDistribuidors = i + 1;
        const std::string seccio = Numerada(PREFIX_DISTRIBUIDOR, i + 1);
        const int r = LlegeixResponsableREL(&d.distribuidor, seccio.c_str(), rel, ROL_DISTRIBUIDOR,
                                            md->MetaMetaDades.MDIdiom.idioma, flags_responsable, false,
                                            nullptr, 0, nullptr);
        // When the party cannot be read its formats, transfer options and order processes are
        // skipped. The distributor stays in the list with its prepared empty entries, and reading
        // goes on with the next one.
        if (r)
        {
            resultat |= static_cast<uint32_t>(r);
            continue;
        }

        const uint32_t n_formats = SubseccionsPresents(rel, seccio, "FORMAT_", "nFormat");
        if (!Amplia(&d.Formats, &d.nFormats, n_formats)) return resultat | NIVELL2_VALOR_ERRONI;
        for (uint32_t m = 0; m < n_formats; m++)
            resultat |= LlegeixFormat(rel, Sub(seccio, "FORMAT_", m + 1), md, flags, &d.Formats[m]);

        const uint32_t n_opcions = SubseccionsPresents(rel, seccio, "TRANSFER_OPTIONS_", "nTransferOptions");
        if (!Amplia(&d.TransferOptions, &d.nTransferOptions, n_opcions))
            return resultat | NIVELL2_SENSE_MEMORIA_TRANSFERENCIA;
        for (uint32_t m = 0; m < n_opcions; m++)
        {
            const uint32_t r_opcio = LlegeixOpcioTransferencia(rel, Sub(seccio, "TRANSFER_OPTIONS_", m + 1),
                                                               md, flags, &d.TransferOptions[m]);
            resultat |= r_opcio;
            // Ends the reading when memory ran out, keeping what the record already holds. The
            // second test compares under the mask because the whole constant must be present;
            // sharing part of its bits with another result is not enough.
            if (r_opcio == NIVELL2_SENSE_MEMORIA_TRANSFERENCIA ||
                (r_opcio & RESPONSABLE_REL_SENSE_MEMORIA) == RESPONSABLE_REL_SENSE_MEMORIA)
                return resultat;
        }

        const uint32_t n_processos = SubseccionsPresents(rel, seccio, "ORDER_PROCESS_", "nOrderProcess");
        if (!Amplia(&d.OrderProcess, &d.nOrderProcess, n_processos)) return resultat | NIVELL2_VALOR_ERRONI;
        for (uint32_t m = 0; m < n_processos; m++)
        {
            bool sense_memoria = false;
            resultat |= LlegeixProcesComanda(rel, Sub(seccio, "ORDER_PROCESS_", m + 1), md, flags,
                                             &d.OrderProcess[m], &sense_memoria);
            // Stops at once with the bits gathered so far; this distributor and the earlier ones
            // stay in the record.
            if (sense_memoria) return resultat;
        }
    }
    return resultat;
}

namespace
{
uint32_t EscriuFormat(const char *rel, const std::string &s, const METADADES_CAPA *md, uint32_t flags,
                      const FORMAT_DISTRIBUCIO_MD &f)
{
    const char *c = s.c_str();
    uint32_t r = EscriuCadenaNivell2(rel, c, "name", 0, md, flags, &f.name);
    r |= EscriuClauNivell2(rel, c, "version", f.version);
    r |= EscriuClauNivell2(rel, c, "amendmentNumber", f.amendmentNumber);
    r |= EscriuCadenaNivell2(rel, c, CLAU_NORMA_FORMAT, 0, md, flags, &f.normaFormat);
    r |= EscriuClauNivell2(rel, c, "fileDecompressionTechnique", f.fileDecompressionTechnique);
    return r;
}

uint32_t EscriuOpcioTransferencia(const char *rel, const std::string &s, const METADADES_CAPA *md,
                                  uint32_t flags, const OPCIO_TRANSFERENCIA_MD &o)
{
    const char *c = s.c_str();
    uint32_t r = EscriuCadenaNivell2(rel, c, "unitsOfDistribution", 0, md, flags, &o.unitsOfDistribution);
    // The no-value number is not written, so the reader finds no key and restores the same mark.
    if (EsValorNivell2(o.transferSize))
    {
        // Sized for the largest double, whose "%lf" text has 316 characters without the sign.
        char text[512];
        snprintf(text, sizeof text, "%lf", o.transferSize);
        r |= EscriuClauNivell2(rel, c, "transferSize", text);
    }
    // A null array counts as 0 whatever its stored count, which keeps the loop below from reading
    // through it. The count is written even when it is 0.
    const uint32_t n = o.onlineResource ? o.nOnlineResource : 0;
    r |= EscriuClauNivell2(rel, c, "n_onlineResource", std::to_string(n).c_str());
    for (uint32_t k = 1; k <= n; k++)
    {
        const RECURS_EN_LINIA &rec = o.onlineResource[k - 1];
        const std::string sr = Sub(s, PREFIX_RECURS_EN_LINIA, k);
        // Blank texts are passed as null, so that they count as absent instead of being stored as
        // empty values.
        r |= EscriuClauNivell2(rel, sr.c_str(), "linkage",
                               EsCadenaEnBlanc(rec.linkage) ? nullptr : rec.linkage);
        r |= EscriuClauNivell2(rel, sr.c_str(), "protocol",
                               EsCadenaEnBlanc(rec.protocol) ? nullptr : rec.protocol);
        r |= EscriuClauNivell2(rel, sr.c_str(), "description", rec.description);
        // 0 means that no function is given, so no key is written. Other values are stored as the
        // ISO code, not as the row held in the record.
        if (rec.function != 0)
        {
            char codi[16];
            snprintf(codi, sizeof codi, FORMAT_CODI_ISO, DonaCodiFuncioEnLinia(rec.function));
            r |= EscriuClauNivell2(rel, sr.c_str(), "function", codi);
        }
    }
    if (o.medium)
    {
        const std::string sm = s + ":MEDIUM";
        // A row outside the table has no code, so the name is left out.
        if (o.medium->name < N_NOM_SUPORT_ISO)
        {
            char codi[16];
            snprintf(codi, sizeof codi, FORMAT_CODI_ISO, DonaCodiNomSuport(o.medium->name));
            r |= EscriuClauNivell2(rel, sm.c_str(), "name", codi);
        }
        // Written for every medium, even one without name or note, so its section exists and the
        // reader creates the medium again.
        r |= EscriuU32(rel, sm.c_str(), "volumes", o.medium->volumes);
        r |= EscriuCadenaNivell2(rel, sm.c_str(), "mediumNote", 0, md, flags, &o.medium->mediumNote);
    }
    return r;
}

uint32_t EscriuProcesComanda(const char *rel, const std::string &s, const METADADES_CAPA *md, uint32_t flags,
                             const PROCES_COMANDA_MD &p)
{
    const char *c = s.c_str();
    uint32_t r = EscriuCadenaNivell2(rel, c, "fees", 0, md, flags, &p.fees);
    // A date whose `any` is 0 counts as not given and leaves no key.
    if (p.plannedAvailableDateTime.any != 0)
    {
        char data[MIDA_DATA_COMPACTA];
        // Starts as an empty text, so that no key is stored if the conversion puts nothing in it.
        data[0] = '\0';
        EscriuDataCompacta(data, &p.plannedAvailableDateTime);
        if (!EsCadenaEnBlanc(data)) r |= EscriuClauNivell2(rel, c, "plannedAvailableDateTime", data);
    }
    r |= EscriuCadenaNivell2(rel, c, "orderingInstructions", 0, md, flags, &p.orderingInstructions);
    r |= EscriuCadenaNivell2(rel, c, "turnaround", 0, md, flags, &p.turnaround);
    return r;
}
} // namespace

uint32_t DesaDistribucioREL(const char *rel, const METADADES_CAPA *md, uint32_t flags)
{
    uint32_t resultat = 0;
    // Every distributor section and sub-section goes, numbered in sequence or not, so that no
    // stray format or resource of an earlier list is read back with the new one.
    size_t n_seccions = 0;
    char **seccions = DonaSeccionsAmbPrefixINI(rel, &n_seccions, PREFIX_DISTRIBUIDOR, false);
    // Nothing has been removed at this point, so this return leaves the stored distributors as
    // they were.
    if (!seccions) return NIVELL2_VALOR_ERRONI;
    for (size_t i = 0; i < n_seccions; i++)
        resultat |= EsborraSeccio(rel, seccions[i]);
    AlliberaVectorCadenes(seccions, &n_seccions);
    // The count key goes with this section. If no distributor is written below it stays absent,
    // and the reader then gives an empty list.
    resultat |= EsborraSeccio(rel, SECCIO_DISTRIBUCIO);

    const uint32_t flags_responsable = (flags & SUFIX_IDIOMA_MD_PRIMER) ? RESPONSABLE_REL_SUFIX_PRIMER : 0;
    uint32_t escrits = 0;
    for (uint32_t i = 0; md->Distribuidors && i < md->nDistribuidors; i++)
    {
        const DISTRIBUIDOR_MD &d = md->Distribuidors[i];
        // Distributors with an origin marker are left out, and `escrits` numbers the others
        // without gaps, which the reader needs because it goes through sections 1 to the count.
        if (d.origen) continue;
        const std::string seccio = Numerada(PREFIX_DISTRIBUIDOR, ++escrits);
        // A party that cannot be written marks the result, but the other sections of this
        // distributor are still written.
        if (EscriuResponsableREL(&d.distribuidor, seccio.c_str(), rel, ROL_DISTRIBUIDOR,
                                 md->MetaMetaDades.MDIdiom.idioma, flags_responsable))
            resultat |= NIVELL2_VALOR_ERRONI;
        const char *s = seccio.c_str();
        for (uint32_t m = 0; d.Formats && m < d.nFormats; m++)
            resultat |= EscriuFormat(rel, Sub(seccio, "FORMAT_", m + 1), md, flags, d.Formats[m]);
        // Keeps entries that left no section: with three formats, the last one empty, sections 1
        // and 2 exist and the stored 3 brings the third back.
        if (d.Formats && d.nFormats) resultat |= EscriuU32(rel, s, "nFormat", d.nFormats);
        for (uint32_t m = 0; d.TransferOptions && m < d.nTransferOptions; m++)
            resultat |= EscriuOpcioTransferencia(rel, Sub(seccio, "TRANSFER_OPTIONS_", m + 1), md, flags,
                                                 d.TransferOptions[m]);
        if (d.TransferOptions && d.nTransferOptions)
            resultat |= EscriuU32(rel, s, "nTransferOptions", d.nTransferOptions);
        for (uint32_t m = 0; d.OrderProcess && m < d.nOrderProcess; m++)
            resultat |=
                EscriuProcesComanda(rel, Sub(seccio, "ORDER_PROCESS_", m + 1), md, flags, d.OrderProcess[m]);
        if (d.OrderProcess && d.nOrderProcess)
            resultat |= EscriuU32(rel, s, "nOrderProcess", d.nOrderProcess);
    }
    // Counts the distributors written, not those in the record: three with one marked give 2.
    if (escrits) resultat |= EscriuU32(rel, SECCIO_DISTRIBUCIO, "nDistributors", escrits);
    return resultat;
}
