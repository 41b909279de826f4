// Common ground of the tests of the XML layer, the HTML texts and the INI texts kept in XML
// nodes: the shared ground of helpers/message_fixture.h with every process-wide value of these
// units reset, and helpers to reach fixtures and run outside checkers.
#pragma once

#include "helpers/message_fixture.h"

#include "general/charsets.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/xml_document.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kxxml
{
namespace fs = std::filesystem;

inline fs::path FixturesXML()
{
    return fs::path(KX_TEST_DATA) / "xml";
}

// The library's (Windows) form of a POSIX path.
inline std::string Windows(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

inline std::string LlegeixBinari(const fs::path &p)
{
    return KxLlegeixFitxerProva(p);
}

inline void EscriuBinari(const fs::path &p, const std::string &bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// Runs a command; its standard output, and its exit status in `estat`.
inline std::string Executa(const std::string &ordre, int *estat = nullptr)
{
    std::string sortida;
    FILE *p = popen(ordre.c_str(), "r");
    if (!p) return sortida;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        sortida.append(buf.data(), n);
    int r = pclose(p);
    if (estat) *estat = WIFEXITED(r) ? WEXITSTATUS(r) : -1;
    return sortida;
}

// A shell word.
inline std::string Cometes(const std::string &s)
{
    std::string r = "'";
    for (char c : s)
    {
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    return r + "'";
}

class XmlTest : public kxsuport::ProvaAmbMissatges
{
  protected:
    XmlTest() : ProvaAmbMissatges({"kx_xml_"}) {}
    void ReiniciaEstatProva() override
    {
        // Nothing may reach the disk from the cache at the end of the process.
        ReiniciaCacheINI();
        ReiniciaEstatBiblioteca();
        ReiniciaXML();
    }
    // Command lines go through the shell here (the fixture's argument-vector form is hidden).
    static std::string Executa(const std::string &ordre, int *estat = nullptr) { return kxxml::Executa(ordre, estat); }

    // The library's name of a fixture or of a file of the private folder.
    static std::string Fixture(const char *nom) { return Windows(FixturesXML() / nom); }
    std::string Privat(const char *nom) const { return Windows(dir / nom); }

    // The text of message `n` as the tables give it.
    static std::string Msg(uint16_t n) { return stb(1, n, 3); }
    // A message filled with one text.
    static std::string Msg(uint16_t n, const std::string &arg)
    {
        char buf[1024];
        snprintf(buf, sizeof buf, stb(1, n, 3), arg.c_str());
        return buf;
    }
};

// A document opened for one test and closed at its end.
struct DocumentObert
{
    DOCUMENT_XML doc;
    DocumentObert() { InicialitzaDocXML(&doc); }
    ~DocumentObert() { TancaDocumentXML(&doc); }
};
} // namespace kxxml
