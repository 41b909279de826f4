// The routines that end a generation step on a failure, and the small file utilities beside them.
#include "topogen_fixture.h"

#include "general/file_system.h"
#include "general/sorting.h"
#include "messages/general.h"
#include "win32/types.h"

#include <cstdint>
#include <cstring>
#include <regex>

namespace kxtopogen
{
namespace
{
// The boxes as the death-test helper prints them, as an exact extended regular expression.
std::string Caixa(const std::string &text)
{
    // Each character special to a regular expression gets a backslash, since $& in the replacement
    // stands for the character matched: "Disk error?" becomes "Disk error\?". The brackets around
    // the text are escaped as well, so a match needs the complete text of one box and not just a
    // part of it.
    static const std::regex especials(R"([.^$|()\[\]{}*+?\\])");
    return "\\[" + std::regex_replace(text, especials, R"(\$&)") + "\\]";
}

class RutinesTest : public GeneracioTest
{
};

TEST_F(RutinesTest, EndingRoutinesShowTheirMessageThenExitWithCode1)
{
    // EXPECT_EXIT runs its block in a child process, so the exit does not stop the test run.
    // MostraCaixesEnAcabar has to come first in the block, because nothing after the ending
    // routine is reached. The same pattern holds for the other exit checks.
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            SurtPerErrorEscriptura();
        },
        ::testing::ExitedWithCode(1), Caixa("Write error. Disk error? Network error?"));
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            SurtPerErrorLectura();
        },
        ::testing::ExitedWithCode(1), Caixa("Error reading file."));
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            SurtSenseMemoria();
        },
        ::testing::ExitedWithCode(1), Caixa("Out of memory"));
}

TEST_F(RutinesTest, TheDefaultEndIsTheRuntimeExit)
{
    // Without a replacement the runtime's exit runs: streams are flushed.
    std::string f = Nom("buffer.txt");
    // The stream is left open and unflushed on purpose. The seven bytes can still sit in its
    // buffer when the step ends, and an end that skipped the runtime's cleanup would lose them.
    // The parent process then reads the file the child wrote.
    EXPECT_EXIT(
        {
            FILE *s = ObreFitxer(f.c_str(), "wb");
            fputs("flushed", s);
            AcabaProcesPerError(1);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ("flushed", Llegeix(dir / "buffer.txt"));
}

TEST_F(RutinesTest, ReservedDeviceNameGivesNullAndMessage102Only)
{
    std::string nom = Nom("con");
    // A reserved name is refused by returning null, not by ending the step, so this call can run
    // in the test process itself.
    EXPECT_EQ(nullptr, ObreFitxerNouOSurt(nom.c_str(), ".dbf", "b", 1));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Nom_fitxer_s_reservat_disp_Usa_dif, nom + ".dbf"), Caixes()[0]);
    EXPECT_FALSE(fs::exists(dir / "con.dbf"));

    // Opening an existing file under such a name ends the step after the same message.
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            ObreFitxerOSurt(nom.c_str(), nullptr, "b");
        },
        ::testing::ExitedWithCode(1), "File name .*con.*device reserved name");
}

TEST_F(RutinesTest, NewFileAsksBeforeOverwritingWithFlag2)
{
    Escriu(dir / "a.dbf", "old");
    std::string nom = Nom("a");
    // The answer must be set before the call that asks. With IDNO the caller gets null and the old
    // contents stay untouched.
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(nullptr, ObreFitxerNouOSurt(nom.c_str(), ".dbf", "b", 1));
    EXPECT_EQ(1u, Caixes().size());
    EXPECT_EQ("old", Llegeix(dir / "a.dbf"));

    // Emptying the recorder drops the box and the answer of the previous case, so neither can
    // affect the next one.
    KxGravadoraBuida();
    KxGravadoraResposta(IDYES);
    FILE *f = ObreFitxerNouOSurt(nom.c_str(), ".dbf", "b", 1);
    ASSERT_NE(nullptr, f);
    fputs("new", f);
    TancaFitxerOSurt(f, nom.c_str(), ".dbf", 1);
    EXPECT_EQ("new", Llegeix(dir / "a.dbf"));

    // Without the ask flag nothing is asked.
    KxGravadoraBuida();
    f = ObreFitxerNouOSurt(nom.c_str(), ".dbf", "b", 0);
    ASSERT_NE(nullptr, f);
    TancaFitxerOSurt(f, nom.c_str(), ".dbf", 1);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ("", Llegeix(dir / "a.dbf"));
}

