// Destination modules: rows of JPEGs made by cjpeg, copied out of the memory destination, against
// djpeg's decoding of the same files.
#include "formats_fixture.h"

#include "formats/img_dest_modules.h"
#include "formats/jpeg_errors.h"
#include "general/file_system.h"

#include <csetjmp>
#include <fstream>

namespace kxformats
{
namespace
{
class ImgDestTest : public FormatsTest
{
  protected:
    struct PNM
    {
        uint32_t amplada = 0, alcada = 0, components = 0;
        std::string pixels;
    };
    PNM Djpeg(const std::vector<std::string> &opcions, const std::string &fitxer) const
    {
        std::vector<std::string> args = {"djpeg", "-pnm"};
        args.insert(args.end(), opcions.begin(), opcions.end());
        args.push_back(P(fitxer));
        const std::string bytes = Eina(args);
        PNM p;
        std::istringstream in(bytes);
        std::string magic;
        unsigned maxval = 0;
        in >> magic >> p.amplada >> p.alcada >> maxval;
        in.get();
        p.components = magic == "P5" ? 1 : 3;
        p.pixels = bytes.substr(static_cast<size_t>(in.tellg()));
        return p;
    }
    static std::string Patro(uint32_t w, uint32_t h, int comps)
    {
        std::string s;
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++)
                for (int c = 0; c < comps; c++)
                    s += static_cast<char>((x * 7 + y * 5 + static_cast<uint32_t>(c) * 60) & 255);
        return s;
    }
};

TEST_F(ImgDestTest, MemoryDestinationGivesDjpegsRowsAsPlanesOrSamples)
{
    std::ofstream(dir / "c.ppm", std::ios::binary) << "P6\n101 75\n255\n" + Patro(101, 75, 3);
    std::ofstream(dir / "g.pgm", std::ios::binary) << "P5\n33 9\n255\n" + Patro(33, 9, 1);
    Eina({"cjpeg", "-outfile", P("colour.jpg"), P("c.ppm")});
    Eina({"cjpeg", "-outfile", P("grey.jpg"), P("g.pgm")});
    struct Cas
    {
        const char *fitxer;
        unsigned escala; // denominator of 1/n
        bool gris;       // grey output asked of the decoder
    } casos[] = {{"colour.jpg", 1, false}, {"colour.jpg", 2, false}, {"colour.jpg", 1, true}, {"grey.jpg", 1, false}};
    for (const Cas &cas : casos)
    {
        std::vector<std::string> opcions;
        if (cas.escala != 1) opcions = {"-scale", "1/" + std::to_string(cas.escala)};
        if (cas.gris) opcions.push_back("-grayscale");
        const PNM esperat = Djpeg(opcions, cas.fitxer);

        const std::string nom = Nom(cas.fitxer);
        FILE *f = ObreFitxer(nom.c_str(), "rb");
        ASSERT_NE(nullptr, f);
        jpeg_decompress_struct info{};
        GESTOR_ERRORS_JPEG gestor{};
        info.err = IniciaGestorErrorsJPEG(&gestor, nom.c_str());
        jmp_buf salt;
        gestor.salt = &salt;
        ASSERT_EQ(0, setjmp(salt));
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, f);
        jpeg_read_header(&info, TRUE);
        info.scale_num = 1;
        info.scale_denom = cas.escala;
        if (cas.gris) info.out_color_space = JCS_GRAYSCALE;
        DESTI_MEMORIA *d = CreaModulDestiMemoria(&info);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(esperat.amplada, info.output_width) << cas.fitxer;
        EXPECT_EQ(esperat.alcada, info.output_height) << cas.fitxer;
        jpeg_start_decompress(&info);
        const uint32_t w = info.output_width;
        std::vector<uint8_t> r(w), g(w), b(w), un(w);
        uint8_t *plans[3] = {r.data(), g.data(), b.data()};
        std::string rgb, mostres;
        while (info.output_scanline < info.output_height)
        {
            ASSERT_EQ(1u, jpeg_read_scanlines(&info, d->pub.buffer, 1));
            CopiaFilaRGBDestiMemoria(&info, d, plans);
            CopiaFilaDestiMemoria(&info, d, un.data());
            for (uint32_t x = 0; x < w; x++)
            {
                rgb += static_cast<char>(r[x]);
                rgb += static_cast<char>(g[x]);
                rgb += static_cast<char>(b[x]);
            }
            mostres.append(reinterpret_cast<const char *>(un.data()), w);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        fclose(f);
        if (esperat.components == 3)
        {
            EXPECT_TRUE(rgb == esperat.pixels) << cas.fitxer << " 1/" << cas.escala;
        }
        else
        {
            // A grey row goes to all three planes; the sample copy is the row itself.
            EXPECT_TRUE(mostres == esperat.pixels) << cas.fitxer;
            std::string triplicat;
            for (char c : esperat.pixels)
                triplicat += std::string(3, c);
            EXPECT_TRUE(rgb == triplicat) << cas.fitxer;
        }
    }
    // 101 x 75 at 1/2: libjpeg rounds up.
    EXPECT_EQ(51u, Djpeg({"-scale", "1/2"}, "colour.jpg").amplada);
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
} // namespace kxformats
