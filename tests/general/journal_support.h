// The fixture of the tests of journals that this library did not write, or that other processes
// and users act on: a layer's folder, a folder elsewhere that nothing may touch, journals planted
// in the layer's journals' folder, a use of a file within a bound of time.
#pragma once

#include "general/files_support.h"

#include "general/file_protection.h"
#include "general/file_system.h"
#include "general/journal_disk.h"
#include "general/journal_text.h"
#include "general/message_hooks.h"
#include "kx_test_unprivileged.h"

#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kxdiaris_prova
{
using namespace kxfitxers;
const char ID[] = "7ffffff0-1";

// Ends the test process when a use of a folder does not return within its bound: a hang fails the
// test instead of holding the run.
class VIGILANT
{
  public:
    explicit VIGILANT(int segons)
        : fil([this, segons]
              {
                  for (int i = 0; i < segons * 20 && !acabat.load(); i++)
                      std::this_thread::sleep_for(std::chrono::milliseconds(50));
                  if (!acabat.load())
                  {
                      fprintf(stderr, "a use of the folder did not return within %d s\n", segons);
                      _exit(3);
                  }
              })
    {
    }
    ~VIGILANT()
    {
        acabat = true;
        fil.join();
    }

  private:
    std::atomic<bool> acabat{false};
    std::thread fil;
};

class DiarisAliensTest : public FitxersTest
{
  public:
    fs::path capa, fora, diaris;

    void SetUp() override
    {
        FitxersTest::SetUp();
        capa = q / "capa";
        fora = q / "elsewhere";
        diaris = capa / "~kxjournal";
        fs::create_directories(capa);
        fs::create_directories(fora);
        Escriu(capa / "x.arc", "arcs of before");
        Escriu(capa / "xA.dbf", "table of before");
        Escriu(capa / "altre.txt", "another layer's file");
        Escriu(capa / "notes.txt", "the user's notes");
        for (const char *n : {"sentinel.txt", "sentinel.rel", "sentinelA.dbf", "precious.dbf"})
            Escriu(fora / n, std::string("outside: ") + n);
        FixaEsperaBloqueigDiaris(200);
    }

    void TearDown() override
    {
        ReiniciaEsperaBloqueigDiaris();
        FitxersTest::TearDown();
    }

    std::string N(const char *nom) const { return W(capa / nom); }

    // The user "nobody" reaches the folder `p` (as root: the test's folders are private).
    void ObertPerAAltres(const fs::path &p) const
    {
        for (fs::path c = p;; c = c.parent_path())
        {
            struct stat st;
            if (stat(c.c_str(), &st) == 0) chmod(c.c_str(), (st.st_mode & 07777) | 0005);
            if (c == dir || c == c.parent_path()) break;
        }
    }

    // Every entry below a folder, with the bytes of its files and the text of its links.
    static std::string Instantania(const fs::path &arrel)
    {
        std::vector<std::string> v;
        for (auto it = fs::recursive_directory_iterator(arrel); it != fs::recursive_directory_iterator(); ++it)
        {
            const fs::path &p = it->path();
            std::string e = fs::relative(p, arrel).string();
            // The lock of this user's journals' folder, its own, stays while the folder does.
            if (p.filename() == "lock" && p.parent_path().filename() == "~kxjournal") continue;
            if (fs::is_symlink(p))
                e += " -> " + fs::read_symlink(p).string();
            else if (fs::is_regular_file(p))
                // A huge file by its size: its bytes are not the point.
                e += fs::file_size(p) > (1u << 20) ? ": " + std::to_string(fs::file_size(p)) + " bytes" : ": " + Llegeix(p);
            else if (fs::is_directory(p))
                e += "/";
            else
                e += " (special)";
            v.push_back(e);
        }
        std::sort(v.begin(), v.end());
        std::string s;
        for (const std::string &e : v)
            s += e + "\n";
        return s;
    }

    std::string TextCaixes() const
    {
        std::string s;
        for (const std::string &c : Caixes())
            s += "[" + c + "]\n";
        return s;
    }

    static std::string Diari(const std::string &linies, const char *capcalera = CAPCALERA_DIARI)
    {
        return std::string(capcalera) + "P 2147483632 1\n" + linies;
    }

    void Planta(const std::string &text) const
    {
        fs::create_directories(diaris);
        Escriu(diaris / (std::string(ID) + ".journal"), text);
    }

    // Uses the file `nom` of the layer's folder as any reading would, within a bound of time.
    int Usa(const char *nom) const
    {
        // A call of its own: a refusal told by an earlier one is told again.
        OblidaRefusCami();
        VIGILANT v(10);
        return ComprovaAccesFitxer(N(nom).c_str(), 0);
    }
};

} // namespace kxdiaris_prova
