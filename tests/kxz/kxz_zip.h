// Zip packages made for the tests by independent writers (Python's zipfile through
// zlib_tool.py, Info-ZIP's zip), and a fixture with private drive, temporary folder and registry.
#pragma once

#include "kxz_support.h"

#include "general/paths.h"
#include "win32/registry.h"

#include <sys/stat.h>

namespace kxztest
{
struct MEMBRE_ZIP
{
    std::string nom; // UTF-8; a folder ends in "/"
    std::string dades;
    std::string quan = "20190228233010";
    uint32_t atributs = 0x20;
    bool emmagatzemat = false;
    bool zip64 = false;
    bool cp850 = false; // the name in code page 850 without the UTF-8 flag
    // With a code page: the name in it without the UTF-8 flag, as made on MS-DOS, and an Info-ZIP
    // Unicode Path extra field holding `nom_unicode` with the raw name's CRC (or a wrong one).
    std::string codi_brut = std::string();
    std::string nom_unicode = std::string();
    bool crc_unicode_bo = true;
};

inline MEMBRE_ZIP Carpeta(const std::string &nom)
{
    MEMBRE_ZIP m;
    m.nom = nom;
    m.atributs = 0x10;
    m.emmagatzemat = true;
    return m;
}

// Writes the zip with Python's zipfile; false (with the tool's output) when it failed.
inline ::testing::AssertionResult FesZipPython(const fs::path &zip, const std::vector<MEMBRE_ZIP> &membres,
                                               const fs::path &treball)
{
    fs::create_directories(treball);
    std::string spec;
    for (size_t i = 0; i < membres.size(); ++i)
    {
        const MEMBRE_ZIP &m = membres[i];
        std::string font = "-";
        if (!m.dades.empty())
        {
            fs::path p = treball / ("m" + std::to_string(i));
            EscriuFitxer(p, m.dades);
            font = p.string();
        }
        spec += m.nom + "\t" + font + "\t" + m.quan + "\t" + std::to_string(m.atributs) + "\t" +
                (m.emmagatzemat ? "stored" : "deflated") + "\t" + (m.zip64 ? "zip64" : "-") + "\t" +
                (!m.codi_brut.empty() ? "extra:" + m.codi_brut + ":" + (m.crc_unicode_bo ? "good" : "bad") +
                                            ":" + m.nom_unicode
                 : m.cp850 ? std::string("cp850")
                           : std::string("utf8")) +
                "\n";
    }
    EscriuFitxer(treball / "spec.txt", spec);
    std::string s;
    if (Executa(EinaZlib() + " mkzip " + Cometes(zip) + " " + Cometes(treball / "spec.txt"), &s) != 0)
        return ::testing::AssertionFailure() << s;
    return ::testing::AssertionSuccess();
}

// Local last-write time of a file, as "yyyymmdd hhmmss".
inline std::string DataLocalFitxer(const fs::path &p)
{
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return "absent";
    struct tm t;
    localtime_r(&st.st_mtime, &t);
    char s[32];
    snprintf(s, sizeof s, "%04d%02d%02d %02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min, t.tm_sec);
    return s;
}

// Every file below the folder, relative, sorted.
inline std::vector<std::string> FitxersSota(const fs::path &carpeta)
{
    std::vector<std::string> v;
    if (!fs::exists(carpeta)) return v;
    for (const auto &e : fs::recursive_directory_iterator(carpeta))
        if (e.is_regular_file()) v.push_back(fs::relative(e.path(), carpeta).string());
    std::sort(v.begin(), v.end());
    return v;
}

// Drive C:, the temporary folder and the registry of the test lie in the test's folder.
class ZipKxzTest : public KxzTest
{
  protected:
    fs::path desti, temporal;

    void SetUp() override
    {
        KxzTest::SetUp();
        unitats.Unitat('C', dir / "drive_c");
        unitats.Registre(dir / "registry.reg");
        temporal = dir / "tmp";
        fs::create_directories(temporal);
        FixaDirectoriTemporal((Windows(temporal) + "\\").c_str());
        desti = dir / "desti";
        fs::create_directories(desti);
    }

    void TearDown() override
    {
        OblidaDirectoriTemporal();
        KxzTest::TearDown();
    }
};
} // namespace kxztest
