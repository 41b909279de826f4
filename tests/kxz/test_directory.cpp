/*
 * Reads the directories of fixture packages in several format versions, then damaged copies of
 * them, and finally writes directories back and compares the bytes. Llegeix closes the file before
 * returning, so a directory has to stand on its own, and the caller releases it with
 * AlliberaDirectoriKXZ. The damage tests load a good fixture, overwrite one field with PosaU32 and
 * check both the result and the recorded message boxes. The boxes pile up during a test, so the
 * recorder is emptied between cases.
 */
#include "kxz_support.h"

#include "win32/time.h"
#include "kxz/directory.h"
#include "messages/general.h"

#include <cstring>
#include <zlib.h>

using namespace kxztest;

namespace
{
fs::path Fixture(const char *nom) { return fs::path(KX_TEST_DATA) / "kxz" / nom; }

// Low byte first. The top byte is widened to unsigned before the shift, because a value of 0x80 or
// more shifted by 24 would not fit in an int.
uint32_t U32(const Bytes &b, size_t p) { return b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (uint32_t(b[p + 3]) << 24); }

// Overwrites four bytes in place, low byte first, so p + 4 must not pass the end. A 64-bit field
// takes two calls, or one for the half that is to be damaged.
void PosaU32(Bytes &b, size_t p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[p + i] = static_cast<uint8_t>(v >> (8 * i));
}

class DirectoriKXZ : public KxzTest
{
  protected:
    DIRECTORI_KXZ *Llegeix(const fs::path &p)
    {
        FILE *f = Obre(p, "rb");
        if (!f) return nullptr;
        DIRECTORI_KXZ *d = LlegeixDirectoriKXZ(f);
        fclose(f);
        return d;
    }

    // Goes through a file because the reader takes a FILE. Each call replaces the previous p.kxz.
    DIRECTORI_KXZ *Llegeix(const Bytes &b)
    {
        EscriuFitxer(dir / "p.kxz", b);
        return Llegeix(dir / "p.kxz");
    }

    // Offsets of the entries of a fixture, in chain order.
    std::vector<size_t> Entrades(const Bytes &b)
    {
        std::vector<size_t> v;
        // The header holds the first offset at byte 8 and an entry holds the next one 4 bytes
        // after its start. The walk stops only at OFFSET_NUL_KXZ, so it is meant for undamaged
        // packages.
        for (uint32_t o = U32(b, 8); o != OFFSET_NUL_KXZ; o = U32(b, o + 4)) v.push_back(o);
        return v;
    }

