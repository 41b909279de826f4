/*
 * Checks the Windows calls for libraries, version and system information as carried out on Linux.
 * Library tests load a handle by name, ask it for functions and release it. They cover a built-in
 * table for system libraries, functions registered by the test, and real shared objects. Version
 * tests steer the answer through KX_WINDOWS_VERSION. The registered functions and that variable
 * belong to the whole process, so the fixture resets both before and after each test.
 */
#include "win32/library_loading.h"
#include "win32/paths.h"
#include "win32/system_info.h"
#include "win32/version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class Biblioteques : public ::testing::Test
{
  protected:
    fs::path dir;
    void SetUp() override
    {
        // The process id and the test's name keep runs at the same time out of each other's
        // folder.
        dir = fs::temp_directory_path() / ("kx_bib_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run with the same id must go, because copy_file without an
        // overwrite option fails when its target exists.
        fs::remove_all(dir);
        fs::create_directories(dir);
        KxReiniciaFuncionsSistema();
        // A value inherited from the caller's shell would replace the default version that
        // VersioDeWindows expects first.
        unsetenv("KX_WINDOWS_VERSION");
    }
    void TearDown() override
    {
        KxReiniciaFuncionsSistema();
        unsetenv("KX_WINDOWS_VERSION");
        fs::remove_all(dir);
    }
};

// zlib's shared object, which the build links against.
fs::path LibZ()
{
    // The first path that exists wins, resolved through its links to the real file. When none
    // exists the result is empty, and ObjectesCompartits skips itself.
    for (const char *c : {"/usr/lib/x86_64-linux-gnu/libz.so", "/usr/lib/aarch64-linux-gnu/libz.so",
                          "/usr/lib/libz.so", "/lib/x86_64-linux-gnu/libz.so.1"})
        if (fs::exists(c)) return fs::canonical(c);
    return {};
}

typedef const char *(*VERSIO_ZLIB)(void);

TEST_F(Biblioteques, Kernel32EsLaTaulaDeLaCapa)
{
    HMODULE k = LoadLibrary("kernel32.dll");
    ASSERT_NE(nullptr, k);
    // A bare name without extension, another case and a full System32 path must all give the same
    // handle.
    EXPECT_EQ(k, LoadLibrary("KERNEL32"));
    EXPECT_EQ(k, LoadLibrary("C:\\Windows\\System32\\Kernel32.DLL"));
    typedef BOOL (*IS_WOW64)(HANDLE, PBOOL);
    IS_WOW64 f = reinterpret_cast<IS_WOW64>(GetProcAddress(k, "IsWow64Process"));
    ASSERT_NE(nullptr, f);
    // Starts as TRUE so that the FALSE checked below can only come from the call.
    BOOL wow64 = TRUE;
    EXPECT_TRUE(f(GetCurrentProcess(), &wow64));
    EXPECT_FALSE(wow64);
    EXPECT_NE(nullptr, GetProcAddress(k, "GetNativeSystemInfo"));
    EXPECT_EQ(nullptr, GetProcAddress(k, "isWow64Process")) << "function names keep their case";
    EXPECT_EQ((DWORD)ERROR_PROC_NOT_FOUND, GetLastError());
    // Win32 lets a small integer stand in for the name pointer, meaning an ordinal. Here 5 must
    // give null and must not be read as the address of a string.
    EXPECT_EQ(nullptr, GetProcAddress(k, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(5)))) << "ordinal";
    // Three loads against two releases leave one outstanding, so k can still be used below.
    EXPECT_TRUE(FreeLibrary(k));
    EXPECT_TRUE(FreeLibrary(k));

    // Registering null hides a function that the table has; the reset brings it back. The handle
    // obtained earlier sees both changes.
    KxRegistraFuncioSistema("kernel32.dll", "IsWow64Process", nullptr);
    EXPECT_EQ(nullptr, GetProcAddress(k, "IsWow64Process"));
    KxReiniciaFuncionsSistema();
    EXPECT_NE(nullptr, GetProcAddress(k, "IsWow64Process"));
}

