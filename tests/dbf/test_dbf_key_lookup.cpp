// Field texts for display (link fields shown as their associated record) and the sequential
// search of a text in one field, through a stream and through a memory-buffered file.
#include "dbf_fixture.h"

#include "dbf/dbf_key_lookup.h"
#include "dbf/dbf_rel1.h"
#include "general/memory_file.h"

using namespace kxdbf;

namespace
{
// Each search test first calls TaulaCerca, which writes s.dbf and leaves in offset, bytes_registre
// and n the geometry that Cerca hands to the search functions. A further TaulaCerca replaces both
// the file and those values, so one test can go through several tables.
class DbfKeyLookupTest : public DbfTest
{
  protected:
    // The search result, count and list, through both kinds of file.
    struct RESULTAT
    {
        // Zero-based number of the first matching record, or -1 when there is none.
        int32_t primer;
        std::vector<uint32_t> llista;
    };

    // "s.dbf": N C(6), one record per value.
    void TaulaCerca(const std::vector<std::string> &valors, uint8_t driver = 0x57)
    {
        BASE_DADES_XP *bd = CreaTaula({{"ID", 'N', 2, 0}, {"NOM", 'C', 6, 0}});
        std::vector<std::string> regs;
        for (size_t i = 0; i < valors.size(); i++)
        {
            // Fields have a fixed width, so the value is padded with blanks to the 6 bytes of NOM;
            // a longer one would be cut.
            std::string v = valors[i];
            v.resize(6, ' ');
            // The first blank is the deletion mark of a live record, then comes ID right-aligned
            // in 2 characters. Value 4, "Vi c", gives "  4Vi c  ", 9 bytes. Beyond 100 values ID
            // would need a third character and shift NOM.
            regs.push_back(std::string(" ") + (i < 10 ? " " : "") + std::to_string(i) + v);
        }
        ASSERT_TRUE(EscriuTaula(bd, Nom("s.dbf"), regs));
        // Position in the file of NOM in the first record; the search reaches the later ones in
        // steps of bytes_registre. Both are taken before bd is released.
        offset = bd->OffsetPrimerRegistre + bd->Camp[1].BytesAcumulats;
        bytes_registre = bd->BytesPerRegistre;
        AlliberaBDXP(bd);
        // The language-driver byte decides the code page of the searched text.
        std::string fitxer = Llegeix(dir / "s.dbf");
        fitxer[29] = static_cast<char>(driver);
        Escriu(dir / "s.dbf", fitxer);
        n = static_cast<uint32_t>(valors.size());
    }

    RESULTAT Cerca(const char *text, bool llista, bool memoria)
    {
        RESULTAT r{};
        // These starting values also serve when no list is asked for or nothing is found: the
        // assign below then copies an empty range and free receives null.
        uint32_t compte = 0, *registres = nullptr;
        if (memoria)
        {
            FITXER_MEMORIA *f = ObreFitxerMemoria(Nom("s.dbf").c_str(), "rb");
            // ASSERT_NE can't be used in a function that returns a value, hence the expectation
            // followed by an explicit return.
            EXPECT_NE(nullptr, f);
            if (!f) return r;
            // A position other than the start, so that a search which rewound the file or stayed
            // at the last record read would be noticed.
            PosicionaFitxerMemoria(f, 7, 0);
            r.primer =
                CercaTextEnCampFitxerMemoria(f, n, offset, 6, bytes_registre, text,
                                             llista ? &compte : nullptr, llista ? &registres : nullptr);
            EXPECT_EQ(7, f->posicio - f->dades); // the position is given back
            TancaFitxerMemoria(f);
        }
        else
        {
            FILE *f = fopen((dir / "s.dbf").c_str(), "rb");
            EXPECT_NE(nullptr, f);
            if (!f) return r;
            fseek(f, 7, SEEK_SET);
            r.primer = CercaTextEnCampFitxer(f, n, offset, 6, bytes_registre, text,
                                             llista ? &compte : nullptr, llista ? &registres : nullptr);
            EXPECT_EQ(7, ftell(f));
            fclose(f);
        }
        // The search allocates the list and the caller owns it, so it is copied before being
        // freed.
        r.llista.assign(registres, registres + compte);
        free(registres);
        return r;
    }

    uint32_t offset = 0, bytes_registre = 0, n = 0;
};
} // namespace

TEST_F(DbfKeyLookupTest, TextSearchIgnoresLeadingAndTrailingBlanksButNotCase)
{
    TaulaCerca({"Vich", "vic", "  Vic", "Vic\t", "Vi c", "Vic"});
    for (bool memoria : {false, true})
    {
        SCOPED_TRACE(memoria ? "memory file" : "stream");
        EXPECT_EQ(2, Cerca("  Vic", false, memoria).primer);
        EXPECT_EQ(0, Cerca("Vich", false, memoria).primer);
        EXPECT_EQ(1, Cerca("vic", false, memoria).primer);
        EXPECT_EQ(-1, Cerca("VIC", false, memoria).primer);
        // The whole field has to match: "Vi" is only the beginning of some values.
        EXPECT_EQ(-1, Cerca("Vi", false, memoria).primer);
        RESULTAT r = Cerca("Vic ", true, memoria);
        EXPECT_EQ(2, r.primer);
        // Record 3 matches because its trailing tab counts as a blank; record 4, "Vi c", doesn't,
        // since inner blanks are kept.
        EXPECT_EQ((std::vector<uint32_t>{2, 3, 5}), r.llista);
    }
}

