// The platform and instrument section of an image's ".rel": the checks of the reader (kinds of
// scene, rows, sources, reference systems), the writer that leaves out defaults (read back by
// Python's configparser), the comparison, and the catalogue of platforms and instruments.
#include "rel/md_keys_fixture.h"

#include "docrel/platform_catalogue.h"
#include "docrel/platform_rel.h"
#include "general/messages.h"
#include "messages/general.h"

#include <set>

using namespace kxrel;

namespace
{
// Used both to build the files and to build the expected keys and messages, so the tests do not
// depend on the literal name of the section.
const char *const S = SECCIO_PLATAFORMA_INSTRUMENT;

// Two paths meet here: Llegeix turns lines of text into the record's platform, and
// EscriuIRellegeix turns that platform into keys read by configparser. Both work on the same `md`,
// so a test can read, change the record and write it within one body.
class PlataformaTest : public MDClausTest
{
  protected:
    // Null when the record has no platform. The tests ask again after a read instead of keeping an
    // earlier pointer, since the reader may create the platform.
    const PLATAFORMA_INSTRUMENT *P() const
    {
        return md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument;
    }

    // `linies` falls directly under the section's header; `altres` follows it and has to bring its
    // own header, otherwise its keys would belong to the main section.
    uint32_t Llegeix(const std::string &linies, const std::string &altres = "")
    {
        const std::string rel = Rel("imatgeI.rel", std::string("[") + S + "]\n" + linies + altres);
        const uint32_t r = LlegeixPlataformaInstrumentREL(rel.c_str(), md);
        // The next call writes other contents under this same name, so the INI functions must not
        // go on answering from this file.
        OblidaFitxerINI(rel.c_str());
        return r;
    }
    // The box expected when a value is refused or corrected. `valor` is the value as the reader
    // found it, not the one it puts in its place.
    std::string Msg398(const std::string &valor, const char *clau) const
    {
        return FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, valor, clau, S,
                               Nom("imatgeI.rel"));
    }
    // Writes the record's platform over a file full of stale keys; the keys configparser reads.
    std::map<std::string, std::string> EscriuIRellegeix()
    {
        // None of these keys comes from the record, so one that turns up in the result without
        // being set there was left behind by the writer. ALTRA is the opposite check: it has to
        // survive.
        const std::string rel =
            Rel("escritI.rel", std::string("[") + S +
                                   "]\nPathNumber=9\nFocalLength_mm=3\nInstrumentPosition=1,2,3\n"
                                   "[" +
                                   S +
                                   ":INSTRUMENT_POSITION_SRH]\nHorizontalSystemIdentifier=x\n"
                                   "[" +
                                   S +
                                   ":LOCAL_PRINCIPAL_POINT_OF_SYMMETRY_SRH]\nunitats=mm\n"
                                   "[ALTRA]\nclau=1\n");
        EXPECT_EQ(0, EscriuPlataformaInstrumentREL(rel.c_str(), md));
        // Has to come before Claus, which reads the file from outside the INI functions.
        Desa(rel);
        return Claus("escritI.rel");
    }
};

