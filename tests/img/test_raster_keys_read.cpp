// The raster keys of a ".rel" read into a band set: the band list, inheritance from the set and
// the layer, the data files, the wrong values that drop a band and those that only warn.
#include "raster_keys_fixture.h"

#include "kx_test_process.h"
#include "messages/general.h"

#include <cmath>
#include <fstream>

using namespace kximg;
using namespace msg_general;

namespace
{
// What a numeric band field holds when it has no value, as after a blank "min" or a refused sun
// angle. The tests compare with it exactly, so it must match the number the reader stores.
const double NO_VALOR = 2.9e+301;

// Builds the expected box from the same message text the reader uses, so a test fixes the
// arguments and their order (value, key, section, file) and not the wording. An empty `valor` is
// what the reader reports for a type found neither in the band nor in the set.
std::string Wrong(const std::string &valor, const std::string &clau, const std::string &seccio,
                  const std::string &rel)
{
    return FormataMissatge(Valor_incorrec_s_clau_s_seccio_s_fitxer_s, valor, clau, seccio, rel);
}

void EscriuBytes(const std::string &cami, size_t n)
{
    // Opening truncates, so the file ends up with exactly `n` bytes even when an earlier case left
    // a longer one. The temporary stream closes at the end of the statement, so the size is on
    // disk before the reader looks at it.
    std::ofstream(cami, std::ios::binary) << std::string(n, '\0');
}
} // namespace

TEST_F(ClausRaster, OneImgBandWithoutFileTakesTheFileNamedAfterTheRel)
{
    // The text below has no "NomFitxer", so the data file can only come from the ".rel" name:
    // fonsI.rel without its "I" and extension gives fons.img.
    Toca("fons.img");
    CONJUNT_BANDES *c = Llegeix("fonsI.rel", "[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=1\n"
                                             "NomCamp_1=b1\n[ATTRIBUTE_DATA:b1]\ndescriptor=Banda u\n");
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(1u, c->n_bandes);
    const BANDA_RASTER &b = c->bandes[0];
    EXPECT_STREQ("1", b.index);
    EXPECT_STREQ("b1", b.NomCamp);
    EXPECT_EQ(Nom("fons.img"), b.NomFitxer);
    // The file that was found belongs to the band alone; the set records one only when its own
    // section names it.
    EXPECT_EQ(nullptr, c->NomFitxer);
    ASSERT_NE(nullptr, b.TipusCompressio);
    EXPECT_STREQ("byte", b.TipusCompressio->nom);
    // Layer values where the band says nothing.
    EXPECT_EQ(10, b.columns);
    EXPECT_EQ(5, b.rows);
    // 10 columns of one byte each.
    EXPECT_EQ(10u, b.BytesFila);
    EXPECT_EQ(10u, c->BytesFila);
    // The cell size is the extent divided by the band's size: 100 / 10 columns across and 50 / 5
    // rows down, both 10.
    EXPECT_DOUBLE_EQ(10, b.CellX);
    EXPECT_DOUBLE_EQ(10, b.CellY);
    EXPECT_DOUBLE_EQ(100, b.ambit.EXTENT.MaxX);
    EXPECT_DOUBLE_EQ(10, b.resolution);
    EXPECT_DOUBLE_EQ(10, b.ResolutionY);
    EXPECT_STREQ("m", b.ResolutionUnits);
    EXPECT_STREQ("Banda u", b.descriptor[0]);
    EXPECT_EQ(BANDA_VISIBLE, b.visible);
    EXPECT_EQ(TRACTAMENT_QUANTITATIU_CONTINU, b.TractamentVariable);
    EXPECT_STREQ("?", b.unitats);
    EXPECT_EQ(1, b.MostrarUnitats);
    EXPECT_EQ(0, b.TeNODATA);
    EXPECT_EQ(0u, mascara);
    // The set returned by the reader belongs to the test, which has to release it.
    AlliberaConjuntBandes(c);
}

