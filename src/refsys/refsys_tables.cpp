/*
 * Finds the reference-system tables on disk, loads them whole into memory and answers requests for
 * one field of the row that has a given key. A table may come from a master file (prefix "m_"),
 * from a user file (prefix "u_") or from both; a version-4 ".rel" can answer as well. Everything
 * loaded stays in the shared array TAULES_SIST_REF until TancaTaulesSistRef empties it, which is
 * also registered to run at exit. ObreTaulaSistRef must come before LlegeixCampSistRef, because
 * the lookup opens nothing and passes over a source that is not loaded. Answers are copied to the
 * caller's buffer, so they outlive the tables.
 */
#include "refsys/refsys_tables.h"

#include "dbf/dbf_fields.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "general/auxiliary_files.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "relformat/rel_versions.h"
#include "win32/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// Indexed directly by the table number callers pass, so the order of the rows matters. A null key
// field marks the INI table, which is read by section and key instead of by rows. The last value
// enables the user file: with 0, as in the two projection DBF tables, only the master is ever
// opened or consulted.
TAULA_SIST_REF TAULES_SIST_REF[N_TAULES_SIST_REF] = {
    {"geodes.dbf", "ID_GEODES", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1},
    {"datum.dbf", "ID_GRUP", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1},
    {"pardtm.dbf", "ID_DATUM", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1},
    {"ellip.dbf", "ID_ELLIP", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1},
    {"parprj.dbf", "ID_PRJ", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {"prj.dbf", "ID_PRJ", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {"idofic.dbf", "PSIDGEODES", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1},
    {"valprj.ini", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1},
};

namespace
{
const size_t MIDA_VALOR_CLAU = 256; // keys longer than any key field
const uint32_t PAS_INDEXOS = 10;

// Keeps atexit from being called again on later openings, however many tables are opened.
bool g_tancament_registrat = false;

// Points at the three slots of one file inside its table entry, not at copies of them, so the same
// loading and releasing code can fill or clear either the master's or the user's slots.
struct FITXER_TAULA_SR
{
    char **cami;
    BASE_DADES_XP **taula;
    char ***registres;
};

FITXER_TAULA_SR Fitxer(TAULA_SIST_REF &t, bool usuari)
{
    if (usuari) return {&t.CamiUsuari, &t.TaulaUsuari, &t.RegistresUsuari};
    return {&t.CamiMestre, &t.TaulaMestre, &t.RegistresMestre};
}

// All the records live in one block whose start is the first pointer, so two frees release
// everything. This relies on CarregaRegistres setting that first pointer even for a table without
// records.
void AlliberaRegistres(char ***registres)
{
    if (*registres)
    {
        free((*registres)[0]);
        free(*registres);
        *registres = nullptr;
    }
}

// Returns the three slots to null, the state before any opening: the next opening searches for the
// file again, and a second release finds nothing to free.
void OblidaFitxer(FITXER_TAULA_SR f)
{
    AlliberaRegistres(f.registres);
    if (*f.taula)
    {
        AlliberaBDXP(*f.taula);
        *f.taula = nullptr;
    }
    free(*f.cami);
    *f.cami = nullptr;
}

// Tells the tables loaded as rows from the INI one, for which only the path is kept. The
// comparison is exact, in lower case.
bool EsExtensioDBF(const char *cami)
{
    char extensio[8];
    DonaExtensio(extensio, sizeof extensio, cami);
    return strcmp(extensio, "dbf") == 0;
}

// Reads every record of the table into one block. 0 done, 1 failed (reported). The file is
// measured first: a header may announce far more records than the file holds, and nothing is
// allocated for records that are not there.
int CarregaRegistres(BASE_DADES_XP *bd, const char *cami, char ***registres, bool informa)
{
    uint32_t n = bd->nregistres;
    size_t mida_registre = bd->BytesPerRegistre;
    if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        if (informa) MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return 1;
    }
    uint64_t mida = 0;
    // The product is made in 64 bits so that a large count cannot wrap. A record size of zero
    // counts as one byte, which still bounds the number of pointers by the size of the file.
    const uint64_t necessari = static_cast<uint64_t>(n) * (mida_registre ? mida_registre : 1);
    // The offset is compared first because the subtraction is unsigned and would wrap for a file
    // shorter than its header. With records starting at byte 200, 100 records of 50 bytes need a
    // file of at least 5200 bytes.
    if (!DonaMidaFitxerBDXP(bd, &mida) || mida < bd->OffsetPrimerRegistre ||
        mida - bd->OffsetPrimerRegistre < necessari)
    {
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        // Unlike the failures to open or to allocate, damage is reported whatever `informa` says:
        // a user file may be missing, but one that exists must be readable.
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
        return 1;
    }
    // One pointer at least, so that a table without records still owns its (empty) block.
    char **punters = static_cast<char **>(calloc(n ? n : 1, sizeof(char *)));
    char *bloc = static_cast<char *>(malloc(n && mida_registre ? static_cast<size_t>(n) * mida_registre : 1));
    if (!punters || !bloc)
    {
        free(punters);
        free(bloc);
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        if (informa) MostraSenseMemoria();
        return 1;
    }
    punters[0] = bloc;
    for (uint32_t i = 1; i < n; i++)
        punters[i] = bloc + static_cast<size_t>(i) * mida_registre;
    bool ok = PosicionaFitxerBDXP(bd, bd->OffsetPrimerRegistre) &&
              (n == 0 || LlegeixFitxerBDXP(bd, bloc, static_cast<size_t>(n) * mida_registre));
    // Closed before the result is looked at, so both outcomes leave no open file; from here on the
    // rows are served from memory.
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    if (!ok)
    {
        free(punters);
        free(bloc);
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
        return 1;
    }
    *registres = punters;
    return 0;
}

// Finds and loads one file of a table. 0 loaded, 1 not available.
int ObreFitxerTaulaSistRef(TAULA_SIST_REF &t, bool usuari)
{
    FITXER_TAULA_SR f = Fitxer(t, usuari);
    // A missing user file is normal and stays silent; a missing master is reported.
    const bool informa = !usuari;
    // A path already kept means an earlier opening accepted the file, so the search and the checks
    // are skipped. A file that was not found keeps no path and is searched for again at each
    // opening.
    if (!*f.cami)
    {
        std::string nom = std::string(usuari ? "u_" : "m_") + t.NomFitxer;
        // Freed on every way out but the one that keeps it: the checks below may run out of memory.
        std::unique_ptr<char, void (*)(void *)> cami(CercaFitxerAuxiliar(nom.c_str(), DIRECTORI_PROGRAMA, DIRECTORI_TREBALL),
                                                     free);
        if (!cami)
        {
            if (informa) MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
            return 1;
        }
        DWORD atributs = DonaAtributsFitxer(cami.get());
        bool carpeta = atributs != INVALID_FILE_ATTRIBUTES && (atributs & FILE_ATTRIBUTE_DIRECTORY);
        if (carpeta || ComprovaAccesFitxer(cami.get(), 4) != 0)
        {
            // Chooses the message by existence: a path that exists but cannot be read, or is a
            // folder, is reported as a read error, anything else as a file that cannot be opened.
            if (informa)
                MostraErrorMissatge(ComprovaAccesFitxer(cami.get(), 0) == 0 ? msg_general::Error_lectura_s_Corromput
                                                                            : msg_general::No_puc_obrir_s,
                                    cami.get());
            return 1;
        }
        *f.cami = cami.release();
    }
    // For the INI table the path is all that is needed; its values are read from disk at each
    // lookup.
    if (!EsExtensioDBF(*f.cami)) return 0;
    if (!*f.taula)
    {
        *f.taula = ObreDBF(*f.cami, OBRE_DBF_SENSE_REL);
        if (!*f.taula)
        {
            OblidaFitxer(f);
            return 1;
        }
    }
    if (!*f.registres && CarregaRegistres(*f.taula, *f.cami, f.registres, informa) != 0)
    {
        // Drops the path too, so that a kept path of a DBF table means its rows are loaded.
        // HiHaTaulaSistRef relies on this when it looks at the path alone.
        OblidaFitxer(f);
        return 1;
    }
    return 0;
}

// The key formatted as the field stores it and in the table's code page; false when it cannot
// be stored in the field (so no row can hold it).
bool FormataClau(const BASE_DADES_XP *bd, uint32_t camp, const char *valor, std::string &clau)
{
    const CAMP_BD_XP &c = bd->Camp[camp];
    size_t amplada = c.BytesPerCamp;
    size_t n = strlen(valor);
    if (n > amplada) return false;
    // Numbers are aligned right and the rest left, padded to the full width, since the exact
    // search compares whole fields. In a field 6 wide, "42" becomes four blanks and "42" if
    // numeric, or "42" and four blanks if text.
    if (c.TipusCamp == 'N' || c.TipusCamp == 'F')
        clau = std::string(amplada - n, ' ') + valor;
    else
        clau = std::string(valor) + std::string(amplada - n, ' ');
    ConverteixValorInternADBF(clau.data(), amplada, DonaPaginaCodisBDXP(bd));
    return true;
}

size_t LongitudSenseBlancsDreta(const char *text, size_t n)
{
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t'))
        n--;
    return n;
}

// Message 9068 and null for an ambiguous key, null past the matches, else the field read.
char *RespostaFiles(const BASE_DADES_XP *bd, char *const *registres, const uint32_t *indexos,
                    uint32_t n_trobats, int32_t ocurrencia, const char *camp, const char *valor_clau,
                    const char *cami, char *desti, size_t mida)
{
    // A negative occurrence means the caller expects one row at most. From 0 on, occurrences count
    // the matching rows in table order, and asking past the last one gives null without a message,
    // which is how walks end.
    if (ocurrencia < 0 && n_trobats > 1)
    {
        MostraErrorMissatge(msg_general::Clau_s_no_unica_taula_s, valor_clau, cami);
        return nullptr;
    }
    uint32_t n = ocurrencia < 0 ? 0 : static_cast<uint32_t>(ocurrencia);
    if (n >= n_trobats) return nullptr;
    uint32_t i_camp = DonaIndexCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, camp);
    if (i_camp == MAX_TIPUS_NUMERADOR_CAMP_DBF) return nullptr;
    LlegeixCampRegistreSistRef(bd, registres, i_camp, indexos[n], desti, mida);
    return desti;
}

// One file of a table as a source: true when it answered (*resposta is then the answer, maybe
// null), false to go on with the next source.
bool CercaEnFitxer(TAULA_SIST_REF &t, bool usuari, char *desti, size_t mida, const char *camp,
                   const char *valor_clau, int32_t ocurrencia, const char *camp_cerca, uint32_t flags,
                   char **resposta)
{
    // Once the key has matched a row, this source has answered even if the answer is null
    // (ambiguous key, occurrence past the matches, unknown field), and later sources are not
    // tried.
    FITXER_TAULA_SR f = Fitxer(t, usuari);
    if (!*f.cami) return false;
    if (!t.CampClau)
    {
        // The INI file: the section is the key, the key the field.
        char valor[1024];
        // The default text stands for an absent key, so a key that is present with an empty value
        // still counts as an answer. The occurrence plays no part here.
        LlegeixCadenaINI(valor_clau, camp, VALOR_CLAU_ABSENT_INI, valor, sizeof valor, *f.cami);
        if (strcmp(valor, VALOR_CLAU_ABSENT_INI) == 0) return false;
        CopiaCadenaLimitada(desti, valor, mida);
        *resposta = desti;
        return true;
    }
    const BASE_DADES_XP *bd = *f.taula;
    if (!bd || !*f.registres) return false;
    uint32_t i_cerca =
        DonaIndexCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, camp_cerca ? camp_cerca : t.CampClau);
    // A field past the record (a damaged header) holds no key: as if the table lacked it.
    if (i_cerca == MAX_TIPUS_NUMERADOR_CAMP_DBF || bd->nregistres == 0 || !CampDinsRegistreBDXP(bd, i_cerca))
        return false;
    std::string clau;
    if (!FormataClau(bd, i_cerca, valor_clau, clau)) return false;
    uint32_t n_trobats = 0, *indexos = nullptr;
    // A search that ran out of memory is treated like one without matches: the list is null by
    // then, freeing it does nothing, and the next source gets its turn.
    if (CercaRegistresSistRef(bd, *f.registres, i_cerca, clau.c_str(), &n_trobats, &indexos,
                              (flags & CERCA_SR_INSENSIBLE) != 0) != 0 ||
        n_trobats == 0)
    {
        free(indexos);
        return false;
    }
    *resposta = RespostaFiles(bd, *f.registres, indexos, n_trobats, ocurrencia, camp, valor_clau, *f.cami,
                              desti, mida);
    free(indexos);
    return true;
}