TEST_F(PlataformaTest, TheMissionNameStandsForThePlatformAndItsNumber)
{
    // The marker is given in small letters and with text after it, and it is still recognised. The
    // name is then built from the short name and the serial: "SPOT" and "5" give "SPOT-5".
    ASSERT_EQ(
        0u, Llegeix("MissionName=stb#x\nPlatformShortName=SPOT\nPlatformSerialIdentifier=5\n"
                    "PlatformFullName=Satellite Pour l'Observation de la Terre\nInstrumentShortName=HRG\n"));
    EXPECT_STREQ("SPOT-5", P()->MissionName);
    EXPECT_STREQ("HRG", P()->InstrumentShortName);
    // Missing keys read empty; the created record's names are replaced.
    EXPECT_STREQ("", P()->InstrumentFullName);
    // The whole map is compared, so this also proves that empty fields such as InstrumentFullName
    // produce no key. MissionName goes back to the marker because it equals the name that would be
    // built.
    auto claus = DeSeccio(EscriuIRellegeix(), S);
    EXPECT_EQ(
        (std::map<std::string, std::string>{{"MissionName", "STB#"},
                                            {"PlatformShortName", "SPOT"},
                                            {"PlatformSerialIdentifier", "5"},
                                            {"PlatformFullName", "Satellite Pour l'Observation de la Terre"},
                                            {"InstrumentShortName", "HRG"}}),
        claus);

    // With a space instead of the hyphen the name no longer equals the built "SPOT-5", so it has
    // to be written as it is or the difference would be lost on reading.
    CopiaCadenaLimitada(md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument->MissionName, "SPOT 5",
                        40);
    EXPECT_EQ("SPOT 5", DeSeccio(EscriuIRellegeix(), S).at("MissionName"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(PlataformaTest, ANewRecordLeavesExactlyFourKeysAndNoSubSections)
{
    md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument = CreaPlataformaInstrument();
    // The four names are written as their descriptors and not as texts in the current language, so
    // the file does not depend on the language of the program.
    const auto claus = EscriuIRellegeix();
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"[ALTRA]clau", "1"},
                  {std::string("[") + S + "]PlatformFullName", "STB#Pl_Desconeguda"},
                  {std::string("[") + S + "]PlatformShortName", "STB#T_Desconegut"},
                  {std::string("[") + S + "]InstrumentFullName", "STB#Sen_Desconegut"},
                  {std::string("[") + S + "]InstrumentShortName", "STB#T_Desconegut"}}),
              claus);
    // Without a platform the section goes.
    AlliberaPlataformaInstrumentMD(&md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument);
    // The release also sets the record's pointer to null, which the writer takes as no platform:
    // the main section and both sub-sections are removed.
    EXPECT_EQ((std::map<std::string, std::string>{{"[ALTRA]clau", "1"}}), EscriuIRellegeix());
    // And a file without the section leaves the record as it was.
    const std::string rel = Rel("senseI.rel", "[ALTRA]\nclau=1\n");
    EXPECT_EQ(0u, LlegeixPlataformaInstrumentREL(rel.c_str(), md));
    EXPECT_EQ(nullptr, P());
}

TEST_F(PlataformaTest, SceneKindsAndRowsAreChecked)
{
    struct CAS
    {
        std::string linies;
        const char *escena, *fila_final;
        uint8_t aproximada;
        // Pairs of value and key, in the order in which the boxes must appear.
        std::vector<std::pair<std::string, const char *>> caixes;
    };
    // A final row is accepted with scene C and refused without a valid scene; X is refused first,
    // which then makes 40 wrong too. For F and 3 the approximate mark is forced to 0, and for E to
    // 1, where the missing key is reported as "0". Q keeps the 1 it is given. The last row shows
    // that the letter's case matters.
    const std::vector<CAS> casos = {
        {"TipusEscena=X\nFinalRowNumber=40\n", "", "", 0, {{"X", "TipusEscena"}, {"40", "FinalRowNumber"}}},
        {"TipusEscena=C\nFinalRowNumber=40\n", "C", "40", 0, {}},
        {"TipusEscena=F\nRowNumberIsApprox=1\n", "F", "", 0, {{"1", "RowNumberIsApprox"}}},
        {"TipusEscena=3\nRowNumberIsApprox=1\n", "3", "", 0, {{"1", "RowNumberIsApprox"}}},
        {"TipusEscena=E\n", "E", "", 1, {{"0", "RowNumberIsApprox"}}},
        {"TipusEscena=Q\nRowNumberIsApprox=1\n", "Q", "", 1, {}},
        {"TipusEscena=f\n", "", "", 0, {{"f", "TipusEscena"}}},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        const uint32_t r = Llegeix(c.linies);
        // One correction or two give the same code, so the list of boxes is what tells them apart.
        // The corrected record remains usable.
        EXPECT_EQ(c.caixes.empty() ? 0u : static_cast<uint32_t>(PLATAFORMA_REL_VALOR_CORREGIT), r)
            << c.linies;
        EXPECT_STREQ(c.escena, P()->TipusEscena) << c.linies;
        EXPECT_STREQ(c.fila_final, P()->FinalRowNumber) << c.linies;
        EXPECT_EQ(c.aproximada, P()->RowNumberIsApprox) << c.linies;
        std::vector<std::string> esperades;
        for (const auto &e : c.caixes)
            esperades.push_back(Msg398(e.first, e.second));
        // Comparing vectors checks the number and the order of the boxes as well as their texts.
        EXPECT_EQ(esperades, Caixes()) << c.linies;
    }
}

