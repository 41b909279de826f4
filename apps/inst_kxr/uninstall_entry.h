// The suite's entry in Windows' list of installed programs, which starts the setup program copied
// into the program folder with "/DT=" and "/UNINSTALL".
#pragma once

#include <string>

#define CLAU_DESINSTALACIO_PARE "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"

// Writes the entry under HKEY_LOCAL_MACHINE. 0 written, 1 when the key can neither be opened
// nor created (for instance without rights on HKEY_LOCAL_MACHINE); a value that cannot be set is
// skipped.
int CreaEntradaDesinstalacio(const char *nom_visible, const char *clau, const char *dir_programa,
                             const char *programa_instalacio, const char *versio);
// Deletes the entry. 0 done or no entry; 1 when the entry stays (HKEY_LOCAL_MACHINE read-only,
// parent key not opened, key not deleted).
int EsborraEntradaDesinstalacio(const char *clau);

// The setup program in the program folder, with ".exe" appended when its name has no extension.
std::string DonaCamiProgramaDesinstalacio(const char *dir_programa, const char *programa_instalacio);
// "/DT=" + the program folder + " /UNINSTALL", the folder in double quotes when it holds a blank,
// so that the removal reads back that folder whole and no other.
std::string DonaArgumentsDesinstalacio(const char *dir_programa);
