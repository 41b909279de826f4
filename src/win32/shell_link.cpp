/*
 * Builds shortcut files as a byte block in memory and parses them back. The writer makes the
 * LinkInfo block first, then appends header, LinkInfo and strings with the Posa functions, and
 * opens the output only when all is ready. The reader loads the whole file and walks it with one
 * position that each section moves forward, checking bounds through Lector. Both sides depend on
 * the same order of sections and strings, since only the flags in the header tell which of them
 * are present.
 */
#include "win32/shell_link.h"

#include "win32/codepages.h"
#include "win32/files.h"
#include "win32/paths.h"
#include "win32/time.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace
{
typedef std::vector<uint8_t> Octets;

const uint8_t CLSID_ENLLAC[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const uint32_t MIDA_CAPCALERA = 0x4C;

// LinkFlags.
const uint32_t TE_LLISTA_ID = 0x01;
const uint32_t TE_LINK_INFO = 0x02;
const uint32_t TE_NOM = 0x04;
const uint32_t TE_CAMI_RELATIU = 0x08;
const uint32_t TE_DIR_TREBALL = 0x10;
const uint32_t TE_ARGUMENTS = 0x20;
const uint32_t TE_ICONA = 0x40;
// Looked at by the reader only; the writer leaves it clear because PosaCadena stores one byte per
// character.
const uint32_t ES_UNICODE = 0x80;

// LinkInfoFlags.
const uint32_t VOLUM_I_CAMI_LOCAL = 0x1;
const uint32_t XARXA_I_SUFIX = 0x2;

const uint32_t DRIVE_FIXED_ = 3;
const uint32_t WNNC_NET_LANMAN_ = 0x00020000;

void Posa16(Octets &b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Posa32(Octets &b, uint32_t v)
{
    Posa16(b, v & 0xFFFF);
    Posa16(b, v >> 16);
}

// Overwrites four bytes that must already be in `b`, low byte first. LinkInfo uses it to fill in
// sizes and offsets that are known only after the data behind them has been appended.
void Posa32A(Octets &b, size_t pos, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[pos + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PosaText(Octets &b, const std::string &s)
{
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

// StringData: a count of characters and the characters, without a final NUL.
void PosaCadena(Octets &b, const std::string &s)
{
    Posa16(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

void PosaTemps(Octets &b, const FILETIME &t)
{
    Posa32(b, t.dwLowDateTime);
    Posa32(b, t.dwHighDateTime);
}

// The LinkInfo structure of a local path ("X:\...") or of a UNC path ("\\server\share\...").
bool LinkInfo(const std::string &desti, Octets &b)
{
    const uint32_t mida_capcalera = 0x1C;
    // The header starts as 28 zero bytes and is filled in as the parts are added; its offsets
    // count from the start of this block. For "C:\a.txt" the VolumeID lies at 28 and takes 17
    // bytes, the path lies at 45 with 9 bytes, the empty suffix at 54, and the total size is 55.
    b.assign(mida_capcalera, 0);
    Posa32A(b, 4, mida_capcalera);
    if (desti.size() >= 3 && desti[1] == ':' && (desti[2] == '\\' || desti[2] == '/'))
    {
        Posa32A(b, 8, VOLUM_I_CAMI_LOCAL);
        Posa32A(b, 12, static_cast<uint32_t>(b.size()));
        // VolumeID: size, drive type, serial number, offset of an empty label.
        Posa32(b, 0x11);
        Posa32(b, DRIVE_FIXED_);
        Posa32(b, 0);
        Posa32(b, 0x10);
        b.push_back(0);
        Posa32A(b, 16, static_cast<uint32_t>(b.size()));
        PosaText(b, desti);
        Posa32A(b, 24, static_cast<uint32_t>(b.size()));
        PosaText(b, "");
    }
    else if (desti.size() > 2 && desti[0] == '\\' && desti[1] == '\\')
    {
        // The share ("\\server\share") and the rest of the path.
        size_t servidor = desti.find('\\', 2);
        if (servidor == std::string::npos || servidor == 2) return false;
        size_t recurs = desti.find('\\', servidor + 1);
        if (recurs == servidor + 1) return false;
        // For "\\srv\pub\a.txt" `servidor` is 5 and `recurs` 9, which gives the share "\\srv\pub"
        // and the suffix "a.txt". Without a third part `recurs` is npos, so the share is the whole
        // text and the suffix is empty.
        std::string xarxa = desti.substr(0, recurs);
        std::string sufix = recurs == std::string::npos ? "" : desti.substr(recurs + 1);
        Posa32A(b, 8, XARXA_I_SUFIX);
        Posa32A(b, 20, static_cast<uint32_t>(b.size()));
        // CommonNetworkRelativeLink: size, flags (provider type valid), name offset, no device.
        Posa32(b, static_cast<uint32_t>(0x14 + xarxa.size() + 1));
        Posa32(b, 0x2);
        Posa32(b, 0x14);
        Posa32(b, 0);
        Posa32(b, WNNC_NET_LANMAN_);
        PosaText(b, xarxa);
        Posa32A(b, 24, static_cast<uint32_t>(b.size()));
        PosaText(b, sufix);
    }
    else
        return false;
    Posa32A(b, 0, static_cast<uint32_t>(b.size()));
    return true;
}

// Reads little-endian numbers and texts from a block it does not own, so the block must outlive
// it. L16 and L32 check nothing: call Hi for the range first. Text keeps within the block by
// itself.
class Lector
{
  public:
    explicit Lector(const Octets &b) : b_(b) {}
    // Subtracts instead of adding, so a huge `n` cannot wrap round. With 10 bytes, position 8
    // allows 2 bytes but not 3.
    bool Hi(size_t pos, size_t n) const { return pos <= b_.size() && n <= b_.size() - pos; }
    uint32_t L16(size_t pos) const { return b_[pos] | (b_[pos + 1] << 8); }
    uint32_t L32(size_t pos) const
    {
        return b_[pos] | (b_[pos + 1] << 8) | (b_[pos + 2] << 16) |
               (static_cast<uint32_t>(b_[pos + 3]) << 24);
    }
    // A NUL-ended text starting at `pos` and ending before `fi`.
    bool Text(size_t pos, size_t fi, std::string &s) const
    {
        s.clear();
        for (size_t i = pos; i < fi && i < b_.size(); ++i)
        {
            if (!b_[i]) return true;
            s.push_back(static_cast<char>(b_[i]));
        }
        return false;
    }

  private:
    const Octets &b_;
};

// Reads one counted string at `pos` and moves `pos` behind it. The count is in characters, so a
// Unicode string takes twice as many bytes; it is converted to code page 1252, first asking for
// the length and then filling the text.
bool LlegeixCadena(const Octets &b, size_t &pos, bool unicode, std::string &s)
{
    Lector l(b);
    if (!l.Hi(pos, 2)) return false;
    size_t n = l.L16(pos);
    pos += 2;
    size_t octets = unicode ? 2 * n : n;
    if (!l.Hi(pos, octets)) return false;
    if (!unicode)
        s.assign(reinterpret_cast<const char *>(&b[pos]), n);
    else
    {
        std::u16string w;
        for (size_t i = 0; i < n; ++i)
            w.push_back(static_cast<char16_t>(l.L16(pos + 2 * i)));
        s.clear();
        if (n)
        {
            int m = WideCharToMultiByte(1252, 0, w.data(), static_cast<int>(n), nullptr, 0, nullptr, nullptr);
            s.resize(static_cast<size_t>(m > 0 ? m : 0));
            if (m > 0)
                WideCharToMultiByte(1252, 0, w.data(), static_cast<int>(n), &s[0], m, nullptr, nullptr);
        }
    }
    pos += octets;
    return true;
}
} // namespace

bool KxEscriuEnllacShell(const char *fitxer, const KX_ENLLAC_SHELL &e)
{
    if (!fitxer) return false;
    Octets info;
    if (!LinkInfo(e.Desti, info)) return false;

    uint32_t atributs = 0, mida = 0;
    FILETIME creacio = {0, 0}, acces = {0, 0}, escriptura = {0, 0};
    std::string posix_desti;
    struct stat st;
    if (KxRutaAPosix(e.Desti.c_str(), posix_desti) && stat(posix_desti.c_str(), &st) == 0)
    {
        atributs = S_ISDIR(st.st_mode) ? 0x10u : 0x20u;
        // The field has 32 bits and keeps the low part of the size: a file of 5 GiB is stored as
        // 0x40000000, 1 GiB.
        mida = S_ISDIR(st.st_mode) ? 0 : static_cast<uint32_t>(st.st_size);
        KxTempsPosix(posix_desti, &creacio, &acces, &escriptura);
    }

    uint32_t indicadors = TE_LINK_INFO;
    if (!e.DirTreball.empty()) indicadors |= TE_DIR_TREBALL;
    if (!e.Arguments.empty()) indicadors |= TE_ARGUMENTS;
    if (!e.FitxerIcona.empty()) indicadors |= TE_ICONA;
    int mostra = e.MostraFinestra == 3 || e.MostraFinestra == 7 ? e.MostraFinestra : 1;

    Octets b;
    // From here to the last zero before LinkInfo the fields must add up to 76 bytes. The reader
    // finds the flags at 20, the icon index at 56 and the show command at 60.
    Posa32(b, MIDA_CAPCALERA);
    b.insert(b.end(), CLSID_ENLLAC, CLSID_ENLLAC + 16);
    Posa32(b, indicadors);
    Posa32(b, atributs);
    PosaTemps(b, creacio);
    PosaTemps(b, acces);
    PosaTemps(b, escriptura);
    Posa32(b, mida);
    Posa32(b, static_cast<uint32_t>(e.IndexIcona));
    Posa32(b, static_cast<uint32_t>(mostra));
    Posa16(b, 0); // hot key
    Posa16(b, 0);
    Posa32(b, 0);
    Posa32(b, 0);
    b.insert(b.end(), info.begin(), info.end());
    if (indicadors & TE_DIR_TREBALL) PosaCadena(b, e.DirTreball);
    if (indicadors & TE_ARGUMENTS) PosaCadena(b, e.Arguments);
    if (indicadors & TE_ICONA) PosaCadena(b, e.FitxerIcona);
    Posa32(b, 0); // terminal block

    std::string posix;
    if (!KxRutaAPosix(fitxer, posix)) return false;
    std::ofstream out(posix, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    // Closing flushes what is still buffered, so the test comes after it; a full disk may show
    // only here. The incomplete file is then removed.
    out.close();
    if (!out)
    {
        std::remove(posix.c_str());
        return false;
    }
    return true;
}

bool KxLlegeixEnllacShell(const char *fitxer, KX_ENLLAC_SHELL &e)
{
    std::string posix;
    if (!fitxer || !KxRutaAPosix(fitxer, posix)) return false;
    std::ifstream in(posix, std::ios::binary);
    if (!in) return false;
    Octets b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Lector l(b);
    if (!l.Hi(0, MIDA_CAPCALERA) || l.L32(0) != MIDA_CAPCALERA) return false;
    for (int i = 0; i < 16; ++i)
        if (b[4 + i] != CLSID_ENLLAC[i]) return false;
    uint32_t indicadors = l.L32(20);
    KX_ENLLAC_SHELL r;
    r.IndexIcona = static_cast<int32_t>(l.L32(56));
    r.MostraFinestra = static_cast<int>(l.L32(60));
    size_t pos = MIDA_CAPCALERA;
    // The item list is skipped, not decoded. The target comes from LinkInfo alone, so a shortcut
    // without that section is read with success but with an empty Desti.
    if (indicadors & TE_LLISTA_ID)
    {
        if (!l.Hi(pos, 2)) return false;
        pos += 2 + l.L16(pos);
    }
    if (indicadors & TE_LINK_INFO)
    {
        if (!l.Hi(pos, 0x1C)) return false;
        size_t mida = l.L32(pos);
        if (mida < 0x1C || !l.Hi(pos, mida)) return false;
        size_t fi = pos + mida;
        uint32_t fl = l.L32(pos + 8);
        std::string base, sufix;
        if (!l.Text(pos + l.L32(pos + 24), fi, sufix)) return false;
        if (fl & VOLUM_I_CAMI_LOCAL)
        {
            if (!l.Text(pos + l.L32(pos + 16), fi, base)) return false;
        }
        else if (fl & XARXA_I_SUFIX)
        {
            // The name offset at +8 counts from the network structure, not from the start of
            // LinkInfo; the 12 bytes checked are those needed to reach it.
            size_t xarxa = pos + l.L32(pos + 20);
            if (!l.Hi(xarxa, 12) || !l.Text(xarxa + l.L32(xarxa + 8), fi, base)) return false;
        }
        r.Desti = base;
        if (!sufix.empty())
        {
            // Undoes the split made when writing: "\\srv\pub" and "a.txt" need the '\' between
            // them, while a base such as "C:\" already has it.
            if (!r.Desti.empty() && r.Desti.back() != '\\') r.Desti += '\\';
            r.Desti += sufix;
        }
        pos = fi;
    }
    bool unicode = (indicadors & ES_UNICODE) != 0;
    std::string nom, relatiu;
    // These two texts are not handed out, but they must be read to bring `pos` to the strings
    // behind them.
    if ((indicadors & TE_NOM) && !LlegeixCadena(b, pos, unicode, nom)) return false;
    if ((indicadors & TE_CAMI_RELATIU) && !LlegeixCadena(b, pos, unicode, relatiu)) return false;
    if ((indicadors & TE_DIR_TREBALL) && !LlegeixCadena(b, pos, unicode, r.DirTreball)) return false;
    if ((indicadors & TE_ARGUMENTS) && !LlegeixCadena(b, pos, unicode, r.Arguments)) return false;
    if ((indicadors & TE_ICONA) && !LlegeixCadena(b, pos, unicode, r.FitxerIcona)) return false;
    // Assigned only now, so a failed read leaves the caller's structure as it was.
    e = r;
    return true;
}
