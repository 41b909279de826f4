/*
 * Collects the values of one field over all records, sorts them, packs the distinct ones at the
 * start of their block, and turns such results into texts or printable lists. Two readers feed the
 * same sorter: one seeks to each record of a DBF data file, the other resolves a field path and
 * loads the whole column from a DBF or ODBC table. Both allocate room for one value per record,
 * fill it and pass it to DepuraValorsDiferents, which works in place. The block therefore keeps
 * its full size, with marked slots behind the distinct values. Results live in locked global
 * blocks, the printable lists on the C heap.
 */
#include "odbc/distinct_values.h"

#include "dbf/dbf_bulk_read.h"
#include "dbf/dbf_call_table.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "dbf/dbf_thesaurus.h"
#include "general/arrays.h"
#include "general/internal_error.h"
#include "general/memory_blocks.h"
#include "general/memory_file.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/field_path.h"
#include "odbc/select_values.h"
#include "odbc/table_handle.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{
const char MODUL[] = "f_dbf";

// A zeroed locked global block, or null after message 256.
void *BlocResultat(uint64_t bytes)
{
    // A byte count that SIZE_T cannot hold is refused before the cast, which would cut it
    // silently. Zero bytes are asked for as one, because a movable block of size 0 cannot be
    // locked and would look like a lack of memory.
    HGLOBAL h = bytes <= SIZE_MAX ? GlobalAlloc(GHND, static_cast<SIZE_T>(bytes ? bytes : 1)) : nullptr;
    void *p = h ? GlobalLock(h) : nullptr;
    if (!p)
    {
        // A block that was allocated but could not be locked is still owned here.
        if (h) GlobalFree(h);
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, bytes);
    }
    return p;
}

// A text array of `files` rows of `mida_fila` bytes (row table and rows in two locked global
// blocks, the rows' block being the first entry), or null after message 256.
char **MatriuTextosResultat(uint32_t files, uint32_t mida_fila)
{
    // Both products are made in 64 bits so that BlocResultat sees the true size. Three rows of 11
    // bytes start at offsets 0, 11 and 22 of the rows' block.
    char **taula = static_cast<char **>(BlocResultat(static_cast<uint64_t>(files) * sizeof(char *)));
    if (!taula) return nullptr;
    char *bloc = static_cast<char *>(BlocResultat(static_cast<uint64_t>(files) * mida_fila));
    if (!bloc)
    {
        AlliberaGlobal(taula);
        return nullptr;
    }
    // AlliberaSeleccio releases the rows through entry 0, so these pointers must not be reordered
    // afterwards. DepuraTextos sorts by moving the contents of the rows instead.
    for (uint32_t i = 0; i < files; i++)
        taula[i] = bloc + static_cast<size_t>(i) * mida_fila;
    return taula;
}

// Where a field's values are read: the table's own data file or the associated table of a link.
struct FONT_VALORS
{
    BASE_DADES_XP *bd;
    TAULA_ASSOCIADA_REL1 *associada; // null: the table itself
    // Whether the caller already had the file open, which decides if Tanca closes it or only goes
    // back to the saved position.
    bool oberta_abans;
    uint64_t posicio_abans;
    // The mode and access of the table's own descriptor, saved just before Obre opens its file.
    // They are not used for an associated table.
    char mode_abans[sizeof(BASE_DADES_XP::ModeLectura)];
    uint32_t acces_abans;

    bool Llegeix(uint64_t posicio, char *buffer, size_t n)
    {
        // Each read seeks to an absolute position first, so it does not depend on where the
        // previous one ended. For an associated table, fewer bytes than asked for count as a
        // failure.
        if (!associada) return PosicionaFitxerBDXP(bd, posicio) && LlegeixFitxerBDXP(bd, buffer, n);
        return associada->pf && PosicionaStream(associada->pf, posicio) &&
               fread(buffer, 1, n, associada->pf) == n;
    }

