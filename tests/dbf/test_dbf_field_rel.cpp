// The ".rel" that each field operation of a DBF table leaves when its caller asks it to keep the
// description up to date: REL 1 files compared byte for byte, REL 4 files key by key, and the
// table itself re-read by dbfread.
#include "dbf_rewrite_support.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_field_changes.h"
#include "rel/table_field_moves.h"
#include "dbf/dbf_structure.h"
#include "general/ini.h"
#include "general/library_state.h"
#include "rel/rel_creation_parameters.h"
#include "messages/general.h"

using namespace kxdbf;

namespace
{
class DbfFieldRelTest : public DbfTaulaRelTest
{
  protected:
    // Each new ".rel" replaces the file on disk, after what the INI layer holds of the old one.
    void Rel1() const
    {
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
        Escriu(dir / "t.rel",
               "[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nNOM=Nom\r\n;COTA=Cota\r\n\r\n"
               "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=2\r\n");
    }
    void Rel4() const
    {
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
        EscriuTextWindows(dir / "t.rel", "[VERSIO]\nVers=4\nSubVers=3\n\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n\n"
                                         "[TAULA_PRINCIPAL:ID]\ndescriptor=Identificador\n\n"
                                         "[TAULA_PRINCIPAL:NOM]\ndescriptor=Nom\n\n"
                                         "[TAULA_PRINCIPAL:COTA]\ndescriptor=Cota\nvisible=0\n");
    }
    std::string Fitxer() const
    {
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
        return Llegeix(dir / "t.rel");
    }
};
} // namespace

TEST_F(DbfFieldRelTest, AddedFieldsAreDescribedWhenAsked)
{
    Taula();
    Rel1();
    const CAMP_BD_XP nous[] = {CampNou("ALT", "Altura"), CampNou("ZONA", "Zona")};
    // Without the describe flag, or quiet, the ".rel" stays as it was.
    ASSERT_EQ(1, CreaCamp(taula.c_str(), 1, 0, &nous[0], 1, 1, 0, 0, 0));
    ASSERT_EQ(1, CreaCamp(taula.c_str(), 1, 0, &nous[1], 1, 1, 1, 0, 1));
    EXPECT_EQ("[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nNOM=Nom\r\n;COTA=Cota\r\n\r\n"
              "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=2\r\n",
              Fitxer());
    Rel1();
    CAMP_BD_XP dos[] = {CampNou("A2", "Segona"), CampNou("B2", "")};
    ASSERT_EQ(1, CreaCamp(taula.c_str(), 2, DESPRES_DARRER_CAMP, dos, 1, 1, 1, 1, 0));
    EXPECT_EQ("[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nNOM=Nom\r\n;COTA=Cota\r\n;A2=Segona\r\n;B2="
              "\r\n\r\n"
              "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=2\r\n",
              Fitxer());
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];

    // A field put before the one the colour key numbers moves that number on.
    Taula();
    Rel1();
    ASSERT_EQ(1, CreaCamp(taula.c_str(), 1, 0, &nous[0], 1, 1, 1, 0, 0));
    EXPECT_EQ("[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nNOM=Nom\r\n;COTA=Cota\r\nALT=Altura\r\n\r\n"
              "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=3\r\n",
              Fitxer());

    // REL 4: a whole field section for each new field, hidden as asked.
    Taula();
    Rel4();
    ASSERT_EQ(1, CreaCamp(taula.c_str(), 1, -1, &nous[0], 1, 1, 1, 1, 0));
    EXPECT_EQ("Altura", Valor("TAULA_PRINCIPAL:ALT", "descriptor"));
    EXPECT_EQ("0", Valor("TAULA_PRINCIPAL:ALT", "visible"));
    BASE_DADES_XP *bd = ObreDBFAmbREL(taula.c_str());
    ASSERT_NE(nullptr, bd);
    EXPECT_STREQ("ALT", bd->Camp[0].NomCamp);
    EXPECT_STREQ("Altura", bd->Camp[0].descripcio[0]);
    EXPECT_EQ(CAMP_DBF_OCULT, bd->Camp[0].visible);
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
}

