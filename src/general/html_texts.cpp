/*
 * Rewrites short texts between HTML, XML, plain text and one-line ".rel" values, mostly inside the
 * caller's own buffer. The in-place functions either compact with a write position that stays
 * behind the reading one, or first build the result in a string or fill the buffer from its end.
 * Entity names and colour names come from constant tables searched from the start, and the colour
 * names end up in the same "#RRGGBB" parser as literal colours. Reading a page title ties several
 * pieces together: it finds the tags, joins the lines, cuts to size, replaces the entities and
 * converts the character set, in that order.
 */
#include "general/html_texts.h"

#include "general/charsets.h"
#include "general/file_system.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "general/xml_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// One entity and its character code. The table is searched linearly in both directions, by name
// and by code, so its order carries no meaning.
struct ENTITAT_HTML
{
    // Without the '&' and the ';'. Case counts: "Agrave" is 192 and "agrave" is 224.
    const char *nom;
    int codi;
};

// The entities of markup and those of HTML 4.01 for ISO 8859-1 ("nbsp" apart).
const ENTITAT_HTML EntitatsHTML[] = {
    {"quot", 34},    {"apos", 39},    {"lt", 60},      {"gt", 62},      {"amp", 38},     {"iexcl", 161},
    {"cent", 162},   {"pound", 163},  {"curren", 164}, {"yen", 165},    {"brvbar", 166}, {"sect", 167},
    {"uml", 168},    {"copy", 169},   {"ordf", 170},   {"laquo", 171},  {"not", 172},    {"shy", 173},
    {"reg", 174},    {"macr", 175},   {"deg", 176},    {"plusmn", 177}, {"sup2", 178},   {"sup3", 179},
    {"acute", 180},  {"micro", 181},  {"para", 182},   {"middot", 183}, {"cedil", 184},  {"sup1", 185},
    {"ordm", 186},   {"raquo", 187},  {"frac14", 188}, {"frac12", 189}, {"frac34", 190}, {"iquest", 191},
    {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194},  {"Atilde", 195}, {"Auml", 196},   {"Aring", 197},
    {"AElig", 198},  {"Ccedil", 199}, {"Egrave", 200}, {"Eacute", 201}, {"Ecirc", 202},  {"Euml", 203},
    {"Igrave", 204}, {"Iacute", 205}, {"Icirc", 206},  {"Iuml", 207},   {"ETH", 208},    {"Ntilde", 209},
    {"Ograve", 210}, {"Oacute", 211}, {"Ocirc", 212},  {"Otilde", 213}, {"Ouml", 214},   {"times", 215},
    {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219},  {"Uuml", 220},   {"Yacute", 221},
    {"THORN", 222},  {"szlig", 223},  {"agrave", 224}, {"aacute", 225}, {"acirc", 226},  {"atilde", 227},
    {"auml", 228},   {"aring", 229},  {"aelig", 230},  {"ccedil", 231}, {"egrave", 232}, {"eacute", 233},
    {"ecirc", 234},  {"euml", 235},   {"igrave", 236}, {"iacute", 237}, {"icirc", 238},  {"iuml", 239},
    {"eth", 240},    {"ntilde", 241}, {"ograve", 242}, {"oacute", 243}, {"ocirc", 244},  {"otilde", 245},
    {"ouml", 246},   {"divide", 247}, {"oslash", 248}, {"ugrave", 249}, {"uacute", 250}, {"ucirc", 251},
    {"uuml", 252},   {"yacute", 253}, {"thorn", 254},  {"yuml", 255},
};

// A colour name with its "#RRGGBB" text, kept as text so that ConverteixColorCSS can parse it like
// a colour typed by the user.
struct COLOR_CSS
{
    // The longest name, "lightgoldenrodyellow", has 20 letters and fills the 21 bytes with its
    // NUL; a longer one needs a larger array.
    char nom[21];
    char color[21];
};

