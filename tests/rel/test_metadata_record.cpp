/*
 * Checks how a layer metadata record is created, emptied, copied and released, together with the
 * parts that hang from it: parent records, instrument data, database layers and the language list.
 * Most tests start from a fresh record of CreaMetaDades or from the crowded one of RegistrePle,
 * then look at the fields after one or two library calls. Ownership is the thread through them: a
 * copy has to outlive its source, a release has to leave null pointers and zero counts, and a
 * temporary file is deleted by one owner. Message boxes are captured by the fixture and read back
 * with Caixes.
 */
#include "helpers/rel_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "general/arrays.h"
#include "messages/general.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_record.h"
#include "rel/layer_descriptor_sde.h"
#include "rel/layer_descriptor_sdo.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace kxrel;

namespace
{
// Adds nothing to RelTest; it gives these tests a suite name of their own. The directory, Nom,
// Toca and Caixes come from the base.
class Registre : public RelTest
{
};

// Gives back a quality tree of two parameters by value, while the memory inside it passes to the
// caller. Either store it in a record, whose release then covers it, or hand it to
// AlliberaArbreQualitat. Only the first measure depends on valor, so trees made with different
// values can be told apart.
ARBRE_QUALITAT Arbre(const char *valor)
{
    ARBRE_QUALITAT a{};
    AfegeixMesuraQualitat(&a, "Positional accuracy", "Absolute horizontal accuracy", "RMS", 'F', valor, "m",
                          0, 0, false);
    // This second parameter is the one CopyOptions reads as parametre[1], to see that an
    // independent copy sets the origin of its measure to 0.
    AfegeixMesuraQualitat(&a, "own parameter", "own indicator", "own measure", 'C', "text", "?", 2, 2, false);
    return a;
}

// A record with something in every part that owns memory.
METADADES_CAPA *RegistrePle(const std::string &rel_temporal)
{
    // The blocks below come mostly from calloc, so whatever is not set afterwards is a null
    // pointer or a zero count. When adding an array here, set its count too: the two have to agree
    // for the copy and the release.
    METADADES_CAPA *md = CreaMetaDades();
    strcpy(md->FileIdentifier, "layer_12345");
    strcpy(md->FitxerRELPropi, "c:\\own.rel");
    md->BD_Documental = strdup("docs");
    md->DonaMetaDades = static_cast<DONANT_MD *>(calloc(1, sizeof(DONANT_MD)));
    strcpy(md->DonaMetaDades->NomFitxer, "c:\\donor.rel");
    strcpy(md->parentIdentifierFile, "c:\\parentI.rel");

    // A database layer of Oracle Spatial whose ".rel" is temporary.
    md->CapaBD = static_cast<CAPA_BD_MD *>(calloc(1, sizeof(CAPA_BD_MD)));
    auto *sdo = static_cast<CAPA_SDO *>(calloc(1, sizeof(CAPA_SDO)));
    InicialitzaCapaSDO(sdo);
    // This flag and NomRel work as a pair: releasing the layer deletes the file named there. A
    // test that wants to see the deletion must create the file first, with Toca.
    sdo->FitxerTemporal = 1;
    strcpy(sdo->NomRel, rel_temporal.c_str());
    sdo->Taula = strdup("ROADS");
    sdo->SRID = strdup("8307");
    sdo->TaulaAtributs = CreaBDXP(2);
    md->CapaBD->tipus = CAPA_BD_MD_SDO;
    md->CapaBD->capa = sdo;

    IDENTIFICACIO_MD &id = md->Identificacio;
    strcpy(id.DatasetTitle[0], "Roads");
    id.nAlternateTitle = 1;
    id.AlternateTitle = static_cast<TITOL_ALTERNATIU_MD *>(calloc(1, sizeof(TITOL_ALTERNATIU_MD)));
    // Used count and reserved room are both 2, the size of the array allocated next. Only the
    // entry at index 1 gets a text, so a blank first keyword must not end the copy early.
    id.n_keywords = id.nParaulesClauReservades = 2;
    id.ParaulesClau = static_cast<PARAULA_CLAU *>(calloc(2, sizeof(PARAULA_CLAU)));
    strcpy(id.ParaulesClau[1].keyword[0], "transport");
    id.TaulaTipusParaulesClau = CreaBDXP(2);
    // The record count and the row length describe the matrix allocated below: 3 rows of 8 bytes.
    // The text goes in the last row, index 2, where a copy of too few rows would miss it; "tipus"
    // takes 6 bytes with its terminator, so it fits.
    id.TaulaTipusParaulesClau->nregistres = 3;
    id.LongitudFilaTipusCarregada = 8;
    id.ColumnesTipusCarregades = reinterpret_cast<char **>(AssignaMatriu2DZero(3, 8));
    strcpy(id.ColumnesTipusCarregades[2], "tipus");
    id.nAgregacions = 1;
    id.Agregacions = static_cast<AGREGACIO_MD *>(calloc(1, sizeof(AGREGACIO_MD)));

    DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    dg.summary.text[0] = strdup("Summary");
    // Multilingual texts are filled at different language positions, 0 here above, 1 on this line
    // and 2 in otherConstraints, so that handling the first language alone is not enough.
    dg.purpose.text[1] = strdup("Purpose");
    dg.nActualizationDate = 1;
    dg.ActualizationDate = static_cast<INTERVAL_DATES *>(calloc(1, sizeof(INTERVAL_DATES)));
    dg.ContentMaintenance = static_cast<MANTENIMENT_CONTINGUT *>(calloc(1, sizeof(MANTENIMENT_CONTINGUT)));
    dg.ContentMaintenance->ContentMaintenancePeriode =
        static_cast<PERIODE_ISO8601 *>(calloc(1, sizeof(PERIODE_ISO8601)));
    dg.ContentMaintenance->ContentMaintenance.text[0] = strdup("yearly");
    // The organisation is received through a const pointer and is not freed here.
    // AfegeixResponsable gets the addresses of both array and count, because appending changes the
    // two together.
    const RESPONSABLE *org = DonaResponsableOrganisme("Institute", 4);
    AfegeixResponsable(&dg.Organismes, &dg.nOrganismes, org);
    dg.nConstraints = 1;
    dg.Constraints = static_cast<RESTRICCIO_MD *>(calloc(1, sizeof(RESTRICCIO_MD)));
    dg.Constraints[0].nUseLimitation = 1;
    dg.Constraints[0].useLimitation =
        static_cast<CADENA_MULTIIDIOMA *>(calloc(1, sizeof(CADENA_MULTIIDIOMA)));
    dg.Constraints[0].useLimitation[0].text[0] = strdup("none");
    dg.Constraints[0].tipus = 1;
    dg.Constraints[0].RestriccioLegal =
        static_cast<RESTRICCIO_LEGAL_MD *>(calloc(1, sizeof(RESTRICCIO_LEGAL_MD)));
    dg.Constraints[0].RestriccioLegal->nOtherConstraints = 1;
    dg.Constraints[0].RestriccioLegal->otherConstraints =
        static_cast<CADENA_MULTIIDIOMA *>(calloc(1, sizeof(CADENA_MULTIIDIOMA)));
    dg.Constraints[0].RestriccioLegal->otherConstraints[0].text[2] = strdup("other");
    ASPECTES_TECNICS_MD &at = dg.AspectesTecnics;
    at.DescMidaUsuari.text[0] = strdup("size");
    at.UbicacioAlternativa = strdup("http://alt");
    at.nCiclat = 1;
    // One path held in a row of MIDA_CAMI bytes: the cast makes Ciclat an array of whole rows, so
    // Ciclat[0] is itself the text buffer.
    at.Ciclat = static_cast<char(*)[MIDA_CAMI]>(calloc(1, MIDA_CAMI));
    strcpy(at.Ciclat[0], "c:\\poly.pol");
    at.comment.text[0] = strdup("comment");
    at.PlataformaInstrument = CreaPlataformaInstrument();
    at.PlataformaInstrument->font_FocalLength_mm.tipus = TEXT_MULTILINGUE_PROPI;
    // Whatever text the new instrument came with is released before the pointer is overwritten;
    // assigning straight away would lose that block.
    AlliberaTextMultilingue(&at.PlataformaInstrument->font_FocalLength_mm);
    at.PlataformaInstrument->font_FocalLength_mm.text = strdup("calibration");

    // Each call builds a separate tree, so no two parts of the record share memory. The values run
    // 1.5, 2, 3, 4, 5 and 6 over the record, which lets a comparison notice a tree copied to the
    // wrong place.
    md->SistRefHoritzontal.qualitat = Arbre("1.5");
    md->SistRefVertical.qualitat = Arbre("2");
    md->Ambit.QualitatTemporal = Arbre("3");
    md->Ambit.description.text[0] = strdup("Extent");
    md->Ambit.nContentDate = 1;
    md->Ambit.ContentDate = static_cast<INTERVAL_DATES *>(calloc(1, sizeof(INTERVAL_DATES)));

    // The main table: a DBF description whose fields carry quality trees.
    BASE_DADES_XP *bd = CreaBDXP(3);
    // Fields 0 and 2 get a tree and field 1 stays without, so the copy is tested on both kinds;
    // FullRecordCopiedAndReleased expects tree "5" in field 2 and no parameters in field 1.
    bd->Camp[0].ParametresQualitat = Arbre("4");
    bd->Camp[2].ParametresQualitat = Arbre("5");
    bd->Camp[1].separador.text[0] = strdup(" - ");
    // From here on the description belongs to the record's table: it is reached through TaulaBD
    // and goes when the record is released, so bd must not be freed separately.
    InicialitzaTaulaBD(&md->TaulaBD, TAULA_BD_DBF, bd, RELACIO_1_1);
    md->TaulaBD.NomRel = strdup("c:\\tableT.rel");

    LLINATGE &ll = md->Qualitat.llinatge;
    ll.LineageStatement.text[0] = strdup("lineage");
    ll.nivell.nProcessos = 1;
    ll.nivell.proces = static_cast<PROCES_LLINATGE *>(calloc(1, sizeof(PROCES_LLINATGE)));
    ll.nivell.proces[0].history = strdup("made");
    ll.nivell.proces[0].nEntradesSortides = 1;
    ll.nivell.proces[0].EntradaSortida =
        static_cast<ENTRADA_SORTIDA_PROCES *>(calloc(1, sizeof(ENTRADA_SORTIDA_PROCES)));
    // The value type says that the entry carries a source, in font. That source has a lineage
    // level of its own with another process, so copy and release must descend recursively:
    // process, entry, source, nested process.
    ll.nivell.proces[0].EntradaSortida[0].TipusValor = TIPUS_VALOR_ES_FONT;
    ll.nivell.proces[0].EntradaSortida[0].font =
        static_cast<FONT_LLINATGE *>(calloc(1, sizeof(FONT_LLINATGE)));
    ll.nivell.proces[0].EntradaSortida[0].font->nivell.nProcessos = 1;
    ll.nivell.proces[0].EntradaSortida[0].font->nivell.proces =
        static_cast<PROCES_LLINATGE *>(calloc(1, sizeof(PROCES_LLINATGE)));
    ll.nivell.proces[0].EntradaSortida[0].font->nivell.proces[0].purpose = strdup("nested");
    // The mark 6 tells the copies apart: a copy that keeps the identifier still has it, and one
    // that is also independent has 0.
    MarcaProces(&ll.nivell.proces[0], 6);

    METAMETADADES_MD &mm = md->MetaMetaDades;
    mm.ExportacioHTM[1].PlantillaHTM = strdup("template.htm");
    // Position 1 is filled and position 0 of the HTM exports is left empty, so a gap at the front
    // has to be tolerated.
    mm.ExportacioHTM[1].FitxerHTM.text[0] = strdup("out.htm");
    mm.ExportacioXML[0].PlantillaXML = strdup("template.xsl");
    AfegeixResponsable(&mm.Organismes, &mm.nOrganismes, DonaResponsableOrganisme("Contact", 8));

    md->nDistribuidors = 1;
    md->Distribuidors = static_cast<DISTRIBUIDOR_MD *>(calloc(1, sizeof(DISTRIBUIDOR_MD)));
    DISTRIBUIDOR_MD &d = md->Distribuidors[0];
    strcpy(d.distribuidor.OrganisationName, "Shop");
    // Orders, transfer options and formats are three separate arrays under one distributor, each
    // with its own count; the online resources and the medium lie one level deeper, inside the
    // transfer option.
    d.nOrderProcess = 1;
    d.OrderProcess = static_cast<PROCES_COMANDA_MD *>(calloc(1, sizeof(PROCES_COMANDA_MD)));
    d.OrderProcess[0].fees.text[0] = strdup("free");
    d.nTransferOptions = 1;
    d.TransferOptions = static_cast<OPCIO_TRANSFERENCIA_MD *>(calloc(1, sizeof(OPCIO_TRANSFERENCIA_MD)));
    d.TransferOptions[0].nOnlineResource = 1;
    d.TransferOptions[0].onlineResource = static_cast<RECURS_EN_LINIA *>(calloc(1, sizeof(RECURS_EN_LINIA)));
    d.TransferOptions[0].onlineResource[0].description = strdup("download");
    d.TransferOptions[0].medium = static_cast<SUPORT_MD *>(calloc(1, sizeof(SUPORT_MD)));
    d.TransferOptions[0].medium->mediumNote.text[0] = strdup("dvd");
    d.nFormats = 1;
    d.Formats = static_cast<FORMAT_DISTRIBUCIO_MD *>(calloc(1, sizeof(FORMAT_DISTRIBUCIO_MD)));
    d.Formats[0].version = strdup("4");

    // Two parent slots in use.
    ReservaMetaDadesPares(md);
    // Slots 0 and 3 are named and 1 and 2 are not, so code that goes through the parents has to
    // skip the gap instead of stopping at the first blank name.
    strcpy(md->NomsRelPares[0], "c:\\sheetI.rel");
    strcpy(md->MetaDadesPares[0].FileIdentifier, "sheet");
    md->MetaDadesPares[0].BD_Documental = strdup("parent docs");
    md->MetaDadesPares[0].SistRefHoritzontal.qualitat = Arbre("6");
    strcpy(md->NomsRelPares[3], "c:\\multiI.rel");
    md->MetaDadesPares[3].DescripcioGeneral.summary.text[0] = strdup("multiseries");
    return md;
}
} // namespace

