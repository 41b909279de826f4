// The reference-system tables: loading, the three sources and their precedence, occurrences and
// ambiguous keys, descriptions by message, official identifiers and aliases, missing files.
#include "messages/general.h"
#include "refsys_fixture.h"

#include <sys/stat.h>

using namespace kxsr;

namespace
{
std::string Camp(const char *camp, const char *clau, uint32_t taula, uint32_t flags,
                 const char *rel = nullptr, int32_t ocurrencia = OCURRENCIA_SR_UNICA,
                 const char *camp_cerca = nullptr)
{
    char b[256];
    ObreTaulaSistRef(taula);
    const char *r = LlegeixCampSistRef(b, 255, camp, clau, ocurrencia, taula, camp_cerca, rel, flags);
    return r ? std::string(r) : std::string("<null>");
}
} // namespace

TEST_F(SistRefTest, TaulesInstalladesEsCarreguenUnCop)
{
    for (uint32_t t = 0; t < N_TAULES_SIST_REF; t++)
    {
        // No user files here: only the master ones.
        EXPECT_EQ(TAULES_SIST_REF[t].PermetUsuari ? TAULA_SR_SENSE_USUARI : TAULA_SR_OBERTA,
                  ObreTaulaSistRef(t))
            << TAULES_SIST_REF[t].NomFitxer;
        EXPECT_EQ(1, HiHaTaulaSistRef(t, FITXER_SR_MESTRE));
        EXPECT_EQ(0, HiHaTaulaSistRef(t, FITXER_SR_USUARI));
        EXPECT_EQ(0, HiHaTaulaSistRef(t, 0));
    }
    EXPECT_TRUE(TextsCaixes().empty());
    BASE_DADES_XP *geodes = TAULES_SIST_REF[TAULA_SR_GEODES].TaulaMestre;
    ASSERT_NE(nullptr, geodes);
    EXPECT_EQ(nullptr, TAULES_SIST_REF[TAULA_SR_VALPRJ].TaulaMestre);
    // Loaded once: a second opening keeps the same table and records.
    char **registres = TAULES_SIST_REF[TAULA_SR_GEODES].RegistresMestre;
    ObreTaulaSistRef(TAULA_SR_GEODES);
    EXPECT_EQ(geodes, TAULES_SIST_REF[TAULA_SR_GEODES].TaulaMestre);
    EXPECT_EQ(registres, TAULES_SIST_REF[TAULA_SR_GEODES].RegistresMestre);
    EXPECT_EQ("UTM zone 31N, ETRS89",
              Camp("DESCGEODES", "UTM-31N-ETRS89", TAULA_SR_GEODES, CERCA_SR_ID_GEODES));
    EXPECT_EQ("31", Camp("zone", "UTM:31N", TAULA_SR_VALPRJ, CERCA_SR_MESTRE_USUARI));
    EXPECT_EQ("<null>", Camp("zone", "UTM:99N", TAULA_SR_VALPRJ, CERCA_SR_MESTRE_USUARI));
}