TEST_F(ClausRaster, NodataAndSunAnglesInheritOrOverride)
{
    // Band A blanks or spoils its keys, B has an empty section and C overrides, so one read covers
    // the three ways a band can relate to its set.
    CONJUNT_BANDES *c = Llegeix("nI.rel", "[ATTRIBUTE_DATA]\nNomFitxer=n.img\nTipusCompressio=integer\n"
                                          "NODATA=0\nNODATADef=buit\n"
                                          "IluminationElevationAngle=45\nIluminationAzimuthAngle=-90\n"
                                          "IndexsNomsCamps=a,b,c\nNomCamp_a=A\nNomCamp_b=B\nNomCamp_c=C\n"
                                          "[ATTRIBUTE_DATA:A]\nNODATA=\nIluminationElevationAngle=91\n"
                                          "[ATTRIBUTE_DATA:B]\n"
                                          "[ATTRIBUTE_DATA:C]\nNODATA=-9999\nNODATADef=fora\n"
                                          "IluminationAzimuthAngle=\n");
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(3u, c->n_bandes);
    // Azimuths are brought into the 0 to 360 range: -90 + 360 = 270.
    EXPECT_DOUBLE_EQ(270, c->IluminationAzimuthAngle);
    EXPECT_EQ(1, c->TeNODATA);
    EXPECT_STREQ("0", c->TextNODATA);
    // One row per band. A blank "NODATA" switches the inherited value off, and its definition with
    // it (A); an absent key takes the set's 0 and "buit" (B). A blank angle means no value instead
    // of the set's (C), and a refused one, the 91 of A, does the same: it does not fall back to
    // 45.
    struct Esperat
    {
        uint8_t te;
        const char *text;
        double valor;
        const char *def;
        double elevacio, azimut;
    } esperats[] = {
        {0, nullptr, 0, "", NO_VALOR, 270},
        {1, "0", 0, "buit", 45, 270},
        {1, "-9999", -9999, "fora", 45, NO_VALOR},
    };
    for (uint32_t i = 0; i < 3; i++)
    {
        const BANDA_RASTER &b = c->bandes[i];
        const Esperat &e = esperats[i];
        EXPECT_EQ(e.te, b.TeNODATA) << i;
        if (e.text)
            EXPECT_STREQ(e.text, b.TextNODATA) << i;
        else
            EXPECT_EQ(nullptr, b.TextNODATA) << i;
        EXPECT_DOUBLE_EQ(e.valor, b.ValorNODATA) << i;
        EXPECT_STREQ(e.def, b.NODATADef) << i;
        EXPECT_DOUBLE_EQ(e.elevacio, b.IluminationElevationAngle) << i;
        EXPECT_DOUBLE_EQ(e.azimut, b.IluminationAzimuthAngle) << i;
        EXPECT_EQ(Nom("n.img"), b.NomFitxer) << i;
    }
    // The wrong angle is reported, but the band stays.
    ASSERT_EQ(1u, Caixes().size());
    // The section in the message is the band's own, which shows that the set's valid 45 was not
    // the value refused.
    EXPECT_EQ(Wrong("91", "IluminationElevationAngle", "ATTRIBUTE_DATA:A", Nom("nI.rel")), Caixes()[0]);
    AlliberaConjuntBandes(c);
}

TEST_F(ClausRaster, BandListsKeepOrderAndSkipMissingNames)
{
    // `index` and `noms` run in parallel, one entry per band that should survive, and `caixes`
    // counts the message boxes. Spaces around an identifier are trimmed, so " 2 " looks up
    // "NomCamp_2". Skipping the empty identifier does not renumber the rest: the last band keeps
    // "3".
    struct Cas
    {
        const char *llista;
        std::vector<std::string> index, noms;
        size_t caixes;
    } casos[] = {
        {"1, 2 ,3", {"1", "2", "3"}, {"u", "dos", "tres"}, 0},
        // The empty identifier looks up the key "NomCamp_" itself; the file has none.
        {"1,,3", {"1", "3"}, {"u", "tres"}, 1},
    };
    for (const Cas &cas : casos)
    {
        CONJUNT_BANDES *c =
            Llegeix("lI.rel", std::string("[ATTRIBUTE_DATA]\nNomFitxer=l.img\n"
                                          "TipusCompressio=byte\nIndexsNomsCamps=") +
                                  cas.llista + "\nNomCamp_1=u\nNomCamp_2=dos\nNomCamp_3=tres\n");
        ASSERT_NE(nullptr, c) << cas.llista;
        ASSERT_EQ(cas.index.size(), c->n_bandes) << cas.llista;
        for (uint32_t i = 0; i < c->n_bandes; i++)
        {
            EXPECT_EQ(cas.index[i], c->bandes[i].index);
            EXPECT_EQ(cas.noms[i], c->bandes[i].NomCamp);
        }
        EXPECT_EQ(cas.caixes, Caixes().size()) << cas.llista;
        AlliberaConjuntBandes(c);
    }
}