TEST_F(PlataformaTest, NumbersSourcesAndTheirReferenceSystems)
{
    // The layer is cartographic: the position may share its system, the principal point may not.
    md->SistRefHoritzontal.HorizontalSystemDefinition = SIST_REF_CARTOGRAFIC;
    CopiaCadenaLimitada(md->SistRefHoritzontal.HorizontalSystemIdentifier, "UTM-31N-ETRS89", 80);
    CopiaCadenaLimitada(md->SistRefHoritzontal.unitats, "m", 66);
    // None of the SRHIgualBase keys is given, so both values start from the layer's system. That
    // suits the position but not the principal point, which needs a local system and causes the
    // single correction.
    const uint32_t r =
        Llegeix("InstrumentPosition=430000.5,4580000\nfont_InstrumentPosition=STB#T_EstimacioAPartirPC\n"
                "FocalLength_mm=153.2\nfont_FocalLength_mm=STB#T_Efemerides\n"
                "InstrumentAttitude_deg=0.5,-0.25,90\nfont_InstrumentAttitude_deg=Flight log\n"
                "LocalPrincipalPointOfSymmetry=0.01,-0.02\n"
                "font_LocalPrincipalPointOfSymmetry=STB#T_CalibracioLaboratori\n");
    EXPECT_EQ(static_cast<uint32_t>(PLATAFORMA_REL_VALOR_CORREGIT), r);
    const PLATAFORMA_INSTRUMENT *p = P();
    EXPECT_DOUBLE_EQ(430000.5, p->InstrumentPosition[0]);
    EXPECT_DOUBLE_EQ(4580000, p->InstrumentPosition[1]);
    // Two numbers are enough for a position; the third place is marked as having no value instead
    // of being set to 0, which would be a real coordinate.
    EXPECT_DOUBLE_EQ(VALOR_SENSE_MD, p->InstrumentPosition[2]);
    // A source recognised for its field is kept as a message number, so its text can follow the
    // language. Other sources are kept as text of their own.
    EXPECT_EQ(TEXT_MULTILINGUE_MISSATGE, p->font_InstrumentPosition.tipus);
    EXPECT_EQ(msg_general::T_EstimacioAPartirPC, p->font_InstrumentPosition.numero);
    // Ephemeris is no source of a focal length: it stays as its text.
    EXPECT_EQ(TEXT_MULTILINGUE_PROPI, p->font_FocalLength_mm.tipus);
    EXPECT_STREQ("Ephemeris", p->font_FocalLength_mm.text);
    EXPECT_EQ(TEXT_MULTILINGUE_PROPI, p->font_InstrumentAttitude_deg.tipus);
    EXPECT_STREQ("Flight log", p->font_InstrumentAttitude_deg.text);
    // Copied from the layer's system, since the file says nothing to the contrary.
    EXPECT_STREQ("UTM-31N-ETRS89", p->InstrumentPosition_SRH.HorizontalSystemIdentifier);
    EXPECT_EQ(SIST_REF_LOCAL, p->LocalPrincipalPointOfSymmetry_SRH.HorizontalSystemDefinition);
    // The layer's metres are not carried over to the local system: the unit becomes unknown.
    EXPECT_STREQ("?", p->LocalPrincipalPointOfSymmetry_SRH.unitats);
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(
                  msg_general::Parametre_s_ha_de_ser_s_s,
                  "LocalPrincipalPointOfSymmetry:HorizontalSystemDefinition", "Local", ".")},
              Caixes());

    // Written: the position's system is the layer's (no key), the point's is written apart.
    const auto claus = EscriuIRellegeix();
    const auto s = DeSeccio(claus, S);
    // The third place is written out with the number that stands for no value, so the key holds
    // three numbers although two were read.
    EXPECT_EQ("430000.5,4580000,2.9E+301", s.at("InstrumentPosition"));
    EXPECT_EQ("STB#T_EstimacioAPartirPC", s.at("font_InstrumentPosition"));
    // The descriptor was turned into text on reading, so the text is what is written;
    // STB#T_Efemerides does not come back.
    EXPECT_EQ("Ephemeris", s.at("font_FocalLength_mm"));
    EXPECT_EQ("153.2", s.at("FocalLength_mm"));
    EXPECT_EQ("0.01,-0.02", s.at("LocalPrincipalPointOfSymmetry"));
    EXPECT_EQ(0u, s.count("InstrumentPosition_SRHIgualBase"));
    // A system that differs from the layer's needs both this 0 and its sub-section. That the
    // system is local is not written there, so the unit is its one key.
    EXPECT_EQ("0", s.at("LocalPrincipalPointOfSymmetry_SRHIgualBase"));
    EXPECT_TRUE(DeSeccio(claus, std::string(S) + ":INSTRUMENT_POSITION_SRH").empty());
    EXPECT_EQ((std::map<std::string, std::string>{{"unitats", "?"}}),
              DeSeccio(claus, std::string(S) + ":LOCAL_PRINCIPAL_POINT_OF_SYMMETRY_SRH"));

    // Read back, the record is the same.
    PLATAFORMA_INSTRUMENT *copia = nullptr;
    // The next read replaces the contents of the record's platform, so a separate copy is needed
    // to compare against.
    ASSERT_EQ(
        0, CopiaPlataformaInstrumentMD(&copia, &md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument));
    // The correction of the first read left a box; once emptied, the recorder shows that the file
    // as written needs no correction.
    KxGravadoraBuida();
    const std::string rel = Nom("escritI.rel");
    EXPECT_EQ(0u, LlegeixPlataformaInstrumentREL(rel.c_str(), md));
    // The equality includes the missing third coordinate, which has to survive being written as a
    // number and read again.
    EXPECT_EQ(0, ComparaPlataformaInstrument(copia, P()));
    EXPECT_TRUE(Caixes().empty());
    // A different definition of the position's system is a difference.
    copia->InstrumentPosition_SRH.HorizontalSystemDefinition = SIST_REF_LOCAL;
    EXPECT_EQ(1, ComparaPlataformaInstrument(copia, P()));
    // A missing platform differs from a present one, and two missing ones are equal, so callers
    // can compare without testing for null.
    EXPECT_EQ(1, ComparaPlataformaInstrument(copia, nullptr));
    EXPECT_EQ(0, ComparaPlataformaInstrument(nullptr, nullptr));
    AlliberaPlataformaInstrumentMD(&copia);
}

