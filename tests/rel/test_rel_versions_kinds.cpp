/*
 * Checks how a ".rel" file is classified: its layout version, the version triples stored in it,
 * its hierarchy level, the kind of thing its path stands for, and the table and link fields it
 * describes. Many cases are tables of rows: a row writes a small INI text into the test directory,
 * calls the reader on that path, and compares the result, the outputs and the message boxes
 * recorded meanwhile. The creation version and the default organisation are remembered between
 * calls, so those cases reset that state, and the cached INI text where a path is rewritten,
 * before reading again.
 */
#include "helpers/rel_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_rel_description.h"
#include "settings/responsible_parties.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/metadata_record.h"
#include "rel/rel_kinds.h"
#include "rel/rel_creation_parameters.h"
#include "rel/table_links.h"

#include <cstdlib>
#include <cstring>

using namespace kxrel;
using namespace msg_general;

namespace
{
class Versions : public RelTest
{
};
class Tipus : public RelTest
{
};
} // namespace

// Without the section or the key the version is 1.0, and a value starting with an asterisk counts
// as absent, so Vers=*5 gives 1. Text that is no number gives 0 instead. EsREL4 has to compare
// numbers: 10 passes, though as text "10" sorts before "4". Vers=5.2 gives 5 with subversion 0,
// since the subversion has its own key.
TEST_F(Versions, LayoutVersionOfARel)
{
    struct Cas
    {
        const char *text;
        int rel4;
        uint32_t versio, subversio;
    } casos[] = {
        {"", 0, 1, 0},
        {"[VERSIO]\nVers=4\nSubVers=3\n", 1, 4, 3},
        {"[VERSIO]\nVers=3\n", 0, 3, 0},
        {"[VERSIO]\nVers=10\n", 1, 10, 0},
        {"[VERSIO]\nVers=5.2\n", 1, 5, 0},
        {"[VERSIO]\nVers=*5\nSubVers=*\n", 0, 1, 0},
        {"[VERSIO]\nVers=four\nSubVers=x\n", 0, 0, 0},
        {"[OTHER]\nVers=4\n", 0, 1, 0},
    };
    int i = 0;
    for (const Cas &c : casos)
    {
        std::string nom = "v" + std::to_string(i++) + "I.rel";
        Escriu(nom, c.text);
        EXPECT_EQ(c.rel4, EsREL4(Nom(nom).c_str())) << c.text;
        EXPECT_EQ(c.versio, LlegeixVersREL(Nom(nom).c_str())) << c.text;
        EXPECT_EQ(c.subversio, LlegeixSubVersREL(Nom(nom).c_str())) << c.text;
    }
    // An absent file reads like an empty one, version 1 and not REL 4, and raises no message box.
    EXPECT_EQ(0, EsREL4(Nom("absentI.rel").c_str()));
    EXPECT_EQ(1u, LlegeixVersREL(Nom("absentI.rel").c_str()));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Versions, VersionTriplesWrittenAndReadBack)
{
    std::string rel = Nom("tI.rel");
    VERSIO_REL v{4, 3, 'b'}, sense{5, 0, 0};
    // The third argument goes in front of the key names, so one section holds two triples: Vers,
    // SubVers and variant for v, MetaDadesVers and MetaDadesSubVers for sense, whose variant of 0
    // gets no key.
    ASSERT_EQ(1, EscriuVersSubVersVariant(rel.c_str(), "VERSIO", "", &v));
    ASSERT_EQ(1, EscriuVersSubVersVariant(rel.c_str(), "VERSIO", "MetaDades", &sense));
    // With a path but no section, key or value, this follows the Windows profile convention for
    // flushing: the writes must be on disk before Llegeix and Python open the file themselves.
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    std::string disc = Llegeix("tI.rel");
    EXPECT_NE(std::string::npos, disc.find("Vers=4\r\nSubVers=3\r\nvariant=b\r\n"));
    EXPECT_EQ(std::string::npos, disc.find("MetaDadesvariant"));
    // An independent reader sees the same keys.
    std::string vist = Python("import configparser\n"
                              "c = configparser.ConfigParser()\n"
                              "c.optionxform = str\n"
                              "c.read(r'" +
                              (dir / "tI.rel").string() +
                              "')\n"
                              "s = c['VERSIO']\n"
                              "print(s['Vers'], s['SubVers'], s['variant'], s['MetaDadesVers'], "
                              "s['MetaDadesSubVers'], 'MetaDadesvariant' in s)\n");
    EXPECT_EQ("4 3 b 5 0 False\n", vist);
    EXPECT_EQ(1, EsREL4(rel.c_str()));

    // Starts with values that differ from v in all three members, so a member the reader left
    // alone would make the comparison fail.
    VERSIO_REL llegit{1, 1, 'z'};
    EXPECT_EQ(1, LlegeixVersSubVersVariant(rel.c_str(), "VERSIO", "", &llegit));
    EXPECT_EQ(0, ComparaVersSubVersVariant(&v, &llegit));
    // Absent keys keep the triple's own values.
    VERSIO_REL defecte{7, 2, 0};
    // The result is 0 when no key with this prefix exists, against 1 above.
    EXPECT_EQ(0, LlegeixVersSubVersVariant(rel.c_str(), "VERSIO", "Absent", &defecte));
    EXPECT_EQ(7, defecte.versio);
    EXPECT_EQ(2, defecte.subversio);
    EXPECT_EQ(0, defecte.variant);
    EXPECT_TRUE(Caixes().empty());

    // Version decides first, then subversion, then variant, and having no variant sorts before a
    // letter. The row with '\xE0' needs the variant compared as an unsigned byte: 224 is above 0,
    // whereas as a signed char it would be -32 and the result -1.
    struct Cas
    {
        VERSIO_REL a, b;
        int resultat;
    } casos[] = {
        {{4, 0, 0}, {5, 0, 0}, -1},     {{4, 2, 0}, {4, 1, 0}, 1},     {{4, 1, 'a'}, {4, 1, 0}, 1},
        {{4, 1, 'a'}, {4, 1, 'b'}, -1}, {{4, 1, 'a'}, {4, 1, 'a'}, 0}, {{4, 1, 0}, {4, 1, '\xE0'}, 1},
    };
    for (const Cas &c : casos)
        EXPECT_EQ(c.resultat, ComparaVersSubVersVariant(&c.a, &c.b));
}