// The ".rel" as a source. A key of a DBF table names no occurrence, so it answers the first one
// only: a walk over the rows of a key then ends.
bool CercaEnREL(const TAULA_SIST_REF &t, char *desti, size_t mida, const char *camp, int32_t ocurrencia,
                const char *rel, uint32_t flags, char **resposta)
{
    // The table name without its extension starts the ".rel" key. Field F of "geodes.dbf" is read
    // from "geodes.F", or "geodes_alt.F" with CERCA_SR_ALT; for "valprj.ini", occurrence 2 gives
    // "valprj.Parameter2_F". The key value asked for is not compared with anything in the ".rel".
    std::string base(t.NomFitxer, strcspn(t.NomFitxer, "."));
    std::string clau;
    int32_t n = ocurrencia < 0 ? 0 : ocurrencia;
    if (t.CampClau)
    {
        if (n > 0) return false;
        clau = base + ((flags & CERCA_SR_ALT) ? "_alt" : "") + "." + camp;
    }
    else
        clau = base + ".Parameter" + std::to_string(n) + "_" + camp;
    char valor[1024];
    LlegeixCadenaINI(SECCIO_REL_SIST_REF_HORITZONTAL, clau.c_str(), VALOR_CLAU_ABSENT_INI, valor,
                     sizeof valor, rel);
    if (strcmp(valor, VALOR_CLAU_ABSENT_INI) == 0) return false;
    // For DBF tables `mida` counts characters without the terminator, as in
    // LlegeixCampRegistreSistRef, hence the extra one; for the INI table it is the size of the
    // whole buffer.
    CopiaCadenaLimitada(desti, valor, t.CampClau ? mida + 1 : mida);
    *resposta = desti;
    return true;
}

