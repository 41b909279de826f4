// SDE layers of maps, opened through the stand-in of the SDE client library: a conversion that
// fails is reported with the server and instance named, and the map's gathering goes on with
// nothing left behind.
#include "sde/sde_fixture.h"

#include "general/library_state.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "kxz/dependencies.h"
#include "kxz/gather_maps.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"
#include "win32/paths.h"

#include <algorithm>

namespace
{
namespace fs = std::filesystem;

class CapesSDEMapa : public ProvaSDE
{
  protected:
    LLISTA_DEPENDENCIES llista{};

    void SetUp() override
    {
        ProvaSDE::SetUp();
        UsaStandin();
        Funcio<PFN_sdestub_set_credentials>("sdestub_set_credentials")("gis.example.org", "5151",
                                                                       "cartography", "gisuser", "");
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
        EscriuTextWindows(dir / "con.sds",
                          "[SDE]\nServidor=gis.example.org\nInstancia=5151\nDatabase=cartography\n"
                          "Usuari=gisuser\nDesarContrasenya=0\n");
    }
    void ReiniciaEstatProva() override
    {
        ProvaSDE::ReiniciaEstatProva();
        TancaTaulesSistRef();
    }
    void TearDown() override
    {
        AlliberaLlistaDependencies(&llista);
        ProvaSDE::TearDown();
    }
};

TEST_F(CapesSDEMapa, AFailedConversionIsReportedAndTheMapGoesOn)
{
    Funcio<PFN_sdestub_add_layer>("sdestub_add_layer")(12, "GIS.PARCELS", "SHAPE", SE_AREA_TYPE_MASK, 400000,
                                                       4500000, 401000, 4501000, 0, 0);
    EscriuTextWindows(
        dir / "parcels.rel",
        "[VERSIO]\nVers=4\nSubVers=3\n[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n"
        "[TAULA_PRINCIPAL]\nvia=SDE\nNomFitxer=con.sds\nTaula=GIS.PARCELS\n");
    EscriuTextWindows(dir / "map.kxm", "[VECTOR_1]\nFitxer=parcels.rel\n[VECTOR_2]\nFitxer=absent.pnt\n");
    llista.Opcions = OPCIO_EXPORTA_BASES_DADES;
    EXPECT_EQ(0, AfegeixMapaIDependencies(&llista, Nom("map.kxm").c_str(), -1, 1));
    ASSERT_GE(llista.nNoms, 1u);
    EXPECT_EQ(Nom("map.kxm"), llista.Noms[0]);
    for (uint32_t i = 0; i < llista.nNoms; ++i)
        EXPECT_EQ(nullptr, strstr(llista.Noms[i], "parcels")) << i;
    const std::vector<std::string> caixes = Caixes();
    bool refusat = false;
    for (const std::string &c : caixes)
    {
        if (c.rfind(DonaTextMissatge(msg_general::Error_important), 0) == 0)
        {
            refusat = true;
            EXPECT_NE(std::string::npos, c.find(Nom("parcels.rel"))) << c;
            EXPECT_NE(std::string::npos,
                      c.find(DonaTextMissatge(msg_general::Servidor) + ": gis.example.org; " +
                             DonaTextMissatge(msg_general::Instancia) + ": 5151"))
                << c;
        }
        // The credentials stay out of every message.
        EXPECT_EQ(std::string::npos, c.find("gisuser")) << c;
    }
    EXPECT_TRUE(refusat) << ::testing::PrintToString(caixes);
    // The reserved name of the conversion is gone.
    char temporal[MIDA_CAMI];
    DonaDirectoriTemporalConfigurat(temporal);
    std::string carpeta;
    ASSERT_TRUE(KxRutaAPosix(temporal, carpeta));
    for (const auto &e : fs::directory_iterator(carpeta))
        EXPECT_NE(0u, e.path().filename().string().rfind("SDE!", 0)) << e.path();
}
} // namespace
