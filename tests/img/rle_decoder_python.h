// The independent decoder of run-length IMG rows, written in Python from the row grammar: a run
// (count 1 to 255, one value) or a literal group (0, count, values), little-endian values of
// struct format `fmt` and `s` bytes. descodifica(b, columnes, files, fmt, s) gives the values of
// `files` rows from the start of the bytes `b`, the offset where each row starts and the offset
// after the last row.
#pragma once

namespace kximg
{
inline const char *const DESCODIFICADOR_RLE_PYTHON =
    "import struct\n"
    "def descodifica(b, columnes, files, fmt, s):\n"
    "    p, valors, inicis = 0, [], []\n"
    "    for r in range(files):\n"
    "        inicis.append(p)\n"
    "        fetes = 0\n"
    "        while fetes < columnes:\n"
    "            n = b[p]; p += 1\n"
    "            if n:\n"
    "                valors += [struct.unpack_from('<' + fmt, b, p)[0]] * n; p += s\n"
    "            else:\n"
    "                m = b[p]; p += 1\n"
    "                valors += list(struct.unpack_from('<%d%s' % (m, fmt), b, p)); p += m * s\n"
    "                n = m\n"
    "            fetes += n\n"
    "        assert fetes == columnes\n"
    "    return valors, inicis, p\n";
} // namespace kximg
