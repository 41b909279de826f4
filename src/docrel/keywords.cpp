/*
 * Moves a layer's keyword list between its ".rel" file and the metadata record. Reading takes a
 * numbered keyword either as free text in several languages or, when it carries a positive
 * identifier, as a reference looked up by binary search in one of two DBF thesauri. Writing clears
 * the old numbered keys and then numbers the entries it keeps from 1. The keyword-type table stays
 * in the identification record once opened, for later checks, whereas the thesauri are open just
 * while one list is read. The array has zeroed spare entries past its count.
 */
#include "docrel/keywords.h"

#include "dbf/dbf_bulk_read.h"
#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "docrel/second_level_keys.h"
#include "general/arrays.h"
#include "general/auxiliary_files.h"
#include "general/charsets.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char *const S = "IDENTIFICATION";
// Read throughout as "no such field". The entries of `camps` start with it, so a column that was
// not located gives an empty text in ValorCamp.
const uint32_t CAP_CAMP = MAX_TIPUS_NUMERADOR_CAMP_DBF;

// Positions in both NOMS_CAMPS and `camps`, so the order here and the order of the names must
// change together.
enum
{
    C_ID,
    C_ORIGEN,
    C_CA,
    C_ES,
    C_US,
    N_C
};
const char *const NOMS_CAMPS[N_C] = {"ID_KEYWORD", "ORIGEN", "KEYWORD_CA", "KEYWORD_ES", "KEYWORD_US"};

std::string Numerada(const char *base, uint32_t n)
{
    return std::string(base) + std::to_string(n);
}

// Parses a decimal number from a trimmed copy, so the caller's text is not altered. Blank text,
// text without leading digits and out-of-range values give false and leave `valor` untouched.
// Trailing text is accepted: "12 b" gives 12.
bool LlegeixEnter(const char *text, long *valor)
{
    std::string t(text ? text : "");
    char *copia = t.data();
    TreuBlancsExtrems(copia);
    if (!*copia) return false;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    char *fi;
    long v = strtol(copia, &fi, 10);
    if (fi == copia || errno) return false;
    *valor = v;
    return true;
}

// The suite's table of that name, or null (message 3 when asked).
BASE_DADES_XP *ObreTaulaAuxiliar(const char *nom, bool informa)
{
    char *cami = CercaFitxerAuxiliar(nom, DIRECTORI_PROGRAMA, DIRECTORI_TREBALL);
    BASE_DADES_XP *bd = nullptr;
    // Mode 4 asks for read permission: a file that exists but cannot be read is treated like one
    // that is absent.
    if (cami && ComprovaAccesFitxer(cami, 4) == 0) bd = ObreDBFAmbREL(cami);
    free(cami);
    if (!bd && informa) MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
    return bd;
}

// Takes the pointer by reference and nulls it, so calling it again, or for a table that never
// opened, does nothing.
void Tanca(BASE_DADES_XP *&bd)
{
    if (bd) TancaIAlliberaBDXP(bd, nullptr, 0);
    bd = nullptr;
}

