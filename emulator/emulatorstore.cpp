/*
 * Keeps the emulated device's tables on disk. load reads them, and writes demo content through
 * save when the file is absent or damaged; a damaged file is first moved aside by keepAside.
 * Failures leave as DeviceError with a message for the user, and after a successful recovery load
 * still throws, so the caller has to open again to get the demo tables.
 */
#include "emulatorstore.h"

#include "datafilereader.h"
#include "datafilewriter.h"
#include "demodata.h"
#include "deviceerror.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// "<name>.corrupt-<time>", made unique when that name is taken.
QString keepAside(const QString &path)
{
    const QString base = path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    // A second damaged file within the same second gets the suffix "-2", the next one "-3".
    for (int i = 2; QFileInfo::exists(target); ++i)
        target = base + QStringLiteral("-%1").arg(i);
    QFile file(path);
    // QFile::rename refuses an existing target, so even a name taken since the check above is not
    // overwritten.
    if (!file.rename(target))
        throw DeviceError{
            ErrorDataFile,
            QStringLiteral("Файл данных эмулятора «%1» повреждён или недоступен, и его не удалось "
                           "отложить под другим именем (%2). Файл не изменён; укажите другой файл "
                           "данных в свойствах эмулятора.")
                .arg(QDir::toNativeSeparators(path), file.errorString())};
    return target;
}

} // namespace

void EmulatorStore::save(const QString &path, const DeviceData &data)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw DeviceError{ErrorDataFile,
                          QStringLiteral("Не удалось создать каталог файла данных эмулятора «%1»")
                              .arg(QDir::toNativeSeparators(info.absolutePath()))};
    QSaveFile file(path);
    // The order matters: QSaveFile replaces the target only in commit(), and a failed write skips
    // that step, leaving the former file in place.
    const bool written =
        file.open(QIODevice::WriteOnly) && DataFileWriter::write(&file, data) && file.commit();
    if (!written)
        throw DeviceError{ErrorDataFile, QStringLiteral("Не удалось записать файл данных эмулятора «%1»: %2")
                                             .arg(QDir::toNativeSeparators(path), file.errorString())};
}

DeviceData EmulatorStore::load(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        const DeviceData demo = DemoData::device();
        // Saved before it is returned, so a path that cannot be written fails at once and not at
        // the first change.
        save(path, demo);
        return demo;
    }
    // Checked before reading, as a failed read would make keepAside rename the whole directory.
    if (info.isDir())
        throw DeviceError{ErrorDataFile,
                          QStringLiteral("Файл данных эмулятора «%1» — это каталог. Укажите файл "
                                         "в свойствах эмулятора.")
                              .arg(QDir::toNativeSeparators(path))};

    DeviceData data;
    const QString reason = DataFileReader::read(path, &data);
    if (reason.isEmpty())
        return data;

    // The damaged file has to move first, because save replaces whatever stands at the path.
    const QString aside = keepAside(path);
    save(path, DemoData::device());
    throw DeviceError{
        ErrorDataFile,
        QStringLiteral("Файл данных эмулятора «%1» повреждён (%2). Он сохранён как «%3»; устройство "
                       "начинает работу с демонстрационными данными. Подключитесь ещё раз.")
            .arg(QDir::toNativeSeparators(path), reason, QDir::toNativeSeparators(aside))};
}
