#ifndef GOODSCODES50_H
#define GOODSCODES50_H

#include <QMap>
#include <QString>

// The code lists of the platform 5.0 goods tables (goods base and default
// commodity), shared by the display and the combo-box editors. Texts are
// translated in the context the caller names.
namespace GoodsCodes50 {

using CodeList = QMap<qint64, QString>;

CodeList taxSystems(const char *context);
CodeList taxRates(const char *context);
CodeList paymentMethods(const char *context);
CodeList paymentSubjects(const char *context);
CodeList markingTypes(const char *context);
CodeList plannedStatuses(const char *context);
CodeList quantityMeasures(const char *context);

// The default commodity's own variants: no payment method 0; its payment
// subjects are the goods'.
CodeList defaultPaymentMethods(const char *context);
CodeList defaultPaymentSubjects(const char *context);

// "Неизвестно", the text of a code that is not in its list.
QString unknownCode(const char *context);

} // namespace GoodsCodes50

#endif // GOODSCODES50_H
