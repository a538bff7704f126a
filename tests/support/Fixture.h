#pragma once
// The fixture of window tests: BasicFixture with the scripted window service (message boxes,
// modal runs, screen height), and the item pickers installed.
#define ORVANE_WINDOW_FIXTURE
#include "support/books/BooksFixture.h"

#include "platform/ui/Dialogs.h"

#include <QWidget>

namespace orv {
inline void InstallScripted(ScriptedUi *service) { SetUi(service); }
}

namespace orv::test {

class Fixture : public BasicFixture<ScriptedUi> {
public:
    explicit Fixture(bool bindNow = true);
};

// The control of a window by its objectName; a control that is missing (or of another class)
// ends the test at once.
template <typename T>
T *Find(const QWidget &window, const QString &name)
{
    T *found = window.findChild<T *>(name);
    if (!found) qFatal("%s has no %s named %s", qPrintable(window.objectName()), T::staticMetaObject.className(),
                       qPrintable(name));
    return found;
}

} // namespace orv::test
