#include "platform/ui/PasswordBox.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace orv {

namespace {
class StarEchoStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *ret) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};
} // namespace

void MakePasswordBox(QLineEdit *edit)
{
    auto *style = new StarEchoStyle(); // takes the application style as its base
    style->setParent(edit);
    edit->setStyle(style);
    edit->setEchoMode(QLineEdit::Normal); // the echo character is read when the mode is set
    edit->setEchoMode(QLineEdit::Password);
}

} // namespace orv
