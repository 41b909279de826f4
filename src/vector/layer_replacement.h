// A result layer that takes the place of an earlier layer of its name only once it is complete.
// Every file of the new layer (geometry, table, metadata, and the node files of an arc layer) is
// written under a temporary base name beside the result, and the files are renamed over the
// earlier ones at the end; a writer that fails discards its temporaries, so the earlier layer
// stays as it was. The temporary layer's files reach the disk once, as they take their final
// names, not at every rewrite under the temporary base. Writers of result layers open their geometry file through CreaCapaTemporal
// instead of creating the result's file directly.
#pragma once

#include <cstddef>

// A new temporary base name in the folder of `base` (the result's path without extension), with
// the file temporal + `extensio` (".arc", ".pnt", ".pol") created empty and exclusively, and no
// file of any layer family under it yet. A heap text (free), or null after message 51 with the
// result's file name.
char *CreaCapaTemporal(const char *base, const char *extensio);

// Renames every file of the family of `extensio` (an arc layer with its nodes) that exists under
// the temporary base over the file of the same suffix under `base`. 0 done; 1 after message 51
// naming the file that could not take its place: the earlier files are back in place and the
// temporaries removed.
int SubstitueixCapaPerTemporal(const char *temporal, const char *base, const char *extensio);

// The same for the families of several extensions at once (a polygon layer and its arcs): all of
// them take their places or none. The earlier files are first renamed aside beside their names
// and come back by a rename when any file cannot take its place (one that cannot come back keeps
// its other name, which message 9865 gives); a name held by anything but a file is refused before
// anything moves. The writer's lock of the layer is held meanwhile: a reader or writer of another
// program at work is waited for a bounded time. 0 done; 1 after message 51 naming the file that
// could not take its place, after message 9868 when another program is at work on the layer past
// the wait, or after the memory message, the temporaries removed.
int SubstitueixCapesPerTemporal(const char *temporal, const char *base, const char *const *extensions, size_t n);

// Removes every file of any layer family under the temporary base (failures ignored).
void DescartaCapaTemporal(const char *temporal);