TEST_F(Registre, InitialValuesInEachLanguage)
{
    struct Cas
    {
        int idioma;
        const char *codi;
        const char *nom;
        // Expected position of each language in the record. The current language sits at 0 and the
        // absent ones get 4: with Castilian chosen the row reads 4, 0, 4.
        int32_t cat, spa, eng;
    } casos[] = {
        {IDIOMA_ANGLES, "eng", "English", 4, 4, 0},
        {IDIOMA_CATALA, "cat", "Catal\xE0", 0, 4, 4},
        {IDIOMA_CASTELLA, "spa", "Castellano", 4, 0, 4},
    };
    for (const Cas &c : casos)
    {
        // The language has to be changed before the record is created, because CreaMetaDades takes
        // the first language and its name from the current one.
        ASSERT_EQ(0, CanviaIdiomaStb(c.idioma));
        METADADES_CAPA *md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
        const IDIOMES_MD &id = md->MetaMetaDades.MDIdiom;
        EXPECT_STREQ(c.codi, id.idioma[0].codi);
        EXPECT_STREQ(c.nom, id.idioma[0].nom);
        EXPECT_STREQ("", id.idioma[1].codi);
        EXPECT_EQ(c.cat, id.SlotCatala);
        EXPECT_EQ(c.spa, id.SlotCastella);
        EXPECT_EQ(c.eng, id.SlotAngles);
        EXPECT_EQ(4, id.SlotAlternatiu);
        EXPECT_EQ(0u, id.IdiomaMostrar);
        ASSERT_EQ(1u, md->MetaMetaDades.nLanguage);
        EXPECT_STREQ(c.codi, md->MetaMetaDades.language[0].codi);

        EXPECT_EQ(SIST_REF_LOCAL, md->SistRefHoritzontal.HorizontalSystemDefinition);
        EXPECT_STREQ("?", md->SistRefHoritzontal.unitats);
        EXPECT_STREQ("?", md->SistRefHoritzontal.unitatsY);
        EXPECT_EQ(1.0, md->SistRefHoritzontal.FactorDistorsio);
        EXPECT_STREQ("", md->SistRefVertical.unitats);
        EXPECT_EQ(2.9e+301, md->DescripcioGeneral.AspectesTecnics.MidaUsuari);
        // An empty extent starts inside out, with its minimum at 2.9e+301 and its maximum at
        // -2.9e+301, so any ordinary coordinate is below the one and above the other. Comparing
        // doubles exactly is right here, as the values are stored constants and not results.
        EXPECT_EQ(2.9e+301, md->Ambit.EXTENT.MinX);
        EXPECT_EQ(-2.9e+301, md->Ambit.EXTENT.MaxY);
        EXPECT_EQ(2.9e+301, md->Ambit.AmbitGlobal.MinY);
        for (double v : md->Ambit.CartographicPrincipalPointOfSymmetry)
            EXPECT_EQ(2.9e+301, v);
        EXPECT_EQ(0, md->DescripcioGeneral.CreationDate.inici.any);
        EXPECT_EQ(0, md->MetaMetaDades.dateStamp.inici.any);
        EXPECT_EQ(TAULA_BD_BUIDA, md->TaulaBD.tipus);
        EXPECT_EQ(nullptr, md->TaulaBD.taula);
        EXPECT_EQ(NO_ESCRIURE_TAULA_MD_NOVA, md->TaulaBD.NoEscriureAlREL);
        // A new record has no room for parents. ReservaMetaDadesPares or AssignaParesMD must run
        // before a slot is written.
        EXPECT_EQ(nullptr, md->MetaDadesPares);
        EXPECT_EQ(nullptr, md->NomsRelPares);
        EXPECT_EQ(0u, md->nDistribuidors);
        EXPECT_EQ(0u, md->Identificacio.topicCategory.presencia);
        AlliberaMetaDades(md);
    }
    AlliberaMetaDades(nullptr);
    // Looked at after the loop, so it covers the three languages and the null release: none of
    // them may have shown a message.
    EXPECT_TRUE(Caixes().empty());
}

