// Outlines of drawn shapes written as ".vec" texts with their documentation.
#include "topo/topo_fixture.h"

#include "docrel/vector_doc.h"
#include "topo/outline_classification.h"

using namespace kxtopo_prova;

namespace
{
class ContornVecTest : public TopoTest
{
};

std::string LlegeixBytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ContornVecTest, RingTextAndDocumentation)
{
    const PUNT_2D anell[] = {{0, 0}, {0, 2.5}, {4, 2.5}, {0, 0}};
    ASSERT_EQ(EscriuContornVec(Nom("c.vec").c_str(), anell, 4, nullptr, "line", "UTM-31N", "m"), 0u);
    EXPECT_EQ(LlegeixBytes(dir / "c.vec"), "POL 4\r\n0.000000 0.000000\r\n0.000000 2.500000\r\n"
                                           "4.000000 2.500000\r\n0.000000 0.000000\r\n0 0\r\n");
    DOC_VECTOR *doc = LlegeixDocVector(Nom("c.vec").c_str(), ".dvc", 0);
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->object_type, "line");
    EXPECT_STREQ(doc->ref_system, "UTM-31N");
    EXPECT_STREQ(doc->ref_units, "m");
    EXPECT_STREQ(doc->id_type, "string");
    EXPECT_EQ(doc->file_type, 2);
    EXPECT_EQ(doc->min_X, 0.0);
    EXPECT_EQ(doc->max_X, 4.0);
    EXPECT_EQ(doc->max_Y, 2.5);
    AlliberaDocVector(doc);

    // A label of its own and the kind by default.
    ASSERT_EQ(EscriuContornVec(Nom("d.vec").c_str(), anell, 4, "R1", "", "UTM-31N", "m"), 0u);
    EXPECT_EQ(LlegeixBytes(dir / "d.vec").substr(0, 6), "R1 4\r\n");
    doc = LlegeixDocVector(Nom("d.vec").c_str(), ".dvc", 0);
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->object_type, "polygon");
    AlliberaDocVector(doc);

    EXPECT_EQ(EscriuContornVec(Nom("no/such/e.vec").c_str(), anell, 4, nullptr, "line", "", ""), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::No_puc_crear_s, Nom("no/such/e.vec"))));
}
} // namespace
