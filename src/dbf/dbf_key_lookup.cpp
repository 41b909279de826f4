/*
 * Resolves link fields to their associated record, turns stored cells into shown text and scans
 * one field of a data file for a text. For a link field, DonaValorCampPerMostrar copies the cell,
 * RegistreOnEsValorRelacional finds the record number by binary search in the link's index, and
 * DonaDescripcioRegistreAssociat reads that record into the caller's buffer and joins its fields.
 * The two file searches share the template CercaText and differ only in the callables with which
 * they read and move. No state is kept between calls, and the searches put the file position back
 * when they end.
 */
#include "dbf/dbf_key_lookup.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_dates.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_rel1.h"
#include "dbf/dbf_settings.h"
#include "general/charsets.h"
#include "general/message_boxes.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Key searched for when a numeric cell is blank: strtod would give 0 for it and match a genuine
// zero key.
const double VALOR_SENSE_DADA = 2.9e+301;

bool EsBlancOTab(char c)
{
    return c == ' ' || c == '\t';
}

// The shown form of a stored value: trimmed; a date as day-month-year. Other types give "".
std::string TextPerMostrar(const char *valor, size_t n, char tipus)
{
    // The zero fill ends the copied cell, and the 11 spare bytes leave room for a date to grow in
    // place when its separators are added.
    std::vector<char> t(n + 11, '\0');
    memcpy(t.data(), valor, n);
    TreuBlancsExtrems(t.data());
    // The result ends at the first zero byte, so a cell holding one is shown only up to it.
    if (tipus == 'C' || tipus == 'L' || tipus == 'N') return t.data();
    if (tipus == 'D')
    {
        FormataDataDBF_a_Normal(t.data());
        return t.data();
    }
    return "";
}

// True when the field's bytes hold the text: leading blanks and tabs of both are skipped, the
// bytes compared exactly and whatever remains of the longer one is only blanks and tabs.
bool CampConteText(const char *camp, uint32_t amplada, const char *text)
{
    // The cell "  AB  " matches "AB", while "AB C" does not, because the scan stops at the C
    // before the end of the cell. Blanks inside the text count: "A B" differs from "A  B". An
    // empty text matches a cell of blanks only.
    const char *p = camp, *fi = camp + amplada;
    while (p < fi && EsBlancOTab(*p))
        p++;
    const char *q = text;
    while (p < fi && *q && *p == *q)
        p++, q++;
    while (p < fi && EsBlancOTab(*p))
        p++;
    while (*q && EsBlancOTab(*q))
        q++;
    return p == fi && !*q;
}

// The search over any kind of file: `llegeix` reads bytes at the current position, `salta`
// moves forward, `posiciona` sets an absolute position.
template <class LLEGEIX, class SALTA, class POSICIONA>
int32_t CercaText(uint32_t nregistres, uint64_t inici, uint64_t offset, uint32_t amplada,
                  uint32_t bytes_registre, const char *text, int pagina, uint32_t *n, uint32_t **registres,
                  LLEGEIX llegeix, SALTA salta, POSICIONA posiciona)
{
    if (n) *n = 0;
    if (registres) *registres = nullptr;
    if (!text) text = "";
    while (EsBlancOTab(*text))
        text++;
    // The conversion writes into the text, so it gets its own copy, terminator included.
    // Converting the text once to the file's code page lets each cell be compared as stored.
    std::vector<char> cerca(text, text + strlen(text) + 1);
    auto conversio = TaulaConversioJocCaracters[CONV_JC_INTERN_A_DBF_PAGINA].text_pagina;
    if (conversio) conversio(cerca.data(), pagina);
    size_t mida = (amplada > 10 ? amplada : 10) + 1;
    char *camp = static_cast<char *>(malloc(mida));
    if (!camp)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return -1;
    }
    int32_t resultat = -1;
    uint32_t capacitat = 0;
    // A failed move skips the scan but still reaches the restore and the free below.
    bool ok = posiciona(offset);
    for (uint32_t r = 0; ok && r < nregistres; r++)
    {
        // A failed read ends the scan as the last record would, keeping the matches found so far.
        if (!llegeix(camp, amplada)) break;
        if (CampConteText(camp, amplada, cerca.data()))
        {
            // Without a counter the first match is enough. A caller that passes `n` must pass
            // `registres` too, since the list is grown through it.
            if (!n)
            {
                resultat = static_cast<int32_t>(r);
                break;
            }
            if (*n == capacitat)
            {
                // The list grows five entries at a time: the first match allocates 5, the sixth
                // makes it 10. The result goes to `nova` first because the old list still has to
                // be freed when realloc fails.
                auto *nova = static_cast<uint32_t *>(realloc(*registres, (capacitat + 5) * sizeof(uint32_t)));
                if (!nova)
                {
                    MostraErrorMissatge(msg_general::No_mem);
                    free(*registres);
                    *registres = nullptr;
                    *n = 0;
                    // Drops the first match recorded earlier, so that running out of memory does
                    // not return a record number beside an emptied list.
                    resultat = -1;
                    break;
                }
                *registres = nova;
                capacitat += 5;
            }
            (*registres)[(*n)++] = r;
            if (resultat < 0) resultat = static_cast<int32_t>(r);
        }
        // `offset` is the field's place in the first record, so skipping the rest of a record's
        // length lands on the same field of the next. With records of 50 bytes and a field of 10
        // at 103, the read ends at 113 and the skip of 40 gives 153. A skip that fails after the
        // last record loses nothing, as its match is already stored.
        if (bytes_registre > amplada && !salta(bytes_registre - amplada)) break;
    }
    posiciona(inici);
    free(camp);
    return resultat;
}
} // namespace

