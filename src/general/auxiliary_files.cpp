/*
 * Looks for an auxiliary file in the user folder, then under the name as given, then in the
 * program folder, and returns the path chosen as a heap copy that the caller frees.
 */
#include "general/auxiliary_files.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "messages/general.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// `nom` in `carpeta`: a name with a path of its own keeps only its file name there.
std::string AlDirectori(const char *carpeta, const char *nom)
{
    std::string c(carpeta);
    // An empty folder gets no separator, which would turn the name into a path from the root.
    if (!c.empty() && c.back() != '\\' && c.back() != '/') c += DonaSeparadorCami(carpeta, '\\');
    return c + (EsCamiAbsolut(nom) ? DonaNomFitxerDeCami(nom) : nom);
}

char *Copia(const std::string &text)
{
    char *c = strdup(text.c_str());
    if (!c) MostraErrorMissatge(msg_general::No_mem);
    return c;
}

bool Existeix(const std::string &cami)
{
    return ComprovaAccesFitxer(cami.c_str(), 0) == 0;
}
} // namespace

char *CercaFitxerAuxiliar(const char *nom, const char *directori_programa, const char *directori_usuari)
{
    if (!nom) return nullptr;
    if (directori_usuari && *directori_usuari)
    {
        std::string cami = AlDirectori(directori_usuari, nom);
        if (Existeix(cami)) return Copia(cami);
    }
    if (Existeix(nom))
    {
        char absolut[MIDA_CAMI];
        // If the name cannot be made absolute, it is returned as it was given.
        return Copia(DonaCamiAbsolut(absolut, nom) ? absolut : nom);
    }
    if (!directori_programa || !*directori_programa) return Copia(nom);
    std::string cami = AlDirectori(directori_programa, nom);
    // A path too long for the fixed buffer is returned whole, without the treatment of the "NT"
    // folder.
    if (cami.size() >= MIDA_CAMI) return Copia(cami);
    char buffer[MIDA_CAMI];
    // TreuDirectoriNT edits its text in place, so it is given a writable copy.
    memcpy(buffer, cami.c_str(), cami.size() + 1);
    TreuDirectoriNT(buffer);
    return Copia(buffer);
}
