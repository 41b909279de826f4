#include "general/auxiliary_files.h"

#include "general_ui_fixture.h"

using namespace kxui;

namespace
{
class FitxersAuxiliars : public GeneralUiTest
{
  protected:
    std::string Cerca(const char *nom, const std::string &programa, const std::string &usuari)
    {
        char *r = CercaFitxerAuxiliar(nom, programa.empty() ? nullptr : programa.c_str(),
                                      usuari.empty() ? nullptr : usuari.c_str());
        std::string s = r ? r : "<null>";
        free(r);
        return s;
    }
};
} // namespace

TEST_F(FitxersAuxiliars, SearchOrder)
{
    fs::create_directories(dir / "usuari");
    fs::create_directories(dir / "programa" / "NT");
    Escriu(dir / "usuari" / "KeraXon.par", "u");
    Escriu(dir / "programa" / "language.dbf", "p");
    std::string usuari = Windows(dir / "usuari");
    std::string programa = Windows(dir / "programa");
    std::string nt = Windows(dir / "programa" / "NT");

    // The user folder first.
    EXPECT_EQ(Cerca("KeraXon.par", programa, usuari), usuari + "\\KeraXon.par");
    // Not there: the program folder, with a last "\NT" dropped when the file is not in it.
    EXPECT_EQ(Cerca("language.dbf", nt, usuari), programa + "\\language.dbf");
    // Nowhere: the program folder's name all the same.
    EXPECT_EQ(Cerca("lang_sin.dbf", programa, usuari), programa + "\\lang_sin.dbf");
    // The name itself when it exists.
    std::string propi = Windows(dir / "programa" / "language.dbf");
    EXPECT_EQ(Cerca(propi.c_str(), nt, ""), propi);
    // No program folder: the name as given.
    EXPECT_EQ(Cerca("cap.dbf", "", usuari), "cap.dbf");
    EXPECT_TRUE(Caixes().empty());
}
