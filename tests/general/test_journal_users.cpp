// Other processes and other users acting on the same folder as the journal: a look refused at the
// moment a kept file's existence is judged, a recovery interrupted and run again, another user or
// a child holding a journal's locks, a journal copied back over itself, names and folders that
// only some readers accept, the earlier version's journals, another user's journals in numbers,
// and two users of one shared folder. This user's files are never lost, never shown half changed,
// never refused because of what another user did.
#include "general/journal_support.h"

#include "general/journal_folder.h"
#include "general/message_boxes.h"
#include "general/message_hooks.h"
#include "kx_test_syscall_filter.h"
#include "messages/general.h"
#include "win32/paths.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kxdiaris_prova;
using kxdiaris::NomArrelUsuari;

namespace
{
const uid_t NINGU = 65534;

// The journals of a journals' folder (their paths).
std::vector<fs::path> Diaris(const fs::path &arrel)
{
    std::vector<fs::path> v;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(arrel, ec))
        if (e.path().extension() == ".journal") v.push_back(e.path());
    return v;
}

// A writer in a child process: `obra` runs there (keeping files and changing them), then it waits
// until it is let go or killed.
class ESCRIPTOR_FILL
{
  public:
    explicit ESCRIPTOR_FILL(const std::function<bool()> &obra)
    {
        int llest[2], espera[2];
        if (pipe(llest) != 0 || pipe(espera) != 0) return;
        fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0)
        {
            close(llest[0]);
            close(espera[1]);
            char c = obra() ? 1 : 0;
            if (write(llest[1], &c, 1) != 1) _exit(11);
            if (read(espera[0], &c, 1) < 0) _exit(12);
            _exit(0);
        }
        close(llest[1]);
        close(espera[0]);
        espera_ = espera[1];
        char c = 0;
        llest_ = read(llest[0], &c, 1) == 1 && c == 1;
        close(llest[0]);
    }
    ~ESCRIPTOR_FILL() { Mata(); }
    bool Llest() const { return llest_; }
    // Ended as a kill ends it, and reaped.
    void Mata()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        close(espera_);
    }
    // Let go: it ends by itself.
    void Allibera()
    {
        if (pid_ <= 0) return;
        close(espera_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int espera_ = -1;
    bool llest_ = false;
};

class DiarisUsuarisTest : public DiarisAliensTest
{
  public:
    // A layer's folder two users share: of group "nogroup", writable by it, its new files in it.
    fs::path CarpetaCompartida() const
    {
        const fs::path compartida = q / "shared";
        fs::create_directories(compartida);
        EXPECT_EQ(0, chown(compartida.c_str(), 0, NINGU));
        EXPECT_EQ(0, chmod(compartida.c_str(), 02775));
        ObertPerAAltres(compartida);
        return compartida;
    }

    // A writer of this user keeping x.arc and xA.dbf, x.arc half changed.
    static bool MigCanvi(const std::string &arc, const std::string &dbf, const fs::path &fitxer)
    {
        auto *p = new PROTECCIO_FITXERS;
        p->FixaCapa(arc);
        if (!p->Protegeix(std::vector<std::string>{arc, dbf})) return false;
        Escriu(fitxer, "arcs half changed");
        return true;
    }

    static bool Conte(const std::vector<std::string> &caixes, const char *text)
    {
        for (const std::string &c : caixes)
            if (c.find(text) != std::string::npos) return true;
        return false;
    }
};

// ---- A kept file's existence ----

// The look at the folder refused once, at the moment the second look at x.arc is taken: that is
// what another process holding the journals' lock, or a playback of another journal, made of the
// existence test.
std::atomic<int> g_mirades{0};
bool GanxoQueRefusaUnCop(const std::string &ruta, bool &canviat)
{
    if (ruta.size() > 6 && ruta.compare(ruta.size() - 6, 6, "/x.arc") == 0 && ++g_mirades == 2)
    {
        canviat = false;
        MostraMissatgeDiari(msg_general::Capa_s_en_canvi_altre_proces, true, {"x.arc"});
        return false;
    }
    return RecuperaDiarisCarpeta(ruta, canviat);
}

TEST_F(DiarisUsuarisTest, AKeptFilesExistenceIsNeverTakenFromALookThatWasRefused)
{
    g_mirades = 0;
    KxFixaGanxoCarpeta(GanxoQueRefusaUnCop);
    bool kept;
    {
        PROTECCIO_FITXERS p;
        kept = p.Protegeix(N("x.arc"));
        KxFixaGanxoCarpeta(RecuperaDiarisCarpeta);
        if (kept) Escriu(capa / "x.arc", "arcs changed");
        EXPECT_TRUE(kept ? p.Restaura() : true);
    }
    KxFixaGanxoCarpeta(RecuperaDiarisCarpeta);
    EXPECT_GE(g_mirades.load(), 2) << "the refused look was not reached";
    // Kept and put back, or refused with its box: never taken for a file the operation makes and
    // deleted by its undo.
    EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
    if (!kept) EXPECT_FALSE(Caixes().empty());
}

// ---- A recovery interrupted and run again ----

// An operation within another of the same process (as a replacing extract runs its
// emancipation) left two hot journals: the outer one keeps x.arc and x.nod, the inner one notes
// them as made. A first recovery put the outer one's copies back and was stopped before either
// journal went: the next one must not delete what is now the earlier layer.
TEST_F(DiarisUsuarisTest, ARecoveryInterruptedAfterAnEarlierJournalWasPutBackKeepsTheEarlierLayer)
{
    const std::string exterior = "7ffffff0-1", interior = "7ffffff0-2";
    fs::create_directories(diaris / exterior);
    fs::create_directories(diaris / interior);
    Escriu(diaris / (exterior + ".journal"), Diari("L " + N("x.arc") + "\nK x.arc\nK x.nod\n"));
    Escriu(diaris / (interior + ".journal"), Diari("L " + N("x.arc") + "\nN x.arc\nN x.nod\n"));
    // Put back already by the interrupted recovery: the copies are gone, the files are those of
    // before.
    Escriu(capa / "x.nod", "nodes of before");
    KxGravadoraBuida();
    EXPECT_EQ(0, Usa("altre.txt"));
    EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
    EXPECT_EQ("nodes of before", Llegeix(capa / "x.nod"));
    EXPECT_TRUE(Diaris(diaris).empty());

    // Not yet put back: the inner journal's files go, the outer one's copies come back.
    fs::remove_all(diaris);
    fs::create_directories(diaris / exterior);
    Escriu(diaris / (exterior + ".journal"), Diari("L " + N("x.arc") + "\nK x.arc\nK x.nod\n"));
    Escriu(diaris / (interior + ".journal"), Diari("L " + N("x.arc") + "\nN x.arc\nN x.nod\n"));
    Escriu(diaris / exterior / "x.arc", "arcs of before");
    Escriu(diaris / exterior / "x.nod", "nodes of before");
    Escriu(capa / "x.arc", "arcs of the inner operation");
    Escriu(capa / "x.nod", "nodes of the inner operation");
    EXPECT_EQ(0, Usa("altre.txt"));
    EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
    EXPECT_EQ("nodes of before", Llegeix(capa / "x.nod"));
}

// ---- Who keeps a journal live ----

// A writer killed while another user holds every lock a reader can take on its journal, or while
// a child it made by fork (which never calls the library) lives on with its open files: the
// journal is hot, and the next use puts the layer back.
TEST_F(DiarisUsuarisTest, NobodyButTheWritersOwnProcessKeepsItsJournalLive)
{
    for (const bool fill : {true, false})
    {
        SCOPED_TRACE(fill ? "a child made by fork lives on" : "another user holds the journal's locks");
        if (!fill && geteuid() != 0) continue;
        fs::remove_all(diaris);
        Escriu(capa / "x.arc", "arcs of before");
        int tub[2];
        ASSERT_EQ(0, pipe(tub));
        pid_t net = -1;
        {
            ESCRIPTOR_FILL escriptor(
                [&]
                {
                    if (!MigCanvi(N("x.arc"), N("xA.dbf"), capa / "x.arc")) return false;
                    if (fill)
                    {
                        // A child that sleeps on, holding what its parent had open.
                        const pid_t n = fork();
                        if (n == 0)
                        {
                            pause();
                            _exit(0);
                        }
                        if (write(tub[1], &n, sizeof n) != sizeof n) return false;
                    }
                    return true;
                });
            ASSERT_TRUE(escriptor.Llest());
            if (fill) ASSERT_EQ(static_cast<ssize_t>(sizeof net), read(tub[0], &net, sizeof net));
            escriptor.Mata();
        }
        close(tub[0]);
        close(tub[1]);
        const std::vector<fs::path> diaris_fets = Diaris(diaris);
        ASSERT_EQ(1u, diaris_fets.size());
        bool ok = true;
        std::string tret;
        pid_t altre = -1;
        int senyal[2];
        ASSERT_EQ(0, pipe(senyal));
        if (!fill)
        {
            ObertPerAAltres(diaris);
            // Another user takes every lock it can on the journal, and holds them.
            fflush(nullptr);
            altre = fork();
            if (altre == 0)
            {
                if (setgid(NINGU) != 0 || setuid(NINGU) != 0) _exit(3);
                const int fd = open(diaris_fets[0].c_str(), O_RDONLY);
                struct flock fl = {};
                fl.l_type = F_RDLCK;
                char c = fd >= 0 && flock(fd, LOCK_EX) == 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 1 : 0;
                if (write(senyal[1], &c, 1) != 1) _exit(4);
                pause();
                _exit(0);
            }
            char c = 0;
            ASSERT_EQ(1, read(senyal[0], &c, 1));
            ok = c == 1;
        }
        close(senyal[0]);
        close(senyal[1]);
        if (fill || ok)
        {
            KxGravadoraBuida();
            EXPECT_EQ(0, Usa("x.arc"));
            EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
            EXPECT_TRUE(Conte(Caixes(), "put back as they were")) << TextCaixes();
        }
        for (pid_t p : {net, altre})
            if (p > 0)
            {
                kill(p, SIGKILL);
                waitpid(p, nullptr, 0);
            }
        if (!fill && !ok) GTEST_SKIP() << "the other user could not lock the journal";
    }
}

// A tool that copies a file back over itself (a sync tool, a restore) while the writer lives: the
// journal at its name is a copy, and the writer's own process is alive: never played back.
TEST_F(DiarisUsuarisTest, AJournalCopiedBackOverItselfIsNotPlayedBackUnderItsLiveWriter)
{
    ESCRIPTOR_FILL escriptor([&] { return MigCanvi(N("x.arc"), N("xA.dbf"), capa / "x.arc"); });
    ASSERT_TRUE(escriptor.Llest());
    const std::vector<fs::path> d = Diaris(diaris);
    ASSERT_EQ(1u, d.size());
    fs::copy_file(d[0], d[0].string() + ".copy");
    fs::rename(d[0].string() + ".copy", d[0]);
    KxGravadoraBuida();
    EXPECT_EQ(0, Usa("altre.txt"));
    EXPECT_EQ("arcs half changed", Llegeix(capa / "x.arc"));
    EXPECT_FALSE(Conte(Caixes(), "put back as they were")) << TextCaixes();
    // Once its writer is gone, it is.
    escriptor.Mata();
    EXPECT_EQ(0, Usa("x.arc"));
    EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
}

// ---- What the writer writes, its reader takes ----

// A folder whose name holds a tab, a carriage return, an escape and a delete: the journal of an
// operation there is played back after a kill, not refused for ever.
TEST_F(DiarisUsuarisTest, AFolderNamedWithControlCharactersIsPlayedBackAfterACrash)
{
    const fs::path rara = q / "odd\t\r\x1b\x7f";
    fs::create_directories(rara);
    Escriu(rara / "x.arc", "arcs of before");
    const std::string arc = W(rara / "x.arc"), dbf = W(rara / "xA.dbf");
    {
        ESCRIPTOR_FILL escriptor([&] { return MigCanvi(arc, dbf, rara / "x.arc"); });
        ASSERT_TRUE(escriptor.Llest());
        escriptor.Mata();
    }
    KxGravadoraBuida();
    EXPECT_EQ(0, ComprovaAccesFitxer(arc.c_str(), 0));
    EXPECT_EQ("arcs of before", Llegeix(rara / "x.arc"));
    EXPECT_FALSE(Conte(Caixes(), "cannot be played back")) << TextCaixes();
}

// Every line the writer makes is one its reader accepts; a name or path it would refuse gives no
// line, and a layer's name keeps its place with its control characters as '?'.
TEST(LiniesDiari, WhatTheWriterWritesItsReaderAccepts)
{
    std::string tots;
    for (int c = 1; c < 256; c++)
        tots += static_cast<char>(c);
    const std::vector<std::string> noms = {"x.arc", "a\tb", "..", "a/b", "~kxjournal", "~KXJOURNAL.1000",
                                           std::string(300, 'n'), tots, "C:x", "\xE9t\xE9.dbf"};
    std::string text = CapcaleraDiari(77, 88, "0123abcd-ef") + LiniaCapaDiari("C:\\odd\tfolder\x1b\\x.arc") +
                       LiniaCapaDiari(tots) + LiniaCapaDiari(std::string(20000, 'L'));
    size_t escrits = 0;
    for (const std::string &n : noms)
        for (const std::string &l :
             {LiniaNomDiari('K', n), LiniaNomDiari('N', n), LiniaTemporalDiari(1, 2, n),
              LiniaTemporalDiari(0, 0, "/tmp/" + n), LiniaCarpetaDiari('G', "/tmp/" + n)})
        {
            text += l;
            escrits += l.empty() ? 0 : 1;
        }
    CONTINGUT_DIARI c;
    ASSERT_EQ(TEXT_DIARI_BE, LlegeixTextDiari(text, true, c));
    EXPECT_EQ(77u, c.pid);
    EXPECT_EQ("0123abcd-ef", c.arrencada);
    EXPECT_EQ(escrits, c.nous.size() + c.guardats.size() + c.temporals.size() + c.carpetes_germans.size());
    EXPECT_EQ(2u * 2u, c.nous.size() + c.guardats.size()) << "x.arc and the Latin-1 name, kept and made";
    // And without the temporary folder's absolute paths, what the writer writes in a user's folder.
    text = CapcaleraDiari(77, 88, "") + LiniaCapaDiari("C:\\a\tb\\x.arc") + LiniaNomDiari('K', "x.arc") +
           LiniaTemporalDiari(1, 2, "TMP0001.pnt");
    EXPECT_EQ(TEXT_DIARI_BE, LlegeixTextDiari(text, false, c));
    EXPECT_EQ("C:\\a?b\\x.arc", c.capa);
}

// An operation that would name more files of one folder than a journal can hold is refused before
// anything is written, with a box; a journal under way never grows past what its reader takes.
// (Some 60,000 names of 250 characters: a journal of 17,000 such names is taken whole.)
TEST_F(DiarisUsuarisTest, AJournalNeverGrowsPastWhatItsReaderTakes)
{
    std::string linies;
    linies.reserve(MAXIM_DIARI + 512);
    for (int i = 0; linies.size() <= MAXIM_DIARI; i++)
    {
        char nom[16];
        snprintf(nom, sizeof nom, "N %06d", i);
        linies.append(nom).append(242, 'f').append(".dbf\n");
    }
    KxGravadoraBuida();
    DIARI_OBERT d;
    d.carpeta = capa.string();
    EXPECT_EQ(DIARI_REFUSAT, CreaDiariDisc(d, linies, {}, N("x.arc")));
    EXPECT_TRUE(Conte(Caixes(), "than a journal can hold")) << TextCaixes();
    EXPECT_FALSE(fs::exists(diaris));
    DIARI_OBERT e;
    e.carpeta = capa.string();
    ASSERT_EQ(DIARI_FET, CreaDiariDisc(e, LiniaNomDiari('N', "x.nod"), {"x.nod"}, N("x.nod")));
    const uintmax_t mida = fs::file_size(e.fitxer);
    KxGravadoraBuida();
    EXPECT_EQ(DIARI_REFUSAT, AfegeixNomsDiariDisc(e, linies, {"x.arc"}, N("x.arc")));
    EXPECT_TRUE(Conte(Caixes(), "than a journal can hold")) << TextCaixes();
    EXPECT_FALSE(AfegeixDiariDisc(e, linies, false));
    EXPECT_EQ(mida, fs::file_size(e.fitxer));
    // What is under the bound, it takes.
    const std::string disset = linies.substr(0, linies.find('\n', 17000 * 256) + 1);
    EXPECT_TRUE(AfegeixDiariDisc(e, disset, false));
    CONTINGUT_DIARI c;
    EXPECT_EQ(TEXT_DIARI_BE, LlegeixTextDiari(Llegeix(e.fitxer), false, c));
    EXPECT_GT(c.nous.size(), 17000u);
    EXPECT_TRUE(TancaDiariDisc(e, false));
    EXPECT_FALSE(fs::exists(diaris));
}

// One refused use of a layer says why once: the same refusal for the layer's other files, and the
// error the caller then shows about what it could not open, are left out; a later use, after a
// file was used, says it again. So does a change refused because another program is at work.
TEST_F(DiarisUsuarisTest, ARefusalIsToldOnceAndNotFollowedByWhatItCaused)
{
    Planta(Diari("L C:\\elsewhere\\spoof.dbf\nK x.arc\nK xA.dbf\nZ what this program never writes\n"));
    KxGravadoraBuida();
    OblidaRefusCami();
    EXPECT_NE(0, ComprovaAccesFitxer(N("x.arc").c_str(), 0));
    EXPECT_NE(0, ComprovaAccesFitxer(N("xA.dbf").c_str(), 0));
    MostraErrorMissatge(msg_general::No_puc_obrir_fitxer_metadades);
    ASSERT_EQ(1u, Caixes().size()) << TextCaixes();
    // It names the file used, not what the journal says, and no folder of copies that is not there.
    EXPECT_NE(std::string::npos, Caixes()[0].find(N("x.arc"))) << TextCaixes();
    EXPECT_EQ(std::string::npos, Caixes()[0].find("spoof")) << TextCaixes();
    EXPECT_EQ(std::string::npos, Caixes()[0].find("are kept in")) << TextCaixes();
    EXPECT_EQ(0, ComprovaAccesFitxer(W(fora / "sentinel.txt").c_str(), 0));
    EXPECT_NE(0, ComprovaAccesFitxer(N("x.arc").c_str(), 0));
    EXPECT_EQ(2u, Caixes().size()) << TextCaixes();

    // A second writer of a file another program is changing: one box, its reason.
    fs::remove_all(diaris);
    ESCRIPTOR_FILL escriptor([&] { return MigCanvi(N("x.arc"), N("xA.dbf"), capa / "x.arc"); });
    ASSERT_TRUE(escriptor.Llest());
    KxGravadoraBuida();
    {
        PROTECCIO_FITXERS p;
        EXPECT_FALSE(p.Protegeix(N("xA.dbf")));
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s);
    }
    ASSERT_EQ(1u, Caixes().size()) << TextCaixes();
    EXPECT_NE(std::string::npos, Caixes()[0].find("is being changed by another program")) << TextCaixes();
}

