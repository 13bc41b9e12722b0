#ifndef EDITORREFUSAL_H
#define EDITORREFUSAL_H

#include <QLabel>
#include <QPointer>

// Why a cell's editor refused a key, a paste or Enter, said where the eye
// is: a label in the tool tip's colours right beside the editor (below or
// above it where the window has no room on the right), not a tool tip at
// the mouse that goes unseen. It stays until the text is edited, Escape or
// the editor closes.
class EditorRefusal : public QLabel
{
    Q_OBJECT

public:
    // Shows `text` beside `editor`, replacing what was shown there.
    static void show(QWidget *editor, const QString &text);
    static void hide(QWidget *editor);
    // The label shown beside `editor`; none while nothing is refused.
    static EditorRefusal *of(const QWidget *editor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit EditorRefusal(QWidget *editor);
    void place();

    QPointer<QWidget> m_editor;
};

#endif // EDITORREFUSAL_H
