/*
 * Reads and writes DBF tables by seeking directly in an open file, from the header down to single
 * field values. The header reader yields the lengths and field descriptors that callers hand back
 * to the record functions. The grouping pass turns a table sorted by identifier into one offset
 * and count per value, and the block readers work out each field's place from those. The file
 * position is the state they share: sequential reading and writing go on from wherever the last
 * operation left it. Failed reads end the process instead of returning an error.
 */
#include "topogen/direct_records.h"

#include "dbf/dbf_cells.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "messages/general.h"
#include "topogen/batch_files.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Puts the position back after measuring, because the header reader calls it between the first 32
// bytes and the descriptors that follow them. Gives -1 when the end cannot be reached, which fails
// the caller's length test.
int64_t MidaFitxer(FILE *f)
{
    int64_t posicio = ftello(f);
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    int64_t mida = ftello(f);
    fseeko(f, posicio, SEEK_SET);
    return mida;
}

void Posiciona(FILE *f, uint64_t offset)
{
    // The offset is unsigned, so a negative sum computed by a caller arrives as a huge number and
    // is refused here instead of being cast to a wrong position.
    if (offset > INT64_MAX || fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) SurtPerErrorLectura();
}

// Values of the identifier that have no records: the step ends.
[[noreturn]] void SurtPerIdentificadorsAbsents(const DESCRIPTOR_CAMP_DBF *camp, uint32_t primer,
                                               uint32_t darrer, bool rang)
{
    // One byte more than is copied, and zero filled, so a name that takes all 10 characters is
    // still terminated.
    char nom[11] = {};
    memcpy(nom, camp->nom, 10);
    std::string text = FormataMissatge(msg_general::IdGrafics_no_presents_camp_s, nom);
    if (rang)
        MostraErrorFormat("%s %" PRIu32 "-%" PRIu32 " ", text.c_str(), primer, darrer);
    else
        MostraErrorFormat("%s %" PRIu32, text.c_str(), primer);
    AcabaProcesPerError(1);
}

// The sum is made in 64 bits so that large tables do not wrap. With a block at 1000, records of 50
// bytes and a field at 12, record 3 gives 1000 + 150 + 12 = 1162.
uint64_t OffsetCampGrup(const GRUP_REGISTRES *blocs, uint32_t bloc, uint32_t registre_bloc,
                        uint16_t longitud_registre, uint16_t offset_camp)
{
    return uint64_t(blocs[bloc].offset) + uint64_t(registre_bloc) * longitud_registre + offset_camp;
}

// Reads the text of a field ended for the time of the reading after its width.
template <typename F> auto LlegeixCampAcabat(char *registre, uint16_t offset, uint8_t amplada, F llegeix)
{
    // Fields follow one another without separators: "12" next to "34" would be scanned as 1234.
    // The byte after the field is therefore made a terminator during the reading and put back
    // afterwards.
    char *final = registre + offset + amplada;
    char guardat = *final;
    *final = '\0';
    auto resultat = llegeix(registre + offset);
    *final = guardat;
    return resultat;
}
} // namespace

DESCRIPTOR_CAMP_DBF *LlegeixCapcaleraDBFFitxer(FILE *f, uint32_t *n_registres, uint32_t *n_camps,
                                               int16_t *longitud_capcalera, uint16_t *longitud_registre)
{
    uint8_t capcalera[32];
    if (fseeko(f, 0, SEEK_SET) != 0 || fread(capcalera, 1, sizeof capcalera, f) != sizeof capcalera)
        SurtPerErrorLectura();
    // The unsigned length is kept as signed, so 32768 and above turn negative and fall to the test
    // against 33 below.
    const int16_t longitud = static_cast<int16_t>(kxle::TreuU16(capcalera + 8));
    // A length that holds not even the terminator, or that the file does not hold, cannot give a
    // field count.
    const int64_t mida = MidaFitxer(f);
    if (longitud < 33 || mida < longitud) SurtPerErrorLectura();
    if ((longitud - 1) % 32 != 0)
        MostraInformacioFormat("%s\n%s",
                               DonaTextMissatge(msg_general::Offset_primer_registre_no_multiple_32).c_str(),
                               DonaTextMissatge(msg_general::Pots_continuar).c_str());
    // The 33 bytes are the fixed header and the terminator. A length of 97 gives 2 fields; 100
    // also gives 2, after the information box, because the division drops the remainder.
    const uint32_t n = static_cast<uint32_t>((longitud - 33) / 32);
    if (n_registres) *n_registres = kxle::TreuU32(capcalera + 4);
    *n_camps = n;
    if (longitud_capcalera) *longitud_capcalera = longitud;
    if (longitud_registre) *longitud_registre = kxle::TreuU16(capcalera + 10);

    // At least one descriptor's room, so that a table without fields still gives an array.
    auto *camps =
        static_cast<DESCRIPTOR_CAMP_DBF *>(AssignaMemoriaZeroOSurt(n ? n : 1, sizeof(DESCRIPTOR_CAMP_DBF)));
    // The bytes go straight onto the structure, so its size and layout must stay those of a
    // descriptor in the file.
    if (n && fread(camps, sizeof(DESCRIPTOR_CAMP_DBF), n, f) != n) SurtPerErrorLectura();
    fgetc(f); // the terminator
    return camps;
}

