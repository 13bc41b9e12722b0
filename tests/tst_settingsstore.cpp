#include "core/settings/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// The store holds the connection settings, a password among them: its file
// and folder are the owner's only, whatever the umask and however they were
// left before.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keptPrivate_data();
    void keptPrivate();

private:
    static int modeOf(const QString &path)
    {
        struct stat status = {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
    }
    QTemporaryDir dir;
};

void TestSettingsStore::initTestCase()
{
    QVERIFY(dir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("KORVEL"));
    QCoreApplication::setApplicationName(QStringLiteral("Lemris3"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

void TestSettingsStore::keptPrivate_data()
{
    QTest::addColumn<bool>("ownStore"); // the user's store, or a file given
    QTest::addColumn<bool>("leftOpen"); // a file and folder readable by all before
    QTest::newRow("the user's store, new") << true << false;
    QTest::newRow("the user's store, left open") << true << true;
    QTest::newRow("a file given, new") << false << false;
    QTest::newRow("a file given, left open") << false << true;
}

void TestSettingsStore::keptPrivate()
{
    QFETCH(bool, ownStore);
    QFETCH(bool, leftOpen);
    const QString folder =
        ownStore ? dir.filePath(QStringLiteral("KORVEL")) : dir.filePath(QStringLiteral("given"));
    QDir(folder).removeRecursively();
    const mode_t umaskBefore = ::umask(022);
    if (leftOpen) {
        QVERIFY(QDir().mkpath(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
    QString file;
    {
        if (!ownStore) {
            QVERIFY(QDir().mkpath(folder));
            SettingsStore::useFile(folder + QStringLiteral("/settings.ini"));
        }
        const std::unique_ptr<QSettings> probe = SettingsStore::open();
        file = probe->fileName();
    }
    if (leftOpen) {
        QFile open(file);
        QVERIFY(open.open(QIODevice::WriteOnly));
        open.close();
        ::chmod(QFile::encodeName(file).constData(), 0644);
        if (ownStore)
            ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
    {
        const std::unique_ptr<QSettings> settings = SettingsStore::open();
        settings->setValue(QStringLiteral("driverSettings"), QStringLiteral(R"({"password":"s3cret"})"));
    }
    ::umask(umaskBefore);
    SettingsStore::useFile(QString());
    QCOMPARE(QFileInfo(file).absolutePath(), folder);
    QVERIFY(QFile(file).size() > 0);
    QCOMPARE(modeOf(file), 0600);
    // The folder of the user's store is its own; a folder given stays as it is.
    if (ownStore)
        QCOMPARE(modeOf(folder), 0700);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