// Mode 1 sets the 19 low bits, (1 << 19) - 1 = 524287, and clears the origin of a code that had 5;
// mode 2 takes the bits away again.
TEST_F(Registre, TopicCategoryBits)
{
    CATEGORIES_TEMATIQUES_MD c{};
    c.origen[3] = 5;
    AssignaBitsCodisMD(&c, 1);
    EXPECT_EQ((1u << 19) - 1, c.presencia);
    EXPECT_EQ(0, c.origen[3]);
    AssignaBitsCodisMD(&c, 2);
    EXPECT_EQ(0u, c.presencia);
}

// Emptying frees what the record owns but not the record itself, which stays valid for further
// use; AlliberaMetaDades also gives up the structure.
TEST_F(Registre, ReleasingLeavesAReusableEmptyRecord)
{
    std::string temporal = Nom("tmpI.rel");
    // The file has to exist beforehand, otherwise its absence after the release would prove
    // nothing.
    Toca("tmpI.rel");
    METADADES_CAPA *md = RegistrePle(temporal);
    BuidaMetaDades(md, 0);
    // The temporary ".rel" of the database layer went with it.
    EXPECT_FALSE(fs::exists(dir / "tmpI.rel"));
    EXPECT_EQ(nullptr, md->CapaBD);
    EXPECT_EQ(nullptr, md->BD_Documental);
    EXPECT_STREQ("", md->FileIdentifier);
    EXPECT_EQ(nullptr, md->DonaMetaDades);
    EXPECT_EQ(0u, md->Identificacio.n_keywords);
    EXPECT_EQ(nullptr, md->Identificacio.TaulaTipusParaulesClau);
    EXPECT_EQ(nullptr, md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument);
    EXPECT_EQ(0u, md->SistRefHoritzontal.qualitat.nParametres);
    EXPECT_EQ(TAULA_BD_BUIDA, md->TaulaBD.tipus);
    EXPECT_EQ(0u, md->Qualitat.llinatge.nivell.nProcessos);
    // The list of languages is emptied, while the language slots in MDIdiom keep their values, as
    // checked further down.
    EXPECT_EQ(0u, md->MetaMetaDades.nLanguage);
    EXPECT_EQ(nullptr, md->MetaDadesPares);
    EXPECT_EQ(0u, md->nDistribuidors);
    // What the release does not own keeps its value.
    EXPECT_STREQ("c:\\own.rel", md->FitxerRELPropi);
    EXPECT_STREQ("eng", md->MetaMetaDades.MDIdiom.idioma[0].codi);
    // Emptying an already empty record must find null pointers and zero counts and free nothing
    // twice.
    BuidaMetaDades(md, 0);
    AlliberaMetaDades(md);
}

