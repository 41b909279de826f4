// The generated program tree. Its proportions follow an installed tree of this kind (a
// distribution's Python packages: 8,990 files in 880 folders, 180 MB, zlib -6 ratio 3.0; text
// 60 % of the files at ratio 4.2, compiled and data files 37 % at 2.8, machine code 2 % of the
// files but 29 % of the bytes at 2.8, compressed files at 1.0-1.2), scaled to 123 MB: sizes
// log-normal by kind, folders of very unequal counts of files, files grouped by folder in the
// order a folder walk gives.
#include "package_tree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <utility>

namespace kxbench
{
namespace
{
namespace fs = std::filesystem;

// Counts per copy: PlaCopia makes this many folders and kFitxers files each time it is called, so
// a tree of size 4 has 2,400 folders and 39,600 files.
const int kCarpetes = 600;         // folders of the tree of size 1, top folders included
const int kFitxers = 9900;         // files
// A target, not a sum of the table in kTipus: EscriuArbrePrograma scales the drawn sizes of each
// copy to it, then drops the fractions of a byte, so the real total falls slightly short.
const double kBytes = 123000000.0; // their bytes

// How often a text says again what it has said: the compressibility of each kind.
const unsigned kFontNoms = 60;
// Chances, drawn at each step of a generator, of copying something earlier instead of making
// something new. Raising one makes its kind more compressible and so shifts what the benchmarks
// measure.
const double kProsaRepeticio = 0.65, kFontRepeticio = 0.35, kMarquesRepeticio = 0.7;
const double kCompilatRepeticio = 0.3, kMaquinaRepeticio = 0.28;
const uint32_t kImatgeSoroll = 2;

// Only the engine's own output, whose sequence the standard fixes (each library has its own
// distributions).
class ATZAR
{
  public:
    explicit ATZAR(uint32_t llavor) : g_(llavor) {}
    uint32_t operator()() { return static_cast<uint32_t>(g_()); }
    // In [0, n).
    uint32_t Enter(uint32_t n) { return static_cast<uint32_t>((uint64_t{(*this)()} * n) >> 32); }
    // In (0, 1).
    double Unitat() { return ((*this)() + 0.5) / 4294967296.0; }
    // Takes one number from the sequence whatever p is. Adding, dropping or moving any draw
    // changes everything drawn after it from the same ATZAR.
    bool Prob(double p) { return Unitat() < p; }
    double Normal()
    {
        // Box-Muller: two uniform draws give one normal value. Unitat never returns 0, so the
        // logarithm stays finite.
        const double u = Unitat(), v = Unitat();
        return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
    }
    // A log-normal size by its median and spread.
    double Mida(double mediana, double sigma, double maxim)
    {
        // The median times e^(sigma * normal), cut at maxim. With median 400 and sigma 1.5, a
        // normal value of 0 gives 400 and a value of 1 gives about 1793. There is no lower bound,
        // so a result below 1 becomes 0 once a caller casts it to an integer.
        return std::min(mediana * std::exp(sigma * Normal()), maxim);
    }
    uint8_t Byte() { return static_cast<uint8_t>((*this)() >> 24); }

  private:
    std::mt19937 g_;
};

// Choice by rank with weights 1 / (rank + 1)^s: a few frequent items and a long tail, as the words
// of a text or the instructions of a program.
class ZIPF
{
  public:
    ZIPF(size_t n, double s)
    {
        acum_.reserve(n);
        double t = 0;
        // acum_ holds running totals, not single weights, so it rises steadily and can be searched
        // by halving.
        for (size_t r = 0; r < n; ++r) acum_.push_back(t += std::pow(r + 1.0, -s));
    }
    size_t operator()(ATZAR &a) const
    {
        // Finds the first running total above a uniform point. For n = 3 and s = 1 the totals are
        // 1, 1.5 and 1.83; a draw of 0.7 gives the point 1.28, hence rank 1.
        const size_t r = std::upper_bound(acum_.begin(), acum_.end(), a.Unitat() * acum_.back()) - acum_.begin();
        // Rounding can bring the product up to the last total, where upper_bound returns the end;
        // the clamp keeps the rank a valid index.
        return std::min(r, acum_.size() - 1);
    }
    size_t Mida() const { return acum_.size(); }

