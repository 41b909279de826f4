/*
 * Checks the lists of reference systems offered for choice: which entries go in, in what order,
 * with which origin, units and description, and which box appears when there is nothing to list.
 * Several tests copy the master tables, write small tables over them, build a list with
 * CreaLlistaSistRef and compare its identifiers through Ids. The shipped tables are checked from
 * outside instead, with Python's dbf module and PROJ's projinfo. Tests that swap tables midway
 * call TancaTaulesSistRef so that the next list is read from the new files. Lists and alias arrays
 * belong to the test, which releases them with their own functions.
 */
#include "rel/reference_system_choices.h"

#include "general/library_state.h"
#include "messages/general.h"
#include "refsys_lists_fixture.h"
#include "rel/metadata_record.h"
#include "win32/dialogs.h"

#include <algorithm>
#include <set>

using namespace kxsr;

namespace
{
// Lets a unique_ptr release a list through AlliberaLlistaSistRef, which also frees the entries and
// their descriptions. The list is thus freed even when a failed ASSERT leaves the test early.
struct LlistaDeleter
{
    void operator()(LLISTA_SIST_REF *l) const { AlliberaLlistaSistRef(l); }
};
using Llista = std::unique_ptr<LLISTA_SIST_REF, LlistaDeleter>;

// Gives the identifiers in list order. A null list gives an empty vector, so callers can compare
// without testing for null first.
std::vector<std::string> Ids(const LLISTA_SIST_REF *l)
{
    std::vector<std::string> r;
    for (uint32_t i = 0; l && i < l->n; i++)
        r.push_back(l->entrades[i].ID_GEODES);
    return r;
}

// A field of every row of a DBF table, as python3-dbf reads it (trailing blanks removed).
std::vector<std::string> CampPython(const fs::path &taula, const char *camp, const fs::path &carpeta)
{
    // The script writes one line per row to this file, so blank values come back as empty strings
    // and the order of the table is kept.
    fs::path sortida = carpeta / "camp.txt";
    std::ostringstream p;
    p << "t = dbf.Table(" << Py(taula.string()) << "); t.open()\n"
      << "with open(" << Py(sortida.string()) << ", 'w') as f:\n"
      << "    for r in t: f.write(str(r['" << camp << "']).rstrip() + '\\n')\n";
    std::vector<std::string> r;
    // A failed script gives an empty vector, which the caller must tell apart from a real answer.
    if (!ExecutaPython(carpeta, p.str())) return r;
    std::ifstream in(sortida);
    for (std::string l; std::getline(in, l);)
        r.push_back(l);
    return r;
}

// The rows are deliberately awkward: out of sorted order, one marked for output only by its last
// field, one without a description, and lat/long-WGS84 given twice.
const std::vector<FilaGeodes> kMestre = {
    {"UTM-31N-ETRS89", "UTM zone 31N, ETRS89", "UTM", "", "31N", "ETRS89"},
    {"lat/long-WGS84", "Geographic coordinates, WGS84", "lat/long", "deg", "", "WGS 1984"},
    {"Out-Only", "A system for output", "lat/long", "deg", "", "WGS 1984", true},
    {"lat/long-ETRS89", "", "lat/long", "deg", "", "ETRS89"},
    {"lat/long-WGS84", "Repeated row", "lat/long", "deg", "", "WGS 1984"},
};
} // namespace