// Grows the list by PAS_INDEXOS entries at a time: 25 matches take it through capacities 10, 20
// and 30. On failure the old list is left intact and still belongs to the caller, who must free
// it.
int AfegeixIndex(uint32_t **indexos, uint32_t *n, uint32_t *capacitat, uint32_t index)
{
    if (*n == *capacitat)
    {
        uint32_t nova = *capacitat + PAS_INDEXOS;
        uint32_t *p = static_cast<uint32_t *>(realloc(*indexos, nova * sizeof(uint32_t)));
        if (!p) return 1;
        *indexos = p;
        *capacitat = nova;
    }
    (*indexos)[(*n)++] = index;
    return 0;
}

// Shared by both searches: rows whose field passes the test.
template <typename TEST>
int CercaRegistres(const BASE_DADES_XP *bd, char *const *registres, uint32_t camp, uint32_t *n_trobats,
                   uint32_t **indexos, TEST coincideix)
{
    *n_trobats = 0;
    *indexos = nullptr;
    // A field past the record (a damaged header) holds no value in any row.
    if (!bd || !registres || camp >= bd->ncamps || !CampDinsRegistreBDXP(bd, camp)) return 0;
    const CAMP_BD_XP &c = bd->Camp[camp];
    uint32_t capacitat = 0;
    for (uint32_t i = 0; i < bd->nregistres; i++)
    {
        // The test receives the raw field inside the record, with its width and no terminator, so
        // it must not treat it as a C string.
        if (!coincideix(registres[i] + c.BytesAcumulats, static_cast<size_t>(c.BytesPerCamp))) continue;
        if (AfegeixIndex(indexos, n_trobats, &capacitat, i) != 0)
        {
            free(*indexos);
            *indexos = nullptr;
            *n_trobats = 0;
            MostraSenseMemoria();
            return 1;
        }
    }
    return 0;
}
} // namespace

