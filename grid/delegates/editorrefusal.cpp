/*
 * Keeps one reusable label per editor, found through a dynamic property on the editor itself.
 * show() creates the label on first use, then fills, places and raises it, while hide() and the
 * event filter merely hide it for the next refusal. The label belongs to the editor's window
 * rather than to the editor, so it can extend past the cell.
 */
#include "grid/delegates/editorrefusal.h"

#include <QEvent>
#include <QToolTip>
#include <QVariant>

namespace {

const char labelProperty[] = "editorRefusal";

EditorRefusal *labelOf(const QWidget *editor)
{
    return qobject_cast<EditorRefusal *>(editor->property(labelProperty).value<QObject *>());
}

} // namespace

EditorRefusal::EditorRefusal(QWidget *editor) : QLabel(editor->window()), m_editor(editor)
{
    setObjectName(QStringLiteral("editorRefusal"));
    setPalette(QToolTip::palette());
    setFont(QToolTip::font());
    setAutoFillBackground(true);
    setFrameShape(QFrame::Box);
    setMargin(3);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    editor->installEventFilter(this);
    editor->setProperty(labelProperty, QVariant::fromValue<QObject *>(this));
    // The window is the label's parent, so without this the label would outlive its editor.
    connect(editor, &QObject::destroyed, this, &QObject::deleteLater);
}

EditorRefusal *EditorRefusal::of(const QWidget *editor)
{
    EditorRefusal *label = labelOf(editor);
    return label && label->isVisible() ? label : nullptr;
}

void EditorRefusal::show(QWidget *editor, const QString &text)
{
    EditorRefusal *label = labelOf(editor);
    if (!label)
        label = new EditorRefusal(editor);
    label->setText(text);
    label->place();
    // Qualified because the static show() and hide() of this class conceal the inherited ones.
    label->QLabel::show();
    label->raise();
}

void EditorRefusal::hide(QWidget *editor)
{
    if (EditorRefusal *label = labelOf(editor))
        label->QLabel::hide();
}

void EditorRefusal::place()
{
    if (!m_editor)
        return;
    QWidget *window = parentWidget();
    const QRect area = window->rect();
    const QRect cell(m_editor->mapTo(window, QPoint(0, 0)), m_editor->size());
    // One line where it fits, wrapped past a comfortable width or the window's.
    const QFontMetrics metrics = fontMetrics();
    const int natural = metrics.horizontalAdvance(text()) + 2 * (margin() + frameWidth()) + 2;
    const int width = qMin(natural, qMin(metrics.averageCharWidth() * 48, area.width()));
    setFixedWidth(width);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setFixedHeight(height);
    QPoint at;
    // Right of the cell first, then below, then above. With a window 400 wide, a cell ending at
    // 350 and a label 100 wide, 451 is past 399, so the label goes below.
    if (cell.right() + 1 + width <= area.right())
        at = QPoint(cell.right() + 1, cell.top());
    else if (cell.bottom() + 1 + height <= area.bottom())
        at = QPoint(cell.left(), cell.bottom() + 1);
    else
        at = QPoint(cell.left(), cell.top() - height);
    // Keeps the label inside the window; qMax holds the upper bound at 0 or more when the label is
    // larger than the window.
    at.setX(qBound(0, at.x(), qMax(0, area.right() - width)));
    at.setY(qBound(0, at.y(), qMax(0, area.bottom() - height)));
    move(at);
}

bool EditorRefusal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor) {
        switch (event->type()) {
        case QEvent::Hide:
            QLabel::hide();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (isVisible())
                place();
            break;
        default:
            break;
        }
    }
    // The event is only observed, so the editor still receives it.
    return QLabel::eventFilter(watched, event);
}
