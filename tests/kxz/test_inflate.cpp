/*
 * Checks the deflate decoder by giving it raw streams and comparing the returned length, the bytes
 * written and the CRC left in CRCOperacio with a known answer. Valid streams come from zlib and
 * gzip run as external programs, or from EscriptorBits, with which a test lays down a block bit by
 * bit to choose exactly the codes it wants. For hand-made matches the expected output is built
 * alongside by CopiaReferencia, so stream and reference must be extended in step. Damaged,
 * truncated or unwritable cases must return -1 and leave their texts in the box recorder, which is
 * shared state and has to be emptied between cases of one test.
 */
#include "kxz_support.h"

#include "kxz/inflate.h"
#include "messages/general.h"

#include <zlib.h>

using namespace kxztest;

namespace
{
// Carries a stream through real files in `dir`, since the decoder works on FILE handles. Each call
// of Infla overwrites "sortida", and the overload that takes bytes also overwrites "stream", so a
// test must not keep its own data under those names.
class InflateKXZ : public KxzTest
{
  protected:
    // Inflates the stream in the file; the result, with the output in `sortida`.
    int64_t Infla(const fs::path &stream, Bytes &sortida, REGISTRE_PROGRES *r = nullptr, uint32_t esperat = 0)
    {
        FILE *in = Obre(stream, "rb");
        FILE *out = Obre(dir / "sortida", "wb");
        // The progress callback is passed only together with a recorder, so with `r` null the
        // decoder runs with no progress reporting at all.
        int64_t n = DescomprimeixMembreDeflate(in, out, esperat, r, r ? AnotaProgres : nullptr);
        fclose(in);
        // Closing comes before LlegeixFitxer because the last bytes may still sit in the stdio
        // buffer; reading earlier could give a shorter output than the decoder reported.
        fclose(out);
        sortida = LlegeixFitxer(dir / "sortida");
        return n;
    }

