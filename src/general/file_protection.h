// Keeping a user's files while an operation changes, replaces or deletes them, so that a failure
// puts every one back as it was. What keeps a file lies beside it, in its own folder and so on its
// own file system, under a free name: putting it back is one rename, which needs neither free
// space nor memory, and the user's file is never deleted before what replaces it is complete.
//
//     PROTECCIO_FITXERS p;
//     p.Protegeix(nom) / p.Aparta(nom) ... for every file the operation touches, before it does
//     ... the operation ...
//     ok ? p.Descarta() : p.Restaura();
//
// Every road that changes a layer in place (the extract and its appends) or puts a new layer in
// the place of an earlier one (the replacement of a layer's files) keeps its files through it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class PROTECCIO_FITXERS
{
  public:
    PROTECCIO_FITXERS() = default;
    PROTECCIO_FITXERS(const PROTECCIO_FITXERS &) = delete;
    PROTECCIO_FITXERS &operator=(const PROTECCIO_FITXERS &) = delete;
    // Files still kept when it goes are put back: an operation that neither finished nor undid
    // itself failed.
    ~PROTECCIO_FITXERS();

    // Keeps a copy of `nom` beside it (times and attributes included), the file staying at its
    // name to be changed in place. The copy needs the file's size free; when it cannot be made
    // nothing has changed. A file that does not exist needs no copy: it is only noted, to be
    // deleted again by Restaura. A file already kept is not kept again. False after message 42
    // (or the memory message) naming the file.
    bool Protegeix(const std::string &nom);
    // Sets `nom` aside under a free name beside it: its name is free for a new file, and no
    // space is needed. A file that does not exist is only noted, as above. False after message 42
    // (or the memory message), the file where it was.
    bool Aparta(const std::string &nom);
    // The name of the copy of `nom` or of the file set aside, or null when it has none.
    const char *NomCopia(const std::string &nom) const;
    // That file opened "rb"; null after message `missatge` with `nom` when there is none or it
    // does not open.
    FILE *ObreCopia(const std::string &nom, uint16_t missatge) const;
    // Puts every kept file back under its name, whatever now holds it, and deletes what took a
    // name that held no file; what the settings cache holds of them is dropped unwritten. A file
    // that cannot be put back keeps its other name, which message 9865 gives. False when one
    // could not be put back or deleted.
    bool Restaura();
    // The operation is complete: the copies and the files set aside go (message 44 for one that
    // could not be deleted, which then stays beside the file). False when one could not.
    bool Descarta();
    bool Buida() const { return fitxers.empty(); }

  private:
    struct FITXER
    {
        std::string nom;         // as the operation names it
        std::string copia;       // the copy or the file set aside; empty when `nom` was not there
        std::string posix_nom;   // where it is put back, made ready while memory is at hand
        std::string posix_copia; // where it waits
    };
    std::vector<FITXER> fitxers;

    // The entry of `nom`, or null.
    const FITXER *Cerca(const std::string &nom) const;
    // A file of that name is kept (true), or there is none and it is noted (true), or neither
    // could be done (false after the message). `fet` tells whether the caller has nothing left to
    // do.
    bool Prepara(const std::string &nom, FITXER &f, bool &fet);
};
