#ifndef DECIMALVALIDATOR_H
#define DECIMALVALIDATOR_H

#include <QValidator>
#include <QVariant>

// Numbers as the user's locale writes them: ASCII digits, an optional minus
// sign (only when the range has negative values) and, for fractions, one
// decimal separator. Both "." and "," are taken as the separator in any
// locale and shown as the locale's ("83,00" under Russian settings; "." where
// the locale has another); anything else is refused rather than dropped, so
// "73.25" never becomes 7325. A value past the range's reach is
// refused as typed; one that more typing could still bring into the range is
// Intermediate (the editor does not commit it). Spaces between the digits of
// the whole part (an ordinary, a no-break or a narrow no-break one) group
// them, as the locale writes "1 234,50", and are no part of the value.
class DecimalValidator : public QValidator
{
    Q_OBJECT

public:
    // Whole numbers in minimum..maximum.
    static DecimalValidator *wholeNumbers(qint64 minimum, qint64 maximum, QObject *parent = nullptr);
    // Numbers with at most `decimals` digits after the separator.
    static DecimalValidator *fractions(double minimum, double maximum, int decimals,
                                       QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;

    // The number a text of the right shape reads as (qint64 or double),
    // whether or not it is in the range; invalid for any other text.
    QVariant value(const QString &text) const;
    // A model value in the grid's format; whole numbers are cut toward zero.
    QString text(const QVariant &value) const;
    // A model value as the editor shows it: the locale's separator, no groups.
    QString editText(const QVariant &value) const;
    // A model value (or the model's text of one) as the cell shows it, the
    // digits grouped as the locale groups them; empty when it is no number.
    QString displayText(const QVariant &value) const;
    // A model value as the user's locale writes it, without group separators
    // ("83,00" under a Russian locale): what a spreadsheet takes as a number.
    QString localeText(const QVariant &value) const;
    // "Введите число от 1 до 5", for an editor that refuses to commit.
    QString rangeHint() const;
    // Why the last text validate() found Invalid was refused ("в дробной
    // части не больше 2 цифр"); empty when only the range refused it.
    QString lastRefusal() const { return m_lastRefusal; }

    int decimals() const { return m_decimals; }

private:
    explicit DecimalValidator(QObject *parent);
    bool negativeAllowed() const;
    State validateCompact(const QString &input) const;
    QString refusalOf(const QString &compact) const;
    QString bound(bool upper) const;

    int m_decimals = 0;
    qint64 m_wholeMinimum = 0;
    qint64 m_wholeMaximum = 0;
    double m_minimum = 0;
    double m_maximum = 0;
    mutable QString m_lastRefusal;
};

#endif // DECIMALVALIDATOR_H