uint32_t RegistreOnEsValorRelacional(BASE_DADES_XP *bd, uint32_t link, const char *clau)
{
    if (!bd || !bd->Camp || link >= bd->ncamps || bd->Camp[link].visible != CAMP_DBF_LINK_REL1)
    {
        MostraError("Should implement REL4 structures in RegistreOnEsValorRelacional().\nPlease contact "
                    "technical support.");
        return REGISTRE_NO_TROBAT;
    }
    const CAMP_BD_XP &l = bd->Camp[link];
    const TAULA_ASSOCIADA_REL1 &t = l.TaulaAssociadaREL1;
    if (!t.IndexRelacional || t.nregistres == 0 || !clau) return REGISTRE_NO_TROBAT;
    const size_t pista = t.nregistres / 2;
    if (l.TipusCamp == 'N')
    {
        // The cell is parsed before the search, so "7" and "007.0" look for the same key.
        ENTRADA_INDEX_RELACIONAL_NUMERIC cercada{0, EsCadenaEnBlanc(clau) ? VALOR_SENSE_DADA
                                                                          : strtod(clau, nullptr)};
        size_t i = CercaBinariaExacta(&cercada, t.IndexRelacional, t.nregistres, sizeof cercada,
                                      ComparaEntradesIndexNumeric, pista);
        if (i == KX_INDEX_NO_TROBAT) return REGISTRE_NO_TROBAT;
        // The index is in key order, so the position found says nothing about the file: the record
        // number is the one stored in the entry.
        return static_cast<const ENTRADA_INDEX_RELACIONAL_NUMERIC *>(t.IndexRelacional)[i].registre;
    }
    // The entry only borrows `clau` during the search; the cast is there because the entry's text
    // pointer is not const.
    ENTRADA_INDEX_RELACIONAL_TEXT cercada{0, const_cast<char *>(clau)};
    size_t i = CercaBinariaExacta(&cercada, t.IndexRelacional, t.nregistres, sizeof cercada,
                                  ComparaEntradesIndexText, pista);
    if (i == KX_INDEX_NO_TROBAT) return REGISTRE_NO_TROBAT;
    return static_cast<const ENTRADA_INDEX_RELACIONAL_TEXT *>(t.IndexRelacional)[i].registre;
}

char *DonaDescripcioRegistreAssociat(BASE_DADES_XP *bd, char *desti, char *clau, uint32_t link,
                                     uint32_t registre_associat, void *registre, const char *separador,
                                     uint32_t flags)
{
    if (!desti) return nullptr;
    *desti = '\0';
    // Both outputs are emptied before the checks, so a null result comes with empty texts.
    if (clau) *clau = '\0';
    if (!bd || !bd->Camp || link >= bd->ncamps || bd->Camp[link].visible != CAMP_DBF_LINK_REL1 || !registre)
        return nullptr;
    if (!LlegeixRegistreDBFOAssociada(bd, registre_associat, link, registre)) return nullptr;
    const TAULA_ASSOCIADA_REL1 &t = bd->Camp[link].TaulaAssociadaREL1;
    const char *dades = static_cast<const char *>(registre);
    std::string text;
    bool primer = true;
    for (uint32_t k = 0; k < t.ncamps; k++)
    {
        const CAMP_BD_XP &c = t.Camp[k];
        // Skipped fields leave `primer` untouched, so a key in first place causes no leading
        // separator.
        if (k == t.CampClau || ((flags & MOSTRA_NOMES_CAMPS_C) && c.TipusCamp != 'C')) continue;
        // An empty field still takes its separator: "Pol", "" and "X" joined with "-" give
        // "Pol--X".
        if (!primer && separador) text += separador;
        primer = false;
        text += TextPerMostrar(dades + c.BytesAcumulats, c.BytesPerCamp, c.TipusCamp);
    }
    memcpy(desti, text.c_str(), text.size() + 1);
    // When the key index is out of range, `clau` stays empty and the loop above has left out no
    // field as key.
    if (clau && t.CampClau < t.ncamps)
    {
        const CAMP_BD_XP &c = t.Camp[t.CampClau];
        std::string k = TextPerMostrar(dades + c.BytesAcumulats, c.BytesPerCamp, c.TipusCamp);
        memcpy(clau, k.c_str(), k.size() + 1);
    }
    return desti;
}