// The named colours of CSS 3 ("gray" spellings, and "lightgrey").
const COLOR_CSS ColorsCSS[] = {
    {"aliceblue", "#F0F8FF"},
    {"antiquewhite", "#FAEBD7"},
    {"aqua", "#00FFFF"},
    {"aquamarine", "#7FFFD4"},
    {"azure", "#F0FFFF"},
    {"beige", "#F5F5DC"},
    {"bisque", "#FFE4C4"},
    {"black", "#000000"},
    {"blanchedalmond", "#FFEBCD"},
    {"blue", "#0000FF"},
    {"blueviolet", "#8A2BE2"},
    {"brown", "#A52A2A"},
    {"burlywood", "#DEB887"},
    {"cadetblue", "#5F9EA0"},
    {"chartreuse", "#7FFF00"},
    {"chocolate", "#D2691E"},
    {"coral", "#FF7F50"},
    {"cornflowerblue", "#6495ED"},
    {"cornsilk", "#FFF8DC"},
    {"crimson", "#DC143C"},
    {"cyan", "#00FFFF"},
    {"darkblue", "#00008B"},
    {"darkcyan", "#008B8B"},
    {"darkgoldenrod", "#B8860B"},
    {"darkgray", "#A9A9A9"},
    {"darkgreen", "#006400"},
    {"darkkhaki", "#BDB76B"},
    {"darkmagenta", "#8B008B"},
    {"darkolivegreen", "#556B2F"},
    {"darkorange", "#FF8C00"},
    {"darkorchid", "#9932CC"},
    {"darkred", "#8B0000"},
    {"darksalmon", "#E9967A"},
    {"darkseagreen", "#8FBC8B"},
    {"darkslateblue", "#483D8B"},
    {"darkslategray", "#2F4F4F"},
    {"darkturquoise", "#00CED1"},
    {"darkviolet", "#9400D3"},
    {"deeppink", "#FF1493"},
    {"deepskyblue", "#00BFFF"},
    {"dimgray", "#696969"},
    {"dodgerblue", "#1E90FF"},
    {"firebrick", "#B22222"},
    {"floralwhite", "#FFFAF0"},
    {"forestgreen", "#228B22"},
    {"fuchsia", "#FF00FF"},
    {"gainsboro", "#DCDCDC"},
    {"ghostwhite", "#F8F8FF"},
    {"gold", "#FFD700"},
    {"goldenrod", "#DAA520"},
    {"gray", "#808080"},
    {"green", "#008000"},
    {"greenyellow", "#ADFF2F"},
    {"honeydew", "#F0FFF0"},
    {"hotpink", "#FF69B4"},
    {"indianred", "#CD5C5C"},
    {"indigo", "#4B0082"},
    {"ivory", "#FFFFF0"},
    {"khaki", "#F0E68C"},
    {"lavender", "#E6E6FA"},
    {"lavenderblush", "#FFF0F5"},
    {"lawngreen", "#7CFC00"},
    {"lemonchiffon", "#FFFACD"},
    {"lightblue", "#ADD8E6"},
    {"lightcoral", "#F08080"},
    {"lightcyan", "#E0FFFF"},
    {"lightgoldenrodyellow", "#FAFAD2"},
    {"lightgreen", "#90EE90"},
    {"lightgrey", "#D3D3D3"},
    {"lightpink", "#FFB6C1"},
    {"lightsalmon", "#FFA07A"},
    {"lightseagreen", "#20B2AA"},
    {"lightskyblue", "#87CEFA"},
    {"lightslategray", "#778899"},
    {"lightsteelblue", "#B0C4DE"},
    {"lightyellow", "#FFFFE0"},
    {"lime", "#00FF00"},
    {"limegreen", "#32CD32"},
    {"linen", "#FAF0E6"},
    {"magenta", "#FF00FF"},
    {"maroon", "#800000"},
    {"mediumaquamarine", "#66CDAA"},
    {"mediumblue", "#0000CD"},
    {"mediumorchid", "#BA55D3"},
    {"mediumpurple", "#9370DB"},
    {"mediumseagreen", "#3CB371"},
    {"mediumslateblue", "#7B68EE"},
    {"mediumspringgreen", "#00FA9A"},
    {"mediumturquoise", "#48D1CC"},
    {"mediumvioletred", "#C71585"},
    {"midnightblue", "#191970"},
    {"mintcream", "#F5FFFA"},
    {"mistyrose", "#FFE4E1"},
    {"moccasin", "#FFE4B5"},
    {"navajowhite", "#FFDEAD"},
    {"navy", "#000080"},
    {"oldlace", "#FDF5E6"},
    {"olive", "#808000"},
    {"olivedrab", "#6B8E23"},
    {"orange", "#FFA500"},
    {"orangered", "#FF4500"},
    {"orchid", "#DA70D6"},
    {"palegoldenrod", "#EEE8AA"},
    {"palegreen", "#98FB98"},
    {"paleturquoise", "#AFEEEE"},
    {"palevioletred", "#DB7093"},
    {"papayawhip", "#FFEFD5"},
    {"peachpuff", "#FFDAB9"},
    {"peru", "#CD853F"},
    {"pink", "#FFC0CB"},
    {"plum", "#DDA0DD"},
    {"powderblue", "#B0E0E6"},
    {"purple", "#800080"},
    {"red", "#FF0000"},
    {"rosybrown", "#BC8F8F"},
    {"royalblue", "#4169E1"},
    {"saddlebrown", "#8B4513"},
    {"salmon", "#FA8072"},
    {"sandybrown", "#F4A460"},
    {"seagreen", "#2E8B57"},
    {"seashell", "#FFF5EE"},
    {"sienna", "#A0522D"},
    {"silver", "#C0C0C0"},
    {"skyblue", "#87CEEB"},
    {"slateblue", "#6A5ACD"},
    {"slategray", "#708090"},
    {"snow", "#FFFAFA"},
    {"springgreen", "#00FF7F"},
    {"steelblue", "#4682B4"},
    {"tan", "#D2B48C"},
    {"teal", "#008080"},
    {"thistle", "#D8BFD8"},
    {"tomato", "#FF6347"},
    {"turquoise", "#40E0D0"},
    {"violet", "#EE82EE"},
    {"wheat", "#F5DEB3"},
    {"white", "#FFFFFF"},
    {"whitesmoke", "#F5F5F5"},
    {"yellow", "#FFFF00"},
    {"yellowgreen", "#9ACD32"},
};