// Leaves the position at byte 8, so a sequential read or write of records needs a seek first.
void EscriuNRegistresDBFFitxer(FILE *f, uint32_t n_registres)
{
    uint8_t b[4];
    kxle::PosaU32(b, n_registres);
    fseeko(f, 4, SEEK_SET);
    fwrite(b, 1, sizeof b, f);
}

void EscriuJocCaracDBFFitxer(FILE *f, uint32_t valor)
{
    fseeko(f, 29, SEEK_SET);
    fputc(static_cast<int>(valor & 0xFF), f);
}

void LlegeixRegistreDBFFitxer(FILE *f, uint16_t longitud_registre, int32_t longitud_capcalera,
                              uint32_t n_registre, void *registre, int sequencial)
{
    // In sequence, the header length and the record number are ignored. Otherwise, with a header
    // of 97 and records of 20 bytes, record 3 is read at 157.
    if (!sequencial) Posiciona(f, int64_t(longitud_capcalera) + int64_t(n_registre) * longitud_registre);
    if (fread(registre, 1, longitud_registre, f) != longitud_registre) SurtPerErrorLectura();
}

void EscriuRegistreDBFFitxer(FILE *f, uint16_t longitud_registre, int32_t longitud_capcalera,
                             uint32_t n_registre, const void *registre, int sequencial)
{
    // The seek is made here and not through Posiciona, so that its failure is reported as a write
    // error.
    if (!sequencial &&
        fseeko(f, int64_t(longitud_capcalera) + int64_t(n_registre) * longitud_registre, SEEK_SET) != 0)
        SurtPerErrorEscriptura();
    if (fwrite(registre, 1, longitud_registre, f) != longitud_registre) SurtPerErrorEscriptura();
}

// Makes one sequential pass in which c is the block being filled. With a header of 97, records of
// 20 bytes and identifiers 0, 0, 1, the blocks become offset 97 with 2 records and offset 137 with
// 1.
GRUP_REGISTRES *AgrupaRegistresPerIdGrafic(FILE *f, const DESCRIPTOR_CAMP_DBF *camp, uint32_t n_blocs,
                                           uint32_t n_registres, int32_t longitud_capcalera,
                                           uint16_t longitud_registre)
{
    auto *blocs =
        static_cast<GRUP_REGISTRES *>(AssignaMemoriaZeroOSurt(n_blocs ? n_blocs : 1, sizeof(GRUP_REGISTRES)));
    char *registre = static_cast<char *>(AssignaMemoriaOSurt(size_t(longitud_registre) + 1));
    // The identifier's text starts after the deletion flag; it cannot reach beyond the record.
    uint16_t amplada = camp->amplada;
    // Keeps the terminator within the buffer: a width of 20 in records of 11 bytes is cut to 10,
    // and the zero goes to index 11, the extra byte allocated.
    if (longitud_registre < 1)
        amplada = 0;
    else if (amplada > longitud_registre - 1)
        amplada = static_cast<uint16_t>(longitud_registre - 1);

    Posiciona(f, static_cast<uint64_t>(longitud_capcalera < 0 ? 0 : longitud_capcalera));
    uint32_t c = 0;
    blocs[0].offset = static_cast<uint32_t>(longitud_capcalera);
    blocs[0].n_registres = 0;
    for (uint32_t r = 0; r < n_registres; r++)
    {
        // Taken before the record is read, since it becomes the block's offset if this record
        // opens one.
        const int64_t p = ftello(f);
        LlegeixRegistreDBFFitxer(f, longitud_registre, longitud_capcalera, r, registre, 1);
        registre[1 + amplada] = '\0';
        unsigned long v = 0;
        if (sscanf(registre + 1, "%lu", &v) != 1)
        {
            MostraErrorMissatge(msg_general::Camp_IdGrafic_registres_no_numerics);
            AcabaProcesPerError(1);
        }
        // Beyond the blocks there is nowhere to count it: reported as a value with no records.
        if (v >= n_blocs)
            SurtPerIdentificadorsAbsents(camp, static_cast<uint32_t>(v < UINT32_MAX ? v : UINT32_MAX), 0,
                                         false);
        // A new value must be exactly one above the current one. If 0 is followed by 2, c advances
        // to 1, still below 2, and 1 is reported as absent. A table starting at 1 is stopped
        // earlier, by the empty block 0.
        if (v > c)
        {
            if (blocs[c].n_registres == 0) SurtPerIdentificadorsAbsents(camp, c, 0, false);
            c++;
            if (c < v) SurtPerIdentificadorsAbsents(camp, c, 0, false);
            blocs[c].offset = static_cast<uint32_t>(p);
            blocs[c].n_registres = 1;
        }
        else
            blocs[c].n_registres++;
    }
    // The values after the last one read; from the first block when there was no record at all.
    uint32_t primer_absent = blocs[c].n_registres == 0 ? c : c + 1;
    // With 5 blocks and 2 as the last value read, the range reported is 3-4; with no records at
    // all it is 0-4.
    if (primer_absent < n_blocs) SurtPerIdentificadorsAbsents(camp, primer_absent, n_blocs - 1, true);
    free(registre);
    return blocs;
}

