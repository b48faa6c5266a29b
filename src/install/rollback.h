// The early ends of an installation, after the step that ended it has
// unwound: what was done is rolled back, or, when the data archive could
// not be used, what was begun is let go.
#pragma once

namespace ek {

class Installation;

// Closes what the installation holds open, writes the information file as
// far as it got and lets the uninstaller of this package remove what it
// lists (an update is left as it is). The journal then goes: nothing is
// left for a later run to finish.
void RollBackInstallation(Installation& installation);
// Nothing was installed yet: the archive is closed and the journal goes.
void AbandonInstallation(Installation& installation);

}  // namespace ek
