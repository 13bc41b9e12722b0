/*
 * Runs the user table model of a platform 5.0 device against a fake driver and checks what it
 * reads, shows and writes. UserDevice hooks into the fake as its callback: it rebuilds each
 * request from the logged parameters, queues the answer values or fails as told, and notes which
 * users were read and written. Each test builds the fake, the device and a model, fills the
 * device, then reads before it edits or writes. Injected failures are set up just before the call
 * that should meet them.
 */
#include "core/p50/korvel50modelusers.h"
#include "core/p50/tablerequest.h"
#include "core/table/cellstate.h"
#include "driver/driverexception.h"
#include "fakedriver.h"
#include "grid/delegates/stringitemdelegate.h"
#include "grid/viewsetup.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>

namespace {

// The users of a platform 5.0 device: reads of users past the last one fail
// with 26; writes are kept; one command can be made to fail for one user.
struct UserDevice
{
    // User n is at index n - 1, as the device counts from 1.
    QVector<User50Row> users;
    // One entry per accepted write, holding its arguments in the order they were sent.
    QList<QVariantList> writes;
    // Holds the number of a read past the last user too, but not of a read made to fail through
    // failCommand.
    QList<int> reads;
    // Command and user must both match for the failure. Users count from 1, so a failUser of 0
    // hits none of them.
    int failCommand = 0;
    int failUser = 0;
    int failCode = 0;

    QVariantList pending; // answer values of the current request

    // The callback captures this object, so the device must stay in place for as long as the fake
    // may call it.
    explicit UserDevice(FakeDriver &fake)
    {
        // Reads and writes both start with begin_read_records, so that call handles either. A
        // result of 0 is success, -1 a failure whose code and text were set first.
        fake.device = [this](FakeDriver &drv, const QString &call) {
            if (call == QLatin1String("begin_read_records")) {
                pending.clear();
                return begin(drv);
            }
            // Each answer value is in 65558 after its read_next_record.
            if (call == QLatin1String("read_next_record") && !pending.isEmpty())
                drv.params[KDRV_PARAM_RECORD_VALUE] = pending.takeFirst();
            // Any other call succeeds and changes nothing, as does read_next_record once the
            // answer is used up.
            return 0;
        };
    }

    // Takes the request from the parameter log, because params keeps one value per parameter while
    // a request sets its argument several times.
    int begin(FakeDriver &drv)
    {
        // The log also holds earlier requests. Walking back to the last record source finds where
        // the current one starts, so older arguments are not mixed in.
        int start = drv.paramLog.size() - 1;
        while (start > 0 && drv.paramLog.at(start).first != KDRV_PARAM_RECORD_SOURCE)
            --start;
        QVariantList arguments;
        for (int i = start; i < drv.paramLog.size(); ++i) {
            if (drv.paramLog.at(i).first == KDRV_PARAM_RECORD_ARGUMENT)
                arguments << drv.paramLog.at(i).second;
        }
        const int command = drv.params.value(KDRV_PARAM_RECORD_COMMAND).toInt();
        const int n = arguments.value(0).toInt();
        // Checked before anything is noted: a write made to fail for user 3 leaves only users 1
        // and 2 in writes.
        if (command == failCommand && n == failUser) {
            drv.setError(failCode, QStringLiteral("Ошибка устройства"));
            return -1;
        }
        if (command == TableRequest::ReadUser) {
            reads << n;
            if (n > users.size()) {
                drv.setError(26, QStringLiteral("Нет такого пользователя"));
                return -1;
            }
            const User50Row &u = users.at(n - 1);
            // These are the fields in the order the model takes them. The role goes out unsigned,
            // so 4294967295 arrives as that number and not as -1.
            for (const QVariant &value : QVariantList{n, u.name, u.inn, u.password, uint(u.role)})
                pending.append(value);
        } else if (command == TableRequest::WriteUser) {
            // The write is only noted and users stays as it was, so a later read would return the
            // old record.
            writes << arguments;
        }
        return 0;
    }
};

// The same number gives the same user, so a test can call this again for its expected values. User
// 2 is "Кассир 2" with INN "77012" and role 2; the remainder keeps roles within 0 to 3.
User50Row user(int n)
{
    return {QStringLiteral("Кассир %1").arg(n), QStringLiteral("7701%1").arg(n),
            QStringLiteral("%1234").arg(n), n % 4};
}

void addUsers(UserDevice &device, int count)
{
    for (int n = 1; n <= count; ++n)
        device.users << user(n);
}

} // namespace

