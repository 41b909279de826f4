/*
 * Links graphic elements to their records in a table sorted by the identifier field. One road
 * scans the table once and notes, for each element, where its run of records starts and how long
 * it is; its three entry points differ in the reader they hand to a shared template. The other
 * road finds one element's run by binary search and copies its records into a list of buffers,
 * opening the table if necessary and leaving it as it was. The remaining functions manage such
 * lists, in which each buffer is a separate heap block. Both roads rely on ascending identifiers.
 */
#include "vector/graphic_element_records.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_stream_blocks.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/sorted_record_search.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/memory_advice.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// What a field text holds for the index.
enum class VALOR_ID
{
    BLANC,     // nothing but blanks
    NO_NUMERO, // not a decimal integer of 32 bits
    NUMERO
};

// Blanks, an optional sign and decimal digits; what follows them is not looked at. A value that
// does not fit in 32 signed bits is no number: read truncated it would name another element.
VALOR_ID LlegeixIdentificador(const char *text, int64_t *valor)
{
    // "  -12 " gives -12 and "12.0" gives 12, while a lone sign is no number. `valor` is written
    // just for NUMERO, so callers must test the result before they use it.
    const char *p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f')
        p++;
    if (!*p) return VALOR_ID::BLANC;
    bool negatiu = false;
    if (*p == '+' || *p == '-') negatiu = *p++ == '-';
    if (*p < '0' || *p > '9') return VALOR_ID::NO_NUMERO;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; p++)
    {
        v = v * 10 + (*p - '0');
        // Checked at each digit, so a long run of digits stops well before 64 bits overflow. The
        // limit is 2147483648 because that magnitude is valid with a minus sign; the test after
        // the loop rejects it without one.
        if (v > static_cast<int64_t>(INT32_MAX) + 1) return VALOR_ID::NO_NUMERO;
    }
    v = negatiu ? -v : v;
    if (v > INT32_MAX || v < INT32_MIN) return VALOR_ID::NO_NUMERO;
    *valor = v;
    return VALOR_ID::NUMERO;
}

void MostraDesordenat()
{
    std::string camp = DonaTextMissatge(msg_general::T_Identificador_grafic_intern);
    // The three extra bytes are for two quotes and the terminating zero, since the quotes are
    // added in place.
    std::vector<char> text(camp.size() + 3);
    memcpy(text.data(), camp.c_str(), camp.size() + 1);
    PosaCometesSiCal(text.data());
    MostraErrorMissatge(msg_general::Registres_camp_s_no_ordre_ascendent, text.data());
}

