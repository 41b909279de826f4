// Process-wide library state: initial values, what start-up sets, the internal-set hooks and the
// program's own path.
#include "general/messages_fixture.h"

#include "win32/module.h"
#include "messages/general.h"

#include <cstring>

using namespace kxtest;

namespace
{
class EstatBiblioteca : public MissatgesTest
{
};

// The hook is given a writable copy, terminator included, so "abc" goes in as 4 bytes. The
// std::string result is built before the copy is destroyed, so a hook may return a pointer into
// the buffer it was given.
std::string Converteix(FUNCIO_JOC_CARACTERS f, const char *text)
{
    std::vector<char> b(text, text + strlen(text) + 1);
    return f.text(b.data());
}
} // namespace

TEST_F(EstatBiblioteca, InitialValues)
{
    // These values hold only while no start-up is in effect: IniciaStb fills the program folder
    // and name, and FinalitzaStb sets them back to null.
    EXPECT_EQ(DIRECTORI_PROGRAMA, nullptr);
    EXPECT_EQ(NOM_FITXER_PROGRAMA, nullptr);
    EXPECT_EQ(INSTANCIA_PROGRAMA, nullptr);
    EXPECT_EQ(DIRECTORI_TREBALL, nullptr);
    EXPECT_EQ(DIRECTORI_TEMPORAL, nullptr);
    EXPECT_EQ(FITXER_PARAMETRES, nullptr);
    EXPECT_EQ(JOC_CARAC_INTERN_OEM, 0);
    EXPECT_EQ(JOC_CARAC_TXT_ANSI, 1);
    EXPECT_EQ(JOC_CARAC_DBF_ANSI, 0);
    EXPECT_EQ(IDIOMA_ACTUAL_STB, 3u);
    EXPECT_EQ(SENSE_MISSATGES, 0);
    EXPECT_EQ(SENSE_MISSATGES_SAC, 0);
    EXPECT_EQ(FINESTRA_PROPIETARIA, nullptr);
    EXPECT_EQ(NOM_FITXER_LOG, nullptr);
    EXPECT_EQ(ACUMULA_MISSATGES, 0);
    EXPECT_EQ(MISSATGES_ACUMULATS, nullptr);
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CAP);
}

TEST_F(EstatBiblioteca, DonaCamiProgramaRefillsOneBuffer)
{
    char esperat[MAX_PATH];
    // A null module asks Windows for the path of the running executable, and a return of 0 means
    // failure. This gives an expected value that does not come from the library.
    ASSERT_GT(GetModuleFileName(nullptr, esperat, MAX_PATH), 0u);
    const char *a = DonaCamiPrograma();
    EXPECT_STREQ(a, esperat);
    EXPECT_EQ(std::string(a).substr(std::string(a).size() - 4), ".exe");
    EXPECT_EQ(std::string(a).find('/'), std::string::npos);
    // Spoils the first character through the returned pointer. If the second call only handed back
    // the old contents, the '?' would still be there. Callers who need the path for longer must
    // copy it.
    const_cast<char *>(a)[0] = '?';
    const char *b = DonaCamiPrograma();
    EXPECT_EQ(a, b);
    EXPECT_STREQ(b, esperat);
}

