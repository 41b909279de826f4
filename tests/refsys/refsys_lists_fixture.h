// Reference-system tables of a test's own: the shipped master set copied into a folder, with
// "geodes" and "idofic" tables written by python3-dbf from rows the test gives.
#pragma once

#include "refsys_fixture.h"

#include "helpers/configparser.h"

#include <cstdio>
#include <sstream>

namespace kxsr
{
// A row of a "geodes" table: identifier, description, projection, units, value set, datum,
// output-only.
struct FilaGeodes
{
    std::string id, descripcio, prj, unitats, valprj, datum;
    bool nomes_sortida = false;
};

inline std::string Py(const std::string &s)
{
    return kxsuport::LiteralPython(s);
}

// Runs a python3 program (with the dbf module); true when it ended well.
inline bool ExecutaPython(const fs::path &carpeta, const std::string &programa)
{
    fs::path script = carpeta / "escriu_taula.py";
    std::ofstream(script) << "import dbf\n" << programa;
    std::string ordre = "/usr/bin/python3 '" + script.string() + "'";
    return system(ordre.c_str()) == 0;
}

inline bool EscriuGeodes(const fs::path &cami, const std::vector<FilaGeodes> &files)
{
    std::ostringstream p;
    p << "t = dbf.Table(" << Py(cami.string())
      << ", 'ID_GEODES C(40); DESCGEODES C(254); ID_PRJ C(40); UNITATS C(20); ID_VALPRJ C(40); "
         "ID_DATUM C(40); ID_ELL_ALT C(40); NOMESORTID L', codepage='cp1252')\n"
      << "t.open(dbf.READ_WRITE)\n";
    for (const FilaGeodes &f : files)
        p << "t.append((" << Py(f.id) << ", " << Py(f.descripcio) << ", " << Py(f.prj) << ", "
          << Py(f.unitats) << ", " << Py(f.valprj) << ", " << Py(f.datum) << ", '', "
          << (f.nomes_sortida ? "True" : "False") << "))\n";
    p << "t.close()\n";
    return ExecutaPython(cami.parent_path(), p.str());
}

// An "idofic" table: (alias, identifier) rows; without `amb_id` it lacks the ID_GEODES field.
inline bool EscriuIdofic(const fs::path &cami, const std::vector<std::pair<std::string, std::string>> &files,
                         bool amb_id = true)
{
    std::ostringstream p;
    p << "t = dbf.Table(" << Py(cami.string()) << ", 'PSIDGEODES C(40)" << (amb_id ? "; ID_GEODES C(40)" : "")
      << "', codepage='cp1252')\n"
      << "t.open(dbf.READ_WRITE)\n";
    for (const auto &f : files)
        p << "t.append((" << Py(f.first) << (amb_id ? ", " + Py(f.second) : std::string(",")) << "))\n";
    p << "t.close()\n";
    return ExecutaPython(cami.parent_path(), p.str());
}

class LlistesSistRefTest : public SistRefTest
{
  protected:
    fs::path mestre;

    // The shipped master set in a folder of the test, used as the installed tables.
    void CopiaMestre()
    {
        mestre = dir / "mestre";
        fs::create_directories(mestre);
        for (const fs::directory_entry &e : fs::directory_iterator(KX_DATA_DIR))
        {
            std::string nom = e.path().filename().string();
            if (nom.rfind("m_", 0) == 0)
                fs::copy_file(e.path(), mestre / nom, fs::copy_options::overwrite_existing);
        }
        UsaTaules(mestre);
    }
};
} // namespace kxsr
