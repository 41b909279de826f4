// Whether a polygon layer read from its ".rel" holds only quadrilaterals: its header flag (taken
// from its arc file), its table's vertex and polygon counts, the outer polygon left out.
#include "rel/metadata_reader_fixture.h"

#include "rel/metadata_setters.h"

#include <cstring>

using namespace kxrel;

namespace
{
class QuadrilatersTest : public LectorMDTest
{
  protected:
    // A 48-byte vector header with the given flag byte, field by field little-endian.
    void Capcalera(const std::string &fitxer, const char *tipus, int indicadors)
    {
        std::string b = std::string(tipus) + " 1.1" + static_cast<char>(indicadors);
        for (double v : {0.0, 10.0, 0.0, 10.0})
        {
            uint64_t bits;
            memcpy(&bits, &v, 8);
            for (int i = 0; i < 8; i++)
                b += static_cast<char>(bits >> (8 * i));
        }
        b += std::string("\x03\0\0\0\0\0\0\0", 8);
        ASSERT_EQ(48u, b.size());
        std::ofstream(dir / fitxer, std::ios::binary) << b;
    }
    // The ".rel" files of the polygon layer q.pol and of its arc file l.arc.
    void Rels()
    {
        EscriuRel("qP.rel",
                  Versio() +
                      "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=l\n"
                      "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n"
                      "[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\nNomCampNVertexs=N_VERTEXS\n"
                      "NomCampNPoligons=N_POLIG\n");
        EscriuRel("lA.rel", Versio() + "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                                       "HorizontalSystemIdentifier=UTM-31N-ETRS89\n");
    }
    // The files of the layer, with one table row per polygon.
    void Capa(int indicadors, const std::vector<std::vector<std::string>> &files)
    {
        Capcalera("q.pol", "POL", 0);
        Capcalera("l.arc", "ARC", indicadors);
        CreaDBF("qP.dbf", {"-n", "ID_GRAFIC", "10", "0", "-n", "N_VERTEXS", "10", "0", "-s", "N_POLIG", "10"},
                files);
    }
};

TEST_F(QuadrilatersTest, EveryPolygonAfterTheOuterOneMustHaveFourVertices)
{
    struct CAS
    {
        const char *que;
        int indicadors;
        std::vector<std::vector<std::string>> files;
        int esperat;
    } casos[] = {
        {"quadrilaterals", 0x10, {{"0", "40", "3"}, {"1", "4", "1"}, {"2", "4", "0"}}, 1},
        {"without the header flag", 0, {{"0", "40", "3"}, {"1", "4", "1"}, {"2", "4", "0"}}, 0},
        {"a pentagon", 0x10, {{"0", "40", "3"}, {"1", "4", "1"}, {"2", "5", "1"}}, 0},
        {"a polygon of two parts", 0x10, {{"0", "40", "3"}, {"1", "4", "2"}}, 0},
        {"a count that is no number", 0x10, {{"0", "40", "3"}, {"1", "4", "x"}, {"2", "4", "1"}}, 1},
    };
    Rels();
    for (const CAS &c : casos)
    {
        Capa(c.indicadors, c.files);
        ASSERT_EQ(0u, Llegeix("q.pol")) << ::testing::PrintToString(Caixes());
        ASSERT_EQ('P', llegit->DescripcioGeneral.objects);
        EXPECT_EQ(c.esperat, EsPoligonsQuadrilatersMD(llegit, Nom("q.pol").c_str())) << c.que;
    }
    // Another kind of layer never is.
    llegit->DescripcioGeneral.objects = 'A';
    EXPECT_EQ(0, EsPoligonsQuadrilatersMD(llegit, Nom("q.pol").c_str()));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}
} // namespace