// Can be called before every lookup: what is already loaded is kept. The user file is tried even
// when the master failed, and may then still answer, but the result reports the missing master
// first; TAULA_SR_SENSE_USUARI is returned only when the master did load.
int ObreTaulaSistRef(uint32_t taula)
{
    if (taula >= N_TAULES_SIST_REF) return TAULA_SR_SENSE_MESTRE;
    if (!g_tancament_registrat)
    {
        g_tancament_registrat = true;
        atexit(TancaTaulesSistRef);
    }
    TAULA_SIST_REF &t = TAULES_SIST_REF[taula];
    int r = TAULA_SR_OBERTA;
    if (ObreFitxerTaulaSistRef(t, false) != 0) r = TAULA_SR_SENSE_MESTRE;
    if ((t.PermetUsuari & 1u) && ObreFitxerTaulaSistRef(t, true) != 0 && r == TAULA_SR_OBERTA)
        r = TAULA_SR_SENSE_USUARI;
    return r;
}

// Opens the table as a side effect, with the messages that may bring. When both files are asked
// for, only the master is looked at.
int HiHaTaulaSistRef(uint32_t taula, uint32_t quin)
{
    if (taula >= N_TAULES_SIST_REF) return 0;
    ObreTaulaSistRef(taula);
    const TAULA_SIST_REF &t = TAULES_SIST_REF[taula];
    if (quin & FITXER_SR_MESTRE) return t.CamiMestre ? 1 : 0;
    if (quin & FITXER_SR_USUARI) return t.CamiUsuari ? 1 : 0;
    return 0;
}