TEST_F(PlataformaTest, TheSystemsOfUnsetValuesAreNeitherReadNorWritten)
{
    // Neither position nor attitude: the key and the sub-section are not read (a wrong value
    // there says nothing).
    ASSERT_EQ(
        0u, Llegeix("InstrumentPosition_SRHIgualBase=7\n",
                    std::string("[") + S + ":INSTRUMENT_POSITION_SRH]\nHorizontalSystemDefinition=Local\n"));
    EXPECT_TRUE(Caixes().empty());
    // A position in a sub-section that is not cartographic.
    ASSERT_EQ(
        static_cast<uint32_t>(PLATAFORMA_REL_VALOR_CORREGIT),
        Llegeix("InstrumentAttitude_deg=1,2,3\nInstrumentPosition_SRHIgualBase=0\n",
                std::string("[") + S + ":INSTRUMENT_POSITION_SRH]\nHorizontalSystemDefinition=Local\n"));
    EXPECT_EQ(SIST_REF_CARTOGRAFIC, P()->InstrumentPosition_SRH.HorizontalSystemDefinition);
    // Here the box names the key together with its sub-section, whereas the principal point's box
    // names the value and the key.
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::Parametre_s_ha_de_ser_s_s,
                                                       "HorizontalSystemDefinition [" + std::string(S) +
                                                           ":INSTRUMENT_POSITION_SRH]",
                                                       "Cartographic", ".")},
              Caixes());
}

