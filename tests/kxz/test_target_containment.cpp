// Members that would land in the target under the names the library gives its own files beside
// the user's: the rollback journals' folder and the files written beside their targets. The next
// use of the folder acts on what it finds there, so such a member is refused as one that leads
// out of the target, on every road that unpacks a package, with one box for the package.
#include "kxz_packages.h"
#include "kxz_zip.h"

#include "general/file_system.h"
#include "kxz/opc.h"
#include "kxz/target_containment.h"
#include "kxz/unpack.h"
#include "messages/general.h"

using namespace kxztest;

namespace
{
// The one box of a package's members refused for a reserved name: the first named, and how many
// when more than one.
std::string MissatgeReservats(const std::string &primer, uint32_t n, bool ignorat)
{
    std::string t = FormataMissatge(msg_general::Membre_nom_reservat_s, primer.c_str());
    if (n > 1) t += "\n" + FormataMissatge(msg_general::Membres_refusats_nom_reservat_u, n);
    return ignorat ? t + "\n" + TextMissatge(msg_general::Ignorat) : t;
}

// A hot journal of a process long gone: played back, it would delete the user's notes and put the
// package's copy of the table in place of the user's.
const char DIARI[] = "KeraXon journal 1\nP 2147483632 1\nN notes.txt\n";
const char NOTES[] = "Notes of the user\r\n";
const char BYTES_TAULA[] = "\x03\x7c\x05\x1a precious table\0\xff";
const std::string TAULA(BYTES_TAULA, sizeof BYTES_TAULA - 1);

struct VIA
{
    const char *titol;
    const char *extensio;
    uint32_t flags;
    bool sencer; // a package of use only whole: nothing is unpacked, the boxes say no "ignored"
};

const VIA vies[] = {{"zip", ".zip", 0, false},
                    {"kxzx", ".kxzx", 0, false},
                    {"kxz", ".kxz", 0, false},
                    {"kxz whole", ".kxz", DESCOMPRIMEIX_KXZ_SENCER, true}};

struct VARIANT
{
    const char *titol;
    // Where the user's files lie below the target ("" the target itself).
    std::string carpeta;
    std::vector<std::string> reservats; // the journal, the copy it names, a file beside a target
};

const VARIANT variants[] = {
    {"lower case, slashes",
     "",
     {"~kxjournal/7ffffff0-1.journal", "~kxjournal/7ffffff0-1/precious.dbf", "~kx1f_3.tmp"}},
    {"mixed case, backslashes",
     "",
     {"~KXJournal\\7ffffff0-1.journal", "~KXJournal\\7ffffff0-1\\precious.dbf", "~Kx1F_3.TMP"}},
    {"trailing dots and blanks, dropped on the way to the file",
     "",
     {"~kxjournal. /7ffffff0-1.journal", "~kxjournal./7ffffff0-1/precious.dbf", "~kxABC_3.tmp. "}},
    {"below a folder",
     "docs",
     {"docs/~kxjournal/7ffffff0-1.journal", "docs\\~KXJOURNAL\\7ffffff0-1\\precious.dbf", "docs/~kx7f_1"}},
};

class MembresReservats : public ZipKxzTest
{
  protected:
    // The package `paquet` of the way `via`, holding readme.txt and the reserved members.
    void FesPaquet(const VIA &via, const VARIANT &v, const fs::path &paquet)
    {
        const std::string readme = v.carpeta.empty() ? "readme.txt" : v.carpeta + "/readme.txt";
        const std::vector<std::string> dades = {DIARI, "impostor", "beside"};
        if (std::string(via.extensio) == ".kxz")
        {
            EscriuFitxer(dir / "f/readme", std::string("Read me\r\n"));
            std::vector<MEMBRE_PROVA> membres = {{readme, dir / "f/readme", MODE_CAMI_SEGUR_3}};
            for (size_t i = 0; i < v.reservats.size(); ++i)
            {
                const fs::path font = dir / "f" / std::to_string(i);
                EscriuFitxer(font, dades[i]);
                membres.push_back({v.reservats[i], font, MODE_CAMI_SEGUR_3});
            }
            ASSERT_EQ(0, EscriuPaquet(paquet, membres));
            return;
        }
        std::vector<MEMBRE_ZIP> membres;
        if (std::string(via.extensio) == ".kxzx")
            membres = {
                {"[Content_Types].xml", "<Types/>"},
                {"_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Relationships "
                                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rId1\" Type=\"" TIPUS_RELACIO_ARREL_KXZX "\" Target=\"" +
                                    readme + "\"/></Relationships>\r\n"}};
        membres.push_back({readme, "Read me\r\n"});
        for (size_t i = 0; i < v.reservats.size(); ++i)
            membres.push_back({v.reservats[i], dades[i]});
        ASSERT_TRUE(FesZipPython(paquet, membres, dir / "zip"));
    }