  private:
    std::vector<double> acum_;
};

// Words made of syllables, the short ones first so that the frequent words are the short ones.
std::vector<std::string> Vocabulari(ATZAR &a, size_t n)
{
    // The lengths of these three tables are repeated as the bounds 22, 9 and 10 of the draws below
    // and must change with them. The empty strings in finals leave three words in ten without an
    // ending.
    static const char *inicis[] = {"b", "c", "d", "f", "g", "l", "m", "n", "p", "r", "s",
                                   "t", "v", "x", "ll", "ny", "qu", "tr", "pl", "gr", "st", "ch"};
    static const char *vocals[] = {"a", "e", "i", "o", "u", "ai", "ei", "ou", "ia"};
    static const char *finals[] = {"", "", "", "n", "r", "s", "l", "t", "x", "ng"};
    std::set<std::string> fetes;
    std::vector<std::string> v;
    // Repeated words do not count, so the loop ends only when n different ones exist; n must stay
    // well below what the syllables can form.
    while (v.size() < n)
    {
        // One to four syllables. With at most four letters a syllable and two for the ending, a
        // word has at most 18 letters.
        const unsigned sil = 1 + a.Enter(3) + (a.Prob(0.3) ? 1 : 0);
        std::string w;
        for (unsigned i = 0; i < sil; ++i)
        {
            w += inicis[a.Enter(22)];
            w += vocals[a.Enter(9)];
        }
        w += finals[a.Enter(10)];
        if (fetes.insert(w).second) v.push_back(w);
    }
    // The sort must be stable: words of equal length keep the order they were drawn in, whereas
    // std::sort would leave that order to the library and with it the rank of each word.
    std::stable_sort(v.begin(), v.end(), [](const std::string &x, const std::string &y) { return x.size() < y.size(); });
    return v;
}

// The shared words and their frequencies. A rank from zipf is used directly as an index into
// paraules, so both must be built with the same count, here 6000.
struct VOCABULARI
{
    std::vector<std::string> paraules;
    ZIPF zipf;
    explicit VOCABULARI(ATZAR &a) : paraules(Vocabulari(a, 6000)), zipf(6000, 1.05) {}
    const std::string &Paraula(ATZAR &a) const { return paraules[zipf(a)]; }
    // A name of one to three words.
    std::string Nom(ATZAR &a, char unio = '_') const
    {
        std::string n = Paraula(a);
        // Half the names have one word, a quarter two and a quarter three. The longest possible is
        // 3 * 18 + 2 = 56 bytes, which CodiCompilat relies on to store a name's length in one
        // byte.
        for (int i = 0; i < 2 && a.Prob(0.5); ++i) n += unio + Paraula(a);
        return n;
    }
};

// Low byte first whatever the machine's own order, so 0x1234 is written as 34 12. Higher bits of v
// are dropped, which Posa32 uses to pass its value unmasked.
void Posa16(std::string &s, uint32_t v)
{
    s += static_cast<char>(v);
    s += static_cast<char>(v >> 8);
}
void Posa32(std::string &s, uint32_t v)
{
    Posa16(s, v);
    Posa16(s, v >> 16);
}
void Posa64(std::string &s, uint64_t v)
{
    Posa32(s, static_cast<uint32_t>(v));
    Posa32(s, static_cast<uint32_t>(v >> 32));
}
// Pads to a multiple of a counted from the start of s: 61 bytes with a = 8 get 3 more, 64 get
// none. a must not be 0.
void Alinea(std::string &s, size_t a, char c = 0)
{
    while (s.size() % a) s += c;
}

// Says again a piece of what the file already holds, as real files repeat their own sequences:
// 4 to `maxim` bytes from a distance mostly short.
void Repeteix(ATZAR &a, std::string &s, uint32_t maxim)
{
    // Nothing is added while the file is this short. Callers must therefore have another way to
    // grow s, or their loops would not end.
    if (s.size() < 64) return;
    // Lies between 1 and the current size, so the copy starts inside s.
    const size_t distancia = 1 + std::min<size_t>(s.size() - 1, static_cast<size_t>(a.Mida(400, 1.5, 32000)));
    // maxim must be at least 4; with 24 the length is 4 to 24.
    const uint32_t n = 4 + a.Enter(maxim - 3);
    const size_t origen = s.size() - distancia;
    // One byte at a time, because the piece may be longer than the distance and then reads bytes
    // this loop has just added: "ab" at distance 2 for 5 bytes adds "ababa". A single append of a
    // substring would stop at the old end.
    for (uint32_t i = 0; i < n; ++i) s += s[origen + i];
}

// Pieces already written, to be written again: the recent ones most often.
class MEMORIA
{
  public:
    // Tria needs at least one piece, since its size() - 1 would wrap on an empty list; asking for
    // four also gives it some choice. Callers test this before they call Tria.
    bool Te() const { return peces_.size() >= 4; }
    const std::string &Tria(ATZAR &a) const
    {
        // Counts back from the newest piece, clamped to the oldest. With 10 pieces, a draw of 4.7
        // gives k = 4 and so the piece at index 5.
        const size_t k = std::min<size_t>(static_cast<size_t>(a.Mida(4, 1.5, 1e9)), peces_.size() - 1);
        return peces_[peces_.size() - 1 - k];
    }
    // Callers save only new pieces, never one they got from Tria, so the list holds no entries
    // made by repetition. Saving may move the strings, which ends the life of a reference returned
    // by Tria.
    void Desa(const std::string &p) { peces_.push_back(p); }