// In the order of comparison. A dotted entry is looked up by its extension, a suffix entry (kind
// letter, dot, extension) by the suffix itself.
const char *const ExtensionsCanoniques[] = {
    ".kxm",  ".kxz",  ".par",  ".dbf",  ".rel",  ".dsn",  ".mdb",  ".accdb", ".htm",  ".html", ".xml",
    ".vec",  ".dvc",  ".pnt",  ".dvt",  "T.dbf", "T.rel", ".arc",  ".dva",   "A.dbf", "A.rel", ".nod",
    ".dvn",  "N.dbf", "N.rel", ".pol",  ".dvp",  "P.dbf", "P.rel", ".img",   ".doc",  "I.rel", ".jpg",
    ".jpeg", "J.rel", ".jp2",  "2.rel", ".jpc",  ".j2c",  "C.rel", ".png",   "G.rel", ".sid",  "S.rel",
    ".bmp",  "B.rel", ".ecw",  "W.rel", ".rst",  ".rdc",  ".gif",  ".lst",   ".cor",  ".zip",  ".tif",
    ".tiff", ".shp",  ".bat",  ".txt",  ".ini",  ".exe",  ".kxzx",
};

// Size of the read buffer for titles: fgets brings at most 511 characters at a time, so a longer
// line arrives in several pieces.
const size_t MIDA_LINIA_TITOL = 512;

// Name for a character code, or null when the table has none, as for the codes 128 to 160.
const char *NomEntitat(unsigned char c)
{
    for (const ENTITAT_HTML &e : EntitatsHTML)
        if (e.codi == c) return e.nom;
    return nullptr;
}

