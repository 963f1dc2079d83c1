/*
 * Gives table cells a line editor that lets in only the characters their field's type accepts, and
 * commits typed and pasted text to the model at once. createEditor tags each editor with its field
 * type and installs the delegate as its event filter. eventFilter reads the tag back and hands key
 * presses to Filter, whose true means the key is used up and must not reach the editor.
 */
#include "docketeer/workspace/fields/value_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

#include "docketeer/indexing/fields/field_input.h"

namespace docketeer::workspace::fields {

namespace {
constexpr const char* kFieldTypeProperty = "dkFieldType";
}

FieldValueDelegate::FieldValueDelegate(std::function<const archive::FieldRecord*(int row)> fieldOf,
                                       std::function<void()> beep, QObject* parent)
    : QStyledItemDelegate(parent), fieldOf_(std::move(fieldOf)), beep_(std::move(beep)) {}

QWidget* FieldValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // Pasting goes through the filter below; the menu's paste would not.
    editor->setContextMenuPolicy(Qt::NoContextMenu);
    // A row without a field record is edited as text of unlimited length.
    const archive::FieldRecord* field = fieldOf_ ? fieldOf_(index.row()) : nullptr;
    const int32_t type = field ? field->FieldType : archive::kFieldText;
    if (field && type == archive::kFieldText && field->FieldLength > 0) editor->setMaxLength(field->FieldLength);
    editor->setProperty(kFieldTypeProperty, type);
    editor->installEventFilter(const_cast<FieldValueDelegate*>(this));
    auto* self = const_cast<FieldValueDelegate*>(this);
    // Committing at each edit means the table never lags behind an editor that is still open.
    connect(editor, &QLineEdit::textEdited, self, [self, editor] { emit self->commitData(editor); });
    return editor;
}

bool FieldValueDelegate::eventFilter(QObject* watched, QEvent* e) {
    if (auto* editor = qobject_cast<QLineEdit*>(watched); editor && e->type() == QEvent::KeyPress)
        if (Filter(editor, editor->property(kFieldTypeProperty).toInt(), e)) return true;
    return QStyledItemDelegate::eventFilter(watched, e);
}

bool FieldValueDelegate::Filter(QLineEdit* editor, int32_t type, QEvent* e) const {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->matches(QKeySequence::Paste)) {
        // A paste is trimmed, not rejected: what is accepted goes in, with one beep however many
        // characters were dropped.
        bool refused = false;
        const std::string text =
            docketeer::fields::FilterPasted(type, QApplication::clipboard()->text().toStdString(), refused);
        if (refused && beep_) beep_();
        editor->insert(QString::fromStdString(text));
        emit const_cast<FieldValueDelegate*>(this)->commitData(editor);
        return true;
    }
    // Stays 0 for keys that type nothing, such as arrows, Delete or Ctrl combinations; those pass
    // unfiltered. Backspace counts as character 8, so a type can refuse it.
    char32_t ch = 0;
    if (key->key() == Qt::Key_Backspace)
        ch = 8;
    else if (!key->text().isEmpty() && key->text()[0].unicode() >= 0x20 && key->text()[0].unicode() != 0x7f &&
             !(key->modifiers() & Qt::ControlModifier))
        ch = key->text().toUcs4().value(0);
    if (!ch || docketeer::fields::AcceptsKey(type, ch)) return false;
    if (beep_) beep_();
    return true;
}

}  // namespace docketeer::workspace::fields
