// What the in-place edits of an arc layer share: the check of a vector file's header, the check
// of an in-memory index against the file, the polygon files built on an arc layer, and the report
// of an edit that stopped after changing some of the layer's files.
#pragma once

#include "edit/edit_files.h"
#include "vector/vector_header.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct INDEX_TOPOLOGIC;

// The header of an opened topology file; false after message 62 or 167.
bool LlegeixCapcaleraEdicio(FILE *f, const char *tipus, const char *nom, CAPCALERA_VECTOR *cap);
// The ".pol" built on an arc layer opened "r+b" for an edit, its header read; with `refusa_grups`
// a file of polygon groups that are not topological is refused (message Pol_grups_no_topologics).
// False after the message.
bool ObrePoligonsEdicio(const char *cami_pol, std::unique_ptr<FITXER_EDICIO> &f_pol, CAPCALERA_VECTOR *cap,
                        bool refusa_grups = true);
// Message 125 with the path, a new line and message 494: an in-memory index that does not match.
void MostraErrorIndexNoCoincideix(const char *nom);
// Frees the caller's summaries `*resums` (a locked global block, or null) and, for n > 0, puts a
// zero-filled block of n summaries of `mida` bytes in their place. False after message 264, with
// *resums null.
bool RenovaBlocResums(void **resums, size_t mida, uint32_t n);
template <class T> bool RenovaResums(T **resums, uint32_t n)
{
    void *bloc = *resums;
    const bool ok = RenovaBlocResums(&bloc, sizeof(T), n);
    *resums = static_cast<T *>(bloc);
    return ok;
}
// The polygon files that the arc layer's "A.rel" lists in its "Ciclat" keys and that exist, as
// absolute paths.
std::vector<std::string> DonaPoligonsCiclatsArcs(const char *cami_arc);

// The files an edit has already changed, named by message 7311 when a later step fails.
class FITXERS_CANVIATS
{
  public:
    // Called before the first write of each file. False (after the message of a failed write)
    // when the test hook below makes this file's writes fail; the file is not counted as changed.
    bool Afegeix(const char *nom);
    // Shows message 7311 when some file was changed; returns 1.
    int Falla() const;

  private:
    std::vector<std::string> noms_;
};

// Test hook: the k-th distinct file (from 1) that each edit goes to change fails before its first
// write, as a full disk would make it; 0 (the default) turns it off.
void FixaFalladaEscripturaEdicio(uint32_t k);
