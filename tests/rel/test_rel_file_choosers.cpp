// The .rel and table file choosers over the recorder of the common dialogs.

#include "table_rel_fixture.h"

#include "rel/rel_file_choosers.h"
#include "rel/rel_kinds.h"

#include <functional>

namespace kxrel
{
namespace
{
class TriaFitxerRelTest : public TaulaRelTest
{
};

// Each row opens one chooser with a queued cancel, so the test reads what the dialog was asked to
// show and not what it returned. The flags are compared whole, so an extra or missing bit fails
// the row: 0x806 in the save rows, 0x1804 or 0x804 in the open rows.
TEST_F(TriaFitxerRelTest, DialogsTakeTheirTitlesFiltersAndFlags)
{
    struct CAS
    {
        const char *nom;
        // Kept as a callable so that the dialog opens inside the loop, after the recorder is reset
        // and the cancel is queued, and not while the table is being built.
        std::function<const char *()> obre;
        const char *tipus;
        std::string titol;
        DWORD flags;
        // Counts strings, not file types: a label and its pattern are two entries, so 2 means one
        // type and 10 means five.
        size_t filtres;
    } casos[] = {
        {"rel 1", [] { return TriaFitxerREL(nullptr, 1, nullptr); }, "open",
         Msg(msg_general::Obrir_fitxer_REL), 0x1804, 2},
        {"rel 2", [] { return TriaFitxerREL(nullptr, 2, nullptr); }, "save",
         Msg(msg_general::Crear_fitxer_REL), 0x806, 2},
        {"rel 7", [] { return TriaFitxerREL(nullptr, 7, nullptr); }, "open", "", 0x804, 2},
        {"dbf", [] { return TriaFitxerDBF(nullptr, 1); }, "open", Msg(msg_general::Obrir_taula_DBF), 0x1804,
         2},
        {"dbf any", [] { return TriaFitxerDBF(nullptr, 0); }, "open", Msg(msg_general::Obrir_taula_DBF),
         0x804, 2},
        {"bd 0", [] { return TriaTaulaBD(nullptr, 0); }, "open", Msg(msg_general::Obrir_taula_BD), 0x804, 10},
        {"bd 1", [] { return TriaTaulaBD(nullptr, 1); }, "open", Msg(msg_general::Obrir_taula_BD), 0x1804,
         10},
        {"bd 2", [] { return TriaTaulaBD(nullptr, 2); }, "save", Msg(msg_general::Obrir_taula_BD), 0x806, 10},
    };
    for (const CAS &c : casos)
    {
        // The recorder accumulates dialogs across calls. Without this reset the size check below
        // would hold for the first row alone.
        KxReiniciaDialegsComuns();
        KxGravadoraDialegComu("cancel");
        EXPECT_STREQ("", c.obre()) << c.nom;
        auto d = KxGravadoraDialegsComuns();
        ASSERT_EQ(1u, d.size()) << c.nom;
        EXPECT_EQ(c.tipus, d[0].tipus) << c.nom;
        EXPECT_EQ(c.titol, d[0].titol) << c.nom;
        EXPECT_EQ(c.flags, d[0].flags) << c.nom;
        EXPECT_EQ(c.filtres, d[0].filtres.size()) << c.nom;
    }
    // A cancel shows nothing.
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(TriaFitxerRelTest, TheFileTypeAndThePathChosenAreRememberedOnlyWhenChosen)
{
    Toca("a.mdb");
    // The queued answer sets both the file type (2) and the path, the two things the next call is
    // expected to start from.
    KxGravadoraDialegComu(("file filter 2 " + Nom("a.mdb")).c_str());
    EXPECT_EQ(Nom("a.mdb"), TriaTaulaBD(nullptr, 1));
    KxGravadoraDialegComu("cancel");
    EXPECT_STREQ("", TriaTaulaBD(nullptr, 1));
    KxGravadoraDialegComu("cancel");
    // The result is dropped because this call is made for its recorded dialog, d[2], which shows
    // what the cancel before it left behind.
    TriaTaulaBD(nullptr, 1);
    // Another function keeps its own memory.
    KxGravadoraDialegComu("cancel");
    TriaFitxerDBF(nullptr, 1);
    // The entries follow the calls: d[0] to d[2] are the three TriaTaulaBD dialogs and d[3] is the
    // TriaFitxerDBF one. The first of each chooser starts at type 1 with no remembered path.
    auto d = KxGravadoraDialegsComuns();
    ASSERT_EQ(4u, d.size());
    EXPECT_EQ(1u, d[0].index_filtre);
    EXPECT_EQ(2u, d[1].index_filtre);
    EXPECT_EQ(Nom("a.mdb"), d[1].inicial);
    // The cancel kept the remembered type and emptied the result, which no longer preloads.
    EXPECT_EQ(2u, d[2].index_filtre);
    EXPECT_EQ("", d[2].inicial);
    EXPECT_EQ(1u, d[3].index_filtre);
    EXPECT_EQ("", d[3].inicial);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(TriaFitxerRelTest, LocatingAFileNamesItInTheTitleCutTo69Characters)
{
    KxGravadoraDialegComu("cancel");
    TriaFitxerREL(nullptr, 3, "C:\\data\\roads.rel");
    // The name has 84 characters, so it passes the limit of 69 by itself and the title is cut
    // whatever the length of the message around it.
    std::string llarg = std::string(80, 'x') + ".rel";
    KxGravadoraDialegComu("cancel");
    TriaFitxerREL(nullptr, 3, ("C:\\data\\" + llarg).c_str());
    auto d = KxGravadoraDialegsComuns();
    ASSERT_EQ(2u, d.size());
    EXPECT_EQ(FormataMissatge(msg_general::Ubicacio_fitxer_s, "roads.rel"), d[0].titol);
    EXPECT_EQ("C:\\data\\roads.rel", d[0].inicial);
    EXPECT_EQ(0x804u, d[0].flags);
    // The cut applies to the formatted title as a whole, not to the file name before it is
    // inserted.
    EXPECT_EQ(FormataMissatge(msg_general::Ubicacio_fitxer_s, llarg.c_str()).substr(0, 69), d[1].titol);
}

TEST_F(TriaFitxerRelTest, OnlyTheRelOfATableOrALayerIsAccepted)
{
    // A series document: refused with message 41, the buffer emptied, its kind returned.
    Escriu("serie.rel", "[VERSIO]\nVers=4\nSubVers=3\n[METADADES]\nhierarchyLevel=series\n"
                        "hierarchyLevelName=##Serie##\n");
    CreaDBF("taula.dbf", {"-s", "A", "5"});
    Escriu("taula.rel",
           "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nNomFitxer=taula.dbf\nAssociatRel=A\n");
    // The same buffer serves the three calls below. The last one finds "taula.rel" still in it,
    // which is what makes its check for an empty string after a cancel meaningful.
    char buffer[MIDA_CAMI] = "";
    KxGravadoraDialegComu(("file " + Nom("serie.rel")).c_str());
    uint8_t tipus = TriaRELDeTaula(nullptr, buffer, sizeof buffer, 0);
    EXPECT_NE(TIPUS_REL_NOMES_TAULA, tipus);
    EXPECT_NE(TIPUS_REL_CAPA, tipus);
    EXPECT_STREQ("", buffer);
    EXPECT_TRUE(CaixaAmb(FormataMissatge(msg_general::No_interpreto_s_nom_valid, Nom("serie.rel").c_str())));

    // Drops the refusal message of the series document, so that the check for no boxes below
    // concerns the accepted file alone.
    KxGravadoraBuida();
    KxGravadoraDialegComu(("file " + Nom("taula.rel")).c_str());
    EXPECT_EQ(TIPUS_REL_NOMES_TAULA, TriaRELDeTaula(nullptr, buffer, sizeof buffer, 0));
    EXPECT_EQ(Nom("taula.rel"), buffer);
    EXPECT_TRUE(Caixes().empty());

    KxGravadoraDialegComu("cancel");
    EXPECT_EQ(TIPUS_REL_NO_EXISTEIX, TriaRELDeTaula(nullptr, buffer, sizeof buffer, 1));
    EXPECT_STREQ("", buffer);
}
} // namespace
} // namespace kxrel
