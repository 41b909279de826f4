/*
 * Runs the common file dialogs for a ".rel", a DBF table or a database table. The choosers pick
 * title, flags and filters and pass them to MostraDialeg, which fills one shared dialog record and
 * file buffer. Each chooser has its own state with the last result and filter. MostraDialeg
 * empties that result before the dialog opens, which is why the choosers first copy the path they
 * want preloaded. TriaRELDeTaula adds a check of the kind of file chosen.
 */
#include "rel/rel_file_choosers.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "rel/rel_kinds.h"
#include "win32/common_dialogs.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
const char MODUL[] = "L_REL_kx";
// The size of the record in the Windows NT 4 layout of a 32-bit program.
const DWORD MIDA_OPENFILENAME_NT4 = 76;
const size_t MIDA_TITOL = 70;
const size_t MIDA_MISSATGE = 512;

OPENFILENAME g_ofn;
char g_missatge[MIDA_MISSATGE]; // the unit's message buffer, also the dialog's file buffer

struct ESTAT_TRIA
{
    DWORD index_filtre = 1;
    char resultat[MIDA_CAMI] = "";
};
ESTAT_TRIA g_rel, g_dbf, g_taula;

using PARELLS = std::vector<std::pair<uint16_t, uint16_t>>;

// The filter list of message pairs, each text ended by a NUL and the list by an empty text.
// Null after a reported failure.
char *FiltreDialeg(const PARELLS &parells, size_t mida, bool via_missatge)
{
    std::string llista;
    for (const auto &p : parells)
    {
        llista += DonaTextMissatge(p.first);
        llista += '\0';
        llista += DonaTextMissatge(p.second);
        llista += '\0';
    }
    // A pair of texts of 10 and 5 characters takes 11 + 6 bytes, and this last NUL makes 18.
    llista += '\0';
    // The limit applies to the lists that ask for it; with 512 bytes at most they fit whole in the
    // 513 their choosers allocate.
    if (via_missatge && llista.size() > MIDA_MISSATGE)
    {
        ErrorIntern(__LINE__, MODUL);
        return nullptr;
    }
    char *filtre = static_cast<char *>(calloc(1, mida));
    if (!filtre)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    memcpy(filtre, llista.data(), llista.size() < mida ? llista.size() : mida - 1);
    return filtre;
}

const char *MostraDialeg(ESTAT_TRIA &estat, HWND propietari, const PARELLS &parells, size_t mida_filtre,
                         bool via_missatge, const std::string &titol_text, const char *extensio, DWORD flags,
                         bool desa, const char *inicial)
{
    memset(&g_ofn, 0, sizeof g_ofn);
    g_ofn.lStructSize = MIDA_OPENFILENAME_NT4;
    g_ofn.lpstrCustomFilter = nullptr;
    g_ofn.lpstrFileTitle = nullptr;
    // Counts from 1, as the dialog does, and brings back the type chosen last time with this
    // state.
    g_ofn.nFilterIndex = estat.index_filtre;
    char *filtre = FiltreDialeg(parells, mida_filtre, via_missatge);
    if (!filtre)
    {
        estat.resultat[0] = '\0';
        return estat.resultat;
    }
    char titol[MIDA_TITOL];
    CopiaCadenaLimitada(titol, titol_text.c_str(), sizeof titol);
    g_ofn.lpstrFilter = filtre;
    g_ofn.lpstrTitle = titol;
    g_ofn.lpstrDefExt = extensio;
    g_ofn.Flags = flags;
    g_ofn.hwndOwner = propietari;
    g_ofn.nMaxFile = MIDA_CAMI;
    g_ofn.lpstrInitialDir = nullptr;
    std::string preparat = inicial ? inicial : "";
    CopiaCadenaLimitada(g_missatge, preparat.c_str(), MIDA_CAMI);
    g_ofn.lpstrFile = g_missatge;
    // From here a cancelled dialog returns an empty text. The remembered filter, in contrast,
    // changes only when a file is chosen.
    estat.resultat[0] = '\0';
    BOOL triat = desa ? MostraDialegDesarFitxer(&g_ofn) : MostraDialegObrirFitxer(&g_ofn);
    if (triat)
    {
        CopiaCadenaLimitada(estat.resultat, g_missatge, sizeof estat.resultat);
        estat.index_filtre = g_ofn.nFilterIndex;
    }
    else
    {
        // Zero means that the user cancelled; other codes are dialog failures and are shown.
        DWORD codi = CommDlgExtendedError();
        if (codi != 0) MostraErrorFormat("Error CODE: %lu", static_cast<unsigned long>(codi));
    }
    free(filtre);
    // The filter has been freed and the title is a local array, so the static record must not keep
    // pointing at them.
    g_ofn.lpstrFilter = nullptr;
    g_ofn.lpstrTitle = nullptr;
    return estat.resultat;
}

