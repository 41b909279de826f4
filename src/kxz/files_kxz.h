// File services of the package code beside those of the general library: the file of an
// extracted member, and the INI layer's cached settings files.
#pragma once

#include "kxz/directory.h"
#include "kxz/target_containment.h"
#include "win32/beneath.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The file a member is written to, below the folder it is unpacked into, through that folder's
// descriptor (kxz/target_containment.h), so that no link on its way leads it elsewhere. The member
// goes to a file beside its place, under a temporary name that the journals of temporaries name
// (an AMBIT_TEMPORALS open, the next use deletes what a dead process left), which takes its name
// only once the member is complete and on the disk: a member is whole under its name or not there,
// and a file that answers to its name stays whole until then (and is never opened or changed: a
// link, or a file linked from elsewhere, is replaced, not written through).
struct SORTIDA_MEMBRE_KXZ
{
    KX_FITXER_SOTA fitxer;
    FILE *f = nullptr;
    // The stream's buffer, so that a member is written in large pieces: the thread's own, kept
    // from member to member, or one of this record's while that is taken.
    bool buffer_comu = false;
    std::vector<char> buffer;

    SORTIDA_MEMBRE_KXZ() = default;
    SORTIDA_MEMBRE_KXZ(const SORTIDA_MEMBRE_KXZ &) = delete;
    SORTIDA_MEMBRE_KXZ &operator=(const SORTIDA_MEMBRE_KXZ &) = delete;
    ~SORTIDA_MEMBRE_KXZ();
};

// Opens the member's file `relatiu` (DESTI_KXZ::Relatiu) below the target for binary writing, the
// missing folders made (the target's own too); null with errno set: EXDEV when its way leads out
// of the target.
FILE *ObreSortidaMembreKXZ(SORTIDA_MEMBRE_KXZ *o, DESTI_KXZ *desti, const std::string &relatiu);
// Sets the member's attributes (ATRIBUTS_KXZ_MASCARA) on its open file; false when they could
// not be set.
bool PosaAtributsSortidaMembreKXZ(SORTIDA_MEMBRE_KXZ *o, uint8_t atributs);
// Puts the member's date (as PosaDataMembreObertKXZ) and attributes on its open file; false when
// either could not be set (the attributes are not set when the date could not be).
bool PosaDataIAtributsSortidaKXZ(const ENTRADA_DIRECTORI_KXZ *e, SORTIDA_MEMBRE_KXZ *o);
// Closes the stream and leaves the member under its temporary name beside its place, to take its
// name at the next FesDurablesMembresKXZ (at once below the temporary folder); false (and nothing
// of the member left) when a write or the close failed. `e` is the member's entry.
bool ConfirmaSortidaMembreKXZ(SORTIDA_MEMBRE_KXZ *o, ENTRADA_DIRECTORI_KXZ *e);
// Leaves nothing of the member: the new file is removed, the replacement discarded.
void DescartaSortidaMembreKXZ(SORTIDA_MEMBRE_KXZ *o);
// Puts the members confirmed below the target since the last call in place and makes them, and
// the folders they made or changed, reach the disk (KxFesDurableSota): their data first, then
// their names, each step one wait for all of them, so that after a power cut each member is
// absent or whole and each file it replaces as it was or replaced whole. A member that did not
// take its name is not extracted (its Extret 0): its rename failed (message 51 naming it, or the
// memory message), or its data could not be made durable (message 40 naming the first such file or
// folder, once). The failures, to be counted: every member not extracted, or 1 when only a flush
// after the renames failed (said by message 40); 0 when all went well.
uint32_t FesDurablesMembresKXZ(DESTI_KXZ *desti);

// Puts the member's date (local time) on its file while the file is still open, as
// CanviaDataModificacioFitxer would on the name: the rename keeps it, and the name need not be
// looked up and opened again. False when it cannot be done this way (the caller then does it
// by name, with its message).
bool PosaDataMembreObertKXZ(const ENTRADA_DIRECTORI_KXZ *e, FILE *f);

// Has the INI layer write out and forget its cached copy of a settings file ("kxm", "rel" and
// "dsn") before the file is read or replaced as a whole.
void OblidaFitxerINIKXZ(const char *nom);
