// `dbf_add_field TABLE NAME`: a numeric field NAME (10 figures, 2 decimals) added after the last
// field of the existing table TABLE by the library's field addition (CreaCamp: every record
// rewritten under a temporary name renamed over the table, the field described in the table's
// ".rel"), as a user's program does it (the library started on the message tables of data/, the
// addition, the end), so that it can be timed and its flushes counted as a whole command.
// `dbf_add_field prepara TABLE N` writes TABLE anew with N records of ten typed fields (those of
// dbf_bench) and its ".rel" (REL 4, a descriptor for each field).
// A command of its own, without Google Benchmark (bench/CMakeLists.txt).
// Exit 0 done, 1 failure (after the library's message), 2 wrong arguments.
#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "general/library_state.h"
#include "general/messages.h"
#include "general/strings.h"
#include "win32/paths.h"
#include "table_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
std::string W(const char *cami)
{
    return KxRutaAWindows(std::filesystem::absolute(cami).string());
}

struct CAMP
{
    const char *nom;
    char tipus;
    uint32_t amplada;
    uint8_t decimals;
};
const CAMP kCamps[] = {{"NOM", 'C', 20, 0},  {"VALOR", 'N', 12, 3},      {"DATA", 'D', 8, 0},
                       {"CODI", 'C', 6, 0},  {"COMPTE", 'N', 8, 0},      {"MESURA", 'F', 14, 6},
                       {"ACTIU", 'L', 1, 0}, {"DESCRIPCIO", 'C', 40, 0}, {"IMPORT", 'N', 10, 2},
                       {"ALTA", 'D', 8, 0}};
const uint32_t N_CAMPS = sizeof kCamps / sizeof kCamps[0];

bool EscriuTaula(const std::string &windows, uint32_t n)
{
    BASE_DADES_XP *bd = CreaBDXP(N_CAMPS);
    if (!bd) return false;
    for (uint32_t i = 0; i < N_CAMPS; ++i)
        AssignaCampBDXP(&bd->Camp[i], kCamps[i].nom, nullptr, kCamps[i].tipus, kCamps[i].amplada,
                        kCamps[i].decimals, 1);
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    bd->ModeAcces = 1;
    bool ok = CreaNouFitxerDBF(bd, windows.c_str(), 0) == 1;
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    ok = ok && ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) == 0;
    const uint32_t per_bloc = 10000;
    std::vector<char> bloc(static_cast<size_t>(per_bloc) * bd->BytesPerRegistre + 1);
    for (uint32_t primer = 0; ok && primer < n; primer += per_bloc)
    {
        const uint32_t k = n - primer < per_bloc ? n - primer : per_bloc;
        char *p = bloc.data();
        for (uint32_t i = primer; i < primer + k; i++)
        {
            p = EscriuRegistreTaulaBench(p, bd->BytesPerRegistre, i);
        }
        ok = EscriuBlocRegistresDBF(bd, primer, bloc.data(), k) == 1;
    }
    bd->nregistres = n;
    ok = ok && EscriuCapcaleraDBF(bd, CAPCALERA_DBF_ACTUALITZA, 0) == 1;
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    AlliberaBDXP(bd);
    return ok;
}

// The table's ".rel" (REL 4), a descriptor for every field.
bool EscriuRel(const std::filesystem::path &taula)
{
    std::string text = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=NOM\r\n";
    for (const CAMP &c : kCamps)
        text += std::string("\r\n[TAULA_PRINCIPAL:") + c.nom + "]\r\ndescriptor=" + c.nom + "\r\n";
    std::filesystem::path rel = taula;
    rel.replace_extension(".rel");
    FILE *f = fopen(rel.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}
} // namespace

int main(int argc, char **argv)
{
    const bool prepara = argc == 4 && strcmp(argv[1], "prepara") == 0;
    if (argc != 3 && !prepara)
    {
        fputs("usage: dbf_add_field TABLE NAME | dbf_add_field prepara TABLE N\n", stderr);
        return 2;
    }
    const std::string programa = W(KX_SOURCE_DIR "/data/kx_test.exe");
    if (IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) != 0) return 1;
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(W(KX_SOURCE_DIR "/data").c_str());
    bool ok;
    if (prepara)
        ok = EscriuTaula(W(argv[2]), static_cast<uint32_t>(strtoul(argv[3], nullptr, 10))) &&
             EscriuRel(std::filesystem::absolute(argv[2]));
    else
    {
        CAMP_BD_XP camp;
        InicialitzaCampBDXP(&camp);
        AssignaCampBDXP(&camp, argv[2], nullptr, 'N', 10, 2, 1);
        ok = CreaCamp(W(argv[1]).c_str(), 1, DESPRES_DARRER_CAMP, &camp, 1, 0, 1, 0, 0) == 1;
    }
    FinalitzaStb();
    return ok ? 0 : 1;
}