  private:
    std::vector<std::string> peces_;
};

// ---- text ---------------------------------------------------------------------------------------

// Prose wrapped at 76 columns, in paragraphs; its phrases come back as a text's do.
void Prosa(ATZAR &a, const VOCABULARI &v, size_t mida, std::string &s)
{
    MEMORIA frases;
    size_t columna = 0;
    // Adds one word with the separator it needs: a line break if it would not fit, nothing at the
    // start of a line, else a space. At column 70 a word of 5 letters still fits and one of 6 goes
    // to the next line.
    auto Posa = [&](const std::string &w)
    {
        if (columna + w.size() + 1 > 76)
        {
            s += '\n';
            columna = 0;
        }
        else if (columna)
        {
            s += ' ';
            ++columna;
        }
        s += w;
        columna += w.size();
    };
    while (s.size() < mida)
    {
        for (unsigned trossos = 1 + a.Enter(4); trossos > 0; --trossos)
        {
            std::string tros;
            if (frases.Te() && a.Prob(kProsaRepeticio))
                tros = frases.Tria(a);
            else
            {
                // Two to six words joined by single spaces, with none at the end; the splitting
                // below depends on that form.
                for (unsigned k = 2 + a.Enter(5); k > 0; --k) tros += v.Paraula(a) + (k > 1 ? " " : "");
                frases.Desa(tros);
            }
            // The phrase is placed word by word, so a repeated one is wrapped afresh for the
            // column it now starts at. For the last word find returns npos and the minimum turns
            // that into the end of the phrase.
            size_t i = 0;
            while (i < tros.size())
            {
                const size_t j = std::min(tros.find(' ', i), tros.size());
                Posa(tros.substr(i, j - i));
                i = j + 1;
            }
            // Only between the pieces of a sentence; the last one is followed by the full stop.
            if (trossos > 1 && a.Prob(0.2)) s += ',';
        }
        s += '.';
        ++columna;
        if (a.Prob(0.15))
        {
            s += "\n\n";
            columna = 0;
        }
    }
}

// Program source: indented lines of keywords, the file's own names, signs, numbers, strings and
// comments; lines and their pieces come back as a program's do.
void Font(ATZAR &a, const VOCABULARI &v, size_t mida, std::string &s)
{
    static const char *claus[] = {"if",     "return", "self",  "def",    "for",   "in",      "not",    "None",
                                  "else:",  "import", "from",  "class",  "int",   "const",   "while",  "and",
                                  "or",     "True",   "False", "elif",   "try:",  "except",  "static", "void",
                                  "struct", "char",   "break", "lambda", "yield", "#define", "with",   "raise"};
    static const char *signes[] = {" = ", "(", ")", ", ", ".", ":", " + ", "[", "]",
                                   " == ", " - ", "->", ";", " * ", " {", "}", " != ", " < "};
    // The counts 32 and 18 are the lengths of claus and signes, whose order is their order of
    // frequency.
    const ZIPF zc(32, 1.1), zs(18, 1.0);
    std::vector<std::string> noms(12 + a.Enter(kFontNoms));
    for (auto &n : noms) n = v.Nom(a);
    const ZIPF zn(noms.size(), 1.1);
    MEMORIA linies;
    int nivell = 0;
    while (s.size() < mida)
    {
        // The depth moves by -1, 0 or +1 a line and stays within 0 to 6. The cast to int matters:
        // unsigned, 0 + 0 - 1 would wrap instead of being clamped to 0.
        nivell = std::clamp(nivell + static_cast<int>(a.Enter(3)) - 1, 0, 6);
        // The indent is written apart from the line and not saved with it, so a repeated line
        // takes the depth of its new place.
        s.append(4 * nivell, ' ');
        if (linies.Te() && a.Prob(kFontRepeticio))
        {
            s += linies.Tria(a);
            continue;
        }
        std::string l;
        // Out of 100 lines about 10 are comments, 4 (values 10 to 13) have no text, and the rest
        // are code.
        const uint32_t t = a.Enter(100);
        if (t < 10)
        {
            l += "# ";
            for (unsigned i = 3 + a.Enter(10); i > 0; --i) l += v.Paraula(a) + (i > 1 ? " " : "");
        }
        else if (t >= 14)
            for (unsigned i = 2 + a.Enter(8); i > 0; --i)
            {
                const uint32_t r = a.Enter(100);
                if (r < 28)
                    l += claus[zc(a)];
                else if (r < 68)
                    l += noms[zn(a)];
                else if (r < 88)
                {
                    l += signes[zs(a)];
                    // Signs carry their own spaces, so this skips the space added after the other
                    // pieces.
                    continue;
                }
                else if (r < 94)
                    l += std::to_string(a.Prob(0.7) ? a.Enter(17) : a.Enter(100000));
                else
                {
                    l += '\'';
                    for (unsigned k = 1 + a.Enter(4); k > 0; --k) l += v.Paraula(a) + (k > 1 ? " " : "");
                    l += '\'';
                }
                if (i > 1) l += ' ';
            }
        l += '\n';
        // Saved with its line break, so a repeated line is complete when it is appended.
        linies.Desa(l);
        s += l;
    }
}

// Marked-up text: nested elements with attributes and a little text, the same forms over again.
void Marques(ATZAR &a, const VOCABULARI &v, size_t mida, std::string &s)
{
    std::vector<std::string> etiquetes(6 + a.Enter(35)), atributs(4 + a.Enter(17));
    for (auto &e : etiquetes) e = v.Paraula(a);
    for (auto &e : atributs) e = v.Paraula(a);
    const ZIPF ze(etiquetes.size(), 1.1), za(atributs.size(), 1.1);
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    MEMORIA elements;
    // Indexes into etiquetes of the elements still open, the innermost last, so that a closing tag
    // names the right one. Those still open when the size is reached are left open.
    std::vector<size_t> obertes;
    while (s.size() < mida)
    {
        s.append(2 * obertes.size(), ' ');
        if (!obertes.empty() && a.Prob(0.3))
        {
            s += "</" + etiquetes[obertes.back()] + ">\n";
            obertes.pop_back();
            continue;
        }
        // Saved elements open and close on their own line, so repeating one leaves the nesting as
        // it was.
        if (elements.Te() && a.Prob(kMarquesRepeticio))
        {
            s += elements.Tria(a);
            continue;
        }
        const size_t e = ze(a);
        std::string l = '<' + etiquetes[e];
        for (unsigned k = a.Enter(4); k > 0; --k)
        {
            l += ' ' + atributs[za(a)] + "=\"";
            l += a.Prob(0.5) ? std::to_string(a.Enter(a.Prob(0.5) ? 10 : 100000)) : v.Paraula(a);
            l += '"';
        }
        // An element left open is not saved in elements, as each repetition would then open one
        // more without recording it in obertes. Nesting stops at 8.
        if (obertes.size() < 8 && a.Prob(0.35))
        {
            s += l + ">\n";
            obertes.push_back(e);
            continue;
        }
        l += '>';
        for (unsigned k = a.Enter(9); k > 0; --k) l += v.Paraula(a) + (k > 1 ? " " : "");
        l += "</" + etiquetes[e] + ">\n";
        elements.Desa(l);
        s += l;
    }
}

// ---- data ---------------------------------------------------------------------------------------

// Fixed records: counters, small integers and reals that drift, names padded with zeros, flags.
void Registres(ATZAR &a, const VOCABULARI &v, size_t mida, std::string &s)
{
    enum { COMPTADOR, PETIT, REAL, NOM, BANDERA, CLAU };
    struct CAMP
    {
        int tipus;
        uint32_t amplada;
        double valor;
    };
    // Three to ten fields, chosen once for the whole file. Each field keeps its width, so the
    // records have equal length and repeat at a fixed distance, which a compressor can use.
    std::vector<CAMP> camps(3 + a.Enter(8));
    // Kinds of field by weight: counters and small numbers most, keys that look random least.
    static const int pesos[] = {COMPTADOR, COMPTADOR, PETIT, PETIT, PETIT, REAL, REAL, NOM, NOM, BANDERA, CLAU};
    // amplada is 8, 12, 16, 20 or 24 and matters only to names. valor is the starting point from
    // which the numeric fields drift.
    for (auto &c : camps)
        c = {pesos[a.Enter(11)], 8 + 4 * a.Enter(5), static_cast<double>(a.Enter(1000))};
    Posa32(s, 0x4B584442u);
    Posa32(s, static_cast<uint32_t>(camps.size()));
    // The size is tested between records, so the last one is written whole and cut later by
    // Contingut.
    while (s.size() < mida)
        for (auto &c : camps)
            switch (c.tipus)
            {
            case COMPTADOR:
                c.valor += 1 + (a.Prob(0.1) ? a.Enter(20) : 0);
                Posa32(s, static_cast<uint32_t>(c.valor));
                break;
            case PETIT:
                // A step of -3 to +3; the upper limit keeps the value within the 16 bits written.
                c.valor = std::clamp(c.valor + static_cast<int>(a.Enter(7)) - 3, 0.0, 60000.0);
                Posa16(s, static_cast<uint32_t>(c.valor));
                break;
            case REAL:
            {
                // Measures to a quarter of a unit.
                c.valor += 0.25 * (static_cast<int>(a.Enter(9)) - 4);
                const float f = static_cast<float>(c.valor);
                uint32_t b;
                // Copies the bits of the float so that Posa32 can write them in the same byte
                // order as the integers.
                memcpy(&b, &f, 4);
                Posa32(s, b);
                break;
            }
            case NOM:
            {
                std::string n = v.Paraula(a);
                // Pads a short word with zeros and cuts a long one, since the field's width is
                // fixed.
                n.resize(c.amplada, '\0');
                s += n;
                break;
            }
            case BANDERA:
                s += static_cast<char>(a.Prob(0.8) ? 1 : a.Enter(8));
                break;
            default:
                Posa32(s, a());
                break;
            }
}

// Compiled program text: opcodes with their small arguments, names and constants.
void CodiCompilat(ATZAR &a, const VOCABULARI &v, size_t mida, std::string &s)
{
    const ZIPF zo(60, 1.1), zr(40, 1.2);
    std::vector<std::string> noms(8 + a.Enter(80));
    for (auto &n : noms) n = v.Nom(a);
    const ZIPF zn(noms.size(), 1.0);
    s += "\x55\x0d\x0d\x0a";
    Posa32(s, 0);
    Posa64(s, a());
    while (s.size() < mida)
    {
        // While the file has under 64 bytes Repeteix adds nothing, and the loop simply draws
        // again.
        if (a.Prob(kCompilatRepeticio))
        {
            Repeteix(a, s, 24);
            continue;
        }
        const uint32_t r = a.Enter(100);
        if (r < 72)
        {
            // 37 is odd, so the 60 ranks give 60 different bytes: rank 0 gives 11, rank 1 gives
            // 48, rank 7 gives 270, kept as 14. The frequent opcodes are thus spread over the byte
            // range rather than being the lowest values.
            s += static_cast<char>((zo(a) * 37 + 11) & 0xFF);
            s += static_cast<char>(zr(a));
        }
        else if (r < 88)
        {
            const std::string &n = noms[zn(a)];
            s += a.Prob(0.7) ? '\xDA' : 'z';
            // One byte is enough, as a name from VOCABULARI::Nom has at most 56.
            s += static_cast<char>(n.size());
            s += n;
        }
        else if (r < 96)
        {
            s += 'i';
            Posa32(s, a.Prob(0.7) ? a.Enter(256) : a());
        }
        else
        {
            s += 'g';
            Posa32(s, a());
            Posa32(s, a());
        }
    }
}

// An uncompressed picture: three channels of smooth gradients with noise.
void Imatge(ATZAR &a, size_t mida, std::string &s)
{
    // A width of 64 to 511 pixels. soroll is 1 or 2, and as Enter(1) is always 0, a picture with 1
    // has no noise.
    const uint32_t amplada = 64 + a.Enter(448), soroll = 1 + a.Enter(kImatgeSoroll);
    uint32_t fx[3], fy[3], fase[3];
    for (int c = 0; c < 3; ++c)
    {
        fx[c] = a.Enter(8);
        fy[c] = a.Enter(8);
        fase[c] = a.Enter(256);
    }
    s += "BM";
    Posa32(s, static_cast<uint32_t>(mida));
    Posa32(s, 0);
    Posa32(s, 54);
    Posa32(s, 40);
    Posa32(s, amplada);
    // Fills the header with zeros up to byte 54, where the pixels begin. If mida is smaller, no
    // row is written and Contingut cuts the header.
    s.resize(54, '\0');
    // Tested once a row, so rows are whole and the file may run over by up to 3 * 511 bytes before
    // it is cut.
    for (uint32_t y = 0; s.size() < mida; ++y)
        for (uint32_t x = 0; x < amplada; ++x)
            for (int c = 0; c < 3; ++c)
                s += static_cast<char>(((x * fx[c] + y * fy[c]) >> 4) + fase[c] + a.Enter(soroll));
}

// ---- machine code -------------------------------------------------------------------------------

// An executable of sections: symbols, their names, relocations, code, constants and pointers.
class CODI_MAQUINA
{
  public:
    // Keeps references only, so the generator and the vocabulary must outlive the object;
    // Contingut uses it as a temporary within one statement.
    CODI_MAQUINA(ATZAR &a, const VOCABULARI &v) : a_(a), v_(v) {}

