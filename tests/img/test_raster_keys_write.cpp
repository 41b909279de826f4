// The raster keys written back: every fixture read, written into a new ".rel" and read again
// gives the same set, and the written file holds exactly the keys that the reader cannot infer.
#include "raster_keys_fixture.h"

#include "img/band_set_compare.h"
#include "img/raster_keys_write.h"
#include "messages/general.h"

#include <fstream>

using namespace kximg;
using namespace msg_general;

namespace
{
// Fixture for round trips: a set is read or built by hand, attached to the layer's table
// `md->TaulaBD`, written to a ".rel", and the result is read again or listed by Python. The writer
// needs that table, because it refuses bands that are not in the layer's set. Pending writes have
// to be flushed before Python opens the file.
class EscripturaClaus : public ClausRaster
{
  protected:
    // Reads `rel` from `text`, writes the set back into the same ".rel" and reads that again; 0
    // when the two sets compare equal.
    int TornadaLlegida(const std::string &rel, const std::string &text, uint32_t *escrit = nullptr)
    {
        CONJUNT_BANDES *c = Llegeix(rel, text);
        EXPECT_NE(nullptr, c) << rel;
        if (!c) return -1;
        const std::string cami = Nom(rel);
        // Lends the set to the layer for the duration of the write. It is detached straight
        // afterwards because this method releases `c` itself, and the layer must not keep a
        // pointer to it.
        md->TaulaBD.tipus = TAULA_BD_BANDES;
        md->TaulaBD.taula = c;
        uint32_t r = EscriuConjuntBandesREL(c, cami.c_str(), md, 0);
        md->TaulaBD.taula = nullptr;
        md->TaulaBD.tipus = TAULA_BD_BUIDA;
        if (escrit) *escrit = r;
        // Flushes the settings cache, so the written keys are in the file.
        EscriuCadenaINI(nullptr, nullptr, nullptr, cami.c_str());
        KxGravadoraBuida();
        uint32_t mascara2 = 0;
        CONJUNT_BANDES *d = LlegeixConjuntBandesREL(cami.c_str(), md, &mascara2, 0);
        EXPECT_NE(nullptr, d) << rel;
        int diferents = d ? ComparaConjuntBandes(c, d, 0) : -1;
        // Compares band by band as well, so a failure names the band that differs. The loop stops
        // at the shorter set, since the counts may differ after a bad write.
        for (uint32_t i = 0; d && i < c->n_bandes && i < d->n_bandes; i++)
            EXPECT_EQ(0, ComparaBanda(&c->bandes[i], &d->bandes[i], 0)) << rel << " band " << i;
        AlliberaConjuntBandes(c);
        AlliberaConjuntBandes(d);
        return diferents;
    }

    // A new set in the layer's table with the values the reader takes when keys are absent.
    CONJUNT_BANDES *ConjuntBuit()
    {
        // The set is created inside the layer's table, which owns it: tests that use it finish
        // with `AlliberaTaulaBD` on that table and do not release the set separately.
        CONJUNT_BANDES *c = CreaTaulaBDBandes(&md->TaulaBD);
        EXPECT_NE(nullptr, c);
        if (!c) return nullptr;
        EXPECT_EQ(1, DonaTipusDadaDeNom(&c->TipusCompressio, "byte"));
        c->TractamentVariable = TRACTAMENT_QUANTITATIU_CONTINU;
        c->MostrarUnitats = 1;
        c->CalibRadiom = 0;
        c->unitatsWavelength[0] = c->unitatsL[0] = '\0';
        return c;
    }