// The index over any reader `llegeix(posicio, buffer, n)` that is true only for n bytes read.
template <typename L>
INDEX_REGISTRES_ELEMENT *Indexa(L llegeix, uint32_t n_elements, uint32_t n_registres, uint32_t mida_capcalera,
                                uint32_t mida_registre, uint32_t offset_camp, uint32_t amplada)
{
    // Zeroed entries mean "no records", which is how elements absent from the table stay. At least
    // one entry is allocated, so null means failure even for 0 elements.
    INDEX_REGISTRES_ELEMENT *index = static_cast<INDEX_REGISTRES_ELEMENT *>(
        calloc(n_elements ? n_elements : 1, sizeof(INDEX_REGISTRES_ELEMENT)));
    char *text = static_cast<char *>(malloc(static_cast<size_t>(amplada) + 1));
    if (!index || !text)
    {
        free(index);
        free(text);
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    // Set once: each read fills exactly `amplada` bytes, and this zero stops the parser at the end
    // of the field.
    text[amplada] = '\0';
    // Filled element after element, the whole of it: large pages spare most of its page faults.
    KxAconsellaBlocGran(index, static_cast<size_t>(n_elements) * sizeof(INDEX_REGISTRES_ELEMENT));
    // Computed in 64 bits: with a header of 97 bytes and records of 50, record 3 starts at 97 + 3
    // * 50 = 247.
    auto inici_registre = [&](uint32_t r)
    { return static_cast<uint64_t>(mida_capcalera) + static_cast<uint64_t>(r) * mida_registre; };
    auto llegeix_camp = [&](uint32_t r) { return llegeix(inici_registre(r) + offset_camp, text, amplada); };
    auto falla = [&](uint16_t missatge) -> INDEX_REGISTRES_ELEMENT *
    {
        if (missatge == msg_general::Registres_camp_s_no_ordre_ascendent)
            MostraDesordenat();
        else
            MostraErrorMissatge(missatge);
        free(index);
        free(text);
        return nullptr;
    };
    // Ends with success: the field text is freed and the index passes to the caller, who frees it.
    auto acaba = [&]()
    {
        free(text);
        return index;
    };

    // The first record with an identifier that is 0 or more.
    uint32_t r = 0;
    int64_t v = -1;
    for (;; r++)
    {
        // Leading records that are blank, not numeric or negative are skipped. A table that runs
        // out before an identifier of 0 or more appears, an empty one included, is reported as
        // corrupt.
        if (r >= n_registres || !llegeix_camp(r)) return falla(msg_general::Error_lectura_Corromput);
        VALOR_ID tipus = LlegeixIdentificador(text, &v);
        if (tipus == VALOR_ID::NUMERO && v >= 0) break;
    }

    // Each turn handles one run of equal identifiers, with `r` on its first record. Identifiers
    // -1, 0, 0, 2 for 3 elements, with a header of 97 and records of 50, give element 0 offset 147
    // and 2 records, element 1 zeros, and element 2 offset 247 and 1 record.
    int64_t actual = 0;
    for (;;)
    {
        // Catches a step down between runs, and also a negative identifier after the first valid
        // one, because `actual` starts at 0.
        if (v < actual) return falla(msg_general::Registres_camp_s_no_ordre_ascendent);
        actual = v;
        // In ascending order nothing after this can belong to an element, so the rest of the table
        // is not read.
        if (v >= n_elements) return acaba();
        INDEX_REGISTRES_ELEMENT &e = index[v];
        e.offset = static_cast<uint32_t>(inici_registre(r));
        int64_t seguent;
        do
        {
            e.n++;
            if (r + 1 >= n_registres) return acaba();
            r++;
            if (!llegeix_camp(r)) return falla(msg_general::Error_lectura_Corromput);
            // A blank or non-numeric field after a valid one also ends the index with success. The
            // order of the tests matters, as `seguent` has a value just when the field is a
            // number.
            if (LlegeixIdentificador(text, &seguent) != VALOR_ID::NUMERO || seguent >= n_elements)
                return acaba();
        } while (seguent == v);
        // `r` already stands on the record that `seguent` came from, so the next run starts
        // without reading it again.
        v = seguent;
    }
}

// How the table's data file was found, to leave it so.
struct OBERTURA_TAULA
{
    // Stays false when the table was open on arrival, and TancaTaula then leaves it alone.
    bool oberta_aqui = false;
    char mode_lectura[sizeof(BASE_DADES_XP::ModeLectura)] = "";
    uint32_t mode_acces = 0;
};

bool ObreTaula(BASE_DADES_XP *bd, OBERTURA_TAULA *o)
{
    if (EsFitxerBDXPObert(bd)) return true;
    // Both modes are kept before they are replaced by the ones for reading, so that a failed
    // opening or TancaTaula can put them back.
    CopiaCadenaLimitada(o->mode_lectura, bd->ModeLectura, sizeof o->mode_lectura);
    o->mode_acces = bd->ModeAcces;
    CopiaCadenaLimitada(bd->ModeLectura, "rb", sizeof bd->ModeLectura);
    bd->ModeAcces = static_cast<uint32_t>(DonaGestioMemoriaTaules());
    if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        CopiaCadenaLimitada(bd->ModeLectura, o->mode_lectura, sizeof bd->ModeLectura);
        bd->ModeAcces = o->mode_acces;
        return false;
    }
    o->oberta_aqui = true;
    return true;
}

void TancaTaula(BASE_DADES_XP *bd, const OBERTURA_TAULA &o)
{
    if (!o.oberta_aqui) return;
    // The table is closed while the structure still holds the modes it was opened with; the
    // caller's modes go back afterwards.
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    CopiaCadenaLimitada(bd->ModeLectura, o.mode_lectura, sizeof bd->ModeLectura);
    bd->ModeAcces = o.mode_acces;
}