// Each wrong band key drops its band with a message; the set keeps the other bands.
TEST_F(ClausRaster, WrongBandValuesDropTheBand)
{
    // The messages carry the full path of the ".rel", so it has to be known before the table of
    // cases is built.
    const std::string rel = Nom("eI.rel");
    struct Cas
    {
        // Appended right after the "[ATTRIBUTE_DATA:X]" header, so plain keys belong to band X,
        // while a text that begins with its own header opens the extent sub-section. 5000000000 is
        // more than 32 bits can count, and MinY=MaxY=7 shows that equal limits are as wrong as
        // inverted ones.
        const char *claus;
        std::string missatge;
    } casos[] = {
        {"columns=0\n", Wrong("0", "columns", "ATTRIBUTE_DATA:X", rel)},
        {"rows=5000000000\n", Wrong("5000000000", "rows", "ATTRIBUTE_DATA:X", rel)},
        {"min=gran\n", Wrong("gran", "min", "ATTRIBUTE_DATA:X", rel)},
        {"TipusCompressio=bait\n", Wrong("bait", "TipusCompressio", "ATTRIBUTE_DATA:X", rel)},
        {"[ATTRIBUTE_DATA:X:EXTENT]\nMinY=7\nMaxY=7\n",
         Msg(MaxY_menor_igual_MinY_metadades) + " (" + rel + ")"},
        {"[ATTRIBUTE_DATA:X:EXTENT]\nMinX=9\nMaxX=1\n",
         Msg(MaxX_menor_igual_MinX_metadades) + " (" + rel + ")"},
    };
    for (const Cas &cas : casos)
    {
        CONJUNT_BANDES *c =
            Llegeix("eI.rel", std::string("[ATTRIBUTE_DATA]\nNomFitxer=e.img\nTipusCompressio=byte\n"
                                          "IndexsNomsCamps=1,2\nNomCamp_1=X\nNomCamp_2=Y\n"
                                          "[ATTRIBUTE_DATA:X]\n") +
                                  cas.claus);
        ASSERT_NE(nullptr, c) << cas.claus;
        ASSERT_EQ(1u, c->n_bandes) << cas.claus;
        EXPECT_STREQ("Y", c->bandes[0].NomCamp);
        // Exactly one box per case, so the recorder has to be empty at the start of each read.
        ASSERT_EQ(1u, Caixes().size()) << cas.claus;
        EXPECT_EQ(cas.missatge, Caixes()[0]);
        AlliberaConjuntBandes(c);
    }
    // A blank "min" leaves the range empty and keeps the band.
    CONJUNT_BANDES *c =
        Llegeix("eI.rel", "[ATTRIBUTE_DATA]\nNomFitxer=e.img\nTipusCompressio=byte\n"
                          "IndexsNomsCamps=1\nNomCamp_1=X\n[ATTRIBUTE_DATA:X]\nmin= \nmax=250\n");
    ASSERT_NE(nullptr, c);
    // The two limits are independent: `maxim` is read although `minim` has no value.
    EXPECT_DOUBLE_EQ(NO_VALOR, c->bandes[0].estadistiques.minim);
    EXPECT_DOUBLE_EQ(250, c->bandes[0].estadistiques.maxim);
    AlliberaConjuntBandes(c);
}

