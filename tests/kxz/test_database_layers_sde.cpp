// SDE layers of maps, opened through the stand-in of the SDE client library: a converted polygon
// layer listed as its nine files with their data, and a conversion that fails reported with the
// server and instance named while the map's gathering goes on with nothing left behind.
#include "helpers/sde_fixture.h"
#include "kxz_members.h"

#include "general/library_state.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "helpers/configparser.h"
#include "kxz/dependencies.h"
#include "kxz/gather_maps.h"
#include "kxz/package_build.h"
#include "kxz/unpack.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"
#include "sde/sde_connection_file.h"
#include "win32/paths.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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
        PreparaServidorCapes();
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
    // The server holds no such table: the reason says so, not that the connection broke.
    EXPECT_EQ(caixes.end(), std::find(caixes.begin(), caixes.end(),
                                      DonaTextMissatge(msg_general::Error_general_connexio_SDE)));
    EXPECT_NE(caixes.end(), std::find_if(caixes.begin(), caixes.end(),
                                         [](const std::string &c)
                                         { return c.find("Table does not exist") != std::string::npos; }))
        << ::testing::PrintToString(caixes);
    // The reserved name of the conversion is gone.
    char temporal[MIDA_CAMI];
    DonaDirectoriTemporalConfigurat(temporal);
    std::string carpeta;
    ASSERT_TRUE(KxRutaAPosix(temporal, carpeta));
    for (const auto &e : fs::directory_iterator(carpeta))
        EXPECT_NE(0u, e.path().filename().string().rfind("SDE!", 0)) << e.path();
}
} // namespace

