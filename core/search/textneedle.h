#ifndef TEXTNEEDLE_H
#define TEXTNEEDLE_H

#include <QString>
#include <QStringView>
#include <QVector>

// A text sought in many others ignoring letter case, with the result of
// QString::contains(text, Qt::CaseInsensitive) but several times quicker
// on the short texts of a long table: the text is case folded once and
// each code unit of the others through a table made once.
class TextNeedle
{
public:
    explicit TextNeedle(const QString &text);

    bool foundIn(QStringView haystack) const;

private:
    QString m_text;
    QVector<ushort> m_folded;
    // The text holds a surrogate pair: Qt's own search folds whole code points.
    bool m_wide = false;
};

#endif // TEXTNEEDLE_H