    // Section -> sorted keys of a written file, as Python's configparser sees it, and whether
    // every line ends in CR LF.
    std::string ClausEscrites(const std::string &rel)
    {
        // The file is read as raw bytes so that the line ends can be counted: "crlf" needs at
        // least one line end and a CR before every LF. Setting `optionxform` to `str` keeps the
        // case of the keys, and no interpolation leaves "%" alone. Keys are sorted by character
        // code, capitals first, so "max" comes after "NODATADef"; sections stay in file order.
        return Python("import configparser\n"
                      "p = '" +
                      (dir / rel).string() +
                      "'\n"
                      "raw = open(p, 'rb').read()\n"
                      "print('crlf' if raw.count(b'\\n') == raw.count(b'\\r\\n') > 0 else 'lf')\n"
                      "c = configparser.ConfigParser(interpolation=None)\n"
                      "c.optionxform = str\n"
                      "c.read_string(raw.decode('cp1252'))\n"
                      "for s in c.sections():\n"
                      "    print(s + ': ' + ' '.join('%s=%s' % (k, v) for k, v in sorted(c[s].items())))\n");
    }
};

// Shared by the round trip and by the test of the exact keys written. The extent of band C gives
// 90 / 10 columns = 9 and 45 / 5 rows = 9, square cells that raise no question.
const char *const kNodata = "[ATTRIBUTE_DATA]\nNomFitxer=n.img\nTipusCompressio=integer\n"
                            "NODATA=0\nNODATADef=buit\n"
                            "IluminationElevationAngle=45\nIluminationAzimuthAngle=-90\n"
                            "IndexsNomsCamps=a,b,c\nNomCamp_a=A\nNomCamp_b=B\nNomCamp_c=C\n"
                            "[ATTRIBUTE_DATA:A]\nNODATA=\nIluminationElevationAngle=91\n"
                            "[ATTRIBUTE_DATA:B]\n"
                            "[ATTRIBUTE_DATA:C]\nNODATA=-9999\nNODATADef=fora\nIluminationAzimuthAngle=\n"
                            "min=-5\nmax=17.5\n[ATTRIBUTE_DATA:C:EXTENT]\nMaxX=90\nMaxY=45\ntoler_env=0.5\n";
} // namespace

TEST_F(EscripturaClaus, FixturesSurviveAWriteAndARead)
{
    // The first case names no data file, so fons.img has to exist for the reader to find it from
    // the ".rel" name.
    Toca("fons.img");
    // 4 bytes are the 10 x 3 = 30 bits of the last round trip stored as one stream; another size
    // would select a different bit type or drop the band.
    std::ofstream(dir / "bits.img", std::ios::binary) << std::string(4, '\0');
    // Gives the layer a scan resolution, so the 600 of band b1 is a real override that has to be
    // written.
    md->DescripcioGeneral.AspectesTecnics.ResolucioEscanneig_DPI = 300;
    struct Cas
    {
        const char *rel;
        const char *text;
    } casos[] = {
        {"fonsI.rel", "[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=1\nNomCamp_1=b1\n"
                      "[ATTRIBUTE_DATA:b1]\ndescriptor=Banda u\nvisible=0\nResolucioEscanneig_DPI=600\n"},
        {"nI.rel", kNodata},
        // Bands in different files: the set keeps no file of its own.
        {"lI.rel", "[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=1, 2 ,3\n"
                   "NomCamp_1=u\nNomCamp_2=dos\nNomCamp_3=tres\n[ATTRIBUTE_DATA:u]\nNomFitxer=l.img\n"
                   "[ATTRIBUTE_DATA:tres]\nNomFitxer=l.img\n[ATTRIBUTE_DATA:dos]\nNomFitxer=altre.img\n"
                   "TipusCompressio=real\ncolumns=20\nrows=10\nunitats=m\nMostrarUnitats=0\nvisible=2\n"
                   "resolution=5\nResolutionY=2.5\nResolutionUnits=cm\n"},
        {"fotoJ.rel",
         "[ATTRIBUTE_DATA]\nNomFitxer=foto.jpg\nIndexsNomsCamps=r,g,b\n"
         "NomCamp_r=R\nNomCamp_g=G\nNomCamp_b=B\n"
         "[ATTRIBUTE_DATA:R]\ncanal=1\n[ATTRIBUTE_DATA:G]\ncanal=2\n[ATTRIBUTE_DATA:B]\ncanal=3\n"},
        {"cI.rel", "[ATTRIBUTE_DATA]\nNomFitxer=c.img\nTipusCompressio=byte\nTractamentVariable=Categoric\n"
                   "IndexsNomsCamps=1,2\nNomCamp_1=x\nNomCamp_2=y\n"
                   "[ATTRIBUTE_DATA:y]\nTractamentVariable=QuantitatiuContinu\nunitats=kg\n"},
    };
    for (const Cas &cas : casos)
    {
        // Preset to a value other than 0, so the check below shows that the writer ran and
        // reported success, which for this function is 0.
        uint32_t escrit = 99;
        EXPECT_EQ(0, TornadaLlegida(cas.rel, cas.text, &escrit)) << cas.rel;
        EXPECT_EQ(0u, escrit) << cas.rel;
    }
    // A 10 x 3 bit band stored as one stream: read back from a new folder it finds its file again.
    EXPECT_EQ(0,
              TornadaLlegida("bitsI.rel", "[ATTRIBUTE_DATA]\nTipusCompressio=bit\n"
                                          "IndexsNomsCamps=1\nNomCamp_1=b\n[ATTRIBUTE_DATA:b]\ncolumns=10\n"
                                          "rows=3\n[ATTRIBUTE_DATA:b:EXTENT]\nMaxY=30\n"));
}