// Of the values tried, "4" and "1" stand for themselves and "4+DOC" gives 3. The others, "2" and
// "x", raise one box and fall back to 4.
TEST_F(Versions, CreationParametersAreReadOnce)
{
    struct Cas
    {
        const char *valor;
        int versio;
        bool missatge;
    } casos[] = {{"4", 4, false}, {"4+DOC", 3, false}, {"1", 1, false}, {"2", 4, true}, {"x", 4, true}};
    int i = 0;
    std::string parametres;
    for (const Cas &c : casos)
    {
        // Forgets the value read for the previous row; otherwise the first row's 4 would be
        // returned for the rest.
        ReiniciaParametresCreacioREL();
        KxGravadoraBuida();
        parametres = "p" + std::to_string(i++) + "/KeraXon.par";
        Escriu(parametres, std::string("[KSA]\nVersioEnCrearREL=") + c.valor + "\n");
        // The global owns a heap string, so the old one is freed before strdup replaces it.
        free(FITXER_PARAMETRES);
        FITXER_PARAMETRES = strdup(Nom(parametres).c_str());
        EXPECT_EQ(c.versio, DonaVersioEnCrearREL()) << c.valor;
        ASSERT_EQ(c.missatge ? 1u : 0u, Caixes().size()) << c.valor;
        if (c.missatge)
        {
            EXPECT_EQ(FormataMissatge(Valor_incorrec_s_clau_s_seccio_s_fitxer_s, c.valor, "VersioEnCrearREL",
                                      "KSA", Nom(parametres)),
                      Caixes()[0]);
        }
    }
    // Once read, the parameter file is not read again.
    Escriu("other/KeraXon.par", "[KSA]\nVersioEnCrearREL=1\n");
    free(FITXER_PARAMETRES);
    FITXER_PARAMETRES = strdup(Nom("other/KeraXon.par").c_str());
    // The file now says 1, yet the 4 that row "x" fell back to is still returned: a fallback is
    // remembered just like a value that was read.
    EXPECT_EQ(4, DonaVersioEnCrearREL());
    // Without a parameter file, REL 4.
    ReiniciaParametresCreacioREL();
    free(FITXER_PARAMETRES);
    FITXER_PARAMETRES = nullptr;
    EXPECT_EQ(4, DonaVersioEnCrearREL());
}

