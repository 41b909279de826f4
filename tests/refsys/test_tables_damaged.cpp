// Reference-system tables whose headers are damaged: a key field that runs past the record and a
// user table that announces far more records than it holds.
#include "refsys_fixture.h"
#include "messages/general.h"

#include <tuple>

using namespace kxsr;

namespace
{
void U32(std::string &b, size_t p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[p + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A classic table: header, descriptors ("NAME", type, width) and terminator, then the records.
std::string Taula(uint32_t nregistres, uint16_t bytes_registre,
                  const std::vector<std::tuple<const char *, char, uint8_t>> &camps,
                  const std::string &registres)
{
    std::string t(32, '\0');
    t[0] = 3;
    t[1] = 124;
    t[2] = 1;
    t[3] = 1;
    U32(t, 4, nregistres);
    const uint32_t offset = 32 * static_cast<uint32_t>(camps.size()) + 33;
    t[8] = static_cast<char>(offset & 0xFF);
    t[9] = static_cast<char>(offset >> 8);
    t[10] = static_cast<char>(bytes_registre & 0xFF);
    t[11] = static_cast<char>(bytes_registre >> 8);
    t[29] = 3;
    for (const auto &[nom, tipus, amplada] : camps)
    {
        std::string d(32, '\0');
        memcpy(d.data(), nom, strlen(nom));
        d[11] = tipus;
        d[16] = static_cast<char>(amplada);
        t += d;
    }
    return t + "\r" + registres;
}

TEST_F(SistRefTest, AKeyFieldPastTheRecordMatchesNoRow)
{
    // ID_GEODES fits the 7-byte records; DESCGEODES, 32 wide, runs past them.
    std::ofstream(dir / "u_geodes.dbf", std::ios::binary)
        << Taula(2, 7, {{"ID_GEODES", 'C', 4}, {"DESCGEODES", 'C', 32}}, " SISAxy SISBzw");
    ASSERT_EQ(TAULA_SR_OBERTA, ObreTaulaSistRef(TAULA_SR_GEODES));
    const TAULA_SIST_REF &t = TAULES_SIST_REF[TAULA_SR_GEODES];
    ASSERT_NE(nullptr, t.RegistresUsuari);
    KxGravadoraBuida();
    char desti[256];
    // The field that fits answers; the one past the record reads as the empty text.
    ASSERT_EQ(2u, t.TaulaUsuari->ncamps);
    EXPECT_STREQ("SISB", LlegeixCampSistRef(desti, 255, "ID_GEODES", "SISB", OCURRENCIA_SR_UNICA,
                                            TAULA_SR_GEODES, nullptr, nullptr, CERCA_SR_USUARI));
    EXPECT_STREQ("", LlegeixCampSistRef(desti, 255, "DESCGEODES", "SISB", OCURRENCIA_SR_UNICA,
                                        TAULA_SR_GEODES, nullptr, nullptr, CERCA_SR_USUARI));
    // Searched by it, no row holds a value.
    EXPECT_EQ(nullptr, LlegeixCampSistRef(desti, 255, "ID_GEODES", "", OCURRENCIA_SR_UNICA, TAULA_SR_GEODES,
                                          "DESCGEODES", nullptr, CERCA_SR_USUARI | CERCA_SR_INSENSIBLE));
    uint32_t n = 9, *indexos = nullptr;
    EXPECT_EQ(0, CercaRegistresSistRef(t.TaulaUsuari, t.RegistresUsuari, 1, std::string(32, ' ').c_str(), &n,
                                       &indexos, false));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(nullptr, indexos);
    EXPECT_EQ(0, CercaRegistresSistRefPerPrefix(t.TaulaUsuari, t.RegistresUsuari, 1, "", &n, &indexos));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(0, LlegeixCampRegistreSistRef(t.TaulaUsuari, t.RegistresUsuari, 1, 1, desti, 255));
    EXPECT_STREQ("", desti);
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(SistRefTest, AUserTableAnnouncingRecordsItDoesNotHoldIsNotLoaded)
{
    // 33 bytes announcing 0x20000001 records: loading them would take 4 GiB.
    std::ofstream(dir / "u_geodes.dbf", std::ios::binary) << Taula(0x20000001u, 0, {}, "");
    EXPECT_EQ(TAULA_SR_SENSE_USUARI, ObreTaulaSistRef(TAULA_SR_GEODES));
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Error_lectura_s_Corromput,
                                              Windows(dir / "u_geodes.dbf").c_str())},
              TextsCaixes());
    EXPECT_EQ(nullptr, TAULES_SIST_REF[TAULA_SR_GEODES].RegistresUsuari);
    // The installed table still answers.
    char desti[256];
    EXPECT_NE(nullptr, LlegeixCampSistRef(desti, 255, "ID_GEODES", "UTM-31N-ETRS89", OCURRENCIA_SR_UNICA,
                                          TAULA_SR_GEODES, nullptr, nullptr, CERCA_SR_ID_GEODES));
}
} // namespace