namespace
{
// GIS.PARCELS: two squares with a name each, linked from dades/parcels.rel through its connection
// file dades/con.sds, and the map m/map.kxm that names the link (relative) under a view holding
// both.
class CapaPoligonsSDEMapa : public CapesSDEMapa
{
  protected:
    void CreaCapaIMapa()
    {
        Funcio<PFN_sdestub_add_layer>("sdestub_add_layer")(12, "GIS.PARCELS", "SHAPE", SE_AREA_TYPE_MASK, 0,
                                                           0, 100, 100, 0, 0);
        Funcio<PFN_sdestub_add_column>("sdestub_add_column")("GIS.PARCELS", "OBJECTID", SE_INTEGER_TYPE, 10,
                                                             0, SE_REGISTRATION_ROW_ID_COLUMN_TYPE_SDE);
        Funcio<PFN_sdestub_add_column>("sdestub_add_column")("GIS.PARCELS", "NAME", SE_STRING_TYPE, 12, 0, 0);
        Funcio<PFN_sdestub_add_column>("sdestub_add_column")("GIS.PARCELS", "SHAPE", SE_SHAPE_TYPE, 0, 0, 0);
        const int32_t zero = 0;
        const struct
        {
            int32_t id;
            const char *nom;
            double x;
        } parceles[] = {{1, "north", 0}, {2, "south", 20}};
        for (const auto &p : parceles)
        {
            Funcio<PFN_sdestub_add_row>("sdestub_add_row")("GIS.PARCELS", p.id);
            Funcio<PFN_sdestub_set_value>("sdestub_set_value")("GIS.PARCELS", p.id, "OBJECTID",
                                                               std::to_string(p.id).c_str());
            Funcio<PFN_sdestub_set_value>("sdestub_set_value")("GIS.PARCELS", p.id, "NAME", p.nom);
            const SE_POINT q[5] = {{p.x, 0}, {p.x + 10, 0}, {p.x + 10, 10}, {p.x, 10}, {p.x, 0}};
            Funcio<PFN_sdestub_set_shape>("sdestub_set_shape")("GIS.PARCELS", p.id, "SHAPE", SG_AREA_SHAPE, 1,
                                                               &zero, 1, &zero, 5, q, nullptr);
        }
        // The link and its connection file in a folder of their own, the map in another.
        fs::create_directories(dir / "m");
        fs::create_directories(dir / "dades");
        fs::rename(dir / "con.sds", dir / "dades" / "con.sds");
        EscriuTextWindows(
            dir / "dades" / "parcels.rel",
            "[VERSIO]\nVers=4\nSubVers=3\n[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n"
            "[TAULA_PRINCIPAL]\nvia=SDE\nNomFitxer=con.sds\nTaula=GIS.PARCELS\nAssociatRel=OBJECTID\n");
        EscriuTextWindows(dir / "m" / "map.kxm", "[VISTA]\nMinX=-50\nMaxX=150\nMinY=-50\nMaxY=150\n"
                                                 "[VECTOR_1]\nFitxer=..\\dades\\parcels.rel\n");
    }
};

// A polygon layer of a map, converted and listed as the nine files of a polygon layer beside its
// link, each with a temporary copy holding the converted data.
TEST_F(CapaPoligonsSDEMapa, APolygonLayerIsListedAsItsNineFilesWithTheirData)
{
    CreaCapaIMapa();
    llista.Opcions = OPCIO_EXPORTA_BASES_DADES;
    ASSERT_EQ(0, AfegeixMapaIDependencies(&llista, Nom("m/map.kxm").c_str(), -1, 1))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(std::vector<std::string>{}, Caixes());

    const std::string capa = Nom("dades/parcels");
    std::vector<std::string> noms;
    for (uint32_t i = 0; i < llista.nNoms; ++i)
        noms.push_back(llista.Noms[i]);
    EXPECT_EQ((std::vector<std::string>{Nom("m/map.kxm"), capa + ".pol", capa + "P.dbf", capa + "P.rel",
                                        capa + ".arc", capa + "A.dbf", capa + "A.rel", capa + ".nod",
                                        capa + "N.dbf", capa + "N.rel"}),
              noms);
    auto copia = [&](const std::string &nom) -> fs::path
    {
        for (uint32_t i = 0; i < llista.nNoms; ++i)
            if (nom == llista.Noms[i] && llista.Copies[i])
            {
                std::string p;
                EXPECT_TRUE(KxRutaAPosix(llista.Copies[i], p)) << llista.Copies[i];
                return p;
            }
        ADD_FAILURE() << "no copy of " << nom;
        return {};
    };
    for (const std::string &n : noms)
        EXPECT_TRUE(fs::is_regular_file(copia(n))) << n;

    // The polygons and their rings, read by the independent reader from the copies.
    const std::string poligons = Executa({"/usr/bin/python3", KX_SOURCE_DIR "/tests/vector/read_pol.py",
                                          copia(capa + ".pol").string(), copia(capa + ".arc").string()});
    EXPECT_NE(std::string::npos,
              poligons.find("polygon 1 rings 1 valid True area 100.000000 ccw_as_flagged True"))
        << poligons;
    EXPECT_NE(std::string::npos,
              poligons.find("polygon 2 rings 1 valid True area 100.000000 ccw_as_flagged True"))
        << poligons;
    EXPECT_EQ(std::string::npos, poligons.find("polygon 3")) << poligons;
    // The attribute rows went to the polygon table; the arcs and nodes have tables of their own.
    const std::string taula = Executa({"dbfdump", copia(capa + "P.dbf").string()});
    EXPECT_NE(std::string::npos, taula.find("north")) << taula;
    EXPECT_NE(std::string::npos, taula.find("south")) << taula;
    for (const char *sufix : {"A.dbf", "N.dbf"})
    {
        int codi = -1;
        Executa({"dbfdump", copia(capa + sufix).string()}, &codi);
        EXPECT_EQ(0, codi) << sufix;
    }

    // The map's copy names the polygon file beside the link, relative as it was.
    const std::string mapa = Llegeix(copia(Nom("m/map.kxm")));
    EXPECT_NE(std::string::npos, mapa.find("Fitxer=..\\dades\\parcels.pol")) << mapa;
    // The metadata copies tie the renamed polygon and arc files to each other.
    const std::string consulta =
        "s = 'OVERVIEW:ASPECTES_TECNICS'\n"
        "print(c.get(s, 'ArcSource', fallback='-'), c.get(s, 'Ciclat1', fallback='-'))\n";
    EXPECT_EQ("parcels.arc -\n", kxsuport::ConsultaConfigparser(dir, copia(capa + "P.rel"), consulta, false));
    EXPECT_EQ("- parcels.pol\n", kxsuport::ConsultaConfigparser(dir, copia(capa + "A.rel"), consulta, false));

    // Nothing of the connection travels: no connection file, and no credential in any copy.
    char temporal[MIDA_CAMI];
    DonaDirectoriTemporalConfigurat(temporal);
    std::string carpeta;
    ASSERT_TRUE(KxRutaAPosix(temporal, carpeta));
    for (const std::string &n : noms)
    {
        EXPECT_EQ(std::string::npos, n.find(".sds")) << n;
        EXPECT_EQ(std::string::npos, Llegeix(copia(n)).find("gisuser")) << n;
    }
    // The temporary folder holds the copies and nothing else: no reserved name, no work folder.
    std::vector<std::string> copies;
    for (uint32_t i = 0; i < llista.nNoms; ++i)
        copies.push_back(copia(llista.Noms[i]).filename().string());
    std::sort(copies.begin(), copies.end());
    std::vector<std::string> presents;
    for (const auto &e : fs::directory_iterator(carpeta))
        presents.push_back(e.path().filename().string());
    std::sort(presents.begin(), presents.end());
    EXPECT_EQ(copies, presents);
}
// A package of the map, the connection file keeping the password: the package carries the map and
// the converted files only, and neither the password, in any form, nor the user.
TEST_F(CapaPoligonsSDEMapa, APackageOfTheMapCarriesNoConnectionAndNoPassword)
{
    const char *const CONTRASENYA = "Pw-7731q";
    Funcio<PFN_sdestub_set_credentials>("sdestub_set_credentials")("gis.example.org", "5151", "cartography",
                                                                   "gisuser", CONTRASENYA);
    CreaCapaIMapa();
    // A connection file of an older writer, with the password stored masked by the user name.
    char emmascarada[32], desada[65];
    EmmascaraContrasenya(emmascarada, CONTRASENYA, strlen(CONTRASENYA), "gisuser");
    BytesALletres(desada, reinterpret_cast<const unsigned char *>(emmascarada), strlen(CONTRASENYA));
    EscriuTextWindows(dir / "dades" / "con.sds",
                      std::string("[SDE]\nServidor=gis.example.org\nInstancia=5151\n"
                                  "Database=cartography\nUsuari=gisuser\nContrasenya=") +
                          desada + "\nDesarContrasenya=1\n");

    const std::string paquet = Nom("map.kxz");
    ASSERT_EQ(0, CreaPaquetDocument(paquet.c_str(), Nom("m/map.kxm").c_str(), nullptr, 0, nullptr, 2, 6,
                                    nullptr, OPCIO_AMB_DEPENDENCIES | OPCIO_EXPORTA_BASES_DADES, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(std::vector<std::string>{}, Caixes());
    fs::create_directories(dir / "un");
    DIRECTORI_KXZ *d = DescomprimeixPaquet(Nom("un").c_str(), paquet.c_str(), 0, 0, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, d);
    const std::vector<std::string> membres = NomsDesatsOrdenats(d);
    EXPECT_EQ((std::vector<std::string>{"dades\\parcels.arc", "dades\\parcels.nod", "dades\\parcels.pol",
                                        "dades\\parcelsA.dbf", "dades\\parcelsA.rel", "dades\\parcelsN.dbf",
                                        "dades\\parcelsN.rel", "dades\\parcelsP.dbf", "dades\\parcelsP.rel",
                                        "m\\map.kxm"}),
              membres);
    for (const auto &e : fs::recursive_directory_iterator(dir / "un"))
    {
        if (!e.is_regular_file()) continue;
        const std::string dades = Llegeix(e.path());
        for (const std::string &secret :
             {std::string(CONTRASENYA), std::string(desada), std::string("gisuser")})
            EXPECT_EQ(std::string::npos, dades.find(secret)) << e.path() << " holds " << secret;
    }
    // The converted files went with the package's temporary files.
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}
} // namespace
