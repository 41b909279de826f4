// The operations of the metadata layers that the floors below them call without including them:
// the edits of a table's ".rel" when its DBF fields change, the reader of the parameter file's
// organisation, and the band sets that the table handle holds as tables. Every program (and test
// program) makes this one call as it starts, before any other call of the library.
#pragma once

void KxRegistraOperacionsBiblioteca();