    void Escriu(size_t mida, std::string &s)
    {
        std::vector<std::string> noms(40 + a_.Enter(400));
        for (auto &n : noms)
        {
            n = a_.Prob(0.4) ? "_ZN" : "";
            n += v_.Nom(a_);
        }
        // The literal is split because a hexadecimal escape takes as many digits as follow it, and
        // the E of ELF would be read as one.
        s += "\x7F" "ELF\x02\x01\x01";
        s.resize(16, '\0');
        Posa16(s, 3);
        Posa16(s, 62);
        Posa32(s, 1);
        for (int i = 0; i < 6; ++i) Posa64(s, a_.Enter(1 << 20));
        Alinea(s, 4096);
        const size_t inici = s.size();
        const size_t cos = mida > inici ? mida - inici : 0;
        // The end of a section as a share of the body. The maximum matters when the earlier
        // sections or their padding have already passed that point: the result is never below the
        // current size, so the section gets little or nothing, and Constants can subtract the two
        // without wrapping.
        auto Fins = [&](double part) { return std::max(s.size(), inici + static_cast<size_t>(part * cos)); };
        Simbols(noms, Fins(0.06), s);
        Alinea(s, 8);
        Noms(noms, Fins(0.12), s);
        Alinea(s, 8);
        Relocacions(Fins(0.20), s);
        Alinea(s, 4096);
        Instruccions(Fins(0.78), s);
        Alinea(s, 64);
        Constants(Fins(0.94), s);
        Alinea(s, 4096);
        Punters(mida, s);
    }