    std::string MissatgeTruncat()
    {
        return TextMissatge(msg_general::No_trobo_final_fitxer_Truncat) + "\n" +
               stb(1, msg_general::Repeteix_descarrega_consulta_web, 3);
    }
};

TEST_F(DirectoriKXZ, Version10)
{
    DIRECTORI_KXZ *d = Llegeix(Fixture("v10.kxz"));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(1, d->VersioMajor);
    EXPECT_EQ(0, d->VersioMinor);
    EXPECT_EQ(0, d->Reservat);
    EXPECT_EQ(4u, d->nEntrades);
    EXPECT_EQ(4u, d->nEntradesReservades);
    // Null and not an empty structure: version 1.0 has no sections, whereas version 4.0 gives a
    // structure even when they are all absent.
    EXPECT_EQ(nullptr, d->Seccions);
    Bytes b = LlegeixFitxer(Fixture("v10.kxz"));
    EXPECT_EQ(U32(b, 8), d->OffsetDirectori);

    const ENTRADA_DIRECTORI_KXZ &e0 = d->Entrada[0];
    EXPECT_STREQ("Symbols\\topo\\simbols.dbf", e0.NomDesat);
    // Compares the pointers, not the text: after reading, both names share one storage, and the
    // release has to allow for that.
    EXPECT_EQ(e0.NomDesat, e0.CamiExtret);
    EXPECT_EQ(16u, e0.OffsetDades); // data from byte 16 in version 1.0
    EXPECT_EQ(20190228, e0.Data);
    EXPECT_EQ(23, e0.Hora);
    EXPECT_EQ(30, e0.Minut);
    EXPECT_EQ(5, e0.SegonsMeitat);
    EXPECT_EQ(32, e0.Atributs);
    EXPECT_EQ(8, e0.Metode);
    EXPECT_EQ(2, e0.ModeCami);
    // The members lie end to end, so the first one stops where the second begins.
    EXPECT_EQ(d->Entrada[1].OffsetDades, e0.OffsetDades + e0.MidaComprimida);

    const ENTRADA_DIRECTORI_KXZ &e1 = d->Entrada[1]; // tagged "KXz" in a version 1.0 package
    EXPECT_STREQ("llegeix.txt", e1.NomDesat);
    EXPECT_EQ(0, e1.Metode);
    EXPECT_EQ(e1.MidaComprimida, e1.MidaDescomprimida);
    EXPECT_EQ(33, e1.Atributs);
    EXPECT_EQ(nullptr, e1.Text2);
    EXPECT_EQ(nullptr, e1.Bloc);

    EXPECT_EQ(0u, d->Entrada[2].MidaDescomprimida);
    // Even an empty file takes two packed bytes, the size of an empty deflate stream.
    EXPECT_EQ(2u, d->Entrada[2].MidaComprimida);
    // Code page 850 0x85 is a-grave, 0xE0 in the internal character set.
    EXPECT_STREQ("Mapes\\Lleid\xE0.txt", d->Entrada[3].NomDesat);
    EXPECT_EQ(1, d->Entrada[3].DocumentPrincipal);
    EXPECT_EQ(OFFSET_NUL_KXZ, d->Entrada[3].OffsetSeguent);

    // The stored member's bytes are where the entry says.
    std::string text(b.begin() + e1.OffsetDades, b.begin() + e1.OffsetDades + e1.MidaComprimida);
    EXPECT_EQ("KeraXon: fitxer de prova emmagatzemat.\r\n", text);
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef *>(text.data()), static_cast<uInt>(text.size())), e1.CRC);
    AlliberaDirectoriKXZ(d);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(DirectoriKXZ, Version40KeepsTheSecondTextTheBlockAndTheReservedByte)
{
    DIRECTORI_KXZ *d = Llegeix(Fixture("v40.kxz"));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(4, d->VersioMajor);
    EXPECT_EQ(0, d->VersioMinor);
    EXPECT_EQ(5, d->Reservat);
    // The version 4 header has four 8-byte offsets from byte 8 on, so the data can't begin before
    // 8 + 4 * 8 = 40.
    EXPECT_EQ(40u, d->Entrada[0].OffsetDades);
    EXPECT_STREQ("segon text", d->Entrada[1].Text2); // entry tagged "KXZ" in a version 4 package
    // Fatal, because the comparison below reads seven bytes. The block holds a zero byte, so it is
    // compared by length and not as a string.
    ASSERT_EQ(7u, d->Entrada[1].MidaBloc);
    EXPECT_EQ(0, memcmp(d->Entrada[1].Bloc, "\0\1\2\3\4\5\6", 7));
    ASSERT_NE(nullptr, d->Seccions);
    EXPECT_EQ(OFFSET_NUL_KXZ, d->Seccions->OffsetSeccioA);
    EXPECT_EQ(nullptr, d->Seccions->TextA);
    EXPECT_EQ(0u, d->Seccions->nVariablesPath);
    EXPECT_EQ(0u, d->Seccions->nParellsC);
    AlliberaDirectoriKXZ(d);
}