char *LlegeixCampTextGrup(char *buffer, FILE *f, uint32_t bloc, uint16_t longitud_registre,
                          uint16_t offset_camp, uint32_t registre_bloc, uint8_t amplada,
                          const GRUP_REGISTRES *blocs)
{
    Posiciona(f, OffsetCampGrup(blocs, bloc, registre_bloc, longitud_registre, offset_camp));
    if (fread(buffer, 1, amplada, f) != amplada) SurtPerErrorLectura();
    buffer[amplada] = '\0';
    // For a width of 5, the bytes A, B, zero, x, y become "AB" and three blanks: what follows the
    // zero is discarded.
    size_t n = strlen(buffer);
    if (n < amplada) memset(buffer + n, ' ', amplada - n);
    return buffer;
}

int LlegeixCampLogicGrup(FILE *f, uint32_t bloc, uint32_t registre_bloc, uint16_t offset_camp,
                         uint16_t longitud_registre, const GRUP_REGISTRES *blocs)
{
    Posiciona(f, OffsetCampGrup(blocs, bloc, registre_bloc, longitud_registre, offset_camp));
    int c = fgetc(f);
    if (c == EOF) SurtPerErrorLectura();
    // Answered before the letter is normalised, so that an unfilled field gives -1 without a
    // message. An impossible letter gives the same -1 after one.
    if (c == 0 || c == ' ') return -1;
    char valor = NormalitzaValorLogic(static_cast<char>(c), ' ');
    if (valor == 'F') return 0;
    if (valor == 'T') return 1;
    MostraErrorFormat("%s; IdGrafic: %" PRIu32 ", %s:%" PRIu32 ", %s:'%c'",
                      DonaTextMissatge(msg_general::Valor_inconsistent_camp_logic).c_str(), bloc,
                      DonaTextMissatge(msg_general::T_comptador).c_str(), registre_bloc,
                      DonaTextMissatge(msg_general::T_valor).c_str(), static_cast<char>(c));
    return -1;
}

int32_t LlegeixEnterCamp(char *registre, uint8_t amplada, uint16_t offset_camp, int32_t limit)
{
    return LlegeixCampAcabat(registre, offset_camp, amplada,
                             [limit](const char *text) -> int32_t
                             {
                                 long v = 0;
                                 // The limit itself is excluded: with a limit of 10, "9" gives 9
                                 // and "10" gives -1.
                                 if (sscanf(text, "%ld", &v) != 1 || v < 0 || v >= limit) return -1;
                                 return static_cast<int32_t>(v);
                             });
}

int LlegeixParellRealsCamps(double *valor1, double *valor2, uint16_t offset1, uint16_t offset2,
                            uint8_t amplada1, uint8_t amplada2, char *registre)
{
    // Builds a reader bound to one output. The first output is already written when the second
    // field fails, so both values count only when the result is 1.
    auto llegeix = [](double *valor)
    { return [valor](const char *text) { return sscanf(text, "%lf", valor) == 1; }; };
    if (!LlegeixCampAcabat(registre, offset1, amplada1, llegeix(valor1))) return 0;
    return LlegeixCampAcabat(registre, offset2, amplada2, llegeix(valor2)) ? 1 : 0;
}
