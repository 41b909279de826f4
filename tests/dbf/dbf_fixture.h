// Common ground of the table-engine tests: the shared ground of helpers/message_fixture.h with
// every process-wide value of the table engine reset, and helpers to write fixtures with the
// independent tools and read them back.
#pragma once

#include "helpers/layer_state.h"
#include "helpers/message_fixture.h"
#include "helpers/layer_tables.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_memory_table.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_settings.h"
#include "general/charsets.h"
#include "general/dialog_helpers.h"
#include "general/file_state.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/strings.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kxdbf
{
namespace fs = std::filesystem;

inline void ReiniciaTot()
{
    kxsuport::ReiniciaEstatCapes();
}

// The fields of a table (name, type, width, decimals), laid out but not written.
struct DEFINICIO_CAMP
{
    const char *nom;
    char tipus;
    uint32_t amplada;
    uint8_t decimals;
};

class DbfTest : public kxsuport::ProvaAmbMissatges
{
  protected:
    DbfTest() : ProvaAmbMissatges({"kx_dbf_"}) {}
    void ReiniciaEstatProva() override { ReiniciaTot(); }

    // The text of message `n` as the tables give it.
    static std::string Msg(uint16_t n) { return stb(1, n, 3); }
    // Message n filled with one text argument.
    static std::string MsgS(uint16_t n, const std::string &s)
    {
        char text[2048];
        snprintf(text, sizeof text, stb(1, n, 3), s.c_str());
        return text;
    }

    // A replacement of a rewritten file ("~kx....tmp") left in the test's folder.
    bool TemporalQueda() const
    {
        for (const auto &e : fs::directory_iterator(dir))
        {
            const std::string n = e.path().filename().string();
            if (n.rfind("~kx", 0) == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0)
                return true;
        }
        return false;
    }

    // Writes a table with Python's dbf package: `camps` in its field syntax, `opcions` more
    // arguments of dbf.Table (", codepage='cp850'"), `ompliment` the lines that fill the open
    // table `t`. False when the writer failed or is missing.
    bool CreaTaulaPythonAmb(const fs::path &fitxer, const std::string &camps, const std::string &opcions,
                            const std::string &ompliment) const
    {
        return kxsuport::CreaTaulaDbfPython(dir, fitxer, camps, opcions, ompliment);
    }
    // `nom` with the rows of `files`, a Python iterable of tuples.
    bool CreaTaulaPython(const std::string &nom, const std::string &camps, const std::string &files,
                         const std::string &opcions = "") const
    {
        return CreaTaulaPythonAmb(dir / nom, camps, opcions, "for r in " + files + ":\n    t.append(r)\n");
    }
    // `fitxer` in the code page given with the rows given as Python tuples; the records named in
    // `esborrats` are marked deleted.
    bool EscriuTaulaPython(const char *fitxer, const std::string &camps,
                           const std::vector<std::string> &files, const std::string &pagina = "cp1252",
                           const std::vector<int> &esborrats = {}) const
    {
        std::string ompliment;
        for (const std::string &f : files)
            ompliment += "t.append(" + f + ")\n";
        for (int r : esborrats)
            ompliment += "dbf.delete(t[" + std::to_string(r) + "])\n";
        return CreaTaulaPythonAmb(dir / fitxer, camps, ", codepage='" + pagina + "'", ompliment);
    }

    // dbfread's raw bytes of one field over all records, joined by '|'.
    std::string ValorsDbfRead(const std::string &nom, const std::string &camp,
                              const char *codificacio = "latin-1") const
    {
        return Python("from dbfread import DBF\n"
                      "t = DBF(r'" +
                      (dir / nom).string() +
                      "', raw=True)\n"
                      "print('|'.join(r['" +
                      camp + "'].decode('" + codificacio + "') for r in t))\n");
    }

    // Writes `nom` with the fields and whole record texts given; `driver`, when not negative,
    // is its language-driver byte.
    void EscriuTaulaDefinida(const char *nom, const std::vector<DEFINICIO_CAMP> &camps,
                             const std::vector<std::string> &regs, int driver = -1);
};

// A table of the given fields, laid out but not written.
inline BASE_DADES_XP *CreaTaula(const std::vector<DEFINICIO_CAMP> &camps)
{
    BASE_DADES_XP *bd = CreaBDXP(static_cast<uint32_t>(camps.size()));
    for (size_t i = 0; bd && i < camps.size(); i++)
        AssignaCampBDXP(&bd->Camp[i], camps[i].nom, nullptr, camps[i].tipus, camps[i].amplada,
                        camps[i].decimals, 1);
    return bd;
}

// Writes a new table with the records given as whole record texts (deletion byte included).
inline bool EscriuTaula(BASE_DADES_XP *bd, const std::string &nom, const std::vector<std::string> &registres)
{
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    if (CreaNouFitxerDBF(bd, nom.c_str(), 0) != 1) return false;
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    if (ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) != 0) return false;
    bool ok = true;
    for (size_t r = 0; r < registres.size(); r++)
        ok = ok && EscriuRegistreDBF(bd, static_cast<uint32_t>(r), registres[r].data()) == 1;
    bd->nregistres = static_cast<uint32_t>(registres.size());
    ok = ok && EscriuNRegistresDBF(bd) == 1;
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    return ok;
}

inline void DbfTest::EscriuTaulaDefinida(const char *nom, const std::vector<DEFINICIO_CAMP> &camps,
                                         const std::vector<std::string> &regs, int driver)
{
    BASE_DADES_XP *bd = CreaTaula(camps);
    if (driver >= 0) bd->JocCaracters = static_cast<uint8_t>(driver);
    ASSERT_TRUE(EscriuTaula(bd, Nom(nom), regs));
    AlliberaBDXP(bd);
}

// A text cut or padded with blanks to width w, aligned left or right.
inline std::string Esquerra(const std::string &s, size_t w)
{
    std::string r = s;
    r.resize(w, ' ');
    return r;
}
inline std::string Dreta(const std::string &s, size_t w)
{
    return std::string(w > s.size() ? w - s.size() : 0, ' ') + s;
}
} // namespace kxdbf
