// Message boxes, the two silent flags, the accumulation buffer and the message log.
#include "general/messages_fixture.h"

#include "general/internal_error.h"
#include "general/message_hooks.h"
#include "helpers/message_fixture.h"

#include "win32/windows.h"
#include "messages/general.h"

#include <regex>

using namespace kxtest;

namespace
{
// Checks what becomes of a message once it is raised: the box and beep that the KxGravadora
// recorder captures, the text added to the accumulation buffer and the text written to the log. A
// test usually queues an answer or sets a global such as SENSE_MISSATGES, raises messages, and
// then compares the recorded boxes in order. Much of the state is global, so a step often depends
// on the ones before it, and KxGravadoraBuida separates the stages of a longer test. The fixture
// owns the real windows that a test creates and destroys them at the end. The last tests cover the
// units that report through registered functions, and the internal errors.
class CaixesMissatge : public MissatgesTest
{
  protected:
    std::vector<HWND> finestres;
    // Turns a number into a handle that is only compared as a value; no window is created for it.
    HWND Finestra(uintptr_t n) { return reinterpret_cast<HWND>(n); }
    // A real top-level window, which can become the active one.
    HWND NovaFinestra()
    {
        HWND h = CreateWindow("STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(h, nullptr);
        finestres.push_back(h);
        return h;
    }
    void TearDown() override
    {
        // Destroying the active window makes Windows activate another one, so the active window is
        // cleared before the loop.
        SetActiveWindow(nullptr);
        for (HWND h : finestres)
            DestroyWindow(h);
        MissatgesTest::TearDown();
    }
};

// Follows each box text in the log. It begins with a line end because the box text has none of its
// own.
const char kSeparador[] = "\r\n---------------------------------\r\n";
} // namespace

TEST_F(CaixesMissatge, ErrorAndInformationBoxes)
{
    // One queued answer serves one box: the first call gets IDCANCEL and the next ones get IDOK.
    KxGravadoraResposta(IDCANCEL);
    EXPECT_EQ(MostraError("err"), IDCANCEL);
    EXPECT_EQ(MostraErrorAmbTitol("err2", "Title"), IDOK);
    EXPECT_EQ(MostraInformacio("info"), IDOK);
    EXPECT_EQ(MostraInformacioAmbTitol("info2", "T2"), IDOK);
    KxGravadoraResposta(IDNO);
    // IDYES is the answer for a silenced box. This box is shown, so the queued IDNO comes back
    // instead.
    EXPECT_EQ(CaixaMissatge(Finestra(9), "q", "C", MB_YESNO | MB_ICONQUESTION, IDYES), IDNO);
    // A beep alone: it adds the third sound below but no sixth box.
    FesSoMissatge(MB_ICONASTERISK);

    std::vector<KX_CAIXA_GRAVADA> c = KxGravadoraCaixes();
    ASSERT_EQ(c.size(), 5u);
    const std::tuple<const char *, std::string, UINT> esperat[] = {
        {"err", TITOL_PROGRAMA, MB_ICONEXCLAMATION},
        {"err2", "Title", MB_ICONEXCLAMATION},
        {"info", TITOL_PROGRAMA, MB_ICONASTERISK},
        {"info2", "T2", MB_ICONASTERISK},
        {"q", "C", MB_YESNO | MB_ICONQUESTION}};
    for (size_t i = 0; i < c.size(); ++i)
    {
        EXPECT_EQ(c[i].text, std::get<0>(esperat[i]));
        EXPECT_EQ(c[i].titol, std::get<1>(esperat[i]));
        EXPECT_EQ(c[i].estil, std::get<2>(esperat[i]));
    }
    EXPECT_EQ(c[4].propietari, Finestra(9));
    // Errors beep with MB_ICONHAND; information does not.
    EXPECT_EQ(KxGravadoraSons(), (std::vector<UINT>{MB_ICONHAND, MB_ICONHAND, MB_ICONASTERISK}));
    EXPECT_NE(std::string(TITOL_PROGRAMA).find("KeraXon"), std::string::npos);
}

TEST_F(CaixesMissatge, OwnerIsTheMainWindowElseTheWindowActiveAtTheTime)
{
    // Two windows, so that an owner remembered from the first box would be noticed in the second.
    HWND a = NovaFinestra(), b = NovaFinestra();
    SetActiveWindow(a);
    MostraError("a");
    SetActiveWindow(b);
    MostraInformacio("b");
    // From here on b is still active, but the main window takes precedence over it.
    FINESTRA_PROPIETARIA = Finestra(77);
    MostraError("c");
    MostraInformacio("d");
    std::vector<KX_CAIXA_GRAVADA> c = KxGravadoraCaixes();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].propietari, a);
    EXPECT_EQ(c[1].propietari, b);
    EXPECT_EQ(c[2].propietari, Finestra(77));
    EXPECT_EQ(c[3].propietari, Finestra(77));
}

