// Whether a path is the root of a drive, a folder tree or a share: a pure text question that the
// file layer asks below the rest of the path operations (general/paths.h includes it for its own
// callers).
#pragma once

// 1 for a root, 2 for a drive without separator ("C:"), 0 for other paths.
int EsArrelCami(const char *cami);