// "<tag" and what follows without regard to case.
bool ComencaAmb(const char *text, const char *prefix)
{
    // The length compared is that of the prefix, so whatever follows it in the text does not
    // matter.
    return ComparaInsensibleN(text, prefix, strlen(prefix)) == 0;
}

// The first of the three spellings of a tag in the line, or null.
const char *CercaEtiquetaTitol(const char *linia, bool tancament)
{
    // Only these exact spellings count; a title tag with attributes is not recognised. All the
    // opening forms are 7 characters long, which DonaTitolHTML relies on to step over the tag.
    static const char *const obertures[] = {"<TITLE>", "<title>", "<Title>"};
    static const char *const tancaments[] = {"</TITLE>", "</title>", "</Title>"};
    const char *const *formes = tancament ? tancaments : obertures;
    const char *primer = nullptr;
    for (int i = 0; i < 3; i++)
    {
        const char *p = strstr(linia, formes[i]);
        // Keeps the match nearest to the start of the line, whichever spelling it has, and not the
        // first spelling that matches.
        if (p && (!primer || p < primer)) primer = p;
    }
    return primer;
}

// Entities replaced: "&nbsp;" by a blank, a known one by its character, any other by '_'. An
// '&' without ';' takes the rest of the text as its name.
std::string SubstitueixEntitats(const std::string &text)
{
    // Each entity shrinks to one character, so the result is never longer than the input.
    std::string r;
    for (size_t i = 0; i < text.size();)
    {
        if (text[i] != '&')
        {
            r += text[i++];
            continue;
        }
        size_t fi = text.find(';', i + 1);
        // In "a&lt;b" the '&' is at 1 and the ';' at 4, so the name is the 2 characters "lt" and
        // reading goes on at 5.
        std::string nom = text.substr(i + 1, fi == std::string::npos ? std::string::npos : fi - i - 1);
        if (nom == "nbsp")
            r += ' ';
        else
        {
            int codi = CodiEntitatHTML(nom.c_str());
            // Named codes above 127 arrive negative, and the cast gives the byte back: "eacute"
            // comes as -23, which is byte 233.
            r += codi == -1 ? '_' : static_cast<char>(codi);
        }
        i = fi == std::string::npos ? text.size() : fi + 1;
    }
    return r;
}

// Attribute lines of one tag (flag 1 of ConverteixHTMLATextPla).
void AtributsComLinies(const char *inici, const char *fi, int flags, std::string &sortida)
{
    // `inici` points to the '<' and `fi` to the '>' that ends the tag; nothing at or after `fi` is
    // read. For <a href="x" id=y> the output is "href=x id=y", or one attribute per CRLF-ended
    // line with HTML_TEXT_SALT_ATRIBUT.
    const char *p = inici + 1;
    // Noted before the loop below steps over the '/', since the line break for a closing tag is
    // decided at the very end.
    bool tancament = *p == '/';
    while (p < fi && (*p == '/' || *p == '?' || *p == '!'))
        p++;
    // Skips the tag name, which is not part of the output.
    while (p < fi && !strchr(" \t\r\n/>", *p))
        p++;
    bool primer = true;
    while (p < fi)
    {
        // '/' and '?' are skipped here too, so that the end of "<br />" or "<?xml ... ?>" does not
        // come out as an attribute.
        while (p < fi && strchr(" \t\r\n/?", *p))
            p++;
        if (p >= fi || *p == '>') break;
        const char *nom = p;
        while (p < fi && !strchr(" \t\r\n=/>", *p))
            p++;
        std::string atribut(nom, p);
        // Blanks are allowed on both sides of the '=' and are dropped: "a = b" is written as
        // "a=b".
        while (p < fi && strchr(" \t\r\n", *p))
            p++;
        if (p < fi && *p == '=')
        {
            p++;
            while (p < fi && strchr(" \t\r\n", *p))
                p++;
            atribut += '=';
            if (p < fi && (*p == '"' || *p == '\''))
            {
                // The value runs to the same kind of quote, so the other kind may appear inside
                // it. The enclosing quotes are not written.
                char cometa = *p++;
                const char *v = p;
                while (p < fi && *p != cometa)
                    p++;
                atribut.append(v, p);
                if (p < fi) p++;
            }
            else
            {
                const char *v = p;
                // An unquoted value ends at a blank or '>', but not at '/', so a path stays whole.
                while (p < fi && !strchr(" \t\r\n>", *p))
                    p++;
                atribut.append(v, p);
            }
        }
        // Without the line-break flag a blank goes between attributes, hence the test for the
        // first one; with the flag each attribute already ends in CRLF.
        if (!primer && !(flags & HTML_TEXT_SALT_ATRIBUT)) sortida += ' ';
        sortida += atribut;
        if (flags & HTML_TEXT_SALT_ATRIBUT) sortida += "\r\n";
        primer = false;
    }
    if (tancament && (flags & HTML_TEXT_SALT_TANCAMENT)) sortida += "\r\n";
}
} // namespace