TEST_F(CaixesMissatge, SilentFlagsAnswerWithTheDefaultAndStillAccumulateAndLog)
{
    std::string log = Nom("silent.log");
    // With no program path, the log name comes from the second argument alone.
    ASSERT_EQ(ObreFitxerLog(nullptr, log.c_str()), 0);
    ActivaAcumulaMissatges(1);
    // Each flag is tested alone and must give the same results, which is why the lists below hold
    // the same three texts twice.
    for (uint8_t *flag : {&SENSE_MISSATGES, &SENSE_MISSATGES_SAC})
    {
        *flag = 1;
        KxGravadoraResposta(IDCANCEL); // not taken: no box is shown
        EXPECT_EQ(MostraError("e"), IDOK);
        // A silenced information box returns 0, whereas one that is shown returns the answer, such
        // as IDOK.
        EXPECT_EQ(MostraInformacio("i"), 0);
        EXPECT_EQ(CaixaMissatge(nullptr, "q", "t", MB_YESNO, IDNO), IDNO);
        *flag = 0;
    }
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    EXPECT_EQ(KxGravadoraSons(), (std::vector<UINT>{MB_ICONHAND, MB_ICONHAND})); // errors still beep
    // Hands the buffer over: the caller frees it, and the global pointer is null afterwards, so
    // nothing is released twice.
    char *acumulats = DonaMissatgesAcumulats();
    ASSERT_NE(acumulats, nullptr);
    EXPECT_STREQ(acumulats, "e\ni\nq\ne\ni\nq\n");
    free(acumulats);
    EXPECT_EQ(MISSATGES_ACUMULATS, nullptr);
    std::string contingut = LlegeixBinari(dir / "silent.log");
    std::string cos;
    for (const char *t : {"e", "i", "q", "e", "i", "q"})
        cos += t + std::string(kSeparador);
    // The log starts with a dated heading, so only its end is compared. Without this check, a
    // shorter file would make the unsigned subtraction below wrap round.
    ASSERT_GE(contingut.size(), cos.size());
    EXPECT_EQ(contingut.substr(contingut.size() - cos.size()), cos);
    // The answer queued for the silent boxes is still there for the next real one.
    EXPECT_EQ(MostraError("real"), IDCANCEL);
}

TEST_F(CaixesMissatge, AccumulationBuffer)
{
    MostraError("before");
    // Any nonzero value switches accumulation on here, and the value itself is kept: 3 stays 3.
    ActivaAcumulaMissatges(3);
    EXPECT_EQ(ACUMULA_MISSATGES, 3);
    MostraError("one");
    MostraInformacio("two\nlines");
    EXPECT_STREQ(MISSATGES_ACUMULATS, "one\ntwo\nlines\n");
    // Empties the buffer without ending the accumulation, so "three" is still collected.
    BuidaMissatgesAcumulats();
    EXPECT_EQ(MISSATGES_ACUMULATS, nullptr);
    MostraError("three");
    // Stops collecting but keeps what is already there: "four" is left out and "three" stays.
    DesactivaAcumulaMissatges();
    MostraError("four");
    EXPECT_STREQ(MISSATGES_ACUMULATS, "three\n");
    BuidaMissatgesAcumulats(); // only while accumulating
    EXPECT_STREQ(MISSATGES_ACUMULATS, "three\n");

    char *c = nullptr;
    // The last argument asks for a line end after the text. "a" without one, an empty text with
    // one and then "bc" give "a\nbc".
    EXPECT_EQ(AfegeixCadenaDinamica(&c, "a", false), 0);
    EXPECT_EQ(AfegeixCadenaDinamica(&c, "", true), 0);
    EXPECT_EQ(AfegeixCadenaDinamica(&c, "bc", false), 0);
    EXPECT_STREQ(c, "a\nbc");
    AlliberaCadenaDinamica(&c);
    EXPECT_EQ(c, nullptr);
    // Releasing a pointer that is already null is accepted.
    AlliberaCadenaDinamica(&c);
}

