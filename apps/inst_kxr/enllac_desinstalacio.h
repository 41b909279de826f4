// The suite's entry in Windows' list of installed programs, which starts the setup program copied
// into the program folder with "/DT=" and "/UNINSTALL".
#pragma once

#define CLAU_DESINSTALACIO_PARE "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"

// Writes the entry under HKEY_LOCAL_MACHINE. 0 written, 1 when the key can neither be opened
// nor created (for instance without rights on HKEY_LOCAL_MACHINE); a value that cannot be set is
// skipped.
int CreaEntradaDesinstalacio(const char *nom_visible, const char *clau, const char *dir_programa,
                             const char *programa_instalacio, const char *versio);
// Deletes the entry. 0 done or no entry; 1 when the entry stays (HKEY_LOCAL_MACHINE read-only,
// parent key not opened, key not deleted).
int EsborraEntradaDesinstalacio(const char *clau);
