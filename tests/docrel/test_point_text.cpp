// Points as text: degrees, minutes and seconds of a geographic point checked against what
// cs2cs (PROJ) prints for the same point, the X and Y form of other systems, and the reader.
#include "rel/md_keys_fixture.h"

#include "docrel/point_text.h"

#include <cmath>
#include <algorithm>
#include <regex>
#include <sstream>

using namespace kxrel;

namespace
{
class PuntTextTest : public MDClausTest
{
  protected:
    // The line of a point, with the degree sign shown as "d" to compare it easily.
    static std::string Linia(double lon, double lat, const char *sistema)
    {
        char text[200];
        EXPECT_EQ(0, EscriuCoordenadesPuntText(text, sizeof text, &lat, &lon, sistema));
        return text;
    }
};

// Degrees, minutes, seconds and the hemisphere sign of one angle as printed, in cs2cs's form.
struct GMS
{
    int graus, minuts;
    std::string segons;
    int signe;
    bool operator==(const GMS &) const = default;
};

std::ostream &operator<<(std::ostream &o, const GMS &g)
{
    return o << g.signe * g.graus << "d" << g.minuts << "'" << g.segons;
}

// "012.3400" and "12.34" are the same seconds.
std::string SenseZeros(const std::string &text)
{
    char s[40];
    snprintf(s, sizeof s, "%.4f", std::stod(text));
    std::string r = s;
    while (r.back() == '0')
        r.pop_back();
    if (r.back() == '.') r.pop_back();
    return r;
}

TEST_F(PuntTextTest, DegreesMinutesAndSecondsAgreeWithCs2cs)
{
    const std::vector<std::pair<double, double>> punts = {
        {2.5, 41.25},
        {2.504305555555, 41.003402777777},           // seconds with one and with four decimals
        {-3.70379, 40.41678},                        // west
        {-0.5, -0.0001},                             // the sign on the minutes, then on the seconds
        {0.123, 41.0 + 14.0 / 60 + 59.99996 / 3600}, // seconds that print as 60 carry
        {179.99999999, -89.99999999},                // and carry into the degrees
        {12.0 + 59.0 / 60 + 59.99999 / 3600, 40.0 + 10.0 / 60},
    };
    std::string entrada;
    for (const auto &p : punts)
    {
        char linia[80];
        snprintf(linia, sizeof linia, "%.12f %.12f\\n", p.first, p.second);
        entrada += linia;
    }
    int codi = -1;
    const std::string sortida = KxExecutaOrdreProva(
        {"/bin/sh", "-c",
         "printf '" + entrada + "' | cs2cs -W4 +proj=longlat +datum=WGS84 +to +proj=longlat +datum=WGS84"},
        &codi);
    ASSERT_EQ(0, codi) << sortida;
    const std::regex angle_proj("(\\d+)d(\\d+)'([0-9.]+)\"([NSEW])");
    const std::regex angle_nostre("(-?\\s*\\d+)\xB0 +(-?\\d+)' +(-?[0-9.]+)''");
    std::istringstream linies(sortida);
    for (const auto &p : punts)
    {
        std::string linia;
        ASSERT_TRUE(std::getline(linies, linia));
        std::vector<GMS> proj;
        for (std::sregex_iterator i(linia.begin(), linia.end(), angle_proj), fi; i != fi; ++i)
        {
            const std::smatch &m = *i;
            const char h = m[4].str()[0];
            GMS g{std::stoi(m[1]), std::stoi(m[2]), SenseZeros(m[3]), h == 'S' || h == 'W' ? -1 : 1};
            if (g.graus == 0 && g.minuts == 0 && SenseZeros(g.segons) == "0") g.signe = 1;
            proj.push_back(g);
        }
        ASSERT_EQ(2u, proj.size()) << linia;

        const std::string nostra = Linia(p.first, p.second, "EPSG:4326");
        EXPECT_EQ(0u, nostra.find("long: ")) << nostra;
        EXPECT_NE(std::string::npos, nostra.find(" lat: ")) << nostra;
        EXPECT_EQ(nostra.size() - 17, nostra.find(" (lat/long-WGS84)")) << nostra;
        std::vector<GMS> nostres;
        for (std::sregex_iterator i(nostra.begin(), nostra.end(), angle_nostre), fi; i != fi; ++i)
        {
            const std::smatch &m = *i;
            std::string graus = m[1];
            graus.erase(std::remove(graus.begin(), graus.end(), ' '), graus.end());
            const int g = std::stoi(graus), mi = std::stoi(m[2]);
            const std::string s = m[3];
            const bool negatiu = graus[0] == '-' || mi < 0 || s[0] == '-';
            nostres.push_back(
                {std::abs(g), std::abs(mi), SenseZeros(s[0] == '-' ? s.substr(1) : s), negatiu ? -1 : 1});
        }
        EXPECT_EQ(proj, nostres) << nostra << " / " << linia;
    }
}

TEST_F(PuntTextTest, TheColumnsOfTheLine)
{
    EXPECT_EQ("long:    2\xB0 30'  0'' lat:  41\xB0 15'  0'' (lat/long-WGS84)",
              Linia(2.5, 41.25, "EPSG:4326"));
    EXPECT_EQ("long:    2\xB0 30'  0'' lat:  41\xB0 15'  0'' (lat/long-WGS84)",
              Linia(2.5, 41.25, "lat/long-WGS84"));
    // Only the seconds lose their zeros: 40 degrees and 10 minutes stay whole.
    EXPECT_EQ("long:    2\xB0 30' 15.5'' lat:  40\xB0 10' 12.25'' (lat/long-WGS84)",
              Linia(2.5 + 15.5 / 3600, 40 + 10.0 / 60 + 12.25 / 3600, "EPSG:4326"));
    // Other systems: X and Y with 15 significant digits.
    EXPECT_EQ("X: 1000.5 Y: 2000 (UTM-31N-ETRS89)", Linia(1000.5, 2000, "UTM-31N-ETRS89"));
    EXPECT_EQ("X: 2.5 Y: 41.25 (NoSuchSystem)", Linia(2.5, 41.25, "NoSuchSystem"));

    char text[20] = "x";
    double u = 1;
    EXPECT_EQ(1, EscriuCoordenadesPuntText(text, sizeof text, &u, nullptr, "EPSG:4326"));
    EXPECT_STREQ("", text);
    // A line that does not fit is refused, not cut.
    EXPECT_EQ(1, EscriuCoordenadesPuntText(text, sizeof text, &u, &u, "EPSG:4326"));
    EXPECT_STREQ("", text);
}

TEST_F(PuntTextTest, TheReaderGivesBackWhatTheWriterWrote)
{
    const std::vector<std::tuple<double, double, const char *>> punts = {
        {2.5, 41.25, "EPSG:4326"},    {-3.70379, 40.41678, "EPSG:4326"},
        {-0.5, -0.0001, "EPSG:4326"}, {1000.5, -2000.125, "UTM-31N-ETRS89"},
        {1e-7, 123456789.5, "plane"},
    };
    for (const auto &[x, y, sistema] : punts)
    {
        const std::string linia = "  \t" + Linia(x, y, sistema);
        double lx = 0, ly = 0;
        char sr[80];
        ASSERT_EQ(0, LlegeixCoordenadesPuntText(linia.c_str(), &lx, &ly, sr, sizeof sr)) << linia;
        EXPECT_NEAR(x, lx, 0.00005 / 3600 + 1e-12) << linia;
        EXPECT_NEAR(y, ly, 0.00005 / 3600 + 1e-12) << linia;
        EXPECT_STREQ(std::string(sistema) == "EPSG:4326" ? "lat/long-WGS84" : sistema, sr);
    }
    // The system's name is cut to the caller's buffer.
    double lx, ly;
    char curt[6];
    ASSERT_EQ(0, LlegeixCoordenadesPuntText("X: 1 Y: 2 (UTM-31N-ETRS89)", &lx, &ly, curt, sizeof curt));
    EXPECT_STREQ("UTM-3", curt);

    const char *dolentes[] = {
        " lat:  41\xB0 15'  0'' (lat/long-WGS84)", // must begin with the longitude
        "long:    2\xB0 30'  0'' (lat/long-WGS84)",
        "X: 1 Y: 2",
        "X: 1 Y: 2 lat/long",
        "Y: 2 X: 1 (a)",
        "X: a Y: 2 (a)",
        "",
    };
    for (const char *d : dolentes)
        EXPECT_EQ(1, LlegeixCoordenadesPuntText(d, &lx, &ly, curt, sizeof curt)) << d;
    EXPECT_EQ(1, LlegeixCoordenadesPuntText("X: 1 Y: 2 (a)", &lx, nullptr, curt, sizeof curt));
}
} // namespace
