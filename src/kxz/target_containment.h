// The folder a package is unpacked into, and the members' files written inside it.
//
// A member's path is placed as text first, as the file layer names it: completed, "." and ".."
// folded and the trailing dots and blanks of its components dropped, as on Windows (a component
// "..." or ". " becomes empty and the ".." after it climbs from one level higher than the text
// says), whether the folder was given in Windows form or as a POSIX path. A path whose text leads
// elsewhere is outside. The part below the folder is then opened beneath the folder's own
// descriptor (win32/beneath.h): no folder on its way is judged apart from its opening, so a link
// the folder holds, or comes to hold while the package is unpacked, carries no member out of it
// (a link to the folder itself or to one of its folders is followed).
//
// A path below the folder one of whose components is a name the library gives its own files
// there is outside as well, in any case: the journals' folder "~kxjournal", or a name that begins
// "~kx" + hexadecimal digits + "_" (a file written beside its target). The next use of the folder
// would act on what a package brought under such a name.
#pragma once

#include "win32/beneath.h"

#include <string>
#include <unordered_map>

class DESTI_KXZ
{
  public:
    // `carpeta` null: the current folder, and only relative paths are inside it.
    explicit DESTI_KXZ(const char *carpeta);
    DESTI_KXZ(const DESTI_KXZ &) = delete;
    DESTI_KXZ &operator=(const DESTI_KXZ &) = delete;

    // The part of `cami` (internal character set) below the folder, as text: '\'-separated, in
    // the character set the file layer hands to the system; false when the text leads elsewhere,
    // names the folder itself or has a component of the library's own names.
    bool Relatiu(const char *cami, std::string &relatiu) const;
    // Whether `cami` lies below the folder as text and has a component of the library's own names
    // there (Relatiu refuses it for that).
    bool Reservat(const char *cami) const;
    // True when `cami` lies below the folder as it stands now: its text does, and its way there
    // (its last component too with `segueix_final`: a path to read) does not leave the folder. A
    // folder that is missing on the way is made by the unpacking below one that is inside.
    // Without `segueix_final` the verdict of the path's folder is kept, by its exact text, for the
    // paths that follow in it: that is how a whole package is looked at before its first member
    // is written, and the writing itself decides again below the folder's descriptor.
    bool Conte(const char *cami, bool segueix_final);
    // Whether an entry answers to the path `relatiu` below the folder: 1 one does, 0 none, -1
    // with errno set (EXDEV: its way leads out of the folder). Memory running out goes on as
    // std::bad_alloc, here and in Conte.
    int Entrada(const std::string &relatiu);

    // The folder's descriptor, opened at the first call (made first, with its missing parents,
    // when `crea`); null with errno set when it cannot be opened. The members written below the
    // temporary folder are not made durable: they do not outlive the operation.
    KX_BASE_SOTA *Base(bool crea);
    // Notes the folder of the member `relatiu` in this process's journal of temporaries before its
    // file is made there under a temporary name: what a process killed at any point leaves there,
    // even a file made and not yet named, goes with the next use of the temporary folder. Once per
    // folder as the members come, folder by folder.
    void AnotaCarpetaMembre(const std::string &relatiu);
    // Whether the folder is the temporary folder.
    bool Temporal() const { return temporal_; }

  private:
    // Relatiu without the look at the library's own names.
    bool Sota(const char *cami, std::string &relatiu) const;

    bool valid_ = false;
    bool nomes_relatius_ = false;
    bool temporal_ = false; // the temporary folder: its members are not made durable
    std::string carpeta_; // the folder's full Windows form, without a final separator unless a root
    std::string posix_;   // the folder as given, when given as a POSIX path, without final separators
    bool es_posix_ = false;
    KX_BASE_SOTA base_;
    std::unordered_map<std::string, bool> carpetes_; // folders below it looked at: inside or not
    std::string anotada_; // the folder of the last member noted (AnotaCarpetaMembre), below it
    bool hi_ha_anotada_ = false;
};
