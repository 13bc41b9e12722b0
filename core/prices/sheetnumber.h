#ifndef SHEETNUMBER_H
#define SHEETNUMBER_H

#include <QString>

// The text of a number a spreadsheet stores ("4607851234567",
// "4.607851234567E+12", "12.300000000000001"): a whole number as all its
// digits, never in exponent form, so that a barcode kept as a number reads
// as the barcode; a fraction with the digits a double carries for sure
// (15), without the binary noise. A text that is no number comes back as it is.
QString sheetNumberText(const QString &stored);

#endif // SHEETNUMBER_H
