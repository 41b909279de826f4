// The start of every test program: the library's registrations first, as every program makes
// them, then the tests.
#include "startup/library_registrations.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
