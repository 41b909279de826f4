// A program of the suite as the lineage tests see it: started with "/DATA_COMPILACIO=<file>"
// (a Windows path on drive Z:, the POSIX root) it writes its build date there and ends with 0;
// anything else ends it with 3.
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    const char opcio[] = "/DATA_COMPILACIO=";
    if (argc < 2 || strncmp(argv[1], opcio, sizeof opcio - 1) != 0) return 3;
    std::string cami = argv[1] + sizeof opcio - 1;
    if (cami.size() > 2 && (cami[0] == 'Z' || cami[0] == 'z') && cami[1] == ':') cami = cami.substr(2);
    for (char &c : cami)
        if (c == '\\') c = '/';
    FILE *f = fopen(cami.c_str(), "w");
    if (!f) return 4;
    fputs("20240131 12345600\n", f);
    return fclose(f) == 0 ? 0 : 5;
}
