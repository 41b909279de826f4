// INI files as a user hands them over: every section and key listed and read, a value and a
// section written, the file written back and read again: the written value comes back and every
// section that held keys still holds some. A file the layer cannot take (a section name left
// open) is refused with its message and left as it was.
//
// A section name may hold a line feed: the header runs from a line that begins with '[' to the
// first ']' after it (comment lines left out), as the layer documents.
//
// Known and left open: text after the ']' of a section header is written back on a line of its
// own (as the layer is documented to do), so a header line such as "[A][B]" comes back as two
// headers, the keys of A moving to B, and "[A][" comes back as a header left open, which makes
// the written file unreadable. Files with such header lines are not held to the checks after the
// write-back.
#include "fuzz_support.h"

#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_text.h"
#include "win32/ui.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const size_t MIDA = 1 << 14;

// True when some section header has more than blanks after its ']' on the line where the ']'
// stands. The header is found as the layer finds it: a line beginning with '[' opens it, and its
// name runs to the first ']' before the next such line, comment lines left out, so that a name
// may hold a line feed.
bool TextDarrereCapcalera(const uint8_t *dades, size_t mida)
{
    // Appended piece by piece: GCC 12 takes "text" + std::string for an overlapping copy.
    std::string text = "\n";
    text.append(reinterpret_cast<const char *>(dades), mida);
    text += '\n';
    for (size_t inici = text.find("\n["); inici != std::string::npos; inici = text.find("\n[", inici + 1))
    {
        const size_t seguent = text.find("\n[", inici + 1);
        const size_t fi = seguent == std::string::npos ? text.size() : seguent;
        size_t tancament = std::string::npos;
        for (size_t i = inici + 2; i < fi; i++)
        {
            if (text[i] == ']')
            {
                tancament = i;
                break;
            }
            // A comment line inside the header is passed over whole.
            if (text[i] == '\n' && i + 1 < fi && text[i + 1] == ';')
            {
                const size_t lf = text.find('\n', i + 1);
                if (lf == std::string::npos || lf >= fi) break;
                i = lf - 1;
            }
        }
        if (tancament == std::string::npos) continue;
        const size_t fi_linia = text.find('\n', tancament);
        const std::string resta = text.substr(tancament + 1, fi_linia - tancament - 1);
        if (resta.find_first_not_of(" \t\r") != std::string::npos) return true;
    }
    return false;
}

std::vector<std::string> Llista(const std::vector<char> &buffer)
{
    std::vector<std::string> v;
    for (const char *s = buffer.data(); *s; s += strlen(s) + 1)
        v.emplace_back(s);
    return v;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    ReiniciaCacheINI();
    const std::string carpeta = kxfuzz::CarpetaNeta("ini");
    const std::string cami = carpeta + "/t.ini";
    if (!kxfuzz::EscriuFitxer(cami, dades, mida)) return 0;
    const std::string nom = kxfuzz::Windows(cami);

    std::vector<char> buffer(MIDA + 2, '\0'), valor(MIDA, '\0');
    LlegeixCadenaINI(nullptr, nullptr, "", buffer.data(), MIDA, nom.c_str());
    const std::vector<std::string> seccions = Llista(buffer);
    std::vector<bool> amb_claus;
    for (size_t i = 0; i < seccions.size() && i < 16; i++)
    {
        const std::string &s = seccions[i];
        amb_claus.push_back(ExisteixSeccioINI(s.c_str(), nom.c_str()));
        LlegeixCadenaINI(s.c_str(), nullptr, "", buffer.data(), MIDA, nom.c_str());
        const std::vector<std::string> claus = Llista(buffer);
        for (size_t j = 0; j < claus.size() && j < 16; j++)
        {
            LlegeixCadenaINI(s.c_str(), claus[j].c_str(), "", valor.data(), valor.size(), nom.c_str());
            char *heap = nullptr;
            GPPS_QL(s.c_str(), claus[j].c_str(), "", valor.data(), 4, nom.c_str(), &heap);
            free(heap);
        }
        size_t necessari = 0;
        LlegeixSeccioINI(s.c_str(), buffer.data(), MIDA, nom.c_str(), &necessari);
    }
    if (EscriuCadenaINI("KxFuzz", "Clau", "valor escrit", nom.c_str()) != 1)
    {
        EscriuCadenaINI(nullptr, nullptr, nullptr, nom.c_str());
        KX_FUZZ_COMPROVA(!KxGravadoraCaixes().empty());
        KX_FUZZ_COMPROVA(kxfuzz::LlegeixFitxer(cami) ==
                         std::string(reinterpret_cast<const char *>(dades), mida));
        ReiniciaCacheINI();
        return 0;
    }
    if (!seccions.empty()) EscriuCadenaINI(seccions[0].c_str(), "KxFuzzClau", "1", nom.c_str());
    // Written back, forgotten and read again from the file.
    EscriuCadenaINI(nullptr, nullptr, nullptr, nom.c_str());
    ReiniciaCacheINI();
    if (TextDarrereCapcalera(dades, mida))
    {
        ReiniciaCacheINI();
        return 0;
    }
    LlegeixCadenaINI("KxFuzz", "Clau", "", valor.data(), valor.size(), nom.c_str());
    KX_FUZZ_COMPROVA(strcmp(valor.data(), "valor escrit") == 0);
    // A section name that may repeat is read occurrence after occurrence: not held to it.
    for (size_t i = 0; i < amb_claus.size(); i++)
        if (amb_claus[i] && ComparaNomsINI(seccions[i].c_str(), NOM_SECCIO_REPETIBLE_INI) != 0)
            KX_FUZZ_COMPROVA(ExisteixSeccioINI(seccions[i].c_str(), nom.c_str()));
    ReiniciaCacheINI();
    return 0;
}
