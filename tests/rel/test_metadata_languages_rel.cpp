// The metadata languages of a record: the slots from "MDIdiom" and the shipped language table,
// the slot shown (program language, or the settings' IdiomaMostrar through the corporate
// configuration), the "language" list, and the question asked when the multiseries of the
// record uses other languages.
#include "rel/md_keys_fixture.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "rel/metadata_languages.h"
#include "win32/accounts.h"

using namespace kxrel;

namespace
{
class IdiomesTest : public MDClausTest
{
  protected:
    // The slots read from a ".rel" whose [METADADES] holds `linies`, into a new record's block.
    IDIOMES_MD Llegeix(const std::string &linies)
    {
        const std::string rel = Rel("idiomesT.rel", "[METADADES]\n" + linies);
        IDIOMES_MD idiomes;
        InicialitzaIdiomesMD(&idiomes);
        EXPECT_EQ(0, LlegeixIdiomesMD(rel.c_str(), &idiomes));
        OblidaFitxerINI(rel.c_str());
        return idiomes;
    }
    static std::string Codis(const IDIOMES_MD &id)
    {
        std::string r;
        for (const SLOT_IDIOMA_MD &s : id.idioma)
            r += std::string(s.codi) + "|";
        return r;
    }
    static std::vector<int32_t> Slots(const IDIOMES_MD &id)
    {
        return {id.SlotCatala, id.SlotCastella, id.SlotAngles, id.SlotAlternatiu,
                static_cast<int32_t>(id.IdiomaMostrar)};
    }
    std::string Msg398(const std::string &codi, const char *clau = "MDIdiom") const
    {
        return FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, codi, clau,
                               "METADADES", Nom("idiomesT.rel"));
    }
};

const int32_t CAP = SLOT_IDIOMA_MD_CAP;

TEST_F(IdiomesTest, TheSlotsFollowMDIdiomAndTheLanguageTable)
{
    struct CAS
    {
        int idioma_programa;
        std::string mdidiom;
        std::string codis;
        std::vector<int32_t> slots; // Catalan, Spanish, English, alternative, shown
        std::vector<std::string> caixes;
    };
    const std::vector<CAS> casos = {
        // The program's language does not keep slot 0 once MDIdiom names others.
        {IDIOMA_CATALA, "spa, cat", "spa|cat|||", {1, 0, CAP, CAP, 1}, {}},
        {IDIOMA_ANGLES, "spa, cat", "spa|cat|||", {1, 0, CAP, CAP, 0}, {}},
        {IDIOMA_ANGLES, "cat,,\tspa ", "cat|spa|||", {0, 1, CAP, CAP, 0}, {}},
        {IDIOMA_ANGLES, "cat,xyz,spa", "cat|spa|||", {0, 1, CAP, CAP, 0}, {"xyz"}},
        // Only one alternative language: the second is ignored without a word.
        {IDIOMA_ANGLES, "fre,ger,eng", "fre|eng|||", {CAP, CAP, 1, 0, 1}, {}},
        // The same language twice, in another case, takes one slot.
        {IDIOMA_ANGLES, "eng,ENG,cat", "eng|cat|||", {1, CAP, 0, CAP, 0}, {}},
        {IDIOMA_ANGLES, "cat,spa,eng,ita,por", "cat|spa|eng|ita|", {0, 1, 2, 3, 2}, {}},
        // Blank: the constructor's slot 0 (the program language) stays.
        {IDIOMA_ANGLES, "  ", "eng||||", {CAP, CAP, 0, CAP, 0}, {}},
        {IDIOMA_CATALA, "", "cat||||", {0, CAP, CAP, CAP, 0}, {}},
    };
    for (const CAS &c : casos)
    {
        ASSERT_EQ(0, CanviaIdiomaStb(c.idioma_programa));
        KxGravadoraBuida();
        const IDIOMES_MD id = Llegeix("MDIdiom=" + c.mdidiom + "\n");
        EXPECT_EQ(c.codis, Codis(id)) << c.mdidiom;
        EXPECT_EQ(c.slots, Slots(id)) << c.mdidiom;
        std::vector<std::string> esperades;
        for (const std::string &codi : c.caixes)
            esperades.push_back(Msg398(codi));
        EXPECT_EQ(esperades, Caixes()) << c.mdidiom;
    }
    // The names are those of the program language's field of the table.
    ASSERT_EQ(0, CanviaIdiomaStb(IDIOMA_CATALA));
    IDIOMES_MD id = Llegeix("MDIdiom=cat,fre\n");
    EXPECT_STREQ("Catal\xE0", id.idioma[0].nom);
    EXPECT_STREQ("Franc\xE8s", id.idioma[1].nom);
    ASSERT_EQ(0, CanviaIdiomaStb(IDIOMA_ANGLES));
    id = Llegeix("MDIdiom=cat,fre\n");
    EXPECT_STREQ("French", id.idioma[1].nom);
}

