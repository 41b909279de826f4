/*
 * Checks that the library links: a null field yields '-'.
 */
#include "odbc/odbc_c.h"
#include <gtest/gtest.h>
TEST(OdbcBuild, Links) { EXPECT_EQ('N', DonaTipusDBFDeCampODBC(nullptr) == '-' ? 'N' : 'x'); }