TEST_F(PlataformaTest, TheCatalogueOfPlatformsAndInstruments)
{
    std::set<std::string> curts;
    for (const INSTRUMENT_CATALEG &i : TaulaInstruments)
    {
        // insert() gives false in `second` when the name was already there, so a repeated short
        // name fails and is shown.
        EXPECT_TRUE(curts.insert(i.nom_curt).second) << i.nom_curt;
        // Strictly less, to leave room for the terminating null when the name is copied into the
        // record.
        EXPECT_LT(strlen(i.nom), sizeof(PLATAFORMA_INSTRUMENT::InstrumentFullName)) << i.nom;
    }
    for (uint32_t f = 0; f < N_PLATAFORMES; f++)
    {
        const PLATAFORMA_CATALEG &p = TaulaPlataformes[f];
        EXPECT_LT(strlen(p.nom), sizeof(PLATAFORMA_INSTRUMENT::PlatformFullName)) << p.nom;
        // Becomes true at the first empty place of the row. An instrument found after it would be
        // missed by code that stops at the first SENSE_INSTRUMENT.
        bool acabat = false;
        for (uint8_t i : p.instruments)
        {
            if (i == SENSE_INSTRUMENT)
            {
                acabat = true;
                continue;
            }
            EXPECT_FALSE(acabat) << p.nom_curt; // no row after an empty place
            EXPECT_LT(i, N_INSTRUMENTS) << p.nom_curt;
        }
        // From row 8 on, the first instrument is row 0 of the instrument table.
        if (f >= 8)
        {
            EXPECT_EQ(0, p.instruments[0]) << p.nom_curt;
        }
        if (f >= 2 && f <= 7)
        {
            // Rows 2 to 7 repeat the list of row 1, so a change to one of them has to be made in
            // them all. The entries are single bytes, so their number serves as the size for
            // memcmp.
            EXPECT_EQ(0, memcmp(p.instruments, TaulaPlataformes[1].instruments, N_INSTRUMENTS_PLATAFORMA));
        }
    }
    // Together with the check that nothing follows an empty place, this means that platform 0 has
    // no instruments.
    EXPECT_EQ(SENSE_INSTRUMENT, TaulaPlataformes[0].instruments[0]);
    // Every descriptor names a message of the tables.
    for (const auto *nom : {TaulaPlataformes[1].nom, TaulaPlataformes[7].nom_curt, TaulaInstruments[6].nom})
        EXPECT_NE(STB_SENSE_NUMERO, stbDonaIDDeDescriptor(nom + 4)) << nom;

    PLATAFORMA_INSTRUMENT *p = CreaPlataformaInstrument();
    ASSERT_EQ(0, AssignaPlataformaCatalegMD(p, 45));
    // The platform's list holds rows of the instrument table, so its fourth entry can be passed on
    // directly; for row 45 it leads to HRG.
    ASSERT_EQ(0, AssignaInstrumentCatalegMD(p, TaulaPlataformes[45].instruments[3]));
    EXPECT_STREQ("SPOT", p->PlatformShortName);
    EXPECT_STREQ("HRG", p->InstrumentShortName);
    // The accented letters are single bytes, as in cp1252. A hexadecimal escape takes as many hex
    // digits as follow, so a letter from a to f right after one would need the literal to be
    // split.
    EXPECT_STREQ("Haute R\xE9solution G\xE9om\xE9trique", p->InstrumentFullName);
    ASSERT_EQ(0, AssignaPlataformaCatalegMD(p, 1));
    // For a generic platform the short name stays as its descriptor while the full name is
    // resolved to its text.
    EXPECT_STREQ("STB#Pl_Avio", p->PlatformShortName);
    EXPECT_STREQ("Airplane (generic)", p->PlatformFullName);
    // The first row past the end of the table is refused with 1.
    EXPECT_EQ(1, AssignaPlataformaCatalegMD(p, N_PLATAFORMES));
    AlliberaPlataformaInstrumentMD(&p);
}
} // namespace