// The layer a journal names, for the box of its playback, is a file of the user's, never a file the
// library writes beside its target that the operation happened to keep first.
TEST_F(DiarisUsuarisTest, AJournalNamesTheUsersLayerNotALibraryTemporary)
{
    char germa[32];
    snprintf(germa, sizeof germa, "~kx%x_0A.dbf", static_cast<unsigned>(getpid()));
    Escriu(capa / germa, "a table being written beside its target");
    PROTECCIO_FITXERS p;
    ASSERT_TRUE(p.Protegeix(std::vector<std::string>{N(germa), N("xA.dbf")}));
    const std::vector<fs::path> d = Diaris(diaris);
    ASSERT_EQ(1u, d.size());
    CONTINGUT_DIARI c;
    ASSERT_EQ(TEXT_DIARI_BE, LlegeixTextDiari(Llegeix(d[0]), false, c));
    EXPECT_EQ(N("xA.dbf"), c.capa);
    EXPECT_TRUE(p.Confirma());
}

// ---- Folders others can write in, earlier journals, no locks ----

// The journals' folder became writable by the group (chmod -R g+w of a project): this user's hot
// journal there is refused with the one command that makes it usable, then played back once the
// command ran; a new change of the folder goes on meanwhile.
TEST_F(DiarisUsuarisTest, AJournalsFolderOthersCanWriteInSaysWhatMakesItUsable)
{
    Planta(Diari("L " + N("x.arc") + "\nK x.arc\n"));
    fs::create_directories(diaris / ID);
    Escriu(diaris / ID / "x.arc", "arcs of before");
    Escriu(capa / "x.arc", "arcs half changed");
    for (const fs::path &p : {capa, diaris, diaris / ID})
        chmod(p.c_str(), 0775);
    KxGravadoraBuida();
    EXPECT_NE(0, Usa("x.arc"));
    EXPECT_EQ("arcs half changed", Llegeix(capa / "x.arc"));
    ASSERT_EQ(1u, Caixes().size()) << TextCaixes();
    EXPECT_NE(std::string::npos, Caixes()[0].find("chmod -R go-w '" + diaris.string() + "'")) << TextCaixes();
    // Another file of the folder is changed meanwhile, its journal in a folder of this user's own.
    {
        PROTECCIO_FITXERS p;
        ASSERT_TRUE(p.Protegeix(N("altre.txt"))) << TextCaixes();
        EXPECT_TRUE(fs::exists(capa / NomArrelUsuari()));
        EXPECT_TRUE(p.Confirma());
    }
    ASSERT_EQ(0, system(("chmod -R go-w '" + diaris.string() + "'").c_str()));
    KxGravadoraBuida();
    EXPECT_EQ(0, Usa("x.arc"));
    EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
}