// The name decides whether a slot counts as used. Slot 1 has one and loses its contents; slot 2
// has contents without a name and is passed over. Whoever stores owned memory in a slot must
// therefore name it too, or the release will not reach it.
TEST_F(Registre, ParentSlotsWithoutNameAreNotReleased)
{
    METADADES_CAPA *md = CreaMetaDades();
    ASSERT_EQ(0, ReservaMetaDadesPares(md));
    strcpy(md->NomsRelPares[1], "c:\\seriesI.rel");
    md->MetaDadesPares[1].BD_Documental = strdup("x");
    strcpy(md->MetaDadesPares[2].FileIdentifier, "kept");
    AlliberaMetaDadesPares(md->MetaDadesPares, md->NomsRelPares, false);
    EXPECT_EQ(nullptr, md->MetaDadesPares[1].BD_Documental);
    // With false as last argument the contents of the slot go but both arrays remain, the name
    // included, so they can still be read here.
    EXPECT_STREQ("c:\\seriesI.rel", md->NomsRelPares[1]);
    EXPECT_STREQ("kept", md->MetaDadesPares[2].FileIdentifier);
    // The parent option leaves both arrays in place.
    BuidaMetaDades(md, BUIDA_MD_SENSE_PARES);
    ASSERT_NE(nullptr, md->MetaDadesPares);
    EXPECT_STREQ("kept", md->MetaDadesPares[2].FileIdentifier);
    AlliberaMetaDades(md);
    AlliberaMetaDadesPares(nullptr, nullptr, true);
}

