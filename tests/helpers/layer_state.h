// The process-wide values that the table and layer units keep, back to their start, for the
// fixtures of every folder that writes tables or layers: one list, so that a unit that gains a
// reset is reset in every such fixture.
#pragma once

namespace kxsuport
{
// The INI cache, the message tables and boxes, the library state, the character-set tables, the
// open-file bookkeeping, the unique names, the random sequence, the metadata identifier, the
// ".rel" creation parameters, the DBF settings and in-memory tables, the dialog helpers and the
// language of the reports.
void ReiniciaEstatCapes();
} // namespace kxsuport
