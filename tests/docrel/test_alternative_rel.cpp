// Completing the record of an alternative ".rel" from the layer's own record: languages, texts
// placed by language slot, lists with origin 7, the main table (checks, and its ownership when
// the alternative has none), the date stamp, and the own record released afterwards.
#include "img/alloc_failures.h"
#include "helpers/rel_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "docrel/alternative_rel.h"
#include "docrel/quality_trees.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_record.h"

#include <cstdlib>
#include <cstring>

using namespace kxrel;

namespace
{
// Exercises the completion of an alternative record from the layer's own one. A test fills alt and
// propi through the helpers, runs FusionaMDPropiEnAlternatiu and examines alt, where marker 7
// tells what came from the own record. Texts must land in the slot of their language, so the
// languages of both records are set before any texts are compared. The main table is the one part
// handed over instead of copied when the alternative has none. Both records must stay releasable
// after a merge, even a failed one, because TearDown() frees them.
class Alternatiu : public RelTest
{
  protected:
    METADADES_CAPA *alt = nullptr;
    METADADES_CAPA *propi = nullptr;

    void SetUp() override
    {
        RelTest::SetUp();
        alt = CreaMetaDades();
        propi = CreaMetaDades();
        ASSERT_TRUE(alt && propi);
    }
    void TearDown() override
    {
        AlliberaMetaDades(alt);
        AlliberaMetaDades(propi);
        RelTest::TearDown();
    }
    // Gives each case of a loop a new pair of records and an empty list of boxes, which the exact
    // comparisons of Caixes() need. Pointers into the former alt or propi are invalid afterwards;
    // the test's normal TearDown() releases the last pair.
    void Refes()
    {
        TearDown();
        SetUp();
    }

    // The record keeps these languages in slots 0, 1, ...
    static void Idiomes(METADADES_CAPA *m, std::vector<const char *> codis)
    {
        IDIOMES_MD &i = m->MetaMetaDades.MDIdiom;
        for (SLOT_IDIOMA_MD &s : i.idioma)
            s = {};
        // SLOT_IDIOMA_MD_CAP marks a language without a slot, so all four indexes are reset before
        // the given codes are placed.
        i.SlotCatala = i.SlotCastella = i.SlotAngles = i.SlotAlternatiu = SLOT_IDIOMA_MD_CAP;
        for (size_t s = 0; s < codis.size(); s++)
        {
            strcpy(i.idioma[s].codi, codis[s]);
            // Picks the index the code belongs to; anything other than cat, spa or eng uses
            // SlotAlternatiu. With {"eng", "fra"}, SlotAngles becomes 0 and SlotAlternatiu 1. Of
            // two such other codes just the later position would be recorded.
            int32_t &slot = !strcmp(codis[s], "cat")   ? i.SlotCatala
                            : !strcmp(codis[s], "spa") ? i.SlotCastella
                            : !strcmp(codis[s], "eng") ? i.SlotAngles
                                                       : i.SlotAlternatiu;
            slot = static_cast<int32_t>(s);
        }
    }

