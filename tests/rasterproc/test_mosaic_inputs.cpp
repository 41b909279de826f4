// The composite's extent, the inputs it takes and the output record it starts from.
#include "mosaic_fixture.h"

#include "dbf/table_handle_types.h"
#include "img/raster_bands.h"
#include "rasterproc/mosaic_inputs.h"

#include <gtest/gtest.h>

namespace kxmosaic
{
namespace
{
// Runs PreparaMosaicRaster on small rasters written to disk and checks which inputs it takes, the
// extent it settles on and the output record it builds. A test fills the shared request p through
// Peticio and Entrades, adjusts its options, then calls Prepara, which creates the entries and
// prepares the mosaic. Results are read back from p, from the message boxes and from the global
// EntradaForcadaMosaic. A test with more than one request calls AlliberaPeticio before the next
// Peticio.
const CONJUNT_BANDES *Conj(const METADADES_CAPA *md)
{
    return md ? static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula) : nullptr;
}
// Gives "-" when the record, the band or its compression type is missing, so a bad output record
// shows as a failed comparison and not as a null dereference.
std::string Tipus(const METADADES_CAPA *md, uint32_t b = 0)
{
    const CONJUNT_BANDES *c = Conj(md);
    return c && b < c->n_bandes && c->bandes[b].TipusCompressio ? c->bandes[b].TipusCompressio->nom : "-";
}
} // namespace

class EntradesMosaic : public MosaicTest
{
  protected:
    // Accepted inputs by their file names, "-" for a dropped one.
    std::string Acceptades() const
    {
        std::string s;
        for (uint32_t i = 0; i < p.NEntradesAcceptades; i++)
        {
            const ENTRADA_MOSAIC &e = p.Entrades[i];
            const std::string n = e.Nom ? e.Nom : "";
            // Keeps what follows the last slash or backslash. With no separator find_last_of gives
            // npos, and npos + 1 wraps to 0, so the whole name is kept.
            s += (i ? " " : "") + ((e.Estat & ESTAT_ENTRADA_USABLE) && e.MD
                                       ? n.substr(n.find_last_of("\\/") + 1)
                                       : std::string("-"));
        }
        return s;
    }
    int Prepara()
    {
        // The entries are created only here, once the test has finished setting options and
        // envelopes in p.
        CreaEntrades();
        return PreparaMosaicRaster(&p);
    }
};

TEST_F(EntradesMosaic, OverlapAndCentreRules)
{
    // The extent is 10 x 10 from the origin; inputs 2 x 2 cells of 5 unless said.
    RASTER_PROVA dins{"dins.img", 2, 2, 2, 2, 1};             // centre inside
    RASTER_PROVA cobreix{"cobreix.img", 20, 20, -5, -5, 1};   // covers it all
    RASTER_PROVA vora{"vora.img", 2, 2, 10, 0, 1};            // touches the east edge
    // Starts 5e-9 inside the east edge. So thin an overlap counts as none, and the input is left
    // out just like vora.img.
    RASTER_PROVA tocant{"tocant.img", 2, 2, 10 - 5e-9, 0, 1}; // overlaps less than 1e-8 of the height
    RASTER_PROVA mig{"mig.img", 4, 4, 8, 8, 1};               // overlaps, centre outside
    for (const RASTER_PROVA &r : {dins, cobreix, vora, tocant, mig})
        EscriuRaster(r);
    struct CAS
    {
        uint32_t opcions;
        const char *esperat;
    } casos[] = {
        {0, "dins.img cobreix.img mig.img"},
        {MOSAIC_PER_CENTRE, "dins.img"},
    };
    for (const CAS &c : casos)
    {
        AlliberaPeticio();
        Peticio("out.img", {0, 10, 0, 10});
        p.Opcions |= c.opcions;
        Entrades({"dins.img", "cobreix.img", "vora.img", "tocant.img", "mig.img"});
        ASSERT_EQ(0, Prepara()) << ::testing::PrintToString(Caixes());
        // An input that fails the extent rule leaves no slot: the accepted entries are packed, so
        // no "-" appears, unlike an input dropped later for its cell size.
        EXPECT_EQ(c.esperat, Acceptades()) << c.opcions;
        EXPECT_EQ(0, EntradaForcadaMosaic);
        // dins.img is accepted in both cases, so no input has to be forced and the reference is
        // entry 0.
        EXPECT_EQ(0u, p.EntradaReferencia);
    }
}

