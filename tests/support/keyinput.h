#ifndef KEYINPUT_H
#define KEYINPUT_H

#include <QApplication>
#include <QString>
#include <QtTest>

// Keys as a user presses them: to the open popup (a list editor's list) or
// else to the focused widget; then the queued work they start (delegates
// commit Enter through a queued call).
inline void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget();
    QTest::keyClick(target, Qt::Key(key), modifiers);
    QCoreApplication::processEvents();
}

// Text typed into the focused widget, letter by letter.
inline void typeText(const QString &text)
{
    for (const QChar c : text) {
        // QTest spells out ASCII keys only; other letters come as their text.
        if (c.unicode() < 128)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        QCoreApplication::processEvents();
    }
}

#endif // KEYINPUT_H