TEST_F(ClausRaster, SetFailsWithoutBandsOrWithAMultibandBandWithoutFile)
{
    // Without "IndexsNomsCamps" there are no bands, so the whole set fails: null is returned, the
    // error flag is set and one box names the file, the section and both keys looked for.
    CONJUNT_BANDES *c = Llegeix("zI.rel", "[ATTRIBUTE_DATA]\nTipusCompressio=byte\n");
    EXPECT_EQ(nullptr, c);
    EXPECT_EQ(LLEGEIX_BANDES_ERROR, mascara);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(Cap_banda_llegible_s_seccio_s_claus_s_s, Nom("zI.rel"), "ATTRIBUTE_DATA",
                              "IndexsNomsCamps", "NomCamp_"),
              Caixes()[0]);

    // A band without a file of its own, in a set without one, takes the first data file that the
    // ".rel" describes.
    c = Llegeix("mI.rel",
                "[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=1,2\nNomCamp_1=P\nNomCamp_2=Q\n"
                "[ATTRIBUTE_DATA:P]\nNomFitxer=p.img\n");
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(2u, c->n_bandes);
    // Q names no file and neither does the set, so it shares the p.img of band P, with no message.
    EXPECT_EQ(Nom("p.img"), c->bandes[1].NomFitxer);
    EXPECT_TRUE(Caixes().empty());
    AlliberaConjuntBandes(c);
}

// An unknown set type leaves the set without a type: bands that need it are dropped, a band
// with its own type is read.
TEST_F(ClausRaster, UnknownSetTypeDropsOnlyTheBandsThatNeedIt)
{
    CONJUNT_BANDES *c = Llegeix("tI.rel", "[ATTRIBUTE_DATA]\nNomFitxer=t.img\nTipusCompressio=octet\n"
                                          "IndexsNomsCamps=1,2\nNomCamp_1=R\nNomCamp_2=S\n"
                                          "[ATTRIBUTE_DATA:S]\nTipusCompressio=real\n");
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(nullptr, c->TipusCompressio);
    // The error flag does not imply a null result: here a usable set comes back with the flag
    // raised, so callers need to look at both.
    EXPECT_EQ(LLEGEIX_BANDES_ERROR, mascara);
    ASSERT_EQ(1u, c->n_bandes);
    EXPECT_STREQ("S", c->bandes[0].NomCamp);
    // A "real" takes 4 bytes: 10 columns x 4 = 40.
    EXPECT_EQ(40u, c->bandes[0].BytesFila);
    // The order matters: the set's type is reported first, then band R with an empty value because
    // it has no type of its own to quote.
    ASSERT_EQ(2u, Caixes().size());
    EXPECT_EQ(Wrong("octet", "TipusCompressio", "ATTRIBUTE_DATA", Nom("tI.rel")), Caixes()[0]);
    EXPECT_EQ(Wrong("", "TipusCompressio", "ATTRIBUTE_DATA:R", Nom("tI.rel")), Caixes()[1]);
    AlliberaConjuntBandes(c);
}

TEST_F(ClausRaster, BitBandStoredAsAContinuousStream)
{
    // 10 x 3 cells over an extent of 100 x 30 keep the cells square (10 by 10), so the question
    // about non-square cells does not interfere.
    md->DescripcioGeneral.AspectesTecnics.columns = 10;
    md->DescripcioGeneral.AspectesTecnics.rows = 3;
    md->Ambit.EXTENT = {0, 100, 0, 30};
    // The file size decides the storage. As one stream, 10 x 3 = 30 bits take 4 bytes, which gives
    // code 10. With each row padded to whole bytes, 2 bytes x 3 rows = 6, which gives code 0.
    struct Cas
    {
        size_t mida;
        int8_t codi;
    } casos[] = {{4, 10}, {6, 0}};
    for (const Cas &cas : casos)
    {
        EscriuBytes((dir / "bits.img").string(), cas.mida);
        CONJUNT_BANDES *c = Llegeix("bitsI.rel", "[ATTRIBUTE_DATA]\nNomFitxer=bits.img\nTipusCompressio=bit\n"
                                                 "IndexsNomsCamps=1\nNomCamp_1=b\n");
        ASSERT_NE(nullptr, c) << cas.mida;
        ASSERT_NE(nullptr, c->bandes[0].TipusCompressio);
        EXPECT_EQ(cas.codi, c->bandes[0].TipusCompressio->codi) << cas.mida;
        // The row length is 2 bytes for both storages: 10 bits rounded up to whole bytes.
        EXPECT_EQ(2u, c->bandes[0].BytesFila);
        AlliberaConjuntBandes(c);
    }
    // Neither size: the band is wrong.
    EscriuBytes((dir / "bits.img").string(), 5);
    EXPECT_EQ(nullptr, Llegeix("bitsI.rel", "[ATTRIBUTE_DATA]\nNomFitxer=bits.img\nTipusCompressio=bit\n"
                                            "IndexsNomsCamps=1\nNomCamp_1=b\n"));
    // Losing the only band makes the set fail too, hence a second box; only the text of the first,
    // about the data file, is compared.
    ASSERT_EQ(2u, Caixes().size());
    EXPECT_EQ(FormataMissatge(FormatIncorrecte_s, Nom("bits.img")), Caixes()[0]);
}

