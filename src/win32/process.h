// Processes: the program's command line, child programs started with posix_spawn and an
// argument vector (never through a shell), waiting for them, ending them, and the shell's
// "open this document" through the registry's associations.
#pragma once

#include "win32/types.h"
#include "win32/windows.h"

#include <string>
#include <vector>

// ---- the command line ----

// Records the program's arguments (from main) and builds the Windows command line from them:
// arguments in UTF-8 become Windows-1252; an argument with blanks or quotes, or an empty one, is
// quoted as Windows does it; the value of a "/DT=" switch that is a POSIX path ("/DT=/home/x")
// becomes its Windows form ("Z:\home\x"), since a single '/' would end it for the switch parser.
void KxFixaArguments(int argc, char **argv);
// The command line of the process; built from /proc/self/cmdline when KxFixaArguments was not
// called.
LPSTR GetCommandLine();
// Quotes one argument for a Windows command line (nothing to do for plain words).
std::string KxCometesArgumentWindows(const std::string &argument);
// Splits a Windows command line into its arguments as the C runtime of Windows does
// (quotes, backslashes before quotes).
std::vector<std::string> KxSeparaLiniaOrdresWindows(const std::string &linia);
// Forgets the recorded command line (tests).
void KxReiniciaLiniaOrdres();
