/*
 * Sets the program's identity and loads Qt's translations before the main window is built, then
 * runs the event loop until the program ends.
 */
#include "app/mainwindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    // Takes effect only if set before the QApplication exists.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KORVEL"));
    QCoreApplication::setApplicationName(QStringLiteral("Lemris3"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LEMRIS_VERSION));
    Q_INIT_RESOURCE(resources);

    // The toolkit's own texts (standard buttons, file dialogs) in the system's language.
    QTranslator translator;
    const QString base = QStringLiteral("qt_") + QLocale::system().name();
    // Qt's own translations directory is tried first, then the one beside the program; if neither
    // has the file, Qt's texts stay untranslated.
    if (translator.load(base, QLibraryInfo::location(QLibraryInfo::TranslationsPath)) ||
        translator.load(base, QCoreApplication::applicationDirPath() + QStringLiteral("/translations/")))
        QCoreApplication::installTranslator(&translator);

    MainWindow window;
    window.show();
    return app.exec();
}