// A hot journal of the earlier version of the program (its header, its temporary files by absolute
// paths, its lock files beside it) is played back under the same rules; a later version's is
// refused, and says so.
TEST_F(DiarisUsuarisTest, AnEarlierVersionsJournalIsPlayedBack)
{
    fs::create_directories(diaris / ID);
    Escriu(diaris / (std::string(ID) + ".journal"),
           Diari("L " + N("xA.dbf") + "\nK xA.dbf\nN notes.txt\nT 0 0 " + (capa / "TMP0001.pnt").string() +
                     "\nT 0 0 " + (fora / "sentinel.txt").string() + "\nG " + fora.string() + "\n",
                 "KeraXon journal 1\n"));
    Escriu(diaris / (std::string(ID) + ".lock"), "");
    Escriu(diaris / ID / "xA.dbf", "table of before");
    Escriu(capa / "xA.dbf", "table half changed");
    const std::string abans_fora = Instantania(fora);
    KxGravadoraBuida();
    EXPECT_EQ(0, Usa("xA.dbf"));
    EXPECT_EQ("table of before", Llegeix(capa / "xA.dbf"));
    EXPECT_FALSE(fs::exists(capa / "notes.txt"));
    EXPECT_EQ(abans_fora, Instantania(fora));
    EXPECT_FALSE(fs::exists(diaris));
    EXPECT_TRUE(Conte(Caixes(), "put back as they were")) << TextCaixes();
}

