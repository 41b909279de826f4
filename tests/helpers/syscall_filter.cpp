// A program that runs another with some system calls refused, as a container runtime's filter
// refuses the calls it does not know:
//   kx_filtre_crides CALL=ERRNO [CALL=ERRNO...] -- PROGRAM [ARG...]
// CALL is openat2, umask or flock; the call then fails with the error number ERRNO, in PROGRAM and in
// every process it starts. PROGRAM finds the list in the environment variable KX_CRIDES_REFUSADES.
// Exit code 77 where the system takes no filter.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__)
#define KX_ARQUITECTURA AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define KX_ARQUITECTURA AUDIT_ARCH_AARCH64
#else
#error "the system-call filter knows no other architecture"
#endif

namespace
{
struct CRIDA
{
    const char *nom;
    long numero;
};

const CRIDA kCrides[] = {{"openat2", SYS_openat2}, {"umask", SYS_umask}, {"flock", SYS_flock}};

int Usa()
{
    fprintf(stderr, "usage: kx_filtre_crides CALL=ERRNO [CALL=ERRNO...] -- PROGRAM [ARG...]\n");
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    std::vector<sock_filter> filtre = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        // Calls of another interface are left alone.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, KX_ARQUITECTURA, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    std::string llista;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i)
    {
        const char *igual = strchr(argv[i], '=');
        if (!igual) return Usa();
        const std::string nom(argv[i], static_cast<size_t>(igual - argv[i]));
        const long error = strtol(igual + 1, nullptr, 10);
        long numero = -1;
        for (const CRIDA &c : kCrides)
            if (nom == c.nom) numero = c.numero;
        if (numero < 0 || error <= 0 || error > 4095) return Usa();
        filtre.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(numero), 0, 1));
        filtre.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<uint32_t>(error)));
        llista += (llista.empty() ? "" : ",") + std::string(argv[i]);
    }
    if (i + 1 >= argc || llista.empty()) return Usa();
    filtre.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog programa{static_cast<unsigned short>(filtre.size()), filtre.data()};
    // Without privileges a filter is taken only by a process that cannot gain any.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &programa) != 0)
    {
        fprintf(stderr, "kx_filtre_crides: filter refused: %s\n", strerror(errno));
        return 77;
    }
    setenv("KX_CRIDES_REFUSADES", llista.c_str(), 1);
    execv(argv[i + 1], argv + i + 1);
    fprintf(stderr, "kx_filtre_crides: %s: %s\n", argv[i + 1], strerror(errno));
    return 127;
}