TEST_F(EntradesMosaic, NoInputInTheExtent)
{
    // The two rasters start at x = 100 and x = 200 and are 2 wide, so neither comes near the 0 to
    // 10 extent.
    EscriuRaster({"lluny.img", 2, 2, 100, 100, 1});
    EscriuRaster({"lluny2.img", 2, 2, 200, 100, 1});
    // without 0x01 the first input is taken anyway
    Peticio("out.img", {0, 10, 0, 10});
    Entrades({"lluny.img", "lluny2.img"});
    ASSERT_EQ(0, Prepara());
    EXPECT_EQ("lluny.img", Acceptades());
    EXPECT_EQ(1, EntradaForcadaMosaic);

    AlliberaPeticio();
    Peticio("out.img", {0, 10, 0, 10});
    // With this option an extent that no input meets is still no error: the preparation returns 0,
    // accepts nothing and tells the user in a message.
    p.OpcionsBasiques = MOSAIC_BASIC_NOMES_AMB_ENTRADES;
    Entrades({"lluny.img", "lluny2.img"});
    ASSERT_EQ(0, Prepara());
    EXPECT_EQ(0u, p.NEntradesAcceptades);
    // The request before left this at 1, so a 0 here also shows that the flag does not carry over.
    EXPECT_EQ(0, EntradaForcadaMosaic);
    EXPECT_TRUE(HiHaCaixaQueComenca(FormataMissatge(msg_general::Cap_entrada_dins_ambit)));

    // mode 1: the union of all inputs, every input taken
    AlliberaPeticio();
    Peticio("out.img", {0, 10, 0, 10});
    p.ModeAmbit = 1;
    Entrades({"lluny.img", "lluny2.img"});
    ASSERT_EQ(0, Prepara());
    EXPECT_EQ("lluny.img lluny2.img", Acceptades());
    // The union replaces the requested 0 to 10: x runs from 100 to 200 + 2 = 202, and y ends at
    // 100 + 2 = 102.
    EXPECT_EQ(100, p.AmbitSortida.MinX);
    EXPECT_EQ(202, p.AmbitSortida.MaxX);
    EXPECT_EQ(102, p.AmbitSortida.MaxY);
}

TEST_F(EntradesMosaic, DataTypeHoldsEveryInput)
{
    struct CAS
    {
        const char *a, *b;
        uint32_t opcions;
        // The result must hold the values of both inputs. Neither integer nor uinteger covers the
        // other's range, so that pair widens to long. One RLE input is enough for an RLE result,
        // and MOSAIC_FORCA_RLE asks for it when no input has it.
        const char *esperat;
    } casos[] = {
        {"byte", "integer", 0, "integer"},
        {"byte", "byte-RLE", 0, "byte-RLE"},
        {"real", "uinteger", 0, "real"}, // never clamped into unsigned integers
        {"integer", "uinteger", 0, "long"},
        {"byte", "double", 0, "double"},
        {"uinteger", "byte", MOSAIC_FORCA_RLE, "uinteger-RLE"},
    };
    for (const CAS &c : casos)
    {
        AlliberaPeticio();
        RASTER_PROVA a{"a.img", 2, 2, 0, 0, 1};
        a.tipus = c.a;
        RASTER_PROVA b{"b.img", 2, 2, 1, 1, 1};
        b.tipus = c.b;
        if (b.tipus == "byte-RLE") b.tipus = "byte"; // written plain, declared below
        EscriuRaster(a);
        EscriuRaster(b);
        if (std::string(c.b) == "byte-RLE")
        {
            std::string rel = Llegeix(dir / "bI.rel");
            // 20 is the length of "TipusCompressio=byte". The text must be there: with npos as the
            // position, replace would throw.
            rel.replace(rel.find("TipusCompressio=byte"), 20, "TipusCompressio=byte-RLE");
            Escriu(dir / "bI.rel", rel);
            // The file has just been rewritten directly, so cached INI content is dropped before
            // the preparation reads the type.
            ReiniciaCacheINI();
        }
        // a.img covers 0 to 2 and b.img 1 to 3, so both meet this extent and both types count.
        Peticio("out.img", {0, 3, 0, 3});
        p.Opcions |= c.opcions;
        Entrades({"a.img", "b.img"});
        ASSERT_EQ(0, Prepara()) << ::testing::PrintToString(Caixes());
        EXPECT_EQ(c.esperat, Tipus(p.MDSortida)) << c.a << " + " << c.b;
    }
    EXPECT_EQ(-3, CombinaTipusMosaic(-2, 5));
    EXPECT_EQ(1, CombinaTipusMosaic(0, 1));
}

