/*
 * Redirects the Windows layer to a test's own folders by setting environment variables and then
 * making the layer forget what it had read from them. Changes to be undone go through Posa, which
 * notes the earlier value in `posades_`; Treu plays that list back and empties it.
 */
#include "helpers/drives.h"

#include "win32/paths.h"
#include "win32/registry.h"

#include <cstdlib>

namespace kxsuport
{
void UnitatsProva::Posa(const std::string &variable, const std::string &valor)
{
    bool vista = false;
    // Only the first change of a variable is noted. If TMPDIR goes from /tmp to A and then to B,
    // the value kept is /tmp, not A.
    for (const auto &p : posades_)
        vista = vista || p.first == variable;
    if (!vista)
    {
        const char *abans = getenv(variable.c_str());
        posades_.emplace_back(variable, abans ? std::optional<std::string>(abans) : std::nullopt);
    }
    setenv(variable.c_str(), valor.c_str(), 1);
}

void UnitatsProva::Unitat(char lletra, const fs::path &carpeta)
{
    fs::create_directories(carpeta);
    Posa(std::string("KX_DRIVE_") + lletra, carpeta.string());
    KxReiniciaUnitats();
}

void UnitatsProva::ArrelUNC(const fs::path &carpeta)
{
    fs::create_directories(carpeta);
    Posa("KX_UNC_ROOT", carpeta.string());
    KxReiniciaUnitats();
}

void UnitatsProva::Registre(const fs::path &fitxer)
{
    Posa("KX_REGISTRY", fitxer.string());
    unsetenv("KX_REGISTRY_HKLM_READONLY");
    KxReiniciaRegistre();
}

void UnitatsProva::TemporalSistema(const fs::path &carpeta)
{
    fs::create_directories(carpeta);
    Posa("TMPDIR", carpeta.string());
}

void UnitatsProva::Treu(std::initializer_list<const char *> altres)
{
    for (const auto &[variable, abans] : posades_)
    {
        if (abans)
            setenv(variable.c_str(), abans->c_str(), 1);
        else
            unsetenv(variable.c_str());
    }
    for (const char *v : altres)
        unsetenv(v);
    // With nothing set and nothing named, the layer is left alone, so the destructor's call after
    // an explicit Treu() does no work.
    if (!posades_.empty() || altres.size())
    {
        KxReiniciaUnitats();
        KxReiniciaRegistre();
    }
    posades_.clear();
}
} // namespace kxsuport