  private:
    ATZAR &a_;
    const VOCABULARI &v_;

    void Simbols(const std::vector<std::string> &noms, size_t fi, std::string &s)
    {
        // The offset of the symbol's name in the table Noms writes, starting at 1 because that
        // table begins with a zero byte. Names of 5 and 7 bytes give offsets 1, 7 and 15. This
        // holds for the first pass over noms.
        uint32_t nom = 1;
        uint64_t valor = 0x4000;
        for (size_t i = 0; s.size() < fi; ++i)
        {
            Posa32(s, nom);
            nom += static_cast<uint32_t>(noms[i % noms.size()].size() + 1);
            s += a_.Prob(0.8) ? '\x12' : '\x11';
            s += '\0';
            Posa16(s, a_.Prob(0.3) ? 0 : 12 + a_.Enter(4));
            // Advances even when a zero is written in its place, so the values that do appear keep
            // rising in steps of 16.
            valor += 16 * (1 + a_.Enter(64));
            Posa64(s, a_.Prob(0.3) ? 0 : valor);
            Posa64(s, a_.Prob(0.3) ? 0 : 8 * a_.Enter(200));
        }
    }

    void Noms(const std::vector<std::string> &noms, size_t fi, std::string &s)
    {
        s += '\0';
        for (size_t i = 0; s.size() < fi; ++i)
        {
            s += noms[i % noms.size()];
            // From the second pass on, a word is added so that the names are not plain repetitions
            // of the first pass.
            if (i >= noms.size()) s += "@" + v_.Paraula(a_);
            s += '\0';
        }
    }

    void Relocacions(size_t fi, std::string &s)
    {
        uint64_t lloc = 0x3d000 + 8 * a_.Enter(1000);
        while (s.size() < fi)
        {
            // Mostly the next 8-byte slot, now and then a jump of up to 320 bytes. Both forms
            // below add 16 bytes to this address, so an entry always has 24.
            lloc += a_.Prob(0.8) ? 8 : 8 * (1 + a_.Enter(40));
            Posa64(s, lloc);
            if (a_.Prob(0.7))
            {
                Posa64(s, 8);
                Posa64(s, 0x1000 + 16 * a_.Enter(60000));
            }
            else
            {
                Posa32(s, a_.Prob(0.5) ? 6 : 7);
                Posa32(s, a_.Enter(600));
                Posa64(s, 0);
            }
        }
    }

