// Creation date and organisation count of the second level of a ".rel".
#include "rel/md_keys_fixture.h"

#include "docrel/identification_rel.h"
#include "docrel/responsible_parties.h"
#include "general/ini_cache.h"
#include "general/message_format.h"
#include "kx_test_process.h"
#include "messages/general.h"

#include <cstring>

using namespace kxrel;

namespace
{
class IdentificacioTest : public MDClausTest
{
  protected:
    INTERVAL_DATES &Data() { return md->DescripcioGeneral.CreationDate; }
};

TEST_F(IdentificacioTest, CreationDateReadAsOneIntervalAndSolarTimeRefused)
{
    struct Cas
    {
        const char *text;
        uint32_t resultat;
        int any_inici, any_fi;
    } casos[] = {
        {"[VERSIO]\nVers=4\n", 0, 0, 0},
        {"[OVERVIEW]\nCreationDate=20200115\n", 0, 2020, 0},
        {"[OVERVIEW]\nCreationDate=20190101,20201231\n", 0, 2019, 2020},
        {"[OVERVIEW]\nCreationDate=20200115 12000000S\n", 0x10, 0, 0},
    };
    for (const Cas &c : casos)
    {
        KxGravadoraBuida();
        Data().inici.any = 1111;
        const std::string rel = Rel("capa.rel", c.text);
        EXPECT_EQ(c.resultat, LlegeixDataCreacio(rel.c_str(), md)) << c.text;
        EXPECT_EQ(c.any_inici, Data().inici.any) << c.text;
        EXPECT_EQ(c.any_fi, Data().fi.any) << c.text;
        EXPECT_EQ(c.resultat != 0, !Caixes().empty()) << c.text;
        OblidaFitxerINI(rel.c_str());
    }
}

TEST_F(IdentificacioTest, CreationDateWrittenFromTheBandFileOrKeptUnchanged)
{
    Toca("capa.img");
    int codi = -1;
    KxExecutaOrdreProva({"/usr/bin/touch", "-d", "2015-06-15 12:00", (dir / "capa.img").string()}, &codi);
    ASSERT_EQ(0, codi);
    const std::string rel = Rel("capaI.rel", "[OVERVIEW]\nCreationDate=19990101\n");
    ASSERT_EQ(0, DesaDataCreacio(rel.c_str(), md, 0));
    EXPECT_EQ(2015, Data().inici.any);
    Desa(rel);
    EXPECT_EQ(0u, Claus("capaI.rel")["[OVERVIEW]CreationDate"].rfind("20150615", 0));

    // Unchanged: the record's own date; an unset date deletes the key.
    InicialitzaIntervalDates(&Data());
    Data().inici.any = 2001;
    Data().inici.mes = 2;
    Data().inici.dia = 3;
    ASSERT_EQ(0, DesaDataCreacio(rel.c_str(), md, NIVELL2_SENSE_CANVIS));
    Desa(rel);
    EXPECT_EQ("20010203", Claus("capaI.rel")["[OVERVIEW]CreationDate"]);
    InicialitzaIntervalDates(&Data());
    ASSERT_EQ(0, DesaDataCreacio(rel.c_str(), md, NIVELL2_SENSE_CANVIS));
    Desa(rel);
    EXPECT_EQ(0u, Claus("capaI.rel").count("[OVERVIEW]CreationDate"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(IdentificacioTest, OrganisationsToWriteLeaveInheritedAndLaterDocumentaryAuthorsOut)
{
    struct Org
    {
        uint8_t rol, origen, heretat;
    } orgs[] = {{4, 1, 0}, {4, 1, 0}, {4, 0, 0}, {6, 0, 2}, {1, 0, 0}, {4, 1, 1}};
    md->DescripcioGeneral.Organismes = static_cast<RESPONSABLE *>(calloc(6, sizeof(RESPONSABLE)));
    md->DescripcioGeneral.nOrganismes = 6;
    for (int i = 0; i < 6; i++)
    {
        RESPONSABLE &r = md->DescripcioGeneral.Organismes[i];
        InicialitzaResponsable(&r);
        r.rol = orgs[i].rol;
        r.origen = orgs[i].origen;
        r.heretat = orgs[i].heretat;
    }
    EXPECT_EQ(3u, ComptaOrganismesADesar(md));
}
} // namespace
