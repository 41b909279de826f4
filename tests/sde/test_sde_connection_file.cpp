/*
 * Exercises the reading and writing of connection files and the letter coding that older ones used
 * for a stored password. The fixture builds records and file texts; the files are read back by the
 * code under test or, as an independent witness, by Python. Reading takes two steps: one call
 * fills the connection's fields and another loads the layer list. Writing leaves the password out,
 * while one already stored in an older file is still read.
 */
#include "helpers/sde_fixture.h"

#include "general/ini_cache.h"
#include "general/message_format.h"
#include "messages/general.h"
#include "helpers/configparser.h"
#include "sde/sde_connection_file.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

namespace
{
namespace fs = std::filesystem;

class FitxerSDS : public ProvaSDE
{
  protected:
    void ReiniciaEstatProva() override
    {
        ProvaSDE::ReiniciaEstatProva();
        ReiniciaCacheINI();
    }

    // The password is filled in and marked to be kept, so a file written without it shows that the
    // writer disregards that choice.
    CONNEXIO_SDE Connexio(const char *usuari = "gisuser", const char *contrasenya = "S3cret!")
    {
        CONNEXIO_SDE c{};
        strcpy(c.Servidor, "gis.example.org");
        strcpy(c.Instancia, "5151");
        strcpy(c.Database, "cartography");
        strcpy(c.Usuari, usuari);
        strcpy(c.Contrasenya, contrasenya);
        c.DesarContrasenya = 1;
        return c;
    }

    // A file as an older writer left it, the password masked with the user name.
    std::string Legacy(const char *usuari, const char *contrasenya, const char *desar = "1")
    {
        char mascara[64], lletres[160];
        // The mask can turn a character into a zero byte, so both calls use the plain password's
        // length. A null desar leaves its key out altogether.
        EmmascaraContrasenya(mascara, contrasenya, strlen(contrasenya), usuari);
        BytesALletres(lletres, reinterpret_cast<const unsigned char *>(mascara), strlen(contrasenya));
        return std::string("[SDE]\nVers=1\nSubVers=1\nServidor=gis.example.org\nInstancia=5151\nUsuari=") + usuari +
               "\nContrasenya=" + lletres + (desar ? std::string("\nDesarContrasenya=") + desar : "") +
               "\nDatabase=cartography\n";
    }