    bool Obre(uint32_t link)
    {
        // The state of the stream is noted before the opening call, which is made even when the
        // stream is already open. A position that ftello cannot tell is kept as 0.
        if (associada)
        {
            oberta_abans = associada->pf != nullptr;
            if (oberta_abans)
            {
                off_t p = ftello(associada->pf);
                posicio_abans = p < 0 ? 0 : static_cast<uint64_t>(p);
            }
            return ObreFitxerBDXP(bd, link) == 0 && associada->pf;
        }
        oberta_abans = EsFitxerBDXPObert(bd);
        // A file that is already open is used as it is. If its position cannot be learnt the
        // opening fails, because Tanca could not return to it.
        if (oberta_abans) return DonaPosicioFitxerBDXP(bd, &posicio_abans);
        CopiaCadenaLimitada(mode_abans, bd->ModeLectura, sizeof mode_abans);
        acces_abans = bd->ModeAcces;
        if (ObreFitxerBDXPPerCrida(bd, "rb", g_ModeInteraccio == 1) == 0) return true;
        // The callers do not run Tanca after a failed Obre, so the saved mode and access must go
        // back here.
        CopiaCadenaLimitada(bd->ModeLectura, mode_abans, sizeof bd->ModeLectura);
        bd->ModeAcces = acces_abans;
        return false;
    }

    // The file as the caller had it: closed again, or back at its position.
    void Tanca(uint32_t link)
    {
        if (associada)
        {
            if (!oberta_abans)
                TancaFitxerBDXP(bd, link);
            else if (associada->pf)
                PosicionaStream(associada->pf, posicio_abans);
            return;
        }
        if (oberta_abans)
        {
            PosicionaFitxerBDXP(bd, posicio_abans);
            return;
        }
        // The constant in place of a link stands for the table's own file. The descriptor gets its
        // former mode and access back only after the close.
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        CopiaCadenaLimitada(bd->ModeLectura, mode_abans, sizeof bd->ModeLectura);
        bd->ModeAcces = acces_abans;
    }
};

// Not-a-number sorts last so that the ordering stays strict.
bool MenorNumero(double a, double b)
{
    // With a plain `<`, a not-a-number would be equivalent to every number, which breaks the
    // ordering std::sort requires. Two of them are equivalent here, as both calls give false.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// Sorts and packs in place: the write index k never passes the read index i. The values 3, 1, 3, 2
// become 1, 2, 3 with `n` 3, and the fourth slot gets the mark.
void DepuraNumeros(double *numeros, uint32_t *n, uint32_t n_valors)
{
    std::sort(numeros, numeros + n_valors, MenorNumero);
    uint32_t k = 0;
    // After sorting, equal values are neighbours, so comparing with the last kept one is enough.
    // The comparison is exact, without tolerance, and 0 and -0 count as the same value. The test
    // on k guards the read of index k - 1.
    for (uint32_t i = 0; i < n_valors; i++)
        if (k == 0 || !(numeros[i] == numeros[k - 1])) numeros[k++] = numeros[i];
    for (uint32_t i = k; i < n_valors; i++)
        numeros[i] = VALOR_DIFERENT_ELIMINAT;
    *n = k;
}

// Sorts an index list, builds the new contents in a second block and copies them back, so the row
// pointers stay as they were. It needs at least one row and rows of two bytes or more, which
// DepuraValorsDiferents checks.
void DepuraTextos(char **textos, uint32_t *n, uint32_t n_valors, uint32_t mida_fila)
{
    // The last byte of a row is kept for the NUL and takes no part in the comparisons.
    const size_t amplada = mida_fila - 1;
    uint32_t *ordre = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * n_valors));
    char *copia = static_cast<char *>(malloc(static_cast<size_t>(n_valors) * mida_fila));
    // Without working memory the rows stay in reading order and `n` counts all of them, repeats
    // included. The user gets a message, but no result tells the caller.
    if (!ordre || !copia)
    {
        free(ordre);
        free(copia);
        MostraSenseMemoria();
        *n = n_valors;
        return;
    }
    for (uint32_t i = 0; i < n_valors; i++)
        ordre[i] = i;
    // Only indices are sorted. The stable sort keeps equal rows in reading order, so the first one
    // read is the one that stays among the distinct rows.
    std::stable_sort(ordre, ordre + n_valors,
                     [&](uint32_t a, uint32_t b) { return strncmp(textos[a], textos[b], amplada) < 0; });
    // Distinct rows first, in order; repeats after them, marked.
    uint32_t k = 0;
    // The rows "b", "a", "b" give the order 1, 0, 2. This pass copies "a" and "b" and leaves k at
    // 2; the next pass puts the second "b", marked, into row 2.
    for (uint32_t i = 0; i < n_valors; i++)
    {
        if (k != 0 && strncmp(textos[ordre[i]], copia + static_cast<size_t>(k - 1) * mida_fila, amplada) == 0)
            continue;
        memcpy(copia + static_cast<size_t>(k) * mida_fila, textos[ordre[i]], mida_fila);
        k++;
    }
    // Repeats are written from row k on. Every row is either kept by the first pass or found equal
    // to its predecessor by this one, so j ends at `n_valors` and the whole copy is filled.
    uint32_t j = k;
    uint32_t anterior = 0;
    bool primer = true;
    for (uint32_t i = 0; i < n_valors; i++)
    {
        bool repetit = !primer && strncmp(textos[ordre[i]], textos[anterior], amplada) == 0;
        primer = false;
        anterior = ordre[i];
        if (!repetit) continue;
        char *fila = copia + static_cast<size_t>(j++) * mida_fila;
        memcpy(fila, textos[ordre[i]], mida_fila);
        fila[0] = static_cast<char>(0xFF);
    }
    // The texts are overwritten only now, because both passes above still read from them.
    for (uint32_t i = 0; i < n_valors; i++)
        memcpy(textos[i], copia + static_cast<size_t>(i) * mida_fila, mida_fila);
    free(copia);
    free(ordre);
    *n = k;
}

