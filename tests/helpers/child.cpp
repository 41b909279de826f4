// A child program for the tests of processes:
//   kx_child exit N            ends with exit code N
//   kx_child sleep MS [N]      waits MS milliseconds, then ends with N (default 0)
//   kx_child args FILE ARG...  writes each ARG on a line of FILE (a POSIX path), then ends with 0
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char **argv)
{
    if (argc >= 3 && strcmp(argv[1], "exit") == 0) return atoi(argv[2]);
    if (argc >= 3 && strcmp(argv[1], "sleep") == 0)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(atoi(argv[2])));
        return argc >= 4 ? atoi(argv[3]) : 0;
    }
    if (argc >= 3 && strcmp(argv[1], "args") == 0)
    {
        FILE *f = fopen(argv[2], "wb");
        if (!f) return 99;
        for (int i = 3; i < argc; ++i)
            fprintf(f, "%s\n", argv[i]);
        return fclose(f) == 0 ? 0 : 98;
    }
    return 97;
}