    // Hides the base class's Llegeix, which returns a file's text, so the tests qualify that one
    // by its class. The record comes back even when reading fails; *resultat tells which case it
    // is.
    CONNEXIO_SDE Llegeix(const fs::path &f, int *resultat)
    {
        CONNEXIO_SDE c{};
        strcpy(c.NomFitxerSDS, Nom(f).c_str());
        *resultat = LlegeixFitxerSDS(&c, false);
        return c;
    }
};

TEST_F(FitxerSDS, LettersOfTheMaskedBytes)
{
    char lletres[16], bytes[16];
    // The high half of the byte comes first, counted from A: 'a' is 0x61, so 6 gives G and 1 gives
    // B.
    EXPECT_STREQ(BytesALletres(lletres, reinterpret_cast<const unsigned char *>("abc"), 3), "GBGCGD");
    EXPECT_EQ(LletresABytes(bytes, sizeof bytes, "GBGCGD"), 3);
    EXPECT_STREQ(bytes, "abc");
    // A character equal to the user name's at its place masks to 0: "AA", and back.
    char m[8];
    EmmascaraContrasenya(m, "xb", 2, "xy");
    EXPECT_EQ(m[0], 0);
    BytesALletres(lletres, reinterpret_cast<const unsigned char *>(m), 2);
    // The second byte is 'b' ^ 'y', 0x62 ^ 0x79 = 0x1B, hence "BL" after the "AA".
    EXPECT_STREQ(lletres, "AABL");
    char b[8], clar[8];
    ASSERT_EQ(LletresABytes(b, sizeof b, lletres), 2);
    // The count 2 is passed on because b starts with a zero and strlen would give 0. Masking again
    // with the same name restores the text.
    EmmascaraContrasenya(clar, b, 2, "xy");
    EXPECT_STREQ(clar, "xb");
    // Anything but whole pairs of A to P that fit is not a password.
    for (const char *dolent : {"ABC", "AQ", "aa", "A!"})
        EXPECT_EQ(LletresABytes(b, sizeof b, dolent), -1) << dolent;
    // Room is kept for a terminating null: 8 letters make 4 bytes and need 5 places, while 6
    // letters make 3 and fit in 4.
    EXPECT_EQ(LletresABytes(b, 4, "AAAAAAAA"), -1);
    EXPECT_EQ(LletresABytes(b, 4, "AAAAAA"), 3);
}

TEST_F(FitxerSDS, WrittenWithoutThePasswordAndReadBack)
{
    CONNEXIO_SDE c = Connexio();
    ASSERT_EQ(CreaLlistaCapesSDE(&c, 2), 0);
    strcpy(c.Capes[0].NomCapa, "GIS.ROADS");
    c.Capes[0].Tipus = 2;
    strcpy(c.Capes[1].NomCapa, "GIS.DEM");
    c.Capes[1].Tipus = 4;
    // An older file of the same name held a password and a longer list.
    EscriuTextWindows(dir / "c.sds", Legacy("gisuser", "old") + "Layer1=a\nTipus1=1\nLayer2=b\nLayer3=c\nTipus3=3\n");
    // The new list has two layers, so the earlier file's Layer3, Tipus3 and Contrasenya must be
    // removed, since nothing overwrites them.
    ASSERT_EQ(DesaFitxerSDS(Nom("c.sds").c_str(), &c, false), 1);
    AlliberaLlistaCapesSDE(&c);

    auto claus = kxsuport::ClausConfigparser(dir, dir / "c.sds");
    const std::map<std::string, std::string> esperat = {
        {"[SDE]Vers", "1"},          {"[SDE]SubVers", "1"},        {"[SDE]Servidor", "gis.example.org"},
        {"[SDE]Instancia", "5151"},  {"[SDE]Usuari", "gisuser"},   {"[SDE]DesarContrasenya", "0"},
        {"[SDE]Database", "cartography"}, {"[SDE]Layer1", "GIS.ROADS"}, {"[SDE]Tipus1", "2"},
        {"[SDE]Layer2", "GIS.DEM"},  {"[SDE]Tipus2", "4"}};
    // Comparing whole maps also catches a key too many, such as a leftover one.
    EXPECT_EQ(claus, esperat);
    struct stat st;
    ASSERT_EQ(stat((dir / "c.sds").c_str(), &st), 0);
    // Reading and writing for the owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    int r = 0;
    CONNEXIO_SDE l = Llegeix(dir / "c.sds", &r);
    ASSERT_EQ(r, 1);
    EXPECT_STREQ(l.Servidor, "gis.example.org");
    EXPECT_STREQ(l.Instancia, "5151");
    EXPECT_STREQ(l.Usuari, "gisuser");
    EXPECT_STREQ(l.Database, "cartography");
    EXPECT_STREQ(l.Contrasenya, "");
    EXPECT_EQ(l.DesarContrasenya, 0);
    EXPECT_EQ(l.Capes, nullptr);
    ASSERT_EQ(LlegeixCapesFitxerSDS(&l), 0);
    ASSERT_EQ(l.NCapes, 2);
    EXPECT_STREQ(l.Capes[0].NomCapa, "GIS.ROADS");
    EXPECT_EQ(l.Capes[1].Tipus, 4);
    AlliberaLlistaCapesSDE(&l);
    EXPECT_TRUE(Caixes().empty());
}

// Values from the server with a line break would add a stored password: refused with the file
// named, and an earlier file stays as it was.
TEST_F(FitxerSDS, ValuesWithLineBreaksAddNoKeys)
{
    const std::string abans = "[SDE]\nVers=1\nSubVers=1\nServidor=gis.example.org\nUsuari=gisuser\n";
    const struct
    {
        const char *servidor, *capa;
    } casos[] = {{"s\r\nContrasenya=ABAB", "GIS.ROADS"},
                 {"gis.example.org", "GIS.ROADS\r\nContrasenya=ABAB"},
                 {"gis.example.org", "GIS.ROADS\n[SDE2]"}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.capa);
        EscriuTextWindows(dir / "c.sds", abans);
        const std::string original = kxsuport::ProvaAmbMissatges::Llegeix(dir / "c.sds");
        CONNEXIO_SDE k = Connexio();
        strcpy(k.Servidor, c.servidor);
        ASSERT_EQ(CreaLlistaCapesSDE(&k, 1), 0);
        strcpy(k.Capes[0].NomCapa, c.capa);
        KxGravadoraBuida();
        EXPECT_EQ(DesaFitxerSDS(Nom("c.sds").c_str(), &k, false), 0);
        AlliberaLlistaCapesSDE(&k);
        EXPECT_EQ(Caixes(), std::vector<std::string>{
                                FormataMissatge(msg_general::Salt_linia_valor_INI_s, Nom("c.sds").c_str())});
        // Drops whatever the refused write may have left in the cache, so that the checks below
        // see the file on disk.
        ReiniciaCacheINI();
        EXPECT_EQ(kxsuport::ProvaAmbMissatges::Llegeix(dir / "c.sds"), original);
        int r = 0;
        CONNEXIO_SDE l = Llegeix(dir / "c.sds", &r);
        EXPECT_STREQ(l.Contrasenya, "");
        EXPECT_EQ(l.DesarContrasenya, 0);
    }
}