TEST_F(DirectoriKXZ, Version41Sections)
{
    DIRECTORI_KXZ *d = Llegeix(Fixture("v41.kxz"));
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    const EXTENSIO_DIRECTORI_KXZ *s = d->Seccions;
    ASSERT_NE(nullptr, s);
    // Section A begins on a multiple of 8, and so does the second path variable checked below.
    EXPECT_EQ(0u, s->OffsetSeccioA % 8);
    EXPECT_STREQ("Secci\xF3 A", s->TextA);
    ASSERT_EQ(2u, s->nVariablesPath);
    const VARIABLE_PATH_KXZ &v0 = s->VariablesPath[0];
    EXPECT_STREQ("DADES", v0.Nom);
    EXPECT_STREQ("Carpeta de dades", v0.Descripcio);
    ASSERT_EQ(2u, v0.nCandidats);
    EXPECT_STREQ("C:\\dades", v0.Candidats[0]);
    EXPECT_STREQ("D:\\Dades comunes", v0.Candidats[1]);
    EXPECT_EQ(nullptr, v0.DirectoriTrobat);
    // An empty text and an absent one are kept apart: this field is an empty string while
    // DirectoriTrobat is null.
    ASSERT_NE(nullptr, v0.DirectoriProva);
    EXPECT_STREQ("", v0.DirectoriProva);
    EXPECT_EQ(s->VariablesPath[1].OffsetSeguent, OFFSET_NUL_KXZ);
    EXPECT_EQ(0u, v0.OffsetSeguent % 8);
    EXPECT_STREQ("Imatges \xE0\xE9\xED", s->VariablesPath[1].Descripcio);
    EXPECT_EQ(0u, s->VariablesPath[1].nCandidats);
    // A date is kept as the decimal number yyyymmdd, as in the entries.
    EXPECT_EQ(20240131u, s->DataC);
    EXPECT_EQ(7u, s->ValorC1);
    EXPECT_EQ(9u, s->ValorC2);
    ASSERT_EQ(2u, s->nParellsC);
    EXPECT_STREQ("clau", s->ParellsC[0].Primer);
    EXPECT_STREQ("valor", s->ParellsC[0].Segon);
    EXPECT_STREQ("\xE7", s->ParellsC[1].Primer);
    EXPECT_STREQ("", s->ParellsC[1].Segon);
    AlliberaDirectoriKXZ(d);
}

TEST_F(DirectoriKXZ, Version42AsksAndVersion50IsRefused)
{
    // The answer has to be set before the call, since the reader asks while it is reading.
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(nullptr, Llegeix(Fixture("v42.kxz")));
    std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
    ASSERT_EQ(1u, caixes.size());
    EXPECT_EQ(TextMissatge(msg_general::Fitxer_versio_posterior_pot_fallar) + "\n" +
                  stb(1, msg_general::Segur_q_vols_continuar, 3),
              caixes[0].text);
    // The second button is the default, so pressing Enter on the question means No.
    EXPECT_EQ(MB_YESNO | MB_DEFBUTTON2 | MB_ICONEXCLAMATION, caixes[0].estil & (MB_TYPEMASK | MB_DEFMASK | MB_ICONMASK));
    EXPECT_EQ(std::string(TITOL_PROGRAMA), caixes[0].titol);

    KxGravadoraBuida();
    KxGravadoraResposta(IDYES);
    DIRECTORI_KXZ *d = Llegeix(Fixture("v42.kxz"));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(4u, d->nEntrades);
    AlliberaDirectoriKXZ(d);

    KxGravadoraBuida();
    // A later minor version leaves the choice to the user, but a later major version is refused
    // with a plain message.
    EXPECT_EQ(nullptr, Llegeix(Fixture("v50.kxz")));
    EXPECT_EQ(std::vector<std::string>{TextMissatge(msg_general::Fitxer_versio_posterior) + "\n" +
                                       stb(1, msg_general::Cal_actualitzar_programa, 3)},
              TextsCaixes());
}

TEST_F(DirectoriKXZ, PackageWithoutEntries)
{
    DIRECTORI_KXZ *d = Llegeix(Fixture("buit.kxz"));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0u, d->nEntrades);
    EXPECT_EQ(nullptr, d->Entrada);
    EXPECT_EQ(OFFSET_NUL_KXZ, d->OffsetDirectori);
    FILE *f = Obre(Fixture("buit.kxz"), "rb");
    // 0 is a valid count here; a failure gives -1.
    EXPECT_EQ(0, ComptaEntradesKXZ(f));
    fclose(f);
    AlliberaDirectoriKXZ(d);
}