TEST_F(SistRefTest, MestrePrevalSobreRELIUsuari)
{
    PosaTaulesUsuari();
    std::string rel = EscriuRel("capaI.rel", "geodes.DESCGEODES=From the rel\n");
    const uint32_t f = CERCA_SR_ID_GEODES;
    EXPECT_EQ(TAULA_SR_OBERTA, ObreTaulaSistRef(TAULA_SR_GEODES));
    EXPECT_EQ(1, HiHaTaulaSistRef(TAULA_SR_GEODES, FITXER_SR_USUARI));
    // In both files: the master answers, with or without a .rel.
    EXPECT_EQ("UTM zone 31N, ETRS89", Camp("DESCGEODES", "UTM-31N-ETRS89", TAULA_SR_GEODES, f));
    EXPECT_EQ("UTM zone 31N, ETRS89", Camp("DESCGEODES", "UTM-31N-ETRS89", TAULA_SR_GEODES, f, rel.c_str()));
    // Only in the user file: the .rel comes first.
    EXPECT_EQ("User transverse Mercator", Camp("DESCGEODES", "USER-TM", TAULA_SR_GEODES, f));
    EXPECT_EQ("From the rel", Camp("DESCGEODES", "USER-TM", TAULA_SR_GEODES, f, rel.c_str()));
    // The user file only when asked for.
    EXPECT_EQ("<null>", Camp("DESCGEODES", "USER-TM", TAULA_SR_GEODES, CERCA_SR_MESTRE));
    EXPECT_EQ("From the rel", Camp("DESCGEODES", "anything", TAULA_SR_GEODES, 0, rel.c_str()));
    // A value set: master, then .rel, then user.
    EXPECT_EQ("31", Camp("zone", "UTM:31N", TAULA_SR_VALPRJ, CERCA_SR_MESTRE_USUARI));
    EXPECT_EQ("1.5", Camp("lambda_0", "Transverse_Mercator:U1", TAULA_SR_VALPRJ, CERCA_SR_MESTRE_USUARI));
    std::string rel_valprj = EscriuRel("capa2I.rel", "valprj.Parameter0_lambda_0=2.25\n");
    EXPECT_EQ("2.25", Camp("lambda_0", "Transverse_Mercator:U1", TAULA_SR_VALPRJ, CERCA_SR_MESTRE_USUARI,
                           rel_valprj.c_str()));
    EXPECT_EQ("3", Camp("lambda_0", "Transverse_Mercator:3E", TAULA_SR_VALPRJ, CERCA_SR_MESTRE_USUARI,
                        rel_valprj.c_str()));
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(SistRefTest, RELAnteriorAVersio4NoHiParticipa)
{
    std::string rel3 = EscriuRel("velleI.rel", "geodes.DESCGEODES=Old\n", 3);
    EXPECT_EQ("<null>", Camp("DESCGEODES", "nowhere", TAULA_SR_GEODES, CERCA_SR_ID_GEODES, rel3.c_str()));
    std::string rel = EscriuRel("nouI.rel", "geodes_alt.ID_PRJ=UTM\nellip_alt.ID_ELLIP=E\n");
    EXPECT_EQ("UTM", Camp("ID_PRJ", "x", TAULA_SR_GEODES, CERCA_SR_ALT, rel.c_str()));
    EXPECT_EQ("<null>", Camp("ID_PRJ", "x", TAULA_SR_GEODES, 0, rel.c_str()));
}

TEST_F(SistRefTest, OcurrenciesIClauAmbigua)
{
    UsaTaulesProves();
    PosaTaulesUsuari();
    std::string rel = EscriuRel("capaI.rel", "geodes.DESCGEODES=From the rel\n");
    const uint32_t f = CERCA_SR_ID_GEODES;
    EXPECT_EQ("First of two rows", Camp("DESCGEODES", "DUP-SYS", TAULA_SR_GEODES, f, rel.c_str(), 0));
    EXPECT_EQ("Second of two rows", Camp("DESCGEODES", "DUP-SYS", TAULA_SR_GEODES, f, rel.c_str(), 1));
    // Past the master's rows: null, without asking the .rel or the user file.
    EXPECT_EQ("<null>", Camp("DESCGEODES", "DUP-SYS", TAULA_SR_GEODES, f, rel.c_str(), 2));
    EXPECT_TRUE(TextsCaixes().empty());
    // One row required: message 9068 with the key and the master path.
    EXPECT_EQ("<null>", Camp("DESCGEODES", "DUP-SYS", TAULA_SR_GEODES, f, rel.c_str()));
    std::string cami = TAULES_SIST_REF[TAULA_SR_GEODES].CamiMestre;
    EXPECT_NE(std::string::npos, cami.find("m_geodes.dbf"));
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Clau_s_no_unica_taula_s, "DUP-SYS", cami.c_str())}, TextsCaixes());
    // A field the table lacks: null, silently.
    KxGravadoraBuida();
    EXPECT_EQ("<null>", Camp("NO_FIELD", "UTM-31N-ETRS89", TAULA_SR_GEODES, f, rel.c_str()));
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(SistRefTest, ClausSensiblesOInsensiblesALesMajuscules)
{
    EXPECT_EQ("UTM zone 31N, ETRS89",
              Camp("DESCGEODES", "utm-31n-etrs89  ", TAULA_SR_GEODES, CERCA_SR_ID_GEODES));
    EXPECT_EQ("<null>", Camp("DESCGEODES", "utm-31n-etrs89", TAULA_SR_GEODES, CERCA_SR_MESTRE_USUARI));
    EXPECT_EQ("UTM zone 31N, ETRS89",
              Camp("DESCGEODES", "UTM-31N-ETRS89", TAULA_SR_GEODES, CERCA_SR_MESTRE_USUARI));
    // Leading blanks count, and a key longer than the field finds nothing.
    EXPECT_EQ("<null>", Camp("DESCGEODES", " UTM-31N-ETRS89", TAULA_SR_GEODES, CERCA_SR_ID_GEODES));
    EXPECT_EQ("<null>",
              Camp("DESCGEODES", std::string(60, 'x').c_str(), TAULA_SR_GEODES, CERCA_SR_ID_GEODES));
    // Another field searched.
    EXPECT_EQ("EPSG:25831", Camp("PSIDGEODES", "UTM-31N-ETRS89", TAULA_SR_IDOFIC, CERCA_SR_ID_GEODES, nullptr,
                                 0, "ID_GEODES"));
}

