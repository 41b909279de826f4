// Common ground of the plane-geometry tests: the real general message tables in English with the
// box recorder (helpers/message_fixture.h), global memory and the geometric tolerances reset, and
// an independent answer from Python with shapely.
#pragma once

#include "helpers/message_fixture.h"
#include "kx_test_records.h"

#include "general/message_boxes.h"
#include "general/messages.h"
#include "vector/tolerance_geometry.h"
#include "win32/global_memory.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kxgeom
{
class ProvaGeometria : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ReiniciaMissatges();
        ReiniciaCaixesMissatge();
        KxReiniciaMemoriaGlobal();
        ReiniciaTolerancies();
        kxsuport::IniciaMissatgesProva();
    }

    void TearDown() override
    {
        FinalitzaStb();
        KxReiniciaMemoriaGlobal();
        ReiniciaTolerancies();
        KxGravadoraBuida();
    }
};

// Output of a Python program run by /usr/bin/python3; "ERROR..." when it failed.
inline std::string Python(const std::string &programa)
{
    namespace fs = std::filesystem;
    const fs::path fitxer = fs::temp_directory_path() / ("kx_geom_" + std::to_string(getpid()) + ".py");
    {
        std::ofstream f(fitxer, std::ios::binary);
        f << programa;
    }
    std::string sortida;
    const std::string ordre = "/usr/bin/python3 '" + fitxer.string() + "' 2>&1";
    int estat = -1;
    if (FILE *p = popen(ordre.c_str(), "r"))
    {
        char bloc[4096];
        size_t n;
        while ((n = fread(bloc, 1, sizeof(bloc), p)) > 0)
            sortida.append(bloc, n);
        estat = pclose(p);
    }
    fs::remove(fitxer);
    return estat == 0 ? sortida : "ERROR: " + sortida;
}

// Whitespace-separated numbers of a text.
inline std::vector<double> Nombres(const std::string &text)
{
    std::vector<double> v;
    std::istringstream in(text);
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
}

// A Python list of the values at full precision.
inline std::string Llista(const std::vector<double> &valors)
{
    std::string s = "[";
    char n[40];
    for (size_t i = 0; i < valors.size(); i++)
    {
        snprintf(n, sizeof(n), "%s%.17g", i ? "," : "", valors[i]);
        s += n;
    }
    return s + "]";
}

template <typename T> std::string LlistaEnters(const std::vector<T> &valors)
{
    std::string s = "[";
    for (size_t i = 0; i < valors.size(); i++)
        s += (i ? "," : "") + std::to_string(valors[i]);
    return s + "]";
}

// Vertices as a flat x, y list.
using Vertexs = std::vector<double>;

inline uint32_t NVertexs(const Vertexs &v)
{
    return (uint32_t)(v.size() / 2);
}
} // namespace kxgeom
