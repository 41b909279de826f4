// Whether the members of a package stay inside the folder they are unpacked into.
//
// A path is judged as the file layer will open it: completed, "." and ".." folded and the
// trailing dots and blanks of its components dropped, as on Windows (a component "..." or ". "
// becomes empty and the ".." after it climbs from one level higher than the text says), so the
// check and the open agree on where a name leads. Then its folders that exist are followed
// through their links: a link already in the target folder does not carry a member elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class JUTGE_CARPETA_DESTI
{
  public:
    // `carpeta` null: the current folder, and only relative paths are inside it.
    explicit JUTGE_CARPETA_DESTI(const char *carpeta);
    // True when `cami` lies below the folder. `segueix_final`: its last component is followed
    // through a link too (a path to read); a member's file is written beside and renamed over
    // whatever has its name, so only its folders count.
    bool Conte(const char *cami, bool segueix_final);

  private:
    enum ESTAT : uint8_t
    {
        DINS_EXISTEIX,
        DINS_FALTA, // made by the unpacking below a folder that is inside
        FORA
    };
    ESTAT EstatCarpeta(const std::string &complet, size_t fi);
    ESTAT Jutja(const std::string &windows) const;

    bool valid_ = false;
    bool nomes_relatius_ = false;
    std::string carpeta_; // the target's full Windows form, without a final separator
    std::string real_;    // its real POSIX path
    ESTAT estat_carpeta_ = FORA;
    // Verdicts of the folders below the target, by their full form in capitals.
    std::unordered_map<std::string, ESTAT> carpetes_;
};
