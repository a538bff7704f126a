#pragma once
// The fixture of window tests: BasicFixture with the scripted window service (message boxes,
// modal runs, screen height), and the item pickers installed.
#define ORVANE_WINDOW_FIXTURE
#include "support/books/BooksFixture.h"

#include "platform/ui/Dialogs.h"

namespace orv {
inline void InstallScripted(ScriptedUi *service) { SetUi(service); }
}

namespace orv::test {

class Fixture : public BasicFixture<ScriptedUi> {
public:
    explicit Fixture(bool bindNow = true);
};

} // namespace orv::test
