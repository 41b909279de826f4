// Common ground of the vector-editing tests: the shared ground of helpers/message_fixture.h (a
// private folder holding the temporary folder, the real message tables, the box recorder) with
// the process-wide values of the units these tests reach put back; arc layers written by the
// independent generator (make_edit_layers.py) and checked by the independent layer checker
// (check_layer.py); byte-for-byte snapshots of a layer's files.
#pragma once

#include "helpers/layer_state.h"
#include "helpers/message_fixture.h"

#include "dbf/dbf_memory_table.h"
#include "dbf/dbf_settings.h"
#include "edit/edit_layer.h"
#include "edit/undo_records.h"
#include "general/charsets.h"
#include "general/file_state.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/paths.h"
#include "messages/general.h"
#include "rel/metadata_reader_support.h"
#include "win32/global_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kxedit
{
namespace fs = std::filesystem;

class EditTest : public kxsuport::ProvaAmbMissatges
{
  protected:
    EditTest() : ProvaAmbMissatges({"kx_edit_"}) {}

    void ReiniciaEstatProva() override
    {
        kxsuport::ReiniciaEstatCapes();
        ReiniciaEstatDesfer();
        FixaFalladaEscripturaEdicio(0);
        KxReiniciaMemoriaGlobal();
    }

    void TearDown() override
    {
        EscriuCadenaINI(nullptr, nullptr, nullptr, nullptr);
        ProvaAmbMissatges::TearDown();
    }

    template <typename... A> static std::string Msg(uint16_t n, const A &...a)
    {
        return FormataMissatge(n, a...);
    }

    // Writes a layer of the generator into the folder "capa": KIND "deu", "deu_fe" or "bucle", with
    // the height code k of every arc (none when absent). The path of its ".arc" in Windows form.
    std::string GeneraCapa(const std::string &tipus, const std::string &base = "rius",
                           const std::string &k = "")
    {
        fs::create_directories(dir / "capa");
        std::vector<std::string> args = {"/usr/bin/python3", KX_SOURCE_DIR "/tests/edit/make_edit_layers.py",
                                         (dir / "capa").string(), tipus, base};
        if (!k.empty()) args.push_back(k);
        int codi = -1;
        std::string sortida = Executa(args, &codi);
        EXPECT_EQ(0, codi) << sortida;
        return Nom(fs::path("capa") / (base + ".arc"));
    }
    fs::path Capa(const std::string &fitxer) const { return dir / "capa" / fitxer; }

    // The independent checker on the layer "capa/<base>": "OK" or its problems, then a line for each
    // item asked for ("arc=N", "nodes", "taula=A.dbf:NOM"; see check_layer.py).
    std::string Comprova(const std::string &base = "rius", const std::vector<std::string> &items = {}) const
    {
        std::vector<std::string> args = {"/usr/bin/python3", KX_SOURCE_DIR "/tests/edit/check_layer.py",
                                         (dir / "capa" / base).string()};
        args.insert(args.end(), items.begin(), items.end());
        int codi = -1;
        return Executa(args, &codi);
    }

    // The bytes of every file of the folder "capa".
    std::map<std::string, std::string> Fotografia() const
    {
        std::map<std::string, std::string> r;
        for (const auto &e : fs::directory_iterator(dir / "capa"))
            if (e.is_regular_file()) r[e.path().filename().string()] = Llegeix(e.path());
        return r;
    }

    // Node numbers, vertices and heights of arc i of "capa/<base>.arc", by the independent reader.
    std::string DescriuArc(uint32_t i, const std::string &base = "rius") const
    {
        return Python("import struct\n"
                      "d = open(r'" +
                      Capa(base + ".arc").string() +
                      "', 'rb').read()\n"
                      "n = struct.unpack_from('<I', d, 40)[0]\n"
                      "e = struct.unpack_from('<4dIIIId', d, 48 + 56 * " +
                      std::to_string(i) +
                      ")\n"
                      "v = [struct.unpack_from('<2d', d, e[5] + 16 * j) for j in range(e[4])]\n"
                      "z = []\n"
                      "if d[7] & 0x10:\n"
                      "    u = struct.unpack_from('<4dIIIId', d, 48 + 56 * (n - 1))\n"
                      "    s = u[5] + 16 * u[4]\n"
                      "    zmin, zmax, k, off = struct.unpack_from('<2diI', d, s + 32 + 24 * " +
                      std::to_string(i) +
                      ")\n"
                      "    m = 0 if k == 0 else (-k if k < 0 else k * e[4])\n"
                      "    z = list(struct.unpack_from('<%dd' % m, d, off))\n"
                      "print(e[6], e[7], v, z)\n");
    }
    static bool HiHaCaixaQueConte(const std::string &part)
    {
        for (const std::string &t : Caixes())
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
};
} // namespace kxedit
