// The raster section of a layer's ".rel" read and written through the table-section reader and
// writer: the band set becomes the layer's table, the version follows the band files, the
// spectral descriptions travel with their bands, and spatial-database rasters are refused.
#include "raster_keys_fixture.h"

#include "docrel/band_description.h"
#include "general/file_system.h"
#include "img/band_set_compare.h"
#include "img/img_row_index.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/table_rel_read.h"
#include "rel/table_rel_write.h"

#include <cstdio>
#include <vector>

using namespace kximg;
using namespace msg_general;

namespace
{
const char *const kTresBandes = "[VERSIO]\nVers=4\nSubVers=3\n"
                                "[ATTRIBUTE_DATA]\nNomFitxer=t.img\nTipusCompressio=byte\n"
                                "IndexsNomsCamps=1,2,3\nNomCamp_1=u\nNomCamp_2=dos\nNomCamp_3=tres\n"
                                "[ATTRIBUTE_DATA:dos]\nNODATA=0\n"
                                "[ATTRIBUTE_DATA:dos:BAND]\nMinimumWavelength=0.52\nMaximumWavelength=0.6\n"
                                "unitatsWavelength=um\nBitsPerValue=8\n";

class SeccioRaster : public ClausRaster
{
  protected:
    TAULA_BD taula{};

    void SetUp() override
    {
        ClausRaster::SetUp();
        InicialitzaTaulaBD(&taula, TAULA_BD_BUIDA, nullptr, 0);
    }
    void TearDown() override
    {
        AlliberaTaulaBD(&taula);
        ClausRaster::TearDown();
    }

    int LlegeixSeccio(const std::string &rel, const std::string &text)
    {
        ReiniciaCacheINI();
        Escriu(rel, text);
        KxGravadoraBuida();
        return LlegeixSeccioTaulaREL("ATTRIBUTE_DATA", &taula, nullptr, 0, Nom(rel).c_str(), md, 0);
    }

    CONJUNT_BANDES *Conjunt() const { return static_cast<CONJUNT_BANDES *>(taula.taula); }

    // Writes the handle as the layer's table into `rel`; the writer's result.
    int EscriuSeccio(const std::string &rel)
    {
        md->TaulaBD = taula;
        int r = EscriuSeccioTaulaREL("ATTRIBUTE_DATA", &md->TaulaBD, Nom(rel).c_str(), md, 0);
        taula = md->TaulaBD;
        InicialitzaTaulaBD(&md->TaulaBD, TAULA_BD_BUIDA, nullptr, 0);
        EscriuCadenaINI(nullptr, nullptr, nullptr, Nom(rel).c_str());
        return r;
    }

    std::string Versio(const std::string &rel)
    {
        char v[16], sv[16];
        LlegeixCadenaINI("VERSIO", "Vers", "", v, sizeof v, Nom(rel).c_str());
        LlegeixCadenaINI("VERSIO", "SubVers", "", sv, sizeof sv, Nom(rel).c_str());
        return std::string(v) + "." + sv;
    }

    // A file of `files` rows of 4 bytes followed by an IMG row index over them.
    void FitxerAmbIndex(const std::string &nom, int32_t files)
    {
        FILE *f = ObreFitxer(Nom(nom).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::vector<uint8_t> dades(static_cast<size_t>(files) * 4, 1);
        ASSERT_EQ(dades.size(), fwrite(dades.data(), 1, dades.size(), f));
        std::vector<uint32_t> offsets;
        for (int32_t i = 0; i < files; i++)
            offsets.push_back(static_cast<uint32_t>(i * 4));
        ASSERT_EQ(0, EscriuIndexFilesIMG(f, files, 1, offsets.data()));
        fclose(f);
    }
};
} // namespace

TEST_F(SeccioRaster, ReadsTheBandSetAsTheLayersTable)
{
    ASSERT_EQ(1, LlegeixSeccio("tI.rel", kTresBandes));
    EXPECT_TRUE(Caixes().empty());
    ASSERT_EQ(TAULA_BD_BANDES, taula.tipus);
    ASSERT_EQ(3u, Conjunt()->n_bandes);
    EXPECT_STREQ("GENERICA_PRINCIPAL", taula.alies);
    EXPECT_STREQ("GENERICA_PRINCIPAL", taula.alies_join);
    EXPECT_EQ(3u, DonaNCampsBD(&taula));

    // The spectral description of a band is read with the band.
    const BANDA_RASTER &dos = Conjunt()->bandes[1];
    EXPECT_EQ(1, dos.TeNODATA);
    ASSERT_NE(nullptr, dos.DescripcioBanda);
    EXPECT_DOUBLE_EQ(0.52, dos.DescripcioBanda->MinimumWavelength);
    EXPECT_STREQ("um", dos.DescripcioBanda->unitatsWavelength);
    EXPECT_EQ(8, dos.DescripcioBanda->BitsPerValue);
    EXPECT_EQ(nullptr, Conjunt()->bandes[0].DescripcioBanda);
}

TEST_F(SeccioRaster, AFailedBandSetLeavesTheHandleEmpty)
{
    struct Cas
    {
        const char *nom;
        const char *text;
        uint16_t missatge; // 0: a text formed in code
    } casos[] = {
        // No band can be read.
        {"buitI.rel", "[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=\n",
         Cap_banda_llegible_s_seccio_s_claus_s_s},
        // The raster column of a spatial-database layer the record does not hold.
        {"sdeI.rel", "[ATTRIBUTE_DATA]\nvia=SDE\nIndexsNomsCamps=1\nNomCamp_1=b\n",
         Error_incontrolat_linia_ld_modul_s},
        // A later version of the file is refused before anything is read.
        {"nouI.rel", "[VERSIO]\nVers=6\n[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=b\n",
         FormatIncorrecte_s},
    };
    for (const Cas &c : casos)
    {
        EXPECT_EQ(0, LlegeixSeccio(c.nom, c.text)) << c.nom;
        EXPECT_EQ(nullptr, taula.taula) << c.nom;
        EXPECT_EQ(nullptr, taula.alies) << c.nom;
        EXPECT_EQ(nullptr, taula.alies_join) << c.nom;
        const std::vector<std::string> caixes = Caixes();
        ASSERT_FALSE(caixes.empty()) << c.nom;
        const std::string text = Msg(c.missatge);
        const std::string inici = text.substr(0, text.find('%'));
        EXPECT_NE(std::string::npos, caixes.back().find(inici)) << c.nom << ": " << caixes.back();
    }
}

TEST_F(SeccioRaster, BandsAreNotTheFieldsOfAJoinedTable)
{
    // A joined table whose "via" names a band set: bands have no relational field to join by.
    ReiniciaCacheINI();
    Escriu("jI.rel", kTresBandes + std::string("[TAULA_X]\nvia=raster\n"));
    KxGravadoraBuida();
    EXPECT_EQ(0, LlegeixSeccioTaulaREL("TAULA_X", &taula, nullptr, 0, Nom("jI.rel").c_str(), md, 0));
    EXPECT_EQ(nullptr, taula.taula);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(Encara_no_implementat) + "\n(l_rel_kx 1123)", Caixes()[0]);
}

