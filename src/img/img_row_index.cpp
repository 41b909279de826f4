/*
 * Writes the row index at the end of an IMG file and finds and reads it back. The writer appends a
 * block of offsets and then a tail holding the block's position, so the block must be written
 * first. The reader goes the other way: from the tail at the end of the file to the first block,
 * then along the chain to a row-index block, whose entries are read next from where the file was
 * left. Positions are computed in 64 bits and checked against the signed 32-bit limit before they
 * are narrowed.
 */
#include "img/img_row_index.h"

#include "general/message_boxes.h"
#include "general/windows_wrappers.h"
#include "img/img_cell_values.h"
#include "messages/general.h"

#include <cstring>
#include <set>
#include <sys/types.h>
#include <vector>

namespace
{
const uint8_t MAGIC_IMG[8] = {'I', 'M', 'G', ' ', '1', '.', '0', 0};
const int64_t MAXIM_FITXER_IMG = INT32_MAX;
const uint32_t TIPUS_BLOC_INDEX_FILES = 2;

int64_t Posicio(FILE *f)
{
    return static_cast<int64_t>(ftello(f));
}

bool Situa(FILE *f, int64_t posicio, int origen = SEEK_SET)
{
    return fseeko(f, static_cast<off_t>(posicio), origen) == 0;
}

bool Llegeix(FILE *f, uint8_t *p, size_t n)
{
    return fread(p, 1, n, f) == n;
}

bool Escriu(FILE *f, const uint8_t *p, size_t n)
{
    if (fwrite(p, 1, n, f) == n) return true;
    MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    return false;
}

// "IMG " and the point; the version digits are checked apart.
bool PrefixMagic(const uint8_t *m)
{
    // The byte at 4 and those from 6 on are not looked at, so a block of another version still
    // passes and can be stepped over in the chain.
    return memcmp(m, "IMG ", 4) == 0 && m[5] == '.';
}

// Major version 1, any minor digit.
bool VersioMagic(const uint8_t *m)
{
    return m[4] == '1' && m[6] >= '0' && m[6] <= '9';
}

// The last offset stands for all of them, so offsets must not decrease. A last offset of 254 takes
// one byte, 255 takes two and 65535 takes four. Values of 2^31 or more turn negative here, and the
// caller refuses them.
uint8_t AmpladaEntrades(uint32_t darrera)
{
    int32_t d = static_cast<int32_t>(darrera);
    if (d < 255) return 1;
    if (d < 65535) return 2;
    return 4;
}
} // namespace

int32_t NombreEntradesIndexFilesIMG(int32_t files, int32_t files_per_grup)
{
    // A partial last group has its own entry: 10 rows in groups of 4 give 2 + 1 = 3 entries, 8
    // rows give 2. Adding the remainder afterwards avoids a sum that could overflow.
    if (files_per_grup > 1) return files / files_per_grup + (files % files_per_grup ? 1 : 0);
    return files;
}

int32_t EscriuBlocIndexFilesIMG(FILE *f, int32_t files, int32_t files_per_grup, const uint32_t *offsets,
                                uint32_t seguent)
{
    if (!f || files < 1 || !offsets)
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return -1;
    }
    if (!Situa(f, 0, SEEK_END)) return -1;
    int64_t bloc = Posicio(f);
    if (bloc < 0) return -1;
    const int32_t n = NombreEntradesIndexFilesIMG(files, files_per_grup);
    // The array is indexed by entry, not by row, so with groups it holds one offset per group.
    const uint32_t darrera = offsets[n - 1];
    const uint8_t w = AmpladaEntrades(darrera);
    // The block and the tail after it must stay addressable by signed 32-bit offsets.
    if (darrera > static_cast<uint32_t>(INT32_MAX) ||
        bloc + 32 + static_cast<int64_t>(n) * w + 32 > MAXIM_FITXER_IMG)
    {
        MostraErrorFitxerMassaGran();
        return -1;
    }
    const bool agrupat = files_per_grup > 1;
    // Header and entries are built in one buffer and written together: 1000 entries of two bytes
    // make 32 + 2000 = 2032 bytes.
    std::vector<uint8_t> b(32 + static_cast<size_t>(n) * w);
    memcpy(b.data(), MAGIC_IMG, 8);
    PosaU32IMG(&b[8], TIPUS_BLOC_INDEX_FILES);
    PosaU32IMG(&b[12], w);
    PosaU32IMG(&b[16], agrupat ? static_cast<uint32_t>(files) : 0);
    PosaU32IMG(&b[20], agrupat ? static_cast<uint32_t>(files_per_grup) : 0);
    PosaU32IMG(&b[24], seguent);
    PosaU32IMG(&b[28], agrupat ? 2 : 0);
    uint8_t *e = &b[32];
    for (int32_t i = 0; i < n; i++, e += w)
    {
        if (w == 1)
            e[0] = static_cast<uint8_t>(offsets[i]);
        else if (w == 2)
            PosaU16IMG(e, static_cast<uint16_t>(offsets[i]));
        else
            PosaU32IMG(e, offsets[i]);
    }
    if (!Escriu(f, b.data(), b.size())) return -1;
    return static_cast<int32_t>(bloc);
}

