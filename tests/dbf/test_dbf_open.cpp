// Describing, opening and closing tables: names, the changed-file check under each interaction
// mode (through the box recorder), both access modes, re-reading, header writes on appending
// streams, temporary tables and the release helpers.
#include "dbf_fixture.h"
#include "helpers/fixed_clock.h"

#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstring>

using namespace kxdbf;

namespace
{
// A descriptor remembers the size and time its file had when it was described, and opening the
// data file compares them again. The helpers write a small table and then alter one of those
// values behind the descriptor's back.
class DbfOpenTest : public DbfTest
{
  protected:
    // A table of two fields and three records on disk, "t.dbf".
    void CreaTaulaProva(const char *nom = "t.dbf")
    {
        // Records are 11 bytes: the flag, 6 for NOM and 4 for QT. The descriptor is released once
        // the file is written, so tests describe the table again from disk.
        BASE_DADES_XP *bd = CreaTaula({{"NOM", 'C', 6, 0}, {"QT", 'N', 4, 0}});
        ASSERT_TRUE(EscriuTaula(bd, Nom(nom), {" alfa     1", " beta    22", " gamma  333"}));
        AlliberaBDXP(bd);
    }

    // Another program changes the file: its time (same size) or its size.
    void CanviaHora(const char *nom)
    {
        // A fixed moment in 2001 is sure to differ from the time of a file written a moment ago,
        // with no need to wait for the clock to advance.
        ASSERT_EQ(0, CanviaDataModificacioFitxer(Nom(nom).c_str(), 2001, 2, 3, 4, 5, 6));
    }
    // One more byte after the last record changes the size while the header and the records stay
    // readable.
    void CanviaMida(const char *nom) { std::ofstream(dir / nom, std::ios::binary | std::ios::app) << "\x1a"; }
};
} // namespace

TEST_F(DbfOpenTest, ObreDBFTakesTheNameWithExtensionDbfAndClosesTheFile)
{
    CreaTaulaProva("roads.dbf");
    // A missing extension is added, a different one is replaced, and the upper-case name must
    // still reach the lower-case file on disk.
    for (const char *nom : {"roads", "roads.txt", "ROADS.DBF"})
    {
        BASE_DADES_XP *bd = ObreDBF(Nom(nom).c_str(), OBRE_DBF_SENSE_REL);
        ASSERT_NE(nullptr, bd) << nom;
        // Describing a table leaves its data file closed; ObreFitxerBDXP has to be called before
        // records are read through the descriptor.
        EXPECT_EQ(nullptr, bd->pf);
        EXPECT_EQ(nullptr, bd->FitxerMemoria);
        EXPECT_STREQ("rb", bd->ModeLectura);
        EXPECT_EQ(0u, bd->ModeAcces);
        // "No such field" is written as the number of fields, one past the last valid index, so
        // code testing for it must compare with `ncamps` and not with zero, which is a real field.
        EXPECT_EQ(bd->ncamps, bd->IdGrafic);
        EXPECT_EQ(bd->ncamps, bd->CampRelacional);
        EXPECT_EQ(MAX_TIPUS_NUMERADOR_CAMP_DBF, bd->IdEntitat);
        EXPECT_EQ(MAX_TIPUS_NUMERADOR_CAMP_DBF, bd->CampQueTeFitxerObert);
        EXPECT_EQ(3u, bd->nregistres);
        EXPECT_EQ(1, bd->EstatFitxer.existeix);
        AlliberaBDXP(bd);
    }
    // Flag 2 reads no ".rel" either.
    Escriu(dir / "roads.rel", "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=QT\r\n");
    // The ".rel" file names QT, field 1, as IdGrafic. A value of 2, the field count, shows that it
    // was not read, while ObreDBFAmbREL below gives 1.
    BASE_DADES_XP *bd = ObreDBF(Nom("roads").c_str(), 2);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(2u, bd->IdGrafic);
    AlliberaBDXP(bd);
    bd = ObreDBFAmbREL(Nom("roads").c_str());
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(1u, bd->IdGrafic);
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty());

    EXPECT_EQ(nullptr, ObreDBF(Nom("cap").c_str(), OBRE_DBF_SENSE_REL));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(MsgS(msg_general::No_puc_obrir_s, W(dir / "cap.dbf")), Caixes()[0]);
}

