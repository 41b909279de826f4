// Working copies that keep the files of an existing layer while an extract rewrites or replaces
// them: each file is copied before it is touched and, when the extract fails, put back with one
// rename (a file that was not there goes again); when it succeeds the copies are dropped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class COPIES_PROTECCIO
{
  public:
    COPIES_PROTECCIO() = default;
    COPIES_PROTECCIO(const COPIES_PROTECCIO &) = delete;
    COPIES_PROTECCIO &operator=(const COPIES_PROTECCIO &) = delete;
    // Drops the copies still held (the files as they are now stay).
    ~COPIES_PROTECCIO();

    // Copies `nom` unless it is already kept. A file that does not exist needs no copy: it is
    // only noted, to be deleted again by Restaura. False after message 42.
    bool Protegeix(const std::string &nom);
    // The name of the copy of `nom`, or null when it has none.
    const char *NomCopia(const std::string &nom) const;
    // The copy of `nom` opened "rb"; null after message `missatge` with `nom` when there is no
    // copy or it does not open.
    FILE *ObreCopia(const std::string &nom, uint16_t missatge) const;
    // Puts every kept file back as it was, and deletes those that were not there (message 43
    // for a file that could not be restored or deleted); a file still equal to its copy is left
    // in place, so that one that could not be changed (read-only, locked) needs no restoring.
    // What the INI cache holds of them is dropped unwritten. False when one could not.
    bool Restaura();
    // Drops the copies (message 44 for one that could not be deleted). False when one could not.
    bool Descarta();
    bool Buida() const { return copies.empty(); }

  private:
    // `temporal` and `f` null: the file was not there.
    struct COPIA
    {
        std::string nom;
        char *temporal;
        FILE *f;
    };
    std::vector<COPIA> copies;
};