TEST_F(RutinesTest, OpeningFailuresEndTheStepWithTheirMessage)
{
    // The folder does not exist, so creating, reading and modifying all fail on the same path. The
    // extension is passed apart from the root and joined to it in the message; with a null
    // extension the message shows the root alone.
    std::string absent = Nom("no_folder/x");
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            ObreFitxerNouOSurt(absent.c_str(), ".dbf", "b", 0);
        },
        ::testing::ExitedWithCode(1), Caixa("Cannot create " + absent + ".dbf file."));
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            ObreFitxerOSurt(absent.c_str(), ".dbf", "b");
        },
        ::testing::ExitedWithCode(1), Caixa("Cannot open " + absent + ".dbf file."));
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            ObreFitxerModificarOSurt(absent.c_str(), nullptr, "b");
        },
        ::testing::ExitedWithCode(1), Caixa("Cannot open " + absent + " file."));

    // The modes: "r+" writes in place, "r" reads.
    Escriu(dir / "m.bin", "abc");
    std::string m = Nom("m");
    // Writing 'X' at the start of "abc" must give "Xbc". A mode that truncates would leave "X",
    // and one that appends would give "abcX".
    FILE *f = ObreFitxerModificarOSurt(m.c_str(), ".bin", "b");
    fputc('X', f);
    TancaFitxerOSurt(f, m.c_str(), ".bin", 1);
    EXPECT_EQ("Xbc", Llegeix(dir / "m.bin"));
    f = ObreFitxerOSurt(m.c_str(), ".bin", "b");
    EXPECT_EQ('X', fgetc(f));
    TancaFitxerOSurt(f, m.c_str(), ".bin", 0);
    EXPECT_TRUE(Caixes().empty());
}

// The name given to the closing routine serves the message only: the last case opens a device by
// its path but reports it as "full".
TEST_F(RutinesTest, ClosingReportsTheErrorOfTheStreamOrOfTheClose)
{
    // A stream whose write failed shows 40 although its close would succeed; read flag: 20.
    std::string nom = Nom("r");
    // The file has to exist because the cases below open it for reading. Writing to a read-only
    // stream then fails and sets the stream's error indicator, which is what the closing routine
    // must notice.
    Escriu(dir / "r.bin", "abc");
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            FILE *f = ObreFitxerOSurt(nom.c_str(), ".bin", "b");
            fputc('x', f);
            TancaFitxerOSurt(f, nom.c_str(), ".bin", 1);
        },
        ::testing::ExitedWithCode(1),
        Caixa("Write error in file " + nom + ".bin. Disk error? Network error?"));
    // The failed operation is again a write, but the last argument is 0, so the read message
    // appears: the flag picks the text, not the operation that failed.
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            FILE *f = ObreFitxerOSurt(nom.c_str(), ".bin", "b");
            fputc('x', f);
            TancaFitxerOSurt(f, nom.c_str(), ".bin", 0);
        },
        ::testing::ExitedWithCode(1), Caixa("Error reading " + nom + ".bin. File corrupted?"));
    // A full device: the write is buffered, the close fails.
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            FILE *f = ObreFitxerModificarOSurt("Z:\\dev\\full", nullptr, "b");
            fputc('x', f);
            TancaFitxerOSurt(f, "full", nullptr, 1);
        },
        ::testing::ExitedWithCode(1), Caixa("Error closing file full"));
}

TEST_F(RutinesTest, BaseNameLength)
{
    EXPECT_EQ(1, ComprovaNomBaseOSurt("a.txt"));
    // Blanks and tabs around the path are not counted, and the dot in "dir.x" does not start an
    // extension because a backslash follows it. What remains is "abc", hence 3.
    EXPECT_EQ(3, ComprovaNomBaseOSurt("  c:\\dir.x\\abc.dbf\t"));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            ComprovaNomBaseOSurt("  .txt \t");
        },
        ::testing::ExitedWithCode(1), Caixa("File name is empty."));
}