TEST_F(Versions, DefaultOrganisation)
{
    // 200 letters do not fit OrganisationName: the copy is cut to the 159 checked below and still
    // terminated.
    ORGANITZACIO_USUARI = strdup(std::string(200, 'U').c_str());
    Escriu("param.par", "[KSA]\nVersioEnCrearREL=4+doc\n");
    const RESPONSABLE *r = DonaOrganismePerDefecte(Nom("param.par").c_str(), ROL_RESPONSABLE_AUTOR);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(ROL_RESPONSABLE_AUTOR, r->rol);
    EXPECT_EQ(std::string(159, 'U'), r->OrganisationName);
    EXPECT_STREQ("", r->IndividualName);
    EXPECT_EQ(0, r->origen);
    // The file the first caller named gave the creation version too.
    EXPECT_EQ(3, DonaVersioEnCrearREL());
    // A null path will do here because the first call has already loaded the parameters; the role
    // follows the new request.
    r = DonaOrganismePerDefecte(nullptr, ROL_RESPONSABLE_PUBLICADOR);
    EXPECT_EQ(ROL_RESPONSABLE_PUBLICADOR, r->rol);

    // Without this reset the remembered organisation would still be returned after the global is
    // cleared.
    ReiniciaParametresCreacioREL();
    free(ORGANITZACIO_USUARI);
    ORGANITZACIO_USUARI = nullptr;
    r = DonaOrganismePerDefecte(nullptr, 2);
    EXPECT_EQ(ROL_RESPONSABLE_PUBLICADOR, r->rol);
    EXPECT_STREQ("", r->OrganisationName);
    EXPECT_EQ(0, ResponsableTeContingut(DonaOrganismePerDefecte(nullptr, ROL_RESPONSABLE_DESCONEGUT)));
}

