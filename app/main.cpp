#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Sorv");
    QApplication::setApplicationName("Sorv");
    return QApplication::exec();
}
