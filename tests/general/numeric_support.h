// Shared set-up of the numeric tests: the real message tables in English, the box recorder,
// and an independent computation in Python with numpy.
#pragma once

#include "helpers/message_fixture.h"

#include "general/messages.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

namespace kxnum
{
// Loads the general tables from data/ (no private set) and records every box.
inline void PreparaMissatges()
{
    FinalitzaStb();
    kxsuport::IniciaMissatgesProva();
}

inline std::vector<std::string> TextsCaixes()
{
    std::vector<std::string> texts;
    for (const auto &caixa : KxGravadoraCaixes())
        texts.push_back(caixa.text);
    return texts;
}

// Runs a Python program with numpy; its standard output, or "ERROR" when it failed.
inline std::string Python(const std::string &programa)
{
    char nom[] = "/tmp/kx_num_py_XXXXXX";
    int fd = mkstemp(nom);
    if (fd < 0) return "ERROR";
    FILE *f = fdopen(fd, "w");
    fputs(programa.c_str(), f);
    fclose(f);
    std::string ordre = std::string("/usr/bin/python3 ") + nom + " 2>&1";
    std::string sortida;
    FILE *p = popen(ordre.c_str(), "r");
    if (p == nullptr)
    {
        remove(nom);
        return "ERROR";
    }
    char linia[4096];
    while (fgets(linia, sizeof(linia), p))
        sortida += linia;
    int estat = pclose(p);
    remove(nom);
    return estat == 0 ? sortida : "ERROR: " + sortida;
}

// Numbers printed by Python, separated by blanks and line ends.
inline std::vector<double> Nombres(const std::string &text)
{
    std::vector<double> valors;
    std::istringstream in(text);
    double v;
    while (in >> v)
        valors.push_back(v);
    return valors;
}

// A Python list literal of the values, at full precision.
inline std::string LlistaPython(const std::vector<double> &valors)
{
    std::string text = "[";
    char nombre[40];
    for (size_t i = 0; i < valors.size(); i++)
    {
        snprintf(nombre, sizeof(nombre), "%.17g", valors[i]);
        text += (i ? ", " : "") + std::string(nombre);
    }
    return text + "]";
}
} // namespace kxnum

#include "general/matrix.h"

#include <initializer_list>
#include <memory>

namespace kxnum
{
struct AlliberaMatriuTest
{
    void operator()(MATRIU *m) const { AlliberaMatriu(m); }
};
typedef std::unique_ptr<MATRIU, AlliberaMatriuTest> MatriuTest;

// A new matrix with the given rows.
inline MatriuTest Matriu(std::initializer_list<std::initializer_list<double>> files)
{
    int32_t n_files = (int32_t)files.size();
    int32_t n_columnes = n_files ? (int32_t)files.begin()->size() : 0;
    MatriuTest m(CreaMatriu(n_files, n_columnes));
    int32_t i = 0;
    for (const auto &fila : files)
    {
        int32_t j = 0;
        for (double v : fila)
            m->dades[i][j++] = v;
        i++;
    }
    return m;
}

inline MatriuTest MatriuZero(int32_t files, int32_t columnes)
{
    return MatriuTest(CreaMatriuZero(files, columnes));
}

inline std::vector<double> Elements(const MATRIU *m)
{
    std::vector<double> v;
    for (int32_t i = 0; i < m->n_files; i++)
        for (int32_t j = 0; j < m->n_columnes; j++)
            v.push_back(m->dades[i][j]);
    return v;
}

// A numpy array literal of the matrix.
inline std::string MatriuPython(const MATRIU *m)
{
    std::string text = "np.array([";
    for (int32_t i = 0; i < m->n_files; i++)
    {
        std::vector<double> fila(m->dades[i], m->dades[i] + m->n_columnes);
        text += (i ? ", " : "") + LlistaPython(fila);
    }
    return text + "], dtype=float).reshape(" + std::to_string(m->n_files) + ", " +
           std::to_string(m->n_columnes) + ")";
}
} // namespace kxnum