// The column's length as its rule holds it: refused past it, never cut.
inline bool holdsAtMost(QAbstractItemDelegate *delegate, int length)
{
    // Another kind of delegate casts to null, and the answer is then false.
    const auto *text = qobject_cast<StringItemDelegate *>(delegate);
    const QString limit = QStringLiteral("не более %1").arg(length);
    // Tries both sides of the limit: for 8, eight digits must not bring up "не более 8" and nine
    // must. A refusal of the shorter text for some other reason does not count.
    return text && !text->refusal(QString(length, QLatin1Char('1'))).contains(limit) &&
           text->refusal(QString(length + 1, QLatin1Char('1'))).contains(limit);
}

// Qt Test runs each private slot as a test, except roles_data, which supplies the rows for roles.
// The class has no fields, so a test leaves nothing here for the next.
class TestKorvel50ModelUsers : public QObject
{
    Q_OBJECT

private slots:
    void readEndsAtError26();
    void readsThirtyAtMost();
    void otherReadFailurePropagates();
    void cancelKeepsWhatWasRead();
    void namesTrimmedPasswordsKept();
    void passwordNeverDisplayed();
    void roles_data();
    void roles();
    void roleChangeWritesWholeRecord();
    void writeFailureNamesRow();
    void roleOutOfRangeIsAWriteFailure();
    void noCsvSection();
    void editors();
};

void TestKorvel50ModelUsers::readEndsAtError26()
{
    FakeDriver fake;
    UserDevice device(fake);
    addUsers(device, 10);
    // Ten users exist, so it is the code 26 at user 5 that ends the read, not the end of the list.
    device.failCommand = TableRequest::ReadUser;
    device.failUser = 5;
    device.failCode = 26;
    Korvel50ModelUsers model;
    // Fails the test if the model's signals, indexes or row counts break the rules Qt sets for
    // item models.
    QAbstractItemModelTester tester(&model);
    QSignalSpy steps(&model, &AbstractTableModel::step);

    model.readFromDevice();

    QCOMPARE(model.rowCount(), 4);
    // One step for each user read; the refused fifth gives none.
    QCOMPARE(steps.count(), 4);
    QCOMPARE(model.index(3, Korvel50ModelUsers::Name).data().toString(), QStringLiteral("Кассир 4"));
    QCOMPARE(model.writeStepCount(), 0);
}

void TestKorvel50ModelUsers::readsThirtyAtMost()
{
    FakeDriver fake;
    UserDevice device(fake);
    addUsers(device, 35);
    Korvel50ModelUsers model;
    QAbstractItemModelTester tester(&model);
    QCOMPARE(model.readStepCount(), 30);

    model.readFromDevice();

    QCOMPARE(model.rowCount(), 30);
    // With 35 users on the device a 31st read would have succeeded, so exactly 30 reads show that
    // the model stops by itself.
    QCOMPARE(device.reads.size(), 30);
    QCOMPARE(device.reads.last(), 30);
    QCOMPARE(model.index(29, Korvel50ModelUsers::Name).data().toString(), QStringLiteral("Кассир 30"));
    for (int c = 0; c < model.columnCount(); ++c)
        QVERIFY(!model.index(0, c).data(CellStateRole).isValid());
}

