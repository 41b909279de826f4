// The suite's entry in Windows' list of installed programs, which starts the setup program copied
// into the program folder with "/DT=" and "/UNINSTALL".
#pragma once

#include <string>

#define CLAU_DESINSTALACIO_PARE "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"

// Value of the entry of a LAN client's installation: the client's configuration folder. The
// program folder of such an entry is the server's, whose files the client's removal never deletes.
#define VALOR_CLIENT_LAN "LANClient"
// Value of the entry: the Start-menu group folder that the installation made, which its removal
// proposes.
#define VALOR_GRUP_MENU_INICI "StartMenuGroup"

// Writes the entry under HKEY_LOCAL_MACHINE. 0 written, 1 when the key can neither be opened
// nor created (for instance without rights on HKEY_LOCAL_MACHINE), 2 when the key is there but
// the registry refused one of its values (the others are still set). With
// `dir_configuracio_client` (a LAN client's installation) the entry records it as
// VALOR_CLIENT_LAN; without it, such a record of an earlier installation goes, and so does the
// group of an earlier installation (VALOR_GRUP_MENU_INICI), which the shortcuts record anew.
int CreaEntradaDesinstalacio(const char *nom_visible, const char *clau, const char *dir_programa,
                             const char *programa_instalacio, const char *versio,
                             const char *dir_configuracio_client = nullptr);
// What this computer's entry says of an installation in the program folder: 1 a LAN client's
// (its configuration folder into `dir_configuracio`), 0 one of its own, -1 nothing (no entry, or
// the entry starts the removal of another folder).
int LlegeixClientLANEntrada(const char *clau, const char *dir_programa, const char *programa_instalacio,
                            std::string &dir_configuracio);
// Records in the existing entry the Start-menu group folder made. 0 written, 1 not (no entry, or
// the registry refused it).
int DesaGrupEntradaDesinstalacio(const char *clau, const char *dir_grup);
// The group folder recorded by this computer's entry of the installation in the program folder,
// or "" (no entry, an entry of another folder, or none recorded).
std::string DonaGrupEntradaDesinstalacio(const char *clau, const char *dir_programa,
                                         const char *programa_instalacio);
// Deletes the entry. 0 done or no entry; 1 when the entry stays (HKEY_LOCAL_MACHINE read-only,
// parent key not opened, key not deleted).
int EsborraEntradaDesinstalacio(const char *clau);

// The setup program in the program folder, with ".exe" appended when its name has no extension.
std::string DonaCamiProgramaDesinstalacio(const char *dir_programa, const char *programa_instalacio);
// "/DT=" + the program folder + " /UNINSTALL", the folder in double quotes when it holds a blank,
// so that the removal reads back that folder whole and no other.
std::string DonaArgumentsDesinstalacio(const char *dir_programa);
