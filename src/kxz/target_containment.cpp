#include "kxz/target_containment.h"

#include "general/file_protection.h"
#include "general/file_system.h"
#include "general/journal_text.h"
#include "general/paths.h"
#include "win32/codepages.h"
#include "win32/paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>

namespace
{
bool TeArrel(const char *cami)
{
    const unsigned char c0 = static_cast<unsigned char>(cami[0]);
    const bool lletra = (c0 | 0x20) >= 'a' && (c0 | 0x20) <= 'z';
    return cami[0] == '\\' || cami[0] == '/' || (lletra && cami[1] == ':');
}

// A name the library gives its own files beside the user's: the rollback journals' folder, or a
// file written beside its target ("~kx" + process in hexadecimal + "_" ...). The next use of the
// folder acts on what it finds under such names, so no member may bring one.
bool EsNomReservat(const std::string &nom)
{
    return EsNomCarpetaDiaris(nom) || EsNomGermaDiari(nom);
}

bool TeNomReservat(const std::string &relatiu)
{
    size_t inici = 0;
    for (size_t i = 0; i <= relatiu.size(); ++i)
        if (i == relatiu.size() || relatiu[i] == '\\' || relatiu[i] == '/')
        {
            if (EsNomReservat(relatiu.substr(inici, i - inici))) return true;
            inici = i + 1;
        }
    return false;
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

DESTI_KXZ::DESTI_KXZ(const char *carpeta)
{
    nomes_relatius_ = carpeta == nullptr;
    if (carpeta)
    {
        // A name in it, whose folder is the one asked about.
        std::string dins = carpeta;
        while (!dins.empty() && (dins.back() == '\\' || dins.back() == '/'))
            dins.pop_back();
        temporal_ = EsDirectoriTemporal((dins + "\\x").c_str());
        if (carpeta[0] == '/')
        {
            es_posix_ = true;
            posix_ = dins;
        }
    }
    NomAPI api(carpeta ? carpeta : ".");
    if (!KxCamiComplet(api.c_str(), carpeta_)) return;
    // A root keeps its separator ("X:\", "\\server\share\"); any other folder loses it.
    if (carpeta_.size() > 3 && carpeta_.back() == '\\' &&
        !(carpeta_[0] == '\\' && std::count(carpeta_.begin(), carpeta_.end(), '\\') <= 4))
        carpeta_.pop_back();
    valid_ = true;
}

bool DESTI_KXZ::Relatiu(const char *cami, std::string &relatiu) const
{
    if (Sota(cami, relatiu) && !TeNomReservat(relatiu)) return true;
    relatiu.clear();
    return false;
}

bool DESTI_KXZ::Reservat(const char *cami) const
{
    std::string relatiu;
    return Sota(cami, relatiu) && TeNomReservat(relatiu);
}

bool DESTI_KXZ::Sota(const char *cami, std::string &relatiu) const
{
    relatiu.clear();
    if (!valid_ || !cami || !*cami) return false;
    // A member's path below a folder given as a POSIX path: what follows the folder is named as
    // in the folder's Windows form (its components' trailing dots and blanks dropped, as Windows
    // drops them), so that a member lands where it would were the folder given that way.
    std::string text = cami;
    const size_t n_posix = posix_.size();
    if (es_posix_ && text.size() > n_posix + 1 && text.compare(0, n_posix, posix_) == 0 &&
        (text[n_posix] == '/' || text[n_posix] == '\\'))
        text = carpeta_ + (carpeta_.back() == '\\' ? "" : "\\") + text.substr(n_posix + 1);
    NomAPI api(text.c_str());
    if (nomes_relatius_ && TeArrel(api.c_str())) return false;
    std::string complet;
    if (!KxCamiComplet(api.c_str(), complet)) return false;
    while (complet.size() > 1 && complet.back() == '\\')
        complet.pop_back();
    // Below the folder: its full form, a separator (unless the folder is a root) and a name.
    const size_t n = carpeta_.size();
    const bool arrel = carpeta_.back() == '\\';
    if (complet.size() <= n + (arrel ? 0 : 1) || !IgualsSenseCas(complet, carpeta_, n) ||
        (!arrel && complet[n] != '\\'))
        return false;
    relatiu = complet.substr(arrel ? n : n + 1);
    return true;
}

KX_BASE_SOTA *DESTI_KXZ::Base(bool crea)
{
    if (base_.fd >= 0) return &base_;
    if (!valid_)
    {
        errno = ENOENT;
        return nullptr;
    }
    base_.temporal = temporal_;
    return KxObreBaseSota(&base_, carpeta_.c_str(), crea) ? &base_ : nullptr;
}

void DESTI_KXZ::AnotaCarpetaMembre(const std::string &)
{
    // One line for the whole target: its folders are swept with every folder below them.
    if (!valid_ || hi_ha_anotada_) return;
    const bool arrel = carpeta_.back() == '\\';
    AnotaCarpetaGermansDiaris((carpeta_ + (arrel ? "~" : "\\~")).c_str(), true);
    hi_ha_anotada_ = true;
}

int DESTI_KXZ::Entrada(const std::string &relatiu)
{
    const KX_BASE_SOTA *b = Base(false);
    const int r = b ? KxEntradaSota(*b, relatiu, false) : errno == ENOENT ? 0 : -1;
    if (r < 0 && errno == ENOMEM) throw std::bad_alloc();
    return r;
}

bool DESTI_KXZ::Conte(const char *cami, bool segueix_final)
{
    std::string relatiu;
    if (!Relatiu(cami, relatiu)) return false;
    // A last component not followed leads nowhere: the path's folder decides.
    const size_t barra = relatiu.rfind('\\');
    const std::string carpeta =
        segueix_final || barra == std::string::npos ? std::string() : relatiu.substr(0, barra);
    if (!carpeta.empty())
    {
        const auto vist = carpetes_.find(carpeta);
        if (vist != carpetes_.end()) return vist->second;
    }
    const KX_BASE_SOTA *b = Base(false);
    // A folder that cannot be opened (one still to be made) holds no way out.
    if (!b && errno == ENOMEM) throw std::bad_alloc();
    bool dins = !b || KxEntradaSota(*b, relatiu, segueix_final) >= 0;
    if (!dins && errno == ENOMEM) throw std::bad_alloc();
    dins = dins || errno != EXDEV;
    if (!carpeta.empty()) carpetes_.emplace(carpeta, dins);
    return dins;
}
