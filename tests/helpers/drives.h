// Drives, the UNC root, the registry file and the system's temporary folder of a test, mapped to
// folders of its own through the environment the Windows layer reads (KX_DRIVE_<L>, KX_UNC_ROOT,
// KX_REGISTRY, TMPDIR). Treu(), or the end of the object, takes every mapping away and makes the
// layer forget its drives and registry, so that no test sees another's; what the environment
// held before (the process's TMPDIR) comes back.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kxsuport
{
namespace fs = std::filesystem;

class UnitatsProva
{
  public:
    UnitatsProva() = default;
    UnitatsProva(const UnitatsProva &) = delete;
    UnitatsProva &operator=(const UnitatsProva &) = delete;
    ~UnitatsProva() { Treu(); }

    // Drive `lletra`: is the folder given (created when missing).
    void Unitat(char lletra, const fs::path &carpeta);
    // `\\server\share` names lie below the folder given (created when missing).
    void ArrelUNC(const fs::path &carpeta);
    // The registry is the file given, HKEY_LOCAL_MACHINE writable.
    void Registre(const fs::path &fitxer);
    // The system's temporary folder (TMPDIR) is the folder given (created when missing).
    void TemporalSistema(const fs::path &carpeta);
    // Puts back what was set as it was before (unset when it was not set) and unsets the
    // variables named in `altres` (which a test may have set itself); the layer forgets its
    // drives and registry.
    void Treu(std::initializer_list<const char *> altres = {});

  private:
    void Posa(const std::string &variable, const std::string &valor);
    // Each variable set, with its value before (none when it was not set).
    std::vector<std::pair<std::string, std::optional<std::string>>> posades_;
};
} // namespace kxsuport
