// The Explorer option that hides known file extensions, and the program, icon and MIME type
// that the registry (or, last, the "Extensions" section of WIN.INI) gives a file extension.
//
// Out commands, icon files and types are buffers of 260 bytes; longer texts are cut. The out
// arguments, when asked for and present, are heap texts the caller frees; otherwise null.
#pragma once

#include <cstddef>

// 1 when "HideFileExt" is a REG_DWORD 0 (Explorer shows the extensions), else 0.
int EsVisibleExtensioExplorador();
// Writes "HideFileExt": 0 when `mostra`, else 1. 1 written, 0 not (key missing or not writable).
int EstableixVisibleExtensioExplorador(int mostra);
// The program that the user chose for the extension (without its dot): 1 found, 0 not.
int DonaProgramaAssociatUsuari(char *ordre, const char *extensio, char **arguments);
// The program that opens the extension (or "mailto"); an executable extension gives an empty
// command and 1.
int DonaProgramaAssociat(char *ordre, const char *extensio, char **arguments);
int DonaIconaAssociada(char *fitxer_icona, int *index, const char *extensio);
// The MIME type of the extension (with or without its dot) into `tipus` of `mida` bytes.
int DonaTipusContingut(char *tipus, size_t mida, const char *extensio);
// Cleans a command read from the registry in place: 1 a program is left, 0 not.
int NetejaOrdreAssociada(char *ordre, char **arguments);
