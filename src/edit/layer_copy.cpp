/*
 * Copies files one at a time through SHFileOperation, then calls CopiaDatesFitxer for each copy
 * that succeeded. The layer copy cuts the extension from both paths, joins each suffix to the two
 * bases and stops at the first file that fails.
 */
#include "edit/layer_copy.h"

#include "general/file_operations.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "win32/shell_files.h"

#include <cstring>
#include <string>

int CopiaFitxerSilenciosament(const char *desti, const char *origen)
{
    // The shell takes lists closed by two zero bytes.
    std::string de(origen ? origen : ""), a(desti ? desti : "");
    // This is the first of the two closing zeros; c_str() supplies the second.
    de.push_back('\0');
    a.push_back('\0');
    SHFILEOPSTRUCT op = {};
    op.wFunc = FO_COPY;
    op.pFrom = de.c_str();
    op.pTo = a.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT;
    int r = SHFileOperation(&op);
    if (r != 0) return r;
    CopiaDatesFitxer(origen, desti);
    return 0;
}

int CopiaFitxersCapaArcs(const char *desti, const char *origen, uint8_t nomes_taula)
{
    static const char *const sufixos[] = {".arc", ".nod", "A.rel", "N.rel", "A.dbf", "N.dbf"};
    char base_desti[MIDA_CAMI], base_origen[MIDA_CAMI];
    CopiaCamiSenseExtensio(base_desti, sizeof base_desti, desti ? desti : "");
    CopiaCamiSenseExtensio(base_origen, sizeof base_origen, origen ? origen : "");
    // Entry 4 is "A.dbf": the table alone runs i = 4 only, the whole layer i = 0 to 5.
    for (size_t i = nomes_taula ? 4 : 0; i < (nomes_taula ? 5u : 6u); i++)
    {
        std::string de = std::string(base_origen) + sufixos[i];
        std::string a = std::string(base_desti) + sufixos[i];
        if (CopiaFitxerSilenciosament(a.c_str(), de.c_str()) != 0)
        {
            MostraErrorMissatge(msg_general::No_puc_restaurar_copia_temporal_s, de);
            return 1;
        }
    }
    return 0;
}
