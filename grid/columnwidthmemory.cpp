/*
 * Watches a table header's mouse events to tell resizes made by hand from those made by code.
 * Widths changed while a button is down collect in m_pending, and the release writes them to the
 * settings group chosen by remember. Both remember and save update the view's property, so the
 * column fitter skips these columns.
 */
#include "grid/columnwidthmemory.h"

#include "core/settings/settingsstore.h"
#include "grid/columnfitter.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

ColumnWidthMemory::ColumnWidthMemory(QTableView *view) : QObject(view), m_view(view)
{
    // The header is a scroll area, so its mouse events arrive at the viewport, not at the header
    // itself.
    view->horizontalHeader()->viewport()->installEventFilter(this);
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // A drag reports many widths; insert replaces the earlier one, so 120, 131, 140 leaves
        // only 140 to be saved.
        if (m_mouseDown)
            m_pending.insert(column, width);
    });
}

void ColumnWidthMemory::remember(const QString &key)
{
    m_key = key;
    auto settings = SettingsStore::open();
    settings->beginGroup(key);
    QVariantList userSized;
    const QStringList names = settings->childKeys();
    for (const QString &name : names) {
        bool ok = false;
        const int column = name.toInt(&ok);
        const int width = settings->value(name).toInt();
        // Keys that are not column numbers are skipped, as are columns the table lacks: "7" in a
        // table of five columns changes nothing.
        if (!ok || column < 0 || column >= m_view->horizontalHeader()->count() || width <= 0)
            continue;
        m_view->setColumnWidth(column, width);
        userSized.append(column);
    }
    // The fitter of the first rows leaves these alone.
    m_view->setProperty(userSizedColumnsProperty, userSized);
}

void ColumnWidthMemory::save()
{
    // Widths set before a key is known are dropped, or they would later be stored under another
    // table's key.
    if (m_pending.isEmpty() || m_key.isEmpty()) {
        m_pending.clear();
        return;
    }
    auto settings = SettingsStore::open();
    settings->beginGroup(m_key);
    QVariantList userSized = m_view->property(userSizedColumnsProperty).toList();
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        settings->setValue(QString::number(it.key()), it.value());
        if (!userSized.contains(it.key()))
            userSized.append(it.key());
    }
    m_view->setProperty(userSizedColumnsProperty, userSized);
    m_pending.clear();
}

bool ColumnWidthMemory::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_mouseDown = true;
        break;
    case QEvent::MouseButtonRelease:
        // The header resizes on moves and double clicks, before this.
        m_mouseDown = false;
        save();
        break;
    default:
        break;
    }
    // The event is only observed: the header must still get it to do the resizing.
    return QObject::eventFilter(watched, event);
}