// The first record holding the key and their number; -1 when there is none.
int32_t CercaRegistres(BASE_DADES_XP *bd, const char *clau, uint32_t pista, uint32_t *n)
{
    const CAMP_BD_XP &camp = bd->Camp[bd->IdGrafic];
    // A table held in memory is searched there; any other goes through its stream. `pista` is the
    // record where the search starts looking.
    if (bd->ModeAcces == 1 && bd->FitxerMemoria)
        return CercaBinariaFitxerMemoria(clau, bd->FitxerMemoria, bd->OffsetPrimerRegistre, bd->nregistres,
                                         bd->BytesPerRegistre, camp.BytesPerCamp, camp.BytesAcumulats,
                                         ComparaInici, pista, n);
    // The search moves the stream: the table's own read buffer must not trust its position.
    OblidaLecturaStreamBDXP(bd);
    int32_t r =
        CercaBinariaFitxer(clau, bd->pf, bd->OffsetPrimerRegistre, bd->nregistres, bd->BytesPerRegistre,
                           camp.BytesPerCamp, camp.BytesAcumulats, ComparaInici, pista, n);
    // Needed again because the search has left the stream at a position the buffer knows nothing
    // about.
    OblidaLecturaStreamBDXP(bd);
    return r;
}
} // namespace

INDEX_REGISTRES_ELEMENT *IndexaRegistresPerIdGrafic(FILE *fitxer, uint32_t n_elements, uint32_t n_registres,
                                                    uint32_t mida_capcalera, uint32_t mida_registre,
                                                    uint32_t offset_camp, uint32_t amplada)
{
    // The fields are read out of blocks of whole records: a seek for each record's field made the
    // system call that dominated indexing a large table.
    LECTOR_BLOCS_STREAM lector(fitxer);
    auto llegeix = [fitxer, &lector](uint64_t posicio, char *buffer, uint32_t n)
    {
        if (!fitxer) return false;
        // A field of zero width has no bytes to fetch, so success depends on the position alone.
        if (n == 0) return PosicionaStream(fitxer, posicio);
        return lector.Llegeix(posicio, buffer, n);
    };
    INDEX_REGISTRES_ELEMENT *index =
        Indexa(llegeix, n_elements, n_registres, mida_capcalera, mida_registre, offset_camp, amplada);
    // The stream is left where reading the last field left it.
    if (index && !lector.DeixaStreamDespresDarrera())
    {
        free(index);
        MostraErrorMissatge(msg_general::Error_lectura_Corromput);
        return nullptr;
    }
    return index;
}

INDEX_REGISTRES_ELEMENT *IndexaRegistresPerIdGraficMemoria(FITXER_MEMORIA *fitxer, uint32_t n_elements,
                                                           uint32_t n_registres, uint32_t mida_capcalera,
                                                           uint32_t mida_registre, uint32_t offset_camp,
                                                           uint32_t amplada)
{
    auto llegeix = [fitxer](uint64_t posicio, char *buffer, uint32_t n)
    {
        // The position is checked before it is cast to a signed type. The read asks for one item
        // of n bytes, so a result of 1 means all of them.
        return fitxer && posicio <= INT64_MAX &&
               PosicionaFitxerMemoria(fitxer, static_cast<int64_t>(posicio), 0) == 0 &&
               (n == 0 || LlegeixFitxerMemoria(buffer, n, 1, fitxer) == 1);
    };
    return Indexa(llegeix, n_elements, n_registres, mida_capcalera, mida_registre, offset_camp, amplada);
}

INDEX_REGISTRES_ELEMENT *IndexaRegistresPerIdGraficBloc(const char *dades, uint64_t mida, uint32_t n_elements,
                                                        uint32_t n_registres, uint32_t mida_capcalera,
                                                        uint32_t mida_registre, uint32_t offset_camp,
                                                        uint32_t amplada)
{
    auto llegeix = [dades, mida](uint64_t posicio, char *buffer, uint32_t n)
    {
        // Comparing with what remains avoids a sum that could wrap, and the test before it keeps
        // the subtraction from going below zero. With 100 bytes, 4 bytes at 98 fail because just 2
        // remain.
        if (!dades || posicio > mida || n > mida - posicio) return false;
        memcpy(buffer, dades + posicio, n);
        return true;
    };
    return Indexa(llegeix, n_elements, n_registres, mida_capcalera, mida_registre, offset_camp, amplada);
}

uint32_t DonaMaximRegistresElement(const INDEX_REGISTRES_ELEMENT *index, uint32_t n_elements)
{
    // A null index gives 0. The result is the number of buffers that can hold the records of
    // whichever element has most.
    uint32_t maxim = 0;
    for (uint32_t i = 0; index && i < n_elements; i++)
        if (index[i].n > maxim) maxim = index[i].n;
    return maxim;
}