TEST_F(CaixesMissatge, LogNamesFromTheProgramPath)
{
    // The extension is matched without regard to case and the rest of the name keeps its own:
    // UPPER.EXE gives UPPER.log. Only .exe and .cgi names yield a log here; the others leave the
    // name null.
    const std::pair<const char *, const char *> casos[] = {{"prog.exe", "prog.log"},
                                                           {"UPPER.EXE", "UPPER.log"},
                                                           {"web.CGI", "web.log"},
                                                           {"prog.com", nullptr},
                                                           {"prog", nullptr}};
    for (const auto &[programa, log] : casos)
    {
        SCOPED_TRACE(programa);
        // Having no log to open is not a failure, so the result is 0 for every case. The calls
        // follow one another without closing, so prog.com also shows that the name from web.CGI is
        // dropped.
        EXPECT_EQ(ObreFitxerLog(Nom(programa).c_str(), nullptr), 0);
        if (log)
        {
            ASSERT_NE(NOM_FITXER_LOG, nullptr);
            EXPECT_EQ(std::string(NOM_FITXER_LOG), Nom(log));
            EXPECT_TRUE(fs::exists(dir / log));
        }
        else
            EXPECT_EQ(NOM_FITXER_LOG, nullptr);
    }
    EXPECT_EQ(ObreFitxerLog(".exe", nullptr), 0); // nothing before the extension
    EXPECT_EQ(NOM_FITXER_LOG, nullptr);
    // An explicit name wins; an empty one falls back to the program path.
    EXPECT_EQ(ObreFitxerLog(Nom("a.exe").c_str(), Nom("other.txt").c_str()), 0);
    EXPECT_EQ(std::string(NOM_FITXER_LOG), Nom("other.txt"));
    EXPECT_EQ(ObreFitxerLog(Nom("a.exe").c_str(), ""), 0);
    EXPECT_EQ(std::string(NOM_FITXER_LOG), Nom("a.log"));
    TancaFitxerLog();
    EXPECT_EQ(NOM_FITXER_LOG, nullptr);
    MostraError("not logged");
    EXPECT_EQ(LlegeixBinari(dir / "a.log").find("not logged"), std::string::npos);
}

TEST_F(CaixesMissatge, LogContent)
{
    // The log is appended to: this line must still be at the top of the file afterwards.
    EscriuText(dir / "run.log", "earlier run\n");
    std::string log = Nom("run.log");
    ASSERT_EQ(ObreFitxerLog(Nom("run.exe").c_str(), nullptr), 0);
    MostraError("first box");
    // A bare line feed inside a box text reaches the file as a carriage return and line feed.
    MostraInformacio("second\nbox");
    EXPECT_EQ(EscriuLiniaLog(log.c_str(), 42, "text", "more"), 0);
    // The number is padded to five digits, so 7 becomes 00007. A null second text still leaves the
    // space before it, hence "alone " in the pattern.
    EXPECT_EQ(EscriuLiniaLog(log.c_str(), 7, "alone", nullptr), 0);
    EXPECT_EQ(EscriuLiniaLogAmbHora(log.c_str(), 123456, "timed", nullptr), 0);
    EXPECT_EQ(EscriuTextLog(log.c_str(), "free", true), 0);
    // Unlike EscriuTextLog with true, this adds no line end, so the file finishes at "5-x".
    EXPECT_EQ(EscriuFormatLog(log.c_str(), "%d-%s", 5, "x"), 0);
    // A null file name means no log: the call succeeds and writes nothing.
    EXPECT_EQ(EscriuTextLog(nullptr, "nowhere", true), 0);
    EXPECT_EQ(EscriuFormatLog(nullptr, "nowhere"), 0);

    std::string c = LlegeixBinari(dir / "run.log");
    std::regex re(
        "earlier run\r\n"
        "\r\n\r\n====== [0-3][0-9]-[01][0-9]-20[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] ======\r\n"
        "first box\r\n-{33}\r\n"
        "second\r\nbox\r\n-{33}\r\n"
        "> 00042 text more\r\n"
        "> 00007 alone \r\n"
        "[0-3][0-9]-[01][0-9]-20[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3}> 123456 timed \r\n"
        "free\r\n"
        "5-x");
    // regex_match must cover the whole file, so a stray line or a "nowhere" would make it fail.
    EXPECT_TRUE(std::regex_match(c, re)) << c;
}

