// The message tables shipped in data/: definitions and texts agree, the language variants
// define the same messages with the same formats, and every set loads cleanly in every language.
#include "general/messages_fixture.h"

#include <algorithm>
#include <map>
#include <cstring>
#include <set>

using namespace kxtest;

namespace
{
// What the strict reader found in one .DST file. Problems are gathered rather than thrown, so one
// run can report several bad lines at once.
struct Definicions
{
    // Number by descriptor. When a descriptor is defined twice, the first number stays and the
    // repetition goes to `errors`.
    std::map<std::string, unsigned> per_descriptor;
    std::vector<std::string> errors;
};

// Splits on '\n' and drops one '\r' from the end of a line, so both line endings read alike. A
// final newline adds no empty line, because the loop ends as soon as `i` reaches the size:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string> Linies(const fs::path &p)
{
    std::string s = LlegeixBinari(p);
    std::vector<std::string> r;
    size_t i = 0;
    while (i < s.size())
    {
        size_t j = s.find('\n', i);
        if (j == std::string::npos) j = s.size();
        std::string l = s.substr(i, j - i);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        r.push_back(l);
        i = j + 1;
    }
    return r;
}

// The identifier [A-Za-z_][A-Za-z0-9_]* that starts at `i`: its end, or npos when there is none.
// The tables hold thousands of lines: plain scanning keeps the test quick where std::regex under
// the sanitizers does not.
size_t FiIdentificador(const std::string &l, size_t i)
{
    auto lletra = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (i >= l.size() || !lletra(l[i])) return std::string::npos;
    while (i < l.size() && (lletra(l[i]) || digit(l[i])))
        ++i;
    return i;
}

// The numbers a set may use, both ends included. Any name other than the two tested here gets the
// range of the private sets.
std::pair<unsigned, unsigned> Interval(const std::string &set)
{
    if (set == "general") return {0, 9999};
    if (set == "metadata") return {50000, 65535};
    return {10000, 49999};
}

// Reads a definition file strictly: a line is either empty or exactly one definition. A bad line
// is recorded and skipped, while a definition that breaks a rule is recorded and still goes
// through the remaining checks.
Definicions LlegeixDST(const fs::path &p, const std::string &set)
{
    Definicions d;
    std::set<unsigned> numeros;
    auto [lo, hi] = Interval(set);
    const std::string define = "#define ";
    for (const std::string &l : Linies(p))
    {
        if (l.empty()) continue;
        // "#define Descriptor 123"
        size_t fi = l.compare(0, define.size(), define) == 0 ? FiIdentificador(l, define.size()) : std::string::npos;
        // `fi + 1 < l.size()` demands at least one character after the blank, and the search then
        // demands digits up to the end of the line. Both are needed before `std::stoul`, which
        // throws on text without a number.
        bool ok = fi != std::string::npos && fi + 1 < l.size() && l[fi] == ' ' &&
                  l.find_first_not_of("0123456789", fi + 1) == std::string::npos;
        if (!ok)
        {
            d.errors.push_back(p.filename().string() + ": line not understood: " + l);
            continue;
        }
        // Laid out like the groups of a pattern match: whole line, descriptor, number. For
        // "#define Abc 12" the prefix takes 8 characters and `fi` is 11, which gives "Abc" and
        // "12".
        const std::string m[3] = {l, l.substr(define.size(), fi - define.size()), l.substr(fi + 1)};
        unsigned n = static_cast<unsigned>(std::stoul(m[2]));
        if (n < lo || n > hi) d.errors.push_back(m[1] + ": number " + m[2] + " outside the set");
        if (!numeros.insert(n).second) d.errors.push_back("number " + m[2] + " used twice");
        if (!d.per_descriptor.emplace(m[1], n).second) d.errors.push_back(m[1] + " defined twice");
        // 79 characters is also the most that `stbDonaDescriptorDeID` gives back in the loader
        // tests, so a longer descriptor could not be returned whole.
        if (m[1].length() > 79) d.errors.push_back(m[1] + ": descriptor too long");
    }
    return d;
}

// The texts of a message file, read strictly: one `Descriptor, "text"` a line, escapes resolved.
std::map<std::string, std::string> LlegeixSTB(const fs::path &p, std::vector<std::string> &errors)
{
    std::map<std::string, std::string> textos;
    for (const std::string &l : Linies(p))
    {
        if (l.empty()) continue;
        // Descriptor, "text"
        size_t fi = FiIdentificador(l, 0);
        // The length test keeps the opening quote from also passing as the closing one. With `A,
        // "` the size is 4 and `fi + 4` is 5, so the line is refused; `A, ""` has size 5 and is an
        // empty text.
        bool ok = fi != std::string::npos && l.compare(fi, 3, ", \"") == 0 && l.size() >= fi + 4 && l.back() == '"';
        if (!ok)
        {
            errors.push_back(p.filename().string() + ": line not understood: " + l);
            continue;
        }
        // Skips the three characters `, "` and leaves out the closing quote. In `Ab, "xy"` the
        // size is 8 and `fi` is 2, so the text is the 2 characters from position 5.
        const std::string m[3] = {l, l.substr(0, fi), l.substr(fi + 3, l.size() - fi - 4)};
        std::string cru = m[2], t;
        for (size_t i = 0; i < cru.size(); ++i)
        {
            // An escaped quote never gets here, since the branch below consumes it together with
            // its backslash. A quote seen at this point would end the text early.
            if (cru[i] == '"') errors.push_back(p.filename().string() + ": bare quote in " + m[1]);
            if (cru[i] == '\\' && i + 1 < cru.size())
            {
                const char c = cru[++i];
                const std::string de = "abfnrtv", a = "\a\b\f\n\r\t\v";
                // `de` and `a` run in parallel: the letter at position k stands for the control
                // character at position k. Any other escaped character stands for itself, so `\"`
                // gives a quote and `\\` one backslash.
                size_t k = de.find(c);
                t += k == std::string::npos ? c : a[k];
            }
            else
                t += cru[i];
        }
        // Measured after the escapes are resolved, so `\n` counts as one. The loader tests show
        // texts cut at 255 characters.
        if (t.size() > 255) errors.push_back(p.filename().string() + ": text of " + m[1] + " too long");
        if (!textos.emplace(m[1], t).second)
            errors.push_back(p.filename().string() + ": " + m[1] + " twice");
    }
    return textos;
}

// The printf conversions of a text, in order: %[flags][width][.precision][length]conversion,
// "%%" left out. A '%' that starts none is passed over.
std::vector<std::string> Formats(const std::string &t)
{
    std::vector<std::string> r;
    // '%' is listed as a conversion so that "%%" is matched as a unit and its second half cannot
    // start another one. "50%% of %5.2f" therefore gives just "%5.2f".
    const std::string flags = "-+ #0", amples = "0123456789*", conversions = "diouxXeEfFgGaAcspn%";
    for (size_t i = 0; i < t.size(); ++i)
    {
        if (t[i] != '%') continue;
        size_t j = i + 1;
        while (j < t.size() && flags.find(t[j]) != std::string::npos)
            ++j;
        while (j < t.size() && amples.find(t[j]) != std::string::npos)
            ++j;
        // The point is taken only when a digit or '*' follows. In "%.f" it stays unread, is no
        // conversion, and the '%' is passed over.
        if (j + 1 < t.size() && t[j] == '.' && amples.find(t[j + 1]) != std::string::npos)
        {
            ++j;
            while (j < t.size() && amples.find(t[j]) != std::string::npos)
                ++j;
        }
        for (const char *longitud : {"hh", "h", "ll", "l", "L", "I32", "I64", "z", "j", "t"})
            if (t.compare(j, strlen(longitud), longitud) == 0)
            {
                // A length is taken only when a conversion follows it, as a pattern would.
                size_t k = j + strlen(longitud);
                if (k < t.size() && conversions.find(t[k]) != std::string::npos)
                {
                    j = k;
                    break;
                }
            }
        // `i` is left alone here, so the scan goes on from the character after the '%'. In "%y%d"
        // the first '%' is dropped and "%d" is still found.
        if (j >= t.size() || conversions.find(t[j]) == std::string::npos) continue;
        std::string conversio = t.substr(i, j - i + 1);
        if (conversio != "%%") r.push_back(conversio);
        i = j;
    }
    return r;
}

// Text stored in UTF-8 by mistake: a valid multi-byte UTF-8 sequence.
bool SemblaUtf8(const std::string &t)
{
    // Just the lead byte and the one after it are examined. An accented letter in a single-byte
    // encoding, such as \xE0 before a plain letter or at the end, does not match. Writing `i + 1 <
    // t.size()` also keeps an empty text from wrapping around.
    for (size_t i = 0; i + 1 < t.size(); ++i)
    {
        // The bytes must be unsigned: where `char` is signed, values from 0x80 up would be
        // negative and fail every comparison.
        unsigned char a = t[i], b = t[i + 1];
        if (a >= 0xC2 && a <= 0xF4 && b >= 0x80 && b <= 0xBF) return true;
    }
    return false;
}

// The sets are discovered from the .DST files present, so a new table is tested without touching
// this code. The directory gives them in no particular order.
std::vector<std::string> Sets()
{
    std::vector<std::string> r;
    for (const fs::directory_entry &e : fs::directory_iterator(DadesReals()))
        if (e.path().extension() == ".DST") r.push_back(e.path().stem().string());
    return r;
}

class TaulesReals : public MissatgesTest
{
};
} // namespace