// With a capacity and an existing list, the buffers are reused and the list grows when needed,
// without shrinking. Otherwise a new list replaces the pointer, and the old one is not freed. An
// element without records returns 0 with a count of 0 and the list untouched.
int LlegeixRegistresIdGrafic(BASE_DADES_XP *bd, uint32_t element, char ***llista, uint32_t *n_registres,
                             uint32_t *capacitat)
{
    *n_registres = 0;
    if (!bd || bd->IdGrafic >= bd->ncamps || !bd->Camp)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return 1;
    }
    OBERTURA_TAULA o;
    if (!ObreTaula(bd, &o)) return 1;

    uint32_t amplada = bd->Camp[bd->IdGrafic].BytesPerCamp;
    // The 24 extra bytes hold the digits of the largest unsigned long and the terminating zero,
    // even when the field is narrower than the number.
    std::vector<char> clau(static_cast<size_t>(amplada) + 24);
    // Right-justified to the width of the field: element 42 in a field of 6 becomes four blanks
    // and "42".
    snprintf(clau.data(), clau.size(), "%*lu", static_cast<int>(amplada),
             static_cast<unsigned long>(element));
    // Where identifiers run along with record numbers, the element's own number is the best place
    // to start. It is limited to the last record: element 9 in a table of 5 starts at 4.
    uint32_t pista = bd->nregistres == 0 ? 0 : (element < bd->nregistres ? element : bd->nregistres - 1);
    uint32_t n = 0;
    int32_t primer = bd->nregistres ? CercaRegistres(bd, clau.data(), pista, &n) : -1;
    int resultat = 0;
    if (primer >= 0 && n > 0)
    {
        size_t mida = bd->BytesPerRegistre;
        bool ok;
        if (capacitat && *llista)
        {
            ok = *capacitat >= n || AmpliaLlistaBuffers(llista, *capacitat, n, mida, 0) == 0;
            // Raised after the growth succeeds, so the capacity keeps matching the buffers that
            // exist.
            if (ok && *capacitat < n) *capacitat = n;
        }
        else
        {
            *llista = CreaLlistaBuffers(n, mida, 0);
            ok = *llista != nullptr;
            if (ok && capacitat) *capacitat = n;
        }
        for (uint32_t i = 0; ok && i < n; i++)
            ok = LlegeixRegistreDBF(bd, static_cast<uint32_t>(primer) + i, (*llista)[i]) == 1;
        if (ok)
            *n_registres = n;
        else
        {
            // Without a capacity the caller could not tell how many buffers to free.
            if (!capacitat && *llista)
            {
                // The release sets the count it is given to 0, so it gets a copy. With a capacity
                // the list stays with the caller, whose count of records remains 0.
                uint32_t m = n;
                AlliberaLlistaBuffers(&m, llista);
            }
            resultat = 1;
        }
    }
    TancaTaula(bd, o);
    return resultat;
}

char **CreaLlistaBuffers(uint32_t n, size_t mida, uint8_t indicadors)
{
    // Null without a message here, unlike the null for no memory: callers must tell the two apart
    // by `n`.
    if (n == 0) return nullptr;
    char **llista = static_cast<char **>(calloc(n, sizeof(char *)));
    if (!llista)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    for (uint32_t i = 0; i < n; i++)
    {
        // One byte at least, because malloc(0) may return null and would look like a failure.
        llista[i] = static_cast<char *>(malloc(mida ? mida : 1));
        if (!llista[i])
        {
            MostraErrorMissatge(msg_general::No_mem);
            for (uint32_t j = 0; j < i; j++)
                free(llista[j]);
            free(llista);
            return nullptr;
        }
        if (indicadors & LLISTA_BUFFERS_BLANCS) memset(llista[i], ' ', mida);
    }
    return llista;
}

void AlliberaLlistaBuffers(uint32_t *n, char ***llista)
{
    if (*llista)
    {
        // `n` must not exceed the slots allocated; null slots do no harm. Afterwards the pointer
        // is null and the count 0, so a second call does nothing.
        for (uint32_t i = 0; i < *n; i++)
            free((*llista)[i]);
        free(*llista);
    }
    *llista = nullptr;
    *n = 0;
}