TEST_F(DbfFieldRelTest, ATableWithoutRelHasNoDescriptionsToKeepInStep)
{
    // Adding a described field and removing fields with their descriptions: nothing to update,
    // no box, and no ".rel" made.
    Taula();
    const CAMP_BD_XP nou = CampNou("ALT", "Altura");
    ASSERT_EQ(1, CreaCamp(taula.c_str(), 1, DESPRES_DARRER_CAMP, &nou, 1, 1, 1, 0, 0));
    EXPECT_FALSE(fs::exists(dir / "t.rel"));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    EXPECT_EQ("IDN3.0;NOMC4.0;COTAN5.1;ALTC6.0\n  1|abcd|  2.5|      \n  2|ef  | -1.0|      \n", DbfRead());
    ASSERT_EQ(1, EsborraCampsDBF(taula.c_str(), 1, 2, 1, 1));
    EXPECT_FALSE(fs::exists(dir / "t.rel"));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    EXPECT_EQ("IDN3.0;ALTC6.0\n  1|      \n  2|      \n", DbfRead());
}

TEST_F(DbfFieldRelTest, RemovedFieldsLeaveTheDescription)
{
    Taula();
    Rel1();
    // NOM and COTA: the colour key named COTA, so it goes with it.
    ASSERT_EQ(1, EsborraCampsDBF(taula.c_str(), 1, 2, 1, 1));
    EXPECT_EQ("[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\n\r\n", Fitxer());
    EXPECT_EQ("IDN3.0\n  1\n  2\n", DbfRead());

    // Only NOM: the colour key follows COTA to its new number.
    Taula();
    Rel1();
    ASSERT_EQ(1, EsborraCampsDBF(taula.c_str(), 1, 1, 1, 1));
    EXPECT_EQ("[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\n;COTA=Cota\r\n\r\n"
              "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1\r\n",
              Fitxer());
    // Without the flag the description stays.
    Rel1();
    ASSERT_EQ(1, EsborraCampsDBF(taula.c_str(), 0, 0, 1, 0));
    EXPECT_NE(std::string::npos, Fitxer().find("ID=Identificador"));

    Taula();
    Rel4();
    ASSERT_EQ(1, EsborraCampsDBF(taula.c_str(), 0, 1, 1, 1));
    EXPECT_FALSE(ExisteixSeccioINI("TAULA_PRINCIPAL:ID", rel.c_str()));
    EXPECT_FALSE(ExisteixSeccioINI("TAULA_PRINCIPAL:NOM", rel.c_str()));
    EXPECT_EQ("Cota", Valor("TAULA_PRINCIPAL:COTA", "descriptor"));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
}

TEST_F(DbfFieldRelTest, RenameGoesThroughTheRelFirst)
{
    Taula();
    Rel1();
    ASSERT_EQ(1, CanviaNomCamp(taula.c_str(), 2, "ALTURA", 1, 1));
    EXPECT_EQ("[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nNOM=Nom\r\n;ALTURA=Cota\r\n\r\n"
              "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=2\r\n",
              Fitxer());
    EXPECT_EQ("IDN3.0;NOMC4.0;ALTURAN5.1\n  1|abcd|  2.5\n  2|ef  | -1.0\n", DbfRead());

    Rel4();
    ASSERT_EQ(1, CanviaNomCamp(taula.c_str(), 1, "NOM2", 1, 1));
    EXPECT_EQ("Nom", Valor("TAULA_PRINCIPAL:NOM2", "descriptor"));
    EXPECT_FALSE(ExisteixSeccioINI("TAULA_PRINCIPAL:NOM", rel.c_str()));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];

    // A ".rel" that cannot follow keeps the old name in the table.
    Fitxer();
    fs::remove(dir / "t.rel");
    EXPECT_EQ(0, CanviaNomCamp(taula.c_str(), 0, "CLAU", 1, 1));
    EXPECT_EQ((std::vector<std::string>{MsgS(msg_general::No_puc_obrir_s, rel)}), Caixes());
    EXPECT_EQ("IDN3.0;NOM2C4.0;ALTURAN5.1\n  1|abcd|  2.5\n  2|ef  | -1.0\n", DbfRead());
    // Without the flag no ".rel" is needed.
    ASSERT_EQ(1, CanviaNomCamp(taula.c_str(), 0, "CLAU", 1, 0));
    EXPECT_FALSE(fs::exists(dir / "t.rel"));
}