    static RESPONSABLE Part(const char *organisme, uint8_t heretat = 0)
    {
        RESPONSABLE r;
        InicialitzaResponsable(&r);
        r.rol = 8;
        r.heretat = heretat;
        strcpy(r.OrganisationName, organisme);
        return r;
    }
    // The party is copied member by member, so its strings now belong to the list; the caller must
    // neither release its own variable nor append it twice.
    static void AfegeixPart(RESPONSABLE **array, uint32_t *n, RESPONSABLE r)
    {
        *array = static_cast<RESPONSABLE *>(realloc(*array, (*n + 1) * sizeof(RESPONSABLE)));
        (*array)[(*n)++] = r; // the array takes what the party owns
    }
    static void ParaulaClau(METADADES_CAPA *m, int32_t tipus, const char *t0, const char *t1)
    {
        IDENTIFICACIO_MD &id = m->Identificacio;
        id.ParaulesClau =
            static_cast<PARAULA_CLAU *>(realloc(id.ParaulesClau, (id.n_keywords + 1) * sizeof(PARAULA_CLAU)));
        PARAULA_CLAU &p = id.ParaulesClau[id.n_keywords++];
        // realloc leaves the new entry uninitialised, so it is cleared before its texts are set.
        memset(&p, 0, sizeof p);
        strcpy(p.keyword[0], t0);
        strcpy(p.keyword[1], t1);
        p.keyword_type = tipus;
        p.keyword_id = 17;
        // The reserved count equals the used one because the block was resized to exactly that
        // many entries; a larger number would claim room that does not exist.
        id.nParaulesClauReservades = id.n_keywords;
    }
    // A DBF main table of n character fields F0, F1, ... with descriptions "<arrel><i>-<slot>".
    static void Taula(METADADES_CAPA *m, uint32_t n, uint32_t id_grafic, const char *arrel = "d")
    {
        BASE_DADES_XP *bd = CreaBDXP(n);
        for (uint32_t i = 0; i < n; i++)
        {
            snprintf(bd->Camp[i].NomCamp, sizeof bd->Camp[i].NomCamp, "F%u", i);
            bd->Camp[i].TipusCamp = 'C';
            for (int s = 0; s < 4; s++)
                snprintf(bd->Camp[i].descripcio[s], MIDA_DESCRIPCIO_CAMP_DBF, "%s%u-%d", arrel, i, s);
        }
        bd->IdGrafic = id_grafic;
        // The former table is released before it is replaced. From here bd belongs to the record:
        // tests alter it through BD() and do not free it.
        AlliberaTaulaBD(&m->TaulaBD);
        InicialitzaTaulaBD(&m->TaulaBD, TAULA_BD_DBF, bd, 0);
    }
    // The cast does not check the table type, so it is meant for records that got a DBF table from
    // Taula() or from the merge.
    static BASE_DADES_XP *BD(METADADES_CAPA *m) { return static_cast<BASE_DADES_XP *>(m->TaulaBD.taula); }
};

TEST_F(Alternatiu, TheAlternativeLanguagesMustBeTheOwnOnesOrASubset)
{
    struct CAS
    {
        std::vector<const char *> alt, propi;
        int esperat;
    };
    // The second row shows that the order of the languages does not matter. In the third, cat is
    // shared but fra is absent from the own record, and one absent language is enough to refuse.
    const CAS casos[] = {
        {{"cat", "eng"}, {"cat", "spa", "eng"}, 0},
        {{"eng", "fra"}, {"fra", "eng"}, 0},
        {{"cat", "fra"}, {"cat", "deu"}, 1},
        {{"spa"}, {"cat", "eng"}, 1},
    };
    for (const CAS &c : casos)
    {
        Refes();
        Idiomes(alt, c.alt);
        Idiomes(propi, c.propi);
        EXPECT_EQ(c.esperat, ComprovaIdiomesMDAlternatiu(alt, propi));
        EXPECT_EQ(c.esperat ? std::vector<std::string>{Msg(
                                  msg_general::Idiomes_REL_alternatiu_subconjunt_REL_propi)}
                            : std::vector<std::string>{},
                  Caixes());
    }
    // An incompatible pair changes nothing.
    Refes();
    Idiomes(alt, {"spa"});
    Idiomes(propi, {"cat"});
    // A merge would carry this value over, as ListsAddedWithOrigin7 shows with 'A'; finding 0 in
    // alt proves that the languages are checked before it is copied.
    propi->DescripcioGeneral.objects = 'P';
    EXPECT_EQ(1, FusionaMDPropiEnAlternatiu(alt, propi));
    EXPECT_EQ(0, alt->DescripcioGeneral.objects);
}

TEST_F(Alternatiu, TextsArePlacedByLanguageNotBySlot)
{
    Idiomes(propi, {"cat", "eng"});
    // The slots are crossed: own slot 0 (cat) corresponds to alternative slot 1, and own slot 1
    // (eng) to alternative slot 0.
    Idiomes(alt, {"eng", "cat"});
    propi->Ambit.description.text[0] = strdup("descripcio");
    propi->Ambit.description.text[1] = strdup("description");
    strcpy(propi->Ambit.GeographicIdentifierCode[0], "CA");
    strcpy(propi->Ambit.GeographicIdentifierCode[1], "EN");
    ParaulaClau(propi, 2, "clau", "key");
    // A keyword of type 1 is left out of the merge while the one of type 2 is carried over, so the
    // result has a single entry.
    ParaulaClau(propi, 1, "no", "not taken");
    RESPONSABLE r = Part("Institut");
    r.contacte.hoursOfService.text[1] = strdup("9 to 5");
    r.contacte.contactInstructions.text[0] = strdup("truqueu");
    AfegeixPart(&propi->DescripcioGeneral.Organismes, &propi->DescripcioGeneral.nOrganismes, r);
    DESCRIPCIO_GENERAL_MD &dg = propi->DescripcioGeneral;
    // Zeroed memory makes the pointers and counts that the test does not set start as null and 0.
    dg.Constraints = static_cast<RESTRICCIO_MD *>(calloc(1, sizeof(RESTRICCIO_MD)));
    dg.nConstraints = 1;
    dg.Constraints[0].tipus = 1;
    dg.Constraints[0].RestriccioLegal =
        static_cast<RESTRICCIO_LEGAL_MD *>(calloc(1, sizeof(RESTRICCIO_LEGAL_MD)));
    dg.Constraints[0].RestriccioLegal->accessConstraints = 5;
    dg.Constraints[0].RestriccioLegal->nOtherConstraints = 1;
    dg.Constraints[0].RestriccioLegal->otherConstraints =
        static_cast<CADENA_MULTIIDIOMA *>(calloc(1, sizeof(CADENA_MULTIIDIOMA)));
    dg.Constraints[0].RestriccioLegal->otherConstraints[0].text[1] = strdup("none");

    ASSERT_EQ(0, FusionaMDPropiEnAlternatiu(alt, propi));
    const AMBIT &a = alt->Ambit;
    EXPECT_STREQ("description", a.description.text[0]);
    EXPECT_STREQ("descripcio", a.description.text[1]);
    EXPECT_STREQ("EN", a.GeographicIdentifierCode[0]);
    EXPECT_STREQ("CA", a.GeographicIdentifierCode[1]);
    EXPECT_EQ(7, a.NivellJerarquicDescription);
    EXPECT_EQ(7, a.NivellJerarquicEXTENT);

    const IDENTIFICACIO_MD &id = alt->Identificacio;
    ASSERT_EQ(1u, id.n_keywords);
    EXPECT_STREQ("key", id.ParaulesClau[0].keyword[0]);
    EXPECT_STREQ("clau", id.ParaulesClau[0].keyword[1]);
    EXPECT_EQ(17u, id.ParaulesClau[0].keyword_id);
    EXPECT_EQ(7, id.ParaulesClau[0].origen);
    // Seven entries are reserved although one is used, so this count must not serve as the length
    // of the list.
    EXPECT_EQ(7u, id.nParaulesClauReservades);

    const DESCRIPCIO_GENERAL_MD &ag = alt->DescripcioGeneral;
    ASSERT_EQ(1u, ag.nOrganismes);
    EXPECT_EQ(7, ag.Organismes[0].heretat);
    EXPECT_STREQ("9 to 5", ag.Organismes[0].contacte.hoursOfService.text[0]);
    // The own party has no Catalan hours, so that slot stays null and does not fall back on the
    // English text.
    EXPECT_EQ(nullptr, ag.Organismes[0].contacte.hoursOfService.text[1]);
    EXPECT_STREQ("truqueu", ag.Organismes[0].contacte.contactInstructions.text[1]);
    ASSERT_EQ(1u, ag.nConstraints);
    EXPECT_EQ(7, ag.Constraints[0].origen);
    ASSERT_NE(nullptr, ag.Constraints[0].RestriccioLegal);
    EXPECT_EQ(5, ag.Constraints[0].RestriccioLegal->accessConstraints);
    EXPECT_STREQ("none", ag.Constraints[0].RestriccioLegal->otherConstraints[0].text[0]);
}

TEST_F(Alternatiu, ListsAddedWithOrigin7)
{
    Idiomes(propi, {"cat", "eng"});
    Idiomes(alt, {"cat", "eng"});
    AfegeixPart(&alt->DescripcioGeneral.Organismes, &alt->DescripcioGeneral.nOrganismes, Part("Same", 0));
    AfegeixPart(&propi->DescripcioGeneral.Organismes, &propi->DescripcioGeneral.nOrganismes, Part("Same", 3));
    AfegeixPart(&propi->MetaMetaDades.Organismes, &propi->MetaMetaDades.nOrganismes, Part("Meta"));
    ParaulaClau(alt, 2, "clau", "key");
    ParaulaClau(propi, 2, "clau", "key");
    // The own list is cat, eng and the alternative already has eng, so just cat is appended, at
    // position 1 and with origin 7.
    propi->Identificacio.language = static_cast<IDIOMA_MD *>(calloc(2, sizeof(IDIOMA_MD)));
    propi->Identificacio.nLanguage = 2;
    strcpy(propi->Identificacio.language[0].codi, "cat");
    strcpy(propi->Identificacio.language[1].codi, "eng");
    alt->Identificacio.language = static_cast<IDIOMA_MD *>(calloc(1, sizeof(IDIOMA_MD)));
    alt->Identificacio.nLanguage = 1;
    strcpy(alt->Identificacio.language[0].codi, "eng");
    propi->DescripcioGeneral.nActualizationDate = 1;
    propi->DescripcioGeneral.ActualizationDate =
        static_cast<INTERVAL_DATES *>(calloc(1, sizeof(INTERVAL_DATES)));
    propi->DescripcioGeneral.ActualizationDate[0].inici.any = 2019;
    propi->DescripcioGeneral.objects = 'A';
    propi->DescripcioGeneral.AspectesTecnics.UbicacioAlternativa = strdup("\\\\server\\data");
    // Present in both records, so the alternative keeps its own text; the location above is set in
    // the own record alone and gets filled in.
    alt->DescripcioGeneral.AspectesTecnics.BaseAlternativa = strdup("alt base");
    propi->DescripcioGeneral.AspectesTecnics.BaseAlternativa = strdup("own base");
    strcpy(propi->SistRefHoritzontal.HorizontalSystemIdentifier, "UTM-31N");
    propi->SistRefHoritzontal.EquivalentScaleDenominator = 5000;

    ASSERT_EQ(0, FusionaMDPropiEnAlternatiu(alt, propi));
    EXPECT_EQ(1u, alt->DescripcioGeneral.nOrganismes); // equal but for the marker: not again
    EXPECT_EQ(0, alt->DescripcioGeneral.Organismes[0].heretat);
    ASSERT_EQ(1u, alt->MetaMetaDades.nOrganismes);
    EXPECT_EQ(7, alt->MetaMetaDades.Organismes[0].heretat);
    EXPECT_EQ(2u, alt->Identificacio.n_keywords); // no test for duplicates
    ASSERT_EQ(2u, alt->Identificacio.nLanguage);
    EXPECT_STREQ("cat", alt->Identificacio.language[1].codi);
    EXPECT_EQ(7, alt->Identificacio.language[1].origen);
    ASSERT_EQ(1u, alt->DescripcioGeneral.nActualizationDate);
    EXPECT_EQ(7, alt->DescripcioGeneral.ActualizationDate[0].marca);
    EXPECT_EQ('A', alt->DescripcioGeneral.objects);
    EXPECT_EQ(7, alt->DescripcioGeneral.OrigenObjects);
    EXPECT_STREQ("\\\\server\\data", alt->DescripcioGeneral.AspectesTecnics.UbicacioAlternativa);
    EXPECT_STREQ("alt base", alt->DescripcioGeneral.AspectesTecnics.BaseAlternativa);
    EXPECT_STREQ("UTM-31N", alt->SistRefHoritzontal.HorizontalSystemIdentifier);
    EXPECT_EQ(5000, alt->SistRefHoritzontal.EquivalentScaleDenominator);
    EXPECT_EQ(7, alt->SistRefHoritzontal.OrigenEscala);
    EXPECT_EQ(7, alt->SistRefVertical.origen);
}

TEST_F(Alternatiu, DBFMainTablesMustMatch)
{
    const std::string definicio = Msg(msg_general::Definicio_erronia_taula_principal_REL);
    // A mismatch of an index gives one box with two messages joined by a line feed, the first
    // naming the index; the other rows expect a single message.
    auto index = [&](const char *camp)
    {
        return FormataMissatge(msg_general::Index_camp_s_taula_principal_REL_alternatiu, camp) + "\n" +
               definicio;
    };
    struct CAS
    {
        const char *nom;
        void (*prepara)(METADADES_CAPA *alt, METADADES_CAPA *propi);
        std::string caixa;
    };
    // Taula(a, 3, 0) gives fields F0 to F2 with F0 as graphic identifier, and most rows then upset
    // one property. The third row leaves the own record without a DBF table. In the fourth both
    // identifiers are 3, past the last field 2, so they agree with each other but name no field.
    const CAS casos[] = {
        {"IdGrafic at different positions",
         [](METADADES_CAPA *a, METADADES_CAPA *p)
         {
             Taula(a, 3, 0);
             Taula(p, 3, 1);
         },
         index("ID_GRAFIC")},
        {"IdEntitat differs",
         [](METADADES_CAPA *a, METADADES_CAPA *p)
         {
             Taula(a, 3, 0);
             Taula(p, 3, 0);
             BD(p)->IdEntitat = 2;
         },
         index("ID_ENTITAT")},
        {"own table not DBF", [](METADADES_CAPA *a, METADADES_CAPA *) { Taula(a, 3, 0); },
         Msg(msg_general::Taula_principal_ha_de_ser_DBF)},
        {"no graphic identifier",
         [](METADADES_CAPA *a, METADADES_CAPA *p)
         {
             Taula(a, 3, 3);
             Taula(p, 3, 3);
         },
         definicio},
        {"field counts differ",
         [](METADADES_CAPA *a, METADADES_CAPA *p)
         {
             Taula(a, 3, 0);
             Taula(p, 4, 0);
         },
         definicio},
        {"field types differ",
         [](METADADES_CAPA *a, METADADES_CAPA *p)
         {
             Taula(a, 3, 0);
             Taula(p, 3, 0);
             BD(p)->Camp[2].TipusCamp = 'N';
         },
         definicio},
        {"field names differ",
         [](METADADES_CAPA *a, METADADES_CAPA *p)
         {
             Taula(a, 3, 0);
             Taula(p, 3, 0);
             strcpy(BD(p)->Camp[1].NomCamp, "G1");
         },
         definicio},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        Refes();
        c.prepara(alt, propi);
        EXPECT_EQ(1, FusionaMDPropiEnAlternatiu(alt, propi));
        EXPECT_EQ(std::vector<std::string>{c.caixa}, Caixes());
    }

    // Names equal without regard to case match; the geometry roles and units come over.
    Refes();
    Taula(alt, 2, 0);
    Taula(propi, 2, 0);
    strcpy(BD(alt)->Camp[1].NomCamp, "f1");
    BD(propi)->Camp[1].TipusCampGeoTopo = 5;
    strcpy(BD(propi)->Camp[1].unitats, "m");
    ASSERT_EQ(0, FusionaMDPropiEnAlternatiu(alt, propi));
    EXPECT_EQ(5, BD(alt)->Camp[1].TipusCampGeoTopo);
    EXPECT_STREQ("m", BD(alt)->Camp[1].unitats);
    // Both records had a table, so each keeps its own descriptor and just the role and the unit
    // are copied across.
    EXPECT_NE(BD(alt), BD(propi));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Alternatiu, AnAlternativeWithoutTableTakesTheOwnOne)
{
    Idiomes(propi, {"cat", "eng"});
    Idiomes(alt, {"eng"});
    Taula(propi, 2, 0);
    propi->TaulaBD.NomRel = strdup("own.rel");
    // Kept because the merge takes the table out of propi; the same pointer must turn up in alt,
    // which shows a handover and not a copy.
    BASE_DADES_XP *bd = BD(propi);
    ASSERT_EQ(0, FusionaMDPropiEnAlternatiu(alt, propi));
    EXPECT_EQ(bd, BD(alt));
    EXPECT_EQ(nullptr, propi->TaulaBD.taula);
    EXPECT_EQ(TAULA_BD_BUIDA, propi->TaulaBD.tipus);
    EXPECT_EQ(TAULA_BD_DBF, alt->TaulaBD.tipus);
    ASSERT_NE(nullptr, alt->TaulaBD.NomRel);
    EXPECT_STREQ("own.rel", alt->TaulaBD.NomRel);
    // The name is duplicated, unlike the table, so that each record can release its own string.
    EXPECT_NE(propi->TaulaBD.NomRel, alt->TaulaBD.NomRel);
    EXPECT_EQ(7, alt->TaulaBD.NoEscriureAlREL);
    // The own descriptions follow cat, eng while the alternative has eng alone. Slot 0 therefore
    // takes the text of own slot 1, "d0-1" for field 0, and slot 1 is emptied because no second
    // language uses it.
    for (uint32_t i = 0; i < 2; i++)
    {
        EXPECT_EQ(7, bd->Camp[i].NivellJerarquic);
        EXPECT_EQ("d" + std::to_string(i) + "-1", bd->Camp[i].descripcio[0]); // the English text
        EXPECT_STREQ("", bd->Camp[i].descripcio[1]);
    }
}

TEST_F(Alternatiu, DateStampTakenOnlyWhenTheAlternativeHasNoYear)
{
    struct CAS
    {
        int16_t alt_inici, alt_fi, propi_inici;
        int16_t esperat;
        uint8_t marca;
    };
    // The columns are the alternative's start and end years, the own start year, and the start
    // year and marker expected. An end year alone, 2003 in the third row, is enough to keep the
    // own stamp out, so the start stays 0. With no year on either side the marker stays 0 too.
    const CAS casos[] = {
        {0, 0, 2015, 2015, 7}, {2001, 0, 2015, 2001, 0}, {0, 2003, 2015, 0, 0}, {0, 0, 0, 0, 0}};
    for (const CAS &c : casos)
    {
        Refes();
        alt->MetaMetaDades.dateStamp.inici.any = c.alt_inici;
        alt->MetaMetaDades.dateStamp.fi.any = c.alt_fi;
        propi->MetaMetaDades.dateStamp.inici.any = c.propi_inici;
        ASSERT_EQ(0, FusionaMDPropiEnAlternatiu(alt, propi));
        EXPECT_EQ(c.esperat, alt->MetaMetaDades.dateStamp.inici.any);
        EXPECT_EQ(c.marca, alt->MetaMetaDades.dateStamp.marca);
    }
}

TEST_F(Alternatiu, ReleasingTheOwnRecordLeavesTheAlternativeWhole)
{
    propi->Ambit.description.text[0] = strdup("own extent");
    propi->Ambit.nContentDate = 2;
    propi->Ambit.ContentDate = static_cast<INTERVAL_DATES *>(calloc(2, sizeof(INTERVAL_DATES)));
    // The year goes in the second entry, so a copy of the first entry alone would be noticed.
    propi->Ambit.ContentDate[1].inici.any = 2012;
    propi->Ambit.ContentDate[1].marca = 2;
    // Quality values are put in two places and read back after the release, which shows that they
    // were copied and not shared.
    ASSERT_EQ(0, AfegeixMesuraQualitat(&propi->Ambit.QualitatTemporal, "Temporal", "Lag", "Days", 'N', "4",
                                       "d", 0, 0, false));
    ASSERT_EQ(0, AfegeixMesuraQualitat(&propi->SistRefVertical.qualitat, "Accuracy", "RMS", "Z", 'N', "1",
                                       "m", 0, 0, false));
    Taula(propi, 2, 0);
    ASSERT_EQ(0, FusionaMDPropiEnAlternatiu(alt, propi));
    AlliberaMetaDades(propi);
    // Cleared so that TearDown() does not release the same record a second time.
    propi = nullptr;
    EXPECT_STREQ("own extent", alt->Ambit.description.text[0]);
    ASSERT_EQ(2u, alt->Ambit.nContentDate);
    EXPECT_EQ(2012, alt->Ambit.ContentDate[1].inici.any);
    EXPECT_EQ(2, alt->Ambit.ContentDate[1].marca); // content dates keep their origins
    EXPECT_STREQ("4", DonaValorMesuraQualitat(&alt->Ambit.QualitatTemporal, "Temporal", "Lag", "Days"));
    EXPECT_STREQ("1", DonaValorMesuraQualitat(&alt->SistRefVertical.qualitat, "Accuracy", "RMS", "Z"));
    // The table was handed over to alt, so releasing propi must not take it along.
    ASSERT_EQ(TAULA_BD_DBF, alt->TaulaBD.tipus);
    EXPECT_STREQ("F1", BD(alt)->Camp[1].NomCamp);
}

TEST_F(Alternatiu, MarkingAWholeRecord)
{
    ParaulaClau(propi, 2, "a", "b");
    ParaulaClau(propi, 1, "c", "d");
    AfegeixPart(&propi->DescripcioGeneral.Organismes, &propi->DescripcioGeneral.nOrganismes, Part("X"));
    Taula(propi, 2, 0);
    // With flags 0 the extent, the reference system, the table, its fields and the type 2 keyword
    // are marked, while the party and the date stamp keep 0.
    MarcaOrigenMDPropi(propi, 0);
    EXPECT_EQ(7, propi->Identificacio.ParaulesClau[0].origen);
    EXPECT_EQ(0, propi->Identificacio.ParaulesClau[1].origen);
    EXPECT_EQ(7, propi->Ambit.NivellJerarquicEXTENT);
    EXPECT_EQ(7, propi->SistRefHoritzontal.OrigenUnitats);
    EXPECT_EQ(7, BD(propi)->Camp[1].NivellJerarquic);
    EXPECT_EQ(7, propi->TaulaBD.NoEscriureAlREL);
    EXPECT_EQ(0, propi->DescripcioGeneral.Organismes[0].heretat);
    EXPECT_EQ(0, propi->MetaMetaDades.dateStamp.marca);
    // The flag adds the parties and the date stamp to what the first call marked.
    MarcaOrigenMDPropi(propi, MARCA_MD_PROPI_LLISTES);
    EXPECT_EQ(7, propi->DescripcioGeneral.Organismes[0].heretat);
    EXPECT_EQ(7, propi->MetaMetaDades.dateStamp.marca);
    // A null record has to be accepted; the call passes by returning.
    MarcaOrigenMDPropi(nullptr, MARCA_MD_PROPI_LLISTES);
}

// Every allocation that fails makes the completion fail after message 264.
TEST_F(Alternatiu, AnAllocationFailureFailsTheCompletionWithOutOfMemory)
{
    // Gives the merge allocations of several kinds to make: strings, lists, a party that owns text
    // and a table with a ".rel" name. The content must be the same on each run, or allocation k
    // would not be the one met in the counting run.
    auto prepara = [this]()
    {
        Idiomes(propi, {"cat", "eng"});
        Idiomes(alt, {"eng", "cat"});
        propi->Ambit.description.text[0] = strdup("desc");
        propi->Ambit.nContentDate = 1;
        propi->Ambit.ContentDate = static_cast<INTERVAL_DATES *>(calloc(1, sizeof(INTERVAL_DATES)));
        ParaulaClau(propi, 2, "clau", "key");
        RESPONSABLE r = Part("Institut");
        r.contacte.hoursOfService.text[1] = strdup("9 to 5");
        AfegeixPart(&propi->DescripcioGeneral.Organismes, &propi->DescripcioGeneral.nOrganismes, r);
        AfegeixPart(&propi->MetaMetaDades.Organismes, &propi->MetaMetaDades.nOrganismes, Part("Meta"));
        propi->DescripcioGeneral.AspectesTecnics.UbicacioAlternativa = strdup("there");
        Taula(propi, 2, 0);
        propi->TaulaBD.NomRel = strdup("own.rel");
    };
    prepara();
    // With -1 no allocation fails, and the run just counts how many the merge makes.
    KxIniciaComptaAssignacions(-1);
    ASSERT_EQ(0, FusionaMDPropiEnAlternatiu(alt, propi));
    int64_t n = KxAcabaComptaAssignacions();
    // Guards against a loop that tests next to nothing because the counting did not work.
    ASSERT_GT(n, 5);
    for (int64_t k = 0; k < n; k++)
    {
        SCOPED_TRACE(k);
        // Releases the pair left by the preceding failure, so an interrupted merge must leave both
        // records in a state that can be released.
        Refes();
        prepara();
        KxGravadoraBuida();
        // Starts after the preparation, whose own allocations must neither count nor fail; here
        // allocation k, from 0 to n - 1, is the one that fails.
        KxIniciaComptaAssignacions(k);
        int r = FusionaMDPropiEnAlternatiu(alt, propi);
        // Ended before the checks, so that they run without a failure pending.
        KxAcabaComptaAssignacions();
        EXPECT_EQ(1, r);
        EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_mem)}, Caixes());
    }
}
} // namespace