TEST_F(EscripturaClaus, WrittenFileHoldsOnlyWhatCannotBeInferred)
{
    ASSERT_EQ(0, TornadaLlegida("nI.rel", kNodata));
    // A key is written where a band departs from its set. B inherits everything and gets no
    // section, and C does not repeat the elevation of 45. A needs blank keys, because leaving them
    // out would bring back the set's values on the next read; its refused 91 is also written as
    // blank. The azimuth given as -90 is stored as 270.
    EXPECT_EQ(
        "crlf\n"
        "ATTRIBUTE_DATA: IluminationAzimuthAngle=270 IluminationElevationAngle=45 IndexsNomsCamps=a,b,c "
        "NODATA=0 NODATADef=buit NomCamp_a=A NomCamp_b=B NomCamp_c=C NomFitxer=n.img "
        "TipusCompressio=integer unitats=?\n"
        "ATTRIBUTE_DATA:A: IluminationElevationAngle= NODATA=\n"
        "ATTRIBUTE_DATA:C: IluminationAzimuthAngle= NODATA=-9999 NODATADef=fora max=17.5 min=-5\n"
        "ATTRIBUTE_DATA:C:EXTENT: MaxX=90 MaxY=45 toler_env=0.5\n",
        ClausEscrites("nI.rel"));
}

TEST_F(EscripturaClaus, SetFileFollowsTheRelNameWhenItCan)
{
    // Where the file name goes: nowhere if it follows from the ".rel" name (uI.rel gives u.img),
    // in the set's section if that is not so for a single band (g.gif) or if the bands share one
    // file, and in each band's section if the files differ. The channel held as 0 in memory is
    // written as "canal=1".
    struct Cas
    {
        const char *rel;
        const char *fitxer_a, *fitxer_b; // b null: one band
        std::string esperat;
    } casos[] = {
        // The file follows from the ".rel" name: no key anywhere.
        {"uI.rel", "u.img", nullptr,
         "ATTRIBUTE_DATA: IndexsNomsCamps=1 NomCamp_1=A TipusCompressio=byte unitats=?\n"},
        {"gI.rel", "g.gif", nullptr,
         "ATTRIBUTE_DATA: IndexsNomsCamps=1 NomCamp_1=A NomFitxer=g.gif TipusCompressio=byte unitats=?\n"
         "ATTRIBUTE_DATA:A: canal=1\n"},
        {"dI.rel", "d.img", "d.img",
         "ATTRIBUTE_DATA: IndexsNomsCamps=1,2 NomCamp_1=A NomCamp_2=B NomFitxer=d.img TipusCompressio=byte "
         "unitats=?\n"},
        {"eI.rel", "e1.img", "e2.img",
         "ATTRIBUTE_DATA: IndexsNomsCamps=1,2 NomCamp_1=A NomCamp_2=B TipusCompressio=byte unitats=?\n"
         "ATTRIBUTE_DATA:A: NomFitxer=e1.img\nATTRIBUTE_DATA:B: NomFitxer=e2.img\n"},
    };
    for (const Cas &cas : casos)
    {
        CONJUNT_BANDES *c = ConjuntBuit();
        ASSERT_NE(nullptr, c);
        c->n_bandes = cas.fitxer_b ? 2 : 1;
        c->bandes = CreaBandes(c->n_bandes);
        ASSERT_NE(nullptr, c->bandes);
        const char *fitxers[2] = {cas.fitxer_a, cas.fitxer_b};
        for (uint32_t i = 0; i < c->n_bandes; i++)
        {
            BANDA_RASTER &b = c->bandes[i];
            b.index = Txt(std::to_string(i + 1));
            b.NomCamp = Txt(i ? "B" : "A");
            // The band holds a full path, while the expected keys hold the bare name: files next
            // to the ".rel" are written without their folder.
            b.NomFitxer = Txt(Nom(std::string("out/") + fitxers[i]));
            // The same type as the set's, so no band section has to repeat it.
            b.TipusCompressio = c->TipusCompressio;
            b.MostrarUnitats = 1;
            // From here on the values equal the layer's own (10 x 5 cells, 10 m, same extent), so
            // the writer has nothing to add for them; changing one would add keys to the expected
            // text.
            b.columns = 10;
            b.rows = 5;
            b.resolution = b.ResolutionY = 10;
            snprintf(b.ResolutionUnits, sizeof b.ResolutionUnits, "m");
            b.ambit.EXTENT = md->Ambit.EXTENT;
        }
        std::filesystem::create_directories(dir / "out");
        EXPECT_EQ(0u, EscriuConjuntBandesREL(c, Nom(std::string("out/") + cas.rel).c_str(), md, 0));
        // Python reads the file from disk, so the cache has to be flushed first.
        EscriuCadenaINI(nullptr, nullptr, nullptr, Nom(std::string("out/") + cas.rel).c_str());
        EXPECT_EQ("crlf\n" + cas.esperat, ClausEscrites(std::string("out/") + cas.rel)) << cas.rel;
        // Releases the set together with its bands and leaves the table free for the set of the
        // next case.
        AlliberaTaulaBD(&md->TaulaBD);
    }
}

