// The value cells of the entry panel and of the advanced search: a line
// editor per cell whose keys and pasted text go through the field type's
// key filter (a refused character beeps), limited to a text field's length.
// Every edit reaches the table at once, so a save never misses the cell
// still being typed in.
#pragma once

#include <QStyledItemDelegate>
#include <functional>

#include "docketeer/store/archive/field_record.h"

class QLineEdit;

namespace docketeer::workspace::fields {

class FieldValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    /// `fieldOf` gives the field of a table row, null for none (no filter).
    FieldValueDelegate(std::function<const archive::FieldRecord*(int row)> fieldOf, std::function<void()> beep,
                       QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    /// True when the key event was refused (and beeped) or handled here.
    bool Filter(QLineEdit* editor, int32_t fieldType, QEvent* e) const;

    std::function<const archive::FieldRecord*(int row)> fieldOf_;
    std::function<void()> beep_;
};

}  // namespace docketeer::workspace::fields
