// The raster writers with their writes failed in turn (one failed write, a full disk, two failed
// writes, a kill, a power cut): the separation of a multiband layer's files, a mosaic over an
// earlier raster of its name, a JPEG decompressed into an IMG layer over an earlier one and an
// image compressed into a JPEG over an earlier one. A call that fails says so and leaves the
// folder as it was; one that succeeds, or a later use after the process died, leaves it as a run
// without failure does. Every round with KX_TOTES_LES_RONDES=1 (kx_test_rounds.h).
#include "rasterproc/mosaic_fixture.h"
#include "writes/write_rounds.h"

#include "formats/jpeg_conversion.h"
#include "general/file_protection.h"
#include "general/message_format.h"
#include "img/multiband_emancipation.h"
#include "img/raster_bands.h"
#include "rasterproc/mosaic_driver.h"
#include "rasterproc/raster_to_vector.h"
#include "general/ini_cache.h"
#include "rel/metadata_reader.h"
#include "messages/general.h"
#include "rel/metadata_record.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace kxescriptures;

namespace
{
const MODE_FALLADA_ESCRIPTURA MODES[] = {FALLADA_TRANSITORIA, FALLADA_DISC_PLE, FALLADA_DOBLE, FALLADA_MORT,
                                         FALLADA_TALL};

// A kill or a power cut forks a process a round: those walks take the first, a middle and the
// last round; the others one more (the wider walks are run by hand).
int64_t Rondes(MODE_FALLADA_ESCRIPTURA mode)
{
    return EsModeFinal(mode) ? 3 : 4;
}

// The ground of the raster walks: the mosaic's (IMG rasters and their ".rel" written into the
// test's folder, the reference-system tables of data/), with layers and checks of its own.
class ProvaRaster : public kxmosaic::MosaicTest
{
  protected:
    void TearDown() override
    {
        KxFallaEscriptura(-1);
        KxFiltreEscriptures(nullptr);
        MosaicTest::TearDown();
    }

    // An IMG layer `rel` of 4 x 2 byte cells over the data files named, each a band.
    void CapaIMG(const std::string &rel, const std::vector<std::string> &fitxers)
    {
        std::string llista, noms, seccions;
        for (size_t i = 0; i < fitxers.size(); i++)
        {
            Escriu(dir / fitxers[i], std::string(8, static_cast<char>('a' + i)));
            const std::string n = std::to_string(i + 1);
            llista += (i ? "," : "") + n;
            noms += "NomCamp_" + n + "=b" + n + "\n";
            seccions += "[ATTRIBUTE_DATA:b" + n + "]\nNomFitxer=" + fitxers[i] + "\n";
        }
        EscriuTextWindows(dir / rel,
                          "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]"
                          "\nFileIdentifier=c_1\n"
                          "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=4\nrows=2\n"
                          "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n"
                          "[EXTENT]\nMinX=0\nMaxX=4\nMinY=0\nMaxY=2\n"
                          "[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=" +
                              llista + "\n" + noms + seccions);
        ReiniciaCacheINI();
    }

    // The data files each ".rel" of the folder describes, by data file: how many describe it.
    std::map<std::string, int> Descrits()
    {
        std::map<std::string, int> vegades;
        for (const auto &e : fs::directory_iterator(dir))
        {
            const std::string n = e.path().filename().string();
            if (n.size() < 4 || n.substr(n.size() - 4) != ".rel") continue;
            METADADES_CAPA *md = nullptr;
            LlegeixMetaDades(Nom(n).c_str(), &md, nullptr, 0);
            const auto *c = md && md->TaulaBD.tipus == TAULA_BD_BANDES
                                ? static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula)
                                : nullptr;
            std::vector<std::string> vistos;
            for (uint32_t i = 0; c && i < c->n_bandes; i++)
            {
                const std::string f = c->bandes[i].NomFitxer ? c->bandes[i].NomFitxer : "";
                const std::string w = f.substr(f.find_last_of("\\/") + 1);
                if (std::find(vistos.begin(), vistos.end(), w) == vistos.end()) vistos.push_back(w);
            }
            for (const std::string &v : vistos)
                vegades[v]++;
            AlliberaMetaDades(md);
        }
        ReiniciaCacheINI();
        return vegades;
    }