TEST_F(EstatBiblioteca, StartSetsTheProgramFolderAndNameOnlyWhenUnset)
{
    CopiaFixture("basic");
    std::string cami = DonaCamiPrograma();
    size_t sep = cami.find_last_of('\\');
    ASSERT_EQ(IniciaStb(Programa().c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    // Those of the running program, not of the tables' program path.
    ASSERT_NE(DIRECTORI_PROGRAMA, nullptr);
    EXPECT_EQ(std::string(DIRECTORI_PROGRAMA), cami.substr(0, sep + 1));
    EXPECT_EQ(std::string(NOM_FITXER_PROGRAMA), cami.substr(sep + 1));
    // Ending the library puts both variables back to null, which the second half of the test needs
    // in order to start from an unset state.
    EXPECT_EQ(FinalitzaStb(), 0);
    EXPECT_EQ(DIRECTORI_PROGRAMA, nullptr);
    EXPECT_EQ(NOM_FITXER_PROGRAMA, nullptr);

    // A folder the application set first is kept.
    DIRECTORI_PROGRAMA = strdup("C:\\KeraXon\\");
    ASSERT_EQ(IniciaStb(Programa().c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    EXPECT_STREQ(DIRECTORI_PROGRAMA, "C:\\KeraXon\\");
    // Folder and name are filled independently: a folder that was already set does not stop the
    // name from being filled.
    EXPECT_EQ(std::string(NOM_FITXER_PROGRAMA), cami.substr(sep + 1));
    // A failed start leaves it alone as well.
    fs::remove(dir / "general.DST");
    // The library is still running here, so this call first ends the earlier start and then fails
    // with 10 for lack of the table file.
    EXPECT_EQ(IniciaStb(Programa().c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 10);
    EXPECT_EQ(DIRECTORI_PROGRAMA, nullptr); // released by the restart's own FinalitzaStb
}

TEST_F(EstatBiblioteca, InternalSetHooksOfAWindows1252Program)
{
    // Start-up fills the hooks: make them wrong first to see them refilled.
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text = ConverteixOEMaANSI;
    TaulaFuncionsJocCaracters[FUNC_JC_MAJUSCULA].caracter = MajusculaOEM;
    CopiaFixture("basic");
    ASSERT_EQ(IniciaStb(Programa().c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    FUNCIO_JOC_CARACTERS *t = TaulaConversioJocCaracters;
    // The space after each escape also ends it: without one, the letters a, b and c would be read
    // as more hexadecimal digits.
    const char *text = "\xC0 \xE7 \xB2 abc"; // À ç ² in Windows-1252
    const char *oem = "\xB7 \x87 \xFD abc";  // the same in code page 850
    // The internal set is already Windows-1252, so all four of these directions must leave the
    // bytes unchanged. Only the OEM directions below have real work to do.
    for (int s : {CONV_JC_INTERN_A_WINDOWS, CONV_JC_WINDOWS_A_INTERN, CONV_JC_NOM_WINDOWS_A_INTERN,
                  CONV_JC_NOM_INTERN_A_WINDOWS})
        EXPECT_EQ(Converteix(t[s], text), text) << s;
    EXPECT_EQ(Converteix(t[CONV_JC_INTERN_A_OEM], text), oem);
    EXPECT_EQ(Converteix(t[CONV_JC_OEM_A_INTERN], oem), text);
    EXPECT_EQ(t[CONV_JC_CARACTER_INTERN_A_WINDOWS].caracter('\xE7'), '\xE7');
    EXPECT_EQ(t[CONV_JC_CARACTER_INTERN_A_OEM].caracter('\xE7'), '\x87');
    // Byte 80 is the euro sign in Windows-1252, and code page 850 has no such character.
    EXPECT_EQ(t[CONV_JC_CARACTER_INTERN_A_OEM].caracter('\x80'), '\xCF'); // the replacement character
    EXPECT_EQ(TaulaFuncionsJocCaracters[FUNC_JC_MAJUSCULA].caracter('\xE7'), '\xC7');
    EXPECT_EQ(TaulaFuncionsJocCaracters[FUNC_JC_MINUSCULA].caracter('\xC0'), '\xE0');
    EXPECT_STREQ(TEXT_SUPERINDEX_2, "\xB2");
}

TEST_F(EstatBiblioteca, InternalSetHooksOfACodePage850Program)
{
    // The flag must be set before the call, because the hooks are chosen from it when they are
    // filled.
    JOC_CARAC_INTERN_OEM = 1;
    InicialitzaConversioJocCaracters();
    FUNCIO_JOC_CARACTERS *t = TaulaConversioJocCaracters;
    const char *ansi = "\xC0 \xE7 abc";
    const char *oem = "\xB7 \x87 abc";
    EXPECT_EQ(Converteix(t[CONV_JC_INTERN_A_WINDOWS], oem), ansi);
    EXPECT_EQ(Converteix(t[CONV_JC_NOM_INTERN_A_WINDOWS], oem), ansi);
    EXPECT_EQ(Converteix(t[CONV_JC_WINDOWS_A_INTERN], ansi), oem);
    EXPECT_EQ(Converteix(t[CONV_JC_NOM_WINDOWS_A_INTERN], ansi), oem);
    // With a code page 850 program the roles swap: the OEM directions become the ones that change
    // nothing.
    EXPECT_EQ(Converteix(t[CONV_JC_OEM_A_INTERN], oem), oem);
    EXPECT_EQ(Converteix(t[CONV_JC_INTERN_A_OEM], oem), oem);
    EXPECT_EQ(t[CONV_JC_CARACTER_INTERN_A_WINDOWS].caracter('\x87'), '\xE7');
    EXPECT_EQ(t[CONV_JC_CARACTER_INTERN_A_OEM].caracter('\x87'), '\x87');
    // Case slots 0, 1, 4 and 5 follow the set; the other four keep their Windows-1252 members.
    FUNCIO_JOC_CARACTERS *f = TaulaFuncionsJocCaracters;
    EXPECT_EQ(f[FUNC_JC_MAJUSCULA].caracter('\x87'), '\x80'); // ç -> Ç in code page 850
    EXPECT_EQ(f[FUNC_JC_MINUSCULA].caracter('\x80'), '\x87');
    // The literal is split because 'a' is a hexadecimal digit: written together, \x87a would be
    // one escape that does not fit in a char.
    EXPECT_EQ(Converteix(f[FUNC_JC_POSA_MAJUSCULES], "\x87"
                                                     "a"),
              "\x80"
              "A");
    EXPECT_EQ(Converteix(f[FUNC_JC_POSA_MINUSCULES], "\x80"
                                                     "A"),
              "\x87"
              "a");
    // Compares the function addresses, which shows exactly which member sits in the slot, not just
    // that it agrees on one sample character.
    EXPECT_EQ(f[FUNC_JC_ES_MAJUSCULA].es, &EsMajusculaANSI);
    EXPECT_EQ(f[FUNC_JC_ES_MINUSCULA].es, &EsMinusculaANSI);
    EXPECT_EQ(f[FUNC_JC_ES_LLETRA].es, &EsLletraANSI);
    EXPECT_EQ(f[FUNC_JC_FORMA_PLANA].text, &FormaPlanaANSI);
    EXPECT_STREQ(TEXT_SUPERINDEX_2, "\xFD");

    // Message texts of slots 0 and 1 come in the program's own set.
    CopiaFixture("basic");
    // The flag set at the top of the test is still 1, so the text read below ends in 85, the code
    // page 850 byte for à, where Windows-1252 would have E0.
    ASSERT_EQ(IniciaStb(Programa().c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    EXPECT_STREQ(stb(0, msg_general::Idioma_stb, 0), "Catal\x85");
}