TEST_F(SistRefTest, CercaDeRegistresPerValorIPerPrefix)
{
    ObreTaulaSistRef(TAULA_SR_IDOFIC);
    const TAULA_SIST_REF &t = TAULES_SIST_REF[TAULA_SR_IDOFIC];
    uint32_t camp = 0, n = 0, *indexos = nullptr;
    ASSERT_EQ(
        0, CercaRegistresSistRefPerPrefix(t.TaulaMestre, t.RegistresMestre, camp, "EPSG:258", &n, &indexos));
    EXPECT_EQ(4u, n);
    char valor[41];
    for (uint32_t i = 0; i < n; i++)
    {
        LlegeixCampRegistreSistRef(t.TaulaMestre, t.RegistresMestre, camp, indexos[i], valor, 40);
        EXPECT_EQ(0, strncmp(valor, "EPSG:258", 8)) << valor;
    }
    free(indexos);
    ASSERT_EQ(0,
              CercaRegistresSistRefPerPrefix(t.TaulaMestre, t.RegistresMestre, camp, "NONE", &n, &indexos));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(nullptr, indexos);
    // More than ten matches grow the list.
    ObreTaulaSistRef(TAULA_SR_PARPRJ);
    const TAULA_SIST_REF &p = TAULES_SIST_REF[TAULA_SR_PARPRJ];
    ASSERT_EQ(0, CercaRegistresSistRefPerPrefix(p.TaulaMestre, p.RegistresMestre, 0, "", &n, &indexos));
    EXPECT_EQ(p.TaulaMestre->nregistres, n);
    EXPECT_GT(n, 20u);
    free(indexos);
    // A value compared over the field's width, or trimmed and without case.
    std::string clau = std::string("UTM") + std::string(37, ' ');
    ASSERT_EQ(0,
              CercaRegistresSistRef(p.TaulaMestre, p.RegistresMestre, 0, clau.c_str(), &n, &indexos, false));
    EXPECT_EQ(3u, n);
    free(indexos);
    ASSERT_EQ(0, CercaRegistresSistRef(p.TaulaMestre, p.RegistresMestre, 0, "utm", &n, &indexos, true));
    EXPECT_EQ(3u, n);
    free(indexos);
}

TEST_F(SistRefTest, DescripcionsPerMissatge)
{
    uint16_t numero = 9;
    char *t = DonaDescripcioSTB("STB#1583", &numero);
    EXPECT_EQ(Text(msg_general::Parametre_s_taula_s_no_projeccio), t);
    EXPECT_EQ(1583, numero);
    free(t);
    t = DonaDescripcioSTB("stb#1073", &numero);
    EXPECT_EQ(Text(msg_general::T_o), t);
    EXPECT_EQ(1073, numero);
    free(t);
    t = DonaDescripcioSTB("STB#abc", &numero);
    EXPECT_STREQ("STB#abc", t);
    EXPECT_EQ(0, numero);
    free(t);
    t = DonaDescripcioSTB("Literal", nullptr);
    EXPECT_STREQ("Literal", t);
    free(t);
}

TEST_F(SistRefTest, IdentificadorsOficialsIAlternatius)
{
    struct
    {
        const char *entrada;
        uint32_t flags;
        int resultat;
        const char *sortida;
    } casos[] = {
        {"EPSG:25831", 0, 1, "UTM-31N-ETRS89"},     {"epsg:25831", 0, 1, "UTM-31N-ETRS89"},
        {"UTM-31N-ETRS89", 0, 0, "UTM-31N-ETRS89"}, {"utm-31n-etrs89", 1, 1, "UTM-31N-ETRS89"},
        {"EPSG:4326", 1, 1, "lat/long-WGS84"},      {"EPSG:9999", 1, 0, "EPSG:9999"},
    };
    for (auto &c : casos)
    {
        char id[81];
        strcpy(id, c.entrada);
        EXPECT_EQ(c.resultat, DonaIdGeodesOficial(id, sizeof id, nullptr, c.flags)) << c.entrada;
        EXPECT_STREQ(c.sortida, id);
    }
    char id[81] = "UTM-31N-ETRS89";
    EXPECT_EQ(1, DonaIdGeodesAlternatiu(id, sizeof id, "ETRS89-"));
    EXPECT_STREQ("ETRS89-UTM31N", id);
    strcpy(id, "UTM-31N-ETRS89");
    EXPECT_EQ(1, DonaIdGeodesAlternatiu(id, sizeof id, "EPSG:"));
    EXPECT_STREQ("EPSG:25831", id);
    EXPECT_EQ(0, DonaIdGeodesAlternatiu(id, sizeof id, "XYZ"));
    EXPECT_STREQ("EPSG:25831", id);
    // A short buffer keeps a terminated prefix.
    char llarg[81] = "EPSG:4326";
    EXPECT_EQ(1, DonaIdGeodesOficial(llarg, 6, nullptr, 0));
    EXPECT_STREQ("lat/l", llarg);
}

