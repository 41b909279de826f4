// A program of the suite that registers its own run in a lineage, as the lineage tests see it:
// the purpose it gives itself (the description in its own message table, message 10001, read
// from the files beside it) is printed, or "-" when it has none.
#include "docrel/lineage.h"
#include "docrel/process_registration.h"
#include "startup/library_registrations.h"

#include <cstdio>

int main()
{
    KxRegistraOperacionsBiblioteca();
    LLINATGE llinatge{};
    if (RegistraProcesAlLlinatge(&llinatge, "Cartography unit", "run", nullptr, nullptr, nullptr) != 0 ||
        llinatge.nivell.nProcessos != 1)
        return 3;
    const char *purpose = llinatge.nivell.proces[0].purpose;
    printf("%s\n", purpose ? purpose : "-");
    AlliberaLlinatge(&llinatge);
    return 0;
}
