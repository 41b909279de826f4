#include "kxz/target_containment.h"

#include "win32/codepages.h"
#include "win32/paths.h"

#include <algorithm>
#include <cstring>

namespace
{
bool TeArrel(const char *cami)
{
    const unsigned char c0 = static_cast<unsigned char>(cami[0]);
    const bool lletra = (c0 | 0x20) >= 'a' && (c0 | 0x20) <= 'z';
    return cami[0] == '\\' || cami[0] == '/' || (lletra && cami[1] == ':');
}

std::string Majuscules(const std::string &text, size_t n)
{
    std::string m(text, 0, n);
    for (char &c : m)
        c = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(c)));
    return m;
}

bool IgualsSenseCas(const std::string &a, const std::string &b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (KxMajuscula1252(static_cast<unsigned char>(a[i])) !=
            KxMajuscula1252(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
} // namespace

JUTGE_CARPETA_DESTI::JUTGE_CARPETA_DESTI(const char *carpeta)
{
    nomes_relatius_ = carpeta == nullptr;
    if (!KxCamiComplet(carpeta ? carpeta : ".", carpeta_)) return;
    // A root keeps its separator ("X:\", "\\server\share\"); any other folder loses it.
    if (carpeta_.size() > 3 && carpeta_.back() == '\\' &&
        !(carpeta_[0] == '\\' && std::count(carpeta_.begin(), carpeta_.end(), '\\') <= 4))
        carpeta_.pop_back();
    bool existeix = false;
    if (!KxRutaReal(carpeta_.c_str(), real_, &existeix)) return;
    estat_carpeta_ = existeix ? DINS_EXISTEIX : DINS_FALTA;
    valid_ = true;
}

// A folder or file below the target, by its Windows path: inside when it really leads there.
JUTGE_CARPETA_DESTI::ESTAT JUTGE_CARPETA_DESTI::Jutja(const std::string &windows) const
{
    std::string real;
    bool existeix = false;
    if (!KxRutaReal(windows.c_str(), real, &existeix)) return FORA;
    const bool dins = real.size() > real_.size() && real.compare(0, real_.size(), real_) == 0 &&
                      (real_ == "/" || real[real_.size()] == '/');
    if (!dins) return FORA;
    return existeix ? DINS_EXISTEIX : DINS_FALTA;
}

// The verdict of the folder `complet`[0, fi), a folder below the target, kept for the members
// that share it.
JUTGE_CARPETA_DESTI::ESTAT JUTGE_CARPETA_DESTI::EstatCarpeta(const std::string &complet, size_t fi)
{
    if (fi <= carpeta_.size() || (carpeta_.back() == '\\' && fi == carpeta_.size())) return estat_carpeta_;
    std::string clau = Majuscules(complet, fi);
    auto trobat = carpetes_.find(clau);
    if (trobat != carpetes_.end()) return trobat->second;
    const ESTAT pare = EstatCarpeta(complet, complet.rfind('\\', fi - 1));
    // Only a folder that exists can be a link: below one that is missing, everything is made by
    // the unpacking itself.
    const ESTAT estat = pare == DINS_EXISTEIX ? Jutja(complet.substr(0, fi)) : pare;
    carpetes_.emplace(std::move(clau), estat);
    return estat;
}

bool JUTGE_CARPETA_DESTI::Conte(const char *cami, bool segueix_final)
{
    if (!valid_ || !cami || !*cami) return false;
    if (nomes_relatius_ && TeArrel(cami)) return false;
    std::string complet;
    if (!KxCamiComplet(cami, complet)) return false;
    while (complet.size() > 1 && complet.back() == '\\')
        complet.pop_back();
    // Below the target: its full form, a separator (unless the target is a root) and a name.
    const size_t n = carpeta_.size();
    const bool arrel = carpeta_.back() == '\\';
    if (complet.size() <= n + (arrel ? 0 : 1) || !IgualsSenseCas(complet, carpeta_, n) ||
        (!arrel && complet[n] != '\\'))
        return false;
    const ESTAT carpeta = EstatCarpeta(complet, complet.rfind('\\'));
    if (carpeta == FORA) return false;
    if (!segueix_final || carpeta == DINS_FALTA) return true;
    return Jutja(complet) != FORA;
}