TEST_F(EntradesMosaic, IncompatibleInputsAreDroppedWithTheirMessage)
{
    // All five rasters cover 0 to 4 on both axes, for instance mida.img with 2 cells of 2, so the
    // extent cannot be the reason for a drop. b.img comes last to show that the preparation goes
    // on after the bad ones.
    RASTER_PROVA a{"a.img", 4, 4, 0, 0, 1};
    RASTER_PROVA mida{"mida.img", 2, 2, 0, 0, 2}; // another cell size
    RASTER_PROVA sist{"sist.img", 4, 4, 0, 0, 1}; // another reference system
    sist.sist_ref = "UTM-30N-ETRS89";
    RASTER_PROVA rect{"rect.img", 4, 2, 0, 0, 1}; // cells 1 x 2
    rect.cella_y = 2;
    RASTER_PROVA b{"b.img", 4, 4, 0, 0, 1};
    for (const RASTER_PROVA &r : {a, mida, sist, rect, b})
        EscriuRaster(r);
    Peticio("out.img", {0, 4, 0, 4});
    Entrades({"a.img", "mida.img", "sist.img", "rect.img", "b.img"});
    // Incompatible inputs do not make the preparation fail: it returns 0 and explains each drop in
    // a message box.
    ASSERT_EQ(0, Prepara()) << ::testing::PrintToString(Caixes());
    // the other system is not counted; the others keep their slot, dropped
    EXPECT_EQ("a.img - - b.img", Acceptades());
    const std::vector<std::string> cx = Caixes();
    // Searches anywhere in a box, not just at its start, since one box may join several messages.
    auto conte = [&](const std::string &t)
    {
        for (const std::string &c : cx)
            if (c.find(t) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(conte(FormataMissatge(msg_general::Inconsistencia_sist_ref_fitxers, "UTM-31N-ETRS89",
                                      "UTM-30N-ETRS89", Nom("a.img"), Nom("sist.img"))));
    EXPECT_TRUE(conte(FormataMissatge(msg_general::Celles_no_quadrades_lf_lf, 2.0, 1.0)));
    EXPECT_TRUE(conte(FormataMissatge(msg_general::Fitxer_s_no_es_fara_servir, Nom("rect.img"))));
    EXPECT_TRUE(conte(FormataMissatge(msg_general::Mida_cella_diferent_s_lf_lf, Nom("mida.img"), 2.0, 1.0)));
    const CONJUNT_BANDES *c = Conj(p.MDSortida);
    ASSERT_EQ(1u, c->n_bandes);
    // The output cell is that of a.img, 1, and not the 2 of mida.img.
    EXPECT_EQ(1.0, c->bandes[0].CellX);
    EXPECT_EQ(Nom("out.img"), c->bandes[0].NomFitxer);
}

TEST_F(EntradesMosaic, PerBandNamesAndCounts)
{
    RASTER_PROVA a{"a.img", 2, 2, 0, 0, 1};
    a.fitxers_bandes = {"a_b3.img", "a_nir.img"};
    a.bandes = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    EscriuRaster(a);
    Peticio("out.img", {0, 2, 0, 2});
    // MOSAIC_RETORNA_NOMS is set in the requests whose NomsBandesSortida is read afterwards; the
    // failing one below leaves it out.
    p.Opcions |= MOSAIC_PER_BANDES | MOSAIC_RETORNA_NOMS;
    p.PrefixBandes = "mos";
    Entrades({"aI.rel"});
    ASSERT_EQ(0, Prepara()) << ::testing::PrintToString(Caixes());
    ASSERT_EQ(2u, p.NBandesSortida);
    // a_b3.img gives the 3 in its name, while a_nir.img has no number and gets 2, its position
    // counted from 1.
    EXPECT_EQ(Nom("mos_3.img"), p.NomsBandesSortida[0]);
    EXPECT_EQ(Nom("mos_2.img"), p.NomsBandesSortida[1]);

    // a second input of another band count
    RASTER_PROVA b{"b.img", 2, 2, 0, 0, 1};
    EscriuRaster(b);
    AlliberaPeticio();
    Peticio("out.img", {0, 2, 0, 2});
    p.Opcions |= MOSAIC_PER_BANDES;
    Entrades({"aI.rel", "b.img"});
    // One envelope for each input, in the order of Entrades. p only points at this local array, so
    // it must stay in scope while the request uses it.
    ENVOLUPANT envs[2] = {{0, 2, 0, 2}, {0, 2, 0, 2}}; // a layer named by its ".rel"
    p.EnvolupantsEntrada = envs;
    // A different band count fails the whole preparation with 1, where a different cell size only
    // drops the input.
    EXPECT_EQ(1, Prepara()) << Acceptades() << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(HiHaCaixaQueComenca(FormataMissatge(msg_general::Nombre_bandes_diferent_s, Nom("b.img"))));

    // without a prefix each band keeps its file's name in the output folder, never the input's
    // own file
    AlliberaPeticio();
    Peticio("out.img", {0, 2, 0, 2});
    p.Opcions |= MOSAIC_PER_BANDES | MOSAIC_RETORNA_NOMS;
    Entrades({"aI.rel"});
    ASSERT_EQ(0, Prepara());
    // Inputs and output share a folder here, so keeping a_b3.img and a_nir.img would write over
    // the inputs. The names fall back to the output's name and the band position, which is why the
    // first ends in 1 and not 3.
    EXPECT_EQ(Nom("out_1.img"), p.NomsBandesSortida[0]);
    EXPECT_EQ(Nom("out_2.img"), p.NomsBandesSortida[1]);
}
} // namespace kxmosaic