// The printed form of a number, on the heap.
char *NumeroATextHeap(double valor, uint32_t amplada, uint8_t decimals)
{
    // The first call only measures. The width is a minimum: 3.14159 with width 8 and 2 decimals
    // gives four blanks and "3.14", while 12345.678 with width 5 gives the 8 characters
    // "12345.68".
    int longitud =
        snprintf(nullptr, 0, "%*.*f", static_cast<int>(amplada), static_cast<int>(decimals), valor);
    if (longitud < 0) return nullptr;
    char *text = static_cast<char *>(malloc(static_cast<size_t>(longitud) + 1));
    if (text)
        snprintf(text, static_cast<size_t>(longitud) + 1, "%*.*f", static_cast<int>(amplada),
                 static_cast<int>(decimals), valor);
    return text;
}

// The entry of value `i`, on the heap: a number written, or a text cut at `amplada` and trimmed.
char *EntradaHeap(char **textos, double *numeros, uint32_t i, uint32_t amplada, uint8_t decimals)
{
    // Numbers win when both arrays are given; they keep their left padding and may be longer than
    // `amplada`. A null text row becomes an empty entry. The caller owns the result.
    if (numeros) return NumeroATextHeap(numeros[i], amplada, decimals);
    char *text = static_cast<char *>(malloc(static_cast<size_t>(amplada) + 1));
    if (!text) return nullptr;
    CopiaCadenaLimitada(text, textos[i] ? textos[i] : "", static_cast<size_t>(amplada) + 1);
    TreuBlancsExtrems(text);
    return text;
}

} // namespace

void DepuraValorsDiferents(char **textos, double *numeros, uint32_t *n, uint32_t n_llegits,
                           uint32_t no_numeros, char tipus, uint32_t mida_fila)
{
    if (!n) return;
    if (tipus == 'N')
    {
        // For numbers, `n_llegits` includes the values that did not read as numbers: 10 read with
        // 3 of them unreadable leave 7 to sort. The comparison keeps the unsigned subtraction from
        // wrapping.
        uint32_t n_valors = n_llegits > no_numeros ? n_llegits - no_numeros : 0;
        if (!numeros || n_valors == 0)
        {
            *n = 0;
            return;
        }
        DepuraNumeros(numeros, n, n_valors);
        return;
    }
    if (!textos || n_llegits == 0)
    {
        *n = 0;
        return;
    }
    // Rows this short can hold nothing but the NUL, so all are equal and count as one. They must
    // not reach DepuraTextos, whose width would be 0, or would wrap for a row size of 0.
    if (mida_fila <= 1)
    {
        *n = 1;
        return;
    }
    DepuraTextos(textos, n, n_llegits, mida_fila);
}

