// Comparing whole metadata records: the tolerances, the null rules, the options that leave out
// origin bytes and reference-system objects, and records read from ".rel" files, copied with each
// option of the deep copy and compared with a second reading.
#include "rel/metadata_reader_fixture.h"

#include "rel/metadata_compare.h"
#include "rel/metadata_copy.h"
#include "dbf/dbf_descriptors.h"
#include "general/arrays.h"
#include "img/raster_bands.h"
#include "odbc/table_handle.h"

#include <cstdlib>
#include <functional>

using namespace kxrel;

namespace
{
// Most tests here duplicate a metadata record, change one side and compare the two, where 0 means
// equal and 1 different; the band georeference check answers the other way round, 1 meaning that
// they agree. Copies are made with DUPLICA_MD_MANTE_IDENTIFICADOR unless the new identifier is
// itself under test, since it would make any pair differ. The record md comes from the base
// fixture, and Llegeix leaves what it reads from a .rel file in llegit. Records and copies that a
// test creates are released with AlliberaMetaDades before it ends.
class ComparaMDTest : public LectorMDTest
{
};

// Creates the distributor on the first call and gives the same one afterwards, so several changes
// can be made to one record.
DISTRIBUIDOR_MD *UnDistribuidor(METADADES_CAPA *m)
{
    if (!m->Distribuidors)
    {
        m->Distribuidors = static_cast<DISTRIBUIDOR_MD *>(calloc(1, sizeof(DISTRIBUIDOR_MD)));
        // The count goes with the pointer, since the comparison receives both.
        m->nDistribuidors = 1;
    }
    return &m->Distribuidors[0];
}

// Goes through UnDistribuidor, so a record without distributors gets one, with a zero origin,
// before the option is added.
OPCIO_TRANSFERENCIA_MD *UnaOpcio(METADADES_CAPA *m)
{
    DISTRIBUIDOR_MD *d = UnDistribuidor(m);
    if (!d->TransferOptions)
    {
        // Zeroed memory leaves everything but the field that a case sets equal on both sides.
        d->TransferOptions = static_cast<OPCIO_TRANSFERENCIA_MD *>(calloc(1, sizeof(OPCIO_TRANSFERENCIA_MD)));
        d->nTransferOptions = 1;
    }
    return &d->TransferOptions[0];
}

// Gives the record a list of exactly one cycled name, in place of any list it had.
void Ciclat(METADADES_CAPA *m, const char *nom)
{
    ASPECTES_TECNICS_MD &a = m->DescripcioGeneral.AspectesTecnics;
    // A copy arrives with its own list when the source had one, and that list would leak if it
    // were just overwritten.
    free(a.Ciclat);
    a.Ciclat = static_cast<char(*)[MIDA_CAMI]>(calloc(1, MIDA_CAMI));
    a.nCiclat = 1;
    strcpy(a.Ciclat[0], nom);
}

TEST_F(ComparaMDTest, ToleranceAndOptionTable)
{
    using CANVI = std::function<void(METADADES_CAPA *)>;
    // Change a is made before the record is duplicated, so both sides start with it; change b
    // touches the copy alone. A null change does nothing. As for the numbers, 25 epsilons are
    // about 5.6e-15 in relative terms: 1e6 times 1 + 1e-15 stays inside, while 1e6 + 1e-6 is 1e-12
    // away and differs. Next to zero, a transfer size of 1e-20 counts as equal and 1e-10 does not.
    struct CAS
    {
        const char *que;
        CANVI a, b;
        uint32_t opcions;
        int esperat;
    } casos[] = {
        {"nothing changed", nullptr, nullptr, 0, 0},
        {"user size within 25 epsilons",
         [](METADADES_CAPA *m) { m->DescripcioGeneral.AspectesTecnics.MidaUsuari = 1e6; },
         [](METADADES_CAPA *m) { m->DescripcioGeneral.AspectesTecnics.MidaUsuari = 1e6 * (1 + 1e-15); }, 0,
         0},
        {"user size beyond 25 epsilons",
         [](METADADES_CAPA *m) { m->DescripcioGeneral.AspectesTecnics.MidaUsuari = 1e6; },
         [](METADADES_CAPA *m) { m->DescripcioGeneral.AspectesTecnics.MidaUsuari = 1e6 + 1e-6; }, 0, 1},
        {"distributor origin", [](METADADES_CAPA *m) { UnDistribuidor(m)->origen = 0; },
         [](METADADES_CAPA *m) { UnDistribuidor(m)->origen = 2; }, 0, 1},
        {"distributor origin left out", [](METADADES_CAPA *m) { UnDistribuidor(m)->origen = 0; },
         [](METADADES_CAPA *m) { UnDistribuidor(m)->origen = 2; }, COMPARA_MD_SENSE_ORIGEN, 0},
        {"origin of objects under option 0x1", nullptr,
         [](METADADES_CAPA *m) { m->DescripcioGeneral.OrigenObjects = 1; }, COMPARA_MD_SENSE_ORIGEN, 1},
        {"transfer sizes 0 and 1e-20", [](METADADES_CAPA *m) { UnaOpcio(m)->transferSize = 0; },
         [](METADADES_CAPA *m) { UnaOpcio(m)->transferSize = 1e-20; }, 0, 0},
        {"transfer sizes 0 and 1e-10", [](METADADES_CAPA *m) { UnaOpcio(m)->transferSize = 0; },
         [](METADADES_CAPA *m) { UnaOpcio(m)->transferSize = 1e-10; }, 0, 1},
        {"transfer sizes 5 and 5.0000001", [](METADADES_CAPA *m) { UnaOpcio(m)->transferSize = 5; },
         [](METADADES_CAPA *m) { UnaOpcio(m)->transferSize = 5.0000001; }, 0, 1},
        {"resolution", nullptr, [](METADADES_CAPA *m) { m->SistRefHoritzontal.resolution = 25; }, 0, 1},
        {"resolution under option 0x1", nullptr,
         [](METADADES_CAPA *m) { m->SistRefHoritzontal.resolution = 25; }, COMPARA_MD_SENSE_ORIGEN, 0},
        {"units under option 0x1", nullptr,
         [](METADADES_CAPA *m) { strcpy(m->SistRefHoritzontal.unitats, "km"); }, COMPARA_MD_SENSE_ORIGEN, 1},
        {"loaded type row length", nullptr,
         [](METADADES_CAPA *m) { m->Identificacio.LongitudFilaTipusCarregada = 40; }, 0, 1},
        {"loaded type row length under option 0x1", nullptr,
         [](METADADES_CAPA *m) { m->Identificacio.LongitudFilaTipusCarregada = 40; }, COMPARA_MD_SENSE_ORIGEN,
         0},
        {"cycled names of one file in two cases", [](METADADES_CAPA *m) { Ciclat(m, "c:\\d\\Parcels.pol"); },
         [](METADADES_CAPA *m) { Ciclat(m, "C:\\D\\PARCELS.POL"); }, 0, 0},
        {"cycled names of two files", [](METADADES_CAPA *m) { Ciclat(m, "c:\\d\\a.pol"); },
         [](METADADES_CAPA *m) { Ciclat(m, "c:\\d\\b.pol"); }, 0, 1},
        {"a cycled list against none", nullptr, [](METADADES_CAPA *m) { Ciclat(m, "c:\\d\\a.pol"); }, 0, 1},
        {"a title", nullptr, [](METADADES_CAPA *m) { strcpy(m->Identificacio.DatasetTitle[1], "Roads"); }, 0,
         1},
        {"a title in another case",
         [](METADADES_CAPA *m) { strcpy(m->Identificacio.DatasetTitle[0], "roads"); },
         [](METADADES_CAPA *m) { strcpy(m->Identificacio.DatasetTitle[0], "Roads"); }, 0, 1},
        {"a topic category", nullptr,
         [](METADADES_CAPA *m) { m->Identificacio.topicCategory.presencia |= 1u << 18; }, 0, 1},
        {"a topic category's origin marker", nullptr,
         [](METADADES_CAPA *m) { m->Identificacio.topicCategory.origen[3] = 2; }, 0, 0},
        {"documentary database null against a text", nullptr,
         [](METADADES_CAPA *m) { m->BD_Documental = strdup("docs"); }, 0, 1},
        {"own .rel name is not compared", nullptr,
         [](METADADES_CAPA *m) { strcpy(m->FitxerRELPropi, "c:\\x.rel"); }, 0, 0},
        {"parent code", nullptr, [](METADADES_CAPA *m) { strcpy(m->parentCode, "p"); }, 0, 1},
        {"slot languages under option 0x1", nullptr,
         [](METADADES_CAPA *m) { strcpy(m->MetaMetaDades.MDIdiom.idioma[3].nom, "other name"); },
         COMPARA_MD_SENSE_ORIGEN, 1},
    };
    for (const CAS &c : casos)
    {
        METADADES_CAPA *a = CreaMetaDades();
        ASSERT_NE(nullptr, a);
        // Has to come before the duplication; otherwise the copy would lack the value and differ
        // for a second reason.
        if (c.a) c.a(a);
        // The identifier is kept so that the expected result depends on the change of the case
        // alone.
        METADADES_CAPA *b = DuplicaMetaDades(a, DUPLICA_MD_MANTE_IDENTIFICADOR);
        ASSERT_NE(nullptr, b) << c.que;
        if (c.b) c.b(b);
        EXPECT_EQ(c.esperat, ComparaMetaDades(a, b, c.opcions)) << c.que;
        // The order of the records must not matter, not even where one side has a list or text and
        // the other has none.
        EXPECT_EQ(c.esperat, ComparaMetaDades(b, a, c.opcions)) << c.que << " (reversed)";
        AlliberaMetaDades(a);
        AlliberaMetaDades(b);
    }
    // Finding a difference is a normal result and shows no box.
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(ComparaMDTest, NullRecordsAndNewIdentifiers)
{
    // Two missing records are equal; one missing record differs from any present one.
    EXPECT_EQ(0, ComparaMetaDades(nullptr, nullptr, 0));
    EXPECT_EQ(1, ComparaMetaDades(md, nullptr, 0));
    EXPECT_EQ(1, ComparaMetaDades(nullptr, md, 0));
    METADADES_CAPA *nou = DuplicaMetaDades(md, 0);
    ASSERT_NE(nullptr, nou);
    // A copy without the keep option gets a new identifier and nothing else changes.
    EXPECT_EQ(1, ComparaMetaDades(md, nou, 0));
    // With the identifier put back the records agree, which shows that it was the sole difference.
    strcpy(nou->FileIdentifier, md->FileIdentifier);
    EXPECT_EQ(0, ComparaMetaDades(md, nou, 0));
    AlliberaMetaDades(nou);
}

TEST_F(ComparaMDTest, ComparingDistributorsChangesNeitherRecord)
{
    // A size that counts as equal to 0 without being 0. A comparison that rounded its input in
    // place would be caught by the exact checks below.
    UnaOpcio(md)->transferSize = 1e-20;
    UnDistribuidor(md)->origen = 3;
    METADADES_CAPA *b = DuplicaMetaDades(md, DUPLICA_MD_MANTE_IDENTIFICADOR);
    ASSERT_NE(nullptr, b);
    UnaOpcio(b)->transferSize = 0;
    EXPECT_EQ(0, ComparaDistribuidorsMD(md->Distribuidors, 1, b->Distribuidors, 1, 0));
    // An exact comparison, with no tolerance, since the stored value itself must have survived.
    EXPECT_EQ(1e-20, md->Distribuidors[0].TransferOptions[0].transferSize);
    EXPECT_EQ(0, b->Distribuidors[0].TransferOptions[0].transferSize);
    EXPECT_EQ(3, b->Distribuidors[0].origen);
    AlliberaMetaDades(b);
}

TEST_F(ComparaMDTest, LanguageSlotsUnderOption1)
{
    IDIOMES_MD a, b;
    // Both sets start out alike, so slot 3 holds the one difference.
    InicialitzaIdiomesMD(&a);
    InicialitzaIdiomesMD(&b);
    strcpy(a.idioma[3].codi, "fre");
    // An empty code marks the slot as unused.
    strcpy(b.idioma[3].codi, "");
    // A slot used by one record only is no conflict; two different codes are.
    EXPECT_EQ(1, ComparaIdiomesMD(&a, &b, 0));
    EXPECT_EQ(0, ComparaIdiomesMD(&a, &b, COMPARA_MD_SENSE_ORIGEN));
    strcpy(b.idioma[3].codi, "ger");
    EXPECT_EQ(1, ComparaIdiomesMD(&a, &b, COMPARA_MD_SENSE_ORIGEN));
    // Unless both records use that slot as their alternative language.
    a.SlotAlternatiu = b.SlotAlternatiu = 3;
    EXPECT_EQ(0, ComparaIdiomesMD(&a, &b, COMPARA_MD_SENSE_ORIGEN));
}

TEST_F(ComparaMDTest, LoadedKeywordTypeRowsAreComparedByteByByteUnlessOption1)
{
    IDENTIFICACIO_MD &id = md->Identificacio;
    id.TaulaTipusParaulesClau = CreaBDXP(2);
    ASSERT_NE(nullptr, id.TaulaTipusParaulesClau);
    // The loaded rows have no count of their own: it is taken from this table. It must therefore
    // match the 3 rows allocated below, just as the row length must match their 8 bytes.
    id.TaulaTipusParaulesClau->nregistres = 3;
    id.LongitudFilaTipusCarregada = 8;
    id.ColumnesTipusCarregades = reinterpret_cast<char **>(AssignaMatriu2DZero(3, 8));
    // The text and its terminator take 6 of the 8 bytes, which leaves two zero bytes at the end of
    // the row.
    strcpy(id.ColumnesTipusCarregades[2], "tipus");
    METADADES_CAPA *b = DuplicaMetaDades(md, DUPLICA_MD_MANTE_IDENTIFICADOR);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0, ComparaMetaDades(md, b, 0));
    // The last byte of the last row.
    b->Identificacio.ColumnesTipusCarregades[2][7] = 'x';
    // The changed byte lies past the terminator, so both rows still read "tipus" as text. The
    // difference is seen because whole rows are compared.
    EXPECT_EQ(1, ComparaIdentificacioMD(&id, &b->Identificacio, 0));
    EXPECT_EQ(0, ComparaIdentificacioMD(&id, &b->Identificacio, COMPARA_MD_SENSE_ORIGEN));
    // Undone so that the next check has a single cause.
    b->Identificacio.ColumnesTipusCarregades[2][7] = '\0';
    // A type table of another count differs before any row is read.
    b->Identificacio.TaulaTipusParaulesClau->nregistres = 4;
    EXPECT_EQ(1, ComparaIdentificacioMD(&id, &b->Identificacio, 0));
    // The count returns to the number of rows really allocated before the comparison goes on to
    // read them.
    b->Identificacio.TaulaTipusParaulesClau->nregistres = 3;
    // The field indexes follow the same rule as the rows: they count by default and are left out
    // under option 0x1.
    b->Identificacio.IndexCampsTipus[1] = 1;
    EXPECT_EQ(1, ComparaIdentificacioMD(&id, &b->Identificacio, 0));
    EXPECT_EQ(0, ComparaIdentificacioMD(&id, &b->Identificacio, COMPARA_MD_SENSE_ORIGEN));
    AlliberaMetaDades(b);
}

// Fills one value or more in several parts of the record, so that later tests have something to
// change in each: "eng" becomes language[1] and zones.pol becomes Ciclat[0].
const char *const VIES = "[METADADES]\nFileIdentifier=vies_00042\nlanguage=cat,eng\n"
                         "[IDENTIFICATION]\ncode=V1\ncodeSpace=ICGC\nDatasetTitle=Vies\n"
                         "[OVERVIEW]\nobjects=A\nCreationDate=20240105 10:00:00\n"
                         "[OVERVIEW:ASPECTES_TECNICS]\nCiclat1=zones.pol\n"
                         "[EXTENT]\nMinX=400000\nMaxX=401000\nMinY=4600000\nMaxY=4600500\n"
                         "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n"
                         "[QUALITY:LINEAGE]\nexplanation=Digitised\n";

TEST_F(ComparaMDTest, ARecordReadCopiedWithEachOptionComparesWithASecondReading)
{
    EscriuRel("viesA.rel", Versio() + VIES);
    struct CAS
    {
        uint32_t opcions;
        // The first four cases keep the identifier and must agree with a new reading. The record
        // has no table loaded, so leaving the table out changes nothing. The last case gets a new
        // identifier and must differ.
        int esperat;
    } casos[] = {
        {DUPLICA_MD_MANTE_IDENTIFICADOR, 0},
        {DUPLICA_MD_MANTE_IDENTIFICADOR | DUPLICA_MD_SENSE_TAULA, 0},
        {DUPLICA_MD_MANTE_IDENTIFICADOR | DUPLICA_MD_SENSE_PARES, 0},
        {DUPLICA_MD_MANTE_IDENTIFICADOR | DUPLICA_MD_INDEPENDENT, 0},
        {0, 1},
    };
    for (const CAS &c : casos)
    {
        ASSERT_EQ(0u, Llegeix("viesA.rel", LLEGEIX_MD_SENSE_TAULES)) << ::testing::PrintToString(Caixes());
        METADADES_CAPA *copia = DuplicaMetaDades(llegit, c.opcions);
        ASSERT_NE(nullptr, copia) << c.opcions;
        // The copy outlives its source and owns nothing of it.
        AlliberaMetaDades(llegit);
        // Cleared so that nobody releases the freed record a second time.
        llegit = nullptr;
        ASSERT_EQ(0u, Llegeix("viesA.rel", LLEGEIX_MD_SENSE_TAULES));
        EXPECT_STREQ("Vies", copia->Identificacio.DatasetTitle[0]);
        EXPECT_EQ(c.esperat, ComparaMetaDades(llegit, copia, 0)) << std::hex << c.opcions;
        // The same result is expected under option 0x1, because a new identifier is not among the
        // things that it leaves out.
        EXPECT_EQ(c.esperat, ComparaMetaDades(copia, llegit, COMPARA_MD_SENSE_ORIGEN))
            << std::hex << c.opcions;
        AlliberaMetaDades(copia);
    }
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(ComparaMDTest, ACopyOfAReadRecordDiffersOnceAnyPartIsChanged)
{
    EscriuRel("viesA.rel", Versio() + VIES);
    ASSERT_EQ(0u, Llegeix("viesA.rel", LLEGEIX_MD_SENSE_TAULES));
    using CANVI = std::function<void(METADADES_CAPA *)>;
    // Each change touches a different part of the record, some as small as one unit of MaxX, one
    // year or one origin byte. That byte counts because the comparison below is made with options
    // 0.
    const CANVI canvis[] = {
        [](METADADES_CAPA *m) { m->Ambit.EXTENT.MaxX += 1; },
        [](METADADES_CAPA *m) { strcpy(m->Identificacio.codi.codeSpace, "IGN"); },
        [](METADADES_CAPA *m) { m->DescripcioGeneral.CreationDate.inici.any++; },
        [](METADADES_CAPA *m) { strcpy(m->DescripcioGeneral.AspectesTecnics.Ciclat[0], "c:\\other.pol"); },
        [](METADADES_CAPA *m) { strcpy(m->SistRefHoritzontal.HorizontalSystemIdentifier, "UTM-30N-ETRS89"); },
        [](METADADES_CAPA *m) { m->MetaMetaDades.language[1].origen = 1; },
        [](METADADES_CAPA *m) { m->hierarchyLevelName = NOM_NIVELL_SERIE; },
    };
    int i = 0;
    for (const CANVI &canvi : canvis)
    {
        METADADES_CAPA *copia = DuplicaMetaDades(llegit, DUPLICA_MD_MANTE_IDENTIFICADOR);
        ASSERT_NE(nullptr, copia);
        // Shows that the copy was equal until now, so the difference found next is due to the
        // change.
        ASSERT_EQ(0, ComparaMetaDades(llegit, copia, 0)) << i;
        canvi(copia);
        EXPECT_EQ(1, ComparaMetaDades(llegit, copia, 0)) << i;
        AlliberaMetaDades(copia);
        i++;
    }
}
} // namespace

namespace
{
// The raster has 4 columns and 2 rows of one byte, so each band file needs 8 bytes. The extent of
// 40 by 20 gives cells of 10 by 10, the same in both bands.
const char *const COLOR =
    "[METADADES]\nFileIdentifier=color_00007\n[OVERVIEW:ASPECTES_TECNICS]\ncolumns=4\nrows=2\n"
    "[EXTENT]\nMinX=400000\nMaxX=400040\nMinY=4600000\nMaxY=4600020\n"
    "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n"
    "[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=1,2\n"
    "NomCamp_1=vermell\nNomCamp_2=verd\n"
    "[ATTRIBUTE_DATA:vermell]\nNomFitxer=color_r.img\n"
    "[ATTRIBUTE_DATA:verd]\nNomFitxer=color_g.img\n";

TEST_F(ComparaMDTest, BandGeoreferencesAgreeWithinSinglePrecision)
{
    EscriuRel("colorI.rel", Versio() + COLOR);
    Escriu("color_r.img", std::string(8, '\0'));
    Escriu("color_g.img", std::string(8, '\0'));
    ASSERT_EQ(0u, Llegeix("colorI.rel")) << ::testing::PrintToString(Caixes());
    // The table pointer is cast to a band set further down, which is valid for this type alone.
    ASSERT_EQ(TAULA_BD_BANDES, llegit->TaulaBD.tipus);
    using CANVI = std::function<void(METADADES_CAPA *, BANDA_RASTER *)>;
    // Here 1 means agreement. MaxX is 400040: a relative change of 1e-6, about 0.4, still passes,
    // while 1e-5, about 4, does not. The distortion factor has no such margin, and 1e-15 is enough
    // to differ. The member cella asks for the cell size too, but just the width is looked at, so
    // a doubled height still agrees.
    struct CAS
    {
        const char *que;
        CANVI canvi;
        bool cella;
        int esperat;
    } casos[] = {
        {"the same", [](METADADES_CAPA *, BANDA_RASTER *) {}, true, 1},
        {"MaxX within single precision",
         [](METADADES_CAPA *, BANDA_RASTER *b) { b->ambit.EXTENT.MaxX *= 1 + 1e-6; }, false, 1},
        {"MaxX beyond single precision",
         [](METADADES_CAPA *, BANDA_RASTER *b) { b->ambit.EXTENT.MaxX *= 1 + 1e-5; }, false, 0},
        {"rows", [](METADADES_CAPA *, BANDA_RASTER *b) { b->rows++; }, false, 0},
        {"identifier in another case",
         [](METADADES_CAPA *m, BANDA_RASTER *)
         { strcpy(m->SistRefHoritzontal.HorizontalSystemIdentifier, "utm-31n-etrs89"); },
         false, 1},
        {"distortion factor",
         [](METADADES_CAPA *m, BANDA_RASTER *) { m->SistRefHoritzontal.FactorDistorsio *= 1 + 1e-15; }, false,
         0},
        {"cell width not asked", [](METADADES_CAPA *, BANDA_RASTER *b) { b->CellX *= 2; }, false, 1},
        {"cell width asked", [](METADADES_CAPA *, BANDA_RASTER *b) { b->CellX *= 2; }, true, 0},
        {"cell height asked", [](METADADES_CAPA *, BANDA_RASTER *b) { b->CellY *= 2; }, true, 1},
    };
    for (const CAS &c : casos)
    {
        METADADES_CAPA *copia = DuplicaMetaDades(llegit, DUPLICA_MD_MANTE_IDENTIFICADOR);
        ASSERT_NE(nullptr, copia);
        auto *conjunt = static_cast<CONJUNT_BANDES *>(copia->TaulaBD.taula);
        ASSERT_EQ(2u, conjunt->n_bandes);
        // The second band of the copy is altered and then compared with the first band of the
        // source. That works because both bands begin with the same georeference.
        c.canvi(copia, &conjunt->bandes[1]);
        EXPECT_EQ(c.esperat, ComparaGeoreferenciaBandes(llegit, 0, copia, 1, c.cella)) << c.que;
        AlliberaMetaDades(copia);
    }
    // With two bands, index 2 is one past the last; it gives no agreement and is not read.
    EXPECT_EQ(0, ComparaGeoreferenciaBandes(llegit, 0, llegit, 2, false));
    // No bands were read into md, so there is nothing for band 0 to agree with.
    EXPECT_EQ(0, ComparaGeoreferenciaBandes(md, 0, llegit, 0, false));
}

TEST_F(ComparaMDTest, ARasterCopiedWithoutItsTableDiffersFromItsReadingOnlyThere)
{
    EscriuRel("colorI.rel", Versio() + COLOR);
    Escriu("color_r.img", std::string(8, '\0'));
    Escriu("color_g.img", std::string(8, '\0'));
    struct CAS
    {
        uint32_t opcions;
        // Unlike the record without tables, this one has a band table, so leaving it out is a real
        // difference and gives 1.
        int esperat;
    } casos[] = {
        {DUPLICA_MD_MANTE_IDENTIFICADOR, 0},
        {DUPLICA_MD_MANTE_IDENTIFICADOR | DUPLICA_MD_SENSE_PARES, 0},
        {DUPLICA_MD_MANTE_IDENTIFICADOR | DUPLICA_MD_INDEPENDENT, 0},
        {DUPLICA_MD_MANTE_IDENTIFICADOR | DUPLICA_MD_SENSE_TAULA, 1},
    };
    for (const CAS &c : casos)
    {
        ASSERT_EQ(0u, Llegeix("colorI.rel")) << ::testing::PrintToString(Caixes());
        METADADES_CAPA *copia = DuplicaMetaDades(llegit, c.opcions);
        ASSERT_NE(nullptr, copia);
        AlliberaMetaDades(llegit);
        // The next reading must not find a pointer to the record just released.
        llegit = nullptr;
        ASSERT_EQ(0u, Llegeix("colorI.rel"));
        EXPECT_EQ(c.esperat, ComparaMetaDades(llegit, copia, 0)) << std::hex << c.opcions;
        // Once the table is put back the two agree again.
        if (c.esperat)
        {
            // The copy is marked as having an empty table; it does not keep the source's type with
            // nothing behind it.
            EXPECT_EQ(TAULA_BD_BUIDA, copia->TaulaBD.tipus);
            // The bands come from the second reading, as the record that was copied no longer
            // exists.
            ASSERT_EQ(0, CopiaTaulaBD(&copia->TaulaBD, &llegit->TaulaBD));
            // Agreement after this single repair shows that the option had left out nothing else
            // that the comparison sees.
            EXPECT_EQ(0, ComparaMetaDades(llegit, copia, 0));
        }
        AlliberaMetaDades(copia);
    }
}
} // namespace