TEST_F(DirectoriKXZ, DamagedPackagesAreRefusedWithTheirMessage)
{
    const Bytes b = LlegeixFitxer(Fixture("v10.kxz"));
    const std::vector<size_t> e = Entrades(b);
    ASSERT_EQ(4u, e.size());
    struct CAS
    {
        const char *nom;
        Bytes paquet;
        // Chooses the expected message: true for damage that points past the end of the file,
        // false for contents that make no sense.
        bool truncat; // 104/105, else 89
    };
    std::vector<CAS> casos;
    casos.push_back({"shorter than 8 bytes", Bytes(b.begin(), b.begin() + 7), false});
    casos.push_back({"not a package", Bytes(200, 'x'), false});
    // The directory is the last part of the package, so the ten missing bytes come out of it.
    casos.push_back({"cut in the directory", Bytes(b.begin(), b.end() - 10), true});
    {
        Bytes p = b;
        PosaU32(p, 8, static_cast<uint32_t>(b.size() + 100));
        casos.push_back({"directory past the end", p, true});
    }
    {
        Bytes p = b;
        // The offset itself lies inside the file, but only 20 bytes follow it. The fields patched
        // in this test show that an entry needs at least 60.
        PosaU32(p, e[1] + 4, static_cast<uint32_t>(b.size() - 20));
        casos.push_back({"chain offset past the end", p, true});
    }
    {
        Bytes p = b;
        // 65536 packed bytes are more than the fixture has left after this entry's data offset.
        PosaU32(p, e[0] + 36, 0x10000); // packed size
        casos.push_back({"data past the end", p, true});
    }
    {
        Bytes p = b;
        // Offsets are 64 bits wide. A 1 in the high half adds 4 GiB, so a reader that took only
        // the low half would miss the damage and follow the old chain.
        PosaU32(p, e[1] + 8, 1); // high word of the next offset
        casos.push_back({"high word of an offset", p, true});
    }
    {
        Bytes p = b;
        PosaU32(p, e[2] + 40, 1); // high word of the packed size
        casos.push_back({"high word of a size", p, true});
    }
    {
        Bytes p = b;
        // The unpacked size can't be held against the length of the file, so this counts as a read
        // error and not as a truncated package.
        PosaU32(p, e[3] + 48, 1); // high word of the unpacked size
        casos.push_back({"unpacked size of 4 GiB", p, false});
    }
    {
        Bytes p = b;
        // Each offset in the loop is valid by itself, so a reader that checked only offsets would
        // never finish.
        PosaU32(p, e[3] + 4, static_cast<uint32_t>(e[0])); // the last entry leads back to the first
        casos.push_back({"chain that loops", p, false});
    }
    {
        Bytes p = b;
        PosaU32(p, e[2] + 4, static_cast<uint32_t>(e[2])); // an entry that names itself
        casos.push_back({"entry naming itself", p, false});
    }
    {
        Bytes p = b;
        p[e[2] + 2] = 'Y';
        casos.push_back({"wrong tag", p, false});
    }
    {
        Bytes p = b;
        // Close to 2^32 on purpose: added in 32 bits to a position of 1000 it would wrap to 984
        // and seem to fit. The end has to be tested without that overflow.
        PosaU32(p, e[1] + 56, 0xFFFFFFF0u); // data block far longer than the file
        casos.push_back({"block past the end", p, true});
    }
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        KxGravadoraBuida();
        EXPECT_EQ(nullptr, Llegeix(c.paquet));
        // Comparing the whole list also proves that one damage gives exactly one box.
        EXPECT_EQ(std::vector<std::string>{c.truncat
                                               ? MissatgeTruncat()
                                               : TextMissatge(msg_general::Error_lectura_fitxer_comprimit)},
                  TextsCaixes());
    }
}

TEST_F(DirectoriKXZ, CountingChecksTheSize)
{
    const Bytes b = LlegeixFitxer(Fixture("v10.kxz"));
    EscriuFitxer(dir / "curt.kxz", Bytes(b.begin(), b.begin() + 7));
    FILE *f = Obre(dir / "curt.kxz", "rb");
    EXPECT_EQ(-1, ComptaEntradesKXZ(f));
    fclose(f);
    // The same seven bytes give the other message when the directory is read; counting reports
    // them as truncated.
    EXPECT_EQ(std::vector<std::string>{MissatgeTruncat()}, TextsCaixes());
    f = Obre(Fixture("v10.kxz"), "rb");
    EXPECT_EQ(4, ComptaEntradesKXZ(f));
    fclose(f);
    f = Obre(Fixture("v41.kxz"), "rb");
    EXPECT_EQ(2, ComptaVariablesPathKXZ(f));
    fclose(f);
}

