// The ".rel" of a DBF table follows the changes of its fields (added, removed, renamed, newly
// described) through the metadata layer's edits of table descriptions, which that layer
// registers here at library start (KxRegistraOperacionsBiblioteca). Each operation keeps the
// result and the reports of the one it stands for; unregistered, it reports an internal error
// and fails, leaving the table as it is.
#pragma once

#include <cstdint>
#include <string>

struct CAMP_BD_XP;

struct OPERACIONS_REL_CAMPS_BDXP
{
    int (*DescriuCampsNousREL4)(const char *taula, const CAMP_BD_XP *camps, uint32_t n, uint8_t ocult);
    int (*DescriuCampsNousREL1)(const char *taula, uint32_t primer, const CAMP_BD_XP *camps, uint32_t n,
                                uint8_t ocult);
    int (*EsborraCampDeREL)(const char *taula, const char *nom_camp, uint16_t numero);
    int (*CanviaNomCampAREL)(const char *taula, uint32_t camp, const char *nom_nou);
    int (*CanviaDescriptorCampAREL)(const char *taula, uint32_t camp, const char *descripcio);
};
void RegistraOperacionsRELCampsBDXP(const OPERACIONS_REL_CAMPS_BDXP &operacions);

// The ".rel" of a table: its path with the extension ".rel".
std::string DonaNomRELDeTaula(const char *taula);

class CANVI_TAULA;
// A change of a table's fields that describes them in its ".rel" writes the description first,
// under the lock of the table and its ".rel", with the ".rel" kept beside it (what the settings
// cache held of it written back first), so that when the table cannot follow the ".rel" is put
// back as it was. False after the message.
bool ProtegeixRELTaula(const char *taula, CANVI_TAULA &canvi);
// The description written through the settings cache reaches the disk; false after the message.
bool DesaRELTaula(const char *taula);
// The registered operations (every one set: the missing ones report and fail).
const OPERACIONS_REL_CAMPS_BDXP &DonaOperacionsRELCampsBDXP();
