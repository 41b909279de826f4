// Checking the node file of an arc layer against the initial and final nodes of its arc records,
// which are the reference, and repairing it from them.
#pragma once

// `nom` is the layer name without extension. Each kind of inconsistency is reported once: node
// numbers that are not consecutive from 0 (7077), a node count (7078), arc counts (7079), types
// of a version 1.1 file (7082), an arc missing from a node's list (7083). Repairs are announced
// with 803; the node file is rebuilt from the arcs beside the old one and takes its place only
// once complete (7087 after it with `anuncia`), its "N.rel" and "N.dbf" written when missing;
// only type errors rewrite the type bytes in place (7088). Node numbers that are not consecutive
// are renumbered from 0 in the order of the old numbers, and the arc file takes them only after
// the new node file is in place. 1 when the arc file cannot be read or a repair cannot be
// written (the old files then stay as they were), else 0.
int ComprovaFitxerNodes(const char *nom, bool anuncia);