TEST_F(Registre, ParentSlotsGivenUpTogether)
{
    METADADES_CAPA *md = CreaMetaDades();
    ASSERT_EQ(0, AssignaParesMD(md));
    strcpy(md->NomsRelPares[3], "c:\\multi.rel");
    md->MetaDadesPares[3].BD_Documental = strdup("x");
    // Takes the addresses of the two pointers so that it can set both to null. That is what makes
    // the second call harmless and lets AlliberaMetaDades run at the end on a record without
    // parents.
    AlliberaParesMD(&md->MetaDadesPares, &md->NomsRelPares, 0);
    EXPECT_EQ(nullptr, md->MetaDadesPares);
    EXPECT_EQ(nullptr, md->NomsRelPares);
    AlliberaParesMD(&md->MetaDadesPares, &md->NomsRelPares, 0); // nothing left: nothing done
    EXPECT_EQ(1, AssignaParesMD(nullptr));
    AlliberaMetaDades(md);
}

TEST_F(Registre, GeographicIdentifierListsAreCopiedWithTheirRoom)
{
    PARAULA_CLAU llista[5] = {};
    strcpy(llista[0].keyword[0], "08019");
    strcpy(llista[1].keyword[2], "Barcelona");
    llista[1].keyword_type = 3;
    // Both outputs start at 9, a value no call here should return, so a result that was not
    // written would be noticed.
    uint32_t n = 9, capacitat = 9;
    PARAULA_CLAU *copia = CopiaLlistaIdentifGeografics(&n, &capacitat, 2, 5, llista);
    ASSERT_NE(nullptr, copia);
    EXPECT_EQ(2u, n);
    EXPECT_EQ(5u, capacitat); // entries can still be appended up to the room copied
    EXPECT_STREQ("Barcelona", copia[1].keyword[2]);
    EXPECT_EQ(3, copia[1].keyword_type);
    EXPECT_STREQ("", copia[4].keyword[0]);
    // The list belongs to the caller and is one block: its texts lie inside the entries, so a
    // single free is enough.
    free(copia);
    // With no entries in use nothing is allocated, even though room for 5 is asked for, and both
    // outputs drop to 0.
    EXPECT_EQ(nullptr, CopiaLlistaIdentifGeografics(&n, &capacitat, 0, 5, llista));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(0u, capacitat);
}