// Looks up a name given without '&' and ';'. A null name gives -1, like an unknown one.
int CodiEntitatHTML(const char *nom)
{
    if (!nom) return -1;
    if (nom[0] == '#')
    {
        int codi;
        // Only decimal numbers are read: "#65" gives 65, while "#x41" gives -1. The number is
        // returned as it is, without the sign change that names go through below.
        return sscanf(nom + 1, "%d", &codi) == 1 ? codi : -1;
    }
    // The cast to signed char makes the result equal to the value of a signed char holding that
    // byte: 233 becomes -23, while "amp" stays 38.
    for (const ENTITAT_HTML &e : EntitatsHTML)
        if (strcmp(e.nom, nom) == 0) return static_cast<signed char>(e.codi);
    return -1;
}

// The named entity of a character, in a buffer that the next call reuses.
static const char *EntitatHTML(const char *text, size_t i)
{
    // One buffer per thread, so threads do not disturb each other. The longest names have 6
    // letters, so with '&', ';' and the NUL 9 of the 16 bytes are used.
    static thread_local char entitat[16];
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes below 161 other than the blank give null, so '<', '>' and '&' get no entity from here
    // even though the table holds theirs.
    const char *nom = c == ' ' ? "nbsp" : (c >= 161 ? NomEntitat(c) : nullptr);
    if (!nom) return nullptr;
    snprintf(entitat, sizeof entitat, "&%s;", nom);
    return entitat;
}

int PosaEntitatsHTML(char *text, size_t mida)
{
    // EntitatHTML only chooses the replacement; rewriting the buffer and keeping within `mida` is
    // left to EscapaEntitats.
    return EscapaEntitats(text, mida, EntitatHTML);
}

