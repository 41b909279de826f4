/*
 * Fills the dependency dispatch table with the DBF and HTML gatherers, then the companion kinds; a
 * reset sets every slot to null first, so the installation must come last.
 */
#include "kxz/own_gatherers.h"

#include "kxz/dependencies.h"
#include "kxz/gather_companions.h"
#include "kxz/html_links.h"
#include "kxz/table_scan.h"

void InstallaGestorsDependenciesPropis()
{
    EstableixGestorDependencies(GESTOR_DEP_DBF, RecullDependenciesTaulaDBF);
    EstableixGestorDependencies(GESTOR_DEP_HTML, AfegeixHTMLIDependencies);
    InstallaGestorsDependenciesKXZ();
}

void ReiniciaGestorsDependencies()
{
    for (int g = 0; g < N_GESTORS_DEPENDENCIES; g++)
        EstableixGestorDependencies(static_cast<GESTOR_DEPENDENCIES>(g), nullptr);
    InstallaGestorsDependenciesPropis();
}
