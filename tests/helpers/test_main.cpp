// The start of every test program: the library's registrations first, as every program makes
// them, then the tests, in a folder of the process's own that holds its HOME and TMPDIR.
#include "helpers/process_folder.h"
#include "startup/library_registrations.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    testing::InitGoogleTest(&argc, argv);
    kxsuport::CarpetaProcesProva carpeta;
    return RUN_ALL_TESTS();
}