int AmpliaLlistaBuffers(char ***llista, uint32_t n_antic, uint32_t n_nou, size_t mida, uint8_t indicadors)
{
    // A smaller count would drop buffers that the caller still counts.
    if (n_nou <= n_antic) return 0;
    // The result goes to a separate variable, so the old list survives a failure. A null list with
    // an old count of 0 works too, as realloc then allocates.
    char **nova = static_cast<char **>(realloc(*llista, static_cast<size_t>(n_nou) * sizeof(char *)));
    if (!nova)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    *llista = nova;
    // The new slots are null before any buffer is allocated, so the list holds no undefined
    // pointers if an allocation fails midway.
    for (uint32_t i = n_antic; i < n_nou; i++)
        nova[i] = nullptr;
    for (uint32_t i = n_antic; i < n_nou; i++)
    {
        nova[i] = static_cast<char *>(malloc(mida ? mida : 1));
        if (!nova[i])
        {
            MostraErrorMissatge(msg_general::No_mem);
            for (uint32_t j = n_antic; j < i; j++)
            {
                free(nova[j]);
                nova[j] = nullptr;
            }
            // The array stays enlarged but its new slots are null again; the caller goes on with
            // the old count.
            return 1;
        }
        if (indicadors & LLISTA_BUFFERS_BLANCS) memset(nova[i], ' ', mida);
    }
    return 0;
}

int RedimensionaLlistaBuffers(char **llista, uint32_t n, size_t mida_nova)
{
    // SIZE_MAX is not below any new size, so the zeroing step is skipped.
    return RedimensionaLlistaBuffersAmbZeros(llista, n, SIZE_MAX, mida_nova);
}

// A `mida_antiga` of SIZE_MAX leaves the added bytes as they come.
int RedimensionaLlistaBuffersAmbZeros(char **llista, uint32_t n, size_t mida_antiga, size_t mida_nova)
{
    for (uint32_t i = 0; i < n; i++)
    {
        char *nou = static_cast<char *>(realloc(llista[i], mida_nova ? mida_nova : 1));
        if (!nou)
        {
            MostraErrorMissatge(msg_general::No_mem);
            // The buffers before this one already have the new size and the rest keep the old one.
            // All still belong to the list.
            return 1;
        }
        llista[i] = nou;
        // Growing from 10 to 14 bytes clears bytes 10 to 13; shrinking clears nothing.
        if (mida_antiga < mida_nova) memset(nou + mida_antiga, 0, mida_nova - mida_antiga);
    }
    return 0;
}

int EixamplaCampLlistaBuffers(char **llista, uint32_t n, const BASE_DADES_XP *bd, uint32_t camp,
                              uint32_t amplada_nova)
{
    if (!bd || camp >= bd->ncamps || !bd->Camp) return 1;
    const CAMP_BD_XP &c = bd->Camp[camp];
    if (amplada_nova <= c.BytesPerCamp || n == 0) return 0;
    size_t d = amplada_nova - c.BytesPerCamp;
    size_t registre = bd->BytesPerRegistre;
    // Numbers are right-justified, so their blanks go in front; other fields get them behind. A
    // field at byte 10 with width 5 is opened at 10 for type 'N' and at 15 otherwise.
    size_t insercio = c.BytesAcumulats + (c.TipusCamp == 'N' ? 0 : c.BytesPerCamp);
    // Keeps the length of the tail moved below from wrapping round.
    if (insercio > registre) return 1;
    for (uint32_t i = n; i-- > 0;)
    {
        char *nou = static_cast<char *>(realloc(llista[i], registre + d));
        if (!nou)
        {
            MostraErrorMissatge(msg_general::No_mem);
            // The list is walked from the end, so the buffers after this one are already widened
            // and this one and those before it are not.
            return 1;
        }
        llista[i] = nou;
        // The ranges may overlap, hence memmove. With records of 20 bytes, 3 added and the
        // insertion at 15, bytes 15 to 19 move to 18 to 22 and blanks fill 15 to 17. `bd` is just
        // read, so it still describes the old layout.
        memmove(nou + insercio + d, nou + insercio, registre - insercio);
        memset(nou + insercio, ' ', d);
    }
    return 0;
}

int CopiaLlistaBuffers(char *const *font, uint32_t n, char ***desti, uint32_t *n_desti, size_t mida)
{
    if (!desti) return 1;
    *desti = nullptr;
    if (n_desti) *n_desti = 0;
    // Nothing to copy is a success with a null list and a count of 0.
    if (n == 0 || !font) return 0;
    char **copia = CreaLlistaBuffers(n, mida, 0);
    if (!copia) return 1;
    // Each source buffer must hold at least `mida` bytes. The caller receives the copy once it is
    // complete and frees it.
    for (uint32_t i = 0; i < n; i++)
        memcpy(copia[i], font[i], mida);
    *desti = copia;
    if (n_desti) *n_desti = n;
    return 0;
}
