// The suite's programs as external viewers of web browsers, so that a browser hands downloaded
// maps and packages to them: "iexplore.ini" of the Windows folder and Netscape's settings.
#pragma once

// Adds the MIME type to the viewers of "iexplore.ini" with the main program of the program
// folder. Non-zero when every entry was written, or when the file is absent or not writable
// (nothing to do); 0 when a write failed.
int RegistraVisorsIExplore(const char *dir_programa, const char *descripcio, const char *extensio,
                           const char *tipus_mime);
// Adds the program that opens the extension as Netscape's viewer of the MIME type: in the
// settings file that WIN.INI names and, with `es_win32`, in its registry keys when they exist.
// 0 done or nothing to do, 1 when a registry key could not be created.
int RegistraVisorsNetscape(const char *extensio, int es_win32, const char *tipus_mime);