TEST_F(Registre, FullRecordCopiedAndReleased)
{
    Toca("tmpI.rel");
    METADADES_CAPA *md = RegistrePle(Nom("tmpI.rel"));
    // The keep option preserves more than the identifier: the export templates and lineage
    // processes checked below are also missing from a copy made without it.
    METADADES_CAPA *copia = DuplicaMetaDades(md, DUPLICA_MD_MANTE_IDENTIFICADOR);
    ASSERT_NE(nullptr, copia);
    // The duty to delete the temporary ".rel" moved to the copy: the source leaves it.
    AlliberaMetaDades(md);
    EXPECT_TRUE(fs::exists(dir / "tmpI.rel"));

    // The source is already released at this point, so the values that follow must come from
    // memory of the copy's own. Releasing the source later would let a shared pointer pass
    // unnoticed.
    EXPECT_STREQ("layer_12345", copia->FileIdentifier);
    EXPECT_STREQ("c:\\own.rel", copia->FitxerRELPropi);
    EXPECT_STREQ("docs", copia->BD_Documental);
    ASSERT_NE(nullptr, copia->DonaMetaDades);
    EXPECT_STREQ("c:\\donor.rel", copia->DonaMetaDades->NomFitxer);
    ASSERT_NE(nullptr, copia->CapaBD);
    auto *sdo = static_cast<CAPA_SDO *>(copia->CapaBD->capa);
    EXPECT_STREQ("8307", sdo->SRID);
    EXPECT_EQ(1, sdo->FitxerTemporal);
    EXPECT_STREQ("transport", copia->Identificacio.ParaulesClau[1].keyword[0]);
    EXPECT_STREQ("tipus", copia->Identificacio.ColumnesTipusCarregades[2]);
    EXPECT_STREQ("other",
                 copia->DescripcioGeneral.Constraints[0].RestriccioLegal->otherConstraints[0].text[2]);
    EXPECT_STREQ("Institute", copia->DescripcioGeneral.Organismes[0].OrganisationName);
    const PLATAFORMA_INSTRUMENT *p = copia->DescripcioGeneral.AspectesTecnics.PlataformaInstrument;
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ("calibration", p->font_FocalLength_mm.text);
    EXPECT_STREQ("Unknown platform", DonaNomPlataformaMD(copia));
    // A fresh tree with the value given to field 2 serves as the expected result. It belongs to
    // the test and is freed a few lines below.
    ARBRE_QUALITAT a = Arbre("5");
    const auto *bd = static_cast<const BASE_DADES_XP *>(DonaBDXPDeTaulaBD(&copia->TaulaBD));
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(1, SonIgualsQualitats(&a, &bd->Camp[2].ParametresQualitat));
    EXPECT_EQ(0u, bd->Camp[1].ParametresQualitat.nParametres);
    AlliberaArbreQualitat(&a);
    EXPECT_STREQ("c:\\tableT.rel", copia->TaulaBD.NomRel);
    EXPECT_STREQ("nested",
                 copia->Qualitat.llinatge.nivell.proces[0].EntradaSortida[0].font->nivell.proces[0].purpose);
    EXPECT_EQ(6, copia->Qualitat.llinatge.nivell.proces[0].marca);
    EXPECT_STREQ("template.htm", copia->MetaMetaDades.ExportacioHTM[1].PlantillaHTM);
    EXPECT_STREQ("dvd", copia->Distribuidors[0].TransferOptions[0].medium->mediumNote.text[0]);
    ASSERT_NE(nullptr, copia->MetaDadesPares);
    EXPECT_STREQ("c:\\sheetI.rel", copia->NomsRelPares[0]);
    EXPECT_STREQ("parent docs", copia->MetaDadesPares[0].BD_Documental);
    EXPECT_STREQ("multiseries", copia->MetaDadesPares[3].DescripcioGeneral.summary.text[0]);
    // Parents are copied one level deep: the copied parent has no parent slots of its own.
    EXPECT_EQ(nullptr, copia->MetaDadesPares[0].MetaDadesPares);
    // The copy now holds the temporary flag, so this is the release that removes the file.
    AlliberaMetaDades(copia);
    EXPECT_FALSE(fs::exists(dir / "tmpI.rel"));
}