// Where the file system keeps no locks (a network mount without its lock service), a reader
// cannot play a hot journal back safely: the files it names are refused with the reason, never
// read half changed. Run in a child whose flock is refused.
TEST_F(DiarisUsuarisTest, DISABLED_WithoutLocksAReaderRefusesWhatAHotJournalNames)
{
    Planta(Diari("L " + N("x.arc") + "\nK x.arc\n"));
    fs::create_directories(diaris / ID);
    Escriu(diaris / ID / "x.arc", "arcs of before");
    Escriu(capa / "x.arc", "arcs half changed");
    KxGravadoraBuida();
    EXPECT_NE(0, Usa("x.arc"));
    EXPECT_EQ("arcs half changed", Llegeix(capa / "x.arc"));
    EXPECT_TRUE(Conte(Caixes(), "keeps no locks")) << TextCaixes();
    // What it does not name is read.
    KxGravadoraBuida();
    EXPECT_EQ(0, Usa("altre.txt"));
}

TEST(DiarisSenseBloquejos, AReaderRefusesWhatAHotJournalNames)
{
    KxProvesAmbCridesRefusades({"flock=" + std::to_string(ENOLCK)},
                               {"DiarisUsuarisTest.DISABLED_WithoutLocksAReaderRefusesWhatAHotJournalNames"});
}