TEST_F(DbfFieldRelTest, NewNameAndDescriptionTogether)
{
    Taula();
    Rel1();
    BASE_DADES_XP *bd = ObreDBFAmbREL(taula.c_str());
    ASSERT_NE(nullptr, bd);
    CAMP_BD_XP nou;
    CopiaDisposicioCampBDXP(&nou, &bd->Camp[1]);
    AlliberaBDXP(bd);
    CopiaCadenaLimitada(nou.NomCamp, "NOMS", sizeof nou.NomCamp);
    CopiaCadenaLimitada(nou.descripcio[0], "Noms de lloc", sizeof nou.descripcio[0]);
    ASSERT_EQ(1, CanviaAtributsCamp(taula.c_str(), 1, &nou, 1, 0, 1, MIDA_CAMP_MANTE_DIGITS));
    EXPECT_EQ("[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nNOMS=Noms de lloc\r\n;COTA=Cota\r\n\r\n"
              "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=2\r\n",
              Fitxer());
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];

    // A description alone, REL 4: only with the flag it reaches the ".rel".
    Taula();
    Rel4();
    bd = ObreDBFAmbREL(taula.c_str());
    ASSERT_NE(nullptr, bd);
    CopiaDisposicioCampBDXP(&nou, &bd->Camp[1]);
    AlliberaBDXP(bd);
    CopiaCadenaLimitada(nou.descripcio[0], "Altre", sizeof nou.descripcio[0]);
    ASSERT_EQ(1, CanviaAtributsCamp(taula.c_str(), 1, &nou, 1, 0, 0, MIDA_CAMP_MANTE_DIGITS));
    EXPECT_EQ("Nom", Valor("TAULA_PRINCIPAL:NOM", "descriptor"));
    ASSERT_EQ(1, CanviaAtributsCamp(taula.c_str(), 1, &nou, 1, 0, 1, MIDA_CAMP_MANTE_DIGITS));
    EXPECT_EQ("Altre", Valor("TAULA_PRINCIPAL:NOM", "descriptor"));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
}

TEST_F(DbfFieldRelTest, DuplicatedFieldsAreDescribedAsNewOnes)
{
    Taula();
    Rel1();
    ASSERT_EQ(1, CopiaCampsDBF(taula.c_str(), 1, 2, 2, 1, 1));
    EXPECT_EQ("[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nNOM=Nom\r\n;COTA=Cota\r\nNOM_1=Nom\r\nCOTA_"
              "1=Cota\r\n\r\n"
              "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=2\r\n",
              Fitxer());
    ASSERT_EQ(1, RepeteixCopiaCampsDBF(taula.c_str(), 0, 1, 2, 1, 1));
    const std::string text = Fitxer();
    EXPECT_NE(std::string::npos, text.find("COTA_1=Cota\r\nID_1=Identificador\r\nID_2=Identificador\r\n\r\n"
                                           "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=4\r\n"))
        << text;
    EXPECT_EQ("IDN3.0;ID_2N3.0;ID_1N3.0;NOMC4.0;COTAN5.1;NOM_1C4.0;COTA_1N5.1\n"
              "  1|  1|  1|abcd|  2.5|abcd|  2.5\n  2|  2|  2|ef  | -1.0|ef  | -1.0\n",
              DbfRead());

    Taula();
    Rel4();
    ASSERT_EQ(1, CopiaCampsDBF(taula.c_str(), 2, 1, 2, 1, 1));
    EXPECT_EQ("Cota", Valor("TAULA_PRINCIPAL:COTA_1", "descriptor"));
    // Copies are described as visible.
    EXPECT_EQ(VALOR_CLAU_ABSENT_INI, Valor("TAULA_PRINCIPAL:COTA_1", "visible"));
    // Without the flag the ".rel" is left alone.
    ASSERT_EQ(1, CopiaCampsDBF(taula.c_str(), 0, 1, 0, 1, 0));
    EXPECT_FALSE(ExisteixSeccioINI("TAULA_PRINCIPAL:ID_1", rel.c_str()));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
}

