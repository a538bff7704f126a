/*
 * Builds the window fixture on the scripted service and installs the item pickers.
 */
#include "support/Fixture.h"

#include "core/windows/ItemPickerWindows.h"

namespace orv::test {

Fixture::Fixture(bool bindNow) : BasicFixture<ScriptedUi>(bindNow) { InstallItemPickers(); }

} // namespace orv::test