// The temporary folder's journal, left by a process that died, names files elsewhere: only the
// file with the device and inode it recorded goes, and a name noted before its file was made only
// when a file of this user made after the journal has it; another file that took the name, or
// another user's, stays.
TEST_F(DiarisUsuarisTest, TheTemporaryFoldersJournalDeletesOnlyWhatItsProcessMade)
{
    const std::string temporal = CarpetaTemporalsDiaris();
    ASSERT_FALSE(temporal.empty());
    fs::create_directories(temporal);
    ASSERT_TRUE(EsCarpetaTemporalsPropia(temporal));
    const fs::path out = q / "out";
    fs::create_directories(out);
    Escriu(out / "TMP0001.pol", "another file that took the name");
    Escriu(out / "TMP0002.pol", "another user's file");
    Escriu(out / "TMP0003.pol", "made by the process");
    if (geteuid() == 0) ASSERT_EQ(0, chown((out / "TMP0002.pol").c_str(), NINGU, NINGU));
    struct stat st;
    ASSERT_EQ(0, stat((out / "TMP0003.pol").c_str(), &st));
    const fs::path arrel = fs::path(temporal) / "~kxjournal";
    fs::create_directories(arrel);
    // The journal made after the files: its "0 0" names are not theirs.
    Escriu(arrel / (std::string(ID) + ".journal"),
           Diari("T 5 5 " + (out / "TMP0001.pol").string() + "\nT 0 0 " + (out / "TMP0002.pol").string() + "\nT " +
                 std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + (out / "TMP0003.pol").string() +
                 "\nT 0 0 " + (out / "TMP0001.pol").string() + "\n"));
    Escriu(fs::path(temporal) / "x", "a file of the temporary folder");
    KxGravadoraBuida();
    EXPECT_EQ(0, ComprovaAccesFitxer((KxRutaAWindows(temporal) + "\\x").c_str(), 0));
    EXPECT_EQ("another file that took the name", Llegeix(out / "TMP0001.pol"));
    EXPECT_EQ("another user's file", Llegeix(out / "TMP0002.pol"));
    EXPECT_FALSE(fs::exists(out / "TMP0003.pol"));
    EXPECT_TRUE(Diaris(arrel).empty());
}