// The record whose first field starts with the identifier right-aligned in its width, into
// `registre` (record length + 1 bytes, NUL-ended). False when absent or unreadable.
bool CercaRegistre(BASE_DADES_XP *bd, uint32_t id, char *registre)
{
    if (!bd->ncamps || !bd->nregistres) return false;
    const CAMP_BD_XP &primer = bd->Camp[0];
    uint32_t amplada = primer.BytesPerCamp;
    std::string clau = std::to_string(id);
    // An identifier with more digits than the field is wide cannot be stored there, and the
    // padding below would underflow.
    if (clau.size() > amplada) return false;
    // Identifier 42 in a field 6 wide becomes four spaces and "42". A space sorts before the
    // digits, so memcmp on such right-aligned cells follows numeric order, which the binary search
    // depends on.
    clau = std::string(amplada - clau.size(), ' ') + clau;
    std::string cella(amplada, '\0');
    if (ObreFitxerBDXP(bd, CAP_CAMP) != 0) return false;
    // Binary search on the sorted first field, starting from the hint min(id, records).
    uint32_t baix = 0, alt = bd->nregistres;
    // When identifiers run almost without gaps the record number is close to the identifier, so
    // the first probe often lands on or near it: with 100 records, 42 starts at record 42 and 500
    // starts at 99. Later probes take the middle of what is left.
    uint32_t pista = id < bd->nregistres ? id : bd->nregistres - 1;
    bool primera = true;
    while (baix < alt)
    {
        uint32_t mig = primera && pista >= baix && pista < alt ? pista : baix + (alt - baix) / 2;
        primera = false;
        if (!LlegeixCellaDBF(bd, 0, mig, cella.data())) return false;
        int c = memcmp(clau.data(), cella.data(), amplada);
        if (c == 0)
        {
            if (!LlegeixRegistreDBF(bd, mig, registre)) return false;
            // The conversion below works on a text, so the record needs its terminator first; this
            // is the extra byte the caller must allocate.
            registre[bd->BytesPerRegistre] = '\0';
            int pagina = DonaPaginaCodisDBF(bd->JocCaracters, DonaPaginaCodisDBFPerDefecte());
            ConverteixOEMaANSISiCal(registre, pagina);
            return true;
        }
        if (c < 0)
            alt = mig;
        else
            baix = mig + 1;
    }
    return false;
}

// Cuts one fixed-width cell out of a raw record by its offset and width, and trims it. A column
// that was not found gives the empty text, so callers need no check of their own.
std::string ValorCamp(const BASE_DADES_XP *bd, const uint32_t *camps, int c, const char *registre)
{
    if (camps[c] == CAP_CAMP) return "";
    const CAMP_BD_XP &camp = bd->Camp[camps[c]];
    std::string v(registre + camp.BytesAcumulats, camp.BytesPerCamp);
    char *t = v.data();
    TreuBlancsExtrems(t);
    return std::string(t);
}
} // namespace


// The result is strictly above `n`, so there is at least one spare entry: 0 and 6 give 7, while 7
// gives 14.
uint32_t DonaParaulesClauReservades(uint32_t n)
{
    return (n / 7 + 1) * 7;
}

uint32_t ObreTaulaTipusParaulesClau(IDENTIFICACIO_MD *id, bool informa)
{
    if (!id) return PARAULES_CLAU_ERROR;
    // The previous table goes first, so after a failure the record holds none rather than a stale
    // one.
    AlliberaTaulaTipusParaulesClau(id);
    BASE_DADES_XP *bd = ObreTaulaAuxiliar(FITXER_TIPUS_PARAULES_CLAU, informa);
    if (!bd) return PARAULES_CLAU_ERROR;
    // The identifier column must come first: ExisteixTipusParaulaClau reads the start of each
    // loaded row as the identifier.
    uint32_t camps[2];
    camps[0] = DonaIndexCampBDXP(bd, CAP_CAMP, "ID_TIPUS");
    camps[1] = DonaIndexCampBDXP(bd, CAP_CAMP, TriaSegonsIdioma("TIPUS_CA", "TIPUS_ES", "TIPUS_US"));
    char **files = nullptr;
    uint32_t mida_fila = 0;
    if (camps[0] == CAP_CAMP || camps[1] == CAP_CAMP ||
        !CarregaCampsDBF(bd, 2, camps, &files, 1, 0, 1, &mida_fila) || !files)
    {
        if (files) AlliberaMatriu2D(files);
        TancaIAlliberaBDXP(bd, nullptr, 0);
        if (informa) MostraErrorMissatge(msg_general::No_puc_obrir_s, FITXER_TIPUS_PARAULES_CLAU);
        return PARAULES_CLAU_ERROR;
    }
    // Just the file is closed. The descriptor passes to the identification, which needs its record
    // count for as long as the loaded rows are used.
    TancaFitxerBDXP(bd, CAP_CAMP);
    id->TaulaTipusParaulesClau = bd;
    id->ColumnesTipusCarregades = files;
    id->LongitudFilaTipusCarregada = mida_fila;
    id->IndexCampsTipus[0] = camps[0];
    id->IndexCampsTipus[1] = camps[1];
    return 0;
}