TEST_F(Biblioteques, AltresBibliotequesDelSistemaRegistrades)
{
    EXPECT_EQ(nullptr, LoadLibrary("kxnoexisteix.dll"));
    EXPECT_EQ((DWORD)ERROR_MOD_NOT_FOUND, GetLastError());
    // LibZ is only a recognisable address here: it is compared with what GetProcAddress gives back
    // and never called through the handle. Registering a function is also what makes the library's
    // name loadable, in any case.
    KxRegistraFuncioSistema("KxProvaSistema.dll", "Zlib",
                            reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(&LibZ)));
    HMODULE h = LoadLibrary("kxprovasistema.DLL");
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(&LibZ)), GetProcAddress(h, "Zlib"));
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(Biblioteques, ObjectesCompartits)
{
    fs::path libz = LibZ();
    if (libz.empty()) GTEST_SKIP() << "zlib's shared object not found";

    // A name with its folder: lib<name>.so there, found without regard to case.
    fs::copy_file(libz, dir / "libKxProva.so");
    std::string nom = KxRutaAWindows(dir.string()) + "\\kxprova.DLL";
    HMODULE h = LoadLibrary(nom.c_str());
    ASSERT_NE(nullptr, h) << nom;
    VERSIO_ZLIB versio = reinterpret_cast<VERSIO_ZLIB>(GetProcAddress(h, "zlibVersion"));
    ASSERT_NE(nullptr, versio);
    // Calling through the pointer shows that it is the real function; zlib 1.x versions begin with
    // '1'.
    EXPECT_EQ('1', versio()[0]);
    EXPECT_EQ(nullptr, GetProcAddress(h, "NoHiEs"));
    EXPECT_EQ((DWORD)ERROR_PROC_NOT_FOUND, GetLastError());
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(nullptr, LoadLibrary((KxRutaAWindows(dir.string()) + "\\altra.dll").c_str()));

    // A bare name: beside the program first.
    char exe[4096];
    // readlink adds no terminator, so one byte is held back for the '\0' written below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    std::string propi = "kxcore" + std::to_string(getpid());
    fs::path costat = fs::path(exe).parent_path() / ("lib" + propi + ".so");
    fs::copy_file(libz, costat, fs::copy_options::overwrite_existing);
    h = LoadLibrary((propi + ".dll").c_str());
    // Removed before the assertion, since a failed ASSERT returns at once and would leave the copy
    // beside the program. On Linux a loaded library stays usable after its file is unlinked.
    fs::remove(costat);
    ASSERT_NE(nullptr, h);
    EXPECT_NE(nullptr, GetProcAddress(h, "zlibVersion"));
    FreeLibrary(h);

    // Else the system's library path; a name with another extension is taken as it is.
    h = LoadLibrary("z.dll");
    // Null is accepted, as not every system has an unversioned libz.so on its library path.
    if (h)
    {
        EXPECT_NE(nullptr, GetProcAddress(h, "zlibVersion"));
        FreeLibrary(h);
    }
    h = LoadLibrary("libm.so.6");
    ASSERT_NE(nullptr, h);
    typedef double (*COSINUS)(double);
    COSINUS cosinus = reinterpret_cast<COSINUS>(GetProcAddress(h, "cos"));
    ASSERT_NE(nullptr, cosinus);
    EXPECT_EQ(1.0, cosinus(0.0));
    FreeLibrary(h);
}

