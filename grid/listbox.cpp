/*
 * Shows a text above a scrolling list of lines with standard buttons, and can write the same
 * title, text and lines to a UTF-8 file. askText() splits a long text into a heading and lines and
 * hands them to ask(), which builds the box, runs it and returns the stored answer. A click stores
 * its button and accepts the box, while Escape or closing it stores the fallback that setButtons()
 * chose. The box is sized when it is shown, so its question and buttons have to be set before
 * that.
 */
#include "grid/listbox.h"

#include "grid/filedialogs.h"
#include "grid/messageboxes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyle>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Holds the hook that setTestHandler() assigns through the returned reference and ask() reads. An
// empty function, its state at the start, means no hook.
std::function<void(ListBox &)> &testHandler()
{
    static std::function<void(ListBox &)> handler;
    return handler;
}

// The list is sized for its longest lines up to this width; longer ones scroll.
constexpr int widestList = 1000;
constexpr int narrowestList = 420;
// Lines measured for the width: a long list is not measured whole.
constexpr int measuredLines = 2000;

// An empty result means there is no caption of our own: setButtons() then leaves the one Qt gave
// the button.
QString defaultText(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return QCoreApplication::translate("ListBox", "ОК");
    case QMessageBox::Cancel:
        return QCoreApplication::translate("ListBox", "Отмена");
    case QMessageBox::Yes:
        return QCoreApplication::translate("ListBox", "Да");
    case QMessageBox::No:
        return QCoreApplication::translate("ListBox", "Нет");
    case QMessageBox::Close:
        return QCoreApplication::translate("ListBox", "Закрыть");
    default:
        return QString();
    }
}

QStyle::StandardPixmap iconPixmap(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Critical:
        return QStyle::SP_MessageBoxCritical;
    case QMessageBox::Question:
        return QStyle::SP_MessageBoxQuestion;
    case QMessageBox::Information:
        return QStyle::SP_MessageBoxInformation;
    default:
        return QStyle::SP_MessageBoxWarning;
    }
}

} // namespace

ListBox::ListBox(QMessageBox::Icon icon, const QString &title, const QString &text, const QStringList &lines,
                 QWidget *parent)
    : QDialog(parent), intro(text), listed(lines), textLabel(new QLabel(text, this)),
      list(new QListView(this)), questionLabel(new QLabel(this)), savedLabel(new QLabel(this)),
      buttonBox(new QDialogButtonBox(this))
{
    setWindowTitle(title);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);

    auto *iconLabel = new QLabel(this);
    if (icon != QMessageBox::NoIcon) {
        const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        iconLabel->setPixmap(style()->standardIcon(iconPixmap(icon), nullptr, this).pixmap(side, side));
    }
    iconLabel->setAlignment(Qt::AlignTop);
    textLabel->setObjectName(QStringLiteral("lbText"));
    textLabel->setWordWrap(true);
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // A view over the lines draws only those in sight: a list of a million
    // lines opens as fast as one of ten.
    list->setObjectName(QStringLiteral("lvLines"));
    list->setModel(new QStringListModel(lines, list));
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setTextElideMode(Qt::ElideNone);
    auto *copy = new QAction(list);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    list->addAction(copy);
    connect(copy, &QAction::triggered, this, [this] {
        QModelIndexList selected = list->selectionModel()->selectedRows();
        std::sort(selected.begin(), selected.end());
        QStringList texts;
        for (const QModelIndex &index : qAsConst(selected))
            texts << index.data().toString();
        QApplication::clipboard()->setText(texts.join(QLatin1Char('\n')));
    });

    questionLabel->setObjectName(QStringLiteral("lbQuestion"));
    questionLabel->setWordWrap(true);
    questionLabel->setTextFormat(Qt::PlainText);
    questionLabel->hide();
    savedLabel->setObjectName(QStringLiteral("lbSaved"));
    savedLabel->setWordWrap(true);
    savedLabel->setTextFormat(Qt::PlainText);
    savedLabel->hide();

    // Apart from the answers, on the left: saving answers nothing.
    auto *save = new QPushButton(tr("Сохранить список…"), this);
    save->setObjectName(QStringLiteral("pbSaveList"));
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &ListBox::saveList);
    connect(buttonBox, &QDialogButtonBox::clicked, this, [this](QAbstractButton *button) {
        // Both enums give a button the same value, so the cast is enough. accept() closes the box
        // for Cancel and No as well, because reject() would overwrite the stored answer with the
        // Escape button.
        pressed = static_cast<Button>(buttonBox->standardButton(button));
        accept();
    });

    auto *top = new QHBoxLayout;
    top->addWidget(iconLabel, 0, Qt::AlignTop);
    top->addWidget(textLabel, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(list, 1);
    layout->addWidget(questionLabel);
    layout->addWidget(savedLabel);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(save);
    bottom->addStretch(1);
    bottom->addWidget(buttonBox);
    layout->addLayout(bottom);

    setButtons(QMessageBox::Ok);
}