// The default organisation is the party of the parameter file's [ORGANISME]; an empty or
// unreadable one gives way to the current user's organisation.
TEST_F(Versions, DefaultOrganisationFromTheParameterFile)
{
    ORGANITZACIO_USUARI = strdup("Usuari SA");
    // The role in the file does not reach the result: role=007 is read, and the caller still gets
    // the role it asked for. A party without OrganisationName keeps its other data and takes the
    // user's organisation, as in the row that names just Anna. An unreadable role=x drops the
    // whole party, Institut included, and raises one box.
    struct Cas
    {
        const char *seccio;
        const char *organisme, *individu;
        uint32_t telefons;
        size_t caixes;
    } casos[] = {
        {"[ORGANISME]\nrole=007\nOrganisationName=Institut\nIndividualName=Anna\nphoneVoice1=93\n",
         "Institut", "Anna", 1, 0},
        {"[ORGANISME]\nIndividualName=Anna\n", "Usuari SA", "Anna", 0, 0},
        {"[ORGANISME]\n", "Usuari SA", "", 0, 0},
        {"", "Usuari SA", "", 0, 0},
        {"[ORGANISME]\nrole=x\nOrganisationName=Institut\n", "Usuari SA", "", 0, 1},
        {"[ORGANISME]\norigen=#BD_DOCUMENTAL#\nrole=011\n", "Usuari SA", "", 0, 1},
    };
    for (const Cas &c : casos)
    {
        ReiniciaParametresCreacioREL();
        KxGravadoraBuida();
        Escriu("param.par", std::string("[KSA]\nVersioEnCrearREL=4\n") + c.seccio);
        // param.par is rewritten under the same name in each row, so the cached INI text has to go
        // or the previous row's party would be read.
        ReiniciaCacheINI();
        const RESPONSABLE *r = DonaOrganismePerDefecte(Nom("param.par").c_str(), ROL_RESPONSABLE_AUTOR);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(ROL_RESPONSABLE_AUTOR, r->rol) << c.seccio;
        EXPECT_STREQ(c.organisme, r->OrganisationName) << c.seccio;
        EXPECT_STREQ(c.individu, r->IndividualName) << c.seccio;
        EXPECT_EQ(c.telefons, r->contacte.nPhoneVoice) << c.seccio;
        EXPECT_EQ(0, r->origen);
        EXPECT_EQ(c.caixes, Caixes().size()) << c.seccio;
    }
    // The party read is kept: later calls copy it with their own role.
    ReiniciaParametresCreacioREL();
    Escriu("param.par", "[ORGANISME]\nrole=007\nOrganisationName=Institut\nphoneVoice1=93\n");
    ReiniciaCacheINI();
    // Called for its loading alone; the next call passes a null path and must find the phone
    // number in the kept party.
    DonaOrganismePerDefecte(Nom("param.par").c_str(), 0);
    const RESPONSABLE *r = DonaOrganismePerDefecte(nullptr, ROL_RESPONSABLE_DESCONEGUT);
    EXPECT_EQ(ROL_RESPONSABLE_DESCONEGUT, r->rol);
    ASSERT_EQ(1u, r->contacte.nPhoneVoice);
    EXPECT_STREQ("93", r->contacte.phoneVoice[0]);
    free(ORGANITZACIO_USUARI);
    ORGANITZACIO_USUARI = nullptr;
}

TEST_F(Tipus, HierarchyLevelAndName)
{
    // Level 006 reads as 1, and 005 or no level as 0. The name must fit the level: ##Serie## is
    // code 5 but is refused at the layer level, with result 1 and a box. Level 017 reads as 0
    // without a message.
    struct Cas
    {
        const char *text;
        int resultat;
        uint8_t nivell, nom;
        std::string missatge;
    } casos[] = {
        {"", 0, 0, 0, ""},
        {"hierarchyLevel=006\nhierarchyLevelName=##Multiserie##\n", 0, 1, 4, ""},
        {"hierarchyLevel=005\nhierarchyLevelName=##CapaFullPntDeTaula##\n", 0, 0, 2, ""},
        {"hierarchyLevelName=##Serie##\n", 1, 0, 5,
         FormataMissatge(Nom_nivell_jerarquic_s_no_permes_nivell_s, "Series", "Layer") + " Cannot continue."},
        {"hierarchyLevelName=##Other##\n", 1, 0, 0,
         FormataMissatge(Nom_nivell_jerarquic_s_no_reconegut, "##Other##") + " Cannot continue."},
        {"hierarchyLevel=abc\nhierarchyLevelName=##Full##\n", 1, 0, 6, ""},
        {"hierarchyLevel=017\n", 0, 0, 0, ""},
    };
    int i = 0;
    for (const Cas &c : casos)
    {
        std::string nom = "h" + std::to_string(i++) + "I.rel";
        Escriu(nom, std::string("[METADADES]\n") + c.text);
        KxGravadoraBuida();
        // No row expects 9, so an output that the reader did not set shows up.
        uint8_t nivell = 9, nom_nivell = 9;
        EXPECT_EQ(c.resultat, LlegeixNivellJerarquicREL(Nom(nom).c_str(), &nivell, &nom_nivell)) << c.text;
        EXPECT_EQ(c.nivell, nivell) << c.text;
        // An unrecognised name leaves its output unchecked, while a recognised but refused one
        // must still give its code, such as 5 for ##Serie##.
        if (c.resultat == 0 || c.nom != 0)
        {
            EXPECT_EQ(c.nom, nom_nivell) << c.text;
        }
        std::vector<std::string> caixes = Caixes();
        if (!c.missatge.empty())
        {
            ASSERT_EQ(1u, caixes.size()) << c.text;
            EXPECT_EQ(c.missatge, caixes[0]);
        }
        else if (std::string(c.text).find("abc") != std::string::npos)
        {
            // A wrong level is reported and read as the layer level; then the name does not fit it.
            ASSERT_EQ(2u, caixes.size());
            EXPECT_EQ(FormataMissatge(Parametre_s_seccio_s_fitxer_s_erroni_ignorat, "hierarchyLevel",
                                      "METADADES", Nom(nom)),
                      caixes[0]);
        }
        else
            EXPECT_TRUE(caixes.empty()) << c.text;
    }
    uint8_t n;
    // The empty section of h0I.rel, the file of row 0, was read with result 0 above, so the 1 here
    // comes from the null level pointer.
    EXPECT_EQ(1, LlegeixNivellJerarquicREL(Nom("h0I.rel").c_str(), nullptr, &n));
    EXPECT_EQ(1, EsCapaMultiserie(Nom("h1I.rel").c_str()));
    EXPECT_EQ(0, EsCapaMultiserie(Nom("h0I.rel").c_str()));
}

