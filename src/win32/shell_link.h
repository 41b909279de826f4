// Shortcut files in the Shell Link binary format (".lnk"), as the shell's IShellLinkA and
// IPersistFile write and read them: a 76-byte header, the location of the target (LinkInfo) and
// the strings (working folder, arguments, icon location) in the ANSI code page.
#pragma once

#include <string>

struct KX_ENLLAC_SHELL
{
    std::string Desti;       // full Windows path of the target ("C:\dir\prog.exe" or "\\server\share\...")
    std::string Arguments;   // command-line arguments, may be empty
    std::string DirTreball;  // working folder, may be empty
    std::string FitxerIcona; // icon file, empty for the target's own icon
    int IndexIcona = 0;
    int MostraFinestra = 1; // SW_SHOWNORMAL 1, SW_SHOWMAXIMIZED 3 or SW_SHOWMINNOACTIVE 7
};

// Writes the shortcut `fitxer` (a Windows path; its folder must exist). The target's attributes,
// size and times are taken when it exists. A show command other than 1, 3 and 7 is written as 1.
// False when the target is not a full path or the file cannot be written.
bool KxEscriuEnllacShell(const char *fitxer, const KX_ENLLAC_SHELL &enllac);
// Reads a shortcut (ANSI or Unicode strings). False when the file is absent, is no shortcut or
// is cut short.
bool KxLlegeixEnllacShell(const char *fitxer, KX_ENLLAC_SHELL &enllac);
