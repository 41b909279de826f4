// Auxiliary files of the suite (the parameter file, language and keyword tables), found by the
// suite's search order.
#pragma once

// The full path of an auxiliary file as a new heap text: in the user folder when it is there;
// else the name itself when it exists (made absolute); else the name in the program folder,
// without a final "\NT" folder when the file is not there, even when it does not exist; with no
// program folder, a copy of the name. Null after message 264.
char *CercaFitxerAuxiliar(const char *nom, const char *directori_programa, const char *directori_usuari);
