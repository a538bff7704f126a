#pragma once
// The module tips panel 画板1 of the large main window: three lines and the tips picture.
#include <QPixmap>
#include <QStringList>
#include <QWidget>

namespace orv {

class TipsCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TipsCanvas(QWidget *parent = nullptr);
    // Clears the canvas and draws the lines (an empty line draws nothing) and the picture.
    void draw(const QString &line1, const QString &line2, const QString &line3);
    QStringList lines() const { return lines_; }
    static QPixmap TipsPicture(); // 48 x 48

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList lines_;
    bool drawn_ = false;
};

} // namespace orv