char *DonaValorCampPerMostrar(BASE_DADES_XP *bd, char *desti, uint32_t camp, const char *dades,
                              void *registre, const char *separador, uint32_t flags)
{
    if (!desti) return nullptr;
    *desti = '\0';
    // An unknown field or absent data gives an empty text; null is kept for a missing `desti` or a
    // link that could not be followed.
    if (!bd || !bd->Camp || camp >= bd->ncamps || !dades) return desti;
    const CAMP_BD_XP &c = bd->Camp[camp];
    // Sized from the field so that wide fields fit; room for a formatted date.
    std::vector<char> treball(c.BytesPerCamp + 11, '\0');
    // With the flag `dades` points at the cell itself, without it at the start of the record. The
    // zero fill of `treball` terminates the copy, which the numeric lookup needs because strtod
    // reads a string.
    memcpy(treball.data(), (flags & MOSTRA_DADES_SON_CAMP) ? dades : dades + c.BytesAcumulats,
           c.BytesPerCamp);
    if (c.visible == CAMP_DBF_LINK_REL1)
    {
        uint32_t r = RegistreOnEsValorRelacional(bd, camp, treball.data());
        if (r == REGISTRE_NO_TROBAT) return nullptr;
        return DonaDescripcioRegistreAssociat(bd, desti, treball.data(), camp, r, registre, separador, flags);
    }
    std::string text = TextPerMostrar(treball.data(), c.BytesPerCamp, c.TipusCamp);
    memcpy(desti, text.c_str(), text.size() + 1);
    return desti;
}

int32_t CercaTextEnCampFitxer(FILE *f, uint32_t nregistres, uint32_t offset, uint32_t amplada,
                              uint32_t bytes_registre, const char *text, uint32_t *n, uint32_t **registres)
{
    if (n) *n = 0;
    if (registres) *registres = nullptr;
    if (!f) return -1;
    // Taken before any other call touches the file, so that the restore at the end returns to the
    // caller's own position.
    off_t inici = ftello(f);
    if (inici < 0) inici = 0;
    int pagina = DonaPaginaCodisDBF(DonaDriverIdiomaFitxerDBF(f, 0), DonaPaginaCodisDBFPerDefecte());
    return CercaText(
        nregistres, static_cast<uint64_t>(inici), offset, amplada, bytes_registre, text, pagina, n, registres,
        [f](char *b, uint32_t m) { return m == 0 || fread(b, m, 1, f) == 1; },
        [f](uint32_t m) { return fseeko(f, m, SEEK_CUR) == 0; },
        [f](uint64_t p) { return PosicionaStream(f, p); });
}

int32_t CercaTextEnCampFitxerMemoria(FITXER_MEMORIA *f, uint32_t nregistres, uint32_t offset,
                                     uint32_t amplada, uint32_t bytes_registre, const char *text, uint32_t *n,
                                     uint32_t **registres)
{
    if (n) *n = 0;
    if (registres) *registres = nullptr;
    if (!f) return -1;
    uint64_t inici = f->dades && f->posicio ? static_cast<uint64_t>(f->posicio - f->dades) : 0;
    int pagina = DonaPaginaCodisDBF(DonaDriverIdiomaFitxerMemoriaDBF(f, 0), DonaPaginaCodisDBFPerDefecte());
    return CercaText(
        nregistres, inici, offset, amplada, bytes_registre, text, pagina, n, registres,
        [f](char *b, uint32_t m) { return m == 0 || LlegeixFitxerMemoria(b, m, 1, f) == 1; },
        [f](uint32_t m) { return PosicionaFitxerMemoria(f, m, 1) == 0; },
        [f](uint64_t p) { return PosicionaFitxerMemoria(f, static_cast<int64_t>(p), 0) == 0; });
}
