#pragma once
// The expression edit box: a one-line edit with a small button whose glyph
// tells the kind of expression expected. The identifier dialogs and the
// expression checks attach through the event hooks.
#include <QAbstractButton>
#include <QLineEdit>
#include <QPixmap>

#include <functional>
#include <string>

#include "foundation/expression_type.h"

namespace qw {

// the program's bitmap resources "IMC", "IMT", "IMP", "IMN", "IMA": 20 x 20,
// one red letter on white; a null pixmap for any other name
QPixmap LoadGlyphResource(const std::string& Name);
// the resource name of the glyph of an expression kind; empty for kinds
// without a glyph of their own
std::string GlyphResourceName(TExpressionType Kind);

// the edit's button with its own flat painting
class TQWEditButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TQWEditButton(QWidget* parent = nullptr);
  void SetGlyph(const QPixmap& glyph);
  const QPixmap& Glyph() const { return fGlyph; }
  // the square picture that Paint puts at the button's origin
  QPixmap PaintedSquare() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPixmap fGlyph;
};

class TQwEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TQwEdit(QWidget* parent = nullptr);

  TExpressionType GetExpressionType() const { return fExpressionType; }
  // stores the kind and loads its glyph; kinds without a glyph keep the old one
  void SetExpressionType(TExpressionType Value);

  QPixmap GetGlyph() const { return fButton->Glyph(); }
  void SetGlyph(const QPixmap& Value) { fButton->SetGlyph(Value); }
  QString GetButtonHint() const { return fButton->toolTip(); }
  void SetButtonHint(const QString& Value) { fButton->setToolTip(Value); }
  int32_t GetButtonWidth() const { return fButtonWidth; }
  void SetButtonWidth(int32_t Value);
  TQWEditButton* Button() const { return fButton; }

  // events
  std::function<void(TQwEdit* Sender)> OnButtonClick;
  std::function<void(TQwEdit* Sender)> OnChange;
  std::function<void(TQwEdit* Sender)> OnEnter;
  std::function<void(TQwEdit* Sender)> OnExit;
  std::function<void(TQwEdit* Sender)> OnDblClick;
  // a handler that sets Key to 0 keeps the key from the edit
  std::function<void(TQwEdit* Sender, int& Key, Qt::KeyboardModifiers Shift)> OnKeyDown;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void PlaceButton();
  TQWEditButton* fButton;
  TExpressionType fExpressionType = etConstant;
  int32_t fButtonWidth = 11;
};

}  // namespace qw