// A process number taken again by another process (init, alive since the machine started): the
// journal's writer, recorded with another start, is gone, and what it left beside its targets goes.
TEST_F(DiarisUsuarisTest, AWriterWhoseNumberAnotherProcessTookIsGone)
{
    fs::create_directories(diaris / "1-1");
    Escriu(diaris / "1-1.journal", "KeraXon journal 2\nP 1 987654321\nL " + N("x.arc") + "\nK x.arc\n");
    Escriu(diaris / "1-1" / "x.arc", "arcs of before");
    Escriu(capa / "x.arc", "arcs half changed");
    Escriu(capa / "~kx1_0.tmp", "what the writer was writing beside x.arc");
    KxGravadoraBuida();
    EXPECT_EQ(0, Usa("x.arc"));
    EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
    EXPECT_FALSE(fs::exists(capa / "~kx1_0.tmp"));
}

// ---- Other users ----

// Another user's journals, a thousand of them, sparse and of the largest size a journal may have:
// a use of a shared file reads each once, and another user's journals never refuse a file of this
// user's that no other user can write.
TEST_F(DiarisUsuarisTest, AnotherUsersJournalsInNumbersAreReadOnceAndNeverRefuseThisUsersOwnFiles)
{
    if (geteuid() != 0) GTEST_SKIP() << "a second user cannot be had: the tests do not run as root";
    const fs::path compartida = CarpetaCompartida();
    Escriu(compartida / "mine.dbf", "this user's table");
    Escriu(compartida / "shared.dbf", "a table the group shares");
    chmod((compartida / "shared.dbf").c_str(), 0664);
    const fs::path seus = compartida / "~kxjournal";
    fs::create_directories(seus);
    for (int i = 0; i < 1000; i++)
    {
        char id[32];
        snprintf(id, sizeof id, "7ffffff1-%x", i + 1);
        const fs::path d = seus / (std::string(id) + ".journal");
        Escriu(d, Diari("K mine.dbf\nN notes.txt\n"));
        fs::resize_file(d, MAXIM_DIARI);
        ASSERT_EQ(0, lchown(d.c_str(), NINGU, NINGU));
    }
    Escriu(seus / "7ffffff1-fffff.journal", Diari("K shared.dbf\nK mine.dbf\n"));
    ASSERT_EQ(0, lchown((seus / "7ffffff1-fffff.journal").c_str(), NINGU, NINGU));
    ASSERT_EQ(0, lchown(seus.c_str(), NINGU, NINGU));
    for (int vegada = 0; vegada < 2; vegada++)
    {
        KxGravadoraBuida();
        VIGILANT v(10);
        EXPECT_EQ(0, ComprovaAccesFitxer(W(compartida / "mine.dbf").c_str(), 0));
        EXPECT_TRUE(Caixes().empty()) << TextCaixes();
        // A shared table that the other user's hot journal names waits for that user.
        EXPECT_NE(0, ComprovaAccesFitxer(W(compartida / "shared.dbf").c_str(), 0));
        ASSERT_EQ(1u, Caixes().size()) << TextCaixes();
        EXPECT_NE(std::string::npos, Caixes()[0].find("it belongs to the user nobody")) << TextCaixes();
    }
    // And this user changes its own table there, its journal in a folder of its own.
    KxGravadoraBuida();
    {
        PROTECCIO_FITXERS p;
        ASSERT_TRUE(p.Protegeix(W(compartida / "mine.dbf"))) << TextCaixes();
        Escriu(compartida / "mine.dbf", "changed");
        EXPECT_TRUE(p.Confirma());
    }
    EXPECT_EQ("changed", Llegeix(compartida / "mine.dbf"));
    EXPECT_EQ(1001u, Diaris(seus).size());
}