// Sources are tried in a fixed order: master, version-4 ".rel", user file; so a user row cannot
// replace a master row with the same key. The flags choose which files take part, while the ".rel"
// takes part whenever one is given. For DBF tables the buffer needs `mida` + 1 bytes.
char *LlegeixCampSistRef(char *desti, size_t mida, const char *camp, const char *valor_clau,
                         int32_t ocurrencia, uint32_t taula, const char *camp_cerca, const char *rel,
                         uint32_t flags)
{
    if (!desti || !camp || !valor_clau || taula >= N_TAULES_SIST_REF) return nullptr;
    TAULA_SIST_REF &t = TAULES_SIST_REF[taula];
    char *resposta = nullptr;
    if ((flags & CERCA_SR_MESTRE) &&
        CercaEnFitxer(t, false, desti, mida, camp, valor_clau, ocurrencia, camp_cerca, flags, &resposta))
        return resposta;
    if (rel && *rel && EsREL4(rel) &&
        CercaEnREL(t, desti, mida, camp, ocurrencia, rel, flags, &resposta))
        return resposta;
    if ((flags & CERCA_SR_USUARI) && (t.PermetUsuari & 1u) &&
        CercaEnFitxer(t, true, desti, mida, camp, valor_clau, ocurrencia, camp_cerca, flags, &resposta))
        return resposta;
    return nullptr;
}