TEST_F(Biblioteques, VersioDeWindows)
{
    OSVERSIONINFOEX ex;
    memset(&ex, 0, sizeof ex);
    // The size tells GetVersionEx which structure it was given. The plain one is five DWORDs and
    // 128 characters, 20 + 128 = 148 bytes; the extended one adds three WORDs and two BYTEs, 156.
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionEx(reinterpret_cast<LPOSVERSIONINFO>(&ex)));
    EXPECT_EQ(10u, ex.dwMajorVersion);
    EXPECT_EQ(0u, ex.dwMinorVersion);
    EXPECT_EQ(19045u, ex.dwBuildNumber);
    EXPECT_EQ((DWORD)VER_PLATFORM_WIN32_NT, ex.dwPlatformId);
    EXPECT_EQ(VER_NT_WORKSTATION, ex.wProductType);
    EXPECT_STREQ("", ex.szCSDVersion);
    EXPECT_EQ(148u, sizeof(OSVERSIONINFO));
    EXPECT_EQ(156u, sizeof(OSVERSIONINFOEX));

    OSVERSIONINFO v;
    // 100 is neither of the two accepted sizes, so the call must fail.
    v.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionEx(&v));
    EXPECT_EQ((DWORD)ERROR_INSUFFICIENT_BUFFER, GetLastError());

    // The numbers are major, minor and build, and the word after them picks the platform: 4, 10,
    // 2222 and the Windows 9x family.
    setenv("KX_WINDOWS_VERSION", "4.10.2222 9x", 1);
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionEx(&v));
    EXPECT_EQ(4u, v.dwMajorVersion);
    EXPECT_EQ(10u, v.dwMinorVersion);
    EXPECT_EQ(2222u, v.dwBuildNumber);
    EXPECT_EQ((DWORD)VER_PLATFORM_WIN32_WINDOWS, v.dwPlatformId);

    // Without a third number the build is 0. With "noex" the plain structure still works but the
    // extended one is refused.
    setenv("KX_WINDOWS_VERSION", "6.0 server noex", 1);
    EXPECT_TRUE(GetVersionEx(&v));
    EXPECT_EQ(0u, v.dwBuildNumber);
    EXPECT_FALSE(GetVersionEx(reinterpret_cast<LPOSVERSIONINFO>(&ex)));

    setenv("KX_WINDOWS_VERSION", "fail", 1);
    EXPECT_FALSE(GetVersionEx(&v));
    // Malformed values are ignored as a whole: too few or too many numbers, a letter, an unknown
    // word, an empty part, or "fail" with something after it. The call then succeeds with the
    // default version.
    for (const char *dolent : {"10", "10.0.1.2", "x.1", "10.0 laptop", "10..0", "fail 1"})
    {
        setenv("KX_WINDOWS_VERSION", dolent, 1);
        ASSERT_TRUE(GetVersionEx(&v)) << dolent;
        EXPECT_EQ(10u, v.dwMajorVersion) << dolent << ": the default";
    }
}

TEST_F(Biblioteques, InformacioDelSistema)
{
    SYSTEM_INFO a, b;
    GetSystemInfo(&a);
    GetNativeSystemInfo(&b);
    // Neither structure is initialised, so they compare equal only if both calls fill every byte,
    // reserved fields included.
    EXPECT_EQ(0, memcmp(&a, &b, sizeof a));
    EXPECT_EQ(static_cast<DWORD>(sysconf(_SC_PAGESIZE)), a.dwPageSize);
    EXPECT_EQ(65536u, a.dwAllocationGranularity);
#if defined(__x86_64__)
    EXPECT_EQ(PROCESSOR_ARCHITECTURE_AMD64, a.wProcessorArchitecture);
#endif
    EXPECT_EQ(static_cast<DWORD>(getpid()), GetCurrentProcessId());
    BOOL wow64;
    EXPECT_FALSE(IsWow64Process(reinterpret_cast<HANDLE>(static_cast<intptr_t>(1234)), &wow64));
    EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());

    char carpeta[MAX_PATH];
    // On success the result is the length without the terminator, 10 for "C:\Windows". When the
    // buffer is too small it is the size needed with it, so ten bytes give 11.
    EXPECT_EQ(10u, GetWindowsDirectory(carpeta, sizeof carpeta));
    EXPECT_STREQ("C:\\Windows", carpeta);
    char petit[10];
    EXPECT_EQ(11u, GetWindowsDirectory(petit, sizeof petit)) << "the size needed";
}
} // namespace