    // Functions of x86-64 instructions: the frequent forms often, calls to earlier functions,
    // short jumps, references to the constants.
    void Instruccions(size_t fi, std::string &s)
    {
        struct FORMA
        {
            // Appended as a C string, so the bytes must not include a zero: the rest of the code
            // after it would be lost. The same goes for entrades and sortides.
            const char *codi;
            int operand;
        };
        enum { RES, MODRM, MODRM_D8, REL8, CRIDA, SALT32, RIP, IMM8, IMM32 };
        // The order is the frequency: zf picks by rank, so moving a row changes how often its
        // instruction appears.
        static const FORMA formes[] = {
            {"\x48\x89", MODRM},     {"\x48\x8b", MODRM_D8}, {"\xe8", CRIDA},         {"\x74", REL8},
            {"\x48\x8d\x05", RIP},   {"\x89", MODRM_D8},     {"\x75", REL8},          {"\x48\x83\xc4", IMM8},
            {"\x31\xc0", RES},       {"\x85\xc0", RES},      {"\x0f\x84", SALT32},    {"\x8b", MODRM_D8},
            {"\xeb", REL8},          {"\x48\x8d\x3d", RIP},  {"\xb8", IMM32},         {"\x0f\xb6", MODRM},
            {"\x83\xf8", IMM8},      {"\x48\x85\xff", RES},  {"\xc7\x45", IMM32},     {"\x0f\x85", SALT32},
            {"\x48\x63", MODRM},     {"\x66\x0f\xef\xc0", RES}, {"\xf3\x0f\x10", MODRM_D8}, {"\xe9", SALT32},
            {"\x4c\x89", MODRM},     {"\x41\x5c", RES},      {"\x48\x39", MODRM},     {"\x66\x90", RES}};
        const size_t nformes = sizeof formes / sizeof *formes;
        static const uint8_t modrms[] = {0xc7, 0xe5, 0x45, 0xd6, 0xf8, 0xc3, 0x7d, 0x43, 0xef, 0x47, 0xd8, 0x5d};
        const ZIPF zf(nformes, 1.0), zm(sizeof modrms, 1.0), zd(32, 1.0), zcrida(64, 0.8);
        static const char *entrades[] = {"\xf3\x0f\x1e\xfa\x55\x48\x89\xe5", "\xf3\x0f\x1e\xfa\x41\x54\x55\x53",
                                         "\x48\x83\xec\x08", "\xf3\x0f\x1e\xfa\x41\x57\x41\x56\x41\x55"};
        static const char *sortides[] = {"\x5d\xc3", "\x5b\x5d\x41\x5c\xc3", "\x48\x83\xc4\x08\xc3", "\xc9\xc3"};
        std::vector<uint32_t> funcions;
        const size_t base = s.size();
        while (s.size() < fi)
        {
            // Recorded before the body is written, so funcions is never empty when a call looks
            // for a target; the nearest target is the function itself.
            funcions.push_back(static_cast<uint32_t>(s.size() - base));
            s += entrades[a_.Enter(4)];
            for (uint32_t n = 5 + static_cast<uint32_t>(a_.Mida(25, 0.8, 400)); n > 0; --n)
            {
                if (a_.Prob(kMaquinaRepeticio))
                {
                    Repeteix(a_, s, 24);
                    continue;
                }
                const FORMA &f = formes[zf(a_)];
                s += f.codi;
                // The operand's offset from the start of the code, taken after the opcode; the
                // relative addresses below are counted from it.
                const uint32_t aqui = static_cast<uint32_t>(s.size() - base);
                switch (f.operand)
                {
                case MODRM:
                    s += static_cast<char>(modrms[zm(a_)]);
                    break;
                case MODRM_D8:
                    // Forces the top two bits to 01, the x86 form with a one-byte displacement,
                    // which the next line supplies: 0xc7 becomes 0x47.
                    s += static_cast<char>((modrms[zm(a_)] & 0x7F) | 0x40);
                    s += static_cast<char>(8 * zd(a_));
                    break;
                case REL8:
                    s += static_cast<char>(2 + a_.Enter(60));
                    break;
                case CRIDA:
                {
                    // Mostly the functions just before, as code calls its neighbours.
                    const size_t k = std::min<size_t>(zcrida(a_), funcions.size() - 1);
                    // A call's operand is counted from the end of the instruction, 4 bytes after
                    // aqui. For a function at 0x40 and an operand at 0x101 it is 0x40 - 0x105 =
                    // -197, which the unsigned subtraction stores as 0xFFFFFF3B.
                    Posa32(s, funcions[funcions.size() - 1 - k] - (aqui + 4));
                    break;
                }
                case SALT32:
                    Posa32(s, 6 + a_.Enter(1500));
                    break;
                case RIP:
                    // Subtracting aqui makes the targets lie in one region whatever the place of
                    // the instruction, so references to the same constant differ in their bytes,
                    // as in real code.
                    Posa32(s, 0x30000 - aqui + 8 * a_.Enter(4000));
                    break;
                case IMM8:
                    s += static_cast<char>(a_.Prob(0.6) ? 8 * a_.Enter(8) : a_.Enter(256));
                    break;
                case IMM32:
                    Posa32(s, a_.Prob(0.8) ? a_.Enter(64) : a_());
                    break;
                default:
                    break;
                }
            }
            s += sortides[a_.Enter(4)];
            // The code section starts on a multiple of 4096, so this puts each function on a
            // multiple of 16.
            Alinea(s, 16, '\xCC');
        }
    }

    // Messages with their formats, then tables of small numbers.
    void Constants(size_t fi, std::string &s)
    {
        // Two thirds of the section for messages, the rest for numbers: from 1000 to 4000 the
        // messages end near 3000. fi must not be below the current size; Fins sees to that.
        const size_t textos = s.size() + (fi - s.size()) * 2 / 3;
        while (s.size() < textos)
        {
            for (unsigned k = 2 + a_.Enter(8); k > 0; --k) s += v_.Paraula(a_) + (k > 1 ? " " : "");
            if (a_.Prob(0.5)) s += a_.Prob(0.5) ? " %s" : " %d";
            s += a_.Prob(0.3) ? "\n" : "";
            s += '\0';
        }
        Alinea(s, 16);
        while (s.size() < fi) Posa32(s, a_.Prob(0.5) ? a_.Enter(16) : a_.Enter(70000));
    }