    // A separation that went on past a file it could not separate: that file stays in the layer
    // (after the box that names it), every other file as before or as complete, and each data
    // file described by one ".rel" alone.
    void ComprovaSeparacio(const RONDA &ronda, const FITXERS &ara, const ESTATS_ESCRIPTURES &e,
                           const std::vector<std::string> &dades)
    {
        if (ronda.resultat != 0 || ara == e.complet) return ComprovaRonda(ronda, ara, e);
        EXPECT_EQ("", ronda.excepcio);
        bool dit = false;
        for (const std::string &c : KxTextsCaixesProva())
            for (const std::string &d : dades)
                dit = dit || c == FormataMissatge(msg_general::No_puc_emancipar_s, Nom(d));
        EXPECT_TRUE(dit) << "a partial separation that said nothing\n" << TextCaixes();
        for (const auto &[nom, bytes] : ara)
        {
            if (nom == "cI.rel") continue;
            const auto a = e.abans.find(nom), c = e.complet.find(nom);
            EXPECT_TRUE((a != e.abans.end() && a->second == bytes) ||
                        (c != e.complet.end() && c->second == bytes))
                << nom << " neither as before nor complete";
        }
        const std::map<std::string, int> vegades = Descrits();
        for (const std::string &d : dades)
        {
            const auto v = vegades.find(d);
            EXPECT_EQ(1, v == vegades.end() ? 0 : v->second) << d << " " << TextCaixes();
        }
    }

    // The files of the layer cI.rel leave it; `noms` names them.
    static int Separa(const std::string &rel, const std::vector<std::string> &noms)
    {
        std::vector<const char *> p;
        for (const std::string &n : noms)
            p.push_back(n.c_str());
        return EmancipaBandesRELMultibanda(rel.c_str(), static_cast<uint32_t>(p.size()), p.data()) == 0 ? 0
                                                                                                        : 1;
    }
};

// A mosaic, and images to convert, over earlier outputs of their names.
class ProvaRasterSortides : public ProvaRaster
{
  protected:
    // a.img and b.img, two rasters side by side, and an earlier out.img of another grid under
    // its outI.rel.
    void PreparaMosaic()
    {
        kxmosaic::RASTER_PROVA a{"a.img", 4, 3, 0, 0, 10};
        a.bandes = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
        kxmosaic::RASTER_PROVA b{"b.img", 3, 3, 20, 0, 10};
        b.te_nodata = true;
        b.bandes = {{5, 0, 6, 7, 8, 9, 0, 0, 4}};
        kxmosaic::RASTER_PROVA anterior{"out.img", 2, 2, 0, 0, 10};
        anterior.bandes = {{9, 9, 9, 9}};
        EscriuRaster(a);
        EscriuRaster(b);
        EscriuRaster(anterior);
    }

    // The mosaic of a.img and b.img into out.img; 0 done, 1 failed.
    int Mosaic()
    {
        AlliberaPeticio();
        Peticio("out.img", {0, 50, 0, 30});
        p.TitolResultat = "Union";
        Entrades({"a.img", "b.img"});
        const int r = CreaMosaicRaster(&p);
        AlliberaPeticio();
        return r == 0 ? 0 : 1;
    }

