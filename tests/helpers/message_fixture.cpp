/*
 * Builds and clears the ground each test stands on. SetUp makes the folder, lets the derived class
 * prepare its environment, resets the units, then loads the message tables; TearDown undoes this
 * and deletes the folder last. The free functions below work without the fixture, and its Python
 * and Windows-text helpers pass through them.
 */
#include "helpers/message_fixture.h"

#include "general/charsets.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <fstream>

namespace kxsuport
{
void ProvaAmbMissatges::SetUp()
{
    dir = KxCarpetaPrivadaProva(entorn_.prefix);
    if (entorn_.temporal) fs::create_directories(dir / "tmp");
    PreparaEntornProva();
    // A failed ASSERT in the hook leaves only the hook, so SetUp has to look for it and stop;
    // GoogleTest still runs TearDown.
    if (HasFatalFailure()) return;
    KxReiniciaUnitats();
    ReiniciaMissatges();
    ReiniciaCaixesMissatge();
    ReiniciaTaulesJocCaracters();
    ReiniciaEstatProva();
    IniciaMissatgesProva(entorn_.programa, entorn_.flags_stb);
    if (HasFatalFailure()) return;
    if (entorn_.temporal) FixaDirectoriTemporal(W(dir / "tmp").c_str());
    KxGravadoraBuida();
}

void ProvaAmbMissatges::TearDown()
{
    if (entorn_.temporal) OblidaDirectoriTemporal();
    FinalitzaStb();
    ReiniciaMissatges();
    ReiniciaCaixesMissatge();
    ReiniciaTaulesJocCaracters();
    ReiniciaEstatProva();
    KxGravadoraBuida();
    // By now the process-wide state is already put back, so only the folder outlives a failed
    // test.
    if (entorn_.conserva_si_falla && HasFailure()) return;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

std::string ProvaAmbMissatges::W(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

void ProvaAmbMissatges::Escriu(const fs::path &p, const std::string &s)
{
    // The temporary stream closes at the end of the statement, so the bytes are on disk on return.
    // The parent folder must exist.
    std::ofstream(p, std::ios::binary) << s;
}

void ProvaAmbMissatges::EscriuTextWindows(const fs::path &p, const std::string &text)
{
    Escriu(p, AmbCRLF(text));
}

bool ProvaAmbMissatges::HiHaCaixaQueComenca(const std::string &inici)
{
    // A box text shorter than the prefix does not match; an empty prefix matches any recorded box.
    for (const std::string &t : Caixes())
        if (t.compare(0, inici.size(), inici) == 0) return true;
    return false;
}

std::string ProvaAmbMissatges::Python(const std::string &programa, int *codi) const
{
    return PythonProva(dir, programa, {}, codi);
}

std::string ProvaAmbMissatges::Python(const std::string &programa, const std::vector<std::string> &args,
                                      int *codi) const
{
    return PythonProva(dir, programa, args, codi);
}

bool ProvaAmbMissatges::TeEina(const char *programa)
{
    int codi = 0;
    // "command" is built into the shell, hence /bin/sh; the name is pasted in unquoted, so pass a
    // plain program name.
    Executa({"/bin/sh", "-c", std::string("command -v ") + programa + " >/dev/null"}, &codi);
    return codi == 0;
}

void IniciaMissatgesProva(const char *programa, int flags_stb)
{
    KxGravadoraInicia();
    std::string cami = KxRutaAWindows(std::string(KX_DATA_DIR "/") + programa);
    ASSERT_EQ(0, IniciaStb(cami.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | flags_stb));
    KxGravadoraBuida();
}

std::string AmbCRLF(const std::string &text)
{
    std::string s;
    for (char c : text)
    {
        // "a\nb" becomes "a\r\nb", but a text that already has "\r\n" gets "\r\r\n": pass bare
        // line feeds.
        if (c == '\n') s += '\r';
        s += c;
    }
    return s;
}

std::string PythonProva(const fs::path &carpeta, const std::string &programa,
                        const std::vector<std::string> &args, int *codi)
{
    // Each run in the same folder overwrites the previous script.
    fs::path script = carpeta / "script.py";
    std::ofstream(script, std::ios::binary) << programa;
    std::vector<std::string> ordre = {"/usr/bin/python3", script.string()};
    ordre.insert(ordre.end(), args.begin(), args.end());
    return KxExecutaOrdreProva(ordre, codi);
}
} // namespace kxsuport