// On success the caller frees the list of row numbers, which is null when nothing matched. The
// exact search needs a value already padded to the field's width, as FormataClau leaves it; the
// insensitive one drops trailing blanks on both sides first, so "abc" matches a wider field
// holding "ABC".
int CercaRegistresSistRef(const BASE_DADES_XP *bd, char *const *registres, uint32_t camp, const char *valor,
                          uint32_t *n_trobats, uint32_t **indexos, bool insensible)
{
    size_t n_valor = strlen(valor);
    if (insensible)
    {
        size_t l_valor = LongitudSenseBlancsDreta(valor, n_valor);
        return CercaRegistres(bd, registres, camp, n_trobats, indexos,
                              [&](const char *p, size_t amplada)
                              {
                                  size_t l = LongitudSenseBlancsDreta(p, amplada);
                                  if (l != l_valor) return false;
                                  std::string a(p, l), b(valor, l);
                                  return ComparaInsensibleN(a.c_str(), b.c_str(), l) == 0;
                              });
    }
    return CercaRegistres(bd, registres, camp, n_trobats, indexos,
                          [&](const char *p, size_t amplada)
                          { return amplada == n_valor && memcmp(p, valor, amplada) == 0; });
}

int CercaRegistresSistRefPerPrefix(const BASE_DADES_XP *bd, char *const *registres, uint32_t camp,
                                   const char *prefix, uint32_t *n_trobats, uint32_t **indexos, bool insensible)
{
    size_t n_prefix = strlen(prefix);
    return CercaRegistres(bd, registres, camp, n_trobats, indexos,
                          [&](const char *p, size_t amplada)
                          {
                              // A prefix longer than the field cannot match, and checking it first
                              // keeps the comparison from running into the next field.
                              if (n_prefix > amplada) return false;
                              if (!insensible) return memcmp(p, prefix, n_prefix) == 0;
                              std::string a(p, n_prefix);
                              return ComparaInsensibleN(a.c_str(), prefix, n_prefix) == 0;
                          });
}

int LlegeixCampRegistreSistRef(const BASE_DADES_XP *bd, char *const *registres, uint32_t camp,
                               uint32_t registre, char *desti, size_t mida)
{
    // Neither the field nor the row number is checked against the table, so both must come from a
    // search in that same table. The terminator goes at position n, which can equal `mida`: the
    // buffer must hold one byte more.
    const CAMP_BD_XP &c = bd->Camp[camp];
    // A field past the record (a damaged header) reads as blanks: the empty text once trimmed.
    size_t n = !CampDinsRegistreBDXP(bd, camp) ? 0 : c.BytesPerCamp < mida ? c.BytesPerCamp : mida;
    memcpy(desti, registres[registre] + c.BytesAcumulats, n);
    desti[n] = '\0';
    ConverteixValorDBFAIntern(desti, n, DonaPaginaCodisBDXP(bd));
    TreuBlancsExtrems(desti);
    return 0;
}

// The result is a heap copy the caller frees, or null when out of memory. "STB#120" gives the text
// of message 120 and sets the number to 120; any other text, including "STB#" with no digits after
// it, is copied as it is with number 0, and null gives an empty text.
char *DonaDescripcioSTB(const char *text, uint16_t *num_missatge)
{
    unsigned numero = 0;
    const char *font = text ? text : "";
    uint16_t n = 0;
    // Declared outside the branch because `font` may point into it until the copy is made.
    std::string missatge;
    if (ComparaInsensibleN(font, "STB#", 4) == 0 && sscanf(font + 4, "%u", &numero) == 1)
    {
        n = static_cast<uint16_t>(numero);
        missatge = DonaTextMissatge(n);
        font = missatge.c_str();
    }
    char *copia = strdup(font);
    if (!copia)
    {
        MostraSenseMemoria();
        n = 0;
    }
    if (num_missatge) *num_missatge = n;
    return copia;
}