// Rows appear only at the end of a read: a failure leaves the table empty.
void TestKorvel50ModelUsers::otherReadFailurePropagates()
{
    FakeDriver fake;
    UserDevice device(fake);
    addUsers(device, 6);
    Korvel50ModelUsers model;
    QAbstractItemModelTester tester(&model);
    // This read fills six rows, so the 0 at the end shows that a failed read also drops what the
    // table held before.
    model.readFromDevice();
    QCOMPARE(model.rowCount(), 6);
    device.failCommand = TableRequest::ReadUser;
    device.failUser = 3;
    // Any code but 26 is a real failure, even in the middle of the list.
    device.failCode = 5;
    QVERIFY_EXCEPTION_THROWN(model.readFromDevice(), DriverException);
    QCOMPARE(model.rowCount(), 0);
}

void TestKorvel50ModelUsers::cancelKeepsWhatWasRead()
{
    FakeDriver fake;
    UserDevice device(fake);
    addUsers(device, 6);
    Korvel50ModelUsers model;
    QAbstractItemModelTester tester(&model);
    // The mark is set from inside a step, once two users have been asked for. The model must
    // notice it before asking for the third.
    connect(&model, &AbstractTableModel::step, &model, [&] {
        if (device.reads.size() == 2)
            model.markReadCanceled();
    });
    model.readFromDevice();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.writeStepCount(), 0);
}

void TestKorvel50ModelUsers::namesTrimmedPasswordsKept()
{
    FakeDriver fake;
    UserDevice device(fake);
    device.users << User50Row{QStringLiteral("  Иванов И.И. \t"), QStringLiteral(" 770123456789 "),
                              QStringLiteral(" 12 "), 1};
    Korvel50ModelUsers model;
    QAbstractItemModelTester tester(&model);
    model.readFromDevice();

    QCOMPARE(model.index(0, Korvel50ModelUsers::Name).data().toString(), QStringLiteral("Иванов И.И."));
    QCOMPARE(model.index(0, Korvel50ModelUsers::Inn).data().toString(), QStringLiteral("770123456789"));
    // Asked for in the edit role, since the display role gives a mask. Spaces can be part of a
    // password, so they must survive.
    QCOMPARE(model.index(0, Korvel50ModelUsers::Password).data(Qt::EditRole).toString(),
             QStringLiteral(" 12 "));
    // What was read is what the device holds: nothing to write.
    QCOMPARE(model.writeStepCount(), 0);
}

// The password is in clear only for its editor (edit role).
void TestKorvel50ModelUsers::passwordNeverDisplayed()
{
    FakeDriver fake;
    UserDevice device(fake);
    device.users << User50Row{QStringLiteral("Администратор"), QString(), QStringLiteral("30"), 2}
                 << User50Row{QStringLiteral("Кассир"), QString(), QStringLiteral("secret12"), 1};
    Korvel50ModelUsers model;
    QAbstractItemModelTester tester(&model);
    model.readFromDevice();
    // Leaves one changed and one untouched password, so both kinds of cell are checked.
    QVERIFY(model.setData(model.index(0, Korvel50ModelUsers::Password), QStringLiteral("пароль")));

    // Six and eight characters long, so the equal masks compared at the end cannot follow the
    // length.
    const QStringList passwords{QStringLiteral("пароль"), QStringLiteral("secret12")};
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex index = model.index(r, Korvel50ModelUsers::Password);
        const QString shown = index.data(Qt::DisplayRole).toString();
        QVERIFY(!shown.isEmpty());
        // Covers Qt's own roles and the first eight custom ones, 0 to 263, so a tooltip or a state
        // text cannot give a password away.
        for (int role = 0; role < Qt::UserRole + 8; ++role) {
            if (role == Qt::EditRole)
                continue;
            const QString text = index.data(role).toString();
            for (const QString &password : passwords)
                QVERIFY2(!text.contains(password), qPrintable(QStringLiteral("role %1").arg(role)));
        }
        QCOMPARE(index.data(Qt::EditRole).toString(), passwords.at(r));
    }
    // Masks do not tell the length apart either.
    QCOMPARE(model.index(0, Korvel50ModelUsers::Password).data().toString(),
             model.index(1, Korvel50ModelUsers::Password).data().toString());
}

