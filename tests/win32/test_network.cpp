// Connecting network shares: the failures Windows documents, a share that refuses the user, and
// the "Map Network Drive" dialog answered as a user would.
#include "files_fixture.h"
#include "kx_test_unprivileged.h"

#include "win32/dialogs.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/network.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace
{
using namespace kxfitxers;

// Lays out one server, "srv", under the UNC root: the share "dades" with a folder inside, and a
// plain file "fitxer" beside it that must not pass for a share.
class XarxaTest : public EntornFitxers
{
  protected:
    void SetUp() override
    {
        EntornFitxers::SetUp();
        fs::create_directories(unc / "srv" / "dades" / "sub");
        Escriu(unc / "srv" / "fitxer", "f");
    }

    void TearDown() override
    {
        // A connected drive lives in an environment variable of the whole process, so one left set
        // would be taken already when the next test looks for a free letter.
        for (const char *v : {"KX_DRIVE_D", "KX_DRIVE_P", "KX_DRIVE_Y"})
            unsetenv(v);
        EntornFitxers::TearDown();
    }
};

TEST_F(XarxaTest, ConnectionsGiveTheFailuresWindowsDocuments)
{
    // Each row gives the remote name, the local drive and the code expected. An unknown server
    // gives ERROR_NO_NET_OR_BAD_PATH, while a missing share on a known server gives
    // ERROR_BAD_NET_NAME. Names that climb with ".." are refused even when they would end at a
    // real share. A null or empty local name checks the share without taking a drive.
    struct Cas
    {
        const char *remot, *local;
        DWORD esperat;
    } casos[] = {
        {nullptr, nullptr, ERROR_BAD_NET_NAME},
        {"C:\\dades", nullptr, ERROR_BAD_NET_NAME},
        {"\\\\srv", nullptr, ERROR_BAD_NET_NAME},
        {"\\\\srv\\", nullptr, ERROR_BAD_NET_NAME},
        {"\\\\\\dades", nullptr, ERROR_BAD_NET_NAME},
        {"\\\\srv\\..\\srv\\dades", nullptr, ERROR_BAD_NET_NAME},
        {"\\\\srv\\dades\\..\\..", nullptr, ERROR_BAD_NET_NAME},
        {"\\\\cap\\dades", nullptr, ERROR_NO_NET_OR_BAD_PATH},
        {"\\\\srv\\falta", nullptr, ERROR_BAD_NET_NAME},
        {"\\\\srv\\fitxer", nullptr, ERROR_BAD_NET_NAME},
        {"\\\\srv\\dades\\falta", nullptr, ERROR_BAD_NET_NAME},
        {"\\\\SRV\\Dades", nullptr, NO_ERROR},
        {"\\\\srv\\dades\\sub", "", NO_ERROR},
        {"\\\\srv\\dades", "P1", ERROR_BAD_DEVICE},
        {"\\\\srv\\dades", "Q:", ERROR_ALREADY_ASSIGNED},
        {"\\\\srv\\dades", "P:", NO_ERROR},
    };
    // The last row leaves P: connected, which the file check below depends on.
    for (const Cas &c : casos)
        EXPECT_EQ(c.esperat, WNetAddConnection(c.remot, nullptr, c.local))
            << (c.remot ? c.remot : "null") << " " << (c.local ? c.local : "null");
    // Written straight into the share's folder and then looked up through P:, which shows that the
    // drive really leads there.
    Escriu(unc / "srv" / "dades" / "p.txt", "p");
    EXPECT_NE(GetFileAttributes("P:\\p.txt"), INVALID_FILE_ATTRIBUTES);

    // Without the UNC root there is no network at all.
    setenv("KX_UNC_ROOT", (dir / "cap").c_str(), 1);
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_NETWORK), WNetAddConnection("\\\\srv\\dades", nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_NETWORK), WNetConnectionDialog(nullptr, RESOURCETYPE_DISK));
    // No recorded dialog means the call failed before opening one.
    EXPECT_TRUE(KxGravadoraDialegs().empty());
}

