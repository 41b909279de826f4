// The platform's own streams when a write below them fails: the call says so, and nothing is
// written past what the stream holds.
#include "writes/failing_writes.h"

#include "win32/stdio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// A text stream hands its converted lines to the file's own stream: when that write fails, the
// text stream's write fails and sets its error, and the process goes on (a negative count handed
// back to the C library once ran its buffer bookkeeping past the buffer).
TEST(EscripturesFallidesPlataforma, ATextStreamWhoseFileWriteFailsSaysSo)
{
    char plantilla[] = "/tmp/kx_writes_text_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(plantilla));
    const fs::path dir = plantilla;
    const std::string text(20000, 'a');
    for (int64_t n = 0; n < 4; n++)
    {
        SCOPED_TRACE(n);
        FILE *f = KxObreFitxerPosix((dir / "t.txt").c_str(), "w");
        ASSERT_NE(nullptr, f);
        KxFallaEscriptura(n);
        const bool escrit = fwrite(text.data(), 1, text.size(), f) == text.size() && fputs("\n", f) >= 0 &&
                            fflush(f) == 0;
        const bool tancat = fclose(f) == 0;
        const bool fallida = KxEscripturaFallida();
        KxFallaEscriptura(-1);
        EXPECT_TRUE(fallida);
        EXPECT_FALSE(escrit && tancat);
    }
    fs::remove_all(dir);
}
} // namespace