TEST_F(SistRefTest, UsuariAmbAliesPropis)
{
    PosaTaulesUsuari();
    char id[81] = "USR:1";
    EXPECT_EQ(1, DonaIdGeodesOficial(id, sizeof id, nullptr, 1));
    EXPECT_STREQ("USER-TM", id);
}

TEST_F(SistRefTest, TaulaMestraAbsent)
{
    UsaTaules(dir / "buida");
    fs::create_directories(dir / "buida");
    EXPECT_EQ(TAULA_SR_SENSE_MESTRE, ObreTaulaSistRef(TAULA_SR_GEODES));
    std::string esperat = Format(msg_general::No_puc_obrir_s, Windows(dir / "buida" / "m_geodes.dbf").c_str());
    EXPECT_EQ(std::vector<std::string>{esperat}, TextsCaixes());
    EXPECT_EQ(0, HiHaTaulaSistRef(TAULA_SR_GEODES, FITXER_SR_MESTRE));
    // Looked for again at each opening; lookups find nothing.
    KxGravadoraBuida();
    EXPECT_EQ("<null>", Camp("DESCGEODES", "UTM-31N-ETRS89", TAULA_SR_GEODES, CERCA_SR_ID_GEODES));
    EXPECT_EQ(1u, TextsCaixes().size());
    // A user file alone still answers.
    PosaTaulesUsuari();
    EXPECT_EQ(TAULA_SR_SENSE_MESTRE, ObreTaulaSistRef(TAULA_SR_GEODES));
    EXPECT_EQ("User transverse Mercator", Camp("DESCGEODES", "USER-TM", TAULA_SR_GEODES, CERCA_SR_ID_GEODES));
}

TEST_F(SistRefTest, TaulaMestraIllegible)
{
    fs::create_directories(dir / "taules");
    for (const fs::directory_entry &e : fs::directory_iterator(KX_DATA_DIR))
        if (e.path().filename().string().rfind("m_", 0) == 0)
            fs::copy_file(e.path(), dir / "taules" / e.path().filename());
    fs::path geodes = dir / "taules" / "m_geodes.dbf";
    chmod(geodes.c_str(), 0);
    if (access(geodes.c_str(), R_OK) == 0)
    {
        chmod(geodes.c_str(), 0644);
        GTEST_SKIP() << "files stay readable for this user";
    }
    UsaTaules(dir / "taules");
    EXPECT_EQ(TAULA_SR_SENSE_MESTRE, ObreTaulaSistRef(TAULA_SR_GEODES));
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Error_lectura_s_Corromput, Windows(geodes).c_str())}, TextsCaixes());
    EXPECT_EQ(nullptr, TAULES_SIST_REF[TAULA_SR_GEODES].CamiMestre);
    chmod(geodes.c_str(), 0644);
}

TEST_F(SistRefTest, TaulaMestraQueEsUnaCarpeta)
{
    fs::create_directories(dir / "taules" / "m_geodes.dbf");
    UsaTaules(dir / "taules");
    EXPECT_EQ(TAULA_SR_SENSE_MESTRE, ObreTaulaSistRef(TAULA_SR_GEODES));
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Error_lectura_s_Corromput, Windows(dir / "taules" / "m_geodes.dbf").c_str())},
              TextsCaixes());
    EXPECT_EQ(nullptr, TAULES_SIST_REF[TAULA_SR_GEODES].CamiMestre);
}

TEST_F(SistRefTest, TaulaMestraQueNoEsDBF)
{
    fs::create_directories(dir / "taules");
    EscriuText(dir / "taules" / "m_geodes.dbf", "this is not a table\n");
    UsaTaules(dir / "taules");
    EXPECT_EQ(TAULA_SR_SENSE_MESTRE, ObreTaulaSistRef(TAULA_SR_GEODES));
    EXPECT_FALSE(TextsCaixes().empty());
    EXPECT_EQ(nullptr, TAULES_SIST_REF[TAULA_SR_GEODES].CamiMestre);
    EXPECT_EQ(nullptr, TAULES_SIST_REF[TAULA_SR_GEODES].TaulaMestre);
}
