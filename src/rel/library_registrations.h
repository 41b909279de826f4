// The operations that lower units call without including them: the message boxes through which the
// units below the message tables report, the edits of a table's ".rel" when its DBF fields change,
// the reader of the parameter file's organisation, and the band sets that the table handle holds
// as tables. Every program (and test
// program) makes this one call as it starts, before any other call of the library.
#pragma once

void KxRegistraOperacionsBiblioteca();
