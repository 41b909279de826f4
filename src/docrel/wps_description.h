// The description of a program as an OGC Web Processing Service 1.0 DescribeProcess document
// ("wps:ProcessDescriptions"), kept beside the program with the extension ".wca", ".wes" or
// ".wus" for the current language: which ProcessDescription fits a run (by a condition on its
// switches written in its identifier), the abstract that tells the purpose, and for each
// parameter of the run its node, value type, units, direction and default value. Documents are
// read through the XML layer, which loads no external entity and uses no network.
#pragma once

#include "docrel/lineage.h"
#include "general/xml_document.h"

#include <cstddef>
#include <cstdint>

#define PREFIX_IDENTIFICADOR_WPS "KeraXon:"
#define XPATH_DESCRIPCIONS_WPS "/wps:ProcessDescriptions/ProcessDescription"
#define XPATH_PARAMETRES_WPS "DataInputs/Input | ProcessOutputs/Output"

// The description file of the program (out: MIDA_CAMI bytes): 0 when it exists, 1 when not.
int DonaNomFitxerWPS(char *nom, const char *programa);
// 1 when the program has a description file.
int ExisteixFitxerWPS(const char *programa);
// Loads the program's description: 0 loaded; 1 missing or not loaded (the document is then
// empty; nothing is shown).
int ObreDescripcioWPS(DOCUMENT_XML *doc, const char *programa);
// The first ProcessDescription whose identifier condition fits the process's inputs and outputs,
// or null.
xmlNodePtr CercaDescripcioProcesWPS(const DOCUMENT_XML *doc, const PROCES_LLINATGE *proces);
// The index, in the list of parameter nodes, of the node that describes the entry (by its
// positional name, its identifier, or the identifier with its digits written "#"), or -1.
int IndexNodeWPSDeEntradaSortida(xmlNodeSetPtr llista, const ENTRADA_SORTIDA_PROCES *entrada);
// The node of the entry in the ProcessDescription, or null.
xmlNodePtr DonaNodeWPSDeEntradaSortida(xmlNodePtr descripcio, const ENTRADA_SORTIDA_PROCES *entrada);
// What the node says of a parameter: units (when `unitats` is given), value type, direction
// (when it is not 0 on entry or an identifier is given) and default value (when asked).
void LlegeixTipusWPS(xmlNodePtr descripcio, xmlNodePtr node, const char *identificador, char *unitats,
                     size_t mida_unitats, uint8_t *tipus, uint8_t *sentit, char *defecte,
                     size_t mida_defecte);
// The value type of a "LiteralData/ows:DataType" name.
uint8_t DonaTipusValorWPS(const char *tipus_dades);
// Name of a switch to its positional name ("Param<n>") when the description gives one; the
// index of its node, or -1.
int TraduixIdentificadorAParam(char *nom, size_t mida, xmlNodePtr descripcio);
// A positional name back to the switch identifier; without a node "/" is put in front and -1.
int TraduixParamAIdentificador(char *nom, size_t mida, xmlNodePtr descripcio);
// A new text: the process's purpose when not blank, else the abstract of its program's
// description; null when neither.
char *DonaDescripcioProces(const PROCES_LLINATGE *proces);