TEST_F(DbfKeyLookupTest, TextSearchListsEveryMatchAndGrowsItsList)
{
    TaulaCerca({"A", "B", "A"});
    RESULTAT r = Cerca("A", true, false);
    EXPECT_EQ(0, r.primer);
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), r.llista);
    EXPECT_EQ(-1, Cerca("C", true, true).primer);
    std::vector<std::string> moltes(12, "X");
    moltes[4] = "Y";
    TaulaCerca(moltes);
    r = Cerca("X", true, true);
    // Of the 12 records only number 4 differs, which leaves 11 matches; the last one is record 11,
    // counting from 0.
    EXPECT_EQ(11u, r.llista.size());
    EXPECT_EQ(11u, r.llista.back());
    TaulaCerca({});
    EXPECT_EQ(-1, Cerca("A", false, false).primer);
    EXPECT_EQ(-1, Cerca("A", true, true).primer);
    // Neither a text that isn't found nor a table without records raises a message.
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfKeyLookupTest, TextSearchConvertsTheTextToTheTablesCodePage)
{
    // "Ca\xE7a" in Windows-1252 is "Ca\x87" "a" in code page 850.
    TaulaCerca({"Ca\x87"
                "a",
                "Ca\xE7"
                "a"},
               0x02);
    EXPECT_EQ(0, Cerca("Ca\xE7"
                       "a",
                       false, false)
                     .primer);
    TaulaCerca({"Ca\x87"
                "a",
                "Ca\xE7"
                "a"},
               0x57);
    // The same two records under another driver byte: the text now stays in Windows-1252 and
    // matches record 1, where code page 850 led to record 0.
    EXPECT_EQ(1, Cerca("Ca\xE7"
                       "a",
                       false, true)
                     .primer);
}

TEST_F(DbfKeyLookupTest, DisplayTextsOfOrdinaryAndLinkFields)
{
    BASE_DADES_XP *a =
        CreaTaula({{"CLAU", 'C', 3, 0}, {"NOM", 'C', 8, 0}, {"POB", 'N', 5, 0}, {"DATA", 'D', 8, 0}});
    ASSERT_TRUE(EscriuTaula(a, Nom("a.dbf"),
                            {" "
                             "K1 "
                             "Berga   "
                             " 1700"
                             "20240131",
                             " "
                             "K2 "
                             "Olot    "
                             "   30"
                             "        "}));
    AlliberaBDXP(a);
    BASE_DADES_XP *bd = CreaTaula({{"K", 'C', 3, 0}, {"D", 'D', 8, 0}, {"V", 'N', 6, 2}, {"L", 'L', 1, 0}});
    ASSERT_TRUE(EscriuTaula(bd, Nom("t.dbf"),
                            {" "
                             "K2 "
                             "20240131"
                             "  1.50"
                             "T"}));
    AlliberaBDXP(bd);
    Escriu(dir / "t.rel", "[ASSOCIAT]\r\nNomFitxer=a.dbf\r\nAssociatRel=CLAU\r\nPrincipalRel=K\r\n");
    // t.rel is already on disk here; it ties K of t.dbf to CLAU of a.dbf, so "K2 " leads to the
    // Olot record.
    bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(0, ObreTaulesAssociadesBDXP(bd));
    const char registre[] = " "
                            "K2 "
                            "20240131"
                            "  1.50"
                            "T";
    char text[128], associat[64];
    EXPECT_STREQ("31-01-2024", DonaValorCampPerMostrar(bd, text, 1, registre, associat, ", ", 0));
    EXPECT_STREQ("1.50", DonaValorCampPerMostrar(bd, text, 2, registre, associat, ", ", 0));
    EXPECT_STREQ("T", DonaValorCampPerMostrar(bd, text, 3, registre, associat, ", ", 0));
    // With MOSTRA_DADES_SON_CAMP the data passed are the field's own bytes instead of a whole
    // record with its deletion mark.
    EXPECT_STREQ("1.50",
                 DonaValorCampPerMostrar(bd, text, 2, "  1.50", associat, ", ", MOSTRA_DADES_SON_CAMP));
    // A link field shows its associated record without the key: every field, or only 'C' ones.
    EXPECT_STREQ("Olot, 30, ", DonaValorCampPerMostrar(bd, text, 0, registre, associat, ", ", 0));
    // POB is numeric and DATA a date, so only NOM remains and no separator is added. Without the
    // flag, the blank date of K2 still counts as a field, which explains the separator at the end.
    EXPECT_STREQ("Olot",
                 DonaValorCampPerMostrar(bd, text, 0, registre, associat, ", ", MOSTRA_NOMES_CAMPS_C));
    EXPECT_STREQ("Berga | 1700 | 31-01-2024",
                 DonaValorCampPerMostrar(bd, text, 0, "K1 ", associat, " | ", MOSTRA_DADES_SON_CAMP));
    char clau[16];
    // Here the associated record is given by its number, 1 being the second of a.dbf, and its key
    // comes back apart, without padding.
    EXPECT_STREQ("Olot|30|", DonaDescripcioRegistreAssociat(bd, text, clau, 0, 1, associat, "|", 0));
    EXPECT_STREQ("K2", clau);
    // No associated record: null and an empty text.
    strcpy(text, "x");
    // The "x" stored beforehand shows that the call itself empties the text.
    EXPECT_EQ(nullptr, DonaValorCampPerMostrar(bd, text, 0, "K3 ", associat, ", ", MOSTRA_DADES_SON_CAMP));
    EXPECT_STREQ("", text);
    strcpy(text, "x");
    // Record 7 is past the two that a.dbf holds.
    EXPECT_EQ(nullptr, DonaDescripcioRegistreAssociat(bd, text, clau, 0, 7, associat, "|", 0));
    EXPECT_STREQ("", text);
    // Also releases a.dbf, opened through the relation.
    AlliberaBDXPAmbAssociades(bd);
}