void TestKorvel50ModelUsers::roles_data()
{
    // 64 bits wide, as 4294967295 does not fit an int.
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "Не установлена";
    QTest::newRow("1") << qint64(1) << "Кассир";
    QTest::newRow("2") << qint64(2) << "Администратор";
    QTest::newRow("3") << qint64(3) << "Системный администратор";
    QTest::newRow("4") << qint64(4) << "Неизвестно";
    QTest::newRow("unsigned 32-bit") << qint64(4294967295LL) << "Неизвестно";
}

// The role reads as an unsigned value and shows its text, or "Неизвестно".
void TestKorvel50ModelUsers::roles()
{
    QFETCH(qint64, code);
    QFETCH(QString, text);
    FakeDriver fake;
    UserDevice device(fake);
    device.users << User50Row{QStringLiteral("А"), QString(), QStringLiteral("1"), code};
    Korvel50ModelUsers model;
    QAbstractItemModelTester tester(&model);
    model.readFromDevice();
    QCOMPARE(model.index(0, Korvel50ModelUsers::Role).data().toString(), text);
    // The code must survive as read, even where the text is only "Неизвестно".
    QCOMPARE(model.index(0, Korvel50ModelUsers::Role).data(Qt::EditRole).toLongLong(), code);
}

void TestKorvel50ModelUsers::roleChangeWritesWholeRecord()
{
    FakeDriver fake;
    UserDevice device(fake);
    addUsers(device, 3);
    Korvel50ModelUsers model;
    QAbstractItemModelTester tester(&model);
    model.readFromDevice();
    // Row 1 is user 2, whose role was 2.
    QVERIFY(model.setData(model.index(1, Korvel50ModelUsers::Role), qint64(3)));
    QVERIFY(model.index(1, Korvel50ModelUsers::Role).data(CellStateRole).isValid());
    // The state belongs to the changed cell alone, while the write below still sends its whole
    // row.
    QVERIFY(!model.index(1, Korvel50ModelUsers::Name).data(CellStateRole).isValid());
    QCOMPARE(model.writeStepCount(), 1);
    QSignalSpy steps(&model, &AbstractTableModel::step);

    QVERIFY(model.writeToDevice());

    QCOMPARE(steps.count(), 1);
    const User50Row u = user(2);
    // Number, name, INN and password go out as they were read, with only the role new.
    QCOMPARE(device.writes, (QList<QVariantList>{{uint(2), u.name, u.inn, u.password, uint(3)}}));
    model.acceptChanges();
    QCOMPARE(model.writeStepCount(), 0);
}

void TestKorvel50ModelUsers::writeFailureNamesRow()
{
    FakeDriver fake;
    UserDevice device(fake);
    addUsers(device, 5);
    Korvel50ModelUsers model;
    QAbstractItemModelTester tester(&model);
    model.readFromDevice();
    model.forgetSnapshot(); // every user to be written
    // Without the snapshot all five rows count as changed; straight after a read the count would
    // be 0.
    QCOMPARE(model.writeStepCount(), 5);
    device.failCommand = TableRequest::WriteUser;
    device.failUser = 3;
    device.failCode = 12;
    QSignalSpy errors(&model, &AbstractTableModel::showError);
    QSignalSpy steps(&model, &AbstractTableModel::step);

    // The operation reports the failure, once.
    try {
        model.writeToDevice();
        // QFAIL returns from the test and throws nothing, so the handler below cannot mistake it
        // for the failure.
        QFAIL("the failure did not propagate");
    } catch (const DriverException &e) {
        QCOMPARE(e.code(), 12);
        // The row number is added to the driver's own text.
        QCOMPARE(e.description(), QStringLiteral("Ошибка устройства. Строка № 3"));
    }
    QCOMPARE(errors.count(), 0);
    // Users 1 and 2 gave a step each, the failed third none.
    QCOMPARE(steps.count(), 2);
    QCOMPARE(device.writes.size(), 2); // users 4 and 5 were not tried
    // Users 1 and 2 are the device's now; 3 to 5 are left to write.
    QCOMPARE(model.writeStepCount(), 3);
}