int32_t EscriuCuaIMG(FILE *f, uint32_t primer)
{
    if (!f || !Situa(f, 0, SEEK_END)) return -1;
    int64_t fi = Posicio(f);
    if (fi < 0) return -1;
    // Checked again here, because this function can be called on its own after any number of
    // blocks.
    if (fi + 32 > MAXIM_FITXER_IMG)
    {
        MostraErrorFitxerMassaGran();
        return -1;
    }
    // Starting from zeros also leaves the last four bytes, the high offset word, at the 0 that
    // TrobaIndexFilesIMG requires.
    uint8_t b[32] = {};
    memcpy(b + 16, MAGIC_IMG, 8);
    PosaU32IMG(b + 24, primer);
    return Escriu(f, b, sizeof b) ? 0 : -1;
}

int32_t EscriuIndexFilesIMG(FILE *f, int32_t files, int32_t files_per_grup, const uint32_t *offsets)
{
    // A next offset of 0 makes this block the only one in the chain.
    int32_t bloc = EscriuBlocIndexFilesIMG(f, files, files_per_grup, offsets, 0);
    if (bloc < 0) return 1;
    return EscriuCuaIMG(f, static_cast<uint32_t>(bloc)) == 0 ? 0 : 1;
}

int32_t TrobaIndexFilesIMG(FILE *f, int32_t files, uint32_t *n_files, uint32_t *files_per_grup)
{
    if (!f || files < 0 || !Situa(f, 0, SEEK_END)) return 0;
    const int64_t mida = Posicio(f);
    const int64_t r = files;
    // The least a file can hold is a 32-byte header, one byte per row and the 32-byte tail.
    if (mida < 64 || mida < r + 64) return 0;
    uint8_t cua[32];
    if (!Situa(f, mida - 32) || !Llegeix(f, cua, 32)) return 0;
    for (int i = 0; i < 16; i++)
        if (cua[i] != 0) return 0;
    if (!PrefixMagic(cua + 16) || !VersioMagic(cua + 16)) return 0;
    if (TreuU32IMG(cua + 28) != 0)
    {
        MostraErrorMissatge(msg_general::Fitxer_tamany_superior_2_gb_no_suportat);
        return 0;
    }
    // Blocks lie before the tail; a chain that loops or leaves that space has no index.
    std::set<int64_t> vistos;
    int64_t bloc = TreuU32IMG(cua + 24);
    uint8_t cap[32];
    for (;;)
    {
        // The header must end before the tail starts. Offsets already visited are refused, so a
        // circular chain ends instead of looping forever.
        if (bloc + 32 > mida - 32 || !vistos.insert(bloc).second) return 0;
        if (!Situa(f, bloc) || !Llegeix(f, cap, 32) || !PrefixMagic(cap)) return 0;
        if (TreuU32IMG(cap + 8) == TIPUS_BLOC_INDEX_FILES) break;
        bloc = TreuU32IMG(cap + 24);
        if (bloc == 0) return 0;
    }
    // The version matters only for the block that will be used, so it is checked after the search.
    if (!VersioMagic(cap)) return 0;
    // At least two bytes per row must lie before the block: 100 rows need it at offset 200 or
    // later. The second test assumes the narrowest entries, as the width is not yet known.
    if (files > 0 && (2 * r > bloc || mida - bloc < r + 64)) return 0;
    const uint32_t w = TreuU32IMG(cap + 12);
    if (w != 8 && w != 4 && w != 2 && w != 1) return 0;
    if (files > 0)
    {
        // Now with the real width: 100 rows of two-byte entries need 200 + 64 bytes from the block
        // to the end of the file.
        if (mida - bloc < static_cast<int64_t>(w) * r + 64) return 0;
    }
    else
    {
        if (n_files) *n_files = TreuU32IMG(cap + 16);
        if (files_per_grup) *files_per_grup = TreuU32IMG(cap + 20);
    }
    // The header was read whole: the file stands at the first entry.
    return static_cast<int32_t>(w);
}

bool LlegeixEntradesIndexFilesIMG(FILE *f, int32_t amplada, uint32_t *offsets, int32_t n, int64_t limit)
{
    if (amplada != 1 && amplada != 2 && amplada != 4 && amplada != 8) return false;
    // The buffer holds a whole number of entries, so none is split between two reads.
    std::vector<uint8_t> b(4096 - 4096 % amplada);
    const int32_t per_tros = static_cast<int32_t>(b.size()) / amplada;
    for (int32_t fetes = 0; fetes < n;)
    {
        int32_t m = n - fetes < per_tros ? n - fetes : per_tros;
        if (!Llegeix(f, b.data(), static_cast<size_t>(m) * amplada)) return false;
        for (int32_t i = 0; i < m; i++)
        {
            const uint8_t *p = &b[static_cast<size_t>(i) * amplada];
            uint64_t v = amplada == 1   ? p[0]
                         : amplada == 2 ? TreuU16IMG(p)
                         : amplada == 4 ? TreuU32IMG(p)
                                        : TreuU64IMG(p);
            // The first test keeps an 8-byte entry from turning negative in the signed cast of the
            // second. On failure, the entries already stored stay in the array, so the caller must
            // discard it.
            if (v > static_cast<uint64_t>(INT32_MAX) || static_cast<int64_t>(v) >= limit) return false;
            offsets[fetes + i] = static_cast<uint32_t>(v);
        }
        fetes += m;
    }
    return true;
}
