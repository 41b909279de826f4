// A program that only calls IniciaStb has every operation of the upper floors: the library
// registers them itself as it starts.
#include "kx_test_folder.h"
#include "kx_test_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
TEST(InicisBiblioteca, IniciaStbAloneRegistersTheOperationsOfEveryFloor)
{
    const std::filesystem::path carpeta = KxCarpetaPrivadaProva("kx_inici_");
    // The version read fails, so the service text comes from the message tables.
    setenv("KX_WINDOWS_VERSION", "fail", 1);
    int codi = -1;
    const std::string sortida = KxExecutaOrdreProva(
        {KX_START_ALONE_EXE, std::string(KX_DATA_DIR) + "/kx_test.exe", carpeta.string()}, &codi);
    unsetenv("KX_WINDOWS_VERSION");
    ASSERT_EQ(codi, 0) << sortida;
    EXPECT_EQ(sortida, "service: Without Win32s\ndocuments: 1\ncomposite: 0\n");
    // Two inputs of 4 x 4 byte cells side by side: a composite of 8 x 4 cells.
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(carpeta / "out.img", ec), 32u);
    std::filesystem::remove_all(carpeta, ec);
}
} // namespace
