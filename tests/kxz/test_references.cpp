// The operations on one reference and the path variables: normalisation, preparation against a
// document, suffixes taken away and put back, the "%NAME%" form and its resolution in order.
#include "kxz_references_fixture.h"

#include "general/ini.h"
#include "messages/general.h"

using namespace kxztest;

namespace
{
// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ReferenciaKXZ : public ReferenciesKXZ
{
};

// None of the files named is written first, so normalisation works on the text alone and does not
// ask whether the file exists.
TEST_F(ReferenciaKXZ, NormalisationResolvesAgainstTheDocumentUnlessSigned)
{
    // Result 0 goes with a usable path, 1 with a reference that names no local file: a web
    // address, blanks, or a sign with nothing behind it. A leading "*" or "?" is taken off and
    // what follows is not joined to the document's folder, so "*maps\roads.arc" stays relative.
    struct
    {
        const char *referencia;
        int resultat;
        const char *esperat;
    } casos[] = {
        {"roads.arc", 0, "C:\\work\\maps\\roads.arc"},
        {"  \"data\\roads.arc\"\r\n", 0, "C:\\work\\maps\\data\\roads.arc"},
        {"..\\base\\x.img", 0, "C:\\work\\base\\x.img"},
        {"*maps\\roads.arc", 0, "maps\\roads.arc"},
        {"?C:\\other\\x.doc", 0, "C:\\other\\x.doc"},
        {"D:\\gis\\x.arc", 0, "D:\\gis\\x.arc"},
        {"http://server/x.arc", 1, nullptr},
        {"   ", 1, nullptr},
        {"*", 1, nullptr},
    };
    for (const auto &c : casos)
    {
        // The reference is changed in place, so each row works on its own writable copy.
        char r[MIDA_REFERENCIA_KXZ];
        strcpy(r, c.referencia);
        EXPECT_EQ(c.resultat, NormalitzaReferenciaFitxer(r, "C:\\work\\maps\\m.kxm")) << c.referencia;
        if (c.esperat)
        {
            EXPECT_STREQ(c.esperat, r) << c.referencia;
        }
    }
    // A resolution past 260 characters is refused, not cut.
    char llarg[MIDA_REFERENCIA_KXZ];
    // The name has 250 + 4 = 254 characters and would fit by itself. With the 13 of
    // "C:\work\maps\" in front it reaches 267.
    std::string nom(250, 'a');
    strcpy(llarg, (nom + ".arc").c_str());
    EXPECT_EQ(1, NormalitzaReferenciaFitxer(llarg, "C:\\work\\maps\\m.kxm"));
}

// Preparation goes further than normalisation: it also takes suffixes off and gives 1 when the
// file is not on the disk, so the files have to be written first.
TEST_F(ReferenciaKXZ, PreparationKeepsTheFileNameAndTestsThatItExists)
{
    Text("C:\\maps\\data\\photo.jpg", "jpg");
    Text("C:\\maps\\page.htm", "<html>");
    Text("C:\\maps\\a.dbf", "dbf");
    Text("C:\\other\\x.doc", "doc");
    // This file exists, so the result 1 for "notes" below does not come from a missing file. It is
    // the one row without an extension.
    Text("C:\\maps\\notes", "notes");
    // Creates a real folder "R1", so that cutting "data/R1/b.dbf" at "/R" would lose the file.
    Text("C:\\maps\\data/R1\\b.dbf", "dbf");
    // The trailing blanks of the first row are those of a padded table field. "a.dbf /R12" loses
    // its suffix because a space stands before the "/R", unlike in the path below it.
    struct
    {
        const char *referencia;
        int resultat;
        const char *esperat;
    } casos[] = {
        {"data\\photo.jpg          ", 0, "C:\\maps\\data\\photo.jpg"},
        {"data/photo.jpg", 0, "C:\\maps\\data\\photo.jpg"},
        {"page.htm#part2", 0, "C:\\maps\\page.htm"},
        {"a.dbf /R12", 0, "C:\\maps\\a.dbf"},
        // A "/R" inside a path written with "/" is part of the path.
        {"data/R1/b.dbf", 0, "C:\\maps\\data\\R1\\b.dbf"},
        {"*C:\\other\\x.doc", 0, "C:\\other\\x.doc"},
        {"notes", 1, nullptr},
        {"http://www.example.org/a.jpg", 1, nullptr},
        {"data\\missing.jpg", 1, nullptr},
    };
    for (const auto &c : casos)
    {
        char r[MIDA_REFERENCIA_KXZ];
        strcpy(r, c.referencia);
        // Only the folder of the base counts here: "t.dbf" itself is not written by this test.
        EXPECT_EQ(c.resultat, PreparaReferenciaFitxer(r, "C:\\maps\\t.dbf", nullptr)) << c.referencia;
        if (c.esperat)
        {
            EXPECT_STREQ(c.esperat, r) << c.referencia;
        }
    }
    // Without a base the reference is only prepared.
    char r[MIDA_REFERENCIA_KXZ] = " \"dir/page.htm#top\" ";
    // "dir\page.htm" does not exist, and the result is still 0: with no base there is no test on
    // the disk. Blanks, quotes and fragment are removed and "/" becomes "\".
    EXPECT_EQ(0, PreparaReferenciaFitxer(r, nullptr, nullptr));
    EXPECT_STREQ("dir\\page.htm", r);
}

// Follows the path of a rewritten reference: cut the suffix, change the name, put the suffix back,
// and read the result again.
TEST_F(ReferenciaKXZ, SuffixesComeOffAndGoBack)
{
    // The columns are the steps in order: the reference, the reference without its suffix, the
    // name that replaces it, and that name with the suffix of the first column. For
    // "<ARG=-v>tool.exe" the removed part stands in front and goes back in front.
    struct
    {
        const char *referencia;
        const char *sense_sufix;
        const char *nou_nom;
        const char *restaurat;
    } casos[] = {
        {"page.htm#part2", "page.htm", "x\\page.htm", "x\\page.htm#part2"},
        {"Page.HTML#a", "Page.HTML", "p.HTML", "p.HTML#a"},
        // A "#" followed by a separator or a dot belongs to the name.
        {"dir#1\\page.htm", "dir#1\\page.htm", "y.htm", "y.htm"},
        {"a.dbf /R12", "a.dbf", "z\\a.dbf", "z\\a.dbf /R12"},
        {"<ARG=-v>tool.exe", "tool.exe", "bin\\tool.exe", "<ARG=-v>bin\\tool.exe"},
        {"plain.arc", "plain.arc", "q.arc", "q.arc"},
    };
    for (const auto &c : casos)
    {
        char ext[8];
        // Taken from the untouched reference; the same extension then serves for cutting and for
        // restoring.
        DonaExtensioReferencia(ext, sizeof ext, c.referencia);
        char r[MIDA_REFERENCIA_KXZ];
        strcpy(r, c.referencia);
        // The returned pointer is compared, not the buffer passed in.
        EXPECT_STREQ(c.sense_sufix, TreuSufixReferencia(r, ext)) << c.referencia;
        char s[MIDA_REFERENCIA_KXZ];
        strcpy(s, c.nou_nom);
        // The suffix is taken from the original reference, which is why `c.referencia` is passed
        // and not the shortened `r`.
        EXPECT_STREQ(c.restaurat, RestauraSufixReferencia(s, c.referencia, ext)) << c.referencia;
        // The restored reference is read back as the same file.
        char de_nou[MIDA_REFERENCIA_KXZ];
        strcpy(de_nou, s);
        // The extension is read again from the restored text, so that reading back uses nothing
        // kept from the first pass.
        DonaExtensioReferencia(ext, sizeof ext, de_nou);
        EXPECT_STREQ(c.nou_nom, TreuSufixReferencia(de_nou, ext)) << c.referencia;
    }
}

TEST_F(ReferenciaKXZ, PathTextsAndFolders)
{
    // An empty text is accepted; callers that need a name have to test for it themselves.
    EXPECT_EQ(1, EsTextCami(""));
    EXPECT_EQ(1, EsTextCami("C:\\a b\\c.arc"));
    // Characters that Windows does not allow in a file name, and a control character.
    for (const char *dolent : {"a\"b", "a<b", "a>b", "a|b", "a\tb"})
        EXPECT_EQ(0, EsTextCami(dolent)) << dolent;
    // Case, the kind of separator and a final separator make no difference, but the folder must
    // match up to a separator: "C:\Database" begins with "C:\Data" and is not inside it. A folder
    // is not inside itself.
    struct
    {
        const char *cami, *carpeta;
        int dins;
    } casos[] = {{"C:\\Data\\x.arc", "c:\\data", 1},     {"C:\\Data\\x.arc", "C:\\Data\\", 1},
                 {"C:\\Database\\x.arc", "C:\\Data", 0}, {"C:\\Data", "C:\\Data", 0},
                 {"C:/Data/x.arc", "C:\\Data", 1},       {"C:\\D", "C:\\Data", 0}};
    for (const auto &c : casos)
        EXPECT_EQ(c.dins, EsCamiDinsDirectori(c.cami, c.carpeta)) << c.cami;
}

// ---------------------------------------------------------------------------------------------
// Path variables.

typedef std::vector<std::pair<std::string, std::vector<std::string>>> LLISTA_VARS;

// Builds the C structure that the path functions take from a list of names and candidate folders,
// and releases it at the end of the scope. The zeroed memory leaves DirectoriTrobat null, which
// means that no folder has been found yet.
struct VARIABLES_PROVA
{
    EXTENSIO_DIRECTORI_KXZ seccions{};
    explicit VARIABLES_PROVA(const LLISTA_VARS &vars)
    {
        seccions.nVariablesPath = static_cast<uint32_t>(vars.size());
        seccions.VariablesPath =
            static_cast<VARIABLE_PATH_KXZ *>(calloc(vars.size(), sizeof(VARIABLE_PATH_KXZ)));
        for (size_t i = 0; i < vars.size(); ++i)
        {
            VARIABLE_PATH_KXZ &v = seccions.VariablesPath[i];
            v.Nom = strdup(vars[i].first.c_str());
            // A full path buffer, because Pregunta copies the user's answer straight into it.
            v.DirectoriProva = static_cast<char *>(calloc(MIDA_CAMI, 1));
            v.nCandidats = static_cast<uint32_t>(vars[i].second.size());
            // One element more than the candidates, so that an empty list still gets a block and
            // the last pointer is null.
            v.Candidats = static_cast<char **>(calloc(vars[i].second.size() + 1, sizeof(char *)));
            for (size_t c = 0; c < vars[i].second.size(); ++c)
                v.Candidats[c] = strdup(vars[i].second[c].c_str());
        }
    }
    // A copy would hold the same pointers, and both destructors would free them.
    VARIABLES_PROVA(const VARIABLES_PROVA &) = delete;
    VARIABLES_PROVA &operator=(const VARIABLES_PROVA &) = delete;
    ~VARIABLES_PROVA()
    {
        // The texts of each variable go first, since they are reached through the array freed
        // after the loop.
        for (uint32_t i = 0; i < seccions.nVariablesPath; ++i)
            AlliberaVariablePathKXZ(&seccions.VariablesPath[i]);
        free(seccions.VariablesPath);
    }
    VARIABLE_PATH_KXZ &operator[](size_t i) { return seccions.VariablesPath[i]; }
};

// The script of a conversation with the user: the answers are prepared before the call, and the
// messages received are checked after it.
struct PREGUNTES
{
    // Its size is the number of questions asked.
    std::vector<std::string> missatges;
    std::vector<std::string> respostes; // folder to give, in order; "" gives up
};

// Plays the user. It returns 1 after leaving a folder in DirectoriProva, and 0 to give up.
int Pregunta(VARIABLE_PATH_KXZ *v, const char *missatge, void *argument)
{
    PREGUNTES *p = static_cast<PREGUNTES *>(argument);
    p->missatges.push_back(missatge);
    // The message is already stored, so the size counts this question too: the second one sees 2
    // and reads answer 1. The size is compared first, which keeps the index within the answers.
    if (p->missatges.size() > p->respostes.size() || p->respostes[p->missatges.size() - 1].empty()) return 0;
    strcpy(v->DirectoriProva, p->respostes[p->missatges.size() - 1].c_str());
    return 1;
}

class VariablePathKXZ : public ReferenciesKXZ
{
  protected:
    void TearDown() override
    {
        // The environment belongs to the process and would outlast the test, even one that stopped
        // at a failed assertion.
        unsetenv("DATA");
        ReferenciesKXZ::TearDown();
    }
};

TEST_F(VariablePathKXZ, AFoundFolderIsWrittenAsItsVariable)
{
    // "BASE" has no found folder and comes first, so the search has to pass over it to reach
    // "DATA".
    VARIABLES_PROVA vars(LLISTA_VARS{{"BASE", {}}, {"DATA", {}}});
    vars[1].DirectoriTrobat = strdup("C:\\Data");
    // The path must lie strictly below the folder; the folder itself is not replaced. The rest of
    // the path comes out with "\", whatever it was written with.
    struct
    {
        const char *cami;
        int sota;
        const char *substituit;
    } casos[] = {{"C:\\data\\roads.arc", 1, "%DATA%\\roads.arc"},
                 {"C:\\Data/sub/roads.arc", 1, "%DATA%\\sub\\roads.arc"},
                 {"C:\\Database\\x.arc", 0, "C:\\Database\\x.arc"},
                 {"C:\\Data", 0, "C:\\Data"},
                 {"D:\\Data\\x.arc", 0, "D:\\Data\\x.arc"}};
    for (const auto &c : casos)
    {
        // The question and the replacement must agree on each row; where the answer is 0 the text
        // stays as it was.
        EXPECT_EQ(c.sota, EsFitxerSotaVariablePath(c.cami, &vars.seccions)) << c.cami;
        char cami[MIDA_CAMI];
        strcpy(cami, c.cami);
        EXPECT_EQ(c.sota, SubstitueixVariablePath(cami, &vars.seccions)) << c.cami;
        EXPECT_STREQ(c.substituit, cami);
    }
    // A found folder written with its final separator counts the same.
    free(vars[1].DirectoriTrobat);
    // Allocated with strdup like the text it replaces, since the destructor releases it in the
    // same way.
    vars[1].DirectoriTrobat = strdup("C:\\Data\\");
    EXPECT_EQ(1, EsFitxerSotaVariablePath("C:\\Data\\x.arc", &vars.seccions));
    EXPECT_EQ(0, EsFitxerSotaVariablePath("C:\\Data\\x.arc", nullptr));
    // The length limits the comparison: the first 8 characters, "c:/DATA/", are equal, and the "x"
    // and "y" behind them are not looked at. In the next check the seventh character differs.
    EXPECT_EQ(0, ComparaCamiSenseMajuscules("c:/DATA/x", "C:\\data\\y", 8));
    EXPECT_NE(0, ComparaCamiSenseMajuscules("C:\\Datb", "C:\\Data", 7));
}

// Each source has its own folder with a "roads.arc" in it, so the resolved path tells which one
// answered.
TEST_F(VariablePathKXZ, ResolutionTriesEachSourceInTurn)
{
    Text("D:\\gis\\roads.arc", "arc");
    Text("C:\\par\\roads.arc", "arc");
    Text("C:\\cand2\\roads.arc", "arc");
    Text("C:\\triat\\roads.arc", "arc");
    Text("C:\\settings\\KeraXon.par", "[VARIABLES_PATH]\nPAR=C:\\par\n");
    // The global that names the parameter file; the "PAR" row depends on it.
    FITXER_PARAMETRES = strdup("C:\\settings\\KeraXon.par");
    // `respostes` are the folders the user gives, and `preguntes` is how many times the user is
    // asked. In the first two rows the candidate also holds the file, so a wrong order would give
    // C:\cand2.
    struct
    {
        const char *variable;
        const char *entorn;
        std::vector<std::string> candidats;
        std::vector<std::string> respostes;
        int resultat;
        const char *esperat;
        size_t preguntes;
    } casos[] = {
        // The environment first.
        {"DATA", "D:\\gis", {"C:\\cand2"}, {}, 1, "D:\\gis\\roads.arc", 0},
        // The parameter file.
        {"PAR", nullptr, {"C:\\cand2"}, {}, 1, "C:\\par\\roads.arc", 0},
        // The candidates in order.
        {"CAND", nullptr, {"C:\\cand1", "C:\\cand2"}, {}, 1, "C:\\cand2\\roads.arc", 0},
        // Last, the user, asked without a message; a folder that fails is offered again.
        {"USR", nullptr, {"C:\\cand1"}, {"C:\\cand1", "C:\\triat"}, 1, "C:\\triat\\roads.arc", 2},
        // The user gives up.
        {"USR", nullptr, {}, {""}, 0, "%USR%\\roads.arc", 1},
    };
    for (const auto &c : casos)
    {
        // New variables for each row, so that a folder found in one does not serve the next. The
        // wanted variable is the second, index 1.
        VARIABLES_PROVA vars(LLISTA_VARS{{"ALTRA", {}}, {c.variable, c.candidats}});
        if (c.entorn)
            setenv(c.variable, c.entorn, 1);
        else
            unsetenv(c.variable);
        PREGUNTES p;
        p.respostes = c.respostes;
        char r[MIDA_CAMI] = "%";
        strcat(r, c.variable);
        strcat(r, "%\\roads.arc");
        // Resolved in place. On failure the text keeps its "%NAME%" form, as the last row expects.
        EXPECT_EQ(c.resultat, ResolVariablePath(r, &vars.seccions, &p, Pregunta)) << c.variable;
        EXPECT_STREQ(c.esperat, r) << c.variable;
        EXPECT_EQ(c.preguntes, p.missatges.size()) << c.variable;
        // The first question carries no message, even when a candidate such as C:\cand1 was
        // already tried without success.
        if (!p.missatges.empty())
        {
            EXPECT_EQ("", p.missatges[0]) << c.variable;
        }
        if (p.missatges.size() > 1)
        {
            // The part of the message before its first "%" is compared, so the check holds in
            // whatever language the texts are loaded.
            std::string m = TextMissatge(msg_general::No_puc_obrir_s_des_font_s);
            EXPECT_EQ(0u, p.missatges[1].find(m.substr(0, m.find('%')))) << p.missatges[1];
            EXPECT_NE(std::string::npos, p.missatges[1].find("C:\\cand1")) << p.missatges[1];
        }
        // The folder found serves the next reference of the same variable.
        if (c.resultat)
        {
            ASSERT_NE(nullptr, vars[1].DirectoriTrobat);
            char seguent[MIDA_CAMI];
            snprintf(seguent, sizeof seguent, "%%%s%%\\roads.arc", c.variable);
            // With the variable out of the environment and no callback, the "DATA" row can give
            // D:\gis again only from the folder kept; its candidate would give C:\cand2.
            unsetenv(c.variable);
            EXPECT_EQ(1, ResolVariablePath(seguent, &vars.seccions, nullptr, nullptr));
            EXPECT_STREQ(c.esperat, seguent);
        }
        unsetenv(c.variable);
    }
}

// A folder set in the environment that lacks the file does not let the search pass quietly to the
// candidates: the user is asked, although C:\altre has the file.
TEST_F(VariablePathKXZ, AnUnreadableFileFromTheEnvironmentIsOfferedToTheUser)
{
    Text("C:\\altre\\roads.arc", "arc");
    VARIABLES_PROVA vars(LLISTA_VARS{{"DATA", {"C:\\altre"}}});
    setenv("DATA", "D:\\gis", 1);
    PREGUNTES p;
    p.respostes = {"C:\\altre"};
    char r[MIDA_CAMI] = "%DATA%\\roads.arc";
    EXPECT_EQ(1, ResolVariablePath(r, &vars.seccions, &p, Pregunta));
    EXPECT_STREQ("C:\\altre\\roads.arc", r);
    ASSERT_EQ(1u, p.missatges.size());
    // The first question explains itself here, naming the file, the folder tried and the variable.
    EXPECT_EQ(
        FormataMissatge(msg_general::No_puc_obrir_s_font_s_variable_entorn_s, "roads.arc", "D:\\gis", "DATA"),
        p.missatges[0]);
    // Without a callback the environment's folder is the only try.
    VARIABLES_PROVA altres(LLISTA_VARS{{"DATA", {"C:\\altre"}}});
    char r2[MIDA_CAMI] = "%DATA%\\roads.arc";
    // DATA is still set to D:\gis. The result is 0 and the text is kept, even though the candidate
    // would have served.
    EXPECT_EQ(0, ResolVariablePath(r2, &altres.seccions, nullptr, nullptr));
    EXPECT_STREQ("%DATA%\\roads.arc", r2);
}

// The rows are an unknown name, a missing closing "%", a missing opening one, and an empty name. A
// list of variables that is null behaves the same.
TEST_F(VariablePathKXZ, ReferencesThatNameNoVariableStay)
{
    VARIABLES_PROVA vars(LLISTA_VARS{{"DATA", {"C:\\"}}});
    for (const char *ref : {"%UNKNOWN%\\x.arc", "%DATA\\x.arc", "DATA\\x.arc", "%%\\x.arc"})
    {
        char r[MIDA_CAMI];
        strcpy(r, ref);
        EXPECT_EQ(0, ResolVariablePath(r, &vars.seccions, nullptr, nullptr)) << ref;
        EXPECT_STREQ(ref, r);
    }
    char r[MIDA_CAMI] = "%DATA%\\x.arc";
    EXPECT_EQ(0, ResolVariablePath(r, nullptr, nullptr, nullptr));
}

TEST_F(VariablePathKXZ, AnInternetSourceGivesAUrl)
{
    VARIABLES_PROVA vars(LLISTA_VARS{{"WEB", {"http://server.example/base"}}});
    PREGUNTES p;
    char r[MIDA_CAMI] = "%WEB%\\ortho\\tile7.img";
    // There is no answer prepared, so Pregunta returns 0, and the resolution still succeeds: for
    // an Internet source the call does not decide the result.
    EXPECT_EQ(1, ResolVariablePath(r, &vars.seccions, &p, Pregunta));
    // The rest of the path takes "/" when it is joined to a URL.
    EXPECT_STREQ("http://server.example/base/ortho/tile7.img", r);
    ASSERT_EQ(1u, p.missatges.size());
    EXPECT_EQ(TextMissatge(msg_general::Font_actual_necessita_descarregues), p.missatges[0]);
    // What is kept is the base, not the whole address, so it can serve other files of the
    // variable.
    EXPECT_STREQ("http://server.example/base", vars[0].DirectoriTrobat);
}

TEST_F(VariablePathKXZ, TheParameterFileSectionIsReadAndWritten)
{
    // Before a parameter file is named, reading gives null and writing gives 0.
    EXPECT_EQ(nullptr, LlegeixVariablePathPar("DATA"));
    EXPECT_EQ(0, EscriuVariablePathPar("DATA", "C:\\x"));
    Text("C:\\settings\\KeraXon.par", "[KeraXon]\nImgDir=C:\\maps\n");
    FITXER_PARAMETRES = strdup("C:\\settings\\KeraXon.par");
    EXPECT_EQ(nullptr, LlegeixVariablePathPar("DATA"));
    EXPECT_EQ(1, EscriuVariablePathPar("DATA", "D:\\gis"));
    // The name is found without regard to case: it was written as "DATA".
    ASSERT_NE(nullptr, LlegeixVariablePathPar("data"));
    EXPECT_STREQ("D:\\gis", LlegeixVariablePathPar("DATA"));
    // On the disk at once, the rest of the file kept.
    std::string par = Python("import configparser\n"
                             "c = configparser.ConfigParser()\n"
                             "c.optionxform = str\n"
                             "c.read(r'" +
                             Lloc("C:\\settings\\KeraXon.par").string() +
                             "')\n"
                             "print(c['VARIABLES_PATH']['DATA'], c['KeraXon']['ImgDir'])\n");
    // Read from the disk by another program, so a value held only in memory would not pass. The
    // older section must still be there.
    EXPECT_EQ("D:\\gis C:\\maps\n", par);
}
} // namespace