// A share that the user may not enter refuses the user's credentials, whatever password is given.
TEST_F(XarxaTest, AShareTheUserMayNotEnterRefusesThePassword)
{
    fs::create_directories(unc / "srv" / "privat");
    // Root passes over permission bits, so the calls below run without privileges; otherwise the
    // folder would open all the same.
    fs::permissions(unc / "srv" / "privat", fs::perms::none);
    bool ok = false;
    std::string s = KxExecutaSensePrivilegis(
        []
        {
            return std::to_string(WNetAddConnection("\\\\srv\\privat", nullptr, nullptr)) + " " +
                   std::to_string(WNetAddConnection("\\\\srv\\privat", "secret", nullptr)) + " " +
                   std::to_string(WNetAddConnection("\\\\srv\\dades", nullptr, nullptr));
        },
        ok);
    ASSERT_TRUE(ok) << s;
    // 86 is ERROR_INVALID_PASSWORD, given with and without a password. The final 0 is the open
    // share, which shows that the refusals come from the folder and not from running unprivileged.
    EXPECT_EQ("86 86 0", s);
}

TEST_F(XarxaTest, MapNetworkDriveDialogConnectsTheChosenDrive)
{
    // A share that is not there: the system's text, and the dialog stays for another try.
    KxGravadoraDialeg("dialog " KX_TEMPLATE_MAP_NETWORK_DRIVE);
    // The recorded answers are used up in order: a first try with a missing share, then a second
    // in the same dialog. Control 102 takes the folder, and 101 is the drive list, where 0 selects
    // the first entry.
    KxGravadoraDialeg("set 102 to \\\\srv\\falta");
    KxGravadoraDialeg("ok");
    KxGravadoraDialeg("select 101 0");
    // The blanks around the name are deliberate: the connection must succeed in spite of them.
    KxGravadoraDialeg("set 102 to  \\\\srv\\dades ");
    KxGravadoraDialeg("ok");
    EXPECT_EQ(static_cast<DWORD>(NO_ERROR), WNetConnectionDialog(nullptr, RESOURCETYPE_DISK));
    // Exactly one message, from the first try; the second adds none.
    EXPECT_EQ(std::vector<std::string>{"The network name cannot be found.\r\n"}, KxTextsCaixesProva());
    // The first free drive (C: and Q: are taken) is connected.
    const char *d = getenv("KX_DRIVE_D");
    ASSERT_NE(nullptr, d);
    // Both sides are resolved, so a link somewhere in the temporary path cannot make equal folders
    // look different.
    EXPECT_EQ(fs::weakly_canonical(unc / "srv" / "dades"), fs::weakly_canonical(d));
    std::vector<KX_DIALEG_GRAVAT> dialegs = KxGravadoraDialegs();
    // One dialog for two tries: the failed one did not close it and open another.
    ASSERT_EQ(1u, dialegs.size());
    EXPECT_EQ("Map Network Drive", dialegs[0].titol);
    // Finish waits for a folder.
    for (const KX_CONTROL_GRAVAT &c : dialegs[0].inicial)
    {
        // This is the state recorded as the dialog opened, when no folder had been typed yet.
        if (c.id == IDOK)
        {
            EXPECT_FALSE(c.habilitat);
        }
    }
}

TEST_F(XarxaTest, MapNetworkDriveDialogCancelledOrUnanswered)
{
    KxGravadoraDialeg("dialog " KX_TEMPLATE_MAP_NETWORK_DRIVE);
    KxGravadoraDialeg("set 102 to \\\\srv\\dades");
    KxGravadoraDialeg("cancel");
    // Cancelling gives 0xFFFFFFFF rather than an error code, even with a valid folder already
    // typed.
    EXPECT_EQ(0xFFFFFFFFu, WNetConnectionDialog(nullptr, RESOURCETYPE_DISK));
    EXPECT_EQ(nullptr, getenv("KX_DRIVE_Y"));
    // Nobody answers: cancelled.
    EXPECT_EQ(0xFFFFFFFFu, WNetConnectionDialog(nullptr, RESOURCETYPE_DISK));
    std::vector<KX_DIALEG_GRAVAT> dialegs = KxGravadoraDialegs();
    ASSERT_EQ(2u, dialegs.size());
    // The first dialog used up the script, so the second finds no answer, is marked as such and
    // ends like a cancelled one.
    EXPECT_TRUE(dialegs[1].sense_resposta);
    EXPECT_TRUE(KxTextsCaixesProva().empty());
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), WNetConnectionDialog(nullptr, RESOURCETYPE_PRINT));
}
} // namespace
