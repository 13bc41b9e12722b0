#ifndef RU866_H
#define RU866_H

#include <QByteArray>
#include <QString>

// The single-byte code page in which a 2.5 device keeps goods names: IBM866
// with sixteen positions changed.
namespace Ru866 {
QString decode(const QByteArray &bytes);
// Guillemets become quotation marks; characters the code page lacks are dropped.
QByteArray encode(const QString &text);
} // namespace Ru866

#endif // RU866_H