    int64_t Infla(const Bytes &stream, Bytes &sortida)
    {
        EscriuFitxer(dir / "stream", stream);
        return Infla(dir / "stream", sortida);
    }
};

// One kind of data per run, every level and strategy each.
class InflaEstrategies : public InflateKXZ, public ::testing::WithParamInterface<TIPUS_DADES>
{
};

TEST_P(InflaEstrategies, StreamsOfPythonZlibAtSeveralLevelsAndStrategies)
{
    const char *estrategies[] = {"default", "filtered", "huffman", "rle", "fixed"};
    const TIPUS_DADES t = GetParam();
    {
        // Both sizes make the 32768-byte window fill more than once: 70000 bytes fill it twice and
        // 150000 four times, each with a partial window left for the end.
        Bytes dades = Dades(t, t == DADES_ATZAR ? 70000 : 150000, 3);
        EscriuFitxer(dir / "dades", dades);
        // One run of the tool writes all the streams of this kind of data. The loop below finds
        // them by name, z_<level>_<strategy>, so its lists must agree with what the tool produces:
        // 4 levels by 5 strategies, 20 files.
        ASSERT_EQ(0, Executa(EinaZlib() + " deflate-set " + Cometes(dir / "dades") + " " + Cometes(dir / "z")));
        for (int nivell : {0, 1, 6, 9})
            for (const char *estrategia : estrategies)
            {
                SCOPED_TRACE(::testing::Message() << "data " << t << " level " << nivell << " " << estrategia);
                fs::path stream = dir / ("z_" + std::to_string(nivell) + "_" + estrategia);
                Bytes sortida;
                EXPECT_EQ(static_cast<int64_t>(dades.size()), Infla(stream, sortida));
                EXPECT_TRUE(sortida == dades);
                EXPECT_EQ(crc32(0, dades.data(), static_cast<uInt>(dades.size())), CRCOperacio);
            }
    }
    // A good stream must not show any message, so the recorder is still empty after all the
    // combinations.
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

INSTANTIATE_TEST_SUITE_P(Dades, InflaEstrategies,
                         ::testing::Values(DADES_TEXT, DADES_ATZAR, DADES_IGUALS, DADES_BINARI, DADES_POQUES_LLETRES));

// The deflate data of a gzip member: after the header and its optional fields.
Bytes DeflateDeGzip(const Bytes &gz)
{
    // The fixed gzip header takes 10 bytes, with the flags in byte 3. The optional fields must be
    // skipped in the order below, as each one starts where the previous ends. With "dades.txt"
    // stored as the name, its 9 letters and the zero move p from 10 to 20. The argument has to be
    // a whole, well-formed member, since the zero-terminated fields are scanned up to their
    // terminator.
    size_t p = 10;
    const uint8_t flags = gz[3];
    // The extra field starts with its own length in two bytes, low byte first, hence the 2 added
    // to the length.
    if (flags & 4) p += 2 + (gz[p] | (gz[p + 1] << 8));
    if (flags & 8)
        while (gz[p++] != 0) {}
    if (flags & 16)
        while (gz[p++] != 0) {}
    if (flags & 2) p += 2;
    // The last 8 bytes are the CRC-32 and the size of the data, which are not part of the deflate
    // stream.
    return Bytes(gz.begin() + static_cast<long>(p), gz.end() - 8);
}

TEST_F(InflateKXZ, MembersWrittenByGzip)
{
    Bytes dades = Dades(DADES_TEXT, 300000, 5);
    EscriuFitxer(dir / "dades.txt", dades);
    for (const char *nivell : {"-1", "-6", "-9"})
    {
        ASSERT_EQ(0, Executa(std::string("gzip -c ") + nivell + " " + Cometes(dir / "dades.txt") + " > " +
                             Cometes(dir / "dades.gz")));
        Bytes sortida;
        EXPECT_EQ(300000, Infla(DeflateDeGzip(LlegeixFitxer(dir / "dades.gz")), sortida)) << nivell;
        EXPECT_TRUE(sortida == dades) << nivell;
    }
}

TEST_F(InflateKXZ, EmptyMember)
{
    Bytes sortida;
    // A value other than 0 is left here first, so the check below proves that the decoder sets the
    // CRC even when there is no output.
    CRCOperacio = 77;
    // In 0x03 the lowest bit marks the final block and the next two select fixed codes. The seven
    // zero bits that follow, five here and two in the next byte, are the end-of-block code.
    EXPECT_EQ(0, Infla(Bytes{0x03, 0x00}, sortida));
    EXPECT_TRUE(sortida.empty());
    EXPECT_EQ(0u, CRCOperacio);
}

TEST_F(InflateKXZ, TheWindowIsFlushedWhenFullAndAtTheEnd)
{
    // Exactly one window, and one byte more. The first must give a single report, with no empty
    // flush after it at the end; the second gives one for the full window and one for the
    // remaining byte.
    for (uint32_t n : {32768u, 32769u})
    {
        Bytes dades = Dades(DADES_BINARI, n, n);
        EscriuFitxer(dir / "dades", dades);
        ASSERT_EQ(0, Executa(EinaZlib() + " deflate 6 default " + Cometes(dir / "dades") + " " + Cometes(dir / "z")));
        REGISTRE_PROGRES r;
        Bytes sortida;
        EXPECT_EQ(n, Infla(dir / "z", sortida, &r, n));
        EXPECT_TRUE(sortida == dades);
        std::vector<uint32_t> esperat = n == 32768 ? std::vector<uint32_t>{32768} : std::vector<uint32_t>{32768, 32769};
        EXPECT_EQ(esperat, r.fets);
        // The total handed to the callback is the expected size given to Infla, the same in each
        // report.
        EXPECT_EQ(std::vector<uint32_t>(esperat.size(), n), r.totals);
    }
}

TEST_F(InflateKXZ, MatchAtDistanceOneRepeatsTheLastByte)
{
    EscriptorBits b;
    b.Bits(1, 1); // final
    b.Bits(1, 2); // fixed codes
    b.LiteralFix('a');
    b.LiteralFix(285); // length 258
    b.Codi(0, 5);      // distance 1
    b.LiteralFix(256);
    Bytes sortida;
    // One literal and 258 copies of it. The source overlaps the destination from the first byte
    // on, so a copy that takes a block of old bytes at once would give the wrong output.
    EXPECT_EQ(259, Infla(b.Resultat(), sortida));
    EXPECT_EQ(Bytes(259, 'a'), sortida);
}

TEST_F(InflateKXZ, TestModeComputesTheCRCWithoutWriting)
{
    Bytes dades = Dades(DADES_TEXT, 50000);
    EscriuFitxer(dir / "dades", dades);
    ASSERT_EQ(0, Executa(EinaZlib() + " deflate 9 default " + Cometes(dir / "dades") + " " + Cometes(dir / "z")));
    FILE *in = Obre(dir / "z", "rb");
    // A null output file is the test mode: the length is still returned and the CRC still
    // computed. At 50000 bytes the window fills once, so the flush is exercised without a file
    // too.
    EXPECT_EQ(50000, DescomprimeixMembreDeflate(in, nullptr, 0, nullptr, nullptr));
    fclose(in);
    EXPECT_EQ(crc32(0, dades.data(), 50000), CRCOperacio);
}

TEST_F(InflateKXZ, DecodingStopsAtTheEndOfTheMember)
{
    // The decoder reads ahead; a member followed by other bytes still decodes alone.
    Bytes dades = Dades(DADES_TEXT, 1000);
    EscriuFitxer(dir / "dades", dades);
    ASSERT_EQ(0, Executa(EinaZlib() + " deflate 6 default " + Cometes(dir / "dades") + " " + Cometes(dir / "z")));
    Bytes stream = LlegeixFitxer(dir / "z");
    // The 5000 random bytes follow the end-of-block code directly. Any attempt to decode them as a
    // further block would change the length or the contents checked below.
    Bytes brossa = Dades(DADES_ATZAR, 5000);
    stream.insert(stream.end(), brossa.begin(), brossa.end());
    Bytes sortida;
    EXPECT_EQ(1000, Infla(stream, sortida));
    EXPECT_TRUE(sortida == dades);
}

// Dynamic block header: HLIT, HDIST, HCLEN and the code-length code lengths in their order.
void CapcaleraDinamica(EscriptorBits &b, unsigned nlit, unsigned ndist, const std::vector<unsigned> &longituds)
{
    b.Bits(1, 1);
    b.Bits(2, 2);
    b.Bits(nlit - 257, 5);
    b.Bits(ndist - 1, 5);
    b.Bits(static_cast<uint32_t>(longituds.size() - 4), 4);
    for (unsigned l : longituds) b.Bits(l, 3);
}

// Lengths and distances by their codes: bases and extra bits.
const unsigned kBaseLong[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Entry c belongs to symbol 257 + c. Entry 27 with its 5 extra bits could reach 227 + 31 = 258,
// but that length has its own symbol, 285, which is entry 28 with no extra bits.
const unsigned kExtraLong[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const unsigned kBaseDist[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                                193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
// The last entry reaches 24577 + 8191 = 32768, the whole window.
const unsigned kExtraDist[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The output of a match, copied a byte at a time as the format defines it.
void CopiaReferencia(Bytes &sortida, unsigned longitud, unsigned distancia)
{
    // The index is taken from the current size in each turn, so the copy can read bytes it has
    // just written: "abc" with length 5 and distance 2 grows by "bcbcb". The distance must lie
    // between 1 and the size of the output.
    for (unsigned i = 0; i < longitud; ++i) sortida.push_back(sortida[sortida.size() - distancia]);
}

// A match in a block of fixed codes.
void CoincidenciaFixa(EscriptorBits &b, unsigned longitud, unsigned distancia)
{
    // The search goes down from the largest base, so 258 finds symbol 285 and not 284 with extra
    // bits. Length 33 stops at base 31: symbol 272 and the value 2 in two extra bits. Distance 20
    // stops at base 17: code 8 and the value 3 in three bits. Lengths under 3 or a distance of 0
    // would run off the front of the tables.
    unsigned c = 28;
    while (kBaseLong[c] > longitud) --c;
    b.LiteralFix(257 + c);
    b.Bits(longitud - kBaseLong[c], static_cast<int>(kExtraLong[c]));
    c = 29;
    while (kBaseDist[c] > distancia) --c;
    b.Codi(c, 5);
    b.Bits(distancia - kBaseDist[c], static_cast<int>(kExtraDist[c]));
}

TEST_F(InflateKXZ, MatchesOfEveryShortDistanceAndLengthAcrossTheWindow)
{
    // Every way a match is copied (one byte repeated, pieces shorter than a word, words, long
    // runs), met at every place of the window, its flushes included.
    const unsigned longituds[] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 15,  16,  17,  23,  24,
                                  31, 32, 33, 39, 40, 41, 47, 48, 63, 64, 65, 127, 257, 258};
    std::vector<unsigned> distancies;
    for (unsigned d = 1; d <= 20; ++d) distancies.push_back(d);
    for (unsigned d : {23u, 24u, 31u, 32u, 33u, 40u, 41u, 48u, 64u}) distancies.push_back(d);
    // The fixed seed gives the same stream in each run, so a failure can be repeated.
    std::mt19937 g(5);
    EscriptorBits b;
    b.Bits(1, 1);
    b.Bits(1, 2);
    Bytes esperat;
    // 64 literals, all different (1 to 190), come first so that even the largest listed distance,
    // 64, points inside the output, and a copy from a wrong place shows up as a wrong byte.
    for (unsigned i = 0; i < 64; ++i)
    {
        b.LiteralFix(i * 3 + 1);
        esperat.push_back(static_cast<uint8_t>(i * 3 + 1));
    }
    for (int volta = 0; volta < 3; ++volta)
        for (unsigned l : longituds)
            for (unsigned d : distancies)
            {
                // A literal slipped in now and then shifts the position of the matches that
                // follow, so the same length and distance meet different places of the window in
                // each round.
                if (g() % 4 == 0)
                {
                    const unsigned c = g() % 256;
                    b.LiteralFix(c);
                    esperat.push_back(static_cast<uint8_t>(c));
                }
                // Far matches too, once there is output for them.
                const unsigned dist = esperat.size() > 40000 && g() % 3 == 0 ? 1 + g() % 32768 : d;
                CoincidenciaFixa(b, l, dist);
                CopiaReferencia(esperat, l, dist);
            }
    b.LiteralFix(256);
    // The matches alone add 3 * 29 * 1303 = 113361 bytes, which is above the 98304 required here.
    // Shortening the lists of lengths or distances can break this condition.
    ASSERT_GT(esperat.size(), 3u * 32768); // the window written out three times at least
    Bytes sortida;
    EXPECT_EQ(static_cast<int64_t>(esperat.size()), Infla(b.Resultat(), sortida));
    EXPECT_TRUE(sortida == esperat);
    EXPECT_EQ(crc32(0, esperat.data(), static_cast<uInt>(esperat.size())), CRCOperacio);
}

// Canonical codes of a set of code lengths, as the format assigns them.
std::vector<unsigned> CodisCanonics(const std::vector<unsigned> &longituds)
{
    unsigned recompte[16] = {0}, seguent[16] = {0};
    for (unsigned l : longituds) recompte[l]++;
    // Symbols of length 0 have no code. Left in the count, they would push up the first code of
    // one bit and all the codes after it.
    recompte[0] = 0;
    for (unsigned l = 1, codi = 0; l < 16; ++l)
    {
        // The first code of a length is the one after the last code of the length before, with a
        // zero bit appended. Lengths {2, 1, 3, 3} give first codes 0, 2 and 6 for one, two and
        // three bits, so the symbols get 10, 0, 110 and 111.
        codi = (codi + recompte[l - 1]) << 1;
        seguent[l] = codi;
    }
    std::vector<unsigned> codis(longituds.size());
    for (size_t s = 0; s < longituds.size(); ++s)
        if (longituds[s]) codis[s] = seguent[longituds[s]]++;
    return codis;
}

TEST_F(InflateKXZ, CodesOfEveryLengthUpToFifteenBits)
{
    // Literal and distance codes of 1 to 15 bits: the long ones are decoded through the second
    // level of the tables.
    std::vector<unsigned> lit(258, 0), dist(16, 0);
    for (unsigned i = 0; i < 12; ++i) lit['a' + i] = i + 1;
    lit['m'] = 13;
    lit[257] = 14; // length 3
    lit['o'] = 15;
    lit[256] = 15;
    for (unsigned c = 0; c < 14; ++c) dist[c] = c + 1;
    dist[14] = dist[15] = 15;
    const std::vector<unsigned> cl = CodisCanonics(lit), cd = CodisCanonics(dist);

    EscriptorBits b;
    // Code-length code: lengths 0 to 15 all four bits long (their codes are their values), no
    // repeats.
    std::vector<unsigned> longituds_cl(19, 4);
    longituds_cl[0] = longituds_cl[1] = longituds_cl[2] = 0; // 16, 17, 18
    CapcaleraDinamica(b, 258, 16, longituds_cl);
    for (unsigned l : lit) b.Codi(l, 4);
    for (unsigned l : dist) b.Codi(l, 4);

    std::mt19937 g(9);
    Bytes esperat;
    // 'n' is left out because it has length 0 above and therefore no code to write.
    const std::string lletres = "abcdefghijklmo";
    for (int i = 0; i < 120000; ++i)
    {
        const unsigned desats = static_cast<unsigned>(esperat.size());
        // The farthest distance the sixteen codes can express is 193 + 63 = 256, so with 300 bytes
        // out each of them points inside the output.
        if (desats >= 300 && g() % 3 == 0)
        {
            unsigned c;
            do c = g() % 16;
            while (kBaseDist[c] > desats);
            const unsigned extra = g() % (1u << kExtraDist[c]);
            b.Codi(cl[257], 14);
            b.Codi(cd[c], static_cast<int>(dist[c]));
            b.Bits(extra, static_cast<int>(kExtraDist[c]));
            CopiaReferencia(esperat, 3, kBaseDist[c] + extra);
            continue;
        }
        // The long codes as often as the short ones.
        const unsigned char s = static_cast<unsigned char>(lletres[g() % lletres.size()]);
        b.Codi(cl[s], static_cast<int>(lit[s]));
        esperat.push_back(s);
    }
    b.Codi(cl[256], 15);
    Bytes sortida;
    EXPECT_EQ(static_cast<int64_t>(esperat.size()), Infla(b.Resultat(), sortida));
    EXPECT_TRUE(sortida == esperat);
    EXPECT_EQ(crc32(0, esperat.data(), static_cast<uInt>(esperat.size())), CRCOperacio);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

// A stream that must fail, with the texts expected in the recorder. `caixes` holds those shown
// first, in order, and `missatge` is the one that closes the list.
struct CAS_DANYAT
{
    const char *nom;
    Bytes stream;
    std::vector<std::string> caixes; // besides the final message
    uint16_t missatge;
};

std::vector<CAS_DANYAT> CasosDanyats()
{
    std::vector<CAS_DANYAT> casos;
    {
        EscriptorBits b; // stored block whose NLEN is not the complement of LEN
        b.Bits(1, 1);
        b.Bits(0, 2);
        b.Alinea();
        b.Bits(5, 16);
        b.Bits(5, 16);
        // The five data bytes announced by LEN are really there, so the only thing wrong with the
        // block is NLEN, which would have to be 0xFFFA.
        b.Bits(0x44434241, 32);
        b.Bits(0x45, 8);
        casos.push_back({"stored NLEN", b.Resultat(), {}, msg_general::Dades_comprimides_invalides});
    }
    {
        EscriptorBits b; // 287 literal/length codes declared
        CapcaleraDinamica(b, 287, 1, {0, 0, 0, 0});
        // The zeros give the decoder input to read after the header. Without them the failure
        // could be the end of the file, which is reported with another message.
        b.Bits(0, 32);
        casos.push_back({"287 literal codes", b.Resultat(), {}, msg_general::Dades_comprimides_invalides});
    }
    {
        EscriptorBits b; // 31 distance codes declared
        CapcaleraDinamica(b, 257, 31, {0, 0, 0, 0});
        b.Bits(0, 32);
        casos.push_back({"31 distance codes", b.Resultat(), {}, msg_general::Dades_comprimides_invalides});
    }
    {
        EscriptorBits b; // block type 3
        b.Bits(1, 1);
        b.Bits(3, 2);
        b.Bits(0, 16);
        casos.push_back({"block type 3", b.Resultat(), {}, msg_general::Dades_comprimides_invalides});
    }
    {
        EscriptorBits b; // a match before any output
        b.Bits(1, 1);
        b.Bits(1, 2);
        b.LiteralFix(257);
        b.Codi(0, 5);
        b.LiteralFix(256);
        casos.push_back(
            {"distance before the start", b.Resultat(), {}, msg_general::Dades_comprimides_invalides});
    }
    {
        EscriptorBits b; // distance 5 after 4 bytes
        b.Bits(1, 1);
        b.Bits(1, 2);
        for (char c : std::string("abcd")) b.LiteralFix(static_cast<unsigned>(c));
        b.LiteralFix(257);
        b.Codi(4, 5);
        b.Bits(0, 1); // distance 5 = base 5, one extra bit 0
        b.LiteralFix(256);
        casos.push_back(
            {"distance beyond the output", b.Resultat(), {}, msg_general::Dades_comprimides_invalides});
    }
    {
        EscriptorBits b; // distance code 30 of the fixed codes
        b.Bits(1, 1);
        b.Bits(1, 2);
        b.LiteralFix('a');
        b.LiteralFix(257);
        b.Codi(30, 5);
        b.LiteralFix(256);
        casos.push_back({"distance code 30", b.Resultat(), {}, msg_general::Dades_comprimides_invalides});
    }
    {
        EscriptorBits b; // code-length code over-subscribed: three codes of one bit
        CapcaleraDinamica(b, 257, 1, {0, 0, 1, 1, 1});
        b.Bits(0, 32);
        casos.push_back({"over-subscribed", b.Resultat(), {}, msg_general::Dades_comprimides_invalides});
    }
    {
        // Literal set: only the end-of-block code, 2 bits long. Code-length code: 18 one bit,
        // 0 and 2 two bits (order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2).
        EscriptorBits b;
        CapcaleraDinamica(b, 257, 1, {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
        // Symbol 18 stands for 11 to 138 zeros, with the count less 11 in seven bits. The 256
        // unused literals therefore take two runs, 138 and 118.
        b.Codi(0, 1);
        b.Bits(138 - 11, 7);
        b.Codi(0, 1);
        b.Bits(118 - 11, 7);
        b.Codi(3, 2); // length 2 for symbol 256
        b.Codi(2, 2); // distance: length 0
        b.Bits(0, 16);
        casos.push_back({"incomplete literal tree",
                         b.Resultat(),
                         {"incomplete literal tree\n"},
                         msg_general::Dades_comprimides_invalides});
    }
    {
        // Literals 'a' and end of block, one bit each; one distance code of two bits. Code-length
        // code: 18 one bit, 1 two bits, 0 and 2 three bits.
        EscriptorBits b;
        // The literal set is complete here, so that only the distance set can be at fault. The
        // canonical codes for the lengths are 0 for symbol 18, 10 for 1, 110 for 0 and 111 for 2,
        // which are the values 0, 2, 6 and 7 written below.
        CapcaleraDinamica(b, 257, 2, {0, 0, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2});
        b.Codi(0, 1);
        b.Bits(97 - 11, 7); // 97 zeros
        b.Codi(2, 2);       // 'a': 1
        b.Codi(0, 1);
        b.Bits(138 - 11, 7);
        b.Codi(0, 1);
        b.Bits(20 - 11, 7); // 158 zeros up to 256
        b.Codi(2, 2);       // end of block: 1
        b.Codi(7, 3);       // distance 0: 2
        b.Codi(6, 3);       // distance 1: 0
        b.Bits(0, 16);
        casos.push_back({"incomplete distance tree",
                         b.Resultat(),
                         {"incomplete distance tree\n"},
                         msg_general::Dades_comprimides_invalides});
    }
    {
        EscriptorBits b; // a repeat of the previous length with no previous length
        CapcaleraDinamica(b, 257, 1, {1, 0, 0, 1}); // 0 is code 0, 16 is code 1
        b.Codi(1, 1);
        b.Bits(0, 32);
        casos.push_back(
            {"repeat without a previous length", b.Resultat(), {}, msg_general::Dades_comprimides_invalides});
    }
    {
        EscriptorBits b; // zeros that run past the code lengths
        CapcaleraDinamica(b, 257, 1, {0, 0, 1, 1}); // 0 is code 0, 18 is code 1
        // Each run gives 138 zeros, while only 257 + 1 = 258 lengths are declared: the second run
        // already goes past them, at 276.
        for (int i = 0; i < 3; ++i)
        {
            b.Codi(1, 1);
            b.Bits(127, 7);
        }
        casos.push_back(
            {"repeat past the count", b.Resultat(), {}, msg_general::Dades_comprimides_invalides});
    }
    return casos;
}

TEST_F(InflateKXZ, DamagedStreamsGiveMessage199)
{
    for (const CAS_DANYAT &c : CasosDanyats())
    {
        SCOPED_TRACE(c.nom);
        KxGravadoraBuida();
        Bytes sortida;
        EXPECT_EQ(-1, Infla(c.stream, sortida));
        std::vector<std::string> esperat = c.caixes;
        // The message of the failed decoding comes last, after the text about the incomplete tree
        // where there is one.
        esperat.push_back(TextMissatge(c.missatge));
        EXPECT_EQ(esperat, TextsCaixes());
    }
}

TEST_F(InflateKXZ, TruncatedStreamsGiveMessage89)
{
    Bytes dades = Dades(DADES_TEXT, 20000);
    EscriuFitxer(dir / "dades", dades);
    for (const char *estrategia : {"default", "fixed"})
    {
        // Level 0 gives stored blocks, so the cuts fall inside plain copied data as well as inside
        // the coded blocks of "z".
        ASSERT_EQ(0, Executa(EinaZlib() + " deflate 0 default " + Cometes(dir / "dades") + " " + Cometes(dir / "s")));
        ASSERT_EQ(0, Executa(EinaZlib() + " deflate 6 " + estrategia + " " + Cometes(dir / "dades") + " " +
                             Cometes(dir / "z")));
        for (const fs::path &p : {dir / "s", dir / "z"})
        {
            Bytes stream = LlegeixFitxer(p);
            // The cuts leave only the start of the first block, half of the stream, or all but its
            // last byte. Even the last one must be noticed and not taken as a normal end.
            for (size_t tall : {size_t{1}, stream.size() / 2, stream.size() - 1})
            {
                SCOPED_TRACE(::testing::Message() << p << " cut at " << tall);
                KxGravadoraBuida();
                Bytes sortida;
                EXPECT_EQ(-1, Infla(Bytes(stream.begin(), stream.begin() + static_cast<long>(tall)), sortida));
                EXPECT_EQ(std::vector<std::string>{TextMissatge(msg_general::Error_lectura_fitxer_comprimit)},
                          TextsCaixes());
            }
        }
    }
}

TEST_F(InflateKXZ, RandomBytesNeverCrashNorLoop)
{
    std::mt19937 g(11);
    int fallits = 0;
    for (int i = 0; i < 400; ++i)
    {
        Bytes brossa(1 + g() % 3000);
        for (uint8_t &c : brossa) c = static_cast<uint8_t>(g());
        Bytes sortida;
        int64_t n = Infla(brossa, sortida);
        // Random bytes can happen to form a valid stream, so success is allowed; the length
        // returned must then agree with what was written. The bound after the loop requires that
        // more than 300 of the 400 fail.
        if (n < 0)
            ++fallits;
        else
            EXPECT_EQ(static_cast<size_t>(n), sortida.size());
    }
    EXPECT_GT(fallits, 300);
}

TEST_F(InflateKXZ, AWriteThatWritesNothingFailsWithMessage90Once)
{
    Bytes dades = Dades(DADES_ATZAR, 100000);
    EscriuFitxer(dir / "dades", dades);
    ASSERT_EQ(0, Executa(EinaZlib() + " deflate 1 default " + Cometes(dir / "dades") + " " + Cometes(dir / "z")));
    FILE *in = Obre(dir / "z", "rb");
    // The output is a file opened for reading only, so writes to it fail.
    FILE *out = Obre(dir / "dades", "rb");
    EXPECT_EQ(-1, DescomprimeixMembreDeflate(in, out, 0, nullptr, nullptr));
    fclose(in);
    fclose(out);
    // 100000 bytes would fill the window three times, yet a single message is expected: the first
    // failed write has to end the decoding.
    EXPECT_EQ(std::vector<std::string>{TextMissatge(msg_general::Error_escriptura_compressio)},
              TextsCaixes());
}
} // namespace