int DonaTitolHTML(const char *fitxer, char *sortida, const char *defecte, size_t mida)
{
    // With no room for even a NUL nothing is written, not even the default text.
    if (!sortida || mida == 0) return 1;
    char *linia = static_cast<char *>(malloc(MIDA_LINIA_TITOL));
    // A failed allocation and a null file name take the same path as a file that cannot be opened:
    // the default text and 1.
    FILE *f = linia && fitxer ? ObreFitxer(fitxer, "r") : nullptr;
    if (!f)
    {
        free(linia);
        CopiaCadenaLimitada(sortida, defecte ? defecte : "", mida);
        return 1;
    }
    const char *inici = nullptr;
    // Reads on until a piece holds an opening tag; `inici` then points inside `linia` and is valid
    // only until the next fgets.
    while (fgets(linia, MIDA_LINIA_TITOL, f))
        if ((inici = CercaEtiquetaTitol(linia, false)) != nullptr) break;
    if (!inici)
    {
        fclose(f);
        free(linia);
        return 1;
    }
    std::string titol;
    // Steps over the opening tag, 7 characters in each accepted spelling.
    inici += 7;
    while (true)
    {
        // The closing tag is looked for before anything is read, so a title that opens and closes
        // on one line is complete at once.
        const char *fi = CercaEtiquetaTitol(inici, true);
        if (fi)
        {
            titol.append(inici, fi);
            break;
        }
        std::string tros(inici);
        // The line break that ends the piece becomes a blank, so a title split after "Land" and
        // going on with "cover" reads "Land cover".
        if (!tros.empty()) tros.back() = ' ';
        titol += tros;
        // A title that is never closed keeps what was gathered up to the end of the file and still
        // counts as found.
        if (!fgets(linia, MIDA_LINIA_TITOL, f)) break;
        // fgets has overwritten the buffer, so the search restarts at its beginning.
        inici = linia;
    }
    fclose(f);
    free(linia);
    if (titol.size() + 1 > mida)
    {
        // Leaves room for the dots and the NUL: with `mida` 20, a title of 30 characters keeps 16,
        // plus "..." makes 19. With `mida` of 4 or less, a title that does not fit becomes empty.
        titol.resize(mida > 4 ? mida - 4 : 0);
        if (mida > 4) titol += "...";
    }
    // Done after the cut, which is possible because replacing entities cannot lengthen the text.
    titol = SubstitueixEntitats(titol);
    CopiaCadenaLimitada(sortida, titol.c_str(), mida);
    // Runs last, so that characters that came from entities are converted together with those read
    // from the file.
    TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text(sortida);
    return 0;
}

// One pass with two positions. Both replacements shorten the text (the marker from 9 characters to
// 1, \" from 2 to 1), so the write position never passes the reading one and no second buffer is
// needed.
char *ConverteixBrRELASaltLinia(char *text)
{
    if (!text) return text;
    const size_t lon_marca = strlen(SALT_LINIA_REL);
    char *e = text;
    for (const char *l = text; *l;)
    {
        if (ComparaInsensibleN(l, SALT_LINIA_REL, lon_marca) == 0)
        {
            *e++ = '\n';
            l += lon_marca;
        }
        else if (l[0] == '\\' && l[1] == '"')
        {
            *e++ = '"';
            l += 2;
        }
        else
            *e++ = *l++;
    }
    *e = '\0';
    return text;
}

// Measures first, cuts if needed and only then expands. The marker has 9 characters, so each LF
// adds 8: "a\nb" has 3 and needs 3 + 8 + 1 = 12 bytes.
char *ConverteixSaltLiniaABrREL(char *text, size_t mida)
{
    if (!text || mida == 0) return text;
    const size_t lon_marca = strlen(SALT_LINIA_REL);
    size_t n = strnlen(text, mida);
    // No NUL within `mida` bytes: the length is unknown, so the text is returned untouched.
    if (n >= mida) return text;
    size_t salts = static_cast<size_t>(ComptaCaracter(text, '\n'));
    if (n + salts * (lon_marca - 1) + 1 > mida)
    {
        // First cut, to `mida` less one marker. With `mida` 12, "ab\ncd" would need 14 bytes and
        // is cut to its first 3 characters, "ab\n".
        if (n > (mida > lon_marca ? mida - lon_marca : 0))
            text[mida > lon_marca ? mida - lon_marca : 0] = '\0';
        // What still does not fit is cut at the first line break that would overflow.
        size_t lon = 0, i = 0;
        for (; text[i]; i++)
        {
            size_t afegit = text[i] == '\n' ? lon_marca : 1;
            // Counts the expanded length and stops before the character that would not leave room
            // for the NUL. In the same example "ab" takes 2 and the LF 9, and 11 + 1 fits in 12,
            // so the LF stays.
            if (lon + afegit + 1 > mida) break;
            lon += afegit;
        }
        text[i] = '\0';
    }
    // Both counts are taken again, because the cut may have removed characters and line breaks.
    n = strlen(text);
    salts = static_cast<size_t>(ComptaCaracter(text, '\n'));
    size_t e = n + salts * (lon_marca - 1);
    text[e] = '\0';
    // Goes from the end to the start, since the text grows: writing forwards would overwrite
    // characters not yet read. The test decrements after comparing, so the unsigned index stops
    // properly at 0.
    for (size_t l = n; l-- > 0;)
    {
        if (text[l] == '\n')
        {
            e -= lon_marca;
            memcpy(text + e, SALT_LINIA_REL, lon_marca);
        }
        else
            text[--e] = text[l];
    }
    return text;
}