// Scans the loaded rows in order and compares texts, not numbers, so " 3" matches "3" but "03"
// does not. Without a loaded table the answer is false; LlegeixParaulesClau therefore tests for
// the table before asking.
bool ExisteixTipusParaulaClau(const IDENTIFICACIO_MD *id, const char *id_tipus)
{
    if (!id || !id->TaulaTipusParaulesClau || !id->ColumnesTipusCarregades) return false;
    std::string buscat(id_tipus ? id_tipus : "");
    char *b = buscat.data();
    TreuBlancsExtrems(b);
    const BASE_DADES_XP *bd = id->TaulaTipusParaulesClau;
    for (uint32_t r = 0; r < bd->nregistres; r++)
    {
        // Each loaded value ends with its own zero byte.
        std::string valor(id->ColumnesTipusCarregades[r]);
        char *v = valor.data();
        TreuBlancsExtrems(v);
        if (strcmp(v, b) == 0) return true;
    }
    return false;
}

uint32_t LlegeixParaulesClau(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    IDENTIFICACIO_MD *id = &md->Identificacio;
    // The old list is dropped and its counts zeroed before anything can fail, so each early return
    // leaves a consistent empty list.
    free(id->ParaulesClau);
    id->ParaulesClau = nullptr;
    id->n_keywords = id->nParaulesClauReservades = 0;

    char valor[MIDA_TEXT_MD];
    LlegeixCadenaINI(S, "n_keywords", "0", valor, sizeof valor, rel);
    int n_fitxer;
    char sobra;
    // The extra %c detects anything after the number: "5" converts one item and passes, "5x"
    // converts two and is rejected, as is a negative count.
    if (sscanf(valor, "%d%c", &n_fitxer, &sobra) != 1 || n_fitxer < 0)
    {
        MostraErrorMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, valor, "n_keywords", S, rel);
        return PARAULES_CLAU_ERROR;
    }
    if (n_fitxer == 0) return 0;
    uint32_t n = static_cast<uint32_t>(n_fitxer);
    uint32_t reservades = DonaParaulesClauReservades(n);
    auto *pc = static_cast<PARAULA_CLAU *>(calloc(reservades, sizeof(PARAULA_CLAU)));
    if (!pc)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return PARAULES_CLAU_SENSE_MEMORIA;
    }
    id->ParaulesClau = pc;
    id->nParaulesClauReservades = reservades;
    uint32_t resultat = 0;
    // A failure to open the types or the main thesaurus is added to the result bits without
    // stopping, since free-text keywords can still be read.
    if (!id->TaulaTipusParaulesClau) resultat |= ObreTaulaTipusParaulesClau(id, true);

    BASE_DADES_XP *kx = ObreTaulaAuxiliar(FITXER_TESAURE_KX, true);
    if (!kx) resultat |= PARAULES_CLAU_ERROR;
    BASE_DADES_XP *usuari = ObreTaulaAuxiliar(FITXER_TESAURE_USUARI, false);
    // Field positions and the record buffer are worked out once, from a single table, and used for
    // both thesauri. A user table with another structure would be read at wrong offsets, so it is
    // set aside.
    if (kx && usuari && ComparaBDXP(kx, usuari, COMPARA_BDXP_ESTRUCTURA) != 0)
    {
        MostraInformacioFormat("%s %s", DonaTextMissatge(msg_general::Taula_usuari_paraules_clau_estructura_incorrecta).c_str(),
                               DonaTextMissatge(msg_general::Ignorat).c_str());
        Tanca(usuari);
    }
    BASE_DADES_XP *model = kx ? kx : usuari;
    char *registre = nullptr;
    uint32_t camps[N_C];
    // Set before the tables are consulted, so the columns count as missing when neither thesaurus
    // opened.
    for (uint32_t &c : camps) c = CAP_CAMP;
    if (model)
    {
        // One byte more than a record, for the terminator that CercaRegistre adds.
        registre = static_cast<char *>(calloc(model->BytesPerRegistre + 1, 1));
        if (!registre)
        {
            Tanca(kx);
            Tanca(usuari);
            MostraErrorMissatge(msg_general::No_mem);
            return resultat | PARAULES_CLAU_SENSE_MEMORIA;
        }
        bool falta = false;
        for (int c = 0; c < N_C; c++)
        {
            camps[c] = DonaIndexCampBDXP(model, CAP_CAMP, NOMS_CAMPS[c]);
            if (camps[c] == CAP_CAMP) falta = true;
        }
        if (falta) MostraErrorFormat("%s", "Wrong structure in keywords table");
    }

    const IDIOMES_MD &idiomes = md->MetaMetaDades.MDIdiom;
    uint32_t usades = 0;
    for (uint32_t i = 1; i <= n; i++)
    {
        // `i` follows the numbers in the file and `usades` the filled entries. If keyword 2 of 3
        // is dropped, keyword 3 goes into pc[1], so the list has no holes.
        PARAULA_CLAU *p = &pc[usades];
        // The entry may hold remains of a keyword that was dropped after being partly filled.
        memset(p, 0, sizeof *p);
        // Read even for thesaurus references: when the first language is not Catalan, Spanish or
        // English, this text is the one that stays in slot 0.
        LlegeixCadenaINI(S, ClauIdiomaNivell2(md, 0, flags, "keyword", i).c_str(), "", p->keyword[0], MIDA_TEXT_MD, rel);

        char tipus[512];
        LlegeixCadenaINI(S, Numerada("keyword_type", i).c_str(), "", tipus, sizeof tipus, rel);
        long t;
        // The type is checked against the table when one is open and accepted as it is otherwise;
        // a rejected type stays 0.
        if (LlegeixEnter(tipus, &t) && (!id->TaulaTipusParaulesClau || ExisteixTipusParaulaClau(id, tipus)))
            p->keyword_type = static_cast<int32_t>(t);

        char text_id[MIDA_TEXT_MD];
        LlegeixCadenaINI(S, Numerada("keyword_id", i).c_str(), "", text_id, sizeof text_id, rel);
        long ident;
        // Without a positive identifier the keyword is free text, and the remaining languages in
        // use come from their own keys.
        if (!LlegeixEnter(text_id, &ident) || ident <= 0)
        {
            for (int k = 1; k < N_SLOTS_IDIOMA_MD; k++)
                if (SlotIdiomaUsatNivell2(md, k))
                    LlegeixCadenaINI(S, ClauIdiomaNivell2(md, k, flags, "keyword", i).c_str(), "", p->keyword[k],
                                     MIDA_TEXT_MD, rel);
        }
        else
        {
            // The identifier alone selects the thesaurus: 1000000 still belongs to the main one
            // and 1000001 to the user's.
            bool de_kx = static_cast<unsigned long>(ident) <= MAX_ID_TESAURE_KX;
            BASE_DADES_XP *bd = de_kx ? kx : usuari;
            if (!bd || !registre)
            {
                MostraErrorMissatge(de_kx ? msg_general::Paraula_clau_tesaure_KX_no_accessible_ld
                                          : msg_general::Paraula_clau_tesaure_usuari_no_accessible_ld,
                                    ident);
                // `usades` has not advanced, so this keyword is left out and the next one takes
                // its entry. The result bits do not change.
                continue;
            }
            if (!CercaRegistre(bd, static_cast<uint32_t>(ident), registre))
            {
                MostraErrorMissatge(de_kx ? msg_general::Paraula_clau_tesaure_KX_sense_registre_ld
                                          : msg_general::Paraula_clau_tesaure_usuari_sense_registre_ld,
                                    ident);
                continue;
            }
            p->keyword_id = static_cast<uint32_t>(ident);
            if (de_kx)
            {
                long origen;
                // The main thesaurus may supply 1, 2 or 4, as 3 marks the user's table. Another
                // value leaves 0, which DesaParaulesClau writes as free text without an
                // identifier.
                if (LlegeixEnter(ValorCamp(bd, camps, C_ORIGEN, registre).c_str(), &origen) &&
                    (origen == 1 || origen == 2 || origen == 4))
                    p->OrigenTesaure = static_cast<uint8_t>(origen);
            }
            else
                p->OrigenTesaure = 3;
            for (int k = 0; k < N_SLOTS_IDIOMA_MD; k++)
            {
                if (!SlotIdiomaUsatNivell2(md, k)) continue;
                const char *codi = idiomes.idioma[k].codi;
                int camp = KxIgualsSenseCas1252(codi, "cat")   ? C_CA
                           : KxIgualsSenseCas1252(codi, "spa") ? C_ES
                           : KxIgualsSenseCas1252(codi, "eng") ? C_US
                                                               : -1;
                // The three thesaurus languages take their text from the record found. Another
                // language has no column there, so beyond slot 0 it comes from "keyword_alt" and
                // the number.
                if (camp >= 0)
                    CopiaCadenaLimitada(p->keyword[k], ValorCamp(bd, camps, camp, registre).c_str(), MIDA_TEXT_MD);
                else if (k > 0)
                    LlegeixCadenaINI(S, Numerada("keyword_alt", i).c_str(), "", p->keyword[k], MIDA_TEXT_MD, rel);
            }
        }
        bool te_text = false;
        for (int k = 0; k < N_SLOTS_IDIOMA_MD; k++) te_text |= p->keyword[k][0] != '\0';
        // An entry without text in any slot is not counted, and the next keyword overwrites it.
        if (te_text) usades++;
    }
    // Clears the last rejected entry along with the spare ones: with 3 announced, 2 used and 7
    // reserved, the final 5 are zeroed. If all were used, the tail is still as calloc left it.
    if (usades < n) memset(&pc[usades], 0, sizeof(PARAULA_CLAU) * (reservades - usades));
    id->n_keywords = usades;
    free(registre);
    Tanca(kx);
    Tanca(usuari);
    return resultat;
}