TEST_F(ClausRaster, RowBytesByType)
{
    // Expected row lengths. Codes 20 and -20 pack two columns in a byte and round up, so 5 columns
    // take 3 bytes; code 8 takes 8 bytes a column, 3 x 8 = 24. The codes that expect 0 have no row
    // length that follows from the columns; 11 is the type the JPEG bands get.
    struct Cas
    {
        int8_t codi;
        int32_t columnes;
        int32_t bytes;
    } casos[] = {{20, 5, 3}, {-20, 5, 3}, {1, 7, 7},  {2, 7, 14},
                 {8, 3, 24}, {11, 9, 0},  {53, 9, 0}, {-2, 9, 0}};
    for (const Cas &cas : casos)
    {
        const TIPUS_DADA_RASTER *t = nullptr;
        ASSERT_EQ(1, DonaTipusDadaDeCodi(&t, cas.codi)) << int(cas.codi);
        // Starts at -1 so that an expected 0 proves the function stored a result.
        int32_t bytes = -1;
        // The type goes in by address because the call may replace it, as happens to bit bands
        // stored as a stream; the last check makes sure that none of these codes is changed.
        EXPECT_EQ(1, DonaBytesFilaBanda(&bytes, &t, cas.columnes, 4, nullptr));
        EXPECT_EQ(cas.bytes, bytes) << int(cas.codi);
        EXPECT_EQ(cas.codi, t->codi);
    }
}

TEST_F(ClausRaster, JpegBandsTakeTheirChannelAndType)
{
    // The size comes from the JPEG itself (made by cjpeg), not from the "columns" key.
    std::ofstream(dir / "foto.ppm", std::ios::binary) << "P6\n50 25\n255\n" << std::string(50 * 25 * 3, '\x50');
    // Starts as a failure code, so the assertion below passes only if cjpeg ran and reported 0.
    int codi = -1;
    KxExecutaOrdreProva({"cjpeg", "-outfile", (dir / "foto.jpg").string(), (dir / "foto.ppm").string()}, &codi);
    ASSERT_EQ(0, codi);
    // No "TipusCompressio" is given: the type has to come from the JPEG. Band R claims 77 columns
    // to show that the 50 of the image win.
    CONJUNT_BANDES *c = Llegeix("fotoJ.rel", "[ATTRIBUTE_DATA]\nNomFitxer=foto.jpg\nIndexsNomsCamps=r,g,b\n"
                                             "NomCamp_r=R\nNomCamp_g=G\nNomCamp_b=B\n"
                                             "[ATTRIBUTE_DATA:R]\ncanal=1\ncolumns=77\n"
                                             "[ATTRIBUTE_DATA:G]\ncanal=2\n[ATTRIBUTE_DATA:B]\ncanal=3\n");
    ASSERT_NE(nullptr, c);
    ASSERT_NE(nullptr, c->TipusCompressio);
    EXPECT_STREQ("byte-JPEG", c->TipusCompressio->nom);
    ASSERT_EQ(3u, c->n_bandes);
    for (uint32_t i = 0; i < 3; i++)
    {
        // "canal" counts from 1 in the ".rel" and from 0 in memory, so the file's 1, 2, 3 become
        // 0, 1, 2.
        EXPECT_EQ(i, c->bandes[i].canal);
        ASSERT_NE(nullptr, c->bandes[i].TipusCompressio);
        EXPECT_EQ(11, c->bandes[i].TipusCompressio->codi);
        EXPECT_EQ(0u, c->bandes[i].BytesFila);
        EXPECT_EQ(50, c->bandes[i].columns);
        EXPECT_EQ(25, c->bandes[i].rows);
        EXPECT_EQ(Nom("foto.jpg"), c->bandes[i].NomFitxer);
    }
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    AlliberaConjuntBandes(c);

    // A channel below 1 drops its band.
    c = Llegeix("fotoJ.rel",
                "[ATTRIBUTE_DATA]\nNomFitxer=foto.jpg\nIndexsNomsCamps=r,g\nNomCamp_r=R\nNomCamp_g=G\n"
                "[ATTRIBUTE_DATA:R]\ncanal=0\n");
    ASSERT_NE(nullptr, c);
    // R is dropped for its 0, while G, which has no "canal" key at all, is kept.
    ASSERT_EQ(1u, c->n_bandes);
    EXPECT_STREQ("G", c->bandes[0].NomCamp);
    AlliberaConjuntBandes(c);
}