TEST_F(Tipus, KindsOfPaths)
{
    Escriu("seriesI.rel", "[DOCUMENT]\nTitolSerie=Maps\n");
    Escriu("series2I.rel", "[METADADES]\nhierarchyLevel=006\nhierarchyLevelName=##Serie##\n");
    Escriu("tableT.rel", "[TAULA_PRINCIPAL]\nNomFitxer=table.dbf\nAssociatRel=ID\n");
    Escriu("altI.rel", "[METADADES]\nFitxerRELPropi=realI.rel\n");
    Escriu("roadsA.rel", "[VERSIO]\nVers=4\n");
    // The data file makes the difference: roadsA.rel with roads.arc beside it is a layer, while
    // linesA.rel has the same text but no lines.arc and is of no kind. For imageI.rel the
    // ATTRIBUTE_DATA entry is enough, as image.img is not created.
    Toca("roads.arc");
    Escriu("linesA.rel", "[VERSIO]\nVers=4\n");
    Escriu("imageI.rel", "[ATTRIBUTE_DATA]\nNomFitxer=image.img\n");
    Escriu("emptyI.rel", "[VERSIO]\nVers=4\n");
    Escriu("oddQ.rel", "[VERSIO]\nVers=4\n");
    Escriu("pointsI.rel", "[METADADES]\nhierarchyLevelName=##CapaFullPntDeTaula##\n");
    Escriu("notes.txt", "[VERSIO]\nVers=4\n");
    // This file does exist, but a name that consists of the extension alone is reported as not
    // existing.
    Escriu(".rel", "[VERSIO]\nVers=4\n");
    struct Cas
    {
        const char *fitxer;
        uint8_t tipus;
        // 1 goes with TIPUS_REL_CAPA and TIPUS_REL_REL_PROPI, 0 with the other kinds in the table.
        int resultat;
    } casos[] = {
        {"absentI.rel", TIPUS_REL_NO_EXISTEIX, 0},
        {"seriesI.rel", TIPUS_REL_DOCUMENT_SERIE, 0},
        {"series2I.rel", TIPUS_REL_DOCUMENT_SERIE, 0},
        {"tableT.rel", TIPUS_REL_NOMES_TAULA, 0},
        {"altI.rel", TIPUS_REL_REL_PROPI, 1},
        {"roadsA.rel", TIPUS_REL_CAPA, 1},
        {"linesA.rel", TIPUS_REL_CAP, 0},
        {"imageI.rel", TIPUS_REL_CAPA, 1},
        {"emptyI.rel", TIPUS_REL_CAP, 0},
        {"oddQ.rel", TIPUS_REL_CAP, 0},
        {"pointsI.rel", TIPUS_REL_CAPA, 1},
        {"notes.txt", TIPUS_REL_CAP, 0},
        {".rel", TIPUS_REL_NO_EXISTEIX, 0},
    };
    for (const Cas &c : casos)
    {
        uint8_t tipus = 99;
        EXPECT_EQ(c.resultat, DonaTipusREL(Nom(c.fitxer).c_str(), &tipus)) << c.fitxer;
        EXPECT_EQ(c.tipus, tipus) << c.fitxer;
    }
    EXPECT_EQ(0, DonaTipusREL(nullptr, nullptr));
    EXPECT_TRUE(Caixes().empty());

    // The table is only a table while the layer's own data file is missing.
    EXPECT_EQ(1, EsRELNomesDeTaula(Nom("tableT.rel").c_str()));
    // The final T is dropped to find the layer's data: tableT.rel goes with table.pnt.
    Toca("table.pnt");
    EXPECT_EQ(0, EsRELNomesDeTaula(Nom("tableT.rel").c_str()));
    // The added IdGrafic key is enough to stop this being just a table, even without a data file.
    Escriu("idT.rel", "[TAULA_PRINCIPAL]\nNomFitxer=t.dbf\nAssociatRel=ID\nIdGrafic=ID\n");
    EXPECT_EQ(0, EsRELNomesDeTaula(Nom("idT.rel").c_str()));
    // A blank table name needs the DBF beside the ".rel".
    Escriu("besideT.rel", "[TAULA_PRINCIPAL]\nNomFitxer=\nAssociatRel=ID\n");
    EXPECT_EQ(0, TeTaulaAssociadaREL(Nom("besideT.rel").c_str()));
    // Here the T stays and the extension is swapped: besideT.rel needs besideT.dbf.
    Toca("besideT.dbf");
    EXPECT_EQ(1, TeTaulaAssociadaREL(Nom("besideT.rel").c_str()));
}