TEST_F(SeccioRaster, WrittenSectionReadsBackEqual)
{
    ASSERT_EQ(1, LlegeixSeccio("tI.rel", kTresBandes));
    ASSERT_EQ(1, EscriuSeccio("copiaI.rel"));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ("4.3", Versio("copiaI.rel"));

    TAULA_BD llegida;
    InicialitzaTaulaBD(&llegida, TAULA_BD_BUIDA, nullptr, 0);
    ReiniciaCacheINI();
    ASSERT_EQ(
        1, LlegeixSeccioTaulaREL("ATTRIBUTE_DATA", &llegida, nullptr, 0, Nom("copiaI.rel").c_str(), md, 0));
    ASSERT_EQ(TAULA_BD_BANDES, llegida.tipus);
    EXPECT_EQ(0, ComparaConjuntBandes(Conjunt(), static_cast<CONJUNT_BANDES *>(llegida.taula), 0));
    AlliberaTaulaBD(&llegida);

    // The description is written in the band's own sub-section only.
    const std::string text = RelTest::Llegeix("copiaI.rel");
    EXPECT_NE(std::string::npos, text.find("[ATTRIBUTE_DATA:dos:BAND]\r\nMinimumWavelength=0.52\r\n"));
    EXPECT_EQ(std::string::npos, text.find("[ATTRIBUTE_DATA:u:BAND]"));
}

TEST_F(SeccioRaster, AJpegBandWithARowIndexNeedsTheNewerVersion)
{
    FitxerAmbIndex("amb.jpg", 5);
    Escriu("sense.jpg", std::string(40, 'x'));
    struct Cas
    {
        const char *fitxer;
        const char *versio;
    } casos[] = {{"amb.jpg", "5.0"}, {"sense.jpg", "4.3"}};
    for (const Cas &c : casos)
    {
        ASSERT_EQ(1, LlegeixSeccio("tI.rel", kTresBandes));
        for (uint32_t i = 0; i < Conjunt()->n_bandes; i++)
        {
            free(Conjunt()->bandes[i].NomFitxer);
            Conjunt()->bandes[i].NomFitxer = Txt(Nom(i == 2 ? c.fitxer : "t.img"));
        }
        const std::string rel = std::string("v_") + c.fitxer + "I.rel";
        ASSERT_EQ(1, EscriuSeccio(rel)) << c.fitxer;
        EXPECT_EQ(c.versio, Versio(rel)) << c.fitxer;
        AlliberaTaulaBD(&taula);
    }
}

TEST_F(SeccioRaster, TemporaryJoinTablesAreForgottenOnceWritten)
{
    CONJUNT_BANDES *c = ConjuntComplet();
    ASSERT_NE(nullptr, c);
    taula.tipus = TAULA_BD_BANDES;
    taula.taula = c;
    ASSERT_EQ(1, EscriuSeccio("jI.rel"));
    for (uint32_t i = 0; i < c->n_bandes; i++)
        EXPECT_EQ(0, c->bandes[i].JoinTaulesTemporals) << i;
    // The names made to compare with are given back: the temporary folder holds nothing new.
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST_F(SeccioRaster, SpatialDatabaseRastersWithoutTheirLayerAreNotWritten)
{
    ASSERT_EQ(1, LlegeixSeccio("tI.rel", kTresBandes));
    CAPA_BD_MD capa{CAPA_BD_MD_SDE, nullptr};
    md->CapaBD = &capa;
    md->hierarchyLevelName = NOM_NIVELL_CAPA_FULL_DE_GEODATABASE;
    EXPECT_EQ(0, EscriuSeccio("sdeI.rel"));
    md->CapaBD = nullptr;
    ASSERT_FALSE(Caixes().empty());
    const std::string text = Msg(Error_incontrolat_linia_ld_modul_s);
    EXPECT_EQ(0u, Caixes().back().find(text.substr(0, text.find('%'))));
}