TEST_F(IdiomesTest, TheSettingsChooseTheSlotShownThroughTheCorporateConfiguration)
{
    Escriu("KeraXon.par", "[CONFIG_METADATA]\nIdiomaMostrar=ENG\n");
    EXPECT_EQ(2, static_cast<int>(Llegeix("MDIdiom=cat,spa,eng\n").IdiomaMostrar));
    // A language the record lacks leaves the choice to the program language (English: none, so 0).
    EXPECT_EQ(0, static_cast<int>(Llegeix("MDIdiom=spa,cat\n").IdiomaMostrar));
    OblidaFitxerINI(Nom("KeraXon.par").c_str());

    // A group file of the corporate configuration overrides the common file's value.
    char usuari[MIDA_NOM_USUARI_CORPORATIU] = "";
    DWORD mida = sizeof usuari;
    GetUserName(usuari, &mida);
    fs::create_directories(dir / "corp");
    int codi = -1;
    Python("import dbf\n"
           "t = dbf.Table(" +
               Literal((dir / "corp" / "usuaris.dbf").string()) +
               ", 'USUARI C(20); GRUP C(20)', dbf_type='db3', codepage='cp1252')\n"
               "t.open(mode=dbf.READ_WRITE)\n"
               "t.append((" +
               Literal(usuari) + ", 'Metadades'))\nt.close()\n",
           &codi);
    ASSERT_EQ(0, codi);
    Escriu("KeraXon.par",
           "[KeraXon]\ncfg_corporativa=corp\\usuaris.dbf\n[CONFIG_METADATA]\nIdiomaMostrar=eng\n");
    Escriu("corp/Metadades_KeraXon.par", "[CONFIG_METADATA]\nIdiomaMostrar=alt\n");
    ReiniciaConfiguracioCorporativa();
    const IDIOMES_MD id = Llegeix("MDIdiom=cat,eng,fre\n");
    EXPECT_EQ(2, static_cast<int>(id.IdiomaMostrar));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(IdiomesTest, TheLanguageListKeepsKnownCodesOnceAndGetsTheSlotsFirst)
{
    const std::string rel = Rel("idiomesT.rel", "[METADADES]\nlanguage= eng, fre ,xx,FRE,,spa\nbuida=\n");
    uint32_t n = 99;
    IDIOMA_MD *llista = LlegeixLlistaIdiomesREL(&n, nullptr, "METADADES", "language", rel.c_str());
    ASSERT_EQ(3u, n);
    EXPECT_STREQ("eng", llista[0].codi);
    EXPECT_STREQ("fre", llista[1].codi);
    EXPECT_STREQ("spa", llista[2].codi);
    EXPECT_EQ(std::vector<std::string>{Msg398("xx", "language")}, Caixes());
    OblidaFitxerINI(rel.c_str());

    // The record's slots cat and spa go first, in slot order; the rest keep their order.
    METAMETADADES_MD &mm = md->MetaMetaDades;
    free(mm.language);
    mm.language = llista;
    mm.nLanguage = n;
    mm.MDIdiom = Llegeix("MDIdiom=cat,spa\n");
    KxGravadoraBuida();
    EXPECT_EQ(0, AfegeixIdiomesSlotsALlistaMD(md, true));
    ASSERT_EQ(4u, mm.nLanguage);
    const char *esperats[] = {"cat", "spa", "eng", "fre"};
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_STREQ(esperats[i], mm.language[i].codi);
    EXPECT_EQ(
        std::vector<std::string>{FormataMissatge(msg_general::Idioma_s_afegit_idiomes_MD, "[cat] Catalan")},
        Caixes());

    // An empty key, a key that is missing or arguments missing give no list.
    n = 7;
    EXPECT_EQ(nullptr, LlegeixLlistaIdiomesREL(&n, nullptr, "METADADES", "buida", rel.c_str()));
    EXPECT_EQ(0u, n);
    n = 7;
    EXPECT_EQ(nullptr, LlegeixLlistaIdiomesREL(&n, nullptr, "METADADES", nullptr, rel.c_str()));
    EXPECT_EQ(7u, n);
}

TEST_F(IdiomesTest, SlotsOfTheProgramLanguageAndTheirCodes)
{
    md->MetaMetaDades.MDIdiom = Llegeix("MDIdiom=spa,eng\n");
    EXPECT_EQ(0u, DonaSlotIdiomaMD(md, IDIOMA_CASTELLA));
    EXPECT_EQ(1u, DonaSlotIdiomaMD(md, IDIOMA_ANGLES));
    // No Catalan slot: the slot shown.
    EXPECT_EQ(md->MetaMetaDades.MDIdiom.IdiomaMostrar, DonaSlotIdiomaMD(md, IDIOMA_CATALA));
    EXPECT_STREQ("spa, eng", DonaTextIdiomesMD(&md->MetaMetaDades.MDIdiom));
    EXPECT_STREQ("", DonaTextIdiomesMD(nullptr));
}

class MultiserieTest : public IdiomesTest
{
  protected:
    // A record with a multiseries parent in Catalan and Spanish; its own block in English.
    void SetUp() override
    {
        IdiomesTest::SetUp();
        ASSERT_EQ(0, ReservaMetaDadesPares(md));
        METADADES_CAPA &multi = md->MetaDadesPares[N_PARES_MD - 1];
        InicialitzaMetaDades(&multi);
        CopiaCadenaLimitada(md->NomsRelPares[N_PARES_MD - 1], Nom("multi.rel").c_str(), MIDA_CAMI);
        multi.MetaMetaDades.MDIdiom = Llegeix("MDIdiom=cat,spa\n");
        md->MetaMetaDades.MDIdiom = Llegeix("MDIdiom=eng\n");
    }
    std::string Pregunta() const
    {
        return Msg(msg_general::Idiomes_MD_difereixen_multiserie) + "\n\n- " +
               Msg(msg_general::T_Multiserie) + ": eng\n- " + Msg(msg_general::T_Multiserie) +
               ": cat, spa\n\n" + Msg(msg_general::S_usaran_idiomes_multiserie) + "\n\n" +
               Msg(msg_general::Segur_q_vols_continuar);
    }
};

TEST_F(MultiserieTest, AnsweringYesTakesTheMultiseriesLanguages)
{
    KxGravadoraResposta(IDYES);
    METADADES_CAPA *registre = md;
    EXPECT_EQ(IDIOMES_DONANT_MD_CONTINUA,
              ComprovaIdiomesDonantMD(&registre, &md->MetaMetaDades.MDIdiom, msg_general::T_Multiserie));
    EXPECT_EQ(md, registre);
    const std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
    ASSERT_EQ(1u, caixes.size());
    EXPECT_EQ(Pregunta(), caixes[0].text);
    EXPECT_EQ(static_cast<UINT>(0x134), caixes[0].estil);
    const IDIOMES_MD &id = md->MetaMetaDades.MDIdiom;
    EXPECT_EQ("cat|spa|||", Codis(id));
    EXPECT_EQ(3, id.origen);
    // Now equal: nothing more is asked.
    KxGravadoraBuida();
    EXPECT_EQ(0, ComprovaIdiomesDonantMD(&registre, &md->MetaMetaDades.MDIdiom, msg_general::T_Multiserie));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(MultiserieTest, AnsweringNoReleasesTheRecordAndClearsTheCallersPointer)
{
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(IDIOMES_DONANT_MD_REBUTJAT,
              ComprovaIdiomesDonantMD(&md, &md->MetaMetaDades.MDIdiom, msg_general::T_Multiserie));
    // The sanitizer would report any later use of the released record.
    EXPECT_EQ(nullptr, md);
}

TEST_F(IdiomesTest, WithoutAMultiseriesNothingIsAsked)
{
    METADADES_CAPA *registre = md;
    EXPECT_EQ(0, ComprovaIdiomesDonantMD(&registre, &md->MetaMetaDades.MDIdiom, msg_general::T_Multiserie));
    EXPECT_EQ(3, md->MetaMetaDades.MDIdiom.origen);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}
} // namespace