// A role the driver cannot take is refused before anything is sent and
// reported like any write failure.
void TestKorvel50ModelUsers::roleOutOfRangeIsAWriteFailure()
{
    FakeDriver fake;
    UserDevice device(fake);
    addUsers(device, 2);
    Korvel50ModelUsers model;
    QAbstractItemModelTester tester(&model);
    model.readFromDevice();
    // The model accepts -1 as an edit, so the refusal can only come when the row is written.
    QVERIFY(model.setData(model.index(1, Korvel50ModelUsers::Role), qint64(-1)));
    QSignalSpy errors(&model, &AbstractTableModel::showError);
    try {
        model.writeToDevice();
        QFAIL("the failure did not propagate");
    } catch (const DriverException &e) {
        // Only the ending is compared, which leaves the wording of the refusal free.
        QVERIFY(e.description().endsWith(QStringLiteral(". Строка № 2")));
    }
    QCOMPARE(errors.count(), 0);
    QVERIFY(device.writes.isEmpty());
}

// Passwords never reach a file: no section, and an open leaves nothing.
void TestKorvel50ModelUsers::noCsvSection()
{
    FakeDriver fake;
    UserDevice device(fake);
    addUsers(device, 2);
    Korvel50ModelUsers model;
    QAbstractItemModelTester tester(&model);
    model.readFromDevice();
    QList<QStringList> csv;
    model.exportRows(csv);
    QVERIFY(csv.isEmpty());
    // Emptied first, so that the 0 after the import speaks for the import and not for the rows
    // read earlier.
    model.clearTable();
    // A title, a header and one data row, none of which may become a row of the table.
    model.importRows(
        {{QStringLiteral("Таблица пользователей. 5.1")}, {QStringLiteral("Id")}, {QStringLiteral("1")}});
    QCOMPARE(model.rowCount(), 0);
    model.appendRow();
    QCOMPARE(model.rowCount(), 0);
}

// The password is typed hidden; the role is chosen from the list.
void TestKorvel50ModelUsers::editors()
{
    FakeDriver fake;
    UserDevice device(fake);
    addUsers(device, 1);
    Korvel50ModelUsers model;
    // One row is needed, since every editor below is created for row 0.
    model.readFromDevice();
    QTableView view;
    view.setModel(&model);
    // Has to come before editorFor: a plain view has no delegate of its own for a column and would
    // return null.
    setupView(&view, &model);

    QStyleOptionViewItem option;
    auto editorFor = [&](int column) {
        // The viewport is the editors' parent, so they are deleted along with the view.
        return view.itemDelegateForColumn(column)->createEditor(view.viewport(), option,
                                                                model.index(0, column));
    };
    auto *password = qobject_cast<QLineEdit *>(editorFor(Korvel50ModelUsers::Password));
    QVERIFY(password);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QVERIFY(holdsAtMost(view.itemDelegateForColumn(Korvel50ModelUsers::Password), 8));
    auto *name = qobject_cast<QLineEdit *>(editorFor(Korvel50ModelUsers::Name));
    QVERIFY(name);
    QCOMPARE(name->echoMode(), QLineEdit::Normal);
    QVERIFY(holdsAtMost(view.itemDelegateForColumn(Korvel50ModelUsers::Name), 64));
    QVERIFY(name->validator());
    auto *role = qobject_cast<QComboBox *>(editorFor(Korvel50ModelUsers::Role));
    QVERIFY(role);
    // findText gives -1 for a text that is not in the list.
    QVERIFY(role->findText(QStringLiteral("Системный администратор")) >= 0);
    QCOMPARE(view.horizontalHeader()->sectionSize(Korvel50ModelUsers::Name), 200);
    QCOMPARE(view.horizontalHeader()->sectionSize(Korvel50ModelUsers::Role), 200);
}

// Creates the application object that the view and its editors need. The moc file is included
// below because the Q_OBJECT class is in a .cpp file.
QTEST_MAIN(TestKorvel50ModelUsers)
#include "tst_korvel50modelusers.moc"