// Descriptors are compared in both directions between the definitions and each variant, then the
// texts are compared across variants with the .STB file as reference.
TEST_F(TaulesReals, EveryTextIsDefinedAndEveryVariantDefinesTheSameMessages)
{
    std::vector<std::string> sets = Sets();
    // Without these two assertions an empty or wrong data directory would make the loops below
    // pass with nothing checked.
    ASSERT_TRUE(std::count(sets.begin(), sets.end(), "general"));
    ASSERT_TRUE(std::count(sets.begin(), sets.end(), "metadata"));
    for (const std::string &set : sets)
    {
        SCOPED_TRACE(set);
        Definicions d = LlegeixDST(DadesReals() / (set + ".DST"), set);
        // The streamed part is evaluated only when the expectation fails, so `front()` is not
        // called on an empty vector.
        EXPECT_TRUE(d.errors.empty()) << d.errors.front();
        std::map<std::string, std::map<std::string, std::string>> variants;
        for (const char *ext : {"STB", "sus", "sca", "ses"})
        {
            fs::path p = DadesReals() / (set + "." + ext);
            ASSERT_TRUE(fs::exists(p)) << p;
            std::vector<std::string> errors;
            variants[ext] = LlegeixSTB(p, errors);
            for (const std::string &e : errors)
                ADD_FAILURE() << e;
            for (const auto &[desc, text] : variants[ext])
            {
                EXPECT_TRUE(d.per_descriptor.count(desc))
                    << desc << " of " << p.filename() << " is not defined";
                EXPECT_FALSE(SemblaUtf8(text)) << p.filename() << " " << desc << " looks like UTF-8";
            }
            for (const auto &[desc, n] : d.per_descriptor)
                EXPECT_TRUE(variants[ext].count(desc))
                    << desc << " (" << n << ") has no text in " << p.filename();
        }
        for (const auto &[desc, angles] : variants["STB"])
        {
            // A descriptor absent from a variant is inserted here with an empty text; its absence
            // has already been reported above. The insertion goes into another map than the one
            // being iterated.
            EXPECT_EQ(variants["sus"][desc], angles) << desc << ": the default file is the English one";
            for (const char *ext : {"sca", "ses"})
                EXPECT_EQ(Formats(variants[ext][desc]), Formats(angles)) << desc << " in ." << ext;
        }
    }
}