// Writers of files other users can change too look at each other's journals and write their own
// one at a time, under a lock of the folder that any user who can read it may take: while another
// process holds it, such a change waits its bounded time and is refused as busy; a change of a
// file no other user can write, and every read, go on.
TEST_F(DiarisUsuarisTest, WhileTheFolderIsHeldOnlyChangesOfFilesOthersCanChangeWait)
{
    const fs::path carpeta = q / "group";
    fs::create_directories(carpeta);
    Escriu(carpeta / "own.dbf", "a table no one else writes");
    Escriu(carpeta / "group.dbf", "a table the group writes");
    ASSERT_EQ(0, chmod((carpeta / "group.dbf").c_str(), 0664));
    const std::string propia = W(carpeta / "own.dbf"), compartida = W(carpeta / "group.dbf");
    ESCRIPTOR_FILL altre(
        [&]
        {
            const int fd = open(carpeta.c_str(), O_RDONLY | O_DIRECTORY);
            return fd >= 0 && flock(fd, LOCK_EX) == 0;
        });
    ASSERT_TRUE(altre.Llest());
    KxGravadoraBuida();
    {
        PROTECCIO_FITXERS p;
        EXPECT_FALSE(p.Protegeix(compartida));
    }
    ASSERT_EQ(1u, Caixes().size()) << TextCaixes();
    EXPECT_NE(std::string::npos, Caixes()[0].find("is being changed by another program")) << TextCaixes();
    EXPECT_EQ("a table the group writes", Llegeix(carpeta / "group.dbf"));
    KxGravadoraBuida();
    EXPECT_EQ(0, ComprovaAccesFitxer(compartida.c_str(), 0));
    {
        PROTECCIO_FITXERS p;
        ASSERT_TRUE(p.Protegeix(propia)) << TextCaixes();
        Escriu(carpeta / "own.dbf", "changed");
        EXPECT_TRUE(p.Confirma());
    }
    EXPECT_TRUE(Caixes().empty()) << TextCaixes();
    // Let go, the shared table's change goes on.
    altre.Mata();
    {
        PROTECCIO_FITXERS p;
        ASSERT_TRUE(p.Protegeix(compartida)) << TextCaixes();
        Escriu(carpeta / "group.dbf", "changed by the group");
        EXPECT_TRUE(p.Confirma());
    }
    EXPECT_EQ("changed by the group", Llegeix(carpeta / "group.dbf"));
}