// Writes the numbers into a new global text array. `textos` is set only once every row is written,
// so on failure the numbers still belong to the caller, even with `allibera`.
uint32_t ConverteixValorsACadenes(char ***textos, double **numeros, uint32_t n_valors, uint32_t amplada,
                                  uint8_t decimals, uint8_t allibera)
{
    if (!textos || !numeros) return 1;
    if (n_valors == 0)
    {
        *textos = nullptr;
        if (allibera) AlliberaSeleccio(nullptr, numeros);
        return 0;
    }
    if (!*numeros) return 1;
    char **files =
        reinterpret_cast<char **>(AssignaMatriu2DGlobal(n_valors, static_cast<size_t>(amplada) + 1));
    if (!files) return 1;
    for (uint32_t i = 0; i < n_valors; i++)
    {
        char *text = NumeroATextHeap((*numeros)[i], amplada, decimals);
        if (!text)
        {
            AlliberaMatriu2DGlobal(files);
            MostraSenseMemoria();
            return 1;
        }
        // A longer text is cut to the row: 12345.678 with width 5 and 2 decimals is printed as
        // "12345.68" and stored as "12345".
        CopiaCadenaLimitada(files[i], text, static_cast<size_t>(amplada) + 1);
        free(text);
    }
    *textos = files;
    // The first argument is null so that only the numbers are released and the new text array is
    // kept.
    if (allibera) AlliberaSeleccio(nullptr, numeros);
    return 0;
}

uint32_t CreaLlistaCadenesValors(char ***llista, uint32_t *n, char **textos, double *numeros,
                                 uint32_t n_valors, uint32_t amplada, uint8_t decimals, uint32_t flags)
{
    if (!llista || !n) return 1;
    *llista = nullptr;
    *n = 0;
    if (n_valors == 0) return 0;
    if (!textos && !numeros) return 1;

    // The list is zeroed and handed to the caller before any entry exists. After a later failure
    // the caller still holds it and must release it, with `n` telling how many entries were made.
    char **entrades = static_cast<char **>(calloc(n_valors, sizeof(char *)));
    if (!entrades)
    {
        MostraSenseMemoria();
        return 1;
    }
    *llista = entrades;

    if (!(flags & 1))
    {
        for (uint32_t i = 0; i < n_valors; i++)
        {
            // `n` is raised after each entry, so it is exact at whatever point a failure ends the
            // loop.
            entrades[i] = EntradaHeap(textos, numeros, i, amplada, decimals);
            if (!entrades[i])
            {
                MostraSenseMemoria();
                return 1;
            }
            *n = i + 1;
        }
        return 0;
    }

    // One block: offsets first, pointers once the block no longer moves.
    char *bloc = nullptr;
    // Bytes used so far, which is also where the next entry starts. The entries "ab" and "xyz"
    // start at 0 and 3 and leave 7 here, NULs included.
    size_t ocupat = 0;
    size_t *inicis = static_cast<size_t *>(malloc(sizeof(size_t) * n_valors));
    uint32_t fets = 0;
    uint32_t resultat = 0;
    if (!inicis) resultat = 1;
    for (uint32_t i = 0; resultat == 0 && i < n_valors; i++)
    {
        char *entrada = EntradaHeap(textos, numeros, i, amplada, decimals);
        if (!entrada)
        {
            resultat = 1;
            break;
        }
        size_t longitud = strlen(entrada) + 1;
        // The result goes into a separate pointer because a failed realloc leaves the old block
        // alive, and the entries already made still lie in it.
        char *nou = static_cast<char *>(realloc(bloc, ocupat + longitud));
        if (!nou)
        {
            free(entrada);
            resultat = 1;
            break;
        }
        bloc = nou;
        memcpy(bloc + ocupat, entrada, longitud);
        free(entrada);
        inicis[i] = ocupat;
        ocupat += longitud;
        fets = i + 1;
    }
    // realloc may have moved the block at any step, so addresses are taken only now, and only for
    // the entries that were completed.
    for (uint32_t i = 0; i < fets; i++)
        entrades[i] = bloc + inicis[i];
    // From here on the block is owned through entry 0; with no entry made, nothing would lead the
    // caller to it.
    if (fets == 0) free(bloc);
    free(inicis);
    *n = fets;
    if (resultat) MostraSenseMemoria();
    return resultat;
}

