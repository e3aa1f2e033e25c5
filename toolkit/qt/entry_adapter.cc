// Entries and combo boxes: the text the user types reaches the model as it changes, and
// leaving the field (or choosing from the drop-down list) accepts it.
#include <QComboBox>
#include <QLineEdit>

#include "toolkit/qt/control_adapter.h"

namespace qv::tk::qt {
namespace {

// Shared by both kinds of field. Typing "ab" posts two kInputText and sets fromUser_; leaving the
// field then posts one Accepted and clears it, and leaving again without typing posts nothing.
class TextAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;

 protected:
  // Connects a line edit: typing is reported, leaving it accepts what was typed.
  void watch(QLineEdit* e) {
    // textEdited is sent for the user's changes but not for setText, so text that show puts in is
    // not reported back as typing.
    QObject::connect(e, &QLineEdit::textEdited, guard(), [this](const QString& t) {
      Input in;
      in.kind = kInputText;
      in.control = number_;
      in.hasText = true;
      in.text = t.toStdString();
      fromUser_ = true;
      context_->postToProgram(in);
    });
    // Qt sends editingFinished on Enter as well as on loss of focus; after Enter has accepted the
    // text, fromUser_ is off and the loss of focus adds no second Accepted.
    QObject::connect(e, &QLineEdit::editingFinished, guard(), [this, e] { accept(e->text(), false); });
  }
  // With `always` the text is accepted even if nothing was typed, which a choice from the list
  // needs.
  void accept(const QString& text, bool always) {
    if (!always && !fromUser_) return;
    fromUser_ = false;
    Input in;
    in.kind = kEventAccepted;
    in.control = number_;
    in.hasText = true;
    in.text = text.toStdString();
    context_->postToProgram(in);
  }
  bool fromUser_ = false;  // typed since the last Accepted: the program's text waits
};

class EntryAdapter : public TextAdapter {
 public:
  using TextAdapter::TextAdapter;
  QWidget* build(QWidget* parent, const ControlState&) override {
    edit_ = new QLineEdit(parent);
    watch(edit_);
    widget_ = edit_;
    return edit_;
  }
  void show(const ControlState& c, const ControlDelta*, QSize* size) override {
    QString text = qtText(c.text);
    // Typed text not yet accepted stays, whatever the state says. Equal text is not set again,
    // since setText would move the cursor to the end and drop the selection.
    if (!fromUser_ && edit_->text() != text) edit_->setText(text);
    edit_->setReadOnly(c.readOnly);
    *size = QSize(context_->pxX(50), context_->pxY(10));
  }

 private:
  QLineEdit* edit_ = nullptr;
};

class ComboAdapter : public TextAdapter {
 public:
  using TextAdapter::TextAdapter;
  QWidget* build(QWidget* parent, const ControlState&) override {
    box_ = new QComboBox(parent);
    box_->setEditable(true);
    // Otherwise Enter would add the typed text to the list, which then would no longer match the
    // program's choices.
    box_->setInsertPolicy(QComboBox::NoInsert);
    watch(box_->lineEdit());
    // activated is sent when the user chooses, even the same row again, and not when code changes
    // the index.
    QObject::connect(box_, &QComboBox::activated, guard(), [this](int) { accept(box_->currentText(), true); });
    widget_ = box_;
    return box_;
  }
  QWidget* keyWidget() const override { return box_->lineEdit(); }
  void show(const ControlState& c, const ControlDelta*, QSize* size) override {
    QStringList choices;
    for (const std::string& s : c.choices) choices << qtText(s);
    QStringList shown;
    for (int i = 0; i < box_->count(); ++i) shown << box_->itemText(i);
    // The list is refilled just when it differs, with signals blocked, because clear and addItems
    // change the current index.
    if (shown != choices) {
      box_->blockSignals(true);
      box_->clear();
      box_->addItems(choices);
      box_->blockSignals(false);
    }
    // Compared after the refill, which can itself change the text in the edit line.
    QString text = qtText(c.text);
    if (!fromUser_ && box_->currentText() != text) box_->setEditText(text);
    box_->lineEdit()->setReadOnly(c.readOnly);
    *size = QSize(context_->pxX(60), context_->pxY(12));
  }

 private:
  QComboBox* box_ = nullptr;
};

}  // namespace

std::unique_ptr<ControlAdapter> makeEntryAdapter(ControlContext* c, int n) { return std::make_unique<EntryAdapter>(c, n); }
std::unique_ptr<ControlAdapter> makeComboAdapter(ControlContext* c, int n) { return std::make_unique<ComboAdapter>(c, n); }

}  // namespace qv::tk::qt