TEST_F(CaixesMissatge, AnUnwritableLogIsReportedOnceUnlessSilenced)
{
    // The report takes its wording from the message tables. Without them the lookup would raise a
    // box of its own first.
    ASSERT_EQ(IniciaStb(Windows(DadesReals() / "kx_demo.exe").c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    std::string log = Nom("no_such_folder\\x.log");
    const std::string avis = "Write error in file " + log + ". Disk error? Network error?";

    // The first silent flag silences the report too, and leaves it to be shown later.
    SENSE_MISSATGES = 1;
    EXPECT_EQ(ObreFitxerLog(nullptr, log.c_str()), 1);
    EXPECT_EQ(MostraError("silenced"), IDOK);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    EXPECT_EQ(ERROR_LOG_MOSTRAT, 0u);
    SENSE_MISSATGES = 0;

    // The second one does not stop it: it goes straight to MessageBox, once.
    SENSE_MISSATGES_SAC = 1;
    HWND activa = NovaFinestra();
    SetActiveWindow(activa);
    KxGravadoraBuida();
    ActivaAcumulaMissatges(1);
    // The error itself is silenced and answers IDOK, yet logging it fails and raises the report.
    // The two writes that follow fail as well, but ERROR_LOG_MOSTRAT keeps them from showing it
    // again.
    EXPECT_EQ(MostraError("boxed"), IDOK);
    EXPECT_EQ(EscriuTextLog(log.c_str(), "again", true), 1);
    EXPECT_EQ(EscriuLiniaLog(log.c_str(), 1, "a", "b"), 1);
    std::vector<KX_CAIXA_GRAVADA> c = KxGravadoraCaixes();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].text, avis);
    EXPECT_EQ(c[0].titol, TITOL_PROGRAMA);
    EXPECT_EQ(c[0].estil, MB_ICONEXCLAMATION);
    EXPECT_EQ(c[0].propietari, activa);
    EXPECT_EQ(ERROR_LOG_MOSTRAT, 1u);
    EXPECT_STREQ(MISSATGES_ACUMULATS, "boxed\n"); // the report itself is not accumulated
    EXPECT_EQ(KxGravadoraSons(), (std::vector<UINT>{MB_ICONHAND, MB_ICONHAND}));
}