// Replaces an alias by its official identifier, in place. Without flag 1 it returns 1 only when an
// alias was found. With it, the official identifier, or the one given if it is no alias, must also
// exist in the geodes table, and `id` takes the form stored there. Whenever 0 is returned `id` is
// unchanged.
int DonaIdGeodesOficial(char *id, size_t mida, const char *rel, uint32_t flags)
{
    char oficial[MIDA_VALOR_CLAU];
    ObreTaulaSistRef(TAULA_SR_IDOFIC);
    bool trobat = LlegeixCampSistRef(oficial, 80, "ID_GEODES", id, OCURRENCIA_SR_UNICA, TAULA_SR_IDOFIC,
                                     nullptr, rel, CERCA_SR_ID_GEODES) != nullptr;
    // Limited to 80 characters when read, the value fits the local buffer with its terminator.
    if (!(flags & 1u))
    {
        if (!trobat) return 0;
        CopiaCadenaLimitada(id, oficial, mida);
        return 1;
    }
    if (!trobat) CopiaCadenaLimitada(oficial, id, sizeof oficial);
    char desat[MIDA_VALOR_CLAU];
    ObreTaulaSistRef(TAULA_SR_GEODES);
    if (!LlegeixCampSistRef(desat, 80, "ID_GEODES", oficial, OCURRENCIA_SR_UNICA, TAULA_SR_GEODES, nullptr,
                            rel, CERCA_SR_ID_GEODES))
        return 0;
    CopiaCadenaLimitada(id, desat, mida);
    return 1;
}

// The inverse search: walks the aliases of an official identifier by occurrence until one starts
// with the prefix, compared with case. The walk ends when the lookup returns null past the last
// match. Since the first file with a match answers for every occurrence, aliases from the master
// and the user file are not joined.
int DonaIdGeodesAlternatiu(char *id, size_t mida, const char *prefix)
{
    ObreTaulaSistRef(TAULA_SR_IDOFIC);
    size_t n_prefix = strlen(prefix);
    char alias[MIDA_VALOR_CLAU];
    std::string clau(id);
    for (int32_t i = 0;; i++)
    {
        if (!LlegeixCampSistRef(alias, 80, "PSIDGEODES", clau.c_str(), i, TAULA_SR_IDOFIC, "ID_GEODES",
                                nullptr, CERCA_SR_ID_GEODES))
            return 0;
        if (strncmp(alias, prefix, n_prefix) == 0)
        {
            CopiaCadenaLimitada(id, alias, mida);
            return 1;
        }
    }
}

// Names both possible files in one message, for example "m_geodes.dbf" and "u_geodes.dbf" joined
// by the translated conjunction.
void MostraSenseTaulaSistRef(uint32_t taula)
{
    if (taula >= N_TAULES_SIST_REF) return;
    const char *nom = TAULES_SIST_REF[taula].NomFitxer;
    const std::string noms = std::string("m_") + nom + " " + DonaTextMissatge(msg_general::T_o) + " u_" + nom;
    MostraErrorMissatge(msg_general::No_puc_obrir_s, noms);
}

void MostraErrorTaulaSistRef(uint16_t missatge, const char *nom, const char *fitxer)
{
    MostraErrorFormat("%s\n%s", FormataMissatge(missatge, nom, fitxer).c_str(),
                      FormataMissatge(msg_general::Reviseu_taula_s, fitxer).c_str());
}

// May also be called before exit: the slots go back to null, so a later ObreTaulaSistRef loads the
// tables afresh. Pointers to rows or tables taken from TAULES_SIST_REF are no longer valid
// afterwards.
void TancaTaulesSistRef()
{
    for (TAULA_SIST_REF &t : TAULES_SIST_REF)
    {
        OblidaFitxer(Fitxer(t, false));
        OblidaFitxer(Fitxer(t, true));
    }
}
