#ifndef PRICELISTLIMITS_H
#define PRICELISTLIMITS_H

#include <QtGlobal>

// What a price list may hold. A file comes from anywhere: a zip member that
// unpacks to gigabytes, a sheet with a cell at the millionth column or a
// row repeated a million times must be refused (or cut) long before memory
// runs out. The bounds are far above any real shop's list.
namespace PriceListLimits {

// A CSV file, and a spreadsheet archive, read whole into memory.
constexpr qint64 maxFileBytes = 128 * 1024 * 1024;
// One member of a spreadsheet archive, unpacked.
constexpr qint64 maxMemberBytes = 128 * 1024 * 1024;
// Rows with text, and cells per row (cells past it are left out).
constexpr int maxRows = 2000000;
constexpr int maxColumns = 1024;
// All cells of a list together, and the characters of one cell.
constexpr qint64 maxCells = 20000000;
constexpr int maxCellLength = 4096;
// The rows the header is looked for among.
constexpr int headerSearchRows = 20;

} // namespace PriceListLimits

#endif // PRICELISTLIMITS_H
