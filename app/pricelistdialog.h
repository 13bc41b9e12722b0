#ifndef PRICELISTDIALOG_H
#define PRICELISTDIALOG_H

#include "core/prices/pricelistfile.h"
#include "core/prices/pricelistmapping.h"
#include "core/prices/pricelistpreview.h"

#include <QDialog>
#include <QVector>

class AbstractTableModel;
class PriceListPreviewTree;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QFormLayout;

// «Прайс-лист»: a supplier's or the shop's price list brought into the
// goods table. The user picks the file and, where the guess is wrong, how it
// is read (encoding, separator, sheet) and mapped (the key, the columns for
// the price, the name and other fields, markup, rounding); the preview shows
// what would change, and «Применить» puts it in as one undo step. Nothing
// reaches the device until the user writes the table.
class PriceListDialog : public QDialog
{
    Q_OBJECT

public:
    PriceListDialog(AbstractTableModel *goods, QWidget *parent = nullptr);

    // The window's «Прайс-лист…»: the dialog over the goods table among
    // `models`, or a box saying why not (no goods read, an operation running).
    static void offer(QWidget *parent, const QVector<AbstractTableModel *> &models, bool busy);

    // Reads the list (the tests give the file's path without the file dialog).
    bool load(const QString &path);
    const PriceListPreview &preview() const { return m_preview; }
    const PriceListMapping &mapping() const { return m_mapping; }

private:
    void chooseFile();
    // Reads the file again with the chosen encoding, separator and sheet.
    void reread();
    // The mapping's controls from m_mapping, and back.
    void showMapping();
    void takeMapping();
    void fillColumnChoices();
    void fillHeaderChoices();
    void recompute();
    void apply();
    QString columnChoiceText(int column) const;

    AbstractTableModel *m_goods;
    QString m_path;
    PriceListFile::Result m_file;
    PriceListMapping m_mapping;
    PriceListPreview m_preview;
    // Goods columns of the mapping's field rows, and their choices.
    QVector<int> m_fieldColumns;
    QVector<QComboBox *> m_fieldBoxes;
    bool m_updating = false;

    QLineEdit *m_fileEdit;
    QComboBox *m_encoding;
    QComboBox *m_separator;
    QComboBox *m_sheet;
    QComboBox *m_headerRow;
    QComboBox *m_keyKind;
    QComboBox *m_keyColumn;
    QFormLayout *m_fieldsForm;
    QDoubleSpinBox *m_markup;
    QComboBox *m_round;
    QCheckBox *m_addNew;
    PriceListPreviewTree *m_tree;
    QLabel *m_summary;
    QPushButton *m_applyButton;
};

#endif // PRICELISTDIALOG_H