// Either argument may be null or point to null, and since the pointers are cleared a second call
// does nothing.
void AlliberaSeleccio(char ***textos, double **numeros)
{
    if (numeros && *numeros)
    {
        AlliberaGlobal(*numeros);
        *numeros = nullptr;
    }
    if (textos && *textos)
    {
        // The rows' block is known only through entry 0, so it must go before the table that holds
        // that entry.
        if ((*textos)[0]) AlliberaGlobal((*textos)[0]);
        AlliberaGlobal(*textos);
        *textos = nullptr;
    }
}

// Checks the link and field, opens the source, reads one value per record and sorts them. Once
// Obre has succeeded, every exit must call Tanca, so that the caller finds the file as it was. The
// label and path are set before reading and may therefore be filled in even when the result is
// VALORS_DIFERENTS_CAP.
uint32_t DonaValorsDiferentsCampDBF(char ***textos, double **numeros, uint32_t *n, uint32_t *no_numeros,
                                    uint32_t *amplada, char *tipus, uint8_t *decimals, uint32_t *pagina_codis,
                                    char **etiqueta, char **cami_taula, BASE_DADES_XP *bd, int32_t link,
                                    uint32_t camp)
{
    if (textos) *textos = nullptr;
    if (numeros) *numeros = nullptr;
    if (n) *n = 0;
    if (!bd || !n || !bd->Camp)
    {
        ErrorIntern(__LINE__, MODUL);
        return VALORS_DIFERENTS_CAP;
    }
    // A link or field outside the table would be read outside the descriptors.
    const uint32_t enllac = link < 0 ? MAX_TIPUS_NUMERADOR_CAMP_DBF : static_cast<uint32_t>(link);
    FONT_VALORS font{bd, nullptr, false, 0, "", 0};
    const CAMP_BD_XP *c = nullptr;
    uint32_t n_registres, offset_primer, bytes_registre;
    uint8_t driver;
    char *cami;
    // Both branches gather the same facts, from the table itself or from the associated one, and
    // the rest of the function need not know which. `camp` indexes a different descriptor array in
    // each.
    if (link < 0)
    {
        if (camp >= bd->ncamps)
        {
            ErrorIntern(__LINE__, MODUL);
            return VALORS_DIFERENTS_CAP;
        }
        c = &bd->Camp[camp];
        n_registres = bd->nregistres;
        offset_primer = bd->OffsetPrimerRegistre;
        bytes_registre = bd->BytesPerRegistre;
        driver = bd->JocCaracters;
        cami = bd->NomFitxer;
    }
    else
    {
        // The link must be inside the table and really be a REL1 field before its associated table
        // is looked at.
        TAULA_ASSOCIADA_REL1 *t = enllac < bd->ncamps && bd->Camp[enllac].visible == CAMP_DBF_LINK_REL1
                                      ? &bd->Camp[enllac].TaulaAssociadaREL1
                                      : nullptr;
        if (!t || !t->Camp || camp >= t->ncamps)
        {
            ErrorIntern(__LINE__, MODUL);
            return VALORS_DIFERENTS_CAP;
        }
        font.associada = t;
        c = &t->Camp[camp];
        n_registres = t->nregistres;
        offset_primer = t->OffsetPrimerRegistre;
        bytes_registre = t->BytesPerRegistre;
        driver = t->JocCaracters;
        cami = t->NomFitxer;
    }
    if (!font.Obre(enllac)) return VALORS_DIFERENTS_CAP;

    const uint32_t w = c->BytesPerCamp;
    const char t = c->TipusCamp;
    const int pagina = DonaPaginaCodisDriverDBF(driver);
    if (etiqueta) *etiqueta = const_cast<char *>(c->descripcio[0][0] ? c->descripcio[0] : c->NomCamp);
    if (cami_taula) *cami_taula = cami;
    // One byte more than the field, for the NUL that strtod needs to stop at.
    char *buffer = static_cast<char *>(malloc(static_cast<size_t>(w) + 1));
    if (!buffer)
    {
        font.Tanca(enllac);
        MostraSenseMemoria();
        return VALORS_DIFERENTS_CAP;
    }
    if (n_registres == 0)
    {
        free(buffer);
        font.Tanca(enllac);
        MostraInformacioMissatge(msg_general::No_registres_mostrar);
        return VALORS_DIFERENTS_CAP;
    }
    // The field's type decides which output is needed, and without it there would be nowhere to
    // leave the result.
    if ((t == 'N' && !numeros) || (t != 'N' && !textos))
    {
        free(buffer);
        font.Tanca(enllac);
        ErrorIntern(__LINE__, MODUL);
        return VALORS_DIFERENTS_CAP;
    }
    double *valors = nullptr;
    char **files = nullptr;
    // One slot per record covers the case in which all values are distinct.
    if (t == 'N')
        valors = static_cast<double *>(BlocResultat(static_cast<uint64_t>(n_registres) * sizeof(double)));
    else
        files = MatriuTextosResultat(n_registres, w + 1);
    if (!valors && !files)
    {
        free(buffer);
        font.Tanca(enllac);
        return VALORS_DIFERENTS_CAP;
    }

    uint32_t llegits = 0, no_num = 0;
    bool ok = true;
    for (uint32_t r = 0; r < n_registres; r++)
    {
        // With the first record at 97, records of 25 bytes and the field 5 bytes into them, record
        // 2 is read at 97 + 50 + 5 = 152. The product is made in 64 bits so that it does not wrap
        // in large files.
        uint64_t posicio = offset_primer + static_cast<uint64_t>(r) * bytes_registre + c->BytesAcumulats;
        if (!font.Llegeix(posicio, buffer, w))
        {
            ok = false;
            break;
        }
        buffer[w] = '\0';
        if (t == 'N')
        {
            char *fi = nullptr;
            double x = strtod(buffer, &fi);
            // A blank field converts nothing, leaves `fi` at the start and is counted apart.
            // "12abc" is taken as 12, since only the beginning has to read as a number. Numbers
            // are packed as they come, so `valors` has no gaps.
            if (fi != buffer && !std::isnan(x))
                valors[llegits++] = x;
            else
                no_num++;
            continue;
        }
        size_t l = w;
        while (l > 0 && (buffer[l - 1] == ' ' || buffer[l - 1] == '\t'))
            l--;
        // The bytes behind the text are cleared because the whole row, not just the text, is
        // copied below.
        memset(buffer + l, 0, w - l);
        if (t == 'C') ConverteixValorDBFAIntern(buffer, l, pagina);
        // Every record gives a text, blank ones included, so the row number can be the record
        // number.
        memcpy(files[r], buffer, static_cast<size_t>(w) + 1);
        llegits++;
    }
    free(buffer);
    font.Tanca(enllac);
    if (!ok)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        // Only one of the two was allocated; the null one is skipped.
        AlliberaSeleccio(&files, &valors);
        return VALORS_DIFERENTS_CAP;
    }
    // The sorter takes the unreadable values off the total again, so they are added here: 8
    // numbers and 2 blanks go in as 10 and 2, and 8 are sorted.
    DepuraValorsDiferents(files, valors, n, t == 'N' ? llegits + no_num : llegits, no_num, t, w + 1);
    if (no_numeros) *no_numeros = no_num;
    if (amplada) *amplada = w;
    if (tipus) *tipus = t;
    if (pagina_codis) *pagina_codis = static_cast<uint32_t>(pagina);
    if (decimals) *decimals = c->decimals;
    if (t == 'N')
    {
        *numeros = valors;
        return VALORS_DIFERENTS_NUMEROS;
    }
    *textos = files;
    return VALORS_DIFERENTS_TEXTOS;
}