const DWORD FLAGS_OBRE = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
const DWORD FLAGS_EXISTENT = FLAGS_OBRE | OFN_FILEMUSTEXIST;
const DWORD FLAGS_DESA = FLAGS_OBRE | OFN_OVERWRITEPROMPT;
} // namespace

const char *TriaFitxerREL(HWND propietari, uint8_t mode, const char *cami)
{
    std::string titol;
    // Without OFN_FILEMUSTEXIST the dialog accepts a name that does not exist, as long as its
    // folder does. Mode 3 keeps this setting; only mode 1 demands an existing file.
    DWORD flags = FLAGS_OBRE;
    if (mode == TRIA_REL_OBRE)
    {
        titol = DonaTextMissatge(msg_general::Obrir_fitxer_REL);
        flags = FLAGS_EXISTENT;
    }
    else if (mode == TRIA_REL_CREA)
    {
        titol = DonaTextMissatge(msg_general::Crear_fitxer_REL);
        flags = FLAGS_DESA;
    }
    else if (mode == TRIA_REL_LOCALITZA)
        titol = FormataMissatge(msg_general::Ubicacio_fitxer_s, DonaNomFitxerDeCami(cami ? cami : ""));
    // The path given is copied first: it may be the previous result itself.
    std::string inicial = cami && *cami ? cami : g_rel.resultat;
    return MostraDialeg(g_rel, propietari, {{msg_general::Filtre_fitxers_REL, msg_general::Patro_rel}}, 513,
                        true, titol, "rel", flags, mode == TRIA_REL_CREA, inicial.c_str());
}

uint8_t TriaRELDeTaula(HWND propietari, char *buffer, uint32_t mida, uint8_t flags)
{
    if (!buffer || mida == 0) return TIPUS_REL_NO_EXISTEIX;
    const char *triat = (flags & 1) ? TriaFitxerREL(propietari, TRIA_REL_LOCALITZA, buffer)
                                    : TriaFitxerREL(propietari, TRIA_REL_OBRE, nullptr);
    // `buffer` may have held the path to locate and now takes the answer, so a cancelled dialog
    // leaves it empty.
    CopiaCadenaLimitada(buffer, triat, mida);
    if (EsCadenaEnBlanc(buffer)) return TIPUS_REL_NO_EXISTEIX;
    uint8_t tipus = TIPUS_REL_CAP;
    // The return value is not used, because it is also 1 for a file of the kind
    // TIPUS_REL_REL_PROPI, which is refused here.
    DonaTipusREL(buffer, &tipus);
    if (tipus == TIPUS_REL_NOMES_TAULA || tipus == TIPUS_REL_CAPA) return tipus;
    // The message shows the path, so it comes before the buffer is emptied.
    MostraErrorMissatge(msg_general::No_interpreto_s_nom_valid, buffer);
    buffer[0] = '\0';
    return tipus;
}

const char *TriaFitxerDBF(HWND propietari, int32_t ha_d_existir)
{
    std::string inicial = g_dbf.resultat;
    return MostraDialeg(g_dbf, propietari, {{msg_general::Filtre_taula_dBASE, msg_general::Patro_dbf}}, 513,
                        true, DonaTextMissatge(msg_general::Obrir_taula_DBF), "dbf",
                        ha_d_existir ? FLAGS_EXISTENT : FLAGS_OBRE, false, inicial.c_str());
}

const char *TriaTaulaBD(HWND propietari, uint8_t mode)
{
    // The order of the pairs is what the filter index counts: index 2 is the first Access pair.
    const PARELLS parells = {{msg_general::Filtre_taula_ODBC, msg_general::Patro_taula_ODBC},
                             {msg_general::Filtre_taula_Access, msg_general::Patro_mdb},
                             {msg_general::Filtre_taula_Access_2007, msg_general::Patro_accdb},
                             {msg_general::Filtre_taula_DSN, msg_general::Patro_dsn},
                             {msg_general::Filtre_taula_dBASE_ODBC, msg_general::Patro_dbf}};
    DWORD flags = mode == 2 ? FLAGS_DESA : mode == 0 ? FLAGS_OBRE : FLAGS_EXISTENT;
    std::string inicial = g_taula.resultat;
    // This list is built without the 512-byte limit, as it is not tied to the size of the message
    // buffer.
    return MostraDialeg(g_taula, propietari, parells, 2561, false,
                        DonaTextMissatge(msg_general::Obrir_taula_BD), "dbf", flags, mode == 2,
                        inicial.c_str());
}

void ReiniciaTriaFitxersREL()
{
    g_rel = ESTAT_TRIA();
    g_dbf = ESTAT_TRIA();
    g_taula = ESTAT_TRIA();
    memset(&g_ofn, 0, sizeof g_ofn);
    g_missatge[0] = '\0';
}