// Old band sections go before the new ones are written; a band outside the layer's set is refused.
TEST_F(EscripturaClaus, RewriteDropsOldBandsAndRefusesForeignBands)
{
    std::filesystem::create_directories(dir / "out");
    // The old file has a band that disappears (vell, with an extent sub-section) and one whose
    // name is used again (A, with a stale "rows"). Neither may leave keys behind, while the
    // unrelated "OVERVIEW" section has to survive.
    Escriu("out/rI.rel", "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1,2\nNomCamp_1=vell\nNomCamp_2=A\n"
                         "[ATTRIBUTE_DATA:vell]\ncolumns=3\n[ATTRIBUTE_DATA:vell:EXTENT]\nMinX=1\n"
                         "[ATTRIBUTE_DATA:A]\nrows=99\n[OVERVIEW]\nContentDate=2020\n");
    CONJUNT_BANDES *c = ConjuntBuit();
    ASSERT_NE(nullptr, c);
    c->n_bandes = 1;
    c->bandes = CreaBandes(1);
    // `index` is left unset on purpose, so the writer has to make an identifier.
    c->bandes[0].NomCamp = Txt("A");
    c->bandes[0].NomFitxer = Txt(Nom("out/r.img"));
    c->bandes[0].TipusCompressio = c->TipusCompressio;
    c->bandes[0].MostrarUnitats = 1;
    c->bandes[0].columns = 10;
    c->bandes[0].rows = 5;
    c->bandes[0].resolution = c->bandes[0].ResolutionY = 10;
    snprintf(c->bandes[0].ResolutionUnits, sizeof c->bandes[0].ResolutionUnits, "m");
    c->bandes[0].ambit.EXTENT = md->Ambit.EXTENT;
    EXPECT_EQ(0u, EscriuConjuntBandesREL(c, Nom("out/rI.rel").c_str(), md, 0));
    // The band without identifier got one made of its position.
    EXPECT_STREQ("1_ATTRIBUTE_DATA", c->bandes[0].index);
    EscriuCadenaINI(nullptr, nullptr, nullptr, Nom("out/rI.rel").c_str());
    // The generated identifier serves both as the list entry and as the end of the key, "NomCamp_"
    // + "1_ATTRIBUTE_DATA". There is no "NomFitxer" because r.img follows from rI.rel.
    EXPECT_EQ(
        "crlf\n"
        "ATTRIBUTE_DATA: IndexsNomsCamps=1_ATTRIBUTE_DATA NomCamp_1_ATTRIBUTE_DATA=A TipusCompressio=byte "
        "unitats=?\n"
        "OVERVIEW: ContentDate=2020\n",
        ClausEscrites("out/rI.rel"));

    // A valid, initialised band that simply does not belong to `md->TaulaBD`.
    BANDA_RASTER alie{};
    InicialitzaBanda(&alie);
    KxGravadoraBuida();
    // The result reads the other way round from the set writer's: here 0 is the refusal, whereas 0
    // from `EscriuConjuntBandesREL` is success.
    EXPECT_EQ(0, EscriuBandaREL("ATTRIBUTE_DATA:X", &alie, Nom("out/rI.rel").c_str(), md, 0));
    ASSERT_EQ(1u, Caixes().size());
    // The number and the module name are part of the expected text, so the writer has to keep
    // reporting exactly these.
    EXPECT_EQ(FormataMissatge(Error_incontrolat_linia_ld_modul_s, 3616L, "ZIVeroro"), Caixes()[0]);
    AlliberaTaulaBD(&md->TaulaBD);
}