TEST_F(DbfFieldRelTest, MovedFieldsRewriteTheDescriptionInTheNewOrder)
{
    Taula();
    Rel4();
    ASSERT_EQ(1, MouCampsDBF(taula.c_str(), 2, 1, 0, 0));
    EXPECT_EQ("IDN3.0;COTAN5.1;NOMC4.0\n  1|  2.5|abcd\n  2| -1.0|ef  \n", DbfRead());
    EXPECT_EQ("Cota", Valor("TAULA_PRINCIPAL:COTA", "descriptor"));
    EXPECT_EQ("0", Valor("TAULA_PRINCIPAL:COTA", "visible"));
    EXPECT_EQ("Nom", Valor("TAULA_PRINCIPAL:NOM", "descriptor"));
    EXPECT_EQ("ID", Valor("TAULA_PRINCIPAL", "IdGrafic"));
    BASE_DADES_XP *bd = ObreDBFAmbREL(taula.c_str());
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(0u, bd->IdGrafic);
    EXPECT_STREQ("Cota", bd->Camp[1].descripcio[0]);
    EXPECT_EQ(CAMP_DBF_OCULT, bd->Camp[1].visible);
    AlliberaBDXP(bd);

    // A REL 1 description is read through the ".rel" and written back in the creation layout,
    // the graphic identifier following its field.
    Taula();
    Rel1();
    ASSERT_EQ(1, MouCampsDBF(taula.c_str(), 0, 1, 2, 0));
    EXPECT_EQ("NOMC4.0;COTAN5.1;IDN3.0\nabcd|  2.5|  1\nef  | -1.0|  2\n", DbfRead());
    EXPECT_EQ("ID", Valor("TAULA_PRINCIPAL", "IdGrafic"));
    EXPECT_EQ("Identificador", Valor("TAULA_PRINCIPAL:ID", "descriptor"));
    EXPECT_EQ("Nom", Valor("TAULA_PRINCIPAL:NOM", "descriptor"));
    EXPECT_EQ("0", Valor("TAULA_PRINCIPAL:COTA", "visible"));
    // The colour key, a field number of the old layout, names its field now.
    EXPECT_EQ("COTA", Valor("COLOR_TEXT", "CampTextOQueIndexaColor"));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];

    // Without a ".rel" none is made.
    Fitxer();
    fs::remove(dir / "t.rel");
    ASSERT_EQ(1, MouCampsDBF(taula.c_str(), 0, 1, 2, 0));
    EXPECT_FALSE(fs::exists(dir / "t.rel"));
    EXPECT_EQ("COTAN5.1;IDN3.0;NOMC4.0\n  2.5|  1|abcd\n -1.0|  2|ef  \n", DbfRead());
}

TEST_F(DbfFieldRelTest, MovedFieldsInTheRel1Layout)
{
    // With the REL 1 layout asked for new descriptions, the ".rel" stays REL 1: the field lines
    // in the new order and the colour key numbering the same field as before.
    Escriu(dir / "KeraXon.par", "[KSA]\r\nVersioEnCrearREL=1\r\n");
    ReiniciaParametresCreacioREL();
    free(FITXER_PARAMETRES);
    FITXER_PARAMETRES = strdup(Nom("KeraXon.par").c_str());
    Taula();
    Rel1();
    ASSERT_EQ(1, MouCampsDBF(taula.c_str(), 2, 1, -1, 0));
    ReiniciaParametresCreacioREL();
    EXPECT_EQ("COTAN5.1;IDN3.0;NOMC4.0\n  2.5|  1|abcd\n -1.0|  2|ef  \n", DbfRead());
    EXPECT_EQ("[PRINCIPAL]\r\nIdGrafic=ID\r\n;COTA=Cota\r\nID=Identificador\r\nNOM=Nom\r\n\r\n"
              "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=0\r\n",
              Fitxer());
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
}

TEST_F(DbfFieldRelTest, MoveRefusesARelOfAnotherTable)
{
    // A ".rel" whose main table is another file: moving through it would move that table's
    // fields, so nothing moves.
    Taula();
    fs::copy_file(dir / "t.dbf", dir / "o.dbf");
    EscriuTextWindows(dir / "t.rel",
                      "[VERSIO]\nVers=4\nSubVers=3\n\n[TAULA_PRINCIPAL]\nIdGrafic=ID\nNomFitxer=o.dbf\n");
    const std::string t = Llegeix(dir / "t.dbf"), o = Llegeix(dir / "o.dbf");
    EXPECT_EQ(0, MouCampsDBF(taula.c_str(), 2, 1, 0, 0));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Definicio_erronia_taula_principal_REL)}), Caixes());
    EXPECT_EQ(t, Llegeix(dir / "t.dbf"));
    EXPECT_EQ(o, Llegeix(dir / "o.dbf"));
}