TEST_F(RutinesTest, AllocatorsReportTheFull64BitSize)
{
    // 65536 x 65536 is 2^32 bytes, not its 32-bit remainder 0.
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            AssignaMemoriaZeroOSurt(65536, 65536);
        },
        ::testing::ExitedWithCode(1), Caixa("Not enough memory to hold the 4294967296 bytes requested"));
    // 5 x 2^32 is 21474836480, whose low 32 bits are also 0. The cast comes before the shift
    // because shifting a 32-bit int by 32 is undefined.
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            AssignaMemoriaOSurt(size_t(5) << 32);
        },
        ::testing::ExitedWithCode(1), Caixa("Not enough memory to hold the 21474836480 bytes requested"));
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            void *p = AssignaMemoriaOSurt(8);
            ReassignaMemoriaOSurt(p, size_t(1) << 33);
        },
        ::testing::ExitedWithCode(1), Caixa("Not enough memory to hold the 8589934592 bytes requested"));

    // What succeeds: zeroed blocks, and grown blocks whose added bytes are zero.
    uint8_t *z = static_cast<uint8_t *>(AssignaMemoriaZeroOSurt(4, 8));
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(0, z[i]);
    // A nonzero fill lets the checks tell kept bytes from bytes zeroed later.
    memset(z, 7, 32);
    // The arguments are the new size and then the old one: bytes 0 to 31 keep their 7 and bytes 32
    // to 63 become zero. The pointer is reassigned because the block may move.
    z = static_cast<uint8_t *>(ReassignaIZeraOSurt(z, 64, 32));
    EXPECT_EQ(7, z[31]);
    for (int i = 32; i < 64; i++)
        EXPECT_EQ(0, z[i]);
    z = static_cast<uint8_t *>(ReassignaMemoriaOSurt(z, 16));
    EXPECT_EQ(7, z[15]);
    free(z);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RutinesTest, TableLetterOfALayerKind)
{
    // The dot is optional and case is ignored, but the three letters must match in full: ".po" and
    // "pols" both give 0. The letter is not simply the initial, as "pnt" gives 'T'.
    const struct
    {
        const char *extensio;
        char lletra;
    } casos[] = {{".POL", 'P'}, {"pol", 'P'}, {"pnt", 'T'}, {".Arc", 'A'}, {"nod", 'N'},
                 {"shp", 0},    {"", 0},      {".po", 0},   {"pols", 0}};
    for (const auto &c : casos)
        EXPECT_EQ(c.lletra, DonaLletraTaulaTopologia(c.extensio)) << c.extensio;
}

TEST_F(RutinesTest, TemporaryFileTakesThePlaceOfTheTargetWithoutAShell)
{
    // Characters a command processor would act on are plain characters of the name. (The root
    // ends in a blank: it is named from the whole file's name, whose Windows form keeps it.)
    std::string arrel = Nom("a&b;echo x>y .dbf");
    // Cuts the four characters of ".dbf", leaving the blank after "y" as the end of the root.
    arrel.resize(arrel.size() - 4);
    Escriu(dir / "a&b;echo x>y .dbf", "old");
    Escriu(dir / "a&b;echo x>y .tmp", "new");
    SubstitueixFitxerPerTemporal(arrel.c_str(), ".dbf", ".tmp");
    EXPECT_EQ("new", Llegeix(dir / "a&b;echo x>y .dbf"));
    EXPECT_FALSE(fs::exists(dir / "a&b;echo x>y .tmp"));
    // Such a file could appear if the name were split at '>'.
    EXPECT_FALSE(fs::exists(dir / "y .tmp"));
    EXPECT_EQ(2u, std::distance(fs::directory_iterator(dir), fs::directory_iterator())); // and "tmp"
    EXPECT_TRUE(Caixes().empty());

    // A replacement that cannot be made ends the step and leaves the target as it was.
    std::string b = Nom("b");
    // No "b.tmp" is written, so the replacement has nothing to move. The target must therefore not
    // be given up before the move succeeds.
    Escriu(dir / "b.dbf", "kept");
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            SubstitueixFitxerPerTemporal(b.c_str(), ".dbf", ".tmp");
        },
        ::testing::ExitedWithCode(1), "\\[Write error\\. Disk error\\? Network error\\?.*b\\.dbf\\]");
    EXPECT_EQ("kept", Llegeix(dir / "b.dbf"));
}

