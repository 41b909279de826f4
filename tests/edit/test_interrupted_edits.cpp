// Edits that stop after changing some of the layer's files (a write made to fail at the k-th file
// an edit changes): the message names exactly the files already changed, the files after them are
// untouched, and the undo entry of the edit is marked failed.
#include "edit_fixture.h"

#include "edit/arc_join.h"
#include "edit/arc_reversal.h"
#include "edit/arc_split.h"

using namespace kxedit;

namespace
{
class InterrompudaTest : public EditTest
{
  protected:
    ESTAT_DESFER estat{};
    void TearDown() override
    {
        AlliberaEstatDesfer(&estat);
        EditTest::TearDown();
    }

    // Runs `edita` on a fresh layer with the k-th changed file failing, for k = 1 ... the number of
    // files the edit changes (in their order), and checks what each run leaves.
    template <typename F> void ProvaCadaFitxer(const std::vector<std::string> &ordre, F edita)
    {
        for (size_t k = 1; k <= ordre.size(); k++)
        {
            SCOPED_TRACE("failing file " + std::to_string(k) + ": " + ordre[k - 1]);
            fs::remove_all(dir / "capa");
            std::string arc = GeneraCapa("deu", "rius", "3");
            auto abans = Fotografia();
            AlliberaEstatDesfer(&estat);
            estat = ESTAT_DESFER{};
            FixaEstatDesferActual(0, CAPA_DESFER_ARCS, arc.c_str(), nullptr, &estat, 1);
            KxGravadoraBuida();
            FixaFalladaEscripturaEdicio(static_cast<uint32_t>(k));
            OPCIONS_EDICIO o{};
            EXPECT_EQ(1, edita(arc, &o));
            FixaFalladaEscripturaEdicio(0);

            ASSERT_EQ(1u, estat.n_entrades);
            EXPECT_EQ(1, estat.entrades[0].fallada);
            auto despres = Fotografia();
            std::vector<std::string> canviats;
            for (size_t j = 0; j < ordre.size(); j++)
            {
                bool canviat = abans[ordre[j]] != despres[ordre[j]];
                EXPECT_EQ(j + 1 < k, canviat) << ordre[j];
                if (j + 1 < k) canviats.push_back(ordre[j]);
            }
            // The failed write, then (when something changed) the list of changed files.
            std::vector<std::string> caixes = Caixes();
            ASSERT_EQ(k == 1 ? 1u : 2u, caixes.size());
            EXPECT_NE(std::string::npos, caixes[0].find(ordre[k - 1])) << caixes[0];
            if (k > 1)
            {
                std::string llista;
                for (const std::string &c : canviats)
                    llista += (llista.empty() ? "" : ", ") + Nom(fs::path("capa") / c);
                EXPECT_EQ(Msg(msg_general::Edicio_interrompuda_fitxers_canviats_s, llista), caixes[1]);
            }
        }
    }
};

TEST_F(InterrompudaTest, ReversalNamesTheFilesAlreadyChanged)
{
    ProvaCadaFitxer({"rius.arc", "riusA.dbf", "rius.pol"}, [](const std::string &arc, const OPCIONS_EDICIO *o)
                    { return GiraSentitArcDesfer(arc.c_str(), 3, nullptr, nullptr, nullptr, o); });
}

TEST_F(InterrompudaTest, SplitNamesTheFilesAlreadyChanged)
{
    // The new arc 10 needs ID_GRAFIC of the arc table widened first: that rewrite changes it.
    ProvaCadaFitxer({"riusA.dbf", "rius.arc", "rius.nod", "riusN.dbf", "rius.pol", "riusP.dbf"},
                    [this](const std::string &arc, const OPCIONS_EDICIO *o)
                    {
                        std::string pol = Nom("capa/rius.pol");
                        return ParteixArcEnVertexDesfer(pol.c_str(), arc.c_str(), 3, 2, nullptr, nullptr,
                                                        nullptr, 0, nullptr, 0xFFFFFFFF, nullptr, nullptr, o);
                    });
}
TEST_F(InterrompudaTest, JoinNamesTheFilesAlreadyChanged)
{
    // Arcs 3 and 0 meet at the pseudo-node 0 (arc 0 taken from its end).
    ProvaCadaFitxer({"rius.arc", "riusA.dbf", "rius.nod", "riusN.dbf", "rius.pol", "riusP.dbf"},
                    [this](const std::string &arc, const OPCIONS_EDICIO *o)
                    {
                        std::string pol = Nom("capa/rius.pol");
                        return static_cast<int>(UneixCadenaArcsDesfer(pol.c_str(), arc.c_str(), 0, 3, nullptr,
                                                                      nullptr, nullptr, nullptr, nullptr,
                                                                      nullptr, nullptr, o, nullptr,
                                                                      nullptr) != 0);
                    });
}
} // namespace