int DesembolcallaHTML(char *text, size_t mida)
{
    if (!text) return 0;
    // The page must begin with the tag itself; even a leading blank makes it plain text to be
    // escaped.
    if (!ComencaAmb(text, "<html>"))
    {
        EscapaTextXML(text, mida);
        return 0;
    }
    const char *marcs[2][2] = {{"<html>", "</html>"}, {"<pre>", "</pre>"}};
    // The order matters: <pre> is tested on what is left after <html> has gone, so
    // "<html><pre>a</pre></html>" ends as "a". A <pre> that does not come first then stays.
    for (auto &marc : marcs)
    {
        size_t lon_obertura = strlen(marc[0]), lon_tancament = strlen(marc[1]);
        if (!ComencaAmb(text, marc[0])) continue;
        // The + 1 moves the NUL along with the text.
        memmove(text, text + lon_obertura, strlen(text + lon_obertura) + 1);
        size_t n = strlen(text);
        // Trailing blanks are skipped only to find the closing tag. If the tag is there they go
        // with it; if not, the text keeps them.
        while (n > 0 && strchr(" \t\r\n", text[n - 1]))
            n--;
        if (n >= lon_tancament && ComparaInsensibleN(text + n - lon_tancament, marc[1], lon_tancament) == 0)
            text[n - lon_tancament] = '\0';
    }
    return 0;
}

// Copies text and drops or rewrites tags one at a time into a separate string. Entities are left
// as they are.
char *ConverteixHTMLATextPla(char *text, int flags)
{
    if (!text) return text;
    const char *p = text;
    bool xml = false;
    if (strncmp(p, "<?xml version=", 14) == 0)
    {
        // An XML declaration is skipped with the one line break that follows it. When its '>' is
        // missing, nothing is left to convert.
        const char *g = strchr(p, '>');
        p = g ? g + 1 : p + strlen(p);
        if (p[0] == '\r' && p[1] == '\n')
            p += 2;
        else if (p[0] == '\n')
            p++;
        // In XML a <p> or <br> is an element like the others, so they bring no line breaks below.
        xml = true;
    }
    std::string sortida;
    while (*p)
    {
        if (*p != '<')
        {
            // When tags become attribute lines, the line breaks of the source are dropped, so
            // those in the output come from the tags and the flags.
            if (!(flags & HTML_TEXT_ATRIBUTS) || (*p != '\r' && *p != '\n')) sortida += *p;
            p++;
            continue;
        }
        // A '<' in last place is not searched further and is treated as a tag without an end.
        const char *g = p[1] ? strchr(p, '>') : nullptr;
        if (!g)
        {
            // A '<' that ends the text or a tag that is never closed ends the work.
            sortida += p;
            break;
        }
        // Takes the whole run of '>' as the end of the tag, so that none of them is left over as
        // text.
        while (g[1] == '>')
            g++;
        // Attribute mode takes every tag, so the <br> and <p> rules apply only without it.
        // HTML_TEXT_SALT_TANCAMENT is then handled inside AtributsComLinies.
        if (flags & HTML_TEXT_ATRIBUTS)
            AtributsComLinies(p, g, flags, sortida);
        else if (!xml && (ComencaAmb(p, "<br>") || ComencaAmb(p, "<br ")))
            sortida += "\r\n";
        else if (!xml && (ComencaAmb(p, "<p>") || ComencaAmb(p, "<p ")))
            sortida += "\r\n\r\n";
        else if ((flags & HTML_TEXT_SALT_TANCAMENT) && p[1] == '/')
            sortida += "\r\n";
        p = g + 1;
    }
    memcpy(text, sortida.c_str(), sortida.size() + 1);
    return text;
}