TEST_F(DbfOpenTest, AChangedSizeIsReportedAndMustBeReread)
{
    CreaTaulaProva();
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    CanviaMida("t.dbf");
    // Mode 1 lets boxes appear. A changed size is announced without a question, and the open
    // returns 1 with no stream, leaving the re-reading to the caller.
    g_ModeInteraccio = 1;
    EXPECT_EQ(1, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    EXPECT_EQ(nullptr, bd->pf);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(MsgS(msg_general::Fitxer_s_canviat_Sera_rellegit, bd->NomFitxer), Caixes()[0]);
    AlliberaBDXP(bd);
}

TEST_F(DbfOpenTest, AChangedTimeAsksWhetherToReload)
{
    CreaTaulaProva();
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    CanviaHora("t.dbf");
    g_ModeInteraccio = 1;

    // Answering yes makes the open fail with 1, so that the caller reloads the descriptor. The new
    // time is not accepted by this, which is why the next open asks again.
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(1, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    // The recorder is read directly because the style bits are needed as well as the text.
    std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
    ASSERT_EQ(1u, caixes.size());
    EXPECT_EQ(MsgS(msg_general::Fitxer_s_canviat_Vols_recarregar_lo, bd->NomFitxer), caixes[0].text);
    EXPECT_EQ(MB_YESNO | MB_ICONEXCLAMATION, caixes[0].estil & (MB_YESNO | MB_ICONEXCLAMATION));

    // "No" keeps the descriptor: the new state is taken and the file opens, without asking again.
    KxGravadoraBuida();
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    EXPECT_NE(nullptr, bd->pf);
    EXPECT_EQ(1, TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    // The second open finds the state accepted by the "no" above; the box count of 1 below covers
    // both opens.
    EXPECT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    EXPECT_EQ(1u, KxGravadoraCaixes().size());
    AlliberaBDXP(bd);
}

TEST_F(DbfOpenTest, InteractionModesTwoAndZero)
{
    CreaTaulaProva();
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    CanviaMida("t.dbf");

    // Mode 0 refuses the changed file silently, mode 2 accepts it silently and stores the new
    // state. Going back to mode 0 afterwards proves that it was stored: the same open now
    // succeeds.
    g_ModeInteraccio = 0;
    EXPECT_EQ(1, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    EXPECT_TRUE(Caixes().empty());

    g_ModeInteraccio = 2;
    EXPECT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    g_ModeInteraccio = 0;
    EXPECT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF)) << "the accepted state was kept";
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    EXPECT_TRUE(Caixes().empty());

    // Opening to create never refuses because of a changed state.
    CanviaHora("t.dbf");
    // "wb" empties the file, so there is no earlier state worth comparing, and the remembered one
    // is marked as not existing.
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    EXPECT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    EXPECT_EQ(0, bd->EstatFitxer.existeix);
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    AlliberaBDXP(bd);
}

TEST_F(DbfOpenTest, MemoryAccessModeKeepsItsFileUntilClosed)
{
    CreaTaulaProva();
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    // The access mode is read at the opening, so it must be set first; with 1 the open fills
    // FitxerMemoria and leaves `pf` null.
    bd->ModeAcces = 1;
    ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    FITXER_MEMORIA *primer = bd->FitxerMemoria;
    ASSERT_NE(nullptr, primer);
    EXPECT_EQ(nullptr, bd->pf);
    // Opening again returns success and keeps the same buffer. Opens are not counted: the single
    // close below is enough to drop it.
    ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    EXPECT_EQ(primer, bd->FitxerMemoria);
    char v[6];
    // The cell arrives as 6 raw bytes without a terminator, so the string is built with an
    // explicit length.
    ASSERT_EQ(1, LlegeixCellaDBF(bd, 0, 2, v));
    EXPECT_EQ("gamma ", std::string(v, 6));
    EXPECT_EQ(1, TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    EXPECT_EQ(nullptr, bd->FitxerMemoria);
    // Closing puts the access mode back to 0; whoever wants the memory mode again has to set it
    // before the next open.
    EXPECT_EQ(0u, bd->ModeAcces);
    AlliberaBDXP(bd);
}

TEST_F(DbfOpenTest, BothAccessModesWriteTheSameBytes)
{
    // Both modes date the table they write: one day for both.
    const kxsuport::DataFixa data;
    for (uint32_t mode : {0u, 1u})
    {
        std::string nom = "m" + std::to_string(mode) + ".dbf";
        BASE_DADES_XP *bd = CreaTaula({{"Nom llarg", 'C', 5, 0}, {"V", 'N', 6, 2}, {"D", 'D', 8, 0}});
        CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
        bd->ModeAcces = mode;
        ASSERT_EQ(1, CreaNouFitxerDBF(bd, Nom(nom.c_str()).c_str(), 0));
        EXPECT_EQ(0u, bd->ModeAcces);
        CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
        // The creation has just reset the mode to 0, so it is set a second time for the update
        // that follows.
        bd->ModeAcces = mode;
        ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
        EXPECT_EQ(mode == 1, bd->FitxerMemoria != nullptr);
        // No source data is given: records 0 to 2 are laid down first, so that the two cells
        // edited next exist and record 3 follows directly.
        ASSERT_EQ(1, EscriuBlocRegistresDBF(bd, 0, nullptr, 3));
        // The escape ends at C0 because "g" is not a hexadecimal digit, so the text is exactly the
        // 5 bytes of the field.
        char c[] = "\xC0gil ";
        char n[] = "  1.50";
        ASSERT_EQ(1, EscriuCellaDBF(bd, 0, 1, c, 1));
        ASSERT_EQ(1, EscriuCellaDBF(bd, 1, 2, n, 1));
        // A whole record of 20 bytes: flag, "abcde", "  9.00" and "20240229", with no separators
        // between them.
        ASSERT_EQ(1, EscriuRegistreDBF(bd, 3, " abcde  9.0020240229"));
        // The count in the descriptor is set by hand before EscriuNRegistresDBF puts it in the
        // header.
        bd->nregistres = 4;
        ASSERT_EQ(1, EscriuNRegistresDBF(bd));
        ASSERT_EQ(1, EscriuCapcaleraDBF(bd, CAPCALERA_DBF_ACTUALITZA, 0));
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        AlliberaBDXP(bd);
    }
    std::string a = Llegeix(dir / "m0.dbf"), b = Llegeix(dir / "m1.dbf");
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a, b);
    // Three field descriptors take 96 bytes, the fixed header and its terminator 33 and four
    // records of 20 bytes 80; with the 9 further bytes the total is 218.
    EXPECT_EQ(32u * 3 + 33 + 9 + 4 * 20, a.size());
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfOpenTest, RereadingAChangedTable)
{
    CreaTaulaProva();
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    // Another program adds a record.
    BASE_DADES_XP *altre = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    // `altre` plays the other program: it needs an update mode to write record 3, and it raises
    // the count in the header itself. `bd` still believes in three records.
    CopiaCadenaLimitada(altre->ModeLectura, "r+b", sizeof altre->ModeLectura);
    ASSERT_EQ(1, EscriuRegistreDBFObrintFitxer(altre, 3, " delta 4444"));
    altre->nregistres = 4;
    ASSERT_EQ(1, EscriuNRegistresDBF(altre));
    AlliberaBDXP(altre);

    CopiaCadenaLimitada(bd->ModeLectura, "rb", sizeof bd->ModeLectura);
    g_ModeInteraccio = 1;
    // The address of the pointer is passed because the descriptor may be replaced, so copies of
    // the old pointer must not be used afterwards. Unlike a plain open in mode 1, this re-reads
    // the grown table without a box and leaves it open.
    ASSERT_EQ(0, RellegeixBDXPSiHaCanviat(&bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    EXPECT_NE(nullptr, bd);
    EXPECT_EQ(4u, bd->nregistres);
    EXPECT_NE(nullptr, bd->pf);
    EXPECT_STREQ("rb", bd->ModeLectura);
    char v[6];
    ASSERT_EQ(1, LlegeixCellaDBF(bd, 0, 3, v));
    EXPECT_EQ("delta ", std::string(v, 6));
    TancaIAlliberaBDXP(bd, nullptr, 0);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfOpenTest, HeaderWritesNeverLandAtTheEndOfAnAppendingStream)
{
    BASE_DADES_XP *bd = CreaTaula({{"A", 'C', 3, 0}});
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    ASSERT_EQ(1, CreaNouFitxerDBF(bd, Nom("a.dbf").c_str(), 0));
    // Records are appended through an "a+b" stream, then the count and the header written.
    CopiaCadenaLimitada(bd->ModeLectura, "a+b", sizeof bd->ModeLectura);
    // The C library sends writes on an "a" stream to the end of the file wherever the position is,
    // so the count and the header cannot simply be written through this one.
    ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    ASSERT_EQ(1, EscriuRegistreDBF(bd, 0, " abc"));
    ASSERT_EQ(1, EscriuRegistreDBF(bd, 1, " def"));
    bd->nregistres = 2;
    ASSERT_EQ(1, EscriuNRegistresDBF(bd));
    ASSERT_EQ(1, EscriuCapcaleraDBF(bd, CAPCALERA_DBF_ACTUALITZA, 0));
    // Appending after the header writes checks that the open table still takes records at its end.
    ASSERT_EQ(1, EscriuRegistreDBF(bd, 2, " ghi"));
    bd->nregistres = 3;
    ASSERT_EQ(1, EscriuNRegistresDBF(bd));
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    AlliberaBDXP(bd);

    std::string b = Llegeix(dir / "a.dbf");
    // The header is 32 + 32 + 1 = 65 bytes and each record 4, so 77 in all. A header write that
    // landed at the end would make the file longer and show up in the text after byte 65.
    EXPECT_EQ(65u + 3 * 4, b.size());
    EXPECT_EQ(" abc def ghi", b.substr(65));
    bd = ObreDBF(Nom("a.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(3u, bd->nregistres);
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfOpenTest, TemporaryTablesLiveInThePrivateTemporaryFolder)
{
    CreaTaulaProva();
    BASE_DADES_XP *font = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, font);
    // A file that happens to exist in the temporary folder under a likely name is not touched.
    Escriu(dir / "tmp" / "expr0000.dbf", "not mine");
    // The name comes on the heap and belongs to the caller, who copies it into the descriptor's
    // fixed array before freeing it.
    char *nom = CreaNomFitxerTemporal("expr", ".dbf");
    ASSERT_NE(nullptr, nom);
    ASSERT_EQ(0, CopiaFitxer(font->NomFitxer, nom, 1));
    CopiaCadenaLimitada(font->NomFitxer, nom, sizeof font->NomFitxer);
    free(nom);
    // This mark makes the copy below receive a file of its own instead of sharing this one.
    font->EsTaulaTemporal = 1;

    BASE_DADES_XP *copia = CreaBDXPBuida(0);
    ASSERT_EQ(0, CopiaBDXP(copia, font));
    EXPECT_TRUE(EsDirectoriTemporal(copia->NomFitxer));
    EXPECT_STRNE(font->NomFitxer, copia->NomFitxer);
    EXPECT_EQ(1u, copia->EsTaulaTemporal);
    EXPECT_EQ(2u, copia->ncamps);
    EXPECT_NE(font->Camp, copia->Camp);
    EXPECT_EQ("not mine", Llegeix(dir / "tmp" / "expr0000.dbf"));
    // The paths are saved now, since they live inside descriptors that are about to be destroyed.
    std::string cami_copia = copia->NomFitxer, cami_font = font->NomFitxer;
    EXPECT_EQ(0, ComprovaAccesFitxer(cami_copia.c_str(), 4));

    // Destroying the copy deletes its file and must leave the source's in place, which holds only
    // because the two never shared a file.
    DestrueixBDXP(copia);
    EXPECT_NE(0, ComprovaAccesFitxer(cami_copia.c_str(), 0));
    EXPECT_EQ(0, ComprovaAccesFitxer(cami_font.c_str(), 0));
    DestrueixBDXP(font);
    EXPECT_NE(0, ComprovaAccesFitxer(cami_font.c_str(), 0));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfOpenTest, JoinTablesAndTheReleaseWithWarning)
{
    // Mind the negative name: 0 means that it is a temporary join table. That takes both the
    // temporary folder and the upper-case JOIN prefix; failing either gives 1.
    EXPECT_EQ(0, NoEsTaulaJoinTemporal(W(dir / "tmp" / "JOIN0001.dbf").c_str()));
    EXPECT_EQ(1, NoEsTaulaJoinTemporal(W(dir / "tmp" / "join0001.dbf").c_str()));
    EXPECT_EQ(1, NoEsTaulaJoinTemporal(W(dir / "JOIN0001.dbf").c_str()));

    CreaTaulaProva();
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    // The buffer is handed over and released by the call. A non-zero last argument adds the
    // warning that the table is probably corrupted.
    TancaIAlliberaBDXP(bd, malloc(10), 1);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Taula_probablement_corrompuda), Caixes()[0]);
    TancaIAlliberaBDXP(nullptr, nullptr, 0);
}

TEST_F(DbfOpenTest, CreatingWithoutANameWritesTheCurrentFile)
{
    BASE_DADES_XP *bd = CreaTaula({{"A", 'L', 1, 0}});
    CopiaCadenaLimitada(bd->NomFitxer, Nom("actual.dbf").c_str(), sizeof bd->NomFitxer);
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    // With a null name the descriptor's own NomFitxer is used. The mode then turns from "wb" into
    // "r+b", so that the next open does not empty the new file.
    ASSERT_EQ(1, CreaNouFitxerDBF(bd, nullptr, 0));
    EXPECT_STREQ("r+b", bd->ModeLectura);
    // A header for one field, 32 + 32 + 1 bytes, and nothing after it.
    EXPECT_EQ(65u, fs::file_size(dir / "actual.dbf"));
    AlliberaBDXP(bd);
}

TEST_F(DbfOpenTest, LinkFieldsOpenAndCloseTheAssociatedFileOfTheirOwner)
{
    CreaTaulaProva("t.dbf");
    BASE_DADES_XP *assoc = CreaTaula({{"CODI", 'C', 4, 0}, {"DESC", 'C', 8, 0}});
    ASSERT_TRUE(EscriuTaula(assoc, Nom("assoc.dbf"), {" alfaPrimer  ", " betaSegon   "}));
    AlliberaBDXP(assoc);
    // Described again from disk, so that the count, lengths and file state copied into the links
    // are those of the finished file.
    assoc = ObreDBF(Nom("assoc.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, assoc);

    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    for (uint32_t i = 0; i < 2; i++)
    {
        TAULA_ASSOCIADA_REL1 &t = bd->Camp[i].TaulaAssociadaREL1;
        bd->Camp[i].visible = CAMP_DBF_LINK_REL1;
        t.NomFitxer = strdup(assoc->NomFitxer);
        // Field 0 owns the stream, marked by the "no field" value; field 1 points to field 0 as
        // the one that has the file open.
        t.CampQueTeFitxerObert = i == 0 ? MAX_TIPUS_NUMERADOR_CAMP_DBF : 0;
        t.nregistres = assoc->nregistres;
        t.BytesPerRegistre = assoc->BytesPerRegistre;
        t.OffsetPrimerRegistre = assoc->OffsetPrimerRegistre;
        t.EstatFitxer = assoc->EstatFitxer;
    }
    AlliberaBDXP(assoc);

    // Opening through field 1 opens the file once, in its owner, and both links then hold the same
    // stream.
    ASSERT_EQ(0, ObreFitxerBDXP(bd, 1));
    FILE *f = bd->Camp[0].TaulaAssociadaREL1.pf;
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(f, bd->Camp[1].TaulaAssociadaREL1.pf);
    char r[14] = {};
    ASSERT_EQ(1, LlegeixRegistreDBFOAssociada(bd, 1, 1, r));
    EXPECT_EQ(" betaSegon   ", std::string(r, 13));
    // The associated table has records 0 and 1, so reading record 2 fails. This leaves the one box
    // checked at the end of the test.
    EXPECT_EQ(0, LlegeixRegistreDBFOAssociada(bd, 2, 1, r));
    // Closing through either link must clear the pointer in both, or the other would keep a stream
    // that is already closed.
    EXPECT_EQ(1, TancaFitxerBDXP(bd, 1));
    EXPECT_EQ(nullptr, bd->Camp[0].TaulaAssociadaREL1.pf);
    EXPECT_EQ(nullptr, bd->Camp[1].TaulaAssociadaREL1.pf);

    // The associated file changed behind our back: refused unless changes are accepted.
    ASSERT_EQ(0, CanviaDataModificacioFitxer(Nom("assoc.dbf").c_str(), 2001, 2, 3, 4, 5, 6));
    g_ModeInteraccio = 0;
    EXPECT_EQ(1, ObreFitxerBDXP(bd, 0));
    g_ModeInteraccio = 2;
    EXPECT_EQ(0, ObreFitxerBDXP(bd, 0));
    // Index 2 is the field count of this table, hence no field at all: there is nothing to open,
    // and that counts as success.
    EXPECT_EQ(0, ObreFitxerBDXP(bd, 2)) << "a field that is no REL1 link opens nothing";
    // The associated file is still open from the accepted change above, so this release has to
    // take care of the links too.
    AlliberaBDXPAmbAssociades(bd);
    std::vector<std::string> c = Caixes();
    ASSERT_EQ(1u, c.size()) << ::testing::PrintToString(c);
    EXPECT_EQ(Msg(msg_general::Error_lectura_fitxer) + " (" + W(dir / "assoc.dbf") + ")", c[0]);
}

TEST_F(DbfOpenTest, HeaderWritesNeedAWritableOpenMode)
{
    CreaTaulaProva();
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    // The stream was opened with "rb", so the header write is refused with 0, and the box quotes
    // the mode that was in force.
    EXPECT_EQ(0, EscriuCapcaleraDBF(bd, CAPCALERA_DBF_ACTUALITZA, 1));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(MsgS(msg_general::Cas_no_previst_s, "Previous ModeLectura=rb"), Caixes()[0]);
    TancaIAlliberaBDXP(bd, nullptr, 0);
}
