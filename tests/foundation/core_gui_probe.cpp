// Must not build: the core library gives no access to the window libraries.
#include <QWidget>

int main()
{
    QWidget w;
    return 0;
}