    // An IMG band g.img of 16 x 8 cells under gI.rel, and the earlier layer o.img (with its
    // oI.rel) and JPEG out.jpg (with its outJ.rel) made from another band h.img; c.jpg made from
    // g.img, without a ".rel".
    void PreparaConversions()
    {
        std::string g, h;
        for (int i = 0; i < 16 * 8; i++)
        {
            g += static_cast<char>(i * 7 % 256);
            h += static_cast<char>(255 - i % 64);
        }
        Escriu(dir / "g.img", g);
        Escriu(dir / "h.img", h);
        for (const char *n : {"g", "h"})
        {
            kxmosaic::RASTER_PROVA r{std::string(n) + ".img", 16, 8, 1000, 500, 10};
            EscriuRaster(r);
            Escriu(dir / (std::string(n) + ".img"), n[0] == 'g' ? g : h);
        }
        ASSERT_EQ(0, AJPEG("h.jpg", "h.img", CONVERSIO_JPEG_SENSE_REL)) << TextCaixes();
        ASSERT_EQ(0, AJPEG("c.jpg", "g.img", CONVERSIO_JPEG_SENSE_REL)) << TextCaixes();
        ASSERT_EQ(0, AIMG("h.jpg", "o.img")) << TextCaixes();
        ASSERT_EQ(0, AJPEG("out.jpg", "h.img", 0)) << TextCaixes();
        fs::remove(dir / "h.jpg");
        DesaCacheINI();
        KxGravadoraBuida();
    }

    int AJPEG(const std::string &sortida, const std::string &entrada, uint32_t opcions)
    {
        return ConverteixImatgeAJPEG(Nom(sortida).c_str(), Nom(entrada).c_str(), nullptr, nullptr, 2.9e+301,
                                     2.9e+301, 80, 0, nullptr, 0, nullptr, opcions) == 0
                   ? 0
                   : 1;
    }
    int AIMG(const std::string &jpeg, const std::string &sortida)
    {
        return ConverteixJPEGAImatge(Nom(jpeg).c_str(), Nom(sortida).c_str(), nullptr, nullptr, 0, 1, 1, 0) ==
                       0
                   ? 0
                   : 1;
    }
};

class EscripturesFallidesRaster : public ProvaRasterSortides,
                                  public ::testing::WithParamInterface<MODE_FALLADA_ESCRIPTURA>
{
};

// b2.img leaves a layer of three files and takes the place of an earlier b2I.rel.
TEST_P(EscripturesFallidesRaster, OneFileLeavesAMultibandLayer)
{
    const std::vector<std::string> dades = {"b1.img", "b2.img", "b3.img"};
    CapaIMG("cI.rel", dades);
    EscriuTextWindows(dir / "b2I.rel", "[ALTRA]\nClau=1\n");
    const std::string rel = Nom("cI.rel");
    CaminaEscriptures(
        dir, GetParam(), Rondes(GetParam()), [&] { return Separa(rel, {Nom("b2.img")}); },
        [&](const RONDA &r, const FITXERS &ara, const ESTATS_ESCRIPTURES &e)
        { ComprovaSeparacio(r, ara, e, dades); });
}

// b1.img and b2.img leave a layer of three files, which is dissolved: b3.img keeps its own
// b3I.rel and cI.rel goes.
TEST_P(EscripturesFallidesRaster, AMultibandLayerIsDissolved)
{
    const std::vector<std::string> dades = {"b1.img", "b2.img", "b3.img"};
    CapaIMG("cI.rel", dades);
    const std::string rel = Nom("cI.rel");
    CaminaEscriptures(
        dir, GetParam(), Rondes(GetParam()),
        [&] {
            return Separa(rel, {Nom("b1.img"), Nom("b2.img")});
        },
        [&](const RONDA &r, const FITXERS &ara, const ESTATS_ESCRIPTURES &e)
        { ComprovaSeparacio(r, ara, e, dades); });
}

// A mosaic of two rasters over an earlier raster of its name.
TEST_P(EscripturesFallidesRaster, AMosaicOverAnEarlierRaster)
{
    PreparaMosaic();
    CaminaEscriptures(dir, GetParam(), Rondes(GetParam()), [&] { return Mosaic(); });
}

