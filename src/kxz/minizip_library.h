// minizip, loaded at the first call of a zip function instead of at every program's start. This
// unit defines the zip and unzip functions the packages call, each passing its arguments to
// minizip's own once the library is loaded; without it an open gives no handle and every other
// call fails with minizip's internal error.
#pragma once

// Tests: with a name, that shared object stands for minizip from the next call on; null puts the
// real one back.
void FixaBibliotecaMinizip(const char *nom);
