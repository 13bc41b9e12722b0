/*
 * Asks what to do with cells whose file values look rewritten by a spreadsheet, and returns the
 * choice. ask() goes one of three ways: through the test handler if one is set, else through a
 * scripted message box, else through the modal dialog. The dialog and the scripted box share
 * leadText and questionText, so both put the same question. Only the keep and take buttons change
 * the stored choice; however else the dialog ends, it stays Cancel.
 */
#include "app/filerewritesdialog.h"

#include "grid/listbox.h"
#include "grid/messageboxes.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The static is created on first use, so the hook can be set at any time, whatever the order of
// static initialisation. The reference lets setTestHandler assign through it.
std::function<void(FileRewritesDialog &)> &testHandler()
{
    static std::function<void(FileRewritesDialog &)> handler;
    return handler;
}

// Lines a scripted box lists before it gives only their number.
constexpr int ScriptedLines = 20;

QString leadText(int count)
{
    // A free function has no tr(), so the class's translation context is named by hand.
    return QCoreApplication::translate(
               "FileRewritesDialog",
               "В файле есть значения, изменённые так, как их меняет электронная таблица при сохранении "
               "файла: пропал «+» или ведущие нули, число стало датой или записано с E, длинное число "
               "округлено. Ячеек: %1.")
        .arg(QLocale().toString(count));
}

QString questionText()
{
    return QCoreApplication::translate("FileRewritesDialog",
                                       "«Оставить значения ККТ» сохранит в этих ячейках то, что записано в "
                                       "ККТ; «Взять из файла» возьмёт значения файла; «Отмена» оставит "
                                       "таблицы как есть.");
}

} // namespace

FileRewritesDialog::FileRewritesDialog(const QVector<FileRewrite> &rewrites, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Значения, изменённые электронной таблицей"));
    auto *lead = new QLabel(leadText(rewrites.size()), this);
    lead->setWordWrap(true);
    cells = new QTreeWidget(this);
    cells->setRootIsDecorated(false);
    // Spares the view from measuring every row, which counts in a long list.
    cells->setUniformRowHeights(true);
    cells->setHeaderLabels({tr("Таблица"), tr("Запись"), tr("Столбец"), tr("В ККТ"), tr("В файле")});
    QList<QTreeWidgetItem *> items;
    for (const FileRewrite &rewrite : rewrites) {
        items << new QTreeWidgetItem(QStringList{rewrite.table, QLocale().toString(rewrite.record),
                                                 rewrite.column, rewrite.device, rewrite.file});
        items.last()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    cells->addTopLevelItems(items);
    // A little room between a value and the next column's.
    for (int column = 0; column < cells->columnCount(); ++column) {
        cells->resizeColumnToContents(column);
        cells->setColumnWidth(column, cells->columnWidth(column) + 16);
    }
    auto *question = new QLabel(questionText(), this);
    question->setWordWrap(true);

    // The box's own accepted and rejected signals are left unconnected: each button's click is
    // handled below. Roles therefore only place the buttons, and saving the list leaves the dialog
    // open.
    auto *buttons = new QDialogButtonBox(this);
    // As in the other boxes of long lists.
    save = buttons->addButton(tr("Сохранить список…"), QDialogButtonBox::HelpRole);
    // The list is captured by value, because the constructor's reference may be gone by the time
    // of the click; QVector's implicit sharing keeps the copy cheap.
    connect(save, &QPushButton::clicked, this, [this, rewrites] {
        QStringList lines;
        lines.reserve(rewrites.size());
        for (const FileRewrite &rewrite : rewrites)
            lines << rewrite.text();
        ListBox::saveAs(this, windowTitle(), leadText(rewrites.size()), lines);
    });
    keep = buttons->addButton(tr("Оставить значения ККТ"), QDialogButtonBox::AcceptRole);
    take = buttons->addButton(tr("Взять из файла"), QDialogButtonBox::ActionRole);
    QPushButton *cancel = buttons->addButton(tr("Отмена"), QDialogButtonBox::RejectRole);
    connect(keep, &QPushButton::clicked, this, [this] {
        chosen = KeepDevice;
        accept();
    });
    // An ActionRole button does not close a dialog by itself, hence the explicit accept().
    connect(take, &QPushButton::clicked, this, [this] {
        chosen = TakeFile;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lead);
    layout->addWidget(cells, 1);
    layout->addWidget(question);
    layout->addWidget(buttons);

    // The safe choice is what Enter takes.
    take->setAutoDefault(false);
    // A focused auto-default button would take Enter for itself. With this off, Enter still
    // presses the keep button while the focus is on one of the others; Space presses the focused
    // one.
    cancel->setAutoDefault(false);
    save->setAutoDefault(false);
    keep->setDefault(true);
    keep->setFocus();

    // Small enough for any screen, never so small that a button is cut or
    // the list shows no row; however long the list, the box fits the screen:
    // the list scrolls.
    const QMargins margins = layout->contentsMargins();
    // Buttons 600 wide with margins of 11 on each side give a minimum width of 622.
    setMinimumSize(buttons->sizeHint().width() + margins.left() + margins.right(), 280);
    QSize size(900, 420);
    if (const QScreen *screen = parent ? parent->screen() : this->screen()) {
        // An available area of 800 x 450 leaves room for 720 x 405, so the box shrinks to that;
        // 1300 x 700 leaves 1170 x 630, and it keeps 900 x 420.
        const QSize room = screen->availableGeometry().size() * 9 / 10;
        size = size.boundedTo(room);
        setMaximumHeight(room.height());
    }
    resize(size);
}

FileRewritesDialog::Choice FileRewritesDialog::ask(QWidget *parent, const QVector<FileRewrite> &rewrites)
{
    // Checked before scripted(), so a test that sets both gets the real dialog.
    if (testHandler()) {
        FileRewritesDialog dialog(rewrites, parent);
        dialog.show();
        testHandler()(dialog);
        return dialog.isVisible() ? Cancel : dialog.choice();
    }
    if (MessageBoxes::scripted()) {
        const QMessageBox::StandardButton answer = MessageBoxes::show(
            parent, QMessageBox::Question, tr("Значения, изменённые электронной таблицей"),
            leadText(rewrites.size()) + QStringLiteral("\n\n") +
                FileRewrite::listText(rewrites, ScriptedLines) + QStringLiteral("\n\n") + questionText(),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, Qt::PlainText,
            {{QMessageBox::Yes, tr("Оставить значения ККТ")},
             {QMessageBox::No, tr("Взять из файла")},
             {QMessageBox::Cancel, tr("Отмена")}});
        // Any answer other than Yes or No counts as Cancel, so the file's values are taken only on
        // an explicit No.
        return answer == QMessageBox::Yes ? KeepDevice : answer == QMessageBox::No ? TakeFile : Cancel;
    }
    FileRewritesDialog dialog(rewrites, parent);
    dialog.exec();
    // Keep and take both end in accept(), so exec()'s result cannot tell them apart; the stored
    // choice can.
    return dialog.choice();
}

void FileRewritesDialog::setTestHandler(std::function<void(FileRewritesDialog &)> act)
{
    // The handler stays for every later ask() until it is replaced or emptied.
    testHandler() = std::move(act);
}