TEST_F(LlistesSistRefTest, ShippedMasterTableListsEveryDistinctIdentifierInSortedOrder)
{
    std::vector<std::string> esperat = CampPython(fs::path(KX_DATA_DIR) / "m_geodes.dbf", "id_geodes", dir);
    // Without this check a failed Python run would look like an expected list with no entries.
    ASSERT_FALSE(esperat.empty());
    // Sorting comes first because std::unique only drops neighbours that are equal. The comparison
    // is by character code, so "UTM-31N-ETRS89" goes before "lat/long-WGS84", and the list must
    // follow the same order.
    std::sort(esperat.begin(), esperat.end());
    esperat.erase(std::unique(esperat.begin(), esperat.end()), esperat.end());

    Llista l(CreaLlistaSistRef(LLISTA_SR_MESTRE, nullptr));
    ASSERT_TRUE(l);
    EXPECT_EQ(Ids(l.get()), esperat);
    // The origin is compared whole and not as a bit test, so an extra flag on a master entry fails
    // too.
    for (uint32_t i = 0; i < l->n; i++)
        EXPECT_EQ(l->entrades[i].origen, ORIGEN_SR_MESTRE) << l->entrades[i].ID_GEODES;
    // Look-ups ignore case, but the entry keeps the spelling of the table.
    int32_t i = DonaIndexLlistaSistRef(l.get(), "utm-31n-etrs89");
    ASSERT_GE(i, 0);
    EXPECT_STREQ(l->entrades[i].ID_GEODES, "UTM-31N-ETRS89");
    EXPECT_STREQ(l->entrades[i].unitats, "m");
    EXPECT_STREQ(DonaDescripcioLlistaSistRef(l.get(), "LAT/LONG-wgs84"), "Geographic coordinates, WGS84");
    // An unknown identifier gives an empty description and the index -1, and neither look-up shows
    // a box.
    EXPECT_STREQ(DonaDescripcioLlistaSistRef(l.get(), "nowhere"), "");
    EXPECT_EQ(DonaIndexLlistaSistRef(l.get(), "nowhere"), -1);
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(LlistesSistRefTest, OutputOnlySystemsRepeatsAndBlankDescriptions)
{
    // Only m_geodes.dbf is replaced in the copied master folder; its companion tables stay as they
    // were copied.
    CopiaMestre();
    ASSERT_TRUE(EscriuGeodes(mestre / "m_geodes.dbf", kMestre));
    {
        Llista l(CreaLlistaSistRef(LLISTA_SR_MESTRE, nullptr));
        ASSERT_TRUE(l);
        // Five rows give three entries: Out-Only is left out because the flag for output systems
        // was not passed, and the repeated lat/long-WGS84 appears once.
        EXPECT_EQ(Ids(l.get()),
                  (std::vector<std::string>{"UTM-31N-ETRS89", "lat/long-ETRS89", "lat/long-WGS84"}));
        // A blank description is the identifier.
        EXPECT_STREQ(DonaDescripcioLlistaSistRef(l.get(), "lat/long-ETRS89"), "lat/long-ETRS89");
    }
    Llista l(CreaLlistaSistRef(LLISTA_SR_MESTRE | LLISTA_SR_NOMES_SORTIDA, nullptr));
    ASSERT_TRUE(l);
    ASSERT_EQ(Ids(l.get()),
              (std::vector<std::string>{"Out-Only", "UTM-31N-ETRS89", "lat/long-ETRS89", "lat/long-WGS84"}));
    // An output-only system carries both flags, while the ordinary systems in the same list keep
    // the master flag alone.
    EXPECT_EQ(l->entrades[0].origen, ORIGEN_SR_MESTRE | ORIGEN_SR_NOMES_SORTIDA);
    EXPECT_EQ(l->entrades[1].origen, ORIGEN_SR_MESTRE);
}

TEST_F(LlistesSistRefTest, SettingsRelUserAndMasterEntriesInThatOrder)
{
    CopiaMestre();
    ASSERT_TRUE(EscriuGeodes(mestre / "m_geodes.dbf", kMestre));
    // One identifier here is also in the master table, to show that repeats are dropped within a
    // source but not between sources.
    ASSERT_TRUE(EscriuGeodes(dir / "u_geodes.dbf",
                             {{"User-LL", "User system", "lat/long", "deg", "", "WGS 1984"},
                              {"lat/long-WGS84", "User copy", "lat/long", "deg", "", "WGS 1984"}}));
    fs::path parametres = dir / "kx.par";
    // The settings name the system by an alias and give units of their own, so both the
    // translation to an identifier and the priority of RefUnits are tested.
    EscriuText(parametres, "[Metrica]\nRefSystem=EPSG:25831\nRefUnits=km\n");
    // The global path is a heap string, so the old one is freed before it is replaced.
    free(FITXER_PARAMETRES);
    FITXER_PARAMETRES = strdup(Windows(parametres).c_str());
    // The ".rel" names its system by an alias that "idofic" lists.
    std::string rel = EscriuRel("capa.rel", "HorizontalSystemIdentifier=EPSG:4326\n");

    Llista l(CreaLlistaSistRef(LLISTA_SR_MESTRE | LLISTA_SR_USUARI | LLISTA_SR_METRICA, rel.c_str()));
    ASSERT_TRUE(l);
    // One entry from the settings, one from the ".rel", two from the user table and three from the
    // master table. Each table is sorted by itself, so "User-LL" precedes "lat/long-WGS84", and
    // lat/long-WGS84 appears three times in all.
    ASSERT_EQ(Ids(l.get()),
              (std::vector<std::string>{"UTM-31N-ETRS89", "lat/long-WGS84", "User-LL", "lat/long-WGS84",
                                        "UTM-31N-ETRS89", "lat/long-ETRS89", "lat/long-WGS84"}));
    // The ".rel" entry needs no flag in the call: passing its path is enough.
    const std::vector<uint8_t> origens = {ORIGEN_SR_METRICA, ORIGEN_SR_REL,    ORIGEN_SR_USUARI,
                                          ORIGEN_SR_USUARI,  ORIGEN_SR_MESTRE, ORIGEN_SR_MESTRE,
                                          ORIGEN_SR_MESTRE};
    for (uint32_t i = 0; i < l->n; i++)
        EXPECT_EQ(l->entrades[i].origen, origens[i]) << i;
    // The "km" of the settings wins over the "m" that this system has by itself.
    EXPECT_STREQ(l->entrades[0].unitats, "km");
    // The description names the parameter the entry comes from and the identifier found, not the
    // alias EPSG:25831 as written.
    EXPECT_EQ(std::string(l->entrades[0].descripcio),
              Format(msg_general::Parametre_s_metrica, "RefSystem") + ": UTM-31N-ETRS89");
    EXPECT_STREQ(l->entrades[2].descripcio, "User system");
    // The first entry wins a lookup.
    EXPECT_EQ(DonaIndexLlistaSistRef(l.get(), "LAT/LONG-WGS84"), 1);
    // Freed and set to null together, so that nothing later reads or frees the old path.
    free(FITXER_PARAMETRES);
    FITXER_PARAMETRES = nullptr;
}

TEST_F(LlistesSistRefTest, NothingToListSaysWhy)
{
    CopiaMestre();
    // The master table exists but has no rows, which is a different case from the missing table of
    // the next test.
    ASSERT_TRUE(EscriuGeodes(mestre / "m_geodes.dbf", {}));
    const std::string buida = Text(msg_general::No_registres_mostrar);
    struct Cas
    {
        // usuari_buit says whether an empty user table is written; when false, the file does not
        // exist at all. An empty table is named after the "no records" text, a user table that is
        // missing gives the "cannot open" text instead, and with no source asked for the text
        // stands alone.
        uint32_t flags;
        bool usuari_buit;
        std::string text;
    } casos[] = {
        {LLISTA_SR_MESTRE | LLISTA_SR_USUARI, true,
         buida + " m_geodes.dbf " + Text(msg_general::conjuncio_i) + " u_geodes.dbf"},
        {LLISTA_SR_MESTRE, false, buida + " m_geodes.dbf"},
        {LLISTA_SR_USUARI, true, buida + " u_geodes.dbf"},
        {LLISTA_SR_USUARI, false, Format(msg_general::No_puc_obrir_s, "u_geodes.dbf")},
        {0, false, buida},
    };
    for (const Cas &c : casos)
    {
        // The tables are closed before the file is removed and rewritten, so that each case opens
        // what is on disk now and not what the previous case left open.
        TancaTaulesSistRef();
        fs::remove(dir / "u_geodes.dbf");
        if (c.usuari_buit)
        {
            ASSERT_TRUE(EscriuGeodes(dir / "u_geodes.dbf", {}));
        }
        KxGravadoraBuida();
        EXPECT_EQ(CreaLlistaSistRef(c.flags, nullptr), nullptr) << c.flags;
        // Comparing the whole vector also proves that one box is shown, not one for each table.
        EXPECT_EQ(TextsCaixes(), std::vector<std::string>{c.text}) << c.flags;
    }
}

TEST_F(LlistesSistRefTest, MissingMasterTableIsReportedOnce)
{
    CopiaMestre();
    fs::remove(mestre / "m_geodes.dbf");
    // Closing makes the next list open the table again and so find it missing.
    TancaTaulesSistRef();
    EXPECT_EQ(CreaLlistaSistRef(LLISTA_SR_MESTRE, nullptr), nullptr);
    // The opening names the file it looked for; the list adds no second box.
    ASSERT_EQ(TextsCaixes().size(), 1u);
    EXPECT_NE(TextsCaixes()[0].find("m_geodes.dbf"), std::string::npos);
    // The user table alone still gives a list.
    ASSERT_TRUE(
        EscriuGeodes(dir / "u_geodes.dbf", {{"User-LL", "User system", "lat/long", "deg", "", "WGS 1984"}}));
    // Closed again so that the new user table is seen. The missing master table must not prevent a
    // list from the other source.
    TancaTaulesSistRef();
    Llista l(CreaLlistaSistRef(LLISTA_SR_MESTRE | LLISTA_SR_USUARI, nullptr));
    ASSERT_TRUE(l);
    EXPECT_EQ(Ids(l.get()), std::vector<std::string>{"User-LL"});
}

TEST_F(LlistesSistRefTest, GeographicFilterKeepsOrder)
{
    // Identifiers are the starting positions, so queden says which entries survive. With m, deg,
    // DEG the entries 1 and 2 stay, as the units are compared without regard to case. The result
    // is 1 only when nothing is left.
    struct Cas
    {
        std::vector<std::string> unitats;
        std::vector<std::string> queden;
        int resultat;
    } casos[] = {
        {{"m", "deg", "DEG"}, {"1", "2"}, 0},
        {{"deg", "m", "km"}, {"0"}, 0},
        {{"m", "km"}, {}, 1},
        {{"deg", "m", "deg", "m", "deg"}, {"0", "2", "4"}, 0},
    };
    for (const Cas &c : casos)
    {
        // Built by hand with calloc and strdup, because AlliberaLlistaSistRef releases it at the
        // end.
        LLISTA_SIST_REF *l = static_cast<LLISTA_SIST_REF *>(calloc(1, sizeof(LLISTA_SIST_REF)));
        l->entrades = static_cast<ENTRADA_SIST_REF *>(calloc(c.unitats.size(), sizeof(ENTRADA_SIST_REF)));
        for (size_t i = 0; i < c.unitats.size(); i++)
        {
            snprintf(l->entrades[i].ID_GEODES, MIDA_ID_SIST_REF, "%zu", i);
            l->entrades[i].descripcio = strdup(("d" + std::to_string(i)).c_str());
            snprintf(l->entrades[i].unitats, MIDA_UNITATS_SIST_REF, "%s", c.unitats[i].c_str());
            l->n++;
        }
        EXPECT_EQ(DeixaSistRefGeografics(l), c.resultat);
        EXPECT_EQ(Ids(l), c.queden);
        // Survivors move down to fill the gaps, and each description must move with its
        // identifier: in the last case entry 4 ends at position 2 and must still say "d4".
        for (uint32_t i = 0; i < l->n; i++)
            EXPECT_EQ(std::string(l->entrades[i].descripcio), "d" + c.queden[i]);
        AlliberaLlistaSistRef(l); // frees only what was kept: the sanitizer checks the rest
    }
}

TEST_F(LlistesSistRefTest, ListControlsGetDescriptionsCutTo256Characters)
{
    CopiaMestre();
    std::string llarga(254, 'x');
    ASSERT_TRUE(EscriuGeodes(mestre / "m_geodes.dbf", {{"A", llarga, "lat/long", "deg", "", "WGS 1984"},
                                                       {"B", "Short", "lat/long", "deg", "", "WGS 1984"}}));
    Llista l(CreaLlistaSistRef(LLISTA_SR_MESTRE, nullptr));
    ASSERT_TRUE(l);
    // A description longer than the table holds (a message text) is cut.
    free(l->entrades[0].descripcio);
    l->entrades[0].descripcio = strdup(std::string(300, 'y').c_str());
    // Created without a sorting style, so items keep the order in which they are added, and item 0
    // is entry 0.
    HWND caixa =
        CreateWindowEx(0, "LISTBOX", "", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(caixa, nullptr);
    OmpleControlLlistaSistRef(caixa, LB_ADDSTRING, l.get());
    ASSERT_EQ(SendMessage(caixa, LB_GETCOUNT, 0, 0), 2);
    // Big enough for all 300 characters: a missing cut would show as a wrong text and not as a
    // buffer overrun.
    char text[512];
    SendMessage(caixa, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::string(text), std::string(256, 'y'));
    SendMessage(caixa, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Short");
    DestroyWindow(caixa);
}

TEST_F(LlistesSistRefTest, EpsgAndCrsAliasesFromMasterThenUser)
{
    CopiaMestre();
    // "WGS84" has neither the EPSG: nor the CRS: prefix and must not be listed. The lower-case
    // "epsg:4326" must be, with its spelling kept.
    ASSERT_TRUE(EscriuIdofic(mestre / "m_idofic.dbf", {{"CRS:84", "lat/long-WGS84"},
                                                       {"EPSG:25831", "UTM-31N-ETRS89"},
                                                       {"WGS84", "lat/long-WGS84"},
                                                       {"epsg:4326", "lat/long-WGS84"}}));
    ASSERT_TRUE(
        EscriuIdofic(dir / "u_idofic.dbf", {{"crs:1", "lat/long-ETRS89"}, {"EPSG:4258", "lat/long-ETRS89"}}));
    ENTRADA_SIST_REF_EPSG *e = nullptr;
    // Starts at a wrong count, so that the call has to set it.
    uint32_t n = 99;
    ASSERT_EQ(LlistaSistRefEPSG(&e, &n), 0);
    std::vector<std::pair<std::string, std::string>> vist;
    for (uint32_t i = 0; i < n; i++)
        vist.emplace_back(e[i].PSIDGEODES, e[i].entrada.ID_GEODES);
    // The master table comes before the user table, and within each table the EPSG aliases come
    // before the CRS ones, although both files start with a CRS alias.
    EXPECT_EQ(vist, (std::vector<std::pair<std::string, std::string>>{{"EPSG:25831", "UTM-31N-ETRS89"},
                                                                      {"epsg:4326", "lat/long-WGS84"},
                                                                      {"CRS:84", "lat/long-WGS84"},
                                                                      {"EPSG:4258", "lat/long-ETRS89"},
                                                                      {"crs:1", "lat/long-ETRS89"}}));
    // The alias table holds no description; this one comes from the row of the system that the
    // alias names.
    EXPECT_STREQ(e[0].entrada.descripcio, "UTM zone 31N, ETRS89");
    // Takes the addresses, so the pointer and the count are reset as well as the memory released.
    AlliberaLlistaSistRefEPSG(&e, &n);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(n, 0u);

    // An alias table without ID_GEODES cannot say what its aliases name.
    TancaTaulesSistRef();
    // The last argument leaves the ID_GEODES field out of the table.
    ASSERT_TRUE(EscriuIdofic(dir / "u_idofic.dbf", {{"EPSG:1", ""}}, false));
    KxGravadoraBuida();
    // The good master table does not save the call: a faulty user table makes the whole listing
    // fail, with a null array and a count of 0.
    EXPECT_EQ(LlistaSistRefEPSG(&e, &n), 1);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(TextsCaixes().size(), 1u);
    // rfind from position 0 finds the text only at the very start, so this tests the beginning of
    // the box and the next check the file name.
    EXPECT_EQ(TextsCaixes()[0].rfind(Format(msg_general::Camp_s_no_trobat_receptor, "ID_GEODES") + " -> ", 0),
              0u);
    EXPECT_NE(TextsCaixes()[0].find("u_idofic.dbf"), std::string::npos);
}

// What PROJ says an EPSG code is, as "+proj=... +zone=..." words.
// What PROJ says each EPSG code is, as "+proj=... +zone=..." words (one projinfo per code, run
// side by side).
static std::vector<std::string> DefinicionsProj(const std::vector<std::string> &codis,
                                                const fs::path &carpeta)
{
    std::string ordre;
    // Each projinfo runs in the background and writes its own numbered file, so outputs cannot mix
    // and the index ties an answer to its code.
    for (size_t i = 0; i < codis.size(); i++)
        ordre += "projinfo -q -o PROJ '" + codis[i] + "' > '" +
                 (carpeta / ("proj" + std::to_string(i))).string() + "' 2>/dev/null & ";
    // A plain wait returns 0 whatever the jobs returned. A code that projinfo rejects therefore
    // shows up as an empty string at its index, not as a failed command.
    ordre += "wait";
    std::vector<std::string> r(codis.size());
    if (system(ordre.c_str()) != 0) return r;
    for (size_t i = 0; i < codis.size(); i++)
    {
        std::ifstream in(carpeta / ("proj" + std::to_string(i)));
        // Reading up to a null character takes in the whole file, line breaks included.
        std::getline(in, r[i], '\0');
    }
    return r;
}

TEST_F(LlistesSistRefTest, ShippedEpsgAliasesNameTheSystemsProjSays)
{
    if (system("command -v projinfo > /dev/null 2>&1") != 0) GTEST_SKIP() << "projinfo is not installed";
    ENTRADA_SIST_REF_EPSG *e = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(LlistaSistRefEPSG(&e, &n), 0);
    ASSERT_GT(n, 5u);
    std::vector<std::string> codis;
    for (uint32_t i = 0; i < n; i++)
        codis.push_back(e[i].PSIDGEODES);
    // Asked for every alias, the CRS ones too, so that definicions and e share the same index.
    const std::vector<std::string> definicions = DefinicionsProj(codis, dir);
    bool vist_25831 = false;
    for (uint32_t i = 0; i < n; i++)
    {
        std::string alies = e[i].PSIDGEODES;
        if (alies.rfind("EPSG:", 0) != 0) continue;
        // Remembers that this one pair was met. The check after the loop then fails if the EPSG
        // aliases were missing and the loop had compared nothing.
        vist_25831 |= alies == "EPSG:25831" && strcmp(e[i].entrada.ID_GEODES, "UTM-31N-ETRS89") == 0;
        const std::string &proj = definicions[i];
        ASSERT_FALSE(proj.empty()) << alies;
        SR sr = Crea(e[i].entrada.ID_GEODES);
        ASSERT_TRUE(sr) << e[i].entrada.ID_GEODES;
        const std::string prj = sr->projeccio.ID_PRJ;
        if (prj == "UTM")
        {
            EXPECT_NE(proj.find("+proj=utm"), std::string::npos) << alies;
            const int zona = static_cast<int>(Parametre(sr.get(), "zone"));
            // The space after the number matters: without it zone 3 would also match "+zone=31".
            EXPECT_NE(proj.find("+zone=" + std::to_string(zona) + " "), std::string::npos) << alies << proj;
            // "+south" must be present exactly when the hemisphere parameter is not 0.
            EXPECT_EQ(proj.find("+south") != std::string::npos, Parametre(sr.get(), "hemisphere") != 0.0)
                << alies;
        }
        else
        {
            // A projection not named here becomes "(unknown)", which no PROJ text contains, so a
            // new kind of system fails until its PROJ name is added.
            const char *nom_proj = prj == "lat/long"                       ? "+proj=longlat"
                                   : prj == "Lambert_Azimuthal_Equal_Area" ? "+proj=laea"
                                   : prj == "Lambert_Conformal_Conic"      ? "+proj=lcc"
                                                                           : "(unknown)";
            EXPECT_NE(proj.find(nom_proj), std::string::npos) << alies << ": " << prj;
        }
        // The ellipsoid by its semi-major axis and inverse flattening.
        const double a = sr->ellipsoide.a, inv_f = sr->ellipsoide.InvF;
        // GRS80 and WGS84 share the semi-major axis, and their inverse flattenings, 298.257222 and
        // 298.257224, differ far less than the 0.001 allowed, so one check serves both.
        if (proj.find("+ellps=GRS80") != std::string::npos ||
            proj.find("+datum=WGS84") != std::string::npos || proj.find("+ellps=WGS84") != std::string::npos)
        {
            EXPECT_DOUBLE_EQ(a, 6378137.0) << alies;
            EXPECT_NEAR(inv_f, 298.257, 0.001) << alies;
        }
        else if (proj.find("+ellps=intl") != std::string::npos)
        {
            EXPECT_DOUBLE_EQ(a, 6378388.0) << alies;
            EXPECT_DOUBLE_EQ(inv_f, 297.0) << alies;
        }
        else
            ADD_FAILURE() << alies << ": " << proj;
    }
    EXPECT_TRUE(vist_25831);
    AlliberaLlistaSistRefEPSG(&e, &n);
}
