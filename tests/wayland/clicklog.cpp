// A window that fills its output in one flat colour and prints each click
// it gets ("click X Y", window pixels) on standard output: what lies under
// the overlay in the Wayland tests.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {
class ClickLog : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0x20, 0x40, 0x60));
        if (!shown) {
            shown = true;
            std::printf("shown %d %d\n", width(), height());
            std::fflush(stdout);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        std::printf("click %d %d\n", event->pos().x(), event->pos().y());
        std::fflush(stdout);
    }

private:
    bool shown = false;
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ClickLog window;
    window.setWindowTitle(QStringLiteral("clicklog"));
    window.show();
    return app.exec();
}
