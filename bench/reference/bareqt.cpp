// The smallest resident Qt widget program: an application object and one
// hidden widget. Prints "ready" before its event loop; runs until killed.
#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget widget;
    widget.hide();
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