TEST_F(CaixesMissatge, TheLogReportNeedsNoTablesAndKeepsTheCallersText)
{
    // Without tables the report still says what happened (after the lookup's own error).
    std::string log = Nom("missing\\y.log");
    EXPECT_EQ(EscriuTextLog(log.c_str(), "t", false), 1);
    std::vector<std::string> t = TextsCaixes();
    ASSERT_EQ(t.size(), 2u);
    // rfind with position 0 tests only the start of the text.
    EXPECT_EQ(t[0].rfind("ERROR '40'. Description is not available", 0), 0u);
    EXPECT_EQ(t[1], "Write error in file " + log + ". Disk error? Network error?");

    // A caller's message text in a result slot survives the report raised while it is logged.
    ReiniciaCaixesMissatge();
    KxGravadoraBuida();
    ASSERT_EQ(IniciaStb(Windows(DadesReals() / "kx_demo.exe").c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    // Set by hand rather than through ObreFitxerLog, so that the file is first tried while
    // MostraError is logging the text.
    NOM_FITXER_LOG = strdup(log.c_str());
    // The pointer leads into slot 0, which a careless lookup during the report would overwrite.
    char *text = stb(0, msg_general::No_mem, 3);
    MostraError(text);
    EXPECT_STREQ(text, "Out of memory");
    EXPECT_EQ(TextsCaixes().front(), "Out of memory");
}

// The units below the message tables (texts, sorting, numbers, the file layer) report through the
// boxes that the library start registers: the boxes' own texts, out of memory counted alike;
// unregistered, a report goes to the standard error stream and nothing is shown.
TEST_F(CaixesMissatge, TheUnitsBelowTheTablesReportThroughTheRegisteredBoxes)
{
    ASSERT_EQ(IniciaStb(Windows(DadesReals() / "kx_demo.exe").c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    KxGravadoraBuida();
    uint64_t abans = DonaFalladesMemoria();
    MostraSenseMemoria();
    InformaSenseMemoria();
    InformaErrorMissatge(msg_general::No_mem);
    InformaError("text");
    EXPECT_EQ(TextsCaixes(),
              (std::vector<std::string>{"Out of memory", "Out of memory", "Out of memory", "text"}));
    // The three out-of-memory reports add one each, whichever function raised them; the plain
    // "text" adds none.
    EXPECT_EQ(DonaFalladesMemoria(), abans + 3);
    EXPECT_EQ(DonaTextMissatgeInforme(msg_general::No_mem), "Out of memory");
    EXPECT_EQ(DonaIdiomaInforme(), DonaIdiomaStb());

    ReiniciaOperacionsInformes();
    KxGravadoraBuida();
    testing::internal::CaptureStderr();
    InformaError("lost");
    InformaSenseMemoria();
    // With no table to ask, a numbered message can only be named by its number.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "lost\nmessage 264\n");
    EXPECT_EQ(DonaTextMissatgeInforme(msg_general::No_mem), "");
    EXPECT_EQ(DonaIdiomaInforme(), IDIOMA_CAP);
    EXPECT_TRUE(TextsCaixes().empty());
    // Puts the boxes back, since the registration is shared by the whole process and later tests
    // need it.
    RegistraOperacionsInformes({MostraError, [](uint16_t n) { return MostraErrorMissatge(n); },
                                [](uint16_t n) { return DonaTextMissatge(n); }, DonaIdiomaStb, MostraSenseMemoria});
}

TEST_F(CaixesMissatge, AnInternalErrorNamesLineAndModuleWithItsDetailInTheSameBox)
{
    // The real message tables, which hold the text of the internal error.
    kxsuport::IniciaMissatgesProva();
    // The expected text comes from the same table, so the test does not depend on its wording. The
    // line is passed as a long to suit the %ld directive.
    const std::string linia_17 =
        FormataMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, 17L, "modul");
    const struct
    {
        const char *detall; // null: the form without a detail
        std::string text;
    } casos[] = {
        {nullptr, linia_17},
        {"", linia_17},
        {"\nX: 1.500000, Y: 2.000000", linia_17 + "\nX: 1.500000, Y: 2.000000"},
        {" j>taula_odbc_ori->ncamps", linia_17 + " j>taula_odbc_ori->ncamps"},
    };
    for (const auto &c : casos)
    {
        KxGravadoraBuida();
        // A null detail selects the overload without one. The final 5 is the result the caller
        // wants returned.
        const int r = c.detall ? ErrorIntern(17, "modul", c.detall, 5) : ErrorIntern(17, "modul", 5);
        EXPECT_EQ(r, 5);
        std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
        // Exactly one box: the detail is joined to the text and not shown separately.
        ASSERT_EQ(caixes.size(), 1u) << (c.detall ? c.detall : "(none)");
        EXPECT_EQ(caixes[0].text, c.text);
        EXPECT_EQ(caixes[0].estil, static_cast<UINT>(MB_ICONEXCLAMATION));
    }
    // The result defaults to 1 in both forms.
    EXPECT_EQ(ErrorIntern(3, "m"), 1);
    EXPECT_EQ(ErrorIntern(3, "m", "\nmore"), 1);
}
