/*
 * Opens files by their Windows path on drive Q: and compares what the stream gives with the raw
 * bytes in the folder behind it. Text streams turn line feeds into CR LF and back, while binary
 * ones pass bytes as they are. Only a binary stream yields a descriptor, which the resizing calls
 * then work on.
 */
#include "drive_q_fixture.h"

#include "win32/stdio.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

TEST_F(Win32Test, TextModeWritesAndReadsCrLf)
{
    FILE *f = KxObreFitxerWindows("Q:\\a.txt", "w");
    ASSERT_NE(f, nullptr);
    fputs("one\ntwo\n", f);
    fprintf(f, "%d\n", 3);
    fclose(f);
    EXPECT_EQ(Llegeix(dir / "a.txt"), "one\r\ntwo\r\n3\r\n");

    // Drive letter and name differ in case from those used to create the file, and must still
    // reach it.
    f = KxObreFitxerWindows("q:\\A.TXT", "rt");
    ASSERT_NE(f, nullptr);
    char linia[32];
    ASSERT_NE(fgets(linia, sizeof linia, f), nullptr);
    EXPECT_STREQ(linia, "one\n");
    EXPECT_EQ(ftell(f), 5); // the raw position, after CR LF
    fclose(f);

    f = KxObreFitxerWindows("Q:\\a.txt", "a");
    fputs("4\n", f);
    fclose(f);
    EXPECT_EQ(Llegeix(dir / "a.txt"), "one\r\ntwo\r\n3\r\n4\r\n");

    f = KxObreFitxerWindows("Q:\\a.txt", "rb");
    std::string tot;
    // An int, so that EOF stays distinct from the byte 0xFF.
    int c;
    while ((c = fgetc(f)) != EOF)
        tot += static_cast<char>(c);
    fclose(f);
    EXPECT_EQ(tot, "one\r\ntwo\r\n3\r\n4\r\n");
}

TEST_F(Win32Test, TextModeKeepsLoneCrAndStopsAtCtrlZ)
{
    // The literal is split because "\x1Ad" would be read as one longer hex escape. Only the CR
    // before a line feed is dropped, and 0x1A ends the text, so "d" is never read.
    std::ofstream(dir / "b.txt", std::ios::binary) << "a\rb\r\nc\x1A"
                                                      "d";
    FILE *f = KxObreFitxerWindows("Q:\\b.txt", "r");
    ASSERT_NE(f, nullptr);
    std::string tot;
    int c;
    while ((c = fgetc(f)) != EOF)
        tot += static_cast<char>(c);
    fclose(f);
    EXPECT_EQ(tot, "a\rb\nc");
}

TEST_F(Win32Test, FoldersAreNotOpenedAsFiles)
{
    fs::create_directories(dir / "sub");
    // On Linux fopen opens a folder for reading without complaint, so the refusal has to come from
    // a check of its own.
    EXPECT_EQ(KxObreFitxerWindows("Q:\\sub", "r"), nullptr);
    EXPECT_EQ(KxObreFitxerWindows("Q:\\missing\\x.txt", "r"), nullptr);
}

TEST_F(Win32Test, ChangeSizeOfAnOpenFileAsTheWindowsRuntime)
{
    std::ofstream(dir / "c.bin", std::ios::binary) << "abcdef";
    FILE *f = KxObreFitxerWindows("Q:\\c.bin", "r+b");
    ASSERT_NE(f, nullptr);
    int fd = _fileno(f);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(_chsize_s(fd, 3), 0);
    EXPECT_EQ(fs::file_size(dir / "c.bin"), 3u);
    EXPECT_EQ(_chsize_s(fd, 5), 0);
    // The explicit length keeps the two NULs in the expected string. The cut-off "de" must not
    // come back when the file grows again.
    EXPECT_EQ(Llegeix(dir / "c.bin"), std::string("abc\0\0", 5)) << "extended with zeros";
    // The error is the return value itself, as well as being left in errno.
    EXPECT_EQ(_chsize_s(fd, -1), EINVAL);
    EXPECT_EQ(errno, EINVAL);
    fclose(f);
    EXPECT_EQ(_chsize_s(-1, 0), EBADF);
    EXPECT_EQ(_fileno(nullptr), -1);
    // A text stream has no descriptor of its own.
    f = KxObreFitxerWindows("Q:\\c.bin", "r+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(_fileno(f), -1);
    fclose(f);
}