// 1.0 and 1.1 are accepted, 1.2 and 2.0 refused without a box, and the variant key alters neither
// outcome.
TEST_F(FitxerSDS, VersionsUpToOnePointOne)
{
    struct CAS
    {
        const char *versio;
        int resultat;
    } casos[] = {
        {"Vers=1\nSubVers=2\n", 0},         {"Vers=2\nSubVers=0\n", 0}, {"Vers=1\nSubVers=0\n", 1},
        {"Vers=1\nSubVers=1\nvariant=z\n", 1}, {"Vers=1\nSubVers=2\nvariant=a\n", 0},
    };
    int i = 0;
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.versio);
        const fs::path f = dir / ("v" + std::to_string(i++) + ".sds");
        EscriuTextWindows(f, std::string("[SDE]\n") + c.versio + "Servidor= srv \nUsuari=u\n");
        // Starts at a value that no row expects, so a result left unset shows up.
        int r = -1;
        CONNEXIO_SDE l = Llegeix(f, &r);
        EXPECT_EQ(r, c.resultat);
        EXPECT_STREQ(l.Servidor, c.resultat ? "srv" : "");
        CONNEXIO_SDE n{};
        strcpy(n.NomFitxerSDS, Nom(f).c_str());
        // With true the version is judged but the server stays blank, even for an accepted file.
        EXPECT_EQ(LlegeixFitxerSDS(&n, true), c.resultat);
        EXPECT_STREQ(n.Servidor, "");
    }
    CONNEXIO_SDE absent{};
    strcpy(absent.NomFitxerSDS, Nom("absent.sds").c_str());
    EXPECT_EQ(LlegeixFitxerSDS(&absent, false), 0);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(FitxerSDS, LegacyStoredPasswords)
{
    struct CAS
    {
        const char *nom;
        std::string text;
        // Only points to its text, so k39 has to be declared before casos and outlive it.
        const char *contrasenya;
        uint8_t desar;
        bool missatge;
    };
    const std::string k39(39, 'k');
    const std::string l80 = "[SDE]\nVers=1\nSubVers=1\nUsuari=u\nContrasenya=" + std::string(80, 'B') + "\n";
    // A password that cannot be decoded does not fail the reading: the result stays 1, the
    // password is blank and one box names the file. 39 characters are read whole, but 80 letters,
    // or 40 bytes, are refused. In "gxs" against "gisuser" the first and third characters match,
    // so the letters are "AABBAA".
    const CAS casos[] = {
        {"stored", Legacy("gisuser", "S3cret!"), "S3cret!", 1, false},
        {"a letter equal to the user's", Legacy("gisuser", "gxs"), "gxs", 1, false},
        {"stored, not to be kept", Legacy("gisuser", "S3cret!", "0"), "S3cret!", 0, false},
        {"no choice written", Legacy("gisuser", "S3cret!", nullptr), "S3cret!", 0, false},
        {"39 characters", Legacy("u", k39.c_str()), k39.c_str(), 1, false},
        {"80 letters", l80, "", 0, true},
        {"an odd count", "[SDE]\nVers=1\nSubVers=1\nUsuari=u\nContrasenya=ABC\nDesarContrasenya=1\n", "", 1, true},
        {"letters past P", "[SDE]\nVers=1\nSubVers=1\nUsuari=u\nContrasenya=AZ\n", "", 0, true},
    };
    int i = 0;
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        KxGravadoraBuida();
        const fs::path f = dir / ("p" + std::to_string(i++) + ".sds");
        EscriuTextWindows(f, c.text);
        int r = 0;
        CONNEXIO_SDE l = Llegeix(f, &r);
        EXPECT_EQ(r, 1);
        EXPECT_STREQ(l.Contrasenya, c.contrasenya);
        EXPECT_EQ(l.DesarContrasenya, c.desar);
        ASSERT_EQ(Caixes().size(), c.missatge ? 1u : 0u);
        if (c.missatge)
        {
            EXPECT_NE(Caixes()[0].find(Nom(f)), std::string::npos) << Caixes()[0];
        }
    }
}

// Why no password is written: the user name that masks it is in the same file, so three lines
// of Python give it back.
TEST_F(FitxerSDS, AMaskedPasswordIsRecoveredFromTheFileAlone)
{
    EscriuTextWindows(dir / "legacy.sds", Legacy("gisuser", "S3cret!"));
    // Each pair of letters becomes a byte again and is combined by exclusive or with the user
    // name's character at that place: "DE" is 0x34, and 0x34 ^ 0x67 ('g') is 0x53, 'S'.
    const std::string programa =
        "import configparser, sys\n"
        "c = configparser.ConfigParser(); c.optionxform = str; c.read(sys.argv[1]); s = c['SDE']; l = s['Contrasenya']\n"
        "print(''.join(chr(((ord(l[2*i])-65)*16 + ord(l[2*i+1])-65) ^ ord(s['Usuari'][i % len(s['Usuari'])])) "
        "for i in range(len(l)//2)))\n";
    EXPECT_EQ(Python(programa, {(dir / "legacy.sds").string()}), "S3cret!\n");
}
} // namespace