TEST_F(RutinesTest, HeadOfAFileIsRemoved)
{
    Escriu(dir / "h.bin", "0123456789");
    std::string nom = Nom("h");
    FILE *f = ObreFitxerModificarOSurt(nom.c_str(), ".bin", "b");
    // Dropping 4 of the 10 bytes leaves 6. Moving the tail forward is not enough: without
    // shortening the file it would read "4567896789".
    TreuPrincipiFitxerOSurt(f, 4);
    TancaFitxerOSurt(f, nom.c_str(), ".bin", 1);
    EXPECT_EQ("456789", Llegeix(dir / "h.bin"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RutinesTest, LinesAreReadWithCRLFEnds)
{
    Escriu(dir / "l.txt", std::string("ab\nab\r\na\rb\nthe last one is long"));
    std::string nom = Nom("l");
    FILE *f = ObreFitxerOSurt(nom.c_str(), ".txt", "b");
    char buffer[10];
    // The ten-byte buffer yields pieces of at most 8 characters from the long line, which leaves
    // room for an added CR and the terminator. A lone LF becomes CR LF, "a\rb\n" is cut at its
    // inner CR, and the unfinished last line gets no ending.
    const char *esperades[] = {"ab\r\n", "ab\r\n", "a\r\n", "the last", " one is ", "long"};
    for (const char *e : esperades)
    {
        ASSERT_NE(nullptr, LlegeixLiniaCRLF(buffer, sizeof buffer, f));
        EXPECT_EQ(std::string(e), buffer);
    }
    EXPECT_EQ(nullptr, LlegeixLiniaCRLF(buffer, sizeof buffer, f));
    TancaFitxerOSurt(f, nom.c_str(), ".txt", 0);

    // A text stream hands CR LF as LF: the line still ends in CR LF.
    f = ObreFitxerOSurt(nom.c_str(), ".txt", "t");
    // The first call consumes the line that ends in a bare LF; the second reads the CR LF line
    // this case is about.
    ASSERT_NE(nullptr, LlegeixLiniaCRLF(buffer, sizeof buffer, f));
    ASSERT_NE(nullptr, LlegeixLiniaCRLF(buffer, sizeof buffer, f));
    EXPECT_STREQ("ab\r\n", buffer);
    TancaFitxerOSurt(f, nom.c_str(), ".txt", 0);
}

TEST_F(RutinesTest, OrderingFunctionsAnswerMinusOneZeroOrOne)
{
    // Packing makes the record 5 bytes instead of 8, with the flag byte at offset 4, right after
    // valor.
    struct __attribute__((packed)) REGISTRE
    {
        uint32_t valor;
        uint8_t indicador;
    };
    REGISTRE r[] = {{1, 0x00}, {2, 0x05}, {3, 0x04}, {4, 0x01}, {5, 0x00}};
    // A record with the bit set sorts before one without it: 0x05 against 0x00 gives -1. The
    // values all differ, so the answers of 0 show that valor plays no part.
    EXPECT_EQ(-1, ComparaPerIndicador0(&r[1], &r[0]));
    EXPECT_EQ(1, ComparaPerIndicador0(&r[0], &r[3]));
    EXPECT_EQ(0, ComparaPerIndicador0(&r[1], &r[3]));
    EXPECT_EQ(0, ComparaPerIndicador0(&r[0], &r[2])); // only bit 0 counts
    EXPECT_EQ(-1, ComparaPerIndicador2(&r[2], &r[3]));
    EXPECT_EQ(1, ComparaPerIndicador2(&r[3], &r[1]));
    // 0x05 and 0x04 both have bit 2 set, so they tie although bit 0 differs.
    EXPECT_EQ(0, ComparaPerIndicador2(&r[1], &r[2]));

    // Texts: unsigned bytes, and exactly -1, 0 or 1 however far apart the bytes are.
    const struct
    {
        const char *a, *b;
        int r;
    } textos[] = {{"a", "a", 0},    {"", "", 0},       {"a", "z", -1},   {"z", "a", 1},
                  {"\xE0", "a", 1}, {"ab", "abc", -1}, {"abc", "ab", 1}, {"B", "a", -1}};
    // "\xE0" is 224 as an unsigned byte and sorts after "a" (97); as a signed one it would be -32
    // and sort before. "B" (66) precedes "a" because case is not folded, and a prefix precedes the
    // longer text.
    for (const auto &t : textos)
        EXPECT_EQ(t.r, ComparaCadenes(t.a, t.b)) << t.a << " " << t.b;
}
} // namespace
} // namespace kxtopogen