// With the tag "<a ", the text "x<a b>>c>d" becomes "b>c". An absent tag, or one that is never
// closed, gives the empty text.
char *ExtreuAtributsEtiqueta(char *text, const char *etiqueta)
{
    if (!text) return text;
    const char *p = etiqueta ? CercaSubcadenaInsensible(text, etiqueta) : nullptr;
    if (!p)
    {
        text[0] = '\0';
        return text;
    }
    const char *l = p + strlen(etiqueta);
    // Writes from the start of the same buffer; reading begins at or after that point and advances
    // at least as fast.
    char *e = text;
    while (*l)
    {
        if (*l == '>')
        {
            // A '>' with no other after it closes the tag; a pair is written as one '>' and
            // reading goes on.
            if (l[1] != '>')
            {
                *e = '\0';
                return text;
            }
            *e++ = '>';
            l += 2;
            continue;
        }
        *e++ = *l++;
    }
    text[0] = '\0';
    return text;
}

// True only when the tag is found and also closed, with the same rule for ">>" as
// ExtreuAtributsEtiqueta.
bool ConteEtiqueta(const char *text, const char *etiqueta)
{
    if (!text || !etiqueta) return false;
    const char *p = CercaSubcadenaInsensible(text, etiqueta);
    if (!p) return false;
    for (p += strlen(etiqueta); *p; p++)
    {
        if (*p != '>') continue;
        if (p[1] != '>') return true;
        // Steps over the second '>' of a pair, so that it is not taken for the closing one.
        p++;
    }
    return false;
}

int ValorParellHex(const char *dos_caracters)
{
    if (!dos_caracters) return -1;
    int valor = 0;
    for (int i = 0; i < 2; i++)
    {
        // A NUL in first place returns -1 before the second character is read, so a short text is
        // not overrun.
        char c = dos_caracters[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return -1;
        // "7F" gives 7 and then 7 * 16 + 15 = 127.
        valor = valor * 16 + d;
    }
    return valor;
}

int ConverteixColorCSS(uint32_t *color, const char *text)
{
    // Cleared before any check, so every failure leaves the colour at 0.
    if (color) *color = 0;
    if (!color || !text) return 1;
    for (const COLOR_CSS &c : ColorsCSS)
        if (ComparaInsensible(c.nom, text) == 0)
        {
            // A known name is swapped for its "#RRGGBB" text and goes through the parsing below.
            text = c.color;
            break;
        }
    // Needs six characters after the '#', so the short form "#F00" is refused; what follows the
    // sixth is ignored.
    if (text[0] != '#' || strnlen(text + 1, 6) < 6) return 1;
    // For "#FF8000" red is 255, green 128 and blue 0, which are stored as 0x0080FF.
    int r = ValorParellHex(text + 1), g = ValorParellHex(text + 3), b = ValorParellHex(text + 5);
    if (r < 0 || g < 0 || b < 0) return 1;
    *color = static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
    return 0;
}

char *FormataColorHTML(char *sortida, uint32_t color)
{
    if (!sortida) return sortida;
    // Takes red from the low byte, so 0x0080FF gives "#FF8000". The top byte is ignored, and the 7
    // characters and the NUL fill the 8 bytes.
    snprintf(sortida, 8, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return sortida;
}

const char *DonaExtensioCanonica(const char *text)
{
    if (!text) return "";
    // Makes ".dbf" and "dbf" equal. A text that starts with two dots keeps them and matches
    // nothing.
    if (text[0] == '.' && text[1] != '.') text++;
    for (const char *e : ExtensionsCanoniques)
    {
        // Dotted entries are compared without their dot and the others whole: "DBF" gives ".dbf"
        // and "t.dbf" gives "T.dbf". The result points into the constant table and must not be
        // freed.
        const char *clau = e[0] == '.' ? e + 1 : e;
        if (ComparaInsensible(clau, text) == 0) return e;
    }
    return "";
}