    void Punters(size_t fi, std::string &s)
    {
        // Non-zero pointers only rise, in steps of 16 to 3200, so neighbours share their high
        // bytes.
        uint64_t p = 0x4000;
        while (s.size() < fi)
        {
            if (a_.Prob(0.15))
                Posa64(s, 0);
            else
            {
                p += 16 * (1 + a_.Enter(200));
                Posa64(s, p);
            }
        }
    }
};

// ---- compressed ---------------------------------------------------------------------------------

void Comprimit(ATZAR &a, const char *capcalera, size_t mida, std::string &s)
{
    // Appended up to its first zero byte, so a header with a zero inside would be cut short. What
    // follows is the generator's raw output, which hardly compresses.
    s += capcalera;
    while (s.size() < mida) Posa32(s, a());
}

// ---- the tree -----------------------------------------------------------------------------------

enum TIPUS
{
    // The order is that of the rows of kTipus, which are indexed by these values; a new kind needs
    // a row at the same position and a case in Contingut.
    PROSA,
    FONT,
    MARQUES,
    REGISTRES,
    COMPILAT,
    IMATGE,
    MAQUINA,
    COMPRIMIT,
    N_TIPUS
};

struct TIPUS_FITXER
{
    double part;    // of the files
    double mediana; // bytes, before the sizes are scaled to the tree's bytes
    double sigma;
    double maxim;
    // One is drawn evenly out of four, so an extension listed twice comes twice as often.
    const char *extensions[4];
};

const TIPUS_FITXER kTipus[N_TIPUS] = {
    {0.14, 3500, 1.5, 200e3, {".txt", ".md", ".rst", ".html"}},
    {0.315, 3500, 1.6, 400e3, {".py", ".h", ".c", ".js"}},
    {0.11, 3000, 1.6, 400e3, {".xml", ".svg", ".ui", ".qml"}},
    {0.14, 5000, 1.6, 1e6, {".dat", ".db", ".idx", ".bin"}},
    {0.12, 4000, 1.3, 300e3, {".pyc", ".pyc", ".pyc", ".mo"}},
    {0.015, 20000, 1.2, 2e6, {".bmp", ".raw", ".bmp", ".ppm"}},
    {0.03, 120000, 1.1, 6e6, {".so", ".so", ".dll", ".pyd"}},
    {0.13, 1500, 2.0, 2e6, {".png", ".jpg", ".gz", ".zip"}},
};

const char *kCapcaleres[4] = {"\x89PNG\r\n\x1a\n", "\xFF\xD8\xFF\xE0", "\x1F\x8B\x08", "PK\x03\x04"};

TIPUS TriaTipus(ATZAR &a)
{
    // Subtracts the shares in turn until the draw falls below zero: 0.5 - 0.14 - 0.315 leaves
    // 0.045, and taking away 0.11 gives MARQUES.
    double u = a.Unitat();
    for (int t = 0; t < N_TIPUS - 1; ++t)
        if ((u -= kTipus[t].part) < 0) return static_cast<TIPUS>(t);
    // The last row's share is never read: this kind takes whatever the others leave, including any
    // rounding error in their sum.
    return COMPRIMIT;
}

struct CARPETA
{
    std::string cami; // relative, '/' separated
    int fondaria;
    TIPUS tipus; // the kind most of its files are
    bool te_filles = false;
    // Names taken in this folder by files and subfolders alike, so a file cannot collide with a
    // folder.
    std::set<std::string> noms;
    CARPETA(std::string c, int f, TIPUS t) : cami(std::move(c)), fondaria(f), tipus(t) {}
};

struct FITXER
{
    std::string cami;
    TIPUS tipus;
    // As drawn by PlaCopia at first, then scaled by EscriuArbrePrograma; kept as a double until
    // the file is written.
    double mida;
    // Each file has its own seed, so its content does not depend on the order in which files are
    // written, and sorting them changes nothing in them.
    uint32_t llavor;
};

std::string NomUnic(CARPETA &c, std::string nom, const std::string &extensio)
{
    std::string n = nom + extensio;
    // Numbers from 2 until a name is free: x.txt, x2.txt, x3.txt. A name that already ended in
    // such a number is caught too, because each candidate goes through the set.
    for (int k = 2; !c.noms.insert(n).second; ++k) n = nom + std::to_string(k) + extensio;
    return n;
}

// One copy of the tree of size 1: its folders, then its files' kinds, sizes and seeds.
void PlaCopia(const VOCABULARI &v, int copia, std::vector<FITXER> &fitxers)
{
    // The seed depends only on the copy's number, so copy 0 is the same tree however many copies
    // are asked for.
    ATZAR a(20261216u + static_cast<uint32_t>(copia));
    static const char *arrels[] = {"bin", "lib", "share", "doc", "data", "plugins", "resources", "python"};
    // Gives the top folders of later copies other names (lib, lib_1, lib_2), so the copies share
    // no path.
    const std::string sufix = copia ? "_" + std::to_string(copia) : "";
    std::vector<CARPETA> carpetes;
    for (const char *n : arrels) carpetes.emplace_back(n + sufix, 1, TriaTipus(a));
    while (carpetes.size() < static_cast<size_t>(kCarpetes))
    {
        // Draws again for a parent at depth 6 and, half the time, for one at depth 3 to 5. The
        // loop ends because the top folders, at depth 1, are always accepted.
        size_t p;
        // Deep folders fewer than shallow ones, as in an installed tree.
        do p = a.Enter(static_cast<uint32_t>(carpetes.size()));
        while (carpetes[p].fondaria >= 6 || (carpetes[p].fondaria >= 3 && a.Prob(0.5)));
        CARPETA &pare = carpetes[p];
        pare.te_filles = true;
        const std::string nom = NomUnic(pare, v.Nom(a, a.Prob(0.5) ? '_' : '-'), "");
        // pare refers into carpetes, which may move as it grows. The arguments are new values
        // computed beforehand, and pare must not be used after this line.
        carpetes.emplace_back(pare.cami + '/' + nom, pare.fondaria + 1, a.Prob(0.5) ? pare.tipus : TriaTipus(a));
    }
    // Very unequal counts of files; every folder without subfolders holds one at least, so that
    // every folder is made by the unpacking.
    std::vector<double> pes;
    double total = 0;
    // pes holds running totals for the search below. A draw of 0.5 weighs about 1.8, one of 0.01
    // about 46, and the limit of 100 keeps one folder from taking most of the files.
    for (size_t i = 0; i < carpetes.size(); ++i) pes.push_back(total += std::min(std::pow(a.Unitat(), -1 / 1.2), 100.0));
    // One entry per file, holding the index of its folder. Those without subfolders come first,
    // one each; the weighted draws then fill the list to exactly kFitxers.
    std::vector<size_t> desti;
    for (size_t i = 0; i < carpetes.size(); ++i)
        if (!carpetes[i].te_filles) desti.push_back(i);
    while (desti.size() < static_cast<size_t>(kFitxers))
        desti.push_back(std::min<size_t>(std::upper_bound(pes.begin(), pes.end(), a.Unitat() * total) - pes.begin(),
                                         carpetes.size() - 1));
    for (size_t i : desti)
    {
        CARPETA &c = carpetes[i];
        const TIPUS t = a.Prob(0.5) ? c.tipus : TriaTipus(a);
        const TIPUS_FITXER &k = kTipus[t];
        // One file in 200 is empty, and scaling leaves it empty.
        const double mida = a.Prob(0.005) ? 0 : a.Mida(k.mediana, k.sigma, k.maxim);
        std::string nom = v.Nom(a);
        if (a.Prob(0.2)) nom += std::to_string(a.Enter(100));
        nom = NomUnic(c, nom, k.extensions[a.Enter(4)]);
        fitxers.push_back({c.cami + '/' + nom, t, mida, a()});
    }
}

std::string Contingut(const VOCABULARI &v, const FITXER &f, size_t mida)
{
    ATZAR a(f.llavor);
    std::string s;
    // An empty file must return before the generators, some of which write a header whatever the
    // size.
    if (mida == 0) return s;
    s.reserve(mida + 512);
    switch (f.tipus)
    {
    case PROSA:
        Prosa(a, v, mida, s);
        break;
    case FONT:
        Font(a, v, mida, s);
        break;
    case MARQUES:
        Marques(a, v, mida, s);
        break;
    case REGISTRES:
        Registres(a, v, mida, s);
        break;
    case COMPILAT:
        CodiCompilat(a, v, mida, s);
        break;
    case IMATGE:
        Imatge(a, mida, s);
        break;
    case MAQUINA:
        CODI_MAQUINA(a, v).Escriu(mida, s);
        break;
    default:
        Comprimit(a, kCapcaleres[a.Enter(4)], mida, s);
        break;
    }
    // Only ever cuts: each generator runs until it has at least mida bytes. The end of a file may
    // therefore fall in the middle of a line, record or header.
    s.resize(mida);
    return s;
}
} // namespace

void EscriuArbrePrograma(const fs::path &arrel, int vegades, std::vector<std::string> &noms, uint64_t &bytes)
{
    ATZAR a(1715u);
    // Built once and shared by the copies, so they use the same words while their files differ.
    const VOCABULARI v(a);
    std::vector<FITXER> fitxers;
    for (int copia = 0; copia < std::max(vegades, 1); ++copia)
    {
        // Kept apart from fitxers so that the scaling covers this copy alone; done on the whole
        // list, the first copy would change with the number of copies.
        std::vector<FITXER> f;
        PlaCopia(v, copia, f);
        // Each copy scaled to the tree's bytes.
        double total = 0;
        for (const FITXER &x : f) total += x.mida;
        // One factor for the whole copy, which keeps the proportions between files. The limits in
        // kTipus apply before this step, so a scaled file may exceed its maxim.
        for (FITXER &x : f) x.mida *= kBytes / total;
        fitxers.insert(fitxers.end(), f.begin(), f.end());
    }
    // In the order of a walk of the folders.
    std::sort(fitxers.begin(), fitxers.end(), [](const FITXER &x, const FITXER &y) { return x.cami < y.cami; });
    fs::create_directories(arrel);
    for (const FITXER &f : fitxers)
    {
        const std::string c = Contingut(v, f, static_cast<size_t>(f.mida));
        const fs::path p = arrel / f.cami;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(c.data(), static_cast<std::streamsize>(c.size()));
        // Names are appended and bytes added to what the caller passes in, neither being reset
        // here, so both should start empty. The order is that of the sorted paths.
        noms.push_back(f.cami);
        bytes += c.size();
    }
}
} // namespace kxbench
