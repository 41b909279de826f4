/*
 * Deletes a document and the files gathered as its dependencies, keeping those that other
 * documents may share. The gathering runs to its end before the first deletion, so a failure there
 * deletes nothing. Each gathered name then passes two filters, the map extension and the shared
 * folders, which are collected once beforehand.
 */
#include "kxz/document_delete.h"

#include "kxz/dependencies.h"
#include "kxz/path_variables.h"
#include "kxz/references.h"
#include "kxz/relocation.h"

#include "general/folders.h"
#include "general/ini_lists.h"
#include "general/library_state.h"
#include "general/paths.h"
#include "win32/codepages.h"

#include <string>
#include <vector>

namespace
{
// The folders whose files the document shares with others.
std::vector<std::string> CarpetesCompartides()
{
    std::vector<std::string> carpetes;
    DIRECTORIS_CONFIGURACIO_KXZ d;
    DonaDirectorisConfiguracioKXZ(&d);
    for (const char *c : {d.Paletes, d.Simbols, d.Plantilles, d.Patrons})
        carpetes.push_back(c);
    // At most 16 collections are taken, whatever nColleccions says.
    for (uint32_t i = 0; i < d.nColleccions && i < 16; ++i)
        carpetes.push_back(d.Colleccions[i]);
    if (FITXER_PARAMETRES)
    {
        size_t n = 0;
        char **claus = DonaClausSeccioINI(FITXER_PARAMETRES, SECCIO_VARIABLES_PATH, &n);
        // A null key list counts as no path variables, and a variable without a folder adds
        // nothing.
        for (size_t i = 0; claus && i < n; ++i)
        {
            const char *carpeta = LlegeixVariablePathPar(claus[i]);
            if (carpeta) carpetes.push_back(carpeta);
        }
        if (claus) AlliberaClausSeccioINI(claus);
    }
    return carpetes;
}

bool EsCompartit(const char *cami, const std::vector<std::string> &carpetes)
{
    for (const std::string &c : carpetes)
    {
        // Trailing blanks are cut before the comparison, so "C:\pal  " is tested as "C:\pal"; a
        // folder left empty is skipped and protects no file.
        std::string nu = c;
        while (!nu.empty() && (nu.back() == ' ' || nu.back() == '\t'))
            nu.pop_back();
        if (!nu.empty() && EsCamiDinsDirectori(cami, nu.c_str())) return true;
    }
    return false;
}
} // namespace

int EsborraDocumentIDependencies(const char *document, bool mante_mapes)
{
    LLISTA_DEPENDENCIES llista{};
    if (AfegeixFitxerIDependencies(&llista, document, -1, TIPUS_DEP_ALTRES) != 0)
    {
        AlliberaLlistaDependencies(&llista);
        return 1;
    }
    const std::vector<std::string> carpetes = CarpetesCompartides();
    for (uint32_t i = 0; i < llista.nNoms; ++i)
    {
        const char *nom = llista.Noms[i];
        char ext[16];
        if (mante_mapes && KxIgualsSenseCas1252(DonaExtensio(ext, sizeof ext, nom), "kxm")) continue;
        if (EsCompartit(nom, carpetes)) continue;
        EsborraFitxerIDirectorisBuits(nom, nullptr);
    }
    AlliberaLlistaDependencies(&llista);
    return 0;
}
