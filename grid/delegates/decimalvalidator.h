#ifndef DECIMALVALIDATOR_H
#define DECIMALVALIDATOR_H

#include <QValidator>
#include <QVariant>

// Numbers as the grid shows them: ASCII digits, an optional minus sign (only
// when the range has negative values) and, for fractions, one decimal
// separator. Both "." and "," are taken as the separator in any locale and
// shown as ".", the grid's own format; anything else is refused rather than
// dropped, so "73.25" never becomes 7325. A value past the range's reach is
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
    // A model value as the user's locale writes it, without group separators
    // ("83,00" under a Russian locale): what a spreadsheet takes as a number.
    QString localeText(const QVariant &value) const;
    // "Введите число от 1 до 5", for an editor that refuses to commit.
    QString rangeHint() const;

    int decimals() const { return m_decimals; }

private:
    explicit DecimalValidator(QObject *parent);
    bool negativeAllowed() const;
    State validateCompact(const QString &input) const;
    QString bound(bool upper) const;

    int m_decimals = 0;
    qint64 m_wholeMinimum = 0;
    qint64 m_wholeMaximum = 0;
    double m_minimum = 0;
    double m_maximum = 0;
};

#endif // DECIMALVALIDATOR_H
