// Runs a short script under the system's Python to get an independent answer from its codecs.
#pragma once

#include <cstdio>
#include <fstream>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// Output of the script, or an empty text when Python could not run it.
inline std::string ExecutaPython(const std::string &script)
{
    namespace fs = std::filesystem;
    const fs::path fitxer =
        fs::temp_directory_path() / ("kx_python_" + std::to_string(getpid()) + ".py");
    {
        std::ofstream f(fitxer, std::ios::binary);
        f << script;
    }
    std::string sortida;
    const std::string ordre = "/usr/bin/python3 '" + fitxer.string() + "'";
    if (FILE *p = popen(ordre.c_str(), "r"))
    {
        char bloc[4096];
        size_t n;
        while ((n = fread(bloc, 1, sizeof(bloc), p)) > 0)
            sortida.append(bloc, n);
        if (pclose(p) != 0)
            sortida.clear();
    }
    fs::remove(fitxer);
    return sortida;
}

// Whitespace-separated integers of a script's output.
inline std::vector<long long> EntersDePython(const std::string &script)
{
    std::istringstream in(ExecutaPython(script));
    std::vector<long long> valors;
    long long v;
    while (in >> v)
        valors.push_back(v);
    return valors;
}