TEST_F(Tipus, ParentsGeodatabasesAndTables)
{
    Escriu("roadsA.rel", "[METADADES]\nparentIdentifierFile1=c:\\series\\allI.rel\n");
    Toca("roads.arc");
    uint8_t es_capa = 9, te_pare = 9, tipus = 9;
    // Room for 11 characters and the terminator, which cuts the parent's path after the "a" of
    // "allI.rel".
    char pare[12] = "unchanged";
    DonaPareDeREL(Nom("roadsA.rel").c_str(), &es_capa, &te_pare, &tipus, pare, sizeof pare);
    EXPECT_EQ(1, es_capa);
    EXPECT_EQ(1, te_pare);
    EXPECT_EQ(TIPUS_REL_CAPA, tipus);
    EXPECT_STREQ("c:\\series\\a", pare); // a bounded copy
    // Without roads.arc the file is no layer, and then no parent is reported although its key is
    // still there.
    fs::remove(dir / "roads.arc");
    strcpy(pare, "unchanged");
    DonaPareDeREL(Nom("roadsA.rel").c_str(), &es_capa, &te_pare, nullptr, pare, sizeof pare);
    EXPECT_EQ(0, es_capa);
    EXPECT_EQ(0, te_pare);
    EXPECT_STREQ("unchanged", pare);
    DonaPareDeREL(nullptr, &es_capa, &te_pare, nullptr, pare, sizeof pare);

    Escriu("sdeA.rel",
           "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n[ATTRIBUTE_DATA]\nvia=sde\n");
    Escriu("sdoA.rel",
           "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n[TAULA_PRINCIPAL]\nvia=ODBC_SDO\n");
    // Differs from sdoA.rel in the case of the value, which the SDO check compares exactly.
    Escriu("sdo2A.rel",
           "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n[TAULA_PRINCIPAL]\nvia=odbc_sdo\n");
    Escriu("ptsT.rel", "[METADADES]\nhierarchyLevelName=##CapaFullPntDeTaula##\n[GEOMETRIA_I_TOPOLOGIA]\n"
                       "NomCampCoordX=X\nNomCampCoordY=\n");
    EXPECT_EQ(1, EsCapaGeoDatabaseSDE(Nom("sdeA.rel").c_str()));
    EXPECT_EQ(0, EsCapaGeoDatabaseSDE(Nom("sdoA.rel").c_str()));
    EXPECT_EQ(1, EsCapaGeoDatabaseSDO(Nom("sdoA.rel").c_str()));
    EXPECT_EQ(0, EsCapaGeoDatabaseSDO(Nom("sdo2A.rel").c_str()));
    EXPECT_EQ(1, EsCapaPuntsDeTaula(Nom("ptsT.rel").c_str()));
    EXPECT_EQ(0, EsCapaPuntsDeTaula(Nom("sdoA.rel").c_str()));

    // Which table a ".rel" describes.
    Escriu("t1.rel", "[PRINCIPAL]\nID=1\n");
    // The path is taken relative to the folder of the ".rel", and its backslash matches a forward
    // slash. The folder counts: data/t.dbf matches, t.dbf beside the ".rel" does not.
    Escriu("t4.rel", "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nNomFitxer=data\\t.dbf\n");
    Escriu("own.rel", "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nNomFitxer=\nAssociatRel=ID\n");
    EXPECT_EQ(1, EsRELDeTaula(Nom("t1.rel").c_str(), Nom("whatever.dbf").c_str()));
    EXPECT_EQ(1, EsRELDeTaula(Nom("t4.rel").c_str(), Nom("data/t.dbf").c_str()));
    EXPECT_EQ(0, EsRELDeTaula(Nom("t4.rel").c_str(), Nom("t.dbf").c_str()));
    EXPECT_EQ(1, EsRELDeTaula(Nom("own.rel").c_str(), Nom("own.dbf").c_str()));
    EXPECT_EQ(0, EsRELDeTaula(Nom("own.rel").c_str(), Nom("other.dbf").c_str()));
    EXPECT_EQ(0, EsRELDeTaula(Nom("absent.rel").c_str(), Nom("own.dbf").c_str()));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Tipus, LinkFieldsOfTheMainTable)
{
    // Two fields share a name but for its case: index 1 is text and index 2 numeric, so the
    // numeric search and the search by name give different answers below.
    BASE_DADES_XP *bd = CreaBDXP(3);
    AssignaCampBDXP(&bd->Camp[0], "NAME", "", 'C', 20, 0, 1);
    AssignaCampBDXP(&bd->Camp[1], "ID_GRAFIC", "", 'C', 5, 0, 1);
    AssignaCampBDXP(&bd->Camp[2], "Id_Grafic", "", 'N', 5, 0, 1);
    TAULA_BD taula;
    InicialitzaTaulaBD(&taula, TAULA_BD_DBF, bd, 0);

    // The first numeric field of that name, whatever its case; the field looked up again by name
    // (here the text field) is marked.
    EXPECT_EQ(0, AssignaCampIdGrafic("id_grafic", "c:\\layerA.rel", &taula));
    EXPECT_EQ(2u, bd->IdGrafic);
    EXPECT_EQ(GEOTOPO_ID_GRAFIC, bd->Camp[1].TipusCampGeoTopo);
    EXPECT_TRUE(Caixes().empty());

    // NAME exists but is text, so it cannot be the graphic link: IdGrafic becomes 3, the number of
    // fields and one past the last valid index.
    EXPECT_EQ(-1, AssignaCampIdGrafic("NAME", "c:\\layerA.rel", &taula));
    EXPECT_EQ(3u, bd->IdGrafic);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(FormatIncorrecte_s, "c:\\layerA.rel") + Msg(Camp_IdGrafic_no_trobat),
              Caixes()[0]);

    EXPECT_EQ(0, AssignaCampIdEntitat("name", &taula));
    EXPECT_EQ(0u, bd->IdEntitat);
    // The entity link accepts a text field, and its mark for not found is
    // MAX_TIPUS_NUMERADOR_CAMP_DBF, not the field count used for IdGrafic.
    EXPECT_EQ(1, AssignaCampIdEntitat("ENTITY", &taula));
    EXPECT_EQ(MAX_TIPUS_NUMERADOR_CAMP_DBF, bd->IdEntitat);
    AlliberaTaulaBD(&taula);
}