// A JPEG decompressed into an IMG layer over an earlier one: o.img and its oI.rel.
TEST_P(EscripturesFallidesRaster, AJpegDecompressedOverAnEarlierLayer)
{
    PreparaConversions();
    CaminaEscriptures(dir, GetParam(), Rondes(GetParam()), [&] { return AIMG("c.jpg", "o.img"); });
}

// An IMG band compressed into a JPEG over an earlier one: out.jpg and its outJ.rel.
TEST_P(EscripturesFallidesRaster, AnImageCompressedOverAnEarlierJpeg)
{
    PreparaConversions();
    CaminaEscriptures(dir, GetParam(), Rondes(GetParam()), [&] { return AJPEG("out.jpg", "g.img", 0); });
}

INSTANTIATE_TEST_SUITE_P(Modes, EscripturesFallidesRaster, ::testing::ValuesIn(MODES),
                         [](const ::testing::TestParamInfo<MODE_FALLADA_ESCRIPTURA> &i)
                         {
                             std::string nom = NomMode(i.param);
                             std::replace(nom.begin(), nom.end(), ' ', '_');
                             return nom;
                         });

// A raster converted into polygons over the layer of another raster under the output's name: the
// arcs, nodes and polygons of q.img under "s", then those of r.img, of other regions.
class ProvaRasterAPoligons : public ProvaRaster
{
  protected:
    void Anteriors()
    {
        kxmosaic::RASTER_PROVA q{"q.img", 4, 3, 0, 0, 10}, r{"r.img", 4, 3, 0, 0, 10};
        // Without measures on the ellipsoid the polygons of a run without smoothing are gathered
        // as the band is traced.
        q.sist_ref = r.sist_ref = "plane";
        q.bandes = {{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 3, 3}};
        r.bandes = {{1, 2, 2, 1, 1, 3, 3, 1, 1, 1, 1, 4}};
        EscriuRaster(q);
        EscriuRaster(r);
        ASSERT_EQ(0, Converteix("q.img")) << TextCaixes();
        DesaCacheINI();
        KxGravadoraBuida();
    }

    // The conversion into "s", by default with its smoothing and final rebuild: 0 done, 1 failed.
    int Converteix(const char *raster, uint32_t opcions = 0)
    {
        return ConverteixBandaAVectorEstructurat(Nom("s").c_str(), Nom(raster).c_str(), nullptr, 0, nullptr,
                                                 opcions) == 0
                   ? 0
                   : 1;
    }
};

class EscripturesFallidesRasterAPoligons : public ProvaRasterAPoligons,
                                           public ::testing::WithParamInterface<MODE_FALLADA_ESCRIPTURA>
{
};

// After a failure, a kill or a power cut the layer of q.img is there whole, or that of r.img
// complete: never the new arcs under the earlier polygons.
TEST_P(EscripturesFallidesRasterAPoligons, TheEarlierLayerWholeOrTheNewOneComplete)
{
    Anteriors();
    if (HasFatalFailure()) return;
    CaminaEscriptures(dir, GetParam(), 3, [&] { return Converteix("r.img"); });
}

// The kills and power cuts, each run of which costs a process, in an entry of the suite of their own.
INSTANTIATE_TEST_SUITE_P(SobreAnterior, EscripturesFallidesRasterAPoligons,
                         ::testing::Values(FALLADA_TRANSITORIA, FALLADA_DISC_PLE, FALLADA_DOBLE),
                         NomProvaMode);
INSTANTIATE_TEST_SUITE_P(InterrompudaSobreAnterior, EscripturesFallidesRasterAPoligons,
                         ::testing::Values(FALLADA_MORT, FALLADA_TALL), NomProvaMode);