// Two users of a group folder (setgid, writable by the group): each changes a table of their own
// while the other's operation is under way, and after one of them crashed; what the crashed
// user's journal names waits for that user, and the box says so.
TEST_F(DiarisUsuarisTest, TwoUsersOfASharedFolderChangeTheirOwnFilesAtOnce)
{
    if (geteuid() != 0) GTEST_SKIP() << "a second user cannot be had: the tests do not run as root";
    const fs::path compartida = CarpetaCompartida();
    Escriu(compartida / "a.dbf", "the first user's table");
    Escriu(compartida / "b.dbf", "the second user's table");
    ASSERT_EQ(0, chown((compartida / "b.dbf").c_str(), NINGU, NINGU));
    chmod((compartida / "b.dbf").c_str(), 0664);
    const std::string a = W(compartida / "a.dbf"), b = W(compartida / "b.dbf");
    ESCRIPTOR_FILL altre(
        [&]
        {
            if (setgid(NINGU) != 0 || setuid(NINGU) != 0) return false;
            umask(002);
            auto *p = new PROTECCIO_FITXERS;
            if (!p->Protegeix(b)) return false;
            Escriu(compartida / "b.dbf", "the second user's table, half changed");
            return true;
        });
    ASSERT_TRUE(altre.Llest());
    for (int vegada = 0; vegada < 2; vegada++)
    {
        SCOPED_TRACE(vegada == 0 ? "the other user's operation under way" : "the other user crashed");
        KxGravadoraBuida();
        {
            PROTECCIO_FITXERS p;
            ASSERT_TRUE(p.Protegeix(a)) << TextCaixes();
            Escriu(compartida / "a.dbf", "changed " + std::to_string(vegada));
            EXPECT_TRUE(p.Confirma());
        }
        EXPECT_TRUE(Caixes().empty()) << TextCaixes();
        // The other user's table: being changed, then waiting for its user.
        KxGravadoraBuida();
        {
            PROTECCIO_FITXERS p;
            EXPECT_FALSE(p.Protegeix(b));
        }
        ASSERT_FALSE(Caixes().empty());
        EXPECT_NE(std::string::npos, Caixes()[0].find("nobody")) << TextCaixes();
        altre.Mata();
    }
    EXPECT_EQ("the second user's table, half changed", Llegeix(compartida / "b.dbf"));
}
} // namespace
