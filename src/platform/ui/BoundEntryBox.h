#pragma once
// Entry box bound to one field of a data source: it shows the field of its row and stores
// every change of its content, typed or set by the program, at once.
#include <QObject>
#include <QPointer>
#include <QString>

class QLineEdit;

namespace orv {

class DataSource;

enum class InputMode { Free, ReadOnly, Password };

class FieldBinding : public QObject {
    Q_OBJECT
public:
    // maxBytes: longest entry in GBK bytes, 0 for no limit. The binding is a child of the box.
    FieldBinding(QLineEdit *box, DataSource *source, const QString &field, int maxBytes = 0,
                 InputMode mode = InputMode::Free, int row = 1);
    // Shows the field's current value (the file may have been changed elsewhere).
    void refresh();
    QString field() const { return field_; }

private:
    void store(const QString &text);

    QPointer<QLineEdit> box_;
    QPointer<DataSource> source_;
    QString field_;
    int maxBytes_;
    int row_;
    bool updating_ = false;
};

} // namespace orv