void ListBox::setQuestion(const QString &question)
{
    questionLabel->setText(question);
    questionLabel->setVisible(!question.isEmpty());
}

void ListBox::setButtons(Buttons buttons, Button defaultButton, const ButtonTexts &texts)
{
    for (QAbstractButton *button : buttonBox->buttons()) {
        // removeButton() only detaches the button and leaves it without a parent, so it has to be
        // deleted here.
        buttonBox->removeButton(button);
        delete button;
    }
    QList<Button> added;
    // Each standard button is one bit, so doubling visits them in rising order. Yes | No puts Yes
    // (0x4000) before No (0x10000) in added, however the caller wrote it; the first one added is
    // the fallback for both Escape and the default.
    for (uint bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (!(buttons & bit))
            continue;
        const auto standard = static_cast<QDialogButtonBox::StandardButton>(bit);
        QPushButton *button = buttonBox->addButton(standard);
        const QString text = texts.value(static_cast<Button>(bit), defaultText(static_cast<Button>(bit)));
        if (!text.isEmpty())
            button->setText(text);
        button->setAutoDefault(false);
        added << static_cast<Button>(bit);
    }
    // Escape answers as a message box's does: Cancel, No, or the only button.
    escapeButton = added.value(0, QMessageBox::Ok);
    // Yes | No gives No, Yes | No | Cancel gives Cancel, and OK alone, matching nothing here,
    // keeps the first button added.
    for (const Button candidate : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Close}) {
        if (added.contains(candidate)) {
            escapeButton = candidate;
            break;
        }
    }
    const Button byDefault = defaultButton != QMessageBox::NoButton ? defaultButton : added.value(0);
    if (QPushButton *button = buttonBox->button(static_cast<QDialogButtonBox::StandardButton>(byDefault))) {
        button->setDefault(true);
        button->setFocus();
    }
}

// Escape comes here, and so does the window's close button, since QDialog's close handling calls
// reject(). The answer is stored before the base class ends a running exec().
void ListBox::reject()
{
    pressed = escapeButton;
    QDialog::reject();
}

bool ListBox::saveTo(const QString &path)
{
    return write(this, path, windowTitle(), intro, listed);
}