    const ENTRADA_DIRECTORI_KXZ *Entrada(const DIRECTORI_KXZ *d, const std::string &nom)
    {
        for (uint32_t i = 0; i < d->nEntrades; ++i)
            if (d->Entrada[i].NomDesat && nom == d->Entrada[i].NomDesat) return &d->Entrada[i];
        ADD_FAILURE() << "no entry " << nom;
        return nullptr;
    }
};

TEST_F(MembresReservats, AreRefusedAsMembersOutsideTheTargetAndNothingActsOnThemLater)
{
    for (const VIA &via : vies)
        for (const VARIANT &v : variants)
        {
            SCOPED_TRACE(std::string(via.titol) + ", " + v.titol);
            fs::remove_all(desti);
            const fs::path carpeta = desti / v.carpeta;
            EscriuFitxer(carpeta / "notes.txt", std::string(NOTES));
            EscriuFitxer(carpeta / "precious.dbf", TAULA);
            const fs::path paquet = dir / (std::string("p") + via.extensio);
            fs::remove(paquet);
            FesPaquet(via, v, paquet);
            KxGravadoraBuida();

            DIRECTORI_KXZ *d =
                DescomprimeixPaquet(Windows(desti).c_str(), Windows(paquet).c_str(), 0, via.flags, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr);
            ASSERT_NE(nullptr, d);
            EXPECT_EQ(3u, d->nEntradesFallides);
            for (const std::string &nom : v.reservats)
            {
                const ENTRADA_DIRECTORI_KXZ *e = Entrada(d, nom);
                if (e)
                {
                    EXPECT_EQ(0, e->Extret) << nom;
                }
            }
            // One box for the package.
            EXPECT_EQ(std::vector<std::string>{MissatgeReservats(v.reservats[0], 3, !via.sencer)},
                      TextsCaixes());
            AlliberaDirectoriKXZ(d);

            // Nothing of the reserved members, in any case: the user's files and the readme alone.
            std::vector<std::string> entrades = {"notes.txt", "precious.dbf"};
            if (!via.sencer) entrades.push_back("readme.txt");
            if (!v.carpeta.empty())
            {
                for (std::string &e : entrades)
                    e = v.carpeta + "/" + e;
                entrades.insert(entrades.begin(), v.carpeta);
            }
            EXPECT_EQ(entrades, EntradesSota(desti));
            if (!via.sencer)
            {
                EXPECT_EQ("Read me\r\n", Text(LlegeixFitxer(carpeta / "readme.txt")));
            }

            // A later use of the folder finds nothing to act on.
            KxGravadoraBuida();
            if (!via.sencer)
            {
                EXPECT_EQ(0, ComprovaAccesFitxer(Windows(carpeta / "readme.txt").c_str(), 0));
            }
            EXPECT_EQ(0, ComprovaAccesFitxer(Windows(carpeta / "notes.txt").c_str(), 0));
            FILE *f = ObreFitxer(Windows(carpeta / "precious.dbf").c_str(), "rb");
            EXPECT_NE(nullptr, f);
            if (f) fclose(f);
            EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
            EXPECT_EQ(entrades, EntradesSota(desti));
            EXPECT_EQ(NOTES, Text(LlegeixFitxer(carpeta / "notes.txt")));
            EXPECT_EQ(TAULA, Text(LlegeixFitxer(carpeta / "precious.dbf")));
        }
}

// The smallest package with two reserved members: one box for the package, naming the first and
// how many there were, and both counted as failed.
TEST_F(MembresReservats, TwoReservedMembersOfAZipShowOneBoxAndAreBothCounted)
{
    const fs::path paquet = dir / "p.zip";
    ASSERT_TRUE(FesZipPython(
        paquet,
        {{"readme.txt", "Read me\r\n"}, {"~kxjournal/7ffffff0-1.journal", DIARI}, {"~kx1f_3.tmp", "beside"}},
        dir / "zip"));
    DIRECTORI_KXZ *d = DescomprimeixPaquet(Windows(desti).c_str(), Windows(paquet).c_str(), 0, 0, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(2u, d->nEntradesFallides);
    EXPECT_EQ(std::vector<std::string>{MissatgeReservats("~kxjournal/7ffffff0-1.journal", 2, true)},
              TextsCaixes());
    AlliberaDirectoriKXZ(d);
    EXPECT_EQ(std::vector<std::string>{"readme.txt"}, EntradesSota(desti));
}

// The names refused below a target, whatever the separator, the case or the depth; the names
// that only look alike are members as any other.
TEST_F(MembresReservats, NamesBelowTheTarget)
{
    const struct
    {
        const char *cami;
        bool dins;
    } casos[] = {
        {"~kxjournal", false},
        {"~kxjournal\\7ffffff0-1.journal", false},
        {"a/b/~KxJournal/c.txt", false},
        {"a\\~kxjournal.\\c.txt", false},
        {"~kx0_", false},
        {"~kx1f_3.tmp", false},
        {"a\\~KXdeadBEEF_x\\b.txt", false},
        {"a/b/~kx7_", false},
        {"~kxjournals\\c.txt", true},
        {"kxjournal\\c.txt", true},
        {"a~kxjournal\\c.txt", true},
        {"~kx_1.tmp", true},
        {"~kx1f.tmp", true},
        {"~kxg1_2.tmp", true},
        {"~kx 1_2.tmp", true},
        {"x~kx1_2.tmp", true},
        {"~1f_3.tmp", true},
    };
    const std::string carpeta = Windows(desti);
    DESTI_KXZ d(carpeta.c_str());
    for (const auto &c : casos)
    {
        const std::string cami = carpeta + "\\" + c.cami;
        std::string relatiu;
        EXPECT_EQ(c.dins, d.Relatiu(cami.c_str(), relatiu)) << c.cami;
        EXPECT_EQ(c.dins, EsCamiDinsCarpetaKXZ(cami.c_str(), carpeta.c_str())) << c.cami;
    }
    // The target itself may lie anywhere: only the part of the path below it names a member.
    const std::string propia = Windows(desti / "~kxjournal" / "~kx1f_3");
    std::string relatiu;
    EXPECT_TRUE(DESTI_KXZ(propia.c_str()).Relatiu((propia + "\\a.txt").c_str(), relatiu));
    EXPECT_EQ("a.txt", relatiu);
}
} // namespace