// Removes the old numbered keys, then writes the kept entries under consecutive numbers. A failed
// write is remembered in `be` and the work goes on, so the file may end up partly updated when 1
// is returned.
int DesaParaulesClau(const char *rel, const METADADES_CAPA *md, uint32_t flags)
{
    const IDENTIFICACIO_MD *id = &md->Identificacio;
    bool be = true;
    auto escriu = [&](const std::string &clau, const char *valor) {
        if (!EscriuCadenaINI(S, clau.c_str(), valor, rel)) be = false;
    };
    // The key is looked up first, so that removing one that is not there cannot count as a failed
    // write.
    auto esborra = [&](const std::string &clau) {
        if (ExisteixClauINI(S, clau.c_str(), rel)) escriu(clau, nullptr);
    };

    const char *const BASES[] = {"keyword", "keyword_cat", "keyword_spa", "keyword_eng",
                                 "keyword_alt", "keyword_type", "keyword_id"};
    // The numbers the file held: the record's count, or the file's own when it said more.
    uint32_t antics = id->n_keywords;
    char valor[MIDA_TEXT_MD];
    LlegeixCadenaINI(S, "n_keywords", "0", valor, sizeof valor, rel);
    unsigned long n_fitxer = strtoul(valor, nullptr, 10);
    // With 2 keywords in the record and 5 announced in the file, numbers 1 to 5 are cleared. The
    // upper limit keeps a wild count from driving an enormous loop.
    if (n_fitxer > antics && n_fitxer < 1000000) antics = static_cast<uint32_t>(n_fitxer);
    // Clearing comes before writing because numbers shift when entries are skipped or change kind,
    // and an old language key could otherwise join a new keyword.
    for (uint32_t i = 1; i <= antics; i++)
        for (const char *b : BASES) esborra(Numerada(b, i));
    uint32_t a_desar = 0;
    // Must apply the same test as the writing loop below, or "n_keywords" would disagree with the
    // numbers written.
    for (uint32_t i = 0; id->ParaulesClau && i < id->n_keywords; i++)
        if (id->ParaulesClau[i].origen == 0) a_desar++;
    if (a_desar == 0)
        esborra("n_keywords");
    else
        escriu("n_keywords", std::to_string(a_desar).c_str());

    const IDIOMES_MD &idiomes = md->MetaMetaDades.MDIdiom;
    uint32_t num = 0;
    for (uint32_t i = 0; id->ParaulesClau && i < id->n_keywords; i++)
    {
        const PARAULA_CLAU *p = &id->ParaulesClau[i];
        if (p->origen) continue;
        // Counts just the entries written: for origins 0, 1, 0 the first and third become numbers
        // 1 and 2.
        num++;
        if (p->keyword_type == 0)
            esborra(Numerada("keyword_type", num));
        else
            escriu(Numerada("keyword_type", num), std::to_string(p->keyword_type).c_str());
        // Both an origin and an identifier are needed for a reference; lacking either, the texts
        // themselves are stored, one key per language in use that is not blank.
        if (p->OrigenTesaure == 0 || p->keyword_id == 0)
        {
            esborra(Numerada("keyword_id", num));
            for (int k = 0; k < N_SLOTS_IDIOMA_MD; k++)
                if (SlotIdiomaUsatNivell2(md, k) && !EsCadenaEnBlanc(p->keyword[k]))
                    escriu(ClauIdiomaNivell2(md, k, flags, "keyword", num), p->keyword[k]);
            continue;
        }
        escriu(Numerada("keyword_id", num), std::to_string(static_cast<long>(p->keyword_id)).c_str());
        // For a reference, the Catalan, Spanish and English texts are not stored, because reading
        // takes them from the thesaurus again. Just one text in another language is kept.
        for (int k = 0; k < N_SLOTS_IDIOMA_MD; k++)
        {
            if (!SlotIdiomaUsatNivell2(md, k)) continue;
            const char *codi = idiomes.idioma[k].codi;
            if (KxIgualsSenseCas1252(codi, "cat") || KxIgualsSenseCas1252(codi, "spa") ||
                KxIgualsSenseCas1252(codi, "eng"))
                continue;
            if (!EsCadenaEnBlanc(p->keyword[k]))
                escriu(k == 0 && !(flags & SUFIX_IDIOMA_MD_PRIMER) ? Numerada("keyword", num)
                                                                     : Numerada("keyword_alt", num),
                       p->keyword[k]);
            // "keyword_alt" carries no language in its name and so has room for a single text: the
            // first other language ends the search, even if its text is blank.
            break;
        }
    }
    // Goes on past the known numbers for keys that the counts did not cover, and stops at the
    // first number with none of the seven keys.
    for (uint32_t i = (antics > num ? antics : num) + 1;; i++)
    {
        bool hi_es = false;
        for (const char *b : BASES) hi_es |= ExisteixClauINI(S, Numerada(b, i).c_str(), rel);
        if (!hi_es) break;
        for (const char *b : BASES) esborra(Numerada(b, i));
    }
    return be ? 0 : 1;
}