// QSaveFile writes to a temporary file that commit() puts in place of path, so a failure part way
// leaves an older file there as it was. The failure is told in a box here, so callers need only
// the result.
bool ListBox::write(QWidget *parent, const QString &path, const QString &title, const QString &text,
                    const QStringList &lines)
{
    QSaveFile file(path);
    bool done = file.open(QIODevice::WriteOnly | QIODevice::Text);
    if (done) {
        // With its mark, Notepad of a Russian Windows reads the file as UTF-8.
        QTextStream out(&file);
        out.setCodec("UTF-8");
        out.setGenerateByteOrderMark(true);
        out << title << '\n' << '\n' << text << '\n' << '\n';
        for (const QString &line : lines)
            out << line << '\n';
        // The stream buffers its output: without the flush, commit() could close the file before
        // the last lines reach it. On a bad status commit() is not called and QSaveFile discards
        // what was written.
        out.flush();
        done = out.status() == QTextStream::Ok && file.commit();
    }
    if (!done) {
        MessageBoxes::critical(parent, tr("Ошибка"),
                               tr("Список не сохранён в файл «%1»: %2.")
                                   .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    return done;
}

QString ListBox::saveAs(QWidget *parent, const QString &title, const QString &text, const QStringList &lines)
{
    // The box's title names the file, less what a Windows file name cannot hold.
    QString name = title;
    // A title of a/b: c proposes a_b_ c.txt; one of blanks alone is trimmed to nothing and gets
    // the fixed name below.
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
    name = name.trimmed();
    const QString proposed = QDir(FileDialogs::startFolder())
                                 .filePath((name.isEmpty() ? tr("список") : name) + QStringLiteral(".txt"));
    const QString path =
        FileDialogs::getSaveFileName(parent, tr("Сохранить список"), proposed, tr("Текстовый файл (*.txt)"));
    if (path.isEmpty())
        return QString();
    FileDialogs::rememberFolder(path);
    return write(parent, path, title, text, lines) ? path : QString();
}

void ListBox::saveList()
{
    const QString path = saveAs(this, windowTitle(), intro, listed);
    // An empty path covers both a cancel and a failed write already told in a box, so the note
    // changes only on success.
    if (!path.isEmpty()) {
        savedLabel->setText(tr("Список сохранён в файл %1.").arg(QDir::toNativeSeparators(path)));
        savedLabel->show();
    }
}

// Sizing waits for the show because it measures the final texts, buttons and fonts. A box shown
// again is sized and centred anew.
void ListBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fitScreen();
}

// Finds the width from the longest lines, then the height the other widgets need at that width,
// and last the position. The box keeps to nine tenths of the usable screen unless six rows of the
// list need more; the maximum size then still holds it to the usable area.
void ListBox::fitScreen()
{
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    // The window's frame and title bar come on top of the box's own size.
    const QSize room(available.width() * 9 / 10, available.height() * 9 / 10);

    const QFontMetrics metrics = list->fontMetrics();
    int widest = 0;
    for (int i = 0; i < listed.size() && i < measuredLines; ++i)
        widest = qMax(widest, metrics.horizontalAdvance(listed.at(i)));
    const int frame = 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width() + 8;
    const int listWidth = qBound(narrowestList, widest + frame, widestList);
    const int rowHeight = qMax(list->sizeHintForRow(0), metrics.height());
    // At least six rows are reckoned even for a shorter list. With 16 pixel rows and a frame of 1,
    // ten lines ask for 10 * 16 + 2 + 4 = 166 pixels.
    const int listHeight = qMax(6, int(listed.size())) * rowHeight + 2 * list->frameWidth() + 4;

    // What the box needs but for its list, at the width it will have.
    const int width = qMin(room.width(), qMax(listWidth + layout()->contentsMargins().left() +
                                                  layout()->contentsMargins().right(),
                                              minimumSizeHint().width()));
    list->setMinimumHeight(0);
    // Wrapped labels grow taller as they get narrower, so the layout is asked about this very
    // width. Its answer includes the list's own hint, which is taken off. A result not above 0
    // means that no height depends on the width, and the plain size hint serves.
    const int others = layout()->heightForWidth(width) > 0
                           ? layout()->heightForWidth(width) - list->sizeHint().height()
                           : sizeHint().height() - list->sizeHint().height();
    const int minimumList = qMin(listHeight, 6 * rowHeight);
    list->setMinimumHeight(minimumList);
    const int height = qMin(room.height(), others + listHeight);
    setMaximumSize(available.size());
    resize(width, qMax(height, others + minimumList));
    // Centred on the parent (or the screen), inside the screen.
    const QRect over = parentWidget() ? parentWidget()->window()->frameGeometry() : available;
    QRect placed(QPoint(0, 0), size());
    placed.moveCenter(over.center());
    placed.moveLeft(
        qBound(available.left(), placed.left(), qMax(available.left(), available.right() - width)));
    placed.moveTop(qBound(available.top(), placed.top(), qMax(available.top(), available.bottom() - height)));
    move(placed.topLeft());
}

// Takes one of three routes: a test handler comes first, even while boxes are scripted; then a
// script gets everything as one message; otherwise the box runs modally.
ListBox::Button ListBox::ask(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                             const QString &text, const QStringList &lines, const QString &question,
                             Buttons buttons, Button defaultButton, const ButtonTexts &texts)
{
    if (!testHandler() && MessageBoxes::scripted()) {
        // The lines follow their text as a list follows its heading.
        QStringList parts{lines.isEmpty() ? text : text + QLatin1Char('\n') + lines.join(QLatin1Char('\n'))};
        if (!question.isEmpty())
            parts << question;
        return MessageBoxes::show(parent, icon, title, parts.join(QStringLiteral("\n\n")), buttons,
                                  defaultButton, Qt::PlainText, texts);
    }
    ListBox box(icon, title, text, lines, parent);
    box.setQuestion(question);
    box.setButtons(buttons, defaultButton, texts);
    if (testHandler()) {
        box.show();
        testHandler()(box);
        // A handler that pressed a button has already closed the box; calling reject() then would
        // replace its answer.
        if (box.isVisible())
            box.reject();
        return box.answer();
    }
    box.exec();
    return box.answer();
}

ListBox::Button ListBox::askText(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                 const QString &text, Buttons buttons, Button defaultButton,
                                 const ButtonTexts &texts)
{
    // Blank parts are kept and count towards the limit: 24 lines ending in a line break make 25
    // parts and go to the list.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() <= maxPlainLines)
        return MessageBoxes::show(parent, icon, title, text, buttons, defaultButton, Qt::PlainText, texts);
    // The first paragraph says what the list is; the rest is the list.
    int introLines = int(lines.indexOf(QString()));
    if (introLines <= 0 || introLines > 5)
        introLines = 1;
    const QString intro = lines.mid(0, introLines).join(QLatin1Char('\n'));
    lines = lines.mid(introLines);
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    return ask(parent, icon, title, intro, lines, QString(), buttons, defaultButton, texts);
}

void ListBox::setTestHandler(std::function<void(ListBox &)> act)
{
    testHandler() = std::move(act);
}