TEST_F(TaulesReals, EverySetLoadsCleanlyInEveryLanguage)
{
    // Indexed by the language number, 0 to 2, as are the other tables of expected texts below.
    const char *noms[] = {"Catal\xE0", "English", "Castellano"};
    for (const std::string &set : Sets())
    {
        // These two are not started as programs of their own. Their messages are read through
        // every other set: 8039 or 1050 from the general range, 50000 from the metadata range.
        if (set == "general" || set == "metadata") continue;
        SCOPED_TRACE(set);
        // Emptied for each set, so that the check for no boxes at the end of the loop covers this
        // set alone.
        KxGravadoraBuida();
        ASSERT_EQ(
            IniciaStb(Windows(DadesReals() / (set + ".exe")).c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 8), 0);
        EXPECT_EQ(DonaIdiomaStb(), IDIOMA_ANGLES);
        for (int idioma = 0; idioma < 3; ++idioma)
        {
            ASSERT_EQ(AsseguraIdiomaStb(idioma), 1);
            EXPECT_STREQ(stb(0, 8039, idioma), noms[idioma]);
            EXPECT_STREQ(stb(0, 264, idioma),
                         std::vector<const char *>(
                             {"Mem\xF2ria insuficient", "Out of memory", "Memoria insuficiente"})[idioma]);
            // The names of the node types of a node file.
            const char *nodes[3][4] = {
                {"node t\xEDpic", "node de l\xEDnia", "node d'anell", "node final"},
                {"typical node", "line node", "ring node", "end node"},
                {"nodo t\xEDpico", "nodo de l\xEDnea", "nodo de anillo", "nodo final"}};
            // The four names have consecutive numbers, 1050 to 1053, in the order of the columns
            // of `nodes`.
            for (uint16_t k = 0; k < 4; ++k)
                EXPECT_STREQ(stb(0, static_cast<uint16_t>(1050 + k), idioma), nodes[idioma][k]);
        }
        // From here the last argument of `stb` is 3, which is expected to follow the language just
        // selected instead of naming one.
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_CATALA), 0);
        EXPECT_STREQ(stb(0, 40, 3), "Error d'escriptura al fitxer %s. Error de disc? Error de xarxa?");
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_CASTELLA), 0);
        // The literal is split after each \xBF because a hexadecimal escape takes every hex digit
        // that follows, and the E of "Error" would be read as one.
        EXPECT_STREQ(stb(0, 40, 3), "Error de escritura en el fichero %s. \xBF"
                                    "Error de disco? \xBF"
                                    "Error de red?");
        EXPECT_STREQ(stb(0, 50000, 3), "Metadatos");
        EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes().front();
    }
}