// The caller owns the array returned and releases it with free. Both output counts are written on
// each path, and are 0 whenever the result is null.
PARAULA_CLAU *CopiaParaulesClau(uint32_t *n_desti, uint32_t *reservades_desti, uint32_t n, uint32_t reservades,
                                const PARAULA_CLAU *font)
{
    *n_desti = n;
    *reservades_desti = reservades;
    if (reservades == 0 || !font)
    {
        *n_desti = *reservades_desti = 0;
        return nullptr;
    }
    auto *desti = static_cast<PARAULA_CLAU *>(calloc(reservades, sizeof(PARAULA_CLAU)));
    if (!desti)
    {
        *n_desti = *reservades_desti = 0;
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    // Bounded by the reservation as well as by `n`, so a short reservation is not overrun. Entries
    // beyond the copied ones stay zero from calloc.
    for (uint32_t i = 0; i < n && i < reservades; i++)
    {
        for (int k = 0; k < N_IDIOMES_CADENA_MULTIIDIOMA; k++)
            CopiaCadenaLimitada(desti[i].keyword[k], font[i].keyword[k], MIDA_TEXT_MD);
        desti[i].keyword_type = font[i].keyword_type;
        desti[i].OrigenTesaure = font[i].OrigenTesaure;
        desti[i].keyword_id = font[i].keyword_id;
        desti[i].origen = font[i].origen;
    }
    return desti;
}