TEST_F(Registre, CopyOptions)
{
    Toca("tmpI.rel");
    METADADES_CAPA *md = RegistrePle(Nom("tmpI.rel"));
    // Non-zero origins are set on purpose, since the independent copy further down has to bring
    // them back to 0.
    md->DescripcioGeneral.OrigenSummary = 3;
    md->Identificacio.topicCategory.origen[4] = 2;

    METADADES_CAPA *nou = DuplicaMetaDades(md, DUPLICA_MD_SENSE_TAULA);
    ASSERT_NE(nullptr, nou);
    EXPECT_EQ(TAULA_BD_BUIDA, nou->TaulaBD.tipus);
    // A copy without the keep option gets an identifier of the same shape: 6 characters of
    // "layer_" plus 5 digits make 11. The search from position 6 returns npos when only digits
    // follow.
    std::string id = nou->FileIdentifier;
    ASSERT_EQ(11u, id.size());
    EXPECT_EQ("layer_", id.substr(0, 6));
    EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789", 6));
    // Without the keep option the export documents are left out, and the processes too.
    EXPECT_EQ(nullptr, nou->MetaMetaDades.ExportacioHTM[1].PlantillaHTM);
    EXPECT_EQ(0u, nou->Qualitat.llinatge.nivell.nProcessos);
    // Leaving the processes out does not touch the statement beside them.
    EXPECT_STREQ("lineage", nou->Qualitat.llinatge.LineageStatement.text[0]);
    EXPECT_NE(nullptr, nou->MetaDadesPares);
    AlliberaMetaDades(nou);

    // An independent copy drops its ties to other records: the parent file name, the donor and the
    // parent slots. The origins and the process mark go to 0 as well.
    nou = DuplicaMetaDades(md, DUPLICA_MD_INDEPENDENT | DUPLICA_MD_MANTE_IDENTIFICADOR);
    ASSERT_NE(nullptr, nou);
    EXPECT_STREQ("", nou->parentIdentifierFile);
    EXPECT_EQ(nullptr, nou->DonaMetaDades);
    EXPECT_EQ(nullptr, nou->MetaDadesPares);
    EXPECT_EQ(0, nou->DescripcioGeneral.OrigenSummary);
    EXPECT_EQ(0, nou->Identificacio.topicCategory.origen[4]);
    // Reading proces[0] relies on the keep option in the call above; without it the copy has no
    // processes and this index would not exist.
    EXPECT_EQ(0, nou->Qualitat.llinatge.nivell.proces[0].marca);
    EXPECT_EQ(0, nou->SistRefHoritzontal.qualitat.parametre[1].indicador[0].mesura[0].origen);
    AlliberaMetaDades(nou);
    AlliberaMetaDades(md);
}

TEST_F(Registre, PlatformAndInstrumentNames)
{
    METADADES_CAPA *md = CreaMetaDades();
    // Without an instrument, or without a record at all, the answer is an empty string and not a
    // null pointer, so callers can use it directly.
    EXPECT_STREQ("", DonaNomPlataformaMD(md));
    EXPECT_STREQ("", DonaTipusSensorMD(md));
    EXPECT_STREQ("", DonaNomPlataformaMD(nullptr));
    // A reference to the pointer inside the record: assigning p installs the instrument there, and
    // p reads null once the record's part is released.
    PLATAFORMA_INSTRUMENT *&p = md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument;
    p = CreaPlataformaInstrument();
    ASSERT_NE(nullptr, p);
    // The field stores a message key, not the text. DonaNomPlataformaMD turns it into the message
    // in the current language, "Unknown platform" in this case.
    EXPECT_STREQ("STB#Pl_Desconeguda", p->PlatformFullName);
    EXPECT_EQ(2.9e+301, p->FocalLength_mm);
    EXPECT_EQ(SIST_REF_LOCAL, p->LocalPrincipalPointOfSymmetry_SRH.HorizontalSystemDefinition);
    EXPECT_EQ(TEXT_MULTILINGUE_PROPI, p->font_InstrumentPosition.tipus);
    EXPECT_STREQ("", p->font_InstrumentPosition.text);
    EXPECT_STREQ("Unknown platform", DonaNomPlataformaMD(md));
    EXPECT_STREQ("Unknown", DonaTipusPlataformaMD(md));
    EXPECT_STREQ("Unknown instrument", DonaNomSensorMD(md));
    EXPECT_STREQ("Unknown", DonaTipusSensorMD(md));
    // A long message is cut to the field: 59 characters of it.
    strcpy(p->PlatformFullName, "STB#Situacio_inusual_REL_antics_s");
    EXPECT_EQ(Msg(msg_general::Situacio_inusual_REL_antics_s).substr(0, 59), DonaNomPlataformaMD(md));
    strcpy(p->PlatformShortName, "Sentinel");
    // A text without the "STB#" prefix is returned as it stands.
    EXPECT_STREQ("Sentinel", DonaTipusPlataformaMD(md));

    PLATAFORMA_INSTRUMENT *copia = nullptr;
    ASSERT_EQ(0, CopiaPlataformaInstrumentMD(&copia, &p));
    // Compares addresses, not contents: the copy must have a block of its own, or the two releases
    // below would free the same text twice.
    EXPECT_NE(p->font_InstrumentPosition.text, copia->font_InstrumentPosition.text);
    AlliberaPlataformaInstrumentMD(&copia);
    EXPECT_EQ(nullptr, copia);
    AlliberaPlataformaInstrumentMD(&copia);
    AlliberaPlataformaDeAspectesMD(&md->DescripcioGeneral.AspectesTecnics);
    EXPECT_EQ(nullptr, p);
    AlliberaMetaDades(md);
}

