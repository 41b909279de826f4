// The document types in the registry: classes "KeraXon.*" with their verbs, icons and MIME types,
// the previous classes kept as "KeraXon.bak", the per-user Explorer choices, the handlers of
// zip-based packages, and the removal that puts back what was there before.
#pragma once

#include "inst_kxr/doc_types.h"

#include <cstdint>
#include <string>
#include <vector>

// Flags of EnllacaExtensions.
#define ENLLACA_MOSTRA_DIALEG 1u       // show the association dialog
#define ENLLACA_ES_WIN32 2u            // the system is Win32
#define ENLLACA_INSTALACIO_ANTERIOR 4u // an earlier installation was accepted

// Value name under which an earlier value is kept.
#define VALOR_COPIA_ENLLAC "KeraXon.bak"

// Registers the document types (after the dialog, with ENLLACA_MOSTRA_DIALEG) and the browser
// viewers. 1 done; any other value: the dialog was cancelled. The extensions (".kxm") whose
// association the registry refused go to `no_escrites`, when given.
int EnllacaExtensions(const char *nom_curt, const char *dir_programa, const char *dir_dades, uint32_t flags,
                      std::vector<std::string> *no_escrites = nullptr);
// Applies one row by its state; non-zero when something was registered.
int AplicaTipusDocument(TIPUS_DOCUMENT *tipus);
// Writes an extension's class, verbs, icon and MIME type. 1 success, 0 failure.
int RegistraExtensio(const char *extensio, const char *prog_id, const char *programa, const char *nom_curt,
                     const char *fitxer_icona, int32_t index_icona, uint32_t flags_registre,
                     const char *descripcio, const char *tipus_mime, const char *opcions,
                     const char *programa_edicio, uint32_t flags_associacio);
// Adds a shell verb to the extension's class. 1 success, 0 failure.
int AfegeixVerbExtensio(const char *extensio, const char *ordre, const char *nom_verb);
// The per-user Explorer choice ("FileExts\.E", value "Application"); flag 1 keeps the earlier
// choice as "KeraXon.bak".
int DesaAplicacioFileExts(const char *extensio, const char *programa, uint32_t flags);
// Restoring puts back the earlier choice kept as "KeraXon.bak"; without one, a choice that names
// `programa` (the suite's program that the installation wrote) is taken away.
int RestauraAplicacioFileExts(const char *extensio, const char *programa = nullptr);
int TreuAplicacioFileExts(const char *extensio, uint32_t flags);
// Explorer's thumbnail and property handlers for a zip-based package extension. 0 success.
int RegistraGestorsOPC(const char *extensio);
// Puts back an extension's previous class and Explorer choice (`programa`: the program whose
// per-user choice goes when there is no earlier one). 1, or 0 when the previous class cannot be
// written back.
int RestauraEnllacExtensio(const char *extensio, uint32_t flags_registre, const char *prog_id,
                           const char *programa = nullptr);
// Takes the suite's associations back from every document type, and the per-user choices that
// name the programs of the installation in `dir_programa`. 0.
int DesfaEnllacosExtensions(const char *dir_programa = nullptr);