TEST_F(DirectoriKXZ, DamagedSectionsLeaveTheDirectory)
{
    Bytes b = LlegeixFitxer(Fixture("v41.kxz"));
    // The header holds the offset of section B at byte 24 and that of section C at byte 32.
    const uint32_t offset_b = U32(b, 24);
    {
        Bytes p = b;
        // The first variable now names itself as the next. The sections are dropped as a whole,
        // but the entries have been read and remain usable.
        PosaU32(p, offset_b + 4, offset_b); // the path-variable chain loops
        DIRECTORI_KXZ *d = Llegeix(p);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(4u, d->nEntrades);
        EXPECT_EQ(nullptr, d->Seccions);
        EXPECT_EQ(std::vector<std::string>{TextMissatge(msg_general::Error_lectura_fitxer_comprimit)},
                  TextsCaixes());
        AlliberaDirectoriKXZ(d);
    }
    {
        KxGravadoraBuida();
        Bytes p = b;
        // One byte past the end is enough for the message about a truncated file.
        PosaU32(p, 32, static_cast<uint32_t>(b.size() + 1)); // section C past the end
        DIRECTORI_KXZ *d = Llegeix(p);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(nullptr, d->Seccions);
        EXPECT_EQ(std::vector<std::string>{MissatgeTruncat()}, TextsCaixes());
        AlliberaDirectoriKXZ(d);
    }
    {
        KxGravadoraBuida();
        Bytes p = b;
        p[U32(b, 32) + 1] = 'Q'; // section C tag
        DIRECTORI_KXZ *d = Llegeix(p);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(nullptr, d->Seccions);
        EXPECT_EQ(std::vector<std::string>{TextMissatge(msg_general::Error_lectura_fitxer_comprimit)},
                  TextsCaixes());
        AlliberaDirectoriKXZ(d);
    }
}

TEST_F(DirectoriKXZ, CopyOfAnEntryIsDeep)
{
    DIRECTORI_KXZ *d = Llegeix(Fixture("v40.kxz"));
    ASSERT_NE(nullptr, d);
    // Left unset on purpose: the copy has to fill the whole structure without reading what was
    // there.
    ENTRADA_DIRECTORI_KXZ copia;
    ASSERT_EQ(0, CopiaEntradaKXZ(&copia, &d->Entrada[1]));
    EXPECT_NE(copia.NomDesat, d->Entrada[1].NomDesat);
    EXPECT_EQ(copia.NomDesat, copia.CamiExtret); // one storage, as in the source
    EXPECT_STREQ("llegeix.txt", copia.NomDesat);
    EXPECT_STREQ("segon text", copia.Text2);
    EXPECT_NE(copia.Bloc, d->Entrada[1].Bloc);
    EXPECT_EQ(0, memcmp(copia.Bloc, d->Entrada[1].Bloc, 7));
    EXPECT_EQ(d->Entrada[1].CRC, copia.CRC);
    // The source goes first, so the check below would read freed memory if the copy still shared
    // its strings.
    AlliberaDirectoriKXZ(d);
    EXPECT_STREQ("llegeix.txt", copia.CamiExtret);
    // The old pointer is not lost by this assignment, because NomDesat still holds the same
    // storage.
    copia.CamiExtret = strdup("C:\\altre.txt"); // different storages are both released
    ENTRADA_DIRECTORI_KXZ segona;
    ASSERT_EQ(0, CopiaEntradaKXZ(&segona, &copia));
    EXPECT_NE(segona.CamiExtret, segona.NomDesat);
    // The release has to free a shared storage once and two separate ones both. This copy and the
    // next have separate ones.
    AlliberaEntradaKXZ(&copia);
    AlliberaEntradaKXZ(&segona);
    EXPECT_EQ(nullptr, segona.NomDesat);
    // Null is accepted and does nothing.
    AlliberaDirectoriKXZ(nullptr);
}

class EscriptorDirectoriKXZ : public DirectoriKXZ
{
  protected:
    // Rewrites the header and directory of a fixture after its member data.
    Bytes Reescriu(const char *fixture)
    {
        Bytes b = LlegeixFitxer(Fixture(fixture));
        DIRECTORI_KXZ *d = Llegeix(Fixture(fixture));
        EXPECT_NE(nullptr, d);
        if (!d) return {};
        // Takes everything before the directory, including the old header, which the writer then
        // overwrites.
        Bytes dades(b.begin(), b.begin() + d->OffsetDirectori);
        EscriuFitxer(dir / "nou.kxz", dades);
        FILE *f = Obre(dir / "nou.kxz", "r+b");
        // The writer puts the directory at the current position, so the file has to stand after
        // the member data. The mode r+b keeps the bytes already there.
        fseek(f, 0, SEEK_END);
        EXPECT_EQ(0, EscriuCapcaleraIDirectoriKXZ(f, d));
        fclose(f);
        // The writer only reads the directory; it still belongs to the caller, after a failure
        // too.
        AlliberaDirectoriKXZ(d);
        return LlegeixFitxer(dir / "nou.kxz");
    }
};