// Loads the whole column as texts first, then converts or copies it into a result block. An empty
// table returns the type of result with `n` 0, which sets it apart from a failure.
uint32_t DonaValorsDiferentsCampBD(char ***textos, double **numeros, uint32_t *n, uint32_t *no_numeros,
                                   uint32_t *amplada, uint8_t *decimals, TAULA_BD *taula,
                                   const ACCES_A_CAMP_BD4 *acces)
{
    if (decimals) *decimals = 0;
    if (textos) *textos = nullptr;
    if (numeros) *numeros = nullptr;
    if (n) *n = 0;
    if (no_numeros) *no_numeros = 0;
    if (!n || !taula || !acces || acces->n_passos == 0 || !acces->passos) return VALORS_DIFERENTS_CAP;
    // The type is asked for with the whole path from the starting table. Afterwards only `lloc`,
    // the table that holds the field, and the field's number in it are used.
    const char t = DonaTipusCampAccesBD4(taula, acces);
    uint32_t camp = 0;
    TAULA_BD *lloc = ResolAccesACampBD4(taula, acces, &camp);
    if (!lloc || camp >= DonaNCampsBD(lloc)) return VALORS_DIFERENTS_CAP;

    // The field's values as texts, one row each.
    char **carregats = nullptr;
    uint32_t n_valors = 0, w = 0;
    if (lloc->tipus == TAULA_BD_DBF && lloc->taula)
    {
        auto *bd = static_cast<BASE_DADES_XP *>(lloc->taula);
        uint32_t mida_fila = 0;
        if (!CarregaCampsDBFAMemoria(bd, 1, &camp, &carregats,
                                     CARREGA_DBF_TREU_BLANCS_DRETA | CARREGA_DBF_TERMINA_VALORS, &mida_fila))
            return VALORS_DIFERENTS_CAP;
        // The DBF loader gives back no count, so the number of rows comes from the table, and is 0
        // when nothing was loaded.
        w = DonaAmpladaCampBD(lloc, camp);
        n_valors = carregats ? DonaNRegistresBD(lloc) : 0;
    }
    else if (lloc->tipus == TAULA_BD_ODBC && lloc->taula)
    {
        uint32_t *amplades = nullptr;
        if (!LlegeixValorsCampsODBC(static_cast<BD_ODBC *>(lloc->taula), 1, &camp, 0, OPERADOR_ODBC_CAP,
                                    nullptr, &carregats, &n_valors, &amplades,
                                    VALORS_ODBC_TREU_BLANCS_DRETA | VALORS_ODBC_ACABA_AMB_NUL))
            return VALORS_DIFERENTS_CAP;
        // The width comes from the values just read when there is one, and otherwise from the
        // column's description.
        w = amplades ? amplades[0] : DonaAmpladaCampBD(lloc, camp);
        free(amplades);
        if (!carregats) n_valors = 0;
    }
    else
        // The bands of a raster band set are no field of records: nothing to list.
        return VALORS_DIFERENTS_CAP;
    if (t == 'N' && w == 0) w = 1;

    if (n_valors == 0)
    {
        AlliberaMatriu2D(carregats);
        return t == 'N' ? VALORS_DIFERENTS_NUMEROS : VALORS_DIFERENTS_TEXTOS;
    }
    if ((t == 'N' && !numeros) || (t != 'N' && !textos))
    {
        AlliberaMatriu2D(carregats);
        ErrorIntern(__LINE__, MODUL);
        return VALORS_DIFERENTS_CAP;
    }
    double *valors = nullptr;
    char **files = nullptr;
    if (t == 'N')
        valors = static_cast<double *>(BlocResultat(static_cast<uint64_t>(n_valors) * sizeof(double)));
    else
        files = MatriuTextosResultat(n_valors, w + 1);
    if (!valors && !files)
    {
        AlliberaMatriu2D(carregats);
        return VALORS_DIFERENTS_CAP;
    }
    uint32_t llegits = 0, no_num = 0;
    int max_decimals = 0;
    for (uint32_t r = 0; r < n_valors; r++)
    {
        const char *valor = carregats[r];
        if (t == 'N')
        {
            char *fi = nullptr;
            double x = strtod(valor, &fi);
            if (fi != valor && !std::isnan(x))
            {
                valors[llegits++] = x;
                // The texts are the only place where the decimals can be seen: "1.5" and "2.125"
                // give 3.
                max_decimals = std::max(max_decimals, ComptaDecimals(valor));
            }
            else
                no_num++;
            continue;
        }
        // Each row receives at most the field's width; the row is already zeroed.
        size_t l = strnlen(valor, w);
        memcpy(files[r], valor, l);
        llegits++;
    }
    AlliberaMatriu2D(carregats);
    DepuraValorsDiferents(files, valors, n, t == 'N' ? llegits + no_num : llegits, no_num, t, w + 1);
    if (no_numeros) *no_numeros = no_num;
    if (amplada) *amplada = w;
    if (t == 'N')
    {
        // The output is one byte, so larger counts are held at 255 instead of wrapping.
        if (decimals) *decimals = static_cast<uint8_t>(std::min(max_decimals, 255));
        *numeros = valors;
        return VALORS_DIFERENTS_NUMEROS;
    }
    *textos = files;
    return VALORS_DIFERENTS_TEXTOS;
}
