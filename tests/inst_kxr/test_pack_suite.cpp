// The package that the built setup program carries: taken out of the program's own image and
// listed, by the library and by an independent reader of the package layout (Python).
#include "inst_kxr_support.h"

#include "general/messages.h"
#include "kxz/directory.h"
#include "kxz/embedded.h"
#include "kxz/unpack.h"
#include "win32/paths.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

using namespace insttest;

namespace
{
uint32_t U32(const Bytes &b, size_t p)
{
    return b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (static_cast<uint32_t>(b[p + 3]) << 24);
}

Bytes LlegeixSencer(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    Bytes b(static_cast<size_t>(fs::file_size(p)));
    f.read(reinterpret_cast<char *>(b.data()), static_cast<std::streamsize>(b.size()));
    return b;
}

// The image linked into the program: the archive name in its 16-byte field, then ten pieces, the
// first of which begins with the package's header. Empty when the program holds none.
Bytes ImatgeDelPrograma(const Bytes &programa)
{
    const char nom[16] = "inst_kxr.kxz";
    const uint8_t *inici = programa.data(), *fi = programa.data() + programa.size();
    for (const uint8_t *q = inici; q < fi;)
    {
        const void *trobat = memmem(q, static_cast<size_t>(fi - q), nom, sizeof nom);
        if (!trobat) break;
        const size_t p = static_cast<size_t>(static_cast<const uint8_t *>(trobat) - inici);
        q = inici + p + 1;
        if (p + 16 + 4 + 8 > programa.size() || memcmp(programa.data() + p + 20, "KXZ 1.0", 7) != 0) continue;
        size_t final = p + 16;
        bool ok = true;
        for (int i = 0; ok && i < 10; ++i)
        {
            ok = final + 4 <= programa.size() && U32(programa, final) <= programa.size() - final - 4;
            if (ok) final += 4 + U32(programa, final);
        }
        if (ok)
            return Bytes(programa.begin() + static_cast<std::ptrdiff_t>(p),
                         programa.begin() + static_cast<std::ptrdiff_t>(final));
    }
    return Bytes();
}

std::string Executa(const std::string &ordre, int &codi)
{
    FILE *p = popen((ordre + " 2>&1").c_str(), "r");
    std::string s;
    if (!p)
    {
        codi = -1;
        return s;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        s.append(buf, n);
    int estat = pclose(p);
    codi = WIFEXITED(estat) ? WEXITSTATUS(estat) : -1;
    return s;
}
} // namespace

TEST(PaquetSuite, TheProgramsOwnPackageStoresEveryMemberWithPathMode2)
{
    const fs::path dir = CarpetaPrivada();
    Bytes imatge = ImatgeDelPrograma(LlegeixSencer(INST_KXR_EXE));
    ASSERT_FALSE(imatge.empty()) << "no package image in " << INST_KXR_EXE;

    FinalitzaStb();
    ASSERT_EQ(
        0, IniciaStb(KxRutaAWindows(KX_DATA_DIR "/kx_test.exe").c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2));
    ASSERT_EQ(0, EstableixArxiuIncrustat(imatge.data(), imatge.size()));
    const std::string paquet = KxRutaAWindows((dir / "inst_kxr.kxz").string());
    ASSERT_EQ(0, EscriuArxiuIncrustat(paquet.c_str()));
    ReiniciaArxiuIncrustat();

    FILE *f = fopen((dir / "inst_kxr.kxz").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    DIRECTORI_KXZ *d = LlegeixDirectoriKXZ(f);
    fclose(f);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(1, d->VersioMajor);
    EXPECT_EQ(0, d->VersioMinor);
    std::set<std::string> noms;
    for (uint32_t i = 0; i < d->nEntrades; ++i)
    {
        EXPECT_EQ(MODE_CAMI_SENSE_DIRECTORI_COMU, d->Entrada[i].ModeCami) << d->Entrada[i].NomDesat;
        noms.insert(d->Entrada[i].NomDesat);
    }
    AlliberaDirectoriKXZ(d);
    FinalitzaStb();
    // The message tables and the sample suite, folders below it by their stored paths.
    for (const char *nom :
         {"general.DST", "inst_kxr.sca", "metadata.STB", "DO32.exe", "KeraXon.par", "Maps\\Demo.kxm",
          "Maps\\FavoriteCollections\\Demo.kxm", "Symbols\\Simbols.dbf", "portada.bmp"})
        EXPECT_EQ(1u, noms.count(nom)) << nom;

    // Read again from its layout by Python: every member inflates to its size and CRC, and the
    // mode byte of every entry is 2.
    int codi = 0;
    std::string s = Executa(std::string("/usr/bin/python3 ") + KX_TEST_DATA +
                                "/kxz/zlib_tool.py kxz-modes '" + (dir / "inst_kxr.kxz").string() + "'",
                            codi);
    ASSERT_EQ(0, codi) << s;
    size_t linies = 0;
    for (size_t p = 0; p < s.size(); p = s.find('\n', p) + 1, ++linies)
        EXPECT_EQ("|2", s.substr(s.find('\n', p) - 2, 2)) << s.substr(p, s.find('\n', p) - p);
    EXPECT_EQ(noms.size(), linies);
    fs::remove_all(dir);
}