TEST_F(EscriptorDirectoriKXZ, ReproducesThePackagesByteForByte)
{
    for (const char *nom : {"v10.kxz", "v40.kxz"})
    {
        // The fixtures mix both tags in their entries; the writer uses the package's own.
        Bytes esperat = LlegeixFitxer(Fixture(nom));
        // The tags differ only in their third byte, KXZ against KXz, so copying that byte from the
        // header is enough. In v40.kxz the entry tagged KXZ is expected back as KXz.
        for (size_t o : Entrades(esperat)) esperat[o + 2] = esperat[2];
        EXPECT_TRUE(Reescriu(nom) == esperat) << nom;
    }
}

TEST_F(EscriptorDirectoriKXZ, SectionsAreWrittenBackWithTodaysDate)
{
    Bytes original = LlegeixFitxer(Fixture("v41.kxz"));
    // The day before and after the writing: midnight may pass in between.
    auto Avui = []
    {
        SYSTEMTIME t;
        GetLocalTime(&t);
        // Gives the number the section stores: 31 January 2024 becomes 20240131.
        return t.wYear * 10000u + t.wMonth * 100u + t.wDay;
    };
    const uint32_t abans = Avui();
    Bytes nou = Reescriu("v41.kxz");
    const uint32_t despres = Avui();
    // Fatal, since the offsets below are read and patched at places that exist only if the size is
    // right.
    ASSERT_EQ(original.size(), nou.size());
    const uint32_t c = U32(nou, 32);
    EXPECT_EQ(U32(original, 32), c);
    EXPECT_TRUE(U32(nou, c + 4) == abans || U32(nou, c + 4) == despres) << U32(nou, c + 4);
    // The date is the one field allowed to change. With the fixture's own date put back, the rest
    // must agree byte for byte.
    PosaU32(nou, c + 4, 20240131);
    EXPECT_TRUE(nou == original);
}

TEST_F(EscriptorDirectoriKXZ, DirectoriesWithoutEntries)
{
    for (uint8_t versio : {1, 4})
    {
        // Zeroed, so there are no entries and Seccions is null, which the writer has to accept for
        // version 4 as well.
        DIRECTORI_KXZ d{};
        d.VersioMajor = versio;
        FILE *f = Obre(dir / "buit.kxz", "w+b");
        // Leaves room for the header, 16 bytes in version 1 and 40 in version 4, in a file that is
        // still empty.
        fseek(f, versio == 1 ? 16 : 40, SEEK_SET);
        EXPECT_EQ(0, EscriuCapcaleraIDirectoriKXZ(f, &d));
        fclose(f);
        Bytes b = LlegeixFitxer(dir / "buit.kxz");
        if (versio == 1)
            EXPECT_EQ(LlegeixFitxer(Fixture("buit.kxz")), b);
        else
        {
            ASSERT_EQ(40u, b.size());
            EXPECT_EQ("KXz 4.0", std::string(b.begin(), b.begin() + 7));
            // Without entries or sections, the directory offset and the three section offsets all
            // hold the null value and not 0.
            for (size_t p : {8, 16, 24, 32}) EXPECT_EQ(OFFSET_NUL_KXZ, U32(b, p)) << p;
        }
    }
}

TEST_F(EscriptorDirectoriKXZ, AFailedWriteGivesMessage90)
{
    DIRECTORI_KXZ *d = Llegeix(Fixture("v10.kxz"));
    ASSERT_NE(nullptr, d);
    // Opened for reading only, so the write must fail and the fixture stays as it was.
    FILE *f = Obre(Fixture("v10.kxz"), "rb");
    EXPECT_EQ(1, EscriuCapcaleraIDirectoriKXZ(f, d));
    fclose(f);
    EXPECT_EQ(std::vector<std::string>{TextMissatge(msg_general::Error_escriptura_compressio)},
              TextsCaixes());
    AlliberaDirectoriKXZ(d);
}
} // namespace