TEST_F(Registre, DatabaseLayerHolders)
{
    // An SDE layer gives its use of the pooled connection back.
    CONNEXIO_SDE connexio{};
    strcpy(connexio.Servidor, "server");
    strcpy(connexio.Usuari, "user");
    strcpy(connexio.Contrasenya, "secret"); // an entry serves only its own password
    ASSERT_EQ(0, AfegeixConnexioPoolSDE(&connexio));
    // Two uses are counted so that one remains after the release: 2 - 1 = 1, and the entry stays
    // in the pool. Index 0 is right because this is the only connection in it.
    IncrementaUsosConnexioPoolSDE(0);
    IncrementaUsosConnexioPoolSDE(0);
    CAPA_BD_MD holder{};
    auto *sde = static_cast<CAPA_SDE *>(calloc(1, sizeof(CAPA_SDE)));
    InicialitzaCapaSDE(sde);
    // The connection is copied by value, and the handle and layer list are then set on the
    // descriptor's copy alone. The local connexio stays unconnected and without a list, which is
    // why the second descriptor can start from it without sharing memory.
    sde->Connexio = connexio;
    sde->Connexio.Connexio = &holder; // connected: it holds a use of the entry
    CreaLlistaCapesSDE(&sde->Connexio, 2);
    sde->TaulaAtributs = CreaBDXP(1);
    holder.tipus = CAPA_BD_MD_SDE;
    holder.capa = sde;
    AlliberaCapaBDMD(&holder);
    // The release frees the descriptor and clears pointer and type, but not the holder, which is a
    // local variable here. Both fields must be set again before it is reused.
    EXPECT_EQ(nullptr, holder.capa);
    EXPECT_EQ(0, holder.tipus);
    EXPECT_EQ(1u, DonaNUsosConnexioPoolSDE(0));
    EXPECT_EQ(1u, DonaNConnexionsPoolSDE());

    // An unconnected descriptor (a copied record's) took no use and gives none back.
    sde = static_cast<CAPA_SDE *>(calloc(1, sizeof(CAPA_SDE)));
    InicialitzaCapaSDE(sde);
    sde->Connexio = connexio;
    holder.tipus = CAPA_BD_MD_SDE;
    holder.capa = sde;
    AlliberaCapaBDMD(&holder);
    EXPECT_EQ(1u, DonaNUsosConnexioPoolSDE(0));

    // A holder without descriptor is left as it is.
    holder.tipus = CAPA_BD_MD_SDO;
    // The descriptor pointer is null since the previous release, so there is nothing to free and
    // the type keeps its value instead of going to 0.
    AlliberaCapaBDMD(&holder);
    EXPECT_EQ(CAPA_BD_MD_SDO, holder.tipus);
    AlliberaCapaBDMD(nullptr);
}

// The list starts with "eng" alone, from creation, while the slots hold Catalan and Castilian. The
// two missing languages go in front in slot order and "eng" moves to the end: 1 + 2 = 3 entries.
TEST_F(Registre, LanguagesOfTheSlotsComeFirstInTheList)
{
    METADADES_CAPA *md = CreaMetaDades();
    METAMETADADES_MD &mm = md->MetaMetaDades;
    IDIOMES_MD &id = mm.MDIdiom;
    strcpy(id.idioma[0].codi, "cat");
    // The byte E0 is the accented letter in the single-byte Western code page. A hexadecimal
    // escape swallows any hex digits after it, so it has to stay at the end of the literal.
    strcpy(id.idioma[0].nom, "Catal\xE0");
    strcpy(id.idioma[1].codi, "spa");
    // The blank name makes the message for this language fall back to the bare code, "spa",
    // whereas a named one appears as code in brackets plus name.
    strcpy(id.idioma[1].nom, "");
    // The slot numbers have to match the positions filled above: 0 and 1 for the languages
    // present, 4 for English, which has none.
    id.SlotCatala = 0;
    id.SlotCastella = 1;
    id.SlotAngles = 4;
    ASSERT_EQ(0, HarmonitzaIdiomesMD(md, true));
    ASSERT_EQ(3u, mm.nLanguage);
    EXPECT_STREQ("cat", mm.language[0].codi);
    EXPECT_STREQ("spa", mm.language[1].codi);
    EXPECT_STREQ("eng", mm.language[2].codi);
    std::vector<std::string> caixes = Caixes();
    ASSERT_EQ(2u, caixes.size());
    EXPECT_EQ(FormataMissatge(msg_general::Idioma_s_afegit_idiomes_MD, "[cat] Catal\xE0"), caixes[0]);
    EXPECT_EQ(FormataMissatge(msg_general::Idioma_s_afegit_idiomes_MD, "spa"), caixes[1]);
    AlliberaMetaDades(md);
}