TEST_F(ClausRaster, NonSquareBandCellsAskAndSilencedBoxesDropTheBand)
{
    // 10 columns and 10 rows over the layer's 100 x 50 extent give cells of 10 by 5, which the
    // reader accepts only after asking.
    const char *text =
        "[ATTRIBUTE_DATA]\nNomFitxer=q.img\nTipusCompressio=byte\nIndexsNomsCamps=1\nNomCamp_1=Q\n"
        "[ATTRIBUTE_DATA:Q]\ncolumns=10\nrows=10\ndescriptor=quadres\n";
    // The answer has to be set before the read, since the question comes up during it.
    KxGravadoraResposta(IDOK);
    CONJUNT_BANDES *c = Llegeix("qI.rel", text);
    ASSERT_NE(nullptr, c);
    EXPECT_DOUBLE_EQ(10, c->bandes[0].CellX);
    EXPECT_DOUBLE_EQ(5, c->bandes[0].CellY);
    ASSERT_EQ(1u, Caixes().size());
    // Position 0 means that the box begins with the data file and the band's descriptor, so the
    // user can tell which band is meant.
    EXPECT_EQ(0u, Caixes()[0].find(Nom("q.img") + "\n(quadres)\n\n"));
    AlliberaConjuntBandes(c);

    // With boxes silenced nobody can accept the cells, so the only band is dropped and the set
    // with it. The flag is global and goes back to 0 right after the read, before any check, so
    // that later tests still get their boxes.
    SENSE_MISSATGES = 1;
    c = Llegeix("qI.rel", text);
    SENSE_MISSATGES = 0;
    EXPECT_EQ(nullptr, c);
}

TEST_F(ClausRaster, ScanResolutionsRefuseNegativeValues)
{
    // The layer's 300 is what the band falls back to: the negative value is refused with a message
    // but the band stays, and the valid 600 for Y is taken on its own.
    md->DescripcioGeneral.AspectesTecnics.ResolucioEscanneig_DPI = 300;
    md->DescripcioGeneral.AspectesTecnics.ResolucioEscanneig_Y_DPI = 300;
    CONJUNT_BANDES *c = Llegeix("sI.rel", "[ATTRIBUTE_DATA]\nNomFitxer=s.img\nTipusCompressio=byte\n"
                                          "IndexsNomsCamps=1\nNomCamp_1=S\n"
                                          "[ATTRIBUTE_DATA:S]\nResolucioEscanneig_DPI=-2.5\n"
                                          "ResolucioEscanneig_Y_DPI=600\n");
    ASSERT_NE(nullptr, c);
    EXPECT_DOUBLE_EQ(300, c->bandes[0].ResolucioEscanneig_DPI);
    EXPECT_DOUBLE_EQ(600, c->bandes[0].ResolucioEscanneig_Y_DPI);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Wrong("-2.5", "ResolucioEscanneig_DPI", "ATTRIBUTE_DATA:S", Nom("sI.rel")), Caixes()[0]);
    AlliberaConjuntBandes(c);
}