// While another process changes one of the files a writer would replace, the writer is refused
// with the box that names it, and every file stays as it was: the separation (the layer's cI.rel),
// the mosaic (the earlier out.img), the decompression (the layer's oI.rel) and the compression
// (the earlier out.jpg, which it sets aside once its new one is written beside).
class SegonEscriptorRaster : public ProvaRasterSortides, public ::testing::WithParamInterface<int>
{
};

TEST_P(SegonEscriptorRaster, IsRefusedWhileAnotherProcessChangesItsFiles)
{
    struct CAS
    {
        std::function<void()> prepara;
        std::string altre; // the file the other process keeps
        std::function<int()> operacio;
    };
    const std::vector<std::string> dades = {"b1.img", "b2.img", "b3.img"};
    const CAS casos[] = {
        {[&] { CapaIMG("cI.rel", dades); }, "cI.rel", [&] { return Separa(Nom("cI.rel"), {Nom("b2.img")}); }},
        {[&] { PreparaMosaic(); }, "out.img", [&] { return Mosaic(); }},
        {[&] { PreparaConversions(); }, "oI.rel", [&] { return AIMG("c.jpg", "o.img"); }},
        {[&] { PreparaConversions(); }, "out.jpg", [&] { return AJPEG("out.jpg", "g.img", 0); }},
    };
    const CAS &c = casos[GetParam()];
    c.prepara();
    const FITXERS abans = Fitxers(dir);
    ALTRE_ESCRIPTOR altre(Nom(c.altre));
    ASSERT_TRUE(altre.llest);
    EXPECT_EQ(1, c.operacio());
    EXPECT_NE(std::string::npos,
              TextCaixes().find(FormataMissatge(msg_general::Capa_s_en_canvi_altre_proces, Nom(c.altre))))
        << TextCaixes();
    EXPECT_TRUE(altre.Allibera());
    UsaCarpetes(dir);
    EXPECT_TRUE(Fitxers(dir) == abans) << Diferents(Fitxers(dir), abans);
}

std::string NomEscriptor(const ::testing::TestParamInfo<int> &i)
{
    static const char *const noms[] = {"separation", "mosaic", "decompression", "compression"};
    return noms[i.param];
}

INSTANTIATE_TEST_SUITE_P(Escriptors, SegonEscriptorRaster, ::testing::Range(0, 4), NomEscriptor);

// The failures each writer was seen to mishandle, on the smallest case.
class EscripturesRasterRegressions : public ProvaRasterSortides
{
};

// The layer's rewrite fails and so does the next write (the undo, when it copied the earlier
// b2I.rel back): the user's earlier b2I.rel comes back and b2.img is described by the layer alone.
// Only the writes of this process's files beside the layer (its temporary files, the copies an
// undo took from) are walked: the first, a middle one and the last, the layer's own, whose
// failure the undo followed.
TEST_F(EscripturesRasterRegressions, AFailedUndoOfASeparationKeepsTheEarlierRel)
{
    const std::vector<std::string> dades = {"b1.img", "b2.img", "b3.img"};
    CapaIMG("cI.rel", dades);
    EscriuTextWindows(dir / "b2I.rel", "[ALTRA]\nClau=1\n");
    const std::string rel = Nom("cI.rel");
    char germans[32];
    snprintf(germans, sizeof germans, "~kx%x_", static_cast<unsigned>(getpid()));
    KxFiltreEscriptures(germans);
    CaminaEscriptures(
        dir, FALLADA_DOBLE, 3, [&] { return Separa(rel, {Nom("b2.img")}); },
        [&](const RONDA &r, const FITXERS &ara, const ESTATS_ESCRIPTURES &e)
        { ComprovaSeparacio(r, ara, e, dades); });
}

// The flush of the folder fails after the new b2I.rel took the place of the user's own: the
// separation is undone, the user's b2I.rel back, never confirmed over the new one. Only the
// folder's own flushes are walked.
TEST_F(EscripturesRasterRegressions, AFolderFlushFailingAfterARelWasReplacedUndoesTheSeparation)
{
    const std::vector<std::string> dades = {"b1.img", "b2.img", "b3.img"};
    CapaIMG("cI.rel", dades);
    EscriuTextWindows(dir / "b2I.rel", "[ALTRA]\nClau=1\n");
    const std::string rel = Nom("cI.rel");
    KxFiltreEscriptures((dir.string() + "$").c_str());
    CaminaEscriptures(
        dir, FALLADA_TRANSITORIA, 100, [&] { return Separa(rel, {Nom("b2.img")}); },
        [&](const RONDA &r, const FITXERS &ara, const ESTATS_ESCRIPTURES &e)
        { ComprovaSeparacio(r, ara, e, dades); });
}

// The writes of out.img fail in turn (the first, a middle one and the last, its close): the
// earlier out.img is never left emptied under its outI.rel, and a failed close says so.
TEST_F(EscripturesRasterRegressions, AFailedMosaicKeepsTheEarlierRasterOfItsName)
{
    PreparaMosaic();
    KxFiltreEscriptures("out.img");
    CaminaEscriptures(dir, FALLADA_TRANSITORIA, 3, [&] { return Mosaic(); });
}

// The writes of outI.rel fail in turn, its final rename the last: the new cells never stay under
// the earlier outI.rel, nor the earlier out.img under a new one.
TEST_F(EscripturesRasterRegressions, AMosaicWhoseRelFailsKeepsTheEarlierRaster)
{
    PreparaMosaic();
    KxFiltreEscriptures("outI.rel");
    CaminaEscriptures(dir, FALLADA_TRANSITORIA, 3, [&] { return Mosaic(); });
}

// The writes of oI.rel fail in turn: the JPEG's decompression fails and leaves the earlier o.img
// and oI.rel as they were.
TEST_F(EscripturesRasterRegressions, ADecompressionWhoseRelFailsKeepsTheEarlierLayer)
{
    PreparaConversions();
    KxFiltreEscriptures("I.rel");
    CaminaEscriptures(dir, FALLADA_TRANSITORIA, 3, [&] { return AIMG("c.jpg", "o.img"); });
}

// The writes of outJ.rel fail in turn: the compression fails, the earlier out.jpg and outJ.rel as
// they were, and no box says that out.jpg could not be written.
TEST_F(EscripturesRasterRegressions, ACompressionWhoseRelFailsKeepsTheEarlierJpeg)
{
    PreparaConversions();
    const std::string jpeg = FormataMissatge(msg_general::Error_escriptura_s_Disc_ple, Nom("out.jpg"));
    KxFiltreEscriptures("J.rel");
    CaminaEscriptures(
        dir, FALLADA_TRANSITORIA, 3, [&] { return AJPEG("out.jpg", "g.img", 0); },
        [&](const RONDA &r, const FITXERS &ara, const ESTATS_ESCRIPTURES &e)
        {
            ComprovaRonda(r, ara, e);
            for (const std::string &c : KxTextsCaixesProva())
                EXPECT_NE(jpeg, c);
        });
}

// The writes that reach s.arc, each failed in turn: among them the flag that the polygons refuse
// dangling arcs, written into the header of the arc file in place once the polygons are built
// (from the arc layer, or as the band is traced). A failure to write it fails the conversion, the
// earlier layer as it was.
class EscripturesRasterAPoligonsRegressions : public ProvaRasterAPoligons
{
};

TEST_F(EscripturesRasterAPoligonsRegressions, TheArcFlagWrittenOrTheConversionFailed)
{
    Anteriors();
    if (HasFatalFailure()) return;
    KxFiltreEscriptures("/s.arc");
    for (const uint32_t opcions : {0u, static_cast<uint32_t>(RV_SENSE_SUAVITZAR)})
    {
        SCOPED_TRACE(opcions);
        CaminaEscriptures(dir, FALLADA_TRANSITORIA, 40, [&] { return Converteix("r.img", opcions); });
    }
}
} // namespace
